// Opens the input as a document and walks what the document level reads: the page tree (by
// number forward and backward, and by object), the claimed conformance, the optional content
// with its visibility, the signature fields, and the name and number trees of the catalog.
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_document -max_total_time=120.
// fuzz-libs: pdf_document
#include <cstddef>
#include <cstdint>

#include "fuzz_decode_util.h"
#include "pdf/document/document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BSE::CLimitGuard memory(BSE::ELimit::DecoderMemory, 64 << 20);
    BSE::CLimitGuard decoded(BSE::ELimit::DecodedBytes, 16 << 20);
    fuzzdecode::CSilentHandler handler;
    PDF::CDocument document(&handler);
    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(data, size));
    if (!document.Open(in, PDF::CTextString(), false))
        return 0;
    document.GetCompliance();
    const int nPages = document.GetPageCount() < 500 ? document.GetPageCount() : 500;
    for (int i = nPages; i >= 1; --i) {
        PDF::CPage page = document.GetPage(i);
        if (!page.IsNull()) {
            document.FindPage(page.GetObjectPtr());
            BSE::CRect box;
            page.GetCropBox(box);
            page.GetRotate();
        }
        page.Unload();
    }
    document.GetPageTree()->BuildIndex();
    for (int i = 0; i < document.GetOCGCount(); ++i)
        document.IsContentVisible(document.GetOCG(i)->GetObject());
    document.ApplyUsageApplication(0);
    document.GetFieldCount();
    document.GetParentTree(0);
    PDF::CObjectPtr pNames = document.GetCatalog()["Names"];
    if (!pNames.IsNull()) {
        PDF::FindNameTreeEntry(pNames["Dests"], PDF::CString("x"));
        PDF::FindNameTreeEntry(pNames["EmbeddedFiles"], PDF::CString("x"));
    }
    int nKey = 0;
    PDF::FindNumberTreeEntry(document.GetCatalog()["PageLabels"], 1, nKey);
    document.PrepareSave();
    return 0;
}
