// Colour and bit-depth conversion filters.
#include "images/filters/colorfilters.h"

#include <algorithm>

namespace PDF {

// RGB, gray, CMYK ---------------------------------------------------------------------------

CConvertColorFilter::CConvertColorFilter(IImageStream* pSource, const SImageFormat* pFormat, int nTarget)
    : CImageLineFilter(pSource) {
    // A missing format leaves the colour space unset, and the checks below then return before
    // m_nOutLine is set.
    if (pFormat != nullptr)
        m_format = *pFormat;
    m_nComponents = ColorSpaceComponents(m_format.m_pColorSpace);
    const int b = m_format.m_iBitsPerComponent;
    if (m_format.m_pColorSpace == nullptr || b < 1 || b > 8 || m_format.m_iHeight < 0)
        return;
    // The source line is measured at 8 bits whatever the real depth, because samples are unpacked
    // to one byte each before Convert sees them.
    const int64_t nSourceLine = ImageLineLength(m_format.m_iWidth, m_nComponents, 8);
    const int64_t nOut = ImageLineLength(m_format.m_iWidth, nTarget, 8);
    if (nSourceLine <= 0 || nOut <= 0)
        return;
    // Holds one unpacked line; the output sizes are set after it, once every check has passed.
    m_line.resize(static_cast<size_t>(nSourceLine));
    m_nOutLine = nOut;
    m_nOutHeight = m_format.m_iHeight;
}

bool CConvertColorFilter::IsValid() const { return CImageLineFilter::IsValid(); }

size_t CConvertColorFilter::ReadLines(unsigned char* pBuffer, size_t nSize) {
    const int b = m_format.m_iBitsPerComponent;
    const int64_t w = m_format.m_iWidth;
    // Palette indices must keep their numeric value, while colour samples are to cover the full
    // byte range; so the two are unpacked with different flags, and an indexed line has one sample
    // a pixel.
    const bool bIndexed = m_format.m_pColorSpace->GetFamily() == DOC::eFamilyIndexed;
    size_t nDone = 0;
    while (nSize - nDone >= static_cast<size_t>(m_nOutLine)) {
        bool bRead;
        if (b == 8)
            bRead = ReadSourceBytes(m_line.data(), w * m_nComponents);
        else if (bIndexed)
            bRead = UnpackSamples(m_line.data(), w, b, false);
        else
            bRead = UnpackSamples(m_line.data(), w * m_nComponents, b, true);
        // Lines converted before the source ran out are still returned; the incomplete one is not.
        if (!bRead) {
            m_bEndOfData = true;
            break;
        }
        if (!Convert(m_line.data(), pBuffer + nDone, static_cast<size_t>(w)))
            break; // the next Read goes on with the following line
        nDone += static_cast<size_t>(m_nOutLine);
    }
    return nDone;
}

// 8 bits ------------------------------------------------------------------------------------

CConvertTo8BPCFilter::CConvertTo8BPCFilter(IImageStream* pSource, const SImageFormat* pFormat)
    : CImageLineFilter(pSource) {
    if (pFormat != nullptr)
        m_format = *pFormat;
    m_nComponents = ColorSpaceComponents(m_format.m_pColorSpace);
    const int b = m_format.m_iBitsPerComponent;
    // Depths of 1 to 8 and 16 bits are accepted; ReadLines relies on this, as its last branch
    // takes whatever is neither 8 nor 16 to be below 8.
    if (m_format.m_pColorSpace == nullptr || !((b >= 1 && b <= 8) || b == 16) || m_format.m_iHeight < 0)
        return;
    if (ImageLineLength(m_format.m_iWidth, m_nComponents, b) <= 0)
        return;
    // One output byte for each sample, so m_nOutLine is also the number of samples in a line.
    m_nOutLine = ImageLineLength(m_format.m_iWidth, m_nComponents, 8);
    m_nOutHeight = m_format.m_iHeight;
}

bool CConvertTo8BPCFilter::IsValid() const { return CImageLineFilter::IsValid(); }

size_t CConvertTo8BPCFilter::ReadLines(unsigned char* pBuffer, size_t nSize) {
    const int b = m_format.m_iBitsPerComponent;
    const int64_t n = m_nOutLine;
    size_t nDone = 0;
    BSE::CBufferedInputStream* pIn = m_pInput.Get();
    while (nSize - nDone >= static_cast<size_t>(n)) {
        unsigned char* pOut = pBuffer + nDone;
        if (b == 8) {
            // Samples of 8 bits go straight into the caller's buffer without an intermediate line.
            if (!ReadSourceBytes(pOut, n)) {
                m_bEndOfData = true;
                break;
            }
        } else if (b == 16) {
            for (int64_t i = 0; i < n; ++i) {
                const int hi = pIn->ReadByte();
                // The samples already written for this line are counted, so a truncated source
                // still delivers its last partial line.
                if (hi < 0) {
                    m_bEndOfData = true;
                    return nDone + static_cast<size_t>(i);
                }
                // The high byte comes first and is the result: a sample of bytes 0xAB 0xCD becomes
                // 0xAB, without rounding.
                pOut[i] = static_cast<unsigned char>(hi);
                pIn->ReadByte(); // a missing last low byte is ignored
            }
        } else {
            // The bit buffer starts empty for each line, which discards the padding bits of the
            // previous one: three 2-bit samples use 6 bits, and the other 2 of that byte are
            // skipped.
            unsigned acc = 0;
            int have = 0;
            const unsigned mask = (1u << b) - 1u;
            for (int64_t i = 0; i < n; ++i) {
                // Samples may straddle bytes. With b = 3 the first byte gives two samples and
                // leaves 2 bits; the next byte makes 10, and taking the third sample leaves 7.
                while (have < b) {
                    const int v = pIn->ReadByte();
                    if (v < 0) {
                        m_bEndOfData = true;
                        return nDone + static_cast<size_t>(i);
                    }
                    acc = (acc << 8) | static_cast<unsigned>(v);
                    have += 8;
                }
                have -= b;
                pOut[i] = ScaleSampleTo8((acc >> have) & mask, b);
                // Clears the bits already used, so acc holds just the have bits still waiting.
                acc &= (1u << have) - 1u;
            }
        }
        nDone += static_cast<size_t>(n);
    }
    return nDone;
}

// Base colour space ---------------------------------------------------------------------------

CConvertToBaseCSFilter::CConvertToBaseCSFilter(IImageStream* pSource, const SBaseColorSpaceFormat* pFormat)
    : CImageLineFilter(pSource) {
    if (pFormat != nullptr)
        m_format = *pFormat;
    CColorSpace* pCS = m_format.m_pColorSpace;
    const int b = m_format.m_iBitsPerComponent;
    if (pCS == nullptr || b < 1 || b > 8 || m_format.m_iHeight < 0)
        return;
    CColorSpace* pBase = pCS->GetBase();
    // Number of bytes in one palette entry; without a base space three are assumed.
    m_nEntry = pBase != nullptr ? pBase->GetComponentCount() : 3;
    if (m_nEntry <= 0)
        return;
    size_t nLength = 0;
    // The table must hold at least one complete entry, or there would be no last entry to limit
    // indices to.
    if (pCS->GetLookupBytes(nLength) == nullptr || nLength / static_cast<size_t>(m_nEntry) == 0)
        return;
    // In single component mode the first byte of each entry is output and the others are passed
    // over.
    m_nOut = m_format.m_bSingleComponent ? 1 : m_nEntry;
    const int64_t nOut = ImageLineLength(m_format.m_iWidth, m_nOut, 8);
    if (nOut <= 0 || ImageLineLength(m_format.m_iWidth, 1, b) <= 0)
        return;
    // The 8-bit path reads its indices directly from the input and needs no line buffer.
    if (b != 8)
        m_line.resize(static_cast<size_t>(m_format.m_iWidth));
    m_nOutLine = nOut;
    m_nOutHeight = m_format.m_iHeight;
}

bool CConvertToBaseCSFilter::IsValid() const { return CImageLineFilter::IsValid(); }

size_t CConvertToBaseCSFilter::ReadLines(unsigned char* pBuffer, size_t nSize) {
    size_t nLength = 0;
    // The table is fetched and checked anew on each call instead of being kept as a pointer in the
    // filter.
    const unsigned char* pLookup = m_format.m_pColorSpace->GetLookupBytes(nLength);
    // A trailing incomplete entry is ignored: 770 bytes at 3 a piece make 256 entries.
    const size_t nEntries = nLength / static_cast<size_t>(m_nEntry);
    if (pLookup == nullptr || nEntries == 0)
        return 0;
    const size_t nLast = nEntries - 1;
    const size_t m = static_cast<size_t>(m_nOut);
    const size_t s = static_cast<size_t>(m_nEntry);
    size_t nDone = 0;
    if (m_format.m_iBitsPerComponent == 8) {
        // Whole pixels.
        BSE::CBufferedInputStream* pIn = m_pInput.Get();
        // The unit here is a pixel, not a line: 8-bit indices have no padding at line ends, so
        // reading may stop and resume anywhere between pixels.
        while (nSize - nDone >= m) {
            const int i = pIn->ReadByte();
            if (i < 0) {
                m_bEndOfData = true;
                break;
            }
            // An index beyond the table uses the last entry instead of reading past it: with 16
            // entries of 3 bytes, index 200 becomes 15, at offset 45.
            const unsigned char* pEntry = pLookup + std::min<size_t>(static_cast<size_t>(i), nLast) * s;
            // The step through the table is s but the copy is m bytes, which differ in single
            // component mode.
            std::copy(pEntry, pEntry + m, pBuffer + nDone);
            nDone += m;
        }
        return nDone;
    }
    // Sub-byte indices: whole source lines, each starting on a byte boundary.
    const size_t w = static_cast<size_t>(m_format.m_iWidth);
    while (nSize - nDone >= static_cast<size_t>(m_nOutLine)) {
        // The false flag leaves the samples as plain indices; a line that cannot be unpacked ends
        // the data without output.
        if (!UnpackSamples(m_line.data(), static_cast<int64_t>(w), m_format.m_iBitsPerComponent, false)) {
            m_bEndOfData = true;
            break;
        }
        // The loop adds w * m bytes, exactly the one output line that the outer condition made
        // sure of.
        for (size_t x = 0; x < w; ++x) {
            const unsigned char* pEntry = pLookup + std::min<size_t>(m_line[x], nLast) * s;
            std::copy(pEntry, pEntry + m, pBuffer + nDone);
            nDone += m;
        }
    }
    return nDone;
}

} // namespace PDF
