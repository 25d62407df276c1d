// Name and number trees: lookups (limits, leaves, kids, hostile trees) and the written name
// tree (shape, order, unique names).
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <random>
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

// The length goes along with the data, so the string does not depend on a closing zero byte.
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
    // "b" lies inside the first leaf's Limits a to c but is not among its Names: Limits only
    // choose the node, they do not make a hit.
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

// A number lookup answers the entry with the greatest key not above the one asked for and hands
// that key back through its last argument. Callers that want an exact match must compare the two
// keys themselves.
TEST(NumberTree, LookupGivesTheEntryInForce) {
    PDF::CObjectPtr pLeaf = Dict({{"Nums", Array({Int(0), Str("a"), Int(5), Str("b")})}});
    // -7 is no key of the tree, so the check for 0 below proves that the lookup has written the
    // key.
    int nKey = -7;
    EXPECT_EQ(Text(PDF::FindNumberTreeEntry(pLeaf, 3, nKey)), "a");
    EXPECT_EQ(nKey, 0);
    EXPECT_EQ(Text(PDF::FindNumberTreeEntry(pLeaf, 7, nKey)), "b");
    EXPECT_EQ(nKey, 5);
    // -1 is below the first key 0, so no entry is in force.
    EXPECT_TRUE(PDF::FindNumberTreeEntry(pLeaf, -1, nKey).IsNull());
    PDF::CObjectPtr pRoot = Dict({{"Kids", Array({Dict({{"Limits", Array({Int(10), Int(20)})},
                                                        {"Nums", Array({Int(10), Str("x")})}})})}});
    EXPECT_EQ(Text(PDF::FindNumberTreeEntry(pRoot, 15, nKey)), "x");
    // 10 is still the greatest key not above 21, but the Limits end at 20, so its entry does not
    // reach that far.
    EXPECT_TRUE(PDF::FindNumberTreeEntry(pRoot, 21, nKey).IsNull());
}

TEST(NameTree, HostileTreesEndQuickly) {
    // 2 is the root, kids repeat level by level (2^50 paths), and the last level refers back.
    std::vector<std::string> bodies = {"<< /Type /Catalog /Names << /Dests 2 0 R >> /Pages 100 0 R >>"};
    const int nLevels = 50;
    for (int i = 0; i < nLevels; ++i) {
        // Level i is object 2 + i, so its kids are object 3 + i: level 0 is object 2 and names 3
        // twice.
        const std::string next = std::to_string(3 + i) + " 0 R";
        bodies.push_back("<< /Kids [" + next + " " + next + " 2 0 R] /Nums [] >>");
    }
    // This is object 52, the kid that level 49 (object 51) names.
    bodies.push_back("<< /Kids [2 0 R] >>");
    SOpened doc(MakePdf(bodies));
    ASSERT_TRUE(doc.m_bOpened);
    // Only the lookups are timed, not the building and opening of the file. The steady clock is
    // not moved by changes of the system time.
    const auto start = std::chrono::steady_clock::now();
    PDF::CObjectPtr pRoot = doc->GetCatalog()["Names"]["Dests"];
    EXPECT_TRUE(PDF::FindNameTreeEntry(pRoot, PDF::CString("none")).IsNull());
    int nKey = 0;
    // The Nums arrays are empty: the number lookup stops at the root's leaf.
    EXPECT_TRUE(PDF::FindNumberTreeEntry(pRoot, 1, nKey).IsNull());
    PDF::CObjectPtr pKidsOnly = doc->GetCatalog()["Names"]["Dests"]["Kids"][0];
    EXPECT_TRUE(PDF::FindNumberTreeEntry(pKidsOnly, 1, nKey).IsNull());
    // The bound is generous for a walk that visits each node a limited number of times, yet out of
    // reach for one that tries all 2^50 paths.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
}

// The structure parent of each key as the document answers it (through its index of the
// parent tree) against the walk that each lookup made before: the entry found has the key.
std::string ParentTreeMismatches(SOpened& doc, const std::vector<int>& keys) {
    PDF::CObjectPtr pTree = doc->GetCatalog()["StructTreeRoot"]["ParentTree"];
    std::string mismatches;
    for (int k : keys) {
        int nFound = 0;
        PDF::CObjectPtr pWalked = PDF::FindNumberTreeEntry(pTree, k, nFound);
        // The walk answers the nearest key at or below k, the index only the key itself. With keys
        // 0 and 5, a walk for 3 finds 0, which must count as nothing here.
        if (nFound != k)
            pWalked = nullptr;
        PDF::CObjectPtr pIndexed = doc->GetParentTree(k);
        // The objects themselves are compared, not their texts, so two entries with equal strings
        // still count as a mismatch. Each mismatch reads " key:walked/indexed".
        if (pWalked.IsNull() != pIndexed.IsNull() || (!pWalked.IsNull() && pWalked.Get() != pIndexed.Get()))
            mismatches += " " + std::to_string(k) + ":" + Text(pWalked) + "/" + Text(pIndexed);
    }
    return mismatches;
}

// Adds the ends of the int range to nFirst to nLast, both included, so that arithmetic on keys
// near overflow is tried too. nLast must stay below INT_MAX, or the loop's own increment would
// overflow.
std::vector<int> KeysAround(int nFirst, int nLast) {
    std::vector<int> keys = {INT_MIN, INT_MIN + 1, INT_MAX - 1, INT_MAX};
    for (int k = nFirst; k <= nLast; ++k)
        keys.push_back(k);
    return keys;
}

TEST(NumberTree, IndexedStructureParentsAreThoseOfTheWalk) {
    const std::string deep = [] {
        std::string s = "(deep)";
        for (int i = 0; i < 70; ++i)
            s = "<< /Kids [" + s + "] >>";
        return s;
    }();
    const std::string leaf = "<< /Nums [0 (zero) 3 (three)] >>";
    // 64 Kids nodes are wrapped around the leaf, the deepest nesting in which its keys are still
    // found. One more wrapper, as in the next string, and the same leaf answers nothing.
    const std::string within = [&] {
        std::string s = leaf;
        for (int i = 0; i < 64; ++i)
            s = "<< /Kids [" + s + "] >>";
        return s;
    }();
    const std::string beyond = "<< /Kids [" + within + "] >>";
    // The expected text pins what a lookup answers, not all that the arrays hold. Of the unsorted
    // keys 5 2 9 7 only 2 is found, and of key 3 written twice the second value. The key
    // -4294967291 answers as 5, which is that number plus 2^32, and 7.5 answers as 7.
    struct SCase {
        const char* m_szName;
        std::vector<std::string> m_tree; // objects 2 ...: the parent tree, then its nodes
        const char* m_szFound; // keys and what they answer, as "key:value" for the keys found
    } cases[] = {
        {"flat", {"<< /Nums [0 (a) 1 (b) 2 (c) 5 (d)] >>"}, "0:a 1:b 2:c 5:d"},
        {"kids with limits",
         {"<< /Kids [3 0 R 4 0 R] >>", "<< /Limits [0 9] /Nums [0 (a) 4 (e)] >>",
          "<< /Limits [10 20] /Nums [10 (k) 15 (p)] >>"},
         "0:a 4:e 10:k 15:p"},
        {"limits that leave out an entry", {"<< /Kids [<< /Limits [5 6] /Nums [1 (x) 5 (y)] >> << /Nums [1 (z)] >>] >>"},
         "1:z 5:y"},
        {"unsorted keys", {"<< /Nums [5 (a) 2 (b) 9 (c) 7 (d)] >>"}, "2:b"},
        {"repeated keys", {"<< /Nums [3 (a) 3 (b) 4 (c)] >>"}, "3:b 4:c"},
        {"null values and a missing one", {"<< /Nums [1 null 2 (b) 3 99 0 R 4] >>"}, "2:b"},
        {"a later leaf for keys of null values",
         {"<< /Kids [<< /Nums [1 null 4 (x)] >> << /Nums [1 (one) 2 (two) 4 (four)] >>] >>"}, "1:one 2:two 4:x"},
        {"keys beyond an integer and reals", {"<< /Nums [-4294967291 (w) 7.5 (r) 10 (ten) 4294967306 (v)] >>"},
         "5:w 7:r 10:ten"},
        {"kids that are not nodes, Nums that is not an array",
         {"<< /Kids [(s) 7 null 3 0 R << /Nums (n) /Kids [<< /Nums [6 (six)] >>] >>] >>", "<< /Limits [0] /Nums [2 (two)] >>"},
         "2:two"},
        {"a cycle back to the root", {"<< /Kids [3 0 R] >>", "<< /Kids [2 0 R 3 0 R 4 0 R] >>", "<< /Nums [8 (eight)] >>"},
         "8:eight"},
        {"shared kids, first reached past limits that exclude the key",
         {"<< /Kids [<< /Limits [0 1] /Kids [3 0 R] >> 3 0 R] >>", "<< /Nums [0 (a) 5 (b)] >>"}, "0:a 5:b"},
        {"shared kids", {"<< /Kids [3 0 R 3 0 R << /Nums [4 (late)] >>] >>", "<< /Nums [2 (two)] >>"}, "2:two"},
        {"deeper than the walks go", {deep}, ""},
        {"as deep as the walks go", {within}, "0:zero 3:three"},
        {"a level deeper than the walks go", {beyond}, ""},
        {"empty", {"<< >>"}, ""},
    };
    for (const SCase& c : cases) {
        // The catalog is object 1 and names object 2, so the first string of m_tree has to be the
        // root of the parent tree and the second becomes object 3.
        std::vector<std::string> bodies = {"<< /Type /Catalog /StructTreeRoot << /ParentTree 2 0 R >> >>"};
        bodies.insert(bodies.end(), c.m_tree.begin(), c.m_tree.end());
        SOpened doc(MakePdf(bodies));
        ASSERT_TRUE(doc.m_bOpened) << c.m_szName;
        std::string found;
        // The keys from -3 to 20 come in ascending order, so m_szFound must list its pairs that
        // way. A hit at one of the int extremes would stand in front and fail the comparison.
        for (int k : KeysAround(-3, 20)) {
            PDF::CObjectPtr p = doc->GetParentTree(k);
            if (!p.IsNull())
                found += (found.empty() ? "" : " ") + std::to_string(k) + ":" + Text(p);
        }
        EXPECT_EQ(found, c.m_szFound) << c.m_szName;
        // The fixed answers above come from the index alone; this holds the index against the walk
        // for the same keys.
        EXPECT_EQ(ParentTreeMismatches(doc, KeysAround(-3, 20)), "") << c.m_szName;
    }
}

TEST(NumberTree, IndexedStructureParentsOfGeneratedTrees) {
    // Random trees of a fixed seed: kids, limits, unsorted and repeated keys, null values,
    // kids shared between nodes.
    std::mt19937 random(20270101);
    // Gives 0 to n - 1; n must be positive. The standard fixes the output of mt19937 but not that
    // of its distributions, so plain modulo yields the same trees with every library.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int nTree = 0; nTree < 300; ++nTree) {
        std::vector<std::string> bodies = {"<< /Type /Catalog /StructTreeRoot << /ParentTree 2 0 R >> >>"};
        const int nNodes = 1 + pick(8);
        for (int i = 0; i < nNodes; ++i) {
            std::string node = "<<";
            if (pick(3) == 0) {
                // The lower limit runs from -5 to 24 and the upper one lies 0 to 19 above it,
                // often leaving out keys that the node holds.
                const int a = pick(30) - 5;
                node += " /Limits [" + std::to_string(a) + " " + std::to_string(a + pick(20)) + "]";
            }
            // Kids only of later nodes (now and then of any, for a cycle), or Nums.
            if (i + 1 < nNodes && pick(2) == 0) {
                // Node i is object 2 + i, so 3 + i is the first later node. With 8 nodes, node 0
                // picks from objects 3 to 9. The condition above keeps the argument of pick at 1
                // or more. One time in eight any node may be picked, itself included.
                node += " /Kids [";
                for (int n = 1 + pick(3); n > 0; --n)
                    node += std::to_string(pick(8) == 0 ? 2 + pick(nNodes) : 3 + i + pick(nNodes - i - 1)) + " 0 R ";
                node += "]";
            } else {
                node += " /Nums [";
                // Keys start at -2 to 3 and there are 0 to 5 pairs, so an empty Nums occurs as
                // well.
                int k = pick(6) - 2;
                for (int n = pick(6); n > 0; --n) {
                    // The value text is key and node number, as "4.2", so a mismatch tells which
                    // node each side took the entry from.
                    node += std::to_string(k) + (pick(6) == 0 ? " null " : " (" + std::to_string(k) + "." + std::to_string(i) + ") ");
                    // The step is -1 to 3: 0 repeats a key and -1 puts the keys out of order.
                    k += pick(5) - 1;
                }
                node += "]";
            }
            bodies.push_back(node + " >>");
        }
        SOpened doc(MakePdf(bodies));
        ASSERT_TRUE(doc.m_bOpened);
        // Generated keys lie between -6 and 15 and limits between -5 and 43, so -8 to 50 covers
        // them with a margin on both sides.
        const std::string mismatches = ParentTreeMismatches(doc, KeysAround(-8, 50));
        EXPECT_EQ(mismatches, "") << bodies[1] << (nNodes > 1 ? " " + bodies[2] : "");
    }
}

TEST(NumberTree, TheDocumentIndexesTheParentTreeItNamesNow) {
    SOpened doc(MakePdf({"<< /Type /Catalog /StructTreeRoot << /ParentTree << /Nums [0 (old)] >> >> >>"}));
    ASSERT_TRUE(doc.m_bOpened);
    // This lookup has to come before the replacement: an answer kept from the old tree would then
    // show up as "old" in the next check.
    EXPECT_EQ(Text(doc->GetParentTree(0)), "old");
    doc->GetCatalog()["StructTreeRoot"]->AddEntry("ParentTree", Dict({{"Nums", Array({Int(0), Str("new")})}}));
    EXPECT_EQ(Text(doc->GetParentTree(0)), "new");
    doc->GetCatalog()->DeleteEntry("StructTreeRoot");
    EXPECT_TRUE(doc->GetParentTree(0).IsNull());
}

// Writes a tree of n names "k0000" ... into a new document and answers its root.
struct SWritten {
    // Members are destroyed in reverse order, so the document, declared first, outlives the tree
    // and the root written into it.
    SCreated m_doc;
    BSE::CObjectPtr<PDF::COutputNameTree> m_pTree{new PDF::COutputNameTree()};
    PDF::CObjectPtr m_pRoot;
    explicit SWritten(int n) {
        for (int i = 0; i < n; ++i) {
            char sz[16];
            // Padding to four digits makes byte order equal number order up to 9999; without it
            // "k10" would sort before "k2".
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
        // A root carries no Limits, even when it is a leaf.
        EXPECT_TRUE(one.m_pRoot["Limits"].IsNull());
        // Names holds name and value in turn, so one entry makes two elements and the 64 entries
        // below make 128.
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
        // A node takes up to 64 entries or kids. 65 names give leaves of 64 and 1; 4096 = 64 * 64
        // names fill 64 leaves right under the root; 4097 need a 65th leaf and so a level between,
        // whose second node has that leaf as its only kid.
        int m_nCount;
        int m_nRootKids;     // 0: the root is a leaf
        int m_nLastKidKids;  // kids of the root's last kid (0: a leaf)
    } cases[] = {{65, 2, 0}, {4096, 64, 0}, {4097, 2, 1}};
    for (const SCase& c : cases) {
        std::string written;
        {
            SWritten tree(c.m_nCount);
            ASSERT_FALSE(tree.m_pRoot.IsNull());
            // The root must hang in the catalog before Finish, since the reading half below looks
            // for it there.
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
        // The stride gives seven probes over the whole tree: 10 for 65 names, 586 for 4096 and
        // 4097. It misses the last name in each case, which is why that one is looked up
        // separately.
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
        // Neither opening the file nor the lookups may have reported an error code.
        EXPECT_TRUE(doc.m_recorder.m_codes.empty());
    }
}

TEST(OutputNameTree, KeysAreWrittenInByteOrder) {
    SCreated doc;
    BSE::CObjectPtr<PDF::COutputNameTree> pTree(new PDF::COutputNameTree());
    // The byte C4 is negative where char is signed, so a signed comparison would put it first; as
    // an unsigned byte it comes last. "a" comes before "ab" because it is a prefix of it.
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
    // AddUnique writes the name it settled on back into its argument. The name is still "file.txt"
    // here and now taken, so it becomes "file.txt (0)".
    EXPECT_TRUE(pTree->AddUnique(name, Int(2)));
    EXPECT_EQ(Text(PDF::CObjectPtr(new PDF::CStringObject(name))), "file.txt (0)");
    // A fresh object is needed because the first one was changed. Both "file.txt" and "file.txt
    // (0)" are taken, so the count goes on to 1.
    PDF::CTextString again(PDF::CString("file.txt"));
    EXPECT_TRUE(pTree->AddUnique(again, Int(3)));
    EXPECT_EQ(Text(PDF::CObjectPtr(new PDF::CStringObject(again))), "file.txt (1)");
    EXPECT_EQ(pTree->GetCount(), 3);
    // Replacing a value releases the old one; removal takes name and value out together.
    PDF::CObjectPtr pOld = Int(7);
    pTree->SetAt(PDF::CString("x"), pOld);
    // One reference is held by pOld and one by the tree; the second drops when the value is
    // replaced.
    EXPECT_EQ(pOld->GetRefCount(), 2);
    pTree->SetAt(PDF::CString("x"), Int(8));
    EXPECT_EQ(pOld->GetRefCount(), 1);
    EXPECT_EQ(pTree->Lookup(PDF::CString("x"))->GetIntegerValue(), 8);
    EXPECT_TRUE(pTree->Remove(PDF::CString("x")));
    EXPECT_EQ(pTree->Lookup(PDF::CString("x")), nullptr);
    EXPECT_FALSE(pTree->Load(nullptr, nullptr));
}

} // namespace
