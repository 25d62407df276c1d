// The JBIG2 file codec: files with the JBIG2 file header (sequential or random-access
// organisation) are read page by page as bitonal images; bitonal images are written as the
// pages of one file.
//
// Reading walks the segment headers once when the file is opened: every page information
// segment is a page (its size and resolution kept), and the page count is the header's
// number of pages when it gives one (never more than the walk found), else the walk's.
// A page is decoded by handing its segments, with the global ones (page association 0), to
// the JBIG2 decode filter of the streams layer (jbig2dec behind a capped allocator). The
// codec's rows use 0 for black.
//
// Writing codes each page losslessly with the JBIG2 encode filter (one generic region) and
// keeps the coded segments; Close writes the file: the file header with the page count,
// the pages' segments renumbered with their page numbers, and an end-of-file segment.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "images/codecs/codec.h"
#include "streams/jbig2.h"

namespace PDF {

class CCodecJBIG2 : public CCodec {
public:
    explicit CCodecJBIG2(BSE::IErrorContext* pErrorContext);
    ~CCodecJBIG2() override;

    // True for the eight-byte JBIG2 file header ID.
    bool Probe(BSE::CBufferedInputStream* pStream) override;
    const char* GetFormatName() override { return "JBIG2"; }

    // Dots per metre for a resolution in pixels per inch (0 for none).
    static uint32_t ToDotsPerMetre(double dResolution);

protected:
    bool DoOpen(BSE::CBufferedInputStream* pStream) override;
    bool DoCreate(BSE::IBasicStream<unsigned char>* pStream) override;
    bool DoClose() override;
    bool DoReadImage(int iIndex) override;
    bool DoBeginImage() override;
    bool DoEndImage() override;
    bool DoWriteRow(int iRow, const unsigned char* pData) override;
    bool DoReadRow(int iRow, unsigned char* pBuffer) override;
    BSE::IBasicStream<unsigned char>* DoGetEncodedStream() override { return nullptr; }

private:
    // One segment of the file read.
    struct SSegment {
        int64_t nHeaderOffset = 0;
        uint32_t nHeaderLength = 0;
        int64_t nDataOffset = 0;
        int64_t nDataLength = 0; // the rest of the file for a segment of unknown length
        uint32_t uPage = 0;
        unsigned uType = 0;
    };
    // One page information segment.
    struct SPage {
        uint32_t uNumber = 0;
        uint32_t uWidth = 0, uHeight = 0;
        uint32_t uResolutionX = 0, uResolutionY = 0;
    };

    bool WalkSegments(BSE::CBufferedInputStream* pStream, bool bSequential);
    // The segments of one page association, header and data together, in file order.
    bool CollectSegments(uint32_t uPage, std::vector<unsigned char>& out);
    bool ExportFile();

    bool m_bOpen = false;
    bool m_bWriting = false;
    std::vector<SSegment> m_segments;
    // The segments of each page association, in file order.
    std::unordered_map<uint32_t, std::vector<uint32_t>> m_segmentsOfPage;
    std::vector<SPage> m_pages;
    std::vector<unsigned char> m_image; // reading: the decoded page, 0 = black
    // Writing: the page being coded and the coded segments of the finished pages.
    BSE::CObjectPtr<BSE::CMemoryStream> m_pPageData;
    BSE::CObjectPtr<BSE::CJBIG2EncodeFilter> m_pEncoder;
    std::vector<std::vector<unsigned char>> m_written;
};

} // namespace PDF
