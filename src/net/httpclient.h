// The HTTP/1.1 client of the signing side: one kept connection (TCP or TLS) at a time,
// proxies (tunnelling with CONNECT for https targets), Basic credentials from the URLs'
// user information, and downloads that follow redirects or read by byte ranges.
//
// Credentials never leave their place: the Authorization value goes only to the server whose
// URL carried it (a redirect keeps it only for the same scheme, host and port), the
// Proxy-Authorization value only to the proxy (on CONNECT and on absolute-form requests,
// never inside a tunnel), and request lines and traces carry no user information.
#pragma once

#include <cstdint>

#include "base/bitvector.h"
#include "base/map.h"
#include "base/messagecodes.h"
#include "base/object.h"
#include "base/string.h"
#include "net/httpmessage.h"
#include "net/ssl.h"
#include "net/tcpstream.h"
#include "net/uri.h"
#include "streams/filter.h"

namespace BSE {

// "Too many HTTP redirections."
constexpr std::uint32_t kHttpRedirectError = MSG::kTooManyHTTPRedirections;

class CHttpClient {
public:
    // A proxy URI or null; the read time-out in seconds (negative: none).
    CHttpClient(const CUriReference* proxy, int timeoutSeconds);
    // Copies every setting and shares the TLS context and the connection.
    CHttpClient(const CHttpClient& other);
    CHttpClient& operator=(const CHttpClient&) = delete;
    ~CHttpClient();

    // The scheme must be "http" or "https"; user information becomes the Proxy-Authorization
    // value. Null removes the proxy. False (the earlier proxy kept) for another scheme.
    bool SetProxy(const CUriReference* proxy);
    void SetServer(const CUriAuthority& server);
    void SetHttps(bool https);
    void SetTlsContext(CSslContext* context);
    void SetTimeout(int seconds);
    void SetAcceptDeflate(bool accept) { m_bAcceptDeflate = accept ? 1 : 0; }
    void SetMaxRedirects(int count) { m_iMaxRedirects = count; }
    CSslContext* GetTlsContext() const { return m_pTlsContext.Get(); }
    INetworkStream* GetConnection() const { return m_pConnection.Get(); }

    // Lets go of the reader and the connection; with closeSocket the connection is closed
    // now, else when its last holder (a response body) lets go. True when nothing failed.
    bool CloseConnection(bool closeSocket);
    bool Disconnect() { return CloseConnection(true); }
    bool ConnectTo(const CUriAuthority& server, bool https);
    bool ConnectToServer(const CUriAuthority& server, bool https) { return ConnectTo(server, https); }
    // Opens or reuses the connection to the current server.
    bool Connect();
    // One exchange; true when a response was read, whatever its status.
    bool Execute(CHttpRequest& request, CHttpResponse& response);

    // Downloads a resource, following redirects: the response body, or the caller's stream
    // filled with it; with a stream and a block size (not -1) a range-request stream when the
    // server allows byte ranges and the resource is at least two blocks long. Null on failure.
    static IBasicStream<unsigned char>* OpenStream(CHttpClient& client, const CUriReference& uri,
                                                   const CStringMap<char>* fields, IBasicStream<unsigned char>* stream,
                                                   std::int64_t blockSize);

    std::int32_t m_iTimeout;
    std::int32_t m_bAcceptDeflate = 0;
    std::int32_t m_iMaxRedirects = 10;
    bool m_bUseProxy = false;
    CObjectPtr<CSslContext> m_pTlsContext;
    CUriAuthority m_Server;
    CUriAuthority m_Host;
    CBasicString<char> m_strAuthorization;
    bool m_bHttps = false;
    CUriAuthority m_Proxy;
    CBasicString<char> m_strProxyAuthorization;
    bool m_bProxyHttps = false;
    CObjectPtr<INetworkStream> m_pConnection;
    CObjectPtr<CTCPInputStream> m_pReader;

private:
    // Drops the connection without closing the socket, keeping the last error.
    void DropConnection();
    bool Dial();
    bool OpenTunnel();
    // Wraps the connection in a TLS filter to the peer (and a new reader over it).
    bool StartTls(const char* peerName);
};

// A seekable read-only stream over a remote resource, fetched by byte ranges in blocks when a
// reader first touches them and kept in a local stream.
class CHttpRangeRequestStream : public CFilter {
public:
    CHttpRangeRequestStream(const CHttpClient& client, const CUriReference& uri, std::int64_t length,
                            IBasicStream<unsigned char>* local, std::int64_t blockSize,
                            const CStringMap<char>* fields);

    // The opener of range-request streams (CHttpClient::OpenStream).
    static IBasicStream<unsigned char>* Open(CHttpClient& client, const CUriReference& uri,
                                             const CStringMap<char>* fields, IBasicStream<unsigned char>* stream,
                                             std::int64_t blockSize) {
        return CHttpClient::OpenStream(client, uri, fields, stream, blockSize);
    }

    std::int64_t GetLength() override { return m_nLength; }
    bool IsReReadable() override { return true; }
    // Fills the buffer across blocks.
    std::size_t Read(unsigned char* buffer, std::size_t n) override;
    // At most the rest of the current block: the count, 0 at the end, -1 on an error.
    std::ptrdiff_t ReadEx(unsigned char* buffer, std::size_t n) override;
    // Refused (traced).
    std::size_t Write(const unsigned char* data, std::size_t n) override;

    int GetLoadedBlockCount() const { return m_nLoaded; }
    bool IsBlockLoaded(std::int64_t block) const { return m_loaded.GetBit(static_cast<std::size_t>(block)); }

protected:
    ~CHttpRangeRequestStream() override = default;

private:
    bool LoadBlock(std::int64_t block);

    CHttpClient m_client;
    CUriReference m_uri;
    CStringMap<char> m_fields;
    std::int64_t m_nBlockSize;
    std::int64_t m_nBlocks;
    CBitVector m_loaded;
    int m_nLoaded = 0;
};

} // namespace BSE
