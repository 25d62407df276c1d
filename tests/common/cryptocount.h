// Counts the crypto library's allocations in a process of its own (a death test's child), to
// show that a piece of code starts no crypto library: the library allocates as it loads its
// configuration and providers.
#pragma once

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdlib>

namespace cryptocount {

inline std::size_t& Allocations() {
    static std::size_t n = 0;
    return n;
}

inline void* CountedMalloc(size_t n, const char*, int) {
    ++Allocations();
    return std::malloc(n);
}
inline void* CountedRealloc(void* p, size_t n, const char*, int) {
    ++Allocations();
    return std::realloc(p, n);
}
inline void CountedFree(void* p, const char*, int) { std::free(p); }

// Routes the library's allocations through the counter; false when it allocated already (the
// library then refuses other functions).
inline bool Start() { return CRYPTO_set_mem_functions(CountedMalloc, CountedRealloc, CountedFree) == 1; }

} // namespace cryptocount
