// The writers of converted fonts: the identity CMap of a rewritten simple font, embedded CMap
// programs, /Differences arrays and /W runs, and a conversion whose font must be embedded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "../../pdf/objects/reader_test_util.h"
#include "../../pdf/objects/tool_test_util.h"
#include "converter/fonts/fontwriter.h"
#include "pdf/objects/object.h"
#include "text/cmaps/cjktables.h"
#include "text/cmaps/embeddedcmap.h"
#include "text/encodings/encoding.h"
#include "text/fonts/fontencodings.h"

namespace fontwriters {

using PDF::SCodeRange;

// The lines of a program text between two marker lines (both excluded).
std::vector<std::string> LinesBetween(const std::string& text, const std::string& from, const std::string& to) {
    // A marker matches only a whole line, so "endcmap" inside a longer line does not count. The
    // result is empty when the first marker never appears; when only the second is absent, it runs
    // to the end of the text.
    std::vector<std::string> lines;
    size_t pos = 0;
    bool bIn = false;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without a line break runs to the end of the text. pos then becomes one more
        // than the size, which ends the loop.
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // The opening marker is tested first and then skipped, so both markers could be the same
        // string. Once inside, a further line equal to the opening marker is collected like the
        // others.
        if (!bIn && line == from) {
            bIn = true;
            continue;
        }
        if (bIn && line == to)
            break;
        if (bIn)
            lines.push_back(line);
    }
    return lines;
}

// The search moves on by one character, so overlapping matches count too: "aa" is found twice in
// "aaa". The part must not be empty, as an empty one matches at each position.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
        ++n;
    return n;
}

// Compares the program as a whole, so a change in the order of lines, in spacing or in line ends
// fails it. The name holds a '#' and shows both ways of writing it: unchanged in the strings in
// parentheses, but as #23, its hexadecimal code, in the PostScript name after /CMapName.
TEST(FontWriters, IdentityCMapOfARewrittenSimpleFont) {
    const std::string expected =
        "%!PS-Adobe-3.0 Resource-CMap\n"
        "%%DocumentNeededResources: ProcSet (CIDInit)\n"
        "%%IncludeResource: ProcSet (CIDInit)\n"
        "%%BeginResource: CMap (Foo#Bar)\n"
        "%%Title: (Foo#Bar Adobe Foo#Bar 0)\n"
        "%%Version: 1\n"
        "%%EndComments\n"
        "/CIDInit /ProcSet findresource begin\n"
        "12 dict begin\n"
        "begincmap\n"
        "/CIDSystemInfo 3 dict dup begin\n"
        "  /Registry (Adobe) def\n"
        "  /Ordering (Foo#Bar) def\n"
        "  /Supplement 0 def\n"
        "end def\n"
        "/CMapName /Foo#23Bar def\n"
        "/CMapVersion 1 def\n"
        "/CMapType 0 def\n"
        "/UIDOffset 0 def\n"
        "/XUID [ 1 10 25343] def\n"
        "/WMode 0 def\n"
        "1 begincodespacerange\n"
        "  <00> <C7>\n"
        "endcodespacerange\n"
        "1 begincidrange\n"
        "  <00> <C7> 0\n"
        "endcidrange\n"
        "endcmap\n"
        "CMapName currentdict /CMap defineresource pop\n"
        "end\n"
        "end\n"
        "%%EndResource\n"
        "%%EOF\n";
    // The second argument is a number of codes, not the last code: 200 codes are 0 to 199, hence
    // <C7>. The one range maps them to CIDs from 0 on, so that each code is its own CID.
    EXPECT_EQ(PDF::WriteIdentityCMapProgram("Foo#Bar", 200), expected);
    // 256 is the number that just fills one byte: the last code is 255, written <FF>, still with
    // two digits.
    const std::string full = PDF::WriteIdentityCMapProgram("F", 256);
    EXPECT_NE(full.find("  <00> <FF>\nendcodespacerange\n1 begincidrange\n  <00> <FF> 0\n"), std::string::npos);
}

// One row of the table below: the ranges an encoding is built from and the text expected for them.
// A range is first code, last code and the CID of the first code; later codes count up from that
// CID. The lists for one-byte and two-byte codes are separate because the length of a code decides
// how many digits it is written with.
struct SCMapCase {
    const char* label;
    std::vector<SCodeRange> one, two, notdef1, notdef2;
    // Also part of the line after which the test begins to collect the sections of the program.
    int wmode;
    std::vector<std::string> codespace; // empty: no code space section
    std::vector<std::string> cidLines;  // the lines from the first "begincidrange" header on, to "endcmap"
    bool cut = false;                   // two-byte codes under one-byte codes left out
};

// Each row goes through the same path: build the encoding, write its program, compare the header
// entries with fixed text, then split what follows /WMode into the code space section and the
// range blocks and compare both as whole lists. The label in each message names the row that
// failed.
TEST(FontWriters, EmbeddedCMapPrograms) {
    // 250 ranges need more than one block, since a block holds at most 100 of them.
    std::vector<SCodeRange> many;
    for (int c = 0; c < 250; ++c)
        // CIDs that do not continue each other, so that no two ranges are one.
        many.push_back(
            {static_cast<unsigned short>(c), static_cast<unsigned short>(c), static_cast<unsigned short>(2 * c)});
    // The expected text of these ranges, with a header and an end line for each block of 100, 100
    // and 50.
    std::vector<std::string> manyLines;
    for (int block : {100, 100, 50}) {
        manyLines.push_back(std::to_string(block) + " begincidrange");
        // The start follows from the lines already there. After the first header the list has one
        // line, so that block starts at code 0. At the second header it has 1 + 100 + 1 + 1 = 103
        // lines, so that block starts at 100. The block of 50 is the last and starts at 200.
        const int nStart = block == 50 ? 200 : (manyLines.size() == 1 ? 0 : 100);
        for (int i = 0; i < block; ++i) {
            char line[64];
            // The codes have two hexadecimal digits and the CIDs are decimal: code 249 gives "
            // <F9> <F9> 498".
            std::snprintf(line, sizeof line, "  <%02X> <%02X> %d", nStart + i, nStart + i, 2 * (nStart + i));
            manyLines.push_back(line);
        }
        manyLines.push_back("endcidrange");
    }
    // A two-byte range is cut where the lead byte changes, and the CIDs go on across the cut:
    // 0x8200 lies 192 codes after 0x8140, so its piece starts at 633 + 192 = 825, the next at 825
    // + 256 = 1081. A two-byte piece whose lead byte is also a one-byte code is left out, but
    // still uses up its CIDs: with <C7> mapped, 0xC700 would start at 1780 and is missing, and
    // 0xC800 starts at 2036. The last row drops 0x7ECD and the notdef range at 0x7E00 in this way,
    // as <7E> is a one-byte code.
    const SCMapCase cases[] = {
        {"two-byte range cut at lead bytes",
         {},
         {{0x8140, 0x84BE, 633}},
         {},
         {},
         0,
         {"1 begincodespacerange", "  <0000> <FFFF>", "endcodespacerange"},
         {"4 begincidrange", "  <8140> <81FF> 633", "  <8200> <82FF> 825", "  <8300> <83FF> 1081",
          "  <8400> <84BE> 1337", "endcidrange"}},
        {"250 one-byte ranges", many, {}, {}, {}, 0, {"1 begincodespacerange", "  <00> <FF>", "endcodespacerange"},
         manyLines},
        {"mixed code space with notdef ranges",
         {{0x20, 0x7E, 1}},
         {{0x8140, 0x817E, 633}},
         {{0x00, 0x1F, 0}},
         {{0x8180, 0x81FF, 0}},
         1,
         {"2 begincodespacerange", "  <20> <7E>", "  <8100> <81FF>", "endcodespacerange"},
         {"1 begincidrange", "  <20> <7E> 1", "endcidrange", "1 begincidrange", "  <8140> <817E> 633",
          "endcidrange", "1 beginnotdefrange", "  <00> <1F> 0", "endnotdefrange", "1 beginnotdefrange",
          "  <8180> <81FF> 0", "endnotdefrange"}},
        {"no ranges of its own", {}, {}, {}, {}, 0, {}, {}},
        {"one-byte code amid the lead bytes of a two-byte range",
         {{0x20, 0x7E, 1}, {0xC7, 0xC7, 76}},
         {{0xC200, 0xC8FF, 500}},
         {},
         {},
         0,
         {"4 begincodespacerange", "  <20> <7E>", "  <C7> <C7>", "  <C200> <C6FF>", "  <C800> <C8FF>",
          "endcodespacerange"},
         {"2 begincidrange", "  <20> <7E> 1", "  <C7> <C7> 76", "endcidrange", "6 begincidrange",
          "  <C200> <C2FF> 500", "  <C300> <C3FF> 756", "  <C400> <C4FF> 1012", "  <C500> <C5FF> 1268",
          "  <C600> <C6FF> 1524", "  <C800> <C8FF> 2036", "endcidrange"},
         true},
        {"two-byte code and notdef range under a one-byte code",
         {{0x5C, 0x7E, 97}},
         {{0x7ECD, 0x7ECD, 1581}, {0xC2A0, 0xC2A0, 1}},
         {},
         {{0x7E00, 0x7E1F, 0}},
         0,
         {"2 begincodespacerange", "  <5C> <7E>", "  <C200> <C2FF>", "endcodespacerange"},
         {"1 begincidrange", "  <5C> <7E> 97", "endcidrange", "1 begincidrange", "  <C2A0> <C2A0> 1",
          "endcidrange"},
         true},
    };
    for (const SCMapCase& c : cases) {
        // Each list is passed as a pointer and a count, so an empty one goes in with a count of 0.
        // The vectors belong to the table and outlive the encoding.
        PDF::CEmbeddedCMapEncoding cmap(c.one.data(), static_cast<int>(c.one.size()), c.two.data(),
                                        static_cast<int>(c.two.size()), c.notdef1.data(),
                                        static_cast<int>(c.notdef1.size()), c.notdef2.data(),
                                        static_cast<int>(c.notdef2.size()), "My-CMap", c.wmode, "Japan1");
        // Starts as false, so the rows without a cut pass whether the writer clears the flag or
        // only sets it.
        bool bCut = false;
        // The supplement 4 and the number 17 differ from the other numbers in the header, so the
        // checks below can tell where each one ends up: 4 at the end of the title, 17 as the last
        // number of /XUID.
        const std::string text = PDF::WriteEmbeddedCMapProgram(cmap, "My-CMap", "Adobe", "Japan1", 4, 17, &bCut);
        EXPECT_EQ(bCut, c.cut) << c.label;
        EXPECT_NE(text.find("%%Title: (My-CMap Adobe Japan1 4)\n%%Version: 1.000000\n"), std::string::npos) << c.label;
        // Checks these entries as one piece of text, which fixes their order as well. It also
        // proves that the /WMode line exists; without that line the collection below would be
        // empty, and the row without ranges would pass for the wrong reason.
        EXPECT_NE(text.find("/CMapName /My-CMap def\n/CMapVersion 1.000000 def\n/CMapType 1 def\n"
                            "/XUID [ 99 10 17] def\n/WMode " +
                            std::to_string(c.wmode) + " def\n"),
                  std::string::npos)
            << c.label;
        std::vector<std::string> codespace;
        // /WMode is the last header entry before the sections, so the lines from there to
        // "endcmap" are the code space section, if there is one, followed by the blocks of ranges.
        const std::vector<std::string> afterWMode =
            LinesBetween(text, "/WMode " + std::to_string(c.wmode) + " def", "endcmap");
        // The index of the first line after the code space section. It stays 0 when the program
        // does not start with such a section, and then all lines are compared as range lines.
        size_t i = 0;
        if (!afterWMode.empty() && afterWMode[0].find("begincodespacerange") != std::string::npos) {
            // The header and the end line are collected too, so the number in the header is
            // compared along with the ranges.
            for (; i < afterWMode.size(); ++i) {
                codespace.push_back(afterWMode[i]);
                if (afterWMode[i] == "endcodespacerange") {
                    ++i;
                    break;
                }
            }
        }
        EXPECT_EQ(codespace, c.codespace) << c.label;
        // i is at most the number of lines, so the two iterators form a valid, possibly empty,
        // range even when nothing was collected.
        EXPECT_EQ(std::vector<std::string>(afterWMode.begin() + static_cast<long>(i), afterWMode.end()), c.cidLines)
            << c.label;
    }
}

// The limit of 100 ranges in a block applies to the pieces after the cut at lead bytes, not to the
// entries given: this single entry needs two blocks.
TEST(FontWriters, TwoByteEntryOfMoreThanOneHundredPieces) {
    // 0x0000 to 0x95FF: 150 pieces, written as 100 and 50.
    const std::vector<SCodeRange> two = {{0x0000, 0x95FF, 1}};
    // The three lists without ranges are passed as null with a count of 0.
    PDF::CEmbeddedCMapEncoding cmap(nullptr, 0, two.data(), 1, nullptr, 0, nullptr, 0, "Big", 0, "Identity");
    const std::string text = PDF::WriteEmbeddedCMapProgram(cmap, "Big", "Adobe", "Identity", 0, 3);
    // "begincidrange" is not part of "endcidrange", so this counts block headers only.
    EXPECT_EQ(Count(text, "begincidrange"), 2u);
    // The checks look at the seam between the blocks and at both ends. Each piece holds 256 codes,
    // so the piece of lead byte n starts at CID 1 + 256 * n: 0x63 is 99 and gives 25345, the last
    // piece of the first block; 0x64 gives 25601; and 0x95, which is 149, gives 38145.
    EXPECT_NE(text.find("100 begincidrange\n  <0000> <00FF> 1\n"), std::string::npos);
    EXPECT_NE(text.find("  <6300> <63FF> 25345\nendcidrange\n50 begincidrange\n  <6400> <64FF> 25601\n"),
              std::string::npos);
    EXPECT_NE(text.find("  <9500> <95FF> 38145\nendcidrange\nendcmap\n"), std::string::npos);
}

// One row: an encoding by name, glyph names set over it as pairs of code and name, and what the
// writer should make of them.
struct SDifferencesCase {
    const char* base;
    std::vector<std::pair<int, const char*>> changes;
    const char* expectedBase;         // null: no /BaseEncoding
    std::vector<std::string> entries; // integers as digits, names with a slash
};

TEST(FontWriters, DifferencesArrays) {
    // Consecutive codes share one number: 65 is followed by /B for 65 and /A for 66. A gap starts
    // a new number, as 40 does after 10 and 11. Setting the name a code already has, like "A" at
    // 65, gives no entry at all. With StandardEncoding as the base, the differences are the same
    // but no base name is handed back.
    const SDifferencesCase cases[] = {
        {"WinAnsiEncoding", {{65, "B"}, {66, "A"}}, "WinAnsiEncoding", {"65", "/B", "/A"}},
        {"WinAnsiEncoding", {{65, "A"}}, "WinAnsiEncoding", {}},
        {"WinAnsiEncoding", {{10, "x"}, {11, "y"}, {40, "z"}}, "WinAnsiEncoding", {"10", "/x", "/y", "40", "/z"}},
        {"StandardEncoding", {{65, "B"}}, nullptr, {"65", "/B"}},
    };
    for (const SDifferencesCase& c : cases) {
        PDF::CDifferenceEncoding encoding(c.base);
        for (const auto& change : c.changes)
            encoding.SetGlyphName(change.first, change.second);
        // Called once after the last name is set and before the array is built; the second
        // encoding below keeps to this order too.
        encoding.Update();
        // Filled in by the call next to the array. The row for StandardEncoding expects it to be
        // null afterwards.
        const char* szBase = nullptr;
        PDF::CObjectPtr pArray = PDF::BuildDifferencesArray(encoding, szBase);
        // ASSERT_NE leaves the whole test, so the rows after a missing base name are not run; a
        // wrong array only fails its own row.
        if (c.expectedBase == nullptr)
            EXPECT_EQ(szBase, nullptr) << c.base;
        else
            ASSERT_NE(szBase, nullptr) << c.base;
        if (c.expectedBase != nullptr)
            EXPECT_STREQ(szBase, c.expectedBase);
        // The array is turned into a flat list of strings so that one comparison covers it. The
        // slash keeps the two kinds of entry apart: a name made of digits cannot pass for a code.
        std::vector<std::string> entries;
        for (int i = 0; i < pArray->GetSize(); ++i) {
            PDF::CObjectPtr p = (*pArray)[i];
            entries.push_back(p->GetType() == PDF::eName ? std::string("/") + p->GetName()
                                                         : std::to_string(p->GetIntegerValue()));
        }
        EXPECT_EQ(entries, c.entries) << c.base;
    }
    // Nothing changed: the base name alone, no new object needed.
    PDF::CDifferenceEncoding same("WinAnsiEncoding");
    same.Update();
    // With no differences the result is a name object and not a dictionary, which is why the name
    // can be read from it directly.
    PDF::CObjectPtr pName = PDF::BuildEncodingObject(nullptr, &same, nullptr);
    // An ASSERT, because the next line goes through the pointer.
    ASSERT_FALSE(pName.IsNull());
    EXPECT_STREQ(pName->GetName(), "WinAnsiEncoding");
    // Without an encoding there is nothing to write, and the result is null.
    EXPECT_TRUE(PDF::BuildEncodingObject(nullptr, nullptr, nullptr).IsNull());
}

// One row: the widths by CID, starting at CID 0, the default width, and the /W array expected, as
// the text that RunsText makes of it.
struct SRunsCase {
    std::vector<double> widths;
    double dw;
    // One entry for each width, where a value other than 0 leaves that CID out. An empty list is
    // passed on as null, meaning that no CID is left out.
    std::vector<unsigned char> skip;
    std::string expected; // "" for no /W
};

// Turns a /W array into one line, such as "2 [600 600]": the first CID of a run, then the widths
// of that run in brackets. A null array gives the empty string, the same text that a row without
// /W expects.
std::string RunsText(const PDF::CObjectPtr& p) {
    if (p.IsNull())
        return "";
    std::string out;
    for (int i = 0; i < p->GetSize(); ++i) {
        PDF::CObjectPtr e = (*p)[i];
        // Runs are expected as pairs of a number and an array. The form with a first CID, a last
        // CID and one width would put numbers next to each other with two spaces between them, and
        // so match none of the rows.
        if (e->IsArray()) {
            out += "[";
            for (int j = 0; j < e->GetSize(); ++j) {
                // An integer as such; a real with the digits it has (a trailing ".0" for a whole one).
                PDF::CObjectPtr w = (*e)[j];
                char sz[32];
                // Integers and reals come out differently on purpose of the comparison: a width of
                // 500 stored as a real is shown as "500.0" and fails a row that expects "500".
                // Twelve digits are enough to show the widths of the table in full, such as
                // 609.86328125.
                if (w->GetType() == PDF::eInteger)
                    std::snprintf(sz, sizeof sz, "%lld", static_cast<long long>(w->GetIntegerValue()));
                else
                    std::snprintf(sz, sizeof sz, "%.12g%s", w->GetRealValue(),
                                  w->GetRealValue() == static_cast<long long>(w->GetRealValue()) ? ".0" : "");
                out += (j ? " " : "") + std::string(sz);
            }
            out += "]";
        } else {
            // The space in front separates a run from the one before it, and the space behind
            // separates the CID from its array: "0 [700 600] 3 [700]".
            out += (i ? " " : "") + std::to_string(e->GetIntegerValue()) + " ";
        }
    }
    return out;
}

TEST(FontWriters, WidthRuns) {
    // Widths equal to the default are dropped at both ends: in the first row CIDs 0, 1 and 4 have
    // the default 500, so one run starts at CID 2. A CID left out breaks a run: with CID 2
    // skipped, the widths of CIDs 0 and 1 form one run and CID 3 starts another. In a 2048-unit
    // program an advance of 1229 units is 1229 * 1000 / 2048 = 600.09765625; such a fraction is
    // exact in binary, so comparing it with the default needs no tolerance.
    const SRunsCase cases[] = {
        {{500, 500, 600, 600, 500}, 500, {}, "2 [600 600]"},
        {{500, 500, 500}, 500, {}, ""},
        {{700, 600, 700, 700}, 500, {0, 0, 1, 0}, "0 [700 600] 3 [700]"},
        {{1000, 400}, 1000, {}, "1 [400]"},
        // Advances of a 2048-unit program: written as they are, not rounded; a whole one stays an integer.
        {{600.09765625, 609.86328125, 500, 499.51171875}, 600.09765625, {}, "1 [609.86328125 500 499.51171875]"},
        {{499.51171875, 499.51171875, 1000}, 499.51171875, {}, "2 [1000]"},
    };
    for (const SRunsCase& c : cases)
        EXPECT_EQ(RunsText(PDF::BuildWidthRuns(c.widths, c.dw, c.skip.empty() ? nullptr : &c.skip)), c.expected);
}

// A mapping of a few codes to fixed texts.
class CFixedMapping : public PDF::IToUnicode {
public:
    // The index in the list is the code, so the first text belongs to code 0. The list is taken
    // over and does not change afterwards.
    explicit CFixedMapping(std::vector<std::vector<unsigned short>> texts) : m_texts(std::move(texts)) {}
    bool HasMappings() const override { return true; }
    // Returns the number of units written: 0 for a code past the end of the list, and no more than
    // the capacity for a longer text, whose remaining units are dropped.
    int GetUnicode(unsigned short code, unsigned short* out, int capacity) const override {
        if (code >= m_texts.size())
            return 0;
        const auto& t = m_texts[code];
        const int n = std::min(capacity, static_cast<int>(t.size()));
        for (int i = 0; i < n; ++i)
            out[i] = t[static_cast<size_t>(i)];
        return n;
    }
    // Offers no table, so the texts can be had from GetUnicode only; GetCode below likewise finds
    // no code for any value.
    bool GetUnicodeTable(int*, int) const override { return false; }
    void GetUnicodeRangeBits(unsigned int bits[4]) const override { bits[0] = bits[1] = bits[2] = bits[3] = 0; }
    int GetCode(unsigned short) const override { return -1; }

private:
    std::vector<std::vector<unsigned short>> m_texts;
};

// One row: the UTF-16 units a code maps to, the code, and whether that text is worth keeping.
struct SUsableCase {
    std::vector<unsigned short> units;
    int code;
    bool usable;
};

TEST(FontWriters, UsableUnicodeValues) {
    // An empty text, 0, 0xFFFE, 0xFFFF, 0xFEFF and a surrogate without its partner are no use; the
    // full pair 0xD83D 0xDE00 is. A private value is a mere placeholder when its low 12 bits
    // repeat the code: 0xF041 has the low bits 0x041, so it says nothing for code 0x41, yet it
    // counts for code 0x42.
    const SUsableCase cases[] = {
        {{0x41}, 65, true},           {{}, 65, false},          {{0}, 65, false},
        {{0xFFFE}, 65, false},        {{0xFFFF}, 65, false},    {{0xFEFF}, 65, false},
        {{0xD83D}, 65, false},        {{0xF041}, 0x41, false},  {{0xE041}, 0x41, false},
        {{0xF041}, 0x42, true},       {{0xD83D, 0xDE00}, 1, true}, {{0x66, 0x69}, 3, true},
        // Only a code of 12 bits can equal the low 12 bits: a larger code's mirror is a value.
        {{0xE041}, 0x1041, true},     {{0xF123}, 0x123, false},  {{0xE000}, 0x1000, true},
    };
    for (const SUsableCase& c : cases)
        EXPECT_EQ(PDF::IsUsableUnicode(c.units.data(), static_cast<int>(c.units.size()), c.code), c.usable)
            << "code " << c.code << " first unit " << (c.units.empty() ? 0 : c.units[0]);
    // Codes 0 to 2 mapped to their own placeholders: nothing usable; a used code with two
    // units is.
    CFixedMapping placeholders({{0xF000}, {0xF001}, {0xE002}, {0x66, 0x66}});
    // Made with 4, the same number of codes that the calls below pass, because the copy of this
    // set takes code 3 as well.
    CCodeSet firstThree(4);
    for (int c = 0; c < 3; ++c)
        firstThree.Set(c);
    CCodeSet all = firstThree;
    all.Set(3);
    // The set limits the question to the codes in it. 0xF000, 0xF001 and 0xE002 only repeat the
    // codes 0, 1 and 2, so the answer changes as soon as code 3 with its two units is in the set.
    EXPECT_FALSE(PDF::HasUsableUnicode(&placeholders, &firstThree, 4));
    EXPECT_TRUE(PDF::HasUsableUnicode(&placeholders, &all, 4));
    // A null set puts no limit on the codes: those below the number given all count, code 3 among
    // them. With a number of 0 there is no code to look at, and without a mapping there is no
    // value; both give false.
    EXPECT_TRUE(PDF::HasUsableUnicode(&placeholders, nullptr, 4));
    EXPECT_FALSE(PDF::HasUsableUnicode(&placeholders, nullptr, 0));
    EXPECT_FALSE(PDF::HasUsableUnicode(nullptr, nullptr, 4));
}

// A standard font that is not embedded in the input is embedded by the conversion, for the
// basic and the Unicode level, and the output passes the validator of the tool.
TEST(FontWriters, ConversionEmbedsAStandardFont) {
    const std::string input = PDFA_SHARED_DIR "/corpus/samples/024-annotations/annotated_pdf.pdf";
    if (!std::filesystem::exists(input))
        GTEST_SKIP() << "corpus not available";
    // The process number in the name keeps test processes that run at the same time out of each
    // other's files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("font-writers-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (const char* szLevel : {"pdfa-1b", "pdfa-2u"}) {
        const std::string output = (folder / (std::string(szLevel) + ".pdf")).string();
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = 120;
        const tooltest::SProcess run =
            tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), input, output, "--level", szLevel}, limits);
        // The message names the output file, so it has to come from the analysis of this very
        // file. The tool's whole output is added to a failure, as it is the only trace of what
        // went wrong.
        EXPECT_NE(run.m_out.find("Post analysis for " + output + " has been successful."), std::string::npos)
            << szLevel << "\n"
            << run.m_out;
        const tooltest::SRun fonts = tooltest::Shell("pdffonts '" + output + "' 2>/dev/null");
        // Also guards the check below: if pdffonts could not run or listed nothing, the list of
        // fonts that are not embedded would be empty too and would pass.
        EXPECT_NE(fonts.m_out.find("LiberationSans"), std::string::npos) << fonts.m_out;
        // The embedded column of every font line.
        const tooltest::SRun unembedded =
            tooltest::Shell("pdffonts '" + output + "' 2>/dev/null | awk 'NR > 2 && $(NF-4) != \"yes\"'");
        // pdffonts prints two header lines, then a line for each font that ends with the columns
        // emb, sub, uni and the two numbers of the object. The embedded column is therefore
        // counted from the end; from the start its place would vary, as a type such as "CID
        // TrueType" holds a space.
        EXPECT_EQ(unembedded.m_out, "") << szLevel << "\n" << fonts.m_out;
    }
    // With an error code given, a folder that cannot be removed does not throw and so does not
    // fail the test.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// An embedded TrueType font whose descriptor is out of range, inconsistent and incomplete,
// with a /ToUnicode name: the converted descriptor takes the program's metrics and consistent
// flags, and the name is gone.
TEST(FontWriters, DescriptorRepairedFromTheProgram) {
    const std::string ttf = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    if (!std::filesystem::exists(ttf))
        GTEST_SKIP() << "font not installed";
    std::ifstream in(ttf, std::ios::binary);
    // The parentheses around the first iterator are needed: without them the line would declare a
    // function instead of reading the file.
    const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 95 widths, one for each code from /FirstChar 32 to /LastChar 126; the two ends of the loop
    // and these two entries must change together.
    std::string widths;
    for (int c = 32; c <= 126; ++c)
        widths += " 556";
    const std::string content = "BT /F1 12 Tf 10 700 Td (Hello) Tj ET";
    // The place in the list gives the object number, starting at 1: the font is object 5, its
    // descriptor 6 and the font program 7. A body put in between would shift the references after
    // it. In the descriptor, /Flags 36 is 32 + 4, which calls the font nonsymbolic and symbolic at
    // once; the angle and the stem width are out of range, and /Ascent and /Descent are absent.
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /Encoding /WinAnsiEncoding /FirstChar 32 "
        "/LastChar 126 /Widths [" + widths + "] /FontDescriptor 6 0 R /ToUnicode /Identity >>",
        "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 36 /FontBBox [-544 -303 1302 980] "
        "/ItalicAngle -120 /StemV 2000 /CapHeight 700 /FontFile2 7 0 R >>",
        "<< /Length " + std::to_string(program.size()) + " /Length1 " + std::to_string(program.size()) +
            " >>\nstream\n" + program + "\nendstream",
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("font-writers-descriptor-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string input = (folder / "in.pdf").string(), output = (folder / "out.pdf").string();
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the converter opens it.
    std::ofstream(input, std::ios::binary) << readertest::MakePdf(bodies);
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 120;
    const tooltest::SProcess run =
        tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), input, output, "--level", "pdfa-2b"}, limits);
    EXPECT_NE(run.m_out.find("has been successful"), std::string::npos) << run.m_out;
    // QDF output without object streams has its dictionaries as plain text with one entry on a
    // line, which is what the searches below rely on. The '-' sends it to standard output.
    const tooltest::SRun qdf = tooltest::Shell("qpdf --qdf --object-streams=disable '" + output + "' - 2>/dev/null");
    const std::string& text = qdf.m_out;
    const size_t nDescriptor = text.find("/Type /FontDescriptor");
    ASSERT_NE(nDescriptor, std::string::npos);
    // /Type lies somewhere inside the dictionary, with entries before and after it. The cut
    // therefore goes back to the nearest "<<" and forward to "endobj".
    const size_t nStart = text.rfind("<<", nDescriptor), nEnd = text.find("endobj", nDescriptor);
    const std::string descriptor = text.substr(nStart, nEnd - nStart);
    EXPECT_EQ(descriptor.find("/ItalicAngle -120"), std::string::npos) << descriptor;
    EXPECT_EQ(descriptor.find("/StemV 2000"), std::string::npos) << descriptor;
    EXPECT_NE(descriptor.find("/Ascent"), std::string::npos) << descriptor;
    EXPECT_NE(descriptor.find("/Descent"), std::string::npos) << descriptor;
    // Of the two flags that exclude each other only 32, nonsymbolic, is left. The line break ends
    // the number, so that 320 would not match.
    EXPECT_NE(descriptor.find("/Flags 32\n"), std::string::npos) << descriptor;
    // Searched in the whole output and not only in the font, so the name may not turn up in
    // another object either.
    EXPECT_EQ(text.find("/ToUnicode /Identity"), std::string::npos);
    // Prints the embedded column of each font; a single "yes" means that the output has exactly
    // one font and that it is embedded.
    const tooltest::SRun fonts = tooltest::Shell("pdffonts '" + output + "' 2>/dev/null | awk 'NR > 2 {print $(NF-4)}'");
    EXPECT_EQ(fonts.m_out, "yes\n");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace fontwriters

// The fixtures below convert small files with LiberationSans embedded and read the output back
// as QDF text.
namespace fontwriters {

std::string LiberationSansProgram() {
    // A file that is not there gives an empty string and no error; the tests take that as the sign
    // to skip themselves.
    std::ifstream in("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string StreamBody(const std::string& dictionary, const std::string& data) {
    // /Length is the number of bytes of the data alone, without the line break before "endstream".
    // The dictionary text may be empty, as it is for page contents.
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// What one conversion leaves behind: the tool's messages, the path of the converted file, and its
// readable form. The files stay on disk until RemoveConverted is called.
struct SConverted {
    std::string log;
    std::string output;
    std::string qdf; // the output as QDF text, also in the file qdfPath
    std::string qdfPath;
};

// Converts the objects (numbered from 1) at the level in a folder of this process.
SConverted ConvertObjects(const std::vector<std::string>& bodies, const std::string& name, const char* szLevel) {
    // The name keeps the tests of one process apart, the process number keeps processes apart. Two
    // calls with the same name share a folder, so a test that converts in a loop removes each
    // result before the next round.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("font-writers-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    SConverted result;
    const std::string input = (folder / "in.pdf").string();
    result.output = (folder / "out.pdf").string();
    std::ofstream(input, std::ios::binary) << readertest::MakePdf(bodies);
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 60;
    // The exit status is not looked at here. Callers have to check the log for the success
    // message, because a conversion that wrote no file also leaves them without usable QDF text.
    result.log = tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), input, result.output, "--level", szLevel},
                                      limits)
                     .m_out;
    result.qdfPath = (folder / "out.qdf").string();
    // Written to a file because qpdf gives objects new numbers in QDF form: a number found in this
    // text is valid for qdfPath, not for the converted file.
    tooltest::Shell("qpdf --qdf --object-streams=disable '" + result.output + "' '" + result.qdfPath + "' 2>/dev/null");
    std::ifstream qdf(result.qdfPath, std::ios::binary);
    result.qdf.assign(std::istreambuf_iterator<char>(qdf), std::istreambuf_iterator<char>());
    return result;
}

// Removes the whole folder with the input, the output and the QDF file, so it must come after the
// last qpdf call that reads qdfPath.
void RemoveConverted(const SConverted& converted) {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(converted.output).parent_path(), ec);
}

// The number of the QDF object that holds the text (empty when none).
std::string ObjectHolding(const std::string& qdf, const std::string& text) {
    // The first place wins, so the text should be unique. Callers end it with a line break for
    // that reason: "/BaseFont /Arial,Bold" without one would also match the start of "/BaseFont
    // /Arial,BoldItalic".
    const size_t nAt = qdf.find(text);
    if (nAt == std::string::npos)
        return "";
    // Goes back to the nearest object header and from there to the start of its line. For "\n12 0
    // obj\n" the first search stops at the space after 12, the second at the line break before it,
    // and "12" is what lies between.
    const size_t nObj = qdf.rfind(" 0 obj\n", nAt);
    const size_t nLine = nObj == std::string::npos ? std::string::npos : qdf.rfind('\n', nObj);
    return nLine == std::string::npos ? "" : qdf.substr(nLine + 1, nObj - nLine - 1);
}

} // namespace fontwriters

namespace fontrepairs {
// The tests below use these two in a chain: ObjectHolding finds the number of a font, QdfObject
// turns a number into the text of that object, ReferenceOf takes the number behind a key out of
// that text, and QdfObject is called again for the object it refers to. In the text from QdfObject
// the values searched for end with a space, in the raw QDF text with a line break.
std::string QdfObject(const std::string& qdf, const std::string& number);
std::string ReferenceOf(const std::string& text, const std::string& key);
} // namespace fontrepairs

namespace fontwriters {

using fontrepairs::QdfObject;
using fontrepairs::ReferenceOf;

// Descriptors without FontName copied by the ordinary copy get the font's name, cut before
// the comma of a style suffix.
TEST(FontWriters, MissingFontNameCutBeforeTheStyle) {
    const std::string program = LiberationSansProgram();
    if (program.empty())
        GTEST_SKIP() << "font not installed";
    struct SCase {
        const char* baseFont;
        const char* fontName;
    };
    // Only the comma cuts a name: "Arial-Bold" keeps its hyphen and what follows, and the subset
    // prefix "ABCDEF+" stays in front of "Times".
    const SCase cases[] = {
        {"Arial,Bold", "Arial"},
        {"Arial,BoldItalic", "Arial"},
        {"Arial-Bold", "Arial-Bold"},
        {"ABCDEF+Times,Italic", "ABCDEF+Times"},
        {"Courier", "Courier"},
    };
    std::string widths, fonts, content;
    for (int c = 32; c <= 126; ++c)
        widths += " 556";
    // The page and its content are objects 3 and 4, but their text depends on the fonts, so they
    // hold their places as empty strings until the loop is done. The program, object 5, is shared
    // by all descriptors.
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "", "", StreamBody("/Length1 " + std::to_string(program.size()), program)};
    int nFont = 0;
    for (const SCase& c : cases) {
        // The number the next body will get. The descriptor is added right after its font and so
        // has the number after it: with five bodies in place the first font is object 6 with
        // descriptor 7, the second is 8 with 9.
        const int nObject = static_cast<int>(bodies.size()) + 1;
        fonts += " /F" + std::to_string(nFont) + " " + std::to_string(nObject) + " 0 R";
        content += "BT /F" + std::to_string(nFont) + " 12 Tf 10 " + std::to_string(700 - 20 * nFont) + " Td (Hello) Tj ET ";
        bodies.push_back(std::string("<< /Type /Font /Subtype /TrueType /BaseFont /") + c.baseFont +
                         " /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 126 /Widths [" + widths +
                         "] /FontDescriptor " + std::to_string(nObject + 1) + " 0 R >>");
        // Complete except for /FontName, so the name found in the output must have come from the
        // conversion.
        bodies.push_back("<< /Type /FontDescriptor /Flags 32 /FontBBox [-544 -303 1302 980] /ItalicAngle 0 "
                         "/Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 5 0 R >>");
        ++nFont;
    }
    // Filled in now that the resource names and numbers of all fonts are known; indexes 2 and 3
    // are objects 3 and 4.
    bodies[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font <<" + fonts +
                " >> >> /Contents 4 0 R >>";
    bodies[3] = StreamBody("", content);
    const SConverted converted = ConvertObjects(bodies, "fontname", "pdfa-2b");
    EXPECT_NE(converted.log.find("has been successful"), std::string::npos) << converted.log;
    for (const SCase& c : cases) {
        // /BaseFont keeps its style suffix in the output, which is how each font is found again
        // although several descriptors end up with the same name.
        const std::string font = QdfObject(converted.qdf, ObjectHolding(converted.qdf, std::string("/BaseFont /") +
                                                                                         c.baseFont + "\n"));
        const std::string descriptor = QdfObject(converted.qdf, ReferenceOf(font, "/FontDescriptor"));
        // The space after the name matters: without it a name that was not cut, such as
        // "Arial,Bold", would match "Arial" as well.
        EXPECT_NE(descriptor.find(std::string("/FontName /") + c.fontName + " "), std::string::npos)
            << c.baseFont << ": " << descriptor;
    }
    RemoveConverted(converted);
}

// A descriptor that two fonts share takes the name of the font made first, which is the one
// the page shows first.
TEST(FontWriters, SharedDescriptorNamedByTheFirstFontShown) {
    const std::string program = LiberationSansProgram();
    if (program.empty())
        GTEST_SKIP() << "font not installed";
    std::string widths;
    for (int c = 32; c <= 126; ++c)
        widths += " 556";
    // Both fonts are alike but for their names, and both refer to object 8 as their descriptor.
    auto font = [&widths](const char* szName) {
        return std::string("<< /Type /Font /Subtype /TrueType /BaseFont /") + szName +
               " /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 126 /Widths [" + widths +
               "] /FontDescriptor 8 0 R >>";
    };
    struct SCase {
        const char* content;
        const char* fontName;
    };
    // The resources list F0 before F1 in both rows; only the order on the page changes. A
    // converter that went by the resources or by the object numbers would fail the second row.
    const SCase cases[] = {
        {"BT /F0 12 Tf 10 700 Td (Hello) Tj ET BT /F1 12 Tf 10 680 Td (Hello) Tj ET", "FirstFace"},
        {"BT /F1 12 Tf 10 700 Td (Hello) Tj ET BT /F0 12 Tf 10 680 Td (Hello) Tj ET", "SecondFace"},
    };
    for (const SCase& c : cases) {
        // Objects 6 and 7 are the fonts F0 and F1, and object 8 is the descriptor they share; the
        // numbers in the page, in the fonts and in the descriptor depend on this order.
        const std::vector<std::string> bodies = {
            "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F0 6 0 R /F1 7 0 R >> >> "
            "/Contents 4 0 R >>",
            StreamBody("", c.content), StreamBody("/Length1 " + std::to_string(program.size()), program),
            font("FirstFace"), font("SecondFace"),
            "<< /Type /FontDescriptor /Flags 32 /FontBBox [-544 -303 1302 980] /ItalicAngle 0 /Ascent 905 "
            "/Descent -212 /CapHeight 700 /StemV 80 /FontFile2 5 0 R >>"};
        const SConverted converted = ConvertObjects(bodies, "shareddescriptor", "pdfa-2b");
        EXPECT_NE(converted.log.find("has been successful"), std::string::npos) << converted.log;
        // Both fonts have to lead to a descriptor with the same name, so the font shown second
        // refers to one that bears the other font's name.
        for (const char* szFont : {"FirstFace", "SecondFace"}) {
            const std::string copy =
                QdfObject(converted.qdf, ObjectHolding(converted.qdf, std::string("/BaseFont /") + szFont + "\n"));
            const std::string descriptor = QdfObject(converted.qdf, ReferenceOf(copy, "/FontDescriptor"));
            EXPECT_NE(descriptor.find(std::string("/FontName /") + c.fontName + " "), std::string::npos)
                << c.content << ", " << szFont << ": " << descriptor;
        }
        // Within the loop, since the next round converts under the same name and so in the same
        // folder.
        RemoveConverted(converted);
    }
}

} // namespace fontwriters

namespace fontwriters {

// A page showing "Hello" in each of the Type0 fonts given as (Type0 dictionary, descendant
// dictionary) pairs; objects 1 to 5 are the catalog, pages, page, content and the
// LiberationSans program, then each font, its descendant and its descriptor. "DESCENDANT" and
// "DESCRIPTOR" in the texts stand for the numbers of those objects; the extra objects follow.
std::vector<std::string> Type0FontObjects(const std::string& program,
                                          const std::vector<std::pair<std::string, std::string>>& fonts,
                                          const std::vector<std::string>& extra) {
    // Each font takes three objects, so font i starts at 6 + 3 * i and the extra objects begin at
    // 6 + 3 * n for n fonts: at 9 for one font, at 15 for three. Tests that write such numbers
    // into their texts depend on this. The empty entries are the page and its content, filled in
    // at the end.
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "", "", StreamBody("/Length1 " + std::to_string(program.size()), program)};
    std::string resources, content;
    // Replaces each occurrence of the marker by a reference such as "7 0 R". The loop ends because
    // a reference never contains a marker itself.
    auto replace = [](std::string text, const std::string& what, int nNumber) {
        for (size_t n = text.find(what); n != std::string::npos; n = text.find(what))
            text.replace(n, what.size(), std::to_string(nNumber) + " 0 R");
        return text;
    };
    for (size_t i = 0; i < fonts.size(); ++i) {
        const int nFont = static_cast<int>(bodies.size()) + 1;
        resources += " /F" + std::to_string(i) + " " + std::to_string(nFont) + " 0 R";
        // The codes have two bytes each. Under Identity-H with an identity CIDToGIDMap they are
        // the glyph numbers in the font program. Each font gets its own line, 20 units below the
        // one before.
        content += "BT /F" + std::to_string(i) + " 12 Tf 10 " + std::to_string(700 - 20 * static_cast<int>(i)) +
                   " Td <002B0048004F004F0052> Tj ET ";
        // The order of these three calls must match the numbers put in: the descendant is nFont +
        // 1 and the descriptor nFont + 2.
        bodies.push_back(replace(fonts[i].first, "DESCENDANT", nFont + 1));
        bodies.push_back(replace(fonts[i].second, "DESCRIPTOR", nFont + 2));
        bodies.push_back("<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-544 -303 1302 980] "
                         "/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 5 0 R >>");
    }
    bodies[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font <<" + resources +
                " >> >> /Contents 4 0 R >>";
    bodies[3] = StreamBody("", content);
    // Appended last, so that the extra objects do not shift the numbers of the fonts.
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    return bodies;
}

// Shared by the descendant fonts and the embedded CMap streams, so that both name the same
// collection unless a test changes one of them.
const char* const kIdentityInfo = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>";

std::string CIDFontType2(const std::string& entries) {
    // The text still holds the marker DESCRIPTOR and becomes a valid object only through
    // Type0FontObjects. The entries are added as they are; an empty string leaves them out.
    return std::string("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans ") + kIdentityInfo +
           " /FontDescriptor DESCRIPTOR /DW 556 " + entries + " >>";
}

// A TrueType CIDFont whose CIDToGIDMap is neither a stream nor /Identity is read with the
// identity map: it is written as /Identity, as a missing one is.
TEST(FontWriters, UnusableCIDToGIDMapWrittenAsIdentity) {
    const std::string program = LiberationSansProgram();
    if (program.empty())
        GTEST_SKIP() << "font not installed";
    // An empty name, an unknown name, a number, no entry at all, and the regular name as a
    // control. All five have to come out the same.
    const std::vector<std::string> maps = {"/CIDToGIDMap /", "/CIDToGIDMap /Foo", "/CIDToGIDMap 5", "",
                                           "/CIDToGIDMap /Identity"};
    std::vector<std::pair<std::string, std::string>> fonts;
    for (size_t i = 0; i < maps.size(); ++i)
        fonts.emplace_back("<< /Type /Font /Subtype /Type0 /BaseFont /MapCase" + std::to_string(i) +
                               " /Encoding /Identity-H /DescendantFonts [DESCENDANT] >>",
                           CIDFontType2(maps[i]));
    const SConverted converted = ConvertObjects(Type0FontObjects(program, fonts, {}), "cidtogid", "pdfa-2b");
    EXPECT_NE(converted.log.find("has been successful"), std::string::npos) << converted.log;
    for (size_t i = 0; i < maps.size(); ++i) {
        const std::string font =
            QdfObject(converted.qdf, ObjectHolding(converted.qdf, "/BaseFont /MapCase" + std::to_string(i) + "\n"));
        // 19 is the length of the text searched for, so the rest starts with the number of the
        // descendant, which ends at the next space.
        const std::string descendants = font.substr(font.find("/DescendantFonts [ ") + 19);
        const std::string descendant = QdfObject(converted.qdf, descendants.substr(0, descendants.find(' ')));
        EXPECT_NE(descendant.find("/CIDToGIDMap /Identity "), std::string::npos) << maps[i] << ": " << descendant;
    }
    RemoveConverted(converted);
}

std::string CMapProgram(const std::string& name, const std::string& body) {
    // The code space is the same two-byte range whatever the body holds, even a body that maps a
    // one-byte code.
    return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n/CMapName /" + name +
           " def\n1 begincodespacerange <0000> <FFFF> endcodespacerange\n" + body +
           "\nendcmap CMapName currentdict /CMap defineresource pop end end";
}

// An embedded CMap whose parent is another embedded CMap: the written CMap holds the parent's
// ranges under its own and uses a predefined CMap only. The collection it writes is the
// descendant's, whose damaged registry (a line break, parentheses, a backslash) goes into the
// program escaped: written as it was, the line break ended the title comment and left the rest
// of the text to be read as the program, which then did not read as a CMap.
TEST(FontWriters, EmbeddedCMapParentsFoldedIn) {
    const std::string program = LiberationSansProgram();
    if (program.empty())
        GTEST_SKIP() << "font not installed";
    // The child maps three codes in the middle of the parent's range, so folding has to cut that
    // range in two; the notdef range does not touch the child and should come through unchanged.
    const std::string parent = "1 begincidrange <0000> <00FF> 0 endcidrange\n1 beginnotdefrange <0100> <01FF> 1 "
                               "endnotdefrange";
    const std::string child = "1 begincidrange <0041> <0043> 100 endcidrange";
    auto cmap = [](const std::string& name, const std::string& use, const std::string& body) {
        return StreamBody(std::string("/Type /CMap /CMapName /") + name + " " + kIdentityInfo + use,
                          CMapProgram(name, body));
    };
    // Objects 15 to 20: a child over an embedded parent, a child over an embedded parent that
    // uses Identity-H, and a child over an embedded parent for the font of a damaged collection.
    const std::vector<std::string> extra = {
        cmap("ChildA", " /UseCMap 16 0 R", child), cmap("ParentA", "", parent),
        cmap("ChildB", " /UseCMap 18 0 R", child), cmap("ParentB", " /UseCMap /Identity-H", parent),
        cmap("ChildC", " /UseCMap 20 0 R", child), cmap("ParentC", "", parent)};
    std::string damaged = CIDFontType2("/CIDToGIDMap /Identity");
    // Replaces the seven characters of "(Adobe)" in the descendant only; the CMap streams of this
    // font keep the regular registry, so the text in the written program can only come from the
    // descendant.
    damaged.replace(damaged.find("(Adobe)"), 7, "(Ado\\(be\\)\nX\\\\)");
    const std::vector<std::pair<std::string, std::string>> fonts = {
        {"<< /Type /Font /Subtype /Type0 /BaseFont /FoldA /Encoding 15 0 R /DescendantFonts [DESCENDANT] >>",
         CIDFontType2("/CIDToGIDMap /Identity")},
        {"<< /Type /Font /Subtype /Type0 /BaseFont /FoldB /Encoding 17 0 R /DescendantFonts [DESCENDANT] >>",
         CIDFontType2("/CIDToGIDMap /Identity")},
        {"<< /Type /Font /Subtype /Type0 /BaseFont /FoldC /Encoding 19 0 R /DescendantFonts [DESCENDANT] >>",
         damaged},
    };
    const std::vector<std::string> bodies = Type0FontObjects(program, fonts, extra);
    // The references 15 to 20 are written out in the texts above. This stops the test if a font or
    // an object is added without changing them.
    ASSERT_EQ(bodies.size(), 20u);
    const SConverted converted = ConvertObjects(bodies, "cmapfold", "pdfa-2b");
    EXPECT_NE(converted.log.find("has been successful"), std::string::npos) << converted.log;
    // The parent maps code n to CID n, so what is left of it goes on at its own CIDs: 0x0000 to
    // 0x0040 from 0, and 0x0044 to 0x00FF from 68, which is 0x44. Between them stand the child's
    // codes 0x0041 to 0x0043 from CID 100.
    const std::vector<std::string> folded = {"3 begincidrange", "  <0000> <0040> 0", "  <0041> <0043> 100",
                                             "  <0044> <00FF> 68", "endcidrange", "1 beginnotdefrange",
                                             "  <0100> <01FF> 1", "endnotdefrange"};
    struct SCase {
        const char* font;
        const char* use;      // the /UseCMap entry written, or null for none
        const char* useLine; // the usecmap line of the program, or null
        const char* registry; // the Registry line of the program
    };
    const char* const kAdobe = "  /Registry (Adobe) def";
    // FoldB keeps a reference to Identity-H, since that parent is predefined and need not be
    // folded in. In FoldC the parentheses and the backslash are escaped and the line break has
    // become a question mark, so the entry stays on one line.
    const SCase cases[] = {{"FoldA", nullptr, nullptr, kAdobe},
                           {"FoldB", "/UseCMap /Identity-H ", "/Identity-H usecmap", kAdobe},
                           {"FoldC", nullptr, nullptr, "  /Registry (Ado\\(be\\)?X\\\\) def"}};
    for (const SCase& c : cases) {
        const std::string font =
            QdfObject(converted.qdf, ObjectHolding(converted.qdf, std::string("/BaseFont /") + c.font + "\n"));
        const std::string number = ReferenceOf(font, "/Encoding");
        const std::string stream = QdfObject(converted.qdf, number);
        // Only the expected /UseCMap, and the usecmap line only with it ("" is always found).
        EXPECT_EQ(stream.find("/UseCMap") != std::string::npos, c.use != nullptr) << stream;
        EXPECT_NE(stream.find(c.use != nullptr ? c.use : ""), std::string::npos) << stream;
        // Prints the decoded data of the stream. The number was found in the QDF text, so the QDF
        // file has to be the one asked.
        const std::string data =
            tooltest::Shell("qpdf --show-object=" + number + " --filtered-stream-data '" + converted.qdfPath + "'").m_out;
        // The list starts after the code space section and ends at "endcmap", so any further range
        // or block would show up as a difference.
        EXPECT_EQ(LinesBetween(data, "endcodespacerange", "endcmap"), folded) << c.font << "\n" << data;
        EXPECT_EQ(data.find("usecmap") != std::string::npos, c.useLine != nullptr) << data;
        EXPECT_NE(data.find(c.useLine != nullptr ? std::string("\n") + c.useLine + "\n" : ""), std::string::npos)
            << data;
        // The line breaks on both sides make this a match of the whole line, so a registry with
        // more text before or after it fails.
        EXPECT_NE(data.find(std::string("\n") + c.registry + "\n"), std::string::npos) << data;
    }
    RemoveConverted(converted);
}

TEST(FontWriters, EmbeddedCMapTwoByteCodesUnderOneByteCodesLeftOut) {
    const std::string program = LiberationSansProgram();
    if (program.empty())
        GTEST_SKIP() << "font not installed";
    // The child maps the one-byte code 0x41, the parent it uses the two-byte codes led by 0x41
    // and 0x42: folded into one program, the codes led by 0x41 are never read and go, reported.
    auto cmap = [](const std::string& name, const std::string& use, const std::string& body) {
        return StreamBody(std::string("/Type /CMap /CMapName /") + name + " " + kIdentityInfo + use,
                          CMapProgram(name, body));
    };
    // Objects 9 and 10: the child and its parent.
    const std::vector<std::string> extra = {
        cmap("ChildC", " /UseCMap 10 0 R", "1 begincidrange <41> <41> 36 endcidrange"),
        cmap("ParentC", "", "1 begincidrange <4100> <42FF> 1 endcidrange")};
    const std::vector<std::pair<std::string, std::string>> fonts = {
        {"<< /Type /Font /Subtype /Type0 /BaseFont /LeadC /Encoding 9 0 R /DescendantFonts [DESCENDANT] >>",
         CIDFontType2("/CIDToGIDMap /Identity")},
    };
    const std::vector<std::string> bodies = Type0FontObjects(program, fonts, extra);
    // The texts above refer to objects 9 and 10, which holds for one font only: five fixed
    // objects, three for the font, then the two CMaps.
    ASSERT_EQ(bodies.size(), 10u);
    const SConverted converted = ConvertObjects(bodies, "cmaplead", "pdfa-2b");
    EXPECT_NE(converted.log.find("has been successful"), std::string::npos) << converted.log;
    // The conversion still succeeds, but the codes dropped must be reported in the log.
    EXPECT_NE(converted.log.find("Format error in CMap: Code space ranges must not be conflicting."),
              std::string::npos)
        << converted.log;
    const std::string font = QdfObject(converted.qdf, ObjectHolding(converted.qdf, "/BaseFont /LeadC\n"));
    const std::string number = ReferenceOf(font, "/Encoding");
    const std::string data =
        tooltest::Shell("qpdf --show-object=" + number + " --filtered-stream-data '" + converted.qdfPath + "'").m_out;
    // The code space is made from the ranges that are left, not copied from the <0000> <FFFF> of
    // the input. The parent's range starts at 0x4100 with CID 1; the 256 codes led by 0x41 go, but
    // the rest keeps its CIDs, so 0x4200 has 1 + 256 = 257.
    const std::vector<std::string> expected = {"2 begincodespacerange", "  <41> <41>", "  <4200> <42FF>",
                                               "endcodespacerange", "1 begincidrange", "  <41> <41> 36",
                                               "endcidrange", "1 begincidrange", "  <4200> <42FF> 257",
                                               "endcidrange"};
    // Starts at the /WMode line, and not after the code space as in the test before, because here
    // the code space section is part of what is checked.
    EXPECT_EQ(LinesBetween(data, "/WMode 0 def", "endcmap"), expected) << data;
    RemoveConverted(converted);
}

} // namespace fontwriters
