// Runs the input as the content of the fuzz page (fuzz_page_util.h) through the image renderer,
// on a raster whose matrix, placement and size come from the input's first bytes; then sizes a
// bitmap, fits a path and unpacks an image made from the same bytes.
// fuzz-libs: render docmodel render_engine pdf_content images_object text_fonts text_cmaps pdf_document colour pdf_objects
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/object.h"
#include "fuzz_page_util.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "render/fitpath.h"
#include "render/imagefilter.h"
#include "render/imagerenderer.h"
#include "streams/memorystream.h"

namespace {

// Gives the eight bytes at i as a double in native byte order, so NaN, infinities and negative
// numbers can all come out. With fewer than eight bytes left it falls back to the single byte at
// i, or to 1 past the end: for 12 bytes of input, offset 2 gives a double, offset 10 a number from
// 0 to 255 and offset 21 gives 1.
double Value(const uint8_t* data, size_t size, size_t i) {
    if (i + 8 > size)
        return static_cast<double>(i < size ? data[i] : 1);
    double d;
    // Copied because data + i need not be aligned for a double.
    std::memcpy(&d, data + i, sizeof d);
    return d;
}

} // namespace

// No bytes are set aside for settings: the same input is page content, parameters, path vertices
// and image samples, so changing one byte can affect several stages.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PDF::InstallContentServices();
    const std::string content(reinterpret_cast<const char*>(data), size);
    const std::string pdf = fuzzpage::ContentPdf(content);
    fuzzpage::CQuiet quiet;
    BSE::CObjectPtr<BSE::CMemoryStream> pFile(new BSE::CMemoryStream(pdf.data(), pdf.size()));
    PDF::CDocument document(&quiet);
    if (!document.Open(pFile, PDF::CTextString(), false))
        return 0;
    PDF::CImageRendererParams params;
    params.SetRenderFlags(size > 1 ? data[1] : 0);
    params.m_dResolutionX = Value(data, size, 2);
    params.m_dResolutionY = Value(data, size, 10);
    // Steps of 7 and 11 give widths up to 1785 and heights up to 2805, with 0 for short input.
    params.m_nPixelWidth = size > 18 ? data[18] * 7 : 0;
    params.m_nPixelHeight = size > 19 ? data[19] * 11 : 0;
    params.m_nOversampling = size > 20 ? data[20] % 5 : 1;
    int w = 0, h = 0;
    params.ComputeBitmapSize(BSE::CRect(0, 0, Value(data, size, 21), Value(data, size, 29)), w, h);

    PDF::CImageRendererDocument renderDocument(&document, &params);
    // Bytes 2 and 3 are scales in 64ths, from 0 to almost 4. With 64 in both, the y axis is
    // flipped and page y 200 lands on raster y 0; a zero byte makes the matrix singular.
    const BSE::CTransformMatrix m(size > 2 ? data[2] / 64.0 : 1, 0, 0, size > 3 ? -data[3] / 64.0 : 1, 0, 200);
    BSE::CObjectPtr<PDF::CImageRenderer> pRenderer;
    PDF::CreateImageRenderer(pRenderer, &renderDocument, document.GetStandardColorSpace(1), BSE::CRect(0, 0, 200, 200), m,
                             size > 4 ? data[4] & 1 : 0, 1, 0, size > 5 ? data[5] % 3 : 0, 0, 0, nullptr, 0, 0);
    pRenderer->SaveState();
    PDF::CPage page = document.GetPage(1);
    BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
    if (pContents)
        pRenderer->Render(pContents, page.GetResourcesDict());
    pRenderer->FlattenOntoWhite();

    PDF::CFitPath path;
    // A vertex takes 17 bytes: x, y and a flag byte cut to its lowest and highest bits. The bound
    // guarantees that both coordinates are full doubles, and 40 bytes give two vertices, at
    // offsets 0 and 17.
    for (size_t i = 0; i + 17 <= size && path.GetCount() < 24; i += 17)
        path.AddVertex(BSE::CVertex(Value(data, size, i), Value(data, size, i + 8), data[i + 16] & 0x81));
    path.FitToPixels(size > 6 && (data[6] & 1), size > 6 && (data[6] & 2), size > 6 && (data[6] & 4), 1);
    path.GetHorizontalExtent(w, h);

    // The same bytes as the samples of an Indexed image of 1 to 16 bits.
    const std::string images = fuzzpage::WritePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
         fuzzpage::Stream("/Type /XObject /Subtype /Image /Width 7 /Height 5 /BitsPerComponent " +
                              std::to_string(size ? 1 << (data[0] % 5) : 8) +
                              " /ColorSpace [/Indexed /DeviceRGB 2 <102030405060708090>]",
                          content)});
    BSE::CObjectPtr<BSE::CMemoryStream> pImages(new BSE::CMemoryStream(images.data(), images.size()));
    PDF::CDocument imageDocument(&quiet);
    if (!imageDocument.Open(pImages, PDF::CTextString(), false))
        return 0;
    // The image is the third body written above, hence object 3. Its samples need 5 bytes at 1 bit
    // per component and 70 at 16, so the input may be too short or too long for it.
    PDF::CImage image(imageDocument.GetFile()->GetObject(3, 0));
    BSE::CObjectPtr<PDF::CImageFilter> pFilter(
        new PDF::CImageFilter(image, image.GetSampleStream(), size > 7 ? data[7] % 9 : 3, 2, false, true, nullptr));
    unsigned char row[64];
    // Zero or a negative result ends the loop; the pieces are 64 bytes whatever the length of an
    // image row.
    while (pFilter->Read(row, sizeof row) > 0) {
    }
    return 0;
}
