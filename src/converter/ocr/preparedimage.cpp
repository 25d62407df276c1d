/*
 * Keeps the engine image limit in one process-wide atomic, so a change applies to all threads;
 * zero or a negative size restores the default.
 */
#include "converter/ocr/preparedimage.h"

#include <atomic>

namespace PDF {

namespace {

constexpr int64_t kDefaultEngineImageLimit = int64_t(1) << 30;
std::atomic<int64_t> g_nEngineImageLimit{kDefaultEngineImageLimit};

} // namespace

void COcrPreparedImage::SetAllocationLimit(int64_t nBytes) {
    g_nEngineImageLimit = nBytes > 0 ? nBytes : kDefaultEngineImageLimit;
}

int64_t COcrPreparedImage::GetAllocationLimit() { return g_nEngineImageLimit.load(); }

} // namespace PDF
