/*
 * Serves bytes held in memory through the stream interface, from storage that is owned, shared or
 * borrowed. The block-based stream finds a byte by dividing its offset by the block size, and both
 * copying loops split a request at block borders. Its clones hold no data: each read goes back to
 * the source's ReadAt with a position of their own, so they see later writes and truncations of
 * the source. The span and string streams work directly on the caller's contiguous bytes. Each
 * Seek obeys the same range rule, and a refused one leaves the position where it was.
 */
#include "streams/memorystream.h"

#include <algorithm>
#include <cstring>

namespace BSE {

namespace {

// Blocks are kept between these sizes whatever the caller asks, so that a block
// size of 1 does not mean one allocation per byte.
constexpr std::size_t kMinBlock = 4096;
constexpr std::size_t kMaxBlock = std::size_t(1) << 20;

// Valid results run from 0 to length, so -1 can only mean refusal. With length 10, -3 gives 7, 10
// gives 10 (the end is allowed), and 11 and -11 give -1.
std::int64_t ClampSeek(std::int64_t position, std::int64_t length) {
    if (position < 0) {
        if (position < -length)
            return -1;
        position += length;
    }
    return position > length ? -1 : position;
}

// Moves the position to one within the length (ClampSeek); false, unmoved, outside it.
bool SeekWithin(std::int64_t position, std::size_t length, std::size_t& at) {
    const std::int64_t p = ClampSeek(position, static_cast<std::int64_t>(length));
    if (p < 0)
        return false;
    at = static_cast<std::size_t>(p);
    return true;
}

} // namespace

CMemoryStream::CMemoryStream(std::size_t initialSize, std::size_t blockSize)
    : m_nBlockSize(std::clamp(blockSize == 0 ? kDefaultBlockSize : blockSize, kMinBlock, kMaxBlock)) {
    // Reserves pointer slots only; blocks are allocated when data arrives. With 8192-byte blocks,
    // 20000 gives 20000 / 8192 + 1 = 3 slots. The cap of 1024 limits this reservation, not the
    // stream's size.
    if (initialSize > 0)
        m_blocks.reserve(std::min<std::size_t>(initialSize / m_nBlockSize + 1, 1024));
}

// The block size follows the length, so a copy of up to 1 MiB lies in one block.
CMemoryStream::CMemoryStream(const void* data, std::size_t length)
    : m_nBlockSize(std::clamp(length, kDefaultBlockSize, kMaxBlock)) {
    if (data != nullptr && length > 0) {
        Write(static_cast<const unsigned char*>(data), length);
        // Write left the position behind the copied bytes.
        m_nPosition = 0;
    }
}

// New blocks are uninitialised, so a caller must fill the bytes before m_nLength covers them.
unsigned char* CMemoryStream::BlockFor(std::size_t offset) {
    const std::size_t index = offset / m_nBlockSize;
    while (m_blocks.size() <= index)
        m_blocks.emplace_back(new unsigned char[m_nBlockSize]);
    return m_blocks[index].get();
}

bool CMemoryStream::Reset() {
    m_nPosition = 0;
    return true;
}

// A negative count means "to the end" and succeeds; a count beyond the end also stops there but
// answers false.
bool CMemoryStream::Skip(std::int64_t n) {
    if (n < 0) {
        m_nPosition = m_nLength;
        return true;
    }
    const std::size_t left = m_nLength - m_nPosition;
    if (static_cast<std::uint64_t>(n) > left) {
        m_nPosition = m_nLength;
        return false;
    }
    m_nPosition += static_cast<std::size_t>(n);
    return true;
}

bool CMemoryStream::Seek(std::int64_t position) { return SeekWithin(position, m_nLength, m_nPosition); }

std::size_t CMemoryStream::ReadAt(std::size_t offset, unsigned char* buffer, std::size_t n) const {
    if (offset >= m_nLength || buffer == nullptr)
        return 0;
    // Cutting n to the length guarantees that each block indexed below exists. With 8192-byte
    // blocks, 10 bytes at offset 8190 are copied as 2 and then 8.
    n = std::min(n, m_nLength - offset);
    std::size_t done = 0;
    while (done < n) {
        const std::size_t at = offset + done;
        const std::size_t inBlock = at % m_nBlockSize;
        const std::size_t chunk = std::min(n - done, m_nBlockSize - inBlock);
        std::memcpy(buffer + done, m_blocks[at / m_nBlockSize].get() + inBlock, chunk);
        done += chunk;
    }
    return n;
}

std::size_t CMemoryStream::Read(unsigned char* buffer, std::size_t n) {
    const std::size_t got = ReadAt(m_nPosition, buffer, n);
    m_nPosition += got;
    return got;
}

std::size_t CMemoryStream::Write(const unsigned char* data, std::size_t n) {
    if (data == nullptr || n == 0)
        return 0;
    // Keeps position + n from wrapping around, which would direct the copy to low offsets.
    if (n > std::numeric_limits<std::size_t>::max() - m_nPosition)
        return 0;
    // Writing behind the end leaves no gap: SetLength zero-fills up to the position.
    if (m_nPosition > m_nLength)
        SetLength(m_nPosition);
    std::size_t done = 0;
    while (done < n) {
        const std::size_t at = m_nPosition + done;
        const std::size_t inBlock = at % m_nBlockSize;
        const std::size_t chunk = std::min(n - done, m_nBlockSize - inBlock);
        std::memcpy(BlockFor(at) + inBlock, data + done, chunk);
        done += chunk;
    }
    // Position and length move only after all the bytes are copied, so a failed block allocation
    // that throws leaves both unchanged.
    m_nPosition += n;
    m_nLength = std::max(m_nLength, m_nPosition);
    return n;
}

void CMemoryStream::SetLength(std::size_t length) {
    if (length > m_nLength) {
        std::size_t at = m_nLength;
        while (at < length) {
            const std::size_t inBlock = at % m_nBlockSize;
            const std::size_t chunk = std::min(length - at, m_nBlockSize - inBlock);
            // Zeroing is needed even in a block that already exists: it may hold bytes from before
            // a truncation.
            std::memset(BlockFor(at) + inBlock, 0, chunk);
            at += chunk;
        }
    } else {
        // Rounds up to keep a partly used last block: with 8192-byte blocks, 8193 keeps two, 8192
        // one and 0 none.
        m_blocks.resize((length + m_nBlockSize - 1) / m_nBlockSize);
    }
    m_nLength = length;
    m_nPosition = std::min(m_nPosition, m_nLength);
}

IStreamBase<unsigned char>* CMemoryStream::Clone() {
    return new CMemoryInputStream(this);
}

CMemoryInputStream::CMemoryInputStream(CMemoryStream* source) : m_pSource(source) {}

std::int64_t CMemoryInputStream::GetLength() {
    return m_pSource ? m_pSource->GetLength() : -1;
}

bool CMemoryInputStream::Reset() {
    m_nPosition = 0;
    return IsValid();
}

bool CMemoryInputStream::Skip(std::int64_t n) {
    if (!m_pSource)
        return false;
    const std::int64_t length = m_pSource->GetLength();
    if (n < 0) {
        m_nPosition = length;
        return true;
    }
    // Subtracting avoids the overflow that m_nPosition + n could cause. If the source was
    // truncated below this position, the difference is negative, and even a skip of 0 moves back
    // to the end and answers false.
    if (n > length - m_nPosition) {
        m_nPosition = length;
        return false;
    }
    m_nPosition += n;
    return true;
}

bool CMemoryInputStream::Seek(std::int64_t position) {
    if (!m_pSource)
        return false;
    const std::int64_t p = ClampSeek(position, m_pSource->GetLength());
    if (p < 0)
        return false;
    m_nPosition = p;
    return true;
}

std::size_t CMemoryInputStream::Read(unsigned char* buffer, std::size_t n) {
    if (!m_pSource || m_nPosition < 0)
        return 0;
    // A position beyond a truncated source reads 0 bytes, as ReadAt checks the offset against the
    // current length.
    const std::size_t got = m_pSource->ReadAt(static_cast<std::size_t>(m_nPosition), buffer, n);
    m_nPosition += static_cast<std::int64_t>(got);
    return got;
}

IStreamBase<unsigned char>* CMemoryInputStream::Clone() {
    // The new stream refers to the same source rather than to this one, and starts at 0.
    return m_pSource ? new CMemoryInputStream(m_pSource.Get()) : nullptr;
}

bool CSpanStream::Reset() {
    m_pos = 0;
    return true;
}

bool CSpanStream::Seek(std::int64_t position) { return SeekWithin(position, m_length, m_pos); }

std::size_t CSpanStream::Read(unsigned char* buffer, std::size_t n) {
    // Seek and Read keep m_pos within m_length, so the subtraction can't wrap.
    const std::size_t k = std::min(n, m_length - m_pos);
    if (k > 0)
        std::memcpy(buffer, m_data + m_pos, k);
    m_pos += k;
    return k;
}

bool CStringStream::Reset() {
    m_pos = 0;
    return true;
}

bool CStringStream::Seek(std::int64_t position) { return SeekWithin(position, m_out.size(), m_pos); }

std::size_t CStringStream::Read(unsigned char* buffer, std::size_t n) {
    // Relies on the string staying at least m_pos bytes long between calls.
    const std::size_t k = std::min(n, m_out.size() - m_pos);
    if (k > 0)
        std::memcpy(buffer, m_out.data() + m_pos, k);
    m_pos += k;
    return k;
}

std::size_t CStringStream::Write(const unsigned char* data, std::size_t n) {
    if (n == 0)
        return 0;
    // Grows the string only when the write passes its end: with 10 bytes and position 8, writing 5
    // makes it 13, while writing 1 keeps the last byte. Growth may reallocate, so pointers into
    // the string don't survive a write.
    if (m_pos + n > m_out.size())
        m_out.resize(m_pos + n);
    std::memcpy(m_out.data() + m_pos, data, n);
    m_pos += n;
    return n;
}

} // namespace BSE
