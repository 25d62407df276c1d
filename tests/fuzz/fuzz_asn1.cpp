// Decodes the input, dumps it as XML, re-encodes it and decodes the encoding again: the second
// tree must encode to the same bytes as the first.
// fuzz-libs: signature_asn1
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "signature/asn1/encoder.h"
#include "signature/asn1/message.h"
#include "signature/asn1/xmldump.h"
#include "streams/memorystream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SIG::CMessage message(data, size);
    SIG::CDataValuePtr value;
    value.Attach(SIG::DecodeMessage(message));
    if (!value)
        return 0;
    {
        BSE::CObjectPtr<BSE::CMemoryStream> out = new BSE::CMemoryStream();
        SIG::CToXMLConverter converter(out);
        value->Accept(converter);
    }
    SIG::CMessage first;
    if (!SIG::EncodeMessage(first, value))
        std::abort(); // every decoded tree encodes
    SIG::CMessage copy(first.GetData(), first.GetLength());
    SIG::CDataValuePtr again;
    again.Attach(SIG::DecodeMessage(copy));
    if (!again || !copy.IsDER())
        std::abort();
    SIG::CMessage second;
    if (!SIG::EncodeMessage(second, again) || second.GetLength() != first.GetLength() ||
        std::memcmp(second.GetData(), first.GetData(), static_cast<size_t>(first.GetLength())) != 0)
        std::abort();
    return 0;
}
