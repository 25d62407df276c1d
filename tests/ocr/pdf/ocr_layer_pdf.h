// A small PDF writer for the OCR layer tests: pages with their entries and content streams.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace ocrlayertest {

// A PDF of pages, each with its entries (MediaBox, Resources) and content; extra objects are
// numbered from 3 + 2 * pages on.
inline std::string MakePdf(const std::vector<std::pair<std::string, std::string>>& pages,
                           const std::vector<std::string>& extra) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    for (size_t i = 0; i < pages.size(); ++i)
        kids += std::to_string(3 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    for (size_t i = 0; i < pages.size(); ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R " + pages[i].first + " /Contents " + std::to_string(4 + 2 * i) +
                          " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(pages[i].second.size()) + " >>\nstream\n" + pages[i].second +
                          "\nendstream");
    }
    objects.insert(objects.end(), extra.begin(), extra.end());
    std::string pdf = "%PDF-1.4\n";
    std::string xref = "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t i = 0; i < objects.size(); ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", pdf.size());
        xref += line;
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t start = pdf.size();
    return pdf + xref + "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
}

} // namespace ocrlayertest
