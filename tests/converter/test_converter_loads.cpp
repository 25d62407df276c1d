// How often the copy parses an input object: the structure tree's copy reaches each page through
// every element and object reference that names it, and a page copied before is not parsed
// again for each of them. The copy stays the one it was: every element keeps its page.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "converter_test_util.h"
#include "pdf/document/document.h"
#include "pdf/objects/pdffile.h"
#include "../pdf/objects/reader_test_util.h"

namespace convloads {

using convtest::CLog;
using TStreamPtr = BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>;

constexpr int kPages = 3;
constexpr int kLinksPerPage = 6;

// Counts the objects a file loads while it is listened to.
struct SLoadCounter : PDF::CFileEventListener {
    void OnLoadObject(PDF::CFileImpl*, int nObjNumber, int) override { ++m_loads[nObjNumber]; }
    int Of(int n) const {
        const auto it = m_loads.find(n);
        return it == m_loads.end() ? 0 : it->second;
    }
    std::map<int, int> m_loads;
};

// Counts the input's loads while the catalog (and with it the structure tree) is copied; the
// pages were copied before.
class CCatalogLoadConverter : public PDF::CFileConverter {
public:
    using PDF::CFileConverter::CFileConverter;
    bool ConvertCatalog() override {
        PDF::CFileImpl* pFile = GetInput()->GetFile();
        pFile->AddListener(&m_catalogLoads);
        const bool bDone = PDF::CFileConverter::ConvertCatalog();
        pFile->RemoveListener(&m_catalogLoads);
        return bDone;
    }
    SLoadCounter m_catalogLoads;
};

// Object numbers of the tagged document below.
int PageNumber(int nPage) {
    return 6 + nPage;
}
int LinkNumber(int nPage, int i) {
    return 6 + kPages + 2 * (nPage * kLinksPerPage + i);
}

// kPages pages of kLinksPerPage link annotations each, every annotation the content of a Link
// element that names its page, under a Document element (objects: 1 catalog, 2 pages, 3
// structure tree root, 4 parent tree, 5 the Document element, then the pages, then per link its
// annotation and its element).
std::string TaggedLinks() {
    std::vector<std::string> bodies(5 + kPages + 2 * kPages * kLinksPerPage);
    bodies[0] = "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 3 0 R /MarkInfo << /Marked true >> >>";
    std::string kids, rootKids, nums;
    for (int p = 0; p < kPages; ++p) {
        kids += std::to_string(PageNumber(p)) + " 0 R ";
        std::string annots;
        for (int i = 0; i < kLinksPerPage; ++i) {
            const int nAnnot = LinkNumber(p, i), nElement = nAnnot + 1, nKey = p * kLinksPerPage + i;
            annots += std::to_string(nAnnot) + " 0 R ";
            rootKids += std::to_string(nElement) + " 0 R ";
            nums += std::to_string(nKey) + " " + std::to_string(nElement) + " 0 R ";
            bodies[static_cast<size_t>(nAnnot - 1)] =
                "<< /Type /Annot /Subtype /Link /Rect [10 " + std::to_string(10 + 20 * i) + " 90 " +
                std::to_string(20 + 20 * i) + "] /Border [0 0 0] /F 4 /P " + std::to_string(PageNumber(p)) +
                " 0 R /StructParent " + std::to_string(nKey) + " /A << /S /URI /URI (https://example.com/) >> >>";
            bodies[static_cast<size_t>(nElement - 1)] =
                "<< /Type /StructElem /S /Link /Alt (Link) /P 5 0 R /Pg " + std::to_string(PageNumber(p)) +
                " 0 R /K << /Type /OBJR /Obj " + std::to_string(nAnnot) + " 0 R >> >>";
        }
        bodies[static_cast<size_t>(PageNumber(p) - 1)] =
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Annots [" + annots + "] >>";
    }
    bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>";
    bodies[2] = "<< /Type /StructTreeRoot /K 5 0 R /ParentTree 4 0 R /ParentTreeNextKey " +
                std::to_string(kPages * kLinksPerPage) + " >>";
    bodies[4] = "<< /Type /StructElem /S /Document /P 3 0 R /K [" + rootKids + "] >>";
    bodies[3] = "<< /Nums [" + nums + "] >>";
    return readertest::MakePdf(bodies);
}

// Converts the file's bytes into the memory stream; the converter's result.
int Convert(PDF::CFileConverter& converter, const std::string& pdf, BSE::CObjectPtr<BSE::CMemoryStream>& pMemory) {
    BSE::CObjectPtr<BSE::CMemoryStream> pIn(new BSE::CMemoryStream());
    pIn->WriteAll(reinterpret_cast<const unsigned char*>(pdf.data()), pdf.size());
    pIn->Reset();
    TStreamPtr pInput(pIn.Get());
    TStreamPtr pOutput(pMemory.Get());
    return converter.Convert(pInput, PDF::CTextString(), pOutput);
}

class ConverterLoads : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PDF::InstallServices(); }
};

TEST_F(ConverterLoads, StructureCopyParsesNoCopiedPageAgainPerElement) {
    const std::string pdf = TaggedLinks();
    CLog log;
    CCatalogLoadConverter converter(log.Handler());
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
    ASSERT_EQ(Convert(converter, pdf, pMemory), 0) << log.Text();
    for (int p = 0; p < kPages; ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        // The pages were copied with the page tree, the annotations with their pages: the
        // elements naming them do not read them again.
        EXPECT_LE(converter.m_catalogLoads.Of(PageNumber(p)), 1) << "a copied page parsed again per element";
        for (int i = 0; i < kLinksPerPage; ++i)
            EXPECT_LE(converter.m_catalogLoads.Of(LinkNumber(p, i)), 1) << "annotation " << i;
    }

    // Every element of the output names its page and holds its annotation's reference.
    pMemory->Reset();
    CLog readLog;
    PDF::CDocument output(readLog.Handler());
    ASSERT_TRUE(output.Open(pMemory.Get(), PDF::CTextString(), false));
    ASSERT_EQ(output.GetPageCount(), kPages);
    std::map<int, int> pageOf;
    for (int p = 1; p <= kPages; ++p)
        pageOf[output.GetPage(p).GetObjectPtr()->GetObjNumber()] = p;
    PDF::CObjectPtr pKids = output.GetCatalog()["StructTreeRoot"]["K"]["K"];
    ASSERT_FALSE(pKids.IsNull());
    ASSERT_EQ(pKids->GetSize(), kPages * kLinksPerPage);
    for (int k = 0; k < pKids->GetSize(); ++k) {
        SCOPED_TRACE("element " + std::to_string(k));
        PDF::CObjectPtr pElement = (*pKids)[k];
        PDF::CObjectPtr pPg = pElement["Pg"];
        ASSERT_FALSE(pPg.IsNull());
        EXPECT_EQ(pageOf[pPg->GetObjNumber()], k / kLinksPerPage + 1);
        PDF::CObjectPtr pObj = pElement["K"]["Obj"];
        ASSERT_FALSE(pObj.IsNull());
        EXPECT_TRUE(PDF::IsName(pObj["Subtype"].Get(), "Link"));
        PDF::CObjectPtr pP = pObj["P"];
        ASSERT_FALSE(pP.IsNull());
        EXPECT_EQ(pP->GetObjNumber(), pPg->GetObjNumber());
    }
    output.Close();
}

// Counts the input's loads over the whole conversion.
class CWholeLoadConverter : public PDF::CFileConverter {
public:
    using PDF::CFileConverter::CFileConverter;
    bool CopyPages(int nFirst, int nLast) override {
        PDF::CFileImpl* pFile = GetInput()->GetFile();
        pFile->AddListener(&m_loads);
        const bool bDone = PDF::CFileConverter::CopyPages(nFirst, nLast);
        pFile->RemoveListener(&m_loads);
        return bDone;
    }
    SLoadCounter m_loads;
};

// Reserving the output's page numbers before the copy reads no page again: each page is read by
// the tree's walk that finds it and by its copy (the check of each page's kind read every page
// once more before the copy, and twice where it held them past the release of idle objects).
TEST_F(ConverterLoads, PagesAreReadOnlyByTheTreeAndTheirCopy) {
    constexpr int nPages = 40;
    std::vector<std::string> bodies(2 + nPages);
    bodies[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    std::string kids;
    for (int p = 0; p < nPages; ++p) {
        kids += std::to_string(3 + p) + " 0 R ";
        bodies[static_cast<size_t>(2 + p)] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> >>";
    }
    bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(nPages) + " >>";
    CLog log;
    CWholeLoadConverter converter(log.Handler());
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
    ASSERT_EQ(Convert(converter, readertest::MakePdf(bodies), pMemory), 0) << log.Text();
    for (int n = 3; n < 3 + nPages; ++n)
        EXPECT_LE(converter.m_loads.Of(n), 2) << "page object " << n;
}

TEST_F(ConverterLoads, CatalogCopyLeavesThePageTreeUnread) {
    // A flat page tree: its root's Kids name every page. The pages are copied before the
    // catalog, whose copy skips Pages and must not read the root again (it would stay loaded
    // to the end of the output); a mistyped entry is still found and left out.
    constexpr int nPages = 40;
    std::vector<std::string> bodies(2 + nPages);
    bodies[0] = "<< /Type /Catalog /Pages 2 0 R /PageLabels 7 /Lang (en) >>";
    std::string kids;
    for (int p = 0; p < nPages; ++p) {
        kids += std::to_string(3 + p) + " 0 R ";
        bodies[static_cast<size_t>(2 + p)] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> >>";
    }
    bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(nPages) + " >>";
    const std::string pdf = readertest::MakePdf(bodies);
    CLog log;
    CCatalogLoadConverter converter(log.Handler());
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
    // The mistyped entry counts as damage of the input.
    ASSERT_EQ(Convert(converter, pdf, pMemory), 5) << log.Text();
    EXPECT_EQ(converter.m_catalogLoads.Of(2), 0) << "the page tree's root read by the catalog's copy";
    EXPECT_NE(log.Text().find("The value of the key PageLabels must not be of type integer."), std::string::npos)
        << log.Text();
    pMemory->Reset();
    CLog readLog;
    PDF::CDocument output(readLog.Handler());
    ASSERT_TRUE(output.Open(pMemory.Get(), PDF::CTextString(), false));
    EXPECT_EQ(output.GetPageCount(), nPages);
    EXPECT_TRUE(output.GetCatalog()["PageLabels"].IsNull());
    EXPECT_FALSE(output.GetCatalog()["Lang"].IsNull());
    output.Close();
}

} // namespace convloads
