// Ordered dithering of 8-bit gray samples into a 1-bit image enlarged by a whole factor: every
// source sample becomes a cell of 4 x 4 or 8 x 8 output pixels whose share of set bits follows
// the sample's value.
#pragma once

#include <cstdint>
#include <vector>

#include "images/filters/imageformat.h"

namespace PDF {

// The record of the filter: the source (DeviceGray, 8 bits, width, height), the requested
// pattern size, and, written back by the constructor, the chosen pattern size (4 or 8) and the
// output width and height.
struct SUpsamplingDitheringFormat : SImageFormat {
    int32_t m_iPatternSize = 4;
    int32_t m_iOutputWidth = 0;
    int32_t m_iOutputHeight = 0;
};

class CUpsamplingDitheringFilter : public CImageLineFilter {
public:
    CUpsamplingDitheringFilter(IImageStream* pSource, SUpsamplingDitheringFormat* pFormat);

    bool IsValid() const override;
    bool Reset() override;

protected:
    ~CUpsamplingDitheringFilter() override = default;
    size_t ReadLines(unsigned char* pBuffer, size_t nSize) override;

private:
    SUpsamplingDitheringFormat m_format;
    std::vector<unsigned char> m_row;
    int64_t m_nRowLength = 0;
    int64_t m_nLastSourceRow = -1;
};

} // namespace PDF
