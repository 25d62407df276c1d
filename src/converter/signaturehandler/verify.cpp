// Validation of an existing signature: the digest algorithm, the signed attributes and the
// rules of each kind, the signature value, the trust chain with its revocation information,
// and the time-stamps; the verification of certificate signatures.
#include <cstring>
#include <ctime>
#include <string>

#include "base/text.h"
#include "base/trace.h"
#include "signature/asn1/encoder.h"
#include "signature/asn1/message.h"
#include "signature/certificates/algorithms.h"
#include "signature/revocation/crl.h"
#include "signature/revocation/ocsp.h"
#include "signature/revocation/revinfo.h"
#include "signature/revocation/tsp.h"
#include "signature/session/cms.h"
#include "signature/session/dss.h"
#include "converter/signaturehandler/common.h"
#include "converter/signaturehandler/handler.h"
#include "validator/sigservices.h"

namespace SIG {

namespace {

using namespace handler;

const char kCms[] = "CMS Sig Val";
const char kSigVal[] = "Sig Val";
const char kOIDRevocationValues[] = "1.2.840.113549.1.9.16.2.24";
const char kOIDSigningCertificate[] = "1.2.840.113549.1.9.16.2.12";
const char kOIDSHA1[] = "1.3.14.3.2.26";
const char kOIDRSAPSS[] = "1.2.840.113549.1.1.10";
const char kOIDOCSPFormat[] = "1.3.6.1.5.5.7.16.2";
// The most certificates the trust walk visits.
constexpr int kMaxWalk = kMaxTrustChainLength;

// A view into someone else's buffer: it owns nothing, so the encoded bytes must outlive each span
// taken from them. Copying a span copies only pointers and lengths.
struct SSpan {
    const unsigned char* m_p = nullptr;
    std::int64_t m_n = 0; // whole element, header included
    CScanner m_header;
};

// The element at p within [p, end): false when its header or definite length does not fit.
bool ReadElement(const unsigned char* p, const unsigned char* end, SSpan& span) {
    if (p == nullptr || p >= end || !span.m_header.ReadHeader(p, end - p))
        return false;
    // The content pointer is compared with end before the subtraction, so the remaining room
    // cannot be negative when the length is held against it. A negative length is refused as well,
    // because m_n and the step to the next sibling are computed from it.
    if (span.m_header.m_nLength < 0 || span.m_header.m_pContent > end ||
        span.m_header.m_nLength > end - span.m_header.m_pContent)
        return false;
    span.m_p = p;
    span.m_n = (span.m_header.m_pContent - p) + span.m_header.m_nLength;
    return true;
}

// The children of a constructed element, in order.
bool Children(const SSpan& parent, std::vector<SSpan>& children, int nMax = 64) {
    children.clear();
    const unsigned char* p = parent.m_header.m_pContent;
    const unsigned char* end = p + parent.m_header.m_nLength;
    while (p < end && static_cast<int>(children.size()) < nMax) {
        SSpan child;
        if (!ReadElement(p, end, child))
            return false;
        children.push_back(child);
        p = child.m_p + child.m_n;
    }
    return true;
}

// The signed attributes of the last signer info as received (the [0] element), or false.
bool RawSignedAttributes(const unsigned char* pData, std::uint64_t nSize, SSpan& attributes) {
    if (pData == nullptr || nSize == 0)
        return false;
    SSpan info;
    std::vector<SSpan> c;
    if (!ReadElement(pData, pData + nSize, info) || !Children(info, c) || c.size() < 2)
        return false;
    // Copied out of c on purpose: Children clears its output vector first, so a parent that was
    // still a reference into c would dangle. The same holds for the other copies below.
    SSpan explicitContent = c[1];
    if (!Children(explicitContent, c) || c.empty())
        return false;
    SSpan signedData = c[0];
    if (!Children(signedData, c) || c.empty())
        return false;
    SSpan infos = c.back();
    // Class 0 with tag 17 is a universal SET. The check stops some other last field from being
    // taken for the signer infos. The limit is raised from 64 to 65536 because the last entry is
    // the one wanted here.
    if (infos.m_header.m_nClass != 0 || infos.m_header.m_nTag != 17 || !Children(infos, c, 1 << 16) || c.empty())
        return false;
    SSpan last = c.back();
    if (!Children(last, c))
        return false;
    for (const SSpan& s : c)
        if (s.m_header.m_nClass == 0x80 && s.m_header.m_nTag == 0) {
            attributes = s;
            return true;
        }
    return false;
}

// The tbsCertificate of a certificate's encoding as received.
bool RawTBS(CCertificate* pCertificate, SSpan& tbs) {
    CDataValuePtr pEncoded = pCertificate->GetEncoded();
    if (!pEncoded || pEncoded->GetData() == nullptr)
        return false;
    SSpan whole;
    std::vector<SSpan> c;
    if (!ReadElement(pEncoded->GetData(), pEncoded->GetData() + pEncoded->GetSize(), whole) || !Children(whole, c, 3) ||
        c.empty())
        return false;
    tbs = c[0];
    return true;
}

// Compares structured values by encoding both and comparing the bytes, whereas SameValue compares
// the content bytes the values already hold. A null argument or a failed encoding counts as
// different.
bool SameEncoding(CDataValue* a, CDataValue* b) {
    if (a == nullptr || b == nullptr)
        return false;
    CMessage ma, mb;
    return EncodeMessage(ma, a) && EncodeMessage(mb, b) && ma.GetLength() == mb.GetLength() &&
           std::memcmp(ma.GetData(), mb.GetData(), static_cast<std::size_t>(ma.GetLength())) == 0;
}

// Two empty values are equal, and memcmp is skipped for them so that it is not handed a null
// pointer. A null value equals nothing, not even another null, so a missing digest cannot match a
// missing digest.
bool SameValue(CDataValue* a, CDataValue* b) {
    return a != nullptr && b != nullptr && a->GetSize() == b->GetSize() &&
           (a->GetSize() == 0 || std::memcmp(a->GetData(), b->GetData(), static_cast<std::size_t>(a->GetSize())) == 0);
}

// Adds the CRLs ([0]) and OCSP responses ([1]) of a revocation structure.
void AddRevocationValues(CRevocationInformation& information, CDataValue* pValues) {
    if (pValues == nullptr)
        return;
    for (int i = 0; i < pValues->GetCount(); ++i) {
        CDataValue* pTagged = pValues->GetAt(i);
        if (pTagged == nullptr || pTagged->GetCount() == 0)
            continue;
        CDataValue* pList = pTagged->GetAt(0);
        if (pList == nullptr)
            continue;
        for (int j = 0; j < pList->GetCount(); ++j) {
            if (pTagged->GetTag() == 0)
                information.AddCRL(pList->GetAt(j));
            else if (pTagged->GetTag() == 1)
                information.AddOCSPResponse(pList->GetAt(j));
        }
    }
}

// The time-stamp result mapping: 0 go on, else the final result (the text of 11 kept).
int CheckTimeStamp(CSession& session, CDataValue* pToken, CHash* pHash, BSE::CDate& validationTime, CDSS* pStore,
                   std::u16string& missing, const char* szTrace) {
    CSignaturePtr pSignature(new CSignature());
    pSignature->m_pCMS = pToken;
    const int r = session.VerifyCMS(pSignature.Get(), pHash, validationTime, eKindRFC3161, pStore);
    if (r == 0)
        return 0;
    BSE_TRACE("I", kCms, szTrace, r);
    // Unknown algorithms and program failures fail closed, as every other defect of a token.
    if (r == 5)
        return 8;
    if ((r >= 1 && r <= 4) || r == 13 || r == -1 || r == -2)
        return 7;
    if (r == 11)
        missing = reinterpret_cast<const char16_t*>(pSignature->m_message.GetData() != nullptr
                                                        ? pSignature->m_message.GetData()
                                                        : reinterpret_cast<const unsigned short*>(u""));
    return 0;
}

// The trust walk, revocation and time-stamps: the final result.
int CheckTrust(CSession& session, CSignature& signature, CCertificate* pSigner, CEmbeddedStore* pCMSStore,
               CRevocationInformation* pCMSInformation, BSE::CDate& validationTime, CHash* pHash, CDSS* pStore,
               CDataValue* pTimeStamp, CDataValue* pContentTimeStamp, CDataValue* pSignatureValue, bool bConforming) {
    CCertificateStorePtr pTrust = session.GetCertificateStore("CA", true, nullptr);
    BSE::CObjectPtr<CEmbeddedStore> pDSSStore = pStore != nullptr ? pStore->GetStore() : nullptr;
    BSE::CObjectPtr<CRevocationInformation> pDSSInformation =
        pStore != nullptr ? pStore->GetRevocationInformation() : nullptr;
    // These two flags are independent. bTrusted means that an issuer in the \"CA\" store signed a
    // certificate of the walk; bComplete means that the embedded certificates lead up to one that
    // is its own issuer. Take signer, intermediate and root with only the root in the store:
    // bTrusted is set at the intermediate and bComplete at the root.
    bool bTrusted = false;
    bool bComplete = false;
    std::u16string missingName;
    CCertificatePtr pCurrent(pSigner);
    // The limit also ends a walk through certificates that issue each other in a circle. Leaving
    // the loop that way keeps bComplete false, so the result cannot be 0.
    for (int nStep = 0; pCurrent && nStep < kMaxWalk; ++nStep) {
        CCertificate* pCert = pCurrent.Get();
        // Validity is judged at validationTime, not at the present moment, so a certificate that
        // has expired since an earlier signing time still passes. VerifyCMSFor must have settled
        // that time before the call.
        if (!pCert->IsValidAt(validationTime)) {
            SetMessage(signature, u"\"" + Subject(pCert) + u"\" has expired or is not yet valid.");
            return 13;
        }
        // nStep selects the rule: step 0 is the signer, which has to be allowed to sign, and the
        // later steps are CA certificates.
        if (const std::u16string failure = KeyUsageFailure(pCert, nStep); !failure.empty()) {
            BSE_TRACE("E", kCms,
                      nStep == 0 ? "Certificate cannot be used for signing (key usage 0x%02X)."
                                 : "CA certificate invalid (key usage 0x%02X).",
                      KeyUsageByte(pCert));
            SetMessage(signature, failure);
            return 13;
        }
        CCertificatePtr pAnchor;
        // The store is searched before the embedded issuer is looked up, so an anchor is still
        // found when the signature does not embed its root. Finding an issuer is not enough; its
        // key must also verify the certificate's signature. Once an anchor is known, the remaining
        // steps only check completeness, validity, key usage and revocation.
        if (!bTrusted && pTrust) {
            CCertificatePtr pFound = pTrust->FindIssuer(pCert);
            if (pFound && session.IsSignedBy(pCert, pFound.Get())) {
                pAnchor = pFound;
                bTrusted = true;
            }
        }
        // Certificates from the signature itself take precedence, and the document's store is
        // asked only when they hold no issuer.
        CCertificatePtr pIssuer = pCMSStore->FindIssuer(pCert);
        if (!pIssuer && pDSSStore)
            pIssuer = pDSSStore->FindIssuer(pCert);
        // A missing issuer ends the walk without an error of its own. bComplete stays false, which
        // later gives 6 if an anchor was found and nothing ranked higher applies.
        if (!pIssuer) {
            BSE_TRACE("D", kCms, "Issuer certificate \"%s\" not embedded.",
                      LocalText(reinterpret_cast<const char16_t*>(pCert->GetIssuerName() != nullptr
                                                                  ? pCert->GetIssuerName()
                                                                  : reinterpret_cast<const unsigned short*>(u"")))
                          .c_str());
            break;
        }
        // A certificate that is its own issuer is the top of the chain. The walk ends before the
        // revocation part, so no revocation information is demanded for it.
        if (IsSameCertificate(pIssuer.Get(), pCert)) {
            bComplete = true;
            break;
        }
        bool bGoodIssuer;
        // If the store supplied the issuer in this step, its signature check has already passed,
        // so the embedded issuer must be byte for byte the same certificate. Otherwise the
        // embedded issuer has to prove itself by verifying the signature.
        if (pAnchor)
            bGoodIssuer = SameValue(pIssuer->GetEncoded().Get(), pAnchor->GetEncoded().Get());
        else
            bGoodIssuer = session.IsSignedBy(pCert, pIssuer.Get());
        if (!bGoodIssuer) {
            BSE_TRACE("D", kCms, "Wrong issuer certificate \"%s\" embedded (or corrupt issuer signature).",
                      LocalText(Subject(pAnchor ? pAnchor.Get() : pIssuer.Get())).c_str());
            break;
        }
        bool bUsable = false;
        const bool bOCSP = pCert->GetOCSPResponderURL() != nullptr && *pCert->GetOCSPResponderURL() != 0;
        const bool bCRL = pCert->GetCRLURL() != nullptr && *pCert->GetCRLURL() != 0;
        // The document's security store comes before the values carried in the signature. Either
        // pointer may be null, which the loops below skip.
        CRevocationInformation* sources[2] = {pDSSInformation.Get(), pCMSInformation};
        if (bOCSP)
            for (CRevocationInformation* pInfo : sources) {
                if (pInfo == nullptr || bUsable)
                    continue;
                int nStatus = -1;
                COCSPResponse response =
                    FindOCSPResponse(pInfo, pCert, pIssuer.Get(), validationTime, &session, nStatus);
                if (!response)
                    continue;
                // The response's own signature is validated before its status is used. A response
                // that fails cannot mark a certificate as good or as revoked, and the next source
                // gets its turn.
                if (const int v = response.Validate(&session, pIssuer.Get()); v != 0) {
                    BSE_TRACE("I", kCms, "OCSP response signature validation error %d.", v);
                    continue;
                }
                if (nStatus == 1) {
                    SetMessage(signature, u"\"" + Subject(pCert) + u"\" has been revoked according to OCSP.");
                    return 13;
                }
                // A validated response ends the OCSP search whatever it says. With a status other
                // than 0 or 1, bUsable stays false and the CRLs are tried next.
                bUsable = nStatus == 0;
                break;
            }
        // CRLs are the fallback, consulted when OCSP gave no usable answer or the certificate
        // names no responder.
        if (!bUsable && bCRL)
            for (CRevocationInformation* pInfo : sources) {
                if (pInfo == nullptr || bUsable)
                    continue;
                CCRLResponse crl = FindCRL(pInfo, pCert, pIssuer.Get(), validationTime, &session);
                if (!crl)
                    continue;
                const int nStatus = crl.GetCertStatus(pCert, &validationTime);
                if (nStatus == -1)
                    continue;
                // The signature is verified before a revoked status is acted on, so a forged or
                // damaged list is ignored and does not cause a 13.
                if (crl.VerifySignature(&session, pIssuer.Get()) != 0) {
                    BSE_TRACE("D", kCms, "CRL response signature is invalid.");
                    continue;
                }
                if (nStatus == 1) {
                    SetMessage(signature, u"\"" + Subject(pCert) + u"\" has been revoked according to CRL.");
                    return 13;
                }
                bUsable = true;
            }
        // Information is demanded only if the certificate names an OCSP responder or a CRL
        // address; one with neither passes without. The walk goes on after a gap, because a
        // certificate further up may still fail with 13. Only the first name is kept, so the
        // message names the certificate nearest to the signer.
        if (!bUsable && (bOCSP || bCRL)) {
            BSE_TRACE("D", kCms, "No valid revocation info embedded for \"%s\"", LocalText(Subject(pCert)).c_str());
            if (missingName.empty())
                missingName = Subject(pCert);
        }
        // This must stay the last use of the step: pCert is a raw pointer that pCurrent keeps
        // alive, and the assignment may release it.
        pCurrent = pIssuer;
    }
    // Decided before the time-stamps are looked at, so a chain without an anchor is reported as 5
    // even when a token is defective too.
    if (!bTrusted)
        return 5;
    std::u16string timeStampMissing;
    // The signature time-stamp covers the signature value, not the document. Its hash is therefore
    // built afresh, with the algorithm that the token's own message imprint names.
    if (pTimeStamp != nullptr) {
        CSignaturePtr pToken(new CSignature());
        pToken->m_pCMS = pTimeStamp;
        char szOID[80] = "";
        if (session.GetDigestAlgorithm(pToken.Get(), szOID, sizeof szOID, eKindRFC3161) != 0)
            return 7;
        szOID[sizeof szOID - 1] = 0;
        CHashPtr pTokenHash(session.CreateHash(szOID));
        if (!pTokenHash) {
            BSE_TRACE("E", kCms, "Unknown hash algorithm in time-stamp signature.");
            return -2;
        }
        if (pSignatureValue != nullptr && pSignatureValue->GetData() != nullptr)
            pTokenHash->Update(pSignatureValue->GetData(), static_cast<std::size_t>(pSignatureValue->GetSize()));
        const int r = CheckTimeStamp(session, pTimeStamp, pTokenHash.Get(), validationTime, pStore, timeStampMissing,
                                     "Signature time-stamp validation error %d.");
        if (r != 0)
            return r;
    }
    // The content time-stamp covers the same data as pHash, which is already computed and cannot
    // be redone with another algorithm here. The token must therefore name exactly pHash's
    // algorithm: a SHA-256 imprint against a SHA-1 pHash gives 7, as does a null pHash.
    if (pContentTimeStamp != nullptr) {
        CSignaturePtr pToken(new CSignature());
        pToken->m_pCMS = pContentTimeStamp;
        char szOID[80] = "";
        if (session.GetDigestAlgorithm(pToken.Get(), szOID, sizeof szOID, eKindRFC3161) != 0 || pHash == nullptr ||
            pHash->GetAlgorithm() == nullptr || std::strcmp(szOID, pHash->GetAlgorithm()) != 0) {
            BSE_TRACE("E", kCms, "Unable to verify hash of content time-stamp because of hash algorithm mismatch.");
            return 7;
        }
        std::u16string contentMissing;
        const int r = CheckTimeStamp(session, pContentTimeStamp, pHash, validationTime, pStore, contentMissing,
                                     "Content time-stamp validation error %d.");
        if (r != 0)
            return r;
        // Takes the place of a name found during the walk, so the message for 11 then names the
        // certificate from the content time-stamp's chain.
        if (!contentMissing.empty())
            missingName = contentMissing;
    }
    // Gaps in revocation information outrank an incomplete chain, so a signature with both gives
    // 11 and not 6. A gap in the signature time-stamp's chain ranks lower still and gives 12.
    if (!missingName.empty()) {
        SetMessage(signature, missingName);
        return 11;
    }
    if (!bComplete)
        return 6;
    if (!timeStampMissing.empty()) {
        SetMessage(signature, timeStampMissing);
        return 12;
    }
    return bConforming ? 0 : 10;
}

// True only if the value parses as a time and the resulting date is set, so callers can use date
// without a further test.
bool ValueDate(CDataValue* pValue, BSE::CDate& date) { return pValue != nullptr && pValue->GetTime(date) && date.IsSet(); }

} // namespace

// Hashes the data with the digest implied by the signature algorithm and leaves the key operation
// to the session's VerifyHash, whose result it returns unchanged. Before that, 1 means an
// unreadable algorithm and -2 an unsupported signature or hash algorithm. Null or empty data is
// verified against the hash of no input.
int VerifyFor(CSession& session, CCertificate* pCertificate, CDataValue* pAlgorithm, CDataValue* pSignatureValue,
              const unsigned char* pData, std::uint64_t nLength) {
    char szOID[129] = "";
    if (!GetAlgorithmOID(pAlgorithm, szOID, sizeof szOID)) {
        BSE_TRACE("E", kSigVal, "Malformed CMS: Unable to get signature algorithm OID.");
        return 1;
    }
    CDataValuePtr pUse(pAlgorithm);
    const char* szDigest = nullptr;
    // A combined algorithm is split in two: SHA-256 with RSA, for example, gives SHA-256 for the
    // hash and plain RSA encryption for the key step. PSS and ECDSA keep their original
    // identifier.
    if (const char* d = GetDigestOfRSASignatureAlgorithm(szOID)) {
        szDigest = d;
        pUse = new CAlgorithmIdentifier(g_szOID_RSAEncryption, nullptr);
    } else if (std::strcmp(szOID, kOIDRSAPSS) == 0) {
        // The buffer is static because szDigest still points to it after this block has ended, and
        // thread-local so that parallel verifications do not overwrite each other's value.
        static thread_local char szHash[80];
        // SHA-1 is the PSS default and stays in force when the parameters, or their [0] element
        // naming the hash, are absent or unreadable.
        szDigest = kOIDSHA1;
        CDataValue* pParams = pAlgorithm->GetCount() > 1 ? pAlgorithm->GetAt(1) : nullptr;
        const int i = pParams != nullptr ? pParams->FindTag(0) : -1;
        CDataValue* pTagged = i >= 0 ? pParams->GetAt(i) : nullptr;
        if (pTagged != nullptr && pTagged->GetCount() > 0 && GetAlgorithmOID(pTagged->GetAt(0), szHash, sizeof szHash))
            szDigest = szHash;
    } else if (const char* e = GetDigestOfECDSASignatureAlgorithm(szOID))
        szDigest = e;
    else {
        BSE_TRACE("E", kSigVal, "Verify(): Unsupported signature algorithm %s.", szOID);
        return -2;
    }
    CHashPtr pHash(session.CreateHash(szDigest));
    if (!pHash) {
        BSE_TRACE("E", kSigVal, "Verify(): Unsupported hash algorithm %s.", szDigest);
        return -2;
    }
    if (pData != nullptr && nLength > 0)
        pHash->Update(pData, static_cast<std::size_t>(nLength));
    return session.VerifyHash(pCertificate, pUse.Get(), pSignatureValue, pHash.Get());
}

// Checks the link between a certificate and its issuer only; validity dates, key usage and
// revocation are left to CheckTrust. Every failure, from a null argument to an undecodable
// encoding or a wrong signature, comes back as false.
bool IsSignedByFor(CSession& session, CCertificate* pCertificate, CCertificate* pIssuer) {
    if (pCertificate == nullptr || pIssuer == nullptr)
        return false;
    CDataValuePtr pEncoded = pCertificate->GetEncoded();
    if (!pEncoded)
        return false;
    CMessage message(pEncoded->GetData(), pEncoded->GetSize());
    CDataValuePtr pValue;
    pValue.Attach(DecodeMessage(message));
    if (!pValue || pValue->GetCount() < 3)
        return false;
    // The decoded value supplies the algorithm and the signature, but the signed part is taken
    // from the received bytes, since re-encoding might not reproduce them exactly.
    SSpan tbs;
    if (!RawTBS(pCertificate, tbs))
        return false;
    // The outer algorithm field lies outside the signed bytes, so it must match the one inside
    // them. Without this comparison it could be changed without breaking the signature.
    CDataValuePtr pInner = pCertificate->GetSignatureAlgorithm();
    if (!SameEncoding(pValue->GetAt(1), pInner.Get()))
        return false;
    return session.Verify(pIssuer, pValue->GetAt(1), pValue->GetAt(2), tbs.m_p, static_cast<std::uint64_t>(tbs.m_n)) ==
           0;
}

// Tells the caller which hash to create before it feeds in the data, as CheckTrust does for a
// signature time-stamp. Where the OID comes from depends on the kind: fixed SHA-1, the token's
// message imprint, or the signer's digest algorithm. It returns 0 on success, 1 for malformed
// content, -2 for an unsupported kind and -1 for an unusable buffer.
int GetDigestAlgorithmFor(CSession&, CSignature* pSignature, char* szBuffer, int nSize, int nSubFilter) {
    if (szBuffer == nullptr || nSize <= 0)
        return -1;
    *szBuffer = 0;
    CDataValue* pSignedData = pSignature != nullptr ? CCMS::GetSignedData(pSignature->m_pCMS.Get()) : nullptr;
    // The fixed answer does not look at the signature, so this kind succeeds even when pSignature
    // is null.
    if (nSubFilter == eKindPKCS7SHA1) {
        std::snprintf(szBuffer, static_cast<std::size_t>(nSize), "%s", "1.3.14.3.2.26");
    } else if (nSubFilter == eKindRFC3161) {
        CDataValuePtr pInfo = pSignature != nullptr ? GetTSTInfo(pSignature->m_pCMS.Get()) : nullptr;
        if (!pInfo) {
            BSE_TRACE("E", kCms, "Invalid TSTInfo in time-stamp signature.");
            return 1;
        }
        CDataValuePtr pImprint = GetTSTInfoMessageImprint(pInfo.Get());
        if (!pImprint || !GetAlgorithmOID(GetElement(pImprint.Get(), 0).Get(), szBuffer, nSize)) {
            BSE_TRACE("E", kCms, "Invalid AlgorithmIdentifier in MessageImprint of time-stamp signature.");
            return 1;
        }
    } else if (nSubFilter == eKindPKCS7Detached || nSubFilter == eKindNone || nSubFilter == eKindCAdESDetached) {
        if (!GetAlgorithmOID(GetSignerDigestAlgorithm(pSignedData).Get(), szBuffer, nSize))
            return 1;
    } else {
        BSE_TRACE("E", kCms, "Signature validation of type %d not supported.", nSubFilter);
        return -2;
    }
    szBuffer[nSize - 1] = 0;
    BSE_TRACE("I", kCms, "Signature message digest algorithm: %s", szBuffer);
    return 0;
}

// Works from the cheap checks to the costly ones: attributes and digests, the rules of the kind,
// the certificates, the signature value, the validation time, and last CheckTrust, which supplies
// the final result. Early returns are 1 for malformed content, 2 for a digest mismatch, 3 for
// missing certificates or a missing signer, and -1 or -2 for internal or unsupported cases.
// validationTime is both input and output: the caller gets back the time that was used.
int VerifyCMSFor(CSession& session, CSignature* pSignature, CHash* pHash, BSE::CDate& validationTime, int nSubFilter,
                 CDSS* pStore) {
    if (pSignature == nullptr)
        return -1;
    CDataValue* pSignedData = CCMS::GetSignedData(pSignature->m_pCMS.Get());
    if (pSignedData == nullptr) {
        BSE_TRACE("E", kCms, "Malformed CMS: Missing signedData.");
        return 1;
    }
    CDataValuePtr pDigest = pHash != nullptr ? pHash->GetValue() : nullptr;
    BSE::CObjectPtr<CRevocationInformation> pInformation(new CRevocationInformation());
    // Once false it is not set again. Breaches that still allow verification clear it, and an
    // otherwise good signature then ends with 10 in place of 0. An unknown kind starts out as
    // false.
    bool bConforming = nSubFilter == eKindPKCS7Detached || nSubFilter == eKindPKCS7SHA1 ||
                       nSubFilter == eKindRFC3161 || nSubFilter == eKindCAdESDetached || nSubFilter == eKindNone;
    CDataValuePtr pAttributes = GetSignedAttributes(pSignedData);
    CDataValuePtr pContentType, pMessageDigest, pSigningTime, pSigningCertificate, pContentTimeStamp;
    bool bArchival = false;
    if (pAttributes)
        for (int i = 0; i < pAttributes->GetCount(); ++i) {
            CDataValue* pAttribute = pAttributes->GetAt(i);
            char szType[80] = "";
            if (pAttribute == nullptr || !GetAlgorithmOID(pAttribute, szType, sizeof szType)) {
                BSE_TRACE("E", kCms, "Malformed CMS: invalid signed attribute.");
                return 1;
            }
            // An attribute is a type followed by a set of values, of which only the first is used
            // here. If a type occurs twice, the later one replaces the earlier, except that
            // revocation values accumulate.
            CDataValuePtr pFirst = GetElement(GetSecondElement(pAttribute).Get(), 0);
            if (std::strcmp(szType, g_szOID_ContentType) == 0)
                pContentType = pFirst;
            else if (std::strcmp(szType, g_szOID_MessageDigest) == 0) {
                if (!pFirst) {
                    BSE_TRACE("E", kCms, "Malformed CMS.");
                    return 1;
                }
                pMessageDigest = pFirst;
                // For the two excluded kinds pHash does not stand for the signed content itself:
                // it is compared with the encapsulated SHA-1 value or the message imprint further
                // down. Their message-digest attribute is checked against the encapsulated content
                // instead.
                if (pDigest && nSubFilter != eKindPKCS7SHA1 && nSubFilter != eKindRFC3161) {
                    // A digest of the wrong length is a format fault and gives 1, for example 20
                    // bytes against 32. Equal lengths with different bytes mean that the data does
                    // not match, which gives 2.
                    if (pFirst->GetSize() != pDigest->GetSize()) {
                        BSE_TRACE("E", kCms, "Malformed CMS.");
                        return 1;
                    }
                    if (!SameValue(pFirst.Get(), pDigest.Get())) {
                        BSE_TRACE("E", kCms, "Digest does not match.");
                        return 2;
                    }
                }
            } else if (std::strcmp(szType, g_szOID_RevocationArchival) == 0) {
                AddRevocationValues(*pInformation, pFirst.Get());
                bArchival = true;
            } else if (std::strcmp(szType, g_szOID_SigningTime) == 0)
                pSigningTime = pFirst;
            else if (std::strcmp(szType, kOIDSigningCertificate) == 0 ||
                     std::strcmp(szType, g_szOID_SigningCertificateV2) == 0)
                pSigningCertificate = pAttribute;
            else if (std::strcmp(szType, g_szOID_ContentTimeStamp) == 0)
                pContentTimeStamp = pFirst;
        }
    CDataValuePtr pCRLs = GetCRLs(pSignedData);
    if (pCRLs)
        for (int i = 0; i < pCRLs->GetCount(); ++i) {
            CDataValue* pEntry = pCRLs->GetAt(i);
            if (pEntry == nullptr)
                continue;
            // An entry with tag 1 is the \"other format\" choice, an OID followed by its data, and
            // it is taken only when the OID names OCSP. Entries with another tag are treated as
            // CRLs.
            const bool bTagged1 = pEntry->GetTag() == 1 && pEntry->GetCount() >= 2;
            if (!bTagged1 && pEntry->GetTag() != 1)
                pInformation->AddCRL(pEntry);
            else if (bTagged1 && IsAlgorithm(pEntry, kOIDOCSPFormat))
                pInformation->AddOCSPResponse(pEntry->GetAt(1));
            else
                BSE_TRACE("I", kCms, "Unknown type in RevocationInfoChoice.");
        }
    CDataValuePtr pRevocationValues = FindUnsignedAttribute(pSignedData, kOIDRevocationValues);
    if (pRevocationValues)
        AddRevocationValues(*pInformation, GetElement(GetSecondElement(pRevocationValues.Get()).Get(), 0).Get());
    CDataValuePtr pEncap = GetEncapsulatedContentInfo(pSignedData);
    // Null for a detached signature. The kinds below differ mainly in whether they demand this
    // content or object to it.
    CDataValuePtr pContent = GetElement(GetElement(pEncap.Get(), 1).Get(), 0);
    switch (nSubFilter) {
    case eKindPKCS7Detached:
        // Signed attributes are optional for this kind, but when present they must name the
        // content type and the digest. Without them the signature value covers pHash directly.
        if (pAttributes && (!pContentType || !pMessageDigest)) {
            BSE_TRACE("E", kCms, "One or more required signed attributes are missing.");
            return 1;
        }
        if (pContent) {
            BSE_TRACE("I", kCms, "Encapsulated content not allowed for signature type.");
            bConforming = false;
        }
        if (pCRLs) {
            BSE_TRACE("I", kCms, "Attribute SignedData.crls not allowed for signature type.");
            bConforming = false;
        }
        break;
    // The document's SHA-1 digest is itself the encapsulated content, as an OCTET STRING (tag 4).
    // This comparison ties the signature to the document, so a missing pDigest counts as a
    // mismatch.
    case eKindPKCS7SHA1: {
        CDataValuePtr pType = GetElement(pEncap.Get(), 0);
        if (!pType || !pType->IsEqual(g_szOID_Data))
            BSE_TRACE("E", kCms, "EncapsulatedContentInfo has wrong OID.");
        if (!pContent || pContent->GetTag() != 4) {
            BSE_TRACE("E", kCms, "SHA-1 digest missing in EncapsulatedContentInfo.");
            return 1;
        }
        if (!pDigest || !SameValue(pContent.Get(), pDigest.Get())) {
            BSE_TRACE("E", kCms, "SHA-1 Digest does not match.");
            return 2;
        }
        break;
    }
    case eKindNone:
        if (!pMessageDigest && !pContent) {
            BSE_TRACE("E", kCms, "One or more required signed attributes are missing.");
            return 1;
        }
        break;
    case eKindRFC3161: {
        CDataValuePtr pInfo = GetTSTInfo(pSignature->m_pCMS.Get());
        if (!pInfo) {
            BSE_TRACE("E", kCms, "Invalid TSTInfo in time-stamp signature.");
            return 1;
        }
        // The imprint holds the hash algorithm and then the hashed value. Matching that value with
        // pDigest ties the token to the data it stamps.
        CDataValuePtr pImprint = GetTSTInfoMessageImprint(pInfo.Get());
        CDataValuePtr pHashed = GetElement(pImprint.Get(), 1);
        if (!GetElement(pImprint.Get(), 0) || !pHashed) {
            BSE_TRACE("E", kCms, "Invalid MessageImprint in time-stamp signature.");
            return 1;
        }
        if (!pDigest || !SameValue(pHashed.Get(), pDigest.Get())) {
            BSE_TRACE("E", kCms, "Hash mismatch in time-stamp signature.");
            return 2;
        }
        BSE::CDate genTime;
        if (!GetTSTInfoGenTime(pInfo.Get(), genTime) || !genTime.IsSet()) {
            BSE_TRACE("E", kCms, "Invalid or missing genTime in TSTInfo of time-stamp signature.");
            return 1;
        }
        // Overwrites the caller's time, so the token's certificates are judged at the moment the
        // token states. Having a set time also keeps the signing-time attribute from being
        // consulted below.
        validationTime = genTime;
        break;
    }
    case eKindCAdESDetached:
        // The first four checks are mandatory and end with 1. The later ones concern items this
        // kind does not permit but which do not prevent verification, so they only clear
        // bConforming.
        if (!pContentType || !pContentType->IsEqual(g_szOID_Data)) {
            BSE_TRACE("E", kCms, "Attribute content-type has invalid value.");
            return 1;
        }
        if (!pMessageDigest) {
            BSE_TRACE("E", kCms, "Attribute message-digest is missing.");
            return 1;
        }
        if (!pSigningCertificate) {
            BSE_TRACE("E", kCms, "Attribute ESS signing-certificate(-v2) is missing.");
            return 1;
        }
        if (pContent) {
            BSE_TRACE("E", kCms, "Encapsulated content not allowed for signature type.");
            return 1;
        }
        if (bArchival) {
            BSE_TRACE("I", kCms, "Signed attribute adbe-revocationInfoArchival not allowed.");
            bConforming = false;
        }
        if (pSigningTime) {
            BSE_TRACE("I", kCms, "Signed attribute signing-time not allowed.");
            bConforming = false;
        }
        if (pCRLs) {
            BSE_TRACE("I", kCms, "Attribute SignedData.crls not allowed for signature type.");
            bConforming = false;
        }
        if (pRevocationValues) {
            BSE_TRACE("I", kCms, "Unsigned attribute id-aa-ets-revocationValues not allowed for signature type.");
            bConforming = false;
        }
        break;
    default:
        BSE_TRACE("E", kCms, "Unspecified signature type %d.", nSubFilter);
        break;
    }
    CDataValuePtr pInfos = GetSignerInfos(pSignedData);
    if (pInfos && pInfos->GetCount() > 1) {
        BSE_TRACE("I", kCms, "SignedData contains multiple SignerInfos (%d).", pInfos->GetCount());
        bConforming = false;
    }
    CDataValuePtr pCertificates = GetCertificates(pSignedData);
    if (!pCertificates) {
        BSE_TRACE("E", kCms, "CMS doesn't contain any certificates.");
        return 3;
    }
    BSE::CObjectPtr<CEmbeddedStore> pCMSStore(new CEmbeddedStore("CMS Store"));
    for (int i = 0; i < pCertificates->GetCount(); ++i) {
        CDataValue* pEntry = pCertificates->GetAt(i);
        CCertificatePtr pCertificate(pEntry != nullptr ? new CEmbeddedCertificate(pEntry) : nullptr);
        // One unreadable certificate rejects the whole signature, even if it is not the signer's.
        if (!pCertificate || !pCertificate->IsValid()) {
            BSE_TRACE("E", kCms, "Malformed CMS.");
            return 1;
        }
        pCMSStore->AddCertificate(pCertificate.Get());
    }
    // The signer is looked up only among the certificates embedded in the signature, using the
    // signer identifier and, if present, the signing-certificate attribute.
    CCertificatePtr pSigner = FindSignerCertificate(pCMSStore.Get(), &session, GetSignerIdentifier(pSignedData).Get(),
                                                    pSigningCertificate.Get());
    if (!pSigner) {
        BSE_TRACE("E", kCms, "The CMS doesn't contain the signer's certificate.");
        return 3;
    }
    CDataValuePtr pSignatureValue = GetSignatureValue(pSignedData);
    if (!pSignatureValue) {
        BSE_TRACE("E", kCms, "Malformed CMS.");
        return 1;
    }
    // Chooses what the signature value covers. With neither content nor attributes it is pHash
    // itself; with content alone, the hash of that content; with signed attributes, a hash of the
    // attributes, whose message digest in turn stands for the content. Once content or attributes
    // exist, the hash uses the signer's digest algorithm.
    CHashPtr pVerifyHash(pHash);
    if (pContent || pAttributes) {
        char szOID[80] = "";
        if (!GetAlgorithmOID(GetSignerDigestAlgorithm(pSignedData).Get(), szOID, sizeof szOID)) {
            BSE_TRACE("E", kCms, "Malformed CMS.");
            return 1;
        }
        pVerifyHash = session.CreateHash(szOID);
        if (!pVerifyHash)
            return -2;
        if (pContent) {
            if (pContent->GetData() != nullptr)
                pVerifyHash->Update(pContent->GetData(), static_cast<std::size_t>(pContent->GetSize()));
            if (pMessageDigest) {
                CDataValuePtr pValue = pVerifyHash->GetValue();
                if (!SameValue(pValue.Get(), pMessageDigest.Get())) {
                    BSE_TRACE("E", kCms, "Message digest and digest of encapsulated content do not match.");
                    return 2;
                }
                // A fresh hash is needed because the signature covers the attributes alone; the
                // content already fed in would otherwise be part of the result.
                pVerifyHash = session.CreateHash(szOID);
                if (!pVerifyHash)
                    return -2;
            }
        }
        if (pAttributes) {
            // The attributes as received, with the SET tag; re-encoded only when they cannot be found.
            SSpan raw;
            if (RawSignedAttributes(pSignature->GetBytes(), pSignature->m_nSize, raw) && raw.m_n > 0) {
                // In the message the attributes carry the [0] tag, but the signature is computed
                // over them as a SET. The first byte is therefore replaced by 0x31 and the rest
                // hashed unchanged: A0 2B ... is hashed as 31 2B ... . The length bytes stay the
                // same, since both tags take one byte.
                const unsigned char kSet = 0x31;
                pVerifyHash->Update(&kSet, 1);
                pVerifyHash->Update(raw.m_p + 1, static_cast<std::size_t>(raw.m_n - 1));
            } else {
                CDataValuePtr pSet(new CSet());
                for (int i = 0; i < pAttributes->GetCount(); ++i)
                    pSet->Add(pAttributes->GetAt(i));
                CMessage message;
                if (!EncodeMessage(message, pSet))
                    return -1;
                pVerifyHash->Update(message.GetData(), static_cast<std::size_t>(message.GetLength()));
            }
        }
    }
    // Reached with null when the caller passed no hash and the signature has neither content nor
    // attributes, so there is nothing to verify against.
    if (!pVerifyHash)
        return -1;
    char szAlgorithm[129] = "";
    CDataValuePtr pAlgorithm = GetSignerSignatureAlgorithm(pSignedData);
    if (!GetAlgorithmOID(pAlgorithm.Get(), szAlgorithm, sizeof szAlgorithm)) {
        BSE_TRACE("E", kCms, "Malformed CMS.");
        return 1;
    }
    BSE_TRACE("I", kCms, "Signature algorithm: %s", szAlgorithm);
    // The digest is already settled in pVerifyHash, so the combined RSA identifier is reduced to
    // the key algorithm, as in VerifyFor.
    if (GetDigestOfRSASignatureAlgorithm(szAlgorithm) != nullptr)
        pAlgorithm = new CAlgorithmIdentifier(g_szOID_RSAEncryption, nullptr);
    const int nVerify = session.VerifyHash(pSigner.Get(), pAlgorithm.Get(), pSignatureValue.Get(), pVerifyHash.Get());
    if (nVerify != 0) {
        BSE_TRACE("E", kCms, "Signature validation error %d.", nVerify);
        return nVerify;
    }
    // The validation time is chosen by rank: the embedded time-stamp, the time already set, the
    // signing-time attribute, then the current time. The time-stamp wins even over a time the
    // caller supplied. Its genTime is read here before the token is verified; CheckTrust does that
    // afterwards.
    CDataValuePtr pToken = GetTimeStampToken(pSignedData);
    bool bTimeFromToken = false;
    if (pToken) {
        CDataValuePtr pInfo = GetTSTInfo(pToken.Get());
        BSE::CDate genTime;
        if (pInfo && GetTSTInfoGenTime(pInfo.Get(), genTime) && genTime.IsSet()) {
            BSE_TRACE("D", kCms, "Using validation time indicated by embedded signature time-stamp.");
            validationTime = genTime;
            bTimeFromToken = true;
        } else
            BSE_TRACE("E", kCms, "Ignoring invalid embedded signature time-stamp.");
    }
    if (!bTimeFromToken && !validationTime.IsSet() && pSigningTime) {
        BSE::CDate signingTime;
        if (ValueDate(pSigningTime.Get(), signingTime)) {
            BSE_TRACE("D", kCms, "Using validation time indicated by signing-time attribute.");
            validationTime = signingTime;
        } else
            BSE_TRACE("E", kCms, "Ignoring invalid signing-time attribute.");
    }
    if (!validationTime.IsSet()) {
        BSE_TRACE("I", kCms, "Using current time as validation time.");
        const time_t now = std::time(nullptr);
        validationTime.SetUTCTime(&now, BSE::CDate::eAll);
    }
    // pHash is passed on, not pVerifyHash, because a content time-stamp covers the caller's data.
    // The raw pointers stay valid for the call, as the local smart pointers live until it returns.
    return CheckTrust(session, *pSignature, pSigner.Get(), pCMSStore.Get(), pInformation.Get(), validationTime, pHash,
                      pStore, pToken.Get(), pContentTimeStamp.Get(), pSignatureValue.Get(), bConforming);
}

} // namespace SIG
