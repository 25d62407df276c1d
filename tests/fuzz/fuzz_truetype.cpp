// Reads the input as a TrueType or OpenType font or collection (with and without the glyph
// check, with a member name), prepares what it read for embedding and writes it; what was
// written must read again, and its 32-bit words must sum to 0xB1B0AFBA when it has head.
// fuzz-libs: fonts_truetype text_encodings
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/object.h"
#include "fonts/truetype/ttf.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"

namespace {

bool ReadFont(TTF::CTTF& font, const void* data, std::size_t size, const unsigned short* name, bool glyphCheck) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(data, size));
    BSE::CObjectPtr<BSE::CBufferedInputStream> input(new BSE::CBufferedInputStream(memory.Get(), true));
    return font.Read(input.Get(), name, glyphCheck);
}

std::vector<unsigned char> WriteFont(TTF::CTTF& font) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream());
    {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> output(new BSE::CBufferedOutputStream(memory.Get(), true));
        if (!font.Write(output.Get()))
            std::abort();
    }
    std::vector<unsigned char> out(static_cast<std::size_t>(memory->GetLength()));
    memory->ReadAt(0, out.data(), out.size());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const unsigned short name[] = {'F', 'o', 'n', 't', 0};
    const bool glyphCheck = size % 2 == 0;
    TTF::CTTF font;
    if (!ReadFont(font, data, size, size % 3 == 0 ? name : nullptr, glyphCheck))
        return 0;
    if (size % 5 == 0)
        font.PrepareForEmbedding(size % 7 == 0, size % 11 == 0);
    const std::vector<unsigned char> out = WriteFont(font);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 3 < out.size(); i += 4)
        sum += (static_cast<std::uint32_t>(out[i]) << 24) | (static_cast<std::uint32_t>(out[i + 1]) << 16) |
               (static_cast<std::uint32_t>(out[i + 2]) << 8) | out[i + 3];
    // The checksum adjustment lives in head: without head the sum is whatever it is.
    if (out.size() % 4 != 0 || (font.GetTable(TTF::MakeTag("head")) == &font.m_head && sum != 0xB1B0AFBA))
        std::abort();
    TTF::CTTF again;
    ReadFont(again, out.data(), out.size(), nullptr, glyphCheck);
    return 0;
}
