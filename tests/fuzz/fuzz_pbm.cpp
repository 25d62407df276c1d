// Portable bitmap files through the codec: open, read image 1, take the whole-image sample
// stream and read the last rows again; everything must end without fault within the limits.
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_pbm -max_total_time=120.
// fuzz-libs: images_codecs colour
#include <cstddef>
#include <cstdint>
#include <vector>

#include "images/codecs/codecpbm.h"
#include "streams/bufferedstream.h"
#include "streams/limits.h"
#include "streams/memorystream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BSE::CLimitGuard memory(BSE::ELimit::DecoderMemory, 32 << 20);
    BSE::CLimitGuard pixels(BSE::ELimit::ImagePixels, 4 << 20);
    BSE::CLimitGuard bytes(BSE::ELimit::DecodedBytes, 64 << 20);
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(data, size));
    BSE::CObjectPtr<BSE::CBufferedInputStream> pInput(new BSE::CBufferedInputStream(pData.Get()));
    PDF::CCodecPBM codec(nullptr);
    if (!codec.Open(pInput.Get()) || !codec.ReadImage(1))
        return 0;
    codec.GetSampleStream();
    if (codec.GetRowBytes() > 0 && codec.GetRowBytes() < (1u << 24)) {
        std::vector<unsigned char> row(codec.GetRowBytes());
        for (int y = codec.GetHeight() - 1; y >= 0 && y + 64 >= codec.GetHeight(); --y)
            codec.ReadRow(y, row.data());
    }
    codec.Close();
    return 0;
}
