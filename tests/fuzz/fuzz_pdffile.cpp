// Opens the input as a PDF file (normally and in strict mode), loads every object of the
// cross-reference table and decodes every stream, within the decoder limits.
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_pdffile -max_total_time=120.
#include <cstddef>
#include <cstdint>

#include "fuzz_decode_util.h"
#include "pdf/objects/compliance.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/streamdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BSE::CLimitGuard memory(BSE::ELimit::DecoderMemory, 64 << 20);
    BSE::CLimitGuard decoded(BSE::ELimit::DecodedBytes, 16 << 20);
    for (bool strict : {false, true}) {
        fuzzdecode::CSilentHandler handler;
        PDF::CFileImpl file(&handler);
        if (strict)
            file.SetCompliance(PDF::FindCompliance("pdfa-2b"), true);
        BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(data, size));
        if (!file.Open(in))
            continue;
        if (file.IsEncrypted())
            file.Authenticate("");
        PDF::CXRefTable& table = file.GetMainTable();
        const int count = table.GetSize() < 2000 ? table.GetSize() : 2000;
        for (int n = 1; n < count; ++n) {
            const PDF::CXRefEntry& e = table.GetEntry(n);
            if (e.m_nType == PDF::eXRefFree)
                continue;
            PDF::CObjectPtr object = file.GetObject(n, e.m_nType == PDF::eXRefInUse ? e.m_nSecond : 0);
            if (object.IsNull() || !object->IsStream())
                continue;
            BSE::CObjectPtr<PDF::IByteStream> stream(PDF::GetDecodedStream(object));
            if (!stream.IsNull())
                fuzzdecode::ReadAll(stream, 4096);
        }
    }
    return 0;
}
