// Copies a JPEG stream to a buffered output while recording its structure: the frame with
// its components, where each table body landed in the output, the restart interval, the
// colour transform, the resolution and every entropy-coded segment. Application and
// comment segments are left out of the copy. Without an output it only parses and records
// (positions are then 0).
#pragma once

#include <cstdint>
#include <vector>

#include "base/object.h"
#include "streams/bufferedstream.h"

namespace TIFF {

class CImage;

class CJPEGCopier {
public:
    static constexpr int kMaxComponents = 8;
    static constexpr int kMaxTables = 4;

    struct SComponent {
        std::int32_t m_nId = 0;
        std::int32_t m_nHorizontal = 0;
        std::int32_t m_nVertical = 0;
        std::int32_t m_nQuantTable = 0;
        std::int32_t m_nDCTable = 0;
        std::int32_t m_nACTable = 0;
    };

    explicit CJPEGCopier(CImage* pImage = nullptr);
    virtual ~CJPEGCopier();
    CJPEGCopier(const CJPEGCopier&) = delete;
    CJPEGCopier& operator=(const CJPEGCopier&) = delete;

    // Copies and records (the record is reset first). A truncated input is completed with
    // EOI. False when the output refuses bytes, or for a frame of more than 8 components
    // or a table identifier above 3 (the record holds no more).
    bool Copy(BSE::CBufferedOutputStream* pOutput, BSE::IBasicStream<unsigned char>* pInput);

    SComponent m_aComponents[kMaxComponents];
    std::int32_t m_aQuantTablePositions[kMaxTables] = {};
    std::int32_t m_aDCTablePositions[kMaxTables] = {};
    std::int32_t m_aACTablePositions[kMaxTables] = {};
    double m_dXResolution = 96.0;
    double m_dYResolution = 96.0;
    std::vector<std::int32_t> m_segmentOffsets;
    std::vector<std::int32_t> m_segmentByteCounts;
    std::int32_t m_nSOIPosition = 0;
    std::int32_t m_nLength = 0;
    std::int32_t m_nWidth = 0;
    std::int32_t m_nHeight = 0;
    std::int32_t m_nComponentCount = 0;
    std::int32_t m_nPrecision = 0;
    std::int32_t m_nRestartInterval = 0;
    // 1 for JFIF data, else the transform byte of an Adobe segment, else 0.
    std::int32_t m_nColorTransform = 0;

private:
    void ResetRecord();

    BSE::CObjectPtr<CImage> m_pImage;
};

} // namespace TIFF
