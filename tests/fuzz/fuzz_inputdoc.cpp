// Opens the input from memory as an input document, looks up every page with its boxes,
// rotation, user unit and resources, looks up a named destination, and copies the pages with
// their named destinations into a memory output.
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_inputdoc -max_total_time=120 CORPUS.
// fuzz-libs: linearizer streams base
#include <cstddef>
#include <cstdint>

#include "linearizer/pdinputdoc.h"
#include "linearizer/pdoutputdoc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PDFInput input;
    input.m_allowVersion2 = true;
    if (!input.OpenBuffer(data, static_cast<std::int64_t>(size), false, ""))
        return 0;
    const int count = input.PageCount();
    for (int i = 0; i < count && i < 64; ++i) {
        PDPage* page = input.FindPage(i);
        if (page == nullptr)
            continue;
        float box[4] = {0, 0, 0, 0};
        page->GetMediaBox(box);
        page->GetCropBox(box);
        page->GetTrimBox(box);
        page->GetRotate();
        page->GetUserUnit();
        page->FindResources();
    }
    input.GetNamedDestPage("a");
    PDFOutput output;
    if (output.OpenOutputBuffer() > 0 && input.CopyPages(&output, 1, count < 64 ? count : 64))
        input.CopyNamedDests(&output);
    output.Close();
    return 0;
}
