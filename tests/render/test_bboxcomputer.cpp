// Content measuring: the computers' save stack (refused saves paired), content with only clipping
// paths, text boxes in both writing modes and with no horizontal scaling, the measuring slots
// installed by the painting side, the glyph shape of d0 and d1 procedures, and the path
// adapter.
#include <gtest/gtest.h>

#include "../base/trace_capture.h"
#include "paint_test_util.h"
#include "pdf/objects/pdffile.h"
#include "render/bboxcomputer.h"

namespace {

using BSE::CRect;

// Everything one measurement needs, kept alive together. The renderer document takes raw pointers
// to the opened PDF and to the parameters, so both are declared before it: members are destroyed
// in reverse order, and the document must go first.
struct SMeasured {
    doctest::SOpened m_doc;
    PDF::CImageRendererParams m_params;
    std::unique_ptr<PDF::CImageRendererDocument> m_pDocument;

    SMeasured(const std::string& content, const std::string& resources, const std::vector<std::string>& extra = {})
        : m_doc(contenttest::PagePdf(content, resources, extra)) {
        m_pDocument.reset(new PDF::CImageRendererDocument(m_doc.m_pDocument.get(), &m_params));
    }
    // Runs page 1's content and resources through the given computer, which keeps the resulting
    // box. The caller makes a new computer for each case, since a reused one would bring its
    // earlier state along.
    bool Measure(PDF::CBBoxComputer& c) {
        PDF::CPage page = m_doc->GetPage(1);
        BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
        return c.Measure(pContents.Get(), page.GetResourcesDict().Get());
    }
};

// The stack holds entries 0 to 99. Of 101 saves the first 99 reach the top entry and the last two
// are only counted, so that their restores can be matched later without popping a real state.
TEST(BBoxComputer, StackPairsRefusedSaves) {
    PDF::CBBoxComputer c(nullptr);
    pdfa_test::CTraceCapture trace;
    c.RestoreState(); // at entry 0
    EXPECT_TRUE(trace.Has("E", "PDF Renderer", "Renderer GS Stack underflow."));
    for (int i = 0; i < 101; ++i)
        c.SaveState();
    EXPECT_EQ(c.GetTopIndex(), 99);
    EXPECT_EQ(c.GetRefusedSaves(), 2);
    EXPECT_TRUE(trace.Has("E", "PDF Renderer", "Renderer GS Stack overflow."));
    // Concatenated after the refused saves, so the scale lands in entry 99 itself. It has to
    // survive the next two restores, which only use up the refused count; the third one pops to
    // entry 98, where the scale is still 1.
    c.ConcatMatrix(BSE::CTransformMatrix(2, 0, 0, 2, 0, 0));
    c.RestoreState();
    c.RestoreState();
    EXPECT_EQ(c.GetTopIndex(), 99); // the refused saves' restores do nothing
    EXPECT_EQ(c.GetTop().m_matrix.a, 2);
    c.RestoreState();
    EXPECT_EQ(c.GetTopIndex(), 98);
    EXPECT_EQ(c.GetTop().m_matrix.a, 1);
}

// A path that only clips leaves the box empty, and so does a fill while no measuring slots are
// installed. The last block shows both kinds of path in one content stream with the slots in
// place.
TEST(BBoxComputer, MeasuringSlotsAndClippingOnly) {
    {
        SMeasured m("10 10 20 20 re W n", "");
        PDF::CBBoxComputer c(m.m_pDocument.get());
        EXPECT_TRUE(m.Measure(c));
        EXPECT_TRUE(c.IsEmpty());
    }
    {
        // Without measuring slots nothing is measured.
        painttest::SNoMeasuring none;
        SMeasured m("10 10 20 20 re f", "");
        PDF::CBBoxComputer c(m.m_pDocument.get());
        EXPECT_TRUE(m.Measure(c));
        EXPECT_TRUE(c.IsEmpty());
    }
    // Declared outside the blocks, after the one holding the opposite guard has closed, so that
    // the two never overlap.
    painttest::SMeasuring measuring;
    {
        // The fill spans 10 to 30 and the CTM doubles it to 20 to 60, which gives the upper
        // corner. The stroke after Q starts at 5 in unscaled space and gives the lower corner,
        // with no widening by the line width here. The clip path at 1 1 must not count, or the
        // lower corner would be 1.
        SMeasured m("q 2 0 0 2 0 0 cm 10 10 20 20 re f Q 1 1 m 2 2 l W n 5 5 m 6 6 l S", "");
        PDF::CBBoxComputer c(m.m_pDocument.get());
        EXPECT_TRUE(m.Measure(c));
        EXPECT_EQ(c.m_box.x1, 5);
        EXPECT_EQ(c.m_box.y1, 5);
        EXPECT_EQ(c.m_box.x2, 60);
        EXPECT_EQ(c.m_box.y2, 60);
    }
}

// The object numbers tie this string to the order of the list below: extra objects are numbered
// from 6, so F1 is the first entry, V the second and V's descendant font the third. A new font
// belongs at the end.
const std::string kFont = "/Font << /F1 6 0 R /V 7 0 R >>";
const std::vector<std::string> kFonts = {
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 66 /Widths [500 300] >>",
    "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-V /DescendantFonts [8 0 R] >>",
    "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
    "/Supplement 0 >> /DW 1000 /DW2 [880 -1000] >>"};

// Along the baseline a box covers the advance; across it, the font size on both sides. F1 at size
// 10 advances 5 for A and 3 for B, hence 10 to 18, and 20 ± 10 in height. With 2 Tc and 50 Tz the
// advance is (5 + 2 + 10 + 3 + 2) / 2 = 11, hence 21, and the height margin halves to 5 too. In
// vertical mode two glyphs of 10 run down from 60 to 40, with 10 to each side of x = 50.
TEST(BBoxComputer, TextBoxes) {
    struct SCase {
        const char* m_szName;
        std::string m_content;
        bool m_bEmpty;
        CRect m_box;
    } cases[] = {
        {"horizontal", "BT /F1 10 Tf 1 0 0 1 10 20 Tm (AB) Tj ET", false, {10, 10, 18, 30}},
        {"horizontal with spacing and scaling", "BT /F1 10 Tf 2 Tc 50 Tz 1 0 0 1 10 20 Tm [(A) -1000 (B)] TJ ET",
         false, {10, 15, 21, 25}},
        {"no horizontal scaling", "BT /F1 10 Tf 0 Tz 1 0 0 1 10 20 Tm (AB) Tj ET", true, {}},
        {"no font", "BT 1 0 0 1 10 20 Tm (AB) Tj ET", true, {}},
        {"vertical", "BT /V 10 Tf 1 0 0 1 50 60 Tm <00010002> Tj ET", false, {40, 40, 60, 60}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        SMeasured m(c.m_content, kFont, kFonts);
        PDF::CBBoxComputer computer(m.m_pDocument.get());
        EXPECT_TRUE(m.Measure(computer));
        EXPECT_EQ(computer.IsEmpty(), c.m_bEmpty);
        // An empty computer still holds its inverted start box, so there are no coordinates to
        // compare.
        if (c.m_bEmpty)
            continue;
        EXPECT_NEAR(computer.m_box.x1, c.m_box.x1, 1e-9);
        EXPECT_NEAR(computer.m_box.y1, c.m_box.y1, 1e-9);
        EXPECT_NEAR(computer.m_box.x2, c.m_box.x2, 1e-9);
        EXPECT_NEAR(computer.m_box.y2, c.m_box.y2, 1e-9);
    }
}

// How the box is chosen: after d1, a measured path wins over the declared box, so 10 to 110
// replaces 0 0 500 700. Text or a shading brings the declared box back, even when a path is
// painted as well, and so does content with nothing to measure. Only d1 reports a shape; d0 gives
// its width and the measured box.
TEST(BBoxComputer, GlyphShape) {
    painttest::SMeasuring measuring;
    struct SCase {
        const char* m_szName;
        std::string m_procedure;
        bool m_bHasShape;
        CRect m_box;
        double m_dWidth;
    } cases[] = {
        {"d1 with a path", "600 0 0 0 500 700 d1 10 10 100 100 re f", true, {10, 10, 110, 110}, 600},
        {"d1 with only a shading", "600 0 -5 -6 500 700 d1 /S sh", true, {-5, -6, 500, 700}, 600},
        {"d1 with text", "600 0 1 2 3 4 d1 BT /F1 10 Tf (A) Tj ET 0 0 50 50 re f", true, {1, 2, 3, 4}, 600},
        {"d1 with nothing measurable", "600 0 1 2 3 4 d1 0 0 5 5 re W n", true, {1, 2, 3, 4}, 600},
        {"d0", "700 0 d0 10 10 100 100 re f", false, {10, 10, 110, 110}, 700},
        {"no d0 or d1, nothing painted", "0 0 5 5 re W n", false, PDF::CBBoxComputer::EmptyBox(), 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        SMeasured m(c.m_procedure, kFont + " /Shading << /S << /ShadingType 2 >> >>", kFonts);
        PDF::CType3ShapeComputer computer(m.m_pDocument.get());
        EXPECT_TRUE(m.Measure(computer));
        CRect box;
        double dWidth = 0;
        // Starts as the opposite of the expected value, so the check fails if GetGlyphShape leaves
        // the flag unwritten.
        bool bHasShape = !c.m_bHasShape;
        PDF::CPage page = m.m_doc->GetPage(1);
        BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
        // Asked of the same computer after Measure, because the answer depends on what was met
        // while the procedure ran.
        computer.GetGlyphShape(box, dWidth, bHasShape, pContents.Get());
        EXPECT_EQ(bHasShape, c.m_bHasShape);
        EXPECT_EQ(dWidth, c.m_dWidth);
        EXPECT_EQ(box.x1, c.m_box.x1);
        EXPECT_EQ(box.y1, c.m_box.y1);
        EXPECT_EQ(box.x2, c.m_box.x2);
        EXPECT_EQ(box.y2, c.m_box.y2);
    }
}

TEST(BBoxComputer, PathAdapter) {
    BSE::CPath empty;
    PDF::CPathVertexSourceAdapter a(empty);
    // Recognisable values, to show that a failed GetVertex does not write to its argument.
    BSE::CVertex v(7, 8, 1);
    EXPECT_FALSE(a.GetVertex(v));
    EXPECT_EQ(v.x, 7); // left alone

    BSE::CPath path;
    path.MoveTo(1, 2);
    path.Bezier3To(3, 4, 5, 6, 7, 8);
    path.ClosePath();
    PDF::CPathVertexSourceAdapter b(path);
    std::vector<BSE::CVertex> seen;
    while (b.GetVertex(v))
        seen.push_back(v);
    // One move and the three points of the curve. ClosePath adds no vertex of its own; it sets the
    // closing bit on the last one.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].GetKind(), BSE::CVertex::eCubic);
    EXPECT_TRUE(seen[3].IsClosing());
    b.Rewind();
    ASSERT_TRUE(b.GetVertex(v));
    EXPECT_EQ(v.x, 1);
    // The path box counts the control points.
    CRect r;
    // The matrix maps y to 10 - y, so the path's 2 and 8 swap places. The box must still come out
    // with y1 below y2.
    PDF::CBBoxComputer::GetPathBox(r, path, BSE::CTransformMatrix(1, 0, 0, -1, 0, 10));
    EXPECT_EQ(r.x1, 1);
    EXPECT_EQ(r.x2, 7);
    EXPECT_EQ(r.y1, 2);
    EXPECT_EQ(r.y2, 8);
    // The box still holds the previous result here, so a zero shows that an empty path overwrites
    // it.
    PDF::CBBoxComputer::GetPathBox(r, empty, BSE::CTransformMatrix());
    EXPECT_EQ(r.x2, 0);
}

} // namespace

namespace {

// A stroke grows by its full width on each side, not by half of it, and by at least 1: width 2
// gives -2 to 12, width 0 gives -1 to 11. The image's unit square under its matrix ends at 20 + 5
// and 10 + 6. The form's content is 500 wide, so a box ending at 110 proves that only its BBox was
// used.
TEST(BBoxComputer, PathsImagesAndFormsAreMeasured) {
    struct SCase {
        const char* m_szName;
        std::string m_content;
        std::string m_resources;
        std::vector<std::string> m_extra;
        CRect m_box;
    } cases[] = {
        {"a stroked line of width 2 grows by 2", "2 w 0 0 m 10 0 l S", "", {}, {-2, -2, 12, 2}},
        {"a thin stroke grows by the device pixel", "0 w 0 0 m 10 0 l S", "", {}, {-1, -1, 11, 1}},
        {"a filled line of no height gets a pixel", "0 0 m 10 0 l f", "", {}, {0, 0, 10, 1}},
        {"a filled rectangle under the CTM", "q 2 0 0 3 1 1 cm 0 0 10 10 re f Q", "", {}, {1, 1, 21, 31}},
        {"an image is its unit square", "q 20 0 0 10 5 6 cm /Im Do Q", "/XObject << /Im 6 0 R >>",
         {contenttest::Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8",
                              "A")},
         {5, 6, 25, 16}},
        {"a form is its BBox under its matrix, content not visited", "/Fm Do", "/XObject << /Fm 6 0 R >>",
         {contenttest::Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [1 0 0 1 100 0]",
                              "0 0 500 500 re f")},
         {100, 0, 110, 10}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        SMeasured m(c.m_content, c.m_resources, c.m_extra);
        PDF::CBBoxComputer computer(m.m_pDocument.get());
        EXPECT_TRUE(m.Measure(computer));
        EXPECT_NEAR(computer.m_box.x1, c.m_box.x1, 1e-9);
        EXPECT_NEAR(computer.m_box.y1, c.m_box.y1, 1e-9);
        EXPECT_NEAR(computer.m_box.x2, c.m_box.x2, 1e-9);
        EXPECT_NEAR(computer.m_box.y2, c.m_box.y2, 1e-9);
    }
    // An empty page keeps the empty box.
    SMeasured m("", "");
    PDF::CBBoxComputer computer(m.m_pDocument.get());
    EXPECT_TRUE(m.Measure(computer));
    // The minimum lies above the maximum, a state no measured content can leave behind.
    EXPECT_EQ(computer.m_box.x1, 999999);
    EXPECT_EQ(computer.m_box.y1, 999999);
    EXPECT_EQ(computer.m_box.x2, -999999);
    EXPECT_EQ(computer.m_box.y2, -999999);
}

} // namespace
