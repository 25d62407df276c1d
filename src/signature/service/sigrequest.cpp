#include "signature/service/sigrequest.h"

namespace SIGSVR {

const char* GetRequestTypeName(std::int32_t requestType) {
    static const char* const kNames[] = {"unknown", "signature creation", "informational", "ping", "validation",
                                         "login",   "logout",             "sign",          "identity",
                                         "certificates"};
    if (requestType < 0 || requestType >= static_cast<std::int32_t>(sizeof kNames / sizeof kNames[0]))
        return kNames[0];
    return kNames[requestType];
}

bool IProtocol::IsRequestTypeSupported(std::int32_t requestType, std::int32_t signatureType) {
    CRequest request;
    request.m_requestType = requestType;
    request.m_signatureType = signatureType;
    return IsRequestSupported(request);
}

const char* IProtocol::GetRequestContentType() { return nullptr; }

const char* IProtocol::GetResponseContentType(const char*) { return nullptr; }

bool IProtocol::ParseRequest(BSE::IBasicStream<unsigned char>*, const char*, void*, CRequest&) { return false; }

bool IProtocol::SerializeRequest(BSE::CHttpRequest&, const CRequest&, SIG::CSessionProperties*,
                                 BSE::IBasicStream<unsigned char>*) {
    return false;
}

bool IProtocol::ParseResponse(BSE::IBasicStream<unsigned char>*, const char*, int, SIG::CSessionProperties*,
                              CResponse&) {
    return false;
}

bool IProtocol::SerializeResponse(const CResponse&, void*, BSE::IBasicStream<unsigned char>*) { return false; }

std::uint32_t IProtocol::EstimateSignatureSize(const CRequest&) { return 0; }

SIG::CCertificateStore* IProtocol::GetCertificateStore(const char*, bool, SIG::CSessionProperties*) { return nullptr; }

SIG::CKey* IProtocol::GetKey(SIG::CCertificate*) { return nullptr; }

SIG::CDataValuePtr IProtocol::SignHash(SIG::CHash*, SIG::CKey*, int, SIG::CDataValuePtr&) { return SIG::CDataValuePtr(); }

const unsigned short* IProtocol::GetErrorMessage() {
    static const unsigned short kEmpty[1] = {0};
    return kEmpty;
}

} // namespace SIGSVR
