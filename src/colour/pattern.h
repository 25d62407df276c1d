// The Pattern colour space: /Pattern, [/Pattern] and [/Pattern base]. The pattern itself is not
// part of the space; the space carries only the underlying space of uncoloured patterns and
// hands every colour question to it.
#pragma once

#include "colour/pdfcolorspace.h"

namespace PDF {

class CPatternColorSpace : public CColorSpace {
public:
    // Without an object (the document's standard Pattern space) the space's object is a new
    // name object "Pattern".
    CPatternColorSpace(IColorSpaceOwner* pDocument, PDF::CObject* pObject);

    CColorSpace* GetAlternate() override { return nullptr; }
    CColorSpace* GetBase() override { return m_pUnderlying; }

    int GetComponentCount() override { return m_pUnderlying ? m_pUnderlying->GetComponentCount() : 0; }
    int GetFamily() override { return DOC::eFamilyPattern; }
    const char* GetName() override { return "Pattern"; }
    const char* GetComponentName(int nIndex) override;
    bool IsGray() override { return m_pUnderlying && m_pUnderlying->IsGray(); }
    bool IsColored() override { return m_pUnderlying && m_pUnderlying->IsColored(); }
    bool ToRGB(const double* pComponents, double rgb[3]) override;
    bool ToCMYK(const double* pComponents, double cmyk[4]) override;
    bool ToGray(const double* pComponents, double* pGray) override;
    bool ConvertToRGB(const unsigned char* pSource, unsigned char* pDestination, size_t nCount,
                      int nFormat) override;
    bool ConvertToCMYK(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) override;
    bool ConvertToGray(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) override;

protected:
    ~CPatternColorSpace() override = default;

private:
    CColorSpace* m_pUnderlying = nullptr;
};

} // namespace PDF
