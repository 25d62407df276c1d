// Indirect objects over a test file, the stream objects and the signature placeholders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../../base/trace_capture.h"
#include "base/errorcontext.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/error.h"
#include "pdf/objects/file.h"
#include "pdf/objects/filtername.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/placeholders.h"
#include "pdf/objects/streamobjects.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"
#include "testfile.h"

using PDF::CIndirectObject;
using PDF::CObject;
using PDF::CObjectPtr;
using PDF::IByteStream;
using pdfa_test::CRecordingHandler;
using pdfa_test::CTestFile;

namespace {

// Builds a direct dictionary with integer values, adding the entries in list order, so the first
// pair gets index 0. Tests hand it to a file source or to SetValueObject as a small value whose
// size and entries are easy to check.
CObjectPtr Dict(std::initializer_list<std::pair<const char*, int>> entries) {
    CObjectPtr d = new PDF::CDictionaryObject();
    for (const auto& e : entries)
        d->AddEntry(e.first, new PDF::CIntegerObject(e.second));
    return d;
}

// Takes the raw pointer that GetStream returns and wraps it at once, so the reference is given
// back on every return path. Reading goes on in pieces of up to 64 bytes until Read answers 0.
std::string ReadAll(IByteStream* stream) {
    BSE::CObjectPtr<IByteStream> hold(stream);
    // A missing stream gets its own text, so that a test expecting "" for an empty stream fails
    // when GetStream returned null.
    if (!hold)
        return "<null>";
    std::string out;
    unsigned char buffer[64];
    for (size_t n; (n = hold->Read(buffer, sizeof buffer)) > 0;)
        out.append(reinterpret_cast<char*>(buffer), n);
    return out;
}

// Loading and unloading ------------------------------------------------------------------------

TEST(Indirect, LoadsOnFirstReadAndDropsTheValueWhenOnlyTheTableHoldsIt) {
    CTestFile file;
    // The file calls this function when it is asked for object 5, so each load yields a fresh
    // dictionary. The counter file.loads then tells a value that was kept from one that was read
    // again.
    file.sources[5].make = [] { return Dict({{"A", 1}}); };
    CObjectPtr table = file.MakeObject(5, 120);
    EXPECT_FALSE(table->IsDirty());
    EXPECT_EQ(file.loads, 0) << "made unloaded";

    // The second reference stands for a user outside the table. While it exists the loaded value
    // stays, which is why the four readers below cost one load between them.
    CObjectPtr outside = table;
    EXPECT_TRUE(outside->IsDictionary());
    EXPECT_EQ(file.loads, 1);
    EXPECT_EQ((*outside)["A"]->GetIntegerValue(), 1);
    EXPECT_EQ(outside->GetSize(), 1);
    EXPECT_EQ(file.loads, 1) << "loaded once while in use";
    EXPECT_FALSE(outside->IsDirty()) << "a loaded object stays clean";
    EXPECT_EQ(outside->Tell(), 120);

    // The count falls from 2 to 1 here, and that step drops the value. Taking the reference again
    // loads nothing by itself; the next reader does, which brings the counter to 2.
    outside = nullptr; // only the table holds it: the value goes
    outside = table;
    EXPECT_TRUE(outside->IsDictionary());
    EXPECT_EQ(file.loads, 2) << "loaded again";
}

TEST(Indirect, LockKeepsTheValueUntilUnlock) {
    CTestFile file;
    file.sources[5].make = [] { return Dict({{"A", 1}}); };
    CObjectPtr table = file.MakeObject(5, 120);
    CObjectPtr outside = table;
    // No reader has run yet, so the load counted two lines below can only come from Lock itself.
    // The lock then outlasts the drop to a single reference, which would otherwise unload the
    // value.
    EXPECT_TRUE(outside->Lock());
    EXPECT_TRUE(outside->IsLocked());
    EXPECT_EQ(file.loads, 1) << "Lock loads";
    outside = nullptr;
    outside = table;
    EXPECT_TRUE(outside->IsDictionary());
    EXPECT_EQ(file.loads, 1) << "the locked value stayed";
    EXPECT_TRUE(outside->Unlock());
    EXPECT_FALSE(outside->IsLocked());
    outside = nullptr;
    outside = table;
    EXPECT_TRUE(outside->IsDictionary());
    EXPECT_EQ(file.loads, 2);
    // An unmatched Unlock does not make the next Lock ineffective.
    EXPECT_TRUE(outside->Unlock());
    // The count was already 0 before the extra Unlock. If that call had taken it to -1, this Lock
    // would only bring it back to 0 and the object would count as unlocked.
    EXPECT_TRUE(outside->Lock());
    EXPECT_TRUE(outside->IsLocked());
}

// Nested locks count; a count that reaches its largest value stays there, so the object stays
// locked (held) rather than being unlocked early. Positions and flags come back as given, a
// position beyond what a handle keeps as that bound.
TEST(Indirect, NestedLocksPositionsAndFlagsInTheirBounds) {
    CTestFile file;
    file.sources[5].make = [] { return Dict({{"A", 1}}); };
    CObjectPtr table = file.MakeObject(5, 120);
    // Three locks less two unlocks leave a count of 1, so the object is still locked; the third
    // Unlock brings it to 0.
    for (int i = 0; i < 3; ++i)
        table->Lock();
    table->Unlock();
    table->Unlock();
    EXPECT_TRUE(table->IsLocked());
    table->Unlock();
    EXPECT_FALSE(table->IsLocked());
    // More locks than the counter can hold. A count that merely stopped at its maximum and was
    // then lowered as usual would reach 0 within the 300 unlocks, so Unlock must leave a saturated
    // count alone too.
    for (int i = 0; i < 300; ++i)
        table->Lock();
    for (int i = 0; i < 300; ++i)
        table->Unlock();
    EXPECT_TRUE(table->IsLocked()) << "a saturated count keeps the lock";

    // The value is 2^40 + 7, beyond 32 bits: a position cut to 32 bits would come back as 7. The
    // flags value 254 likewise shows that the top bit of a byte is not taken as a sign.
    const int64_t far = (int64_t(1) << 40) + 7;
    CObjectPtr object = new CIndirectObject(7, 2, nullptr, far, 254);
    EXPECT_EQ(object->Tell(), far);
    EXPECT_EQ(object->GetFlags(), 254);
    EXPECT_EQ(object->GetGenNumber(), 2);
    object->SetFlags(1);
    EXPECT_EQ(object->GetFlags(), 1);
    // The bound is 2^47 - 1. Clamping matters here: keeping just the low 48 bits of INT64_MAX
    // would give -1 as a signed number, and -1 is the position of a dirty object.
    CObjectPtr beyond = new CIndirectObject(8, 0, nullptr, INT64_MAX, 3);
    EXPECT_EQ(beyond->Tell(), (int64_t(1) << 47) - 1);
    EXPECT_FALSE(beyond->IsDirty());
}

TEST(Indirect, FailedLoadAnswersDefaultsAndTriesAgain) {
    pdfa_test::CTraceCapture trace;
    CTestFile file;
    CObjectPtr table = file.MakeObject(9, 300); // the file cannot read object 9
    CObjectPtr outside = table;
    EXPECT_FALSE(outside->IsDictionary());
    EXPECT_TRUE((*outside)["A"].IsNull());
    EXPECT_EQ(outside->GetIntegerValue(), 0);
    // Addresses are compared, not text: the default must be the shared empty string, since a
    // reference to a temporary would dangle after the call.
    EXPECT_EQ(&outside->GetStringValue(), &PDF::CString::GetEmpty());
    EXPECT_EQ(outside->GetIndex("A"), -1);
    EXPECT_FALSE(outside->IsDirty());
    // IsDictionary, the index operator, GetIntegerValue, GetStringValue and GetIndex make one
    // attempt each. IsDirty looks at the handle alone and adds none.
    EXPECT_EQ(file.loads, 5) << "each reader tries again";
    EXPECT_FALSE(trace.HasPrefix("PDF Object", "GetIntegerValue")) << "forwarded defaults do not trace";
    // A change to a clean object needs its old value first. When that cannot be read, AddEntry
    // gives up with -1 instead of starting an empty dictionary, which would replace the unread
    // contents at the next write.
    EXPECT_EQ(outside->AddEntry("A", new PDF::CIntegerObject(1)), -1);
    EXPECT_FALSE(outside->IsDirty()) << "nothing changed";
}

TEST(Indirect, LoadAndUnload) {
    CTestFile file;
    file.sources[5].make = [] { return Dict({{"A", 1}}); };
    CObjectPtr table = file.MakeObject(5, 120);
    // Load is an explicit request and reads the file even when a value is present, unlike the
    // readers, which load only when there is none. Two calls therefore count as 2, and the reader
    // after Unload makes it 3.
    EXPECT_TRUE(table->Load());
    EXPECT_TRUE(table->Load()) << "loads also with a value present";
    EXPECT_EQ(file.loads, 2);
    table->Unload();
    EXPECT_TRUE(table->IsDictionary());
    EXPECT_EQ(file.loads, 3);

    // Position -1 marks an object that has no place in the file yet. Load answers false without
    // asking the file, so the counter is still 3 at the end of the test.
    CObjectPtr fresh = file.MakeObject(6, -1); // never written: dirty
    EXPECT_TRUE(fresh->IsDirty());
    EXPECT_FALSE(fresh->Load());
    fresh->AddEntry("K", new PDF::CIntegerObject(1));
    // The value of a dirty object exists nowhere else, so dropping it here would lose the new
    // entry K.
    fresh->Unload(); // a dirty object keeps its value
    EXPECT_EQ(fresh->GetSize(), 1);
    EXPECT_EQ(file.loads, 3);
}

// Changes ---------------------------------------------------------------------------------------

TEST(Indirect, MutatorsLoadFirstOrCreateTheValue) {
    CTestFile file;
    file.sources[5].make = [] { return Dict({{"A", 1}}); };
    CObjectPtr clean = file.MakeObject(5, 120);
    // The result is the index of the entry. A came from the file at index 0, so B gets 1; a
    // dictionary created without loading would have answered 0 and lost A.
    EXPECT_EQ(clean->AddEntry("B", new PDF::CIntegerObject(2)), 1);
    EXPECT_EQ(file.loads, 1) << "loaded first";
    EXPECT_TRUE(clean->IsDirty());
    EXPECT_EQ(clean->GetSize(), 2);

    // With no value present, the first change decides the type: AddEntry creates a dictionary
    // here, and Add creates an array for object 7 below.
    CObjectPtr newDict = file.MakeObject(6, -1);
    EXPECT_EQ(newDict->AddEntry("K", new PDF::CIntegerObject(7)), 0);
    EXPECT_TRUE(newDict->IsDictionary());
    EXPECT_EQ(newDict->GetSize(), 1);
    newDict->DeleteEntry("K");
    EXPECT_EQ(newDict->GetSize(), 0);

    // The calls give [1], then [-, 1] after Insert, [0, 1] after SetAt, [0, 1, 2] after the second
    // Add, [0, 1] after Delete, and three slots after SetSize. Element 1 is therefore still 1.
    CObjectPtr newArray = file.MakeObject(7, -1);
    newArray->Add(new PDF::CIntegerObject(1));
    newArray->Insert(0);
    newArray->SetAt(0, new PDF::CIntegerObject(0));
    newArray->Add(new PDF::CIntegerObject(2));
    newArray->Delete(2);
    newArray->SetSize(3);
    EXPECT_TRUE(newArray->IsArray());
    EXPECT_EQ(newArray->GetSize(), 3);
    EXPECT_EQ((*newArray)[1]->GetIntegerValue(), 1);
    EXPECT_EQ(file.loads, 1) << "dirty objects are not loaded";

    // Readers must not create a value as the changing calls do, because they have no way to know
    // which type is wanted.
    CObjectPtr readers = file.MakeObject(8, -1); // dirty, no value: defaults
    EXPECT_FALSE(readers->IsDictionary());
    EXPECT_EQ(readers->GetSize(), 0);
    EXPECT_FALSE(readers->IsStream());
}

TEST(Indirect, SetDirtyTracesAndRestoresTheEntryPosition) {
    pdfa_test::CTraceCapture trace;
    CTestFile file;
    file.sources[5].make = [] { return Dict({{"A", 1}}); };
    CObjectPtr object = file.MakeObject(5, 120);
    // Marking an object dirty before its value was loaded still takes effect, but leaves an error
    // in the trace, since there is no value that could have been changed.
    object->SetDirty(true);
    EXPECT_TRUE(object->IsDirty());
    EXPECT_EQ(object->Tell(), -1);
    EXPECT_TRUE(trace.Has("E", "PDF Object", "SetDirty called for object that has not been loaded"));
    EXPECT_TRUE(trace.Has("D", "PDF Object", "SetDirty"));
    // Marking the object dirty overwrote its position with -1, so 120 can only come back by asking
    // the file for its entry.
    object->SetDirty(false);
    EXPECT_FALSE(object->IsDirty());
    EXPECT_EQ(object->Tell(), 120) << "from the cross-reference entry";

    // Without file or object number a dirty object becomes clean at 0.
    CObjectPtr orphan = new CIndirectObject(3, 0, nullptr, -1, 3);
    orphan->SetDirty(false);
    EXPECT_EQ(orphan->Tell(), 0);
    // False on a clean object changes nothing.
    CObjectPtr clean = file.MakeObject(6, 200);
    // The entry is set to a different position on purpose: if SetDirty(false) looked it up for a
    // clean object as well, Tell would answer 999.
    file.entries[6] = 999;
    clean->SetDirty(false);
    EXPECT_EQ(clean->Tell(), 200);
}

TEST(Indirect, SetValueAndStreamObjectMakeItDirty) {
    CTestFile file;
    CObjectPtr object = file.MakeObject(5, 120);
    // Replacing the whole value needs nothing from the old one, so object 5 is not loaded even
    // though it has a position in the file.
    EXPECT_TRUE(object->SetValueObject(Dict({{"Length", 3}})));
    EXPECT_TRUE(object->IsDirty());
    // The stream object joins the dictionary set before it, so the object answers yes to both
    // IsStream and IsDictionary. GetType still names the handle, not what it holds.
    EXPECT_TRUE(object->SetStreamObject(new PDF::CStreamObject(new BSE::CMemoryStream("xyz", 3))));
    EXPECT_TRUE(object->IsStream());
    EXPECT_TRUE(object->IsDictionary());
    EXPECT_EQ(object->GetType(), PDF::eIndirect);
    EXPECT_EQ(ReadAll(object->GetStream()), "xyz");
    // Both calls return the same stream, which the first read left at its end. Compare
    // StreamDataComesFromTheFileWindow, where each call starts afresh.
    EXPECT_EQ(ReadAll(object->GetStream()), "") << "a stream object hands out its own stream";
    EXPECT_EQ(file.loads, 0);
}

TEST(Indirect, FlushWritesThroughTheFileAndDropsTheValue) {
    CTestFile file;
    CObjectPtr clean = file.MakeObject(5, 120);
    EXPECT_TRUE(clean->Flush());
    EXPECT_EQ(file.flushes, 0) << "a clean object is written already";

    CObjectPtr dirty = file.MakeObject(6, -1);
    dirty->AddEntry("A", new PDF::CIntegerObject(1));
    dirty->Lock();
    // The lock is checked before the file is involved, so this refusal does not count as a flush.
    // Writing would drop the value that the lock promises to keep.
    EXPECT_FALSE(dirty->Flush()) << "locked";
    dirty->Unlock();
    file.flushSucceeds = false;
    EXPECT_FALSE(dirty->Flush());
    // After a failed write the value in memory is still the only copy, so it must stay for another
    // attempt.
    EXPECT_EQ(dirty->GetSize(), 1) << "kept after a failed write";
    file.flushSucceeds = true;
    EXPECT_TRUE(dirty->Flush());
    EXPECT_FALSE(dirty->IsDirty());
    EXPECT_EQ(dirty->Tell(), 1000);
    // A successful write ends with the object at its new position, 1000, and the same position in
    // the file's table. Without that entry a later load could not find the object.
    EXPECT_EQ(file.entries[6], 1000) << "Seek entered the position";
    EXPECT_EQ(file.generations[6], 0);
    const int loadsBefore = file.loads;
    // No source was set up for object 6, so the load fails and the result is null. The counter
    // still rises by one, which shows that the value came neither from memory nor from the flush.
    EXPECT_TRUE(dirty->GetValueObject().IsNull()) << "the value was dropped";
    EXPECT_EQ(file.loads, loadsBefore + 1) << "and is asked of the file again";

    CObjectPtr holder = new CIndirectObject(-2, &file, -1);
    holder->SetValueObject(new PDF::CIntegerObject(1));
    EXPECT_FALSE(holder->Flush()) << "parser holders are never flushed";
    EXPECT_EQ(file.flushes, 2)
        << "one failed and one good write; locked objects and holders never reach the file";
}

// Holders have negative numbers, so their values cannot be fetched again by object number. For
// them the fall of the count from 2 to 1, which unloads a numbered object, must leave the value in
// place.
TEST(Indirect, ParserHoldersAreNotDroppedByTheCount) {
    CTestFile file;
    CObjectPtr holder = new CIndirectObject(-1, &file, 50);
    EXPECT_EQ(holder->GetObjNumber(), -1);
    EXPECT_EQ(holder->GetFlags(), 3);
    static_cast<CIndirectObject*>(holder.Get())->SetLoadedValue(new PDF::CIntegerObject(42));
    { CObjectPtr other = holder; } // the count falls to 1
    EXPECT_EQ(holder->GetIntegerValue(), 42);
    EXPECT_EQ(file.loads, 0);
}

TEST(Indirect, ReleaseBelowZeroIsRefused) {
    pdfa_test::CTraceCapture trace;
    auto* raw = new CIndirectObject(1, 0, nullptr, 0, 3); // count 0
    // Release on a count of 0 must neither delete the object nor take the count to -1. The two
    // checks after it and the smart pointer at the end still use the object.
    raw->Release();
    EXPECT_TRUE(trace.Has("E", "PDF Object", "Reference count <= 0"));
    EXPECT_EQ(raw->GetRefCount(), 0);
    CObjectPtr free(raw); // frees it
}

// Object i is held by its table slot and, except for object 0, by the Next entry of object i - 1.
// Clearing slot 1 lowers object 1 to a single reference, so its value goes, which lowers object 2
// to one, and so on. With 200000 links, one nested call per link could exhaust the stack.
TEST(Indirect, UnloadingALongChainTakesABoundedStack) {
    // Each object's value refers to the next one; releasing the table's references one after
    // the other unloads the whole chain at the first release.
    CTestFile file;
    const int n = 200000;
    std::vector<CObjectPtr> table;
    table.reserve(n);
    for (int i = 0; i < n; ++i)
        table.push_back(new CIndirectObject(i + 1, 0, &file, 10, 3));
    for (int i = 0; i < n; ++i) {
        CObjectPtr value = new PDF::CDictionaryObject();
        if (i + 1 < n)
            value->AddEntry("Next", table[i + 1]);
        static_cast<CIndirectObject*>(table[i].Get())->SetLoadedValue(value);
    }
    // Starts at 1 because object 0 heads the chain: its value still holds object 1 after slot 1 is
    // cleared, and that makes the count stop at 1 and the unloading begin. Releasing object 0 last
    // frees both.
    for (int i = 1; i < n; ++i)
        table[i] = nullptr;
    table[0] = nullptr;
    EXPECT_EQ(file.loads, 0);
}

// Identity --------------------------------------------------------------------------------------

TEST(Indirect, EqualityByNumberAndFile) {
    CTestFile a;
    CTestFile b;
    CObjectPtr a5 = new CIndirectObject(5, 0, &a, 10, 3);
    CObjectPtr a5gen1 = new CIndirectObject(5, 1, &a, 10, 3);
    CObjectPtr a6 = new CIndirectObject(6, 0, &a, 10, 3);
    CObjectPtr b5 = new CIndirectObject(5, 0, &b, 10, 3);
    // Two holders with the same number, file and position are still different objects, because -1
    // identifies nothing in the file. A holder equals only itself.
    CObjectPtr holder = new CIndirectObject(-1, &a, 10);
    CObjectPtr holderTwin = new CIndirectObject(-1, &a, 10);
    CObjectPtr zero = new CIndirectObject(0, 0, nullptr, 0, 3);
    struct Case {
        // These are plain pointers without a reference; the handles above keep the objects alive.
        // Null may stand on the right side only, since the left one is dereferenced.
        CObject* left;
        CObject* right;
        bool equal;
    } cases[] = {
        {a5, a5, true},       {a5, a5gen1, true}, // the generation is not compared
        {a5, a6, false},      {a5, b5, false},       {holder, holder, true}, {holder, holderTwin, false},
        {a5, holder, false},  {zero, nullptr, true}, // a null other counts as number 0 without file
        {a5, nullptr, false},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(*cases[i].left == cases[i].right, cases[i].equal);
        EXPECT_EQ(*cases[i].left != cases[i].right, !cases[i].equal);
    }
}

TEST(Indirect, FieldsAndPlaceholdersAreNotForwarded) {
    CTestFile file;
    CObjectPtr object = file.MakeObject(5, 120, 2);
    EXPECT_EQ(object->GetObjNumber(), 5);
    EXPECT_EQ(object->GetGenNumber(), 2);
    EXPECT_EQ(object->GetFile(), &file);
    EXPECT_TRUE(object->IsIndirect());
    object->SetFlags(1);
    EXPECT_EQ(object->GetFlags(), 1);
    int mine = 0;
    // The pointer is set on the handle before it gets a value. It must survive SetValueObject and
    // must not show up on the value.
    object->SetUserData(&mine);
    object->SetValueObject(new PDF::CContentsObject(4));
    EXPECT_EQ(object->GetUserData(), &mine);
    EXPECT_EQ(object->GetValueObject()->GetUserData(), nullptr) << "the object's own user data";
    // The handle answers for itself whether it is a placeholder, while IsString and GetLength are
    // passed on to the value. Code looking for a placeholder has to ask the value object.
    EXPECT_FALSE(object->IsPlaceholder());
    EXPECT_TRUE(object->GetValueObject()->IsPlaceholder());
    EXPECT_TRUE(object->IsString());
    EXPECT_EQ(object->GetLength(), 4);
    // Seek changes the handle and also enters position and generation in the file's table, so the
    // two stay in step.
    object->Seek(777);
    EXPECT_EQ(object->Tell(), 777);
    EXPECT_EQ(file.entries[5], 777);
    EXPECT_EQ(file.generations[5], 2);
}

// Error reporting -------------------------------------------------------------------------------

TEST(Indirect, ErrorsReachTheFileWithTheObjectNumber) {
    CRecordingHandler handler;
    CTestFile file(&handler);
    CObjectPtr object = file.MakeObject(12, 120);
    EXPECT_EQ(object->OnGetErrorHandler(), &handler);
    BSE::ReportError(object, new BSE::CError(0x80410101));
    BSE::ReportError(object, new PDF::CError(0x80410102, 99)); // set before: kept
    CObjectPtr zero = new CIndirectObject(0, 0, &file, 0, 3);
    BSE::ReportError(zero, new BSE::CError(0x80410103));
    object->Report(0x80410104);
    EXPECT_EQ(handler.codes, (std::vector<uint32_t>{0x80410101, 0x80410102, 0x80410103}));
    // The first error carries no number and gets 12 from the object; the second keeps its own 99.
    // Object number 0 names no object, so the third stays at -1.
    EXPECT_EQ(handler.objects, (std::vector<int>{12, 99, -1}));
    // Report takes a separate path to the handler, so its code is missing from the list of errors
    // above.
    EXPECT_EQ(handler.reported, (std::vector<uint32_t>{0x80410104}));
}

TEST(Indirect, ErrorsWithoutFileAreTraced) {
    pdfa_test::CTraceCapture trace;
    CObjectPtr object = new CIndirectObject(4, 0, nullptr, 0, 3);
    EXPECT_EQ(object->OnGetErrorHandler(), nullptr);
    // The lookup itself leaves this trace, before any error is reported. Below, errors are traced
    // in hexadecimal and messages in decimal.
    EXPECT_TRUE(trace.Has("I", "BSE Reporting", "No error context."));
    BSE::ReportError(object, new BSE::CError(0x8041010B));
    EXPECT_TRUE(trace.Has("I", "BSE Reporting", "Error 0x8041010B not reported."));
    object->Report(17);
    EXPECT_TRUE(trace.Has("I", "BSE Reporting", "Message 17 not reported."));
}

TEST(Indirect, StreamDataComesFromTheFileWindow) {
    CTestFile file;
    file.sources[5].make = [] { return Dict({{"Length", 5}}); };
    file.sources[5].streamOffset = 3;
    file.sources[5].streamLength = 5;
    file.sources[6].make = [] { return Dict({{"Length", 0}}); };
    file.sources[6].streamOffset = 3;
    file.sources[6].streamLength = 0;
    CObjectPtr stream = file.MakeObject(5, 120);
    CObjectPtr outside = stream;
    EXPECT_TRUE(outside->IsStream());
    EXPECT_TRUE(outside->IsDictionary());
    EXPECT_EQ(outside->GetType(), PDF::eIndirect);
    // The window starts at offset 3 and is 5 bytes long; in the test file's data these are the
    // digits 3 to 7.
    EXPECT_EQ(ReadAll(outside->GetStream()), "34567");
    EXPECT_EQ(ReadAll(outside->GetStream()), "34567") << "a new window each time";
    file.encrypted = true;
    // The expected bytes are the same digits with all bits inverted: '3' is 0x33 and becomes 0xCC,
    // '7' is 0x37 and becomes 0xC8. The window thus passes through the file's decryption.
    EXPECT_EQ(ReadAll(outside->GetStream()), std::string("\xCC\xCB\xCA\xC9\xC8"));
    CObjectPtr empty = file.MakeObject(6, 130);
    CObjectPtr emptyOutside = empty;
    EXPECT_EQ(ReadAll(emptyOutside->GetStream()), "") << "a length of 0 is no data, not the rest of the file";
    CObjectPtr streamObject = outside->GetStreamObject();
    EXPECT_EQ(streamObject->OnGetDecodedStream(), nullptr);
    // Without a file there is nothing to open a window on, so GetStream answers null.
    CObjectPtr orphan = new PDF::CEmbeddedStreamObject(nullptr, 0, 4);
    EXPECT_EQ(orphan->GetStream(), nullptr);
}

// Stream objects --------------------------------------------------------------------------------

TEST(StreamObjects, FileStreamObjectOpensThePathEachTime) {
    // Must be a writable array, because mkstemp replaces the six X characters in place with the
    // name it chose.
    char path[] = "/tmp/pdfa-streamobj-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "file data", 9), 9);
    ::close(fd);
    CRecordingHandler handler;
    CObjectPtr object = new PDF::CFileStreamObject(path, &handler);
    EXPECT_TRUE(object->IsStream());
    EXPECT_EQ(object->GetType(), PDF::eStream);
    EXPECT_EQ(ReadAll(object->GetStream()), "file data");
    EXPECT_EQ(ReadAll(object->GetStream()), "file data");
    ::unlink(path);
    // The object keeps the path, not an open file, so it notices the removal. The result is a
    // stream object that is not valid rather than null, so callers have to check IsValid.
    BSE::CObjectPtr<IByteStream> missing(object->GetStream());
    EXPECT_FALSE(missing->IsValid());
    EXPECT_FALSE(handler.codes.empty()) << "the failure went to the error context";
}

TEST(StreamObjects, EncodedStreamObjectNamesItsFilterInTheOwner) {
    // A short filter name goes with the short keys F and DP, a full name with Filter and
    // DecodeParms. The name alone decides which pair is used.
    struct Case {
        const char* filter;
        const char* filterKey;
        const char* parametersKey;
        bool abbreviated;
    } cases[] = {
        {"FlateDecode", "Filter", "DecodeParms", false},
        {"Fl", "F", "DP", true},
        {"AHx", "F", "DP", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        CTestFile file;
        // The owner starts dirty and without a value, so its dictionary is created along the way;
        // GetDictionary must then return that very dictionary and not a copy.
        CObjectPtr owner = file.MakeObject(5, -1);
        BSE::CObjectPtr<IByteStream> data(new BSE::CMemoryStream("raw", 3));
        CObjectPtr parameters = Dict({{"Predictor", 12}});
        CObjectPtr encoded = new PDF::CEncodedStreamObject(data, c.filter, owner, parameters);
        owner->SetStreamObject(encoded);
        EXPECT_TRUE(PDF::IsName((*owner)[c.filterKey], c.filter));
        EXPECT_EQ((*owner)[c.parametersKey].Get(), parameters.Get());
        auto* e = static_cast<PDF::CEncodedStreamObject*>(encoded.Get());
        EXPECT_EQ(e->IsAbbreviated(), c.abbreviated);
        EXPECT_EQ(e->GetDictionary(), owner->GetValueObject().Get());
        EXPECT_EQ(e->GetOwnerFile(), &file);
        EXPECT_EQ(encoded->GetEncodedStream(), data.Get());
        EXPECT_EQ(encoded->OnGetDecodedStream(), data.Get());
        EXPECT_EQ(encoded->GetStream(), nullptr);
    }
    CObjectPtr direct = new PDF::CDictionaryObject();
    CObjectPtr plain = new PDF::CEncodedStreamObject(nullptr, nullptr, direct, nullptr);
    EXPECT_EQ(direct->GetSize(), 0) << "no name, no parameters: nothing written";
    EXPECT_FALSE(PDF::IsAbbreviatedFilterName(nullptr));
    // The comparison is case-sensitive: "Fl" is a short name, "fl" is not.
    EXPECT_FALSE(PDF::IsAbbreviatedFilterName("fl"));
    for (const char* name : {"AHx", "A85", "RL", "LZW", "Fl", "CCF", "DCT"})
        EXPECT_TRUE(PDF::IsAbbreviatedFilterName(name)) << name;
}

TEST(StreamObjects, OwnerAndEncodedStreamAreFreedTogether) {
    int destroyedData = 0;
    // Counts destructor calls in an integer outside the inner block, so the result can be read
    // after the stream is gone.
    class CCountedStream : public BSE::CMemoryStream {
    public:
        explicit CCountedStream(int* p) : m_p(p) {}
        ~CCountedStream() override { ++*m_p; }

    private:
        int* m_p;
    };
    {
        // Declared before the owner and so destroyed after it, since the owner refers to the file.
        // If owner and stream object each held a counted reference to the other, neither count
        // would reach 0 and the counter would stay at 0.
        CTestFile file;
        CObjectPtr owner = file.MakeObject(5, -1);
        owner->SetStreamObject(
            new PDF::CEncodedStreamObject(new CCountedStream(&destroyedData), "FlateDecode", owner, nullptr));
    }
    EXPECT_EQ(destroyedData, 1) << "no reference cycle between the owner and its stream object";
}

// Placeholders ----------------------------------------------------------------------------------

TEST(Placeholders, ContentsAndByteRange) {
    CObjectPtr contents = new PDF::CContentsObject(8192);
    auto* c = static_cast<PDF::CContentsObject*>(contents.Get());
    EXPECT_TRUE(contents->IsPlaceholder());
    EXPECT_TRUE(contents->IsString());
    EXPECT_EQ(contents->GetLength(), 8192);
    // Written as a hexadecimal string, each byte takes two digits and the angle brackets add two
    // characters: 2 * 8192 + 2 = 16386.
    EXPECT_EQ(c->GetWidth(), 16386);
    EXPECT_EQ(c->GetPosition(), -1);
    for (int i = 0; i < 8192; ++i)
        ASSERT_EQ(contents->GetStringValue().GetData()[i], 0);

    CObjectPtr range = new PDF::CByteRangeObject(c);
    auto* r = static_cast<PDF::CByteRangeObject*>(range.Get());
    EXPECT_TRUE(range->IsPlaceholder());
    EXPECT_TRUE(range->IsArray());
    ASSERT_EQ(range->GetSize(), 4);
    EXPECT_EQ((*range)[0]->GetIntegerValue(), 0);
    // The three unknown numbers start as the largest 32-bit integer. Its ten digits are as wide as
    // any non-negative int can get, so the real values fit in the same space.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ((*range)[i]->GetIntegerValue(), 2147483647);
    EXPECT_EQ(r->GetContents(), c);
    // One reference is the test's own handle, the other belongs to the byte range, which keeps its
    // contents object alive. Releasing the range below brings the count back to 1.
    EXPECT_EQ(contents->GetRefCount(), 2);
    r->SetPosition(10);
    r->SetWrittenLength(40);
    EXPECT_EQ(r->GetPosition(), 10);
    EXPECT_EQ(r->GetWrittenLength(), 40);
    range = nullptr;
    EXPECT_EQ(contents->GetRefCount(), 1);
}

} // namespace
