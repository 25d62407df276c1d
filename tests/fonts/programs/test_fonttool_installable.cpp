// fonttool installable: a PDF font's program written as a font file by the target's
// extension, read back by fontTools.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "installable_test_util.h"
#include "truetype_test_util.h"

namespace fs = std::filesystem;

namespace {

using installabletest::PfmSize;
using truetypetest::Lines;
using truetypetest::Shell;
using truetypetest::Temp;

// The tool is looked for beside the running test binary, found through the /proc/self/exe link, so
// the current directory does not matter but both programs must be built into one folder.
std::string Tool() {
    return (fs::read_symlink("/proc/self/exe").parent_path() / "fonttool").string();
}

// What the script prints is dropped, so a fixture that could not be made shows up only later, in
// the tool's status. Paths go to the shell in single quotes and must not contain one. The caller
// removes the PDF.
std::string MakePdf(const std::string& name, const char* fontFile) {
    const std::string path = Temp(name);
    Shell("/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/font_pdf_fixture.py' '" + path + "' '" + fontFile + "'");
    return path;
}

// The exit status of the tool and what fontTools reads of its output.
std::string RunTool(const std::string& pdf, const std::string& object, const std::string& out,
                const std::string& options, int& status) {
    // std::system gives a wait status, not the plain exit code: on Linux, exit code 1 arrives as
    // 256. Callers therefore compare it with zero and nothing else.
    status = std::system((Tool() + " installable '" + pdf + "' " + object + " '" + out + "' " + options +
                          " >/dev/null 2>&1").c_str());
    // Asked apart from the status, so that a run which fails and still leaves a file is noticed.
    if (!fs::exists(out))
        return "no file";
    // Error output is merged in, so a Python traceback takes the place of the dump and the
    // expected cmap lines are missing.
    return Shell("/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/installable_oracle.py' '" + out + "' 2>&1");
}

// The subtables of a whole font are long: the start of each is enough to tell.
std::vector<std::string> Heads(const std::string& dump) {
    std::vector<std::string> out;
    // "cmap 3 1 4" is exactly ten characters: platform, encoding and format. A "cmap 3 10 12" line
    // would be cut to "cmap 3 10 " and still differ.
    for (const std::string& line : Lines(dump, "cmap "))
        out.push_back(line.substr(0, 10));
    return out;
}

TEST(FontToolInstallable, TrueTypeFontRebuiltFromItsEncoding) {
    const std::string pdf = MakePdf("tt.pdf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const std::string out = Temp("tt-out.ttf");
    int status = -1;
    const std::string dump = RunTool(pdf, "4", out, "--install --unicode", status);
    EXPECT_EQ(status, 0);
    // Fatal on a mismatch, because the next statement takes the first cmap line without a check.
    ASSERT_EQ(Heads(dump), std::vector<std::string>{"cmap 3 1 4"});
    const std::string cmap = Lines(dump, "cmap ")[0];
    // The spaces around the pair make it match whole: code 41 with glyph 36, not 141 or glyph 360.
    EXPECT_NE(cmap.find(" 41:36 "), std::string::npos) << cmap.substr(0, 300);
    // DejaVu Sans has a glyph for U+0410, Cyrillic A. Its absence shows that the subtable was
    // built anew and not copied from the font.
    EXPECT_EQ(cmap.find(" 410:"), std::string::npos) << cmap.substr(0, 300);
    std::remove(out.c_str());
    std::remove(pdf.c_str());
}

TEST(FontToolInstallable, Type1FontAsTrueType) {
    const std::string pdf = MakePdf("t1.pdf", "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
    const std::string out = Temp("t1-out.ttf");
    int status = -1;
    const std::string dump = RunTool(pdf, "4", out, "", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Heads(dump), std::vector<std::string>{"cmap 3 1 4"});
    std::remove(out.c_str());
    std::remove(pdf.c_str());
}

// Same source and options as the previous test; the extension of the output alone asks for the
// other format.
TEST(FontToolInstallable, Type1FontAsOpenType) {
    const std::string pdf = MakePdf("t1otf.pdf", "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
    const std::string out = Temp("t1-out.otf");
    int status = -1;
    const std::string dump = RunTool(pdf, "4", out, "", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Heads(dump), std::vector<std::string>{"cmap 3 1 4"});
    // The cmap heads equal those of the .ttf output, so the CFF table is what tells the two apart.
    // Table tags have four characters, hence the trailing space.
    EXPECT_NE(Shell("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
                    "print('CFF ' in TTFont(sys.argv[1]))\" '" + out + "'").find("True"),
              std::string::npos);
    std::remove(out.c_str());
    std::remove(pdf.c_str());
}

TEST(FontToolInstallable, Type1FontAsPfbWithMetrics) {
    const std::string pdf = MakePdf("pfb.pdf", "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
    // The dot in the folder name is deliberate: for "my.dir/font", cutting at the last dot of the
    // whole path would give "my.pfm" beside the folder.
    const std::string folder = Temp("my.dir");
    fs::create_directories(folder);
    struct SCase {
        std::string out, pfm;
    } cases[] = {{folder + "/font.pfb", folder + "/font.pfm"}, {folder + "/font", folder + "/font.pfm"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.out);
        const int status = std::system((Tool() + " installable '" + pdf + "' 4 '" + c.out + "' --install >/dev/null 2>&1").c_str());
        EXPECT_EQ(status, 0);
        // The CharStrings lie in the encrypted part of a Type 1 font, so a plain search of the
        // file would not find them.
        const std::string disassembled = Shell("t1disasm '" + c.out + "' 2>/dev/null");
        EXPECT_NE(disassembled.find("/CharStrings"), std::string::npos);
        EXPECT_EQ(disassembled.find("/Weight"), std::string::npos);
        // Fatal, since file_size throws for a file that does not exist.
        ASSERT_TRUE(fs::exists(c.pfm));
        EXPECT_EQ(PfmSize(c.pfm), static_cast<long>(fs::file_size(c.pfm)));
        std::remove(c.out.c_str());
        // Both cases expect the same metrics file, so it has to go before the second run can prove
        // that it writes its own.
        std::remove(c.pfm.c_str());
    }
    EXPECT_FALSE(fs::exists(Temp("my.pfm")));
    fs::remove_all(folder);
    std::remove(pdf.c_str());
}

TEST(FontToolInstallable, FailuresLeaveNoFile) {
    const std::string pdf = MakePdf("fail.pdf", "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
    struct SCase {
        const char* object;
        const char* out;
    } cases[] = {{"99", "missing.ttf"}, {"3", "page.ttf"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.out);
        const std::string out = Temp(c.out);
        int status = -1;
        EXPECT_EQ(RunTool(pdf, c.object, out, "", status), "no file");
        EXPECT_NE(status, 0);
    }
    int status = -1;
    // An object argument that is not a number at all, unlike the two numeric ones above.
    RunTool(pdf, "x", Temp("usage.ttf"), "", status);
    EXPECT_NE(status, 0);
    std::remove(pdf.c_str());
}

} // namespace
