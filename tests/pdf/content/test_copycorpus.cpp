// "pdfcontent copy" over the samples and the veraPDF files that qpdf reads: the copy writes
// every page's content anew through the content copier, and it must look the same. The copy
// passes qpdf's check without warnings, keeps the page count, renders byte for byte as the
// input with pdftoppm at 72 dpi and gives the same text with pdftotext. Files that cannot match
// are listed with the reason. Files run in parallel, each step bounded in time; under the
// sanitizers a fixed part of the files is run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "../../common/corpus_files.h"
#include "../objects/reader_test_util.h"
#include "../objects/tool_test_util.h"

namespace {

// Applies to each child process, not to a whole file. One corpus file starts up to seven of them
// (the check of the input, the copy, its check, two renders, two text extractions), so it may take
// several times this long.
constexpr int kSeconds = tooltest::kSanitized ? 120 : 60;
// Used twice: it feeds kRenderStride below and, under the sanitizers only, thins the qpdf corpus
// in HostileInputIsBounded.
constexpr size_t kSanitizedStride = 16;
// The render comparison takes every fourth file in the normal build (all with the full corpus).
constexpr size_t kRenderStride = tooltest::CorpusStride(4, kSanitizedStride);

// What does not match, by the end of the file's path, and why.
const std::map<std::string, std::string>& Known() {
    // An entry does not skip its file: the file is still copied, compared and counted, and only
    // its problem is dropped. The map is built on the first call, which C++ makes thread-safe for
    // a local static; the parallel callbacks need that.
    static const std::map<std::string, std::string> known = {
        {"unreadablemetadata.pdf",
         "the file layer finds no page tree in the damaged file (qpdf recovers one)"},
        {"6-1-2-t01-fail-b.pdf", "the file layer refuses a file without header (qpdf reads it)"},
        {"6-2-2-t01-fail-a.pdf", "an unknown operator outside BX/EX ends the parse: Copy answers false"},
        {"6-2-2-t01-fail-b.pdf", "an unknown operator outside BX/EX ends the parse: Copy answers false"},
        {"6-2-4-t03-fail-a.pdf",
         "the copy claims PDF/A, so the inline image loses /I (interpolation) and renders "
         "otherwise"},
    };
    return known;
}

// Matches by suffix, so an entry holds wherever the corpus is mounted. The size test must come
// first: for a path shorter than the key the unsigned subtraction would wrap. An empty result
// means "not known", so each entry needs a non-empty reason.
std::string KnownReason(const std::string& path) {
    for (const auto& k : Known())
        if (path.size() >= k.first.size() &&
            path.compare(path.size() - k.first.size(), k.first.size(), k.first) == 0)
            return k.second;
    return std::string();
}

std::string Which(const char* szName) {
    tooltest::SRun r = tooltest::Shell(std::string("command -v ") + szName + " 2>/dev/null");
    // The shell's line ending has to go, since the result is used as the program path in an
    // argument vector.
    while (!r.m_out.empty() && (r.m_out.back() == '\n' || r.m_out.back() == '\r'))
        r.m_out.pop_back();
    return r.m_nExit == 0 ? r.m_out : std::string();
}

// The lookups run once, when the object is built; afterwards the parallel comparisons only read
// it.
struct STools {
    std::string m_qpdf = Which("qpdf");
    std::string m_pdftoppm = Which("pdftoppm");
    std::string m_pdftotext = Which("pdftotext");
    bool Available() const { return !m_qpdf.empty() && !m_pdftoppm.empty() && !m_pdftotext.empty(); }
};

tooltest::SProcess RunBounded(const std::vector<std::string>& argv) {
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = kSeconds;
    return tooltest::RunProcess(argv, limits);
}

std::vector<std::string> Pages(const std::string& dir) {
    std::vector<std::string> files;
    std::error_code ec;
    // With the error code, a directory that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        files.push_back(e.path().filename().string());
    // Directory order is unspecified, and Compare tests the two lists for equality.
    std::sort(files.begin(), files.end());
    return files;
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The first difference between input and copy, or nothing.
std::string Compare(const STools& tools, const std::string& input, const std::string& dir) {
    const std::string copy = dir + "/copy.pdf";
    const tooltest::SProcess run = RunBounded({tooltest::ToolPath("pdfcontent"), "copy", input, copy});
    // Stricter than Bounded below: exit 1, an orderly refusal there, is a failure here.
    if (run.m_nExit != 0)
        return "copy exit " + std::to_string(run.m_nExit) + ": " + run.m_err.substr(0, 300);
    const tooltest::SProcess check = RunBounded({tools.m_qpdf, "--check", copy});
    // qpdf exits with 3 when it has only warnings. That is accepted for an input but not for the
    // copy.
    if (check.m_nExit != 0)
        return "qpdf --check: " + check.m_out.substr(0, 300) + check.m_err.substr(0, 300);
    // One render per page: equal sets of pages keep the page count.
    for (const char* sz : {"/a", "/b"})
        std::filesystem::create_directory(dir + sz);
    // Both renders use the same prefix in separate directories, so the same page gets the same
    // file name on both sides and the lists can be compared directly.
    const tooltest::SProcess r1 = RunBounded({tools.m_pdftoppm, "-r", "72", input, dir + "/a/p"});
    const tooltest::SProcess r2 = RunBounded({tools.m_pdftoppm, "-r", "72", copy, dir + "/b/p"});
    if (r1.m_bTimedOut || r2.m_bTimedOut)
        return "pdftoppm timed out";
    const std::vector<std::string> a = Pages(dir + "/a"), b = Pages(dir + "/b");
    if (a != b)
        return "page count " + std::to_string(a.size()) + " -> " + std::to_string(b.size());
    for (const std::string& page : a)
        if (Contents(dir + "/a/" + page) != Contents(dir + "/b/" + page))
            return "render of " + page + " differs";
    const tooltest::SProcess t1 = RunBounded({tools.m_pdftotext, input, "-"});
    const tooltest::SProcess t2 = RunBounded({tools.m_pdftotext, copy, "-"});
    if (t1.m_out != t2.m_out)
        return "pdftotext differs";
    return std::string();
}

TEST(CopyCorpus, CopiesLookTheSame) {
    const STools tools;
    if (!tools.Available())
        GTEST_SKIP() << "qpdf or poppler-utils are not installed";
    std::vector<std::string> files =
        corpustest::CorpusFiles({"/corpus/samples", "/corpus/verapdf"}, true, ".pdf");
    // Tested before the stride thins the list, so that a missing or nearly empty corpus fails
    // instead of passing with nothing compared.
    ASSERT_GT(files.size(), 100u);
    files = corpustest::EveryNth(files, kRenderStride);
    // The process id keeps test processes running at the same time apart; below it, the index
    // gives each input its own directory, even where file names repeat.
    const std::string base = ::testing::TempDir() + "/copycorpus-" + std::to_string(getpid());
    std::filesystem::create_directories(base);
    std::mutex mutex;
    std::vector<std::string> failures;
    size_t nCompared = 0;
    tooltest::ForEachParallel(files.size(), [&](size_t i) {
        const std::string& input = files[i];
        // Only files qpdf reads (warnings allowed).
        const tooltest::SProcess check = RunBounded({tools.m_qpdf, "--check", input});
        // Returning here leaves the file out of nCompared, which the last expectation of this test
        // relies on.
        if (check.m_nExit != 0 && check.m_nExit != 3)
            return;
        const std::string dir = base + "/" + std::to_string(i);
        std::filesystem::create_directories(dir);
        const std::string problem = Compare(tools, input, dir);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        const std::string reason = KnownReason(input);
        // Taken only after the slow work, so that the files really run in parallel. It guards both
        // nCompared and failures.
        std::lock_guard<std::mutex> lock(mutex);
        ++nCompared;
        if (!problem.empty() && reason.empty())
            failures.push_back(input + ": " + problem);
    });
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    // The callbacks finish in no fixed order; sorting makes the report the same from run to run.
    std::sort(failures.begin(), failures.end());
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    // Guards against a run in which nearly every input was passed over. With a stride of 4, more
    // than 700 / 4 = 175 files must have been compared.
    EXPECT_GT(nCompared, tooltest::kSanitized ? 40u : 700u / kRenderStride);
}

// Hostile files and content: each copy ends within its time and memory bounds without a crash,
// answering 0 or 1.
std::string Bounded(const std::string& input, const std::string& output) {
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = kSeconds;
    limits.m_nMaxOutput = 1 << 16;
    // AddressSanitizer reserves far more address space than this, so the limit of 2 GiB is set
    // only in normal builds. The cast matters: 2048 << 20 is 2^31, too large for a 32-bit int.
    if (!tooltest::kSanitized)
        limits.m_nAddressSpace = uint64_t(2048) << 20;
    const tooltest::SProcess run =
        tooltest::RunProcess({tooltest::ToolPath("pdfcontent"), "copy", input, output}, limits);
    std::remove(output.c_str());
    if (run.m_bTimedOut)
        return "timed out";
    if (run.m_nSignal != 0)
        return "signal " + std::to_string(run.m_nSignal);
    if (run.m_nExit != 0 && run.m_nExit != 1)
        return "exit " + std::to_string(run.m_nExit) + ": " + run.m_err.substr(0, 300);
    return std::string();
}

TEST(CopyCorpus, HostileInputIsBounded) {
    std::vector<std::string> contents;
    auto repeat = [](const std::string& s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i)
            r += s;
        return r;
    };
    // Saves that are never closed: the copier has to write a Q for each of the 100000.
    contents.push_back(repeat("q ", 100000) + "0 0 m 1 1 l S");
    contents.push_back(repeat("Q ", 100000));
    contents.push_back(repeat("1 ", 20480) + "m");
    contents.push_back(repeat("/X BMC ", 100000));
    // A single path of 400001 segments, which the copier holds until the S paints it.
    contents.push_back("0 0 m " + repeat("1 2 l 3 4 5 6 7 8 c ", 200000) + "S");
    contents.push_back(repeat("0 0 1 1 re ", 100000) + "W n");
    // The dictionary promises 100000 x 100000 x 3 bytes, about 30 GB, while the data holds one
    // byte.
    contents.push_back("BI /W 100000 /H 100000 /BPC 8 /CS /RGB /F /AHx ID 00> EI");
    contents.push_back(repeat("BI /W 1 /H 1 /CS /G /BPC 8 ID x EI ", 20000));
    contents.push_back(repeat("/DeviceRGB cs /DeviceGray CS ", 50000) + "0 0 1 1 re B");
    // The page has no /Resources, so /F1 is looked up in vain each time.
    contents.push_back("BT " + repeat("/F1 12 Tf (x) Tj ", 50000) + "ET");
    const std::string dir = ::testing::TempDir();
    std::vector<std::string> files;
    for (size_t i = 0; i < contents.size(); ++i) {
        const std::string& c = contents[i];
        const std::string pdf = readertest::MakePdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
             "<< /Length " + std::to_string(c.size()) + " >>\nstream\n" + c + "\nendstream"});
        const std::string path =
            dir + "/hostile-copy-" + std::to_string(getpid()) + "-" + std::to_string(i) + ".pdf";
        std::ofstream(path, std::ios::binary) << pdf;
        files.push_back(path);
    }
    std::vector<std::string> qpdf = corpustest::CorpusFiles({"/corpus/qpdf"}, true);
    if (tooltest::kSanitized)
        qpdf = corpustest::EveryNth(qpdf, kSanitizedStride);
    // The generated files stand first in the list. The cleanup at the end removes just these, so
    // the corpus files appended next are never deleted.
    const size_t nOwn = files.size();
    files.insert(files.end(), qpdf.begin(), qpdf.end());
    std::mutex mutex;
    std::vector<std::string> failures;
    tooltest::ForEachParallel(files.size(), [&](size_t i) {
        const std::string problem = Bounded(files[i], dir + "/hostile-copy-out-" + std::to_string(getpid()) +
                                                          "-" + std::to_string(i) + ".pdf");
        if (!problem.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(files[i] + ": " + problem);
        }
    });
    std::sort(failures.begin(), failures.end());
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    for (size_t i = 0; i < nOwn; ++i)
        std::remove(files[i].c_str());
}

} // namespace
