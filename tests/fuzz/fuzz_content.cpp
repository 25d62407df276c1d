// Parses the input as the content of a page whose resources hold a font, a form that draws the
// same content (so forms nest into themselves), an ExtGState, colour spaces, a pattern and a
// hidden optional-content group; then as a Type 3 glyph procedure.
// fuzz-libs: pdf_content images_object text_fonts text_cmaps pdf_document colour pdf_objects
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/object.h"
#include "fuzz_page_util.h"
#include "pdf/content/charprocparser.h"
#include "pdf/content/contentparser.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "streams/memorystream.h"

namespace {

using fuzzpage::CQuiet;
using fuzzpage::Stream;

std::string MakePdf(const std::string& content) {
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << /OFF [5 0 R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 7 0 R /Contents 4 0 R >>",
        Stream("", content),
        "<< /Type /OCG /Name (L1) >>",
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources 7 0 R", content),
        "<< /Properties << /L1 5 0 R >> /XObject << /X 6 0 R /Fm 6 0 R >> "
        "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /Widths [278 278] >> "
        "/F2 << /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts "
        "[<< /Type /Font /Subtype /CIDFontType2 /W [1 [500]] >>] >> >> "
        "/ExtGState << /G << /LW 3 /D [[1 2] 0] /Font [<< /Type /Font /Subtype /Type1 >> 9] /SMask /None >> >> "
        "/ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <000000FFFFFF>] /CS1 [/Separation /Spot /DeviceGray "
        "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>] /P [/Pattern /DeviceRGB] >> "
        "/Pattern << /P0 << /PatternType 1 /PaintType 2 >> >> >>"};
    return fuzzpage::WritePdf(bodies);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PDF::InstallContentServices();
    const std::string content(reinterpret_cast<const char*>(data), size);
    const std::string pdf = MakePdf(content);
    CQuiet quiet;
    BSE::CObjectPtr<BSE::CMemoryStream> pFile(new BSE::CMemoryStream(pdf.data(), pdf.size()));
    {
        PDF::CDocument document(&quiet);
        if (document.Open(pFile, PDF::CTextString(), false)) {
            PDF::CPage page = document.GetPage(1);
            BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
            if (pContents) {
                PDF::CContentParser parser(&document, pContents, BSE::CRect(0, 0, 200, 200), 90);
                PDF::CParserContext context(&document, page.GetResourcesDict());
                parser.SetNumberCheck(size > 0 && (data[0] & 1) != 0);
                parser.Parse(&context, false);
            }
        }
    }
    BSE::CObjectPtr<BSE::CMemoryStream> pProc(new BSE::CMemoryStream(data, size));
    PDF::CCharProcParser glyph(nullptr, pProc);
    glyph.ParseGlyphMetrics();
    return 0;
}
