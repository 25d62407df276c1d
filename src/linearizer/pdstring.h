// The PD layer's own byte string and growable array.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

// A byte string, always followed by at least one zero byte. Text that begins FE FF is
// UTF-16BE and ends with two zero bytes where an operation creates or extends it. A capacity
// of 0 means the shared static empty text, which is never written or freed. Growth keeps
// 64 bytes of slack and at least half the old capacity, so appending byte by byte is linear.
class PDString {
public:
    PDString();
    PDString(const char* text);
    PDString(const PDString& other);
    PDString(const void* bytes, std::int64_t length);
    // 16-bit code units up to a zero unit: FE FF, then each unit high byte first.
    explicit PDString(const std::uint16_t* units);
    PDString(const PDString& a, const PDString& b);
    ~PDString();

    // Copies bytes and length, reusing the buffer when it is large enough.
    PDString& operator=(const PDString& other);
    PDString& operator=(const char* text);

    const char* Data() const { return reinterpret_cast<const char*>(m_data); }
    const unsigned char* Bytes() const { return m_data; }
    unsigned char* Bytes() { return m_capacity > 0 ? m_data : nullptr; }
    std::int32_t Length() const { return m_length; }
    std::int32_t Capacity() const { return m_capacity; }
    bool IsEmpty() const { return m_length == 0; }
    unsigned char operator[](std::int32_t i) const { return m_data[i]; }

    void Clear();
    void Swap(PDString& other) {
        std::swap(m_data, other.m_data);
        std::swap(m_length, other.m_length);
        std::swap(m_capacity, other.m_capacity);
    }
    void AppendChar(char c);
    void Append(const char* text);
    void Append(const PDString& other);
    void Append(const void* bytes, std::int64_t length);
    // Sets the length to n (byte n becomes 0) and answers the data; null when the memory
    // cannot be had (then the string is empty).
    unsigned char* Resize(std::int64_t n);
    PDString Tail(std::int32_t pos) const;
    PDString Mid(std::int32_t pos, std::int32_t count) const;
    std::int32_t FindChar(char c) const;
    std::int32_t Find(const char* text) const;
    void MakeUpper();
    int Compare(const char* text) const;
    int Compare(const PDString& other) const;
    bool operator==(const char* text) const { return Compare(text) == 0; }

private:
    bool IsUtf16() const { return m_length >= 2 && m_data[0] == 0xFE && m_data[1] == 0xFF; }
    // Room for need bytes plus terminators; the data stay.
    void Reserve(std::int64_t need);
    void Assign(const void* bytes, std::int64_t length, std::int64_t capacity, int zeros);

    unsigned char* m_data;
    std::int32_t m_length = 0;
    std::int32_t m_capacity = 0;
};

#include "linearizer/pddiag.h"

// A growable array of plain elements; grows by its step or by half its size, whichever is
// more. Elements that are pointers are freed by the owner.
template <class T> class PDArr {
public:
    explicit PDArr(std::int32_t step = 10) : m_step(step > 0 ? step : 10) {}
    PDArr(const PDArr&) = delete;
    PDArr& operator=(const PDArr&) = delete;
    ~PDArr() { std::free(m_items); }

    void Add(const T& v) {
        if (m_count == m_capacity)
            Grow(m_count + 1);
        m_items[m_count++] = v;
    }
    // Room for n elements without growth.
    void Reserve(std::int64_t n) {
        if (n > m_capacity)
            Grow(n);
    }
    std::int32_t Count() const { return m_count; }
    std::int32_t Capacity() const { return m_capacity; }
    // Element i; outside 0 to count - 1 reports and answers a zeroed element.
    T& operator[](std::int64_t i) {
        if (i < 0 || i >= m_count) {
            PDReport("PDArr: index out of range\n");
            m_dummy = T();
            return m_dummy;
        }
        return m_items[i];
    }
    const T& operator[](std::int64_t i) const { return const_cast<PDArr&>(*this)[i]; }
    // Removes element i, later ones move up.
    void RemoveAt(std::int32_t i) {
        if (i < 0 || i >= m_count)
            return;
        for (std::int32_t j = i + 1; j < m_count; ++j)
            m_items[j - 1] = m_items[j];
        --m_count;
    }
    void SetCount(std::int32_t n) {
        if (n >= 0 && n <= m_count)
            m_count = n;
    }
    T* Items() { return m_items; }

private:
    void Grow(std::int64_t need) {
        std::int64_t cap = static_cast<std::int64_t>(m_capacity) + m_step;
        if (cap < m_capacity + m_capacity / 2)
            cap = m_capacity + m_capacity / 2;
        if (cap < need)
            cap = need;
        if (cap > 0x7FFFFFF0 / static_cast<std::int64_t>(sizeof(T)))
            throw std::bad_alloc();
        void* p = std::realloc(m_items, static_cast<std::size_t>(cap) * sizeof(T));
        if (p == nullptr)
            throw std::bad_alloc();
        m_items = static_cast<T*>(p);
        m_capacity = static_cast<std::int32_t>(cap);
    }

    T* m_items = nullptr;
    std::int32_t m_count = 0;
    std::int32_t m_capacity = 0;
    std::int32_t m_step;
    T m_dummy{};
};
