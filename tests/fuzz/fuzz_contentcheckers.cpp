// Runs the q/Q checker (with its repair) and the colour checker over the input as the content of a
// page whose resources hold a font, a self-nesting form, colour spaces and a pattern; then reads
// the input as a Unicode correction file for the document's fonts.
// fuzz-libs: pdf_creator pdf_content images_object text_fonts text_cmaps pdf_document colour pdf_objects
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/object.h"
#include "fuzz_page_util.h"
#include "pdf/content/contentcheckers.h"
#include "pdf/creator/creator.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "streams/memorystream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PDF::InstallContentServices();
    PDF::InstallCreatorServices();
    const std::string content(reinterpret_cast<const char*>(data), size);
    const std::string pdf = fuzzpage::ContentPdf(content);
    fuzzpage::CQuiet quiet;
    BSE::CObjectPtr<BSE::CMemoryStream> pFile(new BSE::CMemoryStream(pdf.data(), pdf.size()));
    PDF::CDocument document(&quiet);
    if (document.Open(pFile, PDF::CTextString(), false)) {
        PDF::CColorChecker::PageUsesColor(&document, 1);
        PDF::CPage page = document.GetPage(1);
        bool bChanged = false;
        PDF::CContentqQChecker::CheckPage(&document, page, bChanged);
        // Loads the page's fonts, which the corrections then apply to.
        PDF::CObjectPtr pResources = page.GetResourcesDict();
        PDF::CObjectPtr pFonts = pResources.IsNull() ? PDF::CObjectPtr() : (*pResources.Get())["Font"];
        if (!pFonts.IsNull() && pFonts->IsDictionary())
            for (int pos = pFonts->GetBegin(); pos != pFonts->GetEnd(); pos = pFonts->GetNext(pos))
                document.GetFont(pFonts->GetValue(pos).Get());
        BSE::CObjectPtr<BSE::CMemoryStream> pIni(new BSE::CMemoryStream(data, size));
        document.UpdateFontUnicodes(pIni.Get());
    }
    return 0;
}
