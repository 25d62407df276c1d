/*
 * Delivers the samples of a TIFF image as a continuous run of rows, whether stored in strips,
 * tiles or separate planes. The strip and tile streams open a window on one stored segment at a
 * time, have the image build a decoder for it, decode into m_buffer and copy rows out as m_nCursor
 * moves towards m_nFill. The planar stream runs one strip stream per plane and interleaves their
 * rows. Two further streams read packed samples from a given source and turn them into bytes or
 * 16-bit values. A strip, tile or planar stream whose constructor checks fail stays invalid and
 * reads 0 bytes.
 */
#include "images/tiff/samplestreams.h"

#include <algorithm>
#include <cstring>

#include "images/tiff/document.h"
#include "images/tiff/image.h"
#include "base/limits.h"

namespace TIFF {

namespace {

// The buffer of a striped stream holds at most this many bytes (at least one unit).
constexpr std::uint64_t kStripBufferBytes = 1u << 20;

// Rounds up: 100 rows in strips of 16 make 7. A zero divisor yields 0 instead of a division fault.
std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) {
    return b == 0 ? 0 : (a + b - 1) / b;
}

} // namespace

// ---- CSamplesStream ----

CSamplesStream::CSamplesStream(CImage* pImage, BSE::IBasicStream<unsigned char>* pInner)
    : m_pImage(pImage), m_pInner(pInner) {
    if (m_pImage && m_pImage->IsValid())
        m_nRowSize = m_pImage->GetRowSize();
}

CSamplesStream::~CSamplesStream() = default;

bool CSamplesStream::IsValid() const {
    return m_pImage && m_pImage->IsValid();
}

std::int64_t CSamplesStream::GetLength() {
    if (!m_pImage)
        return 0;
    const std::uint64_t height = static_cast<std::uint64_t>(std::max(m_pImage->GetHeight(), 0));
    // m_nRowSize is the size of a unit of m_nUnitRows image rows, so the height is counted in
    // units: 5 rows at 2 a unit make 3.
    return static_cast<std::int64_t>(m_nRowSize * CeilDiv(height, static_cast<std::uint64_t>(m_nUnitRows)));
}

// With fill and cursor both 0 the next read has to load afresh. Having no inner stream counts as
// success, since the strip and tile streams create theirs on demand.
bool CSamplesStream::Reset() {
    m_nPosition = 0;
    m_nFill = 0;
    m_nCursor = 0;
    return m_pInner ? m_pInner->Reset() : true;
}

std::size_t CSamplesStream::GetBlockSize() {
    if (m_nRowSize == 0)
        return BSE::kDefaultBlockSize;
    // Whole rows within 8192 bytes, but at least one: a row of 3000 bytes gives 6000, one of 10000
    // gives 10000.
    return static_cast<std::size_t>(m_nRowSize * std::max<std::uint64_t>(1, 8192 / m_nRowSize));
}

// ---- CStripedStream ----

CStripedStream::CStripedStream(CImage* pImage, int nFirst, int nCount, std::uint64_t nUnitSize,
                               std::uint64_t nMaxBuffer)
    : CSamplesStream(pImage, nullptr) {
    // Asks the base version by name, because this class's own IsValid needs m_bValid, which is set
    // at the very end.
    if (!CSamplesStream::IsValid())
        return;
    const int nStrips = pImage->GetStripCount();
    if (nFirst < 0 || nFirst >= nStrips || nCount < 0)
        return;
    m_pOffsets = pImage->GetStripOffsets();
    m_pByteCounts = pImage->GetStripByteCounts();
    m_nFirst = m_nCurrent = nFirst;
    // A count of 0 takes in all strips from nFirst on, and one too large is cut to the strips
    // there are. m_nEnd itself is not read.
    m_nEnd = nCount == 0 ? nStrips : std::min(nStrips, nFirst + nCount);
    // An explicit unit size stands for one image row per unit, as CPlanarStream uses it for its
    // plane rows; otherwise the image tells how many rows share a unit.
    m_nUnitRows = nUnitSize != 0 ? 1 : pImage->GetUnitRows();
    m_nRowSize = nUnitSize != 0 ? nUnitSize : pImage->GetUnitSize(pImage->GetWidth());
    if (m_nRowSize == 0)
        return;
    const std::uint64_t rows = static_cast<std::uint64_t>(pImage->GetRowsPerStrip());
    // Strips and height are both counted in units from here on. The total keeps Load from
    // delivering rows below the image when the last strip is not full.
    m_nUnitsPerStrip = CeilDiv(rows, static_cast<std::uint64_t>(m_nUnitRows));
    m_nUnitsTotal = CeilDiv(static_cast<std::uint64_t>(pImage->GetHeight()),
                            static_cast<std::uint64_t>(m_nUnitRows));
    const std::uint64_t maxBuffer = nMaxBuffer != 0 ? nMaxBuffer : kStripBufferBytes;
    // At least one unit, so that a row longer than the limit can still be decoded, and at most one
    // strip, as Load does not fill across strips. Rows of 3000 bytes would fit 349 times in the
    // default buffer; with 64 units a strip, 64 are taken. The inner max keeps the upper bound of
    // the clamp from falling below the lower one.
    const std::uint64_t units = std::clamp<std::uint64_t>(maxBuffer / m_nRowSize, 1, std::max<std::uint64_t>(m_nUnitsPerStrip, 1));
    m_nCapacity = units * m_nRowSize;
    m_buffer.resize(static_cast<std::size_t>(m_nCapacity));
    m_bValid = true;
}

bool CStripedStream::IsValid() const {
    return m_bValid && CSamplesStream::IsValid();
}

bool CStripedStream::Reset() {
    m_nCurrent = m_nFirst;
    m_nUnitsDone = 0;
    m_nUnitsLeftInStrip = 0;
    // Dropped before the base Reset, which would otherwise rewind a decoder that is no longer
    // wanted. The next Load opens the first strip again.
    m_pInner = nullptr;
    return CSamplesStream::Reset();
}

// Refills m_buffer from the current strip, opening the next one when it is used up. Returns false
// when all units are delivered, the strips run out, no decoder can be made or not one whole unit
// was read.
bool CStripedStream::Load() {
    if (m_nUnitsDone >= m_nUnitsTotal)
        return false;
    if (!m_pInner || m_nUnitsLeftInStrip == 0) {
        m_pInner = nullptr;
        if (m_nCurrent >= m_nEnd)
            return false;
        // Advances before anything can fail, so a strip without a decoder is not tried again.
        const int index = m_nCurrent++;
        CImage* image = m_pImage.Get();
        const std::int64_t rowsPerStrip = image->GetRowsPerStrip();
        const std::int64_t rowsBefore = static_cast<std::int64_t>(m_nUnitsDone) * m_nUnitRows;
        // The decoder is told the true row count of a last, shorter strip: height 100 with 16 rows
        // a strip leaves 4 for the seventh. m_nUnitsDone counts from nFirst, so this also holds
        // within one plane.
        const std::int64_t rows = std::clamp<std::int64_t>(image->GetHeight() - rowsBefore, 1, rowsPerStrip);
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> window(
            image->CreateWindow(m_pOffsets[index], m_pByteCounts[index]));
        m_pInner = image->CreateDecodeFilter(window, image->GetWidth(), static_cast<int>(rows));
        if (!m_pInner)
            return false;
        // CreateDecodeFilter hands over one reference; the pointer took another.
        m_pInner->Release();
        m_nUnitsLeftInStrip = std::min(m_nUnitsPerStrip, m_nUnitsTotal - m_nUnitsDone);
    }
    // A strip larger than the buffer is read over several calls, with the decoder staying open
    // between them.
    const std::uint64_t want = std::min(m_nCapacity / m_nRowSize, m_nUnitsLeftInStrip);
    const std::size_t got = m_pInner->ReadAll(m_buffer.data(), static_cast<std::size_t>(want * m_nRowSize));
    // Rounds down, so a partial unit at the end of a short read is discarded.
    const std::uint64_t units = got / m_nRowSize;
    m_nCursor = 0;
    m_nFill = units * m_nRowSize;
    m_nUnitsDone += units;
    // A short read ends the strip, so the next call opens another one instead of asking a drained
    // decoder again.
    m_nUnitsLeftInStrip = units < want ? 0 : m_nUnitsLeftInStrip - units;
    if (m_nUnitsLeftInStrip == 0)
        m_pInner = nullptr;
    return units > 0;
}

std::size_t CStripedStream::OnRead(unsigned char* buffer, std::size_t n) {
    if (!m_bValid || buffer == nullptr || n < m_nRowSize)
        return 0;
    std::size_t done = 0;
    while (n - done >= m_nRowSize) {
        if (m_nCursor >= m_nFill && !Load())
            break;
        // Copies as many units at once as both sides allow. With 10 left in the buffer and room
        // for 4, it copies 4 and the cursor keeps the other 6 for the next call.
        const std::uint64_t rows = std::min<std::uint64_t>((m_nFill - m_nCursor) / m_nRowSize,
                                                           (n - done) / m_nRowSize);
        const std::size_t bytes = static_cast<std::size_t>(rows * m_nRowSize);
        std::memcpy(buffer + done, m_buffer.data() + m_nCursor, bytes);
        m_nCursor += bytes;
        done += bytes;
    }
    m_nPosition += done;
    return done;
}

// ---- CTiledStream ----

CTiledStream::CTiledStream(CImage* pImage) : CSamplesStream(pImage, nullptr) {
    if (!CSamplesStream::IsValid())
        return;
    m_nTileWidth = pImage->GetTileWidth();
    m_nTileLength = pImage->GetTileLength();
    m_nTileCount = pImage->GetTileCount();
    // Sizes are bounded here, before they enter the products below.
    if (m_nTileWidth <= 0 || m_nTileLength <= 0 || m_nTileCount <= 0 ||
        m_nTileWidth > BSE::GetLimit(BSE::ELimit::ImageWidth) ||
        m_nTileLength > BSE::GetLimit(BSE::ELimit::ImageHeight))
        return;
    m_pOffsets = pImage->GetTileOffsets();
    m_pByteCounts = pImage->GetTileByteCounts();
    m_nUnitRows = pImage->GetUnitRows();
    // Tiles at the right and lower edges are stored whole, so the counts round up: width 1000 with
    // tiles of 256 needs 4 across.
    m_nTilesAcross = CeilDiv(static_cast<std::uint64_t>(pImage->GetWidth()), static_cast<std::uint64_t>(m_nTileWidth));
    m_nTilesDown = CeilDiv(static_cast<std::uint64_t>(pImage->GetHeight()), static_cast<std::uint64_t>(m_nTileLength));
    m_nTileRowBytes = pImage->GetUnitSize(m_nTileWidth);
    m_nTileUnits = CeilDiv(static_cast<std::uint64_t>(m_nTileLength), static_cast<std::uint64_t>(m_nUnitRows));
    m_nUnits = CeilDiv(static_cast<std::uint64_t>(pImage->GetHeight()), static_cast<std::uint64_t>(m_nUnitRows));
    m_nRowSize = pImage->GetUnitSize(pImage->GetWidth());
    // OnRead copies m_nRowSize bytes out of a line made of tiles side by side, so the image row
    // must not be longer than that line.
    if (m_nTileRowBytes == 0 || m_nRowSize == 0 || m_nRowSize > m_nTileRowBytes * m_nTilesAcross)
        return;
    // Dividing back shows whether the product wrapped in 64 bits. Both tests have to come before
    // the resize that uses the value.
    const std::uint64_t band = m_nTileRowBytes * m_nTileUnits * m_nTilesAcross;
    if (band / m_nTileUnits / m_nTilesAcross != m_nTileRowBytes ||
        band > static_cast<std::uint64_t>(BSE::GetLimit(BSE::ELimit::DecoderMemory) / 4))
        return;
    m_nCapacity = band;
    m_buffer.resize(static_cast<std::size_t>(band));
    m_bValid = true;
    Reset();
}

bool CTiledStream::IsValid() const {
    return m_bValid && CSamplesStream::IsValid();
}

bool CTiledStream::Reset() {
    m_nCurrentTile = 0;
    m_pInner = nullptr;
    return CSamplesStream::Reset();
}

// Decodes one row of tiles into m_buffer, laid out as lines of stride bytes in which tile c starts
// at c * m_nTileRowBytes. Returns false only when no tiles are left.
bool CTiledStream::LoadBand() {
    if (m_nCurrentTile >= m_nTileCount)
        return false;
    CImage* image = m_pImage.Get();
    // Cleared first, so that a missing or short tile shows as zeros and not as pixels of the band
    // before.
    std::fill(m_buffer.begin(), m_buffer.end(), 0);
    const std::uint64_t stride = m_nTilesAcross * m_nTileRowBytes;
    for (std::uint64_t c = 0; c < m_nTilesAcross && m_nCurrentTile < m_nTileCount; ++c) {
        const int index = m_nCurrentTile++;
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> window(
            image->CreateWindow(m_pOffsets[index], m_pByteCounts[index]));
        m_pInner = image->CreateDecodeFilter(window, m_nTileWidth, m_nTileLength);
        // A tile without a decoder is skipped, while the next one still goes to its own column.
        if (!m_pInner)
            continue;
        m_pInner->Release();
        for (std::uint64_t r = 0; r < m_nTileUnits; ++r) {
            unsigned char* dst = m_buffer.data() + r * stride + c * m_nTileRowBytes;
            if (m_pInner->ReadAll(dst, static_cast<std::size_t>(m_nTileRowBytes)) < m_nTileRowBytes)
                break;
        }
    }
    m_pInner = nullptr;
    m_nCursor = 0;
    // The whole band counts as filled even where tiles failed, so the rows after them keep their
    // place.
    m_nFill = m_nCapacity;
    return true;
}

std::size_t CTiledStream::OnRead(unsigned char* buffer, std::size_t n) {
    if (!m_bValid || buffer == nullptr || n < m_nRowSize)
        return 0;
    // This method adds whole rows to m_nPosition, so the division gives the next row.
    std::uint64_t row = m_nPosition / m_nRowSize;
    std::size_t done = 0;
    const std::uint64_t stride = m_nTilesAcross * m_nTileRowBytes;
    // The last band can hold more lines than the image has left: with one row a unit, height 300
    // and tiles of 256 load 512 lines, and this bound stops at 300.
    while (n - done >= m_nRowSize && row < m_nUnits) {
        if (m_nCursor >= m_nFill && !LoadBand())
            break;
        std::memcpy(buffer + done, m_buffer.data() + m_nCursor, static_cast<std::size_t>(m_nRowSize));
        // Steps by the full line, not by m_nRowSize, to pass over the padding right of the image.
        m_nCursor += stride;
        done += m_nRowSize;
        ++row;
    }
    m_nPosition += done;
    return done;
}

// ---- CPlanarStream ----

CPlanarStream::CPlanarStream(CImage* pImage) : CSamplesStream(pImage, nullptr) {
    if (!CSamplesStream::IsValid())
        return;
    m_nWidth = pImage->GetWidth();
    m_nBitsPerSample = pImage->GetBitsPerSample();
    m_nPlanes = pImage->GetSamplesPerPixel();
    const int strips = pImage->GetStripCount();
    if (m_nPlanes < 1 || m_nPlanes > kMaxPlanes)
        return;
    const int perPlane = strips / m_nPlanes;
    // Planes follow one another in the strip list, so the count must divide evenly: 12 strips for
    // 3 planes give 0-3, 4-7 and 8-11.
    if (perPlane == 0 || strips % m_nPlanes != 0)
        return;
    if (m_nBitsPerSample % 8 != 0 && m_nPlanes > 8)
        return;
    // Each plane pads its row to a byte, while the interleaved row is padded once. Width 5 with 3
    // planes of 4 bits takes 3 bytes per plane, 9 in m_buffer, but 8 in the output.
    const std::uint64_t planeRow = (static_cast<std::uint64_t>(m_nWidth) * m_nBitsPerSample + 7) / 8;
    // Holds the size of one plane's row, not of the whole buffer; OnRead uses it as such.
    m_nCapacity = planeRow;
    m_buffer.resize(static_cast<std::size_t>(planeRow * m_nPlanes));
    m_nRowSize = (static_cast<std::uint64_t>(m_nPlanes) * m_nWidth * m_nBitsPerSample + 7) / 8;
    // The planes share about 1 MiB of buffers, with at least one row each.
    const std::uint64_t planeBuffer = std::max<std::uint64_t>(planeRow, (1u << 20) / m_nPlanes);
    m_planes.resize(static_cast<std::size_t>(m_nPlanes));
    for (int j = 0; j < m_nPlanes; ++j) {
        m_planes[static_cast<std::size_t>(j)] =
            new CStripedStream(pImage, j * perPlane, perPlane, planeRow, planeBuffer);
        // A pixel needs a sample from each plane, so one invalid plane makes the whole stream
        // invalid.
        if (!m_planes[static_cast<std::size_t>(j)]->IsValid())
            return;
    }
    m_bValid = true;
}

CPlanarStream::~CPlanarStream() = default;

bool CPlanarStream::IsValid() const {
    return m_bValid && CSamplesStream::IsValid();
}

bool CPlanarStream::Reset() {
    // Planes are rewound together because OnRead takes the same row from each. The null test
    // covers entries left unset when the constructor returned early.
    for (auto& plane : m_planes)
        if (plane)
            plane->Reset();
    return CSamplesStream::Reset();
}

std::size_t CPlanarStream::OnRead(unsigned char* buffer, std::size_t n) {
    if (!m_bValid || buffer == nullptr || n < m_nRowSize)
        return 0;
    std::size_t done = 0;
    const std::size_t planeRow = static_cast<std::size_t>(m_nCapacity);
    const std::size_t planes = static_cast<std::size_t>(m_nPlanes);
    while (n - done >= m_nRowSize) {
        for (std::size_t j = 0; j < planes; ++j) {
            // An output row is built only after each plane has delivered its part. A plane that
            // runs out ends the image, and the rows already finished are still counted.
            if (m_planes[j]->Read(m_buffer.data() + j * planeRow, planeRow) < planeRow) {
                m_nPosition += done;
                return done;
            }
        }
        unsigned char* out = buffer + done;
        const std::size_t width = static_cast<std::size_t>(m_nWidth);
        if (m_nBitsPerSample % 8 == 0) {
            const std::size_t bytes = static_cast<std::size_t>(m_nBitsPerSample / 8);
            for (std::size_t x = 0; x < width; ++x)
                for (std::size_t j = 0; j < planes; ++j) {
                    // Takes one sample from each plane in turn, so three 8-bit planes become
                    // RGBRGB. The bytes within a sample keep their order.
                    std::memcpy(out, m_buffer.data() + j * planeRow + x * bytes, bytes);
                    out += bytes;
                }
        } else {
            // Bit interleaving: each plane's sample bits in turn, most significant first;
            // the row ends on a byte boundary.
            std::memset(out, 0, static_cast<std::size_t>(m_nRowSize));
            std::uint64_t outBit = 0;
            const int bits = m_nBitsPerSample;
            for (std::size_t x = 0; x < width; ++x)
                for (std::size_t j = 0; j < planes; ++j) {
                    const unsigned char* src = m_buffer.data() + j * planeRow;
                    const std::uint64_t first = static_cast<std::uint64_t>(x) * bits;
                    for (int b = 0; b < bits; ++b, ++outBit) {
                        const std::uint64_t at = first + static_cast<std::uint64_t>(b);
                        // Bits count from the top of each byte: bit 10 is in byte 1 and needs a
                        // shift of 5. Set bits are only ORed in, which is why the row is zeroed
                        // first.
                        if ((src[at >> 3] >> (7 - (at & 7))) & 1)
                            out[outBit >> 3] |= static_cast<unsigned char>(0x80 >> (outBit & 7));
                    }
                }
        }
        done += static_cast<std::size_t>(m_nRowSize);
    }
    m_nPosition += done;
    return done;
}

// ---- CUnpackStream ----

CUnpackStream::CUnpackStream(BSE::IBasicStream<unsigned char>* pSource, CImage* pImage)
    : CSamplesStream(pImage, pSource) {
    if (!CSamplesStream::IsValid() || BSE::IsNull(pSource))
        return;
    m_nBitsPerSample = pImage->GetBitsPerSample();
    // Other depths leave the reader unset, so OnRead returns 0.
    if (m_nBitsPerSample < 1 || m_nBitsPerSample > 16) {
        m_nRowSize = 0;
        return;
    }
    // Also the largest sample value, by which OnRead divides when scaling.
    m_nMask = (1u << m_nBitsPerSample) - 1;
    // The source holds interleaved rows (the planar stream interleaves separate planes).
    m_nSamplesPerRow = static_cast<std::uint64_t>(pImage->GetWidth()) *
                       static_cast<std::uint64_t>(pImage->GetSamplesPerPixel());
    m_bPalette = pImage->GetPhotometric() == ePhotometricPalette;
    m_pReader = new BSE::CBufferedInputStream(pSource, false, 8192);
}

bool CUnpackStream::Reset() {
    // Bits left from a half-used byte must go too, or the first samples after the rewind would be
    // shifted.
    m_nBitsHeld = 0;
    m_nAccumulator = 0;
    m_nSampleIndex = 0;
    m_nPosition = 0;
    return m_pReader ? m_pReader->Reset() : false;
}

std::size_t CUnpackStream::GetBlockSize() {
    if (!m_pImage || !m_pImage->IsValid())
        return 0;
    // Sized for three bytes a pixel. Width 100 and height 10 give 10 rows, 3000 bytes, although 27
    // rows would fit in 8192.
    const std::uint64_t r = 3 * static_cast<std::uint64_t>(m_pImage->GetWidth());
    const std::uint64_t q = r == 0 ? 0 : 8192 / r;
    if (q == 0)
        return static_cast<std::size_t>(r);
    const std::uint64_t h = static_cast<std::uint64_t>(m_pImage->GetHeight());
    return static_cast<std::size_t>(r * (h != 0 && h < q ? h : q));
}

// Writes one byte a sample and may stop anywhere in a row; the accumulator, the number of held
// bits and the sample index carry over to the next call.
std::size_t CUnpackStream::OnRead(unsigned char* buffer, std::size_t n) {
    if (!m_pReader || buffer == nullptr || m_nSamplesPerRow == 0)
        return 0;
    BSE::CBufferedInputStream* in = m_pReader.Get();
    std::size_t done = 0;
    while (done < n) {
        while (m_nBitsHeld < m_nBitsPerSample) {
            const int b = in->ReadByte();
            if (b < 0) {
                m_nPosition += done;
                return done;
            }
            // Older bits move up and the new byte enters below. At most 15 bits are held before
            // this, so 23 are the most and 32 suffice.
            m_nAccumulator = (m_nAccumulator << 8) | static_cast<std::uint32_t>(b);
            m_nBitsHeld += 8;
        }
        // The oldest bits are the highest: with 4-bit samples and 0xA7 held, this pass gives 0xA
        // and the next 0x7.
        const std::uint32_t value = (m_nAccumulator >> (m_nBitsHeld - m_nBitsPerSample)) & m_nMask;
        m_nBitsHeld -= m_nBitsPerSample;
        m_nAccumulator &= (m_nBitsHeld >= 32) ? 0xFFFFFFFFu : ((1u << m_nBitsHeld) - 1);
        // Palette indexes keep their value, as scaling would pick other entries. Other samples are
        // stretched to 0-255: a 4-bit 7 gives 7 * 255 / 15 = 119.
        buffer[done++] = static_cast<unsigned char>(m_bPalette ? value : value * 255 / m_nMask);
        // Rows start on a byte boundary, so bits left at a row's end are padding: 3 samples of 4
        // bits use 12 of 16 bits, and the last 4 are dropped.
        if (++m_nSampleIndex == m_nSamplesPerRow) {
            m_nSampleIndex = 0;
            m_nBitsHeld = 0;
            m_nAccumulator = 0;
        }
    }
    m_nPosition += done;
    return done;
}

// ---- CIntegerSampleStream ----

namespace {

// The byte at the lowest address is 1 on a little-endian host and 0 on a big-endian one.
bool HostIsBigEndian() {
    const std::uint16_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return first == 0;
}

} // namespace

CIntegerSampleStream::CIntegerSampleStream(BSE::IBasicStream<unsigned char>* pSource, CImage* pImage)
    : BSE::CBufferedInputStream(pSource, false, 8192), m_pImage(pImage) {
    m_bHostBigEndian = HostIsBigEndian();
    if (!m_pImage)
        return;
    m_bBigEndian = m_pImage->IsBigEndian();
    m_nBitsPerSample = m_pImage->GetBitsPerSample();
    // A depth of 64 is set apart because shifting a 64-bit value by 64 is undefined. IsValid and
    // Read take a mask of 0 as a depth they cannot handle.
    if (m_nBitsPerSample >= 1 && m_nBitsPerSample <= 64)
        m_nMask = m_nBitsPerSample == 64 ? ~0ull : ((1ull << m_nBitsPerSample) - 1);
    m_nSamplesPerRow = static_cast<std::uint64_t>(std::max(m_pImage->GetWidth(), 0)) *
                       static_cast<std::uint64_t>(std::max(m_pImage->GetSamplesPerPixel(), 0));
}

CIntegerSampleStream::~CIntegerSampleStream() = default;

bool CIntegerSampleStream::IsValid() const {
    return m_pImage && m_pImage->IsValid() && m_nMask != 0 && m_nSamplesPerRow != 0 &&
           BSE::CBufferedInputStream::IsValid();
}

std::int64_t CIntegerSampleStream::GetLength() {
    if (!m_pImage)
        return 0;
    // Each sample comes out as two bytes, whatever its stored depth.
    return static_cast<std::int64_t>(m_nSamplesPerRow * 2 *
                                     static_cast<std::uint64_t>(std::max(m_pImage->GetHeight(), 0)));
}

bool CIntegerSampleStream::Reset() {
    // Cleared together with the held bits, because Read derives the place in the row from m_nPos.
    m_nPos = 0;
    m_nAccumulator = 0;
    m_nBitsHeld = 0;
    return BSE::CBufferedInputStream::Reset();
}

std::size_t CIntegerSampleStream::GetBlockSize() {
    const std::size_t b = static_cast<std::size_t>(std::max(m_nBitsPerSample / 8, 1));
    return b * std::max<std::size_t>(1, 8192 / b);
}

std::ptrdiff_t CIntegerSampleStream::ReadEx(unsigned char* buffer, std::size_t n) {
    return static_cast<std::ptrdiff_t>(Read(buffer, n));
}

std::size_t CIntegerSampleStream::Read(unsigned char* buffer, std::size_t n) {
    // PeekByte looks for the end before a sample is begun. From here on Read returns all of n, and
    // the end shows as 0 at the next call.
    if (buffer == nullptr || n < 2 || m_nMask == 0 || m_nSamplesPerRow == 0 || PeekByte() < 0)
        return 0;
    // Only whole two-byte samples are written, so a request for 7 bytes yields 6.
    n &= ~static_cast<std::size_t>(1);
    const int bits = m_nBitsPerSample;
    // Two output bytes stand for one sample: position 1000 with 300 samples a row is sample 500,
    // index 200 in its row.
    std::uint64_t sampleIndex = (m_nPos / 2) % m_nSamplesPerRow;
    auto byte = [this]() -> std::uint64_t {
        const int b = ReadByte();
        // Data that ends within a request is filled up with 0xFF bytes.
        return b < 0 ? 0xFFu : static_cast<std::uint64_t>(b);
    };
    for (std::size_t i = 0; i < n; i += 2) {
        std::uint32_t value;
        // These depths fill whole bytes in the file's byte order, so they bypass the accumulator.
        if (bits == 16 || bits == 32) {
            const int count = bits / 8;
            std::uint64_t v = 0;
            if (m_bBigEndian) {
                for (int k = 0; k < count; ++k)
                    v = (v << 8) | byte();
            } else {
                for (int k = 0; k < count; ++k)
                    v |= byte() << (8 * k);
            }
            // A 32-bit sample keeps its upper half: 0x12345678 gives 0x1234.
            value = static_cast<std::uint32_t>(bits == 16 ? v : v >> 16);
        } else if (bits == 64) {
            unsigned char raw[8];
            for (unsigned char& c : raw)
                c = static_cast<unsigned char>(byte());
            // The bytes are put into the host's order before they are copied into a double.
            if (m_bBigEndian != m_bHostBigEndian)
                std::reverse(raw, raw + 8);
            double d;
            std::memcpy(&d, raw, 8);
            const double x = d * 65535.0 / 511.0;
            // The negated test also sends NaN to 0, as comparisons with NaN are false. Both bounds
            // come before the cast, which is undefined outside the target's range.
            value = !(x > 0) ? 0 : x > 65535 ? 65535u : static_cast<std::uint32_t>(x);
        } else {
            while (m_nBitsHeld < bits) {
                m_nAccumulator = (m_nAccumulator << 8) | byte();
                m_nBitsHeld += 8;
            }
            // With 12-bit samples the bytes 0xAB 0xCD give 0xABC and leave 0xD for the next one.
            const std::uint64_t v = (m_nAccumulator >> (m_nBitsHeld - bits)) & m_nMask;
            m_nBitsHeld -= bits;
            m_nAccumulator &= (1ull << m_nBitsHeld) - 1;
            // Below 16 bits the largest value maps to 65535: a 4-bit 8 gives 8 * 65535 / 15 =
            // 34952. Deeper samples keep their top 16 bits.
            value = bits < 16 ? static_cast<std::uint32_t>(v * 65535 / m_nMask)
                              : static_cast<std::uint32_t>(v >> (bits - 16));
            // Drops the padding at the row's end. The byte-aligned depths have none and do not
            // need the index.
            if (++sampleIndex == m_nSamplesPerRow) {
                sampleIndex = 0;
                m_nAccumulator = 0;
                m_nBitsHeld = 0;
            }
        }
        // Output is high byte first, whatever the order of the file or the host.
        buffer[i] = static_cast<unsigned char>(value >> 8);
        buffer[i + 1] = static_cast<unsigned char>(value);
    }
    m_nPos += n;
    return n;
}

} // namespace TIFF
