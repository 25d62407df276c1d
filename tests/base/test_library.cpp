/*
 * Checks the process-wide and threading parts of the base code: the one CLibrary object and its
 * product name, module handles that initialise once, locks, per-thread slots and shared libraries
 * loaded at run time. RunTogether provokes races by releasing eight threads from one barrier, and
 * the outcome is read from atomics or from a plain counter that the tested lock guards. The handle
 * callbacks are plain functions without a context argument, so they report through variables at
 * namespace scope, which the counting tests reset first. The product name and the locale belong to
 * the whole process, so the tests that change them clear or restore them at the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/dynlib.h"
#include "base/errorcontext.h"
#include "base/lasterror.h"
#include "base/library.h"
#include "base/lock.h"
#include "trace_capture.h"

using namespace BSE;

namespace {

constexpr int kThreads = 8;

// Runs fn(i) on kThreads threads that start together.
template <class F> void RunTogether(F fn) {
    // Starting a thread takes time. Without the barrier the first threads could be done before the
    // last ones exist, and the calls would hardly overlap.
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop changes it while threads are starting.
        // Everything else is captured by reference, which holds because all threads are joined
        // before this function returns.
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            fn(i);
        });
    }
    for (auto& t : threads)
        t.join();
}

// Null gives an empty string, so a null name and an empty one look the same here. Tests that care
// about the difference compare the pointer itself.
std::u16string U16(const unsigned short* p) {
    std::u16string s;
    while (p && *p)
        s += static_cast<char16_t>(*p++);
    return s;
}

// The library takes UTF-16 units as unsigned short, a type distinct from char16_t though of the
// same width here, hence the cast.
const unsigned short* W(const char16_t* s) { return reinterpret_cast<const unsigned short*>(s); }

} // namespace

// ---------------------------------------------------------------------------------------------
// Library object

TEST(Library, GetInstanceIsOneObjectForAllThreads) {
    std::atomic<CLibrary*> seen[kThreads];
    RunTogether([&](int i) { seen[i] = CLibrary::GetInstance(); });
    // Each pointer recorded during the race is compared with a later call, so a second object
    // created by a losing thread would show up.
    for (auto& p : seen)
        EXPECT_EQ(p.load(), CLibrary::GetInstance());
    EXPECT_NE(CLibrary::GetInstance(), nullptr);
}

TEST(Library, ProductNameKeepsUtf16AndAnEightBitCopyForTheTracer) {
    pdfa_test::CTraceCapture trace;
    CLibrary* lib = CLibrary::GetInstance();
    // The object outlives each test, so the name is cleared first. Null clears the display name
    // and the 8-bit copy along with it.
    lib->SetProductName(nullptr);
    EXPECT_EQ(lib->GetProductName(), nullptr);
    EXPECT_EQ(lib->GetProductNameA(), nullptr);
    EXPECT_EQ(lib->GetDisplayName(), nullptr);

    const char16_t* name = u"Tarnwell\u2122 PDF to PDF/A Converter Shell";
    lib->SetProductName(W(name));
    EXPECT_EQ(U16(lib->GetProductName()), std::u16string(name));
    EXPECT_EQ(U16(lib->GetDisplayName()), std::u16string(name));
    EXPECT_STREQ(lib->GetProductNameA(), "Tarnwell(TM) PDF to PDF/A Converter Shell");

    CTracer::Global().Trace("I", "Test", "product check");
    bool found = false;
    // A trace line is split into fields, with the product name at index 4 and the message at index
    // 6. The size is tested first so that a shorter line is never indexed past its end. All
    // captured lines are searched, because others may have been written as well.
    for (const auto& f : trace.Lines())
        found |= f.size() == 7 && f[4] == "Tarnwell(TM) PDF to PDF/A Converter Shell" && f[6] == "product check";
    EXPECT_TRUE(found);
    lib->SetProductName(nullptr);
}

TEST(Library, ProductNameEightBitCopyFollowsTheLocale) {
    CLibrary* lib = CLibrary::GetInstance();
    // The string copy is needed: setlocale returns a pointer to storage that a later call may
    // overwrite.
    const std::string old = std::setlocale(LC_CTYPE, nullptr);
    // In "C" the accented letter has no 8-bit form and becomes one '?', while the trademark sign
    // turns into "(TM)" in both locales. U+1F600 is the surrogate pair D83D DE00 in UTF-16 and
    // must come out as the single sequence F0 9F 98 80, so the two halves have to be joined before
    // conversion.
    struct Case {
        const char* locale;
        const char16_t* name;
        const char* want;
    } cases[] = {
        {"C", u"Caf\u00e9\u2122", "Caf?(TM)"},
        {"C.UTF-8", u"Caf\u00e9\u2122", "Caf\xc3\xa9(TM)"},
        {"C.UTF-8", u"x\U0001F600y", "x\xf0\x9f\x98\x80y"},
        {"C.UTF-8", u"a\xD800z", "a?z"}, // a lone surrogate
    };
    for (const Case& c : cases) {
        // For an unknown locale setlocale returns null and changes nothing. That counts as a
        // failure, since the expected text would not apply, but the other cases still run.
        if (std::setlocale(LC_CTYPE, c.locale) == nullptr) {
            ADD_FAILURE() << "locale " << c.locale << " missing";
            continue;
        }
        lib->SetProductName(W(c.name));
        EXPECT_STREQ(lib->GetProductNameA(), c.want) << c.locale;
    }
    std::setlocale(LC_CTYPE, old.c_str());
    lib->SetProductName(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Module handles

namespace {

std::atomic<int> g_initCalls{0};
std::atomic<int> g_termCalls{0};
// A plain bool is enough, because it is written only by ResetCounters, before any thread that
// reads it has started.
bool g_initResult = true;

bool CountingInit() {
    ++g_initCalls;
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // widen the race
    return g_initResult;
}
void CountingTerm() { ++g_termCalls; }

void ResetCounters(bool result) {
    g_initCalls = 0;
    g_termCalls = 0;
    g_initResult = result;
}

} // namespace

TEST(LibraryHandle, InitializeRunsTheCallbackOnceAcrossThreads) {
    for (bool result : {true, false}) {
        SCOPED_TRACE(result ? "succeeding callback" : "failing callback");
        ResetCounters(result);
        CLibraryHandle handle(&CountingInit, &CountingTerm);
        EXPECT_FALSE(handle.IsInitialized());
        std::atomic<int> answers{0};
        // Callers that lose the race must wait for the callback and share its answer. With a
        // succeeding callback all 8 threads count 1 although it ran once; a caller that returned
        // during the 20 ms sleep would lower the sum.
        RunTogether([&](int) { answers += handle.Initialize() ? 1 : 0; });
        EXPECT_EQ(g_initCalls.load(), 1);
        EXPECT_EQ(answers.load(), result ? kThreads : 0);
        EXPECT_EQ(handle.IsInitialized(), result);

        // Later calls answer the recorded result without running the callback again.
        EXPECT_EQ(handle.Initialize(), result);
        EXPECT_EQ(g_initCalls.load(), 1);

        // The terminate callback belongs to a successful initialisation: it runs once after a
        // success and not at all after a failure. The second Terminate finds nothing left to do.
        handle.Terminate();
        EXPECT_EQ(g_termCalls.load(), result ? 1 : 0);
        handle.Terminate();
        EXPECT_EQ(g_termCalls.load(), result ? 1 : 0);
        EXPECT_FALSE(handle.IsInitialized());
    }
}

TEST(LibraryHandle, TerminateAllowsALaterInitialization) {
    ResetCounters(true);
    CLibraryHandle handle(&CountingInit, &CountingTerm);
    ASSERT_TRUE(handle.Initialize());
    // Terminate also drops the recorded result. The next Initialize therefore runs the callback
    // again, which makes 2 calls of each callback by the end.
    handle.Terminate();
    EXPECT_TRUE(handle.Initialize());
    EXPECT_EQ(g_initCalls.load(), 2);
    handle.Terminate();
    EXPECT_EQ(g_termCalls.load(), 2);
}

// Ending a handle's lifetime is not the same as terminating its module. The one init call comes
// from the explicit Initialize in the first block, and neither destructor adds a call of either
// callback.
TEST(LibraryHandle, DestructorRunsNeitherCallback) {
    ResetCounters(true);
    {
        CLibraryHandle handle(&CountingInit, &CountingTerm);
        ASSERT_TRUE(handle.Initialize());
    }
    {
        CLibraryHandle unused(&CountingInit, &CountingTerm);
    }
    EXPECT_EQ(g_initCalls.load(), 1);
    EXPECT_EQ(g_termCalls.load(), 0);
}

namespace {

CLibraryHandle* g_pSelf = nullptr;
// Starts as true, so the test's false proves both that the nested call took place and what it
// answered.
bool g_nestedAnswer = true;

bool ReentrantInit() {
    g_nestedAnswer = g_pSelf->Initialize(); // must neither recurse nor deadlock
    return true;
}

} // namespace

TEST(LibraryHandle, InitializeFromItsOwnCallbackAnswersFalse) {
    CLibraryHandle handle(&ReentrantInit, nullptr);
    g_pSelf = &handle;
    EXPECT_TRUE(handle.Initialize());
    EXPECT_FALSE(g_nestedAnswer);
    // This handle has no terminate callback, so Terminate must cope with a null function pointer.
    handle.Terminate();
}

namespace {

// The text goes to stderr because that is the stream EXPECT_EXIT matches against its pattern.
void TermA() { std::fputs("terminated A\n", stderr); }
void TermB() { std::fputs("terminated B\n", stderr); }
bool Succeed() { return true; }

} // namespace

// std::exit runs the exit handlers and static destructors, and it is there that the handles are
// terminated. Since a is initialised before b, the line of b has to come first. The closing $ of
// the pattern demands that nothing follows the line of a.
TEST(LibraryHandleDeathTest, LinkedHandlesAreTerminatedAtExitNewestFirst) {
    EXPECT_EXIT(
        {
            // Live until the end of the process, like the static handles of the modules.
            auto* a = new CLibraryHandle(&Succeed, &TermA);
            auto* b = new CLibraryHandle(&Succeed, &TermB);
            auto* never = new CLibraryHandle(&Succeed, &TermA);
            (void)never;
            a->Initialize();
            b->Initialize();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "terminated B\nterminated A\n$");
}

// ---------------------------------------------------------------------------------------------
// Locks

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
    CCriticalSection cs;
    cs.Lock();
    cs.Lock();
    // The attempt has to come from another thread, because the owner of a recursive lock would
    // succeed. Should it get the lock, the same thread gives it back. The get() waits for the
    // answer while both locks are still held.
    EXPECT_FALSE(std::async(std::launch::async, [&] {
                     const bool got = cs.TryLock();
                     if (got)
                         cs.Unlock();
                     return got;
                 }).get());
    // Each Lock needs its own Unlock. Only after the second one may the attempt from another
    // thread succeed.
    cs.Unlock();
    cs.Unlock();
    EXPECT_TRUE(std::async(std::launch::async, [&] {
                    const bool got = cs.TryLock();
                    if (got)
                        cs.Unlock();
                    return got;
                }).get());

    // A plain long guarded by nothing but the tested lock: a lost increment would leave less than
    // 8 * 20000 = 160000. Each round enters twice, through a reference and through a pointer, so
    // recursion is tested under contention too.
    long counter = 0;
    RunTogether([&](int) {
        for (int k = 0; k < 20000; ++k) {
            CMonitor lock(cs);
            CMonitor again(&cs);
            ++counter;
        }
    });
    EXPECT_EQ(counter, 20000L * kThreads);
}

TEST(ReadWriteLock, ReadersShareWritersExclude) {
    CReadWriteLock lock;
    ASSERT_TRUE(lock.HasLock());

    // A second reader gets in while the first holds its lock.
    ASSERT_TRUE(lock.LockRead());
    auto second = std::async(std::launch::async, [&] {
        CReadLock r(lock);
        return r.IsLocked();
    });
    // The wait is bounded, so a lock that keeps the second reader out gives a failed check and not
    // a hang.
    const bool shared = second.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // The first read lock is released before the result is checked. Otherwise a second reader
    // still waiting would never finish, and second.get() would block forever.
    EXPECT_TRUE(lock.UnlockRead());
    EXPECT_TRUE(shared);
    EXPECT_TRUE(second.get());

    // A writer waits for the reader.
    std::atomic<bool> wrote{false};
    ASSERT_TRUE(lock.LockRead());
    auto writer = std::async(std::launch::async, [&] {
        CWriteLock w(lock);
        wrote = true;
    });
    // The timeout is the expected result, as the writer must still be waiting. A thread that
    // starts slowly gives the same answer, so load on the machine cannot make this check fail.
    EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_FALSE(wrote.load());
    EXPECT_TRUE(lock.UnlockRead());
    writer.get();
    EXPECT_TRUE(wrote.load());

    long counter = 0;
    RunTogether([&](int i) {
        for (int k = 0; k < 5000; ++k) {
            // One turn in four reads and the others write. The thread index shifts the pattern, so
            // readers and writers meet at the same time.
            if ((i + k) % 4 == 0) {
                CReadLock r(lock);
                // The value is not used, and volatile keeps the compiler from dropping the read.
                volatile long seen = counter;
                (void)seen;
            } else {
                CWriteLock w(lock);
                ++counter;
            }
        }
    });
    // Counts the writing turns with the same condition: each thread has 1250 reads and 3750 writes
    // in 5000 turns, so 8 threads make 30000.
    long want = 0;
    for (int i = 0; i < kThreads; ++i)
        for (int k = 0; k < 5000; ++k)
            want += (i + k) % 4 != 0;
    EXPECT_EQ(counter, want);
}

namespace {

std::atomic<int> g_destroyed{0};
// Counts only the marker that the threads leave behind, so another value passed in would not raise
// the count. The pointer is compared and never followed.
void CountDestroy(void* value) {
    if (value == reinterpret_cast<void*>(0x1234))
        ++g_destroyed;
}

} // namespace

TEST(TLSBase, EachThreadHasItsOwnValue) {
    CTLSBase slot(&CountDestroy);
    ASSERT_TRUE(slot.HasKey());
    EXPECT_EQ(slot.GetValue(), nullptr);
    slot.SetValue(reinterpret_cast<void*>(7));

    std::atomic<int> ok{0};
    g_destroyed = 0;
    // Each thread can score 2 points: one for finding the slot empty although the main thread has
    // stored 7, and one for still finding its own value after a sleep in which the others stored
    // theirs.
    RunTogether([&](int i) {
        if (slot.GetValue() == nullptr)
            ++ok;
        slot.SetValue(reinterpret_cast<void*>(static_cast<uintptr_t>(100 + i)));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (slot.GetValue() == reinterpret_cast<void*>(static_cast<uintptr_t>(100 + i)))
            ++ok;
        // Leaves a non-null marker in the slot, so there is something to destroy when the thread
        // ends.
        slot.SetValue(reinterpret_cast<void*>(0x1234));
    });
    EXPECT_EQ(ok.load(), 2 * kThreads);
    EXPECT_EQ(g_destroyed.load(), kThreads); // the destroy function ran at each thread's exit
    EXPECT_EQ(slot.GetValue(), reinterpret_cast<void*>(7));
    slot.SetValue(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Dynamic libraries

TEST(DynamicLibrary, LoadsResolvesAndUnloads) {
    // The capture must exist before the library object, whose constructor already loads and
    // traces.
    pdfa_test::CTraceCapture trace;
    CObjectPtr<CDynamicLibrary> lib(new CDynamicLibrary("libm.so.6"));
    ASSERT_TRUE(lib->IsValid());
    EXPECT_EQ(lib->GetErrorText(), nullptr);
    EXPECT_STREQ(lib->GetPath(), "libm.so.6");
    EXPECT_TRUE(trace.HasPrefix("Module", "Loading \"libm.so.6\"..."));

    auto cosine = reinterpret_cast<double (*)(double)>(lib->GetSymbol("cos"));
    ASSERT_NE(cosine, nullptr);
    // Calling through the pointer shows that it is the real function. The cosine of 0 is exactly
    // 1, so no tolerance is needed.
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(lib->GetSymbol("no_such_symbol_here"), nullptr);
    EXPECT_EQ(lib->GetSymbol(nullptr), nullptr);

    // From here on the pointer in cosine must not be called, since its code may no longer be
    // mapped. The second Unload below finds nothing loaded and has to return quietly.
    lib->Unload();
    EXPECT_FALSE(lib->IsValid());
    EXPECT_EQ(lib->GetSymbol("cos"), nullptr);
    lib->Unload();
}

namespace {

// Keeps every reported error and owns it until its destructor hands it to DeleteError, so a test
// can inspect the errors after the reporting call has returned.
class CCollectingContext : public IErrorContext {
public:
    CErrorHandler* OnGetErrorHandler() override { return nullptr; }
    void OnReportError(IError* error) override { m_errors.push_back(error); }
    void OnReport(uint32_t, va_list) override {}
    void OnAddContextInfo(IError*) override {}
    ~CCollectingContext() override {
        for (IError* e : m_errors)
            DeleteError(e);
    }
    std::vector<IError*> m_errors;
};

// Narrows each UTF-16 unit to one char, which is right only for ASCII text such as the message
// expected below.
std::string Message(const IError* error) {
    unsigned short buf[1024];
    error->GetMessage(buf, 1024);
    std::string s;
    for (const unsigned short* p = buf; *p; ++p)
        s += static_cast<char>(*p);
    return s;
}

} // namespace

TEST(DynamicLibrary, LoadFailureKeepsTextSetsLastErrorAndReports) {
    const std::string path = "/nonexistent/libpdfa-missing.so";
    const std::string prefix = "Error loading \"" + path + "\": ";

    // Declared before the library objects, so it is destroyed after them and the address they were
    // given stays valid.
    CCollectingContext context;
    CObjectPtr<CDynamicLibrary> lib(new CDynamicLibrary(path.c_str(), &context));
    EXPECT_FALSE(lib->IsValid());
    EXPECT_EQ(lib->GetSymbol("cos"), nullptr);
    ASSERT_NE(lib->GetErrorText(), nullptr);
    const std::string text = lib->GetErrorText();
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
    EXPECT_GT(text.size(), prefix.size()); // the loader's message follows

    IError* last = CTLSError::Get();
    EXPECT_EQ(last->GetCode(), 0x8030FFFFu);
    // The named properties are reached through CContextError, hence the cast. "msg" must carry the
    // same text as GetErrorText().
    const auto* props = dynamic_cast<const CContextError*>(last);
    ASSERT_NE(props, nullptr);
    const unsigned short* msg = props->GetText("msg");
    ASSERT_NE(msg, nullptr);
    std::string msg8;
    for (; *msg; ++msg)
        msg8 += static_cast<char>(*msg);
    EXPECT_EQ(msg8, text);

    ASSERT_EQ(context.m_errors.size(), 1u);
    EXPECT_EQ(context.m_errors[0]->GetCode(), 0x8030FFFFu);
    // The reported error has the same code but gives only a general message. The loader's details
    // are found in the "msg" property of the last error and in GetErrorText().
    EXPECT_EQ(Message(context.m_errors[0]), "Unknown fatal error.");

    // Without a context nothing is reported, and the error text is still kept.
    CObjectPtr<CDynamicLibrary> quiet(new CDynamicLibrary(path.c_str()));
    EXPECT_FALSE(quiet->IsValid());
    EXPECT_STREQ(quiet->GetErrorText(), text.c_str());
    // A null path counts as a failed load and still leaves an error text.
    CObjectPtr<CDynamicLibrary> none(new CDynamicLibrary(nullptr));
    EXPECT_FALSE(none->IsValid());
    EXPECT_NE(none->GetErrorText(), nullptr);
}
