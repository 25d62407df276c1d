#include "text/encodings/glyphlist.h"

#include <algorithm>
#include <cstring>

namespace PDF {

constinit CUnicodeToGlyphMap g_unicodeToGlyphMap;

CUnicodeToGlyphMap::~CUnicodeToGlyphMap() {
    BSE::Free(m_pEntries);
    // A lookup after destruction (from a later exit-time destructor) rebuilds.
    m_pEntries = nullptr;
    m_nCount = 0;
}

CUnicodeToGlyphMap& CUnicodeToGlyphMap::Build() {
    SEntry* entries = static_cast<SEntry*>(BSE::AllocateOrThrow(sizeof(SEntry) * kGlyphListCount));
    for (int i = 0; i < kGlyphListCount; ++i)
        entries[i] = SEntry{g_glyphList[i].m_nUnicode, static_cast<unsigned short>(i)};
    // By value; the glyph index breaks ties, which keeps the name order (a stable sort).
    std::sort(entries, entries + kGlyphListCount, [](const SEntry& a, const SEntry& b) {
        return a.m_nUnicode != b.m_nUnicode ? a.m_nUnicode < b.m_nUnicode : a.m_nGlyph < b.m_nGlyph;
    });
    // One entry per value: the shortest name, the first in byte order among equals.
    int count = 0;
    std::size_t keptLength = 0;
    for (int i = 0; i < kGlyphListCount; ++i) {
        const std::size_t length = std::strlen(g_glyphList[entries[i].m_nGlyph].m_szName);
        if (count > 0 && entries[count - 1].m_nUnicode == entries[i].m_nUnicode) {
            if (length < keptLength) {
                entries[count - 1].m_nGlyph = entries[i].m_nGlyph;
                keptLength = length;
            }
            continue;
        }
        entries[count++] = entries[i];
        keptLength = length;
    }
    BSE::Free(m_pEntries);
    m_pEntries = entries;
    m_nCount = count;
    return *this;
}

const char* CUnicodeToGlyphMap::GetGlyphName(unsigned short unicode) {
    if (m_pEntries == nullptr)
        Build();
    const SEntry* begin = m_pEntries;
    const SEntry* end = begin + m_nCount;
    const SEntry* it = std::lower_bound(begin, end, unicode,
                                        [](const SEntry& e, unsigned short u) { return e.m_nUnicode < u; });
    if (it == end || it->m_nUnicode != unicode)
        return nullptr;
    return g_glyphList[it->m_nGlyph].m_szName;
}

CUnicodeToGlyphNameMap::CUnicodeToGlyphNameMap(int count, const unsigned short* unicodes,
                                               const char* const* names)
    : m_nCount(0), m_pEntries(nullptr) {
    if (count < 1 || unicodes == nullptr || names == nullptr)
        return;
    m_pEntries = static_cast<SEntry*>(
        BSE::AllocateOrThrow(BSE::MultiplyOrThrow(sizeof(SEntry), static_cast<std::size_t>(count))));
    for (int i = 0; i < count; ++i)
        m_pEntries[i] = SEntry{unicodes[i], names[i]};
    m_nCount = count;
    std::stable_sort(m_pEntries, m_pEntries + m_nCount,
                     [](const SEntry& a, const SEntry& b) { return a.m_nUnicode < b.m_nUnicode; });
}

CUnicodeToGlyphNameMap::~CUnicodeToGlyphNameMap() { BSE::Free(m_pEntries); }

const char* CUnicodeToGlyphNameMap::GetGlyphName(unsigned short unicode) const {
    const SEntry* begin = m_pEntries;
    const SEntry* end = begin + m_nCount;
    const SEntry* it = std::lower_bound(begin, end, unicode,
                                        [](const SEntry& e, unsigned short u) { return e.m_nUnicode < u; });
    if (it == end || it->m_nUnicode != unicode)
        return nullptr;
    return it->m_szName;
}

} // namespace PDF
