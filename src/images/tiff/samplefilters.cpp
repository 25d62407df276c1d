/*
 * Turns stored TIFF samples into the bytes a caller asks for, through filters that pull from an
 * inner stream and rework what arrives. The predictor and YCbCr filters deliver whole rows: they
 * loop while the buffer has room for another, stop at a short inner read and return the bytes
 * finished so far. The predictor sums in place in the caller's buffer, while the YCbCr filter
 * converts a band of rows into its own buffer and hands them out across calls. The palette filter
 * works pixel by pixel through a buffered reader. Write is the one path in the other direction,
 * differencing rows before it passes them on.
 */
#include "images/tiff/samplefilters.h"

#include <algorithm>
#include <cstring>

#include "base/trace.h"
#include "images/tiff/image.h"

namespace TIFF {

// ---- CPredictorDecodeFilter ----

CPredictorDecodeFilter::CPredictorDecodeFilter(CImage* pImage, BSE::IBasicStream<unsigned char>* pSource,
                                               std::uint64_t nRowBytes)
    : CSamplesStream(pImage, pSource) {
    if (!CSamplesStream::IsValid())
        return;
    // In planar configuration 2 the left neighbour is one sample back; interleaved pixels need a
    // step of a whole pixel, 3 for RGB.
    m_nSamplesPerPixel = pImage->GetPlanarConfiguration() == 2 ? 1 : pImage->GetSamplesPerPixel();
    m_nBitsPerSample = pImage->GetBitsPerSample();
    m_bBigEndian = pImage->IsBigEndian();
    // Replaces the row size that the base constructor took from the image. Summing restarts at
    // each row, so a wrong length would carry sums across row ends.
    if (nRowBytes != 0)
        m_nRowSize = nRowBytes;
}

std::size_t CPredictorDecodeFilter::OnRead(unsigned char* buffer, std::size_t n) {
    // Less than one row gets 0, because no state of a half-summed row is kept between calls.
    if (!m_pInner || buffer == nullptr || m_nRowSize == 0 || n < m_nRowSize)
        return 0;
    const std::size_t row = static_cast<std::size_t>(m_nRowSize);
    const std::size_t spp = static_cast<std::size_t>(m_nSamplesPerPixel);
    std::size_t done = 0;
    while (n - done >= row) {
        unsigned char* p = buffer + done;
        // A short last row may leave bytes in the buffer, but they are not counted in the result.
        if (m_pInner->ReadAll(p, row) < row)
            break;
        if (m_nBitsPerSample == 8) {
            // Runs upwards so that p[k - spp] is already a final value; the first pixel is stored
            // as it is. With spp 1 the bytes 10, 5, 255 become 10, 15, 14, as sums wrap at 256.
            for (std::size_t k = spp; k < row; ++k)
                p[k] = static_cast<unsigned char>(p[k] + p[k - spp]);
        } else if (m_nBitsPerSample == 16) {
            const std::size_t samples = row / 2;
            // Positions of the high and low byte within a sample. Sums are written back in the
            // same order, so the output keeps the file's byte order.
            const int hi = m_bBigEndian ? 0 : 1;
            const int lo = 1 - hi;
            for (std::size_t k = spp; k < samples; ++k) {
                unsigned char* s = p + 2 * k;
                const unsigned char* t = p + 2 * (k - spp);
                // The bytes are joined first because a carry must reach the high one: 0x00FF plus
                // 0x0001 gives 0x0100. A carry out of 16 bits is dropped by the casts.
                const unsigned v = ((s[hi] << 8) | s[lo]) + ((t[hi] << 8) | t[lo]);
                s[hi] = static_cast<unsigned char>(v >> 8);
                s[lo] = static_cast<unsigned char>(v);
            }
        } else {
            BSE_TRACE("D", "TIFF::CPredictorDecodeFilter::OnRead", "BitsPerSample < 8 not yet implemented");
        }
        done += row;
    }
    m_nPosition += done;
    return done;
}

// ---- CPredictorEncodeFilter ----

CPredictorEncodeFilter::CPredictorEncodeFilter(CImage* pImage, BSE::IBasicStream<unsigned char>* pDestination)
    : CSamplesStream(pImage, pDestination) {
    if (!CSamplesStream::IsValid())
        return;
    m_nSamplesPerPixel = pImage->GetSamplesPerPixel();
    m_nBitsPerSample = pImage->GetBitsPerSample();
    // One row of scratch space, as the caller's data is const and is differenced in a copy.
    m_buffer.resize(static_cast<std::size_t>(m_nRowSize));
}

// Takes whole rows only. A tail shorter than a row is neither written nor kept, so the caller must
// compare the result with n and offer the rest again.
std::size_t CPredictorEncodeFilter::Write(const unsigned char* data, std::size_t n) {
    if (!m_pInner || data == nullptr || m_nRowSize == 0 || n < m_nRowSize)
        return 0;
    const std::size_t row = static_cast<std::size_t>(m_nRowSize);
    // At least 1, since a step of 0 would subtract each byte from itself.
    const std::size_t spp = static_cast<std::size_t>(std::max(m_nSamplesPerPixel, 1));
    std::size_t done = 0;
    while (n - done >= row) {
        std::memcpy(m_buffer.data(), data + done, row);
        // Runs from the row's end down to index spp, so that m_buffer[k - spp] still holds its
        // original value when subtracted. With spp 1 the bytes 10, 15, 14 become 10, 5, 255.
        for (std::size_t k = row; k-- > spp;)
            m_buffer[k] = static_cast<unsigned char>(m_buffer[k] - m_buffer[k - spp]);
        if (!m_pInner->WriteAll(m_buffer.data(), row))
            break;
        done += row;
    }
    m_nPosition += done;
    return done;
}

// ---- CYCbCrDecodeFilter ----

CYCbCrDecodeFilter::CYCbCrDecodeFilter(BSE::IBasicStream<unsigned char>* pSource, CImage* pImage)
    : CSamplesStream(pImage, pSource) {
    // When GetSubsampling fails, m_bValid keeps its initial false and OnRead returns 0.
    if (!CSamplesStream::IsValid() || !pImage->GetSubsampling(m_nHorizontal, m_nVertical))
        return;
    m_nWidth = pImage->GetWidth();
    // Size of the output row at full chroma resolution, 300 bytes for 100 pixels of three 8-bit
    // samples. The last line of the constructor accepts no size but 3 x width, because ConvertBand
    // writes three bytes a pixel.
    m_nRowSize = (static_cast<std::uint64_t>(m_nWidth) * pImage->GetSamplesPerPixel() *
                      pImage->GetBitsPerSample() + 7) / 8;
    const CDictionary& dict = pImage->GetDictionary();
    if (const SEntry* e = dict.Find(eTagYCbCrCoefficients); e != nullptr && e->m_nCount == 3) {
        double luma[3];
        // The second weight is a divisor below, so a zero there leaves the default weights in
        // place.
        if (e->GetReals(pImage->GetInput(), 3, luma) && luma[1] != 0)
            std::copy(luma, luma + 3, m_aLuma);
    }
    if (const SEntry* e = dict.Find(eTagYCbCrPositioning); e != nullptr && e->m_nCount == 1)
        m_nPositioning = static_cast<int>(e->m_nValue);
    // Solves Y = the weighted sum of R, G and B for the colours. The default weights give 1.402
    // for Cr in red, 1.772 for Cb in blue, and about -0.714 (Cr) and -0.344 (Cb) in green.
    const double crR = 2 - 2 * m_aLuma[0];
    const double cbB = 2 - 2 * m_aLuma[2];
    m_aMatrix[0][2] = crR;
    m_aMatrix[2][1] = cbB;
    m_aMatrix[1][2] = -crR * m_aLuma[0] / m_aLuma[1];
    m_aMatrix[1][1] = -cbB * m_aLuma[2] / m_aLuma[1];
    // Units at the right edge are stored whole, so the count rounds up: width 5 with 2 x 2
    // subsampling gives 3 units of 6 bytes, a band of 18.
    const std::uint64_t units = (static_cast<std::uint64_t>(m_nWidth) + m_nHorizontal - 1) / m_nHorizontal;
    m_nBandBytes = units * static_cast<std::uint64_t>(m_nHorizontal * m_nVertical + 2);
    m_input.resize(static_cast<std::size_t>(m_nBandBytes));
    m_buffer.resize(static_cast<std::size_t>(m_nRowSize * static_cast<std::uint64_t>(m_nVertical)));
    m_nCapacity = m_buffer.size();
    m_bValid = m_pInner && m_nRowSize == 3 * static_cast<std::uint64_t>(m_nWidth);
}

bool CYCbCrDecodeFilter::IsValid() const {
    return m_bValid && CSamplesStream::IsValid();
}

namespace {

// The bounds come before the cast, as converting a double outside the byte range is undefined.
// Fractions are cut off: 200.9 gives 200.
unsigned char Clip(double x) {
    return x < 0 ? 0 : x > 255 ? 255 : static_cast<unsigned char>(x);
}

} // namespace

void CYCbCrDecodeFilter::ConvertBand(const unsigned char* in, unsigned char* out, int rows) const {
    const int h = m_nHorizontal, v = m_nVertical;
    const int unitBytes = h * v + 2;
    const int units = (m_nWidth + h - 1) / h;
    const std::size_t rowBytes = static_cast<std::size_t>(m_nRowSize);
    for (int u = 0; u < units; ++u) {
        const unsigned char* unit = in + static_cast<std::size_t>(u) * unitBytes;
        // The chroma pair follows the unit's luma bytes and applies to all of them. 128 is
        // neutral, so a unit with 128 in both comes out grey.
        const double cb = unit[h * v] - 128.0;
        const double cr = unit[h * v + 1] - 128.0;
        const double r = m_aMatrix[0][2] * cr;
        const double g = m_aMatrix[1][1] * cb + m_aMatrix[1][2] * cr;
        const double b = m_aMatrix[2][1] * cb;
        for (int i = 0; i < v && i < rows; ++i) {
            for (int j = 0; j < h; ++j) {
                // The last unit can reach past the image: at width 5 and h 2, unit 2 writes x = 4
                // and skips x = 5, which would land outside the row.
                const int x = u * h + j;
                if (x >= m_nWidth)
                    break;
                const double y = unit[i * h + j];
                unsigned char* px = out + static_cast<std::size_t>(i) * rowBytes + static_cast<std::size_t>(x) * 3;
                px[0] = Clip(y + r);
                px[1] = Clip(y + g);
                px[2] = Clip(y + b);
            }
        }
    }
}

std::size_t CYCbCrDecodeFilter::OnRead(unsigned char* buffer, std::size_t n) {
    if (!m_bValid || buffer == nullptr || n < m_nRowSize)
        return 0;
    const std::uint64_t height = static_cast<std::uint64_t>(m_pImage->GetHeight());
    std::size_t done = 0;
    while (n - done >= m_nRowSize) {
        // Rows between m_nCursor and m_nFill are left from an earlier call; a new band is
        // converted only when they are used up.
        if (m_nCursor >= m_nFill) {
            if (m_nRowsDone >= height)
                break;
            if (m_pInner->ReadAll(m_input.data(), m_input.size()) < m_input.size())
                break;
            // Height 5 with vertical subsampling 2 gives bands of 2, 2 and 1 rows. The last band
            // is still read whole, but just its visible rows are converted.
            const int rows = static_cast<int>(std::min<std::uint64_t>(m_nVertical, height - m_nRowsDone));
            ConvertBand(m_input.data(), m_buffer.data(), rows);
            m_nRowsDone += static_cast<std::uint64_t>(rows);
            m_nCursor = 0;
            m_nFill = static_cast<std::uint64_t>(rows) * m_nRowSize;
        }
        std::memcpy(buffer + done, m_buffer.data() + m_nCursor, static_cast<std::size_t>(m_nRowSize));
        m_nCursor += static_cast<std::size_t>(m_nRowSize);
        done += static_cast<std::size_t>(m_nRowSize);
    }
    m_nPosition += done;
    return done;
}

// ---- CIndexDecodeFilter ----

CIndexDecodeFilter::CIndexDecodeFilter(BSE::IBasicStream<unsigned char>* pSource, CImage* pImage,
                                       int nBitsPerIndex)
    : CSamplesStream(pImage, pSource) {
    if (!CSamplesStream::IsValid() || BSE::IsNull(pSource))
        return;
    const int bits = pImage->GetBitsPerSample();
    m_nBitsPerIndex = nBitsPerIndex != 0 ? nBitsPerIndex : bits;
    m_pColorMap = pImage->GetColorMap();
    // Depends on the image's depth, not the index width: 4-bit indexes unpacked to bytes still use
    // tables of 16 entries. Other depths leave 0, which makes IsValid false.
    if (bits >= 1 && bits <= CImage::kMaxPaletteBits)
        m_nTableSize = 1u << bits;
    m_pReader = new BSE::CBufferedInputStream(pSource, pImage->IsBigEndian(), 8192);
    m_pReader->m_bBigEndian = pImage->IsBigEndian();
}

bool CIndexDecodeFilter::IsValid() const {
    return CSamplesStream::IsValid() && m_pColorMap != nullptr && m_nTableSize != 0 && m_pReader &&
           (m_nBitsPerIndex == 8 || m_nBitsPerIndex == 16);
}

// Rewinds through the reader and not m_pInner, because OnRead takes its bytes from the reader.
bool CIndexDecodeFilter::Reset() {
    m_nPosition = 0;
    return m_pReader ? m_pReader->Reset() : false;
}

// The most whole output rows that fit in 8192 bytes, but no more than the image has: width 1000
// gives 2 rows, 6000 bytes. A longer row is returned alone.
std::size_t CIndexDecodeFilter::GetBlockSize() {
    if (!m_pImage || !m_pImage->IsValid())
        return 0;
    const std::uint64_t r = 3 * static_cast<std::uint64_t>(m_pImage->GetWidth());
    const std::uint64_t q = r == 0 ? 0 : 8192 / r;
    if (q == 0)
        return static_cast<std::size_t>(r);
    const std::uint64_t h = static_cast<std::uint64_t>(m_pImage->GetHeight());
    return static_cast<std::size_t>(r * (h != 0 && h < q ? h : q));
}

std::size_t CIndexDecodeFilter::OnRead(unsigned char* buffer, std::size_t n) {
    // IsValid also ensures a table size above 0, without which size - 1 below would wrap.
    if (!IsValid() || buffer == nullptr)
        return 0;
    BSE::CBufferedInputStream* in = m_pReader.Get();
    const std::uint32_t size = m_nTableSize;
    std::size_t done = 0;
    if (m_nBitsPerIndex == 8) {
        while (n - done >= 3) {
            const int b = in->ReadByte();
            if (b < 0)
                break;
            // An index beyond the table takes the last entry instead of reading outside the map:
            // with 16 entries, 200 becomes 15.
            const std::uint32_t i = std::min<std::uint32_t>(static_cast<std::uint32_t>(b), size - 1);
            // The red, green and blue tables lie one after another, so entry i of table t is at t
            // * size + i.
            buffer[done++] = static_cast<unsigned char>(m_pColorMap[i] >> 8);
            buffer[done++] = static_cast<unsigned char>(m_pColorMap[size + i] >> 8);
            buffer[done++] = static_cast<unsigned char>(m_pColorMap[2 * size + i] >> 8);
        }
    } else {
        while (n - done >= 6) {
            const int v = in->ReadUInt16();
            if (v < 0)
                break;
            const std::uint32_t i = std::min<std::uint32_t>(static_cast<std::uint32_t>(v), size - 1);
            for (std::uint32_t t = 0; t < 3; ++t) {
                const std::int32_t e = m_pColorMap[t * size + i];
                buffer[done++] = static_cast<unsigned char>(e >> 8);
                buffer[done++] = static_cast<unsigned char>(e);
            }
        }
    }
    m_nPosition += done;
    return done;
}

// ---- CSwapBitsFilter and CInvertFilter ----

namespace {

struct SReversedBytes {
    unsigned char m_a[256];
    SReversedBytes() {
        for (int i = 0; i < 256; ++i) {
            int r = 0;
            // Bit b moves to bit 7 - b, so 0x06 becomes 0x60.
            for (int b = 0; b < 8; ++b)
                if (i & (1 << b))
                    r |= 0x80 >> b;
            m_a[i] = static_cast<unsigned char>(r);
        }
    }
};

// Built at the first call; the language runs this initialisation once even if threads arrive
// together.
const SReversedBytes& ReversedBytes() {
    static const SReversedBytes table;
    return table;
}

} // namespace

CSwapBitsFilter::CSwapBitsFilter(BSE::IBasicStream<unsigned char>* pSource) : BSE::CDecodeFilter(pSource) {}

bool CSwapBitsFilter::IsValid() const {
    return m_pInner && m_pInner->IsValid();
}

std::int64_t CSwapBitsFilter::GetLength() {
    return m_pInner ? m_pInner->GetLength() : -1;
}

std::size_t CSwapBitsFilter::OnRead(unsigned char* buffer, std::size_t n) {
    if (!m_pInner || buffer == nullptr)
        return 0;
    // Bytes map one to one, so the source can read straight into the caller's buffer, and a short
    // read is passed on as it is.
    const std::size_t got = m_pInner->Read(buffer, n);
    const unsigned char* table = ReversedBytes().m_a;
    for (std::size_t i = 0; i < got; ++i)
        buffer[i] = table[buffer[i]];
    return got;
}

bool CSwapBitsFilter::Skip(std::int64_t n) {
    if (!m_pInner || !m_pInner->Skip(n))
        return false;
    // Keeps the position in step with the source: added up for a forward skip, read back for a
    // backward one.
    m_nPosition = n < 0 ? m_pInner->Tell() : m_nPosition + n;
    return true;
}

bool CSwapBitsFilter::Seek(std::int64_t position) {
    if (!m_pInner || !m_pInner->Seek(position))
        return false;
    m_nPosition = m_pInner->Tell();
    // There may be data again after the new position.
    m_bEndOfData = false;
    return true;
}

bool CInvertFilter::Skip(std::int64_t n) {
    if (!m_pInner || !m_pInner->Skip(n))
        return false;
    m_nPosition = n < 0 ? m_pInner->Tell() : m_nPosition + n;
    return true;
}

bool CInvertFilter::Seek(std::int64_t position) {
    if (!m_pInner || !m_pInner->Seek(position))
        return false;
    m_nPosition = m_pInner->Tell();
    m_bEndOfData = false;
    return true;
}

} // namespace TIFF
