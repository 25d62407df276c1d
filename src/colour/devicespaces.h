// The device colour spaces of the document model: DeviceGray, DeviceRGB and DeviceCMYK answer
// with fixed formulas where the answer is trivial (gray to RGB, copies) and through the CMS
// where it is not; each holds a new default profile of the CMS. YCbCr converts to RGB by fixed
// formulas only.
#pragma once

#include "colour/colorspace.h"

namespace DOC {

class CDeviceGrayColorSpace : public virtual CColorSpace, public IDeviceColorSpace {
public:
    explicit CDeviceGrayColorSpace(CCMS* pCMS);

    int GetComponentCount() override { return 1; }
    int GetDeviceFamily() override { return eFamilyDeviceGray; }
    int GetFamily() override { return eFamilyDeviceGray; }
    const char* GetName() override { return "DeviceGray"; }
    const char* GetComponentName(int nIndex) override;
    bool IsGray() override { return true; }
    bool IsColored() override { return false; }
    bool ToRGB(const double* pComponents, double rgb[3]) override;
    bool ToCMYK(const double* pComponents, double cmyk[4]) override;
    bool ToGray(const double* pComponents, double* pGray) override;
    bool ConvertToRGB(const unsigned char* pSource, unsigned char* pDestination, size_t nCount,
                      int nFormat) override;
    bool ConvertToCMYK(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) override;
    bool ConvertToGray(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) override;

protected:
    ~CDeviceGrayColorSpace() override = default;
};

class CDeviceRGBColorSpace : public virtual CColorSpace, public IDeviceColorSpace {
public:
    explicit CDeviceRGBColorSpace(CCMS* pCMS);

    int GetComponentCount() override { return 3; }
    int GetDeviceFamily() override { return eFamilyDeviceRGB; }
    int GetFamily() override { return eFamilyDeviceRGB; }
    const char* GetName() override { return "DeviceRGB"; }
    const char* GetComponentName(int nIndex) override;
    bool IsGray() override { return false; }
    bool IsColored() override { return true; }
    bool ToRGB(const double* pComponents, double rgb[3]) override;
    // Format 2 copies (nothing when source and destination are one buffer); format 3 gives
    // B, G, R, 255; any other format writes nothing. Always true.
    bool ConvertToRGB(const unsigned char* pSource, unsigned char* pDestination, size_t nCount,
                      int nFormat) override;

protected:
    ~CDeviceRGBColorSpace() override = default;
};

class CDeviceCMYKColorSpace : public virtual CColorSpace, public IDeviceColorSpace {
public:
    explicit CDeviceCMYKColorSpace(CCMS* pCMS);

    int GetComponentCount() override { return 4; }
    int GetDeviceFamily() override { return eFamilyDeviceCMYK; }
    int GetFamily() override { return eFamilyDeviceCMYK; }
    const char* GetName() override { return "DeviceCMYK"; }
    const char* GetComponentName(int nIndex) override;
    bool IsGray() override { return false; }
    bool IsColored() override { return true; }
    bool ToCMYK(const double* pComponents, double cmyk[4]) override;
    bool ConvertToCMYK(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) override;

protected:
    ~CDeviceCMYKColorSpace() override = default;
};

// YCbCr: Y 0..1, Cb and Cr -0.5..0.5; no profile.
class CColorSpaceYCC : public virtual CColorSpace, public IDeviceColorSpace {
public:
    explicit CColorSpaceYCC(CCMS* pCMS);

    int GetComponentCount() override { return 3; }
    int GetDeviceFamily() override { return eFamilyYCbCr; }
    int GetFamily() override { return eFamilyYCbCr; }
    const char* GetName() override { return "YCbCr"; }
    const char* GetComponentName(int nIndex) override;
    bool IsGray() override { return false; }
    bool IsColored() override { return true; }
    bool ConvertToRGB(const unsigned char* pSource, unsigned char* pDestination, size_t nCount,
                      int nFormat) override;

    // RGB bytes to Y, Cb, Cr bytes.
    static void FromRGB(const unsigned char* pRGB, unsigned char* pYCC, size_t nCount);

protected:
    ~CColorSpaceYCC() override = default;
};

} // namespace DOC
