// JPEG 2000 files and codestreams through the codec (see codec_fuzz.h), with the trial
// decode behind the encoded stream when the first byte's low bit is set.
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_jpxfile -max_total_time=120.
// fuzz-libs: images_codecs colour
#include "codec_fuzz.h"
#include "images/codecs/codecjpx.h"

namespace {
class CFuzzJPX : public PDF::CCodecJPEG2000 {
public:
    explicit CFuzzJPX(BSE::IErrorContext* pContext) : PDF::CCodecJPEG2000(pContext, true) {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzCodec<CFuzzJPX>(data, size);
}
