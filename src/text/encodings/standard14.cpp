/*
 * Finds a standard font's record by name and a glyph's width within a record, both by exact,
 * case-sensitive linear scans of constant tables.
 */
#include "text/encodings/standard14.h"

#include <cstring>
#include <iterator>

namespace PDF {

const char kStandardEncodingName[] = "StandardEncoding";
const char kSymbolEncodingName[] = "SymbolEncoding";
const char kZapfDingbatsEncodingName[] = "ZapfDingbatsEncoding";

// The width tables (constexpr, so internal to this file) and g_standardFonts.
#include "text/encodings/standard14.inc"

int SStandardFontMetrics::FindWidth(const char* glyphName) const {
    if (glyphName == nullptr)
        return -1;
    // Width records hold glyph indexes, so each is turned into its name before comparing. The
    // answer -1 keeps a missing glyph apart from a width of 0.
    for (int i = 0; i < m_nWidthCount; ++i) {
        if (std::strcmp(GetGlyphListEntry(m_pWidths[i].m_nGlyph).m_szName, glyphName) == 0)
            return m_pWidths[i].m_nWidth;
    }
    return -1;
}

const SStandardFontMetrics* FindStandardFontByName(const char* name) {
    if (name == nullptr)
        return nullptr;
    for (const SStandardFontMetrics& record : g_standardFonts) {
        if (std::strcmp(record.m_szName, name) == 0)
            return &record;
    }
    return nullptr;
}

} // namespace PDF
