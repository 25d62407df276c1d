// Colour and bit-depth conversion filters: any colour space to 8-bit DeviceRGB, DeviceGray or
// DeviceCMYK, any depth to 8 bits in the same space, and palette indices to the colours of the
// base colour space.
#pragma once

#include "images/filters/imageformat.h"

namespace PDF {

// The record of the base-colour-space filter.
struct SBaseColorSpaceFormat : SImageFormat {
    // One component a pixel (the first of each palette entry) instead of all of them.
    bool m_bSingleComponent = false;
};

// The family of the RGB, gray and CMYK filters: whole lines through the colour space's line
// conversion.
class CConvertColorFilter : public CImageLineFilter {
public:
    bool IsValid() const override;

protected:
    // nTarget: 3 RGB, 1 gray, 4 CMYK.
    CConvertColorFilter(IImageStream* pSource, const SImageFormat* pFormat, int nTarget);
    ~CConvertColorFilter() override = default;

    size_t ReadLines(unsigned char* pBuffer, size_t nSize) override;
    virtual bool Convert(const unsigned char* pSource, unsigned char* pOut, size_t nPixels) = 0;

    SImageFormat m_format;
    int m_nComponents = 0;
    std::vector<unsigned char> m_line;
};

class CConvertToRGBFilter : public CConvertColorFilter {
public:
    CConvertToRGBFilter(IImageStream* pSource, const SImageFormat* pFormat)
        : CConvertColorFilter(pSource, pFormat, 3) {}

protected:
    bool Convert(const unsigned char* pSource, unsigned char* pOut, size_t nPixels) override {
        return m_format.m_pColorSpace->ConvertToRGB(pSource, pOut, nPixels, 2);
    }
};

class CConvertToGrayFilter : public CConvertColorFilter {
public:
    CConvertToGrayFilter(IImageStream* pSource, const SImageFormat* pFormat)
        : CConvertColorFilter(pSource, pFormat, 1) {}

protected:
    bool Convert(const unsigned char* pSource, unsigned char* pOut, size_t nPixels) override {
        return m_format.m_pColorSpace->ConvertToGray(pSource, pOut, nPixels);
    }
};

class CConvertToCMYKFilter : public CConvertColorFilter {
public:
    CConvertToCMYKFilter(IImageStream* pSource, const SImageFormat* pFormat)
        : CConvertColorFilter(pSource, pFormat, 4) {}

protected:
    bool Convert(const unsigned char* pSource, unsigned char* pOut, size_t nPixels) override {
        return m_format.m_pColorSpace->ConvertToCMYK(pSource, pOut, nPixels);
    }
};

// 1, 2, 4 (also 3, 5, 6, 7) or 16 bits to 8 bits in the same colour space; 8 bits pass.
class CConvertTo8BPCFilter : public CImageLineFilter {
public:
    CConvertTo8BPCFilter(IImageStream* pSource, const SImageFormat* pFormat);
    bool IsValid() const override;

protected:
    ~CConvertTo8BPCFilter() override = default;
    size_t ReadLines(unsigned char* pBuffer, size_t nSize) override;

    SImageFormat m_format;
    int m_nComponents = 0;
};

// Palette indices to the entries of an Indexed colour space's table. An index past the last
// entry takes the last one. A colour space without a table makes the filter invalid.
class CConvertToBaseCSFilter : public CImageLineFilter {
public:
    CConvertToBaseCSFilter(IImageStream* pSource, const SBaseColorSpaceFormat* pFormat);
    bool IsValid() const override;

protected:
    ~CConvertToBaseCSFilter() override = default;
    size_t ReadLines(unsigned char* pBuffer, size_t nSize) override;

    SBaseColorSpaceFormat m_format;
    int m_nOut = 0;   // bytes a pixel delivered
    int m_nEntry = 0; // bytes a palette entry
    std::vector<unsigned char> m_line;
};

} // namespace PDF
