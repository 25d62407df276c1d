// HTTP/1.x messages: the header map, requests and responses with their start lines, and
// reading and writing whole messages on a connection in either role.
//
// A message read from a connection keeps its body as a live view of the connection (a
// Content-Length window, a chunked decoder, an inflater on top, or the connection up to its
// end): the body is consumed or dropped before the next message is read from that reader.
// Heads are bounded by the header limits of base/limits.h, deflate bodies by the inflated
// size limit.
#pragma once

#include <cstdint>

#include "base/map.h"
#include "base/messagecodes.h"
#include "base/object.h"
#include "base/string.h"
#include "net/uri.h"
#include "streams/filter.h"
#include "streams/stream.h"

namespace BSE {

// The error of a malformed start line ("Error in HTTP message format.").
constexpr std::uint32_t kHttpFormatError = MSG::kErrorInHTTPMessageFormat;
// "Unexpected end of stream or invalid number of bytes in stream."
constexpr std::uint32_t kHttpEndOfStream = MSG::kUnexpectedEndOfStreamOrInvalid;

class CTCPInputStream;

// Header fields by name without regard to case (Latin-1 folding), in the order stored.
// Values are zero-terminated texts from the C allocator, owned by the map.
class CHttpHeaderMap {
public:
    CHttpHeaderMap() = default;
    CHttpHeaderMap(const CHttpHeaderMap&) = delete;
    CHttpHeaderMap& operator=(const CHttpHeaderMap&) = delete;
    ~CHttpHeaderMap();

    // The value, or null.
    const char* Get(const char* name) const;
    // Takes the field out: the value, now the caller's (free it), or null.
    char* Remove(const char* name);
    // Takes over the value (from malloc) and stores it under the name; an existing field is
    // replaced in its place, with the new spelling, and its old value freed.
    void Set(const char* name, char* value);
    void RemoveAll();

    int GetStartPosition() const { return m_map.GetStartPosition(); }
    int GetNextPosition(int pos) const { return m_map.GetNextPosition(pos); }
    int GetEndPosition() const { return m_map.GetEndPosition(); }
    // The name in the spelling of the last store, and the value, at a position.
    const char* GetNameAt(int pos) const;
    const char* GetValueAt(int pos) const;
    int GetCount() const { return m_map.GetCount(); }

private:
    struct SEntry;
    static CBasicString<char> Key(const char* name);
    CBasicMap m_map;
};

class CHttpMessage {
public:
    CHttpMessage() = default;
    CHttpMessage(const CHttpMessage&) = delete;
    CHttpMessage& operator=(const CHttpMessage&) = delete;
    virtual ~CHttpMessage();

    virtual bool ParseStartLine(const char* text) = 0;
    virtual bool FormatStartLine(CBasicString<char>& line) = 0;
    // 0: no body; 1: a body framed by its fields or the end of the connection; 2: a body
    // only when the fields announce one.
    virtual int HasBody() const = 0;

    // An existing field gets ", " and the value appended; else the field is stored.
    void AddField(const char* name, const char* value);
    // An existing field gets the value and ", " put in front; else the field is stored.
    void PrependField(const char* name, const char* value);
    // Replaces the field's value by a copy of value.
    void SetField(const char* name, const char* value);
    const char* GetField(const char* name) const { return m_Fields.Get(name); }
    void RemoveAllFields() { m_Fields.RemoveAll(); }
    // Removes every field and releases the body.
    void ClearBody();

    // Reads the start line, the header block and sets up the body (withBody false: the
    // answer to HEAD or CONNECT, no body). Leaves the last error: 0 on success.
    bool Read(CTCPInputStream* reader, bool withBody);
    bool ReadStartLine(CTCPInputStream* reader);
    bool ReadHeaders(CTCPInputStream* reader);
    bool SetUpBody(CTCPInputStream* reader, bool withBody);
    // Writes the message (and its body when asked), choosing Content-Length or chunked
    // framing and setting Connection and TE.
    bool Write(IBasicStream<unsigned char>* target, bool withBody);

    std::int32_t m_iVersion = 1100;
    CHttpHeaderMap m_Fields;
    bool m_bClose = false;
    bool m_bDeflate = false;
    bool m_bAcceptDeflate = false;
    CObjectPtr<IBasicStream<unsigned char>> m_pBody;

protected:
    std::int64_t m_nHeadBytes = 0; // bytes of the head read so far
};

class CHttpRequest : public CHttpMessage {
public:
    enum EMethod { eUnknown = 0, eOptions, eGet, eHead, ePost, ePut, eDelete, eTrace, eConnect };

    CHttpRequest() = default;
    CHttpRequest(std::int32_t method, const CUriReference& target) : m_iMethod(method), m_Target(target) {}

    // Method, target and version; the failure leaves error 0x80300022 (traced).
    bool ParseStartLine(const char* text) override;
    bool FormatStartLine(CBasicString<char>& line) override;
    int HasBody() const override { return 2; }
    // "GET" and the others for 1 to 8, else null.
    const char* GetMethodName() const;

    std::int32_t m_iMethod = eUnknown;
    CUriReference m_Target;
};

class CHttpResponse : public CHttpMessage {
public:
    CHttpResponse() = default;

    // "HTTP/%u.%u %u reason"; the failure leaves error 0x80300022 (traced).
    bool ParseStartLine(const char* text) override;
    bool FormatStartLine(CBasicString<char>& line) override;
    // 0 for 1xx, 204 and 304, else 1.
    int HasBody() const override;
    // A null reason takes the standard phrase; a status without one then fails.
    bool SetStatus(std::int32_t status, const char* reason = nullptr);
    // The standard phrase of a status, or null.
    static const char* GetStatusText(std::int32_t status);
    // 0 for a success, 1 for a redirect that was followed (uri is then the new target), 2
    // otherwise (error 0x80300020 with "url" and "code"). User information goes along to the
    // new target only when scheme, host and port are all the same.
    int CheckStatus(CUriReference& uri);

    std::int32_t m_iStatus = 0;
    CBasicString<char> m_strReason;
};

// A window of a given length on another stream: the body of a message with Content-Length.
class CHttpBodyFilter : public CFilter {
public:
    // start below 0 counts from the end of the inner stream; length below 0 counts from the
    // end of the window (-1: up to the end).
    CHttpBodyFilter(IBasicStream<unsigned char>* inner, std::int64_t start, std::int64_t length);

    std::size_t Read(unsigned char* buffer, std::size_t n) override;
    // The count, 0 at the end of the window, -1 on an error; a window that the inner stream
    // ends early fails with 0x80300040.
    std::ptrdiff_t ReadEx(unsigned char* buffer, std::size_t n) override;
    std::size_t Write(const unsigned char* data, std::size_t n) override;

protected:
    ~CHttpBodyFilter() override = default;

private:
    std::int64_t m_nStart = 0;
};

} // namespace BSE
