// The DeviceN colour space [/DeviceN names alternateSpace tintTransform attributes]: the n tints
// of a colour are mapped by the tint transform to the alternate space, which does every further
// conversion. The Separation spaces listed under "Colorants" in the attributes are kept in a
// colorant map that GetSpotColorants walks.
//
// At most 32 colorants are read; a longer names array counts as no names (0 components).
#pragma once

#include <vector>

#include "base/map.h"
#include "base/string.h"
#include "colour/function.h"
#include "colour/pdfcolorspace.h"
#include "colour/spotcolorant.h"
#include "pdf/objects/name.h"

namespace PDF {

class CSeparationColorSpace;

// What DeviceN and NChannel spaces read alike from their array.

// The names of element 1 (entries that are no names stay empty); the count, 0 when element 1
// is missing or holds more than 32 entries.
int ReadColorantNames(PDF::CObject* pArray, std::vector<CName>& names);
// The space of element 2 through the factory; none when it is missing, the array itself, the
// space being built (pSelf) or of more than 32 components.
CColorSpace* ReadColorantAlternate(IColorSpaceOwner* pDocument, PDF::CObject* pArray, CColorSpace* pSelf);
// Fills the map from the "Colorants" dictionary of element 4, in the dictionary's order, with
// each entry whose value makes a Separation space.
void ReadColorantMap(IColorSpaceOwner* pDocument, PDF::CObject* pArray, BSE::CIObjectMap<char*>& map);
// Stores a Separation space in the map under its colorant name (replacing an earlier one) and
// its object in the Colorants dictionary of the attributes (element 4). With bMakeAttributes,
// missing attributes are made as << /Subtype /DeviceN >> in a five-element array; without it
// the map alone changes when there are none. A missing Colorants dictionary is made.
void StoreColorant(PDF::CObject* pArray, BSE::CIObjectMap<char*>& map, CSeparationColorSpace* pSeparation,
                   bool bMakeAttributes);

class CDeviceNColorSpace : public CColorSpace, public DOC::INChannelColorSpace {
public:
    CDeviceNColorSpace(IColorSpaceOwner* pDocument, PDF::CObject* pArray);

    CColorSpace* GetAlternate() override { return m_pAlternate; }
    DOC::IColorSpace* GetAlternateColorSpace() override { return AsInterface(GetAlternate()); }
    CColorSpace* GetBase() override { return nullptr; }

    int GetComponentCount() override { return m_nColorants; }
    int GetFamily() override { return DOC::eFamilyDeviceN; }
    const char* GetName() override { return "DeviceN"; }
    const char* GetComponentName(int nIndex) override;
    bool IsGray() override { return m_pAlternate && m_pAlternate->IsGray(); }
    bool IsColored() override { return m_pAlternate && m_pAlternate->IsColored(); }
    bool ToBaseSamples(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) override;
    bool ToRGB(const double* pComponents, double rgb[3]) override;
    bool ToCMYK(const double* pComponents, double cmyk[4]) override;
    bool ToGray(const double* pComponents, double* pGray) override;
    bool ConvertToRGB(const unsigned char* pSource, unsigned char* pDestination, size_t nCount,
                      int nFormat) override;
    bool ConvertToCMYK(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) override;
    bool ConvertToGray(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) override;

    DOC::IFunction* GetTintTransform() override { return m_pDocumentTintTransform.Get(); }
    // The tint function of the colour layer, or null.
    CFunction* GetFunction() const { return m_pFunction; }
    void SetTintTransform(DOC::IFunction* pFunction) { m_pDocumentTintTransform = pFunction; }
    // Name i, none outside 0..n-1.
    const char* GetColorantName(int nIndex) override { return GetComponentName(nIndex); }
    // A new walk over the colorant map (the caller owns the reference; the space must outlive it).
    BSE::CObjectPtr<CSpotColorantExtractor> GetSpotColorants();
    DOC::IColorSpace* GetProcessColorSpace() override { return nullptr; }
    const char* GetProcessComponentName(int) override { return nullptr; }
    // Stores the Separation space in the colorant map under its colorant name and its object in
    // the attributes' Colorants dictionary (made, with the attributes, when missing).
    void AddColorant(CSeparationColorSpace* pSeparation);
    // The same through the document model's interface.
    BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::ISeparationColorSpace>>> CreateColorantExtractor() override;
    void AddColorant(DOC::ISeparationColorSpace* pSeparation) override;
    // The colorants of the attributes (colorant name to Separation space; a value may be null).
    BSE::CIObjectMap<char*>& GetColorants() { return m_colorants; }

protected:
    ~CDeviceNColorSpace() override;

private:
    bool Ready() const { return m_pFunction && m_pAlternate; }
    int AlternateCount() const { return m_pAlternate ? m_pAlternate->GetComponentCount() : 0; }
    bool ToAlternate(const double* pComponents, DOC::CColorValue& value);
    unsigned char* ToScratch(const unsigned char* pSource, size_t nCount);

    int m_nColorants = 1;
    std::vector<CName> m_names;
    CColorSpace* m_pAlternate = nullptr;
    CFunction* m_pFunction = nullptr;
    BSE::CObjectPtr<DOC::IFunction> m_pDocumentTintTransform;
    std::vector<unsigned char> m_scratch;
    BSE::CIObjectMap<char*> m_colorants;
};

} // namespace PDF
