// The content operator record: copies by kind (references counted once more, arrays copied),
// destruction by kind, and records whose payload was moved out.
#include <gtest/gtest.h>

#include "base/object.h"
#include "docmodel/interfaces/operator.h"

namespace {

class CThing : public BSE::CObject, public DOC::IPath {
public:
    BSE::CObjectPtr<DOC::IExtractor<BSE::CVertex>> CreateExtractor(BSE::IErrorContext*) override { return nullptr; }
    BSE::CObjectPtr<DOC::IGenerator<BSE::CVertex>> CreateGenerator(BSE::IErrorContext*) override { return nullptr; }
    bool GetBBox(BSE::CRect&) override { return false; }
};

TEST(Operator, CopiesAndFreesByKind) {
    BSE::CObjectPtr<CThing> path(new CThing);
    {
        auto* p = new DOC::CPathPayload(path);
        p->m_stroke.m_aDashes = {3, 1};
        p->m_stroke.m_pColorSpace = BSE::CObjectPtr<BSE::IObject>(path.Get());
        DOC::COperator a(DOC::COperator::ePath, p);
        EXPECT_EQ(path->GetRefCount(), 3);
        DOC::COperator b(a);
        EXPECT_EQ(path->GetRefCount(), 5) << "every reference counted once more";
        ASSERT_NE(b.GetPath(), nullptr);
        EXPECT_NE(b.GetPath(), a.GetPath());
        EXPECT_EQ(b.GetPath()->m_stroke.m_aDashes, (std::vector<double>{3, 1}));
        DOC::COperator c(std::move(a));
        EXPECT_EQ(a.m_nKind, 0);
        EXPECT_EQ(a.m_pPayload, nullptr);
    }
    EXPECT_EQ(path->GetRefCount(), 1) << "both payloads released";
    auto* m = new DOC::CMatrixPayload;
    m->m_ad[4] = 7;
    DOC::COperator t(DOC::COperator::eConcatMatrix, m);
    DOC::COperator u(t);
    EXPECT_EQ(u.GetMatrix()->m_ad[4], 7);
    EXPECT_EQ(sizeof(DOC::CMatrixPayload), 6 * sizeof(double)) << "six doubles and nothing else";
}

// Resources without a PDF object (paths) flush nothing and report no failure; the page and
// document operations of a later layer answer "not available".
TEST(Interfaces, DefaultsSayNotAvailable) {
    BSE::CObjectPtr<CThing> path(new CThing);
    EXPECT_TRUE(path->Flush());
    class CPage : public BSE::CObject, public DOC::IPage {
    public:
        BSE::CObjectPtr<DOC::IExtractor<DOC::COperator>> CreateExtractor(BSE::IErrorContext*) override { return nullptr; }
        BSE::CObjectPtr<DOC::IGenerator<DOC::COperator>> CreateGenerator(BSE::IErrorContext*) override { return nullptr; }
    };
    BSE::CObjectPtr<CPage> page(new CPage);
    EXPECT_FALSE(page->AppendToDocument());
    EXPECT_EQ(page->GetResourceContainer().Get(), nullptr);
    EXPECT_EQ(page->CreateResourceExtractor(nullptr).Get(), nullptr);
    BSE::CRect box(1, 2, 3, 4);
    EXPECT_FALSE(page->GetCropBox(box));
    page->GetMediaBox(box);
    EXPECT_EQ(box.x2, 0);
}

TEST(Operator, KindsWithoutPayloadFreeNothing) {
    int nDummy = 0;
    for (const int nKind : {0, 5, 9, 99}) {
        DOC::COperator op(DOC::COperator::eImage);
        op.m_nKind = nKind;
        op.m_pPayload = &nDummy; // not owned: the destructor must not free it
    }
    SUCCEED();
}

} // namespace
