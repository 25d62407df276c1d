// Opening an input that is a local file or an "http:" URL, the plain URL value and the
// small HTTP/1.1 client behind it.
//
// The small client speaks HTTP/1.1 over plain TCP, one request and response per object,
// and gathers the whole response body before the caller sees it: in memory below 10 MiB,
// else in a temporary file. Hostile servers are bounded by the limits of base/limits.h.
//
// Credentials that a URL carries go into the Authorization field only: URLs in errors,
// stream names and trace lines never hold user information.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/map.h"
#include "base/messagecodes.h"
#include "base/object.h"
#include "base/string.h"
#include "net/tcpstream.h"
#include "streams/file.h"
#include "streams/stream.h"

namespace BSE {

class IErrorContext;

// Error codes of the fetch.
constexpr std::uint32_t kHttpConnectError = MSG::kFailedToEstablishTCPConnectionTo;  // host, port
constexpr std::uint32_t kHttpNoResponse = MSG::kTCPFailedToSendErrorCode;    // url, code
constexpr std::uint32_t kHttpSendError = MSG::kFailedToSendHTTPRequestTo;     // verb, host, resource
constexpr std::uint32_t kHttpStatusError = MSG::kServerReturnedHTTPStatusCodeFor;   // url, code
constexpr std::uint32_t kHttpShortBody = MSG::kUnexpectedEndOfStreamOrInvalid;     // the body ends early or passes the limit
constexpr std::uint32_t kHttpChunkError = MSG::kErrorDecodingHTTPChunkedTransferEncoding;    // a bad chunk size line

// Bodies from this length on are gathered in a temporary file.
constexpr std::int64_t kHttpMemoryBodyLimit = 10 * 1024 * 1024;

// A plain http URL: host, port, resource and decoded user information.
class CURL {
public:
    // Null leaves everything empty (port 0).
    explicit CURL(const char* text);
    virtual ~CURL();
    CURL(const CURL&) = delete;
    CURL& operator=(const CURL&) = delete;

    // "http://" host resource (no port, no user information); empty without a host.
    const char* GetURL();

    std::int32_t m_iPort = 0;
    char* m_szHost = nullptr;
    char* m_szResource = nullptr;
    char* m_szUserInfo = nullptr;
    CBasicString<char> m_szUrl;
};

// The URL text with the user information (and its at sign) of its authority taken out.
std::string RemoveUserInfo(const char* url);

// True when the UTF-16 text begins with "http://" or "https://" (exact case).
bool IsHttpUrl(const unsigned short* text);
// The same test under the name the document layer uses.
inline bool HasHttpScheme(const unsigned short* text) {
    return IsHttpUrl(text);
}

// The inputs a pattern names: a web address (http:// or https://) once, else the local files
// the pattern's file finder lists (a folder with an optional last component "*.ext" or "*", or
// one file).
class CFileOrURLFinder {
public:
    // The error context stays with the caller: neither branch reports anything.
    CFileOrURLFinder(const char* pattern, IErrorContext* errorContext = nullptr);
    ~CFileOrURLFinder();
    CFileOrURLFinder(const CFileOrURLFinder&) = delete;
    CFileOrURLFinder& operator=(const CFileOrURLFinder&) = delete;

    bool HasMore() const;
    // Moves on: true for a URL not yet delivered; for files the file finder's answer (false
    // when there is no further entry).
    bool Next();
    // The current URL or file path; null when there is none.
    const char* GetPath() const;
    bool IsURL() const { return m_bURL; }

private:
    std::string m_pattern;
    bool m_bURL = false;
    bool m_bDelivered = false;
    std::unique_ptr<CFileFinder> m_pFinder;
};

// Base64 (RFC 4648, "=" padding) of a zero-terminated input, terminated; out must hold 4
// characters per started group of 3 bytes, plus 1.
void EncodeBase64(const char* in, char* out);

// The small client.
class CHTTP {
public:
    enum EKind { eGet = 2, ePost = 4, ePut = 5 };

    CHTTP();
    virtual ~CHTTP();
    CHTTP(const CHTTP&) = delete;
    CHTTP& operator=(const CHTTP&) = delete;

    // Sets Host, resolves (the proxy, when given) and connects to the first address that
    // answers; timeoutSeconds governs reads (negative: no limit).
    bool Connect(const char* host, std::int32_t port, const char* proxyHost, std::int32_t proxyPort,
                 int timeoutSeconds);
    bool SetHeader(const char* name, const char* value);
    bool RemoveHeader(const char* name);
    const char* GetHeader(const char* name) const { return m_headers.Lookup(name); }
    // "Basic " and the Base64 of the user information ("name:password").
    bool SetAuthorization(const char* userInfo);
    bool SetProxyAuthorization(const char* userInfo);
    // The request head; false for another kind or a header line over 255 bytes.
    bool FormatRequest(const char* resource, int kind, std::uint64_t contentLength, std::string& out);
    // GET, or a request with body bytes; a head over 1024 bytes is refused.
    bool SendRequest(const char* resource, int kind, const unsigned char* body, std::size_t length);
    // The body from a stream of known length, in pieces of at most 8192 bytes.
    bool SendRequestStream(const char* resource, int kind, IBasicStream<unsigned char>* body);
    // Reads the response: the status into *status (0 without a valid status line, 503 when
    // the peer closed without a byte) and the body as a new stream (count 0), or null.
    IBasicStream<unsigned char>* ReadResponse(std::int32_t* status);

    // The response reader over any byte stream (the connection of ReadResponse).
    static IBasicStream<unsigned char>* ReadResponseFrom(IBasicStream<unsigned char>* connection,
                                                         std::int32_t* status);

    CTCPStream* GetConnection() const { return m_pConnection.Get(); }

private:
    CObjectPtr<CTCPStream> m_pConnection;
    CStringMap<char> m_headers;
};

// Opens a path for reading: an "http:" path by one GET (the body as a stream named by its
// URL without credentials; failures reported to the context, the stream then invalid),
// any other path as a local file (read-only). A new stream (count 0).
IBasicStream<unsigned char>* OpenInputStream(const char* path, IErrorContext* errorContext);

} // namespace BSE
