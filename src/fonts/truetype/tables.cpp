// head, hhea, vhea, maxp, OS/2, hmtx and vmtx.
#include "fonts/truetype/tables.h"

#include <algorithm>

#include "base/trace.h"
#include "fonts/truetype/ttf.h"

namespace TTF {

// The length is not checked against the full table: fields past the end of a short one read as 0
// and the result is still true. Only an empty table fails, with the units per em set to 0 and the
// other fields left as they were.
bool CHead::Parse(CTTF&) {
    m_nPosition = 0;
    if (m_nSize == 0) {
        m_nUnitsPerEm = 0;
        return false;
    }
    m_nVersion = GetULong();
    m_nFontRevision = GetULong();
    m_nCheckSumAdjustment = GetULong();
    m_nMagicNumber = GetULong();
    m_nFlags = GetUShort();
    m_nUnitsPerEm = GetUShort();
    m_nCreated[0] = GetULong();
    m_nCreated[1] = GetULong();
    m_nModified[0] = GetULong();
    m_nModified[1] = GetULong();
    m_nXMin = GetShort();
    m_nYMin = GetShort();
    m_nXMax = GetShort();
    m_nYMax = GetShort();
    m_nMacStyle = GetUShort();
    m_nLowestRecPPEM = GetUShort();
    m_nFontDirectionHint = GetShort();
    m_nIndexToLocFormat = GetShort();
    m_nGlyphDataFormat = GetShort();
    return true;
}

// Writes the fields in the order Parse reads them; the two lists must stay in step.
bool CHead::Serialize(CTTF&) {
    SetSize(kSize);
    // SetSize keeps the position, so it has to be reset before the first write.
    m_nPosition = 0;
    PutULong(m_nVersion);
    PutULong(m_nFontRevision);
    PutULong(m_nCheckSumAdjustment);
    PutULong(m_nMagicNumber);
    PutUShort(m_nFlags);
    PutUShort(m_nUnitsPerEm);
    PutULong(m_nCreated[0]);
    PutULong(m_nCreated[1]);
    PutULong(m_nModified[0]);
    PutULong(m_nModified[1]);
    PutUShort(static_cast<std::uint16_t>(m_nXMin));
    PutUShort(static_cast<std::uint16_t>(m_nYMin));
    PutUShort(static_cast<std::uint16_t>(m_nXMax));
    PutUShort(static_cast<std::uint16_t>(m_nYMax));
    PutUShort(m_nMacStyle);
    PutUShort(m_nLowestRecPPEM);
    PutUShort(static_cast<std::uint16_t>(m_nFontDirectionHint));
    PutUShort(static_cast<std::uint16_t>(m_nIndexToLocFormat));
    PutUShort(static_cast<std::uint16_t>(m_nGlyphDataFormat));
    return true;
}

bool CMetricsHeader::Parse(CTTF&) {
    m_nPosition = 0;
    // Cleared before the size test, so that an absent header means no long metrics to
    // CMetrics::Parse and Cvhea::Serialize.
    m_nNumberOfLongMetrics = 0;
    if (m_nSize == 0)
        return false;
    m_nVersion = GetULong();
    m_nAscender = GetShort();
    m_nDescender = GetShort();
    m_nLineGap = GetShort();
    m_nAdvanceWidthMax = GetUShort();
    m_nMinLeftSideBearing = GetShort();
    m_nMinRightSideBearing = GetShort();
    m_nXMaxExtent = GetShort();
    m_nCaretSlopeRise = GetShort();
    m_nCaretSlopeRun = GetShort();
    m_nCaretOffset = GetShort();
    // The reserved values are kept for writing back, and reading them brings the position to the
    // fields that follow.
    for (std::int16_t& r : m_nReserved)
        r = GetShort();
    m_nMetricDataFormat = GetShort();
    m_nNumberOfLongMetrics = GetUShort();
    return true;
}

bool CMetricsHeader::Serialize(CTTF&) {
    SetSize(kSize);
    m_nPosition = 0;
    PutULong(m_nVersion);
    // Listed in the order of the table. The unsigned maximum advance passes through the signed
    // array unchanged in its bits, as the loop casts each value back.
    const std::int16_t values[] = {m_nAscender,       m_nDescender,          m_nLineGap,
                                   static_cast<std::int16_t>(m_nAdvanceWidthMax),
                                   m_nMinLeftSideBearing, m_nMinRightSideBearing, m_nXMaxExtent,
                                   m_nCaretSlopeRise, m_nCaretSlopeRun,       m_nCaretOffset,
                                   m_nReserved[0],    m_nReserved[1],        m_nReserved[2],
                                   m_nReserved[3],    m_nMetricDataFormat};
    for (std::int16_t v : values)
        PutUShort(static_cast<std::uint16_t>(v));
    PutUShort(m_nNumberOfLongMetrics);
    return true;
}

bool Cvhea::Serialize(CTTF& font) {
    // A vertical header without long metrics describes nothing, so the table is emptied and
    // reported as not built.
    if (m_nNumberOfLongMetrics == 0) {
        SetSize(0);
        return false;
    }
    return CMetricsHeader::Serialize(font);
}

// Must run before the metrics tables are parsed, because they take their number of entries from
// the glyph count read here. That count is 0 when the table is empty.
bool Cmaxp::Parse(CTTF& font) {
    m_nPosition = 0;
    m_nNumGlyphs = 0;
    if (m_nSize == 0)
        return false;
    const std::uint32_t version = GetULong();
    m_nNumGlyphs = GetUShort();
    m_nVersion = version;
    if (version != kVersion10 && version != kVersion05) {
        BSE_TRACE("E", kTraceComponent, "Invalid maxp version 0x%08X.", version);
        // An invalid version is replaced by one that suits the data. A 6-byte table with a version
        // below 1.0 becomes 0.5; the same version in a 32-byte table, or a version above 1.0 at
        // any size, becomes 1.0.
        m_nVersion = (m_nSize >= 32 || version > kVersion10) ? kVersion10 : kVersion05;
        // Records in the font that a value was replaced.
        font.m_bRepaired = true;
    }
    // Tests the corrected version, not the one read. Version 0.5 ends after the glyph count, and
    // the limits below then keep their earlier values.
    if (m_nVersion == kVersion10) {
        std::uint16_t* fields[] = {&m_nMaxPoints,           &m_nMaxContours,        &m_nMaxCompositePoints,
                                   &m_nMaxCompositeContours, &m_nMaxZones,           &m_nMaxTwilightPoints,
                                   &m_nMaxStorage,           &m_nMaxFunctionDefs,    &m_nMaxInstructionDefs,
                                   &m_nMaxStackElements,     &m_nMaxSizeOfInstructions,
                                   &m_nMaxComponentElements, &m_nMaxComponentDepth};
        for (std::uint16_t* f : fields)
            *f = GetUShort();
    }
    return true;
}

bool Cmaxp::Serialize(CTTF&) {
    // Version 1.0 takes 4 bytes for the version, 2 for the glyph count and 26 for the 13 limits,
    // 32 in all; version 0.5 stops after the first 6.
    SetSize(m_nVersion == kVersion10 ? 32 : 6);
    m_nPosition = 0;
    PutULong(m_nVersion);
    PutUShort(m_nNumGlyphs);
    if (m_nVersion == kVersion10) {
        const std::uint16_t fields[] = {m_nMaxPoints,           m_nMaxContours,        m_nMaxCompositePoints,
                                        m_nMaxCompositeContours, m_nMaxZones,           m_nMaxTwilightPoints,
                                        m_nMaxStorage,           m_nMaxFunctionDefs,    m_nMaxInstructionDefs,
                                        m_nMaxStackElements,     m_nMaxSizeOfInstructions,
                                        m_nMaxComponentElements, m_nMaxComponentDepth};
        for (std::uint16_t f : fields)
            PutUShort(f);
    }
    return true;
}

// The length of the table, not its version, decides which of the later fields are read, so a table
// shorter than its version promises does not run into the missing groups.
bool COS_2::Parse(CTTF&) {
    m_nPosition = 0;
    if (m_nSize == 0)
        return false;
    m_nVersion = GetUShort();
    m_nXAvgCharWidth = GetShort();
    m_nUsWeightClass = GetUShort();
    m_nUsWidthClass = GetUShort();
    m_nFsType = GetUShort();
    // Eleven consecutive signed fields, read through pointers in table order; Serialize lists the
    // same fields in the same order.
    std::int16_t* script[] = {&m_nYSubscriptXSize,   &m_nYSubscriptYSize,   &m_nYSubscriptXOffset,
                              &m_nYSubscriptYOffset, &m_nYSuperscriptXSize, &m_nYSuperscriptYSize,
                              &m_nYSuperscriptXOffset, &m_nYSuperscriptYOffset, &m_nYStrikeoutSize,
                              &m_nYStrikeoutPosition, &m_nSFamilyClass};
    for (std::int16_t* f : script)
        *f = GetShort();
    for (std::uint8_t& b : m_aPanose)
        b = GetByte();
    for (std::uint32_t& r : m_nUlUnicodeRange)
        r = GetULong();
    for (std::uint8_t& b : m_aAchVendID)
        b = GetByte();
    m_nFsSelection = GetUShort();
    m_nUsFirstCharIndex = GetUShort();
    m_nUsLastCharIndex = GetUShort();
    // The optional groups start at 0, so that fields the table is too short for do not keep values
    // of an earlier parse.
    m_nSTypoAscender = m_nSTypoDescender = m_nSTypoLineGap = 0;
    m_nUsWinAscent = m_nUsWinDescent = 0;
    m_nUlCodePageRange1 = m_nUlCodePageRange2 = 0;
    m_nSxHeight = m_nSCapHeight = 0;
    m_nUsDefaultChar = m_nUsBreakChar = m_nUsMaxContext = 0;
    // The fields up to here take 68 bytes and this group 10, hence 78. The code page ranges add 8
    // (86) and the last five fields 10 (96). A group is read only when it is present in full.
    if (m_nSize >= 78) {
        m_nSTypoAscender = GetShort();
        m_nSTypoDescender = GetShort();
        m_nSTypoLineGap = GetShort();
        m_nUsWinAscent = GetUShort();
        m_nUsWinDescent = GetUShort();
    }
    if (m_nSize >= 86) {
        m_nUlCodePageRange1 = GetULong();
        m_nUlCodePageRange2 = GetULong();
    }
    if (m_nSize >= 96) {
        m_nSxHeight = GetShort();
        m_nSCapHeight = GetShort();
        m_nUsDefaultChar = GetUShort();
        m_nUsBreakChar = GetUShort();
        m_nUsMaxContext = GetUShort();
    }
    return true;
}

bool COS_2::Serialize(CTTF&) {
    // Here the version decides the length: 78 bytes for 0, 86 for 1 and 96 for the others. Whoever
    // raises the version must also have set the fields that are then written.
    const std::uint32_t size = m_nVersion == 0 ? 78 : m_nVersion == 1 ? 86 : 96;
    SetSize(size);
    m_nPosition = 0;
    PutUShort(m_nVersion);
    PutUShort(static_cast<std::uint16_t>(m_nXAvgCharWidth));
    PutUShort(m_nUsWeightClass);
    PutUShort(m_nUsWidthClass);
    PutUShort(m_nFsType);
    const std::int16_t script[] = {m_nYSubscriptXSize,   m_nYSubscriptYSize,   m_nYSubscriptXOffset,
                                   m_nYSubscriptYOffset, m_nYSuperscriptXSize, m_nYSuperscriptYSize,
                                   m_nYSuperscriptXOffset, m_nYSuperscriptYOffset, m_nYStrikeoutSize,
                                   m_nYStrikeoutPosition, m_nSFamilyClass};
    for (std::int16_t f : script)
        PutUShort(static_cast<std::uint16_t>(f));
    for (std::uint8_t b : m_aPanose)
        PutByte(b);
    for (std::uint32_t r : m_nUlUnicodeRange)
        PutULong(r);
    for (std::uint8_t b : m_aAchVendID)
        PutByte(b);
    PutUShort(m_nFsSelection);
    PutUShort(m_nUsFirstCharIndex);
    PutUShort(m_nUsLastCharIndex);
    PutUShort(static_cast<std::uint16_t>(m_nSTypoAscender));
    PutUShort(static_cast<std::uint16_t>(m_nSTypoDescender));
    PutUShort(static_cast<std::uint16_t>(m_nSTypoLineGap));
    PutUShort(m_nUsWinAscent);
    PutUShort(m_nUsWinDescent);
    // The same limits as in Parse, applied to the size just chosen, so the writes fill the table
    // exactly.
    if (size >= 86) {
        PutULong(m_nUlCodePageRange1);
        PutULong(m_nUlCodePageRange2);
    }
    if (size >= 96) {
        PutUShort(static_cast<std::uint16_t>(m_nSxHeight));
        PutUShort(static_cast<std::uint16_t>(m_nSCapHeight));
        PutUShort(m_nUsDefaultChar);
        PutUShort(m_nUsBreakChar);
        PutUShort(m_nUsMaxContext);
    }
    return true;
}

// Needs maxp and the matching header parsed first: one gives the number of glyphs, the other the
// number of entries that carry an advance. After success there is one metric for every glyph, even
// if the data ends early.
bool CMetrics::Parse(CTTF& font) {
    m_aMetrics.clear();
    m_nPosition = 0;
    if (m_nSize == 0)
        return false;
    const std::uint16_t numGlyphs = font.m_maxp.m_nNumGlyphs;
    SetCount(numGlyphs);
    CMetricsHeader& header = GetHeader(font);
    // The vertical header itself is corrected, so that it agrees with the glyph count when
    // written. For horizontal metrics only the local count below is limited.
    if (IsVertical() && header.m_nNumberOfLongMetrics > numGlyphs)
        header.m_nNumberOfLongMetrics = numGlyphs;
    const std::size_t longCount = std::min<std::size_t>(numGlyphs, header.m_nNumberOfLongMetrics);
    // Holds the latest values read, which stand in for whatever the data does not supply.
    SMetric last;
    std::size_t i = 0;
    for (; i < longCount && m_nPosition < m_nSize; ++i) {
        last.m_nAdvance = GetUShort();
        last.m_nSideBearing = GetShort();
        m_aMetrics[i] = last;
    }
    // Glyphs after the long entries share the last advance and have only a side bearing of their
    // own. With 5 glyphs and 3 long entries, glyphs 3 and 4 take the advance of glyph 2. Once the
    // data is used up, the last bearing is repeated as well.
    for (; i < numGlyphs; ++i) {
        m_aMetrics[i].m_nAdvance = last.m_nAdvance;
        if (m_nPosition < m_nSize)
            last.m_nSideBearing = GetShort();
        m_aMetrics[i].m_nSideBearing = last.m_nSideBearing;
    }
    return true;
}

// Advances after the long entries are not written, so a changed advance there is lost unless the
// header's count is raised to cover it.
bool CMetrics::Serialize(CTTF& font) {
    const std::size_t count = m_aMetrics.size();
    const std::size_t longCount = std::min<std::size_t>(count, GetHeader(font).m_nNumberOfLongMetrics);
    // Long entries take 4 bytes and the others 2: 3 long entries among 5 glyphs give 2 * (3 + 5) =
    // 16, which is 12 + 4.
    SetSize(static_cast<std::uint32_t>(2 * (longCount + count)));
    m_nPosition = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i < longCount)
            PutUShort(m_aMetrics[i].m_nAdvance);
        PutUShort(static_cast<std::uint16_t>(m_aMetrics[i].m_nSideBearing));
    }
    return true;
}

// The header lookup is the part that differs by direction: horizontal metrics take their long
// count from hhea, vertical ones from vhea.
CMetricsHeader& Chmtx::GetHeader(CTTF& font) const { return font.m_hhea; }

CMetricsHeader& Cvmtx::GetHeader(CTTF& font) const { return font.m_vhea; }

} // namespace TTF
