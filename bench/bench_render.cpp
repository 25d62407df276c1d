// Path rendering throughput: fills and dashed, round-joined strokes of random curved shapes on
// a large raster, through flattening, dashing, stroking, rectangle clipping and the rasterizer.
//
//   bench_render [SIDE [SHAPES]]   renders SHAPES shapes (default 2000) on a SIDExSIDE raster
//                                  (default 5000) and prints the times and span counts
//   bench_render page [PATHS [DPI]] writes a page of PATHS stroked, dashed, clipped Bezier paths
//                                  (default 20000) with groups and shadings, renders it at DPI
//                                  (default 300) through pdfrender (beside this program) and
//                                  pdftoppm, and prints both times and peak memories
// bench-libs: render_engine
#include "startup/startup.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>
#include <cstring>
#include <unistd.h>

#include "render/engine/clip.h"
#include "render/engine/rasterizer.h"
#include "render/engine/stroke.h"
#include "../tests/pdf/objects/reader_test_util.h"
#include "bench_process.h"

namespace {

// Rasterizes and sweeps every scanline; answers the number of spans and the cells.
long Sweep(REN::CRasterizer& r, REN::CPathStream& path, int& cells) {
    r.AddPath(path);
    cells = r.GetCellCount();
    // The cell count is read once the path is in and before the sweep. Scanlines are then taken
    // from the start until a null one ends the loop, so the time around this call includes the
    // whole sweep and not just the building of cells.
    r.Rewind();
    long spans = 0;
    while (const REN::CScanline* s = r.GetNextScanline())
        spans += s->GetSpanCount();
    return spans;
}

} // namespace

// The page of the page mode: paths in clips, a transparency group, an axial and a radial
// shading, written as an uncompressed PDF.
std::string PagePdf(long paths) {
    // The seed is fixed, so the same PATHS gives the same page on every run of one build and
    // timings can be compared.
    std::mt19937 rng(11);
    // Positions cover the page width of 612. For y they are stretched by 1.3 to at most 795.6,
    // just past the page height of 792.
    std::uniform_real_distribution<double> pos(0, 612), size(2, 40), colour(0, 1);
    std::string content;
    char buf[512];
    // Each shading is painted through its own clip, a rectangle 20 inside the page edge and then a
    // triangle. The q and Q around each keep that clip from cutting what follows.
    content += "q 20 20 572 752 re W n /S0 sh Q q 100 300 m 500 300 l 300 700 l h W n /S1 sh Q ";
    for (long i = 0; i < paths; ++i) {
        const double x = pos(rng), y = pos(rng) * 1.3, s = size(rng);
        // A new clip starts every 500 paths; 1200 paths get three, at 0, 500 and 1000. A clip only
        // ever narrows the current one, so Q must first restore the unclipped state. At i = 0
        // nothing is open yet, hence the lone q.
        if (i % 500 == 0)
            content += i ? "Q q " : "q ";
        if (i % 500 == 0) {
            std::snprintf(buf, sizeof buf, "%.1f %.1f %.1f %.1f re W n ", x * 0.5, y * 0.5, 300.0, 400.0);
            content += buf;
        }
        // Width and dashes scale with s: 40 gives width 2.0 and dashes of 10.0 on, 6.7 off. The
        // smallest s, 2, gives 0.1, 0.5 and 0.3, so one decimal never rounds them to zero. The cap
        // style cycles through butt, round and square.
        std::snprintf(buf, sizeof buf,
                      "%.3f %.3f %.3f RG %.1f w [%.1f %.1f] 0 d %d J %.1f %.1f m %.1f %.1f %.1f %.1f %.1f %.1f c S\n",
                      colour(rng), colour(rng), colour(rng), s / 20, s / 4, s / 6, static_cast<int>(i % 3), x, y,
                      x + s, y - s, x + 2 * s, y + s, x + s, y + 2 * s);
        content += buf;
    }
    // This Q closes the last clip, which is open because there is at least one path. The group is
    // then painted unclipped, with the alpha and blend mode of /G applied to it as a whole.
    content += "Q /G gs /X Do\n";
    const std::string group = "q 0 0 1 rg 100 100 200 200 re f 1 0 0 rg 200 200 200 200 re f Q";
    // The references count on the order of this list: the catalog is object 1, the contents 4, the
    // group 5 and the shadings 6 and 7. An entry put in between means renumbering them.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Shading << /S0 6 0 R "
        "/S1 7 0 R >> /XObject << /X 5 0 R >> /ExtGState << /G << /ca 0.6 /BM /Multiply >> >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /I true /K true >> /Length " +
            std::to_string(group.size()) + " >>\nstream\n" + group + "\nendstream",
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 792] /Extend [true true] /Function << "
        "/FunctionType 2 /Domain [0 1] /C0 [1 1 0.8] /C1 [0.6 0.8 1] /N 1 >> >>",
        "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [300 450 10 300 450 250] /Function << /FunctionType 2 "
        "/Domain [0 1] /C0 [1 0.5 0] /C1 [0.2 0 0.6] /N 1 >> >>",
    };
    return readertest::MakePdf(objects);
}

int PageMode(int argc, char** argv) {
    // Text that is not a number becomes 0, which the range check below rejects.
    const long paths = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 20000;
    const long dpi = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 300;
    if (paths < 1 || paths > 10000000 || dpi < 1 || dpi > 2400) {
        std::fprintf(stderr, "paths must be 1..10000000, dpi 1..2400\n");
        return 2;
    }
    std::string self = argv[0];
    // "build/bench_render" gives "build". Without a slash the folder is ".", and the slash added
    // later makes the spawn take pdfrender from there instead of searching PATH.
    const size_t slash = self.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
    const std::string scratch = "/tmp/bench_render_" + std::to_string(getpid());
    const std::string pdf = scratch + ".pdf";
    {
        std::FILE* f = std::fopen(pdf.c_str(), "wb");
        if (!f)
            return 1;
        const std::string data = PagePdf(paths);
        std::fwrite(data.data(), 1, data.size(), f);
        // Closing flushes the file, which must be complete before the two renderers read it.
        std::fclose(f);
    }
    const bench::SRun ours =
        bench::RunProgram({dir + "/pdfrender", pdf, scratch + ".ppm", "--dpi", std::to_string(dpi)});
    // With -singlefile no page number is added to the output name, so the result is the
    // "_peer.ppm" removed below.
    const bench::SRun peer =
        bench::RunProgram({"pdftoppm", "-r", std::to_string(dpi), "-singlefile", pdf, scratch + "_peer"});
    std::printf("page of %ld paths at %ld dpi\n", paths, dpi);
    std::printf("pdfrender: exit %d, %.2f s, peak %ld KiB\n", ours.m_nExit, ours.m_dSeconds, ours.m_nPeakKiB);
    std::printf("pdftoppm:  exit %d, %.2f s, peak %ld KiB\n", peer.m_nExit, peer.m_dSeconds, peer.m_nPeakKiB);
    // A program that could not be started leaves exit -1 and 0 seconds, and then there is no
    // ratio.
    if (peer.m_dSeconds > 0)
        std::printf("time ratio %.2f\n", ours.m_dSeconds / peer.m_dSeconds);
    // Setting BENCH_KEEP to any value, even an empty one, keeps the PDF and both images.
    if (!std::getenv("BENCH_KEEP")) {
        std::remove(pdf.c_str());
        std::remove((scratch + ".ppm").c_str());
        std::remove((scratch + "_peer.ppm").c_str());
    }
    return ours.m_nExit == 0 && peer.m_nExit == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    PDF::InstallServices();
    if (argc > 1 && std::strcmp(argv[1], "page") == 0)
        return PageMode(argc, argv);
    const long side = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 5000;
    const long shapes = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 2000;
    if (side < 1 || side > REN::kMaxRasterSide || shapes < 1 || shapes > 1000000) {
        std::fprintf(stderr, "side must be 1..%d, shapes 1..1000000\n", REN::kMaxRasterSide);
        return 2;
    }
    std::mt19937 rng(7);
    // Positions reach a tenth of the side beyond each edge, so some shapes cross the border or
    // miss the raster. For a side of 5000 they run from -500 to 5500, with sizes from 25 to 500.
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

    // The clock starts after the shapes are built, so the fill time covers flattening, the fill
    // path and the sweep.
    auto t = std::chrono::steady_clock::now();
    REN::CCurveConverter curves(&path, 1.0);
    REN::CPathStream flat(curves);
    REN::CFillPath area(flat);
    int fillCells, strokeCells, clipCells;
    const long fillSpans = Sweep(r, area, fillCells);
    const double fill = bench::Seconds(t);

    t = std::chrono::steady_clock::now();
    // The curves are flattened again from the same path, so the stroke time stands by itself and
    // owes nothing to the fill phase.
    REN::CCurveConverter strokeCurves(&path, 1.0);
    REN::CDashConverter dash(&strokeCurves, 1.0);
    const double pattern[] = {12, 4, 2, 4};
    dash.SetDash(pattern, 4, 0);
    // The box is 20 larger than the raster on each side, well over the 1.5 that a round stroke of
    // width 3 reaches from its path. A dash whose ink touches the raster therefore also touches
    // the box.
    dash.SetVisibleBox(BSE::CRect(-20, -20, side + 20.0, side + 20.0));
    // The stroker reads from the dasher, so every dash gets its own outline with round caps.
    REN::CStrokeConverter stroke(&dash, 1.0);
    stroke.SetLineWidth(3);
    stroke.SetLineJoin(REN::CStrokeConverter::eRoundJoin);
    stroke.SetLineCap(REN::CStrokeConverter::eRoundCap);
    REN::CPathStream outline(stroke);
    const long strokeSpans = Sweep(r, outline, strokeCells);
    const double strokeTime = bench::Seconds(t);

    t = std::chrono::steady_clock::now();
    // The clip is the middle half of each side, 1250 to 3750 for 5000. It reuses the flattened
    // fill path, so this time holds only clipping and sweeping.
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
