// JPEG 2000 data (JP2 / JPX boxes or a bare codestream), with the requested
// checks taken from the first byte: reading the header and decoding must end
// without fault within the memory and size limits. When a whole image comes
// out, our lossless encoder's file of it must decode back to the same samples.
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_jpx -max_total_time=120.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/object.h"
#include "fuzz_decode_util.h"
#include "streams/jpx.h"
#include "base/limits.h"
#include "streams/memorystream.h"

using fuzzdecode::ReadAll;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    BSE::CLimitGuard memory(BSE::ELimit::DecoderMemory, 64 << 20);
    BSE::CLimitGuard pixels(BSE::ELimit::ImagePixels, 1 << 20);
    BSE::CJPXParameters p;
    p.m_iCheckFlags = data[0] & 0x3F;
    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(data + 1, size - 1));
    BSE::CObjectPtr<BSE::CJPXDecodeFilter> f(new BSE::CJPXDecodeFilter(in, p, nullptr));
    if ((p.m_iCheckFlags & ~(data[0] & 0x3F) & 0x3F) != 0)
        abort(); // a check that was not requested was set
    if (!f->IsValid())
        return 0;
    const std::vector<unsigned char> rows = ReadAll(f.Get(), 8192);
    const std::size_t rowBytes =
        (static_cast<std::size_t>(p.m_iWidth) * p.m_iChannels * p.m_iBitDepth + 7) / 8;
    const std::size_t expected = rowBytes * static_cast<std::size_t>(p.m_iHeight);
    if (rows.size() > expected)
        abort();
    if (rows.size() != expected || (data[0] & 0x40) == 0)
        return 0;

    // Lossless re-encoding: grey and alpha, RGB, CMYK or a palette.
    BSE::CJPXParameters e;
    e.m_iWidth = p.m_iWidth;
    e.m_iHeight = p.m_iHeight;
    e.m_iComponents = p.m_iChannels;
    e.m_iBitsPerComponent = p.m_iBitDepth;
    e.m_iColorSpace = BSE::eJPXUnknown;
    if (!p.m_palette.empty() && p.m_iChannels == 1 && p.m_iBitDepth <= 8) {
        e.m_palette = p.m_palette;
        e.m_iPaletteEntries = p.m_iPaletteEntries;
        e.m_iPaletteComponents = p.m_iPaletteComponents;
    }
    BSE::CObjectPtr<BSE::CMemoryStream> coded(new BSE::CMemoryStream());
    {
        BSE::CObjectPtr<BSE::CJPXEncodeFilter> enc(new BSE::CJPXEncodeFilter(coded, e, nullptr));
        if (!enc->IsValid())
            return 0; // a component count without a colour space of ours
        if (enc->Write(rows.data(), rows.size()) != rows.size())
            abort();
    }
    coded->Reset();
    BSE::CJPXParameters b;
    BSE::CObjectPtr<BSE::CJPXDecodeFilter> back(new BSE::CJPXDecodeFilter(coded, b, nullptr));
    if (!back->IsValid() || ReadAll(back.Get(), 8192) != rows)
        abort();
    return 0;
}
