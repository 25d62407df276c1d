/*
 * Puts the allocation layer through its paces: the raw functions, the mix-in for throwing new, the
 * byte buffer and the object buffer. Failing requests go through ThrowsOutOfMemory(), which
 * expects the shared out-of-memory error, so the tests depend on the allocator returning null
 * rather than ending the process. The expected capacities are worked out by hand, which makes the
 * growth policy part of the tested contract. Two of the object buffer tests share the static
 * counters of Tracked and reset the counter they start from.
 */
#include "base/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "base/error.h"

// Huge requests must fail as out of memory, also under the address sanitizer (for every test of
// this program: test_string.cpp relies on it too). This replaces the sanitizer build's built-in
// options (cmake/sanitizer_defaults.cpp), so it repeats them.
extern "C" const char* __asan_default_options() {
    // With allocator_may_return_null=1 the sanitizer's allocator returns null for an oversized
    // request instead of aborting, which gives the code under test the chance to throw.
    return "allocator_may_return_null=1:intercept_tls_get_addr=0";
}

namespace {

// The error is thrown as a pointer and matched by address, so a different CError gives false, as
// does a normal return. Exceptions of other types pass through and fail the calling test.
template <class F> bool ThrowsOutOfMemory(F f) {
    try {
        f();
    } catch (const BSE::CError* e) {
        return e == BSE::GetOutOfMemoryError();
    }
    return false;
}

// 2^62 fits a 64-bit size_t, yet no allocator can serve it. Multiplied by 8 it is 2^65, which no
// longer fits.
const size_t kHuge = static_cast<size_t>(1) << 62;

TEST(Allocate, ThrowsTheOutOfMemoryError) {
    // A request for zero bytes still yields a non-null pointer that has to be freed, and freeing
    // null does nothing.
    void* p = BSE::AllocateOrThrow(0);
    EXPECT_NE(p, nullptr);
    BSE::Free(p);
    BSE::Free(nullptr);
    EXPECT_TRUE(ThrowsOutOfMemory([] { BSE::AllocateOrThrow(kHuge); }));
    EXPECT_TRUE(ThrowsOutOfMemory([] { BSE::AllocateOrThrow(static_cast<size_t>(-1)); }));

    // Reallocating null acts as a first allocation. The 4 bytes hold "abc" with its terminator, so
    // the later string comparisons also show that the terminator was carried over.
    auto* q = static_cast<char*>(BSE::ReallocateOrThrow(nullptr, 4));
    std::memcpy(q, "abc", 4);
    q = static_cast<char*>(BSE::ReallocateOrThrow(q, 4000));
    EXPECT_STREQ(q, "abc");
    // The throw happens before any result could be assigned, so q still owns its block and has to
    // be freed below.
    EXPECT_TRUE(ThrowsOutOfMemory([&] { BSE::ReallocateOrThrow(q, kHuge); }));
    EXPECT_STREQ(q, "abc"); // the old block stays valid
    BSE::Free(q);

    // In 64 bits the product 2^62 * 8 wraps to 0 and the sum below wraps to 0 as well. Unchecked,
    // either would turn a huge request into a tiny block.
    EXPECT_TRUE(ThrowsOutOfMemory([] { BSE::MultiplyOrThrow(kHuge, 8); }));
    EXPECT_TRUE(ThrowsOutOfMemory([] { BSE::AddOrThrow(static_cast<size_t>(-1), 1); }));
    EXPECT_EQ(BSE::MultiplyOrThrow(1000, 1000), 1000000u);
}

struct Thrower : BSE::CThrowingNew {
    int m_nValue = 7;
};

TEST(Allocate, ClassesWithTheMixInThrowItFromNew) {
    Thrower* t = new Thrower;
    EXPECT_EQ(t->m_nValue, 7);
    delete t;
    // The array form looks up operator new[] and delete[], a separate pair from the single-object
    // operators used above.
    Thrower* many = new Thrower[3];
    delete[] many;
    // Calling the operator directly asks for raw bytes without constructing an object, which
    // allows a size that no real class could have.
    EXPECT_TRUE(ThrowsOutOfMemory([] { Thrower::operator new(kHuge); }));
}

// Up to N bytes a CBuffer<N> reports its inline capacity N. Above that the capacity is the next
// power of two, but at least 32: for N = 8 a request of 9 gives 32, not 16, and 33 gives 64.
TEST(Buffer, SizeClasses) {
    const struct {
        size_t request;
        size_t capacity8;
        size_t capacity20;
        size_t capacity256;
    } cases[] = {
        {0, 8, 20, 256},          {8, 8, 20, 256},      {9, 32, 20, 256},     {20, 32, 20, 256},
        {21, 32, 32, 256},        {32, 32, 32, 256},    {33, 64, 64, 256},    {64, 64, 64, 256},
        {65, 128, 128, 256},      {256, 256, 256, 256}, {257, 512, 512, 512}, {1000, 1024, 1024, 1024},
        {4097, 8192, 8192, 8192},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BSE::CBuffer<8>::SizeClass(c.request), c.capacity8) << c.request;
        EXPECT_EQ(BSE::CBuffer<20>::SizeClass(c.request), c.capacity20) << c.request;
        EXPECT_EQ(BSE::CBuffer<256>::SizeClass(c.request), c.capacity256) << c.request;
        // Resize must arrive at the capacity that SizeClass computes, while GetSize keeps the
        // exact request. For 9 bytes that means size 9, capacity 32 and no longer inline.
        BSE::CBuffer<8> b;
        b.Resize(c.request);
        EXPECT_EQ(b.GetCapacity(), c.capacity8);
        EXPECT_EQ(b.GetSize(), c.request);
        EXPECT_EQ(b.IsInline(), c.request <= 8);
    }
    EXPECT_TRUE(ThrowsOutOfMemory([] { BSE::CBuffer<8>::SizeClass(static_cast<size_t>(-1)); }));
    EXPECT_TRUE(ThrowsOutOfMemory([] { BSE::CBuffer<8>().Resize(kHuge + 1); }));
}

TEST(Buffer, ResizeAndReallocateKeepTheContent) {
    BSE::CBuffer<8> b;
    // Seven digits and the terminator fill the 8 inline bytes. Resize(8) makes them count as
    // content, so the growth to 100 has to carry them to the heap.
    std::memcpy(b.GetData(), "1234567", 8);
    b.Resize(8);
    EXPECT_TRUE(b.IsInline());
    b.Resize(100);
    EXPECT_FALSE(b.IsInline());
    EXPECT_STREQ(reinterpret_cast<char*>(b.GetData()), "1234567");
    b[99] = 'z';
    b.Resize(50); // shrinking keeps the storage
    EXPECT_EQ(b.GetCapacity(), 128u);
    b.Resize(5, true); // exact: back inline
    EXPECT_TRUE(b.IsInline());
    EXPECT_EQ(std::memcmp(b.GetData(), "12345", 5), 0);
    // An exact resize takes the requested 40 bytes where the size class would give 64.
    b.Resize(40, true);
    EXPECT_EQ(b.GetCapacity(), 40u);
    EXPECT_EQ(std::memcmp(b.GetData(), "12345", 5), 0);

    BSE::CBuffer<256> r;
    std::memset(r.GetData(), 'x', 256);
    r.Reallocate(256);
    r.Reallocate(1000);
    EXPECT_EQ(r.GetCapacity(), 1024u);
    EXPECT_EQ(r[255], 'x');
    // Unlike a plain Resize, Reallocate gives up storage when it shrinks: 10 bytes fit the 256
    // inline ones, so the content moves back from the heap.
    r.Reallocate(10);
    EXPECT_TRUE(r.IsInline());
    EXPECT_EQ(r.GetSize(), 10u);
    EXPECT_EQ(r[9], 'x');

    // Typed storage, e.g. doubles.
    BSE::CBuffer<8> d;
    // Four doubles take 32 bytes and already lie outside the 8 inline ones. Growing to 512 bytes
    // moves them, and the last one must still read 3 * 0.5 = 1.5.
    d.Resize(4 * sizeof(double));
    double* values = d.GetAs<double>();
    for (int i = 0; i < 4; ++i)
        values[i] = i * 0.5;
    d.Resize(64 * sizeof(double));
    EXPECT_EQ(d.GetAs<double>()[3], 1.5);
}

TEST(Buffer, ZeroFillingVariant) {
    BSE::CBuffer<8, true> z;
    z.Resize(4);
    // Leaves non-zero bytes behind the later size of 2. Growing must clear bytes 2 and 3 rather
    // than bring the old 0xFF back.
    std::memset(z.GetData(), 0xFF, 4);
    z.Resize(2);
    z.Reallocate(300);
    for (size_t i = 0; i < 300; ++i)
        ASSERT_EQ(z[i], i < 2 ? 0xFF : 0) << i;
    // z[1] still holds 0xFF here. Shrinking to 1 and growing to 6 stays within the same storage,
    // so the zeroes have to come from Resize and not from a fresh block.
    z.Resize(1);
    z.Resize(6);
    for (size_t i = 1; i < 6; ++i)
        EXPECT_EQ(z[i], 0);
}

TEST(Buffer, CopyAndMove) {
    BSE::CBuffer<8> a;
    a.Resize(100);
    std::memset(a.GetData(), 'a', 100);
    BSE::CBuffer<8> b(a);
    EXPECT_EQ(b.GetSize(), 100u);
    EXPECT_NE(b.GetData(), a.GetData());
    EXPECT_EQ(b[99], 'a');
    // Remembered to show that the move hands over the heap block itself: c ends up with the same
    // address and a falls back to its empty inline state.
    const unsigned char* heap = a.GetData();
    BSE::CBuffer<8> c(std::move(a));
    EXPECT_EQ(c.GetData(), heap);
    EXPECT_EQ(a.GetSize(), 0u);
    EXPECT_TRUE(a.IsInline());
    BSE::CBuffer<8> small;
    small.Resize(3);
    std::memcpy(small.GetData(), "xyz", 3);
    // Inline bytes cannot be handed over by pointer, so they are copied, and c has to let go of
    // the heap block it took from a.
    c = std::move(small);
    EXPECT_TRUE(c.IsInline());
    EXPECT_EQ(std::memcmp(c.GetData(), "xyz", 3), 0);
    b = c;
    EXPECT_EQ(b.GetSize(), 3u);
    EXPECT_EQ(std::memcmp(b.GetData(), "xyz", 3), 0);
    b.Clear();
    EXPECT_EQ(b.GetSize(), 0u);
    EXPECT_TRUE(b.IsInline());
}

// Counts constructions, copies and destructions.
struct Tracked {
    static int s_nLive;
    static int s_nCopies;
    int m_nValue;
    Tracked() : m_nValue(0) { ++s_nLive; }
    explicit Tracked(int v) : m_nValue(v) { ++s_nLive; }
    Tracked(const Tracked& o) : m_nValue(o.m_nValue) {
        ++s_nLive;
        ++s_nCopies;
    }
    // Raises s_nLive because the moved-from object still runs its destructor. s_nCopies stays as
    // it is, which lets a test tell moving from copying.
    Tracked(Tracked&& o) noexcept : m_nValue(o.m_nValue) { ++s_nLive; }
    // Declaring a move constructor deletes the implicit copy assignment, so it is defaulted
    // explicitly. Assigning creates no object and touches neither counter.
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --s_nLive; }
};
int Tracked::s_nLive = 0;
int Tracked::s_nCopies = 0;

// The capacity starts at the third template argument and doubles until the request fits: with 10,
// a request of 41 goes 10, 20, 40, 80, and 1000 ends at 10 * 128 = 1280.
TEST(ObjectBuffer, CapacityDoublesFromTheStart) {
    using B10 = BSE::CObjectBuffer<int, false, 10>;
    const struct {
        size_t request;
        size_t capacity;
    } cases[] = {{1, 10}, {10, 10}, {11, 20}, {20, 20}, {21, 40}, {41, 80}, {1000, 1280}};
    for (const auto& c : cases) {
        B10 b;
        EXPECT_EQ(b.GetCapacity(), 0u); // storage is taken on first use
        b.Reserve(c.request);
        EXPECT_EQ(b.GetCapacity(), c.capacity) << c.request;
        EXPECT_EQ(B10::CapacityFor(c.request), c.capacity);
    }
    BSE::CObjectBuffer<std::int64_t, false, 204> dates;
    dates.SetCount(300);
    EXPECT_EQ(dates.GetCapacity(), 408u);
    dates.SetCapacity(205); // keeps the first count elements: not below 300
    EXPECT_EQ(dates.GetCapacity(), 408u);
    dates.SetCount(100);
    // With 100 elements left, 150 may take effect and is rounded up to the first step, 204.
    dates.SetCapacity(150);
    EXPECT_EQ(dates.GetCapacity(), 204u);
    EXPECT_EQ(dates.GetCount(), 100u);
    // Zero is the exception to keeping the elements: it drops them together with the storage.
    dates.SetCapacity(0);
    EXPECT_EQ(dates.GetCapacity(), 0u);
    EXPECT_EQ(dates.GetCount(), 0u);
    EXPECT_EQ(dates.GetData(), nullptr);

    // One element above MaxCount() is refused. Half of it is a permitted count, but its storage
    // cannot be obtained, and both cases must end in the same error.
    EXPECT_TRUE(ThrowsOutOfMemory([] { B10().Reserve(B10::MaxCount() + 1); }));
    EXPECT_TRUE(ThrowsOutOfMemory([] { B10().Reserve(B10::MaxCount() / 2); }));
}

TEST(ObjectBuffer, ElementsLiveAndDieWithTheBuffer) {
    // The counter is static and shared with the next test, so it is set to a known value before
    // any element exists.
    Tracked::s_nLive = 0;
    {
        BSE::CObjectBuffer<Tracked, false, 2> b;
        for (int i = 0; i < 100; ++i)
            b.Add(Tracked(i));
        // Temporaries passed to Add and elements left behind by growth must all have been
        // destroyed, otherwise the count would exceed 100.
        EXPECT_EQ(Tracked::s_nLive, 100);
        EXPECT_EQ(b.GetCapacity(), 128u);
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(b[i].m_nValue, i);
        b.Truncate(10);
        EXPECT_EQ(Tracked::s_nLive, 10);
        EXPECT_EQ(b.GetCapacity(), 128u); // shrinking keeps the capacity
        // With the second argument true the capacity shrinks too, to the smallest step that holds
        // 5 elements: 2, 4, 8.
        b.Truncate(5, true);
        EXPECT_EQ(b.GetCapacity(), 8u);
        EXPECT_EQ(b.GetLast().m_nValue, 4);
        b.RemoveLast();
        EXPECT_EQ(Tracked::s_nLive, 4);
        // Grows from 4 to 6 elements; the two new ones are default constructed and therefore hold
        // 0.
        b.SetCount(6);
        EXPECT_EQ(b[5].m_nValue, 0);
        BSE::CObjectBuffer<Tracked, false, 2> copy(b);
        EXPECT_EQ(Tracked::s_nLive, 12);
        // Six elements in b and six in the copy make 12. The move must not leave live elements
        // behind in the source, so the total stays the same.
        BSE::CObjectBuffer<Tracked, false, 2> moved(std::move(copy));
        EXPECT_EQ(Tracked::s_nLive, 12);
        EXPECT_EQ(copy.GetCount(), 0u);
        moved = b;
        EXPECT_EQ(Tracked::s_nLive, 12);
    }
    EXPECT_EQ(Tracked::s_nLive, 0);
}

// Starting from a capacity of 1, nine additions grow the storage when the 2nd, 3rd, 5th and 9th
// element arrive. The second template argument decides whether the existing elements are moved or
// copied then. Adding a temporary costs no copy in either case.
TEST(ObjectBuffer, FlagSelectsCopyingOnGrowth) {
    Tracked::s_nCopies = 0;
    {
        BSE::CObjectBuffer<Tracked, false, 1> moving;
        for (int i = 0; i < 9; ++i)
            moving.Add(Tracked(i));
    }
    EXPECT_EQ(Tracked::s_nCopies, 0);
    {
        BSE::CObjectBuffer<Tracked, true, 1> copying;
        for (int i = 0; i < 9; ++i)
            copying.Add(Tracked(i));
        EXPECT_EQ(copying[8].m_nValue, 8);
    }
    EXPECT_EQ(Tracked::s_nCopies, 1 + 2 + 4 + 8); // the elements present at each of the four moves
    EXPECT_EQ(Tracked::s_nLive, 0);
}

TEST(ObjectBuffer, AddingAnElementOfItselfWhileFull) {
    // A capacity of 1 makes the buffer full at the second and again at the third Add, so both
    // arguments refer into storage that is about to be replaced. The new element has to be built
    // before the old ones go.
    BSE::CObjectBuffer<std::string, false, 1> b;
    b.Add(std::string(50, 'x'));
    b.Add(b[0]); // the source lives in the storage that moves
    b.Add(b[1]);
    EXPECT_EQ(b.GetCount(), 3u);
    EXPECT_EQ(b[2], std::string(50, 'x'));
    // Plain records grown by SetCount are zero.
    struct SPlain {
        int a;
        double b;
    };
    BSE::CObjectBuffer<SPlain, false, 170> tasks;
    // 200 elements exceed the first step of 170. A plain struct has no constructor of its own that
    // would clear its members, so the zeroes have to come from the buffer.
    tasks.SetCount(200);
    for (size_t i = 0; i < tasks.GetCount(); ++i)
        ASSERT_TRUE(tasks[i].a == 0 && tasks[i].b == 0.0);
}

} // namespace
