// Reading and writing HTTP messages on a connection, and the body filters of a message read.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/errorcontext.h"
#include "base/lasterror.h"
#include "base/text.h"
#include "base/trace.h"
#include "net/chunked.h"
#include "net/httpline.h"
#include "net/httpmessage.h"
#include "base/limits.h"
#include "net/tcpstream.h"
#include "streams/flate.h"
#include "streams/textstream.h"

namespace BSE {

namespace {

// Moves HTTP messages between memory and a connection. Read goes through start line, header block
// and body set-up in that order, since each step starts where the reader stopped and uses what the
// earlier ones stored. The body is not loaded: m_pBody becomes a chain of filters over the same
// reader, which pull bytes only as the caller reads them. Write goes the other way: it settles the
// framing fields from the body's length and the flags, sends the head, then copies the body
// through the matching encoders. Failures return false or -1, mostly with the reason in the
// thread's last error.
constexpr const char* kComponent = "HTTP";
// What is read and dropped of a body's framing behind the end of its compressed data.
constexpr std::int64_t kDrainLimit = 65536;

bool Fail(std::uint32_t code) {
    SetLastError(new CError(code));
    return false;
}

// The trace carries the detailed text; the caller gets the one code kHttpFormatError for all these
// failures. The constant false result lets parsers end with a single return.
bool FailFormat(const char* message) {
    BSE_TRACE("E", kComponent, "%s", message);
    return Fail(kHttpFormatError);
}

std::string Trim(const std::string& text) {
    const char* blanks = " \t";
    const std::size_t first = text.find_first_not_of(blanks);
    // Empty or all-blank text leaves here, so find_last_not_of below is sure to find a character
    // and the length cannot wrap around.
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Works on a copy and leaves the argument alone, so the result stays usable after the source text
// is freed. Null gives an empty string.
std::string Lower(const char* text) {
    std::string lower = text != nullptr ? text : "";
    StrLowerLatin1(lower.data());
    return lower;
}

INetworkStream* NetworkStreamOf(IBasicStream<unsigned char>* stream) {
    return dynamic_cast<INetworkStream*>(stream);
}

// Takes the field out and stores it anew, so that it follows the fields stored before.
void ResetField(CHttpHeaderMap& fields, const char* name, const char* value) {
    // The old value is freed before the new one is copied, so value must not point to the text the
    // field holds now. With a null value the removal is all that happens.
    std::free(fields.Remove(name));
    if (value != nullptr) {
        const std::size_t n = std::strlen(value);
        // The copy has to come from malloc, because the map takes it over and releases it with the
        // C allocator.
        char* copy = static_cast<char*>(std::malloc(n + 1));
        if (copy == nullptr)
            throw GetOutOfMemoryError();
        std::memcpy(copy, value, n + 1);
        fields.Set(name, copy);
    }
}

bool HasLineBreak(const char* text) {
    return text != nullptr && std::strpbrk(text, "\r\n") != nullptr;
}

// An error context that makes every reported error the thread's last error.
class CLastErrorContext : public IErrorContext {
public:
    CErrorHandler* OnGetErrorHandler() override { return nullptr; }
    // Whatever the decoder reports ends up as the last error, where CHttpInflateFilter::ReadEx
    // looks before it sets a code of its own.
    void OnReportError(IError* error) override { SetLastError(error); }
    void OnReport(uint32_t code, va_list) override { SetLastError(new CError(code)); }
    void OnAddContextInfo(IError*) override {}
};

// The body of a deflate-coded message: inflates the framed body and fails once more than
// the inflated-size limit would come out; at the end of the compressed data it reads the
// rest of the framing, so that the connection can serve the next message.
class CHttpInflateFilter : public CObject, public IBasicStream<unsigned char> {
public:
    // The same framed stream is kept twice: the inflater pulls compressed data from it, and Drain
    // later reads what the inflater left there.
    explicit CHttpInflateFilter(IBasicStream<unsigned char>* framed)
        : m_pFramed(framed), m_pInflate(new CFlateDecodeFilter(framed, &m_errors)) {}

    bool IsValid() const override { return m_pInflate && m_pInflate->IsValid(); }
    // The inflated data can be read only once, from front to back.
    bool Reset() override { return false; }
    std::int64_t Tell() override { return m_nPosition; }
    // An error and the end of the body both come out as 0 here; a caller that has to tell them
    // apart uses ReadEx.
    std::size_t Read(unsigned char* buffer, std::size_t n) override {
        const std::ptrdiff_t got = ReadEx(buffer, n);
        return got < 0 ? 0 : static_cast<std::size_t>(got);
    }
    std::ptrdiff_t ReadEx(unsigned char* buffer, std::size_t n) override {
        // The end and a failure are both final: later calls answer from these flags without
        // touching the connection again, which may already be serving the next message.
        if (m_bDone)
            return 0;
        if (m_bFailed || buffer == nullptr)
            return -1;
        if (n == 0)
            return 0;
        const std::int64_t limit = GetNetLimit(ENetLimit::InflatedBytes);
        const std::int64_t allowed = limit > m_nPosition ? limit - m_nPosition : 0;
        // At the limit, one byte is still requested, into probe and not into the caller's buffer.
        // With a limit of 100 and 100 bytes delivered, a result of 0 means the body fitted
        // exactly, while a result of 1 proves it is too long and fails.
        unsigned char probe;
        unsigned char* target = allowed > 0 ? buffer : &probe;
        // Below the limit the request is cut to what is still allowed: with a limit of 100, 90
        // bytes delivered and n at 4096, only 10 are asked for. The position can therefore never
        // pass the limit.
        const std::size_t want = allowed > 0 ? (static_cast<std::uint64_t>(allowed) < n ? static_cast<std::size_t>(allowed) : n) : 1;
        const std::ptrdiff_t got = m_pInflate->ReadEx(target, want);
        if (got < 0) {
            m_bFailed = true;
            // An error already reported through m_errors is more precise and is kept; the general
            // format error only fills the gap.
            if (CTLSError::Get()->GetCode() == 0)
                SetLastError(new CError(kHttpFormatError));
            return -1;
        }
        if (got == 0) {
            // Draining comes before the last error is cleared, so an error met while skipping the
            // remainder does not turn a completely inflated body into a failure.
            Drain();
            m_bDone = true;
            SetLastError(nullptr);
            return 0;
        }
        if (allowed == 0) {
            m_bFailed = true;
            BSE_TRACE("E", kComponent, "The inflated body exceeds the limit of %lld bytes.", static_cast<long long>(limit));
            SetLastError(new CError(kHttpEndOfStream));
            return -1;
        }
        m_nPosition += got;
        SetLastError(nullptr);
        return got;
    }

protected:
    ~CHttpInflateFilter() override = default;

private:
    void Drain() {
        unsigned char scratch[4096];
        std::int64_t total = 0;
        // The cap keeps a peer that goes on sending after the compressed data from holding the
        // reader here endlessly. It is tested between reads of up to 4096 bytes, so 16 full reads
        // reach it.
        while (total < kDrainLimit) {
            const std::ptrdiff_t n = m_pFramed->ReadEx(scratch, sizeof scratch);
            if (n <= 0)
                break;
            total += n;
        }
    }

    // Declared ahead of m_pInflate because the inflater is given its address: members are built in
    // this order and destroyed in reverse, so the context outlives the inflater's use of it.
    CLastErrorContext m_errors;
    CObjectPtr<IBasicStream<unsigned char>> m_pFramed;
    CObjectPtr<CFlateDecodeFilter> m_pInflate;
    std::int64_t m_nPosition = 0;
    bool m_bDone = false;
    bool m_bFailed = false;
};

} // namespace

// ---------------------------------------------------------------------------
// Reading

bool CHttpMessage::Read(CTCPInputStream* reader, bool withBody) {
    // Fields, body and flags of an earlier message are dropped first, so one object can read
    // several messages in turn. After a failure the object may hold part of the new message.
    ClearBody();
    m_bClose = false;
    m_bDeflate = false;
    m_bAcceptDeflate = false;
    if (reader == nullptr)
        return Fail(kHttpEndOfStream);
    if (!ReadStartLine(reader) || !ReadHeaders(reader) || !SetUpBody(reader, withBody))
        return false;
    SetLastError(nullptr);
    return true;
}

bool CHttpMessage::ReadStartLine(CTCPInputStream* reader) {
    std::string line;
    const EHttpLine kind = ReadHttpLine(*reader, line, kHttpLineLimit);
    if (kind == EHttpLine::eError)
        return false;
    // A connection that ends in the middle of the line is a premature end of stream. One that ends
    // before any character falls through to the empty-line case and gives the format error
    // instead.
    if (kind == EHttpLine::eEnd && !line.empty())
        return Fail(kHttpEndOfStream);
    if (line.empty())
        return FailFormat("Empty line or EOF instead of message start line.");
    if (INetworkStream* network = NetworkStreamOf(reader->GetInnerStream()))
        BSE_TRACE("D", kComponent, "[%u] <-- %s", static_cast<unsigned>(network->GetSocket()), line.c_str());
    // Starts the count anew for this message; the 2 stands for the line end that is not part of
    // line. ReadHeaders adds to this value, so the start line counts towards the byte limit.
    m_nHeadBytes = static_cast<std::int64_t>(line.size()) + 2;
    return ParseStartLine(line.c_str());
}

bool CHttpMessage::ReadHeaders(CTCPInputStream* reader) {
    const std::int64_t maxLines = GetNetLimit(ENetLimit::HeaderLines);
    const std::int64_t maxBytes = GetNetLimit(ENetLimit::HeaderBytes);
    std::int64_t lines = 0;
    std::string line;
    // One line of the block, counted against the limits.
    auto next = [&](std::string& out) -> bool {
        const EHttpLine kind = ReadHttpLine(*reader, out, kHttpLineLimit);
        if (kind == EHttpLine::eError)
            return false;
        if (kind == EHttpLine::eEnd)
            return Fail(kHttpEndOfStream);
        m_nHeadBytes += static_cast<std::int64_t>(out.size()) + 2;
        // Continuation lines count like any other. The empty line that closes the block is added
        // to the bytes but never checked, so a block exactly at the limit still passes.
        if (!out.empty() && (++lines > maxLines || m_nHeadBytes > maxBytes)) {
            BSE_TRACE("E", kComponent, "The message header exceeds the limit of %lld lines or %lld bytes.",
                      static_cast<long long>(maxLines), static_cast<long long>(maxBytes));
            return Fail(kHttpFormatError);
        }
        return true;
    };
    if (!next(line))
        return false;
    while (!line.empty()) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            return FailFormat("HTTP header line missing ':'.");
        const std::string name = Trim(line.substr(0, colon));
        std::string value = line.substr(colon + 1);
        std::string following;
        if (!next(following))
            return false;
        // A field can be stored only once the line after it is known, because a line starting with
        // a blank continues the value. "X: a" followed by "   b" gives "a b": the leading blanks
        // shrink to one space.
        while (!following.empty() && (following[0] == ' ' || following[0] == '\t')) {
            const std::size_t text = following.find_first_not_of(" \t");
            value += ' ';
            value += following.substr(text == std::string::npos ? following.size() : text);
            if (!next(following))
                return false;
        }
        // A name that occurs again is joined to the earlier value with ", " by AddField. The
        // following line, already read, then becomes the current one.
        AddField(name.c_str(), Trim(value).c_str());
        line.swap(following);
    }
    if (const char* connection = GetField("Connection")) {
        // The lower-case copy is needed before SetField, which frees the text that connection
        // points to. Storing it also leaves the field in lower case for later users.
        const std::string lower = Lower(connection);
        SetField("Connection", lower.c_str());
        // From version 1100 on, the connection stays open unless "close" is named. Below that it
        // closes unless "keep-alive" is named, and "close" wins if both appear: version 1000 with
        // "Keep-Alive" stays open, with an unrelated word it closes.
        if (m_iVersion >= 1100 || lower.find("keep-alive") != std::string::npos)
            m_bClose = lower.find("close") != std::string::npos;
        else
            m_bClose = true;
    } else {
        m_bClose = m_iVersion < 1100;
    }
    if (const char* te = GetField("TE")) {
        const std::string lower = Lower(te);
        SetField("TE", lower.c_str());
        m_bAcceptDeflate = lower.find("deflate") != std::string::npos;
    }
    return true;
}

bool CHttpMessage::SetUpBody(CTCPInputStream* reader, bool withBody) {
    const int kind = HasBody();
    const char* transferEncoding = GetField("Transfer-Encoding");
    const char* contentLength = GetField("Content-Length");
    // Success without a body: m_pBody stays null and the framing fields remain readable, so the
    // answer to a HEAD request still shows its Content-Length.
    if (kind == 0 || (kind == 2 && transferEncoding == nullptr && contentLength == nullptr) || !withBody)
        return true;
    CObjectPtr<IBasicStream<unsigned char>> body;
    // Transfer-Encoding decides the framing when both fields are present; Content-Length is then
    // not looked at.
    if (transferEncoding != nullptr) {
        body = reader;
        std::vector<std::string> codings;
        const std::string all = transferEncoding;
        for (std::size_t start = 0;;) {
            const std::size_t comma = all.find(',', start);
            codings.push_back(Lower(Trim(all.substr(start, comma == std::string::npos ? std::string::npos : comma - start)).c_str()));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        bool framed = false;
        // Codings are listed in the order they were applied, so they are undone from the last to
        // the first. For "deflate, chunked" the chunked decoder is put on the reader and the
        // inflater on top of it. The decrement inside the condition lets the unsigned index stop
        // after 0.
        for (std::size_t i = codings.size(); i-- > 0;) {
            const std::string& coding = codings[i];
            if (coding.find("chunked") != std::string::npos) {
                if (i != codings.size() - 1)
                    return FailFormat("Transfer-Encoding 'chunked' must be the last one in the filter chain.");
                body = new CChunkedDecodeFilter(reader, nullptr);
                framed = true;
            } else if (coding.find("deflate") != std::string::npos) {
                // The new filter takes its own reference to the current body before body is
                // reassigned, which keeps the lower filter alive.
                body = new CHttpInflateFilter(body.Get());
                m_bDeflate = true;
            } else if (coding.find("identity") == std::string::npos) {
                BSE_TRACE("E", kComponent, "Unsupported Transfer-Encoding '%s'.", coding.c_str());
                return Fail(kHttpFormatError);
            }
        }
        // Without chunked framing the body ends with the connection.
        if (!framed)
            m_bClose = true;
    } else if (contentLength != nullptr) {
        std::uint64_t length = 0;
        if (!ParseHttpLength(contentLength, std::strlen(contentLength), length)) {
            BSE_TRACE("E", kComponent, "Invalid content length value '%s'.", contentLength);
            return Fail(kHttpFormatError);
        }
        // The window starts where the reader stands, just behind the header block. A negative
        // position must become 0, because CHttpBodyFilter would take it as counted from the end.
        std::int64_t start = reader->Tell();
        if (start < 0)
            start = 0;
        body = new CHttpBodyFilter(reader, start, static_cast<std::int64_t>(length));
    } else {
        BSE_TRACE("I", kComponent, "Deprecated: Message length defined by EOS.");
        body = reader;
        // Only the end of the connection marks the end of this body, so no further message can
        // follow on it.
        m_bClose = true;
    }
    m_pBody = body;
    return true;
}

// ---------------------------------------------------------------------------
// Writing

bool CHttpMessage::Write(IBasicStream<unsigned char>* target, bool withBody) {
    if (target == nullptr)
        return false;
    CObjectPtr<CTextOutputStream> text(
        new CTextOutputStream(target, eEncodingUtf8, false, CTextOutputStream::eLineEndCRLF));
    CBasicString<char> line;
    if (!FormatStartLine(line))
        return false;
    // A line break inside a line would start a line of its own on the wire.
    if (HasLineBreak(line.GetData()))
        return FailFormat("Line break in message start line.");
    // Names and values are checked before anything is sent, so a rejected field leaves nothing on
    // the target. The fields set further down hold only fixed words and a number and need no such
    // check.
    for (int pos = m_Fields.GetStartPosition(); pos < m_Fields.GetEndPosition(); pos = m_Fields.GetNextPosition(pos))
        if (HasLineBreak(m_Fields.GetNameAt(pos)) || HasLineBreak(m_Fields.GetValueAt(pos)))
            return FailFormat("Line break in message header field.");
    if (!text->Printf("%s\n", line.GetData())) {
        BSE_TRACE("E", kComponent, "Error writing start line.");
        return false;
    }
    if (INetworkStream* network = NetworkStreamOf(target))
        BSE_TRACE("D", kComponent, "[%u] --> %s", static_cast<unsigned>(network->GetSocket()), line.GetData());

    int kind = HasBody();
    // For a request the presence of m_pBody decides. A response that may have a body but has none
    // stays at 1 and is sent with "Content-Length: 0", so the receiver does not wait for the
    // connection to end.
    if (kind == 2)
        kind = m_pBody ? 1 : 0;
    if (m_pBody && !m_pBody->IsValid())
        return false;
    bool chunked = false;
    bool deflate = false;
    if (kind == 1) {
        const std::int64_t length = m_pBody ? m_pBody->GetLength() : 0;
        // Compression is skipped for bodies known to be shorter than 65 bytes: with m_bDeflate
        // set, 64 bytes go out plain with a Content-Length, 65 bytes are deflated. A negative
        // length means unknown and calls for chunked framing either way.
        if (!m_bDeflate || (length >= 0 && length < 65)) {
            if (length >= 0) {
                char value[32];
                std::snprintf(value, sizeof value, "%lld", static_cast<long long>(length));
                ResetField(m_Fields, "Content-Length", value);
                ResetField(m_Fields, "Transfer-Encoding", nullptr);
            } else {
                ResetField(m_Fields, "Content-Length", nullptr);
                ResetField(m_Fields, "Transfer-Encoding", "chunked");
                chunked = true;
            }
        } else {
            ResetField(m_Fields, "Transfer-Encoding", "chunked");
            // Gives "deflate, chunked". The order matters: SetUpBody on the other side refuses
            // "chunked" anywhere but last.
            PrependField("Transfer-Encoding", "deflate");
            ResetField(m_Fields, "Content-Length", nullptr);
            chunked = deflate = true;
        }
    } else {
        ResetField(m_Fields, "Content-Length", nullptr);
        ResetField(m_Fields, "Transfer-Encoding", nullptr);
    }
    // Replaces any Connection value set by the caller; m_bClose alone decides what is announced.
    ResetField(m_Fields, "Connection", m_bClose ? "close" : "keep-alive");
    if (m_bAcceptDeflate)
        ResetField(m_Fields, "TE", "deflate");

    bool ok = true;
    for (int pos = m_Fields.GetStartPosition(); ok && pos < m_Fields.GetEndPosition();
         pos = m_Fields.GetNextPosition(pos))
        ok = text->Printf("%s: %s\n", m_Fields.GetNameAt(pos), m_Fields.GetValueAt(pos));
    if (!ok || !text->Printf("\n")) {
        BSE_TRACE("E", kComponent, "Error writing message header.");
        return false;
    }
    // Without withBody the head still carries the framing fields of the body, which is what an
    // answer to HEAD needs.
    if (kind == 1 && withBody && m_pBody) {
        CObjectPtr<CChunkedEncodeFilter> chunker;
        CObjectPtr<CFlateEncodeFilter> flater;
        IBasicStream<unsigned char>* writer = text.Get();
        if (chunked) {
            chunker = new CChunkedEncodeFilter(text.Get(), 8192);
            writer = chunker.Get();
        }
        if (deflate) {
            // The deflater writes into the chunker, which writes into text; deflate is only ever
            // set together with chunked, so chunker exists here.
            flater = new CFlateEncodeFilter(chunker.Get(), nullptr, false, true);
            writer = flater.Get();
        }
        ok = writer->CopyFrom(m_pBody.Get());
        // The encoders finish their data: the deflate stream first, then the last chunk.
        if (flater && !flater->Close())
            ok = false;
        // Has to come after the deflater's Close, whose final output still passes through the
        // chunker; otherwise that data would land behind the closing chunk.
        if (chunker && !chunker->Close())
            ok = false;
        if (!ok) {
            BSE_TRACE("E", kComponent, "Error writing message body");
            return false;
        }
    }
    if (!ok || !text->Flush()) {
        BSE_TRACE("E", kComponent, "Error writing message header.");
        return false;
    }
    SetLastError(nullptr);
    return true;
}

// ---------------------------------------------------------------------------
// CHttpBodyFilter

CHttpBodyFilter::CHttpBodyFilter(IBasicStream<unsigned char>* inner, std::int64_t start, std::int64_t length)
    : CFilter(inner, nullptr) {
    m_nLength = -1;
    if (!m_pInner || !m_pInner->IsValid())
        return;
    const std::int64_t total = m_pInner->GetLength();
    // Positions counted from the end need a known total. A null m_pInner marks the window as
    // unusable, and ReadEx then returns -1 and Write 0.
    if (total < 0 && (start < -1 || length < -1)) {
        m_pInner = nullptr;
        return;
    }
    if (start < 0) {
        // With a total of 100, start -1 gives 100, the very end, and -11 gives 90. If the total is
        // unknown and reported as -1, start -1 gives -1 and becomes 0 below.
        const std::int64_t from = total + start + 1;
        if (from < 0 && start != -1) {
            m_pInner = nullptr;
            return;
        }
        start = from < 0 ? 0 : from;
    }
    if (total >= 0) {
        if (start > total) {
            m_pInner = nullptr;
            return;
        }
        m_nLength = total - start;
    }
    // A given length is not cut to the inner stream's size; a shortfall shows up as an error in
    // ReadEx. A negative one shortens the rest: from start 90 of 100, -1 keeps all 10 bytes and -3
    // keeps 8.
    if (length >= 0)
        m_nLength = length;
    else if (m_nLength >= 0)
        m_nLength = m_nLength + length + 1;
    m_nStart = start;
}

std::size_t CHttpBodyFilter::Read(unsigned char* buffer, std::size_t n) {
    const std::ptrdiff_t got = ReadEx(buffer, n);
    return got < 0 ? 0 : static_cast<std::size_t>(got);
}

std::ptrdiff_t CHttpBodyFilter::ReadEx(unsigned char* buffer, std::size_t n) {
    if (buffer == nullptr || n == 0 || !m_pInner)
        return -1;
    if (m_nLength >= 0) {
        if (m_nPosition >= m_nLength) {
            SetLastError(nullptr);
            return 0;
        }
        // Never asks for more than the window still holds, because bytes beyond it belong to the
        // next message on the connection.
        if (static_cast<std::uint64_t>(m_nLength - m_nPosition) < n)
            n = static_cast<std::size_t>(m_nLength - m_nPosition);
    }
    // A network reader cannot seek and goes on where it stands.
    m_pInner->Seek(m_nStart + m_nPosition);
    const std::ptrdiff_t got = m_pInner->ReadEx(buffer, n);
    if (got < 0)
        return -1;
    if (got == 0) {
        // Without a known length the inner end is the regular end. With one it means a truncated
        // body, which is reported as an error so that it is not mistaken for a complete one.
        if (m_nLength < 0) {
            SetLastError(nullptr);
            return 0;
        }
        BSE_TRACE("E", "HTTP", "The body ends after %lld of %lld bytes.", static_cast<long long>(m_nPosition),
                  static_cast<long long>(m_nLength));
        SetLastError(new CError(kHttpEndOfStream));
        return -1;
    }
    m_nPosition += got;
    SetLastError(nullptr);
    return got;
}

std::size_t CHttpBodyFilter::Write(const unsigned char* data, std::size_t n) {
    if (!m_pInner || data == nullptr)
        return 0;
    m_pInner->Seek(m_nStart + m_nPosition);
    const std::size_t written = m_pInner->Write(data, n);
    m_nPosition += static_cast<std::int64_t>(written);
    // Writing past the end widens the window: length 10, position 8 and 5 bytes written make both
    // 13. An unknown length stays unknown.
    if (m_nLength >= 0 && m_nPosition > m_nLength)
        m_nLength = m_nPosition;
    return written;
}

} // namespace BSE
