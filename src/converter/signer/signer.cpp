/*
 * Drives a signature handler, reached through a table of function pointers, to create and check
 * PDF signatures. Creation reserves an empty placeholder, saves the file, fills in the byte range,
 * lets the handler sign the bytes around the gap, writes the value into it and reads it back. For
 * a linearized output the state is kept and the signing runs on the rewritten file. Checking fills
 * a request from the stored signature, passes it to the handler and takes over its findings. These
 * paths share one session record, one property map and one security store.
 */
#include "converter/signer/signer.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/messagecodes.h"
#include "base/text.h"
#include "base/trace.h"
#include "base/version.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/error.h"
#include "pdf/objects/lexer.h"
#include "pdf/objects/pdffile.h"
#include "pdf/document/metadata.h"
#include "pdf/objects/linearize.h"
#include "pdf/objects/name.h"
#include "pdf/objects/placeholders.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/bufferedstream.h"
#include "streams/filestream.h"
#include "streams/outputfilestream.h"

extern "C" {
// The handler calls of this file go through this table. FillSignaturePluginFunctions fills it
// once, unless pfCreateSession is already set; in that case the table is used as it stands.
TSignaturePluginFunctions SignaturePluginFunctions = {};
}

namespace {

const char kSignerComponent[] = "PDF Signer";
// The answer of a guarded handler call that threw (already reported).
constexpr int kThrown = INT32_MIN;

// Writes the text one unit at a time into the 256-unit message of the session, leaving room for
// the final zero, and sets error code 1. The functions below that answer for an absent handler use
// it, so the absence shows up like a failure reported by a handler.
void SetNotAvailableMessage(TPdfSignatureSession* pSession) {
    static const char kText[] = "Signature handler not available.";
    if (pSession == nullptr)
        return;
    size_t i = 0;
    for (; kText[i] != 0 && i + 1 < 256; ++i)
        pSession->szMessage[i] = static_cast<unsigned short>(kText[i]);
    pSession->szMessage[i] = 0;
    pSession->nErrorCode = 1;
}

int NotAvailableSession(TPdfSignatureSession* pSession) {
    SetNotAvailableMessage(pSession);
    return 1;
}
// A size cannot carry an error code, so 0 is answered and the code goes into the session, where
// CreateSignature looks for it.
int64_t NotAvailableSize(TPdfSignatureRequest* pRequest, TPdfDocumentSecurityStore*) {
    if (pRequest != nullptr)
        SetNotAvailableMessage(pRequest->pSession);
    return 0;
}
int NotAvailableSign(TPdfSignatureRequest* pRequest, TPdfSignatureDataSource*, TPdfDocumentSecurityStore*) {
    if (pRequest != nullptr)
        SetNotAvailableMessage(pRequest->pSession);
    return 1;
}
int NotAvailableRequest(TPdfSignatureRequest* pRequest) {
    if (pRequest != nullptr)
        SetNotAvailableMessage(pRequest->pSession);
    return 1;
}
int NotAvailableStore(TPdfSignatureRequest* pRequest, TPdfDocumentSecurityStore*) {
    return NotAvailableRequest(pRequest);
}
void NotAvailableFree(TPdfSignatureRequest*) {}
void NotAvailableTerminate() {}

// Filled by position, so the entries must follow the member order of TSignaturePluginFunctions.
// Functions of equal signature share one implementation: the first three entries take a session,
// and the two signing entries a request with a data source.
const TSignaturePluginFunctions kNotAvailable = {
    &NotAvailableSession, &NotAvailableSession, &NotAvailableSession, &NotAvailableSize,
    &NotAvailableSign,    &NotAvailableSign,    &NotAvailableRequest, &NotAvailableStore,
    &NotAvailableFree,    &NotAvailableTerminate};

TSignaturePluginFunctions g_registered = {};
bool g_bRegistered = false;
std::once_flag g_fillOnce;

// The buffer holds 4 * 256 + 4 = 1028 bytes. A message of 256 units needs at most 3 bytes per
// unit, 768 in all, so it fits; the string is then cut to the length the conversion reports.
std::string ToUtf8(const unsigned short* sz) {
    if (sz == nullptr)
        return std::string();
    std::string out(4 * 256 + 4, '\0');
    const size_t n = BSE::Utf16ToUtf8(sz, BSE::kZeroTerminated, &out[0], out.size());
    out.resize(n);
    return out;
}

// Gives a view, not a copy: the pointer holds only while the string lives unchanged. Requests and
// the session keep such pointers, so the strings behind them must outlive the handler call.
const unsigned short* U16(const std::u16string& s) { return reinterpret_cast<const unsigned short*>(s.c_str()); }

// Property callbacks over the signer's map.
PDF::CSessionPropertyMap* PropertyMap(void* pContext) { return static_cast<PDF::CSessionPropertyMap*>(pContext); }
// Positions are plain indexes from 0 up to the count, which is the end position. PropNext does no
// check of its own; PropName answers null for a position outside the map.
int PropFirst(void*) { return 0; }
int PropEnd(void* pContext) { return pContext == nullptr ? 0 : PropertyMap(pContext)->GetCount(); }
int PropNext(void*, int nPosition) { return nPosition + 1; }
const unsigned short* PropName(void* pContext, int nPosition) {
    if (pContext == nullptr || nPosition < 0 || nPosition >= PropertyMap(pContext)->GetCount())
        return nullptr;
    return U16(PropertyMap(pContext)->GetName(nPosition));
}
int PropType(void* pContext, const unsigned short* szName) {
    const SIG::CSessionProperty* p = pContext == nullptr ? nullptr : PropertyMap(pContext)->Find(szName);
    return p == nullptr ? -1 : SIG::GetPropertyType(p);
}
const unsigned short* PropString(void* pContext, const unsigned short* szName) {
    const SIG::CSessionProperty* p = pContext == nullptr ? nullptr : PropertyMap(pContext)->Find(szName);
    return p == nullptr || p->m_bBytes ? nullptr : U16(p->m_text);
}
int64_t PropBytes(void* pContext, const unsigned short* szName, unsigned char* pBuffer, int64_t nSize) {
    const SIG::CSessionProperty* p = pContext == nullptr ? nullptr : PropertyMap(pContext)->Find(szName);
    if (p == nullptr || !p->m_bBytes)
        return -1;
    const int64_t nLength = static_cast<int64_t>(p->m_bytes.size());
    // A null buffer asks for the length. For a 10-byte value this call answers 10, a buffer of 8
    // gets -1 and nothing is copied, and a buffer of 16 gets the 10 bytes and the answer 10.
    if (pBuffer == nullptr)
        return nLength;
    if (nSize < nLength)
        return -1;
    if (nLength > 0)
        std::memcpy(pBuffer, p->m_bytes.data(), static_cast<size_t>(nLength));
    return nLength;
}

// The data source over two byte ranges of a stream.
struct SDataSourceContext {
    BSE::CObjectPtr<BSE::CBufferedInputStream> pStream;
    // Counts the bytes delivered over both ranges together and is the whole read position:
    // SourceRead works out from it where to seek. The ranges are start, length, start, length, as
    // in /ByteRange. A context serves one pass; there is no rewind.
    int64_t nDelivered = 0;
    int64_t range[4] = {0, 0, 0, 0};
};
int64_t SourceLength(void* pContext) {
    const auto* p = static_cast<SDataSourceContext*>(pContext);
    return p == nullptr ? 0 : p->range[1] + p->range[3];
}
int64_t SourceRead(void* pContext, unsigned char* pBuffer, int64_t nSize) {
    auto* p = static_cast<SDataSourceContext*>(pContext);
    if (p == nullptr || pBuffer == nullptr || nSize <= 0 || !p->pStream)
        return 0;
    int64_t nRead = 0;
    // With ranges {0, 100, 300, 50} and reads of 120 bytes, the first read takes 100 bytes from
    // offset 0 and 20 from offset 300, the second takes the last 30 from offset 320, and the third
    // answers 0. The gap from 100 to 300, where the signature value lies, is never delivered.
    if (p->nDelivered < p->range[1]) {
        int64_t n = std::min(p->range[1] - p->nDelivered, nSize);
        if (!p->pStream->Seek(p->range[0] + p->nDelivered))
            return 0;
        n = static_cast<int64_t>(p->pStream->ReadAll(pBuffer, static_cast<size_t>(n)));
        nRead += n;
        p->nDelivered += n;
        // The first range is not finished, because the buffer is full or the file gave fewer
        // bytes. Going on to the second range would join bytes that are not neighbours in the
        // signed data, so the read ends here.
        if (p->nDelivered < p->range[1])
            return nRead;
    }
    const int64_t nSecond = p->nDelivered - p->range[1];
    if (nRead < nSize && nSecond < p->range[3]) {
        int64_t n = std::min(p->range[3] - nSecond, nSize - nRead);
        if (!p->pStream->Seek(p->range[2] + nSecond))
            return nRead;
        n = static_cast<int64_t>(p->pStream->ReadAll(pBuffer + nRead, static_cast<size_t>(n)));
        nRead += n;
        p->nDelivered += n;
    }
    return nRead;
}

} // namespace

namespace PDF {

// Texts of a request that must live as long as the request.
struct SRequestTexts {
    std::string filter, subFilter, tsCredentials, proxyCredentials;
    std::u16string tsUrl;
};

// A signature prepared in an output that is to be linearized: what its byte range and value
// need once the rewrite is written. The texts are those the size computation left (the
// handler's filter names; no time-stamp URL after an unreachable time-stamp server).
struct CSigner::SLinearizedSignature {
    // Not owned: the settings must live until SignLinearizedOutput has run, since it writes the
    // byte range and the value back into them. CreateSignature fills this struct by position, so
    // the order of the members must not change without it.
    CSignatureSettings* pSettings = nullptr;
    std::u16string fieldName;
    int64_t nReserved = 0;
    bool bSign = false;
    bool bResult = true;
    SRequestTexts texts;
    CString password;
};

void SetSignatureHandler(const TSignaturePluginFunctions* pFunctions) {
    // Null withdraws the registration; otherwise the table is copied, so the caller's may go away.
    // SignaturePluginFunctions is filled once from this copy, so a handler registered after
    // FillSignaturePluginFunctions has run, which the constructor of a signer does, no longer
    // reaches it.
    if (pFunctions == nullptr) {
        g_bRegistered = false;
        return;
    }
    g_registered = *pFunctions;
    g_bRegistered = true;
}

bool HasSignatureHandler() { return g_bRegistered; }

void FillSignaturePluginFunctions() {
    // The order of preference is a table that is already set, then a registered one with a
    // pfCreateSession, then kNotAvailable. call_once makes concurrent first calls wait for the one
    // that fills the table. After this pfCreateSession is not null, so CreateSession need not test
    // it.
    std::call_once(g_fillOnce, [] {
        if (SignaturePluginFunctions.pfCreateSession == nullptr)
            SignaturePluginFunctions = g_bRegistered && g_registered.pfCreateSession != nullptr ? g_registered
                                                                                                 : kNotAvailable;
    });
}

bool IsSignatureHandlerAvailable() {
    FillSignaturePluginFunctions();
    return SignaturePluginFunctions.pfCreateSession != nullptr &&
           SignaturePluginFunctions.pfCreateSession != kNotAvailable.pfCreateSession;
}

// Session properties ----------------------------------------------------------------------

void CSessionPropertyMap::Set(const std::u16string& name, SIG::CSessionProperty* pValue) {
    // The handle takes the new object at once, so it is owned on both paths. A name already
    // present keeps its position and gets the new value, so the map holds a name at most once and
    // Find can stop at the first match.
    BSE::CObjectPtr<SIG::CSessionProperty> pHold(pValue);
    for (auto& entry : m_entries)
        if (entry.first == name) {
            entry.second = pHold;
            return;
        }
    m_entries.emplace_back(name, pHold);
}

// The pointer stays the map's: it must not be used after a later Set of the same name or after
// Clear. Names are compared exactly, case included.
SIG::CSessionProperty* CSessionPropertyMap::Find(const unsigned short* szName) const {
    if (szName == nullptr)
        return nullptr;
    const std::u16string name(reinterpret_cast<const char16_t*>(szName));
    for (const auto& entry : m_entries)
        if (entry.first == name)
            return entry.second.Get();
    return nullptr;
}

} // namespace PDF

namespace SIG {

CSessionPropertyString::CSessionPropertyString(const unsigned short* szValue) {
    if (szValue != nullptr)
        m_text = reinterpret_cast<const char16_t*>(szValue);
}

// Null data or size 0 makes an empty value that still counts as bytes, so PropBytes answers 0 for
// it and not the -1 of an unknown name.
CSessionPropertyBytes::CSessionPropertyBytes(const unsigned char* pData, size_t nSize) {
    m_bBytes = true;
    if (pData != nullptr && nSize > 0)
        m_bytes.assign(pData, pData + nSize);
}

} // namespace SIG

namespace PDF {

// The signer ------------------------------------------------------------------------------

CSigner::CSigner(BSE::IErrorContext* pErrorContext) : COCRProcessor(pErrorContext) {
    // The handler reads properties through these callbacks, and the records point at members of
    // this signer: the session at m_callbacks, the callbacks at m_properties. The pointers hold
    // only while the signer stays at its address.
    m_callbacks.pfFirst = &PropFirst;
    m_callbacks.pfEnd = &PropEnd;
    m_callbacks.pfNext = &PropNext;
    m_callbacks.pfName = &PropName;
    m_callbacks.pfType = &PropType;
    m_callbacks.pfString = &PropString;
    m_callbacks.pfBytes = &PropBytes;
    m_callbacks.pContext = &m_properties;
    m_session.pProperties = &m_callbacks;
    FillSignaturePluginFunctions();
}

CSigner::~CSigner() {
    m_pLinearized.reset();
    m_collectedSignatures.clear();
    // Only a session this signer created is destroyed; one handed in by the settings belongs to
    // the caller. The properties are cleared last, because the handler can still read them through
    // the session record while it destroys the session.
    if (m_session.pSession != nullptr && m_bSessionCreated)
        DestroySession();
    m_verifiedTimes.clear();
    m_pDSS = nullptr;
    m_properties.Clear();
}

void CSigner::Reset() {
    m_templateImages.clear();
    m_templateSignatures.clear();
    m_signaturesToRemove.clear();
    m_collectedSignatures.clear();
    // Empty times also make GetRevisionVerifiedTime ask the handler again for the next input. The
    // session and its properties are not touched here, so a session outlives the reset.
    std::vector<BSE::CDate>().swap(m_verifiedTimes);
    m_pDSS = nullptr;
    m_pSettings = nullptr;

}

void CSigner::Terminate() {
    if (SignaturePluginFunctions.pfTerminate == nullptr)
        return;
    try {
        SignaturePluginFunctions.pfTerminate();
    } catch (BSE::IError* pError) {
        BSE_TRACE("E", kSignerComponent, "pfTerminate() has thrown an exception.");
        BSE::DeleteError(pError);
    } catch (const BSE::IError&) {
        BSE_TRACE("E", kSignerComponent, "pfTerminate() has thrown an exception.");
    } catch (...) {
        BSE_TRACE("E", kSignerComponent, "pfTerminate() has thrown a fatal exception.");
    }
}

// A null name is ignored and still answers true. Properties serve one run: CreateSession,
// TestSession, CreateSignature, ValidateSignature and AddValidationInformation empty the map when
// they end, so the properties must be set again before the next.
bool CSigner::SetSessionPropertyString(const unsigned short* szName, const unsigned short* szValue) {
    if (szName == nullptr)
        return true;
    m_properties.Set(reinterpret_cast<const char16_t*>(szName), new SIG::CSessionPropertyString(szValue));
    return true;
}

bool CSigner::SetSessionPropertyBytes(const unsigned short* szName, const unsigned char* pData, size_t nSize) {
    if (szName == nullptr)
        return true;
    m_properties.Set(reinterpret_cast<const char16_t*>(szName), new SIG::CSessionPropertyBytes(pData, nSize));
    return true;
}

namespace {
// Keeps the pointer, not a copy, so the settings must outlive the signing. The three flags say
// what CreateSignature does later: create the field, prepare the placeholder, sign it. Type 0
// would leave the type in the settings as it is.
void StoreSettings(CSignatureSettings*& pTarget, bool& bField, bool& bPrepare, bool& bSign, CSignatureSettings* p,
                   int nType, bool f, bool pr, bool s) {
    pTarget = p;
    bField = f;
    bPrepare = pr;
    bSign = s;
    if (p != nullptr && nType != 0)
        p->m_nType = nType;
}
} // namespace

void CSigner::SetSignature(CSignatureSettings* p) {
    StoreSettings(m_pSettings, m_bCreateField, m_bPrepare, m_bSign, p, CSignatureSettings::eSignature, true, true, true);
}
void CSigner::SetCertificationSignature(CSignatureSettings* p, int nPermissions) {
    StoreSettings(m_pSettings, m_bCreateField, m_bPrepare, m_bSign, p, CSignatureSettings::eDocMDP, true, true, true);
    if (p != nullptr)
        p->m_nDocMDPPermissions = nPermissions;
}
void CSigner::SetTimeStampSignature(CSignatureSettings* p) {
    StoreSettings(m_pSettings, m_bCreateField, m_bPrepare, m_bSign, p, CSignatureSettings::eDocTimeStamp, true, true, true);
}
void CSigner::SetSignatureField(CSignatureSettings* p) {
    StoreSettings(m_pSettings, m_bCreateField, m_bPrepare, m_bSign, p, CSignatureSettings::eSignature, true, false, false);
}
void CSigner::PrepareSignature(CSignatureSettings* p) {
    StoreSettings(m_pSettings, m_bCreateField, m_bPrepare, m_bSign, p, CSignatureSettings::eSignature, true, true, false);
}
// The field exists already, so CreateSignature finds it by m_nObjNumber and writes a new
// placeholder into it before signing.
void CSigner::SignSignatureField(CSignatureSettings* p) {
    StoreSettings(m_pSettings, m_bCreateField, m_bPrepare, m_bSign, p, CSignatureSettings::eSignature, false, true, true);
}
void CSigner::PrepareSignatureField(CSignatureSettings* p) {
    StoreSettings(m_pSettings, m_bCreateField, m_bPrepare, m_bSign, p, CSignatureSettings::eSignature, false, true, false);
}
// Neither field nor placeholder is made: CreateSignature goes to SignOnly, which needs a
// placeholder already in the file.
void CSigner::SignPreparedSignature(CSignatureSettings* p) {
    StoreSettings(m_pSettings, m_bCreateField, m_bPrepare, m_bSign, p, CSignatureSettings::eSignature, false, false, true);
}

// Counts the top-level entries of /Fields, whatever their type; fields nested under /Kids are not
// counted. An index below this count may still hit an entry that is no dictionary, for which
// GetInputFieldSettings answers null.
int CSigner::GetInputFieldCount() {
    CObjectPtr pCatalog = GetInput()->GetCatalog();
    CObjectPtr pForm = pCatalog.IsNull() ? CObjectPtr() : pCatalog["AcroForm"];
    CObjectPtr pFields = pForm.IsNull() ? CObjectPtr() : pForm["Fields"];
    return pFields.IsNull() || !pFields->IsArray() ? 0 : pFields->GetSize();
}

CObjectPtr CSigner::GetInputField(int nIndex) {
    CObjectPtr pCatalog = GetInput()->GetCatalog();
    CObjectPtr pForm = pCatalog.IsNull() ? CObjectPtr() : pCatalog["AcroForm"];
    CObjectPtr pFields = pForm.IsNull() ? CObjectPtr() : pForm["Fields"];
    if (pFields.IsNull() || !pFields->IsArray() || nIndex < 0 || nIndex >= pFields->GetSize())
        return CObjectPtr();
    CObjectPtr pField = pFields[nIndex];
    return !pField.IsNull() && pField->IsDictionary() ? pField : CObjectPtr();
}

// The caller owns the result; the loops over the input's fields put it into a unique_ptr.
CSignatureSettings* CSigner::GetInputFieldSettings(int nIndex) {
    CObjectPtr pField = GetInputField(nIndex);
    return pField.IsNull() ? nullptr : new CSignatureSettings(GetInput(), pField.Get());
}

// Handler calls ----------------------------------------------------------------------------

void CSigner::ReportHandlerError(uint32_t nCode) {
    // The text comes from the session record, so this must run before the next handler call clears
    // szMessage. With a context the error object passes to ReportError; without one it is traced
    // and deleted here.
    auto* pError = new BSE::CError(nCode);
    if (m_session.szMessage[0] != 0)
        pError->GetProperties().Add("msg", m_session.szMessage);
    if (m_pErrorContext != nullptr) {
        BSE::ReportError(m_pErrorContext, pError);
    } else {
        BSE_TRACE("I", "BSE Reporting", "Error 0x%08X not reported.", nCode);
        delete pError;
    }
}

// Null stands for an exception of unknown type. bOwned tells a caught pointer, which is the
// catcher's to pass on, from a reference, of which only a clone may be kept.
void CSigner::ReportCaught(const char* szCall, BSE::IError* pError, bool bOwned) {
    if (pError != nullptr) {
        BSE_TRACE("E", kSignerComponent, "%s() has thrown an exception.", szCall);
        // A thrown error object belongs to its catcher; the shared out-of-memory error and
        // objects thrown by value are reported as copies.
        const bool bShared = pError == static_cast<const BSE::IError*>(BSE::GetOutOfMemoryError());
        BSE::IError* pReport = bOwned && !bShared ? pError : pError->Clone();
        if (m_pErrorContext != nullptr && pReport != nullptr)
            BSE::ReportError(m_pErrorContext, pReport);
        else if (pReport != nullptr)
            BSE::DeleteError(pReport);
        return;
    }
    BSE_TRACE("E", kSignerComponent, "%s() has thrown a fatal exception.", szCall);
    if (m_pErrorContext != nullptr)
        BSE::ReportError(m_pErrorContext, new BSE::CError(MSG::kUnknownFatalError));
}

namespace {
// Calls f; an exception becomes a report and the answer nFailure.
template <class TResult, class F> TResult Guarded(CSigner* pSigner, const char* szCall, TResult nFailure, F f,
                                                  void (CSigner::*report)(const char*, BSE::IError*, bool)) {
    // The answer of f is converted to the type of nFailure, which must therefore be wide enough:
    // the size calls pass int64_t(0), not a plain 0. kThrown tells callers that the exception was
    // already reported and must not be reported again as a code.
    try {
        return f();
    } catch (BSE::IError* pError) {
        (pSigner->*report)(szCall, pError, true);
    } catch (const BSE::IError& error) {
        (pSigner->*report)(szCall, const_cast<BSE::IError*>(&error), false);
    } catch (...) {
        (pSigner->*report)(szCall, nullptr, false);
    }
    return nFailure;
}
} // namespace

#define SIGNER_GUARDED(call, failure, expr) Guarded(this, call, failure, [&] { return expr; }, &CSigner::ReportCaught)

bool CSigner::CreateSession(const unsigned short* szProvider) {
    // The flag stays false even on success; ApplySessionRule sets it for sessions it makes itself.
    // A session from a direct call thus counts as the caller's: it is reused, and the destructor
    // leaves it alone.
    m_bSessionCreated = false;
    m_provider = szProvider != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(szProvider)) : u"";
    m_session.szProvider = szProvider != nullptr ? U16(m_provider) : nullptr;
    m_session.nErrorCode = 0;
    m_session.szMessage[0] = 0;
    const int nCode = SIGNER_GUARDED("pfCreateSession", kThrown, SignaturePluginFunctions.pfCreateSession(&m_session));
    // Closes the message by force, so that a handler which fills all 256 units cannot make the
    // readers run past the end.
    m_session.szMessage[255] = 0;
    const bool bResult = nCode == 0;
    if (nCode != 0 && nCode != kThrown) {
        BSE_TRACE("E", kSignerComponent, "pfCreateSession() returned error %d: %s", nCode,
                  ToUtf8(m_session.szMessage).c_str());
        // The handler's code goes into the low byte: code 3 is reported as 0x8A130103, and a code
        // above 255 loses its higher bits.
        ReportHandlerError(0x8A130100u | (static_cast<uint32_t>(nCode) & 0xFF));
    }
    // The handle a failed creation left in the record is released: kept, it would pass for a
    // session the caller gave and never be destroyed.
    if (!bResult && m_session.pSession != nullptr)
        DestroySession();
    m_properties.Clear();
    return bResult;
}

bool CSigner::DestroySession() {
    // Flag and handle are cleared whatever the handler answers, so a session is not destroyed
    // twice and a failed destruction leaves no stale handle behind.
    m_bSessionCreated = false;
    const int nCode = SIGNER_GUARDED("pfDestroySession", kThrown, SignaturePluginFunctions.pfDestroySession(&m_session));
    m_session.pSession = nullptr;
    if (nCode != 0 && nCode != kThrown) {
        auto* pError = new BSE::CError(nCode == 1 ? MSG::kCannotCreateASession : MSG::kSignatureValidationError);
        pError->GetProperties().Add("code", nCode);
        if (m_pErrorContext != nullptr)
            BSE::ReportError(m_pErrorContext, pError);
        else
            delete pError;
    }
    return nCode == 0;
}

bool CSigner::TestSession() {
    m_session.szMessage[0] = 0;
    const int nCode = SIGNER_GUARDED("pfTestSession", kThrown, SignaturePluginFunctions.pfTestSession(&m_session));
    m_session.szMessage[255] = 0;
    if (nCode != 0 && nCode != kThrown) {
        BSE_TRACE("E", kSignerComponent, "ptTestSession() returned error %d: %s", nCode,
                  ToUtf8(m_session.szMessage).c_str());
        ReportHandlerError(0x8A130100u | (static_cast<uint32_t>(nCode) & 0xFF));
    }
    m_properties.Clear();
    return nCode == 0;
}

bool CSigner::ApplySessionRule(CSignatureSettings& settings) {
    // There are three cases. A session in the settings, or one put into the record by the caller,
    // is used as it is. A session this signer made before is destroyed and made anew, since
    // provider or properties may have changed. Without a session one is created, and only after
    // success the flag marks it as this signer's own.
    if (settings.m_pSession != nullptr) {
        m_session.pSession = settings.m_pSession;
        m_bSessionCreated = false;
    }
    if (m_session.pSession != nullptr && !m_bSessionCreated)
        return true;
    if (m_session.pSession != nullptr && m_bSessionCreated)
        DestroySession();
    if (!CreateSession(settings.m_provider.empty() ? nullptr : U16(settings.m_provider)))
        return false;
    m_bSessionCreated = true;
    return true;
}

// The request is a record of raw pointers: some lead into s, the converted or copied texts into
// texts. Both must stay alive and unchanged until the handler is done, and a caller that alters
// texts must set the pointers anew.
void CSigner::FillRequest(TPdfSignatureRequest& r, CSignatureSettings& s, SRequestTexts& texts, bool bTimeStampMarker) {
    std::memset(&r, 0, sizeof r);
    r.nSize = sizeof r;
    texts.filter = s.m_filter;
    texts.subFilter = s.m_subFilter;
    texts.tsCredentials = ToUtf8(U16(s.m_timeStampCredentials));
    texts.proxyCredentials = ToUtf8(U16(s.m_proxyCredentials));
    // Copied, so that CreateSignature can drop the URL after an unreachable time-stamp server
    // without changing the settings.
    texts.tsUrl = s.m_timeStampUrl;
    // A name shorter than two characters counts as not set and becomes null; the handler can then
    // put in a name of its own, which CreateSignature takes over.
    r.szFilter = texts.filter.size() >= 2 ? texts.filter.c_str() : nullptr;
    r.szSubFilter = texts.subFilter.size() >= 2 ? texts.subFilter.c_str() : nullptr;
    r.szName = s.m_name.empty() ? nullptr : U16(s.m_name);
    r.szIssuer = s.m_issuer.empty() ? nullptr : U16(s.m_issuer);
    r.szSerialNumber = s.m_serialNumber.empty() ? nullptr : U16(s.m_serialNumber);
    r.szStore = s.m_store.empty() ? nullptr : U16(s.m_store);
    r.nStoreLocation = s.m_nStoreLocation;
    r.szTimeStampSigner = s.m_timeStampSigner.empty() ? nullptr : U16(s.m_timeStampSigner);
    r.szTimeStampURL = texts.tsUrl.empty() ? nullptr : U16(texts.tsUrl);
    r.szTimeStampCredentials = texts.tsCredentials.empty() ? nullptr : texts.tsCredentials.c_str();
    r.szProxyURL = s.m_proxyUrl.empty() ? nullptr : U16(s.m_proxyUrl);
    r.szProxyCredentials = texts.proxyCredentials.empty() ? nullptr : texts.proxyCredentials.c_str();
    r.nEmbedRevocationInfo = s.m_nEmbedRevocationInfo;
    r.pSession = &m_session;
    for (size_t i = 0; i < 20 && i < s.m_signerFingerprint.size(); ++i)
        r.signerFingerprint[i] = s.m_signerFingerprint[i];
    r.nNoCache = m_bNoCache ? 1 : 0;
    // The marker needs both the time-stamp type and the caller's wish; SignOnly and
    // AddValidationInformation pass false and so send 0 for a time-stamp too.
    r.nDocumentTimeStamp = bTimeStampMarker && s.m_nType == CSignatureSettings::eDocTimeStamp ? 1 : 0;
}

} // namespace PDF

namespace PDF {

namespace {

CObjectPtr SigName(const char* sz) { return CObjectPtr(new CNameObject(sz)); }
CObjectPtr SigInt(int64_t n) { return CObjectPtr(new CIntegerObject(n)); }
CObjectPtr SigText(const std::u16string& s) { return CObjectPtr(new CStringObject(CTextString(U16(s)))); }

std::u16string FieldText(CObject* pField) {
    // Reads the field's own /T, not the name qualified by its parents, and stops at the first zero
    // unit. A missing name and a name that is no string both give the empty text.
    CObjectPtr pT = pField == nullptr ? CObjectPtr() : (*pField)["T"];
    if (pT.IsNull() || !pT->IsString())
        return std::u16string();
    CTextString text(pT->GetStringValue());
    std::u16string out;
    const unsigned short* sz = text.GetUnicode();
    for (; sz != nullptr && *sz != 0; ++sz)
        out += static_cast<char16_t>(*sz);
    return out;
}

// The number n of a name "Signature<n>", or -1.
int64_t SignatureNumber(const std::u16string& name) {
    static const std::u16string kPrefix = u"Signature";
    // "Signature12" gives 12; "Signature", "Signature1a" and "MySignature1" give -1. The limit is
    // tested before the next digit is added, so n stays near 10^9 at most and cannot overflow.
    if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0)
        return -1;
    int64_t n = 0;
    for (size_t i = kPrefix.size(); i < name.size(); ++i) {
        if (name[i] < u'0' || name[i] > u'9' || n > 100000000)
            return -1;
        n = n * 10 + (name[i] - u'0');
    }
    return n;
}

// The rectangle as displayed mapped onto the page.
BSE::CRect MapRectangle(const BSE::CRect& rect, const BSE::CRect& crop, int nRotate) {
    // rect is relative to the crop box as the rotated page is displayed. For a 600 x 800 box and
    // /Rotate 90, r is 270 and (10, 20, 110, 70) becomes (530, 10, 580, 110): the 100 x 50
    // rectangle is 50 x 100 on the unrotated page. An angle that is no multiple of 90 leaves it
    // unturned.
    const double W = crop.x2 - crop.x1, H = crop.y2 - crop.y1;
    int r = (360 - nRotate % 360) % 360;
    if (r < 0)
        r += 360;
    BSE::CRect m = rect;
    switch (r) {
    case 90:
        m = BSE::CRect(rect.y1, H - rect.x2, rect.y2, H - rect.x1);
        break;
    case 180:
        m = BSE::CRect(W - rect.x2, H - rect.y2, W - rect.x1, H - rect.y1);
        break;
    case 270:
        m = BSE::CRect(W - rect.y2, rect.x1, W - rect.y1, rect.x2);
        break;
    default:
        break;
    }
    m.Normalize();
    m.x1 += crop.x1;
    m.x2 += crop.x1;
    m.y1 += crop.y1;
    m.y2 += crop.y1;
    return m;
}

constexpr int kMaxNumberTreeDepth = 64;

} // namespace

int64_t CSigner::GetLargestSignatureNumber(CObject* pFields) {
    int64_t nLargest = 0;
    if (pFields == nullptr || !pFields->IsArray())
        return 0;
    for (int i = 0, n = pFields->GetSize(); i < n; ++i)
        nLargest = std::max(nLargest, SignatureNumber(FieldText((*pFields)[i].Get())));
    return nLargest;
}

int64_t CSigner::GetNumberTreeMaxKey(CObject* pNode, int nDepth) {
    if (pNode == nullptr || nDepth > kMaxNumberTreeDepth)
        return -1;
    CObjectPtr pNums = (*pNode)["Nums"];
    if (!pNums.IsNull() && pNums->IsArray()) {
        int64_t nMax = -1;
        // /Nums alternates key and value, so the even indexes are the keys: [0 a 3 b 7 c] gives 7.
        for (int i = 0; i < pNums->GetSize(); i += 2) {
            CObjectPtr pKey = pNums[i];
            if (!pKey.IsNull() && pKey->IsInteger())
                nMax = std::max(nMax, pKey->GetIntegerValue());
        }
        return nMax;
    }
    CObjectPtr pKids = (*pNode)["Kids"];
    if (pKids.IsNull() || !pKids->IsArray())
        return -1;
    int64_t nMax = -1;
    // The last kid holds the highest keys in a sorted tree, so it is read first and earlier ones
    // can be skipped by their lower limit. With /Limits [0 9] and [10 19] the second kid gives 19,
    // and the first is passed over because its 0 is smaller. A kid without /Limits is read.
    for (int i = pKids->GetSize() - 1; i >= 0; --i) {
        CObjectPtr pKid = pKids[i];
        if (pKid.IsNull() || !pKid->IsDictionary() || pKid->IsLocked())
            continue;
        CObjectPtr pLimits = pKid["Limits"];
        if (!pLimits.IsNull() && pLimits->IsArray() && pLimits->GetSize() == 2) {
            CObjectPtr pLow = pLimits[0];
            if (!pLow.IsNull() && pLow->IsInteger() && pLow->GetIntegerValue() < nMax)
                continue;
        }
        // The lock marks the nodes on the current path. A kid that leads back to one of them is
        // skipped by the IsLocked test above, which ends a loop in a damaged tree; the depth limit
        // bounds the recursion besides.
        pKid->Lock();
        nMax = std::max(nMax, GetNumberTreeMaxKey(pKid.Get(), nDepth + 1));
        pKid->Unlock();
    }
    return nMax;
}

int64_t CSigner::GetNextStructParent(CObject* pRoot) {
    CObjectPtr pTree = pRoot == nullptr ? CObjectPtr() : (*pRoot)["ParentTree"];
    // One more than the largest key in use. A missing or empty tree answers -1, so the first key
    // is 0.
    return GetNumberTreeMaxKey(pTree.Get()) + 1;
}

// The key must be larger than the keys in the tree, as GetNextStructParent provides: it is
// appended at the very end, and the order of the tree is not checked.
bool CSigner::AppendToNumberTree(int64_t nKey, const CObjectPtr& pValue, CObject* pNode, int nDepth) {
    if (pNode == nullptr || nDepth > kMaxNumberTreeDepth)
        return false;
    CObjectPtr pLimits = (*pNode)["Limits"];
    if (!pLimits.IsNull() && pLimits->IsArray() && pLimits->GetSize() == 2) {
        // The upper limit is raised on the way down, at every visited node that has /Limits, so
        // the new key lies inside the limits of the nodes above it.
        pLimits->SetAt(1, SigInt(nKey));
        pNode->SetDirty(true);
    }
    CObjectPtr pKids = (*pNode)["Kids"];
    if (!pKids.IsNull() && pKids->IsArray() && pKids->GetSize() > 0) {
        CObjectPtr pKid = pKids[pKids->GetSize() - 1];
        if (pKid.IsNull() || pKid->IsLocked())
            return false;
        pKid->Lock();
        const bool b = AppendToNumberTree(nKey, pValue, pKid.Get(), nDepth + 1);
        pKid->Unlock();
        if (!pKid->IsIndirect())
            pNode->SetDirty(true);
        return b;
    }
    CObjectPtr pNums = (*pNode)["Nums"];
    if (!pNums.IsNull() && pNums->IsArray()) {
        pNums->Add(SigInt(nKey));
        pNums->Add(pValue);
        if (!pNums->IsIndirect())
            pNode->SetDirty(true);
        return true;
    }
    BSE_TRACE("E", kSignerComponent, "Unable to append element to number tree.");
    return false;
}

bool CSigner::WriteSecurityStore() {
    if (!m_pDSS)
        return true;
    for (int i = 0; i < 3; ++i)
        WriteSecurityStoreArray(m_pDSS->GetView(i));
    CObjectPtr pCatalog = GetOutput()->GetCatalog();
    CObjectPtr pDSS = pCatalog.IsNull() ? CObjectPtr() : pCatalog["DSS"];
    if (!pDSS.IsNull() && pDSS->IsIndirect())
        pDSS->Flush();
    return true;
}

bool CSigner::WriteSecurityStoreArray(CDSS::CArraySource& view) {
    std::vector<BSE::CObjectPtr<IByteStream>> entries;
    // The swap empties the view at once, so entries are written a single time even though
    // CreateSignature and RunSignDocument can both call this in one run.
    entries.swap(view.m_newEntries);
    if (entries.empty())
        return true;
    CFileImpl* pFile = GetOutputFile();
    CObjectPtr pCatalog = GetOutput()->GetCatalog();
    if (pFile == nullptr || pCatalog.IsNull())
        return false;
    CObjectPtr pDSS = pCatalog["DSS"];
    // The dictionary and its arrays are created on first need; a store without new entries leaves
    // the document as it is. A direct array is not written by itself, so its holder is marked
    // instead.
    if (pDSS.IsNull() || !pDSS->IsDictionary()) {
        pDSS = pFile->CreateIndirectObject(0, 0, 3);
        pDSS->SetValueObject(CObjectPtr(new CDictionaryObject()));
        pCatalog->AddEntry("DSS", pDSS);
    }
    CObjectPtr pArray = pDSS[view.m_szKey];
    if (pArray.IsNull() || !pArray->IsArray()) {
        pArray = new CArrayObject();
        pDSS->AddEntry(view.m_szKey, pArray);
    } else if (!pArray->IsIndirect()) {
        (pDSS->IsIndirect() ? pDSS : pCatalog)->SetDirty(true);
    }
    for (auto& pEntry : entries) {
        CObjectPtr pStream = pFile->CreateIndirectObject(0, 0, 3);
        if (pStream.IsNull() || !pEntry)
            continue;
        pEntry->Reset();
        pStream->Encode(pEntry.Get(), "FlateDecode", nullptr);
        pStream->Flush();
        pArray->Add(pStream);
    }
    if (pArray->IsIndirect())
        pArray->SetDirty(true);
    return true;
}

namespace {

// Empties the property map when the run ends, however it ends.
struct SPropertyGuard {
    CSessionPropertyMap& map;
    ~SPropertyGuard() { map.Clear(); }
};

std::u16string TextProperty(const CSessionPropertyMap& map, const char16_t* szName) {
    const SIG::CSessionProperty* p = map.Find(reinterpret_cast<const unsigned short*>(szName));
    return p == nullptr || p->m_bBytes ? std::u16string() : p->m_text;
}

std::string NameBytes(const std::u16string& s) {
    std::string out(s.size() * 4 + 4, '\0');
    out.resize(BSE::Utf16ToUtf8(U16(s), BSE::kZeroTerminated, &out[0], out.size()));
    return out;
}

} // namespace

// The flags select phases that run in a fixed order: page and appearance, field, signature flags,
// session, placeholder, save, byte range, value. A phase that is not asked for is skipped, and
// with neither field nor placeholder to make the call turns to SignOnly. bResult can turn false
// while the work goes on: the file is then finished, but the caller still learns of the failure.
bool CSigner::CreateSignature(CSignatureSettings* pSettings, bool bCreateField, bool bPrepare, bool bSign,
                              bool bIncremental) {
    SPropertyGuard guard{m_properties};
    if (pSettings == nullptr)
        return false;
    CSignatureSettings& s = *pSettings;
    CCreator* pOut = GetCreator();
    CFileImpl* pFile = GetOutputFile();
    if (pFile == nullptr || !pOut->HasCatalog())
        return false;
    bool bResult = true;

    // Visibility and defaults.
    const bool bVisible = s.m_rect.x2 - s.m_rect.x1 != 0 && s.m_rect.y2 - s.m_rect.y1 != 0;
    const CCompliance* pCompliance = pOut->GetCompliance();
    const bool bPDFA1 = pCompliance->IsPDFA() && pCompliance->GetPart() == 1;
    SAppearance appearance;
    if (bPrepare) {
        // A signing time the caller has not set is taken now, once, before the appearance texts
        // are prepared; the /M entry below is written from the same value.
        if (!s.m_signingTime.IsSet())
            s.m_signingTime.SetUTCTime(nullptr, BSE::CDate::eAll);
        if (bVisible && !PrepareTexts(s, appearance))
            return false;
    }

    // Page and appearance.
    CObjectPtr pPage, pAP;
    if (bCreateField || bPrepare) {
        int nPage = s.m_nPage;
        const int nCount = GetOutput()->GetPageCount();
        // A page number outside the document means the last page: 0 or 9 in a five-page file gives
        // 5.
        if (nPage < 1 || nPage > GetInput()->GetPageCount() || nPage > nCount)
            nPage = nCount;
        pPage = GetOutput()->GetPageTree()->GetPage(nPage);
        if (pPage.IsNull())
            return false;
        // PDF/A-1 wants an appearance for form fields, so there even an invisible signature gets
        // one; otherwise only a visible one does.
        if (bVisible || bPDFA1) {
            pAP = BuildAppearance(s, appearance, pPage, bVisible);
            if (pAP.IsNull())
                return false;
        }
    }

    // The field.
    CObjectPtr pCatalog = pOut->GetCatalog();
    CObjectPtr pAcroForm = pCatalog["AcroForm"];
    std::u16string fieldName = s.m_fieldName;
    CObjectPtr pWidget;
    if (bCreateField) {
        CObjectPtr pFields = pAcroForm.IsNull() ? CObjectPtr() : pAcroForm["Fields"];
        const int nFields = !pFields.IsNull() && pFields->IsArray() ? pFields->GetSize() : 0;
        // Collected in the same pass as the test for a duplicate. With Signature1 and Signature3
        // present a nameless field becomes Signature4; gaps are not filled. A given name that
        // exists already ends the call before the widget is created.
        int64_t nLargest = 0;
        for (int i = 0; i < nFields; ++i) {
            CObjectPtr pField = pFields[i];
            const std::u16string name = FieldText(pField.Get());
            if (!fieldName.empty() && name == fieldName) {
                auto* pError = new CError(MSG::kValueOfTheKeyIsButMustBe_80410607);
                pError->GetProperties().Add("key", "FieldName");
                pError->GetProperties().Add("v1", U16(fieldName));
                pError->GetProperties().Add("v2", "unique");
                BSE::ReportError(m_pErrorContext, pError);
                return false;
            }
            nLargest = std::max(nLargest, SignatureNumber(name));
        }
        if (fieldName.empty()) {
            const std::string number = std::to_string(nLargest + 1);
            fieldName = u"Signature" + std::u16string(number.begin(), number.end());
        }
        CPage page(pPage);
        BSE::CRect crop;
        page.GetCropBox(crop);
        const BSE::CRect rect = MapRectangle(s.m_rect, crop, page.GetRotate());

        pWidget = pFile->CreateIndirectObject(0, 0, 3);
        if (pWidget.IsNull())
            return false;
        pWidget->SetValueObject(CObjectPtr(new CDictionaryObject()));
        pWidget->AddEntry("Type", SigName("Annot"));
        pWidget->AddEntry("Subtype", SigName("Widget"));
        pWidget->AddEntry("FT", SigName("Sig"));
        pWidget->AddEntry("T", SigText(fieldName));
        // Annotation flag 4 is Print. When a placeholder is prepared below it becomes 132, that is
        // Print (4) plus Locked (128).
        pWidget->AddEntry("F", SigInt(4));
        pWidget->AddEntry("P", pPage);
        pWidget->AddEntry("Rect", CreateRectArray(rect));
        if (!pAP.IsNull())
            pWidget->AddEntry("AP", pAP);

        CObjectPtr pAnnots = pPage["Annots"];
        // An indirect array is replaced by a direct copy in the page. The widget is then added to
        // this page alone, even if other pages refer to the same array, and writing the page is
        // enough.
        if (!pAnnots.IsNull() && pAnnots->IsArray() && pAnnots->IsIndirect()) {
            CObjectPtr pDirect(new CArrayObject());
            for (int i = 0; i < pAnnots->GetSize(); ++i)
                pDirect->Add(pAnnots[i]);
            pAnnots = pDirect;
        } else if (pAnnots.IsNull() || !pAnnots->IsArray()) {
            pAnnots = new CArrayObject();
        }
        pAnnots->Add(pWidget);
        pPage->AddEntry("Annots", pAnnots);
        if (pPage["Tabs"].IsNull())
            pPage->AddEntry("Tabs", SigName("S"));

        if (pAcroForm.IsNull() || !pAcroForm->IsDictionary()) {
            pAcroForm = pFile->CreateIndirectObject(0, 0, 3);
            pAcroForm->SetValueObject(CObjectPtr(new CDictionaryObject()));
            CObjectPtr pNew(new CArrayObject());
            pNew->Add(pWidget);
            pAcroForm->AddEntry("Fields", pNew);
            pCatalog->AddEntry("AcroForm", pAcroForm);
        } else {
            if (pFields.IsNull() || !pFields->IsArray()) {
                pFields = new CArrayObject();
                pAcroForm->AddEntry("Fields", pFields);
            }
            pFields->Add(pWidget);
            // What must be written is the nearest holder that is an object of its own: the array
            // itself, else the form, else the catalog.
            if (pFields->IsIndirect())
                pFields->SetDirty(true);
            else
                (pAcroForm->IsIndirect() ? pAcroForm : pCatalog)->SetDirty(true);
        }

        // Logical structure.
        CObjectPtr pMarkInfo = pCatalog["MarkInfo"];
        CObjectPtr pMarked = pMarkInfo.IsNull() ? CObjectPtr() : pMarkInfo["Marked"];
        CObjectPtr pRoot = pCatalog["StructTreeRoot"];
        // Only a tagged document with a structure tree and a parent tree gets a structure element.
        // The links run in a circle: /StructParent of the widget is a key of the parent tree, that
        // key leads to the element, and the element's /K refers back to the widget. With 7 as the
        // largest key, the widget gets 8 and /ParentTreeNextKey becomes 9.
        if (!pMarked.IsNull() && pMarked->IsBoolean() && pMarked->GetBooleanValue() && !pRoot.IsNull() &&
            !pRoot["K"].IsNull() && !pRoot["ParentTree"].IsNull()) {
            const int64_t nKey = GetNextStructParent(pRoot.Get());
            pWidget->AddEntry("StructParent", SigInt(nKey));
            pRoot->AddEntry("ParentTreeNextKey", SigInt(nKey + 1));
            CObjectPtr pObjRef(new CDictionaryObject());
            pObjRef->AddEntry("Type", SigName("OBJR"));
            pObjRef->AddEntry("Obj", pWidget);
            pObjRef->AddEntry("Pg", pPage);
            CObjectPtr pElement = pFile->CreateIndirectObject(0, 0, 3);
            pElement->SetValueObject(CObjectPtr(new CDictionaryObject()));
            pElement->AddEntry("Type", SigName("StructElem"));
            pElement->AddEntry("S", SigName("Form"));
            pElement->AddEntry("P", pRoot);
            pElement->AddEntry("Pg", pPage);
            pElement->AddEntry("K", pObjRef);
            pElement->AddEntry("T", SigText(fieldName));
            CObjectPtr pK = pRoot["K"];
            // /K may hold a single child; it is put into an array so that the new element can
            // follow it.
            if (!pK->IsArray()) {
                CObjectPtr pArray(new CArrayObject());
                pArray->Add(pK);
                pRoot->AddEntry("K", pArray);
                pK = pArray;
            }
            pK->Add(pElement);
            pRoot->SetDirty(true);
            AppendToNumberTree(nKey, pElement, pRoot["ParentTree"].Get());
            pElement->Flush();
        }
    } else {
        // The number in the settings is one of the input. An incremental output still has it; a
        // full copy needs the lookup of the copied object.
        pWidget = bIncremental ? pFile->GetObject(s.m_nObjNumber, 0)
                               : pFile->GetCopiedObject(GetInputFile(), s.m_nObjNumber);
        if (pWidget.IsNull() || !pWidget->IsDictionary())
            return false;
        // The name is needed below for the field lists of a certification signature and to find
        // the field again after linearization.
        if (fieldName.empty())
            fieldName = FieldText(pWidget.Get());
        if (bPrepare && !pAP.IsNull())
            pWidget->AddEntry("AP", pAP);
    }

    // Signature flags.
    pAcroForm = pCatalog["AcroForm"];
    if (!pAcroForm.IsNull() && pAcroForm->IsDictionary()) {
        CObjectPtr pFlags = pAcroForm["SigFlags"];
        const int64_t nOld = !pFlags.IsNull() && pFlags->IsInteger() ? pFlags->GetIntegerValue() : 0;
        // Bits are only added. A bare field sets 1 (signatures exist); preparing or signing sets
        // 3, which adds append-only, so an old value of 1 becomes 3.
        const int64_t nNew = nOld | (bPrepare || bSign ? 3 : 1);
        if (nNew != nOld || pFlags.IsNull()) {
            pAcroForm->AddEntry("SigFlags", SigInt(nNew));
            if (!pAcroForm->IsIndirect())
                pCatalog->SetDirty(true);
        }
    }

    // Reserved size and session.
    int64_t nReserved = 0;
    // The gap of an earlier placeholder tells its size, and a positive one spares the size call
    // further down. With {0, 1000, 9002, 500} the gap is 8002 characters and nReserved 4001, the
    // two brackets counted as one byte.
    if (s.m_byteRange.size() == 4)
        nReserved = (s.m_byteRange[2] - s.m_byteRange[1]) / 2;
    const bool bPlaceholder = nReserved > 0;
    // A value of zeros read from a field is its empty placeholder, not a stored signature.
    if (std::all_of(s.m_value.begin(), s.m_value.end(), [](unsigned char b) { return b == 0; }))
        s.m_value.clear();
    // A session is needed to ask for the size or to compute a value. A placeholder of known size
    // with a stored value is filled without the handler. The zeros must have been cleared before,
    // or they would pass for such a value.
    if (((!bPlaceholder && bPrepare) || (bSign && s.m_value.empty())) && !ApplySessionRule(s))
        return false;

    if (!bCreateField && !bPrepare)
        return bSign ? SignOnly(s, pWidget) && bResult : bResult;

    // Preparing.
    TPdfSignatureRequest request;
    SRequestTexts texts;
    FillRequest(request, s, texts, true);
    BSE::CObjectPtr<CContentsObject> pContents;
    BSE::CObjectPtr<CByteRangeObject> pRange;
    if (bPrepare) {
        if (!bPlaceholder) {
            if (!m_pDSS)
                m_pDSS = new CDSS(GetInput(), true);
            // With m_bNoSecurityStore the handler is given no store. New entries that m_pDSS holds
            // after the call are written by WriteSecurityStore before the save, so the signature
            // covers them.
            TPdfDocumentSecurityStore* pStore = m_bNoSecurityStore ? nullptr : m_pDSS.Get();
            m_session.nErrorCode = 0;
            m_session.szMessage[0] = 0;
            const int64_t nSize = SIGNER_GUARDED("pfGetSignatureSize", int64_t(0),
                                                 SignaturePluginFunctions.pfGetSignatureSize(&request, pStore));
            m_session.szMessage[255] = 0;
            if (m_session.nErrorCode != 0) {
                BSE_TRACE("E", kSignerComponent, "pfGetSignatureSize() returned error %d: %s", m_session.nErrorCode,
                          ToUtf8(m_session.szMessage).c_str());
                ReportHandlerError(0x8A130100u | (static_cast<uint32_t>(m_session.nErrorCode) & 0xFF));
                bResult = false;
                // Code 5 drops the time-stamp URL from texts and request, so the value is later
                // computed without that server; bResult is already false.
                if (m_session.nErrorCode == 5) {
                    texts.tsUrl.clear();
                    request.szTimeStampURL = nullptr;
                }
            }
            // An exception arrives here as size 0. The upper limit of 2^26 bytes keeps the
            // placeholder, at two digits per byte, within 128 MiB and lets the cast to int below
            // keep the number.
            if (nSize <= 0 || nSize > (int64_t(1) << 26)) {
                BSE_TRACE("E", kSignerComponent, "Failed to get size of signature.");
                return false;
            }
            nReserved = nSize;
            // The handler may have put its own names into the request. They are copied into texts
            // and the pointers set anew, since the dictionary below and the stored linearized
            // state read them from there.
            if (request.szFilter != nullptr)
                texts.filter = request.szFilter;
            if (request.szSubFilter != nullptr)
                texts.subFilter = request.szSubFilter;
            request.szFilter = texts.filter.empty() ? nullptr : texts.filter.c_str();
            request.szSubFilter = texts.subFilter.empty() ? nullptr : texts.subFilter.c_str();
        }
        pContents = new CContentsObject(static_cast<int>(nReserved));
        // The byte range object is tied to the contents object whose place it describes. Both are
        // saved with preliminary content; UpdateByteRange and UpdateSignatureContents then fill
        // them in the written file.
        pRange = new CByteRangeObject(pContents.Get());
        CObjectPtr pSig = pFile->CreateIndirectObject(0, 0, 3);
        if (pSig.IsNull())
            return false;
        pSig->SetValueObject(CObjectPtr(new CDictionaryObject()));
        pSig->Lock();
        const bool bTimeStamp = s.m_nType == CSignatureSettings::eDocTimeStamp;
        pSig->AddEntry("Type", SigName(bTimeStamp ? "DocTimeStamp" : "Sig"));
        pSig->AddEntry("Filter", SigName(texts.filter.empty() ? "Adobe.PPKLite" : texts.filter.c_str()));
        pSig->AddEntry("SubFilter", SigName(texts.subFilter.empty() ? (bTimeStamp ? "ETSI.RFC3161" : "adbe.pkcs7.detached")
                                                                 : texts.subFilter.c_str()));
        pSig->AddEntry("Contents", CObjectPtr(pContents.Get()));
        pSig->AddEntry("ByteRange", CObjectPtr(pRange.Get()));
        // A document time-stamp carries its time in the token, so /M and the texts about a signer
        // are left out.
        if (bTimeStamp) {
            pSig->AddEntry("V", SigInt(0));
        } else {
            if (!s.m_name.empty())
                pSig->AddEntry("Name", SigText(s.m_name));
            pSig->AddEntry("M", CreateDateObject(s.m_signingTime));
            if (!s.m_location.empty())
                pSig->AddEntry("Location", SigText(s.m_location));
            if (!s.m_reason.empty())
                pSig->AddEntry("Reason", SigText(s.m_reason));
            if (!s.m_contactInfo.empty())
                pSig->AddEntry("ContactInfo", SigText(s.m_contactInfo));
        }
        pWidget->AddEntry("V", pSig);
        pWidget->AddEntry("F", SigInt(132));
        if (s.m_nType == CSignatureSettings::eDocMDP) {
            // The certification signature points at two transforms: /DocMDP with the permitted
            // changes and /FieldMDP with the name of this field. The same field list serves the
            // /Lock entry of the widget.
            CObjectPtr pFieldList(new CArrayObject());
            pFieldList->Add(SigText(fieldName));
            CObjectPtr pDocMDP = pFile->CreateIndirectObject(0, 0, 3);
            pDocMDP->SetValueObject(CObjectPtr(new CDictionaryObject()));
            pDocMDP->AddEntry("Type", SigName("SigRef"));
            pDocMDP->AddEntry("TransformMethod", SigName("DocMDP"));
            CObjectPtr pParams(new CDictionaryObject());
            pParams->AddEntry("Type", SigName("TransformParams"));
            pParams->AddEntry("P", SigInt(s.m_nDocMDPPermissions));
            pParams->AddEntry("V", SigName("1.2"));
            pDocMDP->AddEntry("TransformParams", pParams);
            pDocMDP->AddEntry("Data", pCatalog);
            CObjectPtr pFieldMDP = pFile->CreateIndirectObject(0, 0, 3);
            pFieldMDP->SetValueObject(CObjectPtr(new CDictionaryObject()));
            pFieldMDP->AddEntry("Type", SigName("SigRef"));
            pFieldMDP->AddEntry("TransformMethod", SigName("FieldMDP"));
            CObjectPtr pFieldParams(new CDictionaryObject());
            pFieldParams->AddEntry("Type", SigName("TransformParams"));
            pFieldParams->AddEntry("Action", SigName("Include"));
            pFieldParams->AddEntry("Fields", pFieldList);
            pFieldParams->AddEntry("V", SigName("1.2"));
            pFieldMDP->AddEntry("TransformParams", pFieldParams);
            pFieldMDP->AddEntry("Data", pCatalog);
            CObjectPtr pReferences(new CArrayObject());
            pReferences->Add(pDocMDP);
            pReferences->Add(pFieldMDP);
            pSig->AddEntry("Reference", pReferences);
            pSig->AddEntry("V", SigInt(1));
            CObjectPtr pLock = pFile->CreateIndirectObject(0, 0, 3);
            pLock->SetValueObject(CObjectPtr(new CDictionaryObject()));
            pLock->AddEntry("Type", SigName("SigFieldLock"));
            pLock->AddEntry("Action", SigName("Include"));
            pLock->AddEntry("Fields", pFieldList);
            pWidget->AddEntry("Lock", pLock);
            pDocMDP->Flush();
            pFieldMDP->Flush();
            pLock->Flush();
            // The catalog's /Perms is what makes readers treat this signature as the
            // certification. RemoveSignatureField takes the entry out again.
            CObjectPtr pPerms = pFile->CreateIndirectObject(0, 0, 3);
            pPerms->SetValueObject(CObjectPtr(new CDictionaryObject()));
            pPerms->AddEntry("DocMDP", pSig);
            pPerms->Flush();
            pCatalog->AddEntry("Perms", pPerms);
        }
        // Names from the request win over the session properties. Without an application name no
        // /Prop_Build is written; a missing revision falls back to the program's own version.
        std::u16string appName = request.szAppName != nullptr
                                     ? std::u16string(reinterpret_cast<const char16_t*>(request.szAppName))
                                     : TextProperty(m_properties, u"Prop_Build.App.Name");
        std::u16string appRevision = request.szAppRevision != nullptr
                                         ? std::u16string(reinterpret_cast<const char16_t*>(request.szAppRevision))
                                         : TextProperty(m_properties, u"Prop_Build.App.REx");
        if (appRevision.empty())
            appRevision = u"" PDFA_VERSION;
        if (!appName.empty()) {
            CObjectPtr pApp(new CDictionaryObject());
            pApp->AddEntry("Name", SigName(NameBytes(appName).c_str()));
            pApp->AddEntry("REx", SigText(appRevision));
            CObjectPtr pBuild(new CDictionaryObject());
            pBuild->AddEntry("App", pApp);
            pSig->AddEntry("Prop_Build", pBuild);
        }
        pSig->Unlock();
        pSig->Flush();
    }

    // Writing.
    if (m_pDSS)
        WriteSecurityStore();
    pWidget->Flush();
    if (pAcroForm->IsIndirect())
        pAcroForm->Flush();
    if (bPrepare) {
        // The event is recorded before the save, so the metadata that names the signature lies
        // within the signed bytes. The text is cut to 255 units in all.
        std::u16string text = u"Created ";
        text += s.m_nType == CSignatureSettings::eDocMDP ? u"DocMDP signature "
                : s.m_nType == CSignatureSettings::eDocTimeStamp   ? u"document Time-stamp signature "
                                                : u"signature ";
        std::u16string description;
        s.GetCertificateDescription(description, 256);
        text += description;
        if (text.size() > 255)
            text.resize(255);
        if (CMetadata* pMetadata = pOut->GetMetadata())
            pMetadata->AddHistoryEvent(reinterpret_cast<const unsigned short*>(u"signed"), U16(text));
    }
    // The byte range and the value of a prepared signature go into the linearized rewrite:
    // the output is then written by its close, which rewrites it linearized (the file's own
    // linearization, or the converter's after the close).
    const bool bLinearized = bPrepare && !bIncremental && (pFile->IsLinearize() || GetLinearize());
    // The rewrite is opened again after the close, and an encrypted one has to be authenticated
    // for that, so the user password is taken from the security handler now. With a handler of
    // another kind it stays empty.
    CString password;
    if (bLinearized)
        if (auto* pHandler = dynamic_cast<CStandardSecurityHandler*>(pFile->GetReadyHandler()))
            password = pHandler->GetUserPassword();
    pOut->SetChanged(true);
    // A page that took the widget after an earlier save of this output (a field made before)
    // is not reached by the save: it is written now.
    if (!pPage.IsNull() && pPage->IsIndirect() && pPage->IsDirty() && !pPage->IsLocked())
        pPage->Flush(true);
    // Saving fixes the offsets of the objects, without which no byte range can be given. A
    // linearized output is not saved here, as its rewrite would move everything again.
    if (!bLinearized && !pOut->Save()) {
        BSE_TRACE("E", kSignerComponent, "Failed to write the output document.");
        return false;
    }
    if (!bPrepare)
        return bResult;
    if (bLinearized) {
        // Answers before a value exists: the rest is done by SignLinearizedOutput, which the
        // caller must call after closing the output. An earlier failure travels along in bResult.
        m_pLinearized.reset(
            new SLinearizedSignature{pSettings, fieldName, nReserved, bSign, bResult, texts, password});
        return bResult;
    }

    // Byte range and value.
    if (!pFile->UpdateByteRange(pRange.Get())) {
        BSE_TRACE("E", kSignerComponent, "Failed to update byte range.");
        return false;
    }
    // The array lies inside the signed bytes, so it must have its final numbers before the value
    // is computed. The numbers are read back and left in the settings, where a later run can find
    // the placeholder.
    std::vector<int64_t> range(4, 0);
    for (int i = 0; i < 4; ++i) {
        CObjectPtr pValue = (*pRange)[i];
        range[static_cast<size_t>(i)] = pValue.IsNull() ? 0 : pValue->GetIntegerValue();
    }
    s.m_byteRange = range;
    if (!bSign)
        return bResult;

    IByteStream* pOutput = pFile->GetOutputStream();
    std::vector<unsigned char> value;
    if (!ComputeValue(request, pOutput, range, value, bResult))
        return false;
    if (!CheckCreatedLength(value, nReserved))
        return false;
    // The value is written into the gap and read back from the stream; only then does it count as
    // the signature and go into the settings.
    pContents->GetStringValue() = CString(value.data(), static_cast<int>(value.size()));
    if (!pFile->UpdateSignatureContents(pContents.Get()) || !VerifyWrittenValue(pOutput, range, value)) {
        BSE_TRACE("E", kSignerComponent, "Failed to write the signature value.");
        BSE::ReportError(m_pErrorContext, new CError(MSG::kSignatureCreationError));
        return false;
    }
    s.m_value = value;
    return CheckFirstTable(pFile->IsSplitOriginalTable()) && bResult;
}

// A created value fits the reserved size.
bool CSigner::CheckCreatedLength(const std::vector<unsigned char>& value, int64_t nReserved) {
    // An empty value, which ComputeValue leaves when the handler gave no usable data, has its own
    // error. A value longer than the reserved size would run over the closing bracket into signed
    // bytes.
    const uint64_t nLength = value.size();
    if (nLength == 0) {
        BSE::ReportError(m_pErrorContext, new CError(MSG::kSignatureLengthIsZero));
        return false;
    }
    if (nLength > static_cast<uint64_t>(nReserved)) {
        BSE_TRACE("E", kSignerComponent, "Signature creation returns a length of %llu which should not exceed %lld.",
                  static_cast<unsigned long long>(nLength), static_cast<long long>(nReserved));
        auto* pError = new CError(MSG::kSignatureCreationReturnsALengthOf);
        pError->GetProperties().Add("l1", static_cast<size_t>(nLength));
        pError->GetProperties().Add("l2", static_cast<size_t>(nReserved));
        BSE::ReportError(m_pErrorContext, pError);
        return false;
    }
    return true;
}

// A signed document whose first cross-reference table has several subsections.
bool CSigner::CheckFirstTable(bool bSplitTable) {
    if (!bSplitTable)
        return true;
    // Reached after the value is written: the answer false reports the state of the table and
    // undoes nothing.
    BSE::ReportError(m_pErrorContext, new CError(MSG::kInitialCrossReferenceTableOfA));
    return false;
}

// Has the handler sign the two ranges of the stream and takes its value (the handler's buffer
// freed). False when the run must end; codes 4, 5 and 8 only make bResult false.
bool CSigner::ComputeValue(TPdfSignatureRequest& request, IByteStream* pStream, const std::vector<int64_t>& range,
                           std::vector<unsigned char>& value, bool& bResult) {
    SDataSourceContext context;
    // The handler reads through this buffered view of the stream. It is let go right after the
    // call, before the value is written to the stream beneath it.
    context.pStream = new BSE::CBufferedInputStream(pStream, false, 8192);
    for (int i = 0; i < 4; ++i)
        context.range[i] = range[static_cast<size_t>(i)];
    TPdfSignatureDataSource source{&SourceLength, &SourceRead, &context};
    BSE::CObjectPtr<CDSS> pReadOnly(new CDSS(GetInput(), false));
    m_session.nErrorCode = 0;
    m_session.szMessage[0] = 0;
    const int nCode = SIGNER_GUARDED("pfCreateSignature", kThrown,
                                     SignaturePluginFunctions.pfCreateSignature(&request, &source, pReadOnly.Get()));
    context.pStream = nullptr;
    m_session.szMessage[255] = 0;
    if (nCode == kThrown)
        return false;
    bool bGoOn = true;
    if (nCode != 0) {
        BSE_TRACE("E", kSignerComponent, "pfCreateSignature() returned error %d: %s", nCode,
                  ToUtf8(m_session.szMessage).c_str());
        ReportHandlerError(0x8A130100u | (static_cast<uint32_t>(nCode) & 0xFF));
        bResult = false;
        bGoOn = nCode == 4 || nCode == 5 || nCode == 8;
    }
    // Data of 2^27 bytes or more, or none, leaves the value empty, and the length check of the
    // caller then reports it as length zero.
    if (bGoOn && request.pData != nullptr && request.nDataLength > 0 && request.nDataLength < (uint64_t(1) << 27))
        value.assign(request.pData, request.pData + request.nDataLength);
    // The value has been copied, so the handler's buffer can be given back, after an error code
    // too. The comma expression supplies the int that Guarded needs, as pfFreeBuffer itself
    // returns nothing.
    SIGNER_GUARDED("pfFreeBuffer", 0, (SignaturePluginFunctions.pfFreeBuffer(&request), 0));
    return bGoOn;
}

// Reads the placeholder back: "<", the value's digits, zero digits up to the reserved size, ">".
bool CSigner::VerifyWrittenValue(IByteStream* pStream, const std::vector<int64_t>& range,
                                 const std::vector<unsigned char>& value) {
    if (BSE::IsNull(pStream) || range.size() != 4)
        return false;
    // With {0, 1000, 1010, 500} the gap is 10 characters: two brackets and the digits of 4 bytes.
    // The value AB 0F must then stand as AB0F0000 between the brackets.
    const int64_t nStart = range[0] + range[1];
    const int64_t nGap = range[2] - nStart;
    if (nGap < 2 || static_cast<int64_t>(value.size()) > (nGap - 2) / 2)
        return false;
    std::vector<unsigned char> written(static_cast<size_t>(nGap));
    const int64_t nPosition = pStream->Tell();
    const bool bRead = pStream->Seek(nStart) && pStream->ReadAll(written.data(), written.size()) == written.size();
    pStream->Seek(nPosition);
    if (!bRead || written.front() != '<' || written.back() != '>')
        return false;
    static const char kHex[] = "0123456789ABCDEF";
    for (int64_t i = 0; i < (nGap - 2) / 2; ++i) {
        const unsigned char b = i < static_cast<int64_t>(value.size()) ? value[static_cast<size_t>(i)] : 0;
        const unsigned char h = written[static_cast<size_t>(1 + 2 * i)], l = written[static_cast<size_t>(2 + 2 * i)];
        if (std::toupper(h) != kHex[b >> 4] || std::toupper(l) != kHex[b & 15])
            return false;
    }
    return true;
}

// The sign-only path: a value into the placeholder of a field whose file is already written.
bool CSigner::SignOnly(CSignatureSettings& s, const CObjectPtr& pWidget) {
    CObjectPtr pSig = pWidget["V"];
    CObjectPtr pArray = pSig.IsNull() ? CObjectPtr() : pSig["ByteRange"];
    if (pArray.IsNull() || !pArray->IsArray() || pArray->GetSize() != 4)
        return true;
    std::vector<int64_t> range(4, 0);
    for (int i = 0; i < 4; ++i) {
        CObjectPtr p = pArray[i];
        if (p.IsNull() || !p->IsInteger())
            return ReportBadPlaceholder();
        range[static_cast<size_t>(i)] = p->GetIntegerValue();
    }
    CFileImpl* pFile = GetOutputFile();
    // With an open output stream the placeholder is filled there; otherwise the file's input
    // stream is the one that is read and written.
    IByteStream* pStream = pFile->GetOutputStream() != nullptr ? pFile->GetOutputStream() : pFile->GetInputStream();
    if (BSE::IsNull(pStream))
        return false;
    // The placeholder must be where the byte range says, inside the file.
    const int64_t nFileLength = pStream->GetLength();
    // For a file of 9502 bytes {0, 1000, 9002, 500} passes: the gap is 8002, even because it is
    // two brackets and whole digit pairs, and 9002 + 500 is the file length. A file to which
    // something was appended after preparing fails the length test.
    const int64_t nStart = range[0] + range[1];
    const int64_t nGap = range[2] - nStart;
    if (range[0] != 0 || range[1] <= 0 || range[3] < 0 || nGap < 4 || nGap % 2 != 0 ||
        range[2] + range[3] != nFileLength || nGap > (int64_t(1) << 27))
        return ReportBadPlaceholder();
    {
        std::vector<unsigned char> gap(static_cast<size_t>(nGap));
        if (!pStream->Seek(nStart) || pStream->ReadAll(gap.data(), gap.size()) != gap.size())
            return ReportBadPlaceholder();
        if (gap.front() != '<' || gap.back() != '>')
            return ReportBadPlaceholder();
        // Digits other than 0 mean that a value is already there, and it is not overwritten.
        for (size_t i = 1; i + 1 < gap.size(); ++i)
            if (gap[i] != '0')
                return ReportBadPlaceholder();
    }
    std::vector<unsigned char> value = s.m_value;
    // Half the gap less one for the two brackets: 8002 / 2 - 1 = 4000 bytes.
    int64_t nRoom = nGap / 2 - 1;
    // A value already in the settings is written without the handler. Otherwise the size call
    // comes first here too; its size is not used, as the gap is fixed, but an error code ends the
    // run.
    if (value.empty()) {
        TPdfSignatureRequest request;
        SRequestTexts texts;
        FillRequest(request, s, texts, false);
        m_session.nErrorCode = 0;
        m_session.szMessage[0] = 0;
        BSE::CObjectPtr<CDSS> pReadOnly(new CDSS(GetInput(), false));
        SIGNER_GUARDED("pfGetSignatureSize", int64_t(0),
                       SignaturePluginFunctions.pfGetSignatureSize(&request, pReadOnly.Get()));
        m_session.szMessage[255] = 0;
        if (m_session.nErrorCode != 0) {
            ReportHandlerError(0x8A130100u | (static_cast<uint32_t>(m_session.nErrorCode) & 0xFF));
            return false;
        }
        bool bResult = true;
        if (!ComputeValue(request, pStream, range, value, bResult))
            return false;
        return WritePlaceholderValue(pStream, range, nRoom, value) && CheckFirstTable(pFile->IsSplitOriginalTable()) &&
               bResult;
    }
    // The settings may name a smaller placeholder than the file does; the smaller room counts.
    if (s.m_byteRange.size() == 4)
        nRoom = std::min(nRoom, (s.m_byteRange[2] - s.m_byteRange[1]) / 2 - 1);
    return WritePlaceholderValue(pStream, range, nRoom, value) && CheckFirstTable(pFile->IsSplitOriginalTable());
}

bool CSigner::ReportBadPlaceholder() {
    BSE_TRACE("E", kSignerComponent, "The signature placeholder does not match its byte range.");
    BSE::ReportError(m_pErrorContext, new CError(MSG::kSignatureDoesNotFitIntoIts));
    return false;
}

bool CSigner::WritePlaceholderValue(IByteStream* pStream, const std::vector<int64_t>& range, int64_t nRoom,
                                    const std::vector<unsigned char>& value) {
    if (value.empty() || static_cast<int64_t>(value.size()) > nRoom) {
        BSE_TRACE("E", kSignerComponent, "Signature length is %d but should not exceed %d.",
                  static_cast<int>(value.size()), static_cast<int>(nRoom));
        auto* pError = new CError(value.empty() ? MSG::kSignatureLengthIsZero : MSG::kSignatureCreationReturnsALengthOf);
        if (!value.empty()) {
            pError->GetProperties().Add("l1", value.size());
            pError->GetProperties().Add("l2", static_cast<size_t>(nRoom));
        }
        BSE::ReportError(m_pErrorContext, pError);
        return false;
    }
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(static_cast<size_t>(2 * (range[2] - range[1])));
    text += '<';
    // Fills the whole gap, the value first and zeros after it, so no digit of earlier content
    // remains. The count uses range[1] as the start of the gap, which needs range[0] to be 0;
    // SignOnly tests this and SignLinearizedOutput sets it.
    for (int64_t i = 0; i < (range[2] - range[1]) / 2 - 1; ++i) {
        const unsigned char b = i < static_cast<int64_t>(value.size()) ? value[static_cast<size_t>(i)] : 0;
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    text += '>';
    if (!pStream->Seek(range[0] + range[1]))
        return false;
    // The buffered writer is flushed and released before the check, so that the bytes read back
    // come from the stream and nothing is still waiting in the buffer.
    BSE::CObjectPtr<BSE::CBufferedOutputStream> pWriter(new BSE::CBufferedOutputStream(pStream));
    const bool bWritten = pWriter->WriteAll(reinterpret_cast<const unsigned char*>(text.data()), text.size()) &&
                          pWriter->Flush();
    pWriter = nullptr;
    return bWritten && VerifyWrittenValue(pStream, range, value);
}

// The linearized rewrite ---------------------------------------------------------------------

namespace {

// Where a signature dictionary's placeholders lie in the file: from "[" to past "]" of its
// /ByteRange array and from "<" to past ">" of its /Contents string.
struct SPlaceholderPlaces {
    int64_t nRangeStart = -1, nRangeEnd = -1, nContentsStart = -1, nContentsEnd = -1;
};

// Consumes the value whose first token is the current one: an array or dictionary whole, an
// integer with the "G R" that makes it a reference. False for a token that ends the object.
bool SkipValue(CScanner& scanner) {
    // For [1 [2 3]] the depth goes 1, 1, 2, 2, 2, 1, 0 and the loop ends on the last bracket. A
    // simple token leaves it at 0 and ends the loop at once. Below 0 a bracket closes something
    // that was not opened here.
    for (int nDepth = 0;;) {
        const int k = scanner.m_nKind;
        if (k == eTokArrayBegin || k == eTokDictBegin)
            ++nDepth;
        else if (k == eTokArrayEnd || k == eTokDictEnd)
            --nDepth;
        else if (k == eTokEnd || k == eTokInvalid || k == eTokObj || k == eTokEndObj || k == eTokStream)
            return false;
        if (nDepth < 0)
            return false;
        if (nDepth == 0)
            break;
        if (!scanner.NextToken())
            return false;
    }
    if (scanner.m_nKind == eTokInteger) {
        // After an integer two more tokens are read on trial. For 12 0 R they belong to the value;
        // for 12 followed by the next key the scanner goes back to where it stood.
        CScannerState state;
        scanner.SaveState(state);
        if (scanner.NextToken() && scanner.m_nKind == eTokInteger && scanner.NextToken() && scanner.m_nKind == eTokR)
            return true;
        scanner.RestoreState(state);
    }
    return true;
}

// Reads the tokens of the object written at the position ("n g obj <<" ... ">>") for the
// places of its /ByteRange array of four integers and its /Contents string.
bool FindPlaceholders(IByteStream* pStream, int64_t nPosition, int nObjNumber, SPlaceholderPlaces& places) {
    BSE::CObjectPtr<BSE::CBufferedInputStream> pInput(new BSE::CBufferedInputStream(pStream, false, 8192));
    CScanner scanner(pInput.Get(), nullptr, 0);
    scanner.m_bRecordPosition = true;
    if (!scanner.Seek(nPosition))
        return false;
    const int kHead[] = {eTokInteger, eTokInteger, eTokObj, eTokDictBegin};
    // The position must lead to this very object: another object number or a different beginning
    // ends the search before any place is recorded.
    for (int i = 0; i < 4; ++i)
        if (!scanner.NextToken() || scanner.m_nKind != kHead[i] || (i == 0 && scanner.m_nIntValue != nObjNumber))
            return false;
    for (;;) {
        if (!scanner.NextToken())
            return false;
        if (scanner.m_nKind == eTokDictEnd)
            break;
        if (scanner.m_nKind != eTokName)
            return false;
        const std::string key(scanner.GetText(), scanner.m_nTextLength);
        if (!scanner.NextToken())
            return false;
        // A /Contents that is another kind of token, a reference for instance, is skipped like the
        // value of a different key. Its place then stays -1, and the function answers false at the
        // end.
        if (key == "ByteRange" && scanner.m_nKind == eTokArrayBegin) {
            places.nRangeStart = scanner.m_nTokenStart;
            int nValues = 0;
            while (scanner.NextToken() && scanner.m_nKind == eTokInteger)
                ++nValues;
            if (scanner.m_nKind != eTokArrayEnd || nValues != 4)
                return false;
            places.nRangeEnd = scanner.Tell();
        } else if (key == "Contents" && scanner.m_nKind == eTokString) {
            places.nContentsStart = scanner.m_nTokenStart;
            places.nContentsEnd = scanner.Tell();
        } else if (!SkipValue(scanner)) {
            return false;
        }
    }
    return places.nRangeStart >= 0 && places.nContentsStart >= 0;
}

// The bytes from the position are "<", 2n zero digits and ">".
bool IsEmptyPlaceholder(IByteStream* pStream, int64_t nPosition, int64_t nBytes) {
    std::vector<unsigned char> data(static_cast<size_t>(2 * nBytes + 2));
    if (!pStream->Seek(nPosition) || pStream->ReadAll(data.data(), data.size()) != data.size())
        return false;
    return data.front() == '<' && data.back() == '>' &&
           std::all_of(data.begin() + 1, data.end() - 1, [](unsigned char c) { return c == '0'; });
}

// The signature dictionary of the top-level field of the AcroForm named so.
CObjectPtr FindSignatureOfField(CObject* pRoot, const std::u16string& fieldName) {
    // The field is searched by its name, as the pending record keeps no object number; the number
    // in the rewritten file is taken from what is found here.
    CObjectPtr pAcroForm = pRoot == nullptr ? CObjectPtr() : (*pRoot)["AcroForm"];
    CObjectPtr pFields = pAcroForm.IsNull() ? CObjectPtr() : pAcroForm["Fields"];
    if (pFields.IsNull() || !pFields->IsArray())
        return CObjectPtr();
    for (int i = 0; i < pFields->GetSize(); ++i) {
        CObjectPtr pField = pFields[i];
        if (!pField.IsNull() && pField->IsDictionary() && FieldText(pField.Get()) == fieldName)
            return pField["V"];
    }
    return CObjectPtr();
}

} // namespace

std::string GetStreamDataPath(IByteStream* pStream) {
    // Until it is committed, such a stream has its data in a temporary file, so the target path
    // would not lead to what was just written. A stream that is no file gives an empty path, and
    // SignLinearizedOutput then works on the stream itself.
    if (auto* pOutput = dynamic_cast<BSE::COutputFileStream*>(pStream)) {
        if (!pOutput->IsCommitted() && *pOutput->GetTemporaryPath() != 0)
            return pOutput->GetTemporaryPath();
        return pOutput->GetTargetPath();
    }
    if (pStream != nullptr && pStream->IsFile() && pStream->GetFileName() != nullptr)
        return pStream->GetFileName();
    return std::string();
}

void CSigner::DiscardLinearizedSignature() { m_pLinearized.reset(); }

bool CSigner::SignLinearizedOutput(IByteStream* pStream) {
    // Moved out of the member, so the pending signature is used up on every path and a second call
    // answers false.
    const std::unique_ptr<SLinearizedSignature> pPending(std::move(m_pLinearized));
    if (!pPending || pPending->pSettings == nullptr || BSE::IsNull(pStream))
        return false;
    CSignatureSettings& s = *pPending->pSettings;
    const int64_t nReserved = pPending->nReserved;

    // The rewrite opened again: the named file its data is in, for reading and writing.
    const std::string path = GetStreamDataPath(pStream);
    BSE::CObjectPtr<IByteStream> pData(pStream);
    if (!path.empty())
        pData = new BSE::CFileStream(path.c_str(), BSE::CFileStream::eReadWrite, m_pErrorContext);
    int nObjNumber = 0;
    int64_t nPosition = 0;
    bool bSplitTable = false;
    {
        // This file object serves only to look up the signature and is closed before the first
        // write; what follows works on raw positions in the stream.
        std::unique_ptr<CFileImpl> pFile(new CFileImpl());
        const std::string password(reinterpret_cast<const char*>(pPending->password.GetData()),
                                   static_cast<size_t>(pPending->password.GetLength()));
        if (!pData->IsValid() || !pFile->Open(pData.Get(), false) ||
            (pFile->IsEncrypted() && !pFile->Authenticate(password.c_str()))) {
            BSE_TRACE("E", kSignerComponent, "Failed to open linearized file");
            pFile->Close();
            return false;
        }
        {
            CObjectPtr pSig = FindSignatureOfField(pFile->GetRoot().Get(), pPending->fieldName);
            if (!pSig.IsNull() && pSig->IsIndirect() && pSig->IsDictionary()) {
                nObjNumber = pSig->GetObjNumber();
                // Entry positions count from the header, which need not be at the start of the
                // file; the scanner needs the position in the stream.
                nPosition = pFile->GetEntryPosition(nObjNumber) + pFile->GetHeaderOffset();
            }
        }
        bSplitTable = pFile->IsSplitOriginalTable();
        pFile->Close();
    }
    SPlaceholderPlaces places;
    if (nObjNumber <= 0 || nPosition <= 0 || !FindPlaceholders(pData.Get(), nPosition, nObjNumber, places)) {
        BSE_TRACE("E", kSignerComponent, "Unable to find signature object in linearized file.");
        return false;
    }
    // The rewrite must have kept the contents placeholder as it was written.
    if (places.nContentsEnd - places.nContentsStart != 2 * nReserved + 2 ||
        !IsEmptyPlaceholder(pData.Get(), places.nContentsStart, nReserved))
        return ReportBadPlaceholder();

    // The byte range, written over the array with the spaces it leaves.
    const int64_t nLength = pData->GetLength();
    // With /Contents from 5000 to 13002 in a file of 20000 bytes this gives {0, 5000, 13002,
    // 6998}.
    const std::vector<int64_t> range = {0, places.nContentsStart, places.nContentsEnd, nLength - places.nContentsEnd};
    std::string text = "[0 " + std::to_string(range[1]) + " " + std::to_string(range[2]) + " " +
                       std::to_string(range[3]) + "]";
    const size_t nRoom = static_cast<size_t>(places.nRangeEnd - places.nRangeStart);
    // The text must fit into the old array and is padded to the same length. Any other length
    // would shift the bytes behind it, and the offsets recorded in the file would no longer be
    // right.
    bool bRange = range[3] >= 0 && text.size() <= nRoom;
    if (bRange) {
        text.resize(nRoom, ' ');
        std::string written(nRoom, '\0');
        bRange = pData->Seek(places.nRangeStart) &&
                 pData->WriteAll(reinterpret_cast<const unsigned char*>(text.data()), text.size()) &&
                 pData->Seek(places.nRangeStart) &&
                 pData->ReadAll(reinterpret_cast<unsigned char*>(&written[0]), nRoom) == nRoom && written == text;
    }
    if (!bRange) {
        BSE_TRACE("E", kSignerComponent, "Failed to update byte range.");
        return false;
    }
    s.m_byteRange = range;
    bool bResult = pPending->bResult;
    if (!pPending->bSign)
        return bResult;

    // The value over the rewrite's ranges, with the texts the size computation left.
    TPdfSignatureRequest request;
    SRequestTexts texts;
    // Starts from the settings and then takes the texts kept from preparing, so the handler signs
    // under the names already written in the dictionary. The pointers are set after the strings,
    // since assigning can move a string's buffer.
    FillRequest(request, s, texts, true);
    texts.filter = pPending->texts.filter;
    texts.subFilter = pPending->texts.subFilter;
    texts.tsUrl = pPending->texts.tsUrl;
    request.szFilter = texts.filter.empty() ? nullptr : texts.filter.c_str();
    request.szSubFilter = texts.subFilter.empty() ? nullptr : texts.subFilter.c_str();
    request.szTimeStampURL = texts.tsUrl.empty() ? nullptr : U16(texts.tsUrl);
    std::vector<unsigned char> value;
    if (!ComputeValue(request, pData.Get(), range, value, bResult) || !CheckCreatedLength(value, nReserved))
        return false;
    if (!WritePlaceholderValue(pData.Get(), range, nReserved, value)) {
        BSE_TRACE("E", kSignerComponent, "Failed to write the signature value.");
        BSE::ReportError(m_pErrorContext, new CError(MSG::kSignatureCreationError));
        return false;
    }
    s.m_value = value;
    return CheckFirstTable(bSplitTable) && bResult;
}

} // namespace PDF

// Existing signatures: validation, verified time, validation information ----------------------

namespace PDF {

namespace {

// The warning codes of the handler that have a text of their own: a signature with one of them
// is valid with a warning. Every other code is an error.
bool IsValidationWarning(int nCode) { return (nCode >= 5 && nCode <= 8) || (nCode >= 10 && nCode <= 12); }

// Validation information: codes 5 to 10 are warnings, the others errors.
bool IsAddValidationWarning(int nCode) { return nCode >= 5 && nCode < 11; }

// The settings' date as a PDF date text into the request's 20 units (a zone that does not fit
// is cut after its hours).
void SetRequestDate(TPdfSignatureRequest& r, const BSE::CDate& date) {
    // The text has the form D:YYYYMMDDHHmmSS+01'00'. Cut at the apostrophe it has 19 units, which
    // with the final zero fills szDate exactly. An unset date leaves it empty.
    r.szDate[0] = 0;
    unsigned short text[48];
    if (!date.IsSet() || !date.Format(text, 48, 3))
        return;
    size_t i = 0;
    for (; i + 1 < 20 && text[i] != 0 && text[i] != u'\''; ++i)
        r.szDate[i] = text[i];
    r.szDate[i] = 0;
}

std::u16string RequestText(const unsigned short* sz) {
    return sz == nullptr ? std::u16string() : std::u16string(reinterpret_cast<const char16_t*>(sz));
}

} // namespace

// The checks both ValidateSignature and GetVerifiedTime make of the input's field (all but the
// stored value, which each checks at its own place).
bool CSigner::CheckExistingSignature(const CSignatureSettings& s, const char* szCaller) {
    CFileImpl* pFile = GetInput() != nullptr ? GetInput()->GetFile() : nullptr;
    CObjectPtr pField = pFile != nullptr && s.m_nObjNumber > 0 ? pFile->GetObject(s.m_nObjNumber, 0) : CObjectPtr();
    uint32_t nCode = 0;
    if (pField.IsNull() || !pField->IsDictionary()) {
        BSE_TRACE("E", kSignerComponent, "%s() Signature filed object %d not found.", szCaller, s.m_nObjNumber);
        nCode = MSG::kProgramFailureOccurred_8A1302FF;
    } else if (CObjectPtr pV = pField["V"]; pV.IsNull() || !pV->IsDictionary()) {
        BSE_TRACE("E", kSignerComponent, "%s() Signature is not signed.", szCaller);
        nCode = MSG::kProgramFailureOccurred_8A1302FF;
    } else if (pV["Contents"].IsNull()) {
        BSE_TRACE("E", kSignerComponent, "%s() Contents is missing.", szCaller);
        nCode = MSG::kMalformedCryptographicMessageSyntaxCMS;
    } else if (s.m_nType != CSignatureSettings::eSignature && s.m_nType != CSignatureSettings::eDocMDP &&
               s.m_nType != CSignatureSettings::eDocTimeStamp) {
        BSE_TRACE("E", kSignerComponent, "%s() invalid signature type %d.", szCaller, s.m_nType);
        nCode = MSG::kUnsupportedAlgorithmFound_8A1302FE;
    }
    if (nCode == 0)
        return true;
    ReportPlainError(nCode);
    return false;
}

bool CSigner::CheckStoredValue(const CSignatureSettings& s, const char* szCaller) {
    if (!s.m_value.empty())
        return true;
    BSE_TRACE("E", kSignerComponent, "%s() Contents is empty.", szCaller);
    ReportPlainError(MSG::kMalformedCryptographicMessageSyntaxCMS);
    return false;
}

void CSigner::ReportPlainError(uint32_t nCode) {
    if (m_pErrorContext != nullptr)
        BSE::ReportError(m_pErrorContext, new BSE::CError(nCode));
    else
        BSE_TRACE("I", "BSE Reporting", "Error 0x%08X not reported.", nCode);
}

// A handler's answer about an existing signature: an error (false) or a warning (true).
bool CSigner::ReportExistingSignatureCode(const char* szCall, int nCode, bool bWarning) {
    // Code 7 as a warning becomes 0x0A138207, code 3 as an error 0x8A130203. A warning is reported
    // but answers true, so the caller goes on as after success.
    BSE_TRACE("E", kSignerComponent, "%s() returned error %d: %s", szCall, nCode, ToUtf8(m_session.szMessage).c_str());
    const uint32_t nLow = static_cast<uint32_t>(nCode) & 0xFF;
    ReportHandlerError(bWarning ? 0x0A138200u | nLow : 0x8A130200u | nLow);
    return bWarning;
}

bool CSigner::ValidateSignature(CSignatureSettings* pSettings) {
    if (pSettings == nullptr)
        return false;
    CSignatureSettings& s = *pSettings;
    struct SClear {
        CSessionPropertyMap& map;
        ~SClear() { map.Clear(); }
    } clear{m_properties};
    if (!CheckExistingSignature(s, "ValidateSignature"))
        return false;
    IByteStream* pFileStream = GetInput()->GetFile()->GetInputStream();
    if (pFileStream == nullptr)
        return false;
    SDataSourceContext context;
    context.pStream = new BSE::CBufferedInputStream(pFileStream, false, 8192);
    // The ranges are kept inside the file, so that a hostile range asks for no more bytes than
    // the file has (such a signature does not verify anyway).
    const int64_t nFileLength = std::max<int64_t>(0, pFileStream->GetLength());
    // Missing entries become 0. For a file of 1000 bytes {0, 400, 900, 300} becomes {0, 400, 900,
    // 100}, since a count is cut to what is left behind its start.
    for (size_t i = 0; i < 4; i += 2) {
        const int64_t nStart = i < s.m_byteRange.size() ? std::clamp<int64_t>(s.m_byteRange[i], 0, nFileLength) : 0;
        const int64_t nCount = i + 1 < s.m_byteRange.size() ? s.m_byteRange[i + 1] : 0;
        context.range[i] = nStart;
        context.range[i + 1] = std::clamp<int64_t>(nCount, 0, nFileLength - nStart);
    }
    if (!CheckStoredValue(s, "ValidateSignature"))
        return false;
    context.pStream->Seek(0);
    if (!m_pDSS)
        m_pDSS = new CDSS(GetInput(), true);
    TPdfSignatureRequest request;
    SRequestTexts texts;
    FillRequest(request, s, texts, true);
    SetRequestDate(request, s.m_signingTime);
    request.pData = s.m_value.data();
    request.nDataLength = s.m_value.size();
    if (!ApplySessionRule(s))
        return false;
    TPdfSignatureDataSource source{&SourceLength, &SourceRead, &context};
    BSE::CObjectPtr<CDSS> pReadOnly(new CDSS(GetInput(), false));
    m_session.nErrorCode = 0;
    m_session.szMessage[0] = 0;
    const int nCode = SIGNER_GUARDED("pfValidateSignature", kThrown,
                                     SignaturePluginFunctions.pfValidateSignature(&request, &source, pReadOnly.Get()));
    context.pStream = nullptr;
    m_session.szMessage[255] = 0;
    if (nCode == kThrown)
        return false;
    // An unchanged pointer means that the handler left the entry alone. Comparing pointers also
    // avoids assigning a string from its own buffer.
    if (request.szName != nullptr && request.szName != U16(s.m_name))
        s.m_name = RequestText(request.szName);
    if (request.szEMail != nullptr && request.szEMail != U16(s.m_email))
        s.m_email = RequestText(request.szEMail);
    if (request.szIssuer != nullptr && request.szIssuer != U16(s.m_issuer))
        s.m_issuer = RequestText(request.szIssuer);
    request.szDate[19] = 0;
    if (request.szDate[0] != 0) {
        BSE::CDate date;
        if (date.Parse(request.szDate, 3))
            s.m_signingTime = date;
    }
    if (request.szTimeStampSigner != nullptr && request.szTimeStampSigner != U16(s.m_timeStampSigner))
        s.m_timeStampSigner = RequestText(request.szTimeStampSigner);
    // Taken over on success, warning and error alike; a handler that fills nothing in leaves the
    // signer's fingerprint as it was sent and the time-stamp's as zeros.
    s.m_signerFingerprint.assign(request.signerFingerprint, request.signerFingerprint + 20);
    s.m_timeStampFingerprint.assign(request.timeStampFingerprint, request.timeStampFingerprint + 20);
    if (nCode == 0)
        return true;
    return ReportExistingSignatureCode("pfValidateSignature", nCode, IsValidationWarning(nCode));
}

bool CSigner::GetVerifiedTime(CSignatureSettings* pSettings, BSE::CDate& date) {
    // Uses the session at hand and creates none, unlike ValidateSignature. An error code of the
    // handler further down gives false without a report.
    if (m_session.pSession == nullptr) {
        BSE_TRACE("E", kSignerComponent, "GetPOEDate(): No session available.");
        return false;
    }
    if (pSettings == nullptr)
        return false;
    CSignatureSettings& s = *pSettings;
    if (!CheckExistingSignature(s, "GetVerifiedTime") || !CheckStoredValue(s, "GetVerifiedTime"))
        return false;
    TPdfSignatureRequest request;
    std::memset(&request, 0, sizeof request);
    request.nSize = sizeof request;
    request.szFilter = s.m_filter.size() >= 2 ? s.m_filter.c_str() : nullptr;
    request.szSubFilter = s.m_subFilter.size() >= 2 ? s.m_subFilter.c_str() : nullptr;
    request.pSession = &m_session;
    request.pData = s.m_value.data();
    request.nDataLength = s.m_value.size();
    request.nDocumentTimeStamp = s.m_nType == CSignatureSettings::eDocTimeStamp ? 1 : 0;
    const int nCode = SIGNER_GUARDED("pfGetPOEDate", kThrown, SignaturePluginFunctions.pfGetPOEDate(&request));
    request.szDate[19] = 0;
    if (nCode != 0 || request.szDate[0] == 0)
        return false;
    return date.Parse(request.szDate, 3);
}

// The index of the input's revision that the signature covers (read with the field).
int CSigner::GetRevisionIndex(const CSignatureSettings& s) const {
    CFileImpl* pFile = GetInput() != nullptr ? GetInput()->GetFile() : nullptr;
    const int n = pFile != nullptr ? pFile->GetRevisionCount() : 0;
    if (n <= 0)
        return 0;
    return s.m_nRevision >= 0 && s.m_nRevision < n ? static_cast<int>(s.m_nRevision) : n - 1;
}

bool CSigner::GetRevisionVerifiedTime(int nRevision, BSE::CDate& date) {
    if (SignaturePluginFunctions.pfGetPOEDate == nullptr || GetInput() == nullptr || GetInput()->GetFile() == nullptr)
        return false;
    const int nCount = GetInput()->GetFile()->GetRevisionCount();
    if (nRevision < 0 || nRevision >= nCount)
        return false;
    // The times of all revisions are worked out together on first use and kept. The vector is
    // filled even when no signature yields a time, so the handler is not asked again until Reset
    // empties it.
    if (m_verifiedTimes.empty()) {
        m_verifiedTimes.assign(static_cast<size_t>(nCount), BSE::CDate());
        for (int i = 0, n = GetInputFieldCount(); i < n; ++i) {
            std::unique_ptr<CSignatureSettings> p(GetInputFieldSettings(i));
            if (!p || !p->m_bSigned)
                continue;
            BSE::CDate time;
            if (GetVerifiedTime(p.get(), time))
                m_verifiedTimes[static_cast<size_t>(GetRevisionIndex(*p))] = time;
        }
        // Runs from the second newest revision to the oldest. A revision without a time takes that
        // of the next newer one, because content covered by a later signature existed by then.
        // Unset, T1, unset, T3 becomes T1, T1, T3, T3; a newest revision without a time stays
        // unset.
        for (size_t i = m_verifiedTimes.size() - 1; i-- > 0;)
            if (!m_verifiedTimes[i].IsSet())
                m_verifiedTimes[i] = m_verifiedTimes[i + 1];
    }
    date = m_verifiedTimes[static_cast<size_t>(nRevision)];
    return date.IsSet();
}

bool CSigner::AddValidationInformation(CSignatureSettings* pSettings) {
    struct SClear {
        CSessionPropertyMap& map;
        ~SClear() { map.Clear(); }
    } clear{m_properties};
    if (pSettings == nullptr) {
        ReportPlainError(MSG::kMalformedCryptographicMessageSyntaxCMS);
        return false;
    }
    CSignatureSettings& s = *pSettings;
    CFileImpl* pFile = GetInput() != nullptr ? GetInput()->GetFile() : nullptr;
    CObjectPtr pField = pFile != nullptr && s.m_nObjNumber > 0 ? pFile->GetObject(s.m_nObjNumber, 0) : CObjectPtr();
    CObjectPtr pV = pField.IsNull() || !pField->IsDictionary() ? CObjectPtr() : pField["V"];
    if (pV.IsNull() || !pV->IsDictionary() || pV["Contents"].IsNull()) {
        ReportPlainError(MSG::kMalformedCryptographicMessageSyntaxCMS);
        return false;
    }
    if (s.m_nType != CSignatureSettings::eSignature && s.m_nType != CSignatureSettings::eDocMDP &&
        s.m_nType != CSignatureSettings::eDocTimeStamp) {
        ReportPlainError(MSG::kUnsupportedAlgorithmFound_8A1302FE);
        return false;
    }
    if (s.m_value.empty()) {
        ReportPlainError(MSG::kMalformedCryptographicMessageSyntaxCMS);
        return false;
    }
    // What the handler adds is collected in m_pDSS and not yet in a file; WriteSecurityStore
    // writes the new entries during the signing run. The store is shared, so the additions for
    // several signatures come together.
    if (!m_pDSS)
        m_pDSS = new CDSS(GetInput(), true);
    if (!ApplySessionRule(s))
        return false;
    TPdfSignatureRequest request;
    SRequestTexts texts;
    FillRequest(request, s, texts, false);
    request.szEMail = nullptr;
    std::memset(request.signerFingerprint, 0, sizeof request.signerFingerprint);
    request.pData = s.m_value.data();
    request.nDataLength = s.m_value.size();
    BSE::CDate verified;
    // Asks for the revision after the one signed, because a time verified there shows that this
    // signature existed by then. A signature in revision 1 asks for revision 2. For the newest
    // revision the index is out of range, so no date is sent.
    if (GetRevisionVerifiedTime(GetRevisionIndex(s) + 1, verified))
        SetRequestDate(request, verified);
    m_session.nErrorCode = 0;
    m_session.szMessage[0] = 0;
    const int nCode = SIGNER_GUARDED("pfAddValidationInformation", kThrown,
                                     SignaturePluginFunctions.pfAddValidationInformation(&request, m_pDSS.Get()));
    m_session.szMessage[255] = 0;
    if (nCode == kThrown)
        return false;
    if (nCode == 0)
        return true;
    return ReportExistingSignatureCode("pfAddValidationInformation", nCode, IsAddValidationWarning(nCode));
}

bool CSigner::AddValidationInformationToAll() {
    if (GetInput() == nullptr)
        return true;
    // Goes from the last field to the first. Fields without a signature or without a value are
    // skipped; the first error ends the loop, while a warning counts as success and lets it go on.
    for (int i = GetInputFieldCount() - 1; i >= 0; --i) {
        std::unique_ptr<CSignatureSettings> p(GetInputFieldSettings(i));
        if (!p || !p->m_bSigned || p->m_value.empty())
            continue;
        if (!AddValidationInformation(p.get()))
            return false;
    }
    return true;
}

} // namespace PDF
