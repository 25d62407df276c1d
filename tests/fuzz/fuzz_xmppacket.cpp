// Reads a packet strictly and leniently, writes it, reads it back, copies and compares.
#include <cstddef>
#include <cstdint>
#include "streams/memorystream.h"
#include "xmp/xmppacket.h"
#include "xmp/xmpcopier.h"
#include "xmp/xmpcompare.h"
// Parses the input leniently and then strictly, and sends each packet that results through write,
// reparse, copy and compare, with one silent handler shared by all the steps. The reparse must
// succeed, while the result of the comparison is ignored.
class CQuiet : public BSE::CErrorHandler {
public:
    CQuiet() { SetThreshold(0); }
    void OnReport(uint32_t, va_list) override {}
    bool OnHandleError(BSE::IError*) override { return false; }
};
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CQuiet handler;
    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(data, size));
    for (bool strict : {false, true}) {
        // Both rounds read the same stream, so without the rewind the second would start where the
        // first stopped.
        in->Reset();
        XMP::CPacketParser parser;
        BSE::CObjectPtr<XMP::CPacket> packet = parser.Parse(in, 0, strict ? 1 : 4, strict, nullptr, nullptr, &handler);
        if (!packet) continue;
        BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
        packet->Write(out);
        out->Reset();
        XMP::CPacketParser again;
        BSE::CObjectPtr<XMP::CPacket> back = again.Parse(out, 0, 4, false, nullptr, packet->GetMeta()->GetUriPool(), &handler);
        // Written output has to parse leniently even when the packet came from the strict round.
        if (!back) __builtin_trap();
        XMP::CCopier copier;
        BSE::CObjectPtr<XMP::CMeta> copy = copier.Copy(packet->GetMeta(), &handler);
        XMP::CCompare cmp(packet->GetMeta()->GetUriPool());
        cmp.Compare(copy, back->GetMeta());
    }
    return 0;
}
