#include "signature/service/dss.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/text.h"
#include "signature/service/servicehosts.h"
#include "signature/session/properties.h"
#include "streams/memorystream.h"
#include "xmp/xmlnode.h"

namespace SIGSVR {

namespace {

using DSSNames::kTimeStampType;
constexpr const char* kCoreNs = DSSNames::kCore;
constexpr const char* kDsNs = DSSNames::kXmlSignature;
constexpr const char* kRequesterErrorMajor = DSSNames::kRequesterErrorMajor;
const char kSuccessMajor[] = "urn:oasis:names:tc:dss:1.0:resultmajor:Success";
const char kResponderErrorMajor[] = "urn:oasis:names:tc:dss:1.0:resultmajor:ResponderError";
const char kInsufficientMajor[] = "urn:oasis:names:tc:dss:1.0:resultmajor:InsufficientInformation";
const char kNotSupportedMinor[] = "urn:oasis:names:tc:dss:1.0:resultminor:NotSupported";
const char kKeyLookupFailedMinor[] = "urn:oasis:names:tc:dss:1.0:resultminor:invalid:KeyLookupFailed";
const char kOcspMinor[] = "urn:oasis:names:tc:dss:1.0:resultminor:OcspNotAvailiable";
const char kCrlMinor[] = "urn:oasis:names:tc:dss:1.0:resultminor:CrlNotAvailiable";
const char kValidSignatureMinor[] = "urn:oasis:names:tc:dss:1.0:resultminor:valid:signature:OnAllDocuments";
const char kCmsType[] = "urn:ietf:rfc:2315";
const char kOcspType[] = "urn:ietf:rfc:2560";
const char kCrlType[] = "urn:ietf:rfc:3280";
const char kOidPrefix[] = "urn:oid:";

U16Text W(const char* utf8) {
    return Utf16(utf8);
}

bool Equals(const U16Text& text, const char* utf8) {
    return BSE::StrCmpU16(text.GetData(), W(utf8).GetData()) == 0;
}

std::string Narrow(const U16Text& text) {
    return Utf8(text);
}

void AddText(XML::CElement* pElement, const unsigned short* szText) {
    if (szText != nullptr && *szText != 0)
        pElement->AppendChild(pElement->GetOwnerDocument()->CreateTextNode(szText));
}

XML::CElement* Child(XML::CElement* pParent, XML::CDocument* pDoc, const char* szNs, const char* szName) {
    if (pParent == nullptr)
        return nullptr;
    return pParent->FindChildElement(pDoc->GetUri(W(szNs).GetData()), W(szName).GetData());
}

U16Text ChildText(XML::CElement* pParent, XML::CDocument* pDoc, const char* szNs, const char* szName) {
    U16Text text;
    if (XML::CElement* pChild = Child(pParent, pDoc, szNs, szName))
        pChild->GetTextContent(text);
    return text;
}

U16Text Attribute(XML::CElement* pElement, const char* szName) {
    U16Text value;
    if (pElement != nullptr)
        pElement->GetAttributeNS(nullptr, W(szName).GetData(), value);
    return value;
}

bool IsRoot(XML::CElement* pRoot, XML::CDocument* pDoc, const U16Text& ns, const char* szName) {
    return !ns.IsEmpty() && pRoot->IsInNamespace(pDoc->GetUri(ns.GetData())) &&
           pRoot->HasLocalName(W(szName).GetData());
}

} // namespace

std::string Utf8(const U16Text& text) {
    return BSE::Utf16ToUtf8Text(text.GetData(), BSE::kZeroTerminated);
}

U16Text HostUri(const char* szHost, const char* szPath) {
    return W((std::string(szHost) + szPath).c_str());
}

// ---- shared pieces ----

XML::CElement* CProtocolDSS::GetOptionalInputs(XML::CElement* pRoot, XML::CNamespaceDecl* pCore) {
    XML::CDocument* pDoc = pRoot->GetOwnerDocument();
    if (XML::CElement* pInputs = Child(pRoot, pDoc, kCoreNs, "OptionalInputs"))
        return pInputs;
    return pRoot->AddChildElement(pCore, W("OptionalInputs").GetData());
}

void CProtocolDSS::AddClaimedIdentity(XML::CElement* pRoot, XML::CNamespaceDecl* pCore, const U16Text& identity) {
    XML::CElement* pClaimed = GetOptionalInputs(pRoot, pCore)->AddChildElement(pCore, W("ClaimedIdentity").GetData());
    AddText(pClaimed->AddChildElement(pCore, W("Name").GetData()), identity.GetData());
}

void CProtocolDSS::AddOptionalText(XML::CElement* pRoot, XML::CNamespaceDecl* pCore, const char* szName,
                                   const char* szText) {
    AddText(GetOptionalInputs(pRoot, pCore)->AddChildElement(pCore, W(szName).GetData()), W(szText).GetData());
}

void CProtocolDSS::AddTimestamp(XML::CElement* pRoot, XML::CNamespaceDecl* pCore) {
    XML::CElement* p = GetOptionalInputs(pRoot, pCore)->AddChildElement(pCore, W("AddTimestamp").GetData());
    p->SetAttribute(W("Type").GetData(), W(kTimeStampType).GetData());
}

bool CProtocolDSS::AddDocumentHash(XML::CElement* pRoot, const char* szAlgorithm, SIG::CHash* pHash,
                                   XML::CNamespaceDecl* pCore, XML::CNamespaceDecl* pDs) {
    SIG::CDataValuePtr pDigest = pHash->GetValue();
    if (!pDigest)
        return Fail("The hash has no value.");
    U16Text base64;
    if (!EncodeBase64(pDigest->GetData(), static_cast<std::size_t>(pDigest->GetSize()), base64))
        return Fail("Error while encoding Base64 digest.");
    XML::CElement* pInput = pRoot->AddChildElement(pCore, W("InputDocuments").GetData());
    XML::CElement* pDocHash = pInput->AddChildElement(pCore, W("DocumentHash").GetData());
    XML::CElement* pMethod = pDocHash->AddChildElement(pDs, W("DigestMethod").GetData());
    pMethod->SetAttribute(W("Algorithm").GetData(), W(szAlgorithm).GetData());
    AddText(pDocHash->AddChildElement(pDs, W("DigestValue").GetData()), base64.GetData());
    return true;
}

void CProtocolDSS::ReadRequestId(XML::CElement* pRoot, CResponse& response) {
    response.m_requestId = Attribute(pRoot, "RequestID");
}

bool CProtocolDSS::UnknownRoot(XML::CElement* pRoot) {
    std::string ns, name;
    if (pRoot != nullptr) {
        if (XML::CUri* pUri = pRoot->GetNamespaceUri())
            ns = BSE::Utf16ToUtf8Text(pUri->GetText(), BSE::kZeroTerminated);
        if (const unsigned short* szLocal = pRoot->GetLocalName())
            name = BSE::Utf16ToUtf8Text(szLocal, BSE::kZeroTerminated);
    }
    return Fail("Unkown response type <%s:%s>.", ns.c_str(), name.c_str());
}

bool CProtocolDSS::ReadResult(XML::CElement* pRoot, CResponse& response) {
    XML::CDocument* pDoc = pRoot->GetOwnerDocument();
    XML::CElement* pResult = Child(pRoot, pDoc, kCoreNs, "Result");
    if (pResult == nullptr)
        return Fail("Invalid format, expected <Result>.");
    return MapResult(ChildText(pResult, pDoc, kCoreNs, "ResultMajor"), ChildText(pResult, pDoc, kCoreNs, "ResultMinor"),
                     ChildText(pResult, pDoc, kCoreNs, "ResultMessage"), Child(pRoot, pDoc, kCoreNs, "OptionalOutputs"),
                     response);
}

bool CProtocolDSS::ReadSignatureObject(XML::CElement* pRoot, CResponse& response) {
    XML::CDocument* pDoc = pRoot->GetOwnerDocument();
    XML::CElement* pObject = Child(pRoot, pDoc, kCoreNs, "SignatureObject");
    if (pObject == nullptr)
        return true;
    U16Text text;
    if (Child(pObject, pDoc, kCoreNs, "Base64Signature") != nullptr) {
        pObject->GetTextContent(text);
        if (!DecodeBase64(text.GetData(), response.m_signature))
            return Fail("Error while decoding Base64 signature.");
        return true;
    }
    if (XML::CElement* pStamp = Child(pObject, pDoc, kCoreNs, "Timestamp")) {
        XML::CElement* pToken = Child(pStamp, pDoc, kCoreNs, "RFC3161TimeStampToken");
        if (pToken == nullptr)
            return Fail("Invalid format, expected <RFC3161TimeStampToken>.");
        pToken->GetTextContent(text);
        if (!DecodeBase64(text.GetData(), response.m_signature))
            return Fail("Error while decoding Base64 time-stamp signature.");
        return true;
    }
    return Fail("Invalid format, expected <Base64Signature> or <Timestamp>.");
}

bool CProtocolDSS::MapResult(const U16Text& major, const U16Text& minor, const U16Text& message,
                             XML::CElement*, CResponse& response) {
    const std::string m = Narrow(minor);
    if (Equals(major, kSuccessMajor)) {
        response.m_resultCode = 0;
        return true;
    }
    if (Equals(major, kRequesterErrorMajor)) {
        if (Equals(minor, kNotSupportedMinor)) {
            response.m_resultCode = -2;
        } else {
            response.m_resultCode = 7;
            response.m_message = W(("Requester error: " + m).c_str());
        }
    } else if (Equals(major, kResponderErrorMajor)) {
        if (Equals(minor, kKeyLookupFailedMinor)) {
            response.m_resultCode = 3;
        } else {
            response.m_resultCode = 7;
            response.m_message = W(("Responder error: " + m).c_str());
        }
    } else if (Equals(major, kInsufficientMajor)) {
        if (Equals(minor, kOcspMinor)) {
            response.m_resultCode = 4;
            response.m_message = W("signing certificate");
        } else if (Equals(minor, kCrlMinor)) {
            response.m_resultCode = 8;
            response.m_message = W("signing certificate");
        } else {
            response.m_resultCode = 7;
            response.m_message = W(("Insufficient information: " + m).c_str());
        }
    } else {
        response.m_message = message;
        return Fail("Unknown major result: %s", Narrow(major).c_str());
    }
    if (!message.IsEmpty())
        response.m_message = message;
    return true;
}

// ---- PAdES ----

CProtocolDSSPades::CProtocolDSSPades(std::uint32_t variant) : m_variant(variant) {
    const char* szHost = variant == 0 ? kDssOwnProfileHost : variant == 1 ? kDssServiceProfileHost : nullptr;
    if (szHost == nullptr)
        return;
    m_profile = HostUri(szHost, "/dss/profile/pades/1.0");
    m_informational = HostUri(szHost, "/dss/profile/informational/1.0");
    m_monitoring = HostUri(szHost, "/dss/profile/monitoring/1.0");
    m_sizeOnlyMajor = HostUri(szHost, "/dss/profile/informational#resultmajor:SizeOnly");
    m_certificateLookupFailedMinor = HostUri(szHost, "/dss/profile/pades#resultminor:invalid:CertificateLookupFailed");
    m_tspNotAvailableMinor = HostUri(szHost, "/dss/profile/pades#resultminor:TspNotAvailable");
    m_identityUnknownMinor = HostUri(szHost, "/dss/profile/pades#resultminor:IdentityUnknown");
    m_permissionDeniedMinor = HostUri(szHost, "/dss/profile/pades#resultminor:PermissionDenied");
    m_padesNamespace = m_profile;
    m_padesPrefix = W("pades");
}

bool CProtocolDSSPades::IsRequestSupported(const CRequest& request) {
    switch (request.m_requestType) {
    case eRequestSignatureCreation:
        return request.m_signatureType == 1;
    case eRequestInformational:
    case eRequestPing:
        return true;
    default:
        return false;
    }
}

bool CProtocolDSSPades::SerializeRequest(BSE::CHttpRequest&, const CRequest& request, SIG::CSessionProperties*,
                                         BSE::IBasicStream<unsigned char>* body) {
    const bool ping = request.m_requestType == eRequestPing;
    BSE::CObjectPtr<XML::CDocument> pDoc(new XML::CDocument());
    XML::CElement* pRoot = pDoc->CreateElement(W(ping ? "PingRequest" : "SignRequest").GetData());
    XML::CNamespaceDecl* pCore = pRoot->DeclareNamespace(pDoc->GetUri(W(kCoreNs).GetData()), nullptr);
    XML::CNamespaceDecl* pMon =
        ping ? pRoot->DeclareNamespace(pDoc->GetUri(m_monitoring.GetData()), W("mon").GetData()) : nullptr;
    XML::CNamespaceDecl* pPades =
        pRoot->DeclareNamespace(pDoc->GetUri(m_padesNamespace.GetData()), m_padesPrefix.GetData());
    XML::CNamespaceDecl* pDs = pRoot->DeclareNamespace(pDoc->GetUri(W(kDsNs).GetData()), W("ds").GetData());
    pRoot->SetNamespace(ping ? pMon : pCore);
    pDoc->AppendChild(pRoot);
    pRoot->SetAttribute(W("Profile").GetData(), (ping ? m_monitoring : m_profile).GetData());
    if (request.m_requestType == eRequestInformational)
        AddText(GetOptionalInputs(pRoot, pCore)->AddChildElement(pCore, W("AdditionalProfile").GetData()),
                m_informational.GetData());
    if (!request.m_requestId.IsEmpty())
        pRoot->SetAttribute(W("RequestID").GetData(), request.m_requestId.GetData());
    if (!request.m_identity.IsEmpty())
        AddClaimedIdentity(pRoot, pCore, request.m_identity);
    if (request.m_requestType == eRequestSignatureCreation || request.m_requestType == eRequestInformational)
        AddOptionalText(pRoot, pCore, "SignatureType", kCmsType);
    if (request.m_addTimeStamp)
        AddTimestamp(pRoot, pCore);
    if (request.m_revocationInfo != 0) {
        XML::CElement* p =
            GetOptionalInputs(pRoot, pCore)->AddChildElement(pPades, W("AddRevocationInformation").GetData());
        if (request.m_revocationInfo == 1)
            p->SetAttribute(W("Type").GetData(), W(kOcspType).GetData());
        else if (request.m_revocationInfo == 2)
            p->SetAttribute(W("Type").GetData(), W(kCrlType).GetData());
    }
    if (request.m_hash) {
        const char* szOid = request.m_hash->GetAlgorithm();
        const std::string algorithm = std::string(kOidPrefix) + (szOid != nullptr ? szOid : "");
        if (!AddDocumentHash(pRoot, algorithm.c_str(), request.m_hash.Get(), pCore, pDs))
            return false;
    }
    return pDoc->Save(body);
}

bool CProtocolDSSPades::ParseResponse(BSE::IBasicStream<unsigned char>* body, const char* contentType, int,
                                      SIG::CSessionProperties*, CResponse& response) {
    if (contentType == nullptr ||
        (std::strstr(contentType, "text/xml") == nullptr && std::strstr(contentType, "application/xml") == nullptr))
        return Fail("Invalid content type: %s", contentType != nullptr ? contentType : "");
    BSE::CObjectPtr<XML::CDocument> pDoc = ParseServiceXml(body);
    XML::CElement* pRoot = pDoc ? pDoc->GetDocumentElement() : nullptr;
    if (pRoot == nullptr)
        return UnknownRoot(nullptr);
    const U16Text core = W(kCoreNs);
    if (IsRoot(pRoot, pDoc.Get(), core, "SignResponse"))
        response.m_requestType = eRequestSignatureCreation;
    else if (IsRoot(pRoot, pDoc.Get(), m_monitoring, "PingResponse"))
        response.m_requestType = eRequestPing;
    else if (IsRoot(pRoot, pDoc.Get(), core, "Response"))
        response.m_requestType = eRequestUnknown;
    else
        return UnknownRoot(pRoot);
    ReadRequestId(pRoot, response);
    if (!ReadResult(pRoot, response) || !ReadSignatureObject(pRoot, response))
        return false;
    response.m_signatureSize = 0;
    if (!m_informational.IsEmpty()) {
        XML::CElement* pOutputs = Child(pRoot, pDoc.Get(), kCoreNs, "OptionalOutputs");
        const std::string info = Narrow(m_informational);
        if (XML::CElement* pSize = Child(pOutputs, pDoc.Get(), info.c_str(), "SignatureSize")) {
            int size = 0;
            if (std::sscanf(Narrow(U16Text(pSize->GetTextContent())).c_str(), "%d", &size) == 1)
                response.m_signatureSize = size;
        }
    }
    return true;
}

bool CProtocolDSSPades::MapResult(const U16Text& major, const U16Text& minor, const U16Text& message,
                                  XML::CElement* pOptionalOutputs, CResponse& response) {
    if (!m_sizeOnlyMajor.IsEmpty() && BSE::StrCmpU16(major.GetData(), m_sizeOnlyMajor.GetData()) == 0) {
        response.m_requestType = eRequestInformational;
        response.m_resultCode = 0;
        return true;
    }
    auto same = [](const U16Text& a, const U16Text& b) {
        return !b.IsEmpty() && BSE::StrCmpU16(a.GetData(), b.GetData()) == 0;
    };
    if (Equals(major, kRequesterErrorMajor) && (same(minor, m_identityUnknownMinor) || same(minor, m_permissionDeniedMinor))) {
        response.m_resultCode = same(minor, m_identityUnknownMinor) ? 9 : 10;
        response.m_message = message;
        return true;
    }
    if (Equals(major, kInsufficientMajor) && same(minor, m_tspNotAvailableMinor)) {
        response.m_resultCode = 5;
        response.m_message = message;
        return true;
    }
    return CProtocolDSS::MapResult(major, minor, message, pOptionalOutputs, response);
}

// ---- PAdES server side ----

namespace {

bool MapDigestAlgorithm(const U16Text& algorithm, std::string& oid) {
    const std::string a = Narrow(algorithm);
    if (a == "http://www.w3.org/2000/09/xmldsig#sha1")
        oid = "1.3.14.3.2.26";
    else if (a == "http://www.w3.org/2001/04/xmlenc#sha256")
        oid = "2.16.840.1.101.3.4.2.1";
    else if (a == "http://www.w3.org/2001/04/xmldsig-more#sha384")
        oid = "2.16.840.1.101.3.4.2.2";
    else if (a == "http://www.w3.org/2001/04/xmlenc#sha512")
        oid = "2.16.840.1.101.3.4.2.3";
    else if (a.rfind("urn:oid:", 0) == 0 && a.size() > 8)
        oid = a.substr(8);
    else
        return false;
    return true;
}

} // namespace

bool CProtocolDSSPades::ParseRequest(BSE::IBasicStream<unsigned char>* input, const char* contentType, void*,
                                     CRequest& request) {
    if (contentType == nullptr || std::strcmp(contentType, "application/xml") != 0)
        return Fail("Invalid content type: '%s'.", contentType != nullptr ? contentType : "(null)");
    BSE::CObjectPtr<XML::CDocument> pDoc = ParseServiceXml(input);
    XML::CElement* pRoot = pDoc ? pDoc->GetDocumentElement() : nullptr;
    if (pRoot == nullptr)
        return Fail("Unkown request type <%s:%s>.", "", "");
    std::string ns, name;
    if (XML::CUri* pUri = pRoot->GetNamespaceUri())
        ns = Narrow(U16Text(pUri->GetText()));
    if (const unsigned short* szLocal = pRoot->GetLocalName())
        name = Narrow(U16Text(szLocal));
    if (!pRoot->HasAttributeNS(nullptr, W("Profile").GetData()))
        return Fail("Invalid format, expected attribute 'Profile' on element <%s:%s>.", ns.c_str(), name.c_str());
    const U16Text profile = Attribute(pRoot, "Profile");
    auto same = [](const U16Text& a, const U16Text& b) {
        return !b.IsEmpty() && BSE::StrCmpU16(a.GetData(), b.GetData()) == 0;
    };
    if (!same(profile, m_profile) && !same(profile, m_monitoring))
        return Fail("Invalid DSS Profile: '%s'.", Narrow(profile).c_str());
    XML::CDocument* d = pDoc.Get();
    XML::CElement* pInputs = Child(pRoot, d, kCoreNs, "OptionalInputs");
    if (IsRoot(pRoot, d, W(kCoreNs), "SignRequest")) {
        request.m_requestType = eRequestSignatureCreation;
        request.m_signatureType = 1;
        XML::CUri* pCore = d->GetUri(W(kCoreNs).GetData());
        for (XML::CElement* p = pInputs != nullptr ? pInputs->FindChildElement(pCore, W("AdditionalProfile").GetData())
                                                   : nullptr;
             p != nullptr; p = p->FindNextSiblingElement(pCore, W("AdditionalProfile").GetData())) {
            if (same(U16Text(p->GetTextContent()), m_informational))
                request.m_requestType = eRequestInformational;
        }
    } else if (IsRoot(pRoot, d, m_monitoring, "PingRequest")) {
        request.m_requestType = eRequestPing;
        request.m_signatureType = 0;
    } else {
        return Fail("Unkown request type <%s:%s>.", ns.c_str(), name.c_str());
    }
    request.m_requestId = Attribute(pRoot, "RequestID");
    if (XML::CElement* pClaimed = Child(pInputs, d, kCoreNs, "ClaimedIdentity"))
        request.m_identity = ChildText(pClaimed, d, kCoreNs, "Name");
    if (XML::CElement* pType = Child(pInputs, d, kCoreNs, "SignatureType")) {
        const std::string type = Narrow(U16Text(pType->GetTextContent()));
        static const char* const kTypes[] = {"urn:ietf:rfc:2315", "urn:ietf:rfc:2630", "urn:ietf:rfc:3369",
                                             "urn:ietf:rfc:3852", "urn:ietf:rfc:5652"};
        bool known = false;
        for (const char* t : kTypes)
            known = known || type == t;
        if (!known)
            return Fail("Unknown signature type: %s", type.c_str());
    }
    if (XML::CElement* pStamp = Child(pInputs, d, kCoreNs, "AddTimestamp")) {
        if (!pStamp->HasAttributeNS(nullptr, W("Type").GetData()))
            return Fail("Invalid format, expected attribute 'Type' on element <AddTimestamp>.");
        const U16Text type = Attribute(pStamp, "Type");
        if (!Equals(type, kTimeStampType))
            return Fail("Unknown time-stamp type: %s", Narrow(type).c_str());
        request.m_addTimeStamp = true;
    }
    if (XML::CElement* pRev = Child(pInputs, d, Narrow(m_padesNamespace).c_str(), "AddRevocationInformation")) {
        if (!pRev->HasAttributeNS(nullptr, W("Type").GetData()))
            request.m_revocationInfo = 3;
        else {
            const U16Text type = Attribute(pRev, "Type");
            if (Equals(type, kOcspType))
                request.m_revocationInfo = 1;
            else if (Equals(type, kCrlType))
                request.m_revocationInfo = 2;
            else
                return Fail("Unknown revocation information type: %s", Narrow(type).c_str());
        }
    }
    if (XML::CElement* pDocs = Child(pRoot, d, kCoreNs, "InputDocuments")) {
        XML::CElement* pHash = Child(pDocs, d, kCoreNs, "DocumentHash");
        if (pHash == nullptr)
            return Fail("Invalid format, expected <DocumentHash>.");
        XML::CElement* pMethod = Child(pHash, d, kDsNs, "DigestMethod");
        if (pMethod == nullptr)
            return Fail("Invalid format, expected <DigestMethod>.");
        XML::CElement* pValue = Child(pHash, d, kDsNs, "DigestValue");
        if (pValue == nullptr)
            return Fail("Invalid format, expected <DigestValue>.");
        const U16Text algorithm = Attribute(pMethod, "Algorithm");
        std::string oid;
        if (!MapDigestAlgorithm(algorithm, oid))
            return Fail("Unknown digest method algorithm: %s", Narrow(algorithm).c_str());
        BSE::CBasicArray<unsigned char> digest;
        if (!DecodeBase64(pValue->GetTextContent(), digest))
            return Fail("Error while decoding Base64 digest.");
        SIG::CDataValuePtr pDigest(
            new SIG::COctetStringValue(digest.GetData(), static_cast<std::uint64_t>(digest.GetCount())));
        request.m_hash = new CHash(oid.c_str(), pDigest.Get());
    }
    return true;
}

bool CProtocolDSSPades::SerializeResponse(const CResponse& response, void*, BSE::IBasicStream<unsigned char>* output) {
    const std::int32_t type = response.m_requestType;
    if (type > 3 || type < 0)
        return Fail("Request type %d is not supported.", static_cast<int>(type));
    BSE::CObjectPtr<XML::CDocument> pDoc(new XML::CDocument());
    const char* szRoot = type == 0 ? "Response" : type == 3 ? "PingResponse" : "SignResponse";
    XML::CElement* pRoot = pDoc->CreateElement(W(szRoot).GetData());
    XML::CNamespaceDecl* pCore = pRoot->DeclareNamespace(pDoc->GetUri(W(kCoreNs).GetData()), nullptr);
    XML::CNamespaceDecl* pMon =
        type == 3 ? pRoot->DeclareNamespace(pDoc->GetUri(m_monitoring.GetData()), W("mon").GetData()) : nullptr;
    pRoot->SetNamespace(type == 3 ? pMon : pCore);
    pDoc->AppendChild(pRoot);
    if (!response.m_requestId.IsEmpty())
        pRoot->SetAttribute(W("RequestID").GetData(), response.m_requestId.GetData());
    U16Text major, minor;
    switch (response.m_resultCode) {
    case 0:
        major = type == 2 ? m_sizeOnlyMajor : W(kSuccessMajor);
        minor = W(kValidSignatureMinor);
        break;
    case 3: major = W(kResponderErrorMajor); minor = m_certificateLookupFailedMinor; break;
    case 4: major = W(kInsufficientMajor); minor = W(kOcspMinor); break;
    case 5: major = W(kInsufficientMajor); minor = m_tspNotAvailableMinor; break;
    case 6: major = W(kResponderErrorMajor); minor = W(kKeyLookupFailedMinor); break;
    case 8: major = W(kInsufficientMajor); minor = W(kCrlMinor); break;
    case 9: major = W(kRequesterErrorMajor); minor = m_identityUnknownMinor; break;
    case 10: major = W(kRequesterErrorMajor); minor = m_permissionDeniedMinor; break;
    case -2: major = W(kRequesterErrorMajor); minor = W(kNotSupportedMinor); break;
    case -1:
    case 1:
    case 2:
    case 7: major = W(kResponderErrorMajor); break;
    default: break;
    }
    XML::CElement* pResult = pRoot->AddChildElement(pCore, W("Result").GetData());
    AddText(pResult->AddChildElement(pCore, W("ResultMajor").GetData()), major.GetData());
    AddText(pResult->AddChildElement(pCore, W("ResultMinor").GetData()), minor.GetData());
    if (!response.m_message.IsEmpty())
        AddText(pResult->AddChildElement(pCore, W("ResultMessage").GetData()), response.m_message.GetData());
    if (type == 1 && response.m_signature.GetCount() > 0) {
        U16Text base64;
        if (!EncodeBase64(response.m_signature.GetData(), static_cast<std::size_t>(response.m_signature.GetCount()),
                          base64))
            return Fail("Error while encoding Base64 signature.");
        XML::CElement* pObject = pRoot->AddChildElement(pCore, W("SignatureObject").GetData());
        AddText(pObject->AddChildElement(pCore, W("Base64Signature").GetData()), base64.GetData());
    }
    if (type == 2 && response.m_signatureSize > 0) {
        XML::CElement* pOutputs = pRoot->AddChildElement(pCore, W("OptionalOutputs").GetData());
        XML::CNamespaceDecl* pInfo = pOutputs->DeclareNamespace(pDoc->GetUri(m_informational.GetData()), W("info").GetData());
        AddText(pOutputs->AddChildElement(pInfo, W("SignatureSize").GetData()),
                W(std::to_string(response.m_signatureSize).c_str()).GetData());
    }
    return pDoc->Save(output);
}

// ---- factory ----

IProtocol* CreateDSSProtocol(const unsigned short* szProfile, SIG::CSessionProperties* pProperties) {
    if (szProfile == nullptr)
        return nullptr;
    if (BSE::StrCmpU16(szProfile, HostUri(kDssOwnProfileHost, "/dss/profile/pades/1.0").GetData()) == 0)
        return new CProtocolDSSPades(0);
    if (BSE::StrCmpU16(szProfile, HostUri(kDssServiceProfileHost, "/dss/profile/pades/1.0").GetData()) == 0)
        return new CProtocolDSSPades(1);
    if (BSE::StrCmpU16(szProfile, HostUri(kSwisscomHost, "/1.0").GetData()) == 0)
        return new CProtocolDSSSwisscomAllIn(pProperties);
    return nullptr;
}

IProtocol* CreateDSSProtocolFromProperties(SIG::CSessionProperties* pProperties) {
    const SIG::CSessionProperty* pProfile = pProperties != nullptr ? pProperties->Find(u"DSSProfile") : nullptr;
    if (pProfile == nullptr || pProfile->GetText() == nullptr)
        return nullptr;
    return CreateDSSProtocol(pProfile->GetText(), pProperties);
}

} // namespace SIGSVR
