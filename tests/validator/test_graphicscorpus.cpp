// The graphics families of the veraPDF corpus (colour, images, forms, graphics state,
// transparency, content streams, inline images) agree with the pass or fail of each file's
// name, except the file rows of the disagreement table; and no pass file of any folder draws a
// finding of the content, colour, image, graphics-state, transparency, form, pattern, shading
// or output-intent checks. Under the sanitizers a fixed part of the files is run.
#include <gtest/gtest.h>

#include <algorithm>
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
        "^(PDF_A-1b/6\\.2 Graphics/|PDF_A-1b/6\\.4 Transparency/|PDF_A-2b/6\\.2 Graphics/(?!6\\.2\\.11 )|"
        "PDF_A-2b/6\\.1 File structure/6\\.1\\.10 )");
    return testregex::Search(relative, families);
}

TEST(GraphicsCorpus, FamiliesAgreeWithTheNames) {
    std::vector<std::string> files;
    for (const std::string& f : corpustest::CorpusFiles({"/corpus/verapdf"}, true, ".pdf"))
        if (InFamilies(f.substr(Root().size())))
            files.push_back(f);
    ASSERT_EQ(files.size(), 117u);
    if (tooltest::kSanitized)
        files = corpustest::EveryNth(files, kSanitizedStride);
    const checktest::SFamilyRun run = checktest::RunFamilies(files, Root());
    if (!tooltest::kSanitized) {
        EXPECT_EQ(run.m_nPass, 39);
        EXPECT_EQ(run.m_nFail, 78);
    }
    for (const std::string& f : run.m_failures)
        ADD_FAILURE() << f;
}

TEST(GraphicsCorpus, PassFilesDrawNoGraphicsFinding) {
    std::vector<std::string> files = corpustest::CorpusFiles({"/corpus/verapdf"}, true, ".pdf");
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const std::string& f) { return f.find("-pass-") == std::string::npos; }),
                files.end());
    if (tooltest::kSanitized)
        files = corpustest::EveryNth(files, kSanitizedStride * 2);
    // Codes only these checks report.
    static const char* const kCodes[] = {
        "0x03418614", "0x00418622", "0x00418611", "0x00418612", "0x0041862E", "0x8041031D", "0x80410218",
        "0x0041860C", "0x00418609", "0x0041861D", "0x0041861C", "0x00418620", "0x83410519", "0x83410517",
        "0x03418518", "0x83410528", "0x8041031B", "0x8041031C", "0x8041080E", "0x83410617", "0x80410609"};
    std::mutex mutex;
    std::vector<std::string> failures;
    checktest::ForEachFile(files.size(), [&](size_t i) {
        const std::string relative = files[i].substr(Root().size());
        const tooltest::SProcess run = checktest::RunCheck({files[i], "--level", checktest::Level(relative)});
        for (const char* szCode : kCodes)
            if (run.m_out.find(std::string(szCode) + " ") != std::string::npos) {
                std::lock_guard<std::mutex> lock(mutex);
                failures.push_back(relative + ": " + szCode);
            }
    });
    std::sort(failures.begin(), failures.end());
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

} // namespace
