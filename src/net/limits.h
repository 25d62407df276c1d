// Named limits of the network layer, so that a hostile or silent server is refused the same
// way everywhere. Each limit has a default; a test (or the program) can lower one, best
// through a CNetLimitGuard that restores it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace BSE {

enum class ENetLimit : int {
    HeaderLines,  // header lines of one response (the status line not counted)
    HeaderBytes,  // bytes of one response head (status line and header lines)
    BodyBytes,    // bytes of one response body, also the bound of every chunk size
    ReadTimeout,  // seconds OpenInputStream waits for the next bytes of a response
    InflatedBytes, // bytes a deflate-coded body may inflate to
    Count
};

namespace detail {

constexpr std::int64_t kNetLimitDefaults[] = {
    256,                    // HeaderLines
    std::int64_t(1) << 16,  // HeaderBytes: 64 KiB
    std::int64_t(1) << 34,  // BodyBytes: 16 GiB
    120,                    // ReadTimeout: two minutes
    std::int64_t(1) << 28,  // InflatedBytes: 256 MiB
};
static_assert(sizeof kNetLimitDefaults / sizeof kNetLimitDefaults[0] ==
              static_cast<std::size_t>(ENetLimit::Count));

inline std::atomic<std::int64_t>* NetLimits() {
    static std::atomic<std::int64_t> values[static_cast<int>(ENetLimit::Count)] = {
        kNetLimitDefaults[0], kNetLimitDefaults[1], kNetLimitDefaults[2], kNetLimitDefaults[3],
        kNetLimitDefaults[4]};
    return values;
}

} // namespace detail

// The longest line of a message head (longer lines are cut and the rest read as the next
// line) and the longest chunk-size or trailer line kept.
constexpr std::size_t kHttpLineLimit = 4095;
constexpr std::size_t kChunkLineLimit = 127;

inline std::int64_t GetNetLimit(ENetLimit limit) {
    return detail::NetLimits()[static_cast<int>(limit)].load(std::memory_order_relaxed);
}

inline std::int64_t GetDefaultNetLimit(ENetLimit limit) {
    return detail::kNetLimitDefaults[static_cast<int>(limit)];
}

// Sets a limit and answers the previous value.
inline std::int64_t SetNetLimit(ENetLimit limit, std::int64_t value) {
    return detail::NetLimits()[static_cast<int>(limit)].exchange(value, std::memory_order_relaxed);
}

// Sets a limit for the guard's lifetime.
class CNetLimitGuard {
public:
    CNetLimitGuard(ENetLimit limit, std::int64_t value) : m_limit(limit), m_old(SetNetLimit(limit, value)) {}
    ~CNetLimitGuard() { SetNetLimit(m_limit, m_old); }
    CNetLimitGuard(const CNetLimitGuard&) = delete;
    CNetLimitGuard& operator=(const CNetLimitGuard&) = delete;

private:
    ENetLimit m_limit;
    std::int64_t m_old;
};

} // namespace BSE
