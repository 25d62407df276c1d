// Embedded files and the embedded files of a document: what Save writes and LoadFileSpec
// reads back, the association rules, the keys of the EmbeddedFiles tree, the list of every
// file specification (bounded over hostile trees) and its collection order.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "document_test_util.h"
#include "pdf/document/embeddedfile.h"
#include "pdf/document/filespec.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"

namespace {

using doctest::MakePdf;
using doctest::SCreated;
using doctest::SOpened;
using PDF::CEmbeddedFile;
using PDF::CObjectPtr;

typedef BSE::CBasicString<unsigned short> U16;

// The name is given as UTF-8 and converted to UTF-16 for Create. The converted string is a
// temporary that lives until the return statement ends, so its pointer holds for the whole call.
// The default nPage of -1 asks for no association.
BSE::CObjectPtr<CEmbeddedFile> NewFile(const std::string& name, const std::string& data, int nPage = -1) {
    BSE::CObjectPtr<BSE::CMemoryStream> pData(
        new BSE::CMemoryStream(reinterpret_cast<const unsigned char*>(data.data()), data.size()));
    return CEmbeddedFile::Create(pData, nullptr, U16(name.c_str()).GetData(), nPage, nullptr, nullptr, nullptr,
                                 nullptr);
}

std::string Utf8(const unsigned short* sz) {
    BSE::CBasicString<char> s(sz);
    return std::string(s.GetData(), s.GetLength());
}

// Takes the length from the string instead of stopping at a zero byte, because a key may be UTF-16
// text in which zero bytes are ordinary content.
std::string Bytes(const PDF::CString& s) {
    return std::string(reinterpret_cast<const char*>(s.GetData()), static_cast<size_t>(s.GetLength()));
}

// Rewinds first, so the result is the whole content even when the stream has been read before. A
// null stream gives an empty string, the same as an empty file.
std::string ReadAll(PDF::IByteStream* p) {
    std::string s;
    if (p == nullptr)
        return s;
    p->Reset();
    unsigned char buffer[4096];
    size_t n;
    while ((n = p->Read(buffer, sizeof buffer)) > 0)
        s.append(reinterpret_cast<const char*>(buffer), n);
    return s;
}

// The names of the document's embedded-file list in order.
std::vector<std::string> ListedNames(PDF::CDocument* pDocument) {
    std::vector<std::string> names;
    const int n = pDocument->GetEmbeddedFileCount();
    for (int i = 0; i < n; ++i) {
        PDF::CUtf16String name;
        // The result of GetFileName is not checked: a specification without a readable name still
        // adds an entry, so the vector keeps the length of the document's list.
        PDF::CFileSpec(pDocument->GetEmbeddedFile(i)).GetFileName(name);
        names.push_back(Utf8(name.GetData()));
    }
    return names;
}

TEST(EmbeddedFile, SavedAndLoadedBack) {
    std::string pdf;
    const std::string data = "line one\nline two\n";
    {
        // The inner scope ends the creating document before its bytes are opened again, so the
        // checks after it see what the file holds and not objects still in memory.
        SCreated created;
        ASSERT_TRUE(created.m_bCreated);
        ASSERT_TRUE(created.AppendPages(1));
        // The bytes CF 80 are the Greek letter pi in UTF-8. PDFDocEncoding has no such letter, so
        // the name must survive in a Unicode form both as the key and in the specification.
        BSE::CObjectPtr<CEmbeddedFile> pFile = NewFile("notes \xCF\x80.txt", data);
        ASSERT_TRUE(pFile);
        EXPECT_TRUE(pFile->GetModDate().IsSet());
        EXPECT_FALSE(pFile->GetCreationDate().IsSet());
        ASSERT_TRUE(created->AddEmbeddedFile(pFile));
        EXPECT_EQ(Bytes(pFile->GetKey()), Bytes(PDF::CTextString(U16("notes \xCF\x80.txt").GetData())));
        pdf = created.Finish();
    }
    SOpened opened(pdf);
    ASSERT_TRUE(opened.m_bOpened);
    ASSERT_EQ(opened->GetEmbeddedFileCount(), 1);
    CObjectPtr pSpec = opened->GetEmbeddedFile(0);
    CObjectPtr pStream = PDF::CFileSpec(pSpec).GetEmbeddedFileStream();
    ASSERT_FALSE(pStream.IsNull());
    EXPECT_TRUE(PDF::IsName(pStream["Subtype"], "application/octet-stream"));
    EXPECT_TRUE(PDF::IsName(pStream["Filter"], "FlateDecode"));
    CObjectPtr pParams = pStream["Params"];
    // Size is the length before compression: two lines of 9 bytes make 18, whatever the
    // FlateDecode stream itself takes.
    EXPECT_EQ(pParams["Size"]->GetIntegerValue(), static_cast<int64_t>(data.size()));
    EXPECT_FALSE(pParams["ModDate"].IsNull());
    EXPECT_TRUE(pParams["CreationDate"].IsNull());
    EXPECT_TRUE(pParams["CheckSum"].IsNull());
    // Below PDF 2.0 and not PDF/A-3: no association.
    EXPECT_TRUE(pSpec["AFRelationship"].IsNull());
    EXPECT_TRUE(opened->GetCatalog()["AF"].IsNull());

    // Loading fills a fresh object from the specification and must leave both modified flags
    // clear, since Save reuses what is already written only while nothing has changed.
    BSE::CObjectPtr<CEmbeddedFile> pLoaded(new CEmbeddedFile());
    ASSERT_TRUE(pLoaded->LoadFileSpec(pSpec.Get(), opened.m_pDocument.get()));
    EXPECT_EQ(Utf8(pLoaded->GetFileName()), "notes \xCF\x80.txt");
    EXPECT_EQ(ReadAll(pLoaded->GetData()), data);
    EXPECT_EQ(pLoaded->GetSize(), static_cast<int64_t>(data.size()));
    EXPECT_STREQ(pLoaded->GetMimeType(), "application/octet-stream");
    EXPECT_STREQ(pLoaded->GetAFRelationship(), "");
    EXPECT_EQ(pLoaded->GetAssociatedPage(), -1);
    EXPECT_FALSE(pLoaded->IsModified());
    EXPECT_FALSE(pLoaded->IsStreamModified());
}

TEST(EmbeddedFile, AssociationRules) {
    // An association is -1 for none, 0 for the document and 1 or more for a page. Under 0x1711 a
    // request of -1 is raised to 0, so the file ends up in the catalog's AF. In the last two rows
    // even an explicit request falls back to -1.
    const struct {
        PDF::TPDFCompliance compliance;
        int nAssociation;
        int nExpected;      // the association after adding
        bool bCatalogAF;
        int nPageWithAF;    // 0 none
    } cases[] = {
        {0x1711, -1, 0, true, 0},  // PDF/A-3b: the document
        {0x1711, 2, 2, false, 2},  // PDF/A-3b: page 2
        {0x1711, 0, 0, true, 0},
        {0, 2, -1, false, 0},      // PDF 1.7: none
        {0x1701, 0, -1, false, 0}, // PDF/A-2b: none
    };
    for (const auto& c : cases) {
        std::string pdf;
        {
            SCreated created(c.compliance);
            ASSERT_TRUE(created.AppendPages(3));
            BSE::CObjectPtr<CEmbeddedFile> pFile = NewFile("a.xml", "<a/>", c.nAssociation);
            pFile->SetAFRelationship("Source");
            ASSERT_TRUE(created->AddEmbeddedFile(pFile));
            EXPECT_EQ(pFile->GetAssociatedPage(), c.nExpected);
            pdf = created.Finish();
        }
        SOpened opened(pdf);
        ASSERT_TRUE(opened.m_bOpened);
        CObjectPtr pCatalogAF = opened->GetCatalog()["AF"];
        EXPECT_EQ(!pCatalogAF.IsNull(), c.bCatalogAF) << c.compliance << " " << c.nAssociation;
        // Pages count from 1, so a row with nPageWithAF 0 matches no n and demands that all three
        // pages lack AF.
        for (int n = 1; n <= 3; ++n)
            EXPECT_EQ(!opened->GetPage(n).GetObjectPtr()["AF"].IsNull(), n == c.nPageWithAF);
        CObjectPtr pSpec = opened->GetEmbeddedFile(0);
        // The relationship is set in every row but reaches the file only where an association
        // remains: with 0x1711 and page 2 it is written, with compliance 0 and the same page it is
        // not.
        EXPECT_EQ(PDF::IsName(pSpec["AFRelationship"], "Source"), c.nExpected >= 0);
        BSE::CObjectPtr<CEmbeddedFile> pLoaded(new CEmbeddedFile());
        ASSERT_TRUE(pLoaded->LoadFileSpec(pSpec.Get(), opened.m_pDocument.get()));
        // The catalog's AF is not consulted: the document association loads as -1.
        EXPECT_EQ(pLoaded->GetAssociatedPage(), c.nExpected >= 1 ? c.nExpected : -1);
    }
    // A page that does not exist: refused before anything is written.
    SCreated created(0x1711);
    ASSERT_TRUE(created.AppendPages(1));
    BSE::CObjectPtr<CEmbeddedFile> pFile = NewFile("a.xml", "<a/>", 4);
    EXPECT_FALSE(created->AddEmbeddedFile(pFile));
    // Key, object and tree are the places where a half-done add would show; a refusal has to leave
    // all of them untouched.
    EXPECT_TRUE(pFile->GetKey().IsEmpty());
    EXPECT_EQ(pFile->GetObject(), nullptr);
    EXPECT_EQ(created->GetEmbeddedFilesTree().GetCount(), 0);
}

// The key is the file name. A name already taken gets a counter that starts at 0, so the second
// invoice.xml becomes "invoice.xml (0)". A number passed to AddEmbeddedFile goes in front as
// "<7>"; it is not held against the page count, as the document has one page.
TEST(EmbeddedFile, KeysOfTheNameTree) {
    SCreated created;
    ASSERT_TRUE(created.AppendPages(1));
    BSE::CObjectPtr<CEmbeddedFile> p1 = NewFile("invoice.xml", "1");
    BSE::CObjectPtr<CEmbeddedFile> p2 = NewFile("invoice.xml", "2");
    BSE::CObjectPtr<CEmbeddedFile> p3 = NewFile("a.pdf", "3");
    ASSERT_TRUE(created->AddEmbeddedFile(p1));
    ASSERT_TRUE(created->AddEmbeddedFile(p2));
    ASSERT_TRUE(created->AddEmbeddedFile(p3, 7));
    EXPECT_EQ(Bytes(p1->GetKey()), "invoice.xml");
    EXPECT_EQ(Bytes(p2->GetKey()), "invoice.xml (0)");
    EXPECT_EQ(Bytes(p3->GetKey()), "<7>a.pdf");
    // Added again: a no-op that answers true.
    EXPECT_TRUE(created->AddEmbeddedFile(p2));
    EXPECT_EQ(created->GetEmbeddedFilesTree().GetCount(), 3);
    EXPECT_EQ(created->FindEmbeddedFile(PDF::CString("<7>a.pdf")).Get(), p3->GetObject());
    // The lookup by object accepts a string object as key. A name object with the text of an
    // existing key finds nothing, so the kind of the object matters and not just its characters.
    CObjectPtr pKey(new PDF::CStringObject(PDF::CString("invoice.xml (0)")));
    EXPECT_EQ(created->FindEmbeddedFileByObject(pKey.Get()).Get(), p2->GetObject());
    CObjectPtr pName(new PDF::CNameObject("invoice.xml"));
    EXPECT_TRUE(created->FindEmbeddedFileByObject(pName.Get()).IsNull());
}

TEST(EmbeddedFile, ARefusedKeyCanBeRetried) {
    SCreated created;
    ASSERT_TRUE(created.AppendPages(1));
    PDF::COutputNameTree& tree = created->GetEmbeddedFilesTree();
    CObjectPtr pDummy(new PDF::CDictionaryObject());
    tree.SetAt(PDF::CString("x"), pDummy.Get());
    // Takes "x" and every numbered variant from "x (0)" to "x (32768)", so the search for a free
    // key runs out and the add has to fail instead of searching on or overwriting an entry.
    for (int n = 0; n <= 32768; ++n)
        tree.SetAt(PDF::CString(("x (" + std::to_string(n) + ")").c_str()), pDummy.Get());
    BSE::CObjectPtr<CEmbeddedFile> pFile = NewFile("x", "data");
    EXPECT_FALSE(created->AddEmbeddedFile(pFile));
    EXPECT_TRUE(pFile->GetKey().IsEmpty());
    // Freeing one number in the middle shows that the retry searches again from the start and
    // takes the first gap. It works only because the failed attempt left no key behind: a file
    // that counts as added would get the no-op answer.
    ASSERT_TRUE(tree.Remove(PDF::CString("x (5)")));
    EXPECT_TRUE(created->AddEmbeddedFile(pFile));
    EXPECT_EQ(Bytes(pFile->GetKey()), "x (5)");
}

TEST(EmbeddedFile, ADescriptionChangeRewritesOnlyTheSpecification) {
    SCreated created;
    ASSERT_TRUE(created.AppendPages(1));
    BSE::CObjectPtr<CEmbeddedFile> pFile = NewFile("a.txt", "abc");
    PDF::CObject* pSpec = pFile->Save(created.m_pDocument.get());
    ASSERT_NE(pSpec, nullptr);
    // The object number identifies the stream across saves: if the second Save wrote the content
    // again, the specification would point at a different number.
    const int nStream = PDF::CFileSpec(CObjectPtr(pSpec)).GetEmbeddedFileStream()->GetObjNumber();
    EXPECT_EQ(pFile->Save(created.m_pDocument.get()), pSpec); // unchanged: the same object
    pFile->SetDescription(U16("new text").GetData());
    EXPECT_TRUE(pFile->IsModified());
    EXPECT_FALSE(pFile->IsStreamModified());
    pSpec = pFile->Save(created.m_pDocument.get());
    EXPECT_EQ(PDF::CFileSpec(CObjectPtr(pSpec)).GetEmbeddedFileStream()->GetObjNumber(), nStream);
    // The same text again changes nothing; a MIME type needs a new stream.
    pFile->SetDescription(U16("new text").GetData());
    // The setter compares before it marks. The flag was cleared by the Save above, and setting the
    // equal text does not raise it again.
    EXPECT_FALSE(pFile->IsModified());
    // The MIME type is stored as Subtype in the stream's own dictionary, not in the specification,
    // so changing it touches the stream.
    pFile->SetMimeType("text/plain");
    EXPECT_TRUE(pFile->IsStreamModified());
}

TEST(EmbeddedFile, CreateTakesTheNameFromTheStream) {
    const std::string path = ::testing::TempDir() + "report.xml";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("<r/>", f);
        std::fclose(f);
    }
    // No name is passed, so it comes from the path with the directory cut off. A path that cannot
    // be opened and a null stream both give a null pointer, not an empty file.
    BSE::CObjectPtr<CEmbeddedFile> pFile =
        CEmbeddedFile::CreateFromPath(path.c_str(), nullptr, nullptr, -1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(pFile);
    EXPECT_EQ(Utf8(pFile->GetFileName()), "report.xml");
    EXPECT_TRUE(pFile->GetModDate().IsSet());
    EXPECT_FALSE(CEmbeddedFile::CreateFromPath((path + ".missing").c_str(), nullptr, nullptr, -1, nullptr, nullptr,
                                               nullptr, nullptr));
    EXPECT_FALSE(CEmbeddedFile::Create(nullptr, nullptr, nullptr, -1, nullptr, nullptr, nullptr, nullptr));
    std::remove(path.c_str());
}

// A specification object text with a name, an optional description and Size.
std::string SpecBody(const std::string& name, int nStream, const std::string& extra = "") {
    // Both name and extra are pasted in unescaped: the name must be free of backslashes and
    // unbalanced parentheses, and extra must be whole key and value pairs.
    return "<< /Type /Filespec /F (" + name + ") /EF << /F " + std::to_string(nStream) + " 0 R >> " + extra + " >>";
}

// The content is one byte whatever nSize says. Size is only a claim in Params, which lets the sort
// tests give files different sizes without carrying the data.
std::string StreamBody(int nSize) {
    return "<< /Type /EmbeddedFile /Length 1 /Params << /Size " + std::to_string(nSize) + " >> >>\nstream\nx\nendstream";
}

TEST(EmbeddedFileList, LoopingAndDeepTreesEnd) {
    // 1 catalog, 2 pages, 3 the tree root, 4 a kid whose Kids lead back to the root and on to
    // a chain of 2000 nodes, the last holding a file.
    constexpr int kChain = 2000;
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 3 0 R >> >>",
                                       "<< /Type /Pages /Kids [] /Count 0 >>", "<< /Kids [4 0 R 3 0 R] >>",
                                       "<< /Kids [3 0 R 4 0 R 5 0 R 8 0 R] >>",
                                       "<< /Names [(a.pdf) 6 0 R] >>", SpecBody("a.pdf", 7), StreamBody(1)};
    // Seven bodies are listed, so the chain starts at object 8, the number written by hand in the
    // Kids of object 4. Adding a body before the chain means changing that reference too.
    const int nFirst = static_cast<int>(bodies.size()) + 1;
    for (int i = 0; i < kChain; ++i)
        bodies.push_back("<< /Kids [" + std::to_string(i + 1 < kChain ? nFirst + i + 1 : 6) + " 0 R] >>");
    SOpened opened(MakePdf(bodies));
    ASSERT_TRUE(opened.m_bOpened);
    const auto start = std::chrono::steady_clock::now();
    // The leaf is reachable again through each loop, yet the file may be listed just once. A walk
    // that did not remember visited nodes would go round between objects 3 and 4 without end.
    EXPECT_EQ(ListedNames(opened.m_pDocument.get()), std::vector<std::string>{"a.pdf"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(EmbeddedFileList, TreeAndAnnotationsInCollectionOrder) {
    // The tree holds B.pdf, a.pdf and c.pdf; page 1's annotations name c.pdf again (the same
    // object) and a file only they know.
    const std::string tree = "<< /Names [(1) 5 0 R (2) 7 0 R (3) 9 0 R] >>";
    // References follow the position in this list: the tree is object 4, B.pdf 5, a.pdf 7, c.pdf 9
    // and d.pdf 13. The specification of d.pdf shares stream 10 with c.pdf, so both have Size 20
    // and every sort by size contains a tie.
    auto make = [&](const std::string& collection) {
        return MakePdf({"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 4 0 R >> " + collection + " >>",
                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Annots [11 0 R 12 0 R] >>", tree,
                        SpecBody("B.pdf", 6, "/Desc (zz) /CI << /Rank 3 /Title (t) >>"), StreamBody(30),
                        SpecBody("a.pdf", 8, "/Desc (mm) /CI << /Rank 1.5 >>"), StreamBody(10),
                        SpecBody("c.pdf", 10, "/CI << /Rank 2 /Title (s) >>"), StreamBody(20),
                        "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 1 1] /FS 9 0 R >>",
                        "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 1 1] /FS 13 0 R >>",
                        SpecBody("d.pdf", 10)});
    };
    const std::string schema =
        "/Schema << /Rank << /Subtype /N >> /Title << /Subtype /S >> /Size << /Subtype /Size >> "
        "/Mod << /Subtype /ModDate >> /Zip << /Subtype /CompressedSize >> >>";
    // Ties keep the listing order when ascending: by Size that is a 10, c 20, d 20, B 30. With
    // Title as second key d comes before c, since an absent title sorts before "s". An absent Rank
    // counts as 0, which puts d before a with 1.5. Title descending is the exact reverse of
    // ascending, tied a and d included. Each stream stores one byte, so Zip changes nothing, and
    // neither does a field the schema lacks.
    const struct {
        std::string collection;
        std::vector<std::string> expected;
    } cases[] = {
        {"", {"B.pdf", "a.pdf", "c.pdf", "d.pdf"}},
        {"/Collection << /Sort << /S /Size >> " + schema + " >>", {"a.pdf", "c.pdf", "d.pdf", "B.pdf"}},
        {"/Collection << /Sort << /S [/Size /Title] /A [false true] >> " + schema + " >>",
         {"B.pdf", "d.pdf", "c.pdf", "a.pdf"}},
        {"/Collection << /Sort << /S /Rank >> " + schema + " >>", {"d.pdf", "a.pdf", "c.pdf", "B.pdf"}},
        {"/Collection << /Sort << /S /Title >> " + schema + " >>", {"a.pdf", "d.pdf", "c.pdf", "B.pdf"}},
        {"/Collection << /Sort << /S /Title /A false >> " + schema + " >>", {"B.pdf", "c.pdf", "d.pdf", "a.pdf"}},
        {"/Collection << /Sort << /S /Desc >> /Schema << /Desc << /Subtype /Desc >> >> >>",
         {"c.pdf", "d.pdf", "a.pdf", "B.pdf"}},
        {"/Collection << /Sort << /S /Zip >> " + schema + " >>", {"B.pdf", "a.pdf", "c.pdf", "d.pdf"}},
        {"/Collection << /Sort << /S /Missing >> >>", {"B.pdf", "a.pdf", "c.pdf", "d.pdf"}},
    };
    for (const auto& c : cases) {
        SOpened opened(make(c.collection));
        ASSERT_TRUE(opened.m_bOpened);
        EXPECT_EQ(ListedNames(opened.m_pDocument.get()), c.expected) << c.collection;
    }
}

TEST(EmbeddedFileList, ANumberThatIsNoNumberSortsAsAbsent) {
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 3 0 R >> /Collection << /Sort << /S /Rank >> "
        "/Schema << /Rank << /Subtype /N >> >> >> >>",
        "<< /Type /Pages /Kids [] /Count 0 >>", "<< /Names [(1) 4 0 R (2) 5 0 R (3) 6 0 R (4) 7 0 R] >>",
        SpecBody("w.pdf", 8, "/CI << /Rank 1 >>"), SpecBody("x.pdf", 8, "/CI << /Rank -1 >>"),
        SpecBody("y.pdf", 8, "/CI << >>"), SpecBody("z.pdf", 8, "/CI << >>"), StreamBody(1)};
    SOpened opened(MakePdf(bodies));
    ASSERT_TRUE(opened.m_bOpened);
    // Values no PDF file can hold, set in memory: NaN counts as 0 like an absent value.
    CObjectPtr pTree = opened->GetCatalog()["Names"]["EmbeddedFiles"];
    // A Names array alternates key and value, so index 5 is the third value, y.pdf, and index 7
    // the fourth, z.pdf. Their empty CI dictionaries are there to take these entries.
    pTree["Names"][5]["CI"]->AddEntry("Rank", CObjectPtr(new PDF::CRealObject(std::nan(""))));
    pTree["Names"][7]["CI"]->AddEntry("Rank",
                                      CObjectPtr(new PDF::CRealObject(std::numeric_limits<double>::quiet_NaN())));
    // NaN is neither less than nor greater than any number, so comparing it directly would give
    // the sort no consistent order. Taken as 0, y and z tie between x at -1 and w at 1 and keep
    // their tree order.
    EXPECT_EQ(ListedNames(opened.m_pDocument.get()), (std::vector<std::string>{"x.pdf", "y.pdf", "z.pdf", "w.pdf"}));
}

TEST(EmbeddedFileList, InitialDocumentAndPageAssociations) {
    const std::string pdf = MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 9 0 R >> /Collection << /D (k2) >> /AF [11 0 R] >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /AF [10 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /AF [10 0 R] >>",
        StreamBody(1),
        "<< /Names [(k1) 10 0 R (k2) 11 0 R] >>",
        SpecBody("p.pdf", 8, "/AFRelationship /Data"),
        SpecBody("q.pdf", 8),
    });
    SOpened opened(pdf);
    ASSERT_TRUE(opened.m_bOpened);
    EXPECT_TRUE(opened->HasCollection());
    ASSERT_EQ(opened->GetEmbeddedFileCount(), 2);
    // D names the key k2, which the tree maps to object 11, q.pdf; that makes the second entry the
    // initial document and not the first.
    CObjectPtr p = opened->GetEmbeddedFile(0), q = opened->GetEmbeddedFile(1);
    EXPECT_FALSE(opened->IsInitialDocument(p.Get()));
    EXPECT_TRUE(opened->IsInitialDocument(q.Get()));
    BSE::CObjectPtr<CEmbeddedFile> pP(new CEmbeddedFile()), pQ(new CEmbeddedFile());
    ASSERT_TRUE(pP->LoadFileSpec(p.Get(), opened.m_pDocument.get()));
    ASSERT_TRUE(pQ->LoadFileSpec(q.Get(), opened.m_pDocument.get()));
    EXPECT_EQ(pP->GetAssociatedPage(), 5); // pages 2 and 5: the last wins
    EXPECT_STREQ(pP->GetAFRelationship(), "Data");
    EXPECT_EQ(pQ->GetAssociatedPage(), -1); // only in the catalog's AF
    // Valid indexes are 0 and 1 here. One past the end and a negative index both answer with a
    // null object.
    EXPECT_TRUE(opened->GetEmbeddedFile(2).IsNull());
    EXPECT_TRUE(opened->GetEmbeddedFile(-1).IsNull());
}

} // namespace
