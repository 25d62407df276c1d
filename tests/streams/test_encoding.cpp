/*
 * Checks encoding detection, encoding names and the conversion readers by comparing exact output
 * bytes. The fixed tests share one sample text, spelled out in five encodings, so a conversion
 * from one constant must yield another. Test data is wrapped in a memory stream, or in a test
 * stream that can be made invalid or slow, then passed to the factory, and the resulting reader is
 * drained in chosen chunk sizes. Later tests stack a custom decode reader under the UTF-8 encoder,
 * and push seeded random bytes through two conversions, checking only that the result is well
 * formed.
 */
#include "streams/encoding.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/object.h"
#include "base/text.h"
#include "streams/memorystream.h"
#include "stream_test_util.h"

namespace {

using pdfa_test::Bytes;
using pdfa_test::CTestStream;

// Some callers pass a temporary, as in MemoryOf(Bytes{0xE9}), so the tests count on the stream not
// needing the vector once it is built.
BSE::CObjectPtr<BSE::CMemoryStream> MemoryOf(const Bytes& bytes) {
    return BSE::CObjectPtr<BSE::CMemoryStream>(new BSE::CMemoryStream(bytes.data(), bytes.size()));
}

// The chunk size is part of what is tested: sizes such as 1, 3 or 5 end a read in the middle of a
// character, while 777 takes the short samples in one go.
Bytes ReadAllOf(BSE::IBasicStream<unsigned char>* stream, std::size_t chunk = 777) {
    return pdfa_test::ReadRest(stream, chunk);
}

// "aé€😀" in the encodings the readers know.
const Bytes kUtf8 = {0x61, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80};
// The last character, U+1F600, needs a surrogate pair: 0x1F600 - 0x10000 = 0xF600, whose upper ten
// bits give D83D and lower ten bits DE00. That covers the pair logic in both byte orders.
const Bytes kUtf16LE = {0x61, 0x00, 0xE9, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE};
const Bytes kUtf16BE = {0x00, 0x61, 0x00, 0xE9, 0x20, 0xAC, 0xD8, 0x3D, 0xDE, 0x00};
const Bytes kUtf32LE = {0x61, 0, 0, 0, 0xE9, 0, 0, 0, 0xAC, 0x20, 0, 0, 0x00, 0xF6, 0x01, 0};
const Bytes kUtf32BE = {0, 0, 0, 0x61, 0, 0, 0, 0xE9, 0, 0, 0x20, 0xAC, 0, 0x01, 0xF6, 0x00};

struct DetectCase {
    const char* name;
    Bytes bytes;
    // True when the bytes are the whole text, false when they are a sample that may stop inside a
    // character.
    bool complete;
    // The low byte is the kind (2 UTF-8, 3 UTF-16, 4 UTF-32); 0x100 adds little endian and 0x200
    // big endian. So 0x203 is UTF-16 BE, and 0 means nothing was recognised.
    int expected;
};

TEST(DetectEncoding, MarksThenZeroPatternsThenUtf8) {
    // The UTF-32 LE mark FF FE 00 00 starts with the UTF-16 LE mark FF FE, so the longer one has
    // to win. In the Latin-1 case E9 opens a three-byte UTF-8 sequence but a space follows, which
    // rules UTF-8 out. E2 82 lacks its third byte: acceptable in a sample, an error in a complete
    // text.
    const DetectCase cases[] = {
        {"utf8 mark", {0xEF, 0xBB, 0xBF, 0x3C}, true, 2},
        {"utf16le mark", {0xFF, 0xFE, 0x3C, 0x00}, true, 0x103},
        {"utf16be mark", {0xFE, 0xFF, 0x00, 0x3C}, true, 0x203},
        {"utf32le mark", {0xFF, 0xFE, 0x00, 0x00, 0x3C, 0, 0, 0}, true, 0x104},
        {"utf32be mark", {0x00, 0x00, 0xFE, 0xFF, 0, 0, 0, 0x3C}, true, 0x204},
        {"utf16be pattern", {0x00, 0x3C, 0x00, 0x3F}, true, 0x203},
        {"utf16le pattern", {0x3C, 0x00, 0x3F, 0x00}, true, 0x103},
        {"utf16le two bytes", {0x41, 0x00}, true, 0x103},
        {"utf32le pattern", {0x3C, 0, 0, 0, 0x3F, 0, 0, 0}, true, 0x104},
        {"utf32be pattern", {0, 0, 0, 0x3C, 0, 0, 0, 0x3F}, true, 0x204},
        {"utf16 text", kUtf16LE, true, 0x103},
        {"utf8 text", kUtf8, true, 2},
        {"ascii", {'<', '?', 'x', 'm', 'l'}, true, 2},
        {"latin-1", {'c', 'a', 'f', 0xE9, ' ', 'x'}, true, 0},
        {"cut utf8 in a sample", {'a', 0xE2, 0x82}, false, 2},
        {"cut utf8 at the end of the text", {'a', 0xE2, 0x82}, true, 0},
        {"empty", {}, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BSE::DetectEncoding(c.bytes.data(), c.bytes.size(), c.complete), c.expected) << c.name;
}

TEST(DetectEncoding, StreamLooksOnlyAtTheLimitAndStaysWhereItWas) {
    Bytes data(3000, 'a');
    data[2000] = 0xE9; // invalid UTF-8, beyond the first 1024 bytes
    auto stream = MemoryOf(data);
    // A start other than 0 shows that the position is restored rather than rewound to the
    // beginning.
    ASSERT_TRUE(stream->Seek(5));
    EXPECT_EQ(BSE::DetectEncoding(stream, 1024), 2);
    EXPECT_EQ(stream->Tell(), 5);
    // This limit exceeds the stream's length, so the bad byte at index 2000 is now seen and the
    // answer changes from 2 to 0.
    EXPECT_EQ(BSE::DetectEncoding(stream, 4096), 0);
    EXPECT_EQ(stream->Tell(), 5);

    EXPECT_EQ(BSE::DetectEncoding(static_cast<BSE::IBasicStream<unsigned char>*>(nullptr), 1024), 0);
    // The bytes are a UTF-16 LE mark, so the 0 expected below comes from the invalid state and not
    // from a lack of evidence.
    BSE::CObjectPtr<CTestStream> invalid(new CTestStream(Bytes{0xFF, 0xFE}));
    invalid->SetValid(false);
    EXPECT_EQ(BSE::DetectEncoding(invalid, 1024), 0);
}

// A kind without byte order gets the bare name, as 3 does. An order flag doesn't rescue an unknown
// kind: 0x109 has kind 9 and stays unknown.
TEST(GetEncodingName, KindAndByteOrder) {
    const struct {
        int code;
        const char* name;
    } cases[] = {
        {0x203, "UTF-16 (BE)"}, {0x103, "UTF-16 (LE)"}, {3, "UTF-16"},      {2, "UTF-8"},
        {0x104, "UTF-32 (LE)"}, {0x204, "UTF-32 (BE)"}, {4, "UTF-32"},      {0, "unknown encoding"},
        {1, "unknown encoding"}, {0x109, "unknown encoding"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(BSE::GetEncodingName(c.code), c.name) << std::hex << c.code;
}

TEST(CreateCharsetReader, TurnsUtf16LittleEndianIntoUtf8) {
    auto input = MemoryOf(kUtf16LE);
    // The arguments after the input are the wanted encoding, the source encoding (0 asks for
    // detection) and the fallback used when detection finds nothing.
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> reader(
        BSE::CreateCharsetReader(input, 2, 0x103, 2));
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->IsValid());
    EXPECT_NE(reader.Get(), static_cast<BSE::IBasicStream<unsigned char>*>(input.Get()));
    EXPECT_EQ(ReadAllOf(reader), kUtf8);
    // The XMP reader resets the reader before parsing: it starts again.
    ASSERT_TRUE(reader->Reset());
    // After the reset, one-byte reads must give the same result, so a multi-byte character has to
    // be handed out across several calls.
    EXPECT_EQ(ReadAllOf(reader, 1), kUtf8);
}

TEST(CreateCharsetReader, AnswersTheInputWhenNothingIsToConvert) {
    const struct {
        int wanted, source;
    } cases[] = {{2, 2}, {0x103, 3}, {3, 0x103}, {0x203, 0x203}, {0x102, 2}, {1, 1}};
    for (const auto& c : cases) {
        auto input = MemoryOf(kUtf8);
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> reader(
            BSE::CreateCharsetReader(input, c.wanted, c.source, 2));
        EXPECT_EQ(reader.Get(), static_cast<BSE::IBasicStream<unsigned char>*>(input.Get()))
            << std::hex << c.wanted << " " << c.source;
    }
    // A detected source that equals the wanted encoding.
    auto input = MemoryOf(kUtf8);
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> reader(BSE::CreateCharsetReader(input, 2, 0, 2));
    EXPECT_EQ(reader.Get(), static_cast<BSE::IBasicStream<unsigned char>*>(input.Get()));
}

TEST(CreateCharsetReader, RoundTripsEveryUnicodeEncoding) {
    const struct {
        int code;
        const Bytes* bytes;
    } cases[] = {{2, &kUtf8},        {0x103, &kUtf16LE}, {0x203, &kUtf16BE},
                 {0x104, &kUtf32LE}, {0x204, &kUtf32BE}, {3, &kUtf16LE}};
    // Six codes give 36 pairs. Where both sides mean the same encoding the input itself comes
    // back, and its bytes still match. Code 3 is expected to write little endian. Chunks of 3
    // don't line up with two- or four-byte units.
    for (const auto& to : cases) {
        for (const auto& from : cases) {
            auto input = MemoryOf(*from.bytes);
            BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> reader(
                BSE::CreateCharsetReader(input, to.code, from.code, 2));
            ASSERT_TRUE(reader) << std::hex << from.code << " -> " << to.code;
            EXPECT_EQ(ReadAllOf(reader, 3), *to.bytes) << std::hex << from.code << " -> " << to.code;
        }
    }
}

TEST(CreateCharsetReader, DetectsTheSourceOrTakesTheFallback) {
    // Detected from the byte-order mark; the mark itself is a character and is kept.
    Bytes be = {0xFE, 0xFF};
    be.insert(be.end(), kUtf16BE.begin(), kUtf16BE.end());
    auto input = MemoryOf(be);
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> reader(BSE::CreateCharsetReader(input, 2, 0, 2));
    ASSERT_TRUE(reader);
    // The mark FE FF decodes to U+FEFF, which is EF BB BF in UTF-8.
    Bytes expected = {0xEF, 0xBB, 0xBF};
    expected.insert(expected.end(), kUtf8.begin(), kUtf8.end());
    EXPECT_EQ(ReadAllOf(reader), expected);

    // Nothing detected (invalid UTF-8, no zero bytes): the fallback UTF-16 LE.
    auto latin = MemoryOf(Bytes{0xE9, 0xE9});
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> fallback(
        BSE::CreateCharsetReader(latin, 2, 0, 0x103));
    ASSERT_TRUE(fallback);
    // Read as UTF-16 LE, E9 E9 is one unit, E9E9. Its bits split into 1110, 100111 and 101001,
    // giving EE A7 A9.
    EXPECT_EQ(ReadAllOf(fallback), (Bytes{0xEE, 0xA7, 0xA9})); // U+E9E9
}

TEST(CreateCharsetReader, RefusesWhatItCannotServe) {
    auto input = MemoryOf(kUtf8);
    EXPECT_EQ(BSE::CreateCharsetReader(nullptr, 2, 0x103, 2), nullptr);
    EXPECT_EQ(BSE::CreateCharsetReader(input, 0, 0x103, 2), nullptr);  // no wanted kind
    EXPECT_EQ(BSE::CreateCharsetReader(input, 9, 0x103, 2), nullptr);  // unknown wanted kind
    EXPECT_EQ(BSE::CreateCharsetReader(input, 2, 7, 2), nullptr);      // unknown source kind
    auto latin = MemoryOf(Bytes{0xE9});
    EXPECT_EQ(BSE::CreateCharsetReader(latin, 2, 0, 0), nullptr);     // nothing detected, no fallback
    // The data and the codes would be convertible; only the invalid state makes the factory return
    // null.
    BSE::CObjectPtr<CTestStream> invalid(new CTestStream(kUtf16LE));
    invalid->SetValid(false);
    EXPECT_EQ(BSE::CreateCharsetReader(invalid, 2, 0x103, 2), nullptr);
    // The refused calls must not keep a reference to the input, so the local pointer is the sole
    // owner again.
    EXPECT_EQ(input->GetRefCount(), 1);
}

TEST(CreateCharsetReader, MalformedInputReadsAsReplacementCharacters) {
    // Replacement goes by the smallest bad piece: the cut E2 82 gives two U+FFFD, one per byte. An
    // unpaired high surrogate gives one, and the unit after it is still read as 'a'. A zero
    // character is ordinary data and doesn't end the text.
    const struct {
        const char* name;
        Bytes input;
        int source;
        Bytes expected; // UTF-8
    } cases[] = {
        {"bad utf8 byte", {'a', 0xFF, 'b'}, 2, {'a', 0xEF, 0xBF, 0xBD, 'b'}},
        {"cut utf8 at the end", {'a', 0xE2, 0x82}, 2, {'a', 0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD}},
        {"unpaired high surrogate", {0x3D, 0xD8, 'a', 0}, 0x103, {0xEF, 0xBF, 0xBD, 'a'}},
        {"lone low surrogate", {0x00, 0xDE}, 0x103, {0xEF, 0xBF, 0xBD}},
        {"odd last byte", {'a', 0, 'b'}, 0x103, {'a', 0xEF, 0xBF, 0xBD}},
        {"utf32 beyond U+10FFFF", {0, 0, 0x11, 0}, 0x104, {0xEF, 0xBF, 0xBD}},
        {"zero character", {'a', 0, 0, 0, 'b', 0}, 0x103, {'a', 0, 'b'}},
    };
    for (const auto& c : cases) {
        // The wanted UTF-16 LE forces a conversion of UTF-8 sources too; read it back as UTF-8.
        auto input = MemoryOf(c.input);
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> wide(
            BSE::CreateCharsetReader(input, 0x103, c.source, 2));
        ASSERT_TRUE(wide) << c.name;
        Bytes utf16 = ReadAllOf(wide);
        // With this source the first reader is the input itself, so nothing has been converted yet
        // and the bad units are still there.
        if (c.source == 0x103) {
            // Reading the wide reader has used up the first stream, so the direct conversion to
            // UTF-8 needs a fresh one.
            input = MemoryOf(c.input);
            BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> utf8(
                BSE::CreateCharsetReader(input, 2, c.source, 2));
            EXPECT_EQ(ReadAllOf(utf8), c.expected) << c.name;
        } else {
            // Here the replacements were made on the way to UTF-16; the way back must carry them
            // over unchanged.
            auto back = MemoryOf(utf16);
            BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> utf8(
                BSE::CreateCharsetReader(back, 2, 0x103, 2));
            EXPECT_EQ(ReadAllOf(utf8), c.expected) << c.name;
        }
    }
}

TEST(CreateCharsetReader, SourceDeliveringOneByteAtATime) {
    // Characters cut between reads of the source must come out whole.
    Bytes text;
    // 300 copies of ten bytes make 3000 bytes, in UTF-8 as well as in UTF-16, so a character cut
    // between reads occurs many times.
    for (int i = 0; i < 300; ++i)
        text.insert(text.end(), kUtf8.begin(), kUtf8.end());
    Bytes utf16;
    for (int i = 0; i < 300; ++i)
        utf16.insert(utf16.end(), kUtf16BE.begin(), kUtf16BE.end());
    BSE::CObjectPtr<CTestStream> source(new CTestStream(text));
    source->m_nMaxRead = 1;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> reader(BSE::CreateCharsetReader(source, 0x203, 2, 2));
    ASSERT_TRUE(reader);
    EXPECT_EQ(ReadAllOf(reader, 5), utf16);
}

// A decode reader of another kind, built on the base the way the PDF layer builds its own:
// one byte is one character (Latin-1).
class CLatin1DecodeReader : public BSE::CCharsetDecodeReader<unsigned char> {
public:
    explicit CLatin1DecodeReader(BSE::IBasicStream<unsigned char>* source)
        : BSE::CCharsetDecodeReader<unsigned char>(source, nullptr) {}
    std::size_t Read(wchar_t* out, std::size_t n) override {
        std::size_t count = 0;
        unsigned char b;
        // The count is tested first, so no byte is taken from the source once the output is full.
        // A missing source or a read that yields no byte ends the loop, and the characters
        // gathered so far are returned.
        while (count < n && m_pInner && m_pInner->Read(&b, 1) == 1)
            out[count++] = b;
        return count;
    }
};

TEST(CharsetReaders, Utf8EncodeReaderOverAnotherDecodeReader) {
    auto input = MemoryOf(Bytes{'c', 'a', 'f', 0xE9, 0x80});
    BSE::CObjectPtr<CLatin1DecodeReader> decoder(new CLatin1DecodeReader(input));
    BSE::CObjectPtr<BSE::CUtf8EncodeReader> encoder(new BSE::CUtf8EncodeReader(decoder));
    EXPECT_TRUE(encoder->IsValid());
    EXPECT_EQ(ReadAllOf(encoder), (Bytes{'c', 'a', 'f', 0xC3, 0xA9, 0xC2, 0x80}));
    // The position counts encoded bytes: three ASCII characters and two of two bytes each make 7,
    // from only five source bytes.
    EXPECT_EQ(encoder->Tell(), 7);
    // Offset 3 lies just behind "caf", so the rest starts at C3 A9.
    ASSERT_TRUE(encoder->Seek(3));
    EXPECT_EQ(ReadAllOf(encoder), (Bytes{0xC3, 0xA9, 0xC2, 0x80}));
    // The decode reader skips characters, not bytes.
    ASSERT_TRUE(decoder->Reset());
    ASSERT_TRUE(decoder->Skip(3));
    wchar_t c = 0;
    EXPECT_EQ(decoder->Read(&c, 1), 1u);
    EXPECT_EQ(c, 0xE9);
}

} // namespace

namespace {

// Random bytes, half of them from a small alphabet that makes the decoders' hard cases
// (zero bytes, lead and continuation bytes, surrogate halves) frequent.
Bytes HostileBytes(std::mt19937& gen) {
    static const unsigned char kAlphabet[] = {0x00, 0x0A, 0x0D, 'a', 0x80, 0xBF, 0xC3, 0xE2,
                                              0xED, 0xF0, 0xF4, 0xFF, 0xFE, 0xD8, 0xDC, 0x10};
    // Lengths run from 0 to 299, so empty input can occur too.
    Bytes bytes(gen() % 300);
    for (auto& b : bytes)
        b = (gen() & 1) ? kAlphabet[gen() % sizeof kAlphabet] : static_cast<unsigned char>(gen());
    return bytes;
}

// Empty input passes. A negative decoded value counts as malformed, and surrogates are rejected
// separately because UTF-8 may not encode them. U+FFFD is accepted, so this judges the form of the
// output and not whether the text survived.
bool IsWellFormedUtf8(const Bytes& bytes) {
    const char* p = reinterpret_cast<const char*>(bytes.data());
    const char* end = p + bytes.size();
    while (p < end) {
        int c;
        p = BSE::Utf8DecodeChar(c, p, end);
        if (c < 0 || (c >= 0xD800 && c <= 0xDFFF))
            return false;
    }
    return true;
}

TEST(CharsetReaders, HostileInputGivesWellFormedOutput) {
    // The fixed seed makes a failing round repeatable. Adding or removing a call to the generator
    // changes the data of the rounds after it.
    std::mt19937 gen(7);
    const int sources[] = {0, 2, 0x103, 0x203, 0x104, 0x204};
    for (int round = 0; round < 300; ++round) {
        const Bytes input = HostileBytes(gen);
        // The result is ignored; the call only has to cope with arbitrary bytes, both as sample
        // and as complete text.
        BSE::DetectEncoding(input.data(), input.size(), gen() & 1);
        for (int source : sources) {
            auto stream = MemoryOf(input);
            // Source 0 relies on detection; the fallback 0x103 ensures there is a source even for
            // unrecognisable bytes, so the reader must not be null.
            BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> wide(
                BSE::CreateCharsetReader(stream, 0x203, source, 0x103));
            ASSERT_TRUE(wide);
            // Happens for source 0x203 and when detection settles on it. The raw input may have an
            // odd length or stray surrogates, so the checks below would not apply.
            if (wide.Get() == static_cast<BSE::IBasicStream<unsigned char>*>(stream.Get()))
                continue; // already UTF-16 BE: nothing converted
            const Bytes utf16 = ReadAllOf(wide, 1 + gen() % 17);
            // UTF-16 units are two bytes, so an odd size would mean that a unit was cut, whatever
            // the chunk size of 1 to 17.
            EXPECT_EQ(utf16.size() % 2, 0u);
            auto again = MemoryOf(utf16);
            BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> back(
                BSE::CreateCharsetReader(again, 2, 0x203, 2));
            ASSERT_TRUE(back);
            const Bytes text = ReadAllOf(back, 1 + gen() % 17);
            EXPECT_TRUE(IsWellFormedUtf8(text)) << "round " << round << " source " << source;
        }
    }
}

} // namespace
