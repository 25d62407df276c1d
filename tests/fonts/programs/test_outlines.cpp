// Outlines and widths of Type 1 and CFF programs against fontTools: every glyph of
// the URW base fonts (Type 1, and the 'CFF ' tables of their OpenType twins) and a
// stride of a CID-keyed Noto CJK font, drawn point by point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "program_test_util.h"

namespace {

using programtest::RunOracle;

// Each test loads one font through the library, gets a text dump of the same file from RunOracle
// and hands both to Compare. Compare has Blocks cut the dump into one entry per glyph, then
// rebuilds the same text from the program, so the check is exact string equality. The URW suite
// takes its parameters from the .t1 files found on the machine, while the CID test passes true for
// cid, which switches the keys from glyph names to glyph indices.
const char* const kURW = "/usr/share/fonts/type1/urw-base35";
const char* const kURWOTF = "/usr/share/fonts/opentype/urw-base35";
const char* const kCJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// Oracle text split into blocks by glyph name (by index for CID-keyed fonts):
// {name and width, drawing}. The glyph order of a Type 1 font is the reader's
// (.notdef first), which fontTools does not keep.
std::map<std::string, std::pair<std::string, std::string>> Blocks(const std::string& text, bool cid) {
    std::map<std::string, std::pair<std::string, std::string>> blocks;
    std::istringstream in(text);
    std::string line;
    std::string current;
    while (std::getline(in, line)) {
        if (line.rfind("glyph ", 0) == 0) {
            std::istringstream fields(line.substr(6));
            std::string index, name, width;
            // A line "glyph 5 A 667" is filed under "A", or under "5" when cid is set, with "A
            // 667" as its header.
            fields >> index >> name >> width;
            current = cid ? index : name;
            blocks[current].first = name + " " + width;
        } else if (!current.empty()) {
            // Text ahead of the first glyph line has no owner and is dropped.
            blocks[current].second += line + "\n";
        }
    }
    return blocks;
}

// Returns void because gtest's fatal assertions require it; a failed one leaves only this
// function.
void Compare(PDF::CFontProgram& p, const std::string& oracle, bool cid) {
    const auto blocks = Blocks(oracle, cid);
    ASSERT_FALSE(blocks.empty()) << "the oracle gave nothing";
    const char* const* names = p.GetGlyphNames();
    const double* widths = p.GetWidths();
    ASSERT_NE(widths, nullptr);
    std::map<std::string, int> byName;
    // CID-keyed programs hand out null for names, so the loop must not run for them. For a
    // repeated name, emplace keeps the lowest glyph index.
    for (int g = 0; !cid && g < p.GetGlyphCount(); ++g)
        byName.emplace(names[g], g);
    int mismatches = 0;
    // Walking the oracle's glyphs, not the program's, is what lets a dump hold only a stride of
    // the font.
    for (const auto& [key, block] : blocks) {
        const auto found = byName.find(key);
        const int g = cid ? std::atoi(key.c_str()) : found != byName.end() ? found->second : -1;
        ASSERT_GE(g, 0) << "no glyph " << key;
        ASSERT_LT(g, p.GetGlyphCount());
        const std::string name = cid ? "cid" : names[g];
        const std::string header = name + " " + programtest::Num(widths[g]);
        const std::string drawing = programtest::Draw(p, g, names);
        if (header != block.first || drawing != block.second) {
            // With five mismatches, three are printed in full and the final check reports the
            // count of 5.
            if (++mismatches <= 3)
                ADD_FAILURE() << "ours:   " << header << "\n"
                              << drawing << "oracle: " << block.first << "\n"
                              << block.second;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

std::vector<std::string> URWFonts() {
    std::vector<std::string> names;
    if (std::filesystem::exists(kURW))
        for (const auto& e : std::filesystem::directory_iterator(kURW))
            if (e.path().extension() == ".t1")
                names.push_back(e.path().stem().string());
    // Directory iteration order is unspecified; sorting keeps the test order stable.
    std::sort(names.begin(), names.end());
    return names;
}

class URWOutlines : public ::testing::TestWithParam<std::string> {};

TEST_P(URWOutlines, Type1MatchesFontTools) {
    const std::string path = std::string(kURW) + "/" + GetParam() + ".t1";
    auto p = programtest::ReadType1(path);
    ASSERT_TRUE(p) << path;
    Compare(*p, RunOracle("t1 '" + path + "' 1"), false);
}

TEST_P(URWOutlines, BareCFFMatchesFontTools) {
    const std::string path = std::string(kURWOTF) + "/" + GetParam() + ".otf";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no " << path;
    auto p = programtest::ReadCFF(path);
    ASSERT_TRUE(p) << path;
    Compare(*p, RunOracle("cff '" + path + "' 0 1"), false);
}

// gtest accepts only letters, digits and underscores here, so NimbusSans-Regular becomes
// NimbusSans_Regular.
INSTANTIATE_TEST_SUITE_P(Fonts, URWOutlines, ::testing::ValuesIn(URWFonts()), [](const auto& info) {
    std::string n = info.param;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return n;
});

TEST(CIDOutlines, NotoCJKMatchesFontTools) {
    if (!std::filesystem::exists(kCJK))
        GTEST_SKIP() << "no " << kCJK;
    auto p = programtest::ReadCFF(kCJK);
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->IsCIDFont());
    Compare(*p, RunOracle(std::string("cff '") + kCJK + "' 0 97"), true);
}

} // namespace
