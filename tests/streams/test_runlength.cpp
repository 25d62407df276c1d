/*
 * Checks the run-length decoder on hand-written runs and the encoder by round trip, by exact
 * output size and by decoding with qpdf. Decode and Encode wrap one filter each and take the size
 * of the single reads or writes, so that runs get split across calls. An expected error code of 0
 * in the table stands for a plain end of data with nothing reported.
 */
#include "streams/runlength.h"

#include "codec_test_util.h"

using namespace codectest;

namespace {

ReadResult Decode(const Bytes& data, CRecordingHandler* handler, std::size_t chunk = 4096) {
    auto input = MakeInput(data);
    BSE::CObjectPtr<BSE::CRunLengthDecodeFilter> decoder(new BSE::CRunLengthDecodeFilter(input, handler));
    EXPECT_TRUE(decoder->IsValid());
    return ReadToEnd(decoder, chunk);
}

Bytes Encode(const Bytes& data, std::size_t piece = 1000) {
    return EncodeWith([](Stream* out) { return new BSE::CRunLengthEncodeFilter(out, nullptr); }, data, piece);
}

struct DecodeCase {
    const char* name;
    Bytes data;
    std::string expected;
    uint32_t error;
};

// A length byte n below 128 copies the next n + 1 bytes, one above 128 repeats the next byte 257 -
// n times, and 128 ends the data: 2 copies "abc", 254 gives 257 - 254 = 3 times "x". Input that
// stops between runs is a normal end even with no marker; input that stops inside a run is an
// error, after the bytes that were there have been delivered.
TEST(RunLengthDecode, DecodesCopyAndRepeatRunsUpToTheEndMarker) {
    const DecodeCase cases[] = {
        {"copy and repeat", {2, 'a', 'b', 'c', 254, 'x', 128}, "abcxxx", 0},
        {"copy run without its bytes", {127}, "", 0x80300040},
        {"repeat 128", {129, 'z', 128}, std::string(128, 'z'), 0},
        {"end marker only", {128}, "", 0},
        {"after the marker", {0, 'a', 128, 0, 'b'}, "a", 0},
        {"no end marker", {0, 'a', 255, 'b'}, "abb", 0},
        {"empty", {}, "", 0},
        {"copy run cut short", {0, 'a', 5, 'b', 'c'}, "abc", 0x80300040},
        {"repeat run without its byte", {0, 'a', 200}, "a", 0x80300040},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Reading byte by byte makes the decoder stop inside runs; the result and the single error
        // report must not depend on that.
        for (std::size_t chunk : {1, 4096}) {
            CRecordingHandler handler;
            const ReadResult r = Decode(c.data, &handler, chunk);
            EXPECT_EQ(ToString(r.data), c.expected);
            EXPECT_EQ(r.failed, c.error != 0);
            if (c.error != 0)
                EXPECT_EQ(handler.m_codes, std::vector<uint32_t>{c.error});
            else
                EXPECT_TRUE(handler.m_codes.empty());
        }
    }
}

TEST(RunLengthDecode, ExpandsManyRepeatRuns) {
    // 40000 repeat runs of 128 bytes: 5 MB of output from 80 KB of input.
    Bytes data;
    for (int i = 0; i < 40000; ++i) {
        data.push_back(129);
        data.push_back(static_cast<unsigned char>(i));
    }
    data.push_back(128);
    CRecordingHandler handler;
    const ReadResult r = Decode(data, &handler, 65536);
    ASSERT_EQ(r.data.size(), 40000u * 128);
    // Run 300 starts at offset 300 * 128, and its value went through the same narrowing when
    // written: 300 - 256 = 44.
    EXPECT_EQ(r.data[128 * 300], static_cast<unsigned char>(300));
    EXPECT_TRUE(handler.m_codes.empty());
}

TEST(RunLengthEncode, RoundTripsAndCompressesRuns) {
    // The sizes around 128 matter because that is the longest run one length byte can describe;
    // 129 bytes need a second run.
    for (std::size_t n : {0, 1, 2, 3, 127, 128, 129, 300, 100000}) {
        for (std::size_t runs : {0, 4, 300}) {
            SCOPED_TRACE(testing::Message() << n << " bytes, runs up to " << runs);
            const Bytes data = RandomBytes(n, static_cast<unsigned>(n + runs), runs);
            const Bytes encoded = Encode(data, 5);
            // Holds for no data as well, since the encoder writes its end marker even then.
            ASSERT_FALSE(encoded.empty());
            EXPECT_EQ(encoded.back(), 128);
            CRecordingHandler handler;
            const ReadResult r = Decode(encoded, &handler, 333);
            EXPECT_EQ(r.data, data);
            EXPECT_TRUE(handler.m_codes.empty());
        }
    }
    // 1000 equal bytes: seven repeat runs of 128 and one of 104, then the marker.
    const Bytes same(1000, 'q');
    const Bytes encoded = Encode(same);
    ASSERT_EQ(encoded.size(), 8u * 2 + 1);
    EXPECT_EQ(encoded[0], 129);
    // Seven runs of two bytes come first, so index 14 is the length byte of the eighth, which
    // covers 1000 - 7 * 128 = 104 bytes: 257 - 104 = 153.
    EXPECT_EQ(encoded[14], 257 - 104);
}

// A round trip would not notice a mistake that encoder and decoder share; qpdf's own decoder
// would.
TEST(RunLengthEncode, OutputDecodesWithQpdf) {
    const Bytes data = RandomBytes(20000, 3, 200);
    bool ok = false;
    const Bytes decoded = QpdfDecode("/RunLengthDecode", "", Encode(data), &ok);
    ASSERT_TRUE(ok) << "qpdf failed";
    EXPECT_EQ(decoded, data);
}

} // namespace
