// "pdfdoc qq" and "pdfdoc color" over every file of the samples and veraPDF corpora: each run ends within its limits
// without a crash; on a part of them the repaired file reparses balanced and passes qpdf --check
// whenever the input does. Under the sanitizers a fixed part of the corpus is run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "../../common/corpus_files.h"
#include "../objects/tool_test_util.h"

namespace {

constexpr int kSeconds = tooltest::kSanitized ? 90 : 20;
constexpr size_t kStride = tooltest::kSanitized ? 8 : 1;
constexpr size_t kCheckStride = tooltest::kSanitized ? 32 : 4;

class CTempDir {
public:
    CTempDir() {
        char sz[] = "/tmp/pdfa_qq_corpus_XXXXXX";
        m_path = mkdtemp(sz) != nullptr ? sz : "/tmp";
    }
    ~CTempDir() { tooltest::Shell("rm -rf " + tooltest::Quoted(m_path)); }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

tooltest::SProcess RunTool(const std::vector<std::string>& args) {
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = kSeconds;
    limits.m_nMaxOutput = 1 << 16;
    std::vector<std::string> argv = {tooltest::ToolPath("pdfdoc")};
    argv.insert(argv.end(), args.begin(), args.end());
    return tooltest::RunProcess(argv, limits);
}

tooltest::SProcess RunQq(const std::string& in, const std::string& out) { return RunTool({"qq", in, out}); }

std::string Problem(const tooltest::SProcess& run) {
    if (run.m_bTimedOut)
        return "timed out";
    if (run.m_nSignal != 0)
        return "signal " + std::to_string(run.m_nSignal);
    if (run.m_nExit != 0 && run.m_nExit != 1)
        return "exit " + std::to_string(run.m_nExit);
    return std::string();
}

int QpdfCheck(const std::string& path) {
    return tooltest::Shell("timeout 60 qpdf --check " + tooltest::Quoted(path) + " >/dev/null 2>&1").m_nExit;
}

TEST(ContentCheckersCorpus, EveryPageParsesAndRepairsReparseBalanced) {
    std::vector<std::string> files = corpustest::CorpusFiles({"/corpus/samples", "/corpus/verapdf"}, true);
    ASSERT_FALSE(files.empty());
    files = corpustest::EveryNth(files, kStride);
    const bool bQpdf = tooltest::Shell("qpdf --version >/dev/null 2>&1").m_nExit == 0;
    CTempDir dir;
    std::mutex mutex;
    std::vector<std::string> failures;
    tooltest::ForEachParallel(files.size(), [&](size_t i) {
        const std::string out = dir / ("o" + std::to_string(i) + ".pdf");
        const tooltest::SProcess run = RunQq(files[i], out);
        std::string problem = Problem(run);
        if (problem.empty())
            problem = Problem(RunTool({"color", files[i]}));
        if (problem.empty() && run.m_nExit == 0 && i % kCheckStride == 0) {
            const std::string again = dir / ("r" + std::to_string(i) + ".pdf");
            const tooltest::SProcess rerun = RunQq(out, again);
            if (rerun.m_nExit != 0 || rerun.m_err.find("0x80410321") != std::string::npos ||
                rerun.m_out.find("0x80410321") != std::string::npos)
                problem = "repaired content not balanced: " + rerun.m_err.substr(0, 300);
            else if (bQpdf && QpdfCheck(files[i]) == 0 && QpdfCheck(out) != 0)
                problem = "qpdf --check fails after the repair";
            unlink(again.c_str());
        }
        unlink(out.c_str());
        if (!problem.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(files[i] + ": " + problem);
        }
    });
    std::sort(failures.begin(), failures.end());
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

} // namespace
