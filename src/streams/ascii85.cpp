/*
 * Translates between bytes and ASCII85 text in two stream filters built on the buffered filter
 * base classes. The decoder works through its input buffer by buffer; the group value, the digit
 * count and the "~" flag are members, so a group or the end marker may straddle two buffers. An
 * error is stored until the bytes decoded before it have been delivered, and Finish then ends the
 * data with it. The encoder gathers four bytes at a time, writes them through PutGroup and
 * PutChar, and must be closed to write a short last group and the end marker.
 */
#include "streams/ascii85.h"

#include "base/error.h"
#include "base/messagecodes.h"
#include "streams/codecchars.h"

namespace BSE {

namespace {
constexpr std::uint32_t kInvalidCharacter = MSG::kInvalidCharacterInASCII85Data;
constexpr std::uint32_t kMisplacedZ = MSG::kMisplacedZInASCII85Data;
constexpr std::uint32_t kGroupOverflow = MSG::kASCII85GroupExceedsTheValue2;
constexpr std::uint32_t kIncompleteGroup = MSG::kIncompleteFinalGroupInASCII85Data;
constexpr std::uint32_t kMissingEndMarker = MSG::kMissingEndOfDataMarkerInASCII85;
constexpr std::uint64_t kMaxGroupValue = 0xFFFFFFFFu;
constexpr int kCharsPerLine = 64;
} // namespace

CASCII85DecodeFilter::CASCII85DecodeFilter(IBasicStream<unsigned char>* inner, IErrorContext* errorContext)
    : CBufferedDecodeFilter(inner, errorContext) {}

bool CASCII85DecodeFilter::OnReset() {
    m_uValue = 0;
    m_nCount = 0;
    m_bTilde = false;
    m_bDone = false;
    m_uError = 0;
    return true;
}

bool CASCII85DecodeFilter::Finish() {
    m_bDone = true;
    return EndWithPendingError(m_uError);
}

bool CASCII85DecodeFilter::PutFinalGroup() {
    if (m_nCount == 0)
        return true;
    // A single base-85 digit holds less than eight bits, so no byte can be recovered from it.
    if (m_nCount == 1) {
        m_uError = kIncompleteGroup;
        return false;
    }
    // The missing characters count as "u", the highest digit.
    std::uint64_t value = m_uValue;
    // Filling with 84 makes up for the digits the encoder cut off. The byte 0x41 is written as
    // "5l", digits 20 and 75; filled up they give 1090685999, whose top byte is 0x41. Filling with
    // 0 would give 1090071875 and the byte 0x40.
    for (int i = m_nCount; i < 5; ++i)
        value = value * 85 + 84;
    if (value > kMaxGroupValue) {
        m_uError = kGroupOverflow;
        return false;
    }
    for (int i = 0; i < m_nCount - 1; ++i)
        PutByte(static_cast<unsigned char>(value >> (24 - 8 * i)));
    m_nCount = 0;
    m_uValue = 0;
    return true;
}

bool CASCII85DecodeFilter::DecodeMore() {
    if (m_bDone || !m_pInput)
        return Finish();
    CBufferedInputStream& in = *m_pInput;
    for (;;) {
        if (in.m_pCur >= in.m_pBuffer + in.m_nLength && !in.Refill()) {
            m_bDone = true;
            // If the last group yields bytes, this call returns true to deliver them, and the
            // stored error waits for the next call, which goes straight to Finish.
            const std::size_t before = PendingOutput();
            if (PutFinalGroup())
                m_uError = kMissingEndMarker;
            if (PendingOutput() > before)
                return true;
            return Finish();
        }
        const unsigned char* p = in.m_pCur;
        const unsigned char* end = in.m_pBuffer + in.m_nLength;
        // At most four bytes per character ("z").
        unsigned char* out = ReserveOutput(static_cast<std::size_t>(end - p) * 4);
        std::size_t produced = 0;
        while (p < end) {
            const unsigned char c = *p++;
            if (m_bTilde) {
                m_bDone = true;
                if (c != '>')
                    m_uError = kInvalidCharacter;
                break;
            }
            if (c >= '!' && c <= 'u') {
                m_uValue = m_uValue * 85 + (c - '!');
                if (++m_nCount == 5) {
                    // Five digits can reach 85^5 - 1 = 4437053124 ("uuuuu"), more than 32 bits
                    // hold, so the sum is kept in 64 bits and checked before it is split into
                    // bytes.
                    if (m_uValue > kMaxGroupValue) {
                        m_uError = kGroupOverflow;
                        m_bDone = true;
                        break;
                    }
                    out[produced++] = static_cast<unsigned char>(m_uValue >> 24);
                    out[produced++] = static_cast<unsigned char>(m_uValue >> 16);
                    out[produced++] = static_cast<unsigned char>(m_uValue >> 8);
                    out[produced++] = static_cast<unsigned char>(m_uValue);
                    m_nCount = 0;
                    m_uValue = 0;
                }
            } else if (c == 'z') {
                if (m_nCount != 0) {
                    m_uError = kMisplacedZ;
                    m_bDone = true;
                    break;
                }
                out[produced++] = 0;
                out[produced++] = 0;
                out[produced++] = 0;
                out[produced++] = 0;
            } else if (c == '~') {
                m_bTilde = true;
            } else if (!IsCodecWhiteSpace(c)) {
                m_uError = kInvalidCharacter;
                m_bDone = true;
                break;
            }
        }
        // The input position moves just past the last character used, so whatever follows "~>"
        // stays unread.
        in.m_pCur = const_cast<unsigned char*>(p);
        CommitOutput(produced);
        // Reached only for a complete "~>". The whole groups must be committed first, since
        // PutFinalGroup appends its bytes behind them; its result can be ignored because a failure
        // is left in m_uError.
        if (m_bDone && m_uError == 0 && m_bTilde)
            PutFinalGroup();
        if (PendingOutput() > 0)
            return true;
        if (m_bDone)
            return Finish();
    }
}

CASCII85EncodeFilter::CASCII85EncodeFilter(IBasicStream<unsigned char>* output, IErrorContext* errorContext)
    : CBufferedEncodeFilter(output, errorContext) {}

// Closing has to happen here: once the base destructor runs, a virtual call no longer reaches this
// class's OnClose.
CASCII85EncodeFilter::~CASCII85EncodeFilter() {
    Close();
}

bool CASCII85EncodeFilter::PutChar(unsigned char c) {
    if (!m_pOutput->WriteByte(c))
        return false;
    if (++m_nLineLength >= kCharsPerLine) {
        m_nLineLength = 0;
        return m_pOutput->WriteByte('\n');
    }
    return true;
}

bool CASCII85EncodeFilter::PutGroup() {
    const int count = m_nCount;
    const std::uint32_t tuple = m_uTuple;
    m_nCount = 0;
    m_uTuple = 0;
    // Only a full group may become "z", which decodes to four bytes; a final group of one zero
    // byte is written as "!!".
    if (count == 4 && tuple == 0)
        return PutChar('z');
    unsigned char digits[5];
    std::uint32_t v = tuple;
    for (int i = 4; i >= 0; --i) {
        digits[i] = static_cast<unsigned char>('!' + v % 85);
        v /= 85;
    }
    // A final group of n bytes (zero-padded) gives its first n + 1 characters.
    for (int i = 0; i <= count; ++i)
        if (!PutChar(digits[i]))
            return false;
    return true;
}

std::size_t CASCII85EncodeFilter::OnWrite(const unsigned char* data, std::size_t n) {
    if (!m_pOutput)
        return 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Bytes fill the tuple from the top, so a short final group is already zero-padded when
        // PutGroup gets it.
        m_uTuple |= static_cast<std::uint32_t>(data[i]) << (24 - 8 * m_nCount);
        if (++m_nCount == 4 && !PutGroup())
            return i;
    }
    return n;
}

bool CASCII85EncodeFilter::OnClose() {
    if (!m_pOutput)
        return false;
    if (m_nCount > 0 && !PutGroup())
        return false;
    // The marker bypasses PutChar so that no line feed can fall between its two characters; the
    // decoder accepts nothing but ">" directly after "~".
    if (!m_pOutput->WriteByte('~') || !m_pOutput->WriteByte('>'))
        return false;
    return CBufferedEncodeFilter::OnClose();
}

} // namespace BSE
