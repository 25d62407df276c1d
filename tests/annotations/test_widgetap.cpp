// Widget appearances in process: the frame's refusals and doubtful cases, the default DA,
// list-box selection and the button kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "../pdf/creator/creator_test_util.h"
#include "annot_doc_util.h"
#include "pdf/content/contentextractor.h"
#include "validator/annotservices.h"

namespace {

using annottest::AnnotatedPdf;
using annottest::SAnnotated;

std::string Content(PDF::CAnnotationModel* p, int nKind = 0, const char* szState = nullptr) {
    PDF::CObjectPtr pStream = p->GetAppearance(nKind, szState);
    return pStream.IsNull() ? std::string("<none>") : creatortest::Decoded(pStream.Get());
}

// Widgets below without a DA of their own fall back to this one. Its font size of 12 also enters
// the row heights in ListBoxSelection, so changing it moves the rectangles expected there.
const std::string kForm = "/AcroForm << /Fields [] /DA (/Helv 12 Tf 0 g) >>";

TEST(WidgetAppearance, ResultsByCase) {
    // The Ff numbers are sums of PDF field flags: 16781312 is 16777216 (comb) plus 4096
    // (multiline), a pair that is refused. Rows that expect the clip operators and name BT as
    // absent describe a widget that is clipped but gets no text object.
    const struct {
        const char* widget;
        // The answer and the stored stream are checked apart, because a doubtful widget is drawn
        // and still answers false. The result alone cannot tell that case from a refusal.
        bool result;
        bool stored;
        const char* contains; // in the content when stored
        const char* absent;
    } cases[] = {
        // Doubtful: drawn and stored, answered false.
        {"/FT /Ch /Ff 2097152 /Opt [(a) (b)] /V (b)", false, true, "0.6 0.757 0.855 rg", nullptr},
        {"/FT /Ch /Ff 131072 /V (a) /AA << /F << /S /JavaScript /JS (AFNumber_Format\\(0,0,0,0,\"\",true\\)) >> >>", false, true, "(a) Tj", nullptr},
        {"/FT /Ch /Opt [(a) (b)] /V (a) /AA << /F << /S /JavaScript /JS (AFNumber_Format\\(0,0,0,0,\"\",true\\)) >> >>", false, true, "(a) Tj", nullptr},
        {"/FT /Tx /V (abc) /AA << /F << /S /JavaScript /JS (AFSpecial_Format\\(1\\)) >> >>", false, true, "(abc) Tj", nullptr},
        // Refused: nothing stored.
        {"/FT /Tx /Ff 16781312 /V (abc)", false, false, nullptr, nullptr},
        {"/FT /Tx /Ff 33554432 /DS (font: 12pt Helvetica) /V (abc)", false, false, nullptr, nullptr},
        {"/Subtype /Widget", false, false, nullptr, nullptr},
        // Plain cases.
        {"/FT /Tx /V ()", true, true, "re\nW\nn", "BT"},
        {"/FT /Tx /V (x) /Ff 16777216 /MaxLen 4 /DA (/Helv 0 Tf 0 g)", true, true, "(x) Tj", nullptr},
        {"/FT /Tx /V (-5) /AA << /F << /S /JavaScript /JS (AFNumber_Format\\(1, 0, 1, 0, \"\", true\\);\\nrest) >> >>", true, true, "1 0 0 rg", nullptr},
        {"/FT /Ch /Opt [(a) (b) (c) (d) (e) (f) (g) (h)] /I [7] /V (b)", true, true, "re\nf", nullptr},
        {"/FT /Ch /V (b)", true, true, "re\nW\nn", "BT"},
        {"/FT /Btn /Ff 65536", true, true, "re\nW\nn", "BT"},
        {"/FT /Btn /Ff 65536 /MK << /CA (Go) >>", true, true, "(Go) Tj", "BMC"},
    };
    for (const auto& c : cases) {
        std::string widget = c.widget;
        // The row without FT spells out its Subtype itself; a second one would give that
        // dictionary a duplicate key.
        if (widget.find("/Subtype") == std::string::npos)
            widget = "/Subtype /Widget " + widget;
        // Each row gets its own document, so an appearance or an AcroForm change made for one
        // widget cannot affect the next.
        SAnnotated doc(AnnotatedPdf({"<< " + widget + " /Rect [0 0 100 60] >>"}, {}, kForm));
        PDF::CAnnotationModel* p = doc.Annotation(0);
        // This must be fatal because p is dereferenced next. The later checks only record a
        // failure, so one bad row does not hide the others.
        ASSERT_NE(p, nullptr) << c.widget;
        EXPECT_EQ(p->CreateAppearance(0, nullptr, true), c.result) << c.widget;
        const std::string content = Content(p);
        EXPECT_EQ(content != "<none>", c.stored) << c.widget;
        // Refused rows hold null in both text columns, and a stored row may leave either one null
        // when there is nothing to look for.
        if (c.stored && c.contains != nullptr)
            EXPECT_NE(content.find(c.contains), std::string::npos) << c.widget << "\n" << content;
        if (c.stored && c.absent != nullptr)
            EXPECT_EQ(content.find(c.absent), std::string::npos) << c.widget << "\n" << content;
    }
}

TEST(WidgetAppearance, ListBoxSelection) {
    // I holds 7 while only some rows are visible: I is ignored and V selects "b" (row 1).
    SAnnotated doc(AnnotatedPdf({"<< /Subtype /Widget /FT /Ch /Rect [0 0 100 60] /Opt [(a) (b) (c) (d) (e) (f) (g) (h)] /I [7] /V (b) >>",
                                 "<< /Subtype /Widget /FT /Ch /Rect [0 0 100 60] /Opt [(a) (b) (c)] /I [2 0] /V (b) >>"},
                                {}, kForm));
    ASSERT_TRUE(doc.Annotation(0)->CreateAppearance(0, nullptr, true));
    // One row is 1.156 times the font size high: 13.872 points for the 12 from kForm. Inside the
    // border about 58 points remain, so only four of the eight rows fit and row 7 cannot be seen.
    const double lh = 1.156 * 12;
    char expected[64];
    // Row k has its lower edge at 60 - 1 - (k + 1) * lh, counted down from the top inside a border
    // of 1. Row 1 gives 59 - 27.744, so the text is "1 31.256 98", where 98 is the width of 100
    // less the border on both sides.
    std::snprintf(expected, sizeof expected, "1 %g 98", 60 - 1 - 2 * lh);
    const std::string first = Content(doc.Annotation(0));
    EXPECT_NE(first.find(expected), std::string::npos) << first;
    // I selects rows 2 and 0; V is not used.
    ASSERT_TRUE(doc.Annotation(1)->CreateAppearance(0, nullptr, true));
    const std::string second = Content(doc.Annotation(1));
    std::snprintf(expected, sizeof expected, "1 %g 98", 60 - 1 - 3 * lh);
    EXPECT_NE(second.find(expected), std::string::npos) << second;
    std::snprintf(expected, sizeof expected, "1 %g 98", 60 - 1 - 2 * lh);
    // Row 1 must have no highlight, otherwise V would have been added to the rows from I.
    EXPECT_EQ(second.find(expected), std::string::npos) << second;
}

TEST(WidgetAppearance, HiddenAndSignatureLoseTheirAppearance) {
    // The three widgets are objects 4 to 6, which makes the extra stream object 7. Adding a widget
    // to the list shifts that number.
    const std::string ap = "/AP << /N 7 0 R >>";
    SAnnotated doc(AnnotatedPdf({"<< /Subtype /Widget /FT /Tx /F 2 /Rect [0 0 10 10] " + ap + " >>",
                                 "<< /Subtype /Widget /FT /Sig /Rect [0 0 10 10] " + ap + " >>",
                                 "<< /Subtype /Widget /FT /Tx /F 32 /Rect [0 0 10 10] " + ap + " >>"},
                                {annottest::StreamBody("/Subtype /Form /BBox [0 0 10 10]", "")}, kForm));
    for (int i = 0; i < 3; ++i) {
        PDF::CAnnotationModel* p = doc.Annotation(i);
        // The old appearance has to be found first; without this check the last one would also
        // pass for a widget that never had any.
        ASSERT_FALSE(p->GetAppearance(0, nullptr).IsNull());
        // True here means that the work is done although no stream remains. F 2 is the hidden flag
        // and F 32 the no-view flag of PDF.
        EXPECT_TRUE(p->CreateAppearance(0, nullptr, true));
        EXPECT_TRUE(p->GetAppearance(0, nullptr).IsNull());
    }
}

TEST(WidgetAppearance, DefaultAppearanceGoesIntoTheAcroForm) {
    // kForm is left out on purpose: neither the widget nor the AcroForm has a DA, which is the
    // only way to reach the default.
    SAnnotated doc(AnnotatedPdf({"<< /Subtype /Widget /FT /Tx /V (abc) /Rect [0 0 100 20] >>"}, {},
                                "/AcroForm << /Fields [4 0 R] >>"));
    EXPECT_TRUE(doc.Annotation(0)->CreateAppearance(0, nullptr, true));
    PDF::CObjectPtr pForm = doc.m_pDocument->GetCatalog()["AcroForm"];
    ASSERT_FALSE(pForm.IsNull());
    ASSERT_FALSE(pForm["DA"].IsNull());
    // Size 0 in a DA asks for automatic sizing, so the default does not fix a text height.
    EXPECT_TRUE(pForm["DA"]->GetStringValue() == PDF::CString("/Helv 0 Tf 0 g"));
    // The DA names the font only as /Helv. The DR entry is what ties that name to a real font.
    PDF::CObjectPtr pHelv = pForm["DR"]["Font"]["Helv"];
    ASSERT_FALSE(pHelv.IsNull());
    EXPECT_STREQ(pHelv["BaseFont"]->GetName(), "Helvetica");
    EXPECT_NE(Content(doc.Annotation(0)).find("(abc) Tj"), std::string::npos);
}

TEST(WidgetAppearance, Buttons) {
    // Black border and white background. Widgets 1, 3 and 4 go without it.
    const std::string mk = "/MK << /BC [0] /BG [1] >>";
    SAnnotated doc(AnnotatedPdf(
        {"<< /Subtype /Widget /FT /Btn /Rect [0 0 20 20] /AS /Yes " + mk + " /DA (/ZaDb 0 Tf 0 g) >>",
         "<< /Subtype /Widget /FT /Btn /Ff 1 /Rect [0 0 20 20] /AS /Yes >>",
         "<< /Subtype /Widget /FT /Btn /Ff 49152 /Rect [0 0 20 20] /AS /A " + mk + " >>",
         "<< /Subtype /Widget /FT /Btn /Ff 49152 /Rect [0 0 20 20] /AS /A /BS << /W 0 /S /S >> >>",
         "<< /Subtype /Widget /FT /Btn /Rect [0 0 20 20] /AS /Yes /MK << /CA (8) >> >>"},
        {}, kForm));
    PDF::CAnnotationModel* check = doc.Annotation(0);
    // The calls on this widget build on each other: "Yes" is stored first and takes the symbol,
    // which is why "Other" further down gets none. Reordering them changes the outcome.
    EXPECT_TRUE(check->CreateAppearance(0, "Yes", true));
    // In ZapfDingbats the character 4 is the check mark, used here because MK has no CA.
    EXPECT_NE(Content(check, 0, "Yes").find("(4) Tj"), std::string::npos) << Content(check, 0, "Yes");
    EXPECT_TRUE(check->CreateAppearance(0, "Off", true));
    EXPECT_EQ(Content(check, 0, "Off").find("Tj"), std::string::npos);
    // A second on state of the same kind gets no symbol; the rollover kind is refused.
    EXPECT_TRUE(check->CreateAppearance(0, "Other", true));
    EXPECT_EQ(Content(check, 0, "Other").find("Tj"), std::string::npos);
    EXPECT_FALSE(check->CreateAppearance(1, "Yes", true));
    // A refusal must also leave nothing behind under the rollover kind.
    EXPECT_TRUE(check->GetAppearance(1, "Yes").IsNull());
    // Down: the darker background.
    EXPECT_TRUE(check->CreateAppearance(2, "Yes", true));
    // Read-only: nothing to do.
    EXPECT_TRUE(doc.Annotation(1)->CreateAppearance(0, "Yes", true));
    // As with hidden widgets, true does not promise a stream; a caller has to look for it.
    EXPECT_TRUE(doc.Annotation(1)->GetAppearance(0, "Yes").IsNull());
    // Radio: dot in the on state only; no state or rollover refused.
    PDF::CAnnotationModel* radio = doc.Annotation(2);
    EXPECT_TRUE(radio->CreateAppearance(0, "A", true));
    EXPECT_TRUE(radio->CreateAppearance(0, "Off", true));
    const std::string on = Content(radio, 0, "A"), off = Content(radio, 0, "Off");
    // The grey stroke is there in both states, so it cannot tell on from off. The comparison of
    // fills below does that.
    EXPECT_NE(on.find("0.502 G"), std::string::npos) << on;
    EXPECT_NE(off.find("0.502 G"), std::string::npos) << off;
    EXPECT_GT(std::count(on.begin(), on.end(), 'f'), std::count(off.begin(), off.end(), 'f'));
    EXPECT_FALSE(radio->CreateAppearance(0, nullptr, true));
    EXPECT_FALSE(radio->CreateAppearance(1, "A", true));
    // Border width 0, style S: only the dot.
    EXPECT_TRUE(doc.Annotation(3)->CreateAppearance(0, "A", true));
    const std::string dot = Content(doc.Annotation(3), 0, "A");
    // A stroke operator would stand at the start of a line. With width 0 and no MK there is
    // neither border nor background to draw.
    EXPECT_EQ(dot.find("\nS"), std::string::npos) << dot;
    EXPECT_NE(dot.find("f"), std::string::npos) << dot;
    // MK caption 8: the ZapfDingbats cross.
    EXPECT_TRUE(doc.Annotation(4)->CreateAppearance(0, "Yes", true));
    EXPECT_NE(Content(doc.Annotation(4), 0, "Yes").find("(8) Tj"), std::string::npos);
}

TEST(WidgetAppearance, RotationMatrixAndSize) {
    // A null matrix means that the form must have no Matrix entry at all. At 90 and 270 degrees
    // the BBox swaps its sides: a Rect of 100 by 20 gives 20 by 100. The 90 degree matrix takes
    // the corner (20, 100) to (-100, 20), which again spans 100 by 20, and the viewer then moves
    // that box onto the Rect.
    const struct {
        int rotation;
        const char* matrix;
        const char* bbox;
    } cases[] = {{0, nullptr, "0 0 100 20"}, {90, "0 1 -1 0 0 0", "0 0 20 100"}, {180, "-1 0 0 -1 0 0", "0 0 100 20"},
                 {270, "0 -1 1 0 0 0", "0 0 20 100"}};
    for (const auto& c : cases) {
        SAnnotated doc(AnnotatedPdf({"<< /Subtype /Widget /FT /Tx /V (r) /Rect [0 0 100 20] /MK << /R " +
                                     std::to_string(c.rotation) + " >> >>"},
                                    {}, kForm));
        PDF::CAnnotationModel* p = doc.Annotation(0);
        ASSERT_TRUE(p->CreateAppearance(0, nullptr, true));
        PDF::CObjectPtr pForm = p->GetAppearance(0, nullptr);
        PDF::CObjectPtr pMatrix = pForm["Matrix"];
        EXPECT_EQ(pMatrix.IsNull(), c.matrix == nullptr) << c.rotation;
        auto text = [](const PDF::CObjectPtr& a) {
            std::string s;
            for (int i = 0; i < a->GetSize(); ++i) {
                char b[32];
                // %g prints whole reals without decimals, so 100.0 reads "100". A negative zero
                // would print "-0" and fail the comparison.
                std::snprintf(b, sizeof b, "%s%g", i ? " " : "", a[i]->GetRealValue());
                s += b;
            }
            return s;
        };
        if (c.matrix != nullptr)
            EXPECT_EQ(text(pMatrix), c.matrix);
        EXPECT_EQ(text(pForm["BBox"]), c.bbox);
    }
}

// The validator's and the content extractor's hooks build the appearance and store it into the
// annotation dictionary.
TEST(WidgetAppearance, InstalledServicesStoreIntoTheDictionary) {
    SAnnotated doc(AnnotatedPdf({"<< /Subtype /Widget /FT /Tx /V (hook) /Rect [0 0 100 20] >>",
                                 "<< /Subtype /Widget /FT /Tx /V (query) /Rect [0 0 100 20] >>",
                                 "<< /Subtype /Popup /Rect [0 0 100 20] >>"},
                                {}, kForm));
    // Annotations are numbered from object 4 in list order. pSquare holds the pop-up.
    PDF::CObjectPtr pFirst = doc.Object(4), pSecond = doc.Object(5), pSquare = doc.Object(6);
    EXPECT_TRUE(PDF::GenerateAppearance(pFirst.Get()));
    // AP is read through the handle taken before the call, so the hook must have changed this very
    // dictionary.
    ASSERT_FALSE(pFirst["AP"].IsNull());
    EXPECT_NE(creatortest::Decoded(pFirst["AP"]["N"].Get()).find("(hook) Tj"), std::string::npos);
    EXPECT_TRUE(PDF::GetAnnotationQueries().m_pfnCreateAppearance(doc.m_pDocument.get(), pSecond.Get(), nullptr));
    ASSERT_FALSE(pSecond["AP"].IsNull());
    EXPECT_NE(creatortest::Decoded(pSecond["AP"]["N"].Get()).find("(query) Tj"), std::string::npos);
    // Subtypes without a generator (pop-ups) still answer false.
    EXPECT_FALSE(PDF::GenerateAppearance(pSquare.Get()));
}

} // namespace
