// The non-recursive traverser and copier and the schema-driven document copier over small files
// made here: visits and copies once per object, cycles, the type each object is copied under
// (queued untyped then reached typed, first type wins, untyped below an unknown key, kinds that
// do not match), shared stream data, the page copies prepared in advance left to the page copy,
// long reference chains and deep trees on a small stack, and direct nesting beyond the limit.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "pdf/objects/array.h"
#include "pdf/objects/values.h"
#include "schema/nonreccopier.h"
#include "schema/schema.h"
#include "tests/base/trace_capture.h"
#include "tests/common/stack_thread.h"
#include "tests/pdf/document/document_test_util.h"

namespace {


// The traverser, counting the visits of each object's content.
class CNonRecCountingTraverser : public PDF::CObjectTraverserNonRec {
public:
    std::map<int, int> m_visits;
    PDF::CObjectPtr TraverseIndirectObject(PDF::CObject* pObject) override {
        ++m_visits[pObject->GetObjNumber()];
        return PDF::CObjectTraverserNonRec::TraverseIndirectObject(pObject);
    }
};

TEST(NonRecTraverser, VisitsEachObjectOnceThroughCyclesAndRepeats) {
    // 1 refers to 3 four times; 3 and 4 refer to each other; 5 is reached from 4 only.
    doctest::SOpened in(doctest::MakePdf({"<< /Type /Catalog /Pages 2 0 R /A [3 0 R 3 0 R] /B 3 0 R /C << /D 3 0 R >> >>",
                        "<< /Type /Pages /Kids [] /Count 0 >>", "<< /Next 4 0 R >>", "<< /Prev 3 0 R /X 5 0 R >>",
                        "[1 2 3]"}));
    ASSERT_TRUE(in.m_bOpened);
    CNonRecCountingTraverser traverser;
    PDF::CObjectPtr pCatalog = in->GetFile()->GetObject(1, 0);
    EXPECT_EQ(traverser.Traverse(pCatalog.Get()).Get(), pCatalog.Get());
    EXPECT_EQ(traverser.m_visits, (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}));
    // Null and scalars answer themselves.
    EXPECT_TRUE(traverser.Traverse(nullptr).IsNull());
    PDF::CObjectPtr pInteger = new PDF::CIntegerObject(7);
    EXPECT_EQ(traverser.Traverse(pInteger.Get()).Get(), pInteger.Get());
}

// An input in memory and an output written into memory, with the files registered.
struct SNonRecFiles {
    doctest::SOpened m_in;
    doctest::SCreated m_out;
    explicit SNonRecFiles(const std::string& pdf) : m_in(pdf) {}
    PDF::CFileImpl* Source() { return m_in->GetFile(); }
    PDF::CFileImpl* Target() { return m_out->GetFile(); }
};

TEST(NonRecCopier, CycleCopiesOnceAndStreamDataIsShared) {
    // The page 3 and its annotation 4 name each other; 5 is a stream.
    SNonRecFiles f(doctest::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                            "<< /Type /Page /Parent 2 0 R /Annots [4 0 R] /Contents 5 0 R >>",
                            "<< /Type /Annot /Subtype /Text /P 3 0 R /Rect [0 0 1 1] >>",
                            "<< /Length 4 >>\nstream\nq Q \nendstream"}));
    ASSERT_TRUE(f.m_in.m_bOpened);
    ASSERT_TRUE(f.m_out.m_bCreated);
    PDF::CObjectCopierNonRec copier(f.Source(), f.Target());
    copier.SetFlush(false);
    PDF::CObjectPtr pAnnot = f.Source()->GetObject(4, 0);
    PDF::CObjectPtr pAnnotCopy = copier.Traverse(pAnnot.Get());
    ASSERT_FALSE(pAnnotCopy.IsNull());
    EXPECT_EQ(pAnnotCopy->GetFile(), f.Target());
    EXPECT_FALSE(pAnnotCopy->IsLocked());
    PDF::CObjectPtr pPageCopy = pAnnotCopy["P"];
    ASSERT_FALSE(pPageCopy.IsNull());
    EXPECT_EQ(pPageCopy->GetFile(), f.Target());
    EXPECT_EQ(pPageCopy["Annots"][0].Get(), pAnnotCopy.Get());
    // One copy per source object: the copy maps know each.
    for (int n = 2; n <= 5; ++n)
        EXPECT_FALSE(f.Target()->GetCopiedObject(f.Source(), n).IsNull()) << n;
    EXPECT_EQ(f.Target()->GetCopiedObject(f.Source(), 4).Get(), pAnnotCopy.Get());
    // A second walk copies nothing again.
    EXPECT_EQ(copier.Traverse(pAnnot.Get()).Get(), pAnnotCopy.Get());
    // The stream's dictionary is new, its data the source's.
    PDF::CObjectPtr pStream = f.Source()->GetObject(5, 0);
    PDF::CObjectPtr pStreamCopy = pPageCopy["Contents"];
    ASSERT_FALSE(pStreamCopy.IsNull());
    EXPECT_NE(pStreamCopy->GetValueObject().Get(), pStream->GetValueObject().Get());
    EXPECT_EQ(pStreamCopy->GetStreamObject().Get(), pStream->GetStreamObject().Get());
    EXPECT_FALSE(pStreamCopy->GetStreamObject().IsNull());
}

TEST(NonRecCopier, WithoutRegisteredFilesReferencesGiveNull) {
    SNonRecFiles f(doctest::MakePdf({"<< /Type /Catalog /Pages 2 0 R /X [3 0 R 1] >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                            "<< /A 1 >>"}));
    PDF::CObjectCopierNonRec copier;
    EXPECT_FALSE(copier.SetFiles(nullptr, f.Target()));
    PDF::CObjectPtr pArray = f.Source()->GetObject(1, 0)["X"];
    PDF::CObjectPtr pCopy = copier.Traverse(pArray.Get());
    ASSERT_FALSE(pCopy.IsNull());
    ASSERT_EQ(pCopy->GetSize(), 2);
    EXPECT_TRUE(pCopy[0].IsNull());
    EXPECT_EQ(pCopy[1]->GetIntegerValue(), 1);
}

TEST(NonRecCopier, DirectNestingBeyondTheLimitIsDroppedWithItsTrace) {
    const int kDepth = PDF::CObjectTraverser::kMaxDepth + 500;
    PDF::CObjectPtr pRoot = new PDF::CArrayObject();
    {
        PDF::CObjectPtr pLeaf = pRoot;
        for (int i = 0; i < kDepth; ++i) {
            PDF::CObjectPtr pNext = new PDF::CArrayObject();
            pLeaf->Add(pNext);
            pLeaf = pNext;
        }
    }
    pdfa_test::CTraceCapture trace;
    PDF::CObjectPtr pCopy;
    bool bExceeded = false;
    auto copy = [&] {
        PDF::CObjectCopierNonRec copier;
        pCopy = copier.Traverse(pRoot.Get());
        bExceeded = copier.IsDepthExceeded();
    };
    ASSERT_TRUE(stacktest::RunOnStack(stacktest::kStackScale * 16 * 1024 * 1024, copy));
    EXPECT_TRUE(bExceeded);
    EXPECT_TRUE(trace.Contains("Traverse: nesting too deep"));
    int nLevels = 0;
    for (PDF::CObjectPtr p = pCopy; !p.IsNull(); p = p->GetSize() > 0 ? (*p)[0] : PDF::CObjectPtr())
        ++nLevels;
    EXPECT_EQ(nLevels, PDF::CObjectTraverser::kMaxDepth);
}

// The schema-driven copier, recording the type each object's content is copied under.
class CNonRecTypeRecorder : public PDF::CContextDocumentCopierNonRec {
public:
    explicit CNonRecTypeRecorder(BSE::IErrorContext* pContext) : PDF::CContextDocumentCopierNonRec(pContext) {}
    std::map<int, std::vector<std::string>> m_types;
    PDF::CObjectPtr TraverseIndirectObject(PDF::CObject* pObject) override {
        m_types[pObject->GetObjNumber()].push_back(CTX::GetTypeName(GetCurrentType()));
        return PDF::CContextDocumentCopierNonRec::TraverseIndirectObject(pObject);
    }
};

// A copier between an input in memory and an output created in memory.
struct SNonRecContextCopy {
    doctest::CCodeRecorder m_recorder;
    CNonRecTypeRecorder m_copier{&m_recorder};
    BSE::CObjectPtr<BSE::CMemoryStream> m_pInput;
    BSE::CObjectPtr<BSE::CMemoryStream> m_pOutput{new BSE::CMemoryStream()};
    bool m_bReady = false;

    explicit SNonRecContextCopy(const std::string& pdf) {
        m_pInput = doctest::MemoryOf(pdf);
        m_bReady = m_copier.OpenInput(m_pInput, PDF::CString());
    }
    bool Create() {
        if (!m_copier.GetOutput()->Create(m_pOutput, PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr,
                                          PDF::CString(), true, false))
            return false;
        return m_copier.RegisterFiles();
    }
    std::string Bytes() {
        std::string s(static_cast<size_t>(m_pOutput->GetLength()), '\0');
        m_pOutput->Reset();
        if (!s.empty())
            m_pOutput->Read(reinterpret_cast<unsigned char*>(s.data()), s.size());
        return s;
    }
};

TEST(ContextCopier, TypeOfEachCopiedObject) {
    // Object 3 is an annotation, 4 a plain dictionary; the walks start at the direct value of
    // object 5's entry V, under the type given.
    const std::string kAnnot = "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>";
    const CTX::IContext* pPage = CTX::CUnique<CTX::CPage>::GetInstance();
    const CTX::IContext* pAnnotArray = CTX::CUnique<CTX::CAnnotArray>::GetInstance();
    const struct {
        const char* m_szValue;
        bool m_bPageType; // else the annotation array's type
        const char* m_szExpected; // the type of 3: "annot" for the annotation's, "thumb", "-"
    } kCases[] = {
        // Queued untyped first, then reached typed before it is copied: once, with the type.
        {"<< /Foo 3 0 R /Annots [3 0 R] >>", true, "annot"},
        // The first type that reaches an object wins.
        {"<< /Annots [3 0 R] /Thumb 3 0 R >>", true, "annot"},
        {"<< /Thumb 3 0 R /Annots [3 0 R] >>", true, "thumb"},
        // A key the type does not know: everything below it is untyped.
        {"<< /Foo << /Annots [3 0 R] >> >>", true, "-"},
        // Entries of a dictionary copied under an array type are untyped.
        {"<< /Annots [3 0 R] >>", false, "-"},
    };
    for (const auto& c : kCases) {
        SNonRecContextCopy copy(doctest::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                                   kAnnot, "<< /X 1 >>", std::string("<< /V ") + c.m_szValue + " >>"}));
        ASSERT_TRUE(copy.m_bReady);
        ASSERT_TRUE(copy.Create());
        PDF::CObjectPtr pAnnot = copy.m_copier.GetInputFile()->GetObject(3, 0);
        const std::string annot = CTX::GetTypeName(pAnnotArray == nullptr ? nullptr
                                                                            : dynamic_cast<const CTX::CArray*>(pAnnotArray)
                                                                                  ->GetFieldType(0, pAnnot.Get()));
        const std::string thumb = CTX::GetTypeName(dynamic_cast<const CTX::CDict*>(pPage)->GetFieldType("Thumb", pAnnot.Get()));
        ASSERT_NE(annot, "-");
        ASSERT_NE(thumb, "-");
        const std::string expected = std::string(c.m_szExpected) == "annot"   ? annot
                                     : std::string(c.m_szExpected) == "thumb" ? thumb
                                                                              : "-";
        PDF::CObjectPtr pValue = copy.m_copier.GetInputFile()->GetObject(5, 0)["V"];
        PDF::CObjectPtr pCopy = copy.m_copier.TraverseInContext(pValue.Get(), c.m_bPageType ? pPage : pAnnotArray);
        ASSERT_FALSE(pCopy.IsNull()) << c.m_szValue;
        EXPECT_EQ(copy.m_copier.m_types[3], std::vector<std::string>{expected}) << c.m_szValue;
        EXPECT_EQ(copy.m_copier.GetCurrentType(), nullptr);
        // Reached again typed after it was copied: not copied again.
        PDF::CObjectPtr pAgain = copy.m_copier.GetInputFile()->GetObject(5, 0)["V"];
        copy.m_copier.TraverseInContext(pAgain.Get(), pPage);
        EXPECT_EQ(copy.m_copier.m_types[3].size(), 1u) << c.m_szValue;
    }
}

// Catalog 1, Pages 2 with the box and resources the pages inherit, pages 3 .. 5 with text, a
// text annotation whose P is its page, and links to later pages (a Dest, a GoTo action).
std::string NonRecPagesWithAnnotations() {
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 300] /Resources 6 0 R >>"};
    for (int i = 0; i < 3; ++i) {
        const int nPage = 3 + i;
        const int nText = 8 + 3 * i;
        std::string annots = std::to_string(nText) + " 0 R";
        if (i < 2)
            annots += " " + std::to_string(nText + 1) + " 0 R";
        bodies.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(17 + i) + " 0 R /Annots [" +
                         annots + "] >>");
        (void)nPage;
    }
    bodies.push_back("<< /Font << /F1 7 0 R >> >>");
    bodies.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < 3; ++i) {
        const int nPage = 3 + i;
        bodies.push_back("<< /Type /Annot /Subtype /Text /Rect [10 10 20 20] /P " + std::to_string(nPage) +
                         " 0 R /Contents (note) >>");
        if (i == 0)
            bodies.push_back("<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /P 3 0 R /Dest [5 0 R /XYZ 0 0 0] >>");
        else
            bodies.push_back("<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /P 4 0 R /A << /S /GoTo /D [5 0 R "
                             "/Fit] >> >>");
        bodies.push_back("<< /Z " + std::to_string(i) + " >>");
    }
    for (int i = 0; i < 3; ++i) {
        const std::string text = "BT /F1 12 Tf 20 100 Td (Page " + std::to_string(i + 1) + ") Tj ET";
        bodies.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
    }
    return doctest::MakePdf(bodies);
}

// The values of all objects of a file (by the trailer's Size) with the given Type.
std::vector<PDF::CObjectPtr> NonRecObjectsOfType(PDF::CFileImpl* pFile, const char* szType) {
    std::vector<PDF::CObjectPtr> objects;
    PDF::CObjectPtr pSize = pFile->GetTrailer()["Size"];
    const int nSize = pSize.IsNull() ? 0 : static_cast<int>(pSize->GetIntegerValue());
    for (int n = 1; n < nSize; ++n) {
        PDF::CObjectPtr p = pFile->GetObject(n, 0);
        if (p.IsNull() || !p->IsDictionary())
            continue;
        PDF::CObjectPtr pType = p["Type"];
        if (!pType.IsNull() && pType->GetName() != nullptr && std::string(pType->GetName()) == szType)
            objects.push_back(p);
    }
    return objects;
}

TEST(ContextCopier, PageCopiesPreparedInAdvanceAreLeftToThePageCopy) {
    SNonRecContextCopy copy(NonRecPagesWithAnnotations());
    ASSERT_TRUE(copy.m_bReady);
    ASSERT_TRUE(copy.m_copier.Copy(copy.m_pOutput, PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr));
    // No page is copied as a plain object: its content is filled by the page copy only.
    for (int n = 3; n <= 5; ++n)
        EXPECT_TRUE(copy.m_copier.m_types[n].empty()) << n;
    doctest::SOpened out(copy.Bytes());
    ASSERT_TRUE(out.m_bOpened);
    ASSERT_EQ(out->GetPageCount(), 3);
    std::vector<int> pages;
    for (int i = 1; i <= 3; ++i)
        pages.push_back(out->GetPageTree()->GetPage(i)->GetObjNumber());
    for (int i = 1; i <= 3; ++i) {
        PDF::CObjectPtr pPage = out->GetPageTree()->GetPage(i);
        PDF::CObjectPtr pBox = pPage["MediaBox"];
        ASSERT_FALSE(pBox.IsNull()) << i;
        EXPECT_EQ(pBox->GetSize(), 4);
        EXPECT_EQ(pBox[3]->GetIntegerValue(), 300);
        EXPECT_EQ(std::string(pPage["Resources"]["Font"]["F1"]["BaseFont"]->GetName()), "Helvetica");
        PDF::CObjectPtr pContents = pPage["Contents"];
        ASSERT_FALSE(pContents.IsNull()) << i;
        PDF::CObjectPtr pAnnots = pPage["Annots"];
        ASSERT_FALSE(pAnnots.IsNull()) << i;
        EXPECT_EQ(pAnnots->GetSize(), i < 3 ? 2 : 1);
        // The note's P is the page itself, the links go to the copy of the last page.
        EXPECT_EQ(pAnnots[0]["P"]->GetObjNumber(), pages[i - 1]) << i;
        if (i == 1) {
            EXPECT_EQ(pAnnots[1]["Dest"][0]->GetObjNumber(), pages[2]);
        } else if (i == 2) {
            EXPECT_EQ(pAnnots[1]["A"]["D"][0]->GetObjNumber(), pages[2]);
        }
    }
    // One page tree: every Pages node and every page of the file is the tree's.
    const std::vector<PDF::CObjectPtr> nodes = NonRecObjectsOfType(out->GetFile(), "Pages");
    const std::vector<PDF::CObjectPtr> leaves = NonRecObjectsOfType(out->GetFile(), "Page");
    EXPECT_EQ(leaves.size(), 3u);
    PDF::CObjectPtr pRoot = out->GetFile()->GetRoot()["Pages"];
    for (const PDF::CObjectPtr& p : nodes)
        EXPECT_TRUE(p->GetObjNumber() == pRoot->GetObjNumber() || !p["Parent"].IsNull()) << p->GetObjNumber();
    for (const PDF::CObjectPtr& p : leaves)
        EXPECT_EQ(p["Parent"]->GetObjNumber(), pRoot->GetObjNumber());
    EXPECT_EQ(nodes.size(), 1u);
}

TEST(ContextCopier, BeadsThroughTheEntryVisitMatchTheThreadsOfTheCatalog) {
    // Thread 5 of two beads 6 and 7, on pages 3 and 4.
    SNonRecContextCopy copy(doctest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R /Threads [5 0 R] >>",
         "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 100 100] >>",
         "<< /Type /Page /Parent 2 0 R /B [6 0 R] >>", "<< /Type /Page /Parent 2 0 R /B [7 0 R] >>",
         "<< /Type /Thread /F 6 0 R /I << /Title (T) >> >>",
         "<< /Type /Bead /T 5 0 R /N 7 0 R /V 7 0 R /P 3 0 R /R [0 0 10 10] >>",
         "<< /Type /Bead /T 5 0 R /N 6 0 R /V 6 0 R /P 4 0 R /R [0 0 10 10] >>"}));
    ASSERT_TRUE(copy.m_bReady);
    ASSERT_TRUE(copy.m_copier.Copy(copy.m_pOutput, PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr));
    doctest::SOpened out(copy.Bytes());
    ASSERT_TRUE(out.m_bOpened);
    PDF::CObjectPtr p1 = out->GetPageTree()->GetPage(1);
    PDF::CObjectPtr p2 = out->GetPageTree()->GetPage(2);
    PDF::CObjectPtr pThread = out->GetFile()->GetRoot()["Threads"][0];
    ASSERT_FALSE(pThread.IsNull());
    PDF::CObjectPtr pFirst = pThread["F"];
    PDF::CObjectPtr pSecond = pFirst["N"];
    ASSERT_FALSE(pSecond.IsNull());
    EXPECT_EQ(pFirst->GetObjNumber(), p1["B"][0]->GetObjNumber());
    EXPECT_EQ(pSecond->GetObjNumber(), p2["B"][0]->GetObjNumber());
    EXPECT_EQ(pSecond["N"]->GetObjNumber(), pFirst->GetObjNumber());
    EXPECT_EQ(pFirst["V"]->GetObjNumber(), pSecond->GetObjNumber());
    EXPECT_EQ(pFirst["T"]->GetObjNumber(), pThread->GetObjNumber());
    EXPECT_EQ(pFirst["P"]->GetObjNumber(), p1->GetObjNumber());
    EXPECT_EQ(pSecond["P"]->GetObjNumber(), p2->GetObjNumber());
}

// Catalog 1 with an OpenAction chain of nActions actions linked by Next, a Dests name tree
// nLevels deep, and page 3 whose annotation 4 names it as P.
std::string NonRecDeepDocument(int nActions, int nLevels) {
    const int nFirstAction = 6;
    const int nFirstNode = nFirstAction + nActions;
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R /OpenAction " + std::to_string(nFirstAction) +
            " 0 R /Names << /Dests " + std::to_string(nFirstNode) + " 0 R >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 100 100] >>",
        "<< /Type /Page /Parent 2 0 R /Annots [4 0 R] /Contents 5 0 R >>",
        "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /P 3 0 R >>",
        "<< /Length 0 >>\nstream\n\nendstream"};
    bodies.reserve(static_cast<size_t>(nFirstNode + nLevels));
    for (int i = 0; i < nActions; ++i) {
        std::string s = "<< /S /Named /N /NextPage";
        if (i + 1 < nActions)
            s += " /Next " + std::to_string(nFirstAction + i + 1) + " 0 R";
        bodies.push_back(s + " >>");
    }
    for (int i = 0; i < nLevels; ++i) {
        if (i + 1 < nLevels)
            bodies.push_back("<< /Kids [" + std::to_string(nFirstNode + i + 1) + " 0 R] >>");
        else
            bodies.push_back("<< /Names [(leaf) [3 0 R /Fit]] >>");
    }
    return doctest::MakePdf(bodies);
}

TEST(ContextCopier, LongChainsDeepTreesAndCyclesCopyOnASmallStack) {
    const int kActions = 100000;
    const int kLevels = 10000;
    SNonRecContextCopy copy(NonRecDeepDocument(kActions, kLevels));
    ASSERT_TRUE(copy.m_bReady);
    bool bCopied = false;
    auto run = [&] {
        bCopied = copy.m_copier.Copy(copy.m_pOutput, PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr);
    };
    ASSERT_TRUE(stacktest::RunOnStack(stacktest::kStackScale * 256 * 1024, run));
    ASSERT_TRUE(bCopied);
    // Each source object's content copied once.
    for (const auto& [n, types] : copy.m_copier.m_types)
        ASSERT_EQ(types.size(), 1u) << n;
    doctest::SOpened out(copy.Bytes());
    ASSERT_TRUE(out.m_bOpened);
    PDF::CObjectPtr pCatalog = out->GetFile()->GetRoot();
    std::set<int> actions;
    for (PDF::CObjectPtr p = pCatalog["OpenAction"]; !p.IsNull(); p = p["Next"]) {
        ASSERT_TRUE(p->IsIndirect());
        ASSERT_TRUE(actions.insert(p->GetObjNumber()).second);
        ASSERT_LE(actions.size(), static_cast<size_t>(kActions));
    }
    EXPECT_EQ(actions.size(), static_cast<size_t>(kActions));
    int nDepth = 0;
    PDF::CObjectPtr pNode = pCatalog["Names"]["Dests"];
    while (!pNode.IsNull() && !pNode["Kids"].IsNull()) {
        pNode = pNode["Kids"][0];
        ++nDepth;
    }
    EXPECT_EQ(nDepth, kLevels - 1);
    ASSERT_FALSE(pNode.IsNull());
    PDF::CObjectPtr pPage = out->GetPageTree()->GetPage(1);
    EXPECT_EQ(pNode["Names"][1][0]->GetObjNumber(), pPage->GetObjNumber());
    EXPECT_EQ(pPage["Annots"][0]["P"]->GetObjNumber(), pPage->GetObjNumber());
    // No object copied twice: the copy holds the input's objects and a few of its own.
    PDF::CObjectPtr pInSize = copy.m_copier.GetInputFile()->GetTrailer()["Size"];
    PDF::CObjectPtr pOutSize = out->GetFile()->GetTrailer()["Size"];
    EXPECT_LE(pOutSize->GetIntegerValue(), pInSize->GetIntegerValue() + 8);
}

} // namespace
