// Span generators and image sampling: the solid, masked, shaped and colour-key generators, the
// choice of the sampling filter, the kernel and box weights, clamping and skipping outside the
// image, the tiling-pattern accessor and its cell sampler, and the colour generators' span flag.
#include <gtest/gtest.h>

#include "engine_test_util.h"
#include "render/engine/spangen.h"

using namespace rentest;
using Bytes = std::vector<int>;

namespace {

Bytes Span(REN::ISpanGenerator& g, int ss, int x, int y, int n, int coverage = 255) {
    REN::CSpan span{x, n, coverage};
    const unsigned char* p = g.Generate(y, span);
    if (!p)
        return {};
    return Bytes(p, p + n * ss);
}

// A gray image surface (no alpha) with the given rows.
std::unique_ptr<REN::CSurface> GrayImage(CSpaces& s, REN::CColorTransformCache* cache, int w, int h,
                                         std::vector<unsigned char> pixels) {
    auto img = std::make_unique<REN::CSurface>(cache, s.Gray(), w, h, 0);
    for (int y = 0; y < h; ++y)
        std::memcpy(img->GetRow(y), pixels.data() + y * w, w);
    return img;
}

using CImageGen = REN::CImageSpanGenerator<REN::CImageAccessor>;
using CPatternGen = REN::CImageSpanGenerator<REN::CPatternAccessor>;

TEST(SpanGenerators, SolidMaskedShaped) {
    CSpaces s;
    REN::CColorTransformCache cache;
    REN::CTransparentSurface target(&cache, 0, 1, 0, s.RGB(), 8, 1, 0);
    BSE::CObjectPtr<REN::CSpanGenerator> solid = new REN::CSolidColorSpanGenerator(&target, s.Gray(), Color({0.2}));
    EXPECT_EQ(Span(*solid, 5, 0, 0, 1, 99), (Bytes{99, 99, 51, 51, 51}));
    // Growth copies the colour into the new pixels.
    EXPECT_EQ(Span(*solid, 5, 0, 0, 3, 7), (Bytes{7, 7, 51, 51, 51, 7, 7, 51, 51, 51, 7, 7, 51, 51, 51}));
    BSE::CObjectPtr<REN::CSpanGenerator> masked = new REN::CMaskedColorSpanGenerator(&target, solid, solid);
    EXPECT_EQ(solid->GetRefCount(), 3); // one generator held twice
    // The mask's bytes: the first pixel's alpha, shape and colour bytes as three mask bytes.
    EXPECT_EQ(Span(*masked, 5, 0, 0, 3, 200), (Bytes{200, 200, 51, 51, 51, 200, 200, 51, 51, 51, 51, 51, 51, 51, 51}));
    BSE::CObjectPtr<REN::CSpanGenerator> shaped = new REN::CShapedColorSpanGenerator(&target, solid, solid);
    EXPECT_EQ(Span(*shaped, 5, 0, 0, 1, 128)[0], REN::MulDiv255(128, 128));
    EXPECT_TRUE(shaped->GetFlag());
}

TEST(SpanGenerators, ColorKeyMasksExactlyTheKeyRange) {
    CSpaces s;
    REN::CColorTransformCache cache;
    auto img = GrayImage(s, &cache, 4, 1, {0, 100, 0, 255});
    REN::CTransparentSurface target(&cache, 0, 1, 0, s.Gray(), 4, 1, 0);
    BSE::CObjectPtr<REN::CSpanGenerator> image = new CImageGen(&target, img.get(), REN::CImageAccessor(), 0);
    const unsigned char key[1] = {0};
    BSE::CObjectPtr<REN::CSpanGenerator> keyed = new REN::CColorKeySpanGenerator(&target, s.Gray(), image, key, key);
    EXPECT_EQ(Span(*keyed, 3, 0, 0, 4), (Bytes{0, 0, 0, 255, 255, 100, 0, 0, 0, 255, 255, 255}));
}

TEST(SpanGenerators, FilterChoiceAndWeights) {
    CSpaces s;
    REN::CColorTransformCache cache;
    auto img = GrayImage(s, &cache, 2, 2, {0, 255, 255, 0});
    REN::CTransparentSurface target(&cache, 0, 1, 0, s.Gray(), 200, 200, 0);
    // 2 × 2 onto 200 × 200 pixels: bilinear.
    BSE::CObjectPtr<CImageGen> big =
        new CImageGen(&target, img.get(), REN::CImageAccessor(*img, BSE::CTransformMatrix(200, 0, 0, 200, 0, 0)), 1 | 2);
    EXPECT_EQ(big->GetMode(), REN::eSampleBilinear);
    const Bytes row = Span(*big, 3, 0, 0, 200);
    EXPECT_LE(row[2], 3);
    EXPECT_NEAR(row[50 * 3 + 2], 127, 2); // half way between the samples 0 and 255
    EXPECT_GE(row[100 * 3 + 2], 250);
    // Onto one pixel: the weighted kernel of radius 1 (34, 256, 34), or the 3 × 3 box.
    const BSE::CTransformMatrix one(1, 0, 0, 1, 0, 0);
    BSE::CObjectPtr<CImageGen> kernel = new CImageGen(&target, img.get(), REN::CImageAccessor(*img, one), 2);
    EXPECT_EQ(kernel->GetMode(), REN::eSampleKernel);
    EXPECT_EQ(kernel->GetRadiusX(), 1);
    EXPECT_EQ(kernel->GetRadiusY(), 1);
    EXPECT_EQ(Bytes(kernel->GetWeightsX(), kernel->GetWeightsX() + 3), (Bytes{34, 256, 34}));
    EXPECT_EQ(kernel->GetDivisor(), 104976);
    // The centre sample is (1, 1) = 0; its neighbours clamp to the image.
    const int expected = (34 * (34 * 0 + 256 * 255 + 34 * 255) + 256 * (34 * 255 + 256 * 0 + 34 * 0) +
                          34 * (34 * 255 + 256 * 0 + 34 * 0)) / 104976;
    EXPECT_EQ(Span(*kernel, 3, 0, 0, 1), (Bytes{255, 255, expected}));
    BSE::CObjectPtr<CImageGen> box = new CImageGen(&target, img.get(), REN::CImageAccessor(*img, one), 2 | 16);
    EXPECT_EQ(box->GetMode(), REN::eSampleBox);
    EXPECT_EQ(box->GetDivisor(), 9);
    EXPECT_EQ(Span(*box, 3, 0, 0, 1), (Bytes{255, 255, (255 * 2 + 255 + 255) / 9}));
    // Without filtering, nearest.
    BSE::CObjectPtr<CImageGen> plain = new CImageGen(&target, img.get(), REN::CImageAccessor(*img, one), 0);
    EXPECT_EQ(plain->GetMode(), REN::eSampleNearest);
}

TEST(SpanGenerators, OutsideTheImageAndZeroCoverage) {
    CSpaces s;
    REN::CColorTransformCache cache;
    auto img = GrayImage(s, &cache, 2, 2, {10, 20, 30, 40});
    REN::CTransparentSurface target(&cache, 0, 1, 0, s.Gray(), 4, 4, 0);
    const REN::CImageAccessor at2x2(*img, BSE::CTransformMatrix(2, 0, 0, 2, 0, 0));
    BSE::CObjectPtr<CImageGen> skip = new CImageGen(&target, img.get(), at2x2, 8);
    EXPECT_EQ(skip->GetMode(), REN::eSampleNearest);
    EXPECT_EQ(Span(*skip, 3, 0, 0, 4), (Bytes{255, 255, 10, 255, 255, 20, 0, 0, 0, 0, 0, 0}));
    BSE::CObjectPtr<CImageGen> clamp = new CImageGen(&target, img.get(), at2x2, 0);
    EXPECT_EQ(Span(*clamp, 3, 0, 0, 4), (Bytes{255, 255, 10, 255, 255, 20, 255, 255, 20, 255, 255, 20}));
    EXPECT_EQ(Span(*clamp, 3, 0, 0, 2, 0), (Bytes(6, 0)));
    // Without a target and over a transparent source: one alpha byte per pixel.
    REN::CTransparentSurface alphaSource(&cache, 0, 1, 0, s.Gray(), 2, 1, 0);
    alphaSource.GetPixel(1, 0)[0] = 90;
    BSE::CObjectPtr<CImageGen> mask =
        new CImageGen(nullptr, &alphaSource, REN::CImageAccessor(alphaSource, BSE::CTransformMatrix(2, 0, 0, 1, 0, 0)), 0);
    EXPECT_EQ(mask->GetSampleSize(), 1);
    EXPECT_EQ(Span(*mask, 1, 0, 0, 2), (Bytes{0, 90}));
}

TEST(PatternAccessor, WrapsByTheSteps) {
    const BSE::CTransformMatrix id;
    const BSE::CRect bbox(0, 0, 10, 10);
    double u = -1, v = -1;
    REN::CPatternAccessor exact(id, id, bbox, 10, 10);
    ASSERT_TRUE(exact.Map(-1, 3, u, v));
    EXPECT_EQ(u, 9); // -1 with step 10 wraps to 9
    EXPECT_EQ(v, 3);
    ASSERT_TRUE(exact.Map(23, -15, u, v));
    EXPECT_EQ(u, 3);
    EXPECT_EQ(v, 5);
    // A step above the BBox width leaves a gap; the width itself still samples the cell.
    REN::CPatternAccessor wide(id, id, bbox, 15, 10);
    EXPECT_TRUE(wide.Map(10, 0, u, v));
    EXPECT_EQ(u, 10);
    EXPECT_FALSE(wide.Map(12, 0, u, v));
    EXPECT_TRUE(wide.Map(16, 0, u, v));
    EXPECT_EQ(u, 1);
    // A step below the width cuts the cell at the next step.
    REN::CPatternAccessor narrow(id, id, bbox, 5, 10);
    ASSERT_TRUE(narrow.Map(7, 0, u, v));
    EXPECT_EQ(u, 2);
    // The BBox origin and the pattern matrix: device (x, y) = pattern (x/2 + 4, y/2).
    REN::CPatternAccessor moved(id, BSE::CTransformMatrix(2, 0, 0, 2, 8, 0), BSE::CRect(1, 0, 5, 4), 4, 4);
    ASSERT_TRUE(moved.Map(12, 2, u, v)); // pattern (2, 1): inside the cell at (1, 1) from its corner
    EXPECT_EQ(u, 2);
    EXPECT_EQ(v, 1);
    // A zero step repeats nothing.
    REN::CPatternAccessor once(id, id, bbox, 0, 0);
    EXPECT_TRUE(once.Map(5, 5, u, v));
    EXPECT_FALSE(once.Map(15, 5, u, v));
    EXPECT_FALSE(once.Map(-1, 5, u, v));
}

TEST(PatternAccessor, CellSamplingAndSpanFlag) {
    CSpaces s;
    REN::CColorTransformCache cache;
    REN::CTransparentSurface target(&cache, 0, 1, 0, s.Gray(), 40, 1, 0);
    REN::CTransparentSurface cell(&cache, 0, 1, 0, s.Gray(), 4, 4, 0);
    REN::CSurface opaqueCell(&cache, s.Gray(), 4, 4, 0);
    for (int x = 0; x < 4; ++x) {
        unsigned char* p = cell.GetPixel(x, 0);
        p[0] = p[1] = 255;
        p[2] = static_cast<unsigned char>(50 * x);
    }
    const BSE::CRect bbox(0, 0, 4, 4);
    // Cells drawn at device resolution, three times and 1.5 times larger (a pattern matrix of
    // that scale, the cell surface at pattern resolution).
    for (double scale : {1.0, 3.0, 1.5}) {
        const REN::CPatternAccessor a(BSE::CTransformMatrix(), BSE::CTransformMatrix(scale, 0, 0, scale, 0, 0), bbox, 6, 6);
        BSE::CObjectPtr<CPatternGen> transparent = new CPatternGen(&target, &cell, a, 0);
        EXPECT_EQ(transparent->GetMode(), REN::eSampleNearest) << scale;
        BSE::CObjectPtr<CPatternGen> opaque = new CPatternGen(&target, &opaqueCell, a, 0);
        EXPECT_EQ(opaque->GetMode(), scale == 1.5 ? REN::eSampleBilinear : REN::eSampleNearest) << scale;
    }
    // At device resolution with steps of 6: the cell's four columns, then a transparent gap.
    const REN::CPatternAccessor a(BSE::CTransformMatrix(), BSE::CTransformMatrix(), bbox, 6, 6);
    BSE::CObjectPtr<CPatternGen> gen = new CPatternGen(&target, &cell, a, 0);
    const Bytes row = Span(*gen, 3, 0, 0, 8);
    EXPECT_EQ(row, (Bytes{255, 255, 0, 255, 255, 50, 255, 255, 100, 255, 255, 150, 255, 255, 150, 0, 0, 0, 255, 255, 0, 255,
                          255, 50}));
    // Flags 0 and 4 give the colour generator's span flag false and true.
    BSE::CObjectPtr<EREI::CColGenCpuFactory> factory = new EREI::CColGenCpuFactory(&target);
    EXPECT_FALSE(factory->CreatePatternImage(&cell, a, 0)->GetSpanFlag());
    EXPECT_TRUE(factory->CreatePatternImage(&cell, a, 4)->GetSpanFlag());
    EXPECT_TRUE(factory->CreateSolid(Color({0}), s.Gray())->GetSpanFlag());
    EXPECT_FALSE(factory->CreateImage(&cell, REN::CImageAccessor(), 0)->GetSpanFlag());
    // An uncoloured generator over a source with alpha hands out one byte per pixel.
    EREI::CColGenPtr uncolored = factory->CreateUncoloredPatternImage(&cell, a, 0);
    auto span = dynamic_cast<EREI::CColGenCpu*>(uncolored.Get())->GetSpanGenerator();
    EXPECT_EQ(span->GetSampleSize(), 1);
    EXPECT_EQ(Span(*span, 1, 0, 0, 6), (Bytes{255, 255, 255, 255, 255, 0}));
}

} // namespace
