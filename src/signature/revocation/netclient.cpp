/*
 * Supplies the plumbing that the revocation clients have in common: time-outs, cache keys, request
 * and proxy URIs, one POST exchange and the decoding of what comes back. A session posts first and
 * then hands out the body through GetResponseStream, which reads from the response the last Post
 * stored. DecodeRevocationStream turns such a stream, or a cache entry, into a value tree, and
 * GetUniversalElement picks elements out of it. Apart from the session's response, the shared
 * state is the table of time-outs, held in atomics so that threads can set and read them.
 */
#include "signature/revocation/netclient.h"

#include <atomic>
#include <iterator>
#include <cstring>
#include <string>

#include "base/trace.h"
#include "signature/asn1/message.h"
#include "signature/revocation/crl.h"
#include "signature/revocation/ocsp.h"
#include "signature/revocation/tsp.h"

namespace SIG {

namespace {

// Looks for the scheme and colon only, without the slashes, and is case-sensitive.
bool HasHttpScheme(const char* url) {
    return std::strncmp(url, "http:", 5) == 0 || std::strncmp(url, "https:", 6) == 0;
}

bool IsKeyChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
}

// Both tables are indexed by the value of ERevocationClient, so their order must follow the
// enumeration. In g_timeouts 0 means not set.
constexpr int kDefaultTimeouts[] = {kTSPTimeoutSeconds, kOCSPTimeoutSeconds, kCRLTimeoutSeconds};
std::atomic<int> g_timeouts[] = {0, 0, 0};

} // namespace

int GetRevocationTimeout(ERevocationClient client) {
    const auto i = static_cast<std::size_t>(client);
    // The index is unsigned, so a negative enumeration value becomes a huge one and fails this
    // test as well.
    if (i >= std::size(kDefaultTimeouts))
        return 0;
    const int set = g_timeouts[i].load();
    return set > 0 ? set : kDefaultTimeouts[i];
}

void SetRevocationTimeout(ERevocationClient client, int seconds) {
    const auto i = static_cast<std::size_t>(client);
    if (i < std::size(kDefaultTimeouts))
        g_timeouts[i] = seconds > 0 ? seconds : 0;
}

bool MakeRevocationCacheKey(const char* url, const char* suffix, std::size_t bufferSize,
                            BSE::CBasicString<char>& key) {
    key.Clear();
    if (url == nullptr || *url == '\0')
        return false;
    // A key never holds user information: such a URL is not cached at all.
    BSE::CUriReference uri(HasHttpScheme(url) ? url : (std::string("http://") + url).c_str());
    // The scheme is put in front for parsing only, so that user information is also found in a URL
    // written without one.
    if (uri.m_hasAuthority && uri.m_authority.m_userInfo.GetLength() > 0)
        return false;
    const std::size_t urlLength = std::strlen(url);
    const std::size_t suffixLength = suffix ? std::strlen(suffix) : 0;
    // The one extra byte is the terminator. With a buffer of 1024 and the suffix ".der", a URL of
    // 1019 characters still fits and one of 1020 does not.
    if (urlLength + suffixLength + 1 > bufferSize)
        return false;
    std::string text;
    text.reserve(urlLength + suffixLength);
    for (std::size_t i = 0; i < urlLength; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        // For example "a/b-c.crl" becomes "a_b_c.crl". Distinct URLs can thus end in the same key,
        // so a reader of the cache has to check that an entry fits its request.
        text.push_back(IsKeyChar(c) ? static_cast<char>(c) : '_');
    }
    if (suffix)
        text.append(suffix);
    key = text.c_str();
    return true;
}

BSE::CUriReference MakeRequestURI(const char* url, const char* credentials) {
    std::string text(url ? url : "");
    if (!HasHttpScheme(text.c_str()))
        text.insert(0, "http://");
    BSE::CUriReference uri(text.c_str());
    // Given credentials replace user information already in the URL; without them it stays as it
    // was. The URI is composed anew so that its text agrees with the changed authority.
    if (credentials != nullptr && *credentials != '\0' && uri.m_hasAuthority) {
        BSE::CUriAuthority authority(uri.m_authority.m_host.GetData(), uri.m_authority.m_port, credentials);
        uri.m_authority = authority;
        uri.Compose();
    }
    return uri;
}

BSE::CBasicString<char> MakeDisplayURL(const BSE::CUriReference& uri) {
    // Works on a copy, since the caller's URI still needs its user information for the request.
    // The authority is composed before the URI that contains it.
    BSE::CUriReference shown(uri);
    shown.m_authority.m_userInfo.Clear();
    shown.m_authority.Compose();
    shown.Compose();
    return shown.m_text;
}

bool MakeProxyURI(const char* proxyURL, const char* proxyCredentials, BSE::CUriReference& proxy) {
    if (proxyURL == nullptr || *proxyURL == '\0')
        return false;
    proxy = MakeRequestURI(proxyURL, proxyCredentials);
    return true;
}

CRevocationHttpSession::CRevocationHttpSession(const BSE::CUriReference* proxy, int timeoutSeconds,
                                               const char* traceCategory)
    : m_client(proxy, timeoutSeconds), m_szTraceCategory(traceCategory) {}

bool CRevocationHttpSession::Post(const BSE::CUriReference& target, const char* contentType,
                                  const unsigned char* data, std::size_t length, const char* extraName,
                                  const char* extraValue) {
    BSE::CHttpRequest request(BSE::CHttpRequest::ePost, target);
    request.m_iVersion = 1100;
    request.SetField("Content-Type", contentType);
    request.SetField("Cache-Control", "no-cache");
    request.SetField("Pragma", "no-cache");
    if (extraName != nullptr && extraValue != nullptr)
        request.SetField(extraName, extraValue);
    request.m_pBody = new BSE::CMemoryStream(data, length);
    // With no redirects allowed, the request goes to the given target alone.
    m_client.SetMaxRedirects(0);
    return m_client.Execute(request, m_response);
}

// An error status is only traced and its body is still returned; a caller that cares about the
// status has to ask GetStatus.
BSE::CObjectPtr<BSE::CMemoryStream> CRevocationHttpSession::GetResponseStream() {
    if (m_response.m_iStatus < 200 || m_response.m_iStatus > 299)
        BSE_TRACE("E", m_szTraceCategory, "Server returned HTTP error code %d.", static_cast<int>(m_response.m_iStatus));
    BSE::IBasicStream<unsigned char>* body = m_response.m_pBody.Get();
    if (body == nullptr)
        return nullptr;
    BSE::CObjectPtr<BSE::CMemoryStream> stream(new BSE::CMemoryStream(0, 8192));
    unsigned char buffer[8192];
    std::int64_t total = 0;
    for (;;) {
        const std::ptrdiff_t got = body->ReadEx(buffer, sizeof buffer);
        if (got < 0)
            return nullptr;
        if (got == 0)
            break;
        total += got;
        // The total is tested before the chunk is written. Exactly 1048576 bytes pass and one more
        // gives null, so a cut-off body is never returned.
        if (total > kMaxRevocationResponseBytes) {
            BSE_TRACE("E", m_szTraceCategory, "Response body exceeds %lld bytes.",
                      static_cast<long long>(kMaxRevocationResponseBytes));
            return nullptr;
        }
        if (stream->Write(buffer, static_cast<std::size_t>(got)) != static_cast<std::size_t>(got))
            return nullptr;
    }
    if (total == 0)
        return nullptr;
    // Writing left the position at the end; the reader has to begin at the first byte.
    stream->Reset();
    return stream;
}

CDataValuePtr DecodeRevocationStream(BSE::IBasicStream<unsigned char>* stream) {
    if (stream == nullptr)
        return CDataValuePtr();
    CMessage message;
    if (!message.Read(stream))
        return CDataValuePtr();
    CDataValuePtr result;
    // Attach takes over the reference that decoding returns instead of adding a second one.
    result.Attach(DecodeMessage(message));
    return result;
}

std::string NarrowText(const unsigned short* text) {
    std::string out;
    // Works on single 16-bit units: U+00E9 becomes the byte E9, U+20AC one '?', and a surrogate
    // pair two.
    for (; text != nullptr && *text != 0; ++text)
        out.push_back(*text < 0x100 ? static_cast<char>(*text) : '?');
    return out;
}

CDataValue* GetUniversalElement(const CDataValue* value, int index, int tag) {
    if (value == nullptr || index < 0 || index >= value->GetCount())
        return nullptr;
    CDataValue* element = value->GetAt(index);
    if (element == nullptr || element->GetTag() != tag)
        return nullptr;
    // Tag numbers repeat across classes: a context-specific [2] also reports tag 2, like an
    // INTEGER. The class bits 0xC0 must be zero for the universal class; values of other types are
    // matched by number alone.
    if (const auto* string = dynamic_cast<const CStringValue*>(element))
        if ((string->GetFlags() & 0xC0) != 0)
            return nullptr;
    if (const auto* structure = dynamic_cast<const CStructValue*>(element))
        if ((structure->GetFlags() & 0xC0) != 0)
            return nullptr;
    return element;
}

} // namespace SIG
