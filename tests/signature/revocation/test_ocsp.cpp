// The OCSP client against "openssl ocsp" answering behind a local python3 handler (the
// issuer, a delegated responder, one without the signing usage, a responder under a forged
// issuer of the same name, sigRequired), checked with "openssl ocsp -respin".
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../session/test_session_util.h"
#include "revocation_test_util.h"
#include "signature/revocation/crl.h"
#include "signature/revocation/ocsp.h"
#include "streams/filecache.h"
#include "../../common/testregex.h"

namespace {

using revtest::CTsaPeer;

class OcspClient : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (CTsaPeer::Get().ok)
            ::setenv("HOME", (CTsaPeer::Get().dir + "/home").c_str(), 1);
    }
    void SetUp() override {
        ASSERT_TRUE(CTsaPeer::Get().ok) << "no local peer";
        m_session = new sessiontest::CSoftwareSession(nullptr, Peer().Path("leaf.key"));
        m_ca = revtest::LoadCertificate(Peer().Path("ca.pem"));
    }
    const CTsaPeer& Peer() const { return CTsaPeer::Get(); }
    void Mode(const char* mode) const {
        std::ofstream(Peer().Path("ocspmode")) << mode;
    }
    SIG::CDataValuePtr Ask(const char* leaf) {
        SIG::COCSPCache cache(true);
        return cache.GetResponse(m_session, revtest::LoadCertificate(Peer().Path(leaf)), m_ca, nullptr, nullptr);
    }
    std::string VerifyWithOpenssl(SIG::CDataValue* response) const {
        const std::string der = SIG::EncodeToString(response);
        revtest::WriteBytes(Peer().Path("got.ocsp"), reinterpret_cast<const unsigned char*>(der.data()), der.size());
        return revtest::Run("cd '" + Peer().dir + "' && cat tsaroot.pem ca.pem > ocspchain.pem && "
                            "openssl ocsp -respin got.ocsp -resp_text -CAfile ocspchain.pem");
    }

    SIG::CSessionPtr m_session;
    SIG::CCertificatePtr m_ca;
};

TEST_F(OcspClient, GoodRevokedUnknown) {
    BSE::CDate now;
    now.SetUTCTime(nullptr, BSE::CDate::eAll);
    for (const char* mode : {"ca", "delegated"}) {
        Mode(mode);
        SIG::COCSPResponse good(Ask("good.pem"));
        ASSERT_TRUE(good) << mode;
        EXPECT_EQ(good.GetStatusFor(m_session, revtest::LoadCertificate(Peer().Path("good.pem")), m_ca, now), 0);
        const std::string text = VerifyWithOpenssl(good);
        EXPECT_NE(text.find("Response verify OK"), std::string::npos) << text;
        // The request carried the nonce extension.
        EXPECT_NE(Peer().Log().find("OCSP Nonce"), std::string::npos);

        SIG::COCSPResponse revoked(Ask("revoked.pem"));
        ASSERT_TRUE(revoked) << mode;
        EXPECT_EQ(revoked.GetStatusFor(m_session, revtest::LoadCertificate(Peer().Path("revoked.pem")), m_ca, now), 1);
        // Not in the responder's index: unknown, so no response is used.
        EXPECT_FALSE(Ask("nocrl.pem")) << mode;
    }
}

TEST_F(OcspClient, UnauthorisedRespondersAreRefused) {
    for (const char* mode : {"noeku", "fake"}) {
        Mode(mode);
        EXPECT_FALSE(Ask("good.pem")) << mode;
    }
}

TEST_F(OcspClient, SigRequiredBringsOneSignedRetry) {
    Mode("sigreq");
    const std::size_t before = Peer().Log().size();
    ASSERT_TRUE(Ask("good.pem"));
    const std::string log = Peer().Log().substr(before);
    EXPECT_EQ(testregex::All(log, "POST /ocsp").size(), 2u) << log;
    EXPECT_NE(log.find("Requestor Name"), std::string::npos) << log;
    EXPECT_NE(log.find("Signature Algorithm"), std::string::npos) << log;

    Mode("sigreq-always");
    const std::size_t again = Peer().Log().size();
    EXPECT_FALSE(Ask("good.pem"));
    EXPECT_EQ(testregex::All(Peer().Log().substr(again), "POST /ocsp").size(), 2u);
}

TEST_F(OcspClient, CacheKeys) {
    SIG::CCertificatePtr good = revtest::LoadCertificate(Peer().Path("good.pem"));
    char key[SIG::kOCSPKeyBufferSize];
    const std::string url = "http://ocsp.example/" + std::string(400 - 20, 'a');
    ASSERT_EQ(url.size(), 400u);
    ASSERT_TRUE(SIG::COCSPCache::MakeKey(key, sizeof key, url.c_str(), good));
    EXPECT_EQ(std::string(key).size(), 399u);
    EXPECT_TRUE(testregex::Match(key, "http___ocsp.example_a+_[0-9a-f]{40}\\.der"));
    EXPECT_FALSE(SIG::COCSPCache::MakeKey(key, sizeof key, "http://u:p@ocsp.example/", good));
}

TEST_F(OcspClient, CachedResponseIsUsedAndNoCacheFetches) {
    Mode("ca");
    SIG::CCertificatePtr good = revtest::LoadCertificate(Peer().Path("good.pem"));
    SIG::COCSPCache fetching(true);
    ASSERT_TRUE(fetching.GetResponse(m_session, good, m_ca, nullptr, nullptr));
    const std::string before = Peer().Log();
    SIG::COCSPCache reading(false);
    EXPECT_TRUE(reading.GetResponse(m_session, good, m_ca, nullptr, nullptr));
    EXPECT_EQ(Peer().Log(), before);
}

} // namespace
