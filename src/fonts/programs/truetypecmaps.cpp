// Character maps of the TrueType program: choosing the subtable for symbolic and
// non-symbolic use (converting format 2), keeping only the subtables an embedded font
// needs, turning a font symbolic, and the Unicode ranges of a font.
#include <algorithm>
#include <vector>

#include "base/trace.h"
#include "fonts/programs/glyphrangelist.h"
#include "fonts/programs/truetypeprogram.h"
#include "text/encodings/encoding.h"

namespace PDF {

namespace {

constexpr std::uint32_t kTagCmap = TTF::MakeTag("cmap");
constexpr std::uint32_t kTagName = TTF::MakeTag("name");

bool Is(const TTF::CCMap::SRecord& r, int platform, int encoding) {
    return r.m_nPlatformID == platform && r.m_nEncodingID == encoding;
}

unsigned BlockUnicode(int block, unsigned code) {
    return FontProgramDetail::EncodingBlockUnicode(block, code);
}

} // namespace

// Returns the index of the subtable to read codes with, or -1. The Windows record for the wanted
// use comes first, (3,0) or (3,1), then (1,0), then platform 0 with whatever encoding, and last
// the other Windows record. A format 2 winner is converted in place, so a call can change the
// cmap. Records are marked invalid but not erased here, so indexes a caller already holds stay
// right.
int CFontProgramTrueType::SelectCmap(bool symbolic) {
    auto& records = m_font.m_cmap.m_aRecords;
    auto find = [&](int platform, int encoding) -> int {
        // A negative encoding matches every encoding of the platform. Records marked
        // kInvalidFormat are passed over, which is how a subtable rejected below is not found
        // again.
        for (std::size_t i = 0; i < records.size(); ++i)
            if (records[i].m_nPlatformID == platform && (encoding < 0 || records[i].m_nEncodingID == encoding) &&
                records[i].m_nFormat != TTF::CCMap::kInvalidFormat)
                return static_cast<int>(i);
        return -1;
    };
    // Each pass returns or marks one more record invalid, so the loop ends at the latest when no
    // record is left to find.
    for (;;) {
        int i = find(3, symbolic ? 0 : 1);
        if (i < 0)
            i = find(1, 0);
        if (i < 0)
            i = find(0, -1);
        if (i < 0)
            i = find(3, symbolic ? 1 : 0);
        if (i < 0 || records[static_cast<std::size_t>(i)].m_nFormat != 2)
            return i;
        TTF::CCMap::SRecord& r = records[static_cast<std::size_t>(i)];
        CGlyphRangeList list;
        // Windows records become format 4, which holds 16-bit codes; the others become format 0,
        // an array for the codes 0 to 255.
        const int format = r.m_nPlatformID == 3 ? 4 : 0;
        const bool bRead = list.ReadSubtable(r) && list.GetCount() > 0;
        if (bRead && list.WriteSubtable(r, format)) {
            BSE_TRACE("I", TTF::kTraceComponent, "Converted cmap platform %d / encoding %d format %d to format %d.",
                      static_cast<int>(r.m_nPlatformID), static_cast<int>(r.m_nEncodingID), 2, format);
            return i;
        }
        // (One of two-byte codes, which format 0 cannot hold, stays format 2.)
        if (bRead)
            return i;
        // A format 2 subtable that maps no code (its subheaders or glyph array lost, a damaged
        // table) is none a viewer maps codes with: it is not written, and the next subtable in
        // the order serves.
        BSE_TRACE("I", TTF::kTraceComponent, "Format 2 cmap platform %d / encoding %d maps no code.",
                  static_cast<int>(r.m_nPlatformID), static_cast<int>(r.m_nEncodingID));
        r.Free();
        r.m_nFormat = TTF::CCMap::kInvalidFormat;
        m_font.m_cmap.Free();
    }
}

unsigned CFontProgramTrueType::SegmentGlyph(const TTF::CCMap::SRecord& r, std::size_t i, unsigned c) {
    return FontProgramDetail::Format4Glyph(r, i, c);
}

// Prefers (3,1), then (3,0), then (1,0), and turns to SelectCmap only when FindCmap has none of
// them. The flag becomes true only when FindCmap takes (3,0); the SelectCmap fallback leaves it
// false.
int CFontProgramTrueType::UnicodeCmap(bool& symbolic) {
    symbolic = false;
    int i = FindCmap(3, 1);
    if (i < 0 && (i = FindCmap(3, 0)) >= 0)
        symbolic = true;
    if (i < 0)
        i = FindCmap(1, 0);
    return i >= 0 ? i : SelectCmap(false);
}

// Expects a format 4 record whose last segment is the closing one, which is not counted. With
// segments 0xF020-0xF07E and 0xFFFF the first index is 0xF020 and the last 0xF07E; with no real
// segment both are 0xFFFF.
void CFontProgramTrueType::SetCharIndexes(const TTF::CCMap::SRecord& r) {
    const std::size_t real = r.GetSegCount() > 0 ? r.GetSegCount() - 1 : 0;
    TTF::COS_2& os2 = m_font.m_os2;
    os2.m_nUsFirstCharIndex = real == 0 ? 0xFFFF : r.m_aStartCode[0];
    os2.m_nUsLastCharIndex = real == 0 ? 0xFFFF : r.m_aEndCode[real - 1];
    DropOS2();
}

// The length is taken before Free, while the table is still there. A table of size 0 is left
// alone, so m_nOS2Length keeps its earlier value.
void CFontProgramTrueType::DropOS2() {
    if (m_font.m_os2.m_nSize != 0) {
        m_nOS2Length = OS2Length();
        m_font.m_os2.Free();
    }
}

// Moves the codes of a (3,0) subtable to 0xF000-0xF0FF. Formats other than 4 and 6 stay as they
// are. A format 4 subtable is left alone, shifted segment by segment, or rebuilt code by code,
// depending on the high bytes of its segments.
void CFontProgramTrueType::RepairSymbolic(TTF::CCMap::SRecord& r) {
    if (r.m_nFormat == 6) {
        // The glyph array is addressed relative to the first code, so changing that one field
        // moves the whole run: 0x0020 becomes 0xF020.
        if ((r.m_nFirstCode & 0xFF00) != 0xF000) {
            r.m_nFirstCode = static_cast<std::uint16_t>(0xF000 | (r.m_nFirstCode & 0xFF));
            m_font.m_cmap.Free();
        }
        return;
    }
    if (r.m_nFormat != 4)
        return;
    // In a damaged table the arrays can differ in length; the smallest length keeps every index
    // below within all of them.
    const std::size_t segCount = std::min({r.GetSegCount(), r.m_aStartCode.size(), r.m_aEndCode.size(),
                                           r.m_aIdDelta.size(), r.m_aIdRangeOffset.size()});
    // With no more than the closing segment there is nothing to move, and the subtable is
    // rewritten from an empty list.
    if (segCount <= 1) {
        CGlyphRangeList empty;
        empty.WriteSubtable(r, 4);
        m_font.m_cmap.Free();
        return;
    }
    // These tests leave out the closing segment. Segments 0x0020-0x007E and 0x00A0-0x00FF share
    // the high byte 0 and can be shifted in place; 0x0020-0x01FF spans two high bytes, and a mix
    // of 0x00 and 0xF0 would overlap after a shift, so both are rebuilt.
    bool allF0 = true, noneF0 = true, oneHigh = true, withinOneHigh = true;
    const unsigned high = r.m_aStartCode[0] >> 8;
    for (std::size_t i = 0; i + 1 < segCount; ++i) {
        const unsigned h = r.m_aStartCode[i] >> 8;
        allF0 = allF0 && h == 0xF0;
        noneF0 = noneF0 && h != 0xF0;
        oneHigh = oneHigh && h == high;
        // A segment over several high bytes cannot be moved as a whole.
        withinOneHigh = withinOneHigh && (r.m_aEndCode[i] >> 8) == h;
    }
    if (allF0)
        return;
    if (noneF0 && oneHigh && withinOneHigh) {
        for (std::size_t i = 0; i + 1 < segCount; ++i) {
            r.m_aStartCode[i] = static_cast<std::uint16_t>(0xF000 | (r.m_aStartCode[i] & 0xFF));
            r.m_aEndCode[i] = static_cast<std::uint16_t>(0xF000 | (r.m_aEndCode[i] & 0xFF));
            // The delta must undo the move of the codes, modulo 65536. With high byte 0, code
            // 0x0020 and delta 0xFFE3 give glyph 3; the new delta is 0x0FE3, and 0xF020 + 0x0FE3
            // wraps to 3 again. Segments with a range offset find their glyph by the distance from
            // the start code, which the move does not change, so their delta stays.
            if (r.m_aIdRangeOffset[i] == 0)
                r.m_aIdDelta[i] = static_cast<std::int16_t>(
                    static_cast<std::uint16_t>((static_cast<std::uint16_t>(r.m_aIdDelta[i]) + high * 256 + 0x1000) & 0xFFFF));
        }
    } else {
        // Of two mappings of a code (a code below 256 and its code at 0xF000 on, or a damaged
        // subtable's segments that hold a code twice) the first stays: it is the glyph the code
        // map of the program, and so the text, reads for the code.
        CGlyphRangeList list;
        // Codes outside the two ranges are left out, since by its low byte 0x0141 would land on
        // 0xF041, the place of 0x0041. The list is filled completely before WriteSubtable replaces
        // the record being read.
        ForEachCode(r, [&](unsigned c, unsigned g) {
            if (c < 256 || (c >= 0xF000 && c <= 0xF0FF))
                list.Add(0xF000 | (c & 0xFF), 0xF000 | (c & 0xFF), g);
        });
        list.WriteSubtable(r, 4);
    }
    m_font.m_cmap.Free();
}

// Marks the records whose written length is 0 as invalid, so that SelectCmap passes over them. The
// records stay in the list and the other indexes do not shift.
void CFontProgramTrueType::ForgetUnwrittenCmaps() {
    for (TTF::CCMap::SRecord& r : m_font.m_cmap.m_aRecords)
        if (r.m_nFormat != TTF::CCMap::kInvalidFormat && TTF::CCMap::GetWrittenLength(r) == 0) {
            r.Free();
            r.m_nFormat = TTF::CCMap::kInvalidFormat;
            m_font.m_cmap.Free();
        }
}

// Flag 2 keeps the subtable for non-symbolic use, flag 4 the one for symbolic use; with neither,
// the cmap and name tables go entirely. The result is true in every case.
bool CFontProgramTrueType::ReduceCMaps(unsigned int flags) {
    auto& records = m_font.m_cmap.m_aRecords;
    // The subtable kept is one the table is written with: of a cmap whose (3,1) record names a
    // format no reader knows (a damaged table) and whose (1,0) one is sound, the (1,0) one stays.
    ForgetUnwrittenCmaps();
    TTF::CName& name = m_font.m_name;
    if ((flags & 6) == 0) {
        m_font.RemoveTable(kTagName);
        m_font.RemoveTable(kTagCmap);
        records.clear();
        m_font.m_cmap.m_nNumTables = 0;
        name.m_aRecords.clear();
        name.m_nCount = 0;
    } else {
        // The platform chosen here also filters the name records below. When both flags are set
        // only the symbolic subtable decides it, and -1 switches the platform filter off.
        int keepA = -1, keepB = -1, platform = -1;
        if (flags & 2) {
            keepA = SelectCmap(false);
            if (keepA >= 0 && !(flags & 4))
                platform = records[static_cast<std::size_t>(keepA)].m_nPlatformID;
        }
        if (flags & 4) {
            keepB = SelectCmap(true);
            if (keepB >= 0) {
                TTF::CCMap::SRecord& r = records[static_cast<std::size_t>(keepB)];
                platform = r.m_nPlatformID;
                // Only a (3,0) record has its codes moved; a (1,0) or (3,1) record taken as
                // fallback keeps its codes.
                if (Is(r, 3, 0))
                    RepairSymbolic(r);
            }
        }
        // Kept records slide to the front in their old order. Both uses may have picked the same
        // index, which is then kept once; if neither found one, all records go. The move is
        // skipped for a record already in place, as it would move it onto itself. From here on
        // keepA and keepB no longer index the list.
        std::size_t k = 0;
        for (std::size_t i = 0; i < records.size(); ++i)
            if (static_cast<int>(i) == keepA || static_cast<int>(i) == keepB) {
                if (k != i)
                    records[k] = std::move(records[i]);
                ++k;
            }
        if (k != records.size()) {
            records.resize(k);
            m_font.m_cmap.m_nNumTables = static_cast<std::uint16_t>(k);
            m_font.m_cmap.Free();
        }
        auto& names = name.m_aRecords;
        const std::size_t before = names.size();
        // Name IDs 1 to 6 of the kept platform survive, and of the Windows ones only those in
        // language 0x409.
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [&](const TTF::CName::SRecord& n) {
                                       return (platform >= 0 && n.m_nPlatformID != platform) || n.m_nNameID < 1 ||
                                              n.m_nNameID > 6 || (n.m_nPlatformID == 3 && n.m_nLanguageID != 0x409);
                                   }),
                    names.end());
        if (names.size() != before) {
            name.m_nCount = static_cast<std::uint16_t>(names.size());
            name.Free();
        }
    }
    if (m_font.m_head.m_nFlags & 0x0010) {
        m_font.m_head.m_nFlags = static_cast<std::uint16_t>(m_font.m_head.m_nFlags & ~0x0010u);
        m_font.m_head.Free();
    }
    using TTF::MakeTag;
    // Layout, kerning, embedded bitmap and device metric tables go because a PDF places its glyphs
    // by code and width itself. A DSIG signature would no longer match the changed font.
    for (std::uint32_t tag : {MakeTag("gasp"), MakeTag("hdmx"), MakeTag("kern"), MakeTag("BASE"), MakeTag("GDEF"),
                              MakeTag("GPOS"), MakeTag("GSUB"), MakeTag("JSTF"), MakeTag("DSIG"), MakeTag("LTSH"),
                              MakeTag("PCLT"), MakeTag("VDMX"), MakeTag("EBDT"), MakeTag("EBLC"), MakeTag("EBSC")})
        m_font.RemoveTable(tag);
    // The character maps changed: the tables built from them go.
    DropCmapCaches();
    return true;
}

// Selects for the opposite use, so turning a font symbolic looks at (3,1) before (3,0). Only this
// direction converts codes; a request for non-symbolic is traced and still returns true, so the
// result does not tell whether the font changed.
bool CFontProgramTrueType::SetSymbolic(bool symbolic) {
    const int i = SelectCmap(!symbolic);
    if (i < 0)
        return true;
    if (!symbolic) {
        BSE_TRACE("E", "TTF FP", "Unable to convert to non-symbolic font.");
        return true;
    }
    TTF::CCMap::SRecord& r = m_font.m_cmap.m_aRecords[static_cast<std::size_t>(i)];
    if (!Is(r, 1, 0) && !Is(r, 3, 1))
        return true;
    r.m_nPlatformID = 3;
    r.m_nEncodingID = 0;
    // Formats 4 and 6 are rewritten as format 4 with codes from 0xF000 on. Other formats, such as
    // 0, keep their codes and only change platform and encoding.
    if (r.m_nFormat == 4 || r.m_nFormat == 6) {
        CGlyphRangeList list;
        auto add = [&](unsigned c, unsigned g) {
            // Only the low byte counts: 0x0041 and 0x0141 both become 0xF041.
            const unsigned code = 0xF000 | (c & 0xFF);
            list.Add(code, code, g);
        };
        if (r.m_nFormat == 4)
            ForEachCode(r, add);
        else
            for (std::size_t j = 0; j < r.m_aGlyphs.size(); ++j)
                add(static_cast<unsigned>(r.m_nFirstCode + j), r.m_aGlyphs[j]);
        // The order matters: the list must be complete before Free, as it was read from this
        // record, and SetCharIndexes needs the segments that WriteSubtable has just made.
        r.Free();
        list.WriteSubtable(r, 4);
        SetCharIndexes(r);
        m_font.m_os2.m_nUsBreakChar = 0xF020;
    }
    m_font.m_cmap.Free();
    DropCmapCaches();
    return true;
}

// To be called after a change to the character maps. Each flag is cleared together with its
// vector, so that an emptied map is not taken for a built one.
void CFontProgramTrueType::DropCmapCaches() {
    m_aGlyphNames.clear();
    m_bGlyphNames = false;
    m_aEncoding.clear();
    m_aUnicodes.clear();
    m_bUnicodes = false;
    m_aCodeToGlyph.clear();
    m_bCodeToGlyph = false;
    m_aGlyphToCode.clear();
    m_bGlyphToCode = false;
}

// A (3,10) record with groups wins wherever it stands; otherwise the first record with groups
// serves. Without one the output is empty.
void CFontProgramTrueType::GetSupplementaryGroups(std::vector<SCodePointGroup>& groups) {
    groups.clear();
    const TTF::CCMap::SRecord* pChosen = nullptr;
    for (const TTF::CCMap::SRecord& r : m_font.m_cmap.m_aRecords)
        if (!r.m_aSupplementaryGroups.empty() && (pChosen == nullptr || Is(r, 3, 10))) {
            pChosen = &r;
            if (Is(r, 3, 10))
                break;
        }
    if (pChosen == nullptr)
        return;
    groups.reserve(pChosen->m_aSupplementaryGroups.size());
    for (const TTF::CCMap::SGroup& g : pChosen->m_aSupplementaryGroups)
        groups.push_back({g.m_nStart, g.m_nEnd, g.m_nGlyph, pChosen->m_bManyToOne});
}

// Returns false, with both lists empty, when no subtable is found or none of its codes passes the
// checks in add.
bool CFontProgramTrueType::GetUnicodeRanges(CToUnicode::CRangeList& unicodeToGlyph,
                                            CToUnicode::CRangeList& glyphToUnicode) {
    unicodeToGlyph.RemoveAll();
    glyphToUnicode.RemoveAll();
    bool symbolic = false;
    const TTF::CCMap::SRecord* r = Cmap(UnicodeCmap(symbolic));
    if (r == nullptr)
        return false;
    const unsigned count = static_cast<unsigned>(GetGlyphCount());
    // Leaves out code 0, codes above 0xFFFF, glyph 0 and glyphs past the glyph count.
    auto add = [&](unsigned u, unsigned g) {
        if (u != 0 && u <= 0xFFFF && g != 0 && g < count)
            unicodeToGlyph.Add(static_cast<unsigned short>(u), static_cast<unsigned short>(u),
                               static_cast<unsigned short>(g), false);
    };
    const bool mac = Is(*r, 1, 0);
    if (r->m_nFormat == 6) {
        for (std::size_t j = 0; j < r->m_aGlyphs.size() && r->m_nFirstCode + j <= 0xFFFF; ++j) {
            const unsigned c = static_cast<unsigned>(r->m_nFirstCode + j);
            if (mac && c <= 255)
                add(BlockUnicode(eEncodingBlockMacRoman, c), r->m_aGlyphs[j]);
            else if (r->m_nPlatformID == 3)
                add(c, r->m_aGlyphs[j]);
        }
    } else if (r->m_nFormat == 0) {
        // The byte codes become Unicode by the kind of record: through MacRoman for (1,0), through
        // WinAnsi for (3,1), and by adding 0xF000 for (3,0), so 0x41 gives 0xF041.
        for (unsigned c = 0; c < 256 && c < r->m_aGlyphs.size(); ++c) {
            if (mac)
                add(BlockUnicode(eEncodingBlockMacRoman, c), r->m_aGlyphs[c]);
            else if (Is(*r, 3, 0))
                add(0xF000 + c, r->m_aGlyphs[c]);
            else if (Is(*r, 3, 1))
                add(BlockUnicode(eEncodingBlockWinAnsi, c), r->m_aGlyphs[c]);
        }
    } else if (r->m_nFormat == 4 && r->m_nPlatformID == 3) {
        const std::size_t segCount = std::min({r->GetSegCount(), r->m_aStartCode.size(), r->m_aEndCode.size(),
                                               r->m_aIdDelta.size(), r->m_aIdRangeOffset.size()});
        for (std::size_t s = 0; s + 1 < segCount; ++s) {
            // The cap at 0xFFFE makes a closing segment 0xFFFF-0xFFFF empty, even when it is not
            // the last.
            const unsigned start = r->m_aStartCode[s], end = std::min<unsigned>(r->m_aEndCode[s], 0xFFFE);
            if (start > end)
                continue;
            // Codes 0x20-0x7E from glyph 3 on end at glyph 97. With a count of 98 they are added
            // as one range; with 97 they go singly, and add leaves out the last. A start at code 0
            // or glyph 0 also goes singly, so that only the unusable codes are lost.
            const unsigned g = SegmentGlyph(*r, s, start);
            // A delta run that stays among the glyphs is one range; otherwise (an array
            // segment, or a run past the glyph count) code by code.
            if (r->m_aIdRangeOffset[s] == 0 && start != 0 && g != 0 && g + (end - start) < count) {
                unicodeToGlyph.Add(static_cast<unsigned short>(start), static_cast<unsigned short>(end),
                                   static_cast<unsigned short>(g), false);
                continue;
            }
            for (unsigned c = start; c <= end; ++c)
                add(c, SegmentGlyph(*r, s, c));
        }
    }
    if (unicodeToGlyph.GetCount() == 0)
        return false;
    unicodeToGlyph.Sort();

    // The reverse: glyph ranges to Unicode values, overlaps resolved.
    std::vector<SCodeRange> reverse;
    reverse.reserve(static_cast<std::size_t>(unicodeToGlyph.GetCount()));
    for (int k = 0; k < unicodeToGlyph.GetCount(); ++k) {
        const SCodeRange& e = unicodeToGlyph[k];
        // A range turned round: Unicode 0x41-0x43 on glyph 10 becomes glyphs 10-12 with the value
        // 0x41.
        const unsigned last = std::min<unsigned>(e.m_nValue + (e.m_nLast - e.m_nFirst), 0xFFFF);
        reverse.push_back({e.m_nValue, static_cast<unsigned short>(last), e.m_nFirst});
    }
    // This order lets one pass resolve the overlaps. If 0x20 and 0xA0 both map to glyph 5, 0x20
    // comes first and is the value kept.
    std::sort(reverse.begin(), reverse.end(), [](const SCodeRange& a, const SCodeRange& b) {
        if (a.m_nFirst != b.m_nFirst)
            return a.m_nFirst < b.m_nFirst;
        if (a.m_nLast != b.m_nLast)
            return a.m_nLast > b.m_nLast; // the longer first
        return a.m_nValue < b.m_nValue;   // of equal ranges the smaller value
    });
    const SCodeRange* previous = nullptr;
    for (SCodeRange e : reverse) {
        if (previous != nullptr) {
            // Only the range appended last needs checking, because the kept ranges end at ever
            // higher glyphs. One that starts at the same glyph or ends within it adds nothing.
            if (e.m_nFirst == previous->m_nFirst || e.m_nLast <= previous->m_nLast)
                continue;
            if (e.m_nFirst <= previous->m_nLast) {
                // After glyphs 10-20, a range 15-30 with value 0x100 is cut by 6 and becomes 21-30
                // with value 0x106, so each glyph keeps its value.
                const unsigned cut = previous->m_nLast + 1u - e.m_nFirst;
                e.m_nFirst = static_cast<unsigned short>(e.m_nFirst + cut);
                e.m_nValue = static_cast<unsigned short>(e.m_nValue + cut);
            }
        }
        glyphToUnicode.Append() = e;
        // Taken anew after each Append, so the pointer is not used once the list may have moved
        // its elements.
        previous = &glyphToUnicode[glyphToUnicode.GetCount() - 1];
    }
    return true;
}

} // namespace PDF
