// fuzz-libs: fonts_type1 fonts_postscript pdf_objects text_encodings
// Reads the input as a Type 1 font with the charstring check; a font read is written in
// both forms and read again (which must succeed with the same glyph count), every glyph
// is interpreted by the width parser and the copier, and a multiple-master font makes an
// instance. The input is also read as a PFM file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/object.h"
#include "fonts/type1/generator.h"
#include "fonts/type1/pfb.h"
#include "fonts/type1/pfm.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"

namespace {

bool ReadFrom(PFB::CPFB& font, BSE::CMemoryStream* memory) {
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(memory));
    return font.Read(in.Get(), true);
}

void WriteAndReadAgain(PFB::CPFB& font, bool pfb) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream());
    {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(memory.Get()));
        if (!font.Write(out.Get(), pfb))
            std::abort();
    }
    PFB::CPFB again;
    memory->Reset();
    // A font without CharStrings is written with an empty dictionary, read back with the
    // ".notdef" that the reader adds.
    if (!ReadFrom(again, memory.Get()) || again.m_nGlyphs != std::max(font.m_nGlyphs, 1))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(data, size));
    {
        BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(memory.Get()));
        PFM::CPFM pfm;
        pfm.Read(in.Get());
    }
    PFB::CPFB font;
    memory->Reset();
    if (!ReadFrom(font, memory.Get()))
        return 0;
    PFB::CType1CharWidthParser width(&font);
    PFB::CType1CharStringCopier copier(&font);
    for (int i = 0; i < font.m_nGlyphs; ++i) {
        width.ParseWidth(font.m_apCharStrings[i], font.m_anCharStringLengths[i]);
        PFB::CType1CharStringGenerator generator;
        copier.m_pGenerator = &generator;
        copier.ResetState();
        copier.Parse(font.m_apCharStrings[i], font.m_anCharStringLengths[i]);
        copier.m_pGenerator = nullptr;
    }
    if (font.IsMultipleMaster()) {
        const double design[3] = {400, 500, 0};
        PFB::CPFB instance;
        if (!font.CreateInstance(instance, design, nullptr))
            std::abort();
        WriteAndReadAgain(instance, false);
    }
    WriteAndReadAgain(font, false);
    WriteAndReadAgain(font, true);
    return 0;
}
