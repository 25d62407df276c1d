// The content writer: content-stream operators as text onto a byte stream.
//
// Each operation formats its operands and writes its operator line at once, with two things
// kept in hand: the painting of a path (a close and a clip asked for while a path is built wait
// for the painting operator, so that a pending close merges into s, b or b* and the clip
// operator lands between the path and its painting operator), and whether a text object is open
// (operators that may not stand inside a text object end it first).
//
// Writers report no errors: after Close, or over a stream that failed, they write nothing.
#pragma once

#include <cmath>

#include "base/format.h"
#include "pdf/content/contentparser.h"
#include "pdf/objects/generator.h"

namespace PDF {

// Numbers that a reader derives from the operands written, such as the corners of a rectangle
// from its origin and sides or a text position from a Td: the operands x and y rounded to the
// fewest significant digits (the same for both, from 1 to 17) with which bExact(x, y) holds,
// that is the derived numbers come out as they are; where content gave them so, its own
// operands. Integers that hold need no search. False when no digits do (x and y unchanged).
template <class Test> bool FewestExactDigits(double& x, double& y, Test bExact) {
    constexpr double kIntegers = 9007199254740992.0;
    if (std::fabs(x) < kIntegers && std::fabs(y) < kIntegers && x == std::floor(x) && y == std::floor(y) &&
        bExact(x, y))
        return true;
    // From the digits of one shortest text of each: from the larger count of them on, the
    // numbers rounded are x and y themselves.
    const BSE::CShortestDigits dx(x), dy(y);
    const int n = dx.GetCount() > dy.GetCount() ? dx.GetCount() : dy.GetCount();
    for (int k = 1; k <= (n > 1 ? n : 1); ++k) {
        const double a = dx.Rounded(k), b = dy.Rounded(k);
        if (bExact(a, b)) {
            x = a;
            y = b;
            return true;
        }
    }
    return false;
}

template <class Test> bool FewestExactDigits(double& x, Test bExact) {
    double y = 0;
    return FewestExactDigits(x, y, [&bExact](double a, double) { return bExact(a); });
}

class CContentGenerator : public CGenerator {
public:
    explicit CContentGenerator(IByteStream* pStream);
    ~CContentGenerator() override;

    // Path construction: only MoveTo and Rectangle open a path; the others do nothing while no
    // path is open (and answer false where they answer).
    virtual void MoveTo(double x, double y);
    virtual bool LineTo(double x, double y);
    virtual bool CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    virtual void Rectangle(double x, double y, double w, double h);
    virtual bool ClosePath();
    bool Clip();

    // Painting: true when a path was open (false: nothing written).
    bool Stroke();
    bool Fill();
    bool FillAndStroke();
    bool EndPath();

    void SetFillEvenOdd(bool b) { m_bFillEvenOdd = b; }
    void SetClipEvenOdd(bool b) { m_bClipEvenOdd = b; }

    // Nothing for the exact identity; otherwise ends the path and the text object first.
    void WriteMatrix(double a, double b, double c, double d, double e, double f);
    void WriteLineWidth(double d);
    void WriteLineCap(int n);
    void WriteLineJoin(int n);
    void WriteMiterLimit(double d);
    void WriteDashPattern(const double* pArray, int nCount, double dPhase);
    void WriteRenderingIntent(const char* szIntent);
    void WriteFlatness(double d);
    void WriteExtGState(const char* szName);
    void WriteCharSpacing(double d);
    void WriteWordSpacing(double d);
    // The factor times 100.
    void WriteHorizontalScaling(double dFactor);
    void WriteLeading(double d);
    void WriteTextRenderingMode(int n);
    void WriteTextRise(double d);
    void WriteFont(const char* szName, double dSize);
    void WriteTextOffset(double tx, double ty);
    void WriteTextMatrix(double a, double b, double c, double d, double e, double f);
    // The number alone, without separator.
    void WriteNumber(double d);

    // Text showing: only inside a text object.
    void WriteString(const CString& string);
    void WriteStringWithSpacing(const CString& string, double aw, double ac);
    void WriteStringOnNextLine(const CString& string);
    // A TJ array of parser operand records (strings and numbers, strictly alternated).
    void WriteStringArray(const CContentParserBase::SOperand* pOperands, int nCount);

    void WriteGlyphWidth(double wx, double wy);
    void WriteGlyphWidthAndBBox(double wx, double wy, double llx, double lly, double urx, double ury);

    void BeginText();
    void EndText();
    bool SaveGraphicsState();
    bool RestoreGraphicsState();
    bool PaintShading(const char* szName);
    void PaintXObject(const char* szName);
    // BI, the dictionary's entries as they stand, ID, the data unchanged, EI.
    void WriteInlineImage(CObject* pDictionary, IByteStream* pData);

    // Ends the path and the text object and flushes; afterwards nothing is written. False when
    // the flush fails or the generator was closed before.
    bool Close();

    bool IsTextObjectOpen() const { return m_bTextOpen; }
    bool IsPathOpen() const { return m_bPathOpen; }
    double GetCurrentX() const { return m_dX; }
    double GetCurrentY() const { return m_dY; }

    // Significant digits of numbers; -1: unset, each number written in the fewest digits that
    // read back as its value (colour components and text positions too).
    int m_nPrecision = -1;

protected:
    bool IsOpen() const { return !m_bClosed && GetOutput() != nullptr; }
    // The number, formatted in the scratch buffer.
    void Number(double d);
    // Numbers separated by single spaces.
    void Numbers(const double* p, int n);
    void Line(const char* szOperator);
    void EndTextIfOpen();
    // The pending clip operator, if any.
    void PendingClip();
    void EndPathState();
    // Called once a path's clip operator is written, and once a path ends.
    virtual void ClipWritten() {}
    virtual void PathEnded() {}

    // Where set, the number bound of the output: numbers beyond it by no more than the analysis
    // takes for the bound itself (1e-8) are written as the bound, as fewer digits wrote them.
    double m_dNumberBound = 0;
    double m_dX = 0;
    double m_dY = 0;
    bool m_bFillEvenOdd = false;
    bool m_bClosePending = false;
    bool m_bClipPending = false;
    bool m_bClipEvenOdd = false;
    bool m_bTextOpen = false;
    bool m_bPathOpen = false;
    bool m_bClosed = false;
};

} // namespace PDF
