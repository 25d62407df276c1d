// Filters that the TIFF reader stacks between the stored bytes and the caller: the
// horizontal differencing predictor, subsampled YCbCr to RGB, palette indexes to colours,
// bit reversal of each byte (FillOrder 2) and inversion.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/object.h"
#include "images/tiff/samplestreams.h"
#include "streams/bufferedstream.h"
#include "streams/filter.h"
#include "streams/invert.h"

namespace TIFF {

// Undoes Predictor 2 for 8- and 16-bit samples (other depths pass unchanged, traced).
// Rows are nRowBytes long (0: the image's stored row; a tile's rows are shorter); samples
// of separate planes are differenced within their plane.
class CPredictorDecodeFilter : public CSamplesStream {
public:
    CPredictorDecodeFilter(CImage* pImage, BSE::IBasicStream<unsigned char>* pSource,
                           std::uint64_t nRowBytes = 0);

protected:
    ~CPredictorDecodeFilter() override = default;
    std::size_t OnRead(unsigned char* buffer, std::size_t n) override;

private:
    int m_nSamplesPerPixel = 0;
    int m_nBitsPerSample = 0;
    bool m_bBigEndian = false;
};

// Applies Predictor 2 to 8-bit rows written to the destination.
class CPredictorEncodeFilter : public CSamplesStream {
public:
    CPredictorEncodeFilter(CImage* pImage, BSE::IBasicStream<unsigned char>* pDestination);
    std::size_t Write(const unsigned char* data, std::size_t n) override;

protected:
    ~CPredictorEncodeFilter() override = default;

private:
    int m_nSamplesPerPixel = 0;
    int m_nBitsPerSample = 0;
};

// RGB rows from 8-bit YCbCr data units (TIFF 6.0 section 21): each band of vertical-
// subsampling rows is ceil(width / h) whole data units of h x v luma values, Cb and Cr.
// ReferenceBlackWhite is not applied.
class CYCbCrDecodeFilter : public CSamplesStream {
public:
    CYCbCrDecodeFilter(BSE::IBasicStream<unsigned char>* pSource, CImage* pImage);
    bool IsValid() const override;

    // Converts one band of data units into rows of 3 x width bytes (rows: the band's rows).
    void ConvertBand(const unsigned char* in, unsigned char* out, int rows) const;

protected:
    ~CYCbCrDecodeFilter() override = default;
    std::size_t OnRead(unsigned char* buffer, std::size_t n) override;

private:
    double m_aLuma[3] = {0.299, 0.587, 0.114};
    double m_aMatrix[3][3] = {};
    int m_nHorizontal = 2;
    int m_nVertical = 2;
    int m_nPositioning = 1;
    int m_nWidth = 0;
    std::uint64_t m_nBandBytes = 0;
    std::uint64_t m_nRowsDone = 0;
    std::vector<unsigned char> m_input;
    bool m_bValid = false;
};

// Palette indexes to colours through the image's colour map: 8-bit indexes give three
// bytes (the high bytes of the entries), 16-bit ones six (the entries, most significant
// byte first). nBitsPerIndex 8 reads one index a byte (CUnpackStream's palette output)
// for images of fewer bits; the map's tables keep 2^BitsPerSample entries each.
class CIndexDecodeFilter : public CSamplesStream {
public:
    CIndexDecodeFilter(BSE::IBasicStream<unsigned char>* pSource, CImage* pImage, int nBitsPerIndex = 0);
    bool IsValid() const override;
    bool Reset() override;
    std::size_t GetBlockSize() override;

protected:
    ~CIndexDecodeFilter() override = default;
    std::size_t OnRead(unsigned char* buffer, std::size_t n) override;

private:
    int m_nBitsPerIndex = 0;
    std::uint32_t m_nTableSize = 0;
    const std::int32_t* m_pColorMap = nullptr;
    BSE::CObjectPtr<BSE::CBufferedInputStream> m_pReader;
};

// Each byte of the source with its bits reversed (0x01 -> 0x80).
class CSwapBitsFilter : public BSE::CDecodeFilter {
public:
    explicit CSwapBitsFilter(BSE::IBasicStream<unsigned char>* pSource);
    bool IsValid() const override;
    std::int64_t GetLength() override;
    bool Skip(std::int64_t n) override;
    bool Seek(std::int64_t position) override;

protected:
    ~CSwapBitsFilter() override = default;
    std::size_t OnRead(unsigned char* buffer, std::size_t n) override;
};

// Each byte of the source complemented; Skip and Seek move the source as well.
class CInvertFilter : public BSE::CInvertDecodeFilter {
public:
    explicit CInvertFilter(BSE::IBasicStream<unsigned char>* pSource)
        : BSE::CInvertDecodeFilter(pSource) {}
    bool Skip(std::int64_t n) override;
    bool Seek(std::int64_t position) override;

protected:
    ~CInvertFilter() override = default;
};

} // namespace TIFF
