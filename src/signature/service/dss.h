// The OASIS DSS 1.0 family of signature-service protocols: the shared base, the PAdES
// profile (client and server side), the Swisscom All-in service, and the factory that
// picks one from the "DSSProfile" property. Requests and responses are XML documents of
// the XML layer (responses parsed as untrusted input).
#pragma once

#include <cstdint>
#include <string>

#include "base/string.h"
#include "signature/service/protocol.h"

namespace XML {
class CDocument;
class CElement;
class CNamespaceDecl;
} // namespace XML

namespace SIGSVR {

using U16Text = BSE::CBasicString<unsigned short>;

// The names the DSS protocols share.
namespace DSSNames {
inline constexpr char kCore[] = "urn:oasis:names:tc:dss:1.0:core:schema";
inline constexpr char kXmlSignature[] = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr char kRequesterErrorMajor[] = "urn:oasis:names:tc:dss:1.0:resultmajor:RequesterError";
inline constexpr char kTimeStampType[] = "urn:ietf:rfc:3161";
} // namespace DSSNames

// A UTF-8 text as UTF-16 and back (whole texts, not cut).
inline U16Text Utf16(const char* utf8) {
    return U16Text(utf8);
}
std::string Utf8(const U16Text& text);

// The base of the DSS protocols: request pieces, response readers and the result mapping.
class CProtocolDSS : public CProtocolBase {
public:
    // Maps the Result texts (never null) into the response; false for an unknown major.
    virtual bool MapResult(const U16Text& major, const U16Text& minor, const U16Text& message,
                           XML::CElement* pOptionalOutputs, CResponse& response);

protected:
    ~CProtocolDSS() override = default;

    // The root's OptionalInputs, created on first use.
    static XML::CElement* GetOptionalInputs(XML::CElement* pRoot, XML::CNamespaceDecl* pCore);
    // OptionalInputs/ClaimedIdentity/Name, OptionalInputs/<name> with a text, OptionalInputs/AddTimestamp.
    static void AddClaimedIdentity(XML::CElement* pRoot, XML::CNamespaceDecl* pCore, const U16Text& identity);
    static void AddOptionalText(XML::CElement* pRoot, XML::CNamespaceDecl* pCore, const char* szName,
                                const char* szText);
    static void AddTimestamp(XML::CElement* pRoot, XML::CNamespaceDecl* pCore);
    // InputDocuments/DocumentHash with ds:DigestMethod and ds:DigestValue.
    bool AddDocumentHash(XML::CElement* pRoot, const char* szAlgorithm, SIG::CHash* pHash,
                         XML::CNamespaceDecl* pCore, XML::CNamespaceDecl* pDs);
    static void ReadRequestId(XML::CElement* pRoot, CResponse& response);
    bool ReadResult(XML::CElement* pRoot, CResponse& response);
    bool ReadSignatureObject(XML::CElement* pRoot, CResponse& response);
    bool UnknownRoot(XML::CElement* pRoot);
};

// The PAdES profile of DSS: variant 0 this system's profile host, 1 the DSS service's.
class CProtocolDSSPades : public CProtocolDSS {
public:
    explicit CProtocolDSSPades(std::uint32_t variant);

    bool IsRequestSupported(const CRequest& request) override;
    const char* GetRequestContentType() override { return "application/xml"; }
    const char* GetResponseContentType(const char*) override { return "text/xml"; }
    bool ParseRequest(BSE::IBasicStream<unsigned char>* input, const char* contentType, void* reserved,
                      CRequest& request) override;
    bool SerializeRequest(BSE::CHttpRequest& httpRequest, const CRequest& request,
                          SIG::CSessionProperties* properties, BSE::IBasicStream<unsigned char>* body) override;
    bool ParseResponse(BSE::IBasicStream<unsigned char>* body, const char* contentType, int httpStatus,
                       SIG::CSessionProperties* properties, CResponse& response) override;
    bool SerializeResponse(const CResponse& response, void* reserved,
                           BSE::IBasicStream<unsigned char>* output) override;
    std::uint32_t EstimateSignatureSize(const CRequest&) override { return 0; }
    bool MapResult(const U16Text& major, const U16Text& minor, const U16Text& message,
                   XML::CElement* pOptionalOutputs, CResponse& response) override;

    const U16Text& GetProfileUri() const { return m_profile; }
    const U16Text& GetMonitoringUri() const { return m_monitoring; }
    const U16Text& GetInformationalUri() const { return m_informational; }

protected:
    ~CProtocolDSSPades() override = default;

private:
    [[maybe_unused]] std::uint32_t m_variant;
    U16Text m_profile;
    U16Text m_informational;
    U16Text m_monitoring;
    U16Text m_sizeOnlyMajor;
    U16Text m_certificateLookupFailedMinor;
    U16Text m_tspNotAvailableMinor;
    U16Text m_identityUnknownMinor;
    U16Text m_permissionDeniedMinor;
    U16Text m_padesNamespace;
    U16Text m_padesPrefix;
};

// The Swisscom All-in service (client side only).
class CProtocolDSSSwisscomAllIn : public CProtocolDSS {
public:
    explicit CProtocolDSSSwisscomAllIn(SIG::CSessionProperties* pProperties);

    bool IsRequestSupported(const CRequest& request) override;
    const char* GetRequestContentType() override { return "application/xml;charset=UTF-8"; }
    const char* GetResponseContentType(const char*) override { return "application/xml"; }
    bool ParseRequest(BSE::IBasicStream<unsigned char>* input, const char* contentType, void* reserved,
                      CRequest& request) override;
    bool SerializeRequest(BSE::CHttpRequest& httpRequest, const CRequest& request,
                          SIG::CSessionProperties* properties, BSE::IBasicStream<unsigned char>* body) override;
    bool ParseResponse(BSE::IBasicStream<unsigned char>* body, const char* contentType, int httpStatus,
                       SIG::CSessionProperties* properties, CResponse& response) override;
    bool SerializeResponse(const CResponse& response, void* reserved,
                           BSE::IBasicStream<unsigned char>* output) override;
    // 19000, plus 5000 with revocation information, minus 10000 without a time-stamp.
    std::uint32_t EstimateSignatureSize(const CRequest& request) override;
    bool MapResult(const U16Text& major, const U16Text& minor, const U16Text& message,
                   XML::CElement* pOptionalOutputs, CResponse& response) override;

protected:
    ~CProtocolDSSSwisscomAllIn() override = default;

private:
    U16Text m_distinguishedName;
    U16Text m_msisdn;
    U16Text m_message;
    U16Text m_language;
};

// The URI of a host constant followed by a path.
U16Text HostUri(const char* szHost, const char* szPath);

// A DSS protocol for the "DSSProfile" text property, or null (count 0: keep it in a pointer).
IProtocol* CreateDSSProtocolFromProperties(SIG::CSessionProperties* pProperties);
// A DSS protocol by the exact profile URI, or null.
IProtocol* CreateDSSProtocol(const unsigned short* szProfile, SIG::CSessionProperties* pProperties);

} // namespace SIGSVR
