/*
 * Signs and verifies through a PKCS#11 session on a shared test token and has the openssl command
 * check the signatures independently. The keys are made once per process and written to the token;
 * each test then opens a session of its own and gets to a private key either from a certificate or
 * from a pkcs11 URI. Digests, signatures and identifiers pass to openssl as files in the token's
 * folder. Several checks search the token's trace to see which path a call took. The tests depend
 * on what the key setup left on the token, above all on the nosign key having no certificate
 * there.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pkcs11_test_util.h"
#include "signature/asn1/encoder.h"
#include "signature/asn1/hash.h"
#include "signature/asn1/message.h"

#include <sys/stat.h>
#include <cstring>
#include "signature/pkcs11/objects.h"
#include "signature/pkcs11/session.h"
#include "signature/pkcs11/sign.h"

namespace {

using p11test::CToken;

// Keys and certificates on the shared token: made once with openssl and pkcs11-tool.
struct SKeySpec {
    // Names the files in the token folder and the subject CN. It is also the label on the token,
    // except for "rsa", whose label is "Signing Key".
    const char* szName;
    const char* szKeyOption; // openssl req -newkey argument
    // Given to the private key and to its certificate alike. This shared ID is what leads from a
    // token certificate to its key, so each entry needs a different one.
    const char* szId;
    const char* szUsage; // pkcs11-tool usage options of the private key
};
// Each entry with an empty usage puts a certificate on the token. Three do so now, and the search
// test below counts on exactly three, so a new entry of that kind changes its expected total.
const SKeySpec kKeys[] = {
    {"rsa", "rsa:2048", "01", ""},
    {"p256", "ec -pkeyopt ec_paramgen_curve:P-256", "02", ""},
    {"p384", "ec -pkeyopt ec_paramgen_curve:P-384", "03", ""},
    {"nosign", "rsa:2048", "04", " --usage-decrypt"},
};

bool MakeKeys() {
    // The static runs the lambda on the first call only and keeps its answer, so the objects are
    // not written to the token twice. A failure is kept as well: every later test then stops in
    // SetUp instead of trying again.
    static const bool bMade = [] {
        if (!CToken::Get().Ready())
            return false;
        const std::string dir = CToken::Get().Dir();
        for (const SKeySpec& k : kKeys) {
            const std::string base = dir + "/" + k.szName;
            // The label with a space lets the URI test look for "Signing%20Key" and so exercise
            // percent decoding. It is also why the label stands in quotes in the tool commands.
            const std::string label = std::string(k.szName) == "rsa" ? "Signing Key" : k.szName;
            // The steps build on each other: the key and PEM certificate come first, then the DER
            // certificate, the public key and the DER key made from them, then the imports. The
            // first failing command ends the setup. A certificate is imported only when szUsage is
            // empty, so nosign ends up with a private key on the token but its certificate only on
            // disk.
            if (!p11test::RunQuiet("openssl req -x509 -newkey " + std::string(k.szKeyOption) + " -nodes -keyout " +
                                   base + ".key -out " + base + ".pem -subj /CN=" + k.szName + " -days 30") ||
                !p11test::RunQuiet("openssl x509 -in " + base + ".pem -outform DER -out " + base + ".der") ||
                !p11test::RunQuiet("openssl x509 -in " + base + ".pem -pubkey -noout -out " + base + ".pub") ||
                !p11test::RunQuiet("openssl pkey -in " + base + ".key -outform DER -out " + base + ".kder") ||
                !CToken::Get().Tool("--write-object " + base + ".kder --type privkey --id " + k.szId +
                                    " --label '" + label + "'") ||
                (*k.szUsage == 0 && !CToken::Get().Tool("--write-object " + base + ".der --type cert --id " +
                                                        k.szId + " --label '" + label + "'")))
                return false;
        }
        return true;
    }();
    return bMade;
}

std::string Bytes(const std::string& path) { return p11test::ReadText(path); }

// The stream is a temporary that is closed at the end of the statement, so a command started on
// the next line reads the complete file.
void WriteBytes(const std::string& path, const void* p, std::size_t n) {
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(p), static_cast<std::streamsize>(n));
}

// Every test gets a new fixture object and with it a new session, while the token, its objects and
// its trace carry over from test to test.
class Pkcs11Sign : public ::testing::Test {
protected:
    void SetUp() override {
        // The keys must be on the token before the session is used; without them the fatal
        // assertion ends SetUp and the test body does not run.
        ASSERT_TRUE(MakeKeys());
        m_pSession = CrypTokI::CSessionPtr(
            CrypTokI::CreateSession(CToken::Get().Provider("", p11test::kUserPin).c_str(), nullptr, true, false));
        ASSERT_TRUE(m_pSession->IsValid());
    }
    // The token certificate of a key by its file name.
    SIG::CCertificatePtr TokenCertificate(const char* szName) {
        // The file serves only to compute the fingerprint. What is returned is the certificate
        // that the token's store finds for it, or null when the store has none, as for nosign.
        const std::string der = Bytes(CToken::Get().Dir() + "/" + szName + ".der");
        SIG::CCertificatePtr pFile(new SIG::CEmbeddedCertificate(der.data(), der.size()));
        SIG::CCertificateStorePtr pStore = m_pSession->GetCertificateStore(nullptr, false, nullptr);
        EXPECT_TRUE(pStore);
        SIG::CDataValuePtr pFingerprint = pFile->GetFingerprint();
        return pStore ? pStore->FindCertificate(pFingerprint->GetData(), nullptr, nullptr, nullptr) : nullptr;
    }
    CrypTokI::CSessionPtr m_pSession;
};

TEST_F(Pkcs11Sign, SignaturesPassOpenSSL) {
    struct SCase {
        const char* szKey;
        // Must name the same hash as szDigest: this one creates the session's hash, the other
        // tells openssl what the digest was made with.
        const char* szDigestOID;
        const char* szDigest;
        // For the RSA rows 0 and 1 both lead to the sha...WithRSAEncryption identifiers and 2
        // leads to PSS. The elliptic curve rows pass 0.
        int nPadding;
        const char* szAlgorithmOID; // expected in the identifier
    } cases[] = {
        {"rsa", SIG::g_szOID_OIWSEC_sha256, "sha256", 1, "sha256WithRSAEncryption"},
        {"rsa", SIG::g_szOID_OIWSEC_sha384, "sha384", 0, "sha384WithRSAEncryption"},
        {"rsa", SIG::g_szOID_OIWSEC_sha256, "sha256", 2, "rsassaPss"},
        {"p256", SIG::g_szOID_OIWSEC_sha256, "sha256", 0, "ecdsa-with-SHA256"},
        {"p384", SIG::g_szOID_OIWSEC_sha384, "sha384", 0, "ecdsa-with-SHA384"},
    };
    const std::string dir = CToken::Get().Dir();
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.szKey) + " " + c.szDigest + " padding " + std::to_string(c.nPadding));
        SIG::CCertificatePtr pCertificate = TokenCertificate(c.szKey);
        ASSERT_TRUE(pCertificate);
        SIG::CKeyPtr pKey = m_pSession->GetPrivateKey(pCertificate.Get());
        ASSERT_TRUE(pKey);
        SIG::CHashPtr pHash(m_pSession->CreateHash(c.szDigestOID));
        ASSERT_TRUE(pHash);
        // 17 is the length of the text without its terminating zero.
        pHash->Update("signed attributes", 17);
        SIG::CDataValuePtr pValue, pAlgorithm;
        // On failure the message narrows the session's 16-bit error text to char, since the test
        // output is a narrow stream. The streamed part is evaluated only when the assertion fails.
        ASSERT_EQ(0, m_pSession->SignHash(pHash.Get(), pKey.Get(), c.nPadding, pValue, pAlgorithm))
            << std::string(BSE::CBasicString<char>(reinterpret_cast<const unsigned short*>(
                                                      m_pSession->GetErrorText().c_str()))
                               .GetData());
        ASSERT_TRUE(pValue);
        // openssl pkeyutl verifies over a digest, not over the message, so the finished hash value
        // is written out. It is read after signing, which also shows that SignHash leaves the hash
        // object usable.
        SIG::CDataValuePtr pDigest = pHash->GetValue();
        WriteBytes(dir + "/digest", pDigest->GetData(), pDigest->GetSize());
        WriteBytes(dir + "/sig", pValue->GetData(), pValue->GetSize());
        std::string options = std::string(" -pkeyopt digest:") + c.szDigest;
        // The salt is as long as the digest, 32 bytes for the SHA-256 row. openssl is told this
        // length explicitly, so a signature with another salt length fails here.
        if (c.nPadding == 2)
            options += " -pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:" + std::to_string(pDigest->GetSize());
        EXPECT_TRUE(p11test::RunQuiet("openssl pkeyutl -verify -pubin -inkey " + dir + "/" + c.szKey + ".pub -in " +
                                      dir + "/digest -sigfile " + dir + "/sig" + options));
        // The session verifies its own signature and rejects a flipped byte.
        SIG::CDataValuePtr pVerifyAlg = c.nPadding == 2 || std::string(c.szKey) != "rsa"
                                            ? pAlgorithm
                                            : SIG::CDataValuePtr(new SIG::CSequence());
        // The plain RSA rows verify with an identifier that holds only the rsaEncryption OID. It
        // names no hash, so the hash algorithm has to come from pHash. The OID goes into a new
        // sequence, not into pAlgorithm, because pAlgorithm is still encoded and inspected below.
        if (!(c.nPadding == 2 || std::string(c.szKey) != "rsa")) {
            SIG::CDataValuePtr pOID(new SIG::CObjectIdentifier("1.2.840.113549.1.1.1"));
            pVerifyAlg->Add(pOID);
        }
        EXPECT_EQ(0, m_pSession->VerifyHash(pCertificate.Get(), pVerifyAlg.Get(), pValue.Get(), pHash.Get()));
        std::vector<unsigned char> flipped(pValue->GetData(), pValue->GetData() + pValue->GetSize());
        // The third byte from the end is signature data in all rows: for RSA it is index 253 of
        // 256, for ECDSA it lies inside the second integer. The DER frame of an ECDSA value
        // therefore stays intact, and the expected 4 stands for a wrong signature, not for a
        // malformed one.
        flipped[flipped.size() - 3] ^= 0x01;
        SIG::CDataValuePtr pFlipped(new SIG::COctetStringValue(flipped.data(), flipped.size()));
        EXPECT_EQ(4, m_pSession->VerifyHash(pCertificate.Get(), pVerifyAlg.Get(), pFlipped.Get(), pHash.Get()));
        // Only the PSS identifier carries its own hash name that can contradict the hash object.
        // The mismatch has its own result, -2, distinct from the 4 of a signature that does not
        // match.
        if (c.nPadding == 2) {
            // PSS parameters naming SHA-256 checked with a SHA-384 hash.
            SIG::CHashPtr pOther(m_pSession->CreateHash(SIG::g_szOID_OIWSEC_sha384));
            EXPECT_EQ(-2, m_pSession->VerifyHash(pCertificate.Get(), pAlgorithm.Get(), pValue.Get(), pOther.Get()));
        }
        // The identifier reads back; PSS carries all four fields.
        SIG::CMessage message;
        ASSERT_TRUE(SIG::EncodeMessage(message, pAlgorithm.Get()));
        WriteBytes(dir + "/alg", message.GetData(), message.GetLength());
        // Parsing with openssl checks the encoding independently of the encoder under test. Both
        // output streams go to the file, so a parse error shows up in the failure message.
        std::system(("openssl asn1parse -inform DER -in " + dir + "/alg > " + dir + "/alg.txt 2>&1").c_str());
        const std::string parsed = Bytes(dir + "/alg.txt");
        EXPECT_NE(std::string::npos, parsed.find(c.szAlgorithmOID)) << parsed;
        if (c.nPadding == 2) {
            // The tags 0 to 3 hold the hash, the mask generation function, the salt length and the
            // trailer field. An encoder that left out default values would drop the last one and
            // fail this check.
            for (const char* szPart : {"cont [ 0 ]", "cont [ 1 ]", "cont [ 2 ]", "cont [ 3 ]", "mgf1", "sha256"})
                EXPECT_NE(std::string::npos, parsed.find(szPart)) << szPart << "\n" << parsed;
        }
    }
    EXPECT_EQ(std::string::npos, CToken::Get().Trace().find("4711"));
}

TEST_F(Pkcs11Sign, KeyWithoutSignUsageAndBadRequests) {
    const std::string der = Bytes(CToken::Get().Dir() + "/nosign.der");
    BSE::CObjectPtr<CrypTokI::CCertificate> pCertificate(new CrypTokI::CCertificate(der.data(), der.size()));
    // The key is found by its label because no certificate on the token leads to it.
    SIG::CKeyPtr pKey = m_pSession->GetPrivateKeyFromUri(pCertificate.Get(),
                                                         reinterpret_cast<const unsigned short*>(u"pkcs11:object=nosign"));
    ASSERT_TRUE(pKey);
    // Take the sign usage away (the import tool keeps it).
    CK_FUNCTION_LIST* f = m_pSession->GetFunctionList();
    CK_SESSION_HANDLE hRW = 0;
    // Changing a token object needs a read/write session, so one is opened just for this. Login
    // state and object handles are shared by all sessions of the application on a token, which is
    // why the key handle from m_pSession works in it. The change stays on the token after the
    // session is closed.
    ASSERT_EQ(CKR_OK, f->C_OpenSession(m_pSession->GetSlotID(), CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr,
                                       &hRW));
    CK_BBOOL no = CK_FALSE;
    CK_ATTRIBUTE sign = {CKA_SIGN, &no, sizeof(no)};
    EXPECT_EQ(CKR_OK, f->C_SetAttributeValue(hRW, static_cast<CrypTokI::CKey*>(pKey.Get())->GetHandle(), &sign, 1));
    f->C_CloseSession(hRW);
    SIG::CHashPtr pHash(m_pSession->CreateHash(SIG::g_szOID_OIWSEC_sha256));
    SIG::CDataValuePtr pValue, pAlgorithm;
    EXPECT_EQ(10, m_pSession->SignHash(pHash.Get(), pKey.Get(), 1, pValue, pAlgorithm));
    EXPECT_EQ(u"Key does not allow sign operation.", m_pSession->GetErrorText());
    // The key still has no sign usage here, yet the answer is 6 and not 10: the padding value is
    // judged before the key.
    EXPECT_EQ(6, m_pSession->SignHash(pHash.Get(), pKey.Get(), 3, pValue, pAlgorithm));
    EXPECT_EQ(u"Unsupported signing algorithm.", m_pSession->GetErrorText());
    EXPECT_EQ(-1, m_pSession->SignHash(nullptr, pKey.Get(), 1, pValue, pAlgorithm));
    // A certificate without an ID cannot lead to its key.
    BSE::CObjectPtr<CrypTokI::CCertificate> pNoId(new CrypTokI::CCertificate(der.data(), der.size()));
    SIG::CCertificatePtr pPlain(new SIG::CEmbeddedCertificate(der.data(), der.size()));
    // This object was built from DER bytes and not read from the token, so it has no ID. The
    // lookup must give null and leave the reason in the trace.
    EXPECT_FALSE(m_pSession->GetPrivateKey(pNoId.Get()));
    EXPECT_NE(std::string::npos, CToken::Get().Trace().find("Unable to get certificate's ID required to find private key."));
    // The token has no certificate object for this key.
    EXPECT_FALSE(m_pSession->GetPrivateKey(pPlain.Get()));
    const std::string trace = CToken::Get().Trace();
    EXPECT_NE(std::string::npos, trace.find("not available in store.")) << trace.substr(trace.size() - 1500);
}

TEST_F(Pkcs11Sign, VerifiesDigestInfoWithoutNull) {
    const std::string dir = CToken::Get().Dir();
    SIG::CHashPtr pHash(m_pSession->CreateHash(SIG::g_szOID_OIWSEC_sha256));
    pHash->Update("abc", 3);
    SIG::CDataValuePtr pDigest = pHash->GetValue();
    // These 17 bytes go in front of the 32 digest bytes, which gives 49 bytes to sign. The header
    // fits a 32-byte digest only, so another hash needs another header.
    const unsigned char prefix[] = {0x30, 0x2f, 0x30, 0x0b, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                    0x65, 0x03, 0x04, 0x02, 0x01, 0x04, 0x20};
    std::string info(reinterpret_cast<const char*>(prefix), sizeof(prefix));
    info.append(reinterpret_cast<const char*>(pDigest->GetData()), pDigest->GetSize());
    WriteBytes(dir + "/info", info.data(), info.size());
    // Without a digest option openssl pads the input as it is and adds no header of its own, so
    // exactly the bytes built above end up in the signature.
    ASSERT_TRUE(p11test::RunQuiet("openssl pkeyutl -sign -inkey " + dir + "/rsa.key -in " + dir + "/info -out " + dir +
                                  "/info.sig"));
    const std::string sig = Bytes(dir + "/info.sig");
    SIG::CDataValuePtr pValue(new SIG::COctetStringValue(sig.data(), sig.size()));
    SIG::CDataValuePtr pAlgorithm(new SIG::CSequence());
    SIG::CDataValuePtr pOID(new SIG::CObjectIdentifier("1.2.840.113549.1.1.1"));
    pAlgorithm->Add(pOID);
    SIG::CCertificatePtr pCertificate = TokenCertificate("rsa");
    ASSERT_TRUE(pCertificate);
    EXPECT_EQ(0, m_pSession->VerifyHash(pCertificate.Get(), pAlgorithm.Get(), pValue.Get(), pHash.Get()));
    // A result of 0 alone would not tell which form matched. The trace shows that the second
    // message form was the one the token accepted.
    EXPECT_NE(std::string::npos, CToken::Get().Trace().find("C_Verify(msg2): rv = 0x0"));
}

TEST_F(Pkcs11Sign, KeysByUriAndStoreFromProperties) {
    const std::string dir = CToken::Get().Dir();
    const std::string der = Bytes(dir + "/rsa.der");
    struct SCase {
        const char16_t* szUri;
        bool bFound;
        const char* szTrace;
    } cases[] = {
        {u"pkcs11:object=Signing%20Key", true, nullptr},
        {u"pkcs11:id=%01", true, nullptr},
        {u"PKCS11:object=Signing%20Key", false, "The scheme is 'PKCS11' but must be pkcs11."},
        {u"object=Signing", false, "The scheme is missing but must be pkcs11."},
        {u"pkcs11:type=private", false, "The used path is not supported."},
        {u"pkcs11:object=Signing;type=private", false, "Unable to find the private key with the label 'Signing;type=private'."},
    };
    for (const SCase& c : cases) {
        BSE::CObjectPtr<CrypTokI::CCertificate> pCertificate(new CrypTokI::CCertificate(der.data(), der.size()));
        std::u16string uri(c.szUri);
        SIG::CKeyPtr pKey = m_pSession->GetPrivateKeyFromUri(pCertificate.Get(),
                                                             reinterpret_cast<const unsigned short*>(uri.c_str()));
        EXPECT_EQ(c.bFound, static_cast<bool>(pKey)) << std::string(uri.begin(), uri.end());
        if (c.szTrace != nullptr) {
            EXPECT_NE(std::string::npos, CToken::Get().Trace().find(c.szTrace)) << c.szTrace;
        }
    }

    // "TrustChain" with three PEM certificates (a file) and "Certificate" as DER bytes: four
    // certificates in front of the token store.
    const std::string chain = dir + "/chain.pem";
    // The temporary stream is closed at the end of the statement, before the store reads the file.
    std::ofstream(chain) << Bytes(dir + "/p256.pem") << Bytes(dir + "/p384.pem") << Bytes(dir + "/rsa.pem");
    std::system(("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + dir + "/other.key -out " + dir +
                 "/other.pem -subj /CN=other -days 3 -outform DER >/dev/null 2>&1")
                    .c_str());
    // Despite its name the file holds DER, because the command above used -outform DER.
    const std::string other = Bytes(dir + "/other.pem");
    BSE::CObjectPtr<SIG::CSessionProperties> pProps(new SIG::CSessionProperties());
    pProps->SetText(u"TrustChain", std::u16string(chain.begin(), chain.end()).c_str());
    BSE::CObjectPtr<SIG::CSessionProperty> pBytes(new SIG::CSessionProperty());
    pBytes->m_bBytes = true;
    pBytes->m_bytes.assign(other.begin(), other.end());
    pProps->m_properties[u"Certificate"] = pBytes;
    SIG::CCertificateStorePtr pStore = m_pSession->GetCertificateStore(nullptr, false, pProps.Get());
    auto* pExternal = dynamic_cast<CrypTokI::CExternalStore*>(pStore.Get());
    ASSERT_NE(nullptr, pExternal);
    // Three certificates from the chain file and one from the bytes make four; those of the token
    // are not counted but stay reachable through GetBehind.
    EXPECT_EQ(4, pExternal->GetCount());
    EXPECT_NE(nullptr, dynamic_cast<CrypTokI::CCertificateStore*>(pExternal->GetBehind()));

    // Files that are no regular files within the cap are refused, never read for ever.
    for (const char* szPath : {"/dev/zero", "/nonexistent/chain.pem"}) {
        pProps->SetText(u"TrustChain", std::u16string(szPath, szPath + std::strlen(szPath)).c_str());
        SIG::CCertificateStorePtr pFallback = m_pSession->GetCertificateStore(nullptr, false, pProps.Get());
        EXPECT_EQ(nullptr, dynamic_cast<CrypTokI::CExternalStore*>(pFallback.Get())) << szPath;
    }
    const std::string fifo = dir + "/fifo";
    // Opening a FIFO for reading normally blocks until a writer appears, and there is none here.
    // The call has to refuse it by its file type instead of waiting.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    std::string bytes;
    EXPECT_FALSE(CrypTokI::ReadCertificateFile(fifo.c_str(), bytes));
}

TEST_F(Pkcs11Sign, ManyCertificatesInSearchesOfHundred) {
    // 250 session objects, visible only to this session.
    const std::string der = Bytes(CToken::Get().Dir() + "/p256.der");
    CK_FUNCTION_LIST* f = m_pSession->GetFunctionList();
    // The loop index doubles as the ID; 0 to 249 fits into one byte, so all IDs differ. With
    // CKA_TOKEN false the objects vanish when the session is closed and do not disturb the counts
    // of other tests.
    for (int i = 0; i < 250; ++i) {
        CK_OBJECT_CLASS cls = CKO_CERTIFICATE;
        CK_CERTIFICATE_TYPE type = CKC_X_509;
        CK_BBOOL no = CK_FALSE;
        unsigned char id = static_cast<unsigned char>(i);
        char subject[] = "subject";
        CK_ATTRIBUTE attrs[] = {{CKA_CLASS, &cls, sizeof(cls)},
                                {CKA_SUBJECT, subject, 7},
                                {CKA_CERTIFICATE_TYPE, &type, sizeof(type)},
                                {CKA_TOKEN, &no, sizeof(no)},
                                {CKA_ID, &id, 1},
                                {CKA_VALUE, const_cast<char*>(der.data()), der.size()}};
        CK_OBJECT_HANDLE h = 0;
        ASSERT_EQ(CKR_OK, f->C_CreateObject(m_pSession->GetHandle(), attrs, 6, &h));
    }
    // The trace keeps growing over all tests. Remembering its size limits the checks below to what
    // the next call adds.
    const std::size_t before = CToken::Get().Trace().size();
    std::vector<CrypTokI::CCertificatePtr> certificates;
    // 250 session objects plus the three imported certificates (rsa, p256, p384) give 253, fetched
    // as 100, 100 and 53.
    EXPECT_EQ(253, m_pSession->GetCertificates(certificates));
    const std::string trace = CToken::Get().Trace().substr(before);
    const std::size_t first = trace.find("GetCertificates: Count 100");
    ASSERT_NE(std::string::npos, first);
    // Searching from first + 1 skips the hit already found, so a second full batch is really
    // required.
    EXPECT_NE(std::string::npos, trace.find("GetCertificates: Count 100", first + 1));
    EXPECT_NE(std::string::npos, trace.find("GetCertificates: Count 53"));
}

TEST_F(Pkcs11Sign, TokenDigestAliveWhileSameThreadUsesTheSlot) {
    // The software token has no RIPEMD-160: the token digest of SHA-256 stands in for it.
    EXPECT_EQ(nullptr, m_pSession->CreateHash("1.3.36.3.2.1"));
    // Built directly and not through CreateHash, so that the digest runs on the token and takes
    // the slot lock.
    SIG::CHashPtr pHash(new CrypTokI::CHash(m_pSession.Get(), SIG::g_szOID_OIWSEC_sha256));
    ASSERT_TRUE(pHash->IsValid());
    EXPECT_TRUE(pHash->Update("abc", 3));
    // The same thread searches the token while the digest holds the slot lock: no block.
    std::vector<CrypTokI::CCertificatePtr> certificates;
    m_pSession->GetCertificates(certificates);
    SIG::CDataValuePtr pDigest = pHash->GetValue();
    ASSERT_TRUE(pDigest);
    EXPECT_EQ(32u, pDigest->GetSize());
    // Dropping the last reference ends the digest and gives its lock back. This must come before
    // the thread below, which waits for exclusive access.
    pHash = nullptr;
    // Balanced: another thread now takes the lock exclusively.
    std::atomic<bool> bDone{false};
    // A different thread is needed because the same thread gets through while the digest holds the
    // lock, as shown above. If a lock count were left over, join would not return.
    std::thread other([&] {
        CrypTokI::CSessionLock lock(m_pSession.Get(), true);
        bDone = true;
    });
    other.join();
    EXPECT_TRUE(bDone);
    // A digest the token cannot make on an invalid session gives null; software digests always work.
    CrypTokI::CSessionPtr pInvalid(CrypTokI::CreateSession("/nonexistent.so", nullptr, true, false));
    EXPECT_EQ(nullptr, pInvalid->CreateHash("1.3.36.3.2.1"));
    SIG::CHashPtr pSoftware(pInvalid->CreateHash(SIG::g_szOID_OIWSEC_sha256));
    EXPECT_TRUE(pSoftware);
}

} // namespace
