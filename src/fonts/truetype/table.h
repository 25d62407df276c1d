// A table of a TrueType or OpenType font: its bytes with a cursor for big-endian reading
// and writing. The tables the library interprets derive from it and decode their fields
// from the bytes (Parse) and encode the bytes from the fields (Serialize); every other
// table is a plain CTable whose bytes are carried through unchanged.
//
// A table whose size is 0 has no bytes; the font writer calls Serialize for such a table
// before writing it, so setting the size to 0 declares a decoded table changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/memory.h"

namespace TTF {

class CTTF;

// The trace component of the TrueType code.
constexpr const char* kTraceComponent = "TTF";

// Allocator of the TrueType containers: the throwing allocator of the base layer, so
// that running out of memory throws its error.
template <class T> struct CAllocator {
    using value_type = T;
    CAllocator() noexcept = default;
    template <class U> CAllocator(const CAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(BSE::AllocateOrThrow(BSE::MultiplyOrThrow(n, sizeof(T)))); }
    void deallocate(T* p, std::size_t) noexcept { BSE::Free(p); }
    template <class U> bool operator==(const CAllocator<U>&) const noexcept { return true; }
    template <class U> bool operator!=(const CAllocator<U>&) const noexcept { return false; }
};
template <class T> using CArray = std::vector<T, CAllocator<T>>;

// Four bytes of a tag as a big-endian 32-bit value.
constexpr std::uint32_t MakeTag(const char (&tag)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(tag[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(tag[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(tag[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(tag[3]));
}

class CTable : public BSE::CThrowingNew {
public:
    // The position after a read that ran past the end.
    static constexpr std::uint32_t kOverrun = 0xFFFFFFFF;

    CTable() = default;
    virtual ~CTable();
    CTable(const CTable&) = delete;
    CTable& operator=(const CTable&) = delete;

    // Rebuilds the bytes from the decoded fields; true when the table was built. The base
    // builds nothing.
    virtual bool Serialize(CTTF& font);
    // Decodes the fields from the bytes; true on success. The base decodes nothing.
    virtual bool Parse(CTTF& font);

    // Sets the size: 0 frees the data; otherwise the allocation becomes the size rounded
    // up to 4 and every byte from the old size on is zero. The position is kept. Throws
    // the out-of-memory error (table unchanged) when memory cannot be had.
    void SetSize(std::uint32_t size);
    // Frees the data; size and position 0.
    void Free();

    // Big-endian reading at the position: beyond the size 0 is read, and the first such
    // read traces and sets the position to kOverrun.
    std::uint8_t GetByte();
    std::uint16_t GetUShort();
    std::uint32_t GetULong();
    std::int16_t GetShort() { return static_cast<std::int16_t>(GetUShort()); }
    // Big-endian writing at the position: bytes beyond the size are dropped, each with a
    // trace.
    void PutByte(std::uint8_t value);
    void PutUShort(std::uint16_t value);
    void PutULong(std::uint32_t value);

    // True when a read has run past the end.
    bool HasOverrun() const { return m_nPosition == kOverrun; }
    // Bytes from the position to the end (0 after an overrun).
    std::uint32_t GetRemaining() const { return m_nPosition < m_nSize ? m_nSize - m_nPosition : 0; }
    // Sets the size and copies the bytes.
    void Assign(const void* data, std::uint32_t size);
    // Shared bytes: the table reads a block of Padded(m_nSize) bytes that tables of equal
    // bytes read too. Share takes such a block (equal to the table's bytes, which go) and
    // GetShared makes the table's own bytes such a block. A shared table takes its own copy
    // (Own) before it changes: SetSize, Free, Assign and the Put functions do so, a writer
    // of m_pData calls Own first.
    void Share(const std::shared_ptr<unsigned char>& block);
    const std::shared_ptr<unsigned char>& GetShared();
    void Own();
    bool IsShared() const { return m_pShared != nullptr; }
    // The allocated size: the size rounded up to 4.
    static std::uint32_t Padded(std::uint32_t size) { return static_cast<std::uint32_t>((static_cast<std::uint64_t>(size) + 3) & ~3ull); }

    std::uint32_t m_nPosition = 0;
    std::uint32_t m_nSize = 0;
    unsigned char* m_pData = nullptr;

private:
    std::shared_ptr<unsigned char> m_pShared;
};

} // namespace TTF
