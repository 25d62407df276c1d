/*
 * Builds the wording for where a finding lies by walking a chain of linked descriptions and
 * joining their texts. Constructing a description links it in front of the one in its slot, and
 * destroying it puts the earlier one back. Nothing is worded until GetText is called; Describe
 * then looks up the ancestors it needs and calls their GetText, so one request can run outwards
 * through several levels, each of which keeps its result. Some constructors copy names or flags
 * from the PDF object beforehand, while colour spaces are resolved only when described.
 */
#include "validator/contextdesc.h"

#include <cstring>

#include "base/text.h"
#include "colour/nchannel.h"
#include "colour/pdfcolorspace.h"
#include "pdf/document/document.h"
#include "validator/annotservices.h"

namespace PDF {

namespace {

void Set(CDescText& text, const char* sz) { text = CDescText(sz); }
void Append(CDescText& text, const char* sz) { text += CDescText(sz); }
// Asking the ancestor for its text may build that text first, and it can carry an "of" part
// itself. A font descriptor below a font thus becomes "font descriptor of font 'Helvetica'". A
// null ancestor leaves the text as it is.
void AppendOf(CDescText& text, CContextDescription* pAncestor) {
    if (pAncestor == nullptr)
        return;
    Append(text, " of ");
    text += pAncestor->GetText();
}

} // namespace

// The parent is read from the slot before the body overwrites it, and m_pSaved can copy m_pParent
// because that member is declared earlier. A null slot gives an unlinked description with no
// ancestors.
CContextDescription::CContextDescription(CContextDescription** ppSlot)
    : m_pParent(ppSlot != nullptr ? *ppSlot : nullptr), m_ppSlot(ppSlot), m_pSaved(m_pParent) {
    if (m_ppSlot != nullptr)
        *m_ppSlot = this;
}

// Restoring the saved pointer relies on descriptions ending in reverse order of creation. Ending
// an outer one first would later leave the slot pointing at a destroyed object.
CContextDescription::~CContextDescription() {
    if (m_ppSlot != nullptr)
        *m_ppSlot = m_pSaved;
}

const CDescText& CContextDescription::GetText() {
    if (!m_bDescribed) {
        // Set before the call, so Describe runs at most once even when it returns false; its
        // result is not looked at, and whatever it left in m_text is the answer from then on.
        m_bDescribed = true;
        Describe(m_text);
    }
    return m_text;
}

bool CStaticContextDescription::Describe(CDescText& text) {
    text = CDescText();
    if (m_szText == nullptr || *m_szText == 0)
        return true;
    unsigned short buffer[256];
    const size_t n = BSE::LocalToUtf16(buffer, 256, m_szText);
    // A conversion that yields nothing, or more than the 256 units of the buffer, leaves the text
    // empty.
    if (n > 0 && n <= 256)
        text = CDescText(buffer);
    return true;
}

bool CPageContextDescription::Describe(CDescText& text) {
    Set(text, "page");
    return true;
}

bool CContentContextDescription::Describe(CDescText& text) {
    // The nearest page or form decides. Directly on a page this gives "content of page"; inside a
    // form on that page the form's own text, "form on page", stands alone. Glyph procedures and
    // tiling patterns count as forms here, since they inherit IsForm.
    CContextDescription* p = FindAncestor([](CContextDescription* d) { return d->IsPage() || d->IsForm(); });
    if (p == nullptr)
        Set(text, "content");
    else if (p->IsPage()) {
        Set(text, "content of ");
        text += p->GetText();
    } else
        text = p->GetText();
    return true;
}

bool CExtGStateContextDescription::Describe(CDescText& text) {
    Set(text, "graphics state");
    AppendOf(text, FindAncestor([](CContextDescription* d) { return d->IsPage() || d->IsForm(); }));
    return true;
}

CFontContextDescription::CFontContextDescription(CContextDescription** ppSlot, CObject* pFontDict)
    : CContextDescription(ppSlot) {
    if (pFontDict != nullptr && pFontDict->IsDictionary()) {
        // The name is copied now, so Describe does not need the dictionary again. A missing
        // BaseFont, or one that is not a name, leaves it empty and the text is just "font".
        CObjectPtr pName = (*pFontDict)["BaseFont"];
        if (!pName.IsNull() && pName->IsName())
            m_name = pName->GetName();
    }
}

bool CFontContextDescription::Describe(CDescText& text) {
    Set(text, "font");
    if (!m_name.IsEmpty()) {
        Append(text, " '");
        text += CDescText(m_name.GetData());
        Append(text, "'");
    }
    return true;
}

bool CFontDescriptorContextDescription::Describe(CDescText& text) {
    Set(text, "font descriptor");
    AppendOf(text, FindAncestor([](CContextDescription* d) { return d->IsFont(); }));
    return true;
}

bool CFontFileContextDescription::Describe(CDescText& text) {
    Set(text, "font file");
    AppendOf(text, FindAncestor([](CContextDescription* d) { return d->IsFont(); }));
    return true;
}

bool CFormContextDescription::Describe(CDescText& text) {
    text = CDescText();
    // Enclosing forms are passed over, so a form nested in another form on a page still reads
    // "form on page". Without a page, annotation or soft mask above it, the text stays empty.
    CContextDescription* p = FindAncestor(
        [](CContextDescription* d) { return d->IsPage() || d->IsAnnotation() || d->IsSoftMask(); });
    if (p == nullptr)
        return true;
    Set(text, p->IsPage() ? "form on " : p->IsAnnotation() ? "appearance of " : "form of ");
    text += p->GetText();
    return true;
}

bool CCharProcContextDescription::Describe(CDescText& text) {
    Set(text, "char proc of ");
    if (CContextDescription* p = FindAncestor([](CContextDescription* d) { return d->IsFont(); }))
        text += p->GetText();
    return true;
}

bool CTilingPatternContextDescription::Describe(CDescText& text) {
    Set(text, "tiling pattern");
    return true;
}

bool CSMaskContextDescription::Describe(CDescText& text) {
    Set(text, "soft mask");
    return true;
}

// An inline image is recognised by the generation number -2, which no object stored in a PDF file
// can have.
CImageContextDescription::CImageContextDescription(CContextDescription** ppSlot, CObject* pImage, int nKind)
    : CContextDescription(ppSlot), m_bInline(pImage != nullptr && pImage->IsIndirect() && pImage->GetGenNumber() == -2),
      m_nKind(nKind) {}

bool CImageContextDescription::Describe(CDescText& text) {
    switch (m_nKind) {
    case 1: Set(text, m_bInline ? "inline image mask" : "image mask"); break;
    case 2: Set(text, m_bInline ? "inline soft-mask image" : "soft-mask image"); break;
    case 3: Set(text, "thumbnail"); break;
    default: Set(text, m_bInline ? "inline image" : "image"); break;
    }
    return true;
}

CAnnotContextDescription::CAnnotContextDescription(CContextDescription** ppSlot, CObject* pAnnot)
    : CContextDescription(ppSlot) {
    if (pAnnot == nullptr || !pAnnot->IsDictionary())
        return;
    CObjectPtr pSubtype = (*pAnnot)["Subtype"];
    if (!pSubtype.IsNull() && pSubtype->IsName())
        m_subtype = pSubtype->GetName();
    // Only widgets carry field data, so other subtypes stop here.
    if (m_subtype.IsEmpty() || std::strcmp(m_subtype.GetData(), "Widget") != 0)
        return;
    // FT and Ff may sit on a parent field instead of the widget, hence the inheritable lookup.
    CObjectPtr pFT = GetInheritableFieldAttribute(pAnnot, "FT");
    if (!pFT.IsNull() && pFT->IsName())
        m_fieldType = pFT->GetName();
    CObjectPtr pFf = GetInheritableFieldAttribute(pAnnot, "Ff");
    if (!pFf.IsNull() && pFf->IsInteger())
        m_nFieldFlags = static_cast<int>(pFf->GetIntegerValue());
}

bool CAnnotContextDescription::Describe(CDescText& text) {
    static const char* const kNames[][2] = {
        {"Link", "link"}, {"Popup", "popup"}, {"Highlight", "highlight annotation"}, {"Text", "sticky note"},
        {"Polygon", "polygon annotation"}, {"PolyLine", "polyline annotation"},
        {"FreeText", "free text annotation"}, {"FileAttachment", "file attachment annotation"},
        {"Line", "line annotation"}, {"Square", "square annotation"}, {"Circle", "cicle annotation"},
        {"Underline", "underline annotation"}, {"Squiggly", "squiggly annotation"},
        {"StrikeOut", "strike out annotation"}, {"Stamp", "stamp annotation"}, {"Ink", "ink annotation"},
        {"Caret", "caret annotation"}, {"Sound", "sound annotation"}, {"Movie", "movie annotation"},
        {"Screen", "screen annotation"}, {"PrinterMark", "printer's mark annotation"},
        {"TrapNet", "tarp network annotation"}, {"Watermark", "watermark annotation"},
        {"3D", "3D annotation"}, {"Redact", "redact annotation"}, {"Projection", "projection annotation"},
        {"RichMedia", "rich media annotation"}};
    const char* szSubtype = m_subtype.GetData();
    if (std::strcmp(szSubtype, "Widget") == 0) {
        Set(text, "widget");
        const char* ft = m_fieldType.GetData();
        // Push-button is tested before radio, so flags of 0x18000, with both bits set, read
        // "widget of push-button". With neither bit set the button is a check box, and an unknown
        // field type leaves "widget" alone.
        if (std::strcmp(ft, "Btn") == 0)
            Append(text, (m_nFieldFlags & 0x10000) ? " of push-button"
                         : (m_nFieldFlags & 0x8000) ? " of radio button field"
                                                     : " of check box field");
        else if (std::strcmp(ft, "Tx") == 0)
            Append(text, " of text field");
        else if (std::strcmp(ft, "Ch") == 0)
            Append(text, (m_nFieldFlags & 0x20000) ? " of combo box field" : " of list box field");
        else if (std::strcmp(ft, "Sig") == 0)
            Append(text, " of signature field");
        return true;
    }
    for (const auto& row : kNames)
        if (std::strcmp(szSubtype, row[0]) == 0) {
            Set(text, row[1]);
            return true;
        }
    Set(text, "annotation");
    return true;
}

bool CFormFieldContextDescription::Describe(CDescText& text) {
    Set(text, "form field");
    return true;
}

bool CActionContextDescription::Describe(CDescText& text) {
    Set(text, "action");
    // Skips enclosing actions, so an action chained below another action on a link reads "action
    // of link", not "action of action of link".
    AppendOf(text, FindAncestor([](CContextDescription* d) { return !d->IsAction(); }));
    return true;
}

bool CMetadataContextDescription::Describe(CDescText& text) {
    Set(text, "metadata");
    // Takes the direct parent of whatever kind, since metadata can belong to many sorts of object.
    AppendOf(text, GetParent());
    return true;
}

bool CDocumentMetadataContextDescription::Describe(CDescText& text) {
    Set(text, "document metadata");
    return true;
}

} // namespace PDF

namespace PDF {

// Only keeps the object; no colour space is created unless the text is asked for.
CColorSpaceContextDescription::CColorSpaceContextDescription(CContextDescription** ppSlot, CDocument* pDocument,
                                                             CObject* pObject)
    : CContextDescription(ppSlot), m_pColorSpace(nullptr), m_pDocument(pDocument), m_pObject(pObject) {}

// The colour space is borrowed without a reference, so it must live until the text has been built.
CColorSpaceContextDescription::CColorSpaceContextDescription(CContextDescription** ppSlot, CColorSpace* pColorSpace)
    : CContextDescription(ppSlot), m_pColorSpace(pColorSpace), m_pDocument(nullptr) {}

CColorSpaceContextDescription::~CColorSpaceContextDescription() = default;

bool CColorSpaceContextDescription::Describe(CDescText& text) {
    text = CDescText();
    if (m_pColorSpace == nullptr && m_pDocument != nullptr && !m_pObject.IsNull()) {
        // m_pCreated holds the reference that keeps the new space alive, while m_pColorSpace is
        // the plain pointer used below for both origins.
        m_pCreated = CreateColorSpace(m_pDocument, m_pObject.Get());
        m_pColorSpace = m_pCreated.Get();
    }
    if (m_pColorSpace == nullptr)
        return false;
    // Indexed by the family number, so the order must match those values. The null entry at index
    // 8 falls through to the general "color space".
    static const char* const kTexts[] = {"device gray color space", "device RGB color space",
                                         "device CMYK color space", "calibrated gray color space",
                                         "calibrated RGB color space", "LAB color space",
                                         "ICC profile color space", "indexed color space",
                                         nullptr, "pattern color space",
                                         "separation colorant", "device N color space"};
    int nKind = m_pColorSpace->GetFamily();
    // An N-channel space reports the DeviceN family, so only its class tells it apart; 12 is a
    // local number just past the table.
    if (nKind == DOC::eFamilyDeviceN && dynamic_cast<CNChannelColorSpace*>(m_pColorSpace) != nullptr)
        nKind = 12;
    if (nKind == 12)
        Set(text, "N channel color space");
    else if (nKind >= 0 && nKind <= 11 && kTexts[nKind] != nullptr)
        Set(text, kTexts[nKind]);
    else
        Set(text, "color space");
    if (nKind == DOC::eFamilySeparation) {
        // A separation has a single colorant, component 0, whose name is added when there is one,
        // as in "separation colorant 'Gold'".
        const char* szName = m_pColorSpace->GetComponentName(0);
        if (szName != nullptr) {
            Append(text, " '");
            Append(text, szName);
            Append(text, "'");
        }
    }
    return true;
}

} // namespace PDF
