// Engine surfaces and the surface factory: kinds, anti-aliasing mode, fill rules, the
// transparency attributes handed to the raster surface, soft masks, the OpenGL stubs and the
// constructor table of the page renderer's generators.
#include <gtest/gtest.h>

#include "engine_test_util.h"

using namespace rentest;

namespace {

// Most tests share this setup: an 8 by 8 gray raster with alpha, wrapped in an engine surface of
// kind 0. The order of the members matters, because the raster is built from the cache and the
// gray space, and the surface is built on the raster. Members are destroyed in reverse, so the
// surface goes before the raster it points to.
struct CFixture {
    CSpaces spaces;
    REN::CColorTransformCache cache;
    REN::CTransparentSurface raster{&cache, 1, 1, 1, spaces.Gray(), 8, 8, 0};
    BSE::CObjectPtr<EREI::ISurface> surface =
        EREI::CreateTransparentSurface(0, &raster, nullptr, 1, 1, 1.0, nullptr, 0, 1, 1, 1, nullptr);
    // A pixel has three bytes here and the gray value is the last of them. Byte 0 is the alpha,
    // which some tests read or overwrite directly.
    int Gray(int x, int y) { return raster.GetPixel(x, y)[2]; }
};

TEST(EngineSurface, Kinds) {
    CFixture f;
    REN::CSurface plain(&f.cache, f.spaces.Gray(), 4, 4, 0);
    EXPECT_TRUE(EREI::CreateSurface(0, &plain, nullptr, 1));
    EXPECT_TRUE(EREI::CreateSurface(2, &plain, nullptr, 1));
    // Kinds 0 and 2 are accepted. Any other number, negative ones included, must give an empty
    // pointer from both creation functions rather than fall back to a default kind.
    for (int kind : {1, 3, -1}) {
        EXPECT_FALSE(EREI::CreateSurface(kind, &plain, nullptr, 1)) << kind;
        EXPECT_FALSE(EREI::CreateTransparentSurface(kind, &f.raster, nullptr, 1, 1, 1, nullptr, 0, 1, 1, 1, nullptr));
    }
    ASSERT_TRUE(f.surface);
    EXPECT_EQ(f.surface->GetRasterSurface(), &f.raster);
    EXPECT_NE(f.surface->GetColGenFactory(), nullptr);
}

TEST(EngineSurface, NullColorGeneratorPaintsNothing) {
    CFixture f;
    REN::CPathStream path = DeviceRect(0, 0, 8, 8);
    // A missing generator is reported through the return value, and the pixel keeps the 255 it
    // started with.
    EXPECT_FALSE(f.surface->FillPath(path, 0, nullptr));
    EXPECT_EQ(f.Gray(3, 3), 255);
}

TEST(EngineSurface, GeneratorOfAnotherPixelSizePaintsNothing) {
    CFixture f;
    // An uncoloured generator hands out one byte per pixel: alone on a gray surface with alpha
    // (3 bytes per pixel) it is refused instead of read past its end.
    REN::CTransparentSurface source(&f.cache, 0, 1, 0, f.spaces.Gray(), 8, 8, 0);
    EREI::CColGenPtr mask = f.surface->GetColGenFactory()->CreateUncoloredImage(&source, REN::CImageAccessor(), 0);
    REN::CPathStream path = DeviceRect(0, 0, 8, 8);
    EXPECT_FALSE(f.surface->FillPath(path, 0, mask.Get()));
    EXPECT_EQ(f.Gray(3, 3), 255);
}

TEST(EngineSurface, AntiAliasingModes) {
    CFixture f;
    // The rectangle starts at x = 0.5, so it covers half of pixel 0. Black over white then gives
    // about 255 * 0.5 = 127.
    ASSERT_TRUE(FillRect(f.surface.Get(), f.spaces.Gray(), Color({0}), 0.5, 0, 2, 1));
    EXPECT_NEAR(f.Gray(0, 0), 127, 2); // half covered
    EXPECT_TRUE(f.raster.IsSmooth());
    // Mode 2 (only 1 means anti-aliased): the same fill is bi-level.
    f.surface->SetAntiAliasing(2);
    EXPECT_EQ(f.surface->GetAntiAliasing(), 2);
    EXPECT_FALSE(f.raster.IsSmooth());
    // This fill goes to row 2, which the first fill did not touch. Pixel 0 is exactly half covered
    // again, so both full black and untouched white are accepted, but no gray in between.
    ASSERT_TRUE(FillRect(f.surface.Get(), f.spaces.Gray(), Color({0}), 0.5, 2, 2, 3));
    const int g = f.Gray(0, 2);
    EXPECT_TRUE(g == 0 || g == 255) << g;
}

TEST(EngineSurface, FillRules) {
    // Rule 1 selects even-odd. The values 0 and 7 must both behave as nonzero winding, so an
    // unknown rule still fills.
    for (int rule : {0, 1, 7}) {
        CFixture f;
        // Two squares of the same orientation, one inside the other.
        REN::CPathStream path = DeviceRect(0, 0, 8, 8);
        REN::CPathStream inner = DeviceRect(2, 2, 6, 6);
        path.Append(inner);
        EREI::CColGenPtr black = f.surface->GetColGenFactory()->CreateSolid(Color({0}), f.spaces.Gray());
        // The squares turn the same way, so the winding number at (4, 4) is 2. Nonzero winding
        // paints it black, while even-odd leaves a hole that stays 255. Pixel (0, 0) has winding 1
        // and is black under both rules.
        ASSERT_TRUE(f.surface->FillPath(path, rule, black.Get()));
        EXPECT_EQ(f.Gray(0, 0), 0);
        EXPECT_EQ(f.Gray(4, 4), rule == 1 ? 255 : 0) << rule;
    }
}

TEST(EngineSurface, TransparencyAttributesReachTheRaster) {
    CFixture f;
    auto* t = Attributes(f.surface.Get());
    ASSERT_NE(t, nullptr);
    // These setters only store their values in the engine surface. The raster receives them when
    // the next path is filled, which is why a fill stands between each change and the check of its
    // effect.
    t->SetAlpha(0.5);
    t->SetAlphaIsShape(false);
    t->SetBlendMode(REN::eBlendMultiply);
    EXPECT_EQ(f.raster.GetConstantAlpha(), 255); // seen at the next fill
    ASSERT_TRUE(FillRect(f.surface.Get(), f.spaces.Gray(), Color({0}), 0, 0, 1, 1));
    // An alpha of 0.5 becomes 0.5 * 255 = 127.5, rounded to 128. As alpha is not shape here, the
    // constant shape stays at 255.
    EXPECT_EQ(f.raster.GetConstantAlpha(), 128);
    EXPECT_EQ(f.raster.GetConstantShape(), 255);
    EXPECT_EQ(f.raster.GetBlendMode(), REN::eBlendMultiply);
    // Multiplying black with white gives black, laid over white with alpha 128, so about 255 - 128
    // = 127 remains.
    EXPECT_NEAR(f.Gray(0, 0), 127, 1);
    // The same 0.5 now has to arrive as the constant shape instead of the constant alpha, without
    // another call to SetAlpha.
    t->SetAlphaIsShape(true);
    ASSERT_TRUE(FillRect(f.surface.Get(), f.spaces.Gray(), Color({0}), 0, 0, 1, 1));
    EXPECT_EQ(f.raster.GetConstantShape(), 128);
    EXPECT_EQ(t->GetOpaqueClear(), 1);
    EXPECT_EQ(t->GetAccumulate(), 1);
    // A soft mask that is no CSoftMask counts as none.
    REN::CSurface notAMask(&f.cache, f.spaces.Gray(), 8, 8, 0);
    t->SetSoftMask(&notAMask);
    ASSERT_TRUE(FillRect(f.surface.Get(), f.spaces.Gray(), Color({0}), 0, 0, 1, 1));
    EXPECT_EQ(f.raster.GetSoftMask(), nullptr);
    BSE::CObjectPtr<REN::CSoftMask> mask = new REN::CSoftMask(f.raster);
    t->SetSoftMask(mask.Get());
    ASSERT_TRUE(FillRect(f.surface.Get(), f.spaces.Gray(), Color({0}), 0, 0, 1, 1));
    EXPECT_EQ(f.raster.GetSoftMask(), mask.Get());
    // FillColor clears the raster; SetOpaque reaches it at once.
    REN::CDeviceColor c;
    const unsigned char v = 9;
    c.SetBytes(&v, 1);
    // Pixel (5, 5) lies outside the one-pixel fills above, so the 9 can come only from FillColor,
    // which also makes the pixel opaque.
    t->FillColor(c);
    EXPECT_EQ(f.Gray(5, 5), 9);
    EXPECT_EQ(f.raster.GetPixel(5, 5)[0], 255);
    t->SetOpaque(0);
    EXPECT_EQ(f.raster.IsOpaque(), 0);
    // With alpha forced to 0 the old gray 9 has no weight, so compositing on white must give 255.
    f.raster.GetPixel(5, 5)[0] = 0;
    t->CompositeOnWhite();
    EXPECT_EQ(f.Gray(5, 5), 255);
}

TEST(EngineSurface, TransferTableIsHandedOnAtTheFill) {
    CFixture f;
    // Each entry is 200, so the result does not depend on which entry the raster looks up: black
    // goes in and 200 comes out.
    unsigned char transfer[4 * 256];
    for (int i = 0; i < 4 * 256; ++i)
        transfer[i] = 200;
    f.surface->SetTransfer(transfer);
    EXPECT_EQ(f.raster.GetTransfer(), nullptr);
    ASSERT_TRUE(FillRect(f.surface.Get(), f.spaces.Gray(), Color({0}), 0, 0, 1, 1));
    // The raster holds the very pointer that was set, not a copy, so the array has to stay alive
    // for as long as fills may use it.
    EXPECT_EQ(f.raster.GetTransfer(), transfer);
    EXPECT_EQ(f.Gray(0, 0), 200);
}

TEST(EngineSurface, PlainSurfaceOverASoftMask) {
    CFixture f;
    BSE::CObjectPtr<REN::CSoftMask> mask = new REN::CSoftMask(&f.cache, 4, 4);
    // The soft mask is both the target and the source of the generator. Its pixels are one byte
    // wide, so the uncoloured generator that is refused on the gray surface with alpha fits here.
    BSE::CObjectPtr<EREI::ISurface> s = EREI::CreateSurface(0, mask.Get(), nullptr, 1);
    // The plain surface copies generated bytes: a one-byte generator's pixels.
    EREI::CColGenPtr g = s->GetColGenFactory()->CreateUncoloredImage(mask.Get(), REN::CImageAccessor(), 0);
    REN::CPathStream path = DeviceRect(0, 0, 2, 2);
    EXPECT_TRUE(s->FillPath(path, 0, g.Get()));
    EXPECT_EQ(mask->GetData()[0], 255);
}

TEST(EngineSurface, OpenGLStubsPaintNothing) {
    CFixture f;
    auto* copy = new REN::CTransparentSurface(&f.cache, 0, 1, 0, f.spaces.Gray(), 8, 8, 0);
    BSE::CObjectPtr<EREI::ISurface> gl =
        EREI::CreateTransparentSurface(2, &f.raster, nullptr, 1, 1, 1.0, nullptr, 0, 1, 1, 1, copy);
    ASSERT_TRUE(gl);
    // The transparent stub has a CPU colour-generator factory nevertheless.
    EREI::CColGenPtr black = gl->GetColGenFactory()->CreateSolid(Color({0}), f.spaces.Gray());
    ASSERT_TRUE(black);
    REN::CPathStream path = DeviceRect(0, 0, 8, 8);
    // The generator is a valid one, so the refusal comes from the stub itself and not from a
    // missing colour.
    EXPECT_FALSE(gl->FillPath(path, 0, black.Get()));
    // The zero serves as a marker. The stub accepts the attribute calls below, but the raster must
    // keep this byte and its white pixels.
    f.raster.GetPixel(1, 1)[0] = 0;
    Attributes(gl.Get())->SetOpaque(0);
    Attributes(gl.Get())->CompositeOnWhite();
    Attributes(gl.Get())->RemoveBackdrop();
    EXPECT_EQ(f.raster.GetPixel(1, 1)[0], 0);
    EXPECT_EQ(f.Gray(4, 4), 255);
    REN::CSurface plain(&f.cache, f.spaces.Gray(), 4, 4, 0);
    BSE::CObjectPtr<EREI::ISurface> glPlain = EREI::CreateSurface(2, &plain, nullptr, 1);
    // The plain stub still returns a factory object, so callers can use it without a null check.
    // What its creation methods return is an empty pointer.
    EREI::IColGenFactory* none = glPlain->GetColGenFactory();
    EXPECT_FALSE(none->CreateSolid(Color({0}), f.spaces.Gray()));
    EXPECT_FALSE(none->CreateImage(&plain, REN::CImageAccessor(), 0));
    EXPECT_FALSE(none->CreateXObject(&plain, 0, 0));
    EXPECT_FALSE(none->CreateType1Shading(f.spaces.Gray(), BSE::CTransformMatrix(), DOC::CColorValue(), nullptr, nullptr));
    EXPECT_FALSE(glPlain->FillPath(path, 0, black.Get()));
}

// Matches the signature of the glyph entry in the constructor table. It ignores the glyph surface
// and the position, since the test only asks whether the entry is called.
REN::CSpanGenerator* MakeGlyph(REN::ISurface* target, REN::ISurface*, double, double) {
    return new REN::CSolidColorSpanGenerator(target, nullptr, DOC::CColorValue());
}

TEST(EngineSurface, RendererGeneratorsComeFromTheConstructorTable) {
    CFixture f;
    EREI::IColGenFactory* factory = f.surface->GetColGenFactory();
    // Not installed: not available.
    EXPECT_FALSE(factory->CreateLuminosity(&f.raster, REN::CImageAccessor(), nullptr, DOC::CColorValue()));
    EXPECT_FALSE(factory->CreateAlpha(&f.raster, REN::CImageAccessor(), nullptr));
    EXPECT_FALSE(factory->CreateXObject(&f.raster, 0, 0));
    EXPECT_FALSE(factory->CreateGlyph(&f.raster, 0, 0));
    EXPECT_FALSE(factory->CreateType2Shading(f.spaces.Gray(), BSE::CRect(), BSE::CTransformMatrix(), DOC::CColorValue(),
                                             nullptr, false, false, nullptr));
    EXPECT_FALSE(factory->CreateType5Shading(f.spaces.Gray(), BSE::CRect(), BSE::CTransformMatrix(), DOC::CColorValue(),
                                             nullptr, 2));
    EREI::SColGenConstructors table;
    table.pfnGlyph = MakeGlyph;
    EREI::SetColGenConstructors(&table);
    EREI::CColGenPtr glyph = factory->CreateGlyph(&f.raster, 1, 2);
    // The table is installed through a free function and so is shared by all factories. It is
    // removed before the first assertion that could leave the test, so that a failure cannot carry
    // this local table into later tests.
    EREI::SetColGenConstructors(nullptr);
    ASSERT_TRUE(glyph);
    // The factory wraps the generator built by the table entry in its own CPU class and does not
    // hand it out directly.
    EXPECT_NE(dynamic_cast<EREI::CGlyphColGenCpu*>(glyph.Get()), nullptr);
    // The same factory object refused, then delivered, and now refuses again, so the table is
    // consulted at each call and not when the factory is made.
    EXPECT_FALSE(factory->CreateGlyph(&f.raster, 1, 2));
}

} // namespace
