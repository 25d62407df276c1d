// Character classes shared by the text codecs (ASCIIHex, ASCII85).
#pragma once

namespace BSE {

// The PDF white-space characters: NUL, TAB, LF, FF, CR and space.
inline bool IsCodecWhiteSpace(unsigned char c) {
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

// The value of a hexadecimal digit (either case), or -1.
inline int HexDigitValue(unsigned char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace BSE
