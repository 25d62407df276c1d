// The JPEG marker scan.
#include "images/tiff/jpegscan.h"

namespace TIFF {

int64_t CJPEGExtractor::ScanMarkers(BSE::CBufferedInputStream* pInput, int64_t nOffset, int64_t nLength,
                                    uint32_t& nFlags) {
    nFlags = 0;
    if (pInput == nullptr || nLength < 2 || nOffset < 0 || !pInput->Seek(nOffset))
        return 0;
    if (pInput->ReadByte() != 0xFF || pInput->ReadByte() != 0xD8)
        return 0;
    nFlags = eJPEGStartOfImage;
    // The end is capped at INT64_MAX, so a huge length cannot overflow the sum.
    const int64_t nEnd = nLength > INT64_MAX - nOffset ? INT64_MAX : nOffset + nLength;
    // From here on p follows the input position and has to move with each byte read and each seek.
    int64_t p = nOffset + 2;
    while (p < nEnd) {
        // Up to the next 0xFF.
        int b;
        // This also passes over entropy-coded data after a scan header, so segments behind it are
        // still found.
        for (;;) {
            if (p >= nEnd)
                return p;
            b = pInput->ReadByte();
            if (b < 0)
                return p;
            ++p;
            if (b == 0xFF)
                break;
        }
        // Fill bytes, then the marker.
        do {
            b = pInput->ReadByte();
            if (b < 0) {
                nFlags |= eJPEGBroken;
                return p;
            }
            ++p;
        } while (b == 0xFF);
        const int m = b;
        // A stuffed zero, TEM and the restart markers carry no length field; reading one would
        // swallow data bytes.
        if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD7))
            continue;
        if (m == 0xD8) {
            nFlags |= eJPEGStartOfImage;
            continue;
        }
        if (m == 0xD9) {
            nFlags |= eJPEGEndOfImage;
            return p;
        }
        const int64_t nMarkerEnd = p;
        const int hi = pInput->ReadByte();
        const int lo = hi < 0 ? -1 : pInput->ReadByte();
        if (lo < 0) {
            nFlags |= eJPEGBroken;
            // The high length byte was consumed if only the low one is absent, hence p + 1.
            return hi < 0 ? p : p + 1;
        }
        p += 2;
        const int64_t L = (static_cast<int64_t>(hi) << 8) | lo;
        switch (m) {
        case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC5: case 0xC6: case 0xC7:
            // A frame that is too short is just not counted; unlike the table segments it does not
            // set eJPEGBroken.
            if (L > 2)
                nFlags |= eJPEGFrame;
            break;
        case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
            nFlags |= eJPEGArithmetic;
            break;
        case 0xDB:
            nFlags |= L > 2 ? eJPEGQuantTable : eJPEGBroken;
            break;
        case 0xC4:
            nFlags |= L > 2 ? eJPEGHuffmanTable : eJPEGBroken;
            break;
        case 0xDD:
            nFlags |= L > 2 ? eJPEGRestart : eJPEGBroken;
            break;
        case 0xDA:
            nFlags |= L > 2 ? eJPEGStartOfScan : eJPEGBroken;
            break;
        default:
            break;
        }
        // The length counts its own two bytes; a shorter one skips nothing more.
        const int64_t nNext = nMarkerEnd + L;
        if (nNext > p) {
            // A segment reaching the end of the range answers nEnd; a failed seek inside the range
            // answers p, just behind the length field.
            if (nNext >= nEnd || !pInput->Seek(nNext))
                return nNext < nEnd ? p : nEnd;
            p = nNext;
        }
    }
    return p;
}

} // namespace TIFF
