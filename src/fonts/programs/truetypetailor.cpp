// Tailoring an installed TrueType font to the widths of the PDF font it stands in for:
// each glyph's outline and metrics are scaled in x by the declared width over the
// glyph's own.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fonts/programs/truetypeprogram.h"

namespace PDF {

namespace {

// v × s + 0.5 truncated toward zero, within 16 bits.
int Scale(int v, double s) {
    const double r = std::trunc(v * s + 0.5);
    return static_cast<int>(std::clamp(r, -32768.0, 32767.0));
}

// Glyph g was given another advance. The glyphs past the last long metric take that metric's
// advance, so where g is that glyph or one past it the long metrics are made to reach the glyph
// after g, which keeps the advance the glyphs after it share (a monospaced font may have a
// single long metric for all its glyphs).
void KeepLaterAdvances(TTF::Chhea& hhea, unsigned g, unsigned count) {
    if (g + 1 < hhea.m_nNumberOfLongMetrics)
        return;
    hhea.m_nNumberOfLongMetrics = static_cast<std::uint16_t>(std::min(g + 2, count));
}

} // namespace

bool CFontProgramTrueType::Tailor(const unsigned short* name, const char* const* names, const double* widths, int n,
                                  const CCodeSet* usage) {
    const unsigned upem = m_font.m_head.m_nUnitsPerEm;
    if (name == nullptr || upem == 0)
        return false;
    // Every glyph is written anew. Of a font whose glyphs are still in its file (with a long loca,
    // which the new lengths cannot outgrow) the glyphs given new widths are tailored now and every
    // other one is written anew as it is read.
    const bool deferred = m_font.HasDeferredGlyphs() && m_font.m_head.m_nIndexToLocFormat == 1;
    if (!deferred)
        m_font.LoadGlyphs();
    SetFontName(name);
    const unsigned count = static_cast<unsigned>(GetGlyphCount());
    const unsigned short* map = GetCodeToGlyphMap(256, names == nullptr, names);

    // The width each glyph is to have (0: left alone).
    std::vector<double> target(count, 0.0);
    for (int k = 0; k < 256 && map != nullptr && widths != nullptr; ++k) {
        const unsigned g = map[k];
        const double w = widths[k];
        if (g == 0 || g >= count || !(w > 0))
            continue;
        double& t = target[g];
        if (t == 0)
            t = w;
        else if (k < n && usage != nullptr) {
            if (usage->Test(k))
                t = w;
        } else if (w < t) {
            t = w;
        }
    }

    auto& metrics = m_font.m_hmtx.m_aMetrics;
    if (metrics.size() < count) {
        const TTF::CMetrics::SMetric last = metrics.empty() ? TTF::CMetrics::SMetric{} : metrics.back();
        metrics.resize(count, last);
    }
    TTF::CHead& head = m_font.m_head;
    TTF::Chhea& hhea = m_font.m_hhea;
    TTF::CGlyf& glyf = m_font.m_glyf;
    const bool hasGlyphs = m_font.m_loca.m_nSize != 0 && m_font.GetGlyfLength() != 0;
    TTF::CGlyf scratch;
    std::vector<std::uint32_t> offsets(1, 0);
    offsets.reserve(deferred ? 1 : count + 1);
    auto& sizes = m_font.m_loca.m_aGlyphSizes;
    for (unsigned g = 0; g < count; ++g) {
        if (deferred && target[g] == 0)
            continue;
        if (deferred)
            scratch.Free();
        const unsigned advance = metrics[g].m_nAdvance;
        const double own = advance * 1000.0 / upem;
        const double s = target[g] != 0 && own != 0 ? target[g] / own : 0;
        bool empty = true;
        std::int16_t xMin = 0, xMax = 0;
        const unsigned char* data = nullptr;
        std::uint32_t length = 0;
        if (hasGlyphs && m_font.GetGlyphBytes(g, data, length)) {
            empty = false;
            scratch.m_nPosition = scratch.m_nSize;
            if (DecodeGlyph(static_cast<int>(g)) && (glyf.m_nNumberOfContours != 0 || !glyf.m_aComponents.empty())) {
                if (s != 0 && std::abs(s - 1) > 0.01 && glyf.m_nNumberOfContours > 0) {
                    for (std::int16_t& x : glyf.m_aX)
                        x = static_cast<std::int16_t>(Scale(x, s));
                    glyf.m_nXMin = static_cast<std::int16_t>(Scale(glyf.m_nXMin, s));
                    glyf.m_nXMax = static_cast<std::int16_t>(Scale(glyf.m_nXMax, s));
                    head.m_nXMin = std::min(head.m_nXMin, glyf.m_nXMin);
                    head.m_nXMax = std::max(head.m_nXMax, glyf.m_nXMax);
                }
                xMin = glyf.m_nXMin;
                xMax = glyf.m_nXMax;
                scratch.MoveGlyph(glyf);
                scratch.Serialize(m_font);
            } else {
                // A glyph that does not decode keeps its bytes.
                const std::uint32_t at = scratch.m_nSize;
                scratch.SetSize(TTF::CTable::Padded(at + length));
                std::copy(data, data + length, scratch.m_pData + at);
            }
        }
        if (deferred) {
            if (!empty)
                m_font.ReplaceDeferredGlyph(g, scratch.m_pData, scratch.m_nSize);
            if (g < sizes.size())
                sizes[g] = scratch.m_nSize;
        } else {
            offsets.push_back(scratch.m_nSize);
            if (g < sizes.size())
                sizes[g] = offsets[g + 1] - offsets[g];
        }
        if (s == 0 || s == 1)
            continue;
        TTF::CMetrics::SMetric& m = metrics[g];
        m.m_nAdvance = static_cast<std::uint16_t>(std::clamp(std::trunc(m.m_nAdvance * s + 0.5), 0.0, 65535.0));
        m.m_nSideBearing = static_cast<std::int16_t>(Scale(m.m_nSideBearing, s));
        KeepLaterAdvances(hhea, g, count);
        hhea.m_nAdvanceWidthMax = std::max(hhea.m_nAdvanceWidthMax, m.m_nAdvance);
        hhea.m_nMinLeftSideBearing = std::min(hhea.m_nMinLeftSideBearing, m.m_nSideBearing);
        if (!empty) {
            const int extent = m.m_nSideBearing + xMax - xMin;
            hhea.m_nMinRightSideBearing = static_cast<std::int16_t>(
                std::clamp(std::min<int>(hhea.m_nMinRightSideBearing, m.m_nAdvance - extent), -32768, 32767));
            hhea.m_nXMaxExtent =
                static_cast<std::int16_t>(std::clamp(std::max<int>(hhea.m_nXMaxExtent, extent), -32768, 32767));
        }
    }
    glyf.FreeGlyph();
    if (deferred)
        m_font.ReencodeDeferredGlyphs();
    else if (hasGlyphs) {
        // The loca form stays unless the new offsets do not fit the short one.
        bool longFormat = head.m_nIndexToLocFormat == 1;
        if (!longFormat && offsets.back() > 0x1FFFE) {
            longFormat = true;
            head.m_nIndexToLocFormat = 1;
        }
        glyf.Assign(scratch.m_pData, scratch.m_nSize);
        TTF::CTable& loca = m_font.m_loca;
        loca.SetSize(0);
        loca.SetSize(static_cast<std::uint32_t>(offsets.size() * (longFormat ? 4 : 2)));
        loca.m_nPosition = 0;
        for (std::uint32_t p : offsets) {
            if (longFormat)
                loca.PutULong(p);
            else
                loca.PutUShort(static_cast<std::uint16_t>(p / 2));
        }
    }
    head.Free();
    hhea.Free();
    m_font.m_hmtx.Free();
    m_aWidths.clear();
    m_bWidths = false;
    m_aOutlines.clear();
    return true;
}

bool CFontProgramTrueType::SetAdvance(int glyph, double width) {
    const unsigned upem = m_font.m_head.m_nUnitsPerEm;
    auto& metrics = m_font.m_hmtx.m_aMetrics;
    const int count = GetGlyphCount();
    if (upem == 0 || glyph < 0 || glyph >= count || metrics.empty() || !std::isfinite(width))
        return false;
    if (metrics.size() < static_cast<std::size_t>(count))
        metrics.resize(static_cast<std::size_t>(count), metrics.back());
    TTF::CMetrics::SMetric& m = metrics[static_cast<std::size_t>(glyph)];
    m.m_nAdvance = static_cast<std::uint16_t>(std::clamp(std::trunc(width * upem / 1000.0 + 0.5), 0.0, 65535.0));
    TTF::Chhea& hhea = m_font.m_hhea;
    KeepLaterAdvances(hhea, static_cast<unsigned>(glyph), static_cast<unsigned>(count));
    hhea.m_nAdvanceWidthMax = std::max(hhea.m_nAdvanceWidthMax, m.m_nAdvance);
    TTF::CGlyf& glyf = m_font.m_glyf;
    if (m_font.m_loca.m_nSize != 0 && m_font.GetGlyfLength() != 0) {
        if (DecodeGlyph(glyph) && (glyf.m_nNumberOfContours != 0 || !glyf.m_aComponents.empty())) {
            const int extent = m.m_nSideBearing + glyf.m_nXMax - glyf.m_nXMin;
            hhea.m_nMinRightSideBearing = static_cast<std::int16_t>(
                std::clamp(std::min<int>(hhea.m_nMinRightSideBearing, m.m_nAdvance - extent), -32768, 32767));
        }
        glyf.FreeGlyph();
    }
    hhea.Free();
    m_font.m_hmtx.Free();
    if (m_bWidths && static_cast<std::size_t>(glyph) < m_aWidths.size())
        m_aWidths[static_cast<std::size_t>(glyph)] = m.m_nAdvance * 1000.0 / upem;
    return true;
}

} // namespace PDF
