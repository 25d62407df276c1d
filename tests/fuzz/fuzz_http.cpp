// Feeds arbitrary bytes to the HTTP message reader (as a response and as a request, bodies
// read to their end) and to the chunked decoder, each from a memory stream.
// fuzz-libs: net
#include <cstdint>
#include <cstring>

#include "base/object.h"
#include "net/chunked.h"
#include "net/httpmessage.h"
#include "base/limits.h"
#include "net/tcpstream.h"
#include "streams/memorystream.h"

namespace {

void Drain(BSE::IBasicStream<unsigned char>* body) {
    if (body == nullptr)
        return;
    unsigned char buffer[4096];
    while (body->ReadEx(buffer, sizeof buffer) > 0) {
    }
}

BSE::CObjectPtr<BSE::CTCPInputStream> Reader(const uint8_t* data, size_t size) {
    return BSE::CObjectPtr<BSE::CTCPInputStream>(new BSE::CTCPInputStream(new BSE::CMemoryStream(data, size)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BSE::CNetLimitGuard inflated(BSE::ENetLimit::InflatedBytes, 1 << 20);
    BSE::CNetLimitGuard body(BSE::ENetLimit::BodyBytes, 1 << 20);
    {
        BSE::CHttpResponse response;
        if (response.Read(Reader(data, size).Get(), true))
            Drain(response.m_pBody.Get());
    }
    {
        BSE::CHttpRequest request;
        if (request.Read(Reader(data, size).Get(), true))
            Drain(request.m_pBody.Get());
    }
    {
        BSE::CObjectPtr<BSE::CChunkedDecodeFilter> decoder(new BSE::CChunkedDecodeFilter(Reader(data, size).Get(), nullptr));
        Drain(decoder.Get());
    }
    return 0;
}
