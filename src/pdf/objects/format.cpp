/*
 * Expands a printf-like format with its own backslash escapes into a bounded buffer of 8-bit or
 * UTF-16 units. One template parses the format for both unit types, takes the arguments from the
 * va_list in order and sends all text through COutput, which keeps the bound. Overloads on the
 * output's unit decide how "S" and real numbers are converted. The result is the length without
 * the terminator, or -1 when the text was cut or the buffer or format is unusable.
 */
#include "pdf/objects/format.h"

#include <cstdint>

#include "base/format.h"
#include "pdf/objects/generator.h"
#include "text/encodings/encoding.h"

namespace PDF {

namespace {

// Upper limit for width and precision; it keeps the digit loops from overflowing and bounds the
// number buffer in Format.
constexpr int kMaxWidth = 4096;

// Collects the units; anything beyond the buffer is counted as cut.
template <class T> class COutput {
public:
    COutput(T* pBuffer, size_t nSize) : m_pBuffer(pBuffer), m_nSize(nSize) {}

    void Put(T c) {
        // One unit stays reserved for the terminator: with a size of 4, "abcd" stores "abc" and
        // the fourth Put only marks the cut.
        if (m_nLength + 1 < m_nSize)
            m_pBuffer[m_nLength++] = c;
        else
            m_bCut = true;
    }
    void PutText(const char* sz) {
        while (*sz != 0 && !m_bCut)
            Put(static_cast<T>(static_cast<unsigned char>(*sz++)));
    }
    bool IsCut() const { return m_bCut; }
    int Finish() {
        // Writes the terminator even after a cut, so the buffer holds the part that fitted
        // although the result is -1. Needs a size of at least 1, which Format checks first.
        m_pBuffer[m_nLength] = 0;
        return m_bCut ? -1 : static_cast<int>(m_nLength);
    }

private:
    T* m_pBuffer;
    size_t m_nSize;
    size_t m_nLength = 0;
    bool m_bCut = false;
};

unsigned char WinAnsiCode(unsigned short u) {
    static const int nBullet = g_winAnsiEncoding.GetCodeFromGlyphName("bullet");
    const int nCode = g_winAnsiEncoding.GetCode(u);
    // A character without a WinAnsi code becomes a bullet, so each UTF-16 unit still gives one
    // byte.
    return static_cast<unsigned char>(nCode >= 0 ? nCode : nBullet);
}

unsigned short WinAnsiChar(unsigned char c) {
    unsigned short u = 0;
    return g_winAnsiEncoding.GetUnicode(c, u) ? u : 0;
}

const char kNull[] = "(null)";

// The 8-bit "S": UTF-16 in, WinAnsi bytes out.
void PutSpecialText(COutput<char>& out, va_list& args) {
    const unsigned short* p = va_arg(args, const unsigned short*);
    if (p == nullptr) {
        out.PutText(kNull);
        return;
    }
    for (; *p != 0 && !out.IsCut(); ++p)
        out.Put(static_cast<char>(WinAnsiCode(*p)));
}

// The UTF-16 "S": WinAnsi bytes in, UTF-16 out.
void PutSpecialText(COutput<unsigned short>& out, va_list& args) {
    const char* p = va_arg(args, const char*);
    if (p == nullptr) {
        out.PutText(kNull);
        return;
    }
    for (; *p != 0 && !out.IsCut(); ++p)
        out.Put(WinAnsiChar(static_cast<unsigned char>(*p)));
}

// "s": a text of the format's own unit.
template <class T> void PutText(COutput<T>& out, va_list& args) {
    const T* p = va_arg(args, const T*);
    if (p == nullptr) {
        out.PutText(kNull);
        return;
    }
    for (; *p != 0 && !out.IsCut(); ++p)
        out.Put(*p);
}

void PutReal(COutput<char>& out, double d, int nWidth, int nPrecision) {
    char a[80];
    const char* p = BSE::FormatReal(a, sizeof a, nWidth, nPrecision, d);
    if (p != nullptr)
        out.PutText(p);
}

// The width and precision of the format are ignored for UTF-16 output: "%8.2f" prints the same as
// "%f".
void PutReal(COutput<unsigned short>& out, double d, int, int) {
    char a[80];
    const char* p = BSE::FormatReal(a, sizeof a, 12, -1, d);
    if (p != nullptr)
        out.PutText(p);
}

// The va_list comes by reference because the helpers take arguments from it too, and the next
// conversion must go on where they stopped.
template <class T> int Format(T* pBuffer, size_t nSize, const T* szFormat, va_list& args) {
    if (pBuffer == nullptr || nSize == 0)
        return -1;
    COutput<T> out(pBuffer, nSize);
    if (szFormat == nullptr) {
        out.Finish();
        return -1;
    }
    char aNumber[kMaxWidth + 2];
    const T* p = szFormat;
    while (*p != 0 && !out.IsCut()) {
        const T c = *p++;
        if (c == '\\') {
            const T e = *p;
            // A lone backslash at the end finishes the format and writes nothing.
            if (e == 0)
                break;
            ++p;
            switch (e) {
            case 'b': out.Put('\b'); break;
            case 'f': out.Put('\f'); break;
            case 'n': out.Put('\n'); break;
            case 'r': out.Put('\r'); break;
            case 't': out.Put('\t'); break;
            default:
                if (e >= '0' && e <= '9') {
                    unsigned nValue = static_cast<unsigned>(e - '0');
                    // Takes every digit that follows, not just three, and keeps the low 8 bits:
                    // "\101" gives 1, 8, 65, which is "A", but "\1012" goes on to 522 and ends as
                    // 10.
                    while (*p >= '0' && *p <= '9')
                        nValue = (nValue * 8 + static_cast<unsigned>(*p++ - '0')) & 0xFF;
                    out.Put(static_cast<T>(nValue & 0xFF));
                } else {
                    out.Put(e); // "\\" and any other character
                }
            }
            continue;
        }
        if (c != '%') {
            out.Put(c);
            continue;
        }
        if (*p == '%') {
            out.Put('%');
            ++p;
            continue;
        }
        // Flag, width, precision, length letter.
        bool bZeroFill = false;
        // A single flag is read and only "0" has an effect. In "%-05d" the "-" is the flag, so
        // "05" is read as the width 5 without zero fill.
        if (*p == '-' || *p == ' ' || *p == '0' || *p == '#' || *p == '+')
            bZeroFill = *p++ == '0';
        int nWidth = -1;
        while (*p >= '0' && *p <= '9') {
            const int nDigit = static_cast<int>(*p++ - '0');
            nWidth = nWidth < 0 ? nDigit : nWidth * 10 + nDigit;
            if (nWidth > kMaxWidth)
                nWidth = kMaxWidth;
        }
        int nPrecision = -1;
        if (*p == '.') {
            ++p;
            nPrecision = 0;
            while (*p >= '0' && *p <= '9') {
                nPrecision = nPrecision * 10 + static_cast<int>(*p++ - '0');
                if (nPrecision > kMaxWidth)
                    nPrecision = kMaxWidth;
            }
        }
        bool bLong = false;
        // At most one length letter is skipped, and only "l" changes the argument type. In "%lld"
        // the second "l" is taken as the conversion letter and ends in the default case.
        if (*p == 'h' || *p == 'l' || *p == 'L')
            bLong = *p++ == 'l';
        const T nLetter = *p;
        // A format that ends inside a conversion stops here, before any argument is taken.
        if (nLetter == 0)
            break;
        ++p;
        // Integers are formatted right-aligned into a buffer one wider than the width.
        const size_t nDigits = nWidth > 0 ? static_cast<size_t>(nWidth) + 1 : 24;
        const bool bFill = bZeroFill && nWidth > 0;
        switch (nLetter) {
        case 'c':
            // Character arguments arrive promoted to int, so they must be read as int, whatever
            // the unit.
            out.Put(static_cast<T>(va_arg(args, int)));
            break;
        case 'e': case 'f': case 'g': case 'E': case 'G':
            PutReal(out, va_arg(args, double), nWidth, nPrecision);
            break;
        case 'd': case 'i': {
            const int64_t n = bLong ? static_cast<int64_t>(va_arg(args, long)) : va_arg(args, int);
            out.PutText(FormatDecimal(n, aNumber, nDigits, bFill));
            break;
        }
        case 'x': case 'X': {
            const uint64_t n = bLong ? static_cast<uint64_t>(va_arg(args, unsigned long)) : va_arg(args, unsigned);
            out.PutText(FormatHex(n, aNumber, nDigits, bFill));
            break;
        }
        case 's':
            PutText(out, args);
            break;
        case 'S':
            PutSpecialText(out, args);
            break;
        default:
            // An unknown letter is written out with its "%", without flag, width or precision, and
            // one pointer-sized argument is used up for it.
            out.Put('%');
            out.Put(nLetter);
            (void)va_arg(args, void*);
            break;
        }
    }
    return out.Finish();
}

} // namespace

int FormatStringV(char* pBuffer, size_t nSize, const char* szFormat, va_list args) {
    va_list copy;
    // Working on a copy leaves the caller's list where it was. It also gives a real va_list to
    // bind to the reference, as a va_list parameter is a mere pointer on platforms where the type
    // is an array.
    va_copy(copy, args);
    const int n = Format<char>(pBuffer, nSize, szFormat, copy);
    va_end(copy);
    return n;
}

int FormatString(char* pBuffer, size_t nSize, const char* szFormat, ...) {
    va_list args;
    va_start(args, szFormat);
    const int n = Format<char>(pBuffer, nSize, szFormat, args);
    va_end(args);
    return n;
}

int FormatWideStringV(unsigned short* pBuffer, size_t nSize, const unsigned short* szFormat, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int n = Format<unsigned short>(pBuffer, nSize, szFormat, copy);
    va_end(copy);
    return n;
}

int FormatWideString(unsigned short* pBuffer, size_t nSize, const unsigned short* szFormat, ...) {
    va_list args;
    va_start(args, szFormat);
    const int n = Format<unsigned short>(pBuffer, nSize, szFormat, args);
    va_end(args);
    return n;
}

} // namespace PDF
