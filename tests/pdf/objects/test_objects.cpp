// The direct PDF objects: values, arrays, dictionaries and the defaults of the object interface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../../base/trace_capture.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/placeholders.h"
#include "pdf/objects/streamobjects.h"
#include "pdf/objects/values.h"

using PDF::CArrayObject;
using PDF::CDictionaryObject;
using PDF::CIntegerObject;
using PDF::CObject;
using PDF::CObjectPtr;

namespace {

// Counts its own destruction, to see references released.
class CProbe : public PDF::CBooleanObject {
public:
    // The counter is only pointed to, so it must outlive the probe; the tests declare it before
    // the pointers that hold probes.
    explicit CProbe(int* pDestroyed) : CBooleanObject(true), m_pDestroyed(pDestroyed) {}

protected:
    // Protected, so a probe can't be deleted directly: the count goes up only when the last
    // reference is released.
    ~CProbe() override { ++*m_pDestroyed; }

private:
    int* m_pDestroyed;
};

// Walks the positions in the way callers should: from GetBegin through GetNext until GetEnd.
// GetSize is no limit for this loop, because deleted entries leave gaps and the end position can
// be larger than the size.
std::vector<std::string> Keys(CObject* p) {
    std::vector<std::string> keys;
    for (int pos = p->GetBegin(); pos != p->GetEnd(); pos = p->GetNext(pos))
        keys.emplace_back(p->GetKey(pos));
    return keys;
}

// The pointer it returns holds the reference to the new object, so the result can be passed
// straight to AddEntry or Add.
CObjectPtr Int(int64_t v) {
    return new CIntegerObject(v);
}

// Dictionaries --------------------------------------------------------------------------------

TEST(Dictionary, KeepsInsertionOrderAcrossReplaceDeleteAndReAdd) {
    CObjectPtr d = new CDictionaryObject();
    // AddEntry answers the position of the entry, which for a new key is the old end position.
    EXPECT_EQ(d->AddEntry("A", Int(1)), 0);
    EXPECT_EQ(d->AddEntry("B", Int(2)), 1);
    EXPECT_EQ(d->AddEntry("C", Int(3)), 2);
    EXPECT_EQ(Keys(d), (std::vector<std::string>{"A", "B", "C"}));

    EXPECT_EQ(d->AddEntry("B", Int(20)), 1) << "a present key keeps its position";
    EXPECT_EQ(Keys(d), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ((*d)["B"]->GetIntegerValue(), 20);

    // Deleting leaves a hole instead of moving later entries up, so "C" stays at position 2. The
    // size drops to 2 and the end remains 3.
    d->DeleteEntry("B");
    EXPECT_EQ(d->GetSize(), 2);
    EXPECT_EQ(d->GetEnd(), 3) << "the end position stays";
    EXPECT_EQ(d->GetKey(1), nullptr) << "a hole has no key";
    EXPECT_TRUE(d->GetValue(1).IsNull());
    EXPECT_TRUE((*d)["B"].IsNull());
    d->DeleteEntry("B"); // missing: nothing changes
    d->DeleteEntry("Z");
    EXPECT_EQ(d->GetSize(), 2);

    // The hole at position 1 is not used again: the key gets position 3, the end moves to 4, and
    // the order becomes A, C, B.
    EXPECT_EQ(d->AddEntry("B", Int(200)), 3) << "re-adding appends";
    EXPECT_EQ(Keys(d), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_EQ(d->GetIndex("B"), 3);
    EXPECT_EQ(d->GetEnd(), 4);
}

TEST(Dictionary, NullValuesAndNullKeys) {
    CObjectPtr d = new CDictionaryObject();
    d->AddEntry("A", Int(1));
    // A null value still takes a position and counts in the size, but GetIndex, the lookup and the
    // iteration treat the key as missing. Only GetKey with the position still shows it.
    d->AddEntry("N", nullptr);
    d->AddEntry("Z", Int(3));
    EXPECT_EQ(d->GetSize(), 3) << "a key with a null value counts";
    EXPECT_EQ(Keys(d), (std::vector<std::string>{"A", "Z"})) << "iteration skips it";
    EXPECT_EQ(d->GetIndex("N"), -1);
    EXPECT_TRUE((*d)["N"].IsNull());
    EXPECT_STREQ(d->GetKey(1), "N");
    // The cast chooses the overload for keys, since the operator also takes an int index.
    EXPECT_TRUE((*d)[static_cast<const char*>(nullptr)].IsNull());
    EXPECT_EQ(d->GetIndex(nullptr), -1);
    EXPECT_EQ(d->AddEntry(nullptr, Int(1)), -1);
    d->DeleteEntry(nullptr);
    EXPECT_EQ(d->GetSize(), 3);
    EXPECT_EQ(d->GetKey(-1), nullptr);
    EXPECT_EQ(d->GetKey(3), nullptr);
    EXPECT_TRUE(d->GetValue(99).IsNull());
    // Positions out of range are brought back into it: one below the start leads to the first
    // entry, one past the end leads to the end, so a loop over positions still stops.
    EXPECT_EQ(d->GetNext(-5), 0);
    EXPECT_EQ(d->GetNext(99), d->GetEnd());

    CObjectPtr empty = new CDictionaryObject();
    EXPECT_EQ(empty->GetBegin(), 0);
    EXPECT_EQ(empty->GetEnd(), 0);
}

TEST(Dictionary, KeysAreExactBytes) {
    CObjectPtr d = new CDictionaryObject();
    // Keys must match byte for byte: "Type", "type" and "Typ" are three entries, the empty key is
    // a valid one, and the two bytes E9 80 are accepted though they are not complete UTF-8.
    const std::string longKey(300, 'L');
    d->AddEntry("Type", Int(1));
    d->AddEntry("type", Int(2));
    d->AddEntry("Typ", Int(3));
    d->AddEntry("", Int(4));
    d->AddEntry("FifteenBytesKey", Int(5));  // 15 bytes + terminator: inline
    d->AddEntry("SixteenBytes_Key", Int(6)); // 16 bytes: on the heap
    d->AddEntry(longKey.c_str(), Int(7));
    d->AddEntry("\xE9\x80", Int(8));
    EXPECT_EQ((*d)["Type"]->GetIntegerValue(), 1);
    EXPECT_EQ((*d)["type"]->GetIntegerValue(), 2);
    EXPECT_EQ((*d)["Typ"]->GetIntegerValue(), 3);
    EXPECT_EQ((*d)[""]->GetIntegerValue(), 4);
    EXPECT_EQ((*d)["FifteenBytesKey"]->GetIntegerValue(), 5);
    EXPECT_EQ((*d)["SixteenBytes_Key"]->GetIntegerValue(), 6);
    EXPECT_EQ((*d)[longKey.c_str()]->GetIntegerValue(), 7);
    EXPECT_EQ((*d)["\xE9\x80"]->GetIntegerValue(), 8);
    EXPECT_TRUE((*d)["Types"].IsNull());
    // The seventh key added is at position 6, and its 300 bytes come back uncut.
    EXPECT_EQ(d->GetKey(6), longKey);
}

// A model of the dictionary (ordered list of live keys, a map of values) checked after random
// adds, replacements and deletes, small (searched in order) and large (indexed).
TEST(Dictionary, MatchesAModelUnderRandomChangesAtEverySize) {
    // Each number can give two keys, one with the long tail and one without, so a dictionary may
    // see up to twice as many keys as the value here.
    for (int keySpace : {5, 16, 17, 40, 3000}) {
        SCOPED_TRACE(keySpace);
        // A fixed seed for each size, so a failure can be repeated.
        std::mt19937 rng(keySpace);
        CObjectPtr d = new CDictionaryObject();
        std::vector<std::pair<std::string, int64_t>> order; // live entries in position order
        std::map<std::string, int> positionOf;
        // The position that the next new key must get. It grows with each new key and does not go
        // back on a delete, just like GetEnd.
        int end = 0;
        // The number of steps grows with the key space, from 230 for 5 to 18200 for 3000, so the
        // large dictionaries get filled too.
        for (int step = 0; step < 6 * keySpace + 200; ++step) {
            const std::string key =
                "K" + std::to_string(rng() % keySpace) + (rng() % 2 ? "_with_a_long_tail" : "");
            // About one step in three deletes. The key may well be missing, and then neither the
            // model nor the dictionary may change.
            if (rng() % 3 == 0) {
                d->DeleteEntry(key.c_str());
                if (positionOf.erase(key)) {
                    for (auto it = order.begin(); it != order.end(); ++it)
                        if (it->first == key) {
                            order.erase(it);
                            break;
                        }
                }
            } else {
                const int64_t value = step;
                const int pos = d->AddEntry(key.c_str(), Int(value));
                auto found = positionOf.find(key);
                if (found != positionOf.end()) {
                    // A replacement must answer the old position, and the model changes the value
                    // without touching the order.
                    ASSERT_EQ(pos, found->second);
                    for (auto& e : order)
                        if (e.first == key)
                            e.second = value;
                } else {
                    // A new key, or one added again after a delete, must be appended at the end.
                    ASSERT_EQ(pos, end);
                    positionOf[key] = end++;
                    order.emplace_back(key, value);
                }
            }
        }
        ASSERT_EQ(d->GetSize(), static_cast<int>(order.size()));
        ASSERT_EQ(d->GetEnd(), end);
        size_t i = 0;
        // Walks the dictionary and the model side by side; i counts the entries seen, and the
        // check after the loop catches a walk that stops too early.
        for (int pos = d->GetBegin(); pos != d->GetEnd(); pos = d->GetNext(pos), ++i) {
            ASSERT_LT(i, order.size());
            EXPECT_EQ(d->GetKey(pos), order[i].first);
            EXPECT_EQ(d->GetValue(pos)->GetIntegerValue(), order[i].second);
            EXPECT_EQ(pos, positionOf[order[i].first]);
        }
        EXPECT_EQ(i, order.size());
        for (const auto& e : order)
            EXPECT_EQ((*d)[e.first.c_str()]->GetIntegerValue(), e.second);
        // Looks up the keys without a tail, present or not, so that a deleted key still found or a
        // live one lost is noticed.
        for (int k = 0; k < keySpace; ++k) {
            const std::string key = "K" + std::to_string(k);
            EXPECT_EQ((*d)[key.c_str()].IsNull(), positionOf.count(key) == 0);
        }
    }
}

TEST(Dictionary, HoldsAndReleasesItsValues) {
    int destroyed = 0;
    {
        CObjectPtr d = new CDictionaryObject();
        CObjectPtr probe = new CProbe(&destroyed);
        d->AddEntry("A", probe);
        d->AddEntry("B", probe);
        // One reference is held by the local pointer and one by each of the two entries.
        EXPECT_EQ(probe->GetRefCount(), 3);
        d->AddEntry("A", Int(1)); // replaced: released
        EXPECT_EQ(probe->GetRefCount(), 2);
        d->DeleteEntry("B");
        EXPECT_EQ(probe->GetRefCount(), 1);
        d->AddEntry("C", probe);
        // Entry "C" now holds the only reference, so the probe must live until the dictionary
        // itself goes.
        probe = nullptr;
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1) << "the dictionary released the last reference";
}

TEST(Dictionary, UserDataIsKeptNotOwned) {
    CObjectPtr d = new CDictionaryObject();
    int anything = 0;
    EXPECT_EQ(d->GetUserData(), nullptr);
    // The address of a local variable: a dictionary that tried to free its user data would fail
    // here.
    d->SetUserData(&anything);
    EXPECT_EQ(d->GetUserData(), &anything);
}

// Arrays --------------------------------------------------------------------------------------

std::vector<int64_t> Values(CObject* a) {
    std::vector<int64_t> v;
    for (int i = 0; i < a->GetSize(); ++i) {
        CObjectPtr e = (*a)[i];
        v.push_back(e ? e->GetIntegerValue() : -1); // -1 marks a null element
    }
    return v;
}

TEST(Array, ElementOperations) {
    CObjectPtr a = new CArrayObject();
    // Insert makes room with a null element and takes no value; SetAt fills it afterwards.
    a->Insert(0);
    EXPECT_EQ(a->GetSize(), 1);
    EXPECT_TRUE((*a)[0].IsNull());
    a->SetAt(0, Int(10));
    a->Add(Int(20));
    a->Add(nullptr);
    a->Add(Int(40));
    EXPECT_EQ(Values(a), (std::vector<int64_t>{10, 20, -1, 40}));
    a->Insert(1);
    a->SetAt(1, Int(15));
    // The array has 5 elements here, and an index equal to the size is still allowed and appends.
    // The Insert(7) further down is past the end and does nothing.
    a->Insert(5); // at the end
    EXPECT_EQ(Values(a), (std::vector<int64_t>{10, 15, 20, -1, 40, -1}));
    // Removes the 20 and moves the later elements down, unlike a dictionary, which keeps their
    // positions. The two indices after it lie outside and are ignored.
    a->Delete(2);
    a->Delete(-1);
    a->Delete(99);
    EXPECT_EQ(Values(a), (std::vector<int64_t>{10, 15, -1, 40, -1}));
    a->SetAt(5, Int(1)); // outside: nothing
    a->SetAt(-1, Int(1));
    a->Insert(7);
    EXPECT_EQ(a->GetSize(), 5);
    EXPECT_TRUE((*a)[-1].IsNull());
    EXPECT_TRUE((*a)[5].IsNull());
    // Growing fills up with null elements, shrinking cuts from the end, and a negative size counts
    // as 0.
    a->SetSize(7);
    EXPECT_EQ(Values(a), (std::vector<int64_t>{10, 15, -1, 40, -1, -1, -1}));
    a->SetSize(2);
    EXPECT_EQ(Values(a), (std::vector<int64_t>{10, 15}));
    a->SetSize(-3);
    EXPECT_EQ(a->GetSize(), 0);
}

TEST(Array, SetSizeReleasesTheElementsItDrops) {
    int destroyed = 0;
    CObjectPtr a = new CArrayObject();
    for (int i = 0; i < 5; ++i)
        a->Add(new CProbe(&destroyed));
    // The elements at 3 and 4 go, and the array held their only references.
    a->SetSize(3);
    EXPECT_EQ(destroyed, 2);
    // The old element 0 is released when the new one takes its place; the new probe is the sixth
    // made.
    a->SetAt(0, new CProbe(&destroyed));
    EXPECT_EQ(destroyed, 3);
    a->Delete(0);
    EXPECT_EQ(destroyed, 4);
    a = nullptr;
    // Three probes were destroyed by the earlier steps and one by Delete; the last two go with the
    // array.
    EXPECT_EQ(destroyed, 6);
}

// Freeing deep graphs -------------------------------------------------------------------------

TEST(Release, DeeplyNestedContainersAreFreedWithABoundedStack) {
    int destroyed = 0;
    CObjectPtr root = new CArrayObject();
    // A plain pointer to the innermost container. It stays valid because each container is held by
    // the one around it, up to root.
    CObject* inner = root;
    for (int i = 0; i < 200000; ++i) {
        // The cast gives both branches a common type, as the two classes are related only through
        // their base. Arrays and dictionaries alternate, so both ways of releasing children take
        // part.
        CObjectPtr next = (i % 2) ? static_cast<CObject*>(new CArrayObject()) : new CDictionaryObject();
        if (inner->IsArray())
            inner->Add(next);
        else
            inner->AddEntry("K", next);
        inner = next;
    }
    // The last container, made at i = 199999, is an array, so Add is the right call; an odd number
    // of levels would need AddEntry. The probe sits at the very bottom and is destroyed only if
    // the release reaches every level.
    inner->Add(new CProbe(&destroyed));
    root = nullptr; // would overflow the stack if each level recursed
    EXPECT_EQ(destroyed, 1);
}

// Values --------------------------------------------------------------------------------------

TEST(Values, IntegerViewsOfNumbers) {
    // The integer view of a real cuts towards zero, so 2.9 gives 2 and -2.9 gives -2. Values
    // beyond the 64-bit range stop at its limits, and NaN gives 0. Tell answers the same number as
    // the integer view.
    struct Case {
        CObjectPtr object;
        int64_t integer;
        double real;
        int64_t tell;
    } cases[] = {
        {new CIntegerObject(-5), -5, -5.0, -5},
        {new CIntegerObject(static_cast<int64_t>(1) << 40), int64_t(1) << 40, std::ldexp(1.0, 40),
         int64_t(1) << 40},
        {new CIntegerObject(INT32_MIN), INT32_MIN, -2147483648.0, INT32_MIN},
        {new PDF::CRealObject(2.9), 2, 2.9, 2},
        {new PDF::CRealObject(-2.9), -2, -2.9, -2},
        {new PDF::CRealObject(0.0), 0, 0.0, 0},
        {new PDF::CRealObject(1e30), INT64_MAX, 1e30, INT64_MAX},
        {new PDF::CRealObject(-1e30), INT64_MIN, -1e30, INT64_MIN},
        {new PDF::CRealObject(std::nan("")), 0, std::nan(""), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.real);
        EXPECT_EQ(c.object->GetIntegerValue(), c.integer);
        // NaN is not equal to itself, so it needs a check of its own.
        if (std::isnan(c.real))
            EXPECT_TRUE(std::isnan(c.object->GetRealValue()));
        else
            EXPECT_EQ(c.object->GetRealValue(), c.real);
        EXPECT_EQ(c.object->Tell(), c.tell);
    }
}

TEST(Values, StringsAndNames) {
    // The length is given explicitly, so the zero byte in the middle is part of the string and
    // does not end it.
    CObjectPtr s = new PDF::CStringObject("ab\0c", 4);
    EXPECT_EQ(s->GetLength(), 4);
    EXPECT_EQ(s->GetStringValue().GetLength(), 4);
    // GetStringValue answers a reference and not a copy: appending through it changes the object,
    // whose length goes from 4 to 5.
    s->GetStringValue().Append("d");
    EXPECT_EQ(s->GetLength(), 5) << "the string is the object's own";
    CObjectPtr copied = new PDF::CStringObject(PDF::CString("xyz"));
    EXPECT_EQ(copied->GetLength(), 3);

    // A name given in UTF-16 is stored as UTF-8: the one unit 00C4 becomes the two bytes C3 84.
    CObjectPtr n = new PDF::CNameObject(reinterpret_cast<const unsigned short*>(u"Ä"));
    EXPECT_STREQ(n->GetName(), "\xC3\x84");
    // The cast picks the UTF-16 constructor, and a null text gives an empty name, not a null one.
    CObjectPtr nullName = new PDF::CNameObject(static_cast<const unsigned short*>(nullptr));
    EXPECT_STREQ(nullName->GetName(), "");
    CObjectPtr plain = new PDF::CNameObject("Type");
    EXPECT_TRUE(PDF::IsName(plain, "Type"));
    EXPECT_FALSE(PDF::IsName(plain, "type"));
    EXPECT_FALSE(PDF::IsName(plain, nullptr));
    // IsName can be asked about a null object, a null name or an object of another kind; each
    // simply answers false.
    EXPECT_FALSE(PDF::IsName(nullptr, "Type"));
    EXPECT_FALSE(PDF::IsName(s, "Type"));
    EXPECT_EQ(s->GetName(), nullptr);
}

TEST(Values, KindsAndTypes) {
    struct Case {
        CObjectPtr object;
        int type;
        // Exactly one flag is set in each row, at the place type - 1, as the kinds are listed in
        // the order of their type numbers. The ninth flag stays 0, since none of these objects is
        // indirect.
        std::vector<bool> is; // boolean integer real string name array dictionary stream indirect
    } cases[] = {
        {new PDF::CBooleanObject(true), 1, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {new CIntegerObject(1), 2, {0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {new PDF::CRealObject(1), 3, {0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {new PDF::CStringObject(), 4, {0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {new PDF::CNameObject("N"), 5, {0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {new CArrayObject(), 6, {0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {new CDictionaryObject(), 7, {0, 0, 0, 0, 0, 0, 1, 0, 0}},
        {new PDF::CStreamObject(nullptr), 8, {0, 0, 0, 0, 0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CObject* o = c.object;
        EXPECT_EQ(o->GetType(), c.type);
        const std::vector<bool> is = {o->IsBoolean(),    o->IsInteger(), o->IsReal(),
                                      o->IsString(),     o->IsName(),    o->IsArray(),
                                      o->IsDictionary(), o->IsStream(),  o->IsIndirect()};
        EXPECT_EQ(is, c.is);
        EXPECT_FALSE(o->IsPlaceholder());
        // From here on the answers are the same for every direct object: valid, loaded, not dirty,
        // with the fixed flags 3, and nothing to lock or flush.
        EXPECT_FALSE(o->IsDirty());
        EXPECT_TRUE(o->IsValid());
        EXPECT_EQ(o->GetFlags(), 3);
        EXPECT_TRUE(o->Load());
        EXPECT_FALSE(o->Lock());
        EXPECT_FALSE(o->Flush());
    }
    CObjectPtr b = new PDF::CBooleanObject(true);
    EXPECT_TRUE(b->GetBooleanValue());
    EXPECT_FALSE(CObjectPtr(new PDF::CBooleanObject(false))->GetBooleanValue());
}

// The defaults of the object interface --------------------------------------------------------

// Each operation on an object of another kind answers its neutral value and traces one line.
TEST(Defaults, TypeMismatchAnswersNeutralValuesAndTracesD) {
    // Must be alive before the first mismatch, since the checks below count its lines.
    pdfa_test::CTraceCapture trace;
    // Four objects of different kinds, so that each operation finds one it does not fit. GetSize
    // needs the boolean because dictionaries answer it too, and Tell needs the name because
    // numbers answer it.
    CObjectPtr integer = new CIntegerObject(7);
    CObjectPtr name = new PDF::CNameObject("N");
    CObjectPtr boolean = new PDF::CBooleanObject(true);
    CObjectPtr dictionary = new CDictionaryObject();
    struct Case {
        const char* trace;
        // Runs the operation and answers true if the result is the neutral one. Operations without
        // a result just answer true, and for them only the trace line is checked.
        std::function<bool()> neutral;
    } cases[] = {
        {"GetBooleanValue(): object must be boolean", [&] { return !integer->GetBooleanValue(); }},
        {"GetIntegerValue(): object must be integer", [&] { return name->GetIntegerValue() == 0; }},
        {"GetRealValue(): object must be real", [&] { return name->GetRealValue() == 0.0; }},
        {"GetLength(): object must be string", [&] { return name->GetLength() == 0; }},
        {"GetStringValue(): object must be string",
         [&] { return &name->GetStringValue() == &PDF::CString::GetEmpty(); }},
        {"operator[]: object must be dictionary", [&] { return (*integer)["K"].IsNull(); }},
        {"GetIndex(): object must be dictionary", [&] { return integer->GetIndex("K") == -1; }},
        {"GetBegin(): object must be dictionary", [&] { return integer->GetBegin() == 0; }},
        {"GetNext(): object must be dictionary", [&] { return integer->GetNext(0) == 0; }},
        {"GetEnd(): object must be dictionary", [&] { return integer->GetEnd() == 0; }},
        {"GetKey(): object must be dictionary", [&] { return integer->GetKey(0) == nullptr; }},
        {"GetValue(): object must be dictionary", [&] { return integer->GetValue(0).IsNull(); }},
        {"AddEntry(): object must be dictionary", [&] { return integer->AddEntry("K", Int(1)) == -1; }},
        {"DeleteEntry(): object must be dictionary",
         [&] {
             // Nothing comes back from a delete, so the test is that the call returns and leaves
             // its one line.
             integer->DeleteEntry("K");
             return true;
         }},
        {"GetSize(): object must be array", [&] { return boolean->GetSize() == 0; }},
        {"operator[]: object must be array", [&] { return (*dictionary)[0].IsNull(); }},
        {"SetAt(): object must be array",
         [&] {
             dictionary->SetAt(0, Int(1));
             return true;
         }},
        {"Add(): object must be array",
         [&] {
             dictionary->Add(Int(1));
             return true;
         }},
        {"SetSize(): object must be array",
         [&] {
             dictionary->SetSize(1);
             return true;
         }},
        {"Insert(): object must be array",
         [&] {
             dictionary->Insert(0);
             return true;
         }},
        {"Delete(): object must be array",
         [&] {
             dictionary->Delete(0);
             return true;
         }},
        {"GetStream(): object must be stream", [&] { return dictionary->GetStream() == nullptr; }},
        {"GetObjNumber(): object must be indirect", [&] { return integer->GetObjNumber() == 0; }},
        {"GetGenNumber(): object must be indirect", [&] { return integer->GetGenNumber() == 0; }},
        {"GetFile(): object must be indirect", [&] { return integer->GetFile() == nullptr; }},
        {"Tell(): object must be indirect", [&] { return name->Tell() == 0; }},
        {"Seek(): object must be indirect",
         [&] {
             name->Seek(5);
             return true;
         }},
        {"OnGetDecodedStream(): object must be indirect",
         [&] { return name->OnGetDecodedStream() == nullptr; }},
        {"OnGetEncodeFilter(): object must be indirect",
         [&] { return name->OnGetEncodeFilter("FlateDecode", nullptr) == nullptr; }},
        {"Encode(): object must be indirect", [&] { return !name->Encode(nullptr, nullptr, nullptr); }},
        {"GetStreamObject(): object must be indirect", [&] { return name->GetStreamObject().IsNull(); }},
        {"SetStreamObject(): object must be indirect", [&] { return !name->SetStreamObject(nullptr); }},
        {"GetValueObject(): object must be indirect", [&] { return name->GetValueObject().IsNull(); }},
        {"SetValueObject(): object must be indirect", [&] { return !name->SetValueObject(Int(1)); }},
        {"operator== not implemented.", [&] { return !(*integer == integer); }},
        {"operator!= not implemented.", [&] { return !(*integer != integer); }},
        {"OnGetErrorHandler(): object must be indirect",
         [&] { return name->OnGetErrorHandler() == nullptr; }},
        {"OnReportError(): object must be indirect",
         [&] {
             name->OnReportError(new BSE::CError(0x80410101));
             return true;
         }},
        {"OnAddContextInfo(): object must be indirect",
         [&] {
             BSE::CError e(0x80410101);
             name->OnAddContextInfo(&e);
             // The error object must come back without any context added to it.
             return e.GetCount() == 0;
         }},
        {"OnReport(): object must be indirect",
         [&] {
             // Called as Report, but the line in the trace names OnReport, so the call is passed
             // on to that method.
             name->Report(0x80410101);
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        // The number of lines before the call, so that exactly one new line can be asked for.
        const size_t before = trace.Lines().size();
        EXPECT_TRUE(c.neutral());
        const auto lines = trace.Lines();
        // This check stops the test on failure, because the ones below take the last line to be
        // the one from this call.
        ASSERT_EQ(lines.size(), before + 1);
        // The fields are read by index up to 6, so their number is checked first.
        ASSERT_EQ(lines.back().size(), 7u);
        EXPECT_EQ(lines.back()[3], "D");
        EXPECT_EQ(lines.back()[5], "PDF Object");
        EXPECT_EQ(lines.back()[6], c.trace);
    }
    // Neutral answers without a trace.
    const size_t before = trace.Lines().size();
    // GetName answers null on any other kind without a trace, so callers may use it to probe an
    // object.
    EXPECT_EQ(integer->GetName(), nullptr);
    EXPECT_EQ(integer->GetEncodeFilter(nullptr), nullptr);
    EXPECT_EQ(integer->GetUserData(), nullptr);
    // Any address that is not null would do: a direct object of this kind drops it, and the getter
    // still answers null.
    integer->SetUserData(trace.Lines().data());
    EXPECT_EQ(integer->GetUserData(), nullptr);
    // The setters for the flags and the dirty mark are accepted but change nothing here.
    integer->SetFlags(0);
    EXPECT_EQ(integer->GetFlags(), 3);
    EXPECT_FALSE(integer->Unlock());
    EXPECT_FALSE(integer->IsLocked());
    integer->Unload();
    integer->SetDirty(true);
    EXPECT_FALSE(integer->IsDirty());
    // None of the calls since the count was taken may have written a line.
    EXPECT_EQ(trace.Lines().size(), before);
}

TEST(Defaults, GetEncodedStreamAsksGetStream) {
    pdfa_test::CTraceCapture trace;
    CObjectPtr name = new PDF::CNameObject("N");
    // The trace names GetStream and not GetEncodedStream, which shows that the default passes the
    // request on. A kind that answers GetStream therefore gets a working GetEncodedStream from the
    // default.
    EXPECT_EQ(name->GetEncodedStream(), nullptr);
    EXPECT_TRUE(trace.Has("D", "PDF Object", "GetStream(): object must be stream"));
}

TEST(Defaults, NoTracesWhileTracingIsOff) {
    CObjectPtr integer = new CIntegerObject(7);
    // No capture is made in this test, so the path that writes the trace must cope with having
    // nowhere to write.
    EXPECT_FALSE(integer->GetBooleanValue()); // must not fail without a trace file
    EXPECT_EQ(integer->GetSize(), 0);
}

TEST(ObjectPtr, AssignmentAndNullSafeAccess) {
    int destroyed = 0;
    CObjectPtr p = new CProbe(&destroyed);
    // Assigning the object already held must not release it before taking the new reference, or
    // the count would touch 0 and destroy it.
    p = p.Get(); // the object already held
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(p->GetRefCount(), 1);
    CObjectPtr q = p;
    EXPECT_EQ(p->GetRefCount(), 2);
    // A move hands over the reference: p becomes null and the count falls back to 1, because the
    // one q held before is released.
    q = std::move(p);
    EXPECT_TRUE(p.IsNull());
    EXPECT_EQ(q->GetRefCount(), 1);
    // Moving a pointer onto itself must keep the reference and not leave it null.
    q = std::move(q);
    EXPECT_EQ(q->GetRefCount(), 1);
    q = nullptr;
    EXPECT_EQ(destroyed, 1);
    // An address where no object lives. The checks below pass only if the pointer is never
    // followed.
    CObject* tiny = reinterpret_cast<CObject*>(static_cast<uintptr_t>(16));
    CObjectPtr low(tiny); // values below 4096 count as null
    EXPECT_TRUE(low.IsNull());
    // Both operators answer a null pointer when there is no object, so a chain of lookups needs no
    // check at each step.
    EXPECT_TRUE(low["Key"].IsNull());
    EXPECT_TRUE(low[0].IsNull());

    CObjectPtr a = new CArrayObject();
    a->Add(Int(5));
    EXPECT_EQ(a[0]->GetIntegerValue(), 5);
    CObjectPtr d = new CDictionaryObject();
    d->AddEntry("K", a);
    // The key gives the array and the index its element, both through the pointer's own operators.
    EXPECT_EQ(d["K"][0]->GetIntegerValue(), 5);
}

// Object sizes: the bases and the inline buffers, nothing more. Printed for the record.
TEST(Sizes, ObjectsStaySmall) {
    // The limits are upper bounds in bytes: a smaller class passes, and one that grows beyond its
    // limit fails. Adding a member to one of these classes may therefore mean changing its row
    // here on purpose.
    struct Row {
        const char* name;
        size_t size;
        size_t limit;
    } rows[] = {
        {"PDF::CBooleanObject", sizeof(PDF::CBooleanObject), 32},
        {"PDF::CIntegerObject", sizeof(PDF::CIntegerObject), 32},
        {"PDF::CRealObject", sizeof(PDF::CRealObject), 32},
        {"PDF::CStringObject", sizeof(PDF::CStringObject), 48},
        {"PDF::CNameObject", sizeof(PDF::CNameObject), 64},
        {"PDF::CArrayObject", sizeof(PDF::CArrayObject), 40},
        {"PDF::CDictionaryObject", sizeof(PDF::CDictionaryObject), 64},
        {"PDF::CIndirectObject", sizeof(PDF::CIndirectObject), 80},
        {"PDF::CStreamObject", sizeof(PDF::CStreamObject), 32},
        {"PDF::CFileStreamObject", sizeof(PDF::CFileStreamObject), 80},
        {"PDF::CEmbeddedStreamObject", sizeof(PDF::CEmbeddedStreamObject), 56},
        {"PDF::CEncodedStreamObject", sizeof(PDF::CEncodedStreamObject), 56},
        {"PDF::CContentsObject", sizeof(PDF::CContentsObject), 64},
        {"PDF::CByteRangeObject", sizeof(PDF::CByteRangeObject), 64},
        {"PDF::CString", sizeof(PDF::CString), 24},
        {"PDF::CName", sizeof(PDF::CName), 40},
    };
    for (const Row& r : rows) {
        // The size is printed before the check, so the output lists every class even when one is
        // too large.
        std::printf("sizeof(%s) = %zu\n", r.name, r.size);
        EXPECT_LE(r.size, r.limit) << r.name;
    }
}

} // namespace
