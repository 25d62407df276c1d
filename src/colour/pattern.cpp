/*
 * Builds a Pattern space from its object and answers colour requests through the underlying space,
 * if there is one. The constructor settles m_pUnderlying once, and the conversions pass their
 * arguments on to it unchanged; without it they return false and leave the output as it was.
 */
#include "colour/pattern.h"

#include "colour/cie.h"
#include "pdf/objects/values.h"

namespace PDF {

CPatternColorSpace::CPatternColorSpace(IColorSpaceOwner* pDocument, PDF::CObject* pObject)
    : DOC::CColorSpace(pDocument ? pDocument->GetCMS(false) : nullptr), PDF::CColorSpace(pDocument, pObject) {
    if (!pObject) {
        SetObject(new CNameObject("Pattern"));
        return;
    }
    // A plain name has no base, so m_pUnderlying stays null.
    if (!pObject->IsArray())
        return;
    CObjectPtr pBase = (*pObject)[1];
    // An array that holds itself as its base is skipped, since building that base would come back
    // to this same definition.
    if (pBase && !IsSameColorObject(pBase.Get(), pObject)) {
        CColorSpace* pSpace = CreateColorSpace(pDocument, pBase.Get());
        const int n = pSpace ? pSpace->GetComponentCount() : 0;
        // A base with more components than a colour value can hold is dropped, and the space then
        // acts as one without a base.
        if (pSpace != this && n >= 0 && n <= DOC::CColorValue::kMaxComponents)
            m_pUnderlying = pSpace;
    }
}

const char* CPatternColorSpace::GetComponentName(int nIndex) {
    return m_pUnderlying ? m_pUnderlying->GetComponentName(nIndex) : nullptr;
}

bool CPatternColorSpace::ToRGB(const double* pComponents, double rgb[3]) {
    return m_pUnderlying && m_pUnderlying->ToRGB(pComponents, rgb);
}

bool CPatternColorSpace::ToCMYK(const double* pComponents, double cmyk[4]) {
    return m_pUnderlying && m_pUnderlying->ToCMYK(pComponents, cmyk);
}

bool CPatternColorSpace::ToGray(const double* pComponents, double* pGray) {
    return m_pUnderlying && m_pUnderlying->ToGray(pComponents, pGray);
}

bool CPatternColorSpace::ConvertToRGB(const unsigned char* pSource, unsigned char* pDestination, size_t nCount,
                                      int nFormat) {
    return m_pUnderlying && m_pUnderlying->ConvertToRGB(pSource, pDestination, nCount, nFormat);
}

bool CPatternColorSpace::ConvertToCMYK(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) {
    return m_pUnderlying && m_pUnderlying->ConvertToCMYK(pSource, pDestination, nCount);
}

bool CPatternColorSpace::ConvertToGray(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) {
    return m_pUnderlying && m_pUnderlying->ConvertToGray(pSource, pDestination, nCount);
}

} // namespace PDF
