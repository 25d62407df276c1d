// The walks over the page tree, the structure tree and name trees release the objects they
// loaded themselves, so that memory stays flat, and leave alone an object that someone else
// already held loaded: that one is not parsed again when the walk or a later reader reaches it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check_util.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/xreftable.h"

namespace {

// Pairs of objects of the same kind: the first of each pair is loaded and held before the
// walk, the second is first loaded by the walk.
struct SPair {
    const char* m_szKind;
    int m_nHeld;
    int m_nWalked;
};
const SPair kPairs[] = {{"page", 3, 4}, {"structure element", 7, 8}, {"name tree node", 10, 11}};

std::vector<PDF::CObjectPtr> g_held;
std::vector<bool> g_loadedAtEnd;

PDF::CObjectPtr TableObject(PDF::CDocument* pDocument, int n) {
    return pDocument->GetFile()->GetMainTable().GetObject(n, 0);
}

bool IsLoaded(PDF::CDocument* pDocument, int n) {
    PDF::CIndirectObject* p = pDocument->GetFile()->GetMainTable().GetHeldObject(n);
    return p != nullptr && p->IsLoaded();
}

class CHoldingValidator : public PDF::CValidator {
public:
    using PDF::CValidator::CValidator;
    bool OnFile(PDF::CFileImpl* pFile) override {
        for (const SPair& pair : kPairs) {
            PDF::CObjectPtr p = TableObject(GetDocument(), pair.m_nHeld);
            if (!p.IsNull() && p->Load())
                g_held.push_back(p);
        }
        return PDF::CValidator::OnFile(pFile);
    }
    bool OnEndValidation() override {
        g_loadedAtEnd.clear();
        for (const SPair& pair : kPairs) {
            g_loadedAtEnd.push_back(IsLoaded(GetDocument(), pair.m_nHeld));
            g_loadedAtEnd.push_back(IsLoaded(GetDocument(), pair.m_nWalked));
        }
        return PDF::CValidator::OnEndValidation();
    }
};

// Three pages (the page tree keeps the one it located last), a structure element on each of
// the first two, and a destination name tree of two leaves.
std::string Document() {
    return pdftest::BuildPdf({
        "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 6 0 R /MarkInfo << /Marked true >> /Names << /Dests 9 0 R >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Type /StructTreeRoot /K [7 0 R 8 0 R] >>",
        "<< /Type /StructElem /S /P /P 6 0 R /Pg 3 0 R >>",
        "<< /Type /StructElem /S /P /P 6 0 R /Pg 4 0 R >>",
        "<< /Kids [10 0 R 11 0 R] >>",
        "<< /Names [(a) [3 0 R /Fit]] /Limits [(a) (a)] >>",
        "<< /Names [(b) [4 0 R /Fit]] /Limits [(b) (b)] >>",
    });
}

TEST(HeldObjects, WalksReleaseOnlyWhatTheyLoaded) {
    g_held.clear();
    const checkutil::SResult r = checkutil::Check<CHoldingValidator>(Document(), PDF::kCompliancePDFA2b);
    ASSERT_TRUE(r.m_bValidated) << r.Codes();
    ASSERT_EQ(g_held.size(), std::size(kPairs));
    ASSERT_EQ(g_loadedAtEnd.size(), 2 * std::size(kPairs));
    for (size_t i = 0; i < std::size(kPairs); ++i) {
        EXPECT_TRUE(g_loadedAtEnd[2 * i]) << "a held " << kPairs[i].m_szKind << " was unloaded by the walk";
        EXPECT_FALSE(g_loadedAtEnd[2 * i + 1]) << "a " << kPairs[i].m_szKind << " the walk loaded stayed loaded";
    }
    g_held.clear();
}

} // namespace
