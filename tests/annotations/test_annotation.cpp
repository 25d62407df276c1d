/*
 * Exercises annotation objects mainly in memory: what each setter does to the modified and edited
 * flags, which defaults each class starts with, and how names, quad points, fonts and boxes are
 * worked out. A change sets modified and copies the date tracking switch into edited, and
 * attaching to a page reads edited to decide whether to stamp a modification date. Expected values
 * therefore depend on the order of calls within a test. Tests share no state, only the small
 * helpers for dummy appearances, gray colours and exact rectangle comparison.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../pdf/document/document_test_util.h"
#include "annotations/annotation.h"
#include "pdf/document/page.h"
#include "pdf/objects/values.h"

namespace {

using Markup = BSE::CObjectPtr<PDF::CMarkupAnnotation>;

// An integer object is enough here, because appearances are compared by pointer or checked for
// null and their content is not read. Each call makes a new object, so two results never compare
// equal.
PDF::CObjectPtr Stream() { return PDF::CObjectPtr(new PDF::CIntegerObject(1)); }

// m_nCount tells how many components are in use, so 1 makes the single value a gray.
DOC::CColorValue Gray(double d) {
    DOC::CColorValue c;
    c.m_aComponents[0] = d;
    c.m_nCount = 1;
    return c;
}

// The group decides what a second call with an equal value may still do to the two flags.
enum EKind {
    eProtocol,     // compares; a change sets modified and copies date tracking into edited
    eModifiedOnly, // sets modified without comparing; edited untouched
    eAlways,       // sets modified and edited without comparing
};

struct SSetterCase {
    const char* name;
    EKind kind;
    // Called twice on the same annotation, so it must pass an equal value both times.
    std::function<void(PDF::CMarkupAnnotation&)> set;
};

// Each setter twice with the same value on a fresh annotation whose flags were cleared.
TEST(Annotation, ChangeProtocol) {
    // The lambdas capture this by reference, so it has to stay alive as long as the table.
    const BSE::CRect rect(1, 2, 3, 4);
    const SSetterCase cases[] = {
        {"SetContents", eProtocol, [](auto& a) { a.SetContents(PDF::CString("x")); }},
        {"SetColor", eProtocol, [](auto& a) { a.SetColor(Gray(0.5)); }},
        {"SetRectValue", eProtocol, [&](auto& a) { a.SetRectValue(rect); }},
        {"SetRect", eProtocol, [&](auto& a) { a.SetRect(rect); }},
        {"SetAppearanceState", eProtocol, [](auto& a) { a.SetAppearanceState("On"); }},
        {"SetHighlightingMode", eProtocol, [](auto& a) { a.SetHighlightingMode(3); }},
        {"SetTitle", eProtocol, [](auto& a) { a.SetTitle(PDF::CString("t")); }},
        {"SetOpacity", eProtocol, [](auto& a) { a.SetOpacity(0.5); }},
        {"SetSubject", eProtocol, [](auto& a) { a.SetSubject(PDF::CString("s")); }},
        {"SetRichContents", eProtocol, [](auto& a) { a.SetRichContents(PDF::CString("r")); }},
        {"SetReplyType", eProtocol, [](auto& a) { a.SetReplyType(2); }},
        {"SetIntent", eProtocol, [](auto& a) { a.SetIntent(PDF::CName("FreeTextCallout")); }},
        {"SetName", eModifiedOnly, [](auto& a) { a.SetName(PDF::CString("n")); }},
        {"SetStructParent", eModifiedOnly, [](auto& a) { a.SetStructParent(3); }},
        {"SetAppearance", eModifiedOnly, [](auto& a) { a.SetAppearance(0, nullptr, PDF::CObjectPtr()); }},
        {"SetFlags", eAlways, [](auto& a) { a.SetFlags(4); }},
        {"SetAction", eAlways, [](auto& a) { a.SetAction(PDF::CObjectPtr()); }},
        {"SetQuadPoints", eAlways, [](auto& a) { a.SetQuadPoints({}); }},
        {"AddQuadPointsRect", eAlways, [](auto& a) { a.AddQuadPointsRect(BSE::CRect()); }},
    };
    for (const auto& c : cases) {
        // Both directions are needed: a setter that wrote a constant into edited would pass with
        // one value of bTrack and fail with the other.
        for (bool bTrack : {true, false}) {
            Markup pAnnot(new PDF::CSquareAnnotation());
            pAnnot->SetTrackingDate(bTrack);
            c.set(*pAnnot); // first change
            // Edited becomes the opposite of what a change would give now.
            pAnnot->SetTrackingDate(!bTrack);
            // MarkChanged copies the switch into edited. With bTrack true, tracking is false at
            // this point, so edited becomes false. The second set then leaves it false unless the
            // setter writes edited itself, in which case it turns true.
            pAnnot->MarkChanged();
            // Has to follow MarkChanged, which marks the annotation modified. Clearing modified
            // leaves edited alone, and the checks on !bTrack rely on that.
            pAnnot->SetModified(false);
            pAnnot->SetTrackingDate(bTrack);
            c.set(*pAnnot); // same value again
            switch (c.kind) {
            case eProtocol:
                // An equal value is no change, so neither flag moves.
                EXPECT_FALSE(pAnnot->IsModified()) << c.name;
                EXPECT_EQ(pAnnot->IsEdited(), !bTrack) << c.name;
                break;
            case eModifiedOnly:
                EXPECT_TRUE(pAnnot->IsModified()) << c.name;
                // Modified is raised even for an equal value, while edited keeps what MarkChanged
                // gave it.
                EXPECT_EQ(pAnnot->IsEdited(), !bTrack) << c.name;
                break;
            case eAlways:
                EXPECT_TRUE(pAnnot->IsModified()) << c.name;
                // Edited follows the current switch even though the value is the same.
                EXPECT_EQ(pAnnot->IsEdited(), bTrack) << c.name;
                break;
            }
        }
    }
}

// Giving a modification date switches tracking off, and giving a creation date switches it on
// again. A new annotation starts out edited, so the false after SetContents must have been written
// by these calls.
TEST(Annotation, ProtocolCopiesDateTrackingOnChange) {
    Markup pAnnot(new PDF::CSquareAnnotation());
    pAnnot->SetModificationDate(BSE::CDate());
    EXPECT_FALSE(pAnnot->IsTrackingDate());
    pAnnot->SetContents(PDF::CString("changed"));
    EXPECT_TRUE(pAnnot->IsModified());
    EXPECT_FALSE(pAnnot->IsEdited());
    pAnnot->SetCreationDate(BSE::CDate());
    EXPECT_TRUE(pAnnot->IsTrackingDate());
    EXPECT_TRUE(pAnnot->IsEdited());
}

TEST(Annotation, TextComparedAsTextStrings) {
    Markup pAnnot(new PDF::CSquareAnnotation());
    pAnnot->SetTitle(PDF::CString("Ab"));
    pAnnot->SetModified(false);
    // The six bytes FE FF 00 41 00 62 are "Ab" in big-endian UTF-16 behind a byte order mark. The
    // length is passed because the text contains zero bytes, and the literal is split so that the
    // hex escape does not swallow the b. Equal text in another encoding counts as no change.
    pAnnot->SetTitle(PDF::CString("\xFE\xFF\x00" "A\x00" "b", 6));
    EXPECT_FALSE(pAnnot->IsModified());
}

TEST(Annotation, ModificationDateStampedWhenAttached) {
    doctest::SCreated doc;
    ASSERT_TRUE(doc.m_bCreated);
    ASSERT_TRUE(doc.AppendPages(1));
    PDF::CPage page = doc->GetPage(1);
    // SetPage takes the document's own page object, which is looked up by the page's dictionary.
    PDF::CPage_new* pPage = doc->FindPage(page.GetObjectPtr());
    ASSERT_NE(pPage, nullptr);

    Markup pEdited(new PDF::CSquareAnnotation());
    pEdited->SetContents(PDF::CString("x"));
    EXPECT_FALSE(pEdited->GetModificationDate().IsSet());
    // The date appears only now: SetContents left the annotation edited, and attaching it turns
    // that into a stamp.
    pEdited->SetPage(pPage);
    EXPECT_TRUE(pEdited->GetModificationDate().IsSet());
    EXPECT_EQ(pEdited->GetPage(), pPage);
    EXPECT_EQ(pEdited->GetDocument(), doc.m_pDocument.get());

    Markup pDated(new PDF::CSquareAnnotation());
    BSE::CDate given;
    given.Set(2001, 2, 3, 4, 5, 6, -1, 0);
    // Setting a date by hand stops tracking, so attaching keeps the given date instead of
    // replacing it.
    pDated->SetModificationDate(given);
    pDated->SetPage(pPage);
    EXPECT_EQ(pDated->GetModificationDate().GetTime(), given.GetTime());

    BSE::CObjectPtr<PDF::CLinkAnnotation> pLink(new PDF::CLinkAnnotation());
    // SetFlags marks the link as edited, yet it gets no date, because a link is not a markup
    // annotation.
    pLink->SetFlags(4);
    pLink->SetPage(pPage);
    EXPECT_FALSE(pLink->GetModificationDate().IsSet());

    Markup pUnattached(new PDF::CSquareAnnotation());
    // A null page is accepted and stamps nothing, although the new annotation counts as edited.
    pUnattached->SetPage(nullptr);
    EXPECT_FALSE(pUnattached->GetModificationDate().IsSet());
}

// An appearance slot holds either one stateless appearance or a set of named ones. Storing one
// kind drops the other.
TEST(Annotation, AppearanceStore) {
    Markup pAnnot(new PDF::CSquareAnnotation());
    PDF::CObjectPtr s = Stream(), t = Stream(), u = Stream();
    pAnnot->SetAppearance(0, nullptr, u);
    EXPECT_EQ(pAnnot->GetAppearance(0, "Off").Get(), u.Get()); // stateless wins
    pAnnot->SetAppearance(0, "On", s);
    // Storing "On" removed the stateless u, so a lookup without a state finds nothing.
    EXPECT_TRUE(pAnnot->GetAppearance(0, nullptr).IsNull());
    EXPECT_EQ(pAnnot->GetAppearance(0, "On").Get(), s.Get());
    EXPECT_TRUE(pAnnot->GetAppearance(1, "On").IsNull());
    EXPECT_TRUE(pAnnot->GetAppearance(0, "Off").IsNull());
    pAnnot->SetAppearance(2, "Off", t);
    // States are counted across slots: "On" lives in slot 0 and "Off" in slot 2, which makes 2.
    EXPECT_EQ(pAnnot->GetStateCount(), 2);
    pAnnot->SetAppearance(1, nullptr, t);
    // A stateless appearance in slot 1 clears the named states of the other slots too, so "On" is
    // gone from slot 0 as well.
    EXPECT_EQ(pAnnot->GetStateCount(), 0);
    EXPECT_EQ(pAnnot->GetAppearance(1, "On").Get(), t.Get());
    EXPECT_EQ(pAnnot->GetAppearance(0, "On").Get(), nullptr);
    // A slot number out of range gives null.
    EXPECT_TRUE(pAnnot->GetAppearance(5, nullptr).IsNull());
}

TEST(Annotation, Defaults) {
    struct SCase {
        // The smart pointer keeps each new object alive for the life of the table.
        BSE::CObjectPtr<PDF::CAnnotationModel> annot;
        int type;
        int flags;
        bool borderStyle;
    };
    const SCase cases[] = {
        {new PDF::CTextAnnotation(), PDF::eAnnotText, 28, false},
        {new PDF::CFileAttachmentAnnotation(), PDF::eAnnotFileAttachment, 28, false},
        {new PDF::CSquareAnnotation(), PDF::eAnnotSquare, 4, false},
        {new PDF::CCircleAnnotation(), PDF::eAnnotCircle, 4, false},
        {new PDF::CLinkAnnotation(), PDF::eAnnotLink, 4, false},
        {new PDF::CPopupAnnotation(), PDF::eAnnotPopup, 4, false},
        {new PDF::CStampAnnotation(), PDF::eAnnotStamp, 4, false},
        {new PDF::CWidgetAnnotation(), PDF::eAnnotWidget, 4, true},
        {new PDF::CFreeTextAnnotation(), PDF::eAnnotFreeText, 4, true},
        {new PDF::CLineAnnotation(), PDF::eAnnotLine, 4, true},
        {new PDF::CPolygonAnnotation(), PDF::eAnnotPolygon, 4, true},
        {new PDF::CPolyLineAnnotation(), PDF::eAnnotPolyLine, 4, true},
        {new PDF::CInkAnnotation(), PDF::eAnnotInk, 4, true},
        {new PDF::CHighlightAnnotation(), PDF::eAnnotHighlight, 4, false},
        {new PDF::CSquigglyAnnotation(), PDF::eAnnotSquiggly, 4, false},
        {new PDF::CGenericMarkupAnnotation("Caret", PDF::eAnnotCaret), PDF::eAnnotCaret, 4, false},
        {new PDF::CGenericAnnotation("Foo", 0), 0, 4, false},
    };
    for (const auto& c : cases) {
        const char* subtype = c.annot->GetSubtype().GetString();
        EXPECT_EQ(c.annot->GetType(), c.type) << subtype;
        // The subtype name must lead back to the same type number. The unknown "Foo" gives 0 in
        // both directions.
        EXPECT_EQ(PDF::GetAnnotationTypeFromName(subtype), c.type) << subtype;
        EXPECT_EQ(c.annot->GetFlags(), c.flags) << subtype;
        // The cast tells the two kinds of border apart. Both kinds are created with the
        // annotation, so the next line can dereference the result.
        EXPECT_EQ(dynamic_cast<PDF::CAnnotBorderStyle*>(c.annot->GetBorder()) != nullptr, c.borderStyle) << subtype;
        EXPECT_EQ(c.annot->GetBorder()->m_dWidth, 0) << subtype;
        EXPECT_TRUE(c.annot->IsEdited()) << subtype;
        EXPECT_EQ(c.annot->GetHighlightingMode(), 1) << subtype;
        EXPECT_EQ(c.annot->GetStructParent(), -1) << subtype;
        EXPECT_FALSE(c.annot->CreateAppearance(0, nullptr, true)) << subtype;
    }
    // Here and below, cases are picked by position: 0 is the text note, 4 the link and 13 the
    // highlight. Inserting a row above them shifts these numbers.
    EXPECT_EQ(static_cast<PDF::CTextAnnotation*>(cases[0].annot.Get())->GetIconName(), "Note");
    EXPECT_TRUE(cases[13].annot->IsTextMarkup() && cases[13].annot->IsMarkup());
    EXPECT_FALSE(cases[4].annot->IsMarkup());
}

TEST(Annotation, NamesAndReplies) {
    Markup pAnnot(new PDF::CSquareAnnotation());
    // The cast gives both list elements the type const char*. The mode is set to 3 in each round,
    // so the 1 must come from the unknown or null name.
    for (const char* name : {"X", static_cast<const char*>(nullptr)}) {
        pAnnot->SetHighlightingMode(3);
        pAnnot->SetHighlightingModeName(name);
        EXPECT_EQ(pAnnot->GetHighlightingMode(), 1);
    }
    pAnnot->SetHighlightingModeName("T");
    EXPECT_EQ(pAnnot->GetHighlightingMode(), 4);

    pAnnot->SetReplyTypeName("Group");
    // Unlike a highlighting name, an unknown reply name is ignored and the earlier 2 stays.
    pAnnot->SetReplyTypeName("Other");
    EXPECT_EQ(pAnnot->GetReplyType(), 2);
    Markup pOther(new PDF::CTextAnnotation());
    pAnnot->SetInReplyTo(pOther.Get());
    // A new target keeps a reply type already set; only a type of 0 becomes 1, "R", as happens
    // further down.
    EXPECT_EQ(pAnnot->GetReplyType(), 2);
    // Removing the target also resets the type to 0, whose name is null.
    pAnnot->SetInReplyTo(nullptr);
    EXPECT_EQ(pAnnot->GetReplyType(), 0);
    EXPECT_EQ(pAnnot->GetReplyTypeName(), nullptr);
    pAnnot->SetInReplyTo(pOther.Get());
    EXPECT_STREQ(pAnnot->GetReplyTypeName(), "R");
    // A null name resets the type even while a target is still set.
    pAnnot->SetReplyTypeName(nullptr);
    EXPECT_EQ(pAnnot->GetReplyType(), 0);
}

TEST(Annotation, QuadPoints) {
    Markup pAnnot(new PDF::CHighlightAnnotation());
    pAnnot->SetRectValue(BSE::CRect(30, 40, 10, 20));
    // Without quad points of its own, the annotation derives them from its box. The corners 30,40
    // and 10,20 are put in order first, then listed around the box from the lower left.
    const std::vector<double> expected = {10, 20, 30, 20, 30, 40, 10, 40};
    EXPECT_EQ(pAnnot->GetQuadPoints(), expected);
    // Asking again gives the same eight numbers, so the getter does not append to a stored list.
    EXPECT_EQ(pAnnot->GetQuadPoints(), expected);
    pAnnot->SetQuadPointsRect(BSE::CRect(1, 2, 3, 4));
    // Points set from a rectangle run in another order: upper left, upper right, lower left, lower
    // right.
    EXPECT_EQ(pAnnot->GetQuadPoints(), (std::vector<double>{1, 4, 3, 4, 1, 2, 3, 2}));
    // An empty rectangle adds no points.
    pAnnot->AddQuadPointsRect(BSE::CRect());
    EXPECT_EQ(pAnnot->GetQuadPoints().size(), 8u);
}

TEST(FreeText, SetFontName) {
    BSE::CObjectPtr<PDF::CFreeTextAnnotation> pAnnot(new PDF::CFreeTextAnnotation());
    EXPECT_STREQ(pAnnot->GetFontResourceName(), "Helv");
    // The rows run on one annotation and in order. A miss returns false and keeps the previous
    // font, so "Nope" still shows TiIt and the lower-case "arial" still shows ZaDb.
    const std::pair<const char*, const char*> cases[] = {
        {"ArialMT,Bold", "HeBo"}, {"TimesNewRomanPS-ItalicMT", "TiIt"}, {"Nope", "TiIt"},
        {"ZapfDingbats", "ZaDb"}, {"arial", "ZaDb"}, {"CourierNew", "Cour"},
    };
    for (const auto& c : cases) {
        bool bHit = pAnnot->SetFontName(c.first);
        EXPECT_EQ(bHit, std::string(c.first) != "Nope" && std::string(c.first) != "arial") << c.first;
        EXPECT_STREQ(pAnnot->GetFontResourceName(), c.second) << c.first;
    }
    EXPECT_FALSE(pAnnot->SetFontName(static_cast<const char*>(nullptr)));
}

// New plain contents make the rich text and the stored appearance out of date, so both must be in
// place before SetContents is called.
TEST(FreeText, SetContentsDropsRichTextAndAppearances) {
    BSE::CObjectPtr<PDF::CFreeTextAnnotation> pAnnot(new PDF::CFreeTextAnnotation());
    pAnnot->SetRichContents(PDF::CString("<body/>"));
    pAnnot->SetAppearance(0, nullptr, Stream());
    pAnnot->SetContents(PDF::CString("plain"));
    EXPECT_TRUE(pAnnot->GetRichContents().IsEmpty());
    EXPECT_TRUE(pAnnot->GetAppearance(0, nullptr).IsNull());
}

} // namespace

namespace {

// Compares exactly, without tolerance, so the expected numbers have to be representable as
// doubles.
void ExpectRect(const BSE::CRect& r, double x1, double y1, double x2, double y2, const char* what) {
    EXPECT_EQ(r.x1, x1) << what;
    EXPECT_EQ(r.y1, y1) << what;
    EXPECT_EQ(r.x2, x2) << what;
    EXPECT_EQ(r.y2, y2) << what;
}

// The position is the upper left corner of the icon, and the box grows right and down by a size
// that depends on the icon. A note is 18 by 20: 100 + 18 = 118 and 200 - 20 = 180.
TEST(Subtypes, IconPositions) {
    BSE::CObjectPtr<PDF::CTextAnnotation> pText(new PDF::CTextAnnotation());
    pText->SetPosition(100, 200);
    ExpectRect(pText->GetRect(), 100, 180, 118, 200, "Note");
    pText->SetIconName(PDF::CName("Comment"));
    // Set again so that the box takes the size of the new icon, 20 by 18.
    pText->SetPosition(100, 200);
    ExpectRect(pText->GetRect(), 100, 182, 120, 200, "Comment");
    BSE::CObjectPtr<PDF::CFileAttachmentAnnotation> pFile(new PDF::CFileAttachmentAnnotation());
    EXPECT_EQ(pFile->GetIconName(), "PushPin");
    pFile->SetPosition(5, 30);
    ExpectRect(pFile->GetRect(), 5, 10, 15, 30, "FileAttachment");
}

TEST(Subtypes, StampRotation) {
    BSE::CObjectPtr<PDF::CStampAnnotation> pStamp(new PDF::CStampAnnotation());
    pStamp->SetRectValue(BSE::CRect(0, 0, 200, 50));
    pStamp->SetAppearance(0, nullptr, Stream());
    // Only multiples of 90 are accepted. For 45 the box and the appearance stay as they are.
    EXPECT_EQ(pStamp->SetRotation(45), 0);
    ExpectRect(pStamp->GetRect(), 0, 0, 200, 50, "45");
    EXPECT_FALSE(pStamp->GetAppearance(0, nullptr).IsNull());
    EXPECT_EQ(pStamp->SetRotation(90), 0); // the appearance is not rebuilt yet
    EXPECT_EQ(pStamp->GetRotation(), 90);
    // The box turns about its centre 100,25 with width and height swapped: 100 - 25 = 75 to 125
    // across and 25 - 100 = -75 to 125 up.
    ExpectRect(pStamp->GetRect(), 75, -75, 125, 125, "90");
    EXPECT_TRUE(pStamp->GetAppearance(0, nullptr).IsNull());
    pStamp->SetRotation(270); // a half turn keeps the box
    ExpectRect(pStamp->GetRect(), 75, -75, 125, 125, "270");
    // -720 is brought into range as 0. From 270 that is a quarter turn, so the first box comes
    // back.
    pStamp->SetRotation(-720);
    EXPECT_EQ(pStamp->GetRotation(), 0);
    ExpectRect(pStamp->GetRect(), 0, 0, 200, 50, "0");
}

TEST(Subtypes, PointBounds) {
    struct SCase {
        std::vector<std::vector<double>> lists;
        BSE::CRect box;
    };
    // Empty lists are skipped, and no points at all give a zero box. A missing last y counts as 0:
    // {5, 6, 7} holds the points 5,6 and 7,0. The values around 40000 would expose a search that
    // starts from fixed limits instead of the first point.
    const SCase cases[] = {
        {{{10, 10, 20, 30}}, {10, 10, 20, 30}},
        {{{40000, 40000, 50000, 45000}}, {40000, 40000, 50000, 45000}},
        {{{-40000, -40000, -50000, -45000}}, {-50000, -45000, -40000, -40000}},
        {{{}, {10, 10, 20, 30}, {}}, {10, 10, 20, 30}},
        {{{5, 6, 7}}, {5, 0, 7, 6}},
        {{}, {0, 0, 0, 0}},
        {{{}}, {0, 0, 0, 0}},
        {{{1, 2}, {-3, 8}}, {-3, 2, 1, 8}},
    };
    for (const auto& c : cases) {
        BSE::CRect r = PDF::GetPointListsBounds(c.lists);
        ExpectRect(r, c.box.x1, c.box.y1, c.box.x2, c.box.y2, "lists");
    }
    BSE::CObjectPtr<PDF::CInkAnnotation> pInk(new PDF::CInkAnnotation());
    pInk->AddInkPath({10, 10, 20, 30});
    pInk->AddInkPath({});
    pInk->GetBorder()->SetWidth(0.5);
    pInk->UpdateRect();
    // The box of the points, 10,10 to 20,30, grows by 1 on each side although the line is only 0.5
    // wide.
    ExpectRect(pInk->GetRect(), 9, 9, 21, 31, "ink");
    pInk->GetBorder()->SetWidth(2);
    pInk->UpdateRect();
    // UpdateRect starts again from the paths: 10 - 2 = 8, whereas growing the earlier box would
    // give 7.
    ExpectRect(pInk->GetRect(), 8, 8, 22, 32, "ink wide");
}

} // namespace

namespace {

TEST(Annotation, Transform) {
    Markup pAnnot(new PDF::CSquareAnnotation());
    pAnnot->SetRectValue(BSE::CRect(10, 20, 30, 40));
    EXPECT_TRUE(pAnnot->Transform(BSE::CTransformMatrix(1, 0, 0, 1, 0, 0)));
    EXPECT_TRUE(pAnnot->Transform(BSE::CTransformMatrix(1, 0, 0, 1, 5, -5)));
    ExpectRect(pAnnot->GetRect(), 15, 15, 35, 35, "translate");
    // Scales about the origin, not the box's own centre: 15 becomes 30 and 35 becomes 70.
    EXPECT_TRUE(pAnnot->Transform(BSE::CTransformMatrix(2, 0, 0, 2, 0, 0)));
    ExpectRect(pAnnot->GetRect(), 30, 30, 70, 70, "scale");
    EXPECT_TRUE(pAnnot->IsTrackingDate());
    // A skew cannot be expressed by an upright box, so it is refused and the box stays.
    EXPECT_FALSE(pAnnot->Transform(BSE::CTransformMatrix(1, 0, 1, 1, 0, 0)));
    ExpectRect(pAnnot->GetRect(), 30, 30, 70, 70, "skew");
    EXPECT_TRUE(pAnnot->Transform(BSE::CTransformMatrix(0, 1, -1, 0, 0, 0))); // a quarter turn: the box
    // The matrix maps x,y to -y,x, so y from 30 to 70 becomes x from -70 to -30.
    ExpectRect(pAnnot->GetRect(), -70, 30, -30, 70, "rotate");

    pAnnot->SetRectValue(BSE::CRect(0, 0, 10, 20));
    // Scales about the centre 5,10 and ignores the shift by 7: the width 10 * 3 = 30 gives -10 to
    // 20, and the height 20 * 0.5 = 10 gives 5 to 15.
    pAnnot->ScaleRect(BSE::CRect(0, 0, 1, 1), BSE::CTransformMatrix(1, 0, 0, 1, 0, 0), BSE::CTransformMatrix(3, 0, 0, 0.5, 7, 7));
    ExpectRect(pAnnot->GetRect(), -10, 5, 20, 15, "ScaleRect");
}

} // namespace
