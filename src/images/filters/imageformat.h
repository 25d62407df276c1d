// The image-format record and the frame of the image line filters.
//
// A line filter reads decoded image samples from a source stream and delivers converted
// samples, a few lines in memory at a time. Constructors never refuse content: IsValid tells
// whether the filter can deliver data. Every size (line lengths, buffers, tables) is computed
// in 64 bits and checked against the image limits of base/limits.h before anything is
// allocated; a size outside them makes the filter invalid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "colour/pdfcolorspace.h"
#include "colour/values/colorvalue.h"
#include "streams/filter.h"

namespace PDF {

typedef BSE::IBasicStream<unsigned char> IImageStream;

// What a filter's source holds. The colour space is borrowed (the image or its document keeps
// it alive).
struct SImageFormat {
    CColorSpace* m_pColorSpace = nullptr;
    int32_t m_iBitsPerComponent = 0;
    int32_t m_iWidth = 0;
    int32_t m_iHeight = 0;
};

// Bytes of one line of width pixels of n components of b bits, or -1 when a factor is not
// positive or the line exceeds the image limits (width, buffer size).
int64_t ImageLineLength(int64_t width, int64_t components, int64_t bits);

// The preferred read size: whole lines of L bytes near 8192 (Part of the frame).
size_t ImageBlockSize(int64_t lineLength, int64_t height);

// The component count of a colour space, 0 without one.
int ColorSpaceComponents(CColorSpace* pColorSpace);

// The byte that stands for "no colour" in samples of the colour space: 0 for subtractive
// spaces (DeviceCMYK, Separation, DeviceN) and without a space, the last palette index for
// Indexed, the alternate's pad for ICCBased (255 without one), else 255 (white).
unsigned char NeutralSampleByte(CColorSpace* pColorSpace);

// Scales a sample of b bits (below 8) to 8 bits.
inline unsigned char ScaleSampleTo8(unsigned v, int bits) {
    return static_cast<unsigned char>(v * 255u / ((1u << bits) - 1u));
}

// The base of the buffered line filters: whole output lines per Read, a buffer shorter than one
// line answers 0 without reading or ending the data, the end flag stops further reads.
class CImageLineFilter : public BSE::CBufferedDecodeFilter {
public:
    explicit CImageLineFilter(IImageStream* pSource) : BSE::CBufferedDecodeFilter(pSource, nullptr) {}

    bool IsValid() const override;
    size_t Read(unsigned char* pBuffer, size_t nSize) override;
    size_t GetBlockSize() override { return ImageBlockSize(m_nOutLine, m_nOutHeight); }

protected:
    ~CImageLineFilter() override = default;

    size_t OnRead(unsigned char* pBuffer, size_t nSize) override { return ReadLines(pBuffer, nSize); }
    // Fills the buffer (at least one output line of room) and answers the count.
    virtual size_t ReadLines(unsigned char* pBuffer, size_t nSize) = 0;

    // Unpacks n samples of the given depth (1 to 8 bits) from the source, starting at a byte
    // boundary, scaled to 8 bits or not. False when the source ends first.
    bool UnpackSamples(unsigned char* pOut, int64_t n, int bits, bool bScale);
    // Reads n bytes from the buffered reader; false when fewer came.
    bool ReadSourceBytes(unsigned char* pOut, int64_t n);

    // Set by the constructors: the output line length (0 when the sizes are not usable, which
    // makes the filter invalid) and the output height for the block size.
    int64_t m_nOutLine = 0;
    int64_t m_nOutHeight = 0;
};

} // namespace PDF
