#include "base/hash.h"
#include "streams/digest.h"

namespace BSE {

void ComputeSha1Digest(const void* data, std::size_t length, unsigned char digest[20]) {
    static const unsigned char kNothing = 0;
    CHashSHA1 sha1;
    sha1.Compute(length ? data : &kNothing, length, digest);
}

} // namespace BSE
