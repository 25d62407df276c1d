// The LZW codec of PDF and TIFF: variable-width codes of 9 to 12 bits, most
// significant bit first, with a clear-table and an end-of-data code.
#pragma once

#include "streams/filter.h"

namespace BSE {

class CLZWParameters {
public:
    // 1: codes widen one code early (PDF's default and TIFF's); 0: when the table
    // is full for the current width. Any value other than 0 counts as 1.
    std::int32_t m_iEarlyChange = 1;
    // Bits of a literal (2 to 8): the clear code is 2^size, the end code 2^size + 1,
    // the first codes size + 1 bits wide.
    std::int32_t m_iLiteralSize = 8;
    // Reserved: no behaviour is bound to it yet.
    bool m_bFlag = false;
};

// Decodes LZW data up to the end code or the end of the input. Errors (reported
// once the bytes before them are delivered; the data end there): 0x80300019 for a
// code beyond the table, 0x8030001A when the data add to a full table instead of
// clearing it. Codes never grow beyond 12 bits. A literal size outside 2 to 8
// makes the filter invalid.
class CLZWDecodeFilter : public CBufferedDecodeFilter {
public:
    CLZWDecodeFilter(IBasicStream<unsigned char>* inner, const CLZWParameters& params,
                     IErrorContext* errorContext);

    bool IsValid() const override;

protected:
    ~CLZWDecodeFilter() override = default;
    bool DecodeMore() override;
    bool OnReset() override;

private:
    static constexpr int kTableSize = 4096;

    bool Finish();
    void ClearTable();
    // The next code, or -1 at the end of the input.
    int ReadCode();

    int m_iEarlyChange;
    int m_iLiteralSize;
    int m_iClearCode;
    int m_iPrevious = -1; // the previous code since the last clear, or -1
    int m_nNext = 0;      // the next free table entry
    int m_nWidth = 0;     // the current code width
    std::uint32_t m_uBits = 0;
    int m_nBits = 0;
    bool m_bDone = false;
    std::uint32_t m_uError = 0;
    std::uint16_t m_aPrefix[kTableSize];
    std::uint16_t m_aLength[kTableSize];
    unsigned char m_aSuffix[kTableSize];
    unsigned char m_aFirst[kTableSize];
};

// Writes LZW data: a clear code first, a clear code again before the codes would
// need 13 bits, the end code when closed. Bytes must be below 2^literal size.
class CLZWEncodeFilter : public CBufferedEncodeFilter {
public:
    CLZWEncodeFilter(IBasicStream<unsigned char>* output, IErrorContext* errorContext,
                     const CLZWParameters& params = CLZWParameters());

    bool IsValid() const override;

protected:
    ~CLZWEncodeFilter() override;
    std::size_t OnWrite(const unsigned char* data, std::size_t n) override;
    bool OnClose() override;

private:
    static constexpr int kHashSize = 8192;

    bool PutCode(int code);
    // Writes a data code and widens the codes as the decoder will.
    bool PutDataCode(int code);
    bool PutClear();

    int m_iEarlyChange;
    int m_iLiteralSize;
    int m_iClearCode;
    int m_iPrefix = -1;     // the code of the string matched so far, or -1
    int m_nNext = 0;        // the encoder's next table entry
    int m_nDecoderNext = 0; // the decoder's next table entry
    int m_nWidth = 0;       // the decoder's code width
    bool m_bDecoderHasPrevious = false;
    bool m_bStarted = false;
    std::uint32_t m_uBits = 0;
    int m_nBits = 0;
    std::uint32_t m_aKeys[kHashSize]; // (prefix << 8 | byte) + 1, 0 for a free slot
    std::uint16_t m_aCodes[kHashSize];
};

} // namespace BSE
