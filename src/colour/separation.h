// The Separation colour space [/Separation name alternateSpace tintTransform]: one colorant
// whose tint is mapped by the tint transform to a colour of the alternate space, which does
// every further conversion. The colorants "All" and "None" ignore the array's alternate and
// function: they are CMYK separations painting the tint as black, or nothing.
//
// A tint transform whose input or output count differs from the space's components or from the
// alternate's is evaluated with missing inputs 0 and surplus outputs dropped (missing outputs
// 0), so that no buffer is read or written past its end.
#pragma once

#include <vector>

#include "base/string.h"
#include "colour/function.h"
#include "colour/pdfcolorspace.h"
#include "pdf/objects/name.h"

namespace PDF {

// Tint bytes (nIn per pixel, decoded by pDecode, 2 x nIn values) through a function into nOut
// bytes per pixel (encoded by pEncode, 2 x nOut values). nIn and nOut are 0..32.
void EvaluateTintSamples(CFunction* pFunction, const unsigned char* pSource, int nIn, const double* pDecode,
                         unsigned char* pDestination, int nOut, const double* pEncode, size_t nCount);
// One colour of nIn tints through a function into a colour value of nOut components.
void EvaluateTint(CFunction* pFunction, const double* pTints, int nIn, DOC::CColorValue& out, int nOut);

class CSeparationColorSpace : public CColorSpace, public DOC::ISeparationColorSpace {
public:
    CSeparationColorSpace(IColorSpaceOwner* pDocument, PDF::CObject* pArray);

    CColorSpace* GetAlternate() override { return m_pAlternate; }
    DOC::IColorSpace* GetAlternateColorSpace() override { return AsInterface(GetAlternate()); }
    CColorSpace* GetBase() override { return nullptr; }

    int GetComponentCount() override { return 1; }
    int GetFamily() override { return DOC::eFamilySeparation; }
    const char* GetName() override { return "Separation"; }
    const char* GetComponentName(int nIndex) override { return nIndex == 0 ? m_name.GetString() : nullptr; }
    // One component: byte / 255.
    bool DecodeSample(const unsigned char* pSample, DOC::CColorValue& out) override;
    bool IsGray() override;
    bool IsColored() override;
    bool ToBaseSamples(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) override;
    bool ToRGB(const double* pComponents, double rgb[3]) override;
    bool ToCMYK(const double* pComponents, double cmyk[4]) override;
    bool ToGray(const double* pComponents, double* pGray) override;
    bool ConvertToXYZ(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) override;
    bool ConvertToRGB(const unsigned char* pSource, unsigned char* pDestination, size_t nCount,
                      int nFormat) override;
    bool ConvertToCMYK(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) override;
    bool ConvertToGray(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) override;

    // The document model's own conversion of the tint transform (none until it sets one).
    DOC::IFunction* GetTintTransform() override { return m_pDocumentTintTransform.Get(); }
    void SetTintTransform(DOC::IFunction* pFunction) { m_pDocumentTintTransform = pFunction; }
    void GetColorantName(BSE::CBasicString<char>& sName) override;
    const CName& GetColorant() const { return m_name; }
    CFunction* GetFunction() const { return m_pFunction; }

protected:
    ~CSeparationColorSpace() override;

private:
    bool Ready() const { return m_pFunction && m_pAlternate; }
    int AlternateCount() const;
    // The tints of the source into alternate samples in the scratch buffer.
    unsigned char* ToScratch(const unsigned char* pSource, size_t nCount);
    bool ToAlternate(const double* pComponents, DOC::CColorValue& value);

    CName m_name;
    CColorSpace* m_pAlternate = nullptr;
    CFunction* m_pFunction = nullptr;
    BSE::CObjectPtr<DOC::IFunction> m_pDocumentTintTransform;
    std::vector<unsigned char> m_scratch;
};

} // namespace PDF
