// Opens the input from memory with the linearized writer's PDF layer, loads every object the
// cross-reference tables list, decodes every stream, walks the page tree and reads each page's
// content into operations.
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_linearizer -max_total_time=120 CORPUS.
// fuzz-libs: linearizer streams base
#include <cstddef>
#include <cstdint>
#include <memory>

#include "linearizer/pdattrscan.h"
#include "linearizer/pdfile.h"
#include "linearizer/pdstream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PDLInput file;
    file.m_allowVersion2 = true;
    if (!file.OpenBuffer(data, static_cast<std::int64_t>(size), false, ""))
        return 0;
    for (const std::int64_t n : file.EntryNumbers()) {
        std::unique_ptr<PDObj> obj(file.LoadObject(n));
        if (obj == nullptr || !obj->Value()->HasStream())
            continue;
        PDStream s;
        s.Decode(obj->Value(), &file);
    }
    file.ReadPageTree();
    for (int i = 0; i < file.PageList().Count() && i < 64; ++i) {
        std::unique_ptr<PDObj> page(file.LoadObject(file.PageList()[i]));
        PDPageContentReader content(&file, page.get());
        PDStreamTokenReader reader(content.Text());
        for (int k = 0; k < 100000; ++k) {
            std::unique_ptr<PDStreamToken> op(reader.ReadOperation());
            if (op == nullptr)
                break;
        }
        file.GetResources(page.get(), false);
    }
    return 0;
}
