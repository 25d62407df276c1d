// The document's form hooks with a stand-in form layer: the root is made once and released at
// close, saving writes the AcroForm the root gives and keeps the old one when it gives none,
// and a stream that does not open as PDF goes to the FDF merge.
#include <gtest/gtest.h>

#include <string>

#include "document_test_util.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"

namespace {

using doctest::SOpened;

struct SStandIn {
    int nCreated = 0, nReleased = 0, nFields = 1, nResolved = 0;
    bool bWriteFails = false;
    std::string pdf; // what the FDF merge answers
};
SStandIn g_standIn;
int g_rootToken = 0;

PDF::CFormFieldRoot* HookCreate(PDF::CDocument*) {
    ++g_standIn.nCreated;
    return reinterpret_cast<PDF::CFormFieldRoot*>(&g_rootToken);
}
bool HookLoad(PDF::CFormFieldRoot*) { return true; }
void HookRelease(PDF::CFormFieldRoot*) { ++g_standIn.nReleased; }
int HookCount(PDF::CFormFieldRoot*) { return g_standIn.nFields; }
PDF::CObjectPtr HookWrite(PDF::CFormFieldRoot*) {
    if (g_standIn.bWriteFails)
        return PDF::CObjectPtr();
    PDF::CObjectPtr p(new PDF::CDictionaryObject());
    p->AddEntry("Written", PDF::CObjectPtr(new PDF::CBooleanObject(true)));
    return p;
}
PDF::IByteStream* HookMerge(BSE::IErrorContext*, PDF::IByteStream*, PDF::IByteStream*, const PDF::CTextString&,
                            std::string&) {
    return nullptr;
}
PDF::IByteStream* HookResolve(BSE::IErrorContext*, PDF::IByteStream*, const char*, const PDF::CTextString&,
                              std::string& name) {
    ++g_standIn.nResolved;
    if (g_standIn.pdf.empty())
        return nullptr;
    name = "merged.pdf";
    BSE::CObjectPtr<BSE::CMemoryStream> p = readertest::MemoryOf(g_standIn.pdf);
    p->AddRef();
    return p.Get();
}
const PDF::SFormFieldServices kStandIn = {&HookCreate, &HookLoad, &HookRelease, &HookCount,
                                          &HookWrite,  &HookMerge, &HookResolve};

struct SInstalled {
    SInstalled() {
        g_standIn = SStandIn();
        PDF::CDocument::SetFormFieldServices(&kStandIn);
    }
    ~SInstalled() { PDF::CDocument::SetFormFieldServices(nullptr); }
};

std::string FormDocument() {
    return readertest::MakePdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /Old true >> >>",
                                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"});
}

TEST(DocumentFormHooks, RootMadeOnceAndSaved) {
    for (bool bFails : {false, true}) {
        SInstalled installed;
        g_standIn.bWriteFails = bFails;
        {
            SOpened doc(FormDocument());
            ASSERT_TRUE(doc.m_bOpened);
            EXPECT_NE(doc->GetFormFields(false), nullptr);
            EXPECT_EQ(doc->GetFormFields(false), doc->GetFormFieldRoot(true));
            EXPECT_TRUE(doc->HasFormFields());
            EXPECT_EQ(g_standIn.nCreated, 1);
            EXPECT_TRUE(doc->PrepareSave());
            PDF::CObjectPtr pAcro = doc->GetCatalog()["AcroForm"];
            ASSERT_FALSE(pAcro.IsNull());
            // A root that cannot write its fields leaves the AcroForm as it was.
            EXPECT_EQ(pAcro["Old"].IsNull(), !bFails);
            EXPECT_EQ(pAcro["Written"].IsNull(), bFails);
        }
        EXPECT_EQ(g_standIn.nReleased, 1);
    }
}

TEST(DocumentFormHooks, CreateFlagAndFdfFallback) {
    SInstalled installed;
    {
        SOpened doc(readertest::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}));
        ASSERT_TRUE(doc.m_bOpened);
        EXPECT_EQ(doc->GetFormFields(false), nullptr);
        EXPECT_EQ(g_standIn.nCreated, 0);
        EXPECT_NE(doc->GetFormFields(true), nullptr);
        EXPECT_EQ(doc->GetCatalog()["AcroForm"]["Fields"]->GetSize(), 0);
    }
    // Not a PDF: the FDF merge is asked; its null answer fails the open, a PDF answer opens.
    {
        SOpened doc("%FDF-1.2\ntrailer\n<< >>\n%%EOF\n");
        EXPECT_FALSE(doc.m_bOpened);
        EXPECT_EQ(g_standIn.nResolved, 1);
    }
    g_standIn.pdf = FormDocument();
    {
        SOpened doc("%FDF-1.2\ntrailer\n<< >>\n%%EOF\n");
        EXPECT_TRUE(doc.m_bOpened);
        EXPECT_EQ(doc->GetPageCount(), 1);
        EXPECT_STREQ(doc->GetFile()->GetFileName(), "merged.pdf");
    }
}

} // namespace
