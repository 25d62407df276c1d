// The ASN.1 protocol both ways, the password digest, provider texts, request building (SAML
// token, identity, key selection), the size-cache key and the server side on parsed and
// written messages; no network.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/hash.h"
#include "base/text.h"
#include "signature/asn1/encoder.h"
#include "signature/asn1/message.h"
#include "signature/service/asn1protocol.h"
#include "signature/service/protocol.h"
#include "signature/service/server.h"
#include "signature/service/session.h"
#include "signature/service/sizecache.h"
#include "streams/memorystream.h"

#include "service_test_util.h"

namespace {

using U16 = BSE::CBasicString<unsigned short>;

U16 Text(const char* utf8) {
    return SIGSVR::MessageText(utf8);
}

std::string Utf8(const U16& text) {
    return BSE::Utf16ToUtf8Text(text.GetData(), BSE::kZeroTerminated);
}
std::string Utf8(const unsigned short* text) {
    return BSE::Utf16ToUtf8Text(text, BSE::kZeroTerminated);
}

std::vector<unsigned char> Sha1(const std::vector<unsigned char>& bytes) {
    BSE::CHashSHA1 sha1;
    sha1.Update(bytes.data(), bytes.size());
    std::vector<unsigned char> out(20);
    sha1.Final(out.data());
    return out;
}

std::vector<unsigned char> Bytes(const BSE::CBasicArray<unsigned char>& array) {
    return std::vector<unsigned char>(array.GetData(), array.GetData() + array.GetCount());
}

std::vector<unsigned char> Bytes(BSE::IBasicStream<unsigned char>* stream) {
    std::vector<unsigned char> out;
    stream->Reset();
    unsigned char buffer[4096];
    for (std::size_t n; (n = stream->Read(buffer, sizeof buffer)) > 0;)
        out.insert(out.end(), buffer, buffer + n);
    return out;
}

BSE::CObjectPtr<BSE::CMemoryStream> Stream(const std::vector<unsigned char>& bytes) {
    return BSE::CObjectPtr<BSE::CMemoryStream>(new BSE::CMemoryStream(bytes.data(), bytes.size()));
}

std::vector<unsigned char> Der(SIG::CDataValue* pValue) {
    SIG::CMessage message;
    EXPECT_TRUE(SIG::EncodeMessage(message, pValue));
    return std::vector<unsigned char>(message.GetData(), message.GetData() + message.GetLength());
}

SIG::CDataValuePtr Decode(const std::vector<unsigned char>& bytes) {
    SIG::CMessage message(bytes.data(), bytes.size());
    SIG::CDataValuePtr p;
    p.Attach(SIG::DecodeMessage(message));
    return p;
}

// A request written by a client protocol and read back by a server protocol.
std::vector<unsigned char> Serialize(SIGSVR::CProtocolASN1& protocol, const SIGSVR::CRequest& request) {
    BSE::CObjectPtr<BSE::CMemoryStream> pBody(new BSE::CMemoryStream(0, 8192));
    BSE::CHttpRequest http;
    EXPECT_TRUE(protocol.SerializeRequest(http, request, nullptr, pBody.Get()));
    return Bytes(pBody.Get());
}

BSE::CObjectPtr<SIGSVR::CSession> OpenOffline(const std::string& provider,
                                              SIG::CSessionProperties* pProperties = nullptr) {
    return BSE::CObjectPtr<SIGSVR::CSession>(SIGSVR::CreateSession(provider.c_str(), pProperties));
}

} // namespace

TEST(ServicePasswordDigest, TwoBytesPerUnitModulo255) {
    struct SCase {
        std::vector<unsigned short> units;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {{}, {}},
        {{0x00E9}, {0x00, 0xE9}},
        {{0x00FF}, {0x00, 0x00}},
        {{0x01FF}, {0x01, 0x01}},
        {{'a', 0x4E2D}, {0x00, 'a', 0x4E, static_cast<unsigned char>(0x4E2D % 255)}},
    };
    for (const SCase& c : cases) {
        std::vector<unsigned short> text(c.units);
        text.push_back(0);
        BSE::CBasicArray<unsigned char> digest;
        SIGSVR::GetPasswordDigest(text.data(), digest);
        EXPECT_EQ(Bytes(digest), Sha1(c.bytes)) << c.units.size();
    }
    BSE::CBasicArray<unsigned char> none;
    SIGSVR::GetPasswordDigest(nullptr, none);
    EXPECT_EQ(Bytes(none), Sha1({}));
}

TEST(ServiceProviderText, PrefixCutAndSemicolons) {
    EXPECT_EQ(SIGSVR::CreateSession("HTTP://127.0.0.1:1/;pw", nullptr), nullptr);
    EXPECT_EQ(SIGSVR::CreateSession(nullptr, nullptr), nullptr);
    EXPECT_EQ(SIGSVR::CreateSession("/usr/lib/module.so;0;pin", nullptr), nullptr);
    struct SCase {
        std::string provider;
        std::string url;
        std::vector<unsigned short> password;
    } cases[] = {
        {"http://127.0.0.1:1/s", "http://127.0.0.1:1/s", {}},
        {"httpx://127.0.0.1:1/s;", "httpx://127.0.0.1:1/s", {}},
        {"http://127.0.0.1:1/s;a;b", "http://127.0.0.1:1/s", {'a', ';', 'b'}},
        {"http://127.0.0.1:1/" + std::string(2960, 'x') + ";pw",
         "http://127.0.0.1:1/" + std::string(2047 - 19, 'x'),
         {}},
    };
    for (const SCase& c : cases) {
        auto pSession = OpenOffline(c.provider);
        ASSERT_TRUE(pSession) << c.provider;
        EXPECT_EQ(std::string(pSession->GetUrl().m_text.GetData()), c.url);
        SIGSVR::CRequest request;
        pSession->BuildRequest(SIGSVR::eRequestPing, nullptr, nullptr, request, nullptr);
        std::vector<unsigned short> password(c.password);
        password.push_back(0);
        BSE::CBasicArray<unsigned char> expected;
        SIGSVR::GetPasswordDigest(password.data(), expected);
        EXPECT_EQ(Bytes(request.m_passwordDigest), Bytes(expected)) << c.provider.substr(0, 40);
    }
}

TEST(ServiceProtocol, KeySelectionAuthenticationAndOptions) {
    BSE::CObjectPtr<SIGSVR::CProtocolASN1> pClient(new SIGSVR::CProtocolASN1());
    const unsigned char fingerprint[20] = {9, 8, 7};
    struct SCase {
        const char* name;
        bool fingerprint;
        const char* subject;
        const char* issuer;
        const char* serial;
        int method; // -1: NULL
    } cases[] = {
        {"fingerprint first", true, "S", "I", "1", 0},   {"issuer and serial", false, "S", "I", "1", 1},
        {"subject with issuer", false, "S", "I", "", 2}, {"subject alone", false, "S", "", "", 2},
        {"issuer alone", false, "", "I", "", -1},        {"nothing", false, "", "", "", -1},
    };
    for (const SCase& c : cases) {
        SIGSVR::CRequest request;
        request.m_requestType = SIGSVR::eRequestInformational;
        request.m_signatureType = 5;
        if (c.fingerprint)
            SIGSVR::AssignBytes(request.m_fingerprint, fingerprint, 20);
        request.m_subject = Text(c.subject);
        request.m_issuer = Text(c.issuer);
        request.m_serialNumber = Text(c.serial);
        SIGSVR::AssignBytes(request.m_passwordDigest, fingerprint, 20);
        const std::string token = "<token/>";
        SIGSVR::AssignBytes(request.m_samlToken, reinterpret_cast<const unsigned char*>(token.data()),
                            token.size());
        request.m_revocationInfo = 2;
        const std::vector<unsigned char> der = Serialize(*pClient, request);
        SIG::CDataValuePtr pMessage = Decode(der);
        ASSERT_TRUE(pMessage) << c.name;
        ASSERT_EQ(pMessage->GetCount(), 8) << c.name;
        // Only the token is sent ([1]), never both.
        EXPECT_EQ(pMessage->GetAt(2)->GetTag(), 1) << c.name;
        const SIG::CDataValue* pKey = pMessage->GetAt(3);
        if (c.method < 0) {
            EXPECT_EQ(pKey->GetTag(), 5) << c.name;
        } else {
            ASSERT_EQ(pKey->GetTag(), 16) << c.name;
            EXPECT_EQ(pKey->GetAt(0)->GetIntValue(), c.method) << c.name;
            if (c.method == 2) {
                EXPECT_EQ(pKey->GetAt(2)->GetTag(), *c.issuer != 0 ? 12 : 5) << c.name;
            }
        }
        EXPECT_EQ(pMessage->GetAt(5)->GetIntValue(), 5);
        EXPECT_EQ(pMessage->GetAt(7)->GetIntValue(), 1);

        BSE::CObjectPtr<SIGSVR::CProtocolASN1> pServer(new SIGSVR::CProtocolASN1());
        SIGSVR::CRequest read;
        ASSERT_TRUE(pServer->ParseRequest(Stream(der).Get(), "application/signature-request", nullptr, read))
            << Utf8(pServer->GetErrorMessage());
        EXPECT_EQ(read.m_requestType, SIGSVR::eRequestInformational);
        EXPECT_EQ(Bytes(read.m_samlToken), std::vector<unsigned char>(token.begin(), token.end()));
        EXPECT_TRUE(read.m_passwordDigest.IsEmpty());
        EXPECT_EQ(read.m_revocationInfo, 3);
        EXPECT_EQ(read.m_signatureType, 5);
        EXPECT_EQ(read.m_fingerprint.IsEmpty(), c.method != 0);
    }
}

TEST(ServiceProtocol, HashAndTimeStampServer) {
    BSE::CObjectPtr<SIGSVR::CProtocolASN1> pClient(new SIGSVR::CProtocolASN1());
    SIGSVR::CRequest request;
    request.m_requestType = SIGSVR::eRequestSignatureCreation;
    request.m_signatureType = 1;
    request.m_hash = SIG::CreateBSEHash(SIG::g_szOID_OIWSEC_sha256);
    request.m_hash->Update("abc", 3);
    request.m_addTimeStamp = true;
    request.m_timeStampUrl.SetText("http://tsauser:tsapass@tsa.example/ts");
    // Without authentication the server refuses the request.
    BSE::CObjectPtr<SIGSVR::CProtocolASN1> pStrict(new SIGSVR::CProtocolASN1());
    SIGSVR::CRequest refused;
    EXPECT_FALSE(pStrict->ParseRequest(Stream(Serialize(*pClient, request)).Get(),
                                       "application/x-signature-request", nullptr, refused));
    EXPECT_EQ(Utf8(pStrict->GetErrorMessage()), "Unkown authentication type 5.");
    SIGSVR::GetPasswordDigest(nullptr, request.m_passwordDigest);
    const std::vector<unsigned char> der = Serialize(*pClient, request);
    SIG::CDataValuePtr pMessage = Decode(der);
    ASSERT_TRUE(pMessage);
    const SIG::CDataValue* pServerValue = pMessage->GetAt(6);
    ASSERT_EQ(pServerValue->GetTag(), 16);
    U16 url, user;
    pServerValue->GetAt(0)->GetText(url);
    pServerValue->GetAt(1)->GetText(user);
    EXPECT_EQ(Utf8(url), "http://tsa.example/ts");
    EXPECT_EQ(Utf8(user), "tsauser:tsapass");
    EXPECT_EQ(pMessage->GetAt(7)->GetIntValue(), 0);

    BSE::CObjectPtr<SIGSVR::CProtocolASN1> pServer(new SIGSVR::CProtocolASN1());
    SIGSVR::CRequest read;
    ASSERT_TRUE(pServer->ParseRequest(Stream(der).Get(), "application/x-signature-request", nullptr, read))
        << Utf8(pServer->GetErrorMessage());
    ASSERT_TRUE(read.m_hash);
    EXPECT_STREQ(read.m_hash->GetAlgorithm(), SIG::g_szOID_OIWSEC_sha256);
    EXPECT_FALSE(read.m_hash->Update("x", 1));
    EXPECT_EQ(read.m_hash->GetValue()->GetSize(), 32u);
    EXPECT_TRUE(read.m_addTimeStamp);
    EXPECT_STREQ(read.m_timeStampUrl.m_text.GetData(), "http://tsauser:tsapass@tsa.example/ts");
    EXPECT_EQ(read.m_revocationInfo, 0);
    EXPECT_TRUE(read.m_subject.IsEmpty());
}

TEST(ServiceProtocol, ResponsesAndTheVersionDowngrade) {
    auto response = [](std::initializer_list<SIG::CDataValue*> elements) {
        SIG::CDataValuePtr p(new SIG::CSequence());
        for (SIG::CDataValue* e : elements)
            p->Add(e);
        return Der(p.Get());
    };
    BSE::CObjectPtr<SIGSVR::CProtocolASN1> pProtocol(new SIGSVR::CProtocolASN1());
    SIGSVR::CResponse r;
    const char* kType = "application/x-signature-response";
    // Version 1: no message element.
    ASSERT_TRUE(pProtocol->ParseResponse(
        Stream(response({new SIG::CIntegerValue(1), new SIG::CIntegerValue(0), new SIG::CIntegerValue(8000)}))
            .Get(),
        kType, 200, nullptr, r));
    EXPECT_EQ(r.m_signatureSize, 8000);
    // Code 6 without a message.
    ASSERT_TRUE(
        pProtocol->ParseResponse(Stream(response({new SIG::CIntegerValue(3), new SIG::CIntegerValue(6),
                                                  new SIG::CNullValue(), new SIG::CNullValue()}))
                                     .Get(),
                                 kType, 200, nullptr, r));
    EXPECT_EQ(Utf8(r.m_message), "Private key not available.");
    // A version-2 answer: later requests carry version 2 without the signature type, and
    // CAdES is no longer served.
    EXPECT_TRUE(pProtocol->IsRequestTypeSupported(SIGSVR::eRequestSignatureCreation, 5));
    ASSERT_TRUE(
        pProtocol->ParseResponse(Stream(response({new SIG::CIntegerValue(2), new SIG::CIntegerValue(0),
                                                  new SIG::CNullValue(), new SIG::CIntegerValue(10)}))
                                     .Get(),
                                 "application/signature-response", 200, nullptr, r));
    EXPECT_FALSE(pProtocol->IsRequestTypeSupported(SIGSVR::eRequestSignatureCreation, 5));
    EXPECT_TRUE(pProtocol->IsRequestTypeSupported(SIGSVR::eRequestInformational, 1));
    SIGSVR::CRequest request;
    request.m_requestType = SIGSVR::eRequestPing;
    SIG::CDataValuePtr pSent = Decode(Serialize(*pProtocol, request));
    ASSERT_TRUE(pSent);
    EXPECT_EQ(pSent->GetAt(0)->GetIntValue(), 2);
    EXPECT_EQ(pSent->GetCount(), 7);

    struct SCase {
        std::vector<unsigned char> body;
        const char* type;
        const char* message;
    } failures[] = {
        {response({new SIG::CIntegerValue(4), new SIG::CIntegerValue(0)}), kType,
         "Message format version 4 is not supported."},
        {{0x01, 0x02}, kType, "Unable to decode message."},
        {response({new SIG::CIntegerValue(3)}), "application/signature-response; charset=x",
         "Invalid content type: 'application/signature-response; charset=x'."},
        {response({new SIG::CIntegerValue(3)}), nullptr, "Invalid content type: '(null)'."},
        {response({new SIG::CIntegerValue(3), new SIG::CIntegerValue(0), new SIG::CNullValue()}), kType,
         "Invalid format, expected signature or signature size."},
    };
    for (const SCase& c : failures) {
        BSE::CObjectPtr<SIGSVR::CProtocolASN1> p(new SIGSVR::CProtocolASN1());
        EXPECT_FALSE(p->ParseResponse(Stream(c.body).Get(), c.type, 200, nullptr, r));
        EXPECT_EQ(Utf8(p->GetErrorMessage()), c.message);
    }
    EXPECT_EQ(std::string(pProtocol->GetResponseContentType("application/signature-request")),
              "application/signature-response");
    EXPECT_EQ(std::string(pProtocol->GetResponseContentType(nullptr)), "application/x-signature-response");
}

TEST(ServiceServer, PasswordPingSamlAndVersions) {
    const std::vector<unsigned short> password{'p', 0x00E9, 0};
    SIGSVR::CRequest ping;
    ping.m_requestType = SIGSVR::eRequestPing;
    SIGSVR::GetPasswordDigest(password.data(), ping.m_passwordDigest);
    SIGSVR::CResponse answer;
    SIGSVR::ServeSignatureRequest(nullptr, password.data(), ping, answer);
    EXPECT_EQ(answer.m_resultCode, 0);
    EXPECT_TRUE(answer.m_signature.IsEmpty());
    EXPECT_EQ(answer.m_signatureSize, 0);
    EXPECT_EQ(answer.m_requestType, SIGSVR::eRequestPing);

    SIGSVR::CRequest saml(ping);
    saml.m_passwordDigest.RemoveAll();
    SIGSVR::AssignBytes(saml.m_samlToken, reinterpret_cast<const unsigned char*>("<a/>"), 4);
    SIGSVR::ServeSignatureRequest(nullptr, nullptr, saml, answer);
    EXPECT_EQ(answer.m_resultCode, 7);
    EXPECT_EQ(Utf8(answer.m_message), "Invalid password for token.");

    // Whole messages: a version-4 request is answered in version 3; garbage is refused.
    auto handle = [&](const std::vector<unsigned char>& body) {
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pOut;
        pOut.Attach(SIGSVR::HandleSignatureRequest(nullptr, password.data(), Stream(body).Get()));
        EXPECT_TRUE(pOut);
        return pOut ? Decode(Bytes(pOut.Get())) : SIG::CDataValuePtr();
    };
    SIG::CDataValuePtr pV4(new SIG::CSequence());
    pV4->Add(new SIG::CIntegerValue(4));
    SIG::CDataValuePtr pAnswer = handle(Der(pV4.Get()));
    ASSERT_TRUE(pAnswer);
    EXPECT_EQ(pAnswer->GetAt(0)->GetIntValue(), 3);
    EXPECT_EQ(pAnswer->GetAt(1)->GetIntValue(), 7);
    U16 text;
    pAnswer->GetAt(2)->GetText(text);
    EXPECT_EQ(Utf8(text), "Message format version 4 is not supported.");
    pAnswer = handle({0x04, 0x01, 0x00});
    ASSERT_TRUE(pAnswer);
    pAnswer->GetAt(2)->GetText(text);
    EXPECT_EQ(Utf8(text), "Unable to decode message.");

    BSE::CObjectPtr<SIGSVR::CProtocolASN1> pClient(new SIGSVR::CProtocolASN1());
    pAnswer = handle(Serialize(*pClient, ping));
    ASSERT_TRUE(pAnswer);
    EXPECT_EQ(pAnswer->GetAt(1)->GetIntValue(), 0);
    EXPECT_EQ(SIGSVR::HandleSignatureRequest(nullptr, nullptr, nullptr), nullptr);
}

TEST(ServiceRequest, SamlTokenIdentityAndSizeKey) {
    const std::string& home = svctest::g_testHome;
    const std::string ns = "urn:oasis:names:tc:SAML:2.0:assertion";
    pdfa_test::WriteFile(home + "/token.xml",
                         "<p:Response xmlns:p='urn:x'><a:Assertion xmlns:a='" + ns +
                             "'><a:Subject><a:NameID>signer@example</a:NameID></a:Subject>"
                             "</a:Assertion></p:Response>");
    pdfa_test::WriteFile(home + "/rooted.xml",
                         "<a:Assertion xmlns:a='" + ns +
                             "'><a:Subject><a:NameID>x</a:NameID></a:Subject></a:Assertion>");
    struct SCase {
        std::u16string token;
        const char* identity;
        bool tokenSent;
    } cases[] = {
        {u"", "from-property", false},
        {std::u16string(u"/nonexistent/token.xml"), "", false},
        {std::u16string(home.begin(), home.end()) + u"/token.xml", "signer@example", true},
        {std::u16string(home.begin(), home.end()) + u"/rooted.xml", "", true},
    };
    for (const SCase& c : cases) {
        BSE::CObjectPtr<SIG::CSessionProperties> pProperties(new SIG::CSessionProperties());
        pProperties->SetText(u"Identity", u"from-property");
        pProperties->SetText(u"RequestID", u"id-1");
        if (!c.token.empty())
            pProperties->SetText(u"SAMLToken", c.token.c_str());
        auto pSession = OpenOffline("http://127.0.0.1:1/;pw", pProperties.Get());
        SIGSVR::CRequest request;
        pSession->BuildRequest(SIGSVR::eRequestInformational, nullptr, nullptr, request, nullptr);
        EXPECT_EQ(Utf8(request.m_identity), c.identity);
        EXPECT_EQ(request.m_samlToken.IsEmpty(), !c.tokenSent);
        EXPECT_EQ(request.m_passwordDigest.IsEmpty(), c.tokenSent);
        EXPECT_EQ(Utf8(request.m_requestId), "id-1");
    }

    // The cache key: request ID, password and hash take no part; the rest does.
    SIGSVR::CRequest base;
    base.m_identity = Text("alice");
    base.m_signatureType = 1;
    const std::string url = "http://127.0.0.1:1/";
    const std::string name = SIGSVR::GetSignatureSizeFileName(base, url.c_str());
    ASSERT_EQ(name.size(), 36u);
    EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"), 32u);
    SIGSVR::CRequest same(base);
    same.m_requestId = Text("other");
    SIGSVR::GetPasswordDigest(nullptr, same.m_passwordDigest);
    same.m_hash = SIG::CreateBSEHash(SIG::g_szOID_OIWSEC_sha1);
    EXPECT_EQ(SIGSVR::GetSignatureSizeFileName(same, url.c_str()), name);
    std::vector<SIGSVR::CRequest> others(5, base);
    others[0].m_identity = Text("bob");
    others[1].m_profile = Text("p");
    others[2].m_signatureType = 5;
    others[3].m_revocationInfo = 3;
    others[4].m_addTimeStamp = true;
    for (const SIGSVR::CRequest& other : others)
        EXPECT_NE(SIGSVR::GetSignatureSizeFileName(other, url.c_str()), name);
    EXPECT_NE(SIGSVR::GetSignatureSizeFileName(base, "http://127.0.0.1:2/"), name);

    // Stored as "%x" of the size.
    BSE::CFileCache<false>& cache = SIGSVR::GetSignatureSizeCache();
    ASSERT_TRUE(SIGSVR::StoreSignatureSize(cache, url.c_str(), base, 8200));
    EXPECT_EQ(SIGSVR::LookupSignatureSize(cache, url.c_str(), base), 8200u);
    EXPECT_EQ(pdfa_test::ReadFile(svctest::SizeCacheFolder() + "/" + name).substr(20), "2008");
    EXPECT_EQ(SIGSVR::LookupSignatureSize(cache, url.c_str(), others[0]), 0u);
}

TEST(ServiceShared, HashFromValueAndBase64) {
    auto hashValue = [](const char* oid, bool withDigest) {
        SIG::CDataValuePtr pAlgorithm(new SIG::CSequence());
        pAlgorithm->Add(new SIG::CObjectIdentifier(oid));
        SIG::CDataValuePtr p(new SIG::CSequence());
        p->Add(pAlgorithm.Get());
        if (withDigest)
            p->Add(new SIG::COctetStringValue("0123456789abcdef0123", 20));
        return p;
    };
    SIG::CHashPtr pHash(SIGSVR::CreateHashFromValue(hashValue("1.3.14.3.2.26", true).Get()));
    ASSERT_TRUE(pHash);
    EXPECT_STREQ(pHash->GetAlgorithm(), "1.3.14.3.2.26");
    EXPECT_EQ(pHash->GetValue()->GetSize(), 20u);
    EXPECT_EQ(SIGSVR::CreateHashFromValue(hashValue("1.3.14.3.2.26", false).Get()), nullptr);
    EXPECT_EQ(SIGSVR::CreateHashFromValue(nullptr), nullptr);

    U16 text;
    EXPECT_TRUE(SIGSVR::EncodeBase64(nullptr, 0, text));
    EXPECT_TRUE(text.IsEmpty());
    const unsigned char one = 0xFB;
    EXPECT_TRUE(SIGSVR::EncodeBase64(&one, 1, text));
    EXPECT_EQ(Utf8(text), "+w==");
    BSE::CBasicArray<unsigned char> back;
    EXPECT_TRUE(SIGSVR::DecodeBase64(text.GetData(), back));
    EXPECT_EQ(Bytes(back), std::vector<unsigned char>{0xFB});
    EXPECT_FALSE(SIGSVR::DecodeBase64(nullptr, back));
}

TEST(ServiceProviderText, FirstProviderAndProtocolChoice) {
    SIGSVR::RegisterProvider();
    SIG::CSessionPtr pSession = SIG::CSession::Create("http://127.0.0.1:1/;pw", nullptr);
    EXPECT_NE(dynamic_cast<SIGSVR::CSession*>(pSession.Get()), nullptr);
    SIG::SetSessionProvider(SIG::eProviderRemoteService, nullptr, nullptr);
    struct SCase {
        std::vector<const char16_t*> names;
        const char* message;
    } cases[] = {
        {{u"DSSProfile", u"api_key"}, "Unknown DSS profile specified."},
        {{u"secret"}, "Invalid configuration for QuoVadis sealsign."},
        {{u"api_key"}, "Invalid configuration for GlobalSign service."},
    };
    for (const SCase& c : cases) {
        BSE::CObjectPtr<SIG::CSessionProperties> pProperties(new SIG::CSessionProperties());
        for (const char16_t* name : c.names)
            pProperties->SetText(name, u"x");
        auto pRemote = OpenOffline("https://127.0.0.1:1/", pProperties.Get());
        EXPECT_EQ(pRemote->GetProtocol(), nullptr);
        EXPECT_FALSE(pRemote->IsValid());
        const std::u16string text = pRemote->GetErrorText();
        EXPECT_EQ(Utf8(reinterpret_cast<const unsigned short*>(text.c_str())), c.message);
        SIG::CSignaturePtr pPing = pRemote->Test(nullptr);
        EXPECT_EQ(pPing->m_nCode, 7);
        EXPECT_EQ(Utf8(pPing->m_message), "Request type ping is not supported by the protocol.");
    }
}
