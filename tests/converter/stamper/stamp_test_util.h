// Helpers of the stamper tests: small PDF files written here, stamp files, and runs of the
// stamp test tool.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../pdf/objects/tool_test_util.h"

namespace stamptest {

struct SPage {
    double w = 595, h = 842;
    int rotate = 0;
    std::string content; // page content; empty: a grey frame
    std::string extra;   // further page dictionary entries
};

// A PDF file of the pages with a correct cross-reference table; catalog entries may be added.
inline std::string MakePdf(const std::vector<SPage>& pages, const std::string& catalogExtra = "",
                           const std::vector<std::string>& extraObjects = {}) {
    std::vector<std::string> objects;
    const int nPages = static_cast<int>(pages.size());
    // 1 catalog, 2 pages, 3 font, then page and content pairs, then the extra objects.
    std::string kids;
    for (int i = 0; i < nPages; ++i)
        kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>");
    objects.push_back("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(nPages) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < nPages; ++i) {
        const SPage& p = pages[i];
        std::ostringstream page;
        page << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << p.w << " " << p.h << "] /Rotate " << p.rotate
             << " /Resources << /Font << /F1 3 0 R >> >> /Contents " << 5 + 2 * i << " 0 R " << p.extra << " >>";
        objects.push_back(page.str());
        std::ostringstream content;
        if (p.content.empty())
            content << "0.5 g 20 20 " << p.w - 40 << " " << p.h - 40 << " re f 0 g BT /F1 24 Tf 60 " << p.h / 2
                    << " Td (Page " << i + 1 << ") Tj ET";
        else
            content << p.content;
        const std::string data = content.str();
        objects.push_back("<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    }
    for (const auto& o : extraObjects)
        objects.push_back(o);
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A folder of its own for a test, removed with the object.
struct STempDir {
    std::filesystem::path m_path;
    STempDir() {
        char templ[] = "/tmp/stamptestXXXXXX";
        const char* p = mkdtemp(templ);
        m_path = p != nullptr ? p : "/tmp";
    }
    ~STempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }
};

inline void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// pdfstamp IN OUT STAMPFILE [options]: its output (stdout) and exit code.
inline tooltest::SRun Stamp(const std::string& in, const std::string& out, const std::string& stampFile,
                            const std::string& options = "") {
    return tooltest::Shell(tooltest::Quoted(tooltest::ToolPath("pdfstamp")) + " " + tooltest::Quoted(in) + " " +
                           tooltest::Quoted(out) + " " + tooltest::Quoted(stampFile) + " " + options + " 2>/dev/null");
}

inline std::string QpdfCheck(const std::string& file) {
    return tooltest::Shell("qpdf --check " + tooltest::Quoted(file) + " 2>&1").m_out;
}

inline bool QpdfClean(const std::string& file) {
    const auto r = tooltest::Shell("qpdf --check " + tooltest::Quoted(file) + " >/dev/null 2>&1");
    return r.m_nExit == 0;
}

// The objects of a file as qpdf shows them, one line each ("N: value").
inline std::string QpdfObjects(const std::string& file) {
    return tooltest::Shell("qpdf --json " + tooltest::Quoted(file) +
                           " 2>/dev/null | /usr/bin/python3 -c \"import json,sys\n"
                           "d=json.load(sys.stdin)\n"
                           "for k,v in d['qpdf'][1].items():\n"
                           "  val=v.get('value',v.get('stream',{}).get('dict'))\n"
                           "  print(k, json.dumps(val, sort_keys=True))\"")
        .m_out;
}

// What pageinfo.py prints of a file: annotations and contents per page, private stamp data,
// layers and history.
inline std::string Info(const std::string& file) {
    return tooltest::Shell("qpdf --json --json-stream-data=inline " + tooltest::Quoted(file) +
                           " 2>/dev/null | /usr/bin/python3 " PDFA_TEST_SOURCE_DIR "/pageinfo.py")
        .m_out;
}

inline int CountOccurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

} // namespace stamptest
