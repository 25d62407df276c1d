// Guessed Unicode values for fonts whose own mapping gives nothing for some codes: from glyph
// names (C65, G41, uni20AC, names of the glyph list and names made of them such as f_f_i and
// one.oldstyle), from an installed font of the same name, from the embedded program's own
// Unicode map, and finally private-use values (U+E000 + CID for Identity-encoded composite
// fonts, U+F000 + code for simple fonts). The font's own mapping answers first; a value of it
// that is no text (U+0000, a byte-order mark, a non-character, a lone surrogate) gives way to a
// guessed character, never to a private-use fill.
#pragma once

#include "base/string.h"
#include "text/cmaps/tounicode.h"

namespace BSE {
class CHashFunction;
}

namespace PDF {

class CEncoding;
class CFont;
class CFontProgram;

class CToUnicodeGuesser : public CToUnicode {
public:
    // The font's own mapping (not owned, may be null) and its encoding as the base.
    CToUnicodeGuesser(const IToUnicode* pInner, const IToUnicode* pBase);
    ~CToUnicodeGuesser() override = default;

    bool HasMappings() const override;
    int GetUnicode(unsigned short code, unsigned short* out, int capacity) const override;
    bool GetUnicodeTable(int* table, int count) const override;
    void GetUnicodeRangeBits(unsigned int bits[4]) const override;
    int GetCode(unsigned short unicode) const override;

    // The guessing steps; each answers whether it could run.
    bool GuessFromGlyphNames(const CEncoding* pEncoding, bool bSymbolic);
    bool GuessFromInstalledFont(CFont* pFont, bool bMatchOutlines);
    // The value the font's own program gives the glyph of each code (its Unicode character map
    // read backwards), where that is a real character: neither a control nor private use.
    bool GuessFromEmbeddedProgram(CFont* pFont);
    void FillPrivateUseCID();
    void FillPrivateUseCode();

    const IToUnicode* GetInner() const { return m_pInner; }
    // Whether the guesser holds values of its own (single characters or texts).
    bool HasGuesses() const { return GetRangeList().GetCount() > 0 || GetStringMappings().GetCount() > 0; }

private:
    void FillPrivateUse(int nCount, unsigned short nBase);
    const IToUnicode* m_pInner;
};

} // namespace PDF
