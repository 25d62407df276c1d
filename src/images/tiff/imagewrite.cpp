// Writing one image of a TIFF file: the strips (encoded with the image's Compression or
// copied as stored), or the JPEG data through the stream copier, then the directory.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/trace.h"
#include "images/tiff/jpegcopier.h"
#include "images/tiff/document.h"
#include "images/tiff/image.h"
#include "images/tiff/packbits.h"
#include "images/tiff/samplefilters.h"
#include "streams/ccittfax.h"
#include "streams/dct.h"
#include "streams/embeddedstream.h"
#include "streams/flate.h"
#include "streams/jpx.h"
#include "streams/lzw.h"
#include "streams/memorystream.h"

namespace TIFF {

namespace {

using Stream = BSE::IBasicStream<unsigned char>;
using StreamPtr = BSE::CObjectPtr<Stream>;

// Copies nBytes of the source to the destination in pieces of nRow bytes (whole rows for
// the row-based encoders); false when the source ends early or a write falls short.
bool CopyRows(Stream* pSource, Stream* pDestination, std::uint64_t nBytes, std::uint64_t nRow) {
    // A row size of zero is refused because the loop below would then take nothing off nBytes and
    // never end. The upper bound of 1 GiB keeps a damaged width from asking for a huge buffer.
    if (nRow == 0 || nRow > (std::uint64_t(1) << 30))
        return false;
    std::vector<unsigned char> row(static_cast<std::size_t>(nRow));
    while (nBytes > 0) {
        // The last piece may be shorter than a row: 250 bytes with rows of 100 go over as 100, 100
        // and 50.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(nBytes, nRow));
        if (pSource->ReadAll(row.data(), want) != want)
            return false;
        if (!pDestination->WriteAll(row.data(), want))
            return false;
        nBytes -= want;
    }
    return true;
}

// Adds an entry with one value. No output is passed, since a single SHORT fits the value word of
// the entry and nothing has to be stored outside it.
bool AddShort(CDictionary& d, std::uint16_t tag, std::int32_t value) {
    SEntry* e = d.Add(tag, eTypeShort);
    return e != nullptr && e->SetIntegers(nullptr, 1, &value);
}

bool AddLong(CDictionary& d, std::uint16_t tag, std::int32_t value) {
    SEntry* e = d.Add(tag, eTypeLong);
    return e != nullptr && e->SetIntegers(nullptr, 1, &value);
}

// Values that do not fit the value word are written to the output at once.
bool AddValues(CDictionary& d, BSE::CBufferedOutputStream* out, std::uint16_t tag, std::uint16_t type,
               const std::int32_t* values, int n) {
    // TIFF wants values stored outside the entry to begin on an even offset, so at offset 1001 one
    // zero byte is written and the values start at 1002. The test runs before it is known whether
    // the values need space outside the entry; a pad byte in front of values that fit is harmless.
    if ((out->Tell() & 1) != 0 && !out->WriteByte(0))
        return false;
    SEntry* e = d.Add(tag, type);
    return e != nullptr && e->SetIntegers(out, n, values);
}

// Adds one of the strip tables as LONG values. The copy is needed because entries take signed
// 32-bit integers while the tables are kept unsigned.
bool AddTable(CDictionary& d, BSE::CBufferedOutputStream* out, std::uint16_t tag,
              const std::vector<std::uint32_t>& table) {
    std::vector<std::int32_t> values(table.begin(), table.end());
    return AddValues(d, out, tag, eTypeLong, values.data(), static_cast<int>(values.size()));
}

} // namespace

// Appends the next strip to the output and records its offset and length. The first call fixes the
// strip layout and rewinds the source; later calls must pass the same source, which continues
// where the last strip stopped. The caller repeats the call until m_nStripsWritten reaches
// m_nStripCount. On failure the counter stays as it was, though bytes may already have gone to the
// output, so the image can't simply be continued.
bool CImage::WriteStrip(BSE::IBasicStream<unsigned char>* pSource, bool bEncode) {
    BSE::CBufferedOutputStream* out = m_pDocument != nullptr ? m_pDocument->GetOutputStream() : nullptr;
    if (out == nullptr || BSE::IsNull(pSource) || m_nHeight <= 0)
        return false;
    if (m_nStripsWritten == 0) {
        // Data stored as it is has no known row boundaries, so it can only become one strip that
        // covers the full height. A missing or oversized row count also falls back to one strip.
        if (m_nRowsPerStrip <= 0 || m_nRowsPerStrip > m_nHeight || !bEncode)
            m_nRowsPerStrip = m_nHeight;
        // Rounds up so that a partial strip at the end is counted: 100 rows at 32 per strip give
        // (100 + 31) / 32 = 4 strips.
        m_nStripCount = (m_nHeight + m_nRowsPerStrip - 1) / m_nRowsPerStrip;
        m_stripOffsets.assign(static_cast<std::size_t>(m_nStripCount), 0);
        m_stripByteCounts.assign(static_cast<std::size_t>(m_nStripCount), 0);
    }
    // A call beyond the last strip fails before a byte is written; it would otherwise index past
    // the end of the two tables.
    if (m_nStripsWritten >= m_nStripCount)
        return false;
    if ((out->Tell() & 1) != 0 && !out->WriteByte(0))
        return false;
    // Taken after the pad byte, so that the recorded offset points at the first data byte and the
    // length leaves the padding out.
    const std::int64_t start = out->Tell();
    // The source is read on from strip to strip: only the first strip starts it anew.
    if (m_nStripsWritten == 0 && !pSource->Reset())
        return false;
    if (!bEncode) {
        if (!out->CopyFrom(pSource))
            return false;
    } else {
        const std::uint64_t rowSize = GetRowSize();
        const int index = m_nStripsWritten;
        // The last strip holds what is left: with 100 rows at 32 per strip, index 3 gives min(32,
        // 100 - 96) = 4 rows.
        const int rows = std::min(m_nRowsPerStrip, m_nHeight - index * m_nRowsPerStrip);
        BSE::IErrorContext* context = m_pDocument->GetErrorContext();
        // The encoders write to a stream of their own, so they get a window onto the output that
        // begins at this strip. Without compression the window itself takes the encoder's place.
        StreamPtr window(new BSE::CEmbeddedStream(out, start, 0));
        StreamPtr encoder;
        switch (m_nCompression) {
        case eCompressionCCITTRLE:
        case eCompressionCCITTT4:
        case eCompressionCCITTT6: {
            BSE::CCCITTFaxParameters p;
            p.m_iColumns = m_nWidth;
            p.m_iRows = rows;
            p.m_bBlackIs1 = true;
            // Fill order 2 means that the first pixel sits in the lowest bit of a byte. The
            // encoder has to follow the same order that the FillOrder tag announces.
            p.m_bLSBFirst = m_nFillOrder == 2;
            if (m_nCompression == eCompressionCCITTRLE) {
                // K = 0 codes each row by itself. This variant has no end-of-line codes, so the
                // alignment to whole bytes is what marks where a row begins.
                p.m_iK = 0;
                p.m_bEndOfLine = false;
                p.m_bEndOfBlock = false;
                p.m_bRowEndByteAlign = true;
            } else if (m_nCompression == eCompressionCCITTT4) {
                // Bit 0 of the T4 options selects two-dimensional coding. K is then the largest
                // distance between rows coded on their own: 4 at vertical resolutions above 150,
                // otherwise 2. With the bit clear, K = 0 keeps all rows one-dimensional.
                p.m_iK = (m_nT4Options & 1) != 0 ? (m_dYResolution > 150 ? 4 : 2) : 0;
                p.m_bEndOfLine = true;
                p.m_bEndOfBlock = true;
                // Bit 2 of the T4 options asks for fill bits that bring the rows to byte
                // boundaries.
                p.m_bRowEndByteAlign = (m_nT4Options & 4) != 0;
            } else {
                // A negative K selects pure two-dimensional coding (Group 4), where each row is
                // coded against the one above it. The rows follow without alignment or end-of-line
                // codes, and the end-of-block code closes the strip.
                p.m_iK = -1;
                p.m_bEndOfLine = false;
                p.m_bEndOfBlock = true;
                p.m_bRowEndByteAlign = false;
            }
            encoder = new BSE::CCCITTFaxEncodeFilter(window, p, context);
            break;
        }
        case eCompressionLZW: {
            BSE::CLZWParameters p;
            p.m_iEarlyChange = 1;
            p.m_iLiteralSize = 8;
            encoder = new BSE::CLZWEncodeFilter(window, context, p);
            // The predictor wraps the LZW encoder, so the samples are turned into differences
            // first and compressed afterwards. From here on the encoder variable is the outer
            // filter, and it holds the LZW filter behind it.
            if (m_nPredictor == 2)
                encoder = new CPredictorEncodeFilter(this, encoder);
            break;
        }
        case eCompressionDeflate:
        case eCompressionAdobeDeflate:
            encoder = new BSE::CFlateEncodeFilter(window, context, false, m_nJPEGQuality < 60);
            break;
        case eCompressionPackBits:
            // The row size goes along because TIFF packs each row on its own; a run must not cross
            // from one row into the next.
            encoder = new CPackBitsEncodeFilter(window, rowSize, context);
            break;
        case eCompressionJPEG2000: {
            BSE::CJPXParameters p;
            p.m_dXResolution = m_dXResolution;
            p.m_dYResolution = m_dYResolution;
            p.m_iWidth = m_nWidth;
            // Every strip becomes a complete JPEG 2000 image, so its height is the number of rows
            // in this strip and not that of the whole image.
            p.m_iHeight = rows;
            p.m_iBitsPerComponent = m_nBitsPerSample;
            p.m_iComponents = m_nSamplesPerPixel;
            p.m_iQuality = m_nJPEGQuality;
            switch (m_nPhotometric) {
            case 0:
            case 1:
            case 4:
                p.m_iColorSpace = 0;
                break;
            case 2:
            case 3:
                p.m_iColorSpace = 1;
                break;
            case 5:
                p.m_iColorSpace = 2;
                break;
            case 6:
                p.m_iColorSpace = 3;
                break;
            case 8:
                p.m_iColorSpace = 4;
                break;
            default:
                break;
            }
            encoder = new BSE::CJPXEncodeFilter(window, p, context);
            break;
        }
        case eCompressionNone:
            encoder = window;
            break;
        default:
            // No encoder here (JBIG2): storing the samples under that compression would
            // make a file that no reader decodes.
            BSE_TRACE("D", "CImage::WriteStrip", "no encoder for the compression");
            return false;
        }
        if (!encoder || !encoder->IsValid())
            return false;
        // The product is formed in 64 bits; large images would overflow an int here.
        const std::uint64_t bytes = static_cast<std::uint64_t>(rows) * rowSize;
        if (!CopyRows(pSource, encoder, bytes, rowSize))
            return false;
        // The order matters: the encoder may still hold data and needs the window to write it, so
        // it goes first. Both must be gone before the end position is read below, or the recorded
        // length would miss the last bytes.
        encoder = nullptr; // finishes the encoder's output
        window = nullptr;
    }
    const std::int64_t end = out->Tell();
    // The strip tables hold 32-bit values, so a strip that ends beyond 4 GiB is refused instead of
    // being recorded with a truncated offset.
    if (!out->IsValid() || end < start || end > 0xFFFFFFFFll)
        return false;
    m_stripOffsets[static_cast<std::size_t>(m_nStripsWritten)] = static_cast<std::uint32_t>(start);
    m_stripByteCounts[static_cast<std::size_t>(m_nStripsWritten)] = static_cast<std::uint32_t>(end - start);
    ++m_nStripsWritten;
    return true;
}

// Writes the image data first and the directory last, since the directory needs the offsets and
// lengths that writing the data produces. The two JPEG compressions go through CJPEGCopier, the
// others through WriteStrip. Photometric and samples per pixel may change on the way, so that the
// tags describe the data as written.
bool CImage::Write() {
    const int strips = m_nStripCount;
    m_nStripCount = 1;
    const bool valid = IsValid();
    m_nStripCount = strips;
    if (!valid)
        return false;
    // A directory with an offset has been written already, so a second call succeeds without doing
    // anything.
    if (m_dictionary.GetOffset() != 0)
        return true;
    m_nStripCount = 0;
    m_nStripsWritten = 0;
    BSE::CBufferedOutputStream* out = m_pDocument != nullptr ? m_pDocument->GetOutputStream() : nullptr;
    if (out == nullptr)
        return false;
    CDictionary& d = m_dictionary;
    // Gathers the outcome of all the tags. The call stands to the left of "&& ok" throughout, so
    // it is still made after an earlier failure; the other way round it would be skipped.
    bool ok = true;
    if (m_nCompression == eCompressionOJPEG || m_nCompression == eCompressionJPEG) {
        if (!m_pData)
            return false;
        if ((out->Tell() & 1) != 0 && !out->WriteByte(0))
            return false;
        if (!m_pData->Reset())
            return false;
        StreamPtr data(m_pData.Get());
        // JPEG has no notion of inverted gray or of a palette, so 8-bit samples of these kinds are
        // converted while they are read. The photometric value changes together with the data, or
        // the tag written below would contradict it.
        if (m_nPhotometric == ePhotometricWhiteIsZero && m_nBitsPerSample == 8) {
            data = new CInvertFilter(data);
            m_nPhotometric = ePhotometricBlackIsZero;
        } else if (m_nPhotometric == ePhotometricPalette && m_nBitsPerSample == 8) {
            data = new CIndexDecodeFilter(data, this);
            m_nPhotometric = ePhotometricRGB;
            // Each index byte becomes three colour bytes. This has to be set before the row size
            // is computed: a row of 100 pixels is then 300 bytes.
            m_nSamplesPerPixel = 3;
        }
        if (m_bSamplesNeedEncoding) {
            BSE::CDCTParameters p;
            p.m_iWidth = m_nWidth;
            p.m_iHeight = m_nHeight;
            p.m_iComponents = m_nSamplesPerPixel;
            p.m_iQuality = m_nJPEGQuality;
            p.m_iColorSpace = BSE::eDCTUnknown;
            if (m_nPhotometric == ePhotometricRGB && m_nSamplesPerPixel == 3) {
                p.m_iColorSpace = BSE::eDCTRGB;
                // The encoder takes RGB and stores YCbCr. The photometric value follows at once,
                // as the tag must name what the JPEG data holds.
                p.m_iColorTransform = 1;
                m_nPhotometric = ePhotometricYCbCr;
            } else if (m_nPhotometric == ePhotometricYCbCr && m_nSamplesPerPixel == 3) {
                p.m_iColorSpace = BSE::eDCTYCbCr;
            } else if (m_nPhotometric == ePhotometricBlackIsZero && m_nSamplesPerPixel == 1) {
                p.m_iColorSpace = BSE::eDCTGray;
            }
            StreamPtr jpeg(new BSE::CMemoryStream(std::size_t(0), std::size_t(0)));
            {
                // The inner block ends the encoder's life before the memory stream is rewound.
                // Outside it, the last part of the JPEG data could still be inside the encoder
                // when the copier starts to read.
                StreamPtr encoder(new BSE::CDCTEncodeFilter(jpeg, p, m_pDocument->GetErrorContext()));
                if (!encoder->IsValid())
                    return false;
                // One byte per sample, without padding at the end of a row.
                const std::uint64_t row = static_cast<std::uint64_t>(m_nWidth) * static_cast<std::uint64_t>(m_nSamplesPerPixel);
                if (!CopyRows(data, encoder, row * static_cast<std::uint64_t>(m_nHeight), row))
                    return false;
            }
            if (!jpeg->Reset())
                return false;
            data = jpeg;
        }
        CJPEGCopier copier(this);
        // Samples that were just encoded and JPEG data that was supplied ready-made take the same
        // path here. The copier writes the data to the output and notes the positions and header
        // values that the tags below are made from.
        if (!copier.Copy(out, data))
            return false;
        const int components = copier.m_nComponentCount;
        // The count sizes the vector below and bounds the loops over arrays of kMaxComponents
        // elements. It is zero if the copier found no frame header it reads.
        if (components <= 0 || components > CJPEGCopier::kMaxComponents)
            return false;
        // For ready-made JPEG data the photometric value is derived from the number of components:
        // 1 is gray, 3 is YCbCr, any other number is taken as separated inks.
        if (!m_bSamplesNeedEncoding)
            m_nPhotometric = components == 1 ? ePhotometricBlackIsZero
                             : components == 3 ? ePhotometricYCbCr
                                               : ePhotometricSeparated;
        if (m_nPlanarConfiguration != 0)
            ok = AddShort(d, eTagPlanarConfig, m_nPlanarConfiguration) && ok;
        ok = AddShort(d, eTagPhotometric, m_nPhotometric) && ok;
        if (m_nPhotometric == ePhotometricSeparated)
            ok = AddShort(d, 332, 1) && ok;
        ok = AddShort(d, eTagCompression, m_nCompression) && ok;
        // The size comes from the JPEG frame header, which is what a decoder will go by, and not
        // from the image's own fields.
        ok = AddLong(d, eTagImageWidth, copier.m_nWidth) && ok;
        ok = AddLong(d, eTagImageLength, copier.m_nHeight) && ok;
        ok = AddShort(d, eTagSamplesPerPixel, components) && ok;
        {
            // BitsPerSample carries one value for each component, all equal to the precision in
            // the frame header.
            std::vector<std::int32_t> bits(static_cast<std::size_t>(components), copier.m_nPrecision);
            ok = AddValues(d, out, eTagBitsPerSample, eTypeShort, bits.data(), components) && ok;
        }
        if (m_nExtraSamplesCount > 0)
            ok = AddValues(d, out, eTagExtraSamples, eTypeShort, m_aExtraSamples, m_nExtraSamplesCount) && ok;
        const std::vector<std::int32_t>& offsets = copier.m_segmentOffsets;
        const std::vector<std::int32_t>& counts = copier.m_segmentByteCounts;
        if (m_nCompression == eCompressionOJPEG) {
            // The old JPEG form lists the pieces of scan data as strips. Without a piece there is
            // nothing to list, and the division for RowsPerStrip below would be by zero.
            if (offsets.empty() || offsets.size() != counts.size())
                return false;
            ok = AddShort(d, eTagJPEGProc, 1) && ok;
            ok = AddLong(d, eTagJPEGInterchangeFormat, copier.m_nSOIPosition) && ok;
            ok = AddLong(d, eTagJPEGInterchangeFormatLength, copier.m_nLength) && ok;
            ok = AddShort(d, eTagJPEGRestartInterval, copier.m_nRestartInterval) && ok;
            std::int32_t q[CJPEGCopier::kMaxComponents], dc[CJPEGCopier::kMaxComponents],
                ac[CJPEGCopier::kMaxComponents];
            for (int i = 0; i < components; ++i) {
                const CJPEGCopier::SComponent& c = copier.m_aComponents[i];
                // The old form points to the tables one by one, with one offset per component, so
                // components that share a table repeat its offset. The selectors were read from
                // the data as they stood; the mask confines them to 0 to 3.
                q[i] = copier.m_aQuantTablePositions[c.m_nQuantTable & 3];
                dc[i] = copier.m_aDCTablePositions[c.m_nDCTable & 3];
                ac[i] = copier.m_aACTablePositions[c.m_nACTable & 3];
            }
            ok = AddValues(d, out, eTagJPEGQTables, eTypeLong, q, components) && ok;
            ok = AddValues(d, out, eTagJPEGDCTables, eTypeLong, dc, components) && ok;
            ok = AddValues(d, out, eTagJPEGACTables, eTypeLong, ac, components) && ok;
            ok = AddLong(d, eTagRowsPerStrip, m_nHeight / static_cast<int>(offsets.size())) && ok;
            ok = AddValues(d, out, eTagStripOffsets, eTypeLong, offsets.data(), static_cast<int>(offsets.size())) && ok;
            ok = AddValues(d, out, eTagStripByteCounts, eTypeLong, counts.data(), static_cast<int>(counts.size())) && ok;
        } else {
            ok = AddLong(d, eTagRowsPerStrip, m_nHeight) && ok;
            // In the newer form the whole JPEG stream, from its start marker to its end marker, is
            // the single strip.
            ok = AddLong(d, eTagStripOffsets, copier.m_nSOIPosition) && ok;
            ok = AddLong(d, eTagStripByteCounts, copier.m_nLength) && ok;
        }
        if (m_nPhotometric == ePhotometricYCbCr) {
            SEntry* e = d.Add(eTagYCbCrCoefficients, eTypeRational);
            const double luma[3] = {0.299, 0.587, 0.114};
            if ((out->Tell() & 1) != 0)
                out->WriteByte(0);
            ok = e != nullptr && e->SetReals(out, 3, luma) && ok;
            // The first component is the luma, and its sampling factors serve as the subsampling:
            // factors of 2 and 2 give the pair 2, 2.
            const std::int32_t sub[2] = {copier.m_aComponents[0].m_nHorizontal, copier.m_aComponents[0].m_nVertical};
            ok = AddValues(d, out, eTagYCbCrSubSampling, eTypeShort, sub, 2) && ok;
            ok = AddShort(d, eTagYCbCrPositioning, 2) && ok;
        }
    } else {
        if (m_pData) {
            // The first call stands outside the loop because it is the one that sets
            // m_nStripCount; until then the count is 0 and the loop would not run at all.
            if (!WriteStrip(m_pData, m_bSamplesNeedEncoding))
                return false;
            while (m_nStripsWritten < m_nStripCount)
                if (!WriteStrip(m_pData, m_bSamplesNeedEncoding))
                    return false;
        }
        if (m_nPlanarConfiguration != 0)
            ok = AddShort(d, eTagPlanarConfig, m_nPlanarConfiguration) && ok;
        ok = AddShort(d, eTagPhotometric, m_nPhotometric) && ok;
        if (m_nPhotometric == ePhotometricSeparated)
            ok = AddShort(d, 332, 1) && ok;
        if (m_nPhotometric == ePhotometricPalette) {
            // Tested before the shift below, which a large bit count would overflow.
            if (m_nBitsPerSample > kMaxPaletteBits)
                return false;
            // The map holds all reds, then all greens, then all blues, each with one value per
            // possible index: 8 bits give 3 * 256 = 768 values. A shorter map is refused, since
            // AddValues would read past its end.
            const std::size_t n = 3 * (std::size_t(1) << m_nBitsPerSample);
            if (m_colorMap.size() < n)
                return false;
            ok = AddValues(d, out, eTagColorMap, eTypeShort, m_colorMap.data(), static_cast<int>(n)) && ok;
        }
        ok = AddShort(d, eTagCompression, m_nCompression) && ok;
        ok = AddLong(d, eTagImageWidth, m_nWidth) && ok;
        ok = AddLong(d, eTagImageLength, m_nHeight) && ok;
        ok = AddShort(d, eTagSamplesPerPixel, m_nSamplesPerPixel) && ok;
        {
            std::vector<std::int32_t> bits(static_cast<std::size_t>(m_nSamplesPerPixel), m_nBitsPerSample);
            ok = AddValues(d, out, eTagBitsPerSample, eTypeShort, bits.data(), m_nSamplesPerPixel) && ok;
        }
        if (m_nPredictor != 0)
            ok = AddShort(d, eTagPredictor, m_nPredictor) && ok;
        if (m_nCompression == eCompressionCCITTRLE || m_nCompression == eCompressionCCITTT4 ||
            m_nCompression == eCompressionCCITTT6) {
            if (m_nFillOrder != 0)
                ok = AddShort(d, eTagFillOrder, m_nFillOrder) && ok;
            if (m_nCompression == eCompressionCCITTT6) {
                if (m_nT6Options != 0)
                    ok = AddLong(d, eTagT6Options, m_nT6Options) && ok;
            } else if (m_nT4Options != 0) {
                ok = AddLong(d, eTagT4Options, m_nT4Options) && ok;
            }
        }
        if (m_nExtraSamplesCount > 0)
            ok = AddValues(d, out, eTagExtraSamples, eTypeShort, m_aExtraSamples, m_nExtraSamplesCount) && ok;
        // A single strip is stated with the full image height.
        ok = AddLong(d, eTagRowsPerStrip, m_nStripCount < 2 ? m_nHeight : m_nRowsPerStrip) && ok;
        ok = AddTable(d, out, eTagStripOffsets, m_stripOffsets) && ok;
        ok = AddTable(d, out, eTagStripByteCounts, m_stripByteCounts) && ok;
    }
    // The tags of every image.
    ok = AddShort(d, eTagResolutionUnit, 2) && ok;
    // Resolution is only written as a pair; if either value is zero, both tags are left out.
    if (m_dXResolution != 0 && m_dYResolution != 0) {
        SEntry* x = d.Add(eTagXResolution, eTypeRational);
        ok = x != nullptr && x->SetReal(out, m_dXResolution) && ok;
        SEntry* y = d.Add(eTagYResolution, eTypeRational);
        ok = y != nullptr && y->SetReal(out, m_dYResolution) && ok;
    }
    if (m_dXPosition != 0) {
        SEntry* e = d.Add(eTagXPosition, eTypeRational);
        ok = e != nullptr && e->SetReal(out, m_dXPosition) && ok;
    }
    if (m_dYPosition != 0) {
        SEntry* e = d.Add(eTagYPosition, eTypeRational);
        ok = e != nullptr && e->SetReal(out, m_dYPosition) && ok;
    }
    if (m_nOrientation != 0)
        ok = AddShort(d, eTagOrientation, m_nOrientation) && ok;
    // All bits set marks an unset page number. Zero can't serve for that, because it is the number
    // of the first page.
    if (m_aPageNumber[0] != 0xFFFFFFFFu) {
        const std::int32_t page[2] = {static_cast<std::int32_t>(m_aPageNumber[0]),
                                      static_cast<std::int32_t>(m_aPageNumber[1])};
        ok = AddValues(d, out, eTagPageNumber, eTypeShort, page, 2) && ok;
    }
    if (m_nNewSubfileType != 0)
        ok = AddLong(d, eTagNewSubfileType, m_nNewSubfileType) && ok;
    // Here zero in the first value means unset, and the tag is left out.
    if (m_aImageLayer[0] != 0) {
        const std::int32_t layer[2] = {static_cast<std::int32_t>(m_aImageLayer[0]),
                                       static_cast<std::int32_t>(m_aImageLayer[1])};
        ok = AddValues(d, out, eTagImageLayer, eTypeShort, layer, 2) && ok;
    }
    if (m_nSubIFDCount > 0)
        ok = AddValues(d, out, eTagSubIFDs, eTypeLong, m_aSubIFDs, m_nSubIFDCount) && ok;
    // Nothing has linked to the directory yet, so stopping here leaves unused bytes in the output
    // but no half-filled directory.
    if (!ok)
        return false;
    // Comes last because all entries, with their values stored outside, must be complete by now.
    // The directory has its offset afterwards, which is also what makes a repeated call return
    // early.
    return d.Write(out);
}

// Writes the page as an image and then hands its directory offset to the document, which enters it
// in the file. The order is fixed: the offset does not exist until the directory has been written.
bool CPage::Write() {
    if (!CImage::Write())
        return false;
    CDocument* document = GetDocument();
    return document != nullptr && document->UpdateIFDOffset(GetDictionary().GetOffset());
}

} // namespace TIFF
