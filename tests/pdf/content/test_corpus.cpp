// "pdfcontent ops" over every file of the corpus (the qpdf corpus with its fuzz files
// included) and over hostile content written here: each run ends within its time and memory
// limits without a crash; the clean samples are read to the end of every stream. Under the
// sanitizers a fixed part of the corpus is run.
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "../objects/reader_test_util.h"
#include "../objects/tool_test_util.h"
#include "../../common/corpus_files.h"

namespace {

using tooltest::ForEachParallel;

// Per file; the sanitizer build runs several times slower, on a busy machine slower still.
constexpr int kSeconds = tooltest::kSanitized ? 90 : 20;
constexpr uint64_t kAddressSpaceMiB = 2048;
constexpr long kPeakMiB = tooltest::kSanitized ? 2048 : 512;
constexpr size_t kSanitizedStride = 8;

std::vector<std::string> FilesOf(const char* szFolder, bool bSubset) {
    const std::vector<std::string> files = corpustest::CorpusFiles({szFolder}, true);
    return bSubset && tooltest::kSanitized ? corpustest::EveryNth(files, kSanitizedStride) : files;
}

tooltest::SProcess RunOps(const std::string& path) {
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = kSeconds;
    limits.m_nMaxOutput = 1 << 16;
    if (!tooltest::kSanitized)
        limits.m_nAddressSpace = kAddressSpaceMiB << 20;
    return tooltest::RunProcess({tooltest::ToolPath("pdfcontent"), "ops", path}, limits);
}

std::string Problem(const tooltest::SProcess& run) {
    if (run.m_bTimedOut)
        return "timed out";
    if (run.m_nSignal != 0)
        return "signal " + std::to_string(run.m_nSignal);
    if (run.m_nExit != 0 && run.m_nExit != 1)
        return "exit " + std::to_string(run.m_nExit) + ": " + run.m_err.substr(0, 300);
    if (run.m_nPeakKiB > kPeakMiB * 1024)
        return "peak " + std::to_string(run.m_nPeakKiB / 1024) + " MiB";
    return std::string();
}

void RunAll(const std::vector<std::string>& files, bool bMustReadAll) {
    std::mutex mutex;
    std::vector<std::string> failures;
    ForEachParallel(files.size(), [&](size_t i) {
        const tooltest::SProcess run = RunOps(files[i]);
        std::string problem = Problem(run);
        if (problem.empty() && bMustReadAll && run.m_nExit != 0)
            problem = "not read to the end: " + run.m_err.substr(0, 300);
        if (!problem.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(files[i] + ": " + problem);
        }
    });
    std::sort(failures.begin(), failures.end());
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

TEST(Corpus, SamplesAndVeraPDFAreBounded) {
    const std::vector<std::string> samples = FilesOf("/corpus/samples", false);
    ASSERT_FALSE(samples.empty());
    // Every sample opens (one has a damaged table that recovery mends) and is read whole.
    RunAll(samples, true);
    RunAll(FilesOf("/corpus/verapdf", true), false);
}

TEST(Corpus, QpdfCorpusIsBounded) {
    const std::vector<std::string> files = FilesOf("/corpus/qpdf", true);
    ASSERT_FALSE(files.empty());
    RunAll(files, false);
}

// Hostile content streams on one page each.
TEST(Corpus, HostileContentIsBounded) {
    std::vector<std::string> contents;
    std::string s;
    for (int i = 0; i < 100000; ++i)
        s += "q ";
    contents.push_back(s + "0 0 m 1 1 l S");
    s.clear();
    for (int i = 0; i < 100000; ++i)
        s += "Q ";
    contents.push_back(s);
    s.clear();
    for (int i = 0; i < 20480; ++i)
        s += "1 ";
    contents.push_back(s + "m");
    s.clear();
    for (int i = 0; i < 100000; ++i)
        s += "/X BMC ";
    contents.push_back(s);
    s.clear();
    for (int i = 0; i < 100000; ++i)
        s += "[";
    contents.push_back(s + " TJ");
    contents.push_back("BI /W 100 /H 100 /BPC 8 /CS /G ID abc EI 0 0 m 1 1 l S");
    contents.push_back("BI /W 1 /H 1 /BPC 8 /CS /G ID " + std::string(100000, 'x') + " EI 0 0 m 1 1 l S");
    contents.push_back("BI /W 100000 /H 100000 /BPC 8 /CS /RGB /F /AHx ID 00> EI");
    contents.push_back("BI /W 2 /H 2 /CS /G /BPC 8 /F /Fl ID garbage EI 0 0 m 1 1 l S");
    s.clear();
    for (int i = 0; i < 20000; ++i)
        s += "BI /W 1 /H 1 /CS /G /BPC 8 ID x EI ";
    contents.push_back(s);
    const std::string dir = ::testing::TempDir();
    std::vector<std::string> files;
    for (size_t i = 0; i < contents.size(); ++i) {
        const std::string& c = contents[i];
        const std::string pdf = readertest::MakePdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
             "<< /Length " + std::to_string(c.size()) + " >>\nstream\n" + c + "\nendstream"});
        // Named per process: several test runs may share the temporary folder.
        const std::string path =
            dir + "/hostile-content-" + std::to_string(getpid()) + "-" + std::to_string(i) + ".pdf";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(pdf.data(), 1, pdf.size(), f);
        std::fclose(f);
        files.push_back(path);
    }
    RunAll(files, false);
    for (const std::string& path : files)
        std::remove(path.c_str());
}

} // namespace

namespace {

// Whether the file's bytes can hold a Type 3 font: the name in the clear, or object streams.
bool MayHoldType3(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return true;
    std::string bytes;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.append(buffer, n);
    std::fclose(f);
    return bytes.find("/Type3") != std::string::npos || bytes.find("/ObjStm") != std::string::npos;
}

// Every Type 3 font of the corpus gives the metrics of each of its glyph procedures (the files
// that cannot hold one are not run).
TEST(Corpus, Type3GlyphMetrics) {
    std::vector<std::string> files;
    for (const char* szFolder : {"/corpus/samples", "/corpus/verapdf"})
        for (const std::string& f : FilesOf(szFolder, false))
            if (MayHoldType3(f))
                files.push_back(f);
    std::mutex mutex;
    size_t nGlyphs = 0;
    std::vector<std::string> failures;
    ForEachParallel(files.size(), [&](size_t i) {
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = kSeconds;
        const tooltest::SProcess run =
            tooltest::RunProcess({tooltest::ToolPath("pdfcontent"), "type3", files[i]}, limits);
        size_t n = 0;
        std::string problem = Problem(run);
        size_t start = 0;
        while (problem.empty() && start < run.m_out.size()) {
            const size_t end = run.m_out.find('\n', start);
            const std::string line = run.m_out.substr(start, end - start);
            start = end == std::string::npos ? run.m_out.size() : end + 1;
            ++n;
            if (line.find(" d0 ") == std::string::npos && line.find(" d1 ") == std::string::npos)
                problem = "no metrics: " + line;
        }
        std::lock_guard<std::mutex> lock(mutex);
        nGlyphs += n;
        if (!problem.empty())
            failures.push_back(files[i] + ": " + problem);
    });
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    EXPECT_GE(nGlyphs, 30u);
}

} // namespace
