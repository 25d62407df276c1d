// pdfcheck over the veraPDF corpus at each folder's level, against the pass or fail of each
// file's name. Where the validator does not yet agree, the table below says why: a row naming a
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

namespace {

struct SExpected {
    const char* m_szPath; // below the corpus folder; a folder ends with "/"
    const char* m_szReason;
};

const SExpected kDisagreements[] = {
    // Files of the file-structure families.
    {"PDF_A-1b/6.1 File structure/6.1.12 Implementation limits/veraPDF test suite 6-1-12-t02-fail-c.pdf",
     "a real operand above 32767 in content (Tz): the content checks"},
    {"PDF_A-1b/6.1 File structure/6.1.12 Implementation limits/veraPDF test suite 6-1-12-t02-fail-l.pdf",
     "a real operand below -32767 in content (Td): the content checks"},
    {"PDF_A-1b/6.1 File structure/6.1.12 Implementation limits/veraPDF test suite 6-1-12-t08-fail-a.pdf",
     "q nested 29 deep in content: the content checks"},
    {"PDF_A-2b/6.1 File structure/6.1.13 Implementation limits/veraPDF test suite 6-1-13-t01-fail-a.pdf",
     "an integer beyond 2^31 in a font's Widths: the font dictionary checks"},
    {"PDF_A-2b/6.1 File structure/6.1.13 Implementation limits/veraPDF test suite 6-1-13-t01-fail-b.pdf",
     "an integer beyond 2^31 as a content operand (Td): the content checks"},
    {"PDF_A-2b/6.1 File structure/6.1.13 Implementation limits/veraPDF test suite 6-1-13-t01-fail-c.pdf",
     "an integer beyond 2^31 in an outline item's Dest: the outline checks"},
    {"PDF_A-2b/6.1 File structure/6.1.3 File trailer/veraPDF test suite 6-1-3-t01-fail-b.pdf",
     "the trailer ID holds two empty strings; the file check asks only for an ID"},
    // Pass files that draw a finding of the strict reader or a filter.
    {"PDF_A-2b/6.6 Metadata/6.6.2 Metadata streams/6.6.2.3 Schemas/6.6.2.3.2 Extension schemas/"
     "veraPDF test suite 6-6-2-3-2-t01-pass-c.pdf",
     "the strict reader finds two cross-reference offsets wrong (0x00418309)"},
    {"PDF_A-1b/6.2 Graphics/6.2.3.3 Uncalibrated color space/veraPDF test suite 6-2-3-3-t02-pass-a.pdf",
     "the ASCIIHex data of the ICC profile stream has no end marker (0x80300003)"},
    // Families whose checks are not built yet.
    {"PDF_A-1a/6.3 Fonts/", "font and ToUnicode checks"},
    {"PDF_A-1a/6.7 Metadata/", "metadata checks"},
    {"PDF_A-1a/6.8 Logical structure/", "structure tree and marked content checks"},
    {"PDF_A-1b/6.1 File structure/6.1.5 Document information dictionary/", "Info and XMP checks"},
    {"PDF_A-1b/6.2 Graphics/", "colour, image, form and graphics-state checks"},
    {"PDF_A-1b/6.3 Fonts/", "font checks"},
    {"PDF_A-1b/6.6 Actions/", "action checks"},
    {"PDF_A-1b/6.7 Metadata/", "metadata checks"},
    {"PDF_A-2a/6.2 Graphics/", "font checks"},
    {"PDF_A-2a/6.6 Metadata/", "metadata checks"},
    {"PDF_A-2a/6.7 Logical structure/", "structure tree and marked content checks"},
    {"PDF_A-2b/6.2 Graphics/", "colour, image, transparency, graphics-state and font checks"},
    {"PDF_A-2b/6.3 Annotations/", "annotation checks"},
    {"PDF_A-2b/6.4 Interactive forms/", "form checks"},
    {"PDF_A-2b/6.5 Action/", "action checks"},
    {"PDF_A-2b/6.6 Metadata/", "metadata checks"},
    {"PDF_A-2u/6.2 Graphics/", "font and ToUnicode checks"},
    {"PDF_A-2u/6.6 Metadata/", "metadata checks"},
    {"PDF_A-3b/6.8 Embedded files/", "embedded and associated file checks"},
};

constexpr size_t kSanitizedStride = 6;

std::string Level(const std::string& relative) {
    // "PDF_A-2b/..." gives "pdfa-2b".
    return "pdfa-" + relative.substr(6, 2);
}

const SExpected* FindRow(const std::string& relative) {
    for (const SExpected& row : kDisagreements) {
        const size_t n = std::strlen(row.m_szPath);
        const bool bFolder = n > 0 && row.m_szPath[n - 1] == '/';
        if (bFolder ? relative.compare(0, n, row.m_szPath) == 0 : relative == row.m_szPath)
            return &row;
    }
    return nullptr;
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
