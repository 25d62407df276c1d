/*
 * Produces the pixels of one horizontal run at a time: alpha and shape bytes first where the
 * format has them, then colour. Generators stack: the masked, shaped and colour-key ones call an
 * inner generator for the same row and span, copy its pixels into their own buffer and alter the
 * copy. The image generator asks its accessor for a source position per device pixel, samples the
 * source with the filter picked at construction and passes the result through a cached colour
 * transform where one is needed. A returned pointer refers to the generator's own buffer and holds
 * until its next Generate call.
 */
#include "render/engine/spangen.h"

#include <cmath>
#include <cstring>

#include "base/trace.h"
#include "render/engine/blend.h"
#include "render/engine/colortransform.h"

namespace REN {

namespace {

bool HasAlphaBytes(const ISurface* p) { return p && p->GetSampleSize() == p->GetComponentCount() + 2; }

// floor as trunc(t + 1073741823.0) - 1073741823, on a value limited to the exact range.
int Floor(double t) {
    // The negated tests turn NaN into -1e9. Within the limits the sum lies between 73741823 and
    // 2073741823, so it is positive and fits an int. For -0.25 it is 1073741822.75, which
    // truncates to 1073741822 and answers -1.
    if (!(t > -1e9))
        t = -1e9;
    if (!(t < 1e9))
        t = 1e9;
    // The sum is positive: the conversion truncates it as std::trunc does.
    return static_cast<int>(t + 1073741823.0) - 1073741823;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The bilinear mix of four samples of n bytes (N when known at compile time, else 0).
template <int N>
inline void Bilinear(const unsigned char* p00, const unsigned char* p01, const unsigned char* p10,
                     const unsigned char* p11, double fu, double fv, int n, unsigned char* out) {
    if (N)
        n = N;
    for (int b = 0; b < n; ++b)
        out[b] = static_cast<unsigned char>(p00[b] * (1 - fu) * (1 - fv) + p01[b] * fu * (1 - fv) +
                                            p10[b] * (1 - fu) * fv + p11[b] * fu * fv);
}

} // namespace

// Growth has to keep the bytes already there: the solid colour generator stores its converted
// pixel at the start of this buffer and reads it back after a later, larger request. A negative n
// counts as 0, so it does not turn into a huge size.
unsigned char* CSpanGenerator::Reserve(int n) {
    const size_t need = static_cast<size_t>(n > 0 ? n : 0) * static_cast<size_t>(m_nSampleSize > 0 ? m_nSampleSize : 1);
    if (m_buffer.GetSize() < need)
        m_buffer.Resize(need);
    return m_buffer.GetData();
}

// ---------------------------------------------------------------------------------------------
// Solid, masked, shaped, colour key

CSolidColorSpanGenerator::CSolidColorSpanGenerator(ISurface* pTarget, DOC::IColorSpace* pColorSpace,
                                                   const DOC::CColorValue& color) {
    m_nSampleSize = pTarget ? pTarget->GetSampleSize() : 0;
    if (m_nSampleSize <= 0)
        return;
    unsigned char* p = Reserve(1);
    std::memset(p, 0, static_cast<size_t>(m_nSampleSize));
    m_nFilled = 1;
    if (pColorSpace)
        m_pTransform = CColorTransformCache::Get(pTarget->GetColorTransformCache(), pColorSpace,
                                                 pTarget->GetColorSpace(), pColorSpace->GetComponentCount(),
                                                 m_nSampleSize, false);
    if (m_pTransform && m_pTransform->IsValid() && m_pTransform->GetSourceSize() == m_pTransform->GetSourceComponents())
        m_pTransform->ConvertColor(color.m_aComponents, p);
    m_bAlpha = HasAlphaBytes(pTarget);
}

const unsigned char* CSolidColorSpanGenerator::Generate(int, const CSpan& span) {
    if (m_nSampleSize <= 0 || span.length <= 0)
        return nullptr;
    const size_t n = static_cast<size_t>(span.length), ss = static_cast<size_t>(m_nSampleSize);
    unsigned char* p = Reserve(span.length);
    // Pixels are copied from the first one as longer spans come up, and m_nFilled remembers how
    // far that has gone: after a span of 10, one of 6 copies nothing and one of 15 copies five.
    for (; m_nFilled < n; ++m_nFilled)
        std::memcpy(p + m_nFilled * ss, p, ss);
    // Coverage differs from span to span, so alpha and shape are rewritten over whatever the
    // previous call left there.
    if (m_bAlpha) {
        const unsigned char c = static_cast<unsigned char>(span.coverage);
        for (size_t i = 0; i < n; ++i)
            p[i * ss] = p[i * ss + 1] = c;
    }
    return p;
}

CMaskedColorSpanGenerator::CMaskedColorSpanGenerator(ISurface* pTarget, CSpanGenerator* pColor, CSpanGenerator* pMask)
    : m_pColor(pColor), m_pMask(pMask) {
    m_nSampleSize = pColor ? pColor->GetSampleSize() : pTarget ? pTarget->GetSampleSize() : 0;
}

unsigned char* CMaskedColorSpanGenerator::GenerateWithMask(int row, const CSpan& span, const unsigned char*& mask) {
    if (!m_pColor || !m_pMask || span.length <= 0 || m_nSampleSize < 3)
        return nullptr;
    const unsigned char* c = m_pColor->Generate(row, span);
    if (!c)
        return nullptr;
    // The inner pixels belong to the colour generator, so they are copied before alpha and shape
    // change. The copy is made before the mask generator runs, so the result does not depend on
    // the inner buffer staying as it was.
    unsigned char* out = Reserve(span.length);
    std::memcpy(out, c, static_cast<size_t>(span.length) * static_cast<size_t>(m_nSampleSize));
    mask = m_pMask->Generate(row, span);
    return mask ? out : nullptr;
}

const unsigned char* CMaskedColorSpanGenerator::Generate(int row, const CSpan& span) {
    const unsigned char* m = nullptr;
    unsigned char* out = GenerateWithMask(row, span, m);
    if (!out)
        return nullptr;
    const size_t ss = static_cast<size_t>(m_nSampleSize);
    for (int i = 0; i < span.length; ++i)
        out[i * ss] = out[i * ss + 1] = m[i];
    return out;
}

CShapedColorSpanGenerator::CShapedColorSpanGenerator(ISurface* pTarget, CSpanGenerator* pColor, CSpanGenerator* pShape)
    : CMaskedColorSpanGenerator(pTarget, pColor, pShape) {}

const unsigned char* CShapedColorSpanGenerator::Generate(int row, const CSpan& span) {
    const unsigned char* m = nullptr;
    unsigned char* out = GenerateWithMask(row, span, m);
    if (!out)
        return nullptr;
    const size_t ss = static_cast<size_t>(m_nSampleSize);
    for (int i = 0; i < span.length; ++i) {
        out[i * ss] = static_cast<unsigned char>(MulDiv255(out[i * ss], m[i]));
        out[i * ss + 1] = static_cast<unsigned char>(MulDiv255(out[i * ss + 1], m[i]));
    }
    return out;
}

CColorKeySpanGenerator::CColorKeySpanGenerator(ISurface* pTarget, DOC::IColorSpace* pColorSpace,
                                               CSpanGenerator* pImage, const unsigned char* pLower,
                                               const unsigned char* pUpper)
    : m_pImage(pImage) {
    m_nSampleSize = pImage ? pImage->GetSampleSize() : 0;
    // 34 is the size of the range arrays: alpha, shape and up to 32 colour bytes. Each early
    // return leaves m_pTransform null, which tells Generate that there is no range, and it then
    // clears the pixels.
    if (!pTarget || !pColorSpace || m_nSampleSize < 3 || m_nSampleSize > 34)
        return;
    CColorTransform* t = CColorTransformCache::Get(pTarget->GetColorTransformCache(), pColorSpace,
                                                   pTarget->GetColorSpace(), pColorSpace->GetComponentCount(),
                                                   pTarget->GetSampleSize(), false);
    // The keys are bare component bytes, and their converted form is compared with the image
    // generator's pixels, so both sample formats have to match.
    if (!t || !t->IsValid() || t->GetDestinationSize() != m_nSampleSize || t->GetSourceSize() != t->GetSourceComponents())
        return;
    unsigned char a[34], b[34];
    t->Convert(pLower, a, 1, 255);
    t->Convert(pUpper, b, 1, 255);
    // CMYK bytes run opposite to the ink: each byte's range is taken from both conversions.
    for (int j = 2; j < m_nSampleSize; ++j) {
        // Where the conversion inverts a byte, keys of 10 and 20 may come out as 245 and 235;
        // ordering them gives the range 235 to 245 instead of an empty one.
        m_aLower[j] = a[j] < b[j] ? a[j] : b[j];
        m_aUpper[j] = a[j] < b[j] ? b[j] : a[j];
    }
    m_pTransform = t;
}

const unsigned char* CColorKeySpanGenerator::Generate(int row, const CSpan& span) {
    if (!m_pImage || span.length <= 0)
        return nullptr;
    const unsigned char* p = m_pImage->Generate(row, span);
    if (!p)
        return nullptr;
    const size_t ss = static_cast<size_t>(m_nSampleSize);
    unsigned char* out = Reserve(span.length);
    std::memcpy(out, p, static_cast<size_t>(span.length) * ss);
    if (ss < 3 || !m_pTransform) {
        std::memset(out, 0, static_cast<size_t>(span.length) * ss);
        return out;
    }
    // The image's pixels have already been converted, so the test compares them with the converted
    // keys, both limits included. One colour byte outside its range keeps the pixel; when all are
    // inside, alpha and shape are cleared and the colour bytes stay.
    for (int i = 0; i < span.length; ++i) {
        unsigned char* q = out + i * ss;
        bool inside = true;
        for (size_t j = 2; j < ss && inside; ++j)
            inside = q[j] >= m_aLower[j] && q[j] <= m_aUpper[j];
        if (inside)
            q[0] = q[1] = 0;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Accessors

CImageAccessor::CImageAccessor() = default;

CImageAccessor::CImageAccessor(const ISurface& image, const BSE::CTransformMatrix& imageMatrix) {
    BSE::CTransformMatrix inverse = imageMatrix;
    inverse.Invert();
    // Multiply applies its argument first: a device point goes through the inverse to the unit
    // square and is then scaled to pixels. A 200 pixel wide image drawn 100 units wide gets a = 2,
    // two source pixels per device pixel.
    m_matrix = BSE::CTransformMatrix(image.GetWidth(), 0, 0, image.GetHeight(), 0, 0);
    m_matrix.Multiply(inverse);
}

CImageAccessor::CImageAccessor(const BSE::CTransformMatrix& first, const BSE::CTransformMatrix& second) {
    BSE::CTransformMatrix inverse = second;
    inverse.Invert();
    m_matrix = first;
    m_matrix.Multiply(inverse);
}

void CImageAccessor::GetScale(double& sx, double& sy) const {
    // The results are source pixels per device pixel, above 1 when the image shrinks. Taking a and
    // c together covers quarter turns, where u changes along device y: with a = 0 and c = 2, sx is
    // still 2.
    sx = std::fmax(std::fabs(m_matrix.a), std::fabs(m_matrix.c));
    sy = std::fmax(std::fabs(m_matrix.b), std::fabs(m_matrix.d));
}

void CImageAccessor::BeginSpan(int x, int y) {
    // Sampling happens at the pixel's centre. The first position goes through the full matrix and
    // Next then adds a and b per pixel, so this call has to precede a span's first Next.
    m_u = x + 0.5;
    m_v = y + 0.5;
    m_matrix.TransformPoint(m_u, m_v);
}

CPatternAccessor::CPatternAccessor(const BSE::CTransformMatrix& cellToImage, const BSE::CTransformMatrix& patternMatrix,
                                   const BSE::CRect& bbox, double xStep, double yStep)
    : m_DeviceToCell(1, 0, 0, 1, -bbox.x1, -bbox.y1), m_CellToImage(cellToImage), m_dXStep(xStep), m_dYStep(yStep),
      m_dCellWidth(bbox.x2 - bbox.x1), m_dCellHeight(bbox.y2 - bbox.y1) {
    // m_DeviceToCell moves the box's (x1, y1) corner to the origin so that Map can wrap and
    // compare from 0; this translation undoes the shift before the matrix that drew the cell is
    // applied.
    m_CellToImage.Multiply(BSE::CTransformMatrix(1, 0, 0, 1, bbox.x1, bbox.y1));
    BSE::CTransformMatrix inverse = patternMatrix;
    if (!inverse.Invert())
        m_dCellWidth = m_dCellHeight = -1; // nothing maps into the cell
    m_DeviceToCell.Multiply(inverse);
}

bool CPatternAccessor::Map(double x, double y, double& u, double& v) const {
    double px = x, py = y;
    m_DeviceToCell.TransformPoint(px, py);
    if (!std::isfinite(px) || !std::isfinite(py))
        return false;
    const bool wrapX = std::isfinite(m_dXStep) && m_dXStep != 0;
    const bool wrapY = std::isfinite(m_dYStep) && m_dYStep != 0;
    if (wrapX) {
        // Taking off whole steps brings the point into the first cell: with a step of 10, 25
        // becomes 5 and -3 becomes 7, because floor takes -0.3 to -1.
        const double n = std::floor(px / m_dXStep);
        if (n != 0)
            px -= n * m_dXStep;
    } else if (px < 0) {
        return false;
    }
    if (wrapY) {
        const double n = std::floor(py / m_dYStep);
        if (n != 0)
            py -= n * m_dYStep;
    } else if (py < 0) {
        return false;
    }
    // A cell narrower than its step leaves a gap: with a step of 10 and a width of 8, a point at 9
    // belongs to no cell. u and v are not written then.
    if (px > m_dCellWidth || py > m_dCellHeight)
        return false;
    u = px;
    v = py;
    m_CellToImage.TransformPoint(u, v);
    return true;
}

void CPatternAccessor::GetScale(double& sx, double& sy) const {
    BSE::CTransformMatrix t = m_CellToImage;
    t.Multiply(m_DeviceToCell); // device to cell, then cell to image
    sx = std::fmax(std::fabs(t.a), std::fabs(t.c));
    sy = std::fmax(std::fabs(t.b), std::fabs(t.d));
}

// ---------------------------------------------------------------------------------------------
// Image generator

template <class TAccessor>
CImageSpanGenerator<TAccessor>::CImageSpanGenerator(ISurface* pTarget, ISurface* pSource, const TAccessor& accessor,
                                                    int nFlags)
    : m_pSource(pSource), m_accessor(accessor) {
    m_bFlag = (nFlags & eImageSpanFlag) != 0;
    m_bClamp = (nFlags & eImageSkipOutside) == 0;
    if (!pSource || !pSource->GetData() || pSource->GetWidth() <= 0 || pSource->GetHeight() <= 0)
        return;
    m_pData = pSource->GetData();
    m_nStride = pSource->GetStride();
    m_nSourceSize = pSource->GetSampleSize();
    m_nWidth = pSource->GetWidth();
    m_nHeight = pSource->GetHeight();
    m_nComponents = pSource->GetComponentCount();
    m_bSourceAlpha = HasAlphaBytes(pSource);
    if (pTarget) {
        m_nSampleSize = pTarget->GetSampleSize();
        if (pTarget->GetColorSpace() && pSource->GetColorSpace())
            m_pTransform = CColorTransformCache::Get(pTarget->GetColorTransformCache(), pSource->GetColorSpace(),
                                                     pTarget->GetColorSpace(), m_nSourceSize, m_nSampleSize, false);
        // Dropping a plain copy lets Generate hand out the samples without a second buffer. With
        // no transform and unequal sizes a target pixel cannot be filled, so clearing m_pData
        // skips the sampling and the output stays zero.
        if (m_pTransform && m_pTransform->GetCode() == eConvertCopy && m_nSourceSize == m_nSampleSize)
            m_pTransform = nullptr; // the samples are the pixels
        else if (!m_pTransform && m_nSourceSize != m_nSampleSize)
            m_pData = nullptr; // nothing converts: transparent pixels
    } else {
        m_nSampleSize = m_bSourceAlpha ? 1 : m_nSourceSize;
    }
    ChooseMode(nFlags);
}

template <class TAccessor> void CImageSpanGenerator<TAccessor>::ChooseMode(int nFlags) {
    m_accessor.GetScale(m_sx, m_sy);
    if (!(m_sx >= 0) || !(m_sx < 1e9))
        m_sx = 1;
    if (!(m_sy >= 0) || !(m_sy < 1e9))
        m_sy = 1;
    // With a rectilinear matrix this holds from a scale of about 1 in both directions: a width of
    // 100 at 0.996 rounds to 100 and passes, at 0.98 it gives 98 and fails. Other matrices need a
    // scale of 2 in one direction.
    const bool minified = m_accessor.IsRectilinear()
                              ? std::floor(m_nWidth * m_sx + 0.5) >= m_nWidth && std::floor(m_nHeight * m_sy + 0.5) >= m_nHeight
                              : m_sx >= 2 || m_sy >= 2;
    m_nMode = eSampleNearest;
    if (!minified && ((nFlags & eImageBilinearAlways) || (m_sx > 0.5 && m_sy > 0.5))) {
        if (!m_bSourceAlpha)
            m_nMode = eSampleBilinear;
        return;
    }
    if (!(nFlags & eImageFilter) || (m_sx < 1 && m_sy < 1))
        return;
    if ((m_sx < 2 || m_sy < 2) && m_bSourceAlpha) {
        BSE_TRACE("D", "CImageSpanGenerator", "Filter on transparent surface");
        return;
    }
    if (nFlags & eImageBox) {
        m_nMode = eSampleBox;
        // A scale of 3 gives a radius of 2, so 5 samples in that direction. The limit of 7 comes
        // from the weight arrays, which hold 2 * 7 + 1 = 15 entries.
        m_nRx = Clamp(static_cast<int>(m_sx * 0.5 + 0.5), 0, 7);
        m_nRy = Clamp(static_cast<int>(m_sy * 0.5 + 0.5), 0, 7);
        for (int i = 0; i < 15; ++i)
            m_aWeightsX[i] = m_aWeightsY[i] = 1;
        m_nDivisor = (2 * m_nRx + 1) * (2 * m_nRy + 1);
        return;
    }
    m_nMode = eSampleKernel;
    m_nRx = Clamp(static_cast<int>(m_sx * 2 / 3 + 0.5), 0, 7);
    m_nRy = Clamp(static_cast<int>(2 * m_sy / 3 + 0.5), 0, 7);
    // Bell-shaped weights with a deviation of half the radius, 256 at the centre and mirrored
    // around index r. A radius of 2 gives 34, 155, 256, 155, 34 with a sum of 634. The fixed -2
    // avoids a division by zero at radius 0 and equals what the formula gives at radius 1.
    auto weights = [](int r, int* w) {
        const double sigma = r / 2.0;
        const double k = sigma < 0.5 ? -2 : -1 / (2 * sigma * sigma);
        int sum = 0;
        for (int i = 0; i <= r; ++i) {
            w[r + i] = w[r - i] = static_cast<int>(std::exp(k * i * i) * 256);
            sum += i ? 2 * w[r + i] : w[r];
        }
        return sum;
    };
    m_nDivisor = weights(m_nRx, m_aWeightsX) * weights(m_nRy, m_aWeightsY);
    if (m_nDivisor <= 0)
        m_nDivisor = 1;
}

template <class TAccessor>
void CImageSpanGenerator<TAccessor>::Sample(int col, int row, double u, double v, unsigned char* out) {
    const int ss = m_nSourceSize;
    auto at = [&](int c, int r) {
        return m_pData + static_cast<size_t>(r) * static_cast<size_t>(m_nStride) + static_cast<size_t>(c) * ss;
    };
    switch (m_nMode) {
    case eSampleKernel:
    case eSampleBox: {
        // Each byte, alpha and shape included, is averaged separately. Positions beyond the border
        // repeat the edge pixel, so the full set of weights still counts there and matches
        // m_nDivisor.
        for (int b = 0; b < ss; ++b) {
            long long total = 0;
            for (int j = -m_nRy; j <= m_nRy; ++j) {
                const int r = Clamp(row + j, 0, m_nHeight - 1);
                long long sum = 0;
                for (int i = -m_nRx; i <= m_nRx; ++i)
                    sum += static_cast<long long>(m_aWeightsX[i + m_nRx]) * at(Clamp(col + i, 0, m_nWidth - 1), r)[b];
                total += sum * m_aWeightsY[j + m_nRy];
            }
            out[b] = static_cast<unsigned char>(total / m_nDivisor);
        }
        return;
    }
    case eSampleBilinear: {
        const int c0 = Clamp(col, 0, m_nWidth - 1), r0 = Clamp(row, 0, m_nHeight - 1);
        const int c1 = c0 + 1 < m_nWidth ? c0 + 1 : c0, r1 = r0 + 1 < m_nHeight ? r0 + 1 : r0;
        // For a position outside the image the clamped pixel no longer matches u, so the fraction
        // is limited too: with a width of 10, u = 12.3 gives c0 = 9 and a fraction of 3.3, which
        // becomes 1.
        double fu = u - c0, fv = v - r0;
        fu = fu < 0 ? 0 : fu > 1 ? 1 : fu;
        fv = fv < 0 ? 0 : fv > 1 ? 1 : fv;
        const unsigned char *p00 = at(c0, r0), *p01 = at(c1, r0), *p10 = at(c0, r1), *p11 = at(c1, r1);
        switch (ss) {
        case 1: Bilinear<1>(p00, p01, p10, p11, fu, fv, ss, out); break;
        case 3: Bilinear<3>(p00, p01, p10, p11, fu, fv, ss, out); break;
        case 4: Bilinear<4>(p00, p01, p10, p11, fu, fv, ss, out); break;
        default: Bilinear<0>(p00, p01, p10, p11, fu, fv, ss, out); break;
        }
        return;
    }
    default:
        std::memcpy(out, at(Clamp(col, 0, m_nWidth - 1), Clamp(row, 0, m_nHeight - 1)), static_cast<size_t>(ss));
        return;
    }
}

template <class TAccessor> const unsigned char* CImageSpanGenerator<TAccessor>::Generate(int row, const CSpan& span) {
    if (span.length <= 0 || m_nSampleSize <= 0)
        return nullptr;
    const int n = span.length, ss = m_nSourceSize > 0 ? m_nSourceSize : 1;
    const size_t samplesSize = static_cast<size_t>(n) * static_cast<size_t>(ss);
    if (m_buffer.GetSize() < samplesSize)
        m_buffer.Resize(samplesSize);
    unsigned char* samples = m_buffer.GetData();
    std::memset(samples, 0, samplesSize);
    int first = -1, last = -1;
    if (m_pData && span.coverage != 0) {
        m_accessor.BeginSpan(span.x, row);
        for (int i = 0; i < n; ++i) {
            double u, v;
            // Next has to run for skipped pixels as well, since it moves the accessor on; their
            // samples keep the zeros set above.
            if (!m_accessor.Next(u, v))
                continue;
            const int col = Floor(u), r = Floor(v);
            if (!m_bClamp && (col < 0 || col >= m_nWidth || r < 0 || r >= m_nHeight))
                continue;
            Sample(col, r, u, v, samples + static_cast<size_t>(i) * ss);
            if (first < 0)
                first = i;
            last = i;
        }
    }
    const bool targetFormat = m_pTransform || (m_nSampleSize == m_nSourceSize);
    if (!m_pTransform && targetFormat && !(m_nSampleSize == 1 && m_bSourceAlpha && m_nSourceSize != 1))
        return samples;
    const size_t outSize = static_cast<size_t>(n) * static_cast<size_t>(m_nSampleSize);
    if (m_output.GetSize() < outSize)
        m_output.Resize(outSize);
    unsigned char* out = m_output.GetData();
    std::memset(out, 0, outSize);
    if (first < 0)
        return out;
    if (!m_pTransform) {
        // No target: the sampled alpha serves as a mask.
        for (int i = first; i <= last; ++i)
            out[i] = samples[static_cast<size_t>(i) * ss];
        return out;
    }
    // The conversion covers the stretch from the first to the last sampled pixel; what lies before
    // and after it stays zero.
    const int count = last - first + 1;
    unsigned char* o = out + static_cast<size_t>(first) * m_nSampleSize;
    m_pTransform->Convert(samples + static_cast<size_t>(first) * ss, o, count, span.coverage);
    if (m_bSourceAlpha && span.coverage < 255 &&
        m_pTransform->GetDestinationSize() == m_pTransform->GetDestinationComponents() + 2)
        for (int i = 0; i < count; ++i) {
            unsigned char* q = o + static_cast<size_t>(i) * m_nSampleSize;
            q[0] = static_cast<unsigned char>(MulDiv255(q[0], span.coverage));
            q[1] = static_cast<unsigned char>(MulDiv255(q[1], span.coverage));
        }
    return out;
}

// The template's bodies are in this .cpp and the header declares these two instances extern, so a
// new accessor type needs its own line here or its users fail to link.
template class CImageSpanGenerator<CImageAccessor>;
template class CImageSpanGenerator<CPatternAccessor>;

} // namespace REN
