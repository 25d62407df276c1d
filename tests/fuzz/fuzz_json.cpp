// Reads the input as UTF-8 JSON text, writes the value, reads the written text again: it must
// read (or refuse only a number beyond the reader's range) and write to the same text.
// fuzz-libs: signature_json streams base
#include <cstdint>
#include <cstring>
#include <string>

#include "signature/json/json.h"
#include "streams/memorystream.h"
#include "streams/textstream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BSE::CObjectPtr<BSE::CMemoryStream> bytes(new BSE::CMemoryStream(data, size));
    BSE::CObjectPtr<BSE::CTextInputStream> in(new BSE::CTextInputStream(bytes, BSE::eEncodingUtf8));
    JSON::CValue value;
    try {
        value = JSON::CValue::Parse(in.Get());
    } catch (JSON::CError* e) {
        delete e;
        return 0;
    }
    const std::size_t n = value.Serialize(nullptr, 0);
    std::basic_string<unsigned short> text(n, 0);
    if (value.Serialize(text.data(), n) != n || text[n - 1] != 0)
        __builtin_trap();
    {
        BSE::CObjectPtr<BSE::CMemoryStream> sink(new BSE::CMemoryStream());
        BSE::CObjectPtr<BSE::CTextOutputStream> out(new BSE::CTextOutputStream(sink, BSE::eEncodingLocal));
        value.Serialize(out.Get());
    }
    try {
        JSON::CValue again = JSON::CValue::Parse(text.c_str());
        const std::size_t m = again.Serialize(nullptr, 0);
        std::basic_string<unsigned short> second(m, 0);
        again.Serialize(second.data(), m);
        if (second != text)
            __builtin_trap();
    } catch (JSON::CError* e) {
        unsigned short message[64];
        const bool range = e->GetMessage(message, 64) > 0 && message[0] == 'N' && message[1] == 'u';
        delete e;
        if (!range)
            __builtin_trap();
    }
    return 0;
}
