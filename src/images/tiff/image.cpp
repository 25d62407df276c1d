/*
 * Turns one TIFF directory into an image description and gives its pixel data as streams. Read
 * fills the fields from the tags, settles contradictions between them and collects the strip or
 * tile tables. GetSamplesStream and GetEncodedStream both ask IsValid first, then give decoded
 * samples or the compressed data as stored. CreateDecodeFilter builds the chain of filters for one
 * piece of data, and CopyFrom takes over another page in whichever of the two forms is available.
 * Input is read through the buffered stream of the owning document, so an image without a document
 * can read nothing.
 */
#include "images/tiff/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/errorcontext.h"
#include "base/trace.h"
#include "images/tiff/jpegcopier.h"
#include "images/tiff/jpegscan.h"
#include "images/tiff/document.h"
#include "images/tiff/packbits.h"
#include "images/tiff/samplefilters.h"
#include "images/tiff/samplestreams.h"
#include "streams/ccittfax.h"
#include "streams/dct.h"
#include "streams/embeddedstream.h"
#include "streams/flate.h"
#include "streams/jbig2.h"
#include "streams/jpx.h"
#include "base/limits.h"
#include "streams/lzw.h"
#include "streams/memorystream.h"
#include "streams/streamerrorhandler.h"

namespace TIFF {

namespace {

using Stream = BSE::IBasicStream<unsigned char>;
using StreamPtr = BSE::CObjectPtr<Stream>;

// Strips or tiles may claim at most this many bytes of data in all (overlapping pieces
// could otherwise make a small file decode its bytes again and again).
std::uint64_t MaxPieceBytes(std::int64_t fileLength) {
    // The fixed 16 MiB leaves room for small files: a file of 1 MiB may claim 8 + 16 = 24 MiB. A
    // negative length counts as 0.
    return 8 * static_cast<std::uint64_t>(std::max<std::int64_t>(fileLength, 0)) + (16u << 20);
}

// An infinity or NaN becomes 0, so the unit scaling in Read and later comparisons work with
// ordinary numbers.
double Finite(double x) {
    return std::isfinite(x) ? x : 0.0;
}

} // namespace

CImage::CImage(CDocument* pDocument)
    : m_dictionary(pDocument != nullptr ? pDocument->GetErrorContext() : nullptr), m_pDocument(pDocument) {}

BSE::CBufferedInputStream* CImage::GetInput() const {
    return m_pDocument != nullptr ? m_pDocument->GetInputStream() : nullptr;
}

bool CImage::IsBigEndian() const {
    const BSE::CBufferedInputStream* in = GetInput();
    return in != nullptr && in->m_bBigEndian;
}

// Gives 0 for a missing tag, an unreadable value and a stored 0 alike; where the difference
// matters, callers ask Find as well.
std::int32_t CImage::GetTagValue(std::uint16_t tag) const {
    const SEntry* e = m_dictionary.Find(tag);
    std::int32_t v = 0;
    if (e == nullptr || !e->GetIntegers(GetInput(), 1, &v))
        return 0;
    return v;
}

// Reads a whole table of integers and returns how many were read; nMax 0 sets no limit. On failure
// the table is empty, so its size and the result agree.
int CImage::ReadTable(std::uint16_t tag, int nMax, std::vector<std::uint32_t>& table) const {
    table.clear();
    const SEntry* e = m_dictionary.Find(tag);
    BSE::CBufferedInputStream* in = GetInput();
    if (e == nullptr || e->m_nCount <= 0 || in == nullptr)
        return 0;
    std::int64_t count = e->m_nCount;
    // The count is only a claim of the file, so it is cut to what fits before the end, ahead of
    // the allocation: LONG values at offset 900 of a 1000-byte file can be 25 at most. Inline
    // values need no such check.
    if (e->GetOutOfLineBytes() > 0) {
        const std::int64_t length = in->GetLength();
        const std::int64_t available = length > static_cast<std::int64_t>(e->m_nValue)
                                           ? (length - static_cast<std::int64_t>(e->m_nValue)) / GetTypeSize(e->m_nType)
                                           : 0;
        count = std::min(count, available);
    }
    if (nMax > 0)
        count = std::min<std::int64_t>(count, nMax);
    if (count <= 0)
        return 0;
    table.resize(static_cast<std::size_t>(count));
    // The values are stored through a signed pointer but kept as unsigned, so an offset of 2 GiB
    // or more stays a large positive number instead of turning negative.
    if (!e->GetIntegers(in, static_cast<int>(count), reinterpret_cast<std::int32_t*>(table.data()))) {
        table.clear();
        return 0;
    }
    return static_cast<int>(count);
}

// Values beyond kMaxExtraSamples are dropped. Clearing resets only the count and leaves the array
// as it was, so readers must go by the count.
void CImage::SetExtraSamples(const std::int32_t* pValues, int nCount) {
    if (pValues == nullptr || nCount <= 0) {
        m_nExtraSamplesCount = 0;
        return;
    }
    m_nExtraSamplesCount = std::min(nCount, kMaxExtraSamples);
    std::copy(pValues, pValues + m_nExtraSamplesCount, m_aExtraSamples);
}

const std::int32_t* CImage::GetColorMap() const {
    return m_colorMap.empty() ? nullptr : m_colorMap.data();
}

void CImage::ReadColorMap() {
    m_colorMap.clear();
    // Any other depth leaves the map empty, and IsWithinLimits then refuses a palette image.
    if (m_nBitsPerSample < 1 || m_nBitsPerSample > kMaxPaletteBits)
        return;
    // The map holds the first component of each color, then the second ones, then the third. With
    // 4 bits that is 16 entries and 48 values, and the second component of color 5 is at 16 + 5 =
    // 21.
    const std::size_t entries = std::size_t(1) << m_nBitsPerSample;
    m_colorMap.assign(3 * entries, 0);
    const SEntry* e = m_dictionary.Find(eTagColorMap);
    if (e != nullptr) {
        std::vector<std::uint32_t> values;
        // A table that is too short leaves the remaining values at the 0 assigned above.
        const int n = ReadTable(eTagColorMap, static_cast<int>(3 * entries), values);
        for (int i = 0; i < n; ++i)
            m_colorMap[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(values[static_cast<std::size_t>(i)] & 0xFFFF);
        return;
    }
    BSE_TRACE("D", "TIFF::CDictionary", "Missing color map tag");
    // A gray ramp over the full 16-bit range, so that the high bytes read as gray levels.
    const std::size_t top = entries - 1;
    // With 4 bits top is 15 and level is i * 4369, so color 1 gets 0x1111 and color 15 gets
    // 0xFFFF.
    for (std::size_t i = 0; i < entries; ++i) {
        const std::int32_t level = top == 0 ? 0 : static_cast<std::int32_t>(i * 65535 / top);
        m_colorMap[i] = m_colorMap[entries + i] = m_colorMap[2 * entries + i] = level;
    }
}

// Fails only when the directory cannot be read or old-style JPEG data cannot be extracted; other
// odd values are left to IsValid. Fields such as the strip count keep their former value when
// their tag is missing, so a new image is made for each directory. The order matters: the depth
// must be known before the color map, and the piece tables before ProbeJPEG.
bool CImage::Read(std::uint64_t nOffset) {
    BSE::CBufferedInputStream* in = GetInput();
    if (in == nullptr || !m_dictionary.Read(in, nOffset))
        return false;
    m_nWidth = GetTagValue(eTagImageWidth);
    m_nHeight = GetTagValue(eTagImageLength);
    m_nCompression = GetTagValue(eTagCompression);
    m_nPhotometric = GetTagValue(eTagPhotometric);
    {
        std::int32_t bits[8] = {};
        const SEntry* e = m_dictionary.Find(eTagBitsPerSample);
        if (e != nullptr)
            e->GetIntegers(in, 8, bits);
        // TIFF's default is 1 bit. Up to eight values are requested, but the first one stands for
        // all samples.
        m_nBitsPerSample = bits[0] != 0 ? bits[0] : 1;
    }
    m_nSamplesPerPixel = GetTagValue(eTagSamplesPerPixel);
    if (m_nSamplesPerPixel == 0)
        m_nSamplesPerPixel = 1;
    std::fill(std::begin(m_aExtraSamples), std::end(m_aExtraSamples), 0);
    m_nExtraSamplesCount = 0;
    if (const SEntry* e = m_dictionary.Find(eTagExtraSamples); e != nullptr && e->m_nCount > 0) {
        // The count stands even if the values cannot be read; the extra samples then have type 0,
        // unspecified.
        m_nExtraSamplesCount = std::min(e->m_nCount, kMaxExtraSamples);
        if (!e->GetIntegers(in, kMaxExtraSamples, m_aExtraSamples))
            std::fill(std::begin(m_aExtraSamples), std::end(m_aExtraSamples), 0);
    }
    m_nFillOrder = m_dictionary.Find(eTagFillOrder) != nullptr ? GetTagValue(eTagFillOrder) : 0;

    bool bilevel = false;
    switch (m_nPhotometric) {
    case ePhotometricWhiteIsZero:
    case ePhotometricBlackIsZero:
        // Three samples without extra ones cannot be gray. A missing photometric tag reads as 0,
        // WhiteIsZero, and so comes here too, which is why the entry may have to be created.
        if (m_nSamplesPerPixel == 3 && m_nExtraSamplesCount == 0) {
            BSE_TRACE("D", "CImage::Read", "Wrong photometric tag. Should be RGB.");
            m_nPhotometric = ePhotometricRGB;
            SEntry* e = m_dictionary.Find(eTagPhotometric);
            if (e == nullptr) {
                m_dictionary.Add(eTagPhotometric, eTypeShort);
                // Add appends at the end, so the table must be sorted again; sorting moves
                // entries, and the pointer has to be looked up afresh.
                m_dictionary.Sort();
                e = m_dictionary.Find(eTagPhotometric);
            }
            e->m_nValue = ePhotometricRGB;
            e->m_nCount = 1;
        } else if (m_nBitsPerSample == 1) {
            bilevel = true;
        }
        break;
    case ePhotometricRGB:
        // Here the file counted only its extra samples: 1 sample with 1 extra is taken as 1 + 3 =
        // 4.
        if (m_nSamplesPerPixel == m_nExtraSamplesCount) {
            m_nSamplesPerPixel = m_nExtraSamplesCount + 3;
        } else if (m_nSamplesPerPixel - m_nExtraSamplesCount != 3) {
            // Otherwise SamplesPerPixel decides: 4 samples without an ExtraSamples tag give 1
            // extra of type 0. With 2 samples the count becomes 0, and IsValid refuses the image
            // because 2 is not 0 + 3.
            const int count = std::clamp(m_nSamplesPerPixel - 3, 0, kMaxExtraSamples);
            for (int i = m_nExtraSamplesCount; i < count; ++i)
                m_aExtraSamples[i] = 0;
            m_nExtraSamplesCount = count;
        }
        break;
    case ePhotometricPalette:
        ReadColorMap();
        break;
    case ePhotometricMask:
        m_nBitsPerSample = 1;
        bilevel = true;
        break;
    default:
        break;
    }
    if (bilevel) {
        // Bilevel images have one sample whatever the tag says, and the fax options are read only
        // for them.
        m_nSamplesPerPixel = 1;
        if (m_nCompression == eCompressionCCITTT4)
            m_nT4Options = GetTagValue(eTagT4Options);
        else if (m_nCompression == eCompressionCCITTT6)
            m_nT6Options = GetTagValue(eTagT6Options);
    }

    // Strips, then tiles (which win).
    if (m_dictionary.Find(eTagStripOffsets) != nullptr && m_dictionary.Find(eTagStripByteCounts) != nullptr) {
        ReadTable(eTagStripOffsets, 0, m_stripOffsets);
        ReadTable(eTagStripByteCounts, 0, m_stripByteCounts);
        // The two tables may differ in length. The shorter one counts, and the resizing below cuts
        // both to it, so an index under the count is good for either.
        m_nStripCount = static_cast<int>(std::min(m_stripOffsets.size(), m_stripByteCounts.size()));
    }
    m_nTileWidth = GetTagValue(eTagTileWidth);
    const std::int32_t tileLength = GetTagValue(eTagTileLength);
    if (tileLength != 0 && m_nTileWidth != 0) {
        m_nTileLength = tileLength;
        if (m_dictionary.Find(eTagTileOffsets) != nullptr && m_dictionary.Find(eTagTileByteCounts) != nullptr) {
            ReadTable(eTagTileOffsets, 0, m_tileOffsets);
            ReadTable(eTagTileByteCounts, static_cast<int>(m_tileOffsets.size()), m_tileByteCounts);
            m_nTileCount = static_cast<int>(std::min(m_tileOffsets.size(), m_tileByteCounts.size()));
            // The strips are dropped so that only one layout remains; elsewhere a strip count
            // other than 0 takes precedence over tiles.
            m_nStripCount = 0;
            m_stripOffsets.clear();
            m_stripByteCounts.clear();
        } else if (m_nStripCount != 0) {
            // The file gives tile dimensions but lists its pieces under the strip tags, so the
            // strip tables are taken as tile tables.
            m_tileOffsets.swap(m_stripOffsets);
            m_tileByteCounts.swap(m_stripByteCounts);
            m_nTileCount = m_nStripCount;
            m_nStripCount = 0;
        }
    } else {
        m_nTileWidth = m_nTileLength = 0;
    }
    m_stripOffsets.resize(static_cast<std::size_t>(m_nStripCount));
    m_stripByteCounts.resize(static_cast<std::size_t>(m_nStripCount));
    m_tileOffsets.resize(static_cast<std::size_t>(m_nTileCount));
    m_tileByteCounts.resize(static_cast<std::size_t>(m_nTileCount));

    // Rows per strip, within 1 and the height.
    std::int64_t rows = m_nTileCount != 0 ? m_nTileLength : m_nHeight;
    // A single piece needs no RowsPerStrip: the tile length or the full height serves.
    if (m_nStripCount > 1 || m_nTileCount > 1) {
        // Unsigned, so that 0xFFFFFFFF, TIFF's way of saying one strip for everything, is a huge
        // number and not -1; the clamp below turns it into the height. Without the tag the rows
        // are shared out, rounded up: 100 rows in 3 strips give (100 + 2) / 3 = 34.
        const std::uint32_t value = static_cast<std::uint32_t>(GetTagValue(eTagRowsPerStrip));
        if (value != 0)
            rows = value;
        else if (m_nStripCount > 1)
            rows = (static_cast<std::int64_t>(m_nHeight) + m_nStripCount - 1) / m_nStripCount;
        else
            rows = m_nTileLength;
    }
    // The upper bound is at least 1 even for a height of 0 or less, since std::clamp needs its
    // bounds in order.
    m_nRowsPerStrip = static_cast<int>(std::clamp<std::int64_t>(rows, 1, std::max(m_nHeight, 1)));

    if (const SEntry* e = m_dictionary.Find(eTagPageNumber)) {
        std::int32_t pair[2] = {0, 0};
        e->GetIntegers(in, 2, pair);
        m_aPageNumber[0] = static_cast<std::uint32_t>(pair[0]);
        m_aPageNumber[1] = static_cast<std::uint32_t>(pair[1]);
    }
    m_nNewSubfileType = GetTagValue(eTagNewSubfileType);
    if (const SEntry* e = m_dictionary.Find(eTagImageLayer)) {
        std::int32_t pair[2] = {0, 0};
        e->GetIntegers(in, 2, pair);
        m_aImageLayer[0] = static_cast<std::uint32_t>(pair[0]);
        m_aImageLayer[1] = static_cast<std::uint32_t>(pair[1]);
    }
    m_nResolutionUnit = GetTagValue(eTagResolutionUnit);
    auto real = [&](std::uint16_t tag) {
        const SEntry* e = m_dictionary.Find(tag);
        return e != nullptr ? Finite(e->GetReal(in)) : 0.0;
    };
    m_dXResolution = real(eTagXResolution);
    m_dYResolution = real(eTagYResolution);
    m_dXPosition = real(eTagXPosition);
    m_dYPosition = real(eTagYPosition);
    if (m_nResolutionUnit == 3) {
        // Unit 3 is the centimetre: 118 dots per centimetre become about 300 per inch.
        m_dXResolution *= 2.54;
        m_dYResolution *= 2.54;
        m_dXPosition *= 2.54;
        m_dYPosition *= 2.54;
    }
    m_nOrientation = GetTagValue(eTagOrientation);
    m_nPredictor = GetTagValue(eTagPredictor);
    // With a single sample both planar layouts are the same, so the tag is ignored.
    m_nPlanarConfiguration = m_nSamplesPerPixel > 1 ? GetTagValue(eTagPlanarConfig) : 0;
    if (const SEntry* e = m_dictionary.Find(eTagSubIFDs); e != nullptr && e->m_nCount > 0) {
        m_nSubIFDCount = std::min(e->m_nCount, kMaxSubIFDs);
        if (!e->GetIntegers(in, m_nSubIFDCount, m_aSubIFDs))
            m_nSubIFDCount = 0;
    }

    switch (m_nCompression) {
    case eCompressionOJPEG:
        if (m_nSamplesPerPixel == 3) {
            // The tags do not settle whether three samples are RGB or YCbCr, so the JPEG data are
            // run through the copier without an output, just to learn their color transform.
            CJPEGExtractor extractor(this);
            Stream* jpeg = extractor.GetStream();
            if (jpeg == nullptr)
                return false;
            CJPEGCopier copier(this);
            jpeg->Reset();
            copier.Copy(nullptr, jpeg);
            if (copier.m_nColorTransform != 0)
                m_nPhotometric = ePhotometricYCbCr;
        }
        [[fallthrough]];
    case eCompressionJPEG:
        // A missing photometric tag also reads as WhiteIsZero and is corrected here, for both
        // kinds of JPEG.
        if (m_nPhotometric == ePhotometricWhiteIsZero) {
            BSE_TRACE("D", "CImage::Read", "Wrong photometric tag. Should be black_is_zero.");
            m_nPhotometric = ePhotometricBlackIsZero;
        }
        // Without the tag the sample count is merely the default of 1, so it is taken from the
        // JPEG data instead.
        if (m_nCompression == eCompressionJPEG && m_dictionary.Find(eTagSamplesPerPixel) == nullptr)
            ProbeJPEG();
        break;
    case 0:
        BSE_TRACE("D", "CImage::Read", "Missing compression tag");
        m_nCompression = eCompressionNone;
        break;
    default:
        break;
    }
    return true;
}

// Gives the stored data as one stream, which is possible only when a single strip or tile holds
// the whole image; null otherwise.
BSE::IBasicStream<unsigned char>* CImage::SinglePieceWindow() const {
    if (m_nStripCount == 1)
        return CreateWindow(m_stripOffsets[0], m_stripByteCounts[0]);
    if (m_nStripCount == 0 && m_nTileCount == 1)
        return CreateWindow(m_tileOffsets[0], m_tileByteCounts[0]);
    return nullptr;
}

// Takes photometric and sample count from the JPEG header. An image in several pieces is left as
// the tags describe it.
void CImage::ProbeJPEG() {
    StreamPtr window(SinglePieceWindow());
    if (!window)
        return;
    StreamPtr tables;
    if (const SEntry* e = m_dictionary.Find(eTagJPEGTables))
        tables = CreateWindow(e->m_nValue, static_cast<std::uint32_t>(std::max(e->m_nCount, 0)));
    // The filter is built only for what it leaves in params; no samples are read from it.
    BSE::CDCTParameters params;
    params.m_iColorTransform = m_nPhotometric == ePhotometricYCbCr ? 1 : 0;
    BSE::CObjectPtr<BSE::CDCTDecodeFilter> dct(
        new BSE::CDCTDecodeFilter(window, params, m_pDocument->GetErrorContext(), tables));
    switch (params.m_iColorSpace) {
    case BSE::eDCTGray:
        m_nPhotometric = ePhotometricBlackIsZero;
        m_nSamplesPerPixel = 1;
        break;
    case BSE::eDCTRGB:
    case BSE::eDCTYCbCr:
        m_nSamplesPerPixel = 3;
        m_nPhotometric = params.m_iColorTransform == 1 ? ePhotometricYCbCr : ePhotometricRGB;
        break;
    case BSE::eDCTCMYK:
    case BSE::eDCTYCCK:
        m_nPhotometric = ePhotometricSeparated;
        m_nSamplesPerPixel = 4;
        break;
    default:
        break;
    }
}

// Without a usable tag the TIFF default of 2 by 2 holds. False for factors other than 1, 2 and 4;
// h and v then hold the rejected values, or the defaults if the tag could not be read.
bool CImage::GetSubsampling(int& h, int& v) const {
    h = 2;
    v = 2;
    if (const SEntry* e = m_dictionary.Find(eTagYCbCrSubSampling); e != nullptr && e->m_nCount == 2) {
        std::int32_t pair[2] = {0, 0};
        if (!e->GetIntegers(GetInput(), 2, pair))
            return false;
        h = pair[0];
        v = pair[1];
    }
    auto ok = [](int s) { return s == 1 || s == 2 || s == 4; };
    return ok(h) && ok(v);
}

namespace {

// JPEG data carry their subsampling inside the compressed stream, so only the other compressions
// use TIFF's packed units of h * v luminance samples followed by two chroma samples.
bool SubsampledYCbCr(int photometric, int compression) {
    return photometric == ePhotometricYCbCr && compression != eCompressionJPEG &&
           compression != eCompressionOJPEG;
}

} // namespace

std::uint64_t CImage::GetRowSize() const {
    const std::uint64_t width = static_cast<std::uint64_t>(std::max(m_nWidth, 0));
    if (SubsampledYCbCr(m_nPhotometric, m_nCompression)) {
        std::uint64_t n = 4;
        if (const SEntry* e = m_dictionary.Find(eTagYCbCrSubSampling); e != nullptr && e->m_nCount == 2) {
            std::int32_t pair[2] = {0, 0};
            e->GetIntegers(GetInput(), 2, pair);
            n = static_cast<std::uint64_t>(std::max(pair[0], 0)) * static_cast<std::uint64_t>(std::max(pair[1], 0));
        }
        // An average over the rows of a unit, rounded up: at 2 by 2 a width of 100 gives (600 + 3)
        // / 4 = 150 bytes. A factor of 0 gives 0 and avoids the division.
        return n == 0 ? 0 : (width * (n + 2) + n - 1) / n;
    }
    return GetUnitSize(m_nWidth);
}

// Bytes of one stored row for the given columns, which may be a tile's width. For subsampled data
// it is one row of units, covering GetUnitRows pixel rows: 5 columns at 2 by 2 make 3 units of 6
// bytes, 18 in all. Unusable subsampling gives 0, which IsWithinLimits refuses.
std::uint64_t CImage::GetUnitSize(int nColumns) const {
    const std::uint64_t columns = static_cast<std::uint64_t>(std::max(nColumns, 0));
    if (SubsampledYCbCr(m_nPhotometric, m_nCompression)) {
        int h, v;
        if (!GetSubsampling(h, v))
            return 0;
        return (columns + static_cast<std::uint64_t>(h) - 1) / static_cast<std::uint64_t>(h) *
               static_cast<std::uint64_t>(h * v + 2);
    }
    // With separate planes a row holds one sample per pixel. Rows end on a whole byte: 10 columns
    // of 1 bit take 17 / 8 = 2 bytes.
    const std::uint64_t samples = m_nPlanarConfiguration == 2 ? 1 : static_cast<std::uint64_t>(std::max(m_nSamplesPerPixel, 0));
    const std::uint64_t bits = static_cast<std::uint64_t>(std::max(m_nBitsPerSample, 0));
    return (columns * bits * samples + 7) / 8;
}

int CImage::GetUnitRows() const {
    int h, v;
    if (SubsampledYCbCr(m_nPhotometric, m_nCompression) && GetSubsampling(h, v))
        return v;
    return 1;
}

bool CImage::IsWithinLimits() const {
    if (m_nWidth > BSE::GetLimit(BSE::ELimit::ImageWidth) || m_nHeight > BSE::GetLimit(BSE::ELimit::ImageHeight) ||
        static_cast<std::int64_t>(m_nWidth) * m_nHeight > BSE::GetLimit(BSE::ELimit::ImagePixels))
        return false;
    // Must come before GetUnitSize: with these bounds columns * bits * samples stays below 2^53
    // and cannot overflow its 64 bits.
    if (m_nBitsPerSample > 64 || m_nSamplesPerPixel > 0xFFFF)
        return false;
    const std::uint64_t row = GetUnitSize(m_nWidth) * static_cast<std::uint64_t>(GetUnitRows());
    if (row == 0 || row > static_cast<std::uint64_t>(BSE::GetLimit(BSE::ELimit::BufferSize)))
        return false;
    if (m_nPhotometric == ePhotometricPalette && m_colorMap.empty())
        return false;
    // Pieces that claim more data than the file can give many times over.
    const BSE::CBufferedInputStream* in = GetInput();
    const std::int64_t length = in != nullptr ? const_cast<BSE::CBufferedInputStream*>(in)->GetLength() : 0;
    const std::vector<std::uint32_t>& offsets = m_nStripCount != 0 ? m_stripOffsets : m_tileOffsets;
    const std::vector<std::uint32_t>& counts = m_nStripCount != 0 ? m_stripByteCounts : m_tileByteCounts;
    // Only bytes the file can supply are added: in a 1000-byte file a piece at 900 that claims
    // 5000 adds 100, and one that starts past the end adds nothing. What remains large is many
    // pieces over the same bytes.
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < offsets.size() && i < counts.size(); ++i)
        if (offsets[i] < static_cast<std::uint64_t>(std::max<std::int64_t>(length, 0)))
            total += std::min<std::uint64_t>(counts[i], static_cast<std::uint64_t>(length) - offsets[i]);
    return total <= MaxPieceBytes(length);
}

bool CImage::IsValid() const {
    if (m_nWidth <= 0 || m_nHeight <= 0 || m_nSamplesPerPixel <= 0 || m_nBitsPerSample <= 0 ||
        m_nPhotometric < 0 || m_nPhotometric > 8)
        return false;
    // The color model fixes how many samples must remain beside the extra ones. Separated images
    // may have any positive number, as their inks vary.
    switch (m_nPhotometric) {
    case ePhotometricWhiteIsZero:
    case ePhotometricBlackIsZero:
    case ePhotometricPalette:
        if (m_nSamplesPerPixel != m_nExtraSamplesCount + 1)
            return false;
        break;
    case ePhotometricRGB:
        if (m_nSamplesPerPixel != m_nExtraSamplesCount + 3)
            return false;
        break;
    case ePhotometricMask:
        if (m_nBitsPerSample != 1 || m_nSamplesPerPixel != 1)
            return false;
        break;
    case ePhotometricSeparated:
        break;
    case ePhotometricYCbCr:
    case ePhotometricCIELab:
        if (m_nBitsPerSample != 8 || m_nSamplesPerPixel != m_nExtraSamplesCount + 3)
            return false;
        break;
    default:
        return false;
    }
    switch (m_nCompression) {
    case eCompressionNone:
    case eCompressionLZW:
    case eCompressionDeflate:
    case eCompressionPackBits:
    case eCompressionAdobeDeflate:
    case eCompressionJPEG2000:
        break;
    // These methods code black and white only, so another depth contradicts the compression tag.
    case eCompressionCCITTRLE:
    case eCompressionCCITTT4:
    case eCompressionCCITTT6:
    case eCompressionJBIG2:
        if (m_nBitsPerSample != 1)
            return false;
        break;
    case eCompressionOJPEG:
    case eCompressionJPEG:
        if (m_nBitsPerSample != 8)
            return false;
        break;
    default:
        return false;
    }
    if (m_nStripCount == 0 && m_nTileCount == 0)
        return false;
    return IsWithinLimits();
}

// An empty piece still gives a stream, so null means only that there is no input.
BSE::IBasicStream<unsigned char>* CImage::CreateWindow(std::uint32_t offset, std::uint32_t length) const {
    BSE::CBufferedInputStream* in = GetInput();
    if (in == nullptr)
        return nullptr;
    if (length == 0)
        return new BSE::CMemoryStream(std::size_t(0), std::size_t(0));
    return new BSE::CEmbeddedStream(in, offset, length);
}

// Builds the decoder for one strip, tile or plane from its raw data: first the bit order, then the
// decompression, then the predictor. Column or row counts of 0 or less stand for the full image
// size.
BSE::IBasicStream<unsigned char>* CImage::CreateDecodeFilter(BSE::IBasicStream<unsigned char>* pRaw,
                                                             int nColumns, int nRows) {
    if (BSE::IsNull(pRaw) || m_pDocument == nullptr)
        return nullptr;
    const int columns = nColumns > 0 ? nColumns : m_nWidth;
    const int rows = nRows > 0 ? nRows : m_nHeight;
    BSE::IErrorContext* context = m_pDocument->GetErrorContext();
    // New objects start without references, so the raw stream is held from here on; if no filter
    // takes it over, it goes away when this function returns.
    StreamPtr source(pRaw);
    // FillOrder 2 stores the bits of each byte in reverse. They are turned here, so the decoders
    // below can expect the most significant bit first.
    if (m_nFillOrder == 2)
        source = new CSwapBitsFilter(source);
    StreamPtr result;
    // Used for LZW and Flate only. Predictor 2 stores differences between neighbouring pixels, so
    // the filter must know where a row of this piece ends; hence the size for columns and not for
    // the image width.
    auto predicted = [&](Stream* decoder) -> Stream* {
        if (m_nPredictor != 2)
            return decoder;
        StreamPtr hold(decoder);
        return new CPredictorDecodeFilter(this, hold, GetUnitSize(columns));
    };
    switch (m_nCompression) {
    case eCompressionNone:
        result = source;
        break;
    case eCompressionCCITTRLE:
    case eCompressionCCITTT4:
    case eCompressionCCITTT6: {
        BSE::CCCITTFaxParameters p;
        p.m_iColumns = columns;
        p.m_iRows = rows;
        // Black comes out as 1, as in WhiteIsZero samples.
        p.m_bBlackIs1 = true;
        p.m_bLSBFirst = false;
        p.m_bEndOfBlock = false;
        if (m_nCompression == eCompressionCCITTRLE) {
            // K = 0 means purely one-dimensional coding; in this variant rows have no end-of-line
            // codes and start on byte boundaries.
            p.m_iK = 0;
            p.m_bEndOfLine = false;
            p.m_bRowEndByteAlign = true;
        } else if (m_nCompression == eCompressionCCITTT4) {
            // Bit 0 of the options allows two-dimensional rows. The K values follow the fax
            // resolutions: 196 lines per inch gives 4, 98 gives 2. Bit 2 says that fill bits make
            // the end-of-line codes finish on a byte boundary.
            p.m_iK = (m_nT4Options & 1) ? (m_dYResolution > 150 ? 4 : 2) : 0;
            p.m_bEndOfLine = true;
            p.m_bRowEndByteAlign = (m_nT4Options & 4) != 0;
        } else {
            // A negative K means purely two-dimensional coding, as T.6 has it.
            p.m_iK = -1;
            p.m_bEndOfLine = false;
            p.m_bRowEndByteAlign = false;
        }
        result = new BSE::CCCITTFaxDecodeFilter(source, p, context);
        break;
    }
    case eCompressionLZW: {
        BSE::CLZWParameters p;
        // TIFF's LZW widens its codes one code early; without this the decoder would lose step at
        // the first change of width.
        p.m_iEarlyChange = 1;
        p.m_iLiteralSize = 8;
        result = predicted(new BSE::CLZWDecodeFilter(source, p, context));
        break;
    }
    case eCompressionJPEG: {
        // Pieces may leave out the quantization and Huffman tables they share; the decoder then
        // gets them from the JPEGTables entry.
        StreamPtr tables;
        if (const SEntry* e = m_dictionary.Find(eTagJPEGTables))
            tables = CreateWindow(e->m_nValue, static_cast<std::uint32_t>(std::max(e->m_nCount, 0)));
        BSE::CDCTParameters p;
        p.m_iColorTransform = m_nPhotometric == ePhotometricYCbCr ? 1 : 0;
        result = new BSE::CDCTDecodeFilter(source, p, context, tables);
        break;
    }
    case eCompressionDeflate:
    case eCompressionAdobeDeflate:
        result = predicted(new BSE::CFlateDecodeFilter(source, context, false));
        break;
    case eCompressionPackBits:
        result = new CPackBitsDecodeFilter(source, context);
        break;
    case eCompressionJPEG2000: {
        BSE::CJPXParameters p;
        result = new BSE::CJPXDecodeFilter(source, p, context);
        break;
    }
    case eCompressionJBIG2: {
        BSE::CJBIG2Parameters p;
        result = new BSE::CJBIG2DecodeFilter(source, p, context);
        break;
    }
    default:
        return nullptr;
    }
    // Detach hands the stream on without releasing it; otherwise the local pointer would destroy
    // it on return.
    return result.Detach();
}

BSE::IBasicStream<unsigned char>* CImage::GetSamplesStream() {
    if (!IsValid())
        return nullptr;
    StreamPtr stream;
    // Old-style JPEG data are spread over several tags, so the extractor supplies one JPEG stream
    // for the whole image, and the strip and tile streams are not used.
    if (m_nCompression == eCompressionOJPEG) {
        CJPEGExtractor extractor(this);
        Stream* jpeg = extractor.GetStream();
        if (jpeg == nullptr)
            return nullptr;
        jpeg->Reset();
        BSE::CDCTParameters p;
        p.m_iColorTransform = m_nPhotometric == ePhotometricYCbCr ? 1 : 0;
        stream = new BSE::CDCTDecodeFilter(jpeg, p, m_pDocument->GetErrorContext());
        return stream.Detach();
    }
    // Tested first, because an image with separate planes has strips or tiles as well.
    if (m_nPlanarConfiguration == 2 && m_nSamplesPerPixel > 1)
        stream = new CPlanarStream(this);
    else if (m_nStripCount > 0)
        stream = new CStripedStream(this, 0, 0);
    else if (m_nTileCount > 0)
        stream = new CTiledStream(this);
    else
        return nullptr;
    if (SubsampledYCbCr(m_nPhotometric, m_nCompression))
        stream = new CYCbCrDecodeFilter(stream, this);
    return stream.Detach();
}

// Decodes the data once as a trial and throws the samples away, to find out whether the compressed
// stream can be passed on as it is. The source is reset before success is reported, so the caller
// can read it from the start.
bool CImage::CheckEncodedStream(BSE::IBasicStream<unsigned char>* pSource) {
    BSE::CStreamErrorHandler handler(nullptr);
    handler.SetThreshold(0x8000);
    // Declared after the handler, so it is destroyed first; the decoder holds a pointer to the
    // handler.
    StreamPtr decoder;
    switch (m_nCompression) {
    case eCompressionCCITTT6: {
        BSE::CCCITTFaxParameters p;
        p.m_iK = -1;
        p.m_iColumns = m_nWidth;
        decoder = new BSE::CCCITTFaxDecodeFilter(pSource, p, &handler);
        break;
    }
    case eCompressionOJPEG:
    case eCompressionJPEG: {
        BSE::CDCTParameters p;
        p.m_bStrict = true;
        decoder = new BSE::CDCTDecodeFilter(pSource, p, &handler);
        break;
    }
    case eCompressionJPEG2000: {
        BSE::CJPXParameters p;
        p.m_iCheckFlags = 0x1B;
        decoder = new BSE::CJPXDecodeFilter(pSource, p, &handler);
        // The flags go in and come back: the bits of 0x1B must still be set and those of 0xC0
        // clear once the filter is built, or the data are refused.
        if ((p.m_iCheckFlags & 0xDB) != 0x1B)
            return false;
        break;
    }
    case eCompressionJBIG2: {
        BSE::CJBIG2Parameters p;
        decoder = new BSE::CJBIG2DecodeFilter(pSource, p, &handler);
        break;
    }
    default:
        break;
    }
    if (!decoder || !decoder->IsValid() || !decoder->Reset())
        return pSource->Reset();
    // The decoded size with each row rounded up to whole bytes: 1728 by 2200 pixels of 1 bit need
    // 216 * 2200 = 475200 bytes.
    const std::uint64_t need = static_cast<std::uint64_t>(m_nHeight) *
                               ((static_cast<std::uint64_t>(m_nWidth) * m_nSamplesPerPixel * m_nBitsPerSample + 7) / 8);
    std::vector<unsigned char> block(std::max<std::size_t>(decoder->GetBlockSize(), 4096));
    std::uint64_t total = 0;
    for (;;) {
        const std::ptrdiff_t got = decoder->ReadEx(block.data(), block.size());
        // Looked at after each block, because a decoder may report an error and still return data.
        const std::uint32_t codes = handler.GetReportedCodes();
        if (got < 0 || (codes & 0x80008000u) != 0)
            return false;
        if (got == 0)
            break;
        total += static_cast<std::uint64_t>(got);
        // Once all rows are there the rest is not decoded, so data after the image do not count
        // against it.
        if (total >= need && need != 0)
            break;
    }
    // The decoder lets go of the source before the source is set back to its start.
    decoder = nullptr;
    return total >= need && pSource->Reset();
}

// Gives the compressed data for use without decoding, or null when that will not do; CopyFrom then
// falls back to decoded samples. Extra samples rule it out, as does data in more than one piece,
// except for old-style JPEG, which is rebuilt as one stream.
BSE::IBasicStream<unsigned char>* CImage::GetEncodedStream() {
    if (m_nExtraSamplesCount > 0 || !IsValid())
        return nullptr;
    StreamPtr source;
    switch (m_nCompression) {
    case eCompressionCCITTT6:
    case eCompressionJPEG2000:
    case eCompressionJBIG2:
        source = SinglePieceWindow();
        break;
    case eCompressionJPEG:
        // With a separate table entry the piece by itself is not a complete JPEG stream.
        if (m_dictionary.Find(eTagJPEGTables) == nullptr)
            source = SinglePieceWindow();
        break;
    case eCompressionOJPEG: {
        if (m_nFillOrder == 2)
            return nullptr;
        CJPEGExtractor extractor(this);
        Stream* jpeg = extractor.GetStream();
        if (jpeg == nullptr || !jpeg->Reset())
            return nullptr;
        BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(std::size_t(0), std::size_t(0)));
        {
            // JPEG's marker fields are big-endian whatever the order of the TIFF file. The
            // explicit Flush brings the last buffered bytes into memory and shows a failed write;
            // only then may the memory be reset for reading.
            BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(memory, true));
            CJPEGCopier copier(this);
            if (!copier.Copy(out, jpeg) || !out->Flush())
                return nullptr;
        }
        memory->Reset();
        source = memory.Get();
        break;
    }
    default:
        return nullptr;
    }
    if (!source)
        return nullptr;
    // Swapped before the check, so the trial decoding sees the same bytes as the receiver.
    if (m_nFillOrder == 2)
        source = new CSwapBitsFilter(source);
    if (!CheckEncodedStream(source))
        return nullptr;
    return source.Detach();
}

BSE::IBasicStream<unsigned char>* CImage::GetTagStream(std::uint16_t tag) {
    const SEntry* e = m_dictionary.Find(tag);
    if (e == nullptr || e->m_nCount <= 0)
        return nullptr;
    StreamPtr window;
    if (e->m_nCount <= 4) {
        unsigned char bytes[4];
        // The value word holds its first byte in the most significant position: count 3 and value
        // 0x41424300 give the bytes 41 42 43, whatever the byte order of the file.
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<unsigned char>(e->m_nValue >> (24 - 8 * i));
        window = new BSE::CMemoryStream(bytes, static_cast<std::size_t>(e->m_nCount));
    } else {
        window = CreateWindow(e->m_nValue, static_cast<std::uint32_t>(e->m_nCount));
    }
    return window.Detach();
}

bool CImage::SetTagStream(std::uint16_t tag, std::uint16_t type, BSE::IBasicStream<unsigned char>* pStream) {
    BSE::CBufferedOutputStream* out = m_pDocument != nullptr ? m_pDocument->GetOutputStream() : nullptr;
    if (BSE::IsNull(pStream) || !pStream->IsValid() || out == nullptr || !pStream->Reset())
        return false;
    const std::int64_t start = out->Tell();
    if (!out->CopyFrom(pStream))
        return false;
    const std::int64_t copied = out->Tell() - start;
    // The start must fit the 32-bit value word and the length the signed count. The bytes are
    // already in the output by then; on failure no entry points to them.
    if (start < 0 || start > 0xFFFFFFFF || copied > 0x7FFFFFFF)
        return false;
    SEntry* e = m_dictionary.Find(tag);
    if (e == nullptr) {
        m_dictionary.Add(tag, type);
        // Sorting keeps the directory in tag order but moves entries, so the new one is looked up
        // again.
        m_dictionary.Sort();
        e = m_dictionary.Find(tag);
    }
    e->m_nType = type;
    e->m_nCount = static_cast<std::int32_t>(copied);
    e->m_nValue = static_cast<std::uint32_t>(start);
    return true;
}

CIntegerSampleStream* CImage::CreateIntegerSampleStream(BSE::IBasicStream<unsigned char>* pSource) {
    return new CIntegerSampleStream(pSource, this);
}

namespace {

struct SKind {
    int m_nKind, m_nPhotometric, m_nCompression, m_nBits, m_nSamples;
};

// Columns as in SKind, with TIFF's own codes: {7, 3, 5, 8, 1} is a palette image with LZW and one
// 8-bit sample. Kinds 2, 3 and 4 share the same settings, T.6 fax at 1 bit.
constexpr SKind kKinds[] = {
    {2, 0, 4, 1, 1}, {3, 0, 4, 1, 1}, {4, 0, 4, 1, 1}, {5, 1, 5, 8, 1}, {6, 8, 5, 8, 3},
    {7, 3, 5, 8, 1}, {8, 2, 5, 8, 3}, {9, 5, 5, 8, 4}, {10, 6, 5, 8, 3},
};

} // namespace

// An unknown kind leaves the fields unchanged.
void CImage::SetImageKind(int kind) {
    for (const SKind& k : kKinds)
        if (k.m_nKind == kind) {
            m_nPhotometric = k.m_nPhotometric;
            m_nCompression = k.m_nCompression;
            m_nBitsPerSample = k.m_nBits;
            m_nSamplesPerPixel = k.m_nSamples;
            return;
        }
}

// Not an exact inverse of SetImageKind: 3 and 4 come back as 2, and gray of any depth but 1 is 5.
// Compression and extra samples play no part.
int CImage::GetImageKind() const {
    switch (m_nPhotometric) {
    case ePhotometricWhiteIsZero:
    case ePhotometricBlackIsZero:
        return m_nBitsPerSample == 1 ? 2 : 5;
    case ePhotometricMask:
        return 2;
    case ePhotometricCIELab:
        return 6;
    case ePhotometricPalette:
        return 7;
    case ePhotometricRGB:
        return 8;
    case ePhotometricSeparated:
        return 9;
    case ePhotometricYCbCr:
        return 10;
    default:
        return 0;
    }
}

// Takes over the description of another page and its data, compressed if possible and allowed,
// else decoded. m_bSamplesNeedEncoding records which of the two m_pData holds, so the description
// and the data must be changed together.
bool CImage::CopyFrom(CImage* pPage, bool bDecode) {
    if (pPage == nullptr)
        return false;
    m_dXResolution = pPage->GetXResolution();
    m_dYResolution = pPage->GetYResolution();
    m_nWidth = pPage->GetWidth();
    m_nHeight = pPage->GetHeight();
    m_nSamplesPerPixel = pPage->GetSamplesPerPixel();
    m_nExtraSamplesCount = pPage->GetExtraSamplesCount();
    m_nBitsPerSample = pPage->GetBitsPerSample();
    m_nT4Options = pPage->m_nT4Options;
    m_nT6Options = pPage->m_nT6Options;
    m_nNewSubfileType = pPage->m_nNewSubfileType;
    m_aImageLayer[0] = pPage->m_aImageLayer[0];
    m_aImageLayer[1] = pPage->m_aImageLayer[1];
    m_nPredictor = pPage->m_nPredictor;
    m_nOrientation = pPage->m_nOrientation;
    m_nPlanarConfiguration = pPage->m_nPlanarConfiguration;
    // Read has already turned the resolutions into dots per inch, so the unit is 2, the inch,
    // whatever the source had.
    m_nResolutionUnit = 2;
    // GetEncodedStream has already undone a reversed bit order, so the new image uses the normal
    // one.
    m_nFillOrder = 0;
    m_nPhotometric = pPage->GetPhotometric();
    m_colorMap.clear();
    if (m_nPhotometric == ePhotometricPalette && m_nBitsPerSample >= 1 && m_nBitsPerSample <= kMaxPaletteBits) {
        // The length matches what ReadColorMap allocates: three runs of 2^bits values.
        if (const std::int32_t* map = pPage->GetColorMap())
            m_colorMap.assign(map, map + 3 * (std::size_t(1) << m_nBitsPerSample));
    }
    m_nCompression = pPage->GetCompression();
    SetExtraSamples(pPage->GetExtraSamples(), pPage->GetExtraSamplesCount());
    if (!bDecode) {
        m_pData = nullptr;
        m_pData.Attach(pPage->GetEncodedStream());
        m_bSamplesNeedEncoding = false;
        if (m_pData)
            return true;
    }
    m_pData = nullptr;
    m_pData.Attach(pPage->GetSamplesStream());
    // Either decoding was asked for or the compressed data could not be used. The samples now come
    // without predictor and as interleaved pixels, so the fields that described the stored form
    // are cleared.
    m_bSamplesNeedEncoding = true;
    m_nPredictor = 0;
    m_nFillOrder = 0;
    m_nPlanarConfiguration = 0;
    // The decoders turn YCbCr into RGB, so the new image must be labelled with what the samples
    // are now.
    if (m_nPhotometric == ePhotometricYCbCr)
        m_nPhotometric = ePhotometricRGB;
    return true;
}

// Takes the offset at once, so pImage must already have its place in the file.
bool CImage::AddSubIFD(CImage* pImage) {
    if (pImage == nullptr || m_nSubIFDCount >= kMaxSubIFDs)
        return false;
    m_aSubIFDs[m_nSubIFDCount++] = static_cast<std::int32_t>(pImage->GetDictionary().GetOffset());
    return true;
}

bool CImage::SetNextIFD(CImage* pImage) {
    if (pImage == nullptr)
        return false;
    // Only changes the dictionary in memory, so it has to happen before this image's directory is
    // written.
    m_dictionary.SetNextIFDOffset(pImage->GetDictionary().GetOffset());
    return true;
}

CImage* CImage::GetSubImage(int index) {
    if (index < 0 || index >= m_nSubIFDCount || m_pDocument == nullptr)
        return nullptr;
    // The offset is stored as a signed number; going through the unsigned type first brings back
    // offsets of 2 GiB and more, which would otherwise be negative and be refused.
    const std::uint64_t offset =
        m_pDocument->CheckIFDOffset(static_cast<std::int64_t>(static_cast<std::uint32_t>(m_aSubIFDs[index])));
    if (offset == 0)
        return nullptr;
    // The pointer owns the new image while it is read, so a failed read frees it; on success
    // Detach passes it to the caller.
    BSE::CObjectPtr<CImage> image(new CImage(m_pDocument));
    if (!image->Read(offset))
        return nullptr;
    return image.Detach();
}

// Follows the link of this directory directly and gives the caller a new image. The document's
// page cursor and its map of numbered directories are neither used nor changed.
CImage* CImage::GetNextImage() {
    const std::uint64_t next = m_dictionary.GetNextIFDOffset();
    if (next == 0 || m_pDocument == nullptr || m_pDocument->CheckIFDOffset(static_cast<std::int64_t>(next)) == 0)
        return nullptr;
    BSE::CObjectPtr<CImage> image(new CImage(m_pDocument));
    if (!image->Read(next))
        return nullptr;
    return image.Detach();
}

} // namespace TIFF
