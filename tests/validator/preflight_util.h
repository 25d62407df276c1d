// Apache PDFBox Preflight as a second opinion for PDF/A-1b: its class path, and the check that
// wherever Preflight agrees with the pass or fail of a file's name, pdfcheck agrees too (a file
// row of the disagreement table excepted).
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "corpus_util.h"
#include "disagreements.h"

namespace preflighttest {

// The jars on one class path, as the build found them (cmake/pdfa.cmake); empty when one is not
// installed.
inline std::string ClassPath() {
    const std::string path = PDFA_PREFLIGHT_CLASSPATH;
    for (size_t begin = 0; begin < path.size();) {
        const size_t end = std::min(path.find(':', begin), path.size());
        if (!std::filesystem::exists(path.substr(begin, end - begin)))
            return std::string();
        begin = end + 1;
    }
    return path;
}

inline bool Installed() { return !ClassPath().empty() && std::filesystem::exists("/usr/bin/java"); }

// The command that runs Preflight's PDF/A-1b validator, its arguments to follow. A run is short,
// so the JVM compiles with its quick tier only and collects on one thread; the build leaves a
// class archive of the validator (PDFA_PREFLIGHT_ARCHIVE), which spares every run loading and
// verifying the classes again. Without the archive the runs are slower, not different.
inline std::vector<std::string> Command() {
    std::vector<std::string> argv = {"/usr/bin/java", "-XX:TieredStopAtLevel=1", "-XX:+UseSerialGC"};
#ifdef PDFA_PREFLIGHT_ARCHIVE
    if (std::filesystem::exists(PDFA_PREFLIGHT_ARCHIVE)) {
        argv.push_back("-XX:SharedArchiveFile=" PDFA_PREFLIGHT_ARCHIVE);
        // A stale archive is ignored; its warning must not end up in the output read.
        argv.push_back("-Xlog:disable");
    }
#endif
    argv.insert(argv.end(), {"-cp", ClassPath(), "org.apache.pdfbox.preflight.Validator_A1b"});
    return argv;
}

// Command() followed by args.
inline std::vector<std::string> Command(std::initializer_list<std::string> args) {
    std::vector<std::string> argv = Command();
    argv.insert(argv.end(), args);
    return argv;
}

struct SAgreement {
    std::vector<std::string> m_failures;
    int m_nPreflightDisagrees = 0;
};

// The text of an XML attribute or element with the five predefined entities decoded.
inline std::string XmlText(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        static const std::pair<const char*, char> kEntities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        bool bEntity = false;
        for (const auto& [szEntity, c] : kEntities)
            if (s.compare(i, std::strlen(szEntity), szEntity) == 0) {
                out += c;
                i += std::strlen(szEntity) - 1;
                bEntity = true;
                break;
            }
        if (!bEntity)
            out += s[i];
    }
    return out;
}

// Preflight's verdict on each file (true: PDF/A-1b), from one Java process per group of files
// (its "xml group" mode: one start-up instead of one per file); a file it gave no verdict on is
// missing from the map.
inline std::map<std::string, bool> PreflightVerdicts(const std::vector<std::string>& files) {
    // The report names a file by its file name: a group holds no two of the same name.
    std::vector<std::vector<std::string>> groups;
    std::vector<std::set<std::string>> names;
    for (const std::string& f : files) {
        const std::string name = std::filesystem::path(f).filename().string();
        size_t g = 0;
        while (g < groups.size() && (names[g].count(name) != 0 || groups[g].size() >= 12))
            ++g;
        if (g == groups.size()) {
            groups.emplace_back();
            names.emplace_back();
        }
        groups[g].push_back(f);
        names[g].insert(name);
    }
    char szDir[] = "/tmp/preflight-XXXXXX";
    if (mkdtemp(szDir) == nullptr)
        return {};
    const std::string dir = szDir;
    std::mutex mutex;
    std::map<std::string, bool> verdicts;
    checktest::ForEachFile(groups.size(), [&](size_t g) {
        const std::string list = dir + "/group" + std::to_string(g);
        {
            std::ofstream out(list);
            for (const std::string& f : groups[g])
                out << f << "\n";
        }
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = 300;
        tooltest::RunProcess(Command({"xml", "group", list}), limits);
        std::ifstream in(list + ".preflight.xml");
        std::stringstream text;
        text << in.rdbuf();
        const std::string xml = text.str();
        std::map<std::string, std::string> byName;
        for (const std::string& f : groups[g])
            byName[std::filesystem::path(f).filename().string()] = f;
        const std::string open = "<preflight name=\"", valid = "<isValid";
        for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
            const size_t nameEnd = xml.find('"', at + open.size());
            const size_t next = xml.find(open, at + 1);
            const size_t v = xml.find(valid, at);
            if (nameEnd == std::string::npos || v == std::string::npos || (next != std::string::npos && v > next))
                continue;
            const size_t close = xml.find('>', v);
            if (close == std::string::npos)
                continue;
            const auto file = byName.find(XmlText(xml.substr(at + open.size(), nameEnd - at - open.size())));
            if (file == byName.end())
                continue;
            std::lock_guard<std::mutex> lock(mutex);
            verdicts[file->second] = xml.compare(close + 1, 4, "true") == 0;
        }
    });
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return verdicts;
}

// Runs Preflight and pdfcheck (pdfa-1b) over the files (paths below root).
inline SAgreement CompareWithPreflight(const std::vector<std::string>& files, const std::string& root) {
    const std::map<std::string, bool> verdicts = PreflightVerdicts(files);
    std::mutex mutex;
    SAgreement result;
    checktest::ForEachFile(files.size(), [&](size_t i) {
        const std::string relative = files[i].substr(root.size());
        const tooltest::SProcess run = checktest::RunCheck({files[i], "--level", "pdfa-1b"});
        const bool bPass = relative.find("-pass-") != std::string::npos;
        std::lock_guard<std::mutex> lock(mutex);
        const auto verdict = verdicts.find(files[i]);
        if (verdict == verdicts.end()) {
            result.m_failures.push_back(relative + ": Preflight did not finish");
            return;
        }
        if (verdict->second != bPass) {
            ++result.m_nPreflightDisagrees;
            return;
        }
        const checktest::SExpected* pRow = checktest::FindRow(relative);
        if ((run.m_nExit == 0) != bPass && (pRow == nullptr || pRow->m_szPath[std::strlen(pRow->m_szPath) - 1] == '/'))
            result.m_failures.push_back(relative + ": Preflight agrees with the name, pdfcheck does not");
    });
    return result;
}

} // namespace preflighttest
