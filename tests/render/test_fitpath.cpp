// Pixel fitting of device paths: the rectangle test, the three roundings, minimum size, the
// vertex order, polygons with and without the polygon flag, and the horizontal extent.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/fitpath.h"

namespace {

using BSE::CVertex;

// Adds the vertices exactly as given, flags included; nothing is closed or reordered on the way.
PDF::CFitPath Path(const std::vector<CVertex>& v) {
    PDF::CFitPath p;
    for (const CVertex& x : v)
        p.AddVertex(x);
    return p;
}

// Four vertices starting at (x0, y0) and going along x first. The close bit sits on the last one,
// in place of a fifth vertex back at the start.
PDF::CFitPath Rect(double x0, double y0, double x1, double y1) {
    return Path({{x0, y0, CVertex::eMove}, {x1, y0, CVertex::eLine}, {x1, y1, CVertex::eLine},
                 {x0, y1, CVertex::eLine | CVertex::eClose}});
}

// Checks the normalised form: left bottom, right bottom, right top, left top, with the close bit
// on the last vertex. The count is asserted first because the lines below index the raw vertex
// array.
void ExpectRect(const PDF::CFitPath& p, double l, double b, double r, double t) {
    ASSERT_EQ(p.GetCount(), 4);
    const CVertex* v = p.GetData();
    EXPECT_EQ(v[0].x, l);
    EXPECT_EQ(v[0].y, b);
    EXPECT_EQ(v[0].flags, CVertex::eMove);
    EXPECT_EQ(v[1].x, r);
    EXPECT_EQ(v[1].y, b);
    EXPECT_EQ(v[2].x, r);
    EXPECT_EQ(v[2].y, t);
    EXPECT_EQ(v[3].x, l);
    EXPECT_EQ(v[3].y, t);
    EXPECT_EQ(v[3].flags, CVertex::eLine | CVertex::eClose);
}

// A rectangle needs straight, axis-parallel edges and some width. It may start along either axis
// and may end with a fifth vertex, provided that one returns to the start.
TEST(PixelFitting, RectangleTest) {
    EXPECT_TRUE(Rect(0, 0, 10, 5).IsRectangle());
    // Vertical first edge, five vertices back to the start.
    EXPECT_TRUE(Path({{0, 0, CVertex::eMove}, {0, 5, CVertex::eLine}, {10, 5, CVertex::eLine},
                      {10, 0, CVertex::eLine}, {0, 0, CVertex::eLine}})
                    .IsRectangle());
    // The first vertex with the close bit.
    EXPECT_FALSE(Path({{0, 0, CVertex::eMove | CVertex::eClose}, {10, 0, CVertex::eLine}, {10, 5, CVertex::eLine},
                       {0, 5, CVertex::eLine}})
                     .IsRectangle());
    // A fifth vertex elsewhere, a slanted edge, a curve, too few vertices, a zero-width box.
    EXPECT_FALSE(Path({{0, 0, CVertex::eMove}, {10, 0, CVertex::eLine}, {10, 5, CVertex::eLine},
                       {0, 5, CVertex::eLine}, {1, 0, CVertex::eLine}})
                     .IsRectangle());
    EXPECT_FALSE(Path({{0, 0, CVertex::eMove}, {10, 1, CVertex::eLine}, {10, 5, CVertex::eLine},
                       {0, 5, CVertex::eLine}})
                     .IsRectangle());
    // The points are those of a true rectangle; the cubic flag on one of them is enough to refuse
    // it.
    EXPECT_FALSE(Path({{0, 0, CVertex::eMove}, {10, 0, CVertex::eCubic}, {10, 5, CVertex::eLine},
                       {0, 5, CVertex::eLine}})
                     .IsRectangle());
    EXPECT_FALSE(Path({{0, 0, CVertex::eMove}, {10, 0, CVertex::eLine}, {10, 5, CVertex::eLine}}).IsRectangle());
    EXPECT_FALSE(Rect(3, 0, 3, 5).IsRectangle());
}

// Worked on 1.7 to 5.1 by 2.2 to 6.3. The default rounds the near edges down to 1 and 2, while the
// far edges go to 5 and 7, so a small overlap such as 0.1 does not claim another pixel. Outward
// takes that pixel too and ends at 6. Keeping the size rounds the corner to 2, 2 and adds the
// rounded size, 3.4 to 3 and 4.1 to 4, ending at 5, 6. Each result is at least one pixel wide and
// high, and none starts below 0.
TEST(PixelFitting, Roundings) {
    struct SCase {
        double x0, y0, x1, y1;
        bool bKeepSize, bOutward;
        double l, b, r, t;
    } cases[] = {
        {10.2, 5.0, 10.3, 50.0, false, false, 10, 5, 11, 50},   // hairline gets one pixel
        {-0.5, -0.5, 0.5, 0.5, false, false, 0, 0, 1, 1},       // clamped at the origin
        {1.7, 2.2, 5.1, 6.3, false, false, 1, 2, 5, 7},         // painters' rounding
        {1.7, 2.2, 5.1, 6.3, false, true, 1, 2, 6, 7},          // outward
        {1.7, 2.2, 5.1, 6.3, true, false, 2, 2, 5, 6},          // position rounded, size kept
        {1.7, 2.2, 5.1, 6.3, true, true, 2, 2, 5, 6},           // keep size wins
        {-9, -9, -5, -5, false, false, 0, 0, 1, 1},             // left of the raster
        {3.0, 3.0, 3.1, 3.1, false, true, 3, 3, 4, 4},
    };
    for (const SCase& c : cases) {
        PDF::CFitPath p = Rect(c.x0, c.y0, c.x1, c.y1);
        p.FitToPixels(c.bKeepSize, c.bOutward, false, 1);
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " " << c.bKeepSize << c.bOutward);
        ExpectRect(p, c.l, c.b, c.r, c.t);
    }
}

// Five vertices go in and four come out, starting at the left bottom whatever corner the drawing
// began with.
TEST(PixelFitting, OrderIsNormalisedWhateverTheDrawing) {
    // Drawn clockwise from the top right, five vertices.
    PDF::CFitPath p = Path({{8.6, 9.6, CVertex::eMove}, {8.6, 1.1, CVertex::eLine}, {1.1, 1.1, CVertex::eLine},
                            {1.1, 9.6, CVertex::eLine}, {8.6, 9.6, CVertex::eLine}});
    // Without this the path would not take the rectangle branch, and the order check would say
    // nothing.
    ASSERT_TRUE(p.IsRectangle());
    p.FitToPixels(false, false, false, 1);
    ExpectRect(p, 1, 1, 9, 10);
}

// A path that is no rectangle is left untouched unless the third argument asks for polygon
// fitting.
TEST(PixelFitting, PolygonsOnlyWithTheFlag) {
    const std::vector<CVertex> triangle = {{1.3, 1.2, CVertex::eMove}, {20.6, 1.4, CVertex::eLine},
                                           {10.2, 15.7, CVertex::eLine | CVertex::eClose}};
    PDF::CFitPath p = Path(triangle);
    p.FitToPixels(false, false, false, 1);
    ASSERT_EQ(p.GetCount(), 3);
    EXPECT_EQ(p.GetData()[0].x, 1.3);

    PDF::CFitPath q = Path(triangle);
    q.FitToPixels(false, false, true, 1);
    // Only a lower bound, as the fitted polygon need not have the same number of vertices as the
    // triangle.
    ASSERT_GE(q.GetCount(), 3);
    BSE::CRect box;
    q.GetBoundingBox(box);
    for (int i = 0; i < q.GetCount(); ++i) {
        // Equal to its own floor means the coordinate is a whole pixel.
        EXPECT_EQ(q.GetData()[i].x, std::floor(q.GetData()[i].x));
        EXPECT_EQ(q.GetData()[i].y, std::floor(q.GetData()[i].y));
    }
    // The exact rounding is left open: each side may land up to one pixel from the expected edge.
    EXPECT_NEAR(box.x1, 1, 1);
    EXPECT_NEAR(box.x2, 21, 1);
    EXPECT_NEAR(box.y2, 16, 1);

    // A curve, or more than 19 vertices, is never fitted.
    PDF::CFitPath curve = Path({{0.5, 0.5, CVertex::eMove}, {5.5, 0.5, CVertex::eCubic}, {5.5, 5.5, CVertex::eCubic},
                                {0.5, 5.5, CVertex::eCubic}});
    curve.FitToPixels(false, false, true, 1);
    EXPECT_EQ(curve.GetData()[1].x, 5.5);
    std::vector<CVertex> many = {{0.5, 0.5, CVertex::eMove}};
    // Brings the count to 20, one past the limit. The alternating y keeps the path a zigzag, so it
    // cannot pass as a rectangle.
    for (int i = 1; i < 20; ++i)
        many.push_back({0.5 + i, 0.5 + (i % 2), CVertex::eLine});
    PDF::CFitPath big = Path(many);
    big.FitToPixels(false, false, true, 1);
    ASSERT_EQ(big.GetCount(), 20);
    EXPECT_EQ(big.GetData()[0].x, 0.5);
}

// Both outputs describe the x direction: the path is 3 high, yet 2.2 to 12.0 gives 10 twice.
TEST(PixelFitting, HorizontalExtent) {
    int w = 0, h = 0;
    Rect(2.2, 0, 12.0, 3).GetHorizontalExtent(w, h);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 10);
    PDF::CFitPath().GetHorizontalExtent(w, h);
    // An empty path yields the smallest int. It is written as a subtraction because 2147483648
    // does not fit an int literal.
    EXPECT_EQ(w, -2147483647 - 1);
    EXPECT_EQ(h, -2147483647 - 1);
    // A width of 2e300 has to be limited before it is converted, since converting a double outside
    // the range of int is undefined.
    Rect(-1e300, 0, 1e300, 1).GetHorizontalExtent(w, h);
    EXPECT_EQ(w, 2147483647);
}

} // namespace
