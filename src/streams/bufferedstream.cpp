/*
 * Puts one window or buffer between callers and an inner byte stream, so that small reads and
 * writes seldom reach it. On the input side the reading methods take bytes between m_pCur and the
 * window end, and Refill loads the next window when these run out. On the output side bytes gather
 * at m_pWrite until Flush hands them to the inner stream. Both sides track in m_nPosition where
 * the window or buffer starts in the inner stream. Before using the inner stream they compare that
 * with its Tell, so another user may move it in between. A failed output stream stays failed.
 */
#include "streams/bufferedstream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/limits.h"

namespace BSE {

namespace {

// An inner block size other than the default wins over the request: with 512 inside and 4096
// requested the result is 512, with the default inside it is 4096. The result is at least 1, since
// a buffer of no bytes could never be refilled, and the limit is raised to 1 as well because
// std::clamp needs ordered bounds.
std::size_t BufferSizeFor(IBasicStream<unsigned char>* inner, std::size_t requested) {
    std::size_t size = IsNull(inner) ? kDefaultBlockSize : inner->GetBlockSize();
    if (size == kDefaultBlockSize && requested != 0)
        size = requested;
    const auto limit = static_cast<std::size_t>(GetLimit(ELimit::BufferSize));
    return std::clamp<std::size_t>(size, 1, std::max<std::size_t>(limit, 1));
}

} // namespace

// ---------------------------------------------------------------------------
// CBufferedInputStream

CBufferedInputStream::CBufferedInputStream(IBasicStream<unsigned char>* inner, bool bigEndian,
                                           std::size_t requestedSize)
    : m_bBigEndian(bigEndian), m_pInner(inner) {
    m_nCapacity = BufferSizeFor(m_pInner.Get(), requestedSize);
    m_pBuffer = new unsigned char[m_nCapacity];
    m_pCur = m_pBuffer;
    // An inner stream that cannot tell its position counts as standing at 0. Refill leaves such a
    // stream where it is, because it repositions only when Tell answers 0 or more.
    m_nPosition = m_pInner ? std::max<std::int64_t>(m_pInner->Tell(), 0) : 0;
}

CBufferedInputStream::~CBufferedInputStream() {
    delete[] m_pBuffer;
}

bool CBufferedInputStream::IsValid() const {
    return m_pInner && m_pInner->IsValid();
}

std::int64_t CBufferedInputStream::GetLength() {
    return m_pInner ? m_pInner->GetLength() : -1;
}

bool CBufferedInputStream::IsReReadable() {
    return m_pInner && m_pInner->IsReReadable();
}

bool CBufferedInputStream::IsFile() {
    return m_pInner && m_pInner->IsFile();
}

const char* CBufferedInputStream::GetName() {
    return m_pInner ? m_pInner->GetName() : nullptr;
}

void CBufferedInputStream::DiscardWindow() {
    m_nPosition = -1;
    m_nLength = 0;
    m_pCur = m_pBuffer;
    // Clearing the flag lets a reader that had met the end try again, for instance after more data
    // were written to the inner stream.
    m_bEndOfData = false;
}

// The window must be used up before this is called, because the next one starts at m_nPosition +
// m_nLength whatever m_pCur says. A window at 8192 with 8192 bytes is followed by the one at
// 16384.
bool CBufferedInputStream::Refill() {
    if (m_bEndOfData)
        return false;
    if (!m_pInner) {
        m_bEndOfData = true;
        return false;
    }
    std::int64_t next;
    // After DiscardWindow the position is unknown, so the window starts wherever the inner stream
    // stands now.
    if (m_nPosition < 0) {
        next = m_pInner->Tell();
    } else {
        next = m_nPosition + static_cast<std::int64_t>(m_nLength);
        // The inner stream may be shared (the file is written while it is read):
        // position it where this window ends when someone else moved it.
        const std::int64_t at = m_pInner->Tell();
        if (at >= 0 && at != next && !m_pInner->Seek(next)) {
            m_bEndOfData = true;
            return false;
        }
    }
    // The window is emptied and moved on before the read. When the read then brings nothing, Tell
    // still answers the position where the data ended.
    m_pCur = m_pBuffer;
    m_nLength = 0;
    m_nPosition = next;
    const std::ptrdiff_t got = m_pInner->ReadEx(m_pBuffer, m_nCapacity);
    if (got <= 0) {
        m_bEndOfData = true;
        return false;
    }
    m_nLength = static_cast<std::size_t>(got);
    return true;
}

bool CBufferedInputStream::Reset() {
    if (!m_pInner)
        return false;
    const bool ok = m_pInner->Reset();
    m_pCur = m_pBuffer;
    m_nLength = 0;
    m_nPosition = 0;
    // After a failed reset the end flag keeps Refill from reading at an undefined place.
    m_bEndOfData = !ok;
    return ok;
}

std::int64_t CBufferedInputStream::Tell() {
    if (m_nPosition < 0)
        return m_pInner ? m_pInner->Tell() : -1;
    return m_nPosition + (m_pCur - m_pBuffer);
}

// Tries the cheap ways first: a move inside the window, then a seek, then reading forward. A
// negative count goes to the end of the data.
bool CBufferedInputStream::Skip(std::int64_t n) {
    if (n < 0)
        return Seek(-1);
    const std::int64_t inWindow = m_pBuffer + m_nLength - m_pCur;
    if (n <= inWindow) {
        m_pCur += n;
        return true;
    }
    const std::int64_t here = Tell();
    const std::int64_t length = GetLength();
    // Past a known end the stream moves to the end and answers false: at 100 of 150 bytes, a skip
    // of 60 exceeds the remaining 50. Comparing with the rest avoids computing here + n before it
    // is known to be in range.
    if (here >= 0 && length >= 0 && n > length - here) {
        Seek(-1);
        return false;
    }
    // A refused Seek leaves the window and m_pCur untouched, so the forward reading below can
    // start from the same byte.
    if (here >= 0 && Seek(here + n))
        return true;
    // The inner stream cannot seek there: read forward.
    n -= inWindow;
    m_pCur += inWindow;
    while (n > 0) {
        if (!Refill())
            return false;
        const std::int64_t step = std::min<std::int64_t>(n, static_cast<std::int64_t>(m_nLength));
        m_pCur += step;
        n -= step;
    }
    return true;
}

bool CBufferedInputStream::Seek(std::int64_t position) {
    if (!m_pInner)
        return false;
    if (position < 0) {
        const std::int64_t length = m_pInner->GetLength();
        if (length >= 0) {
            // With a length of 100, -1 becomes 100 (the end) and -2 becomes 98. A position still
            // negative lies before the start and is refused.
            position += length + (position == -1 ? 1 : 0);
            if (position < 0)
                return false;
        } else if (position == -1) {
            // Unknown length: read to the end.
            m_pCur = m_pBuffer + m_nLength;
            // m_pCur is put at the window end before each Refill, because a Refill that fails
            // early leaves the window in place and Tell must then give its end.
            while (Refill())
                m_pCur = m_pBuffer + m_nLength;
            return true;
        } else {
            return false;
        }
    }
    // The place just behind the last byte also counts as inside: a window at 100 with 50 bytes
    // serves 100 to 150 without touching the inner stream.
    if (m_nPosition >= 0 && position >= m_nPosition &&
        position <= m_nPosition + static_cast<std::int64_t>(m_nLength)) {
        m_pCur = m_pBuffer + (position - m_nPosition);
        // Only a position with a byte behind it clears the end flag. At the window end an earlier
        // finding that no more data follow stays valid.
        if (m_pCur < m_pBuffer + m_nLength)
            m_bEndOfData = false;
        return true;
    }
    if (!m_pInner->Seek(position))
        return false;
    // The window is dropped only after the inner stream accepted the position, so a failed seek
    // keeps the old window usable.
    m_pCur = m_pBuffer;
    m_nLength = 0;
    m_nPosition = position;
    m_bEndOfData = false;
    return true;
}

std::size_t CBufferedInputStream::Read(unsigned char* buffer, std::size_t n) {
    const std::ptrdiff_t got = ReadEx(buffer, n);
    return got < 0 ? 0 : static_cast<std::size_t>(got);
}

// Copies window after window until n bytes are delivered or Refill fails. An error of the inner
// stream ends the loop like the end of the data, so the caller sees a short count and not -1.
std::ptrdiff_t CBufferedInputStream::ReadEx(unsigned char* buffer, std::size_t n) {
    if (buffer == nullptr)
        return 0;
    std::size_t done = 0;
    while (done < n) {
        std::size_t inWindow = static_cast<std::size_t>(m_pBuffer + m_nLength - m_pCur);
        if (inWindow == 0) {
            if (!Refill())
                break;
            inWindow = m_nLength;
        }
        const std::size_t chunk = std::min(inWindow, n - done);
        std::memcpy(buffer + done, m_pCur, chunk);
        m_pCur += chunk;
        done += chunk;
    }
    return static_cast<std::ptrdiff_t>(done);
}

// The bytes 0x12 0x34 give 0x1234 in big-endian order and 0x3412 otherwise. When the second byte
// is missing the first one has still been consumed.
int CBufferedInputStream::ReadUInt16() {
    const int a = ReadByte();
    if (a < 0)
        return -1;
    const int b = ReadByte();
    if (b < 0)
        return -1;
    return m_bBigEndian ? (a << 8) | b : (b << 8) | a;
}

// The 64-bit result keeps the valid value 0xFFFFFFFF distinct from the -1 for missing data.
std::int64_t CBufferedInputStream::ReadUInt32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const int b = ReadByte();
        if (b < 0)
            return -1;
        if (m_bBigEndian)
            value = (value << 8) | static_cast<std::uint32_t>(b);
        else
            value |= static_cast<std::uint32_t>(b) << (8 * i);
    }
    return value;
}

std::size_t CBufferedInputStream::ReadLine(char* buffer, std::size_t size) {
    std::size_t stored = 0;
    for (;;) {
        const int c = ReadByte();
        if (c < 0)
            break;
        if (c == '\n')
            break;
        if (c == '\r') {
            // PeekByte may load a new window and move m_pCur to its start. The line feed is
            // therefore dropped correctly even when the carriage return was the last byte of the
            // old window.
            if (PeekByte() == '\n')
                ++m_pCur;
            break;
        }
        // Written as stored + 1 < size because size - 1 would wrap around for a size of 0. Bytes
        // that do not fit are still consumed.
        if (buffer != nullptr && stored + 1 < size)
            buffer[stored++] = static_cast<char>(c);
    }
    if (buffer != nullptr && size > 0)
        buffer[stored] = '\0';
    return stored;
}

// ---------------------------------------------------------------------------
// CBufferedOutputStream

CBufferedOutputStream::CBufferedOutputStream(IBasicStream<unsigned char>* inner, bool bigEndian)
    : m_bBigEndian(bigEndian), m_pInner(inner) {
    m_nCapacity = BufferSizeFor(m_pInner.Get(), 0);
    m_pBuffer = new unsigned char[m_nCapacity];
    m_pWrite = m_pBuffer;
    m_pHigh = m_pBuffer;
    // Without an inner stream the position is unknown; bytes can then be buffered, but the first
    // Flush that has data fails.
    m_nPosition = m_pInner ? m_pInner->Tell() : -1;
}

CBufferedOutputStream::~CBufferedOutputStream() {
    // Must run before the buffer is freed. A failure here cannot be reported, so a caller who
    // needs the outcome has to call Flush first.
    CBufferedOutputStream::Flush();
    delete[] m_pBuffer;
}

bool CBufferedOutputStream::IsValid() const {
    return !m_bFailed && m_pInner && m_pInner->IsValid();
}

std::size_t CBufferedOutputStream::BufferedCount() const {
    // After 100 bytes, a seek back to 40 and 10 more bytes, m_pWrite is at 50 and m_pHigh at 100,
    // so 100 bytes are still to be written.
    return static_cast<std::size_t>(std::max(m_pWrite, m_pHigh) - m_pBuffer);
}

bool CBufferedOutputStream::MarkFailed() {
    // A failed writer keeps its buffer "full", so that every writer working on the
    // fields calls Flush again and sees the failure.
    m_bFailed = true;
    m_pHigh = m_pBuffer;
    m_pWrite = m_pBuffer + m_nCapacity;
    return false;
}

// Writes the buffered bytes as one block at m_nPosition and then moves that position behind them.
// With nothing buffered it succeeds without touching the inner stream.
bool CBufferedOutputStream::Flush() {
    if (m_bFailed)
        return MarkFailed();
    // The count depends on both pointers and has to be taken before they are reset.
    const std::size_t count = BufferedCount();
    m_pHigh = m_pBuffer;
    m_pWrite = m_pBuffer;
    if (count == 0)
        return true;
    if (!m_pInner)
        return MarkFailed();
    // Someone else may have moved the inner stream since the last write. With an unknown position
    // the bytes go wherever it stands.
    if (m_nPosition >= 0) {
        const std::int64_t at = m_pInner->Tell();
        if (at >= 0 && at != m_nPosition && !m_pInner->Seek(m_nPosition))
            return MarkFailed();
    }
    if (!m_pInner->WriteAll(m_pBuffer, count))
        return MarkFailed();
    if (m_nPosition >= 0)
        m_nPosition += static_cast<std::int64_t>(count);
    return true;
}

std::int64_t CBufferedOutputStream::GetLength() {
    const std::int64_t inner = m_pInner ? m_pInner->GetLength() : -1;
    if (m_nPosition < 0)
        return inner;
    // With an inner length of 1000 and 50 bytes buffered from position 990 the answer is 1040.
    return std::max(inner, m_nPosition + static_cast<std::int64_t>(BufferedCount()));
}

bool CBufferedOutputStream::Reset() {
    return Seek(0);
}

std::int64_t CBufferedOutputStream::Tell() {
    if (m_nPosition < 0)
        return -1;
    return m_nPosition + (m_pWrite - m_pBuffer);
}

bool CBufferedOutputStream::Seek(std::int64_t position) {
    if (m_nPosition >= 0 && position >= m_nPosition &&
        position <= m_nPosition + static_cast<std::int64_t>(BufferedCount())) {
        // The furthest byte is remembered before the write pointer goes back; otherwise the next
        // Flush would drop the bytes behind the new position.
        m_pHigh = std::max(m_pHigh, m_pWrite);
        m_pWrite = m_pBuffer + (position - m_nPosition);
        return true;
    }
    // The buffered bytes belong to the old position, so they have to be written before the inner
    // stream is moved.
    if (!Flush() || !m_pInner || !m_pInner->Seek(position))
        return false;
    m_nPosition = m_pInner->Tell();
    return true;
}

std::size_t CBufferedOutputStream::Read(unsigned char*, std::size_t) {
    return 0;
}

std::ptrdiff_t CBufferedOutputStream::ReadEx(unsigned char*, std::size_t) {
    return -1;
}

bool CBufferedOutputStream::IsFile() {
    return m_pInner && m_pInner->IsFile();
}

const char* CBufferedOutputStream::GetName() {
    return m_pInner ? m_pInner->GetName() : nullptr;
}

// Answers how many bytes were accepted, fewer than n only after a failure. Accepted bytes may
// still sit in the buffer, so a later Flush can fail for them.
std::size_t CBufferedOutputStream::Write(const unsigned char* data, std::size_t n) {
    if (data == nullptr || m_bFailed)
        return 0;
    std::size_t done = 0;
    while (done < n) {
        // The direct way is open only while nothing is buffered, since earlier bytes must reach
        // the inner stream first. With a capacity of 8192 and 20000 bytes, 16384 go out in two
        // chunks and the last 3616 are buffered.
        if (m_pWrite == m_pBuffer && m_pHigh == m_pBuffer && n - done >= m_nCapacity && m_pInner) {
            // Whole buffers go straight to the inner stream, still in buffer-sized chunks.
            const std::size_t whole = (n - done) / m_nCapacity * m_nCapacity;
            if (m_nPosition >= 0) {
                const std::int64_t at = m_pInner->Tell();
                if (at >= 0 && at != m_nPosition && !m_pInner->Seek(m_nPosition)) {
                    MarkFailed();
                    return done;
                }
            }
            for (std::size_t k = 0; k < whole; k += m_nCapacity) {
                if (!m_pInner->WriteAll(data + done, m_nCapacity)) {
                    MarkFailed();
                    return done;
                }
                done += m_nCapacity;
                // Advancing after each chunk keeps the position in step with the data already
                // handed over.
                if (m_nPosition >= 0)
                    m_nPosition += static_cast<std::int64_t>(m_nCapacity);
            }
            continue;
        }
        const std::size_t room = static_cast<std::size_t>(m_pBuffer + m_nCapacity - m_pWrite);
        if (room == 0) {
            if (!Flush())
                return done;
            // The buffer is empty again, so the next round may send a large rest directly.
            continue;
        }
        const std::size_t chunk = std::min(room, n - done);
        std::memcpy(m_pWrite, data + done, chunk);
        m_pWrite += chunk;
        done += chunk;
    }
    return done;
}

bool CBufferedOutputStream::WriteString(const char* text) {
    if (text == nullptr)
        return true;
    for (; *text != '\0'; ++text) {
        if (!WriteByte(static_cast<unsigned char>(*text)))
            return false;
    }
    return true;
}

bool CBufferedOutputStream::WriteUInt32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        // For 0x11223344 the big-endian shifts 24, 16, 8, 0 give 11 22 33 44; the other order
        // shifts by 0, 8, 16, 24 and gives 44 33 22 11.
        const int shift = m_bBigEndian ? 24 - 8 * i : 8 * i;
        if (!WriteByte(static_cast<unsigned char>(value >> shift)))
            return false;
    }
    return true;
}

bool CBufferedOutputStream::WriteFormatV(const char* format, va_list args) {
    if (format == nullptr)
        return false;
    char local[1024];
    va_list copy;
    // vsnprintf uses up its argument list, so the measuring pass works on a copy and args stays
    // fresh for the second pass.
    va_copy(copy, args);
    const int needed = std::vsnprintf(local, sizeof local, format, copy);
    va_end(copy);
    if (needed < 0)
        return false;
    const auto length = static_cast<std::size_t>(needed);
    // The count excludes the terminating zero: 1023 characters still fit the local array, 1024
    // need the vector with its one extra byte.
    if (length < sizeof local)
        return WriteAll(reinterpret_cast<const unsigned char*>(local), length);
    std::vector<char> big(length + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    return WriteAll(reinterpret_cast<const unsigned char*>(big.data()), length);
}

// ---------------------------------------------------------------------------

int ReadUInt16(CBufferedInputStream* stream) {
    return IsNull(stream) ? -1 : stream->ReadUInt16();
}

std::int64_t ReadUInt32(CBufferedInputStream* stream) {
    return IsNull(stream) ? -1 : stream->ReadUInt32();
}

bool WriteUInt32(CBufferedOutputStream* stream, std::uint32_t value) {
    return !IsNull(stream) && stream->WriteUInt32(value);
}

} // namespace BSE
