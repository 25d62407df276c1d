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
#include "net/uri.h"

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

// The protocol objects of the remote signature service.
class IProtocol : public virtual BSE::IObject {
public:
    // True when the protocol can carry a request of the record's request type and signature
    // type.
    virtual bool IsRequestSupported(const CRequest& request) = 0;

    // Asks IsRequestSupported with a fresh record that holds only the two types.
    bool IsRequestTypeSupported(std::int32_t requestType, std::int32_t signatureType);

protected:
    ~IProtocol() override = default;
};

} // namespace SIGSVR
