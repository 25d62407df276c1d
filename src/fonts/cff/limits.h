// The bounds that keep reading, checking and writing a CFF font set finite on any
// input. Each one is named here so that hostile fonts are refused the same way
// everywhere and a test can reach every refusal.
#pragma once

#include <cstdint>

namespace CFF {

// Fonts in one font set: the model has this many slots.
constexpr int kMaxFonts = 16;
// Font DICTs of one CID-keyed font: an FDSelect entry is one byte.
constexpr int kMaxFontDicts = 256;
// Operands on the operand stack of a DICT or a charstring.
constexpr int kMaxOperands = 48;
// Stems declared in one glyph: the hint and counter masks hold 32 bytes.
constexpr int kMaxStems = 256;
// Nesting of subroutine calls (a glyph calling a subroutine is depth 1).
constexpr int kMaxSubrDepth = 10;
// Operators run for one glyph, subroutine bodies included.
constexpr int kMaxGlyphOperators = 1 << 16;
// Operators run by the glyph check of one Read over all glyphs.
constexpr std::int64_t kMaxCheckOperators = std::int64_t(1) << 26;
// Bytes of one INDEX entry, Private DICT or other block read from a font.
constexpr std::int64_t kMaxBlockSize = 65536;

// The integer errors that end a scan (thrown as int, caught by the public operations).
enum EScanError : int {
    eScanStop = 0,         // a callback's stop signal (the width parser)
    eEndOfData = 1,        // end of the data inside an operator or operand
    eStackUnderflow = 2,   // an operator found fewer operands than it takes
    eBadOperand = 3,       // an operand byte the dialect does not know
    eStackOverflow = 4,    // more than kMaxOperands operands
    eBadSubrNumber = 5,    // a subroutine number outside its INDEX
    eTooManyStems = 6,     // more than kMaxStems stems in one glyph
    eSubrTooDeep = 7,      // subroutine calls nested deeper than kMaxSubrDepth
    eTooManyOperators = 8, // more than kMaxGlyphOperators operators in one glyph
};

} // namespace CFF
