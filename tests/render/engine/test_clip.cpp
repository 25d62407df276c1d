#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "../../base/trace_capture.h"
#include "coverage.h"
#include "render/engine/clip.h"

using namespace REN;
using BSE::CVertex;
using rentest::CCoverageSurface;
using rentest::Rect;

namespace {

CPathStream Square(double x1, double y1, double x2, double y2, bool ccw = true) {
    if (ccw)
        return Rect(x1, y1, x2, y2);
    CPathStream p;
    p.MoveTo(x1, y1);
    p.LineTo(x1, y2);
    p.LineTo(x2, y2);
    p.LineTo(x2, y1);
    p.ClosePath();
    return p;
}

std::vector<uint8_t> Coverage(CPathStream& path, bool evenOdd, int size = 100) {
    CCoverageSurface s(size, size);
    rentest::Fill(s, path, evenOdd);
    return s.Pixels();
}

TEST(PathIntersector, SubjectInsideARectangleKeepsItsVertices) {
    CPathStream subject;
    subject.MoveTo(2, 2);
    subject.LineTo(8, 3);
    subject.LineTo(5, 9);
    subject.ClosePath();
    CPathStream clip = Rect(0, 0, 10, 10);
    CPathStream out;
    unsigned char eo = 7;
    CPathIntersector in;
    ASSERT_TRUE(in.Intersect(subject, true, clip, false, out, 0, eo));
    EXPECT_EQ(eo, 1);
    ASSERT_EQ(out.GetCount(), subject.GetCount());
    for (int i = 0; i < out.GetCount(); ++i) {
        EXPECT_EQ(out.GetData()[i].x, subject.GetData()[i].x);
        EXPECT_EQ(out.GetData()[i].y, subject.GetData()[i].y);
        EXPECT_EQ(out.GetData()[i].flags, subject.GetData()[i].flags);
    }
}

TEST(PathIntersector, DisjointInputsGiveNothing) {
    CPathStream subject = Rect(20, 20, 30, 30);
    CPathIntersector in;
    CPathStream out;
    unsigned char eo = 0;
    for (bool rect : {true, false}) {
        CPathStream clip;
        if (rect) {
            clip = Rect(0, 0, 10, 10);
        } else {
            clip.MoveTo(0, 0);
            clip.LineTo(10, 0);
            clip.LineTo(0, 10);
            clip.ClosePath();
        }
        ASSERT_TRUE(in.Intersect(subject, false, clip, false, out, 0, eo));
        EXPECT_EQ(out.GetCount(), 0);
    }
    CPathStream empty;
    ASSERT_TRUE(in.Intersect(empty, false, subject, false, out, 0, eo));
    EXPECT_EQ(out.GetCount(), 0);
}

TEST(PathIntersector, RingKeepsItsHoleUnderBothRules) {
    CPathStream ring = Square(10, 10, 90, 90);
    CPathStream hole = Square(30, 30, 70, 70, false);
    ring.Append(hole);
    CPathStream clip = Rect(50, 0, 100, 60); // cuts through both squares
    for (bool eo : {false, true}) {
        CPathIntersector in;
        CPathStream out;
        unsigned char outEo = 9;
        ASSERT_TRUE(in.Intersect(ring, eo, clip, false, out, 0, outEo));
        EXPECT_EQ(outEo, eo ? 1 : 0);
        CCoverageSurface s(100, 100);
        rentest::Fill(s, out, outEo != 0);
        EXPECT_EQ(s.At(60, 50), 0) << "hole, rule " << eo;
        EXPECT_EQ(s.At(80, 50), 255) << "ring, rule " << eo;
        EXPECT_EQ(s.At(60, 20), 255);
        EXPECT_EQ(s.At(40, 20), 0) << "outside the clip";
        EXPECT_EQ(s.At(60, 80), 0) << "outside the clip";
    }
}

TEST(RectClipper, WindingsAroundTheRectangle) {
    CPathStream once = Square(-5, -5, 15, 15);
    CPathStream twice;
    const double r[][2] = {{-5, -5}, {15, -5}, {15, 15}, {-5, 15}, {-6, -6}, {16, -6}, {16, 16}, {-6, 16}};
    twice.MoveTo(r[0][0], r[0][1]);
    for (int i = 1; i < 8; ++i)
        twice.LineTo(r[i][0], r[i][1]);
    twice.ClosePath();
    struct Case {
        CPathStream* path;
        bool evenOdd;
        int vertices;
    } cases[] = {{&once, false, 4}, {&once, true, 4}, {&twice, false, 8}, {&twice, true, 0}};
    for (const auto& c : cases) {
        CRectClipper clipper(0, 0, 10, 10, c.evenOdd);
        CPathStream out;
        clipper.Clip(*c.path, out);
        ASSERT_EQ(out.GetCount(), c.vertices) << c.evenOdd;
        for (int i = 0; i < out.GetCount(); ++i) {
            const CVertex& v = out.GetData()[i];
            EXPECT_TRUE(v.x == 0 || v.x == 10);
            EXPECT_TRUE(v.y == 0 || v.y == 10);
        }
        if (c.vertices) {
            EXPECT_TRUE(out.GetData()[c.vertices - 1].IsClosing());
            CCoverageSurface s(12, 12);
            rentest::Fill(s, out, c.evenOdd);
            EXPECT_EQ(s.At(5, 5), 255);
            EXPECT_EQ(s.At(11, 11), 0);
        }
    }
}

TEST(PathIntersector, TriangleClipGoesThroughClipperAndReportsEvenOdd) {
    CPathStream subject = Rect(0, 0, 10, 10);
    CPathStream tri;
    tri.MoveTo(5, -5);
    tri.LineTo(15, 5);
    tri.LineTo(5, 15);
    tri.ClosePath();
    CPathIntersector in;
    CPathStream out;
    unsigned char eo = 0;
    ASSERT_TRUE(in.Intersect(subject, false, tri, false, out, 0, eo));
    EXPECT_EQ(eo, 1);
    CCoverageSurface s(20, 20);
    rentest::Fill(s, out, true);
    EXPECT_EQ(s.At(8, 5), 255);
    EXPECT_EQ(s.At(2, 5), 0);
    EXPECT_EQ(s.At(12, 5), 0);
    // With an offset the result grows by it (square joins).
    CPathStream grown;
    ASSERT_TRUE(in.Intersect(subject, false, tri, false, grown, 1.0, eo));
    CCoverageSurface g(20, 20);
    rentest::Fill(g, grown, true);
    EXPECT_EQ(g.At(4, 5), 255);
    EXPECT_EQ(g.At(10, 5), 255);
    EXPECT_EQ(g.At(2, 5), 0);
    // The scale leaves room for a large offset: the grown result keeps its size.
    ASSERT_TRUE(in.Intersect(subject, false, tri, false, grown, 1e6, eo));
    BSE::CRect box;
    grown.GetBoundingBox(box);
    EXPECT_NEAR(box.x2, 10 + 1e6, 1e6 * 0.5);
    // Absurd offsets answer without an exception escaping.
    for (double offset : {1e300, double(INFINITY), double(NAN)})
        in.Intersect(subject, false, tri, false, grown, offset, eo);
}

TEST(PathIntersector, OffsetGrowsAMitredSquareAndRemovesSelfOverlaps) {
    CPathStream square = Rect(10, 10, 20, 20);
    CPathStream twice = Rect(10, 10, 20, 20);
    twice.Append(square); // the same square twice: removed by the self-intersection
    CPathIntersector in;
    BSE::CPath out;
    ASSERT_TRUE(in.Offset(twice, out, 0, 1.0));
    BSE::CRect box;
    out.GetBoundingBox(box);
    EXPECT_NEAR(box.x1, 9, 1e-9);
    EXPECT_NEAR(box.x2, 21, 1e-9);
    EXPECT_NEAR(box.y1, 9, 1e-9);
    EXPECT_NEAR(box.y2, 21, 1e-9);
    EXPECT_EQ(out.GetCount(), 4);
    CPathStream far = Rect(0, 0, 1e300, 1);
    EXPECT_FALSE(in.Offset(far, out, 0, 1.0));
    EXPECT_EQ(out.GetCount(), 0);
}

// A simple star-shaped polygon around a centre, in either orientation: five to twelve vertices
// at evenly spaced, jittered angles (gaps below 116 degrees), so that with rmin = 0.6 × rmax
// every edge stays farther than 0.32 × rmax from the centre and a ring inside 0.3 × rmax
// crosses nothing. The rasterizer is exact only where no two edges cross within a pixel.
// Answers whether it runs clockwise.
bool AddStar(CPathStream& p, std::mt19937& rng, double cx, double cy, double rmin, double rmax) {
    const int n = 5 + static_cast<int>(rng() % 8);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3), radius(rmin, rmax);
    const bool reverse = rng() % 2;
    for (int i = 0; i < n; ++i) {
        const double a = (reverse ? -1 : 1) * (i + jitter(rng)) * 2 * M_PI / n;
        const double r = radius(rng);
        const double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        if (i == 0)
            p.MoveTo(x, y);
        else
            p.LineTo(x, y);
    }
    p.ClosePath();
    return reverse;
}

TEST(RectClipper, FillEqualsClipperIntersection) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> pos(-20, 120), centre(0, 100), big(20, 70);
    int cases = 0, clipped = 0;
    for (int iter = 0; iter < 400; ++iter) {
        CPathStream subject;
        const double cx = centre(rng), cy = centre(rng);
        const double outer = big(rng);
        const bool outerClockwise = AddStar(subject, rng, cx, cy, outer * 0.6, outer);
        // A second ring inside the first, of either orientation. Where the two have the same
        // orientation (winding 2 inside), the rectangle gets whole-pixel sides: the rasterizer
        // sums coverage, so a pixel shared by winding 2 and winding 0 (cut away) is not exact.
        bool wholePixels = false;
        if (rng() % 2)
            wholePixels = AddStar(subject, rng, cx, cy, outer * 0.1, outer * 0.3) == outerClockwise;
        if (rng() % 3 == 0) // and a separate star elsewhere, overlapping nothing
            AddStar(subject, rng, cx + 2.2 * outer, cy, 5, outer * 0.9);
        const bool evenOdd = rng() % 2;
        double x1 = pos(rng), x2 = pos(rng), y1 = pos(rng), y2 = pos(rng);
        if (wholePixels)
            x1 = std::floor(x1), x2 = std::floor(x2), y1 = std::floor(y1), y2 = std::floor(y2);
        if (x1 > x2)
            std::swap(x1, x2);
        if (y1 > y2)
            std::swap(y1, y2);
        if (x2 - x1 < 1 || y2 - y1 < 1)
            continue;
        ++cases;
        CRectClipper clipper(x1, y1, x2, y2, evenOdd);
        CPathStream ours;
        clipper.Clip(subject, ours);
        // The same rectangle with an extra point on its bottom edge is no rectangle to the
        // intersector: Clipper computes this one.
        CPathStream clip;
        clip.MoveTo(x1, y1);
        clip.LineTo((x1 + x2) / 2, y1);
        clip.LineTo(x2, y1);
        clip.LineTo(x2, y2);
        clip.LineTo(x1, y2);
        clip.ClosePath();
        CPathIntersector in;
        CPathStream oracle;
        unsigned char eo = 0;
        ASSERT_TRUE(in.Intersect(subject, evenOdd, clip, false, oracle, 0, eo));
        const auto a = Coverage(ours, evenOdd);
        const auto b = Coverage(oracle, eo != 0);
        int worst = 0;
        for (size_t i = 0; i < a.size(); ++i)
            worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
        EXPECT_LE(worst, 1) << "case " << iter;
        clipped += oracle.GetCount() > 0;
    }
    EXPECT_GT(cases, 300);
    EXPECT_GT(clipped, 150);
}

} // namespace

namespace {

// The winding number of the path's closed subpaths around a point.
int Winding(const BSE::CPath& path, double px, double py) {
    int w = 0;
    auto edge = [&](const CVertex& a, const CVertex& b) {
        const double side = (b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y);
        if (a.y <= py && b.y > py && side > 0)
            ++w;
        else if (a.y > py && b.y <= py && side < 0)
            --w;
    };
    const CVertex* v = path.GetData();
    const int n = path.GetCount();
    for (int start = 0, i = 0; i < n; ++i) {
        if (i + 1 < n && !v[i].IsClosing() && v[i + 1].GetKind() != CVertex::eMove) {
            edge(v[i], v[i + 1]);
            continue;
        }
        edge(v[i], v[start]);
        start = i + 1;
    }
    return w;
}

void AddRandomPolygon(CPathStream& p, std::mt19937& rng, int vertices, double lo, double hi) {
    std::uniform_real_distribution<double> pos(lo, hi);
    for (int i = 0; i < vertices; ++i) {
        const double x = pos(rng), y = pos(rng);
        if (i == 0)
            p.MoveTo(x, y);
        else
            p.LineTo(x, y);
    }
    p.ClosePath();
}

// Random self-intersecting polygons (several subpaths, many excursions, some winding around
// the rectangle several times): at random points inside the rectangle the clipped path has the
// subject's winding number under nonzero and its parity under even-odd. Rasterized coverage
// cannot show this: where the winding varies within a pixel the cell sums differ.
TEST(RectClipper, KeepsTheWindingOfSelfIntersectingPaths) {
    std::mt19937 rng(777);
    std::uniform_real_distribution<double> unit(0, 1);
    int multiPass = 0;
    for (int iter = 0; iter < 400; ++iter) {
        CPathStream subject;
        const double reach = iter % 2 ? 40 : 2000; // far vertices wind around the rectangle
        const int subpaths = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < subpaths; ++k)
            AddRandomPolygon(subject, rng, 3 + static_cast<int>(rng() % 60), -reach, 100 + reach);
        const bool evenOdd = rng() % 2;
        double x1 = 100 * unit(rng), x2 = 100 * unit(rng), y1 = 100 * unit(rng), y2 = 100 * unit(rng);
        if (x1 > x2)
            std::swap(x1, x2);
        if (y1 > y2)
            std::swap(y1, y2);
        if (x2 - x1 < 1 || y2 - y1 < 1)
            continue;
        CRectClipper clipper(x1, y1, x2, y2, evenOdd);
        CPathStream ours;
        clipper.Clip(subject, ours);
        ASSERT_FALSE(clipper.UsedClipper()) << "case " << iter;
        multiPass += clipper.GetPassCount() > 1;
        BSE::CRect box;
        ours.GetBoundingBox(box);
        if (ours.GetCount()) {
            EXPECT_GE(box.x1, x1);
            EXPECT_LE(box.x2, x2);
            EXPECT_GE(box.y1, y1);
            EXPECT_LE(box.y2, y2);
        }
        for (int k = 0; k < 300; ++k) {
            const double px = x1 + (x2 - x1) * unit(rng), py = y1 + (y2 - y1) * unit(rng);
            const int want = Winding(subject, px, py), got = Winding(ours, px, py);
            if (evenOdd)
                ASSERT_EQ(got & 1, want & 1) << "case " << iter << " at " << px << ", " << py;
            else
                ASSERT_EQ(got, want) << "case " << iter << " at " << px << ", " << py;
        }
    }
    EXPECT_GT(multiPass, 100); // the excursions were reconnected, not only walked
}

// A hostile path: side by side teeth crossing the bottom edge, every excursion between them
// winding once around the rectangle, in alternating directions, so that all of them overlap.
CPathStream Teeth(int teeth) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> unit(0, 1);
    CPathStream subject;
    subject.MoveTo(-50, -50);
    const double ring[4][2] = {{150, -50}, {150, 150}, {-50, 150}, {-50, -50}};
    for (int k = 0; k < teeth; ++k) {
        const double x = 5 + 90.0 * k / teeth, h = 1 + 98 * unit(rng);
        subject.LineTo(x, -10);
        subject.LineTo(x, h);
        subject.LineTo(x + 45.0 / teeth, h);
        subject.LineTo(x + 45.0 / teeth, -10);
        for (int c = 0; c < 4; ++c) {
            const int i = k % 2 ? c : 3 - c;
            subject.LineTo(ring[i][0] + k * 0.01, ring[i][1] - k * 0.01);
        }
    }
    subject.ClosePath();
    return subject;
}

// Resolving the teeth would take more pair tests than the limit: Clipper computes the result
// instead, traced, and it covers the raster as Clipper's own intersection does. A few teeth
// stay within the limits.
TEST(RectClipper, OverlappingExcursionsBeyondTheLimitGoToClipper) {
    const int teeth = 380;
    static_assert(static_cast<long long>(teeth) * (teeth - 1) / 2 > kMaxRectClipPairTests);
    CPathStream subject = Teeth(teeth);
    CPathStream clip; // the rectangle with an extra point: Clipper's intersection
    clip.MoveTo(10, 10);
    clip.LineTo(50, 10);
    clip.LineTo(90, 10);
    clip.LineTo(90, 90);
    clip.LineTo(10, 90);
    clip.ClosePath();
    for (bool evenOdd : {false, true}) {
        pdfa_test::CTraceCapture trace;
        CRectClipper clipper(10, 10, 90, 90, evenOdd);
        CPathStream ours;
        clipper.Clip(subject, ours);
        EXPECT_TRUE(clipper.UsedClipper());
        EXPECT_LT(clipper.GetPassCount(), kMaxRectClipPasses);
        EXPECT_TRUE(trace.HasPrefix("Renderer", "Rectangle clipping limit reached"));
        CPathStream oracle;
        unsigned char eo = 0;
        ASSERT_TRUE(CPathIntersector().Intersect(subject, evenOdd, clip, false, oracle, 0, eo));
        const auto a = Coverage(ours, evenOdd);
        const auto b = Coverage(oracle, eo != 0);
        int worst = 0, covered = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
            covered += b[i] > 0;
        }
        EXPECT_LE(worst, 1) << "rule " << evenOdd;
        EXPECT_GT(covered, 1000);
        CPathStream few = Teeth(40);
        clipper.Clip(few, ours);
        EXPECT_FALSE(clipper.UsedClipper());
        EXPECT_GT(clipper.GetPassCount(), 1);
    }
}

// Far more teeth: too many vertices for Clipper's quadratic worst case. The excursions are
// walked along the boundary unresolved, which keeps every winding number as well.
TEST(RectClipper, TooLargeForClipperIsWalkedUnresolved) {
    CPathStream subject = Teeth(3000);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(10, 90);
    for (bool evenOdd : {false, true}) {
        pdfa_test::CTraceCapture trace;
        CRectClipper clipper(10, 10, 90, 90, evenOdd);
        CPathStream ours;
        clipper.Clip(subject, ours);
        EXPECT_FALSE(clipper.UsedClipper());
        EXPECT_TRUE(trace.HasPrefix("Renderer", "Rectangle clipping limit reached"));
        for (int k = 0; k < 300; ++k) {
            const double px = unit(rng), py = unit(rng);
            const int want = Winding(subject, px, py), got = Winding(ours, px, py);
            if (evenOdd)
                ASSERT_EQ(got & 1, want & 1) << px << ", " << py;
            else
                ASSERT_EQ(got, want) << px << ", " << py;
        }
    }
}

// Nothing comes of a subject with a non-finite coordinate (traced) or of a rectangle without
// area.
TEST(RectClipper, NonFiniteSubjectsAndFlatRectanglesGiveNothing) {
    CPathStream square = Square(-5, -5, 15, 15);
    CPathStream bad = Square(2, 2, 8, 8);
    bad.MoveTo(1, 1);
    bad.LineTo(std::nan(""), 3);
    bad.LineTo(4, INFINITY);
    bad.ClosePath();
    struct Case {
        CPathStream* path;
        double x1, y1, x2, y2;
    } cases[] = {{&bad, 0, 0, 10, 10},
                 {&square, 0, 0, 0, 10},
                 {&square, 0, 3, 10, 3},
                 {&square, 0, 0, INFINITY, 10},
                 {&square, 0, std::nan(""), 10, 10}};
    for (const auto& c : cases) {
        pdfa_test::CTraceCapture trace;
        CPathStream out;
        out.MoveTo(1, 1);
        CRectClipper(c.x1, c.y1, c.x2, c.y2, false).Clip(*c.path, out);
        EXPECT_EQ(out.GetCount(), 0);
        EXPECT_EQ(trace.Has("D", "Renderer", "Path with a non-finite coordinate ignored"), c.path == &bad);
    }
}

} // namespace
