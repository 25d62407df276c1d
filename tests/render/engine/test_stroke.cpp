#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "coverage.h"
#include "render/engine/stroke.h"

using namespace REN;
using BSE::CVertex;

namespace {

using rentest::Drain;

using Polygon = std::vector<CVertex>;

// Splits at moves; checks that every polygon starts with a move and ends closed.
std::vector<Polygon> Polygons(const std::vector<CVertex>& v) {
    std::vector<Polygon> out;
    for (const auto& x : v) {
        if (x.GetKind() == CVertex::eMove)
            out.emplace_back();
        EXPECT_FALSE(out.empty()) << "outline does not start with a move";
        if (out.empty())
            out.emplace_back();
        out.back().push_back(x);
    }
    for (const auto& p : out)
        EXPECT_TRUE(p.back().IsClosing());
    return out;
}

double Area(const Polygon& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const auto& u = p[i];
        const auto& w = p[(i + 1) % p.size()];
        a += u.x * w.y - w.x * u.y;
    }
    return a / 2;
}

bool Has(const Polygon& p, double x, double y) {
    for (const auto& v : p)
        if (std::fabs(v.x - x) < 1e-9 && std::fabs(v.y - y) < 1e-9)
            return true;
    return false;
}

std::vector<CVertex> Stroke(CPathStream& path, double width, int cap, int join, double miter = 10) {
    CStrokeConverter s(&path, 0.0);
    s.SetLineWidth(width);
    s.SetLineCap(cap);
    s.SetLineJoin(join);
    s.SetMiterLimit(miter);
    return Drain(s);
}

TEST(Stroker, SinglePointCaps) {
    CPathStream p;
    p.MoveTo(5, 5);
    p.ClosePath(); // a move then a closing line to the same point
    {
        const auto polys = Polygons(Stroke(p, 4, CStrokeConverter::eRoundCap, 0));
        ASSERT_EQ(polys.size(), 1u);
        ASSERT_EQ(polys[0].size(), 40u);
        for (const auto& v : polys[0])
            EXPECT_NEAR(std::hypot(v.x - 5, v.y - 5), 2, 1e-12);
        EXPECT_NEAR(std::fabs(Area(polys[0])), M_PI * 4, 0.1);
    }
    {
        const auto polys = Polygons(Stroke(p, 4, CStrokeConverter::eButtCap, 0));
        ASSERT_EQ(polys.size(), 1u);
        EXPECT_NEAR(Area(polys[0]), 0, 1e-12);
    }
    {
        const auto polys = Polygons(Stroke(p, 4, CStrokeConverter::eSquareCap, 0));
        ASSERT_EQ(polys.size(), 1u);
        ASSERT_EQ(polys[0].size(), 4u);
        EXPECT_NEAR(std::fabs(Area(polys[0])), 16, 1e-12);
        EXPECT_TRUE(Has(polys[0], 3, 3));
        EXPECT_TRUE(Has(polys[0], 7, 7));
    }
}

TEST(Stroker, ClosedTriangleGivesTwoPolygons) {
    CPathStream p;
    p.MoveTo(0, 0);
    p.LineTo(10, 0);
    p.LineTo(0, 10);
    p.ClosePath();
    const auto polys = Polygons(Stroke(p, 2, CStrokeConverter::eButtCap, CStrokeConverter::eMiterJoin));
    ASSERT_EQ(polys.size(), 2u);
    // Counter-clockwise: the first side is the inner one (two points per join after the move),
    // the second the outer one (one miter point per join after the move).
    EXPECT_EQ(polys[0].size(), 7u);
    EXPECT_EQ(polys[1].size(), 4u);
    EXPECT_TRUE(Has(polys[1], -1, -1)); // the right-angle miter
    // Together they fill a ring: opposite orientations.
    EXPECT_LT(Area(polys[0]) * Area(polys[1]), 0);
    // A triangle that returns to its start explicitly is the same closed figure.
    CPathStream q;
    q.MoveTo(0, 0);
    q.LineTo(10, 0);
    q.LineTo(0, 10);
    q.LineTo(0, 0);
    q.ClosePath();
    EXPECT_EQ(Polygons(Stroke(q, 2, 0, 0)).size(), 2u);
}

TEST(Stroker, RightAngleIsBevelledAtMiterLimitOne) {
    CPathStream p;
    p.MoveTo(0, 0);
    p.LineTo(10, 0);
    p.LineTo(10, 10);
    const auto bevel = Polygons(Stroke(p, 2, 0, CStrokeConverter::eMiterJoin, 1));
    ASSERT_EQ(bevel.size(), 1u);
    EXPECT_TRUE(Has(bevel[0], 11, 0));
    EXPECT_TRUE(Has(bevel[0], 10, -1));
    EXPECT_FALSE(Has(bevel[0], 11, -1));
    const auto miter = Polygons(Stroke(p, 2, 0, CStrokeConverter::eMiterJoin, 1.5));
    EXPECT_TRUE(Has(miter[0], 11, -1));
    const auto round = Polygons(Stroke(p, 2, 0, CStrokeConverter::eRoundJoin));
    for (const auto& v : round[0]) { // round join points lie at h from the corner
        if (v.x > 10 && v.y < 0) {
            EXPECT_NEAR(std::hypot(v.x - 10, v.y), 1, 1e-12);
        }
    }
    // An open polyline gives one polygon: cap, side, cap, other side.
    EXPECT_EQ(miter[0].size(), 2u + 2u + 2u + 1u);
}

TEST(Stroker, WidthRulesAndZeroLengthSegments) {
    CPathStream p;
    p.MoveTo(0, 0);
    p.LineTo(10, 0);
    CStrokeConverter s(&p, 2.0);
    s.SetLineWidth(-0.1); // absolute value, raised to a quarter of the minimum width
    EXPECT_DOUBLE_EQ(s.GetLineWidth(), 0.5);
    s.SetLineWidth(3);
    EXPECT_DOUBLE_EQ(s.GetLineWidth(), 3);
    s.SetLineWidth(NAN);
    EXPECT_DOUBLE_EQ(s.GetLineWidth(), 2);
    CPathStream q; // repeated points are dropped while collecting
    q.MoveTo(0, 0);
    q.LineTo(5, 0);
    q.LineTo(5, 0);
    q.LineTo(10, 0);
    EXPECT_EQ(Polygons(Stroke(q, 2, 0, CStrokeConverter::eBevelJoin)).size(), 1u);
    CPathStream empty;
    EXPECT_TRUE(Stroke(empty, 2, 0, 0).empty());
}

std::vector<CVertex> Dash(CPathStream& path, std::vector<double> dash, double phase, double minDash = 0.1) {
    CDashConverter d(&path, minDash);
    d.SetDash(dash.data(), static_cast<int>(dash.size()), phase);
    return Drain(d);
}

TEST(Dasher, SingleEntryAlternatesOnAndOff) {
    CPathStream p;
    p.MoveTo(0, 0);
    p.LineTo(10, 0);
    const auto out = Dash(p, {3}, 0);
    ASSERT_EQ(out.size(), 4u);
    const double expect[4] = {0, 3, 6, 9};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out[i].GetKind(), i % 2 ? CVertex::eLine : CVertex::eMove);
        EXPECT_DOUBLE_EQ(out[i].x, expect[i]);
    }
}

TEST(Dasher, PhaseIsConsumedAndReducedModuloThePattern) {
    CPathStream p;
    p.MoveTo(0, 0);
    p.LineTo(10, 0);
    // 1e12 mod 6 = 4: in the gap with 2 left.
    for (double phase : {4.0, 1e12, -2.0}) {
        const auto out = Dash(p, {3}, phase);
        ASSERT_EQ(out.size(), 4u) << phase;
        EXPECT_DOUBLE_EQ(out[0].x, 2);
        EXPECT_DOUBLE_EQ(out[1].x, 5);
        EXPECT_DOUBLE_EQ(out[2].x, 8);
        EXPECT_DOUBLE_EQ(out[3].x, 10);
    }
    CDashConverter d(&p, 0.1);
    const double e[] = {3};
    d.SetDash(e, 1, 1e12);
    EXPECT_EQ(d.GetStartIndex(), 1);
    EXPECT_DOUBLE_EQ(d.GetStartRemaining(), 2);
}

TEST(Dasher, ShortOrInvalidEntriesDrawSolid) {
    CPathStream p;
    p.MoveTo(0, 0);
    p.LineTo(10, 0);
    for (auto dash : {std::vector<double>{0.4, 0.5}, std::vector<double>{0, 0}, std::vector<double>{2, -1},
                      std::vector<double>{2, NAN}, std::vector<double>{}}) {
        const auto out = Dash(p, dash, 0, 1.0);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[1].x, 10);
    }
}

TEST(Dasher, DashAcrossTheStartCornerIsOnePolyline) {
    CPathStream p;
    p.AddRectangle(0, 0, 10, 10); // perimeter 40; [6 3]: the dash at 36..42 runs through (0, 0)
    const auto out = Dash(p, {6, 3}, 0);
    int moves = 0;
    for (const auto& v : out)
        moves += v.GetKind() == CVertex::eMove;
    EXPECT_EQ(moves, 4);
    bool found = false;
    for (size_t i = 0; i + 2 < out.size(); ++i) {
        if (out[i].GetKind() == CVertex::eMove && out[i].x == 0 && std::fabs(out[i].y - 4) < 1e-9) {
            EXPECT_EQ(out[i + 1].x, 0);
            EXPECT_NEAR(out[i + 1].y, 0, 1e-9);
            EXPECT_EQ(out[i + 2].GetKind(), CVertex::eLine);
            EXPECT_DOUBLE_EQ(out[i + 2].x, 6);
            found = true;
        }
    }
    EXPECT_TRUE(found);
    for (const auto& v : out) // no dash starts at the corner any more
        EXPECT_FALSE(v.GetKind() == CVertex::eMove && v.x == 0 && v.y == 0);
    // One dash longer than the perimeter: the closed square itself.
    const auto whole = Dash(p, {100}, 0);
    ASSERT_EQ(whole.size(), 4u);
    EXPECT_TRUE(whole.back().IsClosing());
}

TEST(Dasher, FirstDashOverSeveralSegmentsMovesWhole) {
    // [15 3] on the 10 square: the first dash runs (0,0)-(10,0)-(10,5); the last dash starts
    // at 36 and must continue through the corner along the whole first dash.
    CPathStream p;
    p.AddRectangle(0, 0, 10, 10);
    const auto out = Dash(p, {15, 3}, 0);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].GetKind(), CVertex::eMove);
    EXPECT_NE(out[0].x, 0); // the stream no longer starts with the first dash
    const auto& last = out.back();
    EXPECT_DOUBLE_EQ(last.x, 10);
    EXPECT_DOUBLE_EQ(last.y, 5);
    for (size_t i = 1; i < out.size(); ++i) { // every line follows a move or a line of its dash
        if (out[i].GetKind() == CVertex::eLine) {
            EXPECT_TRUE(out[i - 1].GetKind() == CVertex::eMove || out[i - 1].GetKind() == CVertex::eLine);
        }
    }
}

TEST(Dasher, VisibleBoxLeavesTheDashesInsideUnchanged) {
    CPathStream p;
    p.MoveTo(-50.5, 3);
    p.LineTo(150, 7);
    p.LineTo(80, -40);
    p.ClosePath();
    auto stroke = [&](bool boxed) {
        CDashConverter d(&p, 0.1);
        const double pattern[] = {3, 2, 0.5, 2};
        d.SetDash(pattern, 4, 1.25);
        if (boxed)
            d.SetVisibleBox(BSE::CRect(38, -2, 62, 12));
        CStrokeConverter s(&d, 0.1);
        s.SetLineWidth(2);
        return CPathStream(s);
    };
    CPathStream all = stroke(false), boxed = stroke(true);
    EXPECT_LT(boxed.GetCount(), all.GetCount() / 4);
    rentest::CCoverageSurface a(100, 10), b(100, 10);
    rentest::Fill(a, all, false);
    rentest::Fill(b, boxed, false);
    for (int y = 0; y < 10; ++y)
        for (int x = 40; x < 60; ++x)
            ASSERT_EQ(a.At(x, y), b.At(x, y)) << x << "," << y;
}

TEST(Dasher, ZeroLengthDashesBecomeMinimumDashes) {
    CPathStream p;
    p.MoveTo(0, 0);
    p.LineTo(10, 0);
    const auto out = Dash(p, {0, 5}, 0, 0.01);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_DOUBLE_EQ(out[0].x, 0);
    EXPECT_NEAR(out[1].x, 0.01, 1e-12);
    EXPECT_NEAR(out[2].x, 5, 1e-9);
}

} // namespace
