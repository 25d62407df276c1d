// Markup appearances: line endings and the opacity wrapper, squares, circles, polygons,
// polylines and lines with their geometry and rectangle changes, text markup and ink, icons
// with the document's icon cache, stamps and links.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../common/testregex.h"
#include "../pdf/creator/creator_test_util.h"
#include "annot_doc_util.h"
#include "annotations/apgenerator.h"
#include "validator/annotservices.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"

namespace {

// Null or a non-array gives "", so a missing entry shows up as a failed comparison. %g keeps six
// significant digits, which hides rounding noise, but it prints a negative zero as "-0".
std::string ArrayText(const PDF::CObjectPtr& a) {
    std::string s;
    for (int i = 0; !a.IsNull() && a->IsArray() && i < a->GetSize(); ++i) {
        char b[32];
        std::snprintf(b, sizeof b, "%s%g", i ? " " : "", a[i]->GetRealValue());
        s += b;
    }
    return s;
}

// Uses the same format as ArrayText, so a rectangle and an array from a dictionary can be compared
// as text.
std::string RectText(const BSE::CRect& r) {
    char b[96];
    std::snprintf(b, sizeof b, "%g %g %g %g", r.x1, r.y1, r.x2, r.y2);
    return b;
}

// Pages (each with its rotation) whose Annots list the given annotations in order; every
// annotation names its page.
std::string MarkupPdf(const std::vector<std::string>& annotations, int nRotate = 0, const std::vector<std::string>& extra = {}) {
    std::string annots;
    // Objects 1 to 3 are the catalog, the page tree and the page, so annotation i is object i + 4.
    for (size_t i = 0; i < annotations.size(); ++i)
        annots += std::to_string(i + 4) + " 0 R ";
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Rotate " + std::to_string(nRotate) +
                                           " /Annots [" + annots + "] >>"};
    for (const std::string& a : annotations)
        bodies.push_back("<< /Type /Annot /P 3 0 R " + a + " >>");
    // The extra bodies take the numbers after the annotations: with four annotations (4 to 7) the
    // first extra body is object 8, and a body that refers to it must use that number.
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    return readertest::MakePdf(bodies);
}

// Indexes count from 0 in the order given to MarkupPdf. Form and Content read what is stored, so
// they show a new appearance only after Build or another call that creates one.
struct SMarkup : annottest::SAnnotated {
    explicit SMarkup(const std::string& pdf) : SAnnotated(pdf) {}
    PDF::CObjectPtr Form(int i = 0) { return Annotation(i)->GetAppearance(0, nullptr); }
    std::string Content(int i = 0) {
        PDF::CObjectPtr p = Form(i);
        // The marker tells an absent appearance from one whose content is empty; both occur in the
        // tests below.
        return p.IsNull() ? std::string("<none>") : creatortest::Decoded(p.Get());
    }
    // True does not mean that there is a form: removing the appearance also counts as success. The
    // tests therefore check Build and Form separately.
    bool Build(int i = 0) { return Annotation(i)->CreateAppearance(0, nullptr, true); }
};

// Draws one ending of width 1 at the point (50, 50) into a memory stream, without any document,
// and returns the operators as text.
std::string DrawEnding(int nStyle, int nInterior, bool bFillOnly, double dAngle = 0) {
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(0, 256));
    PDF::CObjectPtr pResources(new PDF::CDictionaryObject());
    {
        // The generator lives in its own block and is closed there, so its output is complete
        // before the stream is read.
        PDF::CContentGeneratorEx g(nullptr, pResources.Get(), pData.Get());
        g.m_nPrecision = 6;
        DOC::CColorValue ic;
        // Only the number of components is set, since the cases differ in whether there is an
        // interior colour (3) or none (0).
        ic.m_nCount = nInterior;
        PDF::CAPGenerator::DrawLineEnding(g, nStyle, ic, bFillOnly, 50, 50, 1, dAngle);
        g.Close();
    }
    std::string s;
    // Goes back to the start of the stream, so that Read returns what the generator wrote.
    pData->Reset();
    unsigned char b[256];
    for (std::size_t n; (n = pData->Read(b, sizeof b)) > 0;)
        s.append(reinterpret_cast<char*>(b), n);
    return s;
}

// The last operator line of a content.
std::string LastOperator(const std::string& content) {
    // Trailing line breaks go first, or the last line would be empty: "51 50 l\nS\n" gives "S". A
    // content of one line is returned whole.
    std::string s = content;
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    const size_t n = s.rfind('\n');
    return n == std::string::npos ? s : s.substr(n + 1);
}

// The single annotation of the body builds its appearance (true); the content holds the
// expected text, or for "" the appearance is removed.
void ExpectAppearance(const char* szBody, const char* szExpect) {
    SMarkup doc(MarkupPdf({szBody}));
    // A failed ASSERT returns from this helper alone, so the tables that call it go on with their
    // next case.
    ASSERT_TRUE(doc.Build()) << szBody;
    if (*szExpect == 0) {
        EXPECT_TRUE(doc.Form().IsNull()) << szBody;
        return;
    }
    ASSERT_FALSE(doc.Form().IsNull()) << szBody;
    const std::string content = doc.Content();
    EXPECT_NE(content.find(szExpect), std::string::npos) << szBody << "\n" << content;
}

TEST(MarkupDrawing, LineEndingPainting) {
    // With an interior colour the closed shapes are filled and stroked (B or b), without one just
    // stroked (S or s); the lower-case operators close the path first. Fill only leaves f for
    // shapes with an interior, and nothing for the square without one or for styles 1 and 2, even
    // when a colour is given.
    const struct {
        int style, interior;
        bool fillOnly;
        const char* last; // the painting operator, "" for nothing drawn
    } cases[] = {
        {0, 3, false, ""},  {0, 0, false, ""},  {3, 0, true, ""},   {3, 3, true, "f"},  {4, 3, true, "f"},
        {5, 3, true, "f"},  {1, 3, true, ""},   {2, 3, true, ""},   {2, 3, false, "b"}, {2, 0, false, "s"},
        {1, 0, false, "S"}, {8, 3, false, "b"}, {3, 3, false, "B"}, {3, 0, false, "S"}, {5, 0, false, "s"},
        {6, 0, false, "S"}, {9, 3, false, "B"},
    };
    for (const auto& c : cases) {
        const std::string content = DrawEnding(c.style, c.interior, c.fillOnly);
        if (*c.last == 0)
            EXPECT_EQ(content.find(" m"), std::string::npos) << c.style << "\n" << content;
        else
            EXPECT_EQ(LastOperator(content), c.last) << c.style << "\n" << content;
    }
    // The square's rectangle of half size 3w about the end point; the arrow's tip one width
    // along the angle.
    EXPECT_NE(DrawEnding(3, 0, false).find("47 47 6 6 re"), std::string::npos);
    // With width 1 and angle 0 the tip of style 1 lies at 50 + 1 = 51.
    EXPECT_NE(DrawEnding(1, 0, false).find("51 50 l"), std::string::npos) << DrawEnding(1, 0, false);
    // Style 7 points the other way, so its tip is at 50 - 1 = 49.
    EXPECT_NE(DrawEnding(7, 0, false).find("49 50 l"), std::string::npos) << DrawEnding(7, 0, false);
}

TEST(MarkupDrawing, OpacityWrapper) {
    SMarkup doc(MarkupPdf({"/Subtype /Square /Rect [10 10 50 30] /C [1 0 0]"}));
    for (double dOpacity : {1.0, 0.5}) {
        // Each round needs a new inner form, because wrapping with an opacity below 1 adds a Group
        // to the inner form itself.
        PDF::CObjectPtr pInner = doc.m_pDocument->GetFile()->CreateIndirectObject(0, 0, 3);
        pInner->AddEntry("BBox", PDF::CreateRectArray(BSE::CRect(10, 10, 50, 30)));
        // Without a file there is nowhere to create the outer form, and the inner one comes back
        // as it is.
        EXPECT_EQ(PDF::WrapFormWithOpacity(nullptr, pInner, dOpacity).Get(), pInner.Get());
        PDF::CObjectPtr pOuter = PDF::WrapFormWithOpacity(doc.m_pDocument->GetFile(), pInner, dOpacity);
        ASSERT_FALSE(pOuter.IsNull());
        // The outer box is moved to the origin and keeps the size: 50 - 10 = 40 by 30 - 10 = 20.
        EXPECT_EQ(ArrayText(pOuter["BBox"]), "0 0 40 20");
        // The outer form refers to the inner object itself and not to a copy, which lets several
        // wrappers share one form.
        EXPECT_EQ(pOuter["Resources"]["XObject"]["MWFOForm"].Get(), pInner.Get());
        const std::string content = creatortest::Decoded(pOuter.Get());
        if (dOpacity == 1.0) {
            // Full opacity still gets an outer form, but neither a graphics state nor a group.
            EXPECT_EQ(content, "/MWFOForm Do\n");
            EXPECT_TRUE(pInner["Group"].IsNull());
        } else {
            // The state has to be set before Do, as it acts on what is painted after it.
            EXPECT_EQ(content, "/R0 gs\n/MWFOForm Do\n");
            EXPECT_EQ(pOuter["Resources"]["ExtGState"]["R0"]["ca"]->GetRealValue(), 0.5);
            // As a transparency group the inner form is blended as one picture; otherwise a fill
            // would show through the stroke that overlaps it.
            EXPECT_EQ(std::string(pInner["Group"]["S"]->GetName()), "Transparency");
        }
    }
}

// Squares are inset by half the border width: 100 by 50 with width 2 gives 1 1 98 48. RD [5 4 3 2]
// is left, top, right, bottom, so x = 5 + 1 = 6, y = 2 + 1 = 3, width = 100 - 5 - 3 - 2 = 90 and
// height = 50 - 4 - 2 - 2 = 42.
TEST(ShapeAppearance, Cases) {
    // An appearance is removed when nothing would be painted: a border of 0 without interior, no
    // colour at all, or vertices that do not make two points. Two points are enough for a polygon.
    // Its rectangle starts at 10 - 1 = 9, so (10, 10) is drawn at 1 1 and (50, 60) at 41 51.
    const struct {
        const char* body;
        const char* expect; // "" for a removed appearance
    } cases[] = {
        {"/Subtype /Square /Rect [0 0 100 50] /C [1 0 0] /Border [0 0 0]", ""},
        {"/Subtype /Square /Rect [0 0 100 50] /C [] /IC [0 0 1] /Border [0 0 2]", "1 1 98 48 re\nf"},
        {"/Subtype /Square /Rect [0 0 100 50] /C [1 0 0] /IC [0 1 0] /RD [5 4 3 2] /Border [0 0 2]", "6 3 90 42 re\nB"},
        {"/Subtype /Square /Rect [0 0 100 50] /C [1 0 0] /BS << /W 2 /S /D /D [3 2] >>", "[3 2 ] 0 d"},
        {"/Subtype /Circle /Rect [0 0 100 50] /C [0] /RD [2 2 2 2] /Border [0 0 1]", "2.5 25 m"},
        {"/Subtype /Circle /Rect [0 0 100 50] /C [] /IC [0.5] /Border [0 0 0]", "h\nf"},
        {"/Subtype /Polygon /Vertices [10 10 50] /C [0]", ""},
        {"/Subtype /Polygon /Vertices [10 10 50 60] /C [0] /BS << /W 1 >>", "1 1 m\n41 51 l\ns"},
        {"/Subtype /Polygon /Vertices [10 10 50 60 90 10] /C [0] /IC [1 1 0] /BS << /W 1 >>", "b"},
        {"/Subtype /Polygon /Vertices [10 10 50 60] /C [] /BS << /W 1 >>", ""},
    };
    for (const auto& c : cases)
        ExpectAppearance(c.body, c.expect);
}

// The ellipse inside RD [2 2 2 2] and half the width 1: rx 47.5, ry 22.5 about (50, 25).
TEST(ShapeAppearance, CircleInsideRD) {
    SMarkup doc(MarkupPdf({"/Subtype /Circle /Rect [0 0 100 50] /C [0] /RD [2 2 2 2] /Border [0 0 1]"}));
    ASSERT_TRUE(doc.Build());
    const std::string c = doc.Content();
    EXPECT_NE(c.find("2.5 25 m"), std::string::npos) << c;
    // The three searches match the ends of curves at the bottom (25 - 22.5 = 2.5), the right (50 +
    // 47.5 = 97.5) and the top (25 + 22.5 = 47.5) of the ellipse.
    EXPECT_NE(c.find(" 50 2.5 c"), std::string::npos) << c;
    EXPECT_NE(c.find(" 97.5 25 c"), std::string::npos) << c;
    EXPECT_NE(c.find(" 50 47.5 c"), std::string::npos) << c;
    // RD moves the drawing inward but leaves the form's box at the full rectangle.
    EXPECT_EQ(ArrayText(doc.Form()["BBox"]), "0 0 100 50");
}

TEST(ShapeAppearance, PolygonAndPolylineRect) {
    SMarkup doc(MarkupPdf({"/Subtype /Polygon /Vertices [10 10 50 60] /C [0] /BS << /W 0.5 >>",
                           "/Subtype /PolyLine /Vertices [100 100 200 150] /C [0] /LE [/OpenArrow /None] /BS << /W 2 >>",
                           "/Subtype /PolyLine /Vertices [100 100] /C [0]"}));
    ASSERT_TRUE(doc.Build(0));
    // The margin about the vertices is 1 here although the border is 0.5 wide: 10 - 1 = 9 and 60 +
    // 1 = 61.
    EXPECT_EQ(RectText(doc.Annotation(0)->GetRect()), "9 9 51 61");
    ASSERT_TRUE(doc.Build(1));
    // With an ending the margin is the width plus 9 times the width, 2 + 18 = 20: x runs from 100
    // - 20 to 200 + 20, y from 100 - 20 to 150 + 20.
    EXPECT_EQ(RectText(doc.Annotation(1)->GetRect()), "80 80 220 170");
    // Form space subtracts the corner (80, 80), so (200, 150) becomes 120 70. A polyline stays
    // open and ends with S, where the polygon ends with s.
    EXPECT_NE(doc.Content(1).find("20 20 m\n120 70 l\nS"), std::string::npos) << doc.Content(1);
    // A single point makes no line: the build succeeds and leaves no appearance.
    ASSERT_TRUE(doc.Build(2));
    EXPECT_TRUE(doc.Form(2).IsNull());
}

TEST(LineAppearance, AnglesAndLeaderLines) {
    SMarkup doc(MarkupPdf({"/Subtype /Line /L [100 0 0 0] /C [0]", "/Subtype /Line /L [0 0 100 0] /C [0]",
                           "/Subtype /Line /L [0 0 100 0] /LL 10 /LLO 2 /LLE 3 /C [0] /BS << /W 1 >>",
                           "/Subtype /Line /L [0 0 100 0] /LL 10 /LLO 2 /LLE 3 /LE [/Square /Square] /C [0] /BS << /W 1 >>"}));
    auto* right = dynamic_cast<PDF::CLineAnnotation*>(doc.Annotation(0));
    auto* left = dynamic_cast<PDF::CLineAnnotation*>(doc.Annotation(1));
    ASSERT_TRUE(right && left);
    // The start angle is the direction from the first point of L to the second, and the end angle
    // is that minus pi. From (100, 0) to (0, 0) this gives pi and 0, the other way 0 and -pi.
    right->UpdateGeometry(), left->UpdateGeometry();
    EXPECT_NEAR(right->GetGeometry().dStartAngle, M_PI, 1e-12);
    EXPECT_NEAR(right->GetGeometry().dEndAngle, 0, 1e-12);
    EXPECT_NEAR(left->GetGeometry().dStartAngle, 0, 1e-12);
    EXPECT_NEAR(left->GetGeometry().dEndAngle, -M_PI, 1e-12);

    ASSERT_TRUE(doc.Build(2));
    const BSE::CRect r = doc.Annotation(2)->GetRect();
    // The points of L at y 0 belong to the box, less the width 1. The top is the end of the leader
    // lines, LLO + LL + LLE = 2 + 10 + 3 = 15, plus the width.
    EXPECT_EQ(r.y1, -1);
    EXPECT_EQ(r.y2, 16);
    // In form space (y + 1): leader lines from y 2 to 15, the line at y 12.
    const std::string c = doc.Content(2);
    EXPECT_NE(c.find("1 3 m\n1 16 l\nS"), std::string::npos) << c;
    // The second leader line is drawn from the top down, so its points come in the opposite order
    // to the first.
    EXPECT_NE(c.find("101 16 m\n101 3 l\nS"), std::string::npos) << c;
    // The line itself lies at LLO + LL = 12, one higher in form space.
    EXPECT_NE(c.find("1 13 m\n101 13 l\nS"), std::string::npos) << c;
    // Endings grow the box by 9 times the width.
    ASSERT_TRUE(doc.Build(3));
    // The width and the 9 for the endings add up to 10: 0 - 10 = -10 on the left and below, 100 +
    // 10 = 110 on the right, 15 + 10 = 25 on top.
    EXPECT_EQ(RectText(doc.Annotation(3)->GetRect()), "-10 -10 110 25");
}

// With an empty C the line is not stroked, while IC still fills its endings; hence a filled square
// and no stroke operator.
TEST(LineAppearance, EndingsWithInteriorOnly) {
    SMarkup doc(MarkupPdf({"/Subtype /Line /L [0 0 100 0] /C [] /IC [1 0 0] /LE [/Square /ClosedArrow]"}));
    ASSERT_TRUE(doc.Build());
    const std::string c = doc.Content();
    EXPECT_NE(c.find("re\nf"), std::string::npos) << c;
    EXPECT_EQ(c.find("S\n"), std::string::npos) << c;
}

TEST(SetRect, ByClass) {
    SMarkup doc(MarkupPdf({"/Subtype /Line /L [0 0 100 0] /C [0] /BS << /W 1 >>",
                           "/Subtype /Polygon /Vertices [10 10 50 60 90 10] /C [0] /BS << /W 1 >> /Rect [9 9 91 61]",
                           "/Subtype /Square /Rect [0 0 10 10] /C [0]",
                           "/Subtype /Ink /InkList [[0 0 10 10]] /C [0] /Rect [0 0 10 10]",
                           "/Subtype /Highlight /QuadPoints [0 10 10 10 0 0 10 0] /C [1 1 0] /Rect [0 0 10 10]",
                           "/Subtype /FileAttachment /Rect [0 0 30 30]"}));
    auto* line = dynamic_cast<PDF::CLineAnnotation*>(doc.Annotation(0));
    ASSERT_NE(line, nullptr);
    // The body gives no Rect, so the geometry is worked out from L before the rectangle is read as
    // the base for the changes below.
    line->UpdateGeometry();
    const BSE::CRect r = line->GetRect();
    // A change of width by 2 is refused and changes nothing.
    EXPECT_FALSE(line->SetRect(BSE::CRect(r.x1, r.y1, r.x2 + 2, r.y2)));
    EXPECT_EQ(RectText(line->GetRect()), RectText(r));
    // A move by (5, 5) moves L and builds the appearance.
    EXPECT_TRUE(line->SetRect(BSE::CRect(r.x1 + 5, r.y1 + 5, r.x2 + 5, r.y2 + 5)));
    // L holds x1, y1, x2, y2, and a move shifts both of its points.
    EXPECT_EQ(line->GetLine()[0], 5);
    EXPECT_EQ(line->GetLine()[1], 5);
    EXPECT_EQ(line->GetLine()[2], 105);
    EXPECT_FALSE(doc.Form(0).IsNull());

    auto* polygon = doc.Annotation(1);
    // A rectangle without height is refused; the vertices could not be scaled back from it.
    EXPECT_FALSE(polygon->SetRect(BSE::CRect(0, 0, 100, 0)));
    EXPECT_TRUE(polygon->SetRect(BSE::CRect(9, 9, 91, 61)));
    // The old rectangle is 82 by 52, so 164 by 104 doubles it. Unlike a line, a polygon takes a
    // change of size.
    EXPECT_TRUE(polygon->SetRect(BSE::CRect(0, 0, 164, 104)));
    EXPECT_FALSE(doc.Form(1).IsNull());

    // The square builds its appearance again for a new rectangle.
    EXPECT_TRUE(doc.Annotation(2)->SetRect(BSE::CRect(0, 0, 20, 20)));
    EXPECT_EQ(ArrayText(doc.Form(2)["BBox"]), "0 0 20 20");
    auto* ink = dynamic_cast<PDF::CInkAnnotation*>(doc.Annotation(3));
    EXPECT_TRUE(ink->SetRect(BSE::CRect(0, 0, 20, 40)));
    // The ink is scaled with its rectangle: the height goes from 10 to 40, so the second point's y
    // of 10 becomes 40.
    EXPECT_EQ(ink->GetInkList()[0][3], 40);
    EXPECT_TRUE(doc.Annotation(4)->SetRect(BSE::CRect(0, 0, 20, 20)));
    EXPECT_FALSE(doc.Form(4).IsNull());

    // A file attachment is 10 wide after SetRect and 20 after its appearance.
    auto* file = doc.Annotation(5);
    EXPECT_TRUE(file->SetRect(BSE::CRect(100, 100, 130, 130)));
    // The upper-left corner (100, 130) stays fixed in both steps; the width and the lower edge
    // follow from the icon's size and not from the requested rectangle.
    EXPECT_EQ(RectText(file->GetRect()), "100 110 110 130");
    ASSERT_TRUE(doc.Build(5));
    EXPECT_EQ(RectText(file->GetRect()), "100 110 120 130");
}

TEST(TextMarkupAppearance, HighlightAndOpacity) {
    SMarkup doc(MarkupPdf({"/Subtype /Highlight /Rect [0 0 40 20] /QuadPoints [] /C [1 1 0]",
                           "/Subtype /StrikeOut /Rect [0 0 40 24] /QuadPoints [0 24 40 24 0 0 40 0] /C [1 0 0] /CA 0.5",
                           "/Subtype /Underline /Rect [0 0 40 24] /QuadPoints [0 24 40 24 0 0 40 0] /C []"}));
    ASSERT_TRUE(doc.Build(0));
    std::string c = doc.Content(0);
    // Without quadrilaterals the highlight covers the whole rectangle, 40 by 20.
    EXPECT_NE(c.find("0 0 m\n40 0 l\n40 20 l\n0 20 l\nh\nf"), std::string::npos) << c;
    PDF::CObjectPtr pStates = doc.Form(0)["Resources"]["ExtGState"];
    ASSERT_FALSE(pStates.IsNull());
    bool bMultiply = false;
    // The name of the state is not fixed, so all entries are walked with GetBegin, GetNext and
    // GetEnd.
    for (int i = pStates->GetBegin(); i != pStates->GetEnd(); i = pStates->GetNext(i))
        bMultiply = bMultiply || PDF::IsName(pStates->GetValue(i)["BM"].Get(), "Multiply");
    EXPECT_TRUE(bMultiply);

    // CA in the appearance's own ExtGState, not wrapped; the line at 4/9 of the height with
    // width h / 12.
    ASSERT_TRUE(doc.Build(1));
    EXPECT_TRUE(doc.Form(1)["Resources"]["XObject"].IsNull());
    pStates = doc.Form(1)["Resources"]["ExtGState"];
    ASSERT_FALSE(pStates.IsNull());
    bool bHalf = false;
    // Other states may lack CA, so it is tested for null before its value is read. CA acts on
    // strokes and ca on fills; both must carry the opacity.
    for (int i = pStates->GetBegin(); i != pStates->GetEnd(); i = pStates->GetNext(i))
        bHalf = bHalf || (!pStates->GetValue(i)["CA"].IsNull() && pStates->GetValue(i)["CA"]->GetRealValue() == 0.5 &&
                          pStates->GetValue(i)["ca"]->GetRealValue() == 0.5);
    EXPECT_TRUE(bHalf);
    c = doc.Content(1);
    EXPECT_NE(c.find("2 w"), std::string::npos) << c;
    // The numbers for height 24: width 24 / 12 = 2 and y = 24 * 4 / 9 = 10.6667.
    EXPECT_NE(c.find("0 10.6667 m\n40 10.6667 l\nS"), std::string::npos) << c;
    // Without C the form is stored empty.
    ASSERT_TRUE(doc.Build(2));
    ASSERT_FALSE(doc.Form(2).IsNull());
    // Text markup without a colour keeps a form that draws nothing, where a shape without colours
    // loses its appearance.
    EXPECT_EQ(doc.Content(2).find(" l"), std::string::npos);
}

// The underline runs under the text as the page shows it; 450 acts as 90.
TEST(TextMarkupAppearance, UnderlineFollowsPageRotation) {
    // P1 (40 0), P2 (40 24), P3 (0 0), P4 (0 24): at 90 the bottom edge runs from P4 to P2,
    // h = |P3 P4| = 24, offset 1.75 h / 12 = 3.5 upwards.
    const char* body = "/Subtype /Underline /Rect [0 0 40 40] /QuadPoints [40 0 40 24 0 0 0 24] /C [0]";
    // Slot 0 holds rotation 90, slot 1 holds 450 and slot 2 holds 0, in the order of the loop.
    std::string contents[3];
    int n = 0;
    for (int nRotate : {90, 450, 0}) {
        SMarkup doc(MarkupPdf({body}, nRotate));
        ASSERT_TRUE(doc.Build());
        contents[n++] = doc.Content();
    }
    EXPECT_NE(contents[0].find("2 w"), std::string::npos) << contents[0];
    // The edge from P4 to P2 lies at y 24, and 24 + 3.5 = 27.5.
    EXPECT_NE(contents[0].find(" 27.5 m\n40 27.5 l\nS"), std::string::npos) << contents[0];
    EXPECT_EQ(contents[0], contents[1]);
    EXPECT_NE(contents[0], contents[2]);
    // Upside-down text at rotation 0: the bottom edge P3 P4 runs backwards along y 24; the
    // underline lies across it, inside the box (not moved sideways along the edge).
    SMarkup doc(MarkupPdf({"/Subtype /Underline /Rect [0 0 40 24] /QuadPoints [40 0 0 0 40 24 0 24] /C [0]"}));
    ASSERT_TRUE(doc.Build());
    const std::string c = doc.Content();
    // The offset points into the box here: 24 - 3.5 = 20.5. The end's x is matched loosely,
    // because the rotation may leave a tiny number such as 1e-15 in place of 0.
    EXPECT_TRUE(testregex::Search(c, "\n40 20.5 m\n[0-9.e-]+ 20.5 l\nS")) << c;
    // The squiggly strip of such an edge runs along it, turned half round.
    SMarkup wave(MarkupPdf({"/Subtype /Squiggly /Rect [0 0 40 24] /QuadPoints [40 0 0 0 40 24 0 24] /C [0]"}));
    ASSERT_TRUE(wave.Build());
    PDF::CObjectPtr pPatterns = wave.Form()["Resources"]["Pattern"];
    ASSERT_FALSE(pPatterns.IsNull());
    PDF::CObjectPtr m = pPatterns->GetValue(pPatterns->GetBegin())["Matrix"];
    // A half turn makes the x scale negative, with the sine near 0 but not exactly 0. The strip
    // starts at P3, (40, 24), and runs left.
    EXPECT_LT(m[0]->GetRealValue(), 0);
    EXPECT_NEAR(m[1]->GetRealValue(), 0, 1e-9);
    EXPECT_EQ(m[4]->GetRealValue(), 40);
    EXPECT_EQ(m[5]->GetRealValue(), 24);
}

TEST(TextMarkupAppearance, SquigglyPatternPerQuadrilateral) {
    SMarkup doc(MarkupPdf({"/Subtype /Squiggly /Rect [0 0 100 60] /QuadPoints [0 52 100 52 0 0 100 0 0 60 50 60 0 56 50 56] "
                           "/C [0 0 1]"}));
    ASSERT_TRUE(doc.Build());
    PDF::CObjectPtr pPatterns = doc.Form()["Resources"]["Pattern"];
    ASSERT_FALSE(pPatterns.IsNull());
    // There is one pattern for each of the two quadrilaterals, since the matrix depends on the
    // height and position of the quadrilateral.
    EXPECT_EQ(pPatterns->GetSize(), 2);
    PDF::CObjectPtr p = pPatterns->GetValue(pPatterns->GetBegin());
    // Paint type 2 is an uncoloured pattern: the cell holds no colour operators and takes its
    // colour where it is used.
    EXPECT_EQ(p["PaintType"]->GetIntegerValue(), 2);
    // The step of 13 is larger than the 12 units of the strip's height, so a second row of waves
    // does not show.
    EXPECT_EQ(p["YStep"]->GetIntegerValue(), 13);
    EXPECT_EQ(creatortest::Decoded(p.Get()), "q 1 i 1 J 1 j 1 w [] 0 d 0 1 m 5 11 l 10 1 l S Q\n");
    // h 52: s 1, the strip 100 / 1.75 long.
    EXPECT_EQ(ArrayText(p["Matrix"]), "1.75 0 -0 1 0 0");
    // The matrix stretches x by 1.75, so a strip of 57.1429 units covers the 100 of the
    // quadrilateral.
    EXPECT_NE(doc.Content().find("0 0 57.1429 12 re\nf"), std::string::npos) << doc.Content();
}

TEST(InkAppearance, ThinningAndPaths) {
    std::string line;
    // This gives 31 points on a straight line, far closer together than the ink needs.
    for (int i = 0; i <= 30; ++i)
        line += std::to_string(i) + " 0 ";
    SMarkup doc(MarkupPdf({"/Subtype /Ink /Rect [0 -5 40 5] /C [0] /InkList [[" + line + "]]",
                           "/Subtype /Ink /Rect [0 -5 40 5] /C [0] /InkList [[0 0 1 0 2 0]]",
                           "/Subtype /Ink /Rect [0 -5 40 5] /C [] /InkList [[0 0 10 10 20 0]]",
                           "/Subtype /Ink /Rect [0 -5 40 5] /C [0] /InkList []"}));
    ASSERT_TRUE(doc.Build(0));
    const std::string c = doc.Content(0);
    // Points 0, 3, 6, ... 27 and the last, 30: ten curves (the first and the last start at
    // their own start point, written as v).
    EXPECT_EQ(testregex::All(c, " c\n").size() + testregex::All(c, " v\n").size(), 10u) << c;
    // The points start on the left edge: the rectangle grows by the width (1) to enclose them.
    EXPECT_EQ(RectText(doc.Annotation(0)->GetRect()), "-1 -5 40 5");
    // Form space adds 1 to x and 5 to y. The last curve ends at 30 + 1 = 31, and its control point
    // is halfway between 27 and 30: 28.5 + 1 = 29.5.
    EXPECT_NE(c.find("29.5 5 31 5 v\nS"), std::string::npos) << c;
    ASSERT_TRUE(doc.Build(1));
    // Of three close points the first and the last remain, and two points are joined by a straight
    // line.
    EXPECT_NE(doc.Content(1).find("1 5 m\n3 5 l\nS"), std::string::npos) << doc.Content(1);
    ASSERT_TRUE(doc.Build(2));
    ASSERT_FALSE(doc.Form(2).IsNull());
    // An empty C leaves a form without paths, whereas the empty InkList below leaves no form.
    EXPECT_EQ(doc.Content(2).find(" m"), std::string::npos);
    ASSERT_TRUE(doc.Build(3));
    EXPECT_TRUE(doc.Form(3).IsNull());
}

// A rectangle that misses the points grows around them (ink by its border width, also the
// curves' control points); the form's box is the grown rectangle and the stored dictionary
// carries it.
TEST(PointAppearance, RectangleGrowsAroundPoints) {
    SMarkup doc(MarkupPdf({"/Subtype /Highlight /Rect [300 300 310 310] /C [1 1 0] "
                           "/QuadPoints [100 220 200 220 100 200 200 200 20 190 90 190 20 170 90 170]",
                           "/Subtype /Ink /Rect [300 300 310 310] /C [0 0 1] /BS << /W 3 >> "
                           "/InkList [[20 100 50 130 80 100 50 70 20 100]]",
                           "/Subtype /Underline /Rect [0 0 300 300] /C [0] /QuadPoints [10 30 60 30 10 10 60 10]"}));
    // The result is the union of the old rectangle and the points. The highlight reaches down to
    // (20, 170) without a margin; the ink to 20 - 3 = 17 and 70 - 3 = 67; the underline's points
    // already lie inside.
    const char* expected[] = {"20 170 310 310", "17 67 310 310", "0 0 300 300"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(doc.Build(i)) << i;
        EXPECT_EQ(RectText(doc.Annotation(i)->GetRect()), expected[i]) << i;
        const BSE::CRect r = doc.Annotation(i)->GetRect();
        EXPECT_EQ(ArrayText(doc.Form(i)["BBox"]), RectText(BSE::CRect(0, 0, r.x2 - r.x1, r.y2 - r.y1))) << i;
        // Storing must write the grown rectangle, or the form would be scaled into the old one.
        PDF::CObject* pStored = doc.Annotation(i)->Store(doc.Annotation(i)->GetDocument());
        ASSERT_NE(pStored, nullptr) << i;
        EXPECT_EQ(ArrayText((*pStored)["Rect"]), expected[i]) << i;
    }
    // The quadrilaterals in form space: the second starts at the box's corner.
    EXPECT_NE(doc.Content(0).find("80 50 m\n180 50 l\n180 30 l\n80 30 l\nh"), std::string::npos) << doc.Content(0);
    // QuadPoints lists the lower-left corner before the lower-right, but the path goes round the
    // outline, so the last two are exchanged. In stored order the sides would cross.
    EXPECT_NE(doc.Content(0).find("0 20 m\n70 20 l\n70 0 l\n0 0 l\nh"), std::string::npos) << doc.Content(0);
    // The ink starts 3 inside the left edge.
    EXPECT_NE(doc.Content(1).find("3 33 m"), std::string::npos) << doc.Content(1);
}

TEST(IconAppearance, TextNotes) {
    SMarkup doc(MarkupPdf({"/Subtype /Text /Name /Comment /Rect [100 100 130 130]", "/Subtype /Text /Name /Comment /Rect [200 200 220 218]",
                           "/Subtype /Text /Name /Key /Rect [0 0 10 10]", "/Subtype /Text /Name /Comment /Rect [0 0 20 18] /CA 0.5"}));
    ASSERT_TRUE(doc.Build(0));
    // The icon has its own size of 20 by 18 and hangs from the upper-left corner: 130 - 18 = 112.
    EXPECT_EQ(RectText(doc.Annotation(0)->GetRect()), "100 112 120 130");
    // The body has no C; building the note fills in a default colour, which differs between
    // Comment and Key.
    EXPECT_EQ(doc.Annotation(0)->GetColor().m_nCount, 3);
    EXPECT_EQ(doc.Annotation(0)->GetColor().m_aComponents[2], 0);
    ASSERT_TRUE(doc.Build(1));
    // Equal icons share one form object, although the two rectangles differ in place and size.
    EXPECT_EQ(doc.Form(0).Get(), doc.Form(1).Get());
    ASSERT_TRUE(doc.Build(2));
    // The Key icon is 18 by 20, so the lower edge falls to 10 - 20 = -10.
    EXPECT_EQ(RectText(doc.Annotation(2)->GetRect()), "0 -10 18 10");
    EXPECT_EQ(doc.Annotation(2)->GetColor().m_aComponents[2], 1);
    EXPECT_NE(doc.Form(2).Get(), doc.Form(0).Get());
    // The wrapped note paints the shared form, which stays unwrapped.
    ASSERT_TRUE(doc.Build(3));
    PDF::CObjectPtr pOuter = doc.Form(3);
    EXPECT_EQ(pOuter["Resources"]["XObject"]["MWFOForm"].Get(), doc.Form(0).Get());
    EXPECT_TRUE(doc.Form(0)["Resources"]["XObject"]["MWFOForm"].IsNull());
    EXPECT_EQ(ArrayText(doc.Form(0)["BBox"]), "0 0 20 18");
}

// Notes on two pages of one document share one form object.
TEST(IconAppearance, SharedAcrossPages) {
    SMarkup doc(readertest::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots [5 0 R] >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots [6 0 R] >>",
                                     "<< /Type /Annot /Subtype /Text /Name /Comment /P 3 0 R /Rect [0 0 20 18] /C [1 1 0] >>",
                                     "<< /Type /Annot /Subtype /Text /Name /Comment /P 4 0 R /Rect [0 0 20 18] >>"}));
    // The notes are on different pages, so they are fetched through the document, where pages
    // count from 1 and annotations from 0.
    auto* a = dynamic_cast<PDF::CAnnotationModel*>(doc.m_pDocument->GetPage(1).GetAnnotation(0));
    auto* b = dynamic_cast<PDF::CAnnotationModel*>(doc.m_pDocument->GetPage(2).GetAnnotation(0));
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->CreateAppearance(0, nullptr, true));
    ASSERT_TRUE(b->CreateAppearance(0, nullptr, true));
    // The form is shared even though just the first note gives a C.
    EXPECT_EQ(a->GetAppearance(0, nullptr).Get(), b->GetAppearance(0, nullptr).Get());
}

TEST(IconAppearance, FileAttachments) {
    SMarkup doc(MarkupPdf({"/Subtype /FileAttachment /Name /Graph /C [0 0 1] /Rect [0 0 20 20]",
                           "/Subtype /FileAttachment /Name /Pencil /Rect [0 0 20 20]",
                           "/Subtype /FileAttachment /Rect [0 0 20 20]"}));
    ASSERT_TRUE(doc.Build(0));
    const std::string graph = doc.Content(0);
    EXPECT_NE(graph.find("1 1 1 rg"), std::string::npos) << graph;
    EXPECT_NE(graph.find("0 0 1 rg"), std::string::npos) << graph;
    // An absent black would give npos, the largest value, so this comparison also fails when black
    // is not set at all.
    EXPECT_LT(graph.find("0 0 0 rg"), graph.find("0 0 1 rg")) << graph;
    // Another name draws the push pin, the one of the default name; C stays unset.
    ASSERT_TRUE(doc.Build(1));
    ASSERT_TRUE(doc.Build(2));
    const std::string pin = doc.Content(1);
    EXPECT_EQ(pin, doc.Content(2));
    // Unlike a text note, a file attachment does not get a colour written into it when it is
    // built.
    EXPECT_EQ(doc.Annotation(1)->GetColor().m_nCount, 0);
    EXPECT_NE(pin.find("7.04 0.36 l"), std::string::npos) << pin;
}

TEST(StampAppearance, NameRecognition) {
    // A two-letter prefix such as SB or XY is skipped, but a name is not searched for a standard
    // ending: NotApproved is 2 and not the 0 of Approved. Case matters, so draft gives 127, the
    // value for names that are not standard.
    const struct {
        const char* name;
        int index;
    } cases[] = {{"XYApproved", 0}, {"Approved", 0}, {"SBApproved", 0}, {"NotApproved", 2}, {"SBNotForPublicRelease", 5},
                 {"ForPublicRelease", 13}, {"Draft", 12}, {"draft", 127}, {"MyStamp", 127}};
    for (const auto& c : cases) {
        PDF::CStampAnnotation stamp;
        stamp.SetStampName(c.name);
        EXPECT_EQ(stamp.GetStandardStamp(), c.index) << c.name;
    }
    PDF::CStampAnnotation stamp;
    stamp.SetStampName("MyStamp");
    stamp.SetStampName("OtherStamp");
    EXPECT_STREQ(stamp.GetStampName(), "OtherStamp");
}

TEST(StampAppearance, StandardStampAndTransparency) {
    for (int nCompliance : {0x1701, 0x1401}) {
        SMarkup doc(MarkupPdf({"/Subtype /Stamp /Name /SBDraft /Rect [0 0 100 50]"}));
        // The compliance has to be set before Build, because it decides which entries the form
        // receives.
        doc.m_pDocument->SetCompliance(nCompliance);
        ASSERT_TRUE(doc.Build());
        auto* stamp = dynamic_cast<PDF::CStampAnnotation*>(doc.Annotation(0));
        EXPECT_EQ(std::u16string(stamp->GetText()), u"DRAFT");
        EXPECT_EQ(stamp->GetColorScheme(), 2);
        PDF::CObjectPtr f = doc.Form();
        EXPECT_EQ(f["BBox"][3]->GetRealValue(), 50);
        EXPECT_TRUE(PDF::IsName(f["Name"].Get(), "FRM"));
        const std::string c = doc.Content();
        EXPECT_NE(c.find("[(DRAFT)] TJ"), std::string::npos) << c;
        // The background pattern is present for both values; just the transparency differs.
        EXPECT_FALSE(f["Resources"]["Pattern"]["P0"].IsNull());
        if (nCompliance == 0x1401) {
            // For 0x1401 the group, the states and the gs operators must all be absent; a gs that
            // names an absent state would be an error in the content.
            EXPECT_TRUE(f["Group"].IsNull());
            EXPECT_TRUE(f["Resources"]["ExtGState"].IsNull());
            EXPECT_EQ(c.find(" gs"), std::string::npos);
        } else {
            EXPECT_FALSE(f["Group"].IsNull());
            EXPECT_EQ(f["Resources"]["ExtGState"]["GS0"]["ca"]->GetRealValue(), 0.85);
            EXPECT_NE(c.find("/GS0 gs"), std::string::npos) << c;
            EXPECT_NE(c.find("/GS1 gs"), std::string::npos) << c;
        }
    }
}

TEST(StampAppearance, WidthSharingAndRotation) {
    SMarkup doc(MarkupPdf({"/Subtype /Stamp /Name /SBApproved /Rect [0 0 100 50]", "/Subtype /Stamp /Name /Draft /Rect [0 0 100 50]",
                           "/Subtype /Stamp /Name /SBDraft /Rect [200 0 300 50]", "/Subtype /Stamp /Name /SBDraft /Rotate 90 /Rect [0 0 50 80]"}));
    ASSERT_TRUE(doc.Build(0));
    auto* approved = dynamic_cast<PDF::CStampAnnotation*>(doc.Annotation(0));
    // 22 plus the widths of the eight characters in Helvetica-BoldOblique at 30 (A 722, P 667,
    // R 722, O 778, V 667, E 667, D 722).
    const double W = 22 + 30 * (722 + 667 + 667 + 722 + 778 + 667 + 667 + 722) / 1000.0;
    // The widths add up to 5612, so W = 22 + 30 * 5.612 = 190.36 for a height of 50. The form
    // follows its text and not the annotation's width of 100.
    EXPECT_NEAR(doc.Form(0)["BBox"][2]->GetRealValue(), W, 1e-6);
    EXPECT_NEAR(approved->GetTextAspectRatio(doc.m_pDocument.get()), W / 50, 1e-9);
    ASSERT_TRUE(doc.Build(1));
    ASSERT_TRUE(doc.Build(2));
    // Draft and SBDraft name the same stamp, and the place of the rectangle plays no part in the
    // sharing.
    EXPECT_EQ(doc.Form(1).Get(), doc.Form(2).Get());
    ASSERT_TRUE(doc.Build(3));
    // A turned stamp needs its own form, since the rotation is kept in the form's Matrix.
    EXPECT_NE(doc.Form(3).Get(), doc.Form(1).Get());
    // A quarter turn maps (x, y) to (80 - y, x); the shift by 80, the height of the Rect, brings
    // the result back to positive x.
    EXPECT_EQ(ArrayText(doc.Form(3)["Matrix"]), "0 1 -1 0 80 0");
}

TEST(StampAppearance, KeptAppearanceAndFailures) {
    SMarkup doc(MarkupPdf({"/Subtype /Stamp /Name /Mine /Rect [0 0 100 50] /CA 0.4 /AP << /N 8 0 R >>",
                           "/Subtype /Stamp /Name /Mine /Rect [0 0 100 50]", "/Subtype /Stamp /Name /SBVoid /Rect [0 0 100 50]",
                           "/Subtype /Stamp /Name /Mine /Rect [0 0 100 50] /CA 0.5 /AP << /N 9 0 R >>"},
                          0,
                          {annottest::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 50] /Resources << /ExtGState << /R0 "
                                                 "<< /CA 1 /ca 1 >> >> >>",
                                                 "/R0 gs"),
                           annottest::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 50]", "0 0 m")}));
    ASSERT_TRUE(doc.Build(0));
    // The opacity is written into the state R0 that the form already has, so the form stays object
    // 8 and gets no wrapper.
    EXPECT_EQ(doc.Form(0)["Resources"]["ExtGState"]["R0"]["ca"]->GetRealValue(), 0.4);
    EXPECT_EQ(doc.Form(0)->GetObjNumber(), 8);
    // A non-standard name without text or image: false, nothing stored.
    EXPECT_FALSE(doc.Build(1));
    EXPECT_TRUE(doc.Form(1).IsNull());
    // An image number that names no image.
    auto* stamp = dynamic_cast<PDF::CStampAnnotation*>(doc.Annotation(2));
    // The stamp has a standard name, yet an image number that cannot be resolved still makes the
    // build fail instead of falling back to the text.
    stamp->SetImageId(3);
    EXPECT_FALSE(doc.Build(2));
    EXPECT_TRUE(doc.Form(2).IsNull());
    // A kept appearance without R0 and CA below 1 is wrapped.
    ASSERT_TRUE(doc.Build(3));
    EXPECT_EQ(doc.Form(3)["Resources"]["XObject"]["MWFOForm"]->GetObjNumber(), 9);
}

TEST(StampAppearance, SetRotationRebuilds) {
    SMarkup doc(MarkupPdf({"/Subtype /Stamp /Name /SBFinal /Rect [0 0 100 50]"}));
    auto* stamp = dynamic_cast<PDF::CStampAnnotation*>(doc.Annotation(0));
    ASSERT_TRUE(doc.Build());
    EXPECT_EQ(stamp->SetRotation(90), 1);
    // The rectangle turns about its centre (50, 25): 100 by 50 becomes 50 by 100, x from 25 to 75
    // and y from -25 to 75. The appearance is rebuilt without a call to Build.
    EXPECT_EQ(RectText(stamp->GetRect()), "25 -25 75 75");
    EXPECT_EQ(ArrayText(doc.Form()["Matrix"]), "0 1 -1 0 100 0");
    EXPECT_EQ(stamp->SetRotation(45), 90);
}

TEST(LinkAppearance, Cases) {
    // Paths are relative to the Rect's corner (100, 100). The plain border is inset by half its
    // width, 0.5 0.5 99 19. A quadrilateral inside the Rect is drawn on its own outline, 110 - 100
    // = 10 and 105 - 100 = 5, while one that reaches outside is ignored in favour of the Rect. A
    // slanted one becomes a closed path.
    const struct {
        const char* body;
        const char* expect; // "" for a removed appearance
    } cases[] = {
        {"/Subtype /Link /Rect [100 100 200 120] /Border [0 0 0] /C [0 0 1]", ""},
        {"/Subtype /Link /Rect [100 100 200 120] /Border [0 0 1] /C []", ""},
        {"/Subtype /Link /Rect [100 100 200 120] /Border [0 0 1] /C [0 0 1]", "0 0 1 RG\n0.5 0.5 99 19 re\nS"},
        {"/Subtype /Link /Rect [100 100 200 120] /Border [0 0 1] /C [0] /QuadPoints [90 90 250 90 250 130 90 130]",
         "0.5 0.5 99 19 re"},
        {"/Subtype /Link /Rect [100 100 200 120] /BS << /W 2 /S /U >> /C [0]", "1 1 m\n99 1 l\nS"},
        {"/Subtype /Link /Rect [100 100 200 120] /BS << /W 1 /S /D /D [3 2] >> /C [0]", "[3 2 ] 0 d"},
        // The corner order of a rectangle added as quadrilateral: upper-left, upper-right,
        // lower-left, lower-right.
        {"/Subtype /Link /Rect [100 100 200 120] /Border [0 0 1] /C [0] /QuadPoints [110 115 150 115 110 105 150 105]",
         "10 5 40 10 re\nS"},
        {"/Subtype /Link /Rect [100 100 200 120] /BS << /W 1 /S /U >> /C [0] /QuadPoints [110 115 150 115 110 105 150 105]",
         "10 5 m\n50 5 l\nS"},
        {"/Subtype /Link /Rect [100 100 200 120] /Border [0 0 1] /C [0] /QuadPoints [110 105 150 110 145 118 108 115]", "8 15 l\ns"},
    };
    for (const auto& c : cases)
        ExpectAppearance(c.body, c.expect);
}

// The validator's and the content extractor's appearance services now build every markup
// kind.
TEST(MarkupAppearance, EveryMarkupClassAnswers) {
    SMarkup doc(MarkupPdf({"/Subtype /Square /Rect [0 0 10 10] /C [0]", "/Subtype /Ink /Rect [0 0 10 10] /C [0] /InkList [[1 1 9 9]]",
                           "/Subtype /Popup /Rect [0 0 10 10]"}));
    EXPECT_TRUE(doc.Build(0));
    EXPECT_TRUE(doc.Build(1));
    // A popup has no appearance of its own, so building one reports false.
    EXPECT_FALSE(doc.Build(2));
}

} // namespace

namespace {

// A text note keeps NoRotate (F 28 when the dictionary gives none): its icon, built by the
// validator's generation service for the dictionary alone, is placed by the placement
// service turned against the page (the dictionary keeps P), while a square without the flag
// is placed upright with the page.
TEST(IconAppearance, NoRotateNotePlacement) {
    SMarkup doc(MarkupPdf({"/Subtype /Text /Name /Comment /Rect [100 700 120 718]", "/Subtype /Square /F 4 /C [0] /Rect [200 700 220 718]"}, 90));
    // Objects 4 and 5 are the note and the square; the services are given the dictionaries and no
    // annotation object.
    ASSERT_TRUE(PDF::GenerateAppearance(doc.Object(4).Get()));
    ASSERT_TRUE(PDF::GenerateAppearance(doc.Object(5).Get()));
    EXPECT_EQ(doc.Object(4)["P"]->GetObjNumber(), 3);
    // The body has no F. The default 28 is 4 + 8 + 16, and the 16 is NoRotate.
    EXPECT_NE(doc.Object(4)["F"]->GetIntegerValue() & PDF::eAnnotFlagNoRotate, 0);
    double turned[6], upright[6];
    PDF::GetAppearancePlacement(doc.Object(4).Get(), doc.Object(4)["AP"]["N"].Get(), turned);
    PDF::GetAppearancePlacement(doc.Object(5).Get(), doc.Object(5)["AP"]["N"].Get(), upright);
    EXPECT_NEAR(turned[0], 0, 1e-9);
    // The first two matrix numbers are the cosine and sine of the turn: 0 and plus or minus 1 for
    // a quarter turn. The absolute value leaves the direction open.
    EXPECT_NEAR(std::fabs(turned[1]), 1, 1e-9);
    EXPECT_NEAR(upright[0], 1, 1e-9);
    EXPECT_NEAR(upright[1], 0, 1e-9);
}

// A free text on a page builds its appearance again for a new rectangle; one on no page
// only stores it.
TEST(SetRect, FreeTextRebuildsOnAPage) {
    SMarkup doc(MarkupPdf({"/Subtype /FreeText /Rect [0 0 100 40] /Contents (x) /DA (/Helv 12 Tf 0 g)"}));
    EXPECT_TRUE(doc.Annotation(0)->SetRect(BSE::CRect(0, 0, 120, 50)));
    EXPECT_EQ(ArrayText(doc.Form()["BBox"]), "0 0 120 50");
    BSE::CObjectPtr<PDF::CAnnotationModel> loose(PDF::CAnnotationModel::Create("FreeText"));
    // Storing the rectangle is enough for success; on no page there is nothing to build for.
    EXPECT_TRUE(loose->SetRect(BSE::CRect(0, 0, 10, 10)));
    EXPECT_TRUE(loose->GetAppearance(0, nullptr).IsNull());
}

} // namespace

namespace {

// Documents that claim PDF/A-1 get no transparency: no opacity wrapper around shapes, ink
// and icons, no CA and ca states in text markup.
TEST(MarkupAppearance, NoTransparencyInPDFA1) {
    for (int nCompliance : {0x1701, 0x1401}) {
        SMarkup doc(MarkupPdf({"/Subtype /Square /Rect [0 0 10 10] /C [0] /CA 0.5", "/Subtype /Ink /Rect [0 0 10 10] /C [0] /CA 0.5 /InkList [[1 1 9 9]]",
                               "/Subtype /Text /Rect [0 0 18 20] /CA 0.5",
                               "/Subtype /Underline /Rect [0 0 10 10] /C [0] /CA 0.5 /QuadPoints [0 10 10 10 0 0 10 0]"}));
        doc.m_pDocument->SetCompliance(nCompliance);
        const bool bPDFA1 = nCompliance == 0x1401;
        // The first three kinds show their opacity through the wrapper form, so its presence is
        // the sign to look for. The underline at index 3 carries its opacity in its own states and
        // is checked separately.
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(doc.Build(i)) << i;
            EXPECT_EQ(doc.Form(i)["Resources"]["XObject"]["MWFOForm"].IsNull(), bPDFA1) << i << " " << nCompliance;
        }
        ASSERT_TRUE(doc.Build(3));
        EXPECT_EQ(doc.Form(3)["Resources"]["ExtGState"].IsNull(), bPDFA1) << nCompliance;
    }
}

} // namespace
