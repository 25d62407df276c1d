// The Base64 codec with the standard alphabet.
#pragma once

#include "streams/filter.h"

namespace BSE {

// "A" to "Z", "a" to "z", "0" to "9", "+", "/".
extern const char kBase64Alphabet[65];

// Delivers the Base64 decoding of the stream below. White space is skipped; "="
// ends the data (text after it is ignored); a final group without fill counts as
// filled. A character outside the alphabet, or a final group of one character,
// makes the read fail (ReadEx answers -1) once the bytes before it are delivered.
class CBase64DecodeFilter : public CBufferedDecodeFilter {
public:
    explicit CBase64DecodeFilter(IBasicStream<unsigned char>* input, IErrorContext* errorContext = nullptr);

protected:
    ~CBase64DecodeFilter() override = default;
    bool DecodeMore() override;
    bool OnReset() override;

private:
    bool Finish();
    // Puts the bytes of a final group of m_nCount characters; false when it has one.
    bool PutFinalGroup();

    std::uint32_t m_uGroup = 0;
    int m_nCount = 0;
    bool m_bDone = false;
    bool m_bFailed = false; // reported once the bytes before it are delivered
};

// Writes the Base64 text of the data to the stream below: a line feed after every
// 64 characters, and when closed the last group with "=" fill.
class CBase64EncodeFilter : public CBufferedEncodeFilter {
public:
    explicit CBase64EncodeFilter(IBasicStream<unsigned char>* output, IErrorContext* errorContext = nullptr);

protected:
    ~CBase64EncodeFilter() override;
    std::size_t OnWrite(const unsigned char* data, std::size_t n) override;
    bool OnClose() override;

private:
    bool PutChar(char c);

    std::uint32_t m_uGroup = 0;
    int m_nCount = 0;
    int m_nLineLength = 0;
};

} // namespace BSE
