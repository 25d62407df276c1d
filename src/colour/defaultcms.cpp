/*
 * Converts runs of pixels between gray, RGB, CMYK, XYZ and Lab, using profiles that are plain sets
 * of parameters. CDefaultCMS builds the profiles and gives two of them to a CDefaultTransform,
 * whose constructor settles once whether the pair is an identity and which white-point adaptation
 * applies. Transform then takes one of three paths: copy or reorder, integer device formulas, or
 * floating point through XYZ. The pixel loops read the profiles' fields afresh, but the identity
 * flag and the adaptation matrix stay as first computed, so a profile needs its final parameters
 * before a transform is made from it.
 */
#include "colour/defaultcms.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace DOC {

namespace {

const double kBradford[9] = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135,
                             0.0367, 0.0389, -0.0685, 1.0296};
const double kD50[3] = {0.9642, 1.0, 0.8251};
const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The sums are gathered in r because v and out may be the same array, as with xyz in
// TransformColorimetric; writing straight to out would feed the new X into the sums for Y and Z.
void Multiply3(const double m[9], const double v[3], double out[3]) {
    double r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = m[3 * i] * v[0] + m[3 * i + 1] * v[1] + m[3 * i + 2] * v[2];
    out[0] = r[0], out[1] = r[1], out[2] = r[2];
}

// Computes a times b, so on a column vector b acts first. The local r lets out be the same array
// as b, which the CDefaultTransform constructor relies on.
void MultiplyMatrix3(const double a[9], const double b[9], double out[9]) {
    double r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    std::memcpy(out, r, sizeof r);
}

// A NaN fails both comparisons and comes back unchanged; Truncate is the step that turns it into
// 0.
double Clip(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

// Truncates a value into 0..max; a NaN gives 0.
unsigned Truncate(double v, double max) {
    // The negated test catches NaN together with zero and negative values, since v > 0.0 is false
    // for NaN. Casting a NaN to unsigned would be undefined.
    if (!(v > 0.0))
        return 0;
    // Stopping at max keeps the callers' later casts to a byte or uint16_t from wrapping. Below it
    // the fraction is dropped, not rounded: 127.5 becomes 127.
    if (v >= max)
        return static_cast<unsigned>(max);
    return static_cast<unsigned>(v);
}

// Compares bytes, not numbers: 0.0 and -0.0 differ, and so do values that are merely close. A
// mismatch only costs the shortcut, because the transform then does the full calculation.
bool SameBits(const double* a, const double* b, size_t n) {
    return std::memcmp(a, b, n * sizeof(double)) == 0;
}

// Ties the pixel layout to the profile kind. The pixel loops choose byte offsets by kind alone, so
// a pair let through wrongly here would make them read or write past a pixel.
bool FormatFits(int nKind, int nFormat) {
    switch (nKind) {
    case eProfileGray:
        return nFormat == ePixelGray || nFormat == ePixelGray0;
    case eProfileRGB:
        return nFormat == ePixelRGB || nFormat == ePixelBGRA;
    case eProfileCMYK:
        return nFormat == ePixelCMYK;
    case eProfileXYZ:
        return nFormat == ePixelXYZ;
    case eProfileLab:
        return nFormat == ePixelLab;
    default:
        return false;
    }
}

// The CIE Lab curve: a cube root with a straight line near zero, where the cube root is too steep.
// Both branches give about 0.2069 at the split, so the curve has no jump.
double LabF(double t) {
    return t >= 0.008856451679035631 ? std::cbrt(t) : 7.787037037037037 * t + 0.13793103448275862;
}

// Undoes LabF. The split is 6/29, about 0.2069, which is LabF's value at its own split, so each
// result goes back through the branch it came from.
double LabFInverse(double f) {
    return f >= 0.20689655172413793 ? f * f * f : (f - 0.13793103448275862) * 0.12841854934601665;
}

// Reads the R, G, B bytes of an RGB or BGRA pixel.
void ReadRGB(const unsigned char* p, int nFormat, unsigned& r, unsigned& g, unsigned& b) {
    if (nFormat == ePixelBGRA)
        r = p[2], g = p[1], b = p[0];
    else
        r = p[0], g = p[1], b = p[2];
}

void WriteRGB(unsigned char* p, int nFormat, unsigned r, unsigned g, unsigned b) {
    if (nFormat == ePixelBGRA) {
        p[0] = static_cast<unsigned char>(b);
        p[1] = static_cast<unsigned char>(g);
        p[2] = static_cast<unsigned char>(r);
        // The fourth byte becomes 255 whatever the source held, as ReadRGB does not pass it on.
        // Only a BGRA to BGRA identity, which is a plain copy, keeps it.
        p[3] = 255;
    } else {
        p[0] = static_cast<unsigned char>(r);
        p[1] = static_cast<unsigned char>(g);
        p[2] = static_cast<unsigned char>(b);
    }
}

// Fixed-point luma with weights out of 1024. They add up to 1023, so the 512 matters for white:
// 1023 * 255 + 512 = 261377, shifted right by 10, is 255; without it the result would be 254.
unsigned GrayOf(unsigned r, unsigned g, unsigned b) { return (306 * r + 601 * g + 116 * b + 512) >> 10; }

} // namespace

// Works in place on the copy a. Each round takes the largest remaining element as pivot, brings it
// to the diagonal and clears its column in the other rows, while the inverse builds up in the
// cleared columns. The result is stored after the last round, so inverse may be the same array as
// m.
bool InvertMatrix3(const double m[9], double inverse[9]) {
    double a[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            a[i][j] = m[3 * i + j];
    int pivoted[3] = {0, 0, 0}, rowOf[3], colOf[3];
    for (int i = 0; i < 3; ++i) {
        double big = -1.0;
        int row = -1, col = -1;
        for (int j = 0; j < 3; ++j) {
            if (pivoted[j])
                continue;
            for (int k = 0; k < 3; ++k)
                if (!pivoted[k] && std::fabs(a[j][k]) > big) {
                    big = std::fabs(a[j][k]);
                    row = j;
                    col = k;
                }
        }
        // col stays -1 when no remaining element compares greater than -1, which happens when they
        // are all NaN. The negated comparison also refuses a NaN pivot.
        if (col < 0 || !(std::fabs(a[row][col]) >= 1e-8))
            return false;
        // One flag covers both a row and a column: the swap below puts the pivot at a[col][col],
        // so row col and column col are used up together.
        pivoted[col] = 1;
        if (row != col)
            for (int k = 0; k < 3; ++k)
                std::swap(a[row][k], a[col][k]);
        rowOf[i] = row;
        colOf[i] = col;
        double inv = 1.0 / a[col][col];
        // Storing 1 before the row is scaled leaves the reciprocal of the pivot in this slot,
        // which is what the inverse needs there: a pivot of 4 ends as 0.25.
        a[col][col] = 1.0;
        for (int k = 0; k < 3; ++k)
            a[col][k] *= inv;
        for (int r = 0; r < 3; ++r) {
            if (r == col)
                continue;
            double f = a[r][col];
            // f must be saved before this. Starting from 0, the slot receives its part of the
            // inverse: with f = 2 and a pivot of 4 it becomes 0 - 0.25 * 2 = -0.5.
            a[r][col] = 0.0;
            for (int k = 0; k < 3; ++k)
                a[r][k] -= a[col][k] * f;
        }
    }
    // Row swaps made on the input show up as column swaps in the inverse. They are undone last one
    // first, because overlapping swaps undone in another order would leave columns in the wrong
    // place.
    for (int l = 2; l >= 0; --l)
        if (rowOf[l] != colOf[l])
            for (int k = 0; k < 3; ++k)
                std::swap(a[k][rowOf[l]], a[k][colOf[l]]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            inverse[3 * i + j] = a[i][j];
    return true;
}

// --- CDefaultProfile ---

CDefaultProfile::CDefaultProfile(int nKind) : m_nKind(nKind) {
    // Every kind starts with the sRGB matrices. CreateCalRGBProfile counts on this for m_aXYZToRGB
    // when its own matrix has no inverse.
    std::memcpy(m_aRGBToXYZ, kSRGBToXYZ, sizeof m_aRGBToXYZ);
    std::memcpy(m_aXYZToRGB, kXYZToSRGB, sizeof m_aXYZToRGB);
}

// Gamma, white point, matrices and calibration are not compared, so a device RGB and a calibrated
// RGB profile count as equal. The identity test in CDefaultTransform is stricter.
bool CDefaultProfile::IsEqual(const CColorProfile* pOther) const {
    return pOther && pOther->GetColorSpace() == m_nKind;
}

int CDefaultProfile::GetChannelCount() const {
    switch (m_nKind) {
    case eProfileGray:
        return 1;
    case eProfileRGB:
    case eProfileXYZ:
    case eProfileLab:
        return 3;
    case eProfileCMYK:
        return 4;
    default:
        return 0;
    }
}

int CDefaultProfile::GetDefaultFormat() const {
    switch (m_nKind) {
    case eProfileGray:
        return ePixelGray;
    case eProfileRGB:
        return ePixelRGB;
    case eProfileCMYK:
        return ePixelCMYK;
    case eProfileXYZ:
        return ePixelXYZ;
    case eProfileLab:
        return ePixelLab;
    default:
        return 0;
    }
}

// --- CDefaultTransform ---

CDefaultTransform::CDefaultTransform(const CDefaultProfile* pSource,
                                     const CDefaultProfile* pDestination, int nSourceFormat,
                                     int nDestinationFormat)
    : m_pSource(pSource), m_pDestination(pDestination), m_nSourceFormat(nSourceFormat),
      m_nDestinationFormat(nDestinationFormat) {
    // Set before any early return, so GetAdaptation gives a usable matrix even for a transform
    // that is not valid.
    std::memcpy(m_aAdaptation, kIdentity, sizeof m_aAdaptation);
    if (!pSource || !pDestination)
        return;
    const CDefaultProfile& s = *pSource;
    const CDefaultProfile& d = *pDestination;
    if (s.m_nKind == d.m_nKind) {
        // Two device profiles of one kind have no parameters that matter to each other. If just
        // one side is calibrated, the pair is never an identity, even within the same kind.
        if (!s.m_bCalibrated && !d.m_bCalibrated)
            m_bIdentity = true;
        else if (s.m_bCalibrated && d.m_bCalibrated) {
            bool bSameWhite = SameBits(s.m_aWhitePoint, d.m_aWhitePoint, 3);
            switch (s.m_nKind) {
            // Each case compares the parameters that TransformColorimetric reads for that kind;
            // gray uses only the first gamma. Calibrated CMYK falls to the default and is always
            // converted, even between equal primaries.
            case eProfileGray:
                m_bIdentity = bSameWhite && SameBits(s.m_aGamma, d.m_aGamma, 1);
                break;
            case eProfileLab:
                m_bIdentity = bSameWhite;
                break;
            case eProfileRGB:
                m_bIdentity = bSameWhite && SameBits(s.m_aGamma, d.m_aGamma, 3) &&
                              SameBits(s.m_aRGBToXYZ, d.m_aRGBToXYZ, 9);
                break;
            case eProfileXYZ:
                m_bIdentity = true;
                break;
            default:
                break;
            }
        }
    }
    // Equal white points keep the exact identity matrix from above, with no rounding error from
    // multiplying by the Bradford matrix and its inverse.
    if (SameBits(s.m_aWhitePoint, d.m_aWhitePoint, 3))
        return;
    // Computed on first need and then shared by all later transforms.
    static double inverseBradford[9];
    static const bool bInverted = InvertMatrix3(kBradford, inverseBradford);
    if (!bInverted)
        return;
    double cs[3], cd[3];
    Multiply3(kBradford, s.m_aWhitePoint, cs);
    Multiply3(kBradford, d.m_aWhitePoint, cd);
    // Scales each Bradford axis by destination over source. The finished product, read from right
    // to left, goes into Bradford space, scales, and comes back, so a source white of 0.9505, 1.0,
    // 1.089 lands on 0.9642, 1.0, 0.8251 when the destination is D50.
    double diagonal[9] = {cd[0] / cs[0], 0, 0, 0, cd[1] / cs[1], 0, 0, 0, cd[2] / cs[2]};
    MultiplyMatrix3(diagonal, kBradford, m_aAdaptation);
    MultiplyMatrix3(inverseBradford, m_aAdaptation, m_aAdaptation);
}

bool CDefaultTransform::IsValid() const {
    return m_pSource && m_pDestination && FormatFits(m_pSource->m_nKind, m_nSourceFormat) &&
           FormatFits(m_pDestination->m_nKind, m_nDestinationFormat);
}

// nCount is in pixels, so each buffer must hold nCount times the pixel size of its own format. The
// identity test comes first because it holds for calibrated pairs too, and it bypasses the
// adaptation matrix.
bool CDefaultTransform::Transform(const void* pInput, void* pOutput, size_t nCount) {
    if (!pInput || !pOutput || !IsValid())
        return false;
    const unsigned char* in = static_cast<const unsigned char*>(pInput);
    unsigned char* out = static_cast<unsigned char*>(pOutput);
    if (m_bIdentity)
        TransformIdentity(in, out, nCount);
    else if (!m_pSource->m_bCalibrated && !m_pDestination->m_bCalibrated)
        TransformDevice(in, out, nCount);
    else
        TransformColorimetric(in, out, nCount);
    return true;
}

void CDefaultTransform::TransformIdentity(const unsigned char* in, unsigned char* out,
                                          size_t nCount) const {
    size_t nIn = GetPixelSize(m_nSourceFormat), nOut = GetPixelSize(m_nDestinationFormat);
    // Equal formats (the two gray formats are one layout) are copied; RGB and BGRA reordered.
    if (m_nSourceFormat == m_nDestinationFormat || (nIn == 1 && nOut == 1)) {
        // memmove allows the two buffers to overlap, so converting in place works here.
        std::memmove(out, in, nCount * nIn);
        return;
    }
    for (size_t i = 0; i < nCount; ++i, in += nIn, out += nOut) {
        unsigned r, g, b;
        ReadRGB(in, m_nSourceFormat, r, g, b);
        WriteRGB(out, m_nDestinationFormat, r, g, b);
    }
}

// Uses RGB bytes as the meeting point: the source becomes r, g, b, and these become the
// destination. Pairs of the same kind have already gone to TransformIdentity.
void CDefaultTransform::TransformDevice(const unsigned char* in, unsigned char* out,
                                        size_t nCount) const {
    size_t nIn = GetPixelSize(m_nSourceFormat), nOut = GetPixelSize(m_nDestinationFormat);
    int from = m_pSource->m_nKind, to = m_pDestination->m_nKind;
    for (size_t i = 0; i < nCount; ++i, in += nIn, out += nOut) {
        unsigned r, g, b;
        if (from == eProfileRGB) {
            ReadRGB(in, m_nSourceFormat, r, g, b);
        } else if (from == eProfileCMYK) {
            unsigned c = in[0], m = in[1], y = in[2], k = in[3];
            // Ink and black each let part of the light through. With c = 0 and k = 55, r = 255 *
            // 200 / 255 = 200. The division truncates.
            r = (255 - c) * (255 - k) / 255;
            g = (255 - m) * (255 - k) / 255;
            b = (255 - y) * (255 - k) / 255;
        } else {
            r = g = b = in[0];
        }
        if (to == eProfileGray) {
            out[0] = static_cast<unsigned char>(GrayOf(r, g, b));
        } else if (to == eProfileRGB) {
            WriteRGB(out, m_nDestinationFormat, r, g, b);
        } else if (from == eProfileGray) {
            // Gray goes to the black channel alone, so neutral input uses no coloured ink: gray
            // 200 gives 0, 0, 0, 55.
            out[0] = out[1] = out[2] = 0;
            out[3] = static_cast<unsigned char>(255 - in[0]);
        } else {
            unsigned c = 255 - r, m = 255 - g, y = 255 - b;
            // The ink shared by all three channels moves to black, and the rest is rescaled to the
            // range left. RGB 200, 100, 50 gives c, m, y = 55, 155, 205 and k = 55, so the output
            // is 0, 127, 191, 55.
            unsigned k = c < m ? c : m;
            if (y < k)
                k = y;
            // Pure black would divide by 255 - 255 = 0 below, so it is written directly.
            // TransformColorimetric writes black as 0, 0, 0, 255 instead.
            if (k == 255) {
                out[0] = out[1] = out[2] = out[3] = 255;
            } else {
                out[0] = static_cast<unsigned char>((c - k) * 255 / (255 - k));
                out[1] = static_cast<unsigned char>((m - k) * 255 / (255 - k));
                out[2] = static_cast<unsigned char>((y - k) * 255 / (255 - k));
                out[3] = static_cast<unsigned char>(k);
            }
        }
    }
}

void CDefaultTransform::TransformColorimetric(const unsigned char* in, unsigned char* out,
                                              size_t nCount) const {
    size_t nIn = GetPixelSize(m_nSourceFormat), nOut = GetPixelSize(m_nDestinationFormat);
    const CDefaultProfile& s = *m_pSource;
    const CDefaultProfile& d = *m_pDestination;
    for (size_t i = 0; i < nCount; ++i, in += nIn, out += nOut) {
        double xyz[3] = {0.0, 0.0, 0.0};
        double rgb[3];
        bool bRGBResult = false;
        // 1 and 2: decode the source pixel and take it to XYZ.
        switch (s.m_nKind) {
        case eProfileGray: {
            double v = in[0] / 255.0;
            if (s.m_bCalibrated) {
                // A gray keeps the chromaticity of the profile's white: v = 1 gives exactly the
                // white point, and lower values scale it.
                double t = std::pow(v, s.m_aGamma[0]);
                for (int j = 0; j < 3; ++j)
                    xyz[j] = s.m_aWhitePoint[j] * t;
            } else {
                xyz[1] = SRGBToLinear(v);
                // The factors are the default white point, so that a neutral device gray stays
                // neutral when it reaches sRGB.
                xyz[0] = 0.9505 * xyz[1];
                xyz[2] = 1.089 * xyz[1];
            }
            break;
        }
        case eProfileRGB: {
            unsigned r, g, b;
            ReadRGB(in, m_nSourceFormat, r, g, b);
            double v[3] = {r / 255.0, g / 255.0, b / 255.0};
            if (s.m_bCalibrated) {
                for (int j = 0; j < 3; ++j)
                    v[j] = std::pow(v[j], s.m_aGamma[j]);
                Multiply3(s.m_aRGBToXYZ, v, xyz);
            } else {
                for (double& c : v)
                    c = SRGBToLinear(c);
                Multiply3(kSRGBToXYZ, v, xyz);
            }
            break;
        }
        case eProfileCMYK: {
            double c = in[0] / 255.0, m = in[1] / 255.0, y = in[2] / 255.0, k = in[3] / 255.0;
            if (s.m_bHasPrimaries) {
                NeugebauerMix(s.m_aPrimaries, c, m, y, k, rgb);
                // The mix is already an encoded RGB colour, so for a device RGB destination it is
                // written as it is. The break leaves the switch, and the flag then skips
                // adaptation and the whole XYZ stage.
                if (d.m_nKind == eProfileRGB && !d.m_bCalibrated) {
                    bRGBResult = true;
                    break;
                }
            } else {
                rgb[0] = (1 - c) * (1 - k);
                rgb[1] = (1 - m) * (1 - k);
                rgb[2] = (1 - y) * (1 - k);
            }
            double v[3];
            for (int j = 0; j < 3; ++j)
                v[j] = SRGBToLinear(rgb[j]);
            Multiply3(kSRGBToXYZ, v, xyz);
            break;
        }
        case eProfileXYZ:
            for (int j = 0; j < 3; ++j) {
                uint16_t u;
                // The components are 16-bit values in the machine's byte order. memcpy is used
                // because the pixel address need not be aligned for uint16_t.
                std::memcpy(&u, in + 2 * j, 2);
                xyz[j] = u / 65535.0;
            }
            break;
        case eProfileLab: {
            // L is spread over 0..255 for 0..100, while a and b are stored with an offset of 128.
            // Bytes 255, 128, 128 give L = 100 and fx = fy = fz = 1, which is the white point.
            double L = in[0] * 100.0 / 255.0, a = in[1] - 128.0, b = in[2] - 128.0;
            double fy = (L + 16.0) / 116.0, fx = a / 500.0 + fy, fz = fy - b / 200.0;
            xyz[0] = LabFInverse(fx) * s.m_aWhitePoint[0];
            xyz[1] = LabFInverse(fy) * s.m_aWhitePoint[1];
            xyz[2] = LabFInverse(fz) * s.m_aWhitePoint[2];
            break;
        }
        default:
            break;
        }
        if (!bRGBResult) {
            // 3: chromatic adaptation; 4: to the destination's kind.
            Multiply3(m_aAdaptation, xyz, xyz);
            switch (d.m_nKind) {
            case eProfileGray: {
                double y = Clip(xyz[1], 0.0, 1.0);
                out[0] = static_cast<unsigned char>(Truncate(
                    255.0 * (d.m_bCalibrated ? std::pow(y, 1.0 / d.m_aGamma[0]) : LinearToSRGB(y)),
                    255.0));
                // Here and in the cases below, continue moves on to the next pixel because the
                // output is complete. Only a case that leaves through break reaches the WriteRGB
                // at the end.
                continue;
            }
            case eProfileRGB:
            case eProfileCMYK:
                // CMYK output shares the sRGB branch: ink is derived from sRGB values even when
                // the destination profile has primaries, which serve only for CMYK input.
                if (d.m_nKind == eProfileRGB && d.m_bCalibrated) {
                    Multiply3(d.m_aXYZToRGB, xyz, rgb);
                    for (int j = 0; j < 3; ++j)
                        rgb[j] = std::pow(Clip(rgb[j], 0.0, 1.0), 1.0 / d.m_aGamma[j]);
                } else {
                    Multiply3(kXYZToSRGB, xyz, rgb);
                    for (double& c : rgb)
                        c = LinearToSRGB(Clip(c, 0.0, 1.0));
                }
                if (d.m_nKind == eProfileCMYK) {
                    double k = 1.0 - rgb[0];
                    if (1.0 - rgb[1] < k)
                        k = 1.0 - rgb[1];
                    if (1.0 - rgb[2] < k)
                        k = 1.0 - rgb[2];
                    double cmy[3] = {1.0 - rgb[0] - k, 1.0 - rgb[1] - k, 1.0 - rgb[2] - k};
                    // k reaches 1 when all three channels are 0, and dividing by 1.0 - k would
                    // then fail; black is written with K alone.
                    if (k < 1.0)
                        for (double& c : cmy)
                            c /= 1.0 - k;
                    else
                        cmy[0] = cmy[1] = cmy[2] = 0.0, k = 1.0;
                    for (int j = 0; j < 3; ++j)
                        out[j] = static_cast<unsigned char>(Truncate(255.0 * cmy[j], 255.0));
                    out[3] = static_cast<unsigned char>(Truncate(255.0 * k, 255.0));
                    continue;
                }
                bRGBResult = true;
                break;
            case eProfileXYZ:
                for (int j = 0; j < 3; ++j) {
                    // 1.0 maps to 65535, so larger values are cut: a Z of 1.089 is stored as
                    // 65535.
                    uint16_t u = static_cast<uint16_t>(Truncate(65535.0 * xyz[j], 65535.0));
                    std::memcpy(out + 2 * j, &u, 2);
                }
                continue;
            case eProfileLab: {
                double f[3];
                for (int j = 0; j < 3; ++j)
                    f[j] = LabF(xyz[j] / d.m_aWhitePoint[j]);
                double L = Clip(116.0 * f[1] - 16.0, 0.0, 100.0);
                double a = Clip(500.0 * (f[0] - f[1]), -128.0, 127.0);
                double b = Clip(200.0 * (f[1] - f[2]), -128.0, 127.0);
                out[0] = static_cast<unsigned char>(Truncate(255.0 * L / 100.0, 255.0));
                out[1] = static_cast<unsigned char>(Truncate(a + 128.0, 255.0));
                out[2] = static_cast<unsigned char>(Truncate(b + 128.0, 255.0));
                continue;
            }
            default:
                continue;
            }
        }
        // 5: an RGB result.
        WriteRGB(out, m_nDestinationFormat, Truncate(255.0 * rgb[0], 255.0),
                 Truncate(255.0 * rgb[1], 255.0), Truncate(255.0 * rgb[2], 255.0));
    }
}

// --- CDefaultCMS ---

CDefaultCMS::CDefaultCMS(const double* pPrimaries) {
    // Without a table m_aPrimaries stays all zero, and CreateCMYKProfile takes a first entry of 0
    // to mean none. Otherwise the pointer must lead to kNeugebauerTableSize doubles.
    if (pPrimaries)
        std::memcpy(m_aPrimaries, pPrimaries, sizeof m_aPrimaries);
    // Must follow the copy, because CreateCMYKProfile chooses its kind of profile from
    // m_aPrimaries.
    CreateDefaultProfiles();
}

CColorProfile* CDefaultCMS::CreateGrayProfile() { return new CDefaultProfile(eProfileGray); }

CColorProfile* CDefaultCMS::CreateRGBProfile() { return new CDefaultProfile(eProfileRGB); }

CColorProfile* CDefaultCMS::CreateCMYKProfile() {
    if (m_aPrimaries[0] != 0.0)
        return CreateNeugebauerProfile(m_aPrimaries);
    return new CDefaultProfile(eProfileCMYK);
}

CColorProfile* CDefaultCMS::CreateXYZProfile() {
    CDefaultProfile* p = new CDefaultProfile(eProfileXYZ);
    p->m_bCalibrated = true;
    std::memcpy(p->m_aWhitePoint, kD50, sizeof kD50);
    return p;
}

CColorProfile* CDefaultCMS::CreateCalGrayProfile(const double whitePoint[3], double gamma) {
    CDefaultProfile* p = new CDefaultProfile(eProfileGray);
    p->m_bCalibrated = true;
    std::memcpy(p->m_aWhitePoint, whitePoint, 3 * sizeof(double));
    p->m_aGamma[0] = p->m_aGamma[1] = p->m_aGamma[2] = gamma;
    return p;
}

CColorProfile* CDefaultCMS::CreateCalRGBProfile(const double whitePoint[3],
                                                const double matrix[9], const double gamma[3]) {
    // The loop below transposes the matrix because Multiply3 works by rows: matrix[3], [4] and
    // [5], the XYZ of green, go to positions 1, 4 and 7.
    CDefaultProfile* p = new CDefaultProfile(eProfileRGB);
    p->m_bCalibrated = true;
    std::memcpy(p->m_aWhitePoint, whitePoint, 3 * sizeof(double));
    std::memcpy(p->m_aGamma, gamma, 3 * sizeof(double));
    // The PDF matrix holds the XYZ of red, green and blue: the columns.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            p->m_aRGBToXYZ[3 * r + c] = matrix[3 * c + r];
    // A matrix that cannot be inverted keeps the inverse sRGB matrix for the way back.
    InvertMatrix3(p->m_aRGBToXYZ, p->m_aXYZToRGB);
    return p;
}

CColorProfile* CDefaultCMS::CreateNeugebauerProfile(const double primaries[kNeugebauerTableSize]) {
    CDefaultProfile* p = new CDefaultProfile(eProfileCMYK);
    // Without this flag, a conversion to device RGB would take TransformDevice, which never looks
    // at the primaries. The white point keeps its default, in line with the sRGB matrix applied to
    // the mix.
    p->m_bCalibrated = true;
    p->m_bHasPrimaries = true;
    std::memcpy(p->m_aPrimaries, primaries, sizeof p->m_aPrimaries);
    return p;
}

CColorProfile* CDefaultCMS::CreateLabProfile(const double whitePoint[3]) {
    CDefaultProfile* p = new CDefaultProfile(eProfileLab);
    p->m_bCalibrated = true;
    std::memcpy(p->m_aWhitePoint, whitePoint, 3 * sizeof(double));
    return p;
}

CColorProfile* CDefaultCMS::CreateProfile(IColorByteStream*) { return nullptr; }

CColorTransform* CDefaultCMS::CreateTransform(CColorProfile* pSource, CColorProfile* pDestination,
                                              int nSourceFormat, int nDestinationFormat, int,
                                              bool, bool) {
    // The cast gives null both for a null pointer and for a profile of another class, so one test
    // covers the two cases.
    const CDefaultProfile* s = dynamic_cast<const CDefaultProfile*>(pSource);
    const CDefaultProfile* d = dynamic_cast<const CDefaultProfile*>(pDestination);
    if (!s || !d)
        return nullptr;
    // ePixelProfile stands for the profile's own layout. It has to be replaced before the
    // transform is built, since FormatFits has no case for it and IsValid would fail.
    if (nSourceFormat == ePixelProfile)
        nSourceFormat = s->GetDefaultFormat();
    if (nDestinationFormat == ePixelProfile)
        nDestinationFormat = d->GetDefaultFormat();
    CDefaultTransform* t = new CDefaultTransform(s, d, nSourceFormat, nDestinationFormat);
    if (t->IsValid())
        return t;
    delete t;
    return nullptr;
}

} // namespace DOC
