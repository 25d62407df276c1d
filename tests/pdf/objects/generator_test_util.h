// Helpers of the writer tests: rendering through a generator into memory, and checking written
// files with qpdf.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "pdf/objects/generator.h"
#include "pdf/objects/pdffile.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"

namespace pdfa_test {

// All bytes of a memory stream.
inline std::string StreamBytes(BSE::CMemoryStream* pStream) {
    std::string s(static_cast<size_t>(pStream->GetLength()), '\0');
    pStream->ReadAt(0, reinterpret_cast<unsigned char*>(s.data()), s.size());
    return s;
}

// What a generator over a plain memory stream writes.
inline std::string Render(const std::function<void(PDF::CGenerator&)>& write, bool bMemberMode = false) {
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory = new BSE::CMemoryStream();
    {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> pOutput = new BSE::CBufferedOutputStream(pMemory.Get());
        PDF::CGenerator gen(pOutput.Get(), bMemberMode);
        write(gen);
        pOutput->Flush();
    }
    return StreamBytes(pMemory.Get());
}

inline bool HaveQpdf() {
    return std::system("qpdf --version >/dev/null 2>&1") == 0;
}

// Writes the bytes to a new temporary file and answers its path.
inline std::string WriteTempFile(const std::string& bytes) {
    char path[] = "/tmp/pdfa_writer_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return std::string();
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    return path;
}

// Runs a command and answers its standard output and exit status.
inline std::string RunCommand(const std::string& command, int* pStatus = nullptr) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) {
        if (pStatus)
            *pStatus = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    const int status = pclose(p);
    if (pStatus)
        *pStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// The exit status of "qpdf --check" (0: no errors, no warnings).
inline int QpdfCheck(const std::string& pdf) {
    const std::string path = WriteTempFile(pdf);
    int status = -1;
    RunCommand("qpdf --check " + path + " 2>&1", &status);
    unlink(path.c_str());
    return status;
}

// qpdf's JSON of object nNumber (generation 0) of the file: the text from its key up to the next
// object's key or the trailer; empty when qpdf fails or has no such object.
inline std::string QpdfObjectJson(const std::string& pdf, int nNumber) {
    const std::string path = WriteTempFile(pdf);
    int status = -1;
    const std::string json = RunCommand("qpdf --json=2 --json-key=qpdf " + path + " 2>/dev/null", &status);
    unlink(path.c_str());
    const std::string key = "\"obj:" + std::to_string(nNumber) + " 0 R\"";
    const size_t start = json.find(key);
    if (start == std::string::npos)
        return std::string();
    size_t end = json.find("\"obj:", start + key.size());
    const size_t trailer = json.find("\"trailer\"", start + key.size());
    if (end == std::string::npos || (trailer != std::string::npos && trailer < end))
        end = trailer;
    return json.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A complete file with the catalog (1), an empty page tree (2) and the given bodies as objects 3,
// 4, ...; each body is the text between "obj" and "endobj".
inline std::string BuildPdf(const std::vector<std::string>& bodies) {
    std::vector<std::string> all = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
    all.insert(all.end(), bodies.begin(), bodies.end());
    std::string pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < all.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + all[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(all.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(all.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// Writes a whole file through a file generator: the header, the objects in order, a classic
// table and the trailer with the first object as the root.
inline std::string WriteWholeFile(PDF::CFileImpl& file, PDF::CGenerator& gen, BSE::CMemoryStream* pMemory,
                                  const std::vector<PDF::CObjectPtr>& objects) {
    gen.WriteHeader();
    for (const PDF::CObjectPtr& p : objects)
        EXPECT_TRUE(gen.WriteIndirectObject(p.Get()));
    const int64_t xref = gen.Tell();
    const int nSize = file.GetMainTable().GetSize();
    gen.WriteText("xref\n0 ");
    gen.WriteInteger(nSize);
    gen.WriteText("\n0000000000 65535 f \n");
    for (int n = 1; n < nSize; ++n) {
        char line[32];
        std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(file.GetEntryPosition(n)));
        gen.WriteText(line);
    }
    gen.WriteText("trailer\n<< /Size ");
    gen.WriteInteger(nSize);
    gen.WriteText(" /Root 1 0 R >>\nstartxref\n");
    gen.WriteInteger(xref);
    gen.WriteText("\n%%EOF\n");
    gen.GetOutput()->Flush();
    return StreamBytes(pMemory);
}

} // namespace pdfa_test
