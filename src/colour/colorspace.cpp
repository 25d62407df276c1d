/*
 * Supplies the conversions a colour space inherits unless it overrides them. A single colour is
 * quantised to one 8-bit pixel, sent through the same path as image data and scaled back by 255;
 * runs of samples enter that path directly. The path ends in ConvertThroughCMS, which keeps one
 * transform per target format. Decoding and quantising share the range array, which is filled with
 * defaults on first use if the space has not set its own.
 */
#include "colour/colorspace.h"

#include <cstring>

#include "base/error.h"

namespace DOC {

CColorSpace::CColorSpace(CCMS* pCMS) : m_pCMS(pCMS) {}

// The CMS is borrowed and stays alive; the transforms and the profile belong to the space. The
// range is freed only when it has moved to the heap.
CColorSpace::~CColorSpace() {
    for (CColorTransform*& p : m_apTransforms) {
        delete p;
        p = nullptr;
    }
    delete m_pProfile;
    m_pProfile = nullptr;
    if (m_pRange != m_aRangeInline)
        BSE::Free(m_pRange);
}

// Neither keeps the old values nor updates m_nRangeCount; the caller does both jobs. For example,
// 16 components need 32 values and stay inline, while 17 need 34 and go to the heap. The new block
// is allocated before the old one is freed, so a throw leaves the range intact.
double* CColorSpace::ReserveRange(size_t nValues) {
    if (nValues > sizeof m_aRangeInline / sizeof m_aRangeInline[0]) {
        double* p = static_cast<double*>(BSE::AllocateOrThrow(BSE::MultiplyOrThrow(nValues, sizeof(double))));
        if (m_pRange != m_aRangeInline)
            BSE::Free(m_pRange);
        m_pRange = p;
    }
    return m_pRange;
}

void CColorSpace::GetWhitePoint(CColorValue&) { throw BSE::CError(kNoSuchColorSpaceValue); }
void CColorSpace::GetBlackPoint(CColorValue&) { throw BSE::CError(kNoSuchColorSpaceValue); }
void CColorSpace::GetGamma(CColorValue&) { throw BSE::CError(kNoSuchColorSpaceValue); }
void CColorSpace::GetMatrix(CColorValue&) { throw BSE::CError(kNoSuchColorSpaceValue); }

const double* CColorSpace::GetRange() {
    // A count of 0 means that no range is set. The defaults are made here and not in the
    // constructor because GetComponentCount is pure virtual at that point.
    if (m_nRangeCount == 0) {
        int n = GetComponentCount();
        size_t nValues = n > 0 ? 2 * static_cast<size_t>(n) : 0;
        double* p = ReserveRange(nValues);
        for (size_t i = 0; i < nValues; i += 2) {
            p[i] = 0.0;
            p[i + 1] = 1.0;
        }
        m_nRangeCount = static_cast<int64_t>(nValues);
    }
    return m_pRange;
}

// pRange must not point into the space's own range, whose buffer may be freed before the copy. It
// may be null when nValues is 0, which brings back the defaults on the next GetRange.
void CColorSpace::SetRange(const double* pRange, size_t nValues) {
    double* p = ReserveRange(nValues);
    if (nValues)
        std::memcpy(p, pRange, nValues * sizeof(double));
    m_nRangeCount = static_cast<int64_t>(nValues);
}

bool CColorSpace::DecodeSample(const unsigned char* pSample, CColorValue& out) {
    int n = CColorValue::ClampCount(GetComponentCount());
    const double* range = GetRange();
    // With a range of -128 to 127, byte 128 gives 128 x 255 / 255 - 128 = 0.
    for (int i = 0; i < n; ++i)
        out.m_aComponents[i] = pSample[i] * (range[2 * i + 1] - range[2 * i]) / 255.0 + range[2 * i];
    out.m_nCount = n;
    return true;
}

bool CColorSpace::ToBaseSamples(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) {
    int n = GetComponentCount();
    // memmove allows the two buffers to overlap; identical ones need no copy.
    if (n > 0 && pSource != pDestination)
        std::memmove(pDestination, pSource, BSE::MultiplyOrThrow(nCount, static_cast<size_t>(n)));
    return true;
}

bool CColorSpace::Quantize(const double* pComponents, unsigned char* pSample) {
    auto unit = [](double v) -> unsigned char {
        // Written as a negation so that NaN also gives 0 and never reaches the cast.
        if (!(v > 0.0))
            return 0;
        if (v > 1.0)
            return 255;
        // Truncates instead of rounding: 0.5 becomes 127, which reads back as about 0.498.
        return static_cast<unsigned char>(v * 255.0);
    };
    // RGB, CMYK and gray components are taken as 0 to 1 without looking at the range. Other
    // formats, including the initial 0, are scaled by it: 50 in a range of 0 to 100 becomes 0.5,
    // then 127.
    switch (m_nSampleFormat) {
    case ePixelRGB:
    case ePixelCMYK:
    case ePixelGray: {
        int n = m_nSampleFormat == ePixelRGB ? 3 : m_nSampleFormat == ePixelCMYK ? 4 : 1;
        for (int i = 0; i < n; ++i)
            pSample[i] = unit(pComponents[i]);
        return true;
    }
    default: {
        int n = GetComponentCount();
        // Keeps the writes within the kMaxComponents bytes that the callers reserve for the pixel.
        if (n < 0 || n > CColorValue::kMaxComponents)
            return false;
        const double* range = GetRange();
        for (int i = 0; i < n; ++i) {
            double lo = range[2 * i], hi = range[2 * i + 1];
            double v = pComponents[i] < lo ? lo : pComponents[i] > hi ? hi : pComponents[i];
            pSample[i] = unit((v - lo) / (hi - lo));
        }
        return true;
    }
    }
}

bool CColorSpace::ToRGB(const double* pComponents, double rgb[3]) {
    unsigned char sample[CColorValue::kMaxComponents], bgra[4];
    // Asks for BGRA, so red is read from byte 2 and blue from byte 0, and the alpha byte is
    // dropped. The call is virtual, so a space's own ConvertToRGB is used.
    if (!Quantize(pComponents, sample) || !ConvertToRGB(sample, bgra, 1, ePixelBGRA))
        return false;
    rgb[0] = bgra[2] / 255.0;
    rgb[1] = bgra[1] / 255.0;
    rgb[2] = bgra[0] / 255.0;
    return true;
}

bool CColorSpace::ToCMYK(const double* pComponents, double cmyk[4]) {
    unsigned char sample[CColorValue::kMaxComponents], out[4];
    if (!Quantize(pComponents, sample) || !ConvertToCMYK(sample, out, 1))
        return false;
    for (int i = 0; i < 4; ++i)
        cmyk[i] = out[i] / 255.0;
    return true;
}

// The qualified call bypasses any override of ConvertToGray, unlike ToRGB and ToCMYK, which follow
// overrides.
bool CColorSpace::ToGray(const double* pComponents, double* pGray) {
    unsigned char sample[CColorValue::kMaxComponents], out;
    // The gray transform that the CMS conversion of samples uses.
    if (!Quantize(pComponents, sample) || !CColorSpace::ConvertToGray(sample, &out, 1))
        return false;
    *pGray = out / 255.0;
    return true;
}

bool CColorSpace::ConvertThroughCMS(int nTarget, const unsigned char* pSource, unsigned char* pDestination,
                                    size_t nCount) {
    // The target also indexes m_apTransforms, so it is checked first. Lab (5) passes this test but
    // has no target profile below and ends in false.
    if (nTarget < ePixelGray || nTarget > ePixelXYZ || !m_pCMS)
        return false;
    CColorTransform*& pTransform = m_apTransforms[nTarget];
    if (!pTransform) {
        CColorProfile* pTarget = nTarget == ePixelXYZ                             ? m_pCMS->GetXYZProfile()
                                 : nTarget == ePixelRGB || nTarget == ePixelBGRA ? m_pCMS->GetRGBProfile()
                                 : nTarget == ePixelCMYK                          ? m_pCMS->GetCMYKProfile()
                                 : nTarget == ePixelGray                          ? m_pCMS->GetGrayProfile()
                                                                                  : nullptr;
        if (!m_pProfile || !pTarget)
            return false;
        // The result is reused for the life of the space. The profile and sample format must
        // therefore be set before the first conversion, and a later change of the CMS's
        // compensation flag does not affect a transform already made. A failed creation leaves the
        // slot null, so the next call tries again.
        pTransform = m_pCMS->CreateTransform(m_pProfile, pTarget, m_nSampleFormat, nTarget, eIntentRelative,
                                             m_pCMS->GetBlackPointCompensation(), true);
        if (!pTransform)
            return false;
    }
    return pTransform->Transform(pSource, pDestination, nCount);
}

bool CColorSpace::ConvertToXYZ(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) {
    return ConvertThroughCMS(ePixelXYZ, pSource, pDestination, nCount);
}

bool CColorSpace::ConvertToRGB(const unsigned char* pSource, unsigned char* pDestination, size_t nCount,
                               int nFormat) {
    if (nFormat != ePixelRGB && nFormat != ePixelBGRA)
        return false;
    return ConvertThroughCMS(nFormat, pSource, pDestination, nCount);
}

bool CColorSpace::ConvertToCMYK(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) {
    return ConvertThroughCMS(ePixelCMYK, pSource, pDestination, nCount);
}

bool CColorSpace::ConvertToGray(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) {
    return ConvertThroughCMS(ePixelGray, pSource, pDestination, nCount);
}

} // namespace DOC
