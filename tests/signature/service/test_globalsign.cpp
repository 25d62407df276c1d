// The GlobalSign protocol without a peer: request URLs, methods and headers, the login body,
// response checks and result codes, identities in the store, the key, sign and time-stamp
// digests, and the id that must be a safe path segment.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstring>
#include <string>

#include "base/text.h"
#include "base/trace.h"
#include "service_test_util.h"
#include "signature/asn1/encoder.h"
#include "signature/asn1/message.h"
#include "signature/service/globalsign.h"
#include "signature/session/properties.h"
#include "streams/memorystream.h"

namespace {

using SIGSVR::GLOBALSIGN::CProtocolGlobalSign;

// One UTF-16 unit per input byte is always enough room, because no UTF-8 sequence turns into more
// units than it has bytes: "J\xC3\xA9" is three bytes and two units. The extra unit leaves space
// for a terminator. Callers pass c_str() of the temporary, so that pointer is good only until the
// end of the full statement.
std::basic_string<unsigned short> GsU16(const char* utf8) {
    std::basic_string<unsigned short> out(std::strlen(utf8) + 1, 0);
    const std::size_t n = BSE::Utf8ToUtf16(utf8, std::strlen(utf8), out.data(), out.size());
    out.resize(n);
    return out;
}

// Null becomes an empty string, so a comparison with "" passes for a null text as well as for an
// empty one.
std::string GsU8(const unsigned short* text) {
    return text ? BSE::Utf16ToUtf8Text(text, BSE::kZeroTerminated) : std::string();
}

// The length comes from the stream, not from a terminator, and reading starts at offset 0, so the
// whole body is returned.
std::string GsBody(BSE::CMemoryStream* stream) {
    std::string text(static_cast<std::size_t>(stream->GetLength()), '\0');
    stream->ReadAt(0, reinterpret_cast<unsigned char*>(text.data()), text.size());
    return text;
}

// A self-signed RSA certificate valid from an hour ago for the given seconds, as PEM.
std::string GsMakeCertificate(const char* cn, long validSeconds) {
    // Generated on the first call and then shared by every certificate of the run, since making a
    // 2048-bit RSA key is slow. Certificates from this helper therefore differ in name and end
    // date, but not in key or serial number.
    static EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* x = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(x), 7);
    // The offset is in seconds from now. Starting an hour back keeps the certificate valid at
    // once, even if the clock shifts a little.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), validSeconds);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    // The first -1 lets OpenSSL measure the zero-terminated name, the second appends the entry,
    // and 0 starts a new name component.
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    // Using the subject as issuer is what makes the certificate self-issued. All fields must be
    // set before X509_sign, because the signature covers them.
    X509_set_issuer_name(x, name);
    X509_sign(x, key, EVP_sha256());
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, x);
    char* data = nullptr;
    // data points into the buffer owned by the BIO, so the text has to be copied into pem before
    // BIO_free.
    const long n = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(n));
    BIO_free(bio);
    X509_free(x);
    return pem;
}

// Makes PEM text fit into a JSON string literal, where a raw line feed is not allowed. Only line
// feeds are replaced, which is enough for PEM; text with quotes or backslashes would break the
// JSON.
std::string JsonEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Holds one protocol object and drives it from both sides: Send has it write a request, Answer
// feeds it a made-up reply. The token, the pending identity and the certificate store live in that
// object, so the order of calls on one fixture matters and a new fixture starts without them.
struct SGsFixture {
    BSE::CObjectPtr<CProtocolGlobalSign> protocol;
    SGsFixture() {
        // The login test expects these two values in the body, and the trace test searches for the
        // same two texts, so change them together.
        protocol = new CProtocolGlobalSign(GsU16("key-1").c_str(), GsU16("secret-1").c_str(), nullptr);
    }
    // Serializes a request against the service URL; answers the target text (empty on failure).
    std::string Send(const SIGSVR::CRequest& request, const char* url, BSE::CHttpRequest& http,
                     std::string* body = nullptr) {
        // The method and content type are preset as for a POST with a JSON body. A test that later
        // sees eGet and no Content-Type thereby proves that the serializer changed both.
        http.m_iMethod = BSE::CHttpRequest::ePost;
        http.m_Target = BSE::CUriReference(url);
        http.SetField("Content-Type", "application/json;charset=utf-8");
        BSE::CObjectPtr<BSE::CMemoryStream> stream(new BSE::CMemoryStream());
        // On failure the body argument is left untouched, and http keeps whatever state it has,
        // which lets a test inspect the target after a refusal.
        if (!protocol->SerializeRequest(http, request, nullptr, stream.Get()))
            return std::string();
        if (body)
            *body = GsBody(stream.Get());
        return http.m_Target.m_text.GetData();
    }
    bool Answer(std::int32_t type, const char* contentType, int status, const std::string& json,
                SIGSVR::CResponse& response) {
        BSE::CObjectPtr<BSE::CMemoryStream> stream(new BSE::CMemoryStream(json.data(), json.size()));
        // The reply itself does not say which request it belongs to, so the type has to be set
        // before ParseResponse is called.
        response.m_requestType = type;
        return protocol->ParseResponse(stream.Get(), contentType, status, nullptr, response);
    }
    // Shortcut for a successful HTTP reply with the accepted content type. The response object is
    // dropped, so use it where only the return value, the error text or the state of the protocol
    // matters.
    bool Answer(std::int32_t type, const std::string& json) {
        SIGSVR::CResponse response;
        return Answer(type, "application/json;charset=utf-8", 200, json, response);
    }
    std::string Error() const { return GsU8(protocol->GetErrorMessage()); }
};

// With the defaults the identity is empty, which an identity request reports as not set; tests
// that need one must pass it.
SIGSVR::CRequest GsRequest(std::int32_t type, std::int32_t signatureType = 1, const char* identity = "") {
    SIGSVR::CRequest request;
    request.m_requestType = type;
    request.m_signatureType = signatureType;
    request.m_identity = GsU16(identity).c_str();
    return request;
}

// Hashes the fixed text "abc" with the algorithm of the given object identifier, so the expected
// digest is a well-known constant: for SHA-256 it starts with ba7816bf.
SIG::CHashPtr GsHash(const char* oid) {
    SIG::CHashPtr hash(SIG::CreateBSEHash(oid));
    hash->Update("abc", 3);
    return hash;
}

// Encodes the value and returns the bytes as lowercase hex, so that a mismatch is readable in the
// test output. A failed encoding is recorded, but the function still goes on.
std::string GsDer(SIG::CDataValue* value) {
    SIG::CMessage message;
    EXPECT_TRUE(SIG::EncodeMessage(message, value));
    std::string hex;
    // Two hex digits and the terminator.
    char b[3];
    for (std::uint64_t i = 0; i < message.GetLength(); ++i) {
        std::snprintf(b, sizeof b, "%02x", message.GetData()[i]);
        hex += b;
    }
    return hex;
}

TEST(GlobalSign, CreateNeedsKeyAndSecret) {
    BSE::CObjectPtr<SIG::CSessionProperties> map(new SIG::CSessionProperties());
    // Only the key is set, so the missing secret alone must make Create answer null. The next call
    // but one checks that a null map does the same.
    map->SetText(u"api_key", u"k");
    EXPECT_EQ(CProtocolGlobalSign::Create(map.Get(), nullptr), nullptr);
    EXPECT_EQ(CProtocolGlobalSign::Create(nullptr, nullptr), nullptr);
}

// The request name is appended to the path of the service URL with exactly one slash between them,
// and a query stays behind it: "/api/v2/?x=1" becomes "/api/v2/login?x=1".
TEST(GlobalSign, LoginRequestUrlsAndBody) {
    struct {
        const char* url;
        const char* target;
    } const cases[] = {
        {"https://gs.example", "https://gs.example/login"},
        {"https://gs.example/", "https://gs.example/login"},
        {"https://gs.example/api/v2", "https://gs.example/api/v2/login"},
        {"https://gs.example/api/v2/?x=1", "https://gs.example/api/v2/login?x=1"},
    };
    for (const auto& c : cases) {
        SGsFixture f;
        BSE::CHttpRequest http;
        std::string body;
        EXPECT_EQ(f.Send(GsRequest(SIGSVR::eRequestLogin, 0), c.url, http, &body), c.target);
        EXPECT_EQ(http.m_iMethod, BSE::CHttpRequest::ePost);
        // No token has been received yet, so the login request must go out without this header.
        EXPECT_EQ(http.GetField("Authorization"), nullptr);
        EXPECT_STREQ(http.GetField("Content-Type"), "application/json;charset=utf-8");
        // The comparison is exact, so the order of the members, the indentation and the line
        // breaks are part of what is checked.
        EXPECT_EQ(body, "{\n  \"api_key\": \"key-1\",\n  \"api_secret\": \"secret-1\"\n}");
    }
}

TEST(GlobalSign, LoginThenAuthorizedGets) {
    SGsFixture f;
    // A reply that is valid JSON but lacks access_token fails the login. The same object can still
    // log in with the next reply.
    EXPECT_FALSE(f.Answer(SIGSVR::eRequestLogin, "{\"token\": \"x\"}"));
    EXPECT_EQ(f.Error(), "Missing access_token in login response.");
    ASSERT_TRUE(f.Answer(SIGSVR::eRequestLogin, "{\"access_token\": \"tok-9\"}"));
    for (std::int32_t type : {SIGSVR::eRequestPing, SIGSVR::eRequestCertificates}) {
        BSE::CHttpRequest http;
        // The bare "?q" shows that a query without a value is also kept after the added path.
        const std::string target = f.Send(GsRequest(type), "https://gs.example/v2?q", http);
        EXPECT_EQ(target, type == SIGSVR::eRequestPing ? "https://gs.example/v2/validationpolicy?q"
                                                       : "https://gs.example/v2/trustchain?q");
        EXPECT_EQ(http.m_iMethod, BSE::CHttpRequest::eGet);
        EXPECT_STREQ(http.GetField("Authorization"), "Bearer tok-9");
        EXPECT_EQ(http.GetField("Content-Type"), nullptr);
    }
    BSE::CHttpRequest http;
    // Logging out has no request in this protocol, so serialization fails even though a token is
    // present.
    EXPECT_EQ(f.Send(GsRequest(SIGSVR::eRequestLogout), "https://gs.example", http), "");
    EXPECT_EQ(f.Error(), "Invalid request type.");
}

TEST(GlobalSign, SupportTableAndEstimate) {
    SGsFixture f;
    auto supported = [&](std::int32_t type, std::int32_t sig) {
        // The identity is not empty and no certificate has been obtained for it, so an identity
        // request is not ruled out by one already in the store.
        return f.protocol->IsRequestSupported(GsRequest(type, sig, "{\"x\":1}"));
    };
    // Support depends on the pair of request type and signature type: 4 goes with signature
    // creation only, while signing accepts 5 and an identity request accepts 1.
    EXPECT_TRUE(supported(SIGSVR::eRequestSignatureCreation, 4));
    EXPECT_FALSE(supported(SIGSVR::eRequestSignatureCreation, 1));
    EXPECT_TRUE(supported(SIGSVR::eRequestSign, 5));
    EXPECT_FALSE(supported(SIGSVR::eRequestSign, 4));
    EXPECT_TRUE(supported(SIGSVR::eRequestIdentity, 1));
    EXPECT_FALSE(supported(SIGSVR::eRequestIdentity, 4));
    for (std::int32_t t : {0, 2, 4, 6, 10})
        EXPECT_FALSE(supported(t, 1)) << t;
    EXPECT_EQ(f.protocol->EstimateSignatureSize(GsRequest(1, 4)), 4192u);
    // A signature type that does not fit the request gives an estimate of 0 instead of an error.
    EXPECT_EQ(f.protocol->EstimateSignatureSize(GsRequest(1, 1)), 0u);
    SIGSVR::CRequest unused;
    EXPECT_FALSE(f.protocol->ParseRequest(nullptr, nullptr, nullptr, unused));
    EXPECT_EQ(f.Error(), "Unimplemented method: CProtocolGlobalSign::ParseRequest()");
}

// The content type is checked before the body. The charset must be present and is compared with
// case, so "UTF-8" is refused where "utf-8" passes. A problem report counts as a parsed response:
// ParseResponse answers true and the server's failure is found in the result code, for example 10
// for both 401 and 429, and 9 for 404.
TEST(GlobalSign, ResponseChecksAndProblemReports) {
    struct {
        const char* contentType;
        int status;
        const char* body;
        bool ok;
        int code;
        const char* text; // message of the response, or the error text
    } const cases[] = {
        {nullptr, 200, "{}", false, 0, "Invalid content type: "},
        {"text/plain;charset=utf-8", 200, "{}", false, 0, "Invalid content type: text/plain;charset=utf-8"},
        {"application/json", 200, "{}", false, 0, "Invalid charset in content type: application/json"},
        {"application/json;charset=UTF-8", 200, "{}", false, 0,
         "Invalid charset in content type: application/json;charset=UTF-8"},
        {"application/problem+json;charset=utf-8", 401, "{\"description\": \"bad key\"}", true, 10, "bad key"},
        {"application/problem+json;charset=utf-8", 429, "{\"description\": \"slow\"}", true, 10, "slow"},
        {"application/problem+json;charset=utf-8", 404, "{\"description\": \"no such\"}", true, 9, "no such"},
        {"application/problem+json;charset=utf-8", 500, "{\"description\": 5}", true, 7, ""},
        {"application/problem+json;charset=utf-8", 500, "oops", false, 0,
         "Invalid JSON returned from server: Unexpected character."},
    };
    for (const auto& c : cases) {
        // A new fixture for each row keeps the error text of an earlier row from satisfying a
        // later one.
        SGsFixture f;
        SIGSVR::CResponse response;
        EXPECT_EQ(f.Answer(SIGSVR::eRequestPing, c.contentType, c.status, c.body, response), c.ok) << c.body;
        // Rows that fail to parse expect 0, so a refused response must not carry a result code.
        EXPECT_EQ(response.m_resultCode, c.code);
        // The text is in one of two places: in the response when parsing succeeded, in the
        // protocol's error message when it did not.
        EXPECT_EQ(c.ok ? GsU8(response.m_message.GetData()) : f.Error(), c.text);
    }
}

// A signature arrives as hex in either case with blanks skipped, so " 0a 1B ff" gives three bytes;
// an odd digit count or a non-hex character is refused. A time-stamp token arrives as base64, so
// "AQID" gives 01 02 03. An empty token is invalid, whereas null is reported as missing.
TEST(GlobalSign, SignAndTimeStampResponses) {
    struct {
        std::int32_t type;
        const char* body;
        const char* error; // null: success
        // Compared as a zero-terminated string, so an expected value in this table cannot contain
        // a zero byte.
        const char* bytes;
    } const cases[] = {
        {SIGSVR::eRequestSign, "{\"signature\": \" 0a 1B ff\"}", nullptr, "\x0a\x1b\xff"},
        {SIGSVR::eRequestSign, "{\"signature\": \"0a1\"}", "Invalid signature in sign response.", ""},
        {SIGSVR::eRequestSign, "{\"signature\": \"0x\"}", "Invalid signature in sign response.", ""},
        {SIGSVR::eRequestSign, "{}", "Attribute signature missing in sign response.", ""},
        {SIGSVR::eRequestSignatureCreation, "{\"token\": \"AQID\"}", nullptr, "\x01\x02\x03"},
        {SIGSVR::eRequestSignatureCreation, "{\"token\": \"\"}", "Invalid token in time-stamp response.", ""},
        {SIGSVR::eRequestSignatureCreation, "{\"token\": null}", "Attribute token missing in time-stamp response.",
         ""},
        {SIGSVR::eRequestLogout, "{}", "Invalid response type.", ""},
    };
    for (const auto& c : cases) {
        SGsFixture f;
        SIGSVR::CResponse response;
        const bool ok = f.Answer(c.type, "application/json;charset=utf-8", 200, c.body, response);
        EXPECT_EQ(ok, c.error == nullptr) << c.body;
        if (c.error) {
            EXPECT_EQ(f.Error(), c.error);
        }
        // Also checked for the failing rows, where the signature must have stayed empty.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(response.m_signature.GetData()),
                              static_cast<std::size_t>(response.m_signature.GetCount())),
                  c.bytes);
    }
}

// The steps build on each other: the login sets the token, the identity request leaves its
// identity pending, the reply files the certificate under that identity, and the sign request
// looks it up to find the id for its path.
TEST(GlobalSign, IdentityStoreKeyAndSignRequest) {
    SGsFixture f;
    ASSERT_TRUE(f.Answer(SIGSVR::eRequestLogin, "{\"access_token\": \"T\"}"));
    // Non-ASCII letters show that the identity survives the way to UTF-16 and back unchanged. The
    // letters after the escapes are not hex digits, so each escape ends where it should.
    const char* identity = "{\"subject_dn\": {\"common_name\": \"J\xC3\xA9r\xC3\xB4me\"}}";
    BSE::CHttpRequest http;
    std::string body;
    EXPECT_EQ(f.Send(GsRequest(SIGSVR::eRequestIdentity, 1, ""), "https://gs.example", http), "");
    EXPECT_EQ(f.Error(), "Session property Identity not set.");
    SIGSVR::CRequest lone = GsRequest(SIGSVR::eRequestIdentity, 1, "");
    // A high surrogate without its low half has no UTF-8 form, so the conversion has to fail. The
    // array carries its own terminating 0.
    const unsigned short loneSurrogate[] = {'{', 0xD800, '}', 0};
    lone.m_identity = loneSurrogate;
    EXPECT_EQ(f.Send(lone, "https://gs.example", http), "");
    EXPECT_EQ(f.Error(), "Failed to convert Identity to utf-8.");
    EXPECT_EQ(f.Send(GsRequest(SIGSVR::eRequestIdentity, 1, identity), "https://gs.example", http, &body),
              "https://gs.example/identity");
    EXPECT_EQ(body, identity);
    EXPECT_EQ(http.m_iMethod, BSE::CHttpRequest::ePost);
    EXPECT_STREQ(http.GetField("Authorization"), "Bearer T");

    const std::string pem = JsonEscaped(GsMakeCertificate("GS Signer", 3600));
    EXPECT_FALSE(f.Answer(SIGSVR::eRequestIdentity, "{\"signing_cert\": \"" + pem + "\"}"));
    EXPECT_EQ(f.Error(), "Missing id in identity response.");
    // A reply without an id leaves the identity pending, while the next one, with an id but an
    // unreadable certificate, clears it.
    EXPECT_EQ(GsU8(f.protocol->GetPendingIdentity()), identity);
    EXPECT_FALSE(f.Answer(SIGSVR::eRequestIdentity, "{\"id\": \"x\", \"signing_cert\": \"junk\"}"));
    EXPECT_EQ(f.Error(), "Invalid signing_cert in identity response.");
    EXPECT_EQ(GsU8(f.protocol->GetPendingIdentity()), "");

    // The failed reply cleared the pending identity, so the request has to be serialized again
    // before a reply can be matched to it.
    f.Send(GsRequest(SIGSVR::eRequestIdentity, 1, identity), "https://gs.example", http);
    ASSERT_TRUE(f.Answer(SIGSVR::eRequestIdentity, "{\"id\": \"id-42_A.b~\", \"signing_cert\": \"" + pem + "\"}"));
    // The lookup uses the identity text that was sent, not the subject name or the id from the
    // server.
    SIG::CCertificatePtr cert =
        f.protocol->GetStore()->FindCertificate(nullptr, GsU16(identity).c_str(), nullptr, nullptr);
    ASSERT_TRUE(cert);
    EXPECT_EQ(GsU8(cert->GetSubjectName()), "GS Signer");
    // The stored certificate is valid for another hour, so no new identity is needed.
    EXPECT_FALSE(f.protocol->IsRequestSupported(GsRequest(SIGSVR::eRequestIdentity, 5, identity)));
    SIG::CKeyPtr key;
    key.Attach(f.protocol->GetKey(cert.Get()));
    ASSERT_TRUE(key);
    // The cast is not checked at run time; it relies on GetKey returning a key of this class for a
    // certificate from this store.
    EXPECT_EQ(GsU8(static_cast<SIGSVR::GLOBALSIGN::CKey*>(key.Get())->GetIdentity()), identity);
    // rsaEncryption with NULL parameters.
    EXPECT_EQ(GsDer(key->GetAlgorithm().Get()), "300d06092a864886f70d0101010500");

    SIGSVR::CRequest sign = GsRequest(SIGSVR::eRequestSign, 1, identity);
    EXPECT_EQ(f.Send(sign, "https://gs.example/", http), "");
    EXPECT_EQ(f.Error(), "Hash value missing for sign request.");
    // This is the identifier of SHA-1, which the sign request refuses; the one used below is
    // SHA-256.
    sign.m_hash = GsHash("1.3.14.3.2.26");
    EXPECT_EQ(f.Send(sign, "https://gs.example/", http), "");
    EXPECT_EQ(f.Error(), "Unsupported message digest algorithm used.");
    sign.m_hash = GsHash("2.16.840.1.101.3.4.2.1");
    // The id holds the punctuation that URLs leave unreserved, "-", "_", "." and "~", and must
    // appear unescaped. The digest is part of the path, so the request is a GET without a body.
    EXPECT_EQ(f.Send(sign, "https://gs.example/", http),
              "https://gs.example/identity/id-42_A.b~/sign/"
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(http.m_iMethod, BSE::CHttpRequest::eGet);
    EXPECT_EQ(http.GetField("Content-Type"), nullptr);
    EXPECT_STREQ(http.GetField("Authorization"), "Bearer T");
    // The hash is still valid here, so only the lookup of the identity can fail.
    sign.m_identity = GsU16("other").c_str();
    EXPECT_EQ(f.Send(sign, "https://gs.example/", http), "");
    EXPECT_EQ(f.Error(), "Identity is unknown.");

    // An algorithm identifier made without parameters carries NULL.
    SIG::CDataValuePtr algorithm;
    BSE::CObjectPtr<SIG::CKey> gsKey(new SIGSVR::GLOBALSIGN::CKey(GsU16(identity).c_str()));
    // The algorithm is an output that is filled even though signing fails, and the checks below
    // read it after the failure.
    EXPECT_FALSE(f.protocol->SignHash(sign.m_hash.Get(), gsKey.Get(), 0, algorithm));
    ASSERT_TRUE(algorithm);
    EXPECT_EQ(GsDer(algorithm.Get()), "300d06092a864886f70d01010b0500");
    EXPECT_FALSE(f.protocol->SignHash(sign.m_hash.Get(), key.Get(), 0, algorithm) &&
                 f.Error() == "Invalid identity.");
}

// A certificate with only 30 seconds left is accepted and stored, yet the identity may be
// requested again. With 3600 seconds left, as in the test above, it may not.
TEST(GlobalSign, ShortLivedIdentityIsRequestedAgain) {
    SGsFixture f;
    const char* identity = "{}";
    BSE::CHttpRequest http;
    f.Send(GsRequest(SIGSVR::eRequestIdentity, 1, identity), "https://gs.example", http);
    ASSERT_TRUE(f.Answer(SIGSVR::eRequestIdentity,
                         "{\"id\": \"a\", \"signing_cert\": \"" + JsonEscaped(GsMakeCertificate("Short", 30)) + "\"}"));
    EXPECT_TRUE(f.protocol->IsRequestSupported(GsRequest(SIGSVR::eRequestIdentity, 1, identity)));
}

// Ids from the server that would change the request path are refused; nothing is sent.
TEST(GlobalSign, UnsafeIdentityIdsFailTheSignRequest) {
    const std::string pem = JsonEscaped(GsMakeCertificate("GS Id", 3600));
    // Each id would alter the URL or is not plain path text: ".." climbs a level, "?" and "#" end
    // the path, and "%2F" decodes to a slash. An empty id is present, so the identity reply
    // accepts it and the refusal comes at signing.
    for (const char* id : {"..", ".", "a?b", "a#b", "%2F", "a/b", "", "a b", "\xC3\xA9"}) {
        SGsFixture f;
        BSE::CHttpRequest http;
        f.Send(GsRequest(SIGSVR::eRequestIdentity, 1, "{}"), "https://gs.example", http);
        ASSERT_TRUE(f.Answer(SIGSVR::eRequestIdentity, std::string("{\"id\": \"") + id +
                                                           "\", \"signing_cert\": \"" + pem + "\"}"));
        SIGSVR::CRequest sign = GsRequest(SIGSVR::eRequestSign, 1, "{}");
        sign.m_hash = GsHash("2.16.840.1.101.3.4.2.1");
        EXPECT_EQ(f.Send(sign, "https://gs.example/", http), "") << id;
        EXPECT_EQ(f.Error(), "Identity id is not a valid path segment.") << id;
        // The target is still the service URL set by Send, so the refused id left no trace in it.
        EXPECT_STREQ(http.m_Target.m_text.GetData(), "https://gs.example/");
    }
}

TEST(GlobalSign, TimeStampDigests) {
    SGsFixture f;
    BSE::CHttpRequest http;
    SIGSVR::CRequest ts = GsRequest(SIGSVR::eRequestSignatureCreation, 1);
    EXPECT_EQ(f.Send(ts, "https://gs.example", http), "");
    EXPECT_EQ(f.Error(), "Invalid signature type in create signature request.");
    ts.m_signatureType = 4;
    // Without a hash the protocol supplies a value of its own, 64 hex digits for 32 bytes, and a
    // different one for each request. No login came before, so serializing does not depend on a
    // token.
    const std::string a = f.Send(ts, "https://gs.example", http);
    const std::string b = f.Send(ts, "https://gs.example", http);
    // The size is asserted first because the search below starts at the length of the prefix.
    ASSERT_EQ(a.size(), std::strlen("https://gs.example/timestamp/") + 64);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef", std::strlen("https://gs.example/timestamp/")), std::string::npos);
    EXPECT_NE(a, b);
    ts.m_hash = GsHash("2.16.840.1.101.3.4.2.1");
    EXPECT_EQ(f.Send(ts, "https://gs.example", http),
              "https://gs.example/timestamp/ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(http.m_iMethod, BSE::CHttpRequest::eGet);
}

// A chain entry that is not PEM ends the list: the certificates before it are kept.
TEST(GlobalSign, TrustChainStopsAtTheFirstBadEntry) {
    SGsFixture f;
    const std::string first = JsonEscaped(GsMakeCertificate("GS Chain First", 3600));
    const std::string third = JsonEscaped(GsMakeCertificate("GS Chain Third", 3600));
    // The list holds a good entry, a number, a text that is not PEM and another good entry. The
    // reply as a whole still succeeds, also with unusable revocation entries.
    ASSERT_TRUE(f.Answer(SIGSVR::eRequestCertificates, "{\"trustchain\": [\"" + first + "\", 7, \"junk\", \"" + third +
                                                           "\"], \"ocsp_revocation_info\": [\"!!\", 5]}"));
    EXPECT_TRUE(f.protocol->GetStore()->FindCertificate(nullptr, GsU16("GS Chain First").c_str(), nullptr, nullptr));
    EXPECT_FALSE(f.protocol->GetStore()->FindCertificate(nullptr, GsU16("GS Chain Third").c_str(), nullptr, nullptr));
    // The chain is optional: a reply without it is not an error.
    EXPECT_TRUE(f.Answer(SIGSVR::eRequestCertificates, "{}"));
}

TEST(GlobalSign, DecodePemCases) {
    // The base64 is split over two lines that must be joined before decoding: "AQID" gives 01 02
    // 03 and "BA==" adds 04.
    const char* const good = "-----BEGIN CERTIFICATE-----\nAQID\nBA==\n-----END CERTIFICATE-----\n";
    SIG::CDataValuePtr v = SIGSVR::GLOBALSIGN::DecodePem(good, "CERTIFICATE");
    ASSERT_TRUE(v);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v->GetData()), static_cast<std::size_t>(v->GetSize())),
              "\x01\x02\x03\x04");
    // In turn: another label, a doubled blank in the first marker, no end marker, no markers at
    // all, empty text, and an end label that differs from the begin label.
    for (const char* bad : {"-----BEGIN KEY-----\nAQID\n-----END KEY-----\n",
                            "-----BEGIN  CERTIFICATE-----\nAQID\n-----END CERTIFICATE-----\n",
                            "-----BEGIN CERTIFICATE-----\nAQID\n", "AQID", "",
                            "-----BEGIN CERTIFICATE-----\nAQID\n-----END KEY-----\n"})
        EXPECT_FALSE(SIGSVR::GLOBALSIGN::DecodePem(bad, "CERTIFICATE")) << bad;
}

// Secrets never reach a trace or a message.
TEST(GlobalSign, SecretsStayOutOfTraces) {
    p11test::CToken::Get(); // traces into the token's folder
    SGsFixture f;
    BSE::CHttpRequest http;
    f.Send(GsRequest(SIGSVR::eRequestLogin, 0), "https://gs.example", http);
    f.Answer(SIGSVR::eRequestLogin, "{\"access_token\": \"tok-secret\"}");
    // No hash is set, so this request fails, and the reply after it lacks its signature; error
    // paths are thereby searched for secrets too.
    f.Send(GsRequest(SIGSVR::eRequestSign, 1, "{}"), "https://gs.example", http);
    f.Answer(SIGSVR::eRequestSign, "{\"bad\": 1}");
    // The error text holds the latest message only, so earlier ones are covered just as far as
    // they were traced.
    const std::string text = p11test::CToken::Get().Trace() + f.Error();
    for (const char* secret : {"key-1", "secret-1", "tok-secret"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

} // namespace
