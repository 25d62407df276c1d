// Byte streams in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "base/object.h"
#include "streams/stream.h"

namespace BSE {

// A growable in-memory byte stream made of blocks: readable, writable and
// seekable. Writes at the position overwrite and extend the data; the length is
// the end of the data written.
class CMemoryStream : public CObject, public IBasicStream<unsigned char> {
public:
    // Block size 8192 when 0 is given. The initial size is reserved room, not data.
    explicit CMemoryStream(std::size_t initialSize = 0, std::size_t blockSize = kDefaultBlockSize);
    // Lets CMemoryStream(0, 8192) and other integer sizes choose the constructor
    // above rather than the one taking bytes.
    template <class N, class = std::enable_if_t<std::is_integral_v<N> && !std::is_same_v<N, std::size_t>>>
    CMemoryStream(N initialSize, std::size_t blockSize)
        : CMemoryStream(static_cast<std::size_t>(initialSize), blockSize) {}
    // A stream over a copy of the given bytes, positioned at the start.
    CMemoryStream(const void* data, std::size_t length);
    CMemoryStream(const CMemoryStream&) = delete;
    CMemoryStream& operator=(const CMemoryStream&) = delete;

    bool IsValid() const override { return true; }
    std::int64_t GetLength() override { return static_cast<std::int64_t>(m_nLength); }
    bool IsReReadable() override { return true; }
    bool Reset() override;
    bool Skip(std::int64_t n) override;
    std::int64_t Tell() override { return static_cast<std::int64_t>(m_nPosition); }
    // Within 0 and the length; a negative position counts from the end.
    bool Seek(std::int64_t position) override;
    std::size_t GetBlockSize() override { return kDefaultBlockSize; }
    std::size_t Read(unsigned char* buffer, std::size_t n) override;
    std::size_t Write(const unsigned char* data, std::size_t n) override;
    // A read-only stream over the same data with its own position.
    IStreamBase<unsigned char>* Clone() override;

    // Reads n bytes at an absolute offset without moving the position; the count read.
    std::size_t ReadAt(std::size_t offset, unsigned char* buffer, std::size_t n) const;
    // Truncates (or zero-extends) the data; the position stays within it.
    void SetLength(std::size_t length);

protected:
    ~CMemoryStream() override = default;

private:
    unsigned char* BlockFor(std::size_t offset);

    std::size_t m_nBlockSize;
    std::vector<std::unique_ptr<unsigned char[]>> m_blocks;
    std::size_t m_nLength = 0;
    std::size_t m_nPosition = 0;
};

// A read-only stream over a memory stream's data (held by a counted reference),
// with its own position.
class CMemoryInputStream : public CObject, public IBasicStream<unsigned char> {
public:
    explicit CMemoryInputStream(CMemoryStream* source);

    bool IsValid() const override { return !m_pSource.IsNull(); }
    std::int64_t GetLength() override;
    bool IsReReadable() override { return true; }
    bool Reset() override;
    bool Skip(std::int64_t n) override;
    std::int64_t Tell() override { return m_nPosition; }
    bool Seek(std::int64_t position) override;
    std::size_t Read(unsigned char* buffer, std::size_t n) override;
    IStreamBase<unsigned char>* Clone() override;

protected:
    ~CMemoryInputStream() override = default;

private:
    CObjectPtr<CMemoryStream> m_pSource;
    std::int64_t m_nPosition = 0;
};

} // namespace BSE
