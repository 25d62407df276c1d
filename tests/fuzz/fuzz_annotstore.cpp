// Opens the input as a document, loads every annotation of every page through the page lists,
// asks the queries, resolves pop-ups, parses free-text DA strings, recomputes line geometry,
// resolves link destinations and stores each annotation again (marked modified), all
// in memory.
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_annotstore -max_total_time=120 CORPUS,
// e.g. with $PDFA_SHARED_DIR/corpus/qpdf/fuzz as the corpus (-runs=0 replays it).
// fuzz-libs: annotations validator pdf_content images_object text_fonts pdf_document colour pdf_objects streams base
#include <cstddef>
#include <cstdint>

#include "annotations/annotation.h"
#include "fuzz_decode_util.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BSE::CLimitGuard memory(BSE::ELimit::DecoderMemory, 64 << 20);
    BSE::CLimitGuard decoded(BSE::ELimit::DecodedBytes, 16 << 20);
    fuzzdecode::CSilentHandler handler;
    PDF::InstallAnnotationServices();
    PDF::CDocument document(&handler);
    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(data, size));
    if (!document.Open(in, PDF::CTextString(), false))
        return 0;
    const int nPages = document.GetPageCount() < 200 ? document.GetPageCount() : 200;
    for (int n = 1; n <= nPages; ++n) {
        PDF::CPage page = document.GetPage(n);
        const int nCount = page.GetAnnotationCount() < 1000 ? page.GetAnnotationCount() : 1000;
        for (int i = 0; i < nCount; ++i) {
            auto* p = dynamic_cast<PDF::CAnnotationModel*>(page.GetAnnotation(i));
            if (p == nullptr)
                continue;
            p->IsVisible(true);
            p->GetDisplayRect();
            p->GetFieldType();
            p->GetFieldFlags();
            if (p->IsMarkup()) {
                auto* pMarkup = static_cast<PDF::CMarkupAnnotation*>(p);
                pMarkup->GetPopup();
                BSE::CTransformMatrix M(1, 0, 0, 1, 0, 0), A;
                BSE::CRect effective;
                pMarkup->ComputeAppearanceMatrix(M, 0, p->GetAppearanceState(), A, effective);
            }
            if (p->IsFreeText())
                static_cast<PDF::CFreeTextAnnotation*>(p)->GetFont(); // the DA parsed with the document
            else if (p->IsLine())
                static_cast<PDF::CLineAnnotation*>(p)->UpdateGeometry();
            else if (p->IsLink())
                static_cast<PDF::CLinkAnnotation*>(p)->GetDestination(&document);
            p->SetModified(true);
            p->Store(&document);
        }
    }
    document.Close();
    return 0;
}
