// The time-stamp client against a local time-stamp authority ("openssl ts -reply" behind a
// python3 handler), checked with "openssl ts -verify" and "openssl ts -query -text".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "../session/test_session_util.h"
#include "revocation_test_util.h"
#include "signature/asn1/encoder.h"
#include "signature/asn1/hash.h"
#include "signature/asn1/message.h"
#include "signature/revocation/tsp.h"
#include "signature/revocation/validation.h"
#include "base/trace.h"
#include "streams/filecache.h"
#include "../../base/trace_capture.h"
#include "../../common/testregex.h"

namespace {

using revtest::Bytes;
using revtest::CTsaPeer;

class TimeStampClient : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CTsaPeer& peer = CTsaPeer::Get();
        if (peer.ok) {
            // The caches live under the home folder: keep them in the scratch folder.
            ::setenv("HOME", (peer.dir + "/home").c_str(), 1);
        }
    }
    void SetUp() override { ASSERT_TRUE(CTsaPeer::Get().ok) << "no local time-stamp authority"; }

    const CTsaPeer& Peer() const { return CTsaPeer::Get(); }

    // A SHA-256 hash of the data.
    static SIG::CHashPtr HashOf(const std::string& data) {
        SIG::CHashPtr hash(SIG::CreateBSEHash("2.16.840.1.101.3.4.2.1"));
        hash->Update(data.data(), data.size());
        return hash;
    }

    static Bytes Encode(SIG::CDataValue* value) {
        SIG::CMessage message;
        if (!SIG::EncodeMessage(message, value))
            return Bytes();
        return Bytes(message.GetData(), message.GetData() + message.GetLength());
    }

    std::string CacheFile(const std::string& key) const {
        return BSE::GetTimeStampCache().GetFolder() + "/" + key;
    }
    int Requests() const { return static_cast<int>(testregex::All(Peer().Log(), "POST ").size()); }
};

TEST_F(TimeStampClient, TokenForFileDigestVerifiesWithOpenssl) {
    const std::string data = "the signed bytes of a document\n";
    revtest::WriteBytes(Peer().Path("data.txt"), reinterpret_cast<const unsigned char*>(data.data()), data.size());
    SIG::CTSPCache cache;
    SIG::CDataValuePtr response =
        cache.GetTimeStamp(HashOf(data), Peer().Url("ok").c_str(), nullptr, nullptr, nullptr);
    ASSERT_FALSE(response.IsNull());
    const Bytes der = Encode(response);
    revtest::WriteBytes(Peer().Path("resp-ok.der"), der.data(), der.size());
    const std::string verify = revtest::Run("cd '" + Peer().dir +
                                            "' && openssl ts -verify -data data.txt -in resp-ok.der -CAfile tsaroot.pem");
    EXPECT_NE(verify.find("Verification: OK"), std::string::npos) << verify;

    // The query: certificate requested and an 8-octet nonce.
    const std::string query = revtest::Run("cd '" + Peer().dir + "' && openssl ts -query -in query.der -text");
    EXPECT_NE(query.find("Certificate required: yes"), std::string::npos) << query;
    EXPECT_TRUE(testregex::Search(query, "Nonce: 0x-?[0-9A-F]{13,16}\n")) << query;
    const std::string raw = revtest::ReadText(Peer().Path("query.der"));
    // After the 32-byte digest: an INTEGER of 8 content octets, then certReq TRUE.
    EXPECT_EQ(raw.substr(raw.size() - 13, 2), std::string("\x02\x08", 2));
    EXPECT_EQ(raw.substr(raw.size() - 3), std::string("\x01\x01\xff", 3));

    // The TSTInfo readers.
    SIG::CDataValuePtr info = SIG::GetTSTInfo(response->GetAt(1));
    ASSERT_FALSE(info.IsNull());
    BSE::CDate genTime;
    EXPECT_TRUE(SIG::GetTSTInfoGenTime(info, genTime));
    EXPECT_FALSE(SIG::GetTSTInfoMessageImprint(info).IsNull());
    EXPECT_EQ(SIG::GetTSTInfoNonce(info)->GetSize(), 8u);
}

TEST_F(TimeStampClient, NoncesDifferBetweenRequests) {
    SIG::CTSPRequest a(nullptr), b(nullptr);
    ASSERT_TRUE(a.IsComplete());
    EXPECT_NE(std::string(reinterpret_cast<const char*>(a.GetNonce()), 8),
              std::string(reinterpret_cast<const char*>(b.GetNonce()), 8));
}

TEST_F(TimeStampClient, NonceIsMinimalInteger) {
    struct Case {
        unsigned char in0, in1, out0;
    } cases[] = {{0x00, 0x35, 0x01}, {0xFF, 0x80, 0x01}, {0x00, 0x80, 0x00}, {0xFF, 0x35, 0xFF}, {0x42, 0x00, 0x42}};
    for (const Case& c : cases) {
        unsigned char nonce[8] = {c.in0, c.in1, 1, 2, 3, 4, 5, 6};
        SIG::CTSPRequest::MakeMinimalNonce(nonce);
        EXPECT_EQ(nonce[0], c.out0) << int(c.in0) << " " << int(c.in1);
        EXPECT_EQ(nonce[1], c.in1);
    }
}

// Answers that give no token: refused statuses, a closed connection, a closed port, an
// endless body, and tokens for another digest or another nonce.
TEST_F(TimeStampClient, RefusedAnswersGiveNone) {
    const std::string closedPort = "http://127.0.0.1:1/ts";
    const std::string urls[] = {Peer().Url("status1"),     Peer().Url("status2"), Peer().Url("close"),
                                Peer().Url("othernonce"),  Peer().Url("otherdigest"), Peer().Url("endless"),
                                closedPort};
    for (const std::string& url : urls) {
        SIG::CTSPCache cache;
        SIG::CDataValuePtr response = cache.GetTimeStamp(HashOf("x"), url.c_str(), nullptr, nullptr, nullptr);
        EXPECT_TRUE(response.IsNull()) << url;
    }
    // Nothing refused was stored.
    EXPECT_TRUE(revtest::ReadText(CacheFile("http___127.0.0.1_" + std::to_string(Peer().port) + "_othernonce.der")).empty());
}

// A peer that reads the query and never answers: the exchange ends at the time-out setting.
TEST_F(TimeStampClient, SilentPeerEndsAtTheTimeOut) {
    EXPECT_EQ(SIG::GetRevocationTimeout(SIG::ERevocationClient::TimeStamp), SIG::kTSPTimeoutSeconds);
    SIG::SetRevocationTimeout(SIG::ERevocationClient::TimeStamp, 1);
    const auto start = std::chrono::steady_clock::now();
    SIG::CTSPCache cache;
    const bool none = cache.GetTimeStamp(HashOf("s"), Peer().Url("silent").c_str(), nullptr, nullptr, nullptr).IsNull();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    SIG::SetRevocationTimeout(SIG::ERevocationClient::TimeStamp, 0);
    EXPECT_TRUE(none);
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 3.5);
    EXPECT_EQ(SIG::GetRevocationTimeout(SIG::ERevocationClient::TimeStamp), SIG::kTSPTimeoutSeconds);
}

// The session's time-stamp creation: through the session's proxy, with the TSA credentials,
// a size first and then the token for a digest.
TEST_F(TimeStampClient, SessionTimeStampThroughTheProxy) {
    SIG::InstallValidationInformation();
    BSE::CObjectPtr<SIG::CSessionProperties> properties(new SIG::CSessionProperties());
    const std::string proxy = "http://puser:psecret@127.0.0.1:" + std::to_string(Peer().port);
    const std::u16string proxy16(proxy.begin(), proxy.end());
    properties->SetText(u"Proxy", proxy16.c_str());
    SIG::CSessionPtr session(new sessiontest::CSoftwareSession(properties));
    EXPECT_FALSE(session->CreateTimeStamp(nullptr, nullptr, nullptr, nullptr, nullptr));
    SIG::CSignatureParameters parameters;
    parameters.m_nType = SIG::CSignatureParameters::eTypeDocumentTimeStamp;
    SIG::CSignaturePtr missing = session->CreateTimeStamp(nullptr, &parameters, nullptr, nullptr, nullptr);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->m_nCode, 5);

    // The target's port is closed: only the proxy (the peer itself) can answer.
    parameters.m_tsaURL = "http://127.0.0.1:1/viaproxy";
    parameters.m_tsaCredentials = "tuser:tsecret";
    pdfa_test::CTraceCapture capture;
    SIG::CSignaturePtr size = session->CreateTimeStamp(nullptr, &parameters, nullptr, nullptr, nullptr);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->m_nCode, 0);
    EXPECT_GT(size->m_nSize, 1000u);
    const std::string data = "document bytes\n";
    revtest::WriteBytes(Peer().Path("doc.txt"), reinterpret_cast<const unsigned char*>(data.data()), data.size());
    SIG::CSignaturePtr stamp = session->CreateTimeStamp(size, &parameters, HashOf(data), nullptr, nullptr);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp.Get(), size.Get());
    EXPECT_EQ(stamp->m_nCode, 0);
    ASSERT_NE(stamp->GetBytes(), nullptr);
    EXPECT_LE(stamp->m_nSize, size->m_nSize);
    revtest::WriteBytes(Peer().Path("token.der"), stamp->GetBytes(), static_cast<std::size_t>(stamp->m_nSize));
    const std::string verify = revtest::Run("cd '" + Peer().dir +
                                            "' && openssl ts -verify -data doc.txt -in token.der -token_in -CAfile tsaroot.pem");
    EXPECT_NE(verify.find("Verification: OK"), std::string::npos) << verify;
    EXPECT_NE(Peer().Log().find("POST http://127.0.0.1:1/viaproxy auth=Basic dHVzZXI6dHNlY3JldA== "
                                "proxy=Basic cHVzZXI6cHNlY3JldA=="),
              std::string::npos)
        << Peer().Log();
    const std::string trace = capture.Text();
    for (const char* secret : {"psecret", "tsecret", "cHVzZXI6cHNlY3JldA", "dHVzZXI6dHNlY3JldA"})
        EXPECT_EQ(trace.find(secret), std::string::npos) << secret;
}

TEST_F(TimeStampClient, ServerErrorStatusWithGrantedTokenIsAccepted) {
    SIG::CTSPCache cache;
    EXPECT_FALSE(cache.GetTimeStamp(HashOf("y"), Peer().Url("error500").c_str(), nullptr, nullptr, nullptr).IsNull());
}

TEST_F(TimeStampClient, CacheEntryServesSizeEstimates) {
    const std::string url = Peer().Url("ok");
    SIG::CTSPCache cache;
    ASSERT_FALSE(cache.GetTimeStamp(HashOf("z"), url.c_str(), nullptr, nullptr, nullptr).IsNull());
    const std::string entry = revtest::ReadText(CacheFile("http___127.0.0.1_" + std::to_string(Peer().port) + "_ok.der"));
    ASSERT_GT(entry.size(), 35u);
    // 15-byte stamp, the SHA-1 of the data, then the data.
    EXPECT_TRUE(testregex::Match(entry.substr(0, 15), "[0-9]{14}Z"));
    const std::string path = CacheFile("http___127.0.0.1_" + std::to_string(Peer().port) + "_ok.der");
    const std::string sha = revtest::Run("tail -c +36 '" + path + "' | sha1sum | cut -c1-40");
    const std::string stored = revtest::Run("head -c 35 '" + path + "' | tail -c 20 | od -An -tx1 | tr -d ' \n'");
    EXPECT_EQ(sha.substr(0, 40), stored);

    // A size estimate asks nobody; a request with a digest always goes out.
    const int before = Requests();
    EXPECT_FALSE(cache.GetTimeStamp(nullptr, url.c_str(), nullptr, nullptr, nullptr).IsNull());
    EXPECT_EQ(Requests(), before);
    EXPECT_FALSE(cache.GetTimeStamp(HashOf("w"), url.c_str(), nullptr, nullptr, nullptr).IsNull());
    EXPECT_EQ(Requests(), before + 1);
}

TEST_F(TimeStampClient, CredentialsGoOnlyAsBasicFieldAndNeverIntoKeys) {
    SIG::CTSPCache cache;
    ASSERT_FALSE(cache.GetTimeStamp(HashOf("c"), Peer().Url("cred").c_str(), "user:secret", nullptr, nullptr).IsNull());
    EXPECT_NE(Peer().Log().find("POST /cred auth=Basic dXNlcjpzZWNyZXQ="), std::string::npos) << Peer().Log();

    // A URL with user information is used but never cached.
    const std::string withUser = "http://u:pw@127.0.0.1:" + std::to_string(Peer().port) + "/inline";
    ASSERT_FALSE(cache.GetTimeStamp(HashOf("d"), withUser.c_str(), nullptr, nullptr, nullptr).IsNull());
    const std::string listing = revtest::Run("ls '" + BSE::GetTimeStampCache().GetFolder() + "'");
    EXPECT_EQ(listing.find("inline"), std::string::npos) << listing;
}

TEST_F(TimeStampClient, CredentialsNeverReachTheTrace) {
    const std::string trace = Peer().Path("trace.csv");
    ::setenv("PDF_TRACE_OUTPUT", trace.c_str(), 1);
    BSE::CTracer::Reconfigure();
    SIG::CTSPCache cache;
    // A refused answer, a closed port and a proxy that is not there: every failure line is written.
    cache.GetTimeStamp(HashOf("t"), Peer().Url("status2").c_str(), "tsauser:tsasecret", nullptr, nullptr);
    cache.GetTimeStamp(HashOf("t"), "http://tsauser:inline-secret@127.0.0.1:1/ts", "tsauser:tsasecret", nullptr, nullptr);
    cache.GetTimeStamp(HashOf("t"), Peer().Url("ok").c_str(), "tsauser:tsasecret", "127.0.0.1:1",
                       "proxyuser:proxysecret");
    ::unsetenv("PDF_TRACE_OUTPUT");
    BSE::CTracer::Reconfigure();
    const std::string text = revtest::ReadText(trace);
    EXPECT_NE(text.find("Failed to send request to http://127.0.0.1:1/ts."), std::string::npos) << text;
    for (const char* secret : {"tsasecret", "inline-secret", "proxysecret", "dHNhdXNlcjp0c2FzZWNyZXQ"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

TEST(TimeStampCacheRule, OnlySizesBeyondOneFortiethAreRewritten) {
    struct Case {
        std::uint64_t cached, fresh;
        bool replace;
    } cases[] = {{4000, 4100, false}, {4000, 4101, true}, {4000, 3900, false}, {4000, 3899, true},
                 {0, 10, true},       {4000, 4000, false}};
    for (const Case& c : cases)
        EXPECT_EQ(SIG::ShouldReplaceCachedResponse(c.cached, c.fresh), c.replace) << c.cached << " " << c.fresh;
}

TEST_F(TimeStampClient, CacheKeys) {
    BSE::CBasicString<char> key;
    EXPECT_TRUE(SIG::MakeRevocationCacheKey("a.b/ts", ".der", SIG::kCacheKeyBufferSize, key));
    EXPECT_STREQ(key.GetData(), "a.b_ts.der");
    EXPECT_FALSE(SIG::MakeRevocationCacheKey("http://user:pw@tsa.example/", ".der", SIG::kCacheKeyBufferSize, key));
    const std::string longUrl = "http://tsa.example/" + std::string(1100, 'a');
    EXPECT_FALSE(SIG::MakeRevocationCacheKey(longUrl.c_str(), ".der", SIG::kCacheKeyBufferSize, key));
    EXPECT_FALSE(SIG::MakeRevocationCacheKey("", ".der", SIG::kCacheKeyBufferSize, key));
}

} // namespace
