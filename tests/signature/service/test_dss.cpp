// The OASIS DSS protocols without network: PAdES and Swisscom All-in requests against golden
// files (compared after canonicalisation), the result mapping tables, response reading, the
// PAdES server side both ways, the factory and hostile XML.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "base/text.h"
#include "signature/asn1/values.h"
#include "signature/service/dss.h"
#include "signature/service/servicehosts.h"
#include "signature/service/session.h"
#include "signature/session/properties.h"
#include "streams/memorystream.h"

#include "service_test_util.h"
#include "xml_test_util.h"

namespace {

using Text16 = BSE::CBasicString<unsigned short>;

// 32 bytes 0x00..0x1F as the received digest of a SHA-256 hash (or another OID).
BSE::CObjectPtr<SIG::CHash> DssHash(const char* szOid = "2.16.840.1.101.3.4.2.1") {
    // The value is 32 bytes whatever the OID. The golden request with SHA-512 and the refused one
    // with SHA-1 use the same bytes, so those tests do not depend on a matching length.
    unsigned char digest[32];
    for (int i = 0; i < 32; ++i)
        digest[i] = static_cast<unsigned char>(i);
    SIG::CDataValuePtr pValue(new SIG::COctetStringValue(digest, sizeof digest));
    return BSE::CObjectPtr<SIG::CHash>(new SIGSVR::CHash(szOid, pValue.Get()));
}

// Expected URIs are put together from the host constants in servicehosts.h, so they follow the
// code under test if a host changes there.
std::string Host(const char* szHost, const char* szPath) {
    return std::string(szHost) + szPath;
}

// Works for any protocol class with SerializeRequest. With expectOk false the call has to fail,
// and the caller then reads the reason from GetErrorMessage. The protocol's message is printed
// just when the outcome is not the expected one.
template <class P>
std::string Write(P& protocol, const SIGSVR::CRequest& request, SIG::CSessionProperties* pCall = nullptr,
                  bool expectOk = true) {
    BSE::CObjectPtr<BSE::CMemoryStream> pBody(new BSE::CMemoryStream(0, 8192));
    BSE::CHttpRequest http;
    EXPECT_EQ(protocol.SerializeRequest(http, request, pCall, pBody.Get()), expectOk)
        << xmltest::Utf8(protocol.GetErrorMessage());
    return xmltest::Body(pBody.Get());
}

// Canonicalising both sides makes layout differences irrelevant. The size check comes first so
// that an unreadable golden file is reported as such. Its ASSERT leaves this helper but not the
// calling test, so the remaining comparisons still run.
void ExpectGolden(const std::string& name, const std::string& xml) {
    const std::string golden =
        pdfa_test::ReadFile(std::string(PDFA_TEST_SOURCE_DIR) + "/golden/" + name + ".xml");
    ASSERT_FALSE(golden.empty()) << name;
    EXPECT_EQ(xmltest::Canonical(xml), xmltest::Canonical(golden)) << name << ":\n" << xml;
}

// The signature type defaults to 1, the one signing type the PAdES protocol accepts. The ping
// requests pass 0.
SIGSVR::CRequest SignRequest(std::int32_t type, std::int32_t signatureType = 1) {
    SIGSVR::CRequest request;
    request.m_requestType = type;
    request.m_signatureType = signatureType;
    return request;
}

BSE::CObjectPtr<SIGSVR::CProtocolDSSPades> Pades(std::uint32_t variant = 0) {
    return BSE::CObjectPtr<SIGSVR::CProtocolDSSPades>(new SIGSVR::CProtocolDSSPades(variant));
}

const std::string kPadesMinor = Host(SIGSVR::kDssOwnProfileHost, "/dss/profile/pades#resultminor:");
const std::string kSwisscomNs = Host(SIGSVR::kSwisscomHost, "/1.0/schema");

// An empty major, minor or message leaves its element out altogether, so a table row can tell a
// missing element from one with text. The extra XML is placed after Result, where optional outputs
// and signature objects belong.
std::string Response(const std::string& root, const std::string& major, const std::string& minor,
                     const std::string& message, const std::string& extra = "") {
    std::string r = "<" + root + " xmlns='urn:oasis:names:tc:dss:1.0:core:schema' RequestID='r-1'><Result>";
    if (!major.empty())
        r += "<ResultMajor>" + major + "</ResultMajor>";
    if (!minor.empty())
        r += "<ResultMinor>" + minor + "</ResultMinor>";
    if (!message.empty())
        r += "<ResultMessage>" + message + "</ResultMessage>";
    return r + "</Result>" + extra + "</" + root + ">";
}

// One row of a result table: what the service sends, then whether parsing succeeds, the code it
// maps to and the message left in the response.
struct SMapCase {
    std::string major;
    std::string minor;
    std::string message;
    bool ok;
    int code;
    std::string expected;
};

template <class P> void ExpectMapping(P& protocol, const std::vector<SMapCase>& cases) {
    for (const SMapCase& c : cases) {
        SIGSVR::CResponse response;
        // 77 and "before" are marks that no service sends. A row that expects "before" shows that
        // the mapping left the message alone, and one that expects 77 shows that no code was
        // assigned.
        response.m_resultCode = 77;
        response.m_message = Text16("before");
        auto pBody = xmltest::Stream(Response("SignResponse", c.major, c.minor, c.message));
        const bool ok = protocol.ParseResponse(pBody.Get(), "application/xml", 200, nullptr, response);
        EXPECT_EQ(ok, c.ok) << c.major << " " << c.minor;
        EXPECT_EQ(response.m_resultCode, c.code) << c.major << " " << c.minor;
        EXPECT_EQ(xmltest::Utf8(response.m_message.GetData()), c.expected) << c.major << " " << c.minor;
    }
}

const std::string kMajor = "urn:oasis:names:tc:dss:1.0:resultmajor:";
const std::string kMinor = "urn:oasis:names:tc:dss:1.0:resultminor:";

} // namespace

TEST(DssPades, RequestsEqualGoldenFiles) {
    auto p = Pades();
    // The ping passes signature type 0 because it asks for no signature.
    SIGSVR::CRequest ping = SignRequest(SIGSVR::eRequestPing, 0);
    ping.m_requestId = Text16("ping-1");
    ExpectGolden("dss-ping", Write(*p, ping));

    SIGSVR::CRequest info = SignRequest(SIGSVR::eRequestInformational);
    info.m_identity = Text16("Service RSA");
    ExpectGolden("dss-informational", Write(*p, info));

    SIGSVR::CRequest sign = SignRequest(SIGSVR::eRequestSignatureCreation);
    sign.m_requestId = Text16("req-7");
    // The identity holds a letter that takes two bytes in UTF-8 and the characters <, & and >, so
    // the golden file covers both the text conversion and the XML escaping.
    sign.m_identity = Text16("Jos\xC3\xA9 <A&B>");
    sign.m_addTimeStamp = true;
    sign.m_revocationInfo = 1;
    sign.m_hash = DssHash();
    ExpectGolden("dss-sign", Write(*p, sign));
}

TEST(DssPades, RequestOptionsAndSupport) {
    auto p = Pades();
    // A minimal signing request has OptionalInputs with SignatureType alone.
    const std::string minimal = Write(*p, SignRequest(SIGSVR::eRequestSignatureCreation));
    // This is a search in the raw text, not a canonical comparison. Line breaks and indentation
    // count, so a change to the writer's layout fails here while the golden files still match.
    EXPECT_NE(minimal.find("<OptionalInputs>\n    <SignatureType>urn:ietf:rfc:2315</SignatureType>\n  "
                           "</OptionalInputs>"),
              std::string::npos)
        << minimal;
    // The flags are bits. Value 2 alone asks for one kind and names it in Type; 3 asks for both,
    // and then the attribute is left out instead of listing two types.
    struct SCase {
        int flags;
        const char* expected;
    } cases[] = {{2, "<pades:AddRevocationInformation Type=\"urn:ietf:rfc:3280\"/>"},
                 {3, "<pades:AddRevocationInformation/>"}};
    for (const SCase& c : cases) {
        SIGSVR::CRequest request = SignRequest(SIGSVR::eRequestSignatureCreation);
        request.m_revocationInfo = c.flags;
        EXPECT_NE(Write(*p, request).find(c.expected), std::string::npos) << c.flags;
    }
    EXPECT_TRUE(p->IsRequestTypeSupported(SIGSVR::eRequestSignatureCreation, 1));
    // Type 5 is refused here although the Swisscom protocol accepts it, so callers have to ask the
    // protocol and cannot assume a type.
    EXPECT_FALSE(p->IsRequestTypeSupported(SIGSVR::eRequestSignatureCreation, 5));
    EXPECT_TRUE(p->IsRequestTypeSupported(SIGSVR::eRequestInformational, 0));
    EXPECT_TRUE(p->IsRequestTypeSupported(SIGSVR::eRequestPing, 0));
    EXPECT_FALSE(p->IsRequestTypeSupported(SIGSVR::eRequestLogin, 0));
    EXPECT_STREQ(p->GetRequestContentType(), "application/xml");
    // The argument does not change the answer in this protocol: an unrelated string still gives
    // text/xml.
    EXPECT_STREQ(p->GetResponseContentType("anything"), "text/xml");
    // Zero means that this protocol has no estimate of its own; compare the fixed figures of the
    // Swisscom protocol.
    EXPECT_EQ(p->EstimateSignatureSize(SignRequest(1)), 0u);
    // Variant 1 names the DSS service's host; other variants have no profile at all.
    EXPECT_NE(Write(*Pades(1), SignRequest(1)).find(Host(SIGSVR::kDssServiceProfileHost, "/dss/profile/pades/1.0")),
              std::string::npos);
    EXPECT_TRUE(Pades(2)->GetProfileUri().IsEmpty());
}

TEST(DssPades, ResultMappingTable) {
    auto p = Pades();
    // Major and minor choose the code, and the service's own text normally becomes the message.
    // Without text the result depends on the code: 9 clears the message, 4 and 8 put "signing
    // certificate", 7 builds a prefix plus the minor, and -2 and 3 keep the earlier message.
    // Success ignores the text. Minors are compared as whole strings, so their spelling and prefix
    // must stay exactly as they are: KeyLookupFailed under the core prefix gives 3, but
    // CertificateLookupFailed under the profile's prefix falls through to 7.
    const std::vector<SMapCase> cases = {
        {Host(SIGSVR::kDssOwnProfileHost, "/dss/profile/informational#resultmajor:SizeOnly"), "", "m", true, 0, "before"},
        {kMajor + "RequesterError", kPadesMinor + "IdentityUnknown", "", true, 9, ""},
        {kMajor + "RequesterError", kPadesMinor + "IdentityUnknown", "who?", true, 9, "who?"},
        {kMajor + "RequesterError", kPadesMinor + "PermissionDenied", "no", true, 10, "no"},
        {kMajor + "InsufficientInformation", kPadesMinor + "TspNotAvailable", "tsa", true, 5, "tsa"},
        {kMajor + "Success", "x", "ignored", true, 0, "before"},
        {kMajor + "RequesterError", kMinor + "NotSupported", "", true, -2, "before"},
        {kMajor + "RequesterError", kMinor + "NotSupported", "why", true, -2, "why"},
        {kMajor + "RequesterError", "other", "", true, 7, "Requester error: other"},
        {kMajor + "RequesterError", "other", "text", true, 7, "text"},
        {kMajor + "ResponderError", kMinor + "invalid:KeyLookupFailed", "", true, 3, "before"},
        {kMajor + "ResponderError", kPadesMinor + "invalid:CertificateLookupFailed", "", true, 7,
         "Responder error: " + kPadesMinor + "invalid:CertificateLookupFailed"},
        {kMajor + "InsufficientInformation", kMinor + "OcspNotAvailiable", "", true, 4, "signing certificate"},
        {kMajor + "InsufficientInformation", kMinor + "OcspNotAvailiable", "ocsp down", true, 4, "ocsp down"},
        {kMajor + "InsufficientInformation", kMinor + "CrlNotAvailiable", "", true, 8, "signing certificate"},
        {kMajor + "InsufficientInformation", "", "", true, 7, "Insufficient information: "},
        {kMajor + "Bogus", "m", "service text", false, 77, "service text"},
    };
    ExpectMapping(*p, cases);
    // Reads the error left by the last row of the table, so the row with the unknown major has to
    // stay last. That row also shows that the service's text is taken over even though parsing
    // fails.
    EXPECT_EQ(xmltest::Utf8(p->GetErrorMessage()), "Unknown major result: " + kMajor + "Bogus");
}

TEST(DssPades, ReadingResponses) {
    auto p = Pades();
    // The namespace in which SignatureSize counts. The second row puts the same element in the
    // core namespace; it is ignored without an error and the size stays 0.
    const std::string info = Host(SIGSVR::kDssOwnProfileHost, "/dss/profile/informational/1.0");
    const std::string success = kMajor + "Success";
    // A failing row uses body, contentType and error; a passing row uses size, signature and type
    // in place of error. The values after the error in failing rows are not compared.
    struct SCase {
        std::string body;
        const char* contentType;
        bool ok;
        std::string error;
        int size;
        std::string signature;
        // In the passing rows the root element decides the type: 1 for SignResponse, 0 for a plain
        // Response and 3 for PingResponse.
        int type;
    } cases[] = {
        {Response("SignResponse", success, "", "",
                  "<OptionalOutputs><i:SignatureSize xmlns:i='" + info + "'>12345</i:SignatureSize></OptionalOutputs>"),
         "text/xml; charset=utf-8", true, "", 12345, "", 1},
        {Response("SignResponse", success, "", "", "<OptionalOutputs><SignatureSize>12345</SignatureSize></OptionalOutputs>"),
         "application/xml", true, "", 0, "", 1},
        {Response("SignResponse", success, "", "", "<SignatureObject>\n <Base64Signature>QUJD\nREVG</Base64Signature>\n</SignatureObject>"),
         "application/xml", true, "", 0, "ABCDEF", 1},
        {Response("SignResponse", success, "", "",
                  "<SignatureObject><Timestamp><RFC3161TimeStampToken>eHl6</RFC3161TimeStampToken></Timestamp></SignatureObject>"),
         "application/xml", true, "", 0, "xyz", 1},
        {Response("SignResponse", success, "", "", "<SignatureObject><Timestamp/></SignatureObject>"), "application/xml",
         false, "Invalid format, expected <RFC3161TimeStampToken>.", 0, "", 1},
        {Response("SignResponse", success, "", "", "<SignatureObject><Other/></SignatureObject>"), "application/xml",
         false, "Invalid format, expected <Base64Signature> or <Timestamp>.", 0, "", 1},
        {Response("Response", success, "", ""), "application/xml", true, "", 0, "", 0},
        {"<mon:PingResponse xmlns:mon='" + Host(SIGSVR::kDssOwnProfileHost, "/dss/profile/monitoring/1.0") +
             "' xmlns='urn:oasis:names:tc:dss:1.0:core:schema' RequestID='r-1'><Result><ResultMajor>" + success +
             "</ResultMajor></Result></mon:PingResponse>",
         "application/xml", true, "", 0, "", 3},
        {"<SignResponse xmlns='urn:oasis:names:tc:dss:1.0:core:schema'/>", "application/xml", false,
         "Invalid format, expected <Result>.", 0, "", 1},
        {"<x:Other xmlns:x='urn:x'/>", "application/xml", false, "Unkown response type <urn:x:Other>.", 0, "", 0},
        {"{}", "application/xml", false, "Unkown response type <:>.", 0, "", 0},
        {Response("SignResponse", success, "", ""), "application/json", false, "Invalid content type: application/json",
         0, "", 0},
        {Response("SignResponse", success, "", ""), nullptr, false, "Invalid content type: ", 0, "", 0},
    };
    // One protocol object reads all bodies in turn, so the rows that pass after a failing one also
    // show that an earlier error does not carry over.
    for (const SCase& c : cases) {
        SIGSVR::CResponse response;
        auto pBody = xmltest::Stream(c.body);
        const bool ok = p->ParseResponse(pBody.Get(), c.contentType, 200, nullptr, response);
        EXPECT_EQ(ok, c.ok) << c.body;
        if (!c.ok) {
            // The row with "{}" yields no root element, so namespace and name are both empty and
            // the message ends in "<:>". The hostile documents further down are recognised by the
            // same text.
            EXPECT_EQ(xmltest::Utf8(p->GetErrorMessage()), c.error) << c.body;
            continue;
        }
        EXPECT_EQ(response.m_signatureSize, c.size) << c.body;
        // Compared as raw bytes with an explicit length. The row with a line break inside its
        // base64 text must still give ABCDEF, so white space there is skipped.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(response.m_signature.GetData()),
                              static_cast<std::size_t>(response.m_signature.GetCount())),
                  c.signature)
            << c.body;
        EXPECT_EQ(response.m_requestType, c.type) << c.body;
        // Every passing body carries RequestID r-1, whichever root element it has.
        EXPECT_EQ(xmltest::Utf8(response.m_requestId.GetData()), "r-1") << c.body;
    }
}

TEST(DssPades, HostileXmlIsRefusedQuickly) {
    // A local HTTP server would log any fetch; the external entity names it.
    pdfa_test::CServerProcess server;
    // Inside the test HOME, so it is removed with that folder at exit. The server creates it on
    // the first request it gets.
    const std::string log = svctest::g_testHome + "/xxe.log";
    // The server binds to port 0 and so gets a free port from the system, which it prints at once;
    // flush matters because the parent waits to read that line.
    server.Start({pdfa_test::Python(), "-c",
                  "import http.server,sys\n"
                  "class H(http.server.BaseHTTPRequestHandler):\n"
                  "  def do_GET(self):\n"
                  "    open(sys.argv[1],'a').write(self.path+'\\n'); self.send_response(200); self.end_headers()\n"
                  "s=http.server.HTTPServer(('127.0.0.1',0),H)\n"
                  "print('port %d'%s.server_address[1],flush=True)\n"
                  "s.serve_forever()\n",
                  log});
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/entity";
    // The start of a document with nested entities; the first one holds plain text and the loop
    // adds nine more.
    std::string bomb = "<!DOCTYPE r [<!ENTITY a 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'>";
    // Each new entity refers ten times to the one before: b holds 10 copies of a, c holds 100, and
    // j, the ninth step, holds 10 to the power of 9. Expanding the single &j; would need a billion
    // copies of the first string.
    for (int i = 1; i < 10; ++i)
        bomb += "<!ENTITY " + std::string(1, char('a' + i)) + " '" +
                [&] {
                    std::string s;
                    for (int k = 0; k < 10; ++k)
                        s += "&" + std::string(1, char('a' + i - 1)) + ";";
                    return s;
                }() +
                "'>";
    bomb += "]>" + Response("SignResponse", kMajor + "Success", "", "&j;");
    // A hundred thousand start tags that are never closed. A reader that recursed once per level
    // could run out of stack here.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<SignResponse xmlns='urn:oasis:names:tc:dss:1.0:core:schema'>";
    // The four bodies are an external entity that is used in the message, an external DTD without
    // any entity, the nested entities and the deep nesting. The first two would reach the server
    // if anything were fetched.
    const std::string cases[] = {
        "<!DOCTYPE r [<!ENTITY x SYSTEM '" + url + "'>]>" + Response("SignResponse", kMajor + "Success", "", "&x;"),
        "<!DOCTYPE r SYSTEM '" + url + "'>" + Response("SignResponse", kMajor + "Success", "", ""),
        bomb,
        deep,
    };
    auto p = Pades();
    for (const std::string& body : cases) {
        // The clock starts before the stream is built, so the limit covers the complete handling
        // of a body.
        const auto start = std::chrono::steady_clock::now();
        SIGSVR::CResponse response;
        auto pBody = xmltest::Stream(body);
        const bool ok = p->ParseResponse(pBody.Get(), "text/xml", 200, nullptr, response);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Shows just the first 60 characters on failure, because the deep document is several
        // megabytes long.
        EXPECT_LT(seconds, 2.0) << body.substr(0, 60);
        EXPECT_FALSE(ok) << body.substr(0, 60);
        // The same text as for input that is not XML: the document is refused as a whole, so no
        // root element is seen and no part of it is interpreted.
        EXPECT_EQ(xmltest::Utf8(p->GetErrorMessage()), "Unkown response type <:>.");
    }
    // Checked after all bodies, so one empty log covers the four of them. The server object lives
    // until the end of the test and could have answered up to this point.
    EXPECT_EQ(pdfa_test::ReadFile(log), "");
}

TEST(DssPades, ServerSideReadsWhatTheClientWrites) {
    auto p = Pades();
    SIGSVR::CRequest sign = SignRequest(SIGSVR::eRequestSignatureCreation);
    sign.m_requestId = Text16("id-9");
    sign.m_identity = Text16("Service RSA");
    sign.m_addTimeStamp = true;
    sign.m_hash = DssHash();
    // Runs through every combination of the two revocation bits, including 0, where nothing is
    // asked for. The flag must come back unchanged although the XML expresses it as a missing
    // element, a Type or no Type.
    for (int flags : {0, 1, 2, 3}) {
        sign.m_revocationInfo = flags;
        SIGSVR::CRequest read;
        // The same class writes the request as the client and reads it as the server, so a change
        // to one side alone shows up here.
        auto pBody = xmltest::Stream(Write(*p, sign));
        ASSERT_TRUE(p->ParseRequest(pBody.Get(), "application/xml", nullptr, read)) << xmltest::Utf8(p->GetErrorMessage());
        EXPECT_EQ(read.m_requestType, SIGSVR::eRequestSignatureCreation);
        EXPECT_EQ(read.m_signatureType, 1);
        EXPECT_EQ(xmltest::Utf8(read.m_requestId.GetData()), "id-9");
        EXPECT_EQ(xmltest::Utf8(read.m_identity.GetData()), "Service RSA");
        EXPECT_TRUE(read.m_addTimeStamp);
        EXPECT_EQ(read.m_revocationInfo, flags);
        ASSERT_TRUE(read.m_hash);
        EXPECT_STREQ(read.m_hash->GetAlgorithm(), "2.16.840.1.101.3.4.2.1");
        // Both values are held in smart pointers so that the data stays valid through the
        // comparison. The size check on the next line must come before memcmp, which reads 32
        // bytes without looking at either length.
        SIG::CDataValuePtr a = read.m_hash->GetValue(), b = sign.m_hash->GetValue();
        ASSERT_TRUE(a && a->GetSize() == 32);
        EXPECT_EQ(std::memcmp(a->GetData(), b->GetData(), 32), 0);
    }
    // This one object takes the informational request and then the ping, so the second parse has
    // to replace the type set by the first.
    SIGSVR::CRequest read;
    auto pInfo = xmltest::Stream(Write(*p, SignRequest(SIGSVR::eRequestInformational)));
    ASSERT_TRUE(p->ParseRequest(pInfo.Get(), "application/xml", nullptr, read));
    EXPECT_EQ(read.m_requestType, SIGSVR::eRequestInformational);
    auto pPing = xmltest::Stream(Write(*p, SignRequest(SIGSVR::eRequestPing, 0)));
    ASSERT_TRUE(p->ParseRequest(pPing.Get(), "application/xml", nullptr, read));
    EXPECT_EQ(read.m_requestType, SIGSVR::eRequestPing);

    // Reading failures.
    const std::string core = "xmlns='urn:oasis:names:tc:dss:1.0:core:schema' xmlns:ds='http://www.w3.org/2000/09/xmldsig#'";
    const std::string profile = " Profile='" + Host(SIGSVR::kDssOwnProfileHost, "/dss/profile/pades/1.0") + "'";
    // Wraps the given XML in a request that is otherwise valid, so an error can only come from the
    // part under test.
    auto hashDoc = [&](const std::string& inner) {
        return "<SignRequest " + core + profile + "><InputDocuments>" + inner + "</InputDocuments></SignRequest>";
    };
    // The rows go from the outside inwards: content type, the Profile attribute, its value, the
    // root element, the optional inputs and last the document hash. Each body is valid up to the
    // point it tests. The server side takes no text/xml, unlike the reading of responses above.
    // The hash row with algorithm "x" complains about the missing DigestValue, so both elements
    // must be present before the algorithm is looked up.
    struct SCase {
        std::string body;
        const char* contentType;
        std::string error;
    } cases[] = {
        {"<SignRequest/>", "text/xml", "Invalid content type: 'text/xml'."},
        {"<SignRequest/>", nullptr, "Invalid content type: '(null)'."},
        {"<SignRequest " + core + "/>", "application/xml",
         "Invalid format, expected attribute 'Profile' on element <urn:oasis:names:tc:dss:1.0:core:schema:SignRequest>."},
        {"<SignRequest " + core + " Profile='urn:other'/>", "application/xml", "Invalid DSS Profile: 'urn:other'."},
        {"<VerifyRequest " + core + profile + "/>", "application/xml",
         "Unkown request type <urn:oasis:names:tc:dss:1.0:core:schema:VerifyRequest>."},
        {"<SignRequest " + core + profile + "><OptionalInputs><SignatureType>urn:x</SignatureType></OptionalInputs></SignRequest>",
         "application/xml", "Unknown signature type: urn:x"},
        {"<SignRequest " + core + profile + "><OptionalInputs><AddTimestamp/></OptionalInputs></SignRequest>",
         "application/xml", "Invalid format, expected attribute 'Type' on element <AddTimestamp>."},
        {"<SignRequest " + core + profile + "><OptionalInputs><AddTimestamp Type='urn:y'/></OptionalInputs></SignRequest>",
         "application/xml", "Unknown time-stamp type: urn:y"},
        {"<SignRequest " + core + " xmlns:pades='" + Host(SIGSVR::kDssOwnProfileHost, "/dss/profile/pades/1.0") + "'" +
             profile + "><OptionalInputs><pades:AddRevocationInformation Type='urn:z'/></OptionalInputs></SignRequest>",
         "application/xml", "Unknown revocation information type: urn:z"},
        {hashDoc(""), "application/xml", "Invalid format, expected <DocumentHash>."},
        {hashDoc("<DocumentHash/>"), "application/xml", "Invalid format, expected <DigestMethod>."},
        {hashDoc("<DocumentHash><ds:DigestMethod Algorithm='x'/></DocumentHash>"), "application/xml",
         "Invalid format, expected <DigestValue>."},
        {hashDoc("<DocumentHash><ds:DigestMethod Algorithm='urn:md5'/><ds:DigestValue>AA==</ds:DigestValue></DocumentHash>"),
         "application/xml", "Unknown digest method algorithm: urn:md5"},
    };
    for (const SCase& c : cases) {
        // A new request for every row, so nothing read before one failure is left for the next.
        SIGSVR::CRequest r;
        auto pBody = xmltest::Stream(c.body);
        EXPECT_FALSE(p->ParseRequest(pBody.Get(), c.contentType, nullptr, r)) << c.body;
        EXPECT_EQ(xmltest::Utf8(p->GetErrorMessage()), c.error) << c.body;
    }
    // The digest algorithm identifiers the server side knows.
    struct SAlgorithm {
        const char* uri;
        const char* oid;
    } algorithms[] = {{"http://www.w3.org/2000/09/xmldsig#sha1", "1.3.14.3.2.26"},
                      {"http://www.w3.org/2001/04/xmlenc#sha256", "2.16.840.1.101.3.4.2.1"},
                      {"http://www.w3.org/2001/04/xmldsig-more#sha384", "2.16.840.1.101.3.4.2.2"},
                      {"http://www.w3.org/2001/04/xmlenc#sha512", "2.16.840.1.101.3.4.2.3"},
                      {"urn:oid:1.2.3.4", "1.2.3.4"}};
    for (const SAlgorithm& a : algorithms) {
        SIGSVR::CRequest r;
        auto pBody = xmltest::Stream(hashDoc(std::string("<DocumentHash><ds:DigestMethod Algorithm='") + a.uri +
                                       "'/><ds:DigestValue>AAEC</ds:DigestValue></DocumentHash>"));
        // Has to be an ASSERT: the lines below use m_hash, which a failed parse may leave empty.
        ASSERT_TRUE(p->ParseRequest(pBody.Get(), "application/xml", nullptr, r)) << a.uri;
        ASSERT_TRUE(r.m_hash);
        EXPECT_STREQ(r.m_hash->GetAlgorithm(), a.oid);
        // The base64 text of four characters decodes to three bytes for every algorithm in the
        // table.
        EXPECT_EQ(r.m_hash->GetValue()->GetSize(), 3u);
    }
}

TEST(DssPades, ServerSideResponsesReadBackByTheClient) {
    auto p = Pades();
    // Every code the server writes reads back as the same code (9 and 10 keep the message).
    struct SCase {
        // The code the server side is given to write.
        int code;
        int type;
        // What the client gets back, which is not always the code written: 3 and 1 return as 7,
        // and 6 returns as 3. The other codes in the table return unchanged, so a caller cannot
        // tell a written 3 or 1 from a general failure.
        int readCode;
    } cases[] = {{0, 1, 0}, {3, 1, 7}, {4, 1, 4}, {5, 1, 5}, {6, 1, 3}, {8, 1, 8}, {9, 1, 9},
                 {10, 1, 10}, {-2, 1, -2}, {7, 1, 7}, {1, 0, 7}, {0, 2, 0}, {0, 3, 0}};
    for (const SCase& c : cases) {
        SIGSVR::CResponse response;
        response.m_requestType = c.type;
        response.m_resultCode = c.code;
        response.m_requestId = Text16("x-1");
        // A message is set for failures alone, because the reader leaves the message untouched on
        // success and there would be nothing to compare.
        response.m_message = c.code != 0 ? Text16("service says") : Text16();
        const unsigned char signature[] = {1, 2, 3, 4, 5};
        if (c.type == 1)
            SIGSVR::AssignBytes(response.m_signature, signature, sizeof signature);
        if (c.type == 2)
            response.m_signatureSize = 4321;
        // One stream is used for writing and then reading; 4096 bytes is the size it is created
        // with.
        BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream(0, 4096));
        ASSERT_TRUE(p->SerializeResponse(response, nullptr, pOut.Get()));
        SIGSVR::CResponse read;
        // A value outside the table, so a reader that forgot to assign a code would be noticed,
        // above all where 0 is expected.
        read.m_resultCode = 99;
        // Writing leaves the position at the end of the data. Without this step the parser would
        // start there and find nothing.
        pOut->Reset();
        // The content type comes from the protocol itself, which also shows that what the server
        // announces is accepted by the client.
        ASSERT_TRUE(p->ParseResponse(pOut.Get(), p->GetResponseContentType(nullptr), 200, nullptr, read))
            << c.code << " " << xmltest::Utf8(p->GetErrorMessage());
        EXPECT_EQ(read.m_resultCode, c.readCode) << c.code;
        EXPECT_EQ(read.m_requestType, c.type) << c.code;
        EXPECT_EQ(xmltest::Utf8(read.m_requestId.GetData()), "x-1");
        if (c.code != 0) {
            EXPECT_EQ(xmltest::Utf8(read.m_message.GetData()), "service says") << c.code;
        }
        EXPECT_EQ(read.m_signature.GetCount(), c.type == 1 ? 5 : 0) << c.code;
        EXPECT_EQ(read.m_signatureSize, c.type == 2 ? 4321 : 0) << c.code;
    }
    SIGSVR::CResponse bad;
    // Types 0 to 3 can be written, as the table above shows; 4 is the first value past them. It
    // fails with a message that gives the number.
    bad.m_requestType = 4;
    BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream(0, 64));
    EXPECT_FALSE(p->SerializeResponse(bad, nullptr, pOut.Get()));
    EXPECT_EQ(xmltest::Utf8(p->GetErrorMessage()), "Request type 4 is not supported.");
}

TEST(DssFactory, ProfilesByExactUri) {
    // The URI is compared as a whole. The Swisscom profile is known as "/1.0", and a trailing
    // slash is enough to make it unknown.
    struct SCase {
        std::string profile;
        bool known;
    } cases[] = {{Host(SIGSVR::kDssOwnProfileHost, "/dss/profile/pades/1.0"), true},
                 {Host(SIGSVR::kDssServiceProfileHost, "/dss/profile/pades/1.0"), true},
                 {Host(SIGSVR::kSwisscomHost, "/1.0"), true},
                 {Host(SIGSVR::kSwisscomHost, "/1.0/"), false},
                 {"urn:unknown", false}};
    for (const SCase& c : cases) {
        BSE::CObjectPtr<SIG::CSessionProperties> properties(new SIG::CSessionProperties());
        // Widening character by character is enough because the URIs are plain ASCII.
        std::u16string wide(c.profile.begin(), c.profile.end());
        properties->SetText(u"DSSProfile", wide.c_str());
        // An unknown profile gives a null pointer and not an error object, so callers have to
        // check the result.
        BSE::CObjectPtr<SIGSVR::IProtocol> p(SIGSVR::CreateDSSProtocolFromProperties(properties.Get()));
        EXPECT_EQ(static_cast<bool>(p), c.known) << c.profile;
    }
    // Null properties are allowed and count as no profile.
    EXPECT_EQ(SIGSVR::CreateDSSProtocolFromProperties(nullptr), nullptr);
    // A session with an unknown profile has no protocol and says so.
    BSE::CObjectPtr<SIG::CSessionProperties> pUnknown(new SIG::CSessionProperties());
    pUnknown->SetText(u"DSSProfile", u"urn:unknown");
    // The session itself is created even when its protocol is not. A caller has to ask
    // GetProtocol; a session pointer that is not null does not mean the session can be used.
    BSE::CObjectPtr<SIGSVR::CSession> pSession(SIGSVR::CreateSession("http://127.0.0.1:9/", pUnknown.Get()));
    ASSERT_TRUE(pSession);
    EXPECT_FALSE(pSession->GetProtocol());
    // Sealsign needs a PIN; without one the session has no protocol and sends nothing.
    BSE::CObjectPtr<SIG::CSessionProperties> pNoPin(new SIG::CSessionProperties());
    pNoPin->SetText(u"secret", u"s");
    // The URL is the same as in the session above, so the properties alone decide which kind of
    // protocol is tried.
    BSE::CObjectPtr<SIGSVR::CSession> pSealsign(SIGSVR::CreateSession("http://127.0.0.1:9/", pNoPin.Get()));
    ASSERT_TRUE(pSealsign);
    EXPECT_FALSE(pSealsign->GetProtocol());
}

// ---- Swisscom All-in ----

namespace {

// The distinguished name is always set, so these protocols ask for an on-demand certificate unless
// a call overrides it. The three Mobile ID values are added together on request.
BSE::CObjectPtr<SIGSVR::CProtocolDSSSwisscomAllIn> Swisscom(bool mobileId) {
    BSE::CObjectPtr<SIG::CSessionProperties> properties(new SIG::CSessionProperties());
    properties->SetText(u"SwisscomAllInOnDemandDN", u"cn=Test Signer,c=CH");
    if (mobileId) {
        properties->SetText(u"SwisscomAllInMSISDN", u"41790000000");
        properties->SetText(u"SwisscomAllInMessage", u"Sign the contract?");
        properties->SetText(u"SwisscomAllInLanguage", u"en");
    }
    return BSE::CObjectPtr<SIGSVR::CProtocolDSSSwisscomAllIn>(new SIGSVR::CProtocolDSSSwisscomAllIn(properties.Get()));
}

} // namespace

TEST(DssSwisscom, RequestsEqualGoldenFiles) {
    // Built with Mobile ID, so the golden files include the step in which the user confirms on the
    // phone.
    auto p = Swisscom(true);
    SIGSVR::CRequest cms = SignRequest(SIGSVR::eRequestSignatureCreation, 1);
    cms.m_requestId = Text16("sc-1");
    cms.m_identity = Text16("ais-90days-trial");
    cms.m_addTimeStamp = true;
    cms.m_revocationInfo = 3;
    cms.m_hash = DssHash();
    ExpectGolden("swisscom-type1", Write(*p, cms));

    // A copy of the first request: hash, identity, time-stamp flag and revocation flags carry
    // over, and the golden file differs through the type and the request id.
    SIGSVR::CRequest stamp = cms;
    stamp.m_signatureType = 4;
    stamp.m_requestId = Text16("sc-4");
    ExpectGolden("swisscom-type4", Write(*p, stamp));

    SIGSVR::CRequest pades = cms;
    pades.m_signatureType = 5;
    pades.m_requestId = Text16("sc-5");
    // Naming one kind of revocation information is accepted for type 5. The same value with type 1
    // is refused, as the next test shows.
    pades.m_revocationInfo = 1;
    pades.m_hash = DssHash("2.16.840.1.101.3.4.2.3");
    ExpectGolden("swisscom-type5", Write(*p, pades));
}

TEST(DssSwisscom, RequestRulesAndEstimates) {
    // The protocol has both a name and a phone number from its construction. Each block below
    // removes one of them for a single call.
    auto p = Swisscom(true);
    SIGSVR::CRequest request = SignRequest(SIGSVR::eRequestSignatureCreation, 1);
    request.m_hash = DssHash();
    // Without a DN neither the on-demand profile nor the certificate request is written.
    BSE::CObjectPtr<SIG::CSessionProperties> noDn(new SIG::CSessionProperties());
    // An empty text is not the same as an absent property: it overrides the name given at
    // construction, while an absent one falls back to it.
    noDn->SetText(u"SwisscomAllInOnDemandDN", u"");
    const std::string plain = Write(*p, request, noDn.Get());
    EXPECT_EQ(plain.find("ondemandcertificate"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("CertificateRequest"), std::string::npos) << plain;
    // An empty per-call MSISDN switches Mobile ID off.
    BSE::CObjectPtr<SIG::CSessionProperties> noPhone(new SIG::CSessionProperties());
    noPhone->SetText(u"SwisscomAllInMSISDN", u"");
    // The per-call properties do not mention the name, so the one from construction is used. The
    // searched text has CertificateRequest closing directly after it, which shows that no phone
    // step was written in between. White space counts in this search.
    const std::string dnOnly = Write(*p, request, noPhone.Get());
    EXPECT_NE(dnOnly.find("<sc:DistinguishedName>cn=Test Signer,c=CH</sc:DistinguishedName>\n    </sc:CertificateRequest>"),
              std::string::npos)
        << dnOnly;
    // Failures.
    request.m_revocationInfo = 1;
    Write(*p, request, nullptr, false);
    EXPECT_EQ(xmltest::Utf8(p->GetErrorMessage()),
              "The service does not support specifying the type (OCSP/CRL) of the revocation information.");
    // Put back to 0 so that the digest becomes the first thing to fail; otherwise the previous
    // message would appear again.
    request.m_revocationInfo = 0;
    request.m_hash = DssHash("1.3.14.3.2.26");
    Write(*p, request, nullptr, false);
    EXPECT_EQ(xmltest::Utf8(p->GetErrorMessage()), "Unsupported digest OID: 1.3.14.3.2.26");
    // The unsupported digest is still set, so either it or the type may be the cause. For that
    // reason just the failure is checked and not its text.
    request.m_signatureType = 2;
    Write(*p, request, nullptr, false);

    // The figures add up from a base of 9000, plus 10000 for a time-stamp and 5000 for revocation
    // information. With both that is 24000; with the time-stamp alone, 19000.
    struct SEstimate {
        bool timeStamp;
        int revocation;
        std::uint32_t size;
    } estimates[] = {{true, 3, 24000}, {true, 0, 19000}, {false, 3, 14000}, {false, 0, 9000}};
    for (const SEstimate& e : estimates) {
        SIGSVR::CRequest r = SignRequest(1);
        r.m_addTimeStamp = e.timeStamp;
        r.m_revocationInfo = e.revocation;
        EXPECT_EQ(p->EstimateSignatureSize(r), e.size);
    }
    for (int type : {1, 4, 5})
        EXPECT_TRUE(p->IsRequestTypeSupported(SIGSVR::eRequestSignatureCreation, type));
    // Type 2 is the one that failed to serialise above, so the support query and the writer agree.
    EXPECT_FALSE(p->IsRequestTypeSupported(SIGSVR::eRequestSignatureCreation, 2));
    // There is no ping and no informational request here, unlike the PAdES protocol, so a caller
    // cannot probe this service that way.
    EXPECT_FALSE(p->IsRequestTypeSupported(SIGSVR::eRequestPing, 0));
    EXPECT_FALSE(p->IsRequestTypeSupported(SIGSVR::eRequestInformational, 1));
    EXPECT_STREQ(p->GetRequestContentType(), "application/xml;charset=UTF-8");
    SIGSVR::CRequest r;
    auto pBody = xmltest::Stream("<x/>");
    // This class works as a client only, so reading a request fails with a fixed message even when
    // the content type is the right one.
    EXPECT_FALSE(p->ParseRequest(pBody.Get(), "application/xml", nullptr, r));
    EXPECT_EQ(xmltest::Utf8(p->GetErrorMessage()), "Server side not implemented for Swisscom All-in DSS protocol.");
}

TEST(DssSwisscom, ResultMappingAndMobileIdDetail) {
    // Made without Mobile ID: reading fault details does not depend on the values that were set
    // for writing requests.
    auto p = Swisscom(false);
    const std::string sc = Host(SIGSVR::kSwisscomHost, "");
    // The differences from the PAdES table matter. An unknown entity without text gives code 9 and
    // the prefix plus the minor, where PAdES clears the message. SubsystemError is a major of this
    // service alone. In the last row an unknown major leaves the code at 77 but still replaces
    // "before" with the empty text.
    const std::vector<SMapCase> cases = {
        {kMajor + "RequesterError", sc + "/1.0/resultminor/UnknownServiceEntity", "", true, 9,
         "Requester error: " + sc + "/1.0/resultminor/UnknownServiceEntity"},
        {kMajor + "RequesterError", sc + "/1.0/resultminor/UnknownCustomer", "who", true, 9, "who"},
        {kMajor + "RequesterError", "other", "", true, 7, "Requester error: other"},
        {sc + "/1.0/resultmajor/SubsystemError", "m", "", true, 7, "Subsystem error: m"},
        {sc + "/1.0/resultmajor/SubsystemError", "m", "text", true, 7, "text"},
        {kMajor + "ResponderError", kMinor + "GeneralError", "", true, 7, "General error: " + kMinor + "GeneralError"},
        {kMajor + "ResponderError", kMinor + "invalid:KeyLookupFailed", "", true, 3, "before"},
        {kMajor + "Success", "", "", true, 0, "before"},
        {"urn:unknown", "", "", false, 77, ""},
    };
    ExpectMapping(*p, cases);

    const std::string mssp = Host(SIGSVR::kMobileProviderHost, "/mssp");
    // Builds a fault whose subcode can be chosen. The readable text sits in a detail element of
    // the mobile provider's namespace, not of the service's own.
    auto fault = [&](const std::string& subcode) {
        return "<sc:MobileIDFault xmlns:sc='" + kSwisscomNs + "'><sc:Subcode>" + subcode +
               "</sc:Subcode><sc:Detail><m:detail xmlns:m='" + mssp + "'>User cancelled</m:detail></sc:Detail></sc:MobileIDFault>";
    };
    // The result message is "_401" in every row. The detail replaces it when the subcode equals
    // that message: "_401" gives "User cancelled", while "_402" leaves "_401". For a StepUp minor
    // the fault is looked for inside StepUpAuthorisationInfo and its Result, so the same fault
    // directly under OptionalOutputs is passed over. With any other minor no detail is read.
    struct SCase {
        std::string minor;
        std::string outputs;
        std::string expected;
    } details[] = {
        {sc + "/1.0/resultminor/subsystem/MobileID/401", fault("_401"), "User cancelled"},
        {sc + "/1.0/resultminor/subsystem/MobileID/401", fault("_402"), "_401"},
        {sc + "/1.1/resultminor/subsystem/StepUp/401",
         "<sc:StepUpAuthorisationInfo xmlns:sc='" + kSwisscomNs + "'><sc:Result>" + fault("_401") +
             "</sc:Result></sc:StepUpAuthorisationInfo>",
         "User cancelled"},
        {sc + "/1.1/resultminor/subsystem/StepUp/401", fault("_401"), "_401"},
        {sc + "/1.0/resultminor/other", fault("_401"), "_401"},
    };
    for (const SCase& c : details) {
        SIGSVR::CResponse response;
        auto pBody = xmltest::Stream(Response("SignResponse", sc + "/1.0/resultmajor/SubsystemError", c.minor, "_401",
                                        "<OptionalOutputs>" + c.outputs + "</OptionalOutputs>"));
        ASSERT_TRUE(p->ParseResponse(pBody.Get(), "application/xml;charset=UTF-8", 200, nullptr, response));
        // The detail changes the message alone; the code is 7 whether or not a fault was found.
        EXPECT_EQ(response.m_resultCode, 7);
        EXPECT_EQ(xmltest::Utf8(response.m_message.GetData()), c.expected) << c.minor << " " << c.outputs;
    }
    // text/xml is refused here; a PingResponse is no Swisscom answer.
    SIGSVR::CResponse response;
    auto pBody = xmltest::Stream(Response("SignResponse", kMajor + "Success", "", ""));
    // The body itself is a valid success, so the content type is the sole reason for the refusal.
    // The PAdES protocol takes text/xml, and the loop above shows that a charset suffix on
    // application/xml is accepted.
    EXPECT_FALSE(p->ParseResponse(pBody.Get(), "text/xml", 200, nullptr, response));
    EXPECT_EQ(xmltest::Utf8(p->GetErrorMessage()), "Invalid content type: text/xml");
    // The element has no Result either, but the error names the root: its type is checked before
    // its content.
    auto pPing = xmltest::Stream("<PingResponse xmlns='urn:oasis:names:tc:dss:1.0:core:schema'/>");
    EXPECT_FALSE(p->ParseResponse(pPing.Get(), "application/xml", 200, nullptr, response));
    EXPECT_EQ(xmltest::Utf8(p->GetErrorMessage()),
              "Unkown response type <urn:oasis:names:tc:dss:1.0:core:schema:PingResponse>.");
}
