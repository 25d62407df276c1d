// "pdfdm parse" over the whole shared corpus (the samples, the veraPDF suite, qpdf's test and
// fuzz files) and streams written to be hostile ends for every file within seconds, in bounded
// memory, with exit 0 or 1; every Type 3 glyph procedure of the corpus gives its metrics.
// Files run in parallel; under the sanitizers a fixed subset runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "../common/corpus_files.h"
#include "../pdf/objects/tool_test_util.h"
#include "../pdf/content/content_test_util.h"

namespace {

constexpr size_t kSanitizedStride = 8;
constexpr int kSeconds = 20;
constexpr long kMaxPeakKiB = 1L << 20; // 1 GiB

// A null suffix means the files ending in .pdf or .fuzz, compared exactly; otherwise the suffix
// goes straight to CorpusFiles. The thinning comes last, so it takes every eighth of the files
// that would be run.
std::vector<std::string> Files(const char* szSuffix) {
    std::vector<std::string> files = corpustest::CorpusFiles({"/corpus"}, true, szSuffix);
    if (szSuffix == nullptr) {
        std::vector<std::string> pdfs;
        for (const std::string& f : files) {
            const std::string ext = std::filesystem::path(f).extension().string();
            if (ext == ".pdf" || ext == ".fuzz")
                pdfs.push_back(f);
        }
        files.swap(pdfs);
    }
    return tooltest::kSanitized ? corpustest::EveryNth(files, kSanitizedStride) : files;
}

tooltest::SProcess RunTool(const char* szCommand, const std::string& path) {
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = kSeconds;
    // Limits the output kept from one run to 1 MiB, so a file that prints without end cannot fill
    // the memory of the test.
    limits.m_nMaxOutput = 1 << 20;
    return tooltest::RunProcess({tooltest::ToolPath("pdfdm"), szCommand, path}, limits);
}

// Runs the tool on the files in parallel and collects problems under a lock; they are reported
// once all runs have ended. The tests go on after a failure, so one run lists each bad file.
void CheckBounded(const std::vector<std::string>& files, const char* szCommand) {
    std::mutex mutex;
    std::vector<std::string> failures;
    tooltest::ForEachParallel(files.size(), [&](size_t i) {
        const tooltest::SProcess r = RunTool(szCommand, files[i]);
        std::string problem;
        // A timeout is tested first, because the exit code of a stopped process says nothing about
        // the file. The peak is not judged under the sanitizers, whose own bookkeeping adds to it.
        if (r.m_bTimedOut)
            problem = "timed out";
        else if (r.m_nExit != 0 && r.m_nExit != 1)
            problem = "exit " + std::to_string(r.m_nExit) + " signal " + std::to_string(r.m_nSignal);
        else if (!tooltest::kSanitized && r.m_nPeakKiB > kMaxPeakKiB)
            problem = "peak " + std::to_string(r.m_nPeakKiB) + " KiB";
        if (!problem.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(files[i] + ": " + problem);
        }
    });
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

TEST(Corpus, EveryFileEndsBounded) {
    const std::vector<std::string> files = Files(nullptr);
    // Keeps an empty or missing corpus from passing as a success. The thinned list has to reach
    // this number too.
    ASSERT_GT(files.size(), 100u);
    CheckBounded(files, "parse");
}

// Content written to be hostile, each on one page.
TEST(Corpus, WrittenStreamsEndBounded) {
    std::string saves, marks, operands;
    for (int i = 0; i < 1000; ++i)
        saves += "q 1 0 0 1 1 1 cm ";
    for (int i = 0; i < 1000; ++i)
        saves += "Q ";
    // Two marks per round open 50 levels of marked content that are not closed.
    for (int i = 0; i < 25; ++i)
        marks += "/OC /L1 BDC /T BMC ";
    // The operand stack filled to one record below its bound of 20,480 (with the first operands of the path).
    for (int i = 0; i < 20477; ++i)
        operands += "1 ";
    // Entry i is object i + 6 and calls object i + 7, so the page enters at object 6 and the last
    // form refers to one past the chain. Each form calls the next before painting its own path.
    std::vector<std::string> chain;
    for (int i = 0; i < 10000; ++i)
        chain.push_back(contenttest::Stream("/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /X " +
                                                std::to_string(i + 7) + " 0 R >> >>",
                                            "/X Do 0 0 m 1 1 l S"));
    // The inline image in the last entry declares 60000 x 60000 gray bytes, 3.6 GB, and supplies
    // ten. Reserving the declared size would break the memory bound.
    const std::vector<std::string> pdfs = {
        contenttest::PagePdf(saves + "0 0 m 1 1 l S", ""),
        contenttest::PagePdf(marks + "0 0 m 1 1 l S", ""),
        contenttest::PagePdf(operands + "0 0 m 1 1 l S", ""),
        contenttest::PagePdf("/X Do", "/XObject << /X 6 0 R >>", chain),
        contenttest::PagePdf("BI /W 60000 /H 60000 /BPC 8 /CS /G ID 0123456789 EI 0 0 m 1 1 l S", ""),
    };
    // The process id keeps test processes that run at the same time out of each other's directory.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("pdfdm_corpus_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::vector<std::string> files;
    for (size_t i = 0; i < pdfs.size(); ++i) {
        files.push_back((dir / ("hostile" + std::to_string(i) + ".pdf")).string());
        std::FILE* f = std::fopen(files.back().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(pdfs[i].data(), 1, pdfs[i].size(), f);
        std::fclose(f);
    }
    CheckBounded(files, "parse");
    // Each page still paints what follows the hostile part (the chain: its deepest forms).
    for (const std::string& f : files) {
        // A second run is needed because CheckBounded does not hand back the output. Ending in
        // time is not enough: the path after the hostile part must show up.
        const tooltest::SProcess r = RunTool("parse", f);
        EXPECT_NE(r.m_out.find("PaintPath"), std::string::npos) << f;
    }
    std::filesystem::remove_all(dir);
}

TEST(Corpus, EveryGlyphProcedureGivesItsMetrics) {
    const std::vector<std::string> files = Files(".pdf");
    std::mutex mutex;
    std::vector<std::string> failures;
    size_t nGlyphs = 0;
    tooltest::ForEachParallel(files.size(), [&](size_t i) {
        // The tool runs before the lock is taken, so the processes stay parallel and just the
        // reading of their output is serialised.
        const tooltest::SProcess r = RunTool("type3", files[i]);
        std::lock_guard<std::mutex> lock(mutex);
        size_t at = 0;
        for (size_t end; (end = r.m_out.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = r.m_out.substr(at, end - at);
            ++nGlyphs;
            // Each output line stands for one glyph procedure and must name d0 or d1, the
            // operators that give its metrics. The spaces keep other words containing these
            // letters from matching.
            if (line.find(" d0 ") == std::string::npos && line.find(" d1 ") == std::string::npos)
                failures.push_back(files[i] + ": " + line);
        }
    });
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    // The lower bound shows that glyphs were found at all; the sanitized subset may hold fewer.
    if (!tooltest::kSanitized)
        EXPECT_GE(nGlyphs, 30u);
    std::printf("%zu glyph procedures\n", nGlyphs);
}

} // namespace
