// Pages: inherited attributes and boxes, content as one stream and appended content, the
// orientation transforms, the registry objects, annotations without the annotation layer,
// page creation and the transparency and separation scans.
#include <gtest/gtest.h>

#include <string>

#include "base/hash.h"
#include "document_test_util.h"
#include "pdf/document/annotation.h"
#include "pdf/document/btree.h"
#include "pdf/document/page.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "pdf/objects/xreftable.h"

namespace {

using doctest::MakePdf;
using doctest::SCreated;
using doctest::SOpened;

// Builds the body of a stream object. Length comes from data.size(), so it counts zero bytes
// inside the data and leaves out the newline written before endstream.
std::string Stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Reads the stream from its start in blocks of up to 4096 bytes until Read returns 0. A null
// handle and a failed Reset both give "<null>", which keeps "no stream" apart from a stream that
// is there but empty, for which the result is "".
std::string ReadAll(BSE::CObjectPtr<PDF::IByteStream> p) {
    std::string s;
    if (p.IsNull() || !p->Reset())
        return "<null>";
    unsigned char buffer[4096];
    for (;;) {
        const size_t n = p->Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        s.append(reinterpret_cast<const char*>(buffer), n);
    }
    return s;
}

// Compares the four edges one by one, so a failure names the edge that differs. The failure is
// reported at these lines and not at the caller's.
void ExpectRect(const BSE::CRect& r, double x1, double y1, double x2, double y2) {
    EXPECT_DOUBLE_EQ(r.x1, x1);
    EXPECT_DOUBLE_EQ(r.y1, y1);
    EXPECT_DOUBLE_EQ(r.x2, x2);
    EXPECT_DOUBLE_EQ(r.y2, y2);
}

// Catalog 1, Pages 2 (with the attributes given), one page 3 with its own entries, then more.
std::string OnePage(const std::string& pagesExtra, const std::string& pageExtra,
                    const std::vector<std::string>& more = {}) {
    // The position in the list is the object number, starting at 1. The first entry of more
    // therefore becomes object 4, the next one object 5, and the references in the tests' strings
    // rely on that.
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                                       "<< /Type /Pages /Kids [3 0 R] /Count 1 " + pagesExtra + " >>",
                                       "<< /Type /Page /Parent 2 0 R " + pageExtra + " >>"};
    bodies.insert(bodies.end(), more.begin(), more.end());
    return MakePdf(bodies);
}

TEST(Page, BoxesAndInheritance) {
    // The art box has no column of its own, because no case sets ArtBox and it is then expected to
    // equal the crop box. Boxes with three numbers count as missing: a CropBox [0 0 100] gives the
    // media box, a MediaBox [0 0 612] gives 612 by 792.
    struct SCase {
        const char* m_szPages;
        const char* m_szPage;
        BSE::CRect m_media, m_crop, m_trim;
        int m_nRotate;
    } cases[] = {
        {"", "", {0, 0, 612, 792}, {0, 0, 612, 792}, {0, 0, 612, 792}, 0},
        {"/MediaBox [0 0 100 200] /Rotate 90", "", {0, 0, 100, 200}, {0, 0, 100, 200}, {0, 0, 100, 200}, 90},
        {"/MediaBox [0 0 612 792]",
         "/CropBox [-10 -10 700 900]",
         {0, 0, 612, 792},
         {0, 0, 612, 792},
         {0, 0, 612, 792},
         0},
        {"", "/CropBox [0 0 100]", {0, 0, 612, 792}, {0, 0, 612, 792}, {0, 0, 612, 792}, 0},
        {"", "/MediaBox [0 0 612]", {0, 0, 612, 792}, {0, 0, 612, 792}, {0, 0, 612, 792}, 0},
        {"/TrimBox [50 60]",
         "/MediaBox [200 300 0 0]",
         {0, 0, 200, 300},
         {0, 0, 200, 300},
         {0, 0, 50, 60},
         0},
        {"",
         "/TrimBox [-5 -5 900 900] /Rotate -90",
         {0, 0, 612, 792},
         {0, 0, 612, 792},
         {-5, -5, 900, 900},
         -90},
    };
    // The expected values show different rules per box. A CropBox of [-10 -10 700 900] is cut down
    // to the media box 0 0 612 792, while a TrimBox of [-5 -5 900 900] comes back uncut. MediaBox
    // [200 300 0 0] is put in order as 0 0 200 300, the two numbers 50 60 are read as 0 0 50 60,
    // and a Rotate of -90 is returned as it stands.
    for (const SCase& c : cases) {
        SOpened doc(OnePage(c.m_szPages, c.m_szPage));
        ASSERT_TRUE(doc.m_bOpened);
        PDF::CPage page = doc->GetPage(1);
        BSE::CRect r;
        page.GetMediaBox(r);
        ExpectRect(r, c.m_media.x1, c.m_media.y1, c.m_media.x2, c.m_media.y2);
        page.GetCropBox(r);
        ExpectRect(r, c.m_crop.x1, c.m_crop.y1, c.m_crop.x2, c.m_crop.y2);
        page.GetTrimBox(r);
        ExpectRect(r, c.m_trim.x1, c.m_trim.y1, c.m_trim.x2, c.m_trim.y2);
        page.GetArtBox(r);
        ExpectRect(r, c.m_crop.x1, c.m_crop.y1, c.m_crop.x2, c.m_crop.y2);
        EXPECT_EQ(page.GetRotate(), c.m_nRotate);
    }
}

TEST(Page, ParentChainThatComesBackEnds) {
    // 3 -> 4 -> 3: the search ends with null instead of looping.
    SOpened doc(MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                         "<< /Type /Page /Parent 4 0 R >>", "<< /Parent 3 0 R >>"}));
    ASSERT_TRUE(doc.m_bOpened);
    // The page is found through the Kids of object 2, while its Parent names object 4. The loop
    // therefore affects only the upward search and not the page lookup.
    PDF::CPage page = doc->GetPage(1);
    EXPECT_TRUE(page.GetInheritedEntry("Rotate").IsNull());
    EXPECT_EQ(page.GetRotate(), 0);
}

// A value as text: references by number, direct values in full (dictionaries by their keys).
std::string EntryText(PDF::CObject* p) {
    if (BSE::IsNull(p))
        return "null";
    // This test comes before the tests by type, so a reference is printed by its number and never
    // followed. That also ends the recursion for objects that refer to each other, such as a page
    // and its Parent.
    if (p->IsIndirect())
        return std::to_string(p->GetObjNumber()) + " R";
    if (p->IsInteger())
        return std::to_string(p->GetIntegerValue());
    if (p->IsReal())
        return std::to_string(p->GetRealValue());
    if (p->IsName())
        return std::string("/") + p->GetName();
    std::string s;
    // Each element is followed by a space, the last one too, so the expected texts read "[1 1 5 5
    // ]" with a space before the bracket.
    if (p->IsArray()) {
        for (int i = 0; i < p->GetSize(); ++i)
            s += EntryText((*p)[i]) + " ";
        return "[" + s + "]";
    }
    if (p->IsDictionary()) {
        for (int nPos = p->GetBegin(); nPos != p->GetEnd(); nPos = p->GetNext(nPos))
            s += std::string("/") + p->GetKey(nPos) + " " + EntryText(p->GetValue(nPos)) + " ";
        return "<<" + s + ">>";
    }
    // Kinds not handled above all read the same, so a comparison of two such values can't tell
    // them apart. Data added to the tests below should stay with the kinds above.
    return "?";
}

// A chain of nCount nodes above page 3 (objects 4 on), MediaBox on the last one.
std::vector<std::string> ChainAbovePage(int nCount) {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 4 0 R >>"};
    // Node i is object 4 + i and names object 5 + i as its Parent. With nCount 2, object 4 points
    // to 5 and object 5 holds the MediaBox. nCount must be at least 1, since the page's Parent is
    // object 4 in any case.
    for (int i = 0; i < nCount; ++i)
        bodies.push_back(i + 1 < nCount ? "<< /Type /Pages /Parent " + std::to_string(5 + i) + " 0 R >>"
                                        : std::string("<< /Type /Pages /MediaBox [0 0 9 9] >>"));
    return bodies;
}

// The record answers what the walk answers, whether the record or the walk reads the nodes
// first, and for every page of trees with nested nodes, values on the root, references,
// direct and non-dictionary parents, a looping chain and chains at the length limit.
TEST(Page, InheritedEntriesAnswerAsTheWalk) {
    // Objects 2, 3 and 4 are nested nodes with page 5 at the bottom. Page 6 has its own values,
    // page 7 has a direct dictionary as its Parent, and page 8 names the array 11 as its Parent.
    // Object 10 is the number that the Rotate of object 4 refers to.
    const std::vector<std::string> nested = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 6 0 R 7 0 R 8 0 R] /Count 5 /MediaBox [0 0 10 10] /Rotate 90 /Resources 9 0 R >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 /CropBox [1 1 5 5] >>",
        "<< /Type /Pages /Parent 3 0 R /Kids [5 0 R] /Count 1 /MediaBox [0 0 20 20] /Rotate 10 0 R >>",
        "<< /Type /Page /Parent 4 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Rotate 180 /Resources << /Font << >> >> >>",
        "<< /Type /Page /Parent << /Rotate 270 /CropBox [2 2 3 3] /Parent 2 0 R >> >>",
        "<< /Type /Page /Parent 11 0 R >>",
        "<< /ProcSet [/PDF] >>",
        "270",
        "[0 0 1 1]"};
    // 3 -> 4 -> 5 -> 4 and a node that is its own parent; values inside the loop are found.
    const std::vector<std::string> looping = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 4 0 R >>", "<< /Parent 5 0 R /CropBox [0 0 4 4] >>", "<< /Parent 4 0 R /Rotate 90 >>",
        "<< /Type /Page /Parent 7 0 R >>", "<< /Parent 7 0 R /MediaBox [0 0 7 7] >>"};
    // m_starts holds the object numbers from which the entries are looked up. Nodes are among them
    // as well as pages, because a search may begin in the middle of the tree: 3 and 2 in the
    // nested case, 4 in the looping one.
    struct SCase {
        const char* m_szName;
        std::vector<std::string> m_bodies;
        std::vector<int> m_starts;
    } cases[] = {
        {"nested", nested, {5, 6, 7, 8, 3, 2}},
        {"looping", looping, {3, 6, 4}},
        {"at the limit", ChainAbovePage(PDF::kMaxParentChain - 1), {3}},
        {"beyond the limit", ChainAbovePage(PDF::kMaxParentChain), {3}},
    };
    for (const SCase& c : cases) {
        // Each order gets a newly opened document, so that whichever side goes first meets nodes
        // that the other has not read yet. The record is kept over all starts and keys of a case,
        // so later lookups can meet nodes recorded by earlier ones.
        for (bool bRecordFirst : {true, false}) {
            SOpened doc(MakePdf(c.m_bodies));
            ASSERT_TRUE(doc.m_bOpened) << c.m_szName;
            PDF::CFileImpl* pFile = doc->GetFile();
            PDF::CInheritedEntries entries;
            for (int nStart : c.m_starts) {
                for (const char* szKey : {"Resources", "MediaBox", "CropBox", "Rotate", "Type"}) {
                    // The start object is fetched anew for each key, and both sides are given the
                    // same handle.
                    PDF::CObjectPtr pStart = pFile->GetObject(nStart, 0);
                    std::string walked, recorded;
                    if (bRecordFirst) {
                        recorded = EntryText(entries.Get(pStart, szKey));
                        walked = EntryText(PDF::GetInheritedEntry(pStart, szKey));
                    } else {
                        walked = EntryText(PDF::GetInheritedEntry(pStart, szKey));
                        recorded = EntryText(entries.Get(pStart, szKey));
                    }
                    // Both sides are compared as text, so a reference must come back as the same
                    // reference and not as the value it stands for.
                    EXPECT_EQ(recorded, walked) << c.m_szName << " object " << nStart << " " << szKey;
                }
            }
        }
    }
    // The table's expectations hold: the walk finds these.
    SOpened doc(MakePdf(nested));
    // Agreement alone would also hold if both sides answered null everywhere, so the lines below
    // fix the actual values for the nested tree.
    PDF::CInheritedEntries entries;
    PDF::CFileImpl* pFile = doc->GetFile();
    // Object 4 is the nearest node with a Rotate, and its value is the reference to object 10. The
    // reference itself is returned, not the 270 behind it nor the 90 on the root.
    EXPECT_EQ(EntryText(entries.Get(pFile->GetObject(5, 0), "Rotate")), "10 R");
    EXPECT_EQ(EntryText(entries.Get(pFile->GetObject(5, 0), "CropBox")), "[1 1 5 5 ]");
    // The direct Parent of page 7 has no MediaBox, so the search goes on through that dictionary's
    // own Parent to the root. Its Rotate of 270 hides the root's 90 on the next line.
    EXPECT_EQ(EntryText(entries.Get(pFile->GetObject(7, 0), "MediaBox")), "[0 0 10 10 ]");
    EXPECT_EQ(EntryText(entries.Get(pFile->GetObject(7, 0), "Rotate")), "270");
    // Page 8 has no Resources and its Parent is an array, so the search ends there. The root's
    // Resources are not used, although the root lists this page in its Kids.
    EXPECT_EQ(EntryText(entries.Get(pFile->GetObject(8, 0), "Resources")), "null");
    EXPECT_EQ(EntryText(entries.Get(pFile->GetObject(6, 0), "Resources")), "<</Font <<>> >>");
    EXPECT_EQ(EntryText(entries.Get(pFile->GetObject(5, 0), "Resources")), "9 R");
    // The direct Parent of page 7 is not among them, and neither are the pages the lookups started
    // from. The array 11 does count, although it has no entries to offer.
    EXPECT_EQ(entries.GetNodeCount(), 4u); // 2, 3, 4 and 11
    // The page counts towards the limit: with kMaxParentChain - 1 nodes above it the last node is
    // still reached, with one more it is not.
    SOpened atLimit(MakePdf(ChainAbovePage(PDF::kMaxParentChain - 1)));
    // Nodes of another file are walked, not recorded.
    EXPECT_EQ(EntryText(entries.Get(atLimit->GetFile()->GetObject(3, 0), "MediaBox")), "[0 0 9 9 ]");
    EXPECT_EQ(entries.GetNodeCount(), 4u);
    SOpened beyond(MakePdf(ChainAbovePage(PDF::kMaxParentChain)));
    PDF::CInheritedEntries fresh;
    EXPECT_EQ(EntryText(fresh.Get(beyond->GetFile()->GetObject(3, 0), "MediaBox")), "null");
    // Of the kMaxParentChain nodes above the page the last one, which holds the MediaBox, is not
    // reached. That is why the answer is null and one node fewer is recorded.
    EXPECT_EQ(fresh.GetNodeCount(), static_cast<size_t>(PDF::kMaxParentChain - 1));
}

// A catalog (1) over one root (2) with the entries given and the pages 3, 4, ... as its kids,
// each with the entries given.
std::vector<std::string> FlatTree(int nPages, const std::string& rootEntries, const std::string& pageEntries) {
    // Page i, counted from 0, is object 3 + i. Two pages give "3 0 R 4 0 R ", and their bodies
    // must follow the root in the same order.
    std::string kids;
    for (int i = 0; i < nPages; ++i)
        kids += std::to_string(3 + i) + " 0 R ";
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                                       "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(nPages) + " " +
                                           rootEntries + " >>"};
    for (int i = 0; i < nPages; ++i)
        bodies.push_back("<< /Type /Page /Parent 2 0 R " + pageEntries + " >>");
    return bodies;
}

// The root after every page was found once and the root unloaded again; null when that failed.
PDF::CObjectPtr LoadedPagesUnderUnloadedRoot(PDF::CBTree* pTree) {
    // Every page has to be found before the root is unloaded. Later calls of GetPage then need not
    // read Kids again, and a root found loaded afterwards was loaded by the lookup under test.
    if (!pTree->LoadAllPages())
        return PDF::CObjectPtr();
    PDF::CObjectPtr pRoot = pTree->GetRoot();
    if (!pRoot.IsNull())
        pRoot->Unload();
    return pRoot;
}

// Looking up the entries of many pages under one root leaves the root as it was, not loaded:
// loaded, its Kids would hold a handle of every page. The table then holds few objects.
TEST(Page, InheritedEntriesKeepNoNodeLoaded) {
    // The number is far above the limit of 10 checked at the end, so one handle kept per page
    // would fail the test clearly.
    constexpr int kPages = 300;
    SOpened doc(MakePdf(FlatTree(kPages, "/MediaBox [0 0 200 200] /Resources << >>", "")));
    ASSERT_TRUE(doc.m_bOpened);
    PDF::CBTree* pTree = doc->GetPageTree();
    PDF::CObjectPtr pRoot = LoadedPagesUnderUnloadedRoot(pTree);
    ASSERT_FALSE(pRoot.IsNull());
    ASSERT_TRUE(PDF::IsUnloadedIndirect(pRoot));
    PDF::CInheritedEntries entries;
    for (int i = 1; i <= kPages; ++i) {
        PDF::CObjectPtr pPage = pTree->GetPage(i);
        ASSERT_FALSE(pPage.IsNull());
        // CropBox and Rotate are found nowhere, which takes the search up to the root without a
        // result. MediaBox and Resources are found on the root itself.
        for (const char* szKey : {"CropBox", "MediaBox", "Rotate", "Resources"})
            entries.Get(pPage, szKey);
        EXPECT_EQ(EntryText(entries.Get(pPage, "MediaBox")), "[0 0 200 200 ]");
        // Unloading the page drops what it had read. Together with the end of pPage's scope this
        // leaves the table free to let the object go.
        pPage->Unload();
    }
    EXPECT_TRUE(PDF::IsUnloadedIndirect(pRoot));
    EXPECT_EQ(entries.GetNodeCount(), 1u);
    PDF::CXRefTable& table = doc->GetFile()->GetMainTable();
    // Idle objects are released by hand, so the count below doesn't depend on when the table would
    // next sweep on its own.
    table.ReleaseIdleObjects();
    EXPECT_LT(table.GetObjectCount(), 10);
    // A node loaded before stays loaded.
    ASSERT_TRUE(pRoot->Load());
    // A new record has to read the root again, whereas the old one already holds its entries. The
    // root was loaded by the caller this time, so the lookup must not unload it.
    PDF::CInheritedEntries again;
    EXPECT_EQ(EntryText(again.Get(pTree->GetPage(1), "MediaBox")), "[0 0 200 200 ]");
    EXPECT_FALSE(PDF::IsUnloadedIndirect(pRoot));
}

// The handles that the Kids of a node with more kids than a sweep waits for held go as soon
// as the node is read, not over the next sweeps.
TEST(Page, InheritedEntriesReleaseTheKidsOfALargeNode) {
    // The number of kids is tied to the sweep's own minimum, so the test still exceeds it when
    // that constant changes.
    const int kPages = static_cast<int>(PDF::CXRefTable::kSweepMinimum) + 100;
    SOpened doc(MakePdf(FlatTree(kPages, "/Rotate 90", "/MediaBox [0 0 10 10]")));
    ASSERT_TRUE(doc.m_bOpened);
    PDF::CBTree* pTree = doc->GetPageTree();
    PDF::CObjectPtr pRoot = LoadedPagesUnderUnloadedRoot(pTree);
    ASSERT_FALSE(pRoot.IsNull());
    PDF::CXRefTable& table = doc->GetFile()->GetMainTable();
    // The last page is held by pPage during the whole test, so its object stays while those of the
    // other kids may go.
    PDF::CObjectPtr pPage = pTree->GetPage(kPages);
    ASSERT_FALSE(pPage.IsNull());
    ASSERT_TRUE(pRoot->Load()); // what a first read leaves: the root loaded with a handle per kid
    pRoot->Unload();
    // Unloading the root does not clear the kids' objects out of the table at once. The count is
    // taken here, before the lookup, and compared with kPages further down.
    const int nHeldBefore = table.GetObjectCount();
    PDF::CInheritedEntries entries;
    EXPECT_EQ(EntryText(entries.Get(pPage, "Rotate")), "90");
    EXPECT_TRUE(PDF::IsUnloadedIndirect(pRoot));
    // This checks the starting position: the table really held an object per kid before the
    // lookup. Without it the small count on the next line would say nothing about the lookup.
    EXPECT_GE(nHeldBefore, kPages);
    EXPECT_LT(table.GetObjectCount(), 10);
}

TEST(Page, NullPageAnswersDefaults) {
    PDF::CPage page;
    BSE::CRect r;
    page.GetCropBox(r);
    ExpectRect(r, 0, 0, 612, 792);
    // Setters on a page without an object do nothing, so the Rotate read back is still 0 and not
    // 90.
    page.SetRotate(90);
    page.SetCropBox(BSE::CRect(0, 0, 1, 1));
    EXPECT_EQ(page.GetRotate(), 0);
    EXPECT_FALSE(page.SetResources(PDF::CObjectPtr(new PDF::CDictionaryObject())));
    EXPECT_TRUE(page.GetContents().IsNull());
    EXPECT_FALSE(page.AppendContents(nullptr));
    EXPECT_EQ(page.GetAnnotationCount(), 0);
}

TEST(Page, SetCropBoxWidensTheMediaBox) {
    PDF::CObjectPtr pDict(new PDF::CDictionaryObject());
    PDF::CPage page(pDict);
    // The dictionary is empty, so the media box starts as the default 612 by 792. The crop box is
    // larger, and the media box grows to 700 by 900 to hold it.
    page.SetCropBox(BSE::CRect(0, 0, 700, 900));
    BSE::CRect r;
    page.GetMediaBox(r);
    ExpectRect(r, 0, 0, 700, 900);
    page.GetCropBox(r);
    ExpectRect(r, 0, 0, 700, 900);
    // Only the left edge lies outside the media box, so x1 moves from 0 to -10 and the other three
    // edges stay. The media box never shrinks to the smaller crop box here.
    page.SetCropBox(BSE::CRect(-10, 10, 20, 30));
    page.GetMediaBox(r);
    ExpectRect(r, -10, 0, 700, 900);
    PDF::CObjectPtr pResources = page.GetOrCreateResources();
    ASSERT_FALSE(pResources.IsNull());
    // The new resources must be the very object stored in the page's dictionary, otherwise names
    // added to them would not reach the page. The second call finds it there and makes no other.
    EXPECT_EQ(pDict["Resources"].Get(), pResources.Get());
    EXPECT_EQ(page.GetOrCreateResources().Get(), pResources.Get());
}

// The pieces are joined with a space between them. Without it the end of one stream and the start
// of the next would run together, and "cm" followed by "Q" would read as "cmQ".
TEST(Page, ContentsAsOneStream) {
    struct SCase {
        const char* m_szContents;
        const char* m_szExpected;
    } cases[] = {
        {"/Contents 4 0 R", "q 1 0 0 1 0 0 cm"},
        {"/Contents [4 0 R 5 0 R]", "q 1 0 0 1 0 0 cm Q"},
        {"/Contents [4 0 R [5 0 R 4 0 R]]", "q 1 0 0 1 0 0 cm Q q 1 0 0 1 0 0 cm"},
        {"/Contents [4 0 R 6 0 R 5 0 R]", "q 1 0 0 1 0 0 cm Q"}, // 6 is an array containing itself
        {"/Contents 7 0 R", "<null>"},                           // no stream
        {"", "<null>"},
    };
    for (const SCase& c : cases) {
        // Object 4 is the longer stream and object 5 is "Q". Object 6 is the array that holds
        // itself and adds nothing to the result, and object 7 is the number 42.
        SOpened doc(
            OnePage("", c.m_szContents, {Stream("", "q 1 0 0 1 0 0 cm"), Stream("", "Q"), "[6 0 R]", "42"}));
        ASSERT_TRUE(doc.m_bOpened);
        PDF::CPage page = doc->GetPage(1);
        EXPECT_EQ(ReadAll(page.GetContents()), c.m_szExpected) << c.m_szContents;
        // Once opened, the same stream comes back.
        EXPECT_EQ(page.GetContents().Get(), page.GetContents().Get());
    }
}

TEST(Page, DeepContentArraysEnd) {
    // Arrays nested 5000 deep through indirect objects.
    std::vector<std::string> more;
    // Object 4 + i holds a reference to object 5 + i, and the last array, object 5003, leads to
    // the stream in object 5004.
    const int nDepth = 5000;
    for (int i = 0; i < nDepth; ++i)
        more.push_back("[" + std::to_string(5 + i) + " 0 R]");
    more.push_back(Stream("", "BT ET"));
    SOpened doc(OnePage("", "/Contents 4 0 R", more));
    ASSERT_TRUE(doc.m_bOpened);
    PDF::CPage page = doc->GetPage(1);
    // The text at the bottom is not reached, so the result is empty. It is "" and not "<null>":
    // the page still returns a stream, only one with no data.
    EXPECT_EQ(ReadAll(page.GetContents()), "");
}

TEST(Page, AppendContents) {
    SCreated doc;
    ASSERT_TRUE(doc.m_bCreated);
    PDF::CPage page = doc->CreatePage();
    ASSERT_FALSE(page.IsNull());
    // The length is passed as 3, so the terminating zero of the literal does not become part of
    // the content.
    BSE::CObjectPtr<BSE::CMemoryStream> pFirst(new BSE::CMemoryStream("0 g", 3));
    ASSERT_TRUE(page.AppendContents(pFirst));
    PDF::CObjectPtr pContents = page.GetObjectPtr()["Contents"];
    ASSERT_FALSE(pContents.IsNull());
    EXPECT_TRUE(pContents->IsStream()) << "no Contents: the new stream itself";
    // The stored data is compressed, while ReadAll gets the plain text back, so the round trip
    // covers both directions.
    EXPECT_TRUE(PDF::IsName(pContents["Filter"], "FlateDecode"));
    EXPECT_EQ(ReadAll(page.GetContents()), "0 g");
    BSE::CObjectPtr<BSE::CMemoryStream> pSecond(new BSE::CMemoryStream("1 g", 3));
    ASSERT_TRUE(page.AppendContents(pSecond));
    pContents = page.GetObjectPtr()["Contents"];
    ASSERT_TRUE(pContents->IsArray()) << "one stream: [old new]";
    EXPECT_EQ(pContents->GetSize(), 2);
    // The contents were already read before this append. The page must not go on returning the
    // stream it opened then, or the text would still be "0 g".
    EXPECT_EQ(ReadAll(page.GetContents()), "0 g 1 g");
    BSE::CObjectPtr<BSE::CMemoryStream> pThird(new BSE::CMemoryStream("2 g", 3));
    ASSERT_TRUE(page.AppendContents(pThird));
    // The third stream goes into the array that is already there. A size of 2 would mean that the
    // old array had been wrapped in a new one.
    EXPECT_EQ(page.GetObjectPtr()["Contents"]->GetSize(), 3);
    EXPECT_EQ(ReadAll(page.GetContents()), "0 g 1 g 2 g");
    // CreatePage does not put the page into the tree, so it is appended here, after its contents
    // are complete.
    EXPECT_TRUE(doc->AppendPage(page));
    doc.Finish();
}

TEST(Page, TransformRect) {
    PDF::CObjectPtr pDict(new PDF::CDictionaryObject());
    PDF::CPage page(pDict);
    page.SetMediaBox(BSE::CRect(0, 0, 612, 792));
    page.SetRotate(90);
    BSE::CRect out;
    // With true, a rectangle on the turned page is taken back to the page's own coordinates. At 90
    // degrees x is 612 - y and y is the old x, so y from 0 to 50 becomes x from 562 to 612. The
    // returned 270 is the turn that undoes the 90.
    EXPECT_EQ(page.TransformRect(BSE::CRect(0, 0, 100, 50), out, true), 270);
    ExpectRect(out, 562, 0, 612, 100);
    // With false it goes from the page to the turned view: x is the old y, and y is 612 - x. The x
    // range from 0 to 100 becomes y from 512 to 612, and the angle returned is the page's own.
    EXPECT_EQ(page.TransformRect(BSE::CRect(0, 0, 100, 50), out, false), 90);
    ExpectRect(out, 0, 512, 50, 612);
    // Round trips for every quarter turn, with an offset box.
    const BSE::CRect box(10, 20, 310, 420);
    // -90 and 450 are quarter turns outside the usual range from 0 to 270, and must work in both
    // directions too.
    for (int nRotate : {0, 90, 180, 270, -90, 450}) {
        page.SetRotate(nRotate);
        const BSE::CRect r(15, 30, 60, 100);
        BSE::CRect visible, back;
        page.TransformRect(r, visible, false, &box);
        page.TransformRect(visible, back, true, &box);
        ExpectRect(back, r.x1, r.y1, r.x2, r.y2);
        BSE::CPoint p(20, 40), v, q;
        page.TransformPoint(p, v, false, &box);
        page.TransformPoint(v, q, true, &box);
        EXPECT_DOUBLE_EQ(q.x, 20);
        EXPECT_DOUBLE_EQ(q.y, 40);
    }
    // An angle that is no quarter turn leaves the output as it was.
    page.SetRotate(45);
    // The four different numbers serve as a mark: if even one edge were written, the comparison
    // below would see it.
    BSE::CRect untouched(1, 2, 3, 4);
    page.TransformRect(BSE::CRect(0, 0, 10, 10), untouched, false);
    ExpectRect(untouched, 1, 2, 3, 4);
}

TEST(Page, RegistryObjects) {
    SOpened doc(OnePage("", "/Annots [4 0 R null 5 0 R]",
                        {"<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>", "<< /Subtype /Popup >>"}));
    ASSERT_TRUE(doc.m_bOpened);
    // Page numbers start at 1, so 0 and 2 both lie outside this document of one page and give a
    // null page.
    EXPECT_TRUE(doc->GetPage(0).IsNull());
    EXPECT_TRUE(doc->GetPage(2).IsNull());
    PDF::CPage page = doc->GetPage(1);
    // The registry object is found by the page's dictionary. GetPage above has registered it, so
    // this order of calls matters.
    PDF::CPage_new* pNew = doc->FindPage(page.GetObjectPtr());
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(pNew->GetPageNumber(), 1);
    doc->GetPage(1);
    EXPECT_EQ(doc->FindPage(page.GetObjectPtr()), pNew) << "fetched twice, registered once";
    // These two answers come without any annotation having been built, since no factory is
    // installed. Object 5 with its Subtype Popup accounts for the second.
    EXPECT_TRUE(doc->PageHasAnnotations(1));
    EXPECT_TRUE(doc->PageHasPopup(1));
    EXPECT_FALSE(doc->PageHasAnnotations(2));
    // Without the annotation layer no annotation is built and Annots stays as it is.
    EXPECT_FALSE(PDF::CAnnotation::HasFactory());
    EXPECT_EQ(page.GetAnnotationCount(), 0);
    EXPECT_EQ(page.GetAnnotation(0), nullptr);
    EXPECT_EQ(page.GetAnnotation(-1), nullptr);
    // The null entry is still counted. With a factory installed, the same kind of array loses it
    // as soon as the annotations are read.
    EXPECT_EQ(page.GetObjectPtr()["Annots"]->GetSize(), 3);
    EXPECT_EQ(
        doc->AddHighlight(1, BSE::CRect(0, 0, 1, 1), nullptr, 0, PDF::CTextString(), PDF::CTextString()),
        nullptr);
    // A page dictionary that was never fetched has no registry object.
    PDF::CPage loose(PDF::CObjectPtr(new PDF::CDictionaryObject()));
    EXPECT_EQ(loose.GetAnnotationCount(), 0);
}

TEST(Page, RegisteredPageNumber) {
    SOpened doc(MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                         "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 2 0 R >>"}));
    ASSERT_TRUE(doc.m_bOpened);
    // Not fetched yet: nothing registered for the dictionary.
    PDF::CPage unfetched(doc.m_pDocument->GetFile()->GetObject(4, 0));
    ASSERT_FALSE(unfetched.IsNull());
    EXPECT_EQ(unfetched.GetRegisteredPageNumber(), 0);
    EXPECT_EQ(doc->GetPage(2).GetRegisteredPageNumber(), 2);
    // The same CPage that answered 0 before now answers 2. The number is looked up through the
    // dictionary at each call and not stored in the CPage.
    EXPECT_EQ(unfetched.GetRegisteredPageNumber(), 2);
    EXPECT_EQ(doc->GetPage(1).GetRegisteredPageNumber(), 1);
    EXPECT_EQ(PDF::CPage(PDF::CObjectPtr(new PDF::CDictionaryObject())).GetRegisteredPageNumber(), 0);
    EXPECT_EQ(PDF::CPage().GetRegisteredPageNumber(), 0);
}

TEST(Page, PieceInfo) {
    SOpened doc(OnePage("", ""));
    ASSERT_TRUE(doc.m_bOpened);
    PDF::CPage page = doc->GetPage(1);
    EXPECT_TRUE(page.GetPieceInfoPrivate("Tool").IsNull());
    // The value ends up below PieceInfo in an entry named after the application, next to a
    // LastModified date. GetPieceInfoPrivate goes the same way back to it.
    page.SetPieceInfo("Tool", PDF::CObjectPtr(new PDF::CIntegerObject(7)));
    PDF::CObjectPtr pPieceInfo = page.GetObjectPtr()["PieceInfo"];
    ASSERT_FALSE(pPieceInfo.IsNull());
    PDF::CObjectPtr pEntry = pPieceInfo["Tool"];
    ASSERT_FALSE(pEntry.IsNull());
    EXPECT_GT(pEntry->GetObjNumber(), 0) << "the application's entry is an indirect object";
    PDF::CObjectPtr pDate = pEntry["LastModified"];
    ASSERT_FALSE(pDate.IsNull());
    ASSERT_TRUE(pDate->IsString());
    // Only the prefix of a PDF date is compared, because the rest depends on when the test runs.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pDate->GetStringValue().GetData()), 2), "D:");
    PDF::CObjectPtr pPrivate = page.GetPieceInfoPrivate("Tool");
    ASSERT_FALSE(pPrivate.IsNull());
    EXPECT_EQ(pPrivate->GetIntegerValue(), 7);
    // A second write replaces the data in the same entry; other applications are separate.
    page.SetPieceInfo("Tool", PDF::CObjectPtr(new PDF::CIntegerObject(8)));
    page.SetPieceInfo("Other", PDF::CObjectPtr(new PDF::CIntegerObject(9)));
    // The second write must keep the object number, so that references to the application's entry
    // stay valid.
    EXPECT_EQ(page.GetObjectPtr()["PieceInfo"]["Tool"]->GetObjNumber(), pEntry->GetObjNumber());
    EXPECT_EQ(page.GetPieceInfoPrivate("Tool")->GetIntegerValue(), 8);
    EXPECT_EQ(page.GetPieceInfoPrivate("Other")->GetIntegerValue(), 9);
    EXPECT_TRUE(page.GetPieceInfoPrivate("Missing").IsNull());
    EXPECT_TRUE(page.GetPieceInfoPrivate(nullptr).IsNull());
    // Without an object nothing happens.
    PDF::CPage none;
    none.SetPieceInfo("Tool", PDF::CObjectPtr(new PDF::CIntegerObject(1)));
    EXPECT_TRUE(none.GetPieceInfoPrivate("Tool").IsNull());
}

// A minimal annotation class and factory, standing in for the annotation layer.
class CTestAnnotation : public PDF::CAnnotation {
public:
    // An annotation made in memory has no dictionary until it is saved, so one is created here.
    // AddAnnotation in the test below relies on this for pNew. The pointer returned is still owned
    // by m_pObject.
    PDF::CObject* Save(PDF::CDocument* pDocument) override {
        PDF::CSemanticObject::Save(pDocument);
        if (m_pObject.IsNull())
            m_pObject = new PDF::CDictionaryObject();
        return m_pObject.Get();
    }
};

PDF::CAnnotation* TestFactory(PDF::CObject* pDictionary, PDF::CPage_new* pPage) {
    // A null result tells the caller that this entry is no annotation. IsDictionary is asked
    // first, so that only a dictionary is searched for Subtype.
    if (!pDictionary->IsDictionary() || (*pDictionary)["Subtype"].IsNull())
        return nullptr;
    auto* p = new CTestAnnotation();
    // The reference is taken before Load and SetPage, so handles that come and go inside these
    // calls cannot delete the object. The caller receives it together with this reference.
    p->AddRef();
    p->Load(pDictionary, pPage != nullptr ? pPage->GetDocument() : nullptr);
    PDF::CAnnotation::SetPage(p, pPage);
    return p;
}

TEST(Page, AnnotationsThroughAnInstalledFactory) {
    PDF::CAnnotation::SetFactory(&TestFactory);
    // The factory is shared by the whole process, and RegistryObjects expects none. The destructor
    // also runs when an ASSERT leaves the test early. Since reset is declared before doc, the
    // document is destroyed first and the factory is removed after it.
    struct SReset {
        ~SReset() { PDF::CAnnotation::SetFactory(nullptr); }
    } reset;
    SOpened doc(OnePage("", "/Annots [4 0 R null 5 0 R]",
                        {"<< /Subtype /Text >>", "<< /Subtype /Link >>", "<< /Type /Page >>"}));
    ASSERT_TRUE(doc.m_bOpened);
    PDF::CPage page = doc->GetPage(1);
    // Reading the annotations also writes Annots back, so the count has to be asked before the
    // size of the array is checked.
    ASSERT_EQ(page.GetAnnotationCount(), 2);
    EXPECT_EQ(page.GetObjectPtr()["Annots"]->GetSize(), 2) << "the null entry is dropped";
    PDF::CAnnotation* pFirst = page.GetAnnotation(0);
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst->GetDocument(), doc.m_pDocument.get());
    // Removing an annotation of another page changes nothing but writes Annots back.
    BSE::CObjectPtr<CTestAnnotation> pOther(new CTestAnnotation());
    EXPECT_TRUE(page.RemoveAnnotation(pOther));
    EXPECT_EQ(page.GetObjectPtr()["Annots"]->GetSize(), 2);
    // The second annotation goes first, so index 0 still means the same annotation on the next
    // line.
    EXPECT_TRUE(page.RemoveAnnotation(page.GetAnnotation(1)));
    EXPECT_TRUE(page.RemoveAnnotation(page.GetAnnotation(0)));
    EXPECT_TRUE(page.GetObjectPtr()["Annots"].IsNull()) << "the last one removed deletes Annots";
    BSE::CObjectPtr<CTestAnnotation> pNew(new CTestAnnotation());
    // Annots was deleted by the last removal, so adding has to create the array again.
    EXPECT_TRUE(page.AddAnnotation(pNew));
    ASSERT_FALSE(page.GetObjectPtr()["Annots"].IsNull());
    EXPECT_EQ(page.GetObjectPtr()["Annots"]->GetSize(), 1);
    EXPECT_EQ(page.GetAnnotationCount(), 1);
    EXPECT_FALSE(page.AddAnnotation(nullptr));
}

TEST(Page, CreatePage) {
    SCreated doc;
    ASSERT_TRUE(doc.m_bCreated);
    // A braced list is evaluated from left to right, so pages[0] is the first page created. The
    // numbers checked below depend on that.
    PDF::CPage pages[3] = {doc->CreatePage(), doc->CreatePage(), doc->CreatePage()};
    for (int i = 0; i < 3; ++i) {
        // The registry is searched by object number and returns the general semantic type. The
        // cast gives null for an object of another kind, which the assertion catches.
        PDF::CPage_new* p =
            dynamic_cast<PDF::CPage_new*>(doc->FindSemanticObject(pages[i].GetObject()->GetObjNumber()));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetPageNumber(), i + 1);
    }
    // The pages already carry the numbers 1 to 3, but the document's count follows the tree and
    // rises only with AppendPage.
    EXPECT_EQ(doc->GetPageCount(), 0) << "not yet in the tree";
    for (PDF::CPage& page : pages)
        EXPECT_TRUE(doc->AppendPage(page));
    EXPECT_EQ(doc->GetPageCount(), 3);
    doc.Finish();
}

TEST(Page, TransparencyScan) {
    struct SCase {
        const char* m_szResources;
        bool m_bExpected;
    } cases[] = {
        {"<< /ExtGState << /G << /BM [/Multiply] >> >> >>", true},
        {"<< /ExtGState << /G << /BM [/Normal] /CA 1.0 /ca 1 >> >> >>", false},
        {"<< /ExtGState << /G << /BM /Compatible >> >> >>", false},
        {"<< /ExtGState << /G << /ca 0.5 >> >> >>", true},
        {"<< /ExtGState << /G << /SMask << /S /Luminosity >> >> >> >>", true},
        {"<< /ExtGState << /G << /SMask /None >> >> >>", false},
        // Form 4 refers to itself through its resources: examined once, false inside.
        {"<< /XObject << /X 4 0 R >> >>", false},
        // Form 5 holds an image with an 8-bit soft mask of other values than 0 and 255.
        {"<< /XObject << /X 5 0 R >> >>", true},
        // An 8-bit mask of only 0 and 255, and a JPX image with SMaskInData.
        {"<< /XObject << /I 8 0 R >> >>", false},
        {"<< /XObject << /I 9 0 R >> >>", true},
    };
    for (const SCase& c : cases) {
        // The streams become objects 4 to 10: two forms, an image with mask 7, that mask, two
        // images that share mask 10, and mask 10 itself. As the images 8 and 9 use the same mask
        // of 0 and 255, only SMaskInData makes the second one transparent.
        SOpened doc(
            OnePage("", std::string("/Resources ") + c.m_szResources,
                    {Stream("/Type /XObject /Subtype /Form /Resources << /XObject << /Me 4 0 R >> >>", ""),
                     Stream("/Subtype /Form /Resources << /XObject << /I 6 0 R >> >>", ""),
                     Stream("/Subtype /Image /SMask 7 0 R", ""),
                     Stream("/BitsPerComponent 8", std::string("\x00\x80\xFF", 3)),
                     Stream("/Subtype /Image /SMask 10 0 R", ""),
                     Stream("/Subtype /Image /Filter [/JPXDecode] /SMaskInData 1 /SMask 10 0 R", ""),
                     Stream("/BitsPerComponent 8", std::string("\x00\xFF\xFF\x00", 4))}));
        ASSERT_TRUE(doc.m_bOpened);
        // An ExtGState counts when its blend mode is other than Normal or Compatible, its CA or ca
        // is below 1, or its SMask is a dictionary. A form or an image counts through what it
        // leads to.
        EXPECT_EQ(doc->GetPage(1).UsesTransparency(), c.m_bExpected) << c.m_szResources;
    }
}

TEST(Page, TransparencyScanOfAnnotationsAndDeepForms) {
    SOpened annotated(OnePage("", "/Annots [<< /Subtype /Highlight >>]"));
    ASSERT_TRUE(annotated.m_bOpened);
    // A highlight counts as transparent by its Subtype alone, without a CA entry.
    EXPECT_TRUE(annotated->GetPage(1).UsesTransparency());
    SOpened faded(OnePage("", "/Annots [<< /Subtype /Text /CA 0.5 >> << /Subtype /Text /CA 1 >>]"));
    EXPECT_TRUE(faded->GetPage(1).UsesTransparency());
    // CA 0.5 makes the Text annotation above count, but not a Square. The scan judges CA by the
    // annotation's Subtype, and this line holds it to that.
    SOpened opaque(OnePage("", "/Annots [<< /Subtype /Square /CA 0.5 >>]"));
    EXPECT_FALSE(opaque->GetPage(1).UsesTransparency());
    // A chain of 20000 forms ends without exhausting the stack.
    std::vector<std::string> forms;
    // Object 4 + i leads to object 5 + i, so the chain ends at object 20004, the only form with a
    // transparent state.
    for (int i = 0; i < 20000; ++i)
        forms.push_back(Stream(
            "/Subtype /Form /Resources << /XObject << /X " + std::to_string(5 + i) + " 0 R >> >>", ""));
    forms.push_back(Stream("/Subtype /Form /Resources << /ExtGState << /G << /ca 0.1 >> >> >>", ""));
    SOpened deep(OnePage("", "/Resources << /XObject << /X 4 0 R >> >>", forms));
    ASSERT_TRUE(deep.m_bOpened);
    EXPECT_FALSE(deep->GetPage(1).UsesTransparency()) << "beyond the depth limit nothing counts";
}

TEST(Page, SeparationColorant) {
    SOpened doc(OnePage("", "/SeparationInfo << /DeviceColorant /Cyan >>"));
    ASSERT_TRUE(doc.m_bOpened);
    PDF::CPage page = doc->GetPage(1);
    unsigned short buffer[8];
    // The pattern fills the whole buffer first, so a character written past the given size shows
    // as a changed element.
    for (unsigned short& u : buffer)
        u = 0xAAAA;
    // The size counts the terminator: size 3 gives two characters, nothing written beyond.
    EXPECT_TRUE(page.GetSeparationColorant(buffer, 3));
    EXPECT_EQ(buffer[0], 'C');
    EXPECT_EQ(buffer[1], 'y');
    EXPECT_EQ(buffer[2], 0);
    EXPECT_EQ(buffer[3], 0xAAAA);
    // With room for eight, all of "Cyan" fits: 'n' overwrites the pattern at index 3 and the
    // terminator follows at index 4.
    EXPECT_TRUE(page.GetSeparationColorant(buffer, 8));
    EXPECT_EQ(buffer[3], 'n');
    EXPECT_EQ(buffer[4], 0);
    EXPECT_FALSE(page.GetSeparationColorant(nullptr, 3));
    EXPECT_FALSE(page.GetSeparationColorant(buffer, 0));
    // A page without SeparationInfo has no colorant to report and answers false, even with a
    // usable buffer.
    SOpened plain(OnePage("", ""));
    EXPECT_FALSE(plain->GetPage(1).GetSeparationColorant(buffer, 3));
}

} // namespace
