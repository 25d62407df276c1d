/*
 * Runs the raw input through the ASCIIHex decode filter using the shared fuzz runner.
 */
#include "fuzz_decode_util.h"
#include "streams/asciihex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzdecode::Run(data, size, [](fuzzdecode::Stream* in, BSE::IErrorContext* context) {
        return new BSE::CASCIIHexDecodeFilter(in, context);
    });
    return 0;
}
