// pdfdoc resources OUT [--pdfa LEVEL] [--version 2.0] [--intent ICC] [--image FILE]
//
// Writes one page made by the object creator: a patch per colour-space operation and per
// GetColorSpace kind (each device patch paints through ReplaceDeviceColorSpaces of its device
// name, so outside PDF/A it stays a device colour), a shading over a sampled and one over a
// calculator function, a soft-masked group, a line per standard font, a line in a Type 3 font
// with its ToUnicode CMap, the signature image (--image) and an outline. --intent adds an
// output intent from the ICC profile first.
//
// Prints one line per patch, "patch NAME X Y" (the patch's centre in default user space, the
// page being 612 x 792), one line "kind K NAME" with the colour-space family of each
// GetColorSpace kind ("null" for none), "intent yes|no", and "image yes|no|-".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../common/commandtable.h"
#include "common.h"
#include "colour/lcms.h"
#include "pdf/creator/creator.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"
#include "streams/outputfilestream.h"

namespace {

using PDF::CObjectPtr;

CObjectPtr Name(const char* sz) { return CObjectPtr(new PDF::CNameObject(sz)); }

// The literals are char16_t while the library calls take unsigned short, so only the pointer type
// changes and nothing is copied. The u"" literals have static storage, so the result stays valid
// after the call, which would not hold for a temporary string.
const unsigned short* U16(const char16_t* sz) { return reinterpret_cast<const unsigned short*>(sz); }

// Turns content or function text into a stream for calls that read from one. Callers pass
// MemoryOf(...).Get(), and the temporary pointer keeps its reference until the end of that full
// expression, so the raw pointer must not be stored for later use.
BSE::CObjectPtr<BSE::CMemoryStream> MemoryOf(const std::string& text) {
    BSE::CObjectPtr<BSE::CMemoryStream> p(new BSE::CMemoryStream(0, 8192));
    p->Write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    p->Reset();
    return p;
}

// Gathers the page while it is being drawn: the resource dictionaries, and the content text that
// refers to their keys. Nothing here reaches the document until the end of Resources, so an entry
// may be added before or after the text that uses it, as long as both spell the key alike.
struct SPage {
    CObjectPtr m_colorSpaces{new PDF::CDictionaryObject()};
    CObjectPtr m_fonts{new PDF::CDictionaryObject()};
    CObjectPtr m_xobjects{new PDF::CDictionaryObject()};
    CObjectPtr m_shadings{new PDF::CDictionaryObject()};
    CObjectPtr m_extGStates{new PDF::CDictionaryObject()};
    std::string m_content;
    // Number of patches placed so far, which is also the cell index of the next one.
    int m_nPatch = 0;

    // A 40 x 40 patch in the grid of eight columns from the top of the page.
    void Patch(const char* szName, const char* szResource, const std::string& components) {
        // Cells are 70 apart across and 60 down. Patch index 9 gets column 1 and row 1, so its
        // corner is 106 660 and the printed centre 126 680. Five rows, 40 patches, fit before the
        // grid reaches the shadings, whose top edge is at 480.
        const int col = m_nPatch % 8, row = m_nPatch / 8;
        ++m_nPatch;
        const int x = 36 + col * 70, y = 720 - row * 60;
        // cs has to come before sc, because it resets the colour to the initial value of the new
        // space. There is no q and Q around the patch, so its colour stays current for whatever
        // follows.
        m_content += "/" + std::string(szResource) + " cs " + components + " sc " + std::to_string(x) + " " +
                     std::to_string(y) + " 40 40 re f\n";
        std::printf("patch %s %d %d\n", szName, x + 20, y + 20);
    }
};

// Joins the values with single spaces for use before sc: 0.1, 0.7, 0.9 and 0 give "0.1 0.7 0.9 0".
// %g keeps six significant digits and switches to an exponent below 0.0001, a form PDF numbers do
// not have, so pass zero or larger tints.
std::string Components(const double* p, int n) {
    std::string s;
    char sz[32];
    for (int i = 0; i < n; ++i) {
        std::snprintf(sz, sizeof sz, "%s%g", i > 0 ? " " : "", p[i]);
        s += sz;
    }
    return s;
}

const char* FamilyName(PDF::CColorSpace* p) { return p != nullptr ? p->GetName() : "null"; }

// Receives the arguments after the command word, so argv[0] is OUT and the options start at 1.
// Returns 2 for a wrong command line or level, 1 when writing fails and 0 once the output is
// committed.
int Resources(int argc, char** argv) {
    if (argc < 1)
        return pdfdoc::Usage();
    const char* szOut = argv[0];
    const char* szLevel = nullptr;
    const char* szIntent = nullptr;
    const char* szImage = nullptr;
    bool bVersion20 = false;
    for (int i = 1; i < argc; ++i) {
        // Each option needs a value, and one that lacks it falls through to the usage text.
        // --version accepts 2.0 alone. A repeated option replaces the earlier value.
        if (std::strcmp(argv[i], "--pdfa") == 0 && i + 1 < argc)
            szLevel = argv[++i];
        else if (std::strcmp(argv[i], "--version") == 0 && i + 1 < argc && std::strcmp(argv[i + 1], "2.0") == 0)
            bVersion20 = (++i, true);
        else if (std::strcmp(argv[i], "--intent") == 0 && i + 1 < argc)
            szIntent = argv[++i];
        else if (std::strcmp(argv[i], "--image") == 0 && i + 1 < argc)
            szImage = argv[++i];
        else
            return pdfdoc::Usage();
    }
    // Zero means that no level was asked for, negative that the name is unknown and has been
    // reported. Testing this before the output stream is made keeps a mistyped level from touching
    // OUT.
    const int nCode = pdfdoc::PdfALevel(szLevel);
    if (nCode < 0)
        return 2;
    // Declared before the stream and the document, which are given the address of its handler, so
    // that it is destroyed after them.
    pdfdoc::SLog log;
    BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream(szOut, &log.m_handler));
    if (!pOutput->IsValid())
        return 1;
    // Collects failures that do not stop the work. The block that follows ends the creator's life
    // before the commit at the bottom, and the early returns inside it leave without committing.
    bool bOK = true;
    {
        PDF::CCreator doc(&log.m_handler);
        // The compliance is set before Create, and a PDF/A level takes precedence over --version
        // 2.0 when both are given.
        if (nCode != 0)
            doc.SetCompliance(nCode);
        else if (bVersion20)
            doc.SetCompliance(0x2000);
        // The -2, the zero key length and the null ciphers are the same values the create command
        // passes when it does not encrypt.
        if (!doc.Create(pOutput, PDF::CString(), PDF::CString(), -2, 0, nullptr, nullptr, PDF::CString(), false, true))
            return 1;
        // A profile that cannot be used is reported as "no" but does not change the exit code.
        if (szIntent != nullptr)
            std::printf("intent %s\n", doc.CreateOutputIntentFromFile(szIntent).IsNull() ? "no" : "yes");
        SPage page;

        // GetColorSpace kinds and the device patches through the replacement.
        static const char* const kDevice[3] = {"DeviceGray", "DeviceRGB", "DeviceCMYK"};
        // k is both the GetColorSpace kind and the index into kDevice, so K0 and D0 are gray, K1
        // and D1 RGB, K2 and D2 CMYK. The D entries are used again below for the twins, the masked
        // rectangle and the text.
        for (int k = 0; k < 3; ++k) {
            PDF::CColorSpace* p = doc.GetColorSpace(k);
            std::printf("kind %d %s\n", k, FamilyName(p));
            const std::string key = "K" + std::to_string(k);
            // A kind without an object gets no K entry, yet its patch is still counted and
            // printed, so the positions of later patches do not depend on it.
            if (p != nullptr && p->GetObject() != nullptr)
                page.m_colorSpaces->AddEntry(key.c_str(), CObjectPtr(p->GetObject()));
            page.m_colorSpaces->AddEntry(("D" + std::to_string(k)).c_str(), doc.ReplaceDeviceColorSpaces(Name(kDevice[k])));
        }
        page.Patch("kind0", "K0", "0.5");
        page.Patch("kind1", "K1", "0.2 0.4 0.8");
        page.Patch("kind2", "K2", "0.1 0.6 0.3 0.1");

        // The calibrated and Lab spaces.
        static const double kWhite[3] = {0.9505, 1.0, 1.089};
        // Minimum and maximum of a*, then of b*. The patch value 60 20 -30 is L* 60, a* 20 and b*
        // -30, inside both ranges.
        static const double kRange[4] = {-128, 127, -128, 127};
        page.m_colorSpaces->AddEntry("CalGray", CObjectPtr(doc.CreateDefaultCalGray()->GetObject()));
        page.m_colorSpaces->AddEntry("CalRGB", CObjectPtr(doc.CreateDefaultCalRGB()->GetObject()));
        page.m_colorSpaces->AddEntry("Lab", CObjectPtr(doc.CreateLab(kWhite, nullptr, kRange)->GetObject()));
        page.Patch("calgray", "CalGray", "0.5");
        page.Patch("calrgb", "CalRGB", "0.8 0.2 0.1");
        page.Patch("lab", "Lab", "60 20 -30");

        // ICCBased on the built-in sRGB profile, with its device twin.
        {
            std::unique_ptr<DOC::ClcmsProfile> pSRGB(DOC::Clcms::CreateBuiltInRGBProfile());
            BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(0, 8192));
            // The profile is first written to memory, since CreateICCBased takes a stream. A
            // profile that cannot be made or written leaves pICC null, and the ICC entry is then
            // left out.
            PDF::CColorSpace* pICC = pSRGB && pSRGB->Write(pData.Get()) ? doc.CreateICCBased(pData.Get(), nullptr) : nullptr;
            if (pICC != nullptr)
                page.m_colorSpaces->AddEntry("ICC", CObjectPtr(pICC->GetObject()));
            page.Patch("icc", "ICC", "0.9 0.5 0.2");
            page.Patch("icc-twin", "D1", "0.9 0.5 0.2");
        }
        // Indexed over DeviceRGB: entry 1 is the twin's colour.
        {
            // Two entries of three bytes each. Entry 1 is 51, 153, 204, and divided by 255 that is
            // 0.2 0.6 0.8, the components given to the twin.
            const unsigned char lookup[6] = {0, 0, 0, 51, 153, 204};
            PDF::CColorSpace* p = doc.CreateIndexed(2, lookup, doc.GetStandardColorSpace(1));
            if (p != nullptr)
                page.m_colorSpaces->AddEntry("Indexed", CObjectPtr(p->GetObject()));
            page.Patch("indexed", "Indexed", "1");
            page.Patch("indexed-twin", "D1", "0.2 0.6 0.8");
        }
        // A CMYK separation at tint 1 and its DeviceCMYK twin.
        {
            DOC::CColorValue cmyk;
            cmyk.m_nCount = 4;
            cmyk.m_aComponents[0] = 0.1;
            cmyk.m_aComponents[1] = 0.7;
            cmyk.m_aComponents[2] = 0.9;
            cmyk.m_aComponents[3] = 0.0;
            PDF::CColorSpace* p = doc.CreateCMYKSeparation(U16(u"Spot Orange"), cmyk);
            if (p != nullptr)
                page.m_colorSpaces->AddEntry("Sep", CObjectPtr(p->GetObject()));
            page.Patch("separation", "Sep", "1");
            // The twin is written from the same array that defined the separation, so changing the
            // spot colour above keeps the pair comparable.
            page.Patch("separation-twin", "D2", Components(cmyk.m_aComponents, 4));
        }
        // DeviceN of two colorants over DeviceCMYK: cyan and magenta through a calculator
        // function, with its twin.
        {
            static const double kDomain[4] = {0, 1, 0, 1};
            // The two tints are already on the stack when the function runs, and it pushes two
            // zeros for yellow and black. An input of 0.3 0.8 becomes 0.3 0.8 0 0, which is what
            // the twin paints.
            CObjectPtr pTint = doc.CreatePostScriptFunction(2, 4, kDomain, nullptr, MemoryOf("{0 0}").Get());
            const unsigned short* names[2] = {U16(u"Cyan"), U16(u"Magenta")};
            PDF::CColorSpace* p = doc.CreateDeviceN(2, names, doc.GetStandardColorSpace(2), pTint);
            if (p != nullptr)
                page.m_colorSpaces->AddEntry("DevN", CObjectPtr(p->GetObject()));
            page.Patch("devicen", "DevN", "0.3 0.8");
            page.Patch("devicen-twin", "D2", "0.3 0.8 0 0");
        }

        // Shadings over a sampled and over a calculator function.
        {
            static const int kSize[2] = {2, 2};
            // Two by two samples of three 8-bit outputs, with the first input varying fastest: red
            // at (0,0), green at (1,0), blue at (0,1), yellow at (1,1). Red therefore lands at the
            // lower left of the painted rectangle and yellow at the upper right.
            const unsigned char samples[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
            BSE::CObjectPtr<BSE::CMemoryStream> pSamples(new BSE::CMemoryStream(0, 8192));
            pSamples->Write(samples, sizeof samples);
            pSamples->Reset();
            CObjectPtr pSampled = doc.CreateSampledFunction(2, 3, nullptr, nullptr, kSize, 8, pSamples.Get());
            // With x and y on the stack, this pushes 0.5 and swaps it below y, leaving x 0.5 y as
            // red, green and blue. The corner (1,0) gives 1 0.5 0.
            CObjectPtr pCalc = doc.CreatePostScriptFunction(2, 3, nullptr, nullptr, MemoryOf("{0.5 exch}").Get());
            DOC::CColorValue none;
            PDF::CColorSpace* pRGB = doc.GetColorSpace(1);
            page.m_shadings->AddEntry("ShS", doc.CreateFunctionShading(BSE::CRect(0, 0, 1, 1), pRGB, none, pSampled));
            page.m_shadings->AddEntry("ShC", doc.CreateFunctionShading(BSE::CRect(0, 0, 1, 1), pRGB, none, pCalc));
            // The clip rectangle is in page units, so it precedes cm, which then maps the unit
            // square of the shading onto the same 100 x 60 area. Q drops both; without it the clip
            // would hide everything drawn later.
            page.m_content += "q 36 420 100 60 re W n 100 0 0 60 36 420 cm /ShS sh Q\n";
            page.m_content += "q 156 420 100 60 re W n 100 0 0 60 156 420 cm /ShC sh Q\n";
        }

        // A soft-masked group: a luminosity mask of a white-to-black form over a red rectangle.
        {
            CObjectPtr pMaskForm = doc.CreateFormXObject(BSE::CRect(0, 0, 612, 792));
            pMaskForm->AddEntry("Group", doc.CreateTransparencyGroup(doc.GetColorSpace(0), true, false));
            // The mask is read in the coordinates in force when gs runs, here those of the page,
            // so its numbers match the red rectangle. The white half, x 276 to 326, lets the red
            // through and the black half, 326 to 376, hides it.
            pMaskForm->Encode(MemoryOf("1 g 276 420 50 60 re f 0 g 326 420 50 60 re f").Get(), nullptr, nullptr);
            CObjectPtr pGS(new PDF::CDictionaryObject());
            pGS->AddEntry("Type", Name("ExtGState"));
            pGS->AddEntry("SMask", doc.CreateSoftMask(false, pMaskForm));
            page.m_extGStates->AddEntry("GSMask", pGS);
            // The q and Q pair confines the soft mask to this rectangle.
            page.m_content += "q /GSMask gs /D1 cs 1 0 0 sc 276 420 100 60 re f Q\n";
        }

        // A line per standard font.
        static const char* const kFonts[14] = {
            "Courier", "Courier-Bold", "Courier-BoldOblique", "Courier-Oblique", "Helvetica", "Helvetica-Bold",
            "Helvetica-BoldOblique", "Helvetica-Oblique", "Times-Roman", "Times-Bold", "Times-Italic",
            "Times-BoldItalic", "Symbol", "ZapfDingbats"};
        // Without this the text would take the colour left by the last patch, the DeviceN twin. It
        // also colours the Type 3 line.
        page.m_content += "/D0 cs 0 sc\n";
        for (int i = 0; i < 14; ++i) {
            std::vector<unsigned short> name;
            // Widening byte by byte is enough because the names are plain ASCII. The zero added
            // afterwards ends the string for GetStandardFont.
            for (const char* p = kFonts[i]; *p != 0; ++p)
                name.push_back(static_cast<unsigned char>(*p));
            name.push_back(0);
            // Symbol and ZapfDingbats have encodings of their own. They are picked by index, here
            // and for the sample text, so they must stay at 12 and 13 in kFonts.
            const char* szEncoding = i == 12 ? "SymbolEncoding" : i == 13 ? "ZapfDingbatsEncoding" : "WinAnsiEncoding";
            PDF::CFont* pFont = doc.GetStandardFont(name.data(), szEncoding);
            // A missing font makes the command fail at the end, but the remaining fonts are still
            // tried.
            if (pFont == nullptr || pFont->GetObject() == nullptr) {
                bOK = false;
                continue;
            }
            const std::string key = "F" + std::to_string(i);
            page.m_fonts->AddEntry(key.c_str(), CObjectPtr(pFont->GetObject()));
            // Runs from 390 down to 182, between the shadings above and the Type 3 line at 150.
            const int y = 390 - i * 16;
            // The names go into the literal string unescaped, which works because none holds a
            // parenthesis or a backslash.
            page.m_content += "BT /" + key + " 11 Tf 36 " + std::to_string(y) + " Td (" +
                              (i >= 12 ? std::string("abc") : "Line " + std::string(kFonts[i])) + ") Tj ET\n";
        }

        // A Type 3 font of two square glyphs with its ToUnicode CMap.
        {
            // The matrix makes 1000 glyph units one text unit, so at size 11 each square is 8.25
            // wide and the advance is 11.
            CObjectPtr pType3 = doc.CreateType3Font(U16(u"Squares"), BSE::CRect(0, 0, 750, 750),
                                                    BSE::CTransformMatrix(0.001, 0, 0, 0.001, 0, 0));
            for (int code : {65, 66}) {
                CObjectPtr pProc = doc.GetFile()->CreateIndirectObject(0, 0, 3);
                // d1 declares width and bounding box and leaves the colour to the text state. Its
                // width of 1000 has to agree with the one given to AddType3Glyph. Both codes draw
                // the same square, so only the glyph names and the ToUnicode map tell them apart.
                pProc->Encode(MemoryOf("1000 0 0 0 750 750 d1 0 0 750 750 re f").Get(), nullptr, nullptr);
                doc.AddType3Glyph(pType3, code, code == 65 ? U16(u"square") : U16(u"block"), pProc, 1000);
            }
            // Indexed by character code, which is why the table has 256 entries although just 65
            // and 66 are used.
            unsigned short unicode[256] = {};
            unicode[65] = 'A';
            unicode[66] = 'B';
            pType3->AddEntry("ToUnicode",
                             PDF::CCreator::CreateToUnicodeCMap(&doc, nullptr, 256, unicode, false, false, U16(u"Adobe")));
            page.m_fonts->AddEntry("T3", pType3);
            page.m_content += "BT /T3 11 Tf 36 150 Td (AB) Tj ET\n";
        }

        // The signature image.
        if (szImage != nullptr) {
            BSE::CObjectPtr<BSE::CFileStream> pFile(new BSE::CFileStream(szImage, 1, &log.m_handler));
            // A file that does not open yields a null image, reported as "no" like a failed
            // conversion. Neither affects the exit code.
            PDF::CImage image = pFile->IsValid() ? doc.CreateSignatureImage(pFile.Get()) : PDF::CImage();
            std::printf("image %s\n", image.IsNull() ? "no" : "yes");
            if (!image.IsNull()) {
                page.m_xobjects->AddEntry("Im", image.GetObjectPtr());
                // An image fills the unit square, so cm scales it to 100 x 100 with its lower left
                // corner at 400 60.
                page.m_content += "q 100 0 0 100 400 60 cm /Im Do Q\n";
            }
        } else {
            std::printf("image -\n");
        }

        CObjectPtr pPage = doc.GetPageTree()->CreatePageObject();
        if (pPage.IsNull())
            return 1;
        pPage->AddEntry("MediaBox", PDF::CreateRectArray(BSE::CRect(0, 0, 612, 792)));
        CObjectPtr pResources(new PDF::CDictionaryObject());
        pResources->AddEntry("ColorSpace", page.m_colorSpaces);
        pResources->AddEntry("Font", page.m_fonts);
        pResources->AddEntry("XObject", page.m_xobjects);
        pResources->AddEntry("Shading", page.m_shadings);
        pResources->AddEntry("ExtGState", page.m_extGStates);
        pPage->AddEntry("Resources", pResources);
        CObjectPtr pContents = doc.GetFile()->CreateIndirectObject(0, 0, 3);
        // Takes the content as it stands now, so anything that adds to m_content has to come
        // before this.
        pContents->Encode(MemoryOf(page.m_content).Get(), "FlateDecode", nullptr);
        pPage->AddEntry("Contents", pContents);

        // The outline: a root with two items, the second closed over a child.
        PDF::COutline* pOutline = doc.CreateOutline();
        // One explicit destination, the whole page fitted to the window, serves all three outline
        // items.
        CObjectPtr pDest(new PDF::CArrayObject());
        pDest->Add(pPage);
        pDest->Add(Name("Fit"));
        doc.AddOutlineItem(pOutline, PDF::CString("Colours"), pDest);
        PDF::COutlineItem* pFonts = doc.AddOutlineItem(pOutline, PDF::CString("Fonts"), pDest);
        doc.AddOutlineItem(pFonts, PDF::CString("Standard fonts"), pDest);
        pFonts->SetOpen(false);
        // AppendPage stands first so that it still runs when a font has already cleared bOK.
        bOK = doc.AppendPage(PDF::CPage(pPage)) && bOK;
        // The outline is saved once its items are complete, and its root is then linked into the
        // catalog by hand, which has to happen before Close.
        PDF::CObject* pRoot = pOutline->Save(&doc);
        if (pRoot != nullptr) {
            pRoot->AddEntry("Type", Name("Outlines"));
            doc.GetCatalog()->AddEntry("Outlines", CObjectPtr(pRoot));
        }
        if (!doc.Close())
            bOK = false;
    }
    // The commit is tried only when every recorded step succeeded, and its own result decides the
    // exit code too.
    return bOK && pOutput->Commit() ? 0 : 1;
}

// Constructing this object at start-up adds the command to the table that main searches after its
// built-in names and that Usage lists, so no other code has to name Resources.
tooltable::CRegisteredCommand g_command("resources", "OUT [--pdfa LEVEL] [--version 2.0] [--intent ICC] [--image FILE]",
                                        &Resources);

} // namespace
