// Printer Font Metrics: the metrics file that accompanies a PFB file on Windows systems.
//
// The fields are the format's, each held as a signed 32-bit integer and written with
// the width of the format (little-endian). Write computes the sizes and offsets; Read
// takes a file back. Texts read longer than their buffers are cut (and terminated);
// values cut off by the end of the data read as -1 (a byte as 0xFF).
#pragma once

#include <cstdint>

#include "base/memory.h"

namespace BSE {
class CBufferedInputStream;
class CBufferedOutputStream;
} // namespace BSE

namespace PFM {

class CPFM : public BSE::CThrowingNew {
public:
    static constexpr int kCopyrightSize = 60;
    static constexpr int kDeviceNameSize = 60;
    static constexpr int kFaceNameSize = 256;
    static constexpr int kDriverInfoSize = 256;

    CPFM();
    virtual ~CPFM();

    // False for a null or invalid stream and when the stream reports a write error.
    bool Write(BSE::CBufferedOutputStream* stream);
    // False when the stream cannot be reset to its start.
    bool Read(BSE::CBufferedInputStream* stream);

    std::int32_t dfVersion = 256;
    std::int32_t dfSize = -1;
    unsigned char dfCopyright[kCopyrightSize] = {};
    std::int32_t dfType = 129;
    std::int32_t dfPoints = 10;
    std::int32_t dfVertRes = 300;
    std::int32_t dfHorizRes = 300;
    std::int32_t dfAscent = -1;
    std::int32_t dfInternalLeading = -1;
    std::int32_t dfExternalLeading = 196;
    std::int32_t dfItalic = 0;
    std::int32_t dfUnderline = 0;
    std::int32_t dfStrikeOut = 0;
    std::int32_t dfWeight = 400;
    std::int32_t dfCharSet = 1;
    std::int32_t dfPixWidth = 0;
    std::int32_t dfPixHeight = 1000;
    std::int32_t dfPitchAndFamily = 16;
    std::int32_t dfAvgWidth = 500;
    std::int32_t dfMaxWidth = 1000;
    std::int32_t dfFirstChar = 32;
    std::int32_t dfLastChar = 255;
    std::int32_t dfDefaultChar = 0;
    std::int32_t dfBreakChar = 0;
    std::int32_t dfWidthBytes = 0;
    std::int32_t dfDevice = 199;
    std::int32_t dfFace = 210;
    std::int32_t dfBitsPointer = 0;
    std::int32_t dfBitsOffset = 0;
    std::int32_t dfSizeFields = 30;
    std::int32_t dfExtMetricsOffset = 147;
    std::int32_t dfExtentTable = -1;
    std::int32_t dfOriginTable = 0;
    std::int32_t dfPairKernTable = 0;
    std::int32_t dfTrackKernTable = 0;
    std::int32_t dfDriverInfo = -1;
    std::int32_t dfReserved = 0;
    std::int32_t etmSize = 52;
    std::int32_t etmPointSize = 240;
    std::int32_t etmOrientation = 0;
    std::int32_t etmMasterHeight = 1000;
    std::int32_t etmMinScale = 3;
    std::int32_t etmMaxScale = 1000;
    std::int32_t etmMasterUnits = 1000;
    std::int32_t etmCapHeight = -1;
    std::int32_t etmXHeight = -1;
    std::int32_t etmLowerCaseAscent = -1;
    std::int32_t etmLowerCaseDescent = -1;
    std::int32_t etmSlant = 0;
    std::int32_t etmSuperScript = -500;
    std::int32_t etmSubScript = 250;
    std::int32_t etmSuperScriptSize = 500;
    std::int32_t etmSubScriptSize = 500;
    std::int32_t etmUnderlineOffset = 100;
    std::int32_t etmUnderlineWidth = 50;
    std::int32_t etmDoubleUpperUnderlineOffset = 50;
    std::int32_t etmDoubleLowerUnderlineOffset = 100;
    std::int32_t etmDoubleUpperUnderlineWidth = 25;
    std::int32_t etmDoubleLowerUnderlineWidth = 25;
    std::int32_t etmStrikeOutOffset = 405;
    std::int32_t etmStrikeOutWidth = 50;
    std::int32_t etmKernPairs = 0;
    std::int32_t etmKernTracks = 0;

    char m_szDeviceName[kDeviceNameSize];
    char m_szFaceName[kFaceNameSize];
    char m_szDriverInfo[kDriverInfoSize];
    std::int32_t m_aWidths[256];
};

} // namespace PFM
