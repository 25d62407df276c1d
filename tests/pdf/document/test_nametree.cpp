// Name and number trees: lookups (limits, leaves, kids, hostile trees) and the written name
// tree (shape, order, unique names).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "document_test_util.h"
#include "pdf/document/nametree.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"

namespace {

using doctest::MakePdf;
using doctest::SCreated;
using doctest::SOpened;

PDF::CObjectPtr Str(const std::string& s) {
    return PDF::CObjectPtr(new PDF::CStringObject(s.data(), static_cast<int>(s.size())));
}

PDF::CObjectPtr Int(int n) {
    return PDF::CObjectPtr(new PDF::CIntegerObject(n));
}

PDF::CObjectPtr Array(std::initializer_list<PDF::CObjectPtr> elements) {
    PDF::CObjectPtr p(new PDF::CArrayObject());
    for (const auto& e : elements)
        p->Add(e);
    return p;
}

PDF::CObjectPtr Dict(std::initializer_list<std::pair<const char*, PDF::CObjectPtr>> entries) {
    PDF::CObjectPtr p(new PDF::CDictionaryObject());
    for (const auto& e : entries)
        p->AddEntry(e.first, e.second);
    return p;
}

std::string Text(const PDF::CObjectPtr& p) {
    if (p.IsNull() || !p->IsString())
        return "<none>";
    const PDF::CString& s = p->GetStringValue();
    return std::string(reinterpret_cast<const char*>(s.GetData()), static_cast<size_t>(s.GetLength()));
}

TEST(NameTree, LookupFollowsLimitsLeavesAndKids) {
    PDF::CObjectPtr pLeaf1 = Dict({{"Limits", Array({Str("a"), Str("c")})},
                                   {"Names", Array({Str("a"), Str("A"), Str("c"), Str("C")})}});
    PDF::CObjectPtr pLeaf2 = Dict({{"Limits", Array({Str("d"), Str("f")})}, {"Names", Array({Str("e"), Str("E")})}});
    PDF::CObjectPtr pRoot = Dict({{"Kids", Array({pLeaf1, pLeaf2})}});
    EXPECT_EQ(Text(PDF::FindNameTreeEntry(pRoot, PDF::CString("c"))), "C");
    EXPECT_EQ(Text(PDF::FindNameTreeEntry(pRoot, PDF::CString("e"))), "E");
    EXPECT_TRUE(PDF::FindNameTreeEntry(pRoot, PDF::CString("b")).IsNull());
    EXPECT_TRUE(PDF::FindNameTreeEntry(PDF::CObjectPtr(), PDF::CString("a")).IsNull());
    // Limits that exclude the key win over Names that hold it.
    PDF::CObjectPtr pLying = Dict({{"Limits", Array({Str("x"), Str("z")})}, {"Names", Array({Str("a"), Str("A")})}});
    EXPECT_TRUE(PDF::FindNameTreeEntry(pLying, PDF::CString("a")).IsNull());
    // A node with Names and Kids answers from Names alone.
    PDF::CObjectPtr pBoth = Dict({{"Names", Array({Str("q"), Str("Q")})}, {"Kids", Array({pLeaf1})}});
    EXPECT_TRUE(PDF::FindNameTreeEntry(pBoth, PDF::CString("a")).IsNull());
    EXPECT_EQ(Text(PDF::FindNameTreeEntry(pBoth, PDF::CString("q"))), "Q");
}

TEST(NumberTree, LookupGivesTheEntryInForce) {
    PDF::CObjectPtr pLeaf = Dict({{"Nums", Array({Int(0), Str("a"), Int(5), Str("b")})}});
    int nKey = -7;
    EXPECT_EQ(Text(PDF::FindNumberTreeEntry(pLeaf, 3, nKey)), "a");
    EXPECT_EQ(nKey, 0);
    EXPECT_EQ(Text(PDF::FindNumberTreeEntry(pLeaf, 7, nKey)), "b");
    EXPECT_EQ(nKey, 5);
    EXPECT_TRUE(PDF::FindNumberTreeEntry(pLeaf, -1, nKey).IsNull());
    PDF::CObjectPtr pRoot = Dict({{"Kids", Array({Dict({{"Limits", Array({Int(10), Int(20)})},
                                                        {"Nums", Array({Int(10), Str("x")})}})})}});
    EXPECT_EQ(Text(PDF::FindNumberTreeEntry(pRoot, 15, nKey)), "x");
    EXPECT_TRUE(PDF::FindNumberTreeEntry(pRoot, 21, nKey).IsNull());
}

TEST(NameTree, HostileTreesEndQuickly) {
    // 2 is the root, kids repeat level by level (2^50 paths), and the last level refers back.
    std::vector<std::string> bodies = {"<< /Type /Catalog /Names << /Dests 2 0 R >> /Pages 100 0 R >>"};
    const int nLevels = 50;
    for (int i = 0; i < nLevels; ++i) {
        const std::string next = std::to_string(3 + i) + " 0 R";
        bodies.push_back("<< /Kids [" + next + " " + next + " 2 0 R] /Nums [] >>");
    }
    bodies.push_back("<< /Kids [2 0 R] >>");
    SOpened doc(MakePdf(bodies));
    ASSERT_TRUE(doc.m_bOpened);
    const auto start = std::chrono::steady_clock::now();
    PDF::CObjectPtr pRoot = doc->GetCatalog()["Names"]["Dests"];
    EXPECT_TRUE(PDF::FindNameTreeEntry(pRoot, PDF::CString("none")).IsNull());
    int nKey = 0;
    // The Nums arrays are empty: the number lookup stops at the root's leaf.
    EXPECT_TRUE(PDF::FindNumberTreeEntry(pRoot, 1, nKey).IsNull());
    PDF::CObjectPtr pKidsOnly = doc->GetCatalog()["Names"]["Dests"]["Kids"][0];
    EXPECT_TRUE(PDF::FindNumberTreeEntry(pKidsOnly, 1, nKey).IsNull());
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
}

// Writes a tree of n names "k0000" ... into a new document and answers its root.
struct SWritten {
    SCreated m_doc;
    BSE::CObjectPtr<PDF::COutputNameTree> m_pTree{new PDF::COutputNameTree()};
    PDF::CObjectPtr m_pRoot;
    explicit SWritten(int n) {
        for (int i = 0; i < n; ++i) {
            char sz[16];
            std::snprintf(sz, sizeof sz, "k%04d", i);
            m_pTree->SetAt(PDF::CString(sz), Int(i));
        }
        m_pRoot = m_pTree->Save(m_doc.m_pDocument.get());
    }
};

TEST(OutputNameTree, ShapeOfTheWrittenTree) {
    EXPECT_TRUE(SWritten(0).m_pRoot.IsNull());
    {
        SWritten one(1);
        ASSERT_FALSE(one.m_pRoot.IsNull());
        EXPECT_TRUE(one.m_pRoot["Limits"].IsNull());
        EXPECT_EQ(one.m_pRoot["Names"]->GetSize(), 2);
    }
    {
        SWritten full(64);
        EXPECT_TRUE(full.m_pRoot["Kids"].IsNull());
        EXPECT_EQ(full.m_pRoot["Names"]->GetSize(), 128);
    }
}

TEST(OutputNameTree, ReadBackAfterWriting) {
    // The written leaves are flushed: read the tree back from the written file.
    struct SCase {
        int m_nCount;
        int m_nRootKids;     // 0: the root is a leaf
        int m_nLastKidKids;  // kids of the root's last kid (0: a leaf)
    } cases[] = {{65, 2, 0}, {4096, 64, 0}, {4097, 2, 1}};
    for (const SCase& c : cases) {
        std::string written;
        {
            SWritten tree(c.m_nCount);
            ASSERT_FALSE(tree.m_pRoot.IsNull());
            tree.m_doc->GetCatalog()->AddEntry("Names", Dict({{"Dests", tree.m_pRoot}}));
            written = tree.m_doc.Finish();
        }
        SOpened doc(written);
        ASSERT_TRUE(doc.m_bOpened);
        PDF::CObjectPtr pRoot = doc->GetCatalog()["Names"]["Dests"];
        EXPECT_TRUE(pRoot["Limits"].IsNull()) << c.m_nCount;
        ASSERT_EQ(pRoot["Kids"]->GetSize(), c.m_nRootKids) << c.m_nCount;
        PDF::CObjectPtr pLast = pRoot["Kids"][c.m_nRootKids - 1];
        EXPECT_FALSE(pLast["Limits"].IsNull());
        if (c.m_nLastKidKids > 0) {
            EXPECT_EQ(pLast["Kids"]->GetSize(), c.m_nLastKidKids);
        }
        for (int i = 0; i < c.m_nCount; i += c.m_nCount / 7 + 1) {
            char sz[16];
            std::snprintf(sz, sizeof sz, "k%04d", i);
            PDF::CObjectPtr p = PDF::FindNameTreeEntry(pRoot, PDF::CString(sz));
            ASSERT_FALSE(p.IsNull()) << sz;
            EXPECT_EQ(p->GetIntegerValue(), i);
        }
        char szLast[16];
        std::snprintf(szLast, sizeof szLast, "k%04d", c.m_nCount - 1);
        EXPECT_FALSE(PDF::FindNameTreeEntry(pRoot, PDF::CString(szLast)).IsNull());
        EXPECT_TRUE(doc.m_recorder.m_codes.empty());
    }
}

TEST(OutputNameTree, KeysAreWrittenInByteOrder) {
    SCreated doc;
    BSE::CObjectPtr<PDF::COutputNameTree> pTree(new PDF::COutputNameTree());
    for (const char* sz : {"b", "\xC4", "ab", "a", "B"})
        pTree->SetAt(PDF::CString(sz), Int(1));
    PDF::CObjectPtr pRoot = pTree->Save(doc.m_pDocument.get());
    PDF::CObjectPtr pNames = pRoot["Names"];
    std::vector<std::string> keys;
    for (int i = 0; i < pNames->GetSize(); i += 2)
        keys.push_back(Text(pNames[i]));
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "ab", "b", "\xC4"}));
}

TEST(OutputNameTree, UniqueNamesAndReplacedValues) {
    BSE::CObjectPtr<PDF::COutputNameTree> pTree(new PDF::COutputNameTree());
    PDF::CTextString name(PDF::CString("file.txt"));
    EXPECT_TRUE(pTree->AddUnique(name, Int(1)));
    EXPECT_EQ(Text(PDF::CObjectPtr(new PDF::CStringObject(name))), "file.txt");
    EXPECT_TRUE(pTree->AddUnique(name, Int(2)));
    EXPECT_EQ(Text(PDF::CObjectPtr(new PDF::CStringObject(name))), "file.txt (0)");
    PDF::CTextString again(PDF::CString("file.txt"));
    EXPECT_TRUE(pTree->AddUnique(again, Int(3)));
    EXPECT_EQ(Text(PDF::CObjectPtr(new PDF::CStringObject(again))), "file.txt (1)");
    EXPECT_EQ(pTree->GetCount(), 3);
    // Replacing a value releases the old one; removal takes name and value out together.
    PDF::CObjectPtr pOld = Int(7);
    pTree->SetAt(PDF::CString("x"), pOld);
    EXPECT_EQ(pOld->GetRefCount(), 2);
    pTree->SetAt(PDF::CString("x"), Int(8));
    EXPECT_EQ(pOld->GetRefCount(), 1);
    EXPECT_EQ(pTree->Lookup(PDF::CString("x"))->GetIntegerValue(), 8);
    EXPECT_TRUE(pTree->Remove(PDF::CString("x")));
    EXPECT_EQ(pTree->Lookup(PDF::CString("x")), nullptr);
    EXPECT_FALSE(pTree->Load(nullptr, nullptr));
}

} // namespace
