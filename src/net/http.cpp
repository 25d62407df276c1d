#include "net/http.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/errorcontext.h"
#include "base/lasterror.h"
#include "base/text.h"
#include "base/trace.h"
#include "net/httpline.h"
#include "net/httpmessage.h"
#include "base/limits.h"
#include "net/tcpaddress.h"
#include "streams/base64.h"
#include "streams/codecchars.h"
#include "streams/filestream.h"
#include "streams/filter.h"
#include "streams/memorystream.h"
#include "streams/tempfile.h"

namespace BSE {

namespace {

constexpr const char* kModule = "HTTP Module";
constexpr std::size_t kPiece = 4096;

char* HeapCopy(const char* text, std::size_t length) {
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr)
        throw GetOutOfMemoryError();
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Destroys an object nobody holds yet (count 0).
void DestroyUnheld(IObject* object) {
    if (object != nullptr) {
        object->AddRef();
        object->Release();
    }
}

// Where "user:password@" ends in a URL text: the length of the prefix before the
// authority, and the span of the user information with its at sign.
struct SUserInfoSpan {
    std::size_t begin = 0;
    std::size_t end = 0; // behind the at sign; begin == end: none
};

SUserInfoSpan FindUserInfo(const std::string& url) {
    SUserInfoSpan span;
    std::size_t start = 0;
    const std::size_t scheme = url.find("://");
    if (scheme != std::string::npos && url.find_first_of("/?#") > scheme)
        start = scheme + 3;
    std::size_t stop = url.find_first_of("/?#", start);
    if (stop == std::string::npos)
        stop = url.size();
    const std::size_t at = url.rfind('@', stop == 0 ? 0 : stop - 1);
    if (at != std::string::npos && at >= start && at < stop) {
        span.begin = start;
        span.end = at + 1;
    }
    return span;
}

} // namespace

// ---------------------------------------------------------------------------
// CURL

CURL::CURL(const char* text) {
    if (text == nullptr)
        return;
    const char* p = text;
    if (std::strncmp(p, "http://", 7) == 0)
        p += 7;
    const char* slash = std::strchr(p, '/');
    const char* end = slash != nullptr ? slash : p + std::strlen(p);
    // The last at sign before the path, so that an at sign in a password stays in it.
    const char* at = nullptr;
    for (const char* q = p; q < end; ++q)
        if (*q == '@')
            at = q;
    if (at != nullptr) {
        std::string decoded;
        for (const char* q = p; q < at; ++q) {
            if (*q == '%' && at - q >= 3 && HexDigitValue(q[1]) >= 0 && HexDigitValue(q[2]) >= 0) {
                decoded += static_cast<char>(HexDigitValue(q[1]) * 16 + HexDigitValue(q[2]));
                q += 2;
            } else {
                decoded += *q;
            }
        }
        m_szUserInfo = HeapCopy(decoded.data(), decoded.size());
        p = at + 1;
    }
    // A bracketed IPv6 address keeps its colons.
    const char* hostEnd = p;
    if (*p == '[') {
        const char* close = static_cast<const char*>(std::memchr(p, ']', static_cast<std::size_t>(end - p)));
        hostEnd = close != nullptr ? close + 1 : end;
    }
    const char* colon = static_cast<const char*>(std::memchr(hostEnd, ':', static_cast<std::size_t>(end - hostEnd)));
    if (colon != nullptr) {
        m_szHost = HeapCopy(p, static_cast<std::size_t>(colon - p));
        std::int32_t port = 0;
        for (const char* q = colon + 1; q < end && *q >= '0' && *q <= '9'; ++q)
            port = port > 99999 ? port : port * 10 + (*q - '0');
        m_iPort = port;
    } else {
        m_szHost = HeapCopy(p, static_cast<std::size_t>(end - p));
        m_iPort = 80;
    }
    m_szResource = slash != nullptr ? HeapCopy(slash, std::strlen(slash)) : HeapCopy("/", 1);
}

CURL::~CURL() {
    std::free(m_szHost);
    std::free(m_szResource);
    std::free(m_szUserInfo);
}

const char* CURL::GetURL() {
    m_szUrl.Clear();
    if (m_szHost != nullptr) {
        m_szUrl = "http://";
        m_szUrl.Append(m_szHost);
        m_szUrl.Append(m_szResource);
    }
    return m_szUrl.GetData();
}

std::string RemoveUserInfo(const char* url) {
    std::string text = url != nullptr ? url : "";
    const SUserInfoSpan span = FindUserInfo(text);
    if (span.end > span.begin)
        text.erase(span.begin, span.end - span.begin);
    return text;
}

bool IsHttpUrl(const unsigned short* text) {
    if (text == nullptr)
        return false;
    auto starts = [text](const char* prefix) {
        for (std::size_t i = 0; prefix[i] != '\0'; ++i)
            if (text[i] != static_cast<unsigned char>(prefix[i]))
                return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

CFileOrURLFinder::CFileOrURLFinder(const char* pattern, IErrorContext* errorContext)
    : m_pattern(pattern != nullptr ? pattern : "") {
    (void)errorContext;
    std::vector<unsigned short> text(m_pattern.begin(), m_pattern.end());
    text.push_back(0);
    for (unsigned short& u : text)
        u = static_cast<unsigned char>(u);
    m_bURL = IsHttpUrl(text.data());
    // A web address is never looked for among the local files.
    if (!m_bURL)
        m_pFinder = std::make_unique<CFileFinder>(m_pattern.c_str());
}

CFileOrURLFinder::~CFileOrURLFinder() = default;

bool CFileOrURLFinder::HasMore() const {
    return m_bURL ? !m_bDelivered : m_pFinder->HasEntry();
}

bool CFileOrURLFinder::Next() {
    if (m_bURL) {
        const bool bHad = !m_bDelivered;
        m_bDelivered = true;
        return bHad;
    }
    return m_pFinder->HasEntry() && m_pFinder->Next();
}

const char* CFileOrURLFinder::GetPath() const {
    if (m_bURL)
        return m_bDelivered ? nullptr : m_pattern.c_str();
    return m_pFinder->HasEntry() ? m_pFinder->GetFile().GetPath() : nullptr;
}

void EncodeBase64(const char* in, char* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(in != nullptr ? in : "");
    std::size_t n = std::strlen(reinterpret_cast<const char*>(p));
    char* o = out;
    for (; n >= 3; n -= 3, p += 3) {
        const std::uint32_t g = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
        *o++ = kBase64Alphabet[(g >> 18) & 63];
        *o++ = kBase64Alphabet[(g >> 12) & 63];
        *o++ = kBase64Alphabet[(g >> 6) & 63];
        *o++ = kBase64Alphabet[g & 63];
    }
    if (n > 0) {
        const std::uint32_t g = (std::uint32_t(p[0]) << 16) | (n == 2 ? std::uint32_t(p[1]) << 8 : 0);
        *o++ = kBase64Alphabet[(g >> 18) & 63];
        *o++ = kBase64Alphabet[(g >> 12) & 63];
        *o++ = n == 2 ? kBase64Alphabet[(g >> 6) & 63] : '=';
        *o++ = '=';
    }
    *o = '\0';
}

// ---------------------------------------------------------------------------
// CHTTP

CHTTP::CHTTP() {
    m_headers.SetAt("User-Agent", "Tarnwell(TM) Library");
}

CHTTP::~CHTTP() {
    m_headers.RemoveAll();
    m_pConnection = nullptr;
}

bool CHTTP::Connect(const char* host, std::int32_t port, const char* proxyHost, std::int32_t proxyPort,
                    int timeoutSeconds) {
    if (host == nullptr)
        return false;
    if (port == 80) {
        SetHeader("Host", host);
    } else {
        const std::string value = std::string(host) + ":" + std::to_string(port);
        SetHeader("Host", value.c_str());
    }
    const char* dialHost = proxyHost != nullptr ? proxyHost : host;
    const std::int32_t dialPort = proxyHost != nullptr ? proxyPort : port;
    if (dialPort <= 0 || dialPort > 65535) {
        SetLastError(new CErrnoError(EINVAL));
        return false;
    }
    CTcpAddressResolver resolver(dialHost, static_cast<std::uint16_t>(dialPort), 0);
    if (!resolver.IsValid() || !resolver.HasAddress())
        return false;
    while (resolver.HasAddress()) {
        if (m_pConnection && m_pConnection->IsValid())
            break;
        m_pConnection = new CTCPStream(resolver.GetAddress(), timeoutSeconds);
        if (m_pConnection->IsValid())
            break;
        // Keep the connection's error while the next address is tried.
        IError* error = CTLSError::Take();
        const bool more = resolver.Next();
        SetLastError(error);
        if (!more)
            break;
    }
    return m_pConnection && m_pConnection->IsValid();
}

bool CHTTP::SetHeader(const char* name, const char* value) {
    if (name == nullptr || value == nullptr)
        return false;
    m_headers.SetAt(name, value);
    return true;
}

bool CHTTP::RemoveHeader(const char* name) {
    if (name != nullptr)
        m_headers.RemoveKey(name);
    return true;
}

namespace {

std::string BasicCredentials(const char* userInfo) {
    const std::size_t n = userInfo != nullptr ? std::strlen(userInfo) : 0;
    std::vector<char> encoded((n + 2) / 3 * 4 + 1);
    EncodeBase64(userInfo, encoded.data());
    return std::string("Basic ") + encoded.data();
}

} // namespace

bool CHTTP::SetAuthorization(const char* userInfo) {
    SetHeader("Authorization", BasicCredentials(userInfo).c_str());
    return true;
}

bool CHTTP::SetProxyAuthorization(const char* userInfo) {
    SetHeader("Proxy-Authorization", BasicCredentials(userInfo).c_str());
    return true;
}

bool CHTTP::FormatRequest(const char* resource, int kind, std::uint64_t contentLength, std::string& out) {
    const char* verb;
    switch (kind) {
    case eGet:
        verb = "GET ";
        RemoveHeader("Content-Length");
        break;
    case ePost:
    case ePut:
        verb = kind == ePost ? "POST " : "PUT ";
        SetHeader("Content-Length", std::to_string(contentLength).c_str());
        break;
    default:
        return false;
    }
    constexpr std::size_t kMaxHeaderLine = 255;
    out = verb;
    out += resource != nullptr ? resource : "/";
    out += " HTTP/1.1\r\n";
    for (int pos = m_headers.GetStartPosition(); pos < m_headers.GetEndPosition();
         pos = m_headers.GetNextPosition(pos)) {
        const std::string line = std::string(m_headers.GetKeyAt(pos)) + ": " + m_headers.GetValueAt(pos);
        if (line.size() > kMaxHeaderLine)
            return false;
        out += line;
        out += "\r\n";
    }
    out += "\r\n";
    return true;
}

bool CHTTP::SendRequest(const char* resource, int kind, const unsigned char* body, std::size_t length) {
    if (kind != eGet && body == nullptr)
        return false;
    if (!m_pConnection)
        return false;
    constexpr std::size_t kMaxHead = 1024;
    std::string request;
    if (!FormatRequest(resource, kind, length, request) || request.size() > kMaxHead)
        return false;
    if (body != nullptr && length != 0)
        request.append(reinterpret_cast<const char*>(body), length);
    return m_pConnection->WriteAll(reinterpret_cast<const unsigned char*>(request.data()), request.size());
}

bool CHTTP::SendRequestStream(const char* resource, int kind, IBasicStream<unsigned char>* body) {
    if (body == nullptr || !body->IsValid() || !m_pConnection)
        return false;
    const std::int64_t length = body->GetLength();
    if (length < 0)
        return false;
    constexpr std::size_t kPieceSize = 8192;
    std::string head;
    if (!FormatRequest(resource, kind, static_cast<std::uint64_t>(length), head) || head.size() > kPieceSize)
        return false;
    if (!m_pConnection->WriteAll(reinterpret_cast<const unsigned char*>(head.data()), head.size()))
        return false;
    if (!body->Reset())
        return false;
    std::vector<unsigned char> piece(kPieceSize);
    for (;;) {
        const std::size_t n = body->Read(piece.data(), piece.size());
        if (n == 0)
            return true;
        if (!m_pConnection->WriteAll(piece.data(), n))
            return false;
    }
}

IBasicStream<unsigned char>* CHTTP::ReadResponse(std::int32_t* status) {
    if (status != nullptr)
        *status = 0;
    if (!m_pConnection) {
        SetLastError(nullptr);
        return nullptr;
    }
    return ReadResponseFrom(m_pConnection.Get(), status);
}

// ---------------------------------------------------------------------------
// The response reader

namespace {

// The body as it is gathered: in memory, moved to a temporary file once it reaches the
// memory limit (or from the start when the length is known to be that large). Bytes go to
// the store in blocks of 64 KiB. An unfinished store is destroyed with its file.
class CBodyStore {
public:
    explicit CBodyStore(std::int64_t expected) {
        if (expected >= kHttpMemoryBodyLimit)
            m_pFile = new CTempFileStream();
        else
            m_pMemory = new CMemoryStream(0, 8192);
        m_pending.reserve(kBlock);
    }
    ~CBodyStore() { DestroyUnheld(Stream()); }
    CBodyStore(const CBodyStore&) = delete;
    CBodyStore& operator=(const CBodyStore&) = delete;

    bool IsValid() { return Stream() != nullptr && Stream()->IsValid(); }
    std::int64_t GetLength() const { return m_nLength; }

    bool Append(const unsigned char* data, std::size_t n) {
        if (m_pMemory != nullptr && m_nLength + static_cast<std::int64_t>(n) >= kHttpMemoryBodyLimit &&
            (!Flush() || !Spill()))
            return false;
        m_pending.insert(m_pending.end(), data, data + n);
        m_nLength += static_cast<std::int64_t>(n);
        return m_pending.size() < kBlock || Flush();
    }

    // The finished stream at its start (count 0), which the store gives up; null when the
    // last bytes cannot be stored.
    IBasicStream<unsigned char>* Finish() {
        if (!Flush())
            return nullptr;
        IBasicStream<unsigned char>* stream = Stream();
        stream->Reset();
        m_pMemory = nullptr;
        m_pFile = nullptr;
        return stream;
    }

private:
    static constexpr std::size_t kBlock = 65536;

    IBasicStream<unsigned char>* Stream() const {
        return m_pFile != nullptr ? static_cast<IBasicStream<unsigned char>*>(m_pFile) : m_pMemory;
    }
    bool Flush() {
        if (m_pending.empty())
            return true;
        const bool written = Stream()->WriteAll(m_pending.data(), m_pending.size());
        m_pending.clear();
        return written;
    }
    bool Spill() {
        CTempFileStream* file = new CTempFileStream();
        if (!file->IsValid()) {
            DestroyUnheld(file);
            return false;
        }
        m_pMemory->Reset();
        unsigned char piece[8192];
        for (;;) {
            const std::size_t n = m_pMemory->Read(piece, sizeof piece);
            if (n == 0)
                break;
            if (!file->WriteAll(piece, n)) {
                DestroyUnheld(file);
                return false;
            }
        }
        DestroyUnheld(m_pMemory);
        m_pMemory = nullptr;
        m_pFile = file;
        return true;
    }

    CMemoryStream* m_pMemory = nullptr;
    CTempFileStream* m_pFile = nullptr;
    std::vector<unsigned char> m_pending;
    std::int64_t m_nLength = 0;
};

// A Content-Length field (already lower-cased): digits only, behind optional blanks.
bool ParseContentLength(const std::string& line, std::uint64_t& length) {
    static const char kName[] = "content-length:";
    if (line.compare(0, sizeof kName - 1, kName) != 0)
        return false;
    return ParseHttpLength(line.data() + sizeof kName - 1, line.size() - (sizeof kName - 1), length);
}

// Fails the read: the error becomes the last error; null.
IBasicStream<unsigned char>* Fail(std::uint32_t code) {
    SetLastError(new CError(code));
    return nullptr;
}

// Reads n body bytes into the store whatever the sizes of the reads; an early end fails
// with the short-body error, a read error keeps its own error.
bool ReadBodyBytes(CTCPInputStream& in, CBodyStore& store, std::uint64_t n) {
    unsigned char piece[kPiece];
    while (n > 0) {
        const std::size_t want = n < kPiece ? static_cast<std::size_t>(n) : kPiece;
        const std::ptrdiff_t got = in.ReadEx(piece, want);
        if (got < 0)
            return false;
        if (got == 0) {
            SetLastError(new CError(kHttpShortBody));
            return false;
        }
        if (!store.Append(piece, static_cast<std::size_t>(got)))
            return false;
        n -= static_cast<std::uint64_t>(got);
    }
    return true;
}

IBasicStream<unsigned char>* ReadChunkedBody(CTCPInputStream& in, std::uint64_t bodyLimit) {
    CBodyStore store(0);
    if (!store.IsValid())
        return nullptr;
    std::string line;
    for (;;) {
        const EHttpLine kind = ReadHttpLine(in, line, kHttpLineLimit);
        if (kind == EHttpLine::eError)
            return nullptr;
        if (kind == EHttpLine::eEnd && line.empty()) {
            BSE_TRACE("E", kModule, "Error while reading chunked transfer coding.");
            return Fail(kHttpShortBody);
        }
        std::uint64_t size = 0;
        const std::uint64_t room = bodyLimit - static_cast<std::uint64_t>(store.GetLength());
        if (!ParseHttpChunkSize(line, room, size)) {
            BSE_TRACE("E", kModule, "Invalid chunk.");
            BSE_TRACE("E", kModule, "Error while reading chunked transfer coding.");
            return Fail(kHttpChunkError);
        }
        if (size == 0) {
            // Trailer fields up to the empty line, bounded like the head.
            const std::int64_t maxLines = GetNetLimit(ENetLimit::HeaderLines);
            for (std::int64_t count = 0;; ++count) {
                const EHttpLine trailer = ReadHttpLine(in, line, kHttpLineLimit);
                if (trailer == EHttpLine::eError)
                    return nullptr;
                if (line.empty() || trailer == EHttpLine::eEnd)
                    break;
                if (count >= maxLines)
                    return Fail(kHttpFormatError);
            }
            SetLastError(nullptr);
            return store.Finish();
        }
        if (!ReadBodyBytes(in, store, size)) {
            BSE_TRACE("E", kModule, "Error while reading chunked transfer coding.");
            return nullptr;
        }
        if (ReadHttpLine(in, line, kHttpLineLimit) == EHttpLine::eError)
            return nullptr;
    }
}

} // namespace

IBasicStream<unsigned char>* CHTTP::ReadResponseFrom(IBasicStream<unsigned char>* connection, std::int32_t* status) {
    std::int32_t ignored = 0;
    std::int32_t& code = status != nullptr ? *status : ignored;
    code = 0;
    CObjectPtr<CTCPInputStream> reader(new CTCPInputStream(connection));
    CTCPInputStream& in = *reader;

    // The status line.
    std::string line;
    EHttpLine kind = ReadHttpLine(in, line, kHttpLineLimit);
    if (kind == EHttpLine::eError)
        return nullptr;
    if (line.empty()) {
        code = 503;
        return Fail(kHttpShortBody);
    }
    int major = 0, minor = 0, number = 0;
    char reason[101];
    if (std::sscanf(line.c_str(), "HTTP/%d.%d %d %100s", &major, &minor, &number, reason) != 4) {
        BSE_TRACE("E", "HTTP", "Invalid start line in response.");
        return Fail(kHttpFormatError);
    }
    code = number;

    // The header fields, bounded in lines and bytes.
    const std::int64_t maxLines = GetNetLimit(ENetLimit::HeaderLines);
    const std::int64_t maxBytes = GetNetLimit(ENetLimit::HeaderBytes);
    std::int64_t headBytes = static_cast<std::int64_t>(line.size()) + 2;
    std::int64_t lines = 0;
    bool hasLength = false;
    bool chunked = false;
    std::uint64_t length = 0;
    for (;;) {
        kind = ReadHttpLine(in, line, kHttpLineLimit);
        if (kind == EHttpLine::eError)
            return nullptr;
        if (kind == EHttpLine::eEnd) {
            BSE_TRACE("E", kModule, "The connection ended inside the response header.");
            return Fail(kHttpShortBody);
        }
        if (line.empty())
            break;
        headBytes += static_cast<std::int64_t>(line.size()) + 2;
        if (++lines > maxLines || headBytes > maxBytes) {
            BSE_TRACE("E", kModule, "The response header exceeds the limit of %lld lines or %lld bytes.",
                      static_cast<long long>(maxLines), static_cast<long long>(maxBytes));
            return Fail(kHttpFormatError);
        }
        StrLowerLatin1(line.data());
        if (!hasLength && ParseContentLength(line, length))
            hasLength = true;
        if (!chunked && line.find("transfer-encoding") != std::string::npos &&
            line.find("chunked") != std::string::npos)
            chunked = true;
    }

    const std::int64_t limit = GetNetLimit(ENetLimit::BodyBytes);
    const std::uint64_t bodyLimit = limit > 0 ? static_cast<std::uint64_t>(limit) : 0;
    if (chunked)
        return ReadChunkedBody(in, bodyLimit);
    if (!hasLength || length == 0) {
        // This client never reads a body that ends with the connection.
        SetLastError(nullptr);
        return nullptr;
    }
    if (length > bodyLimit) {
        BSE_TRACE("E", kModule, "The response body of %llu bytes exceeds the limit of %llu bytes.",
                  static_cast<unsigned long long>(length), static_cast<unsigned long long>(bodyLimit));
        return Fail(kHttpShortBody);
    }
    CBodyStore store(static_cast<std::int64_t>(length));
    if (!store.IsValid() || !ReadBodyBytes(in, store, length))
        return nullptr;
    SetLastError(nullptr);
    return store.Finish();
}

// ---------------------------------------------------------------------------
// OpenInputStream

namespace {

void Report(IErrorContext* context, CError* error) {
    ReportError(context, error);
}

// The stream OpenInputStream answers for a URL: a delegate over the downloaded body (or
// nothing) that positions the body itself, so that readers can seek in the document, and
// that is no file (its name is a URL).
class CUrlStream : public CDelegateFilter {
public:
    CUrlStream(IBasicStream<unsigned char>* body, const char* name) : CDelegateFilter(body, name) {}

    bool Reset() override { return m_pInner && m_pInner->Reset(); }
    bool Skip(std::int64_t n) override { return m_pInner && m_pInner->Skip(n); }
    bool Seek(std::int64_t position) override { return m_pInner && m_pInner->Seek(position); }
    std::int64_t Tell() override { return m_pInner ? m_pInner->Tell() : -1; }
    bool IsFile() override { return false; }

protected:
    ~CUrlStream() override = default;
};

} // namespace

IBasicStream<unsigned char>* OpenInputStream(const char* path, IErrorContext* errorContext) {
    if (path == nullptr || std::strncmp(path, "http:", 5) != 0)
        return new CFileStream(path, CFileStream::eRead, errorContext);

    CURL url(path);
    const std::string safeUrl = RemoveUserInfo(path);
    IBasicStream<unsigned char>* body = nullptr;
    {
        CHTTP http;
        const int timeout = static_cast<int>(GetNetLimit(ENetLimit::ReadTimeout));
        if (!http.Connect(url.m_szHost != nullptr ? url.m_szHost : "", url.m_iPort, nullptr, 80, timeout)) {
            CError* error = new CError(kHttpConnectError);
            error->Add("host", url.m_szHost != nullptr ? url.m_szHost : "");
            error->Add("port", static_cast<int>(url.m_iPort));
            Report(errorContext, error);
        } else {
            if (url.m_szUserInfo != nullptr)
                http.SetAuthorization(url.m_szUserInfo);
            if (!http.SendRequest(url.m_szResource, CHTTP::eGet, nullptr, 0)) {
                CError* error = new CError(kHttpSendError);
                error->Add("verb", "GET");
                error->Add("host", url.m_szHost);
                error->Add("resource", url.m_szResource);
                Report(errorContext, error);
            } else {
                std::int32_t status = 0;
                body = http.ReadResponse(&status);
                const std::uint32_t cause = CTLSError::Get()->GetCode();
                const CBasicString<unsigned short> wideUrl(safeUrl.c_str());
                if (status >= 200 && status <= 299 && body != nullptr && body->IsValid()) {
                    // the body is the result
                } else {
                    DestroyUnheld(body);
                    body = nullptr;
                    CError* error;
                    if (status != 0 && (status < 200 || status > 299 || cause == 0)) {
                        error = new CError(kHttpStatusError);
                        error->Add("url", wideUrl.GetData());
                        error->Add("code", static_cast<int>(status));
                    } else if (status != 0 && (cause & 0xFFFF0000u) == 0x80300000u) {
                        // A 2xx response whose body broke off, was malformed or too large.
                        error = new CError(cause);
                        error->Add("url", wideUrl.GetData());
                        error->Add("code", static_cast<int>(status));
                    } else {
                        error = new CError(kHttpNoResponse);
                        error->Add("url", wideUrl.GetData());
                        error->Add("code", static_cast<std::size_t>(cause));
                    }
                    Report(errorContext, error);
                }
            }
        }
    }
    return new CUrlStream(body, url.GetURL());
}

} // namespace BSE
