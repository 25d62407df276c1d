// Character maps of TrueType programs: the glyph range list and the subtables it
// writes, choosing, converting and reducing subtables, the symbolic conversion and the
// Unicode ranges, each read back from the written font by fontTools.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "base/trace.h"
#include "fonts/programs/glyphrangelist.h"
#include "truetype_test_util.h"
#include "../../base/trace_capture.h"

namespace {

using truetypetest::CFixture;
using truetypetest::Lines;
using truetypetest::WriteAndDump;

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct SSegment {
    unsigned start, end;
    int delta;
    unsigned rangeOffset;
};

std::vector<SSegment> Segments(const TTF::CCMap::SRecord& r) {
    std::vector<SSegment> out;
    for (std::size_t i = 0; i < r.GetSegCount(); ++i)
        out.push_back({r.m_aStartCode[i], r.m_aEndCode[i], static_cast<std::uint16_t>(r.m_aIdDelta[i]),
                       r.m_aIdRangeOffset[i]});
    return out;
}

// The (3,1) subtable of DejaVu Sans replaced by the list, written and read back.
std::string RoundTripThroughDejaVu(PDF::CGlyphRangeList& list, const char* name) {
    auto p = truetypetest::ReadFile<PDF::CFontProgramTrueType>(kDejaVu);
    if (!p)
        return "not read";
    TTF::CTTF& m = p->GetModel();
    const int i = p->FindCmap(3, 1);
    if (i < 0)
        return "no (3,1)";
    list.WriteSubtable(m.m_cmap.m_aRecords[static_cast<std::size_t>(i)], 4);
    m.m_cmap.Free();
    const std::string path = truetypetest::Temp(name);
    const auto lines = Lines(WriteAndDump(*p, path), "cmap 3 1 4");
    std::remove(path.c_str());
    return lines.empty() ? "missing" : lines[0];
}

TEST(GlyphRangeList, Format4Layout) {
    {
        // Six codes make a delta segment; two adjacent one-code runs an array segment.
        PDF::CGlyphRangeList list;
        list.Add(72, 72, 60);
        list.Add(65, 70, 36);
        list.Add(71, 71, 50);
        TTF::CCMap::SRecord r;
        ASSERT_TRUE(list.WriteFormat4(r));
        const auto s = Segments(r);
        ASSERT_EQ(s.size(), 3u);
        EXPECT_EQ(s[0].start, 65u);
        EXPECT_EQ(s[0].end, 70u);
        EXPECT_EQ(s[0].delta, 65507);
        EXPECT_EQ(s[0].rangeOffset, 0u);
        EXPECT_EQ(s[1].start, 71u);
        EXPECT_EQ(s[1].end, 72u);
        EXPECT_EQ(s[1].delta, 0);
        EXPECT_EQ(s[1].rangeOffset, 4u); // (0 + 3 - 1) * 2
        EXPECT_EQ(s[2].start, 0xFFFFu);
        EXPECT_EQ(s[2].delta, 1);
        EXPECT_EQ(std::vector<std::uint16_t>(r.m_aGlyphs.begin(), r.m_aGlyphs.end()),
                  (std::vector<std::uint16_t>{50, 60}));
        EXPECT_EQ(RoundTripThroughDejaVu(list, "l1.ttf"), "cmap 3 1 4 41:36 42:37 43:38 44:39 45:40 46:41 47:50 48:60");
    }
    {
        // A run of two codes opens an array segment that takes the next run whole.
        PDF::CGlyphRangeList list;
        list.Add(32, 33, 3);
        list.Add(34, 40, 10);
        TTF::CCMap::SRecord r;
        ASSERT_TRUE(list.WriteSubtable(r, 4));
        const auto s = Segments(r);
        ASSERT_EQ(s.size(), 2u);
        EXPECT_EQ(s[0].start, 32u);
        EXPECT_EQ(s[0].end, 40u);
        EXPECT_EQ(s[0].rangeOffset, 4u);
        EXPECT_EQ(std::vector<std::uint16_t>(r.m_aGlyphs.begin(), r.m_aGlyphs.end()),
                  (std::vector<std::uint16_t>{3, 4, 10, 11, 12, 13, 14, 15, 16}));
        EXPECT_EQ(RoundTripThroughDejaVu(list, "l2.ttf"), "cmap 3 1 4 20:3 21:4 22:10 23:11 24:12 25:13 26:14 27:15 28:16");
    }
    {
        // Code 0xFFFF belongs to the closing segment; an empty list is the closing segment alone.
        PDF::CGlyphRangeList list;
        list.Add(0xFFF0, 0xFFFF, 7);
        TTF::CCMap::SRecord r;
        list.WriteFormat4(r);
        const auto s = Segments(r);
        ASSERT_EQ(s.size(), 2u);
        EXPECT_EQ(s[0].end, 0xFFFEu);
        PDF::CGlyphRangeList empty;
        empty.WriteFormat4(r);
        EXPECT_EQ(Segments(r).size(), 1u);
    }
}

TEST(GlyphRangeList, Format0AndRefusals) {
    TTF::CCMap::SRecord r;
    r.m_nFormat = 4;
    r.m_nPlatformID = 1;
    PDF::CGlyphRangeList wide;
    wide.Add(250, 256, 3);
    EXPECT_FALSE(wide.WriteFormat0(r));
    EXPECT_EQ(r.m_nFormat, 4);
    EXPECT_FALSE(wide.WriteSubtable(r, 6));
    EXPECT_EQ(r.m_nFormat, 4);
    PDF::CGlyphRangeList list;
    list.Add(65, 67, 5);
    ASSERT_TRUE(list.WriteSubtable(r, 0));
    EXPECT_EQ(r.m_nFormat, 0);
    EXPECT_EQ(r.m_nPlatformID, 1);
    ASSERT_EQ(r.m_aGlyphs.size(), 256u);
    EXPECT_EQ(r.m_aGlyphs[64], 0);
    EXPECT_EQ(r.m_aGlyphs[66], 6);
}

TEST(GlyphRangeList, ReplaceCoalesceAndSymbolRanges) {
    PDF::CGlyphRangeList list;
    EXPECT_TRUE(list.IsSymbolRange());
    list.Add(3, 8, 100);
    // A single code inside a run: the run keeps its other codes with their glyphs.
    list.Replace(5, 5, 7, true);
    list.Replace(9, 9, 1, true);
    list.Replace(9, 9, 2, true); // an equal code is replaced
    TTF::CCMap::SRecord r;
    list.WriteFormat4(r);
    for (auto [code, glyph] : std::map<unsigned, unsigned>{{3, 100}, {4, 101}, {5, 7}, {6, 103}, {8, 105}, {9, 2}})
        EXPECT_EQ(r.GetGlyph(code), glyph) << code;

    // Conflicts keep the first run; continuing runs join.
    PDF::CGlyphRangeList c;
    c.Add(10, 12, 1);
    c.Add(11, 11, 9);
    c.Add(13, 14, 4);
    c.Sort();
    c.Coalesce();
    ASSERT_EQ(c.GetCount(), 1);
    EXPECT_EQ(c[0].m_nFirst, 10);
    EXPECT_EQ(c[0].m_nLast, 14);
    EXPECT_EQ(c.Find(11), 2);

    PDF::CGlyphRangeList sym;
    sym.Add(0xF020, 0xF07E, 3);
    EXPECT_TRUE(sym.IsSymbolRange());
    sym.Add(0xF0FF, 0xF100, 3);
    EXPECT_FALSE(sym.IsSymbolRange());
}

TEST(GlyphRangeList, ReadsEveryFormat) {
    CFixture f("read.ttf", "cmaps=1.0.2,3.1.4,0.3.0,3.10.6 twobyte=1");
    ASSERT_TRUE(f);
    const auto& records = f->GetModel().m_cmap.m_aRecords;
    ASSERT_EQ(records.size(), 4u);
    std::map<std::pair<int, int>, std::map<unsigned, unsigned>> maps;
    for (const auto& r : records) {
        PDF::CGlyphRangeList list;
        ASSERT_TRUE(list.ReadSubtable(r));
        std::map<unsigned, unsigned>& m = maps[{r.m_nPlatformID, r.m_nEncodingID}];
        for (int i = 0; i < list.GetCount(); ++i)
            for (unsigned c = list[i].m_nFirst; c <= list[i].m_nLast; ++c)
                if (list.Find(c) != 0)
                    m[c] = static_cast<unsigned>(list.Find(c));
    }
    const std::map<unsigned, unsigned> latin{{0x20, 1}, {0x41, 2}, {0x42, 3}, {0xC4, 4}};
    auto with = [&](unsigned code, unsigned glyph) {
        auto m = latin;
        m[code] = glyph;
        return m;
    };
    EXPECT_EQ(maps[std::make_pair(1, 0)], with(0x8141, 3)); // format 2
    EXPECT_EQ(maps[std::make_pair(3, 1)], with(0x301, 5));  // format 4
    EXPECT_EQ(maps[std::make_pair(0, 3)], latin);           // format 0
    EXPECT_EQ(maps[std::make_pair(3, 10)], latin);          // format 6
    TTF::CCMap::SRecord other;
    other.m_nFormat = 12;
    PDF::CGlyphRangeList list;
    EXPECT_FALSE(list.ReadSubtable(other));
}

// One case of the fixture table: fixture options, what is done to the program, and the
// cmap (and other) lines fontTools reads from the written font.
struct SCase {
    const char* what;
    const char* options;
    std::function<void(PDF::CFontProgramTrueType&)> apply;
    std::vector<std::string> expected; // every line of these prefixes
    std::vector<std::string> prefixes;
};

TEST(CharacterMaps, FixtureFontsReadBackByFontTools) {
    const std::string uni = "20:1 41:2 42:3 C4:4 301:5", mac = "20:1 41:2 42:3 C4:4";
    auto drop = [](PDF::CFontProgramTrueType& p) { p.GetModel().m_cmap.Free(); };
    const SCase cases[] = {
        {"Normalize relabels (0,3) beside (1,0)", "cmaps=0.3.4,1.0.0",
         [&](PDF::CFontProgramTrueType& p) {
             p.Normalize();
             EXPECT_EQ(p.SelectCmap(false), 0);
         },
         {"cmap 3 1 4 " + uni, "cmap 1 0 0 " + mac}, {"cmap "}},
        {"Normalize leaves a lone (0,3)", "cmaps=0.3.4",
         [&](PDF::CFontProgramTrueType& p) {
             p.Normalize();
             EXPECT_EQ(p.SelectCmap(false), 0);
             drop(p);
         },
         {"cmap 0 3 4 " + uni}, {"cmap "}},
        {"SelectCmap converts a (3,1) format 2", "cmaps=3.1.2",
         [&](PDF::CFontProgramTrueType& p) {
             EXPECT_EQ(p.SelectCmap(false), 0);
             EXPECT_EQ(p.GetModel().m_cmap.m_aRecords[0].m_nFormat, 4);
             drop(p);
         },
         {"cmap 3 1 4 " + uni}, {"cmap "}},
        {"SelectCmap keeps a two-byte (1,0) format 2", "cmaps=1.0.2 twobyte=1",
         [&](PDF::CFontProgramTrueType& p) {
             EXPECT_EQ(p.SelectCmap(false), 0);
             EXPECT_EQ(p.GetModel().m_cmap.m_aRecords[0].m_nFormat, 2);
             drop(p);
         },
         {"cmap 1 0 2 " + mac + " 8141:3"}, {"cmap "}},
        {"ReduceCMaps 2 keeps (3,1) and the Windows names 1 to 6 of 0x409", "cmaps=1.0.0,3.1.4 extranames=1",
         [&](PDF::CFontProgramTrueType& p) { EXPECT_TRUE(p.ReduceCMaps(2)); },
         {"cmap 3 1 4 " + uni, "name 3 1 409", "name 3 2 409", "name 3 6 409"}, {"cmap ", "name "}},
        // A (3,1) format 2 whose subheaders were lost (a damaged table) maps no code: viewers map
        // with the (1,0) subtable, which is the one kept; the broken one is not written.
        {"ReduceCMaps 2 passes over a (3,1) format 2 that maps no code", "cmaps=1.0.0,3.1.2",
         [&](PDF::CFontProgramTrueType& p) {
             for (TTF::CCMap::SRecord& r : p.GetModel().m_cmap.m_aRecords)
                 if (r.m_nPlatformID == 3 && r.m_nFormat == 2)
                     r.m_aSubHeaders.clear();
             EXPECT_TRUE(p.ReduceCMaps(2));
         },
         {"cmap 1 0 0 " + mac}, {"cmap "}},
        {"ReduceCMaps 0 removes cmap and name", "cmaps=1.0.0,3.1.4",
         [&](PDF::CFontProgramTrueType& p) { EXPECT_TRUE(p.ReduceCMaps(0)); },
         {}, {"cmap ", "name ", "table cmap", "table name"}},
        {"ReduceCMaps 4 moves (3,0) codes into the F0 area", "cmaps=3.0.4,3.1.4 symplain=1",
         [&](PDF::CFontProgramTrueType& p) { EXPECT_TRUE(p.ReduceCMaps(4)); },
         {"cmap 3 0 4 F020:1 F041:2 F042:3 F0C4:4"}, {"cmap "}},
        {"ReduceCMaps 4 leaves F0 codes", "cmaps=3.0.4",
         [&](PDF::CFontProgramTrueType& p) { EXPECT_TRUE(p.ReduceCMaps(4)); },
         {"cmap 3 0 4 F020:1 F041:2 F042:3 F0C4:4"}, {"cmap "}},
        {"ReduceCMaps 6 keeps both uses", "cmaps=1.0.0,3.0.4,3.1.4",
         [&](PDF::CFontProgramTrueType& p) { EXPECT_TRUE(p.ReduceCMaps(6)); },
         {"cmap 3 0 4 F020:1 F041:2 F042:3 F0C4:4", "cmap 3 1 4 " + uni}, {"cmap "}},
        {"SetSymbolic moves a Unicode map", "cmaps=3.1.4",
         [&](PDF::CFontProgramTrueType& p) { EXPECT_TRUE(p.SetSymbolic(true)); },
         {"cmap 3 0 4 F001:5 F020:1 F041:2 F042:3 F0C4:4", "os2 F001 F0C4 F020"}, {"cmap ", "os2 "}},
        {"SetSymbolic relabels a Macintosh format 0", "cmaps=1.0.0",
         [&](PDF::CFontProgramTrueType& p) { EXPECT_TRUE(p.SetSymbolic(true)); },
         {"cmap 3 0 0 " + mac}, {"cmap "}},
        {"SetSymbolic false changes nothing", "cmaps=3.0.4",
         [&](PDF::CFontProgramTrueType& p) {
             EXPECT_TRUE(p.SetSymbolic(false));
             drop(p);
         },
         {"cmap 3 0 4 F020:1 F041:2 F042:3 F0C4:4"}, {"cmap "}},
    };
    int n = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CFixture f("case" + std::to_string(n++) + ".ttf", c.options);
        ASSERT_TRUE(f);
        c.apply(*f);
        const std::string dump = WriteAndDump(*f, f.Path() + ".out");
        std::vector<std::string> got;
        for (const std::string& prefix : c.prefixes)
            for (const std::string& line : Lines(dump, prefix))
                got.push_back(line);
        std::vector<std::string> expected = c.expected;
        // A line may start with several of the prefixes.
        std::sort(got.begin(), got.end());
        got.erase(std::unique(got.begin(), got.end()), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected) << dump;
    }
}

TEST(CharacterMaps, SetSymbolicOfAFormat6MapGivesFormat4) {
    CFixture f("sym6.ttf", "cmaps=3.1.6");
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->SetSymbolic(true));
    const auto& r = f->GetModel().m_cmap.m_aRecords[0];
    EXPECT_EQ(r.m_nFormat, 4);
    EXPECT_EQ(r.m_nEncodingID, 0);
    const unsigned short* map = f->GetCodeToGlyphMap(256, true, nullptr);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map[0x41], 2);
    EXPECT_EQ(map[0xC4], 4);
}

// Unicode ranges: every code point of fontTools' best cmap is found in the first list
// with its glyph; the second list is sorted, without overlaps, and maps back.
TEST(CharacterMaps, UnicodeRangesAgreeWithFontTools) {
    auto p = truetypetest::ReadFile<PDF::CFontProgramTrueType>(kDejaVu);
    ASSERT_NE(p, nullptr);
    PDF::CToUnicode::CRangeList forward, reverse;
    ASSERT_TRUE(p->GetUnicodeRanges(forward, reverse));
    std::istringstream oracle(truetypetest::Shell("/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR
                                                  "/truetype_oracle.py' '" + std::string(kDejaVu) + "'"));
    std::string kind;
    int checked = 0, failures = 0;
    std::map<unsigned, unsigned> cmap;
    while (oracle >> kind) {
        if (kind != "U") {
            std::string rest;
            std::getline(oracle, rest);
            continue;
        }
        unsigned u, g;
        oracle >> u >> g;
        if (u == 0 || g == 0)
            continue;
        cmap[u] = g;
        const int i = forward.Find(static_cast<unsigned short>(u));
        const unsigned ours = i < 0 ? 0xFFFFFFFF : forward[i].m_nValue + (u - forward[i].m_nFirst);
        if (ours != g && ++failures < 5)
            ADD_FAILURE() << "U+" << std::hex << u << std::dec << ": " << ours << ", fontTools " << g;
        ++checked;
    }
    EXPECT_GT(checked, 3000);
    ASSERT_GT(reverse.GetCount(), 0);
    for (int i = 0; i < reverse.GetCount(); ++i) {
        const PDF::SCodeRange& e = reverse[i];
        if (i > 0) {
            EXPECT_GT(e.m_nFirst, reverse[i - 1].m_nLast);
        }
        EXPECT_EQ(cmap[e.m_nValue], e.m_nFirst);
    }
}

// The characters above the basic plane, which only the font's format 12 subtables map, reach
// the glyphs fontTools finds for them; values the font does not map reach none, and values of
// the basic plane among them their glyphs as before.
TEST(CharacterMaps, CodePointsAboveTheBasicPlaneAgreeWithFontTools) {
    auto p = truetypetest::ReadFile<PDF::CFontProgramTrueType>(kDejaVu);
    ASSERT_NE(p, nullptr);
    std::istringstream oracle(truetypetest::Shell(
        "/usr/bin/python3 -c 'import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\n"
        "index = {n: i for i, n in enumerate(f.getGlyphOrder())}\n"
        "for u, n in sorted(f.getBestCmap().items()):\n    print(u, index[n])' '" +
        std::string(kDejaVu) + "'"));
    std::map<char32_t, unsigned> expected;
    unsigned u, g;
    while (oracle >> u >> g)
        expected[u] = g;
    std::vector<char32_t> values;
    for (const auto& [c, glyph] : expected)
        if (c > 0xFFFF) {
            values.push_back(c);
            if (expected.count(c + 1) == 0)
                values.push_back(c + 1);
        }
    ASSERT_GT(values.size(), 500u);
    values.push_back(U'A');
    values.push_back(0x10FFFF);
    const std::vector<unsigned short> glyphs = p->GetGlyphsOfCodePoints(static_cast<int>(values.size()), values.data());
    ASSERT_EQ(glyphs.size(), values.size());
    int failures = 0;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const auto at = expected.find(values[k]);
        const unsigned want = at != expected.end() ? at->second : 0xFFFF;
        if (glyphs[k] != want && ++failures < 5)
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(values[k]) << std::dec << ": " << glyphs[k]
                          << ", fontTools " << want;
    }
    EXPECT_EQ(failures, 0);
}

TEST(CharacterMaps, SymbolicRangesAndCodePages) {
    CFixture sym("symranges.ttf", "cmaps=3.0.4");
    ASSERT_TRUE(sym);
    PDF::CToUnicode::CRangeList forward, reverse;
    ASSERT_TRUE(sym->GetUnicodeRanges(forward, reverse));
    const int i = forward.Find(0xF041);
    ASSERT_GE(i, 0);
    EXPECT_EQ(forward[i].m_nValue + (0xF041 - forward[i].m_nFirst), 2);
    const unsigned short* glyphToCode = sym->GetGlyphToCodeMap();
    ASSERT_NE(glyphToCode, nullptr);
    EXPECT_EQ(glyphToCode[2], 0x41);

    // Without OS/2 code pages the ranges give them.
    CFixture plain("codepages.ttf", "os2=0");
    ASSERT_TRUE(plain);
    unsigned range1 = 0, range2 = 0;
    EXPECT_TRUE(plain->GetCodePageRange(range1, range2));
    EXPECT_NE(range1 & 1u, 0u); // Latin 1
    EXPECT_EQ(range2, 0u);
}

// A non-symbolic font's code whose name the Unicode subtable cannot resolve (no_break_space, a
// name without a Unicode) takes the glyph of the code in the (1,0) subtable; a code whose name
// resolves to a Unicode the subtable lacks, or maps past the glyphs (a damaged subtable), keeps
// none: viewers draw .notdef for it, not the glyph of the code in the (1,0) subtable.
TEST(CharacterMaps, CodeOfAResolvedNameTakesNoGlyphFromTheMacSubtable) {
    for (const bool bPastTheGlyphs : {false, true}) {
        SCOPED_TRACE(bPastTheGlyphs ? "mapped past the glyphs" : "missing");
        auto p = truetypetest::ReadFile<PDF::CFontProgramTrueType>(kDejaVu);
        ASSERT_TRUE(p);
        TTF::CTTF& m = p->GetModel();
        const int i = p->FindCmap(3, 1);
        const int mac = p->FindCmap(1, 0);
        ASSERT_GE(i, 0);
        ASSERT_GE(mac, 0);
        const unsigned nA = m.m_cmap.m_aRecords[static_cast<std::size_t>(i)].GetGlyph('A');
        const unsigned nMac160 = m.m_cmap.m_aRecords[static_cast<std::size_t>(mac)].GetGlyph(160);
        const unsigned nMac214 = m.m_cmap.m_aRecords[static_cast<std::size_t>(mac)].GetGlyph(214);
        ASSERT_NE(nMac160, 0u);
        ASSERT_NE(nMac214, 0u);
        PDF::CGlyphRangeList list;
        list.Add('A', 'A', nA);
        if (bPastTheGlyphs)
            list.Add(0xD6, 0xD6, static_cast<unsigned>(p->GetGlyphCount()) + 100);
        list.WriteSubtable(m.m_cmap.m_aRecords[static_cast<std::size_t>(i)], 4);
        m.m_cmap.Free();
        // (No glyph names in the post table.)
        m.m_post.m_nVersion = TTF::CPost::kVersion30;
        p->Clear();
        const char* names[256] = {};
        names['A'] = "A";
        names[160] = "no_break_space";
        names[214] = "Odieresis";
        const unsigned short* map = p->GetCodeToGlyphMap(256, false, names);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map['A'], nA);
        EXPECT_EQ(map[160], nMac160);
        EXPECT_EQ(map[214], 0xFFFF);
    }
}

} // namespace

namespace {

// The traces of a conversion, a refusal and a conflict.
TEST(CharacterMaps, Traces) {
    pdfa_test::CTraceCapture trace;
    {
        CFixture f("trace2.ttf", "cmaps=3.1.2");
        ASSERT_TRUE(f);
        f->SelectCmap(false);
        CFixture g("trace3.ttf", "cmaps=3.0.4");
        ASSERT_TRUE(g);
        g->SetSymbolic(false);
        PDF::CGlyphRangeList list;
        list.Add(0x41, 0x41, 3);
        list.Add(0x41, 0x41, 4);
        TTF::CCMap::SRecord r;
        list.WriteFormat4(r);
    }
    const std::string text = trace.Text();
    for (const char* line : {"Converted cmap platform 3 / encoding 1 format 2 to format 4.",
                             "Unable to convert to non-symbolic font.", "Conflicting mapping 0x0041: 0x000"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

} // namespace
