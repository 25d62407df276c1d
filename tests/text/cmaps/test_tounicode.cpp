// ToUnicode mappings: editing and its merge rules, lookups over the encoding, the
// reader of ToUnicode CMaps (its code rules and bounds), the same text as
// pdftotext shows for small PDFs, and every ToUnicode CMap of the test corpus.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../base/trace_capture.h"
#include "base/string.h"
#include "base/text.h"
#include "cmap_test_util.h"
#include "pdf/objects/values.h"
#include "text/cmaps/cmapencoding.h"
#include "text/cmaps/embeddedcmap.h"
#include "text/cmaps/tounicode.h"
#include "text/encodings/encoding.h"

namespace {

using namespace PDF;
using cmaptest::CMapProgram;
using cmaptest::Stream;

using Units = std::vector<unsigned short>;

// Keeps a list of units inside parentheses. The test macros would otherwise take each comma of a
// bare braced list for the start of a new argument.
Units U(std::initializer_list<unsigned short> units) {
    return Units(units);
}

// The text as the map gives it, cut at 40 units by the buffer. No text gives an empty vector, so
// tests compare absent and present texts in the same way.
Units Text(const IToUnicode& m, unsigned short code) {
    unsigned short out[40];
    const int n = m.GetUnicode(code, out, 40);
    return Units(out, out + n);
}

// Wraps the body into a complete CMap program first. The result is null if the reader gives none,
// which callers check before they use it.
std::unique_ptr<CToUnicode> ReadCMap(const std::string& body, CEncoding* encoding, bool strict = false) {
    return std::unique_ptr<CToUnicode>(CToUnicode::Read(Stream(CMapProgram(body)).Get(), encoding, strict));
}

TEST(ToUnicodeTest, AddMappingLigaturesAndStrings) {
    // Letter sequences that have a ligature character are stored as that single unit and count as
    // a range. Other sequences of several units, and the empty text, become string mappings. A
    // range that runs backwards is refused and adds nothing.
    struct Case {
        int first, last;
        Units text;
        bool answer;
        int ranges, strings;
        Units expected; // the text of the first code
    } cases[] = {
        {5, 5, U({'f', 'i'}), true, 1, 0, U({0xFB01})},
        {5, 5, U({'f', 'f'}), true, 1, 0, U({0xFB00})},
        {5, 5, U({'f', 'l'}), true, 1, 0, U({0xFB02})},
        {5, 5, U({'f', 'f', 'i'}), true, 1, 0, U({0xFB03})},
        {5, 5, U({'f', 'f', 'l'}), true, 1, 0, U({0xFB04})},
        {5, 5, U({'f', 'f', 'x'}), true, 0, 1, U({'f', 'f', 'x'})},
        {5, 5, U({'f', 'x'}), true, 0, 1, U({'f', 'x'})},
        // U+0000 is the code's text (readers take it as none): no base value shows through.
        {7, 7, U({0}), true, 1, 0, U({0})},
        {7, 8, U({0}), true, 1, 0, U({0})},
        {9, 8, U({'A'}), false, 0, 0, U({})},
        {3, 3, U({}), true, 0, 1, U({})},
        {1, 3, U({0xD835, 0xDC00}), true, 0, 1, U({0xD835, 0xDC00})},
    };
    for (const auto& c : cases) {
        CToUnicode m(nullptr);
        EXPECT_EQ(m.AddMapping(c.first, c.last, c.text.data(), static_cast<int>(c.text.size())), c.answer);
        // The counts are taken after Compact, when the added mappings are in their final form.
        m.Compact();
        EXPECT_EQ(m.GetRangeList().GetCount(), c.ranges);
        EXPECT_EQ(m.GetStringMappings().GetCount(), c.strings);
        EXPECT_EQ(Text(m, static_cast<unsigned short>(c.first)), c.expected);
    }
    // A string mapping over a range counts the last unit up, carrying into the one before.
    CToUnicode m(nullptr);
    // Over codes 10 to 12 the low surrogate counts up from 0xDC00 to 0xDC02. In the second mapping
    // 0xFFFF + 1 wraps to 0 and carries, so <0041 FFFF> is followed by <0042 0000>.
    const unsigned short pair[] = {0xD835, 0xDC00};
    m.AddMapping(10, 12, pair, 2);
    const unsigned short wrap[] = {0x0041, 0xFFFF};
    m.AddMapping(20, 21, wrap, 2);
    m.Compact();
    EXPECT_EQ(Text(m, 12), U({0xD835, 0xDC02}));
    EXPECT_EQ(Text(m, 21), U({0x0042, 0x0000}));
    // The pair D835 DC01 is joined into one character: 0x10000 + 0x35 * 0x400 + 1 = 0x1D401.
    EXPECT_EQ(m.GetUnicodeChar(11), 0x1D401u);
}

TEST(ToUnicodeTest, SetUnicodeSplitsItsRange) {
    CToUnicode m(nullptr);
    const unsigned short a = 'A';
    // Codes 10 to 15 start as A to F. The calls below change a code in the middle, both ends, a
    // code that already has the value, and one outside the range. The codes in between must keep
    // their letters.
    m.AddMapping(10, 15, &a, 1);
    m.SetUnicode(12, 'X');
    m.SetUnicode(10, 'a');
    m.SetUnicode(15, 'z');
    m.SetUnicode(13, 'D'); // already so
    m.SetUnicode(30, '!');
    m.Compact();
    const char* expected = "aBXDEz";
    for (int code = 10; code <= 15; ++code)
        EXPECT_EQ(Text(m, static_cast<unsigned short>(code)),
                  U({static_cast<unsigned short>(expected[code - 10])}));
    EXPECT_EQ(Text(m, 30), U({'!'}));
    // Code 16 follows the range directly and must not pick up a continued value.
    EXPECT_EQ(Text(m, 16), U({}));
}

TEST(ToUnicodeTest, SetMappingAndSetUnicodes) {
    CToUnicode m(nullptr);
    const unsigned short a = 'A';
    m.AddMapping(10, 15, &a, 1);
    m.Compact();
    const unsigned short xy[] = {'x', 'y'};
    // Replaces the middle of a compacted range with a string and then both ends with single units.
    // There is no Compact afterwards: the lookups must be right at once.
    EXPECT_TRUE(m.SetMapping(12, xy, 2));
    EXPECT_TRUE(m.SetMapping(10, xy, 1));
    EXPECT_TRUE(m.SetMapping(15, xy + 1, 1));
    EXPECT_EQ(Text(m, 10), U({'x'}));
    EXPECT_EQ(Text(m, 11), U({'B'}));
    EXPECT_EQ(Text(m, 12), U({'x', 'y'}));
    EXPECT_EQ(Text(m, 13), U({'D'}));
    EXPECT_EQ(Text(m, 15), U({'y'}));
    // A one-code range takes the new value in place.
    EXPECT_TRUE(m.SetMapping(10, xy + 1, 1));
    EXPECT_EQ(Text(m, 10), U({'y'}));

    // The index is the code and 0 means no text. Codes 1 to 3, codes 5 and 6, and code 7 make
    // three ranges. Code 8 needs two units and therefore does not count as a range.
    const int values[] = {0, 'A', 'B', 'C', 0, 'X', 'Y', 'Q', 0x1F600};
    m.SetUnicodes(values, 9);
    EXPECT_EQ(m.GetRangeList().GetCount(), 3);
    EXPECT_EQ(Text(m, 0), U({}));
    EXPECT_EQ(Text(m, 3), U({'C'}));
    EXPECT_EQ(Text(m, 7), U({'Q'}));
    EXPECT_EQ(m.GetUnicodeChar(8), 0x1F600u);
    // SetUnicodes replaces everything that was there, so an empty array leaves a map without any
    // mapping.
    m.SetUnicodes(values, 0);
    EXPECT_FALSE(m.HasMappings());
}

// Ranges that came in without resolution (from a font program) meet the merge rules
// in Compact.
struct CRangeProgram {
    std::vector<std::vector<int>> ranges;
    // The first list would take reverse ranges, from Unicode to code. It is left alone here, so
    // only the forward ranges take part.
    void GetUnicodeRanges(CToUnicode::CRangeList&, CToUnicode::CRangeList& list) {
        for (const auto& r : ranges)
            list.Add(static_cast<unsigned short>(r[0]), static_cast<unsigned short>(r[1]),
                     static_cast<unsigned short>(r[2]), false);
    }
};

TEST(ToUnicodeTest, CompactRulesAndTraces) {
    struct Case {
        std::vector<std::vector<int>> ranges;
        std::vector<std::vector<int>> expected;
        // The expected conflict message, or null where no conflict may be traced.
        const char* trace;
    } cases[] = {
        {{{0x10, 0x1F, 0x41}, {0x18, 0x18, 0x30}},
         {{0x10, 0x1F, 0x41}},
         "Conflicting range 0x0018 - 0x0018: 0x0049 vs. 0x0030"},
        {{{0x10, 0x11, 0x41}, {0x11, 0x20, 0x100}},
         {{0x10, 0x10, 0x41}, {0x11, 0x20, 0x100}},
         "Conflicting range 0x0011 - 0x0011: 0x0042 vs. 0x0100"},
        {{{0x20, 0x21, 0x41}, {0x22, 0x23, 0x43}}, {{0x20, 0x23, 0x41}}, nullptr},
    };
    for (const auto& c : cases) {
        pdfa_test::CTraceCapture trace;
        // Goes through the font program because AddMapping could settle the overlap before Compact
        // sees it.
        CRangeProgram program{c.ranges};
        CToUnicode m(nullptr);
        m.ReadFromFontProgram(&program);
        m.Compact();
        // Compact settles the overlaps and writes the conflict trace, so the capture is already in
        // place and the ranges are fetched only afterwards.
        CToUnicode::CRangeList ranges;
        EXPECT_TRUE(m.GetRanges(ranges));
        std::vector<std::vector<int>> got;
        for (int i = 0; i < ranges.GetCount(); ++i)
            got.push_back({ranges[i].m_nFirst, ranges[i].m_nLast, ranges[i].m_nValue});
        EXPECT_EQ(got, c.expected);
        if (c.trace) {
            EXPECT_TRUE(trace.Has("D", "ToUnicode CMap", c.trace)) << c.trace;
        } else {
            EXPECT_FALSE(trace.HasPrefix("ToUnicode CMap", "Conflicting"));
        }
    }
}

TEST(ToUnicodeTest, LookupsFallBackToTheBase) {
    CWinAnsiEncoding winAnsi;
    CToUnicode m(&winAnsi);
    // The base encoding alone is enough for the map to count as having mappings.
    EXPECT_TRUE(m.HasMappings());
    const unsigned short x = 'x';
    m.AddMapping(0x41, 0x41, &x, 1);
    m.Compact();
    EXPECT_EQ(Text(m, 0x41), U({'x'}));
    EXPECT_EQ(Text(m, 0x42), U({'B'}));
    // The own mapping is asked first in both directions: x is found at 0x41, although WinAnsi also
    // has it at its usual code. B has no own mapping and comes from the base.
    EXPECT_EQ(m.GetCode('x'), 0x41);
    EXPECT_EQ(m.GetCode('B'), 0x42);
    int table[256];
    EXPECT_TRUE(m.GetUnicodeTable(table, 256));
    EXPECT_EQ(table[0x41], 'x');
    EXPECT_EQ(table[0x42], 'B');
    unsigned int bits[4];
    m.GetUnicodeRangeBits(bits);
    EXPECT_TRUE(bits[0] & 1u);

    // Without base.
    CToUnicode empty(nullptr);
    EXPECT_FALSE(empty.HasMappings());
    EXPECT_EQ(Text(empty, 5), U({}));
    EXPECT_EQ(empty.GetCode('A'), -1);
    // Without any mapping the answer is false, and the table entries are set to 0.
    EXPECT_FALSE(empty.GetUnicodeTable(table, 10));
    EXPECT_EQ(table[3], 0);

    // Reverse ranges from a font program answer alone.
    struct CProgram {
        void GetUnicodeRanges(CToUnicode::CRangeList& reverse, CToUnicode::CRangeList& ranges) {
            // Reverse ranges map Unicode to codes: c is 0x63, two after 0x61, and so gives 3 + 2 =
            // 5. The second list holds the same mapping in the forward direction.
            reverse.Add(0x61, 0x7A, 3, false);
            ranges.Add(3, 28, 0x61, false);
        }
    } program;
    CToUnicode glyphs(&winAnsi);
    glyphs.ReadFromFontProgram(&program);
    // A null program must leave the ranges read before. The type has to be named because it cannot
    // be deduced from nullptr.
    glyphs.ReadFromFontProgram<CProgram>(nullptr);
    EXPECT_EQ(glyphs.GetCode('c'), 5);
    EXPECT_EQ(glyphs.GetCode('A'), -1); // WinAnsi knows it, but the reverse ranges answer alone
    EXPECT_EQ(Text(glyphs, 3), U({'a'}));

    // A predefined table chosen by usecmap.
    CStandardCMapEncoding identity("Identity-H");
    // The CMap has no mappings of its own. Its usecmap selects a built-in table from CID to
    // Unicode, and the lookups are answered from that.
    auto japan = ReadCMap("/Adobe-Japan1-UCS2 usecmap\n", &identity);
    ASSERT_NE(japan, nullptr);
    ASSERT_NE(japan->GetPredefinedTable(), nullptr);
    EXPECT_STREQ(japan->GetPredefinedTable()->m_szOrdering, "Japan1");
    EXPECT_TRUE(japan->HasMappings());
    EXPECT_EQ(Text(*japan, 34), U({'A'}));
}

TEST(ToUnicodeTest, UsableUnicode) {
    struct CFixed : public CStandardCMapEncoding {
        // Serves as a table under the test's control: most CIDs give themselves as their only
        // unit, so a case can pick the unit by its CID. CIDs 100 to 102 stand for two units, no
        // text and a space.
        CFixed() : CStandardCMapEncoding("Identity-H") {}
        int GetUnicode(unsigned short cid, unsigned short* out, int capacity) const override {
            if (cid == 100) {
                out[0] = 'a';
                out[1] = 'b';
                return 2;
            }
            if (cid == 101)
                return 0;
            if (capacity > 0)
                out[0] = cid == 102 ? 0x20 : cid;
            return 1;
        }
    } fixed;
    // A single unit is not usable if it is a control such as 0x1F, a surrogate, a private use
    // character (0xE000 to 0xF8FF), 0xFEFF or 0xFFF9. The neighbours 0xF900 and 0xFFF8 mark where
    // the excluded parts end. A text of two units is usable.
    struct Case {
        int cid;
        bool usable;
    } cases[] = {{100, true},     {101, false},    {0x1F, false},   {102, true},    {0xE000, false},
                 {0xF8FF, false}, {0xF900, true},  {0xFEFF, false}, {0xFFF8, true}, {0xFFF9, false},
                 {0xD800, false}, {0xDFFF, false}, {0x4E00, true}};
    for (const auto& c : cases)
        EXPECT_EQ(CToUnicode::HasUsableUnicode(&fixed, c.cid), c.usable) << c.cid;
    EXPECT_FALSE(CToUnicode::HasUsableUnicode(nullptr, 65));
}

// Mappings added to a read map before it is compacted (placeholders for codes it lacks, in
// any order) leave every code it read with its text: a lookup must not lose the entries that
// the additions put out of order.
TEST(ToUnicodeTest, AdditionsBeforeCompactKeepTheReadText) {
    CStandardCMapEncoding identity("Identity-H");
    auto m = ReadCMap("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                      "5 beginbfchar <0001> <0020> <0012> <0031> <004E> <006D> <0055> <0074> <0056> <0075> "
                      "endbfchar\n",
                      &identity);
    ASSERT_NE(m, nullptr);
    // The codes come between, before and behind the ones read, in no sorted order. A lookup that
    // trusts the list to be sorted would miss entries here.
    const struct {
        unsigned short code;
        unsigned short added; // 0: nothing added for the code
    } additions[] = {{0x13, 0xE013}, {0x14, 0xE014}, {0x02, 0xE002}, {0x60, 0xE060}, {0x50, 0xE050}};
    const std::pair<unsigned short, unsigned short> read[] = {
        {0x01, 0x20}, {0x12, 0x31}, {0x4E, 0x6D}, {0x55, 0x74}, {0x56, 0x75}};
    for (const auto& a : additions) {
        m->AddMapping(a.code, a.code, &a.added, 1);
        // Checks all codes that were read after every addition and not only at the end, because
        // the first entry out of order can already hide others.
        for (const auto& [code, text] : read)
            EXPECT_EQ(Text(*m, code), U({text})) << std::hex << code << " after " << a.code;
        EXPECT_EQ(Text(*m, a.code), U({a.added}));
    }
    m->Compact();
    for (const auto& [code, text] : read)
        EXPECT_EQ(Text(*m, code), U({text})) << std::hex << code;
    for (const auto& a : additions)
        EXPECT_EQ(Text(*m, a.code), U({a.added}));
    // Code 0x57 follows 0x56 directly, but neither the reading nor an addition gave it a text.
    EXPECT_EQ(Text(*m, 0x57), U({}));
}

TEST(ToUnicodeTest, ReadsRangesCharsAndArrays) {
    CStandardCMapEncoding identity("Identity-H");
    // Covers each form a destination may take: a string that counts up, an array with one text per
    // code, an integer and a surrogate pair. The integer 48 over two codes counts up to 49 like a
    // string.
    auto m = ReadCMap("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                      "3 beginbfrange <0000> <00FF> <0041> <0100> <0101> [<0061> <00620063>] "
                      "<0200> <0201> 48 endbfrange\n"
                      "2 beginbfchar <0300> <D835DC00> <0301> 9731 endbfchar\n",
                      &identity);
    ASSERT_NE(m, nullptr);
    // One range for the identity bfrange.
    EXPECT_EQ(Text(*m, 0x0000), U({0x41}));
    EXPECT_EQ(Text(*m, 0x00FF), U({0x41 + 0xFF}));
    EXPECT_EQ(Text(*m, 0x0100), U({'a'}));
    EXPECT_EQ(Text(*m, 0x0101), U({'b', 'c'}));
    EXPECT_EQ(Text(*m, 0x0200), U({48}));
    EXPECT_EQ(Text(*m, 0x0201), U({49}));
    EXPECT_EQ(Text(*m, 0x0300), U({0xD835, 0xDC00}));
    EXPECT_EQ(Text(*m, 0x0301), U({9731}));

    // Arrays shorter or longer than their range, and a range backwards.
    auto arrays =
        ReadCMap("2 beginbfrange <0003> <0005> [<0041> <0042>] <0010> <0011> [<0058> <0059> <005A>] "
                 "<0020> <001F> [<0051>] <0030> <0030> <0043> endbfrange\n",
                 &identity);
    ASSERT_NE(arrays, nullptr);
    EXPECT_EQ(Text(*arrays, 3), U({'A'}));
    EXPECT_EQ(Text(*arrays, 4), U({'B'}));
    EXPECT_EQ(Text(*arrays, 5), U({}));
    EXPECT_EQ(Text(*arrays, 0x11), U({'Y'}));
    EXPECT_EQ(Text(*arrays, 0x12), U({}));
    EXPECT_EQ(Text(*arrays, 0x1F), U({}));
    EXPECT_EQ(Text(*arrays, 0x30), U({'C'}));

    // Entries that cannot be read are skipped, the rest read (as viewers read them), and the
    // mapping says it was repaired; codes of different lengths give the range over their values.
    struct SDamaged {
        // Names the damage in failure messages.
        const char* what;
        const char* body;
        Units one, two; // the texts of codes 1 and 2
    } damaged[] = {
        {"codes of different lengths", "1 beginbfrange <0001> <02> <0041> endbfrange\n", U({'A'}), U({'B'})},
        {"codes of different lengths, an array", "1 beginbfrange <0001> <02> [<0041> <0042>] endbfrange\n",
         U({'A'}), U({'B'})},
        {"a code longer than two bytes in a range of codes of different lengths",
         "2 beginbfrange <0000> <FFFFFFFF> <0058> <0001> <0002> <0041> endbfrange\n", U({'A'}), U({'B'})},
        {"a code that is no string", "2 beginbfchar 1 <0058> <0002> <0042> endbfchar\n", U({}), U({'B'})},
        {"a destination that is a name", "2 beginbfchar <0001> /A <0002> <0042> endbfchar\n", U({}), U({'B'})},
        {"a range's destination that is a name",
         "2 beginbfrange <0001> <0001> /A <0002> <0002> <0042> endbfrange\n", U({}), U({'B'})},
        {"a section without its end word", "1 beginbfchar <0001> <0041>\n1 beginbfchar <0002> <0042> endbfchar\n",
         U({'A'}), U({'B'})},
        {"a malformed code space range",
         "1 beginbfchar <0001> <0041> endbfchar\n1 begincodespacerange <0000> 12 endcodespacerange\n"
         "1 beginbfchar <0002> <0042> endbfchar\n",
         U({'A'}), U({'B'})},
    };
    for (const SDamaged& c : damaged) {
        // Each damaged CMap must still give a map. Where an entry is lost, only its own code lacks
        // a text, and the entry or section after it is read.
        auto m = ReadCMap(c.body, &identity);
        ASSERT_NE(m, nullptr) << c.what;
        EXPECT_EQ(Text(*m, 1), c.one) << c.what;
        EXPECT_EQ(Text(*m, 2), c.two) << c.what;
        EXPECT_TRUE(m->WasRepaired()) << c.what;
    }
    // An empty code space section and a section count of 0 are no damage, so the flag stays off.
    EXPECT_FALSE(ReadCMap("0 begincodespacerange endcodespacerange\n1 beginbfchar <0001> <0041> endbfchar\n",
                          &identity)
                     ->WasRepaired());
    // endcmap ends the reading.
    auto ended = ReadCMap(
        "1 beginbfchar <0001> <0041> endbfchar\nendcmap\n1 beginbfchar <0002> <0042> endbfchar\n", &identity);
    EXPECT_EQ(Text(*ended, 2), U({}));
    // Nothing without encoding or stream.
    EXPECT_EQ(CToUnicode::Read(Stream("").Get(), nullptr, false), nullptr);
    EXPECT_EQ(CToUnicode::Read(nullptr, &identity, false), nullptr);
}

TEST(ToUnicodeTest, CodeRulesOverOtherEncodings) {
    // A CMap encoding that is no identity: codes are turned into CIDs.
    CStandardCMapEncoding rksj("90ms-RKSJ-H");
    // The texts are stored under CIDs and not codes: <8140> is CID 633 here, and the one-byte <41>
    // becomes 231 + 0x21 = 264. The bfrange goes on with CIDs 634 and 635.
    auto m = ReadCMap("2 beginbfchar <8140> <3000> <41> <0041> endbfchar\n"
                      "1 beginbfrange <8141> <8142> <3001> endbfrange\n",
                      &rksj);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Text(*m, 633), U({0x3000}));
    EXPECT_EQ(Text(*m, 634), U({0x3001}));
    EXPECT_EQ(Text(*m, 635), U({0x3002}));
    EXPECT_EQ(Text(*m, 231 + 0x21), U({'A'}));

    // A simple encoding is an identity with one-byte codes: two-byte codes are kept
    // only where the encoding has no usable Unicode, and never under strict reading.
    CWinAnsiEncoding winAnsi;
    // The three codes test one rule each: <41> has the right length, <0042> is two bytes long
    // where the encoding already has a text, and <0001> is two bytes long where it has none.
    const std::string body = "3 beginbfchar <41> <0058> <0042> <0059> <0001> <0031> endbfchar\n";
    auto lax = ReadCMap(body, &winAnsi, false);
    ASSERT_NE(lax, nullptr);
    EXPECT_EQ(Text(*lax, 0x41), U({'X'}));
    EXPECT_EQ(Text(*lax, 0x42), U({'B'})); // WinAnsi's own
    EXPECT_EQ(Text(*lax, 0x01), U({'1'}));
    auto strict = ReadCMap(body, &winAnsi, true);
    ASSERT_NE(strict, nullptr);
    EXPECT_EQ(Text(*strict, 0x41), U({'X'}));
    EXPECT_EQ(Text(*strict, 0x01), U({}));
    // CIDs at or above the encoding's count are dropped (256 for simple encodings).
    auto high = ReadCMap("1 beginbfrange <00F0> <0110> <0041> endbfrange\n", &winAnsi);
    EXPECT_EQ(Text(*high, 0xF0), U({'A'}));
}

TEST(ToUnicodeTest, IdentityToUnicode) {
    // The two names cover both ways: an identity, where CID and code are equal, and a CMap whose
    // CIDs have to be traced back to codes.
    for (const char* name : {"Identity-H", "90ms-RKSJ-V"}) {
        SCOPED_TRACE(name);
        CStandardCMapEncoding encoding(name);
        PDF::CObjectPtr identity(new PDF::CNameObject("Identity-H"));
        std::unique_ptr<CToUnicode> m(CToUnicode::Create(identity, &encoding, false));
        ASSERT_NE(m, nullptr);
        for (int code : {0x0020, 0x0041, 0x8140, 0x8260}) {
            const int cid = code < 0x100 ? encoding.GetCIDFromCode1(code) : encoding.GetCIDFromCode2(code);
            // Code values for which this CMap has no CID are passed over.
            if (cid < 0)
                continue;
            // The text is a code of the CMap that has this CID.
            const Units t = Text(*m, static_cast<unsigned short>(cid));
            ASSERT_EQ(t.size(), 1u) << code;
            // Several codes may share a CID, so the text need not be the code the loop began with.
            // It is enough that it leads back to the same CID, as a one- or a two-byte code.
            const bool back = (t[0] < 0x100 && encoding.GetCIDFromCode1(t[0]) == cid) ||
                              encoding.GetCIDFromCode2(t[0]) == cid;
            EXPECT_TRUE(back) << code;
        }
    }
    CStandardCMapEncoding h("Identity-H");
    std::unique_ptr<CToUnicode> m(
        CToUnicode::Create(PDF::CObjectPtr(new PDF::CNameObject("Identity-H")), &h, false));
    EXPECT_EQ(Text(*m, 0x1234), U({0x1234}));
    // Of the names only the identity ones are understood. Any other name, and a null object, gives
    // no map at all.
    EXPECT_EQ(CToUnicode::Create(PDF::CObjectPtr(new PDF::CNameObject("Other")), &h, false), nullptr);
    EXPECT_EQ(CToUnicode::Create(nullptr, &h, false), nullptr);
    {
        pdfa_test::CTraceCapture trace;
        CWinAnsiEncoding winAnsi;
        std::unique_ptr<CToUnicode> none(
            CToUnicode::Create(PDF::CObjectPtr(new PDF::CNameObject("Identity")), &winAnsi, false));
        // A simple encoding gets a map without ranges plus a trace, not null, so the caller can
        // still use the result.
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(none->GetRangeList().GetCount(), 0);
        EXPECT_TRUE(trace.Has("E", "ToUnicode CMap",
                              "Non standard Identity ToUnicode not implemented for encoding type."));
    }
    // A stream object is read as a CMap.
    PDF::CObjectPtr stream(
        new cmaptest::CTestStreamObject(CMapProgram("1 beginbfchar <0005> <0041> endbfchar\n")));
    // Strict reading keeps the two-byte code here, because that is the code length of Identity-H.
    // Over WinAnsi the same length is dropped.
    std::unique_ptr<CToUnicode> fromStream(CToUnicode::Create(stream, &h, true));
    ASSERT_NE(fromStream, nullptr);
    EXPECT_EQ(Text(*fromStream, 5), U({'A'}));
}

TEST(ToUnicodeTest, BoundsAndTheirTraces) {
    CStandardCMapEncoding identity("Identity-H");
    {
        pdfa_test::CTraceCapture trace;
        // 160 digits make 40 units of 0x4444, and the single extra digit makes the digit count
        // odd. The text is cut to 32 units, below the 40 that Text can hold, so the cut is the
        // reader's.
        auto m = ReadCMap("1 beginbfchar <0001> <" + std::string(40 * 4, '4') + "1> endbfchar\n", &identity);
        EXPECT_TRUE(trace.Has("E", "ToUnicode CMap", "Unicode string too long (40)."));
        EXPECT_EQ(Text(*m, 1).size(), 32u);
    }
    {
        pdfa_test::CTraceCapture trace;
        CWinAnsiEncoding winAnsi;
        // Code 1 gets 0xFFFF, and code 2 would need 0x10000. The overflow is traced, and the text
        // of the first code stays.
        auto m = ReadCMap("1 beginbfrange <0001> <0003> <FFFF> endbfrange\n", &winAnsi);
        EXPECT_TRUE(trace.Has("E", "ToUnicode CMap", "Unicode overflow"));
        EXPECT_EQ(Text(*m, 1), U({0xFFFF}));
    }
    {
        // The string pool is bounded.
        pdfa_test::CTraceCapture trace;
        CToUnicode m(nullptr);
        // 65 texts make 65000 units. The next one would bring 66000, so codes 65 and up get no
        // text, while the earlier ones keep theirs.
        Units text(1000, 'z');
        for (int i = 0; i < 100; ++i)
            m.AddMapping(static_cast<unsigned short>(i), static_cast<unsigned short>(i), text.data(), 1000);
        EXPECT_TRUE(trace.HasPrefix("ToUnicode CMap", "String mappings beyond"));
        m.Compact();
        // 65 texts of 1,000 units fit; the buffer of 40 units is filled.
        EXPECT_EQ(Text(m, 64).size(), 40u);
        EXPECT_EQ(Text(m, 65).size(), 0u);
        EXPECT_EQ(Text(m, 99).size(), 0u);
    }
    {
        // Many large bfranges over a non-identity encoding expand only so many codes.
        CStandardCMapEncoding uni("UniJIS-UCS2-H");
        // Over this encoding each code must be turned into a CID one at a time. Unbounded, the
        // 1000 ranges would mean 1000 * 65536, or about 65 million lookups, from a short stream.
        std::string body = "1000 beginbfrange\n";
        for (int i = 0; i < 1000; ++i)
            body += "<0000> <FFFF> <0041>\n";
        body += "endbfrange\n";
        pdfa_test::CTraceCapture trace;
        auto m = ReadCMap(body, &uni);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(trace.Has("E", "ToUnicode CMap", "Too many codes in ranges; further codes are skipped."));
    }
}

TEST(ToUnicodeTest, HostileCMapsEnd) {
    CStandardCMapEncoding identity("Identity-H");
    CStandardCMapEncoding rksj("90ms-RKSJ-H");
    CWinAnsiEncoding winAnsi;
    // An identity, a CMap with mixed code lengths and a simple encoding: each has its own rules
    // for codes. The choice by n % 3 and the strict flag by n % 2 together reach all six
    // combinations.
    CEncoding* encodings[] = {&identity, &rksj, &winAnsi};
    // A fixed seed, so that a failing program can be produced again.
    std::mt19937 random(99);
    const char* pieces[] = {"beginbfrange",
                            "beginbfchar",
                            "begincodespacerange",
                            "usecmap",
                            "/Adobe-GB1-UCS2",
                            "<00>",
                            "<FFFF>",
                            "<0041>",
                            "<D800>",
                            "[",
                            "]",
                            "(ab)",
                            "65535",
                            "-3",
                            "<>",
                            "endbfrange",
                            "begincidrange",
                            "<0000>",
                            "<00FF>",
                            "<12345678>"};
    for (int n = 0; n < 300; ++n) {
        std::string program;
        for (int i = 0; i < 200; ++i) {
            program += pieces[random() % (sizeof pieces / sizeof pieces[0])];
            program += ' ';
        }
        std::unique_ptr<CToUnicode> m(CToUnicode::Read(Stream(program).Get(), encodings[n % 3], n % 2 == 0));
        // The reader may give up on such a program and return null. If it gives a map, lookups
        // over codes up to 63089 must end as well.
        if (m) {
            for (int code = 0; code < 300; ++code)
                Text(*m, static_cast<unsigned short>(code * 211));
        }
    }
}

// --- pdftotext as oracle ------------------------------------------------------------------------

std::string Utf8(const Units& units) {
    if (units.empty())
        return "";
    // Four bytes for each unit are more than any UTF-16 text needs in UTF-8, where a unit takes at
    // most three, and one more byte is added.
    std::vector<char> out(units.size() * 4 + 1);
    const std::size_t n = BSE::Utf16ToUtf8(units.data(), units.size(), out.data(), out.size());
    return std::string(out.data(), n);
}

// Builds the smallest PDF that shows the given hexadecimal codes in a composite font with the
// given ToUnicode CMap. Identity-H makes each group of four digits one code, so the codes reach
// the CMap unchanged.
std::string MakePdf(const std::string& toUnicode, const std::string& codes) {
    // An object's number is its position in this list plus one, and the references in the texts
    // are written for that order: 4 is the content, 5 the font, 7 the ToUnicode stream. Inserting
    // an object would shift them.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
    };
    const std::string content = "BT /F1 12 Tf 72 700 Td <" + codes + "> Tj ET";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
    objects.push_back(
        "<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding /Identity-H /DescendantFonts [6 0 R] "
        "/ToUnicode 7 0 R >>");
    objects.push_back(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Test /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 8 0 R /DW 500 >>");
    objects.push_back("<< /Length " + std::to_string(toUnicode.size()) + " >>\nstream\n" + toUnicode +
                      "\nendstream");
    objects.push_back(
        "<< /Type /FontDescriptor /FontName /Test /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
        "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>");
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, since the cross-reference table must
        // point at its first byte.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // The table has one entry more than there are objects, because object 0 heads the list of free
    // entries. The /Size in the trailer counts it too.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t o : offsets) {
        char line[32];
        // A cross-reference entry has a fixed length of 20 bytes: ten digits, a space, five
        // digits, a space, the letter, a space and the newline. Dropping the trailing space would
        // break the table.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// Returns what the command prints, or an empty string if it cannot be started. The exit status is
// not looked at, so a failing tool shows up as missing text.
std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    ::pclose(p);
    return out;
}

bool HasTool(const char* tool) {
    // The shell looks the tool up on the path, and its exit status 0 means found.
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(ToUnicodeTest, SameTextAsPdftotext) {
    if (!HasTool("pdftotext"))
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const std::string head = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                             "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                             "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                             "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
    const std::string tail = "\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
    // The codes are hexadecimal with four digits each. They include the places where a reader can
    // go wrong: 0x0101 and 0x0102 give 0x00FF and 0x0100, 0x0042 takes its later bfchar, 0x2001
    // counts DCFF up to DD00, and codes such as 0x0005 have no text.
    struct Case {
        const char* what;
        std::string body;
        std::string codes;
    } cases[] = {
        {"chars, a surrogate pair, ranges and an array",
         "2 beginbfchar <0001> <0048> <0002> <D835DC00> endbfchar\n"
         "2 beginbfrange <0010> <0012> <0061> <0020> <0021> [<00E9> <0041030A>] endbfrange",
         "00010002001000110012002000210005"},
        {"a range over a byte boundary", "1 beginbfrange <0100> <0103> <00FE> endbfrange",
         "0100010101020103"},
        {"a later char overrides a range",
         "1 beginbfrange <0040> <0045> <0061> endbfrange\n1 beginbfchar <0042> <0058> endbfchar",
         "004000410042004300440045"},
        {"CJK and a multi-unit range",
         "1 beginbfrange <1000> <1002> <4E00> endbfrange\n1 beginbfrange <2000> <2001> <D840DCFF> endbfrange",
         "10001001100220002001"},
        {"codes without mapping", "1 beginbfchar <0007> <0037> endbfchar", "0006000700070008"},
    };
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name into it.
    char dir[] = "/tmp/pdfa-tounicode-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string cmap = head + c.body + tail;
        const std::string path = std::string(dir) + "/t.pdf";
        {
            // The inner block closes the file before pdftotext opens it. Otherwise the end could
            // still sit in the stream's buffer.
            std::ofstream out(path, std::ios::binary);
            out << MakePdf(cmap, c.codes);
        }
        std::string expected = RunCommand("pdftotext -raw -q " + path + " - 2>/dev/null");
        // pdftotext ends its output with line ends and a form feed for the page, which are no part
        // of the text.
        while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\f'))
            expected.pop_back();

        CStandardCMapEncoding encoding("Identity-H");
        std::unique_ptr<CToUnicode> m(CToUnicode::Read(Stream(cmap).Get(), &encoding, false));
        ASSERT_NE(m, nullptr);
        std::string ours;
        for (std::size_t i = 0; i + 4 <= c.codes.size(); i += 4) {
            const unsigned short code =
                static_cast<unsigned short>(std::stoul(c.codes.substr(i, 4), nullptr, 16));
            // The map is asked by CID, so the code goes through the encoding first, as it would
            // for text on a page.
            const int cid = encoding.GetCIDFromCode2(code);
            ours += Utf8(Text(*m, static_cast<unsigned short>(cid)));
        }
        EXPECT_EQ(ours, expected);
        ::unlink(path.c_str());
    }
    ::rmdir(dir);
}

// --- the corpus ---------------------------------------------------------------------------------

struct SObject {
    // The text before the stream, or the whole body for an object without one. It stays raw text,
    // which the helpers below search.
    std::string dict;
    std::string stream;
    bool hasStream = false;
};

// The objects of a file written by qpdf --qdf (uncompressed, no object streams).
std::vector<SObject> ReadQdfObjects(const std::string& data) {
    // The index is the object number, so a reference can be used directly. Numbers that do not
    // occur leave empty objects.
    std::vector<SObject> objects;
    for (std::size_t at = data.find(" 0 obj\n"); at != std::string::npos;
         at = data.find(" 0 obj\n", at + 1)) {
        std::size_t begin = at;
        while (begin > 0 && std::isdigit(static_cast<unsigned char>(data[begin - 1])))
            --begin;
        // Accepts a match only if digits precede it and these begin a line. More than seven digits
        // are refused, which also bounds the resize below.
        if (begin == at || (begin > 0 && data[begin - 1] != '\n') || at - begin > 7)
            continue;
        const std::size_t number = std::stoul(data.substr(begin, at - begin));
        // Seven is the length of " 0 obj" with its newline.
        const std::size_t start = at + 7;
        const std::size_t end = data.find("\nendobj", start);
        if (end == std::string::npos)
            continue;
        if (objects.size() <= number)
            objects.resize(number + 1);
        // Taken after the resize, which may move the objects.
        SObject& o = objects[number];
        const std::string body = data.substr(start, end - start);
        const std::size_t s = body.find("\nstream\n");
        if (s == std::string::npos) {
            o.dict = body;
            continue;
        }
        o.dict = body.substr(0, s);
        // Searches from the back, so the word inside the data does not cut the stream short. An
        // empty stream fails the test below and counts as none.
        const std::size_t e = body.rfind("endstream");
        if (e != std::string::npos && e > s + 8) {
            o.stream = body.substr(s + 8, e - (s + 8));
            // The one newline in front of endstream belongs to the file format and not to the
            // data.
            if (!o.stream.empty() && o.stream.back() == '\n')
                o.stream.pop_back();
            o.hasStream = true;
        }
    }
    return objects;
}

// The object number of "key N 0 R" in a dictionary text, or -1.
long Reference(const std::string& dict, const std::string& key) {
    // The space after the key keeps a longer key with the same beginning from matching.
    const std::size_t at = dict.find(key + " ");
    if (at == std::string::npos)
        return -1;
    std::size_t p = at + key.size() + 1;
    std::size_t q = p;
    while (q < dict.size() && std::isdigit(static_cast<unsigned char>(dict[q])))
        ++q;
    // Only generation 0 is accepted. From "/ToUnicode 7 0 R" the result is 7, while a direct value
    // such as a name or a dictionary gives -1.
    if (q == p || dict.compare(q, 4, " 0 R") != 0)
        return -1;
    return std::stol(dict.substr(p, q - p));
}

// The name of "key /Name" in a dictionary text, or "".
std::string NameValue(const std::string& dict, const std::string& key) {
    const std::size_t at = dict.find(key + " /");
    if (at == std::string::npos)
        return "";
    // Skips the key, the space and the slash. The name then runs to the next white space or
    // delimiter.
    std::size_t p = at + key.size() + 2, q = p;
    while (q < dict.size() && !std::isspace(static_cast<unsigned char>(dict[q])) &&
           !std::strchr("/<>[]()", dict[q]))
        ++q;
    return dict.substr(p, q - p);
}

// A bfrange entry whose two codes have different lengths (a finding that the reading
// repairs).
bool HasMixedLengthRange(const std::string& cmap) {
    // The byte count of the hexadecimal string at p, which is moved past it.
    const auto hexLength = [&cmap](std::size_t& p) {
        std::size_t digits = 0;
        // Counts only hexadecimal digits, so white space inside the string does not matter. An odd
        // digit counts as a whole byte: <012> has two.
        for (++p; p < cmap.size() && cmap[p] != '>'; ++p)
            digits += std::isxdigit(static_cast<unsigned char>(cmap[p])) != 0;
        ++p;
        return (digits + 1) / 2;
    };
    for (std::size_t at = cmap.find("beginbfrange"); at != std::string::npos;
         at = cmap.find("beginbfrange", at + 1)) {
        // Without an end word the search gives npos, and the minimum turns that into the end of
        // the text.
        const std::size_t end = std::min(cmap.find("endbfrange", at), cmap.size());
        std::vector<std::size_t> codes; // lengths of the two codes of the current entry
        for (std::size_t p = at + 12; p < end;) {
            if (cmap[p] == '<') {
                const std::size_t length = hexLength(p);
                // The first two strings of an entry are its codes. A third one is the destination
                // and falls through to the comparison.
                if (codes.size() < 2) {
                    codes.push_back(length);
                    continue;
                }
            } else if (cmap[p] == '[') {
                // Jumps over the whole array, so its strings are not taken for codes. The closing
                // bracket itself is then skipped as an ordinary character.
                p = std::min(cmap.find(']', p), end);
            } else {
                ++p;
                continue;
            }
            // The destination ends the entry.
            if (codes.size() == 2 && codes[0] != codes[1])
                return true;
            // The next string starts a new entry.
            codes.clear();
        }
    }
    return false;
}

std::vector<std::string> CorpusFiles(const std::string& root) {
    std::vector<std::string> files;
    // Directories still to visit. The explicit stack takes the place of recursion.
    std::vector<std::string> dirs = {root};
    while (!dirs.empty()) {
        // A copy, because pop_back destroys the element.
        const std::string d = dirs.back();
        dirs.pop_back();
        DIR* dir = ::opendir(d.c_str());
        if (!dir)
            continue;
        while (dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            const std::string path = d + "/" + name;
            struct stat st;
            // Entries that cannot be examined, such as dangling links, are left out.
            if (::stat(path.c_str(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode))
                dirs.push_back(path);
            else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0)
                files.push_back(path);
        }
        ::closedir(dir);
    }
    // readdir gives no fixed order. Sorting keeps the file numbers and the order of failure
    // messages the same between runs.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(ToUnicodeTest, EveryToUnicodeOfTheCorpusReads) {
    // The check for the finding that a reading repairs.
    EXPECT_TRUE(HasMixedLengthRange("1 beginbfrange <01> <0002> <0041> endbfrange"));
    EXPECT_FALSE(
        HasMixedLengthRange("2 beginbfrange <01> <02> <0041> <0003> <0004> [<41> <4243>] endbfrange"));
    if (!HasTool("qpdf"))
        GTEST_SKIP() << "qpdf is not installed";
    const std::vector<std::string> files = CorpusFiles(std::string(PDFA_SHARED_DIR) + "/corpus");
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    char dir[] = "/tmp/pdfa-corpus-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);

    // Uncompress every file with qpdf, several at a time.
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w)
        workers.emplace_back([&]() {
            // Each worker takes the next index in one atomic step, so no file is handled twice,
            // and it stops once the index passes the end.
            for (std::size_t i; (i = next++) < files.size();) {
                const std::string out = std::string(dir) + "/" + std::to_string(i) + ".pdf";
                // The time limit keeps one difficult file from holding up the test. The output is
                // named by index, which spares the later loop any mapping of names.
                const std::string command = "timeout 30 qpdf --qdf --object-streams=disable '" + files[i] +
                                            "' " + out + " >/dev/null 2>&1";
                // qpdf also exits with a nonzero status for mere warnings. The output is therefore
                // kept if it is not empty and removed only otherwise.
                if (std::system(command.c_str()) != 0 && std::system(("test -s " + out).c_str()) != 0)
                    ::unlink(out.c_str());
            }
        });
    // All outputs must be complete before the loop below reads them.
    for (auto& w : workers)
        w.join();

    int streams = 0, failed = 0, mixed = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string path = std::string(dir) + "/" + std::to_string(i) + ".pdf";
        std::ifstream in(path, std::ios::binary);
        // Files that qpdf could not write out are passed over and do not count as failures.
        if (!in)
            continue;
        std::stringstream buffer;
        buffer << in.rdbuf();
        in.close();
        ::unlink(path.c_str());
        const std::vector<SObject> objects = ReadQdfObjects(buffer.str());
        for (const SObject& font : objects) {
            const long toUnicode = Reference(font.dict, "/ToUnicode");
            if (toUnicode < 0)
                continue;
            const std::size_t ref = static_cast<std::size_t>(toUnicode);
            // Passes over references to missing objects or objects without a stream, and over
            // streams that still have a filter, since their bytes are not CMap text.
            if (ref >= objects.size() || !objects[ref].hasStream ||
                objects[ref].dict.find("/Filter") != std::string::npos)
                continue;
            const bool type0 = font.dict.find("/Subtype /Type0") != std::string::npos;
            std::unique_ptr<CEncoding> encoding;
            const long encodingRef = Reference(font.dict, "/Encoding");
            const std::string encodingName = NameValue(font.dict, "/Encoding");
            // The font's encoding is rebuilt from three sources: an embedded CMap stream for
            // composite fonts, a name, or else a default. The reader needs it to turn codes into
            // CIDs.
            if (type0 && encodingRef >= 0) {
                const std::size_t er = static_cast<std::size_t>(encodingRef);
                auto* embedded = new CEmbeddedCMapEncoding(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                                           nullptr, 0, nullptr);
                // The owner takes the object before it is read. If the reference leads to no
                // stream, the encoding simply stays empty.
                encoding.reset(embedded);
                if (er < objects.size() && objects[er].hasStream)
                    embedded->Read(Stream(objects[er].stream).Get(), nullptr);
            } else if (!encodingName.empty()) {
                encoding.reset(CEncoding::Create(encodingName.c_str(), type0));
            } else {
                encoding.reset(CEncoding::Create(type0 ? "Identity-H" : nullptr, type0));
            }
            ASSERT_NE(encoding, nullptr);
            const std::string& cmap = objects[ref].stream;
            ++streams;
            const bool expectRepaired = HasMixedLengthRange(cmap);
            mixed += expectRepaired;
            // Strict reading may keep fewer mappings, but it too must give a map, and it must mark
            // the repair of mixed code lengths.
            for (bool strict : {false, true}) {
                std::unique_ptr<CToUnicode> mapping(
                    CToUnicode::Read(Stream(cmap).Get(), encoding.get(), strict));
                if (mapping == nullptr || (expectRepaired && !mapping->WasRepaired())) {
                    ++failed;
                    ADD_FAILURE() << files[i] << " ToUnicode " << ref << (strict ? " (strict)" : "");
                }
            }
        }
    }
    ::rmdir(dir);
    std::printf("%d ToUnicode CMaps read, %d with codes of mixed lengths\n", streams, mixed);
    // Guards against a run that passes because it found almost nothing to read, for instance after
    // a change in the layout qpdf writes.
    EXPECT_GT(streams, 50);
    EXPECT_EQ(failed, 0);
}

} // namespace
