// Conversion of 8-bit gray samples to one bit a pixel with one of seven dithering algorithms:
// 0 threshold, 1 error diffusion over two lines, 2 block levels with ordered dither, 3 ordered
// dither, 4 and 5 threshold with a clustered dither band, 6 error diffusion over three lines.
// Output bits are 1 for light pixels.
#pragma once

#include "images/filters/imageformat.h"

namespace PDF {

class CConvertToBitonalFilter : public BSE::CDecodeFilter {
public:
    // An algorithm above 6 is traced and replaced by 1.
    CConvertToBitonalFilter(IImageStream* pSource, const SImageFormat* pFormat, unsigned nAlgorithm);

    bool IsValid() const override;
    bool Reset() override;
    size_t Read(unsigned char* pBuffer, size_t nSize) override;
    size_t GetBlockSize() override { return ImageBlockSize(m_nOutLine, m_format.m_iHeight); }

    unsigned GetAlgorithm() const { return m_nAlgorithm; }

protected:
    ~CConvertToBitonalFilter() override = default;
    size_t OnRead(unsigned char*, size_t) override { return 0; }

private:
    bool ReadLine(unsigned char* pLine);
    void Threshold(const unsigned char* pLine, unsigned char* pOut);
    size_t ReadThreshold(unsigned char* pBuffer, size_t nSize);
    size_t ReadDiffusion2(unsigned char* pBuffer, size_t nSize);
    size_t ReadBlocks(unsigned char* pBuffer);
    size_t ReadOrdered(unsigned char* pBuffer, bool bClustered);
    size_t ReadDiffusion3(unsigned char* pBuffer);

    SImageFormat m_format;
    unsigned m_nAlgorithm = 1;
    int64_t m_nOutLine = 0;
    int32_t m_nLine = 0;
    int64_t m_nSourceLines = 0; // algorithm 6: source lines read
    bool m_bSourceEnded = false;
    std::vector<unsigned char> m_lines;
    std::vector<int32_t> m_levels;
};

} // namespace PDF
