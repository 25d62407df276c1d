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
    // Files of the file-structure families.
    {"PDF_A-2b/6.1 File structure/6.1.3 File trailer/veraPDF test suite 6-1-3-t01-fail-b.pdf",
     "the trailer ID holds two empty strings; the file check asks only for an ID"},
    // Pass files that draw a finding of the strict reader or a filter.
    {"PDF_A-2b/6.6 Metadata/6.6.2 Metadata streams/6.6.2.3 Schemas/6.6.2.3.2 Extension schemas/"
     "veraPDF test suite 6-6-2-3-2-t01-pass-c.pdf",
     "the strict reader finds two cross-reference offsets wrong (0x00418309)"},
    {"PDF_A-1b/6.2 Graphics/6.2.3.3 Uncalibrated color space/veraPDF test suite 6-2-3-3-t02-pass-a.pdf",
     "the ASCIIHex data of the ICC profile stream has no end marker (0x80300003)"},
    // Metadata and structure files: the language-tag check accepts every value (the fail files
    // carry malformed tags), and the XMP layer's miss on an extension schema container.
    {"PDF_A-1a/6.8 Logical structure/6.8.4 Natural language specification/veraPDF test suite 6-8-4-t01-fail-a.pdf",
     "a malformed language tag: the language-tag check accepts every value"},
    {"PDF_A-1a/6.8 Logical structure/6.8.4 Natural language specification/veraPDF test suite 6-8-4-t01-fail-b.pdf",
     "a malformed language tag: the language-tag check accepts every value"},
    {"PDF_A-1a/6.8 Logical structure/6.8.4 Natural language specification/veraPDF test suite 6-8-4-t01-fail-d.pdf",
     "a malformed language tag: the language-tag check accepts every value"},
    {"PDF_A-2a/6.7 Logical structure/6.7.4 Natural language specification/veraPDF test suite 6-7-4-t01-fail-a.pdf",
     "a malformed language tag: the language-tag check accepts every value"},
    {"PDF_A-2a/6.7 Logical structure/6.7.4 Natural language specification/veraPDF test suite 6-7-4-t01-fail-b.pdf",
     "a malformed language tag: the language-tag check accepts every value"},
    {"PDF_A-2a/6.7 Logical structure/6.7.4 Natural language specification/veraPDF test suite 6-7-4-t01-fail-c.pdf",
     "a malformed language tag: the language-tag check accepts every value"},
    {"PDF_A-2b/6.6 Metadata/6.6.2 Metadata streams/6.6.2.3 Schemas/6.6.2.3.3 Extension schema container schemas/"
     "veraPDF test suite 6-6-2-3-3-t05-pass-a.pdf",
     "the XMP layer rejects a valid extension schema container (0x0A09C889)"},
    // Embedded files: the associated-file relationship accepts the five predefined names and
    // second-class names only.
    {"PDF_A-3b/6.8 Embedded files/veraPDF test suite 6-8-t02-pass-g.pdf",
     "AFRelationship /Undefined is neither a predefined value nor a second-class name (0x80410607)"},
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
