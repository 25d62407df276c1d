// DOC::CColorSpace, the implementation base of every colour space (the colour-space
// interfaces are declared in docmodel/interfaces/colorspaces.h) with its default behaviour:
// decoding 8-bit samples into colour values, converting colour values to RGB, CMYK and gray,
// and converting runs of 8-bit samples through the colour-management system.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "base/messagecodes.h"
#include "base/object.h"
#include "colour/cms.h"
#include "colour/values/colorvalue.h"
#include "docmodel/interfaces/colorspaces.h"
#include "docmodel/interfaces/extractor.h"
#include "docmodel/interfaces/interfaces.h"
#include "streams/stream.h"

namespace DOC {

// The colour-space families (GetFamily, GetDeviceFamily).
enum EColorSpaceFamily {
    eFamilyDeviceGray = 0,
    eFamilyDeviceRGB = 1,
    eFamilyDeviceCMYK = 2,
    eFamilyCalGray = 3,
    eFamilyCalRGB = 4,
    eFamilyLab = 5,
    eFamilyICCBased = 6,
    eFamilyIndexed = 7,
    eFamilyYCbCr = 8,
    eFamilyPattern = 9,
    eFamilySeparation = 10,
    eFamilyDeviceN = 11, // also NChannel
};

// The code of the error that the colour-space getters throw where a space has no such value
// ("Unknown fatal error.").
constexpr uint32_t kNoSuchColorSpaceValue = MSG::kUnknownFatalError;

// The implementation base. Every concrete space derives it virtually, together with the
// interface of its family; the interface operations are declared here again so that any space
// reaches all of them through this class.
//
// Samples are packed 8-bit samples of the space's sample format, GetComponentCount per pixel.
// The conversions through the CMS cache one transform per target pixel format, made from the
// space's profile to the CMS's profile for the target (relative colorimetric, the CMS's
// black-point compensation, optimised); a space without a profile converts nothing (false).
class CColorSpace : public BSE::CObject, public virtual IColorSpace {
public:
    // The CMS must outlive the space (null: every CMS conversion answers false).
    explicit CColorSpace(CCMS* pCMS);
    CColorSpace(const CColorSpace&) = delete;
    CColorSpace& operator=(const CColorSpace&) = delete;

    bool IsValid() const override { return true; }

    virtual CCMS* GetCMS() { return m_pCMS; }
    // Spaces without these values throw BSE::CError(kNoSuchColorSpaceValue).
    virtual void GetWhitePoint(CColorValue& out);
    virtual void GetBlackPoint(CColorValue& out);
    virtual void GetGamma(CColorValue& out);
    virtual void GetMatrix(CColorValue& out);
    // Minimum and maximum per component; 0 and 1 for each component unless the space set its
    // own range. The buffer stays the same on later calls.
    virtual const double* GetRange();
    virtual CColorProfile* GetProfile() { return m_pProfile; }
    virtual IColorSpace* GetBaseColorSpace() { return nullptr; }
    // The lookup table of an indexed space; null and 0 here.
    virtual const unsigned char* GetLookupBytes(size_t& nLength) {
        nLength = 0;
        return nullptr;
    }
    virtual IColorSpace* GetAlternateColorSpace() { return nullptr; }
    virtual int GetFamily() = 0;
    virtual const char* GetName() = 0;
    // Null for an index past the last component.
    virtual const char* GetComponentName(int nIndex) = 0;
    // One pixel of samples into a colour value: byte x (max - min) / 255 + min per component
    // (at most 32 components).
    virtual bool DecodeSample(const unsigned char* pSample, CColorValue& out);
    // True when the space can only express gray.
    virtual bool IsGray() = 0;
    // True when the space can express chromatic colour.
    virtual bool IsColored() = 0;
    // Samples of an Indexed, Separation or DeviceN space into samples of its base or alternate
    // space; every other space copies its samples.
    virtual bool ToBaseSamples(const unsigned char* pSource, unsigned char* pDestination, size_t nCount);
    // One colour (GetComponentCount values) to R, G, B; to C, M, Y, K; to gray. The value is
    // quantised to one pixel of samples and converted like image data; false (nothing written)
    // when that fails.
    virtual bool ToRGB(const double* pComponents, double rgb[3]);
    virtual bool ToCMYK(const double* pComponents, double cmyk[4]);
    virtual bool ToGray(const double* pComponents, double* pGray);
    // Runs of samples to 16-bit XYZ, to RGB (target format 2) or BGRA (3), to CMYK, to gray.
    virtual bool ConvertToXYZ(const unsigned char* pSource, unsigned char* pDestination, size_t nCount);
    virtual bool ConvertToRGB(const unsigned char* pSource, unsigned char* pDestination, size_t nCount,
                              int nFormat);
    virtual bool ConvertToCMYK(const unsigned char* pSource, unsigned char* pDestination, size_t nCount);
    virtual bool ConvertToGray(const unsigned char* pSource, unsigned char* pDestination, size_t nCount);
    bool Flush() override { return true; }

    virtual int GetSampleFormat() { return m_nSampleFormat; }

protected:
    // Releases the cached transforms, the profile and the range buffer.
    ~CColorSpace() override;

    // Sets the range array (2 values per component).
    void SetRange(const double* pRange, size_t nValues);
    // Converts through the cached CMS transform to a target pixel format (1 to 6).
    bool ConvertThroughCMS(int nTarget, const unsigned char* pSource, unsigned char* pDestination, size_t nCount);
    // Quantises a colour value to one pixel of samples (at most 32 components); false for more.
    bool Quantize(const double* pComponents, unsigned char* pSample);

    // Resizes the range array to n values (inline up to 32 values, i.e. 16 components).
    double* ReserveRange(size_t nValues);

    CCMS* m_pCMS;
    double m_aRangeInline[32] = {};
    double* m_pRange = m_aRangeInline;
    int64_t m_nRangeCount = 0;
    int m_nSampleFormat = 0;
    CColorProfile* m_pProfile = nullptr;
    CColorTransform* m_apTransforms[8] = {};
};

} // namespace DOC
