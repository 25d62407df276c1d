// Page rendering: the page renderer's set-up (page box, orientation, rotation, raster), the
// page content in one go or in time slices, the annotation pass and the copy of the raster
// into a caller's 32-bit target.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "annotations/annotation.h"
#include "base/date.h"
#include "base/error.h"
#include "base/errorcontext.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "colour/cms.h"
#include "colour/pdfcolorspace.h"
#include "docmodel/contentstreamparser.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "pdf/document/resources.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/piecekey.h"
#include "render/annotationcontent.h"
#include "render/imagerenderer.h"
#include "render/patterns.h"
#include "streams/memorystream.h"
#include "text/encodings/encoding.h"

namespace PDF {

namespace {

// Draws a page into an off-screen raster: page content first, then annotations, then open pop-up
// notes, and finally a flattening onto white. CreatePageRenderer turns the page box, rotation and
// orientation into a raster and a matrix, and both ways of rendering start from it. RenderPage
// does the whole page in one call, while BeginPage, ContinuePage and EndPage, called in that
// order, keep their state in m_pJob so that the content can be parsed in slices. For a caller's
// 32-bit target, SetUpRegion first writes the wanted size and region into the shared *m_pParams,
// and CopyToTarget moves the finished pixels at the end.
constexpr const char* kPageComponent = "RenderPage";
constexpr const char* kRendererComponent = "PDF Renderer";
// Stored as an object's user data through a cast to void*, hence the pointer-sized integer type.
constexpr intptr_t kStampTag = 0x7FFFFFFF;

// Brings an angle into 0..359. The remainder of a negative number is negative in C++, so -90 stays
// -90 after the modulo and becomes 270 here; 450 becomes 90.
int NormalizeAngle(int n) {
    n %= 360;
    return n < 0 ? n + 360 : n;
}

// The corners of a and b may come in either order. Rectangles that merely touch, or that have no
// width or height, answer false; out is written in that case too and then holds no usable
// rectangle.
bool IntersectRect(const BSE::CRect& a, const BSE::CRect& b, BSE::CRect& out) {
    out.x1 = std::max(std::min(a.x1, a.x2), std::min(b.x1, b.x2));
    out.y1 = std::max(std::min(a.y1, a.y2), std::min(b.y1, b.y2));
    out.x2 = std::min(std::max(a.x1, a.x2), std::max(b.x1, b.x2));
    out.y2 = std::min(std::max(a.y1, a.y2), std::max(b.y1, b.y2));
    return out.x1 < out.x2 && out.y1 < out.y2;
}

// The error is attached to the document's file when there is one, so that the caller can find it
// there; without a file it can only be traced.
void ReportPageMemory(CDocument* pDocument) {
    if (pDocument && pDocument->GetFile())
        BSE::ReportError(pDocument->GetFile(), new BSE::CError(MSG::kMemoryAllocationError));
    else
        BSE_TRACE("E", kPageComponent, "Memory allocation error.");
}

// The page box of a code (0 Art, 1 Bleed, 2 Crop, 3 Media, 4 Trim); zeros for other codes.
BSE::CRect PageBoxOf(const CPage& page, int nCode) {
    BSE::CRect box;
    switch (nCode) {
    case eArtBox:
        page.GetArtBox(box);
        break;
    case eBleedBox:
        page.GetBleedBox(box);
        break;
    case eCropBox:
        page.GetCropBox(box);
        break;
    case eMediaBox:
        page.GetMediaBox(box);
        break;
    case eTrimBox:
        page.GetTrimBox(box);
        break;
    default:
        break;
    }
    return box;
}

// The index is the bit number in the renderer's unsupported-feature mask: a mask of 0x5 makes
// RenderAnnotations trace texts 0 and 2. Keep the order and the count of six in step with the loop
// there.
const char* const kUnsupportedTexts[6] = {
    "The graphics states OP and op are set to true.",
    "The graphics state OPM is set to 1.",
    "The shading has a type of 4 .. 7.",
    "A transparent masked image.",
    "Too many save / restore operators.",
    "The feature uses to much memory.",
};

// The colour of a C array (1 gray, 3 RGB, 4 CMYK components; yellow without one) as a paint of
// the document's device space, and its gray value.
void PopupColor(CDocument* pDocument, CObject* pColor, PDFDOC::SPaint& paint, double& dGray) {
    // The starting values with n = 3 are the yellow used when the array is missing or has another
    // length. Its gray value is 0.3 + 0.59 = 0.89.
    double v[4] = {1, 1, 0, 0};
    int n = 3;
    if (pColor && pColor->IsArray() && (pColor->GetSize() == 1 || pColor->GetSize() == 3 || pColor->GetSize() == 4)) {
        n = pColor->GetSize();
        for (int i = 0; i < n; ++i) {
            CObjectPtr p = (*pColor)[i];
            // A missing component counts as 0 and the others are held to 0..1, so the gray value
            // below stays in that range as well.
            v[i] = p.IsNull() ? 0 : std::clamp(p->GetRealValue(), 0.0, 1.0);
        }
    }
    // The standard spaces are numbered 0 gray, 1 RGB and 2 CMYK. The alpha of the paint is not set
    // here; the fill and stroke helpers of DrawPopupNote set it.
    paint.m_pColorSpace = pDocument->GetStandardColorSpace(n == 1 ? 0 : (n == 3 ? 1 : 2));
    paint.m_color.m_nCount = n;
    for (int i = 0; i < n; ++i)
        paint.m_color.m_aComponents[i] = v[i];
    // CMYK ink darkens, so the weighted sum plus black is capped at 1 and taken from 1: (0, 0, 0,
    // 1) gives 0 and (0, 0, 0, 0) gives 1.
    dGray = n == 1 ? v[0]
                   : (n == 3 ? 0.3 * v[0] + 0.59 * v[1] + 0.11 * v[2]
                             : 1 - std::min(1.0, 0.3 * v[0] + 0.59 * v[1] + 0.11 * v[2] + v[3]));
}

void RgbPaint(CDocument* pDocument, double r, double g, double b, double dAlpha, PDFDOC::SPaint& paint) {
    paint.m_pColorSpace = pDocument->GetStandardColorSpace(1);
    paint.m_color.m_nCount = 3;
    paint.m_color.m_aComponents[0] = r;
    paint.m_color.m_aComponents[1] = g;
    paint.m_color.m_aComponents[2] = b;
    paint.m_dAlpha = dAlpha;
}

// Answers the annotation rectangle with its corners in order, since a file may give them either
// way: [300 350 100 200] becomes 100, 200, 300, 350. A missing or short array gives an empty
// rectangle, on which DrawPopupNote draws nothing.
BSE::CRect RectOf(CObject* pDict) {
    CObjectPtr pRect = pDict ? (*pDict)["Rect"] : CObjectPtr();
    if (pRect.IsNull() || !pRect->IsArray() || pRect->GetSize() < 4)
        return BSE::CRect();
    double v[4];
    for (int i = 0; i < 4; ++i) {
        CObjectPtr p = (*pRect)[i];
        v[i] = p.IsNull() ? 0 : p->GetRealValue();
    }
    return BSE::CRect(std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3]));
}

// Characters of a note text drawn at most: one line of a note, however long its text.
constexpr int kMaxNoteCharacters = 4096;

// A note text in WinAnsi bytes: control characters become spaces, characters without a code
// the bullet (0x95).
std::string WinAnsiNoteText(CTextString text) {
    std::string out;
    const unsigned short* p = text.GetUnicode();
    // The limit counts UTF-16 units and not characters, so a surrogate pair uses up two of them.
    const int n = p ? std::min(text.GetUnicodeLength(), kMaxNoteCharacters) : 0;
    for (int i = 0; i < n; ++i) {
        const unsigned int u = p[i];
        if (u >= 0xDC00 && u <= 0xDFFF)
            continue; // the second half of a pair already given a bullet
        // The first half of a surrogate pair has no WinAnsi code and becomes the bullet, and the
        // test above drops the second half, so a pair shows as one bullet.
        const int nCode = u < 0x20 ? 0x20 : CEncoding::GetCodeFromUnicode(&g_winAnsiEncoding, u);
        out += static_cast<char>(nCode < 0 ? 0x95 : nCode);
    }
    return out;
}

// The texts of a note: the parent's title, its subject with the modification date, its contents.
struct SNoteTexts {
    std::string m_title, m_subject, m_contents;
};

// Without a parent, or when no annotation can be made from it, the texts stay empty and
// DrawNoteText then draws nothing for them.
SNoteTexts NoteTextsOf(CDocument* pDocument, CObject* pParent) {
    SNoteTexts texts;
    CAnnotationModel* pRaw = pParent ? CAnnotationModel::CreateFromObject(pParent, pDocument) : nullptr;
    if (!pRaw)
        return texts;
    BSE::CObjectPtr<CAnnotationModel> pModel(pRaw);
    // The smart pointer holds its own reference, so the one that came with CreateFromObject is
    // given up here. pRaw may still be used below for as long as pModel lives.
    pRaw->Release();
    texts.m_contents = WinAnsiNoteText(pModel->GetContents());
    if (pModel->IsMarkup()) {
        // The cast is valid only after IsMarkup; title and subject are read from markup
        // annotations, while contents and date come from any kind.
        const CMarkupAnnotation* pMarkup = static_cast<const CMarkupAnnotation*>(pRaw);
        texts.m_title = WinAnsiNoteText(pMarkup->GetTitle());
        texts.m_subject = WinAnsiNoteText(pMarkup->GetSubject());
    }
    char szDate[40];
    // A date without text adds nothing. Otherwise it follows the subject after four spaces, or
    // stands alone when the subject is empty, so that both share one line of the title bar.
    if (pModel->GetModificationDate().ToText(szDate, sizeof szDate, BSE::CDate::eKindText) > 0) {
        if (!texts.m_subject.empty())
            texts.m_subject += "    ";
        texts.m_subject += szDate;
    }
    return texts;
}

// One line of a note in a standard font at size 10; nothing (traced) without the font.
void DrawNoteText(CImageRenderer& R, CDocument* pDocument, PDF::CResources& resources, const char16_t* szFont,
                  const std::string& text, double x, double y, const PDFDOC::SPaint& paint) {
    if (text.empty())
        return;
    CFont* pFont = pDocument->GetStandardFont(reinterpret_cast<const unsigned short*>(szFont), "WinAnsiEncoding");
    if (!pFont) {
        BSE_TRACE("I", kRendererComponent, "No standard font for a pop-up note text: not drawn");
        return;
    }
    // The text is handed over as a single string operand, as if a content stream had shown it,
    // with x and y as the start of the baseline in the translation part of the text matrix.
    PDF::CContentParserBase::SOperand string;
    string.m_nType = eTokString;
    string.m_string = CString(text.data(), static_cast<int>(text.size()));
    PDFDOC::STextState state;
    state.m_pFont = pFont;
    state.m_dFontSize = 10;
    const PDFDOC::SGraphicsState graphics(pDocument);
    const PDFDOC::SPaint none;
    const PDFDOC::SLineStyle line;
    const PDFDOC::SRenderingParams params;
    R.ShowText(resources, graphics, &string, 1, BSE::CTransformMatrix(1, 0, 0, 1, x, y), state, paint, none, line,
               false, params, 1.0 / 256, 0);
}

// An open pop-up note: title bar in the parent's colour, white body, the parent's title,
// subject with date and contents, border, and the connector to the parent annotation.
void DrawPopupNote(CImageRenderer& R, CDocument* pDocument, CObject* pPopup, int r) {
    CObjectPtr pParent = (*pPopup)["Parent"];
    const BSE::CRect rect = RectOf(pPopup);
    // The note is laid out downwards from its top left corner, so height is negative: the
    // rectangle 100, 200, 300, 350 gives x1 100, top 350, width 200 and height -150. The test
    // below therefore wants a height under 0, and its negated form also refuses NaN.
    const double x1 = rect.x1, top = rect.y2, width = rect.GetWidth(), height = rect.y1 - rect.y2;
    if (!(width > 0) || !(height < 0))
        return;
    PDFDOC::SPaint colour;
    double dGray = 0.5;
    PopupColor(pDocument, pParent.IsNull() ? nullptr : (*pParent)["C"].Get(), colour, dGray);
    PDF::CResources resources{CObjectPtr()};
    PDFDOC::SRenderingParams params;
    const PDFDOC::SPaint none;
    PDFDOC::SLineStyle line;
    // The paint is taken by value, so the alpha set for one fill does not reach the caller's
    // paint, which is used again for the border and the connector.
    auto fill = [&](const BSE::CPath& path, PDFDOC::SPaint paint, double dAlpha) {
        paint.m_dAlpha = dAlpha;
        R.SaveState();
        R.PaintPath(resources, path, paint, false, none, line, false, false, params, 1.0 / 256, 0);
        R.RestoreState();
    };
    auto stroke = [&](const BSE::CPath& path, PDFDOC::SPaint paint, double dWidth) {
        paint.m_dAlpha = 224.0 / 255;
        PDFDOC::SLineStyle style;
        style.m_dLineWidth = dWidth;
        R.SaveState();
        R.PaintPath(resources, path, none, false, paint, style, false, false, params, 1.0 / 256, 0);
        R.RestoreState();
    };
    // These matrices turn the note by r about its top left corner, which stays in place. For 90,
    // the point (x1, top) goes to (-top + x1 + top, x1 + top - x1), which is (x1, top) again.
    BSE::CTransformMatrix m;
    switch (r) {
    case 90:
        m = BSE::CTransformMatrix(0, 1, -1, 0, x1 + top, top - x1);
        break;
    case 180:
        m = BSE::CTransformMatrix(-1, 0, 0, -1, 2 * x1, 2 * top);
        break;
    case 270:
        m = BSE::CTransformMatrix(0, -1, 1, 0, x1 - top, top + x1);
        break;
    default:
        break;
    }
    R.SaveState();
    R.ConcatMatrix(m);
    BSE::CPath bar, body, border;
    // The title bar is the top 24 units. The title has its baseline 10 below the top and the
    // subject 21 below, so both lie in the bar; the contents start at 33, 9 units under it.
    bar.AddRectangle(x1, top, width, -24);
    fill(bar, colour, 234.0 / 255);
    // The texts stay inside the note.
    const SNoteTexts texts = NoteTextsOf(pDocument, pParent.IsNull() ? nullptr : pParent.Get());
    PDFDOC::SPaint barText, bodyText;
    // On a dark bar, gray 0.2 or less, the bar texts turn white; otherwise they are black. The
    // body text is black in either case since the body is white.
    const double dBarText = dGray > 0.2 ? 0 : 1;
    RgbPaint(pDocument, dBarText, dBarText, dBarText, 1, barText);
    RgbPaint(pDocument, 0, 0, 0, 1, bodyText);
    // The inner state carries the clip for texts and body. It ends before the border is stroked,
    // as half of the 2 unit wide border line lies outside the note and would be cut off.
    R.SaveState();
    R.ClipToRectangle(BSE::CRect(x1, top + height, x1 + width, top));
    DrawNoteText(R, pDocument, resources, u"Times-Bold", texts.m_title, x1 + 2, top - 10, barText);
    DrawNoteText(R, pDocument, resources, u"Times-Roman", texts.m_subject, x1 + 2, top - 21, barText);
    // The body takes what the bar leaves: with height -150 it runs from top - 24 down by 126 units
    // to top - 150.
    body.AddRectangle(x1, top - 24, width, height + 24);
    PDFDOC::SPaint white;
    RgbPaint(pDocument, 1, 1, 1, 1, white);
    fill(body, white, 224.0 / 255);
    DrawNoteText(R, pDocument, resources, u"Times-Roman", texts.m_contents, x1 + 2, top - 33, bodyText);
    R.RestoreState();
    PDFDOC::SPaint borderPaint = colour;
    // A nearly white colour would not show against a white page, so the border and the connector
    // become light gray. The default yellow, at 0.89, is just below the limit and keeps its
    // colour.
    if (dGray > 0.9)
        RgbPaint(pDocument, 224.0 / 255, 224.0 / 255, 224.0 / 255, 1, borderPaint);
    border.AddRectangle(x1, top, width, height);
    stroke(border, borderPaint, 2);
    // This drops the turn of the note, so the connector below is drawn in plain page coordinates,
    // the ones the parent's rectangle is given in.
    R.RestoreState();
    // The connector from the note's nearest corner to the parent's.
    if (pParent.IsNull())
        return;
    const BSE::CRect M = RectOf(pParent.Get());
    BSE::CTransformMatrix inverse = m;
    double w2 = width, h2 = height;
    if (inverse.Invert())
        inverse.TransformPoint(w2, h2);
    // Each pair holds a coordinate of the note and one of the parent; the pair with the smallest
    // gap wins, and the first one on a tie. For a note from 100 to 300 and a parent from 400 to
    // 420 the gaps are 300, 320, 100 and 120, so the line runs from 300 to 400.
    auto nearest = [](const double pairs[4][2]) {
        int best = 0;
        for (int i = 1; i < 4; ++i)
            if (std::fabs(pairs[i][0] - pairs[i][1]) < std::fabs(pairs[best][0] - pairs[best][1]))
                best = i;
        return best;
    };
    const double xs[4][2] = {{x1, M.x1}, {x1, M.x2}, {x1 + w2, M.x1}, {x1 + w2, M.x2}};
    const double ys[4][2] = {{top, M.y1}, {top, M.y2}, {top + h2, M.y1}, {top + h2, M.y2}};
    // x and y are chosen independently of each other. Together they still name a corner of each
    // rectangle, because both values of a pair are edges.
    const int bx = nearest(xs), by = nearest(ys);
    BSE::CPath connector;
    connector.MoveTo(xs[bx][0], ys[by][0]);
    connector.LineTo(xs[bx][1], ys[by][1]);
    stroke(connector, borderPaint, 1);
}

} // namespace

// What a page rendered in slices keeps between BeginPage and EndPage. m_pParser stays null for a
// page without contents, and ContinuePage then answers false at once.
struct CImageRendererDocument::SPageJob {
    int m_nRotation = 0;
    CPage m_page;
    double m_aPlacement[4] = {0, 0, 0, 0};
    BSE::CObjectPtr<CImageRenderer> m_pRenderer;
    std::unique_ptr<PDFDOC::CContentStreamParser> m_pParser;
    BSE::CObjectPtr<IByteStream> m_pContents;
};

// Works without a job too, as deleting null does nothing. BeginPage calls it first, so a page that
// was begun and not ended is dropped there.
void CImageRendererDocument::ReleasePageJob() {
    delete m_pJob;
    m_pJob = nullptr;
}

// Marks the form objects of the document's stamps with kStampTag as their user data. It is called
// while the page renderer is set up, so the marks are in place before any page content is parsed.
void CImageRendererDocument::TagStamps() {
    if (m_bStampsTagged || !m_pDocument)
        return;
    // Set before the look-up, so a document without stamps is searched one time and not again for
    // each page.
    m_bStampsTagged = true;
    CObjectPtr pCatalog = m_pDocument->GetCatalog();
    if (pCatalog.IsNull())
        return;
    CObjectPtr pInfo = (*pCatalog)["PieceInfo"];
    CObjectPtr pEntry = pInfo.IsNull() ? CObjectPtr() : (*pInfo)[PDF::kPieceInfoKey];
    CObjectPtr pPrivate = pEntry.IsNull() ? CObjectPtr() : (*pEntry)["Private"];
    CObjectPtr pStamps = pPrivate.IsNull() ? CObjectPtr() : (*pPrivate)["Stamps"];
    if (pStamps.IsNull())
        return;
    // A stamp entry's forms: "X", and "X<page>" for a stamp made per page.
    auto tagForms = [](CObjectPtr pStamp) {
        if (pStamp.IsNull() || !pStamp->IsDictionary())
            return;
        for (int i = pStamp->GetBegin(); i != pStamp->GetEnd(); i = pStamp->GetNext(i)) {
            const char* szKey = pStamp->GetKey(i);
            // Accepts "X" and "X" followed by digits up to the end of the key: "X" and "X12" pass,
            // "XObject" does not, because the run of digits after the X is shorter than the rest
            // of the key.
            if (szKey == nullptr || szKey[0] != 'X' || std::strspn(szKey + 1, "0123456789") != std::strlen(szKey + 1))
                continue;
            CObjectPtr pX = pStamp->GetValue(i);
            if (!pX.IsNull())
                pX->SetUserData(reinterpret_cast<void*>(kStampTag));
        }
    };
    // The stamper keeps a dictionary from stamp name to entry; an array of entries is read too.
    if (pStamps->IsDictionary()) {
        for (int i = pStamps->GetBegin(); i != pStamps->GetEnd(); i = pStamps->GetNext(i))
            tagForms(pStamps->GetValue(i));
    } else if (pStamps->IsArray()) {
        const int n = pStamps->GetSize();
        for (int i = 0; i < n; ++i)
            tagForms((*pStamps)[i]);
    }
}

// Answers a renderer whose state already maps and clips page space to the raster, or null when the
// page has no area or the raster cannot be made. nRotation receives the final angle in 0..359 and
// placement the page's size as shown, with its origin at 0, 0.
BSE::CObjectPtr<CImageRenderer> CImageRendererDocument::CreatePageRenderer(CPage& page, int nStepwise,
                                                                           int& nRotation, double placement[4],
                                                                           BSE::CRect& region) {
    BSE::CObjectPtr<CImageRenderer> pRenderer;
    if (!m_pDocument || !m_pParams || page.IsNull())
        return pRenderer;
    CImageRendererParams& p = *m_pParams;
    // Render flag 0x20 switches the colour management's black-point compensation off. Its
    // cached transforms are kept per setting, and the engine's transforms are cached per
    // setting too, so that transforms borrowed on earlier pages stay valid.
    if (DOC::CCMS* pCMS = m_pDocument->GetCMS(false))
        pCMS->SetBlackPointCompensation((p.GetRenderFlags() & eRenderNoColorManagement) == 0);
    const BSE::CRect box = PageBoxOf(page, p.m_nPageBox);
    const double W = box.GetWidth(), H = box.GetHeight();
    int n = NormalizeAngle(page.GetRotate());
    // Here g is the height and h the width of the page as its own rotation shows it. After the
    // branches below, g is the width and h the height of the output. For a 595 by 842 page without
    // rotation, g starts as 842 and h as 595.
    double g = (n == 90 || n == 270) ? W : H;
    double h = (n == 90 || n == 270) ? H : W;
    // Orientation 2 gives an upright page: a wide one is turned by 270, and leaving out the swap
    // exchanges its sides. A page that is upright already is just swapped back to width and
    // height.
    if (p.m_nOrientation == 2) {
        if (h > g)
            n += 270;
        else
            std::swap(g, h);
    } else if (p.m_nOrientation == 3 && h < g) {
        // Orientation 3 gives a wide page: the 595 by 842 page gets n = 90 and a size of 842 by
        // 595. A page that is wide already falls through to the next branch and keeps its
        // rotation.
        n += 90;
    } else if (p.m_nOrientation != 0) {
        std::swap(g, h);
    } else {
        // Orientation 0 ignores the page's own rotation and shows the box as it is stored.
        n = 0;
        g = W;
        h = H;
    }
    // The sum can pass 360, so it is reduced again for the switch below: a page rotated by 270
    // that orientation 2 turns by another 270 comes to 540, which is 180.
    n = NormalizeAngle(n + p.m_nExtraRotation);
    placement[0] = 0;
    placement[1] = 0;
    placement[2] = g;
    placement[3] = h;
    const BSE::CRect place(0, 0, g, h);
    int Wp = 0, Hp = 0;
    p.ComputeBitmapSize(place, Wp, Hp);
    double ox = 0, oy = 0;
    p.ComputePlacement(place, region, ox, oy);
    const double rw = region.GetWidth(), rh = region.GetHeight();
    // rw and rh are divisors in the device matrix below. The negated comparisons refuse NaN as
    // well as zero and negative sizes.
    if (Wp <= 0 || Hp <= 0 || !(rw > 0) || !(rh > 0)) {
        BSE_TRACE("E", kPageComponent, "The page has no area to render");
        return pRenderer;
    }

    BSE::CBasicMap memo;
    CObjectPtr pPageObject = page.GetObjectPtr();
    bool bTransparency = UsesTransparency(memo, pPageObject.Get());
    // When the page is rendered in one go, the presence of annotations counts as transparency,
    // since they are painted over the content. In slices this is left to RenderAnnotations, which
    // calls SetOpaque(0) before it draws them.
    if (!bTransparency && nStepwise != 1) {
        CObjectPtr pAnnots = (*pPageObject)["Annots"];
        bTransparency = !pAnnots.IsNull() && pAnnots->IsArray() && pAnnots->GetSize() > 0;
    }
    const int t = p.GetColorType();
    // Colour types 4, 9 and 10 get a CMYK raster and the rest an RGB one, gray output included.
    CColorSpace* pSpace = m_pDocument->GetStandardColorSpace((t == 4 || t == 9 || t == 10) ? 2 : 1);
    int nNonKnockout = 1;
    // The page group is read only for a page that counts as transparent. Its colour space replaces
    // the one chosen above, so the raster can have four components even when RGB output was asked
    // for; CopyToTarget converts for that reason.
    if (bTransparency) {
        CObjectPtr pGroup = page.GetGroup();
        if (!pGroup.IsNull() && pGroup->IsDictionary()) {
            CObjectPtr pCS = (*pGroup)["CS"];
            if (!pCS.IsNull()) {
                if (CColorSpace* pGroupSpace = CreateColorSpace(m_pDocument, pCS.Get()))
                    pSpace = pGroupSpace;
                else
                    BSE_TRACE("D", kPageComponent, "Invalid group color space");
            }
            CObjectPtr pK = (*pGroup)["K"];
            if (!pK.IsNull() && pK->IsBoolean() && pK->GetBooleanValue())
                nNonKnockout = 0;
        }
    }
    // Scales region units to pixels, with the offsets scaled alike: a region 200 wide on 800
    // pixels gives 4 pixels a unit, and ox = 10 moves the page by 40 pixels.
    const BSE::CTransformMatrix device(Wp / rw, 0, 0, Hp / rh, ox * Wp / rw, oy * Hp / rh);
    try {
        CreateImageRenderer(pRenderer, this, pSpace, region, device, 0, nNonKnockout, bTransparency ? 0 : 1, 0, Wp,
                            Hp, nullptr, 0, 0);
    } catch (...) {
        pRenderer = nullptr;
    }
    if (!pRenderer.Get() || !pRenderer->GetSurface() || !pRenderer->GetSurface()->GetData()) {
        ReportPageMemory(m_pDocument);
        return BSE::CObjectPtr<CImageRenderer>();
    }
    pRenderer->SetThreshold(p.m_nThreshold);
    pRenderer->SaveState();
    // Each turn includes the shift that brings the box back to the origin. For 90, x becomes y and
    // y becomes W - x: with a 595 by 842 box, (0, 0) goes to (0, 595) and (595, 842) to (842, 0).
    switch (n) {
    case 90:
        pRenderer->ConcatMatrix(BSE::CTransformMatrix(0, -1, 1, 0, 0, W));
        break;
    case 180:
        pRenderer->ConcatMatrix(BSE::CTransformMatrix(-1, 0, 0, -1, W, H));
        break;
    case 270:
        pRenderer->ConcatMatrix(BSE::CTransformMatrix(0, 1, -1, 0, H, 0));
        break;
    default:
        break;
    }
    // Concatenated last, this acts on page coordinates first and moves the box's corner to 0, 0,
    // as the turns above expect. The clip after it can then be given as the box itself, in page
    // space.
    pRenderer->ConcatMatrix(BSE::CTransformMatrix(1, 0, 0, 1, -box.x1, -box.y1));
    pRenderer->ClipToRectangle(box);
    if (p.m_bOmitStamps)
        TagStamps();
    nRotation = n;
    return pRenderer;
}

BSE::CObjectPtr<CImageRenderer> CImageRendererDocument::RenderPage(CPage& page, bool bFlattenRowByRow) {
    int nRotation = 0;
    double placement[4];
    BSE::CRect region;
    BSE::CObjectPtr<CImageRenderer> pRenderer = CreatePageRenderer(page, 0, nRotation, placement, region);
    if (!pRenderer.Get())
        return pRenderer;
    CObjectPtr pResources = page.GetResourcesDict();
    BSE::CObjectPtr<CImageRendererResources> pWrapper(new CImageRendererResources(pResources.Get()));
    pRenderer->SetResources(pWrapper.Get());
    pRenderer->SaveState();
    BSE::CObjectPtr<IByteStream> pContents = page.GetContents();
    if (pContents.Get()) {
        PDFDOC::CContentStreamParser parser(m_pDocument, pContents.Get(), pResources.Get(), nullptr, true);
        parser.Parse(pRenderer.Get(), PDFDOC::CContentStreamParser::eFreshTextState);
    }
    // Brings the state stack back to the level set up by CreatePageRenderer, with the page matrix
    // and clip, even when the content left saves open. The annotations are placed relative to that
    // level.
    pRenderer->SetTopIndex(1);
    // Needed even when annotations are switched off, because it also flattens the raster onto
    // white.
    RenderAnnotations(pRenderer.Get(), page, false, nRotation, placement, region, bFlattenRowByRow);
    return pRenderer;
}

// Page numbers start at 1. The answer is 1 only when the renderer was made and the image could be
// taken from it.
int CImageRendererDocument::RenderPageToImage(CRendererImage* pImage, int nPage) {
    if (!pImage || !m_pDocument || nPage < 1 || nPage > m_pDocument->GetPageCount())
        return 0;
    BSE_TRACE("D", kRendererComponent, "Rendering page %d.", nPage);
    CPage page = m_pDocument->GetPage(nPage);
    BSE::CObjectPtr<CImageRenderer> pRenderer = RenderPage(page);
    return pRenderer.Get() && pRenderer->GetImage(pImage) ? 1 : 0;
}

int CImageRendererDocument::RenderPageToCodec(CCodec* pCodec, int nPage) {
    if (!pCodec || !m_pDocument || nPage < 1 || nPage > m_pDocument->GetPageCount())
        return 0;
    BSE_TRACE("D", kRendererComponent, "Rendering page %d.", nPage);
    CPage page = m_pDocument->GetPage(nPage);
    // Same path as RenderPageToImage, except that it asks for flattening row by row.
    BSE::CObjectPtr<CImageRenderer> pRenderer = RenderPage(page, true);
    return pRenderer.Get() && pRenderer->WriteImage(pCodec) ? 1 : 0;
}

// Cuts the wanted rectangle to the target and writes the region into *m_pParams, where
// CreatePageRenderer finds it; the values stay there after the call. An empty rectangle answers
// eRegionDone, which callers treat as success with nothing to draw, while a missing target or a
// bad page number is a failure.
int CImageRendererDocument::SetUpRegion(int nPage, int nRotation, const BSE::CRect& region, CRendererImage* pTarget,
                                        int& x, int& y, int& w, int& h, int nColorType) {
    if (!pTarget)
        return eRegionFailed;
    const int TW = pTarget->m_nWidth, TH = pTarget->m_nHeight;
    if (h < 0 || TW <= 0 || TH <= 0)
        return eRegionDone;
    // x and y are limited before w and h, whose limits depend on them: in a target 100 wide, x =
    // 90 and w = 50 leave w = 10.
    x = x < 0 ? 0 : std::min(x, TW - 1);
    y = y < 0 ? 0 : std::min(y, TH - 1);
    w = w < 0 ? 0 : std::min(w, TW - x);
    h = std::min(h, TH - y);
    if (w <= 0 || h <= 0)
        return eRegionDone;
    if (!m_pDocument || !m_pParams || nPage < 1 || nPage > m_pDocument->GetPageCount())
        return eRegionFailed;
    CImageRendererParams& p = *m_pParams;
    p.SetBitsPerPixel(32);
    p.m_nPixelWidth = w;
    p.m_nPixelHeight = h;
    p.SetColorType(nColorType);
    p.m_dRegionX = region.x1;
    p.m_dRegionY = region.y1;
    p.m_dRegionWidth = region.GetWidth();
    p.m_dRegionHeight = region.GetHeight();
    p.m_nExtraRotation = nRotation;
    p.m_bFit = false;
    p.m_bKeepAspectRatio = false;
    BSE_TRACE("D", kRendererComponent, "Rendering page %d.", nPage);
    return eRegionReady;
}

// Copies the raster's top left part to (x, y) in the target; target pixels beyond the raster's
// size are left as they were. pOrder gives the byte position in a pixel of alpha, red, green and
// blue: 0, 1, 2, 3 writes ARGB bytes and 3, 2, 1, 0 writes BGRA.
bool CImageRendererDocument::CopyToTarget(CImageRenderer* pRenderer, CRendererImage* pTarget, int x, int y, int w,
                                          int h, const int* pOrder) {
    const REN::CTransparentSurface* pSurface = pRenderer ? pRenderer->GetSurface() : nullptr;
    if (!pSurface || !pSurface->GetData() || !pTarget || !pTarget->m_pPixels)
        return false;
    const int nComponents = pSurface->GetComponentCount();
    const int nSample = pSurface->GetSampleSize();
    const int SH = pSurface->GetHeight();
    const int nRows = std::min(h, SH), nColumns = std::min(w, pSurface->GetWidth());
    DOC::CColorTransform* pTransform = nullptr;
    // A four-component raster needs the colour management's transform to RGB; without it nothing
    // is written to the target.
    if (nComponents == 4) {
        DOC::CCMS* pCMS = m_pDocument ? m_pDocument->GetCMS(false) : nullptr;
        pTransform = pCMS ? pCMS->GetCMYKToPackedRGBTransform() : nullptr;
        if (!pTransform)
            return false;
    }
    std::unique_ptr<unsigned char[]> row(new unsigned char[static_cast<size_t>(nColumns) * 4 + 4]);
    std::unique_ptr<unsigned char[]> rgb(new unsigned char[static_cast<size_t>(nColumns) * 3 + 3]);
    for (int k = 0; k < nRows; ++k) {
        // The raster's rows run from the bottom up and the target's from the top down, so target
        // row 0 takes raster row SH - 1.
        const unsigned char* pIn = pSurface->GetRow(SH - 1 - k);
        unsigned char* pOut = pTarget->m_pPixels + static_cast<size_t>(y + k) * pTarget->m_nStride +
                              static_cast<size_t>(x) * 4;
        if (nComponents == 4) {
            for (int i = 0; i < nColumns; ++i)
                for (int c = 0; c < 4; ++c)
                    row[static_cast<size_t>(i) * 4 + c] =
                        static_cast<unsigned char>(255 - pIn[static_cast<size_t>(i) * nSample + 2 + c]);
            if (!pTransform->Transform(row.get(), rgb.get(), static_cast<size_t>(nColumns)))
                return false;
        } else {
            for (int i = 0; i < nColumns; ++i) {
                const unsigned char* s = pIn + static_cast<size_t>(i) * nSample + 2;
                unsigned char* d = rgb.get() + static_cast<size_t>(i) * 3;
                if (nComponents >= 3) {
                    d[0] = s[0];
                    d[1] = s[1];
                    d[2] = s[2];
                } else {
                    // With fewer than three components the first one is gray and is repeated for
                    // red, green and blue.
                    d[0] = d[1] = d[2] = s[0];
                }
            }
        }
        for (int i = 0; i < nColumns; ++i, pOut += 4) {
            const unsigned char* d = rgb.get() + static_cast<size_t>(i) * 3;
            // Alpha is written as opaque, the raster having been flattened onto white before. The
            // mask with 3 keeps a wrong order value inside the pixel.
            pOut[pOrder[0] & 3] = 255;
            pOut[pOrder[1] & 3] = d[0];
            pOut[pOrder[2] & 3] = d[1];
            pOut[pOrder[3] & 3] = d[2];
        }
    }
    return true;
}

bool CImageRendererDocument::RenderPageRegion(int nPage, int nRotation, const BSE::CRect& region, int x, int y,
                                              int nWidth, int nHeight, CRendererImage* pTarget,
                                              const int* pChannelOrder) {
    static const int kDefaultOrder[4] = {0, 1, 2, 3};
    int w = nWidth, h = nHeight;
    const int nSetUp = SetUpRegion(nPage, nRotation, region, pTarget, x, y, w, h, 3);
    // An empty target rectangle counts as done and answers true without rendering.
    if (nSetUp != eRegionReady)
        return nSetUp == eRegionDone;
    CPage page = m_pDocument->GetPage(nPage);
    BSE::CObjectPtr<CImageRenderer> pRenderer = RenderPage(page);
    if (!pRenderer.Get())
        return false;
    CopyToTarget(pRenderer.Get(), pTarget, x, y, w, h, pChannelOrder ? pChannelOrder : kDefaultOrder);
    return true;
}

// Starts a page to be rendered in slices: call ContinuePage until it answers false, then EndPage,
// which draws the annotations and fills the target. An empty target rectangle answers true without
// a job, and the later calls then answer false.
bool CImageRendererDocument::BeginPage(int nPage, int nRotation, const BSE::CRect& region, int x, int y,
                                       int nWidth, int nHeight, CRendererImage* pTarget, const int* pChannelOrder) {
    ReleasePageJob();
    // With the size at 0, ContinuePage refuses to run until a new page has been set up.
    m_nTargetWidth = m_nTargetHeight = 0;
    int w = nWidth, h = nHeight;
    const int nSetUp = SetUpRegion(nPage, nRotation, region, pTarget, x, y, w, h, 2);
    if (nSetUp != eRegionReady)
        return nSetUp == eRegionDone;
    // EndPage writes through this stored image description, not through pTarget, which is not used
    // again after this call.
    m_target = *pTarget;
    for (int i = 0; i < 4; ++i)
        m_aChannelOrder[i] = pChannelOrder ? pChannelOrder[i] : i;
    m_nTargetX = x;
    m_nTargetY = y;
    m_nTargetWidth = w;
    m_nTargetHeight = h;
    m_nPage = nPage;
    // Held locally until it is complete, so an early return frees it and leaves m_pJob null.
    std::unique_ptr<SPageJob> pJob(new SPageJob);
    pJob->m_page = m_pDocument->GetPage(nPage);
    BSE::CRect pageRegion;
    pJob->m_pRenderer = CreatePageRenderer(pJob->m_page, 1, pJob->m_nRotation, pJob->m_aPlacement, pageRegion);
    if (!pJob->m_pRenderer.Get())
        return false;
    CObjectPtr pResources = pJob->m_page.GetResourcesDict();
    BSE::CObjectPtr<CImageRendererResources> pWrapper(new CImageRendererResources(pResources.Get()));
    pJob->m_pRenderer->SetResources(pWrapper.Get());
    pJob->m_pRenderer->SaveState();
    pJob->m_pContents = pJob->m_page.GetContents();
    bool bBegun = true;
    if (pJob->m_pContents.Get()) {
        pJob->m_pParser.reset(
            new PDFDOC::CContentStreamParser(m_pDocument, pJob->m_pContents.Get(), pResources.Get(), nullptr, true));
        bBegun = pJob->m_pParser->BeginParse(pJob->m_pRenderer.Get(), PDFDOC::CContentStreamParser::eFreshTextState);
    }
    // The job is kept whatever BeginParse answered, so EndPage can still deliver the annotations
    // and what was drawn.
    m_pJob = pJob.release();
    return bBegun;
}

// True means that content is left and the call should be repeated. Without a job, or for a page
// without contents, it answers false and the caller can go on to EndPage.
bool CImageRendererDocument::ContinuePage() {
    if (m_nTargetWidth <= 0 || m_nTargetHeight <= 0 || !m_pJob || !m_pJob->m_pRenderer.Get() ||
        !m_pJob->m_pParser)
        return false;
    return !m_pJob->m_pParser->ParseWithTimeout();
}

bool CImageRendererDocument::EndPage() {
    if (!m_pJob || !m_pJob->m_pRenderer.Get() || !m_pParams)
        return false;
    BSE::CRect region;
    double ox = 0, oy = 0;
    const BSE::CRect place(m_pJob->m_aPlacement[0], m_pJob->m_aPlacement[1], m_pJob->m_aPlacement[2],
                           m_pJob->m_aPlacement[3]);
    m_pParams->ComputePlacement(place, region, ox, oy);
    // This second reference keeps the renderer and its raster alive when the job is released
    // below, before the copy.
    BSE::CObjectPtr<CImageRenderer> pRenderer = m_pJob->m_pRenderer;
    pRenderer->SetTopIndex(1);
    RenderAnnotations(pRenderer.Get(), m_pJob->m_page, true, m_pJob->m_nRotation, m_pJob->m_aPlacement, region);
    ReleasePageJob();
    CopyToTarget(pRenderer.Get(), &m_target, m_nTargetX, m_nTargetY, m_nTargetWidth, m_nTargetHeight,
                 m_aChannelOrder);
    // Clears the stored description, so nothing written later can go through it to the caller's
    // pixels.
    m_target = CRendererImage();
    return true;
}

// Draws the appearance streams of the visible annotations in array order, then the open pop-up
// notes on top, reports unsupported features and flattens the raster. Both ways of rendering end
// here, after the page content.
void CImageRendererDocument::RenderAnnotations(CImageRenderer* pRenderer, CPage& page, bool bStepwise,
                                               int nRotation, const double placement[4],
                                               const BSE::CRect& region, bool bFlattenRowByRow) {
    (void)placement;
    if (!pRenderer || !m_pDocument || !m_pParams)
        return;
    const CImageRendererParams& p = *m_pParams;
    const uint32_t nFlags = p.GetRenderFlags();
    if (!(nFlags & eRenderNoAnnotations)) {
        CObjectPtr pPageObject = page.GetObjectPtr();
        CObjectPtr pAnnots = pPageObject.IsNull() ? CObjectPtr() : (*pPageObject)["Annots"];
        const int nAnnots = !pAnnots.IsNull() && pAnnots->IsArray() ? pAnnots->GetSize() : 0;
        // Slices set the raster up without counting annotations as transparency, so this has to be
        // switched before the first one is drawn.
        if (bStepwise && nAnnots > 0)
            pRenderer->SetOpaque(0);
        bool bNeedAppearances = false;
        CObjectPtr pCatalog = m_pDocument->GetCatalog();
        CObjectPtr pForm = pCatalog.IsNull() ? CObjectPtr() : (*pCatalog)["AcroForm"];
        CObjectPtr pNeed = pForm.IsNull() ? CObjectPtr() : (*pForm)["NeedAppearances"];
        if (!pNeed.IsNull() && pNeed->IsBoolean())
            bNeedAppearances = pNeed->GetBooleanValue();
        // The visible part of the page: the region brought back from display orientation.
        BSE::CRect visible = PageBoxOf(page, p.m_nPageBox);
        (void)region;
        // Open notes are collected and drawn after the loop, so that annotations later in the
        // array cannot cover them.
        std::vector<CObjectPtr> popups;
        for (int i = 0; i < nAnnots; ++i) {
            CObjectPtr pDict = (*pAnnots)[i];
            if (pDict.IsNull() || !pDict->IsDictionary())
                continue;
            CAnnotationModel* pRaw = CAnnotationModel::CreateFromObject(pDict.Get(), m_pDocument);
            if (!pRaw)
                continue;
            BSE::CObjectPtr<CAnnotationModel> pAnnotation(pRaw);
            pRaw->Release();
            // Applies only when pop-up notes are asked for: an open one is kept for later and a
            // closed one is skipped. Without the flag a pop-up is handled like other annotations.
            if ((nFlags & eRenderPopupNotes) && pAnnotation->IsPopup()) {
                CObjectPtr pOpen = (*pDict)["Open"];
                if (!pOpen.IsNull() && pOpen->IsBoolean() && pOpen->GetBooleanValue())
                    popups.push_back(pDict);
                continue;
            }
            if (!pAnnotation->IsVisible((nFlags & eRenderNoOptionalContentView) != 0))
                continue;
            BSE::CRect shown;
            if (!IntersectRect(pAnnotation->GetRect(), visible, shown))
                continue;
            const char* szState = pAnnotation->GetAppearanceState();
            CObjectPtr pAppearance = pAnnotation->GetAppearance(0, szState);
            // An appearance is built when there is none, and rebuilt for text and choice fields
            // when the form sets NeedAppearances, since the stored one may not match the field's
            // value.
            if (pAppearance.IsNull() || (pAnnotation->IsTextOrChoiceField() && bNeedAppearances)) {
                pAnnotation->CreateAppearance(0, szState, false);
                pAppearance = pAnnotation->GetAppearance(0, szState);
            }
            if (pAppearance.IsNull() || !pAppearance->IsStream())
                continue;
            BSE::CTransformMatrix M, A;
            BSE::CRect effective;
            ComputeAppearanceMatrix(M, pAppearance.Get(), pAnnotation->GetRect(), NormalizeAngle(page.GetRotate()),
                                    pAnnotation->GetFlags(), A, effective);
            CObjectPtr pBBox = (*pAppearance)["BBox"];
            BSE::CRect bbox;
            if (!pBBox.IsNull() && pBBox->IsArray() && pBBox->GetSize() >= 4) {
                double v[4];
                for (int k = 0; k < 4; ++k) {
                    CObjectPtr pValue = (*pBBox)[k];
                    v[k] = pValue.IsNull() ? 0 : pValue->GetRealValue();
                }
                bbox = BSE::CRect(v[0], v[1], v[2], v[3]);
            }
            // No RestoreState matches this; the SetTopIndex at the end of the loop body undoes the
            // matrix and the clip, along with saves the appearance's content leaves open.
            pRenderer->SaveState();
            // The matrix comes before the clip because BBox is given in the appearance's own
            // space.
            pRenderer->ConcatMatrix(A);
            pRenderer->ClipToRectangle(bbox);
            BSE::CObjectPtr<IByteStream> pContent(pAppearance->OnGetDecodedStream());
            if (pContent.Get()) {
                if (p.m_bHighlightFormFields && pAnnotation->IsWidget()) {
                    // Bit value 2 of the field flags marks a required field, which has its own
                    // highlight colour. Components the colour lacks stay 0.
                    const DOC::CColorValue& color = (pAnnotation->GetFieldFlags() & 2)
                                                        ? p.m_requiredFieldHighlightColor
                                                        : p.m_fieldHighlightColor;
                    double rgb[3] = {0, 0, 0};
                    for (int c = 0; c < 3 && c < color.m_nCount; ++c)
                        rgb[c] = color.m_aComponents[c];
                    const std::string rewritten = HighlightAppearanceContent(pContent.Get(), rgb, bbox);
                    pContent = new BSE::CMemoryStream(rewritten.data(), rewritten.size());
                }
                CObjectPtr pResources = (*pAppearance)["Resources"];
                BSE::CObjectPtr<CImageRendererResources> pWrapper(new CImageRendererResources(pResources.Get()));
                pRenderer->SetResources(pWrapper.Get());
                PDFDOC::CContentStreamParser parser(m_pDocument, pContent.Get(), pResources.Get(), nullptr, true);
                parser.Parse(pRenderer, PDFDOC::CContentStreamParser::eFreshTextState);
            }
            pRenderer->SetTopIndex(1);
        }
        // The turn added to the page's own rotation: a page with a rotation of 90 shown at 0 gives
        // -90, so r is 270.
        const int r = NormalizeAngle(nRotation - page.GetRotate());
        for (const CObjectPtr& pPopup : popups)
            DrawPopupNote(*pRenderer, m_pDocument, pPopup.Get(), r);
        // Goes back below the page's matrix and clip before the flattening.
        pRenderer->SetTopIndex(0);
    }
    if (const uint32_t nBits = pRenderer->GetUnsupportedFeatures()) {
        BSE_TRACE("I", kRendererComponent, "Unsupported features 0x%x", nBits);
        // Bits above the six texts appear in the hexadecimal mask only.
        for (int b = 0; b < 6; ++b)
            if (nBits & (1u << b))
                BSE_TRACE("I", kRendererComponent, "%s", kUnsupportedTexts[b]);
    }
    pRenderer->FlattenOntoWhite(bFlattenRowByRow);
}

} // namespace PDF
