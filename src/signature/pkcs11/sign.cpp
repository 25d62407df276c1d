// Hashes, signing and verification with the token.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/trace.h"
#include "signature/asn1/encoder.h"
#include "signature/asn1/hash.h"
#include "signature/asn1/message.h"
#include "signature/certificates/algorithms.h"
#include "signature/pkcs11/objects.h"
#include "signature/pkcs11/session.h"
#include "signature/pkcs11/sign.h"

namespace CrypTokI {

namespace {

// Key algorithm OIDs are compared as dotted text with what AlgorithmOID returns. kRsaOID and
// kEcOID choose the branch for the key type in SignHash and VerifyHash; kPssOID and kMgf1OID also
// go into the RSASSA-PSS parameters.
constexpr char kRsaOID[] = "1.2.840.113549.1.1.1";
constexpr char kPssOID[] = "1.2.840.113549.1.1.10";
constexpr char kMgf1OID[] = "1.2.840.113549.1.1.8";
constexpr char kEcOID[] = "1.2.840.10045.2.1";
// First output size for C_Sign and for the raw C_Encrypt of the PSS check. It is a starting size
// and not a limit: when the token answers CKR_BUFFER_TOO_SMALL, the buffer grows to the length the
// token reports and the call is repeated once.
constexpr std::size_t kSignBuffer = 4096;

// Ties a digest OID to its token mechanism and its mask generation function. The mechanism serves
// twice: as the argument of C_DigestInit and as hashAlg in the PSS parameters.
struct SDigest {
    const char* szOID;
    CK_MECHANISM_TYPE mechanism;
    CK_RSA_PKCS_MGF_TYPE mgf; // 0: no PSS parameters
};

// A digest missing here can be neither computed by the token nor used with the token's own PSS
// mechanism. A row whose last field is 0 can still be digested, but GetPssParams refuses it.
const SDigest kDigests[] = {
    {"1.3.14.3.2.26", CKM_SHA_1, CKG_MGF1_SHA1},
    {"2.16.840.1.101.3.4.2.1", CKM_SHA256, CKG_MGF1_SHA256},
    {"2.16.840.1.101.3.4.2.2", CKM_SHA384, CKG_MGF1_SHA384},
    {"2.16.840.1.101.3.4.2.3", CKM_SHA512, CKG_MGF1_SHA512},
    {"1.3.36.3.2.1", CKM_RIPEMD160, 0},
    {"1.2.840.113549.2.5", CKM_MD5, 0},
};

// Exact text match. The result points into the static table, so nobody frees it; null means a null
// or unknown OID.
const SDigest* FindDigest(const char* szOID) {
    if (szOID == nullptr)
        return nullptr;
    for (const SDigest& d : kDigests)
        if (std::strcmp(d.szOID, szOID) == 0)
            return &d;
    return nullptr;
}

// The dotted OID text of an AlgorithmIdentifier; empty when it has none.
std::string AlgorithmOID(const SIG::CDataValue* pAlgorithm) {
    // An element 0 that is not an object identifier also gives the empty text. That text equals
    // none of the OIDs compared against, so callers end in their unsupported or malformed branch.
    if (pAlgorithm == nullptr || pAlgorithm->GetCount() < 1)
        return std::string();
    auto* pOID = dynamic_cast<const SIG::CObjectIdentifier*>(pAlgorithm->GetAt(0));
    return pOID != nullptr ? std::string(pOID->GetDottedText().GetData()) : std::string();
}

// Builds SEQUENCE { OID, parameters }. Null pParameters writes an explicit NULL element; the
// parameters are not left out.
SIG::CDataValuePtr AlgorithmIdentifier(const char* szOID, SIG::CDataValue* pParameters) {
    SIG::CDataValuePtr pSeq(new SIG::CSequence());
    SIG::CDataValuePtr pOID(new SIG::CObjectIdentifier(szOID));
    pSeq->Add(pOID);
    SIG::CDataValuePtr pParams(pParameters != nullptr ? pParameters : new SIG::CNullValue());
    pSeq->Add(pParams);
    return pSeq;
}

// Wraps a value in a context-specific tag (class bits 0x80), as the fields [0] to [3] of
// RSASSA-PSS-params need it.
SIG::CDataValuePtr Explicit(int nTag, SIG::CDataValue* pValue) {
    SIG::CDataValuePtr p(new SIG::CStructValue(0x80, nTag));
    p->Add(pValue);
    return p;
}

// Copies the encoding out, because the message and its buffer end with this function. On failure
// the output vector keeps its old content.
bool Encode(SIG::CDataValue* pValue, std::vector<unsigned char>& bytes) {
    SIG::CMessage message;
    if (!SIG::EncodeMessage(message, pValue))
        return false;
    bytes.assign(message.GetData(), message.GetData() + message.GetLength());
    return true;
}

// DigestInfo over a digest, with or without the NULL parameter.
bool EncodeDigestInfo(const char* szDigestOID, const SIG::CDataValue* pDigest, bool bNull,
                      std::vector<unsigned char>& bytes) {
    // Builds SEQUENCE { SEQUENCE { OID, NULL if asked }, OCTET STRING digest }. CKM_RSA_PKCS adds
    // just the PKCS#1 v1.5 padding, so this structure has to be made here. For SHA-256 it takes 51
    // bytes with the NULL (19 in front of the 32 digest bytes) and 49 without.
    if (szDigestOID == nullptr || pDigest == nullptr)
        return false;
    SIG::CDataValuePtr pAlg(new SIG::CSequence());
    SIG::CDataValuePtr pOID(new SIG::CObjectIdentifier(szDigestOID));
    pAlg->Add(pOID);
    if (bNull) {
        SIG::CDataValuePtr pNull(new SIG::CNullValue());
        pAlg->Add(pNull);
    }
    SIG::CDataValuePtr pInfo(new SIG::CSequence());
    pInfo->Add(pAlg);
    SIG::CDataValuePtr pOctets(new SIG::COctetStringValue(pDigest->GetData(), pDigest->GetSize()));
    pInfo->Add(pOctets);
    return Encode(pInfo.Get(), bytes);
}

// Writes the four parameter fields in tag order: hash, mask generation, salt length, trailer. The
// same digest OID is used for the message and inside MGF1, which is also the one combination
// VerifyWithKey accepts.
SIG::CDataValuePtr PssAlgorithm(const char* szDigestOID, int nSalt) {
    SIG::CDataValuePtr pParams(new SIG::CSequence());
    SIG::CDataValuePtr pHash = AlgorithmIdentifier(szDigestOID, nullptr);
    SIG::CDataValuePtr p0 = Explicit(0, pHash.Get());
    pParams->Add(p0);
    SIG::CDataValuePtr pMgfHash = AlgorithmIdentifier(szDigestOID, nullptr);
    SIG::CDataValuePtr pMgf = AlgorithmIdentifier(kMgf1OID, pMgfHash.Get());
    SIG::CDataValuePtr p1 = Explicit(1, pMgf.Get());
    pParams->Add(p1);
    SIG::CDataValuePtr pSalt(new SIG::CIntegerValue(nSalt));
    SIG::CDataValuePtr p2 = Explicit(2, pSalt.Get());
    pParams->Add(p2);
    // Trailer field 1 is the value that VerifyWithKey insists on.
    SIG::CDataValuePtr pTrailer(new SIG::CIntegerValue(1));
    SIG::CDataValuePtr p3 = Explicit(3, pTrailer.Get());
    pParams->Add(p3);
    return AlgorithmIdentifier(kPssOID, pParams.Get());
}

} // namespace

// The salt length counts bytes. When the digest is unknown or has no mask generation function, the
// result is false and params stays unset, so callers must not pass it on.
bool GetPssParams(const char* szDigestOID, CK_ULONG nSaltLength, CK_RSA_PKCS_PSS_PARAMS& params) {
    const SDigest* pDigest = FindDigest(szDigestOID);
    if (pDigest == nullptr || pDigest->mgf == 0)
        return false;
    params.hashAlg = pDigest->mechanism;
    params.mgf = pDigest->mgf;
    params.sLen = nSaltLength;
    return true;
}

// ---- token digest ----

CHash::CHash(CSession* pSession, const char* szOID) : m_lock(pSession) {
    // The slot lock is taken in the initialiser list, before this check, and stays held as long as
    // the hash object lives. The digest state sits in the token session between C_DigestInit and
    // C_DigestFinal, so a hash should not be kept longer than needed.
    if (pSession == nullptr || szOID == nullptr || pSession->GetHandle() == 0)
        return;
    const SDigest* pDigest = FindDigest(szOID);
    if (pDigest == nullptr) {
        BSE_TRACE("I", kComponent, "CreateHash(): Unimplemented algorithm %s", szOID);
        return;
    }
    CK_MECHANISM mechanism = {pDigest->mechanism, nullptr, 0};
    // The session pointer is stored only once the token has started the digest. Update and Finish
    // test that pointer, so a hash that failed to start refuses both.
    if (TraceCall("C_DigestInit()", pSession->GetFunctionList()->C_DigestInit(pSession->GetHandle(), &mechanism)) ==
        CKR_OK) {
        m_pSession = pSession;
        m_oid = szOID;
    }
}

// Refuses data after Finish, since the token operation is over by then. The const_cast is there
// because the PKCS#11 prototype takes a non-const pointer; C_DigestUpdate just reads the data.
bool CHash::Update(const void* data, std::size_t size) {
    if (m_pSession == nullptr || m_bFinished)
        return false;
    return TraceCall("C_DigestUpdate()", m_pSession->GetFunctionList()->C_DigestUpdate(
                                             m_pSession->GetHandle(),
                                             static_cast<CK_BYTE*>(const_cast<void*>(data)), size)) == CKR_OK;
}

SIG::COctetStringValue* CHash::Finish() {
    if (m_pSession == nullptr || m_bFinished)
        return nullptr;
    // Set before the token call, so a failed C_DigestFinal also ends this hash and a second Finish
    // returns null.
    m_bFinished = true;
    // The longest digest in the table is SHA-512 with 64 bytes, so 80 bytes leave room to spare.
    unsigned char buffer[80];
    CK_ULONG nLength = sizeof(buffer);
    if (TraceCall("C_DigestFinal()",
                  m_pSession->GetFunctionList()->C_DigestFinal(m_pSession->GetHandle(), buffer, &nLength)) != CKR_OK ||
        nLength > sizeof(buffer))
        return nullptr;
    // A new object starts without a reference; the AddRef gives the caller one, which the caller
    // must release.
    auto* pValue = new SIG::COctetStringValue(buffer, nLength);
    pValue->AddRef();
    return pValue;
}

// CreateBSEHash is asked first. The token digest is the fallback for OIDs it returns null for,
// which keeps the slot lock free in the usual case.
SIG::CHash* CSession::CreateHash(const char* szDigestOID) {
    if (SIG::CHash* pHash = SIG::CreateBSEHash(szDigestOID))
        return pHash;
    if (m_hSession == 0 || szDigestOID == nullptr)
        return nullptr;
    auto* pHash = new CHash(this, szDigestOID);
    if (pHash->IsValid())
        return pHash;
    // The temporary pointer takes the first reference and drops it at the end of the scope. That
    // destroys the unusable hash and with it the slot lock it holds.
    BSE::CObjectPtr<CHash> pDrop(pHash);
    return nullptr;
}

// The answer is kept for the life of the session object. The query flag is set before the call, so
// a token that fails to answer counts as not supporting PSS and is not asked again. Without an
// open session the result is false and nothing is kept.
bool CSession::IsPssSupported() {
    if (!m_bPssQueried && m_hSession != 0) {
        m_bPssQueried = true;
        CK_MECHANISM_INFO info;
        std::memset(&info, 0, sizeof(info));
        const CK_RV rv = TraceCall("C_GetMechanismInfo(CKM_RSA_PKCS_PSS)",
                                   m_pFunctions->C_GetMechanismInfo(m_slotID, CKM_RSA_PKCS_PSS, &info));
        // Both flags are required because the one answer steers SignHash and VerifyWithKey alike.
        // A token that can sign but not verify with this mechanism takes the raw RSA path for
        // both.
        m_bPssSupported = rv == CKR_OK && (info.flags & CKF_SIGN) != 0 && (info.flags & CKF_VERIFY) != 0;
        BSE_TRACE("D", kComponent, "Algorithm CKM_RSA_PKCS_PSS: %ssupported", m_bPssSupported ? "" : "not ");
    }
    return m_bPssSupported;
}

// Runs in three steps: choose mechanism, input data and algorithm identifier from the key type;
// let the token sign; turn the raw result into a signature value. Returns 0 on success, -1 without
// a session, hash or token key, 10 when the key may not sign, and 6 for other failures.
// pSignatureAlgorithm is filled before the token signs, so it can be set even when the call fails.
int CSession::SignHash(SIG::CHash* pHash, SIG::CKey* pKey, int nPadding, SIG::CDataValuePtr& pSignatureValue,
                       SIG::CDataValuePtr& pSignatureAlgorithm) {
    // A key of another provider gives null here and is refused, because C_Sign needs a handle of
    // this token.
    auto* pTokenKey = dynamic_cast<CKey*>(pKey);
    if (m_hSession == 0 || pHash == nullptr || pTokenKey == nullptr)
        return -1;
    const char* szDigestOID = pHash->GetAlgorithm();
    SIG::CDataValuePtr pDigest = pHash->GetValue();
    if (szDigestOID == nullptr || !pDigest) {
        SetText("Error encoding hash object.");
        return 6;
    }
    SIG::CDataValuePtr pKeyAlgorithm = pTokenKey->GetAlgorithm();
    const std::string keyOID = AlgorithmOID(pKeyAlgorithm.Get());
    CK_MECHANISM mechanism = {CKM_RSA_PKCS, nullptr, 0};
    // Declared outside the branches because the mechanism keeps a pointer to it until C_SignInit
    // has run.
    CK_RSA_PKCS_PSS_PARAMS pss;
    std::vector<unsigned char> data;
    bool bEC = false;
    if (keyOID == kRsaOID) {
        // Of the accepted values 0 to 2, ePaddingPSS selects PSS and the others PKCS#1 v1.5.
        if (nPadding < 0 || nPadding > 2) {
            BSE_TRACE("E", kComponent, "Signature padding algorithm %d is not supported.", nPadding);
            SetText("Unsupported signing algorithm.");
            return 6;
        }
        if (nPadding != ePaddingPSS) {
            const char* szSigOID = SIG::GetRSASignatureAlgorithm(szDigestOID);
            if (szSigOID == nullptr) {
                SetText("Unsupported hash algorithm for RSA.");
                return 6;
            }
            pSignatureAlgorithm = AlgorithmIdentifier(szSigOID, nullptr);
            if (!EncodeDigestInfo(szDigestOID, pDigest.Get(), true, data)) {
                SetText("Error encoding hash object.");
                return 6;
            }
        } else {
            // The salt is as long as the digest, for example 32 bytes with SHA-256. The same
            // number goes into the token parameters, the software encoder and the algorithm
            // identifier; if they differed, the signature would not verify.
            const CK_ULONG nSalt = pDigest->GetSize();
            if (IsPssSupported()) {
                if (!GetPssParams(szDigestOID, nSalt, pss)) {
                    BSE_TRACE("I", kComponent, "SignHash(): Unimplemented RSASSA-PSS algorithm %s.", szDigestOID);
                    SetText("Unsupported RSASSA-PSS algorithm.");
                    return 6;
                }
                mechanism = {CKM_RSA_PKCS_PSS, &pss, sizeof(pss)};
                // With this mechanism the token does the PSS encoding itself and expects the bare
                // digest, not a DigestInfo.
                data.assign(pDigest->GetData(), pDigest->GetData() + pDigest->GetSize());
            } else {
                // Without token support for PSS, the block is encoded here and the token does just
                // the raw private key operation. That needs the exact modulus length, which comes
                // from the public key in the certificate.
                mechanism = {CKM_RSA_X_509, nullptr, 0};
                SIG::CDataValuePtr pInfo = pTokenKey->GetCertificate()->GetSubjectPublicKeyInfo();
                const int nBits = SIG::GetRSAModulusBits(pInfo.Get());
                if (nBits <= 0) {
                    SetText("Unsupported private key.");
                    return 6;
                }
                SIG::PFN_EncodePSS pfnEncode = SIG::GetPSSEncoder(szDigestOID);
                if (pfnEncode == nullptr)
                    BSE_TRACE("E", kComponent, "SignHash(): Unimplemented RSASSA-PSS algorithm %s.", szDigestOID);
                // The encoded message has one bit less than the modulus, rounded up to bytes. A
                // 2048-bit key gives (2047 + 7) / 8 = 256 bytes, the full modulus length. A
                // 2049-bit key gives 256 bytes while its modulus takes 257.
                data.assign((static_cast<std::size_t>(nBits) - 1 + 7) / 8, 0);
                if (pfnEncode == nullptr ||
                    !pfnEncode(data.data(), pDigest->GetData(), pDigest->GetSize(), nBits - 1, nSalt)) {
                    SetText("Unimplemented RSASSA-PSS algorithm.");
                    return 6;
                }
                // The raw operation takes a block of the modulus length.
                const std::size_t nModulus = (static_cast<std::size_t>(nBits) + 7) / 8;
                // Happens when the modulus has 8k + 1 bits. The zero goes in front, so the number
                // the block stands for stays the same.
                if (data.size() < nModulus)
                    data.insert(data.begin(), nModulus - data.size(), 0);
            }
            pSignatureAlgorithm = PssAlgorithm(szDigestOID, static_cast<int>(nSalt));
        }
    } else if (keyOID == kEcOID) {
        const char* szSigOID = SIG::GetECDSASignatureAlgorithm(szDigestOID);
        if (szSigOID == nullptr) {
            BSE_TRACE("E", kComponent, "Hash algorithm %s not supported with ECDSA signing certificate.", szDigestOID);
            SetText("Hash algorithm not supported with ECDSA signing certificate.");
            return 6;
        }
        SIG::CDataValue* pCurve = pKeyAlgorithm->GetCount() > 1 ? pKeyAlgorithm->GetAt(1) : nullptr;
        pSignatureAlgorithm = AlgorithmIdentifier(szSigOID, pCurve);
        mechanism = {CKM_ECDSA, nullptr, 0};
        // CKM_ECDSA signs the bare digest; no DigestInfo and no padding is involved.
        data.assign(pDigest->GetData(), pDigest->GetData() + pDigest->GetSize());
        bEC = true;
    } else {
        SetText("Unknown sign algorithm.");
        return 6;
    }

    std::vector<unsigned char> signature(kSignBuffer);
    CK_ULONG nLength = signature.size();
    CK_RV rv;
    {
        // Init and sign must stay together under one lock, because the token session holds the
        // state of the started operation in between. The scope ends before the error texts are
        // chosen.
        CSessionLock lock(this);
        rv = TraceCall("C_SignInit()", m_pFunctions->C_SignInit(m_hSession, &mechanism, pTokenKey->GetHandle()));
        if (rv == CKR_OK) {
            rv = TraceCall("C_Sign()", m_pFunctions->C_Sign(m_hSession, data.data(), data.size(), signature.data(),
                                                            &nLength));
            // This answer leaves the signing operation active and puts the needed size into
            // nLength, so C_Sign is repeated without a new C_SignInit.
            if (rv == CKR_BUFFER_TOO_SMALL) {
                signature.resize(nLength);
                rv = TraceCall("C_Sign()", m_pFunctions->C_Sign(m_hSession, data.data(), data.size(),
                                                                signature.data(), &nLength));
            }
            // C_Sign failures leave here. An error code that reaches the switch below therefore
            // comes from C_SignInit.
            if (rv != CKR_OK || nLength > signature.size()) {
                SetText("Sign operation failed.");
                return 6;
            }
        }
    }
    switch (rv) {
    case CKR_OK:
        break;
    case CKR_FUNCTION_FAILED:
        SetText("Initialization of sign function failed.");
        return 6;
    // The one case with its own result, 10, so the caller can tell a key that is not meant for
    // signing from other failures.
    case CKR_KEY_FUNCTION_NOT_PERMITTED:
        SetText("Key does not allow sign operation.");
        return 10;
    case CKR_PIN_EXPIRED:
        SetText("SlotId pin has expired.");
        return 6;
    case CKR_USER_NOT_LOGGED_IN:
        SetText("Inappropriate SlotId pin.");
        return 6;
    default:
        SetText("Initialization of sign operation failed.");
        return 6;
    }
    // The token returns r and s as two halves of equal width, 64 bytes in all for P-256. They are
    // converted to the encoded ECDSA signature value; an RSA result is stored as it is.
    if (bEC) {
        SIG::COctetStringValue* pValue = SIG::EncodeECDSASignature(signature.data(), nLength);
        pSignatureValue = pValue;
        // EncodeECDSASignature hands over a reference and the smart pointer has taken its own, so
        // the first is given back here.
        if (pValue != nullptr)
            pValue->Release();
    } else {
        pSignatureValue = new SIG::COctetStringValue(signature.data(), nLength);
    }
    return pSignatureValue ? 0 : 6;
}

namespace {

// INTEGER content without one leading zero byte.
void IntegerContent(const SIG::CDataValue* pInteger, std::vector<unsigned char>& bytes) {
    // A DER INTEGER gets a leading zero when its top bit is set, while PKCS#11 wants the plain
    // unsigned number. The content of a 2048-bit modulus shrinks from 257 to 256 bytes. The length
    // test keeps the single byte of the value 0.
    const unsigned char* p = pInteger->GetData();
    std::size_t n = static_cast<std::size_t>(pInteger->GetSize());
    if (n > 1 && p[0] == 0) {
        ++p;
        --n;
    }
    bytes.assign(p, p + n);
}

// The OID text of an element [nTag] of RSASSA-PSS-params holding an AlgorithmIdentifier.
std::string TaggedAlgorithm(const SIG::CDataValue* pParams, int nTag, const SIG::CDataValue** ppAlgorithm) {
    // Empty text means a missing element, an empty one, or one without an OID. ppAlgorithm is
    // written only if the tag is found, so the caller sets it to null first. It receives a
    // borrowed pointer that is valid as long as pParams is.
    const int i = pParams->FindTag(nTag);
    if (i < 0)
        return std::string();
    const SIG::CDataValue* pTagged = pParams->GetAt(i);
    const SIG::CDataValue* pAlgorithm = pTagged != nullptr && pTagged->GetCount() > 0 ? pTagged->GetAt(0) : nullptr;
    if (ppAlgorithm != nullptr)
        *ppAlgorithm = pAlgorithm;
    return AlgorithmOID(pAlgorithm);
}

// An element that is present but empty also yields the default.
int TaggedInteger(const SIG::CDataValue* pParams, int nTag, int nDefault) {
    const int i = pParams->FindTag(nTag);
    if (i < 0)
        return nDefault;
    const SIG::CDataValue* pTagged = pParams->GetAt(i);
    const SIG::CDataValue* pValue = pTagged != nullptr && pTagged->GetCount() > 0 ? pTagged->GetAt(0) : nullptr;
    return pValue != nullptr ? pValue->GetIntValue() : nDefault;
}

} // namespace

// Works in three steps: import the certificate's public key into the token session, verify with
// it, destroy it. Returns -2 when the check could not be carried out; otherwise the result is that
// of VerifyWithKey, where 0 means the signature matches.
int CSession::VerifyHash(SIG::CCertificate* pCertificate, SIG::CDataValue* pAlgorithm,
                         SIG::CDataValue* pSignatureValue, SIG::CHash* pHash) {
    if (m_hSession == 0 || pCertificate == nullptr || pSignatureValue == nullptr || pHash == nullptr)
        return -2;
    SIG::CDataValuePtr pInfo = pCertificate->GetSubjectPublicKeyInfo();
    if (!pInfo || pInfo->GetCount() < 2)
        return -2;
    // Both pointers are borrowed from pInfo, which must stay alive until the key has been
    // imported.
    const SIG::CDataValue* pKeyAlgorithm = pInfo->GetAt(0);
    const SIG::CDataValue* pKeyBits = pInfo->GetAt(1);
    const std::string keyOID = AlgorithmOID(pKeyAlgorithm);
    CK_OBJECT_HANDLE hKey = 0;
    int nResult = -2;
    {
        CK_OBJECT_CLASS keyClass = CKO_PUBLIC_KEY;
        CK_BBOOL yes = CK_TRUE;
        // Covers the import. It is released before VerifyWithKey, which takes the lock again
        // around its own token operations.
        CSessionLock lock(this);
        if (keyOID == kRsaOID) {
            // For RSA, the key bits are themselves an encoded SEQUENCE of modulus and public
            // exponent, so they are decoded a second time.
            SIG::CMessage message(pKeyBits->GetData(), pKeyBits->GetSize());
            SIG::CDataValuePtr pKey;
            pKey.Attach(SIG::DecodeMessage(message));
            if (!pKey || pKey->GetCount() < 2 || pKey->GetAt(0) == nullptr || pKey->GetAt(1) == nullptr) {
                BSE_TRACE("E", kComponent, "Public key cannot be decoded.");
                return -2;
            }
            std::vector<unsigned char> modulus, exponent;
            IntegerContent(pKey->GetAt(0), modulus);
            IntegerContent(pKey->GetAt(1), exponent);
            CK_KEY_TYPE keyType = CKK_RSA;
            // CKA_ENCRYPT is needed besides CKA_VERIFY because the software PSS check recovers the
            // encoded block with C_Encrypt. CKA_TOKEN is not given, so this is a session object
            // and is not stored on the token. The count passed to C_CreateObject must match this
            // list.
            CK_ATTRIBUTE attrs[] = {{CKA_CLASS, &keyClass, sizeof(keyClass)},
                                    {CKA_KEY_TYPE, &keyType, sizeof(keyType)},
                                    {CKA_MODULUS, modulus.data(), modulus.size()},
                                    {CKA_PUBLIC_EXPONENT, exponent.data(), exponent.size()},
                                    {CKA_VERIFY, &yes, sizeof(yes)},
                                    {CKA_ENCRYPT, &yes, sizeof(yes)}};
            if (TraceCall("C_CreateObject(CKO_PUBLIC_KEY, CKK_RSA)",
                          m_pFunctions->C_CreateObject(m_hSession, attrs, 6, &hKey)) != CKR_OK) {
                BSE_TRACE("E", kComponent, "Unable to import RSA public key into store.");
                return -2;
            }
        } else if (keyOID == kEcOID) {
            std::vector<unsigned char> params, point;
            // CKA_EC_POINT expects the point wrapped in a DER OCTET STRING, so the 65 bytes of an
            // uncompressed P-256 point become 67. CKA_EC_PARAMS takes the encoded curve parameters
            // from the key algorithm unchanged.
            SIG::CDataValuePtr pPoint(new SIG::COctetStringValue(pKeyBits->GetData(), pKeyBits->GetSize()));
            if (pKeyAlgorithm->GetCount() < 2 || !Encode(pKeyAlgorithm->GetAt(1), params) || !Encode(pPoint.Get(), point)) {
                BSE_TRACE("E", kComponent, "Unable to import ECDSA public key into store.");
                return -2;
            }
            CK_KEY_TYPE keyType = CKK_EC;
            CK_ATTRIBUTE attrs[] = {{CKA_CLASS, &keyClass, sizeof(keyClass)},
                                    {CKA_KEY_TYPE, &keyType, sizeof(keyType)},
                                    {CKA_EC_PARAMS, params.data(), params.size()},
                                    {CKA_EC_POINT, point.data(), point.size()},
                                    {CKA_VERIFY, &yes, sizeof(yes)}};
            if (TraceCall("C_CreateObject(CKO_PUBLIC_KEY, CKK_EC)",
                          m_pFunctions->C_CreateObject(m_hSession, attrs, 5, &hKey)) != CKR_OK) {
                BSE_TRACE("E", kComponent, "Unable to import ECDSA public key into store.");
                return -2;
            }
        } else {
            BSE_TRACE("E", kComponent, "Public key algorithm not supported.");
            return -2;
        }
    }
    nResult = VerifyWithKey(hKey, pCertificate, pInfo.Get(), pAlgorithm, pSignatureValue, pHash);
    // VerifyWithKey has many exits; destroying the key here covers them all, so repeated checks do
    // not pile up objects in the session.
    TraceCall("C_DestroyObject(hKey)", m_pFunctions->C_DestroyObject(m_hSession, hKey));
    return nResult;
}

// Picks the method from the signature algorithm OID. Returns 0 for a match, 1 when that OID is
// missing, 2 when the software PSS check fails, and 4 when C_Verify does not succeed or an ECDSA
// value cannot be decoded. Negative results mean that no verdict was reached.
int CSession::VerifyWithKey(CK_OBJECT_HANDLE hKey, SIG::CCertificate* pCertificate, SIG::CDataValue* pInfo,
                            SIG::CDataValue* pAlgorithm, SIG::CDataValue* pSignatureValue, SIG::CHash* pHash) {
    SIG::CDataValuePtr pDigest = pHash->GetValue();
    const char* szHashOID = pHash->GetAlgorithm();
    const std::string oid = AlgorithmOID(pAlgorithm);
    if (oid.empty()) {
        BSE_TRACE("E", kComponent, "Malformed CMS.");
        return 1;
    }
    if (!pDigest || szHashOID == nullptr)
        return -2;
    CK_BYTE* pSignature = const_cast<CK_BYTE*>(pSignatureValue->GetData());
    const CK_ULONG nSignature = static_cast<CK_ULONG>(pSignatureValue->GetSize());
    std::vector<unsigned char> digest(pDigest->GetData(), pDigest->GetData() + pDigest->GetSize());
    if (oid == kRsaOID) {
        std::vector<unsigned char> msg1, msg2;
        // Signers differ in whether the digest algorithm carries a NULL parameter, and the padded
        // block is compared byte by byte. Both forms are prepared, and a match with either counts.
        if (!EncodeDigestInfo(szHashOID, pDigest.Get(), true, msg1) ||
            !EncodeDigestInfo(szHashOID, pDigest.Get(), false, msg2))
            return -1;
        CSessionLock lock(this);
        CK_MECHANISM mechanism = {CKM_RSA_PKCS, nullptr, 0};
        if (TraceCall("C_VerifyInit(CKM_RSA_PKCS)", m_pFunctions->C_VerifyInit(m_hSession, &mechanism, hKey)) != CKR_OK)
            return -2;
        if (TraceCall("C_Verify(msg1)", m_pFunctions->C_Verify(m_hSession, msg1.data(), msg1.size(), pSignature,
                                                               nSignature)) == CKR_OK)
            return 0;
        // C_Verify ends the operation even when the signature does not match, so the second form
        // needs a new C_VerifyInit.
        if (TraceCall("C_VerifyInit(CKM_RSA_PKCS)", m_pFunctions->C_VerifyInit(m_hSession, &mechanism, hKey)) != CKR_OK)
            return -2;
        return TraceCall("C_Verify(msg2)", m_pFunctions->C_Verify(m_hSession, msg2.data(), msg2.size(), pSignature,
                                                                  nSignature)) == CKR_OK
                   ? 0
                   : 4;
    }
    if (oid == kPssOID) {
        // The standard's defaults for absent fields: SHA-1 for message and MGF1, a 20-byte salt,
        // trailer 1. Absent or empty parameters leave them all in force.
        std::string hash = "1.3.14.3.2.26", mgf = kMgf1OID, mgfHash = "1.3.14.3.2.26";
        int nSalt = 20, nTrailer = 1;
        const SIG::CDataValue* pParams = pAlgorithm->GetCount() > 1 ? pAlgorithm->GetAt(1) : nullptr;
        if (pParams != nullptr && pParams->GetCount() > 0) {
            const SIG::CDataValue* pMgf = nullptr;
            // The default is replaced as soon as the field exists. A field without a readable OID
            // becomes empty text and fails the comparison below, so it is not taken for SHA-1.
            if (pParams->FindTag(0) >= 0)
                hash = TaggedAlgorithm(pParams, 0, nullptr);
            if (pParams->FindTag(1) >= 0) {
                mgf = TaggedAlgorithm(pParams, 1, &pMgf);
                mgfHash = pMgf != nullptr && pMgf->GetCount() > 1 ? AlgorithmOID(pMgf->GetAt(1)) : std::string();
            }
            nSalt = TaggedInteger(pParams, 2, 20);
            nTrailer = TaggedInteger(pParams, 3, 1);
        }
        if (nTrailer != 1) {
            BSE_TRACE("E", kComponent, "Trailer field %d in RSASSA-PSS-params not supported.", nTrailer);
            return -2;
        }
        // The digest was computed with the algorithm of pHash; parameters that name another one
        // cannot describe this signature.
        if (hash != szHashOID) {
            BSE_TRACE("E", kComponent, "Hash algorithm mismatch in RSASSA-PSS-params.");
            return -2;
        }
        if (mgf != kMgf1OID) {
            BSE_TRACE("E", kComponent, "MaskGenAlgorithm  algorithm %s not supported.", mgf.c_str());
            return -2;
        }
        // The digest table has one mask generation function per digest, so mixed hashes cannot be
        // expressed and are refused.
        if (mgfHash != szHashOID) {
            BSE_TRACE("E", kComponent, "MaskGen Hash algorithm mismatch in RSASSA-PSS-params.");
            return -2;
        }
        // Must come before the casts to unsigned types, where -1 would turn into a huge salt
        // length.
        if (nSalt < 0)
            return -2;
        if (IsPssSupported()) {
            CK_RSA_PKCS_PSS_PARAMS pss;
            if (!GetPssParams(szHashOID, static_cast<CK_ULONG>(nSalt), pss)) {
                BSE_TRACE("I", kComponent, "Verify(): Unimplemented RSASSA-PSS algorithm %s.", szHashOID);
                return -2;
            }
            CK_MECHANISM mechanism = {CKM_RSA_PKCS_PSS, &pss, sizeof(pss)};
            CSessionLock lock(this);
            if (TraceCall("C_VerifyInit(CKM_RSA_PKCS_PSS)", m_pFunctions->C_VerifyInit(m_hSession, &mechanism, hKey)) !=
                CKR_OK)
                return -2;
            return TraceCall("C_Verify()", m_pFunctions->C_Verify(m_hSession, digest.data(), digest.size(), pSignature,
                                                                  nSignature)) == CKR_OK
                       ? 0
                       : 4;
        }
        // Without token support for PSS, the token applies the public key to the signature as a
        // raw encryption. The result is the encoded block, which the software verifier then checks
        // against the digest.
        std::vector<unsigned char> encoded(kSignBuffer);
        CK_ULONG nEncoded = encoded.size();
        {
            CK_MECHANISM mechanism = {CKM_RSA_X_509, nullptr, 0};
            CSessionLock lock(this);
            if (TraceCall("C_EncryptInit(CKM_RSA_X_509)", m_pFunctions->C_EncryptInit(m_hSession, &mechanism, hKey)) !=
                CKR_OK)
                return -2;
            CK_RV rv = TraceCall("C_Encrypt()", m_pFunctions->C_Encrypt(m_hSession, pSignature, nSignature,
                                                                        encoded.data(), &nEncoded));
            // As with signing, the operation is still active after this answer, so C_Encrypt is
            // repeated without a new init.
            if (rv == CKR_BUFFER_TOO_SMALL) {
                encoded.resize(nEncoded);
                rv = TraceCall("C_Encrypt()", m_pFunctions->C_Encrypt(m_hSession, pSignature, nSignature,
                                                                      encoded.data(), &nEncoded));
            }
            if (rv != CKR_OK || nEncoded > encoded.size())
                return -2;
        }
        const int nBits = SIG::GetRSAModulusBits(pInfo);
        if (nBits <= 0)
            return -2;
        SIG::PFN_VerifyPSS pfnVerify = SIG::GetPSSVerifier(szHashOID);
        if (pfnVerify == nullptr) {
            BSE_TRACE("E", kComponent, "Verify(): Unimplemented RSASSA-PSS algorithm %s.", szHashOID);
            return -2;
        }
        // The encoded message is the last ceil(emBits / 8) bytes of the block.
        const std::size_t nEm = (static_cast<std::size_t>(nBits) - 1 + 7) / 8;
        // A block shorter than the encoded message counts as a mismatch. The check also keeps the
        // subtraction below from wrapping around.
        if (nEncoded < nEm)
            return 2;
        // Skips the leading bytes that are not part of the encoded message. With a 2049-bit key
        // and a 257-byte block, nEm is 256 and the check starts at byte 1.
        return pfnVerify(digest.data(), digest.size(), encoded.data() + (nEncoded - nEm), nEm, nBits - 1,
                         static_cast<std::size_t>(nSalt))
                   ? 0
                   : 2;
    }
    if (SIG::IsECDSASignatureAlgorithm(oid.c_str())) {
        // Length of r and s together, each as wide as the key size rounded up to bytes. P-256
        // gives 32 * 2 = 64 and P-521 gives (521 + 7) / 8 * 2 = 132. It stays 0 when OpenSSL
        // cannot read the key.
        std::size_t nWidth = 0;
        std::vector<unsigned char> spki;
        if (Encode(pInfo, spki)) {
            const unsigned char* p = spki.data();
            // d2i_PUBKEY moves the pointer it is given forward, hence the separate p.
            if (EVP_PKEY* pKey = d2i_PUBKEY(nullptr, &p, static_cast<long>(spki.size()))) {
                const int nBits = EVP_PKEY_get_bits(pKey);
                if (nBits > 0)
                    nWidth = (static_cast<std::size_t>(nBits) + 7) / 8 * 2;
                EVP_PKEY_free(pKey);
            }
        }
        std::vector<unsigned char> raw;
        // The reverse of the conversion in SignHash: CKM_ECDSA takes r and s as plain halves, not
        // as an encoded structure.
        if (!SIG::DecodeECDSASignature(raw, nWidth, pSignatureValue))
            return 4;
        CK_MECHANISM mechanism = {CKM_ECDSA, nullptr, 0};
        CSessionLock lock(this);
        if (TraceCall("C_VerifyInit(CKM_ECDSA)", m_pFunctions->C_VerifyInit(m_hSession, &mechanism, hKey)) != CKR_OK)
            return -2;
        return TraceCall("C_Verify()", m_pFunctions->C_Verify(m_hSession, digest.data(), digest.size(), raw.data(),
                                                              raw.size())) == CKR_OK
                   ? 0
                   : 4;
    }
    (void)pCertificate;
    // No known signature algorithm matched, so there is no verdict, as opposed to a mismatch.
    BSE_TRACE("E", kComponent, "Verify(): Unsupported signature algorithm %s.", oid.c_str());
    return -2;
}

} // namespace CrypTokI
