// The glyph range list: reading cmap subtables into runs and writing runs back as
// subtables of format 0 and 4.
#include "fonts/programs/glyphrangelist.h"

#include <algorithm>
#include <vector>

#include "base/trace.h"
#include "fonts/programs/fontprogram.h"

namespace PDF {

namespace {

// The count is held in 32 bits, so a run 0..0xFFFF gives 65536 instead of wrapping to 0. A run
// whose last code lies before its first would give a wrapped value; Coalesce drops such runs
// before it measures them.
unsigned Length(const CGlyphRangeList::SEntry& e) {
    return static_cast<unsigned>(e.m_nLast) - e.m_nFirst + 1;
}

// Glyph numbers wrap at 16 bits. The code is expected to lie inside the run: for {0x41, 0x43, 10}
// and code 0x43 the result is 10 + 0x43 - 0x41 = 12.
unsigned GlyphAt(const CGlyphRangeList::SEntry& e, unsigned code) {
    return (e.m_nGlyph + code - e.m_nFirst) & 0xFFFF;
}

} // namespace

// The segment index is not checked here, so the caller must keep it below the length of the four
// segment arrays.
unsigned FontProgramDetail::Format4Glyph(const TTF::CCMap::SRecord& r, std::size_t i, unsigned c) {
    // The signed delta is taken as its 16-bit pattern, which makes the addition modulo 65536:
    // delta -29 becomes 0xFFE3, and code 65 gives 65 + 65507 = 65572, which is glyph 36 after the
    // mask.
    const unsigned delta = static_cast<std::uint16_t>(r.m_aIdDelta[i]);
    if (r.m_aIdRangeOffset[i] == 0)
        return (c + delta) & 0xFFFF;
    const std::size_t segCount = r.GetSegCount();
    // idRangeOffset counts bytes from its own field, and the glyph array follows the last of these
    // fields, so the segCount - i words in between are taken off. With 3 segments, i = 1, offset
    // 4, start 0x30 and code 0x31, k = 1 - 3 + 0x31 + 2 - 0x30 = 1. The sum is signed because a
    // damaged offset can point before the array.
    const std::int64_t k = static_cast<std::int64_t>(i) - static_cast<std::int64_t>(segCount) + c +
                           r.m_aIdRangeOffset[i] / 2 - r.m_aStartCode[i];
    // A 0 stored in the array means no glyph and is returned without the delta, which would
    // otherwise turn it into a real glyph number.
    if (k < 0 || static_cast<std::size_t>(k) >= r.m_aGlyphs.size() || r.m_aGlyphs[static_cast<std::size_t>(k)] == 0)
        return 0;
    return (r.m_aGlyphs[static_cast<std::size_t>(k)] + delta) & 0xFFFF;
}

void CGlyphRangeList::Reset(int n) {
    TTF::CArray<SEntry>().swap(m_aEntries);
    // A negative count cast to size_t would ask for an enormous reservation.
    if (n > 0)
        m_aEntries.reserve(static_cast<std::size_t>(n));
}

// The values are cut to 16 bits and their order is not checked. An entry with last below first
// maps nothing: Find never matches it and Coalesce removes it.
void CGlyphRangeList::Add(unsigned first, unsigned last, unsigned glyph) {
    m_aEntries.push_back({static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(last),
                          static_cast<std::uint16_t>(glyph)});
}

// With override, {10, 20, 100} and a new range 12..15 at glyph 500 become {10, 11, 100}, {16, 20,
// 106} and {12, 15, 500}. The list is no longer in code order afterwards, so Sort must run before
// Coalesce.
void CGlyphRangeList::Replace(unsigned first, unsigned last, unsigned glyph, bool override) {
    if (override) {
        // Masked the way Add cuts its arguments, so that the range cleared is the range appended.
        const unsigned a = first & 0xFFFF, b = last & 0xFFFF;
        std::size_t k = 0;
        const std::size_t n = m_aEntries.size();
        // A split entry yields two pieces. The second is kept aside, because writing both in place
        // could overwrite an entry not read yet; k never runs ahead of i.
        TTF::CArray<SEntry> tails;
        for (std::size_t i = 0; i < n; ++i) {
            SEntry e = m_aEntries[i];
            if (e.m_nLast < a || e.m_nFirst > b) {
                m_aEntries[k++] = e;
                continue;
            }
            if (e.m_nFirst >= a && e.m_nLast <= b)
                continue; // inside: removed
            if (e.m_nFirst < a) {
                // The part after the new range stays as an entry of its own.
                if (e.m_nLast > b)
                    tails.push_back({static_cast<std::uint16_t>(b + 1), e.m_nLast,
                                     static_cast<std::uint16_t>(GlyphAt(e, b + 1))});
                // Cut only after the tail has been taken, which needs the old last code. The entry
                // starts below a, so a is at least 1 and a - 1 does not wrap.
                e.m_nLast = static_cast<std::uint16_t>(a - 1);
            } else {
                // The codes from b + 1 on keep their glyphs.
                e.m_nGlyph = static_cast<std::uint16_t>(GlyphAt(e, b + 1));
                // Moved after the glyph is computed: GlyphAt counts from m_nFirst, so the other
                // order would give the old first glyph. The entry ends beyond b here, so b + 1
                // still fits in 16 bits.
                e.m_nFirst = static_cast<std::uint16_t>(b + 1);
            }
            m_aEntries[k++] = e;
        }
        m_aEntries.resize(k);
        m_aEntries.insert(m_aEntries.end(), tails.begin(), tails.end());
    }
    Add(first, last, glyph);
}

void CGlyphRangeList::Sort() {
    // Stable: of entries with equal first codes the one added first stays first.
    std::stable_sort(m_aEntries.begin(), m_aEntries.end(),
              [](const SEntry& a, const SEntry& b) { return a.m_nFirst < b.m_nFirst; });
}

// Needs a sorted list, since each entry is compared only with the last one kept. {0x41, 0x43, 10}
// followed by {0x44, 0x46, 13} becomes {0x41, 0x46, 10}, because 10 + 3 = 13.
void CGlyphRangeList::Coalesce() {
    std::size_t k = 0;
    for (std::size_t i = 0; i < m_aEntries.size(); ++i) {
        const SEntry n = m_aEntries[i];
        if (n.m_nLast < n.m_nFirst)
            continue; // an empty run maps nothing
        if (k == 0) {
            m_aEntries[k++] = n;
            continue;
        }
        SEntry& l = m_aEntries[k - 1];
        if (n.m_nFirst > l.m_nLast) {
            if (n.m_nFirst == l.m_nLast + 1u && n.m_nGlyph == ((l.m_nGlyph + Length(l)) & 0xFFFF))
                l.m_nLast = n.m_nLast;
            else
                m_aEntries[k++] = n;
            continue;
        }
        // The list is sorted, so the entry's first code lies inside the last kept run and GlyphAt
        // is valid for it. A repeat with the same glyph is dropped without a trace message.
        const unsigned theirs = GlyphAt(l, n.m_nFirst);
        if (n.m_nGlyph != theirs)
            BSE_TRACE("D", kFontProgramComponent, "Conflicting mapping 0x%04X: 0x%04X vs 0x%04X",
                      static_cast<unsigned>(n.m_nFirst), static_cast<unsigned>(n.m_nGlyph), theirs);
    }
    m_aEntries.resize(k);
}

// Writing also changes the list itself: both writers sort and join it, and WriteFormat4 takes code
// 0xFFFF out of it.
bool CGlyphRangeList::WriteSubtable(TTF::CCMap::SRecord& subtable, int format) {
    if (format == 0)
        return WriteFormat0(subtable);
    if (format == 4)
        return WriteFormat4(subtable);
    return false;
}

bool CGlyphRangeList::WriteFormat4(TTF::CCMap::SRecord& r) {
    Sort();
    Coalesce();
    // Code 0xFFFF belongs to the closing segment.
    while (!m_aEntries.empty() && m_aEntries.back().m_nFirst == 0xFFFF)
        m_aEntries.pop_back();
    // Entries that start at 0xFFFF are gone by now, so this cut cannot leave a run that ends
    // before it starts.
    if (!m_aEntries.empty() && m_aEntries.back().m_nLast == 0xFFFF)
        m_aEntries.back().m_nLast = 0xFFFE;

    struct SSegment {
        std::size_t first, last; // entries
        bool array;
    };
    const std::size_t n = m_aEntries.size();
    auto adjacent = [&](std::size_t i) { return m_aEntries[i + 1].m_nFirst == m_aEntries[i].m_nLast + 1u; };
    std::vector<SSegment> segments;
    std::size_t glyphs = 0;
    for (std::size_t i = 0; i < n;) {
        // A segment costs 8 bytes and an array entry 2, so runs of up to four codes cost no more
        // in the array. Three adjacent single codes take 8 + 6 = 14 bytes as one segment instead
        // of 24 as three. The bounds test comes first because adjacent(i) reads entry i + 1.
        if (i + 1 >= n || !adjacent(i) || Length(m_aEntries[i]) > 4) {
            segments.push_back({i, i, false});
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j + 1 < n && adjacent(j) && Length(m_aEntries[j + 1]) <= 4)
            ++j;
        segments.push_back({i, j, true});
        glyphs += static_cast<std::size_t>(m_aEntries[j].m_nLast) - m_aEntries[i].m_nFirst + 1;
        i = j + 1;
    }
    // A layout beyond the 16-bit length or segment count: delta segments only, and
    // at most as many as the count can hold.
    if (16 + 8 * (segments.size() + 1) + 2 * glyphs > 0xFFFF) {
        // The size tested is 16 bytes of fixed fields, 8 for each segment including the closing
        // one, and 2 for each array glyph.
        segments.clear();
        glyphs = 0;
        // With the closing segment this makes 32767 segments, and twice that, 65534, is the
        // largest even value segCountX2 can hold.
        const std::size_t kept = std::min<std::size_t>(n, 32766);
        if (kept < n)
            BSE_TRACE("E", kFontProgramComponent, "Too many ranges for a format 4 cmap; %d dropped.",
                      static_cast<int>(n - kept));
        for (std::size_t i = 0; i < kept; ++i)
            segments.push_back({i, i, false});
    }
    const std::size_t segCount = segments.size() + 1;
    r.m_aStartCode.assign(segCount, 0);
    r.m_aEndCode.assign(segCount, 0);
    r.m_aIdDelta.assign(segCount, 0);
    r.m_aIdRangeOffset.assign(segCount, 0);
    TTF::CArray<std::uint16_t> array;
    array.reserve(glyphs);
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const SSegment& s = segments[k];
        const SEntry& a = m_aEntries[s.first];
        const SEntry& b = m_aEntries[s.last];
        r.m_aStartCode[k] = a.m_nFirst;
        r.m_aEndCode[k] = b.m_nLast;
        if (!s.array) {
            // The inverse of the addition in Format4Glyph: first code 65 and glyph 36 give 36 - 65
            // = -29.
            r.m_aIdDelta[k] = static_cast<std::int16_t>(static_cast<std::uint16_t>((a.m_nGlyph - a.m_nFirst) & 0xFFFF));
            continue;
        }
        // Bytes from this field to the segment's first glyph: the offset fields from k on, then
        // the glyphs stored so far. With 3 segments, k = 1 and 5 glyphs stored, that is (5 + 2) *
        // 2 = 14. It must be computed before this segment's glyphs are pushed.
        r.m_aIdRangeOffset[k] = static_cast<std::uint16_t>((array.size() + segCount - k) * 2);
        for (std::size_t e = s.first; e <= s.last; ++e)
            for (unsigned c = m_aEntries[e].m_nFirst; c <= m_aEntries[e].m_nLast; ++c)
                array.push_back(static_cast<std::uint16_t>(GlyphAt(m_aEntries[e], c)));
    }
    // The closing segment maps 0xFFFF to glyph 0, as 0xFFFF + 1 wraps to 0.
    r.m_aStartCode.back() = r.m_aEndCode.back() = 0xFFFF;
    r.m_aIdDelta.back() = 1;
    r.m_aGlyphs = std::move(array);
    r.m_aSubHeaderKeys.clear();
    r.m_aSubHeaders.clear();
    r.m_nSegCountX2 = static_cast<std::uint16_t>(2 * segCount);
    r.m_nReservedPad = 0;
    r.m_nFormat = 4;
    return true;
}

bool CGlyphRangeList::WriteFormat0(TTF::CCMap::SRecord& r) {
    Sort();
    Coalesce();
    // Checked before the record is touched, so that a refusal leaves it as it was.
    for (const SEntry& e : m_aEntries)
        if (e.m_nLast > 255)
            return false;
    r.Free();
    r.m_aGlyphs.assign(256, 0);
    for (const SEntry& e : m_aEntries)
        for (unsigned c = e.m_nFirst; c <= e.m_nLast; ++c)
            r.m_aGlyphs[c] = static_cast<std::uint16_t>(GlyphAt(e, c));
    r.m_nSegCountX2 = 0;
    r.m_nFormat = 0;
    return true;
}

// Mappings are appended to what the list already holds, mostly one entry for each code; Sort and
// Coalesce turn them into runs.
bool CGlyphRangeList::ReadSubtable(const TTF::CCMap::SRecord& r) {
    switch (r.m_nFormat) {
    case 0:
        for (unsigned c = 0; c < 256; ++c)
            Add(c, c, c < r.m_aGlyphs.size() ? r.m_aGlyphs[c] : 0);
        return true;
    case 2: {
        const std::size_t subHeaders = r.m_aSubHeaders.size();
        if (r.m_aSubHeaderKeys.size() < 256 || subHeaders == 0 || r.m_aGlyphs.empty())
            return false;
        // The array index of a subheader's first entry: its idRangeOffset counts bytes
        // from the field itself.
        auto base = [&](std::size_t k) {
            // The field lies 6 bytes into its 8-byte subheader and the glyph array starts after
            // the last subheader. With 2 subheaders, k = 1 and offset 2: (2 + 8 + 6 - 16) / 2 =
            // index 0.
            return (static_cast<std::int64_t>(r.m_aSubHeaders[k].m_nIdRangeOffset) + 8 * static_cast<std::int64_t>(k) +
                    6 - 8 * static_cast<std::int64_t>(subHeaders)) /
                   2;
        };
        auto raw = [&](std::int64_t index) -> unsigned {
            return index >= 0 && static_cast<std::size_t>(index) < r.m_aGlyphs.size()
                       ? r.m_aGlyphs[static_cast<std::size_t>(index)]
                       : 0;
        };
        for (unsigned h = 0; h < 256; ++h) {
            // The keys hold the subheader index times 8.
            const std::size_t s = r.m_aSubHeaderKeys[h] / 8u;
            if (s >= subHeaders)
                continue;
            const TTF::CCMap::SSubHeader& sh = r.m_aSubHeaders[s];
            // Subheader 0 is for one-byte codes: h is the whole code here, while for the other
            // subheaders it is the first of two bytes.
            if (s == 0) {
                if (sh.m_nFirstCode <= h && h < static_cast<unsigned>(sh.m_nFirstCode) + sh.m_nEntryCount) {
                    const unsigned v = raw(base(0) + h - sh.m_nFirstCode);
                    const unsigned g = (v + static_cast<std::uint16_t>(sh.m_nIdDelta)) & 0xFFFF;
                    if (v != 0 && g != 0)
                        Add(h, h, g);
                }
                continue;
            }
            // Second bytes run to 255 at most.
            for (unsigned j = 0; j < sh.m_nEntryCount && sh.m_nFirstCode + j < 256; ++j) {
                const unsigned v = raw(base(s) + j);
                const unsigned g = (v + static_cast<std::uint16_t>(sh.m_nIdDelta)) & 0xFFFF;
                if (v == 0 || g == 0)
                    continue;
                // First byte 0x81, first code 0x40 and j = 2 give code 0x8142.
                const unsigned code = h * 256 + sh.m_nFirstCode + j;
                Add(code, code, g);
            }
        }
        return true;
    }
    case 4: {
        // The shortest array sets the limit, so a damaged subtable is not read past an array's
        // end.
        const std::size_t segCount = std::min({r.GetSegCount(), r.m_aStartCode.size(), r.m_aEndCode.size(),
                                               r.m_aIdDelta.size(), r.m_aIdRangeOffset.size()});
        // The last segment is the closing one and is skipped. Written as i + 1 so that a count of
        // 0 does not wrap.
        for (std::size_t i = 0; i + 1 < segCount; ++i) {
            const unsigned start = r.m_aStartCode[i], end = std::min<unsigned>(r.m_aEndCode[i], 0xFFFE);
            if (start > end)
                continue;
            // Without an array the glyphs follow the codes one by one, so a single entry holds the
            // segment; array glyphs may come in any order and get an entry per code.
            if (r.m_aIdRangeOffset[i] == 0) {
                Add(start, end, FontProgramDetail::Format4Glyph(r, i, start));
                continue;
            }
            for (unsigned c = start; c <= end; ++c)
                Add(c, c, FontProgramDetail::Format4Glyph(r, i, c));
        }
        return true;
    }
    case 6:
        for (std::size_t j = 0; j < r.m_aGlyphs.size() && r.m_nFirstCode + j <= 0xFFFF; ++j) {
            const unsigned c = static_cast<unsigned>(r.m_nFirstCode + j);
            Add(c, c, r.m_aGlyphs[j]);
        }
        return true;
    default:
        return false;
    }
}

bool CGlyphRangeList::IsSymbolRange() const {
    for (const SEntry& e : m_aEntries)
        if (e.m_nFirst < 0xF000 || e.m_nFirst > 0xF0FF || e.m_nLast < 0xF000 || e.m_nLast > 0xF0FF)
            return false;
    return true;
}

// Works on an unsorted list too: the first matching entry in list order answers.
int CGlyphRangeList::Find(unsigned code) const {
    for (const SEntry& e : m_aEntries)
        if (e.m_nFirst <= code && code <= e.m_nLast)
            return static_cast<int>(GlyphAt(e, code));
    return -1;
}

} // namespace PDF
