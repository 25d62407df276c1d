// The span generators of the page renderer, case by case: axial and radial arithmetic (coincident
// points, extension, background, circles of radius 0 and circles touching from inside),
// function-based Domain, the Gouraud vertex order and rows, glyph placement, rendered forms at
// an offset with coverage, soft masks from alpha and luminosity with transfer functions and
// backdrops, clamped tables, and the constructors the engine's factory builds them through.
#include <gtest/gtest.h>

#include <memory>

#include "colour/function.h"
#include "paint_test_util.h"
#include "render/patterns.h"
#include "render/spangenerators.h"

namespace {

using BSE::CObjectPtr;
using BSE::CRect;
using BSE::CTransformMatrix;
using REN::CSpan;

// Each test declares this before the surfaces and renderers that use its colour spaces, so the
// language destroys the document after them. Keep that order in new tests.
struct SDoc {
    doctest::SOpened m_doc{contenttest::PagePdf("", "")};
    // Number 0 gives a space of one component and 1 a space of three. That fixes the stride the
    // tests index with: two leading bytes, then the components, so 3 bytes a pixel for space 0 and
    // 5 for space 1.
    DOC::IColorSpace* Space(int n) { return PDF::CColorSpace::AsInterface(m_doc->GetStandardColorSpace(n)); }
    PDF::CDocument* Get() { return m_doc.m_pDocument.get(); }
};

// The surface gets the address of m_cache, so the cache must stay declared first: it is then built
// before the surface and destroyed after it. Moving an SSurface would leave the surface with the
// address of the old cache.
struct SSurface {
    REN::CColorTransformCache m_cache;
    std::unique_ptr<REN::CTransparentSurface> m_p;
    SSurface(DOC::IColorSpace* pSpace, int w, int h)
        : m_p(new REN::CTransparentSurface(&m_cache, 0, 1, 0, pSpace, w, h, 0)) {}
    REN::CTransparentSurface* operator->() { return m_p.get(); }
    REN::CTransparentSurface* Get() { return m_p.get(); }
};

// A run of n pixels starting at x. The row is not part of it; the tests hand that to Generate
// separately. Coverage 255 is a fully covered run, and smaller values are expected to come back in
// the first byte of each painted pixel.
CSpan Span(int x, int n, int coverage = 255) {
    CSpan s;
    s.x = x;
    s.length = n;
    s.coverage = coverage;
    return s;
}

// The component count is set along with the value. Where a test wants no background it passes a
// default-constructed colour instead, which is not the same as Gray(0), a black one.
DOC::CColorValue Gray(double g) {
    DOC::CColorValue c;
    c.m_nCount = 1;
    c.m_aComponents[0] = g;
    return c;
}

DOC::CColorValue Rgb(double r, double g, double b) {
    DOC::CColorValue c;
    c.m_nCount = 3;
    c.m_aComponents[0] = r;
    c.m_aComponents[1] = g;
    c.m_aComponents[2] = b;
    return c;
}

// A table running from black to white.
std::vector<DOC::CColorValue> GrayRamp() {
    // The generators receive only the bare data pointer, so the length of 256 is an unchecked
    // agreement. Entry i holds i / 255, so the gray byte of a painted pixel shows which entry was
    // picked.
    std::vector<DOC::CColorValue> t(256);
    for (int i = 0; i < 256; ++i)
        t[i] = Gray(i / 255.0);
    return t;
}

using painttest::Parse;

// Start and end are both (3, 3), so the axis has no direction and no length. Both extend flags are
// off, yet pixels on either side of x = 3 must be painted with entry 0, limited by the BBox alone.
TEST(SpanGenerators, AxialCoincidentPointsTakeTheFirstEntry) {
    SDoc d;
    SSurface target(d.Space(0), 8, 4);
    const std::vector<DOC::CColorValue> table = GrayRamp();
    const double coords[4] = {3, 3, 3, 3};
    // The BBox (device = shading space here) covers columns 0..4 of every row.
    CObjectPtr<PDF::CType2ShadingPatternGenerator> g(new PDF::CType2ShadingPatternGenerator(
        target.Get(), d.Space(0), CRect(0, 0, 5, 10), CTransformMatrix(), DOC::CColorValue(), coords, false, false,
        table.data()));
    // The squared length is 0 here. The expected 1 takes the place of 1 / 0 and keeps the
    // parameter finite.
    EXPECT_EQ(g->GetInverseSquaredLength(), 1);
    const unsigned char* p = g->Generate(1, Span(0, 8, 200));
    ASSERT_NE(p, nullptr);
    for (int x = 0; x < 8; ++x) {
        SCOPED_TRACE(x);
        if (x < 5) {
            EXPECT_EQ(p[3 * x], 200); // the run's coverage
            EXPECT_EQ(p[3 * x + 2], g->GetTableEntry(0)[2]);
        } else {
            EXPECT_EQ(p[3 * x], 0); // outside the BBox
        }
    }
}

// The axis runs from x = 4 to x = 12, so a pixel has t = (x + 0.5 - 4) / 8. Pixel 1 gives t =
// -0.3125 and pixel 14 gives t = 1.3125, one beyond each end. The empty rectangle passed as BBox
// clips nothing.
TEST(SpanGenerators, AxialExtendAndBackground) {
    SDoc d;
    SSurface target(d.Space(0), 16, 1);
    const std::vector<DOC::CColorValue> table = GrayRamp();
    const double coords[4] = {4, 0, 12, 0};
    // An extended side takes the end colour of the table even when a background is set; the
    // background fills only a side that is not extended. In the last case pixel 1 is therefore
    // black from the extension and pixel 14 is 128 from the background.
    struct SCase {
        bool e0, e1;
        bool bBackground;
        int before, after; // expected alpha and gray of pixel 1 and pixel 14 (-1: alpha 0)
    } cases[] = {
        {false, false, false, -1, -1},
        {true, true, false, 0, 255},
        {false, false, true, 128, 128},
        {true, false, true, 0, 128},
    };
    for (const SCase& c : cases) {
        // The trace number packs the flags as bits, so a failure under 5 means extension at the
        // start plus a background.
        SCOPED_TRACE(c.e0 * 1 + c.e1 * 2 + c.bBackground * 4);
        // The background 0.5019608 is 128 / 255 rounded up slightly, so it becomes 128 whether the
        // conversion truncates or rounds.
        CObjectPtr<PDF::CType2ShadingPatternGenerator> g(new PDF::CType2ShadingPatternGenerator(
            target.Get(), d.Space(0), CRect(), CTransformMatrix(), c.bBackground ? Gray(0.5019608) : DOC::CColorValue(),
            coords, c.e0, c.e1, table.data()));
        const unsigned char* p = g->Generate(0, Span(0, 16, 255));
        // Unpainted pixels must have a zero colour as well as zero alpha. Painted ones, background
        // included, carry the full coverage of the run.
        auto check = [&](int x, int expected) {
            if (expected < 0) {
                EXPECT_EQ(p[3 * x], 0);
                EXPECT_EQ(p[3 * x + 2], 0);
            } else {
                EXPECT_EQ(p[3 * x], 255);
                EXPECT_EQ(p[3 * x + 2], expected);
            }
        };
        check(1, c.before);
        check(14, c.after);
        // Inside: pixel 7 has its centre at t = 3.5 / 8.
        EXPECT_EQ(p[3 * 7 + 2], static_cast<int>(3.5 / 8 * 255));
    }
}

TEST(SpanGenerators, RadialCases) {
    SDoc d;
    SSurface target(d.Space(0), 20, 20);
    const std::vector<DOC::CColorValue> table = GrayRamp();
    {
        // Both radii 0 at one centre: only the background shows.
        const double coords[6] = {10, 10, 0, 10, 10, 0};
        // Both extend flags are on, so this also shows that extending two circles of radius 0
        // paints nothing over the background.
        CObjectPtr<PDF::CType3ShadingPatternGenerator> g(new PDF::CType3ShadingPatternGenerator(
            target.Get(), d.Space(0), CRect(), CTransformMatrix(), Gray(0.2), coords, true, true, table.data()));
        for (int y = 0; y < 20; ++y) {
            const unsigned char* p = g->Generate(y, Span(0, 20));
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(p[3 * x + 2], g->GetBackground()[2]) << x << "," << y;
        }
    }
    {
        // Concentric circles 2 and 10: t = (r − 2) / 8; outside without Extend nothing.
        const double coords[6] = {0, 0, 2, 0, 0, 10};
        // The shift by -0.5 moves pixel centres onto whole coordinates: pixel x of row 0 lies at
        // (x, 0) and its distance from the centre is exactly x. Pixel 0 then has t = -0.25, pixel
        // 6 has t = 0.5 and pixel 12 has t = 1.25, so only pixel 6 of these is painted.
        CObjectPtr<PDF::CType3ShadingPatternGenerator> g(new PDF::CType3ShadingPatternGenerator(
            target.Get(), d.Space(0), CRect(), CTransformMatrix(1, 0, 0, 1, -0.5, -0.5), DOC::CColorValue(), coords,
            false, false, table.data()));
        const unsigned char* p = g->Generate(0, Span(0, 20));
        EXPECT_EQ(p[0], 0);                            // r = 0: inside the first circle
        EXPECT_EQ(p[3 * 6 + 2], static_cast<int>(0.5 * 255)); // r = 6
        EXPECT_EQ(p[3 * 12], 0);                       // r = 12
    }
    {
        // The first circle touches the second from inside (A = 0): the linear solution.
        const double coords[6] = {0, 0, 0, 10, 0, 10};
        // The circle at t has centre (10t, 0) and radius 10t. Putting a point (u, v) on it cancels
        // the t² terms and leaves u² + v² = 20tu, so the usual quadratic solution would divide by
        // 0.
        CObjectPtr<PDF::CType3ShadingPatternGenerator> g(new PDF::CType3ShadingPatternGenerator(
            target.Get(), d.Space(0), CRect(), CTransformMatrix(1, 0, 0, 1, -0.5, -0.5), DOC::CColorValue(), coords,
            false, false, table.data()));
        const unsigned char* p = g->Generate(0, Span(0, 20));
        // (5, 0): t = (u² + v²) / (2 · 10 · u) = 0.25.
        EXPECT_EQ(p[3 * 5], 255);
        // 0.25 * 255 is 63.75, and the expected byte is 63 because the table index is truncated,
        // not rounded.
        EXPECT_EQ(p[3 * 5 + 2], static_cast<int>(0.25 * 255));
        // (19, 0): t = 0.95; (20, 0) lies on the last circle.
        EXPECT_EQ(p[3 * 19 + 2], static_cast<int>(0.95 * 255));
    }
}

// C0 equals C1, so the function gives 0.25 for whatever input and only the Domain decides what
// differs between pixels. The row's centre at y = 0.5 is well within -10..10, which leaves the x
// limits 2 and 6 as the thing tested.
TEST(SpanGenerators, FunctionBasedDomain) {
    SDoc d;
    SSurface target(d.Space(0), 10, 1);
    PDF::CObjectPtr pFn = Parse("<< /FunctionType 2 /Domain [0 100] /C0 [0.25] /C1 [0.25] /N 1 >>");
    const double domain[4] = {2, 6, -10, 10};
    CObjectPtr<PDF::CType1ShadingPatternGenerator> g(new PDF::CType1ShadingPatternGenerator(
        target.Get(), d.Space(0), CTransformMatrix(), DOC::CColorValue(), domain, PDF::CFunction::Create(pFn.Get())));
    const unsigned char* p = g->Generate(0, Span(0, 10));
    for (int x = 0; x < 10; ++x) {
        SCOPED_TRACE(x);
        // The pixel centre is what counts: centres 2.5 to 5.5 are inside, so pixels 2 to 5 are
        // painted. No centre falls on 2 or 6, so the test does not settle whether the limits
        // themselves belong to the Domain.
        const bool bInside = x + 0.5 >= 2 && x + 0.5 <= 6;
        EXPECT_EQ(p[3 * x], bInside ? 255 : 0);
        EXPECT_EQ(p[3 * x + 2], bInside ? 63 : 0);
    }
}

// All three vertices lie on row 5, so the triangle has no area. The expected run goes from the
// second vertex at x = 3 to the third at x = 9; the order given to SetTriangle therefore matters.
TEST(SpanGenerators, GouraudTieRuleOnOneRow) {
    SDoc d;
    SSurface target(d.Space(0), 16, 10);
    CObjectPtr<PDF::CGouraudSpanGenerator> g(new PDF::CGouraudSpanGenerator(target.Get(), d.Space(0)));
    PDF::CGouraudSpanGenerator::SVertex a, b, c;
    a.x = 1, a.y = 5, a.color = Gray(1);
    b.x = 3, b.y = 5, b.color = Gray(0);
    c.x = 9, c.y = 5, c.color = Gray(0.6);
    g->SetTriangle(a, b, c);
    EXPECT_EQ(g->GetFirstRow(), 5);
    EXPECT_EQ(g->GetLastRow(), 5);
    // Rows outside first to last give a null pointer, not a row of zeros, so a caller has to check
    // the result before reading it.
    EXPECT_EQ(g->Generate(4, Span(0, 16)), nullptr);
    EXPECT_EQ(g->Generate(6, Span(0, 16)), nullptr);
    const unsigned char* p = g->Generate(5, Span(0, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[3 * 2], 0); // the first vertex plays no part
    EXPECT_EQ(p[3 * 10], 0);
    // Starting below 0 lets the first pixel be black. After that the gray may only rise, from
    // black towards 0.6 * 255 = 153; any share of the white first vertex could push it above that
    // limit.
    int last = -1;
    for (int x = 3; x <= 9; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(p[3 * x], 255);
        EXPECT_LE(p[3 * x + 2], 153);
        EXPECT_GE(p[3 * x + 2], last);
        last = p[3 * x + 2];
    }
    // One pixel step is 153 / 6 = 25.5, so the limit of 15 leaves room for sampling half a pixel
    // off the vertex, about 12.75, but not for a whole step.
    EXPECT_LE(p[3 * 3 + 2], 15); // near the second vertex's black
    EXPECT_EQ(p[3 * 9 + 2], 153);
}

// Equal vertex colours make any rounding drift in the interpolation visible: each painted pixel
// must be exactly red 255 and green 0.
TEST(SpanGenerators, GouraudTriangleRows) {
    SDoc d;
    SSurface target(d.Space(1), 20, 20);
    CObjectPtr<PDF::CGouraudSpanGenerator> g(new PDF::CGouraudSpanGenerator(target.Get(), d.Space(1)));
    PDF::CGouraudSpanGenerator::SVertex a, b, c;
    a.x = 2, a.y = 2.5, a.color = Rgb(1, 0, 0);
    b.x = 18, b.y = 2.5, b.color = Rgb(1, 0, 0);
    c.x = 10, c.y = 17.2, c.color = Rgb(1, 0, 0);
    g->SetTriangle(a, b, c);
    // The row range is rounded outwards: 2.5 goes down to 2 and 17.2 goes up to 18. The loop below
    // leaves out these two edge rows.
    EXPECT_EQ(g->GetFirstRow(), 2);
    EXPECT_EQ(g->GetLastRow(), 18);
    // A uniform colour stays exact; the painted part narrows towards the apex.
    int previous = 100;
    for (int y = 3; y <= 17; ++y) {
        const unsigned char* p = g->Generate(y, Span(0, 20));
        ASSERT_NE(p, nullptr) << y;
        int n = 0;
        for (int x = 0; x < 20; ++x)
            if (p[5 * x]) {
                ++n;
                EXPECT_EQ(p[5 * x + 2], 255);
                EXPECT_EQ(p[5 * x + 3], 0);
            }
        // The base is at the top and the apex at the bottom, so a later row may never be wider
        // than the one before. The starting value 100 exceeds the row width of 20 and lets the
        // first row pass.
        EXPECT_LE(n, previous) << y;
        previous = n;
    }
}

// The glyph surface has one byte a pixel, holding 10, 20, 30 in its first row and 40, 50, 60 in
// its second, so each value tells which glyph pixel it came from.
TEST(SpanGenerators, GlyphPosition) {
    SDoc d;
    REN::CColorTransformCache cache;
    REN::CSurface glyph(&cache, d.Space(0), 3, 2, 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            glyph.GetPixel(x, y)[0] = static_cast<unsigned char>(10 * (y * 3 + x + 1));
    // Positions round to the nearest pixel with halves going up, as floor(v + 0.5) does: 2.5 gives
    // 3 and -0.5 gives 0. std::round would give -1 for the latter and shift the glyph.
    struct SCase {
        double x, y;
        int left, top;
    } cases[] = {{2.5, 1.2, 3, 1}, {-0.5, -0.5, 0, 0}, {-1.7, 0.49, -2, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.x);
        CObjectPtr<PDF::CGlyphSpanGenerator> g(new PDF::CGlyphSpanGenerator(&glyph, c.x, c.y));
        EXPECT_EQ(g->GetLeft(), c.left);
        EXPECT_EQ(g->GetTop(), c.top);
        const unsigned char* p = g->Generate(c.top + 1, Span(0, 8));
        for (int x = 0; x < 8; ++x) {
            const int gx = x - c.left;
            // With left = -2 only the last glyph column is visible: x = 0 maps to gx = 2 and must
            // read 60. This catches a copy that ignores the part cut off at the start of the run.
            EXPECT_EQ(p[x], gx >= 0 && gx < 3 ? 10 * (3 + gx + 1) : 0) << x;
        }
        // Row top + 2 is just below the two-row glyph and must read as zero coverage from a valid
        // buffer. The index is the middle glyph column, or 0 where that column would be negative.
        EXPECT_EQ(g->Generate(c.top + 2, Span(0, 8))[c.left + 1 >= 0 ? c.left + 1 : 0], 0);
    }
}

// Red encodes the source column and green the source row, so a wrong offset in either direction
// shows up in the bytes.
TEST(SpanGenerators, RenderedFormAtAnOffset) {
    SDoc d;
    SSurface target(d.Space(1), 10, 10);
    SSurface source(d.Space(1), 4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            unsigned char* p = source->GetPixel(x, y);
            p[0] = p[1] = 255;
            p[2] = static_cast<unsigned char>(x * 50);
            p[3] = static_cast<unsigned char>(y * 50);
            p[4] = 7;
        }
    CObjectPtr<PDF::CXObjectSpanGenerator> g(new PDF::CXObjectSpanGenerator(target.Get(), source.Get(), 2, 1));
    // Target row 2 less the offset 1 is source row 1, hence green 50. The coverage 128 lowers only
    // the alpha; the colour bytes must come through unscaled.
    const unsigned char* p = g->Generate(2, Span(0, 10, 128));
    for (int x = 0; x < 10; ++x) {
        SCOPED_TRACE(x);
        const bool bInside = x >= 2 && x < 6;
        EXPECT_EQ(p[5 * x], bInside ? 128 : 0);
        EXPECT_EQ(p[5 * x + 2], bInside ? (x - 2) * 50 : 0);
        EXPECT_EQ(p[5 * x + 3], bInside ? 50 : 0);
    }
    // The form covers rows 1 to 3. Column 3 is inside it horizontally, so on rows 0 and 4 only the
    // row can make the pixel empty.
    EXPECT_EQ(g->Generate(0, Span(0, 10))[5 * 3], 0);
    EXPECT_EQ(g->Generate(4, Span(0, 10))[5 * 3], 0);
}

TEST(SpanGenerators, SoftMaskFromLuminosityAndAlpha) {
    SDoc d;
    SSurface source(d.Space(1), 4, 1);
    // Pixel 0 transparent; 1 opaque RGB (200, 100, 50); 2 half transparent white; 3 opaque black.
    const unsigned char pixels[4][5] = {{0, 0, 0, 0, 0}, {255, 255, 200, 100, 50}, {128, 128, 255, 255, 255},
                                        {255, 255, 0, 0, 0}};
    for (int x = 0; x < 4; ++x)
        std::memcpy(source->GetPixel(x, 0), pixels[x], 5);
    // With N = 2 the function is t², which differs clearly from the identity, so a transfer
    // function that was skipped or applied twice would be noticed.
    PDF::CObjectPtr pSquare = Parse("<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >>");
    std::unique_ptr<PDF::CFunction> pTransfer(PDF::CFunction::Create(pSquare.Get()));
    ASSERT_NE(pTransfer, nullptr);
    unsigned char square[256];
    PDF::MakeTransferTable(pTransfer.get(), square);
    {
        // Over a white backdrop a transparent source gives table[255].
        CObjectPtr<PDF::CLuminositySpanGenerator> g(
            new PDF::CLuminositySpanGenerator(source.Get(), REN::CImageAccessor(), pTransfer.get(), Rgb(1, 1, 1)));
        const unsigned char* p = g->Generate(0, Span(0, 4));
        EXPECT_EQ(p[0], square[255]);
        // The weighted sum is (61200 + 60100 + 5800 + 512) >> 10 = 124, where 512 rounds to
        // nearest. The transfer table is applied after this, to the luminosity and not to the
        // separate components.
        EXPECT_EQ(p[1], square[(200 * 306 + 100 * 601 + 50 * 116 + 512) >> 10]);
        // Half transparent white over the white backdrop is still white, so the source alpha must
        // not darken the mask.
        EXPECT_EQ(p[2], square[255]);
        EXPECT_EQ(p[3], square[0]);
    }
    {
        // Over black without a transfer function the identity.
        CObjectPtr<PDF::CLuminositySpanGenerator> g(
            new PDF::CLuminositySpanGenerator(source.Get(), REN::CImageAccessor(), nullptr, Rgb(0, 0, 0)));
        const unsigned char* p = g->Generate(0, Span(0, 4));
        EXPECT_EQ(p[0], 0);
        // White at alpha 128 over black leaves 128: here the source alpha turns into luminosity
        // through the backdrop.
        EXPECT_EQ(p[2], PDF::Div255(255 * 128));
    }
    {
        // The alpha mask takes no backdrop and ignores colour. Pixel 2 has alpha 128, and its
        // square 255 * (128 / 255)² = 64.25 gives 64.
        CObjectPtr<PDF::CAlphaSpanGenerator> g(
            new PDF::CAlphaSpanGenerator(source.Get(), REN::CImageAccessor(), pTransfer.get()));
        const unsigned char* p = g->Generate(0, Span(0, 4));
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[1], 255);
        EXPECT_EQ(p[2], static_cast<int>(255 * (128 / 255.0) * (128 / 255.0)));
    }
}

TEST(SpanGenerators, TablesClampFunctionsWithoutRange) {
    // 2t − 0.5 runs from −0.5 to 1.5: the bytes stay within 0..255 instead of wrapping.
    PDF::CObjectPtr pFn = Parse("<< /FunctionType 2 /Domain [0 1] /C0 [-0.5] /C1 [1.5] /N 1 >>");
    std::unique_ptr<PDF::CFunction> f(PDF::CFunction::Create(pFn.Get()));
    ASSERT_NE(f, nullptr);
    unsigned char table[256];
    PDF::MakeTransferTable(f.get(), table);
    // The function crosses 0 at t = 0.25 and 1 at t = 0.75, near entries 64 and 191. Entry 40
    // would be about -0.19 and entry 230 about 1.30, both well inside the clamped parts.
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[40], 0);
    EXPECT_EQ(table[255], 255);
    EXPECT_EQ(table[230], 255);
    // A byte that wrapped would show as a drop between neighbouring entries, so this covers the
    // entries not checked by value.
    for (int i = 1; i < 256; ++i)
        ASSERT_GE(table[i], table[i - 1]) << i;

    // The colour table of an axial shading from the same function.
    SDoc d;
    painttest::SPageRenderer r(d.Get(), 10, 10, 0);
    PDF::CObjectPtr pShading = Parse("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 10 0] /Function "
                                     "<< /FunctionType 2 /Domain [0 1] /C0 [-0.5] /C1 [1.5] /N 1 >> >>");
    EREI::CColGenPtr pGen;
    CRect box;
    PDF::CreateShadingColorGenerator(pGen, *r, pShading.Get(), box, r->GetTop().m_matrix, false);
    // The cast also proves that ShadingType 2 led to the axial generator. The pointer g is only
    // borrowed, so pGen has to stay alive while the table is read.
    auto* g = dynamic_cast<PDF::CType2ShadingPatternGenerator*>(painttest::SpanOf(pGen.Get()));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetTableEntry(0)[2], 0);
    // Entry 20 would be about -0.34 and entry 240 about 1.38 unclamped. The colour starts at byte
    // 2 of an entry, as it does in a pixel.
    EXPECT_EQ(g->GetTableEntry(20)[2], 0);
    EXPECT_EQ(g->GetTableEntry(255)[2], 255);
    EXPECT_EQ(g->GetTableEntry(240)[2], 255);
}

// This checks only that the factory can construct each kind; no row is generated. Each returned
// pointer object lives until the end of its statement, so the raw pointer is compared with null
// there and not kept.
TEST(SpanGenerators, FactoryBuildsThemOnceInstalled) {
    SDoc d;
    painttest::SPageRenderer r(d.Get(), 8, 8); // every renderer installs the constructors
    EREI::IColGenFactory* f = r->GetEngineSurface()->GetColGenFactory();
    ASSERT_NE(f, nullptr);
    REN::CColorTransformCache cache;
    REN::CSurface glyph(&cache, d.Space(0), 2, 2, 1);
    EXPECT_NE(f->CreateGlyph(&glyph, 1, 1).Get(), nullptr);
    SSurface source(d.Space(1), 4, 4);
    EXPECT_NE(f->CreateXObject(source.Get(), 0, 0).Get(), nullptr);
    EXPECT_NE(f->CreateAlpha(source.Get(), REN::CImageAccessor(), nullptr).Get(), nullptr);
    EXPECT_NE(f->CreateLuminosity(source.Get(), REN::CImageAccessor(), nullptr, Rgb(0, 0, 0)).Get(), nullptr);
    const std::vector<DOC::CColorValue> table = GrayRamp();
    // One array serves both calls below: the axial shading takes the first four numbers as the
    // axis (0, 0) to (1, 0), the radial one takes all six as concentric circles of radius 1 and 4.
    const double coords[6] = {0, 0, 1, 0, 0, 4};
    EXPECT_NE(f->CreateType2Shading(d.Space(0), CRect(), CTransformMatrix(), DOC::CColorValue(), coords, false, false,
                                    table.data())
                  .Get(),
              nullptr);
    EXPECT_NE(f->CreateType3Shading(d.Space(0), CRect(), CTransformMatrix(), DOC::CColorValue(), coords, false, false,
                                    table.data())
                  .Get(),
              nullptr);
    const double domain[4] = {0, 1, 0, 1};
    // A null function is enough to construct the generator, which is all that is tested here.
    EXPECT_NE(f->CreateType1Shading(d.Space(0), CTransformMatrix(), DOC::CColorValue(), domain, nullptr).Get(),
              nullptr);
    // Meshes wait for their data reader.
    EXPECT_EQ(f->CreateType4Shading(d.Space(0), CRect(), CTransformMatrix(), DOC::CColorValue(), nullptr).Get(),
              nullptr);
}

} // namespace
