/*
 * Checks the ASN.1 decoder, scanner and message class on short byte strings written as hex. Most
 * decoder tests turn the input into a value tree, flatten that tree to text and compare it with an
 * expected text, along with the DER flag and the read position. Others re-encode the tree, or
 * capture the trace to see why an input was refused. Large generated inputs make sure that nesting
 * depth and claimed lengths can't exhaust the stack or memory.
 */
#include <gtest/gtest.h>

#include <string>

#include "asn1_test_util.h"
#include "signature/asn1/message.h"
#include "streams/memorystream.h"

using namespace asn1test;

namespace {

// tree is the text Describe gives, "-" for no value. position is where reading stopped, which may
// be before the end of the input.
struct SDecodeCase {
    const char* input;
    const char* tree;
    bool der;
    int position;
};

// For 30 03 02 01 05 followed by zeros, reading stops at 5 and leaves the rest. The indefinite
// form 30 80 02 01 05 00 00 stops at 7, as its end marker is part of the value, and is not DER.
// Bit string segments are joined behind the last segment's count of unused bits: 00 41 and 04 50
// give 04 41 50. An integer of five bytes does not fit an int and arrives as a string.
TEST(Asn1Decoder, ByteVectors) {
    const SDecodeCase cases[] = {
        {"30 03 02 01 05", "struct(32:16)[int(2:5)]", true, 5},
        {"30 03 02 01 05 00 00 00 00", "struct(32:16)[int(2:5)]", true, 5},
        {"30 80 02 01 05 00 00", "struct(32:16)[int(2:5)]", false, 7},
        {"02 01 FF", "int(2:-1)", true, 3},
        {"02 02 00 80", "int(2:128)", true, 4},
        {"0A 01 03", "int(10:3)", true, 3},
        {"02 05 01 00 00 00 00", "str(0:2:01 00 00 00 00)", true, 7},
        {"06 03 2A 86 48", "oid(1.2.840)", true, 5},
        {"06 01 51", "oid(2.1)", true, 3},
        {"06 00", "-", true, 2},
        {"06 01 80", "-", true, 3},
        {"04 80", "oct()", false, 2},
        {"04 05 41 42", "oct(41 42)", true, 4},
        {"30 05 02 01 01 00 00", "struct(32:16)[int(2:1)]", true, 6},
        {"30 07 01 02 FF 00 05 00 00", "struct(32:16)[bool(1),null]", true, 9},
        {"24 80 04 02 41 42 04 01 43 00 00", "oct(41 42 43)", false, 11},
        {"23 80 03 02 00 41 03 02 04 50 00 00", "bits(04 41 50)", false, 12},
        {"03 03 04 A0 B0", "bits(04 A0 B0)", true, 5},
        {"03 00", "-", true, 2},
        {"A0 03 02 01 07", "struct(160:0)[int(2:7)]", true, 5},
        {"80 02 41 42", "str(128:0:41 42)", true, 4},
        {"BF 1F 02 05 00", "struct(160:31)[null]", true, 5},
        {"BF 81 48 02 05 00", "struct(160:200)[null]", true, 6},
        {"0C 03 61 62 63", "str(0:12:61 62 63)", true, 5},
        {"2C 05 0C 03 61 62 63", "str(32:12:0C 03 61 62 63)", true, 7},
        {"31 06 02 01 02 02 01 01", "struct(32:17)[int(2:2),int(2:1)]", true, 8},
        {"01 00", "-", true, 2},
        {"02 00", "-", true, 2},
        {"05 00", "null", true, 2},
        {"30 81 03 02 01 05", "struct(32:16)[int(2:5)]", true, 6},
        {"", "-", true, 0},
        {"00 00", "-", true, 1},
        {"20 00", "-", true, 1},
    };
    for (const auto& c : cases) {
        Decoded d = Decode(Hex(c.input));
        EXPECT_EQ(Describe(d.value), c.tree) << c.input;
        EXPECT_EQ(d.der, c.der) << c.input;
        EXPECT_EQ(d.position, c.position) << c.input;
    }
}

TEST(Asn1Decoder, RefusalsAreTraced) {
    struct {
        const char* input;
        const char* trace;
        int position;
    } cases[] = {
        {"0C 80 41 00 00", "DecodeValue(): Indefinite form used for primitive type (tag 12).", 2},
        {"80 80 41 00 00", "DecodeValue(): Invalid CMS.", 2},
        {"04 85 01 02 03 04 05", "DecodeValue(): Length out of range.", 2},
        {"04 84 80 00 00 00 41", "DecodeValue(): Length out of range.", 7},
    };
    for (const auto& c : cases) {
        // Started before Decode and new for each case, so a message from an earlier input can't
        // satisfy this one.
        CTraceCapture capture;
        Decoded d = Decode(Hex(c.input));
        EXPECT_FALSE(d.value) << c.input;
        EXPECT_EQ(d.position, c.position) << c.input;
        // Searched for as a part of the text, since the trace holds more than the message, such as
        // the module name checked next.
        EXPECT_NE(capture.Text().find(c.trace), std::string::npos) << c.input << "\n" << capture.Text();
        EXPECT_NE(capture.Text().find("ASN Module"), std::string::npos);
    }
}

// Megabytes of nested indefinite SEQUENCEs (what a hostile /Contents can hold) are cut at the
// nesting limit instead of overflowing the stack.
TEST(Asn1Decoder, DeepNestingIsCut) {
    // 30 80 opens a SEQUENCE of indefinite length. A million of them, 2 MB in all, are never
    // closed.
    Bytes input;
    for (int i = 0; i < 1 << 20; ++i) {
        input.push_back(0x30);
        input.push_back(0x80);
    }
    CTraceCapture capture;
    Decoded d = Decode(input);
    ASSERT_TRUE(d.value);
    int depth = 0;
    // Follows the first child down; the innermost value has none, which ends the loop.
    for (SIG::CDataValue* v = d.value; v; v = v->GetAt(0))
        ++depth;
    EXPECT_EQ(depth, SIG::kMaxValueDepth);
    EXPECT_NE(capture.Text().find("DecodeValue(): Nesting too deep"), std::string::npos);
    // The cut tree re-encodes and decodes to the same tree.
    Bytes der = Encode(d.value);
    // Encode answers with no bytes when it fails, so this stops the test before an empty input is
    // decoded.
    ASSERT_FALSE(der.empty());
    EXPECT_EQ(Describe(Decode(der).value), Describe(d.value));

    // Constructed strings nest the same way.
    Bytes strings;
    // 24 80 opens a constructed OCTET STRING of indefinite length, whose segments may be
    // constructed in turn.
    for (int i = 0; i < 100000; ++i) {
        strings.push_back(0x24);
        strings.push_back(0x80);
    }
    Decoded s = Decode(strings);
    ASSERT_TRUE(s.value);
    EXPECT_EQ(s.value->GetTag(), 4);
}

TEST(Asn1Decoder, LengthsBeyondTheInputAreCut) {
    // A length of 2 GB minus one in a 10-byte message: nothing of that size is allocated.
    Decoded d = Decode(Hex("04 84 7F FF FF FF 41 42 43 44"));
    ASSERT_TRUE(d.value);
    // The header takes 6 of the 10 bytes, so 4 are left for the content.
    EXPECT_EQ(d.value->GetSize(), 4u);
    // The same for a container: 6 bytes follow the header, and both integers in them are still
    // read.
    Decoded s = Decode(Hex("30 84 7F FF FF FF 02 01 01 02 01 02"));
    EXPECT_EQ(Describe(s.value), "struct(32:16)[int(2:1),int(2:2)]");
}

TEST(Asn1Decoder, HugeTagNumbersAreRefused) {
    // Each byte after 1F adds 7 bits to the tag number; six of them make 42 bits, too many for an
    // int.
    Decoded d = Decode(Hex("1F FF FF FF FF FF 7F 00"));
    EXPECT_FALSE(d.value);
    // The tag number breaks off after 81, whose bit 1 has already moved up by 7 places, hence 128.
    // With the next byte 48 it would be 128 + 72 = 200, as in the vectors above.
    Decoded cut = Decode(Hex("BF 81"));
    EXPECT_EQ(Describe(cut.value), "struct(160:128)[]");
}

TEST(Asn1Decoder, DecodedValuesKeepTheirBytes) {
    // Non-minimal integers and BER booleans give back the bytes they were read from and
    // re-encode as read.
    for (const char* input : {"02 02 00 01", "02 03 FF FF 80", "01 01 01", "01 01 7F", "01 02 FF 00",
                              "30 07 02 02 00 05 01 01 01"}) {
        Bytes bytes = Hex(input);
        Decoded d = Decode(bytes);
        ASSERT_TRUE(d.value) << input;
        // Compared as hex text, so that a failure prints readable bytes.
        EXPECT_EQ(ToHex(Encode(d.value)), ToHex(bytes)) << input;
    }
    Decoded i = Decode(Hex("02 02 00 01"));
    EXPECT_EQ(i.value->GetIntValue(), 1);
    // Stops the test before the data is indexed. The leading 00 has to survive although the value,
    // 1, does not need it.
    ASSERT_EQ(i.value->GetSize(), 2u);
    EXPECT_EQ(i.value->GetData()[0], 0);
    Decoded b = Decode(Hex("01 01 01"));
    EXPECT_EQ(b.value->GetIntValue(), 1);
    ASSERT_EQ(b.value->GetSize(), 1u);
    // DER writes true as FF; the byte read, 01, is kept instead.
    EXPECT_EQ(b.value->GetData()[0], 1);
}

TEST(Asn1Scanner, HeadersAndSkips) {
    Bytes b = Hex("30 80 04 01 41 00 00 05 00");
    SIG::CScanner scanner;
    const unsigned char* p = scanner.Skip(b.data(), static_cast<std::int64_t>(b.size()));
    // Skip passes over one complete value: 2 bytes of header, 3 of content and 2 of end marker.
    // The NULL behind it is left alone.
    EXPECT_EQ(p, b.data() + 7);

    Bytes nested = Hex("30 80 30 80 04 01 41 00 00 A0 80 00 00 00 00 05 00");
    // Three end markers close the inner SEQUENCE, the A0 value and the outer SEQUENCE, in that
    // order, which makes 15 bytes.
    EXPECT_EQ(scanner.Skip(nested.data(), static_cast<std::int64_t>(nested.size())), nested.data() + 15);

    // A length of -1 stands for the indefinite form and for the eight-byte length of all FF. Other
    // lengths are cut to what is left: 04 82 01 00 41 claims 256 bytes and gets 1. contentOffset
    // is the size of the header.
    struct {
        const char* input;
        int cls, constructed, tag;
        std::int64_t length;
        int contentOffset;
    } cases[] = {
        {"30 03 02 01 05", 0, 0x20, 16, 3, 2},
        {"A0 80", 0x80, 0x20, 0, -1, 2},
        {"BF 81 48 02 05 00", 0x80, 0x20, 200, 2, 4},
        {"04 82 01 00 41", 0, 0, 4, 1, 4},
        {"04 88 FF FF FF FF FF FF FF FF", 0, 0, 4, -1, 10},
        {"04", 0, 0, 4, 0, 1},
        {"04 84 80 00 00 00 41", 0, 0, 4, 1, 6},
    };
    for (const auto& c : cases) {
        Bytes in = Hex(c.input);
        SIG::CScanner s;
        ASSERT_TRUE(s.ReadHeader(in.data(), static_cast<std::int64_t>(in.size()))) << c.input;
        EXPECT_EQ(s.m_nClass, c.cls) << c.input;
        EXPECT_EQ(s.m_nConstructed, c.constructed) << c.input;
        EXPECT_EQ(s.m_nTag, c.tag) << c.input;
        EXPECT_EQ(s.m_nLength, c.length) << c.input;
        // m_pContent points into the scanned buffer, so the difference is the number of header
        // bytes.
        EXPECT_EQ(s.m_pContent - in.data(), c.contentOffset) << c.input;
    }
    EXPECT_FALSE(scanner.ReadHeader(b.data(), 0));
    // With no input there is no value to pass over, and the answer is null, not the start pointer.
    EXPECT_EQ(scanner.Skip(b.data(), 0), nullptr);

    // Deeply nested indefinite lengths are walked without recursion.
    Bytes deep;
    for (int i = 0; i < 1 << 20; ++i) {
        deep.push_back(0x30);
        deep.push_back(0x80);
    }
    // None of these values is closed, so the skip ends at the end of the input.
    EXPECT_EQ(scanner.Skip(deep.data(), static_cast<std::int64_t>(deep.size())), deep.data() + deep.size());
}

TEST(Asn1Message, ReadAndHex) {
    Bytes bytes = Hex("30 03 02 01 05");
    BSE::CObjectPtr<BSE::CMemoryStream> in = new BSE::CMemoryStream(bytes.data(), bytes.size());
    SIG::CMessage message;
    ASSERT_TRUE(message.Read(in));
    ASSERT_EQ(message.GetLength(), 5u);
    BSE::CObjectPtr<BSE::CMemoryStream> out = new BSE::CMemoryStream();
    ASSERT_TRUE(message.WriteHex(out));
    std::vector<unsigned char> text;
    // Writing leaves the stream at its end; it has to be rewound before the text can be read back.
    out->Reset();
    out->ReadToBuffer(text);
    // WriteHex puts no blanks between bytes, unlike ToHex.
    EXPECT_EQ(std::string(text.begin(), text.end()), "3003020105");

    std::string hex = "3003020105";
    BSE::CObjectPtr<BSE::CMemoryStream> hexIn = new BSE::CMemoryStream(hex.data(), hex.size());
    SIG::CMessage fromHex(16);
    ASSERT_TRUE(fromHex.ReadHex(hexIn));
    EXPECT_EQ(ToHex(Bytes(fromHex.GetData(), fromHex.GetData() + fromHex.GetLength())), "30 03 02 01 05");
    SIG::CMessage tooSmall(2);
    // The first ReadHex has used up the stream. Without the rewind, the next call could fail for
    // lack of input and not because five bytes don't fit into two.
    hexIn->Reset();
    EXPECT_FALSE(tooSmall.ReadHex(hexIn));
    EXPECT_FALSE(message.Read(nullptr));
}

} // namespace
