// Matte removal and channel selection.
#pragma once

#include <vector>

#include "images/filters/imageformat.h"

namespace PDF {

// The record of the matte filter: the 8-bit colour samples, the soft mask read in step with
// them (same width and height, 8 bits) and the /Matte colour.
struct SUnmatteFormat : SImageFormat {
    BSE::CObjectPtr<BSE::CBufferedInputStream> m_pSoftMask;
    int32_t m_iSoftMaskBitsPerComponent = 0;
    DOC::CColorValue m_matte;
};

// Unblends colours premultiplied with a matte colour: (c - m) x 255 / a + m, 255 where a is 0.
// A component range of width 0 makes the filter invalid.
class CUnmatteFilter : public CImageLineFilter {
public:
    CUnmatteFilter(IImageStream* pSource, const SUnmatteFormat* pFormat);
    bool IsValid() const override;
    bool Reset() override;

protected:
    ~CUnmatteFilter() override = default;
    size_t ReadLines(unsigned char* pBuffer, size_t nSize) override;

private:
    SUnmatteFormat m_format;
    int m_nComponents = 0;
    int m_matte[DOC::CColorValue::kMaxComponents] = {};
    bool m_bRangesOK = false;
};

// Keeps the interleaved byte channels whose flag is set. Skip and Seek move the source to the
// start of the pixel that holds the new position and drop the kept bytes before it on the next
// Read, so that reading goes on exactly at the position.
class CChannelFilter : public BSE::CBufferedDecodeFilter {
public:
    CChannelFilter(IImageStream* pSource, const unsigned char* pSelection, int nChannels);

    bool IsValid() const override;
    int64_t GetLength() override;
    bool Skip(int64_t n) override;
    bool Seek(int64_t position) override;
    size_t GetBlockSize() override;
    size_t Read(unsigned char* pBuffer, size_t nSize) override;

protected:
    ~CChannelFilter() override = default;
    size_t OnRead(unsigned char*, size_t) override { return 0; }
    bool OnReset() override {
        m_nDrop = 0;
        return true;
    }

private:
    // Reads one source pixel and appends its kept bytes; false when the source ends first.
    bool ReadPixel(unsigned char* pOut);

    std::vector<unsigned char> m_selection;
    int m_nChannels = 0;
    int m_nKept = 0;
    int m_nDrop = 0; // kept bytes of the next source pixel that lie before the position
};

// The channels of interleaved samples that keep flags (one per channel of the pixel) select,
// for samples of 8 or 16 bits: at their depth, or with bEightBits at 8 bits (the high byte of
// a 16-bit sample); null for other depths or a selection that keeps nothing.
BSE::CObjectPtr<IImageStream> SelectChannels(IImageStream* pSource, const std::vector<bool>& keep, int nDepth,
                                             bool bEightBits);

} // namespace PDF
