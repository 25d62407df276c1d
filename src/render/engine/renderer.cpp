/*
 * Pulls rows from the rasterizer and passes their spans through the generator to the surface.
 */
#include "render/engine/renderer.h"

namespace REN {

void CRenderer::SetSurface(ISurface* surface) {
    m_pSurface = surface;
    UpdateSize();
}

void CRenderer::SetRasterizer(IRasterizer* rasterizer) {
    m_pRasterizer = rasterizer;
    UpdateSize();
}

void CRenderer::UpdateSize() {
    // The size is read only here, so a surface whose dimensions change later must be set again.
    if (m_pSurface && m_pRasterizer)
        m_pRasterizer->SetSize(m_pSurface->GetWidth(), m_pSurface->GetHeight());
}

bool CRenderer::Render() {
    if (!m_pSurface || !m_pGenerator || !m_pRasterizer)
        return false;
    m_pRasterizer->Rewind();
    // A row stays valid only until the next call, so its spans are all written first.
    while (const CScanline* line = m_pRasterizer->GetNextScanline()) {
        const int row = line->GetY();
        for (int i = 0, n = line->GetSpanCount(); i < n; ++i) {
            const CSpan& span = line->GetSpan(i);
            if (const unsigned char* pixels = m_pGenerator->Generate(row, span))
                m_pSurface->WriteSpan(span, row, pixels);
        }
    }
    return true;
}

} // namespace REN
