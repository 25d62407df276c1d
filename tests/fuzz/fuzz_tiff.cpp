// TIFF documents: counting pages, reading each page's directory, its decoded rows through
// the sample streams (unpacked, widened to 16 bits or expanded through the palette), its
// stored data for pass-through and its tag streams must end without fault, within the
// limits, and with no more rows than the page has.
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_tiff -max_total_time=120.
// fuzz-libs: images_tiff
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/object.h"
#include "fuzz_decode_util.h"
#include "images/tiff/document.h"
#include "images/tiff/image.h"
#include "images/tiff/samplefilters.h"
#include "images/tiff/samplestreams.h"
#include "base/limits.h"
#include "streams/memorystream.h"

namespace {

using Stream = BSE::IBasicStream<unsigned char>;

// Reads at most limit bytes in chunks of chunk bytes; answers the count.
std::size_t Drain(Stream* s, std::size_t chunk, std::size_t limit) {
    if (s == nullptr)
        return 0;
    std::vector<unsigned char> buffer(chunk);
    std::size_t total = 0;
    while (total < limit) {
        const std::ptrdiff_t got = s->ReadEx(buffer.data(), chunk);
        if (got <= 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    return total;
}

void ReadPage(TIFF::CPage* page) {
    const bool valid = page->IsValid();
    BSE::CObjectPtr<Stream> rows;
    rows.Attach(page->GetSamplesStream());
    if (!valid && rows)
        std::abort();  // an invalid page hands out no rows
    if (!rows)
        return;
    const std::uint64_t length = static_cast<std::uint64_t>(rows->GetLength());
    const std::size_t chunk = static_cast<std::size_t>(page->GetUnitSize(page->GetWidth()) * page->GetUnitRows()) + 1;
    const std::size_t got = Drain(rows, chunk < (1u << 20) ? chunk : (1u << 20), 64u << 20);
    if (page->GetCompression() != TIFF::eCompressionOJPEG && page->GetCompression() != TIFF::eCompressionJPEG &&
        page->GetPhotometric() != TIFF::ePhotometricYCbCr && got > length)
        std::abort();  // more rows than the page has
    if (!rows->Reset())
        return;
    BSE::CObjectPtr<Stream> wide;
    const int bits = page->GetBitsPerSample();
    if (page->GetPhotometric() == TIFF::ePhotometricPalette) {
        if (bits < 8)
            wide = new TIFF::CUnpackStream(rows, page);
        wide = new TIFF::CIndexDecodeFilter(wide ? wide.Get() : rows.Get(), page, bits < 8 ? 8 : 0);
    } else if (bits > 8) {
        wide = page->CreateIntegerSampleStream(rows);
    } else if (bits < 8) {
        wide = new TIFF::CUnpackStream(rows, page);
    }
    if (wide)
        Drain(wide, 4096, 16u << 20);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BSE::CLimitGuard memory(BSE::ELimit::DecoderMemory, 32 << 20);
    BSE::CLimitGuard pixels(BSE::ELimit::ImagePixels, 1 << 22);
    BSE::CLimitGuard buffer(BSE::ELimit::BufferSize, 1 << 20);
    fuzzdecode::CSilentHandler handler;
    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(data, size));
    BSE::CObjectPtr<TIFF::CDocument> doc(new TIFF::CDocument(in, &handler, false));
    const int pages = doc->GetPageCount();
    if (pages > static_cast<int>(size / 2) + 1)
        std::abort();  // every page is a directory at an offset of its own
    for (int n = 1; n <= pages && n <= 4; ++n) {
        BSE::CObjectPtr<TIFF::CPage> page(doc->GetPage(n));
        if (!page)
            continue;
        ReadPage(page);
        BSE::CObjectPtr<Stream> encoded;
        encoded.Attach(page->GetEncodedStream());
        Drain(encoded, 4096, 16u << 20);
        BSE::CObjectPtr<Stream> xmp;
        xmp.Attach(page->GetXMPMetadata());
        Drain(xmp, 4096, 1u << 20);
        BSE::CObjectPtr<TIFF::CImage> sub;
        sub.Attach(page->GetSubImage(0));
    }
    // Pages again in reverse order: the chain walk restarts.
    for (int n = pages < 4 ? pages : 4; n >= 1; --n)
        doc->GetPage(n);
    return 0;
}
