// The Type 1 encryption: the eexec filters over the private part and the charstring
// cipher.
//
// State r (16 bits), c1 = 52845, c2 = 22719: a cipher byte c gives the plain byte
// c ^ (r >> 8), then r = (c + r) * c1 + c2. The private part starts at key 55665 with 4
// leading bytes, charstrings at key 4330 with lenIV leading bytes; the leading bytes
// carry no data (0x80 each when written).
#pragma once

#include <cstddef>
#include <cstdint>

#include "streams/bufferedstream.h"
#include "streams/filter.h"

namespace PFB {

constexpr std::uint16_t kEexecKey = 55665;
// The charstring key of the Type 1 format (4330; other values give garbage that no
// peer reads).
constexpr std::uint16_t kCharStringKey = 4330;

// Decrypts in place from the state; answers the new state.
std::uint16_t Decrypt(unsigned char* data, std::size_t n, std::uint16_t state);
// Encrypts in place from the state; answers the new state.
std::uint16_t Encrypt(unsigned char* data, std::size_t n, std::uint16_t state);

// The plain bytes of a stored charstring (L bytes): a copy with a negative lenIV; the
// L - lenIV bytes after the first lenIV, decrypted with the charstring key, when lenIV
// < L; otherwise none. The buffer comes from the C allocator.
unsigned char* DecryptCharString(const unsigned char* data, std::int64_t length, int lenIV,
                                 std::int64_t& plainLength);
// The number of plain bytes of a stored charstring of the length: the length with a
// negative lenIV, length - lenIV when lenIV < length, otherwise 0.
std::int64_t PlainCharStringLength(std::int64_t length, int lenIV);
// The same plain bytes written to out (PlainCharStringLength bytes); answers their number.
std::int64_t DecryptCharStringInto(const unsigned char* data, std::int64_t length, int lenIV, unsigned char* out);

// Reads the encrypted private part and delivers it decrypted, without its leading bytes.
class CPFBDecryptFilter : public BSE::CDecodeFilter {
public:
    CPFBDecryptFilter(BSE::IBasicStream<unsigned char>* inner, std::uint16_t key, int leadingBytes);

    // Back to the key; the leading bytes are dropped again.
    bool Reset() override;
    // The inner length less the leading bytes (never below 0); -1 when unknown.
    std::int64_t GetLength() override;

protected:
    ~CPFBDecryptFilter() override = default;
    std::size_t OnRead(unsigned char* buffer, std::size_t n) override;

private:
    std::uint16_t m_nKey;
    std::uint16_t m_nState;
    int m_nLeadingBytes;
    bool m_bDropped = false;
    std::int64_t m_nDelivered = 0;
};

// Collects the private part and encrypts it when flushed; the leading bytes (0x80) are
// put into the buffer at construction. Every byte reaches the inner stream encrypted,
// also when the filter is released without a flush.
class CPFBEncryptFilter : public BSE::CBufferedOutputStream {
public:
    CPFBEncryptFilter(BSE::IBasicStream<unsigned char>* inner, std::uint16_t key, int leadingBytes);
    ~CPFBEncryptFilter() override;

    // Encrypts the buffered bytes, then hands them on as the base does.
    bool Flush() override;
    // Every byte goes through the buffer (and so through the cipher).
    std::size_t Write(const unsigned char* data, std::size_t n) override;
    // Positioning would encrypt bytes twice or out of order: refused.
    bool Seek(std::int64_t position) override;

private:
    std::uint16_t m_nState;
};

} // namespace PFB
