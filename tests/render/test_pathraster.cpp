// Paths as image painted by the image renderer: the rasters of the content extractor (filled
// shapes in a 150 x 75 raster, a stroked line in a 217 x 9 one) against pdftoppm's rendering of
// the same paths at the same scale.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "../pdf/content/content_test_util.h"
#include "../pdf/objects/tool_test_util.h"
#include "pdf/content/pathbuffer.h"
#include "pdf/content/pathtoimage.h"
#include "pnm_test_util.h"
#include "render/pathimage.h"

namespace {

// One drawing is described twice, as content operators for pdftoppm and as calls on a CPath. Both,
// and the paint fields with them, must be changed together or the comparison measures two
// different drawings.
struct SRasterCase {
    const char* m_szName;
    int m_nWidth, m_nHeight;
    // The raster sizes are the box at 150 dpi, rounded up: 104 points are 216.7 pixels, so 217,
    // and 4 points are 8.3, so 9.
    BSE::CRect m_box;
    std::string m_content; // the same paths for pdftoppm
    bool m_bFill, m_bStroke;
    double m_dLineWidth;
    void (*m_pfnPath)(PDF::CPath&);
};

TEST(RendererPathRaster, RastersAsPdftoppmPaintsThePaths) {
    const SRasterCase cases[] = {
        {"fills", 150, 75, BSE::CRect(0, 0, 72, 36), "1 0 0 rg 10 5 m 60 5 l 35 33 l h 20 20 m 70 30 50 0 30 10 c h f",
         true, false, 1,
         [](PDF::CPath& p) {
             p.MoveTo(10, 5);
             p.LineTo(60, 5);
             p.LineTo(35, 33);
             p.ClosePath();
             p.MoveTo(20, 20);
             p.CurveTo(70, 30, 50, 0, 30, 10);
             p.ClosePath();
         }},
        {"line", 217, 9, BSE::CRect(-2, -2, 102, 2), "1 0 0 RG 2 w 0 0 m 100 0 l S", false, true, 2,
         [](PDF::CPath& p) {
             p.MoveTo(0, 0);
             p.LineTo(100, 0);
         }},
    };
    // The process id keeps test processes that run side by side out of each other's files.
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("pathraster_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (const SRasterCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        const BSE::CRect& b = c.m_box;
        // The matrix only scales, for the first case by 150 / 72 = 2.083 both ways. The box goes
        // to the raster separately, which matters for the line, whose box starts at -2, -2.
        const double matrix[6] = {c.m_nWidth / (b.x2 - b.x1), 0, 0, c.m_nHeight / (b.y2 - b.y1), 0, 0};
        const int white[3] = {255, 255, 255};
        std::unique_ptr<PDF::IPathRaster> pRaster(
            PDF::CreateRendererPathRaster(c.m_nWidth, c.m_nHeight, c.m_box, matrix, true, white));
        ASSERT_NE(pRaster, nullptr);
        PDF::CPath path;
        c.m_pfnPath(path);
        PDF::SPathPaint paint;
        paint.m_bFill = c.m_bFill;
        paint.m_bStroke = c.m_bStroke;
        paint.m_aFill[0] = paint.m_aStroke[0] = 1;
        paint.m_dLineWidth = c.m_dLineWidth;
        pRaster->Save();
        pRaster->PaintPath(path, paint);
        pRaster->Restore();
        ASSERT_EQ(pRaster->GetWidth(), c.m_nWidth);
        ASSERT_EQ(pRaster->GetHeight(), c.m_nHeight);

        std::string pdf = contenttest::PagePdf(c.m_content, "");
        const std::string media = "/MediaBox [0 0 200 200]";
        char box[128];
        // The page must cover the same area as the raster. The text to replace has to match the
        // helper's output exactly: if it is not found, replace throws out_of_range.
        std::snprintf(box, sizeof box, "/MediaBox [%g %g %g %g]", b.x1, b.y1, b.x2, b.y2);
        pdf.replace(pdf.find(media), media.size(), box);
        const std::string file = (dir / (std::string(c.m_szName) + ".pdf")).string();
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before pdftoppm opens it.
        std::ofstream(file, std::ios::binary) << pdf;
        const std::string stem = (dir / c.m_szName).string();
        // The two scale options force the exact pixel size whatever the proportions, and
        // -singlefile drops the page number, so the output is the stem plus .ppm.
        const tooltest::SProcess r = tooltest::RunProcess({"/usr/bin/pdftoppm", "-scale-to-x",
                                                           std::to_string(c.m_nWidth), "-scale-to-y",
                                                           std::to_string(c.m_nHeight), "-singlefile", file, stem});
        ASSERT_EQ(r.m_nExit, 0) << r.m_err;
        rendertest::SPnm peer;
        ASSERT_TRUE(rendertest::ReadPnm(stem + ".ppm", peer));
        ASSERT_EQ(peer.m_nWidth, c.m_nWidth);
        ASSERT_EQ(peer.m_nHeight, c.m_nHeight);
        int nFar = 0, nPainted = 0;
        for (int y = 0; y < c.m_nHeight; ++y) {
            // Raster rows are stored bottom-up.
            const unsigned char* row = pRaster->GetData() + static_cast<size_t>(c.m_nHeight - 1 - y) *
                                                                pRaster->GetBytesPerRow();
            for (int x = 0; x < c.m_nWidth; ++x) {
                const unsigned char* px = row + static_cast<size_t>(x) * pRaster->GetBytesPerPixel();
                // Byte 0 of a pixel is its alpha; anything above 0 counts as painted.
                nPainted += px[0] != 0;
                bool bFar = false;
                for (int k = 0; k < 3; ++k) {
                    // Composes the colour in bytes 2 to 4 over white, since pdftoppm paints on
                    // white paper; 127 rounds to nearest. Alpha 128 and colour 0 give (0 + 255 *
                    // 127 + 127) / 255 = 127.
                    const int ours = (px[2 + k] * px[0] + 255 * (255 - px[0]) + 127) / 255;
                    // Two renderers smooth edges differently, so a channel may differ by 32 before
                    // the pixel counts as far. One such channel is enough.
                    bFar = bFar || std::abs(ours - peer.At(x, y, k)) > 32;
                }
                nFar += bFar;
            }
        }
        // Keeps two blank images from passing as equal.
        EXPECT_GT(nPainted, c.m_nWidth);
        // Half a percent of the pixels may be far apart, in integer division: 56 of 11250 for the
        // fills and 9 of 1953 for the line.
        EXPECT_LE(nFar, c.m_nWidth * c.m_nHeight / 200) << nFar << " pixels apart";
    }
    // A failed run keeps its files for a look at them; a failed ASSERT leaves the function before
    // this point, with the same effect.
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(dir);
}

} // namespace

namespace {

TEST(RendererPathRaster, InstalledForTheExtractorsPathImages) {
    // Both install calls act on state shared beyond this test, so the one at the end must stay
    // last, after the checks that rely on the renderer's raster.
    PDF::InstallRendererPathRaster();
    DOC::CColorValue white;
    white.m_nCount = 3;
    white.m_aComponents[0] = white.m_aComponents[1] = white.m_aComponents[2] = 1;
    // 72 x 36 points at 150 dpi make the 150 x 75 pixels checked below.
    PDF::CPathToImage image(BSE::CRect(0, 0, 72, 36), true, white, 150);
    EXPECT_TRUE(image.HasRaster());
    EXPECT_EQ(image.GetWidth(), 150);
    EXPECT_EQ(image.GetHeight(), 75);
    // Sides beyond the raster limit give none.
    const double matrix[6] = {1, 0, 0, 1, 0, 0};
    const int bg[3] = {255, 255, 255};
    // One pixel over the side limit of 16384, with a height of 1, so it is the length of the side
    // and not the area that is refused. The answer is null, not an exception.
    EXPECT_EQ(PDF::CreateRendererPathRaster(16385, 1, BSE::CRect(0, 0, 1, 1), matrix, true, bg), nullptr);
    PDF::InstallPathRaster();
}

} // namespace
