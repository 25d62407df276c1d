// Distinct usable Unicode values for the codes of a PDF font, so that a font built for
// installation can map characters to glyphs through its cmap: codes without a usable
// value get one (their glyph list or guessed value, else a private-use value), and of two
// codes drawing different glyphs with one value, one moves to another value. When anything
// changed, the font's ToUnicode mapping is rewritten with the values.
#pragma once

namespace PDF {

class CEncoding;
class CCMapEncoding;
class CToUnicode;
class IFontView;

// Simple fonts: out[code] for the n codes (at most 256 are examined), 0 where none.
void MakeUniqueUnicodes(const CEncoding* encoding, IFontView* font, int* out, int n);
// Composite fonts (nothing without the encoding or for a simple font): out[code] for the
// n codes, 0 where none.
void MakeUniqueCIDUnicodes(const CCMapEncoding* encoding, IFontView* font, int* out, int n);
// Maps the codes first..last to the values from the running value on, then advances the
// running value by their number.
void AddUnicodeRun(unsigned int& unicode, unsigned int first, unsigned int last, CToUnicode* toUnicode);

} // namespace PDF
