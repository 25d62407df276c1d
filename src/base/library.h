// The base library object and the registration of modules with it.
#pragma once

#include <atomic>
#include <cstddef>

#include "base/lock.h"
#include "base/string.h"

namespace BSE {

class CLibraryHandle;

// The base library's process-wide singleton. It is made on first use under the global
// critical section and never fails. It holds the product name, the calling thread's
// pseudo-random seed in a thread-local slot, and the list of initialised module handles; at
// process exit every handle still in the list is terminated, the most recently initialised
// first. The object itself stays in memory so that late exit code can still reach it.
class CLibrary {
public:
    static CLibrary* GetInstance();

    // Stores the UTF-16 product name and an 8-bit copy in the locale's multibyte encoding in
    // which each U+2122 becomes "(TM)"; gives the 8-bit copy to the tracer as the product of
    // every trace line. Null clears both. Meant for start-up: the texts answered below stay
    // valid until the next call.
    void SetProductName(const unsigned short* name);
    // GetProductName and GetDisplayName answer the UTF-16 display name; GetProductNameA the
    // 8-bit copy. Each is null while no name is set.
    const unsigned short* GetProductName() const;
    const unsigned short* GetDisplayName() const { return GetProductName(); }
    const char* GetProductNameA() const;

    // A fresh 32-bit seed: the last four bytes (little-endian) of the MD5 digest over time(),
    // clock(), the library's address and a stack address, each as 8 little-endian bytes.
    unsigned int GetRandomSeed();
    // The calling thread's seed slot (0: none yet). See base/random.h for the sequence.
    CTLSBase& GetSeedSlot() { return m_seedSlot; }
    // Fills n bytes from the cryptographic source (BSE::GetRandomBytes); false when it fails.
    bool GetRandomBytes(void* buffer, size_t n);

    // The library's own critical section (guards the product name).
    CCriticalSection& GetCriticalSection() { return m_cs; }

private:
    friend class CLibraryHandle;

    CLibrary() = default;
    ~CLibrary() = default;
    CLibrary(const CLibrary&) = delete;
    CLibrary& operator=(const CLibrary&) = delete;

    static void OnProcessExit();

    // Called under the global critical section.
    void Link(CLibraryHandle* handle);
    void Unlink(CLibraryHandle* handle);

    mutable CCriticalSection m_cs;
    CBasicString<unsigned short> m_sProductName;
    CBasicString<char> m_sProductNameA;
    bool m_bHasProductName = false;
    CTLSBase m_seedSlot;
    CLibraryHandle* m_pFirstHandle = nullptr;
};

// The registration of one module with the base library: an initialise callback answering
// success and a terminate callback. Not initialised when constructed.
//
// Initialize runs the initialise callback exactly once under the global critical section,
// also when several threads race; a success links the handle into the library's list, and
// the handle is terminated at process exit. A failure is recorded: later calls answer false
// without running the callback again. The destructor runs neither callback (it only unlinks).
class CLibraryHandle {
public:
    typedef bool (*TInitializeFunc)();
    typedef void (*TTerminateFunc)();

    CLibraryHandle(TInitializeFunc pfnInitialize, TTerminateFunc pfnTerminate);
    virtual ~CLibraryHandle();
    CLibraryHandle(const CLibraryHandle&) = delete;
    CLibraryHandle& operator=(const CLibraryHandle&) = delete;

    // Answers whether the handle is initialised.
    bool Initialize();
    // When initialised: runs the terminate callback, marks the handle not initialised (a later
    // Initialize runs the callback again) and unlinks it. Otherwise nothing.
    void Terminate();

    bool IsInitialized() const { return m_state.load(std::memory_order_acquire) == eInitialized; }

private:
    friend class CLibrary;

    enum EState { eNone, eRunning, eInitialized, eFailed };

    TInitializeFunc m_pfnInitialize;
    TTerminateFunc m_pfnTerminate;
    std::atomic<int> m_state{eNone};
    CLibraryHandle* m_pNext = nullptr;
    bool m_bLinked = false;
};

} // namespace BSE
