// qpdf as the test oracle of the corpus tests: the corpus files, and what qpdf says of a file
// (whether it checks cleanly, is encrypted, its pages, its cross-reference entries, the streams
// it decodes), each asked once per file and shared by the tests of a program.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "../pdf/objects/tool_test_util.h"
#include "corpus_files.h"

namespace qpdftest {

using corpustest::CorpusFiles;

inline bool HasQpdf() {
    static const bool bHas = tooltest::Shell("timeout 30 qpdf --version >/dev/null 2>&1").m_nExit == 0;
    return bHas;
}

// The exit code of "qpdf --check" (0 clean, 3 warnings, 2 errors; -1 for no answer).
inline int CheckExit(const std::string& path, const std::string& password = "") {
    const std::string pw = password.empty() ? "" : " --password=" + tooltest::Quoted(password);
    return tooltest::Shell("timeout 30 qpdf" + pw + " --check " + tooltest::Quoted(path) + " >/dev/null 2>&1")
        .m_nExit;
}

inline bool IsEncrypted(const std::string& path) {
    return tooltest::Shell("timeout 10 qpdf --show-encryption " + tooltest::Quoted(path) + " 2>/dev/null")
               .m_out.find("File is not encrypted") == std::string::npos;
}

// The object numbers of the pages, in order (of an encrypted file opened with the password).
inline std::vector<long long> Pages(const std::string& path, const std::string& password = "") {
    std::vector<long long> pages;
    const std::string pw = password.empty() ? "" : " --password=" + tooltest::Quoted(password);
    const tooltest::SRun run =
        tooltest::Shell("timeout 10 qpdf" + pw + " --show-pages " + tooltest::Quoted(path) + " 2>/dev/null");
    for (size_t pos = 0; pos < run.m_out.size();) {
        size_t end = run.m_out.find('\n', pos);
        if (end == std::string::npos)
            end = run.m_out.size();
        long long page = 0, n = 0, g = 0;
        if (std::sscanf(run.m_out.c_str() + pos, "page %lld: %lld %lld R", &page, &n, &g) == 3)
            pages.push_back(n);
        pos = end + 1;
    }
    return pages;
}

struct SXrefEntry {
    long long m_nNumber = 0;
    int m_nGeneration = 0;
    std::string m_kind; // "free", "uncompressed", "compressed"
};

// The entries of "qpdf --show-xref" (an older generation of a number can be listed as well);
// false when qpdf failed.
inline bool Xref(const std::string& path, std::vector<SXrefEntry>& out) {
    const tooltest::SRun run =
        tooltest::Shell("timeout 10 qpdf --show-xref " + tooltest::Quoted(path) + " 2>/dev/null");
    for (size_t pos = 0; run.m_nExit == 0 && pos < run.m_out.size();) {
        size_t end = run.m_out.find('\n', pos);
        if (end == std::string::npos)
            end = run.m_out.size();
        SXrefEntry e;
        char kind[32];
        if (std::sscanf(run.m_out.c_str() + pos, "%lld/%d: %31s", &e.m_nNumber, &e.m_nGeneration, kind) ==
            3) {
            e.m_kind = kind;
            out.push_back(e);
        }
        pos = end + 1;
    }
    return run.m_nExit == 0;
}

// The data of every stream that qpdf decoded (its dictionary then has no /Filter any more), by
// number and generation; false when the JSON was not written or not read.
inline bool DecodedStreams(const std::string& path, std::map<std::pair<int, int>, std::string>& out) {
    const tooltest::SRun json = tooltest::Shell(
        "timeout 20 qpdf --json=2 --json-key=qpdf --json-stream-data=inline --decode-level=generalized " +
        tooltest::Quoted(path) + " 2>/dev/null");
    tooltest::SJson root;
    if (json.m_nExit != 0 || !tooltest::CJsonReader(json.m_out).Read(root))
        return false;
    const tooltest::SJson* pQpdf = root.Find("qpdf");
    if (pQpdf == nullptr || pQpdf->m_elements.size() < 2)
        return false;
    for (const auto& [key, value] : pQpdf->m_elements[1].m_members) {
        int n = 0, g = 0;
        if (std::sscanf(key.c_str(), "obj:%d %d R", &n, &g) != 2)
            continue;
        const tooltest::SJson* pStream = value.Find("stream");
        const tooltest::SJson* pDict = pStream != nullptr ? pStream->Find("dict") : nullptr;
        const tooltest::SJson* pData = pStream != nullptr ? pStream->Find("data") : nullptr;
        if (pDict != nullptr && pData != nullptr && pDict->Find("/Filter") == nullptr)
            out[{n, g}] = tooltest::FromBase64(pData->m_text);
    }
    return true;
}

// ask(path) once per path and answer type, shared by the threads and tests of the program.
template <class T, class F> std::shared_ptr<const T> AskOnce(const std::string& path, F&& ask) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const T>> known;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = known.find(path);
        if (it != known.end())
            return it->second;
    }
    auto q = std::make_shared<const T>(ask(path));
    std::lock_guard<std::mutex> lock(mutex);
    return known.emplace(path, q).first->second;
}

} // namespace qpdftest
