// Matte removal and channel selection.
#include "images/filters/channelfilters.h"

#include <algorithm>
#include <cmath>

namespace PDF {

// Matte ---------------------------------------------------------------------------------------

CUnmatteFilter::CUnmatteFilter(IImageStream* pSource, const SUnmatteFormat* pFormat) : CImageLineFilter(pSource) {
    // Without a format m_bRangesOK stays false, which makes IsValid fail.
    if (pFormat == nullptr)
        return;
    m_format = *pFormat;
    CColorSpace* pCS = m_format.m_pColorSpace;
    m_nComponents = ColorSpaceComponents(pCS);
    if (pCS == nullptr || m_format.m_iBitsPerComponent != 8 || m_format.m_iHeight < 0)
        return;
    const int64_t nLine = ImageLineLength(m_format.m_iWidth, m_nComponents, 8);
    if (nLine <= 0)
        return;
    // The range holds a low and a high bound for each component, in that order.
    const double* pRange = pCS->GetRange();
    m_bRangesOK = pRange != nullptr;
    const int nMatte = std::min(m_format.m_matte.m_nCount, DOC::CColorValue::kMaxComponents);
    for (int i = 0; i < nMatte && i < m_nComponents && m_bRangesOK; ++i) {
        const double low = pRange[2 * i], high = pRange[2 * i + 1];
        // The difference is a divisor below: zero, infinity and NaN have to be refused before the
        // division.
        if (!(high - low != 0) || !std::isfinite(high - low)) {
            m_bRangesOK = false;
            break;
        }
        // Brings the matte component to the 0 to 255 scale of the samples: 0.5 in a range of 0 to
        // 1 gives 127.5, stored as 127. The wide clamp keeps the conversion to int in range while
        // still allowing a matte outside the sample scale.
        const double m = (m_format.m_matte.m_aComponents[i] - low) / (high - low) * 255.0;
        m_matte[i] = static_cast<int>(std::clamp(m, -1e6, 1e6));
    }
    m_nOutLine = nLine;
    m_nOutHeight = m_format.m_iHeight;
}

bool CUnmatteFilter::IsValid() const {
    // ReadLines takes one mask byte a pixel and one matte value a component, hence the demand for
    // an 8-bit mask and a matte with exactly m_nComponents values.
    return m_bRangesOK && m_format.m_pSoftMask && m_format.m_pSoftMask->IsValid() &&
           m_format.m_iSoftMaskBitsPerComponent == 8 && m_format.m_matte.m_nCount == m_nComponents &&
           CImageLineFilter::IsValid();
}

bool CUnmatteFilter::Reset() {
    // Mask and colour samples are consumed in step, so both must be rewound together; if the mask
    // cannot be, the source is left as it is.
    if (!m_format.m_pSoftMask || !m_format.m_pSoftMask->Reset())
        return false;
    return CImageLineFilter::Reset();
}

size_t CUnmatteFilter::ReadLines(unsigned char* pBuffer, size_t nSize) {
    BSE::CBufferedInputStream* pIn = m_pInput.Get();
    BSE::CBufferedInputStream* pMask = m_format.m_pSoftMask.Get();
    const size_t L = static_cast<size_t>(m_nOutLine);
    const int64_t w = m_format.m_iWidth;
    size_t nDone = 0;
    while (nSize - nDone >= L) {
        for (int64_t x = 0; x < w; ++x) {
            const int a = pMask->ReadByte();
            // When either stream ends, the bytes finished so far are returned, so the last result
            // can stop inside a line or even inside a pixel.
            if (a < 0) {
                m_bEndOfData = true;
                return nDone;
            }
            for (int k = 0; k < m_nComponents; ++k) {
                const int c = pIn->ReadByte();
                if (c < 0) {
                    m_bEndOfData = true;
                    return nDone;
                }
                const int m = m_matte[k];
                // The colour byte is consumed even where a is 0, which keeps the streams in step.
                // Example: c = 150, m = 100, a = 128 gives 50 * 255 / 128 = 99, plus 100 = 199; c
                // = 200 gives 299 and is clamped to 255. With a = 255 the sample comes back
                // unchanged.
                const int64_t v = a == 0 ? 255 : static_cast<int64_t>(c - m) * 255 / a + m;
                pBuffer[nDone++] = static_cast<unsigned char>(std::clamp<int64_t>(v, 0, 255));
            }
        }
    }
    return nDone;
}

// Channels ------------------------------------------------------------------------------------

CChannelFilter::CChannelFilter(IImageStream* pSource, const unsigned char* pSelection, int nChannels)
    : BSE::CBufferedDecodeFilter(pSource, nullptr) {
    // A refused selection leaves m_nKept at 0; IsValid, Skip, Seek and Read all test that before
    // they divide by it or read.
    if (pSelection == nullptr || nChannels <= 0 || nChannels > 256)
        return;
    m_selection.assign(pSelection, pSelection + nChannels);
    m_nChannels = nChannels;
    m_nKept = static_cast<int>(std::count_if(m_selection.begin(), m_selection.end(), [](unsigned char f) { return f != 0; }));
}

bool CChannelFilter::IsValid() const { return m_nKept > 0 && BSE::CBufferedDecodeFilter::IsValid(); }

int64_t CChannelFilter::GetLength() {
    const int64_t n = m_pInput ? m_pInput->GetLength() : -1;
    if (n < 1 || m_nChannels == 0)
        return n;
    // Dividing first drops an incomplete last pixel: 402 source bytes with 3 of 4 channels kept
    // give 100 * 3 = 300.
    return n / m_nChannels * m_nKept;
}

bool CChannelFilter::Skip(int64_t n) {
    if (!m_pInput || m_nKept == 0)
        return false;
    if (n < 0)
        return m_pInput->Skip(-1);
    // Between calls the source stands at the start of a pixel, with m_nDrop kept bytes of it
    // already passed, so the distance counts from that pixel's start. Keeping 3 of 4 channels with
    // m_nDrop = 0, a skip of 7 moves the source 4 * 2 = 8 bytes and leaves m_nDrop = 1; a further
    // skip of 2 makes 3, one whole pixel, and m_nDrop = 0.
    const int64_t total = m_nDrop + n;
    if (!m_pInput->Skip(m_nChannels * (total / m_nKept)))
        return false;
    m_nDrop = static_cast<int>(total % m_nKept);
    m_nPosition += n;
    return true;
}

bool CChannelFilter::Seek(int64_t position) {
    if (!m_pInput || m_nKept == 0)
        return false;
    if (position < 0)
        return m_pInput->Skip(position);
    if (!m_pInput->Seek(m_nChannels * (position / m_nKept)))
        return false;
    // Seeking back from the end must allow reading again. State is changed only after the source
    // has moved.
    m_bEndOfData = false;
    m_nDrop = static_cast<int>(position % m_nKept);
    m_nPosition = position;
    return true;
}

size_t CChannelFilter::GetBlockSize() {
    const size_t n = m_pInput ? m_pInput->GetBlockSize() : 1;
    if (m_nChannels == 0)
        return n;
    // Scales the source's block to the kept share, 4096 bytes with 3 of 4 channels becoming 3072;
    // the lower bound of 1 covers blocks smaller than a pixel.
    return std::max<size_t>(1, n / static_cast<size_t>(m_nChannels) * static_cast<size_t>(m_nKept));
}

bool CChannelFilter::ReadPixel(unsigned char* pOut) {
    BSE::CBufferedInputStream* pIn = m_pInput.Get();
    // Dropped channels are read too, so a successful call leaves the source at the next pixel. The
    // output needs room for m_nKept bytes.
    for (int c = 0; c < m_nChannels; ++c) {
        const int b = pIn->ReadByte();
        if (b < 0)
            return false;
        if (m_selection[static_cast<size_t>(c)] != 0)
            *pOut++ = static_cast<unsigned char>(b);
    }
    return true;
}

size_t CChannelFilter::Read(unsigned char* pBuffer, size_t nSize) {
    if (pBuffer == nullptr || !m_pInput || m_nKept == 0)
        return 0;
    const size_t k = static_cast<size_t>(m_nKept);
    size_t nDone = 0;
    if (m_nDrop > 0) {
        // The rest of the pixel that a skip or seek went into.
        const size_t nRest = k - static_cast<size_t>(m_nDrop);
        // Nothing is consumed when the rest does not fit, so m_nDrop remains valid and a larger
        // buffer can still get it.
        if (nSize < nRest)
            return 0;
        // The pixel can only be read whole, so it goes through a temporary and the bytes before
        // the position are left out: with m_nDrop = 1 of 3 kept bytes, two are copied.
        std::vector<unsigned char> pixel(k);
        if (!ReadPixel(pixel.data()))
            return 0;
        std::copy(pixel.begin() + m_nDrop, pixel.end(), pBuffer);
        m_nDrop = 0;
        nDone = nRest;
    }
    // Whole source pixels only.
    while (nSize - nDone >= k && ReadPixel(pBuffer + nDone))
        nDone += k;
    // Counts kept bytes, not source bytes, matching the positions that Seek takes.
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

BSE::CObjectPtr<IImageStream> SelectChannels(IImageStream* pSource, const std::vector<bool>& keep, int nDepth,
                                             bool bEightBits) {
    if (pSource == nullptr || (nDepth != 8 && nDepth != 16))
        return BSE::CObjectPtr<IImageStream>();
    const size_t nBytes = static_cast<size_t>(nDepth / 8);
    // Channel flags become byte flags. For 16-bit samples, keeping the first and third of three
    // channels gives 1 1 0 0 1 1, or 1 0 0 0 1 0 with bEightBits, because the high byte comes
    // first.
    std::vector<unsigned char> selection;
    for (const bool bKeep : keep)
        for (size_t b = 0; b < nBytes; ++b)
            selection.push_back(bKeep && (b == 0 || !bEightBits) ? 1 : 0);
    if (selection.empty() || selection.size() > 256)
        return BSE::CObjectPtr<IImageStream>();
    // The smart pointer holds the filter before it is tested, so one that keeps nothing is
    // released on the way out.
    BSE::CObjectPtr<IImageStream> pFilter(new CChannelFilter(pSource, selection.data(), static_cast<int>(selection.size())));
    return pFilter->IsValid() ? pFilter : BSE::CObjectPtr<IImageStream>();
}

} // namespace PDF
