// The remote session over TLS against the test peer (certificates of a test CA), the proxy
// check, and the secrets of TLS and proxy settings kept out of traces and messages.
#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "signature/service/session.h"

#include "service_test_util.h"

namespace {

using pdfa_test::CTestCertificates;
using svctest::CPeer;

std::string MessageOf(const SIG::CSession& session) {
    const std::u16string text = session.GetErrorText();
    return BSE::Utf16ToUtf8Text(reinterpret_cast<const unsigned short*>(text.c_str()), BSE::kZeroTerminated);
}

std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

BSE::CObjectPtr<SIGSVR::CSession>
OpenWith(const std::string& url, std::initializer_list<std::pair<const char16_t*, std::string>> properties) {
    BSE::CObjectPtr<SIG::CSessionProperties> pMap(new SIG::CSessionProperties());
    for (const auto& p : properties)
        pMap->SetText(p.first, Wide(p.second).c_str());
    return BSE::CObjectPtr<SIGSVR::CSession>(
        SIGSVR::CreateSession((url + ";" + svctest::kServicePassword).c_str(), pMap.Get()));
}

} // namespace

TEST(RemoteServiceTls, TrustHostNamesAndClientCertificates) {
    P11_REQUIRE_TOKEN();
    ASSERT_TRUE(svctest::SServiceSetup::Get().m_bReady);
    const CTestCertificates& certs = CTestCertificates::Get();
    ASSERT_TRUE(certs.Ok());
    CPeer server("serve", {"--cert", certs.Path("server.pem"), "--key", certs.Path("server.key")});
    ASSERT_NE(server.Port(), 0);
    struct SCase {
        const char* name;
        std::string host;
        std::string trust; // empty: default trust
        bool works;
    } cases[] = {
        {"default trust", "127.0.0.1", "", false},
        {"its CA", "127.0.0.1", certs.Path("ca.pem"), true},
        {"its CA by host name", "localhost", certs.Path("ca.pem"), true},
        {"another CA", "127.0.0.1", certs.Path("ca2.pem"), false},
        {"bundle with its CA", "127.0.0.1", certs.Path("bundle.pem"), true},
    };
    for (const SCase& c : cases) {
        auto pSession = c.trust.empty()
                            ? OpenWith(server.Url("https", c.host), {})
                            : OpenWith(server.Url("https", c.host), {{u"SSLServerCertificate", c.trust}});
        const bool valid = pSession->IsValid();
        EXPECT_EQ(valid, c.works) << c.name << ": " << MessageOf(*pSession);
        if (valid) {
            SIG::CSignaturePtr pPing = pSession->Test(nullptr);
            EXPECT_EQ(pPing->m_nCode, 0) << c.name;
        }
    }
    // A certificate for another name and address.
    CPeer other("serve", {"--cert", certs.Path("other.pem"), "--key", certs.Path("other.key")});
    EXPECT_FALSE(OpenWith(other.Url("https"), {{u"SSLServerCertificate", certs.Path("ca.pem")}})->IsValid());

    // Client certificates required.
    CPeer strict("serve", {"--cert", certs.Path("server.pem"), "--key", certs.Path("server.key"),
                           "--client-ca", certs.Path("ca.pem")});
    const std::string url = strict.Url("https");
    EXPECT_FALSE(OpenWith(url, {{u"SSLServerCertificate", certs.Path("ca.pem")}})->Test(nullptr)->m_nCode ==
                 0);
    auto pClient = OpenWith(url, {{u"SSLServerCertificate", certs.Path("ca.pem")},
                                  {u"SSLClientCertificate", certs.Path("client.p12")},
                                  {u"SSLClientCertificatePassword", "secret"}});
    ASSERT_TRUE(pClient->IsValid()) << MessageOf(*pClient);
    EXPECT_EQ(pClient->Test(nullptr)->m_nCode, 0);
    auto pWrong = OpenWith(url, {{u"SSLServerCertificate", certs.Path("ca.pem")},
                                 {u"SSLClientCertificate", certs.Path("client.p12")},
                                 {u"SSLClientCertificatePassword", "wrong-p12-pass"}});
    EXPECT_FALSE(pWrong->IsValid());
    const std::string message = MessageOf(*pWrong);
    EXPECT_EQ(message.rfind("Error setting SSL client certificate: ", 0), 0u) << message;
    EXPECT_EQ(message.find("wrong-p12-pass"), std::string::npos);
    auto pMissing = OpenWith(url, {{u"SSLClientCertificate", certs.Path("none.p12")}});
    EXPECT_EQ(MessageOf(*pMissing), "Error reading SSL client certificate.");

    const std::string trace = p11test::CToken::Get().Trace();
    for (const char* secret : {"wrong-p12-pass", "secret\"", "pa ss"})
        EXPECT_EQ(trace.find(secret), std::string::npos) << secret;
}

TEST(RemoteServiceTls, ProxySettings) {
    P11_REQUIRE_TOKEN();
    auto pFtp = OpenWith("http://127.0.0.1:1/", {{u"Proxy", "ftp://x"}});
    EXPECT_FALSE(pFtp->IsValid());
    EXPECT_EQ(MessageOf(*pFtp), "Proxy URL has to start with http:// or https://");
    // Proxy credentials stay out of messages and traces; a session through an unreachable
    // proxy fails to send.
    auto pProxy =
        OpenWith("http://127.0.0.1:1/", {{u"Proxy", "http://proxyuser:proxysecret@127.0.0.1:1/path"}});
    ASSERT_TRUE(pProxy->GetProtocol() != nullptr);
    SIG::CSignaturePtr pPing = pProxy->Test(nullptr);
    EXPECT_EQ(pPing->m_nCode, 7);
    const std::string message =
        BSE::Utf16ToUtf8Text(pPing->m_message.GetData(), BSE::kZeroTerminated) + MessageOf(*pProxy);
    EXPECT_EQ(message.find("proxysecret"), std::string::npos) << message;
    EXPECT_EQ(p11test::CToken::Get().Trace().find("proxysecret"), std::string::npos);
}
