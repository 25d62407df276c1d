// The lines of a schema walk ("PATH OBJNUM TYPE[ weak][ volatile=N]", see
// tools/pdfschema/walker.h) kept by path, and the corpus files the walk tests read.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

}  // namespace schematest
