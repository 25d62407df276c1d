// The lines of a schema walk ("PATH OBJNUM TYPE[ weak][ volatile=N]", see
// tools/pdfschema/walker.h) kept by path, and the corpus files the walk tests read.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/pdf/objects/tool_test_util.h"

namespace schematest {

// The PDF files of the shared corpus, sorted.
inline std::vector<std::string> CorpusPdfFiles() {
    std::vector<std::string> files;
    const std::string root = std::string(PDFA_SHARED_DIR) + "/corpus";
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        if (it->is_regular_file() && it->path().extension() == ".pdf")
            files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct SWalkEntry {
    int nObj = 0;  // the value's object number, 0 for a direct value
    std::string type;
    int nVolatile = 0;
    bool bWeak = false;
};

class CWalkLines {
public:
    explicit CWalkLines(const std::string& text) {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            const size_t a = line.find(' ');
            const size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
            if (b == std::string::npos)
                continue;
            SWalkEntry e;
            const std::string num = line.substr(a + 1, b - a - 1);
            e.nObj = num == "-" ? 0 : std::atoi(num.c_str());
            e.type = line.substr(b + 1);
            // The flags stand after the type's name, which may hold blanks ("CVolatile<1, CName>").
            for (bool bFound = true; bFound;) {
                bFound = false;
                if (EndsWith(e.type, " weak")) {
                    e.bWeak = bFound = true;
                    e.type.resize(e.type.size() - 5);
                }
                const size_t v = e.type.rfind(" volatile=");
                if (v != std::string::npos && e.type.find(' ', v + 1) == std::string::npos) {
                    e.nVolatile = std::atoi(e.type.c_str() + v + 10);
                    e.type.resize(v);
                    bFound = true;
                }
            }
            const std::string path = line.substr(0, a);
            ++m_counts[path];
            if (e.nObj > 0)
                m_byObject[e.nObj].insert(e.type);
            m_byPath.emplace(path, std::move(e));
        }
    }

    size_t Size() const { return m_byPath.size(); }
    const SWalkEntry* At(const std::string& path) const {
        const auto it = m_byPath.find(path);
        return it == m_byPath.end() ? nullptr : &it->second;
    }
    // The type listed at path, "(no line)" when the walk lists nothing there.
    std::string TypeAt(const std::string& path) const {
        const SWalkEntry* p = At(path);
        return p ? p->type : "(no line)";
    }
    int Count(const std::string& path) const {
        const auto it = m_counts.find(path);
        return it == m_counts.end() ? 0 : it->second;
    }
    // The path the walk lists an entry (suffix "/Key") or an element ("[i]") of the value at
    // path under: an indirect value's entries stand under its object number. Empty when the
    // walk lists nothing at path.
    std::string Child(const std::string& path, const std::string& suffix) const {
        const SWalkEntry* p = path.empty() ? nullptr : At(path);
        if (!p)
            return std::string();
        return (p->nObj > 0 ? std::to_string(p->nObj) : path) + suffix;
    }
    // The entries ("/Key") or elements ("[i]") listed directly under the value at path.
    std::vector<std::pair<std::string, const SWalkEntry*>> Children(const std::string& path) const {
        std::vector<std::pair<std::string, const SWalkEntry*>> children;
        const SWalkEntry* p = path.empty() ? nullptr : At(path);
        if (!p)
            return children;
        const std::string base = p->nObj > 0 ? std::to_string(p->nObj) : path;
        for (auto it = m_byPath.lower_bound(base); it != m_byPath.end(); ++it) {
            if (it->first.compare(0, base.size(), base) != 0)
                break;
            const std::string rest = it->first.substr(base.size());
            if (rest.empty() || (rest[0] != '/' && rest[0] != '['))
                continue;
            if (rest.find_first_of("/[", 1) == std::string::npos)
                children.emplace_back(it->first, &it->second);
        }
        return children;
    }
    // Every type the object is listed with.
    const std::set<std::string>& TypesOf(int nObj) const {
        static const std::set<std::string> kNone;
        const auto it = m_byObject.find(nObj);
        return it == m_byObject.end() ? kNone : it->second;
    }
    // The first path listing the object.
    std::string PathOf(int nObj) const {
        for (const auto& [path, e] : m_byPath)
            if (e.nObj == nObj)
                return path;
        return std::string();
    }

private:
    static bool EndsWith(const std::string& s, const std::string& tail) {
        return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    }

    std::map<std::string, SWalkEntry> m_byPath;
    std::map<std::string, int> m_counts;
    std::map<int, std::set<std::string>> m_byObject;
};

// The objects of qpdf --json (a stream by its dictionary) and its trailer.
class CQpdfJson {
public:
    // False when qpdf fails or warns (it judges only the files it reads cleanly). keys names
    // further top-level keys ("--json-key=pages").
    bool Read(const std::string& path, const std::string& keys = "") {
        const tooltest::SRun json = tooltest::Shell("timeout 30 qpdf --json=2 --json-key=qpdf " + keys + " " +
                                                    tooltest::Quoted(path) + " 2>/dev/null");
        if (json.m_nExit != 0 || !tooltest::CJsonReader(json.m_out).Read(m_root))
            return false;
        const tooltest::SJson* pQpdf = m_root.Find("qpdf");
        if (!pQpdf || pQpdf->m_elements.size() < 2)
            return false;
        for (const auto& [key, value] : pQpdf->m_elements[1].m_members) {
            int n = 0, g = 0;
            if (key == "trailer")
                m_pTrailer = value.Find("value");
            if (std::sscanf(key.c_str(), "obj:%d %d R", &n, &g) != 2)
                continue;
            const tooltest::SJson* pStream = value.Find("stream");
            if (const tooltest::SJson* pValue = pStream ? pStream->Find("dict") : value.Find("value")) {
                m_objects[n] = pValue;
                if (pStream)
                    m_streams.insert(n);
            }
        }
        return true;
    }

    // The object number of a reference; 0 for any other value.
    static int RefOf(const tooltest::SJson* p) {
        int n = 0, g = 0;
        char r = 0;
        if (p && p->m_type == tooltest::SJson::eString && std::sscanf(p->m_text.c_str(), "%d %d %c", &n, &g, &r) == 3 &&
            r == 'R')
            return n;
        return 0;
    }
    // The value a reference names (itself when it is none); path becomes the object number, the
    // path the walk lists its entries under.
    const tooltest::SJson* Deref(const tooltest::SJson* p, std::string& path) const {
        if (const int n = RefOf(p)) {
            path = std::to_string(n);
            const auto it = m_objects.find(n);
            return it == m_objects.end() ? nullptr : it->second;
        }
        return p;
    }
    const tooltest::SJson* Deref(const tooltest::SJson* p) const {
        std::string ignored;
        return Deref(p, ignored);
    }
    // A reference to a stream.
    bool IsStreamRef(const tooltest::SJson* p) const {
        const int n = RefOf(p);
        return n && m_streams.count(n);
    }

protected:
    tooltest::SJson m_root;
    const tooltest::SJson* m_pTrailer = nullptr;
    std::map<int, const tooltest::SJson*> m_objects;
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

}  // namespace schematest
