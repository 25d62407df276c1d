// A vector of plain values in one pointer, for records that exist many times and mostly keep
// their vectors empty: the size and the capacity stand in the block before the values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "base/error.h"
#include "base/memory.h"

namespace BSE {

template <class T>
class CCompactVector {
    static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= 8, "plain values only");

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    CCompactVector() = default;
    CCompactVector(const CCompactVector& other) { assign(other.begin(), other.end()); }
    CCompactVector(CCompactVector&& other) noexcept : m_pHeader(other.m_pHeader) { other.m_pHeader = nullptr; }
    CCompactVector& operator=(const CCompactVector& other) {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    CCompactVector& operator=(CCompactVector&& other) noexcept {
        if (this != &other) {
            Free(m_pHeader);
            m_pHeader = other.m_pHeader;
            other.m_pHeader = nullptr;
        }
        return *this;
    }
    ~CCompactVector() { Free(m_pHeader); }

    size_t size() const { return m_pHeader != nullptr ? m_pHeader->m_nSize : 0; }
    bool empty() const { return size() == 0; }
    T* data() { return m_pHeader != nullptr ? Values() : nullptr; }
    const T* data() const { return m_pHeader != nullptr ? Values() : nullptr; }
    T* begin() { return data(); }
    T* end() { return data() + size(); }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }
    T& operator[](size_t i) { return Values()[i]; }
    const T& operator[](size_t i) const { return Values()[i]; }

    // Frees the block.
    void clear() {
        Free(m_pHeader);
        m_pHeader = nullptr;
    }
    // New values are value (zero without one).
    void resize(size_t n, const T& value = T()) {
        const size_t nOld = size();
        Reserve(n);
        if (m_pHeader == nullptr)
            return;
        for (size_t i = nOld; i < n; ++i)
            Values()[i] = value;
        m_pHeader->m_nSize = static_cast<uint32_t>(n);
    }
    void assign(size_t n, const T& value) {
        if (m_pHeader != nullptr)
            m_pHeader->m_nSize = 0;
        resize(n, value);
    }
    // The values of a range outside this vector.
    void assign(const T* pFirst, const T* pLast) {
        const size_t n = pLast > pFirst ? static_cast<size_t>(pLast - pFirst) : 0;
        if (m_pHeader != nullptr)
            m_pHeader->m_nSize = 0;
        Reserve(n);
        if (m_pHeader == nullptr)
            return;
        if (n > 0)
            std::memcpy(Values(), pFirst, n * sizeof(T));
        m_pHeader->m_nSize = static_cast<uint32_t>(n);
    }
    bool operator==(const CCompactVector& other) const {
        return size() == other.size() && (empty() || std::memcmp(data(), other.data(), size() * sizeof(T)) == 0);
    }
    bool operator==(const std::vector<T>& other) const {
        return size() == other.size() && (empty() || std::memcmp(data(), other.data(), size() * sizeof(T)) == 0);
    }

private:
    struct alignas(8) SHeader {
        uint32_t m_nSize;
        uint32_t m_nCapacity;
    };
    T* Values() const { return reinterpret_cast<T*>(m_pHeader + 1); }
    // Room for n values (nothing for 0 without a block); at least doubles when it grows.
    void Reserve(size_t n) {
        if (n == 0 || (m_pHeader != nullptr && n <= m_pHeader->m_nCapacity))
            return;
        if (n > UINT32_MAX / 2)
            throw GetOutOfMemoryError();
        size_t nCapacity = m_pHeader != nullptr ? 2 * static_cast<size_t>(m_pHeader->m_nCapacity) : 0;
        if (nCapacity < n)
            nCapacity = n;
        auto* p = static_cast<SHeader*>(ReallocateOrThrow(m_pHeader, sizeof(SHeader) + nCapacity * sizeof(T)));
        if (m_pHeader == nullptr)
            p->m_nSize = 0;
        p->m_nCapacity = static_cast<uint32_t>(nCapacity);
        m_pHeader = p;
    }
    SHeader* m_pHeader = nullptr;
};

} // namespace BSE
