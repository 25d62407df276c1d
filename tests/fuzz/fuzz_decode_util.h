// Shared driver of the decoder fuzz targets: decodes the input to its end, then
// again after Reset, and aborts when the two readings differ or a bound breaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "base/errorcontext.h"
#include "base/limits.h"
#include "streams/memorystream.h"
#include "streams/stream.h"

namespace fuzzdecode {

using Stream = BSE::IBasicStream<unsigned char>;

// Takes every error and drops it.
class CSilentHandler : public BSE::CErrorHandler {
public:
    CSilentHandler() { SetThreshold(0); }
    void OnReport(uint32_t, va_list) override {}
    bool OnHandleError(BSE::IError*) override { return false; }
};

inline std::vector<unsigned char> ReadAll(Stream* s, std::size_t chunk) {
    std::vector<unsigned char> out;
    std::vector<unsigned char> buffer(chunk);
    for (;;) {
        const std::ptrdiff_t got = s->ReadEx(buffer.data(), chunk);
        if (got <= 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    return out;
}

// make builds the decoder over the inner stream, reporting to the handler.
inline void Run(const uint8_t* data, size_t size,
                const std::function<Stream*(Stream*, BSE::IErrorContext*)>& make) {
    // Keep each run small: a decoder may expand its input a thousandfold.
    BSE::CLimitGuard limit(BSE::ELimit::DecodedBytes, 1 << 22);
    CSilentHandler handler;
    BSE::CObjectPtr<BSE::CMemoryStream> input(new BSE::CMemoryStream(data, size));
    BSE::CObjectPtr<Stream> decoder(make(input, &handler));
    if (!decoder->IsValid())
        return;
    const std::size_t chunk = size > 0 ? 1 + data[0] % 200 : 1;
    const std::vector<unsigned char> first = ReadAll(decoder, chunk);
    if (first.size() > (1u << 22))
        std::abort();
    if (!decoder->Reset())
        return;
    const std::vector<unsigned char> second = ReadAll(decoder, 4096);
    if (first != second)
        std::abort();
}

} // namespace fuzzdecode
