// The link appearance: the border of each quadrilateral (a rectangle where the quadrilateral
// is one, in whatever corner order) or, for the underline style, a line along its lowest edge.
#include <algorithm>
#include <cstring>

#include "annotations/markupap.h"
#include "pdf/document/document.h"

namespace PDF {

namespace {

// The border style is U: the BS dictionary of the link's own dictionary, else the style of
// the border object held.
bool IsUnderlineStyle(const CObjectPtr& pDictionary, CBaseAnnotBorder* pBorder) {
    if (!pDictionary.IsNull()) {
        CObjectPtr pStyle = pDictionary["BS"]["S"];
        if (!pStyle.IsNull() && pStyle->IsName())
            return std::strcmp(pStyle->GetName(), "U") == 0;
    }
    auto* pStyle = dynamic_cast<CAnnotBorderStyle*>(pBorder);
    return pStyle != nullptr && pStyle->m_nStyle == 4;
}

// The axis-aligned rectangle the four corners span, whatever their order; false when they
// are not its four corners.
bool QuadRectangle(const double* q, BSE::CRect& r) {
    r = BSE::CRect(std::min({q[0], q[2], q[4], q[6]}), std::min({q[1], q[3], q[5], q[7]}), std::max({q[0], q[2], q[4], q[6]}),
                   std::max({q[1], q[3], q[5], q[7]}));
    bool seen[4] = {};
    for (int i = 0; i < 4; ++i) {
        const double x = q[2 * i], y = q[2 * i + 1];
        if ((x != r.x1 && x != r.x2) || (y != r.y1 && y != r.y2))
            return false;
        seen[(x == r.x1 ? 0 : 1) + (y == r.y1 ? 0 : 2)] = true;
    }
    // A box without width or height has fewer distinct corners.
    const bool bFlatX = r.x1 == r.x2, bFlatY = r.y1 == r.y2;
    for (int c = 0; c < 4; ++c)
        if (!seen[c] && !((c & 1) && bFlatX) && !((c & 2) && bFlatY))
            return false;
    return true;
}

} // namespace

bool CLinkAnnotation::CreateAppearance(int nKind, const char* szState, bool) {
    if (nKind < eAppearanceNormal || nKind > eAppearanceDown || m_pDocument == nullptr || m_pDocument->GetFile() == nullptr)
        return false;
    const double w = m_pBorder ? m_pBorder->m_dWidth : 0;
    CColorSpace* pSpace = GetDeviceColorSpaceFor(m_color.m_nCount);
    if (w < 1 || pSpace == nullptr) {
        SetAppearance(nKind, szState, CObjectPtr());
        return true;
    }
    const BSE::CRect box = FormBox(m_rect);
    CMarkupCanvas canvas(m_pDocument);
    CContentGeneratorEx& g = canvas.G();
    g.SetStrokeColorSpace(pSpace);
    g.SetStrokeColor(m_color);
    g.SetLineWidth(w);
    if (m_pBorder->IsDashed())
        g.SetDashPattern(m_pBorder->m_aDashes, m_pBorder->m_nDashCount, 0);
    std::vector<double> q = GetQuadPoints();
    for (std::size_t i = 0; i < q.size(); ++i) {
        const double v = q[i] - (i % 2 == 0 ? m_rect.x1 : m_rect.y1), hi = (i % 2 == 0 ? box.x2 : box.y2) - w / 2;
        q[i] = std::max(w / 2, std::min(hi, v));
    }
    const bool bUnderline = IsUnderlineStyle(m_pObject, m_pBorder.Get());
    for (std::size_t n = 0; n + 8 <= q.size(); n += 8) {
        const double* p = &q[n];
        BSE::CRect r;
        const bool bRect = QuadRectangle(p, r);
        if (bUnderline) {
            if (bRect)
                g.MoveTo(r.x1, r.y1), g.LineTo(r.x2, r.y1);
            else
                g.MoveTo(p[0], p[1]), g.LineTo(p[2], p[3]);
        } else if (bRect) {
            g.Rectangle(r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
        } else {
            g.MoveTo(p[0], p[1]);
            g.LineTo(p[2], p[3]);
            g.LineTo(p[4], p[5]);
            g.LineTo(p[6], p[7]);
            g.ClosePath();
        }
    }
    // A pending close of the last subpath turns the stroke into "s".
    g.Stroke();
    CObjectPtr pForm = canvas.Finish(box);
    if (pForm.IsNull())
        return false;
    SetAppearance(nKind, szState, pForm);
    return true;
}

} // namespace PDF
