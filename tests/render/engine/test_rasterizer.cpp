/*
 * Drives the scanline rasterizer and the renderer with small axis-aligned rectangles whose
 * coverage can be worked out by hand. Some tests look at spans: Scan() configures a CRasterizer,
 * adds the path, rewinds and pulls scanlines until none is left. Others paint onto a
 * CCoverageSurface and read single pixels. The last test connects a CRenderer to its parts in turn
 * and checks when rendering starts to work.
 */
#include <gtest/gtest.h>

#include <vector>

#include "coverage.h"
#include "render/engine/rasterizer.h"

using namespace REN;
using rentest::CCoverageSurface;
using rentest::Rect;

namespace {

struct CRow {
    int y;
    std::vector<CSpan> spans;
};

// Rows the path does not reach are missing from the result, so an index equals y only when the
// path starts at row 0.
std::vector<CRow> Scan(CPathStream path, int width, int height, bool evenOdd = false, bool aa = true,
                       int threshold = 64) {
    CRasterizer r;
    r.SetSize(width, height);
    r.SetEvenOdd(evenOdd);
    r.SetAntiAlias(aa);
    r.SetThreshold(threshold);
    r.AddPath(path);
    r.Rewind();
    std::vector<CRow> rows;
    while (const CScanline* s = r.GetNextScanline()) {
        CRow row{s->GetY(), {}};
        for (int i = 0; i < s->GetSpanCount(); ++i)
            row.spans.push_back(s->GetSpan(i));
        rows.push_back(row);
    }
    return rows;
}

TEST(Rasterizer, SquareOnPixelBoundariesGivesFullRunsAndTheRightEdgeCell) {
    const auto rows = Scan(Rect(0, 0, 10, 10), 20, 20);
    ASSERT_EQ(rows.size(), 10u);
    for (int y = 0; y < 10; ++y) {
        EXPECT_EQ(rows[y].y, y);
        ASSERT_EQ(rows[y].spans.size(), 2u);
        EXPECT_EQ(rows[y].spans[0].x, 0);
        EXPECT_EQ(rows[y].spans[0].length, 10);
        EXPECT_EQ(rows[y].spans[0].coverage, 255);
        // The right edge at x = 10 touches pixel 10 without covering any of it; its cell still
        // comes out, with coverage 0.
        EXPECT_EQ(rows[y].spans[1].x, 10);
        EXPECT_EQ(rows[y].spans[1].length, 1);
        EXPECT_EQ(rows[y].spans[1].coverage, 0);
    }
}

TEST(Rasterizer, HalfPixelOffsetGivesHalfEdgesAndQuarterCorners) {
    CCoverageSurface s(4, 4);
    CPathStream p = Rect(0.5, 0.5, 2.5, 2.5);
    rentest::Fill(s, p, false);
    // A corner pixel is covered 0.5 × 0.5, that is 64 of 256, a side pixel 0.5, that is 128, and a
    // full pixel stops at 255.
    const int expect[4][4] = {{64, 128, 64, 0}, {128, 255, 128, 0}, {64, 128, 64, 0}, {0, 0, 0, 0}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(s.At(x, y), expect[y][x]) << x << "," << y;
}

TEST(Rasterizer, OverlapIsFullUnderNonzeroAndEmptyUnderEvenOdd) {
    CPathStream p = Rect(0, 0, 6, 6);
    CPathStream q = Rect(3, 3, 9, 9);
    p.Append(q);
    for (bool eo : {false, true}) {
        CCoverageSurface s(10, 10);
        rentest::Fill(s, p, eo);
        EXPECT_EQ(s.At(1, 1), 255);
        EXPECT_EQ(s.At(7, 7), 255);
        EXPECT_EQ(s.At(4, 4), eo ? 0 : 255) << eo;
        EXPECT_EQ(s.At(5, 5), eo ? 0 : 255) << eo;
    }
}

TEST(Rasterizer, BiLevelThresholdSetsOnlyAboveIt) {
    // A pixel covered to 64/256 stays empty, one covered to 65/256 is set.
    for (auto [height, expected] : {std::pair{0.25, 0}, std::pair{65.0 / 256, 255}}) {
        CCoverageSurface s(3, 3);
        // As wide as the surface, so height alone is the covered part of a pixel in row 1.
        CPathStream p = Rect(0, 1, 3, 1 + height);
        rentest::Fill(s, p, false, false, 64);
        EXPECT_EQ(s.At(1, 1), expected) << height;
        EXPECT_EQ(s.At(1, 0), 0);
    }
}

TEST(Rasterizer, CoverFromLeftOfTheSurfaceIsCarried) {
    // The left edge lies off the surface, yet its winding must count from x = 0 on, or pixels 0 to
    // 2 would stay empty.
    const auto rows = Scan(Rect(-5, 0, 3, 2), 10, 4);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        ASSERT_GE(row.spans.size(), 1u);
        EXPECT_EQ(row.spans[0].x, 0);
        EXPECT_EQ(row.spans[0].length, 3);
        EXPECT_EQ(row.spans[0].coverage, 255);
    }
    EXPECT_TRUE(Scan(Rect(12, 0, 15, 2), 10, 4).empty());
}

TEST(Rasterizer, EvenOddAlphaFoldsAndNonzeroSaturates) {
    // Three nested squares of one orientation: winding 3 in the middle.
    CPathStream p = Rect(0, 0, 9, 9);
    CPathStream q = Rect(1, 1, 8, 8);
    CPathStream r = Rect(2, 2, 7, 7);
    p.Append(q);
    p.Append(r);
    CCoverageSurface nz(10, 10), eo(10, 10);
    rentest::Fill(nz, p, false);
    rentest::Fill(eo, p, true);
    // Pixel (1, 4) has winding 2 and (4, 4) winding 3; nonzero limits both to full coverage.
    EXPECT_EQ(nz.At(1, 4), 255);
    EXPECT_EQ(nz.At(4, 4), 255);
    EXPECT_EQ(eo.At(0, 4), 255); // winding 1
    EXPECT_EQ(eo.At(1, 4), 0);   // winding 2
    EXPECT_EQ(eo.At(4, 4), 255); // winding 3
}

TEST(Rasterizer, SpanMergingAndReuse) {
    CScanline line;
    line.Reset(3);
    // Spans merge when they touch and have equal coverage: 0..1 and 2..4 become one of length 5,
    // the gap at 5 keeps 6 apart, and 7 differs in coverage.
    line.AddSpan(0, 2, 10);
    line.AddSpan(2, 3, 10);
    line.AddSpan(6, 1, 10);
    line.AddSpan(7, 1, 20);
    ASSERT_EQ(line.GetSpanCount(), 3);
    EXPECT_EQ(line.GetSpan(0).length, 5);
    EXPECT_EQ(line.GetSpan(1).x, 6);
    // A second path replaces the cells of the first.
    CRasterizer r;
    r.SetSize(10, 10);
    CPathStream a = Rect(0, 0, 2, 2), b = Rect(5, 5, 6, 6);
    r.AddPath(a);
    r.AddPath(b);
    r.Rewind();
    const CScanline* s = r.GetNextScanline();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetY(), 5);
}

TEST(Renderer, RenderNeedsSurfaceGeneratorAndRasterizer) {
    CRenderer renderer;
    CRasterizer rasterizer;
    CCoverageSurface surface(8, 8);
    rentest::CDummyGenerator generator;
    EXPECT_FALSE(renderer.Render());
    renderer.SetRasterizer(&rasterizer);
    renderer.SetSpanGenerator(&generator);
    EXPECT_FALSE(renderer.Render());
    renderer.SetSurface(&surface);
    // The test gives the rasterizer no size of its own; it takes 8 × 8 from the surface.
    EXPECT_EQ(rasterizer.GetWidth(), 8);
    EXPECT_EQ(rasterizer.GetHeight(), 8);
    CPathStream p = Rect(1, 1, 3, 3);
    rasterizer.AddPath(p);
    EXPECT_TRUE(renderer.Render());
    EXPECT_EQ(surface.At(1, 1), 255);
    EXPECT_EQ(surface.At(3, 3), 0);
    // Rendering again replays the same cells.
    const int spans = surface.SpanCount();
    EXPECT_TRUE(renderer.Render());
    EXPECT_EQ(surface.SpanCount(), 2 * spans);
}

} // namespace
