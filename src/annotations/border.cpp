/*
 * Converts an annotation's border and a widget's appearance characteristics between PDF objects
 * and plain fields. The two border classes read with Load, which fills in defaults for absent
 * entries, and CreateObject builds a new object from the fields. Their setters tell the owner
 * about the change. The appearance characteristics instead stay tied to one dictionary through its
 * user data and track changes by a flag that Store consults.
 */
#include "annotations/border.h"

#include "annotations/annotation.h"
#include "pdf/document/document.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"

#include <algorithm>

namespace PDF {

namespace {

bool IsNumber(PDF::CObject* p) { return p != nullptr && (p->IsInteger() || p->IsReal()); }

CObjectPtr RealArray(const double* pValues, int nCount) {
    CObjectPtr pArray(new CArrayObject());
    for (int i = 0; i < nCount; ++i)
        pArray->Add(CObjectPtr(new CRealObject(pValues[i])));
    return pArray;
}

// The count is capped at the size of the component array, so a larger m_nCount cannot read past
// its end.
CObjectPtr ColorArray(const DOC::CColorValue& color) {
    return RealArray(color.m_aComponents, std::min(color.m_nCount, DOC::CColorValue::kMaxComponents));
}

// The index is m_nStyle. Load and CreateObject both use this table, so its order fixes the meaning
// of the style numbers.
const char* const kStyleNames[] = {"S", "D", "B", "I", "U"};

} // namespace

// A negative count clears the dashes and a count of 20 keeps the first 16. Slots past m_nDashCount
// keep older values, so the count alone tells which are valid.
void CBaseAnnotBorder::SetDashArray(const double* pValues, int nCount) {
    nCount = std::clamp(nCount, 0, kMaxDashes);
    for (int i = 0; i < nCount; ++i)
        m_aDashes[i] = pValues[i];
    m_nDashCount = nCount;
    MarkOwnerModified();
}

void CBaseAnnotBorder::SetWidth(double dWidth) {
    m_dWidth = dWidth;
    MarkOwnerModified();
}

void CBaseAnnotBorder::MarkOwnerModified() {
    if (m_pOwner != nullptr)
        m_pOwner->MarkChanged();
}

// A dash array with a non-number or a value of zero or less makes Load fail, and the border then
// has width 0: [0 0 2 [3 0]] gives no border, not a solid one of width 2.
CAnnotBorder::CAnnotBorder(CAnnotationModel* pOwner, PDF::CObject* pArray) : CBaseAnnotBorder(pOwner) {
    if (!Load(pArray))
        m_dWidth = 0, m_nDashCount = 0;
}

bool CAnnotBorder::Load(PDF::CObject* pObject) {
    m_nDashCount = 0;
    bool bArray = pObject != nullptr && pObject->IsArray();
    CObjectPtr pWidth = bArray && pObject->GetSize() > 2 ? (*pObject)[2] : CObjectPtr();
    m_dWidth = IsNumber(pWidth.Get()) ? pWidth->GetRealValue() : 1.0;
    // Dashes are read from an array of exactly four elements. [0 0 2] gives a solid border of
    // width 2, and a missing array one of width 1.
    if (!bArray || pObject->GetSize() != 4)
        return true;
    CObjectPtr pDashes = (*pObject)[3];
    if (pDashes.IsNull() || !pDashes->IsArray())
        return true;
    // Elements after the sixteenth are not looked at, so a bad value there does not make the load
    // fail.
    int nCount = std::min(pDashes->GetSize(), kMaxDashes);
    m_nDashCount = nCount;
    for (int i = 0; i < nCount; ++i) {
        CObjectPtr pValue = (*pDashes)[i];
        if (!IsNumber(pValue.Get())) {
            m_aDashes[i] = 0;
            return false;
        }
        m_aDashes[i] = pValue->GetRealValue();
        if (m_aDashes[i] <= 0)
            return false;
    }
    return true;
}

// The two corner radii are written as 0 because Load does not keep them.
CObjectPtr CAnnotBorder::CreateObject() {
    double a[3] = {0, 0, m_dWidth};
    CObjectPtr pArray = RealArray(a, 3);
    if (m_nDashCount > 0)
        pArray->Add(RealArray(m_aDashes, m_nDashCount));
    return pArray;
}

CAnnotBorderStyle::CAnnotBorderStyle(CAnnotationModel* pOwner, PDF::CObject* pDictionary)
    : CBaseAnnotBorder(pOwner) {
    Load(pDictionary);
}

bool CAnnotBorderStyle::Load(PDF::CObject* pObject) {
    m_nDashCount = 0;
    bool bDict = pObject != nullptr && pObject->IsDictionary();
    CObjectPtr pWidth = bDict ? (*pObject)["W"] : CObjectPtr();
    m_dWidth = IsNumber(pWidth.Get()) ? pWidth->GetRealValue() : 1.0;
    CObjectPtr pStyle = bDict ? (*pObject)["S"] : CObjectPtr();
    // Without S the style is solid. A name outside the table leaves m_nStyle as it was, which is 0
    // in a new object.
    if (pStyle.IsNull()) {
        m_nStyle = 0;
    } else if (const char* szName = pStyle->GetName()) {
        for (int i = 0; i < 5; ++i)
            if (std::strcmp(szName, kStyleNames[i]) == 0)
                m_nStyle = i;
    }
    CObjectPtr pDashes = bDict ? (*pObject)["D"] : CObjectPtr();
    if (pDashes.IsNull() || !pDashes->IsArray()) {
        // A dashed style without a D array gets the single dash 3; CreateObject relies on this
        // when it leaves D out.
        if (m_nStyle == 1)
            m_aDashes[0] = 3, m_nDashCount = 1;
        return true;
    }
    m_nDashCount = std::min(pDashes->GetSize(), kMaxDashes);
    for (int i = 0; i < m_nDashCount; ++i) {
        CObjectPtr pValue = (*pDashes)[i];
        m_aDashes[i] = IsNumber(pValue.Get()) ? pValue->GetRealValue() : 0;
    }
    return true;
}

// Entries equal to their defaults are left out. Width 1, style 1 and the dash 3 give a dictionary
// with S alone, from which Load restores the same three values.
CObjectPtr CAnnotBorderStyle::CreateObject() {
    CObjectPtr pDict(new CDictionaryObject());
    if (m_dWidth != 1.0)
        pDict->AddEntry("W", CObjectPtr(new CRealObject(m_dWidth)));
    if (m_nStyle > 0 && m_nStyle < 5)
        pDict->AddEntry("S", CObjectPtr(new CNameObject(kStyleNames[m_nStyle])));
    if (m_nStyle == 1 && !(m_nDashCount == 1 && m_aDashes[0] == 3))
        pDict->AddEntry("D", RealArray(m_aDashes, m_nDashCount));
    return pDict;
}

void CAnnotBorderStyle::SetDashArray(const double* pValues, int nCount) {
    CBaseAnnotBorder::SetDashArray(pValues, nCount);
    m_nStyle = 1;
}

void CAnnotBorderStyle::SetStyle(int nStyle) {
    m_nStyle = nStyle;
    MarkOwnerModified();
}

// The dictionary may have been given other user data since, so the link is cleared only when it
// still points here.
CAppearanceCharacts::~CAppearanceCharacts() {
    if (!m_pObject.IsNull() && m_pObject->GetUserData() == this)
        m_pObject->SetUserData(nullptr);
}

bool CAppearanceCharacts::Load(PDF::CObject* pObject, CDocument* pDocument) {
    CSemanticObject::Load(pObject, pDocument);
    if (pObject == nullptr || !pObject->IsDictionary())
        return false;
    CObjectPtr p = (*pObject)["CA"];
    m_caption = !p.IsNull() && p->IsString() ? p->GetStringValue() : CString();
    p = (*pObject)["R"];
    int64_t nRotation = IsNumber(p.Get()) ? p->GetIntegerValue() : 0;
    // Brings the angle into 0 to 359 before the test for right angles: -90 becomes 270 and 450
    // becomes 90, while 45 is no multiple of 90 and counts as 0.
    nRotation %= 360;
    if (nRotation < 0)
        nRotation += 360;
    m_nRotation = nRotation % 90 == 0 ? static_cast<int>(nRotation) : 0;
    p = (*pObject)["TP"];
    // Clamped before the cast so that a huge number does not wrap to an unrelated position.
    m_nTextPosition = IsNumber(p.Get()) ? static_cast<int>(std::clamp<int64_t>(p->GetIntegerValue(), INT32_MIN, INT32_MAX)) : 0;
    m_pIcon = (*pObject)["I"];
    // Arrays of another length, the empty one included, leave the colour member untouched.
    auto readColor = [&](const char* szKey, DOC::CColorValue& color) {
        CObjectPtr pColor = (*pObject)[szKey];
        if (!pColor.IsNull() && pColor->IsArray()) {
            int n = pColor->GetSize();
            if (n == 1 || n == 3 || n == 4)
                color = ReadColor(pColor.Get());
        }
    };
    readColor("BG", m_background);
    readColor("BC", m_border);
    return true;
}

// A newly made dictionary is filled whatever the modified flag says; an existing one is returned
// as it is unless the flag is set. Fields that are zero, empty or unset write no entry.
PDF::CObject* CAppearanceCharacts::Store(CDocument* pDocument) {
    if (m_pObject.IsNull()) {
        CFileImpl* pFile = pDocument != nullptr ? pDocument->GetFile() : nullptr;
        CObjectPtr pNew = pFile != nullptr ? pFile->CreateIndirectObject(0, 0, 3) : CObjectPtr();
        if (pNew.IsNull() || !pNew->SetValueObject(CObjectPtr(new CDictionaryObject())))
            return nullptr;
        m_pObject = pNew;
        m_pObject->SetUserData(this);
        pDocument->RegisterSemanticObject(m_pObject->GetObjNumber(), this);
    } else if (!m_bModified) {
        return m_pObject.Get();
    }
    PDF::CObject* pDict = m_pObject.Get();
    if (!m_caption.IsEmpty())
        pDict->AddEntry("CA", CObjectPtr(new CStringObject(m_caption)));
    if (m_nRotation != 0)
        pDict->AddEntry("R", CObjectPtr(new CIntegerObject(m_nRotation)));
    if (m_nTextPosition != 0)
        pDict->AddEntry("TP", CObjectPtr(new CIntegerObject(m_nTextPosition)));
    if (!m_pIcon.IsNull())
        pDict->AddEntry("I", m_pIcon);
    if (m_background.IsSet())
        pDict->AddEntry("BG", ColorArray(m_background));
    if (m_border.IsSet())
        pDict->AddEntry("BC", ColorArray(m_border));
    return pDict;
}

// An equal colour does not set the modified flag, so it causes no rewrite in Store.
void CAppearanceCharacts::SetBackgroundColor(const DOC::CColorValue& color) {
    if (color != m_background)
        m_background = color, m_bModified = true;
}

void CAppearanceCharacts::SetBorderColor(const DOC::CColorValue& color) {
    if (color != m_border)
        m_border = color, m_bModified = true;
}

} // namespace PDF
