// "fonttool pdf-subset" over the sample and veraPDF corpus: every output passes "qpdf --check"
// (where the input does), pdffonts shows the subset tag of every font that was subset, and
// "pdftoppm -r 72" and pdftotext of every page equal the input's. A file whose fonts were not
// changed is only checked to be left as it was. The samples and a fixed part of the veraPDF
// files are run (every third, every eighth under the sanitizers, all with PDFA_FULL_CORPUS).
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "../../common/corpus_files.h"
#include "../../pdf/objects/tool_test_util.h"
#include "font_corpus_util.h"

namespace {

// Seconds one fonttool run may take before it counts as a problem of that file; the sanitizer
// build gets three times as long.
constexpr int kSeconds = tooltest::kSanitized ? 180 : 60;
constexpr size_t kSanitizedStride = 8;

using fontcorpustest::SException;

const SException kExceptions[] = {
    {"6-1-2-t01-fail-b.pdf", "the file has no PDF header: our parser does not open it"},
};


// Reads in binary, so that comparing two results compares the files byte by byte. A file that
// cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Have(const char* szTool) {
    return tooltest::Shell(std::string("command -v ") + szTool + " >/dev/null 2>&1").m_nExit == 0;
}

// The pages of a file rendered at 72 dpi into a folder; the file names, sorted.
std::vector<std::string> Render(const std::string& pdf, const std::string& dir) {
    // pdftoppm writes its pages under the prefix "p" inside this folder and does not create the
    // folder itself.
    std::filesystem::create_directories(dir);
    tooltest::Shell("timeout 120 pdftoppm -r 72 " + tooltest::Quoted(pdf) + " " + tooltest::Quoted(dir + "/p") +
                    " 2>/dev/null");
    std::vector<std::string> pages;
    // With an error code the iterator does not throw on opening: an unreadable folder gives an
    // empty list of pages.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        pages.push_back(e.path().filename().string());
    // A folder is listed in no fixed order; sorted lists can be compared directly.
    std::sort(pages.begin(), pages.end());
    return pages;
}

// Subsets one file into the work folder and returns what is wrong with the result, one text per
// problem; an empty list means the file passed. bSubset tells the caller whether any font was
// changed, and stays as it was when the tool itself fails.
std::vector<std::string> Check(const std::string& file, const std::string& work, bool& bSubset) {
    std::vector<std::string> problems;
    std::filesystem::create_directories(work);
    const std::string out = work + "/out.pdf";
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = kSeconds;
    const tooltest::SProcess run =
        tooltest::RunProcess({tooltest::ToolPath("fonttool"), "pdf-subset", file, out}, limits);
    // A timeout, a signal or a bad exit ends the check here, since there is no output worth
    // comparing.
    if (run.m_bTimedOut || run.m_nSignal != 0 || run.m_nExit != 0) {
        problems.push_back("fonttool pdf-subset failed (exit " + std::to_string(run.m_nExit) + ", signal " +
                           std::to_string(run.m_nSignal) + "): " + run.m_err.substr(0, 200));
        return problems;
    }
    std::vector<std::string> tagged;
    std::istringstream lines(run.m_out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string obj, name, result;
        // A line with fewer than three fields is not a report on a font and is passed over.
        if (!(fields >> obj >> name >> result))
            continue;
        // The name is kept as the tool printed it, with its subset tag, because it is searched for
        // in the pdffonts listing below. Other results than these two need no action.
        if (result == "subset")
            tagged.push_back(name);
        else if (result == "failed")
            problems.push_back("object " + obj + " (" + name + ") was not subset");
    }
    bSubset = !tagged.empty();
    if (!bSubset) {
        // Without a subset font the output has to be the input byte for byte, and the slower
        // comparisons are not needed.
        if (ReadFile(out) != ReadFile(file))
            problems.push_back("changed although no font was subset");
        return problems;
    }
    // Some corpus files are broken on purpose; the output is held to qpdf's check only if the
    // input passes it.
    const bool bInputClean = tooltest::Shell("qpdf --check " + tooltest::Quoted(file) + " >/dev/null 2>&1").m_nExit == 0;
    if (bInputClean && tooltest::Shell("qpdf --check " + tooltest::Quoted(out) + " >/dev/null 2>&1").m_nExit != 0)
        problems.push_back("qpdf --check fails on the output");
    const std::string fonts = tooltest::Shell("pdffonts " + tooltest::Quoted(out) + " 2>/dev/null").m_out;
    for (const std::string& name : tagged) {
        // Six capitals, a plus sign and at least one more character: "ABCDEF+Arial" passes,
        // "ABCDEF+" with its 7 characters does not. The size is tested first, so name[6] exists.
        const bool bTag = name.size() > 7 && name[6] == '+' &&
                          std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
        if (!bTag || fonts.find(name) == std::string::npos)
            problems.push_back("pdffonts does not show " + name);
    }
    const std::vector<std::string> in = Render(file, work + "/in"), outPages = Render(out, work + "/out");
    // pdftoppm puts the page number into the file name, so a lost or added page shows up here as a
    // different list.
    if (in != outPages)
        problems.push_back("the outputs have other pages");
    for (const std::string& page : in)
        if (ReadFile(work + "/in/" + page) != ReadFile(work + "/out/" + page))
            problems.push_back("page " + page + " renders differently");
    const std::string textIn = tooltest::Shell("pdftotext " + tooltest::Quoted(file) + " - 2>/dev/null").m_out;
    const std::string textOut = tooltest::Shell("pdftotext " + tooltest::Quoted(out) + " - 2>/dev/null").m_out;
    if (textIn != textOut)
        problems.push_back("pdftotext shows other text");
    return problems;
}

TEST(Corpus, SubsetFontsKeepThePages) {
    for (const char* szTool : {"qpdf", "pdffonts", "pdftoppm", "pdftotext"})
        if (!Have(szTool))
            GTEST_SKIP() << szTool << " is not installed";
    std::vector<std::string> files = corpustest::CorpusFiles({"/corpus/samples"}, true, ".pdf");
    std::vector<std::string> vera = corpustest::CorpusFiles({"/corpus/verapdf"}, true, ".pdf");
    // Only the veraPDF files are thinned out; the samples are all run.
    vera = corpustest::EveryNth(vera, tooltest::CorpusStride(3, kSanitizedStride));
    files.insert(files.end(), vera.begin(), vera.end());
    // Fails when the corpus is not there, instead of passing with nothing checked.
    ASSERT_GT(files.size(), 10u);
    const std::string root = ::testing::TempDir() + "/pdf-subset-" + std::to_string(getpid());
    std::mutex mutex;
    std::vector<std::string> failures, excepted;
    std::atomic<size_t> nSubset{0};
    tooltest::ForEachParallel(files.size(), [&](size_t i) {
        // The index names the folder, so files of the same name from different corpus folders do
        // not meet when checked in parallel.
        const std::string work = root + "/" + std::to_string(i);
        bool bSubset = false;
        const std::vector<std::string> problems = Check(files[i], work, bSubset);
        std::error_code ec;
        std::filesystem::remove_all(work, ec);
        if (bSubset)
            ++nSubset;
        // From here on the lists shared by the workers are changed. They only collect texts; the
        // failures are reported after the parallel loop.
        std::lock_guard<std::mutex> lock(mutex);
        const char* szReason = fontcorpustest::ExceptionFor(kExceptions, files[i]);
        for (const std::string& p : problems)
            (szReason != nullptr ? excepted : failures)
                .push_back(files[i] + ": " + p + (szReason != nullptr ? std::string(" [") + szReason + "]" : ""));
    });
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    // The workers finish in any order; sorting makes the report the same from run to run.
    std::sort(failures.begin(), failures.end());
    for (const std::string& e : excepted)
        std::printf("known difference: %s\n", e.c_str());
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    std::printf("%zu of %zu files had fonts subset\n", nSubset.load(), files.size());
    // If the tool left every file alone, the checks above would all pass; this lower bound shows
    // that subsetting took place.
    EXPECT_GT(nSubset.load(), tooltest::kSanitized ? 3u : 10u);
}

} // namespace
