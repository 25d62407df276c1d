// Every file of the qpdf corpus is opened or refused with a reported error, quickly and without
// crashing; where qpdf reads a file cleanly, our objects and decoded streams equal its own.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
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
    bool m_bEncrypted = false; // and no empty password opens it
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
            // Encrypted files are read with the empty password where it opens them.
            r.m_bEncrypted = file.IsEncrypted() && !file.Authenticate("");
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


// A small reader of the JSON that qpdf writes: values kept as a tree.
struct SJson {
    enum EType { eNull, eBool, eNumber, eString, eArray, eObject } m_type = eNull;
    std::string m_text;
    std::vector<SJson> m_elements;
    std::vector<std::pair<std::string, SJson>> m_members;
    const SJson* Find(const char* szKey) const {
        for (const auto& m : m_members)
            if (m.first == szKey)
                return &m.second;
        return nullptr;
    }
};

class CJsonReader {
public:
    explicit CJsonReader(const std::string& text) : m_text(text) {}
    bool Read(SJson& value, int nDepth = 0) {
        Skip();
        if (m_pos >= m_text.size() || nDepth > 200)
            return false;
        const char c = m_text[m_pos];
        if (c == '{') {
            value.m_type = SJson::eObject;
            ++m_pos;
            Skip();
            if (Peek() == '}')
                return ++m_pos, true;
            for (;;) {
                std::string key;
                Skip();
                if (!String(key))
                    return false;
                Skip();
                if (Peek() != ':')
                    return false;
                ++m_pos;
                value.m_members.emplace_back(std::move(key), SJson());
                if (!Read(value.m_members.back().second, nDepth + 1))
                    return false;
                Skip();
                if (Peek() == ',') {
                    ++m_pos;
                    continue;
                }
                return Peek() == '}' ? (++m_pos, true) : false;
            }
        }
        if (c == '[') {
            value.m_type = SJson::eArray;
            ++m_pos;
            Skip();
            if (Peek() == ']')
                return ++m_pos, true;
            for (;;) {
                value.m_elements.emplace_back();
                if (!Read(value.m_elements.back(), nDepth + 1))
                    return false;
                Skip();
                if (Peek() == ',') {
                    ++m_pos;
                    continue;
                }
                return Peek() == ']' ? (++m_pos, true) : false;
            }
        }
        if (c == '"') {
            value.m_type = SJson::eString;
            return String(value.m_text);
        }
        value.m_type = c == 't' || c == 'f' ? SJson::eBool : c == 'n' ? SJson::eNull : SJson::eNumber;
        while (m_pos < m_text.size() && std::strchr(",]} \t\r\n", m_text[m_pos]) == nullptr)
            value.m_text += m_text[m_pos++];
        return true;
    }

private:
    char Peek() const { return m_pos < m_text.size() ? m_text[m_pos] : 0; }
    void Skip() {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }
    // Keys and the strings we compare are ASCII (names, references, base64).
    bool String(std::string& out) {
        if (Peek() != '"')
            return false;
        for (++m_pos; m_pos < m_text.size(); ++m_pos) {
            char c = m_text[m_pos];
            if (c == '"')
                return ++m_pos, true;
            if (c == '\\' && m_pos + 1 < m_text.size()) {
                c = m_text[++m_pos];
                if (c == 'u') {
                    out += '?';
                    m_pos += 4;
                    continue;
                }
            }
            out += c;
        }
        return false;
    }
    const std::string& m_text;
    size_t m_pos = 0;
};

std::string FromBase64(const std::string& text) {
    std::string out;
    uint32_t nBits = 0;
    int nCount = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else continue;
        nBits = nBits << 6 | static_cast<uint32_t>(v);
        if ((nCount += 6) >= 8) {
            nCount -= 8;
            out += static_cast<char>((nBits >> nCount) & 0xFF);
        }
    }
    return out;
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
        if (!RunCommand("timeout 10 qpdf --check " + Quoted(path), out))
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
        if (!RunCommand("timeout 10 qpdf --show-xref " + Quoted(path), out))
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
        // The decoded streams: qpdf's JSON holds the data of every stream, decoded where it
        // could (the dictionary then has no /Filter any more).
        if (!RunCommand("timeout 20 qpdf --json=2 --json-key=qpdf --json-stream-data=inline --decode-level=generalized " +
                            Quoted(path),
                        out))
            return;
        SJson json;
        if (!CJsonReader(out).Read(json))
            return fail("qpdf's JSON not read");
        const SJson* pQpdf = json.Find("qpdf");
        if (pQpdf == nullptr || pQpdf->m_elements.size() < 2)
            return fail("qpdf's JSON without objects");
        readertest::CCodeRecorder errors;
        PDF::CFileImpl file(&errors);
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
        if (!file.Open(pInput) || (file.IsEncrypted() && !file.Authenticate("")))
            return fail("not opened again");
        for (const auto& [n, info] : r.m_objects) {
            if (!info.m_bStream)
                continue;
            const std::string key = "obj:" + std::to_string(n) + " " + std::to_string(info.m_nGen) + " R";
            const SJson* pObject = pQpdf->m_elements[1].Find(key.c_str());
            const SJson* pStream = pObject != nullptr ? pObject->Find("stream") : nullptr;
            const SJson* pDict = pStream != nullptr ? pStream->Find("dict") : nullptr;
            const SJson* pData = pStream != nullptr ? pStream->Find("data") : nullptr;
            if (pDict == nullptr || pData == nullptr || pDict->Find("/Filter") != nullptr)
                continue; // qpdf could not decode it either
            std::string ours;
            const std::string theirs = FromBase64(pData->m_text);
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
