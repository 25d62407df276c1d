// Every file of the qpdf corpus is opened or refused with a reported error by "pdfobj objects",
// quickly, within bounded memory and without crashing (also in the sanitizer build); where qpdf
// reads a file cleanly, the tool lists the objects of qpdf's cross-reference table with the
// lengths of the streams as qpdf decodes them, and our decoded streams equal qpdf's byte for byte.
//
// The tool is run from the folder of this test program (the build's bin folder), so the pdfobj
// target must be built first. Each run has a time limit and a memory limit; the files are worked
// on in parallel. What qpdf says of a file is asked once and shared by the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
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
#include <utility>
#include <vector>

#include "pdf/objects/indirect.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/streamdata.h"
#include "reader_test_util.h"
#include "streams/filestream.h"
#include "../../common/qpdf_oracle.h"
#include "tool_test_util.h"

namespace {

using tooltest::CJsonReader;
using tooltest::ForEachParallel;
using tooltest::Quoted;
using tooltest::Shell;
using tooltest::SJson;

// Each run of the tool is killed after kSeconds. Its address space is limited to kAddressSpaceMiB;
// under the sanitizers, which map a huge shadow space, their own resident-memory limit is used
// instead. Its measured peak resident memory must stay below kPeakMiB.
constexpr int kSeconds = 20;
constexpr uint64_t kAddressSpaceMiB = 2048;
constexpr long kPeakMiB = tooltest::kSanitized ? 2048 : 1024;

std::vector<std::string> CorpusFiles() {
    return qpdftest::CorpusFiles({"/corpus/qpdf/qtest", "/corpus/qpdf/fuzz"});
}

using qpdftest::HasQpdf;

// Every file is read by our tool; every second one (all with the full corpus) is also compared
// with what qpdf reads.
constexpr size_t kQpdfStride = tooltest::CorpusStride(2, 2);

// What qpdf says of a file.
struct SQpdf {
    bool m_bClean = false;                // "qpdf --check" exits 0
    bool m_bListed = false;               // "qpdf --show-xref" exits 0
    std::map<int, std::set<int>> m_xref;  // the generations listed for each number
    bool m_bJson = false;                 // its JSON was written and read
    std::map<std::pair<int, int>, std::string> m_decoded; // the streams it decoded
};

SQpdf AskQpdf(const std::string& path) {
    SQpdf q;
    q.m_bClean = qpdftest::CheckExit(path) == 0;
    if (!q.m_bClean)
        return q;
    std::vector<qpdftest::SXrefEntry> xref;
    q.m_bListed = qpdftest::Xref(path, xref);
    for (const qpdftest::SXrefEntry& e : xref)
        q.m_xref[static_cast<int>(e.m_nNumber)].insert(e.m_nGeneration);
    q.m_bJson = qpdftest::DecodedStreams(path, q.m_decoded);
    return q;
}

// What qpdf says of the file, asked once for all tests.
std::shared_ptr<const SQpdf> QpdfOf(const std::string& path) { return qpdftest::AskOnce<SQpdf>(path, AskQpdf); }

// One line "NUM GEN KIND" of "pdfobj objects"; a stream has its decoded length or "error".
struct SListed {
    int m_nGen = 0;
    std::string m_kind;
    long long m_nLength = -1; // streams: -1 for "error"
};

// Reads the tool's listing; false (with the offending line) when a line is not of the form.
bool ParseListing(const std::string& out, std::map<int, SListed>& objects, std::string& bad) {
    static const std::set<std::string> kinds = {"null", "boolean", "integer", "real", "string",
                                                "name", "array", "dictionary", "stream"};
    size_t pos = 0;
    while (pos < out.size()) {
        const size_t end = out.find('\n', pos);
        if (end == std::string::npos)
            return bad = out.substr(pos) + " (no line end)", false;
        const std::string line = out.substr(pos, end - pos);
        pos = end + 1;
        int n = 0, nRead = 0;
        SListed e;
        char kind[16];
        const int nFields = std::sscanf(line.c_str(), "%d %d %15s%n", &n, &e.m_nGen, kind, &nRead);
        if (nFields != 3 || n <= 0 || e.m_nGen < 0 || kinds.count(kind) == 0 || objects.count(n) != 0)
            return bad = line, false;
        e.m_kind = kind;
        const std::string tail = line.substr(static_cast<size_t>(nRead));
        bool bGood = tail.empty() && e.m_kind != "stream";
        if (e.m_kind == "stream" && tail.size() > 1 && tail[0] == ' ') {
            char* pEnd = nullptr;
            const char* szLength = tail.c_str() + 1;
            bGood = tail == " error" ||
                    (std::isdigit(static_cast<unsigned char>(*szLength)) &&
                     (e.m_nLength = std::strtoll(szLength, &pEnd, 10), *pEnd == 0));
        }
        if (!bGood)
            return bad = line, false;
        objects[n] = e;
    }
    return true;
}

// Whether the standard error holds a reported error ("0x80410104 - E - ...", maybe indented).
bool HasErrorLine(const std::string& err) {
    size_t pos = 0;
    while (pos < err.size()) {
        size_t end = err.find('\n', pos);
        if (end == std::string::npos)
            end = err.size();
        size_t i = err.find_first_not_of(' ', pos);
        if (i != std::string::npos && i + 15 <= end && err.compare(i, 2, "0x") == 0 &&
            std::all_of(err.begin() + static_cast<std::ptrdiff_t>(i) + 2, err.begin() + static_cast<std::ptrdiff_t>(i) + 10,
                        [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }) &&
            err.compare(i + 10, 5, " - E ") == 0)
            return true;
        pos = end + 1;
    }
    return false;
}

// Where a report of the sanitizers starts in the standard error (the start of its line), or npos.
size_t SanitizerReport(const std::string& err) {
    size_t pos = std::string::npos;
    for (const char* szMark : {"Sanitizer", "runtime error:"})
        pos = std::min(pos, err.find(szMark));
    if (pos == std::string::npos)
        return pos;
    const size_t nLineEnd = err.rfind('\n', pos);
    return nLineEnd == std::string::npos ? 0 : nLineEnd + 1;
}

std::string FirstLines(const std::string& text, int nLines = 6) {
    size_t end = 0;
    for (int i = 0; i < nLines && end != std::string::npos; ++i)
        end = text.find('\n', end == 0 ? 0 : end + 1);
    return text.substr(0, end);
}

// Compares the tool's listing of a file that qpdf reads cleanly with qpdf's.
void CompareWithQpdf(const std::map<int, SListed>& objects, const SQpdf& q, std::vector<std::string>& problems) {
    if (!q.m_bListed)
        return;
    for (const auto& [n, gens] : q.m_xref)
        if (objects.count(n) == 0)
            problems.push_back("object " + std::to_string(n) + " missing");
    for (const auto& [n, e] : objects) {
        const auto it = q.m_xref.find(n);
        if (it == q.m_xref.end() || it->second.count(e.m_nGen) == 0) {
            problems.push_back("object " + std::to_string(n) + " " + std::to_string(e.m_nGen) + " not listed by qpdf");
            continue;
        }
        const auto decoded = q.m_decoded.find({n, e.m_nGen});
        if (decoded == q.m_decoded.end())
            continue; // no stream, or qpdf could not decode it either
        const std::string what = "stream " + std::to_string(n) + " " + std::to_string(e.m_nGen);
        if (e.m_kind != "stream")
            problems.push_back(what + " listed as " + e.m_kind);
        else if (e.m_nLength < 0)
            problems.push_back(what + " not decoded, qpdf decodes " + std::to_string(decoded->second.size()) + " bytes");
        else if (static_cast<size_t>(e.m_nLength) != decoded->second.size())
            problems.push_back(what + " decodes to " + std::to_string(e.m_nLength) + " bytes, qpdf " +
                               std::to_string(decoded->second.size()));
    }
}

TEST(Corpus, ToolOpensOrRefusesEveryFileAndListsWhatQpdfLists) {
    const std::vector<std::string> files = CorpusFiles();
    ASSERT_GT(files.size(), 300u);
    const std::string tool = tooltest::ToolPath("pdfobj");
    ASSERT_TRUE(std::filesystem::exists(tool)) << tool << " is not built";
    const bool bQpdf = HasQpdf();
    if (!bQpdf)
        std::cout << "qpdf is not installed: the listings are not compared\n";

    tooltest::SProcessLimits limits;
    limits.m_nSeconds = kSeconds;
    if (tooltest::kSanitized) {
        const char* szOptions = std::getenv("ASAN_OPTIONS");
        limits.m_env.push_back(std::string("ASAN_OPTIONS=") + (szOptions != nullptr ? szOptions : "") +
                               (szOptions != nullptr && *szOptions != 0 ? ":" : "") +
                               "hard_rss_limit_mb=" + std::to_string(kPeakMiB));
    } else {
        limits.m_nAddressSpace = kAddressSpaceMiB << 20;
    }

    std::mutex mutex;
    std::vector<std::string> failures;
    std::atomic<int> nRefused{0}, nCompared{0};
    double slowest = 0;
    long nPeakKiB = 0;
    std::string slowestFile, peakFile;
    ForEachParallel(files.size(), [&](size_t i) {
        const std::string& path = files[i];
        const tooltest::SProcess p = tooltest::RunProcess({tool, "objects", path}, limits);
        std::vector<std::string> problems;
        if (p.m_bTimedOut)
            problems.push_back("did not finish in " + std::to_string(kSeconds) + " s");
        else if (p.m_nSignal != 0)
            problems.push_back("killed by signal " + std::to_string(p.m_nSignal) + " (" + strsignal(p.m_nSignal) + ")");
        else if (p.m_nExit != 0 && p.m_nExit != 1)
            problems.push_back("exit code " + std::to_string(p.m_nExit));
        if (const size_t nReport = SanitizerReport(p.m_err); nReport != std::string::npos)
            problems.push_back("sanitizer report:\n" + FirstLines(p.m_err.substr(nReport), 12));
        if (p.m_nExit == 1 && !HasErrorLine(p.m_err))
            problems.push_back("refused without a reported error");
        if (p.m_nPeakKiB > kPeakMiB << 10)
            problems.push_back("peak memory " + std::to_string(p.m_nPeakKiB >> 10) + " MiB");
        std::map<int, SListed> objects;
        std::string bad;
        if (!ParseListing(p.m_out, objects, bad))
            problems.push_back("listing line not understood: " + bad);
        else if (p.m_nExit == 1 && !objects.empty())
            problems.push_back("refused after listing objects");
        nRefused += p.m_nExit == 1;
        if (bQpdf && problems.empty() && i % kQpdfStride == 0) {
            const std::shared_ptr<const SQpdf> q = QpdfOf(path);
            if (q->m_bClean && p.m_nExit == 1)
                problems.push_back("refused where qpdf reads it cleanly:\n" + FirstLines(p.m_err));
            else if (q->m_bClean && q->m_bListed) {
                CompareWithQpdf(objects, *q, problems);
                ++nCompared;
            }
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (p.m_seconds > slowest)
            slowest = p.m_seconds, slowestFile = path;
        if (p.m_nPeakKiB > nPeakKiB)
            nPeakKiB = p.m_nPeakKiB, peakFile = path;
        for (const std::string& problem : problems)
            failures.push_back(path + ": " + problem);
    });
    std::cout << files.size() << " files, " << nRefused << " refused, " << nCompared
              << " compared with qpdf; slowest " << slowest << " s (" << slowestFile << "), peak memory "
              << (nPeakKiB >> 10) << " MiB (" << peakFile << ")\n";
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    if (bQpdf) {
        EXPECT_GT(nCompared.load(), 200 / static_cast<int>(kQpdfStride));
    }
}

// The decoded data, or false when they cannot be decoded.
bool Decoded(PDF::CObject* pObject, std::string& out) {
    BSE::CObjectPtr<PDF::IByteStream> pData(PDF::GetDecodedStream(pObject));
    return !pData.IsNull() && readertest::ReadAll(pData, out);
}

TEST(Corpus, StreamsDecodeAsQpdfDecodesThem) {
    if (!HasQpdf())
        GTEST_SKIP() << "qpdf is not installed";
    const std::vector<std::string> files = CorpusFiles();
    std::mutex mutex;
    std::vector<std::string> failures;
    std::atomic<int> nCompared{0};
    ForEachParallel(files.size(), [&](size_t i) {
        const std::string& path = files[i];
        if (i % kQpdfStride != 0)
            return;
        const std::shared_ptr<const SQpdf> q = QpdfOf(path);
        if (!q->m_bClean || !q->m_bJson)
            return;
        auto fail = [&](const std::string& what) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(path + ": " + what);
        };
        readertest::CCodeRecorder errors;
        PDF::CFileImpl file(&errors);
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
        if (!file.Open(pInput))
            return fail("not opened");
        // Encrypted files are read with the empty password where it opens them.
        if (file.IsEncrypted() && !file.Authenticate(""))
            return;
        for (const auto& [key, theirs] : q->m_decoded) {
            const std::string what = "stream " + std::to_string(key.first) + " " + std::to_string(key.second);
            PDF::CObjectPtr pObject = file.GetObject(key.first, key.second);
            std::string ours;
            if (pObject.IsNull() || pObject->GetStreamObject().IsNull())
                fail(what + " is no stream");
            else if (!Decoded(pObject, ours))
                fail(what + " not decoded");
            else if (ours != theirs)
                fail(what + " differs: " + std::to_string(ours.size()) + " bytes, qpdf " + std::to_string(theirs.size()));
            ++nCompared;
        }
    });
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    EXPECT_GT(nCompared.load(), 500 / static_cast<int>(kQpdfStride));
}

} // namespace
