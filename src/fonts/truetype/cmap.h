// cmap: the character-to-glyph table, decoded into subtable records of the formats 0, 2,
// 4 and 6; subtables of the formats 12 and 13 are read as format 4 over the codes of the
// basic plane (a (3,10) one as (3,1) where the font has no (3,1) subtable), their groups
// above the basic plane kept beside for lookups; records of other formats keep only their
// identification.
#pragma once

#include <cstdint>

#include "fonts/truetype/table.h"

namespace TTF {

class CCMap : public CTable {
public:
    // The format of a record found invalid by the font check.
    static constexpr std::uint16_t kInvalidFormat = 0xFFFF;

    struct SSubHeader {
        std::uint16_t m_nFirstCode = 0, m_nEntryCount = 0;
        std::int16_t m_nIdDelta = 0;
        std::uint16_t m_nIdRangeOffset = 0;
    };

    // A group of a format 12 or 13 subtable: codes start to end map to glyph + (code - start)
    // (format 12), or all to glyph (format 13).
    struct SGroup {
        std::uint32_t m_nStart = 0, m_nEnd = 0, m_nGlyph = 0;
    };

    struct SRecord {
        std::uint16_t m_nPlatformID = 0, m_nEncodingID = 0;
        std::uint32_t m_nOffset = 0;
        std::uint16_t m_nFormat = 0, m_nLength = 0, m_nLanguage = 0;
        // Format 0: 256 glyph ids; 2: glyphIndexArray; 4: glyphIdArray; 6: the glyph ids
        // from firstCode on. Its size is the number of entries.
        CArray<std::uint16_t> m_aGlyphs;
        // Format 2.
        CArray<std::uint16_t> m_aSubHeaderKeys;
        CArray<SSubHeader> m_aSubHeaders;
        // Format 4.
        std::uint16_t m_nSegCountX2 = 0, m_nSearchRange = 0, m_nEntrySelector = 0, m_nRangeShift = 0;
        std::uint16_t m_nReservedPad = 0;
        CArray<std::uint16_t> m_aEndCode, m_aStartCode, m_aIdRangeOffset;
        CArray<std::int16_t> m_aIdDelta;
        // Format 6.
        std::uint16_t m_nFirstCode = 0;
        // Read from format 12 or 13: the groups over the codes above the basic plane, sorted
        // and apart (they are not written: the record is written as format 4).
        CArray<SGroup> m_aSupplementaryGroups;
        bool m_bManyToOne = false; // the groups are of format 13

        std::size_t GetSegCount() const { return m_nSegCountX2 / 2u; }
        // Frees the arrays.
        void Free();
        // The glyph of a code (formats 0, 4 and 6), 0 when none.
        std::uint16_t GetGlyph(std::uint32_t code) const;
        // Format 4: sets the segments (the glyph array is left as it is) and segCountX2.
        void AddSegment(std::uint16_t start, std::uint16_t end, std::int16_t delta, std::uint16_t rangeOffset);
    };

    bool Parse(CTTF& font) override;
    bool Serialize(CTTF& font) override;

    // The length a record of formats 0, 2, 4 and 6 is written with.
    static std::uint32_t GetWrittenLength(const SRecord& record);

    std::uint16_t m_nVersion = 0;
    std::uint16_t m_nNumTables = 0;
    CArray<SRecord> m_aRecords;

private:
    void ParseSubtable(SRecord& r);
    // The groups of a format 12 or 13 subtable (after its format) as format-4 segments, those
    // above the basic plane kept beside.
    void ReadGroups(SRecord& r);
};

} // namespace TTF
