// PDF strings, names, the name conversions and text strings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pdf/objects/name.h"
#include "pdf/objects/string.h"
#include "pdf/objects/textstring.h"

using PDF::CName;
using PDF::CString;
using PDF::CTextString;

namespace {

using Bytes = std::vector<unsigned char>;
using Units = std::u16string;

Bytes BytesOf(const CString& s) {
    return s.GetData() ? Bytes(s.GetData(), s.GetData() + s.GetLength()) : Bytes();
}

CString StringOf(const Bytes& b) {
    return CString(b.data(), static_cast<int>(b.size()));
}

const unsigned short* U(const char16_t* s) {
    return reinterpret_cast<const unsigned short*>(s);
}

Units UnitsOf(CTextString& t) {
    const unsigned short* p = t.GetUnicode();
    if (p == nullptr)
        return Units();
    return Units(reinterpret_cast<const char16_t*>(p), static_cast<size_t>(t.GetUnicodeLength()));
}

// CString -------------------------------------------------------------------------------------

TEST(String, CapacityFollowsTheSizeRule) {
    struct Case {
        int length;
        int capacity;
    } cases[] = {{0, 0},  {1, 2},       {2, 2},       {3, 4},       {4, 4},       {5, 8},
                 {9, 16}, {4095, 4096}, {4096, 4096}, {4097, 8192}, {8192, 8192}, {8193, 12288}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        CString s;
        s.SetLength(c.length);
        EXPECT_EQ(s.GetLength(), c.length);
        EXPECT_EQ(s.GetCapacity(), c.capacity);
        EXPECT_EQ(CString::CapacityFor(c.length), c.capacity);
        EXPECT_EQ(s.GetData() == nullptr, c.length == 0);
        for (int i = 0; i < c.length; ++i)
            ASSERT_EQ(s.GetData()[i], 0) << "new bytes are zero";
    }
}

TEST(String, GrowingAndShrinkingKeepBytesAndZeroTheRest) {
    CString s("abc");
    s.SetLength(6);
    EXPECT_EQ(BytesOf(s), (Bytes{'a', 'b', 'c', 0, 0, 0}));
    EXPECT_EQ(s.GetCapacity(), 8);
    s.SetLength(2); // the capacity shrinks with its class
    EXPECT_EQ(BytesOf(s), (Bytes{'a', 'b'}));
    EXPECT_EQ(s.GetCapacity(), 2);
    s.SetLength(4);
    EXPECT_EQ(BytesOf(s), (Bytes{'a', 'b', 0, 0}));
    s.SetLength(0);
    EXPECT_EQ(s.GetData(), nullptr);
    EXPECT_EQ(s.GetCapacity(), 0);
}

TEST(String, AppendingByteByByteReallocatesAtTheClassBoundaries) {
    CString s;
    std::vector<int> grownAt;
    int capacity = 0;
    for (int n = 1; n <= 9000; ++n) {
        s.Append(static_cast<char>(n));
        if (s.GetCapacity() != capacity) {
            grownAt.push_back(n);
            capacity = s.GetCapacity();
        }
    }
    EXPECT_EQ(grownAt, (std::vector<int>{1, 3, 5, 9, 17, 33, 65, 129, 257, 513, 1025, 2049, 4097, 8193}));
    for (int i = 0; i < s.GetLength(); ++i)
        ASSERT_EQ(s.GetData()[i], static_cast<unsigned char>(i + 1));
}

TEST(String, SettersCopiesAndMoves) {
    CString a("hello");
    CString b(a);
    EXPECT_TRUE(a == b);
    b.Append(" world");
    b.Append(CString("!"));
    b.Append(static_cast<const char*>(nullptr));
    b.Append(CString());
    EXPECT_EQ(BytesOf(b), Bytes(std::begin("hello world!"), std::end("hello world!") - 1));

    CString c(std::move(b));
    EXPECT_EQ(b.GetData(), nullptr);
    EXPECT_EQ(b.GetLength(), 0);
    EXPECT_EQ(c.GetLength(), 12);

    CString d;
    d.MoveFrom(c);
    EXPECT_EQ(c.GetLength(), 0);
    EXPECT_EQ(d.GetLength(), 12);

    d = CString(); // a source without buffer clears
    EXPECT_EQ(d.GetData(), nullptr);
    d = "xy";
    d = static_cast<const char*>(nullptr);
    EXPECT_EQ(d.GetLength(), 0);

    const unsigned char zeros[] = {0, 'a', 0};
    CString e(zeros, 3);
    EXPECT_EQ(e.GetLength(), 3);  // zero bytes are bytes
    e.Append(e.GetData() + 1, 2); // from its own buffer
    EXPECT_EQ(BytesOf(e), (Bytes{0, 'a', 0, 'a', 0}));
    e.Set(e.GetData() + 1, 1);
    EXPECT_EQ(BytesOf(e), (Bytes{'a'}));
    EXPECT_EQ(*e.GetAt(0), 'a');
    EXPECT_EQ(*e.GetAt(1), 0);
    EXPECT_EQ(*e.GetAt(-1), 0);
}

TEST(String, SharedEmptyStringStaysEmpty) {
    CString& empty = CString::GetEmpty();
    empty.Append("x");
    empty = "abc";
    empty.Set("abc", 3);
    empty.SetLength(10);
    CString other("abc");
    empty = other;
    other.MoveFrom(empty);
    empty.MoveFrom(other);
    EXPECT_EQ(empty.GetLength(), 0);
    EXPECT_EQ(empty.GetData(), nullptr);
    EXPECT_EQ(other.GetLength(), 0) << "taking over the shared empty string empties the target";
}

TEST(String, ByteOrder) {
    struct Case {
        Bytes a;
        Bytes b;
        int order; // sign of a compared with b
    } cases[] = {
        {{}, {}, 0},
        {{}, {0}, -1},           // no buffer before any string with one
        {{'a'}, {'a', 'b'}, -1}, // on a tie the shorter first
        {{'b'}, {'a', 'b'}, 1},
        {{0x80}, {0x7F}, 1}, // bytes are unsigned
        {{'a', 0}, {'a', 0}, 0},
    };
    for (const Case& c : cases) {
        const CString a = StringOf(c.a);
        const CString b = StringOf(c.b);
        EXPECT_EQ(a == b, c.order == 0);
        EXPECT_EQ(a != b, c.order != 0);
        EXPECT_EQ(a < b, c.order < 0);
        EXPECT_EQ(a > b, c.order > 0);
        EXPECT_EQ(a <= b, c.order <= 0);
        EXPECT_EQ(a >= b, c.order >= 0);
    }
}

// CName ---------------------------------------------------------------------------------------

TEST(Name, InlineHeapAndMoves) {
    CName empty;
    EXPECT_STREQ(empty.GetString(), "");
    EXPECT_EQ(empty.GetCount(), 1);
    CName null(static_cast<const char*>(nullptr));
    EXPECT_EQ(null.GetCount(), 1);

    for (size_t n : {1u, 19u, 20u, 21u, 31u, 32u, 33u, 64u, 65u, 300u}) {
        SCOPED_TRACE(n);
        const std::string text(n, 'k');
        CName a(text.c_str());
        EXPECT_EQ(a.GetString(), text);
        EXPECT_EQ(a.GetCount(), static_cast<int>(n + 1));
        CName b(a);
        EXPECT_TRUE(a == b);
        CName c(std::move(b));
        EXPECT_EQ(c.GetString(), text);
        EXPECT_TRUE(b.IsEmpty());
        CName d("short");
        d.MoveFrom(c);
        EXPECT_EQ(d.GetString(), text);
        EXPECT_STREQ(c.GetString(), "");
        d = "";
        EXPECT_EQ(d.GetCount(), 1);
        d = text.c_str();
        d = d.GetString() + 1; // from its own bytes
        EXPECT_EQ(d.GetString(), text.substr(1));
    }
}

TEST(Name, ComparisonsWithCStrings) {
    const CName b("b");
    EXPECT_TRUE(b == "b");
    EXPECT_FALSE(b == static_cast<const char*>(nullptr));
    EXPECT_TRUE(b != static_cast<const char*>(nullptr));
    EXPECT_TRUE(b < "c");
    EXPECT_TRUE(b > "a");
    EXPECT_TRUE(b <= "b");
    EXPECT_TRUE(b >= "b");
    EXPECT_TRUE(b < "\xE9"); // unsigned bytes
    const char* null = nullptr;
    EXPECT_FALSE(b < null);
    EXPECT_FALSE(b > null);
    EXPECT_FALSE(b <= null);
    EXPECT_FALSE(b >= null);
    EXPECT_TRUE(CName("ab") != CName("abc"));
}

// Name conversions ----------------------------------------------------------------------------

TEST(NameFunctions, EscapeName) {
    struct Case {
        const char* name;
        const char* syntax;
    } cases[] = {
        {"A B#", "/A#20B#23"},
        {"Caf\xE9", "/Caf#E9"},
        {"()<>[]{}/%", "/#28#29#3C#3E#5B#5D#7B#7D#2F#25"},
        {"a\x7F"
         "b",
         "/a\x7F"
         "b"},
        {"\x01\x21\x7E", "/#01!~"},
        {"", "/"},
        {nullptr, "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.syntax);
        const size_t need = std::strlen(c.syntax) + 1;
        EXPECT_EQ(PDF::EscapeName(nullptr, 0, c.name), need);
        char buffer[64];
        std::memset(buffer, 'Z', sizeof buffer);
        EXPECT_EQ(PDF::EscapeName(buffer, sizeof buffer, c.name), need);
        EXPECT_STREQ(buffer, c.syntax);
    }
    EXPECT_EQ(PDF::EscapeName(nullptr, 0, "A B#"), 10u);
}

TEST(NameFunctions, EscapeNameStopsWhenThereIsNoRoom) {
    struct Case {
        const char* name;
        size_t size;
        const char* written;
    } cases[] = {
        {"ABCD", 4, "/AB"}, {"ABCD", 6, "/ABCD"}, {"A#", 5, "/A"}, {"A#", 6, "/A#23"},
        {"A", 1, ""},       {"A", 2, "/"},        {"#", 4, "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(c.size));
        char buffer[16];
        std::memset(buffer, 'Z', sizeof buffer);
        EXPECT_EQ(PDF::EscapeName(buffer, c.size, c.name), std::strlen(c.written) + 1);
        EXPECT_STREQ(buffer, c.written);
    }
}

TEST(NameFunctions, DecodeName) {
    struct Case {
        const char* name;
        size_t capacity;
        int result;
        const char16_t* text;
    } cases[] = {
        {"Caf\xC3\xA9", 16, 0, u"Café"}, // UTF-8
        {"Caf\xE9", 16, 1, u"Café"},     // WinAnsi
        {"\x81\x80", 16, 1, u"\u2022€"}, // WinAnsi's bullet code and the euro
        {"Plain", 6, 0, u"Plain"},
        {"Plain", 5, 1, u""},     // fits nowhere
        {"\x01\xE9", 16, 1, u""}, // 0x01 has no WinAnsi value; the C locale refuses 0xE9
        {"", 4, 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned short buffer[16];
        std::fill(std::begin(buffer), std::end(buffer), 0xFFFF);
        EXPECT_EQ(PDF::DecodeName(buffer, c.capacity, c.name), c.result);
        EXPECT_EQ(Units(reinterpret_cast<const char16_t*>(buffer)), Units(c.text));
    }
    unsigned short buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(PDF::DecodeName(buffer, 4, nullptr), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(PDF::DecodeName(nullptr, 4, "a"), 0);
}

TEST(NameFunctions, NameToUtf8) {
    char out[32];
    EXPECT_EQ(PDF::NameToUtf8(out, sizeof out, "Caf\xE9"), 1);
    EXPECT_STREQ(out, "Caf\xC3\xA9");
    EXPECT_EQ(PDF::NameToUtf8(out, sizeof out, "Caf\xC3\xA9"), 0);
    EXPECT_STREQ(out, "Caf\xC3\xA9");
    EXPECT_EQ(PDF::NameToUtf8(out, 4, "Abcdef"), 0); // a valid name is cut to the buffer
    EXPECT_STREQ(out, "Abc");

    char inPlace[16] = "Gr\xFC\xDF"
                       "e";
    EXPECT_EQ(PDF::NameToUtf8(inPlace, sizeof inPlace, inPlace), 1);
    EXPECT_STREQ(inPlace, "Gr\xC3\xBC\xC3\x9F"
                          "e");
    char same[8] = "abc";
    EXPECT_EQ(PDF::NameToUtf8(same, sizeof same, same), 0);
    EXPECT_STREQ(same, "abc");

    EXPECT_EQ(PDF::NameToUtf8(out, 4, "\xE9\xE9\xE9\xE9"), 0); // the UTF-8 does not fit
    EXPECT_STREQ(out, "");
}

// CTextString ---------------------------------------------------------------------------------

TEST(TextString, ReadsEachFormFromItsBytes) {
    struct Case {
        Bytes bytes;
        Units text;
        bool unicode;
    } cases[] = {
        {{0xFE, 0xFF, 0x00, 0x41}, u"A", true},
        {{0xFF, 0xFE, 0x41, 0x00}, u"A", true},
        {{0xEF, 0xBB, 0xBF, 0x41}, u"A", true},
        {{0xFE}, u"þ", false},
        {{0x80}, u"\u2022", false},
        {{0xA0}, u"€", false},
        {{0x09}, u"\t", false},
        {{0x18, 0x1F}, u"\x18\x1F", false}, // not the accents PDFDocEncoding puts there
        {{0x7F}, Units(1, 0), false},       // undefined codes give 0
        {{0x9F, 0xAD}, Units(2, 0), false},
        {{0xFE, 0xFF}, u"", true},
        {{0xFE, 0xFF, 0x00, 0x41, 0x42}, u"A", true}, // an odd last byte is ignored
        {{0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}, u"\U0001F600", true},
        {{0xEF, 0xBB, 0xBF, 0xF0, 0x9F, 0x98, 0x80}, u"\U0001F600", true},
        {{0xEF, 0xBB, 0xBF, 0x41, 0x00, 0x42}, u"A", true}, // UTF-8 stops at a zero byte
        {{0xEF, 0xBB, 0xBF, 0x41, 0xC3}, u"", true},        // invalid UTF-8 reads as empty
        {{0xEF, 0xBB}, u"ï»", false},
        {{'G', 'r', 0xFC, 0xDF, 'e'}, u"Grüße", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        CTextString t(StringOf(c.bytes));
        EXPECT_EQ(t.IsUnicode(), c.unicode);
        EXPECT_EQ(UnitsOf(t), c.text);
        EXPECT_EQ(t.GetUnicode(), t.GetUnicode()) << "computed once";
    }
    CTextString empty;
    EXPECT_EQ(empty.GetUnicode(), nullptr);
    EXPECT_EQ(empty.GetMultiByte(), nullptr);
}

TEST(TextString, SetUnicodeChoosesPDFDocEncodingOrUtf16) {
    struct Case {
        Units text;
        Bytes bytes;
    } cases[] = {
        {u"Grüße", {'G', 'r', 0xFC, 0xDF, 'e'}},
        {u"Ω", {0xFE, 0xFF, 0x03, 0xA9}},
        {u"þÿx", {0xFE, 0xFF, 0x00, 0xFE, 0x00, 0xFF, 0x00, 0x78}},
        {u"ÿþ", {0xFE, 0xFF, 0x00, 0xFF, 0x00, 0xFE}},
        {u"a\tb", {0xFE, 0xFF, 0x00, 0x61, 0x00, 0x09, 0x00, 0x62}}, // no exact code for a tab
        {u"€\u2022", {0xA0, 0x80}},
        {u"\u02D8", {0x18}}, // the accents encode, although they do not decode
        {u"x\U0001F600", {0xFE, 0xFF, 0x00, 0x78, 0xD8, 0x3D, 0xDE, 0x00}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        CTextString t;
        t.SetUnicode(U(c.text.c_str()));
        EXPECT_EQ(BytesOf(t), c.bytes);
    }
    CTextString t(U(u"abc"));
    t.SetUnicode(nullptr);
    EXPECT_EQ(t.GetLength(), 0);
}

TEST(TextString, SetTextReadsUtf8AfterItsMarkAndOtherwiseTheLocale) {
    struct Case {
        const char* text;
        Bytes bytes;
    } cases[] = {
        {"\xEF\xBB\xBF\xC3\xA9", {0xFE, 0xFF, 0x00, 0xE9}},
        {"\xEF\xBB\xBF\xF0\x9F\x98\x80", {0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}},
        {"\xEF\xBB\xBF", {0xFE, 0xFF}},
        {"abc", {'a', 'b', 'c'}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CTextString t(c.text);
        EXPECT_EQ(BytesOf(t), c.bytes);
    }
    CTextString t("x");
    t.SetText(nullptr);
    EXPECT_EQ(t.GetLength(), 0);
}

TEST(TextString, AppendKeepsTheFormWhereItCan) {
    struct Case {
        Bytes before;
        Units appended;
        Bytes after;
    } cases[] = {
        {{'a', 'b'}, u"ā", {0xFE, 0xFF, 0x00, 0x61, 0x00, 0x62, 0x01, 0x01}},
        {{0xEF, 0xBB, 0xBF, 'a'}, u"c", {0xEF, 0xBB, 0xBF, 'a', 'c'}},
        {{0xEF, 0xBB, 0xBF}, u"é", {0xEF, 0xBB, 0xBF, 0xC3, 0xA9}},
        {{0xFE, 0xFF, 0x00, 0x61}, u"bΩ", {0xFE, 0xFF, 0x00, 0x61, 0x00, 0x62, 0x03, 0xA9}},
        {{0xFF, 0xFE, 0x61, 0x00}, u"b", {0xFF, 0xFE, 0x61, 0x00, 0x62, 0x00}},
        {{}, u"x", {'x'}},
        {{}, u"Ω", {0xFE, 0xFF, 0x03, 0xA9}},
        {{'a'}, u"\u00A0\u00AD", {'a', ' ', '-'}},            // the fall-backs of the encoding
        {{0xFE}, u"Ω", {0xFE, 0xFF, 0x00, 0xFE, 0x03, 0xA9}}, // one byte is PDFDocEncoding
        {{'a'}, u"", {'a'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.before));
        CTextString t(StringOf(c.before));
        t.GetUnicode(); // a filled cache must not survive the change
        t.Append(U(c.appended.c_str()));
        EXPECT_EQ(BytesOf(t), c.after);
        CTextString fresh(StringOf(c.after));
        EXPECT_EQ(UnitsOf(t), UnitsOf(fresh));
    }
    CTextString t(U(u"a"));
    t.Append(static_cast<const unsigned short*>(nullptr));
    t.Append("bc");
    EXPECT_EQ(BytesOf(t), (Bytes{'a', 'b', 'c'}));
}

TEST(TextString, ToPDFDocEncoding) {
    struct Case {
        Bytes bytes;
        Bytes doc;
    } cases[] = {
        {{0xFE, 0xFF, 0x20, 0xAC}, {0xA0}},
        {{0xFE, 0xFF, 0x4E, 0x2D}, {'?'}},
        {{0xFE, 0xFF, 0x00, 0x09, 0x00, 0x41, 0x00}, {0x09, 'A'}},
        {{0xFF, 0xFE, 0xAC, 0x20}, {0xA0}},
        {{0xEF, 0xBB, 0xBF, 0xE2, 0x82, 0xAC, 0x09}, {0xA0, '?'}},
        {{0xEF, 0xBB, 0xBF, 0xF0, 0x9F, 0x98, 0x80, 0xFF}, {'?', '?'}},
        {{'a', 0x80}, {'a', 0x80}},
        {{0xFE}, {0xFE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        CTextString t(StringOf(c.bytes));
        CString out("stale");
        t.ToPDFDocEncoding(out);
        EXPECT_EQ(BytesOf(out), c.doc);
        t.ToPDFDocEncoding(t); // into itself
        EXPECT_EQ(BytesOf(t), c.doc);
    }
}

TEST(TextString, Comparisons) {
    CTextString empty;
    EXPECT_TRUE(empty == static_cast<const unsigned short*>(nullptr));
    EXPECT_FALSE(empty == U(u""));
    EXPECT_TRUE(empty == static_cast<const char*>(nullptr));
    EXPECT_FALSE(empty == "");

    CTextString doc(U(u"Grüße"));
    CTextString utf16(StringOf({0xFE, 0xFF, 0x00, 'G', 0x00, 'r', 0x00, 0xFC, 0x00, 0xDF, 0x00, 'e'}));
    CTextString utf8(StringOf({0xEF, 0xBB, 0xBF, 'G', 'r', 0xC3, 0xBC, 0xC3, 0x9F, 'e'}));
    EXPECT_TRUE(doc == U(u"Grüße"));
    EXPECT_FALSE(doc == static_cast<const unsigned short*>(nullptr));
    EXPECT_TRUE(utf16 == U(u"Grüße"));
    EXPECT_TRUE(doc == utf16);
    EXPECT_TRUE(utf8 == doc);
    EXPECT_FALSE(doc == empty);

    struct Case {
        CTextString* text;
        Bytes other;
        bool equal;
    } cases[] = {
        {&doc, {'G', 'r', 0xFC, 0xDF, 'e'}, true},
        {&doc, {'G', 'r', 0xFC, 0xDF}, false},
        {&doc, {0xFE, 0xFF, 0x00, 'G', 0x00, 'r', 0x00, 0xFC, 0x00, 0xDF, 0x00, 'e'}, true},
        {&utf16, {0xFF, 0xFE, 'G', 0x00, 'r', 0x00, 0xFC, 0x00, 0xDF, 0x00, 'e', 0x00}, true},
        {&utf16, {0xFE, 0xFF, 0x00, 'G', 0x00, 'r', 0x00, 0xFC, 0x00, 0xDF, 0x00, 'f'}, false},
        {&utf8, {0xEF, 0xBB, 0xBF, 'G', 'r', 0xC3, 0xBC, 0xC3, 0x9F, 'e'}, true},
        {&utf8, {'G', 'r', 0xFC, 0xDF, 'e'}, true},
        {&doc, {}, false},
        {&empty, {}, true},
        {&empty, {'a'}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.other));
        EXPECT_EQ(c.text->IsEqual(StringOf(c.other)), c.equal);
    }

    CTextString ascii("abc");
    EXPECT_TRUE(ascii == "abc");
    EXPECT_FALSE(ascii == "abd");
    EXPECT_STREQ(ascii.GetMultiByte(), "abc");
    CTextString wide(U(u"Ωx"));
    CTextString wideAgain(U(u"Ωx"));
    EXPECT_TRUE(wide == "\xEF\xBB\xBF\xCE\xA9x"); // compared in UTF-16 with SetText's result
    EXPECT_TRUE(wide == wideAgain);
}

TEST(TextString, CopiesAndMovesCarryTheCaches) {
    CTextString a(U(u"Ωmega"));
    const Units text = UnitsOf(a);
    CTextString b(a);
    EXPECT_EQ(UnitsOf(b), text);
    CTextString c(std::move(b));
    EXPECT_EQ(UnitsOf(c), text);
    EXPECT_EQ(b.GetLength(), 0);
    EXPECT_EQ(b.GetUnicode(), nullptr);
    CTextString d;
    d = c;
    EXPECT_EQ(UnitsOf(d), text);
    CTextString e;
    e = std::move(d);
    EXPECT_EQ(UnitsOf(e), text);
    EXPECT_EQ(d.GetUnicode(), nullptr);
    e.SetString(CString("plain"));
    EXPECT_EQ(UnitsOf(e), Units(u"plain"));
    e = CString("x"); // the bytes change, so does the text
    EXPECT_EQ(UnitsOf(e), Units(u"x"));
}

} // namespace
