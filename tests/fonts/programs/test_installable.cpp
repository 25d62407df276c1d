// Installable TrueType programs written for a PDF font, and the distinct Unicode values
// given to the codes of simple and composite fonts. The PDF font is a stand-in view;
// the written fonts are read back by fontTools.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fonts/programs/uniqueunicodes.h"
#include "text/cmaps/cmapencoding.h"
#include "installable_test_util.h"
#include "truetype_test_util.h"

namespace {

using truetypetest::CFixture;
using truetypetest::Lines;
using installabletest::CFontStandIn;
using installabletest::Encoding;

// Writes the program for the font and answers what fontTools reads of it.
std::string WriteFor(PDF::CFontProgramTrueType& program, PDF::IFontView& font, bool adapt, bool rebuild,
                     const std::string& path) {
    // The program is written through a buffer into memory and then copied to a file, because the
    // Python script takes a path. The file is removed before returning, so a caller has just the
    // dump to look at.
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream());
    {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(memory.Get()));
        // Flush is reached only after a successful write, and without it the tail of the font
        // could still sit in the buffer. "not written" holds no cmap or metrics line, so the
        // expectations of the tests fail and print it.
        if (!program.WriteInstallable(out.Get(), &font, "font.ttf", adapt, rebuild) || !out->Flush())
            return "not written";
    }
    std::string bytes(static_cast<std::size_t>(memory->GetLength()), '\0');
    // Writing leaves the stream at its end; it has to go back to the start before the bytes can be
    // read.
    memory->Reset();
    memory->Read(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    const std::string dump =
        truetypetest::Shell("/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/installable_oracle.py' '" + path + "' 2>&1");
    std::remove(path.c_str());
    return dump;
}

// hhea ascender = head yMax and usWinDescent = -yMin in every adapted font.
void ExpectAlignedMetrics(const std::string& dump) {
    const auto lines = Lines(dump, "metrics ");
    // A fatal failure here leaves this helper but not the calling test, which runs on.
    ASSERT_EQ(lines.size(), 1u) << dump;
    int ascender = 0, yMax = 0, winDescent = 0, yMin = 0;
    // The four numbers come in the order ascender, yMax, usWinDescent, yMin. usWinDescent counts
    // downwards as a positive number, so a yMin of -200 asks for 200.
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "metrics %d %d %d %d", &ascender, &yMax, &winDescent, &yMin), 4);
    EXPECT_EQ(ascender, yMax);
    EXPECT_EQ(winDescent, -yMin);
}

void UseProgramGlyphs(CFontStandIn& font, PDF::CFontProgramTrueType& program) {
    const char* const* names = font.m_pEncoding ? font.m_pEncoding->GetGlyphNames() : nullptr;
    const unsigned short* map = program.GetCodeToGlyphMap(256, font.m_bSymbolic, names);
    ASSERT_NE(map, nullptr);
    // The values are copied, so later map requests to the program cannot change what the font view
    // answers.
    font.m_aGlyphs.assign(map, map + 256);
}

TEST(InstallableTrueType, NonSymbolicKeepsItsSubtableOrIsRebuiltFromTheEncoding) {
    // Both settings start from a newly made fixture and font, because writing with adapt may
    // change the program.
    for (const bool rebuild : {false, true}) {
        SCOPED_TRACE(rebuild ? "rebuild" : "adapt only");
        CFixture fixture("macroman.ttf", "cmaps=1.0.0");
        ASSERT_TRUE(fixture);
        CFontStandIn font;
        font.m_pEncoding = Encoding("WinAnsiEncoding", false);
        UseProgramGlyphs(font, *fixture);
        const std::string dump = WriteFor(*fixture, font, true, rebuild, fixture.Path() + ".out");
        const auto cmaps = Lines(dump, "cmap ");
        ASSERT_EQ(cmaps.size(), 1u) << dump;
        // Kept, the Macintosh subtable gives code 0xC4 to U+0192 (the preparation for
        // embedding makes a Windows one of it); rebuilt, WinAnsi code 0xC4 is U+00C4.
        EXPECT_EQ(cmaps[0].compare(0, 11, "cmap 3 1 4 "), 0) << dump;
        for (const char* pair : {" 41:2", " 42:3"})
            EXPECT_NE(cmaps[0].find(pair), std::string::npos) << dump;
        // One comparison checks both directions: the pair must be there when rebuilding and must
        // be missing when not.
        EXPECT_EQ(cmaps[0].find(" C4:4") != std::string::npos, rebuild) << dump;
        ExpectAlignedMetrics(dump);
    }
}

TEST(InstallableTrueType, NonSymbolicWithoutSubtableGetsOneFromTheGlyphNames) {
    CFixture fixture("nocmap.ttf", "cmaps=3.1.4");
    ASSERT_TRUE(fixture);
    // Takes the character map out of the loaded model: the records, the count that goes with them,
    // and the table's data. All three have to agree that nothing is left.
    TTF::CCMap& cmap = fixture->GetModel().m_cmap;
    cmap.m_aRecords.clear();
    cmap.m_nNumTables = 0;
    cmap.Free();
    CFontStandIn font;
    font.m_pEncoding = Encoding("WinAnsiEncoding", false);
    const std::string dump = WriteFor(*fixture, font, true, false, fixture.Path() + ".out");
    const auto cmaps = Lines(dump, "cmap ");
    ASSERT_EQ(cmaps.size(), 1u) << dump;
    // The whole line is compared, so codes of the encoding for which the font has no glyph must
    // not appear. U+0020, U+0041, U+0042 and U+00C4 lead to glyphs 1 to 4.
    EXPECT_EQ(cmaps[0], "cmap 3 1 4 20:1 41:2 42:3 C4:4") << dump;
}

TEST(InstallableTrueType, SymbolicGetsOneSubtableOverTheSymbolRange) {
    CFixture fixture("unicode.ttf", "cmaps=3.1.4");
    ASSERT_TRUE(fixture);
    CFontStandIn font;
    font.m_bSymbolic = true;
    const std::string dump = WriteFor(*fixture, font, true, false, fixture.Path() + ".out");
    const auto cmaps = Lines(dump, "cmap ");
    ASSERT_EQ(cmaps.size(), 1u) << dump;
    // The source had a Windows Unicode subtable (3, 1); the result must be a Windows symbol one
    // (3, 0).
    EXPECT_EQ(cmaps[0].compare(0, 11, "cmap 3 0 4 "), 0) << dump;
    // Codes are moved up by 0xF000: code 0x41 becomes F041 and keeps glyph 2, code 0x20 becomes
    // F020 with glyph 1.
    EXPECT_NE(cmaps[0].find("F041:2"), std::string::npos) << dump;
    EXPECT_NE(cmaps[0].find("F020:1"), std::string::npos) << dump;
    ExpectAlignedMetrics(dump);
}

// The subtables go; the preparation for embedding then reaches glyph g by U+E000 + g.
TEST(InstallableTrueType, CompositeLosesEverySubtable) {
    CFixture fixture("composite.ttf", "cmaps=3.1.4,1.0.0");
    ASSERT_TRUE(fixture);
    CFontStandIn font;
    font.m_bComposite = true;
    // With Identity-H a code is its own CID, so one code for each glyph covers the whole program.
    font.m_nCodes = fixture->GetGlyphCount();
    font.m_pEncoding = Encoding("Identity-H", true);
    const std::string dump = WriteFor(*fixture, font, true, false, fixture.Path() + ".out");
    // Glyph 0 gets no entry; glyphs 1 to 9 follow as E001 to E009. The two subtables of the source
    // leave no trace.
    EXPECT_EQ(Lines(dump, "cmap "),
              std::vector<std::string>{"cmap 3 0 4 E001:1 E002:2 E003:3 E004:4 E005:5 E006:6 E007:7 E008:8 E009:9"})
        << dump;
    ExpectAlignedMetrics(dump);
}

TEST(InstallableTrueType, WithoutAdaptOnlyPreparedForEmbedding) {
    CFixture fixture("plain.ttf", "cmaps=3.1.4");
    ASSERT_TRUE(fixture);
    CFontStandIn font;
    font.m_bSymbolic = true;
    const std::string dump = WriteFor(*fixture, font, false, false, fixture.Path() + ".out");
    const auto cmaps = Lines(dump, "cmap ");
    // Makes the next check meaningful: a dump of a failed write would not contain F041 either.
    ASSERT_FALSE(cmaps.empty()) << dump;
    // The font is symbolic here too, yet no code is moved to the F000 range, since that is part of
    // adapting.
    EXPECT_EQ(dump.find("F041:"), std::string::npos) << dump;
}

// Simple fonts

TEST(UniqueUnicodes, SharedValueWithDifferentGlyphsMovesToTheOtherCase) {
    CFontStandIn font;
    font.m_pEncoding = Encoding("WinAnsiEncoding", false);
    font.m_aGlyphs.assign(256, 0);
    // Two codes with different glyphs claim U+0041, which makes text extraction ambiguous. Had
    // they the same glyph, the shared value could stay.
    font.m_aGlyphs[65] = 2;
    font.m_aGlyphs[66] = 3;
    font.Map({{65, 0x41}, {66, 0x41}});
    std::vector<int> out(256, -1);
    PDF::MakeUniqueUnicodes(font.m_pEncoding.get(), &font, out.data(), 256);
    // Which of the two codes keeps the capital is left open: the smaller value must be 0x41 and
    // the larger 0x61, the same letter in the other case.
    EXPECT_EQ(std::min(out[65], out[66]), 0x41);
    EXPECT_EQ(std::max(out[65], out[66]), 0x61);
    // The result goes to two places, the output array and the font's own mapping, and both must
    // agree.
    EXPECT_EQ(font.Unicode(65), static_cast<unsigned>(out[65]));
    EXPECT_EQ(font.Unicode(66), static_cast<unsigned>(out[66]));
}

TEST(UniqueUnicodes, ControlValueMovesToPrivateUse) {
    // The private value is 0xE000 plus the code, not plus the old Unicode value: code 40 (0x28)
    // with U+2028 gives E028. A guessed value is preferred, unless it is itself a private one such
    // as E123; then the code decides again.
    struct SCase {
        const char* name;
        unsigned code, unicode, guessed, expected;
    } cases[] = {
        {"tab without guess", 9, 0x09, 0, 0xE009},
        {"tab with usable guess", 9, 0x09, 0x2022, 0x2022},
        {"tab with private guess", 9, 0x09, 0xE123, 0xE009},
        {"separator", 40, 0x2028, 0, 0xE028},
        {"kept", 40, 0x263A, 0, 0x263A},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new font for every case, since the call changes the mapping in place.
        CFontStandIn font;
        font.m_pEncoding = Encoding("WinAnsiEncoding", false);
        font.m_aGlyphs.assign(256, 0);
        font.m_aGlyphs[c.code] = 7;
        font.Map({{c.code, c.unicode}});
        // Zero stands for no guess, and the guessed map then stays null.
        if (c.guessed != 0) {
            font.m_pGuessed = std::make_unique<PDF::CToUnicode>(nullptr);
            font.m_pGuessed->SetUnicode(static_cast<unsigned short>(c.code), static_cast<unsigned short>(c.guessed));
            font.m_pGuessed->Compact();
        }
        std::vector<int> out(256, -1);
        PDF::MakeUniqueUnicodes(font.m_pEncoding.get(), &font, out.data(), 256);
        EXPECT_EQ(static_cast<unsigned>(out[c.code]), c.expected);
        EXPECT_EQ(font.Unicode(c.code), c.expected);
    }
}

TEST(UniqueUnicodes, UnchangedFontKeepsItsMapping) {
    CFontStandIn font;
    font.m_pEncoding = Encoding("WinAnsiEncoding", false);
    font.m_aGlyphs.assign(256, 0);
    font.m_aGlyphs[65] = 2;
    // Both codes draw glyph 2, so sharing U+0041 is no conflict and neither may move. Code 67 has
    // glyph 0 and keeps its value as well.
    font.m_aGlyphs[66] = 2;
    font.Map({{65, 0x41}, {66, 0x41}, {67, 0x43}});
    std::vector<int> out(256, -1);
    PDF::MakeUniqueUnicodes(font.m_pEncoding.get(), &font, out.data(), 256);
    EXPECT_EQ(out[65], 0x41);
    EXPECT_EQ(out[66], 0x41);
    EXPECT_EQ(out[67], 0x43);
}

// Composite fonts

TEST(UniqueCIDUnicodes, CollisionsControlValuesAndSharedGlyphs) {
    CFontStandIn font;
    font.m_bComposite = true;
    font.m_nCodes = 32;
    font.m_pEncoding = Encoding("Identity-H", true);
    // Without this check a failed encoding would reach the call below as null, which makes it do
    // nothing.
    ASSERT_TRUE(font.m_pEncoding);
    font.m_aGlyphs.resize(32);
    for (unsigned i = 0; i < 32; ++i)
        font.m_aGlyphs[i] = static_cast<unsigned short>(i);
    font.m_aGlyphs[14] = 13; // codes 13 and 14 draw one glyph
    // Codes 10 and 11 collide with different glyphs, code 12 has a control value, and codes 13 and
    // 14 may share U+0042 because they share a glyph.
    font.Map({{10, 0x41}, {11, 0x41}, {12, 0x09}, {13, 0x42}, {14, 0x42}});
    std::vector<int> out(32, -1);
    PDF::MakeUniqueCIDUnicodes(dynamic_cast<PDF::CCMapEncoding*>(font.m_pEncoding.get()), &font, out.data(), 32);
    EXPECT_EQ(std::min(out[10], out[11]), 0x41);
    EXPECT_EQ(std::max(out[10], out[11]), 0x61);
    EXPECT_GE(out[12], 0xE000);
    // The accepted range ends at F8FE, one short of the end of the Private Use Area.
    EXPECT_LE(out[12], 0xF8FE);
    EXPECT_EQ(out[13], 0x42);
    EXPECT_EQ(out[14], 0x42);
    for (unsigned code : {10u, 11u, 12u, 13u, 14u})
        EXPECT_EQ(font.Unicode(code), static_cast<unsigned>(out[code])) << code;
    // Every code with a glyph has a value, and no two glyphs share one.
    std::map<int, unsigned> glyphOf;
    for (unsigned i = 0; i < 32; ++i) {
        // Zero means no value. It takes no part in the comparison, or all codes without a value
        // would look like glyphs sharing one.
        if (out[i] == 0)
            continue;
        // emplace keeps the first glyph seen for a value. Code 14 finds U+0042 already taken by
        // glyph 13, which is its own glyph, and passes.
        auto [it, fresh] = glyphOf.emplace(out[i], font.m_aGlyphs[i]);
        EXPECT_TRUE(fresh || it->second == font.m_aGlyphs[i]) << "code " << i;
    }
}

TEST(UniqueCIDUnicodes, WithoutProgramOrGlyphMapOnlyCodeZeroGetsAValue) {
    CFontStandIn font;
    font.m_bComposite = true;
    font.m_nCodes = 8;
    font.m_pEncoding = Encoding("Identity-H", true);
    font.Map({{3, 0x20AC}});
    std::vector<int> out(8, -1);
    // Neither a glyph map nor a program is given. The mapped code 3 keeps its value, code 0 gets
    // the first private value, and the rest are set to 0 instead of keeping the -1 they started
    // with.
    PDF::MakeUniqueCIDUnicodes(dynamic_cast<PDF::CCMapEncoding*>(font.m_pEncoding.get()), &font, out.data(), 8);
    EXPECT_EQ(out[0], 0xE000);
    EXPECT_EQ(out[3], 0x20AC);
    for (int code : {1, 2, 4, 5, 6, 7})
        EXPECT_EQ(out[code], 0) << code;
}

TEST(UniqueCIDUnicodes, WithoutToUnicodeCodesGetPrivateUseRuns) {
    // With 100 codes the private run starts at code 1: code 99 gets E000 + 98 = E062. With 7000 or
    // more, which exceed the 6400 places of the Private Use Area, codes such as 65 and 6500 stand
    // for themselves and just the unusable ones take private values: 1 to 31 use E000 to E01E, and
    // 127 goes on with E01F. Before code 8206, 31 + 33 = 64 values are spent, so it gets E040.
    struct SCase {
        int n;
        unsigned code, expected;
    } cases[] = {
        {100, 1, 0xE000}, {100, 99, 0xE062}, {7000, 1, 0xE000}, {7000, 31, 0xE01E},
        {7000, 127, 0xE01F}, {7000, 65, 65}, {9000, 8206, 0xE000 + 31 + 33}, {7000, 6500, 6500},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " codes, code " + std::to_string(c.code));
        CFontStandIn font;
        font.m_bComposite = true;
        font.m_nCodes = c.n;
        font.m_pEncoding = Encoding("Identity-H", true);
        std::vector<int> out(static_cast<std::size_t>(c.n), -1);
        PDF::MakeUniqueCIDUnicodes(dynamic_cast<PDF::CCMapEncoding*>(font.m_pEncoding.get()), &font, out.data(),
                                   c.n);
        EXPECT_EQ(static_cast<unsigned>(out[c.code]), c.expected);
        EXPECT_EQ(font.Unicode(c.code), c.expected);
    }
}

TEST(UniqueCIDUnicodes, SimpleFontOrNoEncodingChangesNothing) {
    CFontStandIn font;
    font.m_nCodes = 4;
    font.m_pEncoding = Encoding("Identity-H", true);
    // The -1 entries are a marker: had the call written anything, even zeros, they would be gone.
    std::vector<int> out(4, -1);
    PDF::MakeUniqueCIDUnicodes(dynamic_cast<PDF::CCMapEncoding*>(font.m_pEncoding.get()), &font, out.data(), 4);
    EXPECT_EQ(out, std::vector<int>(4, -1));
    font.m_bComposite = true;
    PDF::MakeUniqueCIDUnicodes(nullptr, &font, out.data(), 4);
    EXPECT_EQ(out, std::vector<int>(4, -1));
}

TEST(UniqueCIDUnicodes, AddUnicodeRunAdvancesTheRunningValue) {
    PDF::CToUnicode map(nullptr);
    unsigned running = 0xE000;
    // Both ends of a run count: codes 5 to 9 take the five values E000 to E004 and leave the
    // running value at E005. The second run has one code, takes E005 and leaves E006.
    PDF::AddUnicodeRun(running, 5, 9, &map);
    PDF::AddUnicodeRun(running, 20, 20, &map);
    map.Compact();
    EXPECT_EQ(running, 0xE006u);
    EXPECT_EQ(map.GetUnicodeChar(5), 0xE000u);
    EXPECT_EQ(map.GetUnicodeChar(9), 0xE004u);
    EXPECT_EQ(map.GetUnicodeChar(20), 0xE005u);
    // Code 10 lies between the two runs and must stay without a value.
    EXPECT_EQ(map.GetUnicodeChar(10), 0u);
}

} // namespace
