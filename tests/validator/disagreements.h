// The files of the veraPDF corpus on which pdfcheck does not yet agree with the pass or fail of
// the file's name, with the reason. A row naming a folder covers checks not built yet (its files
// may disagree); a row naming a file must disagree. Later checks shrink this table.
#pragma once

#include <cstring>
#include <string>

namespace checktest {

struct SExpected {
    const char* m_szPath; // below the corpus folder; a folder ends with "/"
    const char* m_szReason;
};

inline const SExpected kDisagreements[] = {
    // Pass files whose rule the validator keeps stricter than the test suite.
    {"PDF_A-2b/6.6 Metadata/6.6.2 Metadata streams/6.6.2.3 Schemas/6.6.2.3.2 Extension schemas/"
     "veraPDF test suite 6-6-2-3-2-t01-pass-c.pdf",
     "the strict reader wants a cross-reference offset to point at the object number itself, not at the "
     "end-of-line bytes before it (0x00418309)"},
    {"PDF_A-2b/6.6 Metadata/6.6.2 Metadata streams/6.6.2.3 Schemas/6.6.2.3.3 Extension schema container schemas/"
     "veraPDF test suite 6-6-2-3-3-t05-pass-a.pdf",
     "the PDF/A-2 and PDF/A-3 extension schema container requires the pdfaSchema:property field (0x0A09C889)"},
    {"PDF_A-3b/6.8 Embedded files/veraPDF test suite 6-8-t02-pass-g.pdf",
     "AFRelationship accepts the five predefined names and second-class names; /Undefined is neither "
     "(0x80410607)"},
};

// "PDF_A-2b/..." gives "pdfa-2b".
inline std::string Level(const std::string& relative) {
    return "pdfa-" + relative.substr(6, 2);
}

inline const SExpected* FindRow(const std::string& relative) {
    for (const SExpected& row : kDisagreements) {
        const size_t n = std::strlen(row.m_szPath);
        const bool bFolder = n > 0 && row.m_szPath[n - 1] == '/';
        if (bFolder ? relative.compare(0, n, row.m_szPath) == 0 : relative == row.m_szPath)
            return &row;
    }
    return nullptr;
}

} // namespace checktest
