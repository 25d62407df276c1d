// pdfrender fonts IN [--page N]: how the renderer made a face for each font the page (or every
// page) shows. pdfrender glyphs IN --page N: per glyph the code, glyph index, glyph name and
// origin in the space of the text matrix.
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

int Usage(bool bGlyphs) {
    std::fprintf(stderr, bGlyphs ? "usage: pdfrender glyphs IN --page N\n" : "usage: pdfrender fonts IN [--page N]\n");
    return 2;
}

int Run(int argc, char** argv, bool bGlyphs) {
    const char* szIn = nullptr;
    int nPage = 0;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--page") == 0 && i + 1 < argc)
            nPage = std::atoi(argv[++i]);
        else if (argv[i][0] != '-' && szIn == nullptr)
            szIn = argv[i];
        else
            return Usage(bGlyphs);
    }
    if (szIn == nullptr || nPage < 0 || (bGlyphs && nPage < 1))
        return Usage(bGlyphs);
    PDF::InstallContentServices();
    tooltable::SLog log(true);
    BSE::CObjectPtr<BSE::CFileStream> pStream(new BSE::CFileStream(szIn, BSE::CFileStream::eRead, &log.m_handler));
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
    const int nFirst = nPage > 0 ? nPage : 1, nLast = nPage > 0 ? nPage : pDocument->GetPageCount();
    std::vector<PDF::CFont*> listed;
    for (int n = nFirst; n <= nLast; ++n) {
        PDF::CPage page = pDocument->GetPage(n);
        PDF::CGlyphLister lister(&renderDocument);
        lister.SetWantNames(bGlyphs);
        BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
        if (pContents.Get() != nullptr)
            lister.List(pContents.Get(), page.GetResourcesDict().Get());
        if (bGlyphs) {
            for (const PDF::SLaidOutGlyph& g : lister.GetGlyphs())
                std::printf("code=%u gid=%u name=%s x=%.4f y=%.4f run=%d size=%g font=%s\n", g.m_nCode, g.m_nGlyph,
                            g.m_name.empty() ? "-" : g.m_name.c_str(), g.m_dX, g.m_dY, g.m_nRun, g.m_dSize,
                            g.m_pFont->GetBaseFontName() ? g.m_pFont->GetBaseFontName() : "");
            continue;
        }
        for (const auto& entry : lister.GetFonts()) {
            PDF::CFont* pFont = entry.first;
            if (std::find(listed.begin(), listed.end(), pFont) != listed.end())
                continue;
            listed.push_back(pFont);
            const PDF::CImageRendererFont* pR = entry.second;
            const char* szName = pFont->GetBaseFontName() ? pFont->GetBaseFontName() : "";
            const int nObject = pFont->GetDictionary() ? pFont->GetDictionary()->GetObjNumber() : 0;
            if (pR == nullptr) {
                std::printf("font %d %s kind=%s face=no reason=\"no font data\"\n", nObject, szName, ProgramKind(pFont));
                continue;
            }
            std::printf("font %d %s kind=%s%s source=%s face=%s", nObject, szName, ProgramKind(pFont),
                        pFont->IsComposite() ? " composite" : "", pR->m_bType3 ? "type3" : SourceName(pR->m_eSource),
                        pR->m_pFace != nullptr ? "yes" : (pR->m_bType3 ? "none" : "no"));
            if (pR->m_pFace != nullptr)
                std::printf(" format=%s glyphs=%ld", FT_Get_Font_Format(pR->m_pFace),
                            static_cast<long>(pR->m_pFace->num_glyphs));
            if (pR->m_eSource == PDF::eFaceInstalled || pR->m_eSource == PDF::eFaceInstance)
                std::printf(" installed=\"%s\" index=%ld search=\"%s\"", pR->m_installedName.c_str(), pR->m_nFaceIndex,
                            pR->m_searchName.c_str());
            std::printf(" map=%u%s\n", pR->m_pGlyphMap != nullptr ? pR->m_nCodeCount : 0u,
                        pR->m_bSubstituted ? " substituted" : "");
        }
    }
    return 0;
}

} // namespace

int RunFontsCommand(int argc, char** argv) { return Run(argc, argv, false); }
int RunGlyphsCommand(int argc, char** argv) { return Run(argc, argv, true); }
