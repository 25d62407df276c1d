/*
 * Translates between bytes and Base64 text in two buffered stream filters that share one alphabet.
 * The decoder looks up each character in a table derived from that alphabet and collects six bits
 * at a time, keeping an unfinished group in members across input buffers. Data may end at "=" or
 * simply where the input ends; a failure is remembered in m_bFailed and reported by Finish after
 * the decoded bytes are delivered. The encoder collects three bytes per group and needs closing to
 * write a shorter last one.
 */
#include "streams/base64.h"

namespace BSE {

const char kBase64Alphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {
constexpr int kCharsPerLine = 64;
constexpr signed char kWhiteSpace = -2;
constexpr signed char kInvalid = -1;
constexpr signed char kFill = -3;

// Maps a character to its six-bit value, or to a negative class, so one test for v >= 0 picks out
// the data characters. Everything is marked invalid first, and the later loops overwrite the
// entries that have a meaning.
struct CDecodeTable {
    signed char values[256];
    CDecodeTable() {
        for (signed char& v : values)
            v = kInvalid;
        for (int i = 0; i < 64; ++i)
            values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<signed char>(i);
        for (unsigned char c : {9, 10, 11, 12, 13, 32})
            values[c] = kWhiteSpace;
        values[static_cast<unsigned char>('=')] = kFill;
    }
};
const CDecodeTable kDecode;
} // namespace

CBase64DecodeFilter::CBase64DecodeFilter(IBasicStream<unsigned char>* input, IErrorContext* errorContext)
    : CBufferedDecodeFilter(input, errorContext) {}

bool CBase64DecodeFilter::OnReset() {
    m_uGroup = 0;
    m_nCount = 0;
    m_bDone = false;
    m_bFailed = false;
    return true;
}

bool CBase64DecodeFilter::Finish() {
    m_bDone = true;
    if (m_bFailed) {
        // Cleared before reporting, so that a further DecodeMore call after the end does not
        // report the same failure twice.
        m_bFailed = false;
        ReportDecodeError(nullptr);
    }
    return false;
}

bool CBase64DecodeFilter::PutFinalGroup() {
    // One character gives only six bits, too few for a byte, and counts as a failure; an empty
    // group is a normal end.
    if (m_nCount == 1)
        return false;
    // The first byte is the top eight of the 6 * m_nCount bits collected. "QQ" collects 1040, and
    // 1040 >> 4 is 0x41; with three characters the shift is 10, and the second byte follows at
    // shift 2. The bits left over are ignored.
    if (m_nCount >= 2)
        PutByte(static_cast<unsigned char>(m_uGroup >> (6 * m_nCount - 8)));
    if (m_nCount == 3)
        PutByte(static_cast<unsigned char>(m_uGroup >> 2));
    m_nCount = 0;
    return true;
}

bool CBase64DecodeFilter::DecodeMore() {
    if (m_bDone || !m_pInput)
        return Finish();
    CBufferedInputStream& in = *m_pInput;
    for (;;) {
        if (in.m_pCur >= in.m_pBuffer + in.m_nLength && !in.Refill()) {
            m_bDone = true;
            m_bFailed = !PutFinalGroup();
            break;
        }
        const unsigned char* p = in.m_pCur;
        const unsigned char* end = in.m_pBuffer + in.m_nLength;
        // The added three bytes allow for a group begun in the previous buffer: with three
        // characters waiting, a single new one completes three bytes.
        unsigned char* out = ReserveOutput(static_cast<std::size_t>(end - p) / 4 * 3 + 3);
        std::size_t produced = 0;
        while (p < end) {
            const signed char v = kDecode.values[*p++];
            if (v >= 0) {
                m_uGroup = (m_uGroup << 6) | static_cast<std::uint32_t>(v);
                if (++m_nCount == 4) {
                    out[produced++] = static_cast<unsigned char>(m_uGroup >> 16);
                    out[produced++] = static_cast<unsigned char>(m_uGroup >> 8);
                    out[produced++] = static_cast<unsigned char>(m_uGroup);
                    m_nCount = 0;
                    m_uGroup = 0;
                }
            } else if (v != kWhiteSpace) {
                m_bDone = true;
                // The first "=" ends the data without being an error, and nothing after it is
                // read. After an invalid character the unfinished group is not decoded.
                m_bFailed = v == kInvalid;
                break;
            }
        }
        in.m_pCur = const_cast<unsigned char*>(p);
        CommitOutput(produced);
        if (m_bDone) {
            if (!m_bFailed)
                m_bFailed = !PutFinalGroup();
            break;
        }
        if (produced > 0)
            return true;
    }
    // Remaining bytes go out first; m_bDone and m_bFailed keep their values, so the next call ends
    // the data and reports any failure.
    if (PendingOutput() > 0)
        return true;
    return Finish();
}

CBase64EncodeFilter::CBase64EncodeFilter(IBasicStream<unsigned char>* output, IErrorContext* errorContext)
    : CBufferedEncodeFilter(output, errorContext) {}

CBase64EncodeFilter::~CBase64EncodeFilter() {
    Close();
}

bool CBase64EncodeFilter::PutChar(char c) {
    if (!m_pOutput->WriteByte(static_cast<unsigned char>(c)))
        return false;
    if (++m_nLineLength == kCharsPerLine) {
        m_nLineLength = 0;
        return m_pOutput->WriteByte('\n');
    }
    return true;
}

std::size_t CBase64EncodeFilter::OnWrite(const unsigned char* data, std::size_t n) {
    if (!m_pOutput)
        return 0;
    for (std::size_t i = 0; i < n; ++i) {
        m_uGroup = (m_uGroup << 8) | data[i];
        if (++m_nCount == 3) {
            m_nCount = 0;
            const std::uint32_t g = m_uGroup;
            m_uGroup = 0;
            if (!PutChar(kBase64Alphabet[(g >> 18) & 63]) || !PutChar(kBase64Alphabet[(g >> 12) & 63]) ||
                !PutChar(kBase64Alphabet[(g >> 6) & 63]) || !PutChar(kBase64Alphabet[g & 63]))
                return i;
        }
    }
    return n;
}

bool CBase64EncodeFilter::OnClose() {
    if (!m_pOutput)
        return false;
    if (m_nCount > 0) {
        // The last one or two bytes, zero-padded to three, with "=" for the missing ones.
        const std::uint32_t g = m_uGroup << (8 * (3 - m_nCount));
        // The byte 0x41 becomes 0x410000 and is written as "QQ==". The fill characters go through
        // PutChar too and count towards the line; since 64 is a multiple of four, a line feed
        // never splits a group.
        const bool ok = PutChar(kBase64Alphabet[(g >> 18) & 63]) &&
                        PutChar(kBase64Alphabet[(g >> 12) & 63]) &&
                        PutChar(m_nCount == 2 ? kBase64Alphabet[(g >> 6) & 63] : '=') && PutChar('=');
        m_nCount = 0;
        if (!ok)
            return false;
    }
    return CBufferedEncodeFilter::OnClose();
}

} // namespace BSE
