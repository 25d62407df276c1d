// CALS raster files through the codec (see codec_fuzz.h).
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_cals -max_total_time=120.
// fuzz-libs: images_codecs colour
#include "codec_fuzz.h"
#include "images/codecs/codeccals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzCodec<PDF::CCodecCALS>(data, size);
}
