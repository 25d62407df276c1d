/*
 * Builds ASN.1 value trees in memory and compares their encoded bytes with fixed DER hex strings.
 * Values go through Encode and come back as hex, and in places CDERSizeComputer visits the same
 * tree, so that the size it predicts is held against the bytes written. The later tests turn to
 * buffers that are too small, trees that must be refused, and round trips through Decode.
 */
#include <gtest/gtest.h>

#include <string>

#include "asn1_test_util.h"
#include "signature/asn1/encoder.h"

using namespace asn1test;
using SIG::CDataValuePtr;

namespace {

template <class T> CDataValuePtr Make(T* p) { return CDataValuePtr(p); }

// Adds the elements in the order given, and a plain CStructValue keeps that order: flags 0x20 with
// tag 17 give the SET byte 31, yet the integers 2 and 1 stay as 2, 1 in the table below, whereas
// CSet sorts them.
CDataValuePtr Struct(int flags, int tag, std::initializer_list<CDataValuePtr> elements) {
    CDataValuePtr s = new SIG::CStructValue(flags, tag);
    for (const auto& e : elements)
        s->Add(e);
    return s;
}

TEST(Asn1Encoder, Integers) {
    // Contents are the shortest two's complement form: 128 needs a leading 00 because 80 alone
    // reads as -128, and -129 needs FF 7F.
    const struct {
        int value;
        const char* der;
    } cases[] = {{0, "02 01 00"},           {127, "02 01 7F"},         {128, "02 02 00 80"},
                 {255, "02 02 00 FF"},      {-1, "02 01 FF"},          {-128, "02 01 80"},
                 {-129, "02 02 FF 7F"},     {2147483647, "02 04 7F FF FF FF"},
                 {-2147483647 - 1, "02 04 80 00 00 00"}};
    for (const auto& c : cases) {
        CDataValuePtr v = new SIG::CIntegerValue(c.value);
        EXPECT_EQ(ToHex(Encode(v)), c.der) << c.value;
    }
    // With two arguments the tag comes first: tag 10 (ENUMERATED), value 3.
    CDataValuePtr e = new SIG::CIntegerValue(10, 3);
    EXPECT_EQ(ToHex(Encode(e)), "0A 01 03");
}

TEST(Asn1Encoder, LengthsAndSizes) {
    // Up to 127 the length is one byte. From 128 on, the first byte is 0x80 plus the number of
    // length bytes after it, so 256 gives 82 01 00.
    const struct {
        std::size_t size;
        const char* header;
    } cases[] = {{0, "04 00"}, {127, "04 7F"}, {128, "04 81 80"}, {255, "04 81 FF"}, {256, "04 82 01 00"},
                 {65536, "04 83 01 00 00"}};
    for (const auto& c : cases) {
        Bytes content(c.size, 0x41);
        CDataValuePtr v = new SIG::COctetStringValue(content.data(), content.size());
        SIG::CDERSizeComputer computer;
        ASSERT_TRUE(v->Accept(computer));
        Bytes der = Encode(v);
        EXPECT_EQ(computer.GetSize(), der.size());
        // Cuts the content off the end instead of parsing the length: 128 content bytes give 131
        // in all, and the first 3 are the header.
        std::string head = ToHex(Bytes(der.begin(), der.begin() + static_cast<std::ptrdiff_t>(der.size() - c.size)));
        EXPECT_EQ(head, c.header) << c.size;
    }
}

TEST(Asn1Encoder, ValuesWeBuild) {
    CDataValuePtr seq = new SIG::CSequence();
    seq->Add(Make(new SIG::CIntegerValue(1)));
    seq->Add(Make(new SIG::CNullValue()));
    SIG::CDERSizeComputer computer;
    ASSERT_TRUE(seq->Accept(computer));
    // 3 bytes for the INTEGER, 2 for the NULL and 2 for the SEQUENCE header.
    EXPECT_EQ(computer.GetSize(), 7u);
    EXPECT_EQ(ToHex(Encode(seq)), "30 05 02 01 01 05 00");

    // The first two arcs share one base-128 number: 2.999 gives 2 * 40 + 999 = 1079 = 8 * 128 +
    // 55, hence 88 37. Tags from 31 up follow the first byte in base 128 as well: 200 = 1 * 128 +
    // 72, hence BF 81 48. Structures gain the constructed bit 0x20 by themselves, so flags 0x80
    // come out as A0.
    const struct {
        CDataValuePtr value;
        const char* der;
    } cases[] = {
        {Make(new SIG::CObjectIdentifier("1.2.840.113549")), "06 06 2A 86 48 86 F7 0D"},
        {Make(new SIG::CObjectIdentifier("2.5.4.3")), "06 03 55 04 03"},
        {Make(new SIG::CObjectIdentifier("2.999.3")), "06 03 88 37 03"},
        {Make(new SIG::CBooleanValue(1)), "01 01 FF"},
        {Make(new SIG::CBooleanValue(0)), "01 01 00"},
        {Make(new SIG::CBitStringValue("\xA0", 1, 5)), "03 02 05 A0"},
        {Make(new SIG::CStringValue(0x80, 1, "ab", 2)), "81 02 61 62"},
        {Make(new SIG::CEncodedValue("\x05\x00", 2)), "05 00"},
        {Struct(0x80, 0, {Make(new SIG::CNullValue())}), "A0 02 05 00"},
        {Struct(0x80, 31, {Make(new SIG::CNullValue())}), "BF 1F 02 05 00"},
        {Struct(0x80, 200, {Make(new SIG::CNullValue())}), "BF 81 48 02 05 00"},
        {Struct(0x20, 17, {Make(new SIG::CIntegerValue(2)), Make(new SIG::CIntegerValue(1))}),
         "31 06 02 01 02 02 01 01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToHex(Encode(c.value)), c.der) << Describe(c.value);

    CDataValuePtr set = new SIG::CSet();
    set->Add(Make(new SIG::CIntegerValue(2)));
    set->Add(Make(new SIG::CIntegerValue(1)));
    EXPECT_EQ(ToHex(Encode(set)), "31 06 02 01 01 02 01 02");
}

TEST(Asn1Encoder, SetOrderComparesPrefixThenExtraBytes) {
    // Two attributes sharing a prefix: the shorter sorts first when the longer one's extra
    // bytes are not all zero.
    CDataValuePtr longer = new SIG::CEncodedValue("\x30\x03\x04\x01\x41\x00\x01", 7);
    // The length is passed because the bytes contain a zero.
    CDataValuePtr shorter = new SIG::CEncodedValue("\x30\x03\x04\x01\x41", 5);
    CDataValuePtr set = new SIG::CSet(0x80, 0);
    set->Add(longer);
    set->Add(shorter);
    EXPECT_EQ(ToHex(Encode(set)), "A0 0C 30 03 04 01 41 30 03 04 01 41 00 01");
}

TEST(Asn1Encoder, TooSmallMessageFailsWithTrace) {
    CDataValuePtr seq = new SIG::CSequence();
    seq->Add(Make(new SIG::CIntegerValue(1)));
    seq->Add(Make(new SIG::CNullValue()));
    CTraceCapture capture;
    // The header 30 05 takes two of the three bytes, leaving one for five content bytes. The call
    // fails but the header stays in the message, so after a failure its contents must not be used
    // as an encoding.
    SIG::CMessage message(3);
    EXPECT_FALSE(SIG::EncodeMessage(message, seq));
    EXPECT_EQ(ToHex(Bytes(message.GetData(), message.GetData() + message.GetLength())), "30 05");
    EXPECT_NE(capture.Text().find("AddEncoding(): throw 1, iFlags = 32, id = 16, nSize = 5"), std::string::npos)
        << capture.Text();

    SIG::CMessage tiny(1);
    CDataValuePtr enc = new SIG::CEncodedValue("\x05\x00", 2);
    EXPECT_FALSE(SIG::EncodeMessage(tiny, enc));
    EXPECT_NE(capture.Text().find("OnEncodedValue(): throw 1, nSize = 2"), std::string::npos);
}

TEST(Asn1Encoder, Refusals) {
    CDataValuePtr s = new SIG::CSequence();
    s->Add(Make(new SIG::CNullValue()));
    // Add takes the null element; the refusal comes when the tree is visited or encoded.
    s->Add(nullptr);
    SIG::CDERSizeComputer computer;
    EXPECT_FALSE(s->Accept(computer));
    EXPECT_TRUE(Encode(s).empty());
    EXPECT_FALSE(SIG::EncodeMessage(*std::make_unique<SIG::CMessage>(), nullptr));

    // A tree built deeper than a decoded one can be is refused, not recursed into.
    CDataValuePtr deep = new SIG::CNullValue();
    for (int i = 0; i < 10000; ++i) {
        CDataValuePtr outer = new SIG::CSequence();
        outer->Add(deep);
        deep = outer;
    }
    EXPECT_TRUE(Encode(deep).empty());
    SIG::CDERSizeComputer deepSize;
    EXPECT_FALSE(deep->Accept(deepSize));

    // The deepest tree the decoder can give is encoded.
    CDataValuePtr ok = new SIG::CNullValue();
    for (int i = 0; i < SIG::kMaxValueDepth; ++i) {
        CDataValuePtr outer = new SIG::CSequence();
        outer->Add(ok);
        ok = outer;
    }
    Bytes der = Encode(ok);
    ASSERT_FALSE(der.empty());
    EXPECT_EQ(Encode(Decode(der).value), der);
}

TEST(Asn1Encoder, LongIdentifierIsEncodedWhole) {
    // 64 arcs of 2^31 - 1 need 5 bytes each: more than 256 content bytes.
    std::string text = "2.2147483647";
    // The text already holds two arcs, so counting from 2 ends at 64.
    for (int i = 2; i < 64; ++i)
        text += ".2147483647";
    CDataValuePtr oid = new SIG::CObjectIdentifier(text.c_str());
    Bytes der = Encode(oid);
    // 2 * 40 + 2147483647 still fits in 5 bytes, so 64 arcs make 63 numbers and 315 content bytes.
    // That is above 255, hence a header of 06 82 and two length bytes.
    ASSERT_EQ(der.size(), 4u + 63 * 5);
    EXPECT_EQ(der[0], 0x06);
    EXPECT_EQ(der[1], 0x82);
    Decoded back = Decode(der);
    ASSERT_TRUE(back.value);
    EXPECT_TRUE(back.value->IsEqual(text.c_str()));
}

} // namespace
