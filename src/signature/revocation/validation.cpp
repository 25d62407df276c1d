#include "signature/revocation/validation.h"

#include <string>
#include <vector>

#include "base/trace.h"
#include "signature/certificates/store.h"
#include "signature/revocation/dss.h"
#include "signature/revocation/revinfo.h"
#include "signature/revocation/tsp.h"
#include "signature/session/cms.h"

namespace SIG {

namespace {

constexpr const char* kComponent = "Signature Session";
constexpr const char* kOCSPNoCheckOID = "1.3.6.1.5.5.7.48.1.5";

void SetMessage(CSignature* pSignature, const std::u16string& text) {
    if (pSignature != nullptr)
        pSignature->m_message = reinterpret_cast<const unsigned short*>(text.c_str());
}

std::u16string Utf16(const unsigned short* text) {
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}

BSE::CDate Now() {
    BSE::CDate now;
    now.SetUTCTime(nullptr, BSE::CDate::eAll);
    return now;
}

// The state of one call.
struct CValidationRun {
    CSession& session;
    CDSS* pStore;
    BSE::CObjectPtr<CRevocationInformation> cmsInformation;

    int Embed(CSignature* pSignature, CCertificate* pCertificate, CCertificate* pIssuer, const BSE::CDate& time,
              int depth, std::vector<std::string>& responders);
};

int CValidationRun::Embed(CSignature* pSignature, CCertificate* pCertificate, CCertificate* pIssuer,
                          const BSE::CDate& time, int depth, std::vector<std::string>& responders) {
    COCSPCache ocspCache(false);
    CCRLCache crlCache(false);
    const bool hasOCSP = !NarrowText(pCertificate->GetOCSPResponderURL()).empty();
    const bool hasCRL = !NarrowText(pCertificate->GetCRLURL()).empty();
    BSE::CObjectPtr<CRevocationInformation> dssInformation;
    if (pStore != nullptr)
        dssInformation = pStore->GetRevocationInformation();
    if (hasOCSP) {
        int status = 0;
        if (FindOCSPResponse(dssInformation, pCertificate, pIssuer, time, &session, status) ||
            FindOCSPResponse(cmsInformation, pCertificate, pIssuer, time, &session, status))
            return eValidationOK;
    }
    if (hasCRL && (FindCRL(dssInformation, pCertificate, pIssuer, time, &session) ||
                   FindCRL(cmsInformation, pCertificate, pIssuer, time, &session)))
        return eValidationOK;
    if (!hasOCSP && !hasCRL)
        return eValidationOK;
    const std::string name = NarrowText(pCertificate->GetSubjectName());
    if (!pCertificate->IsValidAt(Now())) {
        BSE_TRACE("E", kComponent, "Unable to embed revocation information for \"%s\" because the certificate has expired.",
                  name.c_str());
        SetMessage(pSignature, Utf16(pCertificate->GetSubjectName()));
        return eValidationRevocationMissing;
    }
    if (hasOCSP) {
        COCSPResponse response(
            ocspCache.GetResponse(&session, pCertificate, pIssuer, session.GetProxyURL(), session.GetProxyCredentials()));
        if (response) {
            CCertificatePtr responder;
            BSE::CDate producedAt;
            if (response.FindResponderCertificate(pIssuer, responder, producedAt) && !IsSameCertificate(responder, pIssuer) &&
                responder->GetExtension(kOCSPNoCheckOID).IsNull()) {
                // A responder that answers for itself, or a chain of responders, ends here.
                CDataValuePtr fingerprint = responder->GetFingerprint();
                const std::string key =
                    fingerprint ? std::string(reinterpret_cast<const char*>(fingerprint->GetData()),
                                              static_cast<std::size_t>(fingerprint->GetSize()))
                                : std::string();
                bool seen = key.empty() || depth >= kMaxResponderDepth;
                for (const std::string& other : responders)
                    seen = seen || other == key;
                int result = eValidationRevocationMissing;
                if (!seen) {
                    responders.push_back(key);
                    result = Embed(pSignature, responder, pIssuer, time, depth + 1, responders);
                }
                if (result != eValidationOK) {
                    BSE_TRACE("E", kComponent, "Unable to embed revocation information for OCSP responder \"%s\".",
                              NarrowText(responder->GetSubjectName()).c_str());
                    SetMessage(pSignature, Utf16(responder->GetSubjectName()));
                    return eValidationRevocationMissing;
                }
            }
            if (pStore != nullptr)
                pStore->AddOCSPResponse(response);
            return eValidationOK;
        }
    }
    if (hasCRL) {
        CDataValuePtr crl =
            crlCache.GetCRL(pCertificate, pIssuer, &session, session.GetProxyURL(), session.GetProxyCredentials());
        if (crl) {
            if (pStore != nullptr)
                pStore->AddCRL(crl);
            return eValidationOK;
        }
    }
    BSE_TRACE("E", kComponent, "Unable to embed revocation information for \"%s\".", name.c_str());
    SetMessage(pSignature, Utf16(pCertificate->GetSubjectName()));
    return eValidationRevocationMissing;
}

int AddValidationInformationAt(CSession& session, CSignature* pSignature, CSignatureParameters* pParameters,
                               const BSE::CDate& givenTime, CDSS* pStore, int depth) {
    CDataValue* signedData = pSignature != nullptr ? CCMS::GetSignedData(pSignature->m_pCMS) : nullptr;
    if (signedData == nullptr) {
        BSE_TRACE("E", kComponent, "Malformed CMS: missing signed data.");
        return eValidationMalformedCMS;
    }
    CValidationRun run{session, pStore, new CRevocationInformation()};
    // Revocation information the CMS carries in its RevocationInfoChoices.
    if (CDataValuePtr crls = GetCRLs(signedData)) {
        for (int i = 0; i < crls->GetCount(); ++i) {
            CDataValue* choice = crls->GetAt(i);
            if (choice == nullptr)
                continue;
            if (choice->GetTag() == 1 && dynamic_cast<CStructValue*>(choice) != nullptr) {
                CDataValue* format = choice->GetAt(0);
                if (format != nullptr && format->IsEqual("1.3.6.1.5.5.7.16.2"))
                    run.cmsInformation->AddOCSPResponse(choice->GetAt(1));
                else
                    BSE_TRACE("I", kComponent, "Unknown type in RevocationInfoChoice.");
            } else {
                run.cmsInformation->AddCRL(choice);
            }
        }
    }
    // The signature time-stamp: its own chain first, and its time as the validation time.
    int timeStampResult = eValidationOK;
    std::u16string timeStampMessage;
    BSE::CDate validationTime = givenTime;
    CDataValuePtr token = GetTimeStampToken(signedData);
    if (token && depth < kMaxTimeStampDepth) {
        BSE::CObjectPtr<CSignature> stamp(new CSignature());
        stamp->m_pCMS = token;
        timeStampResult = AddValidationInformationAt(session, stamp, pParameters, givenTime, pStore, depth + 1);
        if (timeStampResult != eValidationOK) {
            BSE_TRACE("E", kComponent, "Error %d adding validation information to signature time-stamp.", timeStampResult);
            timeStampMessage = Utf16(stamp->m_message.GetData());
        }
        if (SIG::GetTSTInfoGenTime(GetTSTInfo(token), validationTime))
            BSE_TRACE("D", kComponent, "Using validation time indicated by embedded signature time-stamp.");
        else {
            BSE_TRACE("E", kComponent, "Ignoring invalid embedded signature time-stamp.");
            validationTime = givenTime;
        }
    }
    CDataValuePtr certificates = GetCertificates(signedData);
    if (certificates.IsNull()) {
        BSE_TRACE("E", kComponent, "CMS doesn't contain any certificates.");
        return eValidationSignerMissing;
    }
    BSE::CObjectPtr<CEmbeddedStore> cmsStore(new CEmbeddedStore("CMS Store"));
    for (int i = 0; i < certificates->GetCount(); ++i)
        if (certificates->GetAt(i) != nullptr) {
            CCertificatePtr certificate(new CEmbeddedCertificate(certificates->GetAt(i)));
            cmsStore->AddCertificate(certificate);
        }
    CCertificatePtr current = GetSignerCertificate(signedData);
    if (current.IsNull()) {
        BSE_TRACE("E", kComponent, "The CMS doesn't contain the signer's certificate.");
        return eValidationSignerMissing;
    }
    CCertificateStorePtr caStore = session.GetCertificateStore("CA", true, nullptr);
    std::vector<std::string> walked;
    for (int steps = 0;; ++steps) {
        if (!current->IsValidAt(validationTime)) {
            SetMessage(pSignature, u"\"" + Utf16(current->GetSubjectName()) + u"\" has expired or is not yet valid.");
            return eValidationInvalidCertificate;
        }
        CCertificatePtr issuer = cmsStore->FindIssuer(current);
        if (issuer.IsNull() && pStore != nullptr)
            issuer = pStore->GetStore()->FindIssuer(current);
        if (issuer.IsNull() && caStore) {
            issuer = caStore->FindIssuer(current);
            if (issuer && pStore != nullptr)
                pStore->AddCertificate(issuer);
        }
        // Certificates that issue each other, or a chain longer than any real one, end here.
        CDataValuePtr fingerprint = current->GetFingerprint();
        const std::string key = fingerprint ? std::string(reinterpret_cast<const char*>(fingerprint->GetData()),
                                                          static_cast<std::size_t>(fingerprint->GetSize()))
                                            : std::string();
        bool repeated = steps >= kMaxTrustChainLength;
        for (const std::string& other : walked)
            repeated = repeated || other == key;
        walked.push_back(key);
        if (issuer.IsNull() || repeated) {
            const std::string name = NarrowText(current->GetIssuerName());
            BSE_TRACE("E", kComponent, "Missing issuer certificate \"%s\".", name.c_str());
            SetMessage(pSignature, Utf16(current->GetIssuerName()));
            return eValidationIssuerMissing;
        }
        if (IsSameCertificate(issuer, current)) {
            if (timeStampResult != eValidationOK)
                SetMessage(pSignature, timeStampMessage);
            return timeStampResult;
        }
        std::vector<std::string> responders;
        const int result = run.Embed(pSignature, current, issuer, validationTime, 0, responders);
        if (result != eValidationOK)
            return result;
        current = issuer;
    }
}

} // namespace

int AddValidationInformationFor(CSession& session, CSignature* pSignature, CSignatureParameters* pParameters,
                                const BSE::CDate& validationTime, CDSS* pStore) {
    return AddValidationInformationAt(session, pSignature, pParameters, validationTime, pStore, 0);
}

void InstallValidationInformation() { SetAddValidationInformation(&AddValidationInformationFor); }

} // namespace SIG
