// The request record of the remote signature service and the protocol query about it.
//
// The record is a plain value: the session fills it, its protocol object writes it in the
// protocol's request format, and the service side reads a received request into one. The
// protocol objects themselves belong to the signature providers; this header only declares
// their interface.
#pragma once

#include <cstdint>

#include "base/array.h"
#include "base/object.h"
#include "base/string.h"
#include "signature/asn1/hash.h"
#include "net/httpmessage.h"
#include "net/uri.h"
#include "streams/stream.h"

namespace SIG {
class CCertificate;
class CCertificateStore;
class CKey;
class CSessionProperties;
} // namespace SIG

namespace SIGSVR {

enum ERequestType : std::int32_t {
    eRequestUnknown = 0,
    eRequestSignatureCreation = 1,
    eRequestInformational = 2,
    eRequestPing = 3,
    eRequestValidation = 4,
    eRequestLogin = 5,
    eRequestLogout = 6,
    eRequestSign = 7,
    eRequestIdentity = 8,
    eRequestCertificates = 9,
};

// The name by which messages call a request type ("unknown" for values outside the table).
const char* GetRequestTypeName(std::int32_t requestType);

class CRequest {
public:
    CRequest() : m_timeStampUrl(nullptr) {}
    CRequest(const CRequest&) = default;
    CRequest& operator=(const CRequest&) = default;
    ~CRequest() = default;

    std::int32_t m_requestType = eRequestUnknown;
    BSE::CBasicString<unsigned short> m_requestId;
    BSE::CBasicString<unsigned short> m_identity;
    BSE::CBasicArray<unsigned char> m_passwordDigest;
    BSE::CBasicArray<unsigned char> m_samlToken;
    BSE::CBasicArray<unsigned char> m_fingerprint;
    BSE::CBasicString<unsigned short> m_subject;
    BSE::CBasicString<unsigned short> m_issuer;
    BSE::CBasicString<unsigned short> m_serialNumber;
    // 0 unrecognised SubFilter, 1 adbe.pkcs7.detached, 2 adbe.pkcs7.sha1, 3 plain PKCS#7,
    // 4 ETSI.RFC3161, 5 ETSI.CAdES.detached.
    std::int32_t m_signatureType = 0;
    BSE::CBasicString<unsigned short> m_profile;
    bool m_addTimeStamp = false;
    BSE::CUriReference m_timeStampUrl;
    // 0 none, 1 OCSP responses, 2 CRLs, 3 both.
    std::int32_t m_revocationInfo = 0;
    BSE::CObjectPtr<SIG::CHash> m_hash;
};

// The answer of the remote signature service, as the protocol read it.
class CResponse {
public:
    CResponse() = default;
    CResponse(const CResponse&) = default;
    CResponse& operator=(const CResponse&) = default;
    ~CResponse() = default;

    // Set to the request's type before the answer is parsed.
    std::int32_t m_requestType = eRequestUnknown;
    BSE::CBasicString<unsigned short> m_requestId;
    BSE::CBasicArray<unsigned char> m_signature;
    // The size reported when no signature came back.
    std::int32_t m_signatureSize = 0;
    // 0 success; otherwise one of the signing result codes (7 server error, ...).
    std::int32_t m_resultCode = 0;
    BSE::CBasicString<unsigned short> m_message;
};

// The protocol objects of the remote signature service: they turn request records into
// message bodies and answers back into response records. Every operation that answers
// false leaves its reason in GetErrorMessage. The defaults serve nothing: no content types,
// every message operation false, no estimate, no store, key or signature value.
class IProtocol : public virtual BSE::IObject {
public:
    // True when the protocol can carry a request of the record's request type and signature
    // type.
    virtual bool IsRequestSupported(const CRequest& request) = 0;
    // The "Content-Type" of requests; null: no such header.
    virtual const char* GetRequestContentType();
    // The content type under which a server answers a request of that content type (or null).
    virtual const char* GetResponseContentType(const char* requestContentType);
    // Server side: reads a request message.
    virtual bool ParseRequest(BSE::IBasicStream<unsigned char>* input, const char* contentType, void* reserved,
                              CRequest& request);
    // Client side: writes the request body; may set headers, method and target of the HTTP
    // request.
    virtual bool SerializeRequest(BSE::CHttpRequest& httpRequest, const CRequest& request,
                                  SIG::CSessionProperties* properties, BSE::IBasicStream<unsigned char>* body);
    // Client side: reads a response body (content type may be null) into the record.
    virtual bool ParseResponse(BSE::IBasicStream<unsigned char>* body, const char* contentType, int httpStatus,
                               SIG::CSessionProperties* properties, CResponse& response);
    // Server side: writes a response message.
    virtual bool SerializeResponse(const CResponse& response, void* reserved,
                                   BSE::IBasicStream<unsigned char>* output);
    // The size of a signature without asking the service; 0: no estimate.
    virtual std::uint32_t EstimateSignatureSize(const CRequest& request);
    // A new reference the caller takes over, or null (the default: none).
    virtual SIG::CCertificateStore* GetCertificateStore(const char* name, bool currentUser,
                                                        SIG::CSessionProperties* properties);
    // A new reference the caller takes over, or null (the default: none).
    virtual SIG::CKey* GetKey(SIG::CCertificate* certificate);
    // The signature value of the hash, or null (the default: none, nothing changed).
    virtual SIG::CDataValuePtr SignHash(SIG::CHash* hash, SIG::CKey* key, int padding,
                                        SIG::CDataValuePtr& signatureAlgorithm);
    // The reason of the last failure (empty when none).
    virtual const unsigned short* GetErrorMessage();

    // Asks IsRequestSupported with a fresh record that holds only the two types.
    bool IsRequestTypeSupported(std::int32_t requestType, std::int32_t signatureType);

protected:
    ~IProtocol() override = default;
};

} // namespace SIGSVR
