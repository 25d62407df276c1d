// The XML signature services end to end: pdfsign signs through the DSS, Swisscom All-in and
// Sealsign test peers (xmlpeer.py over sigtool serve and openssl ts), the results pass pdfsig
// and openssl, the logged requests carry the digest of the signed ranges, the Sealsign session
// logs in and out, and no secret reaches the traces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "signature/service/servicehosts.h"

#include "service_test_util.h"

namespace {

using svctest::SServiceSetup;

#define XML_REQUIRE_SETUP()                                                                                  \
    do {                                                                                                     \
        P11_REQUIRE_TOKEN();                                                                                 \
        ASSERT_TRUE(SServiceSetup::Get().m_bReady) << "service identities could not be made";                \
    } while (0)

// A time-stamping authority for openssl ts, made once beside the service files.
bool MakeTsa() {
    static const bool s_ready = [] {
        const std::string d = tooltest::Quoted(SServiceSetup::Get().m_dir);
        const std::string script =
            "(cd " + d +
            " && printf 'extendedKeyUsage=critical,timeStamping\\nkeyUsage=critical,digitalSignature\\n' > tsa.ext"
            " && openssl req -newkey rsa:2048 -nodes -keyout tsa.key -out tsa.csr -subj '/CN=Service TSA'"
            " && openssl x509 -req -in tsa.csr -CA root.pem -CAkey root.key -set_serial 9 -days 10 -extfile tsa.ext"
            " -out tsa.pem"
            " && printf '[tsa]\\ndefault_tsa=t\\n[t]\\nserial=%s/tsaserial\\nsigner_digest=sha256\\n"
            "default_policy=1.2.3.4.1\\ndigests=sha256\\naccuracy=secs:1\\ness_cert_id_alg=sha256\\n' \"$PWD\" > tsa.cnf"
            " && echo 01 > tsaserial)";
        return p11test::RunQuiet(script);
    }();
    return s_ready;
}

class CXmlPeer {
public:
    CXmlPeer(const std::string& mode, const std::vector<std::string>& extra = {}) {
        const SServiceSetup& setup = SServiceSetup::Get();
        static int s_count = 0;
        m_log = setup.Path("xmlpeer" + std::to_string(++s_count) + ".log");
        std::vector<std::string> a{pdfa_test::Python(), std::string(PDFA_TEST_SOURCE_DIR) + "/xmlpeer.py",
                                   "--mode", mode, "--log", m_log, "--password", svctest::kServicePassword,
                                   "--tsa-cert", setup.Path("tsa.pem"), "--tsa-key", setup.Path("tsa.key"),
                                   "--tsa-config", setup.Path("tsa.cnf")};
        a.insert(a.end(), extra.begin(), extra.end());
        a.insert(a.end(), {"--", tooltest::ToolPath("sigtool"), "serve", "--provider-file",
                           setup.Path("provider.txt"), "--password-file", setup.Path("password.txt")});
        m_server.Start(a);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_server.Port()) + "/ws"; }
    std::string Log() const { return pdfa_test::ReadFile(m_log); }
    int Port() const { return m_server.Port(); }

private:
    pdfa_test::CServerProcess m_server;
    std::string m_log;
};

struct SSigned {
    std::string run;      // pdfsign's output
    std::string rangeHash; // Base64 SHA-256 of the signed ranges
};

// Signs the sample through the peer with the properties; the ranges and the CMS written
// beside the output (.ranges, .cms).
SSigned SignThrough(const CXmlPeer& peer, const std::string& out, const std::vector<std::string>& options) {
    const SServiceSetup& setup = SServiceSetup::Get();
    const std::string providerFile = out + ".provider";
    pdfa_test::WriteFile(providerFile, peer.Url() + "\n");
    const std::string sample = std::string(PDFA_SHARED_DIR) +
                               "/corpus/samples/007-imagemagick-images/imagemagick-CCITTFaxDecode.pdf";
    std::string command = tooltest::Quoted(tooltest::ToolPath("pdfsign")) + " " + tooltest::Quoted(sample) + " " +
                          tooltest::Quoted(out) + " --no-dss --provider-file " + tooltest::Quoted(providerFile);
    for (const std::string& o : options)
        command += " " + tooltest::Quoted(o);
    SSigned s;
    s.run = svctest::Sh(command);
    (void)setup;
    s.rangeHash = tooltest::Shell(pdfa_test::Python() + " - " + tooltest::Quoted(out) +
                                  " <<'EOF'\n"
                                  "import base64,hashlib,re,sys\n"
                                  "f=sys.argv[1]; d=open(f,'rb').read()\n"
                                  "m=re.findall(rb'/ByteRange\\s*\\[\\s*(\\d+)\\s+(\\d+)\\s+(\\d+)\\s+(\\d+)',d)[-1]\n"
                                  "a,b,c,e=map(int,m)\n"
                                  "r=d[a:a+b]+d[c:c+e]\n"
                                  "open(f+'.ranges','wb').write(r)\n"
                                  "h=bytes.fromhex(d[a+b+1:c-1].decode())\n"
                                  "n=int.from_bytes(h[2:4],'big')+4 if h[1]==0x82 else int.from_bytes(h[2:5],'big')+5\n"
                                  "open(f+'.cms','wb').write(h[:n])\n"
                                  "sys.stdout.write(base64.b64encode(hashlib.sha256(r).digest()).decode())\n"
                                  "EOF")
                      .m_out;
    return s;
}

std::string VerifyCms(const std::string& out) {
    return svctest::Sh("openssl cms -verify -binary -inform DER -in " + tooltest::Quoted(out + ".cms") +
                       " -content " + tooltest::Quoted(out + ".ranges") + " -CAfile " +
                       tooltest::Quoted(SServiceSetup::Get().Path("root.pem")) + " -purpose any -out /dev/null");
}

} // namespace

TEST(XmlServices, DssSwisscomAndSealsignSignaturesVerify) {
    XML_REQUIRE_SETUP();
    ASSERT_TRUE(MakeTsa());
    const SServiceSetup& setup = SServiceSetup::Get();

    // OASIS DSS PAdES: a size request, then the signature.
    {
        CXmlPeer peer("dss");
        ASSERT_NE(peer.Port(), 0);
        const std::string out = setup.Path("dss-signed.pdf");
        const SSigned s = SignThrough(
            peer, out, {"--property", "DSSProfile", std::string(SIGSVR::kDssOwnProfileHost) + "/dss/profile/pades/1.0"});
        ASSERT_NE(s.run.find("result 1"), std::string::npos) << s.run << peer.Log();
        EXPECT_NE(svctest::Sh("pdfsig " + tooltest::Quoted(out)).find("Signature is Valid"), std::string::npos);
        EXPECT_NE(VerifyCms(out).find("Verification successful"), std::string::npos);
        const std::string log = peer.Log();
        EXPECT_NE(log.find("Content-Type: application/xml\n"), std::string::npos) << log;
        EXPECT_NE(log.find("dss/profile/informational/1.0</AdditionalProfile>"), std::string::npos) << log;
        EXPECT_NE(log.find("Algorithm=\"urn:oid:2.16.840.1.101.3.4.2.1\""), std::string::npos) << log;
        ASSERT_EQ(s.rangeHash.size(), 44u);
        EXPECT_NE(log.find("<ds:DigestValue>" + s.rangeHash + "</ds:DigestValue>"), std::string::npos) << log;

        // The service does not know the signer.
        CXmlPeer unknown("dss", {"--result", "identity-unknown"});
        const SSigned u = SignThrough(
            unknown, setup.Path("dss-unknown.pdf"),
            {"--property", "DSSProfile", std::string(SIGSVR::kDssOwnProfileHost) + "/dss/profile/pades/1.0"});
        EXPECT_NE(u.run.find("0x8A130109"), std::string::npos) << u.run;
        EXPECT_NE(u.run.find("No such signer."), std::string::npos) << u.run;
    }

    // Swisscom All-in: a CAdES signature and a document time-stamp.
    {
        CXmlPeer peer("swisscom");
        ASSERT_NE(peer.Port(), 0);
        const std::string profile = std::string(SIGSVR::kSwisscomHost) + "/1.0";
        const std::string out = setup.Path("swisscom-signed.pdf");
        const SSigned s = SignThrough(peer, out,
                                      {"--property", "DSSProfile", profile, "--subfilter", "ETSI.CAdES.detached",
                                       "--property", "SwisscomAllInOnDemandDN", "cn=Service RSA"});
        ASSERT_NE(s.run.find("result 1"), std::string::npos) << s.run << peer.Log();
        EXPECT_NE(svctest::Sh("pdfsig " + tooltest::Quoted(out)).find("Signature is Valid"), std::string::npos);
        EXPECT_NE(VerifyCms(out).find("Verification successful"), std::string::npos);
        const std::string log = peer.Log();
        EXPECT_NE(log.find("Content-Type: application/xml;charset=UTF-8\n"), std::string::npos) << log;
        EXPECT_NE(log.find("<sc:SignatureStandard>PAdES</sc:SignatureStandard>"), std::string::npos) << log;
        EXPECT_NE(log.find("<ds:DigestValue>" + s.rangeHash + "</ds:DigestValue>"), std::string::npos) << log;

        const std::string stamped = setup.Path("swisscom-stamped.pdf");
        const SSigned t = SignThrough(peer, stamped, {"--property", "DSSProfile", profile, "--timestamp"});
        ASSERT_NE(t.run.find("result 1"), std::string::npos) << t.run << peer.Log();
        EXPECT_NE(peer.Log().find("<SignatureType>urn:ietf:rfc:3161</SignatureType>"), std::string::npos);
        const std::string verified = svctest::Sh(
            "openssl ts -verify -data " + tooltest::Quoted(stamped + ".ranges") + " -in " +
            tooltest::Quoted(stamped + ".cms") + " -token_in -CAfile " + tooltest::Quoted(setup.Path("root.pem")) +
            " -untrusted " + tooltest::Quoted(setup.Path("tsa.pem")));
        EXPECT_NE(verified.find("Verification: OK"), std::string::npos) << verified;
    }

    // Sealsign: login at session start, signDigest with the ticket, logout at its end.
    {
        CXmlPeer peer("sealsign");
        ASSERT_NE(peer.Port(), 0);
        const std::string out = setup.Path("sealsign-signed.pdf");
        const std::vector<std::string> properties{"--property", "secret", "top-secret-1", "--property", "clientId",
                                                  "client-id-77", "--property", "pin", "pin-4711", "--property",
                                                  "Identity", "account-1", "--property", "Profile", "profile-A"};
        const SSigned s = SignThrough(peer, out, properties);
        ASSERT_NE(s.run.find("result 1"), std::string::npos) << s.run << peer.Log();
        EXPECT_NE(svctest::Sh("pdfsig " + tooltest::Quoted(out)).find("Signature is Valid"), std::string::npos);
        EXPECT_NE(VerifyCms(out).find("Verification successful"), std::string::npos);
        const std::string log = peer.Log();
        const std::size_t login = log.find("SOAPAction: " + std::string(SIGSVR::kSealsignHost) + "/BrokerClient/loginRequest");
        const std::size_t sign = log.find("/BrokerClient/signDigestRequest");
        const std::size_t logout = log.rfind("/BrokerClient/logoutRequest");
        ASSERT_NE(login, std::string::npos) << log;
        ASSERT_NE(sign, std::string::npos) << log;
        ASSERT_NE(logout, std::string::npos) << log;
        EXPECT_LT(login, sign);
        EXPECT_LT(sign, logout);
        EXPECT_NE(log.find("<ticket>TICKET-1</ticket>"), std::string::npos) << log;
        EXPECT_NE(log.find("<data>" + s.rangeHash + "</data>"), std::string::npos) << log;

        // A refused signature: the service's code reaches the signer; no secret is traced.
        CXmlPeer failing("sealsign", {"--result", "300504"});
        const SSigned f = SignThrough(failing, setup.Path("sealsign-failed.pdf"), properties);
        EXPECT_NE(f.run.find("0x8A130108"), std::string::npos) << f.run;
        EXPECT_NE(f.run.find("CRL information retrieval failed"), std::string::npos) << f.run;
        // A refused login: nothing is signed and the service's message is reported.
        CXmlPeer refusing("sealsign", {"--login-result", "200013"});
        const SSigned r = SignThrough(refusing, setup.Path("sealsign-refused.pdf"), properties);
        EXPECT_NE(r.run.find("result 0"), std::string::npos) << r.run;
        EXPECT_NE(r.run.find("Invalid account password"), std::string::npos) << r.run;
        EXPECT_EQ(refusing.Log().find("signDigestRequest"), std::string::npos) << refusing.Log();
        const std::string trace = p11test::CToken::Get().Trace() + s.run + f.run + r.run;
        EXPECT_NE(trace.find("SIGSVR"), std::string::npos);
        for (const char* secret : {"top-secret-1", "client-id-77", "pin-4711"})
            EXPECT_EQ(trace.find(secret), std::string::npos) << secret;
    }
}
