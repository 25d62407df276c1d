/*
 * Checks conversions between UTF-8, UTF-16, wide characters and the locale's encoding, then
 * comparison, search, copying and lower-casing of zero-terminated texts. The sizing tests call a
 * converter with a null output and size 0 to get the room needed, then again with a buffer; a
 * result of 0 means failure. Under kZeroTerminated the count includes the terminator, with a given
 * length it does not. The two small helpers bridge char16_t literals and the unsigned short units
 * of the library. The locale tests change process-wide state, which their fixture puts back.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const unsigned short* U(const char16_t* s) {
    return reinterpret_cast<const unsigned short*>(s);
}
// Reads up to the first zero unit, so the buffer must be terminated; units after that zero go
// unnoticed and need their own checks.
std::u16string Str(const unsigned short* s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s));
}

TEST(Utf8ToUtf16, SizesAndConversion) {
    EXPECT_EQ(BSE::Utf8ToUtf16("\xC3\xA9", BSE::kZeroTerminated, nullptr, 0), 2u);
    // A four-byte sequence becomes a surrogate pair.
    const char* text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    // One unit each for the first three characters, two for the surrogate pair and one for the
    // terminator: 1 + 1 + 1 + 2 + 1 = 6.
    EXPECT_EQ(BSE::Utf8ToUtf16(text, BSE::kZeroTerminated, nullptr, 0), 6u);
    unsigned short out[8];
    EXPECT_EQ(BSE::Utf8ToUtf16(text, BSE::kZeroTerminated, out, 8), 6u);
    EXPECT_EQ(Str(out), u"a\u00e9\u20ac\U0001F600");
    // Exactly the room needed is enough; one less is not.
    EXPECT_EQ(BSE::Utf8ToUtf16(text, BSE::kZeroTerminated, out, 6), 6u);
    EXPECT_EQ(BSE::Utf8ToUtf16(text, BSE::kZeroTerminated, out, 5), 0u);
    // The earlier conversions left the low surrogate in out[4], so a zero here can only come from
    // the failing call.
    EXPECT_EQ(out[4], 0); // terminated inside the buffer
    // With a length: no terminator written or counted; a zero byte stops.
    unsigned short sentinel[4] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
    EXPECT_EQ(BSE::Utf8ToUtf16("abc", 2, sentinel, 4), 2u);
    EXPECT_EQ(sentinel[0], 'a');
    EXPECT_EQ(sentinel[2], 0xAAAA);
    EXPECT_EQ(BSE::Utf8ToUtf16("ab\0cd", 5, nullptr, 0), 2u);
    // An empty text still needs its terminator and gives 1, which keeps it apart from the 0 of a
    // null input.
    EXPECT_EQ(BSE::Utf8ToUtf16("", BSE::kZeroTerminated, nullptr, 0), 1u);
    EXPECT_EQ(BSE::Utf8ToUtf16(nullptr, BSE::kZeroTerminated, nullptr, 0), 0u);
}

TEST(Utf8ToUtf16, InvalidSequencesGiveZero) {
    // The overlong rows would both decode to 0x2F, the encoded surrogate to 0xD800, and F4 90 80
    // 80 to 0x110000, the first value past the limit.
    const char* invalid[] = {
        "\x80",             // lone continuation
        "a\xC3",            // cut at the end
        "\xC3(",            // bad continuation
        "\xC0\xAF",         // overlong
        "\xE0\x80\xAF",     // overlong
        "\xED\xA0\x80",     // encoded surrogate
        "\xF4\x90\x80\x80", // beyond U+10FFFF
        "\xF8\x88\x80\x80\x80",
        "ok\xFFok",
    };
    for (const char* text : invalid) {
        // The sizing call has to reject the text as well, or a caller would allocate for a
        // conversion that then fails.
        EXPECT_EQ(BSE::Utf8ToUtf16(text, BSE::kZeroTerminated, nullptr, 0), 0u) << text;
        unsigned short out[16];
        EXPECT_EQ(BSE::Utf8ToUtf16(text, BSE::kZeroTerminated, out, 16), 0u);
    }
    // A sequence cut by the given length is invalid too.
    EXPECT_EQ(BSE::Utf8ToUtf16("\xC3\xA9", 1, nullptr, 0), 0u);
}

TEST(Utf16ToUtf8, ConversionAndErrors) {
    const unsigned short* text = U(u"a\u00e9\u20ac\U0001F600");
    // UTF-8 lengths 1 + 2 + 3 + 4 make 10 bytes, plus the terminator. A buffer of 10 holds the
    // text but not its end, so that call below gives 0.
    EXPECT_EQ(BSE::Utf16ToUtf8(text, BSE::kZeroTerminated, nullptr, 0), 11u);
    char out[16];
    EXPECT_EQ(BSE::Utf16ToUtf8(text, BSE::kZeroTerminated, out, sizeof out), 11u);
    EXPECT_STREQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(BSE::Utf16ToUtf8(text, BSE::kZeroTerminated, out, 10), 0u);
    EXPECT_EQ(BSE::Utf16ToUtf8(text, 2, nullptr, 0), 3u);
    // A high surrogate before a zero, a low one without a high one, and a high one before an
    // ordinary letter. The last row has no terminator, so the rows are passed with length 3.
    const unsigned short lone[][3] = {{0xD800, 0}, {0xDC00, 'a', 0}, {'a', 0xD800, 'b'}};
    for (const auto& t : lone)
        EXPECT_EQ(BSE::Utf16ToUtf8(t, 3, nullptr, 0), 0u);
    // A pair cut by the length is a lone surrogate.
    EXPECT_EQ(BSE::Utf16ToUtf8(U(u"\U0001F600"), 1, nullptr, 0), 0u);
}

// The lenient conversion for display: the boundaries of each UTF-8 length, pairs, and
// unpaired or cut surrogates as U+FFFD; a length goes past zero units, kZeroTerminated stops there.
TEST(Utf16ToUtf8Text, BoundariesPairsAndLoneSurrogates) {
    struct SCase {
        std::u16string in;
        std::string out;
    } cases[] = {
        {u"A", "A"},
        {u"\u007F\u0080", "\x7F\xC2\x80"},
        {u"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"},
        {u"\uFFFF", "\xEF\xBF\xBF"},
        {u"\U00010000\U0010FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {std::u16string(1, char16_t(0xDC00)) + u"a", "\xEF\xBF\xBD" "a"},
        {u"a" + std::u16string(1, char16_t(0xD800)), "a\xEF\xBF\xBD"},
        {std::u16string(1, char16_t(0xD800)) + u"b", "\xEF\xBF\xBD" "b"},
        {std::u16string(u"x\0y", 3), std::string("x\0y", 3)},
    };
    for (const SCase& c : cases) {
        const auto* p = reinterpret_cast<const unsigned short*>(c.in.data());
        EXPECT_EQ(BSE::Utf16ToUtf8Text(p, c.in.size()), c.out);
    }
    std::string appended;
    // Each call must add to the end and keep what is there: the five values take 1, 2, 3, 4 and 4
    // bytes.
    for (unsigned cp : {0x41u, 0x80u, 0x800u, 0x10000u, 0x10FFFFu})
        BSE::AppendUtf8(appended, cp);
    EXPECT_EQ(appended, "A\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF");
    const unsigned short zero[] = {'x', 0, 'y', 0};
    EXPECT_EQ(BSE::Utf16ToUtf8Text(zero, BSE::kZeroTerminated), "x");
    EXPECT_EQ(BSE::Utf16ToUtf8Text(nullptr, 3), "");
}

TEST(Utf8ToWide, ChecksBitPatternsOnly) {
    EXPECT_EQ(BSE::Utf8ToWide("a\xC3\xA9", BSE::kZeroTerminated, nullptr, 0), 3u);
    // C0 AF matches the two-byte pattern and carries 0x2F. Utf8ToUtf16 refuses the same bytes, so
    // the two converters are not interchangeable as validators.
    EXPECT_NE(BSE::Utf8ToWide("\xC0\xAF", BSE::kZeroTerminated, nullptr, 0), 0u); // overlong accepted
    EXPECT_EQ(BSE::Utf8ToWide("\xFF", BSE::kZeroTerminated, nullptr, 0), 0u);
    EXPECT_EQ(BSE::Utf8ToWide("\xE2\x82", BSE::kZeroTerminated, nullptr, 0), 0u);
    EXPECT_EQ(BSE::Utf8ToWide("\x80", BSE::kZeroTerminated, nullptr, 0), 0u);
    wchar_t out[4];
    // wchar_t has 32 bits here, so the character takes one element and the terminator the second.
    EXPECT_EQ(BSE::Utf8ToWide("\xF0\x9F\x98\x80", BSE::kZeroTerminated, out, 4), 2u);
    EXPECT_EQ(out[0], 0x1F600);
    EXPECT_EQ(out[1], 0);
}

TEST(Utf16ToWide, CombinesPairs) {
    wchar_t out[4];
    // The pair D83D DE00 combines as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    EXPECT_EQ(BSE::Utf16ToWide(U(u"\U0001F600"), BSE::kZeroTerminated, out, 4), 2u);
    EXPECT_EQ(out[0], 0x1F600);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(BSE::Utf16ToWide(U(u"abcd"), BSE::kZeroTerminated, out, 4), 0u); // full output
    // With a length, three units fill three elements exactly, since no terminator needs room.
    EXPECT_EQ(BSE::Utf16ToWide(U(u"abc"), 3, out, 3), 3u);
    const unsigned short lone[] = {'a', 0xDC01, 0};
    EXPECT_EQ(BSE::Utf16ToWide(lone, BSE::kZeroTerminated, out, 4), 0u);
    EXPECT_EQ(BSE::Utf16ToWide(U(u"xy"), BSE::kZeroTerminated, nullptr, 0), 3u);
}

TEST(Utf8DecodeChar, OneSequenceAtATime) {
    // A bad or cut sequence gives -1 and moves on by one byte only, so a decoding loop makes
    // progress and can pick up again at the next byte.
    const struct {
        const char* bytes;
        size_t length;
        int codePoint;
        size_t advance;
    } cases[] = {
        {"A", 1, 'A', 1},
        {"\xC3\xA9", 2, 0xE9, 2},
        {"\xE2\x82\xAC", 3, 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 4, 0x1F600, 4},
        {"\xE2\x82\xAC", 2, -1, 1}, // cut by the end
        {"\xC0\xAF", 2, -1, 1},
        {"\x80", 1, -1, 1},
    };
    for (const auto& c : cases) {
        int cp = 0;
        const char* next = BSE::Utf8DecodeChar(cp, c.bytes, c.bytes + c.length);
        EXPECT_EQ(cp, c.codePoint) << c.bytes;
        EXPECT_EQ(static_cast<size_t>(next - c.bytes), c.advance);
    }
    int cp = 0;
    const char* p = "x";
    // On an empty range the pointer does not move, so a loop has to test for the end itself before
    // it calls.
    EXPECT_EQ(BSE::Utf8DecodeChar(cp, p, p), p);
    EXPECT_EQ(cp, -1);
}

// Saves the LC_CTYPE locale and restores it after each test, because setlocale acts on the whole
// process and would otherwise affect later tests.
class LocaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A null name only queries. The result is copied into a string because later setlocale
        // calls may overwrite the returned storage.
        const char* current = std::setlocale(LC_CTYPE, nullptr);
        m_saved = current ? current : "C";
    }
    void TearDown() override { std::setlocale(LC_CTYPE, m_saved.c_str()); }
    std::string m_saved;
};

TEST_F(LocaleTest, Utf8Locale) {
    // Fatal on failure, since the byte counts below hold only for a UTF-8 locale.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    EXPECT_EQ(BSE::LocalToUtf16(nullptr, 0, "a\xC3\xA9"), 3u);
    unsigned short out[8];
    EXPECT_EQ(BSE::LocalToUtf16(out, 8, "a\xC3\xA9\xF0\x9F\x98\x80"), 5u);
    EXPECT_EQ(Str(out), u"a\u00e9\U0001F600");
    // Five units are needed and three are offered. The output becomes an empty text rather than a
    // cut one: out[0] held 'a' before this call.
    EXPECT_EQ(BSE::LocalToUtf16(out, 3, "a\xC3\xA9\xF0\x9F\x98\x80"), 0u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(BSE::LocalToUtf16(out, 8, "bad\xFF"), 0u);
    EXPECT_EQ(out[0], 0);

    EXPECT_EQ(BSE::Utf16ToLocal(nullptr, 0, U(u"a\u00e9")), 4u);
    char bytes[8];
    EXPECT_EQ(BSE::Utf16ToLocal(bytes, sizeof bytes, U(u"a\u00e9")), 4u);
    EXPECT_STREQ(bytes, "a\xC3\xA9");
    // The text itself is 3 bytes long, so only the terminator lacks room; that is enough to fail
    // and empty the buffer.
    EXPECT_EQ(BSE::Utf16ToLocal(bytes, 3, U(u"a\u00e9")), 0u);
    EXPECT_STREQ(bytes, "");
    const unsigned short lone[] = {'x', 0xD800, 0};
    EXPECT_EQ(BSE::Utf16ToLocal(bytes, sizeof bytes, lone), 0u);
    EXPECT_EQ(BSE::Utf16ToLocal(bytes, sizeof bytes, nullptr), 0u);
}

TEST_F(LocaleTest, UnrepresentableCharacterFails) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    // Filled beforehand so that the empty string after the failure is known to be written by the
    // call. The 'a' could be converted, yet no part of the text may remain.
    char bytes[8] = "xxxx";
    EXPECT_EQ(BSE::Utf16ToLocal(bytes, sizeof bytes, U(u"a\u20ac")), 0u);
    EXPECT_STREQ(bytes, "");
    EXPECT_EQ(BSE::Utf16ToLocal(bytes, sizeof bytes, U(u"plain")), 6u);
    EXPECT_STREQ(bytes, "plain");
}

TEST(IsValidUnicodeUnit, Table) {
    // Tests both edges of the surrogate range: 0xD7FF and 0xE000 pass, 0xD800 and 0xDFFF do not.
    // Zero, 0xFEFF, 0xFFFE and 0xFFFF are refused too, while 0xFFFD just below them passes.
    const struct {
        unsigned short unit;
        bool valid;
    } cases[] = {{0, false},      {0xFEFF, false}, {0xFFFE, false}, {0xFFFF, false},
                 {0xD800, false}, {0xDBFF, false}, {0xDC00, false}, {0xDFFF, false},
                 {'A', true},     {0xD7FF, true},  {0xE000, true},  {0xFFFD, true}};
    for (const auto& c : cases)
        EXPECT_EQ(IsValidUnicodeUnit(c.unit), c.valid) << std::hex << c.unit;
}

TEST(StrU16, LengthAndComparison) {
    EXPECT_EQ(BSE::StrLenU16(nullptr), 0u);
    EXPECT_EQ(BSE::StrLenU16(U(u"")), 0u);
    EXPECT_EQ(BSE::StrLenU16(U(u"abc\u00e9")), 4u);

    // sign is expected from the exact comparison, isign from the one that ignores case. "ABC"
    // against "abc" gives -1 and 0, as 0x41 is less than 0x61 but both lower to the same letter.
    const struct {
        const char16_t* a;
        const char16_t* b;
        int sign;
        int isign;
    } cases[] = {
        {u"abc", u"abc", 0, 0},
        {u"abc", u"abd", -1, -1},
        {u"b", u"a", 1, 1},
        {u"ab", u"abc", -1, -1},
        {u"ABC", u"abc", -1, 0},
        {u"\u00c4x", u"\u00e4X", -1, 0},
        {u"\u0391", u"\u03b1", -1, 0},
        {u"\u0410\u0411", u"\u0430\u0431", -1, 0},
        {u"", u"", 0, 0},
    };
    // Reduces a result to -1, 0 or 1, so the table depends on the sign and not on the size of the
    // difference.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const auto& c : cases) {
        EXPECT_EQ(sign(BSE::StrCmpU16(U(c.a), U(c.b))), c.sign);
        EXPECT_EQ(sign(BSE::StrICmpU16(U(c.a), U(c.b))), c.isign);
        EXPECT_EQ(sign(BSE::StrCmpU16(U(c.b), U(c.a))), -c.sign);
    }
    EXPECT_EQ(BSE::StrCmpU16(U(u"a"), U(u"c")), 'a' - 'c');
    // Null compares like an empty text: equal to "" and less than any text with a character in it.
    EXPECT_EQ(BSE::StrCmpU16(nullptr, U(u"")), 0);
    EXPECT_GT(BSE::StrCmpU16(U(u"a"), nullptr), 0);

    EXPECT_EQ(BSE::StrNCmpU16(U(u"abcX"), U(u"abcY"), 3), 0);
    EXPECT_NE(BSE::StrNCmpU16(U(u"abcX"), U(u"abcY"), 4), 0);
    EXPECT_NE(BSE::StrNCmpU16(U(u"abc"), U(u"abcd"), 4), 0); // length + 1 compares whole texts
    EXPECT_EQ(BSE::StrNCmpU16(U(u"abc"), U(u"abc"), 100), 0);
    // The first 11 units differ in case only; the twelfth sets the terminator against '!'.
    EXPECT_EQ(BSE::StrNICmpU16(U(u"HELLO world"), U(u"hello WORLD!"), 11), 0);
    EXPECT_NE(BSE::StrNICmpU16(U(u"HELLO world"), U(u"hello WORLD!"), 12), 0);
}

TEST(StrU16, SearchAndCopy) {
    const unsigned short* text = U(u"a/b/c");
    EXPECT_EQ(BSE::StrChrU16(text, '/'), text + 1);
    EXPECT_EQ(BSE::StrRChrU16(text, '/'), text + 3);
    EXPECT_EQ(BSE::StrChrU16(text, 'x'), nullptr);
    EXPECT_EQ(BSE::StrRChrU16(text, 'x'), nullptr);
    // Looking for zero finds the terminator, here at index 5, instead of failing.
    EXPECT_EQ(BSE::StrChrU16(text, 0), text + 5);
    EXPECT_EQ(BSE::StrChrU16(static_cast<const unsigned short*>(nullptr), 'a'), nullptr);

    // In "abababc" the try at 0 fails on its fifth unit, and the match at 2 begins inside the part
    // already compared. A search that skipped past that part would miss it.
    const struct {
        const char16_t* text;
        const char16_t* word;
        int at; // -1: not found
    } cases[] = {
        {u"hello world", u"world", 6}, {u"hello", u"", 0},        {u"", u"a", -1},       {u"", u"", 0},
        {u"aaab", u"aab", 1},          {u"abababc", u"ababc", 2}, {u"abc", u"abcd", -1}, {u"xyz", u"y", 1},
        {u"aaaa", u"b", -1},
    };
    for (const auto& c : cases) {
        const unsigned short* t = U(c.text);
        const unsigned short* found = BSE::StrStrU16(t, U(c.word));
        if (c.at < 0) {
            EXPECT_EQ(found, nullptr) << Str(t).size();
        } else {
            EXPECT_EQ(found, t + c.at);
        }
    }
    // Long texts and words stay linear (a quadratic search would take very long here).
    std::u16string hay(2000000, u'a');
    // The word fails only on its last unit, so a plain search would compare about 100,000 units at
    // each of 1.9 million starts.
    std::u16string needle(100000, u'a');
    needle += u'b';
    EXPECT_EQ(BSE::StrStrU16(U(hay.c_str()), U(needle.c_str())), nullptr);

    unsigned short buffer[10];
    for (auto& u : buffer)
        u = 0xAAAA;
    // The count is filled up with zeros: two letters, then zeros through index 4, and nothing at
    // index 5. When the source is longer than the count, as in the next copy, no terminator is
    // added.
    BSE::StrNCpyU16(buffer, U(u"ab"), 5);
    EXPECT_EQ(Str(buffer), u"ab");
    EXPECT_EQ(buffer[4], 0);
    EXPECT_EQ(buffer[5], 0xAAAA);
    BSE::StrNCpyU16(buffer, U(u"abcdefgh"), 3);
    EXPECT_EQ(buffer[2], 'c');
    EXPECT_EQ(buffer[3], 0); // from the earlier copy, not written by this one
    BSE::StrCpyU16(buffer, U(u"abc"));
    BSE::StrCatU16(buffer, U(u"de"));
    EXPECT_EQ(Str(buffer), u"abcde");

    unsigned short* copy = BSE::StrDupU16(U(u"dup\u00e9"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Str(copy), u"dup\u00e9");
    // The copy belongs to the caller and is released with free, not delete.
    std::free(copy);
    EXPECT_EQ(BSE::StrDupU16(nullptr), nullptr);
}

TEST(LowerCaseTable, HasTheExpectedPairs) {
    size_t count = 0;
    const BSE::SCasePair* table = BSE::GetLowerCaseTable(count);
    EXPECT_EQ(count, 995u);
    // Strictly rising upper values rule out duplicates and keep the table fit for binary search;
    // an entry that maps to itself would be redundant.
    for (size_t i = 0; i < count; ++i) {
        EXPECT_NE(table[i].m_nUpper, table[i].m_nLower);
        if (i) {
            EXPECT_LT(table[i - 1].m_nUpper, table[i].m_nUpper);
        }
    }
    // The distance is not fixed: 0xC0 goes up by 0x20 but 0x178 goes down to 0xFF. 0xD7 stays
    // although it lies between letters that change, and 0x3C2 changes to 0x3C3.
    const struct {
        unsigned short upper;
        unsigned short lower;
    } samples[] = {{'A', 'a'},     {'Z', 'z'},       {0xC0, 0xE0},     {0xDE, 0xFE},     {0x178, 0xFF},
                   {0x391, 0x3B1}, {0x3A3, 0x3C3},   {0x410, 0x430},   {0x42F, 0x44F},   {0x400, 0x450},
                   {0x531, 0x561}, {0x1E00, 0x1E01}, {0xFF21, 0xFF41}, {0x2160, 0x2170}, {0x24B6, 0x24D0},
                   {'a', 'a'},     {'1', '1'},       {0xD7, 0xD7},     {0xDF, 0xDF},     {0x3C3, 0x3C3},
                   {0x1E9E, 0xDF}, {0x3C2, 0x3C3},   {0x130, 0x130},   {0x13A0, 0x13A0}};
    for (const auto& s : samples)
        EXPECT_EQ(BSE::ToLowerU16(s.upper), s.lower) << std::hex << s.upper;

    // A writable array, because the text is lowered in place and the same pointer comes back.
    unsigned short text[] = {'A', 0xC4, 0x3A3, 0x416, 'x', '!', 0};
    EXPECT_EQ(BSE::StrLowerU16(text), text);
    EXPECT_EQ(Str(text), u"a\u00e4\u03c3\u0436x!");
    EXPECT_EQ(BSE::StrLowerU16(nullptr), nullptr);
}

TEST(Latin1, LowerAndCompare) {
    // 0x8A, 0x8C and 0x8E, outside the letters of ISO Latin-1, are lowered by 0x10 upwards, while
    // 0xDF and 0x9F stay. "a1" is a separate literal because \x9F would take both characters as
    // hex digits.
    char text[] = "\xC0\x8A"
                  "Z\xDE\xDF\x8C\x8E\x9F"
                  "a1";
    EXPECT_EQ(BSE::StrLowerLatin1(text), text);
    EXPECT_STREQ(text, "\xE0\x9A"
                       "z\xFE\xDF\x9C\x9E\x9F"
                       "a1");
    EXPECT_EQ(BSE::StrLowerLatin1(nullptr), nullptr);

    EXPECT_EQ(BSE::StrICmpLatin1("Arial,BOLD", "arial,bold"), 0);
    EXPECT_EQ(BSE::StrICmpLatin1("\xC9t\xC9", "\xE9T\xE9"), 0);
    EXPECT_EQ(BSE::StrICmpLatin1("\x8A", "\x9A"), 0);
    EXPECT_LT(BSE::StrICmpLatin1("abc", "abd"), 0);
    EXPECT_GT(BSE::StrICmpLatin1("abcd", "ABC"), 0);
    EXPECT_EQ(BSE::StrICmpLatin1(nullptr, ""), 0);
}

} // namespace
