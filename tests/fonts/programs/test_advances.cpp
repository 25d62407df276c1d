// Giving a glyph another advance: the CFF charstring's width operand (replaced, put first, or
// brought up from the subroutine that gives it), hsbw and sbw of Type 1, and both the charstring
// and hmtx of an OpenType CFF font. The outline stays; fontTools reads the written program back.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/cff/charstring.h"
#include "fonts/programs/opentypeprogram.h"
#include "program_test_util.h"
#include "truetype_test_util.h"

namespace {

using namespace programtest;

const char* const kSansT1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
const char* const kSansOTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

std::string Oracle(const std::string& args) {
    return RunOracle(args + " 2>&1");
}

// The oracle's block of a glyph: its "glyph" line and its drawing.
std::string Block(const std::string& oracle, int glyph) {
    const std::string head = "glyph " + std::to_string(glyph) + " ";
    const std::size_t at = oracle.rfind(head, 0) == 0 ? 0 : oracle.find("\n" + head);
    if (at == std::string::npos)
        return std::string();
    const std::size_t start = at == 0 ? 0 : at + 1;
    const std::size_t end = oracle.find("\nglyph ", start);
    return oracle.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The oracle's reading of a written program, through a file.
std::string OracleOf(const std::string& bytes, const char* kind, const std::string& suffix) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("advances-" + std::to_string(getpid()) + suffix)).string();
    std::ofstream(path, std::ios::binary) << bytes;
    const std::string out = Oracle(std::string(kind) + " '" + path + "' " + (std::string(kind) == "cff" ? "0 1" : "1"));
    std::remove(path.c_str());
    return out;
}

std::string Replaced(const std::string& block, const std::string& width) {
    std::istringstream in(block);
    std::string index, name, line;
    std::getline(in, line);
    std::istringstream fields(line.substr(6));
    fields >> index >> name;
    return "glyph " + index + " " + name + " " + width + block.substr(line.size());
}

// The charstring forms a CFF glyph gives its width in, on glyph 1 of NimbusSans: the width
// becomes 777, the outline stays, in our reading and in fontTools' of the written font.
TEST(ProgramAdvances, CFFCharstringWidthForms) {
    auto p = ReadCFF(kSansOTF);
    if (!p)
        GTEST_SKIP() << "NimbusSans not installed";
    CFF::CDictionary& f = *p->GetFont();
    // Local subroutines that give a width and a stem's edges, a stem's edges alone, and a line.
    const int nSubr = f.subrs.count;
    f.subrs.SetCount(nSubr + 3);
    const auto assign = [](CFF::CData& d, const std::vector<unsigned char>& b) { d.Assign(b.data(), b.size()); };
    assign(f.subrs[nSubr], CCharString().N(321).N(0).N(20).Op(kReturn).bytes);
    assign(f.subrs[nSubr + 1], CCharString().N(0).N(20).Op(kReturn).bytes);
    assign(f.subrs[nSubr + 2], CCharString().N(40).N(0).Op(kRLineTo).Op(kReturn).bytes);
    const int nBias = CFF::CType2Parser::Bias(f.subrs.count);
    const int nWidthSubr = nSubr - nBias, nStemSubr = nSubr + 1 - nBias, nLineSubr = nSubr + 2 - nBias;
    const auto tail = CCharString().N(10).N(10).Op(kRMoveTo).N(50).N(0).Op(kRLineTo).N(0).N(60).Op(kRLineTo).Op(kEndChar).bytes;
    const auto with = [&](CCharString head) {
        head.bytes.insert(head.bytes.end(), tail.begin(), tail.end());
        return head.bytes;
    };
    std::vector<unsigned char> masked = CCharString().N(321).N(10).N(20).Op(kHintMask).bytes;
    masked.push_back(0x80);
    masked.insert(masked.end(), tail.begin(), tail.end());
    struct SCase {
        const char* szName;
        std::vector<unsigned char> bytes;
        bool bSet;
    };
    const SCase cases[] = {
        {"hstem with a width", with(CCharString().N(321).N(0).N(20).Op(kHStem)), true},
        {"hstem without", with(CCharString().N(0).N(20).Op(kHStem)), true},
        {"rmoveto with a width", CCharString().N(321).N(10).N(10).Op(kRMoveTo).N(50).N(0).Op(kRLineTo).Op(kEndChar).bytes,
         true},
        {"rmoveto without", tail, true},
        {"hmoveto with a width", CCharString().N(321).N(10).Op(22).N(50).N(0).Op(kRLineTo).Op(kEndChar).bytes, true},
        {"vmoveto without", CCharString().N(10).Op(4).N(50).N(0).Op(kRLineTo).Op(kEndChar).bytes, true},
        {"hintmask with a width", masked, true},
        {"endchar with a width", CCharString().N(321).Op(kEndChar).bytes, true},
        {"endchar alone", CCharString().Op(kEndChar).bytes, true},
        {"a width before a call", with(CCharString().N(321).N(nStemSubr).Op(kCallSubr).Op(kHStem)), true},
        {"a width from a subroutine", with(CCharString().N(nWidthSubr).Op(kCallSubr).Op(kHStem)), true},
        {"a width from a subroutine, a line from another",
         CCharString().N(nWidthSubr).Op(kCallSubr).Op(kHStem).N(10).N(10).Op(kRMoveTo).N(nLineSubr).Op(kCallSubr).Op(
                          kEndChar).bytes,
         true},
        {"no operator", CCharString().N(321).N(10).bytes, false},
        {"a call of a subroutine that does not exist", with(CCharString().N(nSubr + 50 - nBias).Op(kCallSubr).Op(kHStem)),
         false},
        // (A damaged charstring: a reserved operator clears the stack before any operator that
        // takes a width, so a number put first is no width.)
        {"a reserved operator first", with(CCharString().N(112).N(264).N(420).Op(15)), false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        assign(f.charStrings[1], c.bytes);
        p->Clear();
        const std::string drawn = Draw(*p, 1, nullptr);
        const std::string unchanged = WriteProgram(*p);
        const CFF::CData kept = f.charStrings[1];
        const bool bSet = p->SetAdvance(1, 777);
        EXPECT_EQ(bSet, c.bSet);
        if (!bSet) {
            EXPECT_TRUE(f.charStrings[1] == kept) << "a refusal changes nothing";
            continue;
        }
        const std::string before = Block(OracleOf(unchanged, "bare", ".cff"), 1);
        ASSERT_FALSE(before.empty());
        EXPECT_DOUBLE_EQ(p->GetWidths()[1], 777);
        EXPECT_EQ(Draw(*p, 1, nullptr), drawn);
        const std::string bytes = WriteProgram(*p);
        auto back = ReadBytes<PDF::CFontProgramType1C>(bytes);
        ASSERT_TRUE(back);
        EXPECT_DOUBLE_EQ(back->GetWidths()[1], 777);
        EXPECT_DOUBLE_EQ(back->GetWidths()[2], p->GetWidths()[2]) << "another glyph";
        EXPECT_EQ(Draw(*back, 1, nullptr), drawn);
        EXPECT_EQ(Block(OracleOf(bytes, "bare", ".cff"), 1), Replaced(before, "777.000"));
    }
}

// A nominal width that is not whole: the operand written is the width less it, as a fixed number.
TEST(ProgramAdvances, CFFWidthAgainstAFractionalNominalWidth) {
    auto p = ReadCFF(kSansOTF);
    if (!p)
        GTEST_SKIP() << "NimbusSans not installed";
    CFF::CDictionary& f = *p->GetFont();
    f.nominalWidthX = 100.5;
    p->Clear();
    ASSERT_TRUE(p->SetAdvance(3, 600));
    auto back = ReadBytes<PDF::CFontProgramType1C>(WriteProgram(*p));
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(back->GetWidths()[3], 600);
}

// Type 1: the width of hsbw and of sbw; a width computed by div is refused. (fontTools reads no
// width from sbw.)
TEST(ProgramAdvances, Type1HsbwAndSbw) {
    auto p = ReadType1(kSansT1);
    if (!p)
        GTEST_SKIP() << "NimbusSans not installed";
    const auto line = CCharString().N(0).N(0).Op(kRMoveTo).N(50).N(0).Op(kRLineTo).N(0).N(60).Op(kRLineTo).Op(kClosePath).Op(kEndChar).bytes;
    const auto with = [&](CCharString head) {
        head.bytes.insert(head.bytes.end(), line.begin(), line.end());
        return head.bytes;
    };
    struct SCase {
        const char* szName;
        std::vector<unsigned char> bytes;
        bool bSet;
        bool bOracle;
    };
    const SCase cases[] = {
        {"hsbw", with(CCharString().N(20).N(500).Op(kHsbw)), true, true},
        {"hsbw of a two-byte width", with(CCharString().N(-30).N(1100).Op(kHsbw)), true, true},
        {"sbw", with(CCharString().N(20).N(0).N(500).N(0).Esc(7)), true, false},
        {"a width by div", with(CCharString().N(20).N(1000).N(2).Esc(12).Op(kHsbw)), false, false},
        {"no hsbw first", line, false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        SetType1Glyphs(*p, {{".notdef", CCharString().N(0).N(250).Op(kHsbw).Op(kEndChar).bytes},
                            {"A", c.bytes},
                            {"B", CCharString().N(0).N(640).Op(kHsbw).Op(kEndChar).bytes}});
        p->Clear();
        const std::string drawn = Draw(*p, 1, nullptr);
        const std::string before = WriteProgram(*p);
        const bool bSet = p->SetAdvance(1, 777);
        EXPECT_EQ(bSet, c.bSet);
        const std::string bytes = WriteProgram(*p);
        if (!bSet) {
            EXPECT_EQ(bytes, before) << "a refusal changes nothing";
            continue;
        }
        EXPECT_DOUBLE_EQ(p->GetWidths()[1], 777);
        EXPECT_EQ(Draw(*p, 1, nullptr), drawn);
        auto back = ReadBytes<PDF::CFontProgramType1>(bytes);
        ASSERT_TRUE(back);
        const char* const* names = back->GetGlyphNames();
        for (int g = 0; g < back->GetGlyphCount(); ++g) {
            const std::string name = names[g];
            if (name == "A") {
                EXPECT_DOUBLE_EQ(back->GetWidths()[g], 777);
                EXPECT_EQ(Draw(*back, g, nullptr), drawn);
            } else if (name == "B") {
                EXPECT_DOUBLE_EQ(back->GetWidths()[g], 640) << "another glyph";
            }
        }
        if (!c.bOracle)
            continue;
        const std::string oracle = OracleOf(bytes, "t1", ".pfa");
        EXPECT_NE(oracle.find(" A 777.000\n"), std::string::npos) << oracle;
        EXPECT_NE(oracle.find(" B 640.000\n"), std::string::npos) << oracle;
    }
}

// An OpenType CFF font: the charstring's width and the hmtx advance agree afterwards, in fontTools'
// reading of the written font as in ours.
TEST(ProgramAdvances, OpenTypeCFFChangesBothAdvances) {
    auto p = truetypetest::ReadFile<PDF::CFontProgramOpenType>(kSansOTF);
    if (!p)
        GTEST_SKIP() << "NimbusSans not installed";
    const int g = 36;
    const std::string drawn = Draw(*p, g, nullptr);
    const double other = p->GetWidths()[g + 1];
    ASSERT_NE(p->GetWidths()[g], 777);
    ASSERT_TRUE(p->SetAdvance(g, 777));
    EXPECT_DOUBLE_EQ(p->GetWidths()[g], 777);
    EXPECT_DOUBLE_EQ(p->GetOutlinePart().GetWidths()[g], 777);
    EXPECT_EQ(Draw(*p, g, nullptr), drawn);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("advances-otf-" + std::to_string(getpid()) + ".otf")).string();
    {
        BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eWrite));
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(file.Get()));
        ASSERT_TRUE(p->Write(out.Get()));
        out->Flush();
    }
    auto back = truetypetest::ReadFile<PDF::CFontProgramOpenType>(path);
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(back->GetWidths()[g], 777);
    EXPECT_DOUBLE_EQ(back->GetWidths()[g + 1], other);
    const std::string oracle = Oracle("cff '" + path + "' 0 1");
    EXPECT_NE(Block(oracle, g).find(" 777.000\n"), std::string::npos) << Block(oracle, g);
    const std::string hmtx = RunCommand("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; f = TTFont('" + path +
                                 "'); print(f['hmtx'][f.getGlyphOrder()[" + std::to_string(g) + "]][0])\" 2>&1");
    EXPECT_NE(hmtx.find("777"), std::string::npos) << hmtx;
    std::remove(path.c_str());
}

} // namespace

// Widths of whole font units under a matrix of 0.001 are whole: the advance is scaled by the
// matrix times 1000 (1 exactly), not by the matrix and then by 1000 (474 * 0.001 * 1000 is
// 474.00000000000006, which the copy wrote as the font's width).
TEST(ProgramAdvances, WholeUnitsGiveWholeWidths) {
    auto t1 = ReadType1(kSansT1);
    auto cff = ReadCFF(kSansOTF);
    if (!t1 || !cff)
        GTEST_SKIP() << "NimbusSans not installed";
    for (const PDF::CFontProgram* p : {static_cast<PDF::CFontProgram*>(t1.get()), static_cast<PDF::CFontProgram*>(cff.get())}) {
        const double* widths = const_cast<PDF::CFontProgram*>(p)->GetWidths();
        ASSERT_NE(widths, nullptr);
        const int n = const_cast<PDF::CFontProgram*>(p)->GetGlyphCount();
        ASSERT_GT(n, 100);
        int nFractional = 0;
        for (int g = 0; g < n; ++g)
            nFractional += widths[g] != std::floor(widths[g]);
        EXPECT_EQ(nFractional, 0);
    }
}
