// Running pdfcheck over files, a few at a time, within time and memory bounds.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../pdf/objects/tool_test_util.h"
#include "disagreements.h"

namespace checktest {

constexpr int kSeconds = tooltest::kSanitized ? 120 : 30;
constexpr long kPeakMiB = tooltest::kSanitized ? 2048 : 512;

// One of the programs beside the test program, within the time and memory bounds.
inline tooltest::SProcess RunTool(const char* szTool, const std::vector<std::string>& args) {
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = kSeconds;
    limits.m_nMaxOutput = 1 << 16;
    if (tooltest::kSanitized) {
        // A sanitizer report ends the run with its own exit code, never mistaken for a verdict.
        for (const char* szName : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            const char* szOptions = std::getenv(szName);
            limits.m_env.push_back(std::string(szName) + "=" + (szOptions != nullptr ? szOptions : "") +
                                   (szOptions != nullptr && *szOptions != 0 ? ":" : "") + "exitcode=99");
        }
    } else {
        limits.m_nAddressSpace = uint64_t(2048) << 20;
    }
    std::vector<std::string> argv{tooltest::ToolPath(szTool)};
    argv.insert(argv.end(), args.begin(), args.end());
    return tooltest::RunProcess(argv, limits);
}

inline tooltest::SProcess RunCheck(const std::vector<std::string>& args) { return RunTool("pdfcheck", args); }

// The problem of a run that did not end normally (exit 0, 1 or 2), or an empty text.
inline std::string Problem(const tooltest::SProcess& run) {
    if (run.m_bTimedOut)
        return "timed out";
    if (run.m_nSignal != 0)
        return "signal " + std::to_string(run.m_nSignal);
    if (run.m_nExit < 0 || run.m_nExit > 2)
        return "exit " + std::to_string(run.m_nExit) + ": " + run.m_err.substr(0, 300);
    if (run.m_nPeakKiB > kPeakMiB * 1024)
        return "peak " + std::to_string(run.m_nPeakKiB / 1024) + " MiB";
    return std::string();
}

// Three runs at a time: the machine is shared.
template <class F> void ForEachFile(size_t nCount, F&& work) {
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 3; ++t)
        threads.emplace_back([&]() {
            for (size_t i = next++; i < nCount; i = next++)
                work(i);
        });
    for (std::thread& t : threads)
        t.join();
}

// pdfcheck over family files (paths below root) at each file's level: a run that did not end
// normally, or a verdict other than the file's name says, is a failure unless the file is a
// file row of the disagreement table. Failures sorted.
struct SFamilyRun {
    std::vector<std::string> m_failures;
    int m_nPass = 0;
    int m_nFail = 0;
};

inline SFamilyRun RunFamilies(const std::vector<std::string>& files, const std::string& root) {
    std::mutex mutex;
    SFamilyRun result;
    ForEachFile(files.size(), [&](size_t i) {
        const std::string relative = files[i].substr(root.size());
        const tooltest::SProcess run = RunCheck({files[i], "--level", Level(relative)});
        const std::string problem = Problem(run);
        const bool bPass = relative.find("-pass-") != std::string::npos;
        std::lock_guard<std::mutex> lock(mutex);
        (bPass ? result.m_nPass : result.m_nFail)++;
        if (!problem.empty()) {
            result.m_failures.push_back(relative + ": " + problem);
            return;
        }
        const SExpected* pRow = FindRow(relative);
        const bool bFileRow = pRow != nullptr && pRow->m_szPath[std::strlen(pRow->m_szPath) - 1] != '/';
        if ((run.m_nExit == 0) != bPass && !bFileRow)
            result.m_failures.push_back(relative + (bPass ? ": rejected: " + run.m_out.substr(0, 400) : ": accepted"));
    });
    std::sort(result.m_failures.begin(), result.m_failures.end());
    return result;
}

} // namespace checktest
