/*
 * Writes and reads a Printer Font Metrics file from tables that pair a CPFM member with its width
 * in the file, so both directions walk the same field order. Write works out offsets and total
 * size from the text lengths first, stores them in the object, and then puts everything out in one
 * pass without seeking. Read takes the fixed header in order, then jumps to the extended metrics,
 * the texts and the widths by offsets found in that header.
 */
#include "fonts/type1/pfm.h"

#include <cstring>

#include "base/trace.h"
#include "streams/bufferedstream.h"

namespace PFM {

namespace {

// The numeric fields of the header and its extension in file order, with their widths
// in bytes (dfCopyright, 60 bytes, comes after dfSize).
struct SField {
    std::int32_t CPFM::*field;
    int bytes;
};

// The head is split in two because dfCopyright is a byte array and does not fit a numeric SField.
const SField kHeadStart[] = {{&CPFM::dfVersion, 2}, {&CPFM::dfSize, 4}};
const SField kHeadRest[] = {
    {&CPFM::dfType, 2},          {&CPFM::dfPoints, 2},          {&CPFM::dfVertRes, 2},
    {&CPFM::dfHorizRes, 2},      {&CPFM::dfAscent, 2},          {&CPFM::dfInternalLeading, 2},
    {&CPFM::dfExternalLeading, 2}, {&CPFM::dfItalic, 1},        {&CPFM::dfUnderline, 1},
    {&CPFM::dfStrikeOut, 1},     {&CPFM::dfWeight, 2},          {&CPFM::dfCharSet, 1},
    {&CPFM::dfPixWidth, 2},      {&CPFM::dfPixHeight, 2},       {&CPFM::dfPitchAndFamily, 1},
    {&CPFM::dfAvgWidth, 2},      {&CPFM::dfMaxWidth, 2},        {&CPFM::dfFirstChar, 1},
    {&CPFM::dfLastChar, 1},      {&CPFM::dfDefaultChar, 1},     {&CPFM::dfBreakChar, 1},
    {&CPFM::dfWidthBytes, 2},    {&CPFM::dfDevice, 4},          {&CPFM::dfFace, 4},
    {&CPFM::dfBitsPointer, 4},   {&CPFM::dfBitsOffset, 4},      {&CPFM::dfSizeFields, 2},
    {&CPFM::dfExtMetricsOffset, 4}, {&CPFM::dfExtentTable, 4},  {&CPFM::dfOriginTable, 4},
    {&CPFM::dfPairKernTable, 4}, {&CPFM::dfTrackKernTable, 4},  {&CPFM::dfDriverInfo, 4},
    {&CPFM::dfReserved, 4},
};
// 26 fields of 2 bytes give the 52 bytes that etmSize holds by default. The two kerning counts
// stand last, so Read can leave them out without shifting another field.
const SField kExtMetrics[] = {
    {&CPFM::etmSize, 2},
    {&CPFM::etmPointSize, 2},
    {&CPFM::etmOrientation, 2},
    {&CPFM::etmMasterHeight, 2},
    {&CPFM::etmMinScale, 2},
    {&CPFM::etmMaxScale, 2},
    {&CPFM::etmMasterUnits, 2},
    {&CPFM::etmCapHeight, 2},
    {&CPFM::etmXHeight, 2},
    {&CPFM::etmLowerCaseAscent, 2},
    {&CPFM::etmLowerCaseDescent, 2},
    {&CPFM::etmSlant, 2},
    {&CPFM::etmSuperScript, 2},
    {&CPFM::etmSubScript, 2},
    {&CPFM::etmSuperScriptSize, 2},
    {&CPFM::etmSubScriptSize, 2},
    {&CPFM::etmUnderlineOffset, 2},
    {&CPFM::etmUnderlineWidth, 2},
    {&CPFM::etmDoubleUpperUnderlineOffset, 2},
    {&CPFM::etmDoubleLowerUnderlineOffset, 2},
    {&CPFM::etmDoubleUpperUnderlineWidth, 2},
    {&CPFM::etmDoubleLowerUnderlineWidth, 2},
    {&CPFM::etmStrikeOutOffset, 2},
    {&CPFM::etmStrikeOutWidth, 2},
    {&CPFM::etmKernPairs, 2},
    {&CPFM::etmKernTracks, 2},
};

bool WriteValue(BSE::CBufferedOutputStream* s, std::int32_t value, int bytes) {
    // The shifts work on the unsigned pattern, so negative values go out in two's complement: -500
    // in 2 bytes becomes 0x0C 0xFE. ReadValue does not extend the sign and returns these bytes as
    // 65036.
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < bytes; ++i)
        if (!s->WriteByte(static_cast<unsigned char>(u >> (8 * i))))
            return false;
    return true;
}

// A value of 1, 2 or 4 bytes, unsigned; cut off by the end of the data: -1 (a byte 0xFF).
std::int32_t ReadValue(BSE::CBufferedInputStream* s, int bytes) {
    std::uint32_t u = 0;
    for (int i = 0; i < bytes; ++i) {
        const int b = s->ReadByte();
        if (b < 0)
            return bytes == 1 ? 0xFF : -1;
        u |= static_cast<std::uint32_t>(b) << (8 * i);
    }
    return static_cast<std::int32_t>(u);
}

// A zero-terminated text into a buffer: at most size - 1 bytes are kept, the rest of the
// text is read and dropped; the end of the data ends it.
void ReadText(BSE::CBufferedInputStream* s, char* buffer, int size, const char* what) {
    int n = 0;
    bool cut = false;
    // A zero byte and the negative result at the end of the data both stop the loop. Reading goes
    // on past a full buffer so that the next text starts at its own first byte.
    for (int b = s->ReadByte(); b > 0; b = s->ReadByte()) {
        if (n < size - 1)
            buffer[n++] = static_cast<char>(b);
        else
            cut = true;
    }
    buffer[n] = 0;
    if (cut)
        BSE_TRACE("E", "PFB", "PFM %s longer than %d bytes is cut.", what, size - 1);
}

// Needs a size of at least 1, since size - 1 is unsigned. The result leaves room for the zero that
// Write puts out with length + 1.
std::size_t BoundedLength(const char* text, std::size_t size) {
    std::size_t n = 0;
    while (n < size - 1 && text[n] != 0)
        ++n;
    return n;
}

} // namespace

CPFM::CPFM() {
    std::memset(m_szDeviceName, 0, sizeof m_szDeviceName);
    std::memset(m_szFaceName, 0, sizeof m_szFaceName);
    std::memset(m_szDriverInfo, 0, sizeof m_szDriverInfo);
    std::strcpy(m_szDeviceName, "PostScript");
    for (auto& w : m_aWidths)
        w = 500;
}

CPFM::~CPFM() = default;

bool CPFM::Write(BSE::CBufferedOutputStream* s) {
    if (BSE::IsNull(s) || !s->IsValid())
        return false;
    s->m_bBigEndian = false;
    dfDevice = 199;
    dfFace = 210;
    m_szDeviceName[kDeviceNameSize - 1] = 0;
    m_szFaceName[kFaceNameSize - 1] = 0;
    m_szDriverInfo[kDriverInfoSize - 1] = 0;
    const std::size_t device = BoundedLength(m_szDeviceName, kDeviceNameSize);
    const std::size_t face = BoundedLength(m_szFaceName, kFaceNameSize);
    const std::size_t driver = BoundedLength(m_szDriverInfo, kDriverInfoSize);
    const int first = dfFirstChar & 0xFF;
    const int last = dfLastChar & 0xFF;
    // The driver text follows the face name and its zero, the widths follow the driver text and
    // its zero, and the widths take 2 * (last - first + 1) bytes. A 9-letter face, no driver text
    // and characters 32 to 255 give 220, 221 and 669.
    dfDriverInfo = 211 + static_cast<std::int32_t>(face);
    dfExtentTable = 212 + static_cast<std::int32_t>(face + driver);
    dfSize = 214 + static_cast<std::int32_t>(face + driver) + 2 * (last - first);

    bool ok = true;
    for (const SField& f : kHeadStart)
        ok = ok && WriteValue(s, this->*f.field, f.bytes);
    ok = ok && s->WriteAll(dfCopyright, kCopyrightSize);
    for (const SField& f : kHeadRest)
        ok = ok && WriteValue(s, this->*f.field, f.bytes);
    for (const SField& f : kExtMetrics)
        ok = ok && WriteValue(s, this->*f.field, f.bytes);
    ok = ok && s->WriteAll(reinterpret_cast<const unsigned char*>(m_szDeviceName), device + 1);
    ok = ok && s->WriteAll(reinterpret_cast<const unsigned char*>(m_szFaceName), face + 1);
    ok = ok && s->WriteAll(reinterpret_cast<const unsigned char*>(m_szDriverInfo), driver + 1);
    for (int c = first; c <= last; ++c)
        ok = ok && WriteValue(s, m_aWidths[c], 2);
    return ok && s->Flush() && s->IsValid();
}

bool CPFM::Read(BSE::CBufferedInputStream* s) {
    if (BSE::IsNull(s) || !s->Reset())
        return false;
    s->m_bBigEndian = false;
    for (const SField& f : kHeadStart)
        this->*f.field = ReadValue(s, f.bytes);
    for (int i = 0; i < kCopyrightSize; ++i) {
        const int b = s->ReadByte();
        dfCopyright[i] = static_cast<unsigned char>(b < 0 ? 0xFF : b);
    }
    for (const SField& f : kHeadRest)
        this->*f.field = ReadValue(s, f.bytes);
    // An offset that is cut off or has its top bit set reads as negative and is refused before the
    // seek; the metrics then become -1.
    const bool atExt = dfExtMetricsOffset >= 0 && s->Seek(static_cast<std::uint32_t>(dfExtMetricsOffset));
    for (const SField& f : kExtMetrics)
        if (f.field != &CPFM::etmKernPairs && f.field != &CPFM::etmKernTracks)
            this->*f.field = atExt ? ReadValue(s, f.bytes) : -1;
    // Kerning tables are not read here, so the counts are 0 whatever the file says.
    etmKernPairs = 0;
    etmKernTracks = 0;
    if (dfDevice >= 0 && s->Seek(dfDevice)) {
        // The three texts are read back to back from dfDevice on; dfFace and dfDriverInfo are not
        // used for this.
        ReadText(s, m_szDeviceName, kDeviceNameSize, "device name");
        ReadText(s, m_szFaceName, kFaceNameSize, "face name");
        ReadText(s, m_szDriverInfo, kDriverInfoSize, "driver information");
    } else {
        m_szDeviceName[0] = m_szFaceName[0] = m_szDriverInfo[0] = 0;
    }
    const int first = dfFirstChar & 0xFF;
    const int last = dfLastChar & 0xFF;
    const bool atWidths = dfExtentTable >= 0 && s->Seek(dfExtentTable);
    // Widths outside first..last keep their earlier values. Both limits lie in 0..255 and so stay
    // inside m_aWidths.
    for (int c = first; c <= last; ++c)
        m_aWidths[c] = atWidths ? ReadValue(s, 2) : -1;
    return true;
}

} // namespace PFM
