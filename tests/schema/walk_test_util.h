// The walk of pdfschema and qpdf's objects, for the tests that compare the two.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pdf/objects/tool_test_util.h"

namespace walktest {

using tooltest::SJson;

// The lines of a walk: the type of each path (without and with its marks " weak" and
// " volatile=N"), and every type (without marks) each object number is listed with.
struct SWalkLines {
    bool bDone = false;
    std::map<std::string, std::string> byPath;
    std::map<std::string, std::string> marked;
    std::map<int, std::set<std::string>> byObject;
};

inline std::string WithoutMarks(std::string type) {
    for (const char* szMark : {" weak", " volatile="}) {
        const size_t n = type.find(szMark);
        if (n != std::string::npos)
            type.erase(n);
    }
    return type;
}

inline SWalkLines ParseWalkLines(const std::string& text) {
    SWalkLines w;
    w.bDone = true;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t a = line.find(' ');
        const size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
        if (b == std::string::npos)
            continue;
        const std::string path = line.substr(0, a);
        const std::string num = line.substr(a + 1, b - a - 1);
        const std::string type = line.substr(b + 1);
        w.byPath.emplace(path, WithoutMarks(type));
        w.marked.emplace(path, type);
        if (num != "-")
            w.byObject[std::atoi(num.c_str())].insert(WithoutMarks(type));
    }
    return w;
}

// pdfschema walk of a file; bDone false when the tool fails.
inline SWalkLines RunWalk(const std::string& path) {
    const tooltest::SRun run = tooltest::Shell("timeout 60 " + tooltest::Quoted(tooltest::ToolPath("pdfschema")) +
                                               " walk " + tooltest::Quoted(path) + " 2>/dev/null");
    return run.m_nExit == 0 ? ParseWalkLines(run.m_out) : SWalkLines();
}

// The objects of qpdf --json (a stream by its dictionary), its trailer and its other keys.
class CQpdfJson {
public:
    // False when qpdf fails or warns (it judges only the files it reads cleanly). keys names
    // further top-level keys ("--json-key=pages").
    bool Read(const std::string& path, const std::string& keys = "") {
        const tooltest::SRun json = tooltest::Shell("timeout 30 qpdf --json=2 --json-key=qpdf " + keys + " " +
                                                    tooltest::Quoted(path) + " 2>/dev/null");
        if (json.m_nExit != 0 || !tooltest::CJsonReader(json.m_out).Read(m_root))
            return false;
        const SJson* pQpdf = m_root.Find("qpdf");
        if (!pQpdf || pQpdf->m_elements.size() < 2)
            return false;
        for (const auto& [key, value] : pQpdf->m_elements[1].m_members) {
            int n = 0, g = 0;
            if (key == "trailer")
                m_pTrailer = value.Find("value");
            if (std::sscanf(key.c_str(), "obj:%d %d R", &n, &g) != 2)
                continue;
            const SJson* pStream = value.Find("stream");
            if (const SJson* pValue = pStream ? pStream->Find("dict") : value.Find("value")) {
                m_objects[n] = pValue;
                if (pStream)
                    m_streams.insert(n);
            }
        }
        return true;
    }

    // The object number of a reference; 0 for any other value.
    static int RefOf(const SJson* p) {
        int n = 0, g = 0;
        char r = 0;
        if (p && p->m_type == SJson::eString && std::sscanf(p->m_text.c_str(), "%d %d %c", &n, &g, &r) == 3 && r == 'R')
            return n;
        return 0;
    }
    // The value a reference names (itself when it is none); path becomes the object number, the
    // path the walk lists its entries under.
    const SJson* Deref(const SJson* p, std::string& path) const {
        if (const int n = RefOf(p)) {
            path = std::to_string(n);
            const auto it = m_objects.find(n);
            return it == m_objects.end() ? nullptr : it->second;
        }
        return p;
    }
    const SJson* Deref(const SJson* p) const {
        std::string ignored;
        return Deref(p, ignored);
    }
    // A reference to a stream.
    bool IsStreamRef(const SJson* p) const {
        const int n = RefOf(p);
        return n && m_streams.count(n);
    }

protected:
    SJson m_root;
    const SJson* m_pTrailer = nullptr;
    std::map<int, const SJson*> m_objects;
    std::set<int> m_streams;
};

// Runs compare(path) on every nStride-th file, on several threads, and hands each result with its
// path to merge, one at a time. Answers the number of files compared.
template <class Compare, class Merge>
int ForEachSampled(const std::vector<std::string>& files, size_t nStride, Compare&& compare, Merge&& merge) {
    std::mutex mutex;
    int nFiles = 0;
    tooltest::ForEachParallel((files.size() + nStride - 1) / nStride, [&](size_t i) {
        const std::string& path = files[i * nStride];
        const auto result = compare(path);
        std::lock_guard<std::mutex> lock(mutex);
        ++nFiles;
        merge(path, result);
    });
    return nFiles;
}

}  // namespace walktest
