// The glyph list, the program-wide Unicode-to-glyph-name map and the per-font map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "text/encodings/glyphlist.h"

using namespace PDF;

namespace {

// Read from a static initialiser of this file: the program-wide map must work before
// main, whatever the order of initialisation.
const char* g_earlyName = g_unicodeToGlyphMap.GetGlyphName(0x00E9);

// Strict order means that no name occurs twice, so each name has exactly one index. Only the first
// two rows may carry the value 0, which leaves 0 free to mean "no character" for the lookups.
TEST(GlyphList, StartsWithEmptyNameAndNotdefAndIsStrictlySorted) {
    EXPECT_STREQ(g_glyphList[0].m_szName, "");
    EXPECT_EQ(g_glyphList[0].m_nUnicode, 0);
    EXPECT_STREQ(g_glyphList[1].m_szName, ".notdef");
    EXPECT_EQ(g_glyphList[1].m_nUnicode, 0);
    // Starts at 1 because each step looks back one row. Less than, rather than not greater,
    // rejects a repeated name as well as a misplaced one.
    for (int i = 1; i < kGlyphListCount; ++i)
        ASSERT_LT(std::strcmp(g_glyphList[i - 1].m_szName, g_glyphList[i].m_szName), 0) << i;
    for (int i = 2; i < kGlyphListCount; ++i)
        ASSERT_NE(g_glyphList[i].m_nUnicode, 0) << g_glyphList[i].m_szName;
}

TEST(GlyphList, TellingRows) {
    struct Row {
        const char* name;
        unsigned short unicode;
    };
    // Where a published row lists several values the table keeps the last: "dalethatafpatah" is
    // 05D3 05B2 and so gives 0x05B2. "Delta", "Omega" and "mu" show which of two similar
    // characters is the listed one.
    const Row rows[] = {
        {"Delta", 0x2206},     {"Omega", 0x2126},      {"mu", 0x00B5},
        {"nbspace", 0x00A0},   {"sfthyphen", 0x00AD},  {"commaaccent", 0xF6C3},
        {"radicalex", 0xF8E5}, {"apple", 0xF8FF},      {"a1", 0x2701},
        {"a4", 0x260E},        {"a206", 0x2770},       {"A", 0x0041},
        {"zukatakana", 0x30BA}, {"dalethatafpatah", 0x05B2}, {"lamedholamdagesh", 0x05BC},
        {".notdef", 0},        {"", 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(GetUnicodeFromGlyphName(r.name), r.unicode) << r.name;
        // The index lookup is checked by its way back to the name. For ".notdef" and "" it is also
        // the only proof of a hit, since their value 0 is what an unknown name gives too.
        const int i = FindGlyphIndex(r.name);
        // Stops the test here because the next line would read in front of the table with an index
        // of -1.
        ASSERT_GE(i, 0) << r.name;
        EXPECT_STREQ(g_glyphList[i].m_szName, r.name);
    }
}

// The names that stand for two characters: each gives the glyph list's value and, as its
// alternate, the other one (no name is its own alternate, and the table is sorted, since it is
// searched by halves); other names have none.
TEST(GlyphList, AlternatesOfDoubledNames) {
    struct Row {
        const char* name;
        unsigned short listed;
        unsigned short other;
    };
    const Row rows[] = {
        {"mu", 0x00B5, 0x03BC},       {"Omega", 0x2126, 0x03A9},        {"Delta", 0x2206, 0x0394},
        {"fraction", 0x2044, 0x2215}, {"periodcentered", 0x00B7, 0x2219}, {"space", 0x0020, 0x00A0},
        {"hyphen", 0x002D, 0x00AD},   {"macron", 0x00AF, 0x02C9},       {"Tcommaaccent", 0x0162, 0x021A},
        {"tcommaaccent", 0x0163, 0x021B}, {"Scedilla", 0x015E, 0xF6C1}, {"scedilla", 0x015F, 0xF6C2},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(GetUnicodeFromGlyphName(r.name), r.listed) << r.name;
        // The answer is a pointer to a list that ends with 0, or null when the name has no
        // alternate, so null has to be ruled out before the list is read.
        const unsigned short* other = GetGlyphNameAlternates(r.name);
        ASSERT_NE(other, nullptr) << r.name;
        EXPECT_EQ(other[0], r.other) << r.name;
        // The closing 0 in second place shows that the name has exactly one alternate.
        EXPECT_EQ(other[1], 0) << r.name;
    }
    // Names that come close to a listed one must not match: "Mu" and "delta" differ from "mu" and
    // "Delta" only by case.
    for (const char* name : {"mugreek", "Omegagreek", "A", "delta", "Mu", "", ".notdef", "zzzz"})
        EXPECT_EQ(GetGlyphNameAlternates(name), nullptr) << name;
    EXPECT_EQ(GetGlyphNameAlternates(nullptr), nullptr);
}

TEST(GlyphList, UnknownNamesHaveNoValue) {
    // Near misses of real names: "A1" for "a1" by case, "a207" one past "a206", "Deltax" with a
    // letter too many. "\xff" sorts behind every ASCII name, so its search ends at the far end of
    // the table.
    const char* names[] = {"A1", "a207", "a0", "Deltax", "delta ", "zzzz", "\xff", nullptr};
    for (const char* name : names) {
        EXPECT_EQ(GetUnicodeFromGlyphName(name), 0) << (name ? name : "(null)");
        EXPECT_EQ(FindGlyphIndex(name), -1) << (name ? name : "(null)");
    }
}

// Names the list lacks, read by its naming rules: a suffix after the first period, ligature
// components joined by low lines, uni and u names; a name with a component that gives no
// character has no text at all.
TEST(GlyphList, TextOfComposedNames) {
    struct Row {
        const char* name;
        std::vector<unsigned short> text; // empty: none
    };
    // A uni name takes four hex digits per UTF-16 unit, a u name one code point of four to six
    // digits. For u1F600, 0x1F600 - 0x10000 is 0xF600; its upper ten bits 0x3D give 0xD83D and its
    // lower ten 0x200 give 0xDE00. The uni and u names without text fail on a lone surrogate,
    // three digits, a value above 0x10FFFF and seven digits.
    const Row rows[] = {
        {"f_f_i", {0x66, 0x66, 0x69}},
        {"T_h", {0x54, 0x68}},
        {"percent.oldstyle", {0x25}},
        {"zero.sc.alt", {0x30}},
        {"f_t.alt", {0x66, 0x74}},
        {"uni00410042", {0x41, 0x42}},
        {"uni20AC_u1F600", {0x20AC, 0xD83D, 0xDE00}},
        {"u00E9", {0xE9}},
        {"Euro", {0x20AC}},
        {"f__i", {}},
        {"_f", {}},
        {"f_", {}},
        {".alt", {}},
        {"f_nosuchname", {}},
        {"uniD800", {}},
        {"uni004", {}},
        {"u110000", {}},
        {"u0041234", {}},
        {"", {}},
    };
    for (const Row& row : rows) {
        unsigned short out[8] = {};
        const int n = GetUnicodesFromGlyphName(row.name, out, 8);
        // The return value is the number of units written. With 0 the range is empty and equals
        // the empty vector of a name without text.
        EXPECT_EQ(std::vector<unsigned short>(out, out + n), row.text) << row.name;
    }
    unsigned short out[2];
    // Three units are needed and there is room for two: the answer is 0, not a shortened text.
    EXPECT_EQ(GetUnicodesFromGlyphName("f_f_i", out, 2), 0) << "a text that does not fit";
    EXPECT_EQ(GetUnicodesFromGlyphName(nullptr, out, 2), 0);
}

TEST(GlyphList, CompareGlyphNamesIsByteOrderWithNullAsEmpty) {
    // Byte order puts capitals first: 'B' is 0x42 and 'a' is 0x61.
    EXPECT_LT(CompareGlyphNames("B", "a"), 0);
    EXPECT_LT(CompareGlyphNames("a", "a1"), 0);
    // 0xE9 is 233 and 'z' is 122. Read as signed char, 0xE9 would be -23 and would sort first.
    EXPECT_GT(CompareGlyphNames("\xe9", "z"), 0); // bytes compare unsigned
    EXPECT_EQ(CompareGlyphNames(nullptr, ""), 0);
    EXPECT_LT(CompareGlyphNames(nullptr, "a"), 0);
    EXPECT_EQ(CompareGlyphNames("space", "space"), 0);
}

// Reads "name;XXXX[ XXXX...]" rows of a glyph list file.
std::map<std::string, unsigned short> ReadGlyphFile(const std::string& path) {
    std::map<std::string, unsigned short> rows;
    // A file that cannot be opened gives no lines and so an empty map, which the caller takes as a
    // reason to skip.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t semi = line.find(';');
        // A row needs its semicolon and at least one value after it, since std::stoul throws when
        // it is given an empty string.
        std::istringstream values(line.substr(semi + 1));
        // After the loop this holds the last value of the row: "05D3 05B2" leaves "05B2", the
        // choice the table makes as well.
        std::string last, v;
        while (values >> v)
            last = v;
        rows[line.substr(0, semi)] = static_cast<unsigned short>(std::stoul(last, nullptr, 16));
    }
    return rows;
}

TEST(GlyphList, AgreesWithThePublishedListsRowByRow) {
    const std::string dir = std::string(PDFA_SHARED_DIR) + "/data/agl/";
    std::map<std::string, unsigned short> agl = ReadGlyphFile(dir + "glyphlist.txt");
    const std::map<std::string, unsigned short> zapf = ReadGlyphFile(dir + "zapfdingbats.txt");
    if (agl.empty() || zapf.empty())
        GTEST_SKIP() << "glyph list sources not found in " << dir;
    EXPECT_EQ(agl.size(), 4281u);
    EXPECT_EQ(zapf.size(), 201u);
    // insert leaves an existing name untouched, so a name found in both lists would make the total
    // smaller than the sum of the two.
    agl.insert(zapf.begin(), zapf.end());
    agl[""] = 0;
    agl[".notdef"] = 0;
    // The size has to match before the loop, which counts i by the map's rows and uses it as an
    // index into the table.
    ASSERT_EQ(agl.size(), static_cast<std::size_t>(kGlyphListCount));
    int i = 0;
    for (const auto& [name, value] : agl) { // std::map orders std::string by bytes
        ASSERT_EQ(g_glyphList[i].m_szName, name) << i;
        ASSERT_EQ(g_glyphList[i].m_nUnicode, value) << name;
        ++i;
    }
}

TEST(UnicodeToGlyphMap, AnswersTheShortestThenFirstName) {
    struct Row {
        unsigned short unicode;
        const char* name;
    };
    // 0x2126 is both "Ohm" and "Omega" and the three-letter name wins over the five-letter one.
    // 0x0000 belongs to "" and ".notdef", so the empty name is the answer, which is not the same
    // as null.
    const Row rows[] = {
        {0x00E9, "eacute"}, {0x00A0, "nbspace"}, {0x2126, "Ohm"},   {0x0020, "space"},
        {0x00B5, "mu"},     {0x2206, "Delta"},   {0x00AD, "sfthyphen"}, {0x0000, ""},
        {0x2701, "a1"},     {0x0041, "A"},
    };
    for (const Row& r : rows) {
        const char* name = g_unicodeToGlyphMap.GetGlyphName(r.unicode);
        ASSERT_NE(name, nullptr) << std::hex << r.unicode;
        EXPECT_STREQ(name, r.name) << std::hex << r.unicode;
    }
    EXPECT_STREQ(g_earlyName, "eacute");
}

TEST(UnicodeToGlyphMap, ValuesWithoutNameAnswerNull) {
    // 0xFFFF is the greatest possible key, so its search must end at the last entry without a
    // match.
    const unsigned short values[] = {0x0378, 0x0080, 0xFFFF, 0x4E00, 0xE000};
    for (unsigned short u : values)
        EXPECT_EQ(g_unicodeToGlyphMap.GetGlyphName(u), nullptr) << std::hex << u;
}

TEST(UnicodeToGlyphMap, EveryEntryIsTheRuleOfItsValue) {
    // Expected: for each value, the shortest name, the first in byte order among equals.
    std::map<unsigned short, int> expected;
    // Rows come in byte order, so a later name replaces an earlier one only when it is strictly
    // shorter. For 0x2126 "Ohm" comes first, and "Omega" with its five letters does not displace
    // it.
    for (int i = 0; i < kGlyphListCount; ++i) {
        auto it = expected.find(g_glyphList[i].m_nUnicode);
        if (it == expected.end())
            expected[g_glyphList[i].m_nUnicode] = i;
        else if (std::strlen(g_glyphList[i].m_szName) < std::strlen(g_glyphList[it->second].m_szName))
            it->second = i;
    }
    CUnicodeToGlyphMap map;
    // A new map is empty until Build is called, and Build returns the map itself so that calls can
    // be chained.
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(&map.Build(), &map);
    ASSERT_EQ(map.GetCount(), 3846);
    ASSERT_EQ(expected.size(), 3846u);
    int n = 0;
    // std::map walks its keys upwards, so matching entry by entry also proves that the built
    // entries are sorted by value.
    for (const auto& [unicode, glyph] : expected) {
        ASSERT_EQ(map.GetEntries()[n].m_nUnicode, unicode);
        ASSERT_EQ(map.GetEntries()[n].m_nGlyph, glyph) << g_glyphList[glyph].m_szName;
        ++n;
    }
    // Building again gives the same map.
    map.Build();
    // A Build that added to the old entries would give 7692 here.
    EXPECT_EQ(map.GetCount(), 3846);
    EXPECT_STREQ(map.GetGlyphName(0x2126), "Ohm");
}

TEST(UnicodeToGlyphNameMap, AnswersEachValueGivenInAnyOrder) {
    std::vector<unsigned short> unicodes;
    // The names have to outlive the map, which keeps only pointers. c_str is taken after this
    // vector is complete, because growing it may move the strings and leave earlier pointers
    // dangling.
    std::vector<std::string> storage;
    // 200 values from 0x41 to 0x108, named "g65" to "g264".
    for (unsigned short u = 0x41; u < 0x41 + 200; ++u) {
        unicodes.push_back(u);
        storage.push_back("g" + std::to_string(u));
    }
    std::mt19937 rng(7);
    std::vector<std::size_t> order(unicodes.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<unsigned short> shuffledUnicodes;
    std::vector<const char*> shuffledNames;
    // One index picks both the value and its name, so the pairs stay together in the two shuffled
    // arrays.
    for (std::size_t i : order) {
        shuffledUnicodes.push_back(unicodes[i]);
        shuffledNames.push_back(storage[i].c_str());
    }
    CUnicodeToGlyphNameMap map(static_cast<int>(order.size()), shuffledUnicodes.data(), shuffledNames.data());
    ASSERT_EQ(map.GetCount(), 200);
    for (int i = 1; i < map.GetCount(); ++i)
        ASSERT_LE(map.GetEntries()[i - 1].m_nUnicode, map.GetEntries()[i].m_nUnicode);
    for (std::size_t i = 0; i < unicodes.size(); ++i) {
        const char* name = map.GetGlyphName(unicodes[i]);
        ASSERT_NE(name, nullptr);
        // On const char* EXPECT_EQ compares the addresses, not the text, so an equal copy would
        // fail.
        EXPECT_EQ(name, storage[i].c_str()) << "names are not copied";
    }
    // 0x40 lies just below the smallest value and 0x109 just above the greatest, so both searches
    // run off an end.
    EXPECT_EQ(map.GetGlyphName(0x40), nullptr);
    EXPECT_EQ(map.GetGlyphName(0x41 + 200), nullptr);
}

TEST(UnicodeToGlyphNameMap, NullNamesDuplicatesAndEmptyInput) {
    const unsigned short unicodes[] = {0x30, 0x20, 0x30, 0x10};
    const char* names[] = {"zero", "space", "zero.alt", nullptr};
    CUnicodeToGlyphNameMap map(4, unicodes, names);
    EXPECT_STREQ(map.GetGlyphName(0x20), "space");
    EXPECT_STREQ(map.GetGlyphName(0x30), "zero"); // equal values keep their order
    EXPECT_EQ(map.GetGlyphName(0x10), nullptr);  // a null name counts as not found

    // The count decides, not the arrays: with 0 or a negative count the map stays empty although
    // the pointers are valid.
    CUnicodeToGlyphNameMap empty(0, unicodes, names);
    EXPECT_EQ(empty.GetCount(), 0);
    EXPECT_EQ(empty.GetGlyphName(0x20), nullptr);
    CUnicodeToGlyphNameMap negative(-3, unicodes, names);
    EXPECT_EQ(negative.GetCount(), 0);
    // The reverse case: a count of 4 without arrays must be answered without reading through the
    // null pointers.
    CUnicodeToGlyphNameMap noArrays(4, nullptr, nullptr);
    EXPECT_EQ(noArrays.GetGlyphName(0x20), nullptr);

    // Heap objects go through the throwing allocator and delete cleanly.
    CUnicodeToGlyphNameMap* heap = new CUnicodeToGlyphNameMap(4, unicodes, names);
    EXPECT_STREQ(heap->GetGlyphName(0x20), "space");
    delete heap;
}

} // namespace
