// Reads the input as a CFF font set with the glyph check, writes what was read, reads
// the copy again and runs the width parser and the text dump over its glyphs.
// fuzz-libs: fonts_cff
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "base/object.h"
#include "fonts/cff/cff.h"
#include "fonts/cff/charstring.h"
#include "streams/bufferedstream.h"
#include "base/limits.h"
#include "streams/memorystream.h"

namespace {

bool ReadFrom(CFF::CCFF& cff, BSE::CMemoryStream* memory, bool check) {
    memory->Reset();
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(memory, true));
    return cff.Read(in.Get(), check);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Shared blocks may be read many times over: keep the model small.
    BSE::CLimitGuard guard(BSE::ELimit::DecoderMemory, 64 << 20);
    BSE::CObjectPtr<BSE::CMemoryStream> input(new BSE::CMemoryStream(data, size));
    CFF::CCFF cff;
    const bool checked = ReadFrom(cff, input.Get(), true);
    if (!checked && !ReadFrom(cff, input.Get(), false))
        return 0;
    BSE::CObjectPtr<BSE::CMemoryStream> copy(new BSE::CMemoryStream());
    {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(copy.Get(), true));
        if (!cff.Write(out.Get()))
            return 0;
    }
    CFF::CCFF again;
    if (!ReadFrom(again, copy.Get(), false) || again.GetFont(0) == nullptr)
        return 0;
    CFF::CDictionary* font = again.GetFont(0);
    CFF::CType2WidthParser width(font);
    for (int g = 0; g < font->GetGlyphCount() && g < 64; ++g)
        width.ParseWidth(g);
    if (std::FILE* sink = std::fopen("/dev/null", "w")) {
        font->Dump(sink);
        std::fclose(sink);
    }
    return 0;
}
