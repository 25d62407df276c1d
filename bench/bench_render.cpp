// Path rendering throughput: fills and dashed, round-joined strokes of random curved shapes on
// a large raster, through flattening, dashing, stroking, rectangle clipping and the rasterizer.
//
//   bench_render [SIDE [SHAPES]]   renders SHAPES shapes (default 2000) on a SIDExSIDE raster
//                                  (default 5000) and prints the times and span counts
// bench-libs: render_engine
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "render/engine/clip.h"
#include "render/engine/rasterizer.h"
#include "render/engine/stroke.h"
#include "bench_process.h"

namespace {

// Rasterizes and sweeps every scanline; answers the number of spans and the cells.
long Sweep(REN::CRasterizer& r, REN::CPathStream& path, int& cells) {
    r.AddPath(path);
    cells = r.GetCellCount();
    r.Rewind();
    long spans = 0;
    while (const REN::CScanline* s = r.GetNextScanline())
        spans += s->GetSpanCount();
    return spans;
}

} // namespace

int main(int argc, char** argv) {
    const long side = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 5000;
    const long shapes = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 2000;
    if (side < 1 || side > REN::kMaxRasterSide || shapes < 1 || shapes > 1000000) {
        std::fprintf(stderr, "side must be 1..%d, shapes 1..1000000\n", REN::kMaxRasterSide);
        return 2;
    }
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pos(-0.1 * side, 1.1 * side), size(0.005 * side, 0.1 * side);
    REN::CPathStream path;
    for (long i = 0; i < shapes; ++i) {
        const double x = pos(rng), y = pos(rng), s = size(rng);
        path.MoveTo(x, y);
        path.Bezier3To(x + s, y - s, x + 2 * s, y + s, x + s, y + 2 * s);
        path.Bezier3To(x, y + 3 * s, x - s, y + s, x - 0.5 * s, y + 0.5 * s);
        path.ClosePath();
    }
    REN::CRasterizer r;
    r.SetSize(static_cast<int>(side), static_cast<int>(side));

    auto t = std::chrono::steady_clock::now();
    REN::CCurveConverter curves(&path, 1.0);
    REN::CPathStream flat(curves);
    REN::CFillPath area(flat);
    int fillCells, strokeCells, clipCells;
    const long fillSpans = Sweep(r, area, fillCells);
    const double fill = bench::Seconds(t);

    t = std::chrono::steady_clock::now();
    REN::CCurveConverter strokeCurves(&path, 1.0);
    REN::CDashConverter dash(&strokeCurves, 1.0);
    const double pattern[] = {12, 4, 2, 4};
    dash.SetDash(pattern, 4, 0);
    dash.SetVisibleBox(BSE::CRect(-20, -20, side + 20.0, side + 20.0));
    REN::CStrokeConverter stroke(&dash, 1.0);
    stroke.SetLineWidth(3);
    stroke.SetLineJoin(REN::CStrokeConverter::eRoundJoin);
    stroke.SetLineCap(REN::CStrokeConverter::eRoundCap);
    REN::CPathStream outline(stroke);
    const long strokeSpans = Sweep(r, outline, strokeCells);
    const double strokeTime = bench::Seconds(t);

    t = std::chrono::steady_clock::now();
    REN::CRectClipper clipper(0.25 * side, 0.25 * side, 0.75 * side, 0.75 * side, false);
    REN::CPathStream clipped;
    clipper.Clip(area, clipped);
    const long clipSpans = Sweep(r, clipped, clipCells);
    const double clip = bench::Seconds(t);

    std::printf("raster %ldx%ld, %ld shapes (%d flattened vertices, %d stroke vertices)\n", side, side, shapes,
                area.GetCount(), outline.GetCount());
    std::printf("fill                 %8.3f s  %9d cells %9ld spans\n", fill, fillCells, fillSpans);
    std::printf("dashed round stroke  %8.3f s  %9d cells %9ld spans\n", strokeTime, strokeCells, strokeSpans);
    std::printf("rectangle clip+fill  %8.3f s  %9d cells %9ld spans\n", clip, clipCells, clipSpans);
    return 0;
}
