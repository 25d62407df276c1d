/*
 * Implements a colour space with several named colorants, whose values a tint function turns into
 * components of an alternate colour space. The constructor reads names, alternate, function and
 * colorant map from the PDF array; each conversion then checks Ready(), evaluates the function and
 * leaves the rest to the alternate. Single colours pass through a CColorValue on the stack, sample
 * runs through the member buffer m_scratch. The free functions at the top work on the array and a
 * map passed in, so they hold no state of their own.
 */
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

// --- shared by DeviceN and NChannel ---

int ReadColorantNames(PDF::CObject* pArray, std::vector<CName>& names) {
    // In a DeviceN array, entry 1 holds the names, 2 the alternate space, 3 the tint function and
    // 4 the optional attributes.
    CObjectPtr pNames = pArray ? (*pArray)[1] : CObjectPtr();
    const int n = pNames && pNames->IsArray() ? pNames->GetSize() : 0;
    // A count above kMax is not cut down but treated as no colorants at all.
    const int nColorants = n >= 0 && n <= kMax ? n : 0;
    names.assign(static_cast<size_t>(nColorants), CName());
    for (int i = 0; i < nColorants; ++i) {
        CObjectPtr pName = pNames[i];
        // An entry that is not a name leaves an empty CName in its slot, so the later names still
        // match their component numbers.
        if (pName && pName->IsName())
            names[i] = pName->GetName();
    }
    return nColorants;
}

CColorSpace* ReadColorantAlternate(IColorSpaceOwner* pDocument, PDF::CObject* pArray, CColorSpace* pSelf) {
    CObjectPtr pAlternate = pArray ? (*pArray)[2] : CObjectPtr();
    // An array that names itself as its alternate is refused before CreateColorSpace is called,
    // which would otherwise be asked to build the same space again.
    if (!pAlternate || IsSameColorObject(pAlternate.Get(), pArray))
        return nullptr;
    CColorSpace* pSpace = CreateColorSpace(pDocument, pAlternate.Get());
    const int nAlt = pSpace ? pSpace->GetComponentCount() : 0;
    // Limits the alternate to kMax components, because ToAlternate has the function write that
    // many into a CColorValue.
    return pSpace != pSelf && nAlt >= 0 && nAlt <= kMax ? pSpace : nullptr;
}

void ReadColorantMap(IColorSpaceOwner* pDocument, PDF::CObject* pArray, BSE::CIObjectMap<char*>& map) {
    if (!pArray || pArray->GetSize() <= 4)
        return;
    CObjectPtr pAttributes = (*pArray)[4];
    CObjectPtr pColorants = pAttributes ? pAttributes["Colorants"] : CObjectPtr();
    if (!pColorants || !pColorants->IsDictionary())
        return;
    for (int pos = pColorants->GetBegin(); pos < pColorants->GetEnd(); pos = pColorants->GetNext(pos)) {
        CObjectPtr pValue = pColorants->GetValue(pos);
        // Skips an entry that points back to this array, for the same reason as in
        // ReadColorantAlternate. Entries that do not yield a Separation space are passed over as
        // well.
        if (!pValue || IsSameColorObject(pValue.Get(), pArray))
            continue;
        if (auto* pSeparation = dynamic_cast<CSeparationColorSpace*>(CreateColorSpace(pDocument, pValue.Get())))
            map.SetAt(pColorants->GetKey(pos), static_cast<DOC::CColorSpace*>(pSeparation));
    }
}

void StoreColorant(PDF::CObject* pArray, BSE::CIObjectMap<char*>& map, CSeparationColorSpace* pSeparation,
                   bool bMakeAttributes) {
    if (!pSeparation)
        return;
    const char* szName = pSeparation->GetColorant().GetString();
    // The map is updated before the array is looked at, so the colorant is known in memory even
    // when the PDF object cannot take it.
    map.SetAt(szName, static_cast<DOC::CColorSpace*>(pSeparation));
    if (!pArray || !pArray->IsArray())
        return;
    CObjectPtr pAttributes = (*pArray)[4];
    if (!pAttributes || !pAttributes->IsDictionary()) {
        if (!bMakeAttributes)
            return;
        pAttributes = new CDictionaryObject();
        pAttributes->AddEntry("Subtype", CObjectPtr(new CNameObject("DeviceN")));
        // The array may have only four entries, so it is sized to five before the new dictionary
        // goes into slot 4.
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

// --- DeviceN ---

CDeviceNColorSpace::CDeviceNColorSpace(IColorSpaceOwner* pDocument, PDF::CObject* pArray)
    : DOC::CColorSpace(CMSOf(pDocument)), PDF::CColorSpace(pDocument, pArray) {
    // Without an array, the members keep their initial values and nothing is read.
    if (!pArray || !pArray->IsArray())
        return;
    m_nColorants = ReadColorantNames(pArray, m_names);
    m_pAlternate = ReadColorantAlternate(pDocument, pArray, this);
    CObjectPtr pFunction = (*pArray)[3];
    m_pFunction = pFunction ? CFunction::Create(pFunction.Get()) : nullptr;
    ReadColorantMap(pDocument, pArray, m_colorants);
}

// The tint function belongs to this object; the alternate space is not deleted here.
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

// Callers must check Ready() first, as m_pAlternate is used unchecked. The buffer belongs to the
// object and is overwritten by the next call, so the result must be used at once and one object
// must not convert in two threads together.
unsigned char* CDeviceNColorSpace::ToScratch(const unsigned char* pSource, size_t nCount) {
    const int nAlt = AlternateCount();
    // 1000 pixels with a 4-component alternate need 4000 bytes. An overflowing product throws,
    // where a wrapped one would give a buffer too small for the samples.
    const size_t nSize = BSE::MultiplyOrThrow(nCount, static_cast<size_t>(nAlt));
    if (m_scratch.size() != nSize)
        m_scratch.assign(nSize, 0);
    EvaluateTintSamples(m_pFunction, pSource, m_nColorants, GetRange(), m_scratch.data(), nAlt,
                        m_pAlternate->GetRange(), nCount);
    return m_scratch.data();
}

// Writes straight to the caller's buffer, which needs nCount times AlternateCount() bytes.
bool CDeviceNColorSpace::ToBaseSamples(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) {
    if (!Ready())
        return false;
    EvaluateTintSamples(m_pFunction, pSource, m_nColorants, GetRange(), pDestination, AlternateCount(),
                        m_pAlternate->GetRange(), nCount);
    return true;
}

bool CDeviceNColorSpace::ToRGB(const double* pComponents, double rgb[3]) {
    DOC::CColorValue value;
    // The order matters: value is filled only if ToAlternate succeeds, and && keeps the alternate
    // from being called otherwise.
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
    // Passing true lets StoreColorant add an attributes dictionary when the array has none, so
    // this call can change the PDF object too.
    StoreColorant(GetObject(), m_colorants, pSeparation, true);
}

BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::ISeparationColorSpace>>> CDeviceNColorSpace::CreateColorantExtractor() {
    // The temporary pointer from GetSpotColorants lives until the end of this expression, so the
    // extractor still exists when the returned pointer takes it over.
    return BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::ISeparationColorSpace>>>(GetSpotColorants().Get());
}

void CDeviceNColorSpace::AddColorant(DOC::ISeparationColorSpace* pSeparation) {
    // A null pointer or another implementation becomes null in the cast, and StoreColorant then
    // returns without changing anything.
    AddColorant(dynamic_cast<CSeparationColorSpace*>(pSeparation));
}

} // namespace PDF
