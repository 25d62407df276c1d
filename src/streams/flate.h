// The Flate codec over zlib: the zlib format (window bits 15) or raw deflate.
//
// The second constructor argument is the error context (some callers pass null
// there); the raw-deflate flag follows it.
#pragma once

#include <memory>
#include <vector>

#include <zlib.h>

#include "base/messagecodes.h"
#include "streams/filter.h"

namespace BSE {

// The Flate error codes (module 0xA11).
constexpr std::uint32_t kFlateDataError = MSG::kFlateEncodedDataAreCorrupt;  // corrupt data; property "msg": zlib's text
constexpr std::uint32_t kFlateEndOfInput = MSG::kFlateEncodedDataEndUnexpectedly; // the input ends inside the data

// Inflates straight into the caller's buffer from the buffered reader's window.
// Data after the end of the compressed data are ignored. Corrupt data give
// kFlateDataError and input that ends too early kFlateEndOfInput, each after the
// bytes inflated before; the data end there.
class CFlateDecodeFilter : public CBufferedDecodeFilter {
public:
    CFlateDecodeFilter(IBasicStream<unsigned char>* inner, IErrorContext* errorContext,
                       bool rawDeflate = false);

    bool IsValid() const override;

protected:
    ~CFlateDecodeFilter() override;
    std::size_t OnRead(unsigned char* buffer, std::size_t n) override;
    bool OnReset() override;

private:
    z_stream m_zstream{};
    bool m_bInitialized = false;
    bool m_bDone = false;
};

// Deflates straight into the buffered writer's buffer: zlib's default level, or
// level 1 with the fast flag; memory level 9, the default strategy. Releasing the
// filter finishes the data.
class CFlateEncodeFilter : public CBufferedEncodeFilter {
public:
    CFlateEncodeFilter(IBasicStream<unsigned char>* output, IErrorContext* errorContext,
                       bool rawDeflate = false, bool fast = false);

    bool IsValid() const override;

protected:
    ~CFlateEncodeFilter() override;
    std::size_t OnWrite(const unsigned char* data, std::size_t n) override;
    bool OnClose() override;

private:
    // Runs deflate until the input is taken (Z_NO_FLUSH) or the data end (Z_FINISH).
    bool Deflate(int flush);

    // The deflate state: taken from those the thread keeps for reuse (made with the same
    // parameters, reset) or made, and given back when the filter goes.
    struct SState;
    static std::vector<std::unique_ptr<SState>>& KeptStates();
    std::unique_ptr<SState> m_pState;
    z_stream* Stream() const;
};

} // namespace BSE
