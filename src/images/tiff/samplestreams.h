// The streams of a TIFF image's rows: assembled from strips, tiles or separate planes
// (each strip or tile decoded through CImage::CreateDecodeFilter), widened to one byte a
// sample (CUnpackStream) or to two bytes a sample (CIntegerSampleStream).
//
// The row streams hand out whole units: a unit is one stored row, or for subsampled
// YCbCr data one band of vertical-subsampling rows stored as whole data units (TIFF 6.0
// section 21). Strips and tile bands are decoded into one bounded buffer and handed out
// from there; a strip larger than the buffer is decoded in several reads of the same
// decoder, so memory does not grow with the strip. All streams read forward only; Reset
// restarts from the first row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/object.h"
#include "streams/bufferedstream.h"
#include "streams/stream.h"

namespace TIFF {

class CImage;

class CSamplesStream : public BSE::CObject, public BSE::IBasicStream<unsigned char> {
public:
    CSamplesStream(CImage* pImage, BSE::IBasicStream<unsigned char>* pInner);
    CSamplesStream(const CSamplesStream&) = delete;
    CSamplesStream& operator=(const CSamplesStream&) = delete;

    bool IsValid() const override;
    // Unit size x units of the image.
    std::int64_t GetLength() override;
    bool Reset() override;
    bool Skip(std::int64_t n) override { return Seek(static_cast<std::int64_t>(m_nPosition) + n); }
    std::int64_t Tell() override { return static_cast<std::int64_t>(m_nPosition); }
    // Only to the current position: the stream never moves.
    bool Seek(std::int64_t position) override {
        return position >= 0 && static_cast<std::uint64_t>(position) == m_nPosition;
    }
    std::size_t GetBlockSize() override;
    std::size_t Read(unsigned char* buffer, std::size_t n) override { return OnRead(buffer, n); }
    std::size_t Write(const unsigned char*, std::size_t) override { return 0; }

    CImage* GetImage() const { return m_pImage.Get(); }
    std::uint64_t GetRowSize() const { return m_nRowSize; }

protected:
    ~CSamplesStream() override;
    virtual std::size_t OnRead(unsigned char*, std::size_t) { return 0; }

    BSE::CObjectPtr<CImage> m_pImage;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> m_pInner;
    std::uint64_t m_nPosition = 0;
    std::vector<unsigned char> m_buffer;
    std::size_t m_nCursor = 0;
    std::uint64_t m_nCapacity = 0;
    std::uint64_t m_nFill = 0;
    std::uint64_t m_nRowSize = 0;
    int m_nUnitRows = 1; // image rows in one unit
};

// The rows of a run of strips.
class CStripedStream : public CSamplesStream {
public:
    // nCount 0: all strips from nFirst. nUnitSize 0: the image's unit; otherwise the
    // bytes of one row of a single plane (the planar stream's planes).
    CStripedStream(CImage* pImage, int nFirst, int nCount, std::uint64_t nUnitSize = 0,
                   std::uint64_t nMaxBuffer = 0);
    bool IsValid() const override;
    bool Reset() override;

protected:
    ~CStripedStream() override = default;
    std::size_t OnRead(unsigned char* buffer, std::size_t n) override;

private:
    // Fills the buffer with units of the current strip, opening the next strip as
    // needed; false at the end.
    bool Load();

    const std::uint32_t* m_pOffsets = nullptr;
    const std::uint32_t* m_pByteCounts = nullptr;
    int m_nEnd = 0;
    int m_nCurrent = 0;
    int m_nFirst = 0;
    std::uint64_t m_nUnitsPerStrip = 0;
    std::uint64_t m_nUnitsTotal = 0;    // units the run delivers at most
    std::uint64_t m_nUnitsDone = 0;     // units loaded so far
    std::uint64_t m_nUnitsLeftInStrip = 0;
    bool m_bValid = false;
};

// The rows of a tiled image, a band of tiles at a time.
class CTiledStream : public CSamplesStream {
public:
    explicit CTiledStream(CImage* pImage);
    bool IsValid() const override;
    bool Reset() override;

protected:
    ~CTiledStream() override = default;
    std::size_t OnRead(unsigned char* buffer, std::size_t n) override;

private:
    bool LoadBand();

    const std::uint32_t* m_pOffsets = nullptr;
    const std::uint32_t* m_pByteCounts = nullptr;
    int m_nTileCount = 0;
    int m_nCurrentTile = 0;
    int m_nTileWidth = 0;
    int m_nTileLength = 0;
    std::uint64_t m_nTilesAcross = 0;
    std::uint64_t m_nTilesDown = 0;
    std::uint64_t m_nTileRowBytes = 0; // bytes of one unit of a tile
    std::uint64_t m_nTileUnits = 0;    // units of one tile
    std::uint64_t m_nUnits = 0;        // units of the image
    bool m_bValid = false;
};

// Interleaved rows of an image stored as separate planes.
class CPlanarStream : public CSamplesStream {
public:
    // More planes than this make the stream unusable.
    static constexpr int kMaxPlanes = 64;

    explicit CPlanarStream(CImage* pImage);
    bool IsValid() const override;
    bool Reset() override;

protected:
    ~CPlanarStream() override;
    std::size_t OnRead(unsigned char* buffer, std::size_t n) override;

private:
    int m_nWidth = 0;
    int m_nBitsPerSample = 0;
    int m_nPlanes = 0;
    std::vector<BSE::CObjectPtr<CStripedStream>> m_planes;
    bool m_bValid = false;
};

// One byte per sample from packed samples of up to 8 bits: scaled to 0..255, or as they
// are for palette images. Each stored row starts on a byte boundary.
class CUnpackStream : public CSamplesStream {
public:
    CUnpackStream(BSE::IBasicStream<unsigned char>* pSource, CImage* pImage);
    bool Reset() override;
    std::size_t GetBlockSize() override;

protected:
    ~CUnpackStream() override = default;
    std::size_t OnRead(unsigned char* buffer, std::size_t n) override;

private:
    int m_nBitsHeld = 0;
    std::uint32_t m_nAccumulator = 0;
    std::uint32_t m_nMask = 0;
    int m_nBitsPerSample = 0;
    std::uint64_t m_nSampleIndex = 0;
    std::uint64_t m_nSamplesPerRow = 0;
    bool m_bPalette = false;
    BSE::CObjectPtr<BSE::CBufferedInputStream> m_pReader;
};

// Two bytes per sample, most significant first, from samples of more than 8 bits.
class CIntegerSampleStream : public BSE::CBufferedInputStream {
public:
    CIntegerSampleStream(BSE::IBasicStream<unsigned char>* pSource, CImage* pImage);
    bool IsValid() const override;
    std::int64_t GetLength() override;
    bool Reset() override;
    bool Skip(std::int64_t n) override { return Seek(static_cast<std::int64_t>(m_nPos) + n); }
    std::int64_t Tell() override { return static_cast<std::int64_t>(m_nPos); }
    bool Seek(std::int64_t position) override {
        return position >= 0 && static_cast<std::uint64_t>(position) == m_nPos;
    }
    std::size_t GetBlockSize() override;
    std::size_t Read(unsigned char* buffer, std::size_t n) override;
    std::ptrdiff_t ReadEx(unsigned char* buffer, std::size_t n) override;

protected:
    ~CIntegerSampleStream() override;

private:
    BSE::CObjectPtr<CImage> m_pImage;
    std::uint64_t m_nPos = 0;
    std::uint64_t m_nMask = 0;
    std::uint64_t m_nAccumulator = 0;
    int m_nBitsHeld = 0;
    int m_nBitsPerSample = 0;
    std::uint64_t m_nSamplesPerRow = 0;
    bool m_bHostBigEndian = false;
};

} // namespace TIFF
