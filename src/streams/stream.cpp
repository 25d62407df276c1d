/*
 * Builds the larger stream operations out of ReadEx, Write and the block size, so they work for
 * every stream class that supplies those. ReadAllEx and WriteAll repeat partial transfers;
 * ReadAll, Compare and CopyFrom rely on them. Errors are told from the end by a negative ReadEx
 * answer. A class that keeps the default ReadEx, which forwards Read, therefore has its read
 * errors taken as the end of the data.
 */
#include "streams/stream.h"

#include <algorithm>
#include <cstring>

namespace BSE {

namespace {

// Chunks larger than this are not allocated for copying, whatever a stream
// answers as its block size.
constexpr std::size_t kMaxCopyChunk = std::size_t(1) << 20;

// A copy buffer that uses the heap only above 8192 bytes. The size is at least 1, because a
// request for 0 units would look like the end of the source.
template <class T> class CChunk {
public:
    explicit CChunk(std::size_t n) : m_n(std::clamp<std::size_t>(n, 1, kMaxCopyChunk)) {
        if (m_n > kStackUnits)
            m_heap.resize(m_n);
    }
    T* Data() { return m_n > kStackUnits ? m_heap.data() : m_stack; }
    std::size_t Size() const { return m_n; }

private:
    static constexpr std::size_t kStackUnits = 8192 / sizeof(T);
    std::size_t m_n;
    T m_stack[kStackUnits];
    std::vector<T> m_heap;
};

} // namespace

template <class T>
bool IStreamBase<T>::CopyFrom(IStreamBase* source, std::int64_t maxLength, int /*flags*/) {
    if (IsNull(source) || !source->IsValid())
        return false;
    if (maxLength < 0)
        maxLength = kStreamNoLimit;
    std::size_t chunk = source->GetBlockSize();
    const std::size_t own = GetBlockSize();
    // A source block of 65536 stays when this stream answers the default 8192, but becomes 512
    // when this stream answers 512.
    if (own < chunk && own != kDefaultBlockSize)
        chunk = own;
    CChunk<T> buffer(chunk);
    std::int64_t remaining = maxLength;
    while (remaining > 0) {
        std::size_t want = buffer.Size();
        // Compared in 64 bits before narrowing, so a large remaining count is not cut where size_t
        // is smaller.
        if (static_cast<std::uint64_t>(remaining) < want)
            want = static_cast<std::size_t>(remaining);
        const std::ptrdiff_t got = source->ReadEx(buffer.Data(), want);
        if (got < 0)
            return false;
        // A source that ends before maxLength still counts as success.
        if (got == 0)
            break;
        if (!WriteAll(buffer.Data(), static_cast<std::size_t>(got)))
            return false;
        remaining -= got;
    }
    return true;
}

template <class T> int IStreamBase<T>::Compare(IStreamBase* other) {
    if (IsNull(other))
        return 1;
    constexpr std::size_t kUnits = 4096 / sizeof(T);
    T a[kUnits];
    T b[kUnits];
    for (;;) {
        // Full blocks are read from both sides, so streams that deliver in different portions
        // still line up. Both streams are moved forward by the comparison.
        const std::ptrdiff_t na = ReadAllEx(a, kUnits);
        const std::ptrdiff_t nb = other->ReadAllEx(b, kUnits);
        if (na < 0 || nb < 0)
            return na < 0 ? -1 : 1;
        const std::size_t n = static_cast<std::size_t>(std::min(na, nb));
        for (std::size_t i = 0; i < n; ++i) {
            if (a[i] != b[i])
                return a[i] < b[i] ? -1 : 1;
        }
        // A block is short only at the end, so unequal counts mean that one stream ended first:
        // "abc" against "abcd" gives -1.
        if (na != nb)
            return na < nb ? -1 : 1;
        if (na == 0)
            return 0;
    }
}

template <class T> bool IStreamBase<T>::WriteAll(const T* data, std::size_t n) {
    while (n > 0) {
        const std::size_t done = Write(data, n);
        // A count above n is refused, since subtracting it would wrap n around and run past the
        // data.
        if (done == 0 || done > n)
            return false;
        data += done;
        n -= done;
    }
    return true;
}

template <class T> std::size_t IStreamBase<T>::ReadAll(T* buffer, std::size_t n) {
    const std::ptrdiff_t got = ReadAllEx(buffer, n);
    return got < 0 ? 0 : static_cast<std::size_t>(got);
}

template <class T> std::ptrdiff_t IStreamBase<T>::ReadAllEx(T* buffer, std::size_t n) {
    std::size_t total = 0;
    while (total < n) {
        const std::ptrdiff_t got = ReadEx(buffer + total, n - total);
        // Units read before the error are already in the buffer, but their count is not passed on.
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    return static_cast<std::ptrdiff_t>(total);
}

template <class T> bool IStreamBase<T>::ReadToBuffer(std::vector<T>& buffer) {
    buffer.clear();
    if (!IsValid())
        return false;
    // Reserve by the remaining length when it is known, but never trust it for
    // more than a first step: the data decide how far the buffer grows.
    const std::int64_t length = GetLength();
    const std::int64_t position = Tell();
    if (length > 0 && position >= 0 && position <= length)
        buffer.reserve(static_cast<std::size_t>(
            std::min<std::int64_t>(length - position, std::int64_t(64) << 20)));
    std::size_t chunk = std::clamp<std::size_t>(GetBlockSize(), 1, kMaxCopyChunk);
    // At least 4096 units are asked for, so a stream with a tiny block size does not cause a
    // resize for every few units.
    chunk = std::max<std::size_t>(chunk, 4096);
    for (;;) {
        const std::size_t old = buffer.size();
        // The buffer grows by a whole chunk and is cut back to what arrived. After an error it
        // keeps the units read before it.
        buffer.resize(old + chunk);
        const std::ptrdiff_t got = ReadEx(buffer.data() + old, chunk);
        if (got <= 0) {
            buffer.resize(old);
            return got == 0;
        }
        buffer.resize(old + static_cast<std::size_t>(got));
    }
}

template <class T> bool IBasicStream<T>::Skip(std::int64_t n) {
    if (n == 0)
        return true;
    constexpr std::size_t kUnits = 4096 / sizeof(T);
    T scratch[kUnits];
    // A negative n is never counted down, so the loop then ends only at the end of the data or on
    // an error. Skipping 5000 bytes takes reads of up to 4096 and then the rest.
    while (n < 0 || n > 0) {
        std::size_t want = kUnits;
        if (n > 0 && static_cast<std::uint64_t>(n) < want)
            want = static_cast<std::size_t>(n);
        const std::ptrdiff_t got = this->ReadEx(scratch, want);
        if (got < 0)
            return false;
        // Reaching the end is the goal for a negative n, but a failure when units were still to be
        // skipped.
        if (got == 0)
            return n < 0;
        if (n > 0)
            n -= got;
    }
    return true;
}

// The header declares these instantiations extern, so a further unit type needs its lines in both
// places.
template class IStreamBase<unsigned char>;
template class IBasicStream<unsigned char>;
template class IStreamBase<unsigned short>;
template class IBasicStream<unsigned short>;
template class IStreamBase<wchar_t>;
template class IBasicStream<wchar_t>;

} // namespace BSE
