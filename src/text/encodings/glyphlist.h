// The glyph list (every standard glyph name with its Unicode value), the program-wide
// map from Unicode values back to glyph names, and the small per-font map from
// Unicode values to a font program's own glyph names.
#pragma once

#include <cstddef>

#include "base/memory.h"

namespace PDF {

struct SGlyphListEntry {
    const char* m_szName;     // NUL-terminated byte string
    unsigned short m_nUnicode; // 0 for the empty name and ".notdef"
};

// Number of entries of g_glyphList; the upper bound of every search in it.
constexpr int kGlyphListCount = 4484;

// The glyph list: the empty name and ".notdef" (both value 0), then the names of the
// Adobe Glyph List 2.0 and "a1" to "a206" of the ITC Zapf Dingbats glyph list, sorted
// by name in plain byte order, each name once. Where the Adobe list gives a sequence
// of code points, the entry holds the last one. Positions in this table (glyph
// indexes) are the compact glyph references of the encoding tables.
// Constant data: usable from any static initialiser.
extern const SGlyphListEntry g_glyphList[kGlyphListCount];

// Byte-wise comparison of two NUL-terminated names (as unsigned bytes); null counts
// as the empty name.
constexpr int CompareGlyphNames(const char* a, const char* b) {
    if (a == nullptr)
        a = "";
    if (b == nullptr)
        b = "";
    for (;; ++a, ++b) {
        const unsigned char ca = static_cast<unsigned char>(*a);
        const unsigned char cb = static_cast<unsigned char>(*b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

// Names of the Zapf Dingbats style: "a" followed by digits only ("a1", "a206"); false for null.
constexpr bool IsDingbatStyleName(const char* szName) {
    if (szName == nullptr || szName[0] != 'a' || szName[1] == 0)
        return false;
    for (const char* p = szName + 1; *p != 0; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

// Entry i of the glyph list. Constant-time code reads the table through this pointer
// parameter: in the one file where the table is defined as a constant expression the
// reads are constant, elsewhere they happen at run time.
constexpr const SGlyphListEntry& GetGlyphListEntry(int i, const SGlyphListEntry* list = g_glyphList) {
    return list[i];
}

// The glyph index of a name (binary search with byte comparison), or -1 when the name
// is not in the glyph list or is null.
constexpr int FindGlyphIndex(const char* name, const SGlyphListEntry* list = g_glyphList) {
    if (name == nullptr)
        return -1;
    int lo = 0;
    int hi = kGlyphListCount;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = CompareGlyphNames(list[mid].m_szName, name);
        if (c == 0)
            return mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

// The Unicode value of a glyph name; 0 when the name is not in the glyph list.
constexpr unsigned short GetUnicodeFromGlyphName(const char* name) {
    const int i = FindGlyphIndex(name);
    return i < 0 ? 0 : GetGlyphListEntry(i).m_nUnicode;
}

// The characters of one glyph name component (the length bytes from the pointer): a name of
// the glyph list with a value, "uni" followed by groups of four hexadecimal digits, or "u"
// followed by four to six, each character at most U+10FFFF and no surrogate. Writes at most
// capacity UTF-16 units (a character beyond the basic plane as a surrogate pair) and answers
// their number; 0 when the component names no character or its text does not fit.
int GetUnicodesFromGlyphComponent(const char* component, std::size_t length, unsigned short* out, int capacity);

// The text of a glyph name by the glyph list's naming rules: the name up to its first period
// ("one.oldstyle" is "one"), split at low lines into components ("f_f_i" is "f", "f" and
// "i"), each read by GetUnicodesFromGlyphComponent. The number of units written, 0 when the
// name is null or empty before its period, or when a component gives no character.
int GetUnicodesFromGlyphName(const char* name, unsigned short* out, int capacity);

// The other characters a glyph name stands for besides its glyph-list value, zero-terminated;
// null for a name without any. These are the names that the glyph list once gave two values
// ("mu" the micro sign U+00B5 and the Greek letter U+03BC, "Omega" the ohm sign and the Greek
// letter, "space" also the no-break space), the pairs by which fonts laid out by Unicode place
// the Symbol font's Greek letters and signs under one code or the other.
const unsigned short* GetGlyphNameAlternates(const char* name);

// Map from Unicode values to glyph names of the glyph list: each value maps to its
// shortest name and, among names of equal length, to the first in byte order.
class CUnicodeToGlyphMap {
public:
    struct SEntry {
        unsigned short m_nUnicode;
        unsigned short m_nGlyph; // index into g_glyphList
    };

    // Empty; built on the first lookup. Constant-initialised, so the program-wide
    // instance can be used from other static initialisers.
    constexpr CUnicodeToGlyphMap() noexcept : m_pEntries(nullptr), m_nCount(0) {}
    virtual ~CUnicodeToGlyphMap();
    CUnicodeToGlyphMap(const CUnicodeToGlyphMap&) = delete;
    CUnicodeToGlyphMap& operator=(const CUnicodeToGlyphMap&) = delete;

    // Fills the entries from the glyph list (again, if already built) and answers the
    // map. Allocation failure throws the out-of-memory error and leaves the map as it was.
    CUnicodeToGlyphMap& Build();

    // The glyph name (a pointer into the glyph list) of a Unicode value, or null when no
    // name has it. Builds the map first when it has no entries; not thread-safe on that
    // first call.
    const char* GetGlyphName(unsigned short unicode);

    // Number of valid entries (distinct Unicode values), 0 before the build.
    int GetCount() const { return m_nCount; }
    const SEntry* GetEntries() const { return m_pEntries; }

private:
    SEntry* m_pEntries; // kGlyphListCount slots, the first m_nCount sorted by value
    int m_nCount;
};

// The program-wide instance; empty until its first lookup, freed at exit.
extern CUnicodeToGlyphMap g_unicodeToGlyphMap;

// Map from Unicode values to a font program's own glyph names. The names are not
// copied: they belong to the caller and must outlive the map.
class CUnicodeToGlyphNameMap : public BSE::CThrowingNew {
public:
    struct SEntry {
        unsigned short m_nUnicode;
        const char* m_szName;
    };

    // Copies the count pairs {unicodes[i], names[i]} and sorts them by Unicode value
    // (pairs with the same value keep their order). A count below 1 or a null array
    // gives an empty map.
    CUnicodeToGlyphNameMap(int count, const unsigned short* unicodes, const char* const* names);
    virtual ~CUnicodeToGlyphNameMap();
    CUnicodeToGlyphNameMap(const CUnicodeToGlyphNameMap&) = delete;
    CUnicodeToGlyphNameMap& operator=(const CUnicodeToGlyphNameMap&) = delete;

    // Binary search by Unicode value: the name of the first entry with that value, or
    // null when there is none or its name is null.
    const char* GetGlyphName(unsigned short unicode) const;

    int GetCount() const { return m_nCount; }
    const SEntry* GetEntries() const { return m_pEntries; }

private:
    int m_nCount;
    SEntry* m_pEntries;
};

} // namespace PDF
