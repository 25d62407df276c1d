#include "pdf/objects/copymap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/limits.h"
#include "base/trace.h"
#include "pdf/objects/pdffile.h"
#include "../../base/trace_capture.h"

using PDF::CCopyMaps;
using PDF::CObjectNumberMap;
using PDF::CObjectPtr;

namespace {

TEST(ObjectNumberMap, PagesAndValues) {
    CObjectNumberMap map;
    EXPECT_EQ(map.Get(5), 0);
    EXPECT_EQ(map.Get(-1), 0);
    map.Set(-3, 9); // ignored
    EXPECT_EQ(map.GetPageCount(), 0);

    constexpr int n = CObjectNumberMap::kPageSize;
    map.Set(n + n / 2, 17); // in the second page
    EXPECT_EQ(map.GetPageCount(), 2);
    EXPECT_FALSE(map.HasPage(0));
    EXPECT_TRUE(map.HasPage(1));
    EXPECT_EQ(map.Get(n + n / 2), 17);
    EXPECT_EQ(map.Get(n + n / 2 - 1), 0);
    EXPECT_EQ(map.Get(100 * n), 0);

    map.Reserve(4 * n + 1);
    EXPECT_EQ(map.GetPageCount(), 5);
    EXPECT_EQ(map.Get(n + n / 2), 17);
    map.Reset(n + n / 2);
    map.Reset(n / 2); // no page: nothing
    EXPECT_EQ(map.Get(n + n / 2), 0);
    EXPECT_FALSE(map.HasPage(0));

    // The largest number an object may have is kept; larger ones, which no object has, are not,
    // and do not grow the page array.
    const int nLargest = static_cast<int>(PDF::kMaxObjectNumber) - 1;
    map.Set(nLargest, 1);
    EXPECT_EQ(map.Get(nLargest), 1);
    const int nPages = map.GetPageCount();
    EXPECT_EQ(nPages, nLargest / n + 1);
    map.Set(nLargest + 1, 2);
    map.Set(2147483647, 3);
    EXPECT_EQ(map.Get(nLargest + 1), 0);
    EXPECT_EQ(map.Get(2147483647), 0);
    map.Reserve(2147483647);
    EXPECT_EQ(map.GetPageCount(), nPages);
    map.Free();
    EXPECT_EQ(map.GetPageCount(), 0);
    EXPECT_EQ(map.Get(nLargest), 0);
}

// Tracing into a file of this test, read back by Traced.
class CopyMaps : public ::testing::Test {
protected:
    std::string Traced() { return m_trace.Text(); }
    pdfa_test::CTraceCapture m_trace;
};

TEST_F(CopyMaps, CopyOnceUnmapAndUnregister) {
    PDF::CFileImpl source, target;
    for (int i = 0; i < 10; ++i)
        source.CreateIndirectObject(0, 0, 3);
    CCopyMaps targetMaps(&target), sourceMaps(&source);
    EXPECT_EQ(targetMaps.GetSourceIndex(&source), -1);
    ASSERT_TRUE(targetMaps.RegisterSourceFile(&source));
    ASSERT_TRUE(sourceMaps.AddTargetFile(&target));
    EXPECT_TRUE(targetMaps.RegisterSourceFile(&source)); // again: nothing changes
    EXPECT_EQ(targetMaps.GetSourceIndex(&source), 0);
    EXPECT_TRUE(sourceMaps.HasTargetFile(&target));

    EXPECT_TRUE(targetMaps.GetCopiedObject(&source, 5).IsNull());
    EXPECT_EQ(Traced().find("PDF File"), std::string::npos); // never copied: no trace

    bool created = false;
    CObjectPtr pFirst = targetMaps.GetOrCreateCopiedObject(&source, 5, created, 3);
    ASSERT_FALSE(pFirst.IsNull());
    EXPECT_TRUE(created);
    CObjectPtr pSecond = targetMaps.GetOrCreateCopiedObject(&source, 5, created, 3);
    EXPECT_FALSE(created);
    EXPECT_EQ(pSecond.Get(), pFirst.Get());
    EXPECT_EQ(targetMaps.GetCopiedObject(&source, 5).Get(), pFirst.Get());

    targetMaps.UnmapCopiedObject(&source, 5);
    CObjectPtr pThird = targetMaps.GetOrCreateCopiedObject(&source, 5, created, 3);
    EXPECT_TRUE(created);
    EXPECT_NE(pThird->GetObjNumber(), pFirst->GetObjNumber());

    // A negative number makes a new object each time and maps nothing.
    CObjectPtr pLoose = targetMaps.GetOrCreateCopiedObject(&source, -1, created, 3);
    EXPECT_TRUE(created);
    EXPECT_FALSE(pLoose.IsNull());

    // Unregistering forgets the map; registering again gives a new index.
    targetMaps.UnregisterSourceFile(&source);
    EXPECT_TRUE(targetMaps.GetCopiedObject(&source, 5).IsNull());
    EXPECT_NE(Traced().find("Input file not found."), std::string::npos);
    ASSERT_TRUE(targetMaps.RegisterSourceFile(&source));
    EXPECT_EQ(targetMaps.GetSourceIndex(&source), 1);
    EXPECT_TRUE(targetMaps.GetCopiedObject(&source, 5).IsNull());
}

// Reserved copies have their numbers in the order of reservation, no object until the first
// request for them, and then one locked object (once).
TEST_F(CopyMaps, ReservedCopiesAreMadeLockedOnFirstRequest) {
    PDF::CFileImpl source, other, target;
    for (int i = 0; i < 10; ++i)
        source.CreateIndirectObject(0, 0, 3);
    CCopyMaps targetMaps(&target);
    ASSERT_TRUE(targetMaps.RegisterSourceFile(&source));
    const int nFirst = std::max(target.GetMainTable().GetSize(), 1);
    for (int n : {7, 3, 9})
        EXPECT_TRUE(targetMaps.ReserveCopiedObject(&source, n)) << n;
    // Mapped or reserved already, not positive, or of an unregistered source: nothing.
    bool created = false;
    CObjectPtr pCopied = targetMaps.GetOrCreateCopiedObject(&source, 5, created, 3);
    ASSERT_FALSE(pCopied.IsNull());
    EXPECT_EQ(pCopied->GetObjNumber(), nFirst + 3); // after the reserved numbers
    struct SCase {
        PDF::CFileImpl* file;
        int number;
    } refused[] = {{&source, 7}, {&source, 5}, {&source, 0}, {&source, -2}, {&other, 4}, {nullptr, 4}};
    for (const SCase& c : refused)
        EXPECT_FALSE(targetMaps.ReserveCopiedObject(c.file, c.number)) << c.number;
    EXPECT_EQ(target.GetMainTable().GetSize(), nFirst + 4);
    for (int n = nFirst; n < nFirst + 3; ++n) {
        EXPECT_EQ(target.GetMainTable().GetHeldObject(n), nullptr) << n;
        EXPECT_EQ(target.GetEntryPosition(n), -1) << n; // in use, not written
    }

    CObjectPtr p3 = targetMaps.GetCopiedObject(&source, 3);
    ASSERT_FALSE(p3.IsNull());
    EXPECT_EQ(p3->GetObjNumber(), nFirst + 1);
    EXPECT_TRUE(p3->IsLocked());
    EXPECT_TRUE(p3->GetValueObject().IsNull());
    EXPECT_EQ(target.GetMainTable().GetHeldObject(nFirst), nullptr); // the others wait
    // Asked again: the same object, locked once.
    EXPECT_EQ(targetMaps.GetCopiedObject(&source, 3).Get(), p3.Get());
    CObjectPtr p9 = targetMaps.GetOrCreateCopiedObject(&source, 9, created, 3);
    EXPECT_FALSE(created);
    ASSERT_FALSE(p9.IsNull());
    EXPECT_EQ(p9->GetObjNumber(), nFirst + 2);
    EXPECT_EQ(targetMaps.GetOrCreateCopiedObject(&source, 3, created, 3).Get(), p3.Get());
    EXPECT_FALSE(created);
    p3->Unlock();
    EXPECT_FALSE(p3->IsLocked());

    // An unmapped reservation is no copy.
    targetMaps.UnmapCopiedObject(&source, 7);
    EXPECT_TRUE(targetMaps.GetCopiedObject(&source, 7).IsNull());
    EXPECT_EQ(target.GetMainTable().GetHeldObject(nFirst), nullptr);
}

TEST_F(CopyMaps, WrongArgumentsAndClosing) {
    PDF::CFileImpl source, other, target;
    CCopyMaps targetMaps(&target), sourceMaps(&source);
    targetMaps.RegisterSourceFile(&source);
    sourceMaps.AddTargetFile(&target);

    bool created = true;
    struct SCase {
        PDF::CFileImpl* file;
        int number;
        const char* trace;
    } cases[] = {
        {nullptr, 1, "Invalid file."},
        {&source, 0, "Invalid object number 0."},
        {&source, -4, "Invalid object number -4."},
        {&other, 1, "Input file not found."},
    };
    for (const SCase& c : cases) {
        EXPECT_TRUE(targetMaps.GetCopiedObject(c.file, c.number).IsNull()) << c.trace;
        EXPECT_NE(Traced().find(c.trace), std::string::npos) << c.trace;
    }
    EXPECT_TRUE(targetMaps.GetOrCreateCopiedObject(nullptr, 1, created, 3).IsNull());
    EXPECT_FALSE(created);
    EXPECT_TRUE(targetMaps.GetOrCreateCopiedObject(&other, 1, created, 3).IsNull());
    EXPECT_FALSE(created);
    targetMaps.MapCopiedObject(&other, 1, 2); // unregistered: nothing
    targetMaps.MapCopiedObject(nullptr, 1, 2);

    // Closing the source removes its entry from the target, and the other way round.
    targetMaps.MapCopiedObject(&source, 1, 1);
    sourceMaps.Detach([&](PDF::CFileImpl* p) { return p == &target ? &targetMaps : nullptr; });
    EXPECT_EQ(targetMaps.GetSourceIndex(&source), -1);
    EXPECT_FALSE(sourceMaps.HasTargetFile(&target));

    targetMaps.RegisterSourceFile(&source);
    sourceMaps.AddTargetFile(&target);
    targetMaps.Detach([&](PDF::CFileImpl* p) { return p == &source ? &sourceMaps : nullptr; });
    EXPECT_FALSE(sourceMaps.HasTargetFile(&target));
    EXPECT_EQ(targetMaps.GetSourceIndex(&source), -1);
}

} // namespace
