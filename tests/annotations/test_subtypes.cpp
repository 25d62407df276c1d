// The subtype members beyond loading and storing: their change marks, free-text font parts,
// the line's derived geometry, stamps, link destinations, widgets and file specifications.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "../pdf/creator/creator_test_util.h"
#include "annot_doc_util.h"
#include "annotations/action.h"
#include "colour/pdfcolorspace.h"
#include "pdf/document/semantic.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"
#include "text/encodings/standard14.h"

namespace {

using annottest::AnnotatedPdf;
using annottest::SAnnotated;
using Annotation = BSE::CObjectPtr<PDF::CAnnotationModel>;

// The class is chosen by the subtype name at run time, which lets one table in ChangeMarks drive
// many annotation classes. The result can be null, so the caller checks it before use.
Annotation Make(const char* szSubtype) { return Annotation(PDF::CAnnotationModel::Create(szSubtype)); }

// The number of values picks the kind of colour: {0.5} gives a count of 1, {1, 0, 0} a count of 3.
// The caller must not pass more values than m_aComponents has room for, as the loop has no bound
// of its own.
DOC::CColorValue Color(std::initializer_list<double> values) {
    DOC::CColorValue c;
    int i = 0;
    for (double d : values)
        c.m_aComponents[i++] = d;
    // After the loop i equals the number of values stored, so the count needs no separate
    // calculation.
    c.m_nCount = i;
    return c;
}

// A missing entry, an entry of another type and an empty string all give "", so a test that must
// tell them apart has to check IsNull itself. The length is passed on, which keeps zero bytes
// inside the string.
std::string Text(const PDF::CObjectPtr& p) {
    return p.IsNull() || !p->IsString() ? "" : std::string(reinterpret_cast<const char*>(p->GetStringValue().GetData()), p->GetLength());
}
// Nothing is copied here: the caller gets the pointer that GetName returned, so it should be used
// while the object is still held. A null or non-name object gives "", which makes EXPECT_STREQ
// fail with a message instead of crashing.
const char* NameOf(const PDF::CObjectPtr& p) { return p.IsNull() || !p->IsName() ? "" : p->GetName(); }
// Built from pointer and length, so bytes after an embedded zero still take part in the
// comparison.
std::string Bytes(const PDF::CString& s) { return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength()); }

// An unchecked cast: T has to be the class that Create made for the subtype in the same table row.
// A row whose subtype and lambda disagree has undefined behaviour, not a failed expectation.
template <class T> T& As(PDF::CAnnotationModel& a) { return static_cast<T&>(a); }

// What a setter does to the flags: on a change and when called again with the same value.
enum EMarks {
    eProtocol,       // change: modified, edited from date tracking; repeat: nothing
    eAlways,         // both: modified, edited from date tracking
    eModifiedOnly,   // both: modified, edited untouched
    eCompareModified, // change: modified only; repeat: nothing
    eNone,           // never marks
};

// One row of the ChangeMarks table. m_prepare runs before the flags are reset, so the marks it
// leaves do not count. m_set runs twice on the same annotation, first as a change and then as a
// repeat of the same value.
struct SMarkCase {
    const char* m_szName;
    const char* m_szSubtype;
    EMarks m_nMarks;
    std::function<void(PDF::CAnnotationModel&)> m_prepare;
    std::function<void(PDF::CAnnotationModel&)> m_set;
};

// The edited flag is made the opposite of what a protocol change would give, then the call.
void CallWithFlags(PDF::CAnnotationModel& a, bool bTrack, const std::function<void(PDF::CAnnotationModel&)>& set) {
    // With bTrack true, tracking is first switched off so that MarkChanged leaves edited false;
    // tracking then goes on for the call. If edited is true afterwards the setter wrote it, and if
    // it is still false the setter left it alone. With bTrack false the values are mirrored.
    a.SetTrackingDate(!bTrack);
    a.MarkChanged();
    // MarkChanged has also set the modified flag. It is cleared here, before the setter runs, or a
    // setter that marks nothing would look as if it had.
    a.SetModified(false);
    a.SetTrackingDate(bTrack);
    set(a);
}

// Each setter is tried with date tracking on and off. One direction alone could not tell a setter
// that copies the tracking state into the edited flag from one that sets the flag to a constant.
TEST(SubtypeMembers, ChangeMarks) {
    auto none = [](PDF::CAnnotationModel&) {};
    // The SetDestination row captures this by reference, so it must outlive the table. Its array
    // is empty but not null, and passing it again still marks the link; LinkDestinations shows
    // that repeating a null destination does not.
    const PDF::CDestination dest(PDF::CObjectPtr(new PDF::CArrayObject()));
    // An eProtocol row needs a value that differs from what the annotation already holds,
    // otherwise the first call is no change and the row fails. FreeText starts with font size 12
    // and standard font 4, hence 9 and 5 here. The rows that remove a colour must first set one in
    // m_prepare.
    const SMarkCase cases[] = {
        {"Text SetOpen", "Text", eProtocol, none, [](auto& a) { As<PDF::CTextAnnotation>(a).SetOpen(true); }},
        {"Text SetState", "Text", eProtocol, none, [](auto& a) { As<PDF::CTextAnnotation>(a).SetState(PDF::CString("Accepted")); }},
        {"Text SetStateModel", "Text", eProtocol, none, [](auto& a) { As<PDF::CTextAnnotation>(a).SetStateModel(PDF::CString("Review")); }},
        {"Text SetIconName", "Text", eProtocol, none, [](auto& a) { As<PDF::CTextAnnotation>(a).SetIconName("Comment"); }},
        {"Text SetIconName null", "Text", eAlways, none, [](auto& a) { As<PDF::CTextAnnotation>(a).SetIconName(static_cast<const char*>(nullptr)); }},
        {"FileAttachment SetIconName", "FileAttachment", eProtocol, none, [](auto& a) { As<PDF::CFileAttachmentAnnotation>(a).SetIconName("Graph"); }},
        {"FileAttachment SetIconName null", "FileAttachment", eAlways, none,
         [](auto& a) { As<PDF::CFileAttachmentAnnotation>(a).SetIconName(static_cast<const char*>(nullptr)); }},
        {"FreeText SetFont", "FreeText", eProtocol, none, [](auto& a) { As<PDF::CFreeTextAnnotation>(a).SetFont(&PDF::g_standardFonts[5]); }},
        {"FreeText SetFontSize", "FreeText", eProtocol, none, [](auto& a) { As<PDF::CFreeTextAnnotation>(a).SetFontSize(9); }},
        {"FreeText SetTextColor", "FreeText", eProtocol, none, [](auto& a) { As<PDF::CFreeTextAnnotation>(a).SetTextColor(Color({1, 0, 0})); }},
        {"FreeText SetRectDifferences", "FreeText", eProtocol, none, [](auto& a) { As<PDF::CFreeTextAnnotation>(a).SetRectDifferences({1, 2, 3, 4}); }},
        {"FreeText SetQuadding", "FreeText", eAlways, none, [](auto& a) { As<PDF::CFreeTextAnnotation>(a).SetQuadding(1); }},
        {"FreeText SetRotation", "FreeText", eCompareModified, none, [](auto& a) { As<PDF::CFreeTextAnnotation>(a).SetRotation(90); }},
        {"Square RemoveInteriorColor", "Square", eProtocol, [](auto& a) { As<PDF::CShapeAnnotation>(a).SetInteriorColor(Color({0.5})); },
         [](auto& a) { As<PDF::CShapeAnnotation>(a).RemoveInteriorColor(); }},
        {"Polygon SetInteriorColor", "Polygon", eProtocol, none, [](auto& a) { As<PDF::CPolybaseAnnotation>(a).SetInteriorColor(Color({0.5})); }},
        {"Polygon RemoveInteriorColor", "Polygon", eProtocol, [](auto& a) { As<PDF::CPolybaseAnnotation>(a).SetInteriorColor(Color({0.5})); },
         [](auto& a) { As<PDF::CPolybaseAnnotation>(a).RemoveInteriorColor(); }},
        {"Polygon AddVertex", "Polygon", eAlways, none, [](auto& a) { As<PDF::CPolybaseAnnotation>(a).AddVertex(1, 2); }},
        {"PolyLine RemoveVertices", "PolyLine", eAlways, none, [](auto& a) { As<PDF::CPolybaseAnnotation>(a).RemoveVertices(); }},
        {"Line SetLine", "Line", eProtocol, none, [](auto& a) { As<PDF::CLineAnnotation>(a).SetLine(1, 2, 3, 4); }},
        {"Line SetLeaderLineLength", "Line", eProtocol, none, [](auto& a) { As<PDF::CLineAnnotation>(a).SetLeaderLineLength(5); }},
        {"Line SetLeaderLineExtension", "Line", eProtocol, none, [](auto& a) { As<PDF::CLineAnnotation>(a).SetLeaderLineExtension(5); }},
        {"Line SetLeaderLineOffset", "Line", eProtocol, none, [](auto& a) { As<PDF::CLineAnnotation>(a).SetLeaderLineOffset(5); }},
        {"Ink AddInkPath", "Ink", eNone, none, [](auto& a) { As<PDF::CInkAnnotation>(a).AddInkPath({1, 2}); }},
        {"Ink RemoveInkList", "Ink", eNone, none, [](auto& a) { As<PDF::CInkAnnotation>(a).RemoveInkList(); }},
        {"Stamp SetStandardStamp", "Stamp", eNone, none, [](auto& a) { As<PDF::CStampAnnotation>(a).SetStandardStamp(4); }},
        {"Stamp SetText", "Stamp", eNone, none, [](auto& a) { As<PDF::CStampAnnotation>(a).SetText(reinterpret_cast<const unsigned short*>(u"PAID")); }},
        {"Stamp SetColorScheme", "Stamp", eNone, none, [](auto& a) { As<PDF::CStampAnnotation>(a).SetColorScheme(1); }},
        {"Stamp SetImageId", "Stamp", eNone, none, [](auto& a) { As<PDF::CStampAnnotation>(a).SetImageId(12); }},
        {"Popup SetOpen", "Popup", eModifiedOnly, none, [](auto& a) { As<PDF::CPopupAnnotation>(a).SetOpen(true); }},
        {"Link SetURIAction", "Link", eAlways, none, [](auto& a) { As<PDF::CLinkAnnotation>(a).SetURIAction(PDF::CObjectPtr()); }},
        {"Link SetLinkAction", "Link", eAlways, none, [](auto& a) { As<PDF::CLinkAnnotation>(a).SetLinkAction(PDF::CObjectPtr()); }},
        {"Link SetDestination", "Link", eAlways, none, [&](auto& a) { As<PDF::CLinkAnnotation>(a).SetDestination(dest); }},
        {"Widget SetAppearanceCharacteristics", "Widget", eAlways, none,
         [](auto& a) { As<PDF::CWidgetAnnotation>(a).SetAppearanceCharacteristics(BSE::CObjectPtr<PDF::CAppearanceCharacts>()); }},
    };
    for (const auto& c : cases) {
        for (bool bTrack : {true, false}) {
            // A new annotation for each tracking state. If the one from the first pass were
            // reused, its value would already be set and the call meant as a change would be a
            // repeat.
            Annotation a = Make(c.m_szSubtype);
            ASSERT_FALSE(a.IsNull()) << c.m_szName;
            // This has to come before CallWithFlags, which wipes the flags that the preparation
            // leaves behind.
            c.m_prepare(*a);
            CallWithFlags(*a, bTrack, c.m_set);
            const bool bChangeMarks = c.m_nMarks != eNone;
            // eModifiedOnly and eCompareModified are left out on purpose: both set modified but
            // leave edited at the opposite value that CallWithFlags gave it.
            const bool bChangeEdits = c.m_nMarks == eProtocol || c.m_nMarks == eAlways;
            EXPECT_EQ(a->IsModified(), bChangeMarks) << c.m_szName << " change";
            EXPECT_EQ(a->IsEdited(), bChangeEdits ? bTrack : !bTrack) << c.m_szName << " change";
            // The same annotation and the same value again, with both flags reset in between, so
            // what is seen next comes from the repeat alone.
            CallWithFlags(*a, bTrack, c.m_set);
            // For example, eCompareModified expects modified after the change but not after the
            // repeat, while eModifiedOnly expects it both times. Of these kinds only eAlways
            // touches edited on a repeat.
            const bool bRepeatMarks = c.m_nMarks == eAlways || c.m_nMarks == eModifiedOnly;
            EXPECT_EQ(a->IsModified(), bRepeatMarks) << c.m_szName << " repeat";
            EXPECT_EQ(a->IsEdited(), c.m_nMarks == eAlways ? bTrack : !bTrack) << c.m_szName << " repeat";
        }
    }
}

TEST(SubtypeMembers, TextNote) {
    BSE::CObjectPtr<PDF::CTextAnnotation> p(new PDF::CTextAnnotation());
    EXPECT_FALSE(p->GetOpen());
    p->SetIconName("Comment");
    p->SetIconName(static_cast<const char*>(nullptr));
    // "Comment" was set just before, so "Note" shows that a null name puts the default back and is
    // not simply ignored.
    EXPECT_EQ(p->GetIconName(), "Note");
    // Byte-wise: the same text in another encoding is a change.
    p->SetState(PDF::CString("Accepted"));
    // The first SetState has already marked the note. Without this reset the check after the
    // second one would pass whatever that call did.
    p->SetModified(false);
    // The literal is split after each \x00 because a hex escape swallows following hex digits:
    // \x00A would be read as one character. The length is given because the text holds zeros: 2
    // bytes of byte order mark and 8 letters of 2 bytes make 18.
    p->SetState(PDF::CString("\xFE\xFF\x00" "A\x00" "c\x00" "c\x00" "e\x00" "p\x00" "t\x00" "e\x00" "d", 18));
    EXPECT_TRUE(p->IsModified());
    EXPECT_EQ(p->GetState().GetLength(), 18);
    // SetRect places the icon by the upper-left corner.
    EXPECT_TRUE(p->SetRect(BSE::CRect(100, 150, 300, 200)));
    // The icon is 18 wide and 20 high whatever size is asked for. The upper-left corner (100, 200)
    // stays, so x2 is 100 + 18 = 118 and y1 is 200 - 20 = 180; the requested 200 by 50 is dropped.
    EXPECT_EQ(p->GetRect().x1, 100);
    EXPECT_EQ(p->GetRect().y1, 180);
    EXPECT_EQ(p->GetRect().x2, 118);
    EXPECT_EQ(p->GetRect().y2, 200);
    // Cleared so that the two setters below have to mark the note themselves before it is stored.
    p->SetModified(false);
    p->SetState(PDF::CString("Rejected"));
    p->SetStateModel(PDF::CString("Review"));
    PDF::CObjectPtr d;
    doctest::SCreated created;
    d = p->Store(created.m_pDocument.get());
    ASSERT_FALSE(d.IsNull());
    EXPECT_EQ(Text(d["State"]), "Rejected");
    EXPECT_EQ(Text(d["StateModel"]), "Review");
}

// Follows a DA string through its stages: raw after loading, split into font, size and colour by
// the first getter that needs a part, and composed again when the annotation is stored. The last
// block covers an annotation that never had a DA.
TEST(SubtypeMembers, FreeTextDefaultAppearance) {
    struct SCase {
        const char* m_szDA;
        const char* m_szFont;
        double m_dSize;
        int m_nComponents;
        const char* m_szComposed;
    };
    // Composing puts the colour first, so "/Helv 12 Tf 0 g" comes back as "0 g /Helv 12 Tf". A DA
    // without a colour operator gives black in one component, a font name such as Arial,Bold is
    // mapped to the standard resource HeBo, and text that cannot be parsed gives Helv at size 0,
    // not the 12 of a new annotation.
    const SCase cases[] = {
        {"/Helv 12 Tf 0 g", "Helv", 12, 1, "0 g /Helv 12 Tf"},
        {"1 0 0 rg /HeBo 9.5 Tf", "HeBo", 9.5, 3, "1 0 0 rg /HeBo 9.5 Tf"},
        {"0 0 0 1 k /TiRo 0 Tf", "TiRo", 0, 4, "0 0 0 1 k /TiRo 0 Tf"},
        {"/Arial,Bold 8 Tf", "HeBo", 8, 1, "0 g /HeBo 8 Tf"},
        {"garbage ] Tf", "Helv", 0, 1, "0 g /Helv 0 Tf"},
    };
    for (const auto& c : cases) {
        SAnnotated doc(AnnotatedPdf({std::string("<< /Subtype /FreeText /Rect [0 0 9 9] /DA (") + c.m_szDA + ") >>"}));
        auto* p = static_cast<PDF::CFreeTextAnnotation*>(doc.Annotation(0));
        ASSERT_NE(p, nullptr);
        // Has to be read before any font or colour getter: GetFont below parses the string and
        // empties it.
        EXPECT_EQ(Bytes(p->GetDefaultAppearance()), c.m_szDA);
        const PDF::SStandardFontMetrics* pFont = p->GetFont();
        EXPECT_TRUE(p->GetDefaultAppearance().IsEmpty()) << c.m_szDA; // parsed and emptied
        ASSERT_NE(pFont, nullptr);
        EXPECT_STREQ(p->GetFontResourceName(), c.m_szFont) << c.m_szDA;
        EXPECT_EQ(p->GetFontSize(), c.m_dSize) << c.m_szDA;
        EXPECT_EQ(p->GetTextColor().m_nCount, c.m_nComponents) << c.m_szDA;
        EXPECT_FALSE(p->IsModified()); // reading changes nothing
        // The index of the standard space follows from the number of components: 1 gives 0, 3
        // gives 1 and 4 gives 2.
        EXPECT_EQ(p->GetTextColorSpace(), doc.m_pDocument->GetStandardColorSpace(c.m_nComponents == 1 ? 0 : c.m_nComponents == 3 ? 1 : 2));
        // Reading left the annotation unmodified, so the flag is set by hand to have the store
        // write the parts back.
        p->SetModified(true);
        PDF::CObjectPtr d(p->Store(nullptr));
        EXPECT_EQ(Text(d["DA"]), c.m_szComposed) << c.m_szDA;
    }
    // A setter keeps the other parts of the DA it replaces.
    SAnnotated doc(AnnotatedPdf({"<< /Subtype /FreeText /Rect [0 0 9 9] /DA (0 0 1 rg /CoBo 7 Tf) >>"}));
    auto* p = static_cast<PDF::CFreeTextAnnotation*>(doc.Annotation(0));
    // Nothing has parsed the DA yet, so the setter must do that before it replaces the size.
    // Otherwise the blue 0 0 1 and the font CoBo would be lost and only the 11 would remain.
    p->SetFontSize(11);
    EXPECT_TRUE(p->IsModified());
    EXPECT_TRUE(p->GetDefaultAppearance().IsEmpty());
    PDF::CObjectPtr d(p->Store(nullptr));
    EXPECT_EQ(Text(d["DA"]), "0 0 1 rg /CoBo 11 Tf");
    // A new annotation has Helvetica 12 in black, and writes no DA until a part is set.
    BSE::CObjectPtr<PDF::CFreeTextAnnotation> fresh(new PDF::CFreeTextAnnotation());
    // Index 4 of the standard fonts is Helvetica, with the resource name Helv.
    EXPECT_EQ(fresh->GetFont(), &PDF::g_standardFonts[4]);
    EXPECT_EQ(fresh->GetFontSize(), 12);
    EXPECT_EQ(fresh->GetTextColor().m_nCount, 1);
    EXPECT_EQ(fresh->GetTextColor().m_aComponents[0], 0);
    EXPECT_EQ(fresh->GetTextColorSpace(), nullptr); // no document
    // The getters above returned defaults, and reading them does not count as setting a part, so
    // there is nothing to compose yet.
    EXPECT_FALSE(fresh->ComposeDefaultAppearance());
    fresh->SetTextColor(Color({0.25}));
    EXPECT_TRUE(fresh->ComposeDefaultAppearance());
    // Setting only the colour is enough to write a whole DA: the font and size are filled in from
    // the defaults, Helv and 12.
    EXPECT_EQ(Bytes(fresh->GetDefaultAppearance()), "0.25 g /Helv 12 Tf");
}

TEST(SubtypeMembers, FreeTextFontNamesRotationAndQuadding) {
    BSE::CObjectPtr<PDF::CFreeTextAnnotation> p(new PDF::CFreeTextAnnotation());
    // A name with a style suffix is accepted and mapped to the standard bold face; a resource name
    // such as TiRo, used next, is accepted as it is.
    EXPECT_TRUE(p->SetFontName(reinterpret_cast<const unsigned short*>(u"ArialMT,Bold")));
    EXPECT_STREQ(p->GetFontResourceName(), "HeBo");
    EXPECT_TRUE(p->SetFontName(reinterpret_cast<const unsigned short*>(u"TiRo")));
    EXPECT_STREQ(p->GetFontResourceName(), "TiRo");
    // An unknown name is refused and the font set before it stays, but only because there is one.
    // With no font at all the same kind of call falls back to Helvetica, as the steps below show.
    EXPECT_FALSE(p->SetFontName(reinterpret_cast<const unsigned short*>(u"Nope")));
    EXPECT_STREQ(p->GetFontResourceName(), "TiRo");
    // Without a font any name, even none, gives Helvetica.
    p->SetFont(nullptr);
    EXPECT_EQ(p->GetFont(), nullptr);
    EXPECT_TRUE(p->SetFontName(static_cast<const unsigned short*>(nullptr)));
    EXPECT_STREQ(p->GetFontResourceName(), "Helv");

    // Angles are brought into the range 0 to 359 by whole turns: -90 + 360 = 270 and 450 - 360 =
    // 90. The 359 shows that they are not rounded to a multiple of 90.
    const std::pair<int, int> rotations[] = {{-90, 270}, {720, 0}, {450, 90}, {359, 359}, {-360, 0}};
    for (const auto& r : rotations) {
        p->SetRotation(r.first);
        EXPECT_EQ(p->GetRotation(), r.second) << r.first;
    }

    EXPECT_EQ(p->GetQuadding(), 0);
    // GetQuadding answers 0 both for an unset value and for one set to 0; HasQuadding tells the
    // two apart.
    EXPECT_FALSE(p->HasQuadding());
    p->SetQuadding(2);
    EXPECT_EQ(p->GetQuadding(), 2);
    EXPECT_TRUE(p->HasQuadding());
}

// Page-space points of the drawing: stored point + offset + the rectangle's corner.
BSE::CPoint Drawn(const PDF::CLineAnnotation& a, const BSE::CPoint& p) {
    // The geometry is kept relative to the rectangle, which grows with line width, endings and
    // leader lines. Where x1 is -20 and the line is drawn from x 2, the stored x and the offset
    // together make 22.
    const auto& g = a.GetGeometry();
    return BSE::CPoint(p.x + g.offset.x + a.GetRect().x1, p.y + g.offset.y + a.GetRect().y1);
}

// The rectangles in the table have no area, which makes the load work them out from the line. That
// puts bounds, angles and end points under test in one go.
TEST(SubtypeMembers, LineGeometry) {
    constexpr double kPi = 3.14159265358979323846;
    struct SCase {
        const char* m_szDict; // after /Subtype /Line /Rect [0 0 0 0]
        double m_aRect[4];
        // The start angle is the direction of the line and the end angle is that minus pi: a line
        // to the right has 0 and -pi, one straight up has pi/2 and -pi/2. A line of no length
        // counts as pointing right.
        double m_dStartAngle, m_dEndAngle;
        double m_aLine[4]; // drawn line start and end in page space
    };
    // Without a BS the width is 1 and the box grows by 1 on each side. An ending adds 9 widths, so
    // width 2 gives 2 + 18 = 20 and x from -20 to 120. With leader lines the top is LL + LLO + LLE
    // + width, or 10 + 2 + 3 + 1 = 16.
    const SCase cases[] = {
        {"/L [0 0 100 0]", {-1, -1, 101, 1}, 0, -kPi, {0, 0, 100, 0}},
        {"/L [100 0 0 0]", {-1, -1, 101, 1}, kPi, 0, {100, 0, 0, 0}},
        {"/L [5 5 5 5]", {4, 4, 6, 6}, 0, -kPi, {5, 5, 5, 5}},
        // Leader lines: the line drawn 12 above, the bounds up to 3 further.
        {"/L [0 0 100 0] /LL 10 /LLO 2 /LLE 3", {-1, -1, 101, 16}, 0, -kPi, {0, 12, 100, 12}},
        // A negative length goes to the right of the direction.
        {"/L [0 0 100 0] /LL -10 /LLO 2 /LLE 3", {-1, -16, 101, 1}, 0, -kPi, {0, -12, 100, -12}},
        // Endings with a body shorten the line by the width; any ending grows the box by 9 widths.
        {"/L [0 0 100 0] /LE [/OpenArrow /None] /BS << /W 2 >>", {-20, -20, 120, 20}, 0, -kPi, {2, 0, 100, 0}},
        {"/L [10 0 10 50] /LE [/ClosedArrow /Diamond]", {0, -10, 20, 60}, kPi / 2, -kPi / 2, {10, 1, 10, 49}},
        {"/L [0 0 100 0] /LE [/Butt /Slash]", {-10, -10, 110, 10}, 0, -kPi, {0, 0, 100, 0}},
        // Right to left: the ends stay where they are.
        {"/L [100 0 0 0] /LE [/OpenArrow /OpenArrow]", {-10, -10, 110, 10}, kPi, 0, {100, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SAnnotated doc(AnnotatedPdf({std::string("<< /Subtype /Line /Rect [0 0 0 0] ") + c.m_szDict + " >>"}));
        auto* p = static_cast<PDF::CLineAnnotation*>(doc.Annotation(0));
        ASSERT_NE(p, nullptr) << c.m_szDict;
        const BSE::CRect r = p->GetRect(); // recomputed by the load: the Rect had no area
        EXPECT_NEAR(r.x1, c.m_aRect[0], 1e-9) << c.m_szDict;
        EXPECT_NEAR(r.y1, c.m_aRect[1], 1e-9) << c.m_szDict;
        EXPECT_NEAR(r.x2, c.m_aRect[2], 1e-9) << c.m_szDict;
        EXPECT_NEAR(r.y2, c.m_aRect[3], 1e-9) << c.m_szDict;
        const auto& g = p->GetGeometry();
        EXPECT_NEAR(g.dStartAngle, c.m_dStartAngle, 1e-9) << c.m_szDict;
        EXPECT_NEAR(g.dEndAngle, c.m_dEndAngle, 1e-9) << c.m_szDict;
        // The line as drawn can differ from L: it is moved by the leader lines and shortened by
        // some endings, which is why these points come from the geometry and not from GetLine.
        const BSE::CPoint s = Drawn(*p, g.lineStart), e = Drawn(*p, g.lineEnd);
        EXPECT_NEAR(s.x, c.m_aLine[0], 1e-9) << c.m_szDict;
        EXPECT_NEAR(s.y, c.m_aLine[1], 1e-9) << c.m_szDict;
        EXPECT_NEAR(e.x, c.m_aLine[2], 1e-9) << c.m_szDict;
        EXPECT_NEAR(e.y, c.m_aLine[3], 1e-9) << c.m_szDict;
        // Working out the rectangle and the geometry during the load does not count as a change by
        // the user of the object.
        EXPECT_FALSE(p->IsModified());
    }

    // The leader lines of the Part's example: from y 2 up to y 15, at both ends.
    SAnnotated doc(AnnotatedPdf({"<< /Subtype /Line /Rect [0 0 0 0] /L [0 0 100 0] /LL 10 /LLO 2 /LLE 3 >>"}));
    auto* p = static_cast<PDF::CLineAnnotation*>(doc.Annotation(0));
    const auto& g = p->GetGeometry();
    // Leader 1 belongs to the start of the line at x 0 and leader 2 to its end at x 100. The near
    // end lies LLO = 2 away from the L point, the far end at LLO + LL + LLE = 15, which is 3
    // beyond the drawn line at 12.
    const std::pair<BSE::CPoint, BSE::CPoint> leaders[] = {{g.leader1Near, g.leader1Far}, {g.leader2Near, g.leader2Far}};
    const double xs[] = {0, 100};
    for (int i = 0; i < 2; ++i) {
        const BSE::CPoint n = Drawn(*p, leaders[i].first), f = Drawn(*p, leaders[i].second);
        EXPECT_NEAR(n.x, xs[i], 1e-9);
        EXPECT_NEAR(n.y, 2, 1e-9);
        EXPECT_NEAR(f.x, xs[i], 1e-9);
        EXPECT_NEAR(f.y, 15, 1e-9);
    }
    // A usable Rect is kept by the load.
    SAnnotated kept(AnnotatedPdf({"<< /Subtype /Line /Rect [0 0 300 300] /L [0 0 100 0] >>"}));
    // Working the rectangle out from this line would have given 101, so 300 proves that the stored
    // one was left alone.
    EXPECT_EQ(kept.Annotation(0)->GetRect().x2, 300);
}

TEST(SubtypeMembers, LineSetters) {
    BSE::CObjectPtr<PDF::CLineAnnotation> p(new PDF::CLineAnnotation());
    p->SetLine(0, 0, 100, 0);
    // The line lies at y 0 and has width 1, so the top is 1. Each setter below updates the
    // rectangle at once and adds its own value: 1 + 10 = 11, then 13 with the offset and 16 with
    // the extension.
    EXPECT_EQ(p->GetRect().y2, 1); // recomputed with the line
    p->SetLeaderLineLength(10);
    EXPECT_EQ(p->GetRect().y2, 11);
    p->SetLeaderLineOffset(2);
    EXPECT_EQ(p->GetRect().y2, 13);
    p->SetLeaderLineExtension(3);
    EXPECT_EQ(p->GetRect().y2, 16);
    EXPECT_EQ(p->GetLineStart().x, 0);
    EXPECT_EQ(p->GetLineEnd().x, 100);

    // SetRect: a size change by more than 1 is refused, a move moves L.
    const BSE::CRect before = p->GetRect();
    // The rectangle follows from the line, so a new size has no meaning for it. Being 2 wider is
    // over the limit of 1, and both the rectangle and L must stay as they were.
    EXPECT_FALSE(p->SetRect(BSE::CRect(before.x1, before.y1, before.x2 + 2, before.y2)));
    EXPECT_EQ(p->GetRect().x2, before.x2);
    EXPECT_EQ(p->GetLine()[0], 0);
    EXPECT_TRUE(p->SetRect(before)); // equal
    // The size is unchanged and the corner moves by (5, 5), so both points of L move with it: (0,
    // 0) to (100, 0) becomes (5, 5) to (105, 5).
    p->SetRect(BSE::CRect(before.x1 + 5, before.y1 + 5, before.x2 + 5, before.y2 + 5));
    EXPECT_EQ(p->GetLine()[0], 5);
    EXPECT_EQ(p->GetLine()[1], 5);
    EXPECT_EQ(p->GetLine()[2], 105);
    EXPECT_EQ(p->GetLine()[3], 5);
    EXPECT_EQ(p->GetRect().x1, before.x1 + 5);
}

TEST(SubtypeMembers, Stamps) {
    SAnnotated doc(AnnotatedPdf({"<< /Subtype /Stamp /Rect [0 0 9 9] /Name /AsIs >>",
                                 "<< /Subtype /Stamp /Rect [0 0 9 9] /Name /MyStamp >>"}));
    auto* pAsIs = static_cast<PDF::CStampAnnotation*>(doc.Annotation(0));
    auto* pOwn = static_cast<PDF::CStampAnnotation*>(doc.Annotation(1));
    // The load found the stored name AsIs among the standard stamps and kept its index. A name
    // that is not among them, as in the second stamp, is returned by GetStampName unchanged.
    EXPECT_EQ(pAsIs->GetStandardStamp(), 3);
    EXPECT_STREQ(pAsIs->GetStampName(), "SBAsIs"); // whatever the stored name
    EXPECT_STREQ(pOwn->GetStampName(), "MyStamp");
    pAsIs->SetModified(true);
    EXPECT_STREQ(NameOf(PDF::CObjectPtr(pAsIs->Store(nullptr))["Name"]), "AsIs"); // the stored name is written

    pOwn->SetStandardStamp(40); // not a standard index
    // A number that is no standard index is not kept as given but replaced by 127.
    EXPECT_EQ(pOwn->GetStandardStamp(), 127);
    pOwn->SetStandardStamp(5);
    EXPECT_EQ(pOwn->GetStandardStamp(), 5);
    // Once a standard index is set it decides the name, and the MyStamp that was loaded no longer
    // shows.
    EXPECT_STREQ(pOwn->GetStampName(), "SBNotForPublicRelease");
    EXPECT_FALSE(pOwn->IsModified());
    pOwn->SetText(reinterpret_cast<const unsigned short*>(u"PAID"));
    EXPECT_TRUE(pOwn->GetText() == u"PAID");
    pOwn->SetColorScheme(2);
    pOwn->SetImageId(7);
    EXPECT_EQ(pOwn->GetColorScheme(), 2);
    EXPECT_EQ(pOwn->GetImageId(), 7);

    struct SScheme {
        int m_nScheme;
        const PDF::SStampColors* m_pColors;
        double m_aFirst[3];
        double m_aFourth[3];
    };
    // Schemes 1 and 2 are red and blue. 0 and the unknown 7 both give green, so green is also what
    // an unexpected number falls back to.
    const SScheme schemes[] = {
        {1, &PDF::GetStampColorsRed(), {1, 0.78, 0.78}, {0.56862, 0.05882, 0.01961}},
        {2, &PDF::GetStampColorsBlue(), {0.792, 0.812, 0.89}, {0.2549, 0.2549, 0.41568}},
        {0, &PDF::GetStampColorsGreen(), {0.812, 0.878, 0.776}, {0.2549, 0.41568, 0.1098}},
        {7, &PDF::GetStampColorsGreen(), {0.812, 0.878, 0.776}, {0.2549, 0.41568, 0.1098}},
    };
    for (const auto& s : schemes) {
        const PDF::SStampColors& colors = PDF::GetStampColors(s.m_nScheme);
        // The addresses are compared, so the lookup must return the shared table itself and not an
        // equal copy.
        EXPECT_EQ(&colors, s.m_pColors) << s.m_nScheme;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(colors.m_aColors[0][i], s.m_aFirst[i]) << s.m_nScheme;
            EXPECT_EQ(colors.m_aColors[3][i], s.m_aFourth[i]) << s.m_nScheme;
        }
    }
    // The loop above reads only the first and fourth colours; these two samples cover the second
    // and third.
    EXPECT_EQ(PDF::GetStampColorsBlue().m_aColors[1][2], 1.0);
    EXPECT_EQ(PDF::GetStampColorsGreen().m_aColors[2][1], 0.25882);
}

TEST(SubtypeMembers, LinkDestinations) {
    // Object 3 is the page. The three links cover the places a destination can come from: a GoTo
    // action, an action that has none, and the link's own Dest.
    SAnnotated doc(AnnotatedPdf({"<< /Subtype /Link /Rect [0 0 9 9] /A << /S /GoTo /D [3 0 R /XYZ 0 0 0] >> >>",
                                 "<< /Subtype /Link /Rect [0 0 9 9] /A << /S /URI /URI (http://a.b/) >> >>",
                                 "<< /Subtype /Link /Rect [0 0 9 9] /Dest [3 0 R /Fit] >>"}));
    auto* pGoTo = static_cast<PDF::CLinkAnnotation*>(doc.Annotation(0));
    auto* pURI = static_cast<PDF::CLinkAnnotation*>(doc.Annotation(1));
    auto* pDest = static_cast<PDF::CLinkAnnotation*>(doc.Annotation(2));
    ASSERT_TRUE(pGoTo && pURI && pDest);
    EXPECT_STREQ(pGoTo->GetDestination().GetType(), "XYZ"); // the action's D, unresolved
    // With the document passed in, the reference 3 0 R can be resolved to its page, which is page
    // number 1.
    EXPECT_EQ(pGoTo->GetDestination(doc.m_pDocument.get()).GetPageNumber(doc.m_pDocument.get()), 1);
    EXPECT_EQ(pDest->GetDestination(doc.m_pDocument.get()).GetPageNumber(doc.m_pDocument.get()), 1);
    EXPECT_TRUE(pURI->GetDestination(doc.m_pDocument.get()).IsNull());

    // One array serves both links below: the GoTo link takes it into its action, the URI link into
    // Dest.
    PDF::CObjectPtr pFit(new PDF::CArrayObject());
    pFit->Add(doc.Object(3));
    pFit->Add(PDF::CObjectPtr(new PDF::CNameObject("Fit")));
    // A GoTo action takes the destination as its D; Dest stays empty.
    pGoTo->SetDestination(PDF::CDestination(pFit));
    EXPECT_TRUE(pGoTo->GetDestinationObject().IsNull());
    EXPECT_STREQ(pGoTo->GetDestination().GetType(), "Fit");
    // Element 0 of the array is the page and element 1 the kind of destination, so this reads Fit
    // out of the action's D.
    EXPECT_STREQ(NameOf(pGoTo->GetAction()["D"][1]), "Fit");
    // Any other action is dropped for Dest.
    pURI->SetDestination(PDF::CDestination(pFit));
    EXPECT_TRUE(pURI->GetAction().IsNull());
    EXPECT_STREQ(pURI->GetDestination().GetType(), "Fit");
    // An empty destination empties Dest; a null link action keeps it.
    pDest->SetLinkAction(PDF::CObjectPtr());
    EXPECT_FALSE(pDest->GetDestinationObject().IsNull());
    // SetLinkAction marks the link even when it is given null, so the flag is cleared before the
    // destination is tried.
    pDest->SetModified(false);
    pDest->SetDestination(PDF::CDestination());
    EXPECT_TRUE(pDest->GetDestinationObject().IsNull());
    EXPECT_TRUE(pDest->IsModified());
    pDest->SetModified(false);
    pDest->SetDestination(PDF::CDestination());
    // Dest was already empty, so emptying it again is no change.
    EXPECT_FALSE(pDest->IsModified());
    // A link action clears the destination.
    pURI->SetLinkAction(PDF::CActionURI::Create(reinterpret_cast<const unsigned short*>(u"https://x.y/")));
    // The link did have a Dest, set a few steps earlier when its URI action was dropped. Action
    // and destination replace each other in both directions.
    EXPECT_TRUE(pURI->GetDestinationObject().IsNull());

    // PA holds a URI action as built and is written with the link.
    pDest->SetURIAction(PDF::CActionURI::Create(reinterpret_cast<const unsigned short*>(u"http://example.com/a b")));
    PDF::CObjectPtr d(pDest->Store(nullptr));
    ASSERT_FALSE(d["PA"].IsNull());
    EXPECT_STREQ(NameOf(d["PA"]["S"]), "URI");
    EXPECT_FALSE(PDF::CActionURI(d["PA"]).GetURI().IsEmpty());
    // Dest was emptied above and must not come back in the stored dictionary. The PA entry is
    // written beside it and does not depend on either.
    EXPECT_TRUE(d["Dest"].IsNull());
}

TEST(SubtypeMembers, WidgetEntries) {
    // The annotations become objects 4 and 5, so the extra objects start at 6. Object 6 is the
    // parent with Kids and object 7 the one without, and the Parent references rely on this
    // numbering.
    SAnnotated doc(AnnotatedPdf({"<< /Subtype /Widget /Rect [0 0 9 9] /T (own) /Parent 6 0 R >>",
                                 "<< /Subtype /Widget /Rect [0 0 9 9] /Parent 7 0 R >>"},
                                {"<< /FT /Tx /T (parent) /DA (/Helv 0 Tf) /Kids [4 0 R] >>", "<< /FT /Tx /DA (/Cour 0 Tf) >>"}));
    auto* pKid = static_cast<PDF::CWidgetAnnotation*>(doc.Annotation(0));
    auto* pNoKids = static_cast<PDF::CWidgetAnnotation*>(doc.Annotation(1));
    ASSERT_TRUE(pKid && pNoKids);
    // The widget and its parent both have a T; the widget's own entry wins.
    EXPECT_EQ(Text(pKid->GetFieldEntry("T")), "own");
    EXPECT_EQ(Text(pKid->GetFieldEntry("DA")), "/Helv 0 Tf"); // from the parent with Kids
    EXPECT_TRUE(pKid->GetFieldEntry("MaxLen").IsNull());
    EXPECT_TRUE(pNoKids->GetFieldEntry("DA").IsNull()); // a parent without Kids is not asked
    EXPECT_TRUE(pKid->GetFieldEntry(nullptr).IsNull());
    // The dictionary has no border entries, yet a border style object is there after loading.
    EXPECT_FALSE(pKid->GetBorderStyle().IsNull());

    BSE::CObjectPtr<PDF::CAppearanceCharacts> pMK(new PDF::CAppearanceCharacts());
    pKid->SetAppearanceCharacteristics(pMK);
    // The same object comes back, not an equal copy, so a later change to pMK would also show
    // through the widget.
    EXPECT_EQ(pKid->GetAppearanceCharacteristics().Get(), pMK.Get());
    pKid->SetAdditionalAction("E", PDF::CActionURI::Create(reinterpret_cast<const unsigned short*>(u"http://a/")));
    // The same trigger again, with an empty dictionary. The list must still have one entry, and
    // its missing S shows that it is the new action and not the first.
    pKid->SetAdditionalAction("E", PDF::CObjectPtr(new PDF::CDictionaryObject()));
    ASSERT_EQ(pKid->GetAdditionalActions().size(), 1u);
    EXPECT_TRUE(pKid->GetAdditionalActions()[0].second["S"].IsNull()); // replaced
    EXPECT_FALSE(pKid->IsBuildingStateAppearance());
}

// A file specification whose store answers its object (or nothing).
class CTestSpec : public PDF::CSemanticObject {
public:
    // The two flags are independent of the object built here, so a test can refuse the
    // specification at the validity check or at the store, one at a time.
    CTestSpec(bool bValid, bool bStores) : m_bValid(bValid), m_bStores(bStores) {
        m_pObject = PDF::CObjectPtr(new PDF::CDictionaryObject());
        m_pObject->AddEntry("F", PDF::CObjectPtr(new PDF::CStringObject(PDF::CString("a.txt"))));
    }
    bool IsValid() const override { return m_bValid; }
    // The pointer is handed out while this object still holds it, so whoever wants to keep the
    // result must take its own reference.
    PDF::CObject* Save(PDF::CDocument*) override { return m_bStores ? m_pObject.Get() : nullptr; }

private:
    bool m_bValid, m_bStores;
};

TEST(SubtypeMembers, FileSpecification) {
    BSE::CObjectPtr<PDF::CFileAttachmentAnnotation> p(new PDF::CFileAttachmentAnnotation());
    // Starts from a clean flag, so that the checks below show what SetFileSpecification itself
    // does to it.
    p->SetModified(false);
    EXPECT_FALSE(p->SetFileSpecification(nullptr));
    // pInvalid could be stored but is not valid; pEmpty is valid but stores nothing. Each one
    // fails on a single condition, so a check that goes missing shows up as a failed expectation.
    BSE::CObjectPtr<CTestSpec> pInvalid(new CTestSpec(false, true)), pEmpty(new CTestSpec(true, false)),
        pGood(new CTestSpec(true, true));
    EXPECT_FALSE(p->SetFileSpecification(pInvalid.Get()));
    EXPECT_FALSE(p->SetFileSpecification(pEmpty.Get()));
    // A refused specification must leave the annotation as it was, both its flag and its entry.
    EXPECT_FALSE(p->IsModified());
    EXPECT_TRUE(p->GetFileSpecification().IsNull());
    EXPECT_TRUE(p->SetFileSpecification(pGood.Get()));
    EXPECT_TRUE(p->IsModified());
    EXPECT_EQ(Text(p->GetFileSpecification()["F"]), "a.txt");
    // SetRect places the icon by the upper-left corner.
    EXPECT_TRUE(p->SetRect(BSE::CRect(50, 0, 90, 60)));
    // This icon is 10 wide and 20 high, narrower than the 18 of a text note. From the upper-left
    // corner (50, 60) that gives x2 = 60 and y1 = 40.
    EXPECT_EQ(p->GetRect().x1, 50);
    EXPECT_EQ(p->GetRect().y1, 40);
    EXPECT_EQ(p->GetRect().x2, 60);
    EXPECT_EQ(p->GetRect().y2, 60);
}

} // namespace

namespace {

// In a creator the device spaces are the creator's: calibrated under PDF/A without an intent.
TEST(SubtypeMembers, CreatorColourSpaces) {
    creatortest::SCreator doc(0x1701);
    ASSERT_TRUE(doc.m_bCreated);
    BSE::CObjectPtr<PDF::CFreeTextAnnotation> p(new PDF::CFreeTextAnnotation());
    // Storing into the creator is what ties the annotation to a document. Before that
    // GetTextColorSpace has nothing to answer from, so the store has to come before the checks
    // below.
    ASSERT_NE(p->Store(doc.m_pDocument.get()), nullptr);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(p->GetDeviceColorSpace(k), doc->GetColorSpace(k)) << k;
    // A new free text is black in one component, which selects the grey space; in this creator
    // that is the calibrated one.
    EXPECT_STREQ(p->GetTextColorSpace()->GetName(), "CalGray");
}

} // namespace

namespace {

// Point lists follow a new rectangle; one without area is refused.
TEST(SubtypeMembers, RectangleChangesCarryPoints) {
    SAnnotated doc(AnnotatedPdf({"<< /Subtype /Polygon /Rect [0 0 10 20] /Vertices [0 0 10 0 5 20] >>",
                                 "<< /Subtype /Ink /Rect [0 0 10 20] /InkList [[0 0 10 20] [5 10]] >>",
                                 "<< /Subtype /Highlight /Rect [0 0 10 20] /QuadPoints [0 20 10 20 0 0 10 0] >>"}));
    auto* pPolygon = static_cast<PDF::CPolygonAnnotation*>(doc.Annotation(0));
    auto* pInk = static_cast<PDF::CInkAnnotation*>(doc.Annotation(1));
    auto* pMarkup = doc.Annotation(2);
    ASSERT_TRUE(pPolygon && pInk && pMarkup);
    // Reads the points anew at each call and returns a copy, so the same lambda serves before and
    // after a change. For ink it returns only the first stroke; the second is checked after the
    // loop.
    auto points = [&](int i) -> std::vector<double> {
        if (i == 0)
            return pPolygon->GetVertices();
        if (i == 1)
            return pInk->GetInkList()[0];
        return pMarkup->GetQuadPoints();
    };
    const std::vector<double> before[] = {{0, 0, 10, 0, 5, 20}, {0, 0, 10, 20}, {0, 20, 10, 20, 0, 0, 10, 0}};
    // The old box 0..10 by 0..20 maps onto 100..120 by 100..110, so x becomes 100 + 2x and y
    // becomes 100 + y/2. The vertex (5, 20) goes to (110, 110).
    const std::vector<double> after[] = {{100, 100, 120, 100, 110, 110}, {100, 100, 120, 110}, {100, 110, 120, 110, 100, 100, 120, 100}};
    // The order must be the one the points lambda uses for its index, and that of the before and
    // after lists.
    PDF::CAnnotationModel* all[] = {pPolygon, pInk, pMarkup};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(all[i]->SetRect(BSE::CRect(0, 0, 10, 20))) << i; // equal
        EXPECT_FALSE(all[i]->SetRect(BSE::CRect(0, 5, 10, 5))) << i; // no height
        // Neither the equal rectangle nor the refused one may move a point. A scale taken from the
        // flat one would have squashed them all onto one line.
        EXPECT_EQ(points(i), before[i]) << i;
        // The corners are given in reverse. If they were not put in order first, the points would
        // come out mirrored.
        all[i]->SetRect(BSE::CRect(120, 110, 100, 100)); // twice as wide, half as high, normalised
        EXPECT_EQ(points(i), after[i]) << i;
        // The polygon's appearance makes its rectangle the vertices' box grown by the border
        // width (1); ink grows it to enclose its points grown by the width (they lie on its
        // edges); text markup whose points it encloses keeps the rectangle given.
        EXPECT_EQ(all[i]->GetRect().x1, i == 2 ? 100 : 99) << i;
        EXPECT_EQ(all[i]->GetRect().y2, i == 2 ? 110 : 111) << i;
    }
    // The second stroke is scaled as well: (5, 10) becomes (100 + 10, 100 + 5).
    EXPECT_EQ(pInk->GetInkList()[1], (std::vector<double>{110, 105}));
    // A polyline keeps its vertices: its rectangle is only stored.
    SAnnotated line(AnnotatedPdf({"<< /Subtype /PolyLine /Rect [0 0 10 20] /Vertices [0 0 10 20] >>"}));
    auto* pPolyLine = static_cast<PDF::CPolyLineAnnotation*>(line.Annotation(0));
    EXPECT_TRUE(pPolyLine->SetRect(BSE::CRect(100, 100, 120, 110)));
    EXPECT_EQ(pPolyLine->GetVertices(), (std::vector<double>{0, 0, 10, 20}));
}

} // namespace

namespace {

TEST(SubtypeMembers, FreeTextPlainContentsDropRichText) {
    SAnnotated doc(AnnotatedPdf({"<< /Subtype /FreeText /Rect [0 0 9 9] /RC (<body/>) /DS (font: 9pt) >>"}));
    auto* p = static_cast<PDF::CFreeTextAnnotation*>(doc.Annotation(0));
    ASSERT_NE(p, nullptr);
    p->SetContents(PDF::CString("plain"));
    EXPECT_TRUE(p->GetRichContents().IsEmpty());
    EXPECT_TRUE(p->GetDefaultStyle().IsEmpty());
    // Object 4 is the dictionary the annotation was loaded from. It is looked at directly, with no
    // store in between.
    PDF::CObjectPtr d = doc.Object(4);
    EXPECT_TRUE(d["RC"].IsNull()); // gone from the dictionary at once
    EXPECT_TRUE(d["DS"].IsNull());
    EXPECT_TRUE(p->IsModified());
}

TEST(SubtypeMembers, NewWidgetTakesItsParent) {
    PDF::CObjectPtr pParent(new PDF::CDictionaryObject());
    // GetFieldEntry asks a parent only if it has Kids, so without this entry the FT below would
    // not be found. An empty array is enough.
    pParent->AddEntry("Kids", PDF::CObjectPtr(new PDF::CArrayObject()));
    pParent->AddEntry("FT", PDF::CObjectPtr(new PDF::CNameObject("Btn")));
    BSE::CObjectPtr<PDF::CWidgetAnnotation> p(new PDF::CWidgetAnnotation(pParent));
    // The widget refers to the very object it was given, so later changes to the parent field are
    // seen through it.
    EXPECT_EQ(p->GetParentField().Get(), pParent.Get());
    ASSERT_FALSE(p->GetFieldEntries().IsNull());
    EXPECT_STREQ(NameOf(p->GetFieldEntry("FT")), "Btn");
    BSE::CObjectPtr<PDF::CWidgetAnnotation> orphan(new PDF::CWidgetAnnotation());
    EXPECT_TRUE(orphan->GetParentField().IsNull());
    // With no parent and no entry of its own the lookup gives null; a widget that stands alone is
    // a valid state.
    EXPECT_TRUE(orphan->GetFieldEntry("FT").IsNull());
}

} // namespace
