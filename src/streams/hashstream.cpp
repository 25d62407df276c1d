// Digesting a whole stream: lives with the streams, which the hash functions sit below.
#include "base/hash.h"
#include "base/object.h"
#include "streams/stream.h"

namespace BSE {

bool CHashFunction::ComputeStream(IBasicStream<unsigned char>* stream, unsigned char* digest) {
    if (IsNull(stream) || digest == nullptr || !stream->Reset())
        return false;
    Init();
    unsigned char block[8192];
    for (;;) {
        const std::ptrdiff_t n = stream->ReadEx(block, sizeof block);
        if (n < 0) {
            Final(nullptr);
            return false;
        }
        if (n == 0)
            break;
        Update(block, static_cast<size_t>(n));
    }
    Final(digest);
    return true;
}

} // namespace BSE
