// Writes small PDF files for the tests: numbered objects, a cross-reference table with exact
// offsets and a trailer with an ID.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "../pdf/objects/reader_test_util.h"

namespace pdftest {

// The whole file: header (with the binary comment unless the header given lacks it), objects
// 1..n, table, trailer (trailerExtra is added inside the trailer dictionary).
inline std::string BuildPdf(const std::vector<std::string>& objects, const std::string& trailerExtra = " /ID [<01> <01>]",
                            const std::string& header = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") {
    return readertest::MakePdf(objects, trailerExtra, header);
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
