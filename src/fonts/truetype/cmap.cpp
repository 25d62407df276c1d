// cmap: decoding, encoding and the record checks of the font check.
#include "fonts/truetype/cmap.h"

#include <algorithm>

#include "base/trace.h"
#include "fonts/truetype/ttf.h"

namespace TTF {

// Empties the decoded arrays only; format, IDs and counts keep their values. GetGlyph checks the
// array sizes, so it answers 0 for every code afterwards.
void CCMap::SRecord::Free() {
    m_aGlyphs.clear();
    m_aSubHeaderKeys.clear();
    m_aSubHeaders.clear();
    m_aEndCode.clear();
    m_aStartCode.clear();
    m_aIdDelta.clear();
    m_aIdRangeOffset.clear();
    m_aSupplementaryGroups.clear();
}

// The four arrays are read by one index, so segments should be added here, where they grow
// together and the doubled count follows. The count is 16-bit and would wrap at 32768 segments;
// ReadGroups stays far below that.
void CCMap::SRecord::AddSegment(std::uint16_t start, std::uint16_t end, std::int16_t delta, std::uint16_t rangeOffset) {
    m_aStartCode.push_back(start);
    m_aEndCode.push_back(end);
    m_aIdDelta.push_back(delta);
    m_aIdRangeOffset.push_back(rangeOffset);
    m_nSegCountX2 = static_cast<std::uint16_t>(2 * m_aEndCode.size());
}

// Glyph 0 stands for a missing glyph and answers every code that is not covered, as well as
// formats without a case here, format 2 among them. The supplementary groups are not consulted, so
// codes above 0xFFFF give 0 in a format 4 record.
std::uint16_t CCMap::SRecord::GetGlyph(std::uint32_t code) const {
    switch (m_nFormat) {
    case 0:
        return code < 256 && code < m_aGlyphs.size() ? m_aGlyphs[code] : 0;
    case 6:
        // The first comparison must come before the subtraction, which is unsigned and would wrap
        // for a smaller code.
        return code >= m_nFirstCode && code - m_nFirstCode < m_aGlyphs.size() ? m_aGlyphs[code - m_nFirstCode] : 0;
    case 4: {
        // The stored count and the arrays can differ in length; the shortest one limits the
        // search.
        const std::size_t segCount = std::min({GetSegCount(), m_aEndCode.size(), m_aStartCode.size(),
                                               m_aIdDelta.size(), m_aIdRangeOffset.size()});
        for (std::size_t i = 0; i < segCount; ++i) {
            // The first segment that contains the code decides, even when its answer is 0.
            if (code > m_aEndCode[i] || code < m_aStartCode[i])
                continue;
            // The sum is taken modulo 65536: code 65 with delta -36 gives glyph 29.
            if (m_aIdRangeOffset[i] == 0)
                return static_cast<std::uint16_t>(code + m_aIdDelta[i]);
            // The range offset counts bytes from its own place in the offset array, and segCount -
            // i words lie between there and the glyph array. With 3 segments, i = 1, offset 4 and
            // the third code of the segment, the index is 2 + 2 - 2 = 2.
            const std::int64_t index = static_cast<std::int64_t>(m_aIdRangeOffset[i] / 2) +
                                       (code - m_aStartCode[i]) - static_cast<std::int64_t>(segCount - i);
            if (index < 0 || static_cast<std::size_t>(index) >= m_aGlyphs.size())
                return 0;
            // A 0 in the glyph array means missing and must stay 0, so the delta is added to real
            // glyphs only.
            const std::uint16_t g = m_aGlyphs[static_cast<std::size_t>(index)];
            return g == 0 ? 0 : static_cast<std::uint16_t>(g + m_aIdDelta[i]);
        }
        return 0;
    }
    default:
        return 0;
    }
}

// Reads the whole directory first and then decodes the subtables, which may lie in any order. Only
// an empty table returns false; a damaged directory leaves no records and still returns true.
bool CCMap::Parse(CTTF&) {
    m_aRecords.clear();
    m_nNumTables = 0;
    m_nPosition = 0;
    if (m_nSize == 0)
        return false;
    m_nVersion = GetUShort();
    const std::uint16_t count = GetUShort();
    // The count comes from the data, so the memory reserved is limited to the 8-byte records the
    // table can hold.
    m_aRecords.reserve(std::min<std::size_t>(count, m_nSize / 8));
    for (unsigned i = 0; i < count; ++i) {
        SRecord r;
        r.m_nPlatformID = GetUShort();
        r.m_nEncodingID = GetUShort();
        r.m_nOffset = GetULong();
        // A directory that reaches the end of the table leaves no room for a subtable, so all
        // records go, not just this one.
        if (m_nPosition >= m_nSize) {
            BSE_TRACE("E", kTraceComponent, "Invalid cmap table, no cmaps.");
            m_aRecords.clear();
            return true;
        }
        // Even the format word would not fit. The sum is made in 64 bits so that an offset near
        // the 32-bit limit cannot wrap to a small one; only this record is skipped.
        if (static_cast<std::uint64_t>(r.m_nOffset) + 2 >= m_nSize) {
            BSE_TRACE("E", kTraceComponent, "Encoding offset points outside of cmap table.");
            continue;
        }
        m_aRecords.push_back(std::move(r));
    }
    // Records may share a subtable, but what they decode to stays a bounded multiple of
    // the table: records beyond that are dropped.
    const std::uint64_t budget = 8ull * m_nSize + 65536;
    std::uint64_t decoded = 0;
    for (std::size_t i = 0; i < m_aRecords.size(); ++i) {
        SRecord& r = m_aRecords[i];
        ParseSubtable(r);
        // Counted in 16-bit units: four per sub header, four per segment and six per group of
        // three 32-bit values. A table of 1000 bytes may decode to 8 * 1000 + 65536 = 73536 of
        // them.
        decoded += r.m_aGlyphs.size() + r.m_aSubHeaderKeys.size() + 4 * r.m_aSubHeaders.size() + 4 * r.m_aEndCode.size() +
                   6 * r.m_aSupplementaryGroups.size();
        if (decoded > budget) {
            BSE_TRACE("E", kTraceComponent, "cmap subtables decode to more than the table holds; %d records dropped.",
                      static_cast<int>(m_aRecords.size() - i));
            // The record that crossed the limit goes too, along with the ones after it that were
            // not decoded yet.
            m_aRecords.resize(i);
            break;
        }
    }
    // A (3,10) subtable read as format 4 serves as the Unicode one of the basic plane when
    // there is no other.
    const bool bUnicodeRecord = std::any_of(m_aRecords.begin(), m_aRecords.end(), [](const SRecord& r) {
        return r.m_nPlatformID == 3 && r.m_nEncodingID == 1;
    });
    // ReadGroups turns format 12 and 13 into format 4, so those subtables qualify as well. Only
    // the first match is relabelled, to avoid two records with the same IDs.
    for (SRecord& r : m_aRecords)
        if (!bUnicodeRecord && r.m_nPlatformID == 3 && r.m_nEncodingID == 10 && r.m_nFormat == 4) {
            r.m_nEncodingID = 1;
            break;
        }
    // Set from the records kept, since some of those counted in the header may have been skipped
    // or dropped.
    m_nNumTables = static_cast<std::uint16_t>(m_aRecords.size());
    return true;
}

// Decodes the subtable at the record's offset. An unknown format leaves the arrays empty but keeps
// its number, by which Serialize later leaves the record out.
void CCMap::ParseSubtable(SRecord& r) {
    m_nPosition = r.m_nOffset;
    r.m_nFormat = GetUShort();
    switch (r.m_nFormat) {
    case 0:
        r.m_nLength = GetUShort();
        r.m_nLanguage = GetUShort();
        r.m_aGlyphs.resize(256);
        for (std::uint16_t& g : r.m_aGlyphs)
            g = GetByte();
        break;
    case 2: {
        r.m_nLength = GetUShort();
        r.m_nLanguage = GetUShort();
        r.m_aSubHeaderKeys.resize(256);
        unsigned largest = 0;
        for (std::uint16_t& k : r.m_aSubHeaderKeys) {
            k = GetUShort();
            largest = std::max<unsigned>(largest, k);
        }
        // Keys are byte offsets in steps of 8, the size of a sub header: a largest key of 24 means
        // 4 sub headers.
        const std::size_t subHeaders = largest / 8 + 1;
        const std::uint64_t readSoFar = static_cast<std::uint64_t>(m_nPosition) - r.m_nOffset;
        // If the sub headers do not fit into the declared length, only the keys are kept.
        if (HasOverrun() || 8 * subHeaders + readSoFar >= r.m_nLength) {
            break;
        }
        r.m_aSubHeaders.resize(subHeaders);
        std::int64_t arraySize = 0;
        for (std::size_t k = 0; k < subHeaders; ++k) {
            SSubHeader& h = r.m_aSubHeaders[k];
            h.m_nFirstCode = GetUShort();
            h.m_nEntryCount = GetUShort();
            h.m_nIdDelta = GetShort();
            h.m_nIdRangeOffset = GetUShort();
            // A range offset counts from its own field, at byte 8k + 6 of the sub headers, while
            // the glyph array begins after all of them. With 2 sub headers, k = 0, offset 10 and
            // 256 entries, this is (10 + 0 + 6 - 16) / 2 + 256 = 256; the largest such end is the
            // size of the array.
            const std::int64_t size = (static_cast<std::int64_t>(h.m_nIdRangeOffset) + 8 * static_cast<std::int64_t>(k) +
                                       6 - 8 * static_cast<std::int64_t>(subHeaders)) / 2 + h.m_nEntryCount;
            arraySize = std::max(arraySize, size);
        }
        const std::int64_t room = (static_cast<std::int64_t>(r.m_nOffset) + r.m_nLength - static_cast<std::int64_t>(m_nPosition)) / 2;
        // A glyph array larger than the declared length allows is left out altogether rather than
        // read in part.
        if (!HasOverrun() && arraySize > 0 && room >= arraySize) {
            r.m_aGlyphs.resize(static_cast<std::size_t>(arraySize));
            for (std::uint16_t& g : r.m_aGlyphs)
                g = GetUShort();
        }
        break;
    }
    case 4: {
        r.m_nLength = GetUShort();
        r.m_nLanguage = GetUShort();
        r.m_nSegCountX2 = GetUShort();
        r.m_nSearchRange = GetUShort();
        r.m_nEntrySelector = GetUShort();
        r.m_nRangeShift = GetUShort();
        if (r.m_nSegCountX2 < 2) {
            r.m_nReservedPad = GetUShort();
            break;
        }
        // No more segments than the rest of the table can hold.
        const std::size_t segCount = std::min<std::size_t>(r.m_nSegCountX2 / 2u, GetRemaining() / 2 + 1);
        r.m_aEndCode.resize(segCount);
        for (std::uint16_t& e : r.m_aEndCode)
            e = GetUShort();
        r.m_nReservedPad = GetUShort();
        std::size_t n = 0;
        r.m_aStartCode.resize(segCount);
        // The table may end within the start codes. All four arrays are cut to the number read, so
        // that an index stays valid in each of them.
        while (n < segCount && m_nPosition < m_nSize)
            r.m_aStartCode[n++] = GetUShort();
        r.m_aStartCode.resize(n);
        r.m_aEndCode.resize(n);
        r.m_aIdDelta.resize(n);
        r.m_aIdRangeOffset.resize(n);
        for (std::int16_t& d : r.m_aIdDelta)
            d = GetShort();
        for (std::uint16_t& o : r.m_aIdRangeOffset)
            o = GetUShort();
        r.m_nSegCountX2 = static_cast<std::uint16_t>(2 * n);
        // The segments must end with one for 0xFFFF. Its delta of 1 leads to glyph 0, as 0xFFFF +
        // 1 wraps.
        if (n == 0 || r.m_aEndCode.back() != 0xFFFF)
            r.AddSegment(0xFFFF, 0xFFFF, 1, 0);
        // The glyph array has no count of its own: it runs to the end of the table or of the
        // subtable, whichever comes first. A declared length that is too short makes the number
        // negative, and nothing is read.
        const std::int64_t inTable = static_cast<std::int64_t>(m_nSize) - m_nPosition;
        const std::int64_t inSubtable = static_cast<std::int64_t>(r.m_nOffset) + r.m_nLength - m_nPosition;
        const std::int64_t entries = HasOverrun() ? 0 : std::min(inTable, inSubtable) / 2;
        if (entries > 0) {
            r.m_aGlyphs.resize(static_cast<std::size_t>(entries));
            for (std::uint16_t& g : r.m_aGlyphs)
                g = GetUShort();
        }
        break;
    }
    case 6: {
        r.m_nLength = GetUShort();
        r.m_nLanguage = GetUShort();
        r.m_nFirstCode = GetUShort();
        const std::uint16_t entryCount = GetUShort();
        // Entries beyond the table would read as 0: only those inside it are kept.
        r.m_aGlyphs.resize(std::min<std::size_t>(entryCount, GetRemaining() / 2));
        for (std::uint16_t& g : r.m_aGlyphs)
            g = GetUShort();
        break;
    }
    case 12:
    case 13:
        ReadGroups(r);
        break;
    default:
        break;
    }
}

// Turns the sorted groups of formats 12 and 13 into a format 4 record for codes up to 0xFFFE, and
// keeps the codes above 0xFFFF in m_aSupplementaryGroups, which Serialize does not write. The
// format has to be tested first, because it is overwritten with 4 below.
void CCMap::ReadGroups(SRecord& r) {
    const bool bManyToOne = r.m_nFormat == 13;
    GetUShort(); // reserved
    const std::uint32_t length = GetULong();
    r.m_nLanguage = static_cast<std::uint16_t>(GetULong());
    const std::uint32_t count = GetULong();
    const std::uint64_t inTable = GetRemaining();
    // The header takes 16 bytes; a shorter declared length yields no groups instead of wrapping.
    const std::uint64_t inSubtable = length >= 16 ? length - 16u : 0u;
    // The count is only a claim, so the 12-byte groups that fit into the table and the subtable
    // limit it.
    const std::uint64_t groups = std::min<std::uint64_t>({count, inTable / 12, inSubtable / 12});
    // The codes of the basic plane become format-4 segments of one glyph delta each; the
    // written length of a format-4 subtable bounds their number.
    constexpr std::size_t kMaxSegments = (0xFFFF - 16) / 8 - 1;
    std::size_t dropped = 0;
    r.m_nFormat = 4;
    r.m_nLength = 0;
    r.m_nSegCountX2 = 0;
    r.m_bManyToOne = bManyToOne;
    std::uint32_t lastEnd = 0;
    bool first = true;
    for (std::uint64_t k = 0; k < groups && !HasOverrun(); ++k) {
        // Declarators are evaluated from left to right, so the three reads follow the order of the
        // data; as arguments of one call their order would not be fixed.
        const std::uint32_t start = GetULong(), end = std::min<std::uint32_t>(GetULong(), 0x10FFFF), glyph = GetULong();
        if (end < start)
            continue; // empty, or beyond Unicode
        // Groups are sorted and do not overlap; a group that does is skipped.
        if (!first && start <= lastEnd) {
            ++dropped;
            continue;
        }
        first = false;
        lastEnd = end;
        // The part above the basic plane is kept beside.
        if (end > 0xFFFF) {
            // A group can straddle the border: for 0xFFF0..0x10010 from glyph 100, the upper part
            // starts at 0x10000 with glyph 100 + 16 = 116.
            const std::uint32_t from = std::max<std::uint32_t>(start, 0x10000);
            r.m_aSupplementaryGroups.push_back({from, end, bManyToOne ? glyph : glyph + (from - start)});
        }
        if (start > 0xFFFE)
            continue; // no code of the basic plane but the format-4 end mark
        // 0xFFFF is left to the end segment added after the loop.
        const std::uint32_t last = std::min<std::uint32_t>(end, 0xFFFE);
        for (std::uint32_t code = start; code <= last;) {
            // Format 13 gives every code the same glyph: one segment per code.
            const std::uint32_t segmentEnd = bManyToOne ? code : last;
            const std::uint32_t g = bManyToOne ? glyph : glyph + (code - start);
            // The limit is (65535 - 16) / 8 - 1 = 8188 segments; with the end segment the subtable
            // takes 16 + 8 * 8189 = 65528 bytes, which still fits its 16-bit length. The rest of
            // the group is given up, and it counts once however many codes are lost.
            if (r.GetSegCount() >= kMaxSegments || g > 0xFFFF) {
                ++dropped;
                break;
            }
            // The delta is kept modulo 65536, so a glyph below its code works too: GetGlyph adds
            // the code back and the wrap cancels out.
            r.AddSegment(static_cast<std::uint16_t>(code), static_cast<std::uint16_t>(segmentEnd),
                         static_cast<std::int16_t>(static_cast<std::uint16_t>(g - code)), 0);
            code = segmentEnd + 1;
        }
    }
    // Added even when no group was kept, so the record always has a valid last segment.
    r.AddSegment(0xFFFF, 0xFFFF, 1, 0);
    if (dropped > 0)
        BSE_TRACE("E", kTraceComponent, "Format %d cmap: %d groups not kept.", bManyToOne ? 13 : 12,
                  static_cast<int>(dropped));
}

// Has to match what Serialize puts out byte for byte, since the offsets are laid out from these
// lengths before anything is written. 0 marks a record that is not written.
std::uint32_t CCMap::GetWrittenLength(const SRecord& r) {
    switch (r.m_nFormat) {
    case 0:
        // Three header words and 256 one-byte glyph indexes: 6 + 256.
        return 262;
    case 2:
        return static_cast<std::uint32_t>(6 + 512 + 8 * r.m_aSubHeaders.size() + 2 * r.m_aGlyphs.size());
    case 4:
        // Seven header words and the pad word make 16 bytes; each segment takes 2 bytes in each of
        // four arrays.
        return static_cast<std::uint32_t>(16 + 8 * r.GetSegCount() + 2 * r.m_aGlyphs.size());
    case 6:
        return static_cast<std::uint32_t>(10 + 2 * r.m_aGlyphs.size());
    default:
        return 0;
    }
}

// Settles formats and the record count first, then offsets and lengths, and only then writes the
// directory and the subtables, because the directory comes first and needs the final offsets. It
// changes the records on the way and returns true whenever it returns.
bool CCMap::Serialize(CTTF&) {
    std::size_t written = 0;
    for (SRecord& r : m_aRecords) {
        // A format 0 record holds glyph indexes of one byte: one that reaches a glyph beyond 255
        // (a glyph added to the font, such as a copy for a code without one) is written as
        // format 6 over the same 256 codes, not cut to another glyph's index.
        if (r.m_nFormat == 0 &&
            std::any_of(r.m_aGlyphs.begin(), r.m_aGlyphs.end(), [](std::uint16_t g) { return g > 255; })) {
            r.m_nFormat = 6;
            r.m_nFirstCode = 0;
            r.m_aGlyphs.resize(256, 0);
        }
        // These are the formats for which GetWrittenLength is not 0, so this count agrees with the
        // records the later loops do not skip. Extending one list means extending the other.
        if (r.m_nFormat == 0 || r.m_nFormat == 2 || r.m_nFormat == 4 || r.m_nFormat == 6) {
            ++written;
        } else {
            BSE_TRACE("E", kTraceComponent, "Unable to serialize format %d cmap.", r.m_nFormat);
            r.m_nLength = 0;
        }
    }
    // A 4-byte header and 8 bytes per directory entry: with two records the first subtable starts
    // at 20.
    std::uint64_t offset = 4 + 8 * written;
    std::uint64_t total = offset;
    for (SRecord& r : m_aRecords) {
        const std::uint32_t length = GetWrittenLength(r);
        if (length == 0)
            continue;
        // Each record gets a copy of its own, even if several shared one subtable when read.
        r.m_nOffset = static_cast<std::uint32_t>(total);
        // The length field has 16 bits and stops at 65535, while the running total takes the true
        // length, so the next subtable does not overlap a large one.
        r.m_nLength = static_cast<std::uint16_t>(std::min<std::uint32_t>(length, 0xFFFF));
        total += length;
    }
    if (total > 0xFFFFFFF0u)
        BSE::ThrowOutOfMemory();
    SetSize(static_cast<std::uint32_t>(total));
    m_nPosition = 0;
    m_nNumTables = static_cast<std::uint16_t>(written);
    PutUShort(m_nVersion);
    PutUShort(m_nNumTables);
    for (const SRecord& r : m_aRecords) {
        if (GetWrittenLength(r) == 0)
            continue;
        PutUShort(r.m_nPlatformID);
        PutUShort(r.m_nEncodingID);
        PutULong(r.m_nOffset);
    }
    for (SRecord& r : m_aRecords) {
        if (GetWrittenLength(r) == 0)
            continue;
        m_nPosition = r.m_nOffset;
        PutUShort(r.m_nFormat);
        PutUShort(r.m_nLength);
        PutUShort(r.m_nLanguage);
        switch (r.m_nFormat) {
        case 0:
            for (std::uint32_t code = 0; code < 256; ++code) {
                // A short array is filled up with glyph 0, since the format always has 256
                // entries.
                const std::uint16_t g = code < r.m_aGlyphs.size() ? r.m_aGlyphs[code] : 0;
                if (g > 255)
                    BSE_TRACE("E", kTraceComponent, "Byte overflow in format 0 cmap (CID %d, GID %d).",
                              static_cast<int>(code), static_cast<int>(g));
                PutByte(static_cast<std::uint8_t>(g));
            }
            break;
        case 2:
            // Missing keys are written as 0 to fill the 512 bytes that GetWrittenLength counts.
            for (std::size_t k = 0; k < 256; ++k)
                PutUShort(k < r.m_aSubHeaderKeys.size() ? r.m_aSubHeaderKeys[k] : 0);
            for (const SSubHeader& h : r.m_aSubHeaders) {
                PutUShort(h.m_nFirstCode);
                PutUShort(h.m_nEntryCount);
                PutUShort(static_cast<std::uint16_t>(h.m_nIdDelta));
                PutUShort(h.m_nIdRangeOffset);
            }
            for (std::uint16_t g : r.m_aGlyphs)
                PutUShort(g);
            break;
        case 4: {
            const std::size_t segCount = r.GetSegCount();
            // The search values depend on the segment count, which may have changed since reading,
            // so those read from the data are not reused.
            ComputeSearchValues(static_cast<unsigned>(segCount), 2, r.m_nSearchRange, r.m_nEntrySelector, r.m_nRangeShift);
            PutUShort(r.m_nSegCountX2);
            PutUShort(r.m_nSearchRange);
            PutUShort(r.m_nEntrySelector);
            PutUShort(r.m_nRangeShift);
            // Every array is written with exactly segCount words, a shorter one filled with 0;
            // otherwise the arrays after it would shift, and the range offsets count on their
            // distance to the glyph array.
            auto put = [&](const auto& a) {
                for (std::size_t i = 0; i < segCount; ++i)
                    PutUShort(i < a.size() ? static_cast<std::uint16_t>(a[i]) : 0);
            };
            put(r.m_aEndCode);
            // The pad word belongs between the end codes and the start codes.
            PutUShort(r.m_nReservedPad);
            put(r.m_aStartCode);
            put(r.m_aIdDelta);
            put(r.m_aIdRangeOffset);
            for (std::uint16_t g : r.m_aGlyphs)
                PutUShort(g);
            break;
        }
        case 6:
            PutUShort(r.m_nFirstCode);
            PutUShort(static_cast<std::uint16_t>(r.m_aGlyphs.size()));
            for (std::uint16_t g : r.m_aGlyphs)
                PutUShort(g);
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace TTF
