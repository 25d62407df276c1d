// Glyph names of the PD layer: the constant glyph-name table with its Unicode values
// (PDUnicodeGlyphs) and the glyph lists of the predefined encodings (PDGlyphList and its
// subclasses), which map one-byte codes to glyph names and back.
#pragma once

#include <cstdint>

struct SPDGlyphRow {
    const char* m_name;
    std::uint16_t m_unicode;
};

struct SPDUnicodeEntry {
    std::uint16_t m_unicode;
    std::uint16_t m_row;
};

struct SPDNameCode {
    const char* m_name;
    unsigned char m_code;
};

// A glyph list: names by code from the first code to 255, and the codes sorted by name. The
// lists are plain values over constant tables.
class PDGlyphList {
public:
    PDGlyphList(int count, int firstCode, const char* const* names, const unsigned char* sorted)
        : m_count(count), m_firstCode(firstCode), m_names(names), m_sorted(sorted) {}
    virtual ~PDGlyphList() = default;
    // The name of the code, or none (codes outside first code to 255 have none).
    virtual const char* GetName(int code) const;
    // The code of the name (one leading slash skipped), or -1.
    virtual int GetCode(const char* name) const;

    int Count() const { return m_count; }
    int FirstCode() const { return m_firstCode; }

protected:
    int m_count;
    int m_firstCode;
    const char* const* m_names;
    const unsigned char* m_sorted;
};

class PDStandardGlyphs : public PDGlyphList {
public:
    PDStandardGlyphs();
};
class PDMacRomanGlyphs : public PDGlyphList {
public:
    PDMacRomanGlyphs();
};
class PDWinAnsiGlyphs : public PDGlyphList {
public:
    PDWinAnsiGlyphs();
    // "minus" (exactly) gives 45; 160 (the second space) becomes 32.
    int GetCode(const char* name) const override;
};
class PDSymbolGlyphs : public PDGlyphList {
public:
    PDSymbolGlyphs();
};
class PDZapfGlyphs : public PDGlyphList {
public:
    PDZapfGlyphs();
};
class PDPDFEncodingGlyphs : public PDGlyphList {
public:
    PDPDFEncodingGlyphs();
};

// The glyph-name table seen as a glyph list: GetName takes a Unicode value, GetCode a name
// and answers its Unicode value.
class PDUnicodeGlyphs : public PDGlyphList {
public:
    PDUnicodeGlyphs() : PDGlyphList(0, 32, nullptr, nullptr) {}
    const char* GetName(int unicode) const override;
    int GetCode(const char* name) const override;

    static const char* NameOf(int unicode);
    static int UnicodeOf(const char* name);
    // The code of a Unicode value in a list (or an encoding, through its GetCode): each
    // name of the value is tried, the one NameOf answers first; -1 when none has a code.
    static int CodeInList(int unicode, const PDGlyphList& list);
    template <class E> static int CodeInEncoding(int unicode, E& encoding) {
        return CodeByNames(unicode, [&](const char* n) { return encoding.GetCode(n); });
    }

    // The table's rows (sorted by name) and Unicode index.
    static int RowCount();
    static const SPDGlyphRow& Row(int i);

private:
    template <class F> static int CodeByNames(int unicode, F&& code);
    static int FirstIndexOf(int unicode);
};

// The value of hexadecimal digits after one optional "<", up to the first other character;
// 0 without digits.
std::uint32_t PDHexValue(const char* text);

// The Unicode index of the glyph-name table: one entry per row, by value.
const SPDUnicodeEntry* PDUnicodeIndex();

// The font dictionary's glyph-name code table (sorted by name, an empty row after the last).
const SPDNameCode* PDNameCodeTable(int* count);

template <class F> int PDUnicodeGlyphs::CodeByNames(int unicode, F&& code) {
    const int first = FirstIndexOf(unicode);
    if (first < 0)
        return -1;
    // The entries of one value are consecutive, the preferred name first.
    for (int i = first; i < RowCount(); ++i) {
        const SPDUnicodeEntry& e = PDUnicodeIndex()[i];
        if (e.m_unicode != unicode)
            break;
        const int c = code(Row(e.m_row).m_name);
        if (c >= 0)
            return c;
    }
    return -1;
}
