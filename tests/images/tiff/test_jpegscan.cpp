// The JPEG marker scan over small hand-made segment sequences.
#include <gtest/gtest.h>

#include <vector>

#include "base/object.h"
#include "images/tiff/jpegscan.h"
#include "streams/memorystream.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A segment: marker and payload, with the length field covering the payload plus 2.
Bytes Segment(unsigned char marker, std::size_t payload) {
    // The length is big-endian and counts itself but not the marker: a payload of 65 gives 00 43,
    // and the whole segment takes 69 bytes.
    Bytes b = {0xFF, marker, static_cast<unsigned char>((payload + 2) >> 8),
               static_cast<unsigned char>((payload + 2) & 0xFF)};
    // The filler is not 0xFF, so no payload byte can be taken for the start of a marker.
    b.insert(b.end(), payload, 0x11);
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes kSOI = {0xFF, 0xD8};
const Bytes kEOI = {0xFF, 0xD9};

struct SScan {
    int64_t m_nResult;
    uint32_t m_nFlags;
};

// The default length reaches past the end of all the data used here. The value-initialised result
// leaves the flags at 0 if the scan does not set them.
SScan Scan(const Bytes& data, int64_t nOffset = 0, int64_t nLength = 0x7FFFFFFF) {
    BSE::CObjectPtr<BSE::CMemoryStream> mem(new BSE::CMemoryStream(data.data(), data.size()));
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(mem, true, 16));
    SScan s{};
    s.m_nResult = TIFF::CJPEGExtractor::ScanMarkers(in, nOffset, nLength, s.m_nFlags);
    return s;
}

struct SCase {
    const char* m_szName;
    Bytes m_data;
    uint32_t m_nFlags;
};

TEST(JpegScan, FlagsOfSegmentSequences) {
    // Holds a stuffed FF 00, a restart marker FF D0, and a fill byte before another FF 00. None of
    // them may end the scan or add a flag.
    const Bytes entropy = {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, 0xFF, 0xFF, 0x00};
    const SCase cases[] = {
        {"baseline", Cat({kSOI, Segment(0xDB, 65), Segment(0xC4, 29), Segment(0xC0, 15), Segment(0xDA, 10), entropy, kEOI}), 0x5F},
        {"restart interval", Cat({kSOI, Segment(0xDD, 2), kEOI}), 0x23},
        {"short DQT", Cat({kSOI, Segment(0xDB, 0), kEOI}), 0x83},
        {"short SOF2 sets nothing", Cat({kSOI, Segment(0xC2, 0), kEOI}), 0x03},
        {"progressive frame", Cat({kSOI, Segment(0xC2, 9), kEOI}), 0x07},
        {"arithmetic frame", Cat({kSOI, Segment(0xC9, 9), kEOI}), 0x103},
        {"lossless SOF7 counts as frame", Cat({kSOI, Segment(0xC7, 9), kEOI}), 0x07},
        {"APPn and COM set nothing", Cat({kSOI, Segment(0xE0, 14), Segment(0xFE, 3), kEOI}), 0x03},
        {"SOI met again", Cat({kSOI, kSOI, kEOI}), 0x03},
        {"ends in fill bytes", Cat({kSOI, Bytes{0xFF, 0xFF}}), 0x81},
        {"ends inside a length", Cat({kSOI, Bytes{0xFF, 0xDB, 0x00}}), 0x81},
        {"no EOI", Cat({kSOI, Segment(0xDB, 65)}), 0x09},
        {"stuffed bytes and restarts", Cat({kSOI, entropy, kEOI}), 0x03},
    };
    for (const SCase& c : cases) {
        const SScan s = Scan(c.m_data);
        EXPECT_EQ(s.m_nFlags, c.m_nFlags) << c.m_szName;
        // The SOI alone takes two bytes, so even a scan that is cut short must report at least 2.
        EXPECT_GE(s.m_nResult, 2) << c.m_szName;
    }
}

// The DQT behind the EOI must add no flag, and the result of 4 is the position just after SOI and
// EOI.
TEST(JpegScan, StopsAtEndOfImage) {
    const Bytes data = Cat({kSOI, kEOI, Segment(0xDB, 65)});
    const SScan s = Scan(data);
    EXPECT_EQ(s.m_nFlags, 0x03u);
    EXPECT_EQ(s.m_nResult, 4);
}

// Zero is the refusal: no SOI at the start, a window of one byte, an offset behind the two bytes
// of data, and no data.
TEST(JpegScan, RefusesWhatIsNoJpeg) {
    EXPECT_EQ(Scan(Cat({kEOI, kSOI})).m_nResult, 0);
    EXPECT_EQ(Scan(Cat({kEOI, kSOI})).m_nFlags, 0u);
    EXPECT_EQ(Scan(kSOI, 0, 1).m_nResult, 0);
    EXPECT_EQ(Scan(kSOI, 5).m_nResult, 0);
    EXPECT_EQ(Scan(Bytes{}).m_nResult, 0);
}

TEST(JpegScan, HonoursOffsetAndLength) {
    // Garbage before the image; the window ends before the DHT.
    const Bytes data = Cat({Bytes{1, 2, 3}, kSOI, Segment(0xDB, 65), Segment(0xC4, 29), kEOI});
    const SScan whole = Scan(data, 3);
    EXPECT_EQ(whole.m_nFlags, 0x1Bu);
    // The window holds the SOI (2 bytes) and the DQT segment (4 + 65 = 69). The result is a
    // position in the stream, not a length, so the offset 3 is part of it: 74.
    const SScan cut = Scan(data, 3, 2 + 69);
    EXPECT_EQ(cut.m_nFlags, 0x09u);
    EXPECT_EQ(cut.m_nResult, 3 + 2 + 69);
}

// The length FF FF claims 65533 payload bytes where 20 follow. The scan must still return with the
// SOI flag alone.
TEST(JpegScan, HugeSegmentLengthEndsTheScan) {
    Bytes data = Cat({kSOI, Bytes{0xFF, 0xE1, 0xFF, 0xFF}, Bytes(20, 0)});
    const SScan s = Scan(data);
    EXPECT_EQ(s.m_nFlags, 0x01u);
    EXPECT_GT(s.m_nResult, 0);
}

} // namespace
