// Reads the input as the content of the fuzz page (fuzz_page_util.h: resources with forms that
// nest into themselves, patterns, images and fonts), as records through the document model's
// content extractor, writes them back through the page's own generator, and copies the whole
// document into a new one through the document-model copier.
// fuzz-libs: docmodel pdf_edit pdf_creator pdf_content images_object text_fonts text_cmaps pdf_document colour pdf_objects
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "docmodel/copier.h"
#include "pdf/content/contentparser.h"
#include "docmodel/pdfdocument.h"
#include "fuzz_page_util.h"
#include "streams/memorystream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PDF::InstallContentServices();
    const std::string pdf = fuzzpage::ContentPdf(std::string(reinterpret_cast<const char*>(data), size));
    fuzzpage::CQuiet quiet;
    BSE::CObjectPtr<BSE::CMemoryStream> pFile(new BSE::CMemoryStream(pdf.data(), pdf.size()));
    BSE::CObjectPtr<PDFDOC::CDocument> pSource;
    try {
        pSource = PDFDOC::OpenDocument(pFile, PDF::CTextString(), &quiet, 0);
    } catch (const BSE::CContextError&) {
        return 0;
    }
    pSource->GetPlug()->SetParent(&quiet);
    BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream());
    BSE::CObjectPtr<PDFDOC::CDocument> pTarget = PDFDOC::CreateDocument(pOut, &quiet);
    if (pTarget) {
        pTarget->GetPlug()->SetParent(&quiet);
        try {
            DOC::CCopyContext ctx(&quiet);
            DOC::CopyDocument(ctx, pSource.Get(), pTarget.Get());
        } catch (const BSE::CContextError&) {
            // A page operation that fails ends the copy.
        }
        pTarget->Save();
        pTarget->Close();
        pTarget->GetPlug()->SetParent(nullptr);
    }
    auto pPages = pSource->CreatePageExtractor(&quiet);
    for (BSE::CObjectPtr<DOC::IPage> pPage = pPages->GetNext(); pPage; pPage = pPages->GetNext()) {
        try {
            auto pOps = pPage->CreateExtractor(&quiet);
            auto pGenerator = pPage->CreateGenerator(&quiet);
            for (DOC::COperator op = pOps->GetNext(); op.m_nCode != DOC::COperator::eEnd; op = pOps->GetNext())
                pGenerator->Put(op);
        } catch (const BSE::CContextError&) {
        }
    }
    pSource->GetPlug()->SetParent(nullptr);
    return 0;
}
