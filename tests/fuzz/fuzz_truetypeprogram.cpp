// Creates a font program from the input (a TrueType or OpenType font, a collection member
// or any other kind) and runs the getters, the code and Unicode maps and ranges, every
// glyph's outline, the glyph test, the hashes, the subset completion, a duplicate glyph,
// the setters, the symbolic conversion, tailoring, the clone, the subset and the
// character-map reduction with a write.
// fuzz-libs: fonts_programs
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/hash.h"
#include "fonts/programs/opentypeprogram.h"
#include "fonts/programs/truetypeprogram.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"

namespace {

constexpr int kMaxGlyphs = 2000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(data, size));
    std::unique_ptr<PDF::CFontProgram> p(PDF::CFontProgram::Create(memory.Get(), nullptr, true));
    if (p == nullptr)
        return 0;
    double m[6], box[4];
    unsigned int r1, r2;
    p->GetFontName();
    p->GetWidths();
    p->GetGlyphNames();
    p->GetEncoding();
    p->GetUnicodes();
    p->GetFontMatrix(m);
    p->GetFontWeight();
    p->GetFlags();
    p->GetFontBBox(box);
    p->GetItalicAngle();
    p->GetAscent();
    p->GetCapHeight();
    p->GetCodePageRange(r1, r2);
    const char* names[256] = {};
    names[65] = "A";
    names[66] = "Adieresis";
    names[67] = "notinthelist";
    p->GetCodeToGlyphMap(256, false, names);
    p->GetCodeToGlyphMap(256, true, nullptr);
    p->GetGlyphToCodeMap();
    unsigned short unicodes[64];
    for (int i = 0; i < 64; ++i)
        unicodes[i] = static_cast<unsigned short>(0x20 + i * 97);
    p->GetUnicodeToGlyphMap(64, unicodes);
    const int n = p->GetGlyphCount();
    BSE::CHashSHA1 sha;
    sha.Init();
    p->HashFont(sha);
    for (int g = 0; g < n && g < kMaxGlyphs; ++g) {
        p->HasGlyph(g);
        p->GetOutline(g, false);
        p->HashGlyph(sha, g, true);
    }
    unsigned char digest[20];
    sha.Final(digest);
    if (unsigned char* usage = p->GetBuffer()) {
        for (int g = 0; g < n; g += 3)
            usage[g] = 1;
        p->CompleteSubset();
    }
    PDF::CToUnicode::CRangeList forward, reverse;
    p->GetUnicodeRanges(forward, reverse);
    p->DuplicateGlyph(n / 2, 0x41, nullptr);
    p->DuplicateGlyph(n / 3, 0x42, "Adieresis");
    const unsigned short name[] = {'F', 'u', 'z', 'z', 0};
    if (auto* trueType = dynamic_cast<PDF::CFontProgramTrueType*>(p.get())) {
        double widths[256];
        for (int c = 0; c < 256; ++c)
            widths[c] = 300 + 7 * c;
        trueType->Tailor(name, names, widths, 256, nullptr);
        trueType->SetSymbolic(true);
    }
    if (auto* openType = dynamic_cast<PDF::CFontProgramOpenType*>(p.get()))
        std::unique_ptr<PDF::CFontProgram>(openType->Clone());
    p->SetFontName(name);
    p->SetFontWeight(700);
    p->SetItalicAngle(-12.5);
    p->ExtendFontBBox(-1e9, -1e9, 1e9, 1e9);
    p->Normalize();
    p->Subset(size % 2 == 0 ? 1 : 2);
    p->ReduceCMaps(static_cast<unsigned>(size % 7));
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
    BSE::CObjectPtr<BSE::CBufferedOutputStream> stream(new BSE::CBufferedOutputStream(out.Get()));
    p->Write(stream.Get());
    return 0;
}
