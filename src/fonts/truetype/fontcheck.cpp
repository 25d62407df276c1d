// The font check of Load: the cmap records, loca and glyf, and the composite check.
#include <algorithm>

#include "base/trace.h"
#include "fonts/truetype/ttf.h"

namespace TTF {

namespace {

// Platform 0 and platform 3 pass with any encoding, platform 1 with encoding 0 alone: (0,3) and
// (3,10) are known, (1,1) is not. CheckCMap uses this to decide whether a record counts as usable.
// A record failing here is traced but stays in the table.
bool IsKnownIdentification(const CCMap::SRecord& r) {
    return r.m_nPlatformID == 0 || (r.m_nPlatformID == 1 && r.m_nEncodingID == 0) || r.m_nPlatformID == 3;
}

// Orders records by platform, then encoding, then language, as the cmap header requires. The order
// is strict: of two records equal in all three, neither sorts before the other, so duplicates
// alone do not make CheckCMap rebuild the table.
bool SortsBefore(const CCMap::SRecord& a, const CCMap::SRecord& b) {
    if (a.m_nPlatformID != b.m_nPlatformID)
        return a.m_nPlatformID < b.m_nPlatformID;
    if (a.m_nEncodingID != b.m_nEncodingID)
        return a.m_nEncodingID < b.m_nEncodingID;
    return a.m_nLanguage < b.m_nLanguage;
}

// One glyph's place in glyf while the check runs.
struct SGlyphRecord {
    // m_nLength is the number of bytes the recovery copies for the glyph, and 0 marks it as empty
    // in the later steps. m_nSize is what parsing the glyph consumed, and stays 0 until that is
    // measured.
    std::uint32_t m_nGlyph = 0, m_nOffset = 0, m_nLength = 0, m_nSize = 0;
    // The bytes from its loca entry to the next one (0 where the next one lies before it).
    std::uint32_t m_nSpan = 0;
};

// Entry i of loca in the font's format (0 beyond the table).
std::uint32_t GetLocaEntry(const CTable& loca, bool longFormat, std::uint32_t i) {
    // Computed in 64 bits so that neither the product nor the bounds test after it can wrap for a
    // large index.
    const std::uint64_t at = static_cast<std::uint64_t>(i) * (longFormat ? 4 : 2);
    if (at + (longFormat ? 4 : 2) > loca.m_nSize)
        return 0;
    const unsigned char* p = loca.m_pData + at;
    if (longFormat)
        return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
               (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
    // The short format stores half the offset: the bytes 01 20 give 0x120 = 288, hence offset 576.
    return 2 * ((static_cast<std::uint32_t>(p[0]) << 8) | p[1]);
}

// Reads a big-endian signed 16-bit value, so FF FF gives -1, the contour count of a composite.
// Where fewer than two bytes remain it gives 0, which CheckGlyphs takes for a glyph without
// contours.
std::int16_t PeekShort(const CTable& t, std::uint32_t offset) {
    if (static_cast<std::uint64_t>(offset) + 2 > t.m_nSize)
        return 0;
    return static_cast<std::int16_t>((t.m_pData[offset] << 8) | t.m_pData[offset + 1]);
}

} // namespace

// Marks bad records with kInvalidFormat, notes whether a usable one exists, and rebuilds the
// record list if a record is invalid or out of order. The result is true when at least one record
// has a known identification and format 0, 4 or 6. Removing invalid records cannot change that
// answer, because they are marked before usable is set.
bool CTTF::CheckCMap() {
    bool rebuild = false;
    bool usable = false;
    CArray<CCMap::SRecord>& records = m_cmap.m_aRecords;
    for (std::size_t i = 0; i < records.size(); ++i) {
        CCMap::SRecord& r = records[i];
        bool invalid = false;
        if (r.m_nFormat == 4 && r.m_nSegCountX2 < 2) {
            BSE_TRACE("I", kTraceComponent, "empty format 4 cmap.");
            invalid = true;
        } else if (r.m_nFormat == 4) {
            // The count declared in the subtable may exceed the start codes held, so the smaller
            // one bounds the loop. The last segment is not compared: with segCountX2 = 8 there are
            // 4 segments, and s runs from 0 to 2. Writing s + 1 < segCount also avoids an unsigned
            // wrap when the count is 0.
            const std::size_t segCount = std::min(r.GetSegCount(), r.m_aStartCode.size());
            for (std::size_t s = 0; s + 1 < segCount && !invalid; ++s)
                invalid = r.m_aStartCode[s] > r.m_aEndCode[s];
            if (invalid)
                BSE_TRACE("I", kTraceComponent, "invalid startCount and endCount in format 4 cmap.");
        } else if (r.m_nFormat > 14 && r.m_nFormat != CCMap::kInvalidFormat) {
            BSE_TRACE("I", kTraceComponent, "invalid cmap format %d.", r.m_nFormat);
            invalid = true;
        }
        // A record that arrives already marked gets no trace of its own but still forces the
        // rebuild that removes it.
        if (invalid || r.m_nFormat == CCMap::kInvalidFormat) {
            r.m_nFormat = CCMap::kInvalidFormat;
            rebuild = true;
        }
        if (IsKnownIdentification(r)) {
            if (r.m_nFormat == 0 || r.m_nFormat == 4 || r.m_nFormat == 6)
                usable = true;
            else if (r.m_nFormat != CCMap::kInvalidFormat)
                BSE_TRACE("I", kTraceComponent, "Unimplemented cmap format %d", r.m_nFormat);
        } else {
            BSE_TRACE("I", kTraceComponent, "Unknown cmap platform %d / encoding %d.", r.m_nPlatformID, r.m_nEncodingID);
        }
        if (i > 0 && SortsBefore(r, records[i - 1]))
            rebuild = true;
    }
    if (!usable)
        BSE_TRACE("I", kTraceComponent, "cmap doesn't contain a known format.");
    if (!rebuild)
        return usable;
    // The table's bytes no longer match the records once these are reordered or dropped, so they
    // are emptied.
    m_cmap.SetSize(0);
    // Valid records come first in identification order, and invalid ones gather at the end, where
    // the loop below pops them. Example: (3,1), an invalid (1,0), (0,3) becomes (0,3), (3,1),
    // (1,0), and two records remain. Invalid records compare equal to each other, which keeps the
    // ordering consistent, and the stable sort leaves duplicates in their original order.
    std::stable_sort(records.begin(), records.end(), [](const CCMap::SRecord& a, const CCMap::SRecord& b) {
        const bool ia = a.m_nFormat == CCMap::kInvalidFormat, ib = b.m_nFormat == CCMap::kInvalidFormat;
        if (ia != ib)
            return ib;
        return !ia && SortsBefore(a, b);
    });
    BSE_TRACE("D", kTraceComponent, "cmap records not sorted.");
    m_bRepaired = true;
    while (!records.empty() && records.back().m_nFormat == CCMap::kInvalidFormat)
        records.pop_back();
    m_cmap.m_nNumTables = static_cast<std::uint16_t>(records.size());
    return usable;
}

// Resolves one composite depth first and adds its contours and points to the totals, so the caller
// must pass totals that start at 0. The contours array doubles as state: kUnresolved, kInProgress
// or a final count. Example: if glyph 5 is made of glyph 3 (2 contours, 20 points) and glyph 4 (1
// and 12), it is stored as 3 and 32, and a later composite using 5 adds these without parsing it
// again.
bool CTTF::CheckComposite(CArray<int>& points, CArray<int>& contours, std::uint16_t glyph, int depth, int& components,
                          int& totalContours, int& totalPoints, int& maxDepth) {
    if (glyph >= contours.size() || glyph >= points.size())
        return false;
    if (depth > kMaxCompositeNesting) {
        BSE_TRACE("E", kTraceComponent, "Composite glyphs nested deeper than %d levels.", kMaxCompositeNesting);
        return false;
    }
    // Meeting a glyph that is still being resolved means it contains itself. If 7 uses 8 and 8
    // uses 7, the second visit to 7 ends here instead of recursing on to the depth limit.
    if (contours[glyph] == kInProgress) {
        BSE_TRACE("E", kTraceComponent, "Infinite recursion of composite glyphs.");
        return false;
    }
    if (contours[glyph] == kUnresolved) {
        // Must be set before the parts are visited, or the cycle test above would have nothing to
        // find.
        contours[glyph] = kInProgress;
        const bool longFormat = m_head.m_nIndexToLocFormat == 1;
        m_glyf.m_nPosition = GetLocaEntry(m_loca, longFormat, glyph);
        int glyphContours = 0, glyphPoints = 0;
        if (m_glyf.Parse(*this) && m_glyf.m_nNumberOfContours == -1) {
            components = static_cast<int>(m_glyf.m_aComponents.size());
            // The glyph numbers are copied out because the recursive calls parse other glyphs into
            // the same m_glyf and replace its component list.
            CArray<std::uint16_t> parts;
            for (const CGlyf::SComponent& c : m_glyf.m_aComponents)
                parts.push_back(c.m_nGlyphIndex);
            for (std::uint16_t part : parts) {
                if (part >= m_maxp.m_nNumGlyphs)
                    return false;
                // Nested component counts are discarded, since components reports the direct parts
                // of the requested glyph. Contours and points do accumulate over all levels,
                // through glyphContours and glyphPoints.
                int ignored = 0;
                if (!CheckComposite(points, contours, part, depth + 1, ignored, glyphContours, glyphPoints, maxDepth))
                    return false;
            }
        } else {
            // A negative contour count is taken as 0, so it cannot lower the totals of the
            // composites that use this glyph.
            glyphContours = std::max<int>(m_glyf.m_nNumberOfContours, 0);
            glyphPoints = static_cast<int>(m_glyf.GetPointCount());
        }
        contours[glyph] = glyphContours;
        points[glyph] = glyphPoints;
    }
    totalContours += contours[glyph];
    totalPoints += points[glyph];
    // The outermost glyph is at depth 0 and its direct parts are at depth 1, so visiting a simple
    // part reports a depth of 1.
    maxDepth = std::max(maxDepth, depth);
    return true;
}

// Works on one record per glyph: places come from loca, lengths are corrected, and with glyphCheck
// each outline is parsed and the maxima and box in maxp and head are adjusted. Damage that can be
// repaired sets recover, and the last step then writes new loca and glyf tables. A loca with fewer
// than two entries when more are needed, or a composite that cannot be resolved, returns false.
bool CTTF::CheckGlyphs(bool glyphCheck) {
    bool recover = false;
    // 1. The loca format.
    if (m_head.m_nIndexToLocFormat > 1 || m_head.m_nIndexToLocFormat < 0) {
        BSE_TRACE("E", kTraceComponent, "Invalid loca table format %d.", m_head.m_nIndexToLocFormat);
        // An unknown format is taken as the long one, and the length check below then counts
        // four-byte entries.
        m_head.m_nIndexToLocFormat = 1;
        m_head.SetSize(0);
        m_bRepaired = true;
    }
    bool longFormat = m_head.m_nIndexToLocFormat == 1;
    const std::uint32_t entrySize = longFormat ? 4 : 2;
    // 2. Its length.
    if (m_loca.m_nSize / entrySize < static_cast<std::uint32_t>(m_maxp.m_nNumGlyphs) + 1) {
        BSE_TRACE("E", kTraceComponent, "loca table too small.");
        const std::uint32_t n = m_loca.m_nSize / entrySize;
        if (n < 2) {
            m_maxp.m_nNumGlyphs = static_cast<std::uint16_t>(n);
            return false;
        }
        // n entries delimit n - 1 glyphs, as each glyph needs its own offset and the next. A short
        // loca of 20 bytes has 10 entries, so 9 glyphs remain. The cast cannot lose bits, because
        // n is at most the old glyph count here.
        m_maxp.m_nNumGlyphs = static_cast<std::uint16_t>(n - 1);
        m_maxp.SetSize(0);
        m_bRepaired = true;
    }
    const std::uint32_t numGlyphs = m_maxp.m_nNumGlyphs;
    const std::uint32_t glyfSize = GetGlyfLength();
    // Glyphs left in the stream are checked as they are read (GetGlyphBytes).
    const bool deferred = HasDeferredGlyphs();
    // 3. A record per glyph.
    CArray<SGlyphRecord> records(numGlyphs);
    bool outOfOrder = false;
    for (std::uint32_t i = 0; i < numGlyphs; ++i) {
        SGlyphRecord& r = records[i];
        r.m_nGlyph = i;
        r.m_nOffset = GetLocaEntry(m_loca, longFormat, i);
        std::uint32_t next = GetLocaEntry(m_loca, longFormat, i + 1);
        // An offset equal to glyfSize is accepted, since an empty glyph at the end of the table
        // has exactly that offset.
        if (r.m_nOffset > glyfSize) {
            BSE_TRACE("E", kTraceComponent, "loca entry points outside glyph range.");
            r.m_nOffset = glyfSize;
            recover = true;
            continue;
        }
        if (next > glyfSize) {
            BSE_TRACE("E", kTraceComponent, "loca entry points outside glyph range.");
            recover = true;
            // Viewers' font engines cut only the last glyph at the end of glyf: any other glyph
            // whose next entry lies beyond it is empty (given the bytes up to the end, a damaged
            // entry would show the glyphs after its offset, such as glyph 0's box at offset 0).
            if (i + 1 < numGlyphs) {
                m_bGlyphsLost = true;
                continue;
            }
            next = glyfSize;
        }
        if (next > r.m_nOffset)
            r.m_nSpan = next - r.m_nOffset;
        if (next < r.m_nOffset) {
            outOfOrder = true;
            // Given a length for now, so that the sorted offsets give it its own.
            r.m_nLength = glyfSize - r.m_nOffset;
        } else if (next > r.m_nOffset) {
            // A glyph with zero contours keeps length 0 and is dropped by the recovery. The
            // exception is glyph 0 filling a 16-byte glyf, which is the form the recovery writes
            // when all glyphs are empty; without it, such a table would be rebuilt again. Deferred
            // glyphs skip the test, as their bytes are still in the stream.
            if (!deferred && PeekShort(m_glyf, r.m_nOffset) == 0 &&
                !(i == 0 && r.m_nOffset == 0 && next == 16 && glyfSize == 16)) {
                BSE_TRACE("D", kTraceComponent, "Zero contour glyph.");
                recover = true;
            } else {
                r.m_nLength = next - r.m_nOffset;
            }
        }
    }
    // 4. Out of order.
    if (outOfOrder) {
        BSE_TRACE("E", kTraceComponent, "loca table not in ascending order.");
        recover = true;
        auto byOffset = [](const SGlyphRecord& a, const SGlyphRecord& b) {
            return a.m_nOffset != b.m_nOffset ? a.m_nOffset < b.m_nOffset : a.m_nGlyph < b.m_nGlyph;
        };
        // With the records sorted by offset, each non-empty glyph ends at the next larger offset.
        // Example: glyf has 100 bytes and loca holds 0, 60, 20, 100. Sorted, the glyphs are 0 (at
        // 0), 2 (at 20) and 1 (at 60), with lengths 20, 40 and 40. The span of glyph 0 stays 60,
        // which the size check below relies on.
        std::sort(records.begin(), records.end(), byOffset);
        std::size_t k = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i].m_nLength == 0)
                continue;
            // k moves forward only, so the search is linear over the whole table. Records sharing
            // an offset are stepped over and get the same length.
            if (k <= i)
                k = i + 1;
            while (k < records.size() && records[k].m_nOffset <= records[i].m_nOffset)
                ++k;
            records[i].m_nLength = (k < records.size() ? records[k].m_nOffset : glyfSize) - records[i].m_nOffset;
        }
        // Back to glyph order, which the recovery needs because it writes the loca entries in the
        // order of the records.
        std::sort(records.begin(), records.end(),
                  [](const SGlyphRecord& a, const SGlyphRecord& b) { return a.m_nGlyph < b.m_nGlyph; });
    }
    if (deferred) {
        // A loca that needs repairs: glyf is read whole and checked as a whole read checks it.
        if (recover)
            return LoadGlyphs();
        m_loca.m_aGlyphSizes.assign(numGlyphs, 0);
        return true;
    }
    // 5. to 9. The glyphs themselves.
    if (glyphCheck && numGlyphs > 0) {
        CArray<int> points(numGlyphs, 0), contours(numGlyphs, 0);
        CArray<std::uint16_t> composites;
        int unionXMin = 0, unionYMin = 0, unionXMax = 0, unionYMax = 0;
        bool maxpChanged = false;
        // A glyph that cannot be read is drawn as nothing by viewers: it is emptied, not given
        // another glyph's outline (glyph 0's box would show where the input shows nothing), and
        // a font whose every glyph is so stays a font that draws nothing, as viewers keep it, not
        // one that another font stands in for. The loss is damage of the input.
        auto empty = [&](SGlyphRecord& r) {
            m_bGlyphsLost = true;
            r.m_nLength = 0;
            r.m_nSize = 0;
            points[r.m_nGlyph] = 0;
            contours[r.m_nGlyph] = 0;
        };
        for (SGlyphRecord& r : records) {
            if (r.m_nLength == 0)
                continue;
            // Parse starts at m_nPosition and leaves it after the glyph's data, so the difference
            // from the offset below is the true size: starting at 100 and ending at 180 gives 80.
            m_glyf.m_nPosition = r.m_nOffset;
            const bool ok = m_glyf.Parse(*this) && !m_glyf.HasOverrun();
            if (!ok) {
                BSE_TRACE("E", kTraceComponent, "Unable to load glyph %d.", static_cast<int>(r.m_nGlyph));
                recover = true;
                empty(r);
                continue;
            }
            r.m_nSize = m_glyf.m_nPosition - r.m_nOffset;
            // A smaller size is fine, as the rest may be padding. A larger one is judged by the
            // span: with length 20 and span 60, a glyph of 50 bytes keeps its 50, while one of 70
            // is emptied. Where loca is in order, length and span are equal, so an excess empties
            // the glyph.
            if (r.m_nSize > r.m_nLength) {
                BSE_TRACE("D", kTraceComponent, "Glyph larger than indicated by loca table.");
                recover = true;
                if (r.m_nSize > r.m_nSpan) {
                    // Its data run past its next loca entry: viewers, reading the glyph within
                    // the bytes its entries give it, draw nothing for it.
                    empty(r);
                    continue;
                }
                // Only another glyph's damaged entry (out of order) cut it short: it keeps its bytes.
                r.m_nLength = r.m_nSize;
            }
            const CGlyf& g = m_glyf;
            if (g.m_nNumberOfContours > 0) {
                if (g.m_nNumberOfContours > m_maxp.m_nMaxContours) {
                    BSE_TRACE("I", kTraceComponent, "Number of contours > maxContours.");
                    m_maxp.m_nMaxContours = static_cast<std::uint16_t>(g.m_nNumberOfContours);
                    maxpChanged = true;
                }
                if (g.GetPointCount() > m_maxp.m_nMaxPoints) {
                    BSE_TRACE("I", kTraceComponent, "Number of points > maxPoints.");
                    m_maxp.m_nMaxPoints = static_cast<std::uint16_t>(std::min<std::size_t>(g.GetPointCount(), 0xFFFF));
                    maxpChanged = true;
                }
                points[r.m_nGlyph] = static_cast<int>(g.GetPointCount());
                contours[r.m_nGlyph] = g.m_nNumberOfContours;
            } else if (g.m_nNumberOfContours == -1) {
                bool inRange = true;
                // A part number beyond the glyph count empties this composite alone. Its contour
                // count stays 0, so another composite that uses it is still resolved and adds
                // nothing for it.
                for (const CGlyf::SComponent& c : g.m_aComponents) {
                    if (c.m_nGlyphIndex >= numGlyphs) {
                        BSE_TRACE("D", kTraceComponent, "Invalid component %d: glyphIndex %d out of range.",
                                  static_cast<int>(r.m_nGlyph), static_cast<int>(c.m_nGlyphIndex));
                        inRange = false;
                        break;
                    }
                }
                if (!inRange) {
                    empty(r);
                    recover = true;
                    continue;
                }
                // Composites are resolved after this loop, because a part may have a higher number
                // than the composite, and its counts, or its being emptied, must be settled first.
                composites.push_back(static_cast<std::uint16_t>(r.m_nGlyph));
                contours[r.m_nGlyph] = kUnresolved;
            }
            if (g.m_aInstructions.size() > m_maxp.m_nMaxSizeOfInstructions) {
                BSE_TRACE("I", kTraceComponent, "Instruction length > maxSizeOfInstructions.");
                m_maxp.m_nMaxSizeOfInstructions = static_cast<std::uint16_t>(g.m_aInstructions.size());
                maxpChanged = true;
            }
            // The union starts as the point 0,0, so it includes the origin as well as the glyph
            // boxes.
            unionXMin = std::min<int>(unionXMin, g.m_nXMin);
            unionYMin = std::min<int>(unionYMin, g.m_nYMin);
            unionXMax = std::max<int>(unionXMax, g.m_nXMax);
            unionYMax = std::max<int>(unionYMax, g.m_nYMax);
        }
        for (std::uint16_t glyph : composites) {
            int components = 0, totalContours = 0, totalPoints = 0, depth = 0;
            // Unlike a glyph that cannot be read, a composite that is circular or nested too
            // deeply fails the whole check.
            if (!CheckComposite(points, contours, glyph, 0, components, totalContours, totalPoints, depth)) {
                BSE_TRACE("E", kTraceComponent, "Invalid composite glyph %d", static_cast<int>(glyph));
                return false;
            }
            // As for a simple glyph, maxp's maxima do not bound a sound composite (viewers draw
            // it): they are raised to its counts.
            if (totalContours > m_maxp.m_nMaxCompositeContours) {
                BSE_TRACE("I", kTraceComponent, "Number of componentContours > maxComponentContours.");
                // The maxp fields hold 16 bits, so a larger sum is capped: 70000 contours are
                // stored as 65535.
                m_maxp.m_nMaxCompositeContours = static_cast<std::uint16_t>(std::min(totalContours, 0xFFFF));
                maxpChanged = true;
            }
            if (components > m_maxp.m_nMaxComponentElements) {
                BSE_TRACE("I", kTraceComponent, "Number of components > maxComponentElements.");
                m_maxp.m_nMaxComponentElements = static_cast<std::uint16_t>(components);
                maxpChanged = true;
            }
            if (totalPoints > m_maxp.m_nMaxCompositePoints) {
                BSE_TRACE("I", kTraceComponent, "Number of componentPoints > maxComponentPoints.");
                m_maxp.m_nMaxCompositePoints = static_cast<std::uint16_t>(std::min(totalPoints, 0xFFFF));
                maxpChanged = true;
            }
            if (depth > m_maxp.m_nMaxComponentDepth) {
                BSE_TRACE("I", kTraceComponent, "Component depth > maxComponentDepth.");
                m_maxp.m_nMaxComponentDepth = static_cast<std::uint16_t>(depth);
                maxpChanged = true;
            }
        }
        if (maxpChanged) {
            // A maxp of version 0.5 (a damaged table of glyphs with outlines) has no maxima:
            // it is written as version 1.0, with the glyphs' maxima.
            m_maxp.m_nVersion = Cmaxp::kVersion10;
            m_maxp.SetSize(0);
            m_bRepaired = true;
        }
        bool headChanged = false;
        // The head box is widened to hold the union but not narrowed, unless a value lies beyond
        // 32000 in size. With a union of 1200, an xMax of 900 becomes 1200, one of 1500 stays, and
        // one of 32500 becomes 1200.
        if (m_head.m_nXMax < unionXMax || m_head.m_nXMax > 32000) {
            m_head.m_nXMax = static_cast<std::int16_t>(unionXMax);
            headChanged = true;
        }
        if (m_head.m_nYMax < unionYMax || m_head.m_nYMax > 32000) {
            m_head.m_nYMax = static_cast<std::int16_t>(unionYMax);
            headChanged = true;
        }
        if (m_head.m_nXMin > unionXMin || m_head.m_nXMin < -32000) {
            m_head.m_nXMin = static_cast<std::int16_t>(unionXMin);
            headChanged = true;
        }
        if (m_head.m_nYMin > unionYMin || m_head.m_nYMin < -32000) {
            m_head.m_nYMin = static_cast<std::int16_t>(unionYMin);
            headChanged = true;
        }
        if (headChanged)
            m_head.SetSize(0);
    }
    // Emptied glyphs have size 0 here, and so do all glyphs when glyphCheck is off, since nothing
    // was measured.
    m_loca.m_aGlyphSizes.assign(numGlyphs, 0);
    for (const SGlyphRecord& r : records)
        m_loca.m_aGlyphSizes[r.m_nGlyph] = r.m_nSize;
    if (!recover)
        return true;
    // 10. Recovery: new loca and glyf from the records.
    BSE_TRACE("D", kTraceComponent, "Recover loca / glyf table.");
    // Summed in 64 bits because glyphs of a damaged loca can share bytes, and each gets its own
    // copy, so the new table can be much larger than the old one.
    std::uint64_t total = 0;
    for (const SGlyphRecord& r : records)
        total += CTable::Padded(r.m_nLength);
    if (total > 0xFFFFFFF0ull)
        BSE::ThrowOutOfMemory();
    // Short entries hold half the offset in 16 bits and so reach no further than 0x1FFFE. The
    // switch must come before loca is sized and the first entry is written.
    if (total > 0x1FFFF && !longFormat) {
        m_head.m_nIndexToLocFormat = 1;
        m_head.SetSize(0);
        longFormat = true;
    }
    // The new tables are built beside the old ones, as m_glyf is still the source of the outlines
    // copied below.
    CTable glyf;
    glyf.SetSize(static_cast<std::uint32_t>(std::max<std::uint64_t>(total, 16)));
    CTable loca;
    loca.SetSize((numGlyphs + 1) * (longFormat ? 4u : 2u));
    auto putEntry = [&](std::uint32_t offset) {
        if (longFormat)
            loca.PutULong(offset);
        else
            loca.PutUShort(static_cast<std::uint16_t>(offset / 2));
    };
    std::uint32_t offset = 0;
    for (const SGlyphRecord& r : records) {
        // The entry is written before offset moves on, for empty glyphs too, whose entry then
        // equals the next one. When all are empty, glyph 0 starts at 0 and the others at 16.
        putEntry(offset);
        if (total == 0 && r.m_nGlyph == 0)
            offset = 16; // all glyphs empty: glyph 0 gets 16 zero bytes
        if (r.m_nLength == 0)
            continue;
        // Limits the copy to the bytes glyf really has after the offset, while offset still
        // advances by the full padded length that total was summed from.
        const std::uint32_t available = r.m_nOffset < glyfSize ? glyfSize - r.m_nOffset : 0;
        std::copy_n(m_glyf.m_pData + r.m_nOffset, std::min(r.m_nLength, available), glyf.m_pData + offset);
        offset += CTable::Padded(r.m_nLength);
    }
    if (numGlyphs == 0)
        offset = 16;
    // The closing entry, number numGlyphs, gives the last glyph its end.
    putEntry(offset);
    m_glyf.Assign(glyf.m_pData, std::max<std::uint32_t>(offset, 16));
    m_loca.Assign(loca.m_pData, loca.m_nSize);
    m_bRepaired = true;
    return true;
}

} // namespace TTF
