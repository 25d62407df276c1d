/*
 * Cuts texts into tokens and joins tokens back into texts. The 8-bit splitter works in two stages:
 * its constructor records the tokens as pairs of offsets into m_text, and each GetNextToken turns
 * one pair into the text in m_token. The UTF-16 splitter keeps no list and searches for the next
 * separator on each call. In both, moving on overwrites the current token, so a caller that needs
 * it longer must copy it.
 */
#include "base/tokenizer.h"

#include <cstring>

namespace BSE {

CStringTokenizer<char>::CStringTokenizer(const char* text, const char* delimiters, char quote, bool bReverse,
                                         bool bKeepQuotes, bool bSkipEmpty)
    : m_text(text), m_cQuote(quote), m_bReverse(bReverse), m_bKeepQuotes(bKeepQuotes) {
    Split(delimiters);
    if (bSkipEmpty) {
        // Keep only non-empty raw spans (a quoted empty token "" is kept).
        std::size_t kept = 0;
        for (std::size_t i = 0; i < m_spans.GetCount(); ++i)
            if (m_spans[i].m_nEnd > m_spans[i].m_nStart)
                m_spans[kept++] = m_spans[i];
        m_spans.Truncate(kept);
    }
    // Must come after the compaction, since GetNextToken takes its index and its end from the span
    // count.
    GetNextToken();
}

// Spans are half-open and still contain their quotes: a,"b,c" split at the comma gives [0,1) and
// [2,7). A quote that is never closed makes the rest of the text one span.
void CStringTokenizer<char>::Split(const char* delimiters) {
    const char* t = m_text.GetData();
    const std::size_t length = m_text.GetLength();
    if (length == 0)
        return;
    auto isDelimiter = [delimiters](char c) {
        // strchr also finds the terminator, so without the test of c a zero unit inside the text
        // would count as a delimiter.
        return delimiters && c && std::strchr(delimiters, c) != nullptr;
    };
    std::size_t start = 0;
    bool bInQuote = false;
    for (std::size_t i = 0; i < length; ++i) {
        char c = t[i];
        if (m_cQuote && c == m_cQuote) {
            if (bInQuote && i + 1 < length && t[i + 1] == m_cQuote)
                ++i; // a doubled quote inside quotes
            else
                bInQuote = !bInQuote;
        } else if (!bInQuote && isDelimiter(c)) {
            m_spans.Add(SSpan{start, i});
            start = i + 1;
        }
    }
    // The last token has no delimiter after it; for "a," this adds the empty span [2,2).
    m_spans.Add(SSpan{start, length});
}

void CStringTokenizer<char>::Unquote(const SSpan& span) {
    const char* t = m_text.GetData();
    if (!m_cQuote || m_bKeepQuotes) {
        m_token.Assign(t + span.m_nStart, span.m_nEnd - span.m_nStart);
        return;
    }
    m_token.Clear();
    // Unquoting only drops characters, so the length of the span is room enough.
    char* out = m_token.Reserve(span.m_nEnd - span.m_nStart);
    std::size_t n = 0;
    bool bInQuote = false;
    for (std::size_t i = span.m_nStart; i < span.m_nEnd; ++i) {
        char c = t[i];
        if (c == m_cQuote) {
            if (bInQuote && i + 1 < span.m_nEnd && t[i + 1] == m_cQuote) {
                out[n++] = c;
                ++i;
            } else {
                bInQuote = !bInQuote;
            }
        } else {
            out[n++] = c;
        }
    }
    m_token.SetLength(n);
}

bool CStringTokenizer<char>::GetNextToken() {
    if (m_nNext >= m_spans.GetCount()) {
        m_token.Clear();
        m_bHasToken = false;
        return false;
    }
    // With three spans and bReverse, m_nNext 0, 1, 2 picks the spans 2, 1, 0.
    std::size_t i = m_bReverse ? m_spans.GetCount() - 1 - m_nNext : m_nNext;
    ++m_nNext;
    Unquote(m_spans[i]);
    m_bHasToken = true;
    return true;
}

CStringTokenizer<unsigned short>::CStringTokenizer(const unsigned short* text, unsigned short separator,
                                                   bool bSkipEmpty)
    : m_text(text), m_nSeparator(separator), m_bSkipEmpty(bSkipEmpty) {
    // Without this an empty text would yield one empty token.
    m_bDone = m_text.IsEmpty();
    GetNextToken();
}

bool CStringTokenizer<unsigned short>::GetNextToken() {
    const unsigned short* t = m_text.GetData();
    const std::size_t length = m_text.GetLength();
    while (!m_bDone) {
        std::size_t end = m_nPos;
        while (end < length && t[end] != m_nSeparator)
            ++end;
        std::size_t start = m_nPos;
        // The end is a flag and not a position: after "a," m_nPos equals the length, yet one empty
        // token is still due.
        if (end < length)
            m_nPos = end + 1;
        else
            m_bDone = true;
        if (m_bSkipEmpty && end == start)
            continue;
        m_token.Assign(t + start, end - start);
        m_bHasToken = true;
        return true;
    }
    m_token.Clear();
    m_bHasToken = false;
    return false;
}

CConcatenator<char>::CConcatenator(char separator, char quote, bool bReverse, bool bAlwaysQuote,
                                   bool bSkipEmpty)
    : m_cSeparator(separator), m_cQuote(quote), m_bReverse(bReverse), m_bAlwaysQuote(bAlwaysQuote),
      m_bSkipEmpty(bSkipEmpty) {}

void CConcatenator<char>::AddToken(const char* text) {
    if (!text)
        text = "";
    if (m_bSkipEmpty && !*text)
        return;
    CBasicString<char> piece;
    bool bQuote = false;
    // Without a quote character a token goes in unchanged, even when it contains the separator.
    if (m_cQuote) {
        bQuote = m_bAlwaysQuote || !*text || std::strchr(text, m_cQuote) ||
                 (m_cSeparator && std::strchr(text, m_cSeparator));
    }
    if (bQuote) {
        piece.Append(m_cQuote);
        for (const char* p = text; *p; ++p) {
            piece.Append(*p);
            if (*p == m_cQuote)
                piece.Append(*p);
        }
        piece.Append(m_cQuote);
    } else {
        piece.Assign(text);
    }
    if (m_bReverse) {
        m_reversed.Add(std::move(piece));
    } else {
        // Tests the count, not the result, because the first token may be empty: "" and "b"
        // unquoted give ",b".
        if (m_nCount && m_cSeparator)
            m_result.Append(m_cSeparator);
        m_result.Append(piece);
    }
    ++m_nCount;
}

const CBasicString<char>& CConcatenator<char>::GetString() const {
    if (m_bReverse) {
        // Rebuilt from the stored pieces on each call, so tokens may still be added between calls.
        m_result.Clear();
        for (std::size_t i = m_reversed.GetCount(); i-- > 0;) {
            m_result.Append(m_reversed[i]);
            if (i && m_cSeparator)
                m_result.Append(m_cSeparator);
        }
    }
    return m_result;
}

void CConcatenator<unsigned short>::AddToken(const unsigned short* text) {
    if (m_nCount)
        m_result.Append(m_nSeparator);
    m_result.Append(text);
    ++m_nCount;
}

} // namespace BSE
