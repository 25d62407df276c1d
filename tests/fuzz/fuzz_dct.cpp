// JPEG data, with the decoder's settings taken from the first byte: decoding
// must end without fault within the memory and size limits. When a whole image
// comes out, our encoder's JPEG of it must decode to an image of the same size.
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_dct -max_total_time=120.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/object.h"
#include "fuzz_decode_util.h"
#include "streams/dct.h"
#include "base/limits.h"
#include "streams/memorystream.h"

using fuzzdecode::ReadAll;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    BSE::CLimitGuard memory(BSE::ELimit::DecoderMemory, 32 << 20);
    BSE::CLimitGuard pixels(BSE::ELimit::ImagePixels, 4 << 20);
    BSE::CDCTParameters p;
    p.m_bStrict = (data[0] & 1) != 0;
    p.m_iColorTransform = static_cast<int>((data[0] >> 1) % 3) - 1;
    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(data + 1, size - 1));
    BSE::CObjectPtr<BSE::CDCTDecodeFilter> f(new BSE::CDCTDecodeFilter(in, p, nullptr));
    if (!f->IsValid())
        return 0;
    const std::vector<unsigned char> rows = ReadAll(f.Get(), 8192);
    const std::size_t expected = static_cast<std::size_t>(p.m_iWidth) * p.m_iHeight * p.m_iComponents;
    if (rows.size() > expected)
        abort();
    if (rows.size() != expected || (data[0] & 8) == 0)
        return 0;

    BSE::CDCTParameters e;
    e.m_iWidth = p.m_iWidth;
    e.m_iHeight = p.m_iHeight;
    e.m_iComponents = p.m_iComponents;
    e.m_iColorSpace = p.m_iComponents == 1 ? BSE::eDCTGray : p.m_iComponents == 3 ? BSE::eDCTRGB
                      : p.m_iComponents == 4 ? BSE::eDCTCMYK : BSE::eDCTUnknown;
    BSE::CObjectPtr<BSE::CMemoryStream> coded(new BSE::CMemoryStream());
    {
        BSE::CObjectPtr<BSE::CDCTEncodeFilter> enc(new BSE::CDCTEncodeFilter(coded, e, nullptr));
        if (!enc->IsValid())
            abort();
        if (enc->Write(rows.data(), rows.size()) != rows.size())
            abort();
    }
    coded->Reset();
    BSE::CDCTParameters b;
    BSE::CObjectPtr<BSE::CDCTDecodeFilter> back(new BSE::CDCTDecodeFilter(coded, b, nullptr));
    if (!back->IsValid() || b.m_iWidth != p.m_iWidth || b.m_iHeight != p.m_iHeight ||
        ReadAll(back.Get(), 8192).size() != expected)
        abort();
    return 0;
}
