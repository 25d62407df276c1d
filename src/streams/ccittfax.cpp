/*
 * Adapts the CCITT row coder to the stream filters, one packed pixel row at a time. When decoding,
 * DecodeMore asks the decoder for a row, and the decoder fetches coded bytes back through
 * ReadCoded. When encoding, OnWrite gathers bytes in m_row until a row is full, and WriteCoded
 * moves the encoder's output to the stream. OnClose completes a partial row before it ends the
 * coded data.
 */
#include "streams/ccittfax.h"

#include <algorithm>
#include <cstring>

#include "base/error.h"
#include "base/limits.h"

namespace BSE {

// ---------------------------------------------------------------------------
// CCCITTFaxDecodeFilter

CCCITTFaxDecodeFilter::CCCITTFaxDecodeFilter(IBasicStream<unsigned char>* inner,
                                             const CCCITTFaxParameters& params, IErrorContext* errorContext)
    : CBufferedDecodeFilter(inner, errorContext), m_decoder(params, this) {}

bool CCCITTFaxDecodeFilter::IsValid() const {
    return CBufferedDecodeFilter::IsValid() && m_decoder.IsValid();
}

std::size_t CCCITTFaxDecodeFilter::ReadCoded(unsigned char* buffer, std::size_t size) {
    return m_pInput ? m_pInput->Read(buffer, size) : 0;
}

bool CCCITTFaxDecodeFilter::OnReset() {
    m_decoder.Restart();
    return true;
}

bool CCCITTFaxDecodeFilter::DecodeMore() {
    if (!m_decoder.IsValid() || !m_pInput)
        return false;
    if (m_decoder.GetRowCount() >= GetLimit(ELimit::ImageHeight)) {
        ReportDecodeError(new CError(kLimitExceededCode));
        return false;
    }
    const std::size_t rowBytes = m_decoder.GetRowBytes();
    // The row is decoded straight into the reserved room and counts as output only once committed,
    // so a row that fails is not delivered.
    unsigned char* row = ReserveOutput(rowBytes);
    switch (m_decoder.DecodeRow(row)) {
    case CCCITTDecoder::eRow:
        CommitOutput(rowBytes);
        return true;
    case CCCITTDecoder::eEnd:
        if (m_decoder.IsTruncated())
            ReportDecodeError(new CError(kLimitExceededCode));
        return false;
    case CCCITTDecoder::eError:
    default:
        if (m_decoder.IsTruncated()) {
            ReportDecodeError(new CError(kLimitExceededCode));
        } else {
            CError* error = new CError(kCCITTFaxInvalidCode);
            error->Add("row", m_decoder.GetErrorRow());
            ReportDecodeError(error);
        }
        return false;
    }
}

// ---------------------------------------------------------------------------
// CCCITTFaxEncodeFilter

CCCITTFaxEncodeFilter::CCCITTFaxEncodeFilter(IBasicStream<unsigned char>* output,
                                             const CCCITTFaxParameters& params, IErrorContext* errorContext)
    : CBufferedEncodeFilter(output, errorContext), m_encoder(params), m_bBlackIs1(params.m_bBlackIs1) {
    if (m_encoder.IsValid())
        m_row.resize(m_encoder.GetRowBytes());
}

CCCITTFaxEncodeFilter::~CCCITTFaxEncodeFilter() {
    // Must run here: once this destructor is done, a call from the base class could no longer
    // reach this class's OnClose.
    Close();
}

bool CCCITTFaxEncodeFilter::IsValid() const {
    return CBufferedEncodeFilter::IsValid() && m_encoder.IsValid();
}

bool CCCITTFaxEncodeFilter::WriteCoded() {
    const std::vector<unsigned char>& coded = m_encoder.GetOutput();
    bool ok = coded.empty() || (m_pOutput && m_pOutput->WriteAll(coded.data(), coded.size()));
    // Cleared after a failed write too, so that old bytes do not precede the next row's code.
    m_encoder.ClearOutput();
    return ok;
}

std::size_t CCCITTFaxEncodeFilter::OnWrite(const unsigned char* data, std::size_t n) {
    // m_row gets its size only with a valid encoder; with an empty row the loop below would take 0
    // bytes for ever.
    if (!IsValid())
        return 0;
    std::size_t taken = 0;
    while (taken < n) {
        std::size_t part = std::min(n - taken, m_row.size() - m_nRowFill);
        std::memcpy(m_row.data() + m_nRowFill, data + taken, part);
        m_nRowFill += part;
        taken += part;
        if (m_nRowFill == m_row.size()) {
            m_encoder.EncodeRow(m_row.data());
            m_nRowFill = 0;
            if (!WriteCoded())
                return 0;
        }
    }
    return taken;
}

bool CCCITTFaxEncodeFilter::OnClose() {
    if (!IsValid())
        return false;
    if (m_nRowFill > 0) {
        // White is 0 bits when black is 1, else 1 bits. With 4-byte rows and 1 byte held, 3 bytes
        // are filled.
        std::memset(m_row.data() + m_nRowFill, m_bBlackIs1 ? 0x00 : 0xFF, m_row.size() - m_nRowFill);
        m_encoder.EncodeRow(m_row.data());
        m_nRowFill = 0;
    }
    m_encoder.Finish();
    bool ok = WriteCoded();
    return CBufferedEncodeFilter::OnClose() && ok;
}

} // namespace BSE
