/*
 * Rewrites a PDF content stream so that one area shows in a given colour. A scanner splits the
 * input into tokens, and each recognised token is written back in a plain form to one output
 * string. Just before the first painting operator it finds, the code sets the fill colour and,
 * where that operator would only stroke, swaps it for one that also fills. If no such operator
 * turns up by the end, a filled rectangle is added instead. The byte version wraps its input in a
 * memory stream and takes the same path.
 */
#include "render/annotationcontent.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "pdf/objects/lexer.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

// The content operators from token kind 23 on.
const char* const kOperatorNames[] = {
    "'",   "\"",  "B",  "B*", "BDC", "BI", "BMC", "BT", "BX", "CS", "Do", "DP", "EI", "EMC", "ET",
    "EX",  "F",   "G",  "I",  "ID",  "J",  "K",   "M",  "MP", "Q",  "RG", "S",  "SC", "SCN", "T*",
    "TD",  "TJ",  "TL", "Tc", "Td",  "Tf", "Tj",  "Tm", "Tr", "Ts", "Tw", "Tz", "W*", "W",   "b",
    "b*",  "c",   "cm", "cs", "d",   "d0", "d1",  "f",  "f*", "g",  "gs", "h",  "i",  "j",   "k",
    "l",   "m",   "n",  "q",  "re",  "rg", "ri",  "rl", "s",  "sc", "scn", "sh", "v", "w",   "y",
};
// Names are looked up by position, as kind minus eTokQuote, so the table has to follow the order
// of the token kinds. This check catches a wrong count but not two swapped entries.
static_assert(sizeof(kOperatorNames) / sizeof(kOperatorNames[0]) == eTokOpy - eTokQuote + 1);

// A real in plain decimal notation (content streams have no exponents), at most nine
// decimals (so that a colour of n / 255 comes back as n), trailing zeros dropped, then a space.
void AppendReal(std::string& out, double d) {
    // The limit also bounds the text: 1e15 takes 16 digits, and with sign, point and nine decimals
    // the result stays far below the 64 bytes of the buffer.
    if (!std::isfinite(d) || std::fabs(d) > 1e15)
        d = 0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.9f", d);
    std::string s = buffer;
    // 0.5 is printed as 0.500000000 and cut to 0.5, while 3 goes from 3.000000000 through "3." to
    // 3. The test for a point keeps the zeros of a whole number such as 100 from being cut.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    // A tiny negative such as -1e-12 prints as -0.000000000 and would be left as -0.
    if (s == "-0")
        s = "0";
    out += s;
    out += ' ';
}

// Name bytes that read back as themselves: regular bytes except '#' raw, all others as #XX.
bool IsRawNameByte(unsigned char c) {
    // strchr also matches the terminating zero of its list, but the range test has already turned
    // a zero byte away.
    return c >= 0x21 && c <= 0x7E && !std::strchr("#()<>[]{}/%", c);
}

bool IsPaintingOperator(const char* szName) {
    static const char* const kPainting[] = {"B", "F", "S", "b", "b*", "f", "f*", "s"};
    for (const char* s : kPainting)
        if (std::strcmp(s, szName) == 0)
            return true;
    return false;
}

} // namespace

std::string HighlightAppearanceContent(IByteStream* pContent, const double rgb[3], const BSE::CRect& bbox) {
    std::string out;
    // A null stream gives an empty string, without the fallback rectangle.
    if (!pContent)
        return out;
    BSE::CObjectPtr<BSE::CBufferedInputStream> pInput(new BSE::CBufferedInputStream(pContent));
    CScanner scanner(pInput.Get(), nullptr, 0);
    static const char kHex[] = "0123456789ABCDEF";
    bool bHighlighted = false;
    char buffer[64];
    // Bounded by the content: every token is read once.
    while (scanner.NextToken() && scanner.m_nKind != eTokEnd) {
        const int k = scanner.m_nKind;
        switch (k) {
        case eTokNull:
            out += "null ";
            break;
        case eTokTrue:
            out += "true ";
            break;
        case eTokFalse:
            out += "false ";
            break;
        case eTokInteger:
            std::snprintf(buffer, sizeof buffer, "%lld ", static_cast<long long>(scanner.m_nIntValue));
            out += buffer;
            break;
        case eTokReal:
            AppendReal(out, scanner.m_dRealValue);
            break;
        // Strings are written in hex whatever their first form, so parentheses and backslashes
        // need no escaping: the bytes "A(" become <4128>. The loop goes by length, so zero bytes
        // inside a string survive.
        case eTokString: {
            out += '<';
            const unsigned char* p = reinterpret_cast<const unsigned char*>(scanner.GetText());
            for (uint32_t i = 0; i < scanner.m_nTextLength; ++i) {
                out += kHex[p[i] >> 4];
                out += kHex[p[i] & 15];
            }
            out += '>';
            break;
        }
        case eTokName: {
            out += '/';
            const unsigned char* p = reinterpret_cast<const unsigned char*>(scanner.GetText());
            for (uint32_t i = 0; i < scanner.m_nTextLength; ++i) {
                if (IsRawNameByte(p[i])) {
                    out += static_cast<char>(p[i]);
                } else {
                    out += '#';
                    out += kHex[p[i] >> 4];
                    out += kHex[p[i] & 15];
                }
            }
            // A name has no closing mark, so the space keeps the next token from running into it.
            // The brackets of strings, arrays and dictionaries end themselves.
            out += ' ';
            break;
        }
        case eTokArrayBegin:
            out += '[';
            break;
        case eTokArrayEnd:
            out += ']';
            break;
        case eTokDictBegin:
            out += "<<";
            break;
        case eTokDictEnd:
            out += ">>";
            break;
        default:
            if (k >= eTokQuote && k <= eTokOpy) {
                const char* szName = kOperatorNames[k - eTokQuote];
                // The colour goes right before the operator, after any colour the content has set,
                // so it is the one in force for this paint. S becomes B and s becomes b, which
                // keeps the stroke and adds a fill. Later operators pass through unchanged.
                if (!bHighlighted && IsPaintingOperator(szName)) {
                    for (int c = 0; c < 3; ++c)
                        AppendReal(out, rgb[c]);
                    out += "rg ";
                    bHighlighted = true;
                    if (std::strcmp(szName, "S") == 0)
                        szName = "B";
                    else if (std::strcmp(szName, "s") == 0)
                        szName = "b";
                }
                out += szName;
                out += ' ';
            }
            // Other tokens (unknown keywords, invalid bytes) are dropped.
            break;
        }
    }
    // Added last, the rectangle paints over what the content drew. Red over a box from 0,0 to 10,5
    // gives "1 0 0 rg 0 0 10 5 re f ".
    if (!bHighlighted) {
        for (int c = 0; c < 3; ++c)
            AppendReal(out, rgb[c]);
        out += "rg ";
        AppendReal(out, bbox.x1);
        AppendReal(out, bbox.y1);
        AppendReal(out, bbox.GetWidth());
        AppendReal(out, bbox.GetHeight());
        out += "re f ";
    }
    return out;
}

std::string HighlightAppearanceBytes(const std::string& content, const double rgb[3], const BSE::CRect& bbox) {
    BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream(content.data(), content.size()));
    return HighlightAppearanceContent(pStream.Get(), rgb, bbox);
}

} // namespace PDF
