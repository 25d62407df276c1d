// The GlobalSign protocol against its HTTPS test peer: the exchange the peer logs, two
// signatures with one identity, the chain and OCSP response in the caches, pdfsign signing
// and time-stamping, problem reports, the charset check, a wrong server certificate and ids
// that would change the request path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../common/testregex.h"
#include "base/text.h"
#include "service_test_util.h"
#include "signature/asn1/encoder.h"
#include "signature/asn1/message.h"
#include "signature/revocation/ocsp.h"
#include "signature/service/globalsign.h"
#include "signature/service/session.h"
#include "converter/signaturehandler/handler.h"
#include "signature/session/parameters.h"
#include "streams/filecache.h"

namespace {

using pdfa_test::CTestCertificates;

// The peer's keys and certificates, made by the first peer.
std::string GsPeerDir() {
    // The lambda runs once, on the first call, so svctest::g_testHome has to be set by then. Peers
    // started in one process share this folder: keys carry over from test to test, while outputs
    // such as signed.pdf are written again.
    static const std::string dir = [] {
        std::string d = svctest::g_testHome + "/gspeer";
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// One running peer and the log it writes. A peer lives as long as its object, so a test keeps it
// in scope until the last request and the last look at the log.
class CGsPeer {
public:
    explicit CGsPeer(const std::vector<std::string>& options = {}) {
        // Numbers the logs log1.txt, log2.txt and so on, so that Lines() returns the requests made
        // to this peer and not those of a peer started before it in the same process.
        static int s_count = 0;
        const CTestCertificates& certs = CTestCertificates::Get();
        m_log = GsPeerDir() + "/log" + std::to_string(++s_count) + ".txt";
        std::vector<std::string> a{pdfa_test::Python(), std::string(PDFA_TEST_SOURCE_DIR) + "/gspeer.py",
                                   "--dir", GsPeerDir(), "--log", m_log, "--cert", certs.Path("server.pem"),
                                   "--key", certs.Path("server.key")};
        a.insert(a.end(), options.begin(), options.end());
        // A constructor cannot use the ASSERT macros, so a failed start is not reported here.
        // GS_REQUIRE_PEER checks the port afterwards.
        m_server.Start(a);
    }
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(m_server.Port()) + "/gs/v2"; }
    int Port() const { return m_server.Port(); }
    // Reads the log again on each call, so a later call can return more lines. If the file cannot
    // be opened the result is empty.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::ifstream in(m_log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    pdfa_test::CServerProcess m_server;
    std::string m_log;
};

// GsOpen repeats this text as a UTF-16 literal, and the first test compares identity.json with it
// byte for byte. Change both together.
const char kGsIdentity[] = "{\"subject_dn\": {\"common_name\": \"GS Signer\"}}";

// Opens a session with the test credentials. An empty trust means the CA that issued the peer's
// server certificate; another path replaces it. A failed opening still returns an object, so
// callers check IsValid() before they use it.
BSE::CObjectPtr<SIGSVR::CSession> GsOpen(const CGsPeer& peer, const std::string& trust = "") {
    BSE::CObjectPtr<SIG::CSessionProperties> map(new SIG::CSessionProperties());
    map->SetText(u"api_key", u"key-abc");
    map->SetText(u"api_secret", u"very-secret-1");
    map->SetText(u"Identity", u"{\"subject_dn\": {\"common_name\": \"GS Signer\"}}");
    const std::string ca = trust.empty() ? CTestCertificates::Get().Path("ca.pem") : trust;
    // Widens the path one char at a time, which is correct for ASCII paths only.
    map->SetText(u"SSLServerCertificate", std::u16string(ca.begin(), ca.end()).c_str());
    return BSE::CObjectPtr<SIGSVR::CSession>(SIGSVR::CreateSession(peer.Url().c_str(), map.Get()));
}

std::string GsMessage(const BSE::CBasicString<unsigned short>& text) {
    return BSE::Utf16ToUtf8Text(text.GetData(), BSE::kZeroTerminated);
}

// The text is kept in a local because c_str() must stay valid during the conversion. The cast
// works because char16_t and unsigned short have the same width here.
std::string GsSessionError(const SIG::CSession& session) {
    const std::u16string text = session.GetErrorText();
    return BSE::Utf16ToUtf8Text(reinterpret_cast<const unsigned short*>(text.c_str()), BSE::kZeroTerminated);
}

// Counts lines and not matches: a line adds one at most, however often the pattern occurs in it.
int GsCount(const std::vector<std::string>& lines, const std::string& pattern) {
    int n = 0;
    for (const std::string& line : lines)
        n += testregex::Match(line, pattern) ? 1 : 0;
    return n;
}

// Writes the signed ranges and the CMS of the first signature of a PDF beside it; false when
// there is none.
bool GsExtractSignature(const std::string& pdf) {
    const std::string d = pdfa_test::ReadFile(pdf);
    testregex::Groups g;
    // The four numbers are two pairs of offset and length. The gap between the two ranges holds
    // the CMS as hex digits between angle brackets.
    if (!testregex::Search(d, "/ByteRange\\s*\\[\\s*(\\d+)\\s+(\\d+)\\s+(\\d+)\\s+(\\d+)", &g))
        return false;
    const std::size_t a = std::stoul(g[1]), b = std::stoul(g[2]), c = std::stoul(g[3]), e = std::stoul(g[4]);
    // The gap must have room for both brackets, and the second range must end within the file. The
    // first check also keeps c - 1 in the loop below from running under the gap's start.
    if (a + b + 1 >= c || c + e > d.size())
        return false;
    // The two ranges joined are the bytes the signature covers, which openssl later takes as the
    // detached content.
    pdfa_test::WriteFile(pdf + ".ranges", d.substr(a, b) + d.substr(c, e));
    std::string der;
    // Skips the opening bracket and stops before the closing one. With /ByteRange [0 100 300 50]
    // the brackets are at 100 and 299, the pairs start at 101, 103 and so on to 297, and 198
    // digits give 99 bytes.
    for (std::size_t i = a + b + 1; i + 1 < c - 1; i += 2)
        der += static_cast<char>(std::stoi(d.substr(i, 2), nullptr, 16));
    // The length calculation below reads up to h[4], so five bytes must be there.
    if (der.size() < 5)
        return false;
    const unsigned char* h = reinterpret_cast<const unsigned char*>(der.data());
    // The hex string is padded with zeros to its reserved size, so the real size comes from the
    // DER header. 30 82 05 10 means 0x0510 = 1296 content bytes plus 4 header bytes, 1300 in all.
    // Any other second byte is read as 0x83 with three length bytes, so the CMS must be at least
    // 256 bytes long.
    const std::size_t n = h[1] == 0x82 ? ((h[2] << 8) | h[3]) + 4 : ((h[2] << 16) | (h[3] << 8) | h[4]) + 5;
    pdfa_test::WriteFile(pdf + ".cms", der.substr(0, n));
    return true;
}

// Removes the peer's CA from the certificate cache folder: an earlier test's chain stays out
// of the cache the next session reads.
void GsForgetChain() {
    // Call this after a peer has started, as the peer makes ca.der, and before GsOpen. Files are
    // compared by content, so their names do not matter.
    const std::string caDer = pdfa_test::ReadFile(GsPeerDir() + "/ca.der");
    // With an error code, a cache folder that does not exist yet gives an empty loop and not an
    // exception.
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator(svctest::g_testHome + "/.corvane/Caches/Certificates", ec))
        if (pdfa_test::ReadFile(entry.path().string()) == caDer)
            std::filesystem::remove(entry.path(), ec);
}

// A macro and not a function, because ASSERT returns only from the function it stands in, and here
// that must be the test itself. It expands to several statements, so it cannot be the unbraced
// body of an if.
#define GS_REQUIRE_PEER(peer)                                                                      \
    ASSERT_TRUE(CTestCertificates::Get().Ok());                                                    \
    ASSERT_NE((peer).Port(), 0)

// A SHA-256 digest of 32 bytes, as the 64 lowercase hex digits that end the sign and timestamp
// paths.
const std::string kHex64 = "[0-9a-f]{64}";

TEST(GlobalSignPeer, TwoSignaturesOneIdentityAndTheCaches) {
    p11test::CToken::Get(); // traces into the token's folder
    SIG::InstallSignatureHandler();
    CGsPeer peer;
    GS_REQUIRE_PEER(peer);
    // With the CA still in the cache the session might not ask for the chain, and the count of one
    // trustchain request below would fail.
    GsForgetChain();
    auto session = GsOpen(peer);
    ASSERT_TRUE(session->IsValid()) << GsSessionError(*session);
    const std::string data = "content signed through the service";
    // Both rounds use the same session and the same content, so whatever the second round requests
    // again shows up in the log counts.
    for (int round = 0; round < 2; ++round) {
        SIG::CHashPtr hash(SIG::CreateBSEHash("2.16.840.1.101.3.4.2.1"));
        hash->Update(data.data(), data.size());
        SIG::CSignatureParameters parameters;
        parameters.m_nType = 1;
        SIG::CSignaturePtr result = session->CreateSignature(nullptr, &parameters, hash.Get(), nullptr, nullptr);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->m_nCode, 0) << GsMessage(result->m_message) << " / " << GsSessionError(*session);
        const std::string cms = GsPeerDir() + "/cms" + std::to_string(round) + ".der";
        std::string bytes;
        // The result carries either finished bytes or a CMS tree that still has to be encoded. If
        // it has neither, bytes stays empty and the assertion after the branches stops the test.
        if (result->GetBytes() != nullptr) {
            bytes.assign(reinterpret_cast<const char*>(result->GetBytes()), static_cast<std::size_t>(result->m_nSize));
        } else if (result->m_pCMS) {
            SIG::CMessage message;
            ASSERT_TRUE(SIG::EncodeMessage(message, result->m_pCMS.Get()));
            bytes.assign(reinterpret_cast<const char*>(message.GetData()), static_cast<std::size_t>(message.GetLength()));
        }
        ASSERT_FALSE(bytes.empty());
        pdfa_test::WriteFile(cms, bytes);
        pdfa_test::WriteFile(GsPeerDir() + "/content.txt", data);
        // The content is given separately because the signature is detached, and -binary keeps
        // openssl from converting line ends. The chain must lead to the peer's CA; -purpose any
        // drops the check for an e-mail signing certificate.
        const std::string verified = svctest::Sh(
            "openssl cms -verify -binary -inform DER -in " + tooltest::Quoted(cms) + " -content " +
            tooltest::Quoted(GsPeerDir() + "/content.txt") + " -CAfile " +
            tooltest::Quoted(GsPeerDir() + "/ca.pem") + " -purpose any -out /dev/null");
        EXPECT_NE(verified.find("Verification successful"), std::string::npos) << verified;
        if (round == 0) {
            // The signature algorithm identifier carries NULL parameters.
            const std::string dump = svctest::Sh("openssl asn1parse -inform DER -in " + tooltest::Quoted(cms));
            EXPECT_TRUE(testregex::Search(dump, "sha256WithRSAEncryption\\s*\\n[^\\n]*NULL")) << dump;
        }
    }
    const std::vector<std::string> lines = peer.Lines();
    // Guards the access to lines[0].
    ASSERT_GE(lines.size(), 4u);
    // A dash stands where a request has no content type or no authorization. Login is the request
    // that has no bearer token yet.
    EXPECT_EQ(lines[0], "POST /gs/v2/login application/json;charset=utf-8 - 4");
    EXPECT_EQ(GsCount(lines, "POST /gs/v2/identity application/json;charset=utf-8 Bearer tok-cba-yek \\d+"), 1);
    EXPECT_EQ(GsCount(lines, "GET /gs/v2/trustchain - Bearer tok-cba-yek 0"), 1);
    EXPECT_EQ(GsCount(lines, "GET /gs/v2/identity/gs-id-1/sign/" + kHex64 + " - Bearer tok-cba-yek 0"), 2);
    // One login, one identity, one trustchain and two sign requests make 5. The second signature
    // therefore reused the token, the identity and the chain, and added only its own sign request.
    EXPECT_EQ(static_cast<int>(lines.size()), 5) << lines.size();
    EXPECT_EQ(pdfa_test::ReadFile(GsPeerDir() + "/identity.json"), kGsIdentity);

    // The CA certificate as <fingerprint>.cer, byte for byte.
    const std::string caDer = pdfa_test::ReadFile(GsPeerDir() + "/ca.der");
    // Both the name and the content must fit: 40 characters are a 20-byte fingerprint in hex, and
    // the bytes must equal the peer's ca.der.
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator(svctest::g_testHome + "/.corvane/Caches/Certificates"))
        if (entry.path().extension() == ".cer" && pdfa_test::ReadFile(entry.path().string()) == caDer &&
            entry.path().stem().string().size() == 40)
            found = true;
    EXPECT_TRUE(found);

    // The identity's OCSP response in the OCSP cache.
    const std::string pem = pdfa_test::ReadFile(GsPeerDir() + "/signer.pem");
    SIG::CDataValuePtr der = SIGSVR::GLOBALSIGN::DecodePem(pem.c_str(), "CERTIFICATE");
    ASSERT_TRUE(der);
    SIG::CCertificatePtr signer(new SIG::CEmbeddedCertificate(der.Get()));
    char key[SIG::kOCSPKeyBufferSize];
    // The key is derived from the responder's address and the certificate, so both must be the
    // ones the session used when it stored the response.
    ASSERT_TRUE(SIG::COCSPCache::MakeKey(key, sizeof key, "http://127.0.0.1:9/ocsp", signer.Get()));
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> entry(BSE::GetOCSPResponseCache().Get(key));
    ASSERT_TRUE(entry);
    std::string cached;
    unsigned char buffer[4096];
    // Reads until nothing is left, so a response larger than the 4096-byte buffer is still
    // compared whole.
    for (std::size_t got; (got = entry->Read(buffer, sizeof buffer)) > 0;)
        cached.append(reinterpret_cast<const char*>(buffer), got);
    EXPECT_EQ(cached, pdfa_test::ReadFile(GsPeerDir() + "/ocsp.der"));

    // No secret in traces or messages.
    const std::string trace = p11test::CToken::Get().Trace();
    // Shows first that the trace was captured at all; with an empty trace the search for secrets
    // would pass without proving anything. The third secret is the token the peer issued, which no
    // test passes in.
    EXPECT_NE(trace.find("Obtained signing certificate"), std::string::npos);
    for (const char* secret : {"key-abc", "very-secret-1", "tok-cba-yek"})
        EXPECT_EQ(trace.find(secret), std::string::npos) << secret;
}

TEST(GlobalSignPeer, PdfsignSignsAndTimeStamps) {
    CGsPeer peer;
    GS_REQUIRE_PEER(peer);
    const std::string provider = GsPeerDir() + "/provider.txt";
    pdfa_test::WriteFile(provider, peer.Url() + "\n");
    const std::string sample = std::string(PDFA_SHARED_DIR) +
                               "/corpus/samples/007-imagemagick-images/imagemagick-CCITTFaxDecode.pdf";
    const std::string tool = tooltest::Quoted(tooltest::ToolPath("pdfsign"));
    // The identity contains spaces and double quotes, so it is quoted to reach pdfsign as one
    // argument.
    const std::string props = " --provider-file " + tooltest::Quoted(provider) +
                              " --property api_key key-abc --property api_secret very-secret-1"
                              " --property Identity " + tooltest::Quoted(kGsIdentity) +
                              " --property SSLServerCertificate " +
                              tooltest::Quoted(CTestCertificates::Get().Path("ca.pem"));
    const std::string out = GsPeerDir() + "/signed.pdf";
    const std::string run = svctest::Sh(tool + " " + tooltest::Quoted(sample) + " " + tooltest::Quoted(out) +
                                        " --no-dss" + props);
    // Stops here on failure, since the checks that follow read the signed file.
    ASSERT_NE(run.find("result 1"), std::string::npos) << run;
    // Two independent tools check the result: pdfsig finds the signature in the PDF itself, and
    // openssl verifies the extracted CMS over the signed ranges and up to the peer's CA.
    const std::string sig = svctest::Sh("pdfsig " + tooltest::Quoted(out));
    EXPECT_NE(sig.find("Signature is Valid"), std::string::npos) << sig;
    ASSERT_TRUE(GsExtractSignature(out));
    const std::string verified = svctest::Sh(
        "openssl cms -verify -binary -inform DER -in " + tooltest::Quoted(out + ".cms") + " -content " +
        tooltest::Quoted(out + ".ranges") + " -CAfile " + tooltest::Quoted(GsPeerDir() + "/ca.pem") +
        " -purpose any -out /dev/null");
    EXPECT_NE(verified.find("Verification successful"), std::string::npos) << verified;

    const std::string stamped = GsPeerDir() + "/stamped.pdf";
    const std::string ts = svctest::Sh(tool + " " + tooltest::Quoted(sample) + " " + tooltest::Quoted(stamped) +
                                       " --timestamp --no-dss" + props);
    EXPECT_NE(ts.find("result 1"), std::string::npos) << ts;
    EXPECT_GE(GsCount(peer.Lines(), "GET /gs/v2/timestamp/" + kHex64 + " - Bearer tok-cba-yek 0"), 1);
    const std::string digest = pdfa_test::ReadFile(GsPeerDir() + "/digest.txt");
    // The digest is pasted into the middle of the command, so digest.txt must hold the hex digits
    // without a line end. -token_in says that token.der is a bare token and not a full time-stamp
    // response.
    const std::string verify = svctest::Sh(
        "cd " + tooltest::Quoted(GsPeerDir()) + " && openssl ts -verify -digest " + digest +
        " -in token.der -token_in -CAfile ca.pem -untrusted tsa.pem");
    EXPECT_NE(verify.find("Verification: OK"), std::string::npos) << verify;
}

TEST(GlobalSignPeer, ProblemReportsCharsetAndServerCertificate) {
    struct {
        std::vector<std::string> options;
        int code;
        const char* message;
    } const cases[] = {
        {{"--problem", "401"}, 10, "problem 401"},
        {{"--problem", "404"}, 9, "problem 404"},
        {{"--problem", "500"}, 7, "problem 500"},
        {{"--nocharset"}, 7, "Unable to parse response: Invalid charset in content type: application/json"},
    };
    // Each case gets its own peer, as the options are fixed at its start. Opening succeeds every
    // time; the problem comes back as the code and message of Test().
    for (const auto& c : cases) {
        CGsPeer peer(c.options);
        GS_REQUIRE_PEER(peer);
        auto session = GsOpen(peer);
        ASSERT_TRUE(session->IsValid()) << GsSessionError(*session);
        SIG::CSignaturePtr ping = session->Test(nullptr);
        EXPECT_EQ(ping->m_nCode, c.code) << c.message;
        EXPECT_EQ(GsMessage(ping->m_message), c.message);
    }
    CGsPeer peer;
    GS_REQUIRE_PEER(peer);
    // ca2.pem does not vouch for the peer's server certificate. The session must fail before any
    // request is sent, so the credentials never reach the peer and its log stays empty.
    auto wrong = GsOpen(peer, CTestCertificates::Get().Path("ca2.pem"));
    EXPECT_FALSE(wrong->IsValid());
    EXPECT_FALSE(wrong->GetProtocol());
    EXPECT_TRUE(peer.Lines().empty());
}

// A failed certificates request is not repeated by the store's later issuer lookups.
TEST(GlobalSignPeer, FailedChainRequestIsNotRepeated) {
    SIG::InstallSignatureHandler();
    CGsPeer peer({"--chainfail"});
    GS_REQUIRE_PEER(peer);
    // A chain left in the cache could make the request unnecessary, and the count would be 0 where
    // 1 is expected.
    GsForgetChain();
    auto session = GsOpen(peer);
    ASSERT_TRUE(session->IsValid()) << GsSessionError(*session);
    for (int round = 0; round < 2; ++round) {
        SIG::CHashPtr hash(SIG::CreateBSEHash("2.16.840.1.101.3.4.2.1"));
        hash->Update("y", 1);
        SIG::CSignatureParameters parameters;
        // The result is left unchecked, because this test is about the requests: one trustchain
        // request although it failed, and one sign request for each round.
        session->CreateSignature(nullptr, &parameters, hash.Get(), nullptr, nullptr);
    }
    const std::vector<std::string> lines = peer.Lines();
    EXPECT_EQ(GsCount(lines, "GET /gs/v2/trustchain .*"), 1);
    EXPECT_EQ(GsCount(lines, "GET /gs/v2/identity/gs-id-1/sign/.*"), 2);
}

TEST(GlobalSignPeer, UnsafeIdsNeverBecomePaths) {
    // Each id would alter the path if inserted as it is: two dots climb a level, a question mark
    // starts a query, %2F can decode to a slash and a number sign starts a fragment.
    for (const char* id : {"..", "a?b", "%2F", "a#b"}) {
        CGsPeer peer({"--id", id});
        GS_REQUIRE_PEER(peer);
        auto session = GsOpen(peer);
        ASSERT_TRUE(session->IsValid()) << GsSessionError(*session);
        SIG::CHashPtr hash(SIG::CreateBSEHash("2.16.840.1.101.3.4.2.1"));
        hash->Update("x", 1);
        SIG::CSignatureParameters parameters;
        SIG::CSignaturePtr result = session->CreateSignature(nullptr, &parameters, hash.Get(), nullptr, nullptr);
        EXPECT_NE(result->m_nCode, 0) << id;
        // Login, identity and trustchain requests may appear, since none of them contains the id.
        // A sign request would fail here. Calling rfind with position 0 tests only the start of
        // the line.
        for (const std::string& line : peer.Lines())
            EXPECT_TRUE(line.rfind("POST /gs/v2/login ", 0) == 0 || line.rfind("POST /gs/v2/identity ", 0) == 0 ||
                        line.rfind("GET /gs/v2/trustchain ", 0) == 0)
                << id << ": " << line;
    }
}

} // namespace
