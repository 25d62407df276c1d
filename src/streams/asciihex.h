// The ASCIIHex codec: two hexadecimal digits per byte, ">" ends the data.
#pragma once

#include "streams/filter.h"

namespace BSE {

// Decodes pairs of hexadecimal digits (either case), skipping white space, up to
// ">" or the end of the input. A last lone digit counts as followed by 0.
// Errors (reported, the data end with what was decoded): 0x80300002 for any other
// character, 0x80300003 when the input ends without ">".
class CASCIIHexDecodeFilter : public CBufferedDecodeFilter {
public:
    CASCIIHexDecodeFilter(IBasicStream<unsigned char>* inner, IErrorContext* errorContext);

protected:
    ~CASCIIHexDecodeFilter() override = default;
    bool DecodeMore() override;
    bool OnReset() override;

private:
    // Ends the data, reporting an error found after the last bytes were delivered.
    bool Finish();

    int m_iHigh = -1; // the first digit of an unfinished pair, or -1
    bool m_bDone = false;
    std::uint32_t m_uError = 0; // reported once the bytes before it are delivered
};

// Writes two upper-case digits per byte, a line feed after every 64 digits, and
// ">" when closed.
class CASCIIHexEncodeFilter : public CBufferedEncodeFilter {
public:
    CASCIIHexEncodeFilter(IBasicStream<unsigned char>* output, IErrorContext* errorContext);

protected:
    ~CASCIIHexEncodeFilter() override;
    std::size_t OnWrite(const unsigned char* data, std::size_t n) override;
    bool OnClose() override;

private:
    int m_nLineLength = 0;
};

} // namespace BSE
