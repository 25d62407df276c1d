/*
 * Applies one byte-wise stream cipher to whole charstrings in memory and to a stream as it is read
 * or written. The 16-bit state is the only thing carried between calls, so bytes must pass through
 * strictly in order and once each. Charstrings start from a fixed key at each call, while the two
 * filters keep their state in a member across reads and flushes. Leading bytes still advance the
 * state on decryption, even though their plain values are thrown away.
 */
#include "fonts/type1/eexec.h"

#include <algorithm>
#include <cstring>

#include "base/memory.h"

namespace PFB {

namespace {

constexpr std::uint32_t kC1 = 52845;
constexpr std::uint32_t kC2 = 22719;

} // namespace

// The state advances on the cipher byte, so c is saved before the buffer is overwritten. The
// returned state lets a caller split the data anywhere and carry on with the next piece.
std::uint16_t Decrypt(unsigned char* data, std::size_t n, std::uint16_t state) {
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = data[i];
        data[i] = static_cast<unsigned char>(c ^ (state >> 8));
        state = static_cast<std::uint16_t>((static_cast<std::uint32_t>(c) + state) * kC1 + kC2);
    }
    return state;
}

// The state advances on the byte just produced, which is the byte Decrypt will read, so both sides
// stay in step. From state 4330, plain 0x80 becomes 0x80 ^ 16 = 0x90, and the next state is 62897.
std::uint16_t Encrypt(unsigned char* data, std::size_t n, std::uint16_t state) {
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i] ^ (state >> 8));
        data[i] = c;
        state = static_cast<std::uint16_t>((static_cast<std::uint32_t>(c) + state) * kC1 + kC2);
    }
    return state;
}

std::int64_t PlainCharStringLength(std::int64_t length, int lenIV) {
    if (length <= 0)
        return 0;
    if (lenIV < 0)
        return length;
    // With lenIV 4, a length of 10 gives 6; a length of 4 or less gives 0.
    return lenIV < length ? length - lenIV : 0;
}

std::int64_t DecryptCharStringInto(const unsigned char* data, std::int64_t length, int lenIV, unsigned char* out) {
    const std::int64_t n = data != nullptr ? PlainCharStringLength(length, lenIV) : 0;
    if (n <= 0)
        return 0;
    if (lenIV < 0) {
        std::memcpy(out, data, static_cast<std::size_t>(n));
        return n;
    }
    // The state runs over the leading bytes, which are then dropped.
    std::uint16_t state = kCharStringKey;
    // n > 0 means that lenIV is below length here, so data[i] stays in range.
    for (int i = 0; i < lenIV; ++i)
        state = static_cast<std::uint16_t>((static_cast<std::uint32_t>(data[i]) + state) * kC1 + kC2);
    std::memcpy(out, data + lenIV, static_cast<std::size_t>(n));
    Decrypt(out, static_cast<std::size_t>(n), state);
    return n;
}

// The caller owns the returned buffer. Null input or no plain bytes gives a null pointer and a
// plainLength of 0, with nothing allocated.
unsigned char* DecryptCharString(const unsigned char* data, std::int64_t length, int lenIV,
                                 std::int64_t& plainLength) {
    plainLength = data != nullptr ? PlainCharStringLength(length, lenIV) : 0;
    if (plainLength <= 0)
        return nullptr;
    auto* plain = static_cast<unsigned char*>(BSE::AllocateOrThrow(static_cast<std::size_t>(plainLength)));
    DecryptCharStringInto(data, length, lenIV, plain);
    return plain;
}

// ---------------------------------------------------------------------------

CPFBDecryptFilter::CPFBDecryptFilter(BSE::IBasicStream<unsigned char>* inner, std::uint16_t key,
                                     int leadingBytes)
    : CDecodeFilter(inner, nullptr), m_nKey(key), m_nState(key), m_nLeadingBytes(std::max(leadingBytes, 0)) {}

// State and dropped flag go back together: rereading from the start with an advanced state would
// give garbage.
bool CPFBDecryptFilter::Reset() {
    m_nState = m_nKey;
    m_bDropped = false;
    m_nDelivered = 0;
    return CDecodeFilter::Reset();
}

std::int64_t CPFBDecryptFilter::GetLength() {
    const std::int64_t inner = m_pInner ? m_pInner->GetLength() : -1;
    if (inner < 0)
        return -1;
    return std::max<std::int64_t>(inner - m_nLeadingBytes, 0);
}

std::size_t CPFBDecryptFilter::OnRead(unsigned char* buffer, std::size_t n) {
    if (!m_pInner) {
        m_bEndOfData = true;
        return 0;
    }
    if (!m_bDropped) {
        m_bDropped = true;
        // The leading bytes are read in pieces of up to 64 and decrypted only to move the state
        // on.
        unsigned char lead[64];
        int left = m_nLeadingBytes;
        while (left > 0) {
            const std::size_t want = static_cast<std::size_t>(std::min<int>(left, sizeof lead));
            const std::size_t got = m_pInner->ReadAll(lead, want);
            m_nState = Decrypt(lead, got, m_nState);
            // Input that ends within the leading bytes has no payload and counts as end of data.
            if (got < want) {
                m_bEndOfData = true;
                return 0;
            }
            left -= static_cast<int>(got);
        }
    }
    // The inner stream may give fewer bytes than asked for; only those received are decrypted, so
    // the state matches the stream position.
    const std::size_t got = m_pInner->Read(buffer, n);
    if (got == 0) {
        m_bEndOfData = true;
        return 0;
    }
    m_nState = Decrypt(buffer, got, m_nState);
    m_nDelivered += static_cast<std::int64_t>(got);
    return got;
}

// ---------------------------------------------------------------------------

CPFBEncryptFilter::CPFBEncryptFilter(BSE::IBasicStream<unsigned char>* inner, std::uint16_t key,
                                     int leadingBytes)
    : CBufferedOutputStream(inner, false), m_nState(key) {
    // These bytes wait in the buffer as plain 0x80 and are encrypted with the rest at a flush.
    for (int i = 0; i < leadingBytes; ++i)
        WriteByte(0x80);
}

// The flush has to happen here: once this destructor is done, a virtual call from the base would
// no longer reach the encrypting override.
CPFBEncryptFilter::~CPFBEncryptFilter() {
    CPFBEncryptFilter::Flush();
}

bool CPFBEncryptFilter::Flush() {
    if (m_bFailed)
        return MarkFailed();
    const std::size_t count = BufferedCount();
    if (!m_pInner) {
        // Nothing to write to: the bytes are dropped.
        m_pWrite = m_pBuffer;
        m_pHigh = m_pBuffer;
        return count == 0;
    }
    // Encryption happens in place just before the base writes the buffer out, continuing from the
    // state of the previous flush.
    m_nState = Encrypt(m_pBuffer, count, m_nState);
    return CBufferedOutputStream::Flush();
}

std::size_t CPFBEncryptFilter::Write(const unsigned char* data, std::size_t n) {
    if (data == nullptr || m_bFailed)
        return 0;
    for (std::size_t i = 0; i < n; ++i)
        if (!WriteByte(data[i]))
            return i;
    return n;
}

// Asking for the current position succeeds and moves nothing.
bool CPFBEncryptFilter::Seek(std::int64_t position) {
    return position == Tell();
}

} // namespace PFB
