// The first byte selects the settings: bit 0 EarlyChange, bits 1-3 the literal
// size (2 to 9, so an invalid one is tried too); the rest is the coded data.
#include "fuzz_decode_util.h"
#include "streams/lzw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    BSE::CLZWParameters params;
    params.m_iEarlyChange = data[0] & 1;
    params.m_iLiteralSize = (data[0] & 0x80) ? 2 + ((data[0] >> 1) & 7) : 8;
    fuzzdecode::Run(data + 1, size - 1, [&](fuzzdecode::Stream* in, BSE::IErrorContext* context) {
        return new BSE::CLZWDecodeFilter(in, params, context);
    });
    return 0;
}
