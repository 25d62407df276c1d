// Running a test's work on a thread with a stack of a given size, to show that it needs no more.
#pragma once

#include <pthread.h>

#include <cstddef>

namespace stacktest {

// How much more stack the sanitizers' frames take.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kStackScale = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kStackScale = 4;
#else
constexpr size_t kStackScale = 1;
#endif
#else
constexpr size_t kStackScale = 1;
#endif

// Runs fn on a thread with the given stack; false when the thread could not be started.
template <class F> bool RunOnStack(size_t nBytes, F& fn) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, nBytes);
    pthread_t thread;
    auto run = [](void* p) -> void* {
        (*static_cast<F*>(p))();
        return nullptr;
    };
    const bool bStarted = pthread_create(&thread, &attr, run, &fn) == 0;
    pthread_attr_destroy(&attr);
    if (bStarted)
        pthread_join(thread, nullptr);
    return bStarted;
}

} // namespace stacktest
