// The JPEG stream copier: what it copies, what it leaves out and what it records.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "base/object.h"
#include "images/tiff/jpegcopier.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The length field is big-endian and counts its own two bytes but not the marker. A 65-byte
// payload therefore gives 67, stored as 0x00, 0x43. Payloads must stay at or below 65533 bytes for
// the length to fit.
Bytes Segment(unsigned char marker, const Bytes& payload) {
    Bytes b = {0xFF, marker, static_cast<unsigned char>((payload.size() + 2) >> 8),
               static_cast<unsigned char>((payload.size() + 2) & 0xFF)};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// An empty part adds nothing, which lets a test case leave out a segment by passing {}.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes kSOI = {0xFF, 0xD8};
const Bytes kEOI = {0xFF, 0xD9};

// The density is big-endian, so 300 is stored as 0x01, 0x2C. Unit 1 means per inch, 2 per
// centimetre, and 0 means that the numbers give only an aspect ratio. The two final zeros say that
// there is no thumbnail.
Bytes Jfif(int units, int x, int y) {
    return Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, static_cast<unsigned char>(units), static_cast<unsigned char>(x >> 8),
                          static_cast<unsigned char>(x), static_cast<unsigned char>(y >> 8), static_cast<unsigned char>(y), 0, 0});
}

Bytes Adobe(int transform) {
    return Segment(0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, static_cast<unsigned char>(transform)});
}

// Describes 8-bit samples, height 16 and width 24. The first component has 2 x 2 sampling and
// quantisation table 0, the others 1 x 1 sampling and table 1.
Bytes Frame(int components, int firstId = 1) {
    Bytes p = {8, 0, 16, 0, 24, static_cast<unsigned char>(components)};
    for (int j = 0; j < components; ++j) {
        p.push_back(static_cast<unsigned char>(firstId + j));
        p.push_back(j == 0 ? 0x22 : 0x11);
        p.push_back(j == 0 ? 0 : 1);
    }
    return Segment(0xC0, p);
}

// The payload is the identifier and 64 values, 65 bytes, so the whole segment takes 69. The
// position checks below rely on that size.
Bytes Quant(int id) {
    Bytes p = {static_cast<unsigned char>(id)};
    p.insert(p.end(), 64, 3);
    return Segment(0xDB, p);
}

// The high four bits of the first byte give the class, 0 for DC and 1 for AC, and the low four
// bits the table number. Sixteen counts follow, the first being 2, and then the two values they
// announce.
Bytes Huffman(int classAndId) {
    Bytes p = {static_cast<unsigned char>(classAndId), 2};
    p.insert(p.end(), 15, 0);
    p.push_back(0x05);
    p.push_back(0x06);
    return Segment(0xC4, p);
}

// Component 1 uses DC and AC table 0, components 2 and 3 use table 1 for both (0x11). The last
// three bytes cover the full range 0 to 63 of a sequential scan.
Bytes Scan() {
    return Segment(0xDA, {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
}

struct SCopy {
    TIFF::CJPEGCopier copier;
    Bytes output;
    bool result = false;
};

void Copy(const Bytes& input, SCopy& c, bool withOutput = true) {
    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(input.data(), input.size()));
    BSE::CObjectPtr<BSE::CMemoryStream> mem(new BSE::CMemoryStream());
    {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(mem, false));
        // Without output the copier gets a null pointer, but the stream still exists, so the check
        // of its byte order applies in both cases.
        c.result = c.copier.Copy(withOutput ? out.Get() : nullptr, in);
        EXPECT_FALSE(out->m_bBigEndian);  // the output's order is restored
    }
    // The buffered output is released at the end of the block, before the length is taken, so no
    // bytes can still be waiting in it.
    mem->Reset();
    c.output.resize(static_cast<std::size_t>(mem->GetLength()));
    mem->Read(c.output.data(), c.output.size());
}

TEST(JpegCopier, ResolutionAndColourTransform) {
    struct {
        const char* name;
        Bytes app;
        double resolution;
        int transform;
    } const cases[] = {
        {"JFIF dots per inch", Jfif(1, 300, 300), 300, 1},
        {"JFIF dots per centimetre", Jfif(2, 118, 118), 118 * 2.54, 1},
        {"JFIF aspect ratio only", Jfif(0, 1, 1), 96, 1},
        {"Adobe transform 2", Adobe(2), 96, 2},
        {"neither", {}, 96, 0},
    };
    for (const auto& c : cases) {
        SCopy copy;
        Copy(Cat({kSOI, c.app, Quant(0), Frame(3), Huffman(0x00), Scan(), {0x12, 0x34}, kEOI}), copy);
        EXPECT_TRUE(copy.result) << c.name;
        // Densities per centimetre are converted, so 118 becomes 299.72, and a small tolerance
        // absorbs rounding. Without a usable density the result is 96.
        EXPECT_NEAR(copy.copier.m_dXResolution, c.resolution, 1e-9) << c.name;
        EXPECT_NEAR(copy.copier.m_dYResolution, c.resolution, 1e-9) << c.name;
        EXPECT_EQ(copy.copier.m_nColorTransform, c.transform) << c.name;
    }
}

TEST(JpegCopier, ApplicationAndCommentSegmentsAreLeftOut) {
    // The pair 0xFF, 0x00 in the scan data stands for a data byte 0xFF and must not be taken for a
    // marker. Both bytes are copied and counted, hence the segment length of 4.
    const Bytes body = Cat({Quant(0), Quant(1), Frame(3), Huffman(0x00), Huffman(0x10), Huffman(0x01),
                            Scan(), {0x12, 0xFF, 0x00, 0x34}});
    const Bytes input = Cat({kSOI, Jfif(1, 72, 72), Segment(0xE1, {'E', 'x', 'i', 'f', 0, 0, 1, 2}),
                             Segment(0xFE, {'h', 'i'}), body, kEOI});
    SCopy c;
    Copy(input, c);
    ASSERT_TRUE(c.result);
    // Everything but the JFIF, 0xE1 and comment segments must come out byte for byte and in the
    // same order.
    EXPECT_EQ(c.output, Cat({kSOI, body, kEOI}));
    const TIFF::CJPEGCopier& r = c.copier;
    EXPECT_EQ(r.m_nSOIPosition, 0);
    EXPECT_EQ(r.m_nLength, static_cast<int>(c.output.size()));
    EXPECT_EQ(r.m_nWidth, 24);
    EXPECT_EQ(r.m_nHeight, 16);
    EXPECT_EQ(r.m_nComponentCount, 3);
    EXPECT_EQ(r.m_nPrecision, 8);
    EXPECT_EQ(r.m_aComponents[0].m_nId, 1);
    EXPECT_EQ(r.m_aComponents[0].m_nHorizontal, 2);
    EXPECT_EQ(r.m_aComponents[2].m_nQuantTable, 1);
    EXPECT_EQ(r.m_aComponents[1].m_nDCTable, 1);
    EXPECT_EQ(r.m_aComponents[1].m_nACTable, 1);
    // Table bodies: after SOI (2), DQT header (4) and the identifier byte.
    EXPECT_EQ(r.m_aQuantTablePositions[0], 7);
    // Positions refer to the output, not the input. The first table is at 2 + 4 + 1 = 7 although a
    // JFIF segment came before it in the input, and the second lies one 69-byte segment further,
    // at 76.
    EXPECT_EQ(r.m_aQuantTablePositions[1], 7 + 69);
    EXPECT_EQ(c.output[static_cast<std::size_t>(r.m_aDCTablePositions[0])], 2);  // its first count
    EXPECT_NE(r.m_aACTablePositions[0], 0);
    // Without restart markers all the scan data forms one segment.
    ASSERT_EQ(r.m_segmentOffsets.size(), 1u);
    EXPECT_EQ(r.m_segmentByteCounts[0], 4);
    EXPECT_EQ(c.output[static_cast<std::size_t>(r.m_segmentOffsets[0])], 0x12);
}

TEST(JpegCopier, RestartSegmentsFillBytesAndMissingEOI) {
    const Bytes head = Cat({kSOI, Quant(0), Frame(1), Huffman(0x00), Segment(0xDD, {0, 4}), Scan()});
    // The data splits at the three restart markers into 01 02, 03, 04 05 06 and 07. The markers
    // are copied but belong to no segment, which gives the counts 2, 1, 3 and 1.
    const Bytes input = Cat({head, {0x01, 0x02, 0xFF, 0xD0, 0x03, 0xFF, 0xD1, 0x04, 0x05, 0x06, 0xFF, 0xD2, 0x07,
                                    0xFF, 0xFF, 0xFF, 0xD9}});
    SCopy c;
    Copy(input, c);
    ASSERT_TRUE(c.result);
    EXPECT_EQ(c.copier.m_nRestartInterval, 4);
    ASSERT_EQ(c.copier.m_segmentOffsets.size(), 4u);
    EXPECT_EQ(c.copier.m_segmentByteCounts, (std::vector<std::int32_t>{2, 1, 3, 1}));
    EXPECT_EQ(Bytes(c.output.end() - 3, c.output.end()), (Bytes{0x07, 0xFF, 0xD9}));  // fill bytes dropped
    // The second segment starts after the two data bytes and the two bytes of the first restart
    // marker, hence 4 past the head.
    EXPECT_EQ(c.copier.m_segmentOffsets[1], static_cast<int>(head.size()) + 4);

    SCopy cut;
    // The input stops inside the scan data. The copier still succeeds, adds the end marker itself
    // and includes it in the recorded length.
    Copy(Cat({head, {0x01, 0x02}}), cut);
    EXPECT_TRUE(cut.result);
    EXPECT_EQ(Bytes(cut.output.end() - 2, cut.output.end()), kEOI);
    EXPECT_EQ(cut.copier.m_nLength, static_cast<int>(cut.output.size()));
}

TEST(JpegCopier, WithoutOutputOnlyRecords) {
    SCopy c;
    Copy(Cat({kSOI, Adobe(1), Quant(0), Frame(3), Huffman(0x00), Scan(), {0x12}, kEOI}), c, false);
    EXPECT_TRUE(c.result);
    EXPECT_TRUE(c.output.empty());
    // With nothing written there are no output positions: the start holds -2 and the table
    // positions stay 0. Size, components and transform are still recorded, so a null output serves
    // to inspect a file.
    EXPECT_EQ(c.copier.m_nSOIPosition, -2);
    EXPECT_EQ(c.copier.m_aQuantTablePositions[0], 0);
    EXPECT_EQ(c.copier.m_nWidth, 24);
    EXPECT_EQ(c.copier.m_nComponentCount, 3);
    EXPECT_EQ(c.copier.m_nColorTransform, 1);
}

TEST(JpegCopier, RefusesWhatTheRecordCannotHold) {
    SCopy many;
    // Nine components are refused and eight are accepted at the end of this test, which fixes the
    // limit from both sides. In the same way table number 4 fails where 3 passes.
    Copy(Cat({kSOI, Quant(0), Frame(9), kEOI}), many);
    EXPECT_FALSE(many.result);
    SCopy quant;
    Copy(Cat({kSOI, Quant(4), Frame(1), kEOI}), quant);
    EXPECT_FALSE(quant.result);
    SCopy huffman;
    // 0x15 is AC table 5, while the accepted 0x13 further down is AC table 3.
    Copy(Cat({kSOI, Quant(0), Frame(1), Huffman(0x15), kEOI}), huffman);
    EXPECT_FALSE(huffman.result);
    SCopy eight;
    Copy(Cat({kSOI, Quant(3), Frame(8), Huffman(0x13), kEOI}), eight);
    EXPECT_TRUE(eight.result);
}

// Takes the first bytes only.
class CShortStream : public BSE::CObject, public BSE::IBasicStream<unsigned char> {
public:
    bool IsValid() const override { return true; }
    bool Reset() override { return true; }
    std::size_t Read(unsigned char*, std::size_t) override { return 0; }
    std::size_t Write(const unsigned char*, std::size_t n) override {
        // Takes what still fits and returns that smaller number, so a short count is the only sign
        // that bytes were lost.
        const std::size_t take = m_nRoom < n ? m_nRoom : n;
        m_nRoom -= take;
        m_nTell += static_cast<std::int64_t>(take);
        return take;
    }
    std::int64_t Tell() override { return m_nTell; }
    std::size_t GetBlockSize() override { return 16; }
    std::size_t m_nRoom = 20;
    std::int64_t m_nTell = 0;
};

TEST(JpegCopier, FailsWhenTheOutputRefusesBytes) {
    BSE::CObjectPtr<CShortStream> sink(new CShortStream());
    BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(sink, false));
    // The input is well formed and 329 bytes long, while the sink has room for 20, which is used
    // up inside the first quantisation table. The failure must therefore come from the output, and
    // Copy has to report it although a buffer lies in between.
    const Bytes input = Cat({kSOI, Quant(0), Frame(3), Huffman(0x00), Scan(), Bytes(200, 0x12), kEOI});
    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(input.data(), input.size()));
    TIFF::CJPEGCopier copier;
    EXPECT_FALSE(copier.Copy(out, in));
}

} // namespace
