// The conversion road end to end with fonts written: the sample files at 1b, 2b, 2u and 3b and
// a fixed share of the veraPDF fail files at their folder's level give output that our post
// analysis accepts and `qpdf --check` passes, or end with the result listed for them here.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../../common/corpus_files.h"
#include "../../common/testregex.h"
#include "../../pdf/objects/tool_test_util.h"
#include "preflight_ends.h"

namespace fontroad {

namespace fs = std::filesystem;

// Files that cannot give conforming output, with the line the run ends with and why.
struct SKnownEnd {
    const char* szFile;  // a part of the path
    // Compared as a whole with the --level value, such as "pdfa-1b", whereas szFile may match
    // anywhere in the input path, folder names included.
    const char* szLevel; // null: every level
    const char* szLine;  // the line the output holds
    const char* szWhy;
};

// The first entry that matches decides, so a narrower szFile has to stand before a broader one
// that covers it. A part ending in "-fail-" takes in every variant of that clause's test, one
// ending in "-fail-a" leaves the other letters to the normal checks.
const SKnownEnd kKnownEnds[] = {
    {"unreadablemetadata.pdf", nullptr, "Abort conversion: The document contains no pages.",
     "the file has no pages"},
    {"6-2-6-t01-fail-a", nullptr, "Post analysis errors in",
     "an inline image's Intent /Custom: the rendering intent is repaired for the ri operator and image "
     "XObjects, not in inline images"},
    {"6-7-4-t01-fail-", nullptr, "will be copied only since it is already conformant.",
     "our validator's language-tag check accepts every Lang value, so the input conforms and is copied byte "
     "for byte; qpdf warns about its trailer Size (26 for 24 objects), which the copy keeps"},
    {"6-8-4-t01-fail-", nullptr, "will be copied only since it is already conformant.",
     "our validator's language-tag check accepts every Lang value, so the input conforms and is copied byte "
     "for byte; Preflight finds a syntax error (1.0.8) in that input"},
    {"6-7-2-2-t01-fail-a", nullptr,
     "Abort conversion: File cannot be converted to meet this compliance: Input file does not conform to Tagged PDF "
     "conventions.",
     "level a needs an input that follows the Tagged PDF conventions"},
    {"6-7-2-2-t01-fail-c", nullptr,
     "Abort conversion: File cannot be converted to meet this compliance: Input file does not conform to Tagged PDF "
     "conventions.",
     "level a needs an input that follows the Tagged PDF conventions"},
    {"6-8-2-2-t01-fail-b", nullptr,
     "Abort conversion: File cannot be converted to meet this compliance: Input file does not conform to Tagged PDF "
     "conventions.",
     "level a needs an input that follows the Tagged PDF conventions"},
    {"6-7-3-3-t01-fail-a", nullptr,
     "Abort conversion: File cannot be converted to meet this compliance: Input file contains no tagging "
     "information.",
     "level a needs a tagged input"},
    {"6-2-5-t03-fail-a", nullptr, "Post analysis errors in",
     "graphics-state resources that are halftone dictionaries (Type /Halftone): the copy drops what a graphics "
     "state must not hold but repairs no Type of one"},
};

// Converts one file and checks how it ends; true when it gave conforming output.
bool CheckRoad(const std::string& input, const std::string& level, const fs::path& folder, int nIndex) {
    // VeraPdfFailFilesAtTheirLevel builds this same name again to find the output, so the two must
    // change together.
    const std::string output = (folder / ("out" + std::to_string(nIndex) + ".pdf")).string();
    std::error_code ec;
    // A leftover file of this name would let qpdf pass although the run wrote nothing. With the
    // error code, a failed removal does not throw.
    fs::remove(output, ec);
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 120;
    const tooltest::SProcess run =
        tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), input, output, "--level", level}, limits);
    // EXPECT rather than ASSERT: gtest's fatal checks return without a value, which a function
    // returning bool cannot do. The exit code is not compared; the output lines decide how the run
    // ended.
    EXPECT_FALSE(run.m_bTimedOut) << input;
    EXPECT_EQ(run.m_nSignal, 0) << input;
    for (const SKnownEnd& known : kKnownEnds)
        if (input.find(known.szFile) != std::string::npos && (known.szLevel == nullptr || level == known.szLevel)) {
            // The listed end is required, not just tolerated: once such a file converts properly,
            // this fails and its entry has to go.
            EXPECT_NE(run.m_out.find(known.szLine), std::string::npos)
                << input << " " << level << " (" << known.szWhy << ")\n"
                << run.m_out;
            return false;
        }
    // The message must name this run's output path, so success reported for another file does not
    // count.
    const bool bConverted = run.m_out.find("Post analysis for " + output + " has been successful.") != std::string::npos;
    EXPECT_TRUE(bConverted) << input << " " << level << "\n" << run.m_out;
    // The shell prints qpdf's exit status as the only output. qpdf exits with 0 only without
    // errors and warnings, so a mere warning fails the check too.
    const tooltest::SRun check = tooltest::Shell("qpdf --check '" + output + "' >/dev/null 2>&1; echo $?");
    EXPECT_EQ(check.m_out, "0\n") << input << " " << level;
    // Reflects the post analysis alone: after a failed qpdf check the test has failed, but the
    // caller still gets true.
    return bConverted;
}

TEST(FontRoad, SamplesAtFourLevels) {
    const std::vector<std::string> files = corpustest::CorpusPdfFiles("/corpus/samples", nullptr);
    if (files.empty())
        GTEST_SKIP() << "corpus not available";
    const fs::path folder = fs::temp_directory_path() / ("font-road-samples-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const size_t nStride = tooltest::CorpusStride(1, 4);
    int nIndex = 0;
    // The index grows with every level, not every file, so no output overwrites another: the
    // second chosen file's pdfa-2u output is out6.pdf.
    for (size_t i = 0; i < files.size(); i += nStride)
        for (const char* szLevel : {"pdfa-1b", "pdfa-2b", "pdfa-2u", "pdfa-3b"})
            CheckRoad(files[i], szLevel, folder, nIndex++);
    std::error_code ec;
    fs::remove_all(folder, ec);
}

TEST(FontRoad, VeraPdfFailFilesAtTheirLevel) {
    const std::vector<std::string> files = corpustest::CorpusPdfFiles("/corpus/verapdf", "-fail-");
    if (files.empty())
        GTEST_SKIP() << "corpus not available";
    const fs::path folder = fs::temp_directory_path() / ("font-road-verapdf-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const size_t nStride = tooltest::CorpusStride(12, 96);
    int nIndex = 0;
    std::vector<std::pair<std::string, std::string>> basic; // PDF/A-1b outputs, for Preflight
    // Starts at the last file of the first stride: a stride of 12 takes indexes 11, 23, 35, and a
    // list shorter than the stride runs nothing.
    for (size_t i = nStride - 1; i < files.size(); i += nStride) {
        testregex::Groups g;
        // A path holding "/PDF_A-1b/" gives "pdfa-1b"; a folder outside parts 1 to 3 or levels a,
        // b and u, such as "/PDF_A-4/", falls back to pdfa-2b.
        const std::string level =
            testregex::Search(files[i], "/PDF_A-([123][abu])/", &g) ? "pdfa-" + g[1] : std::string("pdfa-2b");
        if (CheckRoad(files[i], level, folder, nIndex) && level == "pdfa-1b")
            basic.emplace_back(files[i], (folder / ("out" + std::to_string(nIndex) + ".pdf")).string());
        // Moves on only after the output path above is rebuilt from the index CheckRoad was given.
        ++nIndex;
    }
    // Has to come before the folder is removed, since the list holds paths of outputs in it.
    preflightends::CheckPreflight(basic);
    std::error_code ec;
    fs::remove_all(folder, ec);
}

} // namespace fontroad
