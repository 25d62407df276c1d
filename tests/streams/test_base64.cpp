/*
 * Checks the Base64 encode filter against Python's output and the decode filter on fixed texts, in
 * small reads and through ReadToBuffer. No error handler is involved here, so damage shows only as
 * a -1 from ReadEx or a false from ReadToBuffer.
 */
#include "streams/base64.h"

#include "codec_test_util.h"

using namespace codectest;

namespace {

ReadResult Decode(const std::string& text, std::size_t chunk = 4096) {
    auto input = MakeInput(text);
    BSE::CObjectPtr<BSE::CBase64DecodeFilter> decoder(new BSE::CBase64DecodeFilter(input));
    EXPECT_TRUE(decoder->IsValid());
    return ReadToEnd(decoder, chunk);
}

Bytes Encode(const Bytes& data, std::size_t piece) {
    return EncodeWith([](Stream* out) { return new BSE::CBase64EncodeFilter(out); }, data, piece);
}

TEST(Base64Encode, WritesLinesOf64CharactersWithFill) {
    // 47 and 48 bytes both give exactly 64 characters, with and without fill, and so end in a line
    // feed; 49 bytes start a second line of four characters. Empty data must give an empty text,
    // as this format has no end marker.
    for (std::size_t n : {0, 1, 2, 3, 47, 48, 49, 96, 1000}) {
        SCOPED_TRACE(n);
        const Bytes data = RandomBytes(n, static_cast<unsigned>(n));
        const std::string text = ToString(Encode(data, 5));
        // Python's standard encoding with a line feed after every 64 characters.
        bool ok = false;
        const Bytes expected =
            RunPython("import base64,sys\n"
                      "t=base64.b64encode(open(sys.argv[1],'rb').read())\n"
                      "sys.stdout.buffer.write(b''.join(t[i:i+64]+(b'\\n' if len(t[i:i+64])==64 else b'')"
                      " for i in range(0,len(t),64)))\n",
                      data, &ok);
        ASSERT_TRUE(ok) << "python3 failed";
        EXPECT_EQ(text, ToString(expected));
        // 49 bytes leave a remainder of 1 and need 2 fill characters, 47 need 1; the outer
        // remainder turns the 3 of a multiple such as 48 into 0.
        const std::size_t fill = (3 - n % 3) % 3;
        if (n > 0) {
            std::string tail = text;
            // For 47 bytes the fill ends a full line, so a line feed follows it and has to go
            // before the tail is compared.
            while (!tail.empty() && tail.back() == '\n')
                tail.pop_back();
            EXPECT_EQ(tail.substr(tail.size() - fill), std::string(fill, '='));
        }
        EXPECT_EQ(Decode(text, 7).data, data);
    }
}

struct DecodeCase {
    const char* text;
    std::string expected;
    bool failed;
};

TEST(Base64Decode, SkipsWhiteSpaceAndFailsOnForeignCharacters) {
    // Two final characters carry 12 bits, enough for one byte: "TQ" is 19 and 16, giving 77, "M".
    // A single one carries only 6 bits and is therefore an error, reported after the complete
    // groups are delivered.
    const DecodeCase cases[] = {
        {"TWFu", "Man", false},
        {"TWE=", "Ma", false},
        {"TQ==", "M", false},
        {"TQ", "M", false}, // a final group without fill
        {"TWFu\r\n TWE=", "ManMa", false},
        {"TQ==TWFu", "M", false}, // nothing after the fill is read
        {"", "", false},
        {"TWFuT", "Man", true},     // a final group of one character
        {"TWFu*TWFu", "Man", true}, // a character outside the alphabet
        {"TWFu-_", "Man", true},    // the URL alphabet is not the standard one
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.text);
        for (std::size_t chunk : {1, 4096}) {
            const ReadResult r = Decode(c.text, chunk);
            EXPECT_EQ(ToString(r.data), c.expected);
            EXPECT_EQ(r.failed, c.failed);
        }
    }
}

TEST(Base64Decode, ReadToBufferRestoresLargeDataAndFailsOnDamage) {
    const Bytes data = RandomBytes(200000, 9);
    const Bytes text = Encode(data, 4096);
    auto input = MakeInput(text);
    BSE::CObjectPtr<BSE::CBase64DecodeFilter> decoder(new BSE::CBase64DecodeFilter(input));
    Bytes out;
    ASSERT_TRUE(decoder->ReadToBuffer(out));
    EXPECT_EQ(out, data);
    // A foreign character makes the text undecodable for a reader of the whole.
    Bytes damaged = text;
    // The byte replaced may be a character or a line feed; either way "!" is outside the alphabet.
    damaged[damaged.size() / 2] = '!';
    auto bad = MakeInput(damaged);
    BSE::CObjectPtr<BSE::CBase64DecodeFilter> failing(new BSE::CBase64DecodeFilter(bad));
    EXPECT_FALSE(failing->ReadToBuffer(out));
}

} // namespace
