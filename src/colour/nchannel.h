// The NChannel colour space: a DeviceN array whose attributes have the subtype NChannel. The
// tint transform is never used: every colorant has a colour space of its own (its entry under
// "Colorants", or a Separation that this space builds for a process colorant), and a colour is
// the combination of what the colorants lay down, in CMYK bytes when the alternate and every
// colorant space are CMYK spaces, else in 16-bit CIE XYZ converted to the alternate.
//
// A process colorant ("Cyan" to "Black" over a CMYK process family, or a name of the process
// "Components") gets a Separation over the process colour space (over the alternate when the
// /Process /ColorSpace entry is missing or gives no space) whose tint transform is a new
// indirect Type 2 function of the document's file; a file that cannot create objects gives the
// colorant no space (traced), and so does a process colour space the factory cannot build.
//
// The process family comes from the process colour space, else from the alternate, an ICCBased
// space looked through to its alternate. When neither gives a family (both missing, or an
// ICCBased space without alternate) the array cannot be classified and the factory gives none
// (traced).
//
// At most 32 colorants are read, as for DeviceN. The XYZ transform is made only when the
// alternate's profile has 8-bit samples of the alternate's component count. In ToBaseSamples a
// colorant whose conversion fails contributes nothing.
#pragma once

#include <memory>
#include <vector>

#include "colour/devicen.h"

namespace PDF {

class CNChannelColorSpace : public CColorSpace, public DOC::INChannelColorSpace {
public:
    CNChannelColorSpace(IColorSpaceOwner* pDocument, PDF::CObject* pArray);
    // The factory's constructor: none (traced) for an array that cannot be classified.
    static CColorSpace* Create(IColorSpaceOwner* pDocument, PDF::CObject* pArray);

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
    void SetTintTransform(DOC::IFunction* pFunction) { m_pDocumentTintTransform = pFunction; }
    // Name i, none outside 0..n-1.
    const char* GetColorantName(int nIndex) override { return GetComponentName(nIndex); }
    // A new walk over the colorant map (the caller owns the reference; the space must outlive it).
    BSE::CObjectPtr<CSpotColorantExtractor> GetSpotColorants();
    // The space of the attributes' /Process /ColorSpace, or none.
    DOC::IColorSpace* GetProcessColorSpace() override { return AsInterface(m_pProcess); }
    CColorSpace* GetProcess() const { return m_pProcess; }
    // Replaces the process colour space (not owned: the document's colour spaces hold it).
    void SetProcess(CColorSpace* pProcess) { m_pProcess = pProcess; }
    // Element i of the attributes' /Process /Components as a name, read from the array on each
    // call; none when any part is missing.
    const char* GetProcessComponentName(int nIndex) override;
    // Stores the Separation space in the colorant map under its colorant name and its object in
    // the attributes' Colorants dictionary (made when missing); nothing is stored in the array
    // without attributes. The colorant spaces stay as they are.
    void AddColorant(CSeparationColorSpace* pSeparation);
    // The same through the document model's interface.
    BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::ISeparationColorSpace>>> CreateColorantExtractor() override;
    void AddColorant(DOC::ISeparationColorSpace* pSeparation) override;
    // The colorants of the attributes (colorant name to Separation space; a value may be null).
    BSE::CIObjectMap<char*>& GetColorants() { return m_colorants; }

    // The colour space of colorant i, or none.
    CColorSpace* GetColorantSpace(int nIndex) const;
    // True when the colorants are combined in CMYK bytes, false for XYZ.
    bool IsCMYKMixing() const { return m_bCMYKMixing; }

protected:
    ~CNChannelColorSpace() override;

private:
    bool Ready() const { return m_bClassified; }
    int AlternateCount() const { return m_pAlternate ? m_pAlternate->GetComponentCount() : 0; }
    CColorSpace* GetCMYKSpace();
    // The Separation space of a process colorant (process index k) over the process colour
    // space object, or none.
    CColorSpace* MakeProcessColorant(const CName& name, int k, PDF::CObject* pProcessSpace);
    void MakeXYZTransform();
    // The CMYK byte combination; bSamples: zero tints are skipped and the colorants' answers
    // are not checked (ToBaseSamples), the destination advancing by nStride bytes per pixel.
    bool CombineCMYK(const unsigned char* pSource, unsigned char* pDestination, size_t nCount, bool bSamples,
                     int nStride);
    bool CombineXYZ(const unsigned char* pSource, unsigned char* pDestination, size_t nCount);
    // The CMYK combination of the colorants into the scratch buffer (4 bytes per pixel).
    unsigned char* ToScratch(const unsigned char* pSource, size_t nCount);

    bool m_bClassified = false;
    bool m_bCMYKMixing = false;
    int m_nColorants = 1;
    std::vector<CName> m_names;
    CColorSpace* m_pAlternate = nullptr;
    std::vector<CColorSpace*> m_colorantSpaces;
    CColorSpace* m_pCMYK = nullptr;
    std::vector<unsigned char> m_scratch;
    BSE::CObjectPtr<DOC::IFunction> m_pDocumentTintTransform;
    CColorSpace* m_pProcess = nullptr;
    BSE::CIObjectMap<char*> m_colorants;
    std::unique_ptr<DOC::CColorTransform> m_pXYZTransform;
};

} // namespace PDF
