// The outline model: loading (counts, loops, foreign parents, depth), editing and saving; and
// the corpus outlines against qpdf's JSON.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "../../common/corpus_files.h"
#include "../objects/tool_test_util.h"
#include "base/trace.h"
#include "document_test_util.h"
#include "pdf/document/outline.h"
#include "pdf/objects/values.h"
#include "../../base/trace_capture.h"

namespace {

using doctest::SCreated;
using doctest::SOpened;
using readertest::MakePdf;

// Traces of the test, with the number of times a text occurs.
struct CTraceFile : pdfa_test::CTraceCapture {
    // Counts matches in one snapshot of the trace. The text is matched as a plain substring, so
    // "Loop detected for object 5" would also match a trace about object 50; the tests that count
    // it keep their object numbers below 10.
    int Count(const std::string& what) const {
        const std::string text = Text();
        int n = 0;
        for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
            ++n;
        return n;
    }
};

// Narrows each UTF-16 unit to one char, so the result is meaningful for ASCII titles only. A null
// title pointer gives an empty string.
std::string Title(PDF::COutlineItem* p) {
    std::string s;
    for (const unsigned short* u = p->GetTitle().GetUnicode(); u != nullptr && *u != 0; ++u)
        s += static_cast<char>(*u);
    return s;
}

// The three fixed bodies are objects 1 to 3, so outlineObjects[i] becomes object 4 + i. Element 0
// must be the outline root, because the catalog points at 4 0 R, and the first item is object 5.
// References inside the strings passed in have to follow this numbering.
std::string PdfWithOutlines(const std::vector<std::string>& outlineObjects) {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
                                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"};
    bodies.insert(bodies.end(), outlineObjects.begin(), outlineObjects.end());
    return MakePdf(bodies);
}

TEST(Outlines, FirstWithoutCountLoadsOpenWithCountOne) {
    // Created before the document, so that traces written while it opens and loads are captured
    // too.
    CTraceFile trace;
    SOpened doc(PdfWithOutlines({"<< /First 5 0 R /Last 5 0 R >>", "<< /Title (A) /Parent 4 0 R >>"}));
    ASSERT_TRUE(doc.m_bOpened);
    PDF::COutline* pRoot = doc->GetOutlines();
    ASSERT_NE(pRoot, nullptr);
    EXPECT_TRUE(pRoot->IsOpen());
    EXPECT_EQ(pRoot->GetCount(), 1);
    // The missing Count is reported once, yet the root still loads as open, with a count of 1 for
    // its single child.
    EXPECT_EQ(trace.Count("Outline has an invalid count."), 1);
    ASSERT_EQ(pRoot->GetChildren().size(), 1u);
    EXPECT_EQ(Title(pRoot->GetFirstChild()), "A");
    EXPECT_EQ(pRoot->GetFirstChild()->GetParent(), pRoot);
}

TEST(Outlines, NegativeCountLoadsClosed) {
    // The root holds one item A (object 5), and A holds the chain 6, 7, 8. Count -3 means closed,
    // with three items that would show if A were opened.
    SOpened doc(PdfWithOutlines({"<< /First 5 0 R /Last 5 0 R /Count 1 >>",
                                 "<< /Title (A) /Parent 4 0 R /First 6 0 R /Last 8 0 R /Count -3 >>",
                                 "<< /Title (a1) /Parent 5 0 R /Next 7 0 R >>",
                                 "<< /Title (a2) /Parent 5 0 R /Prev 6 0 R /Next 8 0 R >>",
                                 "<< /Title (a3) /Parent 5 0 R /Prev 7 0 R >>"}));
    ASSERT_TRUE(doc.m_bOpened);
    PDF::COutlineItem* pA = doc->GetOutlines()->GetFirstChild();
    ASSERT_NE(pA, nullptr);
    EXPECT_FALSE(pA->IsOpen());
    // Must stay ahead of the GetChildren() call below, since the value checked here is the one
    // taken from the file's Count entry. Afterwards the same -3 has to come out of the three
    // loaded children.
    EXPECT_EQ(pA->GetCount(), -3); // before the children are read
    ASSERT_EQ(pA->GetChildren().size(), 3u);
    EXPECT_EQ(pA->GetCount(), -3); // computed
    EXPECT_EQ(Title(pA->GetChildren()[2].Get()), "a3");
    // A closed item counts for itself only: A adds 1 and its three children add nothing.
    EXPECT_EQ(doc->GetOutlines()->GetCount(), 1);
}

TEST(Outlines, SiblingLoopAndAncestorLoopEndWithTrace) {
    CTraceFile trace;
    // 5 -> 6 -> 5 among siblings; 6's First leads back to 6 itself.
    SOpened doc(PdfWithOutlines({"<< /First 5 0 R /Last 6 0 R /Count 2 >>",
                                 "<< /Title (A) /Parent 4 0 R /Next 6 0 R >>",
                                 "<< /Title (B) /Parent 4 0 R /Next 5 0 R /First 6 0 R /Count 1 >>"}));
    ASSERT_TRUE(doc.m_bOpened);
    const auto& children = doc->GetOutlines()->GetChildren();
    ASSERT_EQ(children.size(), 2u);
    // The chain runs 5, 6 and then back to 5. The second visit to 5 ends the list, so both items
    // are kept and one loop is traced.
    EXPECT_EQ(trace.Count("Loop detected for object 5"), 1);
    // Asking B for its children follows First to object 6, which is B itself. The trace for object
    // 6 is therefore checked after this call.
    EXPECT_TRUE(children[1]->GetChildren().empty());
    EXPECT_EQ(trace.Count("Loop detected for object 6"), 1);
}

TEST(Outlines, ItemUnderTwoParentsIsReadOnce) {
    CTraceFile trace;
    // Objects 5 and 6 both name object 7 as First and Last, while object 7 names 5 as its Parent.
    SOpened doc(PdfWithOutlines({"<< /First 5 0 R /Last 6 0 R /Count 2 >>",
                                 "<< /Title (A) /Parent 4 0 R /Next 6 0 R /First 7 0 R /Last 7 0 R /Count 1 >>",
                                 "<< /Title (B) /Parent 4 0 R /Prev 5 0 R /First 7 0 R /Last 7 0 R /Count 1 >>",
                                 "<< /Title (X) /Parent 5 0 R >>"}));
    ASSERT_TRUE(doc.m_bOpened);
    const auto& children = doc->GetOutlines()->GetChildren();
    ASSERT_EQ(children.size(), 2u);
    // A is asked before B. Object 7 then already belongs to A when B reaches it, so B stays empty
    // and the second visit is traced as a loop.
    EXPECT_EQ(children[0]->GetChildren().size(), 1u);
    EXPECT_TRUE(children[1]->GetChildren().empty());
    EXPECT_EQ(trace.Count("Loop detected for object 7"), 1);
}

TEST(Outlines, ParentThatIsNoOutlineIsNotTaken) {
    // The item's Parent names the page, which the document has registered as a page object.
    SOpened doc(PdfWithOutlines({"<< /First 5 0 R /Last 5 0 R /Count 1 >>", "<< /Title (A) /Parent 3 0 R >>"}));
    ASSERT_TRUE(doc.m_bOpened);
    // Has to run before GetOutlines(), so that object 3 is already known as a page when the item's
    // Parent entry leads to it.
    doc->GetPage(1);
    PDF::COutlineItem* pA = doc->GetOutlines()->GetFirstChild();
    ASSERT_NE(pA, nullptr);
    // The parent is the outline whose child list led to the item, not the object its Parent entry
    // names.
    EXPECT_EQ(pA->GetParent(), doc->GetOutlines());
}

TEST(Outlines, DepthIsCapped) {
    CTraceFile trace;
    std::vector<std::string> objects = {"<< /First 5 0 R /Last 5 0 R /Count 1 >>"};
    // Twenty levels more than the model accepts, so the chain in the file is certain to pass the
    // cap.
    const int n = PDF::kMaxOutlineDepth + 20;
    for (int i = 0; i < n; ++i) {
        // Builds one item per level. Item i is object 5 + i with object 4 + i as its parent, so
        // the first one hangs under the root, object 4. Each item but the last names the next
        // object as its only child.
        const int num = 5 + i;
        std::string o = "<< /Title (x) /Parent " + std::to_string(num - 1) + " 0 R";
        if (i + 1 < n)
            o += " /First " + std::to_string(num + 1) + " 0 R /Last " + std::to_string(num + 1) + " 0 R /Count 1";
        objects.push_back(o + " >>");
    }
    SOpened doc(PdfWithOutlines(objects));
    ASSERT_TRUE(doc.m_bOpened);
    int depth = 0;
    PDF::COutline* p = doc->GetOutlines();
    // Walks down one level per step. Both conditions matter at the cap: an item there may still
    // report children from its entries while its loaded list is empty, and GetFirstChild() must
    // not be followed then.
    while (p != nullptr && p->HasChildren() && !p->GetChildren().empty()) {
        p = p->GetFirstChild();
        ++depth;
    }
    EXPECT_EQ(depth, PDF::kMaxOutlineDepth);
    // Reading stops at the cap, so the levels below it bring no further traces.
    EXPECT_EQ(trace.Count("Outline nested too deeply."), 1);
}

TEST(Outlines, AppendFindRemove) {
    // This tree is built in memory and never attached to a document; linking, searching and
    // counting work without one.
    BSE::CObjectPtr<PDF::COutline> pRoot(new PDF::COutline());
    BSE::CObjectPtr<PDF::COutlineItem> a(new PDF::COutlineItem()), b(new PDF::COutlineItem()),
        c(new PDF::COutlineItem()), d(new PDF::COutlineItem());
    a->SetTitle(PDF::CString("same"));
    b->SetTitle(PDF::CString("same"));
    pRoot->AppendChild(a.Get());
    pRoot->AppendChild(b.Get());
    const unsigned short same[] = {'s', 'a', 'm', 'e', 0};
    // With two equal titles the search returns the later child, b, and not the first match.
    EXPECT_EQ(pRoot->FindChildByTitle(same), b.Get());
    pRoot->AppendChild(c.Get());
    // Removing a must clear its own parent and sibling links as well as move b to the front; the
    // checks below look at both sides.
    pRoot->RemoveChild(0);
    ASSERT_EQ(pRoot->GetChildren().size(), 2u);
    EXPECT_EQ(pRoot->GetFirstChild(), b.Get());
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(a->GetNextSibling(), nullptr);
    EXPECT_EQ(b->GetNextSibling(), c.Get());
    // Inserting at index 1 puts d between b and c, so two links change: b to d, and d to c.
    pRoot->InsertChild(1, d.Get());
    EXPECT_EQ(b->GetNextSibling(), d.Get());
    EXPECT_EQ(d->GetNextSibling(), c.Get());
    // For an item that is not a child, the result is the number of children, here 3, and not a
    // negative value. Callers have to compare it with the size of the list.
    EXPECT_EQ(pRoot->IndexOfChild(a.Get()), 3);
    EXPECT_EQ(pRoot->GetCount(), 3);
}

TEST(Outlines, SavedTreeHasCountsAndLinks) {
    SCreated doc;
    ASSERT_TRUE(doc.m_bCreated);
    ASSERT_TRUE(doc.AppendPages(1));
    BSE::CObjectPtr<PDF::COutline> pRoot(new PDF::COutline());
    BSE::CObjectPtr<PDF::COutlineItem> a(new PDF::COutlineItem()), b(new PDF::COutlineItem()),
        b1(new PDF::COutlineItem()), b2(new PDF::COutlineItem());
    a->SetTitle(PDF::CString("A"));
    b->SetTitle(PDF::CString("B"));
    b1->SetTitle(PDF::CString("B1"));
    b2->SetTitle(PDF::CString("B2"));
    pRoot->AppendChild(a.Get());
    pRoot->AppendChild(b.Get());
    b->AppendChild(b1.Get());
    b->AppendChild(b2.Get());
    // New items start open, so all descendants count: A, B, B1 and B2 make 4.
    EXPECT_EQ(pRoot->GetCount(), 4);
    // Closing B turns its count negative without losing the number, 2 to -2. The root drops B1 and
    // B2 and goes from 4 to 2.
    b->SetOpen(false);
    EXPECT_EQ(b->GetCount(), -2);
    EXPECT_EQ(pRoot->GetCount(), 2);
    // Save() writes the outline objects but does not enter them in the catalog. The AddEntry call
    // below does that, and it has to come before Finish() for the outline to be found in the
    // finished file.
    PDF::CObject* pObject = pRoot->Save(doc.m_pDocument.get());
    ASSERT_NE(pObject, nullptr);
    doc->GetCatalog()->AddEntry("Outlines", PDF::CObjectPtr(pObject));
    const std::string bytes = doc.Finish();

    SOpened back(bytes);
    ASSERT_TRUE(back.m_bOpened);
    // The raw dictionaries are checked first, without the outline model, so an error in saving
    // can't be hidden by a matching one in loading.
    PDF::CObjectPtr pOutlines = back->GetCatalog()["Outlines"];
    ASSERT_FALSE(pOutlines.IsNull());
    EXPECT_EQ(pOutlines["Count"]->GetIntegerValue(), 2);
    PDF::CObjectPtr pA = pOutlines["First"], pB = pOutlines["Last"];
    ASSERT_FALSE(pA.IsNull());
    ASSERT_FALSE(pB.IsNull());
    // Links are compared by object number, which shows that they lead to the same indirect object
    // and not to an equal copy.
    EXPECT_EQ(pA["Next"]->GetObjNumber(), pB->GetObjNumber());
    EXPECT_EQ(pB["Prev"]->GetObjNumber(), pA->GetObjNumber());
    // The ends of the sibling chain carry no entry at all: the first item has no Prev, the last no
    // Next.
    EXPECT_TRUE(pA["Prev"].IsNull());
    EXPECT_TRUE(pB["Next"].IsNull());
    EXPECT_EQ(pA["Parent"]->GetObjNumber(), pOutlines->GetObjNumber());
    EXPECT_EQ(pB["Parent"]->GetObjNumber(), pOutlines->GetObjNumber());
    // An item without children gets no Count, while the closed B keeps its negative one.
    EXPECT_TRUE(pA["Count"].IsNull());
    EXPECT_EQ(pB["Count"]->GetIntegerValue(), -2);
    EXPECT_EQ(pB["First"]["Title"]->GetStringValue(), PDF::CString("B1"));
    EXPECT_EQ(pB["First"]["Parent"]->GetObjNumber(), pB->GetObjNumber());

    // Loaded again through the model.
    PDF::COutline* pLoaded = back->GetOutlines();
    ASSERT_NE(pLoaded, nullptr);
    ASSERT_EQ(pLoaded->GetChildren().size(), 2u);
    EXPECT_EQ(Title(pLoaded->GetLastChild()), "B");
    EXPECT_FALSE(pLoaded->GetLastChild()->IsOpen());
    EXPECT_EQ(pLoaded->GetLastChild()->GetChildren().size(), 2u);
}

// Titles, nesting and open states of an outline as lines "depth open title".
void Flatten(PDF::COutline* p, int depth, std::vector<std::string>& out) {
    // Goes depth first and enters closed items too, so the lines list the whole tree. A closed B
    // with a child B1 at the top level gives "0 c B" and then "1 - B1".
    for (const auto& child : p->GetChildren()) {
        std::string t;
        const unsigned short* u = child->GetTitle().GetUnicode();
        // Writes one '?' for each non-ASCII UTF-16 unit. FlattenJson does the same per UTF-8
        // character, so titles are compared by length and ASCII content, not by which foreign
        // character they hold.
        for (; u != nullptr && *u != 0; ++u)
            t += *u < 0x80 ? static_cast<char>(*u) : '?';
        out.push_back(std::to_string(depth) + (child->HasChildren() ? (child->IsOpen() ? " o " : " c ") : " - ") + t);
        Flatten(child.Get(), depth + 1, out);
    }
}

// Produces the same line format as Flatten from qpdf's nested "kids" lists; a change to the format
// in one has to be made in the other.
void FlattenJson(const tooltest::SJson& list, int depth, std::vector<std::string>& out) {
    for (const tooltest::SJson& item : list.m_elements) {
        const tooltest::SJson* pTitle = item.Find("title");
        const tooltest::SJson* pKids = item.Find("kids");
        const tooltest::SJson* pOpen = item.Find("open");
        // Non-ASCII characters: one '?' per character (UTF-8 continuation bytes dropped).
        const std::string text = pTitle != nullptr ? pTitle->m_text : std::string();
        std::string title;
        for (size_t i = 0; i < text.size(); ++i) {
            // A byte of the form 10xxxxxx continues a character and is dropped. For the bytes C3
            // A9, C3 & C0 is C0 and gives '?', while A9 & C0 is 80 and gives nothing.
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c < 0x80)
                title += static_cast<char>(c);
            else if ((c & 0xC0) != 0x80)
                title += '?';
        }
        const bool bKids = pKids != nullptr && !pKids->m_elements.empty();
        // A missing "open" reads as closed. The value matters only for items with kids, as the
        // others print "-".
        const bool bOpen = pOpen != nullptr && pOpen->m_text == "true";
        out.push_back(std::to_string(depth) + (bKids ? (bOpen ? " o " : " c ") : " - ") + title);
        if (pKids != nullptr)
            FlattenJson(*pKids, depth + 1, out);
    }
}

TEST(Outlines, CorpusOutlinesAgreeWithQpdf) {
    if (tooltest::Shell("qpdf --version >/dev/null 2>&1").m_nExit != 0)
        GTEST_SKIP() << "qpdf is not installed";
    const std::vector<std::string> files =
        corpustest::CorpusFiles({"/corpus/samples", "/corpus/verapdf"}, true);
    int nCompared = 0;
    for (const std::string& path : files) {
        const tooltest::SRun r = tooltest::Shell("timeout 20 qpdf --json --json-key=outlines " + tooltest::Quoted(path) +
                                                 " 2>/dev/null");
        tooltest::SJson root;
        // qpdf exits with 3 when it succeeded with warnings, so that output is still used. Other
        // failures, the timeout among them, skip the file.
        if ((r.m_nExit != 0 && r.m_nExit != 3) || !tooltest::CJsonReader(r.m_out).Read(root))
            continue;
        const tooltest::SJson* pOutlines = root.Find("outlines");
        if (pOutlines == nullptr || pOutlines->m_elements.empty())
            continue;
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SOpened doc(bytes);
        // A file that the reader does not open is left out of the comparison and is not a failure
        // of this test.
        if (!doc.m_bOpened)
            continue;
        std::vector<std::string> expected, actual;
        FlattenJson(*pOutlines, 0, expected);
        PDF::COutline* pRoot = doc->GetOutlines();
        ASSERT_NE(pRoot, nullptr) << path;
        Flatten(pRoot, 0, actual);
        EXPECT_EQ(actual, expected) << path;
        ++nCompared;
    }
    // Every skip above is silent, so without this check the test would pass on an empty or wholly
    // skipped corpus.
    EXPECT_GT(nCompared, 0);
}

} // namespace
