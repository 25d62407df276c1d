// The ASCII85 codec: four bytes as five characters "!" to "u", "z" for four zero
// bytes, "~>" ends the data.
#pragma once

#include "streams/filter.h"

namespace BSE {

// Decodes ASCII85 text, skipping white space, up to "~>" or the end of the input.
// A final group of n characters (2 to 4) gives n - 1 bytes. Errors (reported once
// the bytes before them are delivered; the data end there): 0x80300004 for a
// character outside the alphabet, 0x80300005 for a "z" inside a group, 0x80300006
// for a group whose value exceeds 2^32-1, 0x80300007 for a final group of one
// character, 0x80300008 when the input ends without "~>".
class CASCII85DecodeFilter : public CBufferedDecodeFilter {
public:
    CASCII85DecodeFilter(IBasicStream<unsigned char>* inner, IErrorContext* errorContext);

protected:
    ~CASCII85DecodeFilter() override = default;
    bool DecodeMore() override;
    bool OnReset() override;

private:
    bool Finish();
    // Puts the final group of m_nCount characters; false (with m_uError set) when it
    // cannot be decoded.
    bool PutFinalGroup();

    std::uint64_t m_uValue = 0; // the group's value so far
    int m_nCount = 0;           // characters in the group so far
    bool m_bTilde = false;      // "~" seen, ">" expected
    bool m_bDone = false;
    std::uint32_t m_uError = 0;
};

// Writes five characters per four bytes ("z" for four zero bytes), a line feed
// after every 64 characters, the final group of n bytes as n + 1 characters and
// "~>" when closed.
class CASCII85EncodeFilter : public CBufferedEncodeFilter {
public:
    CASCII85EncodeFilter(IBasicStream<unsigned char>* output, IErrorContext* errorContext);

protected:
    ~CASCII85EncodeFilter() override;
    std::size_t OnWrite(const unsigned char* data, std::size_t n) override;
    bool OnClose() override;

private:
    // Writes the group of m_nCount bytes; false when the output refuses it.
    bool PutGroup();
    bool PutChar(unsigned char c);

    std::uint32_t m_uTuple = 0;
    int m_nCount = 0;
    int m_nLineLength = 0;
};

} // namespace BSE
