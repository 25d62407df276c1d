#include <cstring>
#include <string>

#include "base/text.h"
#include "signature/service/dss.h"
#include "signature/service/servicehosts.h"
#include "signature/session/properties.h"
#include "xmp/xmlnode.h"

namespace SIGSVR {

namespace {

constexpr const char* kCoreNamespace = DSSNames::kCore;
constexpr const char* kSignatureNamespace = DSSNames::kXmlSignature;
constexpr const char* kRequesterMajor = DSSNames::kRequesterErrorMajor;
constexpr const char* kStampType = DSSNames::kTimeStampType;
const char kGeneralErrorMinor[] = "urn:oasis:names:tc:dss:1.0:resultminor:GeneralError";
const char kCms3369[] = "urn:ietf:rfc:3369";

bool StartsWith(const U16Text& text, const U16Text& prefix) {
    return text.GetLength() >= prefix.GetLength() &&
           BSE::StrNCmpU16(text.GetData(), prefix.GetData(), prefix.GetLength()) == 0;
}

bool SameText(const U16Text& a, const U16Text& b) {
    return BSE::StrCmpU16(a.GetData(), b.GetData()) == 0;
}

U16Text Swisscom(const char* szPath) {
    return HostUri(kSwisscomHost, szPath);
}

U16Text PropertyText(SIG::CSessionProperties* pProperties, const char16_t* szName, bool& found) {
    found = false;
    const SIG::CSessionProperty* p = pProperties != nullptr ? pProperties->Find(szName) : nullptr;
    if (p == nullptr)
        return U16Text();
    found = true;
    return U16Text(p->GetText());
}

U16Text PerCall(SIG::CSessionProperties* pCall, const char16_t* szName, const U16Text& fallback) {
    bool found = false;
    U16Text text = PropertyText(pCall, szName, found);
    return found ? text : fallback;
}

XML::CElement* AddElement(XML::CElement* pParent, XML::CNamespaceDecl* pDecl, const char* szName,
                          const unsigned short* szText = nullptr) {
    XML::CElement* p = pDecl != nullptr ? pParent->AddChildElement(pDecl, Utf16(szName).GetData())
                                        : pParent->AddChildElement(Utf16(szName).GetData());
    if (szText != nullptr && *szText != 0)
        p->AppendChild(p->GetOwnerDocument()->CreateTextNode(szText));
    return p;
}

XML::CElement* Find(XML::CElement* pParent, const U16Text& ns, const char* szName) {
    if (pParent == nullptr)
        return nullptr;
    return pParent->FindChildElement(pParent->GetOwnerDocument()->GetUri(ns.GetData()), Utf16(szName).GetData());
}

} // namespace

CProtocolDSSSwisscomAllIn::CProtocolDSSSwisscomAllIn(SIG::CSessionProperties* pProperties) {
    bool found = false;
    m_distinguishedName = PropertyText(pProperties, u"SwisscomAllInOnDemandDN", found);
    m_msisdn = PropertyText(pProperties, u"SwisscomAllInMSISDN", found);
    m_message = PropertyText(pProperties, u"SwisscomAllInMessage", found);
    m_language = PropertyText(pProperties, u"SwisscomAllInLanguage", found);
}

bool CProtocolDSSSwisscomAllIn::IsRequestSupported(const CRequest& request) {
    return request.m_requestType == eRequestSignatureCreation &&
           (request.m_signatureType == 1 || request.m_signatureType == 4 || request.m_signatureType == 5);
}

bool CProtocolDSSSwisscomAllIn::ParseRequest(BSE::IBasicStream<unsigned char>*, const char*, void*, CRequest&) {
    return Fail("Server side not implemented for Swisscom All-in DSS protocol.");
}

bool CProtocolDSSSwisscomAllIn::SerializeResponse(const CResponse&, void*, BSE::IBasicStream<unsigned char>*) {
    return Fail("Server side not implemented for Swisscom All-in DSS protocol.");
}

std::uint32_t CProtocolDSSSwisscomAllIn::EstimateSignatureSize(const CRequest& request) {
    std::uint32_t size = 19000;
    if (request.m_revocationInfo != 0)
        size += 5000;
    if (!request.m_addTimeStamp)
        size -= 10000;
    return size;
}

bool CProtocolDSSSwisscomAllIn::SerializeRequest(BSE::CHttpRequest&, const CRequest& request,
                                                 SIG::CSessionProperties* pCall,
                                                 BSE::IBasicStream<unsigned char>* body) {
    const U16Text dn = PerCall(pCall, u"SwisscomAllInOnDemandDN", m_distinguishedName);
    const U16Text msisdn = PerCall(pCall, u"SwisscomAllInMSISDN", m_msisdn);
    const U16Text message = PerCall(pCall, u"SwisscomAllInMessage", m_message);
    const U16Text language = PerCall(pCall, u"SwisscomAllInLanguage", m_language);

    BSE::CObjectPtr<XML::CDocument> pDoc(new XML::CDocument());
    XML::CElement* pRoot = pDoc->CreateElement(Utf16("SignRequest").GetData());
    XML::CNamespaceDecl* pCore = pRoot->DeclareNamespace(pDoc->GetUri(Utf16(kCoreNamespace).GetData()), nullptr);
    XML::CNamespaceDecl* pSc = pRoot->DeclareNamespace(pDoc->GetUri(Swisscom("/1.0/schema").GetData()),
                                                       Utf16("sc").GetData());
    XML::CNamespaceDecl* pDs =
        pRoot->DeclareNamespace(pDoc->GetUri(Utf16(kSignatureNamespace).GetData()), Utf16("ds").GetData());
    pRoot->SetNamespace(pCore);
    pDoc->AppendChild(pRoot);
    pRoot->SetAttribute(Utf16("Profile").GetData(), Swisscom("/1.0").GetData());
    if (!request.m_requestId.IsEmpty())
        pRoot->SetAttribute(Utf16("RequestID").GetData(), request.m_requestId.GetData());
    if (!request.m_identity.IsEmpty())
        AddClaimedIdentity(pRoot, pCore, request.m_identity);
    switch (request.m_signatureType) {
    case 4:
        AddOptionalText(pRoot, pCore, "AdditionalProfile", "urn:oasis:names:tc:dss:1.0:profiles:timestamping");
        AddOptionalText(pRoot, pCore, "SignatureType", kStampType);
        break;
    case 5:
        AddElement(GetOptionalInputs(pRoot, pCore), pSc, "SignatureStandard", Utf16("PAdES").GetData());
        AddOptionalText(pRoot, pCore, "SignatureType", kCms3369);
        break;
    case 1:
        AddOptionalText(pRoot, pCore, "SignatureType", kCms3369);
        break;
    default:
        m_errorText.Clear();
        return false;
    }
    if (request.m_signatureType != 4 && request.m_addTimeStamp)
        AddTimestamp(pRoot, pCore);
    if (request.m_revocationInfo != 0 && request.m_signatureType == 1) {
        if (request.m_revocationInfo != 3)
            return Fail("The service does not support specifying the type (OCSP/CRL) of the revocation information.");
        XML::CElement* p = AddElement(GetOptionalInputs(pRoot, pCore), pSc, "AddRevocationInformation");
        p->SetAttribute(Utf16("Type").GetData(), Utf16("PAdES").GetData());
    }
    if (!dn.IsEmpty()) {
        XML::CElement* pInputs = GetOptionalInputs(pRoot, pCore);
        AddElement(pInputs, pCore, "AdditionalProfile", Swisscom("/1.0/profiles/ondemandcertificate").GetData());
        XML::CElement* pCertificate = AddElement(pInputs, pSc, "CertificateRequest");
        AddElement(pCertificate, nullptr, "DistinguishedName", dn.GetData());
        if (!msisdn.IsEmpty()) {
            XML::CElement* pStepUp = AddElement(pCertificate, nullptr, "StepUpAuthorisation");
            XML::CElement* pMobile = AddElement(pStepUp, nullptr, "MobileID");
            pMobile->SetAttribute(Utf16("Type").GetData(), Swisscom("/1.0/auth/mobileid/1.0").GetData());
            AddElement(pMobile, nullptr, "MSISDN", msisdn.GetData());
            AddElement(pMobile, nullptr, "Message", message.GetData());
            AddElement(pMobile, nullptr, "Language", language.GetData());
        }
    }
    if (!request.m_hash)
        return Fail("The request carries no hash.");
    const char* szOid = request.m_hash->GetAlgorithm();
    const std::string oid = szOid != nullptr ? szOid : "";
    const char* szAlgorithm = oid == "2.16.840.1.101.3.4.2.1"   ? "http://www.w3.org/2001/04/xmlenc#sha256"
                              : oid == "2.16.840.1.101.3.4.2.2" ? "http://www.w3.org/2001/04/xmldsig-more#sha384"
                              : oid == "2.16.840.1.101.3.4.2.3" ? "http://www.w3.org/2001/04/xmlenc#sha512"
                                                                : nullptr;
    if (szAlgorithm == nullptr)
        return Fail("Unsupported digest OID: %s", oid.c_str());
    if (!AddDocumentHash(pRoot, szAlgorithm, request.m_hash.Get(), pCore, pDs))
        return false;
    return pDoc->Save(body);
}

bool CProtocolDSSSwisscomAllIn::ParseResponse(BSE::IBasicStream<unsigned char>* body, const char* contentType, int,
                                              SIG::CSessionProperties*, CResponse& response) {
    if (contentType == nullptr || std::strstr(contentType, "application/xml") == nullptr)
        return Fail("Invalid content type: %s", contentType != nullptr ? contentType : "");
    BSE::CObjectPtr<XML::CDocument> pDoc = ParseServiceXml(body);
    XML::CElement* pRoot = pDoc ? pDoc->GetDocumentElement() : nullptr;
    if (pRoot == nullptr)
        return UnknownRoot(nullptr);
    XML::CUri* pCore = pDoc->GetUri(Utf16(kCoreNamespace).GetData());
    if (pRoot->IsInNamespace(pCore) && pRoot->HasLocalName(Utf16("SignResponse").GetData()))
        response.m_requestType = eRequestSignatureCreation;
    else if (pRoot->IsInNamespace(pCore) && pRoot->HasLocalName(Utf16("Response").GetData()))
        response.m_requestType = eRequestUnknown;
    else
        return UnknownRoot(pRoot);
    ReadRequestId(pRoot, response);
    if (!ReadResult(pRoot, response))
        return false;
    return ReadSignatureObject(pRoot, response);
}

bool CProtocolDSSSwisscomAllIn::MapResult(const U16Text& major, const U16Text& minor, const U16Text& message,
                                          XML::CElement* pOptionalOutputs, CResponse& response) {
    if (SameText(major, Utf16(kRequesterMajor)) &&
        (SameText(minor, Swisscom("/1.0/resultminor/UnknownServiceEntity")) ||
         SameText(minor, Swisscom("/1.0/resultminor/UnknownCustomer")))) {
        response.m_resultCode = 9;
        response.m_message = !message.IsEmpty() ? message : Utf16(("Requester error: " + Utf8(minor)).c_str());
        return true;
    }
    if (SameText(major, Swisscom("/1.0/resultmajor/SubsystemError"))) {
        response.m_resultCode = 7;
        response.m_message = !message.IsEmpty() ? message : Utf16(("Subsystem error: " + Utf8(minor)).c_str());
        const U16Text sc = Swisscom("/1.0/schema");
        XML::CElement* pFault = nullptr;
        if (StartsWith(minor, Swisscom("/1.0/resultminor/subsystem/MobileID/")))
            pFault = Find(pOptionalOutputs, sc, "MobileIDFault");
        else if (StartsWith(minor, Swisscom("/1.1/resultminor/subsystem/StepUp/")))
            pFault = Find(Find(Find(pOptionalOutputs, sc, "StepUpAuthorisationInfo"), sc, "Result"), sc,
                          "MobileIDFault");
        XML::CElement* pSubcode = Find(pFault, sc, "Subcode");
        U16Text subcode;
        if (pSubcode != nullptr && pSubcode->GetTextContent(subcode) && SameText(subcode, message)) {
            XML::CElement* pDetail = Find(Find(pFault, sc, "Detail"), HostUri(kMobileProviderHost, "/mssp"), "detail");
            U16Text detail;
            if (pDetail != nullptr && pDetail->GetTextContent(detail))
                response.m_message = detail;
        }
        return true;
    }
    // The general error, looked for in the minor: the service's message or the minor.
    if (!SameText(major, Utf16(kRequesterMajor)) && SameText(minor, Utf16(kGeneralErrorMinor))) {
        response.m_resultCode = 7;
        response.m_message = !message.IsEmpty() ? message : Utf16(("General error: " + Utf8(minor)).c_str());
        return true;
    }
    return CProtocolDSS::MapResult(major, minor, message, pOptionalOutputs, response);
}

} // namespace SIGSVR
