/*
 * Formats and scans UTF-16 text in the manner of printf and scanf, and converts integers and reals
 * to and from text. The formatter parses the conversions itself, lets the C library print numbers
 * as narrow characters and widens them into a bounded output; the scanner goes the other way and
 * narrows units for the strto* functions. One real formatter scales by a power of ten and rounds
 * to an integer, while the exact one lays out the shortest digits that read back as the same
 * double. The integer formatters fill the caller's buffer from its end, so the result is the
 * returned pointer and not the buffer. The functions share no state beyond constant tables of
 * powers of ten.
 */
#include "base/format.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/memory.h"

namespace BSE {

namespace {

// ---- output of the UTF-16 formatter

class COutput {
public:
    // The buffer must hold at least one unit, because Finish and Fail write the terminator without
    // a check. VSPrintfU16 turns size 0 away before it constructs this.
    COutput(unsigned short* buffer, std::size_t size) : m_pBuffer(buffer), m_nSize(size) {}

    // Takes a unit only while a place is left for the terminator: with size 4 three units fit, and
    // the fourth is dropped and sets the overflow flag, which stays set.
    void Put(unsigned short unit) {
        if (m_nCount + 1 < m_nSize)
            m_pBuffer[m_nCount++] = unit;
        else
            m_bOverflow = true;
    }
    // Ends at the first dropped unit, so wide padding costs nothing once the buffer is full.
    void PutRepeated(unsigned short unit, std::size_t n) {
        for (std::size_t i = 0; i < n && !m_bOverflow; ++i)
            Put(unit);
    }
    void PutNarrow(const char* text, std::size_t n) {
        for (std::size_t i = 0; i < n && !m_bOverflow; ++i)
            Put(static_cast<unsigned char>(text[i]));
    }
    // Answers the length without the terminator, or the buffer size when something was dropped. A
    // result equal to size therefore means cut text; unlike snprintf it does not tell how much
    // room was needed.
    int Finish() {
        m_pBuffer[m_nCount] = 0;
        std::size_t r = m_bOverflow ? m_nSize : m_nCount;
        return r > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(r);
    }
    // The units written before the failure stay in the buffer and are terminated, so the caller
    // can still read them.
    int Fail() {
        m_pBuffer[m_nCount] = 0;
        return -1;
    }
    bool Full() const { return m_bOverflow; }

private:
    unsigned short* m_pBuffer;
    std::size_t m_nSize;
    std::size_t m_nCount = 0;
    bool m_bOverflow = false;
};

bool IsOctal(unsigned short u) {
    return u >= '0' && u <= '7';
}
bool IsDigit(unsigned short u) {
    return u >= '0' && u <= '9';
}
bool IsSpace(unsigned short u) {
    return u == ' ' || (u >= 9 && u <= 13);
}

// A parsed conversion specification.
struct SSpec {
    // Kept apart from the other flags because a negative '*' width sets it too; PutNumber hands it
    // on as a negative width.
    bool m_bLeft = false;
    char m_aFlags[8] = {};
    int m_nFlags = 0;
    int m_nWidth = -1;
    // Here -1 means not given, which differs from 0: "%.0s" writes nothing, while "%s" writes the
    // whole text.
    int m_nPrecision = -1;
    char m_aLength[3] = {};
    unsigned short m_nConversion = 0;
};

// Formats one numeric conversion through the C library and copies it out.
template <class V> void PutNumber(COutput& out, const SSpec& spec, const char* length, char conv, V value) {
    // Holds a rebuilt format such as "%0*.*lld". The longest has a percent sign, 4 flags, a star,
    // ".*", 2 length characters, the conversion and the terminator, 12 characters in all. V must
    // be the type that length and conv stand for, since the value passes through variable
    // arguments.
    char format[32];
    std::size_t n = 0;
    format[n++] = '%';
    for (int i = 0; i < spec.m_nFlags; ++i)
        format[n++] = spec.m_aFlags[i];
    format[n++] = '*';
    // C defines no precision for %p, so it gets a format without one. For the others a precision
    // of -1 can be passed as it is, because a negative '*' precision counts as not given.
    const bool bPrecision = conv != 'p';
    if (bPrecision) {
        format[n++] = '.';
        format[n++] = '*';
    }
    for (const char* l = length; *l; ++l)
        format[n++] = *l;
    format[n++] = conv;
    format[n] = 0;
    int width = spec.m_nWidth < 0 ? 0 : spec.m_nWidth;
    // A negative '*' width means left alignment to the C library, so no '-' flag is needed in the
    // format.
    if (spec.m_bLeft)
        width = -width;
    char small[128];
    int need = bPrecision ? std::snprintf(small, sizeof small, format, width, spec.m_nPrecision, value)
                          : std::snprintf(small, sizeof small, format, width, value);
    if (need < 0)
        return;
    // The count from snprintf leaves out the terminator, so 127 characters still fit and 128 do
    // not. Longer results, possible with a width or precision of up to 4096, are printed a second
    // time into a buffer of the exact size.
    if (static_cast<std::size_t>(need) < sizeof small) {
        out.PutNarrow(small, static_cast<std::size_t>(need));
        return;
    }
    CBuffer<8> big(static_cast<std::size_t>(need) + 1);
    char* text = reinterpret_cast<char*>(big.GetData());
    if (bPrecision)
        std::snprintf(text, big.GetSize(), format, width, spec.m_nPrecision, value);
    else
        std::snprintf(text, big.GetSize(), format, width, value);
    out.PutNarrow(reinterpret_cast<const char*>(big.GetData()), static_cast<std::size_t>(need));
}

// Writes units of a text with width and precision.
template <class U> void PutText(COutput& out, const SSpec& spec, const U* text) {
    // A null text writes nothing at all, not even the padding for the width.
    if (!text)
        return;
    std::size_t n = 0;
    std::size_t limit =
        spec.m_nPrecision < 0 ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(spec.m_nPrecision);
    // The limit is tested before the unit is read, so a text given with a precision needs no
    // terminator within that many units.
    while (n < limit && text[n])
        ++n;
    std::size_t width = spec.m_nWidth < 0 ? 0 : static_cast<std::size_t>(spec.m_nWidth);
    std::size_t pad = width > n ? width - n : 0;
    if (!spec.m_bLeft)
        out.PutRepeated(' ', pad);
    for (std::size_t i = 0; i < n && !out.Full(); ++i) {
        using Unsigned = std::make_unsigned_t<U>;
        // Goes through the unsigned type so that a char is not sign-extended: the byte 0xE9
        // becomes 0x00E9 and not 0xFFE9.
        out.Put(static_cast<unsigned short>(static_cast<Unsigned>(text[i])));
    }
    if (spec.m_bLeft)
        out.PutRepeated(' ', pad);
}

// Widths and precisions are limited, so that no field needs unbounded memory.
constexpr int kMaxField = 4096;

// Reads all the digits but stops adding once the value passes the limit, so v stays at or below
// 40969 and cannot overflow. "99999" is consumed whole and gives 4096; no digits at all give 0,
// which makes "%.d" a precision of 0.
int ReadNumber(const unsigned short*& p) {
    int v = 0;
    while (IsDigit(*p)) {
        if (v <= kMaxField)
            v = v * 10 + (*p - '0');
        ++p;
    }
    return v > kMaxField ? kMaxField : v;
}

} // namespace

int SPrintfU16(unsigned short* buffer, std::size_t size, const unsigned short* format, ...) {
    va_list args;
    va_start(args, format);
    int r = VSPrintfU16(buffer, size, format, args);
    va_end(args);
    return r;
}

// Walks the format once and stops at the first unit that does not fit. Answers -1 for a null or
// empty buffer, a null format, a format that ends inside a conversion, and an unknown conversion
// or length. Backslash escapes in the format are resolved here at run time, beyond what the
// compiler does with a literal.
int VSPrintfU16(unsigned short* buffer, std::size_t size, const unsigned short* format, va_list args) {
    if (!buffer || size == 0)
        return -1;
    COutput out(buffer, size);
    if (!format)
        return out.Fail();
    const unsigned short* p = format;
    while (*p && !out.Full()) {
        unsigned short u = *p++;
        if (u == '\\') {
            unsigned short e = *p;
            switch (e) {
            case 'n':
                out.Put('\n');
                ++p;
                continue;
            case 'r':
                out.Put('\r');
                ++p;
                continue;
            case 't':
                out.Put('\t');
                ++p;
                continue;
            case 'b':
                out.Put('\b');
                ++p;
                continue;
            case 'f':
                out.Put('\f');
                ++p;
                continue;
            case 'a':
                out.Put('\a');
                ++p;
                continue;
            case '\\':
                out.Put('\\');
                ++p;
                continue;
            default:
                // Up to three octal digits form one unit: \101 gives 65, and the largest, \777,
                // gives 511. For an unknown escape only the backslash is written and p stays, so
                // the next unit is handled as usual; a backslash at the end of the format thus
                // does not step over the terminator.
                if (IsOctal(e)) {
                    unsigned v = 0;
                    for (int i = 0; i < 3 && IsOctal(*p); ++i)
                        v = v * 8 + (*p++ - '0');
                    out.Put(static_cast<unsigned short>(v));
                } else {
                    out.Put('\\');
                }
                continue;
            }
        }
        if (u != '%') {
            out.Put(u);
            continue;
        }
        SSpec spec;
        for (;; ++p) {
            unsigned short f = *p;
            if (f == '-' || f == '+' || f == ' ' || f == '#' || f == '0') {
                // Flags may come in any order and number. At most four besides '-' are kept and
                // further ones are dropped, which bounds the format that PutNumber builds.
                if (f == '-')
                    spec.m_bLeft = true;
                else if (spec.m_nFlags < 4)
                    spec.m_aFlags[spec.m_nFlags++] = static_cast<char>(f);
            } else {
                break;
            }
        }
        if (*p == '*') {
            ++p;
            int w = va_arg(args, int);
            if (w < 0) {
                spec.m_bLeft = true;
                // INT_MIN has no positive counterpart in an int, so it becomes INT_MAX and then
                // falls to the field limit like any other large width.
                w = w == INT_MIN ? INT_MAX : -w;
            }
            spec.m_nWidth = w > kMaxField ? kMaxField : w;
        } else if (IsDigit(*p)) {
            spec.m_nWidth = ReadNumber(p);
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                ++p;
                int prec = va_arg(args, int);
                // A negative precision argument counts as not given, as in C.
                spec.m_nPrecision = prec < 0 ? -1 : prec > kMaxField ? kMaxField : prec;
            } else {
                spec.m_nPrecision = ReadNumber(p);
            }
        }
        int nLength = 0;
        while ((*p == 'h' || *p == 'l' || *p == 'L' || *p == 'z' || *p == 'j' || *p == 't') && nLength < 2)
            spec.m_aLength[nLength++] = static_cast<char>(*p++);
        spec.m_aLength[nLength] = 0;
        const char* len = spec.m_aLength;
        unsigned short conv = *p;
        // The format ended inside the conversion. The test comes before the step forward, so p
        // never passes the terminator.
        if (!conv)
            return out.Fail();
        ++p;
        switch (conv) {
        case '%':
            out.Put('%');
            break;
        case 'd':
        case 'i':
            // The type read from args must match what the caller passed, or the arguments after it
            // are read wrongly. A short or char arrives promoted to int and is cut down
            // afterwards: 70000 with "%hd" prints 4464. A length pair that is not listed, such as
            // "lh", fails without taking an argument.
            if (!std::strcmp(len, "ll") || !std::strcmp(len, "j"))
                PutNumber(out, spec, "ll", 'd', va_arg(args, long long));
            else if (!std::strcmp(len, "l") || !std::strcmp(len, "z") || !std::strcmp(len, "t"))
                PutNumber(out, spec, "l", 'd', va_arg(args, long));
            else if (!std::strcmp(len, "h"))
                PutNumber(out, spec, "", 'd', static_cast<int>(static_cast<short>(va_arg(args, int))));
            else if (!std::strcmp(len, "hh"))
                PutNumber(out, spec, "", 'd', static_cast<int>(static_cast<signed char>(va_arg(args, int))));
            else if (!*len)
                PutNumber(out, spec, "", 'd', va_arg(args, int));
            else
                return out.Fail();
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            char c = static_cast<char>(conv);
            if (!std::strcmp(len, "ll") || !std::strcmp(len, "j"))
                PutNumber(out, spec, "ll", c, va_arg(args, unsigned long long));
            else if (!std::strcmp(len, "l") || !std::strcmp(len, "z") || !std::strcmp(len, "t"))
                PutNumber(out, spec, "l", c, va_arg(args, unsigned long));
            else if (!std::strcmp(len, "h"))
                PutNumber(out, spec, "", c,
                          static_cast<unsigned>(static_cast<unsigned short>(va_arg(args, unsigned))));
            else if (!std::strcmp(len, "hh"))
                PutNumber(out, spec, "", c,
                          static_cast<unsigned>(static_cast<unsigned char>(va_arg(args, unsigned))));
            else if (!*len)
                PutNumber(out, spec, "", c, va_arg(args, unsigned));
            else
                return out.Fail();
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            // A float arrives promoted to double, so no length and "l" read the same type.
            if (!std::strcmp(len, "L"))
                PutNumber(out, spec, "L", static_cast<char>(conv), va_arg(args, long double));
            else if (!*len || !std::strcmp(len, "l"))
                PutNumber(out, spec, "", static_cast<char>(conv), va_arg(args, double));
            else
                return out.Fail();
            break;
        case 'p': {
            // Only width and alignment carry over, since the other flags and a precision have no
            // defined meaning for %p in C.
            SSpec plain = spec;
            plain.m_nPrecision = -1;
            plain.m_nFlags = 0;
            PutNumber(out, plain, "", 'p', va_arg(args, void*));
            break;
        }
        case 'c': {
            unsigned short unit[2] = {static_cast<unsigned short>(va_arg(args, int)), 0};
            SSpec one = spec;
            one.m_nPrecision = -1;
            // PutText would take a zero unit as the end of the text, so this case does its own
            // padding: width 5 gives 4 blanks and the zero unit. A caller may therefore find zero
            // units inside the result and should go by the returned length.
            if (unit[0] == 0) {
                // A zero unit is written, padded like any other character.
                std::size_t width = spec.m_nWidth > 1 ? static_cast<std::size_t>(spec.m_nWidth) - 1 : 0;
                if (!spec.m_bLeft)
                    out.PutRepeated(' ', width);
                out.Put(0);
                if (spec.m_bLeft)
                    out.PutRepeated(' ', width);
            } else {
                PutText(out, one, unit);
            }
            break;
        }
        case 's':
            // Here 's' takes UTF-16 text and 'S' narrow text; the length modifiers are parsed but
            // have no effect on either.
            PutText(out, spec, va_arg(args, const unsigned short*));
            break;
        case 'S':
            PutText(out, spec, va_arg(args, const char*));
            break;
        default:
            return out.Fail();
        }
    }
    return out.Finish();
}

// ---- scanning

namespace {

// Copies up to limit ASCII non-space units into a narrow buffer for strto*.
std::size_t Narrow(const unsigned short* p, std::size_t limit, char* out, std::size_t size) {
    std::size_t n = 0;
    // One unit gives one character, so an offset in the copy is also an offset in the text.
    // SScanfU16 relies on this when it moves on by what strto* consumed. A unit outside ASCII ends
    // the number.
    while (n < limit && n + 1 < size && p[n] > ' ' && p[n] < 0x7F) {
        out[n] = static_cast<char>(p[n]);
        ++n;
    }
    out[n] = 0;
    return n;
}

} // namespace

// Answers the number of values stored and stops at the first mismatch; values stored before it
// stay. Suppressed conversions and %n do not count.
int SScanfU16(const unsigned short* text, const unsigned short* format, ...) {
    if (!text || !format)
        return 0;
    va_list args;
    va_start(args, format);
    int assigned = 0;
    const unsigned short* s = text;
    const unsigned short* f = format;
    // A break inside the switch leaves only the switch, so failing conversions clear this flag to
    // end the loop as well.
    bool ok = true;
    while (*f && ok) {
        if (IsSpace(*f)) {
            while (IsSpace(*f))
                ++f;
            while (IsSpace(*s))
                ++s;
            continue;
        }
        // A literal must match the text exactly. Only "%%" first skips white space in the text; an
        // ordinary literal does not.
        if (*f != '%' || f[1] == '%') {
            if (*f == '%') {
                ++f;
                while (IsSpace(*s))
                    ++s;
            }
            if (*s != *f)
                break;
            ++s;
            ++f;
            continue;
        }
        ++f;
        bool bSuppress = false;
        if (*f == '*') {
            bSuppress = true;
            ++f;
        }
        std::size_t width = static_cast<std::size_t>(-1);
        if (IsDigit(*f)) {
            width = 0;
            while (IsDigit(*f)) {
                // Further digits are consumed but no longer added, which keeps the width below a
                // million. An explicit width of 0 ends the scan.
                if (width < 100000)
                    width = width * 10 + (*f - '0');
                ++f;
            }
            if (width == 0)
                break;
        }
        char len[3] = {};
        int nLength = 0;
        while ((*f == 'h' || *f == 'l' || *f == 'L' || *f == 'z' || *f == 'j' || *f == 't') && nLength < 2)
            len[nLength++] = static_cast<char>(*f++);
        unsigned short conv = *f;
        if (!conv)
            break;
        ++f;
        switch (conv) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            while (IsSpace(*s))
                ++s;
            char digits[256];
            std::size_t n = Narrow(s, width, digits, sizeof digits);
            // Base 0 lets strtoll choose by the prefix, so "%i" reads 0x1F as 31 and 010 as 8,
            // while "%d" reads 010 as 10.
            int base = conv == 'd' || conv == 'u' ? 10 : conv == 'i' ? 0 : conv == 'o' ? 8 : 16;
            char* end = digits;
            errno = 0;
            bool bSigned = conv == 'd' || conv == 'i';
            long long sv = 0;
            unsigned long long uv = 0;
            if (bSigned)
                sv = std::strtoll(digits, &end, base);
            else
                uv = std::strtoull(digits, &end, base);
            std::size_t used = static_cast<std::size_t>(end - digits);
            // Nothing was consumed, as with an empty text or a letter where a digit is due, so the
            // scan ends without taking an argument.
            if (used == 0 || used > n) {
                ok = false;
                break;
            }
            s += used;
            if (bSuppress)
                break;
            // Signed results go through the unsigned type of the target's width, which keeps the
            // low bits: -1 becomes all ones, and 300 with "%hhd" stores 44.
            if (bSigned)
                uv = static_cast<unsigned long long>(sv);
            if (!std::strcmp(len, "hh"))
                *va_arg(args, unsigned char*) = static_cast<unsigned char>(uv);
            else if (!std::strcmp(len, "h"))
                *va_arg(args, unsigned short*) = static_cast<unsigned short>(uv);
            else if (!std::strcmp(len, "l") || !std::strcmp(len, "z") || !std::strcmp(len, "t"))
                *va_arg(args, unsigned long*) = static_cast<unsigned long>(uv);
            else if (!std::strcmp(len, "ll") || !std::strcmp(len, "j"))
                *va_arg(args, unsigned long long*) = uv;
            else if (!*len)
                *va_arg(args, unsigned*) = static_cast<unsigned>(uv);
            else {
                ok = false;
                break;
            }
            ++assigned;
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            while (IsSpace(*s))
                ++s;
            char digits[256];
            std::size_t n = Narrow(s, width, digits, sizeof digits);
            char* end = digits;
            long double v = std::strtold(digits, &end);
            std::size_t used = static_cast<std::size_t>(end - digits);
            if (used == 0 || used > n) {
                ok = false;
                break;
            }
            s += used;
            if (bSuppress)
                break;
            // The default target is a float, as in scanf, and not the double that the same letter
            // means when formatting.
            if (!std::strcmp(len, "l"))
                *va_arg(args, double*) = static_cast<double>(v);
            else if (!std::strcmp(len, "L"))
                *va_arg(args, long double*) = v;
            else if (!*len)
                *va_arg(args, float*) = static_cast<float>(v);
            else {
                ok = false;
                break;
            }
            ++assigned;
            break;
        }
        case 'c': {
            // Copies exactly n units, 1 without a width, with no skipping of white space and no
            // terminator. The target needs room for n units.
            std::size_t n = width == static_cast<std::size_t>(-1) ? 1 : width;
            unsigned short* out = bSuppress ? nullptr : va_arg(args, unsigned short*);
            std::size_t i = 0;
            for (; i < n && s[i]; ++i)
                if (out)
                    out[i] = s[i];
            // The text ended too early: the units already copied stay in the target, but the value
            // is not counted.
            if (i < n) {
                ok = false;
                break;
            }
            s += n;
            if (out)
                ++assigned;
            break;
        }
        case 's': {
            if (width == static_cast<std::size_t>(-1)) {
                ok = false; // unbounded: refused
                break;
            }
            while (IsSpace(*s))
                ++s;
            if (!*s) {
                ok = false;
                break;
            }
            // The target needs room for width + 1 units, the last one for the terminator. The
            // argument is taken only after the text is known to hold something, so a failure
            // leaves the target untouched.
            unsigned short* out = bSuppress ? nullptr : va_arg(args, unsigned short*);
            std::size_t i = 0;
            for (; i < width && s[i] && !IsSpace(s[i]); ++i)
                if (out)
                    out[i] = s[i];
            if (out) {
                out[i] = 0;
                ++assigned;
            }
            s += i;
            break;
        }
        case 'n':
            // Stores how many units of the text have been consumed so far.
            if (!bSuppress)
                *va_arg(args, int*) = static_cast<int>(s - text);
            break;
        default:
            ok = false;
            break;
        }
    }
    va_end(args);
    return assigned;
}

// ---- integers

char* FormatInteger(std::int64_t value, char* buffer, std::size_t size) {
    // Writes the digits backwards and then places them against the end of the buffer. With -42 and
    // size 8 the terminator is at index 7 and the answer points at index 4.
    if (!buffer || size == 0)
        return nullptr;
    char digits[24];
    std::size_t n = 0;
    // Negating in unsigned arithmetic also works for INT64_MIN, whose magnitude 2^63 does not fit
    // an int64_t.
    std::uint64_t mag = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    do {
        digits[n++] = static_cast<char>('0' + mag % 10);
        mag /= 10;
    } while (mag);
    if (value < 0)
        digits[n++] = '-';
    char* end = buffer + size - 1;
    *end = 0;
    // When the number does not fit, the answer is an empty text at the end of the buffer and not
    // cut digits.
    if (n > size - 1)
        return end;
    char* start = end - n;
    for (std::size_t i = 0; i < n; ++i)
        start[i] = digits[n - 1 - i];
    return start;
}

// Works like FormatInteger, including the empty text when there is no room. The largest value has
// 20 digits.
unsigned short* FormatUnsignedU16(std::uint64_t value, unsigned short* buffer, std::size_t size) {
    if (!buffer || size == 0)
        return nullptr;
    unsigned short digits[24];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<unsigned short>('0' + value % 10);
        value /= 10;
    } while (value);
    unsigned short* end = buffer + size - 1;
    *end = 0;
    if (n > size - 1)
        return end;
    unsigned short* start = end - n;
    for (std::size_t i = 0; i < n; ++i)
        start[i] = digits[n - 1 - i];
    return start;
}

// Reads an optional '-' and then decimal digits or 0x with hex digits, up to the first unit that
// is neither. Leading blanks and '+' are not accepted and give 0, as does null; values out of
// range stop at the nearest limit.
std::int64_t ParseIntegerU16(const unsigned short* text) {
    if (!text)
        return 0;
    bool bNegative = false;
    if (*text == '-') {
        bNegative = true;
        ++text;
    }
    if (!IsDigit(*text))
        return 0;
    // The negative side reaches one further, to 2^63.
    std::uint64_t limit = bNegative ? static_cast<std::uint64_t>(INT64_MAX) + 1 : INT64_MAX;
    std::uint64_t v = 0;
    bool bSaturated = false;
    auto add = [&](unsigned base, unsigned digit) {
        if (bSaturated)
            return;
        // Tests for overflow before it can happen. With the limit 9223372036854775807 and v =
        // 922337203685477580, a digit 7 still fits, but for 8 the quotient is one lower than v and
        // the value is set to the limit.
        if (v > (limit - digit) / base) {
            v = limit;
            bSaturated = true;
        } else {
            v = v * base + digit;
        }
    };
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text += 2;
        for (;; ++text) {
            unsigned short u = *text;
            unsigned digit;
            if (IsDigit(u))
                digit = u - '0';
            else if (u >= 'a' && u <= 'f')
                digit = u - 'a' + 10;
            else if (u >= 'A' && u <= 'F')
                digit = u - 'A' + 10;
            else
                break;
            add(16, digit);
        }
    } else {
        for (; IsDigit(*text); ++text)
            add(10, *text - '0');
    }
    // 2^63 does not fit an int64_t before it is negated, so INT64_MIN is answered directly.
    if (bNegative)
        return v == static_cast<std::uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<std::int64_t>(v);
    return static_cast<std::int64_t>(v);
}

// ---- reals

namespace {

// 10^k from a table over the range the formatter uses (the same values std::pow gives).
long double Power10(int k) {
    constexpr int kLow = -64, kHigh = 64;
    // Built on the first call and only read after that; initialization of a local static is
    // thread-safe in C++.
    static const auto table = [] {
        std::array<long double, kHigh - kLow + 1> t{};
        for (int i = kLow; i <= kHigh; ++i)
            t[static_cast<std::size_t>(i - kLow)] = std::pow(10.0L, static_cast<long double>(i));
        return t;
    }();
    if (k < kLow || k > kHigh)
        return std::pow(10.0L, static_cast<long double>(k));
    return table[static_cast<std::size_t>(k - kLow)];
}

// Writes the text for x; bMax14 selects the 14-significant-digit form.
char* FormatRealText(char* buffer, std::size_t size, int significant, int decimals, double x, bool bMax14) {
    if (!buffer || size == 0)
        return buffer;
    char text[160];
    std::size_t n = 0;
    long double a = std::fabs(static_cast<long double>(x));
    // NaN and magnitudes this small become "0" without a sign. Larger magnitudes, infinity
    // included, are clamped below, which also keeps the exponents within the table of Power10.
    if (std::isnan(x) || a < 1.175e-38L) {
        text[n++] = '0';
    } else {
        if (a > 3.403e38L)
            a = 3.403e38L;
        // A first guess from the binary exponent (log10(2) = 0.30103); the loops below make it exact.
        int e = static_cast<int>(std::floor(std::ilogb(static_cast<double>(a)) * 0.30102999566398120));
        // Afterwards 10^e <= a < 10^(e+1). For 1000 the binary exponent 9 gives the guess 2, and
        // the second loop raises it to 3.
        while (a < Power10(e))
            --e;
        while (a >= Power10(e + 1))
            ++e;
        // c is the position of the last digit kept, counted from the leading digit as 0, so c + 1
        // significant digits remain.
        int c;
        if (bMax14)
            c = 13;
        else if (e > 14)
            c = 14;
        else if (e >= 12)
            c = e;
        else {
            // Digits before the point are never given up for the sake of significant: 12345.6 with
            // 3 has e = 4, so c = 4 and the text is 12346. Without a count, 12 digits are kept.
            if (significant > 0 && e < significant)
                c = significant - 1;
            else if (significant > 0)
                c = e;
            else
                c = 11;
            if (c >= 12)
                c = 11;
        }
        // Limits the digits after the point; a negative decimals sets no limit. For 0.001 with 2
        // decimals e is -3 and c becomes -1, so no digit is left and the text is "0".
        if (decimals >= 0 && e + decimals < c)
            c = e + decimals;
        std::uint64_t N = 0;
        if (c >= 0) {
            // Scales a so that the last digit kept becomes the units digit. For 0.00123456 with 3
            // significant digits e = -3 and c = 2, so k = 5, scaled is 123.456 and N is 123.
            int k = c - e;
            long double scaled = k >= 0 ? a * Power10(k) : a / Power10(-k);
            // Rounds half away from zero: scaled is below 10^15, where adding 0.5 is exact.
            N = static_cast<std::uint64_t>(scaled + 0.5L);
        }
        // Tested before the sign is written, so there is no "-0".
        if (N == 0) {
            text[n++] = '0';
        } else {
            // The length comes from N and not from c, because rounding can add a digit: 9.996 with
            // 3 significant digits gives N = 1000, and with p = -2 the text becomes 10.
            char digits[24];
            std::size_t len = 0;
            for (std::uint64_t v = N; v; v /= 10)
                digits[len++] = static_cast<char>('0' + v % 10);
            // digits holds N backwards; the last digit has the weight 10^(e - c).
            int p = e - c;
            if (x < 0)
                text[n++] = '-';
            if (p >= 0) {
                for (std::size_t i = len; i-- > 0;)
                    text[n++] = digits[i];
                for (int i = 0; i < p; ++i)
                    text[n++] = '0';
            } else {
                std::size_t frac = static_cast<std::size_t>(-p);
                // With more digits than decimal places, the leading ones form the whole part.
                // Otherwise it is "0" and zeros fill the gap: N = 123 with frac = 5 gives 0.00123.
                if (len > frac) {
                    for (std::size_t i = len; i-- > frac;)
                        text[n++] = digits[i];
                } else {
                    text[n++] = '0';
                }
                text[n++] = '.';
                for (std::size_t i = len; i < frac; ++i)
                    text[n++] = '0';
                for (std::size_t i = (len > frac ? frac : len); i-- > 0;)
                    text[n++] = digits[i];
                // Only this branch has a point, which stops the loop, so zeros of the whole part
                // are not removed.
                while (text[n - 1] == '0')
                    --n;
                if (text[n - 1] == '.')
                    --n;
            }
        }
    }
    // A short buffer cuts the text at the end, which may drop whole digits: 12345 in a buffer of
    // size 4 reads "123".
    if (n > size - 1)
        n = size - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    return buffer;
}

} // namespace

char* FormatReal(char* buffer, std::size_t size, int significant, int decimals, double x) {
    return FormatRealText(buffer, size, significant, decimals, x, false);
}

// With the last argument true the digit count is fixed at 14, so the 0 has no effect and -1 sets
// no limit on decimals.
char* FormatReal(char* buffer, std::size_t size, double x) {
    return FormatRealText(buffer, size, 0, -1, x, true);
}

double RoundToSignificant(double x, int digits) {
    if (!std::isfinite(x))
        return x;
    // Scientific form has one digit before the point, hence digits - 1 after it; 17 digits are
    // enough to identify any double.
    digits = digits < 1 ? 1 : digits > 17 ? 17 : digits;
    char text[40];
    const auto written = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific, digits - 1);
    // from_chars leaves d alone when the rounded text is out of range, so the largest double
    // rounded to one digit, 2e+308, gives x back.
    double d = x;
    std::from_chars(text, written.ptr, d, std::chars_format::scientific);
    return d;
}

// Splits the shortest scientific text of the magnitude into digits and the exponent of the first
// one: 0.00125 is printed as 1.25e-03 and gives the digits 125 and the exponent -3. Zero,
// infinities and NaN are not split.
CShortestDigits::CShortestDigits(double x) : m_x(x) {
    if (!std::isfinite(x) || x == 0)
        return;
    char sci[40];
    const auto result = std::to_chars(sci, sci + sizeof sci, std::fabs(x), std::chars_format::scientific);
    const char* p = sci;
    for (; p < result.ptr && *p != 'e'; ++p)
        if (*p != '.' && m_nCount < static_cast<int>(sizeof m_digits))
            m_digits[m_nCount++] = *p;
    int exponent = 0;
    bool bNegative = false;
    for (++p; p < result.ptr; ++p) {
        if (*p == '-')
            bNegative = true;
        else if (*p >= '0' && *p <= '9')
            exponent = exponent * 10 + (*p - '0');
    }
    m_nExponent = bNegative ? -exponent : exponent;
}

// Rounds to k significant digits by way of the shortest ones. For 123.456 and k = 4, m is 1234,
// the next digit 5 raises it to 1235, and the power -1 gives 123.5. For 2.675 and k = 3 the digit
// cut off is a last 5, so the exact value, slightly below 2.675, decides and gives 2.67.
double CShortestDigits::Rounded(int k) const {
    if (k < 1)
        k = 1;
    if (k >= m_nCount)
        return m_x;
    // The shortest digits decide the rounding as the exact value does, except where the digit
    // cut off is a last 5: the exact value can lie on either side of that half, so that case
    // rounds the value itself.
    if (k == m_nCount - 1 && m_digits[k] == '5')
        return RoundToSignificant(m_x, k);
    std::uint64_t m = 0;
    for (int i = 0; i < k; ++i)
        m = m * 10 + static_cast<std::uint64_t>(m_digits[i] - '0');
    // A carry through all digits needs no extra step: 9.97 with k = 2 goes from 99 to 100, and
    // with the power -1 that is 10.
    if (m_digits[k] >= '5')
        ++m;
    // m * 10^power, in one correctly rounded operation while m and the power of ten are exact
    // doubles (m below 2^53, the power at most 22), else read as a reader reads its text.
    static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // The weight of the last digit of m, given that the first digit has the weight 10^m_nExponent.
    const int power = m_nExponent - k + 1;
    double d;
    if (m < (std::uint64_t(1) << 53) && power >= -22 && power <= 22) {
        d = power >= 0 ? static_cast<double>(m) * kPowers[power] : static_cast<double>(m) / kPowers[-power];
    } else {
        char text[40];
        // Six characters are held back for the 'e' and the exponent with its sign.
        auto written = std::to_chars(text, text + sizeof text - 6, m);
        *written.ptr++ = 'e';
        written = std::to_chars(written.ptr, text + sizeof text, power);
        d = m_x;
        std::from_chars(text, written.ptr, d, std::chars_format::scientific);
    }
    return m_x < 0 ? -d : d;
}

char* FormatRealExact(char* buffer, std::size_t size, double x) {
    if (!buffer || size == 0)
        return buffer;
    // The longest text: a sign, "0.", 37 zeros and 17 digits below 1e-37; 39 digits at the clamp.
    char text[64];
    std::size_t n = 0;
    double a = std::fabs(x);
    if (std::isnan(x) || a < 1.175e-38) {
        text[n++] = '0';
    } else {
        if (a > 3.403e38)
            a = 3.403e38;
        if (x < 0)
            text[n++] = '-';
        if (a < 9007199254740992.0 && a == std::floor(a)) {
            // Integers below 2^53, the most common numbers, without the digit search.
            char digits[20];
            std::size_t len = 0;
            for (auto v = static_cast<std::uint64_t>(a); v; v /= 10)
                digits[len++] = static_cast<char>('0' + v % 10);
            while (len > 0)
                text[n++] = digits[--len];
        } else {
            // The shortest digits, laid out positionally.
            const CShortestDigits shortest(a);
            const char* digits = shortest.GetDigits();
            const auto len = static_cast<std::size_t>(shortest.GetCount());
            const int exponent = shortest.GetExponent();
            // digits[0] has the weight 10^exponent.
            if (exponent < 0) {
                // The loop writes one zero for each place between the point and the first digit:
                // the exponent -3 gives two, so the digits 125 become 0.00125.
                text[n++] = '0';
                text[n++] = '.';
                for (int i = -1; i > exponent; --i)
                    text[n++] = '0';
                for (std::size_t i = 0; i < len; ++i)
                    text[n++] = digits[i];
            } else {
                // The number of digits before the point. Missing ones are filled with zeros: 1e20
                // has the one digit 1 and whole = 21, so 20 zeros follow.
                const auto whole = static_cast<std::size_t>(exponent) + 1;
                for (std::size_t i = 0; i < whole; ++i)
                    text[n++] = i < len ? digits[i] : '0';
                if (len > whole) {
                    text[n++] = '.';
                    for (std::size_t i = whole; i < len; ++i)
                        text[n++] = digits[i];
                }
            }
        }
        // An integral value beyond the range of integers (-2^31 to 2^31 - 1) keeps a point:
        // without one a reader takes it for an integer, which no reader has to hold.
        if (a > (x < 0 ? 2147483648.0 : 2147483647.0) && std::memchr(text, '.', n) == nullptr) {
            // So 2147483647 stays as it is and 2147483648 becomes 2147483648.0, while on the
            // negative side -2147483648 still has no point.
            text[n++] = '.';
            text[n++] = '0';
        }
    }
    // The cut may also remove the point or whole digits, so a buffer meant to keep the value needs
    // room for the longest text and its terminator.
    if (n > size - 1)
        n = size - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    return buffer;
}

} // namespace BSE
