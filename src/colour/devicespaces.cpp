/*
 * Converts gray, RGB, CMYK and YCbCr colours by plain arithmetic, both single colours held as
 * doubles and runs of 8-bit pixels. The single-colour methods clamp their input to 0..1; the
 * buffer methods work on bytes and use nothing that the constructors set. Conversions that change
 * the pixel size run from the last pixel to the first, so that a caller can expand pixels inside
 * one buffer.
 */
#include "colour/devicespaces.h"

#include <cstring>

namespace DOC {

namespace {

// The first test is false for a NaN, so a NaN comes out as 0 instead of passing through.
double Clamp01(double v) { return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0; }

// Truncates a value of 0..1 to a byte; below 0 (and a NaN) gives 0, above 1 gives 255.
unsigned char ToByte(double v) {
    // Written as a negated test because comparisons with a NaN are false; casting a NaN to a byte
    // would be undefined.
    if (!(v > 0.0))
        return 0;
    if (v > 1.0)
        return 255;
    // There is no rounding: 0.5 gives 127 (from 127.5) and 0.999 gives 254.
    return static_cast<unsigned char>(255.0 * v);
}

const char* ComponentName(const char* const* names, int nCount, int nIndex) {
    return nIndex >= 0 && nIndex < nCount ? names[nIndex] : nullptr;
}

} // namespace

// --- DeviceGray ---

CDeviceGrayColorSpace::CDeviceGrayColorSpace(CCMS* pCMS) : CColorSpace(pCMS) {
    m_pProfile = pCMS ? pCMS->CreateGrayProfile() : nullptr;
    m_nSampleFormat = ePixelGray;
}

const char* CDeviceGrayColorSpace::GetComponentName(int nIndex) {
    static const char* const kNames[] = {"Gray"};
    return ComponentName(kNames, 1, nIndex);
}

bool CDeviceGrayColorSpace::ToRGB(const double* pComponents, double rgb[3]) {
    rgb[0] = rgb[1] = rgb[2] = Clamp01(pComponents[0]);
    return true;
}

bool CDeviceGrayColorSpace::ToCMYK(const double* pComponents, double cmyk[4]) {
    cmyk[0] = cmyk[1] = cmyk[2] = 0.0;
    // Black alone carries the gray, as its complement: gray 0.25 gives 0, 0, 0, 0.75.
    cmyk[3] = 1.0 - Clamp01(pComponents[0]);
    return true;
}

bool CDeviceGrayColorSpace::ToGray(const double* pComponents, double* pGray) {
    *pGray = Clamp01(pComponents[0]);
    return true;
}

bool CDeviceGrayColorSpace::ConvertToRGB(const unsigned char* pSource, unsigned char* pDestination, size_t nCount,
                                         int nFormat) {
    // Any other format writes nothing and still gives true, so the result does not tell whether
    // pixels were written.
    if (nFormat != ePixelRGB && nFormat != ePixelBGRA)
        return true;
    const size_t nOut = nFormat == ePixelRGB ? 3 : 4;
    // From the last pixel down, so that the destination may be the source.
    for (size_t i = nCount; i-- > 0;) {
        unsigned char g = pSource[i];
        unsigned char* p = pDestination + i * nOut;
        p[0] = p[1] = p[2] = g;
        if (nOut == 4)
            p[3] = 255;
    }
    return true;
}

bool CDeviceGrayColorSpace::ConvertToCMYK(const unsigned char* pSource, unsigned char* pDestination,
                                          size_t nCount) {
    // One byte grows to four, so the walk goes down as in ConvertToRGB. The source byte is read
    // before the write because pixel 0 overlaps its own output in a shared buffer. Source 64 gives
    // 0, 0, 0, 191.
    for (size_t i = nCount; i-- > 0;) {
        unsigned char k = static_cast<unsigned char>(255 - pSource[i]);
        unsigned char* p = pDestination + 4 * i;
        p[0] = p[1] = p[2] = 0;
        p[3] = k;
    }
    return true;
}

bool CDeviceGrayColorSpace::ConvertToGray(const unsigned char* pSource, unsigned char* pDestination,
                                          size_t nCount) {
    // The pixel sizes match, so a copy is enough; memmove also allows buffers that overlap in
    // part.
    if (pSource != pDestination)
        std::memmove(pDestination, pSource, nCount);
    return true;
}

// --- DeviceRGB ---

CDeviceRGBColorSpace::CDeviceRGBColorSpace(CCMS* pCMS) : CColorSpace(pCMS) {
    m_pProfile = pCMS ? pCMS->CreateRGBProfile() : nullptr;
    m_nSampleFormat = ePixelRGB;
}

const char* CDeviceRGBColorSpace::GetComponentName(int nIndex) {
    static const char* const kNames[] = {"Red", "Green", "Blue"};
    return ComponentName(kNames, 3, nIndex);
}

bool CDeviceRGBColorSpace::ToRGB(const double* pComponents, double rgb[3]) {
    for (int i = 0; i < 3; ++i)
        rgb[i] = Clamp01(pComponents[i]);
    return true;
}

bool CDeviceRGBColorSpace::ConvertToRGB(const unsigned char* pSource, unsigned char* pDestination, size_t nCount,
                                        int nFormat) {
    if (nFormat == ePixelRGB) {
        if (pSource != pDestination)
            std::memmove(pDestination, pSource, BSE::MultiplyOrThrow(nCount, 3));
    } else if (nFormat == ePixelBGRA) {
        // Going down keeps the pixels not yet read intact in a shared buffer. The three locals are
        // needed because the first pixels overlap their own output: pixel 1 reads bytes 3..5 and
        // writes bytes 4..7.
        for (size_t i = nCount; i-- > 0;) {
            const unsigned char* s = pSource + 3 * i;
            unsigned char r = s[0], g = s[1], b = s[2];
            unsigned char* d = pDestination + 4 * i;
            d[0] = b;
            d[1] = g;
            d[2] = r;
            d[3] = 255;
        }
    }
    return true;
}

// --- DeviceCMYK ---

CDeviceCMYKColorSpace::CDeviceCMYKColorSpace(CCMS* pCMS) : CColorSpace(pCMS) {
    m_pProfile = pCMS ? pCMS->CreateCMYKProfile() : nullptr;
    m_nSampleFormat = ePixelCMYK;
}

const char* CDeviceCMYKColorSpace::GetComponentName(int nIndex) {
    static const char* const kNames[] = {"Cyan", "Magenta", "Yellow", "Black"};
    return ComponentName(kNames, 4, nIndex);
}

bool CDeviceCMYKColorSpace::ToCMYK(const double* pComponents, double cmyk[4]) {
    for (int i = 0; i < 4; ++i)
        cmyk[i] = Clamp01(pComponents[i]);
    return true;
}

bool CDeviceCMYKColorSpace::ConvertToCMYK(const unsigned char* pSource, unsigned char* pDestination,
                                          size_t nCount) {
    if (pSource != pDestination)
        std::memmove(pDestination, pSource, BSE::MultiplyOrThrow(nCount, 4));
    return true;
}

// --- YCbCr ---

CColorSpaceYCC::CColorSpaceYCC(CCMS* pCMS) : CColorSpace(pCMS) {
    const double range[6] = {0.0, 1.0, -0.5, 0.5, -0.5, 0.5};
    SetRange(range, 6);
}

const char* CColorSpaceYCC::GetComponentName(int nIndex) {
    static const char* const kNames[] = {"Y", "Cb", "Cr"};
    return ComponentName(kNames, 3, nIndex);
}

bool CColorSpaceYCC::ConvertToRGB(const unsigned char* pSource, unsigned char* pDestination, size_t nCount,
                                  int nFormat) {
    if (nFormat != ePixelRGB && nFormat != ePixelBGRA)
        return true;
    const size_t nOut = nFormat == ePixelRGB ? 3 : 4;
    for (size_t i = nCount; i-- > 0;) {
        const unsigned char* s = pSource + 3 * i;
        // The middle of the byte scale is 127.5, so a chroma byte of 128 is slightly above zero:
        // the bytes 128, 128, 128 give red 128, green 127 and blue 128 after truncation.
        double y = s[0] / 255.0, cb = s[1] / 255.0 - 0.5, cr = s[2] / 255.0 - 0.5;
        unsigned char r = ToByte(y + 1.402 * cr);
        unsigned char g = ToByte(y - 0.3441362862010222 * cb - 0.7141362862010222 * cr);
        unsigned char b = ToByte(y + 1.772 * cb);
        unsigned char* d = pDestination + nOut * i;
        if (nOut == 3) {
            d[0] = r, d[1] = g, d[2] = b;
        } else {
            d[0] = b, d[1] = g, d[2] = r, d[3] = 255;
        }
    }
    return true;
}

void CColorSpaceYCC::FromRGB(const unsigned char* pRGB, unsigned char* pYCC, size_t nCount) {
    for (size_t i = 0; i < nCount; ++i) {
        const unsigned char* s = pRGB + 3 * i;
        double r = s[0] / 255.0, g = s[1] / 255.0, b = s[2] / 255.0;
        double y = 0.299 * r + 0.587 * g + 0.114 * b;
        unsigned char* d = pYCC + 3 * i;
        d[0] = ToByte(y);
        // The largest b - y is 0.886 and the largest r - y is 0.701; the factors scale both to
        // 0.5, and adding 0.5 moves the result into 0..1. Pure red has y 0.299 and so Cb 0.3313,
        // byte 84.
        d[1] = ToByte((b - y) * 0.5643340857787811 + 0.5);
        d[2] = ToByte((r - y) * 0.7132667617689015 + 0.5);
    }
}

} // namespace DOC
