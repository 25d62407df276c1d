// The CIE-based colour spaces CalGray, CalRGB and Lab. Each reads its parameters once from the
// dictionary of its array (missing or unusable entries keep the defaults; nothing is checked
// further), asks the document's CMS for a matching profile and then converts through the
// defaults of DOC::CColorSpace. The black point is kept and answered but not handed to the CMS.
#pragma once

#include "colour/pdfcolorspace.h"

namespace PDF {

class CCalGrayColorSpace : public CColorSpace, public DOC::ICalGrayColorSpace {
public:
    // pArray may be null: all defaults.
    CCalGrayColorSpace(IColorSpaceOwner* pDocument, PDF::CObject* pArray);

    int GetComponentCount() override { return 1; }
    int GetFamily() override { return DOC::eFamilyCalGray; }
    const char* GetName() override { return "CalGray"; }
    const char* GetComponentName(int nIndex) override { return nIndex == 0 ? "Gray" : nullptr; }
    bool IsGray() override { return true; }
    bool IsColored() override { return false; }
    void GetWhitePoint(DOC::CColorValue& out) override;
    void GetBlackPoint(DOC::CColorValue& out) override;
    void GetGamma(DOC::CColorValue& out) override;
    bool DecodeSample(const unsigned char* pSample, DOC::CColorValue& out) override;

protected:
    ~CCalGrayColorSpace() override = default;

private:
    double m_aWhite[3] = {1, 1, 1};
    double m_aBlack[3] = {0, 0, 0};
    double m_dGamma = 1;
};

class CCalRGBColorSpace : public CColorSpace, public DOC::ICalRGBColorSpace {
public:
    CCalRGBColorSpace(IColorSpaceOwner* pDocument, PDF::CObject* pArray);

    int GetComponentCount() override { return 3; }
    int GetFamily() override { return DOC::eFamilyCalRGB; }
    const char* GetName() override { return "CalRGB"; }
    const char* GetComponentName(int nIndex) override;
    bool IsGray() override { return false; }
    bool IsColored() override { return true; }
    void GetWhitePoint(DOC::CColorValue& out) override;
    void GetBlackPoint(DOC::CColorValue& out) override;
    void GetGamma(DOC::CColorValue& out) override;
    void GetMatrix(DOC::CColorValue& out) override;
    bool DecodeSample(const unsigned char* pSample, DOC::CColorValue& out) override;

protected:
    ~CCalRGBColorSpace() override = default;

private:
    double m_aWhite[3] = {1, 1, 1};
    double m_aBlack[3] = {0, 0, 0};
    double m_aGamma[3] = {1, 1, 1};
    double m_aMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

class CLabColorSpace : public CColorSpace, public DOC::ILabColorSpace {
public:
    // pArray may be null (the document's standard Lab space): all defaults.
    CLabColorSpace(IColorSpaceOwner* pDocument, PDF::CObject* pArray);

    int GetComponentCount() override { return 3; }
    int GetFamily() override { return DOC::eFamilyLab; }
    const char* GetName() override { return "Lab"; }
    const char* GetComponentName(int nIndex) override;
    bool IsGray() override { return false; }
    bool IsColored() override { return true; }
    void GetWhitePoint(DOC::CColorValue& out) override;
    void GetBlackPoint(DOC::CColorValue& out) override;
    // L* min, L* max (always 0 and 100), a* min, a* max, b* min, b* max.
    const double* GetRange() override { return DOC::CColorSpace::GetRange(); }
    bool DecodeSample(const unsigned char* pSample, DOC::CColorValue& out) override;

protected:
    ~CLabColorSpace() override = default;

private:
    double m_aWhite[3] = {1, 1, 1};
    double m_aBlack[3] = {0, 0, 0};
};

// Reads a number (integer or real); 0 for a missing element or one that is not a number.
double ReadColorNumber(const CObjectPtr& pObject);
// True when the element is the defining object itself (also through its indirect object).
bool IsSameColorObject(PDF::CObject* pElement, PDF::CObject* pDefinition);

} // namespace PDF
