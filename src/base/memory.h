// Memory: the throwing allocator, small-buffer byte storage and growable object buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace BSE {

class CError;

// The one static, constant out-of-memory error (code 0x80308001). Every failed
// allocation throws a pointer to it; nothing is allocated for the error itself.
// Defined together with the error objects.
const CError* GetOutOfMemoryError();

// Throws the out-of-memory error.
[[noreturn]] void ThrowOutOfMemory();

// Allocates from the C allocator; never answers null: when no memory is left it
// throws the out-of-memory error. A size of 0 allocates a minimal block.
void* AllocateOrThrow(std::size_t size);

// Resizes a block obtained from AllocateOrThrow (null: a new block), keeping its
// contents; throws the out-of-memory error on failure (the old block stays valid).
void* ReallocateOrThrow(void* block, std::size_t size);

// Releases a block obtained from AllocateOrThrow or ReallocateOrThrow; null is ignored.
void Free(void* block);

// a * b, throwing the out-of-memory error when the product does not fit in size_t.
inline std::size_t MultiplyOrThrow(std::size_t a, std::size_t b) {
    std::size_t r;
    if (__builtin_mul_overflow(a, b, &r))
        ThrowOutOfMemory();
    return r;
}

// a + b, throwing the out-of-memory error when the sum does not fit in size_t.
inline std::size_t AddOrThrow(std::size_t a, std::size_t b) {
    std::size_t r;
    if (__builtin_add_overflow(a, b, &r))
        ThrowOutOfMemory();
    return r;
}

// Mix-in base: objects of a class deriving from it are allocated through
// AllocateOrThrow, so that `new` throws the out-of-memory error instead of
// std::bad_alloc. The global operator new is left alone.
class CThrowingNew {
public:
    static void* operator new(std::size_t size) { return AllocateOrThrow(size); }
    static void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* block) noexcept { Free(block); }
    static void operator delete[](void* block) noexcept { Free(block); }
    static void operator delete(void*, void*) noexcept {}
};

// Small-buffer byte storage: N bytes inline, the data pointer pointing into the
// record itself while the content is inline. Heap storage grows through size
// classes: inline, then 32, then powers of two from 64. With bZeroFill, bytes
// added by growth are zero. Growth failure throws the out-of-memory error.
template <std::size_t N, bool bZeroFill = false> class CBuffer {
    static_assert(N > 0, "CBuffer needs inline room");

public:
    CBuffer() : m_pData(m_aInline) {}
    explicit CBuffer(std::size_t size) : m_pData(m_aInline) { Resize(size); }
    CBuffer(const CBuffer& other) : m_pData(m_aInline) {
        Resize(other.m_nSize, true);
        if (other.m_nSize)
            std::memcpy(m_pData, other.m_pData, other.m_nSize);
    }
    CBuffer(CBuffer&& other) noexcept : m_pData(m_aInline) { Take(other); }
    CBuffer& operator=(const CBuffer& other) {
        if (this != &other) {
            Resize(0);
            Resize(other.m_nSize);
            if (other.m_nSize)
                std::memcpy(m_pData, other.m_pData, other.m_nSize);
        }
        return *this;
    }
    CBuffer& operator=(CBuffer&& other) noexcept {
        if (this != &other) {
            Release();
            Take(other);
        }
        return *this;
    }
    ~CBuffer() { Release(); }

    unsigned char* GetData() { return m_pData; }
    const unsigned char* GetData() const { return m_pData; }
    // The storage viewed as elements of another plain type (e.g. double).
    template <class T> T* GetAs() { return reinterpret_cast<T*>(m_pData); }
    template <class T> const T* GetAs() const { return reinterpret_cast<const T*>(m_pData); }
    std::size_t GetSize() const { return m_nSize; }
    std::size_t GetCapacity() const { return m_nCapacity; }
    bool IsInline() const { return m_pData == m_aInline; }
    unsigned char& operator[](std::size_t i) { return m_pData[i]; }
    const unsigned char& operator[](std::size_t i) const { return m_pData[i]; }

    // The storage size for a request of n bytes.
    static std::size_t SizeClass(std::size_t n) {
        if (n <= N)
            return N;
        if (n <= 32)
            return 32;
        if (n > (static_cast<std::size_t>(-1) >> 1) + 1)
            ThrowOutOfMemory();
        std::size_t c = 64;
        while (c < n)
            c <<= 1;
        return c;
    }

    // Sets the size to n bytes, keeping the content. Growth beyond the capacity
    // takes the size class of n, or exactly n with bExact; with bExact a smaller
    // size also shrinks the storage (back inline when n fits there).
    void Resize(std::size_t n, bool bExact = false) {
        if (n > m_nCapacity)
            Move(bExact ? n : SizeClass(n));
        else if (bExact && n != m_nCapacity && !(IsInline() && n <= N))
            Move(n <= N ? N : n);
        SetSize(n);
    }

    // Moves the content to storage of the size class of n (inline when n fits),
    // keeping the first n bytes; the size becomes n.
    void Reallocate(std::size_t n) {
        std::size_t c = SizeClass(n);
        if (c != m_nCapacity)
            Move(c);
        SetSize(n);
    }

    // Size 0, heap storage freed.
    void Clear() {
        Release();
        m_pData = m_aInline;
        m_nCapacity = N;
        m_nSize = 0;
    }

private:
    void SetSize(std::size_t n) {
        if (bZeroFill && n > m_nSize)
            std::memset(m_pData + m_nSize, 0, n - m_nSize);
        m_nSize = n;
    }
    // New storage of capacity c (c == N: inline), content kept up to c bytes.
    void Move(std::size_t c) {
        unsigned char* p = c <= N ? m_aInline : static_cast<unsigned char*>(AllocateOrThrow(c));
        if (p == m_pData)
            return;
        std::size_t keep = m_nSize < c ? m_nSize : c;
        if (keep)
            std::memmove(p, m_pData, keep);
        Release();
        m_pData = p;
        m_nCapacity = c <= N ? N : c;
        m_nSize = keep;
    }
    void Release() {
        if (m_pData != m_aInline)
            Free(m_pData);
    }
    void Take(CBuffer& other) noexcept {
        if (other.IsInline()) {
            m_pData = m_aInline;
            if (other.m_nSize)
                std::memcpy(m_aInline, other.m_aInline, other.m_nSize);
        } else {
            m_pData = other.m_pData;
        }
        m_nSize = other.m_nSize;
        m_nCapacity = other.m_nCapacity;
        other.m_pData = other.m_aInline;
        other.m_nSize = 0;
        other.m_nCapacity = N;
    }

    unsigned char* m_pData;
    std::size_t m_nSize = 0;
    std::size_t m_nCapacity = N;
    alignas(std::max_align_t) unsigned char m_aInline[N];
};

// Growable array of records of one type with a count, a capacity and heap
// storage. The capacity is N, then N doubled until a request fits (at most
// SIZE_MAX / sizeof(T) elements); storage is taken on first use. With bCopy the
// elements are copy-constructed into new storage when it moves, otherwise moved.
template <class T, bool bCopy, std::size_t N> class CObjectBuffer {
    static_assert(N > 0, "CObjectBuffer needs a starting capacity");

public:
    CObjectBuffer() = default;
    CObjectBuffer(const CObjectBuffer& other) { CopyFrom(other); }
    CObjectBuffer(CObjectBuffer&& other) noexcept
        : m_pData(other.m_pData), m_nCount(other.m_nCount), m_nCapacity(other.m_nCapacity) {
        other.m_pData = nullptr;
        other.m_nCount = other.m_nCapacity = 0;
    }
    CObjectBuffer& operator=(const CObjectBuffer& other) {
        if (this != &other) {
            Truncate(0);
            CopyFrom(other);
        }
        return *this;
    }
    CObjectBuffer& operator=(CObjectBuffer&& other) noexcept {
        if (this != &other) {
            SetCapacity(0);
            std::swap(m_pData, other.m_pData);
            std::swap(m_nCount, other.m_nCount);
            std::swap(m_nCapacity, other.m_nCapacity);
        }
        return *this;
    }
    ~CObjectBuffer() { SetCapacity(0); }

    std::size_t GetCount() const { return m_nCount; }
    std::size_t GetCapacity() const { return m_nCapacity; }
    bool IsEmpty() const { return m_nCount == 0; }
    T* GetData() { return m_pData; }
    const T* GetData() const { return m_pData; }
    T& operator[](std::size_t i) { return m_pData[i]; }
    const T& operator[](std::size_t i) const { return m_pData[i]; }
    T& GetLast() { return m_pData[m_nCount - 1]; }
    const T& GetLast() const { return m_pData[m_nCount - 1]; }

    static constexpr std::size_t MaxCount() { return static_cast<std::size_t>(-1) / sizeof(T); }

    // The capacity for a request of n elements: N * 2^k, the smallest not below n.
    static std::size_t CapacityFor(std::size_t n) {
        if (n > MaxCount())
            ThrowOutOfMemory();
        std::size_t c = N;
        while (c < n)
            c = c > MaxCount() / 2 ? MaxCount() : c * 2;
        return c;
    }

    // Makes room for n elements; never shrinks.
    void Reserve(std::size_t n) {
        if (n > m_nCapacity)
            MoveTo(CapacityFor(n));
    }

    // 0 frees the storage and the elements; otherwise the capacity becomes
    // CapacityFor(n), keeping the first count elements (those beyond are destroyed).
    void SetCapacity(std::size_t n) {
        if (n == 0) {
            Truncate(0);
            Free(m_pData);
            m_pData = nullptr;
            m_nCapacity = 0;
            return;
        }
        std::size_t c = CapacityFor(n);
        if (m_nCount > c)
            Truncate(c);
        if (c != m_nCapacity)
            MoveTo(c);
    }

    // Grows to n elements (new ones value-initialised, i.e. zero for plain records)
    // or destroys the elements from n on.
    void SetCount(std::size_t n) {
        if (n <= m_nCount) {
            Truncate(n);
            return;
        }
        Reserve(n);
        while (m_nCount < n) {
            ::new (static_cast<void*>(m_pData + m_nCount)) T();
            ++m_nCount;
        }
    }

    // Destroys the elements from n on; with bShrink the capacity follows.
    void Truncate(std::size_t n, bool bShrink = false) {
        while (m_nCount > n)
            m_pData[--m_nCount].~T();
        if (bShrink)
            SetCapacity(n);
    }

    T& Add(const T& value) {
        if (m_nCount == m_nCapacity) {
            T copy(value); // value may live in this buffer
            Reserve(m_nCount + 1);
            ::new (static_cast<void*>(m_pData + m_nCount)) T(std::move(copy));
        } else {
            ::new (static_cast<void*>(m_pData + m_nCount)) T(value);
        }
        return m_pData[m_nCount++];
    }
    T& Add(T&& value) {
        if (m_nCount == m_nCapacity) {
            T moved(std::move(value));
            Reserve(m_nCount + 1);
            ::new (static_cast<void*>(m_pData + m_nCount)) T(std::move(moved));
        } else {
            ::new (static_cast<void*>(m_pData + m_nCount)) T(std::move(value));
        }
        return m_pData[m_nCount++];
    }
    // Removes the last element; nothing when empty.
    void RemoveLast() {
        if (m_nCount)
            m_pData[--m_nCount].~T();
    }

private:
    void MoveTo(std::size_t c) {
        T* p = static_cast<T*>(AllocateOrThrow(MultiplyOrThrow(c, sizeof(T))));
        std::size_t i = 0;
        try {
            for (; i < m_nCount; ++i) {
                if constexpr (bCopy || !std::is_nothrow_move_constructible_v<T>)
                    ::new (static_cast<void*>(p + i)) T(static_cast<const T&>(m_pData[i]));
                else
                    ::new (static_cast<void*>(p + i)) T(std::move(m_pData[i]));
            }
        } catch (...) {
            while (i)
                p[--i].~T();
            Free(p);
            throw;
        }
        for (std::size_t j = 0; j < m_nCount; ++j)
            m_pData[j].~T();
        Free(m_pData);
        m_pData = p;
        m_nCapacity = c;
    }
    void CopyFrom(const CObjectBuffer& other) {
        Reserve(other.m_nCount);
        for (std::size_t i = 0; i < other.m_nCount; ++i) {
            ::new (static_cast<void*>(m_pData + i)) T(other.m_pData[i]);
            m_nCount = i + 1;
        }
    }

    T* m_pData = nullptr;
    std::size_t m_nCount = 0;
    std::size_t m_nCapacity = 0;
};

} // namespace BSE
