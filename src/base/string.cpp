#include "base/string.h"

#include "base/text.h"

namespace BSE {

// UTF-16 to UTF-8: the longest valid prefix is kept when a unit is invalid.
template <> CBasicString<char>::CBasicString(const unsigned short* text) : CBasicString() {
    if (!text)
        return;
    std::size_t units = StrLenU16(text);
    std::size_t need = Utf16ToUtf8(text, units, nullptr, 0);
    if (need == 0 && units) {
        // Find where the conversion stops: the first unpaired surrogate.
        std::size_t valid = 0;
        while (valid < units) {
            unsigned short u = text[valid];
            if (u >= 0xD800 && u <= 0xDBFF && valid + 1 < units && text[valid + 1] >= 0xDC00 &&
                text[valid + 1] <= 0xDFFF)
                valid += 2;
            else if (u >= 0xD800 && u <= 0xDFFF)
                break;
            else
                ++valid;
        }
        units = valid;
        need = Utf16ToUtf8(text, units, nullptr, 0);
    }
    if (need == 0)
        return;
    char* p = Reserve(need);
    SetLength(Utf16ToUtf8(text, units, p, need));
}

// UTF-8 to UTF-16: the longest valid prefix is kept when a sequence is invalid.
template <> CBasicString<unsigned short>::CBasicString(const char* text) : CBasicString() {
    if (!text)
        return;
    std::size_t bytes = std::strlen(text);
    std::size_t need = Utf8ToUtf16(text, bytes, nullptr, 0);
    if (need == 0 && bytes) {
        const char* p = text;
        const char* end = text + bytes;
        while (p < end) {
            int cp;
            const char* next = Utf8DecodeChar(cp, p, end);
            if (cp < 0)
                break;
            p = next;
        }
        bytes = static_cast<std::size_t>(p - text);
        need = Utf8ToUtf16(text, bytes, nullptr, 0);
    }
    if (need == 0)
        return;
    unsigned short* p = Reserve(need);
    SetLength(Utf8ToUtf16(text, bytes, p, need));
}

} // namespace BSE
