#include "base/memory.h"

#include <cstdint>
#include <cstdlib>

#include "base/error.h"

namespace BSE {

void ThrowOutOfMemory() {
    throw GetOutOfMemoryError();
}

// No object may be larger than PTRDIFF_MAX bytes; larger requests fail at once.
constexpr std::size_t kMaxBlock = static_cast<std::size_t>(PTRDIFF_MAX);

void* AllocateOrThrow(std::size_t size) {
    if (size > kMaxBlock)
        ThrowOutOfMemory();
    void* block = std::malloc(size ? size : 1);
    if (!block)
        ThrowOutOfMemory();
    return block;
}

void* ReallocateOrThrow(void* block, std::size_t size) {
    if (size > kMaxBlock)
        ThrowOutOfMemory();
    void* grown = std::realloc(block, size ? size : 1);
    if (!grown)
        ThrowOutOfMemory();
    return grown;
}

void Free(void* block) {
    std::free(block);
}

} // namespace BSE
