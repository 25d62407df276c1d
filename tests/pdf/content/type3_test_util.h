// Small PDF files holding Type 3 fonts that the tests describe glyph procedure by glyph
// procedure: object 1 catalog, 2 an empty page tree, 3 the font, then the glyph procedures (the
// first one object 4), then the extra objects. The glyphs are codes 65, 66, ... named g0, g1, ...
#pragma once

#include <string>
#include <vector>

#include "content_test_util.h"

namespace type3test {

struct SType3 {
    std::vector<std::string> m_procs;
    std::string m_resources;               // the font's /Resources dictionary, or empty
    std::vector<std::string> m_extra;      // objects after the procedures
    std::string m_matrix = "[0.001 0 0 0.001 0 0]";
};

// The number of the first extra object.
inline int FirstExtra(const SType3& f) {
    return 4 + static_cast<int>(f.m_procs.size());
}

inline std::string FontBody(const SType3& f, int nFirstProc) {
    std::string charProcs, names, widths;
    for (size_t i = 0; i < f.m_procs.size(); ++i) {
        charProcs += " /g" + std::to_string(i) + " " + std::to_string(nFirstProc + static_cast<int>(i)) + " 0 R";
        names += " /g" + std::to_string(i);
        widths += " 1000";
    }
    std::string s = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 0 0] /FontMatrix " + f.m_matrix +
                    " /CharProcs <<" + charProcs + " >> /Encoding << /Type /Encoding /Differences [65" + names +
                    "] >> /FirstChar 65 /LastChar " + std::to_string(64 + static_cast<int>(f.m_procs.size())) +
                    " /Widths [" + widths + "]";
    if (!f.m_resources.empty())
        s += " /Resources " + f.m_resources;
    return s + " >>";
}

inline std::string Type3Pdf(const SType3& f) {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                                       FontBody(f, 4)};
    for (const std::string& p : f.m_procs)
        bodies.push_back(contenttest::Stream("", p));
    bodies.insert(bodies.end(), f.m_extra.begin(), f.m_extra.end());
    return readertest::MakePdf(bodies);
}

// Resources with Helvetica as /F1, a vertical composite font as /F2, an image /Im1 and a form
// /Fm1 (/BBox 0 0 10 10 under /Matrix 1 0 0 1 5 5, whose content paints far outside) as the
// extra objects n and n + 1.
inline std::string CommonResources(int n) {
    return "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> /F2 << /Type /Font /Subtype "
           "/Type0 /BaseFont /V /Encoding /Identity-V /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 "
           "/BaseFont /V /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 >>] >> "
           ">> /XObject << /Im1 " +
           std::to_string(n) + " 0 R /Fm1 " + std::to_string(n + 1) + " 0 R >> >>";
}

inline std::vector<std::string> CommonExtra() {
    return {contenttest::Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                "/ColorSpace /DeviceGray",
                                "\x80"),
            contenttest::Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [1 0 0 1 5 5]",
                                "0 0 1000 1000 re f")};
}

} // namespace type3test
