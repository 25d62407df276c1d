// The Sealsign protocol without network: the SOAP requests against golden files (compared
// after C14N 2.0 canonicalisation) with their SOAPAction values, login state, the service's result
// table row by row, SOAP faults and response reading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "signature/asn1/values.h"
#include "signature/service/sealsign.h"
#include "signature/service/servicehosts.h"
#include "signature/session/properties.h"
#include "streams/memorystream.h"

#include "service_test_util.h"
#include "xml_test_util.h"

namespace {

using SealText = BSE::CBasicString<unsigned short>;

struct SWritten {
    bool ok = false;
    std::string body;
    std::string action;
};

SWritten SealWrite(SIGSVR::CProtocolSealsign& protocol, const SIGSVR::CRequest& request,
                   SIG::CSessionProperties* pCall = nullptr) {
    BSE::CObjectPtr<BSE::CMemoryStream> pBody(new BSE::CMemoryStream(0, 8192));
    BSE::CHttpRequest http;
    SWritten w;
    w.ok = protocol.SerializeRequest(http, request, pCall, pBody.Get());
    w.body = xmltest::Body(pBody.Get());
    const char* szAction = http.GetField("SOAPAction");
    w.action = szAction != nullptr ? szAction : "";
    return w;
}

void SealGolden(const std::string& name, const SWritten& w, const std::string& action) {
    ASSERT_TRUE(w.ok) << name;
    const std::string golden =
        pdfa_test::ReadFile(std::string(PDFA_TEST_SOURCE_DIR) + "/golden/" + name + ".xml");
    ASSERT_FALSE(golden.empty()) << name;
    EXPECT_EQ(xmltest::Canonical(w.body, true), xmltest::Canonical(golden, true)) << name << ":\n" << w.body;
    EXPECT_EQ(w.action, std::string(SIGSVR::kSealsignHost) + action) << name;
}

BSE::CObjectPtr<SIGSVR::CProtocolSealsign> Sealsign(const char16_t* pin = u"1234") {
    BSE::CObjectPtr<SIG::CSessionProperties> p(new SIG::CSessionProperties());
    p->SetText(u"pin", pin);
    p->SetText(u"secret", u"s3cr3t");
    BSE::CObjectPtr<SIGSVR::IProtocol> protocol(SIGSVR::CreateSealsignProtocol(p.Get()));
    return BSE::CObjectPtr<SIGSVR::CProtocolSealsign>(dynamic_cast<SIGSVR::CProtocolSealsign*>(protocol.Get()));
}

const std::string kEnvelope = "http://schemas.xmlsoap.org/soap/envelope/";

std::string Soap(const std::string& inner) {
    return "<soapenv:Envelope xmlns:soapenv='" + kEnvelope + "' xmlns:net='" +
           SIGSVR::kSealsignMessageNamespace + "'><soapenv:Body>" + inner + "</soapenv:Body></soapenv:Envelope>";
}

std::string Operation(const std::string& name, const std::string& result, const std::string& extra = "") {
    return Soap("<ns2:" + name + " xmlns:ns2='" + SIGSVR::kSealsignHost + "/'><return><result>" + result +
                "</result>" + extra + "</return></ns2:" + name + ">");
}

bool SealRead(SIGSVR::CProtocolSealsign& protocol, const std::string& body, SIGSVR::CResponse& response,
              const char* contentType = "text/xml; charset=utf-8") {
    auto pBody = xmltest::Stream(body);
    return protocol.ParseResponse(pBody.Get(), contentType, 200, nullptr, response);
}

void LogIn(SIGSVR::CProtocolSealsign& protocol, const char* ticket = "T-42") {
    SIGSVR::CResponse response;
    ASSERT_TRUE(SealRead(protocol, Operation("loginResponse", "0", std::string("<net:ticket>") + ticket + "</net:ticket>"),
                         response))
        << xmltest::Utf8(protocol.GetErrorMessage());
    ASSERT_TRUE(protocol.IsLoggedIn());
}

BSE::CObjectPtr<SIG::CHash> SealHash() {
    unsigned char digest[32];
    for (int i = 0; i < 32; ++i)
        digest[i] = static_cast<unsigned char>(0xA0 + i);
    SIG::CDataValuePtr pValue(new SIG::COctetStringValue(digest, sizeof digest));
    return BSE::CObjectPtr<SIG::CHash>(new SIGSVR::CHash("2.16.840.1.101.3.4.2.1", pValue.Get()));
}

} // namespace

TEST(Sealsign, RequestsEqualGoldenFiles) {
    auto p = Sealsign();
    ASSERT_TRUE(p);
    BSE::CObjectPtr<SIG::CSessionProperties> pCall(new SIG::CSessionProperties());
    pCall->SetText(u"secret", u"s3cr3t");
    pCall->SetText(u"clientId", u"client-7");
    SIGSVR::CRequest login;
    login.m_requestType = SIGSVR::eRequestLogin;
    login.m_identity = SealText("account-1");
    login.m_profile = SealText("profile-A");
    SealGolden("sealsign-login", SealWrite(*p, login, pCall.Get()), "/BrokerClient/loginRequest");

    SIGSVR::CRequest ping;
    ping.m_requestType = SIGSVR::eRequestPing;
    SealGolden("sealsign-ping", SealWrite(*p, ping), "/BrokerClient/pingRequest");

    LogIn(*p);
    SIGSVR::CRequest sign;
    sign.m_requestType = SIGSVR::eRequestSignatureCreation;
    sign.m_signatureType = 1;
    sign.m_revocationInfo = 2;
    sign.m_hash = SealHash();
    SealGolden("sealsign-signdigest", SealWrite(*p, sign), "/BrokerClient/signDigestRequest");

    SIGSVR::CRequest stamp = sign;
    stamp.m_signatureType = 4;
    SealGolden("sealsign-timestampdigest", SealWrite(*p, stamp), "/BrokerClient/timestampDigestRequest");

    SIGSVR::CRequest logout;
    logout.m_requestType = SIGSVR::eRequestLogout;
    SealGolden("sealsign-logout", SealWrite(*p, logout), "/BrokerClient/logoutRequest");
}

TEST(Sealsign, RequestRules) {
    EXPECT_EQ(SIGSVR::CreateSealsignProtocol(nullptr), nullptr);
    BSE::CObjectPtr<SIG::CSessionProperties> noPin(new SIG::CSessionProperties());
    noPin->SetText(u"secret", u"x");
    EXPECT_EQ(SIGSVR::CreateSealsignProtocol(noPin.Get()), nullptr);

    auto p = Sealsign(u"9999");
    SIGSVR::CRequest sign;
    sign.m_requestType = SIGSVR::eRequestSignatureCreation;
    sign.m_signatureType = 1;
    sign.m_hash = SealHash();
    // Before login: nothing written.
    SWritten before = SealWrite(*p, sign);
    EXPECT_FALSE(before.ok);
    EXPECT_TRUE(before.body.empty());
    EXPECT_TRUE(before.action.empty());
    EXPECT_EQ(xmltest::Utf8(p->GetErrorMessage()), "Not logged in.");
    SIGSVR::CRequest logout;
    logout.m_requestType = SIGSVR::eRequestLogout;
    EXPECT_FALSE(SealWrite(*p, logout).ok);

    // Missing login items are named in order.
    struct SLogin {
        const char* identity;
        const char* profile;
        bool secret;
        bool client;
        const char* expected;
    } logins[] = {
        {"a", "", true, false, "Required provider property missing: Profile clientId "},
        {"", "p", false, true, "Required provider property missing: Identity secret "},
        {"", "", false, false, "Required provider property missing: Identity Profile secret clientId "},
    };
    for (const SLogin& c : logins) {
        BSE::CObjectPtr<SIG::CSessionProperties> pCall(new SIG::CSessionProperties());
        if (c.secret)
            pCall->SetText(u"secret", u"s");
        if (c.client)
            pCall->SetText(u"clientId", u"c");
        SIGSVR::CRequest login;
        login.m_requestType = SIGSVR::eRequestLogin;
        login.m_identity = SealText(c.identity);
        login.m_profile = SealText(c.profile);
        EXPECT_FALSE(SealWrite(*p, login, pCall.Get()).ok);
        EXPECT_EQ(xmltest::Utf8(p->GetErrorMessage()), c.expected);
    }

    LogIn(*p);
    // The PIN of the call overrides the session's; a PIN that is no text fails.
    BSE::CObjectPtr<SIG::CSessionProperties> pCall(new SIG::CSessionProperties());
    pCall->SetText(u"pin", u"5555");
    EXPECT_NE(SealWrite(*p, sign, pCall.Get()).body.find("<pin>5555</pin>"), std::string::npos);
    EXPECT_NE(SealWrite(*p, sign).body.find("<pin>9999</pin>"), std::string::npos);
    struct SMethod {
        int flags;
        const char* value;
    } methods[] = {{0, "<value>DATE_ONLY</value>"}, {1, "<value>OCSP</value>"}, {3, "<value>DEFAULT</value>"},
                   {7, "<value/>"}};
    for (const SMethod& m : methods) {
        sign.m_revocationInfo = m.flags;
        EXPECT_NE(SealWrite(*p, sign).body.find(m.value), std::string::npos) << m.flags;
    }
    SIGSVR::CRequest noHash = sign;
    noHash.m_hash = nullptr;
    EXPECT_FALSE(SealWrite(*p, noHash).ok);
    EXPECT_EQ(xmltest::Utf8(p->GetErrorMessage()), "Required value missing: hash value");
    SIGSVR::CRequest other = sign;
    other.m_signatureType = 5;
    EXPECT_FALSE(SealWrite(*p, other).ok);
    EXPECT_EQ(xmltest::Utf8(p->GetErrorMessage()), "Signature type 5 is not supported.");
    other.m_requestType = SIGSVR::eRequestInformational;
    EXPECT_FALSE(SealWrite(*p, other).ok);
    EXPECT_EQ(xmltest::Utf8(p->GetErrorMessage()), "Request type 2 is not supported.");

    EXPECT_TRUE(p->IsRequestTypeSupported(SIGSVR::eRequestSignatureCreation, 1));
    EXPECT_FALSE(p->IsRequestTypeSupported(SIGSVR::eRequestSignatureCreation, 4));
    for (int type : {SIGSVR::eRequestPing, SIGSVR::eRequestLogin, SIGSVR::eRequestLogout})
        EXPECT_TRUE(p->IsRequestTypeSupported(type, 0));
    EXPECT_FALSE(p->IsRequestTypeSupported(SIGSVR::eRequestInformational, 1));
    EXPECT_EQ(p->EstimateSignatureSize(sign), 30720u);
    EXPECT_STREQ(p->GetRequestContentType(), "text/xml");
}

TEST(Sealsign, EveryResultTableRow) {
    struct SRow {
        const char* code;
        int result;
        const char* message;
    } rows[] = {
        {"0", 0, "Successful"},
        {"100001", 7, "Broker Service not available"},
        {"100002", 7, "Gateway Service not available"},
        {"100003", 7, "Credential Service not available"},
        {"100004", 7, "Key store Service not available"},
        {"100005", 7, "Info Service not available"},
        {"100006", 7, "No online connection"},
        {"200001", 10, "System configuration unavailable or does not exist"},
        {"200002", 10, "Service configuration unavailable or does not exist"},
        {"200003", 9, "Account (configuration) unavailable or does not exist"},
        {"200004", 9, "Profile (configuration) unavailable or does not exist"},
        {"200005", 9, "Key store (configuration) unavailable or does not exist"},
        {"200006", 7, "Time stamp service (configuration) unavailable or does not exist"},
        {"200010", 10, "(Key store) session unavailable"},
        {"200011", 10, "PIN unavailable or not provided"},
        {"200012", 10, "Invalid PIN or (key store) session error"},
        {"200013", 10, "Invalid account password"},
        {"200014", 10, "Invalid ticket"},
        {"200015", 10, "Invalid client ID"},
        {"200016", 10, "Invalid profile ID"},
        {"200017", 10, "Invalid key store ID"},
        {"200018", 7, "Function not licensed"},
        {"200019", 7, "Function not available"},
        {"200020", 11, "Invalid certificate"},
        {"200021", 11, "Certificate not found (when signed UN/EDIFACT  data is verified)"},
        {"200022", 7, "Invalid key store type"},
        {"200023", 7, "Invalid signature information"},
        {"200024", 7, "Invalid report type"},
        {"200100", 7, "Ping error (when using ping method)"},
        {"200101", 10, "Login error"},
        {"200102", 7, "Logout error"},
        {"200103", 7, "Sign error"},
        {"200104", 7, "ZIP processing error"},
        {"200105", 7, "Report creation error"},
        {"200106", 7, "Certificate validation failed"},
        {"200107", 7, "Time stamp validation failed"},
        {"200200", 7, "Invalid key store or PIN"},
        {"200201", 7, "Certificate chain unavailable"},
        {"200202", 7, "Invalid certificate chain"},
        {"200203", 7, "Signature creation failed"},
        {"200204", 7, "PIN and digest decryption failed"},
        {"200205", 7, "Key store session error"},
        {"200300", 7, "Credential persistency error"},
        {"200301", 7, "Credential verification error"},
        {"300000", 7, "CMS signature processing failed"},
        {"300001", 7, "Invalid CMS data input"},
        {"300002", 7, "Invalid CMS data output"},
        {"300003", 7, "Invalid digest algorithm"},
        {"300004", 7, "Digest value calculation failed"},
        {"300005", 7, "Invalid digest value"},
        {"300006", 7, "Invalid signature value"},
        {"300007", 7, "Invalid encapsulated signature value"},
        {"300008", 7, "CMS verification failed"},
        {"300100", 7, "PDF signature processing failed"},
        {"300101", 7, "Invalid PDF input"},
        {"300102", 7, "Invalid PDF output"},
        {"300103", 7, "Invalid PDF graphic"},
        {"300104", 7, "Invalid PDF owner password"},
        {"300105", 7, "PDF encryption failed"},
        {"300106", 7, "PDF verification failed"},
        {"300107", 7, "Invalid PDF signature"},
        {"300108", 7, "Portfolio PDF creation failed"},
        {"300109", 7, "PDF signature removal failed"},
        {"300110", 7, "Invalid PDF settings"},
        {"300200", 5, "Time stamp processing failed"},
        {"300201", 5, "Invalid time stamp input"},
        {"300202", 5, "Invalid time stamp authority URL"},
        {"300203", 5, "Time stamp request error"},
        {"300300", 7, "UN/EDIFACT processing error"},
        {"300400", 7, "XML processing error"},
        {"300500", 7, "Certificate processing error"},
        {"300501", 7, "Certificate loading failed"},
        {"300502", 7, "Certificate chain building failed"},
        {"300503", 4, "OCSP information retrieval failed"},
        {"300504", 8, "CRL information retrieval failed"},
        {"900001", 7, "Broker Service Error"},
        {"900002", 7, "Gateway Service Error"},
        {"900003", 7, "Credential Service Error"},
        {"900004", 7, "Key store Service Error"},
        {"900005", 7, "Info Service Error"},
    };
    ASSERT_EQ(sizeof rows / sizeof rows[0], 80u);
    EXPECT_EQ(SIGSVR::kSealsignErrorCount, 80);
    auto p = Sealsign();
    for (const SRow& row : rows) {
        SIGSVR::CResponse response;
        response.m_message = SealText("before");
        ASSERT_TRUE(SealRead(*p, Operation("pingResponse", row.code), response)) << row.code;
        EXPECT_EQ(response.m_resultCode, row.result) << row.code;
        EXPECT_EQ(xmltest::Utf8(response.m_message.GetData()), row.result == 0 ? "" : row.message) << row.code;
    }
    SIGSVR::CResponse response;
    ASSERT_TRUE(SealRead(*p, Operation("signDigestResponse", "123"), response));
    EXPECT_EQ(response.m_resultCode, -1);
    EXPECT_EQ(xmltest::Utf8(response.m_message.GetData()), "Error 123.");
    EXPECT_FALSE(SealRead(*p, Operation("signDigestResponse", "abc"), response));
    EXPECT_EQ(xmltest::Utf8(p->GetErrorMessage()), "Unable to parse result code \"abc\".");
}

TEST(Sealsign, ReadingResponsesAndFaults) {
    auto p = Sealsign();
    struct SCase {
        std::string body;
        const char* contentType;
        bool ok;
        int code;
        std::string text; // the message when ok, else the error text
    } cases[] = {
        {Soap("<soapenv:Fault><faultcode>soapenv:Server</faultcode><faultstring>boom</faultstring></soapenv:Fault>"),
         "text/xml", true, 7, "SOAP Fault \"soapenv:Server\" occurred: boom"},
        {Soap("<soapenv:Fault><faultcode>soapenv:Client</faultcode></soapenv:Fault>"), "application/soap+xml", true, 7,
         "SOAP Fault \"soapenv:Client\" occurred: "},
        {Soap("<soapenv:Fault><soapenv:Reason/><soapenv:Text>denied</soapenv:Text></soapenv:Fault>"), "text/xml", true,
         7, "SOAP Fault: denied"},
        {Soap("<soapenv:Fault/>"), "text/xml", false, 0, "Unknown SOAP Fault occurred."},
        {Soap(""), "text/xml", false, 0, "Response element missing in response."},
        {"<Envelope/>", "text/xml", false, 0, "SOAP Body missing."},
        {"no xml", "text/xml", false, 0, "SOAP Body missing."},
        {"<!DOCTYPE e [<!ENTITY x SYSTEM 'file:///etc/hostname'>]>" + Operation("pingResponse", "&x;"), "text/xml", false,
         0, "SOAP Body missing."},
        {Soap("<x:other xmlns:x='urn:x'/>"), "text/xml", false, 0, "Unkown response type <urn:x:other>."},
        {Soap("<pingResponse/>"), "text/xml", false, 0, "Element <return> missing in response."},
        {Soap("<pingResponse><return/></pingResponse>"), "text/xml", false, 0, "Element <result> missing in response."},
        {Operation("signDigestResponse", "0"), "text/xml", false, 0, "Element <signature> missing in signDigestResponse."},
        {Operation("timestampDigestResponse", "0"), "text/xml", false, 0,
         "Element <timestampToken> missing in timestampDigestResponse."},
        {Operation("loginResponse", "0", "<ticket>T</ticket>"), "text/xml", false, 0,
         "Element <ticket> missing in loginResponse."},
        {Operation("signDigestResponse", "0", "<signature>QUJD</signature>"), "text/xml", true, 0, ""},
        {Operation("timestampDigestResponse", "0", "<timestampToken>QUJD</timestampToken>"), "text/xml", true, 0, ""},
        {Operation("logoutResponse", "0"), "text/xml", true, 0, ""},
        {Operation("pingResponse", "0"), "application/json", false, 0, "Invalid content type: application/json"},
    };
    for (const SCase& c : cases) {
        SIGSVR::CResponse response;
        const bool ok = SealRead(*p, c.body, response, c.contentType);
        EXPECT_EQ(ok, c.ok) << c.body;
        if (ok) {
            EXPECT_EQ(response.m_resultCode, c.code) << c.body;
            EXPECT_EQ(xmltest::Utf8(response.m_message.GetData()), c.text) << c.body;
        } else {
            EXPECT_EQ(xmltest::Utf8(p->GetErrorMessage()), c.text) << c.body;
        }
    }
    SIGSVR::CResponse signature;
    ASSERT_TRUE(SealRead(*p, Operation("signDigestResponse", "0", "<signature>QUJD</signature>"), signature));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(signature.m_signature.GetData()),
                          static_cast<std::size_t>(signature.m_signature.GetCount())),
              "ABC");
    // A later login replaces the ticket; a logout answer keeps it.
    LogIn(*p, "first");
    LogIn(*p, "second");
    SIGSVR::CResponse out;
    ASSERT_TRUE(SealRead(*p, Operation("logoutResponse", "0"), out));
    SIGSVR::CRequest logout;
    logout.m_requestType = SIGSVR::eRequestLogout;
    EXPECT_NE(SealWrite(*p, logout).body.find("<net:ticket>second</net:ticket>"), std::string::npos);
    SIGSVR::CRequest r;
    EXPECT_FALSE(p->ParseRequest(nullptr, "text/xml", nullptr, r));
    EXPECT_EQ(xmltest::Utf8(p->GetErrorMessage()), "Unimplemented method: CProtocolSealsign::ParseRequest()");
}
