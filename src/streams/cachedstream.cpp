/*
 * Serves reads from a cache of everything read so far and takes new bytes from the inner stream
 * once the cache is used up. ReadEx passes new bytes through Append, which keeps them in memory
 * or, beyond the limit, in a temporary file. Seek and Skip move m_nPosition inside the cached part
 * or read forward to reach a later place. A failure to store sets m_bBroken and drops the cache,
 * after which earlier data cannot be read again.
 */
#include "streams/cachedstream.h"

#include <algorithm>

#include "base/limits.h"
#include "streams/memorystream.h"
#include "streams/tempfile.h"

namespace BSE {

CCachedInputStream::CCachedInputStream(IBasicStream<unsigned char>* inner,
                                       IErrorContext* errorContext)
    : CFilter(inner, errorContext), m_pCache(new CMemoryStream(0, kDefaultBlockSize)) {
    if (m_pInner && m_nLength >= 0) {
        // Positions here count from where the inner stream stands now: a length of 1000 with a
        // start at 200 leaves 800.
        const std::int64_t start = m_pInner->Tell();
        if (start > 0)
            m_nLength = std::max<std::int64_t>(m_nLength - start, 0);
    }
}

bool CCachedInputStream::IsValid() const {
    return m_pInner && m_pInner->IsValid() && !m_bBroken;
}

bool CCachedInputStream::Reset() {
    // Only the position in the cache changes; the inner stream is not rewound.
    m_nPosition = 0;
    return !m_bBroken;
}

bool CCachedInputStream::Append(const unsigned char* data, std::size_t n) {
    if (m_bBroken)
        return false;
    // The test comes before the write, so the memory cache does not outgrow the limit. m_bInFile
    // makes the move happen once.
    if (!m_bInFile && m_nCached + static_cast<std::int64_t>(n) > GetLimit(ELimit::CacheMemory)) {
        // Move the cache into a temporary file instead of growing memory further.
        CObjectPtr<IBasicStream<unsigned char>> file(new CTempFileStream(GetErrorContext()));
        if (!file->IsValid() || !m_pCache->Reset() || !file->CopyFrom(m_pCache.Get())) {
            m_bBroken = true;
            m_pCache = nullptr;
            return false;
        }
        m_pCache = file;
        m_bInFile = true;
    }
    // Reads move the cache stream, so it is set to the end of the stored bytes before appending.
    if (!m_pCache->Seek(m_nCached) || !m_pCache->WriteAll(data, n)) {
        m_bBroken = true;
        m_pCache = nullptr;
        return false;
    }
    m_nCached += static_cast<std::int64_t>(n);
    return true;
}

std::size_t CCachedInputStream::Read(unsigned char* buffer, std::size_t n) {
    const std::ptrdiff_t got = ReadEx(buffer, n);
    return got < 0 ? 0 : static_cast<std::size_t>(got);
}

std::ptrdiff_t CCachedInputStream::ReadEx(unsigned char* buffer, std::size_t n) {
    if (!m_pInner || buffer == nullptr)
        return -1;
    if (n == 0)
        return 0;
    if (m_nPosition < m_nCached) {
        // m_bBroken is tested first because m_pCache is null once the cache is broken.
        if (m_bBroken || !m_pCache->Seek(m_nPosition))
            return -1;
        // One call does not mix cached and new bytes: at 90 of 100 cached bytes a request for 50
        // answers 10.
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(n), m_nCached - m_nPosition));
        const std::ptrdiff_t got = m_pCache->ReadEx(buffer, want);
        if (got > 0)
            m_nPosition += got;
        return got;
    }
    if (m_bSourceEnd)
        return 0;
    const std::ptrdiff_t got = m_pInner->ReadEx(buffer, n);
    if (got < 0)
        return -1;
    if (got == 0) {
        m_bSourceEnd = true;
        // The end of the source settles a length that was unknown until now, which allows seeks
        // relative to the end.
        if (m_nLength < 0)
            m_nLength = m_nCached;
        return 0;
    }
    // The bytes are delivered even when the cache cannot keep them; Reset then fails.
    Append(buffer, static_cast<std::size_t>(got));
    m_nPosition += got;
    return got;
}

bool CCachedInputStream::Skip(std::int64_t n) {
    if (n < 0) {
        unsigned char scratch[4096];
        std::ptrdiff_t got;
        // Bytes already cached need not be read again on the way to the end.
        if (m_nPosition < m_nCached)
            m_nPosition = m_nCached;
        while ((got = ReadEx(scratch, sizeof scratch)) > 0) {
        }
        return got == 0;
    }
    const std::int64_t target = m_nPosition + n;
    if (target <= m_nCached) {
        m_nPosition = target;
        return true;
    }
    m_nPosition = m_nCached;
    unsigned char scratch[4096];
    while (m_nPosition < target) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::int64_t>(target - m_nPosition, sizeof scratch));
        if (ReadEx(scratch, want) <= 0)
            return false;
    }
    return true;
}

bool CCachedInputStream::Seek(std::int64_t position) {
    if (position < 0) {
        if (m_nLength < 0)
            return false;
        position += m_nLength;
        if (position < 0)
            return false;
    }
    if (position <= m_nCached) {
        m_nPosition = position;
        return !m_bBroken || position == m_nCached;
    }
    return Skip(position - m_nPosition);
}

} // namespace BSE
