// The factory and the moves between annotation objects and their dictionaries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "annot_doc_util.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/values.h"

namespace {

using annottest::AnnotatedPdf;
using annottest::SAnnotated;
using Annotation = BSE::CObjectPtr<PDF::CAnnotationModel>;

// Takes over the reference that comes with a pointer from CreateFromObject. Objects fresh from
// Create go through the ordinary constructor instead.
Annotation Adopt(PDF::CAnnotationModel* p) {
    Annotation a;
    a.Attach(p);
    return a;
}

// -999 marks a missing entry, so a failed lookup shows up as a wrong number instead of a null
// access.
double Real(const PDF::CObjectPtr& p) { return p.IsNull() ? -999 : p->GetRealValue(); }
// Returns an empty string for a missing entry or one that is no name, so that comparisons get a
// usable string. The pointer belongs to the object, which must outlive its use.
const char* NameOf(const PDF::CObjectPtr& p) { return p.IsNull() || !p->IsName() ? "" : p->GetName(); }
// Copies by length, so zero bytes inside a PDF string survive. A missing entry and an empty string
// look the same.
std::string Text(const PDF::CObjectPtr& p) {
    return p.IsNull() || !p->IsString() ? "" : std::string(reinterpret_cast<const char*>(p->GetStringValue().GetData()), p->GetLength());
}

TEST(AnnotationFactory, ClassesByName) {
    struct SCase {
        const char* m_szName;
        int m_nType;
        bool m_bMarkup;
    };
    // The names are matched with case: "text" is as unknown as "Foo". An unknown name still gives
    // an object, of type 0 and not markup, that keeps the name it was given.
    const SCase cases[] = {
        {"Text", 1, true},       {"Link", 2, false},      {"FreeText", 3, true},   {"Line", 4, true},
        {"Square", 5, true},     {"Circle", 6, true},     {"Polygon", 7, true},    {"PolyLine", 8, true},
        {"Highlight", 9, true},  {"Underline", 10, true}, {"Squiggly", 11, true},  {"StrikeOut", 12, true},
        {"Stamp", 13, true},     {"Caret", 14, true},     {"Ink", 15, true},       {"Popup", 16, false},
        {"FileAttachment", 17, true}, {"Sound", 18, true}, {"Movie", 19, false},   {"Widget", 20, false},
        {"Screen", 21, false},   {"PrinterMark", 22, false}, {"TrapNet", 23, false}, {"Watermark", 24, false},
        {"3D", 25, false},       {"Foo", 0, false},       {"text", 0, false},
    };
    for (const SCase& c : cases) {
        Annotation a(PDF::CAnnotationModel::Create(c.m_szName));
        ASSERT_FALSE(a.IsNull()) << c.m_szName;
        EXPECT_EQ(a->GetType(), c.m_nType) << c.m_szName;
        EXPECT_EQ(a->IsMarkup(), c.m_bMarkup) << c.m_szName;
        EXPECT_STREQ(a->GetSubtype().GetString(), c.m_szName);
    }
    // Only a null name gives no object at all.
    EXPECT_EQ(PDF::CAnnotationModel::Create(nullptr), nullptr);
}

TEST(AnnotationFactory, FromDictionaries) {
    // The annotations become objects 4 to 7. The third has no Subtype and the fourth has a string
    // where a name is needed, so two of them remain.
    SAnnotated doc(AnnotatedPdf({"<< /Subtype /Caret /Rect [0 0 10 10] >>", "<< /Subtype /Foo /Rect [0 0 1 1] >>",
                                 "<< /Rect [0 0 1 1] >>", "<< /Subtype (Text) /Rect [0 0 1 1] >>"}));
    ASSERT_TRUE(doc.m_bOpened);
    // The entries that make no annotation leave the page's list.
    ASSERT_EQ(doc.Page().GetAnnotationCount(), 2);
    PDF::CAnnotationModel* pCaret = doc.Annotation(0);
    EXPECT_EQ(pCaret->GetType(), PDF::eAnnotCaret);
    EXPECT_TRUE(pCaret->IsMarkup());
    EXPECT_EQ(doc.Annotation(1)->GetType(), 0);
    // One dictionary, one object.
    PDF::CObjectPtr pDict = doc.Object(4);
    // Loading the same dictionary again, through the page or through the document, must return the
    // object already registered for it. Two objects for one dictionary would overwrite each
    // other's changes when stored.
    Annotation again = Adopt(PDF::CAnnotationModel::CreateFromObject(pDict.Get(), doc->FindPage(doc.Page().GetObjectPtr())));
    EXPECT_EQ(again.Get(), pCaret);
    Annotation byDocument = Adopt(PDF::CAnnotationModel::CreateFromObject(pDict.Get(), doc.m_pDocument.get()));
    EXPECT_EQ(byDocument.Get(), pCaret);
    pCaret->SetModified(true);
    // An annotation that was loaded is written back into its own dictionary, so Store needs no
    // document here.
    ASSERT_EQ(pCaret->Store(nullptr), pDict.Get());
    EXPECT_STREQ(NameOf(pDict["Subtype"]), "Caret");
    // The cast gives the null a pointer type to choose the overload. Neither a null object nor a
    // dictionary that is no annotation gives an object.
    EXPECT_EQ(PDF::CAnnotationModel::CreateFromObject(static_cast<PDF::CObject*>(nullptr), doc.m_pDocument.get()), nullptr);
    EXPECT_EQ(PDF::CAnnotationModel::CreateFromObject(doc.Object(2).Get(), doc.m_pDocument.get()), nullptr);
}

TEST(AnnotationStore, CommonKeys) {
    // The three annotations are objects 4 to 6, so the extra bodies count on from 7: a stream
    // without BBox, an optional content group, and in 9 a stream with a BBox.
    SAnnotated doc(AnnotatedPdf({
        "<< /Subtype /Square /Rect [40 30 10 20] /C 0.5 /CA 1 /F 0 /AP << /N 7 0 R >> /Type /Annot /OC 8 0 R >>",
        "<< /Subtype /Circle /Rect [0 0 1 1] /C 0 /CA 0.5 /Border [0 0 1] /StructParent 3 /NM (n) /M (D:20200102030405Z) >>",
        "<< /Subtype /Text /Rect [0 0 1 1] /AP << /N 7 0 R /D << /On 9 0 R /Off 7 0 R >> >> /AS /On >>",
    },
                                {"<< /Length 0 >>\nstream\n\nendstream", "<< /Type /OCG /Name (x) >>",
                                 annottest::StreamBody("/BBox [0 0 1 1]", "0 g")}));
    ASSERT_TRUE(doc.m_bOpened);
    ASSERT_EQ(doc.Page().GetAnnotationCount(), 3);
    PDF::CAnnotationModel* pSquare = doc.Annotation(0);
    // Rect [40 30 10 20] names its corners in reverse, and loading puts the smaller values first.
    const BSE::CRect r = pSquare->GetRect();
    EXPECT_EQ(r.x1, 10);
    EXPECT_EQ(r.y1, 20);
    EXPECT_EQ(r.x2, 40);
    EXPECT_EQ(r.y2, 30);
    ASSERT_EQ(pSquare->GetColor().m_nCount, 1); // a real gives gray
    EXPECT_EQ(pSquare->GetColor().m_aComponents[0], 0.5);
    EXPECT_FALSE(pSquare->IsModified());
    // An appearance without BBox is dropped.
    EXPECT_TRUE(pSquare->GetAppearance(0, nullptr).IsNull());
    PDF::CAnnotationModel* pCircle = doc.Annotation(1);
    EXPECT_EQ(pCircle->GetColor().m_nCount, 3); // an integer leaves the class's default black
    // Store writes only annotations marked as modified, so without this the dictionaries would
    // stay as read.
    pSquare->SetModified(true), pCircle->SetModified(true);
    PDF::CObjectPtr s(pSquare->Store(nullptr)), c(pCircle->Store(nullptr));
    EXPECT_EQ(Real(s["Rect"][0]), 10);
    EXPECT_EQ(Real(s["Rect"][3]), 30);
    // The only appearance was dropped at load, so no empty AP is left behind.
    EXPECT_TRUE(s["AP"].IsNull());
    // An opacity of 1 is the default and is removed on storing; the circle's 0.5 further down is
    // written.
    EXPECT_TRUE(s["CA"].IsNull());
    EXPECT_TRUE(s["F"].IsNull());
    EXPECT_STREQ(NameOf(s["Type"]), "Annot"); // keys the class does not own stay
    EXPECT_FALSE(s["OC"].IsNull());
    // The source has no P, so storing adds the link to the page.
    EXPECT_FALSE(s["P"].IsNull());
    EXPECT_EQ(Real(c["CA"]), 0.5);
    EXPECT_TRUE(c["Border"].IsNull()); // the default border is not written
    EXPECT_EQ(c["StructParent"]->GetIntegerValue(), 3);
    EXPECT_EQ(Text(c["NM"]), "n");
    // Only the first 16 characters are compared, D: and fourteen digits, because a time zone may
    // follow.
    EXPECT_EQ(Text(c["M"]).substr(0, 16), "D:20200102030405");
    // The plain N has no BBox and goes; of the per-state D streams the one with a BBox stays.
    PDF::CAnnotationModel* pText = doc.Annotation(2);
    pText->SetModified(true);
    PDF::CObjectPtr t(pText->Store(nullptr));
    ASSERT_FALSE(t["AP"].IsNull());
    EXPECT_TRUE(t["AP"]["N"].IsNull());
    // The states are filtered one by one: On points to object 9, which has a BBox, and Off to
    // object 7, which has none.
    ASSERT_FALSE(t["AP"]["D"]["On"].IsNull());
    EXPECT_TRUE(t["AP"]["D"]["On"]->IsStream());
    EXPECT_TRUE(t["AP"]["D"]["Off"].IsNull());
    EXPECT_STREQ(NameOf(t["AS"]), "On");

    // Storing again without a change writes nothing.
    c->DeleteEntry("CA");
    // The first Store cleared the modified flag, so this call returns the dictionary untouched and
    // the deleted CA does not come back.
    EXPECT_EQ(pCircle->Store(nullptr), c.Get());
    EXPECT_TRUE(c["CA"].IsNull());
}

TEST(AnnotationStore, NewAnnotations) {
    doctest::SCreated doc;
    ASSERT_TRUE(doc.m_bCreated);
    for (const char* szName : {"Text", "Square", "Caret", "Link", "Popup", "Widget", "Sound"}) {
        Annotation a(PDF::CAnnotationModel::Create(szName));
        // With a document given, Store creates the dictionary and makes it an indirect object,
        // hence the object number above 0.
        PDF::CObjectPtr d(a->Store(doc.m_pDocument.get()));
        ASSERT_FALSE(d.IsNull()) << szName;
        EXPECT_GT(d->GetObjNumber(), 0);
        // A generated name of 36 characters goes only to some classes. Sound gets none although it
        // is a markup annotation, so IsMarkup cannot be used to predict it.
        const bool bNamed = std::strcmp(szName, "Text") == 0 || std::strcmp(szName, "Square") == 0 ||
                            std::strcmp(szName, "Caret") == 0;
        EXPECT_EQ(d["NM"].IsNull(), !bNamed) << szName;
        if (bNamed)
            EXPECT_EQ(d["NM"]->GetLength(), 36) << szName;
        EXPECT_TRUE(d["Type"].IsNull());
        // Storing also registers the new object, so loading its dictionary returns the same one.
        Annotation same = Adopt(PDF::CAnnotationModel::CreateFromObject(d.Get(), doc.m_pDocument.get()));
        EXPECT_EQ(same.Get(), a.Get()) << szName;
    }
    Annotation unbound(PDF::CAnnotationModel::Create("Text"));
    // Without a document there is nowhere to create the dictionary, so the result is null.
    EXPECT_EQ(unbound->Store(nullptr), nullptr);
}

TEST(AnnotationStore, ColoursUnderPdfA1) {
    doctest::SCreated doc(PDF::FindCompliance("pdfa-1b"));
    ASSERT_TRUE(doc.m_bCreated);
    BSE::CObjectPtr<PDF::CSquareAnnotation> a(new PDF::CSquareAnnotation());
    DOC::CColorValue red;
    // The count of 3 makes this an RGB colour; the other two components keep their initial value.
    red.m_aComponents[0] = 1, red.m_nCount = 3;
    a->SetColor(red);
    a->SetInteriorColor(red);
    BSE::CObjectPtr<PDF::CLineAnnotation> line(new PDF::CLineAnnotation());
    line->SetColor(red);
    // Under this compliance level the colours are left out of the dictionary only. The object
    // still holds its three components afterwards.
    PDF::CObjectPtr d(a->Store(doc.m_pDocument.get())), l(line->Store(doc.m_pDocument.get()));
    EXPECT_TRUE(d["C"].IsNull());
    EXPECT_TRUE(d["IC"].IsNull());
    EXPECT_EQ(a->GetColor().m_nCount, 3);
    EXPECT_TRUE(l["C"].IsNull());

    // The same interior colour is written to an ordinary document, which shows that the compliance
    // level was what held it back.
    doctest::SCreated plain;
    BSE::CObjectPtr<PDF::CSquareAnnotation> b(new PDF::CSquareAnnotation());
    b->SetInteriorColor(red);
    PDF::CObjectPtr e(b->Store(plain.m_pDocument.get()));
    EXPECT_FALSE(e["IC"].IsNull());
}

TEST(AnnotationStore, MarkupKeys) {
    // The four annotations are objects 4 to 7, and the last three refer to the first through IRT.
    SAnnotated doc(AnnotatedPdf({
        "<< /Subtype /Text /Rect [0 0 1 1] /T (primary) /RC (<b>r</b>) /Subj (s) /CreationDate (D:20010101) >>",
        "<< /Subtype /Text /Rect [0 0 1 1] /IRT 4 0 R /RT /Group /T (own) >>",
        "<< /Subtype /Text /Rect [0 0 1 1] /IRT 4 0 R /RT /R /IT /Foo /IRT2 1 >>",
        "<< /Subtype /Text /Rect [0 0 1 1] /IRT (byname) >>",
    }));
    ASSERT_TRUE(doc.m_bOpened);
    ASSERT_EQ(doc.Page().GetAnnotationCount(), 4);
    auto* pPrimary = static_cast<PDF::CMarkupAnnotation*>(doc.Annotation(0));
    auto* pGroup = static_cast<PDF::CMarkupAnnotation*>(doc.Annotation(1));
    auto* pReply = static_cast<PDF::CMarkupAnnotation*>(doc.Annotation(2));
    EXPECT_EQ(pGroup->GetInReplyTo(), pPrimary);
    EXPECT_EQ(pGroup->GetReplyType(), 2);
    // A member of a group takes title, rich text and dates from the primary annotation, so its own
    // T "own" is not what the getter returns.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pGroup->GetTitle().GetData()), pGroup->GetTitle().GetLength()), "primary");
    EXPECT_FALSE(pGroup->GetRichContents().IsEmpty());
    ASSERT_NE(pGroup->GetCreationDate(), nullptr);
    EXPECT_EQ(pReply->GetReplyType(), 1);
    EXPECT_EQ(pReply->GetInReplyTo(), pPrimary);
    // IRT given as a string is not resolved, which leaves the annotation without a target.
    // IsMarkup is asked first because the cast itself checks nothing.
    EXPECT_EQ(doc.Annotation(3)->IsMarkup() ? static_cast<PDF::CMarkupAnnotation*>(doc.Annotation(3))->GetInReplyTo() : nullptr,
              nullptr);
    pGroup->SetModified(true), pReply->SetModified(true);
    PDF::CObjectPtr g(pGroup->Store(nullptr)), r(pReply->Store(nullptr));
    // The group member drops its copies of the shared keys on storing, since they come from the
    // primary annotation.
    for (const char* szKey : {"T", "RC", "CreationDate", "Subj"})
        EXPECT_TRUE(g[szKey].IsNull()) << szKey;
    EXPECT_STREQ(NameOf(g["RT"]), "Group");
    EXPECT_EQ(g["IRT"]->GetObjNumber(), 4);
    EXPECT_TRUE(r["RT"].IsNull()); // R is the default
    EXPECT_EQ(r["IRT"]->GetObjNumber(), 4);
    // Neither an unknown intent nor an unknown key is lost in the round trip.
    EXPECT_STREQ(NameOf(r["IT"]), "Foo");
    EXPECT_FALSE(r["IRT2"].IsNull());
}

// Reply and pop-up chains that come back to where they started load each annotation once and
// end; the references written back stay as they were.
TEST(AnnotationLoad, Cycles) {
    // Objects 4 and 5 answer each other, and 6 is the pop-up of 5. Object 7 names itself both as
    // its target and as its pop-up. Object 9, reached only through the Parent of 8, is not in the
    // page's list, so the page counts five.
    const std::string pdf = AnnotatedPdf({
        "<< /Subtype /Text /Rect [0 0 1 1] /IRT 5 0 R >>",
        "<< /Subtype /Text /Rect [0 0 1 1] /IRT 4 0 R /Popup 6 0 R >>",
        "<< /Subtype /Popup /Rect [0 0 1 1] /Parent 5 0 R >>",
        "<< /Subtype /Square /Rect [0 0 1 1] /IRT 7 0 R /Popup 7 0 R >>",
        "<< /Subtype /Popup /Rect [0 0 1 1] /Parent 9 0 R >>",
    },
                                         {"<< /Subtype /Circle /Rect [0 0 1 1] /Popup 8 0 R /IRT 9 0 R >>"});
    SAnnotated doc(pdf);
    ASSERT_TRUE(doc.m_bOpened);
    ASSERT_EQ(doc.Page().GetAnnotationCount(), 5);
    auto* a = static_cast<PDF::CMarkupAnnotation*>(doc.Annotation(0));
    auto* b = static_cast<PDF::CMarkupAnnotation*>(doc.Annotation(1));
    auto* pPopup = static_cast<PDF::CPopupAnnotation*>(doc.Annotation(2));
    // The inner load holds the outer annotation; the outer one keeps only the dictionary, so
    // that the pair holds no references in a circle.
    EXPECT_EQ(b->GetInReplyTo(), a);
    // Loading 4 leads to 5, whose IRT leads back to 4 while that load is still under way. So 5
    // gets the pointer and 4 does not, though its reply type is read.
    EXPECT_EQ(a->GetInReplyTo(), nullptr);
    EXPECT_EQ(a->GetReplyType(), 1);
    EXPECT_EQ(pPopup->GetParent(), b);
    EXPECT_EQ(b->GetPopup(), pPopup);
    // An annotation whose pop-up is itself has none.
    auto* pSelf = static_cast<PDF::CMarkupAnnotation*>(doc.Annotation(3));
    EXPECT_EQ(pSelf->GetPopup(), nullptr);
    auto* pOther = static_cast<PDF::CPopupAnnotation*>(doc.Annotation(4));
    ASSERT_NE(pOther->GetParent(), nullptr);
    // The parent was loaded through the reference alone, so its object number is used to identify
    // it.
    EXPECT_EQ(pOther->GetParent()->GetObject()->GetObjNumber(), 9);
    for (int i = 0; i < 5; ++i) {
        doc.Annotation(i)->SetModified(true);
        PDF::CObjectPtr d(doc.Annotation(i)->Store(nullptr));
        ASSERT_FALSE(d.IsNull());
    }
    // 4 holds no pointer to 5 and 7 none to itself, yet both references are written as they were
    // read.
    EXPECT_EQ(doc.Object(4)["IRT"]->GetObjNumber(), 5);
    EXPECT_EQ(doc.Object(5)["IRT"]->GetObjNumber(), 4);
    EXPECT_EQ(doc.Object(5)["Popup"]->GetObjNumber(), 6);
    EXPECT_EQ(doc.Object(6)["Parent"]->GetObjNumber(), 5);
    EXPECT_EQ(doc.Object(7)["IRT"]->GetObjNumber(), 7);

    // Through the document only (no page): the registry ends the chain as well.
    SAnnotated other(pdf);
    Annotation first = Adopt(PDF::CAnnotationModel::CreateFromObject(other.Object(4).Get(), other.m_pDocument.get()));
    ASSERT_FALSE(first.IsNull());
    auto* pFirst = static_cast<PDF::CMarkupAnnotation*>(first.Get());
    EXPECT_EQ(pFirst->GetInReplyTo(), nullptr);
    first->SetModified(true);
    // The temporary pointer is there for the key lookup. The reference to 5 comes from the
    // dictionary entry that was kept.
    EXPECT_EQ(PDF::CObjectPtr(first->Store(nullptr))["IRT"]->GetObjNumber(), 5);
    // Without any document, the loads under way end it.
    Annotation lone = Adopt(PDF::CAnnotationModel::CreateFromObject(other.Object(4).Get(), static_cast<PDF::CPage_new*>(nullptr)));
    ASSERT_FALSE(lone.IsNull());
}

// Replies listed before the annotations they answer nest their loads; past the nesting bound
// a reply keeps its IRT as read, so a store loses none of them.
TEST(AnnotationLoad, LongReplyChains) {
    std::vector<std::string> annotations;
    // Long enough to pass the nesting bound, so part of the chain is stored from kept entries
    // instead of loaded targets.
    const int n = 200;
    for (int i = 0; i < n; ++i) // object 4 + i answers object 5 + i; the last answers nothing
        annotations.push_back(i + 1 < n ? "<< /Subtype /Text /Rect [0 0 1 1] /IRT " + std::to_string(5 + i) + " 0 R >>"
                                        : std::string("<< /Subtype /Text /Rect [0 0 1 1] >>"));
    SAnnotated doc(AnnotatedPdf(annotations));
    ASSERT_TRUE(doc.m_bOpened);
    ASSERT_EQ(doc.Page().GetAnnotationCount(), n);
    // Every annotation is rewritten, because only a store could lose an IRT whose target was never
    // loaded.
    for (int i = 0; i < n; ++i) {
        doc.Annotation(i)->SetModified(true);
        ASSERT_NE(doc.Annotation(i)->Store(nullptr), nullptr);
    }
    // Stops one short, since the last annotation answers nothing. For i = 198, object 202 must
    // still point to 203.
    for (int i = 0; i + 1 < n; ++i) {
        PDF::CObjectPtr pIRT = doc.Object(4 + i)["IRT"];
        ASSERT_FALSE(pIRT.IsNull()) << i;
        EXPECT_EQ(pIRT->GetObjNumber(), 5 + i) << i;
    }
}

TEST(AnnotationPopup, CreateAtThePageEdge) {
    SAnnotated doc(AnnotatedPdf({"<< /Subtype /Text /Rect [100 770 120 790] >>"}));
    ASSERT_TRUE(doc.m_bOpened);
    auto* a = static_cast<PDF::CMarkupAnnotation*>(doc.Annotation(0));
    EXPECT_EQ(a->GetPopup(), nullptr);
    // The argument opens the pop-up when it is created. The second call finds the existing one and
    // returns it without applying its false, so the pop-up is still open below.
    PDF::CPopupAnnotation* p = a->CreatePopup(true);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(a->CreatePopup(false), p);
    EXPECT_EQ(p->GetParent(), a);
    EXPECT_TRUE(p->IsOpen());
    // 28 is the print flag 4 plus 0x18, the same as for a text note.
    EXPECT_EQ(p->GetFlags(), 28);
    const BSE::CRect r = p->GetRect();
    // Bottom 790 - 100 = 690; 690 + 120 > 800 - 10, so 800 - 130 = 670.
    EXPECT_EQ(r.x1, 410);
    // The box is 180 wide and lies well to the right of the note, which ends at 120.
    EXPECT_EQ(r.x2, 590);
    EXPECT_EQ(r.y1, 670);
    EXPECT_EQ(r.y2, 790);
    // CreatePopup has also put the new pop-up into the page's list.
    EXPECT_EQ(doc.Page().GetAnnotationCount(), 2);
}

// Attached through the page's list, an edited markup annotation gets M stamped; one loaded
// from the file and not changed does not.
TEST(AnnotationPage, AddingStampsTheDate) {
    SAnnotated doc(AnnotatedPdf({"<< /Subtype /Text /Rect [0 0 9 9] >>"}));
    ASSERT_TRUE(doc.m_bOpened);
    EXPECT_FALSE(doc.Annotation(0)->GetModificationDate().IsSet());
    BSE::CObjectPtr<PDF::CTextAnnotation> note(new PDF::CTextAnnotation());
    // Sets edited, which AddAnnotation needs to see before it stamps a date.
    note->SetContents(PDF::CString("new"));
    ASSERT_TRUE(doc.Page().AddAnnotation(note.Get()));
    EXPECT_TRUE(note->GetModificationDate().IsSet());
    EXPECT_EQ(note->GetPage(), doc->FindPage(doc.Page().GetObjectPtr()));
    ASSERT_NE(note->GetObject(), nullptr);
    // No Store call was needed: adding to the page has already created the dictionary and written
    // M into it.
    EXPECT_FALSE(PDF::CObjectPtr(note->GetObject())["M"].IsNull());
}

TEST(AnnotationPopup, AttachAndRemove) {
    SAnnotated doc(AnnotatedPdf({"<< /Subtype /Text /Rect [0 0 9 9] /Popup 5 0 R >>",
                                 "<< /Subtype /Popup /Rect [0 0 9 9] /Parent 4 0 R >>"}));
    ASSERT_TRUE(doc.m_bOpened);
    auto* a = static_cast<PDF::CMarkupAnnotation*>(doc.Annotation(0));
    auto* p = static_cast<PDF::CPopupAnnotation*>(doc.Annotation(1));
    ASSERT_EQ(a->GetPopup(), p);
    // Makes later changes count as edits, because a change copies this switch into edited.
    a->SetTrackingDate(true);
    // The same pop-up again: no change.
    a->AttachPopup(p);
    EXPECT_FALSE(a->IsModified());
    // Without this reference, RemovePopup could free the object, and the check of its parent below
    // would read freed memory.
    BSE::CObjectPtr<PDF::CPopupAnnotation> keep(p); // the page lets it go
    // Undoes the link on both sides and takes the pop-up out of the page's list, which drops from
    // two entries to one.
    a->RemovePopup();
    EXPECT_EQ(a->GetPopup(), nullptr);
    EXPECT_EQ(p->GetParent(), nullptr);
    EXPECT_EQ(doc.Page().GetAnnotationCount(), 1);
    // RemovePopup has marked the annotation as modified, so the store deletes the Popup key.
    PDF::CObjectPtr d(a->Store(nullptr));
    EXPECT_TRUE(d["Popup"].IsNull());
    BSE::CObjectPtr<PDF::CPopupAnnotation> other(new PDF::CPopupAnnotation());
    // Cleared so that the flag checked next can only come from AttachPopup.
    a->SetModified(false);
    a->AttachPopup(other.Get());
    EXPECT_TRUE(a->IsModified());
    EXPECT_TRUE(a->IsEdited());
    EXPECT_EQ(a->GetPopup(), other.Get());
    // Attaching sets both directions: the pop-up in the annotation and the parent in the pop-up.
    EXPECT_EQ(other->GetParent(), a);
}

TEST(AnnotationModel, StatesDatesAndColourSpaces) {
    SAnnotated doc(AnnotatedPdf({"<< /Subtype /Widget /Rect [0 0 9 9] /AP << /N << /On 5 0 R /Off 5 0 R >> >> /C [1 0 0] >>"},
                                {annottest::StreamBody("/BBox [0 0 1 1]", "")}));
    ASSERT_TRUE(doc.m_bOpened);
    PDF::CAnnotationModel* w = doc.Annotation(0);
    std::vector<std::string> names;
    // Positions work like iterators, with a separate end value. The states come out sorted by
    // name, so Off is first although the file lists On first.
    for (int pos = w->GetFirstStatePosition(); pos != w->GetStateEndPosition(); pos = w->GetNextStatePosition(pos))
        names.push_back(w->GetStateName(pos));
    EXPECT_EQ(names, (std::vector<std::string>{"Off", "On"}));
    // Valid positions here are 0 and 1; one past the end and a negative one both give null.
    EXPECT_EQ(w->GetStateName(2), nullptr);
    EXPECT_EQ(w->GetStateName(-1), nullptr);
    EXPECT_NE(w->GetColorSpace(), nullptr);
    // Three numbers in C select the document's shared standard colour space, so the same pointer
    // comes back and not a copy.
    EXPECT_EQ(w->GetColorSpace(), doc->GetStandardColorSpace(1));
    BSE::CObjectPtr<PDF::CTextAnnotation> t(new PDF::CTextAnnotation());
    EXPECT_EQ(t->GetColorSpace(), nullptr); // no colour
    PDF::CObjectPtr pDate(new PDF::CStringObject(PDF::CString("D:20240102")));
    // Clears the flag first, so that it is the reading of the date that raises it.
    t->SetModified(false);
    t->ReadCreationDate(pDate.Get());
    EXPECT_TRUE(t->IsModified());
    ASSERT_NE(t->GetCreationDate(), nullptr);
    // A null object removes the date, after which the getter returns null instead of an empty
    // date.
    t->ReadCreationDate(nullptr);
    EXPECT_EQ(t->GetCreationDate(), nullptr);
}

// The subtype keys, class by class.
TEST(AnnotationSubtypes, FreeText) {
    struct SCase {
        const char* m_szQ;
        int m_nExpected;
    };
    // Q is limited to 0 to 2, so 7 becomes 2 and -3 becomes 0. The limited value is also what gets
    // stored.
    for (const SCase& c : {SCase{"1", 1}, SCase{"7", 2}, SCase{"-3", 0}}) {
        SAnnotated doc(AnnotatedPdf({std::string("<< /Subtype /FreeText /Rect [0 0 9 9] /DA (/Helv 9 Tf) /RD [4 3 2 1] /Q ") +
                                     c.m_szQ + " >>"}));
        auto* p = static_cast<PDF::CFreeTextAnnotation*>(doc.Annotation(0));
        EXPECT_EQ(p->GetQuadding(), c.m_nExpected);
        // RD is ordered like the corners of a rectangle: 4 and 2 change places, so 2 comes first
        // here and 4 is third in the stored array.
        EXPECT_EQ(p->GetRectDifferences()[0], 2);
        p->SetModified(true);
        PDF::CObjectPtr d(p->Store(nullptr));
        EXPECT_EQ(d["Q"]->GetIntegerValue(), c.m_nExpected);
        EXPECT_EQ(Text(d["DA"]), "/Helv 9 Tf");
        EXPECT_EQ(Real(d["RD"][2]), 4);
    }
    // With rich text present, the store leaves out DA, Q and RD, which the plain annotations above
    // kept, and writes RC and DS instead.
    SAnnotated rich(AnnotatedPdf({"<< /Subtype /FreeText /Rect [0 0 9 9] /DA (/Helv 9 Tf) /Q 1 /RD [1 1 1 1] /RC (<p>x</p>) /DS (font: 9pt) >>"}));
    auto* p = rich.Annotation(0);
    p->SetModified(true);
    PDF::CObjectPtr d(p->Store(nullptr));
    EXPECT_TRUE(d["DA"].IsNull() && d["Q"].IsNull() && d["RD"].IsNull());
    EXPECT_EQ(Text(d["RC"]), "<p>x</p>");
    EXPECT_EQ(Text(d["DS"]), "font: 9pt");
}

TEST(AnnotationSubtypes, StyledRichText) {
    struct SCase {
        const char* m_szRichText;
        const char* m_szStyle;
        const char16_t* m_szExpected;
    };
    // The default style goes into the body tag. An existing style attribute is kept behind it:
    // "font: 9pt" and "color:red" join as "font: 9pt;color:red", so the body's own declarations
    // come later and win. Without a body tag or without a default style the text stays as it is.
    const SCase cases[] = {
        {"<body xmlns=\"x\"><p>a</p></body>", "font: 9pt", u"<body xmlns=\"x\" style=\"font: 9pt\"><p>a</p></body>"},
        {"<body style=\"color:red\"><p>a</p></body>", "font: 9pt", u"<body style=\"font: 9pt;color:red\"><p>a</p></body>"},
        {"<p>no body</p>", "font: 9pt", u"<p>no body</p>"},
        {"<body><p>a</p></body>", "", u"<body><p>a</p></body>"},
    };
    for (const SCase& c : cases) {
        std::string dict = std::string("<< /Subtype /FreeText /Rect [0 0 9 9] /RC (") + c.m_szRichText + ")";
        // An empty style leaves the DS key out entirely instead of writing an empty string.
        if (*c.m_szStyle != 0)
            dict += std::string(" /DS (") + c.m_szStyle + ")";
        SAnnotated doc(AnnotatedPdf({dict + " >>"}));
        auto* p = static_cast<PDF::CFreeTextAnnotation*>(doc.Annotation(0));
        // The result is UTF-16 ending in a zero, and the string built from it below relies on
        // that.
        const unsigned short* sz = p->GetStyledRichText();
        ASSERT_NE(sz, nullptr) << c.m_szRichText;
        EXPECT_TRUE(std::u16string(reinterpret_cast<const char16_t*>(sz)) == c.m_szExpected) << c.m_szRichText;
    }
}

TEST(AnnotationSubtypes, LongRichTextByVersion) {
    const std::string text(40000, 'x');
    // The file version decides how long text is written: as a compressed stream for 1.7, as a
    // plain string for 1.4.
    for (const char* szHeader : {"%PDF-1.7\n", "%PDF-1.4\n"}) {
        doctest::CCodeRecorder recorder;
        const std::string pdf = AnnotatedPdf({"<< /Subtype /FreeText /Rect [0 0 9 9] >>"}, {}, "", szHeader);
        BSE::CObjectPtr<BSE::CMemoryStream> pStream = doctest::MemoryOf(pdf);
        // Declared after the recorder and the stream it uses, so it is destroyed before them.
        PDF::CDocument document(&recorder);
        ASSERT_TRUE(document.Open(pStream, PDF::CTextString(), true));
        // The checked cast gives null for anything that is no annotation, and the static cast
        // passes that null on to the check below.
        auto* p = static_cast<PDF::CMarkupAnnotation*>(dynamic_cast<PDF::CAnnotationModel*>(document.GetPage(1).GetAnnotation(0)));
        ASSERT_NE(p, nullptr);
        p->SetRichContents(PDF::CString(text.c_str()));
        PDF::CObjectPtr d(p->Store(nullptr));
        // Index 7 of "%PDF-1.7" is the digit after the point.
        const bool bNew = szHeader[7] == '7';
        ASSERT_FALSE(d["RC"].IsNull());
        EXPECT_EQ(d["RC"]->IsStream(), bNew) << szHeader;
        if (bNew) {
            EXPECT_STREQ(NameOf(d["RC"]["Filter"]), "FlateDecode");
            std::string data;
            BSE::CObjectPtr<PDF::IByteStream> pData(PDF::GetDecodedStream(d["RC"].Get()));
            // The stream is decoded before comparing, so this checks that all 40000 characters
            // survive compression.
            ASSERT_TRUE(readertest::ReadAll(pData.Get(), data));
            EXPECT_EQ(data, text);
        }
        // Setting rich text and storing it altered the document, so the changed mark is cleared
        // before closing.
        document.SetChanged(false);
        document.Close();
    }
}

TEST(AnnotationSubtypes, KeysTable) {
    // The annotation with index i is object 4 + i, so the link at index 7 is object 11. The
    // lookups after the store depend on this order.
    SAnnotated doc(AnnotatedPdf({
        "<< /Subtype /Text /Rect [0 0 1 1] /Name /Note /Open true /F 4 >>",                           // 0
        "<< /Subtype /Square /Rect [0 0 9 9] /RD [1 2 3 4] /IC [] >>",                               // 1
        "<< /Subtype /PolyLine /Rect [0 0 9 9] /Vertices [1 2 3 4 5] /LE [/OpenArrow /Foo] >>",      // 2
        "<< /Subtype /Stamp /Rect [0 0 9 9] /Name /Approved /Rotate 90 >>",                          // 3
        "<< /Subtype /Line /Rect [0 0 9 9] /L [1 2 3 4] /LE [/None /None] /LL 0 /LLE 2 /Cap true >>", // 4
        "<< /Subtype /Ink /Rect [0 0 9 9] /InkList [[1 2 3 4] [] [5 6]] >>",                         // 5
        "<< /Subtype /Highlight /Rect [0 0 9 9] >>",                                                 // 6
        "<< /Subtype /Link /Rect [0 0 9 9] /H /I /Dest [3 0 R /Fit] /A << /S /URI /URI (u) >> >>",   // 7
        "<< /Subtype /FileAttachment /Rect [0 0 9 9] /FS (a.txt) /Name /Graph >>",                   // 8
    }));
    ASSERT_TRUE(doc.m_bOpened);
    ASSERT_EQ(doc.Page().GetAnnotationCount(), 9);
    auto* pText = static_cast<PDF::CTextAnnotation*>(doc.Annotation(0));
    // Loading a text note adds 0x18 to the flags in the file, and 4 | 0x18 = 28 is also what is
    // written back.
    EXPECT_EQ(pText->GetFlags(), 4 | 0x18);
    EXPECT_TRUE(pText->IsOpen());
    auto* pPoly = static_cast<PDF::CPolyLineAnnotation*>(doc.Annotation(2));
    EXPECT_EQ(pPoly->GetVertices().size(), 4u); // an odd last number is ignored
    // OpenArrow is known and gives 1; the unknown Foo falls back to 0, which is written as None.
    EXPECT_EQ(pPoly->GetLineEnding(0), 1);
    EXPECT_EQ(pPoly->GetLineEnding(1), 0);
    auto* pStamp = static_cast<PDF::CStampAnnotation*>(doc.Annotation(3));
    EXPECT_EQ(pStamp->GetStandardStamp(), 0);
    // The empty path counts too, so three paths are read and three are written.
    EXPECT_EQ(static_cast<PDF::CInkAnnotation*>(doc.Annotation(5))->GetInkList().size(), 3u);
    for (int i = 0; i < 9; ++i)
        doc.Annotation(i)->SetModified(true), doc.Annotation(i)->Store(nullptr);
    PDF::CObjectPtr t = doc.Object(4), sq = doc.Object(5), pl = doc.Object(6), st = doc.Object(7), li = doc.Object(8),
                    ink = doc.Object(9), hl = doc.Object(10), ln = doc.Object(11), fa = doc.Object(12);
    // Note is the default icon, so the key is removed.
    EXPECT_TRUE(t["Name"].IsNull());
    EXPECT_EQ(t["F"]->GetIntegerValue(), 28);
    EXPECT_TRUE(t["Open"]->GetBooleanValue());
    EXPECT_EQ(Real(sq["RD"][3]), 4); // kept in place, never written
    // An empty array means no colour, and the key is dropped.
    EXPECT_TRUE(sq["IC"].IsNull());
    EXPECT_EQ(pl["Vertices"]->GetSize(), 4);
    EXPECT_STREQ(NameOf(pl["LE"][1]), "None");
    EXPECT_STREQ(NameOf(st["Name"]), "Approved");
    EXPECT_EQ(st["Rotate"]->GetIntegerValue(), 90);
    // Two None endings are the default and are left out. So is a leader length of 0, while the
    // extension of 2 stays.
    EXPECT_TRUE(li["LE"].IsNull());
    EXPECT_TRUE(li["LL"].IsNull());
    EXPECT_EQ(Real(li["LLE"]), 2);
    EXPECT_EQ(li["L"]->GetSize(), 4);
    EXPECT_EQ(ink["InkList"]->GetSize(), 3);
    ASSERT_FALSE(hl["QuadPoints"].IsNull()); // always written
    EXPECT_EQ(hl["QuadPoints"]->GetSize(), 0);
    EXPECT_EQ(Real(hl["C"][2]), 0); // the class's default yellow
    EXPECT_EQ(Real(hl["C"][1]), 1);
    EXPECT_TRUE(ln["H"].IsNull());
    // The destination and the action are kept side by side; neither replaces the other.
    EXPECT_FALSE(ln["Dest"].IsNull());
    EXPECT_FALSE(ln["A"].IsNull());
    EXPECT_EQ(Text(fa["FS"]), "a.txt");
    EXPECT_STREQ(NameOf(fa["Name"]), "Graph");

    doctest::SCreated created;
    BSE::CObjectPtr<PDF::CStampAnnotation> draft(new PDF::CStampAnnotation());
    draft->SetStampName("Draft");
    EXPECT_EQ(draft->GetStandardStamp(), 12);
    PDF::CObjectPtr d(draft->Store(created.m_pDocument.get()));
    // A standard stamp set by name is written with the prefix SB, whereas "Approved" from a file
    // above keeps its spelling.
    EXPECT_STREQ(NameOf(d["Name"]), "SBDraft");
    BSE::CObjectPtr<PDF::CSquareAnnotation> square(new PDF::CSquareAnnotation());
    EXPECT_TRUE(PDF::CObjectPtr(square->Store(created.m_pDocument.get()))["RD"].IsNull());
}

TEST(AnnotationSubtypes, StampNames) {
    struct SCase {
        const char* m_szName;
        int m_nIndex;
    };
    // A name matches as it stands or after its first two characters, whatever they are, so
    // "XYApproved" gives 0. "NotApproved" has an entry of its own, 2. Case matters, and 127 means
    // that no standard stamp was found.
    const SCase cases[] = {{"SBApproved", 0}, {"Approved", 0}, {"XYApproved", 0}, {"NotApproved", 2},
                           {"SBNotForPublicRelease", 5}, {"ForPublicRelease", 13}, {"Draft", 12},
                           {"approved", 127}, {"MyStamp", 127}, {"", 127}};
    for (const SCase& c : cases)
        EXPECT_EQ(PDF::CStampAnnotation::FindStandardStamp(c.m_szName), c.m_nIndex) << c.m_szName;
    EXPECT_EQ(PDF::CStampAnnotation::FindStandardStamp(nullptr), 127);
}

TEST(AnnotationSubtypes, ButtonStateRepairs) {
    const std::string n = "/AP << /N << /Yes 9 0 R /Off 9 0 R >> >>";
    const std::string on = "/AP << /N << /On 9 0 R /Off 9 0 R >> >>";
    // The widgets are objects 4 to 8, object 9 is the shared appearance, and 10 and 11 are the
    // parent fields of the two radio buttons, which supply their type, flags and value.
    SAnnotated doc(AnnotatedPdf({
        "<< /Subtype /Widget /Rect [0 0 9 9] /Parent 10 0 R " + n + " >>",                 // radio, gets Yes
        "<< /Subtype /Widget /Rect [0 0 9 9] /Parent 11 0 R " + n + " >>",                 // radio, V /No: Off
        "<< /Subtype /Widget /Rect [0 0 9 9] /FT /Btn /AS /Foo /V /On " + on + " >>",      // check box: On
        "<< /Subtype /Widget /Rect [0 0 9 9] /FT /Btn /Ff 65536 /V /On " + on + " >>",     // push button
        "<< /Subtype /Widget /Rect [0 0 9 9] /FT /Btn /AS /Off /V /On " + on + " >>",      // state known: kept
    },
                                {annottest::StreamBody("/BBox [0 0 1 1]", ""),
                                 "<< /FT /Btn /Ff 32768 /V /Yes /Kids [4 0 R] >>",
                                 "<< /FT /Btn /Ff 32768 /V /No /Kids [5 0 R] >>"}));
    ASSERT_TRUE(doc.m_bOpened);
    ASSERT_EQ(doc.Page().GetAnnotationCount(), 5);
    // A state that has an appearance is kept, even when V disagrees, as in the last row. Otherwise
    // V is used if it names a state: Yes does, No does not and becomes Off. The push button gets
    // no state at all.
    const char* expected[] = {"Yes", "Off", "On", nullptr, "Off"};
    for (int i = 0; i < 5; ++i) {
        const char* sz = doc.Annotation(i)->GetAppearanceState();
        if (expected[i] == nullptr)
            EXPECT_EQ(sz, nullptr) << i;
        else
            EXPECT_STREQ(sz != nullptr ? sz : "(none)", expected[i]) << i;
    }
    auto* w = static_cast<PDF::CWidgetAnnotation*>(doc.Annotation(2));
    EXPECT_EQ(w->GetFieldType(), 0);
    w->SetModified(true);
    PDF::CObjectPtr d(w->Store(nullptr));
    // The repaired state replaces Foo in the dictionary, while the field's own keys FT and V are
    // left as they were.
    EXPECT_STREQ(NameOf(d["AS"]), "On");
    EXPECT_STREQ(NameOf(d["FT"]), "Btn");
    EXPECT_STREQ(NameOf(d["V"]), "On");
}

TEST(AnnotationSubtypes, WidgetKeys) {
    // Merges the field and its widget into one dictionary, so keys of both kinds have to survive
    // the store.
    SAnnotated doc(AnnotatedPdf({"<< /Subtype /Widget /Rect [0 0 9 9] /FT /Tx /H /P /MK << /R 90 /BG [1] >> "
                                 "/AA << /E << /S /JavaScript /JS (a) >> >> /T (f) /DA (/Helv 0 Tf) >>"}));
    ASSERT_TRUE(doc.m_bOpened);
    auto* w = static_cast<PDF::CWidgetAnnotation*>(doc.Annotation(0));
    EXPECT_EQ(w->GetHighlightingMode(), 3);
    EXPECT_EQ(w->GetAppearanceCharacts()->GetRotation(), 90);
    EXPECT_FALSE(w->GetAdditionalAction("E").IsNull());
    // Follows from the field type Tx.
    EXPECT_TRUE(w->IsTextOrChoiceField());
    w->SetModified(true);
    PDF::CObjectPtr d(w->Store(nullptr));
    EXPECT_STREQ(NameOf(d["H"]), "P");
    EXPECT_EQ(d["MK"]["R"]->GetIntegerValue(), 90);
    EXPECT_FALSE(d["AA"]["E"].IsNull());
    // T and DA belong to the field, and storing the widget must not remove them.
    EXPECT_EQ(Text(d["T"]), "f");
    EXPECT_EQ(Text(d["DA"]), "/Helv 0 Tf");
    // A widget without characteristics gets none.
    SAnnotated bare(AnnotatedPdf({"<< /Subtype /Widget /Rect [0 0 9 9] >>"}));
    bare.Annotation(0)->SetModified(true);
    // Storing must not create an empty MK where the file had none.
    EXPECT_TRUE(PDF::CObjectPtr(bare.Annotation(0)->Store(nullptr))["MK"].IsNull());
}

} // namespace
