// Feeds arbitrary text to the URL and URI parsers (parse, compose, normalise, resolve,
// percent-decoding) and arbitrary bytes to the simple HTTP response reader as the server's
// answer.
// fuzz-libs: net
#include <cstdint>
#include <cstring>
#include <string>

#include "base/object.h"
#include "net/http.h"
#include "base/limits.h"
#include "net/uri.h"
#include "streams/memorystream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* c = text.c_str();

    BSE::CURL url(c);
    url.GetURL();
    (void)BSE::RemoveUserInfo(c);

    BSE::CUriReference reference(c);
    reference.Compose();
    (void)reference.m_authority.GetHostType();
    BSE::CUriReference resolved(reference);
    resolved.Resolve(BSE::CUriReference("http://h/a/b/c?q"));
    BSE::CUriReference relative("../z");
    relative.Resolve(reference);
    reference.Normalize(80, true);

    char decoded[256];
    BSE::PercentDecode(decoded, sizeof decoded, c, text.size());
    char encoded[1024];
    BSE::PercentEncode(encoded, sizeof encoded, c, text.size() < 300 ? text.size() : 300, BSE::IsQueryChar);
    BSE::CUriQuery query(c);
    query.Format(encoded, sizeof encoded);

    BSE::CNetLimitGuard body(BSE::ENetLimit::BodyBytes, 1 << 20);
    BSE::CObjectPtr<BSE::CMemoryStream> peer(new BSE::CMemoryStream(data, size));
    std::int32_t status = 0;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> response(BSE::CHTTP::ReadResponseFrom(peer.Get(), &status));
    if (response) {
        unsigned char buffer[4096];
        while (response->Read(buffer, sizeof buffer) > 0) {
        }
    }
    return 0;
}
