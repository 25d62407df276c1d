// The JBIG2 file codec over the JBIG2 filters of the streams layer.
#include "images/codecs/codecjbig2.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/error.h"
#include "base/trace.h"
#include "base/limits.h"

namespace PDF {

namespace {

// Reads JBIG2 files by recording where each segment lies and, for a requested page, rebuilding the
// embedded form the decode filter takes: the segments of page 0 as globals and the page's own
// segments as data. DoOpen only walks the headers; DoReadImage collects, decodes and keeps the
// whole page in m_image, which DoReadRow copies from. Writing goes the other way: each page is
// encoded into memory between DoBeginImage and DoEndImage and queued in m_written, and the file
// itself is written by ExportFile when DoClose runs. m_bOpen and m_bWriting tell the two modes
// apart.
constexpr unsigned char kFileID[8] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr unsigned kPageInformation = 48;
constexpr unsigned kEndOfFile = 51;
// Marks both an unknown segment data length and an unknown page height. It is 64 bits wide so that
// it compares directly with the int64_t lengths.
constexpr int64_t kUnknownLength = 0xFFFFFFFF;
// Segments and pages a file may have: a bound on the walk's records.
constexpr size_t kMaxSegments = size_t(1) << 20;

// Big-endian: 00 00 01 2C gives 300. The casts come before the shifts because a byte of 0x80 or
// more shifted by 24 would overflow an int.
uint32_t Get32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void Put32(std::vector<unsigned char>& out, uint32_t v) {
    out.push_back(static_cast<unsigned char>(v >> 24));
    out.push_back(static_cast<unsigned char>(v >> 16));
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

// Reads one segment header at the stream's position: its length, type, page association
// and data length; false when the data end inside it or it is malformed.
bool ReadSegmentHeader(BSE::CBufferedInputStream* p, uint32_t& nLength, unsigned& uType, uint32_t& uPage,
                       int64_t& nDataLength) {
    unsigned char h[6];
    if (p->ReadAll(h, sizeof h) != sizeof h)
        return false;
    const uint32_t uNumber = Get32(h);
    // The low six bits are the type; bit 0x40 of the same byte, used below, selects a four-byte
    // page number.
    uType = h[4] & 0x3F;
    nLength = 6;
    // The top three bits hold the number of referred-to segments when it is at most 4. The value 7
    // announces the long form with a 29-bit count, and 5 and 6 are invalid.
    uint64_t nCount = h[5] >> 5;
    uint64_t nSkip = 0;
    if (nCount == 7) {
        unsigned char c[3];
        if (p->ReadAll(c, sizeof c) != sizeof c)
            return false;
        nCount = (uint64_t(h[5]) & 0x1F) << 24 | uint64_t(c[0]) << 16 | uint64_t(c[1]) << 8 | c[2];
        nLength += 3;
        // The long form carries one retention bit per referred-to segment plus one for the segment
        // itself, rounded up to bytes: 9 references need 17 / 8 = 2 bytes.
        nSkip = (nCount + 8) / 8;
    } else if (nCount > 4) {
        return false;
    }
    // The width of each reference depends on this segment's own number. Segment 300 with two
    // references skips 2 * 2 = 4 bytes, and its header is 6 + 4 + 5 = 15 bytes long.
    nSkip += nCount * (uNumber <= 256 ? 1 : uNumber <= 65536 ? 2 : 4);
    // Bounds the skip, so a damaged count cannot ask for gigabytes and the cast to 32 bits below
    // loses nothing.
    if (nSkip > (uint64_t(1) << 24))
        return false;
    if (nSkip > 0 && !p->Skip(static_cast<int64_t>(nSkip)))
        return false;
    nLength += static_cast<uint32_t>(nSkip);
    unsigned char a[8];
    const size_t nPage = (h[4] & 0x40) ? 4 : 1;
    if (p->ReadAll(a, nPage + 4) != nPage + 4)
        return false;
    uPage = nPage == 4 ? Get32(a) : a[0];
    nDataLength = Get32(a + nPage);
    nLength += static_cast<uint32_t>(nPage + 4);
    return true;
}

} // namespace

CCodecJBIG2::CCodecJBIG2(BSE::IErrorContext* pErrorContext) : CCodec(pErrorContext) {}

CCodecJBIG2::~CCodecJBIG2() {
    DoClose();
}

// Converts dots per inch: 300 gives 11811. The negated comparison also catches NaN, and the upper
// bound keeps the result within 32 bits. DoReadImage treats a stored 0 as no resolution given.
uint32_t CCodecJBIG2::ToDotsPerMetre(double dResolution) {
    if (!(dResolution > 0) || dResolution > 1e6)
        return 0;
    return static_cast<uint32_t>(1000.0 * dResolution / 25.4 + 0.5);
}

// Reads from the current position without rewinding, so the stream must stand at the start of the
// file.
bool CCodecJBIG2::Probe(BSE::CBufferedInputStream* pStream) {
    unsigned char b[8];
    return pStream->ReadAll(b, sizeof b) == sizeof b && std::memcmp(b, kFileID, sizeof b) == 0;
}

bool CCodecJBIG2::DoOpen(BSE::CBufferedInputStream* pStream) {
    DoClose();
    unsigned char h[9];
    if (pStream->ReadAll(h, sizeof h) != sizeof h || std::memcmp(h, kFileID, 8) != 0)
        return false;
    // In the sequential organisation each header is followed by its data; otherwise all headers
    // come first and the data after them.
    const bool bSequential = (h[8] & 0x01) != 0;
    const bool bKnownPages = (h[8] & 0x02) == 0;
    uint32_t uPages = 0;
    if (bKnownPages) {
        unsigned char n[4];
        if (pStream->ReadAll(n, sizeof n) != sizeof n)
            return false;
        uPages = Get32(n);
    }
    if (!WalkSegments(pStream, bSequential))
        return false;
    size_t nCount = m_pages.size();
    // Declared and found page counts may differ; with 5 declared and 3 found, 3 are reported.
    if (bKnownPages)
        nCount = std::min<size_t>(nCount, uPages);
    m_iImageCount = static_cast<int32_t>(nCount);
    m_bOpen = true;
    m_bWriting = false;
    return true;
}

// Records the segments and pages without decoding anything. A header that cannot be read ends the
// walk but is no error, so the pages found before it stay usable.
bool CCodecJBIG2::WalkSegments(BSE::CBufferedInputStream* pStream, bool bSequential) {
    const int64_t nFileLength = pStream->GetLength();
    for (;;) {
        if (m_segments.size() >= kMaxSegments)
            break;
        SSegment s;
        s.nHeaderOffset = pStream->Tell();
        int64_t nData = 0;
        if (!ReadSegmentHeader(pStream, s.nHeaderLength, s.uType, s.uPage, nData))
            break;
        s.nDataLength = nData;
        if (bSequential) {
            s.nDataOffset = pStream->Tell();
            if (nData == kUnknownLength) {
                // A region that ends with its own marker: it takes the rest of the file, and
                // the walk cannot go beyond it.
                s.nDataLength = nFileLength >= s.nDataOffset ? nFileLength - s.nDataOffset : -1;
                m_segments.push_back(s);
                break;
            }
        }
        // Page 0 stands for segments shared by the whole file, so it does not count as a page.
        if (s.uType == kPageInformation && s.uPage != 0) {
            unsigned char info[16];
            SPage page;
            page.uNumber = s.uPage;
            if (nData >= 16 && (bSequential ? pStream->ReadAll(info, 16) == 16 : true)) {
                if (bSequential) {
                    page.uWidth = Get32(info);
                    page.uHeight = Get32(info + 4);
                    page.uResolutionX = Get32(info + 8);
                    page.uResolutionY = Get32(info + 12);
                    // These 16 bytes have already been consumed, and the skip below must cover
                    // only the rest of the data.
                    nData -= 16;
                }
                m_pages.push_back(page);
            }
        }
        m_segments.push_back(s);
        // The segment is recorded before the skip, so one whose data are cut off is still kept.
        if (bSequential && nData > 0 && !pStream->Skip(nData))
            break;
        // Needed above all when the headers stand together: what follows this one is data and must
        // not be parsed as a header.
        if (s.uType == kEndOfFile)
            break;
    }
    // Indices go in by file order, the order in which CollectSegments hands the segments to the
    // decoder.
    for (size_t i = 0; i < m_segments.size(); ++i)
        m_segmentsOfPage[m_segments[i].uPage].push_back(static_cast<uint32_t>(i));
    if (!bSequential) {
        // The data follow the headers in the same order.
        int64_t nOffset = pStream->Tell();
        // With headers ending at 60 and data lengths of 19 and 200, the offsets are 60 and 79, and
        // the next data start at 279.
        for (SSegment& s : m_segments) {
            s.nDataOffset = nOffset;
            if (s.nDataLength == kUnknownLength)
                s.nDataLength = 0;
            nOffset += s.nDataLength;
        }
        size_t iPage = 0;
        for (const SSegment& s : m_segments) {
            if (s.uType != kPageInformation || s.uPage == 0 || iPage >= m_pages.size())
                continue;
            SPage& page = m_pages[iPage++];
            unsigned char info[16];
            if (s.nDataLength >= 16 && pStream->Seek(s.nDataOffset) && pStream->ReadAll(info, 16) == 16) {
                page.uWidth = Get32(info);
                page.uHeight = Get32(info + 4);
                page.uResolutionX = Get32(info + 8);
                page.uResolutionY = Get32(info + 12);
            }
        }
    }
    return true;
}

// Appends the headers and data of one page's segments to out. It seeks in m_pInput by the offsets
// recorded during the walk, so m_pInput must be the stream DoOpen walked.
bool CCodecJBIG2::CollectSegments(uint32_t uPage, std::vector<unsigned char>& out) {
    const int64_t nLimit = BSE::GetLimit(BSE::ELimit::DecoderMemory);
    const auto it = m_segmentsOfPage.find(uPage);
    // No segments is a valid result: many files have no globals for page 0.
    if (it == m_segmentsOfPage.end())
        return true;
    for (uint32_t i : it->second) {
        const SSegment& s = m_segments[i];
        if (s.uType == kEndOfFile)
            continue;
        // Checked before any resize, so a false length in the file cannot cause a huge allocation.
        // The limit applies to each collected buffer separately.
        if (s.nDataLength < 0 || static_cast<int64_t>(out.size()) + s.nHeaderLength + s.nDataLength > nLimit) {
            BSE::ReportError(m_pErrorContext, new BSE::CError(BSE::kLimitExceededCode));
            return false;
        }
        const size_t nStart = out.size();
        out.resize(nStart + s.nHeaderLength);
        if (!m_pInput->Seek(s.nHeaderOffset) || m_pInput->ReadAll(out.data() + nStart, s.nHeaderLength) != s.nHeaderLength)
            return false;
        if (s.nHeaderLength >= 4 + 4 && s.nDataLength != 0) {
            // A length the walk worked out replaces an unknown one.
            uint32_t n = static_cast<uint32_t>(std::min<int64_t>(s.nDataLength, 0xFFFFFFFE));
            // The data length is the last field of a segment header, whatever the header's size.
            // The clamp above keeps the new value from equalling the marker again.
            unsigned char* pLength = out.data() + nStart + s.nHeaderLength - 4;
            if (Get32(pLength) == kUnknownLength) {
                pLength[0] = static_cast<unsigned char>(n >> 24);
                pLength[1] = static_cast<unsigned char>(n >> 16);
                pLength[2] = static_cast<unsigned char>(n >> 8);
                pLength[3] = static_cast<unsigned char>(n);
            }
        }
        const size_t nData = static_cast<size_t>(s.nDataLength);
        const size_t nAt = out.size();
        out.resize(nAt + nData);
        if (nData > 0) {
            const size_t nGot = m_pInput->Seek(s.nDataOffset) ? m_pInput->ReadAll(out.data() + nAt, nData) : 0;
            // Data cut short shrink the buffer to what was read, so no zero bytes are passed off
            // as coded data.
            out.resize(nAt + nGot);
        }
    }
    return true;
}

// iIndex counts from 1. The page is decoded whole here, so size and completeness are known before
// a row is handed out.
bool CCodecJBIG2::DoReadImage(int iIndex) {
    if (!m_bOpen || m_bWriting || iIndex < 1 || static_cast<size_t>(iIndex) > m_pages.size())
        return false;
    ClearImage();
    // Emptied first, so that a failure before the image is laid out leaves DoReadRow nothing to
    // copy.
    m_image.clear();
    const SPage& page = m_pages[static_cast<size_t>(iIndex - 1)];
    m_iBitsPerComponent = 1;
    m_iComponents = 1;
    m_iColorType = eCodecGray;
    // The file stores dots per metre: 11811 * 0.0254 gives 299.9994 dots per inch.
    m_dResolutionX = page.uResolutionX != 0 ? page.uResolutionX * 0.0254 : m_dDefaultResolution;
    m_dResolutionY = page.uResolutionY != 0 ? page.uResolutionY * 0.0254 : m_dDefaultResolution;
    const bool bKnownHeight = page.uHeight != kUnknownLength;
    // Compared before the cast to int32_t, which would turn a width above 2^31 - 1 negative.
    if (page.uWidth == 0 || page.uWidth > static_cast<uint64_t>(BSE::GetLimit(BSE::ELimit::ImageWidth)))
        return false;
    m_iWidth = static_cast<int32_t>(page.uWidth);
    // Eight pixels per byte, rounded up: a width of 1700 takes 213 bytes.
    m_nRowBytes = m_nRowStride = (static_cast<size_t>(m_iWidth) + 7) / 8;
    if (bKnownHeight) {
        if (!CheckImageSize(page.uWidth, page.uHeight, static_cast<int64_t>(m_nRowBytes)))
            return false;
        m_iHeight = static_cast<int32_t>(page.uHeight);
        m_image.assign(m_nRowBytes * static_cast<size_t>(m_iHeight), 0xFF);
    }

    std::vector<unsigned char> globals, data;
    if (!CollectSegments(0, globals) || !CollectSegments(page.uNumber, data))
        return false;
    BSE::CJBIG2Parameters params;
    if (!globals.empty()) {
        params.m_pGlobals = new BSE::CMemoryStream(globals.data(), globals.size());
        params.m_nGlobalsLength = static_cast<int64_t>(globals.size());
    }
    // Swapping with an empty vector gives the memory back before decoding starts, which clear()
    // would not do.
    std::vector<unsigned char>().swap(globals);
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(data.data(), data.size()));
    std::vector<unsigned char>().swap(data);
    BSE::CObjectPtr<BSE::CJBIG2DecodeFilter> pFilter(new BSE::CJBIG2DecodeFilter(pData.Get(), params, m_pErrorContext));
    if (!pFilter->IsValid())
        return false;
    // The first row tells the decoded size.
    std::vector<unsigned char> first(m_nRowBytes);
    const size_t nFirst = pFilter->ReadAll(first.data(), first.size());
    // The rows are laid out by the page's width, so a decoder that reports another width cannot
    // fill them.
    if (nFirst == 0 || pFilter->GetWidth() != m_iWidth)
        return false;
    if (!bKnownHeight) {
        // A striped page of unknown height: the decoder found its end.
        if (!CheckImageSize(pFilter->GetWidth(), pFilter->GetHeight(), static_cast<int64_t>(m_nRowBytes)))
            return false;
        m_iHeight = pFilter->GetHeight();
        m_image.assign(m_nRowBytes * static_cast<size_t>(m_iHeight), 0xFF);
    }
    // Bounded by both heights. With 10-byte rows, a page of 100 rows and a decoder with 80, 800
    // bytes are wanted, the last 20 rows stay white and the height comparison below makes the call
    // fail.
    const size_t nWanted = std::min(m_image.size(), m_nRowBytes * static_cast<size_t>(pFilter->GetHeight()));
    std::memcpy(m_image.data(), first.data(), std::min(nFirst, nWanted));
    size_t nGot = nFirst;
    // A first row that came short means the data have ended, so nothing more is read.
    if (nFirst == first.size() && nWanted > nFirst)
        nGot += pFilter->ReadAll(m_image.data() + nFirst, nWanted - nFirst);
    // The end of the data tells whether the decoder met an error after the rows.
    unsigned char extra = 0;
    const bool bClean = pFilter->ReadEx(&extra, 1) == 0;
    // A page decoded short, or with an error, leaves the rest white and fails.
    const bool bComplete = bClean && nGot == m_image.size() && pFilter->GetHeight() == m_iHeight;
    // Repaints everything after the bytes that were counted, in case a failing read left something
    // there.
    if (nGot < nWanted)
        std::fill(m_image.begin() + static_cast<std::ptrdiff_t>(nGot), m_image.end(), 0xFF);
    // On false m_image still holds the rows that were decoded.
    return bComplete;
}

// Copies from the page DoReadImage left in m_image, so rows can be read in any order and
// repeatedly.
bool CCodecJBIG2::DoReadRow(int iRow, unsigned char* pBuffer) {
    if (m_image.empty() || static_cast<size_t>(iRow + 1) * m_nRowStride > m_image.size())
        return false;
    std::memcpy(pBuffer, m_image.data() + static_cast<size_t>(iRow) * m_nRowStride, m_nRowBytes);
    return true;
}

// Writes nothing yet: the header needs the page count, which is known only at closing.
bool CCodecJBIG2::DoCreate(BSE::IBasicStream<unsigned char>*) {
    DoClose();
    m_bOpen = true;
    m_bWriting = true;
    return true;
}

// The caller must have set size, depth, components and resolution before. Only one-bit,
// one-component images are accepted.
bool CCodecJBIG2::DoBeginImage() {
    if (!m_bOpen || !m_bWriting || m_iBitsPerComponent != 1 || m_iComponents != 1)
        return false;
    if (m_iWidth <= 0 || m_iHeight <= 0 || m_iWidth > BSE::GetLimit(BSE::ELimit::ImageWidth) ||
        m_iHeight > BSE::GetLimit(BSE::ELimit::ImageHeight))
        return false;
    m_nRowBytes = m_nRowStride = (static_cast<size_t>(m_iWidth) + 7) / 8;
    BSE::CJBIG2Parameters params;
    params.m_iWidth = m_iWidth;
    params.m_iHeight = m_iHeight;
    params.m_dXResolution = m_dResolutionX;
    params.m_dYResolution = m_dResolutionY;
    m_pPageData = new BSE::CMemoryStream(0, 65536);
    m_pEncoder = new BSE::CJBIG2EncodeFilter(m_pPageData.Get(), params, m_pErrorContext);
    // Dropping both objects makes DoWriteRow and DoEndImage refuse until a page is begun
    // successfully.
    if (!m_pEncoder->IsValid()) {
        m_pEncoder = nullptr;
        m_pPageData = nullptr;
        return false;
    }
    return true;
}

// The row number is ignored, so rows must arrive from top to bottom, each once and m_nRowBytes
// long.
bool CCodecJBIG2::DoWriteRow(int, const unsigned char* pData) {
    if (!m_pEncoder)
        return false;
    return m_pEncoder->WriteAll(pData, m_nRowBytes);
}

bool CCodecJBIG2::DoEndImage() {
    if (!m_pEncoder)
        return false;
    // The encoder has to be closed before the length is taken, so that its last output is in the
    // memory stream.
    const bool bClosed = m_pEncoder->Close();
    m_pEncoder = nullptr;
    BSE::CObjectPtr<BSE::CMemoryStream> pData = m_pPageData;
    m_pPageData = nullptr;
    if (!bClosed || !pData)
        return false;
    std::vector<unsigned char> coded(static_cast<size_t>(pData->GetLength()));
    pData->ReadAt(0, coded.data(), coded.size());
    // Only a page that closed well is queued; a failed one takes no page number, and the pages
    // after it close the gap.
    m_written.push_back(std::move(coded));
    return true;
}

// Joins the separately encoded pages into one file. Every encoder run labels its segments as page
// 1, so the headers are rebuilt while the data are copied unchanged.
bool CCodecJBIG2::ExportFile() {
    // The file header: ID, sequential organisation with a known page count.
    std::vector<unsigned char> out(kFileID, kFileID + 8);
    out.push_back(0x01);
    Put32(out, static_cast<uint32_t>(m_written.size()));
    if (!m_pOutput->WriteAll(out.data(), out.size()))
        return false;
    uint32_t uNumber = 0;
    for (size_t i = 0; i < m_written.size(); ++i) {
        const uint32_t uPage = static_cast<uint32_t>(i + 1);
        const std::vector<unsigned char>& coded = m_written[i];
        // The encoder's segments (11-byte headers without referred-to segments, page 1),
        // numbered anew and given their page.
        size_t at = 0;
        // Within an 11-byte header the type is at 4, the page at 6 and the length at 7. A segment
        // with 19 data bytes moves at from 0 to 30.
        while (at + 11 <= coded.size()) {
            const unsigned uType = coded[at + 4] & 0x3F;
            const uint32_t nLength = Get32(&coded[at + 7]);
            // The loop condition guarantees that the subtraction does not wrap; a length reaching
            // past the page's data stops the export.
            if (nLength > coded.size() - at - 11)
                return false;
            out.clear();
            // Numbers run on through the whole file. Renumbering is possible only because no
            // segment refers to another; references would have to be translated too.
            Put32(out, uNumber++);
            // Page numbers above 255 need the four-byte field: page 300 sets 0x40, is written as
            // 00 00 01 2C and makes the header 14 bytes long.
            out.push_back(static_cast<unsigned char>(uType | (uPage > 255 ? 0x40 : 0)));
            out.push_back(0);
            if (uPage > 255)
                Put32(out, uPage);
            else
                out.push_back(static_cast<unsigned char>(uPage));
            Put32(out, nLength);
            if (!m_pOutput->WriteAll(out.data(), out.size()) ||
                (nLength > 0 && !m_pOutput->WriteAll(&coded[at + 11], nLength)))
                return false;
            at += 11 + nLength;
        }
    }
    out.clear();
    // The closing segment takes the next free number, belongs to page 0 and has no data.
    Put32(out, uNumber);
    out.push_back(kEndOfFile);
    out.push_back(0);
    out.push_back(0);
    Put32(out, 0);
    return m_pOutput->WriteAll(out.data(), out.size()) && m_pOutput->Flush();
}

// Returns false when nothing is open, which DoOpen, DoCreate and the destructor ignore. For a
// written file this is where the output is produced, so its result tells whether the export
// succeeded.
bool CCodecJBIG2::DoClose() {
    if (!m_bOpen)
        return false;
    bool bOK = true;
    if (m_bWriting) {
        m_pEncoder = nullptr;
        m_pPageData = nullptr;
        // With no finished page nothing is written, not even a file header.
        if (!m_written.empty() && m_pOutput)
            bOK = ExportFile();
    }
    m_written.clear();
    m_segments.clear();
    m_segmentsOfPage.clear();
    m_pages.clear();
    std::vector<unsigned char>().swap(m_image);
    m_bOpen = false;
    m_bWriting = false;
    return bOK;
}

} // namespace PDF
