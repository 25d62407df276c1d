// A loaded PKCS#11 module: one instance per module path for the whole process, initialised
// once for use from several threads, with its slot list, one read/write lock per slot and the
// set of sessions open on it.
#pragma once

#include <cstdint>
#include <vector>

#include <p11-kit/pkcs11.h>

#include <vector>

#include "base/dynlib.h"
#include "base/library.h"
#include "base/lock.h"
#include "base/map.h"

namespace CrypTokI {

class CSession;

// The trace component of the provider.
extern const char kComponent[];

// Traces one module call ("<label>: rv = 0x<rv>", "E" when non-zero) and returns its value.
CK_RV TraceCall(const char* szLabel, CK_RV rv);

// Failures of module calls leave as this exception type, holding the module's return value.
using CRVException = std::uint64_t;

class CModule : public BSE::CDynamicLibrary {
public:
    // The module of that path, loaded and initialised on first use; null for a null path.
    // Throws CRVException. The registry keeps the module alive.
    static CModule* GetModule(const char* szPath);
    // True when the module of that path was loaded already (nothing is loaded here).
    static bool IsLoaded(const char* szPath);
    // The slot IDs with a token present, in the module's order. Throws CRVException.
    void GetSlotList(std::vector<CK_SLOT_ID>& slots);
    // The read/write lock of a slot, made on first request (call with the module section held).
    BSE::CReadWriteLock* GetSlotLock(CK_SLOT_ID slot);
    // The slot's description (trailing blanks removed), false when the module refuses.
    bool GetSlotDescription(CK_SLOT_ID slot, BSE::CBasicString<unsigned short>& description);
    // Closes every session still open on the module (warning on standard error when any).
    void CloseOpenSessions();

    CK_FUNCTION_LIST* GetFunctionList() const { return m_pFunctions; }

    // Session registration (module section held).
    void AddSession(CSession* pSession);
    void RemoveSession(CSession* pSession);

    // The terminate callback of the provider's library handle.
    static void FinalizeAll();
    // The provider's part of the signature layer's clean-up.
    static void Terminate();
    // The process-wide recursive section of the registry, session opening and closing.
    static BSE::CCriticalSection& Section();

    class CLibraryHandle : public BSE::CLibraryHandle {
    public:
        CLibraryHandle();
        ~CLibraryHandle() override = default;
    };

protected:
    explicit CModule(const char* szPath);
    ~CModule() override;

private:
    CK_FUNCTION_LIST* m_pFunctions = nullptr;
    BSE::CBasicMap m_sessions;
    BSE::CBasicMap m_slotLocks;
};

} // namespace CrypTokI
