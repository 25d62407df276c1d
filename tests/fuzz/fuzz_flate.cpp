// The first byte's low bit selects raw deflate; the rest is the compressed data.
#include "fuzz_decode_util.h"
#include "streams/flate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const bool raw = (data[0] & 1) != 0;
    fuzzdecode::Run(data + 1, size - 1, [raw](fuzzdecode::Stream* in, BSE::IErrorContext* context) {
        return new BSE::CFlateDecodeFilter(in, context, raw);
    });
    return 0;
}
