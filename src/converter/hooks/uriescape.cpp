// Percent-escaping of the address texts of rebuilt URI actions.
#include <string>

#include "base/text.h"
#include "converter/hooks/actions.h"

namespace PDF {

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The UTF-8 form of the text up to its terminator or its first unpaired surrogate.
std::string ToUtf8Prefix(const char16_t* szText) {
    std::string out;
    for (const char16_t* p = szText; p != nullptr && *p != 0; ++p) {
        unsigned nCode = *p;
        if (nCode >= 0xD800 && nCode <= 0xDBFF) {
            // The unit read here is at worst the terminator, which fails the range test, so a lone
            // high surrogate at the end stops the loop.
            if (p[1] < 0xDC00 || p[1] > 0xDFFF)
                break;
            // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            nCode = 0x10000 + ((nCode - 0xD800) << 10) + (static_cast<unsigned>(p[1]) - 0xDC00);
            ++p;
        } else if (nCode >= 0xDC00 && nCode <= 0xDFFF) {
            break;
        }
        BSE::AppendUtf8(out, nCode);
    }
    return out;
}

} // namespace

// When room runs out the result is false and the buffer holds the terminated part that fitted,
// without a partial escape. A null text gives an empty string and true.
bool EscapeUriText(char* pBuffer, std::size_t nCapacity, const char16_t* szText) {
    if (pBuffer == nullptr || nCapacity == 0)
        return false;
    const std::string bytes = ToUtf8Prefix(szText);
    // Escaped when "%" occurs and every "%" starts a valid escape.
    bool bEscaped = false;
    // One malformed "%" makes the whole text count as unescaped: "a%20b" stays as it is, but
    // "%20%" becomes "%2520%25".
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%')
            continue;
        if (i + 2 < bytes.size() && IsHexDigit(bytes[i + 1]) && IsHexDigit(bytes[i + 2])) {
            bEscaped = true;
        } else {
            bEscaped = false;
            break;
        }
    }
    static const char kHex[] = "0123456789abcdef";
    char* p = pBuffer;
    // The last byte is kept for the terminator, so a capacity of 4 holds exactly one escape.
    char* const pLast = pBuffer + nCapacity - 1;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b <= 0x7F && (b != '%' || bEscaped)) {
            if (!(p < pLast)) {
                *p = 0;
                return false;
            }
            *p++ = c;
        } else {
            if (!(p + 2 < pLast)) {
                *p = 0;
                return false;
            }
            *p++ = '%';
            *p++ = kHex[b >> 4];
            *p++ = kHex[b & 0x0F];
        }
    }
    *p = 0;
    return true;
}

// Compares the whole part before the first colon, without regard to case: "HTTPS:" passes, a drive
// letter or a leading space does not.
bool IsOpenableAddress(const std::u16string& address) {
    const std::size_t nColon = address.find(u':');
    if (nColon == std::u16string::npos || nColon == 0)
        return false;
    std::string scheme;
    for (std::size_t i = 0; i < nColon; ++i) {
        // Units from 0x80 up are refused because the cast to char would fold them onto ASCII;
        // U+0168 would turn into "h".
        const char16_t c = address[i];
        if (c >= u'A' && c <= u'Z')
            scheme.push_back(static_cast<char>(c - u'A' + 'a'));
        else if (c < 0x80)
            scheme.push_back(static_cast<char>(c));
        else
            return false;
    }
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

} // namespace PDF
