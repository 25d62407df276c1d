// Every corpus file with widgets or free text gets all its appearances built anew by
// "pdfdoc appearances --all": the tool must end within its limits, the output must pass qpdf's
// check, and poppler and MuPDF must report no more errors drawing it than drawing the input.
// Every fourth file in the normal build (all with the full corpus), a handful under the
// sanitizers; the files run in parallel.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "../pdf/objects/tool_test_util.h"

namespace {

namespace fs = std::filesystem;

// The raw bytes are searched, so a name that stands only inside a compressed stream is not seen
// and its file is left out. A file that can't be read gives an empty string and counts as having
// neither.
bool HasFormsOrFreeText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return data.find("/Widget") != std::string::npos || data.find("/FreeText") != std::string::npos;
}

// "rror" matches both "Error" and "error". Occurrences are counted, not lines: "Error: syntax
// error" on one line gives 2.
int ErrorLines(const std::string& text) {
    int n = 0;
    for (size_t p = text.find("rror"); p != std::string::npos; p = text.find("rror", p + 1))
        ++n;
    return n;
}

TEST(AppearanceCorpus, BuiltAppearancesDrawCleanly) {
    if (std::system("qpdf --version >/dev/null 2>&1") != 0 || std::system("pdftoppm -v >/dev/null 2>&1") != 0 ||
        std::system("mutool -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "qpdf, poppler-utils or mupdf-tools are not installed";
    std::vector<std::string> files;
    for (const char* szFolder : {"corpus/samples", "corpus/verapdf", "corpus/qpdf/qtest"}) {
        const fs::path root = fs::path(PDFA_SHARED_DIR) / szFolder;
        if (!fs::exists(root))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file() && entry.path().extension() == ".pdf" && HasFormsOrFreeText(entry.path()))
                files.push_back(entry.path().string());
    }
    // Directory iteration has no fixed order; sorting makes each run with the same corpus pick the
    // same sample.
    std::sort(files.begin(), files.end());
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    std::vector<std::string> sample;
    // The sanitized step is a quarter of the count: 40 files give step 10 and the indexes 0, 10,
    // 20 and 30, while 43 files give five. With fewer than four files the division yields 0, and
    // the loop below would never advance without the max.
    const size_t nStep = tooltest::kFullCorpus ? 1 : tooltest::kSanitized ? std::max<size_t>(1, files.size() / 4) : 4;
    for (size_t i = 0; i < files.size(); i += nStep)
        sample.push_back(files[i]);
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char szTemplate[] = "/tmp/apcorpusXXXXXX";
    const char* szDir = mkdtemp(szTemplate);
    ASSERT_NE(szDir, nullptr);
    const std::string dir = szDir;
    std::mutex lock;
    std::atomic<int> nBuilt{0};
    tooltest::ForEachParallel(sample.size(), [&](size_t i) {
        const std::string& in = sample[i];
        const std::string out = dir + "/" + std::to_string(i) + ".pdf";
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = 120;
        tooltest::SProcess run = tooltest::RunProcess({tooltest::ToolPath("pdfdoc"), "appearances", in, out, "--all"}, limits);
        std::string failures;
        // Exit codes 0 and 1 are both accepted, but only 0 leads on to the checks of the output
        // file.
        if (run.m_nExit != 0 && run.m_nExit != 1)
            failures += "exit " + std::to_string(run.m_nExit) + " " + run.m_err + "\n";
        if (run.m_nExit == 0) {
            if (run.m_out.find("result yes") != std::string::npos)
                ++nBuilt;
            if (tooltest::RunProcess({"/usr/bin/qpdf", "--check", out}).m_nExit != 0)
                failures += "qpdf --check fails\n";
            // The index in the prefix keeps the page images of files drawn at the same time apart.
            const std::string prefix = dir + "/p" + std::to_string(i);
            for (const bool bPoppler : {true, false}) {
                auto draw = [&](const std::string& file) {
                    if (bPoppler)
                        return tooltest::RunProcess({"/usr/bin/pdftoppm", "-r", "10", "-f", "1", "-l", "3", file, prefix});
                    return tooltest::RunProcess({"/usr/bin/mutool", "draw", "-r", "10", "-o", "/dev/null", file, "1-3"});
                };
                const std::string before = draw(in).m_err, after = draw(out).m_err;
                // The input sets the baseline, since corpus files may be damaged themselves: 2
                // matches before and 2 after pass, 3 after fail.
                if (ErrorLines(after) > ErrorLines(before))
                    failures += std::string(bPoppler ? "poppler: " : "mupdf: ") + after + "\n";
            }
        }
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(failures, "") << in;
    });
    // Without this the test would pass even if the tool never reported a built appearance.
    EXPECT_GT(nBuilt.load(), 0);
    fs::remove_all(dir);
}

} // namespace
