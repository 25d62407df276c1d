// Critical sections, read/write locks, their scoped guards and thread-local slots.
#pragma once

#include <pthread.h>

#include <mutex>

namespace BSE {

// A recursive mutex: the thread that holds it may lock it again.
class CCriticalSection {
public:
    CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Lock() { m_mutex.lock(); }
    bool TryLock() { return m_mutex.try_lock(); }
    void Unlock() { m_mutex.unlock(); }

    // The base library's process-wide critical section. It guards the creation of the
    // library object and every CLibraryHandle::Initialize / Terminate. Built on first use
    // and never destroyed, so it works from static initialisers and exit handlers.
    static CCriticalSection& Global();

private:
    std::recursive_mutex m_mutex;
};

// Scoped lock of a critical section: locks on construction, unlocks on destruction.
class CMonitor {
public:
    explicit CMonitor(CCriticalSection& cs) : m_cs(cs) { m_cs.Lock(); }
    explicit CMonitor(CCriticalSection* cs) : CMonitor(*cs) {}
    ~CMonitor() { m_cs.Unlock(); }
    CMonitor(const CMonitor&) = delete;
    CMonitor& operator=(const CMonitor&) = delete;

private:
    CCriticalSection& m_cs;
};

// A read/write lock over a POSIX read/write lock. When the system refuses to create the
// lock, "Initialization failed." is traced (component "RW Lock") and the four operations
// succeed without effect: an object without a lock counts as success.
class CReadWriteLock {
public:
    CReadWriteLock();
    ~CReadWriteLock();
    CReadWriteLock(const CReadWriteLock&) = delete;
    CReadWriteLock& operator=(const CReadWriteLock&) = delete;

    // Each answers true when the system call succeeded.
    bool LockRead();
    bool LockWrite();
    bool UnlockRead();
    bool UnlockWrite();

    // True when the system lock exists.
    bool HasLock() const { return m_bInitialized; }

private:
    pthread_rwlock_t m_lock;
    bool m_bInitialized = false;
};

// Scoped shared lock.
class CReadLock {
public:
    explicit CReadLock(CReadWriteLock& lock) : m_lock(lock) { m_bLocked = m_lock.LockRead(); }
    ~CReadLock() {
        if (m_bLocked)
            m_lock.UnlockRead();
    }
    CReadLock(const CReadLock&) = delete;
    CReadLock& operator=(const CReadLock&) = delete;
    bool IsLocked() const { return m_bLocked; }

private:
    CReadWriteLock& m_lock;
    bool m_bLocked;
};

// Scoped exclusive lock.
class CWriteLock {
public:
    explicit CWriteLock(CReadWriteLock& lock) : m_lock(lock) { m_bLocked = m_lock.LockWrite(); }
    ~CWriteLock() {
        if (m_bLocked)
            m_lock.UnlockWrite();
    }
    CWriteLock(const CWriteLock&) = delete;
    CWriteLock& operator=(const CWriteLock&) = delete;
    bool IsLocked() const { return m_bLocked; }

private:
    CReadWriteLock& m_lock;
    bool m_bLocked;
};

// A thread-local slot holding one pointer-sized value per thread (null until set).
// The optional destroy function runs at a thread's exit for a non-null value.
class CTLSBase {
public:
    explicit CTLSBase(void (*pfnDestroy)(void*) = nullptr);
    ~CTLSBase();
    CTLSBase(const CTLSBase&) = delete;
    CTLSBase& operator=(const CTLSBase&) = delete;

    // The calling thread's value; null when the slot has no key.
    void* GetValue() const;
    // Stores the calling thread's value; does nothing when the slot has no key.
    void SetValue(void* value);

    bool HasKey() const { return m_bHasKey; }

private:
    pthread_key_t m_key;
    bool m_bHasKey = false;
};

} // namespace BSE
