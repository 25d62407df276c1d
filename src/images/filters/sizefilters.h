// Size filters and the sample-length guard: reduction by area averaging, enlargement by
// repetition or bilinear interpolation, anti-aliasing of 1-bit images, and a guard that
// delivers exactly the number of bytes an image's dimensions require.
#pragma once

#include "images/filters/imageformat.h"

namespace BSE {
class IErrorContext;
class CMemoryStream;
}

namespace PDF {

// The record of the resample and upsample filters. The constructors write back the output
// width and height and the factors obtained.
struct SResampleFormat : SImageFormat {
    double m_dScaleX = 1.0;
    double m_dScaleY = 1.0;
    bool m_bInterpolate = false;
};

// Box-filter reduction (factors at most 1) in any bit depth. Sums are 64-bit.
class CResampleFilter : public CImageLineFilter {
public:
    CResampleFilter(IImageStream* pSource, SResampleFormat* pFormat);
    bool IsValid() const override;

protected:
    ~CResampleFilter() override = default;
    size_t ReadLines(unsigned char* pBuffer, size_t nSize) override;
    bool OnReset() override {
        m_nRow = 0;
        return true;
    }

private:
    SResampleFormat m_format;
    int m_nComponents = 0;
    int64_t m_nOutWidth = 0, m_nOutHeight2 = 0;
    int64_t m_nSourceLine = 0;
    std::vector<int32_t> m_colSpans, m_rowSpans;
    std::vector<int64_t> m_sums;
    std::vector<uint64_t> m_reciprocals; // of the block areas of 8-bit rows, 0: divide
    int32_t m_nReciprocalRows = 0;       // the row span they are for
    std::vector<unsigned char> m_row;
    int64_t m_nRow = 0;
};

// Enlargement (factors at least 1) of 8-bit samples.
class CUpsampleFilter : public CImageLineFilter {
public:
    CUpsampleFilter(IImageStream* pSource, SResampleFormat* pFormat);
    bool IsValid() const override;

protected:
    ~CUpsampleFilter() override = default;
    size_t ReadLines(unsigned char* pBuffer, size_t nSize) override;
    bool OnReset() override;

private:
    // Reads the next source line into the buffer; a short last line is padded with the
    // colour space's neutral byte. False when the source gives nothing.
    bool ReadSourceLine(int nBuffer);

    SResampleFormat m_format;
    int m_nComponents = 0;
    int64_t m_nOutWidth = 0, m_nOutRows = 0;
    std::vector<int64_t> m_colIndex, m_rowIndex;
    std::vector<double> m_colFraction, m_rowFraction;
    std::vector<unsigned char> m_buffers[2];
    int64_t m_held[2] = {-1, -1};
    int64_t m_nNextSource = 0;
    int64_t m_nRow = 0;
    unsigned char m_pad = 255;
};

struct SAntialiasFormat {
    int32_t m_iWidth = 0;
    int32_t m_iHeight = 0;
    int32_t m_iFactor = 0;
};

// 1-bit (1 = white) to 8-bit gray reduced by an integer factor.
class CAntialiasFilter : public CImageLineFilter {
public:
    CAntialiasFilter(IImageStream* pSource, const SAntialiasFormat* pFormat);
    bool IsValid() const override;

protected:
    ~CAntialiasFilter() override = default;
    size_t ReadLines(unsigned char* pBuffer, size_t nSize) override;
    bool OnReset() override {
        m_nRow = 0;
        return true;
    }

private:
    SAntialiasFormat m_format;
    int64_t m_nOutWidth = 0, m_nOutRows = 0, m_nLastCol = 0, m_nLastRow = 0;
    std::vector<int32_t> m_counters;
    std::vector<unsigned char> m_row;
    int64_t m_nRow = 0;
};

// Whether data that are to give nExpected bytes of samples yield far less than they claim: an
// image of more than kFarLessMinBytes whose data give fewer than 1 / kFarLessFactor of them
// (damaged or missing data under a size of their own), which padding would turn into a
// full-size image of nothing. Reads pData from where it stands, at most the bytes that tell.
inline constexpr int64_t kFarLessMinBytes = int64_t(1) << 20;
inline constexpr int64_t kFarLessFactor = 64;
bool YieldsFarLessThanClaimed(IImageStream* pData, int64_t nExpected);

// Delivers exactly the expected length: a longer source is cut, a shorter one is padded with
// the colour space's neutral byte and reported once (0x80410218) to the error context.
class CImageSizeFilter : public BSE::CFilter {
public:
    CImageSizeFilter(IImageStream* pSource, BSE::IErrorContext* pContext, int64_t nExpected,
                     CColorSpace* pColorSpace);

    bool IsValid() const override { return BSE::CFilter::IsValid(); }
    int64_t GetLength() override { return m_nLength; }
    bool IsReReadable() override { return m_pInner && m_pInner->IsReReadable(); }
    bool Reset() override;
    bool Skip(int64_t n) override;
    bool Seek(int64_t position) override;
    size_t Read(unsigned char* pBuffer, size_t nSize) override;
    size_t Write(const unsigned char*, size_t) override { return 0; }

    unsigned char GetPadByte() const { return m_pad; }

protected:
    ~CImageSizeFilter() override = default;

private:
    bool m_bShort = false;
    unsigned char m_pad = 0;
};

// Turns 8-bit samples in memory (rows top to bottom, pixels of nComponents bytes) upright by
// the orientation of TIFF and Exif (1 to 8): 5 to 8 transpose, 3, 4, 7 and 8 reverse the rows,
// 2, 3, 6 and 7 reverse the columns of the result; any other value copies. With transpose the
// width and height are swapped (written back). Answers a new memory stream (the caller takes
// the first reference), or none for another depth or sizes outside the image limits.
BSE::CMemoryStream* OrientImage(const unsigned char* pSource, int32_t& iWidth, int32_t& iHeight,
                                int32_t iBitsPerComponent, int32_t iComponents, int iOrientation);

} // namespace PDF
