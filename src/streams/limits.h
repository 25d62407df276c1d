// Named resource limits that every decoder and stream asks, so that hostile
// input is refused the same way everywhere. Each limit has a default; a test (or
// the program) can lower one, best through a CLimitGuard that restores it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include "base/messagecodes.h"

namespace BSE {

enum class ELimit : int {
    DecodedBytes,  // bytes a decoder delivers for one stream
    ImageWidth,    // pixels in one image row
    ImageHeight,   // rows of one image
    ImagePixels,   // width x height of one image
    DecoderMemory, // working memory one decoder may allocate (tables, rows, windows)
    BufferSize,    // the largest buffer a buffered stream allocates
    CacheMemory,   // bytes a cached stream keeps in memory before it uses a temporary file
    Count
};

// The code a decoder reports when a limit stops it ("Unexpected end of stream or
// invalid number of bytes in stream.").
constexpr std::uint32_t kLimitExceededCode = MSG::kUnexpectedEndOfStreamOrInvalid;

namespace detail {

constexpr std::int64_t kLimitDefaults[] = {
    std::int64_t(1) << 31, // DecodedBytes: 2 GiB
    std::int64_t(1) << 20, // ImageWidth
    std::int64_t(1) << 20, // ImageHeight
    std::int64_t(1) << 30, // ImagePixels
    std::int64_t(1) << 30, // DecoderMemory: 1 GiB (large single-tile scans need it)
    std::int64_t(1) << 24, // BufferSize: 16 MiB
    std::int64_t(1) << 25, // CacheMemory: 32 MiB
};
static_assert(sizeof kLimitDefaults / sizeof kLimitDefaults[0] ==
              static_cast<std::size_t>(ELimit::Count));

inline std::atomic<std::int64_t>* Limits() {
    static std::atomic<std::int64_t> values[static_cast<int>(ELimit::Count)] = {
        kLimitDefaults[0], kLimitDefaults[1], kLimitDefaults[2], kLimitDefaults[3],
        kLimitDefaults[4], kLimitDefaults[5], kLimitDefaults[6]};
    return values;
}

} // namespace detail

inline std::int64_t GetLimit(ELimit limit) {
    return detail::Limits()[static_cast<int>(limit)].load(std::memory_order_relaxed);
}

inline std::int64_t GetDefaultLimit(ELimit limit) {
    return detail::kLimitDefaults[static_cast<int>(limit)];
}

// Sets a limit and answers the previous value.
inline std::int64_t SetLimit(ELimit limit, std::int64_t value) {
    return detail::Limits()[static_cast<int>(limit)].exchange(value, std::memory_order_relaxed);
}

// Sets a limit for the guard's lifetime.
class CLimitGuard {
public:
    CLimitGuard(ELimit limit, std::int64_t value) : m_limit(limit), m_old(SetLimit(limit, value)) {}
    ~CLimitGuard() { SetLimit(m_limit, m_old); }
    CLimitGuard(const CLimitGuard&) = delete;
    CLimitGuard& operator=(const CLimitGuard&) = delete;

private:
    ELimit m_limit;
    std::int64_t m_old;
};

} // namespace BSE
