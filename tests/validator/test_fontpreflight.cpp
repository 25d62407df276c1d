// A second opinion for PDF/A-1b: Apache PDFBox Preflight over the font families. Where Preflight
// agrees with the pass or fail of a file's name, pdfcheck must agree too. Skipped when Java or the
// jars are not installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../common/corpus_files.h"
#include "../common/testregex.h"
#include "preflight_util.h"

namespace {

TEST(FontPreflight, AgreementWithTheNamesIsShared) {
    if (!preflighttest::Installed())
        GTEST_SKIP() << "Java or the PDFBox jars are not installed";
    if (tooltest::kSanitized)
        GTEST_SKIP() << "Preflight is a second opinion of the normal build";
    const std::string root = std::string(PDFA_SHARED_DIR) + "/corpus/verapdf/";
    const std::string family("^PDF_A-1b/6\\.3 Fonts/");
    std::vector<std::string> files;
    for (const std::string& f : corpustest::CorpusFiles({"/corpus/verapdf/PDF_A-1b"}, true, ".pdf"))
        if (testregex::Search(f.substr(root.size()), family))
            files.push_back(f);
    ASSERT_EQ(files.size(), 7u);
    const preflighttest::SAgreement result = preflighttest::CompareWithPreflight(files, root);
    for (const std::string& f : result.m_failures)
        ADD_FAILURE() << f;
    EXPECT_EQ(result.m_nPreflightDisagrees, 1);
}

} // namespace
