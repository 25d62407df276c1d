// An environment variable set, or unset, for the lifetime of a test's guard.
#pragma once

#include <cstdlib>
#include <string>

namespace pdfa_test {

// Sets (or unsets, for null) an environment variable for the guard's lifetime and puts the
// old value back afterwards.
class CEnvGuard {
public:
    CEnvGuard(const char* name, const char* value) : m_name(name) {
        const char* old = std::getenv(name);
        m_bHad = old != nullptr;
        if (m_bHad)
            m_old = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~CEnvGuard() {
        if (m_bHad)
            ::setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    CEnvGuard(const CEnvGuard&) = delete;
    CEnvGuard& operator=(const CEnvGuard&) = delete;

private:
    std::string m_name, m_old;
    bool m_bHad = false;
};

} // namespace pdfa_test
