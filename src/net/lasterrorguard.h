// Keeps the calling thread's last error across a scope whose clean-up (closing or releasing
// a connection) would replace it.
#pragma once

#include "base/lasterror.h"

namespace BSE {

class CKeepLastError {
public:
    CKeepLastError() : m_error(CTLSError::Take()) {}
    ~CKeepLastError() { SetLastError(m_error); }
    CKeepLastError(const CKeepLastError&) = delete;
    CKeepLastError& operator=(const CKeepLastError&) = delete;

private:
    IError* m_error;
};

} // namespace BSE
