// Runs the default-appearance parser over the input as a DA string; the answer must always
// name a standard font.
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_daparser -max_total_time=120 SEEDS, where
// SEEDS holds one file per DA string of the test corpus, e.g. made by
//   grep -raoh '/DA *([^)]*)' $PDFA_SHARED_DIR/corpus | sed 's/^[^(]*(//; s/)$//' | split -l 1 - SEEDS/da
// fuzz-libs: annotations pdf_content images_object text_fonts pdf_document colour pdf_objects streams base
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "annotations/daparser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    PDF::CDAParser parser(nullptr, reinterpret_cast<const char*>(data), static_cast<int>(size));
    parser.Parse();
    if (parser.GetStandardFont() == nullptr)
        std::abort();
    return 0;
}
