// URI references as plain value records, percent-encoding and -decoding, and a map of
// query parameters.
//
// The records split, join, normalise and resolve; they do not validate and do not decode
// their parts. Parse brings the parts in step with the text, Compose the text with the
// parts; callers that change parts call Compose themselves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/map.h"
#include "base/string.h"

namespace BSE {

enum EHostType { eHostIPLiteral = 0, eHostIPv4 = 1, eHostName = 2 };

// The authority of a URI: [user info "@"] host [":" port].
class CUriAuthority {
public:
    CUriAuthority() = default;
    // Takes the text (null: empty) and parses it.
    explicit CUriAuthority(const char* text);
    // The three parts (null texts give empty strings), then Compose.
    CUriAuthority(const char* host, std::int32_t port, const char* userInfo);

    void SetText(const char* text) { SetText(text, kZeroTerminated); }
    // length kZeroTerminated: up to the terminator.
    void SetText(const char* text, std::size_t length);
    // Host, port and user info from the text.
    void Parse();
    // The text from host, port and user info.
    void Compose();
    // A port equal to defaultPort becomes 0; the host is lower-cased (Latin-1); then Compose.
    void Normalize(std::int32_t defaultPort);
    EHostType GetHostType() const;
    // Host and user info emptied, port 0; the text stays.
    void ClearParts();

    CBasicString<char> m_text;
    CBasicString<char> m_host;
    std::int32_t m_port = 0;
    CBasicString<char> m_userInfo;
};

// A URI reference: [scheme ":"] ["//" authority] path ["?" query] ["#" fragment].
class CUriReference {
public:
    CUriReference() = default;
    // SetText(text); null gives an empty reference.
    explicit CUriReference(const char* text);
    // Each non-null part is set (with its flag), then Compose.
    CUriReference(const char* scheme, const char* authority, const char* path, const char* query,
                  const char* fragment);

    // Takes the text exactly as passed (null: empty) and parses it.
    void SetText(const char* text);
    void Parse();
    void Compose();
    // Lower-cases the scheme, normalises the authority (also when absent), makes an empty
    // path "/" when asked, removes dot segments from the path, then Compose.
    void Normalize(std::int32_t defaultPort, bool emptyPathAsRoot);
    // Resolves this reference against the base in place, then Compose; always true.
    bool Resolve(const CUriReference& base);
    // Clearing a set flag replaces the authority by an empty one.
    void SetAuthorityPresent(bool present);

    CBasicString<char> m_text;
    CBasicString<char> m_scheme;
    bool m_hasScheme = false;
    CUriAuthority m_authority;
    bool m_hasAuthority = false;
    CBasicString<char> m_path;
    CBasicString<char> m_query;
    bool m_hasQuery = false;
    CBasicString<char> m_fragment;
    bool m_hasFragment = false;
};

// True for ASCII letters and digits and for - . _ ~ ! $ ' ( ) * + , : @.
bool IsQueryChar(int c);

// Copies the bytes the predicate accepts and writes every other as "%XX" (upper-case hex);
// the output is terminated after every character. Answers the characters written plus one;
// with a null out the size needed; 0 when out is too small.
std::size_t PercentEncode(char* out, std::size_t outSize, const char* in, std::size_t inLength,
                          bool (*predicate)(int));

// One output byte from the input position: answers the bytes consumed (1 or 3), or 0 for
// an invalid or truncated escape. Only 0-9, A-F and a-f are hexadecimal digits.
std::size_t PercentDecodeChar(char* out, const char* in, std::size_t remaining);

// Decodes the whole input (inLength kZeroTerminated: up to the terminator); answers the
// bytes written (no terminator), 0 for empty input, an invalid escape or a full output.
std::size_t PercentDecode(char* out, std::size_t outSize, const char* in,
                          std::size_t inLength = kZeroTerminated);

// The parameters of a query text of name=value pairs joined by ampersands.
class CUriQuery : public CStringMap<char> {
public:
    CUriQuery() = default;
    // Splits the text at ampersands and decodes names (at most 127 bytes) and values (at
    // most 1023 bytes); a pair whose name, or whose value after an equals sign, does not
    // decode to something is skipped.
    explicit CUriQuery(const char* text);
    // The entries in the map's order, encoded and joined by ampersands; the length written
    // without the terminator, 0 when out is too small.
    std::size_t Format(char* out, std::size_t outSize) const;
};

} // namespace BSE
