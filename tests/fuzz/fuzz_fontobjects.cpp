// Opens the input as a document and asks every font dictionary among its first objects what the
// font objects answer: class, names, widths, encoding, Unicode mapping, code count, glyph map,
// symbolic state, descriptor and program, average and space widths, vertical metrics.
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_fontobjects -max_total_time=120.
// fuzz-libs: text_fonts fonts_programs text_cmaps pdf_document
#include <cstddef>
#include <cstdint>

#include "fuzz_decode_util.h"
#include "pdf/document/document.h"
#include "text/cmaps/cmapencoding.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BSE::CLimitGuard memory(BSE::ELimit::DecoderMemory, 64 << 20);
    BSE::CLimitGuard decoded(BSE::ELimit::DecodedBytes, 16 << 20);
    PDF::InstallCMapEncodings();
    PDF::InstallFontObjects();
    fuzzdecode::CSilentHandler handler;
    PDF::CDocument document(&handler);
    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(data, size));
    if (!document.Open(in, PDF::CTextString(), false))
        return 0;
    for (int n = 1; n <= 200; ++n) {
        PDF::CObjectPtr p = document.GetFile()->GetObject(n, 0);
        if (p.IsNull() || !p->IsDictionary())
            continue;
        PDF::CFont* pFont = document.GetFont(p);
        if (pFont == nullptr)
            continue;
        pFont->GetName();
        pFont->GetBaseFontName();
        pFont->IsSymbolic();
        pFont->GetSpaceWidth();
        pFont->GetAverageWidth();
        pFont->GetWidth(32);
        pFont->GetVerticalMetrics(1);
        pFont->GetToUnicode();
        if (PDF::CEncoding* pEncoding = pFont->GetEncoding())
            pEncoding->GetCodeFromGlyphName("space");
        const int nCodes = pFont->GetCodeCount();
        pFont->GetGlyphMap();
        if (nCodes > 0)
            pFont->GetUsedCodes().Set(nCodes - 1);
        pFont->GetWidths();
        pFont->FindStandardFont();
    }
    return 0;
}
