// What the network clients of the revocation layer share: cache keys built from URLs, the
// target and proxy URIs with credentials, one HTTP POST exchange with a bounded body, and the
// decoding of a body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/object.h"
#include "base/string.h"
#include "net/httpclient.h"
#include "net/httpmessage.h"
#include "net/uri.h"
#include "signature/asn1/values.h"
#include "streams/memorystream.h"

namespace SIG {

// Cache entries older than this many seconds are not used.
constexpr std::int64_t kRevocationCacheMaxAge = 86400;
// The buffer of a cache key (sanitised URL, suffix and terminator).
constexpr std::size_t kCacheKeyBufferSize = 1024;
// The largest response body a client reads; a longer body is refused.
constexpr std::int64_t kMaxRevocationResponseBytes = std::int64_t(1) << 20;

// The clients whose read time-out is a setting.
enum class ERevocationClient { TimeStamp = 0, OCSP = 1, CRL = 2 };
// The read time-out of a client in seconds: its default (kTSPTimeoutSeconds,
// kOCSPTimeoutSeconds, kCRLTimeoutSeconds) unless set; a value of 0 or less restores it.
int GetRevocationTimeout(ERevocationClient client);
void SetRevocationTimeout(ERevocationClient client, int seconds);

// The cache key of a URL: letters, digits and full stops kept, every other byte an
// underscore, then the suffix. False (no key: the cache is skipped) when the URL carries user
// information or the key does not fit the buffer of that size.
bool MakeRevocationCacheKey(const char* url, const char* suffix, std::size_t bufferSize,
                            BSE::CBasicString<char>& key);

// "http://" put in front of a text without "http:" or "https:", parsed; with credentials
// (user:password) the authority is rebuilt with them as user information.
BSE::CUriReference MakeRequestURI(const char* url, const char* credentials);

// The URI's text without user information, for trace lines.
BSE::CBasicString<char> MakeDisplayURL(const BSE::CUriReference& uri);

// One HTTP client and response for the exchanges of one call.
class CRevocationHttpSession {
public:
    CRevocationHttpSession(const BSE::CUriReference* proxy, int timeoutSeconds, const char* traceCategory);
    virtual ~CRevocationHttpSession() = default;
    CRevocationHttpSession(const CRevocationHttpSession&) = delete;
    CRevocationHttpSession& operator=(const CRevocationHttpSession&) = delete;

    // One POST of the bytes; true when a response was read, whatever its status.
    bool Post(const BSE::CUriReference& target, const char* contentType, const unsigned char* data,
              std::size_t length, const char* extraName = nullptr, const char* extraValue = nullptr);
    // The body of the last response (at most kMaxRevocationResponseBytes) as a new memory
    // stream at its start, or null (no body, a failed read, a body over the limit).
    BSE::CObjectPtr<BSE::CMemoryStream> GetResponseStream();
    int GetStatus() const { return m_response.m_iStatus; }

protected:
    BSE::CHttpClient m_client;
    BSE::CHttpResponse m_response;
    const char* m_szTraceCategory;
};

// The proxy URI for a proxy URL and credentials (both may be null); false without a proxy.
bool MakeProxyURI(const char* proxyURL, const char* proxyCredentials, BSE::CUriReference& proxy);

// Reads the whole stream and decodes it (a new reference), or null.
CDataValuePtr DecodeRevocationStream(BSE::IBasicStream<unsigned char>* stream);

// A UTF-16 text in 8 bits (characters above U+00FF become '?'); empty for null.
std::string NarrowText(const unsigned short* text);

// Element i of a value when it has the tag (and, for tag 2, the universal class), or null.
CDataValue* GetUniversalElement(const CDataValue* value, int index, int tag);

} // namespace SIG
