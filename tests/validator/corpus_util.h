// Running pdfcheck over files, a few at a time, within time and memory bounds.
#pragma once

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../pdf/objects/tool_test_util.h"

namespace checktest {

constexpr int kSeconds = tooltest::kSanitized ? 120 : 30;
constexpr long kPeakMiB = tooltest::kSanitized ? 2048 : 512;

inline tooltest::SProcess RunCheck(const std::vector<std::string>& args) {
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
    std::vector<std::string> argv{tooltest::ToolPath("pdfcheck")};
    argv.insert(argv.end(), args.begin(), args.end());
    return tooltest::RunProcess(argv, limits);
}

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

} // namespace checktest
