/*
 * Follows vertices from a stored path through the classes that read or rebuild it. A path stream
 * can be replayed as a source, while the transformer and the curve converter pull vertices from
 * the source they point to and change them on the way, so that source has to stay alive. The fill,
 * inflate and split classes instead build their results when constructed. Most tests use small
 * paths whose result can be worked out by hand. In the vertex literals the third number is the
 * kind: 0 for a move, 2 for a quadratic and 3 for a cubic curve point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "coverage.h"
#include "render/engine/pathstream.h"

using namespace REN;
using BSE::CVertex;

namespace {

using rentest::Drain;

TEST(PathStream, ReplaysAssignsAndAppends) {
    CPathStream a;
    a.MoveTo(1, 2);
    a.LineTo(3, 4);
    EXPECT_EQ(Drain(a).size(), 2u);
    EXPECT_EQ(Drain(a).size(), 2u); // rewind replays
    CPathStream b;
    b.Assign(&a);
    EXPECT_EQ(b.GetCount(), 2);
    // Assigning a stream to itself must keep its vertices. Clearing the target before reading the
    // source would lose them.
    b.Assign(&b);
    EXPECT_EQ(b.GetCount(), 2);
    b.Append(a);
    EXPECT_EQ(b.GetCount(), 4);
    // Scales x by 2 and shifts it by 10, flips y and shifts it by 100. The point (3, 4) becomes (2
    // * 3 + 10, -4 + 100) = (16, 96).
    BSE::CTransformMatrix m(2, 0, 0, -1, 10, 100);
    CVertexTransformer t(&a, m);
    CPathStream c;
    c.Assign(&t); // not a stream: cleared, rewound, appended
    ASSERT_EQ(c.GetCount(), 2);
    EXPECT_DOUBLE_EQ(c.GetData()[1].x, 16);
    EXPECT_DOUBLE_EQ(c.GetData()[1].y, 96);
    // A transformer without a source acts as an empty path.
    CVertexTransformer none(nullptr, m);
    EXPECT_TRUE(Drain(none).empty());
    c.Clear();
    EXPECT_EQ(c.GetCount(), 0);
}

TEST(CurveConverter, StraightCurvesYieldOnlyTheirEndPoint) {
    struct Case {
        const char* name;
        std::vector<CVertex> path;
    } cases[] = {
        {"quadratic, control between the ends", {{0, 0, 0}, {5, 0, 2}, {10, 0, 2}}},
        {"cubic, controls between the ends", {{0, 0, 0}, {3, 3, 3}, {6, 6, 3}, {9, 9, 3}}},
        {"cubic, four equal points", {{4, 4, 0}, {4, 4, 3}, {4, 4, 3}, {4, 4, 3}}},
    };
    for (const auto& c : cases) {
        CPathStream p;
        for (const auto& v : c.path)
            p.AddVertex(v);
        CCurveConverter conv(&p, 1.0);
        const auto out = Drain(conv);
        // The move and one line to the end point remain. The third case has no extent at all and
        // must still deliver its end point, so that a subpath made of a single point is not lost.
        ASSERT_EQ(out.size(), 2u) << c.name;
        EXPECT_EQ(out[1].GetKind(), CVertex::eLine) << c.name;
        EXPECT_EQ(out[1].x, c.path.back().x) << c.name;
        EXPECT_EQ(out[1].y, c.path.back().y) << c.name;
    }
}

TEST(CurveConverter, FlattensWithinTheFixedToleranceAndKeepsTheClose) {
    // A quarter circle of radius 100 as a cubic.
    const double k = 0.5522847498 * 100;
    CPathStream p;
    p.MoveTo(100, 0);
    p.Bezier3To(100, k, k, 100, 0, 100);
    p.ClosePath();
    CCurveConverter conv(&p, 1.0);
    const auto out = Drain(conv);
    ASSERT_GT(out.size(), 8u);
    EXPECT_LT(out.size(), 200u);
    for (size_t i = 1; i < out.size(); ++i) {
        EXPECT_EQ(out[i].GetKind(), CVertex::eLine);
        // The distance from the origin stays within 0.15 of the radius 100, which covers both the
        // flattening error and the small error of the cubic itself.
        EXPECT_NEAR(std::hypot(out[i].x, out[i].y), 100, 0.15);
    }
    // The close is a flag on the curve's end point. It has to move to the last line piece, or the
    // flattened figure would stay open.
    EXPECT_TRUE(out.back().IsClosing());
    EXPECT_EQ(out.back().x, 0);
    EXPECT_EQ(out.back().y, 100);
    // Quadratic: the same frame.
    CPathStream q;
    q.MoveTo(0, 0);
    q.AddVertex(CVertex(50, 100, 2));
    q.AddVertex(CVertex(100, 0, 2));
    CCurveConverter qc(&q, 1.0);
    const auto qo = Drain(qc);
    ASSERT_GT(qo.size(), 4u);
    // With x = 100t and y = 200t(1 - t), putting t = x / 100 gives this formula. At x = 50 it
    // yields the top of the curve, y = 50.
    for (const auto& v : qo) // on the parabola y = 2x - x^2/50 within the tolerance
        EXPECT_NEAR(v.y, 2 * v.x - v.x * v.x / 50, 0.2);
}

TEST(CurveConverter, CurveStartsWhereThePreviousVertexEnded) {
    CPathStream p;
    p.MoveTo(0, 0);
    p.LineTo(10, 0);
    // A curve stores only its control points and its end, so the converter must remember the last
    // vertex it delivered, a line end as well as a move.
    p.Bezier3To(10, 0, 10, 0, 10, 10); // starts at (10, 0)
    CCurveConverter conv(&p, 1.0);
    const auto out = Drain(conv);
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out[1].x, 10);
    EXPECT_EQ(out.back().y, 10);
    // A source that ends in the middle of a curve delivers nothing more.
    CPathStream cut;
    cut.MoveTo(0, 0);
    cut.AddVertex(CVertex(5, 5, 3));
    cut.AddVertex(CVertex(6, 6, 3));
    CCurveConverter cc(&cut, 1.0);
    // The two cubic points without an end point are dropped, and only the move comes out.
    EXPECT_EQ(Drain(cc).size(), 1u);
}

TEST(FillPath, ClosesEverySubpathAndDropsTrailingMoves) {
    BSE::CPath p;
    p.MoveTo(0, 0);
    p.LineTo(1, 0);
    p.LineTo(1, 1);
    p.MoveTo(5, 5);
    p.LineTo(6, 5);
    p.LineTo(6, 6);
    p.AddVertex(CVertex(9, 9, 0));
    p.AddVertex(CVertex(8, 8, 0));
    CFillPath f(p);
    // Three vertices of each triangle remain and both trailing moves are gone. Closing sets a flag
    // on the last vertex of a subpath, here at index 2 and 5, and adds no vertex.
    ASSERT_EQ(f.GetCount(), 6);
    EXPECT_TRUE(f.GetData()[2].IsClosing());
    EXPECT_TRUE(f.GetData()[5].IsClosing());
    EXPECT_EQ(f.GetData()[3].GetKind(), CVertex::eMove);
}

TEST(InflatePath, DegenerateFiguresBecomeSmallAreas) {
    {
        CPathStream p; // a single point, written as a move and a line to it
        p.MoveTo(5, 5);
        p.LineTo(5, 5);
        CInflatePath f(p, 0.25);
        // The point grows into a square reaching 0.25 to each side, from 4.75 to 5.25. Without
        // this it would have no area and paint nothing.
        ASSERT_EQ(f.GetCount(), 4);
        BSE::CRect box;
        f.GetBoundingBox(box);
        EXPECT_DOUBLE_EQ(box.x1, 4.75);
        EXPECT_DOUBLE_EQ(box.x2, 5.25);
        EXPECT_DOUBLE_EQ(box.y1, 4.75);
        EXPECT_DOUBLE_EQ(box.y2, 5.25);
        EXPECT_EQ(f.GetData()[0].GetKind(), CVertex::eMove);
        EXPECT_TRUE(f.GetData()[3].IsClosing());
    }
    {
        CPathStream p; // a zero-height rectangle: a band of 0.25 on one side
        p.AddRectangle(0, 0, 10, 0);
        CInflatePath f(p, 0.25);
        ASSERT_EQ(f.GetCount(), 4);
        BSE::CRect box;
        f.GetBoundingBox(box);
        EXPECT_DOUBLE_EQ(box.x2 - box.x1, 10);
        EXPECT_DOUBLE_EQ(box.y2 - box.y1, 0.25);
        EXPECT_DOUBLE_EQ(box.y1, 0);
    }
    {
        CPathStream p; // a segment: a rectangle of 0.25 on each side
        p.MoveTo(0, 0);
        p.LineTo(10, 0);
        CInflatePath f(p, 0.25);
        BSE::CRect box;
        f.GetBoundingBox(box);
        EXPECT_DOUBLE_EQ(box.y1, -0.25);
        EXPECT_DOUBLE_EQ(box.y2, 0.25);
    }
    {
        CPathStream p; // a segment with a trailing move: the move is dropped, the segment widened
        p.MoveTo(0, 0);
        p.LineTo(10, 0);
        p.AddVertex(CVertex(3, 3, CVertex::eMove));
        CInflatePath f(p, 0.25);
        // Had the trailing move counted as a third vertex, the figure would no longer be
        // recognised as a segment.
        ASSERT_EQ(f.GetCount(), 4);
        BSE::CRect box;
        f.GetBoundingBox(box);
        EXPECT_DOUBLE_EQ(box.y2, 0.25);
    }
    {
        CPathStream p; // a genuine triangle stays
        p.MoveTo(0, 0);
        p.LineTo(10, 0);
        p.LineTo(5, 5);
        CInflatePath f(p, 0.25);
        ASSERT_EQ(f.GetCount(), 3);
        EXPECT_EQ(f.GetData()[2].x, 5);
        CPathStream one;
        one.MoveTo(1, 1);
        // A move with no line after it draws nothing, so unlike the point written as move and line
        // it is not inflated.
        EXPECT_EQ(CInflatePath(one, 0.25).GetCount(), 0);
    }
}

TEST(SubPaths, OneStreamPerSubpath) {
    CPathStream p;
    p.AddRectangle(0, 0, 1, 1);
    p.AddRectangle(2, 2, 1, 1);
    p.MoveTo(7, 7);
    p.LineTo(8, 8);
    CSubPaths s(p);
    ASSERT_EQ(s.GetCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.GetAt(i)->GetData()[0].GetKind(), CVertex::eMove);
    EXPECT_EQ(s.GetAt(2)->GetCount(), 2);
    // An index one past the end returns null instead of reading outside the list.
    EXPECT_EQ(s.GetAt(3), nullptr);
    CPathStream moves; // consecutive moves give streams holding one move
    moves.AddVertex(CVertex(1, 1, 0));
    moves.AddVertex(CVertex(2, 2, 0));
    CSubPaths m(moves);
    // Each move opens a new stream, even when no line follows, so callers have to expect streams
    // with a single vertex.
    EXPECT_EQ(m.GetCount(), 2);
}

} // namespace
