// The session object: the provider list, the proxy of the properties, property look-up, the
// global termination and the operations that are not available yet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../asn1/asn1_test_util.h"
#include "signature/session/session.h"
#include "test_session_util.h"

namespace {

// Shared by the free functions below, which the session code calls through plain pointers and
// which therefore can't reach the fixture. The order of the calls matters: it shows which factory
// was asked first.
struct SFactoryLog {
    std::vector<std::string> calls;
    int remoteEnded = 0;
    int pkcs11Ended = 0;
};
SFactoryLog g_log;

// The call is logged before the decision, so a refusal shows up in the log as well. A text
// containing "decline" gets null, which lets the next provider have its turn. The text must not be
// null, since a std::string is built from it.
SIG::CSession* RemoteFactory(const char* szProvider, SIG::CSessionProperties* pProperties) {
    g_log.calls.push_back(std::string("remote:") + szProvider);
    return std::string(szProvider).find("decline") != std::string::npos ? nullptr
                                                                       : new sessiontest::CSoftwareSession(pProperties);
}
// Accepts whatever text it is given, so it also takes what the remote factory has declined.
SIG::CSession* PKCS11Factory(const char* szProvider, SIG::CSessionProperties* pProperties) {
    g_log.calls.push_back(std::string("pkcs11:") + szProvider);
    return new sessiontest::CSoftwareSession(pProperties);
}
void EndRemote() { ++g_log.remoteEnded; }
void EndPKCS11() { ++g_log.pkcs11Ended; }

class SessionTest : public ::testing::Test {
protected:
    // The log is replaced as a whole, because the counters and calls of an earlier test would
    // otherwise be counted again.
    void SetUp() override {
        g_log = SFactoryLog();
        SIG::SetSessionProvider(SIG::eProviderRemoteService, RemoteFactory, EndRemote);
        SIG::SetSessionProvider(SIG::eProviderPKCS11, PKCS11Factory, EndPKCS11);
    }
    // Clears the factories and the end functions together, so a later GlobalTerminate elsewhere no
    // longer reaches the counters.
    void TearDown() override {
        SIG::SetSessionProvider(SIG::eProviderRemoteService, nullptr, nullptr);
        SIG::SetSessionProvider(SIG::eProviderPKCS11, nullptr, nullptr);
    }
};

TEST_F(SessionTest, ProviderTextChoosesTheFactory) {
    struct {
        const char* text;
        std::vector<std::string> calls;
    } kCases[] = {
        {"http://sign.example.com/", {"remote:http://sign.example.com/"}},
        {"https://sign.example.com/;secret", {"remote:https://sign.example.com/;secret"}},
        {"HTTP://sign.example.com/", {"pkcs11:HTTP://sign.example.com/"}},
        {"Https://sign.example.com/", {"pkcs11:Https://sign.example.com/"}},
        {"/usr/lib/module.so;0;1234", {"pkcs11:/usr/lib/module.so;0;1234"}},
        {"http://decline/", {"remote:http://decline/", "pkcs11:http://decline/"}},
        {"", {"pkcs11:"}},
    };
    for (const auto& c : kCases) {
        g_log.calls.clear();
        SIG::CSessionPtr pSession = SIG::CSession::Create(c.text, nullptr);
        EXPECT_TRUE(pSession) << c.text;
        EXPECT_EQ(g_log.calls, c.calls) << c.text;
    }
    // With the fallback gone, a text that is no web address finds no factory and gives a null
    // session. A null text gives null too.
    SIG::SetSessionProvider(SIG::eProviderPKCS11, nullptr, nullptr);
    EXPECT_FALSE(SIG::CSession::Create("module.so", nullptr));
    EXPECT_FALSE(SIG::CSession::Create(nullptr, nullptr));
}

TEST_F(SessionTest, ProxyTakesCredentialsApart) {
    struct {
        const char16_t* proxy;
        const char* url;
        const char* credentials;
    } kCases[] = {
        {u"http://u:p@h:8080", "http://h:8080", "u:p"},
        {u"http://proxy.example.com:3128/", "http://proxy.example.com:3128/", ""},
        {u"https://user@h", "https://h", "user"},
        {nullptr, "", ""},
    };
    for (const auto& c : kCases) {
        // Starts before the session exists, so that creation, the signing attempt, the release and
        // the termination are all searched for the credentials.
        asn1test::CTraceCapture capture;
        BSE::CObjectPtr<SIG::CSessionProperties> pProperties(new SIG::CSessionProperties());
        if (c.proxy != nullptr)
            pProperties->SetText(u"Proxy", c.proxy);
        SIG::CSessionPtr pSession = SIG::CSession::Create("http://sign.example.com/", pProperties);
        ASSERT_TRUE(pSession);
        EXPECT_STREQ(pSession->GetProxyURL(), c.url);
        EXPECT_STREQ(pSession->GetProxyCredentials(), c.credentials);
        EXPECT_EQ(pSession->GetProperties(), pProperties.Get());
        pSession->CreateSignature(nullptr, nullptr, nullptr, nullptr, nullptr);
        // The session is let go before the global termination, so what it writes while ending is
        // captured too.
        pSession = nullptr;
        SIG::GlobalTerminate();
        // Searching for an empty text finds it at position 0, so without this condition the cases
        // without credentials would fail.
        if (*c.credentials != 0)
            EXPECT_EQ(capture.Text().find(c.credentials), std::string::npos) << capture.Text();
    }
}

// A request's proxy: the parameters' URL and credentials, each replaced by the session's
// when not given; normalising drops empty texts and an all-zero fingerprint.
TEST_F(SessionTest, RequestProxyAndNormalisedParameters) {
    BSE::CObjectPtr<SIG::CSessionProperties> pProperties(new SIG::CSessionProperties());
    pProperties->SetText(u"Proxy", u"http://u:p@h:8080");
    SIG::CSessionPtr pSession = SIG::CSession::Create("http://sign.example.com/", pProperties);
    ASSERT_TRUE(pSession);
    SIG::CSignatureParameters parameters;
    EXPECT_STREQ(pSession->GetRequestProxyURL(nullptr), "http://h:8080");
    EXPECT_STREQ(pSession->GetRequestProxyURL(&parameters), "http://h:8080");
    parameters.m_proxyURL = "http://other:3128";
    EXPECT_STREQ(pSession->GetRequestProxyURL(&parameters), "http://other:3128");
    // The address was replaced, the credentials were not: each falls back to the session
    // separately, so the session's credentials go along with the other proxy.
    EXPECT_STREQ(pSession->GetRequestProxyCredentials(&parameters), "u:p");
    parameters.m_proxyCredentials = "x:y";
    EXPECT_STREQ(pSession->GetRequestProxyCredentials(&parameters), "x:y");
    SIG::CSessionPtr pPlain = SIG::CSession::Create("http://sign.example.com/", nullptr);
    ASSERT_TRUE(pPlain);
    // Here a missing proxy is null, whereas GetProxyURL gives an empty string for it.
    EXPECT_EQ(pPlain->GetRequestProxyURL(nullptr), nullptr);
    EXPECT_EQ(pPlain->GetRequestProxyCredentials(nullptr), nullptr);

    EXPECT_EQ(parameters.m_nType, SIG::CSignatureParameters::eTypePKCS7Detached);
    EXPECT_TRUE(parameters.m_bCurrentUser);
    // A string of length 1 that holds just a zero character: empty() is false for it although it
    // reads as an empty text. Normalize has to look at the text, not the length.
    parameters.m_tsaURL.assign(1, '\0');
    parameters.m_storeName = u"My";
    parameters.m_bHasFingerprint = true;
    parameters.Normalize();
    EXPECT_TRUE(parameters.m_tsaURL.empty());
    EXPECT_EQ(parameters.m_storeName, u"My");
    EXPECT_EQ(parameters.GetFingerprint(), nullptr);
    // One byte other than zero is enough to keep the fingerprint. The flag is set again because
    // the fingerprint counted as absent after the first Normalize.
    parameters.m_fingerprint[19] = 1;
    parameters.m_bHasFingerprint = true;
    parameters.Normalize();
    EXPECT_NE(parameters.GetFingerprint(), nullptr);
    pSession = nullptr;
    pPlain = nullptr;
    SIG::GlobalTerminate();
}

TEST_F(SessionTest, PerCallPropertyDecidesEvenWithoutText) {
    BSE::CObjectPtr<SIG::CSessionProperties> pSessionProperties(new SIG::CSessionProperties());
    pSessionProperties->SetText(u"SigAlgo", u"RSA_RSA");
    pSessionProperties->SetText(u"StoreLocation", u"Machine");
    SIG::CSessionPtr pSession = SIG::CSession::Create("module.so", pSessionProperties);
    ASSERT_TRUE(pSession);
    BSE::CObjectPtr<SIG::CSessionProperties> pPerCall(new SIG::CSessionProperties());
    // A property that holds bytes and no text, so GetText returns null even though the property is
    // there.
    BSE::CObjectPtr<SIG::CSessionProperty> pBytes(new SIG::CSessionProperty());
    pBytes->m_bBytes = true;
    pPerCall->m_properties[u"SigAlgo"] = pBytes;
    SIG::CSessionProperty* p = pSession->FindProperty(pPerCall, u"SigAlgo");
    // Being present decides, not having a text: the look-up stops at the per-call property and
    // does not go on to the session's "RSA_RSA". Only a name the per-call list lacks, such as
    // StoreLocation, is taken from the session.
    EXPECT_EQ(p, pBytes.Get());
    EXPECT_EQ(p->GetText(), nullptr);
    p = pSession->FindProperty(pPerCall, u"StoreLocation");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(p->GetText())), u"Machine");
    EXPECT_EQ(pSession->FindProperty(nullptr, u"SigAlgo")->m_text, u"RSA_RSA");
    EXPECT_EQ(pSession->FindProperty(pPerCall, u"Missing"), nullptr);
}

TEST_F(SessionTest, GlobalTerminateEndsEachProviderOnce) {
    asn1test::CTraceCapture capture;
    SIG::GlobalTerminate();
    // The second call must not reach the end functions again, so both counters stay at 1.
    SIG::GlobalTerminate();
    EXPECT_EQ(g_log.remoteEnded, 1);
    EXPECT_EQ(g_log.pkcs11Ended, 1);
    EXPECT_NE(capture.Text().find("Signature Session,Global terminate."), std::string::npos) << capture.Text();
}

TEST_F(SessionTest, TestAndOperationsNotAvailable) {
    SIG::CSessionPtr pSession = SIG::CSession::Create("module.so", nullptr);
    ASSERT_TRUE(pSession);
    SIG::CSignaturePtr pResult = pSession->Test(nullptr);
    ASSERT_TRUE(pResult);
    EXPECT_EQ(pResult->m_nCode, 0);
    EXPECT_TRUE(pResult->m_message.IsEmpty());
    EXPECT_EQ(pResult->GetBytes(), nullptr);

    asn1test::CTraceCapture capture;
    BSE::CDate date;
    // Filled beforehand so that the empty string expected later proves the call wrote to it, and
    // did not merely return -1.
    char buffer[16] = "x";
    EXPECT_FALSE(pSession->CreateSignature(nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(pSession->CreateTimeStamp(nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(pSession->GetDigestAlgorithm(pResult, buffer, sizeof buffer, 1), -1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(pSession->VerifyCMS(pResult, nullptr, date, 1, nullptr), -1);
    EXPECT_EQ(pSession->AddValidationInformation(pResult, nullptr, date, nullptr), -1);
    EXPECT_FALSE(pSession->IsSignedBy(nullptr, nullptr));
    EXPECT_EQ(pSession->EmbedRevocationInformation(pResult, nullptr, nullptr, nullptr, date, nullptr, nullptr), -1);
    // Taken once after all the calls, so each text has to come from one of the operations above;
    // the order they appear in is not checked.
    const std::string trace = capture.Text();
    for (const char* text : {"Signature creation is not available.", "Time-stamp creation is not available.",
                             "Signature validation is not available.", "Adding validation information is not available.",
                             "Embedding revocation information is not available."})
        EXPECT_NE(trace.find(text), std::string::npos) << text;
}

TEST(SessionSignature, BytesAreCopied) {
    SIG::CSignaturePtr p(new SIG::CSignature());
    const unsigned char data[] = {1, 2, 3};
    p->SetBytes(data, sizeof data);
    ASSERT_NE(p->GetBytes(), nullptr);
    // Another address means the object holds its own copy, so the caller may change or free its
    // buffer afterwards.
    EXPECT_NE(p->GetBytes(), data);
    EXPECT_EQ(p->m_nSize, 3u);
    // Null with size 0 drops the earlier bytes, and the pointer and the size are reset together.
    p->SetBytes(nullptr, 0);
    EXPECT_EQ(p->GetBytes(), nullptr);
    EXPECT_EQ(p->m_nSize, 0u);
}

} // namespace
