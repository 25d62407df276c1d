/*
 * Maps Unicode values to glyph names and glyph names to Unicode text. The program-wide map is an
 * array distilled from g_glyphList on the first lookup and then searched by halves; the per-font
 * map works the same way on pairs from its caller, but is sorted once in the constructor and is
 * read-only afterwards. In the other direction a name is cut into components, and each is looked
 * up in the glyph list before its letters are tried as hexadecimal digits. The table of alternates
 * is constant and shares no state with the maps.
 */
#include "text/encodings/glyphlist.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace PDF {

// constinit makes it a compile error if the constructor ever needs code at run time, which would
// let an early lookup see an unset pointer.
constinit CUnicodeToGlyphMap g_unicodeToGlyphMap;

CUnicodeToGlyphMap::~CUnicodeToGlyphMap() {
    BSE::Free(m_pEntries);
    // A lookup after destruction (from a later exit-time destructor) rebuilds.
    m_pEntries = nullptr;
    m_nCount = 0;
}

CUnicodeToGlyphMap& CUnicodeToGlyphMap::Build() {
    // There is room for the whole glyph list, although fewer entries are kept. The members are not
    // touched until the new array is complete.
    SEntry* entries = static_cast<SEntry*>(BSE::AllocateOrThrow(sizeof(SEntry) * kGlyphListCount));
    // The cast loses nothing: the highest index, 4483, fits in 16 bits.
    for (int i = 0; i < kGlyphListCount; ++i)
        entries[i] = SEntry{g_glyphList[i].m_nUnicode, static_cast<unsigned short>(i)};
    // By value; the glyph index breaks ties, which keeps the name order (a stable sort).
    std::sort(entries, entries + kGlyphListCount, [](const SEntry& a, const SEntry& b) {
        return a.m_nUnicode != b.m_nUnicode ? a.m_nUnicode < b.m_nUnicode : a.m_nGlyph < b.m_nGlyph;
    });
    // One entry per value: the shortest name, the first in byte order among equals.
    int count = 0;
    std::size_t keptLength = 0;
    // Compacts in place. count never runs ahead of i, so no unread entry is overwritten. For
    // sorted values 5, 5, 9 with name lengths 7, 4, 6, the first entry takes slot 0, the second
    // only replaces its glyph index, the third takes slot 1, and count ends at 2.
    for (int i = 0; i < kGlyphListCount; ++i) {
        const std::size_t length = std::strlen(g_glyphList[entries[i].m_nGlyph].m_szName);
        if (count > 0 && entries[count - 1].m_nUnicode == entries[i].m_nUnicode) {
            // Strictly shorter: on equal length the entry kept first stays, and the sort has put
            // the lowest glyph index first.
            if (length < keptLength) {
                entries[count - 1].m_nGlyph = entries[i].m_nGlyph;
                keptLength = length;
            }
            continue;
        }
        entries[count++] = entries[i];
        keptLength = length;
    }
    // A rebuild invalidates pointers got from GetEntries, but not names already handed out, since
    // those point into g_glyphList.
    BSE::Free(m_pEntries);
    m_pEntries = entries;
    m_nCount = count;
    return *this;
}

// Value 0 is found too: it answers the empty name, which is shorter than ".notdef", and not null.
const char* CUnicodeToGlyphMap::GetGlyphName(unsigned short unicode) {
    if (m_pEntries == nullptr)
        Build();
    const SEntry* begin = m_pEntries;
    const SEntry* end = begin + m_nCount;
    const SEntry* it = std::lower_bound(begin, end, unicode,
                                        [](const SEntry& e, unsigned short u) { return e.m_nUnicode < u; });
    // lower_bound stops at the first value not below the one sought, which may be a larger one.
    if (it == end || it->m_nUnicode != unicode)
        return nullptr;
    return g_glyphList[it->m_nGlyph].m_szName;
}

namespace {

int HexDigit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The character of the hexadecimal digits, or -1 for a non-digit, a surrogate or a value beyond U+10FFFF.
long HexCharacter(const char* digits, std::size_t n) {
    // The callers pass at most six digits, so value stays within 0xFFFFFF and cannot overflow a
    // 32-bit long.
    long value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int d = HexDigit(digits[i]);
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) ? -1 : value;
}

// Appends a character as UTF-16; false when it does not fit.
bool AppendCharacter(long ch, unsigned short* out, int capacity, int& n) {
    const int need = ch > 0xFFFF ? 2 : 1;
    // Room for the whole character is tested before the first write, so half a surrogate pair is
    // never left at the end.
    if (n + need > capacity)
        return false;
    if (ch > 0xFFFF) {
        // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give 0xD83D and its lower ten bits
        // 0x200 give 0xDE00.
        out[n++] = static_cast<unsigned short>(0xD800 + ((ch - 0x10000) >> 10));
        out[n++] = static_cast<unsigned short>(0xDC00 + ((ch - 0x10000) & 0x3FF));
    } else {
        out[n++] = static_cast<unsigned short>(ch);
    }
    return true;
}

} // namespace

int GetUnicodesFromGlyphComponent(const char* component, std::size_t length, unsigned short* out, int capacity) {
    if (component == nullptr || length == 0 || out == nullptr)
        return 0;
    // The component is usually a slice of a longer name, and the list lookup needs a terminated
    // string.
    const std::string name(component, length);
    // 0 means both "not in the list" and "listed without a value"; either way the hexadecimal
    // forms below are tried.
    if (const unsigned short u = GetUnicodeFromGlyphName(name.c_str()); u != 0)
        return capacity >= 1 ? (out[0] = u, 1) : 0;
    int n = 0;
    if (length > 3 && name.compare(0, 3, "uni") == 0) {
        // "uni00410042" has eight digits and gives 0x0041 and 0x0042; "uni004" has three and gives
        // nothing.
        if ((length - 3) % 4 != 0)
            return 0;
        for (std::size_t i = 3; i < length; i += 4) {
            const long ch = HexCharacter(component + i, 4);
            // A bad later group fails the whole component, though earlier units are already in
            // out; only the returned count tells what is valid.
            if (ch < 0 || !AppendCharacter(ch, out, capacity, n))
                return 0;
        }
        return n;
    }
    // Lengths 5 to 7 mean four to six digits after the "u", so "u1F600" is read here and gives a
    // surrogate pair.
    if (component[0] == 'u' && length >= 5 && length <= 7) {
        const long ch = HexCharacter(component + 1, length - 1);
        return ch >= 0 && AppendCharacter(ch, out, capacity, n) ? n : 0;
    }
    return 0;
}

int GetUnicodesFromGlyphName(const char* name, unsigned short* out, int capacity) {
    if (name == nullptr)
        return 0;
    // For ".notdef" the end is the start, so the loop does not run and the answer is 0.
    const char* end = std::strchr(name, '.');
    if (end == nullptr)
        end = name + std::strlen(name);
    int n = 0;
    for (const char* p = name; p < end;) {
        const char* stop = std::find(p, end, '_');
        // Each component writes behind the previous one and sees only the capacity that is left.
        const int k = GetUnicodesFromGlyphComponent(p, static_cast<std::size_t>(stop - p), out + n, capacity - n);
        // An empty component also ends up here, so "f__i" gives no text at all.
        if (k == 0)
            return 0;
        n += k;
        p = stop == end ? end : stop + 1;
        if (stop != end && p == end)
            return 0; // a trailing low line leaves an empty component
    }
    return n;
}

CUnicodeToGlyphNameMap::CUnicodeToGlyphNameMap(int count, const unsigned short* unicodes,
                                               const char* const* names)
    : m_nCount(0), m_pEntries(nullptr) {
    // The map then stays at null and 0, which GetGlyphName searches as an empty range.
    if (count < 1 || unicodes == nullptr || names == nullptr)
        return;
    m_pEntries = static_cast<SEntry*>(
        BSE::AllocateOrThrow(BSE::MultiplyOrThrow(sizeof(SEntry), static_cast<std::size_t>(count))));
    for (int i = 0; i < count; ++i)
        m_pEntries[i] = SEntry{unicodes[i], names[i]};
    m_nCount = count;
    // Stability lets the lower_bound of GetGlyphName land on the pair that came first in the
    // caller's arrays.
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

namespace {

struct SNameAlternates {
    const char* m_szName;
    unsigned short m_aUnicodes[2]; // zero-terminated
};

// Sorted by name (strcmp); the first value of each pair is the glyph list's.
constexpr SNameAlternates kNameAlternates[] = {
    {"Delta", {0x0394, 0}},          // U+2206 increment
    {"Omega", {0x03A9, 0}},          // U+2126 ohm sign
    {"Scedilla", {0xF6C1, 0}},       // U+015E
    {"Tcommaaccent", {0x021A, 0}},   // U+0162
    {"fraction", {0x2215, 0}},       // U+2044 fraction slash
    {"hyphen", {0x00AD, 0}},         // U+002D
    {"macron", {0x02C9, 0}},         // U+00AF
    {"mu", {0x03BC, 0}},             // U+00B5 micro sign
    {"periodcentered", {0x2219, 0}}, // U+00B7
    {"scedilla", {0xF6C2, 0}},       // U+015F
    {"space", {0x00A0, 0}},          // U+0020
    {"tcommaaccent", {0x021B, 0}},   // U+0163
};

} // namespace

const unsigned short* GetGlyphNameAlternates(const char* name) {
    if (name == nullptr)
        return nullptr;
    const auto* end = std::end(kNameAlternates);
    // The search depends on strcmp order, in which capitals come before small letters:
    // "Tcommaaccent" stands before "fraction". A new row must go in its sorted place.
    const auto* at = std::lower_bound(std::begin(kNameAlternates), end, name,
                                      [](const SNameAlternates& a, const char* n) { return std::strcmp(a.m_szName, n) < 0; });
    return at != end && std::strcmp(at->m_szName, name) == 0 ? at->m_aUnicodes : nullptr;
}

} // namespace PDF
