/*
 * Checks the XML dump of decoded and hand-built ASN.1 values by comparing the whole text, line
 * breaks and indentation included. DumpHex decodes hexadecimal text and hands the value to Dump,
 * which lets it accept a CToXMLConverter that writes into a memory stream and then returns the
 * stream's bytes as a string. The flag from Accept tells whether the dump worked, apart from the
 * text it left.
 */
#include <gtest/gtest.h>

#include <string>

#include "asn1_test_util.h"
#include "signature/asn1/xmldump.h"
#include "streams/memorystream.h"

using namespace asn1test;
using SIG::CDataValuePtr;

namespace {

std::string Dump(SIG::CDataValue* value, bool* result = nullptr) {
    BSE::CObjectPtr<BSE::CMemoryStream> out = new BSE::CMemoryStream();
    {
        SIG::CToXMLConverter converter(out);
        bool ok = value->Accept(converter);
        if (result)
            *result = ok;
    }
    std::vector<unsigned char> text;
    out->Reset();
    out->ReadToBuffer(text);
    return std::string(text.begin(), text.end());
}

std::string DumpHex(const char* hex) {
    Decoded d = Decode(Hex(hex));
    EXPECT_TRUE(d.value) << hex;
    // A failed decode gives an empty string, so the caller's comparison fails as well and no null
    // value is dumped.
    return d.value ? Dump(d.value) : std::string();
}

TEST(Asn1XmlDump, Lines) {
    // An octet string is shown as nested elements only if its content decodes: 02 01 05 is an
    // INTEGER, while 02 01 announces a byte that is not there and stays hexadecimal. The BIT
    // STRING row keeps its count of unused bits, 0x04, as the first byte shown.
    const struct {
        const char* input;
        const char* text;
    } cases[] = {
        {"30 05 02 01 01 05 00", "\n<SEQUENCE>\n  <INTEGER>1</INTEGER>\n  <NULL/>\n</SEQUENCE>"},
        {"04 03 02 01 05", "\n<OCTET_STRING>\n  <INTEGER>5</INTEGER>\n</OCTET_STRING>"},
        {"04 02 02 01", "\n<OCTET_STRING>\n  0x02 0x01 \n</OCTET_STRING>"},
        {"A3 02 05 00", "\n<CONTEXT_SPECIFIC_3>\n  <NULL/>\n</CONTEXT_SPECIFIC_3>"},
        {"01 01 FF", "\n<BOOLEAN>TRUE</BOOLEAN>"},
        {"01 01 00", "\n<BOOLEAN>FALSE</BOOLEAN>"},
        {"0A 01 02", "\n<ENUMERATED>2</ENUMERATED>"},
        {"06 03 55 04 03", "\n<OBJECT_IDENTIFIER>2.5.4.3</OBJECT_IDENTIFIER>"},
        {"0C 03 61 62 63", "\n<UTF8String>abc</UTF8String>"},
        {"13 02 41 42", "\n<PrintableString>AB</PrintableString>"},
        {"17 0D 32 34 30 33 30 35 30 37 30 38 30 39 5A", "\n<UTCTime>2024-03-05 07:08:09Z</UTCTime>"},
        {"17 03 61 62 63", "\n<UTCTime>abc</UTCTime>"},
        {"03 02 04 A0", "\n<BIT_STRING>\n  0x04 0xA0 \n</BIT_STRING>"},
        {"1E 02 00 41", "\n<BMPString>\n  0x00 0x41 \n</BMPString>"},
        {"9F 1F 01 41", "\n<UNKNOWN_STRING>\n  0x41 \n</UNKNOWN_STRING>"},
        {"31 03 02 01 07", "\n<SET>\n  <INTEGER>7</INTEGER>\n</SET>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DumpHex(c.input), c.text) << c.input;

    // A universal struct with tag 31.
    CDataValuePtr u31 = new SIG::CStructValue(0, 31);
    EXPECT_EQ(Dump(u31), "\n<UNIVERSAL_31>\n</UNIVERSAL_31>");
}

TEST(Asn1XmlDump, HexLinesOfSixteen) {
    Bytes content(17);
    for (int i = 0; i < 17; ++i)
        content[static_cast<std::size_t>(i)] = static_cast<unsigned char>(0xF0 + (i & 0x0F));
    // F0 F1 would be a tag followed by 0x71 length bytes, more than 17 bytes can hold, so this
    // content cannot pass for a nested value.
    CDataValuePtr v = new SIG::COctetStringValue(content.data(), content.size());
    EXPECT_EQ(Dump(v), "\n<OCTET_STRING>\n  0xF0 0xF1 0xF2 0xF3 0xF4 0xF5 0xF6 0xF7 0xF8 0xF9 0xFA 0xFB 0xFC 0xFD 0xFE "
                       "0xFF \n  0xF0 \n</OCTET_STRING>");
}

TEST(Asn1XmlDump, NullEntriesAndEncodedValues) {
    CDataValuePtr s = new SIG::CSequence();
    s->Add(CDataValuePtr(new SIG::CNullValue()));
    s->Add(nullptr);
    bool ok = false;
    EXPECT_EQ(Dump(s, &ok), "\n<SEQUENCE>\n  <NULL/><NULL_PTR />\n</SEQUENCE>");
    EXPECT_TRUE(ok);

    CDataValuePtr enc = new SIG::CEncodedValue("\x02\x01\x09", 3);
    EXPECT_EQ(Dump(enc, &ok), "\n<INTEGER>9</INTEGER>");
    EXPECT_TRUE(ok);
    // A lone tag byte has no length after it, so Accept answers false and nothing is written.
    CDataValuePtr bad = new SIG::CEncodedValue("\x00", 1);
    EXPECT_EQ(Dump(bad, &ok), "");
    EXPECT_FALSE(ok);
}

TEST(Asn1XmlDump, ObjectIdentifierOfManyArcsIsWrittenWhole) {
    std::string text = "1.2";
    // 62 arcs of a dot and ten digits make 3 + 62 * 11 = 685 characters, which must come out
    // uncut.
    for (int i = 2; i < 64; ++i)
        text += ".2147483647";
    CDataValuePtr oid = new SIG::CObjectIdentifier(text.c_str());
    EXPECT_EQ(Dump(oid), "\n<OBJECT_IDENTIFIER>" + text + "</OBJECT_IDENTIFIER>");
}

// Octet strings holding octet strings: the dump's nesting stays bounded and the deepest
// content is shown in hexadecimal.
TEST(Asn1XmlDump, NestedEncapsulationIsBounded) {
    Bytes inner = Hex("05 00");
    for (int i = 0; i < 200; ++i) {
        // Eight spare bytes are enough for the header: the data stays far below 64 KB, so tag and
        // length take at most four bytes.
        SIG::CMessage m(inner.size() + 8);
        SIG::AddEncoding(m, 0, 4, inner.data(), inner.size());
        inner.assign(m.GetData(), m.GetData() + m.GetLength());
    }
    Decoded d = Decode(inner);
    ASSERT_TRUE(d.value);
    std::string text = Dump(d.value);
    std::size_t opens = 0;
    for (std::size_t p = text.find("<OCTET_STRING>"); p != std::string::npos; p = text.find("<OCTET_STRING>", p + 1))
        ++opens;
    // The count can equal the limit only while the 200 wrappings above outnumber kMaxValueDepth.
    EXPECT_EQ(opens, static_cast<std::size_t>(SIG::kMaxValueDepth));
    EXPECT_NE(text.find("0x04 "), std::string::npos);
}

} // namespace
