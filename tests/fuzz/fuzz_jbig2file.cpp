// JBIG2 files through the codec (see codec_fuzz.h).
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_jbig2file -max_total_time=120.
// fuzz-libs: images_codecs colour
#include "codec_fuzz.h"
#include "images/codecs/codecjbig2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzCodec<PDF::CCodecJBIG2>(data, size);
}
