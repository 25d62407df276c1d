// The metadata, logical-structure and optional-content families of the veraPDF corpus agree
// with the pass or fail of each file's name, except the file rows of the disagreement table
// (malformed language tags, which the language-tag check accepts on purpose, and the XMP
// layer's miss on an extension schema container);
// and no pass file of any folder draws a finding of the metadata, structure, marked-content,
// tree or optional-content checks. Under the sanitizers a fixed part of the files is run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "../common/corpus_files.h"
#include "../common/testregex.h"
#include "corpus_util.h"
#include "disagreements.h"

namespace {

constexpr size_t kSanitizedStride = 4;

const std::string& Root() {
    static const std::string s = std::string(PDFA_SHARED_DIR) + "/corpus/verapdf/";
    return s;
}

bool InFamilies(const std::string& relative) {
    static const std::string families(
        "^(PDF_A-1b/6\\.7 Metadata/(6\\.7\\.2|6\\.7\\.3|6\\.7\\.8|6\\.7\\.9|6\\.7\\.11) |"
        "PDF_A-1b/6\\.1 File structure/6\\.1\\.5 |"
        "PDF_A-2b/6\\.6 Metadata/(6\\.6\\.2 Metadata streams/6\\.6\\.2\\.3 Schemas/6\\.6\\.2\\.3\\.[123] |6\\.6\\.4 |6\\.6\\.6 )|"
        "PDF_A-2b/6\\.1 File structure/6\\.1\\.5 |PDF_A-2b/6\\.9 |"
        "PDF_A-1a/6\\.7 Metadata/6\\.7\\.11 |PDF_A-1a/6\\.8 |"
        "PDF_A-2a/6\\.6 Metadata/6\\.6\\.4 |PDF_A-2a/6\\.7 |PDF_A-2u/6\\.6 Metadata/6\\.6\\.4 )");
    return testregex::Search(relative, families);
}

// A file row of the disagreement table (the table's test checks that it still disagrees).
bool IsFileRow(const std::string& relative) {
    const checktest::SExpected* pRow = checktest::FindRow(relative);
    return pRow != nullptr && pRow->m_szPath[std::strlen(pRow->m_szPath) - 1] != '/';
}


TEST(MetadataCorpus, FamiliesAgreeWithTheNames) {
    std::vector<std::string> files;
    for (const std::string& f : corpustest::CorpusFiles({"/corpus/verapdf"}, true, ".pdf"))
        if (InFamilies(f.substr(Root().size())))
            files.push_back(f);
    ASSERT_EQ(files.size(), 549u);
    if (tooltest::kSanitized)
        files = corpustest::EveryNth(files, kSanitizedStride);
    const checktest::SFamilyRun run = checktest::RunFamilies(files, Root());
    if (!tooltest::kSanitized) {
        EXPECT_EQ(run.m_nPass, 266);
        EXPECT_EQ(run.m_nFail, 283);
    }
    for (const std::string& f : run.m_failures)
        ADD_FAILURE() << f;
}

TEST(MetadataCorpus, PassFilesDrawNoFindingOfTheseChecks) {
    std::vector<std::string> files = corpustest::CorpusFiles({"/corpus/verapdf"}, true, ".pdf");
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const std::string& f) { return f.find("-pass-") == std::string::npos; }),
                files.end());
    if (tooltest::kSanitized)
        files = corpustest::EveryNth(files, kSanitizedStride * 2);
    // Codes only these checks report (errors; the hints of the pre-analysis are warnings).
    static const char* const kCodes[] = {"0x8341052B", "0x8341052E", "0x8341053D", "0x8341053E", "0x0041861E",
                                         "0x0041861F", "0x80410519", "0x0A09C889", "0x0A09C885"};
    std::mutex mutex;
    std::vector<std::string> failures;
    checktest::ForEachFile(files.size(), [&](size_t i) {
        const std::string relative = files[i].substr(Root().size());
        if (IsFileRow(relative))
            return;
        const tooltest::SProcess run = checktest::RunCheck({files[i], "--level", checktest::Level(relative)});
        for (const char* szCode : kCodes)
            if (run.m_out.find(std::string(szCode) + " ") != std::string::npos) {
                std::lock_guard<std::mutex> lock(mutex);
                failures.push_back(relative + ": " + szCode);
            }
        // Findings with the structure category are this area's.
        if (run.m_out.find(" 0x20000 ") != std::string::npos && run.m_nExit != 0) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(relative + ": structure finding");
        }
    });
    std::sort(failures.begin(), failures.end());
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

} // namespace
