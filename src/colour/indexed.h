// The Indexed colour space [/Indexed base hival lookup]: a colour is one index into a table of
// colours of the base space, which does every conversion.
//
// hival is clamped to 0..255, so the table never has a negative or giant size. A two-entry
// table counts as gray only when its entries are gray (for an RGB base: three equal bytes).
#pragma once

#include <vector>

#include "colour/pdfcolorspace.h"

namespace PDF {

class CIndexedColorSpace : public CColorSpace, public DOC::IIndexedColorSpace {
public:
    CIndexedColorSpace(IColorSpaceOwner* pDocument, PDF::CObject* pArray);

    CColorSpace* GetAlternate() override { return nullptr; }
    CColorSpace* GetBase() override { return m_pBase; }
    DOC::IColorSpace* GetBaseColorSpace() override { return AsInterface(GetBase()); }

    int GetComponentCount() override { return 1; }
    const unsigned char* GetLookupBytes(size_t& nLength) override;
    int GetFamily() override { return DOC::eFamilyIndexed; }
    const char* GetName() override { return "Indexed"; }
    const char* GetComponentName(int nIndex) override { return nIndex == 0 ? "Index" : nullptr; }
    // One component: the byte itself (not scaled).
    bool DecodeSample(const unsigned char* pSample, DOC::CColorValue& out) override;
    bool IsGray() override;
    bool IsColored() override;
    bool ToBaseSamples(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) override;
    bool ToRGB(const double* pComponents, double rgb[3]) override;
    bool ToCMYK(const double* pComponents, double cmyk[4]) override;
    bool ToGray(const double* pComponents, double* pGray) override;
    bool ConvertToRGB(const unsigned char* pSource, unsigned char* pDestination, size_t nCount,
                      int nFormat) override;
    bool ConvertToCMYK(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) override;
    bool ConvertToGray(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) override;

    int GetHighestIndex() const { return m_nHival; }
    // Replaces the base and writes its defining object as element 1 of the array; the table
    // stays.
    void SetBaseColorSpace(CColorSpace* pBase);

protected:
    ~CIndexedColorSpace() override = default;

private:
    // The table entry of a colour value: trunc(c0 + 0.5) limited to 0..hival.
    int IndexOfValue(const double* pComponents) const;
    int IndexOfByte(unsigned char b) const { return b > m_nHival ? m_nHival : b; }
    // The base colour of an entry; false without a base.
    bool DecodeEntry(int nIndex, DOC::CColorValue& value);
    void Expand(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) const;
    bool EntryIsGray(int nIndex) const;

    CColorSpace* m_pBase = nullptr;
    int m_nHival = 0;
    int m_nEntrySize = 0; // the base's component count
    std::vector<unsigned char> m_table;
    size_t m_nLookupLength = 0;
    std::vector<unsigned char> m_scratch;
};

} // namespace PDF
