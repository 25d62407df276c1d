// Runs the input as the data of a mesh shading (type, bit widths, flags and row length from its
// first bytes) painted by "sh" and as a shading pattern fill through the image renderer.
// fuzz-libs: render docmodel render_engine pdf_content images_object text_fonts text_cmaps pdf_document colour pdf_objects
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/object.h"
#include "fuzz_page_util.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "render/imagerenderer.h"
#include "streams/memorystream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PDF::InstallContentServices();
    // Reads past the end give 0, so an input shorter than four bytes still yields a full set of
    // settings.
    auto Byte = [&](size_t i) { return i < size ? data[i] : 0; };
    static const int kWidths[] = {8, 16, 24, 32, 1, 2, 4, 12};
    const int nType = 4 + Byte(0) % 4;
    // Byte 1 holds two width indexes: 0x0A gives index 2, 24 bits per coordinate, and index 1, 16
    // bits per component. The row length runs from -8 to 247, so zero and negative lengths are
    // tried too.
    const std::string widths = "/BitsPerCoordinate " + std::to_string(kWidths[Byte(1) % 8]) + " /BitsPerComponent " +
                               std::to_string(kWidths[(Byte(1) >> 3) % 8]) + " /BitsPerFlag " +
                               std::to_string(kWidths[Byte(2) % 8]) + " /VerticesPerRow " +
                               std::to_string(static_cast<int>(Byte(3)) - 8);
    const char* szSpace = Byte(2) & 0x80 ? "/DeviceGray" : "/DeviceRGB";
    const std::string function =
        Byte(2) & 0x40 ? " /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0] /N 1 >>" : "";
    // The long array has pairs for x, y and three components, the short one for x, y and a single
    // value. The bit is independent of the colour space and function bits, so the pair count may
    // disagree with them.
    const std::string decode = Byte(2) & 0x20 ? " /Decode [-50 250 0 200 0 1 0 1 0 1]" : " /Decode [0 200 0 200 0 1]";
    // For fewer than four bytes the pointer stops at the end of the data and the length is 0.
    const std::string mesh(reinterpret_cast<const char*>(data) + (size < 4 ? size : 4), size < 4 ? 0 : size - 4);
    const std::string shading = fuzzpage::Stream("/ShadingType " + std::to_string(nType) + " /ColorSpace " + szSpace +
                                                     " " + widths + function + decode +
                                                     (Byte(3) & 1 ? " /BBox [20 20 180 180] /Background [0.5 0.5 0.5]" : ""),
                                                 mesh);
    // The order matters, because the references count on it: the shading stands fifth for 5 0 R.
    // The pattern matrix maps 0..200 to 30..130, inside the filled square of 10..130.
    const std::string pdf = fuzzpage::WritePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Shading << /M 5 0 R >> /Pattern << /P "
         "<< /PatternType 2 /Shading 5 0 R /Matrix [0.5 0 0 0.5 30 30] >> >> >> /Contents 4 0 R >>",
         fuzzpage::Stream("", "/M sh /Pattern cs /P scn 10 10 120 120 re f"), shading});
    fuzzpage::CQuiet quiet;
    BSE::CObjectPtr<BSE::CMemoryStream> pFile(new BSE::CMemoryStream(pdf.data(), pdf.size()));
    PDF::CDocument document(&quiet);
    if (!document.Open(pFile, PDF::CTextString(), false))
        return 0;
    PDF::CImageRendererParams params;
    PDF::CImageRendererDocument renderDocument(&document, &params);
    BSE::CObjectPtr<PDF::CImageRenderer> pRenderer;
    // The matrix turns y upside down: page point (0, 200) lands on (0, 0).
    PDF::CreateImageRenderer(pRenderer, &renderDocument, document.GetStandardColorSpace(1), BSE::CRect(0, 0, 200, 200),
                             BSE::CTransformMatrix(1, 0, 0, -1, 0, 200), 0, 1, 0, 0, 0, 0, nullptr, 0, 0);
    pRenderer->SaveState();
    PDF::CPage page = document.GetPage(1);
    BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
    if (pContents)
        pRenderer->Render(pContents, page.GetResourcesDict());
    pRenderer->FlattenOntoWhite();
    return 0;
}
