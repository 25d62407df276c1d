// Writes small PDF files for the tests: numbered objects, a cross-reference table with exact
// offsets and a trailer with an ID.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace pdftest {

// The whole file: header (with the binary comment unless bBinaryComment is false), objects
// 1..n, table, trailer (trailerExtra is added inside the trailer dictionary).
inline std::string BuildPdf(const std::vector<std::string>& objects, const std::string& trailerExtra = " /ID [<01> <01>]",
                            const std::string& header = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") {
    std::string out = header;
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f\r\n";
    for (size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R" + trailerExtra +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Writes the bytes to a file of that name in the temporary folder; answers its path.
inline std::string WriteFile(const std::string& bytes, const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp != nullptr ? tmp : "/tmp") + "/validator-" +
                             std::to_string(::getpid()) + "-" + name + ".pdf";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

inline std::string WritePdf(const std::vector<std::string>& objects, const std::string& name) {
    return WriteFile(BuildPdf(objects), name);
}

} // namespace pdftest
