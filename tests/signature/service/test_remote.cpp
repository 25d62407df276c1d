// The remote session against the test peer (sigtool serve over a SoftHSM token per request):
// ping, size requests and the size cache, signing through pdfsign, the peer's failures, TLS
// settings, and secrets kept out of traces and messages.
#include <gtest/gtest.h>

#include <string>

#include "base/hash.h"
#include "base/text.h"
#include "base/trace.h"
#include "signature/service/protocol.h"
#include "signature/service/session.h"
#include "signature/service/sizecache.h"

#include "../../common/signed_split.h"
#include "service_test_util.h"

namespace {

using svctest::CPeer;
using svctest::SServiceSetup;

std::string Utf8Of(const BSE::CBasicString<unsigned short>& text) {
    return BSE::Utf16ToUtf8Text(text.GetData(), BSE::kZeroTerminated);
}

BSE::CObjectPtr<SIGSVR::CSession> Open(const std::string& provider,
                                       SIG::CSessionProperties* pProperties = nullptr) {
    return BSE::CObjectPtr<SIGSVR::CSession>(SIGSVR::CreateSession(provider.c_str(), pProperties));
}

SIG::CSignatureParameters SignerParameters() {
    SIG::CSignatureParameters parameters;
    parameters.m_certificateName = u"Service RSA";
    return parameters;
}

#define SVC_REQUIRE_SETUP()                                                                                  \
    do {                                                                                                     \
        P11_REQUIRE_TOKEN();                                                                                 \
        ASSERT_TRUE(SServiceSetup::Get().m_bReady) << "service identities could not be made";                \
    } while (0)

} // namespace

TEST(RemoteService, PingSizeRequestAndCache) {
    SVC_REQUIRE_SETUP();
    CPeer peer("serve");
    ASSERT_NE(peer.Port(), 0);
    auto pSession = Open(peer.Url() + ";" + svctest::kServicePassword);
    ASSERT_TRUE(pSession->IsValid());
    SIG::CSignaturePtr pPing = pSession->Test(nullptr);
    EXPECT_EQ(pPing->m_nCode, 0) << Utf8Of(pPing->m_message);
    EXPECT_EQ(peer.Requests(), 1);
    EXPECT_NE(peer.Log().find("POST /sign application/x-signature-request"), std::string::npos) << peer.Log();

    // The size request asks the service once; the answer is cached 2.5 % larger.
    SIG::CSignatureParameters parameters = SignerParameters();
    SIG::CSignaturePtr pSize = pSession->CreateSignature(nullptr, &parameters, nullptr, nullptr, nullptr);
    ASSERT_TRUE(pSize);
    ASSERT_EQ(pSize->m_nCode, 0) << Utf8Of(pSize->m_message);
    EXPECT_EQ(peer.Requests(), 2);
    EXPECT_EQ(pSize->GetBytes(), nullptr);
    ASSERT_GT(pSize->m_nSize, 1000u);
    SIGSVR::CRequest request;
    pSession->BuildRequest(SIGSVR::eRequestInformational, &parameters, nullptr, request, nullptr);
    const std::string name = SIGSVR::GetSignatureSizeFileName(request, pSession->GetUrl().m_text.GetData());
    ASSERT_EQ(name.size(), 36u);
    const std::string entry = pdfa_test::ReadFile(svctest::SizeCacheFolder() + "/" + name);
    ASSERT_GT(entry.size(), 20u) << name;
    const unsigned long cached = std::stoul(entry.substr(20), nullptr, 16);
    EXPECT_EQ(cached, pSize->m_nSize);

    SIG::CSignaturePtr pAgain = pSession->CreateSignature(nullptr, &parameters, nullptr, nullptr, nullptr);
    EXPECT_EQ(pAgain->m_nSize, pSize->m_nSize);
    EXPECT_EQ(peer.Requests(), 2);

    // A signature of a digest comes back whole, and its size goes into the cache.
    BSE::CObjectPtr<SIG::CHash> pHash(pSession->CreateHash(SIG::g_szOID_OIWSEC_sha256));
    ASSERT_TRUE(pHash);
    pHash->Update("data", 4);
    SIG::CSignaturePtr pSigned =
        pSession->CreateSignature(nullptr, &parameters, pHash.Get(), nullptr, nullptr);
    ASSERT_EQ(pSigned->m_nCode, 0) << Utf8Of(pSigned->m_message);
    EXPECT_NE(pSigned->GetBytes(), nullptr);
    EXPECT_EQ(peer.Requests(), 3);
    // The entry now holds 1.025 times the true size; the result keeps the true size.
    const std::string updated = pdfa_test::ReadFile(svctest::SizeCacheFolder() + "/" + name);
    ASSERT_GT(updated.size(), 20u);
    EXPECT_EQ(std::stoul(updated.substr(20), nullptr, 16),
              static_cast<unsigned long>(static_cast<double>(pSigned->m_nSize) * 1.025));
}

TEST(RemoteService, WrongPasswordAndPeerFailures) {
    SVC_REQUIRE_SETUP();
    struct SCase {
        const char* mode;
        const char* expected;
    } cases[] = {
        {"serve", "Invalid password for token."},
        {"v4", "Unable to parse response: Message format version 4 is not supported."},
        {"404", "Server returned HTTP error 404 for url \"http://127.0.0.1:"},
        {"ctype", "Unable to parse response: Invalid content type: 'text/plain'."},
        {"endless", "exceeds"},
    };
    for (const SCase& c : cases) {
        CPeer peer(c.mode);
        ASSERT_NE(peer.Port(), 0);
        // The URL carries user information; no message shows it.
        std::string url = peer.Url();
        url.insert(7, "user:urlsecret@");
        auto pSession =
            Open(url + ";" + (std::string(c.mode) == "serve" ? "wrong" : svctest::kServicePassword));
        ASSERT_TRUE(pSession->IsValid()) << c.mode;
        SIG::CSignatureParameters parameters = SignerParameters();
        SIG::CSignaturePtr pResult =
            pSession->CreateSignature(nullptr, &parameters, nullptr, nullptr, nullptr);
        EXPECT_EQ(pResult->m_nCode, 7) << c.mode;
        const std::string message = Utf8Of(pResult->m_message);
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.mode << ": " << message;
        EXPECT_EQ(message.find("urlsecret"), std::string::npos) << message;
        EXPECT_EQ(peer.Requests(), 1) << c.mode;
    }
}

TEST(RemoteService, PdfsignSignsThroughTheService) {
    SVC_REQUIRE_SETUP();
    const SServiceSetup& setup = SServiceSetup::Get();
    CPeer peer("serve");
    ASSERT_NE(peer.Port(), 0);
    pdfa_test::WriteFile(setup.Path("remote.txt"), peer.Url() + ";" + svctest::kServicePassword + "\n");
    const std::string sample = std::string(PDFA_SHARED_DIR) +
                               "/corpus/samples/007-imagemagick-images/imagemagick-CCITTFaxDecode.pdf";
    const std::string out = setup.Path("remote-signed.pdf");
    const std::string tool = tooltest::Quoted(tooltest::ToolPath("pdfsign"));
    const std::string signedRun = svctest::Sh(
        tool + " " + tooltest::Quoted(sample) + " " + tooltest::Quoted(out) +
        " --no-dss --name 'Service RSA' --provider-file " + tooltest::Quoted(setup.Path("remote.txt")));
    ASSERT_NE(signedRun.find("result 1"), std::string::npos) << signedRun;
    const std::string sig = svctest::Sh("pdfsig " + tooltest::Quoted(out));
    EXPECT_NE(sig.find("Signature is Valid"), std::string::npos) << sig;
    // The ranges and the CMS, for openssl.
    ASSERT_TRUE(signedsplit::SplitSigned(out));
    const std::string verified =
        svctest::Sh("openssl cms -verify -binary -inform DER -in " + tooltest::Quoted(out + ".cms") +
                    " -content " + tooltest::Quoted(out + ".ranges") + " -CAfile " +
                    tooltest::Quoted(setup.Path("root.pem")) + " -purpose any -out /dev/null");
    EXPECT_NE(verified.find("Verification successful"), std::string::npos) << verified;

    // Validated through the remote session (verified here) as through the token.
    const std::string viaRemote =
        svctest::Sh(tool + " " + tooltest::Quoted(out) + " --validate Signature1 --provider-file " +
                    tooltest::Quoted(setup.Path("remote.txt")));
    const std::string viaToken =
        svctest::Sh(tool + " " + tooltest::Quoted(out) + " --validate Signature1 --provider-file " +
                    tooltest::Quoted(setup.Path("provider.txt")));
    // The signature value checks the same; the remote session only lacks the token's store
    // of trusted certificates (a warning, not a failure).
    for (const std::string& line : {std::string("signer Service RSA\n"), std::string("result 1\n")}) {
        EXPECT_NE(viaRemote.find(line), std::string::npos) << viaRemote;
        EXPECT_NE(viaToken.find(line), std::string::npos) << viaToken;
    }

    // A wrong password reaches the signer as the service's error.
    pdfa_test::WriteFile(setup.Path("remote-wrong.txt"), peer.Url() + ";nope\n");
    const std::string wrong = svctest::Sh(
        tool + " " + tooltest::Quoted(sample) + " " + tooltest::Quoted(out + ".2.pdf") +
        " --no-dss --name 'Service RSA' --provider-file " + tooltest::Quoted(setup.Path("remote-wrong.txt")));
    EXPECT_NE(wrong.find("0x8A130107"), std::string::npos) << wrong;
    EXPECT_NE(wrong.find("Server error: Invalid password for token."), std::string::npos) << wrong;

    // The password, its digest and the PIN are in no trace line.
    BSE::CBasicArray<unsigned char> digest;
    const std::string password = svctest::kServicePassword;
    std::vector<unsigned short> units(password.size() + 1, 0);
    BSE::Utf8ToUtf16(password.c_str(), password.size(), units.data(), units.size());
    SIGSVR::GetPasswordDigest(units.data(), digest);
    std::string hex;
    for (int i = 0; i < digest.GetCount(); ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", digest.GetAt(i));
        hex += b;
    }
    const std::string trace = p11test::CToken::Get().Trace() + signedRun + wrong;
    EXPECT_NE(trace.find("SIGSVR"), std::string::npos);
    EXPECT_NE(trace.find("Invalid password for token."), std::string::npos);
    for (const std::string& secret : {std::string("pa ss"), hex, std::string(p11test::kUserPin)})
        EXPECT_EQ(trace.find(secret), std::string::npos) << secret;
}
