// Helpers shared by the codec filter tests: byte fixtures, reading a decoder to
// its end, writing through an encoder, an error handler that records codes, a
// capture of the trace file and running the oracle tools (python3, qpdf).
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/errorcontext.h"
#include "base/trace.h"
#include "streams/memorystream.h"
#include "streams/stream.h"
#include "../base/trace_capture.h"

namespace codectest {

using Bytes = std::vector<unsigned char>;
using Stream = BSE::IBasicStream<unsigned char>;

inline Bytes ToBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

inline std::string ToString(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

inline BSE::CObjectPtr<BSE::CMemoryStream> MakeInput(const Bytes& data) {
    return BSE::CObjectPtr<BSE::CMemoryStream>(new BSE::CMemoryStream(data.data(), data.size()));
}

inline BSE::CObjectPtr<BSE::CMemoryStream> MakeInput(const std::string& data) {
    return MakeInput(ToBytes(data));
}

// Random bytes; with runs > 0, runs of repeated bytes of up to that length are mixed in.
inline Bytes RandomBytes(std::size_t n, unsigned seed, std::size_t runs = 0) {
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(n);
    while (out.size() < n) {
        const unsigned char b = static_cast<unsigned char>(rng());
        std::size_t count = 1;
        if (runs > 0 && rng() % 3 == 0)
            count = 1 + rng() % runs;
        for (std::size_t i = 0; i < count && out.size() < n; ++i)
            out.push_back(b);
    }
    return out;
}

// Text-like data that compresses well but not trivially.
inline Bytes TextLikeBytes(std::size_t n, unsigned seed) {
    static const char* const kWords[] = {"stream ",     "endobj\n", "0 0 R ", "/Type ",
                                         "/Page ",      "BT ",      "ET\n",   "1 0 0 1 72 720 Tm ",
                                         "(Hello) Tj ", "q ",       "Q\n",    "re f "};
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(n);
    while (out.size() < n) {
        const char* w = kWords[rng() % (sizeof kWords / sizeof kWords[0])];
        for (; *w != 0 && out.size() < n; ++w)
            out.push_back(static_cast<unsigned char>(*w));
        if (rng() % 8 == 0 && out.size() < n)
            out.push_back(static_cast<unsigned char>('0' + rng() % 10));
    }
    return out;
}

struct ReadResult {
    Bytes data;
    bool failed = false; // the last ReadEx answered -1
};

// Reads the stream to its end with ReadEx in chunks of the given size.
inline ReadResult ReadToEnd(Stream* stream, std::size_t chunk = 4096, std::size_t maxBytes = 1u << 30) {
    ReadResult result;
    std::vector<unsigned char> buffer(chunk);
    for (;;) {
        const std::ptrdiff_t got = stream->ReadEx(buffer.data(), chunk);
        if (got < 0) {
            result.failed = true;
            break;
        }
        if (got == 0)
            break;
        result.data.insert(result.data.end(), buffer.begin(), buffer.begin() + got);
        if (result.data.size() > maxBytes)
            break;
    }
    return result;
}

// Writes the data in pieces of the given size through the encoder made by the
// factory over a memory stream, releases the encoder and answers what it wrote.
inline Bytes EncodeWith(const std::function<Stream*(Stream*)>& make, const Bytes& data,
                        std::size_t piece = 1000) {
    BSE::CObjectPtr<BSE::CMemoryStream> sink(new BSE::CMemoryStream(0, 8192));
    {
        BSE::CObjectPtr<Stream> encoder(make(sink.Get()));
        EXPECT_TRUE(encoder->IsValid());
        for (std::size_t at = 0; at < data.size(); at += piece) {
            const std::size_t n = std::min(piece, data.size() - at);
            EXPECT_TRUE(encoder->WriteAll(data.data() + at, n));
        }
    }
    sink->Reset();
    Bytes out;
    sink->ReadToBuffer(out);
    return out;
}

// An error handler that takes everything and records the codes (and the "msg" texts).
class CRecordingHandler : public BSE::CErrorHandler {
public:
    CRecordingHandler() { SetThreshold(0); }
    void OnReport(uint32_t code, va_list) override { m_codes.push_back(code); }
    bool OnHandleError(BSE::IError* error) override {
        m_codes.push_back(error->GetCode());
        return false;
    }
    std::vector<uint32_t> m_codes;
};

// Switches tracing into a fresh file for the lifetime of the object.
using CTraceCapture = pdfa_test::CTraceCapture;

// A temporary file holding the bytes; removed with the object.
class CTempFile {
public:
    explicit CTempFile(const Bytes& data = {}) {
        char name[] = "/tmp/filters-data-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) {
            if (!data.empty() && write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
                ADD_FAILURE() << "cannot write " << name;
            close(fd);
        }
        m_path = name;
    }
    ~CTempFile() { std::remove(m_path.c_str()); }
    const std::string& Path() const { return m_path; }
    Bytes Read() const {
        std::ifstream in(m_path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string m_path;
};

// Runs a shell command and answers its standard output; ok is false when it fails.
inline Bytes RunCommand(const std::string& command, bool* ok = nullptr) {
    Bytes out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (ok != nullptr)
            *ok = false;
        return out;
    }
    unsigned char buffer[65536];
    std::size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.insert(out.end(), buffer, buffer + got);
    const int status = pclose(pipe);
    if (ok != nullptr)
        *ok = status == 0;
    return out;
}

// Runs a python3 script with the input file as its first argument; answers its output.
inline Bytes RunPython(const std::string& script, const Bytes& input, bool* ok) {
    CTempFile scriptFile(ToBytes(script));
    CTempFile inputFile(input);
    // The system's interpreter starts fastest; any python3 on the path will do.
    const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    return RunCommand(std::string(python) + " " + scriptFile.Path() + " " + inputFile.Path(), ok);
}

// Builds a small PDF file whose object 3 is a stream with the given filter entry
// (e.g. "/LZWDecode") and decode parameters (e.g. "<< /EarlyChange 0 >>" or "").
inline Bytes MakeStreamPDF(const std::string& filter, const std::string& parms, const Bytes& data) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    offsets.push_back(pdf.size());
    pdf += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    offsets.push_back(pdf.size());
    pdf += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    offsets.push_back(pdf.size());
    pdf += "3 0 obj\n<< /Length " + std::to_string(data.size()) + " /Filter " + filter;
    if (!parms.empty())
        pdf += " /DecodeParms " + parms;
    pdf += " >>\nstream\n" + ToString(data) + "\nendstream\nendobj\n";
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    for (std::size_t at : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
        pdf += line;
    }
    pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return ToBytes(pdf);
}

// The data of object 3 of a file made by MakeStreamPDF as qpdf decodes them.
inline Bytes QpdfDecode(const std::string& filter, const std::string& parms, const Bytes& data, bool* ok) {
    CTempFile pdf(MakeStreamPDF(filter, parms, data));
    return RunCommand("qpdf --show-object=3 --filtered-stream-data " + pdf.Path() + " 2>/dev/null", ok);
}

} // namespace codectest
