#include "net/httpmessage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/lasterror.h"
#include "base/text.h"
#include "base/trace.h"

namespace BSE {

namespace {

char* HeapCopy(const char* text) {
    const std::size_t n = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy == nullptr)
        throw GetOutOfMemoryError();
    std::memcpy(copy, text, n + 1);
    return copy;
}

char* HeapJoin(const char* first, const char* second) {
    const std::size_t a = std::strlen(first);
    const std::size_t b = std::strlen(second);
    char* joined = static_cast<char*>(std::malloc(a + b + 3));
    if (joined == nullptr)
        throw GetOutOfMemoryError();
    std::memcpy(joined, first, a);
    std::memcpy(joined + a, ", ", 2);
    std::memcpy(joined + a + 2, second, b + 1);
    return joined;
}

bool FailStartLine(const char* message) {
    BSE_TRACE("E", "HTTP", "%s", message);
    SetLastError(new CError(kHttpFormatError));
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// CHttpHeaderMap

struct CHttpHeaderMap::SEntry {
    CBasicString<char> name;
    char* value;
};

CBasicString<char> CHttpHeaderMap::Key(const char* name) {
    CBasicString<char> key(name);
    StrLowerLatin1(key.GetData());
    return key;
}

CHttpHeaderMap::~CHttpHeaderMap() {
    RemoveAll();
}

const char* CHttpHeaderMap::Get(const char* name) const {
    if (name == nullptr)
        return nullptr;
    const CBasicString<char> key = Key(name);
    const auto* entry = static_cast<const SEntry*>(m_map.Lookup(key.GetData(), key.GetLength()));
    return entry != nullptr ? entry->value : nullptr;
}

char* CHttpHeaderMap::Remove(const char* name) {
    if (name == nullptr)
        return nullptr;
    const CBasicString<char> key = Key(name);
    auto* entry = static_cast<SEntry*>(m_map.RemoveKey(key.GetData(), key.GetLength()));
    if (entry == nullptr)
        return nullptr;
    char* value = entry->value;
    delete entry;
    return value;
}

void CHttpHeaderMap::Set(const char* name, char* value) {
    if (name == nullptr) {
        std::free(value);
        return;
    }
    const CBasicString<char> key = Key(name);
    auto* entry = new SEntry{CBasicString<char>(name), value};
    auto* old = static_cast<SEntry*>(m_map.Lookup(key.GetData(), key.GetLength()));
    m_map.SetAt(key.GetData(), key.GetLength(), entry);
    if (old != nullptr) {
        if (old->value != value)
            std::free(old->value);
        delete old;
    }
}

void CHttpHeaderMap::RemoveAll() {
    for (int pos = m_map.GetStartPosition(); pos < m_map.GetEndPosition(); pos = m_map.GetNextPosition(pos)) {
        auto* entry = static_cast<SEntry*>(m_map.GetValueAt(pos));
        std::free(entry->value);
        delete entry;
    }
    m_map.RemoveAll();
}

const char* CHttpHeaderMap::GetNameAt(int pos) const {
    const auto* entry = static_cast<const SEntry*>(m_map.GetValueAt(pos));
    return entry != nullptr ? entry->name.GetData() : nullptr;
}

const char* CHttpHeaderMap::GetValueAt(int pos) const {
    const auto* entry = static_cast<const SEntry*>(m_map.GetValueAt(pos));
    return entry != nullptr ? entry->value : nullptr;
}

// ---------------------------------------------------------------------------
// CHttpMessage

CHttpMessage::~CHttpMessage() {
    ClearBody();
}

void CHttpMessage::AddField(const char* name, const char* value) {
    if (name == nullptr || value == nullptr)
        return;
    char* old = m_Fields.Remove(name);
    m_Fields.Set(name, old != nullptr ? HeapJoin(old, value) : HeapCopy(value));
    std::free(old);
}

void CHttpMessage::PrependField(const char* name, const char* value) {
    if (name == nullptr || value == nullptr)
        return;
    char* old = m_Fields.Remove(name);
    m_Fields.Set(name, old != nullptr ? HeapJoin(value, old) : HeapCopy(value));
    std::free(old);
}

void CHttpMessage::SetField(const char* name, const char* value) {
    if (name == nullptr || value == nullptr)
        return;
    m_Fields.Set(name, HeapCopy(value));
}

void CHttpMessage::ClearBody() {
    RemoveAllFields();
    m_pBody = nullptr;
}

// ---------------------------------------------------------------------------
// CHttpRequest

namespace {

const char* const kMethodNames[] = {nullptr, "OPTIONS", "GET", "HEAD", "POST", "PUT", "DELETE", "TRACE", "CONNECT"};

bool AppendVersion(CBasicString<char>& line, std::int32_t version) {
    char text[32];
    const int n = std::snprintf(text, sizeof text, "HTTP/%d.%d", version / 1000, (version % 1000) / 100);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof text)
        return false;
    line.Append(text);
    return true;
}

} // namespace

const char* CHttpRequest::GetMethodName() const {
    return m_iMethod >= eOptions && m_iMethod <= eConnect ? kMethodNames[m_iMethod] : nullptr;
}

bool CHttpRequest::FormatStartLine(CBasicString<char>& line) {
    const char* method = GetMethodName();
    if (method == nullptr)
        return false;
    line = method;
    line.Append(' ');
    if (m_iMethod == eConnect) {
        line.Append(m_Target.m_authority.m_text);
    } else {
        m_Target.Normalize(80, true);
        line.Append(m_Target.m_text);
    }
    line.Append(' ');
    return AppendVersion(line, m_iVersion);
}

bool CHttpRequest::ParseStartLine(const char* text) {
    static const char kInvalid[] = "Invalid start line in request.";
    std::vector<std::string> tokens;
    if (text != nullptr) {
        std::string token;
        for (const char* p = text;; ++p) {
            if (*p == ' ' || *p == '\0') {
                if (!token.empty())
                    tokens.push_back(token);
                token.clear();
                if (*p == '\0')
                    break;
            } else {
                token += *p;
            }
        }
    }
    if (tokens.size() != 3)
        return FailStartLine(kInvalid);
    m_iMethod = eUnknown;
    for (int m = eOptions; m <= eConnect; ++m)
        if (tokens[0] == kMethodNames[m])
            m_iMethod = m;
    if (m_iMethod == eConnect) {
        m_Target = CUriReference();
        m_Target.m_authority.SetText(tokens[1].c_str());
        m_Target.m_hasAuthority = true;
        m_Target.Compose();
    } else {
        m_Target.SetText(tokens[1].c_str());
        m_Target.Normalize(80, true);
    }
    unsigned major = 0, minor = 0;
    char rest = 0;
    if (std::sscanf(tokens[2].c_str(), "HTTP/%u.%u%c", &major, &minor, &rest) != 2 || major > 9 || minor > 9)
        return FailStartLine(kInvalid);
    m_iVersion = static_cast<std::int32_t>(major * 1000 + minor * 100);
    SetLastError(nullptr);
    return true;
}

// ---------------------------------------------------------------------------
// CHttpResponse

bool CHttpResponse::FormatStartLine(CBasicString<char>& line) {
    line.Clear();
    if (!AppendVersion(line, m_iVersion))
        return false;
    char status[16];
    std::snprintf(status, sizeof status, " %u ", static_cast<unsigned>(m_iStatus));
    line.Append(status);
    line.Append(m_strReason);
    return true;
}

bool CHttpResponse::ParseStartLine(const char* text) {
    static const char kInvalid[] = "Invalid start line in response.";
    unsigned major = 0, minor = 0, status = 0;
    if (text == nullptr || std::sscanf(text, "HTTP/%u.%u %u", &major, &minor, &status) != 3 || major > 9 ||
        minor > 9 || status > 999)
        return FailStartLine(kInvalid);
    // The reason is everything behind the second blank.
    const char* first = std::strchr(text, ' ');
    const char* second = first != nullptr ? std::strchr(first + 1, ' ') : nullptr;
    if (second == nullptr)
        return FailStartLine(kInvalid);
    m_iStatus = static_cast<std::int32_t>(status);
    m_iVersion = static_cast<std::int32_t>(major * 1000 + minor * 100);
    m_strReason = second + 1;
    SetLastError(nullptr);
    return true;
}

int CHttpResponse::HasBody() const {
    if ((m_iStatus >= 100 && m_iStatus <= 199) || m_iStatus == 204 || m_iStatus == 304)
        return 0;
    return 1;
}

bool CHttpResponse::SetStatus(std::int32_t status, const char* reason) {
    if (reason == nullptr) {
        reason = GetStatusText(status);
        if (reason == nullptr)
            return false;
    }
    m_iStatus = status;
    m_strReason = reason;
    return true;
}

const char* CHttpResponse::GetStatusText(std::int32_t status) {
    struct SPhrase {
        std::int32_t code;
        const char* text;
    };
    static const SPhrase kPhrases[] = {
        {100, "Continue"}, {101, "Switching Protocols"}, {200, "OK"}, {201, "Created"}, {202, "Accepted"},
        {203, "Non-Authoritative Information"}, {204, "No Content"}, {205, "Reset Content"},
        {206, "Partial Content"}, {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"},
        {303, "See Other"}, {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temporary Redirect"},
        {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
        {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"}, {408, "Request Time-out"}, {409, "Conflict"}, {410, "Gone"},
        {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Request Entity Too Large"},
        {414, "Request-URI Too Large"}, {415, "Unsupported Media Type"}, {416, "Requested Range not Satisfiable"},
        {417, "Expectation Failed"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
        {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Time-out"},
        {505, "HTTP Version not supported"},
    };
    for (const SPhrase& p : kPhrases)
        if (p.code == status)
            return p.text;
    return nullptr;
}

} // namespace BSE
