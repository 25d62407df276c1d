/*
 * Translates between bytes and hexadecimal text in two buffered stream filters. The decoder keeps
 * the first digit of a pair in m_iHigh, so a pair may be split by white space or by the end of an
 * input buffer. Decoded bytes are returned before the end or an error is acted on: m_bDone sends
 * the next DecodeMore call to Finish. The encoder holds back no data bytes, so closing it only has
 * to add the end marker.
 */
#include "streams/asciihex.h"

#include "base/error.h"
#include "base/messagecodes.h"
#include "streams/codecchars.h"

namespace BSE {

namespace {
constexpr std::uint32_t kInvalidCharacter = MSG::kInvalidCharacterInASCIIHexData;
constexpr std::uint32_t kMissingEndMarker = MSG::kMissingEndOfDataMarkerInASCIIHex;
constexpr int kDigitsPerLine = 64;
} // namespace

CASCIIHexDecodeFilter::CASCIIHexDecodeFilter(IBasicStream<unsigned char>* inner, IErrorContext* errorContext)
    : CBufferedDecodeFilter(inner, errorContext) {}

bool CASCIIHexDecodeFilter::OnReset() {
    m_iHigh = -1;
    m_bDone = false;
    m_uError = 0;
    return true;
}

bool CASCIIHexDecodeFilter::Finish() {
    m_bDone = true;
    return EndWithPendingError(m_uError);
}

bool CASCIIHexDecodeFilter::DecodeMore() {
    if (m_bDone || !m_pInput)
        return Finish();
    CBufferedInputStream& in = *m_pInput;
    for (;;) {
        if (in.m_pCur >= in.m_pBuffer + in.m_nLength && !in.Refill()) {
            m_bDone = true;
            m_uError = kMissingEndMarker;
            if (m_iHigh < 0)
                return Finish();
            // The lone digit becomes the high half of a byte, so "4" gives 0x40. It is delivered
            // first, and the missing marker is reported by the next call.
            PutByte(static_cast<unsigned char>(m_iHigh << 4));
            m_iHigh = -1;
            return true;
        }
        const unsigned char* p = in.m_pCur;
        const unsigned char* end = in.m_pBuffer + in.m_nLength;
        // The extra byte covers a digit carried over from the previous buffer: five more digits
        // then complete three bytes, 5 / 2 + 1.
        unsigned char* out = ReserveOutput(static_cast<std::size_t>(end - p) / 2 + 1);
        std::size_t produced = 0;
        while (p < end) {
            const unsigned char c = *p++;
            const int v = HexDigitValue(c);
            if (v >= 0) {
                if (m_iHigh < 0) {
                    m_iHigh = v;
                } else {
                    out[produced++] = static_cast<unsigned char>((m_iHigh << 4) | v);
                    m_iHigh = -1;
                }
                continue;
            }
            if (IsCodecWhiteSpace(c))
                continue;
            m_bDone = true;
            if (c == '>') {
                if (m_iHigh >= 0)
                    out[produced++] = static_cast<unsigned char>(m_iHigh << 4);
            } else {
                // Unlike at ">", a waiting first digit is dropped here: "4>" gives 0x40, but "4?"
                // gives no byte.
                m_uError = kInvalidCharacter;
            }
            break;
        }
        in.m_pCur = const_cast<unsigned char*>(p);
        CommitOutput(produced);
        if (produced > 0)
            return true;
        if (m_bDone)
            return Finish();
    }
}

CASCIIHexEncodeFilter::CASCIIHexEncodeFilter(IBasicStream<unsigned char>* output, IErrorContext* errorContext)
    : CBufferedEncodeFilter(output, errorContext) {}

CASCIIHexEncodeFilter::~CASCIIHexEncodeFilter() {
    Close();
}

std::size_t CASCIIHexEncodeFilter::OnWrite(const unsigned char* data, std::size_t n) {
    static const char kDigits[] = "0123456789ABCDEF";
    if (!m_pOutput)
        return 0;
    CBufferedOutputStream& out = *m_pOutput;
    for (std::size_t i = 0; i < n; ++i) {
        if (!out.WriteByte(static_cast<unsigned char>(kDigits[data[i] >> 4])) ||
            !out.WriteByte(static_cast<unsigned char>(kDigits[data[i] & 15])))
            return i;
        m_nLineLength += 2;
        // Digits are counted in pairs and 64 is even, so a line holds 32 whole bytes. If the line
        // feed is refused, the byte itself has been written and counts as taken; the length is not
        // reset, so the line feed is tried again after the next byte.
        if (m_nLineLength >= kDigitsPerLine) {
            if (!out.WriteByte('\n'))
                return i + 1;
            m_nLineLength = 0;
        }
    }
    return n;
}

bool CASCIIHexEncodeFilter::OnClose() {
    if (!m_pOutput || !m_pOutput->WriteByte('>'))
        return false;
    return CBufferedEncodeFilter::OnClose();
}

} // namespace BSE
