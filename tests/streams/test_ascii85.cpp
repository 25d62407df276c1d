/*
 * Checks the ASCII85 decode and encode filters against fixed texts, against each other and against
 * Python's base64 module. Decode reads a decoder over an in-memory text to its end, and Encode
 * drives an encoder over a memory sink and returns what arrived there. Error codes reach the tests
 * through the handler passed to Decode, so each call gets a fresh handler whose codes are compared
 * only after the read.
 */
#include "streams/ascii85.h"

#include "codec_test_util.h"

using namespace codectest;

namespace {

ReadResult Decode(const std::string& text, CRecordingHandler* handler, std::size_t chunk = 4096) {
    auto input = MakeInput(text);
    BSE::CObjectPtr<BSE::CASCII85DecodeFilter> decoder(new BSE::CASCII85DecodeFilter(input, handler));
    EXPECT_TRUE(decoder->IsValid());
    return ReadToEnd(decoder, chunk);
}

Bytes Encode(const Bytes& data, std::size_t piece = 1000) {
    // EncodeWith makes no closing call: it releases the encoder and then reads the sink, so the
    // last partial group has to be written by that release. Empty data causes no write at all, yet
    // its text still needs the marker, because the decoder reports 0x80300008 for an empty text.
    return EncodeWith([](Stream* out) { return new BSE::CASCII85EncodeFilter(out, nullptr); }, data, piece);
}

struct DecodeCase {
    std::string text;
    std::string expected;
    uint32_t error; // 0: none
};

TEST(ASCII85Decode, DecodesGroupsAndReportsEachKindOfDamage) {
    // The digits of "s8W-!" are 82, 23, 54, 12 and 0, in base 85 the largest 32-bit value,
    // 4294967295; a last digit of 1 gives the 2^32 case. A short final group is filled up with "u"
    // (84), and "uu" overflows at its first digit: 84 * 85^4 = 4384852500. Damage inside an
    // unfinished group drops that group, but a missing marker still delivers its bytes.
    const DecodeCase cases[] = {
        // Texts made with Python's base64.a85encode(data, adobe=True), without "<~".
        {"87cURD]j7BEbo7~>", "Hello world", 0},
        {"z~>", std::string(4, '\0'), 0},
        {"z!!~>", std::string(5, '\0'), 0},
        {"s8W-!~>", "\xff\xff\xff\xff", 0},
        {"@/~>", "a", 0},
        {"@:B~>", "ab", 0},
        {"@:E^~>", "abc", 0},
        {"8 7c\nUR\tD]j7BEbo7 ~>", "Hello world", 0}, // white space anywhere
        {"~>", "", 0},
        {"@:E^~>@:E^", "abc", 0}, // nothing after the marker is read
        // Damage: the bytes before it are delivered, then the error.
        {"@:E_W@:E_W{~>", "abcdabcd", 0x80300004}, // a character outside the alphabet
        {"@:E_W~x", "abcd", 0x80300004},           // "~" not followed by ">"
        {"@:E_W@:z~>", "abcd", 0x80300005},        // "z" inside a group
        {"@:E_Ws8W-\"~>", "abcd", 0x80300006},     // a group of 2^32
        {"uuuuu~>", "", 0x80300006},
        {"@:E_Wuu~>", "abcd", 0x80300006},  // a final group whose fill overflows
        {"@:E_W@~>", "abcd", 0x80300007},   // a final group of one character
        {"@:E_W@:B", "abcdab", 0x80300008}, // no end marker
        {"", "", 0x80300008},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.text);
        // One-byte reads spread a decoded group over several calls. With 4096, good bytes and
        // damage fall into one request, so the bytes must be returned first and -1 by a later
        // call.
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

TEST(ASCII85Encode, RoundTripsRandomDataOfEveryTailLength) {
    for (std::size_t n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 1001, 65536 + 3}) {
        SCOPED_TRACE(n);
        // Runs of zero bytes make "z" groups.
        Bytes data = RandomBytes(n, static_cast<unsigned>(n), 12);
        // Eight zero bytes cover at least one whole aligned group of four wherever they start, and
        // the step of 37 shifts the alignment by one each time.
        for (std::size_t i = 0; i + 8 < data.size(); i += 37)
            std::fill(data.begin() + static_cast<std::ptrdiff_t>(i),
                      data.begin() + static_cast<std::ptrdiff_t>(i + 8), 0);
        // Writes of three bytes never line up with groups of four, so the encoder has to carry
        // bytes from one write to the next.
        const Bytes encoded = Encode(data, 3);
        CRecordingHandler handler;
        const ReadResult r = Decode(ToString(encoded), &handler, 777);
        EXPECT_EQ(r.data, data);
        EXPECT_FALSE(r.failed);
        EXPECT_TRUE(handler.m_codes.empty());
    }
}

TEST(ASCII85Encode, OutputMatchesPythonsEncoderAndKeepsLinesShort) {
    const Bytes data = RandomBytes(3000, 7, 16);
    const Bytes encoded = Encode(data, 11);
    const std::string text = ToString(encoded);
    // A shorter text would make size() - 2 wrap around and substr throw.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "~>");
    std::size_t longest = 0, line = 0;
    for (char ch : text) {
        line = ch == '\n' ? 0 : line + 1;
        longest = std::max(longest, line);
    }
    EXPECT_LE(longest, 64u);

    // Python's decoder reads our text, and our text without line feeds is Python's.
    bool ok = false;
    const Bytes decoded = RunPython("import base64,sys\n"
                                    "t=open(sys.argv[1],'rb').read()\n"
                                    "sys.stdout.buffer.write(base64.a85decode(b'<~'+t, adobe=True))\n",
                                    encoded, &ok);
    ASSERT_TRUE(ok) << "python3 failed";
    EXPECT_EQ(decoded, data);
    const Bytes python = RunPython(
        "import base64,sys\n"
        "sys.stdout.buffer.write(base64.a85encode(open(sys.argv[1],'rb').read(), adobe=True)[2:])\n",
        data, &ok);
    ASSERT_TRUE(ok);
    std::string joined;
    for (char ch : text)
        if (ch != '\n')
            joined += ch;
    EXPECT_EQ(joined, ToString(python));
}

} // namespace
