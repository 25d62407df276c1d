// Apache PDFBox Preflight as a second opinion for PDF/A-1b: its class path, and the check that
// wherever Preflight agrees with the pass or fail of a file's name, pdfcheck agrees too (a file
// row of the disagreement table excepted).
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "corpus_util.h"
#include "disagreements.h"

namespace preflighttest {

// The jars on one class path; empty when one is not installed.
inline std::string ClassPath() {
    std::string path;
    for (const char* szJar :
         {"preflight", "pdfbox2", "fontbox2", "xmpbox", "commons-logging", "javax.activation", "jaxb-api"}) {
        const std::string jar = std::string("/usr/share/java/") + szJar + ".jar";
        if (!std::filesystem::exists(jar))
            return std::string();
        path += (path.empty() ? "" : ":") + jar;
    }
    return path;
}

inline bool Installed() { return !ClassPath().empty() && std::filesystem::exists("/usr/bin/java"); }

struct SAgreement {
    std::vector<std::string> m_failures;
    int m_nPreflightDisagrees = 0;
};

// Runs Preflight and pdfcheck (pdfa-1b) over the files (paths below root).
inline SAgreement CompareWithPreflight(const std::vector<std::string>& files, const std::string& root) {
    const std::string classPath = ClassPath();
    std::mutex mutex;
    SAgreement result;
    checktest::ForEachFile(files.size(), [&](size_t i) {
        const std::string relative = files[i].substr(root.size());
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = 120;
        const tooltest::SProcess preflight = tooltest::RunProcess(
            {"/usr/bin/java", "-cp", classPath, "org.apache.pdfbox.preflight.Validator_A1b", files[i]}, limits);
        const tooltest::SProcess run = checktest::RunCheck({files[i], "--level", "pdfa-1b"});
        const bool bPass = relative.find("-pass-") != std::string::npos;
        std::lock_guard<std::mutex> lock(mutex);
        if (preflight.m_bTimedOut || preflight.m_nExit < 0) {
            result.m_failures.push_back(relative + ": Preflight did not finish");
            return;
        }
        if ((preflight.m_nExit == 0) != bPass) {
            ++result.m_nPreflightDisagrees;
            return;
        }
        const checktest::SExpected* pRow = checktest::FindRow(relative);
        if ((run.m_nExit == 0) != bPass && (pRow == nullptr || pRow->m_szPath[std::strlen(pRow->m_szPath) - 1] == '/'))
            result.m_failures.push_back(relative + ": Preflight agrees with the name, pdfcheck does not");
    });
    return result;
}

} // namespace preflighttest
