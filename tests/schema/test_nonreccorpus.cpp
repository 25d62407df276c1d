// The schema-driven document copier over a sample of the corpus (the samples, the veraPDF suite
// and qpdf's test files), copied here in-process, judged by qpdf and poppler: the copy passes
// qpdf's check, has the input's page count and each page's text; the samples also render
// alike at 72 dpi and keep their outlines. A file that the plain document copier does not copy
// is left out; where the plain copy itself differs from the input (damaged data), the schema
// copy must equal the plain one. And pdfdoc copy --schema with a page range gives those pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "schema/nonreccopier.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"
#include "tests/common/copy_oracles.h"
#include "tests/common/corpus_files.h"
#include "tests/pdf/objects/reader_test_util.h"
#include "tests/pdf/objects/tool_test_util.h"

namespace {

std::string SchemaCopyTemp(const std::string& name) {
    return ::testing::TempDir() + "schemacopy_" + name;
}

std::string SchemaCopyOut(const std::string& command) {
    return tooltest::Shell("timeout 60 " + command + " 2>/dev/null").m_out;
}

// Copies the file through a copier of type T into the path; false when it does not copy.
template <class T> bool SchemaCopyFile(const std::string& in, const std::string& out) {
    readertest::CCodeRecorder recorder;
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(in.c_str(), BSE::CFileStream::eRead, &recorder));
    if (!pInput->IsValid())
        return false;
    BSE::CObjectPtr<BSE::CMemoryStream> pOutput(new BSE::CMemoryStream());
    bool bCopied = false;
    {
        T copier(&recorder);
        if (!copier.OpenInput(pInput, PDF::CString()))
            return false;
        bCopied = copier.Copy(pOutput, PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr);
        copier.CloseInput();
    }
    if (!bCopied)
        return false;
    std::string bytes(static_cast<size_t>(pOutput->GetLength()), '\0');
    pOutput->Reset();
    if (!bytes.empty())
        pOutput->Read(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    std::ofstream(out, std::ios::binary) << bytes;
    return true;
}

bool SchemaCopyHas(const char* szCommand) {
    return tooltest::Shell(std::string("timeout 30 ") + szCommand + " >/dev/null 2>&1").m_nExit == 0;
}

struct SSchemaCopyCase {
    std::string m_path;
    bool m_bSample;
};

TEST(SchemaCopyCorpus, SampledFilesCopyWithTheirPagesTextRenderingAndOutlines) {
    if (!SchemaCopyHas("qpdf --version") || !SchemaCopyHas("pdftotext -v") || !SchemaCopyHas("pdftoppm -v"))
        GTEST_SKIP() << "qpdf or poppler is not installed";
    std::vector<SSchemaCopyCase> cases;
    const size_t nSampleStride = tooltest::CorpusStride(1, 4);
    for (const std::string& f : corpustest::EveryNth(corpustest::CorpusFiles({"/corpus/samples"}, true, ".pdf"),
                                                     nSampleStride))
        cases.push_back({f, true});
    for (const std::string& f : corpustest::EveryNth(corpustest::CorpusFiles({"/corpus/verapdf"}, true, ".pdf"),
                                                     tooltest::CorpusStride(60, 300)))
        cases.push_back({f, false});
    for (const std::string& f : corpustest::EveryNth(corpustest::CorpusFiles({"/corpus/qpdf"}, true, ".pdf"),
                                                     tooltest::CorpusStride(24, 120)))
        cases.push_back({f, false});
    ASSERT_GE(cases.size(), tooltest::kSanitized ? 5u : 30u);
    // Our side in-process, one file after the other; the oracles in parallel.
    std::vector<int> copied(cases.size(), 0);
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string base = SchemaCopyTemp(std::to_string(i));
        if (!SchemaCopyFile<PDF::CDocumentCopier>(cases[i].m_path, base + "p.pdf"))
            continue;
        copied[i] = SchemaCopyFile<PDF::CContextDocumentCopierNonRec>(cases[i].m_path, base + "s.pdf") ? 1 : -1;
    }
    // Most of the sample copies (qpdf's test files hold some that nothing copies).
    EXPECT_GE(static_cast<size_t>(std::count(copied.begin(), copied.end(), 1)) * 4, cases.size() * 3);
    std::mutex mutex;
    std::vector<std::string> failures;
    tooltest::ForEachParallel(cases.size(), [&](size_t i) {
        if (copied[i] == 0)
            return;
        const std::string& in = cases[i].m_path;
        const std::string base = SchemaCopyTemp(std::to_string(i));
        const std::string plain = base + "p.pdf";
        const std::string out = base + "s.pdf";
        auto q = tooltest::Quoted;
        std::string problem;
        if (copied[i] < 0) {
            problem = "not copied, the plain copier copies it";
        } else if (tooltest::Shell("timeout 60 qpdf --check " + q(out) + " >/dev/null 2>&1").m_nExit != 0 &&
                   tooltest::Shell("timeout 60 qpdf --check " + q(plain) + " >/dev/null 2>&1").m_nExit == 0) {
            problem = "qpdf --check fails on the copy";
        } else if (SchemaCopyOut("qpdf --show-npages " + q(in)) != SchemaCopyOut("qpdf --show-npages " + q(out))) {
            problem = "page count differs";
        } else {
            // Pages stand apart in pdftotext's output (form feeds): each page's text is compared.
            const std::string text = SchemaCopyOut("pdftotext " + q(out) + " -");
            if (text != SchemaCopyOut("pdftotext " + q(in) + " -") &&
                text != SchemaCopyOut("pdftotext " + q(plain) + " -"))
                problem = "text differs";
            else if (cases[i].m_bSample &&
                     copyoracle::PageRenderSums(in, base + "a") != copyoracle::PageRenderSums(out, base + "b"))
                problem = "rendering differs";
            else if (cases[i].m_bSample && copyoracle::OutlineTree(in) != copyoracle::OutlineTree(out))
                problem = "outlines differ";
        }
        std::filesystem::remove(plain);
        std::filesystem::remove(out);
        if (!problem.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(in + ": " + problem);
        }
    });
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

TEST(SchemaCopyCorpus, ToolPageRangeGivesThosePages) {
    if (!SchemaCopyHas("qpdf --version") || !SchemaCopyHas("pdftotext -v"))
        GTEST_SKIP() << "qpdf or poppler is not installed";
    const std::string in = SchemaCopyTemp("range_in.pdf");
    const std::string source =
        std::string(PDFA_SHARED_DIR) + "/corpus/samples/006-pdflatex-outline/pdflatex-outline.pdf";
    auto q = tooltest::Quoted;
    // Six pages: the sample's four and two more of them.
    ASSERT_EQ(tooltest::Shell("qpdf --empty --pages " + q(source) + " " + q(source) + " 1-2 -- " + q(in)).m_nExit, 0);
    const std::string out = SchemaCopyTemp("range_out.pdf");
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = tooltest::kSanitized ? 120 : 30;
    const tooltest::SProcess run =
        tooltest::RunProcess({tooltest::ToolPath("pdfdoc"), "copy", "--schema", in, out, "--pages", "3-5"}, limits);
    ASSERT_EQ(run.m_nExit, 0) << run.m_err;
    EXPECT_EQ(SchemaCopyOut("qpdf --show-npages " + q(out)), "3\n");
    EXPECT_EQ(SchemaCopyOut("pdftotext " + q(out) + " -"), SchemaCopyOut("pdftotext -f 3 -l 5 " + q(in) + " -"));
    EXPECT_EQ(tooltest::Shell("qpdf --check " + q(out) + " >/dev/null 2>&1").m_nExit, 0);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
}

} // namespace
