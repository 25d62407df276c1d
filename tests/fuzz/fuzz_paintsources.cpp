// The renderer's paint sources over input-driven shadings and patterns: a shading of the type
// and numbers the input's first bytes give (coordinates, domain, matrix, extension, background)
// fills a small raster; a tiling pattern with the input as its cell content and steps from the
// input is made ready and used as a fill; the page's transparency is tested through a form and
// a pattern that list themselves; and the input is measured as a Type 3 glyph procedure.
// fuzz-libs: render docmodel render_engine pdf_content images_object text_fonts text_cmaps pdf_document colour pdf_objects
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/object.h"
#include "fuzz_page_util.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "pdf/objects/pdffile.h"
#include "render/bboxcomputer.h"
#include "render/imagerenderer.h"
#include "render/patterns.h"
#include "streams/memorystream.h"

namespace {

// A number from two input bytes (−2048 to 2048 in steps of 1/16).
std::string Number(const uint8_t* data, size_t size, size_t i) {
    const int v = i + 1 < size ? static_cast<int16_t>(data[i] << 8 | data[i + 1]) : 1;
    char sz[32];
    std::snprintf(sz, sizeof sz, "%g", v / 16.0);
    return sz;
}

std::string Numbers(const uint8_t* data, size_t size, size_t i, int n) {
    std::string s;
    for (int k = 0; k < n; ++k)
        s += Number(data, size, i + 2 * k) + " ";
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PDF::InstallContentServices();
    const std::string content(reinterpret_cast<const char*>(data), size);
    const int nType = size ? data[0] % 9 : 2;
    const std::string shading =
        "<< /ShadingType " + std::to_string(nType) + " /ColorSpace /DeviceRGB /Coords [" + Numbers(data, size, 1, 6) +
        "] /Domain [" + Numbers(data, size, 13, 4) + "] /Matrix [" + Numbers(data, size, 21, 6) + "] /Extend [" +
        (size > 33 && (data[33] & 1) ? "true" : "false") + " " + (size > 33 && (data[33] & 2) ? "true" : "false") +
        "] /Background [0.2 0.4] /BBox [" + Numbers(data, size, 34, 4) + "] /Function " +
        (nType == 1 ? "9 0 R" : "<< /FunctionType 2 /Domain [-10 10] /C0 [0 0 0] /C1 [2 -1 1] /N 1.5 >>") +
        " >>";
    const std::string tiling = fuzzpage::Stream(
        "/PatternType 1 /PaintType " + std::string(size > 42 && (data[42] & 1) ? "2" : "1") +
            " /TilingType 1 /BBox [" + Numbers(data, size, 43, 4) + "] /XStep " + Number(data, size, 51) +
            " /YStep " + Number(data, size, 53) + " /Matrix [" + Numbers(data, size, 55, 6) + "] /Resources 7 0 R",
        content);
    // Objects: 3 page, 4 content, 5 shading, 6 tiling pattern, 7 shared resources, 8 a form, 9 the
    // function of a function-based shading.
    const std::string pdf = fuzzpage::WritePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 32 32] /Resources 7 0 R /Contents 4 0 R >>",
        fuzzpage::Stream("", content),
        shading,
        tiling,
        "<< /Pattern << /T 6 0 R /S << /PatternType 2 /Shading 5 0 R >> >> /XObject << /F 8 0 R >> /Shading << /Sh "
        "5 0 R >> >>",
        fuzzpage::Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources 7 0 R", content),
        fuzzpage::Stream("/FunctionType 4 /Domain [-100 100 -100 100] /Range [0 1 0 1 0 1]",
                         "{ add 0.01 mul dup 0.5 mul dup }"),
    });
    fuzzpage::CQuiet quiet;
    BSE::CObjectPtr<BSE::CMemoryStream> pFile(new BSE::CMemoryStream(pdf.data(), pdf.size()));
    PDF::CDocument document(&quiet);
    if (!document.Open(pFile, PDF::CTextString(), false))
        return 0;
    PDF::CImageRendererParams params;
    PDF::CImageRendererDocument renderDocument(&document, &params);
    BSE::CObjectPtr<PDF::CImageRenderer> pRenderer;
    PDF::CreateImageRenderer(pRenderer, &renderDocument, document.GetStandardColorSpace(1), BSE::CRect(0, 0, 32, 32),
                             BSE::CTransformMatrix(1, 0, 0, -1, 0, 32), 0, 1, 0, 0, 0, 0, nullptr, 0, 0);
    PDF::CPage page = document.GetPage(1);
    BSE::CObjectPtr<PDF::CImageRendererResources> pResources(
        new PDF::CImageRendererResources(page.GetResourcesDict().Get()));
    pRenderer->SetResources(pResources.Get());

    // The shading on its own, then both patterns as fills.
    EREI::CColGenPtr pGen;
    BSE::CRect box;
    PDF::CObjectPtr pShading = document.GetFile()->GetObject(5, 0);
    PDF::CreateShadingColorGenerator(pGen, *pRenderer, pShading.Get(), box, pRenderer->GetTop().m_matrix,
                                     size > 33 && (data[33] & 4));
    auto fill = [&](EREI::CColGen* p) {
        EREI::CColGenCpu* pCpu = dynamic_cast<EREI::CColGenCpu*>(p);
        REN::CSpanGenerator* pSpan = pCpu ? pCpu->GetSpanGenerator().Get() : nullptr;
        for (int y = -1; pSpan && y < 33; y += 3) {
            REN::CSpan span;
            span.x = -2;
            span.length = 36;
            span.coverage = 200;
            pSpan->Generate(y, span);
        }
    };
    fill(pGen.Get());
    PDF::CObjectPtr pPatterns = (*page.GetResourcesDict())["Pattern"];
    for (const char* szName : {"T", "S"}) {
        PDFDOC::SPaint paint;
        paint.m_pColorSpace = document.GetStandardColorSpace(9);
        paint.m_pPattern = (*pPatterns)[szName];
        paint.m_color.m_nCount = 1;
        if (pRenderer->PrepareFillColor(paint))
            fill(pRenderer->GetFillCache().m_pGenerator.Get());
    }

    BSE::CBasicMap memo;
    PDF::CObjectPtr pPage = document.GetFile()->GetObject(3, 0);
    PDF::UsesTransparency(memo, pPage.Get());

    PDF::CType3ShapeComputer computer(&renderDocument);
    BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
    if (pContents) {
        computer.Measure(pContents, page.GetResourcesDict());
        double dWidth = 0;
        bool bShape = false;
        computer.GetGlyphShape(box, dWidth, bShape, pContents);
    }
    return 0;
}
