// The signing operations of the remote session: whole signatures from the service with the
// signature-size cache, hash signing through the protocol, and the local checks of signature
// values over a certificate's public key.
#include <cstring>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "base/trace.h"
#include "signature/asn1/encoder.h"
#include "signature/asn1/message.h"
#include "signature/certificates/algorithms.h"
#include "signature/service/protocol.h"
#include "signature/service/session.h"
#include "signature/service/sizecache.h"

namespace SIGSVR {

namespace {

const char* SignatureTypeSuffix(std::int32_t type) {
    static const char* const kSuffixes[] = {
        "",          " of adbe.pkcs7.detached", " of adbe.pkcs7.sha1",
        " of pkcs7", " of ETSI.RFC3161",        " of ETSI.CAdES.detached"};
    return type >= 0 && type <= 5 ? kSuffixes[type] : "";
}

std::uint32_t Enlarged(std::uint64_t size) {
    return static_cast<std::uint32_t>(static_cast<double>(size) * 1.025);
}

} // namespace

SIG::CSignaturePtr CSession::CreateSignature(SIG::CSignature* pPrevious,
                                             SIG::CSignatureParameters* pParameters, SIG::CHash* pHash,
                                             SIG::CSessionProperties* pProperties, SIG::CDSS* pStore) {
    if (pParameters == nullptr)
        return SIG::CSignaturePtr();
    const std::int32_t type = pHash != nullptr ? eRequestSignatureCreation : eRequestInformational;
    SIG::CSignaturePtr pResult(pPrevious != nullptr ? pPrevious : new SIG::CSignature());
    if (!m_pProtocol) {
        pResult->m_nCode = 7;
        pResult->m_message = m_errorText.IsEmpty() ? MessageText("No protocol.") : m_errorText;
        return pResult;
    }
    CRequest request;
    BuildRequest(type, pParameters, pHash, request, pProperties);

    CRequest identity(request);
    identity.m_requestType = eRequestIdentity;
    if (m_pProtocol->IsRequestSupported(identity)) {
        SIG::CSignaturePtr pIdentity(new SIG::CSignature());
        CResponse response;
        if (!SendRequest(identity, response, *pIdentity, pProperties) ||
            !ApplyResponse(response, *pIdentity) || pIdentity->m_nCode != 0) {
            SetError(FormatMessage(true, "Failed to create identity: %s",
                                   ToUtf8(pIdentity->m_message.GetData()).GetData()));
            return pIdentity;
        }
    }
    if (m_pProtocol->IsRequestTypeSupported(eRequestSign, request.m_signatureType)) {
        if (!request.m_identity.IsEmpty())
            pParameters->m_certificateName = reinterpret_cast<const char16_t*>(request.m_identity.GetData());
        return SIG::CSession::CreateSignature(pResult.Get(), pParameters, pHash, pProperties, pStore);
    }

    BSE::CFileCache<false>& cache = GetSignatureSizeCache();
    const char* szUrl = m_url.m_text.GetData();
    if (request.m_requestType == eRequestInformational) {
        if (const std::uint32_t cached = LookupSignatureSize(cache, szUrl, request)) {
            BSE_TRACE("D", kTraceComponent, "Signature size cached: %u", cached);
            pResult->SetBytes(nullptr, 0);
            pResult->m_nSize = cached;
            return pResult;
        }
        if (!m_pProtocol->IsRequestTypeSupported(eRequestInformational, request.m_signatureType)) {
            const std::uint32_t estimate = m_pProtocol->EstimateSignatureSize(request);
            if (estimate != 0) {
                BSE_TRACE("D", "SIGSRV",
                          "Signature size not cached, info request not possible, estimating size: %u",
                          estimate);
                pResult->SetBytes(nullptr, 0);
                pResult->m_nSize = estimate;
                return pResult;
            }
            request.m_requestType = eRequestSignatureCreation;
        }
        BSE_TRACE("D", kTraceComponent, "Signature size not cached, requesting...");
    }
    if (m_pProtocol->IsRequestSupported(request)) {
        CResponse response;
        if (!SendRequest(request, response, *pResult, pProperties) || !ApplyResponse(response, *pResult))
            return pResult;
        if (pResult->m_nCode != 0)
            return pResult;
        // Both answers go into the cache: a size request that was answered once is never sent
        // again for the same signer and options.
        const std::uint32_t size = Enlarged(pResult->m_nSize);
        if (StoreSignatureSize(cache, szUrl, request, size))
            BSE_TRACE("D", kTraceComponent, "Stored signature size: %u", size);
        else
            BSE_TRACE("E", kTraceComponent, "Error storing signature size: %u", size);
        if (request.m_requestType == eRequestInformational && pHash == nullptr) {
            pResult->SetBytes(nullptr, 0);
            pResult->m_nSize = size;
        }
        return pResult;
    }
    pResult->m_nCode = 7;
    pResult->m_message = FormatMessage(true, "Request type %s%s is not supported by the protocol.",
                                       GetRequestTypeName(request.m_requestType),
                                       SignatureTypeSuffix(request.m_signatureType));
    return pResult;
}

SIG::CSignaturePtr CSession::CreateTimeStamp(SIG::CSignature* pPrevious,
                                             SIG::CSignatureParameters* pParameters, SIG::CHash* pHash,
                                             SIG::CSessionProperties* pProperties, SIG::CDSS* pStore) {
    if (m_pProtocol && m_pProtocol->IsRequestTypeSupported(eRequestSignatureCreation, 4))
        return CreateSignature(pPrevious, pParameters, pHash, pProperties, pStore);
    return SIG::CSession::CreateTimeStamp(pPrevious, pParameters, pHash, pProperties, pStore);
}

SIG::CCertificateStorePtr CSession::GetCertificateStore(const char* szName, bool bCurrentUser,
                                                        SIG::CSessionProperties* pProperties) {
    SIG::CCertificateStorePtr pStore;
    if (m_pProtocol)
        pStore.Attach(m_pProtocol->GetCertificateStore(szName, bCurrentUser, pProperties));
    return pStore;
}

SIG::CHash* CSession::CreateHash(const char* szDigestOID) {
    return SIG::CreateBSEHash(szDigestOID);
}

SIG::CKeyPtr CSession::GetPrivateKey(SIG::CCertificate* pCertificate) {
    SIG::CKeyPtr pKey;
    if (m_pProtocol)
        pKey.Attach(m_pProtocol->GetKey(pCertificate));
    return pKey;
}

int CSession::SignHash(SIG::CHash* pHash, SIG::CKey* pKey, int nPadding, SIG::CDataValuePtr& pSignatureValue,
                       SIG::CDataValuePtr& pSignatureAlgorithm) {
    if (!m_pProtocol)
        return -1;
    SIG::CDataValuePtr pValue = m_pProtocol->SignHash(pHash, pKey, nPadding, pSignatureAlgorithm);
    pSignatureValue = pValue;
    if (pValue)
        return 0;
    m_errorText = m_pProtocol->GetErrorMessage();
    return 6;
}

// ---- local verification ----

namespace {

constexpr char kRsaOID[] = "1.2.840.113549.1.1.1";
constexpr char kPssOID[] = "1.2.840.113549.1.1.10";
constexpr char kMgf1OID[] = "1.2.840.113549.1.1.8";
constexpr char kSha1OID[] = "1.3.14.3.2.26";

std::string OidText(const SIG::CDataValue* pValue) {
    const auto* pOID = dynamic_cast<const SIG::CObjectIdentifier*>(pValue);
    return pOID != nullptr ? std::string(pOID->GetDottedText().GetData()) : std::string();
}

// The OID of an AlgorithmIdentifier.
std::string AlgorithmOID(const SIG::CDataValue* pAlgorithm) {
    return pAlgorithm != nullptr && pAlgorithm->GetCount() > 0 ? OidText(pAlgorithm->GetAt(0))
                                                               : std::string();
}

bool Encode(SIG::CDataValue* pValue, std::vector<unsigned char>& bytes) {
    SIG::CMessage message;
    if (pValue == nullptr || !SIG::EncodeMessage(message, pValue))
        return false;
    bytes.assign(message.GetData(), message.GetData() + message.GetLength());
    return true;
}

const EVP_MD* DigestOf(const std::string& oid) {
    if (oid == kSha1OID)
        return EVP_sha1();
    if (oid == SIG::g_szOID_OIWSEC_sha256)
        return EVP_sha256();
    if (oid == SIG::g_szOID_OIWSEC_sha384)
        return EVP_sha384();
    if (oid == SIG::g_szOID_OIWSEC_sha512)
        return EVP_sha512();
    if (oid == SIG::g_szOID_RSA_MD5)
        return EVP_md5();
    return nullptr;
}

// The content of element [tag] of RSASSA-PSS-params, or null.
const SIG::CDataValue* Tagged(const SIG::CDataValue* pParams, int tag) {
    if (pParams == nullptr)
        return nullptr;
    const int i = pParams->FindTag(tag);
    const SIG::CDataValue* p = i >= 0 ? pParams->GetAt(i) : nullptr;
    return p != nullptr && p->GetCount() > 0 ? p->GetAt(0) : nullptr;
}

struct SKeyContext {
    EVP_PKEY* m_pKey = nullptr;
    EVP_PKEY_CTX* m_pContext = nullptr;
    ~SKeyContext() {
        EVP_PKEY_CTX_free(m_pContext);
        EVP_PKEY_free(m_pKey);
    }
};

// PKCS#1 v1.5 whose DigestInfo leaves out the NULL parameters: the recovered DigestInfo read
// and compared.
bool VerifyRecoveredDigestInfo(EVP_PKEY* pKey, const std::vector<unsigned char>& signature,
                               const char* szHashOID, const unsigned char* pDigest, std::size_t nDigest) {
    EVP_PKEY_CTX* pContext = EVP_PKEY_CTX_new(pKey, nullptr);
    std::vector<unsigned char> recovered(static_cast<std::size_t>(EVP_PKEY_get_size(pKey)) + 1);
    std::size_t nRecovered = recovered.size();
    const bool ok = pContext != nullptr && EVP_PKEY_verify_recover_init(pContext) == 1 &&
                    EVP_PKEY_CTX_set_rsa_padding(pContext, RSA_PKCS1_PADDING) == 1 &&
                    EVP_PKEY_verify_recover(pContext, recovered.data(), &nRecovered, signature.data(),
                                            signature.size()) == 1;
    EVP_PKEY_CTX_free(pContext);
    if (!ok)
        return false;
    SIG::CMessage message(recovered.data(), nRecovered);
    SIG::CDataValuePtr pInfo;
    pInfo.Attach(SIG::DecodeMessage(message));
    if (!pInfo || pInfo->GetCount() != 2 || pInfo->GetAt(1) == nullptr || pInfo->GetAt(1)->GetTag() != 4)
        return false;
    const SIG::CDataValue* pValue = pInfo->GetAt(1);
    return AlgorithmOID(pInfo->GetAt(0)) == szHashOID && pValue->GetSize() == nDigest &&
           std::memcmp(pValue->GetData(), pDigest, nDigest) == 0;
}

} // namespace

int CSession::VerifyHash(SIG::CCertificate* pCertificate, SIG::CDataValue* pAlgorithm,
                         SIG::CDataValue* pSignatureValue, SIG::CHash* pHash) {
    if (pCertificate == nullptr || pSignatureValue == nullptr || pHash == nullptr)
        return -2;
    SIG::CDataValuePtr pInfo = pCertificate->GetSubjectPublicKeyInfo();
    SIG::CDataValuePtr pDigest = pHash->GetValue();
    const char* szHashOID = pHash->GetAlgorithm();
    const std::string oid = AlgorithmOID(pAlgorithm);
    std::vector<unsigned char> spki;
    if (!pInfo || !pDigest || szHashOID == nullptr || oid.empty() || !Encode(pInfo.Get(), spki))
        return -2;
    const EVP_MD* pMD = DigestOf(szHashOID);
    SKeyContext key;
    const unsigned char* p = spki.data();
    key.m_pKey = d2i_PUBKEY(nullptr, &p, static_cast<long>(spki.size()));
    if (key.m_pKey == nullptr || pMD == nullptr) {
        BSE_TRACE("E", kTraceComponent, "Public key or digest algorithm not supported.");
        return -2;
    }
    key.m_pContext = EVP_PKEY_CTX_new(key.m_pKey, nullptr);
    if (key.m_pContext == nullptr || EVP_PKEY_verify_init(key.m_pContext) != 1)
        return -2;
    const unsigned char* pDigestBytes = pDigest->GetData();
    const std::size_t nDigest = static_cast<std::size_t>(pDigest->GetSize());
    std::vector<unsigned char> signature(pSignatureValue->GetData(),
                                         pSignatureValue->GetData() + pSignatureValue->GetSize());
    int nMismatch = 4;
    if (oid == kRsaOID || SIG::GetDigestOfRSASignatureAlgorithm(oid.c_str()) != nullptr) {
        if (EVP_PKEY_base_id(key.m_pKey) != EVP_PKEY_RSA ||
            EVP_PKEY_CTX_set_rsa_padding(key.m_pContext, RSA_PKCS1_PADDING) != 1 ||
            EVP_PKEY_CTX_set_signature_md(key.m_pContext, pMD) != 1)
            return -2;
    } else if (oid == kPssOID) {
        const SIG::CDataValue* pParams = pAlgorithm->GetCount() > 1 ? pAlgorithm->GetAt(1) : nullptr;
        std::string hash = kSha1OID, mgf = kMgf1OID, mgfHash = kSha1OID;
        int nSalt = 20, nTrailer = 1;
        if (const SIG::CDataValue* pHashAlgorithm = Tagged(pParams, 0))
            hash = AlgorithmOID(pHashAlgorithm);
        if (const SIG::CDataValue* pMgf = Tagged(pParams, 1)) {
            mgf = AlgorithmOID(pMgf);
            mgfHash = pMgf->GetCount() > 1 ? AlgorithmOID(pMgf->GetAt(1)) : std::string();
        }
        if (const SIG::CDataValue* pSalt = Tagged(pParams, 2))
            nSalt = pSalt->GetIntValue();
        if (const SIG::CDataValue* pTrailer = Tagged(pParams, 3))
            nTrailer = pTrailer->GetIntValue();
        if (nTrailer != 1 || hash != szHashOID || mgf != kMgf1OID || mgfHash != szHashOID || nSalt < 0) {
            BSE_TRACE("E", kTraceComponent, "RSASSA-PSS parameters not supported.");
            return -2;
        }
        if (EVP_PKEY_base_id(key.m_pKey) != EVP_PKEY_RSA ||
            EVP_PKEY_CTX_set_rsa_padding(key.m_pContext, RSA_PKCS1_PSS_PADDING) != 1 ||
            EVP_PKEY_CTX_set_signature_md(key.m_pContext, pMD) != 1 ||
            EVP_PKEY_CTX_set_rsa_mgf1_md(key.m_pContext, pMD) != 1 ||
            EVP_PKEY_CTX_set_rsa_pss_saltlen(key.m_pContext, nSalt) != 1)
            return -2;
        nMismatch = 2;
    } else if (SIG::IsECDSASignatureAlgorithm(oid.c_str())) {
        if (EVP_PKEY_base_id(key.m_pKey) != EVP_PKEY_EC)
            return -2;
        // The value as DER ECDSA-Sig-Value, whether it came as DER or as r||s.
        std::vector<unsigned char> raw;
        const int nBits = EVP_PKEY_get_bits(key.m_pKey);
        const std::size_t nWidth = nBits > 0 ? (static_cast<std::size_t>(nBits) + 7) / 8 * 2 : 0;
        if (!SIG::DecodeECDSASignature(raw, nWidth, pSignatureValue)) {
            if (signature.size() != nWidth)
                return 4;
            raw = signature;
        }
        SIG::CDataValuePtr pDer;
        pDer.Attach(SIG::EncodeECDSASignature(raw.data(), raw.size()));
        if (!pDer)
            return 4;
        signature.assign(pDer->GetData(), pDer->GetData() + pDer->GetSize());
    } else {
        BSE_TRACE("E", kTraceComponent, "Unsupported signature algorithm %s.", oid.c_str());
        return -2;
    }
    const int verified =
        EVP_PKEY_verify(key.m_pContext, signature.data(), signature.size(), pDigestBytes, nDigest);
    if (verified == 1)
        return 0;
    if (nMismatch == 4 && EVP_PKEY_base_id(key.m_pKey) == EVP_PKEY_RSA && oid != kPssOID)
        return VerifyRecoveredDigestInfo(key.m_pKey, signature, szHashOID, pDigestBytes, nDigest) ? 0 : 4;
    return nMismatch;
}

} // namespace SIGSVR
