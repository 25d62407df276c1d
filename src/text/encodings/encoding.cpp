/*
 * Creates encodings by name and answers lookups between codes, Unicode values and glyph names.
 * CSimpleEncoding reads code to Unicode straight from its arrays, while the reverse lookups search
 * the indexes that BuildIndexes sorted. Those indexes hold codes only, so each step of a search
 * goes through the code to its name or value. GetCodeFromUnicode puts fall-backs on top of the
 * exact lookup of any IToUnicode.
 */
#include "text/encodings/encoding.h"

#include <cstring>

#include "base/text.h"
#include "base/trace.h"
#include "text/encodings/cmapfactory.h"

namespace PDF {

void AddUnicodeRangeBits(unsigned int first, unsigned int last, unsigned int bits[4]) {
    for (const SUnicodeRange& row : g_unicodeRanges) {
        // Only the two ends are tested, so a caller with a long range must split it to get the
        // rows in between.
        if ((first >= row.m_nFirst && first <= row.m_nLast) || (last >= row.m_nFirst && last <= row.m_nLast))
            bits[row.m_nBit / 32] |= 1u << (row.m_nBit % 32);
    }
}

IToUnicode::~IToUnicode() = default;

unsigned int IToUnicode::GetUnicodeChar(unsigned short code) const {
    // Room for three units keeps a text of three from being cut to two and passing for a surrogate
    // pair.
    unsigned short units[3] = {0, 0, 0};
    const int n = GetUnicode(code, units, 3);
    if (n == 1)
        return units[0];
    if (n == 2 && units[0] >= 0xD800 && units[0] <= 0xDBFF && units[1] >= 0xDC00 && units[1] <= 0xDFFF) {
        wchar_t wide[2] = {0, 0};
        // D83D DE00 gives the one value 0x1F600.
        if (BSE::Utf16ToWide(units, 2, wide, 2) == 1)
            return static_cast<unsigned int>(wide[0]);
    }
    return 0;
}

CEncoding* CEncoding::Create(const char* name, bool isCMap) {
    if (isCMap) {
        // CMap encodings come from the CMap layer, which installs its factory at
        // start-up; without it a CMap name answers null.
        if (const PFNCreateCMapEncoding factory = GetCMapEncodingFactory())
            return factory(name);
        BSE_TRACE("E", "Font Encoding", "CMap encoding %s is not available.", name ? name : "Identity-H");
        return nullptr;
    }
    if (name != nullptr) {
        if (std::strcmp(name, "MacRomanEncoding") == 0)
            return new CMacRomanEncoding();
        if (std::strcmp(name, "WinAnsiEncoding") == 0)
            return new CWinAnsiEncoding();
        if (std::strcmp(name, "MacExpertEncoding") == 0)
            return new CMacExpertEncoding();
        if (std::strcmp(name, "SymbolEncoding") == 0)
            return new CSymbolEncoding();
        if (std::strcmp(name, "ZapfDingbatsEncoding") == 0)
            return new CZapfDingbatsEncoding();
        if (std::strcmp(name, "PDFDocEncoding") == 0)
            return new CPDFDocEncoding();
    }
    return new CStandardEncoding();
}

int CEncoding::GetCodeFromUnicode(const IToUnicode* encoding, unsigned int unicode) {
    if (encoding == nullptr || unicode > 0xFFFF)
        return -1;
    const unsigned short u = static_cast<unsigned short>(unicode);
    int code = encoding->GetCode(u);
    if (code != -1)
        return code;
    // If the space or hyphen is missing too, the search goes on to the symbol value, here U+F0A0
    // or U+F0AD.
    if (u == 0x00A0 || u == 0x00AD) {
        code = encoding->GetCode(u == 0x00A0 ? 0x0020 : 0x002D);
        if (code != -1)
            return code;
    }
    if (u >= 0x0020 && u <= 0x00FF)
        return encoding->GetCode(static_cast<unsigned short>(0xF000 + u));
    return -1;
}

int CSimpleEncoding::GetUnicode(unsigned short code, unsigned short* out, int capacity) const {
    const unsigned short u = m_aUnicodes[code & 0xFF];
    if (u == 0)
        return 0;
    // The result is 1 even when nothing can be stored, so a caller can ask whether a code has a
    // value without a buffer.
    if (capacity > 0 && out != nullptr)
        out[0] = u;
    return 1;
}

bool CSimpleEncoding::GetUnicodeTable(int* table, int count) const {
    if (table == nullptr)
        return true;
    // Elements of table from 256 on are left untouched.
    const int n = count < 256 ? count : 256;
    for (int c = 0; c < n; ++c)
        table[c] = m_aUnicodes[c];
    return true;
}

void CSimpleEncoding::GetUnicodeRangeBits(unsigned int bits[4]) const {
    bits[0] = bits[1] = bits[2] = bits[3] = 0;
    for (unsigned short u : m_aUnicodes) {
        if (u != 0)
            AddUnicodeRangeBits(u, u, bits);
    }
}

int CSimpleEncoding::FindCode(unsigned short unicode) const {
    int lo = 0;
    int hi = m_nUnicodeIndexCount;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const unsigned char code = m_aUnicodeIndex[mid];
        const unsigned short v = m_aUnicodes[code];
        if (v == unicode)
            return code;
        if (v < unicode)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

int CSimpleEncoding::GetCodeFromCID(int cid, unsigned char code[2]) const {
    // Only code[0] is written; code[1] keeps what the caller had in it.
    if (code != nullptr)
        code[0] = static_cast<unsigned char>(cid & 0xFF);
    return 1;
}

int CSimpleEncoding::GetCodeFromGlyphName(const char* name) const {
    if (name == nullptr)
        return 0;
    // The index leaves ".notdef" out, so the flag from the index build answers for it.
    if (CompareGlyphNames(name, ".notdef") == 0)
        return m_bNotdef ? 0 : -1;
    int lo = 0;
    int hi = m_nNameIndexCount;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const unsigned char code = m_aNameIndex[mid];
        // Must be the same comparison that BuildIndexes sorts by, or the search would miss names.
        const int c = CompareGlyphNames(m_aGlyphNames[code], name);
        if (c == 0)
            return code;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

} // namespace PDF
