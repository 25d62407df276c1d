// Image and image-mask painting: pages of images the test writes (depths, colour spaces, Decode,
// masks of every kind, inline images, placements) and the image corpus samples rendered by the
// pdfrender tool and by pdftoppm, compared at a quarter of their size; the painting rules checked
// on single pixels in process; sizes from hostile files bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "../base/trace_capture.h"
#include "colour/lcms.h"
#include "render/imagefilter.h"
#include "render_peer_util.h"

namespace {

// Page side in points; at the 150 dpi of the peer tests it gives 125 pixels. The page contents
// below write the same 60 as a literal in their background rectangle, so a change here has to be
// made there too.
constexpr int kImagePage = 60;

// Writes two hex digits per byte, high nibble first, and drops bits above the low eight. The
// closing > ends the data for ASCIIHexDecode, and it also closes a hex string when a caller puts <
// in front, as the palettes below do.
std::string HexBytes(const std::vector<int>& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (int b : bytes) {
        s += d[(b >> 4) & 15];
        s += d[b & 15];
    }
    return s + ">";
}

// An image XObject of hex data.
std::string ImageObject(const std::string& dict, const std::vector<int>& bytes) {
    return contenttest::Stream("/Type /XObject /Subtype /Image /Filter /ASCIIHexDecode " + dict, HexBytes(bytes));
}

// Samples of a w × h image of n components of the depth, a pattern that varies in both directions.
std::vector<int> Samples(int w, int h, int n, int nBits) {
    std::vector<int> out;
    // The largest sample of the depth: 1 for 1 bit, 15 for 4, 255 for 8. The modulus nMax + 1
    // below keeps each value within its bits, so that packing cannot spill into the neighbour.
    const int nMax = nBits == 16 ? 65535 : (1 << nBits) - 1;
    for (int y = 0; y < h; ++y) {
        // PDF image rows start on a byte boundary, so the accumulator starts afresh and no bits
        // pass from one row to the next.
        uint32_t acc = 0;
        int nAcc = 0;
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < n; ++c) {
                const int v = ((x * 37 + y * 23 + c * 71) % (nMax + 1));
                if (nBits == 16) {
                    out.push_back(v >> 8);
                    out.push_back(v & 255);
                    continue;
                }
                // Packs from the high bit down. The flush waits for exactly 8 bits, which works
                // for depths that divide 8; 16-bit samples were already written above as two
                // bytes, high byte first.
                acc = (acc << nBits) | static_cast<uint32_t>(v);
                nAcc += nBits;
                if (nAcc == 8) {
                    out.push_back(static_cast<int>(acc & 255));
                    acc = 0;
                    nAcc = 0;
                }
            }
        // Pads an unfinished last byte with zero bits on the right: seven 1-bit samples 0101010
        // become 0x54. At 8 bits nothing is left over.
        if (nAcc > 0)
            out.push_back(static_cast<int>((acc << (8 - nAcc)) & 255));
    }
    return out;
}

// A gradient of 32 × 24 gray samples changing by at most 8 from one to the next.
std::vector<int> Smooth(int w, int h) {
    std::vector<int> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(std::min(255, x * 5 + y * 3));
    return out;
}

// One page of kImagePage pt painting a red background and then image /Im (object 5) under cm.
std::string ImagePage(const std::string& cm, const std::vector<std::string>& objects, const std::string& extra = "") {
    // The red background makes masked-out samples show as red instead of page white. q and Q
    // confine cm to the image, so extra runs in the page's own coordinates. Objects are numbered
    // from 5, so a mask passed second is object 6.
    return painttest::PagesPdf({"1 0 0 rg 0 0 60 60 re f q " + cm + " cm /Im Do Q" + extra},
                               "/XObject << /Im 5 0 R >>", kImagePage, kImagePage, objects);
}

// One image to compare with poppler. The name serves as trace text and, with blanks replaced, as
// scratch file name; m_dBound is the largest share of blocks that may differ.
struct SPeerImage {
    const char* m_szName;
    std::string m_pdf;
    // Turned, skewed and interpolated images: poppler stretches the samples over the whole
    // pixels the image touches and interpolates with its own kernel; the edge blocks differ.
    double m_dBound = 0.01;
};

// A placement with every sample 8 × 8 pixels at 150 dpi, edges on the 4-pixel grid of the
// comparison (so that the peers' rounding of sample edges cannot decide a block).
std::string Place(int w, int h) {
    char sz[96];
    // 3.84 pt are 8 pixels at 150 dpi (3.84 × 150 / 72), and 7.68 pt are 16. Seven samples give
    // 26.88 pt or 56 pixels. Multiples of 3.84 have two decimals, so %.2f loses nothing.
    std::snprintf(sz, sizeof sz, "%.2f 0 0 %.2f 7.68 7.68", w * 3.84, h * 3.84);
    return sz;
}

std::vector<SPeerImage> PeerImages() {
    std::vector<SPeerImage> cases;
    // A width of 7 ends the rows inside a byte at 1, 2 and 4 bits (7, 14 and 28 bits), so a reader
    // that ignores the row padding would shift the rows after the first.
    for (int nBits : {1, 2, 4, 8, 16})
        cases.push_back({nBits == 1    ? "gray 1"
                         : nBits == 2  ? "gray 2"
                         : nBits == 4  ? "gray 4"
                         : nBits == 8  ? "gray 8"
                                       : "gray 16",
                         ImagePage(Place(7, 5), {ImageObject("/Width 7 /Height 5 /ColorSpace /DeviceGray /BitsPerComponent " +
                                                           std::to_string(nBits),
                                                       Samples(7, 5, 1, nBits))})});
    cases.push_back({"rgb", ImagePage(Place(6, 4), {ImageObject("/Width 6 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                                                          Samples(6, 4, 3, 8))})});
    cases.push_back({"cmyk", ImagePage(Place(6, 4), {ImageObject("/Width 6 /Height 4 /ColorSpace /DeviceCMYK /BitsPerComponent 8",
                                                           Samples(6, 4, 4, 8))})});
    // The table has entries 0 (red) and 1 (green). The bytes 0x01 and 0x9F hold the 4-bit indices
    // 0, 1, 9 and 15, the last two past the table's end.
    cases.push_back({"indexed past the palette",
                     ImagePage(Place(4, 1), {ImageObject("/Width 4 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>] "
                                                   "/BitsPerComponent 4",
                                                   {0x01, 0x9F})})});
    cases.push_back({"decode", ImagePage(Place(7, 5), {ImageObject("/Width 7 /Height 5 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                                                             "/Decode [1 0]",
                                                             Samples(7, 5, 1, 8))})});
    cases.push_back({"image mask", ImagePage(Place(8, 2), {ImageObject("/Width 8 /Height 2 /ImageMask true", {0x5A, 0xC3})},
                                             "")});
    // The key range [0 0] takes out the first and third samples, where the red background shows;
    // 128 and 255 stay gray and white.
    cases.push_back({"colour key", ImagePage(Place(4, 1), {ImageObject("/Width 4 /Height 1 /ColorSpace /DeviceGray "
                                                                 "/BitsPerComponent 8 /Mask [0 0]",
                                                                 {0, 128, 0, 255})})});
    // Object 6 is the mask, and its 1 bits hide. 0x90 starts with 1001, so the upper row shows its
    // two middle samples; 0x60 starts with 0110, so the lower row shows its two outer ones.
    cases.push_back({"stencil mask stream",
                     ImagePage(Place(4, 2), {ImageObject("/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                                                   "/Mask 6 0 R",
                                                   Samples(4, 2, 1, 8)),
                                       ImageObject("/Width 4 /Height 2 /ImageMask true", {0x90, 0x60})})});
    cases.push_back({"smask", ImagePage(Place(4, 2), {ImageObject("/Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                                                            "/SMask 6 0 R",
                                                            Samples(4, 2, 3, 8)),
                                                ImageObject("/Width 4 /Height 2 /ColorSpace /DeviceGray "
                                                            "/BitsPerComponent 8",
                                                            {0, 64, 128, 255, 255, 128, 64, 0})})});
    // Matte [0] says the samples are already multiplied by their alpha over black, so the colour
    // is sample × 255 / alpha: 20 at alpha 40 gives 127.5. No sample is larger than its alpha,
    // which keeps the quotient within 255.
    cases.push_back({"smask with matte",
                     ImagePage(Place(4, 2), {ImageObject("/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                                                   "/SMask 6 0 R",
                                                   {20, 60, 120, 255, 255, 120, 60, 20}),
                                       ImageObject("/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                                                   "/Matte [0]",
                                                   {40, 80, 160, 255, 255, 160, 80, 40})})});
    // An inline image needs neither an object nor resources, hence the empty arguments. Four by
    // two samples at 3.84 pt give 15.36 × 7.68. Each group of eight hex digits is one row, and >
    // ends the hex data before EI.
    cases.push_back({"inline", painttest::PagesPdf({"1 0 0 rg 0 0 60 60 re f q 15.36 0 0 7.68 7.68 7.68 cm BI /W 4 /H 2 /CS /G "
                                                    "/BPC 8 /F /AHx ID 00407FFF FF7F4000> EI Q"},
                                                   "", kImagePage, kImagePage, {})});
    // The matrix takes the image's width up the page and its height to the left, a quarter turn.
    // 23.04 is 6 × 3.84 and 15.36 is 4 × 3.84; the offset 30.72 puts the left edge at 15.36.
    cases.push_back({"rotated", ImagePage("0 23.04 -15.36 0 30.72 7.68", {ImageObject("/Width 6 /Height 4 /ColorSpace /DeviceRGB "
                                                                           "/BitsPerComponent 8",
                                                                           Samples(6, 4, 3, 8))}), 0.03});
    cases.push_back({"mirrored", ImagePage("-23.04 0 0 15.36 30.72 7.68", {ImageObject("/Width 6 /Height 4 /ColorSpace /DeviceRGB "
                                                                            "/BitsPerComponent 8",
                                                                            Samples(6, 4, 3, 8))}), 0.03});
    // The corners fall on (5, 10), (45, 10), (60, 40) and (20, 40), so the parallelogram just
    // reaches the page edge. The gentle gradient keeps the difference small where a slanted sample
    // edge lands a pixel off.
    cases.push_back({"skewed", ImagePage("40 0 15 30 5 10", {ImageObject("/Width 32 /Height 24 /ColorSpace /DeviceGray "
                                                                         "/BitsPerComponent 8",
                                                                         Smooth(32, 24))}), 0.03});
    cases.push_back({"interpolated", ImagePage(Place(6, 4), {ImageObject("/Width 6 /Height 4 /ColorSpace /DeviceRGB "
                                                                   "/BitsPerComponent 8 /Interpolate true",
                                                                   Samples(6, 4, 3, 8))}), 0.03});
    return cases;
}

// A failed render ends the whole test, since there is nothing to compare, while an exceeded bound
// still lets the remaining cases run.
TEST(ImagePaintingPeers, ImagesAsPopplerPaintsThem) {
    for (const SPeerImage& c : PeerImages()) {
        SCOPED_TRACE(c.m_szName);
        std::string name = c.m_szName;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        const std::string file = peertest::WriteScratch(c.m_pdf, name);
        rendertest::SPnm ours, poppler;
        ASSERT_TRUE(peertest::RenderOurs(file, name, 150, ours));
        ASSERT_TRUE(peertest::RenderPoppler(file, name, 150, poppler));
        EXPECT_LE(peertest::QuarterDiffering(ours, poppler), c.m_dBound);
    }
}

// The build passes the corpus directory in as PDFA_SHARED_DIR. The samples can share one scratch
// name because each pair of rasters is read into memory and compared before the next sample is
// rendered.
TEST(ImagePaintingPeers, ImageCorpusSamplesAsPopplerPaintsThem) {
    const std::string dir = std::string(PDFA_SHARED_DIR) + "/corpus/samples/";
    for (const char* szFile : {"007-imagemagick-images/imagemagick-images.pdf",
                               "007-imagemagick-images/imagemagick-CCITTFaxDecode.pdf",
                               "019-grayscale-image/grayscale-image.pdf"}) {
        SCOPED_TRACE(szFile);
        const std::string file = dir + szFile;
        rendertest::SPnm ours, poppler;
        ASSERT_TRUE(peertest::RenderOurs(file, "corpus_image", 150, ours));
        ASSERT_TRUE(peertest::RenderPoppler(file, "corpus_image", 150, poppler));
        EXPECT_LE(peertest::QuarterDiffering(ours, poppler), 0.01);
    }
}

// Rendered in process on a 10 × 10 pt page: every pixel is one device pixel.
TEST(ImagePaintingRules, ExactCases) {
    {
        // 1000 × 1000 samples into 10 × 10 pixels: each pixel the integer mean of its 100 × 100 box.
        std::vector<int> samples(1000 * 1000);
        for (int y = 0; y < 1000; ++y)
            for (int x = 0; x < 1000; ++x)
                samples[static_cast<size_t>(y) * 1000 + x] = (x * 7 + y * 13 + (x * y) % 11) % 256;
        const std::string pdf = painttest::PagesPdf(
            {"q 10 0 0 10 0 0 cm /Im Do Q"}, "/XObject << /Im 5 0 R >>", 10, 10,
            {ImageObject("/Width 1000 /Height 1000 /ColorSpace /DeviceGray /BitsPerComponent 8", samples)});
        peertest::SInProcessPage page(pdf, 10, 10);
        ASSERT_TRUE(page.Render());
        for (int by = 0; by < 10; ++by)
            for (int bx = 0; bx < 10; ++bx) {
                // The sum stays at or below 10000 × 255. The division drops the fraction and the
                // comparison is exact, so a renderer that rounds to nearest would fail wherever
                // the fraction is a half or more.
                int64_t sum = 0;
                for (int y = by * 100; y < by * 100 + 100; ++y)
                    for (int x = bx * 100; x < bx * 100 + 100; ++x)
                        sum += samples[static_cast<size_t>(y) * 1000 + x];
                // Image row 0 is the top of the image.
                EXPECT_EQ(page.At(bx, 9 - by, 0), static_cast<int>(sum / 10000)) << bx << "," << by;
            }
    }
    {
        // 3 × 1 samples at a width of 2 pixels: boxes of 1 and 2 samples.
        const std::string pdf = painttest::PagesPdf(
            {"q 2 0 0 1 0 0 cm /Im Do Q"}, "/XObject << /Im 5 0 R >>", 2, 1,
            {ImageObject("/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", {30, 100, 201})});
        peertest::SInProcessPage page(pdf, 2, 1);
        ASSERT_TRUE(page.Render());
        EXPECT_EQ(page.At(0, 0, 0), 30);
        // (100 + 201) / 2 is 150.5 and the fraction is dropped. With the boxes the other way
        // round, two samples and then one, the pixels would be 65 and 201.
        EXPECT_EQ(page.At(1, 0, 0), 150);
    }
    // An image two samples wide covers ten pixels, so pixel 2 lies well inside the left sample and
    // pixel 7 inside the right one.
    struct SCase {
        const char* m_szName;
        std::vector<std::string> m_objects;
        std::string m_content;
        int m_aExpected[2][3]; // pixels (2, 5) and (7, 5)
    };
    const std::string red = "1 0 0 rg 0 0 10 10 re f ";
    // The mask byte 0x40 starts with the bits 01: the left sample paints or shows, the right one
    // does not. 0x0F holds the 4-bit indices 0 and 15, the second past a table of two. A zero
    // width or height must leave the red untouched and still let the page render.
    const SCase cases[] = {
        {"mask samples 0 paint the fill colour",
         {ImageObject("/Width 2 /Height 1 /ImageMask true", {0x40})},
         red + "0 0 1 rg q 10 0 0 10 0 0 cm /Im Do Q",
         {{0, 0, 255}, {255, 0, 0}}},
        {"colour key [0 0] makes black transparent",
         {ImageObject("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [0 0]", {0, 200})},
         red + "q 10 0 0 10 0 0 cm /Im Do Q",
         {{255, 0, 0}, {200, 200, 200}}},
        {"a 4-bit index past the palette shows the last colour",
         {ImageObject("/Width 2 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <0000FF00FF00>] /BitsPerComponent 4",
                      {0x0F})},
         red + "q 10 0 0 10 0 0 cm /Im Do Q",
         {{0, 0, 255}, {0, 255, 0}}},
        {"a stencil mask stream: 0 bits show the image",
         {ImageObject("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask 6 0 R", {0, 0}),
          ImageObject("/Width 2 /Height 1 /ImageMask true", {0x40})},
         red + "q 10 0 0 10 0 0 cm /Im Do Q",
         {{0, 0, 0}, {255, 0, 0}}},
        {"an SMask of 0 hides, of 255 shows",
         {ImageObject("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 6 0 R", {0, 0}),
          ImageObject("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", {0, 255})},
         red + "q 10 0 0 10 0 0 cm /Im Do Q",
         {{255, 0, 0}, {0, 0, 0}}},
        {"a width of 0 paints nothing",
         {ImageObject("/Width 0 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", {0, 0})},
         red + "q 10 0 0 10 0 0 cm /Im Do Q",
         {{255, 0, 0}, {255, 0, 0}}},
        {"a height of 0 paints nothing",
         {ImageObject("/Width 2 /Height 0 /ColorSpace /DeviceGray /BitsPerComponent 8", {0, 0})},
         red + "q 10 0 0 10 0 0 cm /Im Do Q",
         {{255, 0, 0}, {255, 0, 0}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        const std::string pdf =
            painttest::PagesPdf({c.m_content}, "/XObject << /Im 5 0 R >>", 10, 10, c.m_objects);
        peertest::SInProcessPage page(pdf, 10, 10);
        ASSERT_TRUE(page.Render());
        for (int i = 0; i < 2; ++i)
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(page.At(i == 0 ? 2 : 7, 5, ch), c.m_aExpected[i][ch], 1) << i << " " << ch;
    }
}

// Inline images whose end is hard to find, on the top half of a page of their width, and a red
// rectangle painted after them on the bottom half: rendered by the renderer at 72 dpi.
TEST(ImagePaintingRules, InlineImagesAndTheDrawingAfterThem) {
    for (const contenttest::SHardInlineImage& c : contenttest::HardInlineImages()) {
        SCOPED_TRACE(c.m_name);
        const int w = c.m_nWidth;
        const std::string width = std::to_string(w);
        // Numbers the scratch files within one image. The next image starts again at 0 and
        // overwrites files that have been read by then.
        int n = 0;
        for (const std::string& id : contenttest::kHardInlineAfterID)
            for (const std::string& end : contenttest::kHardInlineEnds) {
                SCOPED_TRACE(testing::PrintToString(id + "..." + end));
                // At 72 dpi one point is one pixel: the image covers the upper ten rows, the
                // rectangle the lower ten. Q and the rectangle come after the ending, so an image
                // end found too late swallows them, and one found too early leaves data bytes
                // among the operators.
                const std::string pdf = painttest::PagesPdf(
                    {"q " + width + " 0 0 10 0 10 cm " + c.Content(id) + end + "Q 1 0 0 rg 0 0 " + width +
                     " 10 re f"},
                    "", w, 20, {});
                const std::string name = "inline_end_" + std::to_string(n++);
                rendertest::SPnm ours;
                ASSERT_TRUE(peertest::RenderOurs(peertest::WriteScratch(pdf, name), name, 72, ours));
                ASSERT_EQ(ours.m_nWidth, w);
                ASSERT_EQ(ours.m_nHeight, 20);
                // Raster row 4, the middle of the image, shows image row 9h / 20.
                const int row = 9 * c.m_nHeight / 20;
                // Row 4 has its centre at 4.5 of the 10 rows, hence 4.5h / 10 = 9h / 20, rounded
                // down: an image of 5 rows shows row 2.
                for (int x = 0; x < w; ++x) {
                    for (int ch = 0; ch < 3; ++ch)
                        EXPECT_NEAR(ours.At(x, 4, ch), c.Sample(x, row), 2) << "image, x " << x;
                    // Red is 255 on the white page too; the green check of 0 tells the rectangle
                    // from bare paper.
                    EXPECT_EQ(ours.At(x, 15, 0), 255) << "rectangle, x " << x;
                    EXPECT_EQ(ours.At(x, 15, 1), 0) << "rectangle, x " << x;
                }
            }
    }
}

TEST(ImagePaintingRules, NoInterpolationFlagDrawsAsWithoutInterpolate) {
    auto pdf = [](bool bInterpolate) {
        return painttest::PagesPdf({"q 40 0 0 40 0 0 cm /Im Do Q"}, "/XObject << /Im 5 0 R >>", 40, 40,
                                   {ImageObject(std::string("/Width 2 /Height 2 /ColorSpace /DeviceGray "
                                                            "/BitsPerComponent 8 /Interpolate ") +
                                                    (bInterpolate ? "true" : "false"),
                                                {0, 255, 255, 0})});
    };
    auto pixels = [](const std::string& text, uint32_t nFlags) {
        peertest::SInProcessPage page(text, 40, 40, nFlags);
        // EXPECT and not ASSERT: the ASSERT macros return without a value and do not compile in a
        // lambda that returns a vector.
        EXPECT_TRUE(page.Render());
        std::vector<int> out;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                out.push_back(page.At(x, y, 0));
        return out;
    };
    const std::vector<int> plain = pixels(pdf(false), 0);
    // Shows first that interpolation changes this image at all; otherwise the equality below would
    // hold even if the flag did nothing.
    EXPECT_NE(pixels(pdf(true), 0), plain) << "interpolation smooths the edges";
    EXPECT_EQ(pixels(pdf(true), PDF::eRenderNoInterpolation), plain);
}

// An Indexed image whose base space needs the colour management (or a tint transform) has its
// colour table converted once into the target's colours; where every painted pixel shows one
// sample (magnified, or reduced over blocks of one colour) that gives exactly the pixels of the
// same colours painted as an image of the base space, converted pixel by pixel.
TEST(ImagePaintingRules, IndexedImagesPaintTheirBaseColours) {
    // Indices of a w × h image (blocks of b × b samples of one index, one past the table).
    auto indices = [](int w, int h, int b) {
        // With b of 1 the sample at (2, 1) gets (2 + 2) % 5 = 4, one past the entries 0 to 3. The
        // integer division by b keeps the index constant over a block.
        std::vector<int> out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out.push_back((x / b + 2 * (y / b)) % 5);
        return out;
    };
    // The base-space samples of those indices (the index past the table shows the last entry).
    auto expand = [](const std::vector<int>& index, const std::vector<int>& table, int n) {
        // For the CMYK table nLast is 16 / 4 - 1 = 3, so index 4 takes entry 3, the values 0, 60,
        // 255, 128.
        std::vector<int> out;
        const int nLast = static_cast<int>(table.size()) / n - 1;
        for (int i : index)
            for (int c = 0; c < n; ++c)
                out.push_back(table[static_cast<size_t>(std::min(i, nLast) * n + c)]);
        return out;
    };
    // The tables hold raw component bytes, four entries each. In the Lab one, with the range -128
    // to 127 used below, byte 128 means 0, so the first entry is white and the last a dark
    // neutral.
    const std::vector<int> cmyk = {0, 0, 0, 0, 255, 0, 0, 0, 20, 200, 90, 10, 0, 60, 255, 128};
    const std::vector<int> rgb = {255, 0, 0, 10, 200, 90, 40, 40, 200, 0, 0, 0};
    const std::vector<int> lab = {255, 128, 128, 120, 200, 60, 60, 90, 180, 30, 128, 128};
    // A form of an isolated CMYK transparency group: the image is painted onto a CMYK surface.
    const std::string cmykGroup = contenttest::Stream(
        "/Type /XObject /Subtype /Form /BBox [0 0 40 30] /Group << /S /Transparency /I true /CS /DeviceCMYK >> "
        "/Resources << /XObject << /Im 5 0 R >> >>",
        "q 40 0 0 30 0 0 cm /Im Do Q");
    struct SCase {
        const char* m_szName;
        std::string m_base;
        const std::vector<int>* m_pTable;
        int m_nComponents, m_nWidth, m_nHeight, m_nBlock;
        bool m_bGroup;
    };
    // The image covers 40 × 30 pixels. 4 × 3 samples get 10 × 10 pixels each; 80 × 60 samples put
    // 2 × 2 on a pixel, and blocks of 2 make those four equal. With mixed indices, averaging
    // before or after the conversion could give different colours.
    const SCase cases[] = {
        {"CMYK table, magnified", "/DeviceCMYK", &cmyk, 4, 4, 3, 1, false},
        {"CMYK table, reduced over blocks of one colour", "/DeviceCMYK", &cmyk, 4, 80, 60, 2, false},
        {"Lab table", "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-128 127 -128 127] >>]", &lab, 3, 4, 3, 1, false},
        {"RGB table on a CMYK group", "/DeviceRGB", &rgb, 3, 4, 3, 1, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        const std::vector<int> index = indices(c.m_nWidth, c.m_nHeight, c.m_nBlock);
        const std::string size = "/Width " + std::to_string(c.m_nWidth) + " /Height " + std::to_string(c.m_nHeight) +
                                 " /BitsPerComponent 8 ";
        // The highest index is the number of entries less one, here 3. HexBytes brings the closing
        // > of the palette string, and the < is put in front.
        const std::vector<std::string> indexed = {
            ImageObject(size + "/ColorSpace [/Indexed " + c.m_base + " " +
                            std::to_string(c.m_pTable->size() / c.m_nComponents - 1) + " " + HexBytes(*c.m_pTable).insert(0, "<") + "]",
                        index),
            cmykGroup};
        const std::vector<std::string> direct = {
            ImageObject(size + "/ColorSpace " + c.m_base, expand(index, *c.m_pTable, c.m_nComponents)), cmykGroup};
        // For a group the page calls the form, whose own resources name the image and whose
        // content places it. The form is object 6 in both variants, so object numbers and
        // resources agree.
        const std::string content = c.m_bGroup ? "/Fm Do" : "q 40 0 0 30 0 0 cm /Im Do Q";
        const std::string resources = "/XObject << /Im 5 0 R /Fm 6 0 R >>";
        peertest::SInProcessPage a(painttest::PagesPdf({content}, resources, 40, 30, indexed), 40, 30);
        peertest::SInProcessPage b(painttest::PagesPdf({content}, resources, 40, 30, direct), 40, 30);
        ASSERT_TRUE(a.Render());
        ASSERT_TRUE(b.Render());
        // nDiffering counts channels; nColoured counts pixels whose channels add up to less than
        // 750, so not near white. It guards against two blank pages that agree. In the 4 × 3
        // pattern index 0, white in the CMYK and Lab tables, takes 3 of 12 samples, which leaves
        // 900 pixels against the 600 required.
        int nDiffering = 0, nColoured = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                for (int ch = 0; ch < 3; ++ch)
                    nDiffering += a.At(x, y, ch) != b.At(x, y, ch);
                nColoured += a.At(x, y, 0) + a.At(x, y, 1) + a.At(x, y, 2) < 3 * 250;
            }
        EXPECT_EQ(nDiffering, 0);
        EXPECT_GT(nColoured, 40 * 30 / 2) << "the image is painted";
    }
}

// An Indexed image of 256 CMYK colours converts its palette through the colour management's
// CMYK-to-RGB transform without building that transform's whole grid (only the cells its
// colours fall into), and still paints exactly the pixels of the same colours as a DeviceCMYK
// image, whose pixels go through the same transform.
TEST(ImagePaintingRules, CMYKPaletteComputesOnlyTheGridItNeeds) {
    std::vector<int> table, index, direct;
    // 37 is odd, so 37i modulo 256 takes each value once and no two entries are equal. The mask
    // 127 keeps black in the lower half of its range.
    for (int i = 0; i < 256; ++i)
        for (int v : {(i * 37) & 255, (i * 91) & 255, (i * 13) & 255, (i * 5) & 127})
            table.push_back(v);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const int i = (x + 40 * y) % 256;
            index.push_back(i);
            for (int c = 0; c < 4; ++c)
                direct.push_back(table[static_cast<size_t>(4 * i + c)]);
        }
    const std::string size = "/Width 40 /Height 30 /BitsPerComponent 8 ";
    const std::string content = "q 40 0 0 30 0 0 cm /Im Do Q", resources = "/XObject << /Im 5 0 R >>";
    peertest::SInProcessPage a(
        painttest::PagesPdf({content}, resources, 40, 30,
                            {ImageObject(size + "/ColorSpace [/Indexed /DeviceCMYK 255 <" + HexBytes(table) + "]", index)}),
        40, 30);
    ASSERT_TRUE(a.Render());
    // The transform is reached through the document the page opened. It is looked at after Render
    // and before the direct image is rendered, so none of the counted nodes is due to that image.
    DOC::CCMS* pCMS = a.m_pOpened->m_pDocument->GetCMS(false);
    ASSERT_TRUE(pCMS);
    const DOC::ClcmsGridTransform* pGrid = dynamic_cast<const DOC::ClcmsGridTransform*>(pCMS->GetCMYKToPackedRGBTransform());
    ASSERT_TRUE(pGrid);
    // 17 nodes on each of the four ink axes make 83521. A cell has 16 corners, so 256 colours
    // touch at most 4096 nodes, well under the tenth, 8352, that the check allows.
    constexpr size_t kAllNodes = 17 * 17 * 17 * 17;
    EXPECT_GT(pGrid->GetNodeCount(), 0u) << "the palette went through the transform";
    EXPECT_LT(pGrid->GetNodeCount(), kAllNodes / 10);
    peertest::SInProcessPage b(
        painttest::PagesPdf({content}, resources, 40, 30, {ImageObject(size + "/ColorSpace /DeviceCMYK", direct)}), 40, 30);
    ASSERT_TRUE(b.Render());
    int nDiffering = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            for (int ch = 0; ch < 3; ++ch)
                nDiffering += a.At(x, y, ch) != b.At(x, y, ch);
    EXPECT_EQ(nDiffering, 0);
}

TEST(ImagePaintingBounds, SizesFromTheFileAreChecked) {
    struct SCase {
        const char* m_szName;
        std::string m_dict;
    };
    // 2000000000 squared times three components passes even a signed 64-bit integer. 1073741824 ×
    // 4 is 2 to the 32nd, which wraps to 0 in 32 bits and would slip past a limit checked after
    // the product. The last case has a harmless size but a depth that PDF does not define.
    const SCase cases[] = {
        {"beyond the pixel limit", "/Width 2000000000 /Height 2000000000 /ColorSpace /DeviceRGB /BitsPerComponent 8"},
        {"width times components beyond int", "/Width 1073741824 /Height 3 /ColorSpace /DeviceCMYK /BitsPerComponent 16"},
        {"negative", "/Width -5 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8"},
        {"image mask beyond the limits", "/Width 2000000000 /Height 2000000000 /ImageMask true"},
        {"bad depth", "/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 7"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        const std::string pdf = painttest::PagesPdf({"1 0 0 rg 0 0 10 10 re f q 10 0 0 10 0 0 cm /Im Do Q"},
                                                    "/XObject << /Im 5 0 R >>", 10, 10,
                                                    {ImageObject(c.m_dict, {1, 2, 3, 4})});
        // The clock covers opening and rendering. Five seconds are ample for a 10 × 10 page, but
        // not for a loop over the largest claimed sizes.
        const auto start = std::chrono::steady_clock::now();
        peertest::SInProcessPage page(pdf, 10, 10);
        ASSERT_TRUE(page.Render());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        // Red at the centre means the image painted nothing and the background stayed. Render had
        // to succeed as well: a refused image does not fail its page.
        EXPECT_EQ(page.At(5, 5, 0), 255);
        EXPECT_EQ(page.At(5, 5, 1), 0);
    }
}

TEST(ImagePaintingBounds, GroupTablesOfHugeSizesDoNotOverflow) {
    // W × (i + 1) passes the int range for these sizes.
    std::vector<int32_t> groups;
    // The groups end at W × (i + 1) / n rounded down: 666666666, 1333333333 and 2000000000, so the
    // first is one smaller than the others. In 32 bits the second product, 4000000000, would
    // already overflow.
    PDF::CImageFilter::ComputeGroups(2000000000, 3, groups);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0], 666666666);
    EXPECT_EQ(groups[1], 666666667);
    EXPECT_EQ(groups[2], 666666667);
    // The same vector is passed again, so the sum also shows that the three earlier entries are
    // gone.
    PDF::CImageFilter::ComputeGroups(2147483647, 1000, groups);
    int64_t sum = 0;
    for (int32_t g : groups) {
        // Each group needs at least one sample to average, and together they must cover the width
        // exactly: a smaller sum would drop samples, a larger one would run past the row.
        EXPECT_GE(g, 1);
        sum += g;
    }
    EXPECT_EQ(sum, 2147483647);
}

} // namespace
