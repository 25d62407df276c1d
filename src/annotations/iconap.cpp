// Icon appearances of text notes (Comment and the note sheet) and file attachments (Graph,
// Paperclip, Tag and the push pin), shared by colour and name through the document's icon
// cache.
#include <cstdio>
#include <functional>
#include <string>

#include "annotations/markupap.h"
#include "pdf/document/document.h"

namespace PDF {

namespace {

// Scaled by a radius, this is how far a control point lies from the end of a quarter circle for
// the Bézier curve to follow the circle closely.
constexpr double kIconKappa = 0.5522847498307936;

// The icon cache key: the prefix, each component with "%f_", then the name.
std::string IconKey(const char* szPrefix, const DOC::CColorValue& c, const char* szName) {
    // Red with the prefix FA_ and the name Graph gives "FA_1.000000_0.000000_0.000000_Graph"; a
    // colour without components leaves prefix and name alone. Colours that agree to six decimals
    // share one icon.
    std::string key = szPrefix;
    for (int i = 0; i < c.m_nCount && i < DOC::CColorValue::kMaxComponents; ++i) {
        char b[64];
        std::snprintf(b, sizeof b, "%f_", c.m_aComponents[i]);
        key += b;
    }
    if (szName != nullptr)
        key += szName;
    return key;
}

// Black and white in the colour space of the components.
DOC::CColorValue IconGray(int nComponents, bool bWhite) {
    // With four components only the last, black, is set here and the other three keep their
    // constructed values. With one or three, 1 is white and 0 is black.
    DOC::CColorValue v;
    v.m_nCount = nComponents;
    if (nComponents == 4)
        v.m_aComponents[3] = bWhite ? 0 : 1;
    else
        for (int i = 0; i < nComponents; ++i)
            v.m_aComponents[i] = bWhite ? 1 : 0;
    return v;
}

// A bar with round ends from x1 to x2 between y1 and y2, filled.
void RoundBar(CContentGeneratorEx& g, double x1, double x2, double y1, double y2) {
    // The ends are half circles whose radius is half the bar's height, so a bar must be at least
    // as wide as it is high. From x 3.57 to 16.41 and y 13.81 to 14.41, r is 0.3 and the straight
    // edges run from 3.87 to 16.11. The caller sets the fill colour beforehand.
    const double r = (y2 - y1) / 2, k = kIconKappa * r, cy = y1 + r;
    g.MoveTo(x1 + r, y1);
    g.LineTo(x2 - r, y1);
    g.CurveTo(x2 - r + k, y1, x2, cy - k, x2, cy);
    g.CurveTo(x2, cy + k, x2 - r + k, y2, x2 - r, y2);
    g.LineTo(x1 + r, y2);
    g.CurveTo(x1 + r - k, y2, x1, cy + k, x1, cy);
    g.CurveTo(x1, cy - k, x1 + r - k, y1, x1 + r, y1);
    g.ClosePath();
    g.Fill();
}

// A speech bubble for the 20 by 18 box, painted in the fill and stroke colours the caller has set;
// only the text bars switch the fill to black. The round join matters at the tail: its tip at y
// 0.32 with half a line width of 0.3 ends just inside the box, while a mitred tip would reach
// below it.
void DrawComment(CContentGeneratorEx& g, int nComponents) {
    g.SetLineJoin(1);
    g.SetLineWidth(0.6);
    g.MoveTo(2.16, 4.26);
    g.LineTo(6.03, 4.26);
    g.LineTo(4.93, 0.32);
    g.LineTo(9.07, 4.25);
    g.LineTo(17.82, 4.26);
    g.CurveTo(18.81, 4.26, 19.62, 5.07, 19.62, 6.06);
    g.LineTo(19.62, 15.83);
    g.CurveTo(19.62, 16.82, 18.81, 17.63, 17.82, 17.63);
    g.LineTo(2.16, 17.63);
    g.CurveTo(1.17, 17.63, 0.36, 16.82, 0.36, 15.83);
    g.LineTo(0.36, 6.06);
    g.CurveTo(0.36, 5.07, 1.17, 4.26, 2.16, 4.26);
    g.ClosePath();
    g.FillAndStroke();
    g.SetFillColor(IconGray(nComponents, false));
    RoundBar(g, 3.57, 16.41, 13.81, 14.41);
    RoundBar(g, 3.57, 16.41, 10.63, 11.23);
    RoundBar(g, 3.57, 13.15, 7.45, 8.05);
}

// A sheet for the 18 by 20 box, also in the caller's colours. The fold is painted first so that
// the sheet's slanted edge lies over it.
void DrawNote(CContentGeneratorEx& g, int nComponents) {
    g.SetLineJoin(0);
    g.SetLineWidth(0.61);
    // The folded corner below the sheet's cut.
    g.MoveTo(11.07, 0.36);
    g.CurveTo(13.6, 1.2, 16.4, 2.9, 17.69, 7.15);
    g.ClosePath();
    g.FillAndStroke();
    g.MoveTo(10.97, 0.41);
    g.LineTo(17.62, 6.84);
    g.LineTo(17.62, 19.65);
    g.LineTo(0.38, 19.65);
    g.LineTo(0.38, 0.4);
    g.LineTo(10.97, 0.42);
    g.FillAndStroke();
    g.SetFillColor(IconGray(nComponents, false));
    RoundBar(g, 4.12, 14.03, 15.2, 15.91);
    RoundBar(g, 4.12, 14.03, 11.45, 12.16);
    RoundBar(g, 4.12, 11.51, 7.7, 8.41);
}

// Painted from back to front: white panel, black shadows, then the bars in the annotation's
// colour. Black and white take their component count from c, so they fit the colour space that c
// was chosen for.
void DrawGraph(CContentGeneratorEx& g, const DOC::CColorValue& c) {
    g.SetFillColor(IconGray(c.m_nCount, true));
    g.SetStrokeColor(IconGray(c.m_nCount, false));
    g.SetLineWidth(0.39);
    g.Rectangle(0.27, 0.24, 19.38, 19.38);
    g.FillAndStroke();
    // Rows are x, y, width and height. Each shadow sits about 0.55 to the right of and below the
    // bar in the same row.
    static const double kShadow[4][4] = {{6.34, 1.35, 3.09, 8.89}, {1.89, 1.35, 3.09, 13.18}, {10.79, 1.35, 3.09, 16.25}, {15.24, 1.35, 3.1, 11.81}};
    static const double kBar[4][4] = {{5.79, 1.9, 3.1, 8.88}, {1.34, 1.9, 3.1, 13.17}, {10.25, 1.9, 3.09, 16.24}, {14.7, 1.9, 3.09, 11.8}};
    g.SetFillColor(IconGray(c.m_nCount, false));
    for (const auto& r : kShadow)
        g.Rectangle(r[0], r[1], r[2], r[3]);
    g.FillAndStroke();
    g.SetFillColor(c);
    for (const auto& r : kBar)
        g.Rectangle(r[0], r[1], r[2], r[3]);
    g.FillAndStroke();
}

void DrawPaperclip(CContentGeneratorEx& g, const DOC::CColorValue& c) {
    g.SetStrokeColor(IconGray(c.m_nCount, false));
    g.SetFillColor(c);
    g.SetLineWidth(0.59);
    // The outer loop down the left, round the bottom and up the right to the top, then the
    // inner loop back down and up inside it.
    g.MoveTo(0.48, 13.5);
    g.LineTo(0.48, 3.37);
    g.CurveTo(0.48, 1.68, 1.85, 0.31, 3.54, 0.31);
    g.CurveTo(5.23, 0.31, 6.6, 1.68, 6.6, 3.37);
    g.LineTo(6.6, 14.57);
    g.CurveTo(6.6, 15.67, 5.7, 16.57, 4.6, 16.57);
    g.CurveTo(3.5, 16.57, 2.6, 15.67, 2.6, 14.57);
    g.LineTo(2.6, 4.6);
    // The blunt inner end of the wire. The outline is one closed band 1.2 wide throughout, so the
    // way back keeps that distance: radius 3.06 outside and 1.86 inside at the bottom, 2 and 0.8
    // at the top.
    g.LineTo(3.8, 4.6);
    g.LineTo(3.8, 14.57);
    g.CurveTo(3.8, 15.01, 4.16, 15.37, 4.6, 15.37);
    g.CurveTo(5.04, 15.37, 5.4, 15.01, 5.4, 14.57);
    g.LineTo(5.4, 3.37);
    g.CurveTo(5.4, 2.34, 4.57, 1.51, 3.54, 1.51);
    g.CurveTo(2.51, 1.51, 1.68, 2.34, 1.68, 3.37);
    g.LineTo(1.68, 13.5);
    g.ClosePath();
    g.FillAndStroke();
}

// The tag outline with its hole (the hole runs the other way round).
void TagPath(CContentGeneratorEx& g) {
    g.MoveTo(1.44, 8);
    g.LineTo(6.2, 15.63);
    g.LineTo(18.1, 15.63);
    g.CurveTo(18.92, 15.63, 19.58, 14.97, 19.58, 14.15);
    g.LineTo(19.58, 1.83);
    g.CurveTo(19.58, 1.01, 18.92, 0.35, 18.1, 0.35);
    g.LineTo(6.2, 0.35);
    g.ClosePath();
    const double cx = 3.73, cy = 7.98, r = 1, k = kIconKappa * r;
    g.MoveTo(cx + r, cy);
    g.CurveTo(cx + r, cy - k, cx + k, cy - r, cx, cy - r);
    g.CurveTo(cx - k, cy - r, cx - r, cy - k, cx - r, cy);
    g.CurveTo(cx - r, cy + k, cx - k, cy + r, cx, cy + r);
    g.CurveTo(cx + k, cy + r, cx + r, cy + k, cx + r, cy);
    g.ClosePath();
}

void DrawTag(CContentGeneratorEx& g, const DOC::CColorValue& c) {
    g.SetStrokeColor(IconGray(c.m_nCount, false));
    g.SetFillColor(c);
    g.SetLineWidth(0.59);
    TagPath(g);
    g.Fill();
    // Painting uses up the current path, so it is built again for the stroke.
    TagPath(g);
    g.Stroke();
    g.SetFillColor(IconGray(c.m_nCount, false));
    RoundBar(g, 7.3, 16.5, 11.19, 11.86);
    RoundBar(g, 7.3, 16.5, 7.63, 8.3);
    RoundBar(g, 7.3, 14.16, 4.06, 4.74);
    g.MoveTo(3.03, 8.77);
    g.CurveTo(1.6, 7.2, 0.5, 5.1, 0.68, 2.9);
    g.Stroke();
    g.MoveTo(2.45, 1.9);
    g.CurveTo(2.9, 4.4, 2.6, 7.1, 1.71, 9.16);
    g.Stroke();
    g.MoveTo(0.83, 6.9);
    g.CurveTo(1.2, 6.9, 1.2, 5.96, 0.83, 5.96);
    g.CurveTo(0.46, 5.96, 0.46, 6.9, 0.83, 6.9);
    g.ClosePath();
    g.Stroke();
}

// The needle comes first, with its upper end left open at y 6.35. The body's lower edge passes
// just below that, at about 6.26, and covers the open end.
void DrawPushPin(CContentGeneratorEx& g, const DOC::CColorValue& c) {
    g.SetFillColor(c);
    g.SetStrokeColor(IconGray(c.m_nCount, false));
    g.SetLineWidth(0.61);
    g.MoveTo(6.63, 6.35);
    g.LineTo(7.04, 0.36);
    g.LineTo(7.4, 6.35);
    g.FillAndStroke();
    // The body: a base plate, the shaft and the head.
    g.MoveTo(1.2, 6.35);
    g.CurveTo(-0.51, 6.35, -0.51, 9.1, 1.9, 10.26);
    g.LineTo(3.6, 10.26);
    g.LineTo(3.6, 16.31);
    g.CurveTo(1.7, 16.9, 1.9, 19.63, 4.2, 19.63);
    g.LineTo(9.8, 19.63);
    g.CurveTo(12.1, 19.63, 12.3, 16.9, 10.4, 16.31);
    g.LineTo(10.4, 10.26);
    g.LineTo(12.1, 10.26);
    g.CurveTo(14.37, 9.1, 14.37, 6.16, 12.8, 6.16);
    g.ClosePath();
    g.FillAndStroke();
    // Thinner lines, set only after the body's outline is stroked, mark where the shaft meets the
    // head and the base.
    g.SetLineWidth(0.2);
    g.MoveTo(4.31, 16.39);
    g.CurveTo(6.1, 16.15, 7.9, 16.15, 9.65, 16.39);
    g.Stroke();
    g.MoveTo(4.53, 10.11);
    g.CurveTo(6.3, 10.35, 8.1, 10.35, 9.86, 10.11);
    g.Stroke();
}

// The icon form of the key from the document's icon cache, else drawn (in the colour space
// given, after the start state) and put into the cache once complete; null when none could
// be written.
CObjectPtr CachedIconForm(CDocument* pDocument, const std::string& key, const BSE::CRect& box, CColorSpace* pSpace,
                          const std::function<void(CContentGeneratorEx&)>& draw) {
    // On a hit draw is not called, so whatever it depends on must follow from the key: colour,
    // name and, through the prefix, the kind of annotation. Opacity is not part of the key and
    // must stay out of the form.
    auto& cache = pDocument->GetIconCache();
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    CMarkupCanvas canvas(pDocument);
    CContentGeneratorEx& g = canvas.G();
    // A form inherits the graphics state of the content that paints it, so the parameters the
    // icons rely on are set explicitly.
    g.SetFlatness(0);
    g.SetMiterLimit(4);
    g.SetLineCap(0);
    g.SetDashPattern(nullptr, 0, 0);
    g.SetFillColorSpace(pSpace);
    g.SetStrokeColorSpace(pSpace);
    draw(g);
    CObjectPtr pForm = canvas.Finish(box);
    // A failed form is not stored, so the next call with this key tries again.
    if (!pForm.IsNull())
        cache[key] = pForm;
    return pForm;
}

// The opacity wrapper (not cached), the N appearance and the rectangle following the icon
// box with its upper-left corner kept.
bool StoreIconAppearance(CMarkupAnnotation& a, const CObjectPtr& pForm, const BSE::CRect& iconBox, const char* szState) {
    if (pForm.IsNull())
        return false;
    // The shared form is wrapped per annotation, so notes with different opacities can use the
    // same cached icon.
    a.SetAppearance(eAppearanceNormal, szState, ApplyMarkupOpacity(a.GetDocument(), pForm, a.GetOpacity()));
    // The corner kept is x1, y2. An 18 by 20 icon turns the rectangle 100, 700, 130, 730 into 100,
    // 710, 118, 730.
    BSE::CRect r = a.GetRect();
    const double w = iconBox.x2 - iconBox.x1, h = iconBox.y2 - iconBox.y1;
    if (r.x2 - r.x1 != w)
        r.x2 = r.x1 + w;
    if (r.y2 - r.y1 != h)
        r.y1 = r.y2 - h;
    a.SetRectValue(r);
    return true;
}

} // namespace

// Kind and font choice are ignored; the result is stored as the normal appearance. Names other
// than Comment, the empty one included, draw the note sheet, but each has its own cache entry.
bool CTextAnnotation::CreateAppearance(int, const char* szState, bool) {
    if (m_pDocument == nullptr || m_pDocument->GetFile() == nullptr)
        return false;
    const char* szName = m_iconName.GetString() != nullptr ? m_iconName.GetString() : "";
    const bool bComment = std::string(szName) == "Comment";
    // The default, yellow for Comment and white otherwise, is stored in the annotation itself.
    // This must come before the colour space and the key are derived from m_color.
    if (m_color.m_nCount == 0) {
        DOC::CColorValue c;
        c.m_nCount = 3;
        c.m_aComponents[0] = 1, c.m_aComponents[1] = 1, c.m_aComponents[2] = bComment ? 0 : 1;
        CAnnotationModel::SetColor(c);
    }
    const BSE::CRect box = bComment ? BSE::CRect(0, 0, 20, 18) : BSE::CRect(0, 0, 18, 20);
    CColorSpace* pSpace = GetDeviceColorSpaceFor(m_color.m_nCount);
    // Space, component count and fill fall back together, so that the colours set while drawing
    // match the space.
    const int nComponents = pSpace != nullptr ? m_color.m_nCount : 1;
    const DOC::CColorValue fill = pSpace != nullptr ? m_color : IconGray(1, false);
    if (pSpace == nullptr)
        pSpace = GetDeviceColorSpace(0);
    // The lambda runs, if at all, before CachedIconForm returns, so capturing locals by reference
    // holds.
    CObjectPtr pForm = CachedIconForm(m_pDocument, IconKey("SN_", m_color, szName), box, pSpace, [&](CContentGeneratorEx& g) {
        g.SetFillColor(fill);
        g.SetStrokeColor(IconGray(nComponents, false));
        if (bComment)
            DrawComment(g, nComponents);
        else
            DrawNote(g, nComponents);
    });
    // Without a form this returns false and leaves appearance and rectangle as they were, though a
    // default colour set above remains.
    return StoreIconAppearance(*this, pForm, box, szState);
}

bool CFileAttachmentAnnotation::CreateAppearance(int, const char* szState, bool) {
    if (m_pDocument == nullptr || m_pDocument->GetFile() == nullptr)
        return false;
    const std::string name = m_iconName.GetString() != nullptr ? m_iconName.GetString() : "";
    const BSE::CRect box(0, 0, 20, 20);
    // Without a usable C the icon is drawn in black gray for this drawing only.
    CColorSpace* pSpace = GetDeviceColorSpaceFor(m_color.m_nCount);
    const DOC::CColorValue c = pSpace != nullptr ? m_color : IconGray(1, false);
    if (pSpace == nullptr)
        pSpace = GetDeviceColorSpace(0);
    // The key takes m_color, not the substitute c, so an attachment without colour components is
    // cached under prefix and name alone. An unknown name gets the push pin under its own key.
    CObjectPtr pForm = CachedIconForm(m_pDocument, IconKey("FA_", m_color, name.c_str()), box, pSpace, [&](CContentGeneratorEx& g) {
        // Rounds the pin's needle tip: at y 0.36 with half a line width of 0.305 it still ends
        // inside the box.
        g.SetLineJoin(1);
        if (name == "Graph")
            DrawGraph(g, c);
        else if (name == "Paperclip")
            DrawPaperclip(g, c);
        else if (name == "Tag")
            DrawTag(g, c);
        else
            DrawPushPin(g, c);
    });
    return StoreIconAppearance(*this, pForm, box, szState);
}

} // namespace PDF
