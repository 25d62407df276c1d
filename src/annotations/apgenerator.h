// The content writer of text appearances: a content generator with a choice between standard
// and installed fonts, colour spaces that follow the document's colour model, and a small
// text-box layout (line breaking, automatic size, alignment) for text fields, list entries,
// button captions and free text.
#pragma once

#include <string>
#include <vector>

#include "base/geometry.h"
#include "pdf/content/contentgeneratorex.h"
#include "pdf/objects/string.h"

namespace BSE {
class CMemoryStream;
}

namespace PDF {

class CColorSpace;
class CDocument;
class CFileImpl;
class CFont;
struct SStandardFontMetrics;

class CAPGenerator : public CContentGeneratorEx {
public:
    // With bStandardFonts the standard fonts serve, installed fonts only for text that
    // PDFDocEncoding cannot hold. Numbers are written with 6 significant digits.
    CAPGenerator(CDocument* pDocument, CObject* pResources, IByteStream* pStream, bool bStandardFonts);
    ~CAPGenerator() override;

    // Device spaces are replaced by the creator's space of their model in a creator document.
    void SetOutputStrokeColorSpace(CColorSpace* pSpace);
    void SetOutputFillColorSpace(CColorSpace* pSpace);
    // Device gray, RGB or CMYK by the component count (1, 3, 4) through the two above; false
    // for another count.
    bool SetOutputFillColor(const DOC::CColorValue& color);
    bool SetOutputStrokeColor(const DOC::CColorValue& color);

    // Chooses the font for the text (null: no text; a negative count: up to the terminator),
    // adds it to the font resources and makes it the requested font; null when none results.
    CFont* SelectFont(const SStandardFontMetrics* pEntry, const unsigned short* pText, int nCount);
    // Font, size and colours of a DA string; false (traced) when no font results.
    bool ApplyDefaultAppearance(const CString& da, const unsigned short* pText);

    // The space kept left and right of each line of a text box; by default it grows with the
    // font size (as in a text field), a free-text box sets its own.
    void SetHorizontalPadding(double d) { m_dFixedPadding = d; }

    void LayoutText(const BSE::CRect& box, const unsigned short* pText, int nCount, bool bMultiLine, bool bCompress);
    void ScaleText(bool bMultiLine, double dNewSize);
    // Alignment 0 left, 1 centre, 2 right. False when no font is set or a glyph was missing.
    bool DrawTextBox(const BSE::CRect& box, const unsigned short* pText, int nCount, bool bMultiLine, int nAlignment);
    bool DrawTextLines(const BSE::CRect& box, const unsigned short* pText, int nCount, bool bMultiLine, int nAlignment);
    void DrawCombText(const BSE::CRect& box, const unsigned short* pText, int nCount, int nCells);
    void DrawCheckSymbol(const BSE::CRect& box, unsigned short nCode);

    struct SLine {
        int m_nFirst;
        int m_nCount;
        double m_dWidth;
    };
    const std::vector<SLine>& GetLines() const { return m_lines; }
    double GetMaxLineWidth() const { return m_dMaxLineWidth; }
    double GetTextHeight() const { return m_dTextHeight; }
    double GetNeededWidth() const { return m_dNeededWidth; }
    double GetNeededHeight() const { return m_dNeededHeight; }
    double GetLineDistance() const { return m_dLineDistance; }
    bool UsesStandardFonts() const { return m_bStandardFonts; }
    // The flag ShowText and GetCharWidths take: the requested font is not symbolic.
    bool IsFontNonSymbolic();
    CDocument* GetDocument() const { return m_pDocument; }

    // One line-ending shape (style 0 None ... 9 Slash) at the end point (x, y) of a line of
    // width w; the angle points from the end back along the line. The interior colour (no
    // components: none) fills closed shapes; bFillOnly is set by a caller without a stroking
    // colour. Stroke colour, width and dash are those in force.
    static void DrawLineEnding(CContentGeneratorEx& g, int nStyle, const DOC::CColorValue& interior, bool bFillOnly,
                               double x, double y, double w, double dAngle);

protected:
    void SetPaddings(bool bMultiLine, double s, double& dTop, double& dBottom) const;
    double HorizontalPadding(double s) const { return m_dFixedPadding >= 0 ? m_dFixedPadding : 0.025 * s + 1.7; }

    bool m_bStandardFonts;
    double m_dMaxLineWidth = 0;
    double m_dTextHeight = 0;
    double m_dNeededWidth = 0;
    double m_dNeededHeight = 0;
    double m_dLineDistance = 0;
    double m_dFixedPadding = -1;
    std::vector<SLine> m_lines;
    std::vector<double> m_widths;
};

// The standard-font record of a family with bold and italic (family
// 0 Helvetica, 1 Times, 2 Courier, 3 Symbol, 4 ZapfDingbats); null for another family.
const SStandardFontMetrics* GetStandardFontEntry(int nFamily, bool bBold, bool bItalic);

// Formats a value by an AFNumber_Format script line: -1 failure (nothing formatted), 0
// formatted, 1 formatted and shown in red, 2 formatted and shown in black.
int ApplyNumberFormatScript(std::u16string& output, const unsigned short* szValue, const unsigned short* szScript);

// A new form XObject in the document's file with the content bytes (Flate-encoded), the
// resources, BBox and, when given, the Matrix (6 numbers); null without a file.
CObjectPtr WriteAppearanceForm(CDocument* pDocument, BSE::CMemoryStream* pData, const CObjectPtr& pResources,
                               const BSE::CRect& bbox, const double* pMatrix);

// Without a file the inner form itself; otherwise a new outer form (BBox moved to 0 0) that
// paints the inner one, through an ExtGState of the opacity when it is not 1.
CObjectPtr WrapFormWithOpacity(CFileImpl* pFile, const CObjectPtr& pInner, double dOpacity);

class CStampAnnotation;
// The stamp's graphics states GS0 (opacity 0.85) and GS1 (opacity 1) in the resources.
void AddStampGraphicsStates(CStampAnnotation* pStamp, CDocument* pDocument, CObject* pResources);
// The axial gradient pattern P0 (the second colour at the axis start, the first at its end)
// made the non-stroking colour.
void SetStampGradientFill(CStampAnnotation* pStamp, CDocument* pDocument, CObject* pResources, CContentGeneratorEx& g,
                          const double* pAxis, const double* pFirst, const double* pSecond);

// The most decimals a number format takes.
constexpr int kMaxNumberFormatDecimals = 15;

} // namespace PDF
