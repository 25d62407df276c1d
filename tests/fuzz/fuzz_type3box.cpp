// Measures the box of a Type 3 font whose two glyph procedures are the input: the first as it
// is, the second showing text in the font itself and painting a form that paints itself.
// fuzz-libs: pdf_content images_object text_fonts text_cmaps pdf_document colour pdf_objects
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_page_util.h"
#include "pdf/content/contentparser.h"
#include "pdf/document/document.h"
#include "streams/memorystream.h"
#include "text/fonts/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PDF::InstallContentServices();
    const std::string content(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 4 0 R /b 5 0 R >> /Encoding << /Differences [65 /a /b] >> /FirstChar 65 /LastChar 66 "
        "/Widths [500 500] /Resources << /Font << /T 3 0 R /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
        ">> /XObject << /Fm 6 0 R >> >> >>",
        fuzzpage::Stream("", content), fuzzpage::Stream("", "BT /T 10 Tf (AB) Tj ET /Fm Do " + content),
        fuzzpage::Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 1 1] /Resources "
                         "<< /XObject << /Fm 6 0 R >> >>",
                         content)};
    const std::string pdf = fuzzpage::WritePdf(bodies);
    fuzzpage::CQuiet quiet;
    BSE::CObjectPtr<BSE::CMemoryStream> pFile(new BSE::CMemoryStream(pdf.data(), pdf.size()));
    PDF::CDocument document(&quiet);
    if (document.Open(pFile, PDF::CTextString(), false)) {
        PDF::CObjectPtr pFont = document.GetFile()->GetObject(3, 0);
        if (PDF::CFont* p = pFont.IsNull() ? nullptr : document.GetFont(pFont)) {
            PDF::SFontRect box;
            p->ComputeFontBBox(box);
            p->ComputeFontBBox(box);
        }
    }
    return 0;
}
