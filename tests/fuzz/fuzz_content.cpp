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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PDF::InstallContentServices();
    const std::string content(reinterpret_cast<const char*>(data), size);
    const std::string pdf = fuzzpage::ContentPdf(content);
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
