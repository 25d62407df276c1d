// RGB to CMYK conversion throughput: a 4000x4000 RGB image through the cached transform of
// the Little CMS system against a direct lcms2 loop (cmsCreateTransform and cmsDoTransform over
// the same buffer, with the same profiles, intent and flags).
//
//   bench_cms [SIDE]   converts a SIDExSIDE image (default 4000), prints both times, the
//                      ratio ours/direct and whether the outputs are equal
#include "startup/startup.h"
#include <lcms2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "colour/lcms.h"
#include "bench_process.h"

namespace {

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    long side = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 4000;
    if (side < 1 || side > 20000) {
        std::fprintf(stderr, "side must be 1..20000\n");
        return 2;
    }
    const size_t pixels = static_cast<size_t>(side) * static_cast<size_t>(side);

    // A photo-like image: smooth gradients with some noise, so that the colours vary.
    std::vector<unsigned char> rgb(pixels * 3);
    std::mt19937 random(12345);
    for (long y = 0; y < side; ++y)
        for (long x = 0; x < side; ++x) {
            unsigned char* p = &rgb[(static_cast<size_t>(y) * side + x) * 3];
            const unsigned noise = random() & 15;
            p[0] = static_cast<unsigned char>((x * 255 / side + noise) & 255);
            p[1] = static_cast<unsigned char>((y * 255 / side + noise) & 255);
            p[2] = static_cast<unsigned char>(((x + y) * 127 / side + noise) & 255);
        }

    DOC::Clcms cms(nullptr, nullptr);
    if (!cms.IsValid()) {
        std::fprintf(stderr, "no Little CMS system\n");
        return 1;
    }
    std::vector<unsigned char> ours(pixels * 4), direct(pixels * 4);

    // Ours: the cached transform (relative colorimetric, black-point compensation, optimised);
    // its creation is part of the time, as in a first conversion.
    auto start = std::chrono::steady_clock::now();
    DOC::CColorTransform* t = cms.GetRGBToCMYKTransform();
    if (!t || !t->Transform(rgb.data(), ours.data(), pixels)) {
        std::fprintf(stderr, "the cached transform failed\n");
        return 1;
    }
    const double oursSeconds = bench::Seconds(start);

    // Direct: the same profile handles, intent and flags.
    auto* from = static_cast<DOC::ClcmsProfile*>(cms.GetRGBProfile());
    auto* to = static_cast<DOC::ClcmsProfile*>(cms.GetCMYKProfile());
    const cmsUInt32Number flags = cms.GetBlackPointCompensation() ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0;
    start = std::chrono::steady_clock::now();
    cmsHTRANSFORM h = cmsCreateTransform(static_cast<cmsHPROFILE>(from->GetHandle()), TYPE_RGB_8,
                                         static_cast<cmsHPROFILE>(to->GetHandle()), TYPE_CMYK_8,
                                         INTENT_RELATIVE_COLORIMETRIC, flags);
    if (!h) {
        std::fprintf(stderr, "cmsCreateTransform failed\n");
        return 1;
    }
    cmsDoTransform(h, rgb.data(), direct.data(), static_cast<cmsUInt32Number>(pixels));
    const double directSeconds = bench::Seconds(start);
    cmsDeleteTransform(h);

    const bool equal = ours == direct;
    std::printf("%ldx%ld RGB to CMYK: ours %.3f s (%.1f Mpixel/s), direct lcms2 %.3f s (%.1f Mpixel/s), "
                "ratio ours/direct %.3f, outputs %s\n",
                side, side, oursSeconds, pixels / oursSeconds / 1e6, directSeconds, pixels / directSeconds / 1e6,
                oursSeconds / directSeconds, equal ? "equal" : "DIFFER");
    return equal ? 0 : 1;
}
