// Painted paths delivered as images, through a test raster standing in for the renderer: raster
// sizes, the placement of the image, the soft mask, the order of the pixels, the flush before a
// save marker, and what happens without a renderer; through the rendering engine's raster, the
// image composed onto white against pdftoppm's rendering of the same paths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "content_test_util.h"
#include "images/object/image.h"
#include "pdf/content/contentextractor.h"
#include "pdf/content/pathbuffer.h"
#include "pdf/content/pathtoimage.h"
#include "pdf/objects/streamdata.h"
#include "../objects/tool_test_util.h"

namespace {

// Records what is asked of it; a painted path colours the bottom row in memory (the picture's
// last row) opaque in the fill colour; the rest keeps the background with alpha 0.
class CTestRaster : public PDF::IPathRaster {
public:
    static constexpr int kPixel = 5; // alpha, one spare byte, R, G, B
    // Rows are padded to a multiple of four bytes: 150 pixels take 750 bytes and are stored in
    // 752. Code that reads the raster must therefore step by GetBytesPerRow, not by width times
    // pixel size.
    CTestRaster(int w, int h, const int background[3]) : m_w(w), m_h(h), m_nRow((w * kPixel + 3) / 4 * 4) {
        // Zero filling also sets the alpha of every pixel to 0; the loops below write only the
        // three colour bytes.
        m_data.assign(static_cast<size_t>(m_nRow) * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    m_data[static_cast<size_t>(y) * m_nRow + x * kPixel + 2 + c] = static_cast<unsigned char>(background[c]);
    }
    void Save() override { s_log.push_back("q"); }
    void Restore() override { s_log.push_back("Q"); }
    void ConcatMatrix(const double m[6]) override {
        // Only the scale and translation entries are logged, so a rotation or skew would not show
        // up here.
        s_log.push_back("cm " + contenttest::Num(m[0]) + " " + contenttest::Num(m[3]) + " " + contenttest::Num(m[4]) +
                        " " + contenttest::Num(m[5]));
    }
    // Does not rasterise the path: whatever its shape, the whole first row in memory is painted.
    // That is enough to tell whether rows get flipped and alpha gets separated.
    void PaintPath(const PDF::CPath& path, const PDF::SPathPaint& paint) override {
        s_log.push_back(std::string("paint") + (paint.m_bFill ? " fill" : "") + (paint.m_bStroke ? " stroke" : "") +
                        " lw " + contenttest::Num(paint.m_dLineWidth) + " points " + std::to_string(path.GetCount()));
        for (int x = 0; x < m_w; ++x) {
            m_data[x * kPixel] = 255;
            for (int c = 0; c < 3; ++c)
                m_data[x * kPixel + 2 + c] = static_cast<unsigned char>(paint.m_aFill[c] * 255);
        }
    }
    int GetWidth() const override { return m_w; }
    int GetHeight() const override { return m_h; }
    int GetComponents() const override { return 3; }
    int GetBytesPerPixel() const override { return kPixel; }
    int GetBytesPerRow() const override { return m_nRow; }
    const unsigned char* GetData() const override { return m_data.data(); }

    // Static, because the rasters are created inside the code under test and a test has no pointer
    // to them; it reads these records afterwards.
    static std::vector<std::string> s_log;
    static std::vector<std::string> s_rasters;

private:
    int m_w, m_h, m_nRow;
    std::vector<unsigned char> m_data;
};

std::vector<std::string> CTestRaster::s_log;
std::vector<std::string> CTestRaster::s_rasters;

PDF::IPathRaster* TestFactory(int w, int h, const BSE::CRect& box, const double m[6], bool bAntialias,
                              const int background[3]) {
    // Logs the raster's size, the box as two corners, the two scale entries of the matrix, the
    // antialiasing flag and the first background component.
    CTestRaster::s_rasters.push_back(std::to_string(w) + "x" + std::to_string(h) + " box " +
                                     contenttest::Num(box.x1) + " " + contenttest::Num(box.y1) + " " +
                                     contenttest::Num(box.x2) + " " + contenttest::Num(box.y2) + " scale " +
                                     contenttest::Num(m[0]) + " " + contenttest::Num(m[3]) +
                                     (bAntialias ? " aa" : "") + " bg " + std::to_string(background[0]));
    return new CTestRaster(w, h, background);
}

struct SFactory {
    explicit SFactory(bool bInstall) {
        // The logs are shared by all tests in the process, so they are emptied before each use.
        CTestRaster::s_log.clear();
        CTestRaster::s_rasters.clear();
        PDF::SetPathRasterFactory(bInstall ? &TestFactory : nullptr);
    }
    // Back to the start-up factory, the engine's raster.
    ~SFactory() { PDF::InstallPathRaster(); }
};

// Returns the decoded stream of the object, read in blocks until Read delivers 0 bytes; without a
// stream the result is empty.
std::string Bytes(PDF::CObject* pObject) {
    BSE::CObjectPtr<PDF::IByteStream> p(PDF::GetDecodedStream(pObject));
    std::string s;
    if (!p)
        return s;
    unsigned char b[4096];
    for (size_t n; (n = p->Read(b, sizeof b)) > 0;)
        s.append(reinterpret_cast<const char*>(b), n);
    return s;
}

// The items of the page with paths as image, as short lines; images in detail.
struct SItems {
    std::vector<std::string> m_items;
    std::string m_samples, m_mask, m_maskSpace;

    // Runs the content through an extractor on a one-page document and notes each item in order.
    // With bImagesOnly it calls GetNextImage instead of GetNextItem.
    SItems(const std::string& content, bool bImagesOnly = false) {
        PDF::InstallContentServices();
        doctest::SOpened opened(contenttest::PagePdf(content, ""));
        contenttest::SPageExtractor page(opened.m_pDocument.get());
        PDF::CContentExtractor& extractor = page.m_extractor;
        extractor.SetPathsAsImage(true);
        // A reference taken once: the extractor refreshes the same item on each step, so its
        // values must be read before the next call.
        PDF::CContentItem& item = extractor.GetCurrentItem();
        // The bound ends the test even if the extractor never reported the end.
        for (int n = 0; n < 100; ++n) {
            // An image from GetNextImage is given the item type 2, so both modes share the code
            // below; 0 ends the loop.
            const int nType = bImagesOnly ? (extractor.GetNextImage() != nullptr ? 2 : 0) : extractor.GetNextItem();
            if (nType == 0)
                break;
            if (nType == 2) {
                PDF::CImage& image = *item.m_pImage;
                // The matrix places the unit square on the page: entries 0 and 3 are the width and
                // height of an upright image, 4 and 5 its lower left corner.
                const double* m = item.m_state.m_aCTM;
                PDF::CObjectPtr pMask = (*image.GetObject())["SMask"];
                m_items.push_back("image " + std::to_string(image.GetWidth()) + "x" + std::to_string(image.GetHeight()) +
                                  " " + (*image.GetObject())["ColorSpace"]->GetName() + " [" + contenttest::Num(m[0]) +
                                  " " + contenttest::Num(m[1]) + " " + contenttest::Num(m[2]) + " " +
                                  contenttest::Num(m[3]) + " " + contenttest::Num(m[4]) + " " + contenttest::Num(m[5]) +
                                  "] " + contenttest::Num(image.GetResolutionX()) + " dpi");
                // Each image overwrites the samples of the one before, so with several images the
                // last one's remain.
                m_samples = Bytes(image.GetObject());
                if (!pMask.IsNull()) {
                    m_mask = Bytes(pMask);
                    m_maskSpace = (*pMask)["ColorSpace"]->GetName();
                }
            } else {
                m_items.push_back(nType == 4 ? "save" : nType == 5 ? "restore" : "item " + std::to_string(nType));
            }
        }
    }
};

TEST(PathImage, FilledRectangleAt150Dpi) {
    SFactory factory(true);
    SItems items("1 0 0 rg 0 0 72 36 re f");
    ASSERT_EQ(items.m_items.size(), 1u);
    // 72 by 36 points at 150 dpi are 72 · 150 / 72 = 150 and 36 · 150 / 72 = 75 pixels; the scale
    // in the raster's record is 150 / 72 = 2.0833.
    EXPECT_EQ(items.m_items[0], "image 150x75 DeviceRGB [72 0 0 36 0 0] 150 dpi");
    ASSERT_EQ(CTestRaster::s_rasters.size(), 1u);
    EXPECT_EQ(CTestRaster::s_rasters[0], "150x75 box 0 0 72 36 scale 2.083333333 2.083333333 aa bg 255");
    // The second "q" and the "Q" enclose the matrix and the painting, so the matrix of one path
    // does not carry over to the next. The rectangle counts as four points.
    EXPECT_EQ(CTestRaster::s_log, std::vector<std::string>({"q", "q", "cm 1 1 0 0", "paint fill lw 1 points 4", "Q"}));
    // Colour samples top to bottom: the painted bottom row comes last; the gray soft mask
    // holds the alpha channel.
    ASSERT_EQ(items.m_samples.size(), 150u * 75 * 3);
    EXPECT_EQ(items.m_samples.substr(0, 3), "\xFF\xFF\xFF");
    // The length is given explicitly, since a string built from the bare literal would end at its
    // first zero byte.
    EXPECT_EQ(items.m_samples.substr(items.m_samples.size() - 3), std::string("\xFF\x00\x00", 3));
    EXPECT_EQ(items.m_maskSpace, "DeviceGray");
    ASSERT_EQ(items.m_mask.size(), 150u * 75);
    EXPECT_EQ(items.m_mask[0], '\0');
    EXPECT_EQ(items.m_mask.back(), '\xFF');
}

TEST(PathImage, StrokedLineBoxIncludesTheLineWidth) {
    SFactory factory(true);
    SItems items("2 w 0 0 m 100 0 l S");
    ASSERT_EQ(items.m_items.size(), 1u);
    // The box grows by the full line width of 2 on each side, to 104 by 4 points. That is 216.7 by
    // 8.3 pixels, rounded up to 217 by 9. Only the beginning is compared, because the rounding
    // also shifts the resolution that follows.
    EXPECT_EQ(items.m_items[0].find("image 217x9 DeviceRGB [104 0 0 4 -2 -2]"), 0u) << items.m_items[0];
    ASSERT_EQ(CTestRaster::s_rasters.size(), 1u);
    EXPECT_EQ(CTestRaster::s_rasters[0].find("217x9 box -2 -2 102 2 "), 0u) << CTestRaster::s_rasters[0];
}

TEST(PathImage, PathsBetweenOtherItemsBecomeOneImageBeforeTheSaveMarker) {
    SFactory factory(true);
    // The first two paths are gathered and must be delivered when "q" arrives; otherwise their
    // image would follow the save marker and seem to belong to the inner state. The same holds for
    // the third path and "Q".
    SItems items("0 0 10 10 re f 20 20 10 10 re S 5 5 m 6 6 l n q 0 0 1 1 re f Q");
    ASSERT_EQ(items.m_items.size(), 4u);
    EXPECT_EQ(items.m_items[0].substr(0, 6), "image ");
    EXPECT_EQ(items.m_items[1], "save");
    EXPECT_EQ(items.m_items[2].substr(0, 6), "image ");
    EXPECT_EQ(items.m_items[3], "restore");
    // Two paths painted into the first raster (the n path is never collected), one into the second.
    int nPaints = 0;
    for (const std::string& s : CTestRaster::s_log)
        nPaints += s.compare(0, 5, "paint") == 0;
    // The log runs across both rasters, so this is the total of two paints and one.
    EXPECT_EQ(nPaints, 3);
    EXPECT_EQ(CTestRaster::s_rasters.size(), 2u);
}

TEST(PathImage, ImagesOnlyAlsoDeliverPathImages) {
    SFactory factory(true);
    // The caller asks for images alone and never sees path items, yet the painted path still has
    // to reach it as an image.
    SItems items("0 0 72 72 re f", true);
    ASSERT_EQ(items.m_items.size(), 1u);
    EXPECT_EQ(items.m_items[0].substr(0, 13), "image 150x150");
}

TEST(PathImage, BoxSizesAreCheckedBeforeTheyBecomePixelCounts) {
    struct SCase {
        BSE::CRect box;
        bool bOk;
        int w, h;
    } cases[] = {
        {BSE::CRect(0, 0, 72, 36), true, 150, 75},
        {BSE::CRect(0, 0, 0, 36), false, 0, 0},
        {BSE::CRect(0, 0, 1e300, 1), true, PDF::kMaxPathImageSide, 1},
        // Sides at most 16,384, then at most 2^25 pixels, proportions kept.
        {BSE::CRect(0, 0, 72 * 200, 72 * 100), true, 8192, 4096},
        {BSE::CRect(0, 0, 1e300, 1e300), true, 5792, 5792},
        {BSE::CRect(0, 0, 72 * 60, 72 * 2), true, 9000, 300},
    };
    // Worked sizes: 14400 by 7200 points would be 30000 by 15000 pixels. The side limit makes that
    // 16384 by 8192, which is 2^27 pixels, and halving both sides reaches 2^25. The huge square
    // ends at 5792 because 5793 squared is already above 2^25. In the very flat box the short side
    // stays at 1 instead of vanishing.
    for (const SCase& c : cases) {
        // Starting from -1 shows that a refused box still sets both sizes to 0.
        int w = -1, h = -1;
        EXPECT_EQ(PDF::CPathToImage::ComputeSize(c.box, 150, w, h), c.bOk);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
    int w = -1, h = -1;
    BSE::CRect infinite(0, 0, 1, 1);
    // An infinite side is refused outright, unlike the finite 1e300 above, which is scaled down to
    // the limits.
    infinite.x2 = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(PDF::CPathToImage::ComputeSize(infinite, 150, w, h));
}

TEST(PathImage, WithoutARendererNoImageResults) {
    SFactory factory(false);
    SItems items("0 0 72 36 re f q Q");
    // The path is dropped without an item or an error, and the markers around it still arrive.
    EXPECT_EQ(items.m_items, std::vector<std::string>({"save", "restore"}));
}

// A binary PPM (P6) as rows of RGB bytes; width 0 when unreadable.
struct SPpm {
    int m_w = 0, m_h = 0;
    std::string m_rgb;
    explicit SPpm(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::string magic;
        int max = 0;
        // A header that cannot be read, another format or another sample range all lead to width
        // 0, which the caller's size check then rejects.
        if (!(in >> magic >> m_w >> m_h >> max) || magic != "P6" || max != 255) {
            m_w = 0;
            return;
        }
        // Exactly one whitespace byte separates the header from the pixels. Skipping more could
        // swallow samples that happen to have a whitespace value.
        in.get();
        m_rgb.resize(static_cast<size_t>(m_w) * m_h * 3);
        if (!in.read(&m_rgb[0], static_cast<std::streamsize>(m_rgb.size())))
            m_w = 0;
    }
    // The cast keeps samples above 127 from turning negative. The indices are not checked, so the
    // caller must first make sure that the picture is large enough.
    int At(int x, int y, int c) const { return static_cast<unsigned char>(m_rgb[(static_cast<size_t>(y) * m_w + x) * 3 + c]); }
};

// Fills (nonzero and even-odd, curves, a rotated square) and strokes (dashes with round caps,
// miter joins) of several colours, whose box is (36, 20)–(180, 164): 300 × 300 pixels at
// 150 dpi, at pixel (75, 75) of the 200 × 200 page.
const char* const kEnginePaths =
    "0 0 1 rg 36 20 20 20 re f 1 0 0 rg 160 144 20 20 re f "
    "0 0.6 0 rg 148 92 m 148 114 130 132 108 132 c 86 132 68 114 68 92 c 68 70 86 52 108 52 c "
    "130 52 148 70 148 92 c h f "
    "0.9 0.5 0 rg 60 60 m 100 150 l 140 60 l 50 120 l 150 120 l h f* "
    "0.2 G 6 w 1 J [12 8] 0 d 44 40 m 170 40 l S "
    "0 0 0.5 RG 8 w 0 j 10 M 0 J [] 0 d 60 150 m 90 100 l 120 150 l 150 100 l S "
    "0.5 g 120 26 30 20 re f "
    "0.7071 0.7071 -0.7071 0.7071 110 50 cm 0 0.5 0.5 rg -10 -10 20 20 re f";

TEST(PathImage, EngineRasterMatchesPdftoppm) {
    if (tooltest::Shell("which pdftoppm >/dev/null 2>&1").m_nExit != 0)
        GTEST_SKIP() << "pdftoppm is not installed";
    // This clears the factory as well as the logs, so the engine's raster has to be installed
    // after it, not before.
    SFactory factory(false);
    PDF::InstallPathRaster();
    SItems items(kEnginePaths);
    ASSERT_EQ(items.m_items.size(), 1u);
    // The box is 144 points wide and high, which is 300 pixels. Its top at 164 lies 36 points
    // below the top of the 200 point page, and its left side 36 points in: 36 · 150 / 72 = 75
    // pixels each way.
    EXPECT_EQ(items.m_items[0], "image 300x300 DeviceRGB [144 0 0 144 36 20] 150 dpi");
    ASSERT_EQ(items.m_samples.size(), 300u * 300 * 3);
    ASSERT_EQ(items.m_mask.size(), 300u * 300);
    EXPECT_EQ(items.m_maskSpace, "DeviceGray");

    const std::string pdf = ::testing::TempDir() + "pathimage_engine.pdf";
    const std::string out = ::testing::TempDir() + "pathimage_engine";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // pdftoppm opens it.
    std::ofstream(pdf, std::ios::binary) << contenttest::PagePdf(kEnginePaths, "");
    ASSERT_EQ(tooltest::Shell("pdftoppm -r 150 -singlefile " + tooltest::Quoted(pdf) + " " + tooltest::Quoted(out)).m_nExit, 0);
    const SPpm peer(out + ".ppm");
    // The comparison reads up to pixel 75 + 299 = 374 in both directions.
    ASSERT_GE(peer.m_w, 375);
    ASSERT_GE(peer.m_h, 375);
    // The image composed onto white against the page; edges differ by their antialiasing.
    int nFar = 0, nTransparent = 0, nOpaque = 0;
    double dSum = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            const size_t i = static_cast<size_t>(y) * 300 + x;
            const int a = static_cast<unsigned char>(items.m_mask[i]);
            nTransparent += a == 0;
            nOpaque += a == 255;
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                const int v = static_cast<unsigned char>(items.m_samples[i * 3 + c]);
                // Blends the sample with white by its alpha; adding 127 rounds to the nearest
                // value. Alpha 0 gives 255 whatever the sample, and black at alpha 128 gives 32512
                // / 255 = 127.
                const int ours = (v * a + 255 * (255 - a) + 127) / 255;
                const int d = std::abs(ours - peer.At(75 + x, 75 + y, c));
                worst = std::max(worst, d);
                dSum += d;
            }
            // A pixel counts once, by its worst channel, while the sum for the mean takes in all
            // three.
            nFar += worst > 64;
        }
    // The mean covers 270,000 samples. The two limits complement each other: up to 449 far pixels
    // are allowed for edges, while a slight shift of colour over whole areas would raise the mean
    // instead.
    const double dMean = dSum / (300.0 * 300 * 3);
    // Seen: 274 pixels (0.3 %) differ by more than 64 on some channel, all on edges; mean 0.69.
    EXPECT_LT(nFar, 300 * 300 / 200) << "pixels far from poppler's";
    EXPECT_LT(dMean, 2.0);
    // Unpainted pixels are transparent, painted ones opaque.
    EXPECT_GT(nTransparent, 300 * 300 / 4);
    // Both counts must exceed 22,500 of the 90,000 pixels, so a mask that is entirely clear or
    // entirely opaque fails even where the colours agree.
    EXPECT_GT(nOpaque, 300 * 300 / 4);
    std::remove(pdf.c_str());
    std::remove((out + ".ppm").c_str());
}

} // namespace
