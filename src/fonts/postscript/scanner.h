// The PostScript tokenizer under the PostScript interpreter core and the CMap
// readers.
//
// Each GetToken call fills the one token record of the scanner, which the
// caller reads before the next call; no objects are built and reading a token
// allocates nothing. Executable names of the PostScript language are recognised
// here and answered as operator codes, so callers compare kinds, not texts.
//
// Choices where the rules leave room:
// - A decimal integer beyond the signed 32-bit range becomes a real token with
//   its value (the integer value then holds the nearest 32-bit limit); a radix
//   number keeps the low 32 bits of its value (16#FFFFFFFF is -1).
// - An exponent is bounded to +-400 while it is read (the result is 0 or
//   infinite beyond the range of a double anyway).
// - A hexadecimal or base-85 string that the end of the input cuts off ends with
//   what was read, as a literal string does.
// - The tokens [ ] { } << >> and a lone > leave their text in the name buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/object.h"
#include "streams/bufferedstream.h"
#include "streams/stream.h"

namespace PS {

// Token kinds; the numbers are shared with every caller.
enum ETokenKind : int {
    eTokSpace = 0, // white space or comment; skipped, never returned
    eTokInteger = 1,
    eTokReal = 2,
    eTokString = 3,      // (literal), <hex> or <~base-85~>
    eTokLiteralName = 4, // /name
    eTokName = 5,        // an executable name that is no listed operator
    eTokArrayBegin = 6,
    eTokArrayEnd = 7,
    eTokProcBegin = 8,
    eTokProcEnd = 9,
    eTokDictBegin = 10,
    eTokDictEnd = 11,
    eTokError = 12,
    eTokEOF = 13,
    eTokFirstOperator = 14, // operators have the codes 14 to 346
};

// The codes of the operators that the interpreter core and the readers test
// (14 plus the position of the name in the sorted operator list).
enum EOperator : int {
    eOpArray = 28,
    eOpBegin = 33,
    eOpBind = 34,
    eOpCloseFile = 47,
    eOpCurrentDict = 71,
    eOpCurrentFile = 72,
    eOpCvn = 100,
    eOpCvx = 104,
    eOpDef = 105,
    eOpDict = 111,
    eOpDup = 115,
    eOpEnd = 117,
    eOpExch = 123,
    eOpExec = 124,
    eOpExecuteOnly = 128,
    eOpFalse = 132,
    eOpFor = 146,
    eOpGet = 150,
    eOpIf = 162,
    eOpIfElse = 163,
    eOpIndex = 166,
    eOpKnown = 178,
    eOpMark = 191,
    eOpNoAccess = 200,
    eOpNull = 202,
    eOpPop = 208,
    eOpPut = 214,
    eOpReadOnly = 223,
    eOpSystemDict = 312,
    eOpTrue = 316,
    eOpUserDict = 329,
    eOpWhere = 337,
};

class CScanner {
public:
    // Room of the token buffers; one byte of each is kept for the terminating zero.
    static constexpr std::size_t kStringBufferSize = 65536;
    static constexpr std::size_t kNameBufferSize = 128;
    // The requested buffer size of the buffered stream over the input.
    static constexpr std::size_t kInputBufferSize = 8192;

    // Keeps a buffered input stream over the caller's stream (which may be null:
    // then every token is the end of input).
    explicit CScanner(BSE::IBasicStream<unsigned char>* input);
    virtual ~CScanner();
    CScanner(const CScanner&) = delete;
    CScanner& operator=(const CScanner&) = delete;

    // Reads the next token into the record; false only for eTokEOF.
    bool GetToken();

    // The operator code of an executable name, or eTokName when it is none.
    static int LookupOperator(const char* name);
    // The text of an operator code, or null for a code outside 14 to 346.
    static const char* GetOperatorName(int code);
    // The number of names in the operator list.
    static int GetOperatorCount();

    // The token record, read directly by the callers between calls.
    int m_iKind = eTokError;
    std::int32_t m_iInteger = 0;                     // integer tokens; 0 otherwise
    double m_dReal = 0.0;                            // real tokens, and integer tokens converted; 0 otherwise
    int m_iStringLength = 0;                         // bytes in m_aString (0 for tokens that are no string)
    unsigned char m_aString[kStringBufferSize];      // string bytes, zero-terminated (empty at the start)
    char m_szName[kNameBufferSize] = {};             // name, literal name, operator or number text

    // The buffered stream over the input (null without input); callers may
    // rewind it and test its end flag.
    BSE::CObjectPtr<BSE::CBufferedInputStream> m_pInput;

private:
    int Peek() { return m_pInput->PeekByte(); }
    int Take() { return m_pInput->ReadByte(); }
    void SkipLineEnd();
    void SetNameText(const char* text);

    void ScanExecutableName();
    void ScanLiteralName();
    void ScanNumber();
    void ScanLiteralString();
    void ScanHexString();
    void ScanBase85String();
    void StoreStringByte(int byte);
};

} // namespace PS
