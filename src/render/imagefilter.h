// The image sample filters of the renderer: samples of 1, 2, 4, 8 or 16 bits per component
// unpacked to one byte per component (Indexed images through their colour table), and the same
// shrunk to a smaller size by averaging groups of samples (a box filter). Both are streams read
// row by row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "images/object/image.h"
#include "streams/filter.h"

namespace PDF {

// An Indexed image's colour table converted once into other colour bytes (not owned): entries
// of m_nComponents bytes each in index order, used by the unpacking filters instead of the
// space's own table.
struct SColorTable {
    const unsigned char* m_pEntries = nullptr;
    int m_nEntries = 0;
    int m_nComponents = 0;
};

class CUnpackFilter : public BSE::CDecodeFilter {
public:
    // The image's size, depth and colour space; the sample stream is reset. With the raw flag
    // (or without a colour space) one byte per sample; invert complements samples of other than
    // 8 bits. An image whose width, height or depth is unusable (0, negative, a depth other than
    // 1, 2, 4, 8, 16, sizes beyond the image limits) makes an invalid filter that reads nothing.
    // A converted table (with entries and components) replaces an Indexed space's own table
    // and base component count; the table must outlive the filter.
    CUnpackFilter(CImage& image, IImageStream* pSamples, bool bRaw, bool bInvert, BSE::IErrorContext* pContext,
                  const SColorTable* pTable = nullptr);

    bool IsValid() const override;
    int64_t GetLength() override;
    // One unpacked row of width × components bytes (0 when the capacity is smaller).
    size_t Read(unsigned char* pBuffer, size_t nSize) override;
    // As Read (rows of either filter).
    std::ptrdiff_t ReadEx(unsigned char* pBuffer, size_t nSize) override {
        return static_cast<std::ptrdiff_t>(Read(pBuffer, nSize));
    }

    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    int GetComponents() const { return m_nComponents; }
    int GetBitsPerComponent() const { return m_nBitsPerComponent; }
    bool IsIndexed() const { return m_bIndexed; }
    int GetHighestIndex() const { return m_nHighestIndex; }

protected:
    ~CUnpackFilter() override = default;
    size_t OnRead(unsigned char*, size_t) override { return 0; }
    // One row into the destination (width × components bytes); answers the bytes given.
    size_t ReadRow(unsigned char* pDestination);

    int32_t m_nWidth = 0;
    int32_t m_nComponents = 1;
    int32_t m_nHighestIndex = -1;
    int32_t m_nHeight = 0;
    int32_t m_nBitsPerComponent = 0;
    const unsigned char* m_pColorTable = nullptr;
    bool m_bIndexed = false;
    bool m_bInvert = false;
    bool m_bUsable = false;
    std::vector<unsigned char> m_row;
    size_t m_nRowBytes = 0;
    size_t m_nOutputRowBytes = 0;

private:
    // Reads up to the row bytes into the buffer (the rest zero); answers the bytes read.
    size_t FillRow(unsigned char* pBuffer);
};

class CImageFilter : public CUnpackFilter {
public:
    // Target sizes are taken within 1 and the image's size.
    CImageFilter(CImage& image, IImageStream* pSamples, int nTargetWidth, int nTargetHeight, bool bRaw,
                 bool bInvert, BSE::IErrorContext* pContext, const SColorTable* pTable = nullptr);

    int64_t GetLength() override;
    bool Reset() override;
    // One averaged row of target width × components bytes; 0 past the last row.
    size_t Read(unsigned char* pBuffer, size_t nSize) override;

    int GetTargetWidth() const { return m_nTargetWidth; }
    int GetTargetHeight() const { return m_nTargetHeight; }
    const std::vector<int32_t>& GetColumnGroups() const { return m_columnGroups; }
    const std::vector<int32_t>& GetRowGroups() const { return m_rowGroups; }

    // Group sizes of a source size shrunk to a target size (1 ≤ target ≤ source).
    static void ComputeGroups(int nSource, int nTarget, std::vector<int32_t>& groups);

protected:
    ~CImageFilter() override = default;

private:
    int32_t m_nTargetWidth = 0;
    int32_t m_nTargetHeight = 0;
    int32_t m_nCurrentRow = 0;
    std::vector<int32_t> m_columnGroups;
    std::vector<int32_t> m_rowGroups;
    std::vector<unsigned char> m_sourceRow;
    std::vector<int64_t> m_sums;
};

// The target size for painting: the image size, or with the reduce flag ceil(max(|a|, |b|)) by
// ceil(max(|c|, |d|)) of the image matrix in device pixels, within 1 and the image size.
void ComputeReducedImageSize(int& nWidth, int& nHeight, int nImageWidth, int nImageHeight, bool bReduce, double a,
                             double b, double c, double d);

} // namespace PDF
