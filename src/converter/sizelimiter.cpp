/*
 * Tracks the position in a wrapped stream, turns away a write that would end beyond the limit, and
 * tells callers whether output was lost. A Reset, Skip or Seek that fails leaves the position
 * unknown, and the next Write then asks the stream for it. A refusal sets a flag that nothing here
 * clears; the free functions at the end read it together with the failure state of the file stream
 * underneath.
 */
#include "converter/sizelimiter.h"

#include "base/trace.h"
#include "streams/outputfilestream.h"

namespace PDF {

CFileSizeLimiter::CFileSizeLimiter(BSE::IBasicStream<unsigned char>* pStream, int64_t nLimit)
    : m_pStream(pStream), m_nLimit(nLimit) {}

bool CFileSizeLimiter::Reset() {
    if (m_pStream && m_pStream->Reset()) {
        m_nPosition = 0;
        m_bPositionKnown = true;
        return true;
    }
    m_bPositionKnown = false;
    return false;
}

bool CFileSizeLimiter::Skip(int64_t n) {
    if (!m_pStream) {
        m_bPositionKnown = false;
        return false;
    }
    const bool bResult = m_pStream->Skip(n);
    if (m_bPositionKnown) {
        if (bResult && n >= 0)
            m_nPosition += n;
        else
            m_bPositionKnown = false;
    }
    return bResult;
}

bool CFileSizeLimiter::Seek(int64_t nPosition) {
    if (!m_pStream) {
        m_bPositionKnown = false;
        return false;
    }
    const bool bResult = m_pStream->Seek(nPosition);
    if (m_bPositionKnown) {
        // A seek to 0 also leaves the position unknown, even when it succeeds; this costs one Tell
        // at the next Write.
        if (bResult && nPosition > 0)
            m_nPosition = nPosition;
        else
            m_bPositionKnown = false;
    }
    return bResult;
}

size_t CFileSizeLimiter::Read(unsigned char* pBuffer, size_t n) {
    if (!m_pStream)
        return 0;
    const size_t nRead = m_pStream->Read(pBuffer, n);
    if (m_bPositionKnown)
        m_nPosition += static_cast<int64_t>(nRead);
    return nRead;
}

size_t CFileSizeLimiter::Write(const unsigned char* pData, size_t n) {
    if (!m_bPositionKnown) {
        m_nPosition = m_pStream ? m_pStream->Tell() : 0;
        if (m_nPosition < 0)
            m_nPosition = 0;
        m_bPositionKnown = true;
    }
    // The end of the write counts, not the stream's length, so overwriting earlier bytes after a
    // seek back can pass. With a limit of 100 and position 90, 10 bytes are written, while 11 are
    // refused whole.
    if (m_nPosition + static_cast<int64_t>(n) <= m_nLimit) {
        const size_t nWritten = m_pStream ? m_pStream->Write(pData, n) : 0;
        m_nPosition += static_cast<int64_t>(nWritten);
        return nWritten;
    }
    if (!m_bLimitReached)
        BSE_TRACE("E", "CNV", "Abort conversion, because file size would exceed limit.");
    m_bLimitReached = true;
    return 0;
}

bool OutputLimitReached(BSE::IBasicStream<unsigned char>* pOutput) {
    const auto* pLimiter = dynamic_cast<const CFileSizeLimiter*>(pOutput);
    return pLimiter != nullptr && pLimiter->HasReachedLimit();
}

bool OutputWriteFailed(BSE::IBasicStream<unsigned char>* pOutput) {
    // The limiter hides the file stream from the cast below, so it is unwrapped first; a null
    // output gives false.
    if (auto* pLimiter = dynamic_cast<CFileSizeLimiter*>(pOutput))
        pOutput = pLimiter->GetStream();
    const auto* pFile = dynamic_cast<const BSE::COutputFileStream*>(pOutput);
    return pFile != nullptr && pFile->HasWriteFailed();
}

bool OutputLost(BSE::IBasicStream<unsigned char>* pOutput) {
    return OutputLimitReached(pOutput) || OutputWriteFailed(pOutput);
}

} // namespace PDF
