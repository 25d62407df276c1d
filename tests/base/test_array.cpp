/*
 * Checks the growable arrays, the reference-counting object arrays and the bit vector through
 * their public calls. Plain arrays are held against fixed capacity lists and against a std::vector
 * that receives the same edits; object arrays are judged by reference counts and by the live count
 * of a small counted class. That live count is one static, so a test that creates counted objects
 * has to get rid of them before it ends, or a later check for zero fails.
 */
#include "base/array.h"
#include "base/bitvector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using BSE::CBasicArray;
using BSE::CIObjectArray;
using BSE::IObject;

namespace {

struct SVertex {
    double x, y;
    unsigned char flags;
};

// The comparisons in the tests and std::find on the model need this operator.
struct SPair {
    int a, b;
    bool operator==(const SPair& o) const { return a == o.a && b == o.b; }
};

// Notes the starting capacity and then each new value seen while upTo elements are added one by
// one; adds that cause no growth leave no entry.
template <class T> std::vector<int> CapacitySteps(int upTo) {
    CBasicArray<T> a;
    // The first entry also keeps caps.back() valid in the loop.
    std::vector<int> caps{a.GetCapacity()};
    for (int i = 0; i < upTo; ++i) {
        a.Add();
        if (a.GetCapacity() != caps.back())
            caps.push_back(a.GetCapacity());
    }
    return caps;
}

TEST(BasicArray, GrowsThroughTheSizeClasses) {
    // 8 bytes inline, then 32 bytes, then powers of two from 64 bytes.
    EXPECT_EQ(CapacitySteps<char>(300), (std::vector<int>{8, 32, 64, 128, 256, 512}));
    // Capacities are the byte sizes divided by the element size: 8 / 4 = 2, 32 / 4 = 8, 64 / 4 =
    // 16. The 65th int asks for the step to 128.
    EXPECT_EQ(CapacitySteps<int>(70), (std::vector<int>{2, 8, 16, 32, 64, 128}));
    EXPECT_EQ(CapacitySteps<void*>(40), (std::vector<int>{1, 4, 8, 16, 32, 64}));
    // With padding a vertex takes 24 bytes, so none fits inline and the rest round down: 32 / 24 =
    // 1, 64 / 24 = 2, 128 / 24 = 5, 256 / 24 = 10, 512 / 24 = 21.
    EXPECT_EQ(CapacitySteps<SVertex>(12), (std::vector<int>{0, 1, 2, 5, 10, 21}));

    // The count falls, the storage stays.
    CBasicArray<int> a;
    a.SetSize(100);
    int cap = a.GetCapacity();
    a.SetSize(3);
    EXPECT_EQ(a.GetCapacity(), cap);
    a.RemoveAll();
    EXPECT_EQ(a.GetCapacity(), cap);
    EXPECT_EQ(a.GetCount(), 0);
}

TEST(BasicArray, ReadsOutsideAnswerTheSharedNullElement) {
    CBasicArray<SVertex> v;
    v.Add() = SVertex{1, 2, 3};
    // One element is stored, so 1 is the first index outside. An offset of 1 << 30 times 24 bytes
    // would wrap in 32 bits if it were computed before the range check.
    for (int i : {-1, 1, 2, 1 << 30, INT32_MIN}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(&v.GetAt(i), &CBasicArray<SVertex>::null);
        EXPECT_EQ(v.GetAt(i).x, 0.0);
        EXPECT_EQ(v.GetAt(i).flags, 0);
        // A write outside the array is lost and never reaches the null element.
        v[i].x = 42;
        // Checked in each round because null is shared by the arrays of this element type, so a
        // changed value would turn up in unrelated reads.
        EXPECT_EQ(CBasicArray<SVertex>::null.x, 0.0);
        EXPECT_EQ(v.GetCount(), 1);
        EXPECT_FALSE(v.SetAt(i, SVertex{9, 9, 9}));
    }
    EXPECT_EQ(v[0].x, 1.0);
    CBasicArray<void*> p;
    EXPECT_EQ(p.GetAt(0), nullptr);
    CBasicArray<double> d;
    d.Add(1.5);
    EXPECT_EQ(d.GetAt(1), 0.0); // missing trailing coordinates read as 0
    // Inserting outside the array changes nothing.
    d.InsertAt(5) = 7;
    EXPECT_FALSE(d.InsertAt(-1, 3.0));
    EXPECT_EQ(d.GetCount(), 1);
}

// The fixed seed makes a failing step repeatable. Values are {step, -step}, so apart from {0, 0}
// each step's value is unique and a misplaced element cannot pass for its neighbour.
TEST(BasicArray, BehavesLikeAVectorUnderRandomEdits) {
    std::mt19937 rng(12345);
    CBasicArray<SPair> a;
    std::vector<SPair> model;
    for (int step = 0; step < 20000; ++step) {
        int n = static_cast<int>(model.size());
        int op = static_cast<int>(rng() % 8);
        // Gives -1 to n + 1, which covers the append position n and one index beyond the valid
        // ones on either side.
        int idx = static_cast<int>(rng() % (n + 3)) - 1; // sometimes outside
        SPair v{step, -step};
        switch (op) {
        case 0:
        case 1:
            EXPECT_EQ(a.Add(v), n);
            model.push_back(v);
            break;
        case 2: {
            // Index n is valid here, as it appends, but outside for SetAt and RemoveAt.
            bool inside = idx >= 0 && idx <= n;
            EXPECT_EQ(a.InsertAt(idx, v), inside);
            if (inside)
                model.insert(model.begin() + idx, v);
            break;
        }
        case 3: {
            int cnt = static_cast<int>(rng() % 3) + 1;
            // Called for bad indices too, and a count past the end is cut: with n = 5, idx = 4 and
            // cnt = 3 only element 4 goes.
            a.RemoveAt(idx, cnt);
            if (idx >= 0 && idx < n)
                model.erase(model.begin() + idx, model.begin() + std::min(n, idx + cnt));
            break;
        }
        case 4:
            if (idx >= 0 && idx < n) {
                EXPECT_TRUE(a.SetAt(idx, v));
                model[idx] = v;
            }
            break;
        case 5: {
            int size = static_cast<int>(rng() % 64);
            a.SetSize(size);
            model.resize(size, SPair{0, 0});
            break;
        }
        case 6:
            if (n > 0) {
                // The probe is in the model, but zero pairs may occur several times, and then Find
                // must give the first.
                const SPair& probe = model[rng() % n];
                int expected = static_cast<int>(std::find(model.begin(), model.end(), probe) - model.begin());
                EXPECT_EQ(a.Find(probe), expected);
            }
            // A missing value is answered with the count, not with -1. No step makes this pair,
            // since the first field is never negative.
            EXPECT_EQ(a.Find(SPair{-1, 1}), n);
            break;
        case 7:
            if (rng() % 50 == 0) {
                a.RemoveAll();
                model.clear();
            }
            break;
        }
        // Stops at the first difference, because indices drawn from the model's size would no
        // longer fit the array.
        ASSERT_EQ(a.GetCount(), static_cast<int>(model.size())) << "step " << step;
        if (step % 97 == 0) {
            for (size_t i = 0; i < model.size(); ++i)
                ASSERT_EQ(a[static_cast<int>(i)], model[i]) << "step " << step;
        }
    }
}

TEST(BasicArray, CopyMoveAndAliasing) {
    // Two ints are the most that fit inline, so the counts cover the empty array, both sides of
    // that border and a larger block.
    for (int n : {0, 1, 2, 3, 40}) {
        SCOPED_TRACE(n);
        CBasicArray<int> a;
        for (int i = 0; i < n; ++i)
            a.Add(i * 3);
        CBasicArray<int> b(a);
        ASSERT_EQ(b.GetCount(), n);
        if (n > 0) {
            // This 99 moves on into c, which is why the check of c starts at index 1.
            b[0] = 99;
            EXPECT_EQ(a[0], 0);
        }
        CBasicArray<int> c(static_cast<CBasicArray<int>&&>(b));
        EXPECT_EQ(b.GetCount(), 0);
        ASSERT_EQ(c.GetCount(), n);
        for (int i = 1; i < n; ++i)
            EXPECT_EQ(c[i], i * 3);
        a = c;
        a = a;
        EXPECT_EQ(a.GetCount(), n);
        c = static_cast<CBasicArray<int>&&>(a);
        EXPECT_EQ(c.GetCount(), n);
    }
    // Adding an element of the array itself while the storage moves.
    CBasicArray<SVertex> v;
    v.Add() = SVertex{5, 6, 7};
    for (int i = 0; i < 20; ++i) {
        // v[0] lives in the array's own block, so a growing or shifting call must take the value
        // before that block changes.
        v.Add(v[0]);
        v.InsertAt(0, v[v.GetCount() - 1]);
    }
    for (const SVertex& x : v)
        EXPECT_EQ(x.y, 6.0);
}

// Fills the array as a raw buffer. Reserve has to come before SetCount, which stops at the
// capacity.
TEST(BasicArray, AsAByteArray) {
    CBasicArray<unsigned char> bytes;
    EXPECT_EQ(bytes.GetCount(), 0);
    bytes.Reserve(1000);
    ASSERT_GE(bytes.GetCapacity(), 1000);
    for (int i = 0; i < 1000; ++i)
        bytes.GetData()[i] = static_cast<unsigned char>(i);
    bytes.SetCount(1000);
    CBasicArray<unsigned char> copy(bytes);
    ASSERT_EQ(copy.GetCount(), 1000);
    EXPECT_EQ(std::memcmp(copy.GetData(), bytes.GetData(), 1000), 0);
    // The count cannot go beyond the storage.
    bytes.SetCount(1 << 30);
    EXPECT_EQ(bytes.GetCount(), bytes.GetCapacity());
    // New slots of SetSize are zero even where old elements were.
    copy.SetSize(10);
    // Slots 10 to 19 held the values 10 to 19, so a SetSize that merely raised the count would
    // show them.
    copy.SetSize(20);
    for (int i = 10; i < 20; ++i)
        EXPECT_EQ(copy[i], 0);
}

// The array owns its strings, and copying the array copies them too; b can still be read after a
// has been emptied.
TEST(BasicArray, OwnedStrings) {
    const unsigned short hello[] = {'h', 'i', 0};
    CBasicArray<unsigned short*> a;
    unsigned short* copy = a.AddCopy(hello);
    EXPECT_NE(copy, hello);
    EXPECT_EQ(copy[0], 'h');
    EXPECT_EQ(copy[2], 0);
    EXPECT_EQ(a.GetAt(0), copy);
    // A null source becomes an empty string, distinct from the null that GetAt gives for a bad
    // index.
    const unsigned short* empty = a.AddCopy(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], 0);
    for (int i = 0; i < 50; ++i)
        a.AddCopy(hello);
    EXPECT_EQ(a.GetCount(), 52);
    EXPECT_EQ(a.GetAt(52), nullptr);
    EXPECT_EQ(a.GetAt(-1), nullptr);
    CBasicArray<unsigned short*> b(a);
    EXPECT_NE(b.GetAt(0), a.GetAt(0));
    EXPECT_EQ(b.GetAt(0)[1], 'i');
    a.RemoveAt(0);
    a.RemoveAt(100);
    EXPECT_EQ(a.GetCount(), 51);
    EXPECT_EQ(a.GetAt(0), empty);
    b = a;
    EXPECT_EQ(b.GetCount(), 51);
    a.RemoveAll();
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(b.GetAt(50)[0], 'h');
}

// A counted object that records how many are alive; it may reach back into an array
// when it is destroyed.
class CCounted : public BSE::CObject {
public:
    static int s_alive;
    CIObjectArray* m_pOwner = nullptr;
    int m_nSeenCount = -1;
    CCounted() { ++s_alive; }
    ~CCounted() override {
        --s_alive;
        // The result of Find is multiplied away; what matters is that the array gets searched
        // while it is letting go of this object.
        if (m_pOwner)
            m_nSeenCount = m_pOwner->GetCount() + m_pOwner->Find(this) * 0;
    }
    bool IsValid() const override { return true; }
};
int CCounted::s_alive = 0;

// The test holds one reference per object, so an expected count is 1 plus the number of array
// entries pointing at it. The inner block ends the arrays before the last loop expects 1.
TEST(IObjectArray, KeepsOneReferencePerElement) {
    CCounted* objs[4];
    for (CCounted*& o : objs)
        (o = new CCounted)->AddRef(); // the test's own reference
    {
        CIObjectArray a;
        EXPECT_EQ(a.Add(objs[0]), 0);
        EXPECT_EQ(a.Add(objs[1]), 1);
        EXPECT_EQ(a.Add(nullptr), 2);
        EXPECT_EQ(a.Add(reinterpret_cast<IObject*>(uintptr_t{100})), 3); // below 4096: null
        EXPECT_EQ(a.GetAt(3), nullptr);
        EXPECT_EQ(objs[0]->GetRefCount(), 2);

        EXPECT_TRUE(a.SetAt(2, objs[2]));
        EXPECT_FALSE(a.SetAt(4, objs[2]));
        // Releasing the old pointer before referencing the new one could destroy an object that
        // only the array holds.
        EXPECT_TRUE(a.SetAt(0, objs[0])); // the same object again
        EXPECT_EQ(objs[0]->GetRefCount(), 2);
        EXPECT_TRUE(a.SetAt(1, objs[3]));
        EXPECT_EQ(objs[1]->GetRefCount(), 1);
        // The array is now objs[1], objs[0], objs[3], objs[2], null, hence the 0 and 3 from Find.
        EXPECT_TRUE(a.InsertAt(0, objs[1]));
        EXPECT_FALSE(a.InsertAt(9, objs[1]));
        EXPECT_EQ(a.Find(objs[1]), 0);
        EXPECT_EQ(a.Find(objs[2]), 3);

        CIObjectArray b(a);
        EXPECT_EQ(objs[1]->GetRefCount(), 3);
        CIObjectArray c;
        c.Add(objs[2]);
        // objs[2] is now held by the test, a, b and c, which makes 4; the entry c had before is
        // released.
        c = b;
        EXPECT_EQ(c.GetCount(), 5);
        EXPECT_EQ(objs[2]->GetRefCount(), 4);
        c = c;
        EXPECT_EQ(objs[2]->GetRefCount(), 4);

        a.RemoveAt(0);
        a.RemoveAt(-1);
        a.RemoveAt(99);
        EXPECT_EQ(objs[1]->GetRefCount(), 3);
        b.SetSize(2);
        EXPECT_EQ(objs[2]->GetRefCount(), 3);
        b.SetSize(6);
        EXPECT_EQ(b.GetAt(5), nullptr);
        c.RemoveAll();
        EXPECT_EQ(c.GetCount(), 0);
        CIObjectArray d(static_cast<CIObjectArray&&>(b));
        EXPECT_EQ(b.GetCount(), 0);
        EXPECT_EQ(d.GetCount(), 6);
    }
    for (CCounted* o : objs) {
        EXPECT_EQ(o->GetRefCount(), 1);
        o->Release();
    }
    EXPECT_EQ(CCounted::s_alive, 0);
}

// The array has the only reference, so a removal runs the destructor, which calls back into the
// array.
TEST(IObjectArray, ReleasesAfterTheArrayChanged) {
    // An element's destructor that looks at the array sees it already without the element.
    CIObjectArray a;
    for (int i = 0; i < 3; ++i) {
        CCounted* o = new CCounted;
        o->m_pOwner = &a;
        a.Add(o);
    }
    a.RemoveAt(1);
    EXPECT_EQ(a.GetCount(), 2);
    a.RemoveAll();
    EXPECT_EQ(CCounted::s_alive, 0);
}

TEST(ObjectArray, TypedAccess) {
    BSE::CObjectArray<CCounted*> a;
    CCounted* o = new CCounted;
    a.Add(o);
    a.Add(nullptr);
    EXPECT_EQ(a.GetAt(0), o);
    EXPECT_EQ(a[1], nullptr);
    EXPECT_EQ(a.GetAt(7), nullptr);
    EXPECT_EQ(a.Find(o), 0);
    a.RemoveAll();
    EXPECT_EQ(CCounted::s_alive, 0);
}

TEST(BitVector, BitsAreMostSignificantFirstAndGrowthClears) {
    CBitVector v(10);
    EXPECT_EQ(v.GetSize(), 10u);
    v.SetBit(0, true);
    v.SetBit(9, true);
    // Bit 9 is in byte 9 / 8 = 1, at place 9 % 8 = 1 from the top: 0x80 >> 1 = 0x40.
    EXPECT_EQ(v.GetData()[0], 0x80);
    EXPECT_EQ(v.GetData()[1], 0x40);
    EXPECT_TRUE(v.GetBit(0));
    EXPECT_FALSE(v.GetBit(1));
    // Outside the size: false, and a set does nothing.
    EXPECT_FALSE(v.GetBit(10));
    v.SetBit(10, true);
    v.SetBit(size_t(1) << 40, true);
    EXPECT_FALSE(v.GetBit(10));

    // Shrink, grow across the inline 64 bits: the added bits are clear, the kept stay.
    for (size_t i = 0; i < 10; ++i)
        v.SetBit(i, true);
    // Bits 3 to 7 share a byte with the kept ones, so they must be cleared singly and not by whole
    // bytes.
    v.SetSize(3);
    v.SetSize(1000);
    for (size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(v.GetBit(i), i < 3) << i;
    v.SetBit(999, true);
    CBitVector w(v);
    EXPECT_TRUE(w.GetBit(999));
    EXPECT_TRUE(w.GetBit(2));
    w.SetBit(2, false);
    EXPECT_TRUE(v.GetBit(2));
    CBitVector e;
    EXPECT_EQ(e.GetSize(), 0u);
    EXPECT_FALSE(e.GetBit(0));
    e = w;
    EXPECT_EQ(e.GetSize(), 1000u);
    EXPECT_FALSE(e.GetBit(2));
    e = CBitVector(64);
    EXPECT_EQ(e.GetSize(), 64u);
    EXPECT_FALSE(e.GetBit(63));
}

} // namespace
