/*
 * Turns bytes into LZW codes of growing width and back, packed with the high bit first. The
 * decoder rebuilds strings from a table of prefix links and hands them out in chunks; the encoder
 * finds the longest known string through a hash table and writes its code. Both derive the code
 * width from the number of entries the decoder has defined, so the growth rule in the two
 * DecodeMore and PutDataCode loops must stay identical, or the reader loses the code boundaries. A
 * clear code returns both sides to the literals.
 */
#include "streams/lzw.h"

#include <cstring>

#include "base/error.h"
#include "base/messagecodes.h"

namespace BSE {

namespace {
constexpr std::uint32_t kInvalidCode = MSG::kInvalidCodeInLZWData;
constexpr std::uint32_t kTableOverflow = MSG::kLZWCodeTableOverflow;
constexpr int kMaxWidth = 12;
// Output made by one DecodeMore before it hands the bytes out; one code gives at
// most 4096 bytes beyond it.
constexpr std::size_t kOutputChunk = 65536;

// Any nonzero setting counts as 1, because the result is added to the entry count when the width
// is decided.
int NormalizedEarlyChange(const CLZWParameters& params) {
    return params.m_iEarlyChange != 0 ? 1 : 0;
}

bool IsValidLiteralSize(int size) {
    return size >= 2 && size <= 8;
}
} // namespace

// An invalid literal size falls back to 256 literals to size the fill loop, while the raw size is
// kept so that IsValid can refuse it. The literal entries are built once here and no clear touches
// them.
CLZWDecodeFilter::CLZWDecodeFilter(IBasicStream<unsigned char>* inner, const CLZWParameters& params,
                                   IErrorContext* errorContext)
    : CBufferedDecodeFilter(inner, errorContext), m_iEarlyChange(NormalizedEarlyChange(params)),
      m_iLiteralSize(params.m_iLiteralSize),
      m_iClearCode(IsValidLiteralSize(params.m_iLiteralSize) ? 1 << params.m_iLiteralSize : 256) {
    for (int i = 0; i < m_iClearCode; ++i) {
        m_aPrefix[i] = 0;
        m_aLength[i] = 1;
        m_aSuffix[i] = static_cast<unsigned char>(i);
        m_aFirst[i] = static_cast<unsigned char>(i);
    }
    ClearTable();
}

bool CLZWDecodeFilter::IsValid() const {
    return IsValidLiteralSize(m_iLiteralSize) && CBufferedDecodeFilter::IsValid();
}

// Old entries are not erased: DecodeMore accepts no code above m_nNext, so they cannot be reached
// until they are defined again. A previous code of -1 marks that no string precedes the next code.
void CLZWDecodeFilter::ClearTable() {
    m_nNext = m_iClearCode + 2;
    m_nWidth = m_iLiteralSize + 1;
    m_iPrevious = -1;
}

bool CLZWDecodeFilter::OnReset() {
    ClearTable();
    m_uBits = 0;
    m_nBits = 0;
    m_bDone = false;
    m_uError = 0;
    return true;
}

bool CLZWDecodeFilter::Finish() {
    m_bDone = true;
    return EndWithPendingError(m_uError);
}

// Answers -1 when the input ends inside a code; the leftover bits are dropped. With width 9, the
// bytes 0x80 0x0B give 16 bits: the upper 9 are code 256 and the lower 7 stay for the next call.
int CLZWDecodeFilter::ReadCode() {
    CBufferedInputStream& in = *m_pInput;
    while (m_nBits < m_nWidth) {
        if (in.m_pCur >= in.m_pBuffer + in.m_nLength && !in.Refill())
            return -1;
        m_uBits = (m_uBits << 8) | *in.m_pCur++;
        m_nBits += 8;
    }
    m_nBits -= m_nWidth;
    return static_cast<int>((m_uBits >> m_nBits) & ((1u << m_nWidth) - 1));
}

bool CLZWDecodeFilter::DecodeMore() {
    if (m_bDone || !m_pInput || !IsValidLiteralSize(m_iLiteralSize))
        return Finish();
    // The loop may start a code with one byte less than a full chunk, so the extra room takes that
    // code's whole string.
    unsigned char* out = ReserveOutput(kOutputChunk + kTableSize);
    std::size_t produced = 0;
    const int endCode = m_iClearCode + 1;
    while (produced < kOutputChunk) {
        const int code = ReadCode();
        if (code < 0 || code == endCode) {
            m_bDone = true;
            break;
        }
        if (code == m_iClearCode) {
            ClearTable();
            continue;
        }
        if (m_iPrevious < 0) {
            // The first code after a clear must be a literal.
            if (code > endCode) {
                m_uError = kInvalidCode;
                m_bDone = true;
                break;
            }
            out[produced++] = static_cast<unsigned char>(code);
            m_iPrevious = code;
            continue;
        }
        // The string of the code, or for the code about to be defined the previous
        // string followed by its own first byte.
        int source;
        unsigned char first;
        if (code < m_nNext) {
            source = code;
            first = m_aFirst[code];
        } else if (code == m_nNext) {
            // Example with 8-bit literals: after a clear, codes 65 and 258 arrive while 258 is the
            // next free entry. The source is 65, so the second code yields 65 65, and entry 258
            // becomes that pair.
            source = m_iPrevious;
            first = m_aFirst[m_iPrevious];
        } else {
            m_uError = kInvalidCode;
            m_bDone = true;
            break;
        }
        const std::size_t length = m_aLength[source];
        int k = source;
        // The links run from the last byte to the first, so the known length lets the string be
        // filled in backwards without a stack.
        for (std::size_t i = length; i-- > 0;) {
            out[produced + i] = m_aSuffix[k];
            k = m_aPrefix[k];
        }
        produced += length;
        if (code == m_nNext)
            out[produced++] = first;
        // The check follows the output, so the string of the code that finds the table full is
        // still delivered before the error.
        if (m_nNext >= kTableSize) {
            m_uError = kTableOverflow;
            m_bDone = true;
            break;
        }
        m_aPrefix[m_nNext] = static_cast<std::uint16_t>(m_iPrevious);
        m_aSuffix[m_nNext] = first;
        m_aFirst[m_nNext] = m_aFirst[m_iPrevious];
        m_aLength[m_nNext] = static_cast<std::uint16_t>(m_aLength[m_iPrevious] + 1);
        ++m_nNext;
        // With 8-bit literals and early change 1, codes grow to 10 bits once m_nNext is 511; with
        // 0, at 512.
        if (m_nNext + m_iEarlyChange >= (1 << m_nWidth) && m_nWidth < kMaxWidth)
            ++m_nWidth;
        m_iPrevious = code;
    }
    CommitOutput(produced);
    // Bytes decoded before an end or an error go out first; the next call finds m_bDone set and
    // reports the end.
    if (produced > 0)
        return true;
    return Finish();
}

CLZWEncodeFilter::CLZWEncodeFilter(IBasicStream<unsigned char>* output, IErrorContext* errorContext,
                                   const CLZWParameters& params)
    : CBufferedEncodeFilter(output, errorContext), m_iEarlyChange(NormalizedEarlyChange(params)),
      m_iLiteralSize(params.m_iLiteralSize),
      m_iClearCode(IsValidLiteralSize(params.m_iLiteralSize) ? 1 << params.m_iLiteralSize : 256) {
    std::memset(m_aKeys, 0, sizeof m_aKeys);
}

// Closing must happen here, since a base destructor can no longer reach this class's OnClose.
CLZWEncodeFilter::~CLZWEncodeFilter() {
    Close();
}

bool CLZWEncodeFilter::IsValid() const {
    return IsValidLiteralSize(m_iLiteralSize) && CBufferedEncodeFilter::IsValid();
}

// Fewer than 8 bits remain after each successful call, so at most 19 are pending with a 12-bit
// code.
bool CLZWEncodeFilter::PutCode(int code) {
    m_uBits = (m_uBits << m_nWidth) | static_cast<std::uint32_t>(code);
    m_nBits += m_nWidth;
    while (m_nBits >= 8) {
        m_nBits -= 8;
        if (!m_pOutput->WriteByte(static_cast<unsigned char>(m_uBits >> m_nBits)))
            return false;
    }
    return true;
}

bool CLZWEncodeFilter::PutDataCode(int code) {
    if (!PutCode(code))
        return false;
    // The decoder defines an entry for every data code but the first after a clear.
    if (m_bDecoderHasPrevious) {
        // This count runs one behind m_nNext, since the decoder completes an entry only with the
        // code that follows. Taking the width from m_nNext would widen one code too soon.
        ++m_nDecoderNext;
        if (m_nDecoderNext + m_iEarlyChange >= (1 << m_nWidth) && m_nWidth < kMaxWidth)
            ++m_nWidth;
    }
    m_bDecoderHasPrevious = true;
    return true;
}

bool CLZWEncodeFilter::PutClear() {
    if (!m_bStarted) {
        m_nWidth = m_iLiteralSize + 1;
        m_bStarted = true;
    }
    // The clear code has the width the decoder reads at this point.
    if (!PutCode(m_iClearCode))
        return false;
    std::memset(m_aKeys, 0, sizeof m_aKeys);
    m_nNext = m_iClearCode + 2;
    m_nDecoderNext = m_iClearCode + 2;
    m_nWidth = m_iLiteralSize + 1;
    m_bDecoderHasPrevious = false;
    return true;
}

std::size_t CLZWEncodeFilter::OnWrite(const unsigned char* data, std::size_t n) {
    if (!IsValid())
        return 0;
    if (!m_bStarted && !PutClear())
        return 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int c = data[i];
        // A byte beyond the literals, such as 16 with literal size 4, stops the write; the result
        // counts the bytes taken before it.
        if (c >= m_iClearCode)
            return i;
        if (m_iPrefix < 0) {
            m_iPrefix = c;
            continue;
        }
        // The added 1 keeps 0 free to mark an empty slot: prefix 65 with byte 66 gives 16707.
        // Clearing below 4096 codes leaves empty slots, so the probing ends.
        const std::uint32_t key = (static_cast<std::uint32_t>(m_iPrefix) << 8 | c) + 1;
        std::uint32_t slot = (key * 2654435761u) >> 19; // 13 bits: kHashSize slots
        while (m_aKeys[slot] != 0 && m_aKeys[slot] != key)
            slot = (slot + 1) & (kHashSize - 1);
        if (m_aKeys[slot] == key) {
            m_iPrefix = m_aCodes[slot];
            continue;
        }
        if (!PutDataCode(m_iPrefix))
            return i;
        m_aKeys[slot] = key;
        m_aCodes[slot] = static_cast<std::uint16_t>(m_nNext++);
        // The new prefix is a literal, so it stays valid across the clear below, and it is kept
        // between writes.
        m_iPrefix = c;
        // Clear while the decoder still reads 12-bit codes and has room in its table.
        if (m_nNext >= 4096 - m_iEarlyChange && !PutClear())
            return i + 1;
    }
    return n;
}

bool CLZWEncodeFilter::OnClose() {
    if (!IsValid())
        return false;
    if (!m_bStarted && !PutClear())
        return false;
    if (m_iPrefix >= 0 && !PutDataCode(m_iPrefix))
        return false;
    m_iPrefix = -1;
    if (!PutCode(m_iClearCode + 1))
        return false;
    // Pads the last byte with zero bits. Empty input with 8-bit literals gives codes 256 and 257,
    // 18 bits, written as 0x80 0x40 0x40.
    if (m_nBits > 0 && !m_pOutput->WriteByte(static_cast<unsigned char>(m_uBits << (8 - m_nBits))))
        return false;
    m_nBits = 0;
    return CBufferedEncodeFilter::OnClose();
}

} // namespace BSE
