// A one-page PDF (200 x 200 points) whose content paints the image /Im1 under a matrix.
#pragma once

#include <cstdio>
#include <string>

namespace ocrpdftest {

// entries: the image dictionary's entries (without /Length); samples: its stream data.
inline std::string ImagePdf(const std::string& entries, const std::string& samples,
                            const std::string& cm = "200 0 0 200 0 0") {
    const std::string content = "q " + cm + " cm /Im1 Do Q";
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Im1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /XObject /Subtype /Image " + entries + " /Length " + std::to_string(samples.size()) +
            " >>\nstream\n" + samples + "\nendstream"};
    std::string pdf = "%PDF-1.4\n", xref = "xref\n0 6\n0000000000 65535 f \n";
    for (int i = 0; i < 5; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", pdf.size());
        xref += line;
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t start = pdf.size();
    return pdf + xref + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
}

} // namespace ocrpdftest
