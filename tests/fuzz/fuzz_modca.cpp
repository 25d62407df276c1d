// MO:DCA files and IOCA segments: the conversion into TIFF pages, then every page of the
// result (at most 4) read back; everything must end without fault. The first input byte picks
// the file's start (0x00, 0x5A or 0x70), the rest is the file after it.
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_modca -max_total_time=60 2>/dev/null.
// fuzz-libs: images_codecs images_tiff colour
#include <cstddef>
#include <cstdint>
#include <vector>

#include "images/codecs/codecmodca.h"
#include "images/tiff/document.h"
#include "images/tiff/image.h"
#include "base/limits.h"
#include "streams/memorystream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    BSE::CLimitGuard memory(BSE::ELimit::DecoderMemory, 32 << 20);
    BSE::CLimitGuard pixels(BSE::ELimit::ImagePixels, 4 << 20);
    BSE::CLimitGuard bytes(BSE::ELimit::DecodedBytes, 64 << 20);
    static const unsigned char kStarts[3] = {0x00, 0x5A, 0x70};
    std::vector<unsigned char> file(data, data + size);
    file[0] = kStarts[data[0] % 3];
    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(file.data(), file.size()));
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream(std::size_t(0), std::size_t(0)));
    if (!PDF::ConvertMODCA(in.Get(), out.Get(), nullptr))
        return 0;
    BSE::CObjectPtr<TIFF::CDocument> document(new TIFF::CDocument(out.Get(), nullptr, false));
    const int n = document->IsValid() ? document->GetPageCount() : 0;
    for (int k = 1; k <= n && k <= 4; ++k) {
        TIFF::CPage* page = document->GetPage(k);
        if (page == nullptr)
            continue;
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> samples;
        samples.Attach(page->GetSamplesStream());
        if (samples) {
            unsigned char buffer[4096];
            for (int i = 0; i < 256 && samples->Read(buffer, sizeof buffer) > 0; ++i) {
            }
        }
    }
    return 0;
}
