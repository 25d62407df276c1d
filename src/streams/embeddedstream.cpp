/*
 * Presents part of an inner stream as a stream whose positions count from the window's offset.
 * Skip only moves the window's own position; the inner stream follows at the next read. Read is
 * ReadEx with a failure turned into 0, so a caller that must tell an error from the end uses
 * ReadEx.
 */
#include "streams/embeddedstream.h"

#include <algorithm>

namespace BSE {

CEmbeddedStream::CEmbeddedStream(IBasicStream<unsigned char>* inner, std::int64_t offset,
                                 std::int64_t length)
    : CFilter(inner, nullptr), m_nOffset(std::max<std::int64_t>(offset, 0)) {
    // CFilter took the inner stream's length; make it the window's.
    const std::int64_t innerLength = m_nLength;
    // An unknown inner length stays -1. With 100 inner bytes and offset 30, 70 are available: a
    // length of 0 gives 70, 90 is cut to 70 and 50 stays 50.
    const std::int64_t available =
        innerLength >= 0 ? std::max<std::int64_t>(innerLength - m_nOffset, 0) : -1;
    if (length <= 0)
        m_nLength = available;
    else
        m_nLength = available >= 0 ? std::min(length, available) : length;
}

bool CEmbeddedStream::IsReReadable() {
    return m_pInner && m_pInner->IsReReadable();
}

bool CEmbeddedStream::Skip(std::int64_t n) {
    if (n < 0) {
        if (m_nLength < 0)
            return false;
        m_nPosition = m_nLength;
        return true;
    }
    if (m_nLength >= 0 && n > m_nLength - m_nPosition) {
        m_nPosition = m_nLength;
        return false;
    }
    m_nPosition += n;
    return true;
}

std::size_t CEmbeddedStream::Read(unsigned char* buffer, std::size_t n) {
    const std::ptrdiff_t got = ReadEx(buffer, n);
    return got < 0 ? 0 : static_cast<std::size_t>(got);
}

std::ptrdiff_t CEmbeddedStream::ReadEx(unsigned char* buffer, std::size_t n) {
    if (!m_pInner || buffer == nullptr)
        return -1;
    if (m_nLength >= 0) {
        if (m_nPosition >= m_nLength)
            return 0;
        n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n),
                                                            m_nLength - m_nPosition));
    }
    if (n == 0)
        return 0;
    const std::int64_t at = m_nOffset + m_nPosition;
    // Other users of the inner stream may have moved it since the last read, so its position is
    // compared each time; a failed seek is an error, not the end.
    if (m_pInner->Tell() != at && !m_pInner->Seek(at))
        return -1;
    const std::ptrdiff_t got = m_pInner->ReadEx(buffer, n);
    if (got > 0)
        m_nPosition += got;
    return got;
}

std::size_t CEmbeddedStream::Write(const unsigned char* data, std::size_t n) {
    if (!m_pInner)
        return 0;
    const std::size_t done = m_pInner->Write(data, n);
    m_nPosition += static_cast<std::int64_t>(done);
    if (m_nLength >= 0 && m_nPosition > m_nLength)
        m_nLength = m_nPosition;
    return done;
}

} // namespace BSE
