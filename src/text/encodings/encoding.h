// The code-to-Unicode interface, the font-encoding interface, the static encoding
// tables and the 8-bit encodings built from the predefined PDF encodings.
//
// Objects of this family are not reference counted: whoever creates an encoding owns
// it and deletes it through the virtual destructor. Allocation goes through the
// throwing allocator, so `new` throws the out-of-memory error.
//
// CEncoding::Create answers a new CStandardEncoding for a null name and for every
// name it does not know (it never answers null for a simple encoding), and
// CSimpleEncoding::GetGlyphName answers the empty string, never null, for an
// undefined code.
#pragma once

#include "base/memory.h"
#include "text/encodings/glyphlist.h"

namespace PDF {

class CObject;
class CFont;

// The blocks of g_encodingTables.
enum EEncodingBlock : int {
    eEncodingBlockCP1256 = 0,    // Windows code page 1256 (Arabic)
    eEncodingBlockCP1255 = 1,    // Windows code page 1255 (Hebrew)
    eEncodingBlockCP1254 = 2,    // Windows code page 1254 (Turkish)
    eEncodingBlockCP1253 = 3,    // Windows code page 1253 (Greek)
    eEncodingBlockCP1251 = 4,    // Windows code page 1251 (Cyrillic)
    eEncodingBlockCP1250 = 5,    // Windows code page 1250 (Central European)
    eEncodingBlockSymbolGlyphs = 6, // 24 symbol glyphs at codes 0x20 to 0x37
    eEncodingBlockZapfDingbats = 7, // built-in encoding of ZapfDingbats
    eEncodingBlockSymbol = 8,    // built-in encoding of Symbol
    eEncodingBlockMacExpert = 9,
    eEncodingBlockPDFDoc = 10,
    eEncodingBlockWinAnsi = 11,
    eEncodingBlockMacRoman = 12,
    eEncodingBlockStandard = 13,
};
constexpr int kEncodingBlockCount = 14;

// 14 blocks of 256 indexes into g_glyphList: block b, entry c is the glyph of code c;
// index 0 (the empty name, value 0) marks an undefined code. In the code-page blocks a
// code carries the first glyph-list name (in byte order) whose value is the code page's
// character; codes below 0x20, 0x7F, undefined codes and characters without a name
// carry 0. Constant data.
extern const unsigned short g_encodingTables[kEncodingBlockCount][256];

// The ulUnicodeRange bit assignment of the OpenType OS/2 table for the Basic
// Multilingual Plane, in table order. Rows overlap where the assignment does
// (U+2980 to U+29FF set bits 37 and 38).
struct SUnicodeRange {
    unsigned short m_nFirst;
    unsigned short m_nLast;
    unsigned int m_nBit;
};
constexpr int kUnicodeRangeCount = 92;
extern const SUnicodeRange g_unicodeRanges[kUnicodeRangeCount];

// Adds to bits (four 32-bit words) the bit of every row of g_unicodeRanges in which
// first or last lies. A range that only spans a row without either end inside it does
// not set that row's bit.
void AddUnicodeRangeBits(unsigned int first, unsigned int last, unsigned int bits[4]);

// Which Unicode text a character code stands for, and which code stands for a Unicode
// character.
class IToUnicode : public BSE::CThrowingNew {
public:
    virtual ~IToUnicode();

    // True when the object can give Unicode values at all.
    virtual bool HasMappings() const = 0;
    // The UTF-16 text of one code (or CID) into out (capacity units); the units
    // written, 0 when the code has none.
    virtual int GetUnicode(unsigned short code, unsigned short* out, int capacity) const = 0;
    // table[c] = the single Unicode value of code c for c below count, 0 where none.
    virtual bool GetUnicodeTable(int* table, int count) const = 0;
    // The ulUnicodeRange bits of every Unicode value the object can give (the four
    // words are cleared first).
    virtual void GetUnicodeRangeBits(unsigned int bits[4]) const = 0;
    // The code (or CID) that stands for a Unicode value, or -1.
    virtual int GetCode(unsigned short unicode) const = 0;

    // The Unicode scalar value of a code: one unit written gives that unit, one
    // surrogate pair the combined code point; anything else gives 0.
    unsigned int GetUnicodeChar(unsigned short code) const;

protected:
    constexpr IToUnicode() noexcept = default;
    constexpr IToUnicode(const IToUnicode&) noexcept = default;
    IToUnicode& operator=(const IToUnicode&) noexcept = default;
};

// A font encoding: codes to CIDs, glyph names and writing mode besides Unicode.
class CEncoding : public IToUnicode {
public:
    // Codes are their own CIDs (one-byte 0-255 or two-byte 0-65535 to CID 0 onwards).
    virtual bool IsIdentity() const = 0;
    // "WinAnsiEncoding", a CMap name, ...
    virtual const char* GetName() const = 0;
    // 0 horizontal, 1 vertical.
    virtual int GetWMode() const = 0;
    // CID of a one-byte or a two-byte code, or -1.
    virtual int GetCIDFromCode1(unsigned short code) const = 0;
    virtual int GetCIDFromCode2(unsigned short code) const = 0;
    // The code of a CID into code[0..1] (a two-byte code as a 16-bit number, low byte
    // first); the code length 1 or 2, 0 when there is none.
    virtual int GetCodeFromCID(int cid, unsigned char code[2]) const = 0;
    // Chooses the CID-to-Unicode table of a character collection (CMap encodings).
    virtual void SetUnicodeTable(const char* ordering) = 0;
    // The name of that table, "Identity" when none.
    virtual const char* GetOrdering() const = 0;
    // Bytes per code: 1, 2, or 0 when mixed or unknown.
    virtual int GetCodeLength() const = 0;
    // The code of a glyph name, or -1.
    virtual int GetCodeFromGlyphName(const char* name) const = 0;
    virtual const char* GetGlyphName(int code) const = 0;
    // The 256 glyph names by code.
    virtual const char* const* GetGlyphNames() const = 0;
    // Size of the code or CID space the encoding covers.
    virtual int GetCIDCount() const = 0;

    // A new encoding owned by the caller. isCMap false: "MacRomanEncoding",
    // "WinAnsiEncoding", "MacExpertEncoding", "SymbolEncoding", "ZapfDingbatsEncoding"
    // and "PDFDocEncoding" (compared whole, byte for byte) give that encoding; any
    // other name and null give a CStandardEncoding. isCMap true: a CMap encoding of
    // that name, made by the CMap factory the CMap layer installs (cmapfactory.h);
    // without it, null (traced).
    static CEncoding* Create(const char* name, bool isCMap);

    // Defined by the font layer (text/fonts), which their callers link. The encoding of a
    // font's /Encoding value (a name through Create, without isCMap only the names viewers
    // know: StandardEncoding, MacRomanEncoding, MacExpertEncoding, WinAnsiEncoding; with
    // isCMap a CMap stream as an embedded CMap, otherwise a dictionary as a differences
    // encoding), or null, which the font reads as its built-in encoding; and the built-in
    // encoding of a font (never null).
    static CEncoding* CreateFromObject(CObject* object, CFont* font, bool isCMap);
    static CEncoding* CreateIntrinsic(CFont* font);

    // The code of a Unicode value in any code-to-Unicode object, with fall-backs:
    // the exact code; for U+00A0 the code of U+0020 and for U+00AD that of U+002D;
    // for U+0020 to U+00FF the code of the symbol-font value U+F000 + u. -1 when all
    // fail, when the encoding is null and for values beyond U+FFFF.
    static int GetCodeFromUnicode(const IToUnicode* encoding, unsigned int unicode);

protected:
    constexpr CEncoding() noexcept = default;
    constexpr CEncoding(const CEncoding&) noexcept = default;
    CEncoding& operator=(const CEncoding&) noexcept = default;
};

namespace Detail {

// Stable bottom-up merge sort of n elements (tmp has room for n), usable in constant
// evaluation.
template <class T, class Less> constexpr void StableSort(T* a, T* tmp, int n, Less less) {
    for (int width = 1; width < n; width *= 2) {
        for (int lo = 0; lo < n; lo += 2 * width) {
            const int mid = lo + width < n ? lo + width : n;
            const int hi = lo + 2 * width < n ? lo + 2 * width : n;
            int i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                tmp[k++] = less(a[j], a[i]) ? a[j++] : a[i++];
            while (i < mid)
                tmp[k++] = a[i++];
            while (j < hi)
                tmp[k++] = a[j++];
        }
        for (int i = 0; i < n; ++i)
            a[i] = tmp[i];
    }
}

} // namespace Detail

// An 8-bit encoding: a glyph name and a Unicode value per code, with an index of names
// (sorted by name, each name once with its lowest code) and an index of Unicode values
// (sorted by value, each value once with its lowest code). Both indexes hold codes only:
// the key of an entry is the name or value of its code. The lookups are binary searches
// over these fixed arrays; nothing allocates after construction.
class CSimpleEncoding : public CEncoding {
public:
    bool HasMappings() const override { return true; }
    // Looks at the low 8 bits of the code.
    int GetUnicode(unsigned short code, unsigned short* out, int capacity) const override;
    // Copies min(count, 256) values; always true.
    bool GetUnicodeTable(int* table, int count) const override;
    // Each non-zero Unicode value counts as a range of one value.
    void GetUnicodeRangeBits(unsigned int bits[4]) const override;
    int GetCode(unsigned short unicode) const override { return FindCode(unicode); }

    bool IsIdentity() const override { return true; }
    int GetWMode() const override { return 0; }
    int GetCIDFromCode1(unsigned short code) const override { return code; }
    int GetCIDFromCode2(unsigned short code) const override { return code; }
    // Writes the low byte of the CID; always 1.
    int GetCodeFromCID(int cid, unsigned char code[2]) const override;
    void SetUnicodeTable(const char*) override {}
    const char* GetOrdering() const override { return "Identity"; }
    int GetCodeLength() const override { return 1; }
    // A null name answers 0; ".notdef" answers 0 when the index build saw it at any code;
    // otherwise the code of the name index, or -1.
    int GetCodeFromGlyphName(const char* name) const override;
    // The name of the low 8 bits of the code; never null for the standard encodings.
    const char* GetGlyphName(int code) const override { return m_aGlyphNames[code & 0xFF]; }
    const char* const* GetGlyphNames() const override { return m_aGlyphNames; }
    int GetCIDCount() const override { return 256; }

    // The Unicode value of the low 8 bits of a code; false when it is 0.
    bool GetUnicode(int code, unsigned short& unicode) const {
        unicode = m_aUnicodes[code & 0xFF];
        return unicode != 0;
    }
    // Binary search of the Unicode index: the code with exactly that value, or -1.
    int FindCode(unsigned short unicode) const;

    // Builds both indexes from the 256 names and values (null names count as empty):
    // each name keeps one code, its lowest preferred code when preferred (256 flags) marks
    // any code of that name, else its lowest code; ".notdef" answers 0 and empty names are
    // left out. Each Unicode value (0 too) keeps a code by the same rule. The names and
    // values of the codes the indexes keep must not change afterwards.
    constexpr void BuildIndexes(const bool* preferred = nullptr) {
        unsigned char codes[256]{};
        unsigned char tmp[256]{};
        // Among equal keys a preferred code sorts first; else the (stable) code order holds.
        auto before = [preferred](unsigned char a, unsigned char b) {
            return preferred != nullptr && preferred[a] && !preferred[b];
        };
        for (int c = 0; c < 256; ++c)
            codes[c] = static_cast<unsigned char>(c);
        Detail::StableSort(codes, tmp, 256, [this, before](unsigned char a, unsigned char b) {
            const int order = CompareGlyphNames(m_aGlyphNames[a], m_aGlyphNames[b]);
            return order < 0 || (order == 0 && before(a, b));
        });
        m_nNameIndexCount = 0;
        m_bNotdef = false;
        const char* last = nullptr;
        for (const unsigned char c : codes) {
            const char* name = m_aGlyphNames[c];
            if (name == nullptr || name[0] == 0)
                continue;
            if (last != nullptr && CompareGlyphNames(last, name) == 0)
                continue;
            last = name;
            if (CompareGlyphNames(name, ".notdef") == 0)
                m_bNotdef = true;
            else
                m_aNameIndex[m_nNameIndexCount++] = c;
        }

        for (int c = 0; c < 256; ++c)
            codes[c] = static_cast<unsigned char>(c);
        Detail::StableSort(codes, tmp, 256, [this, before](unsigned char a, unsigned char b) {
            return m_aUnicodes[a] < m_aUnicodes[b] || (m_aUnicodes[a] == m_aUnicodes[b] && before(a, b));
        });
        m_nUnicodeIndexCount = 0;
        for (int i = 0; i < 256; ++i) {
            if (i > 0 && m_aUnicodes[codes[i]] == m_aUnicodes[codes[i - 1]])
                continue;
            m_aUnicodeIndex[m_nUnicodeIndexCount++] = codes[i];
        }
    }

protected:
    // Every name the glyph list's empty name, every value 0, both indexes empty.
    constexpr CSimpleEncoding() noexcept
        : m_aGlyphNames{}, m_aUnicodes{}, m_aNameIndex{}, m_aUnicodeIndex{}, m_nNameIndexCount(0),
          m_nUnicodeIndexCount(0), m_bNotdef(false) {
        for (const char*& name : m_aGlyphNames)
            name = GetGlyphListEntry(0).m_szName;
    }

    // Sets code c to glyph-list entry glyph (its name and value).
    constexpr void SetGlyph(int c, int glyph) {
        const SGlyphListEntry& entry = GetGlyphListEntry(glyph);
        m_aGlyphNames[c] = entry.m_szName;
        m_aUnicodes[c] = entry.m_nUnicode;
    }
    // Copies name and value of every code from a block of g_encodingTables (read
    // through a pointer parameter, as the glyph list is).
    constexpr void LoadBlock(EEncodingBlock block, const unsigned short (*tables)[256] = g_encodingTables) {
        for (int c = 0; c < 256; ++c)
            SetGlyph(c, tables[block][c]);
    }
    // Appends code to the Unicode index under its present value (when there is room) and
    // sorts the index again; an entry of an equal value stays before it.
    constexpr void AddUnicodeIndexEntry(unsigned char code) {
        if (m_nUnicodeIndexCount >= 256)
            return;
        m_aUnicodeIndex[m_nUnicodeIndexCount++] = code;
        unsigned char tmp[256]{};
        Detail::StableSort(m_aUnicodeIndex, tmp, m_nUnicodeIndexCount, [this](unsigned char a, unsigned char b) {
            return m_aUnicodes[a] < m_aUnicodes[b];
        });
    }
    // Gives every code in [first, last] whose name is (text-)equal to name the name
    // and value of glyph-list entry glyph.
    constexpr void ReplaceGlyph(int first, int last, const char* name, int glyph) {
        for (int c = first; c <= last; ++c) {
            if (CompareGlyphNames(m_aGlyphNames[c], name) == 0)
                SetGlyph(c, glyph);
        }
    }

    // Glyph names per code; in the standard encodings they point into the glyph list
    // (not owned).
    const char* m_aGlyphNames[256];
    // Unicode value per code, 0 where the code has none.
    unsigned short m_aUnicodes[256];
    // Codes sorted by m_aGlyphNames[code], each name once (".notdef" is m_bNotdef).
    unsigned char m_aNameIndex[256];
    // Codes sorted by m_aUnicodes[code].
    unsigned char m_aUnicodeIndex[256];
    unsigned short m_nNameIndexCount;
    unsigned short m_nUnicodeIndexCount;
    // ".notdef" was a name of some code at the index build.
    bool m_bNotdef;
};

class CStandardEncoding : public CSimpleEncoding {
public:
    constexpr CStandardEncoding() {
        LoadBlock(eEncodingBlockStandard);
        BuildIndexes();
    }
    const char* GetName() const override { return "StandardEncoding"; }
};

class CMacExpertEncoding : public CSimpleEncoding {
public:
    constexpr CMacExpertEncoding() {
        LoadBlock(eEncodingBlockMacExpert);
        BuildIndexes();
    }
    const char* GetName() const override { return "MacExpertEncoding"; }
};

class CPDFDocEncoding : public CSimpleEncoding {
public:
    constexpr CPDFDocEncoding() {
        LoadBlock(eEncodingBlockPDFDoc);
        BuildIndexes();
    }
    const char* GetName() const override { return "PDFDocEncoding"; }
};

class CSymbolEncoding : public CSimpleEncoding {
public:
    constexpr CSymbolEncoding() {
        LoadBlock(eEncodingBlockSymbol);
        BuildIndexes();
    }
    const char* GetName() const override { return "SymbolEncoding"; }
};

class CZapfDingbatsEncoding : public CSimpleEncoding {
public:
    constexpr CZapfDingbatsEncoding() {
        LoadBlock(eEncodingBlockZapfDingbats);
        BuildIndexes();
    }
    const char* GetName() const override { return "ZapfDingbatsEncoding"; }
};

// WinAnsiEncoding: the bullet codes 0x7F, 0x81, 0x8D, 0x8F, 0x90 and 0x9D decode to
// U+2022, but U+2022 and "bullet" encode to 0x95 alone; "space" and "hyphen" encode to
// 0x20 and 0x2D, while U+00A0 and U+00AD encode to 0xA0 and 0xAD.
class CWinAnsiEncoding : public CSimpleEncoding {
public:
    constexpr CWinAnsiEncoding() {
        const int notdef = 1;
        const int bullet = FindGlyphIndex("bullet");
        LoadBlock(eEncodingBlockWinAnsi);
        // Only the own bullet code takes part in the index build.
        ReplaceGlyph(0x20, 0xFF, "bullet", notdef);
        SetGlyph(0x95, bullet);
        SetGlyph(0xA0, notdef);
        SetGlyph(0xAD, notdef);
        BuildIndexes();
        // Then every free code shows a bullet.
        for (int c = 0x20; c <= 0xFF; ++c) {
            if (m_aGlyphNames[c][0] == 0 || CompareGlyphNames(m_aGlyphNames[c], ".notdef") == 0)
                SetGlyph(c, bullet);
        }
        m_aGlyphNames[0xA0] = GetGlyphListEntry(FindGlyphIndex("space")).m_szName;
        m_aUnicodes[0xA0] = 0x00A0;
        m_aGlyphNames[0xAD] = GetGlyphListEntry(FindGlyphIndex("hyphen")).m_szName;
        m_aUnicodes[0xAD] = 0x00AD;
        AddUnicodeIndexEntry(0xAD);
        AddUnicodeIndexEntry(0xA0);
    }
    const char* GetName() const override { return "WinAnsiEncoding"; }
};

// MacRomanEncoding: 0xCA decodes to U+00A0 and U+00A0 encodes to 0xCA, while "space"
// encodes to 0x20.
class CMacRomanEncoding : public CSimpleEncoding {
public:
    constexpr CMacRomanEncoding() {
        LoadBlock(eEncodingBlockMacRoman);
        SetGlyph(0xCA, 1); // ".notdef" for the index build
        BuildIndexes();
        m_aGlyphNames[0xCA] = GetGlyphListEntry(FindGlyphIndex("space")).m_szName;
        m_aUnicodes[0xCA] = 0x00A0;
        AddUnicodeIndexEntry(0xCA);
    }
    const char* GetName() const override { return "MacRomanEncoding"; }
};

// The program-wide encodings: constant-initialised (ready before any static
// initialiser runs), never changed, shared by all code without locking.
extern const CWinAnsiEncoding g_winAnsiEncoding;
extern const CMacRomanEncoding g_macRomanEncoding;
extern const CPDFDocEncoding g_pdfDocEncoding;
extern const CStandardEncoding g_standardEncoding;
extern const CMacExpertEncoding g_macExpertEncoding;
extern const CSymbolEncoding g_symbolEncoding;
extern const CZapfDingbatsEncoding g_zapfDingbatsEncoding;

} // namespace PDF
