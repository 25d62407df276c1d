/*
 * Sends HTTP requests over a connection that is kept between exchanges, directly or through an
 * http or https proxy, and opens a URL as a stream, either whole or in blocks fetched on demand.
 * OpenStream drives the loop: Execute points the client at the target's server, Connect reuses or
 * builds the connection, the response comes back through m_pReader, and CheckStatus decides
 * between success, redirect and error. For block access it hands over to CHttpRangeRequestStream,
 * which runs Execute on its own client and gathers the blocks in a local stream. Failures are told
 * through the last error, so cleanup on failure paths is guarded or ordered to keep it.
 */
#include "net/httpclient.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <openssl/crypto.h>

#include "base/lasterror.h"
#include "base/text.h"
#include "base/trace.h"
#include "net/http.h"
#include "net/httpline.h"
#include "net/lasterrorguard.h"
#include "net/tcpaddress.h"
#include "streams/memorystream.h"

namespace BSE {

namespace {

constexpr const char* kComponent = "HTTP";

// A null b compares like the empty string. The comparison is exact in case.
bool Equal(const CBasicString<char>& a, const char* b) {
    return std::strcmp(a.GetData(), b != nullptr ? b : "") == 0;
}

bool EqualNoCase(const char* a, const char* b) {
    return StrICmpLatin1(a, b) == 0;
}

// "Basic " and the Base64 form of the user information.
CBasicString<char> BasicCredentials(const CBasicString<char>& userInfo) {
    // Each started group of 3 bytes gives 4 characters, plus the terminator: 10 bytes need 12 / 3
    // * 4 + 1 = 17.
    std::vector<char> encoded((userInfo.GetLength() + 2) / 3 * 4 + 1);
    EncodeBase64(userInfo.GetData(), encoded.data());
    CBasicString<char> value("Basic ");
    value.Append(encoded.data());
    // The encoded credentials are as secret as the password.
    OPENSSL_cleanse(encoded.data(), encoded.size());
    return value;
}

// Removes the old value before storing the new one, so a field set here replaces whatever the
// caller supplied. A null value just removes the field.
void SetField(CHttpMessage& message, const char* name, const char* value) {
    std::free(message.m_Fields.Remove(name));
    if (value != nullptr)
        message.SetField(name, value);
}

// The port that a URI's authority reaches.
std::int32_t EffectivePort(const CUriReference& uri) {
    if (uri.m_authority.m_port != 0)
        return uri.m_authority.m_port;
    return EqualNoCase(uri.m_scheme.GetData(), "https") ? 443 : 80;
}

// Each extra field, taken out and stored anew.
void SetFields(CHttpMessage& message, const CStringMap<char>* fields) {
    for (int pos = fields != nullptr ? fields->GetStartPosition() : 0;
         fields != nullptr && pos < fields->GetEndPosition(); pos = fields->GetNextPosition(pos))
        SetField(message, fields->GetKeyAt(pos), fields->GetValueAt(pos));
}

CError* StatusError(const CUriReference& uri, std::int32_t status) {
    CError* error = new CError(kHttpStatusError);
    error->Add("url", RemoveUserInfo(uri.m_text.GetData()).c_str());
    error->Add("code", static_cast<int>(status));
    return error;
}

// Returns false so that a failing method can set its error and leave in one statement.
bool FailWith(std::uint32_t code) {
    SetLastError(new CError(code));
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// CHttpClient

CHttpClient::CHttpClient(const CUriReference* proxy, int timeoutSeconds) : m_iTimeout(timeoutSeconds) {
    SetProxy(proxy);
}

// Copies member by member, so a copy made while connected refers to the same connection and reader
// as its source. OpenStream relies on this when it passes its client to a range stream.
CHttpClient::CHttpClient(const CHttpClient& other) = default;

CHttpClient::~CHttpClient() {
    // Declared first, so it is destroyed last and covers both releases below. The reader goes
    // before the connection it was built on.
    const CKeepLastError keep;
    m_pReader = nullptr;
    m_pConnection = nullptr;
}

// Null turns the proxy off. Any real change drops the connection, since it leads to the old peer.
// A scheme other than http or https gives false with a null last error, and by then the connection
// is already gone while the former proxy settings stay.
bool CHttpClient::SetProxy(const CUriReference* proxy) {
    if (proxy == nullptr) {
        if (m_bUseProxy) {
            Disconnect();
            m_bUseProxy = false;
            m_bProxyHttps = false;
            m_Proxy = CUriAuthority();
            m_strProxyAuthorization.Clear();
        }
        SetLastError(nullptr);
        return true;
    }
    if (m_bUseProxy && Equal(m_Proxy.m_text, proxy->m_authority.m_text.GetData())) {
        SetLastError(nullptr);
        return true;
    }
    Disconnect();
    const char* scheme = proxy->m_scheme.GetData();
    const bool https = proxy->m_hasScheme && std::strcmp(scheme, "https") == 0;
    if (!https && !(proxy->m_hasScheme && std::strcmp(scheme, "http") == 0)) {
        BSE_TRACE("E", kComponent, "Invalid Proxy URL scheme '%s:'", scheme);
        SetLastError(nullptr);
        return false;
    }
    m_bUseProxy = true;
    m_bProxyHttps = https;
    m_Proxy = proxy->m_authority;
    // The credentials move into the ready-made field value and are taken out of m_Proxy, whose
    // text is then composed again without them.
    if (!m_Proxy.m_userInfo.IsEmpty()) {
        m_strProxyAuthorization = BasicCredentials(m_Proxy.m_userInfo);
        m_Proxy.m_userInfo.Clear();
        m_Proxy.Compose();
    } else {
        m_strProxyAuthorization.Clear();
    }
    SetLastError(nullptr);
    return true;
}

// The connection is dropped when host or port differ, but survives a change of credentials alone,
// because those travel with each request. The ports are compared as stored, so going from no port
// (0) to an explicit 80 costs a new connection.
void CHttpClient::SetServer(const CUriAuthority& server) {
    if (Equal(m_Server.m_text, server.m_text.GetData()))
        return;
    if (!Equal(m_Server.m_host, server.m_host.GetData()) || m_Server.m_port != server.m_port)
        Disconnect();
    m_Server = server;
    // m_Host is the form used for dialing and for the Host field. The user information stays in
    // m_Server, where the next call compares it, and in m_strAuthorization.
    m_Host = server;
    m_Host.m_userInfo.Clear();
    m_Host.Compose();
    if (!server.m_userInfo.IsEmpty())
        m_strAuthorization = BasicCredentials(server.m_userInfo);
    else
        m_strAuthorization.Clear();
}

// A plain connection can't serve https requests nor the reverse, so a switch drops it.
void CHttpClient::SetHttps(bool https) {
    if (https != m_bHttps)
        Disconnect();
    m_bHttps = https;
}

// An existing connection may have been set up with the former context, so it is dropped in every
// case. With a null context, Connect makes one when TLS is needed.
void CHttpClient::SetTlsContext(CSslContext* context) {
    Disconnect();
    m_pTlsContext = context;
}

// Applies to the open connection at once and, through m_iTimeout, to the ones dialed later.
void CHttpClient::SetTimeout(int seconds) {
    m_iTimeout = seconds;
    if (m_pConnection)
        m_pConnection->SetTimeout(seconds);
}

// With closeSocket false the client merely gives up its references, so a response body that still
// holds the reader can be read to its end. The result is false only when an actual Close fails.
bool CHttpClient::CloseConnection(bool closeSocket) {
    m_pReader = nullptr;
    bool ok = true;
    if (closeSocket && m_pConnection)
        ok = m_pConnection->Close();
    m_pConnection = nullptr;
    return ok;
}

// For failure paths: the error that caused the drop must outlast the release of the streams.
void CHttpClient::DropConnection() {
    const CKeepLastError keep;
    CloseConnection(false);
}

bool CHttpClient::ConnectTo(const CUriAuthority& server, bool https) {
    SetServer(server);
    SetHttps(https);
    return Connect();
}

// Connects to the proxy when one is used, else to the server, and sets up the reader. TLS is
// started here only towards an https proxy; TLS towards the server is left to Connect, because a
// tunnel may have to be opened first.
bool CHttpClient::Dial() {
    const CUriAuthority& dial = m_bUseProxy ? m_Proxy : m_Host;
    const bool tls = m_bUseProxy ? m_bProxyHttps : m_bHttps;
    const std::int32_t port = dial.m_port != 0 ? dial.m_port : tls ? 443 : 80;
    // Must come before the cast to 16 bits, which would turn 70000 into 4464.
    if (port <= 0 || port > 65535 || dial.m_host.IsEmpty()) {
        SetLastError(new CErrnoError(EINVAL));
        return false;
    }
    CTcpAddressResolver resolver(dial.m_host.GetData(), static_cast<std::uint16_t>(port), 0);
    if (!resolver.IsValid() || !resolver.HasAddress())
        return false;
    CObjectPtr<CTCPStream> tcp;
    for (;;) {
        tcp = new CTCPStream(resolver.GetAddress(), m_iTimeout);
        if (tcp->IsValid())
            break;
        // The error is taken out before the stream is released and the resolver moves on, as
        // either could replace it. Put back afterwards, it lets the caller see why the last
        // address failed.
        IError* error = CTLSError::Take();
        tcp = nullptr;
        const bool more = resolver.Next();
        SetLastError(error);
        if (!more)
            return false;
    }
    m_pConnection = tcp.Get();
    if (m_bUseProxy && m_bProxyHttps) {
        tcp = nullptr;
        return StartTls(dial.m_host.GetData());
    }
    m_pReader = new CTCPInputStream(m_pConnection.Get());
    return true;
}

// Lays a TLS filter over the current connection and makes the filter the new connection. For an
// https server behind an https proxy this runs twice, first with the proxy's name, then with the
// server's name inside the tunnel. On failure the connection is given up.
bool CHttpClient::StartTls(const char* peerName) {
    CObjectPtr<CSslFilter> filter(new CSslFilter(m_pTlsContext.Get(), m_pConnection.Get(), 1, peerName));
    if (!filter->IsValid()) {
        // A context that could not be made leaves no error of the filter's own.
        if (CTLSError::Get()->GetCode() == 0)
            SetLastError(m_pTlsContext ? m_pTlsContext->GetError().Clone() : new CErrnoError(ENOTCONN));
        // Starts after the error above is settled, so releasing the filter and the connection does
        // not disturb it.
        const CKeepLastError keep;
        filter = nullptr;
        CloseConnection(false);
        return false;
    }
    m_pConnection = filter.Get();
    // The former reader sits below the TLS layer, so a new one must read through the filter.
    m_pReader = new CTCPInputStream(m_pConnection.Get());
    return true;
}

// Asks the proxy for a raw path to the server with CONNECT. It needs the connection and reader
// made by Dial, and must finish before StartTls talks to the server. Each failure gives up the
// connection.
bool CHttpClient::OpenTunnel() {
    CUriAuthority target = m_Host;
    // CONNECT names its target as host and port, so a missing port is filled in: "example.org"
    // becomes "example.org:443". The change is made on a copy, and m_Host keeps its form.
    if (target.m_port == 0) {
        target.m_port = 443;
        target.Compose();
    }
    CHttpRequest request(CHttpRequest::eConnect, CUriReference("https", target.m_text.GetData(), nullptr, nullptr, nullptr));
    request.m_iVersion = 1100;
    request.SetField("Host", m_Host.m_text.GetData());
    if (!m_strProxyAuthorization.IsEmpty())
        request.SetField("Proxy-Authorization", m_strProxyAuthorization.GetData());
    CHttpResponse response;
    if (!request.Write(m_pConnection.Get(), false) || !response.Read(m_pReader.Get(), false)) {
        DropConnection();
        return false;
    }
    // Any 2xx answer opens the tunnel. The error is built first but set after the close, so that
    // closing can't replace it.
    if (response.m_iStatus < 200 || response.m_iStatus > 299) {
        CError* error = StatusError(request.m_Target, response.m_iStatus);
        CloseConnection(false);
        SetLastError(error);
        return false;
    }
    return true;
}

// Reuses the present connection if it is fit for another exchange, else builds one in a fixed
// order: dial, tunnel, TLS to the server. A step that fails leaves no connection behind, so the
// next call starts afresh.
bool CHttpClient::Connect() {
    // The context is made on first need and kept for later connections.
    if ((m_bHttps || (m_bUseProxy && m_bProxyHttps)) && !m_pTlsContext)
        m_pTlsContext = new CSslContext(1);
    if (m_pConnection) {
        // Bytes left in the reader's buffer are as dirty as bytes left on the socket.
        if (m_pConnection->IsValid() && m_pConnection->IsClean() && m_pReader &&
            m_pReader->m_position >= m_pReader->m_count) {
            SetLastError(nullptr);
            return true;
        }
        BSE_TRACE("I", kComponent, "Dropping invalid, closed or dirty connection.");
        CloseConnection(false);
    }
    if (!Dial())
        return false;
    // Only an https server needs the tunnel. Requests for an http server go to the proxy itself,
    // in absolute form.
    if (m_bUseProxy && m_bHttps && !OpenTunnel())
        return false;
    if (m_bHttps && !StartTls(m_Host.m_host.GetData()))
        return false;
    SetLastError(nullptr);
    return true;
}

// Runs one exchange and returns true for whatever status arrives; judging it is left to
// CheckStatus. A target with an unsupported scheme or no authority gives false with a null last
// error. The request is changed on the way: its target is replaced by the form sent, so a caller
// must set the target again before reusing it.
bool CHttpClient::Execute(CHttpRequest& request, CHttpResponse& response) {
    CUriReference& target = request.m_Target;
    if (!target.m_hasScheme) {
        BSE_TRACE("E", kComponent, "URL does not include scheme, connection cannot be established.");
        SetLastError(nullptr);
        return false;
    }
    bool https;
    if (std::strcmp(target.m_scheme.GetData(), "http") == 0) {
        https = false;
    } else if (std::strcmp(target.m_scheme.GetData(), "https") == 0) {
        https = true;
    } else {
        BSE_TRACE("E", kComponent, "URL scheme %s is not supported.", target.m_scheme.GetData());
        SetLastError(nullptr);
        return false;
    }
    if (!target.m_hasAuthority) {
        BSE_TRACE("E", kComponent, "URL does not include authority, connection cannot be established.");
        SetLastError(nullptr);
        return false;
    }
    // Both calls may drop the connection, so they come before Connect. SetServer also has to pick
    // up the credentials before the target is stripped of them below.
    SetServer(target.m_authority);
    SetHttps(https);

    // The target as sent: without user information and fragment, in absolute form only
    // through a proxy to an http server.
    const bool absolute = m_bUseProxy && !https;
    CUriReference sent(target);
    sent.m_authority.m_userInfo.Clear();
    sent.m_authority.Compose();
    sent.m_hasFragment = false;
    sent.m_fragment.Clear();
    if (!absolute) {
        sent.m_hasScheme = false;
        sent.m_scheme.Clear();
        sent.SetAuthorityPresent(false);
    }
    sent.Compose();
    request.m_Target = sent;

    if (!Connect())
        return false;

    // The field is written after the caller's own fields were stored, so it replaces a "Host"
    // among them.
    SetField(request, "Host", m_Host.m_text.GetData());
    // The server's own credentials replace a caller's "Authorization" (a bearer token); without
    // them the caller's field goes as it is.
    if (!m_strAuthorization.IsEmpty())
        SetField(request, "Authorization", m_strAuthorization.GetData());
    // The proxy's credentials go on every request the proxy reads itself; inside a tunnel
    // the proxy reads nothing (CONNECT carried them).
    SetField(request, "Proxy-Authorization",
             absolute && !m_strProxyAuthorization.IsEmpty() ? m_strProxyAuthorization.GetData() : nullptr);
    // Can only switch the option on; a request that already asks for it keeps it when the client
    // does not.
    if (m_bAcceptDeflate)
        request.m_bAcceptDeflate = true;

    // Part of the request may already be on the wire, so the connection can't carry another one
    // and is dropped. The general send error is set only if the write left none.
    if (!request.Write(m_pConnection.Get(), true)) {
        if (CTLSError::Get()->GetCode() == 0)
            SetLastError(new CError(kHttpSendError));
        DropConnection();
        return false;
    }
    // An answer to HEAD may announce a length but has no body, so none must be read.
    if (!response.Read(m_pReader.Get(), request.m_iMethod != CHttpRequest::eHead)) {
        DropConnection();
        return false;
    }
    if (response.m_bClose)
        CloseConnection(false); // the body, holding the reader, stays readable
    SetLastError(nullptr);
    return true;
}

// ---------------------------------------------------------------------------
// CHttpResponse::CheckStatus

int CHttpResponse::CheckStatus(CUriReference& uri) {
    // Returns 0 for success, 1 for a redirect with uri replaced by the new location, and 2 for an
    // error with the last error set. Except for a redirect, uri stays as it was.
    if (m_iStatus >= 200 && m_iStatus <= 299) {
        if (m_iStatus != 200)
            BSE_TRACE("I", kComponent, "Unexpected response status %d, interpreting as 200.", static_cast<int>(m_iStatus));
        SetLastError(nullptr);
        return 0;
    }
    // Other 3xx answers, such as 304, fall through to the error below, and so does a redirect
    // without a location.
    if (m_iStatus == 301 || m_iStatus == 302 || m_iStatus == 303 || m_iStatus == 307 || m_iStatus == 308) {
        const char* location = GetField("Location");
        if (location != nullptr) {
            CUriReference next(location);
            next.Resolve(uri);
            BSE_TRACE("I", kComponent, "Redirected to: %s", RemoveUserInfo(location).c_str());
            const bool sameOrigin = next.m_hasScheme && uri.m_hasScheme &&
                                    EqualNoCase(next.m_scheme.GetData(), uri.m_scheme.GetData()) &&
                                    Equal(next.m_authority.m_host, uri.m_authority.m_host.GetData()) &&
                                    EffectivePort(next) == EffectivePort(uri);
            if (!uri.m_authority.m_userInfo.IsEmpty() && next.m_authority.m_userInfo.IsEmpty() && sameOrigin) {
                next.m_authority.m_userInfo = uri.m_authority.m_userInfo;
                next.m_authority.Compose();
                next.Compose();
            }
            uri = next;
            SetLastError(nullptr);
            return 1;
        }
        BSE_TRACE("E", kComponent, "Redirection without 'Location' header field.");
    }
    SetLastError(StatusError(uri, m_iStatus));
    return 2;
}

// ---------------------------------------------------------------------------
// CHttpClient::OpenStream

IBasicStream<unsigned char>* CHttpClient::OpenStream(CHttpClient& client, const CUriReference& uri,
                                                     const CStringMap<char>* fields,
                                                     IBasicStream<unsigned char>* stream, std::int64_t blockSize) {
    // Without a stream the result is the response body itself. With a stream but no positive
    // blockSize the whole body is copied into it. With both, a HEAD request first finds out
    // whether the resource can be read in blocks, and if not, the whole body is copied after all.
    CUriReference current(uri);
    const bool ranges = stream != nullptr && blockSize > 0;
    for (int redirects = 0;; ++redirects) {
        // A limit of 5 allows six rounds, 0 to 5; the sixth redirect ends in the error. Redirects
        // of HEAD and of GET count alike.
        if (redirects > client.m_iMaxRedirects) {
            BSE_TRACE("E", kComponent, "Too many redirections");
            SetLastError(new CError(kHttpRedirectError));
            return nullptr;
        }
        CHttpRequest request(CHttpRequest::eGet, current);
        request.m_iVersion = 1100;
        SetFields(request, fields);
        CHttpResponse response;
        // One exchange: -1 when it fails, else the answer of CheckStatus.
        auto exchange = [&](std::int32_t method) {
            // The target is set for each exchange because Execute overwrites it with the form
            // sent. CheckStatus then moves current on when the answer is a redirect.
            request.m_iMethod = method;
            request.m_Target = current;
            return client.Execute(request, response) ? response.CheckStatus(current) : -1;
        };
        if (ranges) {
            const int status = exchange(CHttpRequest::eHead);
            if (status < 0 || status == 2)
                return nullptr;
            if (status == 1)
                continue;
            const char* contentLength = response.GetField("Content-Length");
            const char* acceptRanges = response.GetField("Accept-Ranges");
            std::uint64_t length = 0;
            // Of these cases only a malformed length is an error. The others mean that blocks are
            // not possible or not worthwhile, and fall through to the plain GET.
            if (contentLength == nullptr) {
                BSE_TRACE("I", kComponent,
                          "Not using range requests if content length is unknown (No 'Content-Length' header field "
                          "received).");
            } else if (!ParseHttpLength(contentLength, std::strlen(contentLength), length)) {
                BSE_TRACE("E", kComponent, "Invalid content length value '%s'.", contentLength);
                SetLastError(new CError(kHttpFormatError));
                return nullptr;
            } else if (length < 2 * static_cast<std::uint64_t>(blockSize)) {
                // With a blockSize of 65536, a length of 131071 ends here and 131072 goes on to
                // the tests of "Accept-Ranges".
                BSE_TRACE("I", kComponent, "Not using range requests for small files.");
            } else if (acceptRanges == nullptr) {
                BSE_TRACE("I", kComponent,
                          "Server presumably does not support range requests (No 'Accept-Ranges' header field "
                          "received).");
            } else if (std::strstr(acceptRanges, "bytes") == nullptr) {
                BSE_TRACE("I", kComponent,
                          "Server presumably does not support byte-range requests ('Accept-Ranges' header field "
                          "does not contain the value 'bytes').");
            } else {
                // Receives current, the location after all redirects, so block requests go
                // straight there.
                CHttpRangeRequestStream* range = new CHttpRangeRequestStream(
                    client, current, static_cast<std::int64_t>(length), stream, blockSize, fields);
                range->AddRef();
                // The range stream has copied the client by now, so this one lets go of the shared
                // connection without closing the socket. The two clients thus don't send requests
                // over the same connection.
                client.CloseConnection(false);
                SetLastError(nullptr);
                return range;
            }
        }
        const int status = exchange(CHttpRequest::eGet);
        if (status < 0 || status == 2)
            return nullptr;
        if (status == 1)
            continue;
        CObjectPtr<IBasicStream<unsigned char>> body(response.m_pBody);
        if (!body)
            body = new CMemoryStream(0, 8192); // a success without a body
        if (stream == nullptr) {
            response.m_pBody = nullptr;
            SetLastError(nullptr);
            return body.Detach();
        }
        // On failure the caller's stream may already hold part of the body. An error set by the
        // copy is kept, and the general one is used only if there is none.
        if (!stream->Reset() || !stream->CopyFrom(body.Get()) || !stream->Reset()) {
            if (CTLSError::Get()->GetCode() == 0)
                SetLastError(new CError(kHttpEndOfStream));
            return nullptr;
        }
        // The caller gets a reference of its own to the stream it passed in, and has to release it
        // like any other result.
        stream->AddRef();
        SetLastError(nullptr);
        return stream;
    }
}

// ---------------------------------------------------------------------------
// CHttpRangeRequestStream

CHttpRangeRequestStream::CHttpRangeRequestStream(const CHttpClient& client, const CUriReference& uri,
                                                 std::int64_t length, IBasicStream<unsigned char>* local,
                                                 std::int64_t blockSize, const CStringMap<char>* fields)
    : CFilter(local, nullptr), m_client(client), m_uri(uri), m_nBlockSize(blockSize > 0 ? blockSize : 1) {
    // A negative length counts as 0 and a blockSize below 1 as 1, so the divisions by m_nBlockSize
    // are defined.
    m_nLength = length > 0 ? length : 0;
    m_nPosition = 0;
    // Rounds up without a sum that could overflow: 100000 bytes in blocks of 32768 give 99999 /
    // 32768 + 1 = 4 blocks, the last holding 1696 bytes. An empty resource has none.
    m_nBlocks = m_nLength > 0 ? (m_nLength - 1) / m_nBlockSize + 1 : 0;
    m_loaded.SetSize(static_cast<std::size_t>(m_nBlocks));
    if (fields != nullptr)
        m_fields = *fields;
}

std::size_t CHttpRangeRequestStream::Write(const unsigned char*, std::size_t) {
    BSE_TRACE("E", kComponent, "Writing to input stream.");
    return 0;
}

// ReadEx stops at each block's end, so it is called until the buffer is full. A count below n
// means the end or a failure; bytes read before a failure are still returned.
std::size_t CHttpRangeRequestStream::Read(unsigned char* buffer, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const std::ptrdiff_t got = ReadEx(buffer + done, n - done);
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// Delivers bytes from one block per call, fetching that block first if it is not in the local
// stream yet. The result is 0 at the end and -1 on failure.
std::ptrdiff_t CHttpRangeRequestStream::ReadEx(unsigned char* buffer, std::size_t n) {
    if (buffer == nullptr || !m_pInner)
        return -1;
    if (n == 0 || m_nPosition >= m_nLength) {
        SetLastError(nullptr);
        return 0;
    }
    const std::int64_t block = m_nPosition / m_nBlockSize;
    if (!m_loaded.GetBit(static_cast<std::size_t>(block)) && !LoadBlock(block))
        return -1;
    // Needed on each call, since LoadBlock leaves the local stream behind the bytes it wrote.
    if (!m_pInner->Seek(m_nPosition)) {
        SetLastError(new CError(kHttpEndOfStream));
        return -1;
    }
    // The read must not cross into the next block, which may be unfetched or hold filler zeros.
    // With blocks of 1000, a length of 2500 and position 2300, 700 bytes are left in the block,
    // cut to the 200 left in the resource.
    std::int64_t rest = m_nBlockSize - m_nPosition % m_nBlockSize;
    if (rest > m_nLength - m_nPosition)
        rest = m_nLength - m_nPosition;
    if (static_cast<std::uint64_t>(rest) < n)
        n = static_cast<std::size_t>(rest);
    const std::ptrdiff_t got = m_pInner->ReadEx(buffer, n);
    if (got < 0)
        return -1;
    // The block is marked as loaded, so a local stream without data here is an error and not the
    // end of the resource.
    if (got == 0) {
        SetLastError(new CError(kHttpEndOfStream));
        return -1;
    }
    m_nPosition += got;
    SetLastError(nullptr);
    return got;
}

// Fetches one block with a range request, checks the answer, stores its bytes at their place in
// the local stream and only then marks blocks as loaded. Redirects are not followed here.
bool CHttpRangeRequestStream::LoadBlock(std::int64_t block) {
    CHttpRequest request(CHttpRequest::eGet, m_uri);
    request.m_iVersion = 1100;
    SetFields(request, &m_fields);
    char range[64];
    // The end is not cut to the resource: for 100000 bytes in blocks of 32768, block 3 asks for
    // "bytes=98304-131071". HTTP lets the server answer with what exists, here up to 99999.
    std::snprintf(range, sizeof range, "bytes=%lld-%lld", static_cast<long long>(block * m_nBlockSize),
                  static_cast<long long>(block * m_nBlockSize + m_nBlockSize - 1));
    // Set after the caller's fields, so a "Range" among them can't displace this one.
    SetField(request, "Range", range);
    CHttpResponse response;
    if (!m_client.Execute(request, response))
        return false;
    // A 200 would carry the whole resource instead of the block, so even that counts as a failure.
    if (response.m_iStatus != 206) {
        BSE_TRACE("E", kComponent, "Unexpected HTTP status %d as response to range request.",
                  static_cast<int>(response.m_iStatus));
        SetLastError(StatusError(m_uri, response.m_iStatus));
        return false;
    }
    const char* contentRange = response.GetField("Content-Range");
    long long first = 0, last = 0, total = 0;
    if (contentRange == nullptr) {
        BSE_TRACE("E", kComponent, "Missing Content-Range header field in response to range request.");
        return FailWith(kHttpFormatError);
    }
    if (std::sscanf(contentRange, "bytes %lld-%lld/%lld", &first, &last, &total) != 3) {
        BSE_TRACE("E", kComponent, "Content-Range header value has invalid format in response to range request.");
        return FailWith(kHttpFormatError);
    }
    // The range must lie in the resource that the first answer described.
    if (first < 0 || first >= total || first > last || last >= total || total != m_nLength) {
        BSE_TRACE("E", kComponent, "Content-Range header value has contains an invalid range.");
        return FailWith(kHttpFormatError);
    }
    // Position the local stream; a stream that cannot seek behind its end is filled up.
    if (!m_pInner->Seek(first)) {
        // The gap between the present end and first is written as zeros. Its blocks stay unmarked,
        // so a later read fetches them and overwrites the filler. A gap of 9000 bytes takes pieces
        // of 4096, 4096 and 808.
        const std::int64_t end = m_pInner->GetLength();
        if (end < 0 || end > first || !m_pInner->Seek(end))
            return FailWith(kHttpEndOfStream);
        static const unsigned char kZeros[4096] = {};
        for (std::int64_t left = first - end; left > 0;) {
            const std::size_t k = left < static_cast<std::int64_t>(sizeof kZeros) ? static_cast<std::size_t>(left)
                                                                                 : sizeof kZeros;
            if (!m_pInner->WriteAll(kZeros, k))
                return FailWith(kHttpEndOfStream);
            left -= static_cast<std::int64_t>(k);
        }
    }
    // Exactly the announced bytes go into the local stream.
    const std::int64_t expected = last - first + 1;
    std::int64_t copied = 0;
    if (response.m_pBody) {
        unsigned char piece[16384];
        while (copied < expected) {
            // Never asks for more than the range still lacks, so a longer body can't spill over
            // the bytes that follow.
            const std::size_t want = expected - copied < static_cast<std::int64_t>(sizeof piece)
                                         ? static_cast<std::size_t>(expected - copied)
                                         : sizeof piece;
            const std::ptrdiff_t got = response.m_pBody->ReadEx(piece, want);
            if (got < 0)
                return false;
            if (got == 0)
                break;
            if (!m_pInner->WriteAll(piece, static_cast<std::size_t>(got)))
                return FailWith(kHttpEndOfStream);
            copied += got;
        }
    }
    // Checked before any block is marked: after a short or missing body the blocks count as not
    // loaded and can be requested again.
    if (copied != expected) {
        BSE_TRACE("E", kComponent, "The range response holds %lld of %lld bytes.", static_cast<long long>(copied),
                  static_cast<long long>(expected));
        return FailWith(kHttpEndOfStream);
    }
    // The server may choose other bounds, so only blocks wholly inside the answer are marked; from
    // rounds up and to rounds down. With blocks of 1000, bytes 500 to 2999 give from 1 and to 3,
    // which marks blocks 1 and 2.
    std::int64_t from = (first + m_nBlockSize - 1) / m_nBlockSize;
    std::int64_t to = (last + 1) / m_nBlockSize;
    // A shorter last block is complete when the answer reaches the resource's end. For 2500 bytes
    // the division gives 2, though there are 3 blocks.
    if (last + 1 == total)
        to = m_nBlocks;
    for (std::int64_t b = from; b < to; ++b) {
        // An answer may overlap blocks loaded earlier; the test keeps m_nLoaded from counting one
        // twice.
        if (!m_loaded.GetBit(static_cast<std::size_t>(b))) {
            m_loaded.SetBit(static_cast<std::size_t>(b), true);
            ++m_nLoaded;
        }
    }
    // A valid answer may still lie elsewhere or cover the wanted block only in part. ReadEx relies
    // on true meaning that this very block is present.
    if (!m_loaded.GetBit(static_cast<std::size_t>(block))) {
        BSE_TRACE("E", kComponent, "Requested range %d was not loaded.", static_cast<int>(block));
        return FailWith(kHttpFormatError);
    }
    BSE_TRACE("D", kComponent, "Ranges loaded: %d/%d", m_nLoaded, static_cast<int>(m_nBlocks));
    // With every block held locally no further request will come, so the connection is given up.
    // The body is released first.
    if (m_nLoaded == m_nBlocks) {
        response.m_pBody = nullptr;
        m_client.Disconnect();
    }
    SetLastError(nullptr);
    return true;
}

} // namespace BSE
