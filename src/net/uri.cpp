#include "net/uri.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/text.h"
#include "streams/codecchars.h"
#include "streams/path.h"

namespace BSE {

namespace {

// The first position in [begin, end) holding one of the stop characters, else end.
const char* FindAny(const char* begin, const char* end, const char* stops) {
    for (const char* p = begin; p < end; ++p)
        if (std::strchr(stops, *p) != nullptr)
            return p;
    return end;
}

void LowerInPlace(CBasicString<char>& text) {
    StrLowerLatin1(text.GetData());
}

std::string ToStd(const CBasicString<char>& text) {
    return std::string(text.GetData(), text.GetLength());
}

void FromStd(CBasicString<char>& target, const std::string& text) {
    target.Assign(text.data(), text.size());
}

} // namespace

// ---------------------------------------------------------------------------
// CUriAuthority

CUriAuthority::CUriAuthority(const char* text) : m_text(text) {
    Parse();
}

CUriAuthority::CUriAuthority(const char* host, std::int32_t port, const char* userInfo)
    : m_host(host), m_port(port), m_userInfo(userInfo) {
    Compose();
}

void CUriAuthority::SetText(const char* text, std::size_t length) {
    m_text.Assign(text, length);
    Parse();
}

void CUriAuthority::Parse() {
    const char* begin = m_text.GetData();
    const char* end = begin + m_text.GetLength();
    const char* at = static_cast<const char*>(std::memchr(begin, '@', m_text.GetLength()));
    const char* rest = begin;
    if (at != nullptr) {
        m_userInfo.Assign(begin, static_cast<std::size_t>(at - begin));
        rest = at + 1;
    } else {
        m_userInfo.Clear();
    }
    const char* hostEnd;
    if (rest < end && *rest == '[') {
        const char* close = static_cast<const char*>(std::memchr(rest, ']', static_cast<std::size_t>(end - rest)));
        hostEnd = close != nullptr ? close + 1 : end;
    } else {
        hostEnd = FindAny(rest, end, ":");
    }
    m_host.Assign(rest, static_cast<std::size_t>(hostEnd - rest));
    m_port = 0;
    if (hostEnd < end && *hostEnd == ':')
        m_port = static_cast<std::int32_t>(std::strtol(hostEnd + 1, nullptr, 10));
}

void CUriAuthority::Compose() {
    CBasicString<char> text;
    if (!m_userInfo.IsEmpty()) {
        text.Append(m_userInfo);
        text.Append('@');
    }
    text.Append(m_host);
    if (m_port != 0) {
        text.Append(':');
        text.Append(std::to_string(m_port).c_str());
    }
    m_text = std::move(text);
}

void CUriAuthority::Normalize(std::int32_t defaultPort) {
    if (m_port == defaultPort)
        m_port = 0;
    LowerInPlace(m_host);
    Compose();
}

EHostType CUriAuthority::GetHostType() const {
    const char* p = m_host.GetData();
    if (*p == '[')
        return eHostIPLiteral;
    for (int group = 0; group < 4; ++group) {
        if (group > 0) {
            if (*p != '.')
                return eHostName;
            ++p;
        }
        int digits = 0;
        int value = 0;
        while (*p >= '0' && *p <= '9' && digits < 4) {
            value = value * 10 + (*p - '0');
            ++digits;
            ++p;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return eHostName;
    }
    return *p == '\0' ? eHostIPv4 : eHostName;
}

void CUriAuthority::ClearParts() {
    m_host.Clear();
    m_userInfo.Clear();
    m_port = 0;
}

// ---------------------------------------------------------------------------
// CUriReference

CUriReference::CUriReference(const char* text) {
    SetText(text);
}

CUriReference::CUriReference(const char* scheme, const char* authority, const char* path,
                             const char* query, const char* fragment) {
    if (scheme != nullptr) {
        m_scheme = scheme;
        m_hasScheme = true;
    }
    if (authority != nullptr) {
        m_authority = CUriAuthority(authority);
        m_hasAuthority = true;
    }
    if (path != nullptr)
        m_path = path;
    if (query != nullptr) {
        m_query = query;
        m_hasQuery = true;
    }
    if (fragment != nullptr) {
        m_fragment = fragment;
        m_hasFragment = true;
    }
    Compose();
}

void CUriReference::SetText(const char* text) {
    m_text = text;
    Parse();
}

void CUriReference::Parse() {
    const char* begin = m_text.GetData();
    const char* end = begin + m_text.GetLength();
    const char* p = FindAny(begin, end, "/?#:");
    if (p < end && *p == ':') {
        m_scheme.Assign(begin, static_cast<std::size_t>(p - begin));
        m_hasScheme = true;
        p += 1;
    } else {
        m_scheme.Clear();
        m_hasScheme = false;
        p = begin;
    }
    if (end - p >= 2 && p[0] == '/' && p[1] == '/') {
        const char* authorityEnd = FindAny(p + 2, end, "/?#");
        m_authority.SetText(p + 2, static_cast<std::size_t>(authorityEnd - (p + 2)));
        m_hasAuthority = true;
        p = authorityEnd;
    } else {
        SetAuthorityPresent(false);
    }
    const char* pathEnd = FindAny(p, end, "?#");
    m_path.Assign(p, static_cast<std::size_t>(pathEnd - p));
    p = pathEnd;
    if (p < end && *p == '?') {
        const char* queryEnd = FindAny(p + 1, end, "#");
        m_query.Assign(p + 1, static_cast<std::size_t>(queryEnd - (p + 1)));
        m_hasQuery = true;
        p = queryEnd;
    } else {
        m_query.Clear();
        m_hasQuery = false;
    }
    if (p < end && *p == '#') {
        m_fragment.Assign(p + 1, static_cast<std::size_t>(end - (p + 1)));
        m_hasFragment = true;
    } else {
        m_fragment.Clear();
        m_hasFragment = false;
    }
}

void CUriReference::Compose() {
    CBasicString<char> text;
    if (m_hasScheme) {
        text.Append(m_scheme);
        text.Append(':');
    }
    if (m_hasAuthority) {
        text.Append("//");
        text.Append(m_authority.m_text);
    }
    text.Append(m_path);
    if (m_hasQuery) {
        text.Append('?');
        text.Append(m_query);
    }
    if (m_hasFragment) {
        text.Append('#');
        text.Append(m_fragment);
    }
    m_text = std::move(text);
}

void CUriReference::Normalize(std::int32_t defaultPort, bool emptyPathAsRoot) {
    LowerInPlace(m_scheme);
    m_authority.Normalize(defaultPort);
    if (emptyPathAsRoot && m_path.IsEmpty())
        m_path = "/";
    std::string path = ToStd(m_path);
    PathRemoveDotSegments(path);
    FromStd(m_path, path);
    Compose();
}

bool CUriReference::Resolve(const CUriReference& base) {
    if (!m_hasScheme) {
        m_scheme = base.m_scheme;
        m_hasScheme = base.m_hasScheme;
        if (!m_hasAuthority) {
            m_authority = base.m_authority;
            m_hasAuthority = base.m_hasAuthority;
            if (!m_path.IsEmpty()) {
                std::string path = ToStd(m_path);
                const std::string basePath =
                    !m_authority.m_text.IsEmpty() && base.m_path.IsEmpty() ? std::string("/") : ToStd(base.m_path);
                PathMerge(path, basePath);
                FromStd(m_path, path);
            } else {
                m_path = base.m_path;
                if (m_query.IsEmpty()) {
                    m_query = base.m_query;
                    m_hasQuery = base.m_hasQuery;
                }
            }
        }
    }
    Compose();
    return true;
}

void CUriReference::SetAuthorityPresent(bool present) {
    if (m_hasAuthority && !present)
        m_authority = CUriAuthority();
    m_hasAuthority = present;
}

// ---------------------------------------------------------------------------
// Percent-coding

bool IsQueryChar(int c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return c != 0 && c < 0x80 && std::strchr("-._~!$'()*+,:@", c) != nullptr;
}

std::size_t PercentEncode(char* out, std::size_t outSize, const char* in, std::size_t inLength,
                          bool (*predicate)(int)) {
    static const char kHex[] = "0123456789ABCDEF";
    std::size_t needed = 1;
    for (std::size_t i = 0; i < inLength; ++i)
        needed += predicate(static_cast<unsigned char>(in[i])) ? 1 : 3;
    if (out == nullptr)
        return needed;
    if (outSize < needed)
        return 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < inLength; ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (predicate(c)) {
            out[n++] = static_cast<char>(c);
        } else {
            out[n++] = '%';
            out[n++] = kHex[c >> 4];
            out[n++] = kHex[c & 15];
        }
        out[n] = '\0';
    }
    out[n] = '\0';
    return n + 1;
}


std::size_t PercentDecodeChar(char* out, const char* in, std::size_t remaining) {
    if (remaining == 0)
        return 0;
    if (in[0] != '%') {
        *out = in[0];
        return 1;
    }
    if (remaining < 3)
        return 0;
    const int high = HexDigitValue(in[1]);
    const int low = HexDigitValue(in[2]);
    if (high < 0 || low < 0)
        return 0;
    *out = static_cast<char>(high * 16 + low);
    return 3;
}

std::size_t PercentDecode(char* out, std::size_t outSize, const char* in, std::size_t inLength) {
    if (in == nullptr)
        return 0;
    if (inLength == kZeroTerminated)
        inLength = std::strlen(in);
    std::size_t written = 0;
    std::size_t pos = 0;
    while (pos < inLength) {
        if (written >= outSize)
            return 0;
        const std::size_t used = PercentDecodeChar(out + written, in + pos, inLength - pos);
        if (used == 0)
            return 0;
        pos += used;
        ++written;
    }
    return written;
}

// ---------------------------------------------------------------------------
// CUriQuery

CUriQuery::CUriQuery(const char* text) {
    if (text == nullptr)
        return;
    const char* p = text;
    for (;;) {
        const char* amp = std::strchr(p, '&');
        const std::size_t length = amp != nullptr ? static_cast<std::size_t>(amp - p) : std::strlen(p);
        const char* equals = static_cast<const char*>(std::memchr(p, '=', length));
        const std::size_t nameLength = equals != nullptr ? static_cast<std::size_t>(equals - p) : length;
        char name[128];
        char value[1024];
        const std::size_t n = PercentDecode(name, sizeof name - 1, p, nameLength);
        std::size_t v = 0;
        if (equals != nullptr)
            v = PercentDecode(value, sizeof value - 1, equals + 1, length - nameLength - 1);
        if (n != 0 && (equals == nullptr || v != 0)) {
            name[n] = '\0';
            value[v] = '\0';
            SetAt(name, value);
        }
        if (amp == nullptr)
            break;
        p = amp + 1;
    }
}

std::size_t CUriQuery::Format(char* out, std::size_t outSize) const {
    if (out == nullptr || outSize == 0)
        return 0;
    std::size_t n = 0;
    out[0] = '\0';
    bool first = true;
    for (int pos = GetStartPosition(); pos < GetEndPosition(); pos = GetNextPosition(pos)) {
        const char* name = GetKeyAt(pos);
        const char* value = GetValueAt(pos);
        if (!first) {
            if (n + 2 > outSize)
                return 0;
            out[n++] = '&';
            out[n] = '\0';
        }
        first = false;
        const std::size_t w = PercentEncode(out + n, outSize - n, name, std::strlen(name), IsQueryChar);
        if (w == 0)
            return 0;
        n += w - 1;
        if (value != nullptr && *value != '\0') {
            if (n + 2 > outSize)
                return 0;
            out[n++] = '=';
            out[n] = '\0';
            const std::size_t wv = PercentEncode(out + n, outSize - n, value, std::strlen(value), IsQueryChar);
            if (wv == 0)
                return 0;
            n += wv - 1;
        }
    }
    return n;
}

} // namespace BSE
