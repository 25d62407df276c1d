/*
 * Answers signature requests from remote clients with a local signature session.
 * HandleSignatureRequest decodes the message, has ServeSignatureRequest do the work and encodes
 * the response; a message that cannot be decoded is still answered, with an error response.
 * ServeSignatureRequest checks the password first, then answers a ping, and only then needs a
 * session, so the order of these steps decides which error a client sees.
 */
#include "signature/service/server.h"

#include <openssl/crypto.h>

#include "base/trace.h"
#include "signature/service/asn1protocol.h"
#include "signature/service/protocol.h"
#include "streams/memorystream.h"

namespace SIGSVR {

BSE::IBasicStream<unsigned char>* HandleSignatureRequest(SIG::CSession* pSession,
                                                         const unsigned short* szPassword,
                                                         BSE::IBasicStream<unsigned char>* pRequest) {
    if (pRequest == nullptr)
        return nullptr;
    BSE::CObjectPtr<CProtocolASN1> pProtocol(new CProtocolASN1(kASN1ProtocolVersion));
    CRequest request;
    CResponse response;
    if (pProtocol->ParseRequest(pRequest, "application/x-signature-request", nullptr, request)) {
        ServeSignatureRequest(pSession, szPassword, request, response);
    } else {
        BSE_TRACE("E", kTraceComponent, "Invalid request message.");
        // With no parsed request there is no type to echo, so the error is sent as an answer to a
        // signature creation. The parser's own message is preferred, and the fixed text covers a
        // null or empty one.
        response.m_requestType = eRequestSignatureCreation;
        response.m_resultCode = 7;
        const unsigned short* szError = pProtocol->GetErrorMessage();
        response.m_message = szError != nullptr && *szError != 0 ? BSE::CBasicString<unsigned short>(szError)
                                                                 : MessageText("Invalid request message.");
    }
    BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream(0, 8192));
    if (!pProtocol->SerializeResponse(response, nullptr, pOut.Get())) {
        BSE_TRACE("E", kTraceComponent, "Error serializing response.");
        return nullptr;
    }
    // Serializing leaves the stream at its end; it is rewound so that the caller reads from the
    // first byte. Detach then passes the reference on instead of releasing it.
    pOut->Reset();
    return pOut.Detach();
}

void ServeSignatureRequest(SIG::CSession* pSession, const unsigned short* szPassword, const CRequest& request,
                           CResponse& response) {
    // Set before any check, so that refusals carry the type of the request too.
    response.m_requestType = request.m_requestType;
    BSE::CBasicArray<unsigned char> digest;
    GetPasswordDigest(szPassword, digest);
    // The counts must be compared first: CRYPTO_memcmp reads the same number of bytes from both
    // sides and would run past a shorter digest from the request.
    if (request.m_passwordDigest.GetCount() != digest.GetCount() ||
        CRYPTO_memcmp(request.m_passwordDigest.GetData(), digest.GetData(),
                      static_cast<std::size_t>(digest.GetCount())) != 0) {
        response.m_resultCode = 7;
        response.m_message = FormatMessage(true, "Invalid password for token.");
        return;
    }
    // Placed after the password check and before the session check: a ping proves the password but
    // works without a session.
    if (request.m_requestType == eRequestPing) {
        response.m_resultCode = 0;
        return;
    }
    if (pSession == nullptr) {
        response.m_resultCode = 1;
        response.m_message = FormatMessage(true, "No signature session.");
        return;
    }
    SIG::CSignatureParameters parameters;
    parameters.m_nType = request.m_signatureType;
    // A fingerprint of any other length is ignored, and the certificate is then described by name,
    // issuer and serial number alone.
    if (request.m_fingerprint.GetCount() == 20) {
        for (int i = 0; i < 20; ++i)
            parameters.m_fingerprint[static_cast<std::size_t>(i)] = request.m_fingerprint.GetAt(i);
        parameters.m_bHasFingerprint = true;
    }
    parameters.m_certificateName = reinterpret_cast<const char16_t*>(request.m_subject.GetData());
    parameters.m_issuerName = reinterpret_cast<const char16_t*>(request.m_issuer.GetData());
    parameters.m_serialNumber = reinterpret_cast<const char16_t*>(request.m_serialNumber.GetData());
    // User information in the URL becomes separate credentials. An authority of user:pw@host gives
    // the credentials user:pw and a URL with just host. The credentials are read before the
    // clearing, and the authority is composed before the URL that contains it.
    if (!request.m_timeStampUrl.m_text.IsEmpty()) {
        BSE::CUriReference url(request.m_timeStampUrl);
        parameters.m_tsaCredentials = url.m_authority.m_userInfo.GetData();
        url.m_authority.m_userInfo.Clear();
        url.m_authority.Compose();
        url.Compose();
        parameters.m_tsaURL = url.m_text.GetData();
    }
    parameters.m_nRevocationMode = request.m_revocationInfo;
    parameters.Normalize();
    SIG::CSignaturePtr pResult(new SIG::CSignature());
    SIG::CSignaturePtr pDone =
        pSession->CreateSignature(pResult.Get(), &parameters, request.m_hash.Get(), nullptr, nullptr);
    // A null return still leaves pResult, which was passed to the call, to supply a code and a
    // message.
    if (!pDone)
        pDone = pResult;
    if (pDone->m_nCode != 0)
        BSE_TRACE("E", kTraceComponent, "CreateSignature() returned error 0x%08X.",
                  static_cast<unsigned>(pDone->m_nCode));
    response.m_resultCode = pDone->m_nCode;
    response.m_message = pDone->m_message;
    // Bytes are forwarded whatever the result code is. Without bytes the size alone is sent: 30720
    // with no data arrives at the client as m_signatureSize 30720.
    if (pDone->GetBytes() != nullptr && pDone->m_nSize != 0) {
        AssignBytes(response.m_signature, pDone->GetBytes(), static_cast<std::size_t>(pDone->m_nSize));
        response.m_signatureSize = 0;
    } else {
        response.m_signatureSize = static_cast<std::int32_t>(pDone->m_nSize);
    }
}

} // namespace SIGSVR
