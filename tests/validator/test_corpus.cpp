// pdfcheck over the veraPDF corpus at each folder's level, against the pass or fail of each
// file's name. Where the validator does not yet agree, the table of disagreements.h says why: a row naming a
// folder covers checks that are not built yet (its files may disagree); a row naming a file
// must disagree (a row that no longer does is stale and fails the test). Under the sanitizers
// a fixed part of the corpus is run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "../common/corpus_files.h"
#include "corpus_util.h"
#include "disagreements.h"

namespace {

using checktest::FindRow;
using checktest::kDisagreements;
using checktest::Level;
using checktest::SExpected;

constexpr size_t kSanitizedStride = 6;

TEST(Corpus, VeraPDFAgreesWithNamesOrTable) {
    const std::string root = std::string(PDFA_SHARED_DIR) + "/corpus/verapdf/";
    std::vector<std::string> files = corpustest::CorpusFiles({"/corpus/verapdf"}, true, ".pdf");
    ASSERT_GT(files.size(), 500u);
    if (tooltest::kSanitized)
        files = corpustest::EveryNth(files, kSanitizedStride);
    std::mutex mutex;
    std::vector<std::string> failures;
    std::vector<std::string> disagreeing;
    checktest::ForEachFile(files.size(), [&](size_t i) {
        const std::string relative = files[i].substr(root.size());
        const tooltest::SProcess run = checktest::RunCheck({files[i], "--level", Level(relative)});
        const std::string problem = checktest::Problem(run);
        const bool bPass = relative.find("-pass-") != std::string::npos;
        const bool bAccepted = run.m_nExit == 0;
        std::lock_guard<std::mutex> lock(mutex);
        if (!problem.empty()) {
            failures.push_back(relative + ": " + problem);
            return;
        }
        if (bPass != bAccepted) {
            disagreeing.push_back(relative);
            if (FindRow(relative) == nullptr)
                failures.push_back(relative + (bPass ? ": rejected: " + run.m_out.substr(0, 400) : ": accepted"));
        }
    });
    // File rows must still disagree (when the file was run).
    for (const SExpected& row : kDisagreements) {
        const std::string path = row.m_szPath;
        if (path.back() == '/')
            continue;
        const bool bRun = std::find(files.begin(), files.end(), root + path) != files.end();
        if (bRun && std::find(disagreeing.begin(), disagreeing.end(), path) == disagreeing.end())
            failures.push_back(path + ": agrees now; drop its row (" + row.m_szReason + ")");
    }
    std::sort(failures.begin(), failures.end());
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

// No pass file of any folder draws a finding of the file, catalog or page checks.
TEST(Corpus, PassFilesDrawNoFileCatalogOrPageFinding) {
    std::vector<std::string> files = corpustest::CorpusFiles({"/corpus/verapdf"}, true, ".pdf");
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const std::string& f) { return f.find("-pass-") == std::string::npos; }),
                files.end());
    if (tooltest::kSanitized)
        files = corpustest::EveryNth(files, kSanitizedStride);
    const std::string root = std::string(PDFA_SHARED_DIR) + "/corpus/verapdf/";
    // Codes these checks report.
    static const char* const kCodes[] = {"0x00418105", "0x0041811B", "0x00418107", "0x00418111", "0x00418319",
                                         "0x00418110", "0x00418604", "0x00418608", "0x00418607", "0x80410403",
                                         "0x80410404", "0x80410405", "0x80410408", "0x80410604", "0x8041060D",
                                         "0x80410603", "0x80410605", "0x80410606", "0x8041031A", "0x00418315"};
    std::mutex mutex;
    std::vector<std::string> failures;
    checktest::ForEachFile(files.size(), [&](size_t i) {
        const std::string relative = files[i].substr(root.size());
        const tooltest::SProcess run = checktest::RunCheck({files[i], "--level", Level(relative)});
        for (const char* szCode : kCodes)
            if (run.m_out.find(std::string(szCode) + " ") != std::string::npos) {
                std::lock_guard<std::mutex> lock(mutex);
                failures.push_back(relative + ": " + szCode);
            }
    });
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

} // namespace
