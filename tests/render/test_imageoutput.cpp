// Output images of the renderer: the median-cut quantizer with its exact and fixed palettes,
// the 5-6-5 colour cache, gray requantising, the bi-level dithers, the averaging of
// oversampled surfaces, and writing through image codecs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "../pdf/content/content_test_util.h"
#include "paint_test_util.h"
#include "render/imagerenderer.h"
#include "render/quantizer.h"

namespace {

// An image over malloc'ed pixels (released by the destructor).
struct SOwnedImage : PDF::CRendererImage {
    SOwnedImage(int w, int h, int nBits, const std::vector<unsigned char>& pixels) {
        m_nWidth = w;
        m_nHeight = h;
        m_nBitsPerPixel = nBits;
        m_nColorType = nBits == 24 ? 2 : 0;
        m_nStride = (nBits * w + 7) / 8;
        m_pPixels = static_cast<unsigned char*>(std::malloc(pixels.size()));
        std::memcpy(m_pPixels, pixels.data(), pixels.size());
    }
    ~SOwnedImage() override { PDF::ReleaseRendererImage(this); }
};

std::vector<unsigned char> RgbPixels(const std::vector<uint32_t>& colors) {
    std::vector<unsigned char> out;
    for (uint32_t c : colors) {
        out.push_back(static_cast<unsigned char>(c >> 16));
        out.push_back(static_cast<unsigned char>(c >> 8));
        out.push_back(static_cast<unsigned char>(c));
    }
    return out;
}

// A renderer over a 1 × 1 raster whose parameters carry the dither mode.
struct SDither {
    doctest::SOpened m_opened{contenttest::PagePdf("", "")};
    PDF::CImageRendererParams m_params;
    PDF::CImageRendererDocument m_document{m_opened.m_pDocument.get(), &m_params};
    BSE::CObjectPtr<PDF::CImageRenderer> m_pRenderer;
    explicit SDither(int nMode) {
        m_params.m_nDitherMode = nMode;
        PDF::CreateImageRenderer(m_pRenderer, &m_document, m_opened->GetStandardColorSpace(1), BSE::CRect(0, 0, 1, 1),
                                 BSE::CTransformMatrix(), 0, 1, 0, 0, 1, 1, nullptr, 0, 0);
    }
};

TEST(ImageOutput, ExactPaletteKeepsTheColoursInPackedOrder) {
    // Three colours (0xRRGGBB) in a 4-entry palette: exact, no diffusion, ascending packed order.
    SOwnedImage image(4, 1, 24, RgbPixels({0x0000FF, 0xFF0000, 0x00FF00, 0xFF0000}));
    // Dither mode 0: the exact palette, whatever the size.
    SDither dither(0);
    ASSERT_TRUE(PDF::QuantizeImage(dither.m_pRenderer.Get(), &image, 2));
    EXPECT_EQ(image.m_nColorType, 7);
    EXPECT_EQ(image.m_nBitsPerPixel, 8);
    EXPECT_EQ(image.m_nPaletteSize, 4);
    // Packed r | g << 8 | b << 16: red 0x0000FF < green 0x00FF00 < blue 0xFF0000.
    const unsigned char expected[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
    EXPECT_EQ(std::memcmp(image.m_pPalette, expected, 12), 0);
    EXPECT_EQ(std::vector<unsigned char>(image.m_pPixels, image.m_pPixels + 4),
              (std::vector<unsigned char>{2, 0, 1, 0}));
}

TEST(ImageOutput, FixedPalettes) {
    struct SCase {
        int n;
        int nSize;
        uint32_t last;
    } cases[] = {{2, 2, 0xFFFFFF}, {4, 4, 0xFFFFFF}, {8, 8, 0xFFFFFF}, {16, 16, 0xFFFFFF}};
    for (const SCase& c : cases) {
        PDF::CHeckbert q;
        SOwnedImage image(2, 1, 24, RgbPixels({0x123456, 0x654321}));
        ASSERT_TRUE(q.AddImage(&image));
        const uint32_t* p = q.MakePalette(c.n, true);
        EXPECT_EQ(q.GetPaletteSize(), c.nSize) << c.n;
        EXPECT_EQ(p[0], 0u);
        EXPECT_EQ(p[c.nSize - 1], c.last);
    }
    // Dithering on and one bit: black and white whatever the image holds.
    SDither dither(1);
    SOwnedImage red(3, 3, 24, RgbPixels(std::vector<uint32_t>(9, 0xFF0000)));
    ASSERT_TRUE(PDF::QuantizeImage(dither.m_pRenderer.Get(), &red, 1));
    EXPECT_EQ(red.m_nPaletteSize, 2);
    const unsigned char bw[6] = {0, 0, 0, 255, 255, 255};
    EXPECT_EQ(std::memcmp(red.m_pPalette, bw, 6), 0);
}

TEST(ImageOutput, CellCacheAnswersTheFirstMappingForTheWholeCell) {
    PDF::CHeckbert q;
    SOwnedImage image(3, 1, 24, RgbPixels({0x000000, 0x080000, 0x070000}));
    ASSERT_TRUE(q.AddImage(&image));
    q.MakePalette(3, false); // exact: 0x000000, 0x000007, 0x000008 packed
    // (7, 0, 0) and (0, 0, 0) share the cell r >> 3 == 0: the second answer repeats the first.
    const int a = q.MapColor(0, 0, 0);
    const int b = q.MapColor(7, 0, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(q.GetColors()[a], 0u);
}

TEST(ImageOutput, MedianCutStopsWhenNoBoxCanBeSplit) {
    // 300 distinct colours in two neighbouring 5-6-5 cells: one split, then no box can be split.
    std::vector<uint32_t> colors;
    for (int i = 0; i < 300; ++i)
        colors.push_back(static_cast<uint32_t>(((i % 16) << 16) | (((i / 16) % 4) << 8) | ((i / 64) % 8)));
    SOwnedImage image(300, 1, 24, RgbPixels(colors));
    PDF::CHeckbert q;
    ASSERT_TRUE(q.AddImage(&image));
    EXPECT_FALSE(q.IsExact(256));
    q.MakePalette(256, false);
    EXPECT_EQ(q.GetPaletteSize(), 2);
    // Two clusters far apart: the cut separates them.
    std::vector<uint32_t> two;
    for (int i = 0; i < 300; ++i)
        two.push_back(i < 150 ? static_cast<uint32_t>(i % 8) : static_cast<uint32_t>(0xF8F8F8 | (i % 8)));
    SOwnedImage image2(300, 1, 24, RgbPixels(two));
    PDF::CHeckbert q2;
    ASSERT_TRUE(q2.AddImage(&image2));
    const uint32_t* p = q2.MakePalette(4, false);
    EXPECT_EQ(q2.GetPaletteSize(), 2);
    EXPECT_NE(p[0], p[1]);
    // No image, or too few bits.
    EXPECT_FALSE(q2.AddImage(nullptr));
    SOwnedImage gray(2, 1, 8, {1, 2});
    EXPECT_FALSE(q2.AddImage(&gray));
}

TEST(ImageOutput, ReduceGrayDepth) {
    SOwnedImage image(3, 1, 8, {0, 128, 255});
    ASSERT_TRUE(PDF::ReduceGrayDepth(&image, 2));
    EXPECT_EQ(image.m_nStride, 1);
    // 0, 3 × 128 / 255 = 1, 3: bits 00 01 11 from the most significant bit.
    EXPECT_EQ(image.m_pPixels[0], 0x1C);
    SOwnedImage rgb(1, 1, 24, RgbPixels({0xFF0000}));
    ASSERT_TRUE(PDF::ReduceGrayDepth(&rgb, 8));
    EXPECT_EQ(rgb.m_nBitsPerPixel, 8);
    EXPECT_EQ(rgb.m_pPixels[0], (255 * 306 + 512) >> 10);
    EXPECT_FALSE(PDF::ReduceGrayDepth(&image, 9));
}

TEST(ImageOutput, DitherModes) {
    struct SCase {
        int nMode;
        unsigned char v;
        int nOnes; // of 16 pixels of a 4 × 4 image
    } cases[] = {
        {0, 180, 0},  {0, 181, 16}, {4, 63, 0},  {4, 191, 16}, {5, 63, 0},  {3, 0, 0},   {3, 255, 16},
        {3, 128, 8},  {2, 128, 8},  {1, 255, 16}, {1, 0, 0},   {6, 255, 16}, {6, 0, 0},
    };
    for (const SCase& c : cases) {
        SDither d(c.nMode);
        SOwnedImage image(4, 4, 8, std::vector<unsigned char>(16, c.v));
        ASSERT_TRUE(d.m_pRenderer->DitherToBilevel(&image)) << c.nMode;
        EXPECT_EQ(image.m_nBitsPerPixel, 1);
        EXPECT_EQ(image.m_nStride, 1);
        int nOnes = 0;
        for (int y = 0; y < 4; ++y)
            nOnes += __builtin_popcount(image.m_pPixels[y] & 0xF0);
        EXPECT_EQ(nOnes, c.nOnes) << "mode " << c.nMode << " value " << int(c.v);
    }
    // Floyd-Steinberg of mid gray gives about half the pixels.
    SDither fs(1);
    SOwnedImage half(8, 8, 8, std::vector<unsigned char>(64, 128));
    ASSERT_TRUE(fs.m_pRenderer->DitherToBilevel(&half));
    int nOnes = 0;
    for (int y = 0; y < 8; ++y)
        nOnes += __builtin_popcount(half.m_pPixels[y]);
    EXPECT_NEAR(nOnes, 32, 2);
    // Unknown modes are refused and the image is left.
    for (int nMode : {-1, 7}) {
        SDither d(nMode);
        SOwnedImage image(2, 2, 8, {1, 2, 3, 4});
        EXPECT_FALSE(d.m_pRenderer->DitherToBilevel(&image));
        EXPECT_EQ(image.m_nBitsPerPixel, 8);
    }
}

} // namespace
