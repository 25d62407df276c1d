// Merging subsets of one TrueType font, checked by fontTools against the original font.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fonts/programs/opentypeprogram.h"
#include "truetype_test_util.h"

namespace {

using truetypetest::ReadFile;
using truetypetest::Shell;
using truetypetest::Temp;

// Builds small subset fonts with Python scripts, merges the second into the first in memory, and
// judges the written result. Merge changes the program it is called on and returns 1 when it added
// glyphs, 2 when there was nothing to add and 0 when it refused. Successful merges are written out
// and read by the oracle script; refused ones are compared byte for byte with the program as
// written before the call. Because of that change, each case starts from a freshly read pair.
// CSubset ties one such program to its temporary file, which is deleted with the object.
class CSubset {
public:
    // The text stands between single quotes in a shell command, so it must not contain one. If the
    // font cannot be read, m_program is null; tests assert the object before they use the arrow
    // operator.
    CSubset(const std::string& name, const std::string& text) : m_path(Temp(name)) {
        Shell("/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/merge_oracle.py' subset '" + m_path + "' '" + text + "'");
        m_program = ReadFile<PDF::CFontProgramTrueType>(m_path);
    }
    // The unique_ptr member rules out copying and this destructor suppresses the implicit move, so
    // one object alone removes the file.
    ~CSubset() { std::remove(m_path.c_str()); }
    PDF::CFontProgramTrueType* operator->() const { return m_program.get(); }
    PDF::CFontProgramTrueType* Get() const { return m_program.get(); }
    explicit operator bool() const { return m_program != nullptr; }

private:
    std::string m_path;
    std::unique_ptr<PDF::CFontProgramTrueType> m_program;
};

// Returns what the script printed, without trailing newlines. Its error output is included, so a
// failed expectation shows the script's own message.
std::string Check(PDF::CFontProgramTrueType& program, const std::string& text) {
    const std::string path = Temp("merged.ttf");
    const std::string bytes = programtest::WriteProgram(program);
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::string out = Shell("/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/merge_oracle.py' check '" + path + "' '" +
                            text + "' 2>&1");
    std::remove(path.c_str());
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

TEST(TrueTypeMerge, TwoSubsetsSharingGlyphsMerge) {
    CSubset a("a.ttf", "Hello"), b("b.ttf", "World");
    ASSERT_TRUE(a && b);
    const int before = a->GetGlyphCount();
    EXPECT_EQ(a->Merge(b.Get(), 0), 1);
    EXPECT_GT(a->GetGlyphCount(), before);
    // The script's count is of characters, repeats included: HelloWorld has 10, though only 7 are
    // distinct.
    EXPECT_EQ(Check(*a.Get(), "HelloWorld"), "ok 10");
}

TEST(TrueTypeMerge, SubsetIntoItselfAddsNothing) {
    CSubset a("self-a.ttf", "Hello"), b("self-b.ttf", "Hello");
    ASSERT_TRUE(a && b);
    const int before = a->GetGlyphCount();
    // Both subsets come from the same text, so every glyph is already present: the result is 2,
    // not 1, and the glyph count stays.
    EXPECT_EQ(a->Merge(b.Get(), 0), 2);
    EXPECT_EQ(a->GetGlyphCount(), before);
}

TEST(TrueTypeMerge, MissingComponentIsPulledIn) {
    // The bytes c3 a9 are é in UTF-8. The letter b is in both subsets and gives the merge its
    // common glyph; é is only in the second.
    CSubset a("comp-a.ttf", "ab"), b("comp-b.ttf", "b\xc3\xa9");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Merge(b.Get(), 0), 1);
    // Three characters, although the string has four bytes.
    EXPECT_EQ(Check(*a.Get(), "ab\xc3\xa9"), "ok 3");
}

TEST(TrueTypeMerge, AbortsLeaveTheFontUnchanged) {
    struct SCase {
        const char* name;
        const char* textB;
        unsigned flags;
        // Alters the second program in memory before the merge; null leaves it as read.
        void (*spoil)(PDF::CFontProgramTrueType&);
    } cases[] = {
        {"fpgm one byte off", "Hello", 0,
         [](PDF::CFontProgramTrueType& p) { p.GetModel().m_fpgm.m_pData[0] ^= 1; }},
        {"fpgm length", "Hello", 0,
         [](PDF::CFontProgramTrueType& p) { p.GetModel().m_fpgm.m_nSize -= 1; }},
        {"glyph index in strict mode", "World", 1, nullptr},
        {"different glyph for a shared code", "Hello", 0,
         [](PDF::CFontProgramTrueType& p) {
             auto& m = p.GetModel().m_hmtx.m_aMetrics;
             // Every advance differs by one unit, so no glyph the two fonts share compares equal.
             for (auto& e : m)
                 e.m_nAdvance += 1;
         }},
        {"nothing shared with outlines", " ", 0, nullptr},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSubset a("abort-a.ttf", "Hello"), b("abort-b.ttf", c.textB);
        ASSERT_TRUE(a && b);
        if (c.spoil != nullptr)
            c.spoil(*b.Get());
        // Taken after the second font is spoiled and right before the merge, so any difference
        // afterwards comes from Merge itself. "Hello" with "World" merges under flags 0 in the
        // first test; here flag 1 alone turns it into a refusal.
        const std::string before = programtest::WriteProgram(*a.Get());
        EXPECT_EQ(a->Merge(b.Get(), c.flags), 0);
        EXPECT_EQ(programtest::WriteProgram(*a.Get()), before);
    }
}

// A format 0 character map holds one-byte glyph indexes: a glyph the merge would append at
// index 300 cannot be mapped, so the merge stops; with 200 glyphs it goes on.
TEST(TrueTypeMerge, FormatZeroByteOverflowAborts) {
    const std::string fixture = "/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/format0_fixture.py' ";
    struct SCase {
        int glyphs;
        int result;
    } cases[] = {{300, 0}, {200, 1}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.glyphs);
        const std::string pa = Temp("f0-a.ttf"), pb = Temp("f0-b.ttf");
        Shell(fixture + "'" + pa + "' " + std::to_string(c.glyphs) + " 65=A 2>&1");
        // Code 65 is common to both fonts; code 66 is what the merge has to add.
        Shell(fixture + "'" + pb + "' " + std::to_string(c.glyphs) + " 65=A 66=B 2>&1");
        auto a = ReadFile<PDF::CFontProgramTrueType>(pa);
        auto b = ReadFile<PDF::CFontProgramTrueType>(pb);
        std::remove(pa.c_str());
        std::remove(pb.c_str());
        ASSERT_TRUE(a && b);
        const std::string before = programtest::WriteProgram(*a);
        // With 200 glyphs the new one gets index 200, which fits a byte, and the count becomes
        // 201. Index 300 exceeds 255, and the first font must then stay byte for byte as it was.
        EXPECT_EQ(a->Merge(b.get(), 0), c.result);
        if (c.result == 0)
            EXPECT_EQ(programtest::WriteProgram(*a), before);
        else
            EXPECT_EQ(a->GetGlyphCount(), c.glyphs + 1);
    }
}

// Makes glyph x (202) of the chain font use glyph y (203), which uses x.
void MakeCycle(PDF::CFontProgramTrueType& p) {
    // Patches the glyph data directly, so glyph 202 must already be a composite.
    TTF::CTTF& font = p.GetModel();
    const unsigned char* loca = font.m_loca.m_pData;
    // The loca table is big-endian. Its long format stores byte offsets in four bytes, its short
    // format half the offset in two: a short entry of 0x0100 means byte 512.
    const std::uint32_t x = font.m_head.m_nIndexToLocFormat == 1
                                ? (std::uint32_t(loca[4 * 202]) << 24 | std::uint32_t(loca[4 * 202 + 1]) << 16 |
                                   std::uint32_t(loca[4 * 202 + 2]) << 8 | loca[4 * 202 + 3])
                                : 2 * (std::uint32_t(loca[2 * 202]) << 8 | loca[2 * 202 + 1]);
    // A composite glyph has a 10-byte header and then two bytes of component flags, so the first
    // component's glyph index is at bytes 12 and 13. 203 fits the low byte.
    font.m_glyf.m_pData[x + 12] = 0;
    font.m_glyf.m_pData[x + 13] = 203;
}

TEST(TrueTypeMerge, ComparisonEndsOnCyclesAndDeepChains) {
    const std::string path = Temp("chain.ttf");
    Shell("/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/composite_fixture.py' '" + path + "' 200");
    auto a = ReadFile<PDF::CFontProgramTrueType>(path);
    auto b = ReadFile<PDF::CFontProgramTrueType>(path);
    std::remove(path.c_str());
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->GetGlyphCount(), 204);
    // One entry per glyph, -1 while unmatched. CompareGlyphs records the matches it makes on the
    // way, as the check of map[4] after comparing glyph 5 shows.
    std::vector<int> map(204, -1);
    map[0] = 0;
    EXPECT_TRUE(a->CompareGlyphs(5, *b, 5, map, true));
    EXPECT_EQ(map[4], 4);
    // Matches from the previous call are cleared so that they cannot influence the next one.
    std::fill(map.begin(), map.end(), -1);
    EXPECT_FALSE(a->CompareGlyphs(201, *b, 201, map, true)); // deeper than the bound
    MakeCycle(*a);
    // Both fonts get the same cycle, so their data never differ and the comparison has to end by
    // its own limit.
    MakeCycle(*b);
    std::fill(map.begin(), map.end(), -1);
    EXPECT_FALSE(a->CompareGlyphs(202, *b, 202, map, true));
    EXPECT_EQ(a->Merge(b.get(), 0), 0);
}

TEST(TrueTypeMerge, CFFBasedOpenTypeSubsetsMerge) {
    const char* const nimbus = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
    const std::string pa = Temp("otf-a.otf"), pb = Temp("otf-b.otf"), merged = Temp("otf-merged.otf");
    const std::string oracle = "/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/merge_oracle.py' ";
    Shell(oracle + "subset '" + pa + "' 'Hello' '" + nimbus + "' 2>/dev/null");
    Shell(oracle + "subset '" + pb + "' 'World' '" + nimbus + "' 2>/dev/null");
    auto a = ReadFile<PDF::CFontProgramOpenType>(pa);
    auto b = ReadFile<PDF::CFontProgramOpenType>(pb);
    std::remove(pa.c_str());
    std::remove(pb.c_str());
    ASSERT_TRUE(a && b);
    const int before = a->GetGlyphCount();
    EXPECT_EQ(a->Merge(b.get(), 0), 1);
    EXPECT_GT(a->GetGlyphCount(), before);
    const std::string bytes = programtest::WriteProgram(*a);
    if (std::FILE* f = std::fopen(merged.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // The script needs the source font as an extra argument, which Check does not pass, so it is
    // called directly and the newline stays in the output.
    EXPECT_EQ(Shell(oracle + "check '" + merged + "' 'HelloWorld' '" + nimbus + "' 2>&1"), "ok 10\n");
    std::remove(merged.c_str());
}

TEST(TrueTypeMerge, OpenTypeWithVerticalOriginsIsNotMerged) {
    const char* const nimbus = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
    const std::string pa = Temp("vorg-a.otf"), pb = Temp("vorg-b.otf");
    const std::string oracle = "/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/merge_oracle.py' ";
    Shell(oracle + "subset '" + pa + "' 'Hello' '" + nimbus + "' 2>/dev/null");
    Shell(oracle + "subset '" + pb + "' 'World' '" + nimbus + "' 2>/dev/null");
    // A VORG table in the one or the other font.
    const std::string vorg = "/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont, newTable; "
                             "f = TTFont(sys.argv[1]); v = newTable('VORG'); v.majorVersion = 1; "
                             "v.minorVersion = 0; v.defaultVertOriginY = 880; v.VOriginRecords = {}; "
                             "f['VORG'] = v; f.save(sys.argv[2])\" ";
    // The table goes into copies; the plain subsets are kept for the mixed pairs and for the
    // control merge at the end.
    const std::string pav = Temp("vorg-av.otf"), pbv = Temp("vorg-bv.otf");
    Shell(vorg + "'" + pa + "' '" + pav + "' 2>/dev/null");
    Shell(vorg + "'" + pb + "' '" + pbv + "' 2>/dev/null");
    // One font of each pair has the table, so its presence on either side has to be enough for a
    // refusal.
    const std::pair<std::string, std::string> cases[] = {{pav, pb}, {pa, pbv}};
    for (const auto& [first, second] : cases) {
        SCOPED_TRACE(first + " + " + second);
        auto a = ReadFile<PDF::CFontProgramOpenType>(first);
        auto b = ReadFile<PDF::CFontProgramOpenType>(second);
        ASSERT_TRUE(a && b);
        const std::string before = programtest::WriteProgram(*a);
        EXPECT_EQ(a->Merge(b.get(), 0), 0);
        EXPECT_EQ(programtest::WriteProgram(*a), before);
    }
    // Without VORG the same subsets merge.
    auto a = ReadFile<PDF::CFontProgramOpenType>(pa);
    auto b = ReadFile<PDF::CFontProgramOpenType>(pb);
    ASSERT_TRUE(a && b);
    // Shows that the table caused the refusals above and not the subsets themselves.
    EXPECT_EQ(a->Merge(b.get(), 0), 1);
    // Removed only now because the plain files are read more than once.
    for (const std::string& p : {pa, pb, pav, pbv})
        std::remove(p.c_str());
}

// DejaVu Sans has TrueType outlines and Nimbus Sans has CFF ones. The test is skipped, not failed,
// where either font cannot be read.
TEST(TrueTypeMerge, OpenTypeOutlineKindsMustAgree) {
    auto ttf = ReadFile<PDF::CFontProgramOpenType>("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    auto otf = ReadFile<PDF::CFontProgramOpenType>("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf");
    if (!ttf || !otf)
        GTEST_SKIP() << "OpenType programs not readable here";
    EXPECT_EQ(ttf->Merge(otf.get(), 0), 0);
}

} // namespace
