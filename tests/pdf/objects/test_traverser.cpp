/*
 * Checks how the object traverser walks PDF object graphs: which hook runs for which kind of
 * object, in what order, and where the walk stops. A recording subclass appends one letter per
 * typed hook before it hands over to the base class, so a whole walk becomes a string in pre-order
 * that can be compared at once. Dictionary keys and indirect object numbers go to separate logs.
 * These logs grow over the life of a recorder, so a fresh one is made wherever a new walk has to
 * be compared alone. The later tests build cycles, shared objects and very deep graphs to check
 * locking and the depth limit.
 */
#include "pdf/objects/traverser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/placeholders.h"
#include "pdf/objects/streamobjects.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"

using PDF::CObject;
using PDF::CObjectPtr;

namespace {

// Records every hook call as a letter: n b i r s m d a t o.
class CRecorder : public PDF::CObjectTraverser {
public:
    // The qualified base call in the lambda bypasses virtual dispatch; a plain TraverseNull(p)
    // would come back to this override and recurse without end. The same holds for the hooks
    // below.
    CObjectPtr TraverseNull(CObject* p) override { return Note('n', p, [&] { return CObjectTraverser::TraverseNull(p); }); }
    CObjectPtr TraverseBoolean(CObject* p) override { return Note('b', p, [&] { return CObjectTraverser::TraverseBoolean(p); }); }
    CObjectPtr TraverseInteger(CObject* p) override { return Note('i', p, [&] { return CObjectTraverser::TraverseInteger(p); }); }
    CObjectPtr TraverseReal(CObject* p) override { return Note('r', p, [&] { return CObjectTraverser::TraverseReal(p); }); }
    CObjectPtr TraverseString(CObject* p) override { return Note('s', p, [&] { return CObjectTraverser::TraverseString(p); }); }
    CObjectPtr TraverseName(CObject* p) override { return Note('m', p, [&] { return CObjectTraverser::TraverseName(p); }); }
    CObjectPtr TraverseDictionary(CObject* p) override { return Note('d', p, [&] { return CObjectTraverser::TraverseDictionary(p); }); }
    CObjectPtr TraverseArray(CObject* p) override { return Note('a', p, [&] { return CObjectTraverser::TraverseArray(p); }); }
    CObjectPtr TraverseStream(CObject* p) override { return Note('t', p, [&] { return CObjectTraverser::TraverseStream(p); }); }
    CObjectPtr TraverseIndirectObject(CObject* p) override {
        // The number is taken before the walk goes deeper, so numbers is in order of entry. The
        // null test is needed because a test below calls this hook with nullptr.
        if (p != nullptr)
            numbers.push_back(p->GetObjNumber());
        return Note('o', p, [&] { return CObjectTraverser::TraverseIndirectObject(p); });
    }
    // Entries leave no letter in calls, so the expected strings hold object kinds alone. The key
    // is logged before the base goes on to the value, which puts the keys of an outer dictionary
    // ahead of those nested in its values.
    CObjectPtr TraverseEntry(const char* szKey, CObject* p) override {
        keys += szKey;
        keys += ',';
        return CObjectTraverser::TraverseEntry(szKey, p);
    }

    std::string calls, keys;
    std::vector<int> numbers;

private:
    // Notes the call (before the base walks on) and checks that the base hook
    // answered the object itself.
    template <class F> CObjectPtr Note(char c, CObject* p, F base) {
        // Appending before base() gives pre-order: an array holding one integer reads "ai", not
        // "ia".
        calls += c;
        CObjectPtr result = base();
        EXPECT_EQ(result.Get(), p);
        return result;
    }
};

TEST(Traverser, DispatchAndOrder) {
    CObjectPtr pDict = new PDF::CDictionaryObject();
    pDict->AddEntry("Z", new PDF::CBooleanObject(true));
    pDict->AddEntry("A", new PDF::CIntegerObject(1));
    CObjectPtr pArray = new PDF::CArrayObject();
    pArray->Add(new PDF::CRealObject(1.5));
    pArray->Add(new PDF::CStringObject("x", 1));
    // A null element still counts as a visit: it is the n between s and m in the expected
    // "dbiarsnma".
    pArray->Add(CObjectPtr());
    pArray->Add(new PDF::CNameObject("N"));
    pDict->AddEntry("Arr", pArray);
    pDict->AddEntry("Empty", new PDF::CArrayObject());

    struct SCase {
        CObjectPtr object;
        const char* calls;
    } cases[] = {
        {CObjectPtr(), "n"},
        {pDict, "dbiarsnma"},
        {new PDF::CDictionaryObject(), "d"},
        {new PDF::CStreamObject(new BSE::CMemoryStream()), "t"},
    };
    // Each case gets its own recorder, and the walk must return the very pointer it was given,
    // null included.
    for (const SCase& c : cases) {
        CRecorder r;
        CObjectPtr result = r.Traverse(c.object.Get());
        EXPECT_EQ(result.Get(), c.object.Get());
        EXPECT_EQ(r.calls, c.calls);
    }
    CRecorder r;
    r.Traverse(pDict.Get());
    EXPECT_EQ(r.keys, "Z,A,Arr,Empty,"); // the dictionary's own order

    // Placeholders count by the kind they report.
    BSE::CObjectPtr<PDF::CContentsObject> pContents = new PDF::CContentsObject(2);
    CObjectPtr pRange = new PDF::CByteRangeObject(pContents.Get());
    // One recorder serves both walks, so the string joins them: "aiiii" for the byte range, an
    // array of four integers, then "s" for the contents.
    CRecorder p;
    p.Traverse(pRange.Get());
    p.Traverse(pContents.Get());
    EXPECT_EQ(p.calls, "aiiiis");
}

TEST(Traverser, IndirectObjectsCyclesAndNulls) {
    PDF::CFileImpl file;
    CObjectPtr p1 = file.CreateIndirectObject(0, 0, 3);
    CObjectPtr p2 = file.CreateIndirectObject(0, 0, 3);
    // The first AddEntry makes object 1 a dictionary and the first Add makes object 2 an array, as
    // the d and a in the expected calls show.
    p1->AddEntry("Self", p1);
    p1->AddEntry("Next", p2);
    p2->Add(p1);
    p2->Add(p1);

    CRecorder r;
    r.Traverse(p1.Get());
    // 1 is entered once; the references back reach the hook and stop there.
    EXPECT_EQ(r.numbers, (std::vector<int>{1, 1, 2, 1, 1}));
    // Object 1 gives "od", its Self reference "o", object 2 "oa" and its two references back "oo".
    // An object that is entered ends with a null visit after its value, hence one n for object 2
    // and then one for object 1.
    EXPECT_EQ(r.calls, "odooaoonn");
    // The walk must release whatever it locked, or a later walk would take these objects for ones
    // in progress and skip them.
    EXPECT_FALSE(p1->IsLocked());
    EXPECT_FALSE(p2->IsLocked());

    // Not locked: the same object reached twice from one array is walked twice.
    CObjectPtr pLeaf = file.CreateIndirectObject(0, 0, 3);
    pLeaf->AddEntry("K", new PDF::CIntegerObject(3));
    CObjectPtr pArray = new PDF::CArrayObject();
    pArray->Add(pLeaf);
    pArray->Add(pLeaf);
    CRecorder twice;
    twice.Traverse(pArray.Get());
    // After the a, "odin" appears twice: the lock of the first visit is gone by the time the
    // second element is reached.
    EXPECT_EQ(twice.calls, "aodinodin");

    // A locked object is not entered.
    pLeaf->Lock();
    CRecorder locked;
    locked.Traverse(pLeaf.Get());
    EXPECT_EQ(locked.calls, "o");
    pLeaf->Unlock();

    // Hooks called directly with null.
    CRecorder direct;
    EXPECT_TRUE(direct.TraverseIndirectObject(nullptr).IsNull());
    EXPECT_TRUE(direct.TraverseDictionary(nullptr).IsNull());
    EXPECT_TRUE(direct.TraverseArray(nullptr).IsNull());
    // A null indirect object gives "onn", as both of its inner visits are null; the dictionary and
    // array hooks add just their own letter.
    EXPECT_EQ(direct.calls, "onnda");
}

TEST(Traverser, DepthIsBounded) {
    const int kDepth = 200000;
    // A deeply nested array.
    CObjectPtr pRoot = new PDF::CArrayObject();
    {
        CObjectPtr pLeaf = pRoot;
        // Built from the outside in with a moving pointer, so that the construction itself needs
        // no recursion.
        for (int i = 0; i < kDepth; ++i) {
            CObjectPtr pNext = new PDF::CArrayObject();
            pLeaf->Add(pNext);
            pLeaf = pNext;
        }
    }
    PDF::CObjectTraverser t;
    // Exceeding the depth is reported through the flag alone; the result is still the root.
    EXPECT_EQ(t.Traverse(pRoot.Get()).Get(), pRoot.Get());
    EXPECT_TRUE(t.IsDepthExceeded());
    t.ClearDepthExceeded();
    EXPECT_FALSE(t.IsDepthExceeded());

    // A long chain of indirect objects.
    PDF::CFileImpl file;
    std::vector<CObjectPtr> chain;
    for (int i = 0; i < 50000; ++i)
        chain.push_back(file.CreateIndirectObject(0, 0, 3));
    // Written as i + 1 < size so that the last object is left out here; it gets its Next below,
    // which closes the cycle.
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        chain[i]->AddEntry("Next", chain[i + 1]);
    chain.back()->AddEntry("Next", chain.front()); // and a cycle
    CRecorder r;
    r.Traverse(chain.front().Get());
    EXPECT_TRUE(r.IsDepthExceeded());
    // Locks must also be undone on the path that was cut at the limit, not just after a complete
    // walk.
    for (const CObjectPtr& p : chain)
        ASSERT_FALSE(p->IsLocked());

    // Below the limit nothing is cut: a cycle of 100 objects enters each once.
    std::vector<CObjectPtr> ring;
    for (int i = 0; i < 100; ++i)
        ring.push_back(file.CreateIndirectObject(0, 0, 3));
    // The modulo links object 99 back to object 0, since (99 + 1) % 100 is 0.
    for (size_t i = 0; i < ring.size(); ++i)
        ring[i]->AddEntry("Next", ring[(i + 1) % ring.size()]);
    CRecorder shallow;
    shallow.Traverse(ring.front().Get());
    EXPECT_FALSE(shallow.IsDepthExceeded());
    EXPECT_EQ(shallow.numbers.size(), 101u); // 100 entered, then the reference back to the first
}

} // namespace
