// Fonts written by "fonttool ttf" checked by fontTools (ttf_oracle.py): the installed Debian
// fonts (every collection member too), the TrueType and OpenType font streams of the corpus,
// member selection in collections, and preparation for embedding of fonts built with
// fontTools.fontBuilder. Under the sanitizers a fixed subset runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../pdf/objects/tool_test_util.h"
#include "base/object.h"
#include "pdf/objects/object.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/xreftable.h"
#include "streams/filestream.h"
#include "streams/streamerrorhandler.h"
#include "corpus_fonts.h"
#include "ttf_test_util.h"

namespace fs = std::filesystem;

namespace {

// The build defines PDFA_TEST_SOURCE_DIR as a string literal, and the compiler joins the two
// literals into one path.
const char* const kOracle = PDFA_TEST_SOURCE_DIR "/ttf_oracle.py";

// A fresh folder for one test, deleted with its contents when the object goes out of scope; paths
// below m_path are good only until then.
struct CWorkDir {
    CWorkDir() {
        // mkdtemp writes the unique part over the X characters, so the name has to be a writable
        // array and not a pointer to a literal.
        char name[] = "/tmp/pdfa-ttf-XXXXXX";
        const char* made = mkdtemp(name);
        m_path = made != nullptr ? made : "/tmp";
    }
    // PDFA_KEEP_TEST_FILES keeps the folder for a look at what failed.
    ~CWorkDir() {
        if (std::getenv("PDFA_KEEP_TEST_FILES") != nullptr) {
            std::printf("test files kept in %s\n", m_path.c_str());
            return;
        }
        // The overload with an error code reports a failed removal without throwing; an exception
        // leaving a destructor would end the test program.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    std::string m_path;
};

// Callers that need the font tool pass its path among args. The limit in seconds is for the whole
// run of the script, not for a single font.
tooltest::SProcess RunOracle(const std::vector<std::string>& args, int seconds) {
    std::vector<std::string> argv = {"/usr/bin/python3", kOracle};
    argv.insert(argv.end(), args.begin(), args.end());
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = seconds;
    return tooltest::RunProcess(argv, limits);
}

std::vector<std::string> FilesIn(const char* dir, const char* extension) {
    std::vector<std::string> files;
    std::error_code ec;
    // A missing folder sets ec and gives an empty range, so the caller gets an empty list and must
    // decide whether that is a failure.
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == extension)
            files.push_back(e.path().string());
    // Directory order is unspecified; sorting lets a strided subset pick the same files in every
    // run over the same folder.
    std::sort(files.begin(), files.end());
    return files;
}

void ExpectAllOk(const tooltest::SProcess& r) {
    EXPECT_EQ(r.m_nExit, 0) << r.m_out << r.m_err;
    // The leading space matters: "10 failed" also contains "0 failed", but not with a space before
    // the zero. A script that ends with 0 but prints no summary fails here too.
    EXPECT_NE(r.m_out.find(" 0 failed"), std::string::npos) << r.m_out << r.m_err;
}

TEST(TrueTypeRoundTrip, DebianFonts) {
    std::vector<std::string> fonts;
    for (const char* dir : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2"})
        for (const std::string& f : FilesIn(dir, ".ttf"))
            fonts.push_back(f);
    for (const std::string& f : FilesIn("/usr/share/fonts/opentype/urw-base35", ".otf"))
        fonts.push_back(f);
    std::vector<std::string> collections = FilesIn("/usr/share/fonts/opentype/noto", ".ttc");
    // The counts are checked before a subset is taken; without installed fonts the run would have
    // nothing to check.
    ASSERT_GE(fonts.size(), 60u) << "the Debian font packages are not installed";
    ASSERT_GE(collections.size(), 1u) << "fonts-noto-cjk is not installed";
    if (!tooltest::kFullCorpus) {
        // A fixed subset: every second font (every fifth under the sanitizers) and the first
        // collection.
        std::vector<std::string> subset;
        for (std::size_t i = 0; i < fonts.size(); i += tooltest::CorpusStride(2, 5))
            subset.push_back(fonts[i]);
        fonts = subset;
        // Relies on the check above: resizing an empty list to 1 would add an empty path.
        collections.resize(1);
    }
    fonts.insert(fonts.end(), collections.begin(), collections.end());
    CWorkDir work;
    std::vector<std::string> args = {"roundtrip", tooltest::ToolPath("fonttool"), work.m_path, "4"};
    args.insert(args.end(), fonts.begin(), fonts.end());
    ExpectAllOk(RunOracle(args, tooltest::kSanitized ? 900 : 300));
}

TEST(TrueTypeRoundTrip, CorpusFontStreams) {
    CWorkDir work;
    const std::string fontsDir = work.m_path + "/fonts";
    fs::create_directory(fontsDir);
    const std::vector<std::string> pdfs = corpusfonts::CorpusPdfs();
    ASSERT_FALSE(pdfs.empty());
    int counter = 0;
    // One counter runs through all the files, so it ends as the number of streams from the whole
    // corpus, before any subset is taken.
    for (const std::string& pdf : pdfs)
        corpusfonts::ExtractFontStreams(pdf, fontsDir, counter, true);
    ASSERT_GT(counter, 0);
    std::vector<std::string> fonts = FilesIn(fontsDir.c_str(), ".bin");
    // The step leaves at most 60 fonts: 150 fonts give 150 / 60 + 1 = 3 and so 50 of them, 61 give
    // a step of 2 and so 31.
    if (tooltest::kSanitized && fonts.size() > 60) {
        std::vector<std::string> subset;
        for (std::size_t i = 0; i < fonts.size(); i += fonts.size() / 60 + 1)
            subset.push_back(fonts[i]);
        fonts = subset;
    }
    std::vector<std::string> args = {"roundtrip", tooltest::ToolPath("fonttool"), work.m_path, "4"};
    args.insert(args.end(), fonts.begin(), fonts.end());
    const tooltest::SProcess r = RunOracle(args, tooltest::kSanitized ? 900 : 300);
    ExpectAllOk(r);
    std::printf("%d font streams from %zu files\n", counter, pdfs.size());
}

TEST(TrueTypeFontTool, CollectionMembers) {
    const std::string ttc = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    ASSERT_TRUE(fs::exists(ttc)) << "fonts-noto-cjk is not installed";
    CWorkDir work;
    const tooltest::SProcess r = RunOracle({"collection", tooltest::ToolPath("fonttool"), work.m_path, ttc}, 300);
    ExpectAllOk(r);
}

TEST(TrueTypeFontTool, Preparation) {
    CWorkDir work;
    const tooltest::SProcess r = RunOracle({"prepare", tooltest::ToolPath("fonttool"), work.m_path}, 300);
    ExpectAllOk(r);
}

void WriteFile(const std::string& path, const ttftest::Bytes& data) {
    // The stream is flushed and closed on return, so the writing is over before a tool is started
    // on the file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

TEST(TrueTypeFontTool, ExitCodesAndGlyphCheck) {
    using namespace ttftest;
    CWorkDir work;
    const std::string tool = tooltest::ToolPath("fonttool");
    // A broken simple glyph (descending end points) between two good ones.
    CBE broken;
    // Two contours, four zeros for the bounding box, then the end points 5 and 3, which would have
    // to rise.
    broken.S16(2).S16(0).S16(0).S16(0).S16(0).U16(5).U16(3).U16(0).Zeros(20);
    const std::string font = work.m_path + "/broken.ttf";
    WriteFile(font, Sfnt(BasicTables({Square(), broken.b, Square()})));
    const std::string out = work.m_path + "/out.ttf";
    tooltest::SProcess r = tooltest::RunProcess({tool, "ttf", font, out});
    // A broken glyph is reported on stderr and the font is still written, so the exit code stays
    // 0.
    EXPECT_EQ(r.m_nExit, 0) << r.m_err;
    EXPECT_NE(r.m_err.find("Unable to load glyph 1."), std::string::npos) << r.m_err;
    EXPECT_NE(r.m_err.find("repaired"), std::string::npos) << r.m_err;
    r = tooltest::RunProcess({tool, "ttf", font, out, "--no-glyph-check"});
    EXPECT_EQ(r.m_nExit, 0) << r.m_err;
    EXPECT_EQ(r.m_err.find("Unable to load glyph"), std::string::npos) << r.m_err;
    // Refused: a composite that uses itself; a file that is no font.
    const std::string looped = work.m_path + "/looped.ttf";
    // The composite is glyph 1 and its one component is glyph 1 as well.
    WriteFile(looped, Sfnt(BasicTables({Square(), CompositeGlyph({1})})));
    r = tooltest::RunProcess({tool, "ttf", looped, out});
    EXPECT_EQ(r.m_nExit, 1);
    EXPECT_NE(r.m_err.find("Infinite recursion of composite glyphs."), std::string::npos) << r.m_err;
    WriteFile(looped, Bytes(64, 'x'));
    EXPECT_EQ(tooltest::RunProcess({tool, "ttf", looped, out}).m_nExit, 1);
    // Input that is missing and output that cannot be created both end with 1, while a wrong
    // option value ends with 2.
    EXPECT_EQ(tooltest::RunProcess({tool, "ttf", work.m_path + "/missing.ttf", out}).m_nExit, 1);
    EXPECT_EQ(tooltest::RunProcess({tool, "ttf", font, work.m_path + "/no/such/dir/out.ttf"}).m_nExit, 1);
    EXPECT_EQ(tooltest::RunProcess({tool, "ttf", font, out, "--prepare", "odd"}).m_nExit, 2);
}

} // namespace
