// CPU seconds of the test process: time bounds and ratios measured with them hold also on a
// loaded machine, where wall time stretches.
#pragma once

#include <ctime>

namespace testtime {

inline double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace testtime
