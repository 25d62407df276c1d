// Runs of codes mapped to runs of glyphs, {first code, last code, first glyph}, from
// which TrueType cmap subtables of format 0 and 4 are rebuilt, and into which the
// subtables of formats 0, 2, 4 and 6 are read.
//
// Bounds: codes are 16-bit; code 0xFFFF is the closing segment of format 4 and is
// never written as a mapping. A format-4 layout that would not fit the 16-bit
// segment count or subtable length is written as delta segments only.
#pragma once

#include <cstdint>

#include "fonts/truetype/cmap.h"

namespace PDF {

namespace FontProgramDetail {
// The glyph of a code in a format-4 segment (0 for an array entry outside the array).
unsigned Format4Glyph(const TTF::CCMap::SRecord& subtable, std::size_t segment, unsigned code);
} // namespace FontProgramDetail

class CGlyphRangeList {
public:
    struct SEntry {
        std::uint16_t m_nFirst, m_nLast, m_nGlyph;
    };

    // Frees the entries, then reserves room for n of them; count 0.
    void Reset(int n);
    // Appends one entry (no merging).
    void Add(unsigned first, unsigned last, unsigned glyph);
    // With override, first removes or cuts the entries that overlap [first, last];
    // then appends the entry.
    void Replace(unsigned first, unsigned last, unsigned glyph, bool override);
    // By first code (entries with equal first codes in the order they were added).
    void Sort();
    // Joins adjacent entries that continue each other and drops entries that start
    // inside an earlier one (a conflicting glyph is traced): of two mappings of a code
    // the first added stays.
    void Coalesce();
    // Format 0 or 4; false (subtable unchanged) for any other format.
    bool WriteSubtable(TTF::CCMap::SRecord& subtable, int format);
    bool WriteFormat4(TTF::CCMap::SRecord& subtable);
    // False (subtable unchanged) when a code above 255 is mapped.
    bool WriteFormat0(TTF::CCMap::SRecord& subtable);
    // Appends the mappings of a subtable of format 0, 2, 4 or 6; false for other
    // formats and for a format-2 subtable without its arrays.
    bool ReadSubtable(const TTF::CCMap::SRecord& subtable);
    // True when every entry lies within 0xF000..0xF0FF (also for an empty list).
    bool IsSymbolRange() const;

    int GetCount() const { return static_cast<int>(m_aEntries.size()); }
    const SEntry& operator[](int i) const { return m_aEntries[static_cast<std::size_t>(i)]; }
    // The glyph of a code, or -1 when no entry holds it (linear search).
    int Find(unsigned code) const;

private:
    TTF::CArray<SEntry> m_aEntries;
};

} // namespace PDF
