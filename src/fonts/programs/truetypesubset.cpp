// Subsetting of a TrueType program: the glyphs not in use are emptied (or, for the table
// part of a CFF-based font, the used ones renumbered), and the character maps, glyph
// names, glyph data and metrics follow.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "base/trace.h"
#include "fonts/programs/truetypeprogram.h"

namespace PDF {

using FontProgramDetail::RebuildFormat4;

// Cuts a TrueType program down, in place, to the glyphs marked in its usage buffer. Subset first
// decides on a mapping from old to new glyph indexes together with the new glyph count, and the
// later steps draw on these, so both must be complete before a table is touched. In one mode
// indexes stay and the glyph data is packed; in the other the used glyphs close ranks and metrics
// and vertical origins move with them. The new count goes into maxp only near the end, since the
// earlier steps still work in old numbers.
void FontProgramDetail::RebuildFormat4(TTF::CCMap::SRecord& r, std::vector<std::pair<unsigned, unsigned>>& pairs) {
    // Pairs sort by code and then by glyph, so of several glyphs for one code the lowest wins:
    // (65,7) and (65,3) leave only 65 to 3.
    std::sort(pairs.begin(), pairs.end());
    CGlyphRangeList list;
    list.Reset(static_cast<int>(std::min<std::size_t>(pairs.size(), 0x10000)));
    for (std::size_t i = 0; i < pairs.size(); ++i)
        if (i == 0 || pairs[i].first != pairs[i - 1].first)
            list.Add(pairs[i].first, pairs[i].first, pairs[i].second);
    r.Free();
    list.WriteFormat4(r);
}

// Filters and renumbers the VORG entries within the table's own bytes. The predicate must reject
// any glyph outside newIndex, because newIndex is read without a check of its own.
template <class F>
void CFontProgramTrueType::RenumberVerticalOrigins(const std::vector<std::uint16_t>& newIndex, F&& used) {
    TTF::CTable* vorg = m_font.GetTable(TTF::MakeTag("VORG"));
    if (vorg == nullptr || vorg->m_nSize < 8)
        return;
    vorg->m_nPosition = 4;
    vorg->GetUShort(); // the default origin
    // The stored count is trusted only as far as the bytes reach: a table of 20 bytes yields at
    // most (20 - 8) / 4 = 3 entries.
    const unsigned n = std::min<unsigned>(vorg->GetUShort(), (vorg->m_nSize - 8) / 4);
    std::vector<std::pair<std::uint16_t, std::uint16_t>> kept;
    for (unsigned i = 0; i < n; ++i) {
        // The two declarators are evaluated left to right, so the glyph index is read before its
        // origin, as the entries are laid out.
        const std::uint16_t g = vorg->GetUShort(), y = vorg->GetUShort();
        if (used(g))
            kept.emplace_back(newIndex[g], y);
    }
    // VORG entries must ascend by glyph index, since readers may search them by bisection.
    std::sort(kept.begin(), kept.end());
    // Offset 6 holds the entry count and the entries follow at 8. No more entries are written than
    // were read, so the rewrite stays within the old table until it is shortened.
    vorg->m_nPosition = 6;
    vorg->PutUShort(static_cast<std::uint16_t>(kept.size()));
    for (const auto& [g, y] : kept) {
        vorg->PutUShort(g);
        vorg->PutUShort(y);
    }
    vorg->SetSize(static_cast<std::uint32_t>(8 + 4 * kept.size()));
}

// Returns false only when there is no usage buffer, and true once the tables have been rewritten.
// The argument is ignored.
bool CFontProgramTrueType::Subset(unsigned int) {
    // Without a usage buffer (none is made here) nothing changes.
    if (GetBufferLength() <= 0)
        return false;
    const unsigned char* usage = GetBuffer();
    const unsigned oldCount = static_cast<unsigned>(GetGlyphCount());
    const unsigned usageLength = static_cast<unsigned>(std::max(GetBufferLength(), 0));
    // A glyph past the end of the usage buffer counts as unused, so a short buffer is never
    // overrun.
    auto used = [&](unsigned g) { return g < oldCount && g < usageLength && usage[g] != 0; };

    // 1. Mode: renumbering for the table part of a CFF-based font, else indexes stay.
    const bool renumber = m_font.m_nSfntVersion == TTF::MakeTag("OTTO") && m_font.m_loca.m_nSize == 0;
    // Unused glyphs keep the entry 0, the missing glyph.
    std::vector<std::uint16_t> newIndex(oldCount, 0);
    unsigned count = 0;
    if (renumber) {
        // With glyphs 0, 3 and 5 in use, they become 0, 1 and 2 and count ends at 3.
        for (unsigned g = 0; g < oldCount; ++g)
            if (used(g))
                newIndex[g] = static_cast<std::uint16_t>(count++);
    } else {
        for (unsigned g = 0; g < oldCount; ++g)
            if (used(g)) {
                // With glyphs 0, 3 and 5 in use, they keep their numbers and count ends at 6:
                // glyphs 1, 2 and 4 stay as empty slots and those after 5 are cut off.
                newIndex[g] = static_cast<std::uint16_t>(g);
                count = g + 1;
            }
        // At least glyph 0 remains when nothing is in use.
        count = std::max(count, 1u);
    }
    auto mapped = [&](unsigned g) -> unsigned { return used(g) ? newIndex[g] : 0; };

    // 2. Character maps.
    for (TTF::CCMap::SRecord& r : m_font.m_cmap.m_aRecords) {
        // A format 4 map can leave out the codes of unused glyphs. Formats 0 and 6 hold one entry
        // for each code of a run, so there the entry has to stay and is pointed at glyph 0.
        if (r.m_nFormat == 4) {
            CGlyphRangeList list;
            ForEachCode(r, [&](unsigned c, unsigned g) {
                if (used(g))
                    list.Add(c, c, newIndex[g]);
            });
            r.Free();
            list.WriteFormat4(r);
            SetCharIndexes(r);
        } else if (r.m_nFormat == 0 || r.m_nFormat == 6) {
            for (std::uint16_t& g : r.m_aGlyphs)
                g = static_cast<std::uint16_t>(mapped(g));
        }
    }
    m_font.m_cmap.Free();

    // 3. Glyph names of post 2.0 and 2.5.
    TTF::CPost& post = m_font.m_post;
    if (PostLength() >= 32 && (post.m_nVersion == TTF::CPost::kVersion20 || post.m_nVersion == TTF::CPost::kVersion25)) {
        const unsigned own = TTF::CPost::kStandardNameCount;
        const std::size_t names = post.m_aNames.size();
        // The new position of each of the font's own names, or -1 while it has not been taken
        // over. Glyphs that share a name therefore go on sharing one copy.
        std::vector<int> assigned(names, -1);
        TTF::CGlyphNameList kept;
        const unsigned limit = std::min<unsigned>({post.m_nGlyphCount, count, static_cast<unsigned>(post.m_aNameIndex.size())});
        for (unsigned j = 0; j < limit; ++j) {
            std::uint16_t& index = post.m_aNameIndex[j];
            // Index 0 is .notdef in the standard Macintosh order. Indexes below own name standard
            // glyphs and need no change.
            if (!used(j)) {
                index = 0;
            } else if (index >= own && index - own < names) {
                int& to = assigned[index - own];
                if (to < 0) {
                    to = static_cast<int>(kept.size());
                    kept.Add(post.m_aNames[index - own], post.m_aNames.Length(index - own));
                }
                // If only own names 4 and 9 are in use, in that order, their indexes become own +
                // 0 and own + 1.
                index = static_cast<std::uint16_t>(own + static_cast<unsigned>(to));
            }
        }
        // The list is replaced only after the loop, which still copies names out of the old one.
        post.m_aNames = std::move(kept);
        if (post.m_nGlyphCount > count) {
            post.m_nGlyphCount = static_cast<std::uint16_t>(count);
            post.m_aNameIndex.resize(count);
        }
        m_nPostLength = PostLength();
        post.Free();
    }

    // 4. Glyph data, when indexes stay: used glyphs move down, the others become empty. Glyphs
    // still in the font file are read from it into a new glyf, and the file goes.
    if (!renumber && m_font.m_loca.m_nSize != 0) {
        const bool deferred = m_font.HasDeferredGlyphs();
        // The ranges are all collected before loca is resized and overwritten below, because they
        // describe the old layout. An unused glyph keeps {0, 0}, which later reads as empty.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> extent(count, {0, 0});
        std::vector<const unsigned char*> source(deferred ? count : 0, nullptr);
        std::uint64_t total = 0;
        for (unsigned g = 0; g < count; ++g) {
            std::uint32_t start = 0, end = 0;
            if (deferred) {
                const unsigned char* data = nullptr;
                std::uint32_t length = 0;
                if (used(g) && m_font.GetGlyphBytes(g, data, length)) {
                    source[g] = data;
                    extent[g] = {0, length};
                    // The extra byte leaves room for the padding a short loca may need after an
                    // odd length.
                    total += length + 1;
                }
            } else if (used(g) && GlyphRange(static_cast<int>(g), start, end)) {
                extent[g] = {start, end};
            }
        }
        const bool longFormat = m_font.m_head.m_nIndexToLocFormat == 1;
        TTF::CTable& loca = m_font.m_loca;
        TTF::CTable& glyf = m_font.m_glyf;
        // There is one offset more than there are glyphs, so that the last glyph has an end: 6
        // glyphs take 28 bytes in the long form and 14 in the short one.
        loca.SetSize(static_cast<std::uint32_t>((count + 1) * (longFormat ? 4u : 2u)));
        loca.m_nPosition = 0;
        auto put = [&](std::uint32_t p) {
            if (longFormat)
                loca.PutULong(p);
            else
                loca.PutUShort(static_cast<std::uint16_t>(p / 2));
        };
        std::uint32_t p = 0;
        put(0);
        auto& sizes = m_font.m_loca.m_aGlyphSizes;
        glyf.Own();
        if (deferred)
            glyf.SetSize(static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFFu)));
        for (unsigned g = 0; g < count; ++g) {
            const std::uint32_t length = extent[g].second - extent[g].first;
            if (length != 0) {
                const unsigned char* from = deferred ? source[g] : glyf.m_pData + extent[g].first;
                // Source and target may overlap when both lie in glyf, hence memmove. With a short
                // loca, glyph 0 at 0..10 and glyph 3 at 40..55 end up at 0..10 and 10..25, a zero
                // pads to 26, and the offsets are 0, 10, 10, 10, 26.
                std::memmove(glyf.m_pData + p, from, length);
                p += length;
                // A short loca addresses even offsets only.
                if (!longFormat && p % 2 != 0)
                    glyf.m_pData[p++] = 0;
            } else if (g < sizes.size()) {
                sizes[g] = 0;
            }
            // Written for empty glyphs too: two equal offsets in a row are what marks a glyph as
            // having no outline.
            put(p);
        }
        // An empty glyf keeps a few zero bytes: a table without bytes would be rebuilt
        // from the glyph decoded last.
        glyf.SetSize(std::max<std::uint32_t>(p, 4));
        if (sizes.size() > count)
            sizes.resize(count);
        // This has to wait until here, as the copy loop reads through the pointers that
        // GetGlyphBytes handed out.
        m_font.EndDeferredGlyphs();
    }

    // 5. Metrics follow a renumbering.
    auto compact = [&](TTF::CMetrics& metrics) {
        // Compacting in place works because k never exceeds g, so no entry is overwritten before
        // it has been read.
        auto& m = metrics.m_aMetrics;
        std::size_t k = 0;
        for (unsigned g = 0; g < oldCount && g < m.size(); ++g)
            if (used(g))
                m[k++] = m[g];
        m.resize(std::min(m.size(), k));
    };
    if (renumber) {
        compact(m_font.m_hmtx);
        if (m_font.m_vhea.m_nNumberOfLongMetrics != 0)
            compact(m_font.m_vmtx);
        // Cached widths are looked up by glyph index and would belong to the wrong glyphs after
        // renumbering.
        m_aWidths.clear();
        m_aUnicodes.clear();
    }

    // Tables that name glyphs by their old numbers: the vertical origins follow, the
    // layout tables (which cannot be renumbered here) go.
    if (renumber) {
        RenumberVerticalOrigins(newIndex, used);
        for (std::uint32_t tag : {TTF::MakeTag("GDEF"), TTF::MakeTag("GPOS"), TTF::MakeTag("GSUB"),
                                  TTF::MakeTag("JSTF"), TTF::MakeTag("MATH"), TTF::MakeTag("kern"),
                                  TTF::MakeTag("hdmx"), TTF::MakeTag("LTSH")})
            if (m_font.GetTable(tag) != nullptr) {
                BSE_TRACE("I", kFontProgramComponent, "Table 0x%08x dropped from the renumbered subset.", tag);
                m_font.RemoveTable(tag);
            }
    }

    // 6. Counts.
    m_font.m_maxp.m_nNumGlyphs = static_cast<std::uint16_t>(count);
    m_font.m_maxp.Free();
    if (m_font.m_hmtx.m_aMetrics.size() > count)
        m_font.m_hmtx.m_aMetrics.resize(count);
    m_font.m_hmtx.Free();
    m_font.m_hhea.Free();
    // The header may not announce more long metrics than there are glyphs.
    if (m_font.m_hhea.m_nNumberOfLongMetrics > count)
        m_font.m_hhea.m_nNumberOfLongMetrics = static_cast<std::uint16_t>(count);
    if (m_font.m_vhea.m_nNumberOfLongMetrics != 0) {
        if (m_font.m_vmtx.m_aMetrics.size() > count)
            m_font.m_vmtx.m_aMetrics.resize(count);
        m_font.m_vmtx.Free();
        m_font.m_vhea.Free();
        if (m_font.m_vhea.m_nNumberOfLongMetrics > count)
            m_font.m_vhea.m_nNumberOfLongMetrics = static_cast<std::uint16_t>(count);
    }
    m_aGlyphNames.clear();
    m_bGlyphNames = false;
    return true;
}

} // namespace PDF
