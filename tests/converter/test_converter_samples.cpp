// Every sample at PDF/A-2b and PDF/A-1b, as an archive would convert it: the conversion ends 0
// or 5, our own analysis of the output finds it conforming, the output has the input's pages,
// words and images, its first pages look like the input's (within 0.5% of the pixels after 4
// times down-sampling, so that metric-compatible substitute fonts do not count), and at
// PDF/A-1b PDFBox Preflight accepts it. Only the rows of the exception table below differ, each
// for the reason it names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "../pdf/objects/tool_test_util.h"
#include "hooks/temp_folder.h"
#include "keep_util.h"
#include "render_util.h"

namespace convcorpus {
std::vector<std::string> CorpusFiles(const char* szFolder);
} // namespace convcorpus

namespace convsamples {

namespace fs = std::filesystem;

// A sample that ends otherwise at a level (null: both levels).
struct SException {
    const char* m_szFile;
    const char* m_szLevel;
    int m_nExit;              // the end of the conversion (4 leaves no output); -1: 0 or 5
    double m_dMaxRenderShare; // of the pixels that may differ on a rendered page
    const char* m_szWhy;
};

const SException kExceptions[] = {
    // Bytes 1,695,609 to 2,817,775 of this file are zeros: they held the root of the page tree
    // (object 172), the metadata and Info (173, 174) and the cross-reference section of objects
    // 0 to 174. Its three remaining page objects belong to no tree; qpdf, poppler, mupdf and
    // Ghostscript find no page either. A document without pages ends 4 and writes nothing.
    {"unreadablemetadata.pdf", nullptr, 4, 0, "no page tree: qpdf counts 0 pages"},
    // PDF/A-1 forbids transparency: the highlight's fill with the Multiply blend is drawn with
    // the uncoloured hatch pattern in its colour instead (an opaque fill would hide the words
    // it marks). The hatch covers the highlight's box: 1.05% of the page's blocks differ.
    {"annotated_pdf.pdf", "pdfa-1b", -1, 0.012, "the PDF/A-1 highlight is hatched, not blended"},
};

const SException* FindException(const std::string& file, const std::string& level) {
    for (const SException& e : kExceptions)
        if (fs::path(file).filename() == e.m_szFile && (e.m_szLevel == nullptr || level == e.m_szLevel))
            return &e;
    return nullptr;
}

bool PeersInstalled() {
    for (const char* szTool : {"/usr/bin/pdftoppm", "/usr/bin/pdftotext", "/usr/bin/pdfimages", "/usr/bin/qpdf"})
        if (!fs::exists(szTool))
            return false;
    return true;
}

// The pages compared by rendering: the first two.
constexpr int kRenderedPages = 2;

TEST(ConverterSamples, EveryOutputKeepsTheSampleAndConforms) {
    if (tooltest::kSanitized)
        GTEST_SKIP() << "the normal build runs the samples table";
    if (!PeersInstalled())
        GTEST_SKIP() << "poppler-utils or qpdf missing";
    const std::vector<std::string> samples = convcorpus::CorpusFiles("samples");
    ASSERT_GE(samples.size(), 10u);
    struct SJob {
        std::string file, level, out;
    };
    hooktest::CTempFolder folder("pdfconvert-samples");
    std::vector<SJob> jobs;
    for (const std::string& file : samples)
        for (const char* szLevel : {"pdfa-2b", "pdfa-1b"})
            jobs.push_back({file, szLevel, folder.Path(fs::path(file).stem().string() + "-" + szLevel + ".pdf")});
    const std::string converter = tooltest::ToolPath("pdfa-converter");
    std::mutex mutex;
    std::vector<std::string> part1;
    tooltest::ForEachParallel(jobs.size(), [&](size_t i) {
        const SJob& job = jobs[i];
        const std::string context = fs::path(job.file).filename().string() + " " + job.level;
        const SException* pException = FindException(job.file, job.level);
        const tooltest::SProcess run = convtest::RunPeer({converter, "-cl", job.level, job.file, job.out});
        if (pException != nullptr && pException->m_nExit == 4) {
            EXPECT_EQ(run.m_nExit, 4) << context << ": " << pException->m_szWhy;
            EXPECT_FALSE(fs::exists(job.out)) << context;
            EXPECT_EQ(convtest::PageCount(job.file), "0\n") << context << ": " << pException->m_szWhy;
            return;
        }
        if (pException != nullptr && pException->m_nExit >= 0)
            EXPECT_EQ(run.m_nExit, pException->m_nExit) << context << ": " << pException->m_szWhy;
        else
            EXPECT_TRUE(run.m_nExit == 0 || run.m_nExit == 5) << context << ": exit " << run.m_nExit;
        ASSERT_TRUE(fs::exists(job.out)) << context;
        EXPECT_EQ(convtest::RunPeer({converter, "-ma", "-cl", job.level, job.out, job.out + ".ma.pdf"}).m_nExit, 0)
            << context << ": our analysis rejects the output";
        const std::string pages = convtest::PageCount(job.file);
        EXPECT_EQ(convtest::PageCount(job.out), pages) << context;
        EXPECT_GE(convtest::WordOverlap(job.file, job.out), 0.98) << context;
        EXPECT_EQ(convtest::ImageCount(job.out), convtest::ImageCount(job.file)) << context;
        const int nPages = std::min(kRenderedPages, std::atoi(pages.c_str()));
        double dMostDiffering = 0;
        for (int nPage = 1; nPage <= nPages; ++nPage) {
            const std::string base = job.out + "-" + std::to_string(nPage);
            const double dShare = convtest::DifferingBlockShare(convtest::RenderRgb(job.file, base + "-in", nPage),
                                                                convtest::RenderRgb(job.out, base + "-out", nPage));
            const double dLimit = pException != nullptr ? pException->m_dMaxRenderShare : 0.005;
            EXPECT_LT(dShare, dLimit) << context << " page " << nPage
                                      << (pException != nullptr ? std::string(": ") + pException->m_szWhy : "");
            dMostDiffering = std::max(dMostDiffering, dShare);
        }
        if (pException != nullptr && pException->m_dMaxRenderShare > 0.005) {
            // The exception holds as long as its reason does.
            EXPECT_GE(dMostDiffering, 0.005) << context << ": the exception is no longer needed";
            const std::string expanded =
                convtest::RunPeer({"/usr/bin/qpdf", "--qdf", "--object-streams=disable", job.out, "-"}).m_out;
            EXPECT_NE(expanded.find("/TTP010"), std::string::npos) << context << ": no hatch pattern";
        }
        if (job.level == "pdfa-1b") {
            std::lock_guard<std::mutex> lock(mutex);
            part1.push_back(job.out);
        }
    });
    convtest::ExpectPreflightPasses(part1);
}

} // namespace convsamples
