// Compositing throughput of the engine surfaces: random anti-aliased polygons filled with solid
// colours into an A4 page at 300 dpi (2480 × 3508 RGB transparent surface), in Normal and in
// Multiply blend mode at alpha 0.8; prints the pixels written per second.
//
//   bench_engine [POLYGONS]   (default 100000)
// bench-libs: render_engine colour
#include "startup/startup.h"
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "colour/cms.h"
#include "colour/devicespaces.h"
#include "render/engine/colortransform.h"
#include "render/engine/enginesurface.h"

namespace {

// Hands on the solid generator's pixels and counts them.
class CCounting : public REN::CSpanGenerator {
public:
    // The sample size is copied from the wrapped generator, so whoever reads it from the wrapper
    // sees the same pixel layout that Generate passes through.
    explicit CCounting(REN::CSpanGenerator* inner) : m_pInner(inner) { m_nSampleSize = inner->GetSampleSize(); }
    const unsigned char* Generate(int row, const REN::CSpan& span) override {
        // Counts pixels requested, not distinct page pixels: where ten polygons overlap, that spot
        // adds ten.
        m_nPixels += span.length;
        return m_pInner->Generate(row, span);
    }
    long long m_nPixels = 0;

private:
    BSE::CObjectPtr<REN::CSpanGenerator> m_pInner;
};

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    const long polygons = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
    if (polygons < 1 || polygons > 10000000) {
        std::fprintf(stderr, "polygons must be 1..10000000\n");
        return 2;
    }
    // Declared before the colour space that is built on it, so it is destroyed after it.
    std::unique_ptr<DOC::CCMS> cms(DOC::CreateCms("lcms", nullptr, nullptr));
    BSE::CObjectPtr<DOC::CColorSpace> rgb = new DOC::CDeviceRGBColorSpace(cms.get());
    const int width = 2480, height = 3508;
    // 0 is Normal and 1 is Multiply, as the label printed below shows. Cache and surface are built
    // anew in each pass, so Multiply does not start on the pixels Normal left behind.
    for (int mode : {0, 1}) {
        REN::CColorTransformCache cache;
        REN::CTransparentSurface raster(&cache, 0, 1, 0, rgb.Get(), width, height, 0);
        // The engine surface works on the raster through a plain pointer, so the raster must
        // outlive it; declaring it later gives that order at the end of the pass.
        BSE::CObjectPtr<EREI::ISurface> surface =
            EREI::CreateTransparentSurface(0, &raster, nullptr, 1, 0, 1.0, nullptr, 0, 1, 0, 1, nullptr);
        auto* attributes = dynamic_cast<EREI::ITransparentSurface*>(surface.Get());
        attributes->SetBlendMode(mode);
        attributes->SetAlpha(0.8);
        // Reseeding with the same value gives both modes the same polygons and colours, so their
        // times compare blending alone.
        std::mt19937 rng(12345);
        std::uniform_real_distribution<double> ux(0, width), uy(0, height), ur(5, 60), ua(0, 2 * M_PI), uc(0, 1);
        long long pixels = 0;
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < polygons; ++i) {
            DOC::CColorValue c;
            c.m_nCount = 3;
            for (int k = 0; k < 3; ++k)
                c.m_aComponents[k] = uc(rng);
            EREI::CColGenPtr solid = surface->GetColGenFactory()->CreateSolid(c, rgb.Get());
            auto* cpu = dynamic_cast<EREI::CColGenCpu*>(solid.Get());
            // Held here as well as handed to the fill generator, because its count is read after
            // FillPath returns.
            BSE::CObjectPtr<CCounting> counting = new CCounting(cpu->GetSpanGenerator().Get());
            EREI::CColGenPtr gen = new EREI::CSolidColGenCpu(counting.Get());
            REN::CPathStream path;
            const double cx = ux(rng), cy = uy(rng), r = ur(rng);
            // Cycles through 3 to 8 corners: i = 0 gives a triangle, i = 5 an octagon, i = 6 a
            // triangle again.
            const int n = 3 + static_cast<int>(i % 6);
            for (int k = 0; k < n; ++k) {
                // Angles are drawn independently and not sorted, so edges may cross. The distance
                // from the centre lies between 0.4 r and r, for example 24 to 60 when r is 60.
                const double a = ua(rng), rr = r * (0.4 + 0.6 * uc(rng));
                if (k == 0)
                    path.MoveTo(cx + rr * std::cos(a), cy + rr * std::sin(a));
                else
                    path.LineTo(cx + rr * std::cos(a), cy + rr * std::sin(a));
            }
            path.ClosePath();
            surface->FillPath(path, i & 1, gen.Get());
            pixels += counting->m_nPixels;
        }
        // The time covers building the colour generators and paths too, but not the surface setup,
        // which precedes the clock.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-8s %ld polygons, %lld pixels in %.3f s: %.1f Mpixels/s, %.0f polygons/s\n",
                    mode ? "Multiply" : "Normal", polygons, pixels, seconds, pixels / seconds / 1e6, polygons / seconds);
    }
    return 0;
}
