// The font tool's CFF commands on real files: what cff-read prints, its exit codes,
// embedded fonts of a PDF file, cff-write and cff-dump.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Finds the tool next to the running test program through the /proc link, so the result does not
// depend on the current folder. Both programs must be built into the same folder.
std::string Tool() {
    return (fs::read_symlink("/proc/self/exe").parent_path() / "fonttool").string();
}

// Runs the tool; answers its exit code and its standard output.
int RunTool(const std::string& args, std::string* out) {
    out->clear();
    // The arguments go through the shell, so callers must quote paths themselves. Error output is
    // dropped, and the tests compare standard output alone.
    std::FILE* p = popen((Tool() + " " + args + " 2>/dev/null").c_str(), "r");
    if (p == nullptr)
        return -1;
    std::array<char, 4096> buffer{};
    // Reads until the pipe ends before closing it; otherwise a tool with much output could be cut
    // off while still writing.
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0;)
        out->append(buffer.data(), n);
    const int status = pclose(p);
    // A tool ended by a signal answers -1, so a crash cannot pass for the exit code 1 that the
    // tests expect of bad input.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const char* const kNimbus = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// Each step feeds the next: the installed font is read, written out as a bare CFF file, and that
// copy is read again and dumped. The glyph count of 855 must survive the round trip.
TEST(CFFFontTool, ReadWriteAndDump) {
    if (!fs::exists(kNimbus))
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    std::string out;
    EXPECT_EQ(RunTool(std::string("cff-read ") + kNimbus + " --check", &out), 0);
    EXPECT_EQ(out, "font 0: name \"NimbusSans-Regular\" glyphs 855 fontdicts 0 cid no repaired no\n");
    // The process number keeps test runs at the same time out of each other's files.
    const std::string folder = ::testing::TempDir() + "/cff-fonttool-" + std::to_string(getpid());
    fs::create_directories(folder);
    const std::string copy = folder + "/copy.cff", dump = folder + "/dump.txt";
    EXPECT_EQ(RunTool(std::string("cff-write ") + kNimbus + " '" + copy + "'", &out), 0);
    EXPECT_EQ(RunTool("cff-read '" + copy + "' --check", &out), 0);
    EXPECT_NE(out.find("glyphs 855"), std::string::npos);
    EXPECT_EQ(RunTool("cff-dump '" + copy + "' '" + dump + "'", &out), 0);
    EXPECT_NE(out.find("Dumping font NimbusSans-Regular ..."), std::string::npos);
    EXPECT_GT(fs::file_size(dump), 100000u);
    // Not a font: Read fails.
    { std::ofstream(folder + "/junk.cff") << "not a font at all"; }
    // Unreadable content and a missing file both end with exit code 1.
    EXPECT_EQ(RunTool("cff-read '" + folder + "/junk.cff'", &out), 1);
    EXPECT_EQ(RunTool("cff-read '" + folder + "/missing.cff'", &out), 1);
    fs::remove_all(folder);
}

TEST(CFFFontTool, EmbeddedFontOfAPdfFile) {
    const std::string pdf = PDFA_SHARED_DIR "/corpus/samples/021-pdfa/crazyones-pdfa.pdf";
    if (!fs::exists(pdf))
        GTEST_SKIP() << "no corpus";
    std::string out;
    int found = 0;
    // The object number of the font is not fixed here, so objects 1 to 59 are tried in turn. The
    // loop ends at the first one that the tool reads as a CFF font, and found stays 0 if there is
    // none.
    for (int objnum = 1; objnum < 60 && found == 0; ++objnum)
        if (RunTool("cff-read --pdf '" + pdf + "' " + std::to_string(objnum) + " --check", &out) == 0 &&
            out.find("font 0: name") != std::string::npos)
            found = objnum;
    EXPECT_NE(found, 0) << "no embedded CFF font found";
    // An object number that the file does not have is an ordinary failure with exit code 1.
    EXPECT_EQ(RunTool("cff-read --pdf '" + pdf + "' 999999", &out), 1);
}

} // namespace
