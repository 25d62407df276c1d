// pdfrender: renders a page's content through the image renderer into a PNM file (a test
// tool, not part of the program).
//
//   pdfrender IN OUT.pnm [--page N] [--dpi R] [--gray] [--no-aa] [--flags HEX]
//   pdfrender fonts IN [--page N]      how each font's face was made (fontcommands.cpp)
//   pdfrender glyphs IN --page N       the laid-out glyphs of a page
//   pdfrender page|region|steps ...    the page renderer (pagecommands.cpp)
//
// The page's CropBox at R dots per inch (default 150), turned by its rotation, in DeviceRGB
// (PPM) or DeviceGray (PGM) composed onto white; --flags sets the render flags, --no-aa adds
// the anti-aliasing-off flag. Exit 0 written, 1 not opened or not written, 2 wrong command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include "startup/startup.h"

#include "../common/toollog.h"
#include "fontcommands.h"
#include "pagecommands.h"
#include "pdf/content/contentparser.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "render/imagerenderer.h"
#include "streams/filestream.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: pdfrender IN OUT.pnm [--page N] [--dpi R] [--gray] [--no-aa] [--flags HEX]\n"
                         "       pdfrender fonts IN [--page N]\n       pdfrender glyphs IN --page N\n");
    return 2;
}

bool WritePnm(const char* szPath, const REN::CTransparentSurface& surface) {
    std::FILE* f = std::fopen(szPath, "wb");
    if (!f)
        return false;
    const int w = surface.GetWidth(), h = surface.GetHeight(), n = surface.GetComponentCount();
    const int nOut = n == 1 ? 1 : 3;
    std::fprintf(f, "P%d\n%d %d\n255\n", nOut == 1 ? 5 : 6, w, h);
    std::unique_ptr<unsigned char[]> row(new unsigned char[static_cast<size_t>(w) * nOut + 1]);
    bool bOk = true;
    for (int y = 0; y < h && bOk; ++y) {
        const unsigned char* p = surface.GetRow(y);
        for (int x = 0; x < w; ++x, p += surface.GetSampleSize())
            for (int c = 0; c < nOut; ++c)
                row[static_cast<size_t>(x) * nOut + c] = p[2 + (c < n ? c : 0)];
        bOk = std::fwrite(row.get(), 1, static_cast<size_t>(w) * nOut, f) == static_cast<size_t>(w) * nOut;
    }
    return std::fclose(f) == 0 && bOk;
}

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    if (argc > 1 && std::strcmp(argv[1], "fonts") == 0)
        return RunFontsCommand(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "glyphs") == 0)
        return RunGlyphsCommand(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "page") == 0)
        return RunPageCommand(argc, argv);
    if (argc > 1 && (std::strcmp(argv[1], "region") == 0 || std::strcmp(argv[1], "steps") == 0))
        return RunRegionCommand(argc, argv, std::strcmp(argv[1], "steps") == 0);
    const char* szIn = nullptr;
    const char* szOut = nullptr;
    int nPage = 1;
    double dDpi = 150;
    bool bGray = false, bNoAntiAliasing = false;
    uint32_t nFlags = 0;
    for (int i = 1; i < argc; ++i) {
        const bool bValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--page") == 0 && bValue)
            nPage = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--dpi") == 0 && bValue)
            dDpi = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--flags") == 0 && bValue)
            nFlags = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 16));
        else if (std::strcmp(argv[i], "--gray") == 0)
            bGray = true;
        else if (std::strcmp(argv[i], "--no-aa") == 0)
            bNoAntiAliasing = true;
        else if (argv[i][0] != '-' && !szIn)
            szIn = argv[i];
        else if (argv[i][0] != '-' && !szOut)
            szOut = argv[i];
        else
            return Usage();
    }
    if (!szIn || !szOut || nPage < 1 || !(dDpi > 0) || dDpi > 1e6)
        return Usage();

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
    PDF::CPage page = pDocument->GetPage(nPage);
    PDF::CImageRendererParams params;
    params.m_dResolutionX = params.m_dResolutionY = dDpi;
    params.SetRenderFlags(nFlags | (bNoAntiAliasing ? uint32_t(PDF::eRenderNoAntiAliasing) : 0u));
    BSE::CRect crop;
    page.GetCropBox(crop);
    int nRotate = page.GetRotate() % 360;
    if (nRotate < 0)
        nRotate += 360;
    if (nRotate % 90 != 0)
        nRotate = 0;
    PDF::ComputePageBitmapSize(crop, nRotate, params);
    if (params.m_nBitmapWidth < 1 || params.m_nBitmapHeight < 1) {
        std::fprintf(stderr, "pdfrender: the page has no area\n");
        return 1;
    }

    // User space to raster rows from the top: the box moved to the origin, turned by the
    // rotation, flipped and scaled.
    const double sx = params.m_nBitmapWidth / (nRotate % 180 ? crop.GetHeight() : crop.GetWidth());
    const double sy = params.m_nBitmapHeight / (nRotate % 180 ? crop.GetWidth() : crop.GetHeight());
    BSE::CTransformMatrix device;
    // Rotation clockwise by the page's angle about the origin, moved back into the first quadrant.
    const double w = crop.GetWidth(), h = crop.GetHeight();
    switch (nRotate) {
    case 90:
        device = BSE::CTransformMatrix(0, -1, 1, 0, 0, w);
        break;
    case 180:
        device = BSE::CTransformMatrix(-1, 0, 0, -1, w, h);
        break;
    case 270:
        device = BSE::CTransformMatrix(0, 1, -1, 0, h, 0);
        break;
    default:
        break;
    }
    const double dHeight = nRotate % 180 ? w : h;
    // y flipped so that row 0 is the top of the page.
    BSE::CTransformMatrix flip(sx, 0, 0, -sy, 0, dHeight * sy);
    BSE::CTransformMatrix m(1, 0, 0, 1, -crop.x1, -crop.y1);
    BSE::CTransformMatrix full = flip;
    full.Multiply(device);
    full.Multiply(m);

    PDF::CColorSpace* pSpace = pDocument->GetStandardColorSpace(bGray ? 0 : 1);
    PDF::CImageRendererDocument renderDocument(pDocument.get(), &params);
    BSE::CObjectPtr<PDF::CImageRenderer> pRenderer;
    PDF::CreateImageRenderer(pRenderer, &renderDocument, pSpace, crop, full, 0, 1, 0, 0, params.m_nBitmapWidth,
                             params.m_nBitmapHeight, nullptr, 0, 0);
    pRenderer->SaveState();
    pRenderer->ClipToRectangle(crop);
    BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
    if (pContents.Get())
        pRenderer->Render(pContents.Get(), page.GetResourcesDict().Get());
    pRenderer->FlattenOntoWhite();
    const REN::CTransparentSurface* pSurface = pRenderer->GetSurface();
    if (!pSurface || !pSurface->GetData() || !WritePnm(szOut, *pSurface)) {
        std::fprintf(stderr, "pdfrender: %s not written\n", szOut);
        return 1;
    }
    if (const uint32_t nFeatures = pRenderer->GetUnsupportedFeatures())
        std::fprintf(stderr, "pdfrender: unsupported features 0x%X\n", nFeatures);
    return 0;
}
