// The input document: page lookup, inherited boxes and attributes, resources and content
// references, loops in the page tree, and copying a page range into a plain output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "linearizer/pdannot.h"
#include "linearizer/pdinputdoc.h"
#include "pd_test_util.h"

namespace {

using pdtest::CDiagnostics;
using pdtest::MakePdf;

// m_data is declared before m_file, so it is built first and destroyed last; the bytes handed to
// OpenBuffer by pointer outlive the file that was opened on them. A failed open is recorded, but
// the test body still runs.
struct SDoc {
    std::string m_data;
    PDFInput m_file;
    explicit SDoc(const std::vector<std::string>& bodies, const std::string& extra = "")
        : m_data(MakePdf(bodies, extra)) {
        EXPECT_TRUE(m_file.OpenBuffer(m_data.data(), static_cast<std::int64_t>(m_data.size())));
    }
};

// Catalog, a pages node with the attributes and n pages with their own.
std::vector<std::string> Document(int n, const std::string& nodeExtra, const std::string& pageExtra) {
    std::string kids;
    // Body i becomes object i + 1, so the catalog is 1, the node 2 and the pages start at 3: n = 2
    // gives "3 0 R 4 0 R ". Bodies that a test appends are numbered from n + 3.
    for (int i = 0; i < n; ++i)
        kids += std::to_string(3 + i) + " 0 R ";
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                                       "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) +
                                           " " + nodeExtra + " >>"};
    for (int i = 0; i < n; ++i)
        bodies.push_back("<< /Type /Page /Parent 2 0 R " + pageExtra + " >>");
    return bodies;
}

TEST(InputDocument, FindPageAnswersTheRealPagesAndNoneBeyondThem) {
    std::vector<std::string> bodies = Document(4, "", "/MediaBox [0 0 10 10]");
    // /Count claims ten pages while /Kids names four, so a lookup that relied on /Count would give
    // a different PageCount.
    bodies[1] = "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 10 >>";
    SDoc d(bodies);
    EXPECT_EQ(d.m_file.PageCount(), 4);
    for (int i = 0; i < 4; ++i) {
        PDPage* p = d.m_file.FindPage(i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_number, 3 + i);
        EXPECT_EQ(d.m_file.GetPageId(i), 3 + i);
    }
    EXPECT_EQ(d.m_file.NextPage(d.m_file.FindPage(1))->m_number, 5);
    EXPECT_EQ(d.m_file.NextPage(d.m_file.FindPage(3)), nullptr);
    // 4, 5 and 9 lie inside the claimed /Count of 10 but past the four kids, and -1 lies before
    // the first page. The error is cleared in each pass, so that a code left by the previous index
    // cannot satisfy the check.
    for (int index : {4, 5, 9, -1}) {
        d.m_file.SetError(0);
        EXPECT_EQ(d.m_file.FindPage(index), nullptr) << index;
        EXPECT_EQ(d.m_file.Error(), kPDErrPageTree) << index;
    }
}

TEST(InputDocument, LookupsOnAClosedFileFail) {
    PDFInput f;
    EXPECT_EQ(f.FindPage(0), nullptr);
    // The unopened file reports a different code from the kPDErrPageTree that an open one gives
    // for a bad index, and its page count is -1 rather than 0, which keeps it apart from a
    // document without pages.
    EXPECT_EQ(f.Error(), kPDErrOutlinesTwice);
    EXPECT_EQ(f.PageCount(), -1);
}

TEST(InputDocument, ObjectsAreCachedPagesAndAddedObjectsFollowTheTable) {
    SDoc d(Document(1, "", ""));
    // FindObject answers from what has been loaded already: it gives null for page 3 until GetPage
    // has read it, and the same pointer afterwards.
    EXPECT_EQ(d.m_file.FindObject(3), nullptr);
    PDPage* p = d.m_file.GetPage(3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(d.m_file.FindObject(3), p);
    EXPECT_EQ(d.m_file.GetPage(3), p);
    EXPECT_EQ(p->Document(), &d.m_file);
    // Neither 0 nor kOutputNumber is accepted as the number of an input object.
    EXPECT_EQ(d.m_file.GetPage(0), nullptr);
    EXPECT_EQ(d.m_file.GetPage(PDFile::kOutputNumber), nullptr);
    // The count doubles as the next free number: the added object gets the value read here, and
    // the count then grows by one.
    const int before = d.m_file.GetIdCount();
    PDPage* added = d.m_file.AddObject(PDValue::NewInteger(5));
    EXPECT_EQ(added->m_number, before);
    EXPECT_EQ(d.m_file.GetIdCount(), before + 1);
    EXPECT_EQ(d.m_file.GetPage(before), added);
    EXPECT_EQ(d.m_file.FindObject(before), added);
}

TEST(InputDocument, UseCountersSaturate) {
    SDoc d(Document(1, "", ""));
    PDObj* o = nullptr;
    // 300 loads pass the limit of 255. A counter that wrapped at 256 would stand at 44 here, and
    // an object used many times would look little used.
    for (int i = 0; i < 300; ++i)
        o = d.m_file.GetObject(3);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->m_uses, 255);
}

TEST(InputDocument, BoxesAreReadWithInheritance) {
    SDoc d(Document(1, "/CropBox [10 10 500 800] /Rotate 90 /UserUnit 2",
                    "/MediaBox [0 0 595 842] /TrimBox [1 2 3 4]"));
    PDPage* p = d.m_file.FindPage(0);
    ASSERT_NE(p, nullptr);
    // The -1 values cannot come from the document, so a getter that left the array alone would
    // show in the comparison.
    float box[4] = {-1, -1, -1, -1};
    p->GetCropBox(box); // the page's own media box beats the parent's crop box
    EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{0, 0, 595, 842}));
    p->GetTrimBox(box);
    EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{1, 2, 3, 4}));
    p->GetArtBox(box); // no art box: the crop box
    EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{0, 0, 595, 842}));
    // The page has neither /Rotate nor /UserUnit, so both values come from node 2. The media box
    // is its own, which is why the owner found below is the page itself.
    EXPECT_EQ(p->GetRotate(), 90);
    EXPECT_FLOAT_EQ(p->GetUserUnit(), 2.0f);
    EXPECT_EQ(p->FindMediaBoxOwner(), p);
    EXPECT_EQ(p->GetParent()->m_number, 2);
}

TEST(InputDocument, RotateAndUserUnitTable) {
    struct SCase {
        const char* m_page;
        std::int64_t m_rotate;
        float m_unit;
        const char* m_message;
    } cases[] = {
        {"/Rotate 45", 45, 1.0f, ""},
        {"/Rotate 90.0", 0, 1.0f, "unexpected value for /Rotate attribute\n"},
        {"/UserUnit 3", 0, 3.0f, ""},
        {"/UserUnit 9 0 R", 0, 1.0f, ""},
        {"", 0, 1.0f, ""},
    };
    // An integer /Rotate is returned as it stands, even 45, which is no multiple of 90. The real
    // 90.0 gives 0 and a message. The /UserUnit reference names object 9 in a file of three
    // objects and falls back to 1 without a message.
    for (const SCase& c : cases) {
        SDoc d(Document(1, "", c.m_page));
        CDiagnostics diag;
        PDPage* p = d.m_file.FindPage(0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetRotate(), c.m_rotate) << c.m_page;
        EXPECT_FLOAT_EQ(p->GetUserUnit(), c.m_unit) << c.m_page;
        EXPECT_EQ(diag.Text(), c.m_message) << c.m_page;
    }
}

TEST(InputDocument, SetBoxWritesDecimalsOnlyWhereTheFirstDecimalIsNotZero) {
    SDoc d(Document(1, "", "/MediaBox [0 0 1 1]"));
    PDPage* p = d.m_file.FindPage(0);
    ASSERT_NE(p, nullptr);
    // 612.5 has 5 as its first decimal and is written as the token "612.5"; 612.04 has 0 there and
    // becomes the integer 612 in the media box, which exists already.
    const float box[4] = {0, 0, 612.5f, 612.04f};
    p->SetMediaBox(box);
    const PDValue* a = p->Dict()->Get("/MediaBox");
    ASSERT_NE(a, nullptr);
    const PDValue* third = a->First()->Next()->Next();
    EXPECT_EQ(third->Type(), PDValue::eToken);
    EXPECT_EQ(std::string(third->Text().Data()), "612.5");
    EXPECT_EQ(third->Next()->Type(), PDValue::eInteger);
    EXPECT_EQ(third->Next()->Number(), 612);
    p->SetCropBox(box); // new: four number tokens
    float back[4];
    p->GetCropBox(back);
    EXPECT_FLOAT_EQ(back[2], 612.5f);
    // In the newly created crop box the .04 survives, whereas the same value lost it in the media
    // box above.
    EXPECT_NEAR(back[3], 612.04f, 0.001);
}

TEST(InputDocument, LoopsInParentEndEveryClimb) {
    // Page 3's parent 2 and node 2's parent 3: every climb has to stop.
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                                       "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 3 0 R >>",
                                       "<< /Type /Page /Parent 2 0 R >>"};
    SDoc d(bodies);
    PDPage* p = d.m_file.GetPage(3);
    ASSERT_NE(p, nullptr);
    CDiagnostics diag;
    // Neither object has the attribute asked for, so each climb goes 3, 2, 3 and so on, and has to
    // end with the default or null.
    EXPECT_EQ(p->GetRotate(), 0);
    EXPECT_FLOAT_EQ(p->GetUserUnit(), 1.0f);
    EXPECT_EQ(p->FindMediaBoxOwner(), nullptr);
    EXPECT_EQ(p->FindResources(), nullptr);
    EXPECT_EQ(FindInherited(p->Dict(), "/Resources", &d.m_file), nullptr);
    // The sevens show that GetCropBox leaves the caller's array untouched when no level has a box,
    // so a caller has to fill in its own default first.
    float box[4] = {7, 7, 7, 7};
    p->GetCropBox(box);
    EXPECT_EQ(box[0], 7);
}

TEST(InputDocument, AddResourceTable) {
    std::vector<std::string> bodies =
        Document(1, "", "/Resources << /Font << /F1 12 0 R >> /ProcSet [/PDF] >>");
    SDoc d(bodies);
    PDFile target;
    ASSERT_GT(target.OpenOutputBuffer(), 0);
    PDPage* p = d.m_file.FindPage(0);
    ASSERT_NE(p, nullptr);
    // AddResource reports its error on the target, not on the input file, which is why the loop
    // below clears and reads target's error.
    p->SetTarget(&target);
    struct SCase {
        int m_category;
        const char* m_name;
        std::int64_t m_number;
        const char* m_message;
        int m_error;
    } cases[] = {
        {11, "/F1", 12, "", 0},
        {11, "/F1", 13, "resource alias collision\n", kPDErrPageTree},
        {11, "/F2", 13, "", 0},
        {16, "/Text", 0, "", 0},
        {16, "/Text", 0, "", 0},
        {16, "/ImageB", 5, "AddResource: null id expected for array type resource entry\n", 0},
        {11, "/F3", 0, "dictionary expected for /Resources\n", 0},
    };
    // The rows run in order on one page and build on each other. /F1 with 12 matches the entry
    // already there and passes silently, while 13 for the same name collides and leaves 12 in
    // place. Index 11 reaches the /Font dictionary and 16 the /ProcSet array, whose names take no
    // object number, so 5 is refused there and 0 is refused for a font.
    for (const SCase& c : cases) {
        CDiagnostics diag;
        target.SetError(0);
        p->AddResource(c.m_category, c.m_name, c.m_number);
        EXPECT_EQ(diag.Text(), c.m_message) << c.m_name << " " << c.m_number;
        EXPECT_EQ(target.Error(), c.m_error) << c.m_name << " " << c.m_number;
    }
    PDAttr* r = p->GetResources(false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetAt(11)->Dict()->Get("/F1")->Number(), 12);
    EXPECT_EQ(r->GetAt(11)->Dict()->Get("/F2")->Number(), 13);
    int names = 0;
    for (const PDValue* e = r->GetAt(16)->First(); e != nullptr; e = e->Next())
        ++names;
    // /PDF from the input and /Text, which was added twice but entered once; the refused /ImageB
    // is not among them.
    EXPECT_EQ(names, 2);
    EXPECT_TRUE(d.m_file.IsHeld(3)); // the page holds the resources: written after the pages
    target.Close();
}

TEST(InputDocument, AddResourceCreatesResourcesWhereNoLevelHasThem) {
    SDoc d(Document(1, "", ""));
    PDPage* p = d.m_file.FindPage(0);
    ASSERT_NE(p, nullptr);
    CDiagnostics diag;
    p->AddResourceByName("/XObject", "/Im1", 7);
    // Index 7 reaches the page's /Resources, which AddResourceByName has just created together
    // with its /XObject dictionary.
    const PDValue* r = p->Dict()->GetAt(7);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Dict()->Get("/XObject")->Dict()->Get("/Im1")->Number(), 7);
}

TEST(InputDocument, AddRefTurnsASingleContentsReferenceIntoAnArray) {
    for (int atEnd : {1, 0}) {
        SDoc d(Document(1, "", "/Contents 9 0 R"));
        PDPage* p = d.m_file.FindPage(0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->AddContents(atEnd, 20), 20);
        // This 9 is the index of the /Contents entry, while the 9 expected in the array is the
        // object number from "9 0 R". Adding 20 gives [9 20] at the end and [20 9] at the start.
        const PDValue* a = p->Dict()->GetAt(9);
        ASSERT_EQ(a->Type(), PDValue::eArray);
        EXPECT_EQ(a->First()->Number(), atEnd == 1 ? 9 : 20);
        EXPECT_EQ(a->First()->Next()->Number(), atEnd == 1 ? 20 : 9);
        p->AddRef(9, 21, 1);
        // The array fetched before the call shows the new reference, so AddRef extends an existing
        // array in place.
        EXPECT_EQ(a->First()->Next()->Next()->Number(), 21);
        CDiagnostics diag;
        // An integer is neither a reference nor an array, so the next AddRef has nothing to extend
        // and reports the type.
        p->Dict()->SaveAttrVal(9, PDValue::NewInteger(1));
        p->AddRef(9, 22, 1);
        EXPECT_EQ(diag.Text(), "Unexpected type encountered during AddEntry\n");
    }
}

TEST(InputDocument, AddRefAtTheStartKeepsTheOtherReferences) {
    SDoc d(Document(1, "", "/Annots [9 0 R 10 0 R]"));
    PDPage* p = d.m_file.FindPage(0);
    // The first 10 is the index of /Annots, not object 10 from the array. The result has to be [20
    // 9 10], with the old order kept behind the new reference.
    p->AddRef(10, 20, 0);
    const PDValue* a = p->Dict()->GetAt(10);
    ASSERT_EQ(a->First()->Number(), 20);
    ASSERT_NE(a->First()->Next(), nullptr);
    EXPECT_EQ(a->First()->Next()->Number(), 9);
    EXPECT_EQ(a->First()->Next()->Next()->Number(), 10);
}

TEST(InputDocument, RemoveAnnotsAndFileKind) {
    SDoc d({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /Annots 4 0 R >>", "[5 0 R 6 0 R]"});
    EXPECT_EQ(d.m_file.GetFileKind(), 2);
    PDFile plain;
    EXPECT_EQ(plain.GetFileKind(), 1);
    PDPage* p = d.m_file.FindPage(0);
    EXPECT_TRUE(p->RemoveAnnot(5)); // an indirect /Annots becomes a direct copy
    // The first call has taken 5 out of the page's own copy, so the second finds nothing and says
    // so.
    EXPECT_FALSE(p->RemoveAnnot(5));
    EXPECT_EQ(d.m_file.GetPage(4)->Value()->First()->Number(), 5); // the input object stays
    EXPECT_TRUE(p->RemoveAnnot(6));
    EXPECT_EQ(p->Dict()->Get("/Annots"), nullptr); // the entry goes when it is empty
    // The entry is gone at this point, so AddRef has to create /Annots anew before RemoveAnnots
    // can drop it as a whole.
    p->AddRef(10, 7, 1);
    p->RemoveAnnots();
    EXPECT_EQ(p->Dict()->Get("/Annots"), nullptr);
}

// An input whose copied pages get a text note each.
class NotingInput : public PDFInput {
public:
    // CopyPages calls this for a page it copies. The note goes on the copy, which belongs to the
    // output, and the count grows when AddAnnot accepts it.
    void OnCopyPage(PDPage*, PDPage* copy) override {
        PDRect r;
        r.m_v[2] = r.m_v[3] = 10;
        m_added += copy->AddAnnot(new PDAnnot(r, PDString("t"), PDString("c"))) ? 1 : 0;
    }
    int m_added = 0;
};

TEST(InputDocument, AddAnnotGivesANewNumberAndTheOutputWritesIt) {
    const std::string pdf = MakePdf({"<< /Type /Catalog /Pages 2 0 R /Dests << /a [3 0 R /Fit] /b [4 0 R /Fit] >> >>",
                                     "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                     "<< /Type /Page /Parent 2 0 R /Annots 5 0 R >>", "<< /Type /Page /Parent 2 0 R >>",
                                     "[]"});
    NotingInput input;
    ASSERT_TRUE(input.OpenBuffer(pdf.data(), static_cast<std::int64_t>(pdf.size())));
    PDFOutput out;
    ASSERT_GT(out.OpenOutputBuffer(), 0);
    // Page numbers count from 1 here, so the range 1 to 1 copies object 3 and leaves object 4 out.
    // That decides which of the named destinations below can be carried over.
    ASSERT_TRUE(input.CopyPages(&out, 1, 1));
    EXPECT_EQ(input.m_added, 1);
    EXPECT_EQ(out.StoredObjectCount(), 1u);
    EXPECT_TRUE(input.CopyNamedDest(&out, "a"));
    EXPECT_FALSE(input.CopyNamedDest(&out, "b")); // its page is not copied
    EXPECT_FALSE(input.CopyNamedDest(&out, "c"));
    // The remainder takes off any multiple of kOutputNumber in the list entry and leaves the
    // object number as the file shows it. The annotation's /P must name the page by this output
    // number, not by its number in the input.
    const std::string pageRef = "/P " + std::to_string(out.PageList()[0] % PDFile::kOutputNumber) + " 0 R";
    ASSERT_TRUE(out.Close());
    const std::string data(reinterpret_cast<const char*>(out.OutputData()), static_cast<std::size_t>(out.OutputLength()));
    EXPECT_NE(data.find("/Subtype /Text"), std::string::npos);
    EXPECT_NE(data.find(pageRef), std::string::npos);
    // A page without an output takes no annotation.
    PDPage* page = input.FindPage(0);
    page->SetTarget(nullptr);
    PDRect r;
    EXPECT_FALSE(page->AddAnnot(new PDAnnot(r, PDString(""), PDString(""))));
}

TEST(InputDocument, CopiedObjectsLeaveTheCache) {
    std::vector<std::string> bodies = Document(50, "", "");
    for (int i = 0; i < 50; ++i) {
        // Body 2 + i is object 3 + i, so the pages are objects 3 to 52 and their contents 53 to
        // 102: page object 3 points at 53 and page object 52 at 102.
        bodies[static_cast<std::size_t>(2 + i)] = "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(53 + i) + " 0 R >>";
    }
    for (int i = 0; i < 50; ++i)
        bodies.push_back("<< /Length 10 >>\nstream\n0 0 m 1 1 l\nendstream");
    SDoc d(bodies);
    PDFOutput out;
    ASSERT_GT(out.OpenOutputBuffer(), 0);
    ASSERT_TRUE(d.m_file.CopyPages(&out, 1, -1));
    // The page objects stay, the content streams written went.
    EXPECT_LE(d.m_file.CachedCount(), 55u);
    d.m_file.Purge();
    EXPECT_EQ(d.m_file.CachedCount(), 0u);
    // With the cache empty, the lookup has to read the page tree and the page again from the
    // input. The output is closed after the purge and still succeeds.
    EXPECT_NE(d.m_file.FindPage(49), nullptr);
    EXPECT_TRUE(out.Close());
}

TEST(InputDocument, HeldObjectsAreWrittenAfterThePagesAndReleased) {
    // Page 1's resources are a shared object, held back once a resource was added to it.
    SDoc d({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
            "<< /Type /Page /Parent 2 0 R /Resources 5 0 R >>", "<< /Type /Page /Parent 2 0 R /Resources 5 0 R >>",
            "<< /Font << /F1 6 0 R >> >>", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    // The mark is set by hand here instead of through AddResource. CopyPages must write the held
    // object once the pages are done, then clear the mark and drop the object from the cache.
    d.m_file.SetHeld(5);
    EXPECT_TRUE(d.m_file.IsHeld(5));
    PDFOutput out;
    ASSERT_GT(out.OpenOutputBuffer(), 0);
    CDiagnostics diag;
    ASSERT_TRUE(d.m_file.CopyPages(&out, 1, -1));
    EXPECT_FALSE(d.m_file.IsHeld(5));
    EXPECT_EQ(d.m_file.CachedObject(5), nullptr);
    // One message is searched for, so other diagnostics during the copy do not fail the test.
    EXPECT_EQ(diag.Text().find("should not have copied"), std::string::npos);
    ASSERT_TRUE(out.Close());
    const std::string data(reinterpret_cast<const char*>(out.OutputData()), static_cast<std::size_t>(out.OutputLength()));
    // Font 6 is reached through object 5 alone, so its name in the output proves that the
    // references of the held object were followed too.
    EXPECT_NE(data.find("/BaseFont /Helvetica"), std::string::npos);
    // Releasing: a cached object leaves the cache, deeply with what it refers to.
    PDObj* resources = d.m_file.GetObject(5);
    ASSERT_NE(d.m_file.GetObject(6), nullptr);
    // ReleaseObj also clears the caller's pointer. With true it goes on to object 6, to which 5
    // refers through /Font; 6 was loaded above so that there is something to drop.
    d.m_file.ReleaseObj(resources, true);
    EXPECT_EQ(resources, nullptr);
    EXPECT_EQ(d.m_file.CachedObject(5), nullptr);
    EXPECT_EQ(d.m_file.CachedObject(6), nullptr);
}

bool HaveQpdf() {
    // The status is 0 when the shell ran and qpdf exited with success; a missing program makes the
    // shell return a nonzero status.
    return std::system("qpdf --version > /dev/null 2>&1") == 0;
}

std::string Capture(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    // A command that could not be started gives an empty string, the same as one that printed
    // nothing.
    if (p == nullptr)
        return out;
    char buffer[4096];
    size_t n;
    // Appending with the length n keeps zero bytes and short reads intact. The exit status from
    // pclose is not looked at, so a failure shows through the captured text alone.
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

TEST(InputDocument, CopyOfAMiddleRangeCarriesInheritedAttributesAndDropsWhatItCannotReach) {
    // Six pages under a node with inherited resources and media box; page 4 links to page 6
    // (not copied) and names an object the file does not have.
    std::vector<std::string> bodies =
        Document(6, "/MediaBox [0 0 300 400] /Resources << /Font << /F1 9 0 R >> >> /Rotate 90", "");
    // The pages are objects 3 to 8, so body 5 is object 6, the fourth page. The two bodies
    // appended below become the font 9 and the content stream 10, as the references here and in
    // the node expect.
    bodies[5] = "<< /Type /Page /Parent 2 0 R /Annots [<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] "
                "/Dest [8 0 R /Fit] >>] /Missing 40 0 R /Contents 10 0 R >>";
    bodies.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    bodies.push_back("<< /Length 30 >>\nstream\nBT /F1 12 Tf 10 10 Td (Four) Tj ET\nendstream");
    SDoc d(bodies);
    PDFile out;
    ASSERT_GT(out.OpenOutputBuffer(), 0);
    // The range counts pages from 1, FindPage from 0: source page 4 is the second page of the copy
    // and is found there at index 1.
    ASSERT_TRUE(d.m_file.CopyPages(&out, 3, 4));
    ASSERT_TRUE(out.Close());
    const std::string data(reinterpret_cast<const char*>(out.OutputData()),
                           static_cast<size_t>(out.OutputLength()));
    PDFInput back;
    ASSERT_TRUE(back.OpenBuffer(data.data(), static_cast<std::int64_t>(data.size())));
    ASSERT_EQ(back.PageCount(), 2);
    PDPage* second = back.FindPage(1);
    ASSERT_NE(second, nullptr);
    // /Rotate, /MediaBox and /Resources stood on the source node alone, so finding them here shows
    // that the copy did not lose inherited values.
    EXPECT_EQ(second->GetRotate(), 90);
    float box[4];
    second->GetMediaBox(box);
    EXPECT_EQ(box[3], 400);
    ASSERT_NE(second->FindResources(), nullptr);
    const PDValue* missing = second->Dict()->Get("/Missing");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->Type(), PDValue::eToken); // null, not a dangling reference
    EXPECT_EQ(std::string(missing->Text().Data()), "null");
    // The skip ends the test at this line, so the checks that need no outside program come before
    // it.
    if (!HaveQpdf())
        GTEST_SKIP() << "qpdf missing";
    // mkstemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/pd-copy-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before qpdf opens it.
    std::ofstream(name, std::ios::binary) << data;
    EXPECT_EQ(std::system((std::string("qpdf --check ") + name + " > /dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(Capture(std::string("qpdf --show-npages ") + name), "2\n");
    // Page 2 of the copy is source page 4, whose content stream draws the word searched for.
    if (std::system("pdftotext -v > /dev/null 2>&1") == 0)
        EXPECT_NE(Capture(std::string("pdftotext -q -f 2 -l 2 ") + name + " -").find("Four"),
                  std::string::npos);
    unlink(name);
}

TEST(InputDocument, CopyRefusesAnEmptyOrReversedRange) {
    SDoc d(Document(3, "", "/MediaBox [0 0 1 1]"));
    PDFile out;
    ASSERT_GT(out.OpenOutputBuffer(), 0);
    EXPECT_FALSE(d.m_file.CopyPages(&out, 3, 2));
    // Pages count from 1, so a range starting at 0 is refused like the reversed one. The error is
    // left on the input file, not on the output.
    EXPECT_FALSE(d.m_file.CopyPages(&out, 0, 2));
    EXPECT_EQ(d.m_file.Error(), kPDErrPageTree);
    out.Close();
}

} // namespace

namespace {

// Loops in /Kids and /Parent, a /Resources and a /Contents chain through the page tree, and a
// claimed /Size far above the objects: the lookups and the copy end with what they found.
TEST(InputDocument, HostilePageTreesEndTheWalksAndTheCopy) {
    struct SCase {
        const char* m_what;
        std::vector<std::string> m_bodies;
        std::string m_trailer;
        int m_pages;
    } cases[] = {
        {"kids loop",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>"},
         "",
         1},
        {"node below itself",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 1 1] /Foo 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R 4 0 R] /Parent 4 0 R /Count 1 >>"},
         "",
         1},
        {"huge size",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Far 9999990 0 R >>"},
         "/Size 9999999",
         1},
    };
    for (const SCase& c : cases) {
        std::string data = MakePdf(c.m_bodies);
        if (!c.m_trailer.empty()) {
            // The offset 6 skips "/Size " so that the search finds the space behind the number;
            // key and number are then replaced together. /Far names 9999990, which is below the
            // claimed size but has no object.
            const size_t at = data.find("/Size ");
            data.replace(at, data.find(' ', at + 6) - at, c.m_trailer);
        }
        PDFInput in;
        CDiagnostics diag;
        ASSERT_TRUE(in.OpenBuffer(data.data(), static_cast<std::int64_t>(data.size()))) << c.m_what;
        EXPECT_EQ(in.PageCount(), c.m_pages) << c.m_what;
        PDPage* p = in.FindPage(0);
        ASSERT_NE(p, nullptr) << c.m_what;
        // In the second case the climb goes from the page to node 4, which is its own parent, and
        // has to end there with the default.
        EXPECT_EQ(p->GetRotate(), 0);
        // Each of the four copy routines gets a fresh output and must give the same page count;
        // the -1 leaves the end of the range open.
        for (int walk = 0; walk < 4; ++walk) {
            PDFile out;
            ASSERT_GT(out.OpenOutputBuffer(), 0);
            const bool copied = walk == 0   ? in.CopyPages(&out, 1, -1)
                                : walk == 1 ? in.CopyPageTree(&out, 1, -1)
                                : walk == 2 ? in.CopyPagesByIndex(&out, 1, -1)
                                            : in.CopyPagesByTree(&out, 1, -1);
            EXPECT_TRUE(copied) << c.m_what << " " << walk;
            EXPECT_TRUE(out.Close()) << c.m_what;
            PDFInput back;
            // back is opened directly on the buffer of out, which therefore has to stay alive; as
            // the later declaration, back is destroyed first.
            ASSERT_TRUE(back.OpenBuffer(out.OutputData(), out.OutputLength())) << c.m_what;
            EXPECT_EQ(back.PageCount(), c.m_pages) << c.m_what << " " << walk;
        }
    }
}

} // namespace
