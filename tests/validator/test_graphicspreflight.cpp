// A second opinion for the PDF/A-1b graphics and transparency families: Apache PDFBox
// Preflight. Where Preflight agrees with the pass or fail of a file's name, pdfcheck must agree
// too, unless the file is a file row of the disagreement table. Skipped when Java or the jars are
// not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "../common/corpus_files.h"
#include "corpus_util.h"
#include "disagreements.h"

namespace {

// An empty string is the signal that the tool can't be run: one missing jar discards the whole
// path, so the caller needs to test only for empty. Otherwise the jars are joined with colons,
// with none before the first.
std::string ClassPath() {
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

TEST(GraphicsPreflight, AgreementWithTheNamesIsShared) {
    const std::string classPath = ClassPath();
    if (classPath.empty() || !std::filesystem::exists("/usr/bin/java"))
        GTEST_SKIP() << "Java or the PDFBox jars are not installed";
    if (tooltest::kSanitized)
        GTEST_SKIP() << "Preflight is a second opinion of the normal build";
    const std::string root = std::string(PDFA_SHARED_DIR) + "/corpus/verapdf/";
    const std::regex family("^PDF_A-1b/(6\\.2 Graphics|6\\.4 Transparency)/");
    std::vector<std::string> files;
    for (const std::string& f : corpustest::CorpusFiles({"/corpus/verapdf/PDF_A-1b"}, true, ".pdf"))
        if (std::regex_search(f.substr(root.size()), family))
            files.push_back(f);
    // Pins the selection, so that a changed corpus or a pattern that matches nothing fails here
    // and can't pass with no file compared.
    ASSERT_EQ(files.size(), 30u);
    std::mutex mutex;
    std::vector<std::string> failures;
    int nPreflightDisagrees = 0;
    checktest::ForEachFile(files.size(), [&](size_t i) {
        const std::string relative = files[i].substr(root.size());
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = 120;
        const tooltest::SProcess preflight = tooltest::RunProcess(
            {"/usr/bin/java", "-cp", classPath, "org.apache.pdfbox.preflight.Validator_A1b", files[i]}, limits);
        const tooltest::SProcess run = checktest::RunCheck({files[i], "--level", "pdfa-1b"});
        const bool bPass = relative.find("-pass-") != std::string::npos;
        // Taken after both child processes have ended, so it covers only the shared counter and
        // list and not the slow runs.
        std::lock_guard<std::mutex> lock(mutex);
        // Has to come before the comparison of exit codes: a run that was cut short has no zero
        // exit, and for a "-fail-" file that would count as agreement.
        if (preflight.m_bTimedOut || preflight.m_nExit < 0) {
            failures.push_back(relative + ": Preflight did not finish");
            return;
        }
        // A "-fail-" file with exit 0 gives true != false: it is counted, and pdfcheck's result
        // for it is not judged.
        if ((preflight.m_nExit == 0) != bPass) {
            ++nPreflightDisagrees;
            return;
        }
        const checktest::SExpected* pRow = checktest::FindRow(relative);
        // A row whose path ends in a slash stands for a folder and excuses nothing here; only a
        // row that names the file itself does.
        const bool bFileRow = pRow != nullptr && pRow->m_szPath[std::strlen(pRow->m_szPath) - 1] != '/';
        if ((run.m_nExit == 0) != bPass && !bFileRow)
            failures.push_back(relative + ": Preflight agrees with the name, pdfcheck does not");
    });
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    // An exact count, so a change in either direction shows; with 30 files, 22 are left on which
    // pdfcheck is held to the name.
    EXPECT_EQ(nPreflightDisagrees, 8);
}

} // namespace
