/*
 * Turns the operators of a PDF content stream into calls on a receiver, keeping graphics state,
 * path, text position and marked-content visibility between them. NextOperator fetches through the
 * base parser; OnOperator sorts each operator by category into a handler, which checks its
 * operands, updates m_record and hands the receiver the parameters in force. A handler returns how
 * many operands it used, an array or dictionary counting as one, or -1 after a report. BeginParse
 * comes before ParseWithTimeout, while Parse does that step itself. At the end of the content
 * NextOperator closes open text and saves before EndContent. Inline images read their data
 * directly from the scanner's input and have to leave it at the closing EI.
 */
#include "docmodel/contentstreamparser.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "base/messagecodes.h"
#include "base/trace.h"
#include "colour/pdfcolorspace.h"
#include "docmodel/operators.h"
#include "images/object/image.h"
#include "pdf/content/cachingreader.h"
#include "pdf/document/document.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/error.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/pdffile.h"
#include "base/limits.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/streamobjects.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "base/limits.h"
#include "streams/memorystream.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"

namespace PDFDOC {

namespace {

constexpr const char* kComponent = "doc pdf";
// Decoded bytes of an inline image read past its computed length, or of a refused image, to
// reach the end of its data.
constexpr int64_t kMaxDrainedBytes = int64_t(1) << 26;

// Counted per thread, so parsers running on different threads do not use up each other's nesting
// allowance.
thread_local int t_nNestedContent = 0;

// CPU time of the calling thread in nanoseconds: time spent waiting or descheduled does not count
// against a parse slice. Readings are comparable only within one thread.
int64_t ThreadCpuClock() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Shared by the whole process, unlike the nesting count; SetThreadClock replaces it for every
// parser.
TThreadClock g_pfnClock = &ThreadCpuClock;

// The stream of an inline image: the bytes read, then zeros up to the computed length (the
// padding is never stored).
class CPaddedStream : public BSE::CObject, public BSE::IBasicStream<unsigned char> {
public:
    // The data must not be longer than nLength, because Read bounds a chunk of real data by
    // m_nData alone. InlineImage keeps to this by storing at most the computed length. The source
    // is rewound so that its position agrees with m_nPosition at 0.
    CPaddedStream(BSE::IBasicStream<unsigned char>* pData, int64_t nLength) : m_pData(pData), m_nLength(nLength) {
        m_nData = pData->GetLength();
        pData->Reset();
    }
    bool IsValid() const override { return true; }
    int64_t GetLength() override { return m_nLength; }
    bool IsReReadable() override { return true; }
    bool Reset() override { return Seek(0); }
    // A negative count means "to the end"; a count past the end is cut back by Seek.
    bool Skip(int64_t n) override { return Seek(n < 0 ? m_nLength : m_nPosition + n); }
    int64_t Tell() override { return m_nPosition; }
    // Positions past the end are clamped, negative ones refused. The source is moved only while
    // the position lies in real data: with 60 bytes of data and a length of 100, Seek(80) leaves
    // the source alone, and Read then gives 20 zeros.
    bool Seek(int64_t p) override {
        if (p < 0)
            return false;
        m_nPosition = p > m_nLength ? m_nLength : p;
        if (m_nPosition < m_nData)
            m_pData->Seek(m_nPosition);
        return true;
    }
    size_t GetBlockSize() override { return 8192; }
    // Fills the buffer from the data first and then with zeros, so a single call can span the
    // border. With 60 data bytes and a length of 100, reading 80 from the start gives 60 bytes and
    // 20 zeros; the next read of 80 gives the last 20 zeros, and the one after that 0.
    size_t Read(unsigned char* buffer, size_t n) override {
        size_t nDone = 0;
        while (nDone < n && m_nPosition < m_nLength) {
            size_t nChunk = n - nDone;
            if (m_nPosition < m_nData) {
                if (static_cast<int64_t>(nChunk) > m_nData - m_nPosition)
                    nChunk = static_cast<size_t>(m_nData - m_nPosition);
                const size_t r = m_pData->Read(buffer + nDone, nChunk);
                if (r == 0) {
                    // The source ended before the length it had announced. Moving the border to
                    // the current position sends the next round into the zero branch; without it
                    // the loop would ask the empty source again and again.
                    m_nData = m_nPosition; // the rest is padding
                    continue;
                }
                nChunk = r;
            } else {
                if (static_cast<int64_t>(nChunk) > m_nLength - m_nPosition)
                    nChunk = static_cast<size_t>(m_nLength - m_nPosition);
                std::memset(buffer + nDone, 0, nChunk);
            }
            nDone += nChunk;
            m_nPosition += static_cast<int64_t>(nChunk);
        }
        return nDone;
    }
    std::ptrdiff_t ReadEx(unsigned char* buffer, size_t n) override {
        return static_cast<std::ptrdiff_t>(Read(buffer, n));
    }
    size_t Write(const unsigned char*, size_t) override { return 0; }
    bool IsFile() override { return false; }
    const char* GetName() override { return nullptr; }
    IStreamBase<unsigned char>* Clone() override { return nullptr; }

protected:
    // Protected, so the stream cannot be put on the stack or deleted directly; its lifetime is
    // left to the reference count.
    ~CPaddedStream() override = default;

private:
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> m_pData;
    int64_t m_nLength;
    // Border between real bytes and padding. It can shrink during Read but does not grow again.
    int64_t m_nData = 0;
    int64_t m_nPosition = 0;
};

bool IsIdentity(const BSE::CTransformMatrix& m) {
    return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == 0 && m.f == 0;
}

double Real(PDF::CObject* p) { return BSE::IsNull(p) ? 0 : p->GetRealValue(); }
int Integer(PDF::CObject* p) { return BSE::IsNull(p) ? 0 : p->GetIntegerValue(); }
bool Boolean(PDF::CObject* p) { return !BSE::IsNull(p) && p->GetBooleanValue(); }

// 0 stands for "no pattern" as well as for a pattern without the entry. In PDF, 1 is a tiling
// pattern and 2 a shading pattern.
int PatternType(const PDF::CObjectPtr& p) {
    return p.IsNull() ? 0 : Integer(PDF::GetEntry(p, "PatternType"));
}

// Element values of a dash array; an array of zeros only strokes solid (empty).
void SetDashes(SGraphicsState& state, const std::vector<double>& values, double dPhase) {
    // Starts true, so an empty array also ends up as a solid line.
    bool bAllZero = true;
    for (double d : values)
        bAllZero = bAllZero && d == 0;
    // SetDashPattern returns the storage for the values, which is filled afterwards. With a count
    // of 0 nothing may be written through the pointer, hence the second test.
    double* p = state.SetDashPattern(bAllZero ? 0 : static_cast<int64_t>(values.size()), dPhase);
    if (!bAllZero)
        for (size_t i = 0; i < values.size(); ++i)
            p[i] = values[i];
}

// The ExtGState entries that set one parameter from a real, integer or boolean value; false
// for any other key.
bool SetPlainEntry(SGraphicsState& st, const char* szKey, PDF::CObject* v) {
    // The tables tie a key to its setter by the kind of value. A missing value reads as 0 or false
    // through Real, Integer and Boolean, so the setter is called even then.
    static const struct {
        const char* m_szKey;
        void (SGraphicsState::*m_pfnSet)(double);
    } kReals[] = {{"LW", &SGraphicsState::SetLineWidth},  {"ML", &SGraphicsState::SetMiterLimit},
                  {"FL", &SGraphicsState::SetFlatness},   {"SM", &SGraphicsState::SetSmoothness},
                  {"CA", &SGraphicsState::SetStrokeAlpha}, {"ca", &SGraphicsState::SetFillAlpha}};
    static const struct {
        const char* m_szKey;
        void (SGraphicsState::*m_pfnSet)(int);
    } kIntegers[] = {{"LC", &SGraphicsState::SetLineCap}, {"LJ", &SGraphicsState::SetLineJoin}};
    static const struct {
        const char* m_szKey;
        void (SGraphicsState::*m_pfnSet)(bool);
    } kBooleans[] = {{"SA", &SGraphicsState::SetStrokeAdjust},
                     {"AIS", &SGraphicsState::SetAlphaSource},
                     {"TK", &SGraphicsState::SetTextKnockout}};
    for (const auto& e : kReals)
        if (std::strcmp(szKey, e.m_szKey) == 0)
            return (st.*e.m_pfnSet)(Real(v)), true;
    for (const auto& e : kIntegers)
        if (std::strcmp(szKey, e.m_szKey) == 0)
            return (st.*e.m_pfnSet)(Integer(v)), true;
    for (const auto& e : kBooleans)
        if (std::strcmp(szKey, e.m_szKey) == 0)
            return (st.*e.m_pfnSet)(Boolean(v)), true;
    return false;
}

// Reporting does not stop the operator: ExtGState goes on with its remaining entries.
void ReportFeature(BSE::IErrorContext* pContext, const char* szFeature) {
    PDF::CError* p = new PDF::CError(MSG::kFeatureIsNotImplemented);
    p->Add("feature", szFeature);
    BSE::ReportError(pContext, p);
}

} // namespace

// Nesting and the clock --------------------------------------------------------------------------

CNestedContentGuard::CNestedContentGuard() : m_bAllowed(t_nNestedContent < kMaxNestedContentDepth) {
    // A refused guard leaves the counter alone, and the destructor checks the same flag, so each
    // increment has exactly one decrement. The permission was settled in the initialiser, before
    // this increment: at a depth equal to the maximum the guard is refused.
    if (m_bAllowed)
        ++t_nNestedContent;
}

CNestedContentGuard::~CNestedContentGuard() {
    if (m_bAllowed)
        --t_nNestedContent;
}

int CNestedContentGuard::GetDepth() { return t_nNestedContent; }

// Null brings back the CPU clock, so GetThreadClock always has a function to call.
void SetThreadClock(TThreadClock pfnClock) { g_pfnClock = pfnClock != nullptr ? pfnClock : &ThreadCpuClock; }

int64_t GetThreadClock() { return g_pfnClock(); }

// The state record ---------------------------------------------------------------------------

CGraphicsStateStack::CGraphicsStateStack(PDF::CDocument* pDocument, const SGraphicsState* pInitial)
    : m_current(pDocument) {
    if (pInitial != nullptr)
        m_current = *pInitial;
    // Every slot gets the start state, so no entry is left without the document or the inherited
    // parameters.
    for (SGraphicsState& s : m_aStack)
        s = m_current;
    // The paint used in place of the state's own when the content is uncoloured, such as an
    // uncoloured tiling pattern. It is a one-component colour in the same standard space that the
    // g operator selects.
    m_defaultPaint.m_pColorSpace = pDocument != nullptr ? pDocument->GetStandardColorSpace(0) : nullptr;
    m_defaultPaint.m_color.m_nCount = 1;
}

// Construction and the parse -----------------------------------------------------------------

CContentStreamParser::CContentStreamParser(PDF::CDocument* pDocument, PDF::IByteStream* pStream,
                                           PDF::CObject* pResources, const SGraphicsState* pInitial, bool bColoured,
                                           const BSE::CTransformMatrix& matrix)
    : CContentParserBase(pDocument, pStream), m_resources(PDF::CObjectPtr(pResources)), m_record(pDocument, pInitial),
      m_bColoured(bColoured) {
    // The matrix takes effect: it is part of the state the content starts from.
    m_record.m_current.ConcatSoftMaskMatrix(matrix);
    // The bottom entry keeps the start state with the matrix already in it, and Reset copies it
    // back. A depth of 1 therefore means that no q is open.
    m_record.m_aStack[0] = m_record.m_current;
    m_record.m_nDepth = 1;
    std::memset(m_aVisibility, 0, sizeof m_aVisibility);
    // The outermost level is visible and EMC does not remove it, so IsVisible always has an entry
    // to look at.
    m_aVisibility[0] = 1;
}

CContentStreamParser::~CContentStreamParser() = default;

// Sets the receiver again, which NextOperator drops after EndContent, and rewinds to the start
// state. It fails if there is no operand storage, in which case nothing may be parsed.
bool CContentStreamParser::BeginParse(IGraphicsOperators* pReceiver, uint32_t nOptions) {
    m_pReceiver = pReceiver;
    m_nOptions = nOptions;
    if (m_pOperands == nullptr)
        return false;
    Reset();
    return true;
}

bool CContentStreamParser::Parse(IGraphicsOperators* pReceiver, uint32_t nOptions) {
    // Has to live until the function returns, because a receiver may parse a form or pattern from
    // inside one of its calls, and that inner Parse must see the raised count.
    CNestedContentGuard guard;
    if (!guard.IsAllowed()) {
        PDF::CError* p = new PDF::CError(MSG::kFormXobjectIsNestedTooDeeply);
        p->Add("name", "");
        BSE::ReportError(this, p);
        return false;
    }
    if (!BeginParse(pReceiver, nOptions))
        return false;
    if (GetScanner().m_nKind == PDF::eTokEnd)
        return true; // no content: no receiver call
    for (;;) {
        // The synthetic ET and Q at the end of the content come back as ordinary operators, so the
        // loop keeps running until they have been delivered. An end reached on truncated input
        // counts as failure, and so does the first invalid operator.
        const int c = NextOperator();
        if (c == PDF::eTokEnd)
            return !IsTruncated();
        if (c == PDF::eTokInvalid)
            return false;
    }
}

// Works on for one time slice. False means there is more to do, and the next call carries on from
// the current token. True means the parse has stopped, at the end or at an invalid operator; the
// two are not told apart here.
bool CContentStreamParser::ParseWithTimeout() {
    const int64_t nStart = GetThreadClock();
    for (;;) {
        const int c = NextOperator();
        if (c == PDF::eTokEnd || c == PDF::eTokInvalid)
            return true;
        // The clock is read after an operator, so each call makes progress by at least one, and a
        // single long operator can overrun the slice.
        if (GetThreadClock() - nStart > kParseSliceNanoseconds)
            return false;
    }
}

// Copies the bottom stack entry back rather than building a new state, so inherited parameters and
// the content matrix survive a second parse.
void CContentStreamParser::Reset() {
    CContentParserBase::Reset();
    m_record.m_current = m_record.m_aStack[0];
    m_record.m_nDepth = 1;
    m_nRefusedSaves = 0;
    m_bEnded = false;
}

// Delivers one operator per call, also while winding up. Content that ends after "q q BT" has
// depth 3 and open text: the following calls return ET, Q and Q, and then EndContent is sent and
// eTokEnd returned. The receiver thus gets balanced calls even from unbalanced content.
int CContentStreamParser::NextOperator() {
    if (!m_bEnded) {
        const int c = CContentParserBase::NextOperator();
        if (c != PDF::eTokEnd)
            return c;
        // With eGoOnAfterRejected an unknown operator (reported) is passed over with its
        // operands like one an operator handler refused.
        if ((m_nOptions & eGoOnAfterRejected) != 0 && GetScanner().m_nKind == PDF::eTokUnknown) {
            // The operands must go with the operator, or the next one would find them beneath its
            // own. Stepping to the next token keeps a further call from meeting the same unknown
            // operator again.
            ClearOperands();
            GetScanner().NextToken();
            return PDF::eTokInvalid;
        }
        // From here on the base parser is not asked again; each later call only closes one more
        // open item.
        m_bEnded = true;
    }
    // Text is closed before the saves, since the text object was opened inside the innermost of
    // them.
    if (m_record.m_bInText) {
        Report(MSG::kEndTextOperatorIsMissing);
        m_record.m_bInText = false;
        if (m_pReceiver != nullptr)
            m_pReceiver->EndText();
        return eOpET;
    }
    if (m_record.m_nDepth > 1) {
        m_record.m_current = m_record.m_aStack[--m_record.m_nDepth];
        if (m_pReceiver != nullptr)
            m_pReceiver->RestoreState();
        return eOpQ;
    }
    if (m_pReceiver != nullptr) {
        IGraphicsOperators* p = m_pReceiver;
        m_pReceiver = nullptr; // EndContent once
        p->EndContent(m_record);
    }
    return PDF::eTokEnd;
}

// Both parts are needed: the top entry speaks for the levels that fit the array, the overflow
// level for those that did not.
bool CContentStreamParser::IsVisible() const {
    return m_aVisibility[m_nVisibility - 1] != 0 && m_nHiddenOverflowLevel == 0;
}

// Operands -----------------------------------------------------------------------------------

int CContentStreamParser::TooFew() {
    // The -1 is how handlers refuse an operator; the report is made first so that the cause is
    // known.
    Report(MSG::kOperatorHasAnInvalidNumberOf);
    return -1;
}

int CContentStreamParser::Abort(uint32_t nCode) {
    Report(nCode);
    return -1;
}

int CContentStreamParser::AbortValue(uint32_t nCode, double dValue) {
    PDF::CError* p = new PDF::CError(nCode);
    p->Add("value", dValue);
    BSE::ReportError(this, p);
    return -1;
}

int CContentStreamParser::AbortName(uint32_t nCode, const char* szName) {
    PDF::CError* p = new PDF::CError(nCode);
    p->Add("name", szName != nullptr ? szName : "");
    BSE::ReportError(this, p);
    return -1;
}

// Operands are counted from the last one written: for "1 0 0 1 50 20 cm", Number(6) is 1,
// Number(2) is 50 and Number(1) is 20. Missing and non-finite operands read as 0, so infinities
// and NaN do not get into the state or the path this way.
double CContentStreamParser::Number(int i) const {
    const SOperand* p = const_cast<CContentStreamParser*>(this)->GetOperand(i);
    return p != nullptr && std::isfinite(p->m_dValue) ? p->m_dValue : 0;
}

bool CContentStreamParser::IsKind(int i, int nKind) const {
    const SOperand* p = const_cast<CContentStreamParser*>(this)->GetOperand(i);
    return p != nullptr && p->m_nType == nKind;
}

// The operator handler -------------------------------------------------------------------------

int CContentStreamParser::OnOperator(int c) {
    const int k = GetOperatorCategory(c);
    if (k < 0)
        return Abort(MSG::kContentStreamContainsAnInvalidOperator_80410502);
    SGraphicsState& st = m_record.m_current;
    // m and re can begin a path themselves, the other construction operators need a current point.
    // "10 10 l" on an empty path is reported and drawn as a line from 0,0 to 10,10, while a lone h
    // has nothing to close and is dropped silently.
    if (k == 2 && c != eOpm && c != eOpre && m_record.m_path.IsEmpty()) {
        if (c == eOph)
            return 0;
        Report(MSG::kPathStartOperatorWasMissing_80410514);
        m_record.m_path.MoveTo(0, 0);
        m_record.m_aCurrentPoint[0] = m_record.m_aCurrentPoint[1] = 0;
    }
    // Text is ended before the operator is dispatched, so the receiver sees EndText ahead of the
    // paint or state change. The test below is its counterpart and opens a text object for text
    // operators found outside BT and ET.
    if (m_record.m_bInText && (k == 1 || k == 3 || k == 11 || k == 12 || k == 13))
        EndTextImplicitly();
    if (!m_record.m_bInText && (k == 7 || k == 8))
        BeginTextImplicitly();
    if (k == 2)
        return PathOperator(c);
    if (k == 3 || k == 4)
        return PaintOperator(c);
    if (k >= 5 && k <= 8)
        return TextOperator(c);
    if (k == 10)
        return ColorOperator(c);
    if (k == 14)
        return MarkedContent(c);
    switch (c) {
    case eOpw:
    case eOpM:
        if (m_nOperands < 1)
            return TooFew();
        if (Number(1) < 0)
            return AbortValue(MSG::kValueOfAnOperandIsOut, Number(1));
        if (c == eOpw)
            st.SetLineWidth(Number(1));
        else
            st.SetMiterLimit(Number(1));
        return 1;
    case eOpJ:
    case eOpj: {
        if (m_nOperands < 1)
            return TooFew();
        // The conversion turns a negative operand into a huge number, so one comparison refuses
        // both ends: -1 becomes 2^64-1 and fails like 3 does.
        const uint64_t n = static_cast<uint64_t>(GetOperand(1)->m_nValue);
        if (n > 2)
            return AbortValue(MSG::kValueOfAnOperandIsOut, Number(1));
        if (c == eOpJ)
            st.SetLineCap(static_cast<int>(n));
        else
            st.SetLineJoin(static_cast<int>(n));
        return 1;
    }
    case eOpd: {
        if (m_nOperands < 1)
            return TooFew();
        // A lone operand is taken as the phase with no array, which gives a solid line.
        if (m_nOperands == 1) {
            st.SetDashPattern(0, Number(1));
            return 1;
        }
        // The closing bracket carries the number of records from "[" to "]", both included. For
        // "[3 5] 0 d" the operands from the top are 0, "]", 5, 3, "[": nSize is 4, the opening
        // bracket is operand 5, and the loop from 4 down to 3 collects 3 and 5 in written order.
        // The size is checked against m_nOperands before it is used as an index.
        const SOperand* pEnd = GetOperand(2);
        if (pEnd->m_nType != PDF::eTokArrayEnd)
            return Abort(MSG::kOperandMustBeAnArray);
        const int64_t nSize = pEnd->m_nValue;
        if (nSize < 2 || nSize > m_nOperands - 1 || GetOperand(static_cast<int>(nSize) + 1)->m_nType != PDF::eTokArrayBegin)
            return Abort(MSG::kOperandMustBeAnArray);
        std::vector<double> values;
        for (int i = static_cast<int>(nSize); i >= 3; --i)
            values.push_back(Number(i));
        SetDashes(st, values, Number(1));
        return 2;
    }
    case eOpri:
        if (!IsKind(1, PDF::eTokName))
            return Abort(MSG::kOperandMustBeAName);
        st.SetRenderingIntent(GetOperand(1)->m_name.GetString());
        return 1;
    case eOpi:
        if (m_nOperands < 1)
            return TooFew();
        // Both ends, 0 and 100, are accepted; a refused value leaves the old flatness in force.
        if (!(Number(1) >= 0 && Number(1) <= 100))
            return AbortValue(MSG::kValueOfAnOperandIsOut, Number(1));
        st.SetFlatness(Number(1));
        return 1;
    case eOpgs:
        if (!IsKind(1, PDF::eTokName))
            return Abort(MSG::kOperandMustBeAName);
        return ExtGState();
    case eOpq:
        Save();
        return 0;
    case eOpQ:
        Restore();
        return 0;
    case eOpcm: {
        if (m_nOperands < 6)
            return TooFew();
        const BSE::CTransformMatrix m(Number(6), Number(5), Number(4), Number(3), Number(2), Number(1));
        // An identity matrix changes nothing, so neither the state nor the receiver is troubled
        // with it. The six operands are still reported as used.
        if (IsIdentity(m))
            return 6;
        // The state keeps its own record of the matrix, because a soft mask set later depends on
        // the coordinate system in force at that time.
        st.ConcatSoftMaskMatrix(m);
        if (m_pReceiver != nullptr)
            m_pReceiver->ConcatMatrix(m);
        return 6;
    }
    // Glyph metrics have no effect on the state here and are not passed to the receiver; the
    // return value just accounts for their operands.
    case eOpd0:
        return 2;
    case eOpd1:
        return 6;
    case eOpsh: {
        if (!IsKind(1, PDF::eTokName))
            return Abort(MSG::kOperandMustBeAName);
        // The resource is looked up only when it will be painted, so a hidden sh costs no loading.
        if (IsVisible() && m_pReceiver != nullptr) {
            PDF::CObjectPtr pShading = m_resources.GetShading(GetDocument(), GetOperand(1)->m_name.GetString());
            m_pReceiver->PaintShading(m_resources, pShading, st.GetFillOverprint(), st.GetRenderingParams(),
                                      st.GetFillAlpha(), st.GetSmoothness());
        }
        return 1;
    }
    case eOpBI:
        return InlineImage();
    case eOpDo:
        if (!IsKind(1, PDF::eTokName))
            return Abort(MSG::kOperandMustBeAName);
        return XObject();
    case eOpBX: {
        PDF::CDocument* pDocument = GetDocument();
        const PDF::CCompliance* pCompliance = pDocument != nullptr ? pDocument->GetCompliance() : nullptr;
        // Compatibility mode is refused for PDF/A documents. Without a document or a compliance
        // record it is switched on.
        m_bCompatibility = !(pCompliance != nullptr && pCompliance->IsPDFA());
        ++m_nCompatibilitySections;
        return 0;
    }
    case eOpEX:
        m_bCompatibility = false;
        if (m_nCompatibilitySections > 0)
            --m_nCompatibilitySections;
        return 0;
    default: // I, rl, ID, EI
        return Abort(MSG::kContentStreamContainsAnInvalidOperator_80410502);
    }
}

// Graphics state -------------------------------------------------------------------------------

void CContentStreamParser::Save() {
    // A save beyond the limit is counted but not passed on, so the receiver's nesting stays equal
    // to this stack. If two saves are refused, the next two Q operators only count them down, and
    // the third restores the last state that was really saved.
    if (m_record.m_nDepth >= kSaveStackDepth) {
        BSE_TRACE("E", kComponent, "ERROR: Graphics state stack overflow");
        Report(MSG::kGraphicsStateStackOverflowOccurred);
        ++m_nRefusedSaves; // its Q does nothing
        return;
    }
    m_record.m_aStack[m_record.m_nDepth++] = m_record.m_current;
    if (m_pReceiver != nullptr)
        m_pReceiver->SaveState();
}

void CContentStreamParser::Restore() {
    // Refused saves are always the innermost ones, so they have to be used up before a real entry
    // is popped.
    if (m_nRefusedSaves > 0) {
        --m_nRefusedSaves;
        return;
    }
    // Entry 0 is the start state, not a saved one. A Q without its q is reported and leaves the
    // current state and the receiver as they are.
    if (m_record.m_nDepth < 2) {
        BSE_TRACE("E", kComponent, "ERROR: Graphics stack underflow");
        Report(MSG::kGraphicsStateStackUnderflowOccurred);
        return;
    }
    m_record.m_current = m_record.m_aStack[--m_record.m_nDepth];
    if (m_pReceiver != nullptr)
        m_pReceiver->RestoreState();
}

int CContentStreamParser::ExtGState() {
    const char* szName = GetOperand(1)->m_name.GetString();
    PDF::CObjectPtr pGS = m_resources.GetExtGState(GetDocument(), szName);
    if (pGS.IsNull() || !pGS->IsDictionary())
        return 1;
    SGraphicsState& st = m_record.m_current;
    // These wait until the whole dictionary has been walked, because their effect depends on which
    // other keys are present, and the order of keys carries no meaning.
    PDF::CObjectPtr pOP, pop, pBG, pUCR, pTR;
    bool bBG2 = false, bUCR2 = false, bTR2 = false;
    // The 2-forms replace the plain forms whatever their order; a plain form counts only
    // when nothing is remembered yet.
    auto remember = [](PDF::CObjectPtr& pValue, bool& bTwo, bool bIsTwo, const PDF::CObjectPtr& v) {
        if (bIsTwo) {
            // A null value is remembered as false, so that a null pointer keeps meaning "key not
            // present" in the tests after the loop.
            pValue = v.IsNull() ? PDF::CObjectPtr(new PDF::CBooleanObject(false)) : v;
            bTwo = true;
        } else if (!bTwo && pValue.IsNull()) {
            pValue = v.IsNull() ? PDF::CObjectPtr(new PDF::CBooleanObject(false)) : v;
        }
    };
    for (int pos = pGS->GetBegin(); pos != pGS->GetEnd(); pos = pGS->GetNext(pos)) {
        const char* szKey = pGS->GetKey(pos);
        if (szKey == nullptr)
            continue;
        PDF::CObjectPtr v = pGS->GetValue(pos);
        const std::string key(szKey);
        if (SetPlainEntry(st, szKey, v))
            continue;
        if (key == "D") {
            if (!v.IsNull() && v->IsArray() && v->GetSize() == 2) {
                PDF::CObjectPtr pArray = (*v)[0];
                const double dPhase = Real((*v)[1]);
                if (!pArray.IsNull() && pArray->IsArray()) {
                    std::vector<double> values;
                    for (int i = 0; i < pArray->GetSize(); ++i)
                        values.push_back(Real((*pArray)[i]));
                    SetDashes(st, values, dPhase);
                } else {
                    // The first element is no array, so there are no values to give: a count of -1
                    // is passed, distinct from the 0 that SetDashes uses for a solid line.
                    st.SetDashPattern(-1, dPhase);
                }
            }
        } else if (key == "RI")
            st.SetRenderingIntent(!v.IsNull() ? v->GetName() : nullptr);
        else if (key == "OPM")
            st.SetOverprintMode(Integer(v));
        else if (key == "OP")
            pOP = v.IsNull() ? PDF::CObjectPtr(new PDF::CBooleanObject(false)) : v;
        else if (key == "op")
            pop = v.IsNull() ? PDF::CObjectPtr(new PDF::CBooleanObject(false)) : v;
        else if (key == "Font") {
            if (!v.IsNull() && v->IsArray()) {
                PDF::CObjectPtr pRef = (*v)[0];
                PDF::CFont* pFont = nullptr;
                // The font may be given as a dictionary, which the document turns into a font, or
                // as a name to be looked up in the resources.
                if (!pRef.IsNull() && pRef->IsDictionary() && GetDocument() != nullptr)
                    pFont = GetDocument()->GetFont(pRef);
                if (pFont == nullptr && !pRef.IsNull() && pRef->IsName())
                    pFont = m_resources.GetFont(GetDocument(), pRef->GetName());
                // Ends the operator on the spot: entries already met keep their effect, while
                // later ones and those remembered for after the loop are not applied.
                if (pFont == nullptr)
                    return AbortName(MSG::kNameOfAFontResourceIs, szName);
                st.SetFont(pFont, Real((*v)[1]));
            } else {
                BSE_TRACE("E", kComponent, "Expected array");
            }
        } else if (key == "BG" || key == "BG2") {
            remember(pBG, bBG2, key == "BG2", v);
        } else if (key == "UCR" || key == "UCR2") {
            remember(pUCR, bUCR2, key == "UCR2", v);
        } else if (key == "TR" || key == "TR2") {
            remember(pTR, bTR2, key == "TR2", v);
        } else if (key == "HT") {
            if (!PDF::IsName(v, "Default"))
                ReportFeature(this, "half tone");
        } else if (key == "BM")
            st.SetBlendMode(v);
        else if (key == "SMask") {
            // Stays null for a value that is neither a dictionary nor None, so such an entry
            // removes the mask.
            PDF::CObjectPtr pMask;
            if (!v.IsNull() && (v->IsDictionary() || PDF::IsName(v, "None")))
                pMask = v;
            else if (!v.IsNull() && v->IsName())
                BSE_TRACE("D", kComponent, "GS: Soft mask %s.", v->GetName());
            else
                BSE_TRACE("D", kComponent, "GS: Soft mask is not dictionary.");
            if (m_pReceiver != nullptr) {
                // The receiver is given the whole state and may read any part of it, so every
                // parameter counts as used. The call comes before SetSoftMask: the state passed
                // still holds the previous mask.
                st.NoteUsed(eAllBits);
                m_pReceiver->SetSoftMask(m_resources, pMask, st);
            }
            st.SetSoftMask(pMask);
        }
    }
    // OP alone governs both kinds of painting, op overrides it for fills. "/OP true" sets both,
    // "/OP true /op false" sets stroke only, and op by itself leaves the stroke setting untouched.
    if (!pOP.IsNull()) {
        st.SetStrokeOverprint(Boolean(pOP));
        st.SetFillOverprint(Boolean(!pop.IsNull() ? pop : pOP));
    } else if (!pop.IsNull()) {
        st.SetFillOverprint(Boolean(pop));
    }
    if (!pBG.IsNull() && !PDF::IsName(pBG, "Default"))
        ReportFeature(this, "black generation");
    if (!pUCR.IsNull() && !PDF::IsName(pUCR, "Default"))
        ReportFeature(this, "undercolor removal");
    if (!pTR.IsNull()) {
        PDF::CObject* apFunctions[4] = {nullptr, nullptr, nullptr, nullptr};
        // Indexing an array gives a counted pointer, and the raw pointers handed to the state need
        // an owner until SetTransferFunctions has been called.
        PDF::CObjectPtr aHeld[4];
        // Deliberately empty: the four null functions stand for the identity. An invalid value
        // ends the same way after the trace, and a single function is used for all four
        // components.
        if (PDF::IsName(pTR, "Identity") || PDF::IsName(pTR, "Default")) {
        } else if (pTR->IsArray() && pTR->GetSize() == 4) {
            for (int i = 0; i < 4; ++i)
                apFunctions[i] = (aHeld[i] = (*pTR)[i]).Get();
        } else if (pTR->IsDictionary() || pTR->IsStream()) {
            for (PDF::CObject*& p : apFunctions)
                p = pTR.Get();
        } else {
            BSE_TRACE("E", kComponent, "Invalid transfer function (TR/TR2) parameter");
        }
        st.SetTransferFunctions(apFunctions);
    }
    return 1;
}

// Paths ----------------------------------------------------------------------------------------

int CContentStreamParser::PathOperator(int c) {
    BSE::CPath& path = m_record.m_path;
    // The current point is kept in the record because it outlives a single operator and serves as
    // the fallback when operands are missing.
    double* cp = m_record.m_aCurrentPoint;
    switch (c) {
    case eOpm:
    case eOpl: {
        // Too few operands: to the current point, then the report.
        const bool bEnough = m_nOperands >= 2;
        if (bEnough) {
            cp[0] = Number(2);
            cp[1] = Number(1);
        }
        if (c == eOpm)
            path.MoveTo(cp[0], cp[1]);
        else
            path.LineTo(cp[0], cp[1]);
        return bEnough ? 2 : TooFew();
    }
    case eOpc:
        if (m_nOperands < 6) {
            // A curve that stays on the current point keeps the path from being empty, so a
            // following operator is not taken for one without a start.
            path.Bezier3To(cp[0], cp[1], cp[0], cp[1], cp[0], cp[1]);
            return TooFew();
        }
        path.Bezier3To(Number(6), Number(5), Number(4), Number(3), Number(2), Number(1));
        cp[0] = Number(2);
        cp[1] = Number(1);
        return 6;
    case eOpv:
    case eOpy: {
        if (m_nOperands < 4)
            return TooFew();
        const double x = Number(2), y = Number(1);
        // v uses the current point as its first control point, y uses the end point as its second.
        // The current point must therefore be read before it is overwritten below.
        if (c == eOpv)
            path.Bezier3To(cp[0], cp[1], Number(4), Number(3), x, y);
        else
            path.Bezier3To(Number(4), Number(3), x, y, x, y);
        cp[0] = x;
        cp[1] = y;
        return 4;
    }
    case eOph:
        path.ClosePath();
        return 0;
    case eOpre:
        if (m_nOperands < 4) {
            path.AddRectangle(cp[0], cp[1], 0, 0);
            return TooFew();
        }
        // The rectangle's origin becomes the current point. With too few operands an empty
        // rectangle is added at the old one instead.
        cp[0] = Number(4);
        cp[1] = Number(3);
        path.AddRectangle(cp[0], cp[1], Number(2), Number(1));
        return 4;
    default:
        return 0;
    }
}

// Only a shading pattern (PatternType 2) needs the smoothness; -1 tells the receiver that none
// applies. The flags must be those of the painting really done, so that a pattern in an unused
// paint is not considered.
double CContentStreamParser::SmoothnessFor(bool bFill, bool bStroke) const {
    const SGraphicsState& st = m_record.m_current;
    if (bFill && PatternType(st.m_fill.m_pPattern) == 2)
        return st.GetSmoothness();
    if (bStroke && PatternType(st.m_stroke.m_pPattern) == 2)
        return st.GetSmoothness();
    return -1.0;
}

int CContentStreamParser::PaintOperator(int c) {
    // A clip operator only leaves a mark. The path stays, and the clip goes to the receiver with
    // the painting operator that follows, as in "W n".
    if (c == eOpW || c == eOpWStar) {
        m_record.m_bClipPending = true;
        m_record.m_nClipEvenOdd = c == eOpWStar ? 1 : 0;
        return 0;
    }
    // The closing variants close the path before it is painted, so the stroke gets its last
    // segment and join.
    if (c == eOps || c == eOpb || c == eOpbStar)
        m_record.m_path.ClosePath();
    const bool bEvenOdd = c == eOpfStar || c == eOpBStar || c == eOpbStar;
    const bool bFill = c == eOpf || c == eOpF || c == eOpfStar || c == eOpB || c == eOpBStar || c == eOpb || c == eOpbStar;
    const bool bStroke = c == eOpS || c == eOps || c == eOpB || c == eOpBStar || c == eOpb || c == eOpbStar;
    const bool bVisible = IsVisible();
    // Called even when nothing is to be painted, for n or hidden content: a pending clip still has
    // to reach the receiver and the path has to be cleared.
    PaintCurrentPath(bVisible && bFill, bVisible && bStroke, bEvenOdd);
    return 0;
}

void CContentStreamParser::PaintCurrentPath(bool bFill, bool bStroke, bool bEvenOdd) {
    const SGraphicsState& st = m_record.m_current;
    if (m_pReceiver != nullptr) {
        // Parts that are not painted are passed as empty objects rather than left out, so the
        // receiver can tell them from a real paint. They are static because the call takes
        // references.
        static const SLineStyle kNeutralLine;
        static const SPaint kAbsent;
        const double dSmoothness = SmoothnessFor(bFill, bStroke);
        const SRenderingParams& params = st.GetRenderingParams();
        const double dFlatness = st.GetFlatness();
        const SLineStyle& line = bStroke ? st.GetLineStyle() : kNeutralLine;
        // Uncoloured content may not choose colours, so the default paint replaces whatever its
        // colour operators put into the state.
        const SPaint& stroke = !bStroke ? kAbsent : (m_bColoured ? st.GetStrokePaint() : m_record.m_defaultPaint);
        const SPaint& fill = !bFill ? kAbsent : (m_bColoured ? st.GetFillPaint() : m_record.m_defaultPaint);
        m_pReceiver->PaintPath(m_resources, m_record.m_path, fill, bEvenOdd, stroke, line, m_record.m_bClipPending,
                               m_record.m_nClipEvenOdd == 1, params, dFlatness, dSmoothness);
    }
    // Happens after the receiver has seen the path, and also without a receiver. A pending clip
    // serves exactly one painting operator.
    m_record.m_path.Clear();
    m_record.m_bClipPending = false;
}

// Text -----------------------------------------------------------------------------------------

void CContentStreamParser::BeginTextImplicitly() {
    // The matrices are left alone here, BT sets them itself. If a paint between two strings ended
    // the text object implicitly, the next string therefore continues where the last one stopped.
    m_record.m_bInText = true;
    if (m_pReceiver != nullptr)
        m_pReceiver->BeginText(m_record.m_current.GetTextKnockout());
}

void CContentStreamParser::EndTextImplicitly() {
    m_record.m_bInText = false;
    if (m_pReceiver != nullptr)
        m_pReceiver->EndText();
}

void CContentStreamParser::MoveText(double tx, double ty) {
    // The move counts from the start of the current line, not from the end of the text shown so
    // far. So the line matrix is moved and the text matrix becomes a copy of it.
    BSE::CTransformMatrix& lm = m_record.m_lineMatrix;
    BSE::CTransformMatrix t(1, 0, 0, 1, tx, ty);
    lm.Multiply(t);
    m_record.m_textMatrix = lm;
}

void CContentStreamParser::NextLine() {
    // Leading is a downward distance: with a leading of 12 the line moves by (0, -12).
    MoveText(0, -m_record.m_current.GetLeading());
}

int CContentStreamParser::SetFont() {
    if (m_nOperands < 2)
        return TooFew();
    if (!IsKind(2, PDF::eTokName))
        return Abort(MSG::kOperandMustBeAName);
    const char* szName = GetOperand(2)->m_name.GetString();
    PDF::CDocument* pDocument = GetDocument();
    PDF::CFont* pFont = m_resources.GetFont(pDocument, szName);
    // A name missing from the resources is tried in the form's default resources (AcroForm, DR,
    // Font) and then replaced by Helvetica, so that text is still shown. Without a document no
    // replacement is possible and the old font stays, with the operands used all the same.
    if (pFont == nullptr && pDocument != nullptr) {
        PDF::CObjectPtr pCatalog = pDocument->GetCatalog();
        PDF::CObjectPtr pFonts = PDF::GetEntry(PDF::GetEntry(PDF::GetEntry(pCatalog, "AcroForm"), "DR"), "Font");
        PDF::CObjectPtr pDict = PDF::GetEntry(pFonts, szName);
        if (!pDict.IsNull() && pDict->IsDictionary())
            pFont = pDocument->GetFont(pDict);
        if (pFont == nullptr)
            pFont = pDocument->GetHelvetica();
    }
    if (pFont != nullptr)
        m_record.m_current.SetFont(pFont, Number(1));
    return 2;
}

void CContentStreamParser::GetTextPaintFlags(bool& bFill, bool& bStroke, bool& bClip) {
    const SGraphicsState& st = m_record.m_current;
    const int nMode = st.GetTextRenderingMode();
    PDF::CFont* pFont = st.m_text.m_pFont;
    // Glyphs of a Type 3 font are small content streams, so stroking and clipping do not apply;
    // the mode only decides whether they are shown. Mode 3 hides them, and mode 7 does too if the
    // file's major version is above 1.
    if (pFont != nullptr && pFont->IsType3()) {
        PDF::CFileImpl* pFile = GetFile();
        const bool bAfterOne = pFile != nullptr && pFile->GetVersion().m_nMajor > 1;
        bFill = nMode != 3 && !(bAfterOne && nMode == 7);
        bStroke = bClip = false;
        return;
    }
    // Modes 4 to 7 repeat 0 to 3 with clipping added: 2 is fill and stroke, 6 is fill, stroke and
    // clip, 3 paints nothing and 7 only clips.
    bFill = nMode == 0 || nMode == 2 || nMode == 4 || nMode == 6;
    bStroke = nMode == 1 || nMode == 2 || nMode == 5 || nMode == 6;
    bClip = nMode >= 4 && nMode <= 7;
}

void CContentStreamParser::ShowStrings(const SOperand* pRecords, int nCount) {
    SGraphicsState& st = m_record.m_current;
    if (m_pReceiver != nullptr) {
        static const SLineStyle kNeutralLine;
        static const SPaint kAbsent;
        bool bFill = false, bStroke = false, bClip = false;
        GetTextPaintFlags(bFill, bStroke, bClip);
        const double dSmoothness = SmoothnessFor(bFill, bStroke);
        const SRenderingParams& params = st.GetRenderingParams();
        const double dFlatness = st.GetFlatness();
        const SLineStyle& line = bStroke ? st.GetLineStyle() : kNeutralLine;
        const SPaint& stroke = !bStroke ? kAbsent : (m_bColoured ? st.GetStrokePaint() : m_record.m_defaultPaint);
        const SPaint& fill = !bFill ? kAbsent : (m_bColoured ? st.GetFillPaint() : m_record.m_defaultPaint);
        // The matrix as it stands at the first glyph; Advance moves the one in the record after
        // the receiver has been called.
        const BSE::CTransformMatrix tm = m_record.m_textMatrix;
        const STextState& text = st.GetTextState();
        // With eFreshTextState the receiver gets a newly built state in place of a copy of the
        // current one. The text state, paints, line style and matrix passed beside it still come
        // from the current state.
        if ((m_nOptions & eFreshTextState) != 0) {
            const SGraphicsState fresh(GetDocument());
            m_pReceiver->ShowText(m_resources, fresh, pRecords, nCount, tm, text, fill, stroke, line, bClip, params,
                                  dFlatness, dSmoothness);
        } else {
            st.NoteUsed(eAllBits);
            const SGraphicsState copy(st);
            m_pReceiver->ShowText(m_resources, copy, pRecords, nCount, tm, text, fill, stroke, line, bClip, params,
                                  dFlatness, dSmoothness);
        }
    }
    // Outside the receiver test, so that the text position stays right for a parse without a
    // receiver.
    Advance(pRecords, nCount);
}

// Adds up how far the strings and adjustments move the text position, before the text matrix is
// applied. Records must lie in written order. pOrigins, if given, receives the distance before
// each character code, so a two-byte code adds one entry and a number adds none. Without a font
// the result is 0 and no origins are stored.
double TextAdvance(const PDF::CContentParserBase::SOperand* pOperands, int nCount, const STextState& text,
                   bool& bVertical, std::vector<double>* pOrigins) {
    PDF::CFont* pFont = text.m_pFont;
    bVertical = false;
    if (pFont == nullptr)
        return 0;
    const double size = text.m_dFontSize, cs = text.m_dCharSpacing, ws = text.m_dWordSpacing;
    const double hs = text.m_dHorizontalScaling;
    const bool bComposite = pFont->IsComposite();
    PDF::CEncoding* pEncoding = pFont->GetEncoding();
    bVertical = bComposite && pEncoding != nullptr && pEncoding->GetWMode() == 1;
    const double scale = pFont->GetGlyphScale();
    const double* pWidths = bComposite ? nullptr : pFont->GetWidths();
    double advance = 0;
    for (int r = 0; r < nCount; ++r) {
        const PDF::CContentParserBase::SOperand& rec = pOperands[r];
        if (rec.m_nType == PDF::eTokString) {
            const unsigned char* p = rec.m_string.GetData();
            const int n = rec.m_string.GetLength();
            for (int i = 0; i < n; ++i) {
                if (pOrigins != nullptr)
                    pOrigins->push_back(advance);
                if (bComposite) {
                    // The encoding is asked for a one-byte code first. If it has none, the byte is
                    // joined with the next: 0x12 0x34 becomes 0x1234, and a lone 0x12 at the end
                    // of the string becomes 0x1200. Without an encoding the byte itself is the
                    // CID, so the two-byte branch is not reached.
                    int cid = pEncoding != nullptr ? pEncoding->GetCIDFromCode1(p[i]) : p[i];
                    bool bOneByte = true;
                    // No one-byte code (the encodings answer -1 or 0xFFFF): a two-byte code.
                    if (cid < 0 || cid == 0xFFFF) {
                        const unsigned code = i + 1 < n ? (p[i] << 8) | p[i + 1] : p[i] << 8;
                        ++i;
                        cid = pEncoding != nullptr ? pEncoding->GetCIDFromCode2(static_cast<unsigned short>(code)) : 0;
                        if (cid == 0xFFFF || cid < 0)
                            cid = 0;
                        bOneByte = false;
                    }
                    // Word spacing belongs to the one-byte code 32 only. bOneByte has to be tested
                    // first: after a two-byte code i has moved on and may already equal n.
                    const double extra = cs + (bOneByte && p[i] == 32 ? ws : 0);
                    // Horizontal scaling leaves vertical writing alone. In horizontal writing it
                    // covers the spacing as well: width 500, size 12, character spacing 1 and
                    // scaling 0.5 give (6 + 1) * 0.5 = 3.5.
                    if (bVertical)
                        advance += pFont->GetVerticalWidth(cid) * 0.001 * size + extra;
                    else
                        advance += (pFont->GetWidth(cid) * 0.001 * size + extra) * hs;
                } else {
                    const double w = pWidths != nullptr ? pWidths[p[i]] : 0;
                    advance += (scale * w * size + cs + (p[i] == 32 ? ws : 0)) * hs;
                }
            }
        } else if (rec.m_nType == PDF::eTokInteger || rec.m_nType == PDF::eTokReal) {
            // Adjustments are thousandths of the font size and are subtracted: -120 at size 10
            // moves the position on by 1.2, a positive number pulls the next glyph back.
            const double t = (std::isfinite(rec.m_dValue) ? rec.m_dValue : 0) * -0.001 * size;
            advance += bVertical ? t : t * hs;
        }
    }
    return advance;
}

void CContentStreamParser::Advance(const SOperand* pRecords, int nCount) {
    bool bVertical = false;
    const double t = TextAdvance(pRecords, nCount, m_record.m_current.m_text, bVertical);
    // Along the text matrix's first row (horizontal) or second row (vertical writing).
    BSE::CTransformMatrix& m = m_record.m_textMatrix;
    // Only the translation changes. With a = 2 and b = 0 an advance of 6 adds 12 to e, so the text
    // matrix's scale and rotation are respected.
    if (bVertical) {
        m.e += m.c * t;
        m.f += m.d * t;
    } else {
        m.e += m.a * t;
        m.f += m.b * t;
    }
}

int CContentStreamParser::TextOperator(int c) {
    SGraphicsState& st = m_record.m_current;
    auto numbers = [this](int n) { return m_nOperands >= n; };
    switch (c) {
    case eOpBT:
        // A BT inside open text does not send a second BeginText, but it resets both matrices like
        // any other.
        if (!m_record.m_bInText)
            BeginTextImplicitly();
        m_record.m_lineMatrix = m_record.m_textMatrix = BSE::CTransformMatrix();
        return 0;
    case eOpET:
        if (m_record.m_bInText) {
            m_record.m_lineMatrix = m_record.m_textMatrix = BSE::CTransformMatrix();
            EndTextImplicitly();
        }
        return 0;
    case eOpTc:
    case eOpTw:
    case eOpTL:
    case eOpTs:
    case eOpTz:
        if (!numbers(1))
            return TooFew();
        // Tz is written in percent: 80 is kept as 0.8, the factor TextAdvance multiplies by.
        if (c == eOpTc)
            st.SetCharSpacing(Number(1));
        else if (c == eOpTw)
            st.SetWordSpacing(Number(1));
        else if (c == eOpTL)
            st.SetLeading(Number(1));
        else if (c == eOpTs)
            st.SetTextRise(Number(1));
        else
            st.SetHorizontalScaling(Number(1) / 100);
        return 1;
    case eOpTr: {
        if (!numbers(1))
            return TooFew();
        const uint64_t n = static_cast<uint64_t>(GetOperand(1)->m_nValue);
        if (n > 7)
            return AbortValue(MSG::kValueOfAnOperandIsOut, Number(1));
        st.SetTextRenderingMode(static_cast<int>(n));
        return 1;
    }
    case eOpTf:
        return SetFont();
    case eOpTd:
    case eOpTD:
        if (!numbers(2))
            return TooFew();
        // "0 -14 TD" sets a leading of 14 and then moves, so a following T* goes down by the same
        // distance.
        if (c == eOpTD)
            st.SetLeading(-Number(1));
        MoveText(Number(2), Number(1));
        return 2;
    case eOpTm:
        if (!numbers(6))
            return TooFew();
        // Both matrices are replaced, not combined with the old ones, so the position given is
        // absolute within the text object.
        m_record.m_lineMatrix = BSE::CTransformMatrix(Number(6), Number(5), Number(4), Number(3), Number(2), Number(1));
        m_record.m_textMatrix = m_record.m_lineMatrix;
        return 6;
    case eOpTStar:
        NextLine();
        return 0;
    case eOpTj:
    case eOpQuote:
    case eOpDoubleQuote: {
        // The operand tests come before any change, so a refused operator alters neither the
        // spacing nor the line.
        if (c == eOpDoubleQuote && !numbers(3))
            return TooFew();
        if (!IsKind(1, PDF::eTokString))
            return Abort(MSG::kOperandMustBeAString);
        if (c == eOpDoubleQuote) {
            // The operands are word spacing, character spacing and string, in that order. Both
            // spacings stay in force after the string.
            st.SetWordSpacing(Number(3));
            st.SetCharSpacing(Number(2));
        }
        // The line moves even if the string cannot be shown, so later lines keep their places.
        if (c != eOpTj)
            NextLine();
        if (st.IsFontUsable() && IsVisible())
            ShowStrings(GetOperand(1), 1);
        return c == eOpDoubleQuote ? 3 : 1;
    }
    case eOpTJ: {
        if (!IsKind(1, PDF::eTokArrayEnd))
            return Abort(MSG::kOperandMustBeAnArray);
        // For "[(A) -120 (B)] TJ" the closing bracket holds 5, so operand 5 must be the opening
        // one. ShowStrings then gets operand 4, which is (A), and a count of 3; the records lie
        // one after another in written order. A size of 2 is an empty array.
        const int64_t nSize = GetOperand(1)->m_nValue;
        if (nSize < 2 || nSize > m_nOperands || GetOperand(static_cast<int>(nSize))->m_nType != PDF::eTokArrayBegin)
            return Abort(MSG::kOperandMustBeAnArray);
        if (nSize > 2 && st.IsFontUsable() && IsVisible())
            ShowStrings(GetOperand(static_cast<int>(nSize) - 1), static_cast<int>(nSize) - 2);
        return 1;
    }
    default:
        return 0;
    }
}

// Colour ---------------------------------------------------------------------------------------

int CContentStreamParser::ColorOperator(int c) {
    SGraphicsState& st = m_record.m_current;
    PDF::CDocument* pDocument = GetDocument();
    const bool bStroke = c == eOpCS || c == eOpSC || c == eOpSCN || c == eOpG || c == eOpRG || c == eOpK;
    // A reference into the current state, so it follows the colour space set by an earlier
    // operator.
    SPaint& paint = bStroke ? st.m_stroke : st.m_fill;
    // Operands count from the back, so the first component has the highest number: for "0.1 0.2
    // 0.3 rg" it is Number(3). nAbove is 1 when a pattern name lies on top of the components,
    // which moves that same value to Number(4). Components beyond kMaxComponents are ignored.
    auto setComponents = [this](DOC::CColorValue* pColor, int n, int nAbove) {
        for (int i = 0; i < n && i < DOC::CColorValue::kMaxComponents; ++i)
            pColor->m_aComponents[i] = Number(nAbove + n - i);
    };
    switch (c) {
    case eOpCS:
    case eOpcs: {
        if (!IsKind(1, PDF::eTokName))
            return Abort(MSG::kOperandMustBeAName);
        const char* szName = GetOperand(1)->m_name.GetString();
        PDF::CColorSpace* pSpace = m_resources.GetColorSpace(pDocument, szName);
        if (pSpace == nullptr)
            return AbortName(MSG::kNameOfAColorSpaceResource, szName);
        if (bStroke)
            st.SetStrokeColorSpace(pSpace);
        else
            st.SetFillColorSpace(pSpace);
        return 1;
    }
    case eOpG:
    case eOpg:
    case eOpRG:
    case eOprg:
    case eOpK:
    case eOpk: {
        // Kinds 0, 1 and 2 are the standard gray, RGB and CMYK spaces with 1, 3 and 4 components.
        const int nKind = (c == eOpG || c == eOpg) ? 0 : (c == eOpRG || c == eOprg) ? 1 : 2;
        const int n = nKind == 0 ? 1 : nKind == 1 ? 3 : 4;
        if (m_nOperands < n)
            return TooFew();
        PDF::CColorSpace* pSpace = pDocument != nullptr ? pDocument->GetStandardColorSpace(nKind) : nullptr;
        if (bStroke)
            st.SetStrokeColorSpace(pSpace);
        else
            st.SetFillColorSpace(pSpace);
        // Passing no pattern removes the old one and returns the colour to fill in. The colour
        // space has to be set before, as it is what the components belong to.
        DOC::CColorValue* pColor = bStroke ? st.SetStrokePattern(nullptr) : st.SetFillPattern(nullptr);
        if (pColor == nullptr)
            return n;
        pColor->m_nCount = n;
        setComponents(pColor, n, 0);
        return n;
    }
    case eOpSC:
    case eOpsc:
    case eOpSCN:
    case eOpscn: {
        const bool bName = (c == eOpSCN || c == eOpscn) && IsKind(1, PDF::eTokName);
        PDF::CObjectPtr pPattern;
        if (bName) {
            const char* szName = GetOperand(1)->m_name.GetString();
            pPattern = m_resources.GetPattern(pDocument, szName);
            if (c == eOpscn && pPattern.IsNull())
                return AbortName(MSG::kNameOfAPatternDictionaryResource, szName);
        }
        if (paint.m_pColorSpace == nullptr)
            return TooFew();
        // Normally the current colour says how many components to expect. With a pattern name the
        // colour space is asked instead, because an earlier pattern may have left the colour's
        // count at 0. The result is brought into the range 0 to kMaxComponents before it is used.
        int n = paint.m_color.m_nCount;
        if (bName)
            n = paint.m_pColorSpace->GetComponentCount();
        if (n < 0)
            n = 0;
        if (n > DOC::CColorValue::kMaxComponents)
            n = DOC::CColorValue::kMaxComponents;
        // Only an uncoloured tiling pattern (PaintType 2) takes its colour from components. Other
        // patterns bring their own, shading patterns included, which have no such entry and read
        // as 0. They leave the colour empty and use just the name.
        if (c == eOpscn && bName && Integer(PDF::GetEntry(pPattern, "PaintType")) != 2) {
            DOC::CColorValue* pColor = st.SetFillPattern(pPattern);
            if (pColor != nullptr)
                pColor->m_nCount = 0;
            return 1;
        }
        const int nAbove = bName ? 1 : 0;
        // The name counts too: an uncoloured pattern over a three-component space needs four
        // operands.
        if (m_nOperands < n + nAbove)
            return TooFew();
        DOC::CColorValue* pColor = bStroke ? st.SetStrokePattern(pPattern) : st.SetFillPattern(pPattern);
        if (pColor == nullptr)
            return TooFew();
        pColor->m_nCount = n;
        setComponents(pColor, n, nAbove);
        return n + nAbove;
    }
    default:
        return 0;
    }
}

// Marked content -------------------------------------------------------------------------------

void CContentStreamParser::PushVisibility(bool bVisible) {
    // Levels that do not fit the array are only counted, and the outermost hidden one is
    // remembered. If overflow level 1 is visible and 2 hidden, the value stays 2 for level 3 and
    // beyond, and content is visible again once EMC has closed level 2. The overflow is reported
    // on entering the first such level, not for each one.
    if (m_nVisibility < kVisibilityDepth) {
        m_aVisibility[m_nVisibility++] = bVisible ? 1 : 0;
        return;
    }
    if (m_nOverflowLevels == 0)
        Report(MSG::kMarkedContentStackOverOrUnderflowOccurred_80410519);
    ++m_nOverflowLevels;
    if (!bVisible && m_nHiddenOverflowLevel == 0)
        m_nHiddenOverflowLevel = m_nOverflowLevels;
}

int CContentStreamParser::MarkedContent(int c) {
    switch (c) {
    case eOpMP:
    case eOpBMC:
        if (!IsKind(1, PDF::eTokName))
            return Abort(MSG::kOperandMustBeAName);
        // BMC carries no properties, so the new level takes over the visibility around it. It is
        // pushed all the same to give its EMC something to pop.
        if (c == eOpBMC)
            PushVisibility(IsVisible());
        return 1;
    case eOpDP:
    case eOpBDC: {
        int nTag = 2;
        // An inline dictionary takes several records, and its end marker holds their number with
        // both brackets. In "/Span << /MCID 0 >> BDC" that is 4, so the tag is operand 5. With a
        // property name the tag is simply operand 2.
        if (IsKind(1, PDF::eTokDictEnd)) {
            const int64_t nSize = GetOperand(1)->m_nValue;
            if (nSize < 2 || nSize > m_nOperands)
                return Abort(MSG::kOperandMustBeADictionary);
            nTag = static_cast<int>(nSize) + 1;
        } else if (!IsKind(1, PDF::eTokName)) {
            return Abort(MSG::kOperandMustBeADictionary);
        }
        if (!IsKind(nTag, PDF::eTokName))
            return Abort(MSG::kOperandMustBeAName);
        if (c == eOpDP)
            return 2;
        // Starts from the surrounding visibility: inside a hidden section the group is not even
        // looked up, so a visible group cannot bring its content back.
        bool bVisible = IsVisible();
        if ((m_nOptions & eIgnoreOptionalContent) == 0 && bVisible && IsKind(1, PDF::eTokName) &&
            std::strcmp(GetOperand(nTag)->m_name.GetString(), "OC") == 0 && GetDocument() != nullptr) {
            PDF::CObjectPtr pGroup = m_resources.GetProperties(GetDocument(), GetOperand(1)->m_name.GetString());
            if (!pGroup.IsNull())
                bVisible = GetDocument()->IsContentVisible(pGroup);
        }
        PushVisibility(bVisible);
        return 2;
    }
    case eOpEMC:
        // Overflow levels are the innermost and are closed first. The bottom entry of the array
        // stays, so an EMC without a beginning has no effect.
        if (m_nOverflowLevels > 0) {
            if (m_nHiddenOverflowLevel == m_nOverflowLevels)
                m_nHiddenOverflowLevel = 0;
            --m_nOverflowLevels;
        } else if (m_nVisibility > 1) {
            --m_nVisibility;
        }
        return 0;
    default:
        return 0;
    }
}

// XObjects and images --------------------------------------------------------------------------

void CContentStreamParser::PaintImage(PDF::CImage& image, bool bInline) {
    SGraphicsState& st = m_record.m_current;
    if (m_pReceiver == nullptr)
        return;
    // A stencil mask has no colours of its own and takes the fill paint, so uncoloured content may
    // paint it. An ordinary image brings its colours along and is passed over there, unless
    // eShapeImages asks for it.
    if (image.IsImageMask()) {
        const SPaint& paint = m_bColoured ? st.GetFillPaint() : m_record.m_defaultPaint;
        const double dSmoothness = SmoothnessFor(true, false);
        m_pReceiver->PaintImageMask(m_resources, image, paint, st.GetRenderingParams(), bInline, dSmoothness);
    } else if (m_bColoured || (m_nOptions & eShapeImages) != 0) {
        m_pReceiver->PaintImage(m_resources, image, st.GetFillOverprint(), st.GetRenderingParams(), bInline,
                                st.GetFillAlpha());
    } else {
        BSE_TRACE("E", kComponent, bInline ? "Ignoring inline image in uncolored content stream."
                                           : "Ignoring image paint operator in uncolored content stream.");
    }
}

int CContentStreamParser::XObject() {
    // Hidden content ends here, before the lookup: the object is not loaded and an unknown name is
    // not reported.
    if (!IsVisible())
        return 1;
    PDF::CDocument* pDocument = GetDocument();
    const char* szName = GetOperand(1)->m_name.GetString();
    PDF::CObjectPtr pX = m_resources.GetXObject(pDocument, szName);
    if (pX.IsNull() || !(pX->IsStream() || pX->IsDictionary()))
        return AbortName(MSG::kNameOfAXobjectResourceIs, szName);
    PDF::CObjectPtr pOC = PDF::GetEntry(pX, "OC");
    // The XObject's own optional-content entry comes on top of the marked-content visibility.
    // Either can hide it, and eIgnoreOptionalContent switches this test off.
    if (!pOC.IsNull() && (m_nOptions & eIgnoreOptionalContent) == 0 && pDocument != nullptr &&
        !pDocument->IsContentVisible(pOC))
        return 1;
    SGraphicsState& st = m_record.m_current;
    PDF::CObjectPtr pSubtype = PDF::GetEntry(pX, "Subtype");
    if (PDF::IsName(pSubtype, "Form")) {
        // A locked form is one that is being painted at this moment, so meeting it again means
        // that its content leads back to itself.
        if (pX->IsLocked())
            return AbortName(MSG::kFormXobjectContainsItself, szName);
        // Has to stay in scope until the receiver has returned, since the form's content is worked
        // through inside that call.
        PDF::CObjectLoadGuard guard(pX, false);
        if (m_pReceiver == nullptr)
            return 1;
        PDF::CObjectPtr pGroup = PDF::GetEntry(pX, "Group");
        // Both calls below hand over the whole state, which the form's content inherits.
        st.NoteUsed(eAllBits);
        // A transparency group is composed as one object, so overprint, rendering parameters and
        // alpha are passed for the result as a whole. A plain form just runs its operators with
        // the state.
        if (!pGroup.IsNull() && pGroup->IsDictionary())
            m_pReceiver->PaintGroup(m_resources, pX, st, st.GetFillOverprint(), st.GetRenderingParams(),
                                    st.GetFillAlpha());
        else
            m_pReceiver->PaintForm(m_resources, pX, st);
        return 1;
    }
    if (PDF::IsName(pSubtype, "Image")) {
        PDF::CImage image(pX);
        PaintImage(image, false);
        return 1;
    }
    return AbortName(MSG::kNameOfAXobjectResourceIs, szName);
}

namespace {

// One object of an inline-image dictionary from the scanner's current token on; the scanner
// ends on the token after it. Strings stay as written (content is never encrypted).
PDF::CObjectPtr ReadInlineValue(PDF::CScanner& s, int nDepth) {
    PDF::CObjectPtr p;
    switch (s.m_nKind) {
    case PDF::eTokFalse:
    case PDF::eTokTrue:
        p = new PDF::CBooleanObject(s.m_nKind == PDF::eTokTrue);
        break;
    case PDF::eTokInteger:
        p = new PDF::CIntegerObject(static_cast<int64_t>(s.m_nIntValue));
        break;
    case PDF::eTokReal:
        p = new PDF::CRealObject(s.m_dRealValue);
        break;
    case PDF::eTokString:
        p = new PDF::CStringObject(PDF::CString(s.GetText(), static_cast<int>(s.m_nTextLength)));
        break;
    case PDF::eTokName:
        p = new PDF::CNameObject(s.GetText());
        break;
    case PDF::eTokArrayBegin: {
        if (nDepth >= PDF::kMaxNestingDepth)
            return p;
        p = new PDF::CArrayObject();
        s.NextToken();
        // Besides the closing bracket, a token outside the range of value kinds ends the loop, so
        // an array that is not closed does not swallow the operators after it as elements.
        while (s.m_nKind >= PDF::eTokNull && s.m_nKind <= PDF::eTokDictBegin && s.m_nKind != PDF::eTokArrayEnd &&
               s.m_nKind != PDF::eTokDictEnd)
            p->Add(ReadInlineValue(s, nDepth + 1));
        break;
    }
    case PDF::eTokDictBegin: {
        if (nDepth >= PDF::kMaxNestingDepth)
            return p;
        p = new PDF::CDictionaryObject();
        s.NextToken();
        while (s.m_nKind == PDF::eTokName) {
            // Copied, because the scanner's text belongs to its current token and the next line
            // moves on.
            const std::string key(s.GetText());
            s.NextToken();
            PDF::CObjectPtr v = ReadInlineValue(s, nDepth + 1);
            // In PDF an entry with a null value equals a missing one, so it is not added.
            if (!v.IsNull())
                p->AddEntry(key.c_str(), v);
        }
        break;
    }
    case PDF::eTokNull:
        break;
    default:
        // Leaving the token in place lets the caller see what ended the dictionary, for instance
        // the ID operator.
        return p; // no object: the token stays
    }
    s.NextToken();
    return p;
}

} // namespace

// Reads dictionary and data of an inline image, paints it and moves the input past its end. The
// data is read through even if the image is hidden or refused, since only that leads to the next
// operator. Returns 0 because the dictionary comes from the scanner and not from the operand list.
int CContentStreamParser::InlineImage() {
    PDF::CScanner& s = GetScanner();
    s.NextToken();
    // The image is built as an object like an image XObject, with the dictionary as its value, so
    // that CImage and the stream decoding can work on it.
    PDF::CObjectPtr pImage(new PDF::CIndirectObject(-2, GetFile(), -1));
    PDF::CObjectPtr pDict(new PDF::CDictionaryObject());
    pImage->SetValueObject(pDict);
    while (s.m_nKind == PDF::eTokName) {
        const std::string key(s.GetText());
        s.NextToken();
        PDF::CObjectPtr v = ReadInlineValue(s, 0);
        if (!v.IsNull())
            pDict->AddEntry(key.c_str(), v);
    }
    // Anything but ID after the last entry means that the dictionary is broken and the start of
    // the data is unknown.
    if (s.m_nKind != PDF::eTokOpID)
        return TooFew();
    const bool bFiltered = !pDict["F"].IsNull() || !pDict["Filter"].IsNull();
    // The colour space under CS, a resource name replaced by the resource.
    PDF::CObjectPtr pCS = pDict["CS"];
    // The long key is moved to the short one, so that the code below deals with a single place. If
    // both are present, CS wins.
    if (pCS.IsNull() && !pDict["ColorSpace"].IsNull()) {
        pCS = pDict["ColorSpace"];
        pDict->AddEntry("CS", pCS);
        pDict->DeleteEntry("ColorSpace");
    }
    if (!pCS.IsNull() && pCS->IsName()) {
        PDF::CObjectPtr pResource = m_resources.GetResource("ColorSpace", pCS->GetName());
        // A name that is no resource stays as it is, which is the case for device spaces and their
        // abbreviations.
        if (!pResource.IsNull())
            pDict->AddEntry("CS", pResource);
    }
    // The size in checked arithmetic under the image limits.
    int64_t nExpected = 0;
    bool bRefused = false;
    {
        PDF::CImage image(pImage);
        // Held in 64 bits, and width and height are compared with their limits before being
        // multiplied, so the product is formed from bounded numbers. A size of zero or less is not
        // refused; it leaves nExpected at 0, and the data is then skipped without painting.
        const int64_t w = image.GetWidth(), h = image.GetHeight();
        if (w > 0 && h > 0) {
            if (w > BSE::GetLimit(BSE::ELimit::ImageWidth) || h > BSE::GetLimit(BSE::ELimit::ImageHeight) ||
                w * h > BSE::GetLimit(BSE::ELimit::ImagePixels))
                bRefused = true;
            else
                nExpected = image.GetDataSize();
            if (nExpected < 0 || nExpected > BSE::GetLimit(BSE::ELimit::DecodedBytes))
                bRefused = true;
        }
    }
    BSE::CBufferedInputStream* pInput = s.GetInput();
    // Position of the first data byte, to which the search for the end of the data returns.
    const int64_t nStart = SkipInlineImageDataStart(bFiltered, bRefused ? 0 : nExpected);
    BSE::CObjectPtr<PDF::IByteStream> pDecoded;
    if (bFiltered) {
        // The decoder reads through a window on the scanner's own input, so decoding also moves
        // the position from which scanning goes on.
        BSE::CObjectPtr<PDF::IByteStream> pWindow(new PDF::CInputWindow(pInput, true));
        pImage->SetStreamObject(PDF::CObjectPtr(new PDF::CStreamObject(pWindow)));
        pDecoded = PDF::GetDecodedStream(pImage, true);
        if (!pDecoded || !pDecoded->IsValid()) {
            BSE_TRACE("I", "PDF Renderer", "Error decoding inline image");
            return TooFew();
        }
    }
    const bool bVisible = IsVisible() && !bRefused;
    if (bRefused) {
        Report(BSE::kLimitExceededCode);
        // From here a refused image is treated like one of unknown size: nothing is kept, and its
        // end is found by draining or by searching for EI.
        nExpected = 0;
    }
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(0, 8192));
    const size_t nBlock = 8192;
    std::vector<unsigned char> buffer(nBlock);
    int64_t nRead = 0;
    // Reads up to n bytes from the source, kept when the image is painted.
    auto take = [&](BSE::IBasicStream<unsigned char>* pSource, int64_t n) {
        // nRead is shared with the code around and counts what was read, stored or not. For n =
        // 10000 the first round takes 8192 bytes and the second 1808. A source that ends early
        // leaves nRead below n, which the callers check.
        while (n < 0 || nRead < n) {
            size_t nWant = nBlock;
            if (n >= 0 && static_cast<int64_t>(nWant) > n - nRead)
                nWant = static_cast<size_t>(n - nRead);
            const size_t r = pSource->Read(buffer.data(), nWant);
            if (r == 0)
                break;
            if (bVisible)
                pData->Write(buffer.data(), r);
            nRead += static_cast<int64_t>(r);
        }
    };
    if (bFiltered) {
        // A refused image takes nothing here and leaves its data to the draining below. With an
        // unknown size the limit on drained bytes applies.
        take(pDecoded, bRefused ? 0 : (nExpected > 0 ? nExpected : kMaxDrainedBytes));
        // The rest of the decoded data, so that the decoder takes its data through its end.
        DrainInlineImageData(pDecoded, nRead, nExpected);
        SeekInlineDataEnd(pDecoded, pDict, nStart);
    } else {
        // The computed length when "EI" follows it; otherwise (short or long data, or no size)
        // the data ends before the next "EI", and at most the computed length is kept.
        if (nExpected > 0)
            take(pInput, nExpected);
        if (nExpected == 0 || nRead < nExpected || !InlineImageEndFollows(pInput->Tell(), false)) {
            // The data is gone through twice: once to measure how far it is to EI, and again to
            // read it. With 100 bytes computed and 120 before EI, 100 are kept and the input is
            // set behind all 120.
            pInput->Seek(nStart);
            SkipToInlineImageEnd();
            const int64_t nAvailable = pInput->Tell() - nStart;
            pInput->Seek(nStart);
            nRead = 0;
            // A new stream, because the first attempt may already have stored bytes.
            pData = new BSE::CMemoryStream(0, 8192);
            take(pInput, nExpected > 0 && nExpected < nAvailable ? nExpected : nAvailable);
            pInput->Seek(nStart + nAvailable);
        }
    }
    // The decoder is released before the stream object it reads from is taken out of the image.
    pDecoded = nullptr;
    pImage->SetStreamObject(PDF::CObjectPtr());
    if (bVisible && nExpected > 0) {
        // Short data is reported but still painted, the missing samples reading as zero through
        // CPaddedStream.
        if (nRead < nExpected) {
            PDF::CError* p = new PDF::CError(MSG::kImagesSampleStreamsComputedLengthIs);
            p->Add("l1", static_cast<double>(nExpected));
            p->Add("l2", static_cast<double>(nRead));
            BSE::ReportError(this, p);
        }
        // The stored bytes are already decoded. With the filter entries still in the dictionary
        // they would be decoded a second time.
        for (const char* szKey : {"F", "Filter", "DP", "DecodeParms"})
            pDict->DeleteEntry(szKey);
        BSE::CObjectPtr<PDF::IByteStream> pPadded(new CPaddedStream(pData, nExpected));
        pImage->SetStreamObject(PDF::CObjectPtr(new PDF::CStreamObject(pPadded)));
        PDF::CImage image(pImage);
        PaintImage(image, true);
        // Takes the sample data away from the image object again, so the receiver has to read it
        // during the call.
        pImage->SetStreamObject(PDF::CObjectPtr());
    }
    // Consumes the closing EI. An image that was painted still counts as refused if the operator
    // is not found there.
    return ReadInlineImageEnd() ? 0 : TooFew();
}

} // namespace PDFDOC
