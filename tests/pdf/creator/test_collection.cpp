// Collections made by the creator: the Collection dictionary with its view, the cover page of
// an empty document, schema fields with their order numbers and sort keys, the initial
// document, and the dictionary written out when the document is completed.
#include <gtest/gtest.h>

#include <string>

#include "../document/document_test_util.h"
#include "creator_test_util.h"
#include "pdf/document/embeddedfile.h"
#include "pdf/objects/dictionary.h"

namespace {

using creatortest::SCreator;
using PDF::CObjectPtr;
// Builds collections with the creator and checks them on the live objects or in the finished file.
// Tests of the live document read the catalog entries straight after the calls, while the long
// test closes the creator, takes the bytes through Finish and opens them again as a reader would.
// Schema fields and the initial document need CreateCollection to have been called first.
typedef BSE::CBasicString<unsigned short> U16;

// Every file holds the same single byte, so files differ by name and not by size. The sort check
// at the end of the last test depends on that.
BSE::CObjectPtr<PDF::CEmbeddedFile> NewFile(const char* szName) {
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(reinterpret_cast<const unsigned char*>("x"), 1));
    return PDF::CEmbeddedFile::Create(pData, nullptr, U16(szName).GetData(), -1, nullptr, nullptr, nullptr, nullptr);
}

// Closing completes the document, so it has to come before the length is taken. The creator is
// closed afterwards and a test can add nothing more to it.
std::string Finish(SCreator& c) {
    c->Close();
    std::string s(static_cast<size_t>(c.m_pStream->GetLength()), '\0');
    c.m_pStream->Reset();
    c.m_pStream->Read(reinterpret_cast<unsigned char*>(s.data()), s.size());
    return s;
}

// Both calls are refused, and neither creates a collection as a side effect.
TEST(Collection, NothingWithoutACollection) {
    SCreator c;
    ASSERT_TRUE(c.m_bCreated);
    EXPECT_FALSE(c->AddSchemaField(U16("Name").GetData(), 0, 1, true));
    EXPECT_FALSE(c->SetInitialDocument(NewFile("a.pdf")));
    EXPECT_FALSE(c->HasCollection());
}

TEST(Collection, ViewsAndTheCoverPage) {
    // A view is written either as /View or as the /Layout of a navigator, and view 0 writes
    // neither. A document without pages gains one, and a document that has pages keeps its count.
    const struct {
        int nView;
        int nPages;
        int nPagesAfter;
        const char* view;
        const char* layout;
    } cases[] = {{1, 0, 1, "T", nullptr}, {2, 0, 1, nullptr, "D"}, {3, 1, 1, nullptr, "T"},
                 {0, 2, 2, nullptr, nullptr}};
    for (const auto& k : cases) {
        SCreator c;
        for (int i = 0; i < k.nPages; ++i)
            ASSERT_TRUE(c->AppendPage(PDF::CPage(c->GetPageTree()->CreatePageObject())));
        CObjectPtr pCollection = c->CreateCollection(0, k.nView);
        ASSERT_FALSE(pCollection.IsNull());
        EXPECT_EQ(c->CreateCollection(0, 3).Get(), pCollection.Get()); // the existing one
        EXPECT_TRUE(PDF::IsName(pCollection["Type"], "Collection"));
        EXPECT_EQ(k.view == nullptr ? pCollection["View"].IsNull() : PDF::IsName(pCollection["View"], k.view), true);
        CObjectPtr pNavigator = pCollection["Navigator"];
        EXPECT_EQ(k.layout == nullptr ? pNavigator.IsNull() : PDF::IsName(pNavigator["Layout"], k.layout), true);
        EXPECT_EQ(c->GetPageCount(), k.nPagesAfter) << k.nView;
        EXPECT_TRUE(c->HasCollection());
    }
}

TEST(Collection, SchemaFieldsSortKeysAndTheInitialDocument) {
    // Declared outside the block, so the bytes outlive the creator and the reader works on them
    // alone.
    std::string pdf;
    {
        SCreator c(0x1711);
        c->CreateCollection(0x1711, 2);
        ASSERT_TRUE(c->AddSchemaField(U16("Name").GetData(), 3, 0, true));
        // The literal is split because a hexadecimal escape takes in every hex digit that follows,
        // and the e would become part of it.
        ASSERT_TRUE(c->AddSchemaField(U16("Gr\xC3\xB6\xC3\x9F" "e").GetData(), 7, 2, false));
        ASSERT_TRUE(c->AddSchemaField(U16("When").GetData(), 5, 1, true));
        BSE::CObjectPtr<PDF::CEmbeddedFile> pFirst = NewFile("first.pdf");
        // Not added yet: added on the way.
        ASSERT_TRUE(c->SetInitialDocument(pFirst));
        // The key was given when the file was added, which shows that SetInitialDocument did so.
        EXPECT_FALSE(pFirst->GetKey().IsEmpty());
        BSE::CObjectPtr<PDF::CEmbeddedFile> pSecond = NewFile("second.pdf");
        ASSERT_TRUE(c->AddEmbeddedFile(pSecond));
        EXPECT_FALSE(c->SetInitialDocument(pSecond)); // D is not replaced
        pdf = Finish(c);
    }
    doctest::SOpened opened(pdf);
    ASSERT_TRUE(opened.m_bOpened);
    CObjectPtr pCollection = opened->GetCatalog()["Collection"];
    ASSERT_FALSE(pCollection.IsNull());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pCollection["D"]->GetStringValue().GetData()),
                          static_cast<size_t>(pCollection["D"]->GetLength())),
              "first.pdf");
    CObjectPtr pSchema = pCollection["Schema"];
    EXPECT_TRUE(PDF::IsName(pSchema["Type"], "CollectionSchema"));
    // The order numbers 0, 1 and 2 follow the order of the calls.
    EXPECT_EQ(pSchema["Name"]["O"]->GetIntegerValue(), 0);
    EXPECT_TRUE(PDF::IsName(pSchema["Name"]["Subtype"], "F"));
    CObjectPtr pSize = pSchema["Gr\xC3\xB6\xC3\x9F" "e"];
    ASSERT_FALSE(pSize.IsNull());
    EXPECT_EQ(pSize["O"]->GetIntegerValue(), 1);
    EXPECT_TRUE(PDF::IsName(pSize["Subtype"], "Size"));
    EXPECT_FALSE(pSize["V"]->GetBooleanValue());
    EXPECT_EQ(pSchema["When"]["O"]->GetIntegerValue(), 2);
    // A visible field gets no /V entry, as true is the default; only the hidden one above has it
    // written out.
    EXPECT_TRUE(pSchema["When"]["V"].IsNull());
    CObjectPtr pSort = pCollection["Sort"];
    // The third arguments 0, 2 and 1 go with no sort key, a descending key and an ascending key,
    // so Name is not in the list.
    ASSERT_EQ(pSort["S"]->GetSize(), 2);
    EXPECT_TRUE(PDF::IsName(pSort["S"][0], "Gr\xC3\xB6\xC3\x9F" "e"));
    EXPECT_TRUE(PDF::IsName(pSort["S"][1], "When"));
    EXPECT_FALSE(pSort["A"][0]->GetBooleanValue());
    EXPECT_TRUE(pSort["A"][1]->GetBooleanValue());
    // The cover page of a PDF/A document comes with an output intent.
    EXPECT_EQ(opened->GetPageCount(), 1);
    EXPECT_FALSE(opened->GetCatalog()["OutputIntents"].IsNull());
    ASSERT_EQ(opened->GetEmbeddedFileCount(), 2);
    // Sorted by size, descending: equal sizes fall back to the names, reversed too.
    EXPECT_FALSE(opened->IsInitialDocument(opened->GetEmbeddedFile(0).Get()));
    // Both files are one byte long, so the reversed names decide: second.pdf comes at 0 and
    // first.pdf, the initial document, at 1.
    EXPECT_TRUE(opened->IsInitialDocument(opened->GetEmbeddedFile(1).Get()));
}

} // namespace
