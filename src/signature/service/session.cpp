/*
 * Implements a signature session whose work is done by a remote service over HTTP. The constructor
 * sets up proxy and TLS, picks a protocol from the properties and logs in where the protocol
 * supports it; the destructor logs out again. An exchange runs through BuildRequest, SendRequest
 * and ApplyResponse, with the protocol object writing and reading the messages between them. A
 * constructor that fails records an error and leaves m_pProtocol null, which the other methods
 * test before they use it. CreateSession splits the provider string into URL and password.
 */
#include "signature/service/session.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/lasterror.h"
#include "base/text.h"
#include "base/trace.h"
#include "signature/service/asn1protocol.h"
#include "signature/service/dss.h"
#include "signature/service/globalsign.h"
#include "signature/service/sealsign.h"
#include "signature/service/protocol.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"
#include "xmp/xmlnode.h"

namespace SIGSVR {

namespace {

const char16_t kSamlNamespace[] = u"urn:oasis:names:tc:SAML:2.0:assertion";

// Reinterprets the pointer without converting or copying, so the result is valid just as long as
// the source text. It relies on both types being 16 bits wide.
const unsigned short* U16(const char16_t* text) {
    return reinterpret_cast<const unsigned short*>(text);
}

std::string Local(const unsigned short* text) { return ToLocal(text); }

// The URL's text without user information, for messages and traces.
std::string DisplayUrl(const BSE::CUriReference& uri) {
    // Works on a copy, because m_url must keep its user information for the requests. The
    // authority is composed before the URL text that contains it.
    BSE::CUriReference shown(uri);
    shown.m_authority.m_userInfo.Clear();
    shown.m_authority.Compose();
    shown.Compose();
    return shown.m_text.GetData();
}

// Sets the result's code and message (traced) and answers false.
bool FailResult(SIG::CSignature& result, const BSE::CBasicString<unsigned short>& message) {
    // The constant false lets a caller set the failure and return it in one statement.
    result.m_nCode = 7;
    result.m_message = message;
    return false;
}

} // namespace

// ---- properties ----

SIG::CSessionProperty* FindProperty(const SIG::CSession& session, SIG::CSessionProperties* pPerCall,
                                    const char16_t* szName) {
    return session.FindProperty(pPerCall, szName);
}

// A property holds either the bytes themselves or the path of a file to read them from. The output
// is emptied first and again after a short read, so a false return leaves no partial data behind.
bool ReadPropertyBytes(const SIG::CSessionProperty* pProperty, BSE::CBasicArray<unsigned char>& bytes) {
    bytes.RemoveAll();
    if (pProperty == nullptr)
        return false;
    if (pProperty->m_bBytes) {
        AssignBytes(bytes, pProperty->m_bytes.data(), pProperty->m_bytes.size());
        return true;
    }
    const unsigned short* szPath = pProperty->GetText();
    if (szPath == nullptr || *szPath == 0)
        return false;
    const std::string path = Local(szPath);
    BSE::CObjectPtr<BSE::CFileStream> pFile(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
    if (!pFile->IsValid())
        return false;
    // The length is checked before it is narrowed to int and before memory is reserved for it.
    const std::int64_t length = pFile->GetLength();
    if (length < 0 || length > kMaxPropertyFileBytes) {
        BSE_TRACE("E", kTraceComponent, "Property file is larger than %lld bytes.",
                  static_cast<long long>(kMaxPropertyFileBytes));
        return false;
    }
    bytes.SetSize(static_cast<int>(length));
    // One Read may deliver less than asked for, so reading goes on until the length is reached.
    // With 100 bytes expected, 60 and then 40 succeed; 60 and then 0 stop the loop with 60, and
    // the partial content is dropped below.
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(length)) {
        const std::size_t got = pFile->Read(bytes.GetData() + done, static_cast<std::size_t>(length) - done);
        if (got == 0)
            break;
        done += got;
    }
    if (done != static_cast<std::size_t>(length)) {
        bytes.RemoveAll();
        return false;
    }
    return true;
}

// The caller takes over the new stream. Null means the property could not be read; an empty file
// is a successful read and gives an empty stream.
BSE::IBasicStream<unsigned char>* OpenPropertyStream(const SIG::CSessionProperty* pProperty) {
    BSE::CBasicArray<unsigned char> bytes;
    if (!ReadPropertyBytes(pProperty, bytes))
        return nullptr;
    return new BSE::CMemoryStream(bytes.GetData(), static_cast<std::size_t>(bytes.GetCount()));
}

// Follows Assertion, Subject and NameID downwards from the document element, which is expected to
// be the parent of the Assertion. The identity is assigned only after every step has succeeded, so
// on false it keeps its old value.
bool GetSamlNameId(BSE::IBasicStream<unsigned char>* pToken, BSE::CBasicString<unsigned short>& identity) {
    if (pToken == nullptr)
        return false;
    // Parsing starts at the beginning wherever the stream stood, and it consumes the stream. A
    // caller that wants the token's bytes afterwards must rewind it, as BuildRequest does.
    pToken->Reset();
    BSE::CObjectPtr<XML::CDocument> pDocument(new XML::CDocument(pToken, nullptr, false));
    if (!pDocument->IsValid())
        return false;
    XML::CElement* pRoot = pDocument->GetDocumentElement();
    if (pRoot == nullptr)
        return false;
    XML::CUri* pNamespace = pDocument->GetUri(U16(kSamlNamespace));
    XML::CElement* pAssertion = pRoot->FindChildElement(pNamespace, U16(u"Assertion"));
    XML::CElement* pSubject =
        pAssertion != nullptr ? pAssertion->FindChildElement(pNamespace, U16(u"Subject")) : nullptr;
    XML::CElement* pNameId =
        pSubject != nullptr ? pSubject->FindChildElement(pNamespace, U16(u"NameID")) : nullptr;
    if (pNameId == nullptr)
        return false;
    BSE::CBasicString<unsigned short> text;
    if (!pNameId->GetTextContent(text))
        return false;
    identity = text;
    return true;
}

// ---- construction ----

CSession::CSession(const char* szUrl, const unsigned short* szPassword, SIG::CSessionProperties* pProperties)
    : SIG::CSession(pProperties), m_url(szUrl != nullptr ? szUrl : ""), m_password(szPassword),
      m_client(nullptr, kServiceTimeoutSeconds) {
    // The credentials come as a separate value and are merged into the proxy URL, which must be
    // composed again before SetProxy receives it.
    if (GetProxyURL() != nullptr && *GetProxyURL() != 0) {
        BSE::CUriReference proxy(GetProxyURL());
        if (GetProxyCredentials() != nullptr && *GetProxyCredentials() != 0) {
            proxy.m_authority.m_userInfo = GetProxyCredentials();
            proxy.m_authority.Compose();
            proxy.Compose();
        }
        if (!m_client.SetProxy(&proxy)) {
            SetError(FormatMessage(true, "Proxy URL has to start with http:// or https://"));
            return;
        }
        if (!proxy.m_path.IsEmpty() && std::strcmp(proxy.m_path.GetData(), "/") != 0)
            BSE_TRACE("I", kTraceComponent, "Proxy URL path should be empty but is '%s' (Path is ignored)",
                      proxy.m_path.GetData());
    }
    // Character 4 tells the schemes apart: "https" has an 's' there and "http:" a colon. The
    // length test keeps the index inside the text.
    if (m_url.m_text.GetLength() > 4 && m_url.m_text[4] == 's' && !ConfigureTls())
        return;

    // The presence of a property key selects the protocol, in the order DSSProfile, secret,
    // api_key, and the ASN.1 protocol is used when none is set. With both secret and api_key
    // present, secret wins. A key whose protocol cannot be created ends in an error and does not
    // fall through to the next choice.
    SIG::CSessionProperties* pMap = GetProperties();
    if (pMap != nullptr && pMap->Find(u"DSSProfile") != nullptr) {
        m_pProtocol = CreateDSSProtocolFromProperties(pMap);
        if (!m_pProtocol) {
            SetError(FormatMessage(true, "Unknown DSS profile specified."));
            return;
        }
    }
    if (!m_pProtocol && pMap != nullptr && pMap->Find(u"secret") != nullptr) {
        m_pProtocol = CreateSealsignProtocol(pMap);
        if (!m_pProtocol) {
            SetError(FormatMessage(true, "Invalid configuration for QuoVadis sealsign."));
            return;
        }
    }
    if (!m_pProtocol && pMap != nullptr && pMap->Find(u"api_key") != nullptr) {
        // This protocol receives a pointer to the session, so it must not outlive it; the
        // destructor releases it explicitly.
        m_pProtocol = GLOBALSIGN::CProtocolGlobalSign::Create(pMap, this);
        if (!m_pProtocol) {
            SetError(FormatMessage(true, "Invalid configuration for GlobalSign service."));
            return;
        }
    }
    if (!m_pProtocol)
        m_pProtocol = new CProtocolASN1(kASN1ProtocolVersion);

    // For a protocol with a login the session is usable only after this exchange. On failure the
    // protocol is dropped, which also keeps the destructor from sending a logout for a login that
    // never succeeded.
    if (m_pProtocol->IsRequestTypeSupported(eRequestLogin, 0)) {
        if (!Connect()) {
            m_pProtocol = nullptr;
            return;
        }
        CRequest request;
        CResponse response;
        BuildRequest(eRequestLogin, nullptr, nullptr, request, GetProperties());
        SIG::CSignaturePtr pResult(new SIG::CSignature());
        // Three separate failures: the exchange broke down, the answer could not be applied, or
        // the service refused with a non-zero code. In each case pResult holds the message to
        // report.
        if (!SendRequest(request, response, *pResult, GetProperties()) ||
            !ApplyResponse(response, *pResult) || pResult->m_nCode != 0) {
            SetError(
                FormatMessage(true, "Login failure: %s", ToUtf8(pResult->m_message.GetData()).GetData()));
            m_pProtocol = nullptr;
        }
    }
}

// Applies the optional TLS properties to one context. The first value that cannot be used sets the
// error and returns false, and the constructor then stops before choosing a protocol.
bool CSession::ConfigureTls() {
    if (!m_pTlsContext)
        m_pTlsContext = new BSE::CSslContext(1);
    char tlsError[256] = {};
    SIG::CSessionProperties* pMap = GetProperties();
    if (pMap != nullptr) {
        if (const SIG::CSessionProperty* pClient = pMap->Find(u"SSLClientCertificate")) {
            BSE::CBasicArray<unsigned char> data;
            if (!ReadPropertyBytes(pClient, data)) {
                SetError(FormatMessage(true, "Error reading SSL client certificate."));
                return false;
            }
            const SIG::CSessionProperty* pPassword = pMap->Find(u"SSLClientCertificatePassword");
            // A missing password property is allowed and passes null on. One that exists without
            // text, such as one holding bytes, is an error.
            if (pPassword != nullptr && pPassword->GetText() == nullptr) {
                SetError(FormatMessage(true, "Error reading SSL client certificate password."));
                return false;
            }
            if (!m_pTlsContext->SetOwnCertificate(data.GetData(), static_cast<std::size_t>(data.GetCount()),
                                                  pPassword != nullptr ? pPassword->GetText() : nullptr)) {
                m_pTlsContext->GetErrorMessage(tlsError, sizeof tlsError);
                SetError(FormatMessage(true, "Error setting SSL client certificate: %s", tlsError));
                return false;
            }
        }
        if (const SIG::CSessionProperty* pServer = pMap->Find(u"SSLServerCertificate")) {
            BSE::CBasicArray<unsigned char> data;
            if (!ReadPropertyBytes(pServer, data)) {
                SetError(FormatMessage(true, "Error reading SSL server certificate."));
                return false;
            }
            const std::size_t n = static_cast<std::size_t>(data.GetCount());
            // The data is first tried as a set of certificates and then as a single one. The error
            // is reported only when both attempts fail, and its text is then fetched after the
            // second.
            if (!m_pTlsContext->AddTrustedCertificates(data.GetData(), n) &&
                !m_pTlsContext->AddTrustedCertificate(data.GetData(), n)) {
                m_pTlsContext->GetErrorMessage(tlsError, sizeof tlsError);
                SetError(FormatMessage(true, "Error setting SSL server certificate: %s", tlsError));
                return false;
            }
        }
        if (const SIG::CSessionProperty* pCiphers = pMap->Find(u"SSLCipherList")) {
            if (pCiphers->GetText() == nullptr) {
                SetError(FormatMessage(true, "Error reading SSL cipher list."));
                return false;
            }
            if (!m_pTlsContext->SetCipherList(pCiphers->GetText())) {
                m_pTlsContext->GetErrorMessage(tlsError, sizeof tlsError);
                SetError(FormatMessage(true, "Error setting SSL cipher list: %s", tlsError));
                return false;
            }
        }
    }
    // The client receives the context only after all settings have been accepted. Without any
    // properties it gets the context as created.
    m_client.SetTlsContext(m_pTlsContext.Get());
    return true;
}

// The logout needs the protocol, a connection and the properties, so it runs before anything is
// released. A session whose login failed has no protocol and skips it.
CSession::~CSession() {
    if (m_pProtocol && m_pProtocol->IsRequestTypeSupported(eRequestLogout, 0) && Connect()) {
        CRequest request;
        CResponse response;
        BuildRequest(eRequestLogout, nullptr, nullptr, request, GetProperties());
        SIG::CSignaturePtr pResult(new SIG::CSignature());
        if (!SendRequest(request, response, *pResult, GetProperties()) || !ApplyResponse(response, *pResult))
            SetError(
                FormatMessage(true, "Logout failure: %s", ToUtf8(pResult->m_message.GetData()).GetData()));
    }
    // Released here, while the session is still whole, because a protocol may hold a pointer to
    // it.
    m_pProtocol = nullptr;
    // Nothing of the password stays in memory the session owned.
    for (std::size_t i = 0; i < m_password.GetLength(); ++i)
        m_password[i] = 0;
}

// The scheme decides whether TLS is used. On failure the reason is left in m_errorText; on success
// that text is not touched.
bool CSession::Connect() {
    if (!m_pProtocol)
        return false;
    const bool https = std::strcmp(m_url.m_scheme.GetData(), "https") == 0;
    if (m_client.ConnectTo(m_url.m_authority, https))
        return true;
    // Room for 512 characters and a terminator. The last element is set to zero again after the
    // call, so the text ends inside the buffer even if the message filled it.
    unsigned short buffer[513] = {};
    BSE::CTLSError::Get()->GetMessage(buffer, 513);
    buffer[512] = 0;
    m_errorText = buffer[0] != 0 ? BSE::CBasicString<unsigned short>(buffer)
                                 : MessageText("Unable to connect to server.");
    return false;
}

// ---- one exchange ----

bool CSession::SendRequest(const CRequest& request, CResponse& response, SIG::CSignature& result,
                           SIG::CSessionProperties* pProperties) {
    // On false the result holds code 7 and a message. True means that the protocol understood the
    // answer, which can also happen with an HTTP error status, so the caller must still apply the
    // response and look at its code.
    if (!m_pProtocol)
        return FailResult(result, FormatMessage(true, "Unable serialize request: %s", "no protocol"));
    BSE::CObjectPtr<BSE::CMemoryStream> pBody(new BSE::CMemoryStream(0, 8192));
    BSE::CHttpRequest httpRequest(BSE::CHttpRequest::ePost, m_url);
    httpRequest.m_iVersion = 1100;
    if (const char* szType = m_pProtocol->GetRequestContentType())
        httpRequest.SetField("Content-Type", szType);
    httpRequest.SetField("Cache-Control", "no-cache");
    httpRequest.SetField("Pragma", "no-cache");
    // The request object is passed along with the body because a protocol may add header fields of
    // its own, as the Sealsign one does with SOAPAction.
    if (!m_pProtocol->SerializeRequest(httpRequest, request, pProperties, pBody.Get()))
        return FailResult(result, FormatMessage(true, "Unable serialize request: %s",
                                                ToUtf8(m_pProtocol->GetErrorMessage()).GetData()));
    // Writing left the stream at its end, and without the rewind there would be nothing left to
    // send.
    pBody->Reset();
    httpRequest.m_pBody = pBody.Get();
    BSE::CHttpResponse httpResponse;
    // Redirects are not followed. A 302 comes back as it is and falls under the HTTP errors below.
    m_client.SetMaxRedirects(0);
    if (!m_client.Execute(httpRequest, httpResponse))
        return FailResult(result, FormatMessage(true, "Failed to send request to \"%s\".",
                                                m_url.m_authority.m_host.GetData()));

    BSE::CObjectPtr<BSE::CMemoryStream> pAnswer(new BSE::CMemoryStream(0, 8192));
    if (BSE::IBasicStream<unsigned char>* pIn = httpResponse.m_pBody.Get()) {
        unsigned char buffer[8192];
        std::int64_t total = 0;
        for (;;) {
            const std::ptrdiff_t got = pIn->ReadEx(buffer, sizeof buffer);
            // A negative count is a read error and zero the end of the body. The connection is
            // dropped on an error, because unread bytes could otherwise be taken for the start of
            // the next answer.
            if (got < 0) {
                m_client.Disconnect();
                return FailResult(result, FormatMessage(true, "Failed to read response from \"%s\".",
                                                        m_url.m_authority.m_host.GetData()));
            }
            if (got == 0)
                break;
            total += got;
            // Tested before the write, so the memory stream never grows past the limit, even if
            // the server keeps sending.
            if (total > kMaxServiceResponseBytes) {
                httpResponse.m_pBody = nullptr;
                m_client.Disconnect();
                return FailResult(result, FormatMessage(true, "Response from \"%s\" exceeds %lld bytes.",
                                                        m_url.m_authority.m_host.GetData(),
                                                        static_cast<long long>(kMaxServiceResponseBytes)));
            }
            pAnswer->Write(buffer, static_cast<std::size_t>(got));
        }
    }
    pAnswer->Reset();
    const int status = httpResponse.m_iStatus;
    const bool ok = status >= 200 && status <= 299;
    // The HTTP error is only a provisional result. The body is still parsed, since a service may
    // explain the failure there; if that works, ApplyResponse replaces this message with the
    // service's own.
    if (!ok)
        FailResult(result, FormatMessage(true, "Server returned HTTP error %d for url \"%s\": %s", status,
                                         DisplayUrl(m_url).c_str(), httpResponse.m_strReason.GetData()));
    response.m_requestType = request.m_requestType;
    if (!m_pProtocol->ParseResponse(pAnswer.Get(), httpResponse.GetField("Content-Type"), status, pProperties,
                                    response)) {
        // After an HTTP error the message set above stays, because it says more than a parse
        // failure that follows from it.
        if (ok)
            FailResult(result, FormatMessage(true, "Unable to parse response: %s",
                                             ToUtf8(m_pProtocol->GetErrorMessage()).GetData()));
        return false;
    }
    return true;
}

// Turns the call's arguments and properties into a protocol-neutral record. Ping, login and logout
// pass null for pParameters and pHash; the certificate and time stamp fields then stay unset, and
// signature type and revocation mode become 0.
bool CSession::BuildRequest(std::int32_t type, const SIG::CSignatureParameters* pParameters,
                            SIG::CHash* pHash, CRequest& request, SIG::CSessionProperties* pProperties) {
    request.m_requestType = type;
    const SIG::CSessionProperty* pId = FindProperty(pProperties, u"RequestID");
    request.m_requestId = pId != nullptr ? pId->GetText() : nullptr;
    bool bToken = false;
    // A token that can be opened takes the place of the password digest, and its NameID serves as
    // identity. The Identity property is read only when there is no SAMLToken property.
    if (const SIG::CSessionProperty* pToken = FindProperty(pProperties, u"SAMLToken")) {
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pStream(OpenPropertyStream(pToken));
        if (pStream) {
            bToken = true;
            // The answer is not checked: a token without a NameID is still sent, just without an
            // identity taken from it. The stream is then rewound so that the bytes can be copied
            // whole.
            GetSamlNameId(pStream.Get(), request.m_identity);
            pStream->Reset();
            const std::int64_t length = pStream->GetLength();
            request.m_samlToken.SetSize(static_cast<int>(length));
            const std::size_t got =
                pStream->Read(request.m_samlToken.GetData(), static_cast<std::size_t>(length));
            // Cuts the array to what was really read, so that no unfilled bytes are sent at the
            // end of the token.
            request.m_samlToken.SetSize(static_cast<int>(got));
        }
    } else {
        const SIG::CSessionProperty* pIdentity = FindProperty(pProperties, u"Identity");
        request.m_identity = pIdentity != nullptr ? pIdentity->GetText() : nullptr;
    }
    if (!bToken)
        GetPasswordDigest(m_password.GetData(), request.m_passwordDigest);
    if (pParameters != nullptr) {
        // GetFingerprint answers null when none was given, and the request then carries an empty
        // one. The server side accepts exactly 20 bytes.
        if (const unsigned char* pPrint = pParameters->GetFingerprint())
            AssignBytes(request.m_fingerprint, pPrint, 20);
        request.m_subject = U16(pParameters->m_certificateName.c_str());
        request.m_issuer = U16(pParameters->m_issuerName.c_str());
        request.m_serialNumber = U16(pParameters->m_serialNumber.c_str());
    }
    request.m_hash = pHash;
    request.m_addTimeStamp = false;
    if (pParameters != nullptr && !pParameters->m_tsaURL.empty()) {
        request.m_addTimeStamp = true;
        request.m_timeStampUrl.SetText(pParameters->m_tsaURL.c_str());
    }
    request.m_signatureType = pParameters != nullptr ? pParameters->m_nType : 0;
    const SIG::CSessionProperty* pProfile = FindProperty(pProperties, u"Profile");
    request.m_profile = pProfile != nullptr ? pProfile->GetText() : nullptr;
    // The condition covers both tests before the question mark, and the null test must stay first
    // because the last operand reads pParameters. Type 4 always sends 0, whatever mode the
    // parameters ask for.
    request.m_revocationInfo =
        pParameters == nullptr || request.m_signatureType == 4 ? 0 : pParameters->m_nRevocationMode;
    return true;
}

// Copies the service's verdict over anything the result held before, including a provisional HTTP
// error. It always returns true, so success has to be read from m_nCode.
bool CSession::ApplyResponse(const CResponse& response, SIG::CSignature& result) {
    result.m_nCode = response.m_resultCode;
    result.m_message = response.m_message;
    if (!response.m_signature.IsEmpty())
        result.SetBytes(response.m_signature.GetData(),
                        static_cast<std::uint64_t>(response.m_signature.GetCount()));
    else {
        // Without bytes only a size is passed on. Negative sizes are raised to 0 first, because -1
        // cast to 64 unsigned bits would become 18446744073709551615.
        result.SetBytes(nullptr, 0);
        result.m_nSize =
            static_cast<std::uint64_t>(response.m_signatureSize < 0 ? 0 : response.m_signatureSize);
    }
    return true;
}

// Never answers null: an unsupported ping, a failed exchange and the service's own refusal are all
// reported through the code and message of the result.
SIG::CSignaturePtr CSession::Ping(SIG::CSessionProperties* pProperties) {
    SIG::CSignaturePtr pResult(new SIG::CSignature());
    if (m_pProtocol && m_pProtocol->IsRequestTypeSupported(eRequestPing, 0)) {
        CRequest request;
        CResponse response;
        BuildRequest(eRequestPing, nullptr, nullptr, request, pProperties);
        if (SendRequest(request, response, *pResult, pProperties))
            ApplyResponse(response, *pResult);
        return pResult;
    }
    FailResult(*pResult, FormatMessage(true, "Request type ping is not supported by the protocol."));
    return pResult;
}

// ---- factory ----

CSession* CreateSession(const char* szProvider, SIG::CSessionProperties* pProperties) {
    // Comparing four characters admits both http and https. Any other provider string gives null,
    // while a session that fails to set itself up is still returned, with its error recorded.
    if (szProvider == nullptr || std::strncmp(szProvider, "http", 4) != 0)
        return nullptr;
    std::string text(szProvider, std::min(std::strlen(szProvider), kMaxProviderLength));
    // The first semicolon separates the URL from the password, and later ones belong to the
    // password: "url;a;b" gives "a;b". Without a semicolon the whole text is the URL and the
    // constructor gets a null password.
    const std::size_t semicolon = text.find(';');
    const std::string url = text.substr(0, semicolon);
    std::vector<unsigned short> password;
    if (semicolon != std::string::npos) {
        std::string rest = text.substr(semicolon + 1);
        // The extra unit holds the terminator. A trailing semicolon with nothing after it
        // therefore gives a one-unit buffer, and the constructor receives an empty password
        // instead of null.
        password.assign(rest.size() + 1, 0);
        BSE::LocalToUtf16(password.data(), password.size(), rest.c_str());
        std::fill(rest.begin(), rest.end(), '\0');
        // The local copy of the password goes before the text is released.
        std::fill(text.begin(), text.end(), '\0');
    }
    // The constructor reads the password through this pointer, so the buffer is overwritten only
    // after it has returned. The caller owns the new session.
    CSession* pSession = new CSession(url.c_str(), password.empty() ? nullptr : password.data(), pProperties);
    std::fill(password.begin(), password.end(), 0);
    return pSession;
}

namespace {

// Needed because a function pointer must match its type exactly: CreateSession answers the derived
// CSession, while this wrapper answers the base class pointer.
SIG::CSession* ProviderFactory(const char* szProvider, SIG::CSessionProperties* pProperties) {
    return CreateSession(szProvider, pProperties);
}

} // namespace

// Does nothing, as this provider keeps no global state here that would need releasing; it fills
// the terminate argument of the registration.
void Terminate() {}

// Hands the factory and the terminate function over for the remote service slot. No session is
// created and no connection is opened at this point.
void RegisterProvider() {
    SIG::SetSessionProvider(SIG::eProviderRemoteService, ProviderFactory, &Terminate);
}

} // namespace SIGSVR
