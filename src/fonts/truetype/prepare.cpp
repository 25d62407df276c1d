// Preparation of a TrueType font for embedding in PDF.
#include <algorithm>

#include "base/trace.h"
#include "fonts/truetype/ttf.h"
#include "text/encodings/codepages.h"
#include "text/encodings/encoding.h"
#include "text/encodings/glyphlist.h"

namespace TTF {

namespace {

using SRecord = CCMap::SRecord;

// A record of format 4 with one segment over [first, last] indexing the glyph array
// (idRangeOffset 4), and the terminating segment.
void MakeIndexedRecord(SRecord& r, std::uint16_t first, std::uint16_t last, CArray<std::uint16_t>&& glyphs) {
    // Callers set the platform and encoding ids before this call; nothing here sets them. The
    // glyphs must not be a reference to the record's own array, because the old contents go first.
    r.Free();
    r.m_nFormat = 4;
    r.m_nLanguage = 0;
    r.m_nSegCountX2 = 0;
    // The offset counts bytes from the segment's own idRangeOffset entry. With two segments the
    // glyph array starts two 16-bit entries further on, hence 4, so code first reads glyph 0 of
    // the array.
    r.AddSegment(first, last, 0, 4);
    // Format 4 ends with a segment at 0xFFFF. Its delta of 1 wraps 0xFFFF to glyph 0, the missing
    // glyph.
    r.AddSegment(0xFFFF, 0xFFFF, 1, 0);
    r.m_aGlyphs = std::move(glyphs);
}

// The glyphs of codes first..last of a format 0 or 6 record.
void GetCodeRange(const SRecord& r, std::uint32_t& first, std::uint32_t& last) {
    if (r.m_nFormat == 6) {
        first = r.m_nFirstCode;
        // Needs a non-empty glyph array, which the callers check first. First code 32 with 10
        // glyphs gives last code 41.
        last = r.m_nFirstCode + static_cast<std::uint32_t>(r.m_aGlyphs.size()) - 1;
    } else {
        first = 0;
        last = 255;
    }
}

// A (3,1) format 4 record from the glyph names of the Mac Roman codes of a format 0 or
// 6 record.
void BuildFromGlyphNames(SRecord& r) {
    struct SEntry {
        std::uint16_t m_nUnicode, m_nGlyph;
    };
    CArray<SEntry> entries;
    std::uint32_t first = 0, last = 0;
    GetCodeRange(r, first, last);
    // Mac Roman has one-byte codes, so the part of a format 6 range from 256 up is left out.
    for (std::uint32_t code = first; code <= last && code < 256 && !r.m_aGlyphs.empty(); ++code) {
        const std::uint16_t glyph = r.GetGlyph(code);
        const std::uint16_t unicode = PDF::GetUnicodeFromGlyphName(PDF::g_macRomanEncoding.GetGlyphName(static_cast<int>(code)));
        // A code without a Unicode value or with glyph 0 gets no entry, so its character falls
        // through to the missing glyph.
        if (unicode != 0 && glyph != 0)
            entries.push_back(SEntry{unicode, glyph});
    }
    // Format 4 needs its segments in ascending code order, while Mac Roman order differs from
    // Unicode order above ASCII. The stable sort keeps entries of equal Unicode value in the order
    // of their codes.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SEntry& a, const SEntry& b) { return a.m_nUnicode < b.m_nUnicode; });
    struct SSegment {
        std::uint16_t m_nFirst, m_nLast, m_nGlyph;
    };
    CArray<SSegment> segments;
    for (const SEntry& e : entries) {
        if (!segments.empty()) {
            SSegment& prev = segments.back();
            // A run grows only while the character and the glyph both advance by one, since one
            // delta must serve the whole segment. With 65 to glyph 36 stored, 66 to glyph 37
            // extends the run to 65-66; 66 to glyph 40 would start a new one.
            if (e.m_nUnicode == prev.m_nLast + 1 && e.m_nGlyph == prev.m_nGlyph + (prev.m_nLast - prev.m_nFirst + 1)) {
                prev.m_nLast = e.m_nUnicode;
                continue;
            }
            if (e.m_nUnicode <= prev.m_nLast) {
                BSE_TRACE("I", kTraceComponent, "Overlapping range 0x%04X - 0x%04X: %3d", prev.m_nFirst, prev.m_nLast,
                          prev.m_nGlyph);
                prev = SSegment{e.m_nUnicode, e.m_nUnicode, e.m_nGlyph};
                continue;
            }
        }
        segments.push_back(SSegment{e.m_nUnicode, e.m_nUnicode, e.m_nGlyph});
    }
    // The segments were gathered in a local array because the old glyph array had to stay readable
    // until here.
    r.Free();
    r.m_nPlatformID = 3;
    r.m_nEncodingID = 1;
    r.m_nFormat = 4;
    r.m_nLanguage = 0;
    r.m_nSegCountX2 = 0;
    // The delta is taken modulo 65536. A segment starting at 65 with glyph 36 stores -29, and code
    // 66 then yields glyph 37.
    for (const SSegment& s : segments)
        r.AddSegment(s.m_nFirst, s.m_nLast, static_cast<std::int16_t>(s.m_nGlyph - s.m_nFirst), 0);
    r.AddSegment(0xFFFF, 0xFFFF, 1, 0);
}

// The (3,0) record of a symbolic font with codes beyond 0xFF: one shared array of 256
// glyphs reached both from 0x00-0xFF and from 0xF000-0xF0FF.
void BuildSymbolRanges(SRecord& r) {
    // Slots that no old segment fills stay 0 and show the missing glyph.
    CArray<std::uint16_t> glyphs(256, 0);
    const std::size_t segCount = std::min(r.GetSegCount(), r.m_aStartCode.size());
    // The last segment is the terminator and is left out here.
    for (std::size_t s = 0; s + 1 < segCount; ++s) {
        const std::uint32_t start = r.m_aStartCode[s], end = r.m_aEndCode[s];
        // Both windows write to the same slots by the low byte of the code, so 0x0041 and 0xF041
        // share slot 0x41 and the one written later stays.
        for (std::uint32_t base : {0x0000u, 0xF000u}) {
            // Clips the segment to the window. A segment 0xF020-0xF0FF gives an empty range for
            // base 0 (lo 0xF020, hi 0x00FF) and the whole segment for base 0xF000.
            const std::uint32_t lo = std::max(start, base), hi = std::min(end, base + 0xFF);
            for (std::uint32_t code = lo; code <= hi && lo <= hi; ++code) {
                // The old segment's own mapping.
                std::uint16_t glyph;
                if (r.m_aIdRangeOffset[s] == 0) {
                    // The cast wraps the sum modulo 65536, as format 4 defines the delta.
                    glyph = static_cast<std::uint16_t>(code + r.m_aIdDelta[s]);
                } else {
                    // Turns the byte offset, which counts from the segment's own entry, into an
                    // index of the glyph array by subtracting the entries left in the offset
                    // array. With 3 segments, s = 1 and offset 4, the start code gives 2 + 0 - 2 =
                    // 0. The index is signed because a damaged offset can point before the array;
                    // such an index yields glyph 0.
                    const std::int64_t index = r.m_aIdRangeOffset[s] / 2 + static_cast<std::int64_t>(code - start) -
                                               static_cast<std::int64_t>(segCount - s);
                    glyph = index >= 0 && static_cast<std::size_t>(index) < r.m_aGlyphs.size()
                                ? r.m_aGlyphs[static_cast<std::size_t>(index)]
                                : 0;
                    // Glyph 0 means missing and must stay 0, so the delta applies only to other
                    // values.
                    if (glyph != 0)
                        glyph = static_cast<std::uint16_t>(glyph + r.m_aIdDelta[s]);
                }
                glyphs[code & 0xFF] = glyph;
            }
        }
    }
    r.Free();
    r.m_nFormat = 4;
    r.m_nLanguage = 0;
    r.m_nSegCountX2 = 0;
    // With three segments the glyph array lies three entries (6 bytes) past the first offset and
    // two entries (4 bytes) past the second. Both ranges therefore start at glyph 0 of the shared
    // array. Adding or removing a segment would require new offsets.
    r.AddSegment(0x0000, 0x00FF, 0, 6);
    r.AddSegment(0xF000, 0xF0FF, 0, 4);
    r.AddSegment(0xFFFF, 0xFFFF, 1, 0);
    r.m_aGlyphs = std::move(glyphs);
}

// Keeps record i, which must exist, as the single record at index 0. A reference taken to
// records[i] before the call no longer names the kept record unless i is 0, so callers finish with
// it first or take it anew.
void MakeOnly(CArray<SRecord>& records, std::size_t i) {
    if (i != 0)
        std::swap(records[0], records[i]);
    records.resize(1);
}

} // namespace

// Changes the decoded fields and leaves the bytes to be rebuilt, by setting the size of each
// changed table to 0. The order of steps matters: the cmap result decides the encoding of the
// names and the OS/2 character range, and the head limits are widened before OS/2 reads them. The
// symbolic flag selects between (3,0) and Unicode results, while composite affects only the
// fallback cmap. The result is false for a font without glyphs unless its version is OpenType.
bool CTTF::PrepareForEmbedding(bool composite, bool symbolic) {
    // 1. Layout and signature tables.
    for (std::uint32_t tag : {MakeTag("BASE"), MakeTag("GDEF"), MakeTag("GPOS"), MakeTag("GSUB"), MakeTag("JSTF"),
                              MakeTag("DSIG"), MakeTag("LTSH"), MakeTag("PCLT"), MakeTag("VDMX")})
        RemoveTable(tag);

    // 2. to 8. The cmap subtable.
    CArray<SRecord>& records = m_cmap.m_aRecords;
    // Carries the outcome of the cmap choice to step 10, where it becomes the encoding id of the
    // Windows names.
    bool unicodeCMap = false;
    bool fallback = records.empty();
    if (!fallback) {
        // Index of the first record of each kind, -1 when there is none; later records of the same
        // kind are ignored.
        int win = -1, sym = -1, mac = -1, uni = -1;
        for (std::size_t i = 0; i < records.size(); ++i) {
            SRecord& r = records[i];
            if (r.m_nPlatformID == 3 && r.m_nEncodingID != 0 && win < 0) {
                win = static_cast<int>(i);
                // Ids from 2 up are relabelled 1, the id that the code page step below tests for.
                if (r.m_nEncodingID >= 2)
                    r.m_nEncodingID = 1;
                unicodeCMap = true;
            } else if (r.m_nPlatformID == 3 && r.m_nEncodingID == 0 && sym < 0) {
                sym = static_cast<int>(i);
            } else if (r.m_nPlatformID == 1 && r.m_nEncodingID == 0 && mac < 0) {
                mac = static_cast<int>(i);
            } else if (r.m_nPlatformID == 0 && uni < 0) {
                uni = static_cast<int>(i);
            }
        }
        // A Windows Unicode record is preferred, then a Windows symbol record, then Macintosh
        // Roman, then platform 0.
        int chosen = win >= 0 ? win : sym;
        // This branch finishes its conversion itself and leaves chosen at -1, so the format
        // conversions of steps 7 and 8 do not run on its result.
        if (chosen < 0 && mac >= 0) {
            // 6. The Macintosh Roman record becomes the only one.
            unicodeCMap = !symbolic;
            MakeOnly(records, static_cast<std::size_t>(mac));
            SRecord& r = records[0];
            // A format 4 record already has the wanted structure, so only its ids and language
            // change.
            if (r.m_nFormat == 4) {
                r.m_nPlatformID = 3;
                r.m_nEncodingID = 0;
                // The check for glyphs also protects GetCodeRange, which derives the last code of
                // format 6 from their number.
                r.m_nLanguage = 0;
            } else if ((r.m_nFormat == 0 || r.m_nFormat == 6) && !r.m_aGlyphs.empty()) {
                if (symbolic) {
                    std::uint32_t first = 0, last = 0;
                    GetCodeRange(r, first, last);
                    r.m_nPlatformID = 3;
                    r.m_nEncodingID = 0;
                    // A copy is needed because MakeIndexedRecord frees the record before it stores
                    // the glyphs. The length is cut to the code range, at most 256 glyphs for
                    // format 0.
                    CArray<std::uint16_t> glyphs(r.m_aGlyphs.begin(),
                                                 r.m_aGlyphs.begin() + std::min<std::size_t>(r.m_aGlyphs.size(), last - first + 1));
                    // Moves the codes into the symbol area: 0x20-0x7E becomes 0xF020-0xF07E. The
                    // limit 0xFFFE keeps the segment clear of the terminator at 0xFFFF.
                    MakeIndexedRecord(r, static_cast<std::uint16_t>(first + 0xF000),
                                      static_cast<std::uint16_t>(std::min<std::uint32_t>(last + 0xF000, 0xFFFE)),
                                      std::move(glyphs));
                } else {
                    BuildFromGlyphNames(r);
                }
            } else {
                // No subtable of a format that can be converted: the fallback stands in.
                records.clear();
                fallback = true;
            }
        } else if (chosen < 0 && uni >= 0) {
            SRecord& r = records[static_cast<std::size_t>(uni)];
            r.m_nPlatformID = 3;
            r.m_nEncodingID = symbolic ? 0 : 1;
            // The name records then follow the Unicode subtable it has become.
            unicodeCMap = !symbolic;
            if (uni != 0)
                MakeOnly(records, static_cast<std::size_t>(uni));
            // The record is at index 0 now, either moved there or there from the start, so the
            // format conversions below can pick it up.
            chosen = 0;
        } else if (chosen < 0) {
            records.clear();
            fallback = true;
        }
        if (!fallback && chosen >= 0) {
            SRecord& r = records[static_cast<std::size_t>(chosen)];
            if (r.m_nFormat == 0) {
                // 7. Format 0 becomes format 4 over the old 256 glyphs.
                r.m_nPlatformID = 3;
                // The glyphs are moved out first, since MakeIndexedRecord frees the record.
                CArray<std::uint16_t> glyphs = std::move(r.m_aGlyphs);
                // The new segment spans 256 codes, so a shorter array is filled up with the
                // missing glyph.
                glyphs.resize(256, 0);
                MakeIndexedRecord(r, symbolic ? 0xF000 : 0x0000, symbolic ? 0xF0FF : 0x00FF, std::move(glyphs));
                MakeOnly(records, static_cast<std::size_t>(chosen));
            } else if (r.m_nPlatformID == 3 && r.m_nEncodingID == 0 && r.m_nFormat == 4 && r.GetSegCount() >= 2) {
                // 8. A symbol subtable with codes beyond 0xFF.
                const std::size_t segCount = std::min(r.GetSegCount(), r.m_aStartCode.size());
                bool high = false;
                // The terminator is not examined: its 0xFFFF would make every subtable count as
                // high.
                for (std::size_t s = 0; s + 1 < segCount && !high; ++s)
                    high = r.m_aStartCode[s] >= 256 || r.m_aEndCode[s] >= 256;
                if (high) {
                    BuildSymbolRanges(r);
                    MakeOnly(records, static_cast<std::size_t>(chosen));
                }
            }
        }
    }
    if (fallback) {
        // 5. One (3,0) subtable reaching every glyph g by the code s + g.
        SetTable(MakeTag("cmap"), &m_cmap);
        records.clear();
        records.emplace_back();
        SRecord& r = records.back();
        r.m_nPlatformID = 3;
        r.m_nEncodingID = 0;
        r.m_nFormat = 4;
        const std::uint32_t numGlyphs = m_maxp.m_nNumGlyphs;
        // Start and delta add up to 0x10000, which wraps to 0, so code start + g reaches glyph g:
        // 0xF005 + 0x1000 gives glyph 5.
        std::uint32_t start = 0xF000, end = 0, delta = 0x1000;
        if (composite) {
            // 6400 codes fit in the private use area 0xE000-0xF8FF. A font with fewer glyphs is
            // mapped there with delta 0x2000; a larger one maps each code to the glyph of the same
            // number.
            start = numGlyphs < 6400 ? 0xE000 : 0;
            delta = numGlyphs < 6400 ? 0x2000 : 0;
            end = start + numGlyphs - 1;
        } else {
            // A simple font reaches at most 256 glyphs: the range stays below U+F100.
            end = std::min<std::uint32_t>(start + numGlyphs - 1, 0xF0FF);
        }
        // Without glyphs the end would lie before the start, so only the terminator is written.
        // The limit 0xFFFE leaves 0xFFFF to that terminator.
        if (numGlyphs > 0)
            r.AddSegment(static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(std::min<std::uint32_t>(end, 0xFFFE)),
                         static_cast<std::int16_t>(delta), 0);
        r.AddSegment(0xFFFF, 0xFFFF, 1, 0);
    }
    // 9. cmap is always rebuilt.
    m_cmap.m_nVersion = 0;
    // Counted after the records have been dropped, converted or replaced.
    m_cmap.m_nNumTables = static_cast<std::uint16_t>(records.size());
    m_cmap.SetSize(0);

    // 10. The Windows name records follow the cmap.
    {
        // These flags describe the name records as they were found. They are gathered in a pass of
        // their own because the next loop changes platform ids, and a converted record must not
        // affect the treatment of those after it.
        bool winUnicode = false, winSymbol = false, windows = false;
        for (const CName::SRecord& n : m_name.m_aRecords) {
            if (n.m_nPlatformID == 3) {
                windows = true;
                winUnicode |= n.m_nEncodingID != 0;
                winSymbol |= n.m_nEncodingID == 0;
            }
        }
        const std::uint16_t encoding = unicodeCMap ? 1 : 0;
        bool changed = false;
        for (CName::SRecord& n : m_name.m_aRecords) {
            // Platform 0 names become Windows names only when the font's Windows names are all
            // symbol ones. The next test then aligns the encoding id with the cmap.
            if (n.m_nPlatformID == 0 && winSymbol && !winUnicode) {
                n.m_nPlatformID = 3;
                n.m_nEncodingID = symbolic ? 0 : 1;
                changed = true;
            }
            if (n.m_nPlatformID == 3 && n.m_nEncodingID != encoding) {
                n.m_nEncodingID = encoding;
                changed = true;
            }
            // Macintosh names are converted only if the font came without Windows names; otherwise
            // they stay as they are.
            if (n.m_nPlatformID == 1 && n.m_nEncodingID == 0 && !windows) {
                BSE::CBasicString<unsigned short> text;
                // The text is decoded while the record still carries its Macintosh ids.
                CName::DecodeRecord(n, text);
                n.m_nPlatformID = 3;
                n.m_nLanguageID = 0x409;
                n.m_nEncodingID = encoding;
                n.m_text = text;
                // The length is in bytes, two for each 16-bit unit: 10 units give 20. The limit is
                // the largest even value the field can hold.
                n.m_nLength = static_cast<std::uint16_t>(std::min<std::size_t>(2 * text.GetLength(), 0xFFFE));
                changed = true;
            }
        }
        if (changed)
            m_name.SetSize(0);
    }

    // 11. head and hhea.
    if (m_hhea.m_nDescender < m_head.m_nYMin) {
        // The vertical limits of head are only ever widened to take in the hhea values: yMin -200
        // with descender -250 becomes -250.
        m_head.m_nYMin = m_hhea.m_nDescender;
        m_head.SetSize(0);
    }
    if (m_head.m_nYMax < m_hhea.m_nAscender) {
        m_head.m_nYMax = m_hhea.m_nAscender;
        m_head.SetSize(0);
    }

    // 12. and 13. OS/2.
    COS_2& os2 = m_os2;
    // Held as int so that the negations and products below are computed without 16-bit overflow.
    const int ascender = m_hhea.m_nAscender, descender = m_hhea.m_nDescender;
    if (os2.m_nSize != 0) {
        bool complete = false;
        // From 78 bytes on the table holds the typographic and Windows metrics, the same limit
        // COS_2::Parse uses.
        if (os2.m_nSize >= 78) {
            // The typographic metrics are only widened to the hhea values, and the Windows metrics
            // are then taken from the result. The Windows descent counts downwards, so -250 is
            // stored as 250.
            if (os2.m_nSTypoAscender < ascender)
                os2.m_nSTypoAscender = static_cast<std::int16_t>(ascender);
            if (os2.m_nSTypoDescender > descender)
                os2.m_nSTypoDescender = static_cast<std::int16_t>(descender);
            os2.m_nUsWinAscent = static_cast<std::uint16_t>(os2.m_nSTypoAscender);
            os2.m_nUsWinDescent = static_cast<std::uint16_t>(-os2.m_nSTypoDescender);
            if (os2.m_nSize < 86)
                os2.m_nUlCodePageRange1 = os2.m_nUlCodePageRange2 = 0;
            // At 96 bytes the fields from the x-height to the maximum context were read from the
            // font and are kept; shorter tables get the defaults below.
            if (os2.m_nSize > 95) {
                os2.m_nVersion = 3;
                complete = true;
            }
        } else {
            // Parse has left these fields at 0 for so short a table, so they come from hhea and
            // the head limits.
            os2.m_nSTypoAscender = static_cast<std::int16_t>(ascender);
            os2.m_nSTypoDescender = static_cast<std::int16_t>(descender);
            os2.m_nSTypoLineGap = m_hhea.m_nLineGap;
            os2.m_nUsWinAscent = static_cast<std::uint16_t>(std::max<int>(ascender, m_head.m_nYMax));
            // Both values are turned into distances below the baseline and the larger is taken:
            // yMin -300 and descender -250 give 300.
            os2.m_nUsWinDescent = static_cast<std::uint16_t>(std::max<int>(-m_head.m_nYMin, -descender));
            os2.m_nUlCodePageRange1 = os2.m_nUlCodePageRange2 = 0;
        }
        if (!complete) {
            os2.m_nSxHeight = static_cast<std::int16_t>(ascender * 2 / 3);
            os2.m_nSCapHeight = static_cast<std::int16_t>(ascender);
            os2.m_nUsDefaultChar = 0;
            os2.m_nUsBreakChar = 32;
            os2.m_nUsMaxContext = 0;
            // The version decides the length in COS_2::Serialize; 3 makes it write all 96 bytes,
            // including the defaults just set.
            os2.m_nVersion = 3;
        }
        // Bit 31 is among the cleared bits, so after step 14 it is set only if the cmap records
        // call for it.
        os2.m_nUlCodePageRange1 &= 0x603F01FF;
    } else {
        SetTable(MakeTag("OS/2"), &os2);
        os2.m_nVersion = 3;
        // The average leaves out glyphs of zero advance: 500, 0 and 700 give 600. The count is
        // tested before dividing, as a font may have no such advance at all.
        std::uint64_t sum = 0, count = 0;
        for (const CMetrics::SMetric& m : m_hmtx.m_aMetrics)
            if (m.m_nAdvance != 0) {
                sum += m.m_nAdvance;
                ++count;
            }
        os2.m_nXAvgCharWidth = static_cast<std::int16_t>(count == 0 ? 0 : sum / count);
        os2.m_nUsWeightClass = 400;
        os2.m_nUsWidthClass = 5;
        os2.m_nFsType = 0;
        const int upm = m_head.m_nUnitsPerEm;
        os2.m_nYSubscriptXSize = os2.m_nYSubscriptYSize = os2.m_nYSuperscriptXSize = os2.m_nYSuperscriptYSize =
            static_cast<std::int16_t>(upm / 2);
        os2.m_nYSubscriptXOffset = os2.m_nYSuperscriptXOffset = 0;
        os2.m_nYSubscriptYOffset = static_cast<std::int16_t>(upm / 4);
        os2.m_nYSuperscriptYOffset = static_cast<std::int16_t>(upm - upm / 2);
        os2.m_nYStrikeoutSize = static_cast<std::int16_t>(upm / 20);
        // Scales a position of 460 in a 2048-unit em to the font's own em; 1000 units give 224.
        os2.m_nYStrikeoutPosition = static_cast<std::int16_t>(upm * 460 / 2048);
        os2.m_nSFamilyClass = 0;
        std::fill(std::begin(os2.m_aPanose), std::end(os2.m_aPanose), 0);
        std::fill(std::begin(os2.m_nUlUnicodeRange), std::end(os2.m_nUlUnicodeRange), 0u);
        os2.m_aAchVendID[0] = 'c';
        os2.m_aAchVendID[1] = 'r';
        os2.m_aAchVendID[2] = 'v';
        os2.m_aAchVendID[3] = 'n';
        // The two fields order their bits differently: macStyle has bold in bit 0 and italic in
        // bit 1, fsSelection has italic in bit 0 and bold in bit 5. A bold italic font (3) gives
        // 0x21.
        os2.m_nFsSelection = static_cast<std::uint16_t>(((m_head.m_nMacStyle & 2) ? 1 : 0) | ((m_head.m_nMacStyle & 1) ? 0x20 : 0));
        // The full range holds only until step 14 finds a Windows subtable to read the real one
        // from.
        os2.m_nUsFirstCharIndex = 0;
        os2.m_nUsLastCharIndex = 0xFFFF;
        os2.m_nSTypoAscender = static_cast<std::int16_t>(ascender);
        os2.m_nSTypoDescender = static_cast<std::int16_t>(descender);
        os2.m_nSTypoLineGap = m_hhea.m_nLineGap;
        os2.m_nUsWinAscent = static_cast<std::uint16_t>(ascender);
        os2.m_nUsWinDescent = static_cast<std::uint16_t>(-descender);
        os2.m_nUlCodePageRange1 = os2.m_nUlCodePageRange2 = 0;
        os2.m_nSxHeight = static_cast<std::int16_t>(ascender * 2 / 3);
        os2.m_nSCapHeight = static_cast<std::int16_t>(ascender);
        os2.m_nUsDefaultChar = 0;
        os2.m_nUsBreakChar = 32;
        os2.m_nUsMaxContext = 0;
    }

    // 14. Character range and code pages from the Windows subtables.
    for (const SRecord& r : records) {
        // If several Windows records remain, the character range comes from the last one that sets
        // it, while the code page bits add up.
        if (r.m_nPlatformID != 3)
            continue;
        if (r.m_nFormat == 4 && r.GetSegCount() >= 2 && r.m_aStartCode.size() >= 2) {
            os2.m_nUsFirstCharIndex = r.m_aStartCode[0];
            // The last end code is the terminator, so the one before it is the highest mapped
            // code: 0x7E for end codes 0x7E, 0xFFFF.
            os2.m_nUsLastCharIndex = r.m_aEndCode[r.m_aEndCode.size() - 2];
        } else if (r.m_nFormat == 6) {
            os2.m_nUsFirstCharIndex = r.m_nFirstCode;
            os2.m_nUsLastCharIndex = static_cast<std::uint16_t>(r.m_nFirstCode + r.m_aGlyphs.size() - 1);
        } else if (r.m_nFormat == 0) {
            os2.m_nUsFirstCharIndex = 0;
            os2.m_nUsLastCharIndex = 255;
        }
        if (r.m_nEncodingID == 0) {
            os2.m_nUlCodePageRange1 |= 0x80000000u;
            os2.m_nSFamilyClass = 0x0C00;
            os2.m_aPanose[0] = 5;
            os2.m_aPanose[2] = 1;
            os2.m_aPanose[4] = 1;
            // The space, 0x20, at its place in the symbol range that starts at 0xF000.
            os2.m_nUsBreakChar = 0xF020;
        } else if (r.m_nEncodingID == 1 && r.m_nFormat == 0) {
            os2.m_nUlCodePageRange1 |= 1;
        } else if (r.m_nEncodingID == 1 && r.m_nFormat == 4 && r.GetSegCount() >= 2) {
            const std::size_t segCount = std::min(r.GetSegCount(), r.m_aStartCode.size());
            for (std::size_t s = 0; s + 1 < segCount; ++s) {
                // The counter has 32 bits, so the loop also ends for a segment whose last code is
                // 0xFFFF.
                for (std::uint32_t code = r.m_aStartCode[s]; code <= r.m_aEndCode[s]; ++code) {
                    const PDF::SCodePageRange* row = PDF::FindCodePageRange(static_cast<unsigned short>(code));
                    if (row != nullptr) {
                        const std::uint32_t low = row->m_nCodePages & 0x1FFFF;
                        // A character adds a code page only if none of its pages is set yet, which
                        // keeps the set small. The expression isolates the lowest set bit: pages
                        // 0x0C add 0x04, and a later character with 0x0C adds nothing.
                        if ((row->m_nCodePages & os2.m_nUlCodePageRange1) == 0 && low != 0)
                            os2.m_nUlCodePageRange1 |= low & (~low + 1);
                    } else if (code >= 0xE000 && code <= 0xF8FF) {
                        os2.m_nUlCodePageRange1 |= 0x80000000u;
                    }
                }
            }
        }
    }
    // Comes after all uses of the old size, which the steps above test to learn which fields the
    // font supplied.
    os2.SetSize(0);

    // 15. post 3.0.
    SetTable(MakeTag("post"), &m_post);
    m_post.m_nVersion = CPost::kVersion30;
    m_post.m_nItalicAngle = 0;
    m_post.m_nUnderlinePosition = -100;
    m_post.m_nUnderlineThickness = 50;
    m_post.m_nIsFixedPitch = m_post.m_nMinMemType42 = m_post.m_nMaxMemType42 = m_post.m_nMinMemType1 =
        m_post.m_nMaxMemType1 = 0;
    // Version 3.0 carries no glyph names, so the decoded ones are dropped.
    m_post.m_aNameIndex.clear();
    m_post.m_aNames.clear();
    m_post.m_nGlyphCount = 0;
    m_post.SetSize(0);

    return m_nSfntVersion == kVersionOpenType || m_maxp.m_nNumGlyphs > 0;
}

} // namespace TTF
