/*
 * Writes requests to a signing broker as SOAP envelopes, reads its answers, and maps the broker's
 * numeric results to the result codes that sessions report. The ticket in m_ticket links the
 * calls: ParseResponse takes it from a login answer, and SerializeRequest refuses a signature or a
 * logout while it is empty. ParseResponse answers false for a message it cannot interpret, whereas
 * a refusal by the broker is a true return with a non-zero result code. The ticket and the PIN are
 * overwritten with zeros when the protocol object is destroyed.
 */
#include "signature/service/sealsign.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/text.h"
#include "base/trace.h"
#include "signature/service/dss.h"
#include "signature/service/servicehosts.h"
#include "signature/session/properties.h"
#include "xmp/xmlnode.h"

namespace SIGSVR {

// Several service codes share one result code, so the message is what tells them apart: 200013 and
// 200014 both give 10, once with "Invalid account password" and once with "Invalid ticket". Keep
// each service code in one row, because the lookup stops at the first match.
const SSealsignError kSealsignErrors[] = {
    {0u, 0, "Successful"},
    {100001u, 7, "Broker Service not available"},
    {100002u, 7, "Gateway Service not available"},
    {100003u, 7, "Credential Service not available"},
    {100004u, 7, "Key store Service not available"},
    {100005u, 7, "Info Service not available"},
    {100006u, 7, "No online connection"},
    {200001u, 10, "System configuration unavailable or does not exist"},
    {200002u, 10, "Service configuration unavailable or does not exist"},
    {200003u, 9, "Account (configuration) unavailable or does not exist"},
    {200004u, 9, "Profile (configuration) unavailable or does not exist"},
    {200005u, 9, "Key store (configuration) unavailable or does not exist"},
    {200006u, 7, "Time stamp service (configuration) unavailable or does not exist"},
    {200010u, 10, "(Key store) session unavailable"},
    {200011u, 10, "PIN unavailable or not provided"},
    {200012u, 10, "Invalid PIN or (key store) session error"},
    {200013u, 10, "Invalid account password"},
    {200014u, 10, "Invalid ticket"},
    {200015u, 10, "Invalid client ID"},
    {200016u, 10, "Invalid profile ID"},
    {200017u, 10, "Invalid key store ID"},
    {200018u, 7, "Function not licensed"},
    {200019u, 7, "Function not available"},
    {200020u, 11, "Invalid certificate"},
    {200021u, 11, "Certificate not found (when signed UN/EDIFACT  data is verified)"},
    {200022u, 7, "Invalid key store type"},
    {200023u, 7, "Invalid signature information"},
    {200024u, 7, "Invalid report type"},
    {200100u, 7, "Ping error (when using ping method)"},
    {200101u, 10, "Login error"},
    {200102u, 7, "Logout error"},
    {200103u, 7, "Sign error"},
    {200104u, 7, "ZIP processing error"},
    {200105u, 7, "Report creation error"},
    {200106u, 7, "Certificate validation failed"},
    {200107u, 7, "Time stamp validation failed"},
    {200200u, 7, "Invalid key store or PIN"},
    {200201u, 7, "Certificate chain unavailable"},
    {200202u, 7, "Invalid certificate chain"},
    {200203u, 7, "Signature creation failed"},
    {200204u, 7, "PIN and digest decryption failed"},
    {200205u, 7, "Key store session error"},
    {200300u, 7, "Credential persistency error"},
    {200301u, 7, "Credential verification error"},
    {300000u, 7, "CMS signature processing failed"},
    {300001u, 7, "Invalid CMS data input"},
    {300002u, 7, "Invalid CMS data output"},
    {300003u, 7, "Invalid digest algorithm"},
    {300004u, 7, "Digest value calculation failed"},
    {300005u, 7, "Invalid digest value"},
    {300006u, 7, "Invalid signature value"},
    {300007u, 7, "Invalid encapsulated signature value"},
    {300008u, 7, "CMS verification failed"},
    {300100u, 7, "PDF signature processing failed"},
    {300101u, 7, "Invalid PDF input"},
    {300102u, 7, "Invalid PDF output"},
    {300103u, 7, "Invalid PDF graphic"},
    {300104u, 7, "Invalid PDF owner password"},
    {300105u, 7, "PDF encryption failed"},
    {300106u, 7, "PDF verification failed"},
    {300107u, 7, "Invalid PDF signature"},
    {300108u, 7, "Portfolio PDF creation failed"},
    {300109u, 7, "PDF signature removal failed"},
    {300110u, 7, "Invalid PDF settings"},
    {300200u, 5, "Time stamp processing failed"},
    {300201u, 5, "Invalid time stamp input"},
    {300202u, 5, "Invalid time stamp authority URL"},
    {300203u, 5, "Time stamp request error"},
    {300300u, 7, "UN/EDIFACT processing error"},
    {300400u, 7, "XML processing error"},
    {300500u, 7, "Certificate processing error"},
    {300501u, 7, "Certificate loading failed"},
    {300502u, 7, "Certificate chain building failed"},
    {300503u, 4, "OCSP information retrieval failed"},
    {300504u, 8, "CRL information retrieval failed"},
    {900001u, 7, "Broker Service Error"},
    {900002u, 7, "Gateway Service Error"},
    {900003u, 7, "Credential Service Error"},
    {900004u, 7, "Key store Service Error"},
    {900005u, 7, "Info Service Error"},
};
// Computed from the array, so a new row needs no second edit. Code that sees just the header's
// unsized array declaration cannot use sizeof on it and needs this count instead.
const int kSealsignErrorCount = static_cast<int>(sizeof kSealsignErrors / sizeof kSealsignErrors[0]);

// A linear scan, so the order of the rows does not matter to it. The answer points into the
// constant table: the caller must not free it, and it stays valid for the life of the program.
const SSealsignError* FindSealsignError(std::uint32_t serviceCode) {
    for (const SSealsignError& row : kSealsignErrors)
        if (row.serviceCode == serviceCode)
            return &row;
    // A code without a row is an expected case: ReadResultCode turns the null into result -1 with
    // a generic text.
    return nullptr;
}

namespace {

// SOAP 1.1 envelope namespace, used for writing and for reading. An answer whose Body sits in
// another namespace is not found and ends as "SOAP Body missing."
const char kEnvelopeNs[] = "http://schemas.xmlsoap.org/soap/envelope/";

using Text = BSE::CBasicString<unsigned short>;

// The returned text is a temporary that lives until the end of the full expression. Passing
// T("x").GetData() straight into a call is therefore fine, but the pointer must not be kept in a
// variable.
Text T(const char* utf8) {
    return Text(utf8);
}

// A null text becomes an empty string, so callers can compare the result or print it with %s
// without a check of their own.
std::string Utf8Text(const unsigned short* text) {
    return text != nullptr ? BSE::Utf16ToUtf8Text(text, BSE::kZeroTerminated) : std::string();
}

// Appends a child element and answers it, which lets calls be nested to build a path. A null pDecl
// gives the element no namespace declaration to use.
XML::CElement* Add(XML::CElement* pParent, XML::CNamespaceDecl* pDecl, const char* szName,
                   const unsigned short* szText = nullptr) {
    XML::CElement* p = pParent->AddChildElement(pDecl, T(szName).GetData());
    // Null and empty text are treated alike: the element is created without a text node. The node
    // has to come from the document that owns the element.
    if (szText != nullptr && *szText != 0)
        p->AppendChild(p->GetOwnerDocument()->CreateTextNode(szText));
    return p;
}

// Overwrites the characters in place but keeps the length. Code that needs an empty text
// afterwards must also call Clear, as ParseResponse does for the ticket.
void Wipe(Text& text) {
    for (std::size_t i = 0; i < text.GetLength(); ++i)
        text[i] = 0;
}

} // namespace

// The caller must pass a non-null PIN; CreateSealsignProtocol checks that first. This PIN is the
// default, which a "pin" property given with a single call can replace.
CProtocolSealsign::CProtocolSealsign(const unsigned short* szPin) : m_pin(szPin) {}

// The destructor is protected, so outside code can neither delete the object nor put it on the
// stack. CSession drops its reference after the logout exchange, which still needs the ticket
// wiped here.
CProtocolSealsign::~CProtocolSealsign() {
    Wipe(m_pin);
    Wipe(m_ticket);
}

// The signature type matters for signature creation alone; ping, login and logout are accepted
// whatever m_signatureType holds.
bool CProtocolSealsign::IsRequestSupported(const CRequest& request) {
    switch (request.m_requestType) {
    case eRequestSignatureCreation:
        return request.m_signatureType == 1;
    case eRequestPing:
    case eRequestLogin:
    case eRequestLogout:
        return true;
    default:
        return false;
    }
}

// This class plays the client's part. Reading requests and writing responses belong to a server,
// so this override and SerializeResponse just record an error and report failure.
bool CProtocolSealsign::ParseRequest(BSE::IBasicStream<unsigned char>*, const char*, void*, CRequest&) {
    return Fail("Unimplemented method: CProtocolSealsign::ParseRequest()");
}

bool CProtocolSealsign::SerializeResponse(const CResponse&, void*, BSE::IBasicStream<unsigned char>*) {
    return Fail("Unimplemented method: CProtocolSealsign::SerializeResponse()");
}

// Each call appends its own settings element with one key and one value, so several settings
// become siblings instead of sharing a container. An empty szValue still writes the value element,
// without text.
void CProtocolSealsign::AddSetting(XML::CElement* pParent, const char* szKey, const char* szValue) {
    XML::CElement* pSettings = Add(pParent, nullptr, "settings");
    Add(pSettings, nullptr, "key", T(szKey).GetData());
    Add(pSettings, nullptr, "value", T(szValue).GetData());
}

// Builds the whole envelope in memory and saves it at the end. A request refused halfway therefore
// leaves the body stream and the HTTP header fields untouched, and the reason is kept as the
// protocol's error message.
bool CProtocolSealsign::SerializeRequest(BSE::CHttpRequest& httpRequest, const CRequest& request,
                                         SIG::CSessionProperties* pCall, BSE::IBasicStream<unsigned char>* body) {
    BSE::CObjectPtr<XML::CDocument> pDoc(new XML::CDocument());
    XML::CElement* pRoot = pDoc->CreateElement(T("Envelope").GetData());
    XML::CNamespaceDecl* pEnv = pRoot->DeclareNamespace(pDoc->GetUri(T(kEnvelopeNs).GetData()), T("soapenv").GetData());
    XML::CNamespaceDecl* pCli =
        pRoot->DeclareNamespace(pDoc->GetUri(HostUri(kSealsignHost, "/").GetData()), T("cli").GetData());
    XML::CNamespaceDecl* pNet =
        pRoot->DeclareNamespace(pDoc->GetUri(T(kSealsignMessageNamespace).GetData()), T("net").GetData());
    // The root is created before any namespace is declared on it, so its own namespace can be set
    // only now.
    pRoot->SetNamespace(pEnv);
    pDoc->AppendChild(pRoot);
    Add(pRoot, pEnv, "Header");
    XML::CElement* pBody = Add(pRoot, pEnv, "Body");

    // Each case that does not return must set this, because it is appended to the action text
    // after the switch.
    const char* szAction = nullptr;
    switch (request.m_requestType) {
    case eRequestSignatureCreation: {
        if (m_ticket.IsEmpty())
            return Fail("Not logged in.");
        // Type 1 signs a digest and sends ticket, PIN, data and a validation setting. Type 4 asks
        // for a time stamp over the digest and sends the ticket and the data alone.
        const std::int32_t type = request.m_signatureType;
        if (type != 1 && type != 4)
            return Fail("Signature type %d is not supported.", static_cast<int>(type));
        Text pin = m_pin;
        // A PIN given with the call wins over the stored one. A "pin" property that exists but has
        // no text is an error and does not fall back to m_pin.
        if (const SIG::CSessionProperty* pPin = pCall != nullptr ? pCall->Find(u"pin") : nullptr) {
            if (pPin->GetText() == nullptr)
                return Fail("Required provider property missing: pin");
            pin = pPin->GetText();
        }
        // The hash value is held in a local pointer so that it stays alive while its bytes are
        // encoded. A missing hash, a hash without a value and a failed encoding all end in the
        // same error.
        SIG::CDataValuePtr pDigest = request.m_hash ? request.m_hash->GetValue() : SIG::CDataValuePtr();
        Text data;
        if (!pDigest || !EncodeBase64(pDigest->GetData(), static_cast<std::size_t>(pDigest->GetSize()), data)) {
            Wipe(pin);
            return Fail("Required value missing: hash value");
        }
        XML::CElement* pOperation = Add(pBody, pCli, type == 1 ? "signDigest" : "timestampDigest");
        XML::CElement* pSigning = Add(pOperation, nullptr, "signingRequest");
        Add(pSigning, nullptr, "ticket", m_ticket.GetData());
        if (type == 1)
            Add(pSigning, nullptr, "pin", pin.GetData());
        Add(pSigning, nullptr, "data", data.GetData());
        if (type == 1) {
            static const char* const kMethods[] = {"DATE_ONLY", "OCSP", "CRL", "DEFAULT"};
            // The flags index the table directly, so the range check must come first. Value 2
            // selects "CRL"; value 5 or -1 is out of range and gives a setting with an empty value
            // element.
            const std::int32_t flags = request.m_revocationInfo;
            AddSetting(pSigning, "VALIDATION_METHOD", flags >= 0 && flags <= 3 ? kMethods[flags] : "");
        }
        // The local PIN is overwritten once the element has been built from it, since the envelope
        // no longer needs it.
        Wipe(pin);
        szAction = type == 1 ? "/BrokerClient/signDigestRequest" : "/BrokerClient/timestampDigestRequest";
        break;
    }
    case eRequestPing:
        Add(pBody, pCli, "ping");
        szAction = "/BrokerClient/pingRequest";
        break;
    case eRequestLogin: {
        // The secret and the client ID come from the properties, while the identity and the
        // profile were already copied into the request by CSession::BuildRequest.
        const SIG::CSessionProperty* pSecret = pCall != nullptr ? pCall->Find(u"secret") : nullptr;
        const SIG::CSessionProperty* pClient = pCall != nullptr ? pCall->Find(u"clientId") : nullptr;
        const bool secret = pSecret != nullptr && pSecret->GetText() != nullptr;
        const bool client = pClient != nullptr && pClient->GetText() != nullptr;
        // All missing values are named in one message, so the caller can mend them together. With
        // no profile and no client ID, the text after the colon is "Profile clientId ".
        if (request.m_identity.IsEmpty() || request.m_profile.IsEmpty() || !secret || !client)
            return Fail("Required provider property missing: %s%s%s%s", request.m_identity.IsEmpty() ? "Identity " : "",
                        request.m_profile.IsEmpty() ? "Profile " : "", secret ? "" : "secret ",
                        client ? "" : "clientId ");
        // Unlike the signing request, whose children carry no namespace, the children of
        // loginRequest are written in the message namespace. ParseResponse looks for the returned
        // ticket in that same namespace.
        XML::CElement* pLogin = Add(Add(pBody, pCli, "login"), nullptr, "loginRequest");
        Add(pLogin, pNet, "accountId", request.m_identity.GetData());
        Add(pLogin, pNet, "secret", pSecret->GetText());
        Add(pLogin, pNet, "clientId", pClient->GetText());
        Add(pLogin, pNet, "profile", request.m_profile.GetData());
        szAction = "/BrokerClient/loginRequest";
        break;
    }
    case eRequestLogout:
        if (m_ticket.IsEmpty())
            return Fail("Not logged in.");
        Add(Add(Add(pBody, pCli, "logout"), nullptr, "logoutRequest"), pNet, "ticket", m_ticket.GetData());
        szAction = "/BrokerClient/logoutRequest";
        break;
    default:
        return Fail("Request type %d is not supported.", static_cast<int>(request.m_requestType));
    }
    // Nothing is written before this point. The SOAPAction value is the host text followed by the
    // path chosen in the switch.
    pDoc->Save(body);
    std::string action(kSealsignHost);
    action.append(szAction);
    httpRequest.AddField("SOAPAction", action.c_str());
    return true;
}

// Reads the answer in a fixed order: content type, envelope, fault, operation, result code,
// payload. The HTTP status is ignored, so a fault that arrives with status 500 is still read for
// its own message.
bool CProtocolSealsign::ParseResponse(BSE::IBasicStream<unsigned char>* body, const char* contentType, int,
                                      SIG::CSessionProperties*, CResponse& response) {
    // A substring test, so parameters after the media type do no harm: "text/xml; charset=utf-8"
    // passes. A missing header is refused like a wrong one.
    if (contentType == nullptr ||
        (std::strstr(contentType, "text/xml") == nullptr && std::strstr(contentType, "application/soap+xml") == nullptr))
        return Fail("Invalid content type: %s", contentType != nullptr ? contentType : "");
    BSE::CObjectPtr<XML::CDocument> pDoc = ParseServiceXml(body);
    if (!pDoc)
        return Fail("SOAP Body missing.");
    XML::CUri* pEnv = pDoc->GetUri(T(kEnvelopeNs).GetData());
    XML::CElement* pBody = pDoc->GetDocumentElement()->FindChildElement(pEnv, T("Body").GetData());
    if (pBody == nullptr)
        return Fail("SOAP Body missing.");
    // The fault is checked before the operation element, because it takes the operation's place as
    // a child of Body and would otherwise be reported as an unknown response type.
    if (XML::CElement* pFault = pBody->FindChildElement(pEnv, T("Fault").GetData()))
        return ReadFault(response, pFault, pEnv);
    XML::CElement* pOperation = pBody->GetFirstChildElement();
    if (pOperation == nullptr)
        return Fail("Response element missing in response.");
    // The local name of the first child decides the type and replaces the one the session had
    // stored in the response. The name is needed again below to tell a signature from a time
    // stamp, which share one request type.
    const std::string name = Utf8Text(pOperation->GetLocalName());
    if (name == "loginResponse")
        response.m_requestType = eRequestLogin;
    else if (name == "logoutResponse")
        response.m_requestType = eRequestLogout;
    else if (name == "pingResponse")
        response.m_requestType = eRequestPing;
    else if (name == "signDigestResponse" || name == "timestampDigestResponse")
        response.m_requestType = eRequestSignatureCreation;
    else {
        XML::CUri* pUri = pOperation->GetNamespaceUri();
        return Fail("Unkown response type <%s:%s>.", pUri != nullptr ? Utf8Text(pUri->GetText()).c_str() : "",
                    name.c_str());
    }
    XML::CElement* pReturn = pOperation->FindChildElement(nullptr, T("return").GetData());
    if (pReturn == nullptr)
        return Fail("Element <return> missing in response.");
    // Takes the first child whose local name is "result", whatever its namespace and its position
    // among the other children.
    XML::CElement* pResult = pReturn->GetFirstChildElement();
    while (pResult != nullptr && !pResult->HasLocalName(T("result").GetData()))
        pResult = pResult->GetNextSiblingElement();
    if (pResult == nullptr)
        return Fail("Element <result> missing in response.");
    if (!ReadResultCode(response, pResult))
        return false;
    // A refusal is a complete answer, so it returns true here, before the payload is demanded. The
    // checks below apply to successful answers alone.
    if (response.m_resultCode != 0)
        return true;
    // A size counts only when no signature bytes are returned, so it is cleared for every
    // successful answer.
    response.m_signatureSize = 0;
    if (response.m_requestType == eRequestSignatureCreation) {
        const bool sign = name == "signDigestResponse";
        XML::CElement* pValue = pReturn->FindChildElement(nullptr, T(sign ? "signature" : "timestampToken").GetData());
        if (pValue == nullptr)
            return Fail(sign ? "Element <signature> missing in signDigestResponse."
                             : "Element <timestampToken> missing in timestampDigestResponse.");
        if (!DecodeBase64(pValue->GetTextContent(), response.m_signature))
            return Fail("Error while decoding Base64 signature.");
    } else if (response.m_requestType == eRequestLogin) {
        XML::CElement* pTicket =
            pReturn->FindChildElement(pDoc->GetUri(T(kSealsignMessageNamespace).GetData()), T("ticket").GetData());
        if (pTicket == nullptr)
            return Fail("Element <ticket> missing in loginResponse.");
        // Wipe has to come before Clear, because it walks the current length and would find
        // nothing to overwrite in an emptied text.
        Wipe(m_ticket);
        m_ticket.Clear();
        pTicket->GetTextContent(m_ticket);
    }
    return true;
}

// False means that the text holds no number; any number, zero or not, is a successful read. For
// example "200012" yields result 10 with "Invalid PIN or (key store) session error".
bool CProtocolSealsign::ReadResultCode(CResponse& response, XML::CElement* pResult) {
    const std::string text = Utf8Text(pResult->GetTextContent());
    int code = 0;
    if (std::sscanf(text.c_str(), "%d", &code) != 1)
        return Fail("Unable to parse result code \"%s\".", text.c_str());
    if (code == 0) {
        response.m_resultCode = 0;
        response.m_message.Clear();
        return true;
    }
    // A code without a row keeps its number in the text: 123456 gives result -1 and "Error
    // 123456." A negative code becomes a large unsigned value in the cast, matches no row and
    // takes the same path.
    if (const SSealsignError* pRow = FindSealsignError(static_cast<std::uint32_t>(code))) {
        response.m_resultCode = pRow->resultCode;
        response.m_message = MessageText(pRow->message);
    } else {
        response.m_resultCode = -1;
        response.m_message = MessageText(("Error " + std::to_string(code) + ".").c_str());
    }
    BSE_TRACE("E", kTraceComponent, "%s", Utf8Text(response.m_message.GetData()).c_str());
    return true;
}

// A fault with usable text becomes an ordinary result with code 7 and a true return, so the
// session passes the service's own words on. Without any text it is a parse failure.
bool CProtocolSealsign::ReadFault(CResponse& response, XML::CElement* pFault, XML::CUri* pEnvelope) {
    XML::CElement* pReason = pFault->FindChildElement(pEnvelope, T("Reason").GetData());
    XML::CElement* pText = pFault->FindChildElement(pEnvelope, T("Text").GetData());
    Text text;
    if (pReason != nullptr && pText != nullptr && pText->GetTextContent(text) && !text.IsEmpty()) {
        response.m_resultCode = 7;
        response.m_message = FormatMessage(false, "SOAP Fault: %s", Utf8Text(text.GetData()).c_str());
        return true;
    }
    // SOAP 1.1 leaves faultcode and faultstring without a namespace, unlike the Fault element
    // around them. One of the two is enough; the other is then printed as empty text.
    XML::CElement* pCode = pFault->FindChildElement(nullptr, T("faultcode").GetData());
    XML::CElement* pString = pFault->FindChildElement(nullptr, T("faultstring").GetData());
    const std::string code = pCode != nullptr ? Utf8Text(pCode->GetTextContent()) : std::string();
    const std::string string = pString != nullptr ? Utf8Text(pString->GetTextContent()) : std::string();
    if (!code.empty() || !string.empty()) {
        response.m_resultCode = 7;
        response.m_message = FormatMessage(false, "SOAP Fault \"%s\" occurred: %s", code.c_str(), string.c_str());
        return true;
    }
    return Fail("Unknown SOAP Fault occurred.");
}

// Checks the PIN alone. The identity, profile, secret and client ID are tested when the login
// request is written, so a protocol created here can still fail at login.
IProtocol* CreateSealsignProtocol(SIG::CSessionProperties* pProperties) {
    const SIG::CSessionProperty* pPin = pProperties != nullptr ? pProperties->Find(u"pin") : nullptr;
    if (pPin == nullptr || pPin->GetText() == nullptr)
        return nullptr;
    return new CProtocolSealsign(pPin->GetText());
}

} // namespace SIGSVR
