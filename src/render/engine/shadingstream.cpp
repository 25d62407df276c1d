/*
 * Reads the packed vertex data of a shading: flags, coordinates and colours, each a big-endian
 * number scaled into its Decode range. The constructor takes the bit widths, the Decode ranges and
 * an optional function from the shading dictionary. Callers must check IsValid before reading,
 * because a missing width leaves a divisor of zero. The readers share one stream position, so they
 * must be called in the order in which the data is laid out.
 */
#include "render/engine/shadingstream.h"

#include <cmath>

#include "colour/function.h"
#include "pdf/objects/object.h"

namespace EREI {

namespace {

double ShadingNumber(PDF::CObject* p, double dDefault) {
    if (!p || !(p->IsInteger() || p->IsReal()))
        return dDefault;
    const double v = p->GetRealValue();
    return std::isfinite(v) ? v : dDefault;
}

// Returns 0 for a missing, non-integer or out-of-range width (valid: 1 to 32), which IsValid then
// rejects.
int ShadingBits(PDF::CObject* pShading, const char* szKey) {
    PDF::CObjectPtr p = (*pShading)[szKey];
    if (p.IsNull() || !p->IsInteger())
        return 0;
    const int64_t n = p->GetIntegerValue();
    return n > 0 && n <= 32 ? static_cast<int>(n) : 0;
}

// The largest raw value of a width, the divisor that maps raw values onto Decode: 8 bits give 255.
double MaxOf(int nBits) { return nBits >= 32 ? 4294967295.0 : std::ldexp(1.0, nBits) - 1; }

} // namespace

CShadingStream::CShadingStream(BSE::IBasicStream<unsigned char>* pData, PDF::CObject* pShading, int nComponents,
                               bool bHasFlags)
    : BSE::CBufferedInputStream(pData, true, 8192) {
    if (!pShading)
        return;
    m_iBitsPerCoordinate = ShadingBits(pShading, "BitsPerCoordinate");
    m_iBitsPerComponent = ShadingBits(pShading, "BitsPerComponent");
    // Without flags the width is set to 8 so that the flag test in IsValid passes.
    m_iBitsPerFlag = bHasFlags ? ShadingBits(pShading, "BitsPerFlag") : 8;
    m_bComponentsFit = nComponents > 0 && nComponents <= kMaxComponents;
    // A count that does not fit becomes 0, so no loop over the components runs.
    m_nComponents = m_bComponentsFit ? nComponents : 0;
    PDF::CObjectPtr pFunction = (*pShading)["Function"];
    if (!pFunction.IsNull())
        m_pFunction = PDF::CFunction::Create(pFunction.Get());
    PDF::CObjectPtr pDecode = (*pShading)["Decode"];
    if (!pDecode.IsNull() && pDecode->IsArray()) {
        const int nSize = pDecode->GetSize();
        // With a function the data holds one parameter instead of the components, so a single pair
        // after the four coordinate limits is enough: 6 numbers, against 10 for three plain
        // components.
        const int nPairs = m_pFunction ? 1 : m_nComponents;
        m_bDecodeComplete = m_nComponents > 0 && nSize >= 4 + 2 * nPairs;
        auto At = [&](int i) { return i < nSize ? ShadingNumber((*pDecode)[i].Get(), 0) : 0.0; };
        m_dXMin = At(0);
        m_dXMax = At(1);
        m_dYMin = At(2);
        m_dYMax = At(3);
        for (int i = 0; i < m_nComponents; ++i) {
            m_aDMin[i] = At(4 + 2 * i);
            m_aDMax[i] = At(5 + 2 * i);
        }
    }
    m_dCoordMax = MaxOf(m_iBitsPerCoordinate);
    m_dCompMax = MaxOf(m_iBitsPerComponent);
}

CShadingStream::~CShadingStream() { delete m_pFunction; }

bool CShadingStream::IsValid() const {
    return m_iBitsPerFlag == 8 && m_iBitsPerCoordinate >= 8 && m_iBitsPerComponent >= 8 && m_nComponents > 0 &&
           m_bComponentsFit && m_bDecodeComplete && m_pInner.Get() != nullptr && m_pInner->IsValid();
}

int CShadingStream::ReadFlag() { return static_cast<int>(ReadValue(m_iBitsPerFlag)); }

// Returns -1 when the data ends inside a value. The 64-bit result keeps a full 32-bit value
// non-negative and so distinct from that mark.
int64_t CShadingStream::ReadValue(int nBits) {
    if (nBits != 8 && nBits != 16 && nBits != 24 && nBits != 32)
        return 0;
    int64_t v = 0;
    for (int i = 0; i < nBits / 8; ++i) {
        const int b = ReadByte();
        if (b < 0)
            return -1;
        v = (v << 8) | b;
    }
    return v;
}

int CShadingStream::ReadPoint(BSE::CPoint& point) {
    const int64_t x = ReadValue(m_iBitsPerCoordinate);
    if (x < 0)
        return -1;
    const int64_t y = ReadValue(m_iBitsPerCoordinate);
    if (y < 0)
        return -1;
    // With 8 bits and a Decode range of 10 to 20, raw 51 gives 51 * 10 / 255 + 10 = 12.
    point.x = static_cast<double>(x) * (m_dXMax - m_dXMin) / m_dCoordMax + m_dXMin;
    point.y = static_cast<double>(y) * (m_dYMax - m_dYMin) / m_dCoordMax + m_dYMin;
    return 0;
}

int CShadingStream::ReadColor(DOC::CColorValue& color) {
    if (m_pFunction) {
        const int64_t raw = ReadValue(m_iBitsPerComponent);
        if (raw < 0)
            return -1;
        const double t = static_cast<double>(raw) * (m_aDMax[0] - m_aDMin[0]) / m_dCompMax + m_aDMin[0];
        color.m_nCount = m_nComponents;
        double in[PDF::CFunction::kMaxPairs] = {t};
        double out[PDF::CFunction::kMaxPairs] = {};
        m_pFunction->Evaluate(in, out);
        // Non-finite function results become 0, so they never reach the colour.
        for (int i = 0; i < m_nComponents; ++i)
            color.m_aComponents[i] = i < PDF::CFunction::kMaxPairs && std::isfinite(out[i]) ? out[i] : 0;
        return 0;
    }
    color.m_nCount = m_nComponents;
    for (int i = 0; i < m_nComponents; ++i) {
        const int64_t raw = ReadValue(m_iBitsPerComponent);
        // On a failure here the components already read stay in color, so the caller must discard
        // it.
        if (raw < 0)
            return -1;
        color.m_aComponents[i] = static_cast<double>(raw) * (m_aDMax[i] - m_aDMin[i]) / m_dCompMax + m_aDMin[i];
    }
    return 0;
}

} // namespace EREI
