/*
 * Checks the geometry types: rectangles, affine matrices, quadrilaterals, path vertices and paths.
 * Matrix tests mostly map points and compare where they land, which fixes the order in which
 * combined operations act. Where no rounding arises coordinates are compared exactly, otherwise
 * within a tolerance. Path tests build a path through drawing calls and then compare its stored
 * vertices, including the flag that closes a subpath. Tests of the error paths install a trace
 * capture before the calls whose messages they look for.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "base/geometry.h"
#include "trace_capture.h"

using namespace BSE;

namespace {

constexpr double kPi = std::numbers::pi;

// TransformPoint changes its argument in place. Working on a local point leaves the caller's
// coordinates free for a second mapping.
CPoint Map(const CTransformMatrix& m, double x, double y) {
    CPoint p(x, y);
    m.TransformPoint(p);
    return p;
}

void ExpectPoint(const CPoint& p, double x, double y, double tol = 1e-12) {
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

// Compares without a tolerance, so it suits only matrices whose elements come out exact.
void ExpectMatrix(const CTransformMatrix& m, const CTransformMatrix& want) {
    EXPECT_EQ(m.a, want.a);
    EXPECT_EQ(m.b, want.b);
    EXPECT_EQ(m.c, want.c);
    EXPECT_EQ(m.d, want.d);
    EXPECT_EQ(m.e, want.e);
    EXPECT_EQ(m.f, want.f);
}

} // namespace

TEST(Rect, ConstructorAndNormalizeOrderTheCorners) {
    CRect r(10, 20, 1, 2);
    EXPECT_EQ(r.x1, 1);
    EXPECT_EQ(r.y1, 2);
    EXPECT_EQ(r.x2, 10);
    EXPECT_EQ(r.y2, 20);

    // Assigning the fields directly bypasses the ordering done by the constructor, so a rectangle
    // can stay reversed until Normalize is called.
    CRect raw;
    raw.x1 = 5;
    raw.x2 = -5;
    raw.y1 = -1;
    raw.y2 = 1;
    raw.Normalize();
    EXPECT_EQ(raw.x1, -5);
    EXPECT_EQ(raw.x2, 5);
    EXPECT_EQ(raw.y1, -1);
    EXPECT_EQ(raw.y2, 1);
}

TEST(TransformMatrix, MultiplyAppliesTheOtherMatrixFirst) {
    CTransformMatrix M(2, 0, 0, 2, 0, 0);
    CTransformMatrix P(1, 0, 0, 1, 10, 0);
    M.Multiply(P);
    // P moves the origin to (10, 0) and M then doubles it to 20. The opposite order would give 10.
    ExpectPoint(Map(M, 0, 0), 20, 0);

    // General matrices: mapping through the product equals mapping through P, then M.
    const CTransformMatrix m0(1.5, -0.25, 0.75, 2.0, 3.0, -4.0);
    const CTransformMatrix p0(0.5, 1.25, -1.0, 0.2, -7.0, 2.5);
    // Multiply overwrites its object, so the product is built in a copy and m0 stays available for
    // the two-step mapping.
    CTransformMatrix prod = m0;
    prod.Multiply(p0);
    for (const CPoint& pt : {CPoint(0, 0), CPoint(1, 0), CPoint(0, 1), CPoint(-3.5, 8.25)}) {
        const CPoint viaP = Map(p0, pt.x, pt.y);
        const CPoint want = Map(m0, viaP.x, viaP.y);
        ExpectPoint(Map(prod, pt.x, pt.y), want.x, want.y);
    }
}

TEST(TransformMatrix, InvertRegularMatrixRoundTrips) {
    const CTransformMatrix m(1.5, -0.25, 0.75, 2.0, 3.0, -4.0);
    CTransformMatrix inv = m;
    ASSERT_TRUE(inv.Invert());
    for (const CPoint& pt : {CPoint(0, 0), CPoint(5, -2), CPoint(-1e3, 7)}) {
        const CPoint mapped = Map(m, pt.x, pt.y);
        // The tolerance is wider than the default because the coordinates reach 1000 and both the
        // inverse and the mapping round.
        ExpectPoint(Map(inv, mapped.x, mapped.y), pt.x, pt.y, 1e-9);
    }
}

TEST(TransformMatrix, InvertSingularMatrixFailsUnchangedAndTraces) {
    pdfa_test::CTraceCapture trace;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The second row is regular in theory but its determinant is too close to zero. The NaN row
    // needs a test that also fails for unordered values, since a plain "smaller than" comparison
    // with NaN is false.
    const CTransformMatrix cases[] = {
        {1, 2, 2, 4, 5, 6},         // determinant 0
        {1e-8, 0, 0, 1e-8, 1, 1},   // |determinant| 1e-16
        {nan, 0, 0, 1, 0, 0},       // NaN determinant
        {0, 0, 0, 0, 0, 0},
    };
    for (const CTransformMatrix& c : cases) {
        CTransformMatrix m = c;
        EXPECT_FALSE(m.Invert());
        // Compares bytes because a NaN element is not equal to itself. This shows that a failed
        // inversion leaves the matrix untouched.
        EXPECT_EQ(std::memcmp(&m, &c, sizeof m), 0);
    }
    EXPECT_TRUE(trace.Has("D", "CTransformMatrix::Invert", "Determinant to small"));
}

TEST(TransformMatrix, Predicates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Identity is exact, so an offset of 1e-300 already breaks it. A NaN offset makes a matrix
    // irregular but leaves it rectilinear, because that test looks only at the first four
    // elements. The last row has no skew, yet it is not rectilinear because it flattens the y axis
    // to nothing.
    struct Case {
        CTransformMatrix m;
        bool identity, regular, rectilinear;
    } cases[] = {
        {{1, 0, 0, 1, 0, 0}, true, true, true},
        {{1, 0, 0, 1, 1e-300, 0}, false, true, true},
        {{2, 0, 0, -3, 4, 5}, false, true, true},
        {{0, 1, -1, 0, 0, 0}, false, true, true},
        {{1, 0.5, 0, 1, 0, 0}, false, true, false},
        {{1, 0, 0, 1, nan, 0}, false, false, true},
        {{1, 2, 2, 4, 0, 0}, false, false, false},
        {{1, 0, 0, 0, 0, 0}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m.a << " " << c.m.b << " " << c.m.c << " " << c.m.d);
        EXPECT_EQ(c.m.IsIdentity(), c.identity);
        EXPECT_EQ(c.m.IsRegular(), c.regular);
        EXPECT_EQ(c.m.IsRectilinear(), c.rectilinear);
    }
}

TEST(TransformMatrix, PreMultiplyingOperationsActFirst) {
    // Doubles a point, then adds 5 to both coordinates. The different scale and offset reveal
    // which operation was applied first.
    const CTransformMatrix base(2, 0, 0, 2, 5, 5);

    CTransformMatrix t = base;
    t.Translate(1, 0);
    // The origin moves to (1, 0), then maps to 2 * 1 + 5 = 7. Translating last would give 6.
    ExpectPoint(Map(t, 0, 0), 7, 5);

    CTransformMatrix s = base;
    s.Scale(3, 4);
    // The point (1, 1) becomes (3, 4), then (2 * 3 + 5, 2 * 4 + 5) = (11, 13).
    ExpectPoint(Map(s, 1, 1), 11, 13);
    // Scaling acts before the matrix's own offset, so the offset must not be scaled.
    EXPECT_EQ(s.e, 5);
    EXPECT_EQ(s.f, 5);

    CTransformMatrix r = base;
    r.Rotate(kPi / 2);
    ExpectPoint(Map(r, 1, 0), 5, 7);
}

TEST(TransformMatrix, RotateDegreesIsExactForRightAngles) {
    // Angles outside 0 to 359 are reduced to a full turn: -90 acts as 270 and 450 as 90. The
    // images are compared exactly, which a sine and cosine of a rounded pi would not guarantee.
    struct Case {
        int degrees;
        double x, y; // image of (1, 0)
    } cases[] = {{0, 1, 0}, {90, 0, 1}, {180, -1, 0}, {270, 0, -1}, {-90, 0, -1}, {450, 0, 1}, {-720, 1, 0}};
    for (const Case& c : cases) {
        CTransformMatrix m;
        m.RotateDegrees(c.degrees);
        const CPoint p = Map(m, 1, 0);
        EXPECT_EQ(p.x, c.x) << c.degrees;
        EXPECT_EQ(p.y, c.y) << c.degrees;
    }
    CTransformMatrix m;
    m.RotateDegrees(45);
    ExpectPoint(Map(m, 1, 0), std::sqrt(0.5), std::sqrt(0.5));
}

// The rotation also shifts the box so that its image starts at the origin. For 90 degrees (x, y)
// becomes (y, 100 - x), so a box of 100 by 200 fills 200 by 100. The turn goes the opposite way
// from RotateDegrees(90), which maps (x, y) to (-y, x).
TEST(TransformMatrix, SetRightAngleRotation) {
    const CRect box(0, 0, 100, 200);
    struct Case {
        int degrees;
        CTransformMatrix want;
    } cases[] = {
        {0, {1, 0, 0, 1, 0, 0}},      {360, {1, 0, 0, 1, 0, 0}},      {90, {0, -1, 1, 0, 0, 100}},
        {-270, {0, -1, 1, 0, 0, 100}}, {180, {-1, 0, 0, -1, 100, 200}}, {270, {0, 1, -1, 0, 200, 0}},
        {-90, {0, 1, -1, 0, 200, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        // The nines show that all six elements are replaced, not combined with the old ones.
        CTransformMatrix m(9, 9, 9, 9, 9, 9);
        m.SetRightAngleRotation(c.degrees, box);
        ExpectMatrix(m, c.want);
    }
    CTransformMatrix m90;
    m90.SetRightAngleRotation(90, box);
    ExpectPoint(Map(m90, 0, 0), 0, 100);
    ExpectPoint(Map(m90, 10, 20), 20, 90);

    CTransformMatrix other(9, 8, 7, 6, 5, 4);
    // An angle that is no multiple of 90 leaves the matrix as it was.
    other.SetRightAngleRotation(45, box);
    ExpectMatrix(other, CTransformMatrix(9, 8, 7, 6, 5, 4));
}

TEST(TransformMatrix, GetOrientationGivesTiffValues) {
    // Values 1 to 4 keep the axes and differ in the signs of a and d; 5 to 8 swap the axes and
    // differ in the signs of b and c. For a slightly turned matrix the larger pair decides, so 0.9
    // against 0.1 counts as upright.
    struct Case {
        CTransformMatrix m;
        int orientation;
    } cases[] = {
        {{1, 0, 0, 1, 0, 0}, 1},  {{-1, 0, 0, 1, 0, 0}, 2}, {{-1, 0, 0, -1, 0, 0}, 3}, {{1, 0, 0, -1, 0, 0}, 4},
        {{0, -1, -1, 0, 0, 0}, 5}, {{0, -1, 1, 0, 0, 0}, 6}, {{0, 1, 1, 0, 0, 0}, 7},   {{0, 1, -1, 0, 0, 0}, 8},
        // Dominance decides for matrices that are not exactly axis-aligned.
        {{0.9, 0.1, -0.1, 0.9, 0, 0}, 1}, {{0.1, 0.9, -0.9, 0.1, 0, 0}, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.m.GetOrientation(), c.orientation) << c.m.a << " " << c.m.b << " " << c.m.c << " " << c.m.d;
}

TEST(TransformMatrix, GetRotationIsTheMeanOfTheAxisAngles) {
    // Pure rotations (also scaled) give their angle, in -pi/2 .. 3pi/2.
    for (double deg : {0.0, 30.0, 90.0, 150.0, 180.0, 210.0, -30.0, -90.0}) {
        for (double scale : {1.0, 2.5}) {
            CTransformMatrix m(scale, 0, 0, scale, 0, 0);
            // Rotate acts before the scaling already in the matrix. Because that scaling is the
            // same on both axes, it does not alter the angle.
            m.Rotate(deg * kPi / 180);
            EXPECT_NEAR(m.GetRotation(), deg * kPi / 180, 1e-9) << deg;
        }
    }
    // A skew: alpha = 0, beta = -atan(1) -> mean -pi/8.
    EXPECT_NEAR(CTransformMatrix(1, 0, 1, 1, 0, 0).GetRotation(), -kPi / 8, 1e-12);
    // |a| <= 1e-6: alpha = pi/2 (the 270 page rotation maps (x, y) to (-y, x)).
    EXPECT_NEAR(CTransformMatrix(0, 1, -1, 0, 200, 0).GetRotation(), kPi / 2, 1e-12);
}

TEST(TransformMatrix, Decompose) {
    // A turn by 180 degrees is reported as rotation, but a mirrored x axis alone gives rotation 0
    // and skewX pi. Plain scaling and offsets do not show in the results.
    struct Case {
        CTransformMatrix m;
        double rotation, skewX, skewY;
    } cases[] = {
        {{1, 0, 0, 1, 0, 0}, 0, 0, 0},
        {{2, 0, 0, 3, 4, 5}, 0, 0, 0},
        {{-1, 0, 0, -1, 0, 0}, kPi, 0, 0},
        {{1, 0, 1, 1, 0, 0}, 0, 0, kPi / 4},
        {{-1, 0, 0, 1, 0, 0}, 0, kPi, 0},
    };
    for (const Case& c : cases) {
        // The starting value 9 matches no expected result, so an output that is not written makes
        // the row fail.
        double r = 9, sx = 9, sy = 9;
        c.m.Decompose(r, sx, sy);
        EXPECT_NEAR(r, c.rotation, 1e-12);
        EXPECT_NEAR(sx, c.skewX, 1e-12);
        EXPECT_NEAR(sy, c.skewY, 1e-12);
    }
    CTransformMatrix rot(3, 0, 0, 3, 0, 0);
    rot.Rotate(kPi / 6);
    double r, sx, sy;
    rot.Decompose(r, sx, sy);
    EXPECT_NEAR(r, kPi / 6, 1e-12);
    // The skews must be exactly 0 here: rounding in a pure rotation must not show up as a tiny
    // skew.
    EXPECT_EQ(sx, 0);
    EXPECT_EQ(sy, 0);
}

TEST(TransformMatrix, TransformRectAndPoints) {
    CRect raw;
    raw.x1 = 5;
    raw.x2 = 1; // not normalised: the identity leaves it as it is
    CTransformMatrix().TransformRect(raw);
    EXPECT_EQ(raw.x1, 5);
    EXPECT_EQ(raw.x2, 1);

    CRect r(0, 0, 10, 20);
    CTransformMatrix rot;
    rot.RotateDegrees(90); // (x, y) -> (-y, x)
    rot.Translate(0, 0);
    // The corners map to x from -20 to 0 and y from 0 to 10. The result has to be put in order
    // again, as the rotation reverses one axis.
    rot.TransformRect(r);
    EXPECT_EQ(r.x1, -20);
    EXPECT_EQ(r.y1, 0);
    EXPECT_EQ(r.x2, 0);
    EXPECT_EQ(r.y2, 10);

    double xy[6] = {1, 2, 3, 4, 5, 6};
    const CTransformMatrix m(2, 0, 0, 3, 1, 1);
    // A count of zero or less does nothing, instead of being taken as a large unsigned number.
    m.TransformPoints(xy, 0);
    m.TransformPoints(xy, -4);
    EXPECT_EQ(xy[0], 1);
    // The count is in points, so 2 covers four doubles: (1, 2) becomes (2 * 1 + 1, 3 * 2 + 1) =
    // (3, 7).
    m.TransformPoints(xy, 2);
    EXPECT_EQ(xy[0], 3);
    EXPECT_EQ(xy[1], 7);
    EXPECT_EQ(xy[2], 7);
    EXPECT_EQ(xy[3], 13);
    EXPECT_EQ(xy[4], 5); // beyond the count: untouched
}

TEST(Quadrilateral, CornersTransformAndAxisParallel) {
    CQuadrilateral q(CRect(1, 2, 5, 8));
    // The corners run around the box, starting at (x1, y1) and going along x first. Code that
    // indexes m_pt relies on this order.
    const double want[4][2] = {{1, 2}, {5, 2}, {5, 8}, {1, 8}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(q.m_pt[i].x, want[i][0]);
        EXPECT_EQ(q.m_pt[i].y, want[i][1]);
    }
    EXPECT_TRUE(q.IsAxisParallel());

    CTransformMatrix r90;
    r90.RotateDegrees(90);
    CQuadrilateral q90(CRect(1, 2, 5, 8), r90); // sides now start vertical
    EXPECT_TRUE(q90.IsAxisParallel());
    EXPECT_EQ(q90.m_bbox.x1, -8);
    EXPECT_EQ(q90.m_bbox.x2, -2);
    EXPECT_EQ(q90.m_bbox.y1, 1);
    EXPECT_EQ(q90.m_bbox.y2, 5);

    CTransformMatrix r30;
    r30.RotateDegrees(30);
    q.Transform(r30);
    EXPECT_FALSE(q.IsAxisParallel());
    // Transform also refreshes the bounding box. Its left edge comes from the corner (1, 8), whose
    // x becomes cos 30 * 1 - sin 30 * 8.
    EXPECT_NEAR(q.m_bbox.x1, std::cos(kPi / 6) * 1 - std::sin(kPi / 6) * 8, 1e-12);

    // Two horizontal sides are not enough, since the other two slope.
    CQuadrilateral trapezoid;
    trapezoid.m_pt[0] = {0, 0};
    trapezoid.m_pt[1] = {4, 0};
    trapezoid.m_pt[2] = {3, 2};
    trapezoid.m_pt[3] = {1, 2};
    EXPECT_FALSE(trapezoid.IsAxisParallel());
}

TEST(Quadrilateral, WidenToIntegers) {
    // Each edge moves outward, so the result still covers the original: 0.25 goes down to 0 and
    // 9.2 up to 10, where rounding would give 9.
    CQuadrilateral q(CRect(0.5, 0.25, 9.2, 9.7));
    q.WidenToIntegers();
    EXPECT_EQ(q.m_bbox.x1, 0);
    EXPECT_EQ(q.m_bbox.y1, 0);
    EXPECT_EQ(q.m_bbox.x2, 10);
    EXPECT_EQ(q.m_bbox.y2, 10);
    EXPECT_EQ(q.m_pt[2].x, 10);
    EXPECT_EQ(q.m_pt[2].y, 10);

    // Not axis-parallel: extremes floored / raised, the rest rounded.
    CQuadrilateral d;
    d.m_pt[0] = {0.5, 5.4};  // x at the minimum
    d.m_pt[1] = {5.4, 0.5};  // y at the minimum
    d.m_pt[2] = {9.5, 4.6};  // x at the maximum
    d.m_pt[3] = {4.6, 9.5};  // y at the maximum
    // Setting the corners directly leaves the bounding box stale. It must be updated first,
    // because widening needs the extremes to tell which coordinates to floor or raise.
    d.UpdateBoundingBox();
    d.WidenToIntegers();
    const double want[4][2] = {{0, 5}, {5, 0}, {10, 5}, {5, 10}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d.m_pt[i].x, want[i][0]) << i;
        EXPECT_EQ(d.m_pt[i].y, want[i][1]) << i;
    }
    EXPECT_EQ(d.m_bbox.x2, 10);
}

TEST(Vertex, KindIsTheLowSevenBits) {
    // 0x83 is the closing bit 0x80 plus kind 3. A kind without a name, such as 0x7F, is returned
    // as it is.
    EXPECT_EQ(CVertex(0, 0, 0x83).GetKind(), CVertex::eCubic);
    EXPECT_TRUE(CVertex(0, 0, 0x83).IsClosing());
    EXPECT_EQ(CVertex(0, 0, 0x02).GetKind(), CVertex::eQuadratic);
    EXPECT_FALSE(CVertex(0, 0, 0x02).IsClosing());
    EXPECT_EQ(CVertex(0, 0, 0x7F).GetKind(), 0x7F);
}

namespace {

struct V {
    double x, y;
    int flags;
};

// The count is asserted before the loop so that a wrong length stops here. A failed ASSERT leaves
// only this helper, and the calling test goes on.
void ExpectVertices(const CPath& path, std::initializer_list<V> want) {
    ASSERT_EQ(path.GetCount(), static_cast<int>(want.size()));
    int i = 0;
    for (const V& w : want) {
        CVertex v;
        ASSERT_TRUE(path.GetVertex(i, v));
        EXPECT_EQ(v.x, w.x) << "vertex " << i;
        EXPECT_EQ(v.y, w.y) << "vertex " << i;
        EXPECT_EQ(v.flags, w.flags) << "vertex " << i;
        ++i;
    }
}

} // namespace

TEST(Path, SegmentsWithoutCurrentPointStartWithAMoveAndTrace) {
    pdfa_test::CTraceCapture trace;
    CPath line;
    line.LineTo(3, 4);
    // The missing move is added at the line's own end point, which gives a line of zero length.
    ExpectVertices(line, {{3, 4, 0}, {3, 4, 1}});
    EXPECT_TRUE(trace.HasPrefix("CPath::LineTo", "First operator must be 'm'"));

    CPath curve;
    curve.Bezier3To(1, 2, 3, 4, 5, 6);
    // For a curve the added move goes to the first control point, not to the end point. The curve
    // itself takes three vertices of kind 3.
    ExpectVertices(curve, {{1, 2, 0}, {1, 2, 3}, {3, 4, 3}, {5, 6, 3}});
    EXPECT_TRUE(trace.HasPrefix("CPath::Bezier3To", "First operator must be 'm'"));
}

TEST(Path, MoveLineCloseRules) {
    CPath p;
    p.ClosePath(); // nothing on an empty path
    EXPECT_EQ(p.GetCount(), 0);

    p.MoveTo(1, 1);
    p.MoveTo(2, 2); // replaces the trailing move
    p.LineTo(5, 2);
    p.LineTo(5, 5);
    // Closing adds no vertex after a line; it sets the bit 0x80 on the last one, turning 1 into
    // 0x81.
    p.ClosePath();
    p.LineTo(9, 9); // after a closed subpath: that subpath's move first
    ExpectVertices(p, {{2, 2, 0}, {5, 2, 1}, {5, 5, 0x81}, {2, 2, 0}, {9, 9, 1}});

    p.Clear();
    p.MoveTo(7, 8);
    p.ClosePath(); // a trailing move gets a closing line to itself
    // The flag 129 is 0x81, a closing line. A move cannot carry the closing bit here, so a line to
    // the same point is added for it.
    ExpectVertices(p, {{7, 8, 0}, {7, 8, 129}});

    p.Clear();
    p.MoveTo(0, 0);
    p.LineTo(4, 0);
    p.ClosePath();
    p.Bezier3To(1, 1, 2, 2, 3, 3); // after a closed subpath the curve starts at its start
    ExpectVertices(p, {{0, 0, 0}, {4, 0, 0x81}, {0, 0, 0}, {1, 1, 3}, {2, 2, 3}, {3, 3, 3}});
}

TEST(Path, Rectangles) {
    CPath p;
    // A negative width is kept, not normalised: the corners start at x = 10 and run to 6, so the
    // direction of the outline is reversed.
    p.AddRectangle(10, 20, -4, 5);
    ExpectVertices(p, {{10, 20, 0}, {6, 20, 1}, {6, 25, 1}, {10, 25, 0x81}});

    CPath q;
    CRect r;
    r.x1 = 1;
    r.y1 = 2;
    r.x2 = 3;
    r.y2 = 4;
    q.AddRectangle(r);
    q.AddRectangle(r); // a second closed subpath
    ExpectVertices(q, {{1, 2, 0}, {3, 2, 1}, {3, 4, 1}, {1, 4, 0x81}, {1, 2, 0}, {3, 2, 1}, {3, 4, 1}, {1, 4, 0x81}});
}

TEST(Path, VertexAccessAndRemoval) {
    CPath p;
    p.AddVertex(CVertex(1, 1, 0));
    p.AddVertex(CVertex(2, 2, 1));
    p.AddVertex(CVertex(3, 3, 0x81));

    CVertex v(9, 9, 9);
    // Index 3 is one past the last vertex. Each failed read resets the output to zeros, so the old
    // nines must not remain.
    for (int bad : {-1, 3, 1000}) {
        EXPECT_FALSE(p.GetVertex(bad, v));
        EXPECT_EQ(v.x, 0);
        EXPECT_EQ(v.y, 0);
        EXPECT_EQ(v.flags, 0);
    }
    // Indices outside the path are ignored and remove nothing.
    p.RemoveAt(-1);
    p.RemoveAt(3);
    EXPECT_EQ(p.GetCount(), 3);
    p.RemoveAt(1);
    ExpectVertices(p, {{1, 1, 0}, {3, 3, 0x81}});
}

TEST(Path, BoundingBox) {
    CPath p;
    CRect box(1, 1, 2, 2);
    // An empty path sets the box to zeros instead of leaving its previous contents.
    p.GetBoundingBox(box);
    EXPECT_EQ(box.x1, 0);
    EXPECT_EQ(box.y1, 0);
    EXPECT_EQ(box.x2, 0);
    EXPECT_EQ(box.y2, 0);

    p.MoveTo(0, 0);
    p.Bezier3To(-5, 10, 20, -3, 4, 4); // control points count
    p.LineTo(7, 1);

    // The range includes both ends. A last index of -1 or one past the end means the final vertex,
    // and a reversed range such as 3 to 1 gives a zero box. Vertices 2 to 3 are (20, -3) and (4,
    // 4), hence the box 4, -3, 20, 4.
    struct Case {
        int first, last;
        double x1, y1, x2, y2;
    } cases[] = {
        {0, -1, -5, -3, 20, 10}, {0, 0, 0, 0, 0, 0}, {4, -1, 7, 1, 7, 1},
        {2, 3, 4, -3, 20, 4}, {3, 1, 0, 0, 0, 0}, {0, 99, -5, -3, 20, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
        CRect b;
        p.GetBoundingBox(b, c.first, c.last);
        EXPECT_EQ(b.x1, c.x1);
        EXPECT_EQ(b.y1, c.y1);
        EXPECT_EQ(b.x2, c.x2);
        EXPECT_EQ(b.y2, c.y2);
    }

    CRect t;
    // The x range -5 to 20 becomes 2x + 1, or -9 to 41. Negating y turns -3 to 10 into -10 to 3,
    // so the edges change places.
    p.GetBoundingBox(t, CTransformMatrix(2, 0, 0, -1, 1, 0));
    EXPECT_EQ(t.x1, -9);
    EXPECT_EQ(t.x2, 41);
    EXPECT_EQ(t.y1, -10);
    EXPECT_EQ(t.y2, 3);
    CPath empty;
    // The box of an empty path stays at zero and does not pick up the matrix offset of 5.
    empty.GetBoundingBox(t, CTransformMatrix(2, 0, 0, 2, 5, 5));
    EXPECT_EQ(t.x1, 0);
    EXPECT_EQ(t.x2, 0);
}
