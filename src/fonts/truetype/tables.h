// The fixed-layout tables of a TrueType or OpenType font: head, hhea, vhea, maxp, OS/2,
// post, name, hmtx and vmtx. Fields are kept as stored (Fixed values as their 32 bits).
#pragma once

#include <cstdint>

#include "base/array.h"
#include "base/string.h"
#include "fonts/truetype/table.h"

namespace TTF {

class CHead : public CTable {
public:
    static constexpr std::uint32_t kMagicNumber = 0x5F0F3CF5;
    static constexpr std::uint32_t kSize = 54;
    // Size 0: unitsPerEm 0 and false; otherwise the 54 bytes.
    bool Parse(CTTF& font) override;
    bool Serialize(CTTF& font) override;

    std::uint32_t m_nVersion = 0x00010000, m_nFontRevision = 0, m_nCheckSumAdjustment = 0,
                  m_nMagicNumber = kMagicNumber;
    std::uint16_t m_nFlags = 0, m_nUnitsPerEm = 0;
    std::uint32_t m_nCreated[2] = {0, 0}, m_nModified[2] = {0, 0};
    std::int16_t m_nXMin = 0, m_nYMin = 0, m_nXMax = 0, m_nYMax = 0;
    std::uint16_t m_nMacStyle = 0, m_nLowestRecPPEM = 0;
    std::int16_t m_nFontDirectionHint = 0, m_nIndexToLocFormat = 0, m_nGlyphDataFormat = 0;
};

// The layout of hhea and vhea; the last value is numberOfHMetrics (numOfLongVerMetrics).
class CMetricsHeader : public CTable {
public:
    static constexpr std::uint32_t kSize = 36;
    // The long-metric count 0 first; size 0: false; otherwise the 36 bytes.
    bool Parse(CTTF& font) override;
    bool Serialize(CTTF& font) override;

    std::uint32_t m_nVersion = 0x00010000;
    std::int16_t m_nAscender = 0, m_nDescender = 0, m_nLineGap = 0;
    std::uint16_t m_nAdvanceWidthMax = 0;
    std::int16_t m_nMinLeftSideBearing = 0, m_nMinRightSideBearing = 0, m_nXMaxExtent = 0,
                 m_nCaretSlopeRise = 0, m_nCaretSlopeRun = 0, m_nCaretOffset = 0;
    std::int16_t m_nReserved[4] = {0, 0, 0, 0};
    std::int16_t m_nMetricDataFormat = 0;
    std::uint16_t m_nNumberOfLongMetrics = 0;
};

class Chhea : public CMetricsHeader {};

class Cvhea : public CMetricsHeader {
public:
    // numOfLongVerMetrics 0: size 0 and false (no vhea).
    bool Serialize(CTTF& font) override;
};

class Cmaxp : public CTable {
public:
    static constexpr std::uint32_t kVersion05 = 0x00005000;
    static constexpr std::uint32_t kVersion10 = 0x00010000;
    bool Parse(CTTF& font) override;
    // Version 1.0: 32 bytes; otherwise 6.
    bool Serialize(CTTF& font) override;

    std::uint32_t m_nVersion = kVersion10;
    std::uint16_t m_nNumGlyphs = 0, m_nMaxPoints = 0, m_nMaxContours = 0, m_nMaxCompositePoints = 0,
                  m_nMaxCompositeContours = 0, m_nMaxZones = 0, m_nMaxTwilightPoints = 0,
                  m_nMaxStorage = 0, m_nMaxFunctionDefs = 0, m_nMaxInstructionDefs = 0,
                  m_nMaxStackElements = 0, m_nMaxSizeOfInstructions = 0,
                  m_nMaxComponentElements = 0, m_nMaxComponentDepth = 0;
};

class COS_2 : public CTable {
public:
    bool Parse(CTTF& font) override;
    // 78 bytes for version 0, 86 for version 1, 96 for any other.
    bool Serialize(CTTF& font) override;

    std::uint16_t m_nVersion = 0;
    std::int16_t m_nXAvgCharWidth = 0;
    std::uint16_t m_nUsWeightClass = 0, m_nUsWidthClass = 0, m_nFsType = 0;
    std::int16_t m_nYSubscriptXSize = 0, m_nYSubscriptYSize = 0, m_nYSubscriptXOffset = 0,
                 m_nYSubscriptYOffset = 0, m_nYSuperscriptXSize = 0, m_nYSuperscriptYSize = 0,
                 m_nYSuperscriptXOffset = 0, m_nYSuperscriptYOffset = 0, m_nYStrikeoutSize = 0,
                 m_nYStrikeoutPosition = 0, m_nSFamilyClass = 0;
    std::uint8_t m_aPanose[10] = {};
    std::uint32_t m_nUlUnicodeRange[4] = {0, 0, 0, 0};
    std::uint8_t m_aAchVendID[4] = {};
    std::uint16_t m_nFsSelection = 0, m_nUsFirstCharIndex = 0, m_nUsLastCharIndex = 0;
    std::int16_t m_nSTypoAscender = 0, m_nSTypoDescender = 0, m_nSTypoLineGap = 0;
    std::uint16_t m_nUsWinAscent = 0, m_nUsWinDescent = 0;
    std::uint32_t m_nUlCodePageRange1 = 0, m_nUlCodePageRange2 = 0;
    std::int16_t m_nSxHeight = 0, m_nSCapHeight = 0;
    std::uint16_t m_nUsDefaultChar = 0, m_nUsBreakChar = 0, m_nUsMaxContext = 0;
};

// The post table's own glyph names, their text in one block: each name is followed by a zero
// byte, and its length is kept apart (a name may hold a zero byte of its own). A font of tens of
// thousands of names costs about their text, not a string object for each.
class CGlyphNameList {
public:
    std::size_t size() const { return m_aEnds.size(); }
    bool empty() const { return m_aEnds.empty(); }
    void clear();
    void reserve(std::size_t nNames, std::size_t nTextBytes);
    // The name, zero-terminated.
    const char* operator[](std::size_t i) const { return m_aText.data() + Start(i); }
    std::size_t Length(std::size_t i) const { return m_aEnds[i] - Start(i); }
    bool IsEmpty(std::size_t i) const { return Length(i) == 0; }
    bool Equals(std::size_t i, const char* sz) const;
    void Add(const char* p, std::size_t n);
    // Drops the empty names at the end.
    void TrimEmpty();

private:
    std::size_t Start(std::size_t i) const { return i == 0 ? 0 : m_aEnds[i - 1] + 1; }
    CArray<char> m_aText;
    CArray<std::uint32_t> m_aEnds; // where each name's zero byte stands
};

class CPost : public CTable {
public:
    static constexpr std::uint32_t kVersion10 = 0x00010000;
    static constexpr std::uint32_t kVersion20 = 0x00020000;
    static constexpr std::uint32_t kVersion25 = 0x00025000;
    static constexpr std::uint32_t kVersion30 = 0x00030000;
    static constexpr int kStandardNameCount = 258;

    bool Parse(CTTF& font) override;
    bool Serialize(CTTF& font) override;

    // The glyph's name, or null.
    const char* GetGlyphName(unsigned glyph) const;
    // Names a glyph (versions 1.0, 2.0 and 2.5; others are left unchanged).
    void SetGlyphName(CTTF& font, unsigned glyph, const char* name);
    // The standard Macintosh glyph name of an index below 258, else null.
    static const char* GetStandardName(unsigned index);

    std::uint32_t m_nVersion = kVersion30, m_nItalicAngle = 0;
    std::int16_t m_nUnderlinePosition = 0, m_nUnderlineThickness = 0;
    std::uint32_t m_nIsFixedPitch = 0, m_nMinMemType42 = 0, m_nMaxMemType42 = 0, m_nMinMemType1 = 0,
                  m_nMaxMemType1 = 0;
    // Versions 2.0 and 2.5: the glyph count and one name index per glyph.
    std::uint16_t m_nGlyphCount = 0;
    CArray<std::uint16_t> m_aNameIndex;
    // The table's own names (index 258 on); an entry may be empty.
    CGlyphNameList m_aNames;
};

class CName : public CTable {
public:
    struct SRecord {
        std::uint16_t m_nPlatformID = 0, m_nEncodingID = 0, m_nLanguageID = 0, m_nNameID = 0,
                      m_nLength = 0, m_nOffset = 0;
        // Platform 1: one unit per stored byte (its Mac Roman code); others the stored
        // big-endian units.
        BSE::CBasicString<unsigned short> m_text;
    };

    bool Parse(CTTF& font) override;
    bool Serialize(CTTF& font) override;

    // Appends a record: platform 1 in Mac Roman, others as UTF-16 with language 0x409.
    void AddName(std::uint16_t platformID, std::uint16_t nameID, const unsigned short* text);
    // The text of the first record of the name ID and platform with language 0x409, or null.
    const unsigned short* GetString(std::uint16_t nameID, std::uint16_t platformID) const;
    // The record's text as Unicode (Mac Roman for (1,0), UTF-16 for platform 0 and for
    // (3,0) and (3,1)); true when not empty.
    static bool DecodeRecord(const SRecord& record, BSE::CBasicString<unsigned short>& text);
    // The family, style and primary names and the other names of the font; true when
    // there is a primary name.
    bool GetFontNames(BSE::CBasicString<unsigned short>& family, BSE::CBasicString<unsigned short>& style,
                      BSE::CBasicString<unsigned short>& primary, BSE::CBasicArray<unsigned short*>& others) const;

    std::uint16_t m_nFormat = 0, m_nCount = 0, m_nStringOffset = 0;
    CArray<SRecord> m_aRecords;
};

// hmtx and vmtx: one (advance, side bearing) pair per glyph.
class CMetrics : public CTable {
public:
    struct SMetric {
        std::uint16_t m_nAdvance = 0;
        std::int16_t m_nSideBearing = 0;
    };
    bool Parse(CTTF& font) override;
    bool Serialize(CTTF& font) override;
    void SetCount(std::size_t count) { m_aMetrics.assign(count, SMetric{}); }
    std::size_t GetCount() const { return m_aMetrics.size(); }

    CArray<SMetric> m_aMetrics;

protected:
    // The header holding the long-metric count (hhea or vhea).
    virtual CMetricsHeader& GetHeader(CTTF& font) const = 0;
    virtual bool IsVertical() const = 0;
};

class Chmtx : public CMetrics {
protected:
    CMetricsHeader& GetHeader(CTTF& font) const override;
    bool IsVertical() const override { return false; }
};

class Cvmtx : public CMetrics {
protected:
    CMetricsHeader& GetHeader(CTTF& font) const override;
    bool IsVertical() const override { return true; }
};

} // namespace TTF
