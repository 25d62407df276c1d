// Editor pages over PDF pages: the page-content hook and pages the document does not have.
// The round trip over real pages needs the document model's hook: tests/docmodel has it.
#include <gtest/gtest.h>

#include "../document/document_test_util.h"
#include "edit_doubles.h"

using namespace edittest;
using namespace PDF::Edit;

namespace {

// The references depend on the order of the strings: 2 0 R is the page tree and 3 0 R the single
// page. Moving an entry means renumbering them.
std::string OnePage() {
    return doctest::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"});
}

// Global because the hook is a plain function pointer and cannot carry a counter of its own.
int g_nAsked = 0;
CObjectPtr<DOC::IContentStream> TestFactory(PDF::CDocument&, const PDF::CPage&, BSE::IErrorContext*) {
    ++g_nAsked;
    return CObjectPtr<DOC::IContentStream>(new CMemoryContent([] {
        std::vector<DOC::COperator> ops;
        ops.push_back(Image());
        return ops;
    }));
}

TEST(EditorPage, PagesWithoutTheContentHook) {
    // The hook is shared by the whole process, so this test needs every other one to have removed
    // its own.
    ASSERT_EQ(GetPageContentFactory(), nullptr);
    doctest::SOpened doc(OnePage());
    ASSERT_TRUE(doc.m_bOpened);
    // Page 1 exists, while 0 and 5 do not. All three give a page object without content rather
    // than null.
    for (int n : {1, 0, 5}) {
        SCOPED_TRACE(n);
        CObjectPtr<CEditorPage> page = CEditorPage::Create(*doc.m_pDocument, nullptr, true, n);
        ASSERT_TRUE(page);
        EXPECT_FALSE(page->HasContent());
        EXPECT_EQ(page->GetCount(), 0);
        EXPECT_FALSE(page->Save());
    }
}

TEST(EditorPage, InstalledHookGivesThePageContent) {
    doctest::SOpened doc(OnePage());
    ASSERT_TRUE(doc.m_bOpened);
    SetPageContentFactory(&TestFactory);
    g_nAsked = 0;
    CObjectPtr<CEditorPage> page = CEditorPage::Create(*doc.m_pDocument, nullptr, true, 1);
    CObjectPtr<CEditorPage> missing = CEditorPage::Create(*doc.m_pDocument, nullptr, true, 2);
    // Removed before the first assertion that can end the test early, so later tests do not
    // inherit it. The page keeps its content, which shows that Create had already asked the hook.
    SetPageContentFactory(nullptr);
    EXPECT_EQ(g_nAsked, 1); // never for a page the document does not have
    EXPECT_FALSE(missing->HasContent());
    ASSERT_TRUE(page->HasContent());
    EXPECT_EQ(page->GetCount(), 1);
    EXPECT_TRUE(page->Save());
}

TEST(DocumentExtractor, OneContentPerPage) {
    class CPage : public CMemoryContent, public DOC::IPage {
    public:
        CPage() : CMemoryContent([] { return std::vector<DOC::COperator>(); }) {}
    };
    class CPages : public BSE::CObject, public DOC::IExtractor<CObjectPtr<DOC::IPage>> {
    public:
        void Reset() override { m_nPos = 0; }
        // A null page ends the walk after two.
        CObjectPtr<DOC::IPage> GetNext() override {
            return m_nPos < 2 ? CObjectPtr<DOC::IPage>(m_pages[m_nPos++]) : CObjectPtr<DOC::IPage>();
        }
        bool IsValid() const override { return true; }
        CObjectPtr<DOC::IPage> m_pages[2] = {new CPage, new CPage};
        int m_nPos = 0;
    };
    class CDocument : public BSE::CObject, public DOC::IDocument {
    public:
        CObjectPtr<DOC::IExtractor<CObjectPtr<DOC::IPage>>>
        CreatePageExtractor(BSE::IErrorContext*) override {
            return CObjectPtr<DOC::IExtractor<CObjectPtr<DOC::IPage>>>(new CPages);
        }
        bool IsValid() const override { return true; }
    };
    CObjectPtr<CDocument> doc(new CDocument);
    CObjectPtr<CExtractor> x(new CExtractor(nullptr));
    // Without a document there is nothing to walk, and the result is null.
    EXPECT_FALSE(x->GetNext());
    x->SetDocument(doc);
    x->Reset();
    int n = 0;
    // Counts the contents that really have a stream behind them, not just the steps of the walk.
    for (CObjectPtr<CContent> c = x->GetNext(); c; c = x->GetNext())
        n += c->GetContent() != nullptr;
    EXPECT_EQ(n, 2);
    x->SetDocument(nullptr);
    // Taking the document away returns the extractor to the state it had before one was set.
    EXPECT_FALSE(x->GetNext());
}

} // namespace
