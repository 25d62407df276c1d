/*
 * Checks the ASCIIHex decode filter on fixed texts and the encode filter by its line layout and by
 * decoding its output again. Decode reads a text to its end and leaves error codes in the caller's
 * handler, which must be new for each call because the codes add up.
 */
#include "streams/asciihex.h"

#include "codec_test_util.h"

using namespace codectest;

namespace {

ReadResult Decode(const std::string& text, CRecordingHandler* handler, std::size_t chunk = 4096) {
    auto input = MakeInput(text);
    BSE::CObjectPtr<BSE::CASCIIHexDecodeFilter> decoder(new BSE::CASCIIHexDecodeFilter(input, handler));
    EXPECT_TRUE(decoder->IsValid());
    return ReadToEnd(decoder, chunk);
}

struct DecodeCase {
    std::string text;
    std::string expected;
    uint32_t error; // 0: none
};

TEST(ASCIIHexDecode, DecodesDigitPairsUpToTheEndMarker) {
    // The white-space case passes its length of 10 because the text contains a zero byte, and its
    // literal is split so that "\0" and "4" do not merge into one octal escape. A lone digit is
    // completed to a byte at the marker or the end of input, but dropped when an invalid character
    // follows.
    const DecodeCase cases[] = {
        {"6 1 62>", "ab", 0},
        {"616263>", "abc", 0},
        {"4a4B>", "JK", 0},
        {std::string(" \t\r\n\f\0"
                     "4 1>",
                     10),
         "A", 0},
        {"414>", std::string("A@"), 0}, // a lone last digit counts as followed by 0
        {">", "", 0},
        {"41>42", "A", 0},          // nothing after the marker is read
        {"4142", "AB", 0x80300003}, // no end marker
        {"414", "A@", 0x80300003},
        {"", "", 0x80300003},
        {"41 4G42>", "A", 0x80300002}, // an invalid character ends the data
        {"41\x80>", "A", 0x80300002},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.text);
        for (std::size_t chunk : {1, 4096}) {
            CRecordingHandler handler;
            const ReadResult r = Decode(c.text, &handler, chunk);
            EXPECT_EQ(ToString(r.data), c.expected);
            EXPECT_EQ(r.failed, c.error != 0);
            if (c.error != 0)
                EXPECT_EQ(handler.m_codes, std::vector<uint32_t>{c.error});
            else
                EXPECT_TRUE(handler.m_codes.empty());
        }
    }
}

TEST(ASCIIHexEncode, WritesUpperCaseDigitsInLinesAndTheEndMarker) {
    const Bytes data = RandomBytes(100, 1);
    const Bytes encoded =
        EncodeWith([](Stream* out) { return new BSE::CASCIIHexEncodeFilter(out, nullptr); }, data, 7);
    const std::string text = ToString(encoded);
    ASSERT_EQ(text.back(), '>');
    // 200 digits: three full lines of 64 and 8 digits before the marker.
    EXPECT_EQ(text.size(), 200u + 3 + 1);
    // Each earlier line feed moves the next one on by one, so they stand at 64, 129 and 194.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(text[64 * (i + 1) + i], '\n');
    // The decoder takes digits of either case, so the round trip below would not notice lower-case
    // output.
    EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);

    CRecordingHandler handler;
    const ReadResult r = Decode(text, &handler);
    EXPECT_EQ(r.data, data);
    EXPECT_TRUE(handler.m_codes.empty());
}

TEST(ASCIIHexEncode, RoundTripsAnyLength) {
    // 32 bytes fill exactly one line of 64 digits, with 31 and 33 on either side. 5000 bytes take
    // five writes of 2000 digits each, so lines run across writes, and more than one read.
    for (std::size_t n : {0, 1, 31, 32, 33, 5000}) {
        SCOPED_TRACE(n);
        const Bytes data = RandomBytes(n, static_cast<unsigned>(n));
        const Bytes encoded =
            EncodeWith([](Stream* out) { return new BSE::CASCIIHexEncodeFilter(out, nullptr); }, data);
        CRecordingHandler handler;
        EXPECT_EQ(Decode(ToString(encoded), &handler).data, data);
        EXPECT_TRUE(handler.m_codes.empty());
    }
}

} // namespace
