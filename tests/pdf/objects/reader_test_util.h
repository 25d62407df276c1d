// Small PDF files made by the tests of the reader, and a file opened over them.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/object.h"
#include "pdf/objects/pdffile.h"
#include "streams/memorystream.h"
#include "streams/streamerrorhandler.h"

namespace readertest {

// Collects the codes of the errors it takes (threshold 0: every finding).
class CCodeRecorder : public BSE::CErrorHandler {
public:
    CCodeRecorder() { SetThreshold(0); }
    void OnReport(uint32_t, va_list) override {}
    bool OnHandleError(BSE::IError* pError) override {
        m_codes.push_back(pError->GetCode());
        return false;
    }
    int Count(uint32_t nCode) const {
        int n = 0;
        for (uint32_t c : m_codes)
            n += c == nCode;
        return n;
    }
    std::vector<uint32_t> m_codes;
};

// A file with the given object bodies as objects 1, 2, ... and a classic cross-reference
// table with correct offsets; the trailer gets /Size and /Root 1 0 R plus the extra text. The
// header (version line and binary comment) may be given.
inline std::string MakePdf(const std::vector<std::string>& bodies, const std::string& trailerExtra = "",
                           const std::string& header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n") {
    std::string s = header;
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(s.size());
        s += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const size_t xref = s.size();
    s += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f\r\n";
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", o);
        s += line;
    }
    s += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R " + trailerExtra +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return s;
}

// An object stream of that number holding the members {number, value}, its data not encoded.
inline std::string ObjectStreamObject(int nNumber, const std::vector<std::pair<int, std::string>>& members) {
    std::string header, body;
    for (const auto& [n, value] : members) {
        header += std::to_string(n) + " " + std::to_string(body.size()) + " ";
        body += value + "\n";
    }
    return std::to_string(nNumber) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(members.size()) + " /First " +
           std::to_string(header.size()) + " /Length " + std::to_string(header.size() + body.size()) +
           " >>\nstream\n" + header + body + "\nendstream\nendobj\n";
}

// A one-page file without cross-reference data whose catalog (1), page tree (2) and page (3)
// are members of object stream 6; its content stream (4, showing "Catalog in a stream"), its
// font (5) and the integer 9 stand outside. The objects in extra follow the stream, then the
// tail (a trailer, say).
inline std::string CatalogInAStreamPdf(const std::string& tail, const std::string& extra = "") {
    const std::string content = "BT /F1 24 Tf 20 40 Td (Catalog in a stream) Tj ET";
    return "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n4 0 obj\n<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
           content + "\nendstream\nendobj\n5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n" +
           "9 0 obj\n7\nendobj\n" +
           ObjectStreamObject(6, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                  {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                  {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Contents 4 0 R "
                                      "/Resources << /Font << /F1 5 0 R >> >> >>"}}) +
           extra + tail;
}

// The bytes of a file ("" when it cannot be read).
inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline BSE::CObjectPtr<BSE::CMemoryStream> MemoryOf(const std::string& s) {
    return BSE::CObjectPtr<BSE::CMemoryStream>(new BSE::CMemoryStream(s.data(), s.size()));
}

// Reads a stream to its end into a string; false when it reports an error.
inline bool ReadAll(PDF::IByteStream* p, std::string& out) {
    out.clear();
    if (p == nullptr)
        return false;
    unsigned char buffer[4096];
    for (;;) {
        const std::ptrdiff_t n = p->ReadEx(buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    }
}

} // namespace readertest
