// The lenient single-pass reader of CMap and ToUnicode programs. It watches for the
// section keywords, reads the operands of each line of a section and hands out one
// entry per line; every other token is ignored and nothing is executed (usecmap is
// not followed: parents reach the consumers through the document model's encodings).
//
// Errors: a token of the wrong kind where a code, destination or CID is due raises a
// BSE::CError 0x80310010 (properties "type" and "expected") out of GetNext; the parser
// is not usable afterwards. Range errors (0x80310011, 0x80310012) and list-length
// errors (0x80310013) go to the error context and the line is skipped. The end of the
// input anywhere simply ends the entries.
#pragma once

#include "base/errorcontext.h"
#include "base/object.h"
#include "fonts/postscript/scanner.h"
#include "streams/stream.h"
#include "text/cmapdecoding/cmapentry.h"

namespace DOC {

class CCmapParser : public ICmapExtractor, public BSE::CObject, public PS::CScanner {
public:
    // The section states.
    enum EState : int {
        eOutside = 0,
        eAfterEnd = 1,
        eCodeSpaceSection = 2,
        eCidRangeSection = 3,
        eCidCharSection = 4,
        eNotdefSection = 5,
        eBfRangeSection = 6,
        eBfCharSection = 7,
        eListLater = 8,
        eListFirst = 9,
    };

    // The context (may be null) is not owned.
    CCmapParser(BSE::IBasicStream<unsigned char>* stream, BSE::IErrorContext* context);
    ~CCmapParser() override;

    void Reset() override;
    CCmapEntry GetNext() override;

    int GetState() const { return m_nState; }
    // The name of a scanner token kind as the errors give it.
    static const char* GetKindName(int kind);

private:
    // False at the end of the input.
    bool Advance();
    // The current token is a name or an operator with exactly that text.
    bool IsKeyword(const char* text, bool operatorOnly) const;
    void ReadString(CCodeBuffer& target);
    std::int32_t ReadInteger();
    [[noreturn]] void RaiseType(int expected);
    bool CheckRange();
    void ReportListError(const char* cmp);
    // The current token ends the section (the state is then outside sections).
    bool EndsSection(const char* keyword, bool operatorOnly);
    // The next token read as the operand; false at the end of the input.
    bool NextString(CCodeBuffer& target);
    bool NextInteger(std::int32_t& value);
    CCmapEntry Entry(std::int32_t kind, bool withHigh, std::int32_t value = 0);

    int m_nState = eOutside;
    CCodeBuffer m_low;
    CCodeBuffer m_high;
    CCodeBuffer m_destination;
    BSE::IErrorContext* m_pContext;
    bool m_bHighMapped = false;
    bool m_bEnd = false;
};

} // namespace DOC
