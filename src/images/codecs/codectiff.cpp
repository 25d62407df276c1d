/*
 * Reads and writes TIFF pages through the TIFF document and page classes, and accepts MO:DCA and
 * IOCA input by first converting it to a TIFF file in memory. For reading, DoOpen builds the
 * document, DoReadImage loads a page and derives the codec's colour type, row sizes and palette,
 * and the pixels then leave either as decoded rows or as one encoded stream, never both. A
 * non-zero m_iCompression marks the encoded form. For writing, DoCreate comes first, then for each
 * image DoBeginImage, the rows in order, and DoEndImage. m_pPage and m_pPageStream serve both
 * directions, so an instance is either reading or writing at a given time.
 */
#include "images/codecs/codectiff.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "images/codecs/codecmodca.h"
#include "images/tiff/document.h"
#include "images/tiff/image.h"
#include "images/tiff/samplefilters.h"
#include "images/tiff/samplestreams.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

using Stream = BSE::IBasicStream<unsigned char>;

// How DoWriteRow changes an incoming row before storing it. DoBeginImage picks one mode per image,
// after it has settled compression and photometric interpretation, because both can force a change
// of the samples.
enum EWriteMode { eWritePlain, eWriteInvert, eWriteGrayOverWhite, eWriteRGBOverWhite, eWritePaletteRGBA };

// Blends one 8-bit sample with a white background: v weighted by a, plus 255 weighted by the rest.
// With v = 100 and a = 128 this is (12800 + 32385) / 255 = 177, rounded down. The two early
// returns give what the formula would give for full and zero alpha.
unsigned char OverWhite(unsigned v, unsigned a) {
    if (a == 255)
        return static_cast<unsigned char>(v);
    if (a == 0)
        return 255;
    return static_cast<unsigned char>((v * a + 255u * (255u - a)) / 255u);
}

// The text of an ASCII entry, empty when absent or of another type.
std::string TagText(TIFF::CImage& page, std::uint16_t tag) {
    const TIFF::SEntry* e = page.GetDictionary().Find(tag);
    // The limit of 1 MiB keeps a damaged count in the file from causing a huge allocation.
    if (e == nullptr || e->m_nType != TIFF::eTypeASCII || e->m_nCount <= 0 || e->m_nCount > (1 << 20))
        return std::string();
    std::string text(static_cast<std::size_t>(e->m_nCount) + 1, '\0');
    const std::size_t n = e->GetString(page.GetInput(), text.data(), text.size());
    // The count returned by GetString includes one character more than the text, which is cut off
    // here; the test for 0 keeps n - 1 from wrapping around.
    text.resize(n > 0 ? n - 1 : 0);
    return text;
}

// The first bytes of MO:DCA files (with or without carriage-control bytes) and of bare
// IOCA segments.
bool IsMODCAStart(unsigned char c) { return c == 0x00 || c == 0x5A || c == 0x70; }

} // namespace

CCodec* NewTIFFCodec(BSE::IErrorContext* pErrorContext) { return new CCodecTIFF(pErrorContext); }

CCodecTIFF::CCodecTIFF(BSE::IErrorContext* pErrorContext) : CCodec(pErrorContext) {}

// A virtual call in a destructor runs this class's own DoClose, so pending output is flushed and
// the document released before the members go.
CCodecTIFF::~CCodecTIFF() { DoClose(); }

// Maps the framework's compression numbers to TIFF compression tags. Several numbers share a tag,
// and unknown ones mean uncompressed. The result is only a wish: DoBeginImage replaces it with LZW
// when the pixel format does not suit the method.
int CCodecTIFF::TiffCompression(int iCompressionType) {
    switch (iCompressionType) {
    case 1: return TIFF::eCompressionJPEG;
    case 2: return TIFF::eCompressionDeflate;
    case 3: return TIFF::eCompressionLZW;
    case 4: return TIFF::eCompressionCCITTRLE;
    case 5: return TIFF::eCompressionCCITTT4;
    case 6: return TIFF::eCompressionCCITTT6;
    case 7: return TIFF::eCompressionCCITTT6;
    case 8: return TIFF::eCompressionJPEG;
    case 9: return TIFF::eCompressionOJPEG;
    case 10: return TIFF::eCompressionNone;
    case 11: return TIFF::eCompressionLZW;
    default: return TIFF::eCompressionNone;
    }
}

// Decides by the first bytes whether DoOpen can use the stream. A TIFF header is settled after
// four bytes; anything else must start like MO:DCA or IOCA data and also survive a trial
// conversion. The read position is not restored, which is why DoOpen resets the stream itself.
bool CCodecTIFF::Probe(BSE::CBufferedInputStream* pStream) {
    if (BSE::IsNull(pStream))
        return false;
    const int a = pStream->ReadByte();
    const int b = pStream->ReadByte();
    // Both byte-order marks are a doubled letter. The number 42 that follows is stored in that
    // order, so it reads 2A 00 after II and 00 2A after MM. ReadByte gives a negative value at the
    // end of the data, hence the sign tests.
    if (a >= 0 && b >= 0 && a == b && (a == 'I' || a == 'M')) {
        pStream->m_bBigEndian = a == 'M';
        const int c = pStream->ReadByte();
        const int d = pStream->ReadByte();
        if (c < 0 || d < 0)
            return false;
        return a == 'I' ? (c == 0x2A && d == 0) : (c == 0 && d == 0x2A);
    }
    // An ISO base-media file (HEIF and others) is no TIFF.
    if (!pStream->Reset())
        return false;
    unsigned char head[10] = {};
    const std::size_t n = pStream->ReadAll(head, sizeof head);
    if (n == 0 || !IsMODCAStart(head[0]))
        return false;
    // In an ISO base-media file the type mark sits at offsets 4 to 7, behind a length whose first
    // byte is normally 0. That 0 also passes IsMODCAStart, so without this check such files would
    // go on to the conversion.
    std::string text(reinterpret_cast<const char*>(head), std::min<std::size_t>(n, 9));
    for (char& c : text)
        if (static_cast<unsigned char>(c) <= 31)
            c = ' ';
    if (text.find("ftyp") != std::string::npos)
        return false;
    // MO:DCA and IOCA files are read through their conversion into a TIFF file.
    BSE::CObjectPtr<BSE::CMemoryStream> scratch(new BSE::CMemoryStream(std::size_t(0), std::size_t(8192)));
    // The converted bytes are thrown away and only the success counts; DoOpen runs the conversion
    // again to keep its result.
    return ConvertMODCA(pStream, scratch, m_pErrorContext);
}

// Leaves the codec closed on each failure after the document or source has been set, so a failed
// open can be followed by another one.
bool CCodecTIFF::DoOpen(BSE::CBufferedInputStream* pStream) {
    DoClose();
    if (BSE::IsNull(pStream) || !pStream->IsValid() || !pStream->Reset())
        return false;
    m_pSource = pStream;
    const int first = pStream->PeekByte();
    if (first >= 0 && IsMODCAStart(static_cast<unsigned char>(first))) {
        // A MO:DCA or IOCA file: its TIFF conversion in memory is the source.
        BSE::CObjectPtr<BSE::CMemoryStream> converted(new BSE::CMemoryStream(std::size_t(0), std::size_t(8192)));
        // When the conversion fails, the original stream stays the source and the document class
        // decides whether it is readable.
        if (ConvertMODCA(pStream, converted, m_pErrorContext))
            m_pSource = converted.Get();
        // Needed in both cases: the conversion has moved the position of the input, or has left
        // the memory stream at its end.
        if (!m_pSource->Reset()) {
            DoClose();
            return false;
        }
    }
    m_pDocument = new TIFF::CDocument(m_pSource, m_pErrorContext, false);
    if (!m_pDocument->IsValid()) {
        DoClose();
        return false;
    }
    const int n = m_pDocument->GetPageCount();
    if (n <= 0) {
        DoClose();
        return false;
    }
    m_iImageCount = n;
    return true;
}

bool CCodecTIFF::DoCreate(BSE::IBasicStream<unsigned char>* pStream) {
    DoClose();
    if (BSE::IsNull(pStream) || !pStream->IsValid())
        return false;
    m_pSource = pStream;
    // The last argument tells the two uses of the document apart: true here for writing, false in
    // DoOpen for reading.
    m_pDocument = new TIFF::CDocument(pStream, m_pErrorContext, true);
    return true;
}

// Releases page objects before the document and the document before its source, since each is
// built on the next. May be called repeatedly and in any state; DoOpen, DoCreate and the
// destructor rely on that.
bool CCodecTIFF::DoClose() {
    m_pPageStream = nullptr;
    m_pPage = nullptr;
    // The output has to be flushed while the document still gives access to it. The stream is
    // tested because a document need not have one.
    if (m_pDocument && m_pDocument->GetOutputStream() != nullptr)
        m_pDocument->GetOutputStream()->Flush();
    m_pDocument = nullptr;
    m_pSource = nullptr;
    m_rowBuffer.clear();
    m_rowBuffer.shrink_to_fit();
    m_bInvert = false;
    m_bPaletteAlpha = false;
    return true;
}

// Loads a page and describes it in the codec's members, then chooses the form of delivery: the
// page's own encoded data for CCITT T.6 and JPEG when decoding is not demanded, otherwise a stream
// of decoded samples.
bool CCodecTIFF::DoReadImage(int iIndex) {
    if (!m_pDocument)
        return false;
    // The page already loaded is kept as it is, so the choice made from m_bDecode is not repeated
    // for it.
    if (m_pPage && m_iCurrentImage == iIndex)
        return true;
    m_pSampleStream = nullptr;
    m_pPageStream = nullptr;
    m_pPage = m_pDocument->GetPage(iIndex);
    if (!m_pPage || !m_pPage->IsValid()) {
        m_pPage = nullptr;
        return false;
    }
    TIFF::CPage* page = m_pPage.Get();
    m_iWidth = page->GetWidth();
    m_iHeight = page->GetHeight();
    m_iComponents = page->GetSamplesPerPixel();
    const int bits = page->GetBitsPerSample();
    // Depths above 8, such as 12, are delivered as 16-bit samples; the streams set up at the end
    // of this method do the widening.
    m_iBitsPerComponent = bits > 8 ? 16 : bits;
    m_iOrientation = page->GetOrientation() > 0 ? page->GetOrientation() : 1;
    m_dResolutionX = page->GetXResolution();
    m_dResolutionY = page->GetYResolution();
    // Resolutions outside 12 to 4800, including a zero, are treated as unusable and replaced by
    // the default, for each axis separately.
    if (m_dResolutionX < 12 || m_dResolutionX > 4800)
        m_dResolutionX = m_dDefaultResolution;
    if (m_dResolutionY < 12 || m_dResolutionY > 4800)
        m_dResolutionY = m_dDefaultResolution;
    m_iCompression = 0;
    // Rows are padded to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2 bytes. The stride
    // is what is read from the sample stream, m_nRowBytes what the caller receives; they differ
    // only for palette pages with alpha.
    m_nRowBytes = m_nRowStride =
        (static_cast<std::size_t>(m_iWidth) * static_cast<std::size_t>(m_iBitsPerComponent) * static_cast<std::size_t>(m_iComponents) + 7) / 8;
    m_iColorTransform = 0;
    // The palette is an owned array. It is cleared before the returns below, so a page that fails
    // leaves no palette of its predecessor behind.
    delete[] m_pPalette;
    m_pPalette = nullptr;
    m_iPaletteSize = 0;
    m_bInvert = false;
    m_bPaletteAlpha = false;
    m_iColorType = eCodecUnusable;
    bool alpha = false;
    m_bPremultiplied = false;
    // In TIFF an extra sample of type 1 is alpha already multiplied into the colours, type 2 is
    // independent alpha, and 0 is unspecified data, which is not taken as alpha. Pages with
    // several extra samples are not treated as having alpha here.
    if (page->GetExtraSamplesCount() == 1 && page->GetExtraSamples()[0] != 0) {
        alpha = true;
        m_bPremultiplied = page->GetExtraSamples()[0] == 1;
    }
    const int compression = page->GetCompression();
    const bool jpeg = compression == TIFF::eCompressionOJPEG || compression == TIFF::eCompressionJPEG;
    bool decode = m_bDecode;
    switch (page->GetPhotometric()) {
    case TIFF::ePhotometricWhiteIsZero:
    case TIFF::ePhotometricMask:
        // DoReadRow flips the samples so that the caller gets 0 as black. JPEG pages are exempt.
        m_bInvert = !jpeg;
        [[fallthrough]];
    case TIFF::ePhotometricBlackIsZero:
        // Fax data of a BlackIsZero page holds its colours the other way round.
        if (page->GetPhotometric() == TIFF::ePhotometricBlackIsZero &&
            (compression == TIFF::eCompressionCCITTRLE || compression == TIFF::eCompressionCCITTT4 ||
             compression == TIFF::eCompressionCCITTT6))
            decode = true;
        m_iColorType = alpha ? eCodecGrayAlpha : eCodecGray;
        break;
    case TIFF::ePhotometricRGB:
        // Four samples count as RGB with alpha even when the page does not declare the fourth.
        m_iColorType = alpha || m_iComponents == 4 ? eCodecRGBAlpha : eCodecRGB;
        break;
    case TIFF::ePhotometricPalette:
        if (bits <= 8) {
            if (alpha) {
                if (bits != 8)
                    return false;
                m_iColorType = eCodecRGBAlpha;
                // The file holds pairs of index and alpha, which DoReadRow expands to RGBA. Only
                // m_nRowBytes grows: at a width of 100, 200 bytes are read and 400 delivered, so
                // the row buffer must have room for the larger size.
                m_iComponents = 4;
                m_nRowBytes = 4 * static_cast<std::size_t>(m_iWidth);
                m_bPaletteAlpha = true;
            } else {
                const std::int32_t* map = page->GetColorMap();
                if (map == nullptr)
                    return false;
                m_iPaletteSize = 1 << bits;
                m_pPalette = new unsigned char[static_cast<std::size_t>(m_iPaletteSize) * 3];
                // A TIFF colour map holds all reds, then all greens, then all blues, as 16-bit
                // values. With 4 bits the green of entry 2 is map[16 + 2], and its high byte goes
                // to m_pPalette[7].
                for (int j = 0; j < m_iPaletteSize; ++j)
                    for (int c = 0; c < 3; ++c)
                        m_pPalette[j * 3 + c] = static_cast<unsigned char>((map[c * m_iPaletteSize + j] >> 8) & 0xFF);
                m_iColorType = eCodecPalette;
            }
        } else {
            // Indexes wider than 8 bits have no palette form in the codec; the colour type stays
            // unset until the index filter is installed below.
            decode = true;
        }
        break;
    case TIFF::ePhotometricSeparated:
        m_iColorType = alpha ? eCodecCMYKAlpha : eCodecCMYK;
        break;
    case TIFF::ePhotometricYCbCr:
        m_iColorType = alpha ? eCodecRGBAlpha : eCodecRGB;
        break;
    case TIFF::ePhotometricCIELab:
        m_iColorType = eCodecLab;
        break;
    default:
        return false;
    }
    m_nDataSize = static_cast<std::size_t>(m_iHeight) * m_nRowBytes;
    if (!decode) {
        m_pPageStream = nullptr;
        m_pPageStream.Attach(page->GetEncodedStream());
        if (m_pPageStream) {
            if (compression == TIFF::eCompressionCCITTT6) {
                // From here on DoReadRow refuses to deliver rows and the data is available through
                // DoGetEncodedStream only.
                m_iCompression = 6;
                return true;
            }
            if (jpeg) {
                m_iCompression = 1;
                // The colour type says RGB for YCbCr pages, so whoever decodes the JPEG data must
                // be told that a colour conversion is still to be made.
                if (page->GetPhotometric() == TIFF::ePhotometricYCbCr)
                    m_iColorTransform = 1;
                return true;
            }
            m_pPageStream = nullptr;
        }
    }
    m_pPageStream = nullptr;
    m_pPageStream.Attach(page->GetSamplesStream());
    if (!m_pPageStream)
        return false;
    if (page->GetPhotometric() == TIFF::ePhotometricPalette && bits > 8) {
        // The filter turns each index into three 16-bit colour samples, 48 bits per pixel, so the
        // sizes computed from the index depth have to be replaced.
        m_pPageStream = new TIFF::CIndexDecodeFilter(m_pPageStream, page);
        m_iColorType = eCodecRGB;
        m_iComponents = 3;
        m_iBitsPerComponent = 16;
        m_nRowBytes = m_nRowStride = (static_cast<std::size_t>(m_iWidth) * 48 + 7) / 8;
        m_nDataSize = static_cast<std::size_t>(m_iHeight) * m_nRowBytes;
    } else if (bits > 8) {
        // A second reference keeps the sample stream alive while m_pPageStream is being
        // overwritten with the stream built on it.
        BSE::CObjectPtr<Stream> held(m_pPageStream);
        m_pPageStream = page->CreateIntegerSampleStream(held);
    }
    return true;
}

// Reads the next row of the decoded stream. The row number is used only to rewind at row 0, so
// rows must be requested in ascending order without gaps.
bool CCodecTIFF::DoReadRow(int iRow, unsigned char* pBuffer) {
    if (!m_pPageStream || m_iCompression != 0)
        return false;
    if (iRow == 0 && !m_pPageStream->Reset())
        return false;
    if (m_pPageStream->ReadAll(pBuffer, m_nRowStride) != m_nRowStride)
        return false;
    if (m_bInvert)
        for (std::size_t i = 0; i < m_nRowBytes; ++i)
            pBuffer[i] = static_cast<unsigned char>(~pBuffer[i]);
    if (m_bPaletteAlpha && m_pPage) {
        const std::int32_t* map = m_pPage->GetColorMap();
        if (map == nullptr)
            return false;
        // The expansion happens within the buffer and therefore runs from right to left: pixel x
        // is written at 4x but read at 2x, so going forwards would overwrite pairs not yet read.
        // Index and alpha are saved first because at x = 0 both places coincide.
        for (int x = m_iWidth; x-- > 0;) {
            const unsigned index = pBuffer[2 * x];
            const unsigned char a = pBuffer[2 * x + 1];
            for (int c = 0; c < 3; ++c)
                pBuffer[4 * x + c] = static_cast<unsigned char>((map[c * 256 + static_cast<int>(index)] >> 8) & 0xFF);
            pBuffer[4 * x + 3] = a;
        }
    }
    return true;
}

BSE::IBasicStream<unsigned char>* CCodecTIFF::DoGetEncodedStream() {
    // m_bDecode is tested again because it may have been set after the page was loaded.
    if (m_bDecode || m_iCompression == 0 || !m_pPageStream || !m_pPageStream->IsValid())
        return nullptr;
    m_pSampleStream = m_pPageStream;
    return m_pSampleStream.Get();
}

// Turns the codec's image parameters into the tags of a new page and fixes the write mode. The
// order matters: the colour type gives a first photometric value, the compression may then change
// it or be replaced by LZW, and only the settled values go to the page.
bool CCodecTIFF::DoBeginImage() {
    if (!m_pDocument)
        return false;
    m_pPage = m_pDocument->CreatePage();
    TIFF::CPage* page = m_pPage.Get();
    page->SetPageNumber(static_cast<std::uint32_t>(m_iImageCount), 0);
    page->SetSize(m_iWidth, m_iHeight);
    page->SetOrientation(1);
    int bits = m_iBitsPerComponent;
    int components = m_iComponents;
    if (m_dResolutionX > 0 && m_dResolutionY > 0)
        page->SetResolution(m_dResolutionX, m_dResolutionY);
    m_nRowBytes = (static_cast<std::size_t>(bits) * components * static_cast<std::size_t>(m_iWidth) + 7) / 8;
    m_nRowStride = 0;
    m_bInvert = false;
    m_bSwap16 = bits == 16;
    m_rowBuffer.clear();
    m_iWriteMode = eWritePlain;
    // These are the numbers that TiffCompression maps to one of the JPEG tags; the two lists have
    // to agree.
    const bool jpegType = m_iCompression == 1 || m_iCompression == 8 || m_iCompression == 9;
    const std::int32_t e = m_bPremultiplied ? 1 : 2;
    int extra = 0;
    int photometric = TIFF::ePhotometricBlackIsZero;
    std::vector<std::int32_t> colorMap;
    switch (m_iColorType) {
    case eCodecGrayAlpha:
        if (jpegType) {
            // The JPEG page is written without an alpha channel, so DoWriteRow blends each pixel
            // with white and one sample remains. RGB below is treated the same way.
            components = 1;
            m_iWriteMode = eWriteGrayOverWhite;
        } else {
            extra = 1;
        }
        photometric = TIFF::ePhotometricBlackIsZero;
        break;
    case eCodecRGBAlpha:
        if (jpegType) {
            components = 3;
            m_iWriteMode = eWriteRGBOverWhite;
        } else {
            extra = 1;
        }
        photometric = TIFF::ePhotometricRGB;
        break;
    case eCodecRGB:
        photometric = TIFF::ePhotometricRGB;
        break;
    case eCodecPalette:
        if (m_iTransparentIndex >= 0) {
            // A TIFF palette cannot mark an entry as transparent, so the indexes are written out
            // as 8-bit RGBA. No 16-bit samples remain in that case, hence the reset of the swap.
            extra = 1;
            components = 4;
            bits = 8;
            m_iWriteMode = eWritePaletteRGBA;
            photometric = TIFF::ePhotometricRGB;
            m_bSwap16 = false;
        } else if (m_pPalette != nullptr && m_iPaletteSize > 0) {
            const unsigned char* p = m_pPalette;
            // A two-entry palette of pure black and white is expressed by the photometric value
            // alone. This saves the colour map and keeps the page eligible for CCITT compression.
            const bool two = bits == 1 && m_iPaletteSize >= 2;
            if (two && p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 0 && p[4] == 0 && p[5] == 0) {
                photometric = TIFF::ePhotometricWhiteIsZero;
            } else if (two && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 255 && p[4] == 255 && p[5] == 255) {
                photometric = TIFF::ePhotometricBlackIsZero;
            } else {
                if (bits < 1 || bits > 8)
                    return false;
                // The map must cover each possible index, so entries beyond the given palette stay
                // 0 and surplus palette colours are dropped. Multiplying by 256 mirrors the shift
                // in DoReadImage: 255 is stored as 65280 and read back as 255.
                const int n = 1 << bits;
                colorMap.assign(static_cast<std::size_t>(3 * n), 0);
                for (int j = 0; j < std::min(n, m_iPaletteSize); ++j)
                    for (int c = 0; c < 3; ++c)
                        colorMap[static_cast<std::size_t>(c * n + j)] = m_pPalette[j * 3 + c] * 256;
                photometric = TIFF::ePhotometricPalette;
            }
        }
        break;
    case eCodecLab:
        photometric = TIFF::ePhotometricCIELab;
        break;
    case eCodecCMYKAlpha:
        photometric = TIFF::ePhotometricSeparated;
        extra = 1;
        break;
    case eCodecCMYK:
        photometric = TIFF::ePhotometricSeparated;
        break;
    default:
        photometric = TIFF::ePhotometricBlackIsZero;
        break;
    }
    // From here m_nRowBytes is the size of the expanded row, no longer that of the incoming
    // indexes.
    if (m_iWriteMode == eWritePaletteRGBA)
        m_nRowBytes = static_cast<std::size_t>(m_iWidth) * 4;
    int compression = TiffCompression(m_iCompression);
    if (compression == TIFF::eCompressionCCITTRLE || compression == TIFF::eCompressionCCITTT4 ||
        compression == TIFF::eCompressionCCITTT6) {
        // CCITT methods code only bilevel images with one sample per pixel. They are written as
        // WhiteIsZero throughout, so a BlackIsZero image has its bits flipped: black comes in as 0
        // and is stored as 1.
        if (bits == 1 && components == 1 &&
            (photometric == TIFF::ePhotometricWhiteIsZero || photometric == TIFF::ePhotometricBlackIsZero)) {
            if (photometric == TIFF::ePhotometricBlackIsZero)
                m_bInvert = true;
            photometric = TIFF::ePhotometricWhiteIsZero;
        } else {
            compression = TIFF::eCompressionLZW;
        }
    } else if (compression == TIFF::eCompressionOJPEG || compression == TIFF::eCompressionJPEG) {
        // JPEG is used only for 8-bit samples that are not palette indexes, since a lossy change
        // of an index would select an unrelated colour.
        if (bits != 8 || photometric == TIFF::ePhotometricPalette)
            compression = TIFF::eCompressionLZW;
    }
    // Rows that are composed over white stay as they came when the JPEG was refused.
    if (compression == TIFF::eCompressionLZW && (m_iWriteMode == eWriteGrayOverWhite || m_iWriteMode == eWriteRGBOverWhite)) {
        // Undoes the blending chosen above: LZW can keep the alpha, so the original number of
        // components and the extra sample are restored. This happens, for example, with 16-bit
        // RGBA and JPEG requested.
        m_iWriteMode = eWritePlain;
        components = m_iComponents;
        extra = 1;
    }
    if (m_bInvert && m_iWriteMode == eWritePlain)
        m_iWriteMode = eWriteInvert;
    if (!colorMap.empty())
        page->SetColorMap(colorMap);
    page->SetSamples(components, bits);
    page->SetPhotometric(photometric);
    page->SetExtraSamples(&e, extra);
    // The alpha made from a transparent index is 0 or 255 beside unchanged colours, so it is
    // declared unassociated whatever m_bPremultiplied says.
    if (m_iWriteMode == eWritePaletteRGBA) {
        const std::int32_t unassociated = 2;
        page->SetExtraSamples(&unassociated, 1);
    }
    page->SetCompression(compression);
    if (compression == TIFF::eCompressionCCITTT4)
        page->SetT4Options(1);
    page->SetFillOrder(m_bReverseBitOrder ? 2 : 1);
    page->m_nJPEGQuality = m_iQuality;
    // Collects the rows uncompressed; nothing reaches the document's output before DoEndImage
    // calls Write on the page.
    m_pPageStream = new BSE::CMemoryStream(std::size_t(0), std::size_t(8192));
    if (!m_pPageStream->IsValid())
        return false;
    page->SetDataStream(m_pPageStream, true);
    return true;
}

// Appends one row to the page's memory stream, converted according to the write mode. The row
// number is ignored, so the rows must come from top to bottom, each exactly once.
bool CCodecTIFF::DoWriteRow(int /*iRow*/, const unsigned char* pData) {
    if (!m_pPageStream)
        return false;
    const std::size_t w = static_cast<std::size_t>(m_iWidth);
    switch (m_iWriteMode) {
    case eWriteInvert:
        m_rowBuffer.assign(pData, pData + m_nRowBytes);
        for (unsigned char& b : m_rowBuffer)
            b = static_cast<unsigned char>(~b);
        break;
    case eWriteGrayOverWhite:
        m_rowBuffer.resize(w);
        for (std::size_t x = 0; x < w; ++x)
            m_rowBuffer[x] = OverWhite(pData[2 * x], pData[2 * x + 1]);
        break;
    case eWriteRGBOverWhite:
        m_rowBuffer.resize(3 * w);
        for (std::size_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                m_rowBuffer[3 * x + static_cast<std::size_t>(c)] = OverWhite(pData[4 * x + static_cast<std::size_t>(c)], pData[4 * x + 3]);
        break;
    case eWritePaletteRGBA: {
        m_rowBuffer.resize(4 * w);
        const int bits = std::max(1, std::min(8, static_cast<int>(m_iBitsPerComponent)));
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t bit = x * static_cast<std::size_t>(bits);
            // Picks a packed index, the leftmost pixel being in the highest bits. With 4 bits and
            // x = 3, bit is 12, so byte 1 is shifted by 8 - 4 - 4 = 0 and the low half remains.
            // Depths of 1, 2, 4 and 8 never straddle two bytes.
            const int index = (pData[bit >> 3] >> (8 - bits - static_cast<int>(bit & 7))) & ((1 << bits) - 1);
            // An index beyond the palette takes the last colour, and without a palette black is
            // written. Transparency is still decided by the original index.
            const int e = std::min(index, m_iPaletteSize - 1);
            for (int c = 0; c < 3; ++c)
                m_rowBuffer[4 * x + static_cast<std::size_t>(c)] = m_pPalette != nullptr && e >= 0 ? m_pPalette[e * 3 + c] : 0;
            m_rowBuffer[4 * x + 3] = index == m_iTransparentIndex ? 0 : 255;
        }
        break;
    }
    default:
        if (m_bSwap16) {
            // The framework's 16-bit samples come most significant byte first; the file is
            // little-endian.
            m_rowBuffer.assign(pData, pData + m_nRowBytes);
            // Exchanges the bytes of each sample: 12 34 becomes 34 12.
            for (std::size_t i = 0; i + 1 < m_rowBuffer.size(); i += 2)
                std::swap(m_rowBuffer[i], m_rowBuffer[i + 1]);
            break;
        }
        return m_pPageStream->WriteAll(pData, m_nRowBytes);
    }
    return m_pPageStream->WriteAll(m_rowBuffer.data(), m_rowBuffer.size());
}

bool CCodecTIFF::DoEndImage() {
    if (!m_pPage || !m_pPageStream)
        return false;
    // The page is released whether or not writing succeeded, so the next DoBeginImage starts
    // afresh.
    const bool ok = m_pPage->Write();
    m_pPage = nullptr;
    m_pPageStream = nullptr;
    return ok;
}

// Judges the loaded page by increasingly expensive signs: marker texts in two tags, then the
// sample format, and last the pixels. Single-channel 16-bit pages are accepted without looking at
// their content.
bool CCodecTIFF::IsRadiograph() {
    if (!m_pPage || m_iCurrentImage <= 0)
        return false;
    if (TagText(*m_pPage, 270).find("DENTAL,DUERR") != std::string::npos)
        return true;
    if (TagText(*m_pPage, 315).find("Ajat Image") != std::string::npos ||
        (m_iBitsPerComponent == 16 && m_iComponents == 1))
        return true;
    const int compression = m_pPage->GetCompression();
    if (compression == 6 || compression == 7 || compression == 34712)
        return false;
    if (m_iBitsPerComponent != 8)
        return false;
    if (m_iColorType == eCodecRGB && m_iComponents == 3) {
        // The larger of the two sizes is taken because a row is read with the stride but delivered
        // with m_nRowBytes.
        std::vector<unsigned char> row(std::max(m_nRowStride, m_nRowBytes));
        for (int y = 0; y < m_iHeight; ++y) {
            if (!ReadRow(y, row.data()))
                return false;
            for (int x = 0; x < m_iWidth; ++x) {
                const int r = row[3 * x], g = row[3 * x + 1], b = row[3 * x + 2];
                // All three pairs are compared: 100, 102, 104 has neighbours only 2 apart, but red
                // and blue differ by 4, so the page is not taken as grey.
                if (std::abs(r - g) > 3 || std::abs(r - b) > 3 || std::abs(g - b) > 3)
                    return false;
            }
        }
        return MatchesReferenceHistogram();
    }
    if (m_iColorType == eCodecGray && m_iComponents == 1)
        return MatchesReferenceHistogram();
    return false;
}

} // namespace PDF
