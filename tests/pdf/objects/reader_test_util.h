// Small PDF files made by the tests of the reader, and a file opened over them.
#pragma once

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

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

// A file whose objects 1, 2, ... are the plain bodies (the catalog first), followed by an
// object stream (the next number) holding the members {number, value}, Flate-encoded. With
// nKept -1 the stream is sound; with nKept 0 or more its data decode only up to the place of
// member nKept and nInto bytes into it (all members with nKept at their count), and with nKept
// -2 only up to the middle of its header: a block that does not decode ("invalid block type")
// follows. The
// cross-reference data are a stream listing the members in the object stream (bXRefStream), or
// a classic table that places every member at the catalog, so that the recovery scan finds
// them in the object stream.
inline std::string CutObjectStreamPdf(const std::vector<std::string>& plain,
                                      const std::vector<std::pair<int, std::string>>& members, int nKept,
                                      bool bXRefStream, size_t nInto = 0) {
    std::string header, body;
    size_t nKeep = std::string::npos;
    for (size_t i = 0; i < members.size(); ++i) {
        if (static_cast<int>(i) == nKept)
            nKeep = body.size() + nInto;
        header += std::to_string(members[i].first) + " " + std::to_string(body.size()) + " ";
        body += members[i].second + "\n";
    }
    header.back() = '\n';
    if (nKept == -2)
        nKeep = header.size() / 2;
    else if (nKeep != std::string::npos)
        nKeep += header.size();
    else if (nKept >= 0)
        nKeep = header.size() + body.size();
    const std::string data = header + body;
    z_stream z{};
    deflateInit(&z, Z_DEFAULT_COMPRESSION);
    std::string encoded(compressBound(static_cast<uLong>(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(nKeep == std::string::npos ? data.size() : nKeep);
    z.next_out = reinterpret_cast<Bytef*>(encoded.data());
    z.avail_out = static_cast<uInt>(encoded.size());
    deflate(&z, nKeep == std::string::npos ? Z_FINISH : Z_SYNC_FLUSH);
    encoded.resize(encoded.size() - z.avail_out);
    deflateEnd(&z);
    if (nKeep != std::string::npos)
        encoded += std::string(6, '\xFF'); // a block of the reserved type
    const int nStream = static_cast<int>(plain.size()) + 1;
    std::string s = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < plain.size(); ++i) {
        offsets.push_back(s.size());
        s += std::to_string(i + 1) + " 0 obj\n" + plain[i] + "\nendobj\n";
    }
    offsets.push_back(s.size());
    s += std::to_string(nStream) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(members.size()) + " /First " +
         std::to_string(header.size()) + " /Filter /FlateDecode /Length " + std::to_string(encoded.size()) +
         " >>\nstream\n" + encoded + "\nendstream\nendobj\n";
    int nSize = nStream + 1;
    for (const auto& m : members)
        nSize = std::max(nSize, m.first + 1);
    const size_t nXRef = s.size();
    if (bXRefStream) {
        // Rows of /W [1 4 2].
        std::string rows;
        auto row = [&rows](int nType, size_t nField2, int nField3) {
            rows += static_cast<char>(nType);
            for (int shift : {24, 16, 8, 0})
                rows += static_cast<char>((nField2 >> shift) & 0xFF);
            rows += static_cast<char>((nField3 >> 8) & 0xFF);
            rows += static_cast<char>(nField3 & 0xFF);
        };
        for (int n = 0; n <= nSize; ++n) {
            const auto member =
                std::find_if(members.begin(), members.end(), [n](const auto& m) { return m.first == n; });
            if (n >= 1 && n <= nStream)
                row(1, offsets[static_cast<size_t>(n) - 1], 0);
            else if (member != members.end())
                row(2, static_cast<size_t>(nStream), static_cast<int>(member - members.begin()));
            else if (n == nSize)
                row(1, nXRef, 0);
            else
                row(0, 0, n == 0 ? 65535 : 0);
        }
        s += std::to_string(nSize) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(nSize + 1) +
             " /W [1 4 2] /Root 1 0 R /Length " + std::to_string(rows.size()) + " >>\nstream\n" + rows +
             "\nendstream\nendobj\n";
    } else {
        s += "xref\n0 " + std::to_string(nSize) + "\n0000000000 65535 f\r\n";
        for (int n = 1; n < nSize; ++n) {
            const bool bMember =
                std::any_of(members.begin(), members.end(), [n](const auto& m) { return m.first == n; });
            char line[32];
            std::snprintf(line, sizeof line, n <= nStream || bMember ? "%010zu 00000 n\r\n" : "%010zu 65535 f\r\n",
                          n <= nStream ? offsets[static_cast<size_t>(n) - 1] : bMember ? offsets[0] : 0);
            s += line;
        }
        s += "trailer\n<< /Size " + std::to_string(nSize) + " /Root 1 0 R >>\n";
    }
    s += "startxref\n" + std::to_string(nXRef) + "\n%%EOF\n";
    return s;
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
