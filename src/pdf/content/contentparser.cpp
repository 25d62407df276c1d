/*
 * Interprets a PDF content stream: operands gather on a stack until an operator comes, which then
 * acts on the graphics state in m_state. NextOperator collects the tokens, OnOperator checks the
 * operator against the current graphics object and the operand count, and OperatorHandling calls
 * the matching method and returns how many operands to drop. Path and painting methods are mostly
 * empty in CContentParser, while graphics state, text position, marked content and nested forms
 * are tracked in full. Parse runs the loop for one context, through which named resources are
 * found. A form runs in a child parser that shares its parent's budget.
 */
#include "pdf/content/contentparser.h"
#include "pdf/content/charprocbbox.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "base/memory.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "colour/pdfcolorspace.h"
#include "pdf/document/document.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/error.h"
#include "pdf/objects/pdffile.h"
#include "base/limits.h"
#include "base/limits.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/values.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"
#include "colour/families.h"
#include "colour/services.h"
#include "images/object/image.h"
#include "text/cmaps/cmapencoding.h"

namespace PDF {

namespace {

constexpr const char* kComponent = "PDF Content Parser";

// The names, categories and minimum operand counts of the operators 23 to 97.
struct SOperatorInfo {
    const char* m_szName;
    // Chooses the branch in CheckGraphicsObject: 2 builds paths, 3 paints or ends them, 4 clips, 5
    // is BT and ET, 7 moves text and 8 shows it. OnOperator also uses 2 and 3 to keep m_bPathOpen.
    int m_nCategory;
    // Counted in stack records, where an array or dictionary takes several. It is a lower bound
    // that makes the first GetOperand calls of a handler valid; handlers with composite operands
    // test the rest themselves.
    int m_nNeeds;
};

// Looked up with the operator code minus 23, so the rows must stay in the order of EOp and of the
// scanner's codes. BT, for example, is row 7 and code 30. Moving a row in one list alone would
// pair operators with the wrong category and operand count.
const SOperatorInfo kOperators[75] = {
    {"'", 8, 1},    {"\"", 8, 3},  {"B", 3, 0},   {"B*", 3, 0},  {"BDC", 14, 2}, {"BI", 12, 0}, {"BMC", 14, 1},
    {"BT", 5, 0},   {"BX", 15, 0}, {"CS", 10, 1}, {"Do", 13, 1}, {"DP", 14, 2},  {"EI", 12, 0}, {"EMC", 14, 0},
    {"ET", 5, 0},   {"EX", 15, 0}, {"F", 3, 0},   {"G", 10, 1},  {"I", 0, 0},    {"ID", 12, 0}, {"J", 0, 1},
    {"K", 10, 4},   {"M", 0, 1},   {"MP", 14, 1}, {"Q", 1, 0},   {"RG", 10, 3},  {"S", 3, 0},   {"SC", 10, 1},
    {"SCN", 10, 1}, {"T*", 7, 0},  {"TD", 7, 2},  {"TJ", 8, 1},  {"TL", 6, 1},   {"Tc", 6, 1},  {"Td", 7, 2},
    {"Tf", 6, 2},   {"Tj", 8, 1},  {"Tm", 7, 6},  {"Tr", 6, 1},  {"Ts", 6, 1},   {"Tw", 6, 1},  {"Tz", 6, 1},
    {"W*", 4, 0},   {"W", 4, 0},   {"b", 3, 0},   {"b*", 3, 0},  {"c", 2, 6},    {"cm", 1, 6},  {"cs", 10, 1},
    {"d", 0, 1},    {"d0", 9, 2},  {"d1", 9, 6},  {"f", 3, 0},   {"f*", 3, 0},   {"g", 10, 1},  {"gs", 0, 1},
    {"h", 2, 0},    {"i", 0, 1},   {"j", 0, 1},   {"k", 10, 4},  {"l", 2, 2},    {"m", 2, 2},   {"n", 3, 0},
    {"q", 1, 0},    {"re", 2, 4},  {"rg", 10, 3}, {"ri", 0, 1},  {"rl", 0, 0},   {"s", 3, 0},   {"sc", 10, 1},
    {"scn", 10, 1}, {"sh", 11, 1}, {"v", 2, 4},   {"w", 0, 1},   {"y", 2, 4},
};

// The values run on without gaps from opQuote = 23 to opy = 97, in the row order of kOperators.
// OnOperator receives scanner codes and compares them with these names, so both numberings have to
// agree.
enum EOp {
    opQuote = 23, opDoubleQuote, opB, opBStar, opBDC, opBI, opBMC, opBT, opBX, opCS, opDo, opDP, opEI, opEMC,
    opET, opEX, opF, opG, opI, opID, opJ, opK, opM, opMP, opQ, opRG, opS, opSC, opSCN, opTStar, opTD, opTJ,
    opTL, opTc, opTd, opTf, opTj, opTm, opTr, opTs, opTw, opTz, opWStar, opW, opb, opbStar, opc, opcm, opcs,
    opd, opd0, opd1, opf, opfStar, opg, opgs, oph, opi, opj, opk, opl, opm, opn, opq, opre, oprg, opri, oprl,
    ops, opsc, opscn, opsh, opv, opw, opy,
};

// Indexed by m_nState: 0 outside any object, 1 while a path is built, 2 after W or W* on that
// path, 3 between BT and ET.
const char* const kStateNames[4] = {"page description", "path object", "clipping path object", "text object"};

// Operands consumed: every record of the stack.
constexpr int kAll = -2;

} // namespace

// Gathers the set-up calls of the colour, CMap, document, image filter, font and glyph box
// modules, so that a program has a single entry point for them.
void InstallContentServices() {
    DOC::InstallColorManagement();
    InstallColorSpaceFamilies();
    InstallCMapEncodings();
    InstallDocumentServices();
    CImage::InstallFilterServices();
    InstallFontObjects();
    InstallCharProcBBoxComputer();
}

// Operand records ------------------------------------------------------------------------------

CContentParserBase::SOperand::SOperand(double dValue)
    : m_nType(eTokReal), m_nValue(static_cast<int64_t>(std::isfinite(dValue) && std::fabs(dValue) < 9.2e18 ? dValue : 0)),
      m_dValue(dValue) {}

// The constructors take over the string and name whatever the type is; the assignment operators
// below copy just the part that the type uses.
CContentParserBase::SOperand::SOperand(const SOperand& o)
    : m_nType(o.m_nType), m_bValue(o.m_bValue), m_nValue(o.m_nValue), m_dValue(o.m_dValue), m_string(o.m_string),
      m_name(o.m_name) {}

CContentParserBase::SOperand::SOperand(SOperand&& o) noexcept
    : m_nType(o.m_nType), m_bValue(o.m_bValue), m_nValue(o.m_nValue), m_dValue(o.m_dValue),
      m_string(std::move(o.m_string)), m_name(std::move(o.m_name)) {}

// Only the value that belongs to the type is copied, which keeps number assignments cheap. The
// other members keep their old contents: a number assigned over a string record leaves the old
// m_string in place. Read a member only after checking m_nType.
CContentParserBase::SOperand& CContentParserBase::SOperand::operator=(const SOperand& o) {
    if (this == &o)
        return *this;
    m_nType = o.m_nType;
    if (m_nType == eTokString)
        m_string = o.m_string;
    else if (m_nType == eTokName)
        m_name = o.m_name;
    else {
        m_bValue = o.m_bValue;
        m_nValue = o.m_nValue;
        m_dValue = o.m_dValue;
    }
    return *this;
}

// Follows the same rule as the copy: the member that the type names is moved and the rest stays
// untouched. GrowStack relies on this to carry operands over without copying their text.
CContentParserBase::SOperand& CContentParserBase::SOperand::operator=(SOperand&& o) noexcept {
    if (this == &o)
        return *this;
    m_nType = o.m_nType;
    if (m_nType == eTokString)
        m_string = std::move(o.m_string);
    else if (m_nType == eTokName)
        m_name = std::move(o.m_name);
    else {
        m_bValue = o.m_bValue;
        m_nValue = o.m_nValue;
        m_dValue = o.m_dValue;
    }
    return *this;
}

// The base: operand stack and the operator loop --------------------------------------------------

namespace {

BSE::CBufferedInputStream* MakeInput(IByteStream* pStream) {
    return new BSE::CBufferedInputStream(pStream, false, 8192);
}

// A free function because it runs in the constructor's initialiser list, before the base class
// exists and members may be called. Without a document the parser works without a file.
CFileImpl* FileOfDocument(CDocument* pDocument) {
    return pDocument != nullptr ? pDocument->GetFile() : nullptr;
}

} // namespace

// The stack starts at kOperandStackInitial records and is enlarged by GrowStack on demand. The
// first token is not read here but in Reset, which has to run before NextOperator.
CContentParserBase::CContentParserBase(CDocument* pDocument, IByteStream* pStream)
    : CParser(FileOfDocument(pDocument), BSE::CObjectPtr<BSE::CBufferedInputStream>(MakeInput(pStream))),
      m_pDocument(pDocument), m_pStream(pStream) {
    m_pOperands = new SOperand[kOperandStackInitial];
    m_nCapacity = kOperandStackInitial;
}

CContentParserBase::~CContentParserBase() {
    delete[] m_pOperands;
}

// Lets callers skip building a warning that no handler would take. The const_cast is needed
// because the handler is looked up through a non-const error context.
bool CContentParserBase::AcceptsWarnings() const {
    BSE::CErrorHandler* p = BSE::GetErrorHandler(const_cast<CContentParserBase*>(this));
    return p != nullptr && p->GetThreshold() <= 0x8000;
}

// Stricter than AcceptsWarnings: the threshold must be exactly 0. It guards notes about harmless
// oddities, such as painting without a path.
bool CContentParserBase::AcceptsQuiet() const {
    BSE::CErrorHandler* p = BSE::GetErrorHandler(const_cast<CContentParserBase*>(this));
    return p != nullptr && p->GetThreshold() == 0;
}

void CContentParserBase::Report(uint32_t nCode) {
    BSE::ReportError(this, new CError(nCode));
}

// Enlarges in two steps, first to kOperandStackMiddle and then to kOperandStackMax, and returns
// false once the maximum is reached. The records move to a new array, so pointers obtained from
// GetOperand before the call are no longer valid after it.
bool CContentParserBase::GrowStack() {
    int nNew = m_nCapacity < kOperandStackMiddle ? kOperandStackMiddle : kOperandStackMax;
    if (m_nCapacity >= kOperandStackMax)
        return false;
    SOperand* p = new SOperand[nNew];
    for (int i = 0; i < m_nOperands; ++i)
        p[i] = std::move(m_pOperands[i]);
    delete[] m_pOperands;
    m_pOperands = p;
    m_nCapacity = nNew;
    return true;
}

// Brings the base back to the start of the stream. The whole capacity is cleared, not just the
// used part, because records above the top can still hold text.
void CContentParserBase::Reset() {
    m_nOperands = 0;
    for (int i = 0; i < m_nCapacity; ++i) {
        m_pOperands[i].m_string.Set(nullptr, 0);
        m_pOperands[i].m_name.Clear();
    }
    m_nState = 0;
    m_bCompatibility = false;
    m_nCompatibilitySections = 0;
    m_bTruncated = false;
    GetScanner().Rewind();
    // NextOperator works on the scanner's current token, so the first one has to be loaded here.
    GetScanner().NextToken();
}

// Writes to the slot at m_nOperands without a bounds test: the caller must have made room, as
// NextOperator does. Value members are zeroed first, so that reading a name or bracket as a number
// gives 0.
bool CContentParserBase::PushCurrentToken() {
    CScanner& s = GetScanner();
    SOperand& r = m_pOperands[m_nOperands];
    r.m_nType = s.m_nKind;
    r.m_bValue = false;
    r.m_nValue = 0;
    r.m_dValue = 0;
    switch (s.m_nKind) {
    case eTokFalse:
    case eTokTrue:
        r.m_bValue = s.m_nKind == eTokTrue;
        break;
    case eTokInteger:
    case eTokReal:
        r.m_nValue = s.m_nIntValue;
        r.m_dValue = s.m_dRealValue;
        break;
    case eTokString:
        r.m_string.Set(s.GetText(), static_cast<int>(s.m_nTextLength));
        break;
    case eTokName:
        r.m_name = s.GetText();
        break;
    // A closing bracket stores the size of its whole group in records, both brackets included, so
    // that the group can later be handled as one operand. For [1 2] three records are on the stack
    // when ] arrives and [ is at index 0, which gives 3 - 0 + 1 = 4.
    case eTokArrayEnd:
    case eTokDictEnd: {
        const int nStart = s.m_nKind == eTokArrayEnd ? eTokArrayBegin : eTokDictBegin;
        int nNested = 0;
        // This start value stays when no opening bracket is found. It is one more than the stack
        // will hold after the push, so tests such as m_nValue > m_nOperands recognise the
        // unmatched bracket.
        int64_t nSize = m_nOperands + 2;
        for (int i = m_nOperands - 1; i >= 0; --i) {
            const int t = m_pOperands[i].m_nType;
            // Walking down the stack, a closing bracket of the same kind means that an inner group
            // has to be passed first. Its opening bracket is cancelled against nNested instead of
            // being taken as the match.
            if (t == s.m_nKind) {
                ++nNested;
            } else if (t == nStart) {
                if (nNested == 0) {
                    nSize = m_nOperands - i + 1;
                    break;
                }
                --nNested;
            }
        }
        r.m_nValue = nSize;
        break;
    }
    default:
        break;
    }
    ++m_nOperands;
    return true;
}

// Here n counts operands, not records: a closing bracket on top takes its whole group with it. For
// /Tag << /MCID 5 >> and n = 2 the first round removes four records and the second removes the
// tag.
void CContentParserBase::PopOperands(int n) {
    for (int k = 0; k < n; ++k) {
        if (m_nOperands <= 0) {
            Report(MSG::kOperandStackOverOrUnderflowOccurred);
            return;
        }
        SOperand& top = m_pOperands[m_nOperands - 1];
        int64_t nRecords = 1;
        if (top.m_nType == eTokArrayEnd || top.m_nType == eTokDictEnd)
            nRecords = top.m_nValue;
        for (int64_t i = 0; i < nRecords; ++i) {
            // The size stored in an unmatched closing bracket is larger than the stack, so the
            // count is tested again for each record and not just once per operand.
            if (m_nOperands <= 0) {
                Report(MSG::kOperandStackOverOrUnderflowOccurred);
                return;
            }
            SOperand& r = m_pOperands[--m_nOperands];
            if (r.m_nType == eTokString)
                r.m_string.Set(nullptr, 0);
            else if (r.m_nType == eTokName)
                r.m_name.Clear();
            r.m_nType = 22;
        }
    }
}

// Looks at the contents and not at m_nType, unlike PopOperands, because assignment can leave text
// in a record that now has another type.
void CContentParserBase::ClearOperands() {
    while (m_nOperands > 0) {
        SOperand& r = m_pOperands[--m_nOperands];
        // Most operands are numbers: their string and name hold nothing to clear.
        if (r.m_string.GetCapacity() != 0 || r.m_string.GetLength() != 0)
            r.m_string.Set(nullptr, 0);
        if (!r.m_name.IsEmpty())
            r.m_name.Clear();
        r.m_nType = 22;
    }
}

namespace {

// The scanner stands right after a "+" or "-" that no digit follows (the strict scanner's invalid
// token for a sign without number).
bool AfterLoneSign(CScanner& s) {
    // Steps back one byte to see the sign and then returns to the old position, so the scanner
    // goes on as if nothing had been read. At the end of the data no digit follows, so a final
    // sign counts as well.
    BSE::CBufferedInputStream* pInput = s.GetInput();
    const int64_t nHere = pInput != nullptr ? pInput->Tell() : 0;
    if (nHere < 1 || !pInput->Seek(nHere - 1))
        return false;
    const int cSign = pInput->PeekByte();
    pInput->Seek(nHere);
    const int cNext = pInput->PeekByte();
    return (cSign == '+' || cSign == '-') && !(cNext >= '0' && cNext <= '9') && cNext != '.';
}

} // namespace

// The smaller of the parser's own maximum and the limit on decoded bytes applies, so lowering
// either one takes effect.
int64_t CContentParserBase::GetContentByteLimit() {
    return std::min<int64_t>(kMaxContentBytes, BSE::GetLimit(BSE::ELimit::DecodedBytes));
}

int64_t CContentParserBase::GetBytesRead() {
    CScanner& s = GetScanner();
    return s.GetInput() != nullptr ? s.Tell() : 0;
}

// Runs operators one at a time: operands are pushed until an operator comes, which is carried out
// before its code is returned. The result is eTokEnd at the end or when reading had to stop, and
// eTokInvalid when OnOperator returned -1. m_bTruncated tells an early stop from a normal end.
int CContentParserBase::NextOperator() {
    CScanner& s = GetScanner();
    for (;;) {
        // Room is made before the token is looked at, because PushCurrentToken does not test for
        // it. At the maximum size the content ends here.
        if (m_nOperands >= m_nCapacity && !GrowStack()) {
            Report(MSG::kOperandStackOverOrUnderflowOccurred);
            m_bTruncated = true;
            return eTokEnd;
        }
        const int c = s.m_nKind;
        if ((c >= eTokNull && c <= eTokDictEnd)) {
            PushCurrentToken();
            s.NextToken();
            continue;
        }
        // An unknown operator has three outcomes. In a BX section it is dropped silently or
        // reported and dropped, depending on the two flags; elsewhere it is reported and ends the
        // content.
        if (c == eTokUnknown) {
            if (m_nCompatibilitySections > 0 && m_bSkipUnknownInCompatibility) {
                // Unknown operators of a compatibility section go with their operands.
                ClearOperands();
                s.NextToken();
                continue;
            }
            Report(MSG::kContentStreamContainsAnInvalidOperator_80410502);
            if (m_nCompatibilitySections > 0 && m_bReadOnAfterUnknownInCompatibility) {
                ClearOperands();
                s.NextToken();
                continue;
            }
            m_bTruncated = true;
            return eTokEnd;
        }
        if (c == eTokEnd) {
            // Data that ends at the decoder's limit was cut there: the limit is told, not the
            // operator it cut.
            if (GetBytesRead() >= GetContentByteLimit()) {
                Report(BSE::kLimitExceededCode);
                ClearOperands();
                m_bTruncated = true;
                return eTokEnd;
            }
            // Operands that no operator used are left over here. They are reported, but the
            // content still counts as completely read, since m_bTruncated stays false.
            if (m_nOperands > 0) {
                Report(MSG::kOperatorHasAnInvalidNumberOf);
                ClearOperands();
            }
            return eTokEnd;
        }
        if (c == eTokInvalid) {
            Report(MSG::kUnexpectedTokenWasFound);
            // A sign without digits (which strict reading refuses) is the number 0, as viewers
            // read it; any other such token ends the content.
            if (AfterLoneSign(s)) {
                // The token is rewritten in place and not skipped, so the next round pushes it
                // like a number from the stream and moves the scanner on.
                s.m_nKind = eTokInteger;
                s.m_nIntValue = 0;
                s.m_dRealValue = 0;
                continue;
            }
            m_bTruncated = true;
            return eTokEnd;
        }
        if (c >= eTokQuote && c <= eTokOpy) {
            // The test is > here and >= at the end of the data: an operator whose last byte lies
            // exactly at the limit still runs, and one that ends a byte later does not.
            if (GetBytesRead() > GetContentByteLimit()) {
                Report(BSE::kLimitExceededCode);
                ClearOperands();
                m_bTruncated = true;
                return eTokEnd;
            }
            // The scanner stays on the operator while its handler runs and moves on only
            // afterwards, so a handler that reads from the input itself starts right behind the
            // operator.
            const int n = OnOperator(c);
            if (n == -1) {
                m_bTruncated = true;
                return eTokInvalid;
            }
            // An operand takes at least one record, so n >= m_nOperands means that nothing can
            // remain and the quicker ClearOperands does. With n = 0 the stack is left as it is:
            // surplus operands wait below those of the next operator.
            if (n == kAll || n >= m_nOperands) {
                ClearOperands();
            } else if (n > 0) {
                PopOperands(n);
            }
            s.NextToken();
            return c;
        }
        // Tokens that are neither operand, operator nor end are passed over and returned. Parse
        // ignores the code and simply calls again.
        s.NextToken();
        return c;
    }
}

// The parser ----------------------------------------------------------------------------------

CContentParser::CContentParser(CDocument* pDocument, IByteStream* pStream, const BSE::CRect& box, int nRotation)
    : CContentParserBase(pDocument, pStream), m_state(pDocument), m_nRotation(nRotation), m_box(box) {
    SetIdentity(m_aSavedLineMatrix);
    SetIdentity(m_aSavedTextMatrix);
    // One byte for each marked content level tells whether that level is shown. Level 0 stands for
    // content outside any marked section and is visible, so BeginMarkedContent has a parent value
    // to inherit from.
    m_pVisibility = new unsigned char[kMarkedContentDepth];
    std::memset(m_pVisibility, 0, kMarkedContentDepth);
    m_pVisibility[0] = 1;
    if (CFileImpl* pFile = GetFile()) {
        const CCompliance& compliance = pFile->GetCompliance();
        // PDF/A-1 is kept apart from the other parts because CheckNumber applies a much narrower
        // number range to it.
        m_bPDFA1 = compliance.IsPDFA() && compliance.GetPart() == 1;
        m_bPDFA = compliance.IsPDFA();
        m_bStrict = pFile->IsStrict();
    }
}

// The saved states lie in raw memory from operator new, where just the first m_nStates slots hold
// objects. Those are destroyed by hand before the memory is released; delete[] would be wrong
// here.
CContentParser::~CContentParser() {
    delete[] m_pVisibility;
    SetContext(nullptr);
    for (int i = 0; i < m_nStates; ++i)
        m_pStates[i].~CGraphicsState();
    ::operator delete(m_pStates);
}

// Operands are numbered from the top of the stack, so Number(1) is the last one written and, for
// cm, Number(6) is the first. A record that is not a number gives 0, because PushCurrentToken
// clears its value.
double CContentParser::Number(int i) {
    SOperand* p = GetOperand(i);
    if (p == nullptr)
        return 0;
    if (m_bNumberCheck && (p->m_nType == eTokInteger || p->m_nType == eTokReal))
        CheckNumber(*p);
    return p->m_dValue;
}

// Brings a number into the range of the file's conformance level and keeps m_nValue and m_dValue
// in step. The branches exclude each other: under PDF/A-1 40000 becomes 32767, elsewhere
// 3000000000 becomes 2147483647. The correction is made even when no warning is wanted.
void CContentParser::CheckNumber(SOperand& r) {
    if (m_bPDFA1) {
        if (std::fabs(r.m_dValue) > 32767.00000001) {
            const double v = r.m_nValue >= 1 ? 32767 : -32767;
            r.m_dValue = v;
            r.m_nValue = static_cast<int64_t>(v);
            if (AcceptsWarnings())
                Report(MSG::kNumberValueIsLargerThan2151_0041831F);
        }
    } else if (r.m_dValue > 2147483647.0 || r.m_dValue < -2147483648.0) {
        const double v = r.m_dValue > 0 ? 2147483647.0 : -2147483648.0;
        r.m_dValue = v;
        r.m_nValue = static_cast<int64_t>(v);
        if (AcceptsWarnings())
            Report(MSG::kNumberValuesAbsoluteValueIsLargerThan2311_00418320);
    } else if (m_bPDFA && IsBelowSmallestReal(r.m_dValue)) {
        // Closer to 0 than PDF/A-2 and PDF/A-3 admit: read as 0.
        r.m_dValue = 0;
        r.m_nValue = 0;
        if (AcceptsWarnings())
            Report(MSG::kRealValuesAbsoluteValueIsLarger);
    }
}

// Attaches the resource name to the error, with an empty text in place of a null pointer.
void CContentParser::ReportName(uint32_t nCode, const char* szName) {
    CError* p = new CError(nCode);
    p->Add("name", szName != nullptr ? szName : "");
    BSE::ReportError(this, p);
}

// Codes without the top bit are warnings and are dropped when the handler does not want them;
// codes with that bit go out in any case. nOperator must be an operator code, since it indexes
// kOperators.
void CContentParser::ReportGraphicsOperator(uint32_t nCode, int nOperator) {
    if ((nCode & 0x80000000u) == 0 && !AcceptsWarnings())
        return;
    CError* p = new CError(nCode);
    p->Add("op", kOperators[nOperator - eTokQuote].m_szName);
    // The mask keeps the index inside the four names.
    p->Add("obj", kStateNames[m_nState & 3]);
    BSE::ReportError(this, p);
}

void CContentParser::ReportUnpaintedClip(bool bEvenOdd) {
    ReportGraphicsOperator(MSG::kGraphicsOperatorIsNotAllowedIn_8041051A, bEvenOdd ? opWStar : opW);
}

// Must run before the text object ends, while m_state still holds its matrices. An implicit text
// object opened later continues from these copies.
void CContentParser::SaveTextMatrices() {
    std::memcpy(m_aSavedLineMatrix, m_state.m_aTextLineMatrix, sizeof m_aSavedLineMatrix);
    std::memcpy(m_aSavedTextMatrix, m_state.m_aTextMatrix, sizeof m_aSavedTextMatrix);
}

// Used when an operator that cannot stand in a text object arrives before ET. Saving the matrices
// lets text that follows without a new BT continue where it stopped.
void CContentParser::EndTextImplicitly() {
    Report(MSG::kEndTextOperatorIsMissing);
    SaveTextMatrices();
    EndText();
    m_nState = 0;
}

// Decides whether operator c of category k may run in the current object and moves m_nState on.
// False means that OnOperator drops the operator without touching m_bPathOpen. Most misplaced
// operators are reported and still run, often after a repair such as an added start point or text
// object.
bool CContentParser::CheckGraphicsObject(int c, int k) {
    auto quiet = [this](uint32_t nCode) {
        if (AcceptsQuiet())
            Report(nCode);
    };
    // The order matters: BeginText resets both matrices to identity, SetTextMatrix then writes the
    // saved text matrix into both, and the copy afterwards puts the saved line matrix back.
    auto beginImplicitText = [this]() {
        Report(MSG::kBeginTextOperatorIsMissing);
        BeginText();
        // The text goes on where the last text object stopped, as viewers keep its matrices: at
        // the saved text matrix, over the saved line matrix (from which the next Td, T*, ' or "
        // moves on). Before any text object both are the identity that BeginText sets.
        const double* m = m_aSavedTextMatrix;
        SetTextMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
        std::memcpy(m_state.m_aTextLineMatrix, m_aSavedLineMatrix, sizeof m_aSavedLineMatrix);
        m_nState = 3;
    };
    // Shared by the states outside text. ET has nothing to end there and is refused, while BT
    // switches to state 3 and then runs normally.
    auto textObjectOperator = [this, c]() {
        if (c == opET) {
            ReportGraphicsOperator(MSG::kGraphicsOperatorIsNotAllowedIn_0041851A, c);
            return false;
        }
        if (c == opBT)
            m_nState = 3;
        return true;
    };
    switch (m_nState) {
    case 0:
        switch (k) {
        case 2:
            // A path can be open in state 0 when a text object came in between, as in 0 0 m BT ET
            // 5 5 l. It is reported and continued instead of started afresh.
            if (m_bPathOpen) {
                ReportGraphicsOperator(MSG::kGraphicsOperatorIsNotAllowedIn_8041051A, c);
            } else if (c == oph) {
                if (AcceptsWarnings())
                    Report(MSG::kPathStartOperatorWasMissing_00418514);
                return false;
            } else if (c != opm && c != opre) {
                // A segment needs a start point. With 100 100 l as the first path operator, the
                // path gets a MoveTo(0, 0) and the line then runs from there to (100, 100).
                Report(MSG::kPathStartOperatorWasMissing_80410514);
                MoveTo(0, 0);
                m_aCurrentPoint[0] = m_aCurrentPoint[1] = 0;
            }
            m_nState = 1;
            return true;
        case 3:
            // Painting without a path has nothing to draw, so it is refused with a quiet note. If
            // a path is still open from before a text object, the operator is reported but carried
            // out.
            if (!m_bPathOpen) {
                quiet(MSG::kPathPaintingOperatorWasUsedOn);
                return false;
            }
            ReportGraphicsOperator(MSG::kGraphicsOperatorIsNotAllowedIn_8041051A, c);
            return true;
        case 4:
            if (m_bStrict)
                ReportGraphicsOperator(MSG::kGraphicsOperatorIsNotAllowedIn_0342851A, c);
            return true;
        case 5:
            return textObjectOperator();
        case 7:
        case 8:
            beginImplicitText();
            return true;
        default:
            return true;
        }
    // Painting returns to state 0 and clipping leads to state 2. More segments after W keep state
    // 2 and are reported just in strict reading.
    case 1:
    case 2:
        switch (k) {
        case 2:
            if (m_nState == 2 && m_bStrict)
                ReportGraphicsOperator(MSG::kGraphicsOperatorIsNotAllowedIn_0342851A, c);
            return true;
        case 3:
            m_nState = 0;
            return true;
        case 4:
            m_nState = 2;
            return true;
        case 5:
            // BT inside a path changes the state but leaves m_bPathOpen set, so the path can still
            // be painted later.
            return textObjectOperator();
        case 7:
        case 8:
            beginImplicitText();
            return true;
        // Colour operators between building and painting a path pass without a note, unlike the
        // remaining categories in the default branch.
        case 10:
            return true;
        default:
            quiet(MSG::kPathWasConstructedButNotPainted);
            return true;
        }
    default: // text object
        switch (k) {
        case 1:
            if (c == opQ && m_nStates + m_nUnstoredSaves > 0) {
                // Tells whether the matching q stood in this same text object. BeginText changes
                // the counter, so for q BT Q the saved number differs and an error is reported;
                // for BT q Q it is equal and a warning does. A save that was merely counted has no
                // number to compare and is treated as equal.
                const bool bSame = m_nUnstoredSaves > 0 || m_state.m_nTextObject == m_pStates[m_nStates - 1].m_nTextObject;
                ReportGraphicsOperator(bSame ? MSG::kGraphicsOperatorIsNotAllowedIn_0041851A : MSG::kGraphicsOperatorIsNotAllowedIn_8041051A, c);
            } else {
                ReportGraphicsOperator(MSG::kGraphicsOperatorIsNotAllowedIn_0041851A, c);
            }
            return true;
        case 2:
            ReportGraphicsOperator(MSG::kGraphicsOperatorIsNotAllowedIn_8041051A, c);
            // Segments inside a text object are reported but still build a path. The state stays
            // 3, and OnOperator marks the path as open, which a painting operator looks at later.
            if (!m_bPathOpen) {
                if (c == oph) {
                    Report(MSG::kPathStartOperatorWasMissing_80410514);
                    return false;
                }
                if (c != opm && c != opre) {
                    Report(MSG::kPathStartOperatorWasMissing_80410514);
                    MoveTo(0, 0);
                    m_aCurrentPoint[0] = m_aCurrentPoint[1] = 0;
                }
            }
            return true;
        case 3:
            // With an open path the missing ET is supplied and the path is painted in state 0.
            // Without one the operator is dropped and the text object goes on.
            if (!m_bPathOpen) {
                ReportGraphicsOperator(MSG::kGraphicsOperatorIsNotAllowedIn_8041051A, c);
                return false;
            }
            EndTextImplicitly();
            return true;
        case 4:
            if (m_bStrict)
                ReportGraphicsOperator(MSG::kGraphicsOperatorIsNotAllowedIn_0342851A, c);
            return true;
        case 5:
            // A second BT opens no new object, so the text object counter keeps its value. It does
            // reset the matrices to identity, as a real BT would.
            if (c == opBT) {
                ReportGraphicsOperator(MSG::kGraphicsOperatorIsNotAllowedIn_0041851A, c);
                SetTextMatrix(1, 0, 0, 1, 0, 0);
                return false;
            }
            SaveTextMatrices();
            m_nState = 0;
            return true;
        // Shadings, inline images and XObjects end the text object first. In BT 10 20 Td /X Do (a)
        // Tj, the string then opens an implicit text object that continues at the saved position.
        case 11:
        case 12:
        case 13:
            EndTextImplicitly();
            return true;
        default:
            return true;
        }
    }
}

// Tests what text needs in order to have an extent: a font, a size other than 0 and, for a single
// string, at least one byte. For arrays bString is false and the elements are not looked at.
bool CContentParser::CanShowText(bool bString, const CString* pText) const {
    if (m_state.m_pFont == nullptr || m_state.m_dFontSize == 0)
        return false;
    return !bString || (pText != nullptr && pText->GetLength() > 0);
}

// Answers whether the text operators should call ShowText or ShowTextArray. Hidden content gives
// false before the font is considered, so OnTextWithoutFont is called just for visible text that
// has at least one byte.
bool CContentParser::ShowsText(bool bString, const CString* pText, const SOperand* pElements, int nCount) {
    if (!IsVisible())
        return false;
    if (CanShowText(bString, pText))
        return true;
    if (m_state.m_pFont == nullptr) {
        bool bText = bString && pText != nullptr && pText->GetLength() > 0;
        for (int i = 0; i < nCount && !bText; ++i)
            bText = pElements[i].m_nType == eTokString && pElements[i].m_string.GetLength() > 0;
        if (bText)
            OnTextWithoutFont();
    }
    return false;
}

// Path operators with missing operands still add a segment without length at the current point,
// because OnOperator has already marked the path as open. Other codes, including the 0 that the
// colour and marked content handlers pass, are just reported. The result clears the stack.
int CContentParser::TooFew(int c) {
    Report(MSG::kOperatorHasAnInvalidNumberOf);
    const double* p = m_aCurrentPoint;
    switch (c) {
    case opm:
        MoveTo(p[0], p[1]);
        break;
    case opl:
        LineTo(p[0], p[1]);
        break;
    case opc:
    case opv:
    case opy:
        CurveTo(p[0], p[1], p[0], p[1], p[0], p[1]);
        break;
    case opre:
        Rectangle(p[0], p[1], 0, 0);
        break;
    default:
        break;
    }
    return kAll;
}

// The link between NextOperator and the handlers. The result is the number of operands used, kAll
// to clear the stack, or -1 to end the content.
int CContentParser::OnOperator(int c) {
    // Operators inside forms draw on one budget shared by the whole nesting, which bounds the work
    // of forms that paint other forms many times. Operators at depth 0 cost nothing.
    if (m_nFormDepth > 0 && --m_pFormBudget->m_nLeft < 0)
        return -1;
    const SOperatorInfo& info = kOperators[c - eTokQuote];
    if (!CheckGraphicsObject(c, info.m_nCategory))
        return 0;
    // Updated only after CheckGraphicsObject, which has to see whether a path was open before this
    // operator.
    if (info.m_nCategory == 2)
        m_bPathOpen = true;
    else if (info.m_nCategory == 3)
        m_bPathOpen = false;
    // Both have a row in kOperators, so the scanner's codes stay aligned, but they are treated as
    // invalid and lose their operands.
    if (c == opI || c == oprl) {
        Report(MSG::kContentStreamContainsAnInvalidOperator_80410502);
        return kAll;
    }
    if (m_nOperands < info.m_nNeeds)
        return TooFew(c);
    return OperatorHandling(c);
}

// Sets the colour that holds right after a colour space is selected. The component count is forced
// into 0..kMaxComponents, because it bounds the loops that write to m_aComponents.
void CContentParser::InitialColor(CColorSpace* pSpace, DOC::CColorValue& color) {
    color = DOC::CColorValue();
    if (pSpace == nullptr)
        return;
    const int nFamily = pSpace->GetFamily();
    if (nFamily == DOC::eFamilyPattern)
        return; // no colour: the pattern comes with scn
    int n = pSpace->GetComponentCount();
    if (n < 0)
        n = 0;
    if (n > DOC::CColorValue::kMaxComponents)
        n = DOC::CColorValue::kMaxComponents;
    color.m_nCount = n;
    // CMYK starts as black, which is 0 0 0 1, so the fourth component needs its own value.
    if (nFamily == DOC::eFamilyDeviceCMYK && n == 4) {
        // Separation and DeviceN components are amounts of ink, so their starting value is the
        // full tint 1.
        color.m_aComponents[3] = 1;
    } else if (nFamily == DOC::eFamilySeparation || nFamily == DOC::eFamilyDeviceN) {
        for (int i = 0; i < n; ++i)
            color.m_aComponents[i] = 1;
    } else if (nFamily == DOC::eFamilyLab || nFamily == DOC::eFamilyICCBased) {
        // The range holds a low and high value for each component, and 0 is moved to the nearest
        // allowed value: a range of 10 to 100 gives 10, and -100 to -5 gives -5.
        const double* pRange = pSpace->GetRange();
        for (int i = 0; i < n && pRange != nullptr; ++i) {
            const double lo = pRange[2 * i], hi = pRange[2 * i + 1];
            color.m_aComponents[i] = 0 < lo ? lo : (0 > hi ? hi : 0);
        }
    }
}

// Handles SC, SCN, sc and scn, whose operand count depends on the current colour space and
// pattern. The return value counts the pattern name too. Where the operands do not fit, the colour
// stays as it was and the stack is cleared.
int CContentParser::ColorOperator(bool bStroke, bool bWithPattern) {
    CColorSpace* pSpace = OperandColorSpace(bStroke);
    if (pSpace == nullptr)
        return TooFew(0);
    int n = pSpace->GetComponentCount();
    const char* szPattern = nullptr;
    int nName = 0;
    SOperand* pTop = GetOperand(1);
    if (bWithPattern && pTop->m_nType == eTokName) {
        // Points into the operand record, which stays valid because operands are popped after the
        // handler returns.
        szPattern = pTop->m_name.GetString();
        nName = 1;
        CObjectPtr pPattern =
            m_pContext != nullptr ? m_pContext->m_resources.GetPattern(m_pDocument, szPattern) : CObjectPtr();
        // Only an uncoloured pattern, PaintType 2, takes colour components with its name, in the
        // base space when the Pattern space has one. Other patterns bring their own colours, so n
        // becomes 0.
        CObjectPtr pPaintType = !pPattern.IsNull() && pPattern->IsDictionary() ? pPattern["PaintType"] : CObjectPtr();
        if (pPaintType.IsNull() || pPaintType->GetIntegerValue() != 2)
            n = 0;
        else if (pSpace->GetFamily() == DOC::eFamilyPattern && pSpace->GetBase() != nullptr)
            n = pSpace->GetBase()->GetComponentCount();
    }
    // A pattern space takes a pattern name: without one (a damaged file's lost operand) the
    // operator sets nothing, as viewers draw it, and the pattern stays.
    if (n < 0 || n > 31 || n + nName > m_nOperands || (pSpace->GetFamily() == DOC::eFamilyPattern && nName == 0))
        return TooFew(0);
    DOC::CColorValue color;
    color.m_nCount = n;
    // Components lie below the name, the first one deepest. For 0.2 0.4 0.6 /P1 scn with n = 3 and
    // nName = 1, component 0 is Number(4) = 0.2 and component 2 is Number(2) = 0.6.
    for (int i = 0; i < n; ++i)
        color.m_aComponents[i] = Number(n + nName - i);
    ClampColorToRange(pSpace, color);
    if (bStroke)
        SetStrokeColor(color, szPattern);
    else
        SetFillColor(color, szPattern);
    return n + nName;
}

// Serves the six device colour operators. The space has to be selected before the colour, because
// TakeColorSpace resets the colour and drops the pattern.
void CContentParser::SetColor(bool bStroke, int c) {
    const char* szSpace = "DeviceGray";
    int n = 1;
    if (c == opRG || c == oprg) {
        szSpace = "DeviceRGB";
        n = 3;
    } else if (c == opK || c == opk) {
        szSpace = "DeviceCMYK";
        n = 4;
    }
    // Device components beyond 0..1 are taken to the nearest end, as readers take them.
    DOC::CColorValue color;
    color.m_nCount = n;
    for (int i = 0; i < n; ++i) {
        // Operands 1.5 -0.2 0.5 become 1, 0 and 0.5. The condition is written as !(v > 0) so that
        // a value that is not a number also ends up as 0.
        const double v = Number(n - i);
        color.m_aComponents[i] = !(v > 0) ? 0 : (v > 1 ? 1 : v);
    }
    if (bStroke) {
        SetStrokeColorSpace(szSpace);
        SetStrokeColor(color, nullptr);
    } else {
        SetFillColorSpace(szSpace);
        SetFillColor(color, nullptr);
    }
}

// Splits the operands into a tag and its properties and passes both on. When the tag or the
// properties are unusable, no level is opened, as BeginMarkedContent is not called.
int CContentParser::MarkedContentOperator(int c) {
    if (c == opBMC || c == opMP) {
        SOperand* pTag = GetOperand(1);
        if (pTag->m_nType != eTokName) {
            Report(MSG::kOperandMustBeAName);
            return 1;
        }
        if (c == opBMC)
            BeginMarkedContent(pTag->m_name.GetString(), nullptr, 0);
        else
            MarkPoint(pTag->m_name.GetString(), nullptr, 0);
        return 1;
    }
    SOperand* pProperty = GetOperand(1);
    // n is the size of the properties in records: 1 for a name, the stored group size for a
    // dictionary. In /Span << /MCID 0 >> the dictionary has 4 records, so the tag is operand 5.
    int n = 0;
    if (pProperty->m_nType == eTokDictEnd)
        n = static_cast<int>(pProperty->m_nValue);
    else if (pProperty->m_nType == eTokName)
        n = 1;
    // There must be one more record below the properties for the tag. The test also stops an
    // unmatched >>, whose stored size exceeds the stack.
    if (n <= 0 || n >= m_nOperands) {
        if (n <= 0) {
            Report(MSG::kOperandMustBeADictionary);
            Report(MSG::kOperandMustBeAName);
            return 2;
        }
        return TooFew(0);
    }
    SOperand* pTag = GetOperand(n + 1);
    if (pTag->m_nType != eTokName) {
        Report(MSG::kOperandMustBeAName);
        return 2;
    }
    // The deepest record of the properties is the first in reading order; the other n - 1 follow
    // it upwards in memory, so the callee can walk them as an array.
    SOperand* pFirst = GetOperand(n);
    if (c == opBDC)
        BeginMarkedContent(pTag->m_name.GetString(), pFirst, n);
    else
        MarkPoint(pTag->m_name.GetString(), pFirst, n);
    // Two operands, not n + 1 records: PopOperands removes the dictionary as one group.
    return 2;
}

// Carries out operator c and returns the number of operands it used. It relies on OnOperator
// having checked the minimum count, so GetOperand results are used without a null test. Operands
// of the wrong type are reported and mostly make the operator do nothing.
int CContentParser::OperatorHandling(int c) {
    auto isString = [this](int i) { return GetOperand(i)->m_nType == eTokString; };
    auto isName = [this](int i) { return GetOperand(i)->m_nType == eTokName; };
    auto name = [this](int i) { return GetOperand(i)->m_name.GetString(); };
    // A path in hidden content must still come to its end, so EndPath takes the place of the
    // painting call. m_bNothingPainted is cleared only where painting took place.
    auto paint = [this](void (CContentParser::*pfn)()) {
        if (IsVisible()) {
            (this->*pfn)();
            m_bNothingPainted = false;
        } else {
            EndPath();
        }
    };
    switch (c) {
    case opQuote:
    case opDoubleQuote: {
        // Checked before the spacing is set, so a wrong operand leaves the text state unchanged.
        if (!isString(1)) {
            Report(MSG::kOperandMustBeAString);
            return c == opQuote ? 1 : 3;
        }
        if (c == opDoubleQuote) {
            SetWordSpacing(Number(3));
            SetCharSpacing(Number(2));
        }
        // The move to the next line happens even when the text is hidden or has no font, since
        // later lines are placed relative to it.
        MoveTextPosition(0, m_state.m_dNegatedLeading);
        if (ShowsText(true, &GetOperand(1)->m_string)) {
            ShowText(GetOperand(1)->m_string);
            m_bNothingPainted = false;
        }
        return c == opQuote ? 1 : 3;
    }
    case opB:
    case opBStar:
        SetFillRule(c == opBStar);
        paint(&CContentParser::FillAndStroke);
        return 0;
    case opBDC:
    case opDP:
    case opBMC:
    case opMP:
        return MarkedContentOperator(c);
    case opBI:
        return ReadInlineImage();
    case opBT:
        BeginText();
        return 0;
    case opBX:
        ++m_nCompatibilitySections;
        // Under PDF/A the flag stays off. NextOperator looks at the section count and not at this
        // flag, so unknown operators are judged the same way in both cases.
        if (!m_bPDFA)
            m_bCompatibility = true;
        return 0;
    case opEX:
        if (m_nCompatibilitySections > 0)
            --m_nCompatibilitySections;
        m_bCompatibility = false;
        return 0;
    case opCS:
    case opcs:
        if (!isName(1)) {
            Report(MSG::kOperandMustBeAName);
            return 1;
        }
        // A name that names no colour space leaves the current space and colour as they are,
        // as viewers draw such content: the operator is reported and goes.
        if (m_pContext == nullptr || m_pContext->m_resources.GetColorSpace(m_pDocument, name(1)) == nullptr) {
            ReportName(MSG::kNameOfAColorSpaceResource, name(1));
            return 1;
        }
        if (c == opCS)
            SetStrokeColorSpace(name(1));
        else
            SetFillColorSpace(name(1));
        return 1;
    case opDo:
        if (!isName(1)) {
            Report(MSG::kOperandMustBeAName);
            return 1;
        }
        // m_bNothingPainted is not cleared here as it is for sh, because only PaintForm and
        // PaintImage learn whether something was painted.
        if (IsVisible())
            PaintXObject(name(1));
        return 1;
    case opEI:
    case opID:
        Report(MSG::kContentStreamContainsAnInvalidOperator_80410502);
        return 0;
    case opEMC:
        EndMarkedContent();
        return 0;
    case opET:
        EndText();
        return 0;
    case opF:
    case opf:
    case opfStar:
        SetFillRule(c == opfStar);
        paint(&CContentParser::Fill);
        return 0;
    case opG:
    case opRG:
    case opK:
        SetColor(true, c);
        return c == opG ? 1 : (c == opRG ? 3 : 4);
    case opg:
    case oprg:
    case opk:
        SetColor(false, c);
        return c == opg ? 1 : (c == oprg ? 3 : 4);
    case opJ:
    case opj:
    case opTr: {
        // As an unsigned number a negative operand becomes very large, so one comparison covers
        // both ends. Caps and joins accept 0 to 2 and the text mode 0 to 7. A bad value leaves the
        // state as it was.
        const uint64_t v = static_cast<uint64_t>(GetOperand(1)->m_nValue);
        const uint64_t nLimit = c == opTr ? 8 : 3;
        if (v >= nLimit) {
            CError* p = new CError(MSG::kValueOfAnOperandIsOut);
            p->Add("value", static_cast<int>(GetOperand(1)->m_nValue));
            BSE::ReportError(this, p);
            return 1;
        }
        if (c == opJ)
            SetLineCap(static_cast<int>(v));
        else if (c == opj)
            SetLineJoin(static_cast<int>(v));
        else
            SetTextRenderingMode(static_cast<int>(v));
        return 1;
    }
    case opM:
    case opw:
    case opi: {
        SOperand* p = GetOperand(1);
        // Negative values skip Number, so the error shows the value as written. Unlike J, j and
        // Tr, these operators then go on with a replacement: -2 w sets a width of 0 and 150 i a
        // flatness of 100.
        double v = c == opi ? p->m_dValue : (p->m_dValue >= 0 ? Number(1) : p->m_dValue);
        const bool bLow = v < 0;
        const bool bHigh = c == opi && v > 100;
        if (bLow || bHigh || !std::isfinite(v)) {
            CError* pError = new CError(MSG::kValueOfAnOperandIsOut);
            pError->Add("value", v);
            BSE::ReportError(this, pError);
            v = bHigh ? 100 : 0;
        }
        if (c == opM)
            SetMiterLimit(v);
        else if (c == opw)
            SetLineWidth(v);
        else
            SetFlatness(v);
        return 1;
    }
    case opQ:
        RestoreGraphicsState();
        return 0;
    case opq:
        SaveGraphicsState();
        return 0;
    case opS:
        paint(&CContentParser::Stroke);
        return 0;
    case ops:
        // Closing comes before the visibility test in paint, so the path is closed in hidden
        // content as well.
        ClosePath();
        paint(&CContentParser::Stroke);
        return 0;
    case opb:
    case opbStar:
        ClosePath();
        SetFillRule(c == opbStar);
        paint(&CContentParser::FillAndStroke);
        return 0;
    case opSC:
        return ColorOperator(true, false);
    case opSCN:
        return ColorOperator(true, true);
    case opsc:
        return ColorOperator(false, false);
    case opscn:
        return ColorOperator(false, true);
    case opTStar:
        MoveTextPosition(0, m_state.m_dNegatedLeading);
        return 0;
    case opTD: {
        const double tx = Number(2), ty = Number(1);
        // The leading is the negated vertical move. After 0 -14 TD it is 14, stored as -14 in
        // m_dNegatedLeading, and a following T* moves down by 14 again.
        SetTextLeading(-ty);
        MoveTextPosition(tx, ty);
        return 2;
    }
    case opTd:
        MoveTextPosition(Number(2), Number(1));
        return 2;
    case opTJ: {
        SOperand* pEnd = GetOperand(1);
        // The stored size of an unmatched ] exceeds the stack, so such an array is refused before
        // its elements are addressed.
        if (pEnd->m_nType != eTokArrayEnd || pEnd->m_nValue > m_nOperands) {
            Report(MSG::kOperandMustBeAnArray);
            return 1;
        }
        // The two brackets are taken off the group size. The ] is operand 1, the last element
        // operand 2 and the first element operand k + 1, which is passed as the start of the
        // array.
        const int k = static_cast<int>(pEnd->m_nValue) - 2;
        if (k >= 1 && ShowsText(false, nullptr, GetOperand(k + 1), k)) {
            // ShowTextArray reads m_dValue directly and not through Number, so the number check
            // has to be made beforehand.
            if (m_bNumberCheck)
                for (int i = 0; i < k; ++i) {
                    SOperand* p = GetOperand(k + 1 - i);
                    if (p->m_nType == eTokInteger || p->m_nType == eTokReal)
                        CheckNumber(*p);
                }
            ShowTextArray(GetOperand(k + 1), k);
            m_bNothingPainted = false;
        }
        return 1;
    }
    case opTL:
        SetTextLeading(Number(1));
        return 1;
    case opTc:
        SetCharSpacing(Number(1));
        return 1;
    case opTf:
        if (!isName(2)) {
            Report(MSG::kOperandMustBeAName);
            return 2;
        }
        SetFont(name(2), Number(1));
        return 2;
    case opTj:
        if (!isString(1)) {
            Report(MSG::kOperandMustBeAString);
            return 1;
        }
        if (ShowsText(true, &GetOperand(1)->m_string)) {
            ShowText(GetOperand(1)->m_string);
            m_bNothingPainted = false;
        }
        return 1;
    case opTm:
        SetTextMatrix(Number(6), Number(5), Number(4), Number(3), Number(2), Number(1));
        return 6;
    case opTs:
        SetTextRise(Number(1));
        return 1;
    case opTw:
        SetWordSpacing(Number(1));
        return 1;
    case opTz:
        // The operand is a percentage, while the state holds a factor: 100 becomes 1.
        SetHorizontalScaling(Number(1) / 100);
        return 1;
    case opWStar:
    case opW:
        SetClipRule(c == opWStar);
        Clip();
        return 0;
    case opc: {
        const double x1 = Number(6), y1 = Number(5), x2 = Number(4), y2 = Number(3), x3 = Number(2), y3 = Number(1);
        CurveTo(x1, y1, x2, y2, x3, y3);
        m_aCurrentPoint[0] = x3;
        m_aCurrentPoint[1] = y3;
        return 6;
    }
    case opv: {
        const double x2 = Number(4), y2 = Number(3), x3 = Number(2), y3 = Number(1);
        // The first control point of v is the current point, which is why m_aCurrentPoint must be
        // updated after the call and not before.
        CurveTo(m_aCurrentPoint[0], m_aCurrentPoint[1], x2, y2, x3, y3);
        m_aCurrentPoint[0] = x3;
        m_aCurrentPoint[1] = y3;
        return 4;
    }
    case opy: {
        const double x1 = Number(4), y1 = Number(3), x3 = Number(2), y3 = Number(1);
        // For y the end point also serves as the second control point.
        CurveTo(x1, y1, x3, y3, x3, y3);
        m_aCurrentPoint[0] = x3;
        m_aCurrentPoint[1] = y3;
        return 4;
    }
    case opcm:
        ConcatMatrix(Number(6), Number(5), Number(4), Number(3), Number(2), Number(1));
        return 6;
    case opd: {
        // A lone number is taken as the phase of an empty pattern, which gives a solid line.
        if (m_nOperands == 1) {
            SetDashPattern(nullptr, 0, Number(1));
            return 1;
        }
        SOperand* pEnd = GetOperand(2);
        // The array and the phase above it must both fit on the stack, hence the + 1. This also
        // catches an unmatched ].
        if (pEnd->m_nType != eTokArrayEnd || pEnd->m_nValue + 1 > m_nOperands) {
            Report(MSG::kOperandMustBeAnArray);
            return 2;
        }
        const int k = static_cast<int>(pEnd->m_nValue) - 2;
        // Keeps the loop inside values. A longer pattern is refused here as a whole, while
        // SetExtGState cuts it to 16 entries.
        if (k > 16) {
            CError* p = new CError(MSG::kValueOfAnOperandIsOut);
            p->Add("value", k);
            BSE::ReportError(this, p);
            return 2;
        }
        double values[16];
        for (int i = 0; i < k; ++i)
            values[i] = Number(k + 2 - i);
        SetDashPattern(values, k, Number(1));
        return 2;
    }
    case opd0:
        SetCharWidth(Number(2), Number(1));
        return 2;
    case opd1:
        // Keeps the earlier value, since the flag is already changed when SetCacheDevice runs.
        m_bUncolouredBeforeCacheDevice = m_state.m_bUncolouredGlyph;
        m_state.m_bUncolouredGlyph = true;
        SetCacheDevice(Number(6), Number(5), Number(4), Number(3), Number(2), Number(1));
        return 6;
    case opgs:
        if (!isName(1)) {
            Report(MSG::kOperandMustBeAName);
            return 1;
        }
        SetExtGState(name(1));
        return 1;
    case opri:
        if (!isName(1)) {
            Report(MSG::kOperandMustBeAName);
            return 1;
        }
        SetRenderingIntent(name(1));
        return 1;
    case oph:
        ClosePath();
        return 0;
    case opl: {
        const double x = Number(2), y = Number(1);
        LineTo(x, y);
        m_aCurrentPoint[0] = x;
        m_aCurrentPoint[1] = y;
        return 2;
    }
    case opm: {
        const double x = Number(2), y = Number(1);
        MoveTo(x, y);
        m_aCurrentPoint[0] = x;
        m_aCurrentPoint[1] = y;
        return 2;
    }
    case opn:
        EndPath();
        return 0;
    case opre: {
        const double x = Number(4), y = Number(3), w = Number(2), h = Number(1);
        Rectangle(x, y, w, h);
        // The current point after a rectangle is its starting corner, where the closed figure
        // ends.
        m_aCurrentPoint[0] = x;
        m_aCurrentPoint[1] = y;
        return 4;
    }
    case opsh:
        if (!isName(1)) {
            Report(MSG::kOperandMustBeAName);
            return 1;
        }
        if (IsVisible()) {
            PaintShading(name(1));
            m_bNothingPainted = false;
        }
        return 1;
    default:
        // Reached by codes that have a row in kOperators but no case above.
        Report(MSG::kContentStreamContainsAnInvalidOperator_80410502);
        return kAll;
    }
}

// Parse ---------------------------------------------------------------------------------------

bool CContentParser::Parse(CParserContext* pContext, bool bCompatibility) {
    // Without a context there is no graphics state to start from, so nothing is read.
    if (pContext == nullptr || m_pOperands == nullptr)
        return false;
    // Copies the context's graphics state into m_state, including a transformation the caller has
    // placed there. The pointer is dropped again at both exits below.
    SetContext(pContext);
    BSE::CBufferedInputStream* pInput = GetScanner().GetInput();
    if (pInput != nullptr)
        pInput->Reset();
    // An empty stream is not an error: it gives true, and nothing is painted.
    if (pInput == nullptr || pInput->PeekByte() < 0) {
        SetContext(nullptr);
        return true;
    }
    // Passes false, so the box and rotation are not applied here. The compatibility flag is set
    // afterwards because Reset clears it.
    Rewind(false);
    m_bCompatibility = bCompatibility;
    m_bStateOverflowReported = false;
    int c;
    do {
        c = NextOperator();
    } while (c != eTokEnd && c != eTokInvalid);
    // Content may end inside a text object. It is closed here so that the counter in m_state shows
    // no open text object.
    if (m_nState == 3) {
        Report(MSG::kEndTextOperatorIsMissing);
        EndText();
        m_nState = 0;
    }
    if (m_bPathOpen) {
        if (AcceptsQuiet())
            Report(MSG::kPathWasConstructedButNotPainted);
        // The flag is set just around this call, so EndPath can tell a path abandoned at the end
        // of the content from one ended by an operator.
        m_bEndingContent = true;
        EndPath();
        m_bEndingContent = false;
        m_bPathOpen = false;
    }
    SetContext(nullptr);
    // True needs both a normal end token and no early stop, since NextOperator also returns
    // eTokEnd when it had to give up.
    return c == eTokEnd && !m_bTruncated;
}

// Restarts the stream and, on request, puts the page's rotation and origin in front of the current
// transformation. The graphics state itself is not reset, so a second call with true would apply
// them again.
void CContentParser::Rewind(bool bApplyPageTransformation) {
    Reset();
    m_aCurrentPoint[0] = m_aCurrentPoint[1] = 0;
    m_bPathOpen = false;
    SetIdentity(m_aSavedLineMatrix);
    SetIdentity(m_aSavedTextMatrix);
    if (!bApplyPageTransformation)
        return;
    // Brings the angle into 0 to 359: -90 becomes 270 and 450 becomes 90. Angles other than 90,
    // 180 and 270 leave the matrix as identity.
    while (m_nRotation < 0)
        m_nRotation += 360;
    m_nRotation %= 360;
    const double w = m_box.x2 - m_box.x1, h = m_box.y2 - m_box.y1;
    double r[6] = {1, 0, 0, 1, 0, 0};
    if (m_nRotation == 90) {
        // Turns the page clockwise and shifts it back to positive coordinates. With w = 600 the
        // point (0, 0) goes to (0, 600) and (600, 0) goes to (0, 0).
        const double m[6] = {0, -1, 1, 0, 0, w};
        std::memcpy(r, m, sizeof r);
    } else if (m_nRotation == 180) {
        const double m[6] = {-1, 0, 0, -1, w, h};
        std::memcpy(r, m, sizeof r);
    } else if (m_nRotation == 270) {
        const double m[6] = {0, 1, -1, 0, h, 0};
        std::memcpy(r, m, sizeof r);
    }
    if (m_nRotation != 0)
        MultiplyMatrix(r, m_state.m_aCTM, m_state.m_aCTM);
    // Multiplied last, so it acts on coordinates first: the corner of the box moves to the origin
    // before the rotation, whose offsets w and h assume that.
    const double t[6] = {1, 0, 0, 1, -m_box.x1, -m_box.y1};
    MultiplyMatrix(t, m_state.m_aCTM, m_state.m_aCTM);
}

// The caller owns the new parser; PaintForm takes it into a unique_ptr.
CContentParser* CContentParser::CreateParser(CDocument* pDocument, IByteStream* pStream, const BSE::CRect& box,
                                             int nRotation) {
    return new CContentParser(pDocument, pStream, box, nRotation);
}

CParserContext* CContentParser::CreateContext(CDocument* pDocument, CObject* pResources, CParserContext*) {
    return new CParserContext(pDocument, pResources);
}

// The state is copied only when a different context comes in. Setting null drops the pointer but
// leaves m_state with its last values.
void CContentParser::SetContext(CParserContext* pContext) {
    if (pContext != nullptr && pContext != m_pContext)
        m_state = pContext->m_state;
    m_pContext = pContext;
}

// Graphics state ------------------------------------------------------------------------------

void CContentParser::SaveGraphicsState() {
    // Saves beyond the maximum are counted but not stored, so that the matching Q operators can be
    // paired off later. The report is made once per Parse.
    if (m_nStates >= kMaxGraphicsStateDepth) {
        ++m_nUnstoredSaves;
        if (!m_bStateOverflowReported) {
            m_bStateOverflowReported = true;
            Report(MSG::kGraphicsStateStackOverflowOccurred);
        }
        return;
    }
    if (m_nStates >= m_nStateCapacity) {
        // Grows from 10 and then doubles. States are copy-constructed into the raw memory and the
        // old ones destroyed one by one, because unused slots hold no object.
        int nNew = m_nStateCapacity == 0 ? 10 : m_nStateCapacity * 2;
        CGraphicsState* p = static_cast<CGraphicsState*>(::operator new(sizeof(CGraphicsState) * nNew));
        for (int i = 0; i < m_nStates; ++i) {
            new (&p[i]) CGraphicsState(m_pStates[i]);
            m_pStates[i].~CGraphicsState();
        }
        ::operator delete(m_pStates);
        m_pStates = p;
        m_nStateCapacity = nNew;
    }
    new (&m_pStates[m_nStates]) CGraphicsState(m_state);
    ++m_nStates;
}

void CContentParser::RestoreGraphicsState() {
    // Uncounted saves are the innermost ones, so they have to be used up before a stored state is
    // restored. With two of them, the first two Q operators change nothing and the third restores.
    if (m_nUnstoredSaves > 0) {
        --m_nUnstoredSaves;
        return;
    }
    if (m_nStates == 0) {
        Report(MSG::kGraphicsStateStackUnderflowOccurred);
        return;
    }
    // The text object counter is carried across the restore. If it went back, a later BT could
    // receive a number already used, and the comparison for Q inside text would fail.
    const int nCounter = m_state.m_nTextObject;
    m_state = m_pStates[m_nStates - 1];
    m_pStates[--m_nStates].~CGraphicsState();
    m_state.m_nTextObject = nCounter;
}

void CContentParser::ConcatMatrix(double a, double b, double c, double d, double e, double f) {
    const double m[6] = {a, b, c, d, e, f};
    // The new matrix goes in front, so it acts on coordinates before the transformation already in
    // force.
    MultiplyMatrix(m, m_state.m_aCTM, m_state.m_aCTM);
}

void CContentParser::SetLineWidth(double d) { m_state.m_dLineWidth = d; }
void CContentParser::SetLineCap(int n) { m_state.m_nLineCap = n; }
void CContentParser::SetLineJoin(int n) { m_state.m_nLineJoin = n; }
void CContentParser::SetMiterLimit(double d) { m_state.m_dMiterLimit = d; }
void CContentParser::SetFlatness(double d) { m_state.m_dFlatness = d; }
void CContentParser::SetCharSpacing(double d) { m_state.m_dCharSpacing = d; }
void CContentParser::SetWordSpacing(double d) { m_state.m_dWordSpacing = d; }
void CContentParser::SetHorizontalScaling(double d) { m_state.m_dHorizontalScaling = d; }
void CContentParser::SetTextRenderingMode(int n) { m_state.m_nTextRenderingMode = n; }
void CContentParser::SetTextRise(double d) { m_state.m_dTextRise = d; }
// Stored negated, so T*, ' and " can hand it straight to MoveTextPosition as the vertical move.
void CContentParser::SetTextLeading(double d) { m_state.m_dNegatedLeading = -d; }

// Copies the values, so the caller's array may be temporary. A null array or a negative count
// gives a solid line, and more than 16 entries are cut.
void CContentParser::SetDashPattern(const double* pValues, int nCount, double dPhase) {
    if (nCount > 16)
        nCount = 16;
    if (nCount < 0 || pValues == nullptr)
        nCount = 0;
    for (int i = 0; i < nCount; ++i)
        m_state.m_aDashValues[i] = pValues[i];
    m_state.m_nDashCount = nCount;
    m_state.m_dDashPhase = dPhase;
}

void CContentParser::SetRenderingIntent(const char* szName) {
    m_state.SetRenderingIntent(szName);
}

void CContentParser::SetStrokeColorSpace(const char* szName) {
    TakeColorSpace(true, m_pContext != nullptr ? m_pContext->m_resources.GetColorSpace(m_pDocument, szName) : nullptr,
                   szName);
}

void CContentParser::SetFillColorSpace(const char* szName) {
    TakeColorSpace(false, m_pContext != nullptr ? m_pContext->m_resources.GetColorSpace(m_pDocument, szName) : nullptr,
                   szName);
}

// Selecting a space also resets the colour to its initial value and drops the pattern, since both
// belonged to the previous space. A null space is reported but still stored, so later code has to
// expect it.
void CContentParser::TakeColorSpace(bool bStroke, CColorSpace* p, const char* szName) {
    if (p == nullptr)
        ReportName(MSG::kNameOfAColorSpaceResource, szName);
    if (bStroke) {
        m_state.m_pStrokeColorSpace = p;
        m_state.m_bInheritedStrokeColor = false;
        InitialColor(p, m_state.m_strokeColor);
        m_state.m_pStrokePattern = nullptr;
    } else {
        m_state.m_pFillColorSpace = p;
        m_state.m_bInheritedFillColor = false;
        InitialColor(p, m_state.m_fillColor);
        m_state.m_pFillPattern = nullptr;
    }
}

void CContentParser::SetStrokeColor(const DOC::CColorValue& color, const char* szPattern) {
    SetColorOrPattern(m_state.m_strokeColor, m_state.m_pStrokePattern, color, szPattern);
}

void CContentParser::SetFillColor(const DOC::CColorValue& color, const char* szPattern) {
    SetColorOrPattern(m_state.m_fillColor, m_state.m_pFillPattern, color, szPattern);
}

void CContentParser::SetColorOrPattern(DOC::CColorValue& current, CObjectPtr& pCurrentPattern,
                                       const DOC::CColorValue& color, const char* szPattern) {
    // A plain colour replaces a pattern that was in force; otherwise painting would go on using
    // the pattern.
    if (szPattern == nullptr) {
        current = color;
        pCurrentPattern = nullptr;
        return;
    }
    CObjectPtr pPattern =
        m_pContext != nullptr ? m_pContext->m_resources.GetPattern(m_pDocument, szPattern) : CObjectPtr();
    if (pPattern.IsNull()) {
        // A name that names no pattern leaves the colour and pattern as they were, as viewers
        // draw such content.
        ReportName(MSG::kNameOfAPatternDictionaryResource, szPattern);
        return;
    }
    current = color;
    pCurrentPattern = pPattern;
}

// Applies the entries one after the other in the dictionary's order, through the same setters as
// the operators where one exists. Missing entries leave their parameter unchanged, and unknown
// keys are passed over.
void CContentParser::SetExtGState(const char* szName) {
    CObjectPtr p = m_pContext != nullptr ? m_pContext->m_resources.GetExtGState(m_pDocument, szName) : CObjectPtr();
    if (p.IsNull() || !p->IsDictionary()) {
        ReportName(MSG::kNameOfAGraphicsStateDictionary, szName);
        return;
    }
    // A null value counts as 0 or false, so the branches below need no test of their own.
    auto real = [](const CObjectPtr& v) { return v.IsNull() ? 0.0 : v->GetRealValue(); };
    auto boolean = [](const CObjectPtr& v) { return !v.IsNull() && v->GetBooleanValue(); };
    for (int pos = p->GetBegin(); pos != p->GetEnd(); pos = p->GetNext(pos)) {
        const char* szKey = p->GetKey(pos);
        if (szKey == nullptr)
            continue;
        CObjectPtr v = p->GetValue(pos);
        const std::string key(szKey);
        if (key == "LW")
            SetLineWidth(real(v));
        else if (key == "LC")
            SetLineCap(v.IsNull() ? 0 : static_cast<int>(v->GetIntegerValue()));
        else if (key == "LJ")
            SetLineJoin(v.IsNull() ? 0 : static_cast<int>(v->GetIntegerValue()));
        else if (key == "ML")
            SetMiterLimit(real(v));
        else if (key == "D") {
            // The value is a pair of dash array and phase, as in [[3 2] 0]. The phase is read only
            // when the first element really is an array.
            CObjectPtr pArray = !v.IsNull() && v->IsArray() ? v[0] : CObjectPtr();
            if (!pArray.IsNull() && pArray->IsArray()) {
                double values[16];
                int n = pArray->GetSize();
                if (n > 16)
                    n = 16;
                for (int i = 0; i < n; ++i)
                    values[i] = real(pArray[i]);
                SetDashPattern(values, n, real(v[1]));
            }
        } else if (key == "RI")
            SetRenderingIntent(!v.IsNull() && v->IsName() ? v->GetName() : nullptr);
        else if (key == "OP")
            m_state.m_bStrokeOverprint = boolean(v);
        else if (key == "op")
            m_state.m_bFillOverprint = boolean(v);
        else if (key == "OPM")
            m_state.m_nOverprintMode = v.IsNull() ? 0 : static_cast<int>(v->GetIntegerValue());
        else if (key == "Font") {
            if (!v.IsNull() && v->IsArray() && v->GetSize() == 2 && m_pContext != nullptr) {
                // The dictionary refers to the font object directly, while SetFont works with
                // resource names. AddFont supplies a name for it in the current resources.
                const char* szFont = m_pContext->m_resources.AddFont(m_pDocument, v[0]);
                // Wrapped in an operand record so that CheckNumber can apply the same limits as
                // for the size given to Tf.
                SOperand size(real(v[1]));
                if (m_bNumberCheck)
                    CheckNumber(size);
                if (szFont != nullptr)
                    SetFont(szFont, size.m_dValue);
            }
        } else if (key == "BG")
            m_state.m_pBlackGeneration = v;
        else if (key == "BG2")
            m_state.m_pBlackGeneration2 = v;
        else if (key == "UCR")
            m_state.m_pUndercolorRemoval = v;
        else if (key == "UCR2")
            m_state.m_pUndercolorRemoval2 = v;
        else if (key == "TR")
            m_state.m_pTransfer = v;
        else if (key == "TR2")
            m_state.m_pTransfer2 = v;
        else if (key == "HT")
            m_state.m_pHalftone = v;
        else if (key == "FL")
            SetFlatness(real(v));
        else if (key == "SM")
            m_state.m_dSmoothness = real(v);
        else if (key == "SA")
            m_state.m_bStrokeAdjustment = boolean(v);
        else if (key == "BM")
            m_state.SetBlendMode(v);
        else if (key == "SMask") {
            // A dictionary becomes the soft mask and a name removes it. Names other than None are
            // traced but have the same effect.
            if (!v.IsNull() && v->IsDictionary()) {
                m_state.m_pSoftMask = v;
            } else if (!v.IsNull() && v->IsName()) {
                m_state.m_pSoftMask = nullptr;
                if (std::strcmp(v->GetName(), "None") != 0)
                    BSE_TRACE("E", kComponent, "GS: Soft mask %s.", v->GetName());
            }
        } else if (key == "CA")
            m_state.m_dStrokeAlpha = real(v);
        else if (key == "ca")
            m_state.m_dFillAlpha = real(v);
        else if (key == "AIS")
            m_state.m_bAlphaIsShape = boolean(v);
        else if (key == "TK")
            m_state.m_bTextKnockout = boolean(v);
    }
}

// Paths, shadings and XObjects ------------------------------------------------------------------

void CContentParser::PaintShading(const char*) {}
// These methods do nothing in this class. The operators still call them in stream order, and
// m_aCurrentPoint and m_bPathOpen are kept by the callers, so the path bookkeeping does not depend
// on what they do.
void CContentParser::MoveTo(double, double) {}
void CContentParser::LineTo(double, double) {}
void CContentParser::CurveTo(double, double, double, double, double, double) {}
void CContentParser::Rectangle(double, double, double, double) {}
void CContentParser::Clip() {}
void CContentParser::ClosePath() {}
void CContentParser::SetFillRule(bool) {}
// Hands the rule on to SetFillRule, so a clipping rule and a fill rule arrive at the same place,
// and the one set later counts.
void CContentParser::SetClipRule(bool bEvenOdd) { SetFillRule(bEvenOdd); }
void CContentParser::Stroke() {}
void CContentParser::Fill() {}
void CContentParser::FillAndStroke() {}
// Called for n, for painting operators in hidden content and for a path still open when the
// content ends.
void CContentParser::EndPath() {}
void CContentParser::InlineImage(CObject*) {}
void CContentParser::SetCharWidth(double, double) {}
void CContentParser::SetCacheDevice(double, double, double, double, double, double) {}
void CContentParser::MarkPoint(const char*, SOperand*, int) {}
void CContentParser::SetStructParent(int) {}
void CContentParser::SetStructParents(int) {}

// Reports a missing resource, leaves out XObjects whose optional content is switched off, and
// picks the method by Subtype.
void CContentParser::PaintXObject(const char* szName) {
    CObjectPtr p = m_pContext != nullptr ? m_pContext->m_resources.GetXObject(m_pDocument, szName) : CObjectPtr();
    if (p.IsNull() || !p->IsDictionary()) {
        ReportName(MSG::kNameOfAXobjectResourceIs, szName);
        return;
    }
    CObjectPtr pOC = p["OC"];
    if (!pOC.IsNull() && !m_bIgnoreOptionalContent && m_pDocument != nullptr && !m_pDocument->IsContentVisible(pOC))
        return;
    CObjectPtr pSubtype = p["Subtype"];
    if (IsName(pSubtype, "Form"))
        PaintForm(szName);
    else if (IsName(pSubtype, "Image"))
        PaintImage(szName);
    else if (!p["BBox"].IsNull())
        PaintForm(szName);
    else if (!p["Width"].IsNull())
        PaintImage(szName);
}

// Draws nothing here. It only finds out whether the image has data that can be decoded, which
// counts as something painted.
void CContentParser::PaintImage(const char* szName) {
    CObjectPtr p = m_pContext != nullptr ? m_pContext->m_resources.GetXObject(m_pDocument, szName) : CObjectPtr();
    BSE::CObjectPtr<IByteStream> pStream(p.IsNull() ? nullptr : GetDecodedStream(p));
    if (pStream && pStream->IsValid())
        m_bNothingPainted = false;
    else
        ReportName(MSG::kFormXobjectHasAnEmptyOr, szName);
}

// Runs the tests a form must pass before it is painted and returns null if it may not. A missing
// resource is not reported here, since PaintXObject has already looked it up.
CObjectPtr CContentParser::FormToEnter(const char* szName, int nDepth, int nMaxDepth) {
    CObjectPtr p = m_pContext != nullptr ? m_pContext->m_resources.GetXObject(m_pDocument, szName) : CObjectPtr();
    if (p.IsNull())
        return CObjectPtr();
    // PaintForm holds a lock on the form while its content runs, so meeting a locked form means
    // that it paints itself, directly or through others.
    if (p->IsLocked()) {
        ReportName(MSG::kFormXobjectContainsItself, szName);
        return CObjectPtr();
    }
    if (nDepth + 1 >= nMaxDepth) {
        ReportName(MSG::kFormXobjectIsNestedTooDeeply, szName);
        return CObjectPtr();
    }
    // Entering costs a fixed amount besides the operators, so long chains of nearly empty forms
    // use up the budget too. The report flag lies in the shared budget, so the message appears
    // once for all nesting levels.
    m_pFormBudget->m_nLeft -= kFormEntryCost;
    if (m_pFormBudget->m_nLeft <= 0) {
        if (!m_pFormBudget->m_bReported) {
            m_pFormBudget->m_bReported = true;
            ReportName(MSG::kFormXobjectIsSkippedTheContent, szName);
        }
        return CObjectPtr();
    }
    return p;
}

// Paints a form by parsing its stream with a child parser and a context of its own. The child
// works on a copy of the graphics state and has its own stack for q, so nothing the form changes
// there reaches the calling content.
void CContentParser::PaintForm(const char* szName) {
    CObjectPtr p = FormToEnter(szName, m_nFormDepth, kMaxFormDepth);
    if (p.IsNull())
        return;
    if (!p->Lock()) {
        ReportName(MSG::kFormXobjectHasAnEmptyOr, szName);
        return;
    }
    // Releases the lock at each return below. Being declared before the child parser and its
    // context, it is destroyed after them, so the form stays locked as long as they live.
    struct SUnlock {
        CObject* m_p;
        ~SUnlock() { m_p->Unlock(); }
    } unlock{p.Get()};
    BSE::CObjectPtr<IByteStream> pStream(GetDecodedStream(p));
    if (!pStream || !pStream->IsValid()) {
        ReportName(MSG::kFormXobjectHasAnEmptyOr, szName);
        return;
    }
    CObjectPtr pResources = p["Resources"];
    if (pResources.IsNull() && m_pContext != nullptr)
        pResources = m_pContext->m_resources;
    // The parent's box stands in when the form has no BBox of four numbers.
    BSE::CRect box = m_box;
    CObjectPtr pBBox = p["BBox"];
    if (!pBBox.IsNull() && pBBox->IsArray() && pBBox->GetSize() == 4) {
        double v[4];
        bool bNumbers = true;
        for (int i = 0; i < 4; ++i) {
            CObjectPtr e = pBBox[i];
            // Once an element fails, bNumbers stays false, and the line below no longer reads
            // through a pointer that might be null.
            bNumbers = bNumbers && !e.IsNull() && (e->IsInteger() || e->IsReal());
            v[i] = bNumbers ? e->GetRealValue() : 0;
        }
        if (bNumbers)
            box = BSE::CRect(v[0], v[1], v[2], v[3]);
    }
    std::unique_ptr<CContentParser> pChild(CreateParser(m_pDocument, pStream, box, 0));
    std::unique_ptr<CParserContext> pContext(CreateContext(m_pDocument, pResources, m_pContext));
    if (!pChild || !pContext)
        return;
    // A name the form's resources lack is looked up in those of the painting content, as
    // viewers do (old files leave some of a form's resources to the page).
    if (m_pContext != nullptr)
        pContext->m_resources.InheritFrom(m_pContext->m_resources);
    // The state has to be copied before the form's Matrix is applied, since the Matrix goes in
    // front of the transformation in force at the point of painting.
    pContext->m_state = m_state;
    pContext->m_pOwner = p;
    CObjectPtr pMatrix = p["Matrix"];
    if (!pMatrix.IsNull() && pMatrix->IsArray() && pMatrix->GetSize() == 6) {
        double m[6];
        for (int i = 0; i < 6; ++i) {
            CObjectPtr e = pMatrix[i];
            m[i] = e.IsNull() ? 0 : e->GetRealValue();
        }
        MultiplyMatrix(m, pContext->m_state.m_aCTM, pContext->m_state.m_aCTM);
    }
    pChild->m_bIgnoreOptionalContent = m_bIgnoreOptionalContent;
    pChild->m_nFormDepth = m_nFormDepth + 1;
    // The child receives the same budget and not a new one, so nested forms count against a common
    // total.
    pChild->m_pFormBudget = m_pFormBudget;
    CObjectPtr pStructParents = p["StructParents"];
    CObjectPtr pStructParent = p["StructParent"];
    if (!pStructParents.IsNull())
        pChild->SetStructParents(static_cast<int>(pStructParents->GetIntegerValue()));
    else if (!pStructParent.IsNull())
        pChild->SetStructParent(static_cast<int>(pStructParent->GetIntegerValue()));
    // The result is not used: damaged content in a form does not stop the content that paints it.
    pChild->Parse(pContext.get(), false);
    // A form that painted something counts as painting for the parent too. One that painted
    // nothing is reported only if no byte of its stream was read.
    if (!pChild->HasPainted()) {
        if (pStream->Tell() <= 0)
            ReportName(MSG::kFormXobjectHasAnEmptyOr, szName);
    } else {
        m_bNothingPainted = false;
    }
}

// Text ----------------------------------------------------------------------------------------

void CContentParser::BeginText() {
    // The counter is positive inside a text object and negative after it, and its absolute value
    // rises with each BT. After object 2 it is -2, and the next BT makes it 3.
    m_state.m_nTextObject = std::abs(m_state.m_nTextObject) + 1;
    SetIdentity(m_state.m_aTextMatrix);
    SetIdentity(m_state.m_aTextLineMatrix);
}

void CContentParser::EndText() {
    // Taking the absolute value first makes a repeated call harmless to the counter.
    m_state.m_nTextObject = -std::abs(m_state.m_nTextObject);
}

// The move is measured from the start of the current line, not from the end of the last string.
// With a line matrix of 2 0 0 2 10 20, moving by 5 and -3 gives e = 20 and f = 14.
void CContentParser::MoveTextPosition(double tx, double ty) {
    double* l = m_state.m_aTextLineMatrix;
    const double e = tx * l[0] + ty * l[2] + l[4];
    const double f = tx * l[1] + ty * l[3] + l[5];
    l[4] = e;
    l[5] = f;
    std::memcpy(m_state.m_aTextMatrix, l, sizeof m_state.m_aTextMatrix);
}

void CContentParser::SetTextMatrix(double a, double b, double c, double d, double e, double f) {
    const double m[6] = {a, b, c, d, e, f};
    std::memcpy(m_state.m_aTextMatrix, m, sizeof m);
    std::memcpy(m_state.m_aTextLineMatrix, m, sizeof m);
}

// Derives the values that ShowString needs from the font once, so they must be refreshed whenever
// the font or size changes.
void CContentParser::SetFont(const char* szName, double dSize) {
    CFont* pFont = m_pContext != nullptr ? m_pContext->m_resources.GetFont(m_pDocument, szName) : nullptr;
    // A font without an encoding is treated like a missing one. Helvetica takes its place so text
    // still advances; if that is not available either, the previous font stays.
    if (pFont == nullptr || pFont->GetEncoding() == nullptr) {
        ReportName(MSG::kNameOfAFontResourceIs, szName);
        pFont = m_pDocument != nullptr ? m_pDocument->GetHelvetica() : nullptr;
        if (pFont == nullptr)
            return;
    }
    if (pFont == m_state.m_pFont && dSize == m_state.m_dFontSize)
        return;
    m_state.m_pFont = pFont;
    m_state.m_dFontSize = dSize;
    m_state.m_bCompositeFont = pFont->IsComposite();
    m_state.m_bVertical = pFont->GetEncoding() != nullptr && pFont->GetEncoding()->GetWMode() == 1;
    m_state.m_dGlyphScale = pFont->GetGlyphScale();
    m_state.m_dRepresentativeWidth = m_state.m_dGlyphScale * pFont->GetAverageWidth() * dSize;
    m_state.m_dSpaceWidth = pFont->GetSpaceWidth() * m_state.m_dGlyphScale * dSize;
}

void CContentParser::ShowText(const CString& text) {
    ShowString(text);
}

// Works out how far the string moves the text position and adds that to the text matrix. The line
// matrix stays, so the next Td still starts from the beginning of the line.
void CContentParser::ShowString(const CString& text) {
    CFont* pFont = m_state.m_pFont;
    if (pFont == nullptr)
        return;
    const unsigned char* p = text.GetData();
    const int n = text.GetLength();
    const double size = m_state.m_dFontSize, tc = m_state.m_dCharSpacing, tw = m_state.m_dWordSpacing;
    const double th = m_state.m_dHorizontalScaling;
    const bool bVertical = m_state.m_bVertical;
    double advance = 0;
    if (m_state.m_bCompositeFont) {
        CEncoding* pEncoding = pFont->GetEncoding();
        for (int i = 0; i < n; ++i) {
            // A single byte is tried as a code first. If the encoding has no CID for it, the byte
            // joins the next one: 0x12 and 0x34 give the code 0x1234.
            int cid = pEncoding != nullptr ? pEncoding->GetCIDFromCode1(p[i]) : p[i];
            bool bOneByte = true;
            if (cid == 0xFFFF || cid < 0) {
                // A lone last byte is completed with 0 as its low byte, so nothing is read beyond
                // the string.
                const unsigned code = i + 1 < n ? (p[i] << 8) | p[i + 1] : p[i] << 8;
                ++i;
                // Needs no null test: without an encoding the CID is the byte itself, 0 to 255,
                // and this branch is not reached.
                cid = pEncoding->GetCIDFromCode2(static_cast<unsigned short>(code));
                if (cid == 0xFFFF || cid < 0)
                    cid = 0;
                bOneByte = false;
            }
            // Word spacing belongs to the one-byte code 32. bOneByte is tested first, which also
            // keeps p[i] from being read after i has moved past the end.
            const double extra = tc + (bOneByte && p[i] == 32 ? tw : 0);
            if (bVertical)
                advance += pFont->GetVerticalWidth(cid) * 0.001 * size + extra;
            else
                advance += (pFont->GetWidth(cid) * 0.001 * size + extra) * th;
        }
    } else {
        const double* w = pFont->GetWidths();
        const double scale = m_state.m_dGlyphScale;
        for (int i = 0; i < n; ++i)
            advance += (w[p[i]] * scale * size + tc + (p[i] == 32 ? tw : 0)) * th;
    }
    double* m = m_state.m_aTextMatrix;
    if (bVertical) {
        // Vertical writing moves along the second row of the matrix and horizontal writing along
        // the first. The horizontal factor was left out of the vertical advance above.
        m[4] += advance * m[2];
        m[5] += advance * m[3];
    } else {
        m[4] += advance * m[0];
        m[5] += advance * m[1];
    }
}

void CContentParser::AdjustTextPosition(double d) {
    // Numbers in a TJ array are thousandths of the font size and are subtracted: 120 at size 10
    // moves back by 1.2.
    const double t = -d / 1000 * m_state.m_dFontSize;
    double* m = m_state.m_aTextMatrix;
    if (m_state.m_bVertical) {
        m[4] += t * m[2];
        m[5] += t * m[3];
    } else {
        m[4] += t * m_state.m_dHorizontalScaling * m[0];
        m[5] += t * m_state.m_dHorizontalScaling * m[1];
    }
}

void CContentParser::ShowTextArray(SOperand* pElements, int nCount) {
    for (int i = 0; i < nCount; ++i) {
        SOperand& r = pElements[i];
        if (r.m_nType == eTokString) {
            if (r.m_string.GetLength() > 0)
                ShowString(r.m_string);
        } else {
            // Elements that are not strings are taken as numbers. A name or null from the stream
            // has the value 0 and so does not move the text.
            AdjustTextPosition(r.m_dValue);
        }
    }
}

// Marked content ------------------------------------------------------------------------------

void CContentParser::BeginMarkedContent(const char* szTag, SOperand* pProperties, int nCount) {
    // Levels beyond the table are just counted, so that EndMarkedContent can pair them off and the
    // stored levels stay in step.
    if (m_nVisibilityDepth >= kMarkedContentDepth - 1) {
        BSE_TRACE("E", kComponent, "Marked content stack overflow.");
        ++m_nUncountedMarked;
        if (!m_bMarkedOverflowReported) {
            m_bMarkedOverflowReported = true;
            Report(MSG::kMarkedContentStackOverOrUnderflowOccurred_80410519);
        }
        return;
    }
    ++m_nVisibilityDepth;
    m_pVisibility[m_nVisibilityDepth] = m_pVisibility[m_nVisibilityDepth - 1];
    if (m_pVisibility[m_nVisibilityDepth] != 0 && !m_bIgnoreOptionalContent && szTag != nullptr &&
        std::strcmp(szTag, "OC") == 0 && nCount == 1 && pProperties != nullptr && pProperties->m_nType == eTokName &&
        m_pContext != nullptr && m_pDocument != nullptr) {
        // Optional content is recognised by the tag OC with a property name. If the name leads to
        // nothing, the level keeps the visibility it inherited.
        CObjectPtr p = m_pContext->m_resources.GetProperties(m_pDocument, pProperties->m_name.GetString());
        if (!p.IsNull())
            m_pVisibility[m_nVisibilityDepth] = m_pDocument->IsContentVisible(p) ? 1 : 0;
    }
}

void CContentParser::EndMarkedContent() {
    // The uncounted levels are the innermost ones and go first. An EMC too many is traced and
    // ignored, so level 0 remains.
    if (m_nUncountedMarked > 0) {
        --m_nUncountedMarked;
        return;
    }
    if (m_nVisibilityDepth == 0) {
        BSE_TRACE("E", kComponent, "Marked content stack underflow.");
        return;
    }
    --m_nVisibilityDepth;
}

// Operand objects -----------------------------------------------------------------------------

CObjectPtr CContentParser::ParseOperandValue(SOperand* r, int nCount, int& i, int nDepth, bool& bMalformed) {
    if (i >= nCount || nDepth > kMaxNestingDepth) {
        bMalformed = true;
        return CObjectPtr();
    }
    SOperand& o = r[i++];
    switch (o.m_nType) {
    case eTokNull:
        return CObjectPtr();
    case eTokFalse:
    case eTokTrue:
        return CObjectPtr(new CBooleanObject(o.m_bValue));
    case eTokInteger:
        return CObjectPtr(new CIntegerObject(o.m_nValue));
    case eTokReal:
        return CObjectPtr(new CRealObject(o.m_dValue));
    case eTokString:
        return CObjectPtr(new CStringObject(o.m_string));
    case eTokName:
        return CObjectPtr(new CNameObject(o.m_name.GetString()));
    case eTokArrayBegin: {
        CObjectPtr pArray(new CArrayObject());
        while (i < nCount && r[i].m_nType != eTokArrayEnd) {
            CObjectPtr e = ParseOperandValue(r, nCount, i, nDepth + 1, bMalformed);
            if (bMalformed)
                return CObjectPtr();
            pArray->Add(e);
        }
        // The records ran out before the closing bracket. A bracket of the wrong kind inside the
        // group ends in the default branch instead and is malformed as well.
        if (i >= nCount) {
            bMalformed = true;
            return CObjectPtr();
        }
        ++i;
        return pArray;
    }
    case eTokDictBegin: {
        CObjectPtr pDict(new CDictionaryObject());
        while (i < nCount && r[i].m_nType != eTokDictEnd) {
            // Keys must be names; otherwise keys and values would be paired wrongly from here on.
            if (r[i].m_nType != eTokName) {
                bMalformed = true;
                return CObjectPtr();
            }
            const CName key = r[i++].m_name;
            CObjectPtr v = ParseOperandValue(r, nCount, i, nDepth + 1, bMalformed);
            if (bMalformed)
                return CObjectPtr();
            pDict->AddEntry(key.GetString(), v);
        }
        if (i >= nCount) {
            bMalformed = true;
            return CObjectPtr();
        }
        ++i;
        return pDict;
    }
    default:
        bMalformed = true;
        return CObjectPtr();
    }
}

// Turns operand records, such as the properties given to BeginMarkedContent, into an object.
// *pMalformed is set to true on failure and not touched otherwise, so the caller has to initialise
// it.
CObjectPtr CContentParser::ParseOperandObject(BSE::IErrorContext* pContext, SOperand* pFirst, int nCount,
                                              bool* pMalformed) {
    if (pContext == nullptr)
        pContext = this;
    if (pFirst == nullptr || nCount <= 0)
        return CObjectPtr();
    int i = 0;
    bool bMalformed = false;
    CObjectPtr p = ParseOperandValue(pFirst, nCount, i, 0, bMalformed);
    if (bMalformed) {
        BSE::ReportError(pContext, new CError(MSG::kContentStreamContainsAnInvalidOperator_80410502));
        if (pMalformed != nullptr)
            *pMalformed = true;
        return CObjectPtr();
    }
    // Records left after a complete value are reported, but the value is still returned.
    if (i < nCount)
        BSE::ReportError(pContext, new CError(MSG::kOperatorHasAnInvalidNumberOf));
    return p;
}

} // namespace PDF
