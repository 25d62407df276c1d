// The GlobalSign protocol: requests, responses, the identities' certificate store and key.
#include "signature/service/globalsign.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "base/date.h"
#include "base/random.h"
#include "base/text.h"
#include "base/trace.h"
#include "signature/asn1/message.h"
#include "signature/certificates/algorithms.h"
#include "signature/json/json.h"
#include "signature/revocation/ocsp.h"
#include "signature/revocation/revinfo.h"
#include "signature/service/session.h"
#include "signature/session/cms.h"
#include "streams/base64.h"
#include "streams/codecchars.h"
#include "streams/memorystream.h"
#include "streams/textstream.h"

namespace SIGSVR::GLOBALSIGN {

namespace {

// Speaks a JSON-over-HTTP signing service's protocol from the client side: SerializeRequest turns
// a CRequest into path, headers and body, and ParseResponse reads the reply. State from one reply
// feeds later requests: the login reply yields the bearer text that the other requests send, and
// the identity reply files a certificate in the store under its id and its identity text. Login
// therefore has to come first, then identity, then sign. SignHash and the store's FindIssuer build
// no HTTP of their own but send a CRequest through the session. A trust chain reply fills the same
// store with CA certificates and matches OCSP responses against them.
const char kGsComponent[] = "GlobalSign Protocol";
const char kSha256OID[] = "2.16.840.1.101.3.4.2.1";
const char kRsaEncryptionOID[] = "1.2.840.113549.1.1.1";
// Seconds a signing certificate must stay valid to be reused for another signature.
constexpr long long kIdentityMarginSeconds = 60;

// Asks for the needed size first, terminator included, then copies the text into a fixed buffer.
// The error stays owned by the caller, who must call this before deleting it.
std::string MessageOf(BSE::IError* pError) {
    unsigned short buffer[kMaxMessageUnits + 1] = {};
    const std::size_t need = pError->GetMessage(nullptr, 0);
    if (need <= kMaxMessageUnits + 1) {
        pError->GetMessage(buffer, kMaxMessageUnits + 1);
    } else {
        // The message is too long for the buffer, so it is fetched whole and its first
        // kMaxMessageUnits units are copied. The last unit of the buffer is still zero from its
        // initialisation and ends the cut text.
        BSE::CBasicString<unsigned short> all;
        all.SetLength(need - 1);
        pError->GetMessage(all.GetData(), need);
        std::memcpy(buffer, all.GetData(), kMaxMessageUnits * sizeof(unsigned short));
    }
    return ToUtf8(buffer).GetData();
}

// Appends the segments to the target's path (an empty path becomes "/"); a segment holding
// a slash is left out.
void SetTarget(BSE::CHttpRequest& httpRequest, std::initializer_list<const char*> segments) {
    BSE::CUriReference& target = httpRequest.m_Target;
    if (target.m_path.IsEmpty())
        target.m_path = "/";
    for (const char* segment : segments)
        target.m_path.AppendPathSegment(segment, false, 0);
    // Must follow the last change, because the segments were written straight into m_path.
    target.Compose();
}

// Replaces an earlier Authorization field instead of adding a second one. Remove hands back the
// old storage, which has to be released with free.
void SetAuthorization(BSE::CHttpRequest& httpRequest, const BSE::CBasicString<char>& authorization) {
    if (char* old = httpRequest.m_Fields.Remove("Authorization"))
        std::free(old);
    httpRequest.SetField("Authorization", authorization.GetData());
}

// Login and identity requests carry a body and keep the method they were given; the others put
// their data in the path and come here. Without a body there is nothing for a Content-Type to
// describe, so it goes too.
void MakeGet(BSE::CHttpRequest& httpRequest) {
    httpRequest.m_iMethod = BSE::CHttpRequest::eGet;
    if (char* old = httpRequest.m_Fields.Remove("Content-Type"))
        std::free(old);
}

// Two lower-case digits per byte, high half first: the byte 0xA7 becomes "a7", and a 32-byte hash
// becomes 64 characters.
std::string HexDigest(const unsigned char* data, std::size_t n) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        text += kHex[data[i] >> 4];
        text += kHex[data[i] & 15];
    }
    return text;
}

// The range test has to come before the cast: the unit 0x0141 would otherwise shrink to 0x41 and
// pass as the digit 'A'.
int HexValue(unsigned short c) { return c < 128 ? BSE::HexDigitValue(static_cast<unsigned char>(c)) : -1; }

// Hexadecimal digit pairs, spaces allowed before each digit; false for an odd count or
// another character.
bool DecodeHex(const unsigned short* text, BSE::CBasicArray<unsigned char>& bytes) {
    bytes.RemoveAll();
    if (text == nullptr)
        return false;
    const unsigned short* p = text;
    for (;;) {
        while (*p == ' ')
            ++p;
        // The text may end here, between two pairs. An empty or blank text thus succeeds with no
        // bytes, and callers that need data must test for that themselves.
        if (*p == 0)
            return true;
        const int high = HexValue(*p++);
        while (*p == ' ')
            ++p;
        // The terminator is tested before stepping on, so the pointer does not run past the end.
        // "4F 0a" gives 0x4F and 0x0A, while "abc" stops here with no low digit for 'c' and fails
        // with the bytes cleared.
        const int low = *p ? HexValue(*p++) : -1;
        if (high < 0 || low < 0) {
            bytes.RemoveAll();
            return false;
        }
        bytes.Add(static_cast<unsigned char>(high * 16 + low));
    }
}

bool Contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

BSE::CDate UtcNowPlus(long long seconds) {
    std::time_t t = std::time(nullptr);
    BSE::AddTimeSpan(t, seconds);
    BSE::CDate date;
    date.SetUTCTime(&t, BSE::CDate::eAll);
    return date;
}

} // namespace

// ---- PEM ----

SIG::CDataValuePtr DecodePem(const char* szText, const char* szLabel) {
    // Looks at the first BEGIN line alone: if it bears another label, the result is null even when
    // a matching block follows. Null also stands for a missing END line, undecodable Base64 and an
    // empty body.
    if (szText == nullptr || szLabel == nullptr)
        return SIG::CDataValuePtr();
    const std::size_t labelLength = std::strlen(szLabel);
    const char* begin = std::strstr(szText, "-----BEGIN ");
    if (begin == nullptr)
        return SIG::CDataValuePtr();
    // Skips the 11 characters of "-----BEGIN ". The closing dashes are compared as well, so a
    // label that merely starts with szLabel does not match.
    begin += 11;
    if (std::strncmp(begin, szLabel, labelLength) != 0 || std::strncmp(begin + labelLength, "-----", 5) != 0)
        return SIG::CDataValuePtr();
    const char* body = begin + labelLength + 5;
    const char* end = std::strstr(body, "-----END ");
    if (end == nullptr || std::strncmp(end + 9, szLabel, labelLength) != 0 ||
        std::strncmp(end + 9 + labelLength, "-----", 5) != 0)
        return SIG::CDataValuePtr();
    BSE::CObjectPtr<BSE::CMemoryStream> pIn(new BSE::CMemoryStream(body, static_cast<std::size_t>(end - body)));
    BSE::CObjectPtr<BSE::CBase64DecodeFilter> pDecoder(new BSE::CBase64DecodeFilter(pIn.Get()));
    std::string bytes;
    unsigned char buffer[4096];
    for (;;) {
        const std::ptrdiff_t got = pDecoder->ReadEx(buffer, sizeof buffer);
        // A negative count is a decoding error and discards what was read so far; zero is the
        // regular end.
        if (got < 0)
            return SIG::CDataValuePtr();
        if (got == 0)
            break;
        bytes.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
    }
    if (bytes.empty())
        return SIG::CDataValuePtr();
    return SIG::CDataValuePtr(new SIG::CEncodedValue(bytes.data(), bytes.size()));
}

// Accepts just the characters that a URI path can hold without escaping, so slashes, percent
// signs, question marks and non-ASCII units are refused, as are null and empty texts.
bool IsSafePathSegment(const unsigned short* szSegment) {
    if (szSegment == nullptr || *szSegment == 0)
        return false;
    std::size_t n = 0;
    for (const unsigned short* p = szSegment; *p; ++p, ++n) {
        const unsigned short c = *p;
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (!unreserved)
            return false;
    }
    // "." and ".." consist of permitted characters but are path steps that URI normalisation
    // removes, which would alter the request's path. "..." or "a.b" pass.
    if (szSegment[0] == '.' && (n == 1 || (n == 2 && szSegment[1] == '.')))
        return false;
    return true;
}

// ---- store ----

void CCertificateStore::Put(CEntries& entries, const unsigned short* szKey, SIG::CCertificate* pCertificate) {
    const BSE::CBasicString<unsigned short> key(szKey);
    for (auto& entry : entries)
        if (entry.first == key) {
            entry.second = pCertificate;
            return;
        }
    entries.emplace_back(key, SIG::CCertificatePtr(pCertificate));
}

// Files one certificate object three ways: by id for the sign path, by identity for lookups and
// keys, and in the base cache for general searches. When an identity is renewed, its entry moves
// to the new certificate, so FindIdentity no longer finds that identity through the old one.
void CCertificateStore::AddIdentity(const unsigned short* szId, const unsigned short* szIdentity,
                                    SIG::CCertificate* pCertificate) {
    Put(m_ids, szId, pCertificate);
    Put(m_identities, szIdentity, pCertificate);
    AddCertificate(pCertificate, false);
}

// Compares object addresses, not contents, so a second object decoded from the same bytes is not
// found. The returned text belongs to the entry and must not be kept beyond it.
const unsigned short* CCertificateStore::FindId(const SIG::CCertificate* pCertificate) const {
    for (const auto& entry : m_ids)
        if (entry.second.Get() == pCertificate)
            return entry.first.GetData();
    return nullptr;
}

const unsigned short* CCertificateStore::FindIdentity(const SIG::CCertificate* pCertificate) const {
    for (const auto& entry : m_identities)
        if (entry.second.Get() == pCertificate)
            return entry.first.GetData();
    return nullptr;
}

SIG::CCertificatePtr CCertificateStore::FindCertificate(const unsigned char* pFingerprint,
                                                        const unsigned short* szSubject,
                                                        const unsigned short* szIssuer,
                                                        const unsigned short* szSerial) {
    // The subject argument is first tried as an identity text, which is how this protocol's own
    // requests look up their certificate. Without a match the base cache searches with the
    // arguments unchanged.
    if (szSubject != nullptr) {
        const BSE::CBasicString<unsigned short> subject(szSubject);
        for (const auto& entry : m_identities)
            if (entry.first == subject)
                return entry.second;
    }
    return CCertificateCache::FindCertificate(pFingerprint, szSubject, szIssuer, szSerial);
}

// Tries the cached certificates first and fetches the trust chain at most once, and then just for
// a certificate filed under an identity. The result is null if the issuer stays unknown.
SIG::CCertificatePtr CCertificateStore::FindIssuer(SIG::CCertificate* pCertificate) {
    SIG::CCertificatePtr pIssuer = CCertificateCache::FindIssuer(pCertificate);
    if (pIssuer || m_bRequested || m_pSession == nullptr)
        return pIssuer;
    const unsigned short* szIdentity = FindIdentity(pCertificate);
    if (szIdentity == nullptr)
        return pIssuer;
    // Set before sending, so a lookup made while the request is running does not send another, and
    // a failed request is not repeated.
    m_bRequested = true;
    CRequest request;
    request.m_requestType = eRequestCertificates;
    request.m_identity = szIdentity;
    CResponse response;
    SIG::CSignaturePtr pResult(new SIG::CSignature());
    // SendRequest returning true is not enough, since a problem reply is also read successfully
    // and shows its error in m_resultCode. After success the issuer is searched again, because
    // ParseChain has added the CA certificates to this store.
    if (m_pSession->SendRequest(request, response, *pResult, nullptr) && response.m_resultCode == 0 &&
        pResult->m_nCode == 0)
        return CCertificateCache::FindIssuer(pCertificate);
    BSE_TRACE("E", kGsComponent, "Failed to send trustchain request: %s",
              ToUtf8(pResult->m_message.IsEmpty() ? response.m_message.GetData() : pResult->m_message.GetData())
                  .GetData());
    return pIssuer;
}

// Reports RSA for each key without looking at the certificate.
SIG::CDataValuePtr CKey::GetAlgorithm() {
    return SIG::CDataValuePtr(new SIG::CAlgorithmIdentifier(kRsaEncryptionOID, nullptr));
}

// ---- protocol ----

CProtocolGlobalSign* CProtocolGlobalSign::Create(SIG::CSessionProperties* pProperties, CSession* pSession) {
    if (pProperties == nullptr || pSession == nullptr)
        return nullptr;
    const SIG::CSessionProperty* pKey = pProperties->Find(u"api_key");
    const SIG::CSessionProperty* pSecret = pProperties->Find(u"api_secret");
    if (pKey == nullptr || pSecret == nullptr || pKey->GetText() == nullptr || pSecret->GetText() == nullptr)
        return nullptr;
    return new CProtocolGlobalSign(pKey->GetText(), pSecret->GetText(), pSession);
}

CProtocolGlobalSign::CProtocolGlobalSign(const unsigned short* szApiKey, const unsigned short* szApiSecret,
                                         CSession* pSession)
    : m_pSession(pSession), m_apiKey(szApiKey), m_apiSecret(szApiSecret),
      m_pStore(new CCertificateStore(pSession)) {}

CProtocolGlobalSign::~CProtocolGlobalSign() {
    // The secrets do not stay in memory.
    for (auto* text : {&m_apiKey, &m_apiSecret})
        for (std::size_t i = 0; i < text->GetLength(); ++i)
            (*text)[i] = 0;
    for (std::size_t i = 0; i < m_authorization.GetLength(); ++i)
        m_authorization[i] = 0;
}

bool CProtocolGlobalSign::IsRequestSupported(const CRequest& request) {
    switch (request.m_requestType) {
    case eRequestSignatureCreation:
        return request.m_signatureType == 4;
    case eRequestPing:
    case eRequestLogin:
    case eRequestCertificates:
        return true;
    case eRequestSign:
        return request.m_signatureType != 4;
    case eRequestIdentity: {
        if (request.m_signatureType != 1 && request.m_signatureType != 5)
            return false;
        // An identity request is wanted only when no usable certificate is at hand. With the
        // 60-second margin, a certificate that expires in 45 seconds leads to a new request, while
        // one with ten minutes left is used again and the answer is false.
        SIG::CCertificatePtr pCertificate =
            m_pStore->FindCertificate(nullptr, request.m_identity.GetData(), nullptr, nullptr);
        return !pCertificate || !pCertificate->IsValidAt(UtcNowPlus(kIdentityMarginSeconds));
    }
    default:
        return false;
    }
}

// This protocol has a client side only, so reading requests and writing responses both fail.
bool CProtocolGlobalSign::ParseRequest(BSE::IBasicStream<unsigned char>*, const char*, void*, CRequest&) {
    return Fail("Unimplemented method: CProtocolGlobalSign::ParseRequest()");
}

bool CProtocolGlobalSign::SerializeResponse(const CResponse&, void*, BSE::IBasicStream<unsigned char>*) {
    return Fail("Unimplemented method: CProtocolGlobalSign::SerializeResponse()");
}

std::uint32_t CProtocolGlobalSign::EstimateSignatureSize(const CRequest& request) {
    return request.m_signatureType == 4 ? 4192 : 0;
}

// Hands out the one store of this protocol whatever the arguments are. The reference added here
// belongs to the caller, who has to release it.
SIG::CCertificateStore* CProtocolGlobalSign::GetCertificateStore(const char*, bool, SIG::CSessionProperties*) {
    m_pStore->AddRef();
    return m_pStore.Get();
}

// Works only for a certificate object that AddIdentity has filed, because the key consists of the
// identity text found for it. The caller receives its own reference, and null means the
// certificate is unknown.
SIG::CKey* CProtocolGlobalSign::GetKey(SIG::CCertificate* certificate) {
    const unsigned short* szIdentity = certificate != nullptr ? m_pStore->FindIdentity(certificate) : nullptr;
    if (szIdentity == nullptr)
        return nullptr;
    CKey* pKey = new CKey(szIdentity);
    pKey->AddRef();
    return pKey;
}

bool CProtocolGlobalSign::SerializeRequest(BSE::CHttpRequest& httpRequest, const CRequest& request,
                                           SIG::CSessionProperties*, BSE::IBasicStream<unsigned char>* body) {
    std::string digest;
    const bool needsDigest = request.m_requestType == eRequestSign || request.m_requestType == eRequestSignatureCreation;
    if (needsDigest && request.m_hash) {
        // The digest is sent as a path segment with no algorithm beside it, so any hash other than
        // SHA-256 is refused here, before a target is built.
        const char* szAlgorithm = request.m_hash->GetAlgorithm();
        if (szAlgorithm == nullptr || std::strcmp(szAlgorithm, kSha256OID) != 0)
            return Fail("Unsupported message digest algorithm used.");
        SIG::CDataValuePtr pValue = request.m_hash->GetValue();
        if (!pValue || pValue->GetData() == nullptr)
            return Fail("Unsupported message digest algorithm used.");
        digest = HexDigest(pValue->GetData(), static_cast<std::size_t>(pValue->GetSize()));
    }
    switch (request.m_requestType) {
    case eRequestLogin: {
        // The credentials travel in the body of this request alone; later requests send the token
        // obtained with them.
        JSON::CValue login(JSON::eObject);
        login.SetMember("api_key", JSON::CValue(m_apiKey.GetData()));
        login.SetMember("api_secret", JSON::CValue(m_apiSecret.GetData()));
        try {
            BSE::CObjectPtr<BSE::CTextOutputStream> pText(
                new BSE::CTextOutputStream(body, BSE::eEncodingUtf8, false, BSE::CTextOutputStream::eLineEndLF));
            login.Serialize(pText.Get());
            // Flushed inside the try block so that a write error surfaces here and is reported as
            // a failed login request.
            pText->Flush();
        } catch (BSE::IError* pError) {
            const std::string message = MessageOf(pError);
            delete pError;
            return Fail("Unable to serialize login request: %s", message.c_str());
        }
        SetTarget(httpRequest, {"login"});
        return true;
    }
    case eRequestIdentity: {
        // The identity reply is read without an identity text in it, so the text is remembered
        // here until ParseIdentity takes it. A second identity request before that reply would
        // overwrite it.
        m_pendingIdentity = request.m_identity;
        if (m_pendingIdentity.IsEmpty())
            return Fail("Session property Identity not set.");
        const std::size_t n = m_pendingIdentity.GetLength();
        // The first call only measures. The second must produce exactly that many bytes and the
        // body must accept them all; the body is the bare UTF-8 text, not JSON.
        const std::size_t need = BSE::Utf16ToUtf8(m_pendingIdentity.GetData(), n, nullptr, 0);
        std::string utf8(need, '\0');
        if (need == 0 || BSE::Utf16ToUtf8(m_pendingIdentity.GetData(), n, utf8.data(), need) != need || body == nullptr ||
            body->Write(reinterpret_cast<const unsigned char*>(utf8.data()), need) != need)
            return Fail("Failed to convert Identity to utf-8.");
        SetTarget(httpRequest, {"identity"});
        SetAuthorization(httpRequest, m_authorization);
        return true;
    }
    case eRequestSign: {
        // Signing needs an earlier identity reply: it supplied both the certificate found by
        // identity and the id that is looked up through that certificate.
        SIG::CCertificatePtr pCertificate =
            m_pStore->FindCertificate(nullptr, request.m_identity.GetData(), nullptr, nullptr);
        if (!pCertificate)
            return Fail("Identity is unknown.");
        const unsigned short* szId = m_pStore->FindId(pCertificate.Get());
        if (szId == nullptr)
            return Fail("ID is unknown.");
        // The id becomes a path segment only when it cannot change the request's path.
        if (!IsSafePathSegment(szId))
            return Fail("Identity id is not a valid path segment.");
        // Without a hash the digest text is still empty, and the path would lack its last segment.
        if (!request.m_hash)
            return Fail("Hash value missing for sign request.");
        // Only ASCII letters, digits and "-._~" are left after the check above, so converting to
        // the local character set loses nothing.
        const std::string id = ToLocal(szId);
        SetTarget(httpRequest, {"identity", id.c_str(), "sign", digest.c_str()});
        MakeGet(httpRequest);
        SetAuthorization(httpRequest, m_authorization);
        return true;
    }
    case eRequestSignatureCreation: {
        if (request.m_signatureType != 4)
            return Fail("Invalid signature type in create signature request.");
        // A time-stamp request without a hash still goes out, with 32 random bytes in place of the
        // digest. They give the same 64 hexadecimal digits as a SHA-256 value, but the token then
        // covers no document.
        if (!request.m_hash) {
            unsigned char random[32];
            if (!BSE::GetRandomBytes(random, sizeof random))
                return Fail("No random data available.");
            digest = HexDigest(random, sizeof random);
        }
        SetTarget(httpRequest, {"timestamp", digest.c_str()});
        MakeGet(httpRequest);
        SetAuthorization(httpRequest, m_authorization);
        return true;
    }
    case eRequestCertificates:
        SetTarget(httpRequest, {"trustchain"});
        MakeGet(httpRequest);
        SetAuthorization(httpRequest, m_authorization);
        return true;
    case eRequestPing:
        SetTarget(httpRequest, {"validationpolicy"});
        MakeGet(httpRequest);
        SetAuthorization(httpRequest, m_authorization);
        return true;
    default:
        return Fail("Invalid request type.");
    }
}

bool CProtocolGlobalSign::ParseResponse(BSE::IBasicStream<unsigned char>* body, const char* contentType,
                                        int httpStatus, SIG::CSessionProperties*, CResponse& response) {
    const char* szType = contentType != nullptr ? contentType : "";
    // The two types exclude each other as substrings: "application/problem+json" does not contain
    // "application/json". The comparison is case-sensitive, as is the one for the charset.
    const bool json = Contains(szType, "application/json");
    const bool problem = Contains(szType, "application/problem+json");
    if (!json && !problem)
        return Fail("Invalid content type: %s", szType);
    if (!Contains(szType, "charset=utf-8"))
        return Fail("Invalid charset in content type: %s", szType);
    JSON::CValue value;
    try {
        BSE::CObjectPtr<BSE::CTextInputStream> pText(new BSE::CTextInputStream(body, BSE::eEncodingUtf8));
        value = JSON::CValue::Parse(pText.Get());
    } catch (BSE::IError* pError) {
        // The exception arrives as a pointer that this handler owns, so its text is copied out
        // before the delete.
        const std::string message = MessageOf(pError);
        delete pError;
        return Fail("Invalid JSON returned from server: %s", message.c_str());
    }
    // A problem reply counts as successfully read: the method returns true and the error is passed
    // on in m_resultCode and m_message. Status 429 gives code 10, 404 gives 9 and 500 gives 7.
    if (problem && !json) {
        switch (httpStatus) {
        case 401:
        case 402:
        case 422:
        case 429:
            response.m_resultCode = 10;
            break;
        case 404:
            response.m_resultCode = 9;
            break;
        default:
            response.m_resultCode = 7;
            break;
        }
        response.m_message = value.GetMember("description").GetString();
        return true;
    }
    switch (response.m_requestType) {
    case eRequestSignatureCreation: {
        const JSON::CValue& token = value.GetMember("token");
        if (token.IsNull())
            return Fail("Attribute token missing in time-stamp response.");
        response.m_signature.RemoveAll();
        // A token that is not a string or not valid Base64 leaves the signature empty, so a partly
        // decoded token is not taken for a result. The emptiness test below then reports both
        // cases.
        if (token.GetString() != nullptr && !DecodeBase64(token.GetString(), response.m_signature))
            response.m_signature.RemoveAll();
        if (response.m_signature.IsEmpty())
            return Fail("Invalid token in time-stamp response.");
        return true;
    }
    case eRequestPing:
        return true;
    case eRequestLogin: {
        const JSON::CValue& token = value.GetMember("access_token");
        if (token.IsNull())
            return Fail("Missing access_token in login response.");
        // Later requests send this text unchanged as their Authorization field, and each login
        // replaces it.
        m_authorization = "Bearer ";
        m_authorization += ToLocal(token.GetString()).c_str();
        return true;
    }
    case eRequestSign: {
        const JSON::CValue& signature = value.GetMember("signature");
        if (signature.IsNull())
            return Fail("Attribute signature missing in sign response.");
        // The signature comes as hexadecimal digits, unlike the Base64 time-stamp token. DecodeHex
        // accepts an empty text, hence the separate test for no bytes.
        if (!DecodeHex(signature.GetString(), response.m_signature) || response.m_signature.IsEmpty())
            return Fail("Invalid signature in sign response.");
        return true;
    }
    case eRequestIdentity:
        return ParseIdentity(value);
    case eRequestCertificates:
        // Gaps in the chain are traced and do not fail the request, so success here does not mean
        // that any certificate was added.
        ParseChain(value);
        return true;
    default:
        return Fail("Invalid response type.");
    }
}

bool CProtocolGlobalSign::ParseIdentity(const JSON::CValue& body) {
    const JSON::CValue& id = body.GetMember("id");
    if (id.IsNull())
        return Fail("Missing id in identity response.");
    const BSE::CBasicString<unsigned short> idText(id.GetString());
    // Taken out before the certificate is examined, so a reply that fails further down does not
    // leave the identity pending. The explicit Clear avoids relying on the state a move leaves
    // behind.
    const BSE::CBasicString<unsigned short> identity(std::move(m_pendingIdentity));
    m_pendingIdentity.Clear();
    const JSON::CValue& pem = body.GetMember("signing_cert");
    if (pem.IsNull())
        return Fail("Missing signing_cert in identity response.");
    SIG::CDataValuePtr pValue = DecodePem(ToLocal(pem.GetString()).c_str(), "CERTIFICATE");
    if (!pValue)
        return Fail("Invalid signing_cert in identity response.");
    SIG::CCertificatePtr pCertificate(new SIG::CEmbeddedCertificate(pValue.Get()));
    BSE_TRACE("D", kGsComponent, "Obtained signing certificate \"%s\".",
              ToUtf8(pCertificate->GetSubjectName()).GetData());
    const JSON::CValue& ocsp = body.GetMember("ocsp_response");
    // The OCSP response is optional: if it is missing or unusable, the trace records it and the
    // identity is still filed.
    if (ocsp.IsNull()) {
        BSE_TRACE("E", kGsComponent, "Missing ocsp_response in identity response.");
    } else {
        BSE::CBasicArray<unsigned char> bytes;
        if (!DecodeBase64(ocsp.GetString(), bytes) || bytes.IsEmpty()) {
            BSE_TRACE("E", kGsComponent, "Invalid ocsp_response in identity response.");
        } else {
            SIG::COCSPCache cache(false);
            if (!cache.Add(pCertificate.Get(), bytes.GetData(), static_cast<std::size_t>(bytes.GetCount())))
                BSE_TRACE("E", kGsComponent, "Unable to add ocsp_response to cache.");
        }
    }
    // Comes last, so a reply without a decodable certificate leaves the store as it was. From here
    // on GetKey and sign requests can find the identity.
    m_pStore->AddIdentity(idText.GetData(), identity.GetData(), pCertificate.Get());
    return true;
}

// Works in two passes: it stores the CA certificates first, then assigns each OCSP response to one
// of them. The order matters because a response is matched with the help of the issuer, which may
// stand later in the list than the certificate itself.
void CProtocolGlobalSign::ParseChain(const JSON::CValue& body) {
    std::vector<SIG::CCertificatePtr> chain;
    const JSON::CValue& list = body.GetMember("trustchain");
    if (list.IsNull())
        BSE_TRACE("E", kGsComponent, "Missing trustchain in trustchain response.");
    for (int i = 0; i < list.GetCount() && list.GetKind() == JSON::eArray; ++i) {
        const JSON::CValue& element = list.GetAt(i);
        if (element.GetKind() != JSON::eString)
            continue;
        SIG::CDataValuePtr pValue = DecodePem(ToLocal(element.GetString()).c_str(), "CERTIFICATE");
        // An undecodable certificate ends the list, whereas an element that is not a string is
        // just skipped. Certificates added before it stay in the store and in the chain.
        if (!pValue)
            break;
        SIG::CCertificatePtr pCertificate(new SIG::CEmbeddedCertificate(pValue.Get()));
        BSE_TRACE("D", kGsComponent, "Obtained CA certificate \"%s\".",
                  ToUtf8(pCertificate->GetSubjectName()).GetData());
        m_pStore->AddCertificate(pCertificate.Get(), true);
        chain.push_back(pCertificate);
    }
    const JSON::CValue& infos = body.GetMember("ocsp_revocation_info");
    if (infos.IsNull()) {
        BSE_TRACE("E", kGsComponent, "Missing ocsp_revocation_info in trustchain response.");
        return;
    }
    // One point in time serves all responses of this reply, so they are judged alike.
    const BSE::CDate now = UtcNowPlus(0);
    SIG::COCSPCache cache(false);
    for (int i = 0; i < infos.GetCount() && infos.GetKind() == JSON::eArray; ++i) {
        const JSON::CValue& element = infos.GetAt(i);
        if (element.GetKind() != JSON::eString)
            continue;
        BSE::CBasicArray<unsigned char> bytes;
        if (!DecodeBase64(element.GetString(), bytes) || bytes.IsEmpty()) {
            BSE_TRACE("E", kGsComponent, "Invalid ocsp_revocation_info in trustchain response.");
            continue;
        }
        SIG::CMessage message(bytes.GetData(), static_cast<std::uint64_t>(bytes.GetCount()));
        SIG::CDataValuePtr pValue;
        pValue.Attach(SIG::DecodeMessage(message));
        if (!pValue)
            continue;
        BSE::CObjectPtr<SIG::CRevocationInformation> pInfo(new SIG::CRevocationInformation());
        pInfo->AddOCSPResponse(pValue.Get());
        bool matched = false;
        for (const SIG::CCertificatePtr& pCertificate : chain) {
            // These certificate objects were created above and are not filed under an identity, so
            // this lookup stays within the cache and sends no further trust chain request.
            SIG::CCertificatePtr pIssuer = m_pStore->FindIssuer(pCertificate.Get());
            if (!pIssuer)
                continue;
            int status = -1;
            SIG::COCSPResponse found =
                SIG::FindOCSPResponse(pInfo.Get(), pCertificate.Get(), pIssuer.Get(), now, m_pSession, status);
            if (!found)
                continue;
            matched = true;
            // Only a response with status 0 goes into the cache. Another status is traced but
            // still counts as a match, so the message about a missing certificate is not added to
            // it.
            if (status != 0)
                BSE_TRACE("E", kGsComponent, "ocsp_revocation_info with certificate status %d.", status);
            else if (!cache.Add(pCertificate.Get(), bytes.GetData(), static_cast<std::size_t>(bytes.GetCount())))
                BSE_TRACE("E", kGsComponent, "Unable to add ocsp_revocation_info to cache.");
            // The first certificate that the response fits ends the search, so one response is
            // cached for one certificate at most.
            break;
        }
        if (!matched)
            BSE_TRACE("E", kGsComponent,
                      "Unable to add ocsp_revocation_info to cache because no matching certificate was found.");
    }
}

// Signs remotely: the hash goes out as a sign request through the session and the reply's bytes
// come back as an octet string. Null means failure, with a message set by Fail except when hash or
// key is null.
SIG::CDataValuePtr CProtocolGlobalSign::SignHash(SIG::CHash* hash, SIG::CKey* key, int,
                                                 SIG::CDataValuePtr& signatureAlgorithm) {
    if (hash == nullptr || key == nullptr)
        return SIG::CDataValuePtr();
    // The key must be one that GetKey made, because the identity text it carries is what selects
    // the certificate and id for the request.
    CKey* pKey = dynamic_cast<CKey*>(key);
    if (pKey == nullptr) {
        Fail("Invalid identity.");
        return SIG::CDataValuePtr();
    }
    const char* szAlgorithm = SIG::GetRSASignatureAlgorithm(hash->GetAlgorithm());
    if (szAlgorithm == nullptr) {
        Fail("Unsupported signing algorithm.");
        return SIG::CDataValuePtr();
    }
    // Set before the request is sent, so the caller's value has changed even if signing then
    // fails. Finding an algorithm here does not settle the matter, as SerializeRequest still
    // refuses hashes other than SHA-256.
    signatureAlgorithm = SIG::CDataValuePtr(new SIG::CAlgorithmIdentifier(szAlgorithm, nullptr));
    if (m_pSession == nullptr) {
        Fail("Failed to send sign request: %s", "no session");
        return SIG::CDataValuePtr();
    }
    CRequest request;
    request.m_requestType = eRequestSign;
    request.m_identity = pKey->GetIdentity();
    request.m_hash = hash;
    CResponse response;
    SIG::CSignaturePtr pResult(new SIG::CSignature());
    if (m_pSession->SendRequest(request, response, *pResult, nullptr) && response.m_resultCode == 0 &&
        pResult->m_nCode == 0)
        return SIG::CDataValuePtr(new SIG::COctetStringValue(
            response.m_signature.GetData(), static_cast<std::uint64_t>(response.m_signature.GetCount())));
    // The session's result text is preferred; if it is empty, the response's own text is used,
    // which for a problem reply is the server's description.
    Fail("Failed to send sign request: %s",
         ToUtf8(pResult->m_message.IsEmpty() ? response.m_message.GetData() : pResult->m_message.GetData())
             .GetData());
    return SIG::CDataValuePtr();
}

} // namespace SIGSVR::GLOBALSIGN
