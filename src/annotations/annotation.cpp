/*
 * Keeps the in-memory state of annotations: property setters, appearance streams by kind and
 * state, and rectangle geometry. Setters change decoded members and raise the modified flag, which
 * NeedsStore consults. Those that go through MarkChanged also copy the date-tracking flag into the
 * edited flag, and SetPage reads both flags to decide whether a markup annotation gets a new
 * modification date. Subclass constructors replace the default border and flags where their
 * subtype needs others, and geometry changes reach subclasses through the virtual SetRect.
 */
#include "annotations/annotation.h"

#include "base/trace.h"
#include "pdf/creator/creator.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "pdf/objects/dictionary.h"
#include "text/fonts/font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace PDF {

namespace {

// Indexed by EAnnotationType, so both lists must keep the same order: "Link" is entry 2 and
// eAnnotLink is 2. Entry 0 is null for the unknown type.
const char* const kTypeNames[] = {
    nullptr, "Text", "Link", "FreeText", "Line", "Square", "Circle", "Polygon", "PolyLine",
    "Highlight", "Underline", "Squiggly", "StrikeOut", "Stamp", "Caret", "Ink", "Popup",
    "FileAttachment", "Sound", "Movie", "Widget", "Screen", "PrinterMark", "TrapNet", "Watermark",
    "3D",
};

// Indexed by standard-font number. Entry 4, "Helv", is the font a new free text annotation starts
// with.
const char* const kStandardResourceNames[] = {
    "Cour", "CoBo", "CoBO", "CoOb", "Helv", "HeBo", "HeBO", "HeOb", "Symb", "TiBo", "TiBI", "TiIt",
    "TiRo", "ZaDb",
};

// Texts compare as text strings (bytes, else UTF-16 forms).
bool SetText(CTextString& member, const CString& value) {
    CTextString text(value);
    if (member == text)
        return false;
    member = text;
    return true;
}

// Transforms all four corners and takes their extremes, because two opposite corners are not
// enough once the matrix rotates. A quarter turn that maps (x, y) to (-y, x) takes 0 0 10 20 to
// -20 0 0 10.
BSE::CRect TransformedBox(const BSE::CRect& r, const BSE::CTransformMatrix& m) {
    double xy[8] = {r.x1, r.y1, r.x2, r.y1, r.x2, r.y2, r.x1, r.y2};
    m.TransformPoints(xy, 4);
    double x1 = xy[0], y1 = xy[1], x2 = xy[0], y2 = xy[1];
    for (int i = 1; i < 4; ++i) {
        x1 = std::min(x1, xy[2 * i]), x2 = std::max(x2, xy[2 * i]);
        y1 = std::min(y1, xy[2 * i + 1]), y2 = std::max(y2, xy[2 * i + 1]);
    }
    return BSE::CRect(x1, y1, x2, y2);
}

} // namespace

int GetAnnotationTypeFromName(const char* szSubtype) {
    if (szSubtype == nullptr)
        return eAnnotUnknown;
    // The search starts at 1, since entry 0 is null and must not reach strcmp.
    for (int i = 1; i <= eAnnot3D; ++i)
        if (std::strcmp(kTypeNames[i], szSubtype) == 0)
            return i;
    return eAnnotUnknown;
}

const char* GetStandardFontResourceName(int nIndex) {
    return nIndex >= 0 && nIndex < 14 ? kStandardResourceNames[nIndex] : nullptr;
}

// Gives each annotation a plain border at first; constructors of subtypes that use a border style
// put a CAnnotBorderStyle in its place.
CAnnotationModel::CAnnotationModel(const char* szSubtype) : m_subtype(szSubtype) {
    m_pBorder = new CAnnotBorder(this);
}

void CAnnotationModel::SetContents(const CString& contents) {
    if (SetText(m_contents, contents))
        MarkChanged();
}

const char* CAnnotationModel::GetAppearanceState() const {
    return m_bHasState ? m_state.GetString() : nullptr;
}

void CAnnotationModel::SetAppearanceState(const char* szState) {
    bool bHas = szState != nullptr;
    // Nothing changes when the state is absent before and after, or present with the same name.
    // The flag is compared first, so a null name is never compared with the stored one.
    if (bHas == m_bHasState && (!bHas || m_state == szState))
        return;
    m_bHasState = bHas;
    m_state = szState;
    MarkChanged();
}

void CAnnotationModel::SetColor(const DOC::CColorValue& color) {
    if (color == m_color)
        return;
    m_color = color;
    MarkChanged();
}

bool CAnnotationModel::SetRect(const BSE::CRect& rect) {
    SetRectValue(rect);
    return true;
}

// The fallback for subtypes without a generator of their own: it traces the request, stores
// nothing and answers false.
bool CAnnotationModel::CreateAppearance(int nKind, const char* szState, bool) {
    BSE::CTracer::Global().Trace("I", "PDF annotation", "Creating the appearance of a %s annotation (kind %d, state %s) is not available.",
                                 m_subtype.GetString(), nKind, szState != nullptr ? szState : "none");
    return false;
}

void CAnnotationModel::SetRectValue(const BSE::CRect& rect) {
    BSE::CRect r(rect.x1, rect.y1, rect.x2, rect.y2);
    if (r.x1 == m_rect.x1 && r.y1 == m_rect.y1 && r.x2 == m_rect.x2 && r.y2 == m_rect.y2)
        return;
    m_rect = r;
    MarkChanged();
}

// A null page detaches the annotation but keeps the document it already had, which the colour
// space lookups still need.
void CAnnotationModel::SetPage(CPage_new* pPage) {
    m_pPage = pPage;
    if (pPage != nullptr && pPage->GetDocument() != nullptr)
        m_pDocument = pPage->GetDocument();
    // Both flags start as true, so a new markup annotation gets the current local time when it is
    // first put on a page, unless a date was set explicitly before.
    if (pPage != nullptr && IsMarkup() && m_bEdited && m_bTrackDate)
        m_modificationDate.SetLocalTime(nullptr, BSE::CDate::eAll);
    m_bModified = true;
}

void CAnnotationModel::SetName(const CString& name) {
    m_name = name;
    m_bModified = true;
}

void CAnnotationModel::SetModificationDate(const BSE::CDate& date) {
    m_modificationDate = date;
    m_bModified = true;
    // Ends the tracking so that a later SetPage does not overwrite the date given here.
    // CMarkupAnnotation::SetCreationDate turns it on again.
    m_bTrackDate = false;
}

void CAnnotationModel::SetFlags(int nFlags) {
    m_nFlags = nFlags;
    MarkChanged();
}

void CAnnotationModel::SetStructParent(int n) {
    m_nStructParent = n;
    m_bModified = true;
}

void CAnnotationModel::SetAction(const CObjectPtr& pAction) {
    m_pAction = pAction;
    MarkChanged();
}

void CAnnotationModel::SetHighlightingMode(int nMode) {
    if (nMode == m_nHighlightingMode)
        return;
    m_nHighlightingMode = nMode;
    MarkChanged();
}

void CAnnotationModel::SetHighlightingModeName(const char* szName) {
    static const char* const kModes[] = {"N", "I", "O", "P", "T"};
    // Mode 1, "I", remains for null and for names not in the list.
    int nMode = 1;
    for (int i = 0; szName != nullptr && i < 5; ++i)
        if (std::strcmp(szName, kModes[i]) == 0)
            nMode = i;
    SetHighlightingMode(nMode);
}

// An empty list is filled from the rectangle on first use and then kept; later changes of the
// rectangle do not refresh it. The fill does not mark the annotation as changed, and an all-zero
// rectangle leaves the list empty.
const std::vector<double>& CAnnotationModel::GetQuadPoints() {
    if (m_quadPoints.empty() && !(m_rect.x1 == 0 && m_rect.y1 == 0 && m_rect.x2 == 0 && m_rect.y2 == 0))
        m_quadPoints = {m_rect.x1, m_rect.y1, m_rect.x2, m_rect.y1, m_rect.x2, m_rect.y2, m_rect.x1, m_rect.y2};
    return m_quadPoints;
}

void CAnnotationModel::SetQuadPoints(const std::vector<double>& points) {
    m_quadPoints = points;
    MarkChanged();
}

// Appends the corners as upper left, upper right, lower left, lower right: 0 0 10 5 adds 0 5 10 5
// 0 0 10 0. An all-zero rectangle adds nothing, but the annotation is marked all the same.
void CAnnotationModel::AddQuadPointsRect(const BSE::CRect& r) {
    if (!(r.x1 == 0 && r.y1 == 0 && r.x2 == 0 && r.y2 == 0))
        m_quadPoints.insert(m_quadPoints.end(), {r.x1, r.y2, r.x2, r.y2, r.x1, r.y1, r.x2, r.y1});
    MarkChanged();
}

void CAnnotationModel::SetQuadPointsRect(const BSE::CRect& r) {
    m_quadPoints.clear();
    AddQuadPointsRect(r);
}

bool CAnnotationModel::Transform(const BSE::CTransformMatrix& matrix) {
    if (matrix.IsIdentity())
        return true;
    double dRotation = 0, dSkewX = 0, dSkewY = 0;
    matrix.Decompose(dRotation, dSkewX, dSkewY);
    if (std::fabs(dSkewX) > 1e-6 || std::fabs(dSkewY) > 1e-6) {
        BSE::CTracer::Global().Trace("E", "PDF annotation", "Skewing annotations is not implemented.");
        return false;
    }
    if (std::fabs(matrix.GetRotation()) > 1e-6)
        BSE::CTracer::Global().Trace("E", "PDF annotation", "Rotating annotations is not implemented.");
    // MarkChanged copies the tracking flag into the edited flag. With tracking off during SetRect,
    // a transform that changes the rectangle leaves the edited flag false, so the next SetPage
    // stamps no new date for it.
    const bool bTrack = m_bTrackDate;
    m_bTrackDate = false;
    const bool bResult = SetRect(TransformedBox(m_rect, matrix));
    m_bTrackDate = bTrack;
    return bResult;
}

// Compares the box of r under A with the box of that box under B and applies the ratio to the
// rectangle's size; a side of length 0 counts as ratio 1. With A the identity and B doubling both
// axes, 10 10 30 20 keeps its centre (20, 15) and becomes 0 5 40 25. The rectangle is written
// directly, so no flag is set.
void CAnnotationModel::ScaleRect(const BSE::CRect& r, const BSE::CTransformMatrix& A, const BSE::CTransformMatrix& B) {
    const BSE::CRect q1 = TransformedBox(r, A);
    const BSE::CRect q2 = TransformedBox(q1, B);
    const double w1 = q1.x2 - q1.x1, h1 = q1.y2 - q1.y1;
    const double sx = w1 != 0 ? (q2.x2 - q2.x1) / w1 : 1, sy = h1 != 0 ? (q2.y2 - q2.y1) / h1 : 1;
    const double cx = (m_rect.x1 + m_rect.x2) / 2, cy = (m_rect.y1 + m_rect.y2) / 2;
    const double hw = (m_rect.x2 - m_rect.x1) * sx / 2, hh = (m_rect.y2 - m_rect.y1) * sy / 2;
    m_rect = BSE::CRect(cx - hw, cy - hh, cx + hw, cy + hh);
}

// A stateless stream wins over the states, whatever szState asks for. A state that exists without
// a stream of this kind gives null.
CObjectPtr CAnnotationModel::GetAppearance(int nKind, const char* szState) const {
    if (nKind < 0 || nKind > 2)
        return CObjectPtr();
    if (!m_stateless[nKind].IsNull())
        return m_stateless[nKind];
    if (szState != nullptr) {
        auto it = m_states.find(szState);
        if (it != m_states.end())
            return it->second[nKind];
    }
    return CObjectPtr();
}

// An annotation has either stateless streams or streams by state, so storing one form drops all
// kinds of the other. A null stream still does this, and a new state name creates an entry whose
// other two kinds are null.
void CAnnotationModel::SetAppearance(int nKind, const char* szState, const CObjectPtr& pStream) {
    if (nKind < 0 || nKind > 2)
        return;
    std::array<CObjectPtr, 3>* pTriple;
    if (szState != nullptr) {
        m_stateless = {};
        pTriple = &m_states[szState];
    } else {
        ClearAppearanceStates();
        pTriple = &m_stateless;
    }
    (*pTriple)[nKind] = pStream;
    m_bModified = true;
}

void CAnnotationModel::ClearAppearanceStates() { m_states.clear(); }

// Positions follow the map's name order, so adding or dropping a state shifts the later ones. The
// pointer refers to the key inside the map and ends with that entry.
const char* CAnnotationModel::GetStateName(int nPosition) const {
    if (nPosition < 0 || nPosition >= GetStateCount())
        return nullptr;
    auto it = m_states.begin();
    std::advance(it, nPosition);
    return it->first.c_str();
}

CColorSpace* CAnnotationModel::GetColorSpace() const { return GetDeviceColorSpaceFor(m_color.m_nCount); }

// Maps component counts to kinds: 1 to 0 (gray), 3 to 1 (RGB), 4 to 2 (CMYK). A colour without
// components has no space.
CColorSpace* CAnnotationModel::GetDeviceColorSpaceFor(int nComponents) const {
    switch (nComponents) {
    case 1:
        return GetDeviceColorSpace(0);
    case 3:
        return GetDeviceColorSpace(1);
    case 4:
        return GetDeviceColorSpace(2);
    default:
        return nullptr;
    }
}

CColorSpace* CAnnotationModel::GetDeviceColorSpace(int nKind) const {
    if (nKind < 0 || nKind > 2)
        return nullptr;
    if (m_pDocument == nullptr) {
        BSE::CTracer::Global().Trace("I", "PDF annotation", "A device colour space without a document is not available.");
        return nullptr;
    }
    // A creator gives the space its conformance allows (a calibrated one under PDF/A).
    if (auto* pCreator = dynamic_cast<CCreator*>(m_pDocument))
        return pCreator->GetColorSpace(nKind);
    return m_pDocument->GetStandardColorSpace(nKind);
}

std::vector<std::string> CAnnotationModel::GetStateNames() const {
    std::vector<std::string> names;
    for (const auto& entry : m_states)
        names.push_back(entry.first);
    return names;
}

CWidgetAnnotation::CWidgetAnnotation(const CObjectPtr& pParentField)
    : CAnnotationModel("Widget"), m_pCharacts(new CAppearanceCharacts()), m_pParentField(pParentField),
      m_pFieldEntries(new CDictionaryObject()) {
    m_pBorder = new CAnnotBorderStyle(this);
}

void CMarkupAnnotation::SetTitle(const CString& title) {
    if (SetText(m_title, title))
        MarkChanged();
}

void CMarkupAnnotation::SetOpacity(double d) {
    if (d == m_dOpacity)
        return;
    m_dOpacity = d;
    MarkChanged();
}

void CMarkupAnnotation::SetRichContents(const CString& text) {
    if (SetText(m_richContents, text))
        MarkChanged();
}

void CMarkupAnnotation::SetSubject(const CString& text) {
    if (SetText(m_subject, text))
        MarkChanged();
}

const BSE::CDate* CMarkupAnnotation::GetCreationDate() const {
    return m_creationDate.IsSet() ? &m_creationDate : nullptr;
}

void CMarkupAnnotation::SetCreationDate(const BSE::CDate& date) {
    m_creationDate = date;
    // Tracking must be on before MarkChanged, which copies it into the edited flag; in the other
    // order the edited flag could stay false.
    m_bTrackDate = true;
    MarkChanged();
}

void CMarkupAnnotation::SetReplyType(int nType) {
    if (nType == m_nReplyType)
        return;
    m_nReplyType = nType;
    MarkChanged();
}

const char* CMarkupAnnotation::GetReplyTypeName() const {
    return m_nReplyType == 1 ? "R" : m_nReplyType == 2 ? "Group" : nullptr;
}

// Null resets the type to 0, while an unknown name leaves the present type as it is.
void CMarkupAnnotation::SetReplyTypeName(const char* szName) {
    if (szName == nullptr)
        SetReplyType(0);
    else if (std::strcmp(szName, "R") == 0)
        SetReplyType(1);
    else if (std::strcmp(szName, "Group") == 0)
        SetReplyType(2);
}

void CMarkupAnnotation::SetIntent(const CName& intent) {
    if (intent == m_intent)
        return;
    m_intent = intent;
    MarkChanged();
}

// Adds to the default print flag, 4 | 8 | 16 = 28, so the icon keeps its size and stays upright
// when the page is zoomed or turned.
CTextAnnotation::CTextAnnotation() : CMarkupAnnotation("Text"), m_iconName("Note") {
    m_nFlags |= eAnnotFlagNoZoom | eAnnotFlagNoRotate;
}

void CTextAnnotation::SetIconName(const CName& name) {
    if (name == m_iconName)
        return;
    m_iconName = name;
    MarkChanged();
}

// The size depends on the icon name, so the name has to be set first. At (100, 700) a "Comment"
// icon gets 100 682 120 700 and any other 100 680 118 700.
void CTextAnnotation::SetPosition(double x, double y) {
    const bool bComment = m_iconName == "Comment";
    const double w = bComment ? 20 : 18, h = bComment ? 18 : 20;
    SetRectValue(BSE::CRect(x, y - h, x + w, y));
}

// Only the upper-left corner is compared; when it already matches, the rectangle keeps whatever
// size it has.
void CFileAttachmentAnnotation::SetPosition(double x, double y) {
    if (m_rect.x1 == x && m_rect.y1 == y - 20)
        return;
    SetRectValue(BSE::CRect(x, y - 20, x + 10, y));
}

CFileAttachmentAnnotation::CFileAttachmentAnnotation() : CMarkupAnnotation("FileAttachment"), m_iconName("PushPin") {
    m_nFlags |= eAnnotFlagNoZoom | eAnnotFlagNoRotate;
}

CFreeTextAnnotation::CFreeTextAnnotation() : CMarkupAnnotation("FreeText") {
    m_pBorder = new CAnnotBorderStyle(this);
    // One component of value 0 is black in gray, the text colour until a default appearance or a
    // setter gives another.
    m_textColor.m_aComponents[0] = 0;
    m_textColor.m_nCount = 1;
}

// RC and DS describe the old text, so they leave the dictionary at once and their copies are
// cleared, along with the styled text derived from them. The base setter marks only when the plain
// text differs, so dropping rich text or appearances marks by itself.
void CFreeTextAnnotation::SetContents(const CString& contents) {
    if (!m_pObject.IsNull())
        m_pObject->DeleteEntry("RC"), m_pObject->DeleteEntry("DS");
    if (!m_richContents.IsEmpty())
        m_richContents.Clear(), MarkChanged();
    m_defaultStyle = CString();
    m_styledRichText.clear();
    if (!m_stateless[0].IsNull() || !m_stateless[1].IsNull() || !m_stateless[2].IsNull() || !m_states.empty()) {
        m_stateless = {};
        m_states.clear();
        MarkChanged();
    }
    CMarkupAnnotation::SetContents(contents);
}


CLineAnnotation::CLineAnnotation() : CMarkupAnnotation("Line") { m_pBorder = new CAnnotBorderStyle(this); }

CPolybaseAnnotation::CPolybaseAnnotation(const char* szSubtype) : CMarkupAnnotation(szSubtype) {
    m_pBorder = new CAnnotBorderStyle(this);
}

CInkAnnotation::CInkAnnotation() : CMarkupAnnotation("Ink") { m_pBorder = new CAnnotBorderStyle(this); }

void CInkAnnotation::UpdateRect() {
    BSE::CRect r = GetPointListsBounds(m_inkList);
    // Half the line width would reach past the points, so the box grows by the whole width, at
    // least 1. Points within 10 10 50 30 give 7 7 53 33 for width 3 and 9 9 51 31 for width 0.5.
    const double d = std::max(m_pBorder ? m_pBorder->m_dWidth : 0.0, 1.0);
    SetRectValue(BSE::CRect(r.x1 - d, r.y1 - d, r.x2 + d, r.y2 + d));
}

int CStampAnnotation::SetRotation(int nDegrees) {
    // The remainder keeps the sign of the angle, so -90 has to be lifted to 270 and 450 becomes
    // 90.
    int n = nDegrees % 360;
    if (n < 0)
        n += 360;
    if (n == m_nRotation || n % 90 != 0)
        return m_nRotation;
    const int nTurn = std::abs(n - m_nRotation);
    m_nRotation = n;
    // Only an odd number of quarter turns swaps width and height: from rotation 0 to 90, 0 0 40 20
    // becomes 10 -10 30 30 about the centre (20, 10).
    if (nTurn == 90 || nTurn == 270) {
        const double cx = (m_rect.x1 + m_rect.x2) / 2, cy = (m_rect.y1 + m_rect.y2) / 2;
        const double hw = (m_rect.y2 - m_rect.y1) / 2, hh = (m_rect.x2 - m_rect.x1) / 2;
        m_rect = BSE::CRect(cx - hw, cy - hh, cx + hw, cy + hh);
    }
    m_bModified = true;
    // CreateAppearance keeps an existing stateless normal stream, so the old one is cleared first;
    // it then has to be built for the rectangle turned above.
    SetAppearance(eAppearanceNormal, GetAppearanceState(), CObjectPtr());
    return CreateAppearance(eAppearanceNormal, nullptr, true) ? 1 : 0;
}

// Starts from the first point and not from 0 0, which would otherwise be drawn into the box. The
// list 5 5 9 is read as (5, 5) and (9, 0) and gives 5 0 9 5.
BSE::CRect GetPointListBounds(const std::vector<double>& points) {
    if (points.empty())
        return BSE::CRect();
    double x1 = points[0], y1 = points.size() > 1 ? points[1] : 0, x2 = x1, y2 = y1;
    for (std::size_t i = 0; i < points.size(); i += 2) {
        const double x = points[i], y = i + 1 < points.size() ? points[i + 1] : 0;
        x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
    }
    return BSE::CRect(x1, y1, x2, y2);
}

BSE::CRect GetPointListsBounds(const std::vector<std::vector<double>>& lists) {
    // Tells whether box already holds a real list, so that its initial value does not enter the
    // union.
    bool bAny = false;
    BSE::CRect box;
    for (const auto& list : lists) {
        if (list.empty())
            continue;
        BSE::CRect r = GetPointListBounds(list);
        if (!bAny)
            box = r, bAny = true;
        else
            box = BSE::CRect(std::min(box.x1, r.x1), std::min(box.y1, r.y1), std::max(box.x2, r.x2), std::max(box.y2, r.y2));
    }
    return box;
}

} // namespace PDF
