// Generates cmykprofile.inc, the built-in CMYK profile embedded in the program.
//
//   g++ -std=c++20 -O2 -I src src/colour/gen_cmykprofile.cc src/colour/neugebauer.cpp
//       -llcms2 -o /tmp/gen_cmykprofile && /tmp/gen_cmykprofile > src/colour/cmykprofile.inc
//
// The profile: ICC version 4.3, device class output ("prtr"), colour space CMYK, connection
// space Lab, header rendering intent relative colorimetric, CMM and creator "lcms", platform
// "MSFT", created 2012-05-26 15:45:18; tags wtpt (D50), A2B1 and B2A1, both lut16 with the
// identity matrix and two-entry linear curves, and A2B0 and B2A0 sharing their data.
//
// A2B1: 3 grid points per input (ink amounts 0, 0.5, 1; K varies fastest). Each grid point is
// the Neugebauer mix of the built-in primaries, taken as sRGB to Lab (D50, relative
// colorimetric) by Little CMS and stored in the 16-bit Lab encoding (L 100 at 65535, a and b 0
// at 32896). Four reference entries are fixed: paper (65535, 32896, 32896), K 0.5
// (40526, 32795, 32464), K 1 (7961, 33413, 32925) and Y 0.5 (63484, 31681, 44875).
// B2A1: 13 grid points per input, the grid nodes read as the 16-bit Lab encoding of ICC version
// 2 (which Little CMS uses for lut16 tags). A coarser grid (7 points) shifts RGB colours that go
// to CMYK and back through the profile by up to 23 levels, which viewers that draw a document
// through its output intent show; 13 points keep that round trip within about 15. For each node
// the inks are searched so that the A2B1 table, as Little CMS evaluates it, comes closest to the
// node's Lab colour: as much black as still reaches the colour (so that neutral colours are
// mostly black ink and interpolate well), then C, M, Y by Levenberg-Marquardt from three starting
// points, bounded to 0..1; colours outside the inks' gamut get the nearest colour found.
#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "colour/neugebauer.h"

namespace {

void Put16(unsigned char* p, unsigned v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

double Clip01(double v) { return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v; }

// The forward direction of the profile as Little CMS evaluates its A2B1 table.
struct SInks {
    cmsHTRANSFORM m_hToLab; // CMYK (0..100) to Lab

    void Lab(const double cmyk[4], double lab[3]) const {
        const double in[4] = {100.0 * cmyk[0], 100.0 * cmyk[1], 100.0 * cmyk[2], 100.0 * cmyk[3]};
        cmsCIELab out;
        cmsDoTransform(m_hToLab, in, &out, 1);
        lab[0] = out.L, lab[1] = out.a, lab[2] = out.b;
    }
    double Error(const double cmyk[4], const double target[3], double residual[3]) const {
        double lab[3];
        Lab(cmyk, lab);
        double e = 0.0;
        for (int i = 0; i < 3; ++i) {
            residual[i] = lab[i] - target[i];
            e += residual[i] * residual[i];
        }
        return e;
    }
};

// Solves the 3x3 system a x = b by Cramer's rule; false when it is singular.
bool Solve3(const double a[3][3], const double b[3], double x[3]) {
    double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                 a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                 a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    if (std::fabs(det) < 1e-12)
        return false;
    for (int c = 0; c < 3; ++c) {
        double m[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m[i][j] = j == c ? b[i] : a[i][j];
        x[c] = (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0])) / det;
    }
    return true;
}

// C, M, Y for a fixed K whose mix comes closest to the target Lab.
void FindInks(const SInks& inks, const double target[3], double cmyk[4]) {
    double residual[3];
    double error = inks.Error(cmyk, target, residual);
    double lambda = 1e-3;
    for (int iteration = 0; iteration < 200 && error > 1e-8; ++iteration) {
        double jacobian[3][3];
        for (int j = 0; j < 3; ++j) {
            double probe[4] = {cmyk[0], cmyk[1], cmyk[2], cmyk[3]};
            double h = probe[j] > 0.5 ? -1e-4 : 1e-4;
            probe[j] += h;
            double r[3];
            inks.Error(probe, target, r);
            for (int i = 0; i < 3; ++i)
                jacobian[i][j] = (r[i] - residual[i]) / h;
        }
        // Levenberg-Marquardt step on (J^T J + lambda I) d = -J^T r.
        double a[3][3], b[3];
        for (int i = 0; i < 3; ++i) {
            b[i] = 0.0;
            for (int k = 0; k < 3; ++k)
                b[i] -= jacobian[k][i] * residual[k];
            for (int j = 0; j < 3; ++j) {
                a[i][j] = 0.0;
                for (int k = 0; k < 3; ++k)
                    a[i][j] += jacobian[k][i] * jacobian[k][j];
            }
            a[i][i] += lambda * (1.0 + a[i][i]);
        }
        double d[3];
        if (!Solve3(a, b, d))
            break;
        double next[4] = {Clip01(cmyk[0] + d[0]), Clip01(cmyk[1] + d[1]), Clip01(cmyk[2] + d[2]), cmyk[3]};
        double r[3];
        double e = inks.Error(next, target, r);
        if (e < error) {
            std::memcpy(cmyk, next, sizeof next);
            std::memcpy(residual, r, sizeof r);
            if (error - e < 1e-10)
                break;
            error = e;
            lambda *= 0.3;
        } else {
            lambda *= 10.0;
            if (lambda > 1e8)
                break;
        }
    }
}

cmsHPROFILE MakeProfile(const std::vector<unsigned char>& a2bTag, const std::vector<unsigned char>& b2aTag) {
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 4.3);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, cmsSigCmykData);
    cmsSetPCS(h, cmsSigLabData);
    cmsSetHeaderRenderingIntent(h, INTENT_RELATIVE_COLORIMETRIC);
    if (!cmsWriteTag(h, cmsSigMediaWhitePointTag, const_cast<cmsCIEXYZ*>(cmsD50_XYZ())) ||
        !cmsWriteRawTag(h, cmsSigAToB1Tag, a2bTag.data(), static_cast<cmsUInt32Number>(a2bTag.size())) ||
        (!b2aTag.empty() &&
         (!cmsWriteRawTag(h, cmsSigBToA1Tag, b2aTag.data(), static_cast<cmsUInt32Number>(b2aTag.size())) ||
          // The perceptual tables, which an output profile must have, share the colorimetric ones.
          !cmsLinkTag(h, cmsSigAToB0Tag, cmsSigAToB1Tag) || !cmsLinkTag(h, cmsSigBToA0Tag, cmsSigBToA1Tag)))) {
        cmsCloseProfile(h);
        return nullptr;
    }
    return h;
}

// Tags written raw can be read only once the profile has been saved and opened again.
cmsHPROFILE Reopen(cmsHPROFILE h) {
    cmsUInt32Number size = 0;
    if (!h || !cmsSaveProfileToMem(h, nullptr, &size))
        return nullptr;
    std::vector<unsigned char> data(size);
    if (!cmsSaveProfileToMem(h, data.data(), &size))
        return nullptr;
    cmsCloseProfile(h);
    return cmsOpenProfileFromMem(data.data(), size);
}

} // namespace

int main() {
    const double* primaries = DOC::GetBuiltInNeugebauerPrimaries();
    cmsHPROFILE hSRGB = cmsCreate_sRGBProfile();
    cmsHPROFILE hLab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM hToLab = cmsCreateTransform(hSRGB, TYPE_RGB_DBL, hLab, TYPE_Lab_DBL,
                                              INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    if (!hToLab)
        return 1;
    std::vector<uint16_t> a2b;
    const double steps[3] = {0.0, 0.5, 1.0};
    for (double c : steps)
        for (double m : steps)
            for (double y : steps)
                for (double k : steps) {
                    double rgb[3];
                    DOC::NeugebauerMix(primaries, c, m, y, k, rgb);
                    cmsCIELab lab;
                    cmsDoTransform(hToLab, rgb, &lab, 1);
                    cmsUInt16Number encoded[3];
                    cmsFloat2LabEncoded(encoded, &lab);
                    a2b.insert(a2b.end(), encoded, encoded + 3);
                }
    // The reference entries: index ((c*3 + m)*3 + y)*3 + k over the steps.
    const struct {
        int index;
        uint16_t lab[3];
    } fixed[] = {{0, {65535, 32896, 32896}},
                 {1, {40526, 32795, 32464}},
                 {2, {7961, 33413, 32925}},
                 {3, {63484, 31681, 44875}}};
    for (const auto& f : fixed)
        std::memcpy(&a2b[3 * f.index], f.lab, sizeof f.lab);
    std::vector<unsigned char> a2bTag = DOC::MakeLut16Tag(4, 3, 3, a2b.data());

    // B2A1, searched through the forward table.
    cmsHPROFILE hForward = Reopen(MakeProfile(a2bTag, {}));
    cmsHTRANSFORM hInks = hForward ? cmsCreateTransform(hForward, TYPE_CMYK_DBL, hLab, TYPE_Lab_DBL,
                                                        INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE)
                                   : nullptr;
    cmsHTRANSFORM hToRGB = cmsCreateTransform(hLab, TYPE_Lab_DBL, hSRGB, TYPE_RGB_DBL,
                                              INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    if (!hInks || !hToRGB)
        return 1;
    const SInks inks = {hInks};
    std::vector<uint16_t> b2a;
    constexpr int kGrid = 13;
    for (int i = 0; i < kGrid; ++i)
        for (int j = 0; j < kGrid; ++j)
            for (int l = 0; l < kGrid; ++l) {
                const double step = 65535.0 / (kGrid - 1);
                const double node[3] = {i * step, j * step, l * step};
                cmsCIELab lab = {node[0] * 100.0 / 65280.0, node[1] / 256.0 - 128.0, node[2] / 256.0 - 128.0};
                if (lab.L > 100.0)
                    lab.L = 100.0;
                const double target[3] = {lab.L, lab.a, lab.b};
                // As much black as still reaches the colour (within 0.5 of Lab), from K = 1 down;
                // for each K the best of a few starting points (the search can stop in a local
                // minimum). A colour that no K reaches gets the closest mix found.
                double cmyk[4] = {0.0, 0.0, 0.0, 0.0}, best = -1.0;
                for (int step = 50; step >= 0 && !(best >= 0.0 && best < 0.25); --step) {
                    const double k = step / 50.0;
                    for (double start : {0.0, 0.5, 1.0}) {
                        double trial[4] = {start, start, start, k}, r[3];
                        FindInks(inks, target, trial);
                        double e = inks.Error(trial, target, r);
                        if (best < 0.0 || e < best) {
                            best = e;
                            std::memcpy(cmyk, trial, sizeof trial);
                        }
                    }
                }
                for (double v : cmyk)
                    b2a.push_back(static_cast<uint16_t>(Clip01(v) * 65535.0 + 0.5));
            }
    cmsDeleteTransform(hToRGB);
    cmsDeleteTransform(hInks);
    cmsCloseProfile(hForward);
    cmsDeleteTransform(hToLab);
    cmsCloseProfile(hSRGB);
    cmsCloseProfile(hLab);
    std::vector<unsigned char> b2aTag = DOC::MakeLut16Tag(3, 4, kGrid, b2a.data());

    cmsHPROFILE h = MakeProfile(a2bTag, b2aTag);
    if (!h)
        return 1;
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(h, nullptr, &size))
        return 1;
    std::vector<unsigned char> data(size);
    if (!cmsSaveProfileToMem(h, data.data(), &size))
        return 1;
    cmsCloseProfile(h);
    // Header fields Little CMS sets from the clock or leaves open.
    std::memcpy(&data[4], "lcms", 4);
    const unsigned date[6] = {2012, 5, 26, 15, 45, 18};
    for (int i = 0; i < 6; ++i)
        Put16(&data[24 + 2 * i], date[i]);
    std::memcpy(&data[40], "MSFT", 4);
    std::memcpy(&data[80], "lcms", 4);
    std::memset(&data[84], 0, 16);

    std::printf("// Generated by gen_cmykprofile.cc; do not edit.\n");
    std::printf("// The built-in CMYK profile, %u bytes.\n", size);
    for (cmsUInt32Number i = 0; i < size; ++i)
        std::printf("%s0x%02X,%s", i % 16 ? " " : "", data[i], i % 16 == 15 || i + 1 == size ? "\n" : "");
    return 0;
}
