// Programs written as Type 1 fonts for a PDF font: a CFF program converted into a PFB with its
// PFM beside it, glyphs renamed under the Unicode flag, and Type 1 models built from CFF, Type 1
// and TrueType programs; checked glyph by glyph against the original by fontTools and read by
// t1disasm.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "installable_test_util.h"
#include "truetype_test_util.h"

namespace fs = std::filesystem;

namespace {

using installabletest::CFontStandIn;
using installabletest::PfmSize;
using installabletest::SetSimpleFont;
using truetypetest::Lines;
using truetypetest::Shell;

// Both files are system fonts that the tests read as source programs and also hand to the oracle
// as the original to compare the written font with.
const char* const kNimbusT1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
const char* const kNimbusOTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// WriteInstallable into a file of that name; false when it answered false.
bool WriteFile(PDF::CFontProgram& program, CFontStandIn& font, const std::string& path, bool install, bool unicode) {
    // The program goes to memory first, so a refused write leaves no file at the path from this
    // function. The path is still passed on to WriteInstallable, which puts the metrics file
    // beside it when installing; only the font bytes themselves are written here.
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream());
    {
        // The inner scope ends the buffered stream before the memory is measured, and the explicit
        // Flush turns a late write failure into a false result instead of a truncated font.
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(memory.Get()));
        if (!program.WriteInstallable(out.Get(), &font, path.c_str(), install, unicode) || !out->Flush())
            return false;
    }
    std::string bytes(static_cast<std::size_t>(memory->GetLength()), '\0');
    memory->Reset();
    memory->Read(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    // Mode "wb" truncates, so a test may write a second font to the same path without leftovers of
    // the first.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return true;
}

// The renames stand outside the quotes so that the shell splits them into one argument per old=new
// pair. Standard error is merged into the output: a crash of the script then shows up as lines
// that Findings reports, not as an empty and seemingly good result.
std::string Oracle(const std::string& built, const char* original, const std::string& renames = "") {
    return Shell("/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/type1_oracle.py' '" + built + "' '" + original + "' " +
                 renames + " 2>&1");
}

// The findings of the oracle (lines other than the counts and the encoding).
std::vector<std::string> Findings(const std::string& dump) {
    std::vector<std::string> out;
    // Lines starting with a slash are font dictionary entries that BuildAndRead appends to the
    // oracle's output, so they are no findings either. An empty result alone does not prove that
    // the oracle ran, hence the tests also look for its "glyphs" or "code" lines.
    for (const std::string& line : Lines(dump, ""))
        if (!line.empty() && line.compare(0, 7, "glyphs ") != 0 && line.compare(0, 6, "names ") != 0 &&
            line.compare(0, 5, "code ") != 0 && line[0] != '/')
            out.push_back(line);
    return out;
}

TEST(Type1Installable, CFFProgramAsPfbWithMetrics) {
    const std::string folder = truetypetest::Temp("cff.dir");
    fs::create_directories(folder);
    // The same program is written with and without the install flag. The second case has no pfm
    // path because none may appear; that is checked after the loop.
    struct SCase {
        bool install;
        std::string out, pfm;
    } cases[] = {{true, folder + "/font.pfb", folder + "/font.pfm"}, {false, folder + "/plain.pfb", ""}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.out);
        auto program = programtest::ReadCFF(kNimbusOTF);
        ASSERT_TRUE(program);
        CFontStandIn font;
        SetSimpleFont(font, *program, "WinAnsiEncoding");
        ASSERT_TRUE(WriteFile(*program, font, c.out, c.install, false));
        // PFB segments either way: the first byte of a segment header is 0x80.
        std::FILE* f = std::fopen(c.out.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(std::fgetc(f), 0x80);
        std::fclose(f);
        // A second reader, independent of fontTools, has to decode the encrypted part too:
        // /CharStrings shows up in clear text only after that.
        const std::string disassembled = Shell("t1disasm '" + c.out + "' 2>/dev/null");
        EXPECT_NE(disassembled.find("/CharStrings"), std::string::npos);
        EXPECT_NE(disassembled.find("/FontName /NimbusSans-Regular"), std::string::npos);
        const std::string dump = Oracle(c.out, kNimbusOTF);
        EXPECT_EQ(Findings(dump), std::vector<std::string>{}) << dump.substr(0, 2000);
        const auto glyphs = Lines(dump, "glyphs ");
        ASSERT_EQ(glyphs.size(), 1u) << dump.substr(0, 2000);
        // The count follows the seven characters of "glyphs ". The lower bound guards against a
        // font that compares without findings merely because few glyphs were left to compare.
        EXPECT_GE(std::stoi(glyphs[0].substr(7)), 200);
        // The WinAnsi encoding of the PDF font.
        EXPECT_EQ(Lines(dump, "code 65 "), std::vector<std::string>{"code 65 A"});
        // Euro at 128 is particular to WinAnsi: Adobe's standard encoding has nothing at that
        // code, while both have A at 65. This line therefore tells the two apart.
        EXPECT_EQ(Lines(dump, "code 128 "), std::vector<std::string>{"code 128 Euro"});
        if (c.install) {
            ASSERT_TRUE(fs::exists(c.pfm));
            EXPECT_EQ(PfmSize(c.pfm), static_cast<long>(fs::file_size(c.pfm)));
        }
    }
    // Has to come before the folder is removed, or it would hold whatever was written.
    EXPECT_FALSE(fs::exists(folder + "/plain.pfm"));
    fs::remove_all(folder);
}

TEST(Type1Installable, CFFProgramWithoutFontBoxIsMeasuredBeforeWriting) {
    auto program = programtest::ReadCFF(kNimbusOTF);
    ASSERT_TRUE(program);
    // The pointer leads into the program's own font, so the same four numbers can be read again
    // after writing. All zeros stand for a font that declares no box.
    double* box = program->GetFont()->FontBBox;
    box[0] = box[1] = box[2] = box[3] = 0;
    CFontStandIn font;
    SetSimpleFont(font, *program, "WinAnsiEncoding");
    const std::string path = truetypetest::Temp("nobox.pfb");
    ASSERT_TRUE(WriteFile(*program, font, path, false, false));
    // The program's box and the written font's.
    EXPECT_LT(box[1], -150);
    EXPECT_GT(box[2], 900);
    EXPECT_GT(box[3], 900);
    const std::vector<std::string> written =
        Lines(Shell("t1disasm '" + path + "' 2>/dev/null"), "/FontBBox ");
    ASSERT_EQ(written.size(), 1u);
    // The program's box could be right while the written one was taken before measuring, so the
    // file is checked on its own.
    EXPECT_EQ(written[0].find("/FontBBox {0 0 0 0}"), std::string::npos) << written[0];
    std::remove(path.c_str());
}

// An encoding of glyph names outside the glyph list with the Unicode values given.
class CNamedEncoding : public PDF::CSimpleEncoding {
public:
    struct SEntry {
        int code;
        const char* name;
        unsigned short unicode;
    };
    explicit CNamedEncoding(const std::vector<SEntry>& entries) {
        // The standard block comes first so that codes without an entry keep their usual names, as
        // code 69 keeps E in the test below. The entries then overwrite single codes, and the
        // indexes are built last, when names and Unicode values are final.
        LoadBlock(PDF::eEncodingBlockStandard);
        for (const SEntry& e : entries) {
            m_aGlyphNames[e.code] = e.name;
            m_aUnicodes[e.code] = e.unicode;
        }
        BuildIndexes();
    }
    const char* GetName() const override { return "TestEncoding"; }
};

TEST(Type1Installable, UnicodeFlagRenamesNamesOutsideTheGlyphList) {
    auto program = programtest::ReadType1(kNimbusT1);
    ASSERT_TRUE(program);
    // The program's A to D renamed to names no glyph list knows.
    PFB::CPFB& model = program->GetModel();
    // The glyphs are renamed in the model itself, so the program no longer matches its file. That
    // is why the part without the flag reads the font anew.
    for (const auto& [from, to] : std::vector<std::pair<const char*, const char*>>{
             {"A", "g65"}, {"B", "g66"}, {"C", "g67"}, {"D", "g68"}}) {
        const int g = model.FindGlyph(from);
        ASSERT_GE(g, 0) << from;
        model.m_aszGlyphNames[static_cast<std::size_t>(g)] = model.AddString(to);
    }
    CFontStandIn font;
    font.m_pEncoding.reset(new CNamedEncoding({
        {65, "g65", 0x41}, // renamed uni0041
        {97, "g65", 0x61}, // the same glyph: follows the first code's new name
        {66, "g66", 0x42}, // renamed uni0042
        {67, "g67", 0},    // no Unicode value: keeps its name
        {68, "g68", 0x42}, // uni0042 names another glyph already: keeps its name
    }));
    font.m_pProgram = program.get();
    // Installable (PFB segments, as fontTools reads a .pfb), the metrics beside it.
    const std::string path = truetypetest::Temp("renamed.pfb");
    ASSERT_TRUE(WriteFile(*program, font, path, true, true));
    // The pairs map names in the original file to the names expected in the written one. D is
    // paired with g68 because its code carries 0x42, whose name uni0042 already went to the glyph
    // of code 66.
    const std::string dump = Oracle(path, kNimbusT1, "A=uni0041 B=uni0042 C=g67 D=g68");
    EXPECT_EQ(Findings(dump), std::vector<std::string>{}) << dump.substr(0, 2000);
    for (const char* code : {"code 65 uni0041", "code 97 uni0041", "code 66 uni0042", "code 67 g67", "code 68 g68",
                             "code 69 E"}) {
        // Cuts the expected line after its last space: "code 65 uni0041" gives "code 65 ".
        // Comparing all lines with that prefix also fails when a code is missing or listed twice.
        const std::string prefix = std::string(code).substr(0, std::string(code).rfind(' ') + 1);
        EXPECT_EQ(Lines(dump, prefix), std::vector<std::string>{code});
    }
    // Every glyph of the old names renamed, none left.
    const std::string disassembled = Shell("t1disasm '" + path + "' 2>/dev/null");
    EXPECT_EQ(disassembled.find("/g65 "), std::string::npos);
    EXPECT_EQ(disassembled.find("/g66 "), std::string::npos);
    EXPECT_NE(disassembled.find("/uni0041 "), std::string::npos);
    std::remove(path.c_str());
    // Installing wrote two files, so the metrics file has to be removed as well.
    std::remove(PDF::FontProgramDetail::MetricsPath(path.c_str()).c_str());

    // Without the flag the names stay.
    auto plain = programtest::ReadType1(kNimbusT1);
    ASSERT_TRUE(plain);
    CFontStandIn standard;
    SetSimpleFont(standard, *plain, "WinAnsiEncoding");
    ASSERT_TRUE(WriteFile(*plain, standard, path, true, false));
    EXPECT_EQ(Lines(Oracle(path, kNimbusT1), "code 65 "), std::vector<std::string>{"code 65 A"});
    std::remove(path.c_str());
    std::remove(PDF::FontProgramDetail::MetricsPath(path.c_str()).c_str());
}

} // namespace

namespace {

// BuildType1 over the program of a simple WinAnsi font, written as a PFB and read back.
std::string BuildAndRead(PDF::CFontProgram& program, const char* original, const std::string& name) {
    CFontStandIn font;
    SetSimpleFont(font, program, "WinAnsiEncoding");
    PFB::CPFB model;
    // The failure texts returned here and below match none of the prefixes Findings skips, so a
    // failed build appears as a finding with its reason.
    if (!PDF::CFontProgram::BuildType1(&font, model))
        return "not built";
    const std::string path = truetypetest::Temp(name);
    BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eWrite));
    {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(file.Get()));
        if (!model.Write(out.Get(), true) || !out->Flush())
            return "not written";
    }
    // The file is flushed and closed before other processes open it by path.
    file->Close();
    // The line break keeps the first dictionary entry from running into the oracle's last line,
    // where a search by line prefix would miss it.
    std::string dump = Oracle(path, original) + "\n";
    dump += Shell("t1disasm '" + path + "' 2>/dev/null | grep -E '^/(FontName|FamilyName|Weight|isFixedPitch|ItalicAngle) '");
    std::remove(path.c_str());
    return dump;
}

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(Type1Builder, ProgramsOfSimpleFontsBecomeType1Fonts) {
    for (const char* original : {kNimbusOTF, kNimbusT1, kDejaVu}) {
        SCOPED_TRACE(original);
        const std::string path = original;
        std::unique_ptr<PDF::CFontProgram> program;
        if (path.find(".otf") != std::string::npos)
            program = programtest::ReadCFF(original);
        else if (path.find(".ttf") != std::string::npos)
            program = truetypetest::ReadFile<PDF::CFontProgramTrueType>(original);
        else
            program = programtest::ReadType1(original);
        ASSERT_TRUE(program);
        const std::string dump = BuildAndRead(*program, original, "built.pfb");
        std::vector<std::string> findings = Findings(dump);
        // TrueType composites (accented letters) become empty glyphs, as compound outlines do:
        // only those may differ; and DejaVu's "u" holds a one-point contour at (637, 1147) that
        // paints nothing but counts in fontTools' TrueType bounds.
        findings.erase(std::remove_if(findings.begin(), findings.end(),
                                      [&](const std::string& f) {
                                          // The exceptions hold for TrueType outlines alone, so
                                          // programs read from the CFF and Type 1 files must match
                                          // without a single finding. In "area 0.0 vs" the built
                                          // glyph comes first: it is the one allowed to be empty.
                                          return program->GetOutlineFormat() == 2 &&
                                                 (f.find(" empty differs") != std::string::npos ||
                                                  f.find(" area 0.0 vs ") != std::string::npos ||
                                                  f == "u bounds (174, -29, 1112, 1120) vs (174, -29, 1112, 1147)");
                                      }),
                       findings.end());
        EXPECT_EQ(findings, std::vector<std::string>{}) << dump.substr(0, 3000);
        const auto glyphs = Lines(dump, "glyphs ");
        ASSERT_EQ(glyphs.size(), 1u) << dump.substr(0, 3000);
        EXPECT_GE(std::stoi(glyphs[0].substr(7)), 200) << dump.substr(0, 3000);
        EXPECT_EQ(Lines(dump, "code 65 "), std::vector<std::string>{"code 65 A"});
        EXPECT_EQ(Lines(dump, "code 128 "), std::vector<std::string>{"code 128 Euro"});
        EXPECT_EQ(Lines(dump, "/Weight "), std::vector<std::string>{"/Weight (Regular) readonly def"});
        EXPECT_EQ(Lines(dump, "/isFixedPitch "), std::vector<std::string>{"/isFixedPitch false def"});
        EXPECT_EQ(Lines(dump, "/FontName ").size(), 1u);
        // The name starts at index 10, after "/FontName ". In "/FontName /Abc def" the first space
        // from there is at 14 and is also the last one; a space inside the name would make the two
        // positions differ.
        EXPECT_EQ(Lines(dump, "/FontName ")[0].find(' ', 10), Lines(dump, "/FontName ")[0].rfind(' ')) << "no spaces";
    }
}

TEST(Type1Builder, OtherFontsAreRefusedAndTheModelIsUnchanged) {
    auto program = programtest::ReadType1(kNimbusT1);
    ASSERT_TRUE(program);
    struct SCase {
        const char* what;
        // Each case departs from an acceptable simple font in one respect only, so a refusal can
        // be put down to that condition.
        bool composite, symbolic, withProgram, withEncoding;
    } cases[] = {{"composite", true, false, true, true},
                 {"symbolic", false, true, true, true},
                 {"no program", false, false, false, true},
                 {"no encoding", false, false, true, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CFontStandIn font;
        SetSimpleFont(font, *program, "WinAnsiEncoding");
        // SetSimpleFont fills in a complete font first; the changes have to follow it or they
        // would be overwritten.
        font.m_bComposite = c.composite;
        font.m_bSymbolic = c.symbolic;
        if (!c.withProgram)
            font.m_pProgram = nullptr;
        if (!c.withEncoding)
            font.m_pEncoding.reset();
        PFB::CPFB model;
        // The name marks the model beforehand: a build that starts filling it and then gives up
        // would replace the name or leave a glyph count other than 0.
        model.m_szFontName = model.AddString("Kept");
        EXPECT_FALSE(PDF::CFontProgram::BuildType1(&font, model));
        EXPECT_STREQ(model.m_szFontName, "Kept");
        EXPECT_EQ(model.m_nGlyphs, 0);
    }
    PFB::CPFB model;
    EXPECT_FALSE(PDF::CFontProgram::BuildType1(nullptr, model));
}

} // namespace
