// The CCITT fax filters: Group 3 and Group 4 decoding and encoding of bilevel
// rows (the coder and its settings record are in ccittcodec.h).
//
// Decoded data are packed rows of Columns pixels, each row padded to a whole
// byte; with BlackIs1 false a 0 bit is black.
// Errors: invalid codes end the data with 0x80300030 (property "row": the
// zero-based row); data that end inside a row or before Rows rows, and more rows
// than the image height limit, with 0x80300040.
#pragma once

#include <cstddef>
#include <vector>

#include "base/messagecodes.h"
#include "streams/ccittcodec.h"
#include "streams/filter.h"

namespace BSE {

constexpr std::uint32_t kCCITTFaxInvalidCode = MSG::kInvalidCodeInCCITTFaxData;

class CCCITTFaxDecodeFilter : public CBufferedDecodeFilter, private ICCITTSource {
public:
    CCCITTFaxDecodeFilter(IBasicStream<unsigned char>* inner, const CCCITTFaxParameters& params,
                          IErrorContext* errorContext);

    // False when the inner stream is not valid or Columns is outside 1 to the
    // image width limit.
    bool IsValid() const override;
    // The coded bytes taken so far, a partly used last byte counted: where the data decoded so
    // far end in the inner stream, which the decoder may have read further.
    std::int64_t GetCodedBytesUsed() const { return static_cast<std::int64_t>((m_decoder.GetBitPosition() + 7) / 8); }

protected:
    ~CCCITTFaxDecodeFilter() override = default;

    bool DecodeMore() override;
    bool OnReset() override;

private:
    std::size_t ReadCoded(unsigned char* buffer, std::size_t size) override;

    CCCITTDecoder m_decoder;
};

// Takes packed rows of Columns pixels (a partial last row is completed with
// white when the filter is closed) and writes the coded data; the end-of-block
// pattern and the last bits are written when the filter is closed or released.
class CCCITTFaxEncodeFilter : public CBufferedEncodeFilter {
public:
    CCCITTFaxEncodeFilter(IBasicStream<unsigned char>* output, const CCCITTFaxParameters& params,
                          IErrorContext* errorContext);

    bool IsValid() const override;

protected:
    ~CCCITTFaxEncodeFilter() override;

    std::size_t OnWrite(const unsigned char* data, std::size_t n) override;
    bool OnClose() override;

private:
    bool WriteCoded();

    CCCITTEncoder m_encoder;
    bool m_bBlackIs1;
    std::vector<unsigned char> m_row;
    std::size_t m_nRowFill = 0;
};

} // namespace BSE
