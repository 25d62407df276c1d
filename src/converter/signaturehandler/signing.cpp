// Signing: the certificate, its chain and their revocation information, then the CMS, its
// signature, the signature time-stamp and the size estimate.
#include <cstring>
#include <ctime>
#include <string>

#include "base/text.h"
#include "base/trace.h"
#include "signature/asn1/encoder.h"
#include "signature/certificates/algorithms.h"
#include "signature/revocation/crl.h"
#include "signature/revocation/ocsp.h"
#include "signature/revocation/revinfo.h"
#include "signature/session/cms.h"
#include "signature/session/dss.h"
#include "converter/signaturehandler/common.h"
#include "converter/signaturehandler/handler.h"

namespace SIG {

namespace {

const char kSessionComponent[] = "Signature Session";
const char kOIDEC[] = "1.2.840.10045.2.1";

using namespace handler;

const unsigned short* OrNull(const std::u16string& text) {
    return text.empty() ? nullptr : reinterpret_cast<const unsigned short*>(text.c_str());
}

BSE::CDate ReferenceTime() {
    time_t t = std::time(nullptr);
    BSE::AddTimeSpan(t, 5);
    BSE::CDate date;
    date.SetLocalTime(&t, BSE::CDate::eAll);
    return date;
}

CCertificate* ChainAt(const BSE::CIObjectArray& chain, int i) { return dynamic_cast<CCertificate*>(chain.GetAt(i)); }

// Steps of the chain: validity, key usage and revocation information. False: the call ends.
bool CheckChain(CSession& session, CSignature& result, CSignatureParameters& parameters, CDSS* pStore,
                BSE::CIObjectArray& chain, const BSE::CDate& reference, CDataValuePtr& pOCSPs, CDataValuePtr& pCRLs) {
    COCSPCache ocspCache(parameters.m_bNoCache);
    CCRLCache crlCache(parameters.m_bNoCache);
    for (int i = 0; i < chain.GetCount(); ++i) {
        CCertificate* pCertificate = ChainAt(chain, i);
        if (pCertificate == nullptr)
            continue;
        if (!pCertificate->IsValidAt(reference)) {
            result.m_nCode = 11;
            SetMessage(result, Quoted(pCertificate) + u" has expired or is not yet valid.");
            return false;
        }
        if (const std::u16string failure = KeyUsageFailure(pCertificate, i); !failure.empty()) {
            result.m_nCode = 11;
            SetMessage(result, failure);
            return false;
        }
        if (i + 1 >= chain.GetCount())
            break;
        bool bWanted = parameters.m_nRevocationMode != 0;
        CCertificate* pIssuer = ChainAt(chain, i + 1);
        if (pIssuer == nullptr)
            continue;
        const bool bHasOCSP = HasText(pCertificate->GetOCSPResponderURL());
        const bool bHasCRL = HasText(pCertificate->GetCRLURL());
        if (pStore != nullptr && bWanted) {
            BSE::CObjectPtr<CRevocationInformation> pInfo = pStore->GetRevocationInformation();
            int nStatus = -1;
            if (bHasOCSP && pInfo && FindOCSPResponse(pInfo.Get(), pCertificate, pIssuer, reference, &session, nStatus))
                bWanted = false;
            else if (bHasCRL && pInfo && FindCRL(pInfo.Get(), pCertificate, pIssuer, reference, &session))
                bWanted = false;
        }
        if (!bWanted)
            continue;
        const std::string subject = LocalText(pCertificate->GetSubjectName());
        bool bOCSPFailed = false;
        if ((parameters.m_nRevocationMode & CSignatureParameters::eRevocationOCSP) != 0 && bHasOCSP) {
            CDataValuePtr pResponse =
                ocspCache.GetResponse(&session, pCertificate, pIssuer, session.GetRequestProxyURL(&parameters),
                                      session.GetRequestProxyCredentials(&parameters));
            COCSPResponse response(pResponse.Get());
            bool bDone = false;
            if (response) {
                const int nStatus = response.GetStatusFor(&session, pCertificate, pIssuer, reference);
                if (nStatus == -1)
                    BSE_TRACE("E", kSessionComponent, "OCSP response is missing cert status of \"%s\".", subject.c_str());
                else if (nStatus == 0) {
                    if (!pOCSPs)
                        pOCSPs = new CSequence();
                    pOCSPs->Add(response.Get());
                    bDone = true;
                } else if (nStatus == 1) {
                    result.m_nCode = 11;
                    SetMessage(result, Quoted(pCertificate) + u" has been revoked according to OCSP response.");
                    return false;
                } else
                    BSE_TRACE("E", kSessionComponent, "OCSP response for \"%s\" invalid.", subject.c_str());
            }
            if (bDone)
                continue;
            bOCSPFailed = true;
        }
        if ((parameters.m_nRevocationMode & CSignatureParameters::eRevocationCRL) != 0 && bHasCRL) {
            CDataValuePtr pList = crlCache.GetCRL(pCertificate, pIssuer, &session,
                                                  session.GetRequestProxyURL(&parameters),
                                                  session.GetRequestProxyCredentials(&parameters));
            CCRLResponse crl(pList.Get());
            if (crl) {
                const int nStatus = crl.GetCertStatus(pCertificate, nullptr);
                if (nStatus == 0) {
                    if (!pCRLs)
                        pCRLs = new CSequence();
                    pCRLs->Add(crl.Get());
                    continue;
                }
                if (nStatus == 1) {
                    result.m_nCode = 11;
                    SetMessage(result, Quoted(pCertificate) + u" has been revoked according to CRL.");
                    return false;
                }
                BSE_TRACE("E", kSessionComponent, "CRL response for \"%s\" invalid.", subject.c_str());
            }
            result.m_nCode = bOCSPFailed ? 4 : 8;
            SetMessage(result, Subject(pCertificate));
            continue;
        }
        if (bOCSPFailed) {
            result.m_nCode = 4;
            SetMessage(result, Subject(pCertificate));
        } else
            BSE_TRACE("E", kSessionComponent, "No OCSP or CRL available for certificate \"%s\".", subject.c_str());
    }
    return true;
}

// Chain certificates the store holds or takes leave the chain; the revocation information
// goes into the store when it takes all three kinds.
void MoveIntoStore(CDSS* pStore, BSE::CIObjectArray& chain, CDataValuePtr& pOCSPs, CDataValuePtr& pCRLs) {
    BSE::CObjectPtr<CEmbeddedStore> pKnown = pStore->GetStore();
    const bool bCanAdd = pStore->CanAddAll();
    for (int i = chain.GetCount() - 1; i >= 1; --i) {
        CCertificate* pCertificate = ChainAt(chain, i);
        if (pCertificate == nullptr)
            continue;
        CDataValuePtr pPrint = pCertificate->GetFingerprint();
        const bool bHeld = pKnown && pPrint && pPrint->GetSize() == 20 &&
                           pKnown->FindCertificate(pPrint->GetData(), nullptr, nullptr, nullptr);
        if (bHeld || (bCanAdd && pStore->AddCertificate(pCertificate)))
            chain.RemoveAt(i);
    }
    if (!bCanAdd)
        return;
    if (pCRLs)
        for (int i = 0; i < pCRLs->GetCount(); ++i)
            pStore->AddCRL(pCRLs->GetAt(i));
    if (pOCSPs)
        for (int i = 0; i < pOCSPs->GetCount(); ++i)
            pStore->AddOCSPResponse(pOCSPs->GetAt(i));
    pCRLs = nullptr;
    pOCSPs = nullptr;
}

// The parameters of a signature time-stamp.
CSignatureParameters TimeStampParameters(const CSignatureParameters& parameters, int nRevocationMode) {
    CSignatureParameters p;
    p.m_nType = CSignatureParameters::eTypeDocumentTimeStamp;
    p.m_proxyURL = parameters.m_proxyURL;
    p.m_proxyCredentials = parameters.m_proxyCredentials;
    p.m_tsaURL = parameters.m_tsaURL;
    p.m_tsaCredentials = parameters.m_tsaCredentials;
    p.m_nRevocationMode = nRevocationMode;
    p.m_bNoCache = parameters.m_bNoCache;
    return p;
}

// The size estimate of the unsigned CMS; 0 with code -1 when it cannot be computed.
std::uint64_t EstimateSize(CSignature& result, CCMS& cms, int nPadding) {
    CDERSizeComputer computer;
    const std::uint64_t nBase = cms.Accept(computer) ? computer.GetSize() : 0;
    if (nBase == 0) {
        BSE_TRACE("E", kSessionComponent, "Error calculating size of signature.");
        result.m_nCode = -1;
        return 0;
    }
    std::uint64_t n = nBase;
    CDataValuePtr pInfo = result.m_pCertificate->GetSubjectPublicKeyInfo();
    char szOID[80] = "";
    if (!GetAlgorithmOID(GetElement(pInfo.Get(), 0).Get(), szOID, sizeof szOID))
        szOID[0] = 0;
    if (std::strcmp(szOID, g_szOID_RSAEncryption) == 0) {
        n += nPadding == CSession::ePaddingPSS ? 153 : 96;
        const int nBits = GetRSAModulusBits(pInfo.Get());
        if (nBits <= 0) {
            BSE_TRACE("E", kSessionComponent, "Error getting size of rsa modulus n.");
            result.m_nCode = -1;
        } else
            n += 6 + static_cast<std::uint64_t>(nBits / 8 + 1);
    } else if (std::strcmp(szOID, kOIDEC) == 0)
        n += 241;
    else
        n += 81;
    return n + n / 40;
}

} // namespace

CSignaturePtr CreateSignatureFor(CSession& session, CSignature* pPrevious, CSignatureParameters* pParameters,
                                 CHash* pHash, CSessionProperties* pProperties, CDSS* pStore) {
    if (pParameters == nullptr)
        return nullptr;
    CSignaturePtr pResult(pPrevious != nullptr ? pPrevious : new CSignature());
    CSignature& result = *pResult;
    result.m_nCode = 0;
    result.m_message.Clear();
    if (!result.m_pStore) {
        bool bCurrentUser = pParameters->m_bCurrentUser;
        if (CSessionProperty* p = session.FindProperty(pProperties, u"StoreLocation"); p != nullptr) {
            const std::u16string value = p->GetText() != nullptr ? reinterpret_cast<const char16_t*>(p->GetText()) : u"";
            if (value == u"Current User")
                bCurrentUser = true;
            else if (value == u"Local Machine")
                bCurrentUser = false;
            else
                BSE_TRACE("E", kSessionComponent, "Value for session property StoreLocation invalid: %s",
                          LocalText(p->GetText()).c_str());
        }
        const std::string storeName = LocalText(OrNull(pParameters->m_storeName));
        result.m_pStore = session.GetCertificateStore(storeName.empty() ? nullptr : storeName.c_str(), bCurrentUser,
                                                      pProperties);
        if (!result.m_pStore) {
            result.m_nCode = 2;
            return pResult;
        }
    }
    if (!result.m_pCertificate) {
        result.m_pCertificate = result.m_pStore->FindCertificate(
            pParameters->GetFingerprint(), OrNull(pParameters->m_certificateName), OrNull(pParameters->m_issuerName),
            OrNull(pParameters->m_serialNumber));
        if (!result.m_pCertificate) {
            result.m_nCode = 3;
            return pResult;
        }
    }
    const BSE::CDate reference = ReferenceTime();
    if (!result.m_pCMS) {
        BSE::CIObjectArray chain;
        result.m_pStore->GetTrustChain(result.m_pCertificate.Get(), chain);
        if (chain.IsEmpty())
            chain.Add(result.m_pCertificate.Get());
        CDataValuePtr pOCSPs, pCRLs;
        if (!CheckChain(session, result, *pParameters, pStore, chain, reference, pOCSPs, pCRLs))
            return pResult;
        if (pStore != nullptr)
            MoveIntoStore(pStore, chain, pOCSPs, pCRLs);
        const int nKind = pParameters->m_nType == CSignatureParameters::eTypeCAdESDetached ? eCMSKindCAdESDetached
                                                                                            : eCMSKindPKCS7Detached;
        result.m_pCMS = new CCMS(chain, nKind, pCRLs.Get(), pOCSPs.Get());
        if (!pParameters->m_tsaURL.empty()) {
            CSignatureParameters tsp = TimeStampParameters(*pParameters, pParameters->m_nRevocationMode);
            CSignaturePtr pToken = session.CreateTimeStamp(nullptr, &tsp, nullptr, pProperties, nullptr);
            if (pToken && pToken->m_nCode == 0 && pToken->m_nSize > 0) {
                const std::uint64_t nSize = pToken->m_nSize;
                CDataValuePtr pPlaceholder(
                    new COctetStringValue(std::string(static_cast<std::size_t>(nSize), '\0').data(), nSize));
                static_cast<CCMS*>(result.m_pCMS.Get())->SetTimeStampToken(pPlaceholder.Get());
            } else
                result.m_nCode = 5;
        }
    }
    CCMS* pCMS = dynamic_cast<CCMS*>(result.m_pCMS.Get());
    if (pCMS == nullptr) {
        result.m_nCode = -1;
        return pResult;
    }
    CKeyPtr pKey = session.GetPrivateKey(result.m_pCertificate.Get());
    if (!pKey) {
        BSE_TRACE("E", kSessionComponent, "Private key not available.");
        session.SetErrorText(reinterpret_cast<const unsigned short*>(u"Private key not available."));
        result.m_nCode = 6;
        result.m_message = reinterpret_cast<const unsigned short*>(u"Private key not available.");
        return pResult;
    }
    int nPadding = CSession::ePaddingDefault;
    CDataValuePtr pKeyAlgorithm = pKey->GetAlgorithm();
    if (pKeyAlgorithm && IsAlgorithm(pKeyAlgorithm.Get(), g_szOID_RSAEncryption)) {
        CSessionProperty* p = session.FindProperty(pProperties, u"SigAlgo");
        if (p != nullptr && p->GetText() != nullptr) {
            const std::u16string value = reinterpret_cast<const char16_t*>(p->GetText());
            if (value == u"RSA_SSA_PSS")
                nPadding = CSession::ePaddingPSS;
            else if (value == u"RSA_RSA")
                nPadding = CSession::ePaddingPKCS1;
            else {
                BSE_TRACE("E", kSessionComponent, "Unknown signing algorithm specified: \"%s\".",
                          LocalText(p->GetText()).c_str());
                result.m_nCode = -2;
                return pResult;
            }
        }
    }
    if (pHash != nullptr && result.GetBytes() == nullptr) {
        const int nSign = pCMS->Sign(&session, pHash, pKey.Get(), nPadding);
        if (nSign != 0) {
            BSE_TRACE("E", kSessionComponent, "Sign failed.");
            result.m_nCode = nSign;
            result.m_message = reinterpret_cast<const unsigned short*>(session.GetErrorText().c_str());
            return pResult;
        }
        CDataValuePtr pToken;
        if (!pParameters->m_tsaURL.empty()) {
            CHashPtr pTokenHash(pHash->GetAlgorithm() != nullptr ? session.CreateHash(pHash->GetAlgorithm()) : nullptr);
            if (!pTokenHash) {
                BSE_TRACE("I", kSessionComponent, "Unable to create hash for time-stamp.");
                result.m_nCode = -2;
                return pResult;
            }
            CDataValuePtr pValue = GetSignatureValue(CCMS::GetSignedData(pCMS));
            if (pValue && pValue->GetData() != nullptr)
                pTokenHash->Update(pValue->GetData(), static_cast<std::size_t>(pValue->GetSize()));
            CSignatureParameters tsp = TimeStampParameters(*pParameters, 0);
            CSignaturePtr pStamp = session.CreateTimeStamp(nullptr, &tsp, pTokenHash.Get(), pProperties, nullptr);
            if (pStamp && pStamp->m_nCode == 0 && pStamp->GetBytes() != nullptr) {
                CMessage message(pStamp->GetBytes(), pStamp->m_nSize);
                pToken.Attach(DecodeMessage(message));
            }
            if (!pToken)
                result.m_nCode = 5;
        }
        pCMS->SetTimeStampToken(pToken.Get());
        CMessage encoded;
        if (!EncodeMessage(encoded, pCMS)) {
            result.m_nCode = -1;
            return pResult;
        }
        result.SetBytes(encoded.GetData(), encoded.GetLength());
    }
    if (result.m_nSize == 0)
        result.m_nSize = EstimateSize(result, *pCMS, nPadding);
    return pResult;
}

} // namespace SIG
