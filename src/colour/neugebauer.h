// Neugebauer primaries, the Neugebauer mixing of ink amounts, the table file and the grids of
// the CMYK profiles computed from primaries.
//
// Only the C library is used here, so that the generator of the built-in CMYK profile
// (gen_cmykprofile.cc) can compile this file on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace DOC {

// 16 colours, each an RGB triple 0..1, in the order paper (no ink), C, M, Y, K, CM, CY, CK,
// MY, MK, YK, CMY, CMK, CYK, MYK, CMYK: 48 doubles.
constexpr int kNeugebauerPrimaryCount = 16;
constexpr int kNeugebauerTableSize = 3 * kNeugebauerPrimaryCount;

// The built-in table (8-bit values divided by 255, held with single-precision accuracy).
const double* GetBuiltInNeugebauerPrimaries();

// Reads a table file: lines of up to 159 characters, each "%f, %f, %f" (read in single
// precision), the RGB of one primary in the order above. Reading stops at the end of the file,
// at the first line that does not hold three such numbers, or after 16 lines. Primaries the
// file does not give are taken from the built-in table. False when the file cannot be opened
// (the table is then left alone).
bool ReadNeugebauerTable(const char* path, double table[kNeugebauerTableSize]);

// The Neugebauer mix of ink amounts c, m, y, k (0..1): the sum over the 16 primaries of
// their weights times their RGB, each weight the product over the four inks of the amount when
// the ink is in the primary and one minus it when it is not; each result clipped to 0..1.
void NeugebauerMix(const double primaries[kNeugebauerTableSize], double c, double m, double y,
                   double k, double rgb[3]);

// The sRGB curves: lin(v) = v/12.92 below 0.03928, else ((v+0.055)/1.055)^2.4; enc(v) =
// 12.92 v up to 0.00304, else 1.055 v^(1/2.4) - 0.055.
double SRGBToLinear(double v);
double LinearToSRGB(double v);

// The fixed sRGB matrices (rows X, Y, Z; columns red, green, blue) and their inverse.
extern const double kSRGBToXYZ[9];
extern const double kXYZToSRGB[9];

// Raw big-endian lut16 tag data ("mft2"): identity matrix, two-entry linear input and output
// curves (0, 65535) and the given grid of nGrid points per input, the first input varying
// slowest; clut holds nGrid^nIn x nOut 16-bit values.
std::vector<unsigned char> MakeLut16Tag(int nIn, int nOut, int nGrid, const uint16_t* clut);

// The Lab-to-CMYK grid of the profiles computed from primaries: 7 points per input, L, a, b
// in the 16-bit encoding (L 0..100, a and b -128..127 over 0..65535); each Lab point through
// the inverse sRGB matrix and the sRGB curve to RGB, then K = min(1-R, 1-G, 1-B) and
// C, M, Y = (1-R-K)/(1-K) and so on (0 when K is 1), each times 65535. 7^3 x 4 values.
std::vector<uint16_t> MakeLabToCMYKGrid();

} // namespace DOC
