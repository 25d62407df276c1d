// Renders the input as a whole PDF file (or, when it does not open, as the content of the fuzz
// page) through the page renderer at 36 dpi: one-shot into an image with the dither mode and
// colour type from the first bytes, then step-wise into a small 32-bit target.
// fuzz-libs: render annotations images_codecs docmodel render_engine pdf_content images_object text_fonts text_cmaps pdf_document colour pdf_objects
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/object.h"
#include "fuzz_page_util.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "render/imagerenderer.h"
#include "render/quantizer.h"
#include "streams/memorystream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PDF::InstallContentServices();
    fuzzpage::CQuiet quiet;
    std::string pdf(reinterpret_cast<const char*>(data), size);
    BSE::CObjectPtr<BSE::CMemoryStream> pFile(new BSE::CMemoryStream(pdf.data(), pdf.size()));
    PDF::CDocument document(&quiet);
    if (!document.Open(pFile, PDF::CTextString(), false) || document.GetPageCount() < 1) {
        pdf = fuzzpage::ContentPdf(pdf);
        pFile = new BSE::CMemoryStream(pdf.data(), pdf.size());
        if (!document.Open(pFile, PDF::CTextString(), false) || document.GetPageCount() < 1)
            return 0;
    }
    static const int kColorTypes[] = {0, 2, 4, 7, 9};
    PDF::CImageRendererParams params;
    params.m_dResolutionX = params.m_dResolutionY = 36;
    params.m_nDitherMode = size > 0 ? data[0] % 8 : 1;
    params.SetColorType(size > 1 ? kColorTypes[data[1] % 5] : 2);
    if (size > 2 && (data[2] & 1))
        params.SetBitsPerPixel(1 + data[2] % 8);
    params.m_nOversampling = size > 3 ? data[3] % 3 : 1;
    params.SetRenderFlags(size > 4 ? static_cast<uint32_t>(data[4]) << 4 : 0);
    params.m_bHighlightFormFields = size > 5 && (data[5] & 1);
    params.m_bOmitStamps = size > 5 && (data[5] & 2);
    params.m_nOrientation = size > 6 ? data[6] % 4 : 1;
    PDF::CImageRendererDocument renderDocument(&document, &params);
    PDF::CRendererImage image;
    renderDocument.RenderPageToImage(&image, 1);
    PDF::ReleaseRendererImage(&image);

    std::vector<unsigned char> pixels(64 * 64 * 4);
    PDF::CRendererImage target;
    target.m_nWidth = target.m_nHeight = 64;
    target.m_nBitsPerPixel = 32;
    target.m_nStride = 64 * 4;
    target.m_pPixels = pixels.data();
    PDF::CPage page = document.GetPage(1);
    BSE::CRect crop;
    page.GetCropBox(crop);
    if (renderDocument.BeginPage(1, 0, crop, size > 7 ? data[7] % 80 - 8 : 0, 0, 64, 64, &target)) {
        for (int i = 0; i < 100 && renderDocument.ContinuePage(); ++i) {
        }
    }
    renderDocument.EndPage();
    return 0;
}
