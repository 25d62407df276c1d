// Pages with shadings for the paint-source tests: a PDF of several small pages written by the
// test, a renderer over one page at 72 dpi, and the pixels a colour generator gives for the whole
// raster composed onto white.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../pdf/content/content_test_util.h"
#include "../annotations/annot_test_util.h"
#include "render/bboxcomputer.h"
#include "render/engine/colgen.h"
#include "render/imagerenderer.h"

namespace painttest {

// A path in a scratch folder of the process (<temp>/<folder>_<pid>); the folders go when the
// process ends.
inline std::string ScratchPath(const std::string& folder, const std::string& name) {
    struct SFolders {
        std::mutex m_mutex;
        std::set<std::filesystem::path> m_made;
        ~SFolders() {
            for (const std::filesystem::path& dir : m_made) {
                std::error_code ignored;
                std::filesystem::remove_all(dir, ignored);
            }
        }
    };
    static SFolders folders;
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / (folder + "_" + std::to_string(getpid()));
    {
        std::lock_guard<std::mutex> lock(folders.m_mutex);
        if (folders.m_made.insert(dir).second)
            std::filesystem::create_directories(dir);
    }
    return (dir / name).string();
}

using annottest::Parse; // a PDF object parsed from text

// Measures filled and stroked paths by their vertices under the top matrix, as the painting
// side does once it is there.
inline void MeasurePaintedPath(PDF::CBBoxComputer& c, const BSE::CPath& path, const PDFDOC::SPaint& fill,
                               const PDFDOC::SPaint& stroke, const PDFDOC::SLineStyle&) {
    if (!fill.IsPresent() && !stroke.IsPresent())
        return;
    BSE::CRect r;
    PDF::CBBoxComputer::GetPathBox(r, path, c.GetTop().m_matrix);
    c.Merge(r);
}

// Installs measuring slots that measure nothing (only text and d1 boxes count) for its lifetime.
struct SNoMeasuring {
    SNoMeasuring() {
        PDF::SBBoxMeasurers none;
        PDF::SetBBoxMeasurers(&none);
    }
    ~SNoMeasuring() { PDF::SetBBoxMeasurers(nullptr); }
    SNoMeasuring(const SNoMeasuring&) = delete;
    SNoMeasuring& operator=(const SNoMeasuring&) = delete;
};

// Installs MeasurePaintedPath for its lifetime.
struct SMeasuring {
    SMeasuring() {
        PDF::SBBoxMeasurers m;
        m.pfnPath = MeasurePaintedPath;
        PDF::SetBBoxMeasurers(&m);
    }
    ~SMeasuring() { PDF::SetBBoxMeasurers(nullptr); }
    SMeasuring(const SMeasuring&) = delete;
    SMeasuring& operator=(const SMeasuring&) = delete;
};

// The bytes of a file, empty when it cannot be read.
inline std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Object 1 catalog, 2 pages, then per page: the page, its content; the extra objects follow
// (their numbers from 3 + 2 × pages on).
inline std::string PagesPdf(const std::vector<std::string>& contents, const std::string& resources, int w, int h,
                            const std::vector<std::string>& extra) {
    const int n = static_cast<int>(contents.size());
    std::string kids;
    for (int i = 0; i < n; ++i)
        kids += std::to_string(3 + 2 * i) + " 0 R ";
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                                       "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>"};
    for (int i = 0; i < n; ++i) {
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(w) + " " +
                         std::to_string(h) + "] /Resources << " + resources + " >> /Contents " +
                         std::to_string(4 + 2 * i) + " 0 R >>");
        bodies.push_back(contenttest::Stream("", contents[i]));
    }
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    return contenttest::MakePdf(bodies);
}

// A renderer for a w × h pt page at 72 dpi (y downwards), RGB.
struct SPageRenderer {
    PDF::CImageRendererParams m_params;
    PDF::CImageRendererDocument m_document;
    BSE::CObjectPtr<PDF::CImageRenderer> m_pRenderer;

    SPageRenderer(PDF::CDocument* pDocument, int w, int h, int nSpace = 1) : m_document(pDocument, &m_params) {
        PDF::CreateImageRenderer(m_pRenderer, &m_document, pDocument->GetStandardColorSpace(nSpace),
                                 BSE::CRect(0, 0, w, h), BSE::CTransformMatrix(1, 0, 0, -1, 0, h), 0, 1, 0, 0, 0, 0,
                                 nullptr, 0, 0);
    }
    PDF::CImageRenderer& operator*() { return *m_pRenderer; }
    PDF::CImageRenderer* operator->() { return m_pRenderer.Get(); }
};

inline REN::CSpanGenerator* SpanOf(EREI::CColGen* p) {
    EREI::CColGenCpu* cpu = dynamic_cast<EREI::CColGenCpu*>(p);
    return cpu ? cpu->GetSpanGenerator().Get() : nullptr;
}

// The generator's pixels over w × h composed onto white, n colour bytes per pixel (pixel size
// n + 2 in, n out).
inline std::vector<unsigned char> OntoWhite(REN::CSpanGenerator* pSpan, int w, int h, int n) {
    std::vector<unsigned char> out(static_cast<size_t>(w) * h * n, 255);
    for (int y = 0; y < h && pSpan; ++y) {
        REN::CSpan span;
        span.x = 0;
        span.length = w;
        span.coverage = 255;
        const unsigned char* p = pSpan->Generate(y, span);
        if (!p)
            continue;
        for (int x = 0; x < w; ++x) {
            const unsigned char* px = p + static_cast<size_t>(x) * (n + 2);
            const int a = px[0];
            for (int c = 0; c < n; ++c)
                out[(static_cast<size_t>(y) * w + x) * n + c] =
                    static_cast<unsigned char>((px[2 + c] * a + 255 * (255 - a) + 127) / 255);
        }
    }
    return out;
}

} // namespace painttest
