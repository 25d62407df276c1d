// Merging two subsets of one TrueType font: proved to come from the same font (hinting
// programs, character-map structure, equal glyphs wherever both map a code), then the
// other's missing glyphs are appended and the character maps joined.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "base/trace.h"
#include "fonts/programs/glyphrangelist.h"
#include "fonts/programs/truetypeprogram.h"

namespace PDF {

namespace {

// Joins another subset's glyphs and character maps into this font, in place. MergeWith first
// checks that the shared tables agree, then fills two structures that BuildMerged turns into new
// tables. The list has one entry per glyph of the result, holding the source flag and the old
// index, so 0x20007 is glyph 7 of the other font. The map goes the other way, from the other's
// glyph index to the index in the result, with -1 for undecided. Results are 0 for refused, 1 for
// merged and 2 for nothing to add.
constexpr std::uint32_t kFromThis = 0x10000, kFromOther = 0x20000, kRemapped = 0x100000;
// The deepest component chain compared.
constexpr int kMaxCompareDepth = 64;

// Two empty tables are equal, and the size test keeps memcmp from being called with pointers that
// may be null.
bool SameBytes(const TTF::CTable& a, const TTF::CTable& b) {
    return a.m_nSize == b.m_nSize && (a.m_nSize == 0 || std::memcmp(a.m_pData, b.m_pData, a.m_nSize) == 0);
}

// A glyph starts with a signed big-endian contour count, and a negative one marks a composite:
// bytes FF FF give -1. Data shorter than two bytes counts as 0, so it is compared as a simple
// glyph.
std::int16_t ContourCount(const unsigned char* p, std::uint32_t n) {
    return n >= 2 ? static_cast<std::int16_t>((p[0] << 8) | p[1]) : 0;
}

// The codes a subtable of format 0, 4 or 6 maps.
void MarkCodes(const TTF::CCMap::SRecord& r, std::vector<bool>& codes) {
    // The vector must hold 0x10000 entries. A marked code is only a candidate: format 0 marks all
    // 256 codes, even those without a glyph, and callers still have to ask GetGlyph and handle 0.
    if (r.m_nFormat == 0) {
        for (unsigned c = 0; c < 256; ++c)
            codes[c] = true;
    } else if (r.m_nFormat == 6) {
        // The sum is taken in size_t, so it cannot wrap. With a first code of 0xFFF0 and 32
        // glyphs, marking stops after 15 codes, at 0xFFFE.
        for (std::size_t j = 0; j < r.m_aGlyphs.size() && r.m_nFirstCode + j < 0xFFFF; ++j)
            codes[r.m_nFirstCode + j] = true;
    } else if (r.m_nFormat == 4) {
        // Segments joined first, so that overlapping ones cost no more than the code space.
        const std::size_t segCount = std::min({r.GetSegCount(), r.m_aStartCode.size(), r.m_aEndCode.size()});
        std::vector<std::pair<unsigned, unsigned>> ranges;
        // Segments that run backwards are dropped. Ends are cut to 0xFFFE because 0xFFFF is the
        // terminator of format 4; a segment holding just 0xFFFF becomes a range with its end
        // before its start, which the marking loop passes over.
        for (std::size_t i = 0; i < segCount; ++i)
            if (r.m_aStartCode[i] <= r.m_aEndCode[i])
                ranges.emplace_back(r.m_aStartCode[i], std::min<unsigned>(r.m_aEndCode[i], 0xFFFE));
        std::sort(ranges.begin(), ranges.end());
        unsigned next = 0; // the first code not marked yet by an earlier range
        for (const auto& [first, last] : ranges) {
            // With ranges 10-20 and 15-30 the second pass starts at 21. A range lying inside an
            // earlier one, such as 12-14, marks nothing and leaves next at 21.
            for (unsigned c = std::max(first, next); c <= last; ++c)
                codes[c] = true;
            next = std::max(next, last + 1);
        }
    }
}

// Holds component values apart from the font, because every DecodeGlyph call puts its result into
// the same m_glyf and a nested comparison would overwrite the components still being walked.
struct SComponentCopy {
    std::uint16_t flags, glyph;
    std::int16_t xx, xy, yx, yy, dx, dy;
    std::uint16_t parent, child;
};

std::vector<SComponentCopy> CopyComponents(const TTF::CGlyf& glyf) {
    std::vector<SComponentCopy> out;
    for (const auto& c : glyf.m_aComponents)
        out.push_back({c.m_nFlags, c.m_nGlyphIndex, c.m_nXX, c.m_nXY, c.m_nYX, c.m_nYY, c.m_nDX, c.m_nDY,
                       c.m_nParentPoint, c.m_nChildPoint});
    return out;
}

} // namespace

// Returns true only for a glyph with at least one byte. Whenever it returns false the length is 0,
// so callers may compare lengths without looking at the result, but they must not read the data.
bool CFontProgramTrueType::GlyphBytes(int glyph, const unsigned char*& data, std::uint32_t& length) {
    if (glyph < 0 || !m_font.GetGlyphBytes(static_cast<std::uint32_t>(glyph), data, length)) {
        data = nullptr;
        length = 0;
        return false;
    }
    // Recorded sizes leave out the padding byte that rounds a glyph up to an even offset. A glyph
    // of 11 bytes spans 12 by its offsets, and cutting to 11 keeps padding out of comparisons and
    // copies.
    const auto& sizes = m_font.m_loca.m_aGlyphSizes;
    if (static_cast<std::size_t>(glyph) < sizes.size())
        length = std::min(length, sizes[static_cast<std::size_t>(glyph)]);
    return length != 0;
}

// Starts a comparison with no glyph marked as in progress. Components found equal on the way are
// entered in the map and stay there even if the glyph as a whole turns out different; the pair a
// and b itself is left for the caller to enter.
bool CFontProgramTrueType::CompareGlyphs(int a, CFontProgramTrueType& other, int b, std::vector<int>& map,
                                         bool metrics) {
    std::vector<unsigned char> marks(static_cast<std::size_t>(std::max(0, GetGlyphCount())), 0);
    return CompareAt(a, other, b, map, metrics, 0, marks);
}

// Two empty glyphs are equal, and an empty one never equals one with data. Simple glyphs are
// compared byte by byte; composites are compared by their decoded parts, because the same
// component can have a different index in each font.
bool CFontProgramTrueType::CompareAt(int a, CFontProgramTrueType& other, int b, std::vector<int>& map,
                                     bool metrics, int depth, std::vector<unsigned char>& marks) {
    if (depth > kMaxCompareDepth || a < 0 || a >= GetGlyphCount() || b < 0 || b >= other.GetGlyphCount())
        return false;
    const unsigned char *pa = nullptr, *pb = nullptr;
    std::uint32_t la = 0, lb = 0;
    const bool hasA = GlyphBytes(a, pa, la), hasB = other.GlyphBytes(b, pb, lb);
    if (!hasA) {
        if (hasB)
            return false;
    } else {
        if (!hasB || ContourCount(pa, la) != ContourCount(pb, lb))
            return false;
        if (ContourCount(pa, la) < 0) {
            if (!DecodeGlyph(a))
                return false;
            // Both component lists are copied before the loop below, since its recursive calls
            // decode other glyphs over m_glyf in both fonts. The other's instructions are compared
            // in place for the same reason: here they still belong to glyph b.
            const auto compA = CopyComponents(m_font.m_glyf);
            const auto instrA = m_font.m_glyf.m_aInstructions;
            if (!other.DecodeGlyph(b))
                return false;
            const auto compB = CopyComponents(other.m_font.m_glyf);
            if (compA.size() != compB.size() || instrA != other.m_font.m_glyf.m_aInstructions)
                return false;
            // The mark stays set while the components are compared and is cleared after the loop.
            // That is why a mismatch sets equal to false instead of returning: the clearing must
            // be reached.
            marks[static_cast<std::size_t>(a)] = 1;
            bool equal = true;
            for (std::size_t i = 0; i < compA.size() && equal; ++i) {
                const SComponentCopy& x = compA[i];
                const SComponentCopy& y = compB[i];
                // Scale, offsets and anchor points must match exactly. Of the flags only the one
                // that tells offsets from point numbers is compared here, as it decides what the
                // arguments mean.
                if (x.xx != y.xx || x.xy != y.xy || x.yx != y.yx || x.yy != y.yy || x.dx != y.dx || x.dy != y.dy ||
                    x.parent != y.parent || x.child != y.child ||
                    ((x.flags ^ y.flags) & TTF::CGlyf::ARGS_ARE_XY_VALUES) != 0) {
                    // A glyph that names itself as a component, or a component index outside the
                    // map, makes the pair unequal.
                    equal = false;
                } else if (x.glyph == a || y.glyph == b || y.glyph >= map.size()) {
                    equal = false;
                } else if (map[y.glyph] == -1) {
                    // A component already being compared further up is a cycle.
                    if (x.glyph >= marks.size() || marks[x.glyph] != 0 ||
                        !CompareAt(x.glyph, other, y.glyph, map, (x.flags & TTF::CGlyf::USE_MY_METRICS) != 0,
                                   depth + 1, marks))
                        equal = false;
                    else
                        map[y.glyph] = x.glyph;
                } else if (map[y.glyph] != x.glyph) {
                    // A pairing settled earlier must hold here too. If the other's glyph 7 was
                    // matched with glyph 4, a composite that uses glyph 5 in its place is
                    // different.
                    equal = false;
                }
            }
            marks[static_cast<std::size_t>(a)] = 0;
            if (!equal)
                return false;
        } else if (la != lb || std::memcmp(pa, pb, la) != 0) {
            return false;
        }
    }
    // Components are compared with metrics only if they lend theirs to the composite. When both
    // metric arrays end before the glyph there is nothing to compare; when only one does, the
    // glyphs differ.
    if (metrics) {
        const auto& ma = m_font.m_hmtx.m_aMetrics;
        const auto& mb = other.m_font.m_hmtx.m_aMetrics;
        if (static_cast<std::size_t>(a) < ma.size() && static_cast<std::size_t>(b) < mb.size()) {
            if (ma[static_cast<std::size_t>(a)].m_nAdvance != mb[static_cast<std::size_t>(b)].m_nAdvance ||
                ma[static_cast<std::size_t>(a)].m_nSideBearing != mb[static_cast<std::size_t>(b)].m_nSideBearing)
                return false;
        } else if ((static_cast<std::size_t>(a) < ma.size()) != (static_cast<std::size_t>(b) < mb.size())) {
            return false;
        }
    }
    return true;
}

// Without a glyph list, the selection is worked out from the character maps and the outlines.
int CFontProgramTrueType::OnMerge(CFontProgram* other, unsigned int flags) {
    return MergeWith(other, flags, nullptr);
}

int CFontProgramTrueType::MergeWith(CFontProgram* otherProgram, unsigned int flags,
                                    const std::vector<std::uint32_t>* glyphList) {
    auto* other = dynamic_cast<CFontProgramTrueType*>(otherProgram);
    // A null pointer or another kind of font program is refused with 0. Merging a font with itself
    // gives 2, since nothing could be added.
    if (other == nullptr || other == this)
        return other == this ? 2 : 0;
    // The merge reads and rebuilds glyf as a whole.
    m_font.LoadGlyphs();
    other->m_font.LoadGlyphs();
    if (!CheckMergeable(*other))
        return 0;
    const int otherCount = other->GetGlyphCount();
    // At least one element is needed even if the other font has no glyphs, because entry 0 is
    // written next. Glyph 0 of both fonts is taken as the same glyph from the start.
    std::vector<int> map(static_cast<std::size_t>(std::max(1, otherCount)), -1);
    map[0] = 0;
    // With a list from the caller, the position in it is the new glyph index, and the outlines and
    // character maps are not compared. For the list 0x10000, 0x20005 the map gets 1 at index 5. An
    // index out of range ends the merge before any table is rebuilt.
    if (glyphList != nullptr) {
        for (std::size_t k = 0; k < glyphList->size(); ++k) {
            const std::uint32_t e = (*glyphList)[k];
            if ((e & kFromOther) == 0)
                continue;
            if (static_cast<int>(e & 0xFFFF) >= otherCount) {
                BSE_TRACE("D", kFontProgramComponent,
                          "Aborting TTF merge because number of glyphs in OT/TTF and OT/CFF differs");
                return 0;
            }
            map[e & 0xFFFF] = static_cast<int>(k);
        }
        BuildMerged(*other, *glyphList, map);
        return 1;
    }
    std::vector<std::uint32_t> list;
    // Bit 0 of the flags asks for strict mode, where a glyph must have the same index in both
    // fonts. Tables are rebuilt only for result 1.
    const int result = MergeCmapsAndGlyphs(*other, (flags & 1) != 0, list, map);
    if (result == 1)
        BuildMerged(*other, list, map);
    return result;
}

// Lengths and presence are tested before contents, so most of the cheap checks come first. The
// hinting tables must be identical because the result keeps only this font's copies, and the
// instructions of the other's glyphs will run against them.
bool CFontProgramTrueType::CheckMergeable(CFontProgramTrueType& otherProgram) {
    CFontProgramTrueType* other = &otherProgram;
    TTF::CTTF& A = m_font;
    TTF::CTTF& B = other->m_font;
    auto abort = [](const char* message) {
        BSE_TRACE("D", kFontProgramComponent, "%s", message);
        return false;
    };
    // Later loops pair the subtables of both fonts by position, which needs equal counts.
    if (A.m_cmap.m_aRecords.size() != B.m_cmap.m_aRecords.size()) {
        BSE_TRACE("D", kFontProgramComponent, "Aborting TTF merge because of CMAP table number difference: %d vs %d",
                  static_cast<int>(A.m_cmap.m_aRecords.size()), static_cast<int>(B.m_cmap.m_aRecords.size()));
        return false;
    }
    if (A.m_fpgm.m_nSize != B.m_fpgm.m_nSize)
        return abort("Aborting TTF merge because of FPGM table length difference");
    if (A.m_prep.m_nSize != B.m_prep.m_nSize)
        return abort("Aborting TTF merge because of PREP table length difference");
    if (A.m_cvt.m_nSize != B.m_cvt.m_nSize)
        return abort("Aborting TTF merge because of CVT table length difference");
    if ((A.m_loca.m_nSize != 0) != (B.m_loca.m_nSize != 0))
        return abort("Aborting TTF merge because of loca table availability difference.");
    if ((A.m_glyf.m_nSize != 0) != (B.m_glyf.m_nSize != 0))
        return abort("Aborting TTF merge because of glyf table availability difference.");
    if (!SameBytes(A.m_fpgm, B.m_fpgm))
        return abort("Aborting TTF merge because of FPGM table difference");
    if (!SameBytes(A.m_prep, B.m_prep))
        return abort("Aborting TTF merge because of PREP table difference");
    if (!SameBytes(A.m_cvt, B.m_cvt))
        return abort("Aborting TTF merge because of CVT table difference");
    // Vertical metrics must be in both fonts or in neither, since BuildMerged looks only at this
    // font to decide whether to join them.
    if ((A.m_vhea.m_nNumberOfLongMetrics != 0) != (B.m_vhea.m_nNumberOfLongMetrics != 0))
        return abort("Aborting TTF merge because of vhea difference");
    return true;
}

// Decides what the result contains without rebuilding any table. It walks the codes of each
// subtable pair, in strict mode also the glyph indexes, and last the components of the glyphs
// taken from the other font.
int CFontProgramTrueType::MergeCmapsAndGlyphs(CFontProgramTrueType& other, bool strict,
                                              std::vector<std::uint32_t>& list, std::vector<int>& map) {
    const int thisCount = GetGlyphCount(), otherCount = other.GetGlyphCount();
    list.clear();
    // This font's glyphs keep their indexes, so its existing codes and component references stay
    // valid; glyphs from the other font are added behind them.
    for (int i = 0; i < thisCount; ++i)
        list.push_back(kFromThis | static_cast<std::uint32_t>(i));
    bool shared = false, needsMerge = false;
    auto hasData = [](CFontProgramTrueType& p, int g) {
        const unsigned char* d;
        std::uint32_t n;
        return p.GlyphBytes(g, d, n);
    };
    std::vector<bool> codes(0x10000);
    for (std::size_t s = 0; s < m_font.m_cmap.m_aRecords.size(); ++s) {
        const TTF::CCMap::SRecord& ra = m_font.m_cmap.m_aRecords[s];
        const TTF::CCMap::SRecord& rb = other.m_font.m_cmap.m_aRecords[s];
        const int platform = ra.m_nPlatformID, encoding = ra.m_nEncodingID, format = ra.m_nFormat;
        // Subtables at the same position must be of the same kind, as their codes are compared
        // directly.
        if (ra.m_nPlatformID != rb.m_nPlatformID || ra.m_nEncodingID != rb.m_nEncodingID || ra.m_nFormat != rb.m_nFormat) {
            BSE_TRACE("D", kFontProgramComponent, "Aborting TTF merge because of CMAP platform/encoding/format difference");
            return 0;
        }
        if (format != 0 && format != 4 && format != 6) {
            BSE_TRACE("D", kFontProgramComponent, "Aborting TTF merge because of cmap(%d,%d) format %d.", platform,
                      encoding, format);
            return 0;
        }
        std::fill(codes.begin(), codes.end(), false);
        MarkCodes(ra, codes);
        MarkCodes(rb, codes);
        bool traced = false;
        for (unsigned c = 0; c < 0xFFFF; ++c) {
            if (!codes[c])
                continue;
            int t = ra.GetGlyph(c), o = rb.GetGlyph(c);
            // An index past the glyph count is treated as unmapped, which also keeps the map
            // accesses below in range.
            if (t >= thisCount)
                t = 0;
            if (o >= otherCount)
                o = 0;
            if (o == 0)
                continue;
            if (t == 0) {
                if (!traced) {
                    BSE_TRACE("D", kFontProgramComponent,
                              "Need TTF merge because of cmap(%d,%d) format %d GID difference (CID %d)", platform,
                              encoding, format, static_cast<int>(c));
                    traced = true;
                }
                // Several codes can lead to the same glyph, and the map makes sure it is added
                // once. If this font has 50 glyphs and the other's glyph 7 is missing, list entry
                // 50 becomes 0x20007 and map entry 7 becomes 50.
                if (map[static_cast<std::size_t>(o)] == -1) {
                    int index = static_cast<int>(list.size());
                    if (static_cast<std::size_t>(o) < list.size() && list[static_cast<std::size_t>(o)] == (kFromOther | static_cast<std::uint32_t>(o)))
                        index = o;
                    else
                        list.push_back(kFromOther | static_cast<std::uint32_t>(o));
                    // Format 0 stores each glyph index in one byte, so an index of 256 or more
                    // cannot be written.
                    if (format == 0 && index > 255) {
                        BSE_TRACE("D", kFontProgramComponent,
                                  "Aborting TTF merge because of cmap(%d,%d) format 0 byte overflow.", platform, encoding);
                        return 0;
                    }
                    map[static_cast<std::size_t>(o)] = index;
                }
                needsMerge = true;
                continue;
            }
            if (strict && t != o) {
                BSE_TRACE("D", kFontProgramComponent,
                          "Aborting TTF merge because of cmap(%d,%d) format %d GID difference (CID %d) %d vs %d", platform,
                          encoding, format, static_cast<int>(c), t, o);
                return 0;
            }
            // Both fonts have a glyph for this code, so outline and metrics must agree; one
            // difference ends the whole merge.
            if (!CompareGlyphs(t, other, o, map, true)) {
                if (format == 4)
                    BSE_TRACE("D", kFontProgramComponent,
                              "Aborting TTF merge because of cmap(%d,%d) format 4 GLYF difference (CID %d, GIDs %d and %d)",
                              platform, encoding, static_cast<int>(c), t, o);
                else
                    BSE_TRACE("D", kFontProgramComponent,
                              "Aborting TTF merge because of cmap(%d,%d) format %d GLYF difference (CID %d, GID %d and %d)",
                              platform, encoding, format, static_cast<int>(c), t, o);
                return 0;
            }
            map[static_cast<std::size_t>(o)] = t;
            // Equal but empty glyphs, such as a space, say nothing about a common origin. Only a
            // match with real outline data counts as shared.
            if (hasData(*this, t))
                shared = true;
        }
    }
    if (strict) {
        const int common = std::min(thisCount, otherCount);
        const unsigned char* usageA = m_aUsage.empty() ? nullptr : m_aUsage.data();
        const unsigned char* usageB = other.m_aUsage.empty() ? nullptr : other.m_aUsage.data();
        bool traced = false;
        // Strict mode builds the list anew so that a glyph from either font lands at its own
        // index. The code loop above has then served as a check, and its map entries are replaced
        // here.
        list.clear();
        for (int i = 0; i < common; ++i) {
            const unsigned char *da, *db;
            std::uint32_t la = 0, lb = 0;
            const bool a = GlyphBytes(i, da, la), b = other.GlyphBytes(i, db, lb);
            // Glyph 0 must have the same length in both fonts, even where one of them is empty;
            // for other glyphs an empty side just means the subset lacks it.
            if (i == 0 && la != lb) {
                BSE_TRACE("D", kFontProgramComponent, "Aborting TTF merge because of GLYF difference (GID %d)", 0);
                return 0;
            }
            // A glyph marked as used in both fonts is compared even when it has no data on one
            // side, and that case ends the merge as a difference.
            const bool flagged = usageA != nullptr && usageB != nullptr && i < GetBufferLength() &&
                                 i < other.GetBufferLength() && usageA[i] != 0 && usageB[i] != 0;
            if ((a && b) || flagged) {
                if (!CompareGlyphs(i, other, i, map, true)) {
                    BSE_TRACE("D", kFontProgramComponent, "Aborting TTF merge because of GLYF difference (GID %d)", i);
                    return 0;
                }
                shared = true;
            }
            map[static_cast<std::size_t>(i)] = b ? i : -1;
            if (a) {
                list.push_back(kFromThis | static_cast<std::uint32_t>(i));
            } else if (b) {
                if (!traced) {
                    BSE_TRACE("D", kFontProgramComponent, "Need TTF merge because of GLYF difference (GID %d)", i);
                    traced = true;
                }
                needsMerge = true;
                list.push_back(kFromOther | static_cast<std::uint32_t>(i));
            } else {
                list.push_back(kFromThis | static_cast<std::uint32_t>(i));
            }
        }
        // The loop leaves -1 here when the other's glyph 0 is empty, but glyph 0 must always have
        // a target.
        map[0] = 0;
        for (int i = common; i < thisCount; ++i)
            list.push_back(kFromThis | static_cast<std::uint32_t>(i));
        // Only the longer font has glyphs left, so at most one of these two loops runs. With 100
        // glyphs here and 120 in the other, glyphs 100 to 119 are added and keep their indexes.
        for (int i = common; i < otherCount; ++i) {
            map[static_cast<std::size_t>(i)] = static_cast<int>(list.size());
            list.push_back(kFromOther | static_cast<std::uint32_t>(i));
            needsMerge = true;
        }
    }
    // Components of the other's glyphs that this font lacks come along.
    for (std::size_t k = 0; k < list.size(); ++k) {
        if ((list[k] & kFromOther) == 0)
            continue;
        const int o = static_cast<int>(list[k] & 0xFFFF);
        if (!other.DecodeGlyph(o) || other.m_font.m_glyf.m_nNumberOfContours != -1)
            continue;
        const auto components = CopyComponents(other.m_font.m_glyf);
        for (const SComponentCopy& comp : components) {
            const int c = comp.glyph;
            if (c >= otherCount)
                continue;
            if (map[static_cast<std::size_t>(c)] == -1) {
                // The glyph with the same index in this font is tried first, without metrics,
                // because a component is needed here for its outline. If it does not match, the
                // component is added at the end of the list.
                if (c < thisCount && CompareGlyphs(c, other, c, map, false)) {
                    map[static_cast<std::size_t>(c)] = c;
                } else {
                    map[static_cast<std::size_t>(c)] = static_cast<int>(list.size());
                    list.push_back(kFromOther | static_cast<std::uint32_t>(c));
                    needsMerge = true;
                }
            }
            // Marks the composite if at least one component gets a new index. BuildMerged then
            // rewrites its component numbers; an unmarked glyph is copied byte for byte.
            if (map[static_cast<std::size_t>(c)] != c)
                list[k] |= kRemapped;
        }
    }
    // Without one matching glyph that has data, nothing shows that the subsets belong together, so
    // the merge is refused even if there was no conflict.
    if (!shared)
        return 0;
    return needsMerge ? 1 : 2;
}

// Rewrites this font from the finished list and map. Old data has to be read before it is
// replaced, so each new table is collected in a local container first, except format 0, which is
// filled in place.
void CFontProgramTrueType::BuildMerged(CFontProgramTrueType& other, const std::vector<std::uint32_t>& list,
                                       const std::vector<int>& map) {
    const int thisCount = GetGlyphCount(), otherCount = other.GetGlyphCount();
    // The glyph count is a 16-bit field, so entries beyond 65535 are cut off.
    const std::size_t N = std::min<std::size_t>(list.size(), 0xFFFF);
    // Can return -1 for a glyph that has no place in the result, so callers accept only values
    // above 0.
    auto mapped = [&](int o) -> int {
        if (o <= 0 || o >= otherCount)
            return map.empty() ? 0 : map[0];
        return map[static_cast<std::size_t>(o)];
    };
    // 1. Character maps: this font's glyph where it has one, else the other's under its new index.
    std::vector<bool> codes(0x10000);
    for (std::size_t s = 0; s < m_font.m_cmap.m_aRecords.size(); ++s) {
        TTF::CCMap::SRecord& ra = m_font.m_cmap.m_aRecords[s];
        const TTF::CCMap::SRecord& rb = other.m_font.m_cmap.m_aRecords[s];
        if (ra.m_nFormat == 4) {
            std::fill(codes.begin(), codes.end(), false);
            MarkCodes(ra, codes);
            MarkCodes(rb, codes);
            std::vector<std::pair<unsigned, unsigned>> pairs;
            for (unsigned c = 0; c < 0xFFFF; ++c) {
                if (!codes[c])
                    continue;
                const int t = ra.GetGlyph(c);
                // This font's own glyph wins. If code 0x41 has no glyph here but glyph 7 in the
                // other font, and map entry 7 is 50, the pair is 0x41 and 50. Pairs come out in
                // ascending code order.
                if (t != 0 && t < thisCount) {
                    pairs.emplace_back(c, static_cast<unsigned>(t));
                    continue;
                }
                const int o = rb.GetGlyph(c);
                const int m = o != 0 ? mapped(o) : 0;
                if (m > 0)
                    pairs.emplace_back(c, static_cast<unsigned>(m));
            }
            FontProgramDetail::RebuildFormat4(ra, pairs);
            SetCharIndexes(ra);
        } else if (ra.m_nFormat == 6) {
            // Both last values are one past the final code. First code 32 with 10 glyphs and first
            // code 50 with 5 glyphs give codes 32 to 54; the gap from 42 to 49 is filled with
            // glyph 0.
            const unsigned firstA = ra.m_nFirstCode, lastA = firstA + static_cast<unsigned>(ra.m_aGlyphs.size());
            const unsigned firstB = rb.m_nFirstCode, lastB = firstB + static_cast<unsigned>(rb.m_aGlyphs.size());
            const unsigned first = ra.m_aGlyphs.empty() ? firstB : (rb.m_aGlyphs.empty() ? firstA : std::min(firstA, firstB));
            const unsigned end = std::min(0xFFFFu, std::max(lastA, lastB));
            TTF::CArray<std::uint16_t> glyphs;
            for (unsigned c = first; c < end; ++c) {
                const int t = ra.GetGlyph(c);
                int g = 0;
                if (t != 0 && t < thisCount) {
                    g = t;
                } else {
                    const int o = rb.GetGlyph(c);
                    const int m = o != 0 ? mapped(o) : -1;
                    g = m > 0 ? m : 0;
                }
                glyphs.push_back(static_cast<std::uint16_t>(g));
            }
            // Set only after the loop, since GetGlyph was still looking codes up in the old range.
            ra.m_nFirstCode = static_cast<std::uint16_t>(first);
            ra.m_aGlyphs = std::move(glyphs);
            if (!ra.m_aGlyphs.empty()) {
                m_font.m_os2.m_nUsFirstCharIndex = static_cast<std::uint16_t>(first);
                m_font.m_os2.m_nUsLastCharIndex = static_cast<std::uint16_t>(end - 1);
            }
            DropOS2();
        } else if (ra.m_nFormat == 0) {
            // Only empty or out-of-range slots are filled, and only with an index that fits into
            // one byte.
            for (unsigned c = 0; c < 256 && c < ra.m_aGlyphs.size(); ++c) {
                if (ra.m_aGlyphs[c] != 0 && ra.m_aGlyphs[c] < thisCount)
                    continue;
                const int o = rb.GetGlyph(c);
                const int m = o != 0 ? mapped(o) : -1;
                if (m > 0 && m <= 255)
                    ra.m_aGlyphs[c] = static_cast<std::uint16_t>(m);
            }
        }
    }
    m_font.m_cmap.Free();

    // 2.-5. Glyph data in the order of the list.
    const bool vertical = m_font.m_vhea.m_nNumberOfLongMetrics != 0;
    // The arrays only grow. The added entries get their values in the metrics loop further down,
    // and an empty usage array stays empty.
    if (N > static_cast<std::size_t>(thisCount)) {
        m_font.m_hmtx.m_aMetrics.resize(N);
        if (vertical)
            m_font.m_vmtx.m_aMetrics.resize(N);
        if (!m_aUsage.empty())
            m_aUsage.resize(N, 0);
    }
    if (m_font.m_loca.m_nSize != 0 && m_font.m_glyf.m_nSize != 0) {
        // Exact sizes are kept only if both fonts have one for each glyph. Otherwise the size
        // array ends up empty, and GlyphBytes goes by the length from the font alone.
        const bool sizes = m_font.m_loca.m_aGlyphSizes.size() >= static_cast<std::size_t>(thisCount) &&
                           other.m_font.m_loca.m_aGlyphSizes.size() >= static_cast<std::size_t>(otherCount);
        std::vector<unsigned char> glyf;
        std::vector<std::uint32_t> offsets(N + 1, 0);
        TTF::CArray<std::uint32_t> newSizes;
        for (std::size_t l = 0; l < N; ++l) {
            const std::uint32_t e = list[l];
            const int g = static_cast<int>(e & 0xFFFF);
            const std::size_t before = glyf.size();
            if ((e & kFromOther) != 0 && (e & kRemapped) != 0 && other.DecodeGlyph(g)) {
                TTF::CGlyf copy;
                copy.MoveGlyph(other.m_font.m_glyf);
                // The other's component numbers are replaced by those of the result, for example 7
                // by 50. A component without a place in the map keeps its number.
                for (auto& c : copy.m_aComponents)
                    if (c.m_nGlyphIndex < map.size() && map[c.m_nGlyphIndex] >= 0)
                        c.m_nGlyphIndex = static_cast<std::uint16_t>(map[c.m_nGlyphIndex]);
                copy.m_nPosition = 0;
                copy.Serialize(m_font);
                glyf.insert(glyf.end(), copy.m_pData, copy.m_pData + copy.m_nSize);
            } else if ((e & (kFromThis | kFromOther)) != 0) {
                // An entry with neither source flag adds no bytes, so its two offsets are equal
                // and the glyph is empty.
                CFontProgramTrueType& source = (e & kFromOther) != 0 ? other : *this;
                const unsigned char* data = nullptr;
                std::uint32_t length = 0;
                if (source.GlyphBytes(g, data, length))
                    glyf.insert(glyf.end(), data, data + length);
            }
            if (sizes)
                newSizes.push_back(static_cast<std::uint32_t>(glyf.size() - before));
            // Short offsets are stored halved, so each glyph must start at an even position. The
            // size above was taken before this padding byte: 11 bytes are recorded as 11 but take
            // up 12.
            if (glyf.size() % 2 != 0)
                glyf.push_back(0);
            offsets[l + 1] = static_cast<std::uint32_t>(glyf.size());
        }
        // The largest offset the short form can hold is 0xFFFF times 2, or 0x1FFFE. The total is
        // even, so the next possible value is 0x20000, whose half no longer fits into 16 bits.
        const bool longFormat = glyf.size() > 0x1FFFF;
        // Replaced only now, because GlyphBytes was reading this font's old glyph data and offsets
        // throughout the loop.
        m_font.m_glyf.Assign(glyf.data(), static_cast<std::uint32_t>(glyf.size()));
        m_font.m_loca.SetSize(static_cast<std::uint32_t>((N + 1) * (longFormat ? 4 : 2)));
        m_font.m_loca.m_nPosition = 0;
        for (std::uint32_t o : offsets) {
            if (longFormat)
                m_font.m_loca.PutULong(o);
            else
                m_font.m_loca.PutUShort(static_cast<std::uint16_t>(o / 2));
        }
        m_font.m_loca.m_aGlyphSizes = std::move(newSizes);
        // Readers take the width of the offsets from this field, so it must change together with
        // the table.
        m_font.m_head.m_nIndexToLocFormat = longFormat ? 1 : 0;
    }

    // Metrics, usage and names of the other's glyphs.
    for (std::size_t l = 0; l < N; ++l) {
        const std::uint32_t e = list[l];
        const int g = static_cast<int>(e & 0xFFFF);
        if ((e & kFromOther) == 0)
            continue;
        const auto& hb = other.m_font.m_hmtx.m_aMetrics;
        // Here l is the new index and g the old one. A glyph past the end of the other's metrics
        // takes the last entry.
        if (!hb.empty() && l < m_font.m_hmtx.m_aMetrics.size())
            m_font.m_hmtx.m_aMetrics[l] = hb[std::min<std::size_t>(static_cast<std::size_t>(g), hb.size() - 1)];
        const auto& vb = other.m_font.m_vmtx.m_aMetrics;
        if (vertical && !vb.empty() && l < m_font.m_vmtx.m_aMetrics.size())
            m_font.m_vmtx.m_aMetrics[l] = vb[std::min<std::size_t>(static_cast<std::size_t>(g), vb.size() - 1)];
        if (l < m_aUsage.size() && g < other.GetBufferLength() && other.m_aUsage[static_cast<std::size_t>(g)] != 0)
            m_aUsage[l] = 1;
        if (const char* name = other.m_font.m_post.GetGlyphName(static_cast<unsigned>(g)))
            m_font.m_post.SetGlyphName(m_font, static_cast<unsigned>(l), name);
    }

    // 6. Font-wide values.
    TTF::CHead& h = m_font.m_head;
    const TTF::CHead& hb = other.m_font.m_head;
    // The font's bounding box must enclose the glyphs of both subsets.
    h.m_nXMin = std::min(h.m_nXMin, hb.m_nXMin);
    h.m_nYMin = std::min(h.m_nYMin, hb.m_nYMin);
    h.m_nXMax = std::max(h.m_nXMax, hb.m_nXMax);
    h.m_nYMax = std::max(h.m_nYMax, hb.m_nYMax);
    h.Free();
    TTF::Cmaxp& m = m_font.m_maxp;
    const TTF::Cmaxp& mb = other.m_font.m_maxp;
    m.m_nNumGlyphs = static_cast<std::uint16_t>(N);
    // Readers size their buffers by these limits, so each must cover the more demanding of the two
    // fonts.
    m.m_nMaxPoints = std::max(m.m_nMaxPoints, mb.m_nMaxPoints);
    m.m_nMaxContours = std::max(m.m_nMaxContours, mb.m_nMaxContours);
    m.m_nMaxCompositePoints = std::max(m.m_nMaxCompositePoints, mb.m_nMaxCompositePoints);
    m.m_nMaxCompositeContours = std::max(m.m_nMaxCompositeContours, mb.m_nMaxCompositeContours);
    m.m_nMaxSizeOfInstructions = std::max(m.m_nMaxSizeOfInstructions, mb.m_nMaxSizeOfInstructions);
    m.m_nMaxComponentElements = std::max(m.m_nMaxComponentElements, mb.m_nMaxComponentElements);
    m.m_nMaxComponentDepth = std::max(m.m_nMaxComponentDepth, mb.m_nMaxComponentDepth);
    m.Free();
    auto joinHeader = [N](TTF::CMetricsHeader& x, const TTF::CMetricsHeader& y) {
        x.m_nAdvanceWidthMax = std::max(x.m_nAdvanceWidthMax, y.m_nAdvanceWidthMax);
        x.m_nXMaxExtent = std::max(x.m_nXMaxExtent, y.m_nXMaxExtent);
        x.m_nMinLeftSideBearing = std::min(x.m_nMinLeftSideBearing, y.m_nMinLeftSideBearing);
        x.m_nMinRightSideBearing = std::min(x.m_nMinRightSideBearing, y.m_nMinRightSideBearing);
        // The count equals the number of glyphs, so every glyph has a full entry with its own
        // advance.
        x.m_nNumberOfLongMetrics = static_cast<std::uint16_t>(N);
        x.Free();
    };
    joinHeader(m_font.m_hhea, other.m_font.m_hhea);
    m_font.m_hmtx.Free();
    if (vertical) {
        joinHeader(m_font.m_vhea, other.m_font.m_vhea);
        m_font.m_vmtx.Free();
    }
    m_font.m_post.Free();
    DropCmapCaches();
}

} // namespace PDF
