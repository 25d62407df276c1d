/*
 * Computes the bytes of both streams on demand from the caller's tables, one block at a time. The
 * constructors fix the number of CIDs and the data length, and Reset rewinds to the start. Each
 * OnRead derives its next CID from m_nPosition, which it leaves for the base filter to advance,
 * and sets m_bEndOfData once the last CID is written.
 */
#include "converter/fonts/cidstreams.h"

#include <algorithm>

namespace PDF {

namespace {
constexpr std::size_t kMaxCIDStreamBlock = 8192;
}

CCIDSetStream::CCIDSetStream(int nCount, const unsigned char* pPresent)
    : CDecodeFilter(nullptr, nullptr), m_nCount(std::max(nCount, 0)), m_pPresent(pPresent) {
    // Trims trailing absent CIDs but keeps at least CID 0. With a count of 10 and CID 2 as the
    // last one present, m_nCount becomes 3 and the length 1 byte.
    if (m_pPresent != nullptr && m_nCount > 1 && m_pPresent[m_nCount - 1] == 0) {
        int n = m_nCount - 1;
        while (n > 1 && m_pPresent[n - 1] == 0)
            --n;
        m_nCount = n;
    }
    m_nLength = (static_cast<int64_t>(m_nCount) + 7) / 8;
}

bool CCIDSetStream::Reset() {
    m_nPosition = 0;
    m_bEndOfData = false;
    return true;
}

std::size_t CCIDSetStream::GetBlockSize() {
    return static_cast<std::size_t>(std::min<int64_t>(m_nLength, kMaxCIDStreamBlock));
}

std::size_t CCIDSetStream::OnRead(unsigned char* buffer, std::size_t n) {
    if (m_pPresent == nullptr)
        return 0;
    int64_t cid = m_nPosition * 8;
    std::size_t written = 0;
    while (written < n && cid < m_nCount) {
        unsigned char byte = 0;
        for (int bit = 0; bit < 8 && cid + bit < m_nCount; ++bit) {
            const int64_t c = cid + bit;
            // With CIDs 0 and 2 present the first byte is 0x80 | 0x20 = 0xA0.
            if (c == 0 || m_pPresent[c] != 0)
                byte |= static_cast<unsigned char>(0x80 >> bit);
        }
        buffer[written++] = byte;
        cid += 8;
    }
    if (cid >= m_nCount)
        m_bEndOfData = true;
    return written;
}

CCIDToGIDStream::CCIDToGIDStream(int nCount, const unsigned short* pGlyphs)
    : CDecodeFilter(nullptr, nullptr), m_nCount(std::max(nCount, 0)), m_pGlyphs(pGlyphs) {
    m_nLength = 2 * static_cast<int64_t>(m_nCount);
}

bool CCIDToGIDStream::Reset() {
    m_nPosition = 0;
    m_bEndOfData = false;
    return true;
}

std::size_t CCIDToGIDStream::Read(unsigned char* buffer, std::size_t n) {
    if (n < 2 && m_nPosition / 2 < m_nCount)
        return 0;
    return CDecodeFilter::Read(buffer, n);
}

std::size_t CCIDToGIDStream::GetBlockSize() {
    return static_cast<std::size_t>(std::min<int64_t>(m_nLength, kMaxCIDStreamBlock));
}

std::size_t CCIDToGIDStream::OnRead(unsigned char* buffer, std::size_t n) {
    if (m_pGlyphs == nullptr)
        return 0;
    int64_t cid = m_nPosition / 2;
    if (cid >= m_nCount)
        return 0;
    std::size_t written = 0;
    // Stops when less than one entry fits, so room for 5 bytes yields 4 and the position stays
    // even.
    while (n - written >= 2 && cid < m_nCount) {
        const unsigned int glyph = m_pGlyphs[cid] == 0xFFFF ? 0u : m_pGlyphs[cid];
        buffer[written++] = static_cast<unsigned char>(glyph >> 8);
        buffer[written++] = static_cast<unsigned char>(glyph & 0xFF);
        ++cid;
    }
    if (cid >= m_nCount)
        m_bEndOfData = true;
    return written;
}

} // namespace PDF
