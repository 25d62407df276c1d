// TIFF files through the codec: open, read every page (at most 4), take the whole-image
// streams (the encoded data first when the first byte's low bit is set), read rows, run the
// radiograph test, and copy the first page's directory into a new file; everything must end
// without fault within the image limits.
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_tiffcodec -max_total_time=120.
// fuzz-libs: images_codecs images_tiff colour
#include <cstddef>
#include <cstdint>
#include <vector>

#include "images/codecs/codectiff.h"
#include "images/tiff/dictionary.h"
#include "images/tiff/document.h"
#include "images/tiff/image.h"
#include "streams/bufferedstream.h"
#include "base/limits.h"
#include "streams/memorystream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    BSE::CLimitGuard memory(BSE::ELimit::DecoderMemory, 32 << 20);
    BSE::CLimitGuard pixels(BSE::ELimit::ImagePixels, 4 << 20);
    BSE::CLimitGuard bytes(BSE::ELimit::DecodedBytes, 64 << 20);
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(data + 1, size - 1));
    {
        BSE::CObjectPtr<BSE::CBufferedInputStream> pInput(new BSE::CBufferedInputStream(pData.Get()));
        PDF::CCodecTIFF codec(nullptr);
        codec.SetDecode((data[0] & 1) == 0);
        if (codec.Open(pInput.Get())) {
            for (int i = 1; i <= codec.GetImageCount() && i <= 4; ++i) {
                if (!codec.ReadImage(i))
                    continue;
                if (!codec.GetDecode())
                    codec.GetEncodedStream();
                codec.GetSampleStream();
                codec.GetAlphaStream();
                if ((data[0] & 2) != 0 && codec.GetRowBytes() > 0 && codec.GetRowBytes() < (1u << 24)) {
                    std::vector<unsigned char> row(codec.GetRowBytes());
                    for (int y = 0; y < codec.GetHeight() && y < 64; ++y)
                        codec.ReadRow(y, row.data());
                }
                codec.IsRadiograph();
            }
            codec.Close();
        }
    }
    BSE::CObjectPtr<TIFF::CDocument> source(new TIFF::CDocument(pData.Get(), nullptr, false));
    if (TIFF::CPage* page = source->IsValid() ? source->GetPage(1) : nullptr) {
        BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream(std::size_t(0), std::size_t(0)));
        BSE::CObjectPtr<TIFF::CDocument> target(new TIFF::CDocument(out.Get(), nullptr, true));
        TIFF::CDictionary copy;
        if (copy.Copy(page->GetDictionary(), target->GetOutputStream(), source->GetInputStream(), 0))
            target->UpdateIFDOffset(copy.GetOffset());
    }
    return 0;
}
