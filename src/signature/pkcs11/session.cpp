/*
 * Opens, logs in, checks and closes a PKCS#11 session and serializes calls on a slot through a
 * lock that one thread may take repeatedly. The constructor splits the provider text, gets the
 * module, opens a slot and logs in if a PIN was given. Errors travel as CRVException inside Open
 * and end in the constructor, which leaves an error text and handle 0. Handle 0 is the sign of no
 * session for the other methods, so it is reset wherever opening fails or the session closes.
 */
#include "signature/pkcs11/session.h"

#include <openssl/crypto.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "base/trace.h"
#include "signature/asn1/hash.h"

namespace CrypTokI {

namespace {

struct STextEntry {
    CK_RV rv;
    const char* szText;
};

const STextEntry kOpenTexts[] = {
    {CKR_SESSION_COUNT, "Max session count reached."},
    {CKR_SESSION_PARALLEL_NOT_SUPPORTED, "No parallel sessions supported."},
    {CKR_SESSION_READ_WRITE_SO_EXISTS, "CKR_SESSION_READ_WRITE_SO_EXISTS"},
    {CKR_TOKEN_NOT_PRESENT, "Token not present."},
    {CKR_TOKEN_WRITE_PROTECTED, "Keystore is write protected."},
};

const STextEntry kLoginTexts[] = {
    {CKR_PIN_INCORRECT, "The specified PIN is incorrect."},
    {CKR_PIN_INVALID, "The specified PIN has invalid characters in it."},
    {CKR_PIN_LEN_RANGE, "The specified PIN is too long or too short."},
    {CKR_PIN_EXPIRED, "The specified PIN has expired."},
    {CKR_PIN_LOCKED, "The specified PIN is locked, and cannot be used."},
    {CKR_USER_PIN_NOT_INITIALIZED, "The user's PIN has not yet been initialized."},
};

const STextEntry kCheckTexts[] = {
    {0x02, "CKR_HOST_MEMORY"},           {0x05, "CKR_GENERAL_ERROR"},     {0x06, "CKR_FUNCTION_FAILED"},
    {0x07, "CKR_ARGUMENTS_BAD"},         {0x30, "CKR_DEVICE_ERROR"},      {0x31, "CKR_DEVICE_MEMORY"},
    {0x32, "CKR_DEVICE_REMOVED"},        {0xB0, "CKR_SESSION_CLOSED"},    {0xB3, "CKR_SESSION_HANDLE_INVALID"},
    {0x190, "CKR_CRYPTOKI_NOT_INITIALIZED"},
};

template <std::size_t N> const char* FindText(const STextEntry (&table)[N], CK_RV rv, const char* szOther) {
    for (const STextEntry& entry : table)
        if (entry.rv == rv)
            return entry.szText;
    // CheckSession passes null as szOther to tell an unlisted code from a listed one.
    return szOther;
}

// A text property value as ASCII-folded UTF-8, or false for a missing or byte property.
bool GetTextProperty(SIG::CSessionProperties* pProperties, const char16_t* szName, std::string& value) {
    SIG::CSessionProperty* pProperty = pProperties != nullptr ? pProperties->Find(szName) : nullptr;
    if (pProperty == nullptr || pProperty->GetText() == nullptr)
        return false;
    value = BSE::CBasicString<char>(pProperty->GetText()).GetData();
    return true;
}

// The slot field as an unsigned decimal number: leading blanks skipped, the digits up to the
// first other character taken; false when there is no digit or the number does not fit.
bool ParseSlotField(const char* szField, CK_SLOT_ID& slot) {
    while (*szField == ' ' || *szField == '\t' || *szField == '\n' || *szField == '\r' || *szField == '\v' ||
           *szField == '\f')
        ++szField;
    // A plus sign is accepted but a minus is not, so "-1" fails and Open then tries the slots in
    // turn.
    if (*szField == '+')
        ++szField;
    if (*szField < '0' || *szField > '9')
        return false;
    CK_SLOT_ID value = 0;
    for (; *szField >= '0' && *szField <= '9'; ++szField) {
        const CK_SLOT_ID digit = static_cast<CK_SLOT_ID>(*szField - '0');
        // Tests before multiplying, so the value cannot wrap. With a 64-bit CK_SLOT_ID and value
        // 1844674407370955161, a next digit 5 still fits as the maximum, while for 6 the bound
        // drops to 1844674407370955160 and the field is refused.
        if (value > (static_cast<CK_SLOT_ID>(-1) - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    slot = value;
    return true;
}

// The slot locks the calling thread holds, with their hold counts.
thread_local std::vector<std::pair<BSE::CReadWriteLock*, int>> t_heldLocks;

} // namespace

// ---- CSessionLock ----

CSessionLock::CSessionLock(const CSession* pSession, bool bExclusive) {
    // Without a slot lock the object does nothing, so a session's m_pSlotLock must be set before a
    // CSessionLock is made for it.
    m_pLock = pSession != nullptr ? pSession->GetSlotLock() : nullptr;
    if (m_pLock == nullptr)
        return;
    for (auto& held : t_heldLocks)
        if (held.first == m_pLock) {
            // The thread already holds this lock, and taking it again could deadlock. The mode of
            // the first hold stays: a nested exclusive request does not upgrade a shared one.
            ++held.second;
            return;
        }
    m_bExclusive = bExclusive || !pSession->IsSharedLocking();
    if (m_bExclusive)
        m_pLock->LockWrite();
    else
        m_pLock->LockRead();
    m_bOwner = true;
    t_heldLocks.emplace_back(m_pLock, 1);
}

CSessionLock::~CSessionLock() {
    if (m_pLock == nullptr)
        return;
    for (std::size_t i = 0; i < t_heldLocks.size(); ++i) {
        if (t_heldLocks[i].first != m_pLock)
            continue;
        if (--t_heldLocks[i].second == 0)
            t_heldLocks.erase(t_heldLocks.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
    // Nested objects merely lower the count. The object that took the lock releases it, in the
    // mode it used.
    if (!m_bOwner)
        return;
    if (m_bExclusive)
        m_pLock->UnlockWrite();
    else
        m_pLock->UnlockRead();
}

// ---- CSession ----

CSession::CSession(const char* szProvider, SIG::CSessionProperties* pProperties, bool bReadOnly,
                   bool bSecurityOfficer)
    : SIG::CSession(pProperties) {
    // Covers the whole opening. Close enters the same section again from the handler below, so the
    // section must allow re-entry by its thread.
    BSE::CMonitor monitor(CModule::Section());
    std::string value;
    // Read before Open, whose slot locks already depend on it. "TRUE" and "True" count, "1" does
    // not.
    if (GetTextProperty(GetProperties(), u"LOCKING_OK", value)) {
        std::string lower;
        for (char c : value)
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        m_bSharedLocking = lower == "true";
    }
    try {
        Open(szProvider, bReadOnly, bSecurityOfficer);
    } catch (CRVException rv) {
        BSE_TRACE("E", kComponent, "CreateSession: throw = %d", static_cast<int>(rv));
        // A null m_pModule means the failure came before the module was obtained, and a more
        // specific text already set by Open is kept. Otherwise Close undoes what was opened, and
        // the text from Open stays.
        if (m_pModule == nullptr) {
            if (m_errorText.IsEmpty())
                SetText("Failed to load PKCS#11 module.");
        } else {
            Close();
        }
    }
}

CSession::~CSession() { Close(); }

void CSession::SetText(const char* szText) { m_errorText = BSE::CBasicString<unsigned short>(szText); }

// Splits the provider text into module, slot and PIN at the first two semicolons. For
// "lib.so;2;12;34" the slot is 2 and the PIN is "12;34". A missing slot field, or one that is not
// a number, means the first slot on which a session opens.
void CSession::Open(const char* szProvider, bool bReadOnly, bool bSecurityOfficer) {
    if (szProvider == nullptr)
        throw CRVException(CKR_GENERAL_ERROR);
    const std::size_t nLength = std::strlen(szProvider);
    if (nLength + 1 > kMaxProviderText) {
        BSE_TRACE("E", kComponent, "CreateSession(): Provider text of %zu bytes is too long", nLength);
        SetText("The PKCS#11 provider text is too long.");
        throw CRVException(CKR_ARGUMENTS_BAD);
    }
    // The working copy holds the PIN: wiped on every way out.
    struct SWorkingCopy {
        char text[kMaxProviderText];
        ~SWorkingCopy() { OPENSSL_cleanse(text, sizeof(text)); }
    } copy;
    std::memcpy(copy.text, szProvider, nLength + 1);
    char* szSlot = nullptr;
    char* szPin = nullptr;
    if (char* p = std::strchr(copy.text, ';')) {
        *p = 0;
        szSlot = p + 1;
        if (char* q = std::strchr(szSlot, ';')) {
            *q = 0;
            szPin = q + 1;
        }
    }

    CModule* pModule = CModule::GetModule(copy.text);
    m_pModule = pModule;
    m_pFunctions = pModule->GetFunctionList();
    // Major and minor share one number: version 2.40 gives 2 * 256 + 40 = 552, or 0x0228.
    m_nInterfaceVersion = static_cast<std::uint32_t>(m_pFunctions->version.major) * 256u + m_pFunctions->version.minor;
    std::string version;
    if (GetTextProperty(GetProperties(), u"CRYPTOKI_VERSION", version)) {
        int nVersion = 0;
        char cExtra = 0;
        // A result of 1 means a decimal number with nothing but blanks after it. "552" is taken,
        // while "552x" and "0x228" also fill cExtra, give 2 and leave the module's version in
        // place.
        if (std::sscanf(version.c_str(), "%d %c", &nVersion, &cExtra) == 1) {
            m_nInterfaceVersion = static_cast<std::uint32_t>(nVersion);
            BSE_TRACE("D", kComponent, "Override CryptTokI interface version to 0x%04x", m_nInterfaceVersion);
        }
    }

    const CK_FLAGS flags = bReadOnly ? CKF_SERIAL_SESSION : (CKF_SERIAL_SESSION | CKF_RW_SESSION);
    CK_SLOT_ID slot = 0;
    if (szSlot != nullptr && ParseSlotField(szSlot, slot)) {
        m_slotID = slot;
        m_bHasSlot = true;
        m_pSlotLock = pModule->GetSlotLock(slot);
        CK_RV rv;
        {
            CSessionLock lock(this);
            BSE_TRACE("D", kComponent, "Calling C_OpenSession()");
            rv = TraceCall("C_OpenSession()", m_pFunctions->C_OpenSession(slot, flags, nullptr, nullptr, &m_hSession));
        }
        if (rv != CKR_OK) {
            // Keeps Close from closing a handle that was never opened.
            m_hSession = 0;
            SetText(FindText(kOpenTexts, rv, "Error opening the session."));
            throw CRVException(rv);
        }
    } else {
        std::vector<CK_SLOT_ID> slots;
        pModule->GetSlotList(slots);
        if (slots.empty()) {
            BSE_TRACE("D", kComponent, "No slots found");
            SetText("No slots found.");
            throw CRVException(CKR_SLOT_ID_INVALID);
        }
        CK_RV rvLast = CKR_OK;
        for (CK_SLOT_ID candidate : slots) {
            CK_SLOT_INFO info;
            std::memset(&info, 0, sizeof(info));
            if (m_pFunctions->C_GetSlotInfo(candidate, &info) != CKR_OK)
                continue;
            // Set before the lock is taken, since CSessionLock reads it. The hold ends with each
            // pass, before the next candidate's lock replaces this one.
            m_pSlotLock = pModule->GetSlotLock(candidate);
            CSessionLock lock(this);
            if (BSE::CTracer::IsEnabled()) {
                BSE::CBasicString<unsigned short> description;
                pModule->GetSlotDescription(candidate, description);
                BSE_TRACE("D", kComponent, "Slot: %lu %s", static_cast<unsigned long>(candidate),
                          BSE::CBasicString<char>(description.GetData()).GetData());
            }
            BSE_TRACE("D", kComponent, "Calling C_OpenSession()");
            rvLast = TraceCall("C_OpenSession()",
                               m_pFunctions->C_OpenSession(candidate, flags, nullptr, nullptr, &m_hSession));
            if (rvLast == CKR_OK) {
                m_slotID = candidate;
                m_bHasSlot = true;
                break;
            }
            m_hSession = 0;
        }
        if (!m_bHasSlot) {
            m_hSession = 0;
            m_pSlotLock = nullptr;
            SetText("Failed to open session.");
            // rvLast is still CKR_OK when C_GetSlotInfo failed for all slots and no open was
            // tried, so another code has to stand in.
            throw CRVException(rvLast != CKR_OK ? rvLast : CKR_SLOT_ID_INVALID);
        }
    }
    pModule->AddSession(this);

    // An empty PIN field skips the login here; EnsureLogin makes up for it when a private key is
    // asked for.
    if (szPin != nullptr && *szPin != 0) {
        CK_SESSION_INFO info;
        std::memset(&info, 0, sizeof(info));
        CK_RV rv;
        {
            CSessionLock lock(this);
            rv = TraceCall("C_GetSessionInfo()", m_pFunctions->C_GetSessionInfo(m_hSession, &info));
        }
        // An undetermined state tries the login: the module's answer decides.
        if (rv != CKR_OK || info.state == CKS_RO_PUBLIC_SESSION || info.state == CKS_RW_PUBLIC_SESSION) {
            // Exclusive, because a login changes the state of the application's other sessions on
            // this token too.
            CSessionLock lock(this, true);
            rv = TraceCall("C_Login()", m_pFunctions->C_Login(m_hSession, bSecurityOfficer ? CKU_SO : CKU_USER,
                                                                reinterpret_cast<CK_UTF8CHAR*>(szPin),
                                                                static_cast<CK_ULONG>(std::strlen(szPin))));
            if (rv != CKR_OK && rv != CKR_USER_ALREADY_LOGGED_IN) {
                // The throw makes the constructor close the session again, so a refused PIN leaves
                // no open session behind.
                SetText(FindText(kLoginTexts, rv, "Login to the token failed."));
                throw CRVException(rv);
            }
        }
    }
}

void CSession::Close() {
    BSE::CMonitor monitor(CModule::Section());
    // Released while the session is still intact, because the token store holds a borrowed pointer
    // to it.
    m_pStore = nullptr;
    // Close also runs when opening failed before AddSession, so RemoveSession must accept a
    // session it does not know.
    if (m_pModule != nullptr)
        m_pModule->RemoveSession(this);
    if (m_hSession != 0 && m_pFunctions != nullptr)
        TraceCall("C_CloseSession()", m_pFunctions->C_CloseSession(m_hSession));
    // The reset fields leave a second Close nothing to do, such as the destructor's after a failed
    // open.
    m_hSession = 0;
    m_pModule = nullptr;
}

bool CSession::CheckSession() {
    if (m_hSession == 0)
        return false;
    CK_SESSION_INFO info;
    std::memset(&info, 0, sizeof(info));
    CK_RV rv;
    {
        CSessionLock lock(this, true);
        rv = TraceCall("C_GetSessionInfo()", m_pFunctions->C_GetSessionInfo(m_hSession, &info));
    }
    if (rv == CKR_OK) {
        m_errorText = BSE::CBasicString<unsigned short>();
        return true;
    }
    const char* szText = FindText(kCheckTexts, rv, nullptr);
    if (szText != nullptr) {
        SetText(szText);
    } else {
        char buffer[32];
        // Code 0x101 gives "Error 0x101."; a 64-bit code needs at most 26 bytes with the
        // terminator.
        std::snprintf(buffer, sizeof(buffer), "Error 0x%lX.", static_cast<unsigned long>(rv));
        SetText(buffer);
    }
    return false;
}

// ---- factory and registration ----

CSession* CreateSession(const char* szProvider, SIG::CSessionProperties* pProperties, bool bReadOnly,
                        bool bSecurityOfficer) {
    // A failed open shows in the object's handle and error text, not in a null result, so callers
    // have to check the session itself.
    return new CSession(szProvider, pProperties, bReadOnly, bSecurityOfficer);
}

namespace {

// Sessions made through the registered factory are read-only, and a PIN in the text logs in the
// normal user.
SIG::CSession* ProviderFactory(const char* szProvider, SIG::CSessionProperties* pProperties) {
    return CreateSession(szProvider, pProperties, true, false);
}

} // namespace

void RegisterProvider() { SIG::SetSessionProvider(SIG::eProviderPKCS11, ProviderFactory, &CModule::Terminate); }

} // namespace CrypTokI
