// The ICCBased colour space: an embedded ICC profile with its /N and /Alternate entries. The
// constructor reconciles /N, the alternate and the profile so that the component count, the
// sample format and the alternate agree: a profile whose channel count differs from /N is not
// used (the samples are laid out by /N), and only without /N does the profile give the count;
// afterwards colours convert through the profile and fall back to the alternate where the
// profile cannot be used. Whether the profile can be used (a transform into RGB can be made of
// it) is found the first time the space is asked for what depends on it: a space that only
// stands in a resource or is only set costs no transform; until then it answers as one whose
// profile can be used.
//
// A /N outside 0..32 counts as absent (0), so that no hostile count reaches the range and
// sample buffers.
#pragma once

#include "colour/pdfcolorspace.h"

namespace PDF {

class CICCBasedColorSpace : public CColorSpace, public DOC::IICCBasedColorSpace {
public:
    CICCBasedColorSpace(IColorSpaceOwner* pDocument, PDF::CObject* pArray);

    // Without finding out whether the profile can be used where the alternate is the same
    // either way.
    CColorSpace* GetAlternate() override;
    CColorSpace* GetBase() override { return nullptr; }
    DOC::IColorSpace* GetAlternateColorSpace() override { return AsInterface(GetAlternate()); }
    DOC::IColorSpace* GetBaseColorSpace() override { return AsInterface(GetBase()); }

    // A count that /N gives is the same whether the profile can be used or not.
    int GetComponentCount() override {
        if (m_bCountOfProfile)
            CheckProfile();
        return m_nN;
    }
    int GetFamily() override { return DOC::eFamilyICCBased; }
    const char* GetName() override { return "ICCBased"; }
    const char* GetComponentName(int nIndex) override;
    bool IsGray() override { return GetComponentCount() == 1; }
    bool IsColored() override { return GetComponentCount() > 1; }
    int GetSampleFormat() override {
        CheckProfile();
        return m_nSampleFormat;
    }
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
    bool ConvertToXYZ(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) override;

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
    // The device space (or Lab) of a sample format, else of a count; none for others.
    CColorSpace* StandardAlternate(int nFormat, int nN) const;
    // The alternate and the count of the space where the profile cannot be used: /N and the
    // device space of its count, else the alternate's count.
    CColorSpace* AlternateWithoutProfile(int& nN);
    // Once: makes the transform of the profile into RGB (BGRA); where none can be made, the
    // space goes on without the profile, by /N or else the alternate's count.
    void CheckProfile() {
        if (m_bProfileUnchecked)
            CheckProfileNow();
    }
    void CheckProfileNow();
    // Makes sure the cached transform for the target format exists (see the constructor for the
    // fallback to the alternate's profile); false when none can be made.
    bool PrepareTransform(int nTarget);

    int m_nN = 0;
    CColorSpace* m_pAlternate = nullptr;
    bool m_bProfileUnchecked = false;
    bool m_bCountOfProfile = false; // the count is the profile's (no /N): unsure until checked
    int m_nSameAlternate = -1;      // the alternate is the same without the profile: 1, else 0
    int m_nProfileFormat = 0;       // the sample format the check converts from
};

} // namespace PDF
