// Helpers of the OCR tests: small PDF files with images written here, replay files of the test
// engine, runs of the OCR test tool and of the peers (pdftotext, pdftoppm, pdfimages, qpdf).
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "../../fuzz/fuzz_page_util.h"
#include "../stamper/stamp_test_util.h"

namespace ocrtest {

using stamptest::ReadFile;
using stamptest::STempDir;
using stamptest::WriteFile;

// A PDF file built object by object: 1 is the catalog, 2 the page tree.
class CPdfBuilder {
public:
    CPdfBuilder() { m_objects.resize(2); }

    int Add(const std::string& object) {
        m_objects.push_back(object);
        return static_cast<int>(m_objects.size());
    }
    int AddStream(const std::string& dict, const std::string& data) { return Add(fuzzpage::Stream(dict, data)); }
    // A gray image of w x h samples (8 bits), a pattern of dark and light stripes.
    int AddGrayImage(int w, int h, const std::string& extra = "") {
        std::string data(static_cast<size_t>(w) * h, '\xff');
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((x / 4 + y / 3) % 3 == 0)
                    data[static_cast<size_t>(y) * w + x] = '\x20';
        return AddStream("/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
                             std::to_string(h) + " /ColorSpace /DeviceGray /BitsPerComponent 8 " + extra,
                         data);
    }
    int AddFont() { return Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"); }
    // A page of the size with the resources dictionary's inner text and the content.
    int AddPage(const std::string& resources, const std::string& content, double w = 400, double h = 400,
                const std::string& extra = "") {
        const int nContent = AddStream("", content);
        std::ostringstream page;
        page << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << w << " " << h << "] /Resources << " << resources
             << " >> /Contents " << nContent << " 0 R " << extra << " >>";
        const int n = Add(page.str());
        m_pages.push_back(n);
        return n;
    }
    std::string Build() {
        std::string kids;
        for (int n : m_pages)
            kids += std::to_string(n) + " 0 R ";
        m_objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
        m_objects[1] = "<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(m_pages.size()) + " >>";
        return fuzzpage::WritePdf(m_objects);
    }

private:
    std::vector<std::string> m_objects;
    std::vector<int> m_pages;
};

// pdfocr IN OUT ARGS: its output and exit code.
inline tooltest::SRun Ocr(const std::string& in, const std::string& out, const std::string& args) {
    return tooltest::Shell(tooltest::Quoted(tooltest::ToolPath("pdfocr")) + " " + tooltest::Quoted(in) + " " +
                           tooltest::Quoted(out) + " " + args + " 2>&1");
}

// The jobs line of a run.
inline int Jobs(const tooltest::SRun& run) {
    const size_t n = run.m_out.rfind("jobs ");
    return n == std::string::npos ? -1 : std::atoi(run.m_out.c_str() + n + 5);
}

struct SWordBox {
    std::string text;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0; // top-left origin
};

// The words pdftotext finds on a page.
inline std::vector<SWordBox> Words(const std::string& file, int nPage = 1) {
    const tooltest::SRun run = tooltest::Shell("pdftotext -bbox -f " + std::to_string(nPage) + " -l " +
                                               std::to_string(nPage) + " " + tooltest::Quoted(file) + " - 2>/dev/null");
    std::vector<SWordBox> words;
    size_t pos = 0;
    while ((pos = run.m_out.find("<word ", pos)) != std::string::npos) {
        SWordBox w;
        const size_t end = run.m_out.find("</word>", pos);
        if (end == std::string::npos)
            break;
        const std::string tag = run.m_out.substr(pos, end - pos);
        std::sscanf(tag.c_str(), "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &w.x1, &w.y1, &w.x2, &w.y2);
        w.text = tag.substr(tag.find('>') + 1);
        words.push_back(w);
        pos = end;
    }
    return words;
}

inline int CountWord(const std::vector<SWordBox>& words, const std::string& text) {
    int n = 0;
    for (const auto& w : words)
        n += w.text == text ? 1 : 0;
    return n;
}

// The page rendered at 72 dpi in gray (PGM bytes).
inline std::string Render(const std::string& file, int nPage = 1, int dpi = 72) {
    const tooltest::SRun run = tooltest::Shell("pdftoppm -gray -r " + std::to_string(dpi) + " -f " +
                                               std::to_string(nPage) + " -l " + std::to_string(nPage) + " " +
                                               tooltest::Quoted(file) + " 2>/dev/null");
    return run.m_out;
}

inline bool QpdfClean(const std::string& file) { return stamptest::QpdfClean(file); }

} // namespace ocrtest
