// Hostile geometry: every stage stays bounded in time and memory and never crashes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../../base/trace_capture.h"
#include "coverage.h"
#include "render/engine/clip.h"
#include "render/engine/stroke.h"

using namespace REN;
using BSE::CVertex;
using rentest::CCoverageSurface;
using rentest::Rect;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A single bad coordinate discards the whole path, including the finite rectangle added before it.
// Cutting out just the bad vertex would join its neighbours and paint a shape nobody asked for.
TEST(Hostile, NonFiniteCoordinatesMakeThePathEmpty) {
    for (double bad : {kNaN, kInf, -kInf}) {
        // The capture is created before AddPath and anew for each bad value, so every round has to
        // produce its own message.
        pdfa_test::CTraceCapture trace;
        CPathStream p = Rect(1, 1, 8, 8);
        p.MoveTo(2, 2);
        p.LineTo(bad, 3);
        p.LineTo(4, 4);
        CRasterizer r;
        r.SetSize(10, 10);
        r.AddPath(p);
        EXPECT_EQ(r.GetCellCount(), 0);
        r.Rewind();
        EXPECT_EQ(r.GetNextScanline(), nullptr);
        EXPECT_TRUE(trace.Has("D", "Renderer", "Path with a non-finite coordinate ignored"));
        // The intersector answers an empty path as well.
        CPathStream clip;
        clip.MoveTo(0, 0);
        clip.LineTo(10, 0);
        clip.LineTo(0, 10);
        clip.ClosePath();
        CPathIntersector in;
        CPathStream out;
        unsigned char eo = 0;
        // An ignored path is not an error for the intersector: it returns true with an empty
        // result, whether the bad path is the subject or the clip.
        EXPECT_TRUE(in.Intersect(p, false, clip, false, out, 0, eo));
        EXPECT_EQ(out.GetCount(), 0);
        EXPECT_TRUE(in.Intersect(clip, false, p, false, out, 0, eo));
        EXPECT_EQ(out.GetCount(), 0);
    }
}

TEST(Hostile, NonFiniteGeometryPassesTheConvertersAndIsRefusedAtTheEnd) {
    CPathStream p;
    p.MoveTo(0, 0);
    p.LineTo(5, 0);
    p.Bezier3To(kNaN, 1, 2, kInf, 9, 9);
    p.LineTo(kNaN, kNaN);
    p.LineTo(3, 3);
    p.ClosePath();
    // Each converter holds a pointer to the one before it: path, curves, dashes, stroke. The
    // sources are therefore declared first and have to outlive the converters that read from them.
    CCurveConverter curves(&p, 1.0);
    CDashConverter dash(&curves, 0.5);
    const double pattern[] = {1, 1};
    dash.SetDash(pattern, 2, 0);
    CStrokeConverter stroke(&dash, 0.5);
    stroke.SetLineWidth(kNaN);
    stroke.SetLineJoin(CStrokeConverter::eRoundJoin);
    stroke.SetLineCap(CStrokeConverter::eRoundCap);
    // Building the stream pulls all vertices through the chain. Comparisons with NaN are false, so
    // a loop that waits for a distance to be reached might not end; the bound on the count shows
    // that each stage stops.
    CPathStream out(stroke);
    EXPECT_LT(out.GetCount(), 10000);
    // The converters pass the bad values on, which leaves the rasterizer as the stage that has to
    // refuse them.
    EXPECT_FALSE(IsFinitePath(out));
    CRasterizer r;
    r.SetSize(10, 10);
    r.AddPath(out);
    EXPECT_EQ(r.GetCellCount(), 0);
}

TEST(Hostile, FarCoordinatesAreCutBeforeTheIntegerConversion) {
    {
        CCoverageSurface s(50, 40);
        CPathStream p = Rect(-1e12, -1e12, 1e12, 1e12);
        rentest::Fill(s, p, false);
        for (uint8_t v : s.Pixels())
            ASSERT_EQ(v, 255);
    }
    for (bool eo : {false, true}) {
        CCoverageSurface s(50, 40);
        CPathStream p = Rect(-1e12, 10, 1e12, 20.5);
        CPathStream q = Rect(-3e15, 15, 5, 30); // overlaps the first in rows 15..20
        p.Append(q);
        // The first rectangle covers rows 10 to 20.5 at full width, the second rows 15 to 30 up to
        // x = 5. Pixel (2, 17) lies in both, so even-odd empties it. Row 20 is half covered at x =
        // 25, giving 127.5, rounded to 128. Pixel (10, 25) is right of the second and below the
        // first.
        rentest::Fill(s, p, eo);
        EXPECT_EQ(s.At(25, 12), 255);
        EXPECT_EQ(s.At(25, 20), 128);
        EXPECT_EQ(s.At(2, 17), eo ? 0 : 255);
        EXPECT_EQ(s.At(2, 25), 255);
        EXPECT_EQ(s.At(10, 25), 0);
        EXPECT_EQ(s.At(25, 5), 0);
    }
    {
        // A thin diagonal far beyond the exact range still crosses the raster where it should.
        CCoverageSurface s(100, 100);
        // The two long edges are 1 apart in x at the far end and meet at the near end. The raster
        // lies halfway between, so the sliver is about 0.5 pixel wide there and touches pixel (i,
        // i) or its right neighbour. Requiring more than 90 of 100 rows leaves room for rounding.
        CPathStream p;
        p.MoveTo(-1e10, -1e10);
        p.LineTo(1e10 + 1, 1e10);
        p.LineTo(1e10, 1e10);
        p.ClosePath();
        rentest::Fill(s, p, false);
        int covered = 0;
        for (int i = 0; i < 100; ++i)
            covered += s.At(i, i) > 0 || (i + 1 < 100 && s.At(i + 1, i) > 0);
        EXPECT_GT(covered, 90);
    }
    CRasterizer r; // absurd sizes are limited
    // Too large a side is cut to the maximum and a negative one becomes 0, so later size
    // calculations work with bounded numbers.
    r.SetSize(1 << 30, -5);
    EXPECT_EQ(r.GetWidth(), kMaxRasterSide);
    EXPECT_EQ(r.GetHeight(), 0);
}

TEST(Hostile, ManyPiecesInOnePixelDoNotOverflow) {
    CPathStream p;
    p.MoveTo(2.1, 2.1);
    // The points alternate between (2.9, 2.9) and (2.1, 2.15). All segments stay inside pixel (2,
    // 2), so their contributions add up in one place.
    for (int i = 0; i < 200000; ++i)
        p.LineTo(i % 2 ? 2.9 : 2.1, i % 2 ? 2.9 : 2.15);
    CCoverageSurface s(5, 5);
    rentest::Fill(s, p, false);
    EXPECT_LE(s.At(2, 2), 255);
    EXPECT_EQ(s.At(0, 0), 0);
}

TEST(Hostile, LongDashedLineIsBounded) {
    pdfa_test::CTraceCapture trace;
    CPathStream p;
    p.MoveTo(0, 5);
    p.LineTo(1e9, 5);
    CDashConverter dash(&p, 1.0);
    // A period of 2 on a line of 1e9 would mean 5e8 dashes, so the limit has to step in.
    const double pattern[] = {1, 1};
    dash.SetDash(pattern, 2, 0);
    CStrokeConverter stroke(&dash, 1.0);
    stroke.SetLineWidth(1);
    CPathStream out(stroke);
    // A stroked dash without caps is a rectangle of 4 vertices. The extra 2 allow for the solid
    // remainder.
    EXPECT_LE(out.GetCount(), 4 * (kMaxDashesPerPath + 2));
    EXPECT_TRUE(trace.HasPrefix("Renderer", "Dash limit"));
    CCoverageSurface s(100, 10);
    rentest::Fill(s, out, false);
    EXPECT_EQ(s.At(0, 5), 128); // dashes of one pixel, half a pixel high in rows 4 and 5
    EXPECT_EQ(s.At(1, 5), 0);
    EXPECT_EQ(s.At(98, 4), 128);
    // The solid rest keeps a closed subpath's shape: no stray close back to the dash.
    CPathStream square;
    square.AddRectangle(0, 0, 1e6, 1e6);
    CDashConverter d2(&square, 1.0);
    const double tiny[] = {1, 1};
    d2.SetDash(tiny, 2, 0);
    CPathStream dashed(d2);
    EXPECT_LE(dashed.GetCount(), 2 * kMaxDashesPerPath + 8);
    const CVertex& last = dashed.GetData()[dashed.GetCount() - 1];
    EXPECT_EQ(last.x, 0);
    EXPECT_EQ(last.y, 0);
    // A closing flag would draw back to the most recent move, which belongs to the last piece and
    // not to the square's corner. The remainder therefore ends with a plain line to (0, 0).
    EXPECT_FALSE(last.IsClosing());
}

TEST(Hostile, LongDashedLineSkipsWhatLiesOutsideTheVisibleBox) {
    pdfa_test::CTraceCapture trace;
    CPathStream p;
    p.MoveTo(-1e9, 5);
    p.LineTo(1e9, 5);
    p.LineTo(1e9, -1e9);
    p.ClosePath();
    CDashConverter dash(&p, 1.0);
    const double pattern[] = {1, 1};
    dash.SetDash(pattern, 2, 0);
    // The box is the 100 by 10 raster widened by 2 on each side, so that dashes reaching in from
    // just outside are kept.
    dash.SetVisibleBox(BSE::CRect(-2, -2, 102, 12));
    CStrokeConverter stroke(&dash, 1.0);
    stroke.SetLineWidth(1);
    CPathStream out(stroke);
    // Only the first edge crosses the box. Its 104 units hold 52 dashes of 4 vertices, 208 in all,
    // below the bound of 240.
    EXPECT_LT(out.GetCount(), 4 * 60);
    EXPECT_FALSE(trace.HasPrefix("Renderer", "Dash limit"));
    CCoverageSurface s(100, 10);
    rentest::Fill(s, out, false);
    // Skipping must still advance the pattern. From -1e9 to 0 there are 5e8 whole periods, so a
    // dash begins exactly at x = 0.
    for (int x = 0; x < 100; ++x) // 2e9 is a whole number of patterns: dashes on even pixels
        ASSERT_EQ(s.At(x, 5), x % 2 ? 0 : 128) << x;
}

TEST(Hostile, PathologicalDashesStayBounded) {
    CPathStream p;
    p.MoveTo(0, 0);
    p.LineTo(1e12, 0);
    // A zero-length minimum dash with a tiny gap: steps that no longer move the point.
    CDashConverter dash(&p, 0.0);
    // Above 128 neighbouring doubles are about 2.8e-14 apart, so adding 1e-14 leaves the position
    // unchanged and only a count can end the loop. The phase of 1e300 likewise cannot be worked
    // off by subtracting one period at a time.
    const double pattern[] = {0, 1e-14};
    dash.SetDash(pattern, 2, 1e300);
    CPathStream out(dash);
    EXPECT_LE(out.GetCount(), 2 * kMaxDashesPerPath + 8);
}

TEST(Hostile, HugeCurvesAreFlattenedWithinBounds) {
    CPathStream p;
    p.MoveTo(0, 0);
    p.Bezier3To(1e15, 0, 1e15, 1e15, 1, 1);
    CCurveConverter one(&p, 1.0);
    CPathStream a(one);
    // Halving a curve up to the maximum depth gives at most 2 to that power pieces, plus the move.
    // The end point must be exact even when the depth limit is reached.
    EXPECT_LE(a.GetCount(), (1 << kMaxFlattenDepth) + 2);
    EXPECT_GT(a.GetCount(), 1000);
    EXPECT_EQ(a.GetData()[a.GetCount() - 1].x, 1);
    pdfa_test::CTraceCapture trace;
    CPathStream many;
    many.MoveTo(0, 0);
    for (int i = 0; i < 64; ++i)
        many.Bezier3To(1e15, 0, 1e15, 1e15, i, i);
    CCurveConverter conv(&many, 1.0);
    CPathStream b(conv);
    // The vertex budget is shared by all curves of the path. The bound lets one curve overrun it
    // and still leaves one vertex for each of the 64 curves, so the last end point (63, 63)
    // arrives.
    EXPECT_LE(b.GetCount(), kMaxFlattenedVertices + (1 << kMaxFlattenDepth) + 64);
    EXPECT_EQ(b.GetData()[b.GetCount() - 1].x, 63);
    EXPECT_TRUE(trace.HasPrefix("Renderer", "Curve flattening limit"));
}

TEST(Hostile, OffsetAndIntersectionRefuseWhatDoesNotFit) {
    CPathIntersector in;
    BSE::CPath out;
    CPathStream big = Rect(0, 0, 1e17, 1e17);
    // Offset reports failure for sizes it cannot represent, unlike Intersect, which treats a
    // non-finite path as empty and succeeds. The unit square further down fits, so there it is the
    // infinite distance that is refused.
    EXPECT_FALSE(in.Offset(big, out, 0, 1));
    CPathStream nan = Rect(0, 0, kNaN, 1);
    EXPECT_FALSE(in.Offset(nan, out, 0, 1));
    CPathStream square = Rect(0, 0, 1, 1);
    EXPECT_FALSE(in.Offset(square, out, 0, kInf));
    // Coordinates near the double range go through Clipper at its scale.
    CPathStream a = Rect(-1e300, -1e300, 1e300, 1e300);
    CPathStream tri;
    tri.MoveTo(0, -1e300);
    tri.LineTo(1e300, 0);
    tri.LineTo(0, 1e300);
    tri.ClosePath();
    CPathStream result;
    unsigned char eo = 0;
    EXPECT_TRUE(in.Intersect(a, false, tri, true, result, 1e300, eo));
    EXPECT_GT(result.GetCount(), 2);
    // A far subject keeps the precision of a small clip: it is cut to the clip's box first.
    CPathStream small;
    small.MoveTo(10, 10);
    small.LineTo(90, 20);
    small.LineTo(30, 80);
    small.ClosePath();
    // The huge square contains the small triangle, so the intersection must be the triangle
    // itself. Filling both and allowing a difference of 1 per pixel leaves room only for rounding.
    // The returned flag tells which fill rule the result needs.
    ASSERT_TRUE(in.Intersect(a, false, small, false, result, 0, eo));
    CCoverageSurface got(100, 100), want(100, 100);
    rentest::Fill(got, result, eo != 0);
    rentest::Fill(want, small, false);
    for (size_t i = 0; i < got.Pixels().size(); ++i)
        ASSERT_LE(std::abs(int(got.Pixels()[i]) - int(want.Pixels()[i])), 1) << i;
}

} // namespace
