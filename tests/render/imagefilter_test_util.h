// Images made by the tests inside one-page PDF files, read back through the sample filters.
#pragma once

#include <string>
#include <vector>

#include "../pdf/content/content_test_util.h"
#include "render/imagefilter.h"

namespace rendertest {

// Object 6 of a one-page file: an image XObject with the dictionary entries and the samples.
inline std::string ImagePdf(const std::string& entries, const std::string& samples) {
    return contenttest::PagePdf("", "", {contenttest::Stream("/Type /XObject /Subtype /Image " + entries, samples)});
}

// Every row the filter gives (rows of the given size; at most nRows).
inline std::vector<std::string> Rows(BSE::IBasicStream<unsigned char>& filter, size_t nRowBytes, int nRows) {
    std::vector<std::string> rows;
    std::string row(nRowBytes, '\0');
    for (int i = 0; i < nRows; ++i) {
        const size_t n = filter.Read(reinterpret_cast<unsigned char*>(&row[0]), row.size());
        if (n == 0)
            break;
        rows.push_back(row.substr(0, n));
    }
    return rows;
}

inline std::string Bytes(const std::vector<int>& v) {
    std::string s;
    for (int b : v)
        s += static_cast<char>(b);
    return s;
}

} // namespace rendertest
