// The JPEG marker scan: which kinds of segments a JPEG stream holds.
//
// When the length bytes of a segment are cut off by the end of the data, the scan sets
// eJPEGBroken as well (a broken segment header counts like a segment that is too short).
#pragma once

#include <cstdint>

#include "streams/bufferedstream.h"

namespace TIFF {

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

// Reassembles the JPEG data of old-style JPEG TIFF images; here the marker scan that the PDF
// stream filters use on their own.
class CJPEGExtractor {
public:
    CJPEGExtractor() = default;
    virtual ~CJPEGExtractor() = default;
    CJPEGExtractor(const CJPEGExtractor&) = delete;
    CJPEGExtractor& operator=(const CJPEGExtractor&) = delete;

    // Scans the bytes from nOffset to nOffset + nLength and sets the flags found (cleared
    // first). Answers 0 when the length is below 2, the input cannot be positioned at the
    // offset or the data do not start with FF D8; otherwise the position where the scan
    // stopped (at least nOffset + 2).
    static int64_t ScanMarkers(BSE::CBufferedInputStream* pInput, int64_t nOffset, int64_t nLength,
                               uint32_t& nFlags);
};

} // namespace TIFF
