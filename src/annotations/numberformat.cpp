// Number formatting of text-field values by an AFNumber_Format script line.
//
// The rounded value is computed in 64 bits and the number of decimals is capped
// (kMaxNumberFormatDecimals): a value whose scaled form does not fit answers -1 (no
// formatting), so that neither a wrapped number nor a run of zeros as long as the file asks for
// is ever written.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "annotations/apgenerator.h"

namespace PDF {

namespace {

// Turns a field value into display text according to the arguments of one script call. The reader
// is a forward-only cursor over a zero-terminated string, so its methods must be called in the
// order of the arguments. A failed read may leave the cursor part-way, and the formatting function
// then gives up instead of retrying. Once the arguments are read, the value is scaled to an
// integer and the output is built from that integer's digits.
class CScriptReader {
public:
    // The text is not copied, so it must outlive the reader.
    explicit CScriptReader(const unsigned short* p) : m_p(p) {}

    void SkipSpaces() {
        while (*m_p == ' ' || *m_p == '\t')
            ++m_p;
    }
    bool Take(unsigned short c) {
        SkipSpaces();
        if (*m_p != c)
            return false;
        ++m_p;
        return true;
    }
    // Digits with an optional fraction (truncated); missing gives 0.
    bool Number(int& n) {
        SkipSpaces();
        long long v = 0;
        while (*m_p >= '0' && *m_p <= '9') {
            // Further digits are skipped once v reaches 1000000, so it stays at or below 9999999
            // and fits an int.
            if (v < 1000000)
                v = v * 10 + (*m_p - '0');
            ++m_p;
        }
        if (*m_p == '.') {
            ++m_p;
            while (*m_p >= '0' && *m_p <= '9')
                ++m_p;
        }
        n = static_cast<int>(v);
        return true;
    }
    // Accepts a single digit from 0 to 3. The look-ahead rejects longer numbers such as 12, and
    // the delimiter is left for the next Take.
    bool Digit(int& n) {
        SkipSpaces();
        if (*m_p < '0' || *m_p > '3')
            return false;
        n = *m_p++ - '0';
        SkipSpaces();
        return *m_p == ',' || *m_p == ')' || *m_p == 0;
    }
    // Appends to out, which may hold part of the text when the read fails. A missing closing quote
    // is a failure.
    bool String(std::u16string& out) {
        SkipSpaces();
        if (*m_p != '"')
            return false;
        ++m_p;
        for (;;) {
            const unsigned short c = *m_p;
            if (c == 0)
                return false;
            ++m_p;
            if (c == '"')
                return true;
            if (c != '\\') {
                out.push_back(static_cast<char16_t>(c));
                continue;
            }
            if (*m_p == 'u') {
                ++m_p;
                unsigned v = 0;
                for (int i = 0; i < 4; ++i, ++m_p) {
                    const unsigned short h = *m_p;
                    int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
                    if (d < 0)
                        return false;
                    v = v * 16 + static_cast<unsigned>(d);
                }
                out.push_back(static_cast<char16_t>(v));
            } else {
                // A backslash without u needs exactly three octal digits, so \044 gives 36, the
                // dollar sign.
                unsigned v = 0;
                for (int i = 0; i < 3; ++i, ++m_p) {
                    if (*m_p < '0' || *m_p > '7')
                        return false;
                    v = v * 8 + static_cast<unsigned>(*m_p - '0');
                }
                out.push_back(static_cast<char16_t>(v & 0xFFFF));
            }
        }
    }
    bool Boolean(bool& b) {
        SkipSpaces();
        if (*m_p != 't' && *m_p != 'f')
            return false;
        b = *m_p == 't';
        while ((*m_p >= 'a' && *m_p <= 'z') || (*m_p >= 'A' && *m_p <= 'Z'))
            ++m_p;
        return true;
    }

private:
    const unsigned short* m_p;
};

} // namespace

int ApplyNumberFormatScript(std::u16string& output, const unsigned short* szValue, const unsigned short* szScript) {
    output.clear();
    if (szValue == nullptr || szScript == nullptr || szValue[0] == 0 || szScript[0] == 0)
        return -1;
    static const char kName[] = "AFNumber_Format";
    // A shorter script mismatches at its terminating zero, so nothing past its end is read.
    for (int i = 0; kName[i] != 0; ++i)
        if (szScript[i] != static_cast<unsigned short>(kName[i]))
            return -1;
    CScriptReader in(szScript + sizeof kName - 1);
    int nDec = 0, nSep = 0, nNeg = 0, nCurr = 0;
    std::u16string currency;
    bool bPrepend = false;
    if (!in.Take('(') || !in.Number(nDec) || !in.Take(',') || !in.Digit(nSep) || !in.Take(',') || !in.Digit(nNeg) ||
        !in.Take(',') || !in.Digit(nCurr) || !in.Take(',') || !in.String(currency) || !in.Take(',') ||
        !in.Boolean(bPrepend))
        return -1;
    if (nDec > kMaxNumberFormatDecimals)
        nDec = kMaxNumberFormatDecimals;
    // Styles 0 and 1 use a decimal point, 2 and 3 a comma. Other characters in the value are
    // dropped: under style 2, "1.234,5" is read as 1234.5.
    const unsigned short mark = nSep <= 1 ? '.' : ',';
    // The number: digits, the first decimal mark and a leading minus.
    std::string number;
    bool bNegative = false, bMark = false, bDigits = false;
    for (const unsigned short* p = szValue; *p != 0; ++p) {
        if (*p >= '0' && *p <= '9') {
            number.push_back(static_cast<char>(*p));
            bDigits = true;
        } else if (*p == mark && !bMark) {
            number.push_back('.');
            bMark = true;
        } else if (*p == '-' && !bDigits && !bMark) {
            bNegative = true;
        }
    }
    double N = number.empty() || number == "." ? 0.0 : std::strtod(number.c_str(), nullptr);
    if (bNegative)
        N = -N;
    // Halves round towards positive infinity: with no decimals, 2.5 gives 3 and -2.5 gives -2.
    const double scaled = std::floor(std::pow(10.0, nDec) * N + 0.5);
    // The bound keeps the cast to 64 bits and the negation below in range.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 1e18)
        return -1;
    const auto F = static_cast<std::int64_t>(scaled);
    const std::uint64_t m = F < 0 ? static_cast<std::uint64_t>(-F) : static_cast<std::uint64_t>(F);
    const std::string digits = std::to_string(m);
    const int G = static_cast<int>(digits.size());
    // The sign comes from the rounded number, so -0.001 with two decimals shows no minus.
    const bool bIsNegative = F < 0;
    if (bIsNegative && nNeg == 0)
        output.push_back(u'-');
    if (bIsNegative && (nNeg == 2 || nNeg == 3))
        output.push_back(u'(');
    if (bPrepend)
        output += currency;
    // Pads numbers below one: 0.05 with two decimals has the single digit 5, so "0." and one zero
    // go before it.
    if (nDec >= G && nDec > 0) {
        output.push_back(u'0');
        output.push_back(static_cast<char16_t>(mark));
        output.append(static_cast<size_t>(nDec - G), u'0');
    }
    const char16_t thousands = nSep == 0 ? u',' : nSep == 2 ? u'.' : 0;
    for (int i = 0; i < G; ++i) {
        output.push_back(static_cast<char16_t>(digits[static_cast<size_t>(i)]));
        // k counts the digits still to come. For 1234.5 with two decimals and style 0, the digits
        // 123450 get a comma at k = 5 and the point at k = 2, giving 1,234.50.
        const int k = G - 1 - i;
        if (k > nDec && (k - nDec) % 3 == 0 && thousands != 0)
            output.push_back(thousands);
        if (k == nDec && nDec > 0)
            output.push_back(static_cast<char16_t>(mark));
    }
    if (bIsNegative && (nNeg == 2 || nNeg == 3))
        output.push_back(u')');
    // Styles 1 and 3 report the sign through the result, 1 for negative and 2 otherwise; style 1
    // writes no sign in the text.
    if (nNeg == 1 || nNeg == 3)
        return bIsNegative ? 1 : 2;
    return 0;
}

} // namespace PDF
