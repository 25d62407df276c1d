// The token reader of the CMap program readers (embedded CMaps and ToUnicode
// CMaps): the PostScript scanner with the kind of the previous token, the text of
// the last literal name, and one token that can be handed back.
#pragma once

#include <cstring>

#include "fonts/postscript/scanner.h"
#include "streams/stream.h"

namespace PDF {

class CCMapTokenReader {
public:
    explicit CCMapTokenReader(BSE::IBasicStream<unsigned char>* stream) : m_scanner(stream) {}

    // The next token (or the one handed back); false at the end of the input.
    bool Next() {
        if (m_bPending) {
            m_bPending = false;
            return m_nKind != PS::eTokEOF;
        }
        m_nPreviousKind = m_nKind;
        if (m_nKind == PS::eTokLiteralName)
            std::memcpy(m_szLastLiteral, m_szLiteral, sizeof m_szLiteral);
        const bool more = m_scanner.GetToken();
        m_nKind = m_scanner.m_iKind;
        if (m_nKind == PS::eTokLiteralName)
            std::memcpy(m_szLiteral, m_scanner.m_szName, sizeof m_szLiteral);
        return more;
    }
    // The current token is answered again by the next Next.
    void HandBack() { m_bPending = true; }
    // Reads the next token and answers whether it has the kind; otherwise hands it back.
    bool Expect(int kind) {
        if (!Next())
            return false;
        if (m_nKind == kind)
            return true;
        HandBack();
        return false;
    }

    PS::CScanner m_scanner;
    int m_nKind = PS::eTokError;
    int m_nPreviousKind = PS::eTokError;
    // The current literal name, and the one of the token before when it was one.
    char m_szLiteral[PS::CScanner::kNameBufferSize] = {};
    char m_szLastLiteral[PS::CScanner::kNameBufferSize] = {};

private:
    bool m_bPending = false;
};

} // namespace PDF
