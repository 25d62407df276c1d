// The RunLength codec: a length byte 0 to 127 copies the next 1 to 128 bytes, 129
// to 255 repeats the next byte 2 to 128 times, 128 ends the data.
#pragma once

#include "streams/filter.h"

namespace BSE {

// Decodes run-length data up to the end marker 128 or the end of the input (data
// that end between two runs without the marker are complete). A run cut short by
// the end of the input gives its bytes so far and the error 0x80300040.
class CRunLengthDecodeFilter : public CBufferedDecodeFilter {
public:
    CRunLengthDecodeFilter(IBasicStream<unsigned char>* inner, IErrorContext* errorContext);

protected:
    ~CRunLengthDecodeFilter() override = default;
    bool DecodeMore() override;
    bool OnReset() override;

private:
    bool Finish();

    std::size_t m_nLiteral = 0; // bytes left to copy in the current run
    std::size_t m_nRepeat = 0;  // repetitions of the next byte still to come
    bool m_bDone = false;
    std::uint32_t m_uError = 0;
};

// Writes runs of three or more equal bytes as repeat runs and everything else as
// copy runs of at most 128 bytes; the end marker when closed.
class CRunLengthEncodeFilter : public CBufferedEncodeFilter {
public:
    CRunLengthEncodeFilter(IBasicStream<unsigned char>* output, IErrorContext* errorContext);

protected:
    ~CRunLengthEncodeFilter() override;
    std::size_t OnWrite(const unsigned char* data, std::size_t n) override;
    bool OnClose() override;

private:
    // Writes the first count bytes of the buffer as a copy run and keeps the rest.
    bool PutLiteral(std::size_t count);
    bool PutPending();

    unsigned char m_aBuffer[128];
    std::size_t m_nCount = 0; // bytes in the buffer
    bool m_bRun = false;      // the buffer holds m_nCount copies of m_aBuffer[0]
};

} // namespace BSE
