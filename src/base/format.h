// Formatting and scanning of numbers and UTF-16 texts.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace BSE {

// printf-style formatting into a UTF-16 buffer of size units. "%s" takes a
// UTF-16 text, "%S" an 8-bit text (each byte widened); a null text writes
// nothing. "%d %i %u %x %X %o %c %f %e %g %p %%" with the flags, widths ("*"
// too), precisions and length modifiers (hh h l ll z L) of C; "%c" writes one
// UTF-16 unit; widths and precisions above 4096 count as 4096. Backslash
// escapes in the format (\n \r \t \b \f \a \\ and up to three octal digits)
// are interpreted.
// Answers the units written (terminator excluded). When the text does not fit,
// size - 1 units and the terminator are written and the answer is size. A null
// buffer, a size of 0, a null format or an unknown conversion answer -1 (the
// buffer, when there is one, is terminated after what was written).
int SPrintfU16(unsigned short* buffer, std::size_t size, const unsigned short* format, ...);
int VSPrintfU16(unsigned short* buffer, std::size_t size, const unsigned short* format, va_list args);

// scanf-style reading of a UTF-16 text. Conversions: "%d %i %u %x %X %o" (with
// hh h l ll z j), "%f %e %g" (float, with l: double, L: long double), "%c" (one
// unit into an unsigned short), "%s" (units into an unsigned short buffer, only
// with a width, which counts the terminator-free units), "%n", "%%"; "*"
// suppresses the assignment. Whitespace in the format matches any whitespace.
// Answers the number of assigned conversions (0 for a null text or format).
int SScanfU16(const unsigned short* text, const unsigned short* format, ...);

// Writes the value in decimal at the end of buffer (size bytes, terminator
// included) and answers the start of the text. Null for a null buffer or size 0;
// the empty text at the end of the buffer when the digits do not fit.
char* FormatInteger(std::int64_t value, char* buffer, std::size_t size);

// Writes the value as decimal UTF-16 digits at the end of buffer (size units,
// terminator included) and answers the start of the digits; same rules as
// FormatInteger.
unsigned short* FormatUnsignedU16(std::uint64_t value, unsigned short* buffer, std::size_t size);

// Reads an optionally negative decimal integer, or a hexadecimal one after
// "0x" / "0X", from the start of a UTF-16 text; 0 when the text does not start
// with a digit (after the sign). Values beyond the range saturate.
std::int64_t ParseIntegerU16(const unsigned short* text);

// Writes x in plain decimal notation (never an exponent) into buffer (size
// bytes) and answers buffer. significant: the significant digits (0 or below:
// 12); decimals: the maximum fractional digits (below 0: no limit).
// Size 0 or no buffer writes nothing (null is answered), size 1 the empty text.
// 0, NaN and |x| < 1.175e-38 give "0"; |x| beyond 3.403e38 is clamped to
// 3.403e38. With e = floor(log10 |x|): for e > 14 the first 15 significant
// digits are kept and zeros follow; for 12 <= e <= 14 x is rounded to an
// integer; otherwise the last kept digit is c = significant - 1 when
// 0 < significant and e < significant, c = e when 0 < significant <= e, and
// c = 11 when significant <= 0 or the first rule gives 12 or more; decimals
// >= 0 lower c to e + decimals, and a negative c gives "0". |x| * 10^(c - e) is
// rounded half away from zero. Trailing fractional zeros and a bare point are
// dropped; the text is cut at size - 1 characters.
char* FormatReal(char* buffer, std::size_t size, int significant, int decimals, double x);

// The shortest such text with at most 14 significant digits at every magnitude,
// no limit on decimals (same zero, tiny-value and clamping rules).
char* FormatReal(char* buffer, std::size_t size, double x);

// The shortest text that reads back as x itself: the fewest significant digits
// whose nearest double is x (with a correctly rounding reader), written without
// an exponent, an integral value without a point (one beyond the 32-bit integers with
// ".0", so that it reads as a real, not as an integer out of range). Same zero, tiny-value and
// clamping rules as above (a negative zero gives "0"); the text is cut at
// size - 1 characters (at most 60 are written).
char* FormatRealExact(char* buffer, std::size_t size, double x);

// x rounded to digits significant decimal digits (1 to 17; others count as the nearest), the
// double a correctly rounding reader takes for that text.
double RoundToSignificant(double x, int digits);

// The digits of a number's shortest text that reads back as it (one std::to_chars without a
// precision), from which the number rounded to fewer significant digits is formed without
// writing and reading text again: Rounded(k) is RoundToSignificant(x, k) for every k.
class CShortestDigits {
public:
    explicit CShortestDigits(double x);

    // The significant digits of the shortest text; 0 for zero and a number that is not finite.
    int GetCount() const { return m_nCount; }
    // Those digits (GetCount() of them, no zero byte after them), the first of weight
    // 10^GetExponent().
    const char* GetDigits() const { return m_digits; }
    int GetExponent() const { return m_nExponent; }
    // x rounded to k significant digits; x itself from GetCount() digits on.
    double Rounded(int k) const;

private:
    double m_x;
    int m_nCount = 0;
    int m_nExponent = 0; // the weight of the first digit is 10^m_nExponent
    char m_digits[20];
};

} // namespace BSE
