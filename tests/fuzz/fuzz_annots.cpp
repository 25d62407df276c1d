// Opens the input from memory, reads every page's annotations back, then copies the pages
// with their annotations re-added and their form fields joined into a memory output (the
// field tree's fix-up and the /AcroForm run at close).
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_annots -max_total_time=120 CORPUS.
// fuzz-libs: linearizer streams base
#include <cstddef>
#include <cstdint>
#include <memory>

#include "linearizer/pdannot.h"
#include "linearizer/pdform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PDAnnotCopyInput input;
    input.m_allowVersion2 = true;
    if (!input.OpenBuffer(data, static_cast<std::int64_t>(size), false, ""))
        return 0;
    const int count = input.PageCount();
    for (int i = 0; i < count && i < 64; ++i) {
        PDAnnotIterator it(input.FindPage(i), &input);
        while (PDAnnotData* d = it.Next()) {
            std::unique_ptr<PDAnnotData> owned(d);
            if (PDAction* a = d->GetAction(); a != nullptr)
                a->GetText();
        }
    }
    PDFOutput output;
    if (output.OpenOutputBuffer() > 0 && input.CopyPages(&output, 1, count < 64 ? count : 64))
        CopyFormResources(input, output, nullptr);
    output.Close();
    return 0;
}
