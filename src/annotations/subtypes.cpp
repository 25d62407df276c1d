// Members of the subtype classes beyond loading and storing: text-note state, free-text
// font, size, colour and rotation, interior colours, vertices, file specifications, stamps
// and their colour schemes, link destinations and widget entries.
#include "annotations/action.h"
#include "annotations/annotation.h"
#include "annotations/daparser.h"

#include "base/format.h"
#include "base/text.h"
#include "base/trace.h"
#include "pdf/document/document.h"
#include "pdf/document/semantic.h"
#include "pdf/objects/dictionary.h"
#include "text/encodings/standard14.h"
#include "text/fonts/font.h"

#include <cstring>
#include <string>

namespace PDF {

namespace {

// Index of the font used when no other standard font applies, both in a composed DA and in
// SetFontName.
constexpr int kHelvetica = 4;

// Empty strings are equal without a call to memcmp, which must not be given null pointers even for
// a length of 0.
bool SameBytes(const CString& a, const CString& b) {
    return a.GetLength() == b.GetLength() &&
           (a.GetLength() == 0 || std::memcmp(a.GetData(), b.GetData(), static_cast<std::size_t>(a.GetLength())) == 0);
}

// The position is the standard stamp's index and must match kStandardStampValues below: index 12
// is "SBDraft" here and "DRAFT" with scheme 2 there. The number 18 is repeated in the range
// checks.
const char* const kStandardStampNames[18] = {
    "SBApproved", "SBExperimental", "SBNotApproved", "SBAsIs", "SBExpired", "SBNotForPublicRelease",
    "SBConfidential", "SBFinal", "SBSold", "SBDepartmental", "SBForComment", "SBTopSecret", "SBDraft",
    "SBForPublicRelease", "SBCompleted", "SBVoid", "SBPreliminaryResults", "SBInformationOnly",
};

// Four RGB rows per scheme, each component from 0 to 1: two gradient colours, the border and the
// text, in the order CStampAnnotation::CreateAppearance reads them.
const SStampColors kRed = {{{1, 0.78, 0.78}, {0.976, 0.922, 0.91}, {0.56862, 0.05882, 0.01961}, {0.56862, 0.05882, 0.01961}}};
const SStampColors kBlue = {{{0.792, 0.812, 0.89}, {0.898, 0.949, 1.0}, {0.16078, 0.2549, 0.41568}, {0.2549, 0.2549, 0.41568}}};
const SStampColors kGreen = {{{0.812, 0.878, 0.776}, {0.949, 0.969, 0.922}, {0.16078, 0.25882, 0.07059}, {0.2549, 0.41568, 0.1098}}};

// An icon name by the protocol; null sets the default and always marks.
void SetIcon(CAnnotationModel& a, CName& icon, const char* szName, const char* szDefault) {
    if (szName != nullptr && icon == szName)
        return;
    icon = szName != nullptr ? szName : szDefault;
    a.MarkChanged();
}

// A colour with components becomes none (true); none stays (false).
bool ClearColor(DOC::CColorValue& color) {
    if (color.m_nCount <= 0)
        return false;
    color = DOC::CColorValue();
    return true;
}

// A missing type counts as not GoTo, since strcmp must not be given a null pointer.
bool IsGoTo(const CObjectPtr& pAction) {
    const char* szType = CAction(pAction).GetType();
    return szType != nullptr && std::strcmp(szType, "GoTo") == 0;
}

} // namespace

// Text notes --------------------------------------------------------------------------------

void CTextAnnotation::SetIconName(const char* szName) { SetIcon(*this, m_iconName, szName, "Note"); }

void CTextAnnotation::SetState(const CString& state) {
    // Setting the value it already has does not mark the annotation as changed.
    if (SameBytes(m_textState, state))
        return;
    m_textState = CTextString(state);
    MarkChanged();
}

void CTextAnnotation::SetStateModel(const CString& model) {
    if (SameBytes(m_stateModel, model))
        return;
    m_stateModel = CTextString(model);
    MarkChanged();
}

// Only the upper left corner is used; the width and height passed in are ignored. As y grows
// upwards, the top is the larger y, and min and max accept corners in either order: (50, 10, 20,
// 40) gives position (20, 40).
bool CTextAnnotation::SetRect(const BSE::CRect& rect) {
    SetPosition(std::min(rect.x1, rect.x2), std::max(rect.y1, rect.y2));
    return true;
}

// File attachments --------------------------------------------------------------------------

void CFileAttachmentAnnotation::SetIconName(const CName& name) { SetIcon(*this, m_iconName, name.GetString(), "PushPin"); }

void CFileAttachmentAnnotation::SetIconName(const char* szName) { SetIcon(*this, m_iconName, szName, "PushPin"); }

// Like a text note, this moves the icon by its upper left corner and ignores the size of the
// rectangle.
bool CFileAttachmentAnnotation::SetRect(const BSE::CRect& rect) {
    SetPosition(std::min(rect.x1, rect.x2), std::max(rect.y1, rect.y2));
    return true;
}

// The specification is saved into this annotation's document, and the resulting object is what
// gets stored. When the call returns false, the previous specification stays and nothing is
// marked.
bool CFileAttachmentAnnotation::SetFileSpecification(CSemanticObject* pFileSpec) {
    if (pFileSpec == nullptr || !pFileSpec->IsValid())
        return false;
    PDF::CObject* pObject = pFileSpec->Save(m_pDocument);
    // A specification that stores nothing would leave FS empty: refused like an invalid one.
    if (pObject == nullptr)
        return false;
    m_pFileSpec = CObjectPtr(pObject);
    MarkChanged();
    return true;
}

// Free text ---------------------------------------------------------------------------------

void CFreeTextAnnotation::SetStandardFont(int nIndex) {
    // An index outside the table becomes -1, which stands for "no standard font" throughout this
    // class.
    m_nStandardFont = nIndex >= 0 && nIndex < kStandardFontCount ? nIndex : -1;
}

// Font, size and colour live either in the DA string or in the separate members, with m_bPartsSet
// true for the latter. This moves them from the string to the members. It returns false only if
// there is neither a string nor parts.
bool CFreeTextAnnotation::ParseDefaultAppearance() {
    if (m_defaultAppearance.IsEmpty())
        return m_bPartsSet;
    CDAParser parser(m_pDocument, reinterpret_cast<const char*>(m_defaultAppearance.GetData()),
                     m_defaultAppearance.GetLength());
    parser.Parse();
    SetStandardFont(parser.GetStandardFontIndex());
    m_dFontSize = parser.GetFontSize();
    m_textColor = parser.GetFillColor();
    // Cleared only after the parser's results are taken, because the parser was given a pointer
    // into this string.
    m_defaultAppearance = CString();
    m_bPartsSet = true;
    return true;
}

// The reverse of ParseDefaultAppearance: writes the members into a new DA string and clears
// m_bPartsSet, so the next getter parses it again. If no parts are set, an existing string stays
// as it is. Returns whether there is a DA at all.
bool CFreeTextAnnotation::ComposeDefaultAppearance() {
    if (m_bPartsSet) {
        char number[64];
        std::string text;
        const int nCount = m_textColor.m_nCount;
        // The number of components chooses the operator: 1 gives g, 3 gives rg and 4 gives k. For
        // red {1, 0, 0} three numbers are followed by rg. Another count, such as 0, writes no
        // colour.
        if (nCount == 1 || nCount == 3 || nCount == 4) {
            for (int i = 0; i < nCount; ++i) {
                text += BSE::FormatReal(number, sizeof number, 12, -1, m_textColor.m_aComponents[i]);
                text += ' ';
            }
            text += nCount == 1 ? "g " : nCount == 3 ? "rg " : "k ";
        }
        const char* szResource = GetStandardFontResourceName(m_nStandardFont);
        text += '/';
        // A DA needs a font name, so Helvetica's is written when the index has none. The member
        // itself is not changed here.
        text += szResource != nullptr ? szResource : GetStandardFontResourceName(kHelvetica);
        text += ' ';
        text += BSE::FormatReal(number, sizeof number, 12, -1, m_dFontSize);
        text += " Tf";
        m_defaultAppearance = CString(text.c_str(), static_cast<int>(text.size()));
        m_bPartsSet = false;
    }
    return !m_defaultAppearance.IsEmpty();
}

// Not const, like the other getters here, because reading a part may first have to take the DA
// apart. Returns a pointer into g_standardFonts, or null without a standard font.
const SStandardFontMetrics* CFreeTextAnnotation::GetFont() {
    ParseDefaultAppearance();
    return m_nStandardFont >= 0 ? &g_standardFonts[m_nStandardFont] : nullptr;
}

// The setters take the other two parts out of a DA first, so that emptying it loses nothing.
void CFreeTextAnnotation::SetFont(const SStandardFontMetrics* pFont) {
    ParseDefaultAppearance();
    // The index is worked out from the pointer's place in g_standardFonts. A pointer to a copy
    // kept elsewhere counts as no font, just like null.
    const int nIndex = pFont != nullptr && pFont >= g_standardFonts && pFont < g_standardFonts + kStandardFontCount
                           ? static_cast<int>(pFont - g_standardFonts)
                           : -1;
    // Set before the comparison, so that ComposeDefaultAppearance writes a DA even when the value
    // is unchanged and there was none before.
    m_bPartsSet = true;
    if (nIndex == m_nStandardFont)
        return;
    m_nStandardFont = nIndex;
    MarkChanged();
}

double CFreeTextAnnotation::GetFontSize() {
    ParseDefaultAppearance();
    return m_dFontSize;
}

void CFreeTextAnnotation::SetFontSize(double dSize) {
    ParseDefaultAppearance();
    // As in SetFont, the parts count as set even if the size turns out to be the same.
    m_bPartsSet = true;
    if (dSize == m_dFontSize)
        return;
    m_dFontSize = dSize;
    MarkChanged();
}

const DOC::CColorValue& CFreeTextAnnotation::GetTextColor() {
    ParseDefaultAppearance();
    return m_textColor;
}

void CFreeTextAnnotation::SetTextColor(const DOC::CColorValue& color) {
    ParseDefaultAppearance();
    m_bPartsSet = true;
    if (color == m_textColor)
        return;
    m_textColor = color;
    MarkChanged();
}

CColorSpace* CFreeTextAnnotation::GetTextColorSpace() { return GetDeviceColorSpaceFor(GetTextColor().m_nCount); }

bool CFreeTextAnnotation::SetFontName(const unsigned short* szName) {
    int nIndex = -1;
    if (szName != nullptr && *szName != 0) {
        // Known aliases are tried first, then the resource names, which are plain char strings and
        // need the name converted. A name that can't be converted matches nothing.
        nIndex = FindStandardFontAlias(szName);
        if (nIndex < 0) {
            char local[256];
            if (BSE::Utf16ToLocal(local, sizeof local, szName) > 0)
                for (int i = 0; i < kStandardFontCount && nIndex < 0; ++i)
                    if (std::strcmp(local, GetStandardFontResourceName(i)) == 0)
                        nIndex = i;
        }
        // The alias lookup is a full scan already: a second pass would find nothing new.
    }
    // For an unknown, empty or null name, Helvetica is chosen only if no standard font is held;
    // the call then succeeds. Otherwise it returns false and the current font stays.
    if (nIndex < 0 && m_nStandardFont < 0)
        nIndex = kHelvetica;
    if (nIndex < 0 || nIndex >= kStandardFontCount)
        return false;
    SetFont(&g_standardFonts[nIndex]);
    return true;
}

bool CFreeTextAnnotation::SetFontName(const char* szName) {
    if (szName == nullptr)
        return SetFontName(static_cast<const unsigned short*>(nullptr));
    std::u16string name;
    // Every byte becomes one UTF-16 unit. The cast to unsigned char prevents sign extension where
    // char is signed: byte E9 becomes 00E9, not FFE9.
    for (const char* p = szName; *p != 0; ++p)
        name.push_back(static_cast<unsigned char>(*p));
    return SetFontName(reinterpret_cast<const unsigned short*>(name.c_str()));
}

const char* CFreeTextAnnotation::GetFontResourceName() const { return GetStandardFontResourceName(m_nStandardFont); }

void CFreeTextAnnotation::SetRectDifferences(const std::array<double, 4>& rd) {
    if (rd == m_rd)
        return;
    m_rd = rd;
    MarkChanged();
}

void CFreeTextAnnotation::SetRotation(int nDegrees) {
    if (nDegrees == m_nRotation)
        return;
    BSE::CTracer::Global().Trace("D", "PDF Annotation", "Setting rotation %d", nDegrees);
    // Brings the angle into 0 to 359. In C++ the remainder keeps the sign of the dividend, hence
    // the correction: 450 gives 90, while -90 stays -90 and becomes 270.
    int n = nDegrees % 360;
    m_nRotation = n < 0 ? n + 360 : n;
    m_bModified = true;
}

// Marks a change even for an equal value, and m_bHasQuadding records that a value was set, so that
// a quadding of 0 can be told from none.
void CFreeTextAnnotation::SetQuadding(int nQuadding) {
    m_nQuadding = nQuadding;
    m_bHasQuadding = true;
    MarkChanged();
}

// Interior colours --------------------------------------------------------------------------

void CShapeAnnotation::RemoveInteriorColor() {
    // Removing a colour that isn't there does not count as a change.
    if (ClearColor(m_interior))
        MarkChanged();
}

void CPolybaseAnnotation::SetInteriorColor(const DOC::CColorValue& color) {
    if (color != m_interior)
        m_interior = color, MarkChanged();
}

void CPolybaseAnnotation::RemoveInteriorColor() {
    if (ClearColor(m_interior))
        MarkChanged();
}

// Stamps ------------------------------------------------------------------------------------

const char* CStampAnnotation::GetStampName() const {
    // A valid standard index takes precedence over the stored name.
    if (m_nStandardStamp >= 0 && m_nStandardStamp < 18)
        return kStandardStampNames[m_nStandardStamp];
    return m_stampName.GetString();
}

// An index out of range is ignored, and the current stamp stays. Text and colour scheme are not
// touched here; they follow through ApplyStandardValues.
void CStampAnnotation::SetStandardStamp(int nIndex) {
    if (nIndex < 0 || nIndex >= 18 || nIndex == m_nStandardStamp)
        return;
    m_nStandardStamp = nIndex;
    m_stampName = kStandardStampNames[nIndex];
}

// Copies up to the terminating zero. Null leaves the text empty, and CreateAppearance then turns
// to the standard stamp's text unless an image is set.
void CStampAnnotation::SetText(const unsigned short* szText) {
    m_text.clear();
    for (const unsigned short* p = szText; p != nullptr && *p != 0; ++p)
        m_text.push_back(static_cast<char16_t>(*p));
}

namespace {

// What a standard stamp shows: its text and the scheme number that GetStampColors understands.
struct SStandardStampValues {
    const char16_t* m_szText;
    int m_nScheme;
};

const SStandardStampValues kStandardStampValues[18] = {
    {u"APPROVED", 0}, {u"EXPERIMENTAL", 2}, {u"NOT APPROVED", 1}, {u"AS IS", 2}, {u"EXPIRED", 1},
    {u"NOT FOR PUBLIC RELEASE", 2}, {u"CONFIDENTIAL", 2}, {u"FINAL", 0}, {u"SOLD", 0}, {u"DEPARTMENTAL", 2},
    {u"FOR COMMENT", 2}, {u"TOP SECRET", 2}, {u"DRAFT", 2}, {u"FOR PUBLIC RELEASE", 2}, {u"COMPLETED", 0},
    {u"VOID", 1}, {u"PRELIMINARY RESULTS", 2}, {u"INFORMATION ONLY", 2},
};

} // namespace

// Returns null for an index outside the table, -1 included. ApplyStandardValues relies on this to
// recognise that there is no standard stamp.
const unsigned short* GetStandardStampText(int nIndex) {
    if (nIndex < 0 || nIndex >= 18)
        return nullptr;
    return reinterpret_cast<const unsigned short*>(kStandardStampValues[nIndex].m_szText);
}

// An index out of range gives 0, the green scheme.
int GetStandardStampColorScheme(int nIndex) { return nIndex < 0 || nIndex >= 18 ? 0 : kStandardStampValues[nIndex].m_nScheme; }

// Overwrites any text and colour scheme set before. When there is no standard stamp it returns
// false and changes nothing.
bool CStampAnnotation::ApplyStandardValues() {
    const unsigned short* szText = GetStandardStampText(m_nStandardStamp);
    if (szText == nullptr)
        return false;
    SetText(szText);
    SetColorScheme(GetStandardStampColorScheme(m_nStandardStamp));
    return true;
}

const SStampColors& GetStampColorsRed() { return kRed; }
const SStampColors& GetStampColorsBlue() { return kBlue; }
const SStampColors& GetStampColorsGreen() { return kGreen; }

// Scheme 1 is red and 2 is blue. Everything else, including 0 and unknown numbers, is green, so
// the result is always a valid table.
const SStampColors& GetStampColors(int nScheme) {
    return nScheme == 1 ? kRed : nScheme == 2 ? kBlue : kGreen;
}

// Links -------------------------------------------------------------------------------------

CDestination CLinkAnnotation::GetDestination(CDocument* pDocument) const {
    // A GoTo action takes precedence over the link's own destination. Actions of other types are
    // passed over, and m_pDestination is used.
    if (IsGoTo(m_pAction))
        return CDestination(CActionGoTo(m_pAction).GetDestination(pDocument));
    if (m_pDestination.IsNull() || pDocument == nullptr)
        return CDestination();
    return CDestination(pDocument, m_pDestination);
}

CDestination CLinkAnnotation::GetDestination() const {
    // The same precedence as above, but without a document: the result is built from the stored
    // object alone.
    if (IsGoTo(m_pAction))
        return CDestination(CActionGoTo(m_pAction).GetDestinationObject());
    return CDestination(m_pDestination);
}

// Keeps the target in one place, as PDF does not allow a link both an action and a destination.
// Null removes only m_pDestination, so a target held in a GoTo action stays.
void CLinkAnnotation::SetDestination(const CDestination& destination) {
    if (!destination.IsNull()) {
        const CObjectPtr& pObject = destination;
        if (IsGoTo(m_pAction)) {
            // The GoTo action is edited in place, so its other entries are kept.
            m_pAction->AddEntry("D", pObject);
            m_pDestination = CObjectPtr();
        } else {
            // An action of another type is dropped here, because the destination replaces it.
            m_pDestination = pObject;
            m_pAction = CObjectPtr();
        }
        MarkChanged();
    } else if (!m_pDestination.IsNull()) {
        m_pDestination = CObjectPtr();
        MarkChanged();
    }
}

// Widgets -----------------------------------------------------------------------------------

void CWidgetAnnotation::SetAppearanceCharacteristics(const BSE::CObjectPtr<CAppearanceCharacts>& pCharacts) {
    m_pCharacts = pCharacts;
    MarkChanged();
}

// The widget's own entries win over the parent field's. The search goes up one level only; a
// missing key gives a null object.
CObjectPtr CWidgetAnnotation::GetFieldEntry(const char* szKey) const {
    if (szKey == nullptr)
        return CObjectPtr();
    if (!m_pFieldEntries.IsNull()) {
        CObjectPtr pValue = m_pFieldEntries[szKey];
        if (!pValue.IsNull())
            return pValue;
    }
    // The parent is consulted only if it is a dictionary with Kids, which marks it as a field that
    // has children.
    if (!m_pParentField.IsNull() && m_pParentField->IsDictionary() && !m_pParentField["Kids"].IsNull())
        return m_pParentField[szKey];
    return CObjectPtr();
}

} // namespace PDF
