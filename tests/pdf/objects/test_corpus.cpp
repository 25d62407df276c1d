// Every file of the qpdf corpus is opened or refused with a reported error, quickly and without
// crashing; where qpdf reads a file cleanly, our objects and decoded streams equal its own.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pdf/objects/indirect.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/streamdata.h"
#include "reader_test_util.h"
#include "streams/filestream.h"

namespace {

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    for (const char* szFolder : {"/corpus/qpdf/qtest", "/corpus/qpdf/fuzz"}) {
        const std::filesystem::path dir = std::string(PDFA_SHARED_DIR) + szFolder;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
            if (entry.is_regular_file())
                files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Runs the work for every index on all hardware threads.
template <class F> void ForEachParallel(size_t nCount, F&& work) {
    std::atomic<size_t> next{0};
    const unsigned nThreads = std::max(2u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < nThreads; ++t)
        threads.emplace_back([&]() {
            for (size_t i = next++; i < nCount; i = next++)
                work(i);
        });
    for (std::thread& t : threads)
        t.join();
}

// The decoded data, or false when they cannot be decoded.
bool Decoded(PDF::CObject* pObject, std::string& out) {
    BSE::CObjectPtr<PDF::IByteStream> pData(PDF::GetDecodedStream(pObject));
    return !pData.IsNull() && readertest::ReadAll(pData, out);
}

struct SObjectInfo {
    int m_nGen;
    bool m_bStream;
};

// Opens the file and walks every object of its table, decoding every stream.
struct SRead {
    bool m_bOpened = false;
    bool m_bEncrypted = false;
    bool m_bReported = false;
    std::map<int, SObjectInfo> m_objects;
};

SRead ReadFile(const std::string& path) {
    SRead r;
    readertest::CCodeRecorder errors;
    {
        PDF::CFileImpl file(&errors);
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
        r.m_bOpened = file.Open(pInput);
        if (r.m_bOpened) {
            r.m_bEncrypted = file.IsEncrypted();
            PDF::CXRefTable& table = file.GetMainTable();
            for (int n = 1; n < table.GetSize(); ++n) {
                const PDF::CXRefEntry& e = table.GetEntry(n);
                if (e.m_nType == PDF::eXRefFree)
                    continue;
                const int nGen = e.m_nType == PDF::eXRefInUse ? e.m_nSecond : 0;
                PDF::CObjectPtr pObject = file.GetObject(n, nGen);
                if (pObject.IsNull())
                    continue;
                const bool bStream = !pObject->GetStreamObject().IsNull();
                if (bStream) {
                    std::string data;
                    Decoded(pObject, data);
                }
                r.m_objects[n] = {nGen, bStream};
            }
        }
    }
    r.m_bReported = !errors.m_codes.empty();
    return r;
}

// Runs a command; its standard output and whether it exited with 0.
bool RunCommand(const std::string& command, std::string& out) {
    out.clear();
    std::FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
    if (p == nullptr)
        return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    const int status = pclose(p);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

TEST(Corpus, EveryFileOpensOrIsRefusedQuickly) {
    const std::vector<std::string> files = CorpusFiles();
    ASSERT_GT(files.size(), 300u);
    std::mutex mutex;
    std::vector<std::string> failures;
    ForEachParallel(files.size(), [&](size_t i) {
        const auto start = std::chrono::steady_clock::now();
        const SRead r = ReadFile(files[i]);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::lock_guard<std::mutex> lock(mutex);
        if (!r.m_bOpened && !r.m_bReported)
            failures.push_back(files[i] + ": refused without a reported error");
        if (seconds > 20)
            failures.push_back(files[i] + ": took " + std::to_string(seconds) + " s");
    });
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

TEST(Corpus, MatchesQpdfWhereItReadsCleanly) {
    std::string version;
    if (!RunCommand("qpdf --version", version))
        GTEST_SKIP() << "qpdf is not installed";
    const std::vector<std::string> files = CorpusFiles();
    std::mutex mutex;
    std::vector<std::string> failures;
    std::atomic<int> nCompared{0};
    ForEachParallel(files.size(), [&](size_t i) {
        const std::string& path = files[i];
        std::string out;
        if (!RunCommand("qpdf --check " + Quoted(path), out))
            return;
        const SRead r = ReadFile(path);
        auto fail = [&](const std::string& what) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(path + ": " + what);
        };
        if (!r.m_bOpened)
            return fail("not opened");
        if (r.m_bEncrypted)
            return;
        if (!RunCommand("qpdf --show-xref " + Quoted(path), out))
            return;
        // qpdf lists an older generation of a number as well; ours holds the newest.
        std::map<int, std::set<int>> listed;
        size_t pos = 0;
        while (pos < out.size()) {
            const size_t end = out.find('\n', pos);
            const std::string line = out.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            pos = end == std::string::npos ? out.size() : end + 1;
            int n = 0, g = 0;
            char kind[16];
            if (std::sscanf(line.c_str(), "%d/%d: %15s", &n, &g, kind) == 3)
                listed[n].insert(g);
        }
        for (const auto& [n, gens] : listed)
            if (r.m_objects.count(n) == 0)
                fail("object " + std::to_string(n) + " missing");
        for (const auto& [n, info] : r.m_objects)
            if (listed.count(n) == 0 || listed[n].count(info.m_nGen) == 0)
                fail("object " + std::to_string(n) + " " + std::to_string(info.m_nGen) + " not listed by qpdf");
        // The decoded streams, in one more pass over our file.
        readertest::CCodeRecorder errors;
        PDF::CFileImpl file(&errors);
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
        if (!file.Open(pInput))
            return fail("not opened again");
        for (const auto& [n, info] : r.m_objects) {
            if (!info.m_bStream)
                continue;
            std::string theirs;
            if (!RunCommand("qpdf --show-object=" + std::to_string(n) + "," + std::to_string(info.m_nGen) +
                         " --filtered-stream-data " + Quoted(path),
                     theirs))
                continue;
            std::string ours;
            if (!Decoded(file.GetObject(n, info.m_nGen), ours))
                fail("stream " + std::to_string(n) + " not decoded");
            else if (ours != theirs)
                fail("stream " + std::to_string(n) + " differs: " + std::to_string(ours.size()) + " bytes, qpdf " +
                     std::to_string(theirs.size()));
            ++nCompared;
        }
    });
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    EXPECT_GT(nCompared.load(), 500);
}

} // namespace
