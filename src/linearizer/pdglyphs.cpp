#include "linearizer/pdglyphs.h"

#include <cstring>

namespace {
#include "linearizer/tables/pdglyphtables.inc"

const char* SkipSlash(const char* name) { return name != nullptr && name[0] == '/' ? name + 1 : name; }

} // namespace

const char* PDGlyphList::GetName(int code) const {
    if (code < m_firstCode || code > 255 || m_names == nullptr)
        return nullptr;
    return m_names[code - m_firstCode];
}

int PDGlyphList::GetCode(const char* name) const {
    name = SkipSlash(name);
    if (name == nullptr || m_count <= 0)
        return -1;
    int lower = 0;
    int upper = m_count - 1;
    while (lower < upper) {
        const int middle = (lower + upper) / 2;
        const int c = std::strcmp(name, GetName(m_sorted[middle]));
        if (c > 0)
            lower = middle + 1;
        else if (c == 0)
            return m_sorted[middle];
        else
            upper = middle - 1;
    }
    if (lower >= 0 && lower < m_count && std::strcmp(name, GetName(m_sorted[lower])) == 0)
        return m_sorted[lower];
    return -1;
}

PDStandardGlyphs::PDStandardGlyphs() : PDGlyphList(149, 32, kPDStandardNames, kPDStandardSorted) {}
PDMacRomanGlyphs::PDMacRomanGlyphs() : PDGlyphList(208, 32, kPDMacRomanNames, kPDMacRomanSorted) {}
PDWinAnsiGlyphs::PDWinAnsiGlyphs() : PDGlyphList(222, 20, kPDWinAnsiNames, kPDWinAnsiSorted) {}
PDSymbolGlyphs::PDSymbolGlyphs() : PDGlyphList(189, 32, kPDSymbolNames, kPDSymbolSorted) {}
PDZapfGlyphs::PDZapfGlyphs() : PDGlyphList(202, 32, kPDZapfNames, kPDZapfSorted) {}
PDPDFEncodingGlyphs::PDPDFEncodingGlyphs() : PDGlyphList(229, 24, kPDPDFEncodingNames, kPDPDFEncodingSorted) {}

int PDWinAnsiGlyphs::GetCode(const char* name) const {
    if (name != nullptr && std::strcmp(name, "minus") == 0)
        return 45;
    const int c = PDGlyphList::GetCode(name);
    return c == 160 ? 32 : c;
}

int PDUnicodeGlyphs::RowCount() { return kPDGlyphRowCount; }
const SPDGlyphRow& PDUnicodeGlyphs::Row(int i) { return kPDGlyphRows[i]; }
const SPDUnicodeEntry* PDUnicodeIndex() { return kPDUnicodeIndex; }

int PDUnicodeGlyphs::UnicodeOf(const char* name) {
    name = SkipSlash(name);
    if (name == nullptr)
        return -1;
    // The first row of the name: of a pair that is the value lookups answer.
    int lower = 0;
    int upper = kPDGlyphRowCount;
    while (lower < upper) {
        const int middle = (lower + upper) / 2;
        if (std::strcmp(kPDGlyphRows[middle].m_name, name) < 0)
            lower = middle + 1;
        else
            upper = middle;
    }
    if (lower < kPDGlyphRowCount && std::strcmp(kPDGlyphRows[lower].m_name, name) == 0)
        return kPDGlyphRows[lower].m_unicode;
    return -1;
}

int PDUnicodeGlyphs::FirstIndexOf(int unicode) {
    if (unicode < 0 || unicode > 0xFFFF)
        return -1;
    int lower = 0;
    int upper = kPDGlyphRowCount;
    while (lower < upper) {
        const int middle = (lower + upper) / 2;
        if (kPDUnicodeIndex[middle].m_unicode < unicode)
            lower = middle + 1;
        else
            upper = middle;
    }
    return lower < kPDGlyphRowCount && kPDUnicodeIndex[lower].m_unicode == unicode ? lower : -1;
}

const char* PDUnicodeGlyphs::NameOf(int unicode) {
    const int i = FirstIndexOf(unicode);
    return i < 0 ? nullptr : kPDGlyphRows[kPDUnicodeIndex[i].m_row].m_name;
}

const char* PDUnicodeGlyphs::GetName(int unicode) const { return NameOf(unicode); }
int PDUnicodeGlyphs::GetCode(const char* name) const { return UnicodeOf(name); }

int PDUnicodeGlyphs::CodeInList(int unicode, const PDGlyphList& list) {
    return CodeByNames(unicode, [&](const char* n) { return list.GetCode(n); });
}

std::uint32_t PDHexValue(const char* text) {
    if (text == nullptr)
        return 0;
    if (*text == '<')
        ++text;
    std::uint32_t v = 0;
    for (;; ++text) {
        const char c = *text;
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    return v;
}

const SPDNameCode* PDNameCodeTable(int* count) {
    if (count != nullptr)
        *count = kPDNameCodeCount;
    return kPDNameCodes;
}
