// Small PDF files built by the tests, and a capture of the layer's diagnostics.
#pragma once

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "linearizer/pddiag.h"
#include "linearizer/pdfile.h"

namespace pdtest {

// A PDF with the bodies as objects 1, 2, ... and a classic cross-reference table; the
// trailer holds /Size, /Root 1 0 R and the extra text.
inline std::string MakePdf(const std::vector<std::string>& bodies, const std::string& trailerExtra = "",
                           const std::string& prefix = "") {
    std::string s = prefix + "%PDF-1.7\n";
    const size_t base = prefix.size();
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(s.size() - base);
        s += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const size_t xref = s.size() - base;
    s += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        s += line;
    }
    s += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R " + trailerExtra + " >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
    return s;
}

// The catalog, a pages node and n pages.
inline std::vector<std::string> SimpleDocument(int pages = 1) {
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(3 + i) + " 0 R ";
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                                       "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>"};
    for (int i = 0; i < pages; ++i)
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    return bodies;
}

// The data in the zlib format.
inline std::string Deflated(const std::string& data) {
    uLongf n = compressBound(static_cast<uLong>(data.size()));
    std::string out(n, '\0');
    compress(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()));
    out.resize(n);
    return out;
}

// Collects what the layer reports while it lives.
class CDiagnostics {
public:
    CDiagnostics() {
        char name[] = "/tmp/pd-diag-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        m_path = name;
        unlink(m_path.c_str());
        PDSetDiagnosticTarget(m_path.c_str());
    }
    ~CDiagnostics() {
        PDSetDiagnosticTarget(nullptr);
        unlink(m_path.c_str());
    }
    std::string Text() {
        std::fflush(PDDiagnosticTarget());
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace pdtest
