#include "signature/revocation/validation.h"

#include <string>
#include <vector>

#include "base/trace.h"
#include "signature/certificates/store.h"
#include "signature/revocation/revinfo.h"
#include "signature/revocation/tsp.h"
#include "signature/session/cms.h"
#include "signature/session/dss.h"

namespace SIG {

namespace {

constexpr const char* kComponent = "Signature Session";
constexpr const char* kOCSPNoCheckOID = "1.3.6.1.5.5.7.48.1.5";
constexpr const char* kOCSPResponseFormatOID = "1.3.6.1.5.5.7.16.2";
constexpr const char* kSigningCertificateOID = "1.2.840.113549.1.9.16.2.12";
constexpr const char* kRevocationValuesOID = "1.2.840.113549.1.9.16.2.24";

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

bool IsTypeCAdES(const CSignatureParameters* pParameters) {
    return pParameters != nullptr && pParameters->m_nType == CSignatureParameters::eTypeCAdESDetached;
}

std::string FingerprintKey(CCertificate* pCertificate) {
    CDataValuePtr fingerprint = pCertificate->GetFingerprint();
    return fingerprint ? std::string(reinterpret_cast<const char*>(fingerprint->GetData()),
                                     static_cast<std::size_t>(fingerprint->GetSize()))
                       : std::string();
}

// Revocation information for one certificate; responders holds the fingerprints of the
// OCSP responder certificates already on the way down.
int EmbedAt(CSession& session, CSignature* pSignature, CSignatureParameters* pParameters, CCertificate* pCertificate,
            CCertificate* pIssuer, const BSE::CDate& time, CRevocationInformation* pCMSInformation, CDSS* pStore,
            int depth, std::vector<std::string>& responders) {
    if (pCertificate == nullptr)
        return eValidationRevocationMissing;
    const bool noCache = pParameters != nullptr && pParameters->m_bNoCache;
    COCSPCache ocspCache(noCache);
    CCRLCache crlCache(noCache);
    const bool hasOCSP = !NarrowText(pCertificate->GetOCSPResponderURL()).empty();
    const bool hasCRL = !NarrowText(pCertificate->GetCRLURL()).empty();
    BSE::CObjectPtr<CRevocationInformation> dssInformation;
    if (pStore != nullptr)
        dssInformation = pStore->GetRevocationInformation();
    if (hasOCSP) {
        int status = 0;
        if (FindOCSPResponse(dssInformation, pCertificate, pIssuer, time, &session, status))
            return eValidationOK;
        if (COCSPResponse response = FindOCSPResponse(pCMSInformation, pCertificate, pIssuer, time, &session, status)) {
            if (pStore != nullptr && IsTypeCAdES(pParameters))
                pStore->AddOCSPResponse(response);
            return eValidationOK;
        }
    }
    if (hasCRL) {
        if (FindCRL(dssInformation, pCertificate, pIssuer, time, &session))
            return eValidationOK;
        if (CCRLResponse crl = FindCRL(pCMSInformation, pCertificate, pIssuer, time, &session)) {
            if (pStore != nullptr && IsTypeCAdES(pParameters))
                pStore->AddCRL(crl);
            return eValidationOK;
        }
    }
    if (!hasOCSP && !hasCRL)
        return eValidationOK;
    const std::string name = NarrowText(pCertificate->GetSubjectName());
    if (!pCertificate->IsValidAt(Now())) {
        BSE_TRACE("E", kComponent, "Unable to embed revocation information for \"%s\" because the certificate has expired.",
                  name.c_str());
        SetMessage(pSignature, Utf16(pCertificate->GetSubjectName()));
        return eValidationRevocationMissing;
    }
    const char* proxyURL = session.GetRequestProxyURL(pParameters);
    const char* proxyCredentials = session.GetRequestProxyCredentials(pParameters);
    if (hasOCSP) {
        COCSPResponse response(ocspCache.GetResponse(&session, pCertificate, pIssuer, proxyURL, proxyCredentials));
        CCertificatePtr responder;
        BSE::CDate producedAt;
        if (response && response.FindResponderCertificate(pIssuer, responder, producedAt) &&
            !IsSameCertificate(responder, pIssuer) && responder->GetExtension(kOCSPNoCheckOID).IsNull()) {
            // A responder that answers for itself, or a chain of responders, ends here.
            const std::string key = FingerprintKey(responder);
            bool seen = key.empty() || depth >= kMaxResponderDepth;
            for (const std::string& other : responders)
                seen = seen || other == key;
            int result = eValidationRevocationMissing;
            if (!seen) {
                responders.push_back(key);
                result = EmbedAt(session, pSignature, pParameters, responder, pIssuer, time, pCMSInformation, pStore,
                                 depth + 1, responders);
            }
            if (result != eValidationOK) {
                BSE_TRACE("E", kComponent, "Unable to embed revocation information for \"%s\".",
                          NarrowText(responder->GetSubjectName()).c_str());
                response = COCSPResponse();
            }
        }
        if (response) {
            if (pStore != nullptr)
                pStore->AddOCSPResponse(response);
            return eValidationOK;
        }
    }
    if (hasCRL) {
        CDataValuePtr crl = crlCache.GetCRL(pCertificate, pIssuer, &session, proxyURL, proxyCredentials);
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

// The CRLs under [0] and the OCSP values under [1] of an archival or revocation-values
// attribute value.
void AddTaggedRevocationLists(const CDataValue* pValue, CRevocationInformation* pInformation) {
    for (int i = 0; pValue != nullptr && i < pValue->GetCount(); ++i) {
        const CDataValue* tagged = pValue->GetAt(i);
        const CDataValue* list = tagged != nullptr && tagged->GetCount() > 0 ? tagged->GetAt(0) : nullptr;
        if (list == nullptr || (tagged->GetTag() != 0 && tagged->GetTag() != 1))
            continue;
        for (int j = 0; j < list->GetCount(); ++j) {
            if (tagged->GetTag() == 0)
                pInformation->AddCRL(list->GetAt(j));
            else
                pInformation->AddOCSPResponse(list->GetAt(j));
        }
    }
}

int AddValidationInformationAt(CSession& session, CSignature* pSignature, CSignatureParameters* pParameters,
                               const BSE::CDate& givenTime, CDSS* pStore, int depth) {
    CDataValue* signedData = pSignature != nullptr ? CCMS::GetSignedData(pSignature->m_pCMS) : nullptr;
    if (signedData == nullptr) {
        BSE_TRACE("E", kComponent, "Malformed CMS: missing signed data.");
        return eValidationMalformedCMS;
    }
    BSE::CObjectPtr<CRevocationInformation> cmsInformation(new CRevocationInformation());
    // The signed attributes: archived revocation information, the signing-certificate
    // attribute and the content time-stamp.
    CDataValuePtr signingCertificate;
    CDataValuePtr contentTimeStamp;
    if (CDataValuePtr attributes = GetSignedAttributes(signedData)) {
        for (int i = 0; i < attributes->GetCount(); ++i) {
            CDataValue* attribute = attributes->GetAt(i);
            unsigned short type[80];
            if (!GetAttributeType(attribute, type, 80)) {
                BSE_TRACE("E", kComponent, "Malformed CMS: invalid signed attribute %d.", i);
                return eValidationMalformedCMS;
            }
            const std::string oid = NarrowText(type);
            CDataValue* values = attribute->GetAt(1);
            CDataValue* first = values != nullptr && values->GetCount() > 0 ? values->GetAt(0) : nullptr;
            if (oid == g_szOID_RevocationArchival)
                AddTaggedRevocationLists(first, cmsInformation);
            else if (oid == kSigningCertificateOID || oid == g_szOID_SigningCertificateV2)
                signingCertificate = attribute;
            else if (oid == g_szOID_ContentTimeStamp)
                contentTimeStamp = first;
        }
    }
    // Revocation information the CMS carries in its RevocationInfoChoices.
    if (CDataValuePtr crls = GetCRLs(signedData)) {
        for (int i = 0; i < crls->GetCount(); ++i) {
            CDataValue* choice = crls->GetAt(i);
            if (choice == nullptr)
                continue;
            if (choice->GetTag() == 1 && dynamic_cast<CStructValue*>(choice) != nullptr) {
                CDataValue* format = choice->GetAt(0);
                if (format != nullptr && format->IsEqual(kOCSPResponseFormatOID))
                    cmsInformation->AddOCSPResponse(choice->GetAt(1));
                else
                    BSE_TRACE("I", kComponent, "Unknown type in RevocationInfoChoice.");
            } else {
                cmsInformation->AddCRL(choice);
            }
        }
    }
    // The revocation values of the unsigned attributes.
    if (CDataValuePtr values = FindUnsignedAttribute(signedData, kRevocationValuesOID))
        if (values->GetCount() > 0)
            AddTaggedRevocationLists(values->GetAt(0), cmsInformation);
    // The time-stamps: their own chains, a failure kept for the end.
    int timeStampResult = eValidationOK;
    std::u16string timeStampMessage;
    CDataValuePtr token = GetTimeStampToken(signedData);
    const CDataValuePtr tokens[] = {token, contentTimeStamp};
    const char* const failures[] = {"Error %d adding validation information to signature time-stamp.",
                                    "Error %d adding validation information to content time-stamp."};
    for (int t = 0; t < 2; ++t) {
        if (tokens[t].IsNull() || depth >= kMaxTimeStampDepth)
            continue;
        BSE::CObjectPtr<CSignature> stamp(new CSignature());
        stamp->m_pCMS = tokens[t];
        CSignatureParameters stampParameters;
        if (pParameters != nullptr)
            stampParameters = *pParameters;
        stampParameters.m_nType = CSignatureParameters::eTypeDocumentTimeStamp;
        const int result = AddValidationInformationAt(session, stamp, &stampParameters, givenTime, pStore, depth + 1);
        if (result != eValidationOK) {
            BSE_TRACE("E", kComponent, failures[t], result);
            timeStampResult = result;
            timeStampMessage = Utf16(stamp->m_message.GetData());
        }
    }
    BSE::CDate validationTime = givenTime;
    if (token) {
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
    CCertificatePtr current =
        FindSignerCertificate(cmsStore, &session, GetSignerIdentifier(signedData), signingCertificate);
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
        const std::string key = FingerprintKey(current);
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
        const int result = session.EmbedRevocationInformation(pSignature, pParameters, current, issuer, validationTime,
                                                              cmsInformation, pStore);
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

int EmbedRevocationInformationFor(CSession& session, CSignature* pSignature, CSignatureParameters* pParameters,
                                  CCertificate* pCertificate, CCertificate* pIssuer, const BSE::CDate& validationTime,
                                  CRevocationInformation* pCMSInformation, CDSS* pStore) {
    std::vector<std::string> responders;
    return EmbedAt(session, pSignature, pParameters, pCertificate, pIssuer, validationTime, pCMSInformation, pStore, 0,
                   responders);
}

void InstallValidationInformation() {
    SetAddValidationInformation(&AddValidationInformationFor);
    SetEmbedRevocationInformation(&EmbedRevocationInformationFor);
    SetCreateTimeStamp(&CreateTimeStampFor);
}

} // namespace SIG
