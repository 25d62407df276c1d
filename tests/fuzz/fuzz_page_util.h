// What the content fuzz targets share: a quiet error handler, stream objects and a PDF file
// written from its object bodies (object i + 1 is bodies[i]; object 1 is the catalog).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/errorcontext.h"

namespace fuzzpage {

class CQuiet : public BSE::CErrorHandler {
public:
    CQuiet() { SetThreshold(0); }
    void OnReport(uint32_t, va_list) override {}
    bool OnHandleError(BSE::IError*) override { return false; }
};

inline std::string Stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

inline std::string WritePdf(const std::vector<std::string>& bodies) {
    std::string s = "%PDF-1.7\n";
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
    s += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
    return s;
}

// A page whose resources hold fonts, a form that draws the same content (so forms nest into
// themselves), an ExtGState, colour spaces, a pattern and a hidden optional-content group.
inline std::string ContentPdf(const std::string& content) {
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << /OFF [5 0 R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 7 0 R /Contents 4 0 R >>",
        Stream("", content),
        "<< /Type /OCG /Name (L1) >>",
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources 7 0 R", content),
        "<< /Properties << /L1 5 0 R >> /XObject << /X 6 0 R /Fm 6 0 R >> "
        "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /Widths [278 278] >> "
        "/F2 << /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts "
        "[<< /Type /Font /Subtype /CIDFontType2 /W [1 [500]] >>] >> >> "
        "/ExtGState << /G << /LW 3 /D [[1 2] 0] /Font [<< /Type /Font /Subtype /Type1 >> 9] /SMask /None >> >> "
        "/ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <000000FFFFFF>] /CS1 [/Separation /Spot /DeviceGray "
        "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>] /P [/Pattern /DeviceRGB] >> "
        "/Pattern << /P0 << /PatternType 1 /PaintType 2 >> >> >>"};
    return WritePdf(bodies);
}


} // namespace fuzzpage
