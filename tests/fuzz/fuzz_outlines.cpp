// Opens the input as a document, walks its whole outline tree through the outline model
// (children, counts, titles, destinations) and moves its first item,
// and replaces the device spaces of every colour-space array among its first objects.
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_outlines -max_total_time=120.
// fuzz-libs: pdf_creator
#include <cstddef>
#include <cstdint>

#include "fuzz_decode_util.h"
#include "pdf/creator/creator.h"

namespace {

void Walk(PDF::COutline* p, int nDepth) {
    if (nDepth > PDF::kMaxOutlineDepth + 1)
        __builtin_trap();
    p->GetCount();
    for (const auto& child : p->GetChildren()) {
        child->GetTitle().GetUnicode();
        child->GetDestinationEntry();
        Walk(child.Get(), nDepth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BSE::CLimitGuard memory(BSE::ELimit::DecoderMemory, 64 << 20);
    BSE::CLimitGuard decoded(BSE::ELimit::DecodedBytes, 16 << 20);
    fuzzdecode::CSilentHandler handler;
    PDF::CCreator document(&handler);
    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(data, size));
    if (!document.Open(in, PDF::CTextString(), false))
        return 0;
    if (PDF::COutline* pRoot = document.GetOutlines()) {
        Walk(pRoot, 0);
        if (PDF::COutlineItem* pFirst = pRoot->GetFirstChild()) {
            pFirst->SetOpen(!pFirst->IsOpen());
            pRoot->RemoveChild(0);
            pRoot->AppendChild(pFirst);
        }
        pRoot->GetCount();
    }
    for (int n = 1; n <= 100; ++n) {
        PDF::CObjectPtr p = document.GetFile()->GetObject(n, 0);
        if (!p.IsNull() && p->IsArray())
            document.ReplaceDeviceColorSpaces(p);
    }
    return 0;
}
