// Every file of the qpdf corpus is opened or refused with an error code by "pdlin", quickly,
// within bounded memory and without crashing (also in the sanitizer build). Where qpdf reads a
// file cleanly and it is not encrypted, the page list equals qpdf's, every object qpdf lists is
// read, and every stream qpdf decodes decodes to the same bytes. The same holds for what qpdf
// makes of the sample files with --qdf and with --object-streams=generate.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../common/qpdf_oracle.h"
#include "linearizer/pdfile.h"
#include "linearizer/pdstream.h"

namespace {

using tooltest::CJsonReader;
using tooltest::ForEachParallel;
using tooltest::Quoted;
using tooltest::Shell;
using tooltest::SJson;

// Runs the command-line tools over folders of PDF files and holds the results against what qpdf
// and pdftotext say. A test spreads its files over worker threads; a worker starts child
// processes, sorts their results and gathers problem texts of its own. Those go into a shared list
// under a mutex, and the test's own thread turns them into failures once the workers are done.
// SQpdf carries qpdf's reading into the in-process comparison of pages, objects and streams, while
// SView carries the shorter before-and-after picture of a rewritten file.
constexpr int kSeconds = 20;
// Used just in the build without sanitizers, because AddressSanitizer reserves far more address
// space than this for its shadow memory. The 64-bit type matters: 2048 << 20 is 2147483648, one
// more than a 32-bit int holds.
constexpr uint64_t kAddressSpaceMiB = 2048;
// Bounds the resident memory, where the constant above bounds the address space. It is compared
// with a peak given in KiB, so 1024 here becomes 1048576 there.
constexpr long kPeakMiB = tooltest::kSanitized ? 2048 : 1024;

std::vector<std::string> Files(const std::vector<std::string>& folders, const char* suffix = nullptr) {
    return qpdftest::CorpusFiles(folders, true, suffix);
}

// The first test picks the files it compares with qpdf by "/qtest/" in their path, so a change of
// that folder's name here has to be made there too, or the minimum counts at its end are missed.
std::vector<std::string> CorpusFiles() {
    return Files({"/corpus/qpdf/qtest", "/corpus/qpdf/fuzz"});
}

using qpdftest::HasQpdf;

// What qpdf says of a file.
struct SQpdf {
    bool m_clean = false;     // "qpdf --check" exits 0
    bool m_encrypted = false; // "qpdf --show-encryption" does not say "File is not encrypted"
    // Object numbers of the pages in page order. They are compared as a whole vector, so order and
    // repeats count, not just membership.
    std::vector<long long> m_pages;
    std::set<long long> m_objects;              // listed by --show-xref
    std::map<long long, std::string> m_decoded; // the streams it decoded (generation 0)
    bool m_json = false;
};

// Asks in stages and stops at the first answer that rules a comparison out. A file that fails the
// check keeps m_encrypted at false because the question was not put, so callers test m_clean first
// and use the lists just when the file is clean and not encrypted.
SQpdf AskQpdf(const std::string& path) {
    SQpdf q;
    // Exit code 3, with which qpdf reports warnings, counts as not clean here: a file that qpdf
    // had to repair is no reference for an exact comparison.
    q.m_clean = qpdftest::CheckExit(path) == 0;
    if (!q.m_clean)
        return q;
    q.m_encrypted = qpdftest::IsEncrypted(path);
    if (q.m_encrypted)
        return q;
    q.m_pages = qpdftest::Pages(path);
    std::vector<qpdftest::SXrefEntry> xref;
    qpdftest::Xref(path, xref);
    // Free entries name no readable object. Keeping them would make CompareInProcess report a
    // missing object for a number that has none.
    for (const qpdftest::SXrefEntry& e : xref)
        if (e.m_kind != "free")
            q.m_objects.insert(e.m_nNumber);
    std::map<std::pair<int, int>, std::string> decoded;
    q.m_json = qpdftest::DecodedStreams(path, decoded);
    // The key is object number and generation, while m_decoded is keyed by number alone. Taking
    // generation 0 only keeps two generations of one number from overwriting each other. The data
    // is moved, since the local map is dropped right after.
    for (auto& [key, data] : decoded)
        if (key.second == 0)
            q.m_decoded[key.first] = std::move(data);
    return q;
}

// The answer is shared and const, so several threads may hold it but none may change it through
// this pointer.
std::shared_ptr<const SQpdf> QpdfOf(const std::string& path) {
    return qpdftest::AskOnce<SQpdf>(path, AskQpdf);
}

// Gives the position of the earliest sanitizer mark in the error output, or npos if there is none.
// UndefinedBehaviorSanitizer writes "runtime error:" without the word "Sanitizer" on that line,
// hence two marks.
size_t SanitizerReport(const std::string& err) {
    size_t pos = std::string::npos;
    // npos is the largest size_t, so std::min drops a mark that was not found. With "Sanitizer" at
    // 40 and "runtime error:" at 12 the result is 12; with neither it stays npos.
    for (const char* mark : {"Sanitizer", "runtime error:"})
        pos = std::min(pos, err.find(mark));
    return pos;
}

// Compares the layer's reading of a file that qpdf reads cleanly with qpdf's; the problems found.
std::atomic<int> g_streamsCompared{0};

// Needs a q that is clean and not encrypted, as the lists are empty otherwise. It returns its
// findings as texts rather than failing the test itself, so worker threads can call it and add the
// file's name later. An empty result means agreement.
std::vector<std::string> CompareInProcess(const std::string& path, const SQpdf& q) {
    std::vector<std::string> problems;
    PDLInput file;
    // Must be set before Open: a catalog with /Version /2.0 is refused otherwise, and a PDF 2.0
    // file that qpdf reads cleanly would be reported as not opened.
    file.m_allowVersion2 = true;
    if (!file.Open(path.c_str(), 0, "")) {
        problems.push_back("not opened: error " + std::to_string(file.Error()));
        return problems;
    }
    // The result is not looked at, because a walk that stops early shows up below as a page list
    // that differs from qpdf's.
    file.ReadPageTree();
    std::vector<long long> pages;
    for (int i = 0; i < file.PageList().Count(); ++i)
        pages.push_back(file.PageList()[i]);
    if (pages != q.m_pages) {
        std::string ours, theirs;
        for (long long p : pages)
            ours += " " + std::to_string(p);
        for (long long p : q.m_pages)
            theirs += " " + std::to_string(p);
        // Each list is cut to 80 characters, so two long lists that differ late can look alike in
        // the message.
        problems.push_back("pages" + ours.substr(0, 80) + " differ from qpdf's" + theirs.substr(0, 80));
    }
    for (long long n : q.m_objects) {
        // LoadObject hands over an object that the caller must delete; the unique_ptr does so at
        // the end of each round, which keeps a file with many objects from piling up in memory.
        std::unique_ptr<PDObj> obj(file.LoadObject(n));
        if (obj == nullptr) {
            problems.push_back("object " + std::to_string(n) + " not read");
            continue;
        }
        // An object for which qpdf gave no decoded data has passed once it loads. That covers
        // plain objects as well as streams qpdf did not decode.
        const auto decoded = q.m_decoded.find(n);
        if (decoded == q.m_decoded.end())
            continue;
        PDStream s;
        // Counted before the checks, so the number says how many streams were tried, including
        // those that then fail.
        ++g_streamsCompared;
        // The order of the branches matters: Decode needs a value with a stream, and m_data is
        // meaningful after a successful Decode. The string is built with an explicit length, so
        // zero bytes inside the data take part in the comparison.
        if (!obj->Value()->HasStream())
            problems.push_back("object " + std::to_string(n) + " is no stream");
        else if (!s.Decode(obj->Value(), &file))
            problems.push_back("stream " + std::to_string(n) + " not decoded");
        else if (std::string(s.m_data.Data(), static_cast<size_t>(s.m_data.Length())) != decoded->second)
            problems.push_back("stream " + std::to_string(n) +
                               " differs: " + std::to_string(s.m_data.Length()) + " bytes, qpdf " +
                               std::to_string(decoded->second.size()));
    }
    return problems;
}

// The memory bound takes one of two forms. A sanitized child gets a resident limit through its
// environment, any other child an address space limit; the time limit holds for both.
tooltest::SProcessLimits Limits() {
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = kSeconds;
    if (tooltest::kSanitized) {
        // Options already set by the caller are kept, with a colon as separator. "detect_leaks=0"
        // becomes "ASAN_OPTIONS=detect_leaks=0:hard_rss_limit_mb=2048"; an unset or empty variable
        // gives the limit alone, without a leading colon.
        const char* options = std::getenv("ASAN_OPTIONS");
        limits.m_env.push_back(std::string("ASAN_OPTIONS=") + (options != nullptr ? options : "") +
                               (options != nullptr && *options != 0 ? ":" : "") +
                               "hard_rss_limit_mb=" + std::to_string(kPeakMiB));
    } else {
        limits.m_nAddressSpace = kAddressSpaceMiB << 20;
    }
    return limits;
}

TEST(LinearizerCorpus, EveryFileOpensOrIsRefusedAndAgreesWithQpdf) {
    const std::vector<std::string> files = CorpusFiles();
    // Keeps the test from passing on a missing or half-filled corpus, where the loop would find
    // nothing to complain about.
    ASSERT_GT(files.size(), 300u);
    const std::string tool = tooltest::ToolPath("pdlin");
    ASSERT_TRUE(std::filesystem::exists(tool)) << tool << " is not built";
    const bool qpdf = HasQpdf();
    const tooltest::SProcessLimits limits = Limits();
    std::mutex mutex;
    std::vector<std::string> failures;
    std::atomic<int> refused{0}, compared{0};
    double slowest = 0;
    long peak = 0;
    std::string slowestFile;
    // The body runs on several threads and captures by reference. Whatever outlives one call is
    // therefore atomic or touched under the mutex, while problems and opened belong to a single
    // file.
    ForEachParallel(files.size(), [&](size_t i) {
        const std::string& path = files[i];
        std::vector<std::string> problems;
        bool opened = false;
        // Both commands run even if the first one fails, so one file can contribute problems from
        // each.
        for (const char* command : {"objects", "pages"}) {
            const tooltest::SProcess p = tooltest::RunProcess({tool, command, path}, limits);
            const std::string what = std::string("pdlin ") + command + ": ";
            // At most one of these three is reported per run, the time limit first, since a
            // process stopped for time need not have a meaningful exit code. Exit codes 0 and 1
            // mean opened and refused; other codes are a problem.
            if (p.m_bTimedOut)
                problems.push_back(what + "did not finish in " + std::to_string(kSeconds) + " s");
            else if (p.m_nSignal != 0)
                problems.push_back(what + "killed by signal " + std::to_string(p.m_nSignal));
            else if (p.m_nExit != 0 && p.m_nExit != 1)
                problems.push_back(what + "exit code " + std::to_string(p.m_nExit));
            // Shows up to 200 characters before the mark and 1500 in total. A mark at 500 gives
            // the text from 300 on; a mark at 120 gives it from the start, where the subtraction
            // would wrap round.
            if (const size_t at = SanitizerReport(p.m_err); at != std::string::npos)
                problems.push_back(what + "sanitizer report:\n" +
                                   p.m_err.substr(at > 200 ? at - 200 : 0, 1500));
            // A refusal is a valid result as long as it says why: exit code 1 without "pdlin:
            // error " is reported.
            if (p.m_nExit == 1 && p.m_err.find("pdlin: error ") == std::string::npos)
                problems.push_back(what + "refused without an error code");
            // The shift binds tighter than the comparison, so the limit is turned from MiB into
            // KiB before it is compared.
            if (p.m_nPeakKiB > kPeakMiB << 10)
                problems.push_back(what + "peak memory " + std::to_string(p.m_nPeakKiB >> 10) + " MiB");
            // Overwritten in each round, so the last command, "pages", decides whether the file
            // counts as opened.
            opened = p.m_nExit == 0;
            // Taken after the child has ended, so children still run side by side. It is released
            // at the end of the round, which the second lock further down relies on: a std::mutex
            // must not be locked twice by one thread.
            std::lock_guard<std::mutex> lock(mutex);
            if (p.m_seconds > slowest)
                slowest = p.m_seconds, slowestFile = path;
            peak = std::max(peak, p.m_nPeakKiB);
        }
        refused += opened ? 0 : 1;
        // Every file is read; every second qpdf test file (all with the full corpus) is also
        // compared with what qpdf reads.
        if (qpdf && problems.empty() && path.find("/qtest/") != std::string::npos &&
            i % tooltest::CorpusStride(2, 2) == 0) {
            // Reached just for files without a problem so far, since a crash or timeout in the
            // tool might repeat inside the test process and take the whole run with it.
            const std::shared_ptr<const SQpdf> q = QpdfOf(path);
            if (q->m_clean && !q->m_encrypted) {
                if (!opened)
                    problems.push_back("refused where qpdf reads it cleanly");
                else
                    for (const std::string& p : CompareInProcess(path, *q))
                        problems.push_back(p);
                // Counts a refused file too, because the comparison was made and had a result.
                ++compared;
            }
        }
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& problem : problems)
            failures.push_back(path + ": " + problem);
    });
    std::cout << files.size() << " files, " << refused << " refused, " << compared
              << " compared with qpdf; slowest " << slowest << " s (" << slowestFile << "), peak memory "
              << (peak >> 10) << " MiB, " << g_streamsCompared << " streams compared byte for byte\n";
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    // Without qpdf no file is compared and both counts stay 0, so the minimums apply just when it
    // is installed. With a stride of 2 they are 75 files and 500 streams, with a stride of 1 150
    // and 1000.
    if (qpdf) {
        EXPECT_GT(compared.load(), 150 / static_cast<int>(tooltest::CorpusStride(2, 2)));
        EXPECT_GT(g_streamsCompared.load(), 1000 / static_cast<int>(tooltest::CorpusStride(2, 2)));
    }
}

// What qpdf writes of the sample files, with and without object streams, reads as qpdf reads it.
TEST(LinearizerCorpus, QpdfRewrittenSamplesAgreeWithQpdf) {
    if (!HasQpdf())
        GTEST_SKIP() << "qpdf is not installed";
    const std::vector<std::string> samples = Files({"/corpus/samples"}, ".pdf");
    ASSERT_FALSE(samples.empty());
    // A writable array, because mkdtemp puts the chosen name in place of the X's.
    char pattern[] = "/tmp/pdlin-samples-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    std::mutex mutex;
    std::vector<std::string> failures;
    std::atomic<int> compared{0};
    const char* const modes[] = {"--qdf", "--object-streams=generate"};
    // Two jobs per sample share one index: i / 2 picks the sample and i % 2 the mode. Job 5 is
    // samples[2] with --object-streams=generate. The output is named after i, so jobs do not
    // overwrite each other's files.
    ForEachParallel(samples.size() * 2, [&](size_t i) {
        const std::string& source = samples[i / 2];
        const std::string out = dir + "/" + std::to_string(i) + ".pdf";
        // Codes up to 3 go on, since qpdf also writes a file when it ends with warnings. A timeout
        // gives 124 and ends the job here; a run that failed with 2 is sorted out by the clean
        // check that follows.
        if (Shell(std::string("timeout 30 qpdf ") + modes[i % 2] + " " + Quoted(source) + " " + Quoted(out) +
                  " >/dev/null 2>&1")
                .m_nExit > 3)
            return;
        const std::shared_ptr<const SQpdf> q = QpdfOf(out);
        if (!q->m_clean || q->m_encrypted)
            return;
        ++compared;
        const std::vector<std::string> problems = CompareInProcess(out, *q);
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& p : problems)
            failures.push_back(source + " " + modes[i % 2] + ": " + p);
    });
    // Must wait until ForEachParallel has returned, as the workers read their files from this
    // folder.
    std::filesystem::remove_all(dir);
    std::cout << compared << " rewritten samples compared with qpdf\n";
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    // There are twice as many jobs as samples, so at least half must get as far as a comparison:
    // with 10 samples, 10 of 20 jobs.
    EXPECT_GE(compared.load(), static_cast<int>(samples.size()));
}

} // namespace

namespace {

// Files whose rewrite qpdf's checker reads otherwise than we write it, with the reason (none
// at present).
const std::map<std::string, std::string> kKnownMismatches = {};

// The limit counts the bytes kept, without the dots: a cut text is n + 3 long.
std::string Trimmed(const std::string& s, size_t n = 300) {
    return s.size() > n ? s.substr(0, n) + "..." : s;
}

// The static is set once, on the first call, and the language makes that safe between threads;
// later calls start no process.
bool HasPdftotext() {
    static const bool bHas = Shell("pdftotext -v >/dev/null 2>&1").m_nExit == 0;
    return bHas;
}

// What qpdf and pdftotext make of one file: the check's exit code, the page count, the text.
struct SView {
    // 0 is a clean check and 3 one with warnings. The linearization test takes both as read by
    // qpdf and leaves a file with another code out.
    int m_check = -1;
    // Holds the count with its newline, the form in which --show-npages prints it, so values from
    // either way of asking can be compared as strings.
    std::string m_pages;
    std::string m_text;
    // Stays false when no text was asked for as well as when pdftotext failed, so an empty m_text
    // can be told from a page without text.
    bool m_textOk = false;
};

SView ViewOf(const std::string& path, bool text) {
    SView v;
    // One qpdf run checks the file and counts its pages (the count is its last line); where
    // the check fails it prints no count, which is then asked for on its own.
    auto check = [&] { return Shell("timeout 30 qpdf --check --show-npages " + Quoted(path) + " 2>/dev/null"); };
    tooltest::SRun r = check();
    if (r.m_nExit == 124) // no answer in time on a busy machine: asked once more
        r = check();
    v.m_check = r.m_nExit;
    // Picks the last line that is not empty. For "checking x\n7\n" last is 11, the newline before
    // it is at 10, start is 11 and count is "7". Where there is no earlier newline, npos + 1 wraps
    // to 0 and the text is taken from its start.
    const size_t last = r.m_out.find_last_not_of('\n');
    const size_t start = last == std::string::npos ? 0 : r.m_out.find_last_of('\n', last) + 1;
    const std::string count = last == std::string::npos ? std::string() : r.m_out.substr(start, last + 1 - start);
    // The digits are checked because the last line may be a message instead of a count; the count
    // is then asked for separately.
    if ((v.m_check == 0 || v.m_check == 3) && !count.empty() &&
        count.find_first_not_of("0123456789") == std::string::npos)
        v.m_pages = count + "\n";
    else
        v.m_pages = Shell("timeout 30 qpdf --show-npages " + Quoted(path) + " 2>/dev/null").m_out;
    if (text) {
        const tooltest::SRun t = Shell("timeout 30 pdftotext -q " + Quoted(path) + " - 2>/dev/null");
        v.m_textOk = t.m_nExit == 0;
        v.m_text = t.m_out;
    }
    return v;
}

} // namespace

// Every file of the samples, the veraPDF suite and qpdf's test files that qpdf reads is rewritten
// linearized by "pdlin linearize" and by "pdfobj copy --linearize" (the file layer's hook): qpdf's
// linearization check finds no errors, its check no more than in the input, and the pages and
// the text stay. Refusals are listed with their reasons. The samples and a fixed subset of the
// other files are run (every third, every eighth under the sanitizers, all with PDFA_FULL_CORPUS).
TEST(LinearizerCorpus, EveryReadableFileComesOutLinearized) {
    if (!HasQpdf())
        GTEST_SKIP() << "qpdf is not installed";
    // The samples go in whole and first; the stride thins out just the larger folders added after
    // them.
    std::vector<std::string> files = Files({"/corpus/samples"}, ".pdf");
    const size_t samples = files.size();
    std::vector<std::string> more = Files({"/corpus/verapdf", "/corpus/qpdf/qtest"});
    for (size_t i = 0; i < more.size(); ++i)
        if (i % tooltest::CorpusStride(3, 8) == 0)
            files.push_back(more[i]);
    ASSERT_GT(files.size(), tooltest::kSanitized ? 100u : 300u);
    const std::string pdlin = tooltest::ToolPath("pdlin"), pdfobj = tooltest::ToolPath("pdfobj");
    ASSERT_TRUE(std::filesystem::exists(pdlin)) << pdlin << " is not built";
    ASSERT_TRUE(std::filesystem::exists(pdfobj)) << pdfobj << " is not built";
    const bool text = HasPdftotext();
    const tooltest::SProcessLimits limits = Limits();
    char pattern[] = "/tmp/pdlin-corpus-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    std::mutex mutex;
    std::vector<std::string> failures, refusals, mismatches;
    std::atomic<int> read{0}, linearized{0};
    ForEachParallel(files.size(), [&](size_t i) {
        const std::string& path = files[i];
        const SView in = ViewOf(path, text);
        if (in.m_check != 0 && in.m_check != 3)
            return; // qpdf does not read it
        ++read;
        const std::string name = std::filesystem::path(path).filename().string();
        // Looked up by file name without its folder, so an entry would hold for files of that name
        // in each of the folders.
        const auto known = kKnownMismatches.find(name);
        std::vector<std::string> problems;
        struct STool {
            const char* m_name;
            std::vector<std::string> m_argv;
        };
        const std::string out1 = dir + "/" + std::to_string(i) + "-pdlin.pdf",
                          out2 = dir + "/" + std::to_string(i) + "-pdfobj.pdf";
        // Both rows keep the output path at index 3 of the arguments, where the loop below picks
        // it up. A new row has to do the same.
        const STool tools[] = {{"pdlin", {pdlin, "linearize", path, out1}},
                               {"pdfobj", {pdfobj, "copy", path, out2, "--linearize"}}};
        for (const STool& tool : tools) {
            const std::string& out = tool.m_argv[3];
            const tooltest::SProcess p = tooltest::RunProcess(tool.m_argv, limits);
            const std::string what = std::string(tool.m_name) + ": ";
            if (p.m_bTimedOut || p.m_nSignal != 0 || (p.m_nExit != 0 && p.m_nExit != 1)) {
                problems.push_back(what + "exit " + std::to_string(p.m_nExit) + ", signal " +
                                   std::to_string(p.m_nSignal) + (p.m_bTimedOut ? ", timed out" : ""));
                continue;
            }
            if (const size_t at = SanitizerReport(p.m_err); at != std::string::npos) {
                problems.push_back(what + "sanitizer report:\n" +
                                   p.m_err.substr(at > 200 ? at - 200 : 0, 1500));
                continue;
            }
            // A refusal is listed rather than failed, provided the tool wrote something to its
            // error output. There is no output file to check, so the round ends here.
            if (p.m_nExit == 1) {
                if (p.m_err.empty())
                    problems.push_back(what + "refused without a reason");
                std::lock_guard<std::mutex> lock(mutex);
                refusals.push_back(what + path + ": " + Trimmed(p.m_err, 200));
                continue;
            }
            // Judged by qpdf's message and not its exit code, with both output streams joined so
            // that it is found on either.
            const std::string check =
                Shell("timeout 60 qpdf --check-linearization " + Quoted(out) + " 2>&1").m_out;
            if (check.find("no linearization errors") == std::string::npos) {
                if (known != kKnownMismatches.end()) {
                    std::lock_guard<std::mutex> lock(mutex);
                    mismatches.push_back(what + path + ": " + known->second);
                } else {
                    problems.push_back(what + "linearization check: " + Trimmed(check));
                }
            } else {
                ++linearized;
            }
            const SView o = ViewOf(out, text);
            if (o.m_check != 0 && o.m_check > in.m_check && known == kKnownMismatches.end())
                problems.push_back(what + "qpdf --check exits " + std::to_string(o.m_check) + ", the input " +
                                   std::to_string(in.m_check));
            if (o.m_pages != in.m_pages && known == kKnownMismatches.end())
                problems.push_back(what + "pages " + Trimmed(o.m_pages, 20) + " where the input has " +
                                   Trimmed(in.m_pages, 20));
            // Compared just when pdftotext could read the input, since a failed run leaves no text
            // to measure the output by.
            if (text && in.m_textOk && o.m_text != in.m_text && known == kKnownMismatches.end())
                problems.push_back(what + "the text differs (" + std::to_string(o.m_text.size()) +
                                   " bytes, input " + std::to_string(in.m_text.size()) + ")");
            // Deleted in each round, so the folder holds few files at a time instead of two
            // rewrites of the whole corpus.
            std::filesystem::remove(out);
        }
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& problem : problems)
            failures.push_back(path + ": " + problem);
    });
    std::filesystem::remove_all(dir);
    // The threads finish in a changing order; sorting makes the lists of two runs comparable.
    std::sort(refusals.begin(), refusals.end());
    std::cout << files.size() << " files (" << samples << " samples), " << read << " read by qpdf, "
              << linearized << " rewrites without linearization errors, " << refusals.size() << " refusals, "
              << mismatches.size() << " known mismatches\n";
    for (const std::string& r : refusals)
        std::cout << "  refused: " << r << "\n";
    for (const std::string& m : mismatches)
        std::cout << "  known mismatch: " << m << "\n";
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    // A file that is read can give two clean rewrites, one per tool. With 300 files read the most
    // is 600, and more than 300 are required, which one tool alone cannot reach.
    EXPECT_GT(linearized.load(), read.load());
}

// Encrypted outputs of both tools: "pdfobj copy --linearize --encrypt R" for revisions 2, 3, 4
// and 6, and "pdlin linearize" of owner-only files that qpdf encrypted with AES-256. qpdf's
// linearization check is clean with either password and shows the revision, pdftotext gives
// the input's text with either, and a wrong password opens nothing.
TEST(LinearizerCorpus, EncryptedOutputsOpenWithEitherPassword) {
    if (!HasQpdf() || !HasPdftotext())
        GTEST_SKIP() << "qpdf or pdftotext is not installed";
    const std::vector<std::string> samples = Files({"/corpus/samples"}, ".pdf");
    ASSERT_FALSE(samples.empty());
    const std::string pdlin = tooltest::ToolPath("pdlin"), pdfobj = tooltest::ToolPath("pdfobj");
    char pattern[] = "/tmp/pdlin-encrypted-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    struct SCase {
        size_t m_sample;
        int m_revision;
        bool m_ownerOnly; // qpdf --encrypt "" o 256, then pdlin
    };
    std::vector<SCase> cases;
    // Makes two cases per sample, one for each tool. The revisions go round by index, so sample 5
    // gets kRevisions[1], which is 3; four samples are needed to reach each revision once.
    for (size_t i = 0; i < samples.size(); ++i) {
        static const int kRevisions[] = {2, 3, 4, 6};
        cases.push_back({i, kRevisions[i % 4], false});
        cases.push_back({i, 6, true});
    }
    std::mutex mutex;
    std::vector<std::string> failures;
    std::atomic<int> checked{0};
    ForEachParallel(cases.size(), [&](size_t k) {
        const SCase& c = cases[k];
        const std::string& in = samples[c.m_sample];
        // Taken from the unencrypted sample, so both the encryption and the rewriting have to
        // leave the text as it was.
        const std::string text = Shell("timeout 30 pdftotext -q " + Quoted(in) + " - 2>/dev/null").m_out;
        const std::string out = dir + "/" + std::to_string(k) + ".pdf";
        const std::string user = c.m_ownerOnly ? "" : "user";
        std::vector<std::string> problems;
        tooltest::SProcess p;
        if (c.m_ownerOnly) {
            const std::string source = dir + "/" + std::to_string(k) + "-in.pdf";
            // A sample that qpdf cannot encrypt without errors or warnings gives no input for the
            // tool and is left out of the count.
            if (Shell("timeout 30 qpdf --encrypt '' o 256 -- " + Quoted(in) + " " + Quoted(source) +
                      " >/dev/null 2>&1")
                    .m_nExit != 0)
                return;
            p = tooltest::RunProcess({pdlin, "linearize", source, out});
        } else {
            p = tooltest::RunProcess({pdfobj, "copy", in, out, "--linearize", "--encrypt",
                                      std::to_string(c.m_revision), user, "owner"});
        }
        // Exit code 1 is accepted just for an input in which qpdf counts zero pages. For other
        // inputs a refusal is reported as a problem.
        if (p.m_nExit == 1 &&
            Shell("timeout 30 qpdf --show-npages " + Quoted(in) + " 2>/dev/null").m_out == "0\n")
            return; // no pages: refused
        if (p.m_nExit != 0) {
            problems.push_back("exit " + std::to_string(p.m_nExit) + ": " + Trimmed(p.m_err));
        } else {
            ++checked;
            const std::string owner = c.m_ownerOnly ? "o" : "owner";
            // For the owner-only cases the user password is the empty string, so the first round
            // checks that the file opens without one.
            for (const std::string& pw : {user, owner}) {
                const std::string check = Shell("timeout 60 qpdf --password=" + Quoted(pw) +
                                                " --check-linearization " + Quoted(out) + " 2>&1")
                                              .m_out;
                if (check.find("no linearization errors") == std::string::npos)
                    problems.push_back("password '" + pw + "': " + Trimmed(check));
                const std::string flag = pw == user ? "-upw " : "-opw ";
                if (Shell("timeout 30 pdftotext -q " + flag + Quoted(pw) + " " + Quoted(out) +
                          " - 2>/dev/null")
                        .m_out != text)
                    problems.push_back("password '" + pw + "': the text differs");
            }
            // The password fits the pdfobj cases. Owner-only files have "o" as theirs, and the
            // revision check below leaves them out.
            const std::string shown =
                Shell("timeout 30 qpdf --password=owner --show-encryption " + Quoted(out) + " 2>&1").m_out;
            if (!c.m_ownerOnly && shown.find("R = " + std::to_string(c.m_revision)) == std::string::npos)
                problems.push_back("not revision " + std::to_string(c.m_revision) + ": " + Trimmed(shown));
            if (!c.m_ownerOnly &&
                Shell("timeout 30 qpdf --password=wrong --check " + Quoted(out) + " >/dev/null 2>&1")
                        .m_nExit == 0)
                problems.push_back("opens with a wrong password");
        }
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& problem : problems)
            failures.push_back(in +
                               (c.m_ownerOnly ? " (owner-only, pdlin)"
                                              : " (revision " + std::to_string(c.m_revision) + ")") +
                               ": " + problem);
    });
    std::filesystem::remove_all(dir);
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    // Half of the cases must produce a file that is checked, as there are two per sample.
    EXPECT_GE(checked.load(), static_cast<int>(samples.size()));
}
