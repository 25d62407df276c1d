// Random values.
//
// Two sources:
// - The pseudo-random sequence: one rand_r sequence per thread over the thread's 32-bit seed,
//   kept in the library object's thread-local slot (a fresh seed from
//   CLibrary::GetRandomSeed when the slot holds 0). It is predictable from a handful of values
//   and a 32-bit seed, so use it only where nothing secret depends on it (file identifiers,
//   UUIDs for metadata, nonces that are no secret).
// - GetRandomBytes: the system's cryptographic source, for keys, salts and initialisation
//   vectors.
#pragma once

#include <cstddef>

namespace BSE {

// The calling thread's seed, made fresh when the slot holds 0.
unsigned int GetThreadRandomSeed();
// Stores the calling thread's seed (0 makes the next draw take a fresh one).
void SetThreadRandomSeed(unsigned int seed);

// One rand_r value (0 to RAND_MAX) of the calling thread's sequence; the seed is stored back.
int DrawPseudoRandom();
// Fills n bytes from the calling thread's sequence: the low 16 bits of one draw into each
// 16-bit little-endian word, and, when n is odd, the low 8 bits of one more draw into the last
// byte; the seed is stored back once at the end.
void FillPseudoRandom(void* buffer, size_t n);

// Fills n bytes from the cryptographic source (getrandom, else OpenSSL's RAND_bytes). False,
// with the buffer zeroed, when no random bytes could be had.
bool GetRandomBytes(void* buffer, size_t n);

} // namespace BSE
