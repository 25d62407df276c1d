#include "signature/pkcs11/module.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/string.h"
#include "base/trace.h"
#include "signature/pkcs11/session.h"

namespace CrypTokI {

const char kComponent[] = "CryptTokI";

CK_RV TraceCall(const char* szLabel, CK_RV rv) {
    BSE_TRACE(rv != CKR_OK ? "E" : "D", kComponent, "%s: rv = 0x%x", szLabel, static_cast<unsigned>(rv & 0xFFFFFFFFu));
    return rv;
}

namespace {

bool InitializeNothing() { return true; }

// Modules register their own exit handlers (their static objects, their crypto libraries'
// clean-up) while they load and initialise; finalising them after those ran crashes. A handler
// registered after each initialisation runs before them (termination is done once; later
// calls do nothing).
void FinalizeAtExit() { CModule::Terminate(); }

// The static objects of the provider, built in this order and destroyed in reverse.
struct SModuleStatics {
    CModule::CLibraryHandle handle;
    BSE::CBasicMap registry; // path bytes with terminator -> CModule* (one reference)
    BSE::CCriticalSection section;
};

SModuleStatics& Statics() {
    static SModuleStatics statics;
    return statics;
}

} // namespace

CModule::CLibraryHandle::CLibraryHandle() : BSE::CLibraryHandle(InitializeNothing, &CModule::FinalizeAll) {}

BSE::CCriticalSection& CModule::Section() { return Statics().section; }

CModule::CModule(const char* szPath) : BSE::CDynamicLibrary(szPath) {}

CModule::~CModule() {
    for (int pos = m_slotLocks.GetStartPosition(); pos < m_slotLocks.GetEndPosition();
         pos = m_slotLocks.GetNextPosition(pos))
        delete static_cast<BSE::CReadWriteLock*>(m_slotLocks.GetValueAt(pos));
    m_slotLocks.RemoveAll();
    m_sessions.RemoveAll();
}

bool CModule::IsLoaded(const char* szPath) {
    if (szPath == nullptr)
        return false;
    SModuleStatics& statics = Statics();
    BSE::CMonitor monitor(statics.section);
    return statics.registry.Lookup(szPath, std::strlen(szPath) + 1) != nullptr;
}

CModule* CModule::GetModule(const char* szPath) {
    if (szPath == nullptr)
        return nullptr;
    SModuleStatics& statics = Statics();
    BSE::CMonitor monitor(statics.section);
    if (!statics.handle.IsInitialized())
        statics.handle.Initialize();
    const std::size_t nKey = std::strlen(szPath) + 1;
    if (auto* pFound = static_cast<CModule*>(statics.registry.Lookup(szPath, nKey)))
        return pFound;

    BSE::CObjectPtr<CModule> pModule(new CModule(szPath));
    if (!pModule->IsValid()) {
        BSE_TRACE("E", kComponent, "CreateSession(): Module not found %s", szPath);
        throw CRVException(CKR_CRYPTOKI_NOT_INITIALIZED);
    }
    auto pfnGetList = reinterpret_cast<CK_C_GetFunctionList>(pModule->GetSymbol("C_GetFunctionList"));
    if (pfnGetList == nullptr) {
        BSE_TRACE("E", kComponent, "CreateSession(): Function list not available");
        throw CRVException(CKR_CRYPTOKI_NOT_INITIALIZED);
    }
    CK_RV rv = TraceCall("C_GetFunctionList()", pfnGetList(&pModule->m_pFunctions));
    if (rv != CKR_OK)
        throw CRVException(rv);
    if (pModule->m_pFunctions == nullptr)
        throw CRVException(CKR_GENERAL_ERROR);
    BSE_TRACE("D", kComponent, "CryptTokI interface version %d.%02d", pModule->m_pFunctions->version.major,
              pModule->m_pFunctions->version.minor);
    CK_C_INITIALIZE_ARGS args;
    std::memset(&args, 0, sizeof(args));
    args.flags = CKF_OS_LOCKING_OK;
    BSE_TRACE("D", kComponent, "Calling C_Initialize()");
    rv = TraceCall("C_Initialize()", pModule->m_pFunctions->C_Initialize(&args));
    if (rv != CKR_OK)
        throw CRVException(rv);
    std::atexit(FinalizeAtExit);
    CModule* pResult = pModule.Detach();
    statics.registry.SetAt(szPath, nKey, pResult);
    return pResult;
}

void CModule::GetSlotList(std::vector<CK_SLOT_ID>& slots) {
    slots.clear();
    for (int round = 0; round < 10; ++round) {
        CK_ULONG nCount = 0;
        CK_RV rv = TraceCall("C_GetSlotList()", m_pFunctions->C_GetSlotList(CK_TRUE, nullptr, &nCount));
        if (rv != CKR_OK)
            throw CRVException(rv);
        std::vector<CK_SLOT_ID> list(nCount);
        rv = TraceCall("C_GetSlotList()", m_pFunctions->C_GetSlotList(CK_TRUE, list.data(), &nCount));
        if (rv == CKR_OK) {
            list.resize(nCount < list.size() ? nCount : list.size());
            slots.swap(list);
            return;
        }
        if (rv != CKR_BUFFER_TOO_SMALL)
            throw CRVException(rv);
    }
    throw CRVException(CKR_BUFFER_TOO_SMALL);
}

BSE::CReadWriteLock* CModule::GetSlotLock(CK_SLOT_ID slot) {
    if (auto* pLock = static_cast<BSE::CReadWriteLock*>(m_slotLocks.Lookup(&slot, sizeof(slot))))
        return pLock;
    auto* pLock = new BSE::CReadWriteLock();
    m_slotLocks.SetAt(&slot, sizeof(slot), pLock);
    return pLock;
}

bool CModule::GetSlotDescription(CK_SLOT_ID slot, BSE::CBasicString<unsigned short>& description) {
    CK_SLOT_INFO info;
    std::memset(&info, 0, sizeof(info));
    if (m_pFunctions->C_GetSlotInfo(slot, &info) != CKR_OK)
        return false;
    std::size_t n = 63;
    while (n > 0 && info.slotDescription[n - 1] == ' ')
        --n;
    std::string text(reinterpret_cast<const char*>(info.slotDescription), n);
    description = BSE::CBasicString<unsigned short>(text.c_str());
    return true;
}

void CModule::AddSession(CSession* pSession) { m_sessions.SetAt(&pSession, sizeof(pSession), pSession); }

void CModule::RemoveSession(CSession* pSession) { m_sessions.RemoveKey(&pSession, sizeof(pSession)); }

void CModule::CloseOpenSessions() {
    if (m_sessions.IsEmpty())
        return;
    std::fputs(" * Unloading PKCS#11 module that still has open sessions.\n", stderr);
    std::fputs("   Please end all sessions before termination.\n", stderr);
    std::fflush(stderr);
    while (!m_sessions.IsEmpty()) {
        const int pos = m_sessions.GetStartPosition();
        auto* pSession = static_cast<CSession*>(m_sessions.GetValueAt(pos));
        pSession->Close();
        // A session whose close did not unregister it must not keep the loop going.
        m_sessions.RemoveKey(&pSession, sizeof(pSession));
    }
}

void CModule::FinalizeAll() {
    SModuleStatics& statics = Statics();
    for (int pos = statics.registry.GetStartPosition(); pos < statics.registry.GetEndPosition();
         pos = statics.registry.GetNextPosition(pos)) {
        auto* pModule = static_cast<CModule*>(statics.registry.GetValueAt(pos));
        pModule->CloseOpenSessions();
        TraceCall("C_Finalize()", pModule->m_pFunctions->C_Finalize(nullptr));
        pModule->Release();
    }
    statics.registry.RemoveAll();
}

void CModule::Terminate() {
    SModuleStatics& statics = Statics();
    if (statics.handle.IsInitialized())
        statics.handle.Terminate();
}

} // namespace CrypTokI
