// The JPEG marker scan: which kinds of segments a JPEG stream holds; and the extraction of
// the JPEG data of old-style JPEG TIFF images (Compression 6) as one stand-alone stream.
//
// When the length bytes of a segment are cut off by the end of the data, the scan sets
// eJPEGBroken as well (a broken segment header counts like a segment that is too short).
#pragma once

#include <cstdint>

#include "base/object.h"
#include "streams/bufferedstream.h"

namespace TIFF {

class CImage;

// Bits of the flags word of ScanMarkers.
enum EJPEGSegmentFlag : uint32_t {
    eJPEGStartOfImage = 0x001, // SOI at the start, or met again
    eJPEGEndOfImage = 0x002,   // EOI met (the scan stops there)
    eJPEGFrame = 0x004,        // SOF0 to SOF3 or SOF5 to SOF7 with a length above 2
    eJPEGQuantTable = 0x008,   // DQT with a length above 2
    eJPEGHuffmanTable = 0x010, // DHT with a length above 2
    eJPEGRestart = 0x020,      // DRI with a length above 2
    eJPEGStartOfScan = 0x040,  // SOS with a length above 2
    eJPEGBroken = 0x080,       // DQT, DHT, DRI or SOS of length 2 or less, or data cut in a header
    eJPEGArithmetic = 0x100,   // SOF9 to SOF11 or SOF13 to SOF15
};

// Reassembles the JPEG data of old-style JPEG TIFF images: the optional JPEG header block
// (JPEGInterchangeFormat), the tables at file offsets (JPEGQTables, JPEGDCTables,
// JPEGACTables), the restart interval and the entropy-coded strips (with restart markers
// between them) or single tile become one baseline JPEG stream. Without an image only the
// marker scan is of use.
//
// Refused (null): missing table tags, more than one tile, more than 4 components, YCbCr
// subsampling other than 1, 2 or 4, and strips that together claim more bytes than the
// file holds (overlapping pieces would multiply the output).
class CJPEGExtractor {
public:
    // The component and table records hold this many entries.
    static constexpr int kMaxComponents = 4;

    CJPEGExtractor();
    explicit CJPEGExtractor(CImage* pImage);
    virtual ~CJPEGExtractor();
    CJPEGExtractor(const CJPEGExtractor&) = delete;
    CJPEGExtractor& operator=(const CJPEGExtractor&) = delete;

    // Scans the bytes from nOffset to nOffset + nLength and sets the flags found (cleared
    // first). Answers 0 when the length is below 2, the input cannot be positioned at the
    // offset or the data do not start with FF D8; otherwise the position where the scan
    // stopped (at least nOffset + 2).
    static int64_t ScanMarkers(BSE::CBufferedInputStream* pInput, int64_t nOffset, int64_t nLength,
                               uint32_t& nFlags);

    // The complete JPEG stream of the image, built on the first call and kept by the
    // extractor (the caller adds a reference to keep it longer); null when the image's
    // tags do not make one.
    BSE::IBasicStream<unsigned char>* GetStream();

private:
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> Build();

    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> m_pResult;
    BSE::CObjectPtr<CImage> m_pImage;
};

} // namespace TIFF
