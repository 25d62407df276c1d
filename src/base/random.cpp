#include "base/random.h"

#include <openssl/rand.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/library.h"

namespace BSE {

namespace {

unsigned int LoadSeed(CLibrary* library) {
    unsigned int seed =
        static_cast<unsigned int>(reinterpret_cast<uintptr_t>(library->GetSeedSlot().GetValue()));
    if (seed == 0)
        seed = library->GetRandomSeed();
    return seed;
}

void StoreSeed(CLibrary* library, unsigned int seed) {
    library->GetSeedSlot().SetValue(reinterpret_cast<void*>(static_cast<uintptr_t>(seed)));
}

} // namespace

unsigned int GetThreadRandomSeed() {
    CLibrary* library = CLibrary::GetInstance();
    const unsigned int seed = LoadSeed(library);
    StoreSeed(library, seed);
    return seed;
}

void SetThreadRandomSeed(unsigned int seed) { StoreSeed(CLibrary::GetInstance(), seed); }

int DrawPseudoRandom() {
    CLibrary* library = CLibrary::GetInstance();
    unsigned int seed = LoadSeed(library);
    const int value = rand_r(&seed);
    StoreSeed(library, seed);
    return value;
}

void FillPseudoRandom(void* buffer, size_t n) {
    if (buffer == nullptr || n == 0)
        return;
    CLibrary* library = CLibrary::GetInstance();
    unsigned int seed = LoadSeed(library);
    unsigned char* p = static_cast<unsigned char*>(buffer);
    for (size_t i = 0; i + 1 < n; i += 2) {
        const int v = rand_r(&seed);
        p[i] = static_cast<unsigned char>(v);
        p[i + 1] = static_cast<unsigned char>(v >> 8);
    }
    if (n % 2 != 0)
        p[n - 1] = static_cast<unsigned char>(rand_r(&seed));
    StoreSeed(library, seed);
}

bool GetRandomBytes(void* buffer, size_t n) {
    if (n == 0)
        return true;
    if (buffer == nullptr)
        return false;
    unsigned char* p = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < n) {
        const ssize_t got = getrandom(p + done, n - done, 0);
        if (got > 0) {
            done += static_cast<size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }
    if (done == n)
        return true;
    // getrandom unavailable or failing: OpenSSL's generator, in chunks it accepts.
    while (done < n) {
        const size_t chunk = std::min<size_t>(n - done, INT_MAX);
        if (RAND_bytes(p + done, static_cast<int>(chunk)) != 1) {
            std::memset(buffer, 0, n);
            return false;
        }
        done += chunk;
    }
    return true;
}

} // namespace BSE
