// The SHA-1 digest of a byte run, for code that includes the stream interface.
//
// base/hash.h declares the stream interface as a plain class, which cannot be
// seen together with streams/stream.h in one translation unit; the digest is
// computed in hashstream.cpp, which includes only base/hash.h.
#pragma once

#include <cstddef>

namespace BSE {

// Writes the 20-byte SHA-1 digest of length bytes of data (none for length 0).
void ComputeSha1Digest(const void* data, std::size_t length, unsigned char digest[20]);

} // namespace BSE
