#include "pdf/objects/copier.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <memory>
#include <string>
#include <vector>

#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/placeholders.h"
#include "pdf/objects/values.h"
#include "reader_test_util.h"
#include "../../common/stack_thread.h"

using PDF::CFileImpl;
using PDF::CIndirectObject;
using PDF::CObject;
using PDF::CObjectCopier;
using PDF::CObjectPtr;

namespace {

using stacktest::kStackScale;
using stacktest::RunOnStack;

// A target that cannot create files on disk: it writes nothing unless asked to, and then
// records the value and stream object of each flushed object and gives it a position.
class CTargetFile : public CFileImpl {
public:
    bool FlushObject(CIndirectObject* pObject, bool bReferences) override {
        ++flushes;
        withReferences += bReferences;
        if (!writes)
            return false;
        if (bReferences && flushReferences) {
            // As a writer does: the objects it refers to first (those that can be written now).
            CObjectPtr pValue = pObject->GetValueObject();
            if (!pValue.IsNull() && pValue->IsDictionary())
                for (int p = pValue->GetBegin(); p != pValue->GetEnd(); p = pValue->GetNext(p)) {
                    CObjectPtr pEntry = pValue->GetValue(p);
                    if (!pEntry.IsNull() && pEntry->IsIndirect() && pEntry->IsDirty())
                        pEntry->Flush(false);
                }
        }
        if (record) {
            const size_t n = static_cast<size_t>(pObject->GetObjNumber());
            if (values.size() <= n) {
                values.resize(n + 1);
                streams.resize(n + 1);
                writtenTimes.resize(n + 1);
            }
            values[n] = pObject->GetValueObject();
            streams[n] = pObject->GetStreamObject();
            ++writtenTimes[n];
        }
        pObject->Seek(nextPosition);
        nextPosition += 10;
        return true;
    }
    CObjectPtr CreateIndirectObject(int nObjNumber, int nGenNumber, int nFlags) override {
        CObjectPtr p = CFileImpl::CreateIndirectObject(nObjNumber, nGenNumber, nFlags);
        if (lockNew && !p.IsNull())
            p->Lock();
        return p;
    }

    // The value written for the object (or, while it was not written, its value in memory).
    CObjectPtr ValueOf(CObject* pCopy) const {
        const size_t n = static_cast<size_t>(pCopy->GetObjNumber());
        if (n < values.size() && !values[n].IsNull())
            return values[n];
        return pCopy->IsDirty() ? pCopy->GetValueObject() : CObjectPtr();
    }

    bool writes = false;
    bool record = true;
    bool lockNew = false;
    bool flushReferences = false;
    int flushes = 0;
    int withReferences = 0;
    int64_t nextPosition = 100;
    std::vector<CObjectPtr> values, streams;
    std::vector<int> writtenTimes;
};

// Counts the objects a file loads.
class CLoadCounter : public PDF::CFileEventListener {
public:
    void OnLoadObject(CFileImpl*, int nObjNumber, int) override {
        if (loads.size() <= static_cast<size_t>(nObjNumber))
            loads.resize(static_cast<size_t>(nObjNumber) + 1);
        ++loads[static_cast<size_t>(nObjNumber)];
        ++total;
    }
    int Of(int n) const { return static_cast<size_t>(n) < loads.size() ? loads[static_cast<size_t>(n)] : 0; }
    std::vector<int> loads;
    int total = 0;
};

// A source file opened from the object bodies (objects 1, 2, ...) and a target.
struct SFiles {
    explicit SFiles(const std::vector<std::string>& bodies) : data(readertest::MakePdf(bodies)) {
        EXPECT_TRUE(source.Open(readertest::MemoryOf(data)));
        source.AddListener(&sourceLoads);
    }
    CObjectPtr Source(int n) { return source.GetObject(n, 0); }

    std::string data;
    CFileImpl source;
    CTargetFile target;
    CLoadCounter sourceLoads;
};

// Counts what it walks.
class CCountingCopier : public CObjectCopier {
public:
    using CObjectCopier::CObjectCopier;
    CObjectPtr TraverseDictionary(CObject* p) override {
        ++dictionaries;
        return CObjectCopier::TraverseDictionary(p);
    }
    int dictionaries = 0;
};

const std::vector<std::string> kSmall = {
    "<< /Type /Catalog /A 2 0 R /B 2 0 R /Self 3 0 R /S 4 0 R /Arr [2 0 R 5 0 R 7] >>",
    "<< /X 1 /Y (text) /Z /Name /R 2.5 /T true >>",
    "<< /Me 3 0 R /N 5 >>",
    "<< /Length 7 /Filter /ASCIIHexDecode /DecodeParms << /K 1 >> >>\nstream\n414243>\nendstream",
    "[1 2 3]",
};

int64_t IntegerAt(CObject* p, const char* szKey) {
    CObjectPtr v = (*p)[szKey];
    return v.IsNull() ? -1 : v->GetIntegerValue();
}

TEST(ObjectCopier, ConstructionRegistersTheFiles) {
    SFiles f(kSmall);
    CObjectCopier none;
    EXPECT_EQ(none.GetSourceFile(), nullptr);
    EXPECT_TRUE(none.GetFlush());
    EXPECT_EQ(none.GetFlags(), 3);
    EXPECT_EQ(f.target.GetSourceIndex(&f.source), -1);
    EXPECT_FALSE(none.SetFiles(&f.source, nullptr));
    EXPECT_EQ(f.target.GetSourceIndex(&f.source), -1);

    CObjectCopier copier(&f.source, &f.target);
    EXPECT_EQ(copier.GetSourceFile(), &f.source);
    EXPECT_EQ(copier.GetTargetFile(), &f.target);
    EXPECT_EQ(f.target.GetSourceIndex(&f.source), 0);
    EXPECT_TRUE(f.source.GetCopyMaps().HasTargetFile(&f.target));
    CObjectCopier second(&f.source, &f.target); // registered once
    EXPECT_EQ(f.target.GetSourceIndex(&f.source), 0);
}

TEST(ObjectCopier, ScalarsAndContainers) {
    CObjectCopier copier; // no files: nothing indirect is reached
    CObjectPtr pInner = new PDF::CArrayObject();
    pInner->Add(new PDF::CIntegerObject(4));
    CObjectPtr pDict = new PDF::CDictionaryObject();
    CObjectPtr pName = new PDF::CNameObject("N");
    pDict->AddEntry("Name", pName);
    pDict->AddEntry("Gone", CObjectPtr());
    pDict->AddEntry("Inner", pInner);
    CObjectPtr pArray = new PDF::CArrayObject();
    pArray->Add(pDict);
    pArray->Add(CObjectPtr());
    pArray->Add(new PDF::CRealObject(0.5));

    CObjectPtr pCopy = copier.Traverse(pArray.Get());
    ASSERT_FALSE(pCopy.IsNull());
    ASSERT_NE(pCopy.Get(), pArray.Get());
    ASSERT_EQ(pCopy->GetSize(), 3);
    EXPECT_TRUE((*pCopy)[1].IsNull());
    EXPECT_EQ((*pCopy)[2].Get(), (*pArray)[2].Get()); // scalars are shared
    CObjectPtr pDictCopy = (*pCopy)[0];
    ASSERT_TRUE(pDictCopy->IsDictionary());
    EXPECT_NE(pDictCopy.Get(), pDict.Get());
    EXPECT_EQ((*pDictCopy)["Name"].Get(), pName.Get());
    EXPECT_EQ(pDictCopy->GetIndex("Gone"), -1);
    CObjectPtr pInnerCopy = (*pDictCopy)["Inner"];
    EXPECT_NE(pInnerCopy.Get(), pInner.Get());
    EXPECT_EQ((*pInnerCopy)[0]->GetIntegerValue(), 4);
    // Keys keep their order.
    std::string keys;
    for (int p = pDictCopy->GetBegin(); p != pDictCopy->GetEnd(); p = pDictCopy->GetNext(p))
        keys += std::string(pDictCopy->GetKey(p)) + ",";
    EXPECT_EQ(keys, "Name,Inner,");

    // Hooks called directly with null, and the placeholders.
    EXPECT_TRUE(copier.TraverseDictionary(nullptr).IsNull());
    EXPECT_TRUE(copier.TraverseArray(nullptr).IsNull());
    EXPECT_TRUE(copier.TraverseIndirectObject(nullptr).IsNull());
    EXPECT_TRUE(copier.Traverse(nullptr).IsNull());
    CObjectPtr pContents = new PDF::CContentsObject(16);
    CObjectPtr pByteRange = new PDF::CByteRangeObject(static_cast<PDF::CContentsObject*>(pContents.Get()));
    CObjectPtr pByteRangeCopy = copier.Traverse(pByteRange.Get());
    ASSERT_FALSE(pByteRangeCopy.IsNull());
    EXPECT_NE(pByteRangeCopy.Get(), pByteRange.Get());
    EXPECT_TRUE(pByteRangeCopy->IsArray());
    EXPECT_FALSE(pByteRangeCopy->IsPlaceholder());
    ASSERT_EQ(pByteRangeCopy->GetSize(), 4);
    EXPECT_EQ((*pByteRangeCopy)[1]->GetIntegerValue(), 2147483647);
    EXPECT_EQ(copier.Traverse(pContents.Get()).Get(), pContents.Get()); // shared like a string
}

TEST(ObjectCopier, SameObjectTwiceGivesTheSameCopy) {
    SFiles f(kSmall);
    CObjectPtr pTwo = f.Source(2);
    CCountingCopier copier(&f.source, &f.target);
    copier.SetFlush(false);
    CObjectPtr pFirst = copier.Traverse(pTwo.Get());
    ASSERT_FALSE(pFirst.IsNull());
    EXPECT_TRUE(pFirst->IsIndirect());
    EXPECT_EQ(pFirst->GetFile(), &f.target);
    EXPECT_EQ(copier.dictionaries, 1);
    EXPECT_EQ(f.target.GetCopiedObject(&f.source, 2).Get(), pFirst.Get());

    // Again, from a dictionary that refers to it twice, and with a second copier.
    CObjectPtr pSecond = copier.Traverse(pTwo.Get());
    EXPECT_EQ(pSecond.Get(), pFirst.Get());
    EXPECT_EQ(copier.dictionaries, 1); // nothing walked again
    CCountingCopier other(&f.source, &f.target);
    other.SetFlush(false);
    EXPECT_EQ(other.Traverse(pTwo.Get()).Get(), pFirst.Get());
    EXPECT_EQ(other.dictionaries, 0);

    CObjectPtr pRoot = other.Traverse(f.Source(1).Get());
    ASSERT_FALSE(pRoot.IsNull());
    EXPECT_EQ((*pRoot)["A"].Get(), pFirst.Get());
    EXPECT_EQ((*pRoot)["B"].Get(), pFirst.Get());
    EXPECT_EQ((*(*pRoot)["Arr"])[0].Get(), pFirst.Get());
    CObjectPtr pValue = pFirst->GetValueObject();
    EXPECT_EQ(IntegerAt(pValue, "X"), 1);
    PDF::CString& text = (*pValue)["Y"]->GetStringValue();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.GetData()), static_cast<size_t>(text.GetLength())),
              "text");
    EXPECT_STREQ((*pValue)["Z"]->GetName(), "Name");
    EXPECT_TRUE((*pValue)["T"]->GetBooleanValue());
    EXPECT_FALSE(pFirst->IsLocked());
}

TEST(ObjectCopier, SelfReferringDictionary) {
    SFiles f(kSmall);
    CObjectCopier copier(&f.source, &f.target);
    copier.SetFlush(false);
    CObjectPtr pCopy = copier.Traverse(f.Source(3).Get());
    ASSERT_FALSE(pCopy.IsNull());
    EXPECT_EQ((*pCopy)["Me"].Get(), pCopy.Get());
    EXPECT_EQ(IntegerAt(pCopy, "N"), 5);
    EXPECT_NE(pCopy->GetObjNumber(), 0);
    EXPECT_FALSE(pCopy->IsLocked());
}

TEST(ObjectCopier, UnregisteredSourceGivesNull) {
    SFiles f(kSmall);
    CTargetFile other;
    CObjectCopier copier(nullptr, &other); // the source is never registered with this target
    EXPECT_TRUE(copier.Traverse(f.Source(2).Get()).IsNull());
    CObjectPtr pRoot = f.Source(1)->GetValueObject();
    CObjectPtr pCopy = copier.Traverse(pRoot.Get());
    ASSERT_FALSE(pCopy.IsNull());
    EXPECT_STREQ((*pCopy)["Type"]->GetName(), "Catalog");
    for (const char* szKey : {"A", "B", "Self", "S"})
        EXPECT_EQ(pCopy->GetIndex(szKey), -1) << szKey;
    CObjectPtr pArray = (*pCopy)["Arr"];
    ASSERT_EQ(pArray->GetSize(), 3); // the array keeps its length
    EXPECT_TRUE((*pArray)[0].IsNull());
    EXPECT_TRUE((*pArray)[1].IsNull());
    EXPECT_EQ((*pArray)[2]->GetIntegerValue(), 7);
    EXPECT_LE(other.GetMainTable().GetSize(), 1); // nothing was created

    // An indirect object without a file, and no target at all.
    CObjectPtr pOrphan = new CIndirectObject(5, 0, nullptr, -1, 3);
    CObjectCopier registered(&f.source, &f.target);
    EXPECT_TRUE(registered.Traverse(pOrphan.Get()).IsNull());
    CObjectCopier noTarget(&f.source, nullptr);
    EXPECT_TRUE(noTarget.Traverse(f.Source(2).Get()).IsNull());
}

TEST(ObjectCopier, FlagsOfNewCopies) {
    struct SCase {
        int copierFlags;
        int sourceFlags;
        int expected;
    } cases[] = {{3, 0, 0}, {3, 1, 1}, {3, 2, 2}, {3, 3, 3}, {2, 0, 2}, {2, 3, 2}, {0, 3, 0}, {1, 2, 1}};
    for (const SCase& c : cases) {
        SFiles f(kSmall);
        CObjectCopier copier(&f.source, &f.target);
        copier.SetFlush(false);
        copier.SetFlags(c.copierFlags);
        CObjectPtr pSource = f.Source(2);
        pSource->SetFlags(c.sourceFlags);
        CObjectPtr pCopy = copier.Traverse(pSource.Get());
        ASSERT_FALSE(pCopy.IsNull());
        EXPECT_EQ(pCopy->GetFlags(), c.expected) << c.copierFlags << " " << c.sourceFlags;
    }
}

TEST(ObjectCopier, FlushFlag) {
    for (bool bFlush : {true, false}) {
        SFiles f(kSmall);
        f.target.writes = true;
        CObjectCopier copier(&f.source, &f.target);
        copier.SetFlush(bFlush);
        CObjectPtr pCopy = copier.Traverse(f.Source(1).Get());
        ASSERT_FALSE(pCopy.IsNull());
        CObjectPtr pTwo = f.target.GetCopiedObject(&f.source, 2);
        ASSERT_FALSE(pTwo.IsNull());
        if (bFlush) {
            // Every finished copy was written once, with its references, and keeps no value.
            EXPECT_EQ(f.target.flushes, 5);
            EXPECT_EQ(f.target.withReferences, 5);
            EXPECT_FALSE(pCopy->IsDirty());
            EXPECT_FALSE(pTwo->IsDirty());
            EXPECT_EQ(f.target.writtenTimes[static_cast<size_t>(pTwo->GetObjNumber())], 1);
        } else {
            EXPECT_EQ(f.target.flushes, 0);
            EXPECT_TRUE(pCopy->IsDirty());
            EXPECT_TRUE(pTwo->IsDirty());
            EXPECT_EQ(IntegerAt(pTwo->GetValueObject(), "X"), 1);
        }
        // Either way the content is the same.
        CObjectPtr pRoot = f.target.ValueOf(pCopy);
        ASSERT_FALSE(pRoot.IsNull());
        EXPECT_EQ((*pRoot)["A"].Get(), pTwo.Get());
        EXPECT_EQ(IntegerAt(f.target.ValueOf(pTwo), "X"), 1);
    }
}

TEST(ObjectCopier, LockedNewCopyIsAnsweredUnchanged) {
    SFiles f(kSmall);
    f.target.lockNew = true;
    CCountingCopier copier(&f.source, &f.target);
    copier.SetFlush(false);
    CObjectPtr pCopy = copier.Traverse(f.Source(2).Get());
    ASSERT_FALSE(pCopy.IsNull());
    EXPECT_TRUE(pCopy->IsLocked());
    EXPECT_TRUE(pCopy->GetValueObject().IsNull());
    EXPECT_EQ(copier.dictionaries, 0);
}

TEST(ObjectCopier, SourcesWithoutPositiveNumberGetNewCopies) {
    SFiles f(kSmall);
    CObjectCopier copier(&f.source, &f.target);
    copier.SetFlush(false);
    // A holder outside the table (number -1) whose value refers to itself.
    CObjectPtr pHolder = new CIndirectObject(0, &f.source, -1);
    ASSERT_EQ(pHolder->GetObjNumber(), -1);
    pHolder->AddEntry("V", new PDF::CIntegerObject(8));
    pHolder->AddEntry("Loop", pHolder);
    CObjectPtr pDict = new PDF::CDictionaryObject();
    pDict->AddEntry("A", pHolder);
    pDict->AddEntry("B", pHolder);

    CObjectPtr pCopy = copier.Traverse(pDict.Get());
    CObjectPtr pA = (*pCopy)["A"], pB = (*pCopy)["B"];
    ASSERT_FALSE(pA.IsNull());
    ASSERT_FALSE(pB.IsNull());
    EXPECT_NE(pA.Get(), pB.Get());
    EXPECT_NE(pA->GetObjNumber(), pB->GetObjNumber());
    for (CObject* p : {pA.Get(), pB.Get()}) {
        EXPECT_EQ(IntegerAt(p, "V"), 8);
        EXPECT_EQ((*p)["Loop"].Get(), p); // the cycle ends at the copy being filled
    }
    EXPECT_NE(copier.Traverse(pHolder.Get()).Get(), pA.Get());
    pHolder->DeleteEntry("Loop"); // the cycle would keep the holder alive
}

TEST(ObjectCopier, StreamKeepsFiltersAndEncodedData) {
    SFiles f(kSmall);
    CObjectCopier copier(&f.source, &f.target);
    copier.SetFlush(false);
    CObjectPtr pSource = f.Source(4);
    CObjectPtr pCopy = copier.Traverse(pSource.Get());
    ASSERT_FALSE(pCopy.IsNull());
    ASSERT_TRUE(pCopy->IsStream());
    EXPECT_EQ(pCopy->GetStreamObject().Get(), pSource->GetStreamObject().Get());
    EXPECT_STREQ((*pCopy)["Filter"]->GetName(), "ASCIIHexDecode");
    EXPECT_EQ(IntegerAt(pCopy, "Length"), 7);
    CObjectPtr pParms = (*pCopy)["DecodeParms"];
    ASSERT_FALSE(pParms.IsNull());
    EXPECT_NE(pParms.Get(), (*pSource)["DecodeParms"].Get());
    EXPECT_EQ(IntegerAt(pParms, "K"), 1);
    std::string raw;
    BSE::CObjectPtr<PDF::IByteStream> pRaw(pCopy->GetStream());
    ASSERT_TRUE(readertest::ReadAll(pRaw, raw));
    EXPECT_EQ(raw, "414243>");
    // A non-stream copy has no stream object.
    EXPECT_TRUE(copier.Traverse(f.Source(5).Get())->GetStreamObject().IsNull());
}

// After a written copy, the source's value is dropped when the copy loaded it; a value loaded
// before stays, and nothing is dropped while the copy is not written.
TEST(ObjectCopier, SourceValuesAreDroppedAfterWrittenCopies) {
    struct SCase {
        bool flush;
        bool writes;
        bool dropped;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const SCase& c : cases) {
        SFiles f(kSmall);
        f.target.writes = c.writes;
        CObjectPtr pTwo = f.Source(2), pThree = f.Source(3), pFive = f.Source(5);
        pFive->GetValueObject(); // loaded before the copy
        const int nFiveLoads = f.sourceLoads.Of(5);
        ASSERT_EQ(nFiveLoads, 1);
        CObjectPtr pDict = new PDF::CDictionaryObject();
        pDict->AddEntry("Two", pTwo);
        pDict->AddEntry("Three", pThree);
        pDict->AddEntry("Five", pFive);
        CObjectCopier copier(&f.source, &f.target);
        copier.SetFlush(c.flush);
        copier.Traverse(pDict.Get());
        EXPECT_EQ(f.sourceLoads.Of(2), 1);
        EXPECT_EQ(f.sourceLoads.Of(5), 1);
        // Asking again shows whether the value is still there.
        EXPECT_EQ(IntegerAt(pTwo, "X"), 1);
        EXPECT_EQ(IntegerAt(pThree, "N"), 5);
        EXPECT_EQ(f.sourceLoads.Of(2), c.dropped ? 2 : 1) << c.flush << c.writes;
        EXPECT_EQ(f.sourceLoads.Of(3), c.dropped ? 2 : 1);
        EXPECT_EQ(f.sourceLoads.Of(5), 1); // loaded before: kept
        EXPECT_FALSE(pTwo->IsDirty());
    }
    // A source changed in memory is never dropped.
    SFiles f(kSmall);
    f.target.writes = true;
    CObjectPtr pTwo = f.Source(2);
    CObjectCopier copier(&f.source, &f.target);
    pTwo->AddEntry("New", new PDF::CIntegerObject(9));
    CObjectPtr pCopy = copier.Traverse(pTwo.Get());
    EXPECT_TRUE(pTwo->IsDirty());
    EXPECT_EQ(IntegerAt(pTwo, "New"), 9);
    EXPECT_EQ(IntegerAt(f.target.ValueOf(pCopy), "New"), 9);
}

TEST(ObjectCopier, DirectNestingIsBounded) {
    const int kDepth = PDF::CObjectTraverser::kMaxDepth + 1000;
    CObjectPtr pRoot = new PDF::CArrayObject();
    {
        CObjectPtr pLeaf = pRoot;
        for (int i = 0; i < kDepth; ++i) {
            CObjectPtr pNext = new PDF::CArrayObject();
            pLeaf->Add(pNext);
            pLeaf->Add(new PDF::CIntegerObject(i));
            pLeaf = pNext;
        }
    }
    CObjectCopier copier;
    CObjectPtr pCopy = copier.Traverse(pRoot.Get());
    EXPECT_TRUE(copier.IsDepthExceeded());
    // The copy is made of new arrays down to the limit; the deeper value is dropped.
    int nLevels = 0;
    CObjectPtr pSource = pRoot;
    for (CObjectPtr p = pCopy; !p.IsNull(); p = (*p)[0]) {
        ASSERT_NE(p.Get(), pSource.Get());
        ASSERT_EQ(p->GetSize(), 2);
        ++nLevels;
        pSource = (*pSource)[0];
    }
    EXPECT_EQ(nLevels, PDF::CObjectTraverser::kMaxDepth);

    // Below the limit nothing is cut.
    CObjectCopier shallow;
    CObjectPtr pInner = (*pRoot)[0];
    for (int i = 0; i < kDepth - 100; ++i)
        pInner = (*pInner)[0];
    shallow.Traverse(pInner.Get());
    EXPECT_FALSE(shallow.IsDepthExceeded());
}

// Objects 2 .. n+1 linked by /Next (and /Prev back), the last one back to the first when
// bCycle; object 1 is the catalog that refers to the first.
std::vector<std::string> Chain(int n, bool bCycle) {
    std::vector<std::string> bodies;
    bodies.reserve(static_cast<size_t>(n) + 1);
    bodies.push_back("<< /Type /Catalog /First 2 0 R /Last " + std::to_string(n + 1) + " 0 R >>");
    for (int k = 2; k <= n + 1; ++k) {
        std::string s = "<< /N " + std::to_string(k);
        if (k <= n)
            s += " /Next " + std::to_string(k + 1) + " 0 R";
        else if (bCycle)
            s += " /Next 2 0 R";
        if (k > 2)
            s += " /Prev " + std::to_string(k - 1) + " 0 R";
        bodies.push_back(s + " >>");
    }
    return bodies;
}

// Follows the copied chain from the copy of the catalog: every element once, in order, linked
// both ways.
void ExpectChainCopied(SFiles& f, CObject* pCatalogCopy, int n, bool bCycle) {
    CObjectPtr pCatalog = f.target.ValueOf(pCatalogCopy);
    ASSERT_FALSE(pCatalog.IsNull());
    CObjectPtr pFirst = (*pCatalog)["First"];
    ASSERT_FALSE(pFirst.IsNull());
    CObjectPtr pItem = pFirst, pPrevious;
    for (int k = 2; k <= n + 1; ++k) {
        ASSERT_FALSE(pItem.IsNull()) << k;
        ASSERT_EQ(pItem->GetFile(), &f.target);
        ASSERT_FALSE(pItem->IsLocked()) << k;
        CObjectPtr pValue = f.target.ValueOf(pItem);
        ASSERT_FALSE(pValue.IsNull()) << k;
        ASSERT_EQ(IntegerAt(pValue, "N"), k);
        if (k > 2) {
            ASSERT_EQ((*pValue)["Prev"].Get(), pPrevious.Get()) << k;
        }
        pPrevious = pItem;
        pItem = (*pValue)["Next"];
    }
    EXPECT_EQ((*pCatalog)["Last"].Get(), pPrevious.Get());
    if (bCycle)
        EXPECT_EQ(pItem.Get(), pFirst.Get());
    else
        EXPECT_TRUE(pItem.IsNull());
}

TEST(ObjectCopier, LongChainCopiesWithBoundedStack) {
    const int kCount = 200000;
    SFiles f(Chain(kCount, false));
    f.target.writes = true;
    CObjectPtr pCatalogCopy;
    bool bDepthExceeded = true;
    auto copy = [&] {
        CObjectCopier copier(&f.source, &f.target);
        pCatalogCopy = copier.Traverse(f.Source(1).Get());
        bDepthExceeded = copier.IsDepthExceeded();
    };
    ASSERT_TRUE(RunOnStack(kStackScale * 2 * 1024 * 1024, copy));
    ASSERT_FALSE(pCatalogCopy.IsNull());
    EXPECT_FALSE(bDepthExceeded);
    EXPECT_EQ(f.target.flushes, kCount + 1);
    ExpectChainCopied(f, pCatalogCopy, kCount, false);
    // Every element was loaded once for the copy and dropped again after it.
    EXPECT_EQ(f.sourceLoads.total, kCount); // the catalog was loaded when the file was opened
    int nReloaded = 0;
    for (int k = 2; k <= kCount + 1; k += 1000) {
        const int nBefore = f.sourceLoads.Of(k);
        EXPECT_EQ(IntegerAt(f.Source(k), "N"), k);
        nReloaded += f.sourceLoads.Of(k) - nBefore;
    }
    EXPECT_EQ(nReloaded, kCount / 1000);
}

TEST(ObjectCopier, CycleThroughDeferredCopies) {
    const int kCount = 3 * CObjectCopier::kMaxIndirectDepth + 7;
    for (bool bWrites : {true, false}) {
        SFiles f(Chain(kCount, true));
        f.target.writes = bWrites;
        f.target.flushReferences = true; // copies that wait in the queue must not be written empty
        CObjectCopier copier(&f.source, &f.target);
        copier.SetFlush(bWrites);
        // Entering in the middle: the cycle leads back through copies that were deferred.
        CObjectPtr pMiddleCopy = copier.Traverse(f.Source(kCount / 2).Get());
        ASSERT_FALSE(pMiddleCopy.IsNull());
        CObjectPtr pCatalogCopy = copier.Traverse(f.Source(1).Get());
        ASSERT_FALSE(pCatalogCopy.IsNull());
        EXPECT_FALSE(copier.IsDepthExceeded());
        ExpectChainCopied(f, pCatalogCopy, kCount, true);
        EXPECT_EQ(f.target.GetCopiedObject(&f.source, kCount / 2).Get(), pMiddleCopy.Get());
        if (bWrites) {
            EXPECT_EQ(f.target.flushes, kCount + 1);
            for (int k = 2; k <= kCount + 1; ++k) {
                CObjectPtr pCopy = f.target.GetCopiedObject(&f.source, k);
                ASSERT_EQ(f.target.writtenTimes[static_cast<size_t>(pCopy->GetObjNumber())], 1) << k;
            }
        }
    }
}

// A second top-level call that starts below the deferral depth finds the deferred copies
// complete: the queue is worked off before each outermost call returns.
TEST(ObjectCopier, DeferredCopiesAreCompleteWhenTheCallReturns) {
    const int kCount = CObjectCopier::kMaxIndirectDepth + 50;
    SFiles f(Chain(kCount, false));
    CObjectCopier copier(&f.source, &f.target);
    copier.SetFlush(false);
    CObjectPtr pFirst = copier.TraverseIndirectObject(f.Source(2).Get()); // a hook called directly
    ASSERT_FALSE(pFirst.IsNull());
    CObjectPtr pLast = f.target.GetCopiedObject(&f.source, kCount + 1);
    ASSERT_FALSE(pLast.IsNull());
    EXPECT_FALSE(pLast->IsLocked());
    EXPECT_EQ(IntegerAt(pLast, "N"), kCount + 1);
    CObjectPtr pCatalogCopy = copier.Traverse(f.Source(1).Get());
    ExpectChainCopied(f, pCatalogCopy, kCount, false);
}

// A copy reached again while it is filled (a cycle), or while it waits in the queue (beyond the
// deferral depth), is one to be filled in the context of the walk that made it, and in no other;
// once the outermost call returns, none is.
class CContextCopier : public CObjectCopier {
public:
    using CObjectCopier::CObjectCopier;
    CObjectPtr TraverseIndirectObject(CObject* p) override {
        CObjectPtr pCopy = CObjectCopier::TraverseIndirectObject(p);
        if (!pCopy.IsNull() && pCopy->IsLocked()) {
            ++reachedUnfilled;
            inOwnContext += IsCopyToBeFilledIn(pCopy.Get(), &kOwn) ? 1 : 0;
            inOtherContext += IsCopyToBeFilledIn(pCopy.Get(), &kOther) ? 1 : 0;
        }
        return pCopy;
    }
    const void* GetFillContext() const override { return &kOwn; }
    static constexpr int kOwn = 1, kOther = 2;
    int reachedUnfilled = 0, inOwnContext = 0, inOtherContext = 0;
};

TEST(ObjectCopier, CopiesToBeFilledAreKnownInTheirContext) {
    const int kCount = CObjectCopier::kMaxIndirectDepth + 20;
    SFiles f(Chain(kCount, true));
    CContextCopier copier(&f.source, &f.target);
    copier.SetFlush(false);
    CObjectPtr pCatalogCopy = copier.Traverse(f.Source(1).Get());
    ASSERT_FALSE(pCatalogCopy.IsNull());
    ExpectChainCopied(f, pCatalogCopy, kCount, true);
    // Each Prev names the element being filled; the ones beyond the depth wait in the queue.
    EXPECT_GT(copier.reachedUnfilled, CObjectCopier::kMaxIndirectDepth);
    EXPECT_EQ(copier.inOwnContext, copier.reachedUnfilled);
    EXPECT_EQ(copier.inOtherContext, 0);
    for (int k = 1; k <= kCount + 1; ++k) {
        CObjectPtr pCopy = f.target.GetCopiedObject(&f.source, k);
        ASSERT_FALSE(pCopy.IsNull()) << k;
        EXPECT_FALSE(copier.IsCopyToBeFilledIn(pCopy.Get(), &CContextCopier::kOwn)) << k;
    }
    EXPECT_FALSE(copier.IsCopyToBeFilledIn(nullptr, &CContextCopier::kOwn));
}

} // namespace
