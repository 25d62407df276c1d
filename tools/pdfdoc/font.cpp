// pdfdoc font OUT PROGRAM TEXT [--face F] [--encoding E] [--subset] [--embed] [--installed NAME]
//                             [--pdfa LEVEL] [--intent ICC] [--codepages DIR]
//
// Writes one page that shows TEXT (UTF-8) in a font the object creator makes from the font
// program file PROGRAM (or, with --installed, from the installed font NAME; PROGRAM is then
// ignored and may be "-"). The tool sets the used codes and glyph marks as the text writer
// would; the font is completed when the document is closed. --intent adds an output intent
// from the ICC profile (a PDF/A document without one gets the built-in sRGB profile).
//
// Prints "font SUBTYPE BASEFONT ENCODING" for the font made (before completion), or
// "font none" and exit 1 when none could be made.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../common/commandtable.h"
#include "colour/lcms.h"
#include "common.h"
#include "fonts/installed/fontcollection.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/creator/creator.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/library.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"
#include "streams/outputfilestream.h"
#include "text/cmaps/tounicode.h"
#include "text/encodings/encoding.h"

namespace {

using PDF::CObjectPtr;

// Decodes UTF-8 into single 16-bit units. Code points above U+FFFF are decoded and then dropped,
// so no surrogate pairs reach ShowText, which maps each unit to a code by itself. The bytes E2 82
// AC give cp = 2, then 0x82, then 0x20AC.
std::u16string Utf16(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        unsigned cp = c;
        int n = 0;
        if (c >= 0xF0) {
            cp = c & 7;
            n = 3;
        } else if (c >= 0xE0) {
            cp = c & 15;
            n = 2;
        } else if (c >= 0xC0) {
            cp = c & 31;
            n = 1;
        }
        ++i;
        // i moves along with k, so a sequence cut off at the end of the string stops there and
        // keeps the bits read so far.
        for (int k = 0; k < n && i < utf8.size(); ++k, ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 63);
        if (cp <= 0xFFFF)
            out += static_cast<char16_t>(cp);
    }
    return out;
}

// Gives "-" for a null object, a missing entry and an entry that is not a name alike; a caller
// that must tell these apart has to look at the entry itself.
std::string Entry(PDF::CObject* p, const char* szKey) {
    if (p == nullptr)
        return "-";
    CObjectPtr v = (*p)[szKey];
    return !v.IsNull() && v->IsName() ? v->GetName() : "-";
}

// The fixed width matters because a hexadecimal string in a content stream is split into codes by
// position: code 0x41 must be "41" in a simple font and "0041" in a composite one. With codes up
// to 0xFFFF the buffer has room to spare.
void Hex(std::string& s, unsigned code, bool bTwoByte) {
    char sz[8];
    std::snprintf(sz, sizeof sz, bTwoByte ? "%04X" : "%02X", code);
    s += sz;
}

// The codes of the text in the font, with the used codes and glyph marks set; "<...>".
std::string ShowText(PDF::CFont* pFont, const std::u16string& text) {
    const bool bComposite = pFont->IsComposite();
    const std::string encoding = Entry(pFont->GetDictionary(), "Encoding");
    // True for every simple font as well, so that "composite and not identity" below singles out
    // fonts with another CMap. The nine characters compared match both Identity-H and Identity-V.
    const bool bIdentity = !bComposite || encoding.compare(0, 9, "Identity-") == 0;
    PDF::CFontProgram* pProgram = pFont->GetFontProgram();
    // The marks lie in the font program's own buffer, one byte per glyph, so what is set here is
    // still there when the font is completed on closing. Without a program only the used codes are
    // recorded.
    unsigned char* marks = pProgram != nullptr ? pProgram->GetBuffer() : nullptr;
    const int nGlyphs = pProgram != nullptr ? pProgram->GetBufferLength() : 0;
    CCodeSet& used = pFont->GetUsedCodes();
    const int nCodes = pFont->GetCodeCount();
    const PDF::IToUnicode* pMap = pFont->GetToUnicode();
    std::string hex = "<";
    for (char16_t ch : text) {
        const unsigned short u = static_cast<unsigned short>(ch);
        int code = -1;
        if (bComposite) {
            // With an Identity encoding the code is looked up backwards through the ToUnicode map,
            // and without a map no character has a code. With another CMap the UTF-16 unit itself
            // serves as the code.
            code = bIdentity ? (pMap != nullptr ? pMap->GetCode(u) : -1) : u;
        } else if (PDF::CEncoding* pEncoding = pFont->IsSymbolic() ? nullptr : pFont->GetEncoding()) {
            code = PDF::CEncoding::GetCodeFromUnicode(pEncoding, u);
        } else {
            // Symbolic fonts, and simple fonts without an encoding, take the character value as
            // the code. The private range U+F000 to U+F0FF is folded onto 0 to 255, so both U+0041
            // and U+F041 give 0x41; anything else has no code.
            code = u < 256 ? u : (u >= 0xF000 && u <= 0xF0FF ? u - 0xF000 : -1);
        }
        // A character without a usable code is left out of the shown text without a message. The
        // limit of 255 for simple fonts also keeps the index into the glyph map below within one
        // byte.
        if (code < 0 || code > 0xFFFF || (!bComposite && code > 255))
            continue;
        Hex(hex, static_cast<unsigned>(code), bComposite);
        if (bComposite && !bIdentity)
            continue;  // a CJK CMap's font is not embedded: no marks to set
        // A code beyond the font's code count is still shown, but the set has no place for it.
        if (code < nCodes)
            used.Set(code);
        // In an Identity font the code is the glyph number. A simple font goes through its glyph
        // map, and without a map code and glyph are taken as equal.
        int glyph = code;
        if (!bComposite) {
            const unsigned short* map = pFont->GetGlyphMap();
            glyph = map != nullptr ? map[code] : code;
        }
        // The map may name a glyph that the program's buffer does not cover, so the index is
        // checked before writing.
        if (marks != nullptr && glyph >= 0 && glyph < nGlyphs)
            marks[glyph] = 1;
    }
    // If no character had a code the result is "<>", a valid empty string, and the page is still
    // written.
    return hex + ">";
}

BSE::CObjectPtr<BSE::CMemoryStream> MemoryOf(const std::string& text) {
    // The reset takes the position back to the start; otherwise the reader would begin behind the
    // text just written and find nothing.
    BSE::CObjectPtr<BSE::CMemoryStream> p(new BSE::CMemoryStream(0, text.size() + 16));
    p->Write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    p->Reset();
    return p;
}

// The steps depend on their order: document, output intent, font, then the text, which marks what
// the font needs, then the page, and at last Close, which completes the font.
int Font(int argc, char** argv) {
    if (argc < 3)
        return pdfdoc::Usage();
    const char* szOut = argv[0];
    const char* szProgram = argv[1];
    const std::u16string text = Utf16(argv[2]);
    const char* szFace = nullptr;
    const char* szEncoding = "WinAnsiEncoding";
    const char* szInstalled = nullptr;
    const char* szLevel = nullptr;
    const char* szIntent = nullptr;
    bool bSubset = false, bEmbed = false;
    for (int i = 3; i < argc; ++i) {
        // An option that needs a value but comes last matches no branch and ends in the usage
        // message.
        const bool bValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--face") == 0 && bValue)
            szFace = argv[++i];
        else if (std::strcmp(argv[i], "--encoding") == 0 && bValue)
            szEncoding = argv[++i];
        else if (std::strcmp(argv[i], "--installed") == 0 && bValue)
            szInstalled = argv[++i];
        else if (std::strcmp(argv[i], "--pdfa") == 0 && bValue)
            szLevel = argv[++i];
        else if (std::strcmp(argv[i], "--intent") == 0 && bValue)
            szIntent = argv[++i];
        else if (std::strcmp(argv[i], "--codepages") == 0 && bValue)
            PDF::CCreator::SetCodePageFolder(argv[++i]);
        else if (std::strcmp(argv[i], "--subset") == 0)
            bSubset = true;
        else if (std::strcmp(argv[i], "--embed") == 0)
            bEmbed = true;
        else
            return pdfdoc::Usage();
    }
    // A negative result is an unknown level and ends the command before the output is opened; 0
    // means that no PDF/A claim is made.
    const int nCode = pdfdoc::PdfALevel(szLevel);
    if (nCode < 0)
        return 2;
    pdfdoc::SLog log;
    BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream(szOut, &log.m_handler));
    if (!pOutput->IsValid())
        return 1;
    // The inner block destroys the creator before the output is committed at the end.
    bool bOK = true;
    {
        PDF::CCreator doc(&log.m_handler);
        // Set ahead of Create, so that the level is already known when the document is started.
        if (nCode != 0)
            doc.SetCompliance(nCode);
        if (!doc.Create(pOutput, PDF::CString(), PDF::CString(), -2, 0, nullptr, nullptr, PDF::CString(), false, true))
            return 1;
        if (szIntent != nullptr) {
            // A failure here does not stop the run. It is kept in bOK, so the font line is still
            // printed and the exit code is 1.
            bOK = !doc.CreateOutputIntentFromFile(szIntent).IsNull();
        } else if (nCode != 0) {
            std::unique_ptr<DOC::ClcmsProfile> pProfile(DOC::Clcms::CreateBuiltInRGBProfile());
            BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(0, 8192));
            // The && chain fixes the order: the profile is written to memory, the stream is
            // rewound, and only then is the intent read from it.
            bOK = pProfile != nullptr && pProfile->Write(pData.Get()) && pData->Reset() &&
                  !doc.CreateOutputIntent(pData.Get()).IsNull();
        }
        // pFace points into this string, so it has to be a named variable that lives until the
        // font has been made.
        const std::u16string face = szFace != nullptr ? Utf16(szFace) : std::u16string();
        const auto* pFace = szFace != nullptr ? reinterpret_cast<const unsigned short*>(face.c_str()) : nullptr;
        PDF::CFont* pFont = nullptr;
        // Reading a font program can throw. Both handlers report the error and leave pFont null,
        // so a thrown error and a plain refusal end in the same "font none" branch.
        try {
            if (szInstalled != nullptr) {
                PDF::CInstalledFontCollection* pCollection =
                    PDF::CLibrary::GetInstance()->GetInstalledFontCollection();
                const std::u16string name = Utf16(szInstalled);
                const PDF::CInstalledFont* pInstalled =
                    pCollection != nullptr
                        ? pCollection->FindFont(reinterpret_cast<const unsigned short*>(name.c_str()))
                        : nullptr;
                pFont = doc.GetFontFromInstalled(pInstalled, szEncoding, bSubset, bEmbed);
            } else {
                BSE::CObjectPtr<BSE::CFileStream> pIn(
                    new BSE::CFileStream(szProgram, BSE::CFileStream::eRead, &log.m_handler));
                pFont = doc.CreateFont(pIn.Get(), pFace, szEncoding, bSubset, bEmbed);
            }
        } catch (const BSE::CError* pError) {
            std::fprintf(stderr, "error 0x%08X while reading the font program\n",
                         pError != nullptr ? pError->GetCode() : 0u);
            pFont = nullptr;
        } catch (...) {
            std::fprintf(stderr, "error while reading the font program\n");
            pFont = nullptr;
        }
        if (pFont == nullptr) {
            std::printf("font none\n");
            doc.Close();
            return 1;
        }
        PDF::CObject* pDictionary = pFont->GetDictionary();
        CObjectPtr pEncoding = (*pDictionary)["Encoding"];
        // The entry is examined directly because Entry() would give "-" for an encoding dictionary
        // too. The three results are "-" for none, the name, or the word "dictionary".
        std::printf("font %s %s %s\n", Entry(pDictionary, "Subtype").c_str(), Entry(pDictionary, "BaseFont").c_str(),
                    pEncoding.IsNull() ? "-" : pEncoding->IsName() ? pEncoding->GetName() : "dictionary");

        // ShowText has to run before the document is closed, since completing the font depends on
        // the codes and glyphs it marks. The text starts 36 points (half an inch) from the left
        // and 92 points below the top of the 792 point page. /F1 must match the key in the font
        // resources below.
        const std::string content = "BT /F1 24 Tf 36 700 Td " + ShowText(pFont, text) + " Tj ET\n";
        CObjectPtr pPage = doc.GetPageTree()->CreatePageObject();
        if (pPage.IsNull())
            return 1;
        pPage->AddEntry("MediaBox", PDF::CreateRectArray(BSE::CRect(0, 0, 612, 792)));
        CObjectPtr pFonts(new PDF::CDictionaryObject());
        // This points at the font's own dictionary, not at a new one, so the page refers to the
        // font that is completed on closing.
        pFonts->AddEntry("F1", CObjectPtr(pDictionary));
        CObjectPtr pResources(new PDF::CDictionaryObject());
        pResources->AddEntry("Font", pFonts);
        pPage->AddEntry("Resources", pResources);
        // PDF requires streams to be indirect objects, hence the object is created in the file
        // first and filled afterwards.
        CObjectPtr pContents = doc.GetFile()->CreateIndirectObject(0, 0, 3);
        pContents->Encode(MemoryOf(content).Get(), "FlateDecode", nullptr);
        pPage->AddEntry("Contents", pContents);
        // AppendPage comes first in the expression so that the page is added even when the output
        // intent has failed.
        bOK = doc.AppendPage(PDF::CPage(pPage)) && bOK;
        if (!doc.Close())
            bOK = false;
    }
    // Commit is reached only if every step succeeded; after a failure the output stream is
    // released uncommitted.
    return bOK && pOutput->Commit() ? 0 : 1;
}

// Registers the command during static initialisation; the usage text has to be kept in step with
// the options that Font parses.
tooltable::CRegisteredCommand g_command(
    "font",
    "OUT PROGRAM TEXT [--face F] [--encoding E] [--subset] [--embed] [--installed NAME] [--pdfa LEVEL] "
    "[--intent ICC] [--codepages DIR]",
    &Font);

} // namespace
