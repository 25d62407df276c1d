// Writing a TrueType program for a PDF font: character maps made to agree with the way the
// font addresses its glyphs, consistent vertical metrics, then the preparation for embedding.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "base/trace.h"
#include "fonts/programs/fontview.h"
#include "fonts/programs/truetypeprogram.h"
#include "fonts/programs/uniqueunicodes.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"
#include "text/cmaps/cmapencoding.h"
#include "text/encodings/encoding.h"

namespace PDF {

namespace {

constexpr std::uint32_t kCmapTag = TTF::MakeTag("cmap");

// Makes the cmap hold exactly the one subtable given.
void SetOnlySubtable(TTF::CCMap& cmap, TTF::CCMap::SRecord&& record) {
    // The list is cleared before the record is moved in, so the record must not be one of this
    // cmap's own.
    cmap.m_aRecords.clear();
    cmap.m_aRecords.push_back(std::move(record));
    cmap.m_nVersion = 0;
    cmap.m_nNumTables = 1;
    cmap.Free();
}

// Fills in the header fields of a format 4 record only; the caller adds the segments and glyphs.
TTF::CCMap::SRecord WindowsRecord(unsigned encoding) {
    TTF::CCMap::SRecord r;
    r.m_nPlatformID = 3;
    r.m_nEncodingID = static_cast<std::uint16_t>(encoding);
    r.m_nFormat = 4;
    r.m_nLanguage = 0;
    return r;
}

// The vertical metrics from the font box: ascender yMax, descender yMin.
void AlignVerticalMetrics(TTF::CTTF& font) {
    const std::int16_t yMax = font.m_head.m_nYMax, yMin = font.m_head.m_nYMin;
    font.m_hhea.m_nAscender = yMax;
    font.m_hhea.m_nDescender = yMin;
    font.m_os2.m_nSTypoAscender = yMax;
    font.m_os2.m_nSTypoDescender = yMin;
    // The Windows values are unsigned and the descent counts downwards: a yMin of -210 gives 210,
    // while a positive yMin gives 0.
    font.m_os2.m_nUsWinAscent = static_cast<std::uint16_t>(std::max<int>(0, yMax));
    font.m_os2.m_nUsWinDescent = static_cast<std::uint16_t>(std::clamp<int>(-yMin, 0, 0xFFFF));
}

// The head, hhea and OS/2 tables are written from their fields.
void DropMetricTables(TTF::CTTF& font) {
    font.m_head.Free();
    font.m_hhea.Free();
    font.m_os2.Free();
}

} // namespace

// With adapt and rebuild a new cmap is usually written into a copy. The other routes change the
// tables of this program itself before writing it.
bool CFontProgramTrueType::WriteInstallable(BSE::CBufferedOutputStream* stream, IFontView* font, const char*,
                                            bool adapt, bool rebuild) {
    if (stream == nullptr)
        return false;
    const bool composite = font != nullptr && font->IsComposite();
    const bool symbolic = font != nullptr && font->IsSymbolic();
    const int n = font != nullptr ? std::clamp(font->GetCodeCount(), 0, 0x10000) : 0;
    if (adapt && font != nullptr) {
        CEncoding* encoding = font->GetEncoding();
        // A symbolic simple font comes this way only with both an encoding and rebuild; otherwise
        // it goes to MakeSymbolCmap.
        if (!symbolic || composite || (encoding != nullptr && rebuild)) {
            if (rebuild)
                return WriteRebuilt(stream, font, encoding, composite, n);
            AdaptCmaps(font, encoding, composite, symbolic, n);
        } else {
            MakeSymbolCmap(n);
        }
        AlignVerticalMetrics(m_font);
    }
    // Done without adapt too: the metrics then keep their values, but the three tables are still
    // written from their fields.
    DropMetricTables(m_font);
    if (!m_font.PrepareForEmbedding(composite, symbolic))
        return false;
    return m_font.Write(stream);
}

bool CFontProgramTrueType::WriteRebuilt(BSE::CBufferedOutputStream* stream, IFontView* font, CEncoding* encoding,
                                        bool composite, int n) {
    // A separate copy through the file format; this program keeps its tables.
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream());
    {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(memory.Get()));
        if (!m_font.Write(out.Get()) || !out->Flush())
            return false;
    }
    // The output stream was flushed in the block above, so all bytes are in memory before they are
    // read back.
    memory->Reset();
    auto copy = std::make_unique<TTF::CTTF>();
    {
        BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(memory.Get(), true));
        if (!copy->Read(in.Get(), nullptr, false))
            return false;
    }
    copy->SetTable(kCmapTag, &copy->m_cmap);

    // A code left at 0 gets no entry in the new cmap; with an encoding that is neither composite
    // nor simple this holds for all codes.
    std::vector<int> unicodes(static_cast<std::size_t>(n), 0);
    if (n > 0) {
        if (composite)
            MakeUniqueCIDUnicodes(dynamic_cast<const CCMapEncoding*>(encoding), font, unicodes.data(), n);
        else if (dynamic_cast<const CSimpleEncoding*>(encoding) != nullptr)
            MakeUniqueUnicodes(encoding, font, unicodes.data(), n);
    }
    const unsigned short* glyphs = font->GetGlyphMap();
    const int codes = font->GetCodeCount();
    std::vector<std::pair<unsigned, unsigned>> pairs;
    // Stays true while all pairs lie in 0xF000-0xF0FF, and also when there are none. A single pair
    // at 0x41 makes the subtable (3,1) instead of (3,0).
    bool sym = true;
    for (int k = 0; k < n; ++k) {
        // Without a glyph map the code is itself the glyph index. 0xFFFF marks a missing glyph and
        // is skipped like glyph 0.
        const unsigned g = glyphs != nullptr ? (k < codes ? glyphs[k] : 0xFFFFu) : static_cast<unsigned>(k);
        const int u = unicodes[static_cast<std::size_t>(k)];
        if (g == 0 || g == 0xFFFF || u < 1 || u > 0xFFFE)
            continue;
        pairs.emplace_back(static_cast<unsigned>(u), g);
        if (u < 0xF000 || u > 0xF0FF)
            sym = false;
    }
    TTF::CCMap::SRecord record = WindowsRecord(sym ? 0 : 1);
    FontProgramDetail::RebuildFormat4(record, pairs);
    SetOnlySubtable(copy->m_cmap, std::move(record));
    m_aCodeToGlyph.clear();
    m_bCodeToGlyph = false;
    AlignVerticalMetrics(*copy);
    DropMetricTables(*copy);
    if (!copy->PrepareForEmbedding(composite, sym))
        return false;
    return copy->Write(stream);
}

// A composite font loses its subtables, since it reaches its glyphs by CID and not through the
// cmap. A symbolic simple font, or one that already has a subtable, is left unchanged.
void CFontProgramTrueType::AdaptCmaps(IFontView*, CEncoding* encoding, bool composite, bool symbolic, int n) {
    TTF::CCMap& cmap = m_font.m_cmap;
    const bool hasSubtables = !cmap.m_aRecords.empty();
    if (composite && hasSubtables) {
        cmap.m_aRecords.clear();
        cmap.m_nNumTables = 0;
        cmap.m_nVersion = 0;
        cmap.Free();
        DropCmapCaches();
        return;
    }
    if (symbolic || composite || hasSubtables)
        return;
    // A non-symbolic simple font without any subtable: one (3,1) subtable from the glyph
    // names of the encoding.
    m_font.SetTable(kCmapTag, &cmap);
    const char* const* names = encoding != nullptr ? encoding->GetGlyphNames() : nullptr;
    // The map is used up before DropCmapCaches runs at the end, which clears the code maps held by
    // this program.
    const unsigned short* map = GetCodeToGlyphMap(n, false, names);
    std::vector<std::pair<unsigned, unsigned>> pairs;
    for (int k = 0; k < n && k < 256 && names != nullptr; ++k) {
        // Codes without a name, a Unicode value or a usable glyph are left out. Without names the
        // subtable is still made, from no pairs.
        const unsigned u = names[k] != nullptr ? FontProgramDetail::GlyphNameToUnicode(names[k]) : 0;
        const unsigned g = map != nullptr ? map[k] : static_cast<unsigned>(k);
        if (u != 0 && g != 0 && g != 0xFFFF)
            pairs.emplace_back(u, g);
    }
    TTF::CCMap::SRecord record = WindowsRecord(1);
    FontProgramDetail::RebuildFormat4(record, pairs);
    SetOnlySubtable(cmap, std::move(record));
    DropCmapCaches();
}

// Acts only when the selected subtable is (3,1), and replaces the whole cmap with one (3,0)
// subtable for 0xF000-0xF0FF.
void CFontProgramTrueType::MakeSymbolCmap(int n) {
    const int i = SelectCmap(false);
    const TTF::CCMap::SRecord* chosen = Cmap(i);
    if (chosen == nullptr || chosen->m_nPlatformID != 3 || chosen->m_nEncodingID != 1)
        return;
    // The glyphs must be read through the old subtable, so this comes before SetOnlySubtable.
    const unsigned short* map = GetCodeToGlyphMap(n, true, nullptr);
    TTF::CCMap::SRecord record = WindowsRecord(0);
    // The offset 4 counts from the segment's own offset entry: two entries of two bytes lie before
    // the glyph array, so 0xF000 reads glyph entry 0 and 0xF041 entry 0x41. The closing segment
    // has delta 1, which wraps 0xFFFF to glyph 0.
    record.AddSegment(0xF000, 0xF0FF, 0, 4);
    record.AddSegment(0xFFFF, 0xFFFF, 1, 0);
    TTF::ComputeSearchValues(2, 2, record.m_nSearchRange, record.m_nEntrySelector, record.m_nRangeShift);
    // Codes from n to 255, and those mapped to 0xFFFF, lead to glyph 0.
    record.m_aGlyphs.assign(256, 0);
    for (int k = 0; k < 256 && k < n && map != nullptr; ++k)
        record.m_aGlyphs[static_cast<std::size_t>(k)] = map[k] == 0xFFFF ? 0 : map[k];
    SetOnlySubtable(m_font.m_cmap, std::move(record));
    DropCmapCaches();
}

} // namespace PDF
