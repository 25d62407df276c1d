// Every corpus family through the conversion test tool: no crash, no hang, no sanitizer
// report, bounded time and memory, and only the results a finished run can give.
#include <atomic>
#include <mutex>

#include "../common/testregex.h"
#include "../pdf/objects/tool_test_util.h"

namespace convcorpus {

namespace fs = std::filesystem;

std::vector<std::string> CorpusFiles(const char* szFolder) {
    std::vector<std::string> files;
    const fs::path root = fs::path(PDFA_SHARED_DIR) / "corpus" / szFolder;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file() && it->path().filename() != "README.md")
            files.push_back(it->path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// The level a veraPDF file's folder names ("PDF_A-1b" gives "pdfa-1b").
std::string FolderLevel(const std::string& path) {
    testregex::Groups g;
    if (!testregex::Search(path, "/PDF_A-([123][abu])/", &g))
        return "pdfa-2b";
    return "pdfa-" + g[1];
}

struct SJob {
    std::string file;
    std::string level;
};

// With bAnalyse, an output the conversion called a success (result 0, or 5 for conversion
// errors the mask names) must pass our own analysis at its level too.
void RunCorpus(const std::vector<SJob>& all, size_t nStride, bool bAnalyse = false) {
    std::vector<SJob> jobs;
    for (size_t i = 0; i < all.size(); i += nStride)
        jobs.push_back(all[i]);
    ASSERT_FALSE(jobs.empty());
    std::string pattern = (fs::temp_directory_path() / "pdfconvert-corpus-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    std::mutex mutex;
    std::vector<std::string> failures;
    std::atomic<size_t> nDone{0};
    tooltest::ForEachParallel(jobs.size(), [&](size_t i) {
        const std::string out = folder + "/out" + std::to_string(i) + ".pdf";
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = tooltest::kSanitized ? 120 : 60;
        if (!tooltest::kSanitized)
            limits.m_nAddressSpace = 4ull << 30;
        limits.m_nMaxOutput = 1 << 20;
        const tooltest::SProcess r = tooltest::RunProcess(
            {tooltest::ToolPath("pdfconvert"), jobs[i].file, out, "--level", jobs[i].level}, limits);
        int nAnalysis = 0;
        if (bAnalyse && (r.m_nExit == 0 || r.m_nExit == 5) && !r.m_bTimedOut)
            nAnalysis = tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), out, out + ".ma.pdf", "--analyze-only",
                                              "--level", jobs[i].level},
                                             limits)
                            .m_nExit;
        std::error_code ec;
        fs::remove(out, ec);
        fs::remove(out + ".ma.pdf", ec);
        if (nAnalysis != 0) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(jobs[i].file + " " + jobs[i].level + ": exit " + std::to_string(r.m_nExit) +
                               " but our analysis of the output gives " + std::to_string(nAnalysis));
        }
        const bool bResultOk =
            r.m_nExit == 0 || r.m_nExit == 1 || r.m_nExit == 4 || r.m_nExit == 5 || r.m_nExit == 6;
        const bool bClean = r.m_err.find("Sanitizer") == std::string::npos &&
                            r.m_err.find("runtime error") == std::string::npos;
        if (!bResultOk || !bClean || r.m_bTimedOut) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(jobs[i].file + " " + jobs[i].level + ": exit " + std::to_string(r.m_nExit) +
                               " signal " + std::to_string(r.m_nSignal) +
                               (r.m_bTimedOut ? " timed out" : "") + "\n" + r.m_err.substr(0, 2000));
        }
        ++nDone;
    });
    std::error_code ec;
    fs::remove_all(folder, ec);
    EXPECT_EQ(nDone.load(), jobs.size());
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

std::vector<SJob> Jobs(const char* szFolder, bool bFolderLevel) {
    std::vector<SJob> jobs;
    for (const std::string& file : CorpusFiles(szFolder)) {
        jobs.push_back({file, "pdfa-2b"});
        if (bFolderLevel && FolderLevel(file) != "pdfa-2b")
            jobs.push_back({file, FolderLevel(file)});
    }
    return jobs;
}

TEST(ConverterCorpus, Samples) {
    RunCorpus(Jobs("samples", false), tooltest::CorpusStride(1, 1));
}

TEST(ConverterCorpus, VeraPdf) {
    RunCorpus(Jobs("verapdf", true), tooltest::CorpusStride(3, 40));
}

TEST(ConverterCorpus, QpdfTests) {
    RunCorpus(Jobs("qpdf/qtest", false), tooltest::CorpusStride(2, 12));
}

TEST(ConverterCorpus, QpdfFuzz) {
    RunCorpus(Jobs("qpdf/fuzz", false), tooltest::CorpusStride(1, 2));
}

// Every file of the corpus at the default level: no output that the conversion calls a
// success is rejected by our own analysis of it (the post analysis is that analysis).
TEST(ConverterCorpus, SuccessfulOutputsPassOurAnalysis) {
    std::vector<SJob> jobs;
    for (const char* szFolder : {"samples", "verapdf", "qpdf/qtest", "qpdf/fuzz"})
        for (const SJob& job : Jobs(szFolder, false))
            jobs.push_back(job);
    RunCorpus(jobs, tooltest::CorpusStride(1, 12), true);
}

} // namespace convcorpus
