// The path buffer: implicit moves, rectangles, replay into a content generator and as content
// text, bounding boxes, arcs and the growth of its arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "content_test_util.h"
#include "pdf/content/contentgenerator.h"
#include "pdf/content/graphicswriter.h"
#include "pdf/content/pathbuffer.h"
#include "streams/memorystream.h"

namespace {

using contenttest::Num;

// A generator that records the path operations it is given.
class CRecordingGenerator : public PDF::CContentGenerator {
public:
    // The base class gets a real stream, but the overrides write none of their operations to it:
    // each one ends up in m_log, in call order.
    explicit CRecordingGenerator(BSE::CMemoryStream* pStream) : CContentGenerator(pStream) {}
    void MoveTo(double x, double y) override { Log("m " + Num(x) + " " + Num(y)); }
    bool LineTo(double x, double y) override {
        Log("l " + Num(x) + " " + Num(y));
        return true;
    }
    bool CurveTo(double a, double b, double c, double d, double e, double f) override {
        Log("c " + Num(a) + " " + Num(b) + " " + Num(c) + " " + Num(d) + " " + Num(e) + " " + Num(f));
        return true;
    }
    void Rectangle(double x, double y, double w, double h) override {
        Log("re " + Num(x) + " " + Num(y) + " " + Num(w) + " " + Num(h));
    }
    bool ClosePath() override {
        Log("h");
        return true;
    }
    std::string m_log;

private:
    void Log(const std::string& s) { m_log += s + "; "; }
};

// Replays the path through WriteTo and returns the calls as one string. The stream is declared
// before the generator, so it is destroyed after the generator that was given it.
std::string Replay(const PDF::CPath& path) {
    BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream());
    CRecordingGenerator g(pStream);
    path.WriteTo(g);
    return g.m_log;
}

// Writes the path as content text and reads the whole stream back from offset 0. The path is not
// const because writing with bFold can change its m_bClosed.
std::string Text(PDF::CPath& path, bool bFold) {
    PDF::CGraphics graphics(nullptr);
    path.Write(graphics, bFold);
    BSE::CMemoryStream* p = graphics.GetContent();
    std::string s(static_cast<size_t>(p->GetLength()), '\0');
    p->ReadAt(0, reinterpret_cast<unsigned char*>(s.data()), s.size());
    return s;
}

TEST(PathBuffer, SegmentAfterCloseStartsAtTheSubpathStart) {
    PDF::CPath line;
    line.MoveTo(0, 0);
    line.LineTo(10, 0);
    line.LineTo(10, 10);
    line.ClosePath();
    line.LineTo(20, 20);
    // The close moves the current point from (10, 10) back to (0, 0). The replay states that with
    // an explicit "m 0 0", so the new line belongs to a subpath of its own.
    EXPECT_EQ(Replay(line), "m 0 0; l 10 0; l 10 10; h; m 0 0; l 20 20; ");
    PDF::CPath curve;
    curve.MoveTo(0, 0);
    curve.LineTo(10, 0);
    curve.LineTo(10, 10);
    curve.ClosePath();
    curve.CurveTo(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(Replay(curve), "m 0 0; l 10 0; l 10 10; h; m 0 0; c 1 2 3 4 5 6; ");
    // After a closed rectangle, the subpath start is its first corner.
    PDF::CPath rect;
    rect.Rectangle(5, 6, 1, 1);
    rect.LineTo(9, 9);
    EXPECT_EQ(Replay(rect), "re 5 6 1 1; m 5 6; l 9 9; ");
}

TEST(PathBuffer, SegmentsOnAnEmptyPathStartTheirOwnSubpath) {
    PDF::CPath line;
    line.LineTo(3, 4);
    // With no current point, the line's own end becomes the start, which gives a line of zero
    // length.
    EXPECT_EQ(Replay(line), "m 3 4; l 3 4; ");
    PDF::CPath curve;
    curve.CurveTo(1, 2, 3, 4, 5, 6);
    // A curve starts at its first control point (1, 2), not at its end point (5, 6).
    EXPECT_EQ(Replay(curve), "m 1 2; c 1 2 3 4 5 6; ");
    PDF::CPath empty;
    // Closing a path without points reports 0 and stores nothing, so no stray close can be
    // replayed.
    EXPECT_EQ(empty.ClosePath(), 0);
    EXPECT_EQ(empty.GetCount(), 0);
}

TEST(PathBuffer, RectanglesAreWrittenAsOneOperator) {
    PDF::CPath path;
    path.Rectangle(1, 2, 3, 4);
    EXPECT_EQ(Replay(path), "re 1 2 3 4; ");
    EXPECT_EQ(Text(path, false), "1.000000 2.000000 3.000000 4.000000 re\n");
    PDF::CPath rect;
    // AddRect takes corners where Rectangle takes a size: (1, 2) to (4, 6) is 3 wide and 4 high,
    // the same path as above.
    rect.AddRect(BSE::CRect(1, 2, 4, 6));
    EXPECT_TRUE(rect == path);
    // The fill rule takes part in equality, so paths with identical points can still differ.
    rect.m_nFillRule = 1;
    EXPECT_FALSE(rect == path);
}

TEST(PathBuffer, TextWritingFoldsOnlyTheFinalClose) {
    PDF::CPath path;
    path.MoveTo(0, 0);
    path.LineTo(1, 0);
    path.ClosePath();
    path.MoveTo(5, 5);
    path.CurveTo(6, 6, 7, 7, 8, 8);
    path.ClosePath();
    const std::string body = "0.000000 0.000000 m\n1.000000 0.000000 l\nh\n5.000000 5.000000 m\n"
                             "6.000000 6.000000 7.000000 7.000000 8.000000 8.000000 c\n";
    // The unfolded text comes first: m_bClosed is still false after it, so the true value further
    // down can only come from the folding call.
    EXPECT_EQ(Text(path, false), body + "h\n");
    EXPECT_FALSE(path.m_bClosed);
    // Folding drops the last "h" and records it in m_bClosed instead. The inner "h" has to stay,
    // because it closes the first subpath and the flag can speak only for the end of the path.
    EXPECT_EQ(Text(path, true), body);
    EXPECT_TRUE(path.m_bClosed);
}

TEST(PathBuffer, BoundingBox) {
    PDF::CPath path;
    BSE::CRect r(0, 0, 0, 0);
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    // The margin of 1 is not applied to an empty path; otherwise the box would run from -1 to 1.
    path.GetBBox(r, identity, 1);
    EXPECT_EQ(r.x1, 0);
    EXPECT_EQ(r.x2, 0);
    path.MoveTo(5, 5);
    path.GetBBox(r, identity, 1);
    // A single point still gives a box: 5 less and plus the margin of 1 is 4 to 6 on both axes.
    EXPECT_EQ(r.x1, 4);
    EXPECT_EQ(r.y1, 4);
    EXPECT_EQ(r.x2, 6);
    EXPECT_EQ(r.y2, 6);
    // Control points count; the margin scales with the matrix.
    PDF::CPath curve;
    curve.MoveTo(0, 0);
    curve.CurveTo(10, 20, 30, -5, 40, 0);
    BSE::CRect b(0, 0, 0, 0);
    // Maps x to 2x + 1 and y to 2y + 1. The points span 0 to 40 and -5 to 20, which becomes 1 to
    // 81 and -9 to 41. The margin 0.5 doubles to 1, giving 0 to 82 and -10 to 42.
    const double scale[6] = {2, 0, 0, 2, 1, 1};
    curve.GetBBox(b, scale, 0.5);
    EXPECT_EQ(b.x1, 0);
    EXPECT_EQ(b.y1, -10);
    EXPECT_EQ(b.x2, 82);
    EXPECT_EQ(b.y2, 42);
}

// The distance of each curve's points from the ellipse, at its ends and at t = 1/2.
double ArcError(const PDF::CPath& path, double cx, double cy, double rx, double ry) {
    double worst = 0;
    for (int i = 0; i < path.GetCount(); ++i) {
        if ((path.GetFlag(i) & PDF::CPath::eKindMask) != PDF::CPath::eCurve)
            continue;
        // A curve takes three entries, two control points and the end, and starts at the entry
        // before it. A curve therefore cannot be the path's first entry.
        const double* p0 = path.GetPoint(i - 1);
        const double* p1 = path.GetPoint(i);
        const double* p2 = path.GetPoint(i + 1);
        const double* p3 = path.GetPoint(i + 2);
        for (double t : {0.0, 0.5, 1.0}) {
            const double u = 1 - t;
            const double x =
                u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0];
            const double y =
                u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1];
            // Dividing by the radii turns the ellipse into the unit circle, so the error is
            // relative: 1e-3 at radius 50 is 0.05 units.
            const double dx = (x - cx) / rx, dy = (y - cy) / ry;
            worst = std::max(worst, std::fabs(std::sqrt(dx * dx + dy * dy) - 1));
        }
        // Together with the loop's own increment this steps over all three entries of the curve,
        // so its control points are not taken for the start of another one.
        i += 2;
    }
    return worst;
}

TEST(PathBuffer, ArcsCirclesAndEllipses) {
    PDF::CPath none;
    none.AddArc(false, 5, 5, 0, 0, 0, 1);
    EXPECT_EQ(none.GetCount(), 0);
    PDF::CPath quarter;
    quarter.AddArc(false, 0, 0, 100, 100, 0, M_PI / 2);
    // One start point and three curves of three points each for the quarter turn.
    EXPECT_EQ(quarter.GetCount(), 1 + 3 * 3);
    EXPECT_LT(ArcError(quarter, 50, 50, 50, 50), 1e-3);
    // A whole turn of an ellipse crosses the angle where atan2 jumps: every curve still runs
    // along the ellipse.
    PDF::CPath full;
    full.AddArc(false, 0, 0, 200, 100, 0, 2 * M_PI);
    EXPECT_LT(ArcError(full, 100, 50, 100, 50), 1e-3);
    PDF::CPath backwards;
    backwards.AddArc(false, 0, 0, 200, 100, M_PI, -M_PI);
    EXPECT_LT(ArcError(backwards, 100, 50, 100, 50), 1e-3);
    // A pie starts at the centre and is closed.
    PDF::CPath pie;
    pie.AddArc(true, 0, 0, 10, 10, 0, M_PI);
    EXPECT_EQ(pie.GetPoint(0)[0], 5);
    EXPECT_EQ(pie.GetPoint(0)[1], 5);
    // Closing sets a flag on the last stored point and adds no point of its own.
    EXPECT_EQ(pie.GetFlag(pie.GetCount() - 1) & PDF::CPath::eClose, PDF::CPath::eClose);
    // A second arc continues with a line, unless it starts where the path stands.
    PDF::CPath joined;
    joined.AddArc(false, 0, 0, 10, 10, 0, M_PI / 2);
    const int n = joined.GetCount();
    joined.AddArc(false, 0, 0, 10, 10, M_PI / 2, M_PI);
    // The second arc starts at π/2, where the first one ended, so only its three curves are added.
    // A joining line would make it one point more.
    EXPECT_EQ(joined.GetCount(), n + 3 * 3);
    PDF::CPath circle;
    circle.AddCircle(10, 10, 5);
    // One start point and four curves, one for each quadrant.
    EXPECT_EQ(circle.GetCount(), 13);
    EXPECT_LT(ArcError(circle, 10, 10, 5, 5), 1e-3);
    PDF::CPath ellipse;
    ellipse.AddEllipse(0, 0, 40, 20);
    // The ellipse starts at the left end of its horizontal axis, half way up the box of 40 by 20.
    EXPECT_EQ(ellipse.GetPoint(0)[0], 0);
    EXPECT_EQ(ellipse.GetPoint(0)[1], 10);
    EXPECT_LT(ArcError(ellipse, 20, 10, 20, 10), 1e-3);
}

TEST(PathBuffer, CapacityGrowsInSteps) {
    struct SCase {
        int m_nAsked;
        int m_nCapacity;
    };
    // Every expected capacity is a power of two, at least 32 and strictly above the number asked
    // for: 31 still fits in 32, while 32 already needs 64.
    for (const SCase& c : {SCase{1, 32}, SCase{31, 32}, SCase{32, 64}, SCase{100, 128}, SCase{2047, 2048},
                           SCase{2048, 4096}, SCase{4095, 4096}, SCase{4096, 8192}}) {
        PDF::CPath path(0);
        EXPECT_TRUE(path.SetCapacity(c.m_nAsked));
        EXPECT_EQ(path.GetCapacity(), c.m_nCapacity) << c.m_nAsked;
    }
    // Appending grows by steps, not per point, and keeps every point.
    PDF::CPath path;
    std::vector<int> capacities;
    for (int i = 0; i < 10000; ++i) {
        path.LineTo(i, -i);
        // Only changes of capacity are recorded, so the length of the list is the number of
        // different steps seen.
        if (capacities.empty() || capacities.back() != path.GetCapacity())
            capacities.push_back(path.GetCapacity());
    }
    // The first LineTo also stores its implicit move, so 10,000 calls give 10,001 points and the
    // line of step i sits at index i + 1.
    EXPECT_EQ(path.GetCount(), 10001);
    EXPECT_LE(capacities.size(), 10u);
    EXPECT_EQ(path.GetPoint(10000)[0], 9999);
    EXPECT_EQ(path.GetPoint(10000)[1], -9999);
    // Emptying keeps the capacity; freeing needs no points.
    path.Clear();
    EXPECT_EQ(path.GetCapacity(), capacities.back());
    EXPECT_TRUE(path.SetCapacity(0));
    path.MoveTo(1, 1);
    EXPECT_EQ(path.GetCount(), 1);
    // After the arrays were freed, the next point allocates the smallest step again.
    EXPECT_EQ(path.GetCapacity(), 32);
    // A size the arrays cannot have is refused, and the path stays as it is.
    EXPECT_FALSE(path.SetCapacity(2147483000));
    // The next power of two above the refused number is 2^31, which an int cannot hold.
    EXPECT_EQ(path.GetCapacity(), 32);
}

} // namespace
