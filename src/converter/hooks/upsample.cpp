// Ordered dithering into enlarged 1-bit cells.
#include "converter/hooks/upsample.h"

namespace PDF {

namespace {

// Each cell holds every threshold from 0 to 15 once, so a gray level mapped to n sets exactly n of
// the 16 bits.
const unsigned char kCell4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Stored and indexed as written (the transpose of the usual row order).
const unsigned char kCell8[8][8] = {{0, 48, 12, 60, 3, 51, 15, 63},  {32, 16, 44, 28, 35, 19, 47, 31},
                                    {8, 56, 4, 52, 11, 59, 7, 55},   {40, 24, 36, 20, 43, 27, 39, 23},
                                    {2, 50, 14, 62, 1, 49, 13, 61},  {34, 18, 46, 30, 33, 17, 45, 29},
                                    {10, 58, 6, 54, 9, 57, 5, 53},   {42, 26, 38, 22, 41, 25, 37, 21}};

} // namespace

CUpsamplingDitheringFilter::CUpsamplingDitheringFilter(IImageStream* pSource, SUpsamplingDitheringFormat* pFormat)
    : CImageLineFilter(pSource) {
    if (pFormat == nullptr)
        return;
    // Only 4 and 8 have a threshold table, so a request below 6 becomes 4 and anything else 8. The
    // result is written back to the caller's struct.
    pFormat->m_iPatternSize = pFormat->m_iPatternSize < 6 ? 4 : 8;
    const int64_t nPattern = pFormat->m_iPatternSize;
    // Widened to 64 bits before multiplying, so a large width times 8 cannot overflow; only the
    // reported sizes are clamped.
    const int64_t nWidth = static_cast<int64_t>(pFormat->m_iWidth) * nPattern;
    const int64_t nHeight = static_cast<int64_t>(pFormat->m_iHeight) * nPattern;
    pFormat->m_iOutputWidth = nWidth > INT32_MAX ? INT32_MAX : static_cast<int32_t>(nWidth);
    pFormat->m_iOutputHeight = nHeight > INT32_MAX ? INT32_MAX : static_cast<int32_t>(nHeight);
    // Copied after the adjustments above, because ReadLines takes the rounded pattern size from
    // this copy.
    m_format = *pFormat;
    if (pFormat->m_pColorSpace == nullptr || pFormat->m_pColorSpace->GetFamily() != DOC::eFamilyDeviceGray ||
        pFormat->m_iBitsPerComponent != 8 || pFormat->m_iWidth <= 0 || pFormat->m_iHeight <= 0)
        return;
    // Both lines within the image limits, else the filter stays invalid.
    const int64_t nSourceLine = ImageLineLength(pFormat->m_iWidth, 1, 8);
    const int64_t nOutLine = ImageLineLength(nWidth, 1, 1);
    if (nSourceLine <= 0 || nOutLine <= 0 || nHeight > INT32_MAX)
        return;
    m_nRowLength = nSourceLine;
    m_row.resize(static_cast<size_t>(nSourceLine));
    m_nOutLine = nOutLine;
    m_nOutHeight = nHeight;
}

// A non-zero row length shows that the constructor passed all its checks.
bool CUpsamplingDitheringFilter::IsValid() const { return m_nRowLength != 0 && CImageLineFilter::IsValid(); }

bool CUpsamplingDitheringFilter::Reset() {
    // No row index equals -1, so the first ReadLines call after this fetches a source row.
    m_nLastSourceRow = -1;
    return CImageLineFilter::Reset();
}

size_t CUpsamplingDitheringFilter::ReadLines(unsigned char* pBuffer, size_t nSize) {
    const auto nLine = static_cast<size_t>(m_nOutLine);
    const int64_t nPattern = m_format.m_iPatternSize;
    int64_t nRow = m_nPosition / m_nOutLine;
    size_t nWritten = 0;
    // Only whole lines are produced; a buffer shorter than one line yields 0.
    while (nSize - nWritten >= nLine && nRow < m_nOutHeight) {
        const int64_t nSource = nRow / nPattern;
        // One source row feeds nPattern output rows, and m_row keeps it between calls, so a cell
        // split across two calls needs no second read.
        if (nSource != m_nLastSourceRow) {
            if (!ReadSourceBytes(m_row.data(), m_nRowLength)) {
                // Lines finished before the failed read are still returned.
                m_bEndOfData = true;
                break;
            }
            ++m_nLastSourceRow;
        }
        const auto g = static_cast<size_t>(nRow % nPattern);
        unsigned char* pOut = pBuffer + nWritten;
        unsigned acc = 0;
        int nBits = 0;
        for (int64_t x = 0; x < m_nRowLength; ++x) {
            const int v = m_row[static_cast<size_t>(x)];
            for (int64_t k = 0; k < nPattern; ++k) {
                // Rounding maps 0 to no bits and 255 to all: with the 4x4 cell, 128 gives 136 / 16
                // = 8, half the bits.
                const bool bSet = nPattern == 4 ? kCell4[g][k] < (v + 8) / 16 : kCell8[g][k] < (v + 2) / 4;
                acc = (acc << 1) | (bSet ? 1u : 0u);
                if (++nBits == 8) {
                    *pOut++ = static_cast<unsigned char>(acc);
                    acc = 0;
                    nBits = 0;
                }
            }
        }
        // Happens only with the 4x4 cell and an odd width: 3 pixels make 12 bits, and the last 4
        // move to the high end of the second byte.
        if (nBits > 0)
            *pOut++ = static_cast<unsigned char>(acc << (8 - nBits));
        nWritten += nLine;
        ++nRow;
    }
    return nWritten;
}

} // namespace PDF
