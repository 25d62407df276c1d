// pdfcheck over the veraPDF corpus at each folder's level, against the pass or fail of each
// file's name. Where the validator does not agree, the table of disagreements.h says why: a row
// naming a folder covers checks that are not built yet (its files may disagree); a row naming a
// file must disagree (a row that no longer does is stale and fails the test). The command's
// analysis (pdfa-converter -ma) must give pdfcheck's verdict on every file, name a finding in
// its log whenever it rejects one, and no file may take more than 5 s. Under the sanitizers a
// fixed part of the corpus is run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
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
constexpr double kMaxCpuSeconds = 5.0;

// pdfa-converter -ma -rd on the file at the level: the run and the log it wrote.
struct SAnalysis {
    tooltest::SProcess m_run;
    std::string m_log;
};

SAnalysis Analyze(const std::string& file, const std::string& level, size_t nIndex) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = std::string(tmp != nullptr ? tmp : "/tmp") + "/corpus-ma-" + std::to_string(::getpid()) +
                             "-" + std::to_string(nIndex);
    SAnalysis result;
    result.m_run = checktest::RunTool("pdfa-converter", {"-ma", "-rd", "-cl", level, file, base + ".pdf"});
    std::ifstream in(base + "-log.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    result.m_log = text.str();
    std::remove((base + ".pdf").c_str());
    std::remove((base + "-log.txt").c_str());
    return result;
}

// Whether the log names a finding besides the closing "does not conform".
bool NamesFinding(const std::string& log) {
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find(", 0x") != std::string::npos && line.find("0x83410612") == std::string::npos)
            return true;
    return false;
}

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
        const SAnalysis analysis = Analyze(files[i], Level(relative), i);
        const tooltest::SProcess& ma = analysis.m_run;
        std::lock_guard<std::mutex> lock(mutex);
        if (!problem.empty()) {
            failures.push_back(relative + ": " + problem);
            return;
        }
        // 0 conforming; 8 not conforming, 1 not readable.
        if (ma.m_bTimedOut || ma.m_nSignal != 0 || (ma.m_nExit != 0 && ma.m_nExit != 8 && ma.m_nExit != 1))
            failures.push_back(relative + ": -ma ended with exit " + std::to_string(ma.m_nExit) + ", signal " +
                               std::to_string(ma.m_nSignal));
        else if ((ma.m_nExit == 0) != bAccepted)
            failures.push_back(relative + ": -ma exits " + std::to_string(ma.m_nExit) + ", pdfcheck " +
                               std::to_string(run.m_nExit));
        else if (ma.m_nExit == 8 && !NamesFinding(analysis.m_log))
            failures.push_back(relative + ": -ma exits 8 and its log names no finding");
        if (!tooltest::kSanitized && (run.m_cpuSeconds > kMaxCpuSeconds || ma.m_cpuSeconds > kMaxCpuSeconds))
            failures.push_back(relative + ": takes " + std::to_string(std::max(run.m_cpuSeconds, ma.m_cpuSeconds)) +
                               " s");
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
