// Hostile structure: page-tree cycles, over-deep trees, Parent loops in inherited look-ups,
// Contents arrays that hold themselves and looping action chains end with a finding or quietly,
// never with a hang or a stack overflow; and every file of the qpdf corpus validates in bounded
// time and memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "../common/corpus_files.h"
#include "corpus_util.h"
#include "pdf_builder.h"

namespace {

// One document and the outcome expected of it. The "n 0 R" references inside the strings rely on
// position in the vector, so inserting or removing an object means renumbering them.
struct SCase {
    const char* m_szName;
    std::vector<std::string> m_objects; // objects 1, 2, ...; 1 is the catalog
    const char* m_szExpectedCode;       // a code the output must hold, or null
    int m_nExit;
};

// Shared by all cases and written for part 1, level B, to match the pdfa-1b level they are checked
// against; the cases that expect exit code 0 depend on that.
const std::string kMeta = pdftest::MetadataStream(pdftest::XmpPacket("1", "B"));

std::vector<SCase> Cases() {
    std::vector<SCase> cases;
    // Nodes 2 and 3 are each other's kid, so a descent never reaches a page. The empty object 4
    // only fills its number, which keeps the metadata at 5.
    cases.push_back({"page-tree cycle",
                     {"<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>",
                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Pages /Kids [2 0 R] /Count 1 /Parent 2 0 R >>", "<< >>", kMeta},
                     "0x80410403",
                     2});
    // A chain of 2000 nodes, each the only kid of the one before.
    {
        std::vector<std::string> objects{"<< /Type /Catalog /Pages 3 0 R /Metadata 2 0 R >>", kMeta};
        const int nDepth = 2000;
        for (int i = 0; i < nDepth; ++i) {
            // The number of the object about to be added, as 1 and 2 are already taken. For i = 0
            // it is object 3 with kid 4 and no Parent; for i = 1999 it is object 2002 with kid
            // 2003.
            const int n = 3 + i;
            objects.push_back("<< /Type /Pages /Kids [" + std::to_string(n + 1) + " 0 R] /Count 1" +
                              (i > 0 ? " /Parent " + std::to_string(n - 1) + " 0 R" : std::string()) + " >>");
        }
        // The single leaf, object 2003, whose Parent is 2 + 2000 = 2002, the last node of the
        // chain.
        objects.push_back("<< /Type /Page /Parent " + std::to_string(2 + nDepth) +
                          " 0 R /MediaBox [0 0 100 100] /Resources << >> >>");
        cases.push_back({"page tree 2000 deep", objects, "0x80410403", 2});
    }
    // The page has no MediaBox or Resources of its own, so a look-up must climb to object 4, which
    // has neither and names itself as Parent. The Kids side is sound, so the page itself is still
    // reached.
    cases.push_back({"Parent loop in inherited look-up",
                     {"<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>",
                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 4 0 R /Contents 6 0 R >>", "<< /Parent 4 0 R >>", kMeta,
                      "<< /Length 0 >>\nstream\n\nendstream"},
                     "0x80410604",
                     1});
    // The array refers to itself before and after its one real stream, object 6. Exit code 0 with
    // no expected code means the self-references are passed over quietly.
    cases.push_back({"Contents array holding itself",
                     {"<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>",
                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << >> /Contents 4 0 R >>",
                      "[4 0 R 6 0 R 4 0 R]", kMeta, "<< /Length 7 >>\nstream\n0 0 m n\nendstream"},
                     nullptr,
                     0});
    // Holds two loops at once: 4 leads to 6 and back to 4, and 6 also lists itself in its Next
    // array.
    cases.push_back({"looping action Next chain",
                     {"<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R /OpenAction 4 0 R >>",
                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << >> >>",
                      "<< /S /GoTo /D [3 0 R /Fit] /Next 6 0 R >>", kMeta,
                      "<< /S /GoTo /D [3 0 R /Fit] /Next [4 0 R 6 0 R] >>"},
                     nullptr,
                     0});
    // The loop here runs through names: the page's content draws X, and the form's own Resources
    // map X to the form again, so it shows only when the content is followed through its
    // resources.
    cases.push_back({"form XObject drawing itself",
                     {"<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>",
                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /XObject << /X 4 0 R >> >> "
                      "/Contents 6 0 R >>",
                      "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /X 4 0 R >> >> "
                      "/Length 5 >>\nstream\n/X Do\nendstream",
                      kMeta, "<< /Length 5 >>\nstream\n/X Do\nendstream"},
                     "0x8041080E",
                     1});
    return cases;
}

// The checks in the loop are EXPECT and not ASSERT, so that after a mismatch the temporary file is
// still removed and the remaining cases still run.
TEST(Hostile, StructuresEndWithAFindingOrQuietly) {
    const std::vector<SCase> cases = Cases();
    for (size_t i = 0; i < cases.size(); ++i) {
        const SCase& c = cases[i];
        // The index keeps the file names apart, "hostile-0" for the first case.
        const std::string path = pdftest::WritePdf(c.m_objects, "hostile-" + std::to_string(i));
        const tooltest::SProcess run = checktest::RunCheck({path, "--level", "pdfa-1b"});
        EXPECT_EQ(checktest::Problem(run), "") << c.m_szName;
        EXPECT_EQ(run.m_nExit, c.m_nExit) << c.m_szName << "\n" << run.m_out;
        // With a null code only the exit code and the absence of a problem are checked.
        if (c.m_szExpectedCode != nullptr)
            EXPECT_NE(run.m_out.find(c.m_szExpectedCode), std::string::npos) << c.m_szName << "\n" << run.m_out;
        std::remove(path.c_str());
    }
}

// No verdict is expected of these files: the exit code is not compared with anything here, and a
// file fails only when Problem returns a non-empty text.
TEST(Hostile, QpdfCorpusIsBounded) {
    std::vector<std::string> files = corpustest::CorpusFiles({"/corpus/qpdf"}, true);
    // Without this, a missing corpus would leave nothing to run and the test would pass.
    ASSERT_FALSE(files.empty());
    if (tooltest::kSanitized)
        files = corpustest::EveryNth(files, 8);
    std::mutex mutex;
    std::vector<std::string> failures;
    checktest::ForEachFile(files.size(), [&](size_t i) {
        const tooltest::SProcess run = checktest::RunCheck({files[i], "--level", "pdfa-2b", "--details", "--summary"});
        const std::string problem = checktest::Problem(run);
        if (!problem.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(files[i] + ": " + problem);
        }
    });
    // Entries are added in the order the runs finish; sorting makes the report the same from run
    // to run.
    std::sort(failures.begin(), failures.end());
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

} // namespace
