// The blend functions and the raster surfaces: pixel formats, the simple and the transparent
// compositing paths, soft masks, knockout, backdrops, flattening, transfer tables and the size
// limit.
#include <gtest/gtest.h>

#include "engine_test_util.h"

using namespace rentest;

namespace {

int BlendOne(int mode, int b, int s) {
    int out = -1;
    REN::Blend(mode, 1, &out, &b, &s);
    return out;
}

TEST(Blend, SeparableEdgeCases) {
    for (int b : {0, 1, 77, 128, 254, 255}) {
        EXPECT_EQ(BlendOne(REN::eBlendMultiply, b, 255), b);
        EXPECT_EQ(BlendOne(REN::eBlendScreen, b, 0), b);
        EXPECT_EQ(BlendOne(REN::eBlendNormal, b, 31), 31);
    }
    for (int s : {0, 10, 128, 255}) {
        EXPECT_EQ(BlendOne(REN::eBlendColorDodge, 0, s), 0);
        EXPECT_EQ(BlendOne(REN::eBlendColorBurn, 255, s), 255);
    }
    EXPECT_EQ(BlendOne(REN::eBlendDifference, 10, 250), 240);
    EXPECT_EQ(BlendOne(REN::eBlendDifference, 250, 10), 240);
    // Every mode stays within bytes over the whole grid; a mode outside 0..15 writes nothing.
    for (int m = 0; m < 16; ++m)
        for (int b = 0; b < 256; b += 5)
            for (int s = 0; s < 256; s += 5) {
                const int v = BlendOne(m, b, s);
                ASSERT_GE(v, 0) << m << " " << b << " " << s;
                ASSERT_LE(v, 255) << m << " " << b << " " << s;
            }
    EXPECT_EQ(BlendOne(16, 10, 20), -1);
    EXPECT_EQ(BlendOne(-1, 10, 20), -1);
}

TEST(Blend, SoftLightAndOverlayFollowTheirCurves) {
    // SoftLight: a source of 128 or more brightens, below darkens; mid gray nearly keeps b.
    EXPECT_GT(BlendOne(REN::eBlendSoftLight, 100, 255), 100);
    EXPECT_LT(BlendOne(REN::eBlendSoftLight, 100, 0), 100);
    EXPECT_NEAR(BlendOne(REN::eBlendSoftLight, 100, 128), 100, 1);
    EXPECT_NEAR(BlendOne(REN::eBlendSoftLight, 40, 200), 40 + (2 * 200 - 255) * (((16 * 40 - 12 * 255) * 40 / 255 + 4 * 255) * 40 / 255 - 40) / 255, 2);
    EXPECT_EQ(BlendOne(REN::eBlendOverlay, 0, 200), 0);
    EXPECT_EQ(BlendOne(REN::eBlendHardLight, 200, 0), 0);
}

TEST(Blend, NonSeparableModes) {
    const int backdrop[4] = {200, 30, 30, 10}; // saturated red
    const int gray[4] = {128, 128, 128, 99};
    int out[4];
    // Luminosity of a gray source keeps the backdrop's hue: red stays the largest component.
    REN::Blend(REN::eBlendLuminosity, 4, out, backdrop, gray);
    EXPECT_GT(out[0], out[1]);
    EXPECT_EQ(out[1], out[2]);
    EXPECT_NEAR((76 * out[0] + 149 * out[1] + 29 * out[2]) / 255, (76 * 128 + 149 * 128 + 29 * 128) / 255, 2);
    EXPECT_EQ(out[3], 99); // black from the source
    // Color of a gray source onto red: no saturation left.
    REN::Blend(REN::eBlendColor, 4, out, backdrop, gray);
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(out[1], out[2]);
    EXPECT_EQ(out[3], 10); // black from the backdrop
    // Hue of green onto red keeps red's saturation and luminosity with green's hue.
    const int green[3] = {0, 255, 0};
    REN::Blend(REN::eBlendHue, 3, out, backdrop, green);
    EXPECT_GT(out[1], out[0]);
    EXPECT_GT(out[1], out[2]);
    // Gray has no hue: the non-separable modes of one component keep the backdrop
    // (Luminosity takes the source).
    EXPECT_EQ(BlendOne(REN::eBlendHue, 70, 200), 70);
    EXPECT_EQ(BlendOne(REN::eBlendSaturation, 70, 200), 70);
    EXPECT_EQ(BlendOne(REN::eBlendColor, 70, 200), 70);
    EXPECT_EQ(BlendOne(REN::eBlendLuminosity, 70, 200), 200);
}

// A solid span generator for the raw surface tests: alpha, shape, colour.
class CPixels : public REN::CSpanGenerator {
public:
    CPixels(std::vector<unsigned char> pixel) : m_pixel(pixel) { m_nSampleSize = int(pixel.size()); }
    const unsigned char* Generate(int, const REN::CSpan& span) override {
        unsigned char* p = Reserve(span.length);
        for (int i = 0; i < span.length; ++i)
            std::memcpy(p + i * m_pixel.size(), m_pixel.data(), m_pixel.size());
        return p;
    }
    std::vector<unsigned char> m_pixel;
};

void Write(REN::ISurface& s, std::vector<unsigned char> pixel, int x, int y, int n = 1) {
    BSE::CObjectPtr<CPixels> g = new CPixels(pixel);
    REN::CSpan span{x, n, 255};
    s.WriteSpan(span, y, g->Generate(y, span));
}

std::vector<int> At(REN::CSurface& s, int x, int y) {
    const unsigned char* p = s.GetPixel(x, y);
    return std::vector<int>(p, p + s.GetSampleSize());
}

TEST(Surface, Formats) {
    CSpaces spaces;
    REN::CColorTransformCache cache;
    REN::CTransparentSurface rgb(&cache, 0, 1, 0, spaces.RGB(), 3, 1, 0);
    EXPECT_EQ(rgb.GetComponentCount(), 3);
    EXPECT_EQ(rgb.GetSampleSize(), 5);
    EXPECT_EQ(rgb.GetStride(), 16);
    EXPECT_EQ(At(rgb, 0, 0), (std::vector<int>{0, 0, 0, 0, 0}));
    REN::CSurface gray(&cache, spaces.Gray(), 5, 2, 0);
    EXPECT_EQ(gray.GetSampleSize(), 1);
    EXPECT_EQ(gray.GetStride(), 8);
    EXPECT_EQ(At(gray, 4, 1), std::vector<int>{255});
    // A CMYK surface cleared with no ink holds 255 in all four colour bytes.
    REN::CTransparentSurface cmyk(&cache, 1, 1, 0, spaces.CMYK(), 2, 2, 0);
    REN::CDeviceColor white;
    const unsigned char none[4] = {255, 255, 255, 255};
    white.SetBytes(none, 4);
    cmyk.Clear(white);
    EXPECT_EQ(At(cmyk, 1, 1), (std::vector<int>{255, 255, 255, 255, 255, 255}));
    REN::CSurface empty(&cache, spaces.RGB(), 0, 10, 0);
    EXPECT_EQ(empty.GetData(), nullptr);
    // The plain surface copies the span's pixels, clipped to the row.
    Write(gray, {9, 8, 7}, 3, 0, 3);
    EXPECT_EQ(At(gray, 3, 0), std::vector<int>{9});
    EXPECT_EQ(At(gray, 4, 0), std::vector<int>{8});
    Write(gray, {1, 2}, -1, 1, 2);
    EXPECT_EQ(At(gray, 0, 1), std::vector<int>{2});
}

TEST(Surface, FlattenComposesOntoWhite) {
    CSpaces spaces;
    REN::CColorTransformCache cache;
    // Row 0: every alpha with its own colour; row 1 never painted (alpha 0).
    REN::CTransparentSurface rgb(&cache, 0, 1, 0, spaces.RGB(), 256, 2, 0);
    for (int x = 0; x < 256; ++x) {
        unsigned char* p = rgb.GetPixel(x, 0);
        p[0] = static_cast<unsigned char>(x);
        p[1] = static_cast<unsigned char>(x / 2);
        p[2] = static_cast<unsigned char>(x * 7);
        p[3] = static_cast<unsigned char>(x * 13);
        p[4] = 200;
        rgb.GetPixel(x, 1)[3] = static_cast<unsigned char>(x);
    }
    rgb.Flatten();
    for (int x = 0; x < 256; ++x) {
        SCOPED_TRACE(x);
        const std::vector<int> p = At(rgb, x, 0);
        EXPECT_EQ(p[0], 255);
        EXPECT_EQ(p[1], 255);
        const int colours[3] = {(x * 7) & 255, (x * 13) & 255, 200};
        for (int c = 0; c < 3; ++c) {
            const double over = (colours[c] * x + 255.0 * (255 - x)) / 255;
            if (x == 255)
                EXPECT_EQ(p[2 + c], colours[c]) << "an opaque pixel keeps its colour";
            else
                EXPECT_NEAR(p[2 + c], over, 1.0);
        }
        EXPECT_EQ(At(rgb, x, 1), (std::vector<int>{255, 255, 255, 255, 255}));
    }
    // An opaque surface is left as it is.
    REN::CTransparentSurface opaque(&cache, 1, 1, 1, spaces.Gray(), 2, 1, 0);
    opaque.GetPixel(0, 0)[0] = 10;
    opaque.GetPixel(0, 0)[2] = 30;
    opaque.Flatten();
    EXPECT_EQ(At(opaque, 0, 0), (std::vector<int>{10, 255, 30}));
}

TEST(Surface, SizesBeyondTheLimitThrowInsteadOfWrapping) {
    CSpaces spaces;
    REN::CColorTransformCache cache;
    auto make = [&](int w, int h) { REN::CTransparentSurface s(&cache, 0, 1, 0, spaces.RGB(), w, h, 0); };
    // 65536 × 65536 pixels wraps a 32-bit product to 0; 2^31 - 1 pixels wide with 5-byte
    // pixels overflows an int stride; one pixel above the limit.
    for (auto [w, h] : {std::pair{65536, 65536}, std::pair{0x7FFFFFFF, 1}, std::pair{16385, 16384},
                        std::pair{0x7FFFFFFF, 0x7FFFFFFF}}) {
        bool thrown = false;
        try {
            make(w, h);
        } catch (const BSE::CError* e) {
            thrown = e == BSE::GetOutOfMemoryError();
        }
        EXPECT_TRUE(thrown) << w << " x " << h;
    }
    EXPECT_GE(REN::kMaxSurfacePixels, int64_t(16384) * 16384);
}

TEST(Surface, SimplePathOnAnOpaqueSurface) {
    CSpaces spaces;
    REN::CColorTransformCache cache;
    REN::CTransparentSurface s(&cache, 1, 1, 1, spaces.Gray(), 4, 1, 0);
    // Black with alpha 128 on white: (255·127 + 0·128) with the rounding gives 127.
    Write(s, {128, 128, 0}, 0, 0);
    EXPECT_EQ(At(s, 0, 0), (std::vector<int>{255, 255, 127}));
    // Not smooth: the colour is copied where alpha is not 0.
    s.SetSmooth(false);
    Write(s, {1, 1, 40}, 1, 0);
    Write(s, {0, 0, 40}, 2, 0);
    EXPECT_EQ(At(s, 1, 0)[2], 40);
    EXPECT_EQ(At(s, 2, 0)[2], 255);
}

TEST(Surface, ConstantAlphaAndBlendModeApplyOnOpaqueSurfacesToo) {
    CSpaces spaces;
    REN::CColorTransformCache cache;
    REN::CTransparentSurface s(&cache, 1, 1, 1, spaces.Gray(), 2, 1, 0);
    s.SetConstantAlpha(true, 0.5);
    EXPECT_EQ(s.GetConstantAlpha(), 128);
    EXPECT_EQ(s.GetConstantShape(), 128);
    s.SetConstantAlpha(false, 0.5);
    EXPECT_EQ(s.GetConstantShape(), 255);
    Write(s, {255, 255, 0}, 0, 0);
    EXPECT_NEAR(At(s, 0, 0)[2], 127, 1);
    s.SetConstantAlpha(true, 1);
    s.SetBlendMode(REN::eBlendMultiply);
    Write(s, {255, 255, 100}, 1, 0);
    Write(s, {255, 255, 100}, 1, 0);
    EXPECT_EQ(At(s, 1, 0)[2], REN::MulDiv255(100, 100));
}

TEST(Surface, SoftMaskBytes) {
    CSpaces spaces;
    REN::CColorTransformCache cache;
    REN::CTransparentSurface s(&cache, 0, 1, 0, spaces.Gray(), 2, 1, 0);
    BSE::CObjectPtr<REN::CSoftMask> mask = new REN::CSoftMask(s);
    EXPECT_EQ(mask->GetSampleSize(), 1);
    EXPECT_EQ(mask->GetData()[0], 255);
    mask->GetData()[0] = 0;
    s.SetSoftMask(mask.Get(), true);
    Write(s, {255, 255, 30}, 0, 0, 2);
    // Mask byte 0 leaves the pixel unchanged; 255 has no effect.
    EXPECT_EQ(At(s, 0, 0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(At(s, 1, 0), (std::vector<int>{255, 255, 30}));
}

TEST(Surface, KnockoutReplacesInsteadOfCompositing) {
    CSpaces spaces;
    REN::CColorTransformCache cache;
    REN::CTransparentSurface knockout(&cache, 0, 0, 0, spaces.Gray(), 1, 1, 0);
    REN::CTransparentSurface normal(&cache, 0, 1, 0, spaces.Gray(), 1, 1, 0);
    EXPECT_TRUE(knockout.IsKnockout());
    for (REN::CTransparentSurface* s : {&knockout, &normal}) {
        s->SetConstantAlpha(false, 0.5); // full shape, half alpha
        Write(*s, {255, 255, 200}, 0, 0);
        Write(*s, {255, 255, 20}, 0, 0);
    }
    EXPECT_EQ(At(knockout, 0, 0), (std::vector<int>{128, 255, 20}));
    EXPECT_EQ(At(normal, 0, 0)[0], 128 + 128 - REN::MulDiv255(128, 128));
    EXPECT_GT(At(normal, 0, 0)[2], 60);
    // An opaque second object replaces the colour of the first.
    knockout.SetConstantAlpha(true, 1);
    Write(knockout, {255, 255, 77}, 0, 0);
    EXPECT_EQ(At(knockout, 0, 0), (std::vector<int>{255, 255, 77}));
}

TEST(Surface, BackdropIsRemovedAgain) {
    CSpaces spaces;
    REN::CColorTransformCache cache;
    REN::CTransparentSurface page(&cache, 1, 1, 1, spaces.Gray(), 2, 1, 0);
    Write(page, {255, 255, 100}, 0, 0, 2);
    auto* copy = new REN::CTransparentSurface(&cache, 0, 1, 0, spaces.Gray(), 2, 1, 0);
    copy->CopyFrom(page, 0, 0);
    REN::CTransparentSurface group(&cache, 0, 1, 0, spaces.Gray(), 2, 1, 0);
    group.SetBackdrop(copy);
    EXPECT_EQ(At(group, 0, 0), (std::vector<int>{0, 0, 100}));
    // A Multiply object at half alpha in the group, then the backdrop taken out: composing the
    // group over the page gives the same as painting the object on the page.
    group.SetConstantAlpha(true, 0.5);
    group.SetBlendMode(REN::eBlendMultiply);
    Write(group, {255, 255, 50}, 0, 0);
    group.RemoveBackdrop();
    const auto g = At(group, 0, 0);
    EXPECT_EQ(g[0], 128);
    EXPECT_EQ(At(group, 1, 0), (std::vector<int>{0, 0, 100})); // untouched
    REN::CTransparentSurface direct(&cache, 1, 1, 1, spaces.Gray(), 1, 1, 0);
    Write(direct, {255, 255, 100}, 0, 0);
    direct.SetConstantAlpha(true, 0.5);
    direct.SetBlendMode(REN::eBlendMultiply);
    Write(direct, {255, 255, 50}, 0, 0);
    Write(page, {static_cast<unsigned char>(g[0]), static_cast<unsigned char>(g[1]), static_cast<unsigned char>(g[2])}, 0, 0);
    EXPECT_NEAR(At(page, 0, 0)[2], At(direct, 0, 0)[2], 2);
    // CopyFrom a group with a backdrop unites the alphas.
    REN::CTransparentSurface out(&cache, 0, 1, 0, spaces.Gray(), 2, 1, 0);
    out.CopyFrom(group, 0, 0);
    EXPECT_EQ(At(out, 0, 0)[0], 255);
    group.ReleaseBackdrop();
    EXPECT_EQ(group.GetBackdrop(), nullptr);
    // A backdrop of another size is refused.
    group.SetBackdrop(new REN::CTransparentSurface(&cache, 0, 1, 0, spaces.Gray(), 3, 1, 0));
    EXPECT_EQ(group.GetBackdrop(), nullptr);
}

TEST(Surface, FlattenAndTransfer) {
    CSpaces spaces;
    REN::CColorTransformCache cache;
    REN::CTransparentSurface s(&cache, 0, 1, 0, spaces.RGB(), 2, 1, 0);
    Write(s, {128, 128, 0, 0, 0}, 0, 0);
    s.Flatten();
    EXPECT_EQ(At(s, 0, 0), (std::vector<int>{255, 255, 127, 127, 127}));
    EXPECT_EQ(At(s, 1, 0), (std::vector<int>{255, 255, 255, 255, 255}));
    // Three components go through tables 1 to 3.
    unsigned char transfer[4 * 256];
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 256; ++i)
            transfer[c * 256 + i] = static_cast<unsigned char>(c == 1 ? 255 - i : i / (c + 1));
    s.SetTransfer(transfer);
    Write(s, {255, 255, 200, 200, 200}, 1, 0);
    EXPECT_EQ(At(s, 1, 0), (std::vector<int>{255, 255, 200, 55, 66}));
    // One component through table 4.
    REN::CTransparentSurface g(&cache, 1, 1, 1, spaces.Gray(), 1, 1, 0);
    g.SetTransfer(transfer);
    Write(g, {255, 255, 200}, 0, 0);
    EXPECT_EQ(At(g, 0, 0)[2], 50);
}

} // namespace
