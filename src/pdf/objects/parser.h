// The PDF parser: objects from the tokens of a scanner, and the structure of a PDF file.
#pragma once

#include <cstdint>

#include "base/errorcontext.h"
#include "pdf/objects/lexer.h"
#include "pdf/objects/object.h"
#include "streams/bufferedstream.h"

namespace PDF {

class CFileImpl;
class CXRefTable;

// Every finding of the parser and of its scanner passes through the parser, which adds the
// integer property "Object No." while an object is being read, and goes on to the file.
//
// Arrays and dictionaries nested deeper than kMaxNestingDepth (base/limits.h) are not read:
// 0x00418114 is reported once per object, and every enclosing array and dictionary ends at
// the token where the limit was hit.
class CParser : public BSE::CBasicErrorContext {
public:
    // Over the file's input stream, through an 8192-byte buffered reader.
    explicit CParser(CFileImpl* pFile);
    // Over a given buffered input (object streams, content streams); pFile may be null.
    CParser(CFileImpl* pFile, BSE::CBufferedInputStream* pInput);
    ~CParser() override;
    CParser(const CParser&) = delete;
    CParser& operator=(const CParser&) = delete;

    void OnAddContextInfo(BSE::IError* pError) override;

    // One object starting at the current token; null for the PDF null and for nothing read.
    virtual CObjectPtr ParseObject();
    virtual CObjectPtr ParseArray();
    virtual CObjectPtr ParseDictionary();
    virtual CObjectPtr ParseReference();
    // Looks ahead: is the current integer the start of "n g R"? Position and token unchanged.
    virtual bool IsReference();

    // Positions relative to the file's header offset.
    bool Seek(int64_t nPosition);
    int64_t Tell();

    CScanner& GetScanner() { return *m_pScanner; }
    CFileImpl* GetFile() const { return m_pFile; }
    int GetCurrentObjNumber() const { return m_nCurrentObjNumber; }
    // The nesting depth of the value being parsed, and the depth to go on at (the old one is
    // answered). An indirect object is read only at depth 0: one met while another is parsed is
    // not. The recovery scan, which a reference read inside a value may start, reads the objects
    // it looks at on its own, at depth 0, and gives the depth back with the scanner's state.
    int ExchangeDepth(int nDepth) {
        const int nOld = m_nDepth;
        m_nDepth = nDepth;
        return nOld;
    }
    void SetCurrentObjNumber(int n) { m_nCurrentObjNumber = n; }

    // The value of a compressed object at a position of the parser's input (no header offset).
    // With nPlaceEnd 0 or more, a value followed by more than blanks before that position (or
    // the end of the input) is refused: the place holds no one object.
    CObjectPtr ReadObjectStreamMember(CObject* pMember, int64_t nPosition, int64_t nPlaceEnd = -1);

    // Finds the header ("%FDF-" with bFDF). A PDF file in which no header is found is read
    // all the same (reported, IsHeaderMissing), unless it holds an FDF header; false then.
    bool ReadHeader(bool bFDF = false);
    bool IsHeaderMissing() const { return m_bHeaderMissing; }
    bool GetStartXRef(int64_t& nOffset);
    bool ReadXRefSection(int64_t nPosition, CXRefTable& table, bool& bMultipleSubsections);
    bool ReadXRefTableFixed(CXRefTable& table, bool& bMultipleSubsections);
    bool ReadXRefTableTolerant(CXRefTable& table);
    CObjectPtr ReadTrailer(int64_t nPosition);
    CObjectPtr ReadTrailerDictionary();
    // (bDamaged: as ReadXRefStream's.)
    bool ReadXRefStreamSection(CObject* pObject, CXRefTable& table, bool& bDamaged);
    // Reads the object at its file position; the object (with value and stream data) or null.
    CObjectPtr ReadIndirectObject(CObject* pObject);

protected:
    void ReportCode(uint32_t nCode);
    void ReportNamed(uint32_t nCode, const char* szName, int64_t nValue);
    bool Strict() const { return m_pScanner->m_bStrict; }
    bool NeedsUtf8Check() const;
    // Puts another scanner in place of the current one (owned from now on) and hands the old
    // one to the caller; readers of nested content streams switch input this way.
    CScanner* ExchangeScanner(CScanner* pScanner) {
        CScanner* pOld = m_pScanner;
        m_pScanner = pScanner;
        return pOld;
    }
    // The current object number while reading, "Object No." of the findings.
    int m_nCurrentObjNumber = 0;

private:
    int64_t HeaderOffset() const;
    int64_t ResolveLength(CObject* pValue);
    bool DepthExceeded();

    CScanner* m_pScanner = nullptr;
    CFileImpl* m_pFile;
    int m_nDepth = 0;
    bool m_bDepthExceeded = false;
    bool m_bHeaderMissing = false;
    bool m_bDecrypt = true; // strings are decrypted when the file's handler is ready
};

} // namespace PDF
