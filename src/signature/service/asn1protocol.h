// The system's own signature-service protocol: request and response are single DER values
// sent as HTTP bodies. The service creates the whole signature from the digest, the signer
// selection and the options of the request.
#pragma once

#include <cstdint>

#include "signature/service/protocol.h"

namespace SIGSVR {

// The message format version this side writes and the highest it reads.
constexpr std::int32_t kASN1ProtocolVersion = 3;

class CProtocolASN1 : public CProtocolBase {
public:
    explicit CProtocolASN1(std::int32_t version = kASN1ProtocolVersion) : m_version(version) {}

    // Signature creation and informational requests of adbe.pkcs7.detached, and of
    // ETSI.CAdES.detached from version 3 on; ping always.
    bool IsRequestSupported(const CRequest& request) override;
    const char* GetRequestContentType() override { return "application/x-signature-request"; }
    const char* GetResponseContentType(const char* requestContentType) override;
    bool ParseRequest(BSE::IBasicStream<unsigned char>* input, const char* contentType, void* reserved,
                      CRequest& request) override;
    bool SerializeRequest(BSE::CHttpRequest& httpRequest, const CRequest& request,
                          SIG::CSessionProperties* properties,
                          BSE::IBasicStream<unsigned char>* body) override;
    bool ParseResponse(BSE::IBasicStream<unsigned char>* body, const char* contentType, int httpStatus,
                       SIG::CSessionProperties* properties, CResponse& response) override;
    bool SerializeResponse(const CResponse& response, void* reserved,
                           BSE::IBasicStream<unsigned char>* output) override;
    std::uint32_t EstimateSignatureSize(const CRequest&) override { return 0; }

    // The message format version: the constructor's, then that of every message parsed.
    std::int32_t GetVersion() const { return m_version; }

protected:
    ~CProtocolASN1() override = default;

private:
    bool Write(SIG::CDataValue* pMessage, BSE::IBasicStream<unsigned char>* output);
    SIG::CDataValuePtr ReadMessage(BSE::IBasicStream<unsigned char>* input);

    std::int32_t m_version;
};

// The largest request or response message this side reads.
constexpr std::int64_t kMaxASN1MessageBytes = std::int64_t(1) << 24;

} // namespace SIGSVR
