/*
 * Converts between four ink amounts and RGB, and packs conversion grids as profile tag bytes.
 * NeugebauerMix goes from ink to colour with a table of sixteen primaries, which comes from the
 * built-in bytes or from a file laid over them. MakeLabToCMYKGrid goes the other way, from Lab
 * through sRGB to ink, and does not use the primaries. Its values are in the layout that
 * MakeLut16Tag takes for three inputs, four outputs and seven grid points.
 */
#include "colour/neugebauer.h"

#include <cmath>
#include <cstdio>

#include <sys/stat.h>

namespace DOC {

namespace {

// The built-in primaries as 8-bit RGB.
const unsigned char kBuiltInPrimaries8[kNeugebauerTableSize] = {
    255, 255, 255, // paper
    0,   174, 239, // C
    236, 0,   140, // M
    255, 242, 0,   // Y
    35,  31,  32,  // K
    46,  48,  146, // CM
    0,   166, 80,  // CY
    0,   14,  35,  // CK
    237, 28,  36,  // MY
    35,  0,   0,   // MK
    27,  25,  0,   // YK
    54,  54,  57,  // CMY
    0,   0,   1,   // CMK
    0,   18,  0,   // CYK
    34,  0,   0,   // MYK
    0,   0,   0,   // CMYK
};

// The division is done in float and only then widened, so 174 becomes the float nearest to
// 0.682353. Dividing in double would change the table slightly.
struct SBuiltInTable {
    double m_a[kNeugebauerTableSize];
    SBuiltInTable() {
        for (int i = 0; i < kNeugebauerTableSize; ++i)
            m_a[i] = static_cast<double>(static_cast<float>(kBuiltInPrimaries8[i]) / 255.0f);
    }
};

// Clips to 0..1; a NaN gives 0.
double Clip01(double v) { return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0; }

// High byte first whatever the host order: 0x1234 is stored as 12 34.
void Put16(std::vector<unsigned char>& out, unsigned v) {
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
    out.push_back(static_cast<unsigned char>(v & 0xFF));
}

void Put32(std::vector<unsigned char>& out, uint32_t v) {
    Put16(out, v >> 16);
    Put16(out, v & 0xFFFF);
}

// Inverse of the Lab companding function f.
double LabFInverse(double f) {
    // The cube and the straight line meet at 6/29, where both give about 0.008856, so there is no
    // jump between them.
    return f >= 0.20689655172413793 ? f * f * f : (f - 0.13793103448275862) * 0.12841854934601665;
}

} // namespace

const double kSRGBToXYZ[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152,
                              0.0722, 0.0193, 0.1192, 0.9505};
const double kXYZToSRGB[9] = {3.241, -1.5374, -0.4986, -0.9692, 1.876,
                              0.0416, 0.0556, -0.204, 1.057};

const double* GetBuiltInNeugebauerPrimaries() {
    static const SBuiltInTable table;
    return table.m_a;
}

bool ReadNeugebauerTable(const char* path, double table[kNeugebauerTableSize]) {
    if (!path || !*path)
        return false;
    struct stat st;
    // Opening a directory for reading can succeed on POSIX systems, so it is refused before fopen.
    if (stat(path, &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    std::FILE* file = std::fopen(path, "r");
    if (!file)
        return false;
    const double* builtIn = GetBuiltInNeugebauerPrimaries();
    // Done before any line is read, so a file with two good lines replaces paper and C and keeps
    // the other fourteen rows.
    for (int i = 0; i < kNeugebauerTableSize; ++i)
        table[i] = builtIn[i];
    char line[160];
    for (int n = 0; n < kNeugebauerPrimaryCount && std::fgets(line, sizeof line, file); ++n) {
        float r, g, b;
        // The numbers land in locals first, so an incomplete line leaves its whole row as it was.
        // A blank line ends the reading too.
        if (std::sscanf(line, "%f, %f, %f", &r, &g, &b) != 3)
            break;
        table[3 * n] = r;
        table[3 * n + 1] = g;
        table[3 * n + 2] = b;
    }
    std::fclose(file);
    return true;
}

void NeugebauerMix(const double primaries[kNeugebauerTableSize], double c, double m, double y,
                   double k, double rgb[3]) {
    const double ink[4] = {c, m, y, k};
    // The inks of each primary as bits: C 1, M 2, Y 4, K 8, in the table's order.
    static const int kInks[kNeugebauerPrimaryCount] = {0, 1, 2, 4, 8, 3, 5, 9,
                                                       6, 10, 12, 7, 11, 13, 14, 15};
    double sum[3] = {0.0, 0.0, 0.0};
    // Each ink contributes either its amount or one minus it, so the sixteen weights add up to 1.
    // With c = 1, m = 0.5 and no y or k, only C and CM count, at 0.5 each; built-in red is then
    // 0.5 * 0 + 0.5 * 46/255 = 0.09.
    for (int p = 0; p < kNeugebauerPrimaryCount; ++p) {
        double w = 1.0;
        for (int i = 0; i < 4; ++i)
            w *= (kInks[p] & (1 << i)) ? ink[i] : 1.0 - ink[i];
        for (int j = 0; j < 3; ++j)
            sum[j] += w * primaries[3 * p + j];
    }
    for (int j = 0; j < 3; ++j)
        rgb[j] = Clip01(sum[j]);
}

double SRGBToLinear(double v) {
    // Negative input takes the linear branch, so pow gets no negative base.
    return v < 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double LinearToSRGB(double v) {
    return v <= 0.00304 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

std::vector<unsigned char> MakeLut16Tag(int nIn, int nOut, int nGrid, const uint16_t* clut) {
    std::vector<unsigned char> out;
    size_t points = 1;
    for (int i = 0; i < nIn; ++i)
        points *= static_cast<size_t>(nGrid);
    // The fixed part is 52 bytes. With 3 inputs, 4 outputs and 7 grid points the total is 52 + 4 *
    // 7 + 2 * 343 * 4 = 2824.
    out.reserve(52 + 4 * static_cast<size_t>(nIn + nOut) + 2 * points * nOut);
    for (char ch : {'m', 'f', 't', '2'})
        out.push_back(static_cast<unsigned char>(ch));
    for (int i = 0; i < 4; ++i)
        out.push_back(0);
    out.push_back(static_cast<unsigned char>(nIn));
    out.push_back(static_cast<unsigned char>(nOut));
    out.push_back(static_cast<unsigned char>(nGrid));
    out.push_back(0);
    // Entries 0, 4 and 8 are the diagonal; 0x00010000 is 1.0 in 16.16 fixed point.
    for (int i = 0; i < 9; ++i)
        Put32(out, i % 4 == 0 ? 0x00010000u : 0u);
    Put16(out, 2);
    Put16(out, 2);
    for (int i = 0; i < nIn; ++i) {
        Put16(out, 0);
        Put16(out, 65535);
    }
    for (size_t i = 0; i < points * static_cast<size_t>(nOut); ++i)
        Put16(out, clut[i]);
    for (int i = 0; i < nOut; ++i) {
        Put16(out, 0);
        Put16(out, 65535);
    }
    return out;
}

std::vector<uint16_t> MakeLabToCMYKGrid() {
    std::vector<uint16_t> grid;
    grid.reserve(7 * 7 * 7 * 4);
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j)
            for (int l = 0; l < 7; ++l) {
                // This is (L + 16) / 116 with L in steps of 100/6. Below, a and b run in steps of
                // 42.5 from -128 to 127.
                double fy = (16.0 + 16.666666666666668 * i) / 116.0;
                double fx = (42.5 * j - 128.0) / 500.0 + fy;
                double fz = fy - (42.5 * l - 128.0) / 200.0;
                double xyz[3] = {LabFInverse(fx), LabFInverse(fy), LabFInverse(fz)};
                double rgb[3];
                for (int r = 0; r < 3; ++r) {
                    double v = kXYZToSRGB[3 * r] * xyz[0] + kXYZToSRGB[3 * r + 1] * xyz[1] +
                               kXYZToSRGB[3 * r + 2] * xyz[2];
                    // Many Lab points lie outside sRGB, so the linear value is clipped before the
                    // curve is applied.
                    rgb[r] = LinearToSRGB(Clip01(v));
                }
                // K is one minus the largest channel. RGB 0.8, 0.6, 0.4 gives K 0.2, then C 0, M
                // 0.25 and Y 0.5.
                double k = 1.0 - rgb[0];
                if (1.0 - rgb[1] < k)
                    k = 1.0 - rgb[1];
                if (1.0 - rgb[2] < k)
                    k = 1.0 - rgb[2];
                double cmy[3] = {0.0, 0.0, 0.0};
                // Black has K = 1, which would make the division 0/0.
                if (k < 1.0)
                    for (int r = 0; r < 3; ++r)
                        cmy[r] = (1.0 - rgb[r] - k) / (1.0 - k);
                const double out[4] = {cmy[0], cmy[1], cmy[2], k};
                for (double v : out)
                    grid.push_back(static_cast<uint16_t>(Clip01(v) * 65535.0));
            }
    return grid;
}

} // namespace DOC
