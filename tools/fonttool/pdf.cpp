// fonttool pdf FILE [-p PASSWORD]: one line per font dictionary of the document:
//   OBJ CLASS BASEFONT PROGRAM SYMBOLIC CODES TOUNICODE
// OBJ is the object number (0 for a direct dictionary), CLASS the font class (a Type 0 font as
// "CType0Font/" and its descendant's class), PROGRAM the class of the embedded program ("-"
// without a font-file stream, "unreadable" when it does not load), SYMBOLIC 0 or 1, CODES the code
// count, TOUNICODE "yes" (a /ToUnicode stream that reads), "bad" (one that does not) or "no".
#include <cstdio>
#include <string>
#include <typeinfo>

#include "command.h"
#include "fonts/programs/cffprogram.h"
#include "fonts/programs/fontprogram.h"
#include "fonts/programs/truetypeprogram.h"
#include "fonts/programs/type1program.h"
#include "pdffonts.h"
#include "text/cmaps/tounicode.h"

namespace fonttool {
namespace {

const char* FontClass(PDF::CFont* p) {
    if (dynamic_cast<PDF::CType1CFont*>(p))
        return "CType1CFont";
    if (dynamic_cast<PDF::CTrueTypeFont*>(p))
        return "CTrueTypeFont";
    if (dynamic_cast<PDF::CType3Font*>(p))
        return "CType3Font";
    if (dynamic_cast<PDF::CType1Font*>(p))
        return "CType1Font";
    if (dynamic_cast<PDF::CCIDType0CFont*>(p))
        return "CCIDType0CFont";
    if (dynamic_cast<PDF::CCIDType2Font*>(p))
        return "CCIDType2Font";
    if (dynamic_cast<PDF::CCIDType0Font*>(p))
        return "CCIDType0Font";
    if (dynamic_cast<PDF::CType0Font*>(p))
        return "CType0Font";
    return "CFont";
}

const char* ProgramClass(PDF::CFont* pFont) {
    PDF::CFontDescriptor* pDescriptor = pFont->GetFontDescriptor();
    PDF::CFontFile* pFile = pDescriptor != nullptr ? pDescriptor->GetFontFile(pFont) : nullptr;
    // A font-file entry that is no stream embeds nothing.
    if (pFile == nullptr || pFile->GetObject() == nullptr || !pFile->GetObject()->IsStream())
        return "-";
    PDF::CFontProgram* p = pFont->GetFontProgram();
    if (p == nullptr)
        return "unreadable";
    if (dynamic_cast<PDF::CFontProgramType1C*>(p))
        return "CFontProgramType1C";
    if (dynamic_cast<PDF::CFontProgramType1*>(p))
        return "CFontProgramType1";
    if (dynamic_cast<PDF::CFontProgramTrueType*>(p))
        return p->GetOutlineFormat() == 2 ? "CFontProgramTrueType" : "CFontProgramOpenType";
    return "CFontProgram";
}

int Pdf(int argc, char** argv) {
    const char* szFile = nullptr;
    const char* szPassword = "";
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc)
            szPassword = argv[++i];
        else if (szFile == nullptr && argv[i][0] != '-')
            szFile = argv[i];
        else
            return 2;
    }
    if (szFile == nullptr)
        return 2;
    tooltable::SLog log;
    PDF::CDocument document(&log.m_handler);
    BSE::CObjectPtr<BSE::CFileStream> pInput;
    if (!OpenPdf(document, pInput, szFile, szPassword, log)) {
        std::fprintf(stderr, "%s: cannot open\n", szFile);
        return 1;
    }
    CFontWalker walker([&document](PDF::CObject* pObject) {
        PDF::CFont* pFont = document.GetFont(pObject);
        const int nObj = pObject->IsIndirect() ? pObject->GetObjNumber() : 0;
        if (pFont == nullptr) {
            std::printf("%d - - - - - -\n", nObj);
            return;
        }
        std::string cls = FontClass(pFont);
        PDF::CFont* pInner = pFont;
        if (auto* pType0 = dynamic_cast<PDF::CType0Font*>(pFont)) {
            PDF::CCIDFont* pDescendant = pType0->GetDescendantFont();
            cls += "/";
            cls += pDescendant != nullptr ? FontClass(pDescendant) : "-";
            if (pDescendant != nullptr)
                pInner = pDescendant;
        }
        const char* szProgram = ProgramClass(pInner);
        PDF::CObjectPtr pToUnicode = (*pObject)["ToUnicode"];
        const char* szToUnicode = "no";
        if (!pToUnicode.IsNull() && pToUnicode->IsStream()) {
            const PDF::IToUnicode* pMap = pFont->GetToUnicode();
            szToUnicode = dynamic_cast<const PDF::CToUnicode*>(pMap) != nullptr ? "yes" : "bad";
        }
        std::printf("%d %s %s %s %d %d %s\n", nObj, cls.c_str(), pFont->GetBaseFontName(), szProgram,
                    pFont->IsSymbolic() ? 1 : 0, pFont->GetCodeCount(), szToUnicode);
    });
    walker.WalkDocument(document);
    return 0;
}

FontToolCommand g_pdf("pdf", "FILE [-p PASSWORD]", Pdf);

} // namespace
} // namespace fonttool
