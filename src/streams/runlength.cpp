/*
 * Unpacks and packs run-length data as a stream. The decoder keeps the unfinished run in
 * m_nLiteral or m_nRepeat, so a run may be split at any point between two input buffers or two
 * DecodeMore calls. The encoder collects bytes in one 128-byte buffer, which holds either mixed
 * bytes or, with m_bRun set, a count of one repeated byte. Closing the encoder writes what is
 * still held and then the end marker.
 */
#include "streams/runlength.h"

#include <algorithm>
#include <cstring>

#include "base/error.h"
#include "base/messagecodes.h"

namespace BSE {

namespace {
constexpr unsigned char kEndOfData = 128;
// "Unexpected end of stream or invalid number of bytes in stream."
constexpr std::uint32_t kUnexpectedEnd = MSG::kUnexpectedEndOfStreamOrInvalid;
// Output made by one DecodeMore before it hands the bytes out.
constexpr std::size_t kOutputChunk = 65536;
} // namespace

CRunLengthDecodeFilter::CRunLengthDecodeFilter(IBasicStream<unsigned char>* inner,
                                               IErrorContext* errorContext)
    : CBufferedDecodeFilter(inner, errorContext) {}

bool CRunLengthDecodeFilter::OnReset() {
    m_nLiteral = 0;
    m_nRepeat = 0;
    m_bDone = false;
    m_uError = 0;
    return true;
}

bool CRunLengthDecodeFilter::Finish() {
    m_bDone = true;
    return EndWithPendingError(m_uError);
}

bool CRunLengthDecodeFilter::DecodeMore() {
    if (m_bDone || !m_pInput)
        return Finish();
    CBufferedInputStream& in = *m_pInput;
    // One run gives at most 128 bytes, so a chunk plus one run always fits.
    unsigned char* out = ReserveOutput(kOutputChunk + 128);
    std::size_t produced = 0;
    while (produced < kOutputChunk) {
        if (in.m_pCur >= in.m_pBuffer + in.m_nLength && !in.Refill()) {
            m_bDone = true;
            if (m_nLiteral > 0 || m_nRepeat > 0)
                m_uError = kUnexpectedEnd; // the input ends inside a run
            break;
        }
        const unsigned char* p = in.m_pCur;
        const unsigned char* end = in.m_pBuffer + in.m_nLength;
        // The bytes 2 65 66 67 254 88 128 decode to 65 66 67 88 88 88: length 2 copies three
        // bytes, 254 repeats the next one 257 - 254 = 3 times, and 128 stops.
        while (p < end && produced < kOutputChunk) {
            if (m_nLiteral > 0) {
                // A copy run can reach past the buffered input; the rest stays in m_nLiteral for
                // after the refill.
                const std::size_t take = std::min(m_nLiteral, static_cast<std::size_t>(end - p));
                std::memcpy(out + produced, p, take);
                produced += take;
                p += take;
                m_nLiteral -= take;
            } else if (m_nRepeat > 0) {
                std::memset(out + produced, *p++, m_nRepeat);
                produced += m_nRepeat;
                m_nRepeat = 0;
            } else {
                const unsigned char length = *p++;
                if (length < kEndOfData) {
                    m_nLiteral = static_cast<std::size_t>(length) + 1;
                } else if (length > kEndOfData) {
                    m_nRepeat = 257 - static_cast<std::size_t>(length);
                } else {
                    m_bDone = true;
                    break;
                }
            }
        }
        // The position is handed back before the next Refill or the return; otherwise the same
        // bytes would be decoded twice.
        in.m_pCur = const_cast<unsigned char*>(p);
        if (m_bDone)
            break;
    }
    CommitOutput(produced);
    if (produced > 0)
        return true;
    return Finish();
}

CRunLengthEncodeFilter::CRunLengthEncodeFilter(IBasicStream<unsigned char>* output,
                                               IErrorContext* errorContext)
    : CBufferedEncodeFilter(output, errorContext) {}

CRunLengthEncodeFilter::~CRunLengthEncodeFilter() {
    // Closed here because a virtual call from a base destructor would no longer reach this class's
    // OnClose.
    Close();
}

// The count must not exceed m_nCount, and so is at most 128, which gives a length byte of 127. The
// buffer is changed only after all writes succeeded.
bool CRunLengthEncodeFilter::PutLiteral(std::size_t count) {
    if (count == 0)
        return true;
    CBufferedOutputStream& out = *m_pOutput;
    if (!out.WriteByte(static_cast<unsigned char>(count - 1)))
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!out.WriteByte(m_aBuffer[i]))
            return false;
    m_nCount -= count;
    std::memmove(m_aBuffer, m_aBuffer + count, m_nCount);
    return true;
}

bool CRunLengthEncodeFilter::PutPending() {
    if (m_nCount == 0)
        return true;
    if (!m_bRun)
        return PutLiteral(m_nCount);
    const std::size_t count = m_nCount;
    m_nCount = 0;
    m_bRun = false;
    // Repeat runs hold 3 to 128 bytes here, giving length bytes 254 down to 129. Resetting the
    // count left m_aBuffer[0] in place.
    return m_pOutput->WriteByte(static_cast<unsigned char>(257 - count)) &&
           m_pOutput->WriteByte(m_aBuffer[0]);
}

// The bytes A A B B B B become 1 A A 253 B 128 once closed: the third B moves the two A out as a
// copy run, and the fourth only raises the count. On a failed write the answer is the number of
// bytes taken before it.
std::size_t CRunLengthEncodeFilter::OnWrite(const unsigned char* data, std::size_t n) {
    if (!m_pOutput)
        return 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = data[i];
        if (m_bRun) {
            // A full run is written like an ended one and the byte starts afresh: 130 equal bytes
            // give a repeat run of 128 and a copy run of 2.
            if (b == m_aBuffer[0] && m_nCount < sizeof m_aBuffer) {
                ++m_nCount;
                continue;
            }
            if (!PutPending())
                return i;
        } else if (m_nCount >= 2 && m_aBuffer[m_nCount - 1] == b && m_aBuffer[m_nCount - 2] == b) {
            // Three equal bytes: what came before them is a copy run, they start a repeat run.
            if (!PutLiteral(m_nCount - 2))
                return i;
            // In a run only the first element is used, so the other two copies are not stored.
            m_aBuffer[0] = b;
            m_nCount = 3;
            m_bRun = true;
            continue;
        } else if (m_nCount == sizeof m_aBuffer && !PutPending()) {
            return i;
        }
        m_aBuffer[m_nCount++] = b;
    }
    return n;
}

bool CRunLengthEncodeFilter::OnClose() {
    // The pending run has to go out before the marker, as decoding stops there.
    if (!m_pOutput || !PutPending() || !m_pOutput->WriteByte(kEndOfData))
        return false;
    return CBufferedEncodeFilter::OnClose();
}

} // namespace BSE
