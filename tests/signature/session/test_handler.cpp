// The signature handler's entry points over a software session with a test PKI: argument and
// version checks, SubFilter rewriting, digest choice, messages, signing and sizing, and the
// validation of what it signed (valid, modified, untrusted).
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../../base/trace_capture.h"
#include "../certificates/pki_test_util.h"
#include "signature/certificates/store.h"
#include "signature/pkcs11/module.h"
#include "signature/revocation/validation.h"
#include "converter/signaturehandler/handler.h"
#include "../revocation/revocation_test_util.h"
#include "test_session_util.h"

namespace {

using Bytes = std::vector<unsigned char>;

// VerifyHash reads this flag at each call, so a test can switch it on after signing with a working
// time-stamp and then validate the same CMS again. SetUp clears it.
bool g_bTokenUnsupported = false;

// The software session with a store of the PKI and an OpenSSL verification of hashes.
class CHandlerSession : public sessiontest::CSoftwareSession {
public:
    // bTrustRoot is copied into the session here. Changing g_bTrustRoot later has no effect on a
    // session that already exists; the test has to destroy it and create another.
    CHandlerSession(SIG::CSessionProperties* pProperties, const std::string& key, bool bTrustRoot)
        : sessiontest::CSoftwareSession(pProperties, key), m_bTrustRoot(bTrustRoot) {}
    // The name "CA" asks for the trusted certificates; another name, or null, gets all three of
    // the PKI. The signer's own certificate "other" is kept out of the trusted set, so trust has
    // to come from the chain above it.
    SIG::CCertificateStorePtr GetCertificateStore(const char* szName, bool, SIG::CSessionProperties*) override {
        const pkitest::CPki& pki = pkitest::CPki::Get();
        BSE::CObjectPtr<SIG::CEmbeddedStore> pStore(new SIG::CEmbeddedStore("Test Store"));
        const bool bTrust = szName != nullptr && std::strcmp(szName, "CA") == 0;
        // With m_bTrustRoot set, "CA" yields ca and root; with it cleared the same name yields a
        // store without certificates, not a null store. That empty store is what turns a good
        // signature into result 5.
        for (const char* name : {"other", "ca", "root"})
            if (!bTrust || (m_bTrustRoot && std::strcmp(name, "other") != 0))
                pStore->AddCertificate(pki.Cert(name).Get());
        return SIG::CCertificateStorePtr(pStore.Get());
    }
    // Answers 0 for a good signature, 4 for a bad one or for a certificate OpenSSL can't read, and
    // -2 for the simulated unknown algorithm. The hash value goes to OpenSSL as a finished digest
    // and is not hashed again. The unnamed second data value is not looked at.
    int VerifyHash(SIG::CCertificate* pCertificate, SIG::CDataValue*, SIG::CDataValue* pSignatureValue,
                   SIG::CHash* pHash) override {
        // A time-stamp signed with an algorithm the provider does not know.
        if (g_bTokenUnsupported && pCertificate->GetSubjectName() != nullptr &&
            std::u16string(reinterpret_cast<const char16_t*>(pCertificate->GetSubjectName())) == u"Test TSA")
            return -2;
        SIG::CDataValuePtr pEncoded = pCertificate->GetEncoded();
        // d2i_X509 moves the pointer it is given past the bytes it read, so it gets this copy.
        // pEncoded has to stay alive until the parse is done, because p points into its buffer.
        const unsigned char* p = pEncoded->GetData();
        X509* x = d2i_X509(nullptr, &p, static_cast<long>(pEncoded->GetSize()));
        EVP_PKEY_CTX* ctx = x != nullptr ? EVP_PKEY_CTX_new(X509_get0_pubkey(x), nullptr) : nullptr;
        SIG::CDataValuePtr pDigest = pHash->GetValue();
        // EVP_PKEY_verify returns 1 for a match, 0 for a mismatch and a negative number for an
        // error. Comparing with 1 keeps an error from counting as true. A null ctx, after a failed
        // parse, stops the chain before the first call.
        const bool ok = ctx != nullptr && EVP_PKEY_verify_init(ctx) == 1 &&
                        EVP_PKEY_verify(ctx, pSignatureValue->GetData(), pSignatureValue->GetSize(), pDigest->GetData(),
                                        pDigest->GetSize()) == 1;
        // Both free functions accept null, so the path with an unreadable certificate needs no
        // branch of its own. The key came from X509_get0_pubkey, which lends it without a new
        // reference, so it must not be freed here.
        EVP_PKEY_CTX_free(ctx);
        X509_free(x);
        return ok ? 0 : 4;
    }
    bool m_bTrustRoot;
};

// What the factory makes: a valid session, or one that failed with a long text.
bool g_bFailing = false;
// Read by Factory at the moment a session is made, so it must be set before pfCreateSession.
bool g_bTrustRoot = true;

// The provider text is ignored: the two flags alone decide what is made. SetUp registers this
// function for the PKCS#11 slot, and from there both pfCreateSession and the profile sessions
// reach it.
SIG::CSession* Factory(const char*, SIG::CSessionProperties* pProperties) {
    if (g_bFailing) {
        class CFailed : public sessiontest::CSoftwareSession {
        public:
            using sessiontest::CSoftwareSession::CSoftwareSession;
            // The session object exists but reports itself unusable, which is a different case
            // from a factory that returns null. The handler has to fetch the error text from it.
            bool IsValid() const override { return false; }
        };
        auto* p = new CFailed(pProperties);
        // 300 characters are more than the record's message can hold. The test expects 255 of them
        // back, so this length must stay above 255 for the cut to be seen.
        const std::u16string text(300, u'x');
        p->SetErrorText(reinterpret_cast<const unsigned short*>(text.c_str()));
        return p;
    }
    return new CHandlerSession(pProperties, pkitest::CPki::Get().Path("other.key"), g_bTrustRoot);
}

// The signer's property map: a fixed list of text properties.
struct SProperties {
    // The position in this vector is the iteration value the callbacks hand out. The text pointers
    // they return point into these strings, so they are good until the list is replaced; tests
    // replace it only between handler calls.
    std::vector<std::pair<std::u16string, std::u16string>> m_items;
    TPdfSessionProperties m_callbacks{};
    // pContext holds the address of this object, so an SProperties must not be copied or moved
    // after construction. The lambdas capture nothing, which is what lets them convert to plain
    // function pointers; they get back to the object through the context argument.
    SProperties() {
        m_callbacks.pContext = this;
        // Iteration runs from pfFirst up to, but not including, pfEnd. Two items give 0, 1 and
        // then 2, which equals the end; an empty list gives 0 for both and is finished at once.
        m_callbacks.pfFirst = [](void*) { return 0; };
        m_callbacks.pfEnd = [](void* c) { return static_cast<int>(static_cast<SProperties*>(c)->m_items.size()); };
        m_callbacks.pfNext = [](void*, int n) { return n + 1; };
        m_callbacks.pfName = [](void* c, int n) {
            return reinterpret_cast<const unsigned short*>(static_cast<SProperties*>(c)->m_items[n].first.c_str());
        };
        m_callbacks.pfType = [](void*, const unsigned short*) { return 0; };
        // A linear search that takes the first item of that name, so a duplicate further down is
        // hidden. A name not in the list gives null, which stands for a property that was not set.
        m_callbacks.pfString = [](void* c, const unsigned short* szName) -> const unsigned short* {
            for (const auto& item : static_cast<SProperties*>(c)->m_items)
                if (item.first == reinterpret_cast<const char16_t*>(szName))
                    return reinterpret_cast<const unsigned short*>(item.second.c_str());
            return nullptr;
        };
    }
};

// A data source over bytes in memory. It can't be rewound: once read to the end it delivers
// nothing more, so Sign and Validate each build a fresh one. As the context is its own address, it
// must stay where it was constructed.
struct SReader {
    Bytes m_data;
    std::size_t m_position = 0;
    TPdfSignatureDataSource m_source{};
    explicit SReader(Bytes data) : m_data(std::move(data)) {
        m_source.pContext = this;
        // The whole length, not what is left to read; it stays the same while the position moves
        // on.
        m_source.pfGetLength = [](void* c) { return static_cast<int64_t>(static_cast<SReader*>(c)->m_data.size()); };
        m_source.pfRead = [](void* c, unsigned char* p, int64_t n) -> int64_t {
            auto* r = static_cast<SReader*>(c);
            // The request is cut to what remains. Three bytes read two at a time give 2, 1 and
            // then 0, and the 0 marks the end of the data.
            const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(n), r->m_data.size() - r->m_position);
            std::memcpy(p, r->m_data.data() + r->m_position, k);
            r->m_position += k;
            return static_cast<int64_t>(k);
        };
    }
};

// Copies up to the terminating zero, so the comparison keeps its text even when a later call
// overwrites the record's message.
std::u16string Message(const TPdfSignatureSession& record) {
    return reinterpret_cast<const char16_t*>(record.szMessage);
}

// The signature time-stamp token of a CMS: where it starts and how long it is (0: none).
struct SToken {
    std::size_t m_nOffset = 0;
    std::size_t m_nLength = 0;
};
// Searches for the attribute's encoded identifier and then steps over two DER headers: the SET
// around the value and the SEQUENCE that is the token. The token's length counts its own header,
// so the range can be copied as it stands. When the bytes have another form the result has length
// 0.
SToken FindToken(const Bytes& cms) {
    static const unsigned char kOid[] = {0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x10, 0x02, 0x0E};
    SToken token;
    const auto it = std::search(cms.begin(), cms.end(), std::begin(kOid), std::end(kOid));
    // Computed before it is known whether the search succeeded. Without a match p lies beyond the
    // end, but it is just a number, and the next condition tests for that case before it indexes
    // anything.
    std::size_t p = static_cast<std::size_t>(it - cms.begin()) + sizeof kOid;
    if (it == cms.end() || p + 2 > cms.size() || cms[p] != 0x31)
        return token;
    // Skips the tag and the length of the SET. A first length byte below 0x80 is the length
    // itself, so 2 bytes are skipped; 0x82 means that two more length bytes follow, so 4 are
    // skipped.
    p += 2 + ((cms[p + 1] & 0x80) != 0 ? (cms[p + 1] & 0x7F) : 0);
    // Only a SEQUENCE with a two-byte length is accepted, since the next statement reads exactly
    // two. In DER that covers contents of 256 to 65535 bytes.
    if (p + 4 > cms.size() || cms[p] != 0x30 || cms[p + 1] != 0x82)
        return token;
    // Four header bytes plus the big-endian length: length bytes 0x05 and 0x10 give 4 + 1280 + 16
    // = 1300.
    const std::size_t n = 4 + (static_cast<std::size_t>(cms[p + 2]) << 8) + cms[p + 3];
    // A length that reaches past the end of the CMS leaves the token at 0, so callers can copy the
    // range without a check of their own.
    if (p + n <= cms.size())
        token = {p, n};
    return token;
}

// Each test gets a fresh record and an empty property list, but no session: the tests call
// pfCreateSession themselves, because some of them look at the handler before one exists or change
// the flags first.
class HandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, while TearDown still runs.
        ASSERT_TRUE(pkitest::CPki::Get().ok);
        // The flags are globals and outlive a test, so they are put back to the normal case before
        // anything can create a session.
        g_bFailing = false;
        g_bTrustRoot = true;
        g_bTokenUnsupported = false;
        SIG::InstallSignatureHandler();
        SIG::InstallValidationInformation();
        SIG::SetSessionProvider(SIG::eProviderPKCS11, Factory, nullptr);
        m_record.szProvider = reinterpret_cast<const unsigned short*>(u"test");
        m_record.pProperties = &m_properties.m_callbacks;
    }
    // The session goes first, while its properties and the installed operations are still there;
    // then the hooks and the provider slot are emptied so that nothing carries over into another
    // test. It also runs for tests whose session is already destroyed or was not created.
    void TearDown() override {
        F().pfDestroySession(&m_record);
        SIG::SetSessionOperations(nullptr);
        SIG::SetProfileSessionFactory(nullptr);
        SIG::SetCreateTimeStamp(nullptr);
        SIG::SetAddValidationInformation(nullptr);
        SIG::SetEmbedRevocationInformation(nullptr);
        SIG::SetSessionProvider(SIG::eProviderPKCS11, nullptr, nullptr);
    }
    static const TSignaturePluginFunctions& F() { return SIG::GetSignatureHandlerFunctions(); }
    // nSize has to be filled in, because the handler compares it before it uses the rest and
    // refuses 247 and 249. The value-initialised rest means "not given" for pointers and lengths.
    TPdfSignatureRequest NewRequest() {
        TPdfSignatureRequest r{};
        r.nSize = sizeof r;
        r.pSession = &m_record;
        r.szName = reinterpret_cast<const unsigned short*>(u"Other Signer");
        return r;
    }
    // Size then create over the data; the CMS bytes (empty on failure).
    Bytes Sign(const Bytes& data, const char* szSubFilter, int* pnResult = nullptr, const char16_t* szTsa = nullptr) {
        // One request goes through both calls, so the filter names that sizing writes into it are
        // still there when the signature is created.
        TPdfSignatureRequest r = NewRequest();
        r.szSubFilter = szSubFilter;
        r.szTimeStampURL = reinterpret_cast<const unsigned short*>(szTsa);
        const int64_t nSize = F().pfGetSignatureSize(&r, nullptr);
        SReader reader(data);
        const int nResult = F().pfCreateSignature(&r, &reader.m_source, nullptr);
        if (pnResult != nullptr)
            *pnResult = nResult;
        Bytes cms;
        if (r.pData != nullptr) {
            // A caller reserves room for the signature from the estimate, so an estimate that is
            // too small would be an error even if the CMS itself is good. Signing more than needed
            // is fine, fewer bytes than estimated is expected.
            EXPECT_LE(static_cast<int64_t>(r.nDataLength), nSize) << "signature exceeds its estimate";
            // The bytes are copied before pfFreeBuffer releases the handler's buffer.
            cms.assign(r.pData, r.pData + r.nDataLength);
        }
        F().pfFreeBuffer(&r);
        return cms;
    }
    // Returns the handler's code. The tests here meet 0 for valid, 1 for unreadable, 2 for changed
    // data, 5 for a missing trusted root, 7 and 8 for time-stamp trouble and 10 for a breach of
    // the CAdES rules.
    int Validate(const Bytes& cms, const Bytes& data, const char* szSubFilter, TPdfSignatureRequest* pOut = nullptr) {
        TPdfSignatureRequest r = NewRequest();
        r.szSubFilter = szSubFilter;
        // The request field is not const, hence the cast. The buffer still belongs to the caller's
        // vector, so pfFreeBuffer must not be called on this request.
        r.pData = const_cast<unsigned char*>(cms.data());
        r.nDataLength = cms.size();
        SReader reader(data);
        const int n = F().pfValidateSignature(&r, &reader.m_source, nullptr);
        // A shallow copy: pData in it still points into the caller's cms, which has to live as
        // long as that field is used.
        if (pOut != nullptr)
            *pOut = r;
        return n;
    }
    // Declared before m_record, which points at its callbacks, so it is destroyed after it.
    SProperties m_properties;
    TPdfSignatureSession m_record{};
};

TEST_F(HandlerTest, ArgumentsVersionsAndSubFilters) {
    SReader reader(Bytes{1, 2, 3});
    // Missing arguments leave the record alone.
    m_record.nErrorCode = 77;
    EXPECT_EQ(-1, F().pfCreateSession(nullptr));
    // A missing session gives 0 here, the same value a working one gives further down. What tells
    // them apart is the error code, which has to remain 77.
    EXPECT_EQ(0, F().pfTestSession(&m_record));
    EXPECT_EQ(0, F().pfGetSignatureSize(nullptr, nullptr));
    // The request does point at the record, but the record holds no session yet. Sizing reports
    // this as 0, since its result is a length; the other entry points answer -1.
    TPdfSignatureRequest noSession = NewRequest();
    EXPECT_EQ(0, F().pfGetSignatureSize(&noSession, nullptr));
    EXPECT_EQ(-1, F().pfCreateSignature(&noSession, &reader.m_source, nullptr));
    EXPECT_EQ(-1, F().pfValidateSignature(&noSession, &reader.m_source, nullptr));
    EXPECT_EQ(-1, F().pfGetPOEDate(&noSession));
    EXPECT_EQ(-1, F().pfAddValidationInformation(&noSession, nullptr));
    EXPECT_EQ(77, m_record.nErrorCode);
    F().pfFreeBuffer(nullptr);
    F().pfFreeBuffer(&noSession);

    ASSERT_EQ(0, F().pfCreateSession(&m_record));
    EXPECT_EQ(0, F().pfTestSession(&m_record));
    TPdfSignatureRequest noReader = NewRequest();
    EXPECT_EQ(-1, F().pfCreateSignature(&noReader, nullptr, nullptr));
    EXPECT_EQ(-1, F().pfValidateSignature(&noReader, nullptr, nullptr));

    // One value is smaller and one larger than 248, so a check that only asked for "at least" or
    // "at most" would fail one of the two passes.
    for (uint32_t nVersion : {247u, 249u}) {
        // Made anew in each pass, so the text found at the end was written by this version and not
        // by the one before.
        pdfa_test::CTraceCapture trace;
        TPdfSignatureRequest r = NewRequest();
        r.nSize = nVersion;
        EXPECT_EQ(0, F().pfGetSignatureSize(&r, nullptr));
        EXPECT_EQ(-1, m_record.nErrorCode);
        EXPECT_EQ(u"Version mismatch.", Message(m_record));
        EXPECT_EQ(-1, F().pfCreateSignature(&r, &reader.m_source, nullptr));
        EXPECT_EQ(-1, F().pfValidateSignature(&r, &reader.m_source, nullptr));
        EXPECT_EQ(-1, F().pfGetPOEDate(&r));
        EXPECT_NE(std::string::npos, trace.Text().find("Version mismatch."));
    }

    struct {
        const char* szIn;
        int nDocumentTimeStamp;
        const char* szOut;
    } const kCases[] = {{nullptr, 0, "adbe.pkcs7.detached"},
                        {"adbe.pkcs7.sha1", 0, "adbe.pkcs7.detached"},
                        {"ETSI.CAdES.detached", 0, "ETSI.CAdES.detached"},
                        {"ETSI.CAdES.detached", 1, "ETSI.RFC3161"},
                        {"whatever", 0, "adbe.pkcs7.detached"}};
    for (const auto& c : kCases) {
        // Sizing rewrites szSubFilter and sets szFilter in the request, so every case needs a new
        // one.
        TPdfSignatureRequest r = NewRequest();
        r.szSubFilter = c.szIn;
        r.nDocumentTimeStamp = c.nDocumentTimeStamp;
        const int64_t nSize = F().pfGetSignatureSize(&r, nullptr);
        ASSERT_NE(nullptr, r.szSubFilter);
        EXPECT_STREQ(c.szOut, r.szSubFilter);
        EXPECT_STREQ("Adobe.PPKLite", r.szFilter);
        // A document time-stamp without a TSA: code 5 and no size.
        EXPECT_EQ(c.nDocumentTimeStamp ? 0 : 1, nSize > 0 ? 1 : 0);
        // The version loop left -1 in the record. The 0 expected for the first case shows that a
        // successful call clears an old error.
        EXPECT_EQ(c.nDocumentTimeStamp ? 5 : 0, m_record.nErrorCode);
    }

    // A SubFilter validation does not know: -2 without a message.
    TPdfSignatureRequest r = NewRequest();
    r.szSubFilter = "adbe.x509.rsa_sha1";
    EXPECT_EQ(-2, F().pfValidateSignature(&r, &reader.m_source, nullptr));
    EXPECT_EQ(-2, m_record.nErrorCode);
    EXPECT_EQ(u"", Message(m_record));
}

TEST_F(HandlerTest, DigestNamesAndCutMessages) {
    ASSERT_EQ(0, F().pfCreateSession(&m_record));
    // The list changes after the session was created and still takes effect, so the properties are
    // read when signing and not just at creation. The name with a hyphen is not one the handler
    // knows, and it refuses to sign instead of falling back to a default.
    m_properties.m_items = {{u"MessageDigestAlgorithm", u"sha-256"}};
    int nResult = 0;
    EXPECT_TRUE(Sign(Bytes{1, 2, 3}, nullptr, &nResult).empty());
    EXPECT_EQ(-2, nResult);
    EXPECT_EQ(u"Unknown message digest algorithm.", Message(m_record));
    // An EC key ignores the padding property, even an unknown value.
    m_properties.m_items = {{u"SigAlgo", u"RSA_PSS"}};
    EXPECT_FALSE(Sign(Bytes{1}, nullptr, &nResult).empty());
    EXPECT_EQ(0, nResult);
    m_properties.m_items = {{u"StoreLocation", u"current user"}, {u"Prop_Build.App.Name", u"pdfa-test"}};
    TPdfSignatureRequest r = NewRequest();
    EXPECT_GT(F().pfGetSignatureSize(&r, nullptr), 0);
    ASSERT_NE(nullptr, r.szAppName);
    EXPECT_EQ(u"pdfa-test", std::u16string(reinterpret_cast<const char16_t*>(r.szAppName)));
    // No revision property was given, so the field stays null and does not become an empty text.
    EXPECT_EQ(nullptr, r.szAppRevision);

    F().pfDestroySession(&m_record);
    EXPECT_EQ(nullptr, m_record.pSession);
    // Must come before pfCreateSession, which calls Factory.
    g_bFailing = true;
    EXPECT_EQ(1, F().pfCreateSession(&m_record));
    EXPECT_EQ(1, m_record.nErrorCode);
    // Of the 300 characters 255 arrive, and they end in a zero, without which Message would read
    // on.
    EXPECT_EQ(std::u16string(255, u'x'), Message(m_record));
}

TEST_F(HandlerTest, SignedOutputValidatesAndModificationIsFound) {
    ASSERT_EQ(0, F().pfCreateSession(&m_record));
    const Bytes data(20000, 'a');
    for (const char* szSubFilter : {"adbe.pkcs7.detached", "ETSI.CAdES.detached"}) {
        SCOPED_TRACE(szSubFilter);
        // A start value no expected result uses, so a call that failed to report anything would be
        // noticed.
        int nResult = -9;
        const Bytes cms = Sign(data, szSubFilter, &nResult);
        ASSERT_EQ(0, nResult);
        ASSERT_FALSE(cms.empty());
        TPdfSignatureRequest out{};
        EXPECT_EQ(0, Validate(cms, data, szSubFilter, &out));
        ASSERT_NE(nullptr, out.szName);
        EXPECT_EQ(u"Other Signer", std::u16string(reinterpret_cast<const char16_t*>(out.szName)));
        EXPECT_EQ(u"Test CA", std::u16string(reinterpret_cast<const char16_t*>(out.szIssuer)));
        EXPECT_NE(0, out.szDate[0]);
        // The date goes out in UTC.
        const std::u16string date(reinterpret_cast<const char16_t*>(out.szDate));
        EXPECT_EQ(u'Z', date.back()) << std::string(date.begin(), date.end());
        Bytes changed = data;
        // One flipped bit in the third byte is enough for result 2; the length stays the same, so
        // only the digest can reveal it.
        changed[2] ^= 1;
        EXPECT_EQ(2, Validate(cms, changed, szSubFilter));
        // The same CMS under the other SubFilter's rules: a signing time is not CAdES.
        EXPECT_EQ(std::strcmp(szSubFilter, "adbe.pkcs7.detached") == 0 ? 10 : 0,
                  Validate(cms, data, std::strcmp(szSubFilter, "adbe.pkcs7.detached") == 0 ? "ETSI.CAdES.detached"
                                                                                            : "adbe.pkcs7.detached"));
    }
    // An empty input is still signed.
    int nResult = -9;
    // A null SubFilter becomes adbe.pkcs7.detached, which is why that name is used to validate the
    // result.
    const Bytes empty = Sign(Bytes(), nullptr, &nResult);
    EXPECT_EQ(0, nResult);
    EXPECT_FALSE(empty.empty());
    EXPECT_EQ(0, Validate(empty, Bytes(), "adbe.pkcs7.detached"));
    // Without the root among the trusted certificates: 5.
    F().pfDestroySession(&m_record);
    // Set between destroying and creating, because the session copies the flag in its constructor.
    // The CMS checked next is the one that just gave 0, so trust is all that differs.
    g_bTrustRoot = false;
    ASSERT_EQ(0, F().pfCreateSession(&m_record));
    EXPECT_EQ(5, Validate(empty, Bytes(), "adbe.pkcs7.detached"));
    // Unreadable CMS: 1.
    EXPECT_EQ(1, Validate(Bytes{0x30, 0x03, 0x01}, Bytes(), "adbe.pkcs7.detached"));
}

TEST_F(HandlerTest, TimeStampChecksFailClosed) {
    revtest::CTsaPeer& peer = revtest::CTsaPeer::Get();
    ASSERT_TRUE(peer.ok);
    ASSERT_EQ(0, F().pfCreateSession(&m_record));
    const std::string url = peer.Url("tsa");
    const std::u16string url16(url.begin(), url.end());
    const Bytes data(5000, 'z');
    int nResult = -9;
    const Bytes cms = Sign(data, "ETSI.CAdES.detached", &nResult, url16.c_str());
    ASSERT_EQ(0, nResult);
    // The time-stamp authority's root is not trusted: 8; the date written back is genTime.
    TPdfSignatureRequest out{};
    EXPECT_EQ(8, Validate(cms, data, "ETSI.CAdES.detached", &out));
    const std::u16string date(reinterpret_cast<const char16_t*>(out.szDate));
    // The date comes from the CMS alone: this request carries no data source, yet its date has to
    // equal the one validation wrote.
    TPdfSignatureRequest poe = NewRequest();
    poe.szSubFilter = "ETSI.CAdES.detached";
    poe.pData = const_cast<unsigned char*>(cms.data());
    poe.nDataLength = cms.size();
    EXPECT_EQ(0, F().pfGetPOEDate(&poe));
    EXPECT_EQ(date, std::u16string(reinterpret_cast<const char16_t*>(poe.szDate)));
    // back() on an empty string is undefined, so an empty date is compared as 0 and fails the
    // check cleanly.
    EXPECT_EQ(u'Z', date.empty() ? 0 : date.back());
    ASSERT_NE(nullptr, out.szTimeStampSigner);
    EXPECT_EQ(u"Test TSA", std::u16string(reinterpret_cast<const char16_t*>(out.szTimeStampSigner)));
    // A valid token of another signature value (its imprint does not match this one): 7, before
    // the authority's trust is looked at. Tokens differ in length with their serial and time,
    // so signatures are made until two of them have tokens of one length, and the later token
    // goes into the earlier signature (a few lengths occur: forty tries make a miss practically
    // impossible, whatever length the first token has).
    struct SSigned {
        // The content is kept with its signature, because the spliced CMS has to be validated
        // against the data of the earlier signature. With other data the result would be 2, not 7.
        Bytes m_data;
        Bytes m_cms;
        SToken m_token;
    };
    std::vector<SSigned> made{{data, cms, FindToken(cms)}};
    ASSERT_NE(0u, made[0].m_token.m_nLength);
    Bytes spliced;
    Bytes splicedData;
    for (int i = 0; i < 40 && spliced.empty(); ++i) {
        // Each round signs content of another length, 5001 to 5040 bytes, so the signature values
        // and therefore the imprints in the tokens differ.
        Bytes otherData(5000 + i + 1, 'y');
        Bytes other = Sign(otherData, "ETSI.CAdES.detached", &nResult, url16.c_str());
        const SToken token = FindToken(other);
        if (nResult != 0 || token.m_nLength == 0)
            continue;
        // Compares with all signatures made so far and not just the first, so the chance of a
        // match grows with each round.
        for (const SSigned& earlier : made) {
            // The token is overwritten in place. One of another length would leave the DER lengths
            // around it wrong, and the CMS would fail as unreadable before the imprint is
            // compared.
            if (earlier.m_token.m_nLength != token.m_nLength)
                continue;
            spliced = earlier.m_cms;
            splicedData = earlier.m_data;
            std::copy(other.begin() + static_cast<std::ptrdiff_t>(token.m_nOffset),
                      other.begin() + static_cast<std::ptrdiff_t>(token.m_nOffset + token.m_nLength),
                      spliced.begin() + static_cast<std::ptrdiff_t>(earlier.m_token.m_nOffset));
            // Guards the test itself: if the copy changed nothing, the validation below would look
            // at an untouched signature.
            ASSERT_NE(earlier.m_cms, spliced);
            break;
        }
        // Done after the inner loop, since push_back may reallocate the vector that loop walks
        // through and the moves empty other, which the splice still reads.
        made.push_back({std::move(otherData), std::move(other), token});
    }
    ASSERT_FALSE(spliced.empty()) << "no two tokens of the same length";
    {
        pdfa_test::CTraceCapture trace;
        EXPECT_EQ(7, Validate(spliced, splicedData, "ETSI.CAdES.detached"));
        // Result 7 has more than one cause, so the trace has to name the mismatch of the imprint.
        EXPECT_NE(std::string::npos, trace.Text().find("Hash mismatch in time-stamp signature.")) << trace.Text();
    }
    // A token whose signature the provider cannot check does not pass as valid.
    g_bTokenUnsupported = true;
    // This very CMS gave 8 above. With VerifyHash answering -2 for the authority's certificate,
    // the failed check is reported ahead of the missing trust.
    EXPECT_EQ(7, Validate(cms, data, "ETSI.CAdES.detached"));
}

// A certificate of the PKI signed again by its issuer with a serial number in a non-minimal
// INTEGER (a leading zero byte): what the issuer signed are the bytes as they stand.
constexpr const char* kNonMinimalScript = R"PY(
import subprocess, sys
src, key, out = sys.argv[1], sys.argv[2], sys.argv[3]
d = open(src, 'rb').read()
def head(b, i):
    n = b[i + 1]
    if n < 0x80: return i + 2, n
    k = n & 0x7F
    return i + 2 + k, int.from_bytes(b[i + 2:i + 2 + k], 'big')
def enc(tag, body):
    n = len(body)
    if n < 0x80: return bytes([tag, n]) + body
    l = n.to_bytes((n.bit_length() + 7) // 8, 'big')
    return bytes([tag, 0x80 | len(l)]) + l + body
c, _ = head(d, 0)
t, tl = head(d, c)
tbs = d[t:t + tl]
p = 0
parts = []
while p < len(tbs):
    s, n = head(tbs, p)
    parts.append(tbs[p:s + n]); p = s + n
i = 1 if parts[0][0] == 0xA0 else 0
s, n = head(parts[i], 0)
parts[i] = enc(0x02, b'\0' + parts[i][s:s + n])
newtbs = enc(0x30, b''.join(parts))
rest = d[t + tl:]
a, al = head(rest, 0)
alg = rest[:a + al]
sig = subprocess.run(['openssl', 'dgst', '-sha256', '-sign', key], input=newtbs, capture_output=True, check=True).stdout
open(out, 'wb').write(enc(0x30, newtbs + alg + enc(0x03, b'\0' + sig)))
)PY";

TEST_F(HandlerTest, IssuerSignatureOverTheBytesAsReceived) {
    const pkitest::CPki& pki = pkitest::CPki::Get();
    const std::string script = pki.Scratch("nonminimal.py");
    asn1test::WriteText(script, kNonMinimalScript);
    const std::string out = pki.Scratch("nonminimal.der");
    // The script puts a zero byte in front of the serial, so a serial encoded as 02 01 05 becomes
    // 02 02 00 05, and signs the result with the issuer's key.
    ASSERT_TRUE(asn1test::Shell("/usr/bin/python3 '" + script + "' '" + pki.Path("other.der") + "' '" +
                                pki.Path("ca.key") + "' '" + out + "'"));
    const Bytes der = asn1test::ReadFile(out);
    SIG::CCertificatePtr pCertificate(new SIG::CEmbeddedCertificate(der.data(), der.size()));
    ASSERT_TRUE(pCertificate->IsValid());
    ASSERT_EQ(0, F().pfCreateSession(&m_record));
    // The record's session pointer is opaque to callers; the cast reaches the session behind it.
    // The reference is good until TearDown destroys the session.
    SIG::CSession& session = *static_cast<SIG::PluginSessionState*>(m_record.pSession)->m_pSession;
    // Holds only if the hash is taken over the received bytes. Encoding the fields again would
    // drop the extra zero and give another digest.
    EXPECT_TRUE(session.IsSignedBy(pCertificate.Get(), pki.Cert("ca").Get()));
    EXPECT_TRUE(session.IsSignedBy(pki.Cert("other").Get(), pki.Cert("ca").Get()));
    EXPECT_FALSE(session.IsSignedBy(pki.Cert("other").Get(), pki.Cert("root").Get()));
    EXPECT_FALSE(session.IsSignedBy(nullptr, pki.Cert("ca").Get()));
}

TEST_F(HandlerTest, SignaturesMadeByOpenSsl) {
    const pkitest::CPki& pki = pkitest::CPki::Get();
    ASSERT_EQ(0, F().pfCreateSession(&m_record));
    const Bytes data(3000, 'q');
    const std::string content = pki.Scratch("openssl-content.bin");
    asn1test::WriteFile(content, data);
    const std::string chain = pki.Scratch("openssl-chain.pem");
    // The chain file is the two PEM files one after the other, a form openssl accepts for
    // -certfile.
    Bytes pems = asn1test::ReadFile(pki.Path("ca.pem"));
    const Bytes root = asn1test::ReadFile(pki.Path("root.pem"));
    pems.insert(pems.end(), root.begin(), root.end());
    asn1test::WriteFile(chain, pems);
    struct {
        const char* szOptions;
        const char* szSubFilter;
        int nExpected;
    } const kCases[] = {{"", "adbe.pkcs7.detached", 0},
                        {"-cades", "ETSI.CAdES.detached", 10},  // openssl adds a signing time
                        // Indefinite lengths, and the content inside (which CAdES refuses).
                        {"-stream", "adbe.pkcs7.detached", 10},
                        {"-cades -stream", "ETSI.CAdES.detached", 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.szOptions);
        const std::string out = pki.Scratch("openssl-sig.der");
        // Without -binary, openssl would treat the content as text and convert line ends before
        // hashing, so the digest might not be that of data.
        ASSERT_TRUE(asn1test::Shell("openssl cms -sign -binary -md sha256 " + std::string(c.szOptions) + " -in '" +
                                    content + "' -signer '" + pki.Path("other.pem") + "' -inkey '" +
                                    pki.Path("other.key") + "' -certfile '" + chain + "' -outform DER -out '" + out +
                                    "'"));
        const Bytes cms = asn1test::ReadFile(out);
        EXPECT_EQ(c.nExpected, Validate(cms, data, c.szSubFilter));
        Bytes changed = data;
        changed[2] ^= 0x20;
        // Expected for all four cases, also those that give 10 or 1 with the right data: a digest
        // mismatch takes precedence over those findings.
        EXPECT_EQ(2, Validate(cms, changed, c.szSubFilter));
    }
}

TEST_F(HandlerTest, ProfileSessionsOnlyOnLoadedModules) {
    // A module no one loaded stays unloaded, the PIN stays out of the trace.
    const char kModule[] = "/usr/lib/softhsm/libsofthsm2.so";
    // A precondition: had something in this process loaded the module already, the check after the
    // loop would prove nothing.
    ASSERT_FALSE(CrypTokI::CModule::IsLoaded(kModule));
    pdfa_test::CTraceCapture trace;
    for (const std::string text : {std::string(kModule) + ";;secret-pin-77", std::string("http://127.0.0.1:1/;pw-77"),
                                   std::string()})
        EXPECT_FALSE(SIG::CreateProfileSession(text.c_str(), nullptr)) << text;
    EXPECT_FALSE(CrypTokI::CModule::IsLoaded(kModule));
    EXPECT_NE(std::string::npos, trace.Text().find("names no module this run loaded"));
    EXPECT_EQ(std::string::npos, trace.Text().find("secret-pin-77"));
    EXPECT_EQ(std::string::npos, trace.Text().find("pw-77"));
    // Without the handler the profile asks the provider list.
    SIG::SetProfileSessionFactory(nullptr);
    // The provider list still holds Factory from SetUp, so the same function that refused the
    // texts above now returns a session.
    EXPECT_TRUE(SIG::CreateProfileSession("test", nullptr));
}

} // namespace
