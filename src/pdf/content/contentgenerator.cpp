/*
 * Turns drawing calls into the text of a PDF content stream, writing operands first and the
 * operator after them. Three pieces of state steer the output: whether a path is open, whether a
 * text object is open, and whether a close or clip is still waiting to be written. Path
 * construction opens a path, and one of the painting calls or EndPath writes what is waiting and
 * resets that state. Starting a path ends an open text object, and BeginText ends an open path, so
 * the two do not overlap. Close must come last, because it ends whatever is open and flushes the
 * buffer.
 */
#include "pdf/content/contentgenerator.h"

#include "base/format.h"

namespace PDF {

namespace {

// Operand type that WriteStringArray writes as a string; any other type is written as a number
// from m_dValue.
constexpr int kStringKind = 6;

// A null stream gives a null output instead of a buffer over nothing.
BSE::CBufferedOutputStream* MakeOutput(IByteStream* pStream) {
    return pStream != nullptr ? new BSE::CBufferedOutputStream(pStream) : nullptr;
}

} // namespace

CContentGenerator::CContentGenerator(IByteStream* pStream) : CGenerator(MakeOutput(pStream), false) {}

CContentGenerator::~CContentGenerator() = default;

void CContentGenerator::Number(double d) {
    if (!IsOpen())
        return;
    // Pulls a value that overshoots the bound by rounding noise back onto it. With a bound of 100,
    // 100.000000005 becomes 100 and -100.000000005 becomes -100, while 100.1 is a real excess and
    // is written unchanged. A bound of zero or less turns this off.
    if (m_dNumberBound > 0 && std::fabs(d) > m_dNumberBound && std::fabs(d) <= m_dNumberBound + 1e-8)
        d = d > 0 ? m_dNumberBound : -m_dNumberBound;
    CScratchBuffer& scratch = GetScratch();
    // Without a precision asked for, each number reads back as the value given.
    WriteText(m_nPrecision < 0 ? BSE::FormatRealExact(scratch.GetData(), scratch.GetCapacity(), d)
                               : BSE::FormatReal(scratch.GetData(), scratch.GetCapacity(), m_nPrecision, -1, d));
}

// Puts a space between the numbers but none after the last, which is why the operators passed to
// Line after it begin with a space.
void CContentGenerator::Numbers(const double* p, int n) {
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            Line(" ");
        Number(p[i]);
    }
}

void CContentGenerator::Line(const char* szOperator) {
    if (IsOpen())
        WriteText(szOperator);
}

void CContentGenerator::EndTextIfOpen() {
    if (m_bTextOpen)
        EndText();
}

// Writes the waiting clip operator. W only marks the path for clipping and takes effect with the
// painting operator that follows, so the painting methods call this immediately before writing
// theirs.
void CContentGenerator::PendingClip() {
    if (m_bClipPending) {
        Line(m_bClipEvenOdd ? "W*\n" : "W\n");
        ClipWritten();
    }
}

// Run after each painting operator, since painting consumes the path. A close or clip flag left
// set here would leak into the next path.
void CContentGenerator::EndPathState() {
    m_bClosePending = false;
    m_bClipPending = false;
    m_bPathOpen = false;
    PathEnded();
}

void CContentGenerator::MoveTo(double x, double y) {
    EndTextIfOpen();
    // The close was held back by ClosePath and belongs to the previous subpath, so it has to be
    // written before the new one starts; later it would close the wrong subpath.
    if (m_bClosePending) {
        Line("h\n");
        m_bClosePending = false;
    }
    const double a[2] = {x, y};
    Numbers(a, 2);
    Line(" m\n");
    m_bPathOpen = true;
    m_dX = x;
    m_dY = y;
}

bool CContentGenerator::LineTo(double x, double y) {
    if (!m_bPathOpen)
        return false;
    const double a[2] = {x, y};
    Numbers(a, 2);
    Line(" l\n");
    m_dX = x;
    m_dY = y;
    return true;
}

bool CContentGenerator::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    if (!m_bPathOpen)
        return false;
    // Picks the shortest curve operator. After MoveTo(10, 10), a curve with points 10 10, 20 30,
    // 40 40 is written as "20 30 40 40 v", because v takes the current point as first control
    // point. If instead the second control point equals the end point, y leaves it out. The
    // comparisons are exact, so a near match still gets the full c form.
    if (x1 == m_dX && y1 == m_dY) {
        const double a[4] = {x2, y2, x3, y3};
        Numbers(a, 4);
        Line(" v\n");
    } else if (x2 == x3 && y2 == y3) {
        const double a[4] = {x1, y1, x3, y3};
        Numbers(a, 4);
        Line(" y\n");
    } else {
        const double a[6] = {x1, y1, x2, y2, x3, y3};
        Numbers(a, 6);
        Line(" c\n");
    }
    m_dX = x3;
    m_dY = y3;
    return true;
}

void CContentGenerator::Rectangle(double x, double y, double w, double h) {
    EndTextIfOpen();
    if (m_bClosePending) {
        Line("h\n");
        m_bClosePending = false;
    }
    const double a[4] = {x, y, w, h};
    Numbers(a, 4);
    Line(" re\n");
    m_bPathOpen = true;
}

bool CContentGenerator::ClosePath() {
    if (!m_bPathOpen)
        return false;
    // Only noted, so that a following stroke can merge the close into its own operator (s, b or
    // b*) instead of writing a separate h.
    m_bClosePending = true;
    return true;
}

bool CContentGenerator::Clip() {
    if (!m_bPathOpen)
        return false;
    // Held until the path is painted or ended, because W must follow the last construction
    // operator. Repeated calls still give one clip operator.
    m_bClipPending = true;
    return true;
}

bool CContentGenerator::Stroke() {
    if (!m_bPathOpen)
        return false;
    PendingClip();
    Line(m_bClosePending ? "s\n" : "S\n");
    EndPathState();
    return true;
}

bool CContentGenerator::Fill() {
    if (!m_bPathOpen)
        return false;
    // No fill-only operator closes the path as well, so the close is written out, and before the
    // clip operator, since h is still path construction.
    if (m_bClosePending)
        Line("h\n");
    PendingClip();
    Line(m_bFillEvenOdd ? "f*\n" : "f\n");
    EndPathState();
    return true;
}

bool CContentGenerator::FillAndStroke() {
    if (!m_bPathOpen)
        return false;
    PendingClip();
    if (m_bClosePending)
        Line(m_bFillEvenOdd ? "b*\n" : "b\n");
    else
        Line(m_bFillEvenOdd ? "B*\n" : "B\n");
    EndPathState();
    return true;
}

// Ends the path without painting it, though a waiting clip still takes effect through n. Other
// methods call it as a precaution and ignore the result; with no path open it writes nothing and
// returns false.
bool CContentGenerator::EndPath() {
    if (!m_bPathOpen)
        return false;
    if (m_bClosePending)
        Line("h\n");
    PendingClip();
    Line("n\n");
    EndPathState();
    return true;
}

void CContentGenerator::WriteMatrix(double a, double b, double c, double d, double e, double f) {
    // An identity matrix changes nothing, so it is skipped before the path or text object is
    // ended; both stay open in that case.
    if (a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0)
        return;
    EndPath();
    EndTextIfOpen();
    const double m[6] = {a, b, c, d, e, f};
    Numbers(m, 6);
    Line(" cm\n");
}

void CContentGenerator::WriteLineWidth(double d) {
    Number(d);
    Line(" w\n");
}

void CContentGenerator::WriteLineCap(int n) {
    WriteInteger(n);
    Line(" J\n");
}

void CContentGenerator::WriteLineJoin(int n) {
    WriteInteger(n);
    Line(" j\n");
}

void CContentGenerator::WriteMiterLimit(double d) {
    Number(d);
    Line(" M\n");
}

// A null or empty array gives "[] 0 d" for phase 0, which is a solid line.
void CContentGenerator::WriteDashPattern(const double* pArray, int nCount, double dPhase) {
    Line("[");
    for (int i = 0; pArray != nullptr && i < nCount; ++i) {
        Number(pArray[i]);
        Line(" ");
    }
    Line("] ");
    Number(dPhase);
    Line(" d\n");
}

void CContentGenerator::WriteRenderingIntent(const char* szIntent) {
    if (szIntent == nullptr || !IsOpen())
        return;
    WriteName(szIntent);
    Line(" ri\n");
}

void CContentGenerator::WriteFlatness(double d) {
    Number(d);
    Line(" i\n");
}

void CContentGenerator::WriteExtGState(const char* szName) {
    if (szName == nullptr || !IsOpen())
        return;
    WriteName(szName);
    Line(" gs\n");
}

void CContentGenerator::WriteCharSpacing(double d) {
    Number(d);
    Line(" Tc\n");
}

void CContentGenerator::WriteWordSpacing(double d) {
    Number(d);
    Line(" Tw\n");
}

void CContentGenerator::WriteHorizontalScaling(double dFactor) {
    // The percentage that readers divide by 100 to the factor, as the content gave it.
    double dPercent = dFactor * 100;
    // Multiplying by 100 can add noise: 0.07 * 100 is 7.000000000000001 in doubles. As 7 / 100 is
    // exactly the double 0.07 again, 7 passes this test and the factor survives reading back.
    FewestExactDigits(dPercent, [dFactor](double d) { return d / 100 == dFactor; });
    Number(dPercent);
    Line(" Tz\n");
}

void CContentGenerator::WriteLeading(double d) {
    Number(d);
    Line(" TL\n");
}

void CContentGenerator::WriteTextRenderingMode(int n) {
    Number(n);
    Line(" Tr\n");
}

void CContentGenerator::WriteTextRise(double d) {
    Number(d);
    Line(" Ts\n");
}

void CContentGenerator::WriteFont(const char* szName, double dSize) {
    if (!IsOpen())
        return;
    WriteName(szName);
    Line(" ");
    Number(dSize);
    Line(" Tf\n");
}

void CContentGenerator::WriteTextOffset(double tx, double ty) {
    const double a[2] = {tx, ty};
    Numbers(a, 2);
    Line(" Td\n");
}

void CContentGenerator::WriteTextMatrix(double a, double b, double c, double d, double e, double f) {
    const double m[6] = {a, b, c, d, e, f};
    Numbers(m, 6);
    Line(" Tm\n");
}

void CContentGenerator::WriteNumber(double d) { Number(d); }

void CContentGenerator::WriteString(const CString& string) {
    if (!m_bTextOpen || !IsOpen())
        return;
    // The qualified call is needed: unqualified, the name would find this method again and recurse
    // without end.
    CGenerator::WriteString(string);
    Line(" Tj\n");
}

void CContentGenerator::WriteStringWithSpacing(const CString& string, double aw, double ac) {
    if (!m_bTextOpen || !IsOpen())
        return;
    // The operand order is fixed by the operator: word spacing, character spacing, then the
    // string.
    const double a[2] = {aw, ac};
    Numbers(a, 2);
    CGenerator::WriteString(string);
    Line("\"\n");
}

void CContentGenerator::WriteStringOnNextLine(const CString& string) {
    if (!m_bTextOpen || !IsOpen())
        return;
    CGenerator::WriteString(string);
    Line("'\n");
}

// Writes strings and numbers in strict alternation, starting with a string. Strings A and B
// followed by -50 and 20 come out as A 0 B -50 <> 20. The added 0 moves nothing and the added <>
// shows nothing, so the text looks the same. The empty string also keeps two neighbouring numbers
// from running together, as no spaces are written between elements.
void CContentGenerator::WriteStringArray(const CContentParserBase::SOperand* pOperands, int nCount) {
    if (!m_bTextOpen || !IsOpen())
        return;
    Line("[");
    // 0 nothing yet, 1 a string, 2 a number.
    int nLast = 0;
    for (int i = 0; pOperands != nullptr && i < nCount; ++i) {
        const CContentParserBase::SOperand& operand = pOperands[i];
        if (operand.m_nType == kStringKind) {
            if (nLast == 1)
                Line("0");
            CGenerator::WriteString(operand.m_string);
            nLast = 1;
        } else {
            if (nLast != 1)
                Line("<>");
            Number(operand.m_dValue);
            nLast = 2;
        }
    }
    Line("] TJ\n");
}

void CContentGenerator::WriteGlyphWidth(double wx, double wy) {
    const double a[2] = {wx, wy};
    Numbers(a, 2);
    Line(" d0\n");
}

void CContentGenerator::WriteGlyphWidthAndBBox(double wx, double wy, double llx, double lly, double urx, double ury) {
    const double a[6] = {wx, wy, llx, lly, urx, ury};
    Numbers(a, 6);
    Line(" d1\n");
}

void CContentGenerator::BeginText() {
    // Path construction and painting are not allowed inside a text object, so an open path is
    // ended before BT.
    EndPath();
    Line("BT\n");
    m_bTextOpen = true;
}

void CContentGenerator::EndText() {
    if (!m_bTextOpen)
        return;
    Line("ET\n");
    m_bTextOpen = false;
}

bool CContentGenerator::SaveGraphicsState() {
    EndTextIfOpen();
    Line("q\n");
    return true;
}

bool CContentGenerator::RestoreGraphicsState() {
    EndPath();
    EndTextIfOpen();
    Line("Q\n");
    return true;
}

bool CContentGenerator::PaintShading(const char* szName) {
    // Done before the name is tested, so a null name still ends the open path and text object;
    // PaintXObject tests the name first and leaves them open.
    EndPath();
    EndTextIfOpen();
    if (szName == nullptr)
        return false;
    if (IsOpen()) {
        WriteName(szName);
        Line(" sh\n");
    }
    return true;
}

void CContentGenerator::PaintXObject(const char* szName) {
    if (szName == nullptr)
        return;
    EndPath();
    EndTextIfOpen();
    if (!IsOpen())
        return;
    WriteName(szName);
    Line(" Do\n");
}

void CContentGenerator::WriteInlineImage(CObject* pDictionary, IByteStream* pData) {
    EndPath();
    EndTextIfOpen();
    if (!IsOpen())
        return;
    Line("BI\n");
    if (pDictionary != nullptr) {
        for (int i = pDictionary->GetBegin(); i != pDictionary->GetEnd(); i = pDictionary->GetNext(i)) {
            WriteName(pDictionary->GetKey(i));
            Line(" ");
            CObjectPtr pValue = pDictionary->GetValue(i);
            WriteObject(pValue.Get());
            Line("\n");
        }
    }
    // Exactly one white-space character separates ID from the data, so the image bytes must start
    // right after this newline.
    Line("ID\n");
    // The stream is rewound so that the whole image is copied wherever it was last read. With no
    // stream, or one that fails to rewind, the image is written with empty data.
    if (pData != nullptr && pData->Reset()) {
        unsigned char a[4096];
        for (;;) {
            const size_t n = pData->Read(a, sizeof a);
            if (n == 0)
                break;
            WriteBytes(a, n);
        }
    }
    Line("\nEI\n");
}

bool CContentGenerator::Close() {
    if (!IsOpen())
        return false;
    // Ending the path and text writes more operators, so it has to happen before the flush and
    // before m_bClosed is set. The generator counts as closed even when the flush fails; the
    // return value is the only sign of that.
    EndPath();
    EndTextIfOpen();
    const bool bFlushed = GetOutput()->Flush();
    m_bClosed = true;
    return bFlushed;
}

} // namespace PDF
