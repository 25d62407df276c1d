// pdfrender fonts IN [--page N]: how the renderer made a face for each font the page (or every
// page) shows. pdfrender glyphs IN --page N: per glyph the code, glyph index, glyph name and
// origin in user space (text space under the text matrix, without the CTM).
#include "fontcommands.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "../common/toollog.h"
#include "pdf/content/contentparser.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "render/glyphlister.h"
#include "render/imagerenderer.h"
#include "streams/filestream.h"
#include "text/fonts/font.h"

namespace {

// Prints what the renderer knows about a document's fonts, or the glyphs laid out on one page,
// without drawing anything. Both commands share Run, which reads the command line, opens the
// document, attaches a renderer document to it and goes through the chosen pages. A glyph lister
// lays out a page's content; glyph mode prints its glyphs and goes on to the next page. Font mode
// takes the fonts the lister met, adds those PageFonts finds in resource dictionaries and
// appearances, and prints one line for each font not listed before.
const char* SourceName(PDF::EFaceSource e) {
    switch (e) {
    case PDF::eFaceEmbedded:
        return "embedded";
    case PDF::eFaceRepaired:
        return "repaired";
    case PDF::eFaceConverted:
        return "converted";
    case PDF::eFaceInstalled:
        return "installed";
    case PDF::eFaceInstance:
        return "instance";
    default:
        return "none";
    }
}

// Type codes without a case of their own all print as CIDType0, so a new code needs its own case
// to be told apart.
const char* ProgramKind(PDF::CFont* pFont) {
    switch (pFont->GetFontType()) {
    case -1:
        return "Type3";
    case 1:
        return "Type1";
    case 2:
        return "TrueType";
    case 3:
        return "CFF";
    default:
        return "CIDType0";
    }
}

// The fonts of a resource dictionary and of the forms it names (at most kMaxDepth deep, each
// dictionary once).
constexpr int kMaxDepth = 8;
// Appends to out in the order found and skips fonts already there, so a caller can fill out
// beforehand and keep its own order in front. Null resources are accepted and end the call, which
// lets callers pass a missing Resources entry straight in.
void ResourceFonts(PDF::CDocument* pDocument, PDF::CObject* pResources, std::vector<PDF::CFont*>& out,
                   std::vector<PDF::CObject*>& seen, int nDepth) {
    // The null test must come first, as the later ones dereference the pointer. Depths 0 to 8
    // pass, which makes nine levels counted from a page's own dictionary.
    if (pResources == nullptr || nDepth > kMaxDepth || !pResources->IsDictionary() ||
        std::find(seen.begin(), seen.end(), pResources) != seen.end())
        return;
    // Marked before the forms are entered: a form whose resources name the form itself then stops
    // at the next call instead of running on to the depth limit.
    seen.push_back(pResources);
    PDF::CObjectPtr pFonts = (*pResources)["Font"];
    if (!pFonts.IsNull() && pFonts->IsDictionary())
        for (int pos = pFonts->GetBegin(); pos < pFonts->GetEnd(); pos = pFonts->GetNext(pos)) {
            const char* szKey = pFonts->GetKey(pos);
            PDF::CObjectPtr pFont = szKey != nullptr ? (*pFonts)[szKey] : PDF::CObjectPtr();
            // An entry that is missing or not a dictionary never reaches GetFont, and a null
            // answer from GetFont is dropped below.
            PDF::CFont* pObject =
                pFont.IsNull() || !pFont->IsDictionary() ? nullptr : pDocument->GetFont(pFont.Get());
            if (pObject != nullptr && std::find(out.begin(), out.end(), pObject) == out.end())
                out.push_back(pObject);
        }
    PDF::CObjectPtr pXObjects = (*pResources)["XObject"];
    if (!pXObjects.IsNull() && pXObjects->IsDictionary())
        for (int pos = pXObjects->GetBegin(); pos < pXObjects->GetEnd(); pos = pXObjects->GetNext(pos)) {
            const char* szKey = pXObjects->GetKey(pos);
            PDF::CObjectPtr pForm = szKey != nullptr ? (*pXObjects)[szKey] : PDF::CObjectPtr();
            // The stream's subtype is not looked at. An image without a Resources entry passes a
            // null pointer and the call returns at once. The temporary smart pointer lives until
            // the call is over, so the raw pointer stays good for the whole descent.
            if (!pForm.IsNull() && pForm->IsStream())
                ResourceFonts(pDocument, (*pForm)["Resources"].Get(), out, seen, nDepth + 1);
        }
}

// The fonts of the page's resources and of its annotations' appearances.
void PageFonts(PDF::CDocument* pDocument, PDF::CPage& page, std::vector<PDF::CFont*>& out) {
    // Shared by the page and its annotations, so a dictionary used by both is walked once. It
    // starts empty for every page.
    std::vector<PDF::CObject*> seen;
    ResourceFonts(pDocument, page.GetResourcesDict().Get(), out, seen, 0);
    PDF::CObjectPtr pAnnots = page.IsNull() ? PDF::CObjectPtr() : (*page.GetObject())["Annots"];
    if (pAnnots.IsNull() || !pAnnots->IsArray())
        return;
    for (int i = 0; i < pAnnots->GetSize(); ++i) {
        PDF::CObjectPtr pAnnot = (*pAnnots)[i];
        PDF::CObjectPtr pAP =
            pAnnot.IsNull() || !pAnnot->IsDictionary() ? PDF::CObjectPtr() : (*pAnnot)["AP"];
        if (pAP.IsNull() || !pAP->IsDictionary())
            continue;
        // An appearance dictionary has a normal, a rollover and a down entry, and each may be a
        // single stream or a dictionary of streams by state.
        for (const char* szKey : {"N", "R", "D"}) {
            PDF::CObjectPtr pEntry = (*pAP)[szKey];
            if (pEntry.IsNull())
                continue;
            if (pEntry->IsStream()) {
                // Starts at depth 1, like a form named by the page's resources.
                ResourceFonts(pDocument, (*pEntry)["Resources"].Get(), out, seen, 1);
                continue;
            }
            if (!pEntry->IsDictionary())
                continue;
            // Every state is walked, whichever one the annotation currently shows; a check box's
            // fonts are found for its on and off states alike.
            for (int pos = pEntry->GetBegin(); pos < pEntry->GetEnd(); pos = pEntry->GetNext(pos)) {
                const char* szState = pEntry->GetKey(pos);
                PDF::CObjectPtr pStream = szState != nullptr ? (*pEntry)[szState] : PDF::CObjectPtr();
                if (!pStream.IsNull() && pStream->IsStream())
                    ResourceFonts(pDocument, (*pStream)["Resources"].Get(), out, seen, 1);
            }
        }
    }
}

int Usage(bool bGlyphs) {
    std::fprintf(stderr, bGlyphs ? "usage: pdfrender glyphs IN --page N\n"
                                 : "usage: pdfrender fonts IN [--page N]\n");
    return 2;
}

// Returns the process exit code: 0 listed, 1 when the document or page cannot be used, 2 for a
// wrong command line.
int Run(int argc, char** argv, bool bGlyphs) {
    const char* szIn = nullptr;
    int nPage = 0;
    for (int i = 2; i < argc; ++i) {
        // A closing --page without a value fails this test, and then the next one because of its
        // dash, so it ends in the usage text.
        if (std::strcmp(argv[i], "--page") == 0 && i + 1 < argc)
            nPage = std::atoi(argv[++i]);
        else if (argv[i][0] != '-' && szIn == nullptr)
            szIn = argv[i];
        else
            return Usage(bGlyphs);
    }
    // Page 0 stands for no page given: fonts then goes through the whole document, while glyphs
    // insists on a page.
    if (szIn == nullptr || nPage < 0 || (bGlyphs && nPage < 1))
        return Usage(bGlyphs);
    // Declared before the stream and the document, which both hold a pointer to its handler;
    // destruction runs in reverse, so the log goes last.
    tooltable::SLog log(true);
    BSE::CObjectPtr<BSE::CFileStream> pStream(
        new BSE::CFileStream(szIn, BSE::CFileStream::eRead, &log.m_handler));
    std::unique_ptr<PDF::CDocument> pDocument(new PDF::CDocument(&log.m_handler));
    if (!pStream->IsValid() || !pDocument->Open(pStream.Get(), PDF::CTextString(PDF::CString("")), false)) {
        std::fprintf(stderr, "pdfrender: %s does not open\n", szIn);
        return 1;
    }
    if (nPage > pDocument->GetPageCount()) {
        std::fprintf(stderr, "pdfrender: no page %d\n", nPage);
        return 1;
    }
    PDF::CImageRendererParams params;
    PDF::CImageRendererDocument renderDocument(&params);
    if (!renderDocument.Attach(pDocument.get())) {
        std::fprintf(stderr, "pdfrender: %s is not rendered\n", szIn);
        return 1;
    }
    // With page 3 given both ends are 3; with none the range is 1 to the page count.
    const int nFirst = nPage > 0 ? nPage : 1, nLast = nPage > 0 ? nPage : pDocument->GetPageCount();
    // Kept across pages and compared by pointer: a font used on pages 1 and 2 is printed for page
    // 1 alone.
    std::vector<PDF::CFont*> listed;
    for (int n = nFirst; n <= nLast; ++n) {
        PDF::CPage page = pDocument->GetPage(n);
        PDF::CGlyphLister lister(&renderDocument);
        lister.SetWantNames(bGlyphs);
        BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
        // A page without content gives no glyphs, but font mode still lists the fonts of its
        // resources.
        if (pContents.Get() != nullptr)
            lister.List(pContents.Get(), page.GetResourcesDict().Get());
        if (bGlyphs) {
            // A glyph without a name prints a dash, so the name field is never blank.
            for (const PDF::SLaidOutGlyph& g : lister.GetGlyphs())
                std::printf("code=%u gid=%u name=%s x=%.4f y=%.4f run=%d size=%g font=%s\n", g.m_nCode,
                            g.m_nGlyph, g.m_name.empty() ? "-" : g.m_name.c_str(), g.m_dX, g.m_dY, g.m_nRun,
                            g.m_dSize, g.m_pFont->GetBaseFontName() ? g.m_pFont->GetBaseFontName() : "");
            continue;
        }
        // The fonts shown first, then the others of the page's resources and appearances.
        std::vector<PDF::CFont*> fonts;
        // These go in before PageFonts runs, which then adds just the fonts the content did not
        // show.
        for (const auto& entry : lister.GetFonts())
            fonts.push_back(entry.first);
        PageFonts(pDocument.get(), page, fonts);
        for (PDF::CFont* pFont : fonts) {
            if (std::find(listed.begin(), listed.end(), pFont) != listed.end())
                continue;
            listed.push_back(pFont);
            const PDF::CImageRendererFont* pR = renderDocument.FindOrCreateFont(pFont);
            const char* szName = pFont->GetBaseFontName() ? pFont->GetBaseFontName() : "";
            const int nObject = pFont->GetDictionary() ? pFont->GetDictionary()->GetObjNumber() : 0;
            if (pR == nullptr) {
                std::printf("font %d %s kind=%s face=no reason=\"no program and no installed font\"\n",
                            nObject, szName, ProgramKind(pFont));
                continue;
            }
            // The face field has three answers: yes with a FreeType face, none for a Type3 font
            // without one, and no when making the face failed. The failure alone gets a reason
            // with the FreeType error number.
            std::printf("font %d %s kind=%s%s source=%s face=%s", nObject, szName, ProgramKind(pFont),
                        pFont->IsComposite() ? " composite" : "",
                        pR->m_bType3 ? "type3" : SourceName(pR->m_eSource),
                        pR->m_pFace != nullptr ? "yes" : (pR->m_bType3 ? "none" : "no"));
            if (pR->m_pFace == nullptr && !pR->m_bType3)
                std::printf(" reason=\"FreeType error %d\"", pR->m_nFaceError);
            if (pR->m_pFace != nullptr)
                std::printf(" format=%s glyphs=%ld", FT_Get_Font_Format(pR->m_pFace),
                            static_cast<long>(pR->m_pFace->num_glyphs));
            // The installed name, face index and search name are printed for faces that came from
            // an installed font, directly or as an instance.
            if (pR->m_eSource == PDF::eFaceInstalled || pR->m_eSource == PDF::eFaceInstance)
                std::printf(" installed=\"%s\" index=%ld search=\"%s\"", pR->m_installedName.c_str(),
                            pR->m_nFaceIndex, pR->m_searchName.c_str());
            // The code count is printed as 0 when there is no glyph map, whatever the count field
            // holds.
            std::printf(" map=%u%s\n", pR->m_pGlyphMap != nullptr ? pR->m_nCodeCount : 0u,
                        pR->m_bSubstituted ? " substituted" : "");
        }
    }
    return 0;
}

} // namespace

// The arguments pass through unchanged, because Run starts reading at index 2, after the program
// and command names.
int RunFontsCommand(int argc, char** argv) {
    return Run(argc, argv, false);
}
int RunGlyphsCommand(int argc, char** argv) {
    return Run(argc, argv, true);
}
