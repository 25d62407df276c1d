// Size filters and the sample-length guard.
#include "images/filters/sizefilters.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "base/errorcontext.h"
#include "base/limits.h"
#include "base/messagecodes.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

// Output size for a factor: trunc(n x scale + 0.5), at least 1; -1 when beyond the limit.
int64_t ScaledSize(int64_t n, double scale, BSE::ELimit limit) {
    const double d = std::floor(static_cast<double>(n) * scale + 0.5);
    // Compared as a double before the cast, since casting a value out of range is undefined. The
    // negated form also turns away NaN.
    if (!(d < static_cast<double>(BSE::GetLimit(limit)) + 1.0))
        return -1;
    const int64_t r = static_cast<int64_t>(d);
    return r < 1 ? 1 : r;
}

// Sample i (0-based) of depth b (1 to 16) of a packed row; a sample may span bytes.
inline unsigned GetSample(const unsigned char* pRow, int64_t i, int b) {
    if (b == 8)
        return pRow[i];
    if (b == 16)
        return (static_cast<unsigned>(pRow[2 * i]) << 8) | pRow[2 * i + 1];
    // Depths other than 8 and 16 go bit by bit, high bit first. At 12 bits, sample 1 starts at bit
    // 12: the low half of byte 1, then all of byte 2.
    const int64_t bit = i * b;
    unsigned v = 0;
    for (int k = 0; k < b; ++k) {
        const int64_t p = bit + k;
        v = (v << 1) | ((pRow[p >> 3] >> (7 - (p & 7))) & 1u);
    }
    return v;
}

// For depths other than 8 and 16 this only sets bits and clears none, so the row must be zeroed
// before its first sample is put.
inline void PutSample(unsigned char* pRow, int64_t i, int b, unsigned v) {
    if (b == 8) {
        pRow[i] = static_cast<unsigned char>(v);
        return;
    }
    if (b == 16) {
        pRow[2 * i] = static_cast<unsigned char>(v >> 8);
        pRow[2 * i + 1] = static_cast<unsigned char>(v);
        return;
    }
    const int64_t bit = i * b;
    for (int k = 0; k < b; ++k) {
        const int64_t p = bit + k;
        if ((v >> (b - 1 - k)) & 1u)
            pRow[p >> 3] = static_cast<unsigned char>(pRow[p >> 3] | (0x80u >> (p & 7)));
    }
}

// Shares n source pixels among nOut output pixels as differences of running totals, so the spans
// add up to exactly n and differ by at most one: 10 to 4 gives 2, 3, 2, 3. While nOut is not above
// n, no span is 0, which the divisions by block area rely on.
void MakeSpans(int64_t n, int64_t nOut, std::vector<int32_t>& spans) {
    spans.resize(static_cast<size_t>(nOut));
    for (int64_t i = 0; i < nOut; ++i)
        spans[static_cast<size_t>(i)] = static_cast<int32_t>(n * (i + 1) / nOut - n * i / nOut);
}

// For each output pixel, finds the source pixel to take and the weight of its right or lower
// neighbour. 2 to 4 with interpolation has step 0.5: indices 0, 0, 0, 1 and fractions 0, 0, 0.5,
// 0. Without interpolation all fractions are 0 and pixels are repeated.
void MakePositions(int64_t n, int64_t nOut, bool bInterpolate, std::vector<int64_t>& index,
                   std::vector<double>& fraction) {
    index.assign(static_cast<size_t>(nOut), 0);
    fraction.assign(static_cast<size_t>(nOut), 0.0);
    if (n < 2)
        return;
    const double step = static_cast<double>(n) / static_cast<double>(nOut);
    double s = 0;
    for (int64_t i = 0; i < nOut; ++i, s += step) {
        int64_t k;
        double f = 0;
        // Interpolation applies only between the centres of the first and last source pixels; the
        // outer half pixels repeat the edge value.
        if (bInterpolate && s > 0.5 && s < static_cast<double>(n) - 0.5) {
            k = static_cast<int64_t>(std::floor(s - 0.5));
            f = s - static_cast<double>(k) - 0.5;
        } else {
            k = static_cast<int64_t>(std::floor(s));
        }
        // The position is a running sum of doubles, so rounding could carry it past the end; the
        // clamp keeps it on a source pixel. The next line zeroes the fraction on the last pixel,
        // so wherever a fraction is not 0 the neighbour exists. The upsampler reads that neighbour
        // without a check of its own.
        index[static_cast<size_t>(i)] = std::clamp<int64_t>(k, 0, n - 1);
        fraction[static_cast<size_t>(i)] = index[static_cast<size_t>(i)] + 1 < n ? f : 0.0;
    }
}

// Adds one row of 8-bit samples to the sums of the output columns (spans of source pixels of
// n components each); the usual component counts get loops the compiler unrolls.
template <int N> void AddRow8Fixed(const unsigned char* p, const int32_t* pSpans, int64_t nOut, int64_t* pSum) {
    for (int64_t k = 0; k < nOut; ++k, pSum += N) {
        const int32_t nSpan = pSpans[k];
        // A span of two, as in halving, adds both pixels in one pass; the result equals that of
        // the general loop below.
        if (nSpan == 2) {
            for (int c = 0; c < N; ++c)
                pSum[c] += p[c] + p[N + c];
            p += 2 * N;
            continue;
        }
        for (int32_t s = 0; s < nSpan; ++s, p += N)
            for (int c = 0; c < N; ++c)
                pSum[c] += p[c];
    }
}

// The spans must add up to the pixels in the row, because the source pointer advances by them
// alone. The caller zeroes the sums before the first row of a block.
void AddRow8(const unsigned char* p, int64_t n, const int32_t* pSpans, int64_t nOut, int64_t* pSum) {
    switch (n) {
    case 1: AddRow8Fixed<1>(p, pSpans, nOut, pSum); return;
    case 3: AddRow8Fixed<3>(p, pSpans, nOut, pSum); return;
    case 4: AddRow8Fixed<4>(p, pSpans, nOut, pSum); return;
    default: break;
    }
    for (int64_t k = 0; k < nOut; ++k, pSum += n)
        for (int32_t s = 0; s < pSpans[k]; ++s, p += n)
            for (int64_t c = 0; c < n; ++c)
                pSum[c] += p[c];
}

} // namespace

// Resample ------------------------------------------------------------------------------------

CResampleFilter::CResampleFilter(IImageStream* pSource, SResampleFormat* pFormat) : CImageLineFilter(pSource) {
    // An early return leaves the output line length at 0, which IsValid reports as unusable.
    if (pFormat == nullptr)
        return;
    m_format = *pFormat;
    // This filter only shrinks; a factor above 1 keeps the size in that direction.
    m_format.m_dScaleX = std::min(m_format.m_dScaleX, 1.0);
    m_format.m_dScaleY = std::min(m_format.m_dScaleY, 1.0);
    m_nComponents = ColorSpaceComponents(m_format.m_pColorSpace);
    const int b = m_format.m_iBitsPerComponent;
    const int64_t w = m_format.m_iWidth, h = m_format.m_iHeight;
    m_nSourceLine = ImageLineLength(w, m_nComponents, b);
    // A NaN scale passes through std::min unchanged; the negated comparisons catch it here.
    if (m_format.m_pColorSpace == nullptr || m_nSourceLine <= 0 || h <= 0 || !(m_format.m_dScaleX > 0) ||
        !(m_format.m_dScaleY > 0))
        return;
    m_nOutWidth = ScaledSize(w, m_format.m_dScaleX, BSE::ELimit::ImageWidth);
    m_nOutHeight2 = ScaledSize(h, m_format.m_dScaleY, BSE::ELimit::ImageHeight);
    pFormat->m_iWidth = static_cast<int32_t>(m_nOutWidth);
    pFormat->m_iHeight = static_cast<int32_t>(m_nOutHeight2);
    // The caller gets the scale really reached after rounding to whole pixels: 10 pixels at 0.33
    // become 3, so 0.3 is written back.
    pFormat->m_dScaleX = static_cast<double>(m_nOutWidth) / static_cast<double>(w);
    pFormat->m_dScaleY = static_cast<double>(m_nOutHeight2) / static_cast<double>(h);
    // An output one pixel wide or high is not handled here: the filter stays invalid, though the
    // caller's record already carries the new size.
    if (m_nOutWidth <= 1 || m_nOutHeight2 <= 1)
        return;
    MakeSpans(w, m_nOutWidth, m_colSpans);
    MakeSpans(h, m_nOutHeight2, m_rowSpans);
    m_sums.resize(static_cast<size_t>(m_nOutWidth * m_nComponents));
    m_reciprocals.resize(static_cast<size_t>(m_nOutWidth));
    m_row.resize(static_cast<size_t>(m_nSourceLine));
    m_nOutLine = ImageLineLength(m_nOutWidth, m_nComponents, b);
    m_nOutHeight = m_nOutHeight2;
}

bool CResampleFilter::IsValid() const {
    return m_format.m_dScaleX <= 1 && m_format.m_dScaleY <= 1 && CImageLineFilter::IsValid();
}

// Builds each output row by adding up its span of source rows per output column, then dividing by
// the block's area. The row counter is a member, so the next call goes on with the following row;
// sums never carry over between calls, because only whole rows are delivered.
size_t CResampleFilter::ReadLines(unsigned char* pBuffer, size_t nSize) {
    const int b = m_format.m_iBitsPerComponent;
    const int64_t n = m_nComponents;
    const size_t L = static_cast<size_t>(m_nOutLine);
    size_t nDone = 0;
    while (nSize - nDone >= L && m_nRow < m_nOutHeight2) {
        std::fill(m_sums.begin(), m_sums.end(), 0);
        const int32_t nRows = m_rowSpans[static_cast<size_t>(m_nRow)];
        int32_t nAdded = 0;
        for (; nAdded < nRows; ++nAdded) {
            // An incomplete source row is discarded and counts as not read.
            if (!ReadSourceBytes(m_row.data(), m_nSourceLine))
                break;
            const unsigned char* pRow = m_row.data();
            if (b == 8) {
                AddRow8(pRow, n, m_colSpans.data(), m_nOutWidth, m_sums.data());
                continue;
            }
            int64_t src = 0;
            for (int64_t k = 0; k < m_nOutWidth; ++k) {
                int64_t* pSum = &m_sums[static_cast<size_t>(k * n)];
                const int32_t nSpan = m_colSpans[static_cast<size_t>(k)];
                for (int32_t s = 0; s < nSpan; ++s, ++src)
                    for (int64_t c = 0; c < n; ++c)
                        pSum[c] += GetSample(pRow, src * n + c, b);
            }
        }
        // A block cut short by the end of the source is still delivered, divided by its full area,
        // so the absent rows count as 0. When no row came at all, nothing is delivered for it.
        if (nAdded < nRows) {
            m_bEndOfData = true;
            if (nAdded == 0)
                break;
        }
        unsigned char* pOut = pBuffer + nDone;
        if (b == 8) {
            // The mean of a block: a sum of at most 255 x area, divided by the block's area; as a
            // multiplication by the rounded-up reciprocal (exact while 255 x area² < 2^32).
            if (nRows != m_nReciprocalRows) {
                // The reciprocals depend on the number of rows in the block, which can change by
                // one from row to row, so they are rebuilt only when it does.
                m_nReciprocalRows = nRows;
                for (int64_t k = 0; k < m_nOutWidth; ++k) {
                    const uint64_t area = static_cast<uint64_t>(nRows) * m_colSpans[static_cast<size_t>(k)];
                    // Rounding up matters: for area 3 the reciprocal is 1431655766, and a sum of
                    // 765 gives 255, where a reciprocal rounded down would give 254. Areas up to
                    // 4104 meet the bound; 0 marks a larger one, which takes the plain division
                    // below.
                    m_reciprocals[static_cast<size_t>(k)] =
                        255 * area * area < (uint64_t{1} << 32) ? ((uint64_t{1} << 32) + area - 1) / area : 0;
                }
            }
            const int64_t* pSum = m_sums.data();
            for (int64_t k = 0; k < m_nOutWidth; ++k) {
                const uint64_t m = m_reciprocals[static_cast<size_t>(k)];
                if (m != 0) {
                    for (int64_t c = 0; c < n; ++c)
                        *pOut++ = static_cast<unsigned char>((static_cast<uint64_t>(*pSum++) * m) >> 32);
                    continue;
                }
                const int64_t area = static_cast<int64_t>(nRows) * m_colSpans[static_cast<size_t>(k)];
                for (int64_t c = 0; c < n; ++c)
                    *pOut++ = static_cast<unsigned char>(*pSum++ / area);
            }
            nDone += L;
            ++m_nRow;
            if (m_bEndOfData)
                break;
            continue;
        }
        // PutSample only sets bits at the packed depths, so what the caller's buffer held must be
        // cleared first. This also leaves the padding bits at the line's end at 0.
        std::fill(pOut, pOut + L, 0);
        for (int64_t k = 0; k < m_nOutWidth; ++k) {
            const int64_t area = static_cast<int64_t>(nRows) * m_colSpans[static_cast<size_t>(k)];
            // The mean is truncated: at 1 bit a block yields 1 only when all of its samples are 1.
            for (int64_t c = 0; c < n; ++c)
                PutSample(pOut, k * n + c, b, static_cast<unsigned>(m_sums[static_cast<size_t>(k * n + c)] / area));
        }
        nDone += L;
        ++m_nRow;
        if (m_bEndOfData)
            break;
    }
    if (m_nRow >= m_nOutHeight2)
        m_bEndOfData = true;
    return nDone;
}

// Upsample ------------------------------------------------------------------------------------

CUpsampleFilter::CUpsampleFilter(IImageStream* pSource, SResampleFormat* pFormat) : CImageLineFilter(pSource) {
    if (pFormat == nullptr)
        return;
    // Raised in the caller's record before the copy, so both records agree that this filter only
    // enlarges.
    pFormat->m_dScaleX = std::max(pFormat->m_dScaleX, 1.0);
    pFormat->m_dScaleY = std::max(pFormat->m_dScaleY, 1.0);
    m_format = *pFormat;
    m_nComponents = ColorSpaceComponents(m_format.m_pColorSpace);
    const int64_t w = m_format.m_iWidth, h = m_format.m_iHeight;
    const int64_t nSourceLine = ImageLineLength(w, m_nComponents, 8);
    // Only 8-bit samples are blended; other depths must be converted before this filter.
    if (m_format.m_pColorSpace == nullptr || m_format.m_iBitsPerComponent != 8 || nSourceLine <= 0 || h <= 0)
        return;
    m_nOutWidth = ScaledSize(w, m_format.m_dScaleX, BSE::ELimit::ImageWidth);
    m_nOutRows = ScaledSize(h, m_format.m_dScaleY, BSE::ELimit::ImageHeight);
    if (m_nOutWidth < 0 || m_nOutRows < 0)
        return;
    pFormat->m_iWidth = static_cast<int32_t>(m_nOutWidth);
    pFormat->m_iHeight = static_cast<int32_t>(m_nOutRows);
    pFormat->m_dScaleX = static_cast<double>(m_nOutWidth) / static_cast<double>(w);
    pFormat->m_dScaleY = static_cast<double>(m_nOutRows) / static_cast<double>(h);
    const int64_t nOut = ImageLineLength(m_nOutWidth, m_nComponents, 8);
    if (m_nOutWidth <= 1 || m_nOutRows <= 1 || nOut <= 0)
        return;
    // Both tables are built once, since the column positions are the same for every row.
    MakePositions(w, m_nOutWidth, m_format.m_bInterpolate, m_colIndex, m_colFraction);
    MakePositions(h, m_nOutRows, m_format.m_bInterpolate, m_rowIndex, m_rowFraction);
    // Two source lines are enough: buffer 0 holds the line at the row's index, buffer 1 the one
    // below it. m_held tells which source line each buffer has.
    m_buffers[0].resize(static_cast<size_t>(nSourceLine));
    m_buffers[1].resize(static_cast<size_t>(nSourceLine));
    m_pad = NeutralSampleByte(m_format.m_pColorSpace);
    m_nOutLine = nOut;
    m_nOutHeight = m_nOutRows;
}

bool CUpsampleFilter::IsValid() const { return CImageLineFilter::IsValid(); }

bool CUpsampleFilter::OnReset() {
    // -1 marks a buffer without a usable source line. It must be cleared together with the source
    // counter, or lines from before the reset would be taken for current ones.
    m_held[0] = m_held[1] = -1;
    m_nNextSource = 0;
    m_nRow = 0;
    return true;
}

// Reads the next line in sequence into one buffer. A partial line is accepted and filled up with
// the neutral byte; only an empty read counts as the end.
bool CUpsampleFilter::ReadSourceLine(int nBuffer) {
    std::vector<unsigned char>& buffer = m_buffers[nBuffer];
    const size_t nGot = m_pInput->ReadAll(buffer.data(), buffer.size());
    if (nGot == 0)
        return false;
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(nGot), buffer.end(), m_pad);
    m_held[nBuffer] = m_nNextSource++;
    return true;
}

// Output rows take source lines in rising order, so the source is only read forwards. Several
// output rows in a row can share the same pair of buffers, and then nothing is read.
size_t CUpsampleFilter::ReadLines(unsigned char* pBuffer, size_t nSize) {
    const size_t L = static_cast<size_t>(m_nOutLine);
    const int64_t n = m_nComponents;
    size_t nDone = 0;
    while (nSize - nDone >= L && m_nRow < m_nOutRows) {
        const int64_t y = m_rowIndex[static_cast<size_t>(m_nRow)];
        const double fy = m_rowFraction[static_cast<size_t>(m_nRow)];
        if (m_held[0] != y) {
            // On moving down one line, the former lower line becomes the upper one. It has already
            // been read from the source and cannot be read again, so the buffers are swapped.
            if (m_held[1] == y) {
                std::swap(m_buffers[0], m_buffers[1]);
                std::swap(m_held[0], m_held[1]);
            } else {
                bool bOK = true;
                while (bOK && m_nNextSource <= y)
                    bOK = ReadSourceLine(0);
                // The source ended before this line: the rows delivered so far are returned and
                // the end flag stops further reads.
                if (!bOK || m_held[0] != y) {
                    m_bEndOfData = true;
                    break;
                }
            }
        }
        // The lower line is fetched only when the row really blends with it, and only if it is the
        // next one in the source.
        if (fy != 0 && m_held[1] != y + 1) {
            if (!(m_nNextSource == y + 1 && ReadSourceLine(1))) {
                // No line below: the row stands for itself.
                m_buffers[1] = m_buffers[0];
                // The buffer holds a copy of line y, not line y + 1, so it must not be found under
                // a line number later.
                m_held[1] = -1;
            }
        }
        const unsigned char* p0 = m_buffers[0].data();
        const unsigned char* p1 = m_buffers[1].data();
        unsigned char* pOut = pBuffer + nDone;
        for (int64_t c = 0; c < m_nOutWidth; ++c) {
            const int64_t x = m_colIndex[static_cast<size_t>(c)];
            const double fx = m_colFraction[static_cast<size_t>(c)];
            // Without a horizontal fraction the neighbour is the pixel itself, so the index stays
            // inside the line at the last column.
            const int64_t x1 = fx != 0 ? x + 1 : x;
            for (int64_t k = 0; k < n; ++k) {
                const double p00 = p0[x * n + k];
                double v;
                // The weights add up to 1 in each case; the simpler cases skip terms whose weight
                // is 0. With fx 0.5 and fy 0, samples 100 and 201 give 150.5, stored as 150.
                if (fx == 0 && fy == 0)
                    v = p00;
                else if (fx == 0)
                    v = p00 * (1 - fy) + p1[x * n + k] * fy;
                else if (fy == 0)
                    v = p00 * (1 - fx) + p0[x1 * n + k] * fx;
                else
                    v = p00 * (1 - fx) * (1 - fy) + p1[x * n + k] * (1 - fx) * fy + p0[x1 * n + k] * fx * (1 - fy) +
                        p1[x1 * n + k] * fx * fy;
                // The clamp absorbs rounding in the weights before the cast, which truncates.
                pOut[c * n + k] = static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
            }
        }
        nDone += L;
        ++m_nRow;
    }
    return nDone;
}

// Anti-aliasing -------------------------------------------------------------------------------

CAntialiasFilter::CAntialiasFilter(IImageStream* pSource, const SAntialiasFormat* pFormat) : CImageLineFilter(pSource) {
    if (pFormat == nullptr)
        return;
    m_format = *pFormat;
    const int64_t w = m_format.m_iWidth, h = m_format.m_iHeight, f = m_format.m_iFactor;
    if (w <= 0 || h <= 0 || f <= 0 || h > BSE::GetLimit(BSE::ELimit::ImageHeight))
        return;
    const int64_t nSourceLine = ImageLineLength(w, 1, 1);
    if (nSourceLine <= 0)
        return;
    // Rounds up so that a partial block at the edge gets its own pixel: width 10 with factor 4
    // gives 3 columns, the last covering 10 - 4 x 2 = 2 source pixels.
    m_nOutWidth = (w + f - 1) / f;
    m_nOutRows = (h + f - 1) / f;
    m_nLastCol = w - f * (m_nOutWidth - 1);
    m_nLastRow = h - f * (m_nOutRows - 1);
    m_counters.resize(static_cast<size_t>(m_nOutWidth));
    m_row.resize(static_cast<size_t>(nSourceLine));
    m_nOutLine = m_nOutWidth;
    m_nOutHeight = m_nOutRows;
}

bool CAntialiasFilter::IsValid() const { return !m_counters.empty() && CImageLineFilter::IsValid(); }

// Each output byte is the share of set bits in a block of factor x factor source pixels, scaled to
// 255.
size_t CAntialiasFilter::ReadLines(unsigned char* pBuffer, size_t nSize) {
    const size_t L = static_cast<size_t>(m_nOutLine);
    const int64_t f = m_format.m_iFactor;
    const int64_t area = f * f;
    size_t nDone = 0;
    while (nSize - nDone >= L && m_nRow < m_nOutRows) {
        std::fill(m_counters.begin(), m_counters.end(), 0);
        const int64_t nRows = m_nRow + 1 == m_nOutRows ? m_nLastRow : f;
        for (int64_t r = 0; r < nRows; ++r) {
            // Bits beyond the end of the source count as black.
            const size_t nGot = m_pInput->ReadAll(m_row.data(), m_row.size());
            std::fill(m_row.begin() + static_cast<std::ptrdiff_t>(nGot), m_row.end(), 0);
            // Source rows start on a byte boundary, so the bit position begins again for each row.
            int64_t bit = 0;
            for (int64_t c = 0; c < m_nOutWidth; ++c) {
                const int64_t nCols = c + 1 == m_nOutWidth ? m_nLastCol : f;
                int32_t count = 0;
                for (int64_t k = 0; k < nCols; ++k, ++bit)
                    count += (m_row[static_cast<size_t>(bit >> 3)] >> (7 - (bit & 7))) & 1;
                m_counters[static_cast<size_t>(c)] += count;
            }
        }
        // Partial edge blocks are divided by the full area too, so the pixels they lack count as
        // 0: with factor 4, a last column 2 wide and fully set gives 8 x 255 / 16 = 127.
        for (int64_t c = 0; c < m_nOutWidth; ++c)
            pBuffer[nDone + static_cast<size_t>(c)] = static_cast<unsigned char>(m_counters[static_cast<size_t>(c)] * 255 / area);
        nDone += L;
        ++m_nRow;
    }
    if (m_nRow >= m_nOutRows)
        m_bEndOfData = true;
    return nDone;
}

// Sample-length guard -------------------------------------------------------------------------

bool YieldsFarLessThanClaimed(IImageStream* pData, int64_t nExpected) {
    // Claims up to this size are accepted without touching the stream.
    if (nExpected <= kFarLessMinBytes)
        return false;
    if (pData == nullptr)
        return true;
    // Reading stops once this fraction of the claim has arrived, so a long stream is not decoded
    // to its end. The bytes read are consumed; a caller that needs the data must rewind the stream
    // or open it again.
    const int64_t nEnough = nExpected / kFarLessFactor;
    int64_t nRead = 0;
    unsigned char buffer[16384];
    for (size_t n; nRead < nEnough && (n = pData->Read(buffer, sizeof buffer)) > 0;)
        nRead += static_cast<int64_t>(n);
    return nRead < nEnough;
}

CImageSizeFilter::CImageSizeFilter(IImageStream* pSource, BSE::IErrorContext* pContext, int64_t nExpected,
                                   CColorSpace* pColorSpace)
    : BSE::CFilter(pSource, pContext) {
    // A negative length becomes 0, and the filter then delivers nothing.
    m_nLength = nExpected < 0 ? 0 : nExpected;
    m_pad = pColorSpace == nullptr ? 0 : NeutralSampleByte(pColorSpace);
}

bool CImageSizeFilter::Reset() {
    // Without clearing this flag, a rewound stream would deliver padding only.
    m_bShort = false;
    m_nPosition = 0;
    return m_pInner ? m_pInner->Reset() : false;
}

bool CImageSizeFilter::Skip(int64_t n) {
    // A negative count means all that remains.
    if (n < 0)
        n = m_nLength - m_nPosition;
    // Keeps the position from passing the claimed length; Read turns the difference into an
    // unsigned size and depends on it not being negative.
    n = std::min(n, m_nLength - m_nPosition);
    if (m_pInner && !m_bShort)
        m_pInner->Skip(n);
    m_nPosition += n;
    return true;
}

bool CImageSizeFilter::Seek(int64_t position) {
    if (position < 0 || position > m_nLength)
        return false;
    // When the inner stream cannot seek, a forward move is made by skipping: from 100 to 250 skips
    // 150 bytes. A backward move fails and leaves the position as it was.
    if (m_pInner && !m_pInner->Seek(position)) {
        if (position < m_nPosition)
            return false;
        return Skip(position - m_nPosition);
    }
    m_bShort = false;
    m_nPosition = position;
    return true;
}

// Delivers exactly the claimed length, whatever the source holds: surplus bytes are not read,
// absent ones are replaced by the neutral byte. With 1000 claimed and 900 present, two reads of
// 600 return 600 and 400, the second made of 300 real bytes and 100 of padding.
size_t CImageSizeFilter::Read(unsigned char* pBuffer, size_t nSize) {
    if (pBuffer == nullptr)
        return 0;
    const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(nSize), m_nLength - m_nPosition));
    if (n == 0)
        return 0;
    size_t nDone = 0;
    if (!m_bShort && m_pInner) {
        // The inner stream may answer with fewer bytes than asked before its end, so only a count
        // of 0 is taken as the end.
        while (nDone < n) {
            const size_t nGot = m_pInner->Read(pBuffer + nDone, n - nDone);
            if (nGot == 0)
                break;
            nDone += nGot;
        }
        if (nDone < n) {
            // Once set, the source is not read again and the error is not reported again until
            // Reset or a successful inner Seek clears the flag.
            m_bShort = true;
            if (BSE::IErrorContext* pContext = GetErrorContext()) {
                BSE::CError* pError = new BSE::CError(MSG::kImagesSampleStreamsComputedLengthIs);
                pError->Add("l1", static_cast<size_t>(m_nLength));
                // The position has not advanced yet, so this sum is the number of bytes that
                // really came: 600 + 300 = 900 in the example above.
                pError->Add("l2", static_cast<size_t>(m_nPosition + static_cast<int64_t>(nDone)));
                BSE::ReportError(pContext, pError);
            }
        }
    }
    std::fill(pBuffer + nDone, pBuffer + n, m_pad);
    m_nPosition += static_cast<int64_t>(n);
    return n;
}

// Orientation -----------------------------------------------------------------------------------

BSE::CMemoryStream* OrientImage(const unsigned char* pSource, int32_t& iWidth, int32_t& iHeight,
                                int32_t iBitsPerComponent, int32_t iComponents, int iOrientation) {
    if (pSource == nullptr || iBitsPerComponent != 8)
        return nullptr;
    // Each orientation is broken down into an optional transposition followed by reversals of
    // output rows and columns. Value 6 transposes and reverses columns, so the output's first
    // pixel comes from the source's bottom left: a quarter turn clockwise. Values outside 2 to 8
    // give a plain copy.
    const bool bTranspose = iOrientation >= 5 && iOrientation <= 8;
    const bool bReverseRows = iOrientation == 3 || iOrientation == 4 || iOrientation == 7 || iOrientation == 8;
    const bool bReverseColumns = iOrientation == 2 || iOrientation == 3 || iOrientation == 6 || iOrientation == 7;
    const int64_t w = iWidth, h = iHeight, n = iComponents;
    const int64_t nSourceLine = ImageLineLength(w, n, 8);
    const int64_t ow = bTranspose ? h : w, oh = bTranspose ? w : h;
    const int64_t nOutLine = ImageLineLength(ow, n, 8);
    // A transposition turns the width into the height, so both sizes are checked against the
    // limits on both sides.
    if (nSourceLine <= 0 || nOutLine <= 0 || h <= 0 || h > BSE::GetLimit(BSE::ELimit::ImageHeight) ||
        oh > BSE::GetLimit(BSE::ELimit::ImageHeight))
        return nullptr;
    BSE::CMemoryStream* pOut = new BSE::CMemoryStream(0, 8192);
    std::vector<unsigned char> line(static_cast<size_t>(nOutLine));
    for (int64_t y = 0; y < oh; ++y) {
        const int64_t ty = bReverseRows ? oh - 1 - y : y;
        for (int64_t x = 0; x < ow; ++x) {
            const int64_t tx = bReverseColumns ? ow - 1 - x : x;
            // (tx, ty) in the transposed image is (ty, tx) in the source.
            const int64_t sx = bTranspose ? ty : tx, sy = bTranspose ? tx : ty;
            // The source must hold h lines of w x n bytes without padding between them; its size
            // is not known here and is not checked.
            const unsigned char* p = pSource + sy * nSourceLine + sx * n;
            std::copy(p, p + n, line.begin() + x * n);
        }
        if (pOut->Write(line.data(), line.size()) != line.size()) {
            BSE::CObjectPtr<BSE::CMemoryStream> pDrop(pOut); // frees it
            return nullptr;
        }
    }
    pOut->Reset();
    // The caller's sizes change only on success; after a null result they still describe the
    // source.
    iWidth = static_cast<int32_t>(ow);
    iHeight = static_cast<int32_t>(oh);
    return pOut;
}

} // namespace PDF
