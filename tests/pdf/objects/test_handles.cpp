// Idle indirect objects released by the cross-reference table: what is released reads the same
// again, what somebody holds or needs stays, and the number of live objects stays bounded while
// large files are read or copied.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "generator_test_util.h"
#include "pdf/objects/copier.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/values.h"
#include "pdf/objects/xreftable.h"
#include "reader_test_util.h"

namespace {

using PDF::CFileImpl;
using PDF::CIndirectObject;
using PDF::CObjectPtr;
using PDF::CString;
using PDF::CXRefTable;
using pdfa_test::StreamBytes;
using readertest::MemoryOf;

constexpr int kSweep = static_cast<int>(CXRefTable::kSweepMinimum);

int64_t IntegerAt(const CObjectPtr& p, const char* szKey) {
    if (p.IsNull())
        return -1;
    CObjectPtr v = (*p)[szKey];
    return v.IsNull() ? -1 : v->GetIntegerValue();
}

// Objects 2 .. nCount + 1 are << /N k >>; object 1 is the catalog.
std::vector<std::string> NumberedBodies(int nCount) {
    std::vector<std::string> bodies;
    bodies.reserve(static_cast<size_t>(nCount) + 1);
    bodies.push_back("<< /Type /Catalog >>");
    for (int k = 2; k <= nCount + 1; ++k)
        bodies.push_back("<< /N " + std::to_string(k) + " >>");
    return bodies;
}

// A file written by our writer with the objects of NumberedBodies, in object streams when asked.
std::string WrittenFile(int nCount, bool bObjectStreams) {
    BSE::CObjectPtr<BSE::CMemoryStream> pTarget = new BSE::CMemoryStream();
    {
        CFileImpl file;
        EXPECT_TRUE(file.Create(pTarget.Get(), CString(), false, bObjectStreams));
        EXPECT_TRUE(file.SetVersion(PDF::CVersion(1, 7)));
        CObjectPtr pCatalog = file.CreateIndirectObject(0, 0, 3);
        pCatalog->AddEntry("Type", new PDF::CNameObject("Catalog"));
        // All numbered first, so that the object streams come after them.
        std::vector<CObjectPtr> objects;
        for (int k = 2; k <= nCount + 1; ++k) {
            objects.push_back(file.CreateIndirectObject(0, 0, 0));
            EXPECT_EQ(objects.back()->GetObjNumber(), k);
            objects.back()->AddEntry("N", new PDF::CIntegerObject(k));
        }
        for (CObjectPtr& p : objects) {
            EXPECT_TRUE(p->Flush(true));
            p = nullptr;
        }
        file.SetRoot(pCatalog);
        EXPECT_TRUE(file.Close());
    }
    return StreamBytes(pTarget.Get());
}

// Reading every object once, then again after the idle ones were released.
TEST(Handles, ReleasedObjectsReadTheSameAgain) {
    const int kCount = 3 * kSweep;
    struct SCase {
        const char* name;
        std::string pdf;
    } cases[] = {
        {"classic table", readertest::MakePdf(NumberedBodies(kCount))},
        {"written plainly", WrittenFile(kCount, false)},
        {"object streams", WrittenFile(kCount, true)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFileImpl file;
        ASSERT_TRUE(file.Open(MemoryOf(c.pdf)));
        CXRefTable& table = file.GetMainTable();
        CObjectPtr pRoot = file.GetRoot();
        ASSERT_FALSE(pRoot.IsNull());
        std::vector<int> flags(static_cast<size_t>(kCount) + 2);
        for (int k = 2; k <= kCount + 1; ++k) {
            CObjectPtr p = file.GetObject(k, 0);
            ASSERT_EQ(IntegerAt(p, "N"), k);
            flags[static_cast<size_t>(k)] = p->GetFlags();
        }
        table.ReleaseIdleObjects();
        // What stays: the catalog (held as the root) and the object streams' objects.
        EXPECT_LT(table.GetObjectCount(), 1 + kCount / 50);
        EXPECT_EQ(table.GetHeldObject(kCount / 2), nullptr);
        for (int k = 2; k <= kCount + 1; ++k) {
            CObjectPtr p = file.GetObject(k, 0);
            ASSERT_EQ(IntegerAt(p, "N"), k);
            EXPECT_EQ(p->GetFlags(), flags[static_cast<size_t>(k)]);
            EXPECT_FALSE(p->IsDirty());
        }
        // The root is the table's object still.
        EXPECT_EQ(file.GetObject(1, 0).Get(), pRoot.Get());
    }
}

// What somebody holds or needs is never released; once that ends, it goes.
TEST(Handles, ObjectsInUseStay) {
    struct SCase {
        const char* name;
        // Makes the object stay; the hold (if any) lives in the pointer given.
        std::function<void(CObjectPtr& p, CObjectPtr& hold)> keep;
        // Ends what kept it.
        std::function<void(CObjectPtr& p, CObjectPtr& hold)> end;
        // Unlocked once only the table holds it: loaded, but no release unloads it.
        bool unlockAlone = false;
    } cases[] = {
        {"held", [](CObjectPtr& p, CObjectPtr& hold) { hold = p; }, [](CObjectPtr&, CObjectPtr& hold) { hold = nullptr; }},
        {"dirty", [](CObjectPtr& p, CObjectPtr&) { p->AddEntry("M", new PDF::CIntegerObject(1)); },
         [](CObjectPtr& p, CObjectPtr&) {
             p->SetDirty(false);
             p->Unload();
         }},
        {"locked", [](CObjectPtr& p, CObjectPtr&) { p->Lock(); }, [](CObjectPtr& p, CObjectPtr&) { p->Unlock(); }},
        {"user data", [](CObjectPtr& p, CObjectPtr&) { p->SetUserData(&p); },
         [](CObjectPtr& p, CObjectPtr&) { p->SetUserData(nullptr); }},
        {"loaded", [](CObjectPtr& p, CObjectPtr&) { p->Lock(); }, [](CObjectPtr& p, CObjectPtr&) { p->Unload(); },
         true},
    };
    const std::string pdf = readertest::MakePdf(NumberedBodies(20));
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFileImpl file;
        ASSERT_TRUE(file.Open(MemoryOf(pdf)));
        CXRefTable& table = file.GetMainTable();
        CIndirectObject* pRaw = nullptr;
        CObjectPtr hold;
        {
            CObjectPtr p = file.GetObject(7, 0);
            ASSERT_EQ(IntegerAt(p, "N"), 7);
            pRaw = static_cast<CIndirectObject*>(p.Get());
            c.keep(p, hold);
        }
        if (c.unlockAlone) {
            ASSERT_EQ(pRaw->GetRefCount(), 1);
            pRaw->Unlock();
            ASSERT_TRUE(pRaw->IsLoaded());
        }
        table.ReleaseIdleObjects();
        ASSERT_EQ(table.GetHeldObject(7), pRaw);
        table.ReleaseIdleObjects(); // a survivor is looked at again, and stays again
        ASSERT_EQ(table.GetHeldObject(7), pRaw);
        {
            CObjectPtr p(pRaw);
            c.end(p, hold);
        }
        table.ReleaseIdleObjects();
        EXPECT_EQ(table.GetHeldObject(7), nullptr);
        EXPECT_EQ(IntegerAt(file.GetObject(7, 0), "N"), 7);
    }
}

TEST(Handles, ReleasedObjectsKeepFlagsAndObjectsUnlikeTheirEntryStay) {
    CXRefTable table;
    for (int n = 1; n <= 4; ++n)
        table.SetEntry(n, 0, 100 * n, -1, -1);
    table.SetEntry(5, 0, 0, 9, 0); // compressed
    table.SetEntry(9, 0, 900, -1, -1);
    struct SCase {
        int n;
        int flags;
        bool released;
    } cases[] = {{1, 3, true}, {2, 1, true}, {3, 0, true}, {4, 7, false}, {5, 2, true}};
    for (const SCase& c : cases)
        table.GetObject(c.n, 0)->SetFlags(c.flags);
    // An entry whose generation changed (a later section reused the number) gives its object
    // that generation; idle, it may then go, and the next one has the generation too.
    {
        CObjectPtr pNine = table.GetObject(9, 0);
        table.SetEntry(9, 2, 900, -1, -1);
        EXPECT_EQ(pNine->GetGenNumber(), 2);
        EXPECT_EQ(pNine->Tell(), 900);
    }
    table.ReleaseIdleObjects();
    EXPECT_EQ(table.GetHeldObject(9), nullptr);
    EXPECT_EQ(table.GetObject(9, 2)->GetGenNumber(), 2);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(table.GetHeldObject(c.n) == nullptr, c.released);
        CObjectPtr p = table.GetObject(c.n, 0);
        EXPECT_EQ(p->GetFlags(), c.flags);
        EXPECT_EQ(p->Tell(), c.n == 5 ? 0 : 100 * c.n);
    }
    // A removed number neither keeps nor gives flags; a freed one gives no object.
    table.Remove(2);
    table.SetEntry(2, 0, 250, -1, -1);
    EXPECT_EQ(table.GetObject(2, 0)->GetFlags(), 3);
    table.SetFree(3, 1, 0);
    table.ReleaseIdleObjects();
    EXPECT_EQ(table.GetHeldObject(3), nullptr);
    EXPECT_TRUE(table.GetObject(3, 0).IsNull());
    table.SetEntry(3, 1, 300, -1, -1);
    EXPECT_EQ(table.GetObject(3, 1)->GetFlags(), 3);
    EXPECT_EQ(table.GetObjectCount(), 2); // 4 stayed; 3 is new
    EXPECT_EQ(table.GetHeldObject(4)->GetFlags(), 7);
}

// Written objects, plain and in an object stream that is still open, read back from the output.
TEST(Handles, WrittenObjectsReadBackAfterRelease) {
    for (bool bObjectStreams : {false, true}) {
        SCOPED_TRACE(bObjectStreams);
        const int kCount = 2 * kSweep;
        BSE::CObjectPtr<BSE::CMemoryStream> pTarget = new BSE::CMemoryStream();
        CFileImpl file;
        ASSERT_TRUE(file.Create(pTarget.Get(), CString(), false, bObjectStreams));
        ASSERT_TRUE(file.SetVersion(PDF::CVersion(1, 7)));
        CObjectPtr pCatalog = file.CreateIndirectObject(0, 0, 3);
        pCatalog->AddEntry("Type", new PDF::CNameObject("Catalog"));
        file.SetRoot(pCatalog);
        // Object streams take numbers between the objects: the numbers are kept.
        std::vector<int> numbers;
        for (int i = 0; i < kCount; ++i) {
            CObjectPtr p = file.CreateIndirectObject(0, 0, i % 3); // groups 0 to 2
            p->AddEntry("N", new PDF::CIntegerObject(i));
            numbers.push_back(p->GetObjNumber());
            ASSERT_TRUE(p->Flush(true));
        }
        CXRefTable& table = file.GetMainTable();
        EXPECT_LT(table.GetObjectCount(), kSweep + kCount / 100);
        table.ReleaseIdleObjects();
        EXPECT_LT(table.GetObjectCount(), kCount / 100);
        // Read back from the output, for members of open object streams from their bodies.
        for (int i = 0; i < kCount; ++i) {
            CObjectPtr p = file.GetObject(numbers[static_cast<size_t>(i)], 0);
            ASSERT_EQ(IntegerAt(p, "N"), i);
            // A member loaded from an object stream gets flags 0, released or not.
            EXPECT_EQ(p->GetFlags(), bObjectStreams ? 0 : i % 3);
            EXPECT_FALSE(p->IsDirty());
        }
        // Changed and written again after a release.
        const int nChanged = numbers[5];
        CObjectPtr pChanged = file.GetObject(nChanged, 0);
        pChanged->AddEntry("N", new PDF::CIntegerObject(-5));
        table.ReleaseIdleObjects();
        EXPECT_EQ(table.GetHeldObject(nChanged), pChanged.Get());
        ASSERT_TRUE(pChanged->Flush(true));
        pChanged = nullptr;
        table.ReleaseIdleObjects();
        EXPECT_EQ(table.GetHeldObject(nChanged), nullptr);
        EXPECT_EQ(IntegerAt(file.GetObject(nChanged, 0), "N"), -5);
        ASSERT_TRUE(file.Close());
        CFileImpl reader;
        ASSERT_TRUE(reader.Open(MemoryOf(StreamBytes(pTarget.Get()))));
        EXPECT_EQ(IntegerAt(reader.GetObject(nChanged, 0), "N"), -5);
        EXPECT_EQ(IntegerAt(reader.GetObject(numbers.back(), 0), "N"), kCount - 1);
    }
}

TEST(Handles, LiveObjectsStayBoundedWhileReadingInOrder) {
    const int kCount = 200000;
    const std::string pdf = readertest::MakePdf(NumberedBodies(kCount));
    CFileImpl file;
    ASSERT_TRUE(file.Open(MemoryOf(pdf)));
    CXRefTable& table = file.GetMainTable();
    int nMax = 0;
    int64_t nSum = 0;
    for (int k = 2; k <= kCount + 1; ++k) {
        CObjectPtr p = file.GetObject(k, 0);
        nSum += IntegerAt(p, "N");
        nMax = std::max(nMax, table.GetObjectCount());
    }
    EXPECT_EQ(nSum, (int64_t{kCount} + 1) * (kCount + 2) / 2 - 1);
    EXPECT_LE(nMax, kSweep + 2);
}

// A page-tree-like file: the catalog's Kids are nodes, each node's Kids are leaves << /N k >>.
std::string TreeFile(int nNodes, int nLeavesPerNode) {
    std::vector<std::string> bodies(1 + static_cast<size_t>(nNodes) * (1 + nLeavesPerNode));
    std::string rootKids;
    int n = 2;
    for (int i = 0; i < nNodes; ++i) {
        const int nNode = n++;
        rootKids += std::to_string(nNode) + " 0 R ";
        std::string kids;
        for (int j = 0; j < nLeavesPerNode; ++j) {
            const int nLeaf = n++;
            kids += std::to_string(nLeaf) + " 0 R ";
            bodies[static_cast<size_t>(nLeaf - 1)] = "<< /N " + std::to_string(nLeaf) + " >>";
        }
        bodies[static_cast<size_t>(nNode - 1)] = "<< /Kids [" + kids + "] >>";
    }
    bodies[0] = "<< /Type /Catalog /Kids [" + rootKids + "] >>";
    return readertest::MakePdf(bodies);
}

// Samples the live objects of both files whenever the source loads an object.
class CLiveSampler : public PDF::CFileEventListener {
public:
    CLiveSampler(CFileImpl& source, CFileImpl& target) : m_source(source), m_target(target) {}
    void OnLoadObject(CFileImpl*, int, int) override {
        m_nMaxSource = std::max(m_nMaxSource, m_source.GetMainTable().GetObjectCount());
        m_nMaxTarget = std::max(m_nMaxTarget, m_target.GetMainTable().GetObjectCount());
        ++m_nLoads;
    }
    CFileImpl& m_source;
    CFileImpl& m_target;
    int m_nMaxSource = 0;
    int m_nMaxTarget = 0;
    int m_nLoads = 0;
};

TEST(Handles, LiveObjectsStayBoundedWhileCopying) {
    const int kNodes = 400, kLeaves = 500; // 200,400 objects
    const int kObjects = 1 + kNodes * (1 + kLeaves);
    const std::string pdf = TreeFile(kNodes, kLeaves);
    for (bool bObjectStreams : {false, true}) {
        SCOPED_TRACE(bObjectStreams);
        CFileImpl source;
        ASSERT_TRUE(source.Open(MemoryOf(pdf)));
        BSE::CObjectPtr<BSE::CMemoryStream> pTarget = new BSE::CMemoryStream();
        std::vector<std::pair<int, int>> samples; // source number, target number
        {
            CFileImpl target;
            ASSERT_TRUE(target.Create(pTarget.Get(), CString(), false, bObjectStreams));
            ASSERT_TRUE(target.SetVersion(PDF::CVersion(1, 7)));
            CLiveSampler sampler(source, target);
            source.AddListener(&sampler);
            PDF::CObjectCopier copier(&source, &target);
            if (bObjectStreams)
                copier.SetFlags(0);
            CObjectPtr pRoot = copier.Traverse(source.GetRoot().Get());
            ASSERT_FALSE(pRoot.IsNull());
            EXPECT_EQ(sampler.m_nLoads, kObjects - 1); // the catalog was loaded at Open
            // The root's value holds its kids; one node's value holds its leaves.
            const int nBound = 2 * kSweep + kNodes + kLeaves + 64;
            EXPECT_LE(sampler.m_nMaxSource, nBound);
            EXPECT_LE(sampler.m_nMaxTarget, nBound);
            // Copies read back from the written output.
            for (int n = 3; n <= kObjects; n += 997) {
                CObjectPtr pCopy = target.GetCopiedObject(&source, n);
                ASSERT_FALSE(pCopy.IsNull()) << n;
                const int64_t nValue = IntegerAt(pCopy, "N");
                if (nValue != -1) {
                    EXPECT_EQ(nValue, n);
                    samples.emplace_back(n, pCopy->GetObjNumber());
                }
            }
            ASSERT_FALSE(samples.empty());
            ASSERT_TRUE(pRoot->Flush(true));
            target.SetRoot(pRoot);
            pRoot = nullptr;
            source.RemoveListener(&sampler);
            ASSERT_TRUE(target.Close());
        }
        CFileImpl reader;
        ASSERT_TRUE(reader.Open(MemoryOf(StreamBytes(pTarget.Get()))));
        for (const auto& [nSource, nCopy] : samples)
            EXPECT_EQ(IntegerAt(reader.GetObject(nCopy, 0), "N"), nSource);
        CObjectPtr pKids = (*reader.GetRoot())["Kids"];
        ASSERT_FALSE(pKids.IsNull());
        EXPECT_EQ(pKids->GetSize(), kNodes);
        CObjectPtr pLastNode = pKids[kNodes - 1];
        EXPECT_EQ(IntegerAt((*pLastNode)["Kids"][kLeaves - 1], "N"), kObjects);
    }
}

// Many objects held at once: every sweep looks only at what was made since the last one and at
// as many survivors, so holding a million objects costs linear time (a sweep over all live
// objects for each new one would take hours).
TEST(Handles, SweepsStayLinearWhenObjectsAreHeld) {
    const int kCount = 1000000;
    CXRefTable table;
    for (int n = 1; n <= kCount; ++n)
        table.SetEntry(n, 0, 10 * static_cast<int64_t>(n), -1, -1);
    const auto start = std::chrono::steady_clock::now();
    std::vector<CObjectPtr> held;
    held.reserve(kCount);
    for (int n = 1; n <= kCount; ++n) {
        CObjectPtr p = table.GetObject(n, 0);
        if (n % 2 == 0)
            held.push_back(p); // every second one stays
    }
    EXPECT_LE(table.GetObjectCount(), kCount / 2 + kCount / 2 / 2 + kSweep);
    table.ReleaseIdleObjects();
    EXPECT_EQ(table.GetObjectCount(), kCount / 2);
    held.clear();
    // Asking for the held ones again reuses them; new objects make the sweeps find them idle.
    for (int round = 0; round < 3; ++round)
        for (int n = 1; n <= kCount; n += 2)
            table.GetObject(n, 0);
    EXPECT_LE(table.GetObjectCount(), kSweep + 1);
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(dSeconds, 30.0);
}

// Many held objects do not let idle new ones pile up: at most one sweep's worth waits (and the
// object each sweep made, held then, until the survivors' turn comes), and the held ones go
// within as many new objects as there are survivors once they are let go.
TEST(Handles, IdleObjectsDoNotWaitBehindManyHeldOnes) {
    const int kHeld = 8 * kSweep, kNew = 6 * kSweep;
    const int kLast = kHeld + 2 * kNew;
    const int kBound = kHeld + kSweep + kHeld / kSweep;
    CXRefTable table;
    for (int n = 1; n <= kLast; ++n)
        table.SetEntry(n, 0, 10 * static_cast<int64_t>(n), -1, -1);
    std::vector<CObjectPtr> held;
    for (int n = 1; n <= kHeld; ++n)
        held.push_back(table.GetObject(n, 0));
    int nMax = 0;
    for (int n = kHeld + 1; n <= kHeld + kNew; ++n) {
        table.GetObject(n, 0); // idle at once
        nMax = std::max(nMax, table.GetObjectCount());
    }
    EXPECT_LE(nMax, kBound);
    EXPECT_GE(nMax, kHeld + kSweep - 1); // the sweeps come no earlier
    // Let go: the held ones are looked at again, the longest unseen first, while new ones come.
    CIndirectObject* pFirst = static_cast<CIndirectObject*>(held.front().Get());
    held.clear();
    EXPECT_EQ(table.GetHeldObject(1), pFirst);
    nMax = 0;
    for (int n = kHeld + kNew + 1; n <= kLast; ++n) {
        table.GetObject(n, 0);
        nMax = std::max(nMax, table.GetObjectCount());
    }
    EXPECT_LE(nMax, kBound);
    EXPECT_EQ(table.GetHeldObject(1), nullptr);
    EXPECT_LE(table.GetObjectCount(), kHeld - kNew + kSweep + kHeld / kSweep);
    table.ReleaseIdleObjects();
    EXPECT_EQ(table.GetObjectCount(), 0);
    // Released ones come back from their entries.
    for (int n : {1, kHeld, kLast}) {
        CObjectPtr p = table.GetObject(n, 0);
        ASSERT_FALSE(p.IsNull());
        EXPECT_EQ(p->Tell(), 10 * static_cast<int64_t>(n));
    }
}

} // namespace
