/*
 * Keeps a byte string in one heap buffer and counts its length separately, so zero bytes may occur
 * inside the data. Plain copies go through Assign, which replaces the contents, while appends go
 * through Reserve, which grows the buffer and keeps them. An object starts on the shared g_empty
 * and leaves it at its first allocation, so code that writes to or frees m_data has to look at
 * m_capacity first. A failed allocation throws std::bad_alloc, except in Resize, which catches it
 * and returns null.
 */
#include "linearizer/pdstring.h"

#include <cstring>

namespace {

// More than one zero byte, so that reading a two-byte terminator from an empty string stays inside
// the array.
unsigned char g_empty[4] = {0, 0, 0, 0};

// Strings stay well below 2 GiB so that lengths and capacities fit 32 bits.
constexpr std::int64_t kMaxCapacity = 0x7FFFFF00;

} // namespace

PDString::PDString() : m_data(g_empty) {}

PDString::PDString(const char* text) : m_data(g_empty) {
    if (text != nullptr && *text != 0)
        Assign(text, static_cast<std::int64_t>(std::strlen(text)), 0, 1);
}

// UTF-16 text asks Assign for two zero bytes, other text for one. Three plain bytes get a capacity
// of 4 and so a buffer of 5 bytes.
PDString::PDString(const PDString& other) : m_data(g_empty) {
    if (other.m_length > 0)
        Assign(other.m_data, other.m_length, 0, other.IsUtf16() ? 2 : 1);
}

// The 64 bytes on top leave room for appends before the new string has to grow. A null pointer or
// a length of 0 or less gives the empty string.
PDString::PDString(const void* bytes, std::int64_t length) : m_data(g_empty) {
    if (bytes != nullptr && length > 0)
        Assign(bytes, length, length + 64, 1);
}

PDString::PDString(const std::uint16_t* units) : m_data(g_empty) {
    if (units == nullptr || units[0] == 0)
        return;
    std::int64_t n = 0;
    while (units[n] != 0)
        ++n;
    // Two bytes for the mark, 2 * n for the units and two for the terminator. The units 0041 20AC
    // become FE FF 00 41 20 AC with length 6; the terminator is not counted.
    Reserve(2 + 2 * n + 2);
    m_data[0] = 0xFE;
    m_data[1] = 0xFF;
    for (std::int64_t i = 0; i < n; ++i) {
        m_data[2 + 2 * i] = static_cast<unsigned char>(units[i] >> 8);
        m_data[3 + 2 * i] = static_cast<unsigned char>(units[i] & 0xFF);
    }
    m_length = static_cast<std::int32_t>(2 + 2 * n);
    m_data[m_length] = 0;
    m_data[m_length + 1] = 0;
}

PDString::PDString(const PDString& a, const PDString& b) : m_data(g_empty) {
    // Added in 64 bits, so that two long strings cannot overflow before Reserve checks the size.
    const std::int64_t n = static_cast<std::int64_t>(a.m_length) + b.m_length;
    if (n == 0)
        return;
    Reserve(n + 2);
    std::memcpy(m_data, a.m_data, static_cast<std::size_t>(a.m_length));
    std::memcpy(m_data + a.m_length, b.m_data, static_cast<std::size_t>(b.m_length));
    m_length = static_cast<std::int32_t>(n);
    m_data[n] = 0;
    m_data[n + 1] = 0;
}

PDString::~PDString() {
    if (m_capacity > 0)
        std::free(m_data);
}

void PDString::Assign(const void* bytes, std::int64_t length, std::int64_t capacity, int zeros) {
    if (capacity < length + zeros)
        capacity = length + zeros;
    if (capacity > kMaxCapacity)
        throw std::bad_alloc();
    // The old buffer is freed only once malloc has succeeded, so a throw leaves the string as it
    // was. Its data are not carried over, because they are overwritten below.
    if (m_capacity < capacity) {
        unsigned char* p = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(capacity) + 1));
        if (p == nullptr)
            throw std::bad_alloc();
        if (m_capacity > 0)
            std::free(m_data);
        m_data = p;
        m_capacity = static_cast<std::int32_t>(capacity);
    }
    std::memmove(m_data, bytes, static_cast<std::size_t>(length));
    m_length = static_cast<std::int32_t>(length);
    m_data[length] = 0;
    m_data[length + 1] = 0; // the buffer holds one byte beyond the capacity
}

void PDString::Reserve(std::int64_t need) {
    // The buffer always holds capacity + 1 bytes, so that two zero bytes fit after the data.
    if (need < m_capacity)
        return;
    // With capacity 1000 and need 1000 the first rule gives 1064 and the second 1500, so the
    // larger step wins and long strings are copied less often.
    std::int64_t cap = need + 64;
    if (cap < static_cast<std::int64_t>(m_capacity) + m_capacity / 2)
        cap = static_cast<std::int64_t>(m_capacity) + m_capacity / 2;
    // Near the limit the slack is given up first; only a need that does not fit itself throws.
    if (cap > kMaxCapacity) {
        if (need + 2 > kMaxCapacity)
            throw std::bad_alloc();
        cap = kMaxCapacity;
    }
    unsigned char* p;
    // The shared static text must not reach realloc, so the first allocation uses malloc and
    // copies. If either call fails, m_data still points to the old bytes and the string is
    // unchanged.
    if (m_capacity > 0) {
        p = static_cast<unsigned char*>(std::realloc(m_data, static_cast<std::size_t>(cap) + 1));
    } else {
        p = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(cap) + 1));
        if (p != nullptr)
            std::memcpy(p, m_data, static_cast<std::size_t>(m_length) + 1);
    }
    if (p == nullptr)
        throw std::bad_alloc();
    m_data = p;
    m_capacity = static_cast<std::int32_t>(cap);
}

PDString& PDString::operator=(const PDString& other) {
    if (this == &other)
        return *this;
    if (other.m_length == 0) {
        Clear();
        return *this;
    }
    Assign(other.m_data, other.m_length, 0, other.IsUtf16() ? 2 : 1);
    return *this;
}

PDString& PDString::operator=(const char* text) {
    if (text == nullptr || *text == 0) {
        Clear();
        return *this;
    }
    Assign(text, static_cast<std::int64_t>(std::strlen(text)), 0, 1);
    return *this;
}

// Keeps the buffer for later use. At capacity 0 the length is already 0 and the shared bytes must
// stay untouched.
void PDString::Clear() {
    if (m_capacity > 0) {
        m_data[0] = 0;
        m_length = 0;
    }
}

void PDString::AppendChar(char c) {
    if (m_length + 1 >= m_capacity)
        Reserve(static_cast<std::int64_t>(m_length) + 1);
    m_data[m_length++] = static_cast<unsigned char>(c);
    m_data[m_length] = 0;
}

void PDString::Append(const void* bytes, std::int64_t length) {
    if (bytes == nullptr || length <= 0)
        return;
    // One more than the data, so that the second zero byte written below also lies inside the
    // buffer.
    const std::int64_t need = static_cast<std::int64_t>(m_length) + length + 1;
    if (need >= m_capacity)
        Reserve(need);
    std::memmove(m_data + m_length, bytes, static_cast<std::size_t>(length));
    m_length = static_cast<std::int32_t>(m_length + length);
    m_data[m_length] = 0;
    m_data[m_length + 1] = 0;
}

void PDString::Append(const char* text) {
    if (text == nullptr)
        return;
    std::int64_t n;
    // In text with the mark the end is a zero pair, looked for in steps of two from byte 2. A
    // search for one zero byte would stop at the high half of a Latin letter: FE FF 00 41 00 00
    // gives n = 4.
    if (text[0] != 0 && static_cast<unsigned char>(text[0]) == 0xFE &&
        static_cast<unsigned char>(text[1]) == 0xFF) {
        n = 2;
        while (text[n] != 0 || text[n + 1] != 0)
            n += 2;
    } else {
        n = static_cast<std::int64_t>(std::strlen(text));
    }
    Append(text, n);
}

void PDString::Append(const PDString& other) {
    if (&other == this) {
        // Growth can move the buffer that the argument points into, so a string is appended to
        // itself from a copy.
        const PDString copy(other);
        Append(copy.m_data, copy.m_length);
        return;
    }
    Append(other.m_data, other.m_length);
}

// A first allocation is zero-filled, but bytes gained by realloc are not set, so the caller has to
// write them. On failure the old contents are lost as well.
unsigned char* PDString::Resize(std::int64_t n) {
    if (n < 0)
        n = 0;
    try {
        if (m_capacity == 0) {
            if (n + 64 > kMaxCapacity)
                throw std::bad_alloc();
            unsigned char* p = static_cast<unsigned char*>(std::calloc(static_cast<std::size_t>(n) + 65, 1));
            if (p == nullptr)
                throw std::bad_alloc();
            m_data = p;
            // A capacity of n + 64 means that the same n again does not reallocate: 100 gives 164,
            // and 163 is below it.
            m_capacity = static_cast<std::int32_t>(n + 64);
        } else if (n + 63 >= m_capacity) {
            if (n + 64 > kMaxCapacity)
                throw std::bad_alloc();
            unsigned char* p = static_cast<unsigned char*>(std::realloc(m_data, static_cast<std::size_t>(n) + 65));
            if (p == nullptr)
                throw std::bad_alloc();
            m_data = p;
            m_capacity = static_cast<std::int32_t>(n + 64);
        }
    } catch (const std::bad_alloc&) {
        if (m_capacity > 0)
            std::free(m_data);
        m_data = g_empty;
        m_capacity = 0;
        m_length = 0;
        return nullptr;
    }
    m_length = static_cast<std::int32_t>(n);
    m_data[n] = 0;
    return m_data;
}

PDString PDString::Tail(std::int32_t pos) const {
    if (pos < 0)
        pos = 0;
    if (pos >= m_length)
        return PDString();
    return PDString(m_data + pos, m_length - pos);
}

PDString PDString::Mid(std::int32_t pos, std::int32_t count) const {
    if (pos < 0 || pos > m_length || count <= 0)
        return PDString();
    // Compares against the bytes left instead of adding pos and count, which could overflow. With
    // length 10, pos 7 and count 5 the result has 3 bytes.
    const std::int32_t n = count < m_length - pos ? count : m_length - pos;
    return PDString(m_data + pos, n);
}

std::int32_t PDString::FindChar(char c) const {
    const void* p = std::memchr(m_data, static_cast<unsigned char>(c), static_cast<std::size_t>(m_length));
    return p == nullptr ? -1 : static_cast<std::int32_t>(static_cast<const unsigned char*>(p) - m_data);
}

// Searches the full length, past zero bytes in the data. An empty text is found at 0, even in an
// empty string.
std::int32_t PDString::Find(const char* text) const {
    if (text == nullptr)
        return -1;
    const std::size_t n = std::strlen(text);
    if (n == 0)
        return 0;
    const void* p = memmem(m_data, static_cast<std::size_t>(m_length), text, n);
    return p == nullptr ? -1 : static_cast<std::int32_t>(static_cast<const unsigned char*>(p) - m_data);
}

void PDString::MakeUpper() {
    if (m_capacity == 0)
        return;
    for (std::int32_t i = 0; i < m_length; ++i)
        if (m_data[i] >= 'a' && m_data[i] <= 'z')
            m_data[i] = static_cast<unsigned char>(m_data[i] - 'a' + 'A');
}

// Stops at the first zero byte on either side, unlike the overload below, which goes by the
// lengths.
int PDString::Compare(const char* text) const {
    return std::strcmp(reinterpret_cast<const char*>(m_data), text != nullptr ? text : "");
}

int PDString::Compare(const PDString& other) const {
    const std::int32_t n = m_length < other.m_length ? m_length : other.m_length;
    const int c = std::memcmp(m_data, other.m_data, static_cast<std::size_t>(n));
    if (c != 0)
        return c;
    // With an equal start the shorter string comes first, so "ab" sorts before "abc".
    return m_length < other.m_length ? -1 : m_length > other.m_length ? 1 : 0;
}
