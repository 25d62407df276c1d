/*
 * Feeds the whole input to the invert decode filter; no byte selects settings.
 */
#include "fuzz_decode_util.h"
#include "streams/invert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzdecode::Run(data, size, [](fuzzdecode::Stream* in, BSE::IErrorContext*) {
        return new BSE::CInvertDecodeFilter(in);
    });
    return 0;
}
