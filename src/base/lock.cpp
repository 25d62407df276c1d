/*
 * Implements the process-wide critical section, the read/write lock and the thread-local slot over
 * pthreads. The lock and the slot each record in the constructor whether the system object was
 * created, and their later operations and destructors consult that flag. A lock that failed to
 * initialise reports success without excluding anyone, while a slot without a key reads as null
 * and drops stores.
 */
#include "base/lock.h"


#include "base/trace.h"

namespace BSE {

CCriticalSection& CCriticalSection::Global() {
    // Never destroyed: exit handlers and late static destructors may still lock it.
    static CCriticalSection* s_pGlobal = new CCriticalSection();
    return *s_pGlobal;
}

CReadWriteLock::CReadWriteLock() {
    m_bInitialized = pthread_rwlock_init(&m_lock, nullptr) == 0;
    if (!m_bInitialized)
        BSE_TRACE("E", "RW Lock", "Initialization failed.");
}

CReadWriteLock::~CReadWriteLock() {
    if (m_bInitialized)
        pthread_rwlock_destroy(&m_lock);
}

bool CReadWriteLock::LockRead() {
    return !m_bInitialized || pthread_rwlock_rdlock(&m_lock) == 0;
}

bool CReadWriteLock::LockWrite() {
    return !m_bInitialized || pthread_rwlock_wrlock(&m_lock) == 0;
}

bool CReadWriteLock::UnlockRead() {
    return !m_bInitialized || pthread_rwlock_unlock(&m_lock) == 0;
}

bool CReadWriteLock::UnlockWrite() {
    return !m_bInitialized || pthread_rwlock_unlock(&m_lock) == 0;
}

CTLSBase::CTLSBase(void (*pfnDestroy)(void*)) {
    m_bHasKey = pthread_key_create(&m_key, pfnDestroy) == 0;
}

// pthread_key_delete runs no destroy function, so values still set in a thread must be released by
// other means.
CTLSBase::~CTLSBase() {
    if (m_bHasKey)
        pthread_key_delete(m_key);
}

void* CTLSBase::GetValue() const {
    return m_bHasKey ? pthread_getspecific(m_key) : nullptr;
}

void CTLSBase::SetValue(void* value) {
    if (m_bHasKey)
        pthread_setspecific(m_key, value);
}

} // namespace BSE
