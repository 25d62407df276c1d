// A second opinion for the PDF/A-1b metadata families (6.1.5 and 6.7 without 6.7.2, where
// Preflight rejects nearly every pass file): Apache PDFBox Preflight. Where Preflight agrees with
// the pass or fail of a file's name, pdfcheck agrees too, unless the file is a file row of the
// disagreement table. Skipped when Java or the jars are not installed, and under the sanitizers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../common/corpus_files.h"
#include "../common/testregex.h"
#include "preflight_util.h"

namespace {

TEST(MetadataPreflight, AgreementWithTheNamesIsShared) {
    if (!preflighttest::Installed())
        GTEST_SKIP() << "Java or the PDFBox jars are not installed";
    if (tooltest::kSanitized)
        GTEST_SKIP() << "Preflight is a second opinion of the normal build";
    const std::string root = std::string(PDFA_SHARED_DIR) + "/corpus/verapdf/";
    const std::string family(
        "^PDF_A-1b/(6\\.7 Metadata/6\\.7\\.(3|8|9|11) |6\\.1 File structure/6\\.1\\.5 )");
    std::vector<std::string> files;
    for (const std::string& f : corpustest::CorpusFiles({"/corpus/verapdf/PDF_A-1b"}, true, ".pdf"))
        if (testregex::Search(f.substr(root.size()), family))
            files.push_back(f);
    ASSERT_EQ(files.size(), 34u);
    const preflighttest::SAgreement result = preflighttest::CompareWithPreflight(files, root);
    for (const std::string& f : result.m_failures)
        ADD_FAILURE() << f;
    EXPECT_EQ(result.m_nPreflightDisagrees, 1);
}

} // namespace
