// The ICCBased colour space: an embedded ICC profile with its /N and /Alternate entries. The
// constructor reconciles /N, the alternate and the profile so that the component count, the
// sample format and the alternate agree: a profile whose channel count differs from /N is not
// used (the samples are laid out by /N), and only without /N does the profile give the count;
// afterwards colours convert through the profile and fall back to the alternate where the
// profile cannot be used.
//
// A /N outside 0..32 counts as absent (0), so that no hostile count reaches the range and
// sample buffers.
#pragma once

#include "colour/pdfcolorspace.h"

namespace PDF {

class CICCBasedColorSpace : public CColorSpace, public DOC::IICCBasedColorSpace {
public:
    CICCBasedColorSpace(IColorSpaceOwner* pDocument, PDF::CObject* pArray);

    CColorSpace* GetAlternate() override { return m_pAlternate; }
    CColorSpace* GetBase() override { return nullptr; }
    DOC::IColorSpace* GetAlternateColorSpace() override { return AsInterface(GetAlternate()); }
    DOC::IColorSpace* GetBaseColorSpace() override { return AsInterface(GetBase()); }

    int GetComponentCount() override { return m_nN; }
    int GetFamily() override { return DOC::eFamilyICCBased; }
    const char* GetName() override { return "ICCBased"; }
    const char* GetComponentName(int nIndex) override;
    bool IsGray() override { return m_nN == 1; }
    bool IsColored() override { return m_nN > 1; }
    // The own profile; without one the alternate's; none without either.
    DOC::CColorProfile* GetProfile() override;
    const double* GetRange() override;
    bool DecodeSample(const unsigned char* pSample, DOC::CColorValue& out) override;
    bool ToRGB(const double* pComponents, double rgb[3]) override;
    bool ToCMYK(const double* pComponents, double cmyk[4]) override;
    bool ToGray(const double* pComponents, double* pGray) override;
    bool ConvertToRGB(const unsigned char* pSource, unsigned char* pDestination, size_t nCount,
                      int nFormat) override;
    bool ConvertToCMYK(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) override;
    bool ConvertToGray(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) override;

    // A new memory stream with the profile's ICC data (the caller takes the first reference);
    // none without a profile or when writing fails.
    BSE::IBasicStream<unsigned char>* GetProfileData() override;

    // Replaces the alternate and writes its defining object under /Alternate into the profile
    // stream's dictionary.
    void SetAlternate(CColorSpace* pAlternate);

protected:
    ~CICCBasedColorSpace() override = default;

private:
    // The /N entry (0 when absent or outside 0..32).
    int ReadN() const;
    // The alternate named by /Alternate unless that is the defining object itself.
    CColorSpace* ReadAlternate();
    // Makes sure the cached transform for the target format exists (see the constructor for the
    // fallback to the alternate's profile); false when none can be made.
    bool PrepareTransform(int nTarget);

    int m_nN = 0;
    CColorSpace* m_pAlternate = nullptr;
};

} // namespace PDF
