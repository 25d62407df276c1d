// The image-format record and the line-filter frame.
#include "images/filters/imageformat.h"

#include <algorithm>

#include "base/limits.h"

namespace PDF {

// Each factor is bounded before the multiplication at the end, so the product stays within 64
// bits.
int64_t ImageLineLength(int64_t width, int64_t components, int64_t bits) {
    if (width <= 0 || components <= 0 || bits <= 0 || components > DOC::CColorValue::kMaxComponents ||
        bits > 16)
        return -1;
    if (width > BSE::GetLimit(BSE::ELimit::ImageWidth))
        return -1;
    // Rounds up to whole bytes: 10 pixels of 3 components at 1 bit are 30 bits, so 4 bytes.
    const int64_t n = (width * components * bits + 7) / 8;
    if (n > BSE::GetLimit(BSE::ELimit::BufferSize))
        return -1;
    return n;
}

size_t ImageBlockSize(int64_t lineLength, int64_t height) {
    if (lineLength <= 0)
        return 1;
    // As many whole lines as fit in 8192 bytes: a line of 3000 bytes gives 2 lines, 6000 bytes. A
    // longer line is its own block, and an image with fewer lines than that is taken whole.
    const int64_t k = 8192 / lineLength;
    if (k == 0)
        return static_cast<size_t>(lineLength);
    if (height > 0 && height < k)
        return static_cast<size_t>(lineLength * height);
    return static_cast<size_t>(lineLength * k);
}

int ColorSpaceComponents(CColorSpace* pColorSpace) {
    return pColorSpace == nullptr ? 0 : pColorSpace->GetComponentCount();
}

unsigned char NeutralSampleByte(CColorSpace* pColorSpace) {
    // An ICCBased alternate can itself be ICCBased; the depth bound ends the walk even when the
    // alternates form a loop, with 0 as the answer.
    for (int nDepth = 0; pColorSpace != nullptr && nDepth < 8; ++nDepth) {
        switch (pColorSpace->GetFamily()) {
        case DOC::eFamilyICCBased: {
            CColorSpace* pAlternate = pColorSpace->GetAlternate();
            if (pAlternate == nullptr)
                return 255;
            pColorSpace = pAlternate;
            continue;
        }
        case DOC::eFamilyDeviceCMYK:
        case DOC::eFamilySeparation:
        case DOC::eFamilyDeviceN:
            // Subtractive: 255 would be full ink.
            return 0;
        case DOC::eFamilyIndexed: {
            size_t nLength = 0;
            pColorSpace->GetLookupBytes(nLength);
            CColorSpace* pBase = pColorSpace->GetBase();
            const int nBase = pBase == nullptr ? 0 : pBase->GetComponentCount();
            if (nBase <= 0 || nLength == 0)
                return 0;
            // 768 bytes over a base of 3 components make 256 entries, last index 255. A table of
            // one entry or less gives 0, a larger one is capped to what a byte holds.
            const int64_t nLast = static_cast<int64_t>(nLength) / nBase - 1;
            return nLast <= 0 ? 0 : static_cast<unsigned char>(std::min<int64_t>(nLast, 255));
        }
        default:
            return 255;
        }
    }
    return 0;
}

bool CImageLineFilter::IsValid() const {
    return m_nOutLine > 0 && BSE::CBufferedDecodeFilter::IsValid();
}

size_t CImageLineFilter::Read(unsigned char* pBuffer, size_t nSize) {
    if (pBuffer == nullptr || m_bEndOfData || m_nOutLine <= 0 || !m_pInput)
        return 0;
    if (nSize < static_cast<size_t>(m_nOutLine))
        return 0;
    const size_t nGot = ReadLines(pBuffer, nSize);
    m_nPosition += static_cast<int64_t>(nGot);
    return nGot;
}

bool CImageLineFilter::ReadSourceBytes(unsigned char* pOut, int64_t n) {
    return static_cast<int64_t>(m_pInput->ReadAll(pOut, static_cast<size_t>(n))) == n;
}

// Bits are taken from the high end of each byte: 0xB4 at 2 bits gives 2, 3, 1, 0, or 170, 255, 85,
// 0 when scaled. The accumulator is local, so bits left over after the last sample are dropped and
// the next call starts on a new byte.
bool CImageLineFilter::UnpackSamples(unsigned char* pOut, int64_t n, int bits, bool bScale) {
    BSE::CBufferedInputStream* pIn = m_pInput.Get();
    const unsigned mask = (1u << bits) - 1u;
    unsigned acc = 0;
    int have = 0;
    for (int64_t i = 0; i < n; ++i) {
        while (have < bits) {
            const int b = pIn->ReadByte();
            if (b < 0)
                return false;
            acc = (acc << 8) | static_cast<unsigned>(b);
            have += 8;
        }
        have -= bits;
        const unsigned v = (acc >> have) & mask;
        // Drops the bits already delivered, so the accumulator holds at most 15 bits after the
        // next byte.
        acc &= (1u << have) - 1u;
        pOut[i] = bScale ? ScaleSampleTo8(v, bits) : static_cast<unsigned char>(v);
    }
    return true;
}

} // namespace PDF
