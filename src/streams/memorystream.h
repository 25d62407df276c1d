// Byte streams in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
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

// A read-only stream over bytes that the caller keeps (and keeps unchanged) while the stream
// is in use: nothing is copied.
class CSpanStream : public CObject, public IBasicStream<unsigned char> {
public:
    CSpanStream(const unsigned char* data, std::int64_t length)
        : m_data(data), m_length(length > 0 && data != nullptr ? static_cast<std::size_t>(length) : 0) {}
    bool IsValid() const override { return true; }
    std::int64_t GetLength() override { return static_cast<std::int64_t>(m_length); }
    bool IsReReadable() override { return true; }
    bool Reset() override;
    std::int64_t Tell() override { return static_cast<std::int64_t>(m_pos); }
    // Within 0 and the length; a negative position counts from the end.
    bool Seek(std::int64_t position) override;
    std::size_t Read(unsigned char* buffer, std::size_t n) override;

protected:
    ~CSpanStream() override = default;

private:
    const unsigned char* m_data;
    std::size_t m_length;
    std::size_t m_pos = 0;
};

// A stream that writes into a string the caller keeps: writes at the position overwrite and
// extend it, so that bytes made for a string are made there once rather than in blocks and
// copied. Also readable and seekable.
class CStringStream : public CObject, public IBasicStream<unsigned char> {
public:
    explicit CStringStream(std::string& out) : m_out(out) {}
    bool IsValid() const override { return true; }
    std::int64_t GetLength() override { return static_cast<std::int64_t>(m_out.size()); }
    bool IsReReadable() override { return true; }
    bool Reset() override;
    std::int64_t Tell() override { return static_cast<std::int64_t>(m_pos); }
    // Within 0 and the length; a negative position counts from the end.
    bool Seek(std::int64_t position) override;
    std::size_t Read(unsigned char* buffer, std::size_t n) override;
    std::size_t Write(const unsigned char* data, std::size_t n) override;

protected:
    ~CStringStream() override = default;

private:
    std::string& m_out;
    std::size_t m_pos = 0;
};

} // namespace BSE
