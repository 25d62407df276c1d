// The PDF lexer: PDF bytes (a file, a decoded object stream, a content stream) as tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/errorcontext.h"
#include "base/object.h"
#include "pdf/objects/compliance.h"
#include "streams/bufferedstream.h"

namespace PDF {

// The token kinds. The content parsers rely on these numbers.
enum ETokenKind {
    eTokComment = 0, // consumed internally, never returned
    eTokNull = 1,
    eTokFalse = 2,
    eTokTrue = 3,
    eTokInteger = 4,
    eTokReal = 5,
    eTokString = 6, // literal or hexadecimal; the bytes are in the text buffer
    eTokName = 7,   // the decoded bytes after the slash are in the text buffer
    eTokArrayBegin = 8,
    eTokArrayEnd = 9,
    eTokDictBegin = 10,
    eTokDictEnd = 11,
    eTokStream = 12,
    eTokEndStream = 13,
    eTokR = 14,
    eTokObj = 15,
    eTokEndObj = 16,
    eTokXRef = 17,
    eTokTrailer = 18,
    eTokStartXRef = 19,
    eTokUnknown = 20, // a run of regular bytes that is no keyword
    eTokEnd = 21,
    eTokInvalid = 22,
    // The content-stream operators: 23 is "'", 24 is "\"", then from 25 on "B", "B*", "BDC",
    // "BI", "BMC", "BT", "BX", "CS", "Do", "DP", "EI", "EMC", "ET", "EX", "F", "G", "I", "ID",
    // "J", "K", "M", "MP", "Q", "RG", "S", "SC", "SCN", "T*", "TD", "TJ", "TL", "Tc", "Td",
    // "Tf", "Tj", "Tm", "Tr", "Ts", "Tw", "Tz", "W*", "W", "b", "b*", "c", "cm", "cs", "d",
    // "d0", "d1", "f", "f*", "g", "gs", "h", "i", "j", "k", "l", "m", "n", "q", "re", "rg",
    // "ri", "rl", "s", "sc", "scn", "sh", "v", "w", "y" (97).
    eTokQuote = 23,
    eTokDoubleQuote = 24,
    eTokOpB = 25,
    eTokOpEI = 35,
    eTokOpID = 42,
    eTokOpf = 75,
    eTokOpn = 85,
    eTokOpy = 97,
};

// A saved token: kind, integer value, text (only for strings and names) and input position.
struct CScannerState {
    int m_nKind = eTokInvalid;
    int64_t m_nIntValue = 0;
    std::vector<char> m_text;
    uint32_t m_nTextLength = 0;
    int64_t m_nPosition = 0;
};

// Reads tokens from a buffered input, working on its window directly. Every byte sequence
// yields tokens (the worst case is eTokInvalid). Findings go to the error context as
// PDF::CError objects.
//
// The text of one string or name is kept up to kMaxTokenTextBytes (base/limits.h); longer ones
// are consumed whole but cut, and reported as too long.
class CScanner {
public:
    CScanner(BSE::CBufferedInputStream* pInput, BSE::IErrorContext* pErrorContext, TPDFCompliance nCode);
    ~CScanner();
    CScanner(const CScanner&) = delete;
    CScanner& operator=(const CScanner&) = delete;

    // Strict flag and the string and name limits of the compliance code.
    void SetCompliance(TPDFCompliance nCode);

    // The next token; false with eTokEnd at the end of the input.
    bool NextToken();

    // Consumes the separator after "stream"; the position of the first data byte.
    int64_t SkipStreamLineEnd();
    // Searches forward for "endstream"; the position of its "e" (the input stands there). At
    // the end of the input: the end less a partly matched prefix. -1 when positioning fails.
    int64_t FindEndStream();
    // Consumes one CR, LF or SP when the current byte is one; the input position.
    int64_t SkipSingleWhiteSpace();
    // Consumes bytes up to the next white-space byte; the input position.
    int64_t SkipToWhiteSpace();

    void SaveState(CScannerState& state) const;
    void RestoreState(const CScannerState& state);

    bool Rewind();
    bool SeekToEnd();
    // Search the input for a text; the input then stands at the first byte of the match, whose
    // position is answered; -1 when not found or for a null text.
    int64_t FindBackward(const char* szText);
    int64_t FindForward(const char* szText);
    // The rest of the current line (at most nSize - 1 bytes kept), then the line end and every
    // further CR or LF; false only when the input is already at its end.
    bool ReadLine(char* pBuffer, size_t nSize);

    // A byte that continues a keyword, a number or a name (neither white space nor a delimiter);
    // false at the end of the input (-1).
    static bool IsRegularByte(int c);

    // The raw input position, and positioning of the input.
    int64_t Tell() const { return m_pInput->Tell(); }
    bool Seek(int64_t nPosition) { return m_pInput->Seek(nPosition); }
    BSE::CBufferedInputStream* GetInput() const { return m_pInput.Get(); }
    BSE::IErrorContext* GetErrorContext() const { return m_pErrorContext; }
    void SetErrorContext(BSE::IErrorContext* pContext) { m_pErrorContext = pContext; }
    // The text of the current string or name, zero-terminated.
    const char* GetText() const { return m_pText; }

    // The current token, read by the callers directly.
    int m_nKind = eTokInvalid;
    int64_t m_nTokenStart = 0; // kept only while m_bRecordPosition is on
    int64_t m_nIntValue = 0;
    double m_dRealValue = 0;
    uint32_t m_nTextLength = 0;
    bool m_bRecordPosition = false;
    // The white-space run before the current token (strict mode only).
    bool m_bSingleSpace = false;
    bool m_bSingleEOL = false;
    bool m_bEndsWithEOL = false;
    // Set by SkipStreamLineEnd (strict mode only): the separator was CR LF or LF.
    bool m_bStreamSeparatorValid = false;
    // Set by FindEndStream: "endstream" was found (else the search reached the end).
    bool m_bFoundEndStream = false;
    // Set by a number token: regular bytes after it were dropped ("1e5", a damaged "1^").
    bool m_bNumberCut = false;
    uint32_t m_nLastPositionError = 0;
    bool m_bStrict = false;
    uint64_t m_nMaxStringLength = UINT64_MAX;
    uint64_t m_nMaxNameLength = UINT64_MAX;

private:
    int Peek() { return m_pInput->PeekByte(); }
    void Advance() { ++m_pInput->m_pCur; } // only after Peek answered a byte
    void ClearText();
    void AppendText(int c);
    void FinishText();
    void Report(uint32_t nCode);
    void ReadLiteralString();
    void ReadHexString();
    void ReadName();
    void ReadNumber(int c);
    void ReadKeyword();
    int64_t Length();

    BSE::CObjectPtr<BSE::CBufferedInputStream> m_pInput;
    BSE::IErrorContext* m_pErrorContext;
    char m_aInline[256];
    char* m_pText;
    size_t m_nTextCapacity = sizeof m_aInline;
    bool m_bTextCut = false;
};

} // namespace PDF
