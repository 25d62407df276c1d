/*
 * Creates the process-wide library object on first use and runs each module's initialise and
 * terminate callbacks through its handle. Creation, the handle list and changes of a handle's
 * state are guarded by the global critical section, while the product name has the library's own
 * lock. A handle that initialises successfully joins the front of the list, and the exit function
 * empties the list from there. Callbacks run with the global critical section held.
 */
#include "base/library.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "base/hash.h"
#include "base/random.h"
#include "base/text.h"
#include "base/trace.h"

namespace BSE {

namespace {

// Constant-initialised, so usable from any static initialiser.
std::atomic<CLibrary*> s_pInstance{nullptr};

// UTF-16 to the locale's multibyte text, character by character: U+2122 becomes "(TM)",
// a character the locale cannot express (or a lone surrogate) becomes '?'.
void ToLocalWithTM(const unsigned short* text, CBasicString<char>& out) {
    out.Assign("");
    for (size_t i = 0; text[i] != 0;) {
        // The zeros after the copied units terminate the text for the conversion, whether it holds
        // one unit or a surrogate pair.
        unsigned short one[3] = {text[i], 0, 0};
        size_t units = 1;
        // Reading text[i + 1] stays within the text: text[i] is not zero, so the next unit is at
        // worst the terminator, which fails the range test.
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            one[1] = text[i + 1];
            units = 2;
        }
        i += units;
        if (one[0] == 0x2122) {
            out.Append("(TM)");
            continue;
        }
        char bytes[16];
        const size_t n = Utf16ToLocal(bytes, sizeof bytes, one);
        // The count includes the terminating zero, so 1 or less means that nothing was converted.
        if (n > 1)
            out.Append(bytes, n - 1);
        else
            out.Append('?');
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CLibrary

CLibrary* CLibrary::GetInstance() {
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the finished object and needs no lock.
    CLibrary* p = s_pInstance.load(std::memory_order_acquire);
    if (p != nullptr)
        return p;
    CMonitor lock(CCriticalSection::Global());
    // Another thread may have made the object while this one waited for the lock.
    p = s_pInstance.load(std::memory_order_relaxed);
    if (p == nullptr) {
        p = new CLibrary();
        s_pInstance.store(p, std::memory_order_release);
        // Runs before the destructors of every static built before this point, so the
        // handles that live in such statics are still there to be terminated.
        std::atexit(&CLibrary::OnProcessExit);
    }
    return p;
}

void CLibrary::OnProcessExit() {
    CLibrary* p = s_pInstance.load(std::memory_order_acquire);
    if (p == nullptr)
        return;
    // Terminate enters the same critical section again below, which relies on it being re-entrant
    // for the owning thread.
    CMonitor lock(CCriticalSection::Global());
    while (p->m_pFirstHandle != nullptr) {
        CLibraryHandle* h = p->m_pFirstHandle;
        h->Terminate();
        // Terminate returns early for a handle that is not initialised and leaves it linked.
        // Removing it here makes the loop advance in that case too.
        if (p->m_pFirstHandle == h)
            p->Unlink(h);
    }
}

void CLibrary::Link(CLibraryHandle* handle) {
    if (handle->m_bLinked)
        return;
    handle->m_pNext = m_pFirstHandle;
    m_pFirstHandle = handle;
    handle->m_bLinked = true;
}

void CLibrary::Unlink(CLibraryHandle* handle) {
    if (!handle->m_bLinked)
        return;
    // pp points at the link that leads to the current handle, so the head needs no special case.
    // In the list C, B, A, removing B stops at C's m_pNext and sets it to A.
    for (CLibraryHandle** pp = &m_pFirstHandle; *pp != nullptr; pp = &(*pp)->m_pNext) {
        if (*pp == handle) {
            *pp = handle->m_pNext;
            break;
        }
    }
    handle->m_pNext = nullptr;
    handle->m_bLinked = false;
}

void CLibrary::SetProductName(const unsigned short* name) {
    CMonitor lock(m_cs);
    if (name == nullptr) {
        m_sProductName.Assign(static_cast<const unsigned short*>(nullptr));
        m_sProductNameA.Assign(static_cast<const char*>(nullptr));
        // A separate flag tells no name from an empty one: after a non-null empty text the getters
        // answer a pointer, after null they answer null.
        m_bHasProductName = false;
        CTracer::Global().SetProductName(nullptr);
        return;
    }
    m_sProductName.Assign(name);
    ToLocalWithTM(name, m_sProductNameA);
    m_bHasProductName = true;
    CTracer::Global().SetProductName(m_sProductNameA.GetData());
}

const unsigned short* CLibrary::GetProductName() const {
    CMonitor lock(m_cs);
    return m_bHasProductName ? m_sProductName.GetData() : nullptr;
}

const char* CLibrary::GetProductNameA() const {
    CMonitor lock(m_cs);
    return m_bHasProductName ? m_sProductNameA.GetData() : nullptr;
}

unsigned int CLibrary::GetRandomSeed() {
    unsigned char input[32];
    const uint64_t values[4] = {static_cast<uint64_t>(std::time(nullptr)), static_cast<uint64_t>(std::clock()),
                                static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)),
                                static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&input))};
    // Writing byte by byte fixes the order on every host: the value 0x0102 puts 02 in the first
    // byte of its group and 01 in the second.
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 8; ++k)
            input[8 * i + k] = static_cast<unsigned char>(values[i] >> (8 * k));
    }
    unsigned char digest[CHashMD5::eDigestSize];
    CHashMD5 md5;
    md5.Compute(input, sizeof input, digest);
    return static_cast<unsigned int>(digest[12]) | (static_cast<unsigned int>(digest[13]) << 8) |
           (static_cast<unsigned int>(digest[14]) << 16) | (static_cast<unsigned int>(digest[15]) << 24);
}

bool CLibrary::GetRandomBytes(void* buffer, size_t n) {
    // Callers use these bytes for nonces, salts and initialisation vectors: they come from the
    // cryptographic source, never from the seeded pseudo-random sequence.
    return BSE::GetRandomBytes(buffer, n);
}

// ---------------------------------------------------------------------------------------------
// CLibraryHandle

CLibraryHandle::CLibraryHandle(TInitializeFunc pfnInitialize, TTerminateFunc pfnTerminate)
    : m_pfnInitialize(pfnInitialize), m_pfnTerminate(pfnTerminate) {}

// Unlinking under the lock keeps the exit function from following a pointer to a destroyed handle.
CLibraryHandle::~CLibraryHandle() {
    CMonitor lock(CCriticalSection::Global());
    CLibrary* p = s_pInstance.load(std::memory_order_acquire);
    if (p != nullptr)
        p->Unlink(this);
}

bool CLibraryHandle::Initialize() {
    // Settled states are answered without the lock; the state is read again under it, since
    // another thread may have finished meanwhile.
    const int state = m_state.load(std::memory_order_acquire);
    if (state == eInitialized)
        return true;
    if (state == eFailed)
        return false;

    CLibrary* library = CLibrary::GetInstance();
    CMonitor lock(CCriticalSection::Global());
    switch (m_state.load(std::memory_order_acquire)) {
    case eInitialized:
        return true;
    case eFailed:
        return false;
    // Only the thread that holds the lock can get here, as others wait until the state is settled.
    case eRunning:
        return false; // called again from its own initialise callback
    default:
        break;
    }
    m_state.store(eRunning, std::memory_order_relaxed);
    bool ok = false;
    try {
        ok = m_pfnInitialize == nullptr || m_pfnInitialize();
    } catch (...) {
        // An exception leaves the handle as if never tried, so a later call runs the callback
        // again, unlike an answer of false, which is final.
        m_state.store(eNone, std::memory_order_release);
        throw;
    }
    // Linked before the state is published, so a handle seen as initialised is already in the list
    // for process exit.
    if (ok)
        library->Link(this);
    m_state.store(ok ? eInitialized : eFailed, std::memory_order_release);
    return ok;
}

void CLibraryHandle::Terminate() {
    CMonitor lock(CCriticalSection::Global());
    // A failed handle also returns here, so Terminate does not clear a recorded failure.
    if (m_state.load(std::memory_order_acquire) != eInitialized)
        return;
    if (m_pfnTerminate != nullptr)
        m_pfnTerminate();
    m_state.store(eNone, std::memory_order_release);
    CLibrary* p = s_pInstance.load(std::memory_order_acquire);
    if (p != nullptr)
        p->Unlink(this);
}

} // namespace BSE
