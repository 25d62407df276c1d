// The queries of flattening and validation, the services installed into the lower layers,
// and the markup recolouring.
#include <gtest/gtest.h>

#include <string>

#include "annot_doc_util.h"
#include "pdf/content/contentextractor.h"
#include "pdf/objects/streamdata.h"
#include "validator/annotservices.h"

namespace {

using annottest::AnnotatedPdf;
using annottest::SAnnotated;
using annottest::StreamBody;

// Checks IsVisible on models built from just a subtype and a flag value, so no document is needed.
// The flags are the bits of the PDF /F entry: 1 Invisible, 2 Hidden, 4 Print, 32 NoView, 256
// ToggleNoView.
TEST(AnnotationQueries, Visibility) {
    struct SCase {
        const char* m_szSubtype;
        int m_nFlags;
        bool m_bPrint, m_bView;
    };
    // 36 is 32 + 4: printed but not viewed. 288 is 32 + 256: the second bit cancels NoView on
    // screen, but without bit 4 nothing prints. Hidden wins over Print, as 6 shows. With 5, Foo
    // stays hidden both ways and Square shows both ways, because bit 1 acts on unknown subtypes.
    const SCase cases[] = {
        {"Foo", 1, false, false},   {"Foo", 5, false, false},    {"Square", 1, false, true},
        {"Square", 5, true, true},  {"Square", 2, false, false}, {"Square", 6, false, false},
        {"Square", 32, false, false}, {"Square", 36, true, false}, {"Square", 288, false, true},
        {"Square", 256, false, true}, {"Square", 0, false, true}, {"Link", 4, true, true},
    };
    for (const SCase& c : cases) {
        BSE::CObjectPtr<PDF::CAnnotationModel> a(PDF::CAnnotationModel::Create(c.m_szSubtype));
        a->SetFlags(c.m_nFlags);
        EXPECT_EQ(a->IsVisible(true), c.m_bPrint) << c.m_szSubtype << " " << c.m_nFlags;
        EXPECT_EQ(a->IsVisible(false), c.m_bView) << c.m_szSubtype << " " << c.m_nFlags;
    }
}

// The rectangle turns about its upper left corner, here (100, 720), which stays a corner of each
// expected result.
TEST(AnnotationQueries, RotateNoRotateRect) {
    const BSE::CRect r(100, 700, 120, 720);
    struct SCase {
        int m_nRotation;
        int m_nFlags;
        BSE::CRect m_expected;
    };
    // -270 and 450 both reduce to 90, and 360 to 0. An angle that is no multiple of 90, such as
    // 45, leaves the rectangle alone, as does a flag value without bit 16.
    const SCase cases[] = {
        {90, 16, BSE::CRect(100, 720, 120, 740)},  {180, 16, BSE::CRect(80, 720, 100, 740)},
        {270, 16, BSE::CRect(80, 700, 100, 720)},  {0, 16, r},
        {45, 16, r},                               {90, 0, r},
        {-270, 16, BSE::CRect(100, 720, 120, 740)}, {450, 16, BSE::CRect(100, 720, 120, 740)},
        {360, 16, r},
    };
    for (const SCase& c : cases) {
        const BSE::CRect e = PDF::RotateNoRotateRect(r, c.m_nRotation, c.m_nFlags);
        EXPECT_EQ(e.x1, c.m_expected.x1) << c.m_nRotation;
        EXPECT_EQ(e.y1, c.m_expected.y1) << c.m_nRotation;
        EXPECT_EQ(e.x2, c.m_expected.x2) << c.m_nRotation;
        EXPECT_EQ(e.y2, c.m_expected.y2) << c.m_nRotation;
    }
    // A 40 by 20 box turned by 90 stands 20 wide and 40 high.
    const BSE::CRect w = PDF::RotateNoRotateRect(BSE::CRect(0, 0, 40, 20), 90, 16);
    EXPECT_EQ(w.x2 - w.x1, 20);
    EXPECT_EQ(w.y2 - w.y1, 40);
}

// Compares in the order of a PDF matrix array. The tolerance absorbs rounding, and szWhat tells
// the cases apart when one test checks several matrices.
void ExpectMatrix(const BSE::CTransformMatrix& m, const double (&v)[6], const char* szWhat) {
    const double got[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(got[i], v[i], 1e-9) << szWhat << " element " << i;
}

TEST(AnnotationQueries, AppearanceMatrix) {
    // The annotation is object 4 and the streams follow as 5, 6 and 7. Adding an annotation would
    // shift the stream numbers and break the /AP reference.
    SAnnotated doc(AnnotatedPdf({"<< /Subtype /Square /Rect [100 100 140 120] /AP << /N 5 0 R >> >>"},
                                {StreamBody("/BBox [0 0 20 20]", "0 g"), StreamBody("/BBox [0 0 20 10] /Matrix [0 1 -1 0 0 0]", ""),
                                 StreamBody("/BBox [5 5 5 5]", "")}));
    ASSERT_TRUE(doc.m_bOpened);
    // M goes in and comes back combined with the form matrix, so it is set back to identity before
    // each new case. A and e receive the results.
    BSE::CTransformMatrix M(1, 0, 0, 1, 0, 0), A;
    BSE::CRect e;
    PDF::ComputeAppearanceMatrix(M, doc.Object(5).Get(), BSE::CRect(100, 100, 140, 120), 0, 0, A, e);
    // The 20 by 20 box is stretched to 40 by 20, so the scale is 40 / 20 = 2 across and 20 / 20 =
    // 1 up, and the origin moves to (100, 100).
    ExpectMatrix(A, {2, 0, 0, 1, 100, 100}, "BBox 20 by 20");
    // The form's Matrix turns the box first: 10 wide and 20 high on a 40 by 20 Rect.
    M = BSE::CTransformMatrix(1, 0, 0, 1, 0, 0);
    PDF::ComputeAppearanceMatrix(M, doc.Object(6).Get(), BSE::CRect(100, 100, 140, 120), 0, 0, A, e);
    ExpectMatrix(M, {0, 1, -1, 0, 0, 0}, "M after the form matrix");
    // The form matrix sends (x, y) to (-y, x), so the 20 by 10 box covers x from -10 to 0 and y
    // from 0 to 20. The scales are 40 / 10 = 4 and 20 / 20 = 1, and the shift across is 100 + 4 *
    // 10 = 140.
    ExpectMatrix(A, {4, 0, 0, 1, 140, 100}, "turned form");
    // A degenerate box gives a zero scale, not a division by zero.
    M = BSE::CTransformMatrix(1, 0, 0, 1, 0, 0);
    PDF::ComputeAppearanceMatrix(M, doc.Object(7).Get(), BSE::CRect(100, 100, 140, 120), 0, 0, A, e);
    EXPECT_EQ(A.a, 0);
    EXPECT_EQ(A.d, 0);
    // NoRotate on a page turned by 90: the counter-rotation and the turned rectangle.
    M = BSE::CTransformMatrix(1, 0, 0, 1, 0, 0);
    PDF::ComputeAppearanceMatrix(M, doc.Object(5).Get(), BSE::CRect(100, 100, 140, 120), 90, 16, A, e);
    // This sends (x, y) to (20 - y, x): the quarter turn alone would put the box at x from -20 to
    // 0, and the shift of 20 brings it back to its place.
    ExpectMatrix(M, {0, 1, -1, 0, 20, 0}, "counter-rotation");
    // The 40 by 20 Rect turns about its upper left corner (100, 120) and becomes 20 wide and 40
    // high.
    EXPECT_EQ(e.x1, 100);
    EXPECT_EQ(e.y1, 120);
    EXPECT_EQ(e.x2, 120);
    EXPECT_EQ(e.y2, 160);
    // Through the annotation.
    auto* p = static_cast<PDF::CMarkupAnnotation*>(doc.Annotation(0));
    M = BSE::CTransformMatrix(1, 0, 0, 1, 0, 0);
    // Here the annotation finds the form through its own /AP entry and uses its own Rect, so the
    // result must equal the first direct call.
    EXPECT_TRUE(p->ComputeAppearanceMatrix(M, 0, nullptr, A, e));
    ExpectMatrix(A, {2, 0, 0, 1, 100, 100}, "markup");
    // The validator's placement is M x A.
    double placement[6];
    // Object 5 has no Matrix entry, so M is the identity and the product equals A of the first
    // case.
    PDF::GetAppearancePlacement(doc.Object(4).Get(), doc.Object(5).Get(), placement);
    const double expected[6] = {2, 0, 0, 1, 100, 100};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(placement[i], expected[i], 1e-9);
}

TEST(AnnotationQueries, InheritedFieldAttributes) {
    // The widgets are objects 4 and 5, the added dictionaries 6 to 9. Fields 6 and 7 name each
    // other as parent, 8 is the AcroForm dictionary, and 9 is the parent of the second widget.
    SAnnotated doc(AnnotatedPdf({"<< /Subtype /Widget /Rect [0 0 9 9] /Parent 6 0 R >>",
                                 "<< /Subtype /Widget /Rect [0 0 9 9] /Parent 9 0 R >>"},
                                {"<< /T (a) /Parent 7 0 R >>", "<< /T (b) /Parent 6 0 R /Ff 4096 >>",
                                 "<< /Fields [6 0 R] /FT /Tx /DA (/Helv 0 Tf) >>", "<< /FT /Ch /Ff 131072 >>"},
                                "/AcroForm 8 0 R"));
    ASSERT_TRUE(doc.m_bOpened);
    PDF::CObjectPtr pWidget = doc.Object(4), pForm = doc.Object(8);
    // The loop 6 -> 7 -> 6 ends the walk; FT is then found in the AcroForm dictionary.
    EXPECT_TRUE(PDF::GetInheritableFieldAttribute(pWidget.Get(), "FT", nullptr).IsNull());
    PDF::CObjectPtr pFT = PDF::GetInheritableFieldAttribute(pWidget.Get(), "FT", pForm.Get());
    ASSERT_FALSE(pFT.IsNull());
    EXPECT_STREQ(pFT->GetName(), "Tx");
    // Ff sits two steps up, in object 7, so the walk must pass 6 and still stop when 7 leads back
    // to it.
    EXPECT_EQ(PDF::GetInheritableFieldAttribute(pWidget.Get(), "Ff", nullptr)->GetIntegerValue(), 4096);
    PDF::CAnnotationModel* w = doc.Annotation(0);
    // Type 1 stands for Tx. No field in the parent chain has FT, so the model has to consult the
    // AcroForm dictionary by itself.
    EXPECT_EQ(w->GetFieldType(), 1);
    EXPECT_EQ(w->GetFieldFlags(), 4096);
    EXPECT_TRUE(w->IsTextOrChoiceField());
    // The parent's Ch gives type 2. It is nearer than the Tx of the AcroForm dictionary, which
    // serves only as the last resort.
    EXPECT_EQ(doc.Annotation(1)->GetFieldType(), 2);
    // A push button builds no state appearance; building appearances is not available yet.
    SAnnotated buttons(AnnotatedPdf({"<< /Subtype /Widget /Rect [0 0 9 9] /FT /Btn /Ff 65536 >>",
                                     "<< /Subtype /Widget /Rect [0 0 9 9] /FT /Btn >>"}));
    EXPECT_FALSE(buttons.Annotation(0)->CreateStateAppearance(0, "Yes"));
    EXPECT_FALSE(buttons.Annotation(1)->CreateStateAppearance(0, nullptr));
    // The lower layers' hooks answer through the model.
    EXPECT_EQ(PDF::GetInheritableFieldAttribute(pWidget.Get(), "Ff")->GetIntegerValue(), 4096);
    EXPECT_TRUE(PDF::GetAnnotationQueries().m_pfnIsTextOrChoiceField(pWidget.Get()));
    EXPECT_TRUE(PDF::CAnnotation::HasFactory());
}

TEST(AnnotationQueries, ContentQueriesInstalled) {
    SAnnotated doc(AnnotatedPdf({"<< /Subtype /Foo /Rect [0 0 9 9] /F 5 >>", "<< /Subtype /Square /Rect [0 0 9 9] /F 1 >>"}));
    ASSERT_TRUE(doc.m_bOpened);
    const PDF::SAnnotationQueries& q = PDF::GetAnnotationQueries();
    // Invisible counts for unknown subtypes only.
    EXPECT_FALSE(q.m_pfnIsVisible(doc.m_pDocument.get(), doc.Object(4).Get(), true));
    // The Square is refused here because it lacks the Print bit, not because of its Invisible bit.
    // The next check shows it on screen with the same flags.
    EXPECT_FALSE(q.m_pfnIsVisible(doc.m_pDocument.get(), doc.Object(5).Get(), true));
    EXPECT_TRUE(q.m_pfnIsVisible(doc.m_pDocument.get(), doc.Object(5).Get(), false));
}

// Reads the stream after its filters are undone, so the tests can compare the plain operators
// however the stream is stored.
std::string Decoded(const PDF::CObjectPtr& p) {
    std::string data;
    BSE::CObjectPtr<PDF::IByteStream> pData(PDF::GetDecodedStream(p.Get()));
    readertest::ReadAll(pData.Get(), data);
    return data;
}

// The count has to be set along with the components, since it is what makes the value an RGB
// colour.
DOC::CColorValue Rgb(double r, double g, double b) {
    DOC::CColorValue c;
    c.m_aComponents[0] = r, c.m_aComponents[1] = g, c.m_aComponents[2] = b;
    c.m_nCount = 3;
    return c;
}

TEST(AnnotationQueries, Recolouring) {
    // The annotations are objects 4 to 6 and the forms 7 and 8. Form 7 is shared by the Square and
    // the Text annotation.
    SAnnotated doc(AnnotatedPdf({"<< /Subtype /Square /Rect [0 0 9 9] /C [1 0 0] /AP << /N 7 0 R >> >>",
                                 "<< /Subtype /Square /Rect [0 0 9 9] /C [1 0 0] /AP << /N 8 0 R >> >>",
                                 "<< /Subtype /Text /Rect [0 0 9 9] /AP << /N 7 0 R >> >>"},
                                {StreamBody("/BBox [0 0 9 9] /Resources << >>", "0.5 w 11 0 0 RG 1 0 0 RG 0 0 9 9 re S"),
                                 StreamBody("/BBox [0 0 9 9]", "0 g 0 0 9 9 re f")}));
    ASSERT_TRUE(doc.m_bOpened);
    PDF::CAnnotationModel* pSquare = doc.Annotation(0);
    pSquare->SetColor(Rgb(0, 0, 1));
    PDF::CObjectPtr pNew = pSquare->GetAppearance(0, nullptr);
    ASSERT_FALSE(pNew.IsNull());
    // The rewritten content goes into a new stream. Changing object 7 in place would recolour the
    // Text annotation that shares it.
    EXPECT_NE(pNew.Get(), doc.Object(7).Get());
    // Only the whole operator text is rewritten: "11 0 0 RG" holds "1 0 0 RG" but stays.
    EXPECT_EQ(Decoded(pNew), "0.5 w 11 0 0 RG 0 0 1 RG 0 0 9 9 re S");
    // The new form must carry over the entries of the old one: BBox is required in a form, and
    // Resources holds what the operators refer to.
    EXPECT_FALSE(pNew["Resources"].IsNull());
    EXPECT_FALSE(pNew["BBox"].IsNull());
    EXPECT_EQ(pSquare->GetColor().m_aComponents[2], 1);
    // Nothing to rewrite: the colour changes, the appearance stays.
    PDF::CAnnotationModel* pOther = doc.Annotation(1);
    pOther->SetColor(Rgb(0, 0, 1));
    // The content only sets a gray fill and has no operator for the old red, so the very same form
    // object is kept.
    EXPECT_EQ(pOther->GetAppearance(0, nullptr).Get(), doc.Object(8).Get());
    EXPECT_EQ(pOther->GetColor().m_aComponents[2], 1);
    // No colour before: only C changes.
    PDF::CAnnotationModel* pText = doc.Annotation(2);
    pText->SetColor(Rgb(0, 0, 1));
    EXPECT_EQ(pText->GetAppearance(0, nullptr).Get(), doc.Object(7).Get());

    // Each entry pairs the operator text to look for with its replacement. The loop below searches
    // the whole table, so the test does not depend on the order of entries.
    std::vector<std::pair<std::string, std::string>> table;
    DOC::CColorValue gray3 = Rgb(0.5, 0.5, 0.5);
    PDF::CMarkupAnnotation::ReplaceColorOperators(gray3, Rgb(0, 0, 1), table);
    bool bGray = false;
    for (const auto& entry : table)
        bGray = bGray || entry.first == "0.5 G";
    EXPECT_TRUE(bGray); // an equal-component RGB colour is also looked for as gray
}

} // namespace

#include "../pdf/creator/creator_test_util.h"
#include "annotations/annotation.h"

namespace {

// The creator makes annotations through the annotation layer once its services are installed.
TEST(AnnotationQueries, CreatorBuildsAnnotations) {
    // This has to come before CreateAnnotation: the dynamic_cast below succeeds only if the
    // creator gets its objects from the annotation layer.
    PDF::InstallAnnotationServices();
    creatortest::SCreator doc;
    ASSERT_TRUE(doc.m_bCreated);
    const BSE::CRect rect(10, 20, 110, 70);
    BSE::CObjectPtr<PDF::CAnnotation> pSquare(doc->CreateAnnotation("Square", rect, PDF::CObjectPtr()));
    auto* pModel = dynamic_cast<PDF::CAnnotationModel*>(pSquare.Get());
    ASSERT_NE(pModel, nullptr);
    EXPECT_STREQ(pModel->GetSubtype().GetString(), "Square");
    EXPECT_EQ(pModel->GetRect().x1, 10);
    EXPECT_EQ(pModel->GetRect().y2, 70);
    // A null form leaves the annotation without a normal appearance; none is made up for it.
    EXPECT_TRUE(pModel->GetAppearance(PDF::eAppearanceNormal, nullptr).IsNull());

    PDF::CObjectPtr pForm = doc->CreateFormXObject(BSE::CRect(0, 0, 100, 50));
    BSE::CObjectPtr<PDF::CAnnotation> pStamp(doc->CreateAnnotation("Stamp", rect, pForm));
    auto* pStampModel = dynamic_cast<PDF::CAnnotationModel*>(pStamp.Get());
    ASSERT_NE(pStampModel, nullptr);
    // The form passed in becomes the normal appearance itself, not a copy, hence the comparison of
    // pointers.
    EXPECT_EQ(pStampModel->GetAppearance(PDF::eAppearanceNormal, nullptr).Get(), pForm.Get());

    // Without a subtype nothing is created and the result is null.
    EXPECT_EQ(doc->CreateAnnotation(nullptr, rect, PDF::CObjectPtr()), nullptr);
}

} // namespace
