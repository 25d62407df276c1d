#include "base/memory.h"

#include <cstdlib>

#include "base/error.h"

namespace BSE {

void ThrowOutOfMemory() { throw GetOutOfMemoryError(); }

void* AllocateOrThrow(std::size_t size) {
    void* block = std::malloc(size ? size : 1);
    if (!block)
        ThrowOutOfMemory();
    return block;
}

void* ReallocateOrThrow(void* block, std::size_t size) {
    void* grown = std::realloc(block, size ? size : 1);
    if (!grown)
        ThrowOutOfMemory();
    return grown;
}

void Free(void* block) { std::free(block); }

} // namespace BSE
