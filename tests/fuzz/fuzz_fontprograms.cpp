// Reads the input as a Type 1 and as a CFF font program and runs every getter, the
// outline of every glyph (with hints), the checkers behind HasGlyph and
// CompleteSubset, the digests, a subset and a merge with itself.
// fuzz-libs: fonts_programs
#include <cstddef>
#include <cstdint>

#include "base/hash.h"
#include "base/object.h"
#include "fonts/programs/cffprogram.h"
#include "fonts/programs/type1program.h"
#include "streams/bufferedstream.h"
#include "base/limits.h"
#include "streams/memorystream.h"

namespace {

// Glyph work per input is bounded so that a large font does not time out.
constexpr int kMaxGlyphs = 2000;

void Exercise(PDF::CFontProgram& p) {
    double m[6], box[4];
    unsigned int r1, r2;
    p.IsCIDFont();
    p.GetFontName();
    p.GetFirstChar();
    p.GetLastChar();
    p.GetWidths();
    p.GetGlyphNames();
    p.GetEncoding();
    p.GetUnicodes();
    p.GetFontMatrix(m);
    p.GetFontWeight();
    p.GetFlags();
    p.GetFontBBox(box);
    p.GetItalicAngle();
    p.GetAscent();
    p.GetDescent();
    p.GetStemV();
    p.GetStemH();
    p.GetCodePageRange(r1, r2);
    const int codes = p.GetCodeCount(false);
    p.GetCodeToGlyphMap(codes > 0 ? codes : 1, false, nullptr);
    p.GetGlyphToCodeMap();
    p.GetAverageWidth();
    p.GetMaxWidth();
    const int n = p.GetGlyphCount();
    BSE::CHashSHA1 sha;
    sha.Init();
    p.HashFont(sha);
    for (int g = 0; g < n && g < kMaxGlyphs; ++g) {
        p.HasGlyph(g);
        p.GetOutline(g, true);
        p.HashGlyph(sha, g, false);
    }
    sha.Final(nullptr);
    if (unsigned char* usage = p.GetBuffer()) {
        for (int g = 0; g < n; g += 3)
            usage[g] = 1;
        p.CompleteSubset();
        p.ComputeSubsetTag();
        p.Subset(2);
    }
}

template <class P> void Run(BSE::CMemoryStream* memory) {
    memory->Reset();
    P p;
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(memory, true));
    if (!p.Read(in.Get(), nullptr, true))
        return;
    if (p.GetGlyphCount() > 4 * kMaxGlyphs)
        return;
    Exercise(p);
    P q;
    memory->Reset();
    BSE::CObjectPtr<BSE::CBufferedInputStream> again(new BSE::CBufferedInputStream(memory, true));
    if (q.Read(again.Get(), nullptr, true))
        p.Merge(&q, 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BSE::CLimitGuard guard(BSE::ELimit::DecoderMemory, 64 << 20);
    BSE::CObjectPtr<BSE::CMemoryStream> input(new BSE::CMemoryStream(data, size));
    Run<PDF::CFontProgramType1>(input.Get());
    Run<PDF::CFontProgramType1C>(input.Get());
    return 0;
}
