// The CRL client against lists of "openssl ca -gencrl" served by a local python3 handler
// (redirections, 404, an endless body), with the software session verifying signatures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../session/test_session_util.h"
#include "revocation_test_util.h"
#include "signature/asn1/message.h"
#include "signature/revocation/crl.h"
#include "streams/filecache.h"

namespace {

using revtest::CTsaPeer;

// Starts from the shared peer and a software session, so no token is needed. The tests share the
// server, its log and the home folder, so checks on the log compare before and after or look for a
// specific line.
class CrlClient : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // HOME points into the scratch folder before the first test, so files kept below it do not
        // touch the user's own and go away with the folder.
        if (CTsaPeer::Get().ok)
            ::setenv("HOME", (CTsaPeer::Get().dir + "/home").c_str(), 1);
    }
    void SetUp() override {
        ASSERT_TRUE(CTsaPeer::Get().ok) << "no local peer";
        m_session = new sessiontest::CSoftwareSession(nullptr);
        m_ca = revtest::LoadCertificate(Peer().Path("ca.pem"));
        m_root = revtest::LoadCertificate(Peer().Path("tsaroot.pem"));
    }
    const CTsaPeer& Peer() const { return CTsaPeer::Get(); }
    // Reads the list straight from disk, without download, cache or signature check, for tests
    // that only look at its content.
    SIG::CCRLResponse Local() const {
        const revtest::Bytes der = revtest::ReadBytes(Peer().Path("ca.crl"));
        SIG::CMessage message(der.data(), der.size());
        SIG::CCRLResponse crl;
        crl.Attach(SIG::DecodeMessage(message));
        return crl;
    }

    SIG::CSessionPtr m_session;
    // m_ca issued the leaf certificates and signs the list; m_root issued m_ca and serves as the
    // wrong issuer.
    SIG::CCertificatePtr m_ca, m_root;
};

TEST_F(CrlClient, DownloadedThroughRedirectsVerifiedAndCached) {
    SIG::CCertificatePtr good = revtest::LoadCertificate(Peer().Path("good.pem"));
    // With true the cache is not read, but a verified list is still stored, as the second cache
    // object below shows.
    SIG::CCRLCache cache(true);
    SIG::CCRLResponse crl(cache.GetCRL(good, m_ca, m_session, nullptr, nullptr));
    ASSERT_TRUE(crl);
    // The certificate names /r1, which redirects to /r2 and from there to the file. Seeing /r2 in
    // the log proves that the first redirection was followed.
    EXPECT_NE(Peer().Log().find("GET /r2/ca.crl"), std::string::npos);
    // The results of GetCertStatus are 0 for not listed, 1 for revoked and -1 when the list cannot
    // answer for this certificate.
    EXPECT_EQ(crl.GetCertStatus(good, nullptr), 0);
    EXPECT_EQ(crl.CheckNextUpdate(nullptr), 0);
    const std::string der = SIG::EncodeToString(crl);
    revtest::WriteBytes(Peer().Path("got.crl"), reinterpret_cast<const unsigned char*>(der.data()), der.size());
    // The list is signed by the CA, whose own issuer is the root, so openssl gets both in one
    // file. The list is encoded again from the parsed object, so a change in the encoding would
    // break its signature here.
    const std::string out = revtest::Run("cd '" + Peer().dir + "' && cat tsaroot.pem ca.pem > chain.pem && "
                                         "openssl crl -inform DER -in got.crl -CAfile chain.pem -noout");
    EXPECT_NE(out.find("verify OK"), std::string::npos) << out;

    // Cached: a second call with cache reading asks nobody.
    const std::string before = Peer().Log();
    SIG::CCRLCache reading(false);
    EXPECT_TRUE(reading.GetCRL(good, m_ca, m_session, nullptr, nullptr));
    // An unchanged log means that not one request was sent, not merely that the list was the same.
    EXPECT_EQ(Peer().Log(), before);
    // The no-cache flag fetches again.
    EXPECT_TRUE(cache.GetCRL(good, m_ca, m_session, nullptr, nullptr));
    EXPECT_NE(Peer().Log(), before);
}

TEST_F(CrlClient, RevokedListedAndDatesMatter) {
    SIG::CCRLResponse crl = Local();
    ASSERT_TRUE(crl);
    SIG::CCertificatePtr revoked = revtest::LoadCertificate(Peer().Path("revoked.pem"));
    EXPECT_EQ(crl.GetCertStatus(revoked, nullptr), 1);
    EXPECT_EQ(crl.GetCertStatus(revtest::LoadCertificate(Peer().Path("good.pem")), nullptr), 0);
    // Before the revocation date the certificate counts as not revoked.
    BSE::CDate past;
    past.Set(2001, 1, 1, 0, 0, 0, -1, 0);
    EXPECT_EQ(crl.GetCertStatus(revoked, &past), 0);
    // Another issuer's certificate: the list cannot answer.
    EXPECT_EQ(crl.GetCertStatus(m_ca, nullptr), -1);
    // nextUpdate passed.
    BSE::CDate later;
    later.Set(2200, 1, 1, 0, 0, 0, -1, 0);
    EXPECT_EQ(crl.CheckNextUpdate(&later), 1);
}

// Lists with extensions made by "openssl ca -gencrl -crlexts": a delta list and an unknown
// critical extension answer for nobody; a critical issuing distribution point is accepted.
TEST_F(CrlClient, ExtensionsDecideWhetherTheListAnswers) {
    // The sections are added to a copy, so ca.cnf keeps working for the other tests. Each section
    // name is used both for -crlexts and for the file name of its list.
    const std::string made = revtest::Run(
        "cd '" + Peer().dir + "' && set -e && cp ca.cnf ext.cnf && "
        "printf '[ delta ]\\n2.5.29.27=critical,ASN1:INTEGER:1\\n[ idp ]\\nissuingDistributionPoint=critical,@idps\\n"
        "[ idps ]\\nfullname=URI:http://127.0.0.1/ca.crl\\n[ other ]\\n1.2.3.4=critical,ASN1:NULL\\n"
        "[ plain ]\\n1.2.3.5=ASN1:NULL\\n' >> ext.cnf && "
        "for e in delta idp other plain; do openssl ca -config ext.cnf -gencrl -batch -crlexts $e -out $e.crl.pem && "
        "openssl crl -in $e.crl.pem -outform DER -out $e.crl; done && echo made");
    ASSERT_NE(made.find("made"), std::string::npos) << made;
    SIG::CCertificatePtr revoked = revtest::LoadCertificate(Peer().Path("revoked.pem"));
    const struct {
        const char* name;
        int status;
    } cases[] = {{"delta", -1}, {"idp", 1}, {"other", -1}, {"plain", 1}};
    for (const auto& c : cases) {
        const revtest::Bytes der = revtest::ReadBytes(Peer().Path(std::string(c.name) + ".crl"));
        SIG::CMessage message(der.data(), der.size());
        SIG::CCRLResponse crl;
        crl.Attach(SIG::DecodeMessage(message));
        ASSERT_TRUE(crl) << c.name;
        EXPECT_EQ(crl.GetCertStatus(revoked, nullptr), c.status) << c.name;
    }
}

TEST_F(CrlClient, SignatureMustVerifyWithTheIssuer) {
    SIG::CCRLResponse crl = Local();
    EXPECT_EQ(crl.VerifySignature(m_session, m_ca), 0);
    EXPECT_NE(crl.VerifySignature(m_session, m_root), 0);
    EXPECT_NE(crl.VerifySignature(nullptr, m_ca), 0);
    // Downloaded but checked against the wrong issuer: not used, not cached.
    SIG::CCRLCache cache(true);
    // The download itself works and the list is genuine; it is refused only because the issuer
    // passed in did not sign it.
    EXPECT_FALSE(cache.GetCRL(revtest::LoadCertificate(Peer().Path("good.pem")), m_root, m_session, nullptr, nullptr));
}

TEST_F(CrlClient, FailedDownloadsGiveNone) {
    // Three ways to fail: a 404 answer, an address that is not HTTP, and a body that never ends,
    // where the client has to stop by itself.
    for (const char* name : {"nocrl.pem", "ldap.pem", "endless.pem"}) {
        SIG::CCRLCache cache(true);
        EXPECT_FALSE(cache.GetCRL(revtest::LoadCertificate(Peer().Path(name)), m_ca, m_session, nullptr, nullptr)) << name;
    }
    // An ldap address must not be sent to the server as if it were an HTTP path.
    EXPECT_EQ(Peer().Log().find("GET /127.0.0.1/ca.crl"), std::string::npos);
}

} // namespace
