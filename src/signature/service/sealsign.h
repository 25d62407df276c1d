// The Sealsign signing broker: a session-based SOAP 1.1 service. A login answers a ticket;
// signature and time-stamp requests carry the ticket and the signer's PIN; a logout ends
// the service's session. The PIN, the secret and the client ID travel only in request bodies.
#pragma once

#include <cstdint>

#include "base/string.h"
#include "signature/service/protocol.h"

namespace XML {
class CDocument;
class CElement;
class CUri;
} // namespace XML

namespace SIGSVR {

// One row of the service's result table.
struct SSealsignError {
    std::uint32_t serviceCode;
    std::int32_t resultCode;
    const char* message;
};
// The table (kSealsignErrorCount rows) and the row of a service code (null when absent).
extern const SSealsignError kSealsignErrors[];
extern const int kSealsignErrorCount;
const SSealsignError* FindSealsignError(std::uint32_t serviceCode);

class CProtocolSealsign : public CProtocolBase {
public:
    explicit CProtocolSealsign(const unsigned short* szPin);

    // Signature creation with adbe.pkcs7.detached; ping, login and logout.
    bool IsRequestSupported(const CRequest& request) override;
    const char* GetRequestContentType() override { return "text/xml"; }
    const char* GetResponseContentType(const char*) override { return "text/xml"; }
    bool ParseRequest(BSE::IBasicStream<unsigned char>* input, const char* contentType, void* reserved,
                      CRequest& request) override;
    bool SerializeRequest(BSE::CHttpRequest& httpRequest, const CRequest& request,
                          SIG::CSessionProperties* properties, BSE::IBasicStream<unsigned char>* body) override;
    bool ParseResponse(BSE::IBasicStream<unsigned char>* body, const char* contentType, int httpStatus,
                       SIG::CSessionProperties* properties, CResponse& response) override;
    bool SerializeResponse(const CResponse& response, void* reserved,
                           BSE::IBasicStream<unsigned char>* output) override;
    std::uint32_t EstimateSignatureSize(const CRequest&) override { return 30720; }

    bool IsLoggedIn() const { return !m_ticket.IsEmpty(); }

protected:
    ~CProtocolSealsign() override;

private:
    static void AddSetting(XML::CElement* pParent, const char* szKey, const char* szValue);
    bool ReadResultCode(CResponse& response, XML::CElement* pResult);
    bool ReadFault(CResponse& response, XML::CElement* pFault, XML::CUri* pEnvelope);

    BSE::CBasicString<unsigned short> m_ticket;
    BSE::CBasicString<unsigned short> m_pin;
};

// A Sealsign protocol holding the "pin" text property, or null (count 0).
IProtocol* CreateSealsignProtocol(SIG::CSessionProperties* pProperties);

} // namespace SIGSVR
