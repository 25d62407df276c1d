/*
 * Two byte streams that pass reads on to an input they hold. CCachingReader hands its caller what
 * the source delivers and appends the same bytes to the cache, so the cache collects what was
 * read, while skipped bytes move both positions without being copied. CInputWindow draws on a
 * buffered input and counts what it took; in its before-end mode Read first has BytesBeforeEnd
 * shorten the request.
 */
#include "pdf/content/cachingreader.h"

#include <algorithm>
#include <vector>

#include "streams/codecchars.h"

namespace PDF {

CCachingReader::CCachingReader(BSE::IBasicStream<unsigned char>* pSource, BSE::IBasicStream<unsigned char>* pCache)
    : m_pSource(pSource), m_pCache(pCache) {}

bool CCachingReader::IsValid() const {
    return m_pSource && m_pCache && m_pSource->IsValid() && m_pCache->IsValid();
}

std::int64_t CCachingReader::GetLength() {
    return m_pSource ? m_pSource->GetLength() : 0;
}

bool CCachingReader::Reset() {
    // Both calls are made before the results are joined, so the cache is reset even when the
    // source fails. Skip and Seek do likewise.
    const bool bSource = m_pSource && m_pSource->Reset();
    const bool bCache = m_pCache && m_pCache->Reset();
    return bSource && bCache;
}

bool CCachingReader::Skip(std::int64_t n) {
    const bool bSource = m_pSource && m_pSource->Skip(n);
    const bool bCache = m_pCache && m_pCache->Skip(n);
    return bSource && bCache;
}

std::int64_t CCachingReader::Tell() {
    return m_pSource ? m_pSource->Tell() : 0;
}

bool CCachingReader::Seek(std::int64_t position) {
    const bool bSource = m_pSource && m_pSource->Seek(position);
    const bool bCache = m_pCache && m_pCache->Seek(position);
    return bSource && bCache;
}

std::size_t CCachingReader::GetBlockSize() {
    return m_pSource ? m_pSource->GetBlockSize() : 1;
}

std::size_t CCachingReader::Read(unsigned char* buffer, std::size_t n) {
    if (!m_pSource)
        return 0;
    const std::size_t nRead = m_pSource->Read(buffer, n);
    if (nRead > 0 && m_pCache)
        m_pCache->Write(buffer, nRead);
    return nRead;
}

std::ptrdiff_t CCachingReader::ReadEx(unsigned char* buffer, std::size_t n) {
    if (!m_pSource)
        return -1;
    const std::ptrdiff_t nRead = m_pSource->ReadEx(buffer, n);
    // A negative result must not reach the cast, where it would become a huge length.
    if (nRead > 0 && m_pCache)
        m_pCache->Write(buffer, static_cast<std::size_t>(nRead));
    return nRead;
}

CInputWindow::CInputWindow(BSE::CBufferedInputStream* pInput, bool bBeforeEnd)
    : m_pInput(pInput), m_bBeforeEnd(bBeforeEnd) {}

bool CInputWindow::Skip(std::int64_t n) {
    if (n < 0)
        return false;
    std::vector<unsigned char> buffer(4096);
    while (n > 0) {
        // Skipping reads and discards, which keeps m_nPosition in step with the input. A read may
        // yield a single byte, hence the loop; on failure the bytes already taken stay consumed.
        const std::size_t nRead = Read(buffer.data(), n < 4096 ? static_cast<std::size_t>(n) : 4096);
        if (nRead == 0)
            return false;
        n -= static_cast<std::int64_t>(nRead);
    }
    return true;
}

std::size_t CInputWindow::BytesBeforeEnd(std::size_t n) {
    if (m_pInput->PeekByte() < 0)
        return 1;
    const unsigned char* const pCur = m_pInput->m_pCur;
    // What is looked at: the n bytes asked for and the one after them, as far as buffered.
    const std::size_t nBuffered = static_cast<std::size_t>(m_pInput->m_pBuffer + m_pInput->m_nLength - pCur);
    const unsigned char* const pEnd = pCur + std::min(nBuffered, n + 1);
    // The first "EI" there, and the white space before it: the data may end where that white
    // space begins.
    const unsigned char* pStop = pEnd;
    for (const unsigned char* p = pCur; p + 1 < pEnd; ++p)
        if (p[0] == 'E' && p[1] == 'I') {
            pStop = p;
            break;
        }
    // Without one, an "E" and white space at the end of what was looked at may begin an end
    // that the bytes after it complete: they wait.
    if (pStop == pEnd && pEnd[-1] == 'E')
        --pStop;
    while (pStop > pCur && BSE::IsCodecWhiteSpace(pStop[-1]))
        --pStop;
    // Without a stop the span can be n + 1 bytes, so it is capped at n. A stop at the current byte
    // gives 1, so an "EI" within the data slows reading but does not block it.
    return pStop > pCur ? std::min(n, static_cast<std::size_t>(pStop - pCur)) : 1;
}

std::size_t CInputWindow::Read(unsigned char* buffer, std::size_t n) {
    if (!m_pInput)
        return 0;
    // A request for 0 bytes must stay 0, as BytesBeforeEnd answers at least 1.
    if (m_bBeforeEnd && n > 1)
        n = BytesBeforeEnd(n);
    const std::size_t nRead = m_pInput->Read(buffer, n);
    m_nPosition += static_cast<std::int64_t>(nRead);
    return nRead;
}

} // namespace PDF
