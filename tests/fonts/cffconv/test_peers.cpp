// The conversions checked by fontTools (cffconv_oracle.py) and t1disasm, on the fonts of
// fonts-urw-base35, through the font tool: Type 1 import, Type 1 export, import followed
// by export, CID-keyed conversion (also of a font with an accented character), and the
// OpenType wrapper. The fonts are checked in parallel, a fixed subset of them (kStride).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Every second font, every sixth under ASan, all with the full corpus.
#if defined(PDFA_FULL_CORPUS)
constexpr std::size_t kStride = 1;
#elif defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kStride = 6;
#else
constexpr std::size_t kStride = 2;
#endif

// Lets the shell take s as one word, whatever spaces or dollar signs it holds. The string itself
// must not contain a single quote, which would end the quoting early.
std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

// fonttool beside the test program, in the build's bin folder.
const std::string kTool = Quote((fs::read_symlink("/proc/self/exe").parent_path() / "fonttool").string());
// The macro must be a string literal, since it is joined to its neighbours when compiled. Each
// test appends a subcommand such as import, export or cid, and the files to compare.
const std::string kOracle = "/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/cffconv_oracle.py'";

// Runs a shell command; answers its exit code and puts its output into *out.
int Shell(const std::string& command, std::string* out = nullptr) {
    // Shared by the up to four threads that ForEachFont runs at once, hence the atomic increment:
    // two calls must not get the same log name. The process id in the name does the same between
    // processes.
    static int counter = 0;
    const std::string log = ::testing::TempDir() + "/cffconv-peer-" + std::to_string(getpid()) + "-" +
                            std::to_string(__atomic_fetch_add(&counter, 1, __ATOMIC_SEQ_CST)) + ".log";
    // The redirection is added after the command, so standard output and error output land in one
    // log in the order written.
    const int rc = std::system((command + " > " + Quote(log) + " 2>&1").c_str());
    if (out != nullptr) {
        // The log has to be read before it is removed below. A caller that passes no string gets
        // the exit code alone.
        std::ifstream in(log);
        std::stringstream s;
        s << in.rdbuf();
        *out = s.str();
    }
    fs::remove(log);
    // A shell ended by a signal has no exit code and gives -1, so callers that compare with 0
    // count it as a failure.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The sorted paths of the folder's files with this extension, thinned out by kStride. The
// extension includes its dot, as path::extension() answers it.
std::vector<std::string> Fonts(const char* folder, const char* extension) {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code a missing folder gives an empty loop instead of an exception;
    // ForEachFont then reports the empty list.
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == extension)
            out.push_back(e.path().string());
    // Directory order is unspecified. Without the sort the stride would pick different fonts from
    // one machine or run to the next.
    std::sort(out.begin(), out.end());
    std::vector<std::string> subset;
    // With a stride of 2, seven files give those at 0, 2, 4 and 6. The first file is taken
    // whatever the stride, so a folder with a match never gives an empty subset.
    for (std::size_t i = 0; i < out.size(); i += kStride)
        subset.push_back(out[i]);
    return subset;
}

// A file of this process for the font (test programs of two builds may run at once).
std::string Temp(const std::string& font, const char* suffix) {
    // Only the stem of the font's file name is used, so the suffix must tell apart the files of
    // different tests and bring its own extension.
    return ::testing::TempDir() + "/cffconv-" + std::to_string(getpid()) + "-" + fs::path(font).stem().string() +
           suffix;
}

// Runs check on every font, four at a time; each answers "" or what went wrong.
template <class Check> void ForEachFont(const std::vector<std::string>& fonts, Check check) {
    // ASSERT macros return from the enclosing function, which must therefore be void. Only
    // ForEachFont is left here, not the test that called it.
    ASSERT_FALSE(fonts.empty()) << "fonts-urw-base35 is not installed";
    // Works in batches: the next four start when all of the current ones have answered. Nine fonts
    // run as 4, 4 and 1.
    for (std::size_t i = 0; i < fonts.size(); i += 4) {
        std::vector<std::future<std::string>> jobs;
        for (std::size_t k = i; k < fonts.size() && k < i + 4; ++k)
            jobs.push_back(std::async(std::launch::async, check, fonts[k]));
        for (std::size_t k = 0; k < jobs.size(); ++k) {
            // get() waits for the job and rethrows an exception the check let out. The checks
            // answer text instead of asserting, so that the expectation is made on the test's own
            // thread and names the font.
            const std::string error = jobs[k].get();
            EXPECT_EQ(error, "") << fonts[i + k];
        }
    }
}

const char* const kType1Folder = "/usr/share/fonts/type1/urw-base35";
const char* const kOpenTypeFolder = "/usr/share/fonts/opentype/urw-base35";

TEST(CffConvPeers, ImportEveryType1Font) {
    ForEachFont(Fonts(kType1Folder, ".t1"), [](const std::string& font) -> std::string {
        const std::string cff = Temp(font, "-import.cff");
        std::string out;
        if (Shell(kTool + " cff-import " + Quote(font) + " " + Quote(cff), &out) != 0)
            return "cff-import: " + out;
        // out is overwritten by each Shell call, so on failure it holds the oracle's report and
        // nothing of the import before it.
        const int rc = Shell(kOracle + " import " + Quote(font) + " " + Quote(cff), &out);
        fs::remove(cff);
        return rc == 0 ? "" : out;
    });
}

TEST(CffConvPeers, ExportEveryOpenTypeFont) {
    ForEachFont(Fonts(kOpenTypeFolder, ".otf"), [](const std::string& font) -> std::string {
        const std::string pfb = Temp(font, "-export.pfb"), pfm = Temp(font, "-export.pfm");
        std::string out;
        if (Shell(kTool + " cff-export " + Quote(font) + " " + Quote(pfb) + " " + Quote(pfm), &out) != 0)
            return "cff-export: " + out;
        // Holds the first failure: each later check runs only if those before it passed. There is
        // one way out after this point, so both output files are removed in either case. The PFM's
        // existence is asked before its size, because file_size throws for a missing file.
        std::string result;
        if (Shell("t1disasm " + Quote(pfb) + " > /dev/null", &out) != 0)
            result = "t1disasm: " + out;
        else if (Shell(kOracle + " export " + Quote(font) + " " + Quote(pfb), &out) != 0)
            result = out;
        else if (!fs::exists(pfm) || fs::file_size(pfm) < 117)
            result = "no PFM";
        fs::remove(pfb);
        fs::remove(pfm);
        return result;
    });
}

TEST(CffConvPeers, ImportThenExportGivesBackTheOutlines) {
    std::vector<std::string> fonts = Fonts(kType1Folder, ".t1");
    // At most four fonts, which is a single batch of ForEachFont.
    if (fonts.size() > 4)
        fonts.resize(4);
    ForEachFont(fonts, [](const std::string& font) -> std::string {
        const std::string cff = Temp(font, "-rt.cff"), pfb = Temp(font, "-rt.pfb"), pfm = Temp(font, "-rt.pfm");
        std::string out;
        std::string result;
        // The export reads the file the import has just written, so it must not run after a failed
        // import; the || sees to that, and out then holds the output of the step that failed.
        if (Shell(kTool + " cff-import " + Quote(font) + " " + Quote(cff), &out) != 0 ||
            Shell(kTool + " cff-export " + Quote(cff) + " " + Quote(pfb) + " " + Quote(pfm), &out) != 0)
            result = "fonttool: " + out;
        else if (Shell(kOracle + " roundtrip " + Quote(font) + " " + Quote(pfb), &out) != 0)
            result = out;
        // Some of these may not exist after an early failure; fs::remove just answers false for a
        // missing file.
        for (const std::string& f : {cff, pfb, pfm})
            fs::remove(f);
        return result;
    });
}

TEST(CffConvPeers, CIDConversionOfNimbusSans) {
    // Named directly and not taken from Fonts(), so this font is tested whatever kStride is.
    const std::string font = std::string(kOpenTypeFolder) + "/NimbusSans-Regular.otf";
    ASSERT_TRUE(fs::exists(font));
    const std::string cid = Temp(font, "-cid.cff"), again = Temp(font, "-cid2.cff");
    std::string out;
    // ASSERT where the next step needs the file this one writes, EXPECT where the test can go on
    // and still remove its files.
    ASSERT_EQ(Shell(kTool + " cff-cid " + Quote(font) + " " + Quote(cid), &out), 0) << out;
    EXPECT_EQ(Shell(kOracle + " cid " + Quote(font) + " " + Quote(cid), &out), 0) << out;
    // A second conversion changes nothing.
    ASSERT_EQ(Shell(kTool + " cff-cid " + Quote(cid) + " " + Quote(again), &out), 0) << out;
    // cmp exits with 0 only if the two files are the same byte for byte.
    EXPECT_EQ(Shell("cmp " + Quote(cid) + " " + Quote(again), &out), 0) << out;
    fs::remove(cid);
    fs::remove(again);
}

TEST(CffConvPeers, CIDConversionResolvesAnAccentedCharacter) {
    const std::string font = ::testing::TempDir() + "/cffconv-seac.otf";
    const std::string cid = ::testing::TempDir() + "/cffconv-seac-cid.cff";
    std::string out;
    // Here the oracle writes the source font itself, so the test does not depend on an installed
    // font.
    ASSERT_EQ(Shell(kOracle + " seacfont " + Quote(font), &out), 0) << out;
    ASSERT_EQ(Shell(kTool + " cff-cid " + Quote(font) + " " + Quote(cid), &out), 0) << out;
    // The oracle draws Aacute decomposed from the source and plain from the result and
    // refuses any endchar with four operands left.
    EXPECT_EQ(Shell(kOracle + " cid " + Quote(font) + " " + Quote(cid), &out), 0) << out;
    fs::remove(font);
    fs::remove(cid);
}

TEST(CffConvPeers, OpenTypeWrapperReadByFontTools) {
    const std::string t1 = std::string(kType1Folder) + "/NimbusRoman-Regular.t1";
    const std::string cff = ::testing::TempDir() + "/cffconv-otf.cff";
    const std::string otf = ::testing::TempDir() + "/cffconv-otf.otf";
    std::string out;
    ASSERT_EQ(Shell(kTool + " cff-import " + Quote(t1) + " " + Quote(cff), &out), 0) << out;
    ASSERT_EQ(Shell(kTool + " cff-otf " + Quote(cff) + " " + Quote(otf), &out), 0) << out;
    EXPECT_EQ(Shell(kOracle + " otf " + Quote(otf) + " " + Quote(cff), &out), 0) << out;
    fs::remove(cff);
    fs::remove(otf);
}

TEST(CffConvPeers, ToolRefusesBadInput) {
    const std::string bad = ::testing::TempDir() + "/cffconv-bad.bin";
    // The unnamed stream is destroyed at the end of this statement, which writes and closes the
    // file before the tool opens it.
    std::ofstream(bad) << "not a font";
    const std::string out = ::testing::TempDir() + "/cffconv-bad.out";
    for (const char* command : {"cff-import", "cff-cid", "cff-otf"})
        EXPECT_NE(Shell(kTool + " " + command + " " + Quote(bad) + " " + Quote(out)), 0) << command;
    // Outside the loop because cff-export takes two output names, the PFB and the PFM.
    EXPECT_NE(Shell(kTool + " cff-export " + Quote(bad) + " " + Quote(out) + " " + Quote(out)), 0);
    // The output name is left out: a wrong number of arguments must be refused as well.
    EXPECT_NE(Shell(kTool + " cff-import " + Quote(bad)), 0);
    fs::remove(bad);
    fs::remove(out);
}

} // namespace
