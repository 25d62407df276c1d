/*
 * Turns packed image samples into rows of one byte per component and, where asked, averages blocks
 * of them down to a smaller image. The unpacking constructor settles the row sizes and the usable
 * flag, and both Read methods check that flag before they touch a buffer. ReadRow pulls one source
 * row through FillRow, then copies it, looks it up in the colour table or scales it. The averaging
 * Read calls ReadRow for the source rows of one group, sums them by column group and divides at
 * the end. Reading is sequential, so the row counter and the stream have to be reset together.
 */
#include "render/imagefilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/trace.h"
#include "colour/pdfcolorspace.h"
#include "base/limits.h"

namespace PDF {

CUnpackFilter::CUnpackFilter(CImage& image, IImageStream* pSamples, bool bRaw, bool bInvert,
                             BSE::IErrorContext* pContext, const SColorTable* pTable)
    : BSE::CDecodeFilter(pSamples, pContext), m_bInvert(bInvert) {
    if (pSamples)
        pSamples->Reset();
    m_nWidth = image.GetWidth();
    m_nHeight = image.GetHeight();
    m_nBitsPerComponent = image.GetBitsPerComponent();
    int nOwnComponents = 1;
    CColorSpace* pSpace = bRaw ? nullptr : image.GetColorSpace();
    if (pSpace) {
        nOwnComponents = pSpace->GetComponentCount();
        m_nComponents = nOwnComponents;
        if (pSpace->GetFamily() == DOC::eFamilyIndexed) {
            m_bIndexed = true;
            nOwnComponents = 1;
            DOC::IColorSpace* pBase = pSpace->GetBaseColorSpace();
            m_nComponents = pBase ? pBase->GetComponentCount() : 0;
            size_t nLength = 0;
            m_pColorTable = pSpace->GetLookupBytes(nLength);
            if (pTable && pTable->m_pEntries && pTable->m_nEntries > 0 && pTable->m_nComponents > 0) {
                m_pColorTable = pTable->m_pEntries;
                m_nComponents = pTable->m_nComponents;
                nLength = static_cast<size_t>(pTable->m_nEntries) * static_cast<size_t>(pTable->m_nComponents);
            }
            // Whole entries count: 768 bytes of 3 components give 256 entries and a highest index
            // of 255. The cap of 65536 entries covers the largest index a 16-bit sample can hold.
            if (m_pColorTable && m_nComponents > 0)
                m_nHighestIndex = static_cast<int32_t>(std::min<size_t>(nLength / m_nComponents, 1 << 16)) - 1;
            // Less than one entry counts as no table, so a non-null table implies a highest index
            // of at least 0. ReadRow relies on this when it clamps.
            if (m_nHighestIndex < 0)
                m_pColorTable = nullptr;
        }
    }
    const int b = m_nBitsPerComponent;
    const bool bDepth = b == 1 || b == 2 || b == 4 || b == 8 || b == 16;
    const int64_t w = m_nWidth, h = m_nHeight;
    // The order matters: width, height and component count are bounded before they enter the
    // products, which keeps the 64-bit arithmetic in range.
    m_bUsable = bDepth && w > 0 && h > 0 && m_nComponents >= 1 && m_nComponents <= 32 && nOwnComponents >= 1 &&
                nOwnComponents <= 32 && w <= BSE::GetLimit(BSE::ELimit::ImageWidth) &&
                h <= BSE::GetLimit(BSE::ELimit::ImageHeight) && w * h <= BSE::GetLimit(BSE::ELimit::ImagePixels) &&
                w * m_nComponents * h <= BSE::GetLimit(BSE::ELimit::DecodedBytes);
    if (!m_bUsable) {
        BSE_TRACE("E", "Renderer", "Image of %d x %d samples of %d bits not unpacked", m_nWidth, m_nHeight, b);
        m_nLength = 0;
        return;
    }
    // Source rows end on a byte boundary, so the bits are rounded up: 10 one-component pixels of 1
    // bit take (10 + 7) / 8 = 2 bytes.
    m_nRowBytes = static_cast<size_t>((nOwnComponents * w * b + 7) / 8);
    m_nOutputRowBytes = static_cast<size_t>(w * m_nComponents);
    m_row.resize(m_nRowBytes);
    m_nLength = w * m_nComponents * h;
}

bool CUnpackFilter::IsValid() const { return m_bUsable && BSE::CDecodeFilter::IsValid(); }

int64_t CUnpackFilter::GetLength() { return m_bUsable ? int64_t(m_nWidth) * m_nComponents * m_nHeight : 0; }

size_t CUnpackFilter::FillRow(unsigned char* pBuffer) {
    size_t nDone = 0;
    // The inner stream may give fewer bytes than asked, so reading goes on until the row is full
    // or a read gives 0.
    while (nDone < m_nRowBytes && m_pInner) {
        const size_t n = m_pInner->Read(pBuffer + nDone, m_nRowBytes - nDone);
        if (n == 0)
            break;
        nDone += n;
    }
    if (nDone < m_nRowBytes)
        std::memset(pBuffer + nDone, 0, m_nRowBytes - nDone);
    return nDone;
}

size_t CUnpackFilter::ReadRow(unsigned char* pDestination) {
    const int b = m_nBitsPerComponent;
    const int nComponents = m_nComponents;
    // Plain 8-bit samples have equal packed and unpacked row lengths and go straight to the
    // destination. This branch answers the bytes really read; the others answer a full row even
    // when the data ran out.
    if (b == 8 && !m_bIndexed)
        return FillRow(pDestination);
    unsigned char* pRow = m_row.data();
    FillRow(pRow);
    const unsigned char* pTable = m_pColorTable;
    if (b == 8) {
        for (int x = 0; x < m_nWidth; ++x, pDestination += nComponents) {
            if (!pTable) {
                std::memset(pDestination, 0, nComponents);
                continue;
            }
            const int i = std::min<int>(pRow[x], m_nHighestIndex);
            std::memcpy(pDestination, pTable + static_cast<size_t>(i) * nComponents, nComponents);
        }
        return m_nOutputRowBytes;
    }
    const uint32_t nMask = (uint32_t(1) << b) - 1;
    uint32_t nAccumulator = 0;
    int nBits = 0;
    const unsigned char* pNext = pRow;
    // Takes the next b bits, high bits first: at 4 bits the byte 0xA5 gives 10, then 5. Bits
    // already used stay in the accumulator above nBits, and the mask cuts them off.
    auto sample = [&]() {
        while (nBits < b) {
            nAccumulator = (nAccumulator << 8) | *pNext++;
            nBits += 8;
        }
        nBits -= b;
        return (nAccumulator >> nBits) & nMask;
    };
    if (m_bIndexed) {
        for (int x = 0; x < m_nWidth; ++x, pDestination += nComponents) {
            const uint32_t v = sample();
            if (!pTable) {
                std::memset(pDestination, 0, nComponents);
                continue;
            }
            const uint32_t i = std::min<uint32_t>(v, static_cast<uint32_t>(m_nHighestIndex));
            std::memcpy(pDestination, pTable + static_cast<size_t>(i) * nComponents, nComponents);
        }
        return m_nOutputRowBytes;
    }
    const size_t n = m_nOutputRowBytes;
    for (size_t i = 0; i < n; ++i) {
        // Scales the full range to 0..255: a 4-bit 5 becomes 5 * 255 / 15 = 85. At 16 bits the
        // product still fits 32 bits.
        const unsigned char v = static_cast<unsigned char>(sample() * 255 / nMask);
        pDestination[i] = m_bInvert ? static_cast<unsigned char>(255 - v) : v;
    }
    return n;
}

size_t CUnpackFilter::Read(unsigned char* pBuffer, size_t nSize) {
    // Rows are handed out whole or not at all. No row is counted here, so a caller should stop
    // after m_nHeight rows.
    if (!m_bUsable || nSize < m_nOutputRowBytes || !pBuffer)
        return 0;
    const size_t n = ReadRow(pBuffer);
    m_nPosition += static_cast<int64_t>(n);
    return n;
}

// Group i runs from i * S / T to (i + 1) * S / T, rounded down: 10 onto 4 gives the bounds 0, 2,
// 5, 7, 10 and the groups 2, 3, 2, 3. The sizes add up to the source size, and none is 0 while the
// target is not larger than the source.
void CImageFilter::ComputeGroups(int nSource, int nTarget, std::vector<int32_t>& groups) {
    groups.assign(static_cast<size_t>(nTarget), 0);
    const int64_t S = nSource, T = nTarget;
    for (int64_t i = 0; i + 1 < T; ++i)
        groups[static_cast<size_t>(i)] = static_cast<int32_t>((i + 1) * S / T - i * S / T);
    groups[static_cast<size_t>(T - 1)] = static_cast<int32_t>(S - (T - 1) * S / T);
}

CImageFilter::CImageFilter(CImage& image, IImageStream* pSamples, int nTargetWidth, int nTargetHeight, bool bRaw,
                           bool bInvert, BSE::IErrorContext* pContext, const SColorTable* pTable)
    : CUnpackFilter(image, pSamples, bRaw, bInvert, pContext, pTable) {
    // The target sizes stay 0 here, so GetLength and Read answer 0.
    if (!m_bUsable)
        return;
    m_nTargetWidth = std::clamp(nTargetWidth, 1, m_nWidth);
    m_nTargetHeight = std::clamp(nTargetHeight, 1, m_nHeight);
    ComputeGroups(m_nWidth, m_nTargetWidth, m_columnGroups);
    ComputeGroups(m_nHeight, m_nTargetHeight, m_rowGroups);
    m_sourceRow.resize(m_nOutputRowBytes);
    m_sums.resize(static_cast<size_t>(m_nTargetWidth) * m_nComponents);
    m_nLength = GetLength();
}

int64_t CImageFilter::GetLength() {
    return m_bUsable ? int64_t(m_nTargetWidth) * m_nComponents * m_nTargetHeight : 0;
}

bool CImageFilter::Reset() {
    m_nCurrentRow = 0;
    return BSE::CDecodeFilter::Reset();
}

size_t CImageFilter::Read(unsigned char* pBuffer, size_t nSize) {
    const size_t nOut = static_cast<size_t>(m_nTargetWidth) * m_nComponents;
    if (!m_bUsable || !pBuffer || nSize < nOut || m_nCurrentRow >= m_nTargetHeight)
        return 0;
    const int r = m_rowGroups[static_cast<size_t>(m_nCurrentRow++)];
    std::fill(m_sums.begin(), m_sums.end(), 0);
    const int nComponents = m_nComponents;
    for (int y = 0; y < r; ++y) {
        ReadRow(m_sourceRow.data()); // a short row comes back padded with zeros
        const unsigned char* p = m_sourceRow.data();
        int64_t* pSum = m_sums.data();
        for (int j = 0; j < m_nTargetWidth; ++j, pSum += nComponents)
            for (int k = m_columnGroups[static_cast<size_t>(j)]; k > 0; --k, p += nComponents)
                for (int c = 0; c < nComponents; ++c)
                    pSum[c] += p[c];
    }
    const int64_t* pSum = m_sums.data();
    unsigned char* q = pBuffer;
    for (int j = 0; j < m_nTargetWidth; ++j) {
        // Groups hold at least one sample, so the divisor is not 0. The mean is rounded down: six
        // samples adding up to 1000 give 166.
        const int64_t nCount = int64_t(r) * m_columnGroups[static_cast<size_t>(j)];
        for (int c = 0; c < nComponents; ++c)
            *q++ = static_cast<unsigned char>(*pSum++ / nCount);
    }
    m_nPosition += static_cast<int64_t>(nOut);
    return nOut;
}

void ComputeReducedImageSize(int& nWidth, int& nHeight, int nImageWidth, int nImageHeight, bool bReduce, double a,
                             double b, double c, double d) {
    nWidth = nImageWidth;
    nHeight = nImageHeight;
    if (!bReduce)
        return;
    auto reduce = [](double u, double v, int nSize) {
        // The cast below is reached for values under nSize alone, so infinities and huge scales
        // cannot overflow it. With u = 3.2, v = -7.5 and a size of 100 the result is 8.
        const double t = std::ceil(std::fmax(std::fabs(u), std::fabs(v)));
        // A matrix without numbers keeps the image's size.
        if (std::isnan(u) || std::isnan(v) || !(t < nSize))
            return nSize;
        return t < 1 ? 1 : static_cast<int>(t);
    };
    nWidth = reduce(a, b, nImageWidth);
    nHeight = reduce(c, d, nImageHeight);
}

} // namespace PDF
