// Opens the input as a document and makes a renderer font for every font dictionary among its
// first objects: faces from the embedded, repaired or converted programs or from installed
// fonts, glyph maps, a text run of codes taken from the input laid out with spacing, scaling and
// adjustments, and for Type 3 fonts the rasters of a few glyphs.
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_rendererfonts -max_total_time=120.
// fuzz-libs: render docmodel render_engine pdf_content images_object text_fonts fonts_installed text_cmaps
// pdf_document colour pdf_objects
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_decode_util.h"
#include "pdf/document/document.h"
#include "render/glyphlayout.h"
#include "render/imagerenderer.h"
#include "render/rendererfonts.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BSE::CLimitGuard memory(BSE::ELimit::DecoderMemory, 64 << 20);
    BSE::CLimitGuard decoded(BSE::ELimit::DecodedBytes, 16 << 20);
    PDF::InstallContentServices();
    fuzzdecode::CSilentHandler handler;
    PDF::CDocument document(&handler);
    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(data, size));
    if (!document.Open(in, PDF::CTextString(), false))
        return 0;
    PDF::CImageRendererParams params;
    PDF::CImageRendererDocument renderDocument(&document, &params);
    BSE::CObjectPtr<PDF::CImageRenderer> pRenderer;
    PDF::CreateImageRenderer(pRenderer, &renderDocument, document.GetStandardColorSpace(0),
                             BSE::CRect(0, 0, 64, 64), BSE::CTransformMatrix(1, 0, 0, -1, 0, 64), 0, 1, 0, 0,
                             0, 0, nullptr, 0, 0);
    PDF::CContentParserBase::SOperand ops[3];
    ops[0].m_nType = PDF::eTokString;
    ops[0].m_string = PDF::CString(data, static_cast<int>(size < 64 ? size : 64));
    ops[1].m_nType = PDF::eTokReal;
    ops[1].m_dValue = size > 0 ? data[0] * 7.0 - 900 : 0;
    ops[2] = ops[0];
    for (int n = 1; n <= 200; ++n) {
        PDF::CObjectPtr p = document.GetFile()->GetObject(n, 0);
        if (p.IsNull() || !p->IsDictionary())
            continue;
        PDF::CFont* pFont = document.GetFont(p);
        if (pFont == nullptr)
            continue;
        PDF::CImageRendererFont* pR = renderDocument.FindOrCreateFont(pFont);
        if (pR == nullptr)
            continue;
        PDF::STextRun run;
        run.m_pRenderer = pRenderer.Get();
        run.m_pFont = pR;
        run.m_pStrings = ops;
        run.m_nCount = 3;
        run.m_text.m_pFont = pFont;
        run.m_text.m_dFontSize = 12;
        run.m_text.m_dWordSpacing = 1;
        run.m_text.m_dCharSpacing = 0.5;
        run.m_text.m_dHorizontalScaling = 0.9;
        run.m_bJapan1 = size > 1 && (data[1] & 1) != 0;
        PDF::LayoutTextRun(run);
        if (pR->m_bType3) {
            const PDF::CEncoding* pEncoding = pFont->GetEncoding();
            for (int c = 0; c < 256 && pEncoding != nullptr; c += 37) {
                const char* szName = pEncoding->GetGlyphName(c);
                const PDF::SGlyphCacheEntry* pEntry = nullptr;
                if (szName != nullptr)
                    PDF::RenderType3Glyph(run, pEntry, szName, (*p)["Resources"].Get(),
                                          BSE::CTransformMatrix(0.02, 0, 0, -0.02, 0, 0));
            }
        }
        PDF::ReleaseTextRunBuffers(run);
    }
    return 0;
}
