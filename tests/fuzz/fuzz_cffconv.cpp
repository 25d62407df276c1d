// Reads the input as a CFF font set, exports font 0 as Type 1 with PFM metrics and
// writes the PFB, imports that Type 1 record back as CFF, makes the font set CID-keyed
// and writes it.
// fuzz-libs: fonts_cffconv
#include <cstddef>
#include <cstdint>

#include "base/object.h"
#include "fonts/cff/cff.h"
#include "fonts/cffconv/converters.h"
#include "fonts/type1/pfm.h"
#include "streams/bufferedstream.h"
#include "base/limits.h"
#include "streams/memorystream.h"

namespace {

void Discard(CFF::CCFF& cff) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream());
    BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(memory.Get(), true));
    cff.Write(out.Get());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BSE::CLimitGuard guard(BSE::ELimit::DecoderMemory, 64 << 20);
    BSE::CObjectPtr<BSE::CMemoryStream> input(new BSE::CMemoryStream(data, size));
    CFF::CCFF cff;
    {
        BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(input.Get(), true));
        if (!cff.Read(in.Get(), false) || cff.GetFont(0) == nullptr)
            return 0;
    }
    PFB::CPFB type1;
    PFM::CPFM pfm;
    CFF::ExportType1(*cff.GetFont(0), type1, pfm);
    {
        BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream());
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(memory.Get(), true));
        type1.Write(out.Get(), true);
    }
    if (type1.m_szRegistry == nullptr) {
        CFF::CCFF imported;
        CFF::ImportType1(imported, type1);
        Discard(imported);
    }
    CFF::ConvertToCIDFont(cff);
    Discard(cff);
    return 0;
}
