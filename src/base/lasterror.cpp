/*
 * Keeps one owned error object per thread, which is replaced, lent out or handed over without
 * locking.
 */
#include "base/lasterror.h"

#include "base/object.h"

namespace BSE {

namespace {

// Owns the thread's last error and deletes it when the thread ends.
struct SLastErrorSlot {
    IError* m_pError = nullptr;
    ~SLastErrorSlot() { DeleteError(m_pError); }
};

thread_local SLastErrorSlot t_lastError;

} // namespace

void SetLastError(IError* error) {
    // Null becomes an empty error, so success is recorded like any other result.
    if (IsNull(error))
        error = new CError(0);
    IError* previous = t_lastError.m_pError;
    t_lastError.m_pError = error;
    // Setting the object already in the slot must not delete it.
    if (previous != error)
        DeleteError(previous);
}

IError* CTLSError::Get() {
    if (t_lastError.m_pError == nullptr)
        t_lastError.m_pError = new CError(0);
    return t_lastError.m_pError;
}

IError* CTLSError::Take() {
    IError* error = t_lastError.m_pError;
    t_lastError.m_pError = nullptr;
    return error ? error : new CError(0);
}

} // namespace BSE
