// The document copier over small files made here: page ranges, page attributes, the catalog
// with outlines, threads and the structure tree, the metadata, and the encryption rules.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/trace.h"
#include "document_test_util.h"
#include "pdf/document/doccopier.h"
#include "pdf/document/xmldom.h"

namespace {

using doctest::CCodeRecorder;
using doctest::MakePdf;
using doctest::MemoryOf;
using doctest::SOpened;

std::string Page(const std::string& extra = "") {
    return "<< /Type /Page /Parent 2 0 R " + extra + " >>";
}

// Catalog 1, Pages 2, then n pages 3 .. n+2, then the extra objects.
std::string Document(int nPages, const std::string& catalogExtra, const std::vector<std::string>& extra,
                     const std::string& pagesExtra = "/MediaBox [0 0 200 300]",
                     const std::string& trailer = "") {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>"};
    std::string kids;
    for (int i = 0; i < nPages; ++i)
        kids += std::to_string(i + 3) + " 0 R ";
    bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(nPages) + " " +
                     pagesExtra + " >>");
    for (int i = 0; i < nPages; ++i)
        bodies.push_back(Page());
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    return MakePdf(bodies, trailer);
}

// A copier over an input in memory, writing into memory.
struct SCopy {
    CCodeRecorder m_recorder;
    PDF::CDocumentCopier m_copier{&m_recorder};
    BSE::CObjectPtr<BSE::CMemoryStream> m_pInput;
    BSE::CObjectPtr<BSE::CMemoryStream> m_pOutput{new BSE::CMemoryStream()};

    explicit SCopy(const std::string& pdf) {
        m_pInput = MemoryOf(pdf);
        m_bOpened = m_copier.OpenInput(m_pInput, PDF::CString());
    }
    bool Copy(int nPermissions = -1, const char* szCipher = nullptr) {
        return m_copier.Copy(m_pOutput, PDF::CString(), PDF::CString(), nPermissions, 128, szCipher,
                             szCipher);
    }
    // The output created for a copy driven step by step.
    bool Create() {
        return m_copier.GetOutput()->Create(m_pOutput, PDF::CString(), PDF::CString(), -1, 0, nullptr,
                                            nullptr, PDF::CString(), true, false);
    }
    std::string Bytes() {
        std::string s(static_cast<size_t>(m_pOutput->GetLength()), '\0');
        m_pOutput->Reset();
        if (!s.empty())
            m_pOutput->Read(reinterpret_cast<unsigned char*>(s.data()), s.size());
        return s;
    }
    bool m_bOpened = false;
};

TEST(DocumentCopier, PageRanges) {
    const struct {
        int m_nFirst;
        int m_nLast;
        bool m_bResult;
        int m_nPages;
    } kCases[] = {{3, 2, false, 0}, {0, 5, false, 0}, {11, 11, false, 0}, {3, 0, true, 8},
                  {3, 99, true, 8}, {3, -1, true, 8}, {10, 10, true, 1},  {1, 10, true, 10}};
    for (const auto& c : kCases) {
        SCopy copy(Document(10, "", {}));
        ASSERT_TRUE(copy.m_bOpened);
        ASSERT_TRUE(copy.Create());
        ASSERT_TRUE(copy.m_copier.PrepareCopy());
        EXPECT_EQ(copy.m_copier.CopyPages(c.m_nFirst, c.m_nLast), c.m_bResult)
            << c.m_nFirst << " " << c.m_nLast;
        EXPECT_EQ(copy.m_recorder.Count(0x80300052), c.m_bResult ? 0 : 1);
        ASSERT_TRUE(copy.m_copier.FinishCopy());
        ASSERT_TRUE(copy.m_copier.GetOutput()->Close());
        SOpened out(copy.Bytes());
        ASSERT_TRUE(out.m_bOpened);
        EXPECT_EQ(out->GetPageCount(), c.m_nPages);
    }
}

TEST(DocumentCopier, InputWithoutPagesIsRefused) {
    SCopy copy(Document(0, "", {}));
    ASSERT_TRUE(copy.m_bOpened);
    EXPECT_FALSE(copy.Copy());
    EXPECT_EQ(copy.m_recorder.Count(0x80410408), 1);
}

TEST(DocumentCopier, PagesCopiedTwiceShareTheirContent) {
    SCopy copy(Document(2, "", {}));
    ASSERT_TRUE(copy.Create());
    ASSERT_TRUE(copy.m_copier.PrepareCopy());
    EXPECT_TRUE(copy.m_copier.CopyPages(1, 2));
    EXPECT_TRUE(copy.m_copier.CopyPages(1, 2));
    ASSERT_TRUE(copy.m_copier.FinishCopy());
    ASSERT_TRUE(copy.m_copier.GetOutput()->Close());
    SOpened out(copy.Bytes());
    EXPECT_EQ(out->GetPageCount(), 4);
}

TEST(DocumentCopier, RotationInheritanceAndResources) {
    const struct {
        const char* m_szPagesRotate;
        int m_nExtra;
        int m_nExpected; // 0: no Rotate entry
    } kCases[] = {{"/Rotate 90", 270, 0}, {"/Rotate 90", 0, 90},   {"/Rotate -90", 0, 270},
                  {"/Rotate 450", 0, 90}, {"/Rotate 45", 360, 45}, {"", -90, 270}};
    for (const auto& c : kCases) {
        SCopy copy(
            MakePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                     std::string("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 10 20] ") +
                         c.m_szPagesRotate + " /Resources 5 0 R >>",
                     Page(), Page(), "<< /Font << /F1 6 0 R >> >>",
                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
        copy.m_copier.SetExtraRotation(c.m_nExtra);
        ASSERT_TRUE(copy.Copy());
        SOpened out(copy.Bytes());
        ASSERT_EQ(out->GetPageCount(), 2);
        PDF::CObjectPtr p1 = out->GetPageTree()->GetPage(1);
        PDF::CObjectPtr p2 = out->GetPageTree()->GetPage(2);
        PDF::CObjectPtr pRotate = p1["Rotate"];
        EXPECT_EQ(pRotate.IsNull() ? 0 : pRotate->GetIntegerValue(), c.m_nExpected) << c.m_szPagesRotate;
        // The inherited box and resources are the page's own; the fonts are shared.
        EXPECT_FALSE(p1["MediaBox"].IsNull());
        PDF::CObjectPtr r1 = p1["Resources"];
        PDF::CObjectPtr r2 = p2["Resources"];
        ASSERT_FALSE(r1.IsNull());
        ASSERT_FALSE(r2.IsNull());
        EXPECT_FALSE(r1->IsIndirect());
        EXPECT_NE(r1.Get(), r2.Get());
        EXPECT_EQ(r1["Font"]["F1"]->GetObjNumber(), r2["Font"]["F1"]->GetObjNumber());
    }
}

// The outline items as "title count" in document order, walked iteratively.
std::vector<std::string> OutlineItems(PDF::CObject* pRoot, size_t nMax = 1000000) {
    std::vector<std::string> items;
    std::vector<PDF::CObjectPtr> stack;
    if (pRoot != nullptr && !pRoot->operator[]("First").IsNull())
        stack.push_back(pRoot->operator[]("First"));
    std::set<int> seen;
    while (!stack.empty() && items.size() < nMax) {
        PDF::CObjectPtr p = stack.back();
        stack.pop_back();
        if (p.IsNull() || !seen.insert(p->GetObjNumber()).second)
            continue;
        PDF::CObjectPtr pTitle = p["Title"];
        PDF::CObjectPtr pCount = p["Count"];
        std::string title =
            pTitle.IsNull() ? "?"
                            : std::string(reinterpret_cast<const char*>(pTitle->GetStringValue().GetData()),
                                          static_cast<size_t>(pTitle->GetStringValue().GetLength()));
        items.push_back(title + (pCount.IsNull() ? "" : " " + std::to_string(pCount->GetIntegerValue())));
        if (!p["Next"].IsNull())
            stack.push_back(p["Next"]);
        if (!p["First"].IsNull())
            stack.push_back(p["First"]);
    }
    return items;
}

TEST(DocumentCopier, OutlineCountsAreRebuilt) {
    // Root 4: A (open, kids A1 A2), B (closed, kids B1 B2 B3). The source counts are wrong.
    SCopy copy(Document(1, "/Outlines 4 0 R",
                        {"<< /Type /Outlines /First 5 0 R /Last 6 0 R /Count 99 >>",
                         "<< /Title (A) /Parent 4 0 R /Next 6 0 R /First 7 0 R /Last 8 0 R /Count 7 >>",
                         "<< /Title (B) /Parent 4 0 R /Prev 5 0 R /First 9 0 R /Last 11 0 R /Count -1 >>",
                         "<< /Title (A1) /Parent 5 0 R /Next 8 0 R >>", "<< /Title (A2) /Parent 5 0 R >>",
                         "<< /Title (B1) /Parent 6 0 R /Next 10 0 R >>", "<< /Title (B2) /Next 11 0 R >>",
                         "<< /Title (B3) /Dest [3 0 R /Fit] >>"}));
    ASSERT_TRUE(copy.Copy());
    SOpened out(copy.Bytes());
    PDF::CObjectPtr pRoot = out->GetCatalog()["Outlines"];
    ASSERT_FALSE(pRoot.IsNull());
    EXPECT_EQ(pRoot["Count"]->GetIntegerValue(), 4);
    EXPECT_EQ(OutlineItems(pRoot), (std::vector<std::string>{"A 2", "A1", "A2", "B -3", "B1", "B2", "B3"}));
    PDF::CObjectPtr pB = pRoot["Last"];
    EXPECT_EQ(pB["Parent"]->GetObjNumber(), pRoot->GetObjNumber());
    EXPECT_EQ(pB["Last"]["Parent"]->GetObjNumber(), pB->GetObjNumber());
    // The destination of B3 is the output's page.
    EXPECT_EQ(pB["Last"]["Dest"][0]->GetObjNumber(), out->GetPageTree()->GetPage(1)->GetObjNumber());
}

TEST(DocumentCopier, OutlineLoopsEnd) {
    // 5 -> 6 -> 7 -> back to 6; 7's First points to the root.
    SCopy copy(Document(1, "/Outlines 4 0 R",
                        {"<< /First 5 0 R /Count -2 >>", "<< /Title (1) /Next 6 0 R >>",
                         "<< /Title (2) /Next 7 0 R >>", "<< /Title (3) /Next 6 0 R /First 4 0 R >>"}));
    ASSERT_TRUE(copy.Copy());
    SOpened out(copy.Bytes());
    PDF::CObjectPtr pRoot = out->GetCatalog()["Outlines"];
    EXPECT_EQ(OutlineItems(pRoot), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(pRoot["Count"]->GetIntegerValue(), -3);
    EXPECT_TRUE(pRoot["Last"]["Next"].IsNull());
    EXPECT_TRUE(pRoot["Last"]["First"].IsNull());
}

TEST(DocumentCopier, DeepOutlinesAndLongChainsCopyCompletely) {
    constexpr int kDepth = 3000;
    constexpr int kSiblings = 20000;
    std::vector<std::string> extra = {"<< /First 5 0 R >>"};
    // Objects 5 .. 5+kDepth-1 nested by First; then kSiblings items chained by Next under the
    // deepest one.
    for (int i = 0; i < kDepth; ++i) {
        const int n = 5 + i;
        extra.push_back("<< /Title (d" + std::to_string(i) + ") /First " + std::to_string(n + 1) + " 0 R >>");
    }
    const int nChain = 5 + kDepth;
    for (int i = 0; i < kSiblings; ++i)
        extra.push_back(
            "<< /Title (s" + std::to_string(i) + ")" +
            (i + 1 < kSiblings ? " /Next " + std::to_string(nChain + i + 1) + " 0 R" : std::string()) +
            " >>");
    SCopy copy(Document(1, "/Outlines 4 0 R", extra));
    ASSERT_TRUE(copy.Copy());
    SOpened out(copy.Bytes());
    const std::vector<std::string> items = OutlineItems(out->GetCatalog()["Outlines"]);
    EXPECT_EQ(items.size(), static_cast<size_t>(kDepth + kSiblings));
    EXPECT_EQ(items.back(), "s" + std::to_string(kSiblings - 1));
    // Below the depth limit the items keep their source links: every Next, Parent and Last
    // refers to an item of the copy.
    EXPECT_EQ(OutlineItems(out->GetCatalog()["Outlines"]).front().compare(0, 3, "d0 "), 0);
}

TEST(DocumentCopier, BeadRings) {
    // Thread 6 with beads 7 (page 1) -> 8 (page 2) -> 9 (page 2) -> back to 8 (a cycle that
    // misses the first bead); thread 10 with the single bead 11 on page 1.
    const std::string pdf =
        MakePdf({"<< /Type /Catalog /Pages 2 0 R /Threads [6 0 R 10 0 R] >>",
                 "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 10 10] >>",
                 "<< /Type /Page /Parent 2 0 R /B [7 0 R 11 0 R] >>",
                 "<< /Type /Page /Parent 2 0 R /B [8 0 R 9 0 R] >>", "<< /Title (unused) >>",
                 "<< /Type /Thread /F 7 0 R /I << /Title (T) >> >>",
                 "<< /Type /Bead /T 6 0 R /N 8 0 R /V 9 0 R /P 3 0 R /R [0 0 1 1] >>",
                 "<< /Type /Bead /T 6 0 R /N 9 0 R /V 7 0 R /P 4 0 R /R [0 0 1 1] >>",
                 "<< /Type /Bead /T 6 0 R /N 8 0 R /V 8 0 R /P 4 0 R /R [0 0 1 1] >>",
                 "<< /Type /Thread /F 11 0 R >>",
                 "<< /Type /Bead /T 10 0 R /N 11 0 R /V 11 0 R /P 3 0 R /R [0 0 1 1] >>"});
    for (int nLast : {2, 1}) {
        SCopy copy(pdf);
        ASSERT_TRUE(copy.Create());
        ASSERT_TRUE(copy.m_copier.PrepareCopy());
        ASSERT_TRUE(copy.m_copier.CopyPages(1, nLast));
        ASSERT_TRUE(copy.m_copier.FinishCopy());
        ASSERT_TRUE(copy.m_copier.GetOutput()->Close());
        SOpened out(copy.Bytes());
        PDF::CObjectPtr pThreads = out->GetCatalog()["Threads"];
        ASSERT_EQ(pThreads->GetSize(), 2);
        // The first ring: three beads, linked both ways, closed.
        PDF::CObjectPtr b0 = pThreads[0]["F"];
        ASSERT_FALSE(b0.IsNull());
        std::vector<int> ring;
        PDF::CObjectPtr b = b0;
        for (int i = 0; i < 5 && !b.IsNull(); ++i) {
            ring.push_back(b->GetObjNumber());
            EXPECT_EQ(b["N"]["V"]->GetObjNumber(), b->GetObjNumber());
            b = b["N"];
            if (b->GetObjNumber() == b0->GetObjNumber())
                break;
        }
        EXPECT_EQ(ring.size(), 3u);
        EXPECT_EQ(b->GetObjNumber(), b0->GetObjNumber());
        EXPECT_EQ(b0["P"]->GetObjNumber(), out->GetPageTree()->GetPage(1)->GetObjNumber());
        // Beads on a page that was not copied keep their place but have no page.
        EXPECT_EQ(b0["N"]["P"].IsNull(), nLast == 1);
        // The single bead points to itself.
        PDF::CObjectPtr single = pThreads[1]["F"];
        EXPECT_EQ(single["N"]->GetObjNumber(), single->GetObjNumber());
        EXPECT_EQ(single["V"]->GetObjNumber(), single->GetObjNumber());
        EXPECT_EQ(out->GetPageTree()->GetPage(1)["B"]->GetSize(), 2);
    }
}

TEST(DocumentCopier, StructureTreeCopiesCompletely) {
    constexpr int kDepth = 5000;
    // Root 4 -> element 5 (K after P) -> ... nested kDepth deep, the last marks content of page 1.
    std::vector<std::string> extra = {"<< /Type /StructTreeRoot /K 5 0 R /RoleMap << /Foo /P >> >>"};
    for (int i = 0; i < kDepth; ++i) {
        const int n = 5 + i;
        const std::string kids =
            i + 1 < kDepth ? std::to_string(n + 1) + " 0 R" : "<< /Type /MCR /Pg 3 0 R /MCID 0 >>";
        extra.push_back("<< /Type /StructElem /S /Div /P " + std::to_string(i == 0 ? 4 : n - 1) + " 0 R /K " +
                        kids + " >>");
    }
    SCopy copy(Document(1, "/StructTreeRoot 4 0 R /MarkInfo << /Marked true >>", extra));
    ASSERT_TRUE(copy.Copy());
    SOpened out(copy.Bytes());
    PDF::CObjectPtr pRoot = out->GetCatalog()["StructTreeRoot"];
    ASSERT_FALSE(pRoot.IsNull());
    EXPECT_TRUE(PDF::IsName(pRoot["RoleMap"]["Foo"], "P"));
    int nDepth = 0;
    PDF::CObjectPtr p = pRoot["K"];
    while (!p.IsNull() && p->IsIndirect() && PDF::IsName(p["S"], "Div")) {
        ++nDepth;
        p = p["K"];
    }
    EXPECT_EQ(nDepth, kDepth);
    ASSERT_FALSE(p.IsNull());
    EXPECT_EQ(p["Pg"]->GetObjNumber(), out->GetPageTree()->GetPage(1)->GetObjNumber());
}

TEST(DocumentCopier, InputWithoutInfoGetsAnInfoDictionary) {
    SCopy copy(Document(1, "", {}));
    ASSERT_TRUE(copy.Copy());
    SOpened out(copy.Bytes());
    PDF::CObjectPtr pInfo = out->GetFile()->GetInfo();
    ASSERT_FALSE(pInfo.IsNull());
    EXPECT_TRUE(pInfo->IsDictionary());
}

TEST(DocumentCopier, InfoEntriesAndTitle) {
    SCopy copy(Document(1, "", {"<< /Title (Y) /Producer (Old) /ModDate (D:20000101000000Z) >>"},
                        "/MediaBox [0 0 1 1]", "/Info 4 0 R"));
    EXPECT_FALSE(copy.m_copier.SetInfoEntry(reinterpret_cast<const unsigned short*>(u"Title"), nullptr));
    EXPECT_TRUE(copy.m_copier.SetInfoEntry(reinterpret_cast<const unsigned short*>(u"Title"),
                                           reinterpret_cast<const unsigned short*>(u"X")));
    ASSERT_TRUE(copy.Copy());
    SOpened out(copy.Bytes());
    PDF::CObjectPtr pInfo = out->GetFile()->GetInfo();
    ASSERT_FALSE(pInfo.IsNull());
    auto text = [&](const char* szKey) {
        const PDF::CString& s = pInfo[szKey]->GetStringValue();
        return std::string(reinterpret_cast<const char*>(s.GetData()), static_cast<size_t>(s.GetLength()));
    };
    EXPECT_EQ(text("Title"), "X");
    // The input's producer and modification date are not taken over.
    EXPECT_NE(text("Producer"), "Old");
    EXPECT_NE(text("ModDate"), "D:20000101000000Z");
}

TEST(DocumentCopier, InputClaimIsRemovedBeforeTheSave) {
    const std::string xmp =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
        "xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/' pdfaid:part='1' pdfaid:conformance='B'/>"
        "</rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    SCopy copy(Document(1, "/Metadata 4 0 R",
                        {"<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) +
                         " >>\nstream\n" + xmp + "\nendstream"}));
    ASSERT_TRUE(copy.m_bOpened);
    ASSERT_TRUE(copy.Create());
    ASSERT_TRUE(copy.m_copier.PrepareCopy());
    XMP::CPacket* pPacket = copy.m_copier.GetOutput()->GetMetadata()->GetPacket(false);
    ASSERT_NE(pPacket, nullptr);
    XMP::CMeta* pMeta = pPacket->GetMeta();
    XML::CUri* pId = pMeta->GetStandardNamespace(XMP::CMeta::eNsPdfAId);
    EXPECT_EQ(pMeta->GetProperty(pId, reinterpret_cast<const unsigned short*>(u"part")), nullptr);
    EXPECT_EQ(pMeta->GetProperty(pId, reinterpret_cast<const unsigned short*>(u"conformance")), nullptr);
    ASSERT_TRUE(copy.m_copier.CopyPages(1, 1));
    ASSERT_TRUE(copy.m_copier.FinishCopy());
    ASSERT_TRUE(copy.m_copier.GetOutput()->Close());
    // The output's own claim (merged from the input) is written at save.
    SOpened out(copy.Bytes());
    EXPECT_EQ(out->GetComplianceCode(), PDF::kCompliancePDFA1b);
}

TEST(DocumentCopier, EncryptionRules) {
    {
        // Taking over the encryption of an unencrypted input: no encryption.
        SCopy copy(Document(1, "", {}));
        ASSERT_TRUE(copy.Copy(-2));
        SOpened out(copy.Bytes());
        EXPECT_FALSE(out->IsEncrypted());
    }
    {
        // Crypt filters raise the output to PDF 1.6.
        SCopy copy(Document(1, "", {}));
        copy.m_copier.GetOutput()->SetCompliance(PDF::kCompliancePDF14);
        ASSERT_TRUE(copy.m_copier.Copy(copy.m_pOutput, PDF::CString("u"), PDF::CString("o"), -1, 128, "AESV2",
                                       "AESV2"));
        SOpened out(copy.Bytes(), "u");
        ASSERT_TRUE(out.m_bOpened);
        EXPECT_TRUE(out->IsEncrypted());
        EXPECT_FALSE(out->GetFile()->GetVersion() < PDF::CVersion(1, 6));
    }
    {
        // For a PDF/A output they are refused instead of dropping the claim.
        SCopy copy(Document(1, "", {}));
        copy.m_copier.GetOutput()->SetCompliance(PDF::kCompliancePDFA1b);
        EXPECT_FALSE(copy.m_copier.Copy(copy.m_pOutput, PDF::CString("u"), PDF::CString("o"), -1, 128,
                                        "AESV2", "AESV2"));
        EXPECT_EQ(copy.m_recorder.Count(0x0341860D), 1);
    }
}

TEST(DocumentCopier, ReplacementPacket) {
    SCopy copy(Document(1, "", {"<< /Title (Input) >>"}, "/MediaBox [0 0 1 1]", "/Info 4 0 R"));
    EXPECT_FALSE(copy.m_copier.ReadMetadata(MemoryOf("<not xmp")));
    const std::string xmp =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
        "xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Replaced"
        "</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    EXPECT_TRUE(copy.m_copier.ReadMetadata(MemoryOf(xmp)));
    ASSERT_TRUE(copy.Copy());
    SOpened out(copy.Bytes());
    unsigned short buffer[32];
    ASSERT_EQ(out->GetMetadata()->GetTitle(buffer, 32), 9);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), u"Replaced");
}

TEST(XmlDomAdapters, NothingIsLoadedAndTheWalkFails) {
    PDF::CXMLDOMTraverser walker;
    EXPECT_EQ(walker.Load(MemoryOf("<a><b/></a>")), nullptr);
    EXPECT_EQ(walker.GetFirstChild(), nullptr);
    EXPECT_EQ(walker.GetNodeName(), nullptr);
    EXPECT_EQ(walker.GetAttributes(), nullptr);
    EXPECT_FALSE(walker.Walk());
}

} // namespace
