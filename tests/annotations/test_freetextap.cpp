// Free-text appearances: the box turned against the page's rotation, opacity outside PDF/A-1,
// the text colour, and rich text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../pdf/creator/creator_test_util.h"
#include "annot_doc_util.h"

namespace {

// Joins the numbers with single spaces so that an array compares as text, for example "0 0 180
// 40". %g drops trailing zeros, but prints a negative zero as "-0", which would not match "0". A
// null object gives an empty string, so a missing entry fails the comparison without being
// dereferenced.
std::string Numbers(const PDF::CObjectPtr& a) {
    std::string s;
    for (int i = 0; !a.IsNull() && i < a->GetSize(); ++i) {
        char b[32];
        std::snprintf(b, sizeof b, "%s%g", i ? " " : "", a[i]->GetRealValue());
        s += b;
    }
    return s;
}

// One free-text annotation on a page with that rotation.
std::string FreeTextPdf(int nRotate, const std::string& annotation) {
    return readertest::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Rotate " + std::to_string(nRotate) +
                                    " /Annots [4 0 R] >>",
                                "<< /Type /Annot /Subtype /FreeText /P 3 0 R " + annotation + " >>"});
}

// Opens the PDF and works on the first annotation. Form() asks for the appearance anew on each
// call, so it shows the state after the latest CreateAppearance and is null when there is none.
struct SFreeText : annottest::SAnnotated {
    explicit SFreeText(const std::string& pdf) : SAnnotated(pdf) {}
    PDF::CAnnotationModel* Annot() { return Annotation(0); }
    PDF::CObjectPtr Form() { return Annot()->GetAppearance(0, nullptr); }
    std::string Content() {
        PDF::CObjectPtr p = Form();
        return p.IsNull() ? std::string("<none>") : creatortest::Decoded(p.Get());
    }
};

TEST(FreeTextAppearance, RotationGivesBBoxAndMatrix) {
    // The box is 200 by 50, and /RD takes 10 off left and right and 5 off top and bottom, leaving
    // 180 by 40. At 90 and 270 the BBox swaps its sides and the matrix turns it back: at 90 a
    // point (x, y) goes to (180 - y, x), so 40 by 180 lands on 180 by 40 again. The offsets 180
    // and 40 move the turned box back to start at 0 0.
    const struct {
        int rotate;
        const char* bbox;
        const char* matrix;
    } cases[] = {{0, "0 0 180 40", "1 0 0 1 0 0"},
                 {90, "0 0 40 180", "0 1 -1 0 180 0"},
                 {180, "0 0 180 40", "-1 0 0 -1 180 40"},
                 {270, "0 0 40 180", "0 -1 1 0 0 40"}};
    for (const auto& c : cases) {
        SFreeText doc(FreeTextPdf(c.rotate, "/Rect [100 100 300 150] /RD [10 5 10 5] /Contents (Note) /DA (/Helv 12 Tf 0 0 1 rg)"));
        ASSERT_TRUE(doc.Annot()->CreateAppearance(0, nullptr, true)) << c.rotate;
        EXPECT_EQ(Numbers(doc.Form()["BBox"]), c.bbox) << c.rotate;
        EXPECT_EQ(Numbers(doc.Form()["Matrix"]), c.matrix) << c.rotate;
        const std::string content = doc.Content();
        EXPECT_NE(content.find("(Note) Tj"), std::string::npos) << content;
        EXPECT_NE(content.find("/Tx BMC"), std::string::npos);
        EXPECT_NE(content.find("0 0 1 rg"), std::string::npos) << content;
    }
}

// The DA parsed for drawing is written back composed from its parts.
TEST(FreeTextAppearance, StoredDefaultAppearanceIsComposed) {
    // The colour comes last in this /DA but first in the stored one, so the match proves that the
    // string was rebuilt and not copied through.
    SFreeText doc(FreeTextPdf(0, "/Rect [0 0 100 40] /Contents (x) /DA (/Helv 12 Tf 0 g)"));
    ASSERT_TRUE(doc.Annot()->CreateAppearance(0, nullptr, true));
    // Store writes the model into the annotation's dictionary, which is where the new /DA and the
    // normal appearance are then looked for.
    PDF::CObject* pDictionary = doc.Annot()->Store(doc.m_pDocument.get());
    ASSERT_NE(pDictionary, nullptr);
    PDF::CObjectPtr pDA = (*pDictionary)["DA"];
    ASSERT_FALSE(pDA.IsNull());
    EXPECT_TRUE(pDA->GetStringValue() == PDF::CString("0 g /Helv 12 Tf"));
    EXPECT_FALSE((*pDictionary)["AP"]["N"].IsNull());
}

TEST(FreeTextAppearance, EmptyRectRemovesTheAppearance) {
    SFreeText doc(FreeTextPdf(0, "/Rect [0 0 0 0] /Contents (x) /AP << /N 5 0 R >>") );
    // A box without area counts as success: the call returns true although it leaves no
    // appearance.
    EXPECT_TRUE(doc.Annot()->CreateAppearance(0, nullptr, true));
    EXPECT_TRUE(doc.Form().IsNull());
}

TEST(FreeTextAppearance, ColourWithoutColourOperatorIsBlack) {
    // With no colour operator in /DA, /C has to be used for the background alone. Border and text
    // must both fall back to black.
    SFreeText doc(FreeTextPdf(0, "/Rect [0 0 100 40] /Contents (Dark) /DA (/Helv 12 Tf) /C [1 1 0] /Border [0 0 1]"));
    ASSERT_TRUE(doc.Annot()->CreateAppearance(0, nullptr, true));
    const std::string content = doc.Content();
    EXPECT_NE(content.find("1 1 0 rg"), std::string::npos) << content;
    // The searches are case-sensitive: "0 G" is the stroke colour of the border and "0 g" the fill
    // colour of the text. The yellow fill "1 1 0 rg" cannot pass for "0 g", because an r stands
    // between. The B operator fills and strokes the box in one step.
    EXPECT_NE(content.find("0 G"), std::string::npos) << content;
    EXPECT_EQ(content.find("1 G"), std::string::npos) << content;
    EXPECT_NE(content.find("0 g"), std::string::npos) << content;
    EXPECT_NE(content.find("\nB\n"), std::string::npos) << content;
}

TEST(FreeTextAppearance, OpacityOnlyOutsidePDFA1) {
    for (int nCompliance : {0x1701, 0x1401}) {
        SFreeText doc(FreeTextPdf(0, "/Rect [0 0 100 40] /Contents (Glass) /DA (0 g /Helv 10 Tf) /C [0.5] /CA 0.5"));
        doc.m_pDocument->SetCompliance(nCompliance);
        ASSERT_TRUE(doc.Annot()->CreateAppearance(0, nullptr, true));
        PDF::CObjectPtr pStates = doc.Form()["Resources"]["ExtGState"];
        // PDF/A-1 does not allow transparency, so for this level the /CA 0.5 must leave neither a
        // graphics state resource nor a gs operator in the content.
        if (nCompliance == 0x1401) {
            EXPECT_TRUE(pStates.IsNull());
            EXPECT_EQ(doc.Content().find(" gs"), std::string::npos);
            continue;
        }
        ASSERT_FALSE(pStates.IsNull());
        bool bHalf = false, bOne = false;
        for (int i = 0; i < 4; ++i) {
            PDF::CObjectPtr p = pStates[("GS" + std::to_string(i)).c_str()];
            if (p.IsNull())
                p = pStates[("R" + std::to_string(i)).c_str()];
            if (!p.IsNull() && !p["ca"].IsNull())
                (p["ca"]->GetRealValue() == 0.5 ? bHalf : bOne) = true;
        }
        const std::string content = doc.Content();
        EXPECT_NE(content.find(" gs"), std::string::npos) << content;
        // The box is drawn at 0.5, the text after it at 1.
        const size_t box = content.find("re\nB"), text = content.find("(Glass) Tj");
        ASSERT_NE(box, std::string::npos) << content;
        ASSERT_NE(text, std::string::npos);
        // The search resumes one character past the first gs to find the second. That one must lie
        // between the box and the text; after the text it would be too late, and the note would be
        // drawn half transparent.
        const size_t second = content.find(" gs", content.find(" gs") + 1);
        EXPECT_TRUE(second != std::string::npos && second > box && second < text) << content;
    }
}

TEST(FreeTextAppearance, RichText) {
    // /RC takes the place of /Contents, so "plain" must not be drawn. The bold part needs a font
    // of its own and is therefore shown by a second Tj.
    SFreeText doc(FreeTextPdf(0, "/Rect [0 0 200 60] /Contents (plain) /DA (/Helv 12 Tf 0 g) "
                                 "/RC (<body><p>Rich <b>bold</b></p></body>) /DS (font: 10pt Times)"));
    ASSERT_TRUE(doc.Annot()->CreateAppearance(0, nullptr, true));
    const std::string content = doc.Content();
    EXPECT_NE(content.find("(Rich ) Tj"), std::string::npos) << content;
    EXPECT_NE(content.find("(bold) Tj"), std::string::npos) << content;
    EXPECT_EQ(content.find("plain"), std::string::npos);
    PDF::CObjectPtr pFonts = doc.Form()["Resources"]["Font"];
    ASSERT_FALSE(pFonts.IsNull());
    std::string names;
    // The fonts are looked up under several resource names and collected, so the test does not
    // depend on which number a font gets. Times comes from /DS and not from the Helv in /DA.
    for (const char* sz : {"F0", "F1", "F2", "F3"})
        if (!pFonts[sz].IsNull())
            names += std::string(pFonts[sz]["BaseFont"]->GetName()) + " ";
    EXPECT_NE(names.find("Times-Roman"), std::string::npos) << names;
    EXPECT_NE(names.find("Times-Bold"), std::string::npos) << names;
    // Rich text that does not parse stores nothing; an ignored style makes the result false.
    SFreeText bad(FreeTextPdf(0, "/Rect [0 0 200 60] /RC (<body><p>open</body>)"));
    EXPECT_FALSE(bad.Annot()->CreateAppearance(0, nullptr, true));
    EXPECT_TRUE(bad.Form().IsNull());
    SFreeText warned(FreeTextPdf(0, "/Rect [0 0 200 60] /RC (<body style=\"bogus:1\">w</body>)"));
    EXPECT_FALSE(warned.Annot()->CreateAppearance(0, nullptr, true));
    EXPECT_FALSE(warned.Form().IsNull());
}

// The lines of plain text run from twice the border width off the box edges: "AB CD" (30.56
// wide at Helv 10) stays on one line in a borderless box 32 wide, and breaks at its space
// when a border of 1 leaves 28.
TEST(FreeTextAppearance, LineMarginIsTwiceTheBorder) {
    // The width follows from the Helvetica widths 667, 667, 278, 722 and 722, which sum to 3056
    // thousandths, or 30.56 at size 10. With a border of 1 the margin is 2 on each side, so 32
    // becomes 28 and the first line starts at x 2.
    const struct {
        const char* border;
        double x;
        const char* lines;
    } cases[] = {{"/Border [0 0 0]", 0, "(AB CD) Tj"}, {"/Border [0 0 1]", 2, "(AB) Tj (CD) Tj"}};
    for (const auto& c : cases) {
        SFreeText doc(FreeTextPdf(0, std::string("/Rect [100 100 132 140] /Contents (AB CD) /DA (/Helv 10 Tf 0 g) ") + c.border));
        ASSERT_TRUE(doc.Annot()->CreateAppearance(0, nullptr, true)) << c.border;
        const std::string content = doc.Content();
        std::string shown;
        // Cuts out each piece from its opening bracket up to and including " Tj" and joins the
        // pieces with spaces. Two lines thus read "(AB) Tj (CD) Tj", whatever positioning
        // operators stand between them.
        for (size_t at = content.find('('); at != std::string::npos; at = content.find('(', at + 1))
            shown += (shown.empty() ? "" : " ") + content.substr(at, content.find(" Tj", at) + 3 - at);
        EXPECT_EQ(shown, c.lines) << content;
        double x = -1, y = 0;
        const size_t td = content.find(" Td");
        ASSERT_NE(td, std::string::npos) << content;
        // Goes back from the first Td to the start of its line, where its two operands stand. If
        // there is no earlier newline, rfind gives npos, and adding 1 wraps to 0, the start of the
        // content.
        const size_t start = content.rfind('\n', td);
        ASSERT_EQ(std::sscanf(content.c_str() + start + 1, "%lf %lf", &x, &y), 2) << content;
        EXPECT_NEAR(x, c.x, 1e-6) << content;
    }
}

} // namespace
