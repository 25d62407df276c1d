/*
 * Presents several streams as one by reading them in turn and putting the separator between
 * neighbours. ReadEx does the work as a small state machine: m_nPart names the part, m_bStarted
 * tells whether it was rewound, and m_bInSeparator tells whether the text after it is being
 * delivered. Seek and Reset only move this state, and Read wraps ReadEx.
 */
#include "streams/compoundstream.h"

#include <algorithm>
#include <cstring>

namespace BSE {

CCompoundStream::CCompoundStream(const char* separator)
    : m_separator(separator != nullptr ? separator : "") {}

bool CCompoundStream::SetStream(IBasicStream<unsigned char>* part, int index) {
    if (IsNull(part) || !part->IsValid() || part == this)
        return false;
    if (index == -1 || index == GetCount()) {
        m_parts.emplace_back(part);
        return true;
    }
    if (index < 0 || index > GetCount())
        return false;
    m_parts[static_cast<std::size_t>(index)] = part;
    return true;
}

std::int64_t CCompoundStream::GetLength() {
    std::int64_t total = 0;
    for (std::size_t i = 0; i < m_parts.size(); ++i) {
        const std::int64_t length = m_parts[i]->GetLength();
        if (length < 0)
            return -1;
        total += length;
        // No separator follows the last part: parts of 10 and 5 bytes with a 1-byte separator give
        // 16.
        if (i + 1 < m_parts.size())
            total += static_cast<std::int64_t>(m_separator.size());
    }
    return total;
}

bool CCompoundStream::Reset() {
    // The parts themselves are not touched. ReadEx rewinds each one on reaching it, so one stream
    // may also stand at two indexes.
    m_nPart = 0;
    m_bStarted = false;
    m_bInSeparator = false;
    m_nSeparatorPos = 0;
    m_nPosition = 0;
    return true;
}

bool CCompoundStream::Seek(std::int64_t position) {
    if (position < 0) {
        // A negative position counts from the end: with a length of 16, -4 becomes 12. This needs
        // the length of every part.
        const std::int64_t length = GetLength();
        if (length < 0 || position < -length)
            return false;
        position += length;
    }
    // Going back means starting over and skipping forward; Reset sets m_nPosition to 0, so the
    // distance below is then the full position.
    if (position < m_nPosition && !Reset())
        return false;
    return Skip(position - m_nPosition);
}

std::size_t CCompoundStream::Read(unsigned char* buffer, std::size_t n) {
    const std::ptrdiff_t got = ReadEx(buffer, n);
    // An error and the end of the data both give 0 here; ReadEx tells them apart.
    return got < 0 ? 0 : static_cast<std::size_t>(got);
}

std::ptrdiff_t CCompoundStream::ReadEx(unsigned char* buffer, std::size_t n) {
    if (buffer == nullptr)
        return -1;
    std::size_t done = 0;
    while (done < n && m_nPart < m_parts.size()) {
        if (m_bInSeparator) {
            const std::size_t chunk = std::min(n - done, m_separator.size() - m_nSeparatorPos);
            std::memcpy(buffer + done, m_separator.data() + m_nSeparatorPos, chunk);
            m_nSeparatorPos += chunk;
            done += chunk;
            if (m_nSeparatorPos == m_separator.size()) {
                m_bInSeparator = false;
                ++m_nPart;
                m_bStarted = false;
            }
            continue;
        }
        IBasicStream<unsigned char>* part = m_parts[m_nPart].Get();
        if (!m_bStarted) {
            if (!part->Reset())
                return -1;
            m_bStarted = true;
        }
        const std::ptrdiff_t got = part->ReadEx(buffer + done, n - done);
        if (got < 0 && !m_bPassOverFailedParts) {
            // Deliver what was read first; the error comes with the next read.
            if (done > 0)
                break;
            return -1;
        }
        if (got > 0) {
            done += static_cast<std::size_t>(got);
            continue;
        }
        // The part is done (or, passing over failed parts, ends at its error): the separator
        // follows unless it was the last.
        if (m_nPart + 1 < m_parts.size() && !m_separator.empty()) {
            m_bInSeparator = true;
            m_nSeparatorPos = 0;
        } else {
            ++m_nPart;
            m_bStarted = false;
        }
    }
    m_nPosition += static_cast<std::int64_t>(done);
    return static_cast<std::ptrdiff_t>(done);
}

} // namespace BSE
