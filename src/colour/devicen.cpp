#include "colour/devicen.h"

#include "colour/cie.h"
#include "colour/separation.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"

namespace PDF {

namespace {

constexpr int kMax = DOC::CColorValue::kMaxComponents;

DOC::CCMS* CMSOf(IColorSpaceOwner* pDocument) { return pDocument ? pDocument->GetCMS(false) : nullptr; }

} // namespace

CDeviceNColorSpace::CDeviceNColorSpace(IColorSpaceOwner* pDocument, PDF::CObject* pArray)
    : DOC::CColorSpace(CMSOf(pDocument)), PDF::CColorSpace(pDocument, pArray) {
    if (!pArray || !pArray->IsArray())
        return;
    CObjectPtr pNames = (*pArray)[1];
    const int n = pNames && pNames->IsArray() ? pNames->GetSize() : 0;
    m_nColorants = n >= 0 && n <= kMax ? n : 0;
    m_names.resize(static_cast<size_t>(m_nColorants));
    for (int i = 0; i < m_nColorants; ++i) {
        CObjectPtr pName = pNames[i];
        if (pName && pName->IsName())
            m_names[i] = pName->GetName();
    }
    CObjectPtr pAlternate = (*pArray)[2];
    if (pAlternate && !IsSameColorObject(pAlternate.Get(), pArray)) {
        CColorSpace* pSpace = CreateColorSpace(pDocument, pAlternate.Get());
        const int nAlt = pSpace ? pSpace->GetComponentCount() : 0;
        if (pSpace != this && nAlt >= 0 && nAlt <= kMax)
            m_pAlternate = pSpace;
    }
    CObjectPtr pFunction = (*pArray)[3];
    m_pFunction = pFunction ? CFunction::Create(pFunction.Get()) : nullptr;
    if (pArray->GetSize() > 4) {
        CObjectPtr pAttributes = (*pArray)[4];
        CObjectPtr pColorants = pAttributes ? pAttributes["Colorants"] : CObjectPtr();
        if (pColorants && pColorants->IsDictionary()) {
            for (int pos = pColorants->GetBegin(); pos < pColorants->GetEnd(); pos = pColorants->GetNext(pos)) {
                CObjectPtr pValue = pColorants->GetValue(pos);
                if (!pValue || IsSameColorObject(pValue.Get(), pArray))
                    continue;
                if (auto* pSeparation = dynamic_cast<CSeparationColorSpace*>(CreateColorSpace(pDocument, pValue.Get())))
                    m_colorants.SetAt(pColorants->GetKey(pos), static_cast<DOC::CColorSpace*>(pSeparation));
            }
        }
    }
}

CDeviceNColorSpace::~CDeviceNColorSpace() { delete m_pFunction; }

const char* CDeviceNColorSpace::GetComponentName(int nIndex) {
    return nIndex >= 0 && nIndex < static_cast<int>(m_names.size()) ? m_names[nIndex].GetString() : nullptr;
}

bool CDeviceNColorSpace::ToAlternate(const double* pComponents, DOC::CColorValue& value) {
    if (!Ready())
        return false;
    EvaluateTint(m_pFunction, pComponents, m_nColorants, value, AlternateCount());
    return true;
}

unsigned char* CDeviceNColorSpace::ToScratch(const unsigned char* pSource, size_t nCount) {
    const int nAlt = AlternateCount();
    const size_t nSize = BSE::MultiplyOrThrow(nCount, static_cast<size_t>(nAlt));
    if (m_scratch.size() != nSize)
        m_scratch.assign(nSize, 0);
    EvaluateTintSamples(m_pFunction, pSource, m_nColorants, GetRange(), m_scratch.data(), nAlt,
                        m_pAlternate->GetRange(), nCount);
    return m_scratch.data();
}

bool CDeviceNColorSpace::ToBaseSamples(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) {
    if (!Ready())
        return false;
    EvaluateTintSamples(m_pFunction, pSource, m_nColorants, GetRange(), pDestination, AlternateCount(),
                        m_pAlternate->GetRange(), nCount);
    return true;
}

bool CDeviceNColorSpace::ToRGB(const double* pComponents, double rgb[3]) {
    DOC::CColorValue value;
    return ToAlternate(pComponents, value) && m_pAlternate->ToRGB(value.m_aComponents, rgb);
}

bool CDeviceNColorSpace::ToCMYK(const double* pComponents, double cmyk[4]) {
    DOC::CColorValue value;
    return ToAlternate(pComponents, value) && m_pAlternate->ToCMYK(value.m_aComponents, cmyk);
}

bool CDeviceNColorSpace::ToGray(const double* pComponents, double* pGray) {
    DOC::CColorValue value;
    return ToAlternate(pComponents, value) && m_pAlternate->ToGray(value.m_aComponents, pGray);
}

bool CDeviceNColorSpace::ConvertToRGB(const unsigned char* pSource, unsigned char* pDestination, size_t nCount,
                                      int nFormat) {
    return Ready() && m_pAlternate->ConvertToRGB(ToScratch(pSource, nCount), pDestination, nCount, nFormat);
}

bool CDeviceNColorSpace::ConvertToCMYK(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) {
    return Ready() && m_pAlternate->ConvertToCMYK(ToScratch(pSource, nCount), pDestination, nCount);
}

bool CDeviceNColorSpace::ConvertToGray(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) {
    return Ready() && m_pAlternate->ConvertToGray(ToScratch(pSource, nCount), pDestination, nCount);
}

BSE::CObjectPtr<CSpotColorantExtractor> CDeviceNColorSpace::GetSpotColorants() {
    return BSE::CObjectPtr<CSpotColorantExtractor>(new CSpotColorantExtractor(&m_colorants));
}

void CDeviceNColorSpace::AddColorant(CSeparationColorSpace* pSeparation) {
    if (!pSeparation)
        return;
    const char* szName = pSeparation->GetColorant().GetString();
    m_colorants.SetAt(szName, static_cast<DOC::CColorSpace*>(pSeparation));
    PDF::CObject* pArray = GetObject();
    if (!pArray || !pArray->IsArray())
        return;
    CObjectPtr pAttributes = (*pArray)[4];
    if (!pAttributes || !pAttributes->IsDictionary()) {
        pAttributes = new CDictionaryObject();
        pAttributes->AddEntry("Subtype", CObjectPtr(new CNameObject("DeviceN")));
        pArray->SetSize(5);
        pArray->SetAt(4, pAttributes);
    }
    CObjectPtr pColorants = pAttributes["Colorants"];
    if (!pColorants || !pColorants->IsDictionary()) {
        pColorants = new CDictionaryObject();
        pAttributes->AddEntry("Colorants", pColorants);
    }
    if (pSeparation->GetObject())
        pColorants->AddEntry(szName, CObjectPtr(pSeparation->GetObject()));
}

} // namespace PDF
