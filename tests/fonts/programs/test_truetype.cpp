// The TrueType program against fontTools: widths, glyph names and the character map of
// installed fonts, and font-wide values of small fixture fonts built by fontTools.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "fonts/programs/truetypeprogram.h"
#include "program_test_util.h"
#include "truetype_outline_compare.h"

namespace {

// The exit status is dropped and standard error is not captured, so a failed command shows up just
// as empty or short output. Callers have to check what they got back.
std::string Shell(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Returns null both when the path cannot be opened and when Read refuses the contents, so a caller
// cannot tell the two apart and has to test the pointer before use.
std::unique_ptr<PDF::CFontProgramTrueType> ReadTrueType(const std::string& path,
                                                        const unsigned short* member = nullptr) {
    auto p = std::make_unique<PDF::CFontProgramTrueType>();
    BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
    if (!file->IsValid())
        return nullptr;
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(file.Get(), true));
    if (!p->Read(in.Get(), member, true))
        return nullptr;
    return p;
}

// A fixture font built by truetype_fixture.py with the options given, read back.
class CFixture {
public:
    // The path is quoted but the options are not, so the shell splits "upem=2048 advance=1229"
    // into separate arguments and an empty string adds none. If the script fails, the read fails
    // too and m_program stays null. That is why tests assert the fixture first: operator-> does
    // not check.
    explicit CFixture(const std::string& options) {
        // This has to be a writable array, because mkstemp replaces the six X characters in place.
        char name[] = "/tmp/ttfixtureXXXXXX";
        const int fd = mkstemp(name);
        // Only the unique name is wanted here. The script opens the path itself.
        if (fd >= 0)
            close(fd);
        m_path = name;
        Shell("/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/truetype_fixture.py' '" + m_path + "' " + options);
        m_program = ReadTrueType(m_path);
    }
    // The font stays on disk for the fixture's whole life, because some tests read it a second
    // time through Path().
    ~CFixture() { std::remove(m_path.c_str()); }
    // The fixture keeps ownership, so the pointer must not be used after it goes out of scope.
    PDF::CFontProgramTrueType* operator->() const { return m_program.get(); }
    explicit operator bool() const { return m_program != nullptr; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::unique_ptr<PDF::CFontProgramTrueType> m_program;
};

// Widths are compared as text with six decimals, which avoids a tolerance: 600.09765625 becomes
// "600.097656".
std::string Fixed6(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.6f", v);
    return b;
}

// Copies up to the terminating zero. A null pointer gives an empty string, so a missing name fails
// its comparison instead of crashing the test.
std::u16string Text(const unsigned short* s) {
    std::u16string t;
    for (; s != nullptr && *s != 0; ++s)
        t.push_back(static_cast<char16_t>(*s));
    return t;
}

// These paths must exist on the test machine. A font that cannot be read trips an ASSERT, which
// ends the whole test, including the fonts after it.
const char* const kInstalled[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf",
};

// The oracle script prints lines of three kinds: "W glyph width", "N glyph name" and "U code
// glyph". Widths and names are checked as they arrive, while codes are collected first and looked
// up in one call.
TEST(TrueTypeProgram, WidthsNamesAndCharacterMapAgreeWithFontTools) {
    for (const char* path : kInstalled) {
        SCOPED_TRACE(path);
        auto p = ReadTrueType(path);
        ASSERT_NE(p, nullptr);
        std::istringstream oracle(Shell("/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/truetype_oracle.py' '" +
                                        std::string(path) + "'"));
        const double* widths = p->GetWidths();
        const char* const* names = p->GetGlyphNames();
        ASSERT_NE(widths, nullptr);
        ASSERT_NE(names, nullptr);
        std::vector<unsigned short> codes;
        std::vector<int> expectedGlyphs;
        // The failure count is shared by both loops below, so one bad font reports at most five
        // mismatches. Reaching five while reading also leaves widthLines short, which may add a
        // further failure.
        int widthLines = 0, nameLines = 0, failures = 0;
        std::string kind;
        while (oracle >> kind && failures < 5) {
            if (kind == "W" || kind == "N") {
                int g;
                std::string value;
                oracle >> g >> value;
                // The glyph number indexes widths and names next, so one beyond our glyph count
                // has to stop the test here.
                ASSERT_LT(g, p->GetGlyphCount());
                const std::string ours = kind == "W" ? Fixed6(widths[g]) : std::string(names[g]);
                (kind == "W" ? widthLines : nameLines)++;
                if (ours != value) {
                    ADD_FAILURE() << kind << " of glyph " << g << ": " << ours << ", fontTools " << value;
                    ++failures;
                }
            } else if (kind == "U") {
                unsigned code;
                int g;
                oracle >> code >> g;
                // The cast keeps 16 bits, so this check relies on the oracle listing codes up to
                // 0xFFFF.
                codes.push_back(static_cast<unsigned short>(code));
                expectedGlyphs.push_back(g);
            }
        }
        // This also catches an oracle that did not run: no output means zero width lines.
        EXPECT_EQ(widthLines, p->GetGlyphCount());
        EXPECT_GT(nameLines, 0);
        // Without a minimum, an empty code list would let the map comparison pass with nothing
        // compared.
        ASSERT_GT(codes.size(), 100u);
        // The result runs parallel to the codes passed in: map[i] is the glyph of codes[i], not of
        // code i.
        const unsigned short* map = p->GetUnicodeToGlyphMap(static_cast<int>(codes.size()), codes.data());
        ASSERT_NE(map, nullptr);
        for (std::size_t i = 0; i < codes.size() && failures < 5; ++i)
            if (map[i] != expectedGlyphs[i]) {
                ADD_FAILURE() << "U+" << std::hex << codes[i] << std::dec << ": glyph " << map[i]
                              << ", fontTools " << expectedGlyphs[i];
                ++failures;
            }
    }
}

// With 2048 units per em, each metric is scaled by 1000/2048. The unusual inputs are chosen to
// leave fractions, so the expected numbers pin down how each getter rounds.
TEST(TrueTypeProgram, FontWideValues) {
    CFixture f(
        "upem=2048 advance=1229 ascender=1854 descender=-434 xmin=-1361 italic=-11.2 weight=600 family=2561");
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->IsCIDFont());
    EXPECT_EQ(f->GetGlyphCount(), 10);
    // Widths keep their fraction: 1229 * 1000 / 2048 is 600.09765625, which a double holds
    // exactly, so plain equality works.
    EXPECT_EQ(f->GetWidths()[2], 600.09765625);
    // 1854 * 1000 / 2048 is 905.27.
    EXPECT_EQ(f->GetAscent(), 905);
    // The fraction is cut towards zero: -434 * 1000 / 2048 is -211.91 and gives -211, not -212.
    EXPECT_EQ(f->GetDescent(), -211);
    double box[4];
    ASSERT_TRUE(f->GetFontBBox(box));
    // Unlike the descent, the box does not cut towards zero: -1361 * 1000 / 2048 is -664.55 and
    // gives -665.
    EXPECT_EQ(box[0], -665);
    EXPECT_EQ(box[1], -98); // -97.66
    EXPECT_DOUBLE_EQ(f->GetItalicAngle(), -11.2);
    EXPECT_EQ(f->GetFontWeight(), 600);
    // Script (family class 0x0A01), italic by the angle, non-symbolic by (3,1).
    EXPECT_EQ(f->GetFlags(), 8u | 64u | 32u);
    double m[6];
    ASSERT_TRUE(f->GetFontMatrix(m));
    EXPECT_EQ(m[0], 1.0 / 2048);
    EXPECT_EQ(f->GetCapHeight(), 341);
    EXPECT_EQ(f->GetXHeight(), 244);
    EXPECT_EQ(Text(f->GetFontName()), u"FixtureSans-Regular");
    EXPECT_GT(f->GetLength1(), 0);
}

TEST(TrueTypeProgram, WeightsFlagsAndStretch) {
    struct SCase {
        const char* options;
        // With os2=0 the expected weight follows the macStyle bold bit: 1 gives 700, while 34 and
        // 64 leave that bit clear and give 400.
        int weight;
        // Font descriptor bits: 1 fixed pitch, 2 serif, 4 symbolic, 32 non-symbolic, 64 italic.
        // Family 2048 is 0x0800, class 8 (sans serif), so it lacks the serif bit that family 0
        // gets. A (3,0) character map alone turns 32 into 4.
        unsigned flags;
        // In the macStyle cases 34 is 32 + 2, condensed and italic, and 64 is extended.
        const char* stretch;
    } cases[] = {
        {"italic=-12 family=0", 400, 2u | 64u | 32u, "Normal"},
        {"family=2048 fixed=1", 400, 1u | 32u, "Normal"},
        {"os2=0 macstyle=1", 700, 32u, "Normal"},
        {"os2=0 macstyle=34", 400, 64u | 32u, "Condensed"},
        {"os2=0 macstyle=64", 400, 32u, "Expanded"},
        {"cmaps=1.0.0", 400, 32u, "Normal"},
        {"cmaps=3.0.4", 400, 4u, "Normal"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.options);
        CFixture f(c.options);
        // A fixture that fails to build ends the test here, so the cases after it do not run.
        ASSERT_TRUE(f);
        EXPECT_EQ(f->GetFontWeight(), c.weight);
        EXPECT_EQ(f->GetFlags(), c.flags);
        EXPECT_STREQ(f->GetFontStretch(), c.stretch);
    }
}

TEST(TrueTypeProgram, CodeAndNameTables) {
    {
        // (3,1) format 4 with post names: names from post, codes through glyph names.
        CFixture f("");
        ASSERT_TRUE(f);
        EXPECT_STREQ(f->GetGlyphNames()[4], "Adieresis");
        EXPECT_STREQ(f->GetEncoding()[65], "A");
        EXPECT_STREQ(f->GetEncoding()[0xC4], "Adieresis");
        // GetUnicodes is indexed by glyph and gives a code, the reverse of GetEncoding, which is
        // indexed by code and gives a name.
        EXPECT_EQ(f->GetUnicodes()[2], 0x41);
        // Indexed by character code. Entries left null stand for codes without a name.
        const char* names[256] = {};
        names[0x80] = "Adieresis";
        names[0x41] = "A";
        names[0x20] = ".notdef";
        const unsigned short* map = f->GetCodeToGlyphMap(256, false, names);
        EXPECT_EQ(map[0x80], 4);
        EXPECT_EQ(map[0x41], 2);
        // Code 0x20 is explicitly named .notdef and so maps to glyph 0. That differs from 0x42
        // below, which has no name and gives 0xFFFF.
        EXPECT_EQ(map[0x20], 0);
        EXPECT_EQ(map[0x42], 0xFFFF);
        // U+0341 is found through its canonical equivalent U+0301.
        const unsigned short unicodes[] = {0x41, 0x341, 0x1234};
        // Results follow the order of the request. Glyph 5 is the one mapped at U+0301, and U+1234
        // has neither a glyph nor an equivalent, so it gives 0xFFFF.
        map = f->GetUnicodeToGlyphMap(3, unicodes);
        EXPECT_EQ(map[0], 2);
        EXPECT_EQ(map[1], 5);
        EXPECT_EQ(map[2], 0xFFFF);
    }
    {
        // Post version 3: the names come from the character map.
        CFixture f("post=3");
        ASSERT_TRUE(f);
        EXPECT_STREQ(f->GetGlyphNames()[2], "A");
        EXPECT_STREQ(f->GetGlyphNames()[4], "Adieresis");
        // Glyph 7 gets no name from post or from the character map, so it falls back to .notdef.
        EXPECT_STREQ(f->GetGlyphNames()[7], ".notdef");
        EXPECT_EQ(f->GetUnicodes()[4], 0xC4);
    }
    {
        // A symbolic font: codes in the F0 area.
        CFixture f("cmaps=3.0.4 post=3");
        ASSERT_TRUE(f);
        const unsigned short* map = f->GetCodeToGlyphMap(256, true, nullptr);
        // The font maps the glyph at 0xF041, yet the one-byte code 0x41 finds it.
        EXPECT_EQ(map[0x41], 2);
        // The reverse map gives back the low byte, 0x41, while GetUnicodes just below keeps the
        // full 0xF041.
        EXPECT_EQ(f->GetGlyphToCodeMap()[2], 0x41);
        EXPECT_EQ(f->GetUnicodes()[2], 0xF041);
    }
    {
        // Format 6 of (3,0) keeps whole codes in the glyph-to-code map.
        CFixture f("cmaps=3.0.6");
        ASSERT_TRUE(f);
        EXPECT_EQ(f->GetGlyphToCodeMap()[2], 0xF041);
    }
    {
        // Macintosh format 0: Macintosh Roman names; post names replace them.
        CFixture f("cmaps=1.0.0 post=3");
        ASSERT_TRUE(f);
        EXPECT_STREQ(f->GetGlyphNames()[2], "A");
        EXPECT_EQ(f->GetUnicodes()[2], 0x41);
        const char* names[256] = {};
        names[0x41] = "A";
        EXPECT_EQ(f->GetCodeToGlyphMap(256, false, names)[0x41], 2);
    }
}

// The written font as fontTools reads it: "head xMin yMin xMax yMax", "hhea ascent
// descent lineGap", "post italicAngle isFixedPitch", "macStyle N", "name ID text".
std::string ReadBack(PDF::CFontProgramTrueType& p) {
    // Going through the written bytes means the tests check what a reader of the font sees, not
    // the values held in the model. Failing to create or fill the temporary file gives an empty
    // string, in which no expected line is found.
    const std::string bytes = programtest::WriteProgram(p);
    char name[] = "/tmp/ttwrittenXXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return std::string();
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        return std::string();
    close(fd);
    // The Python source sits inside shell double quotes, so it must not contain double quotes,
    // dollar signs or backquotes. Its own strings use single quotes, and the path arrives as
    // sys.argv[1].
    const std::string out = Shell(
        std::string(
            "/usr/bin/python3 -c \"\nimport sys\nfrom fontTools.ttLib import TTFont\n"
            "f = TTFont(sys.argv[1])\nh = f['head']; v = f['hhea']; p = f['post']\n"
            "print('head', h.xMin, h.yMin, h.xMax, h.yMax)\n"
            "print('hhea', v.ascent, v.descent, v.lineGap)\n"
            "print('post', p.italicAngle, p.isFixedPitch)\n"
            "print('macStyle', h.macStyle)\n"
            "for r in f['name'].names: print('name', r.platformID, r.platEncID, r.nameID, r.toUnicode())\n"
            "\" ") +
        name);
    // Shell returns after pclose has waited for Python, so nothing is reading the file any more.
    std::remove(name);
    return out;
}

// All setters run on one font and the result is written once, so the expected lines show their
// combined effect. The ascent and descent calls are checked again on a second font, because the
// box extension overrides them here.
TEST(TrueTypeProgram, SettersReachTheWrittenFont) {
    CFixture f("");
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->SetFontWeight(700));
    EXPECT_TRUE(f->SetFlags(1));
    EXPECT_TRUE(f->SetItalicAngle(-11.2));
    EXPECT_TRUE(f->SetLeading(50));
    // Below the current values: nothing changes.
    EXPECT_TRUE(f->SetAscent(700));
    EXPECT_TRUE(f->SetDescent(-100));
    // Every value clamps to the 16-bit range, the lower ones too.
    EXPECT_TRUE(f->ExtendFontBBox(-1e6, -1e6, 1e6, 1e6));
    const unsigned short name[] = {'N', 'e', 'w', 'N', 'a', 'm', 'e', 0};
    EXPECT_TRUE(f->SetFontName(name));
    const std::string out = ReadBack(*f.operator->());
    // The box stops at -32767 on the low side, although a signed 16-bit value could reach -32768,
    // as the descent on the next line does.
    EXPECT_NE(out.find("head -32767 -32767 32767 32767\n"), std::string::npos) << out;
    // Extending the box also moved the ascent and descent to their limits. The 50 is the leading,
    // stored as the line gap.
    EXPECT_NE(out.find("hhea 32767 -32768 50\n"), std::string::npos) << out;
    // The angle is stored in 16.16 fixed point: -11.2 * 65536 is -734003.2, kept as -734003, which
    // reads back as -11.199996948242188. The final 1 comes from SetFlags(1).
    EXPECT_NE(out.find("post -11.199996948242188 1\n"), std::string::npos) << out;
    // Just the bold bit, from weight 700. Setting an italic angle does not set the italic bit,
    // which would make this 3.
    EXPECT_NE(out.find("macStyle 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("name 3 1 3 PDF:NewName:001.000\n"), std::string::npos) << out;
    EXPECT_NE(out.find("name 3 1 6 NewName\n"), std::string::npos) << out;
    EXPECT_EQ(Text(f->GetFontName()), u"NewName");

    // A fresh font with ascent 800 and descent -200 shows that smaller values are ignored, and
    // that the setters still return true then.
    CFixture g("");
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->SetAscent(700));
    EXPECT_TRUE(g->SetDescent(-100));
    EXPECT_EQ(g->GetAscent(), 800);
    EXPECT_EQ(g->GetDescent(), -200);
}

TEST(TrueTypeProgram, SymbolicFontNamesTakeTheSymbolEncoding) {
    CFixture f("cmaps=3.0.4");
    ASSERT_TRUE(f);
    const unsigned short name[] = {'S', 'y', 'm', 0};
    EXPECT_TRUE(f->SetFontName(name));
    EXPECT_NE(ReadBack(*f.operator->()).find("name 3 0 6 Sym\n"), std::string::npos);
}

// Each cmaps entry is platform.encoding.format, so 0.3.4 is a Unicode-platform table in format 4.
// FindCmap gives a negative result when no such table is present, and Normalize makes this one
// findable as (3,1).
TEST(TrueTypeProgram, NormalizeRelabelsAUnicodeMapBesideAMacintoshOne) {
    CFixture f("cmaps=1.0.0,0.3.4");
    ASSERT_TRUE(f);
    EXPECT_LT(f->FindCmap(3, 1), 0);
    EXPECT_TRUE(f->Normalize());
    EXPECT_GE(f->FindCmap(3, 1), 0);
}

TEST(TrueTypeProgram, UnitsPerEmZero) {
    CFixture f("");
    ASSERT_TRUE(f);
    f->GetModel().m_head.m_nUnitsPerEm = 0;
    // Clear has to follow a direct change to the model, so that the getters work from the new
    // value instead of results derived earlier.
    f->Clear();
    double v[6];
    // Zero units per em leaves nothing to divide by, so each getter reports failure in its own
    // way: null, false or 0.
    EXPECT_EQ(f->GetWidths(), nullptr);
    EXPECT_FALSE(f->GetFontMatrix(v));
    EXPECT_FALSE(f->GetFontBBox(v));
    EXPECT_EQ(f->GetAscent(), 0);
    EXPECT_EQ(f->GetCapHeight(), 0);
}

} // namespace

namespace {

using namespace truetypetest;


// The stride goes to the oracle script as its last argument. The ASSERT leaves just this helper,
// so a caller carries on after it fails.
void CompareOutlines(PDF::CFontProgramTrueType& p, const std::string& path, int stride) {
    const auto oracle =
        OracleOutlines(Shell("/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/truetype_oracle.py' --outlines '" +
                             path + "' " + std::to_string(stride)));
    ASSERT_FALSE(oracle.empty());
    int failures = 0;
    for (const auto& [g, expected] : oracle) {
        const double identity[6] = {1, 0, 0, 1, 0, 0};
        std::vector<Contour> ours;
        DrawDecomposed(p, g, identity, 0, ours);
        // The contour counts are compared first. If they differ, the loop below does not run,
        // which keeps expected[i] within bounds.
        bool same = ours.size() == expected.size();
        for (std::size_t i = 0; same && i < ours.size(); ++i)
            same = SameContour(ours[i], expected[i]);
        if (!same) {
            ADD_FAILURE() << path << ": glyph " << g << " has " << ours.size() << " contours, fontTools "
                          << expected.size();
            if (++failures == 5)
                return;
        }
    }
}

TEST(TrueTypeOutlines, InstalledFontsAgreeWithFontTools) {
    for (const char* path : kInstalled) {
        SCOPED_TRACE(path);
        auto p = ReadTrueType(path);
        ASSERT_NE(p, nullptr);
        CompareOutlines(*p, path, 3);
    }
}

TEST(TrueTypeOutlines, ScaledTurnedAndAnchoredComponents) {
    CFixture f("composites=1");
    ASSERT_TRUE(f);
    CompareOutlines(*f.operator->(), f.Path(), 1);
    // The half-size component keeps its scale; the turned one its two-by-two.
    const auto* half = static_cast<const PDF::CFontProgram::CCompound*>(f->GetOutline(6, false));
    ASSERT_NE(half, nullptr);
    // GetOutline returns the base type, and kind 1 marks a compound. The check must come before
    // m_aComponents is read through the cast pointer.
    ASSERT_EQ(half->m_nKind, 1u);
    EXPECT_EQ(half->m_aComponents[0].m[0], 0.5);
    EXPECT_EQ(half->m_aComponents[0].m[3], 0.5);
    EXPECT_EQ(half->m_aComponents[0].m[4], 100);
    const auto* turned = static_cast<const PDF::CFontProgram::CCompound*>(f->GetOutline(7, false));
    ASSERT_NE(turned, nullptr);
    // The matrix order is a b c d e f, so a point (x, y) goes to (301 - y, x): a quarter turn
    // counterclockwise, moved right by 301.
    const double expected[6] = {0, 1, -1, 0, 301, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(turned->m_aComponents[0].m[i], expected[i]) << i;
    // Anchored: B's point 0 (10, 0) meets A's point 2 (200, 102).
    const auto* anchored = static_cast<const PDF::CFontProgram::CCompound*>(f->GetOutline(8, false));
    ASSERT_NE(anchored, nullptr);
    // Matching points becomes a plain offset, the difference of the two: 200 - 10 = 190 across and
    // 102 - 0 = 102 up.
    EXPECT_EQ(anchored->m_aComponents[1].m[4], 190);
    EXPECT_EQ(anchored->m_aComponents[1].m[5], 102);
    EXPECT_TRUE(f->HasGlyph(8));
}

TEST(TrueTypeOutlines, PathShapes) {
    CFixture f("");
    ASSERT_TRUE(f);
    const auto* triangle = static_cast<const PDF::CFontProgram::CPath*>(f->GetOutline(2, false));
    ASSERT_NE(triangle, nullptr);
    ASSERT_EQ(triangle->m_nPoints, 3);
    EXPECT_EQ(triangle->m_aFlags[0], PDF::CFontProgram::kMove);
    EXPECT_EQ(triangle->m_aFlags[1], PDF::CFontProgram::kLine);
    // Closing is a bit on the last segment, so the start point is not repeated and a triangle
    // takes three points.
    EXPECT_EQ(triangle->m_aFlags[2], PDF::CFontProgram::kLine | PDF::CFontProgram::kClose);
    const auto* circle = static_cast<const PDF::CFontProgram::CPath*>(f->GetOutline(5, false));
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->m_nPoints, 13);
    EXPECT_EQ(circle->m_aPoints[0].x, 50);
    EXPECT_EQ(circle->m_aPoints[0].y, 50);
    EXPECT_EQ(circle->m_aFlags[12], PDF::CFontProgram::kCurve | PDF::CFontProgram::kClose);
    // space is empty; glyphs outside the font give nothing.
    EXPECT_EQ(f->GetOutline(1, false), nullptr);
    EXPECT_FALSE(f->HasGlyph(1));
    EXPECT_TRUE(f->HasGlyph(2));
    // The fixture has glyphs 0 to 9, so 10 is the first number past the end.
    EXPECT_EQ(f->GetOutline(10, false), nullptr);
    EXPECT_EQ(f->GetOutline(-1, false), nullptr);
    EXPECT_FALSE(f->HasGlyph(10));
}

} // namespace

#include <functional>

#include "base/hash.h"

namespace {

// Each call starts a new SHA-1 and returns its 20 raw bytes. The length is passed explicitly
// because a digest may contain zero bytes. The result is never empty, so the checks with empty()
// show that the hashing call came to an end.
std::string Digest(const std::function<void(BSE::CHashFunction&)>& feed) {
    BSE::CHashSHA1 sha;
    sha.Init();
    feed(sha);
    unsigned char d[20];
    sha.Final(d);
    return std::string(reinterpret_cast<const char*>(d), sizeof d);
}

// Points the first component of a composite glyph at another glyph, in the model's
// glyf bytes.
void Redirect(PDF::CFontProgramTrueType& p, int glyph, int target) {
    // The glyph must be a composite. In a simple glyph the two bytes written here would belong to
    // its outline data.
    TTF::CTTF& font = p.GetModel();
    const bool longFormat = font.m_head.m_nIndexToLocFormat == 1;
    const unsigned char* l = font.m_loca.m_pData;
    // Long loca entries are big-endian 32-bit offsets; short ones are 16-bit and store half the
    // offset, so bytes 00 1A mean 52.
    const std::uint32_t start =
        longFormat ? (std::uint32_t(l[4 * glyph]) << 24 | std::uint32_t(l[4 * glyph + 1]) << 16 |
                      std::uint32_t(l[4 * glyph + 2]) << 8 | l[4 * glyph + 3])
                   : 2 * (std::uint32_t(l[2 * glyph]) << 8 | l[2 * glyph + 1]);
    // numberOfContours and the box (10 bytes), then flags and the glyph index.
    font.m_glyf.m_pData[start + 12] = static_cast<unsigned char>(target >> 8);
    font.m_glyf.m_pData[start + 13] = static_cast<unsigned char>(target & 0xFF);
    // Outlines derived from the old bytes must go, or the next GetOutline could still follow the
    // old component.
    p.Clear();
}

TEST(TrueTypeOutlines, CompositeCyclesEnd) {
    CFixture f("composites=1");
    ASSERT_TRUE(f);
    Redirect(*f.operator->(), 6, 7); // 6 -> 7
    Redirect(*f.operator->(), 7, 6); // 7 -> 6
    Redirect(*f.operator->(), 9, 9); // 9 -> 9, glyph6, glyph5
    for (int g : {6, 7, 9}) {
        SCOPED_TRACE(g);
        const PDF::CFontProgram::COutline* o = f->GetOutline(g, false);
        ASSERT_NE(o, nullptr);
        // A cycle does not make the outline fail: the glyph is still reported as a compound.
        EXPECT_EQ(o->m_nKind, 1u);
        EXPECT_FALSE(Digest([&](BSE::CHashFunction& h) { f->HashGlyph(h, g, true); }).empty());
    }
    unsigned char* usage = f->GetBuffer();
    ASSERT_NE(usage, nullptr);
    // One byte per glyph, set to 1 for those in use. From 9 completion reaches 6 and 5, and from 6
    // it reaches 7, whose way back to 6 adds nothing. Glyph 8 stays out because Redirect overwrote
    // the component that named it, and glyph 0 is included without being asked for.
    usage[9] = 1;
    EXPECT_TRUE(f->CompleteSubset());
    for (int g = 0; g < 10; ++g)
        EXPECT_EQ(usage[g], (g == 0 || g == 5 || g == 6 || g == 7 || g == 9) ? 1 : 0) << g;
}

// A chain of 65,000 composites, each the next one's only user, ending in a simple glyph:
// outlines, hashes and subset completion end, in bounded time.
TEST(TrueTypeOutlines, DeepCompositeChainsEnd) {
    CFixture f("composites=1");
    ASSERT_TRUE(f);
    TTF::CTTF& font = f->GetModel();
    // Glyph numbers in a composite are 16 bits wide, so the chain has to stay below 65,536.
    constexpr unsigned kCount = 65000;
    std::uint32_t start = 0, end = 0;
    {
        const bool longFormat = font.m_head.m_nIndexToLocFormat == 1;
        const unsigned char* l = font.m_loca.m_pData;
        auto entry = [&](int g) {
            return longFormat ? (std::uint32_t(l[4 * g]) << 24 | std::uint32_t(l[4 * g + 1]) << 16 |
                                 std::uint32_t(l[4 * g + 2]) << 8 | l[4 * g + 3])
                              : 2 * (std::uint32_t(l[2 * g]) << 8 | l[2 * g + 1]);
        };
        start = entry(2);
        end = entry(3);
    }
    // A copy is needed, since Assign replaces the glyf bytes further down.
    const std::vector<unsigned char> simple(font.m_glyf.m_pData + start, font.m_glyf.m_pData + end);
    std::vector<unsigned char> glyf;
    // The table needs one entry more than there are glyphs, because glyph g runs from offsets[g]
    // to offsets[g + 1].
    std::vector<std::uint32_t> offsets{0, 0}; // glyph 0 empty
    // Covers glyphs 1 to 64,998, each naming the next, so the last composite names 64,999, the
    // simple glyph appended after the loop.
    for (unsigned g = 1; g + 1 < kCount; ++g) {
        const unsigned next = g + 1;
        // Contour count -1 marks a composite, then comes the box 0 0 100 100. Flags 0x0003 say
        // that the arguments are 16-bit and are x and y offsets, here 1 and 1. That takes 18
        // bytes, and the two left at zero pad the record to a multiple of four.
        const unsigned char record[20] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 100, 0, 100, 0, 0x03,
                                          static_cast<unsigned char>(next >> 8), static_cast<unsigned char>(next), 0, 1, 0, 1};
        glyf.insert(glyf.end(), record, record + 20);
        offsets.push_back(static_cast<std::uint32_t>(glyf.size()));
    }
    glyf.insert(glyf.end(), simple.begin(), simple.end());
    while (glyf.size() % 4 != 0)
        glyf.push_back(0);
    offsets.push_back(static_cast<std::uint32_t>(glyf.size()));
    font.m_glyf.Assign(glyf.data(), static_cast<std::uint32_t>(glyf.size()));
    font.m_loca.SetSize(0);
    font.m_loca.SetSize(static_cast<std::uint32_t>(4 * offsets.size()));
    // PutULong takes no offset, so the write position must be back at the start before the loop.
    font.m_loca.m_nPosition = 0;
    for (std::uint32_t o : offsets)
        font.m_loca.PutULong(o);
    // These sizes belong to the old table and would not match the new offsets.
    font.m_loca.m_aGlyphSizes.clear();
    // The composites alone take 64,998 * 20 = 1,299,960 bytes, far beyond the 131,070 a short
    // offset can express.
    font.m_head.m_nIndexToLocFormat = 1;
    font.m_maxp.m_nNumGlyphs = kCount;
    // The largest value the field holds, above the chain's 64,998 levels, so the declared depth is
    // no reason to stop early.
    font.m_maxp.m_nMaxComponentDepth = 0xFFFF;
    // The glyph count just rose to 65,000, and the metrics have to cover the added glyphs as well.
    font.m_hmtx.m_aMetrics.resize(kCount);
    f->Clear();

    const auto began = std::chrono::steady_clock::now();
    const PDF::CFontProgram::COutline* o = f->GetOutline(1, false);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->m_nKind, 1u);
    EXPECT_FALSE(Digest([&](BSE::CHashFunction& h) { f->HashGlyph(h, 1, true); }).empty());
    unsigned char* usage = f->GetBuffer();
    ASSERT_NE(usage, nullptr);
    usage[1] = 1;
    EXPECT_TRUE(f->CompleteSubset());
    EXPECT_EQ(usage[2], 1);
    EXPECT_TRUE(f->Subset(0));
    // One limit covers outline, hash, completion and subsetting together. Work that grew with the
    // square of the chain length would be billions of steps. The steady clock is not affected by
    // changes to the system time.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), 20.0);
}

TEST(TrueTypeOutlines, SubsetCompletionFollowsComponentsOfComponents) {
    CFixture f("composites=1");
    ASSERT_TRUE(f);
    unsigned char* usage = f->GetBuffer();
    ASSERT_NE(usage, nullptr);
    // Glyph 3 can only come in through glyph 8, a component of 9, so its mark proves that
    // completion goes past the first level. Glyphs 1, 4 and 7 are not reached and stay 0.
    usage[9] = 1;
    EXPECT_TRUE(f->CompleteSubset());
    // glyph9: glyph8 (A, B), glyph6 (A), glyph5; and .notdef.
    for (int g = 0; g < 10; ++g)
        EXPECT_EQ(usage[g], (g == 0 || g == 2 || g == 3 || g == 5 || g == 6 || g == 8 || g == 9) ? 1 : 0)
            << g;
}

TEST(TrueTypeOutlines, GlyphHashes) {
    CFixture f("composites=1");
    ASSERT_TRUE(f);
    auto hash = [&](int g, bool metrics) {
        return Digest([&](BSE::CHashFunction& h) { f->HashGlyph(h, g, metrics); });
    };
    EXPECT_EQ(hash(2, false), hash(2, false));
    EXPECT_NE(hash(2, false), hash(3, false));
    // The last argument decides whether the metrics go into the hash, so the same glyph must give
    // two different digests.
    EXPECT_NE(hash(2, false), hash(2, true));
    EXPECT_NE(hash(6, false), hash(7, false));
    // The font hash covers the character-map layout.
    CFixture g("cmaps=3.1.4,1.0.0");
    // The two fonts differ just in their cmaps option, so a different digest must come from the
    // character maps.
    ASSERT_TRUE(g);
    EXPECT_NE(Digest([&](BSE::CHashFunction& h) { f->HashFont(h); }),
              Digest([&](BSE::CHashFunction& h) { g->HashFont(h); }));
}

} // namespace

#include <fstream>
#include <iterator>

namespace {

// Damaged fonts (bytes changed at fixed pseudo-random places) are read or refused, and
// every glyph operation ends on them.
TEST(TrueTypeProgram, DamagedFontsEnd) {
    CFixture f("composites=1");
    ASSERT_TRUE(f);
    std::ifstream in(f.Path(), std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Also keeps the modulo by the size below from dividing by zero.
    ASSERT_GT(original.size(), 100u);
    // A fixed seed makes each run damage the same bytes, so a failing round can be repeated.
    std::uint32_t seed = 12345;
    // The low bits of this kind of generator repeat after short periods, so the lowest eight are
    // dropped and 24 bits are returned.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
    int read = 0;
    for (int round = 0; round < 300; ++round) {
        std::string bytes = original;
        // One to eight changes. Places may coincide, so fewer bytes may actually differ.
        const int changes = 1 + static_cast<int>(next() % 8);
        for (int k = 0; k < changes; ++k)
            bytes[next() % bytes.size()] = static_cast<char>(next() & 0xFF);
        auto p = programtest::ReadBytes<PDF::CFontProgramTrueType>(bytes);
        if (p == nullptr)
            continue;
        ++read;
        // The results of these calls are ignored: damaged input may give any values, and what
        // counts is that each call returns.
        p->GetWidths();
        p->GetGlyphNames();
        p->GetEncoding();
        p->GetUnicodes();
        p->GetFlags();
        p->GetGlyphToCodeMap();
        const unsigned short unicodes[] = {0x41, 0x341, 0xC4};
        p->GetUnicodeToGlyphMap(3, unicodes);
        // Damage can raise the glyph count to a huge number, so the limit of 100 keeps each round
        // short.
        for (int g = 0; g < p->GetGlyphCount() && g < 100; ++g) {
            p->HasGlyph(g);
            p->GetOutline(g, false);
            Digest([&](BSE::CHashFunction& h) { p->HashGlyph(h, g, true); });
        }
        if (unsigned char* usage = p->GetBuffer()) {
            // Marks every second glyph, so completion starts from many glyphs at once and has
            // components left to add.
            for (int g = 0; g < p->GetBufferLength(); g += 2)
                usage[g] = 1;
            p->CompleteSubset();
        }
        programtest::WriteProgram(*p);
    }
    // If every damaged font were refused, none of the operations above would have run and the test
    // would prove nothing.
    EXPECT_GT(read, 0);
}

} // namespace
