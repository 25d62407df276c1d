// Splitting texts into tokens and joining tokens into texts.
#pragma once

#include "base/memory.h"
#include "base/string.h"
#include <cstddef>

namespace BSE {

template <class T> class CStringTokenizer;
template <class T> class CConcatenator;

// Splits an 8-bit text at any of a set of delimiter characters. Positioned on the
// first token at construction (HasToken tells whether there is one);
// GetNextToken moves on and answers false at the end. An empty or null text has
// no tokens; adjacent delimiters, and a trailing one, give empty tokens unless
// bSkipEmpty. With a quote character, delimiters inside quotes do not split, a
// doubled quote inside quotes stands for one quote, and the quotes are removed
// unless bKeepQuotes (then the token is its raw text). With bReverse the tokens
// come from the last to the first.
template <> class CStringTokenizer<char> {
public:
    CStringTokenizer(const char* text, const char* delimiters, char quote = 0, bool bReverse = false,
                     bool bKeepQuotes = false, bool bSkipEmpty = false);

    bool HasToken() const { return m_bHasToken; }
    bool GetNextToken();
    // The current token (empty when there is none).
    const char* GetToken() const { return m_token.GetData(); }
    std::size_t GetTokenLength() const { return m_token.GetLength(); }
    const CBasicString<char>& GetString() const { return m_token; }

private:
    struct SSpan {
        std::size_t m_nStart;
        std::size_t m_nEnd;
    };
    void Split(const char* delimiters);
    void Unquote(const SSpan& span);

    CBasicString<char> m_text;
    CBasicString<char> m_token;
    CObjectBuffer<SSpan, false, 16> m_spans;
    std::size_t m_nNext = 0;
    char m_cQuote;
    bool m_bReverse;
    bool m_bKeepQuotes;
    bool m_bHasToken = false;
};

// Splits a UTF-16 text at one separator unit. Positioned on the first token at
// construction; empty tokens between separators and after a trailing separator
// are returned unless bSkipEmpty. An empty or null text has no tokens.
template <> class CStringTokenizer<unsigned short> {
public:
    CStringTokenizer(const unsigned short* text, unsigned short separator, bool bSkipEmpty = false);

    bool HasToken() const { return m_bHasToken; }
    bool GetNextToken();
    const unsigned short* GetToken() const { return m_token.GetData(); }
    std::size_t GetTokenLength() const { return m_token.GetLength(); }
    const CBasicString<unsigned short>& GetString() const { return m_token; }

private:
    CBasicString<unsigned short> m_text;
    CBasicString<unsigned short> m_token;
    std::size_t m_nPos = 0;
    unsigned short m_nSeparator;
    bool m_bSkipEmpty;
    bool m_bDone = false;
    bool m_bHasToken = false;
};

// Joins 8-bit tokens with a separator, the inverse of CStringTokenizer<char>.
// With a quote character a token that contains the separator or the quote, or
// is empty, is put in quotes with its quotes doubled; bAlwaysQuote quotes every
// token. bReverse puts each new token in front; bSkipEmpty drops empty tokens.
template <> class CConcatenator<char> {
public:
    CConcatenator(char separator, char quote = 0, bool bReverse = false, bool bAlwaysQuote = false,
                  bool bSkipEmpty = false);

    // Adds a token (null counts as empty).
    void AddToken(const char* text);
    const CBasicString<char>& GetString() const;
    std::size_t GetCount() const { return m_nCount; }

private:
    mutable CBasicString<char> m_result;
    CObjectBuffer<CBasicString<char>, false, 8> m_reversed; // joined last to first
    std::size_t m_nCount = 0;
    char m_cSeparator;
    char m_cQuote;
    bool m_bReverse;
    bool m_bAlwaysQuote;
    bool m_bSkipEmpty;
};

// Joins UTF-16 tokens with a separator unit; empty when no token was added.
template <> class CConcatenator<unsigned short> {
public:
    explicit CConcatenator(unsigned short separator) : m_nSeparator(separator) {}

    // Adds a token (null counts as empty).
    void AddToken(const unsigned short* text);
    const CBasicString<unsigned short>& GetString() const { return m_result; }
    std::size_t GetCount() const { return m_nCount; }

private:
    CBasicString<unsigned short> m_result;
    std::size_t m_nCount = 0;
    unsigned short m_nSeparator;
};

} // namespace BSE
