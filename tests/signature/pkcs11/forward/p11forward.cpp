// A PKCS#11 module for the tests: forwards to SoftHSM's function list and changes answers on
// request (a slot ID above 0x7FFFFFFF, no token, no PSS, login results, a first signing call
// that asks for a larger buffer) and records what the tests look at.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include <p11-kit/pkcs11.h>

namespace {

// Above 0x7FFFFFFF, so a caller that keeps slot IDs in a signed 32-bit value would see it as
// negative. The forwarding tests hold the same number in a constant of their own, so both must
// change together.
constexpr CK_SLOT_ID kBigSlot = 0x80000005ul;

// SoftHSM's own table, filled by C_GetFunctionList; null marks that it is not loaded yet. The
// replacements below call through it and so work only after that.
CK_FUNCTION_LIST* g_pReal = nullptr;
CK_FUNCTION_LIST g_list;
CK_SLOT_ID g_realSlot = 0;
bool g_bHaveRealSlot = false;

struct SMode {
    unsigned long bigSlot = 0, noToken = 0, noPss = 0, loginRV = 0, signSmall = 0;
    unsigned long certCreateCount = 0, lastSignBuffer = 0, askedSignLength = 0, lastSignMechanism = 0, signCalls = 0;
} g_mode;

// Turns the ID handed out by GetSlotList back into the token's. With bigSlot on and a real ID of
// 7, 0x80000005 becomes 7 and 12 stays 12. Until a list call with a buffer has stored the real ID,
// the argument passes through unchanged.
CK_SLOT_ID In(CK_SLOT_ID slot) { return g_mode.bigSlot && slot == kBigSlot && g_bHaveRealSlot ? g_realSlot : slot; }

CK_RV Initialize(void* pArgs) {
    const CK_RV rv = g_pReal->C_Initialize(pArgs);
    // SoftHSM keeps one state for the process and may already have been started without this
    // module, so a second start counts as success.
    return rv == CKR_CRYPTOKI_ALREADY_INITIALIZED ? CKR_OK : rv;
}

CK_RV Finalize(void* pReserved) { return g_pReal->C_Finalize(pReserved); }

CK_RV GetSlotList(CK_BBOOL present, CK_SLOT_ID* pList, CK_ULONG* pCount) {
    // Success with a count of zero: pList is not written and SoftHSM is not asked.
    if (g_mode.noToken) {
        *pCount = 0;
        return CKR_OK;
    }
    const CK_RV rv = g_pReal->C_GetSlotList(present, pList, pCount);
    // A sizing call with a null list returns no IDs to learn from. The first ID must be stored
    // before it is overwritten; further entries keep their own IDs.
    if (rv == CKR_OK && pList != nullptr && *pCount > 0) {
        g_realSlot = pList[0];
        g_bHaveRealSlot = true;
        if (g_mode.bigSlot)
            pList[0] = kBigSlot;
    }
    return rv;
}

CK_RV GetSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO* pInfo) { return g_pReal->C_GetSlotInfo(In(slot), pInfo); }
CK_RV GetTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO* pInfo) { return g_pReal->C_GetTokenInfo(In(slot), pInfo); }

CK_RV OpenSession(CK_SLOT_ID slot, CK_FLAGS flags, void* pApp, CK_NOTIFY notify, CK_SESSION_HANDLE* phSession) {
    if (g_mode.bigSlot && slot != kBigSlot && g_bHaveRealSlot && slot == g_realSlot)
        return CKR_SLOT_ID_INVALID; // the real ID is hidden behind the large one
    return g_pReal->C_OpenSession(In(slot), flags, pApp, notify, phSession);
}

CK_RV GetMechanismInfo(CK_SLOT_ID slot, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO* pInfo) {
    if (g_mode.noPss && type == CKM_RSA_PKCS_PSS)
        return CKR_MECHANISM_INVALID;
    return g_pReal->C_GetMechanismInfo(In(slot), type, pInfo);
}

CK_RV Login(CK_SESSION_HANDLE h, CK_USER_TYPE user, CK_UTF8CHAR* pPin, CK_ULONG nPin) {
    // The chosen result is returned without asking SoftHSM, so its login state and PIN counter
    // stay as they were. Zero equals CKR_OK and means that the call is forwarded.
    if (g_mode.loginRV != 0)
        return g_mode.loginRV;
    return g_pReal->C_Login(h, user, pPin, nPin);
}

CK_RV SignInit(CK_SESSION_HANDLE h, CK_MECHANISM* pMechanism, CK_OBJECT_HANDLE hKey) {
    // Noted before the call is forwarded, so a mechanism the token refuses is recorded too.
    g_mode.lastSignMechanism = pMechanism != nullptr ? pMechanism->mechanism : 0;
    return g_pReal->C_SignInit(h, pMechanism, hKey);
}

CK_RV Sign(CK_SESSION_HANDLE h, CK_BYTE* pData, CK_ULONG nData, CK_BYTE* pSig, CK_ULONG* pnSig) {
    ++g_mode.signCalls;
    // *pnSig is the caller's buffer size on entry and is overwritten with the signature length, so
    // it has to be read first.
    g_mode.lastSignBuffer = *pnSig;
    // Works once: the flag is cleared here so that the caller's retry reaches the token. A sizing
    // call with a null pSig does not use it up.
    if (g_mode.signSmall && pSig != nullptr) {
        g_mode.signSmall = 0;
        // The length the token needs, without ending the operation.
        const CK_RV rv = g_pReal->C_Sign(h, pData, nData, nullptr, pnSig);
        if (rv != CKR_OK)
            return rv;
        g_mode.askedSignLength = *pnSig;
        return CKR_BUFFER_TOO_SMALL;
    }
    return g_pReal->C_Sign(h, pData, nData, pSig, pnSig);
}

CK_RV CreateObject(CK_SESSION_HANDLE h, CK_ATTRIBUTE* pTemplate, CK_ULONG nCount, CK_OBJECT_HANDLE* phObject) {
    // Objects of other classes leave the count alone, so it tells the template size of the last
    // certificate even if a key is created afterwards. The length test comes before the value is
    // read as a CK_OBJECT_CLASS.
    for (CK_ULONG i = 0; i < nCount; ++i)
        if (pTemplate[i].type == CKA_CLASS && pTemplate[i].ulValueLen == sizeof(CK_OBJECT_CLASS) &&
            *static_cast<CK_OBJECT_CLASS*>(pTemplate[i].pValue) == CKO_CERTIFICATE)
            g_mode.certCreateCount = nCount;
    return g_pReal->C_CreateObject(h, pTemplate, nCount, phObject);
}

} // namespace

extern "C" {

// "reset" replaces the whole structure, so the recorded counters return to zero with the switches.
// The stored real slot lies outside it and survives. Unknown keys change nothing.
__attribute__((visibility("default"))) void P11Fwd_Set(const char* szKey, unsigned long value) {
    const std::string key(szKey);
    if (key == "bigSlot") g_mode.bigSlot = value;
    else if (key == "noToken") g_mode.noToken = value;
    else if (key == "noPss") g_mode.noPss = value;
    else if (key == "loginRV") g_mode.loginRV = value;
    else if (key == "signSmall") g_mode.signSmall = value;
    else if (key == "reset") g_mode = SMode();
}

__attribute__((visibility("default"))) unsigned long P11Fwd_Get(const char* szKey) {
    const std::string key(szKey);
    if (key == "lastSignBuffer") return g_mode.lastSignBuffer;
    if (key == "askedSignLength") return g_mode.askedSignLength;
    if (key == "lastSignMechanism") return g_mode.lastSignMechanism;
    if (key == "signCalls") return g_mode.signCalls;
    if (key == "certCreateCount") return g_mode.certCreateCount;
    return 0;
}

__attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST** ppList) {
    if (ppList == nullptr)
        return CKR_ARGUMENTS_BAD;
    if (g_pReal == nullptr) {
        void* pLib = dlopen("/usr/lib/softhsm/libsofthsm2.so", RTLD_NOW);
        auto pfn = pLib != nullptr ? reinterpret_cast<CK_C_GetFunctionList>(dlsym(pLib, "C_GetFunctionList")) : nullptr;
        if (pfn == nullptr || pfn(&g_pReal) != CKR_OK || g_pReal == nullptr)
            return CKR_GENERAL_ERROR;
        // A copy, so that SoftHSM's own table stays unpatched for direct users. Functions not
        // replaced below go straight to SoftHSM, which works because session and object handles
        // are passed on unchanged.
        std::memcpy(&g_list, g_pReal, sizeof(g_list));
        g_list.C_Initialize = Initialize;
        g_list.C_Finalize = Finalize;
        g_list.C_GetSlotList = GetSlotList;
        g_list.C_GetSlotInfo = GetSlotInfo;
        g_list.C_GetTokenInfo = GetTokenInfo;
        g_list.C_OpenSession = OpenSession;
        g_list.C_GetMechanismInfo = GetMechanismInfo;
        g_list.C_Login = Login;
        g_list.C_SignInit = SignInit;
        g_list.C_Sign = Sign;
        g_list.C_CreateObject = CreateObject;
    }
    *ppList = &g_list;
    return CKR_OK;
}

} // extern "C"
