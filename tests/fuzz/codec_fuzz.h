// One fuzz run of an image codec: open, read image 1, take the whole-image streams (and, from the
// first byte's low bit, the encoded data first), and read the last rows again; everything must
// end without fault within the image limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "streams/bufferedstream.h"
#include "base/limits.h"
#include "streams/memorystream.h"

template <class TCodec> int FuzzCodec(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    BSE::CLimitGuard memory(BSE::ELimit::DecoderMemory, 32 << 20);
    BSE::CLimitGuard pixels(BSE::ELimit::ImagePixels, 4 << 20);
    BSE::CLimitGuard bytes(BSE::ELimit::DecodedBytes, 64 << 20);
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(data + 1, size - 1));
    BSE::CObjectPtr<BSE::CBufferedInputStream> pInput(new BSE::CBufferedInputStream(pData.Get()));
    TCodec codec(nullptr);
    codec.SetDecode((data[0] & 1) == 0);
    if (!codec.Open(pInput.Get()) || !codec.ReadImage(1))
        return 0;
    if (!codec.GetDecode())
        codec.GetEncodedStream();
    codec.GetSampleStream();
    codec.GetAlphaStream();
    codec.GetMaskStream();
    if ((data[0] & 2) != 0 && codec.GetRowBytes() > 0 && codec.GetRowBytes() < (1u << 24)) {
        std::vector<unsigned char> row(codec.GetRowBytes());
        for (int y = codec.GetHeight() - 1; y >= 0 && y + 64 >= codec.GetHeight(); --y)
            codec.ReadRow(y, row.data());
    }
    codec.IsRadiograph();
    codec.Close();
    return 0;
}
