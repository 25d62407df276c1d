// Rendering checks shared by the image and text painting tests: a PDF written by a test rendered
// by the pdfrender tool and by pdftoppm (and mutool), both box-averaged to a quarter of their
// size and compared; and a page rendered in process at 72 dpi with its pixels composed onto
// white, for the painting rules and the renderer's counters.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "../pdf/document/document_test_util.h"
#include "../pdf/objects/tool_test_util.h"
#include "docmodel/contentstreamparser.h"
#include "paint_test_util.h"
#include "pdf/document/page.h"
#include "render/rendererfonts.h"
#include "text/fonts/font.h"
#include "pnm_test_util.h"

namespace peertest {

inline std::string ScratchPath(const std::string& name) { return painttest::ScratchPath("renderpeer", name); }

// The file rendered by our tool (extra arguments appended) at the resolution.
inline bool RenderOurs(const std::string& file, const std::string& name, int nDpi, rendertest::SPnm& out,
                       const std::vector<std::string>& extra = {}) {
    out = rendertest::SPnm();
    const std::string pnm = ScratchPath(name + ".ppm");
    std::vector<std::string> argv = {tooltest::ToolPath("pdfrender"), file, pnm, "--dpi", std::to_string(nDpi)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return tooltest::RunProcess(argv).m_nExit == 0 && rendertest::ReadPnm(pnm, out);
}

inline bool RenderPoppler(const std::string& file, const std::string& name, int nDpi, rendertest::SPnm& out) {
    out = rendertest::SPnm();
    const std::string stem = ScratchPath(name + "_poppler");
    const tooltest::SProcess r = tooltest::RunProcess(
        {"/usr/bin/pdftoppm", "-r", std::to_string(nDpi), "-hide-annotations", "-singlefile", file, stem});
    return r.m_nExit == 0 && rendertest::ReadPnm(stem + ".ppm", out);
}

inline bool RenderMutool(const std::string& file, const std::string& name, int nDpi, rendertest::SPnm& out) {
    out = rendertest::SPnm();
    if (!std::filesystem::exists("/usr/bin/mutool"))
        return false;
    const std::string pnm = ScratchPath(name + "_mu.ppm");
    const tooltest::SProcess r = tooltest::RunProcess(
        {"/usr/bin/mutool", "draw", "-q", "-A", "8", "-r", std::to_string(nDpi), "-o", pnm, file, "1"});
    return r.m_nExit == 0 && rendertest::ReadPnm(pnm, out);
}

// The image box-averaged over 4 × 4 blocks (a quarter of its width and height), RGB.
inline std::vector<int> Quarter(const rendertest::SPnm& p, int& w, int& h) {
    w = p.m_nWidth / 4;
    h = p.m_nHeight / 4;
    std::vector<int> out(static_cast<size_t>(w) * h * 3);
    const int nChannels = p.Channels() == 3 ? 3 : 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const int k = nChannels == 3 ? c : 0;
                int sum = 0;
                for (int dy = 0; dy < 4; ++dy)
                    for (int dx = 0; dx < 4; ++dx)
                        sum += p.At(4 * x + dx, 4 * y + dy, k);
                out[(static_cast<size_t>(y) * w + x) * 3 + c] = sum / 16;
            }
    return out;
}

inline bool QuarterApart(const std::vector<int>& a, const std::vector<int>& b, size_t i) {
    return std::abs(a[i] - b[i]) > 32 || std::abs(a[i + 1] - b[i + 1]) > 32 || std::abs(a[i + 2] - b[i + 2]) > 32;
}

// The share of quarter-size pixels differing by more than 32 in a channel (1 for other sizes);
// with a second peer of the same size, a pixel counts only when it differs from both.
inline double QuarterDiffering(const rendertest::SPnm& a, const rendertest::SPnm& b,
                               const rendertest::SPnm* pOther = nullptr) {
    if (a.m_nWidth != b.m_nWidth || a.m_nHeight != b.m_nHeight)
        return 1;
    if (pOther && (pOther->m_nWidth != a.m_nWidth || pOther->m_nHeight != a.m_nHeight))
        pOther = nullptr;
    int w = 0, h = 0;
    const std::vector<int> qa = Quarter(a, w, h), qb = Quarter(b, w, h);
    const std::vector<int> qc = pOther ? Quarter(*pOther, w, h) : std::vector<int>();
    if (w == 0 || h == 0)
        return 0;
    int64_t n = 0;
    for (size_t i = 0; i < qa.size(); i += 3)
        if (QuarterApart(qa, qb, i) && (qc.empty() || QuarterApart(qa, qc, i)))
            ++n;
    return static_cast<double>(n) / (static_cast<double>(w) * h);
}

// A PDF of text written to a scratch file.
inline std::string WriteScratch(const std::string& pdf, const std::string& name) {
    const std::string path = ScratchPath(name + ".pdf");
    std::ofstream(path, std::ios::binary) << pdf;
    return path;
}

// Page 1 of a PDF rendered in process at 72 dpi onto a w × h pt RGB raster.
struct SInProcessPage {
    std::unique_ptr<doctest::SOpened> m_pOpened;
    std::unique_ptr<painttest::SPageRenderer> m_pRenderer;
    int m_nWidth, m_nHeight;

    SInProcessPage(const std::string& pdf, int w, int h, uint32_t nFlags = 0) : m_nWidth(w), m_nHeight(h) {
        PDF::InstallContentServices();
        m_pOpened.reset(new doctest::SOpened(pdf));
        if (!m_pOpened->m_bOpened)
            return;
        m_pRenderer.reset(new painttest::SPageRenderer(m_pOpened->m_pDocument.get(), w, h, 1));
        m_pRenderer->m_params.SetRenderFlags(nFlags);
        (*m_pRenderer)->SetAntiAliasing(!(nFlags & PDF::eRenderNoAntiAliasing));
    }
    ~SInProcessPage() {
        m_pRenderer.reset();
        m_pOpened.reset();
    }
    bool Render() {
        if (!m_pRenderer)
            return false;
        PDF::CPage page = m_pOpened->m_pDocument->GetPage(1);
        BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
        return (*m_pRenderer)->Render(pContents.Get(), page.GetResourcesDict().Get());
    }
    PDF::CImageRenderer& Renderer() { return **m_pRenderer; }
    // The renderer font of the page's font resource of that name, or null.
    PDF::CImageRendererFont* Font(const char* szName) {
        PDF::CPage page = m_pOpened->m_pDocument->GetPage(1);
        PDF::CObjectPtr pResources = page.GetResourcesDict();
        PDF::CObjectPtr pFonts = pResources.IsNull() ? PDF::CObjectPtr() : (*pResources)["Font"];
        PDF::CObjectPtr pFont = pFonts.IsNull() ? PDF::CObjectPtr() : (*pFonts)[szName];
        PDF::CFont* p = pFont.IsNull() ? nullptr : m_pOpened->m_pDocument->GetFont(pFont.Get());
        return p ? m_pRenderer->m_document.FindOrCreateFont(p) : nullptr;
    }
    // Channel c of the pixel at (x, y) in points from the bottom left, composed onto white.
    int At(int x, int y, int c) const {
        REN::CTransparentSurface* p = (*m_pRenderer)->GetSurface();
        const unsigned char* px = p->GetRow(m_nHeight - 1 - y) + static_cast<size_t>(x) * p->GetSampleSize();
        const int a = px[0];
        return (px[2 + c] * a + 255 * (255 - a) + 127) / 255;
    }
};

} // namespace peertest
