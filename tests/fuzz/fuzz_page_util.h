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

} // namespace fuzzpage
