// JBIG2 data, split by the first byte into global segments and the page: decoding
// must end without fault and within the memory limit. When a page comes out,
// our encoder's output for it must decode back to the same rows.
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_jbig2 -max_total_time=120.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/object.h"
#include "fuzz_decode_util.h"
#include "streams/jbig2.h"
#include "base/limits.h"
#include "streams/memorystream.h"

using fuzzdecode::ReadAll;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    BSE::CLimitGuard memory(BSE::ELimit::DecoderMemory, 32 << 20);
    BSE::CLimitGuard pixels(BSE::ELimit::ImagePixels, 16 << 20);
    const std::size_t split = std::min<std::size_t>(data[0], size - 1);
    BSE::CJBIG2Parameters p;
    if (split > 0)
        p.m_pGlobals = new BSE::CMemoryStream(data + 1, split);
    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(data + 1 + split, size - 1 - split));
    BSE::CObjectPtr<BSE::CJBIG2DecodeFilter> f(new BSE::CJBIG2DecodeFilter(in, p, nullptr));
    std::vector<unsigned char> rows = ReadAll(f.Get(), 8192);
    const int width = f->GetWidth();
    const int height = f->GetHeight();
    if (rows.empty() || width <= 0)
        return 0;
    const std::size_t stride = (static_cast<std::size_t>(width) + 7) / 8;
    if (rows.size() != stride * static_cast<std::size_t>(height))
        abort();

    BSE::CObjectPtr<BSE::CMemoryStream> coded(new BSE::CMemoryStream());
    {
        BSE::CJBIG2Parameters e;
        e.m_iWidth = width;
        e.m_iHeight = height;
        BSE::CObjectPtr<BSE::CJBIG2EncodeFilter> enc(new BSE::CJBIG2EncodeFilter(coded, e, nullptr));
        if (enc->Write(rows.data(), rows.size()) != rows.size())
            abort();
    }
    coded->Reset();
    BSE::CObjectPtr<BSE::CJBIG2DecodeFilter> back(
        new BSE::CJBIG2DecodeFilter(coded, BSE::CJBIG2Parameters(), nullptr));
    if (ReadAll(back.Get(), 8192) != rows)
        abort();
    return 0;
}
