// Answers a real token does not give, through the forwarding test module over SoftHSM.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <string>

#include "pkcs11_test_util.h"
#include "signature/asn1/hash.h"
#include "signature/asn1/message.h"
#include "streams/memorystream.h"
#include "signature/pkcs11/objects.h"
#include "signature/pkcs11/session.h"

namespace {

using p11test::CToken;

// Must equal the slot ID that the forwarding module hands out. In provider text it is written
// 2147483653.
constexpr CK_SLOT_ID kForwardedBigSlot = 0x80000005ul;

struct SForwarder {
    void (*pfnSet)(const char*, unsigned long) = nullptr;
    unsigned long (*pfnGet)(const char*) = nullptr;
};

// Loads the module on first use and keeps it loaded, so the two pointers stay valid until the
// process ends. Loading the same path again gives the same library, so the switches set here act
// on sessions opened through P11FWD_PATH. If loading fails both pointers stay null, which SetUp
// checks.
SForwarder& Forwarder() {
    static SForwarder f = [] {
        SForwarder r;
        void* pLib = dlopen(P11FWD_PATH, RTLD_NOW);
        if (pLib != nullptr) {
            r.pfnSet = reinterpret_cast<void (*)(const char*, unsigned long)>(dlsym(pLib, "P11Fwd_Set"));
            r.pfnGet = reinterpret_cast<unsigned long (*)(const char*)>(dlsym(pLib, "P11Fwd_Get"));
        }
        return r;
    }();
    return f;
}

class Pkcs11Forward : public ::testing::Test {
protected:
    // The token comes first because making it sets SOFTHSM2_CONF, which SoftHSM needs before it
    // starts. Modules left from earlier tests are then ended, and the switches are reset last, so
    // each test begins with plain forwarding.
    void SetUp() override {
        P11_REQUIRE_TOKEN();
        CrypTokI::CModule::Terminate();
        ASSERT_NE(nullptr, Forwarder().pfnSet);
        Forwarder().pfnSet("reset", 0);
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when the pointer may still be
        // null.
        if (Forwarder().pfnSet != nullptr)
            Forwarder().pfnSet("reset", 0);
        // The forwarder shares SoftHSM's state: end both so that later loads start afresh.
        CrypTokI::CModule::Terminate();
    }
    static void Set(const char* szKey, unsigned long value) { Forwarder().pfnSet(szKey, value); }
    static unsigned long Get(const char* szKey) { return Forwarder().pfnGet(szKey); }
    // rest follows the module path directly and so brings its own separators: ";;4711;x" leaves
    // the slot field empty and gives a PIN, while "" gives neither.
    static CrypTokI::CSessionPtr Open(const std::string& rest) {
        const std::string provider = std::string(P11FWD_PATH) + rest;
        return CrypTokI::CSessionPtr(CrypTokI::CreateSession(provider.c_str(), nullptr, true, false));
    }
    // Narrows each UTF-16 unit to a char, which is enough for the ASCII texts compared here.
    static std::string Text(const CrypTokI::CSession* p) {
        std::u16string t = p->GetErrorText();
        return std::string(t.begin(), t.end());
    }
};

TEST_F(Pkcs11Forward, SlotAboveSignedRangeIsOpened) {
    Set("bigSlot", 1);
    // The first round leaves the slot to the session, the second names it as ";2147483653;4711;x".
    // The automatic round makes the module list its slots, so the real ID behind the large one is
    // known by the second. Opening by the real ID is refused by the module, so a session that
    // opens must have carried the large ID through without loss.
    for (const std::string& rest : {std::string(";;") + p11test::kUserPin,
                                   ";" + std::to_string(kForwardedBigSlot) + ";" + p11test::kUserPin}) {
        SCOPED_TRACE(rest.substr(0, 12));
        CrypTokI::CSessionPtr pSession = Open(rest);
        ASSERT_TRUE(pSession->IsValid()) << Text(pSession.Get());
        EXPECT_EQ(kForwardedBigSlot, pSession->GetSlotID());
    }
}

// Only the login answer differs between the cases. An existing login counts as success and leaves
// no error text; the last two codes have no text of their own and share the general one.
TEST_F(Pkcs11Forward, LoginResultsAndNoToken) {
    struct SCase {
        unsigned long rv;
        bool bValid;
        const char* szText;
    } cases[] = {
        {CKR_USER_ALREADY_LOGGED_IN, true, ""},
        {CKR_PIN_LOCKED, false, "The specified PIN is locked, and cannot be used."},
        {CKR_PIN_EXPIRED, false, "The specified PIN has expired."},
        {CKR_USER_PIN_NOT_INITIALIZED, false, "The user's PIN has not yet been initialized."},
        {CKR_GENERAL_ERROR, false, "Login to the token failed."},
        {CKR_USER_TYPE_INVALID, false, "Login to the token failed."},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.rv);
        // The module gives this answer without passing the PIN on, so the locked and expired cases
        // do not harm the shared token.
        Set("loginRV", c.rv);
        CrypTokI::CSessionPtr pSession = Open(std::string(";;") + p11test::kUserPin);
        EXPECT_EQ(c.bValid, pSession->IsValid());
        EXPECT_EQ(c.szText, Text(pSession.Get()));
    }
    // The login answer is cleared first so that only the missing token can cause the failure. The
    // module reports success with zero slots, so the session has to notice the empty list itself.
    Set("loginRV", 0);
    Set("noToken", 1);
    CrypTokI::CSessionPtr pNone = Open("");
    EXPECT_FALSE(pNone->IsValid());
    EXPECT_EQ("No slots found.", Text(pNone.Get()));
}

// Signs the same one-byte message in three ways and lets openssl check each result independently.
// Padding 1 is expected to use CKM_RSA_PKCS and padding 2 CKM_RSA_PKCS_PSS. When the module denies
// PSS, padding 2 must arrive as CKM_RSA_X_509, which is plain RSA, so the PSS block has to be
// built before the token is called.
TEST_F(Pkcs11Forward, LargerBufferRetryAndPssWithoutTokenMechanism) {
    // A key and certificate of the forwarded token.
    const std::string dir = CToken::Get().Dir();
    ASSERT_TRUE(p11test::RunQuiet("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + dir + "/fwd.key -out " + dir +
                                  "/fwd.pem -subj /CN=fwd -days 3"));
    ASSERT_TRUE(p11test::RunQuiet("openssl x509 -in " + dir + "/fwd.pem -pubkey -noout -out " + dir + "/fwd.pub"));
    ASSERT_TRUE(p11test::RunQuiet("openssl x509 -in " + dir + "/fwd.pem -outform DER -out " + dir + "/fwd.der"));
    ASSERT_TRUE(p11test::RunQuiet("openssl pkey -in " + dir + "/fwd.key -outform DER -out " + dir + "/fwd.kder"));
    // pkcs11-tool writes the key straight into SoftHSM, before a session of this test exists. Only
    // the private key is stored; the label "fwd" is what the URI below searches for, and the
    // certificate is passed from memory.
    ASSERT_TRUE(CToken::Get().Tool("--write-object " + dir + "/fwd.kder --type privkey --id 0f --label fwd"));
    const std::string der = p11test::ReadText(dir + "/fwd.der");

    struct SCase {
        const char* szName;
        bool bSmall;
        bool bNoPss;
        int nPadding;
        unsigned long mechanism;
    } cases[] = {
        {"retry", true, false, 1, CKM_RSA_PKCS},
        {"token pss", false, false, 2, CKM_RSA_PKCS_PSS},
        {"raw pss", false, true, 2, CKM_RSA_X_509},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        // Reset comes before the switches because it clears them too. It also zeroes the counters,
        // so signCalls counts this round alone.
        Set("reset", 0);
        Set("signSmall", c.bSmall ? 1 : 0);
        Set("noPss", c.bNoPss ? 1 : 0);
        CrypTokI::CSessionPtr pSession = Open(std::string(";;") + p11test::kUserPin);
        ASSERT_TRUE(pSession->IsValid());
        BSE::CObjectPtr<CrypTokI::CCertificate> pCertificate(new CrypTokI::CCertificate(der.data(), der.size()));
        SIG::CKeyPtr pKey = pSession->GetPrivateKeyFromUri(pCertificate.Get(),
                                                           reinterpret_cast<const unsigned short*>(u"pkcs11:object=fwd"));
        ASSERT_TRUE(pKey);
        SIG::CHashPtr pHash(pSession->CreateHash(SIG::g_szOID_OIWSEC_sha256));
        pHash->Update("x", 1);
        SIG::CDataValuePtr pValue, pAlgorithm;
        ASSERT_EQ(0, pSession->SignHash(pHash.Get(), pKey.Get(), c.nPadding, pValue, pAlgorithm));
        EXPECT_EQ(c.mechanism, Get("lastSignMechanism"));
        // The first call is answered with CKR_BUFFER_TOO_SMALL and the second must bring exactly
        // the length asked for: 2048 bits / 8 = 256 bytes. The module's own length query goes
        // directly to SoftHSM and is not counted, so two calls mean one attempt and one retry.
        if (c.bSmall) {
            EXPECT_EQ(2u, Get("signCalls"));
            EXPECT_EQ(Get("askedSignLength"), Get("lastSignBuffer"));
            EXPECT_EQ(256u, Get("lastSignBuffer"));
        }
        SIG::CDataValuePtr pDigest = pHash->GetValue();
        // openssl pkeyutl verifies against the digest, not the message. Both streams are
        // temporaries that close at the end of their statement, so the files are complete before
        // openssl reads them.
        std::ofstream(dir + "/fwd.dgst", std::ios::binary)
            .write(reinterpret_cast<const char*>(pDigest->GetData()), static_cast<std::streamsize>(pDigest->GetSize()));
        std::ofstream(dir + "/fwd.sig", std::ios::binary)
            .write(reinterpret_cast<const char*>(pValue->GetData()), static_cast<std::streamsize>(pValue->GetSize()));
        std::string options = " -pkeyopt digest:sha256";
        // PKCS#1 v1.5 is openssl's default for RSA. PSS has to be named, with a salt of 32 bytes,
        // the length of a SHA-256 digest.
        if (c.nPadding == 2)
            options += " -pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:32";
        EXPECT_TRUE(p11test::RunQuiet("openssl pkeyutl -verify -pubin -inkey " + dir + "/fwd.pub -in " + dir +
                                      "/fwd.dgst -sigfile " + dir + "/fwd.sig" + options));
        if (c.nPadding == 2) {
            EXPECT_EQ(0, pSession->VerifyHash(pCertificate.Get(), pAlgorithm.Get(), pValue.Get(), pHash.Get()));
            std::vector<unsigned char> flipped(pValue->GetData(), pValue->GetData() + pValue->GetSize());
            // Changes one bit and keeps the length, so the signature is well formed but wrong. The
            // expected result depends on the path: 4 when the module offers PSS, 2 when it denies
            // it.
            flipped[10] ^= 0x80;
            SIG::CDataValuePtr pFlipped(new SIG::COctetStringValue(flipped.data(), flipped.size()));
            EXPECT_EQ(c.bNoPss ? 2 : 4,
                      pSession->VerifyHash(pCertificate.Get(), pAlgorithm.Get(), pFlipped.Get(), pHash.Get()));
        }
    }
}

// A certificate and its PKCS#8 key made with openssl in the token's folder.
struct SMadeKey {
    std::string der;
    std::string pkcs8;
};

// keyOption goes into the shell command unquoted, so it can carry several arguments, as "ec
// -pkeyopt ec_paramgen_curve:P-256" does. Results of the commands are not checked here; a file
// that was not made is read as an empty string. The 30 days of validity matter to the clean-up of
// expired keys further down.
SMadeKey MakeKey(const std::string& name, const std::string& keyOption) {
    const std::string base = CToken::Get().Dir() + "/" + name;
    p11test::RunQuiet("openssl req -x509 -newkey " + keyOption + " -nodes -keyout " + base + ".key -out " + base +
                      ".pem -subj /CN=" + name + " -days 30");
    p11test::RunQuiet("openssl x509 -in " + base + ".pem -outform DER -out " + base + ".der");
    p11test::RunQuiet("openssl pkcs8 -topk8 -nocrypt -in " + base + ".key -outform DER -out " + base + ".p8");
    return {p11test::ReadText(base + ".der"), p11test::ReadText(base + ".p8")};
}

int CountCertificates(CrypTokI::CSession* pSession) {
    std::vector<CrypTokI::CCertificatePtr> certificates;
    return pSession->GetCertificates(certificates);
}

TEST_F(Pkcs11Forward, MaintenanceOnReadWriteSession) {
    const std::string provider = std::string(P11FWD_PATH) + ";;" + p11test::kUserPin;
    // The version is major * 256 + minor: 532 is 2.20, 522 is 2.10 and 521 is 2.09. An untrusted
    // import at 2.20 sends 9 attributes and a trusted one 11; the trusted template shrinks to 10
    // at 2.10 and to 9 at 2.09.
    struct SVersionCase {
        const char16_t* szVersion;
        bool bTrusted;
        unsigned long nAttributes;
    } versions[] = {{u"532", false, 9}, {u"532", true, 11}, {u"522", true, 10}, {u"521", true, 9}};
    SMadeKey rsa = MakeKey("mrsa", "rsa:2048");
    for (const SVersionCase& v : versions) {
        BSE::CObjectPtr<SIG::CSessionProperties> pProps(new SIG::CSessionProperties());
        pProps->SetText(u"CRYPTOKI_VERSION", v.szVersion);
        CrypTokI::CSessionPtr pSession(CrypTokI::CreateSession(provider.c_str(), pProps.Get(), false, false));
        ASSERT_TRUE(pSession->IsValid());
        BSE::CObjectPtr<CrypTokI::CCertificate> pCertificate(new CrypTokI::CCertificate(rsa.der.data(), rsa.der.size()));
        const int nResult = pSession->ImportCertificate(pCertificate.Get(), nullptr, v.bTrusted, nullptr, nullptr);
        // The module records the template size before SoftHSM answers, so the count holds even if
        // the token refuses the object. That is why the import result is checked for the untrusted
        // case only.
        EXPECT_EQ(v.nAttributes, Get("certCreateCount"));
        if (!v.bTrusted) {
            EXPECT_EQ(0, nResult);
        }
    }

    CrypTokI::CSessionPtr pSession(CrypTokI::CreateSession(provider.c_str(), nullptr, false, false));
    ASSERT_TRUE(pSession->IsValid());
    // Removes what the version rounds left behind; the counts and indexes below rely on starting
    // from an empty token.
    EXPECT_TRUE(pSession->CleanUp(4));
    EXPECT_EQ(0, CountCertificates(pSession.Get()));

    // Import with the key, export equals the DER, the key is found and signs.
    BSE::CObjectPtr<CrypTokI::CCertificate> pCertificate(new CrypTokI::CCertificate(rsa.der.data(), rsa.der.size()));
    SIG::CDataValuePtr pKey(new SIG::CEncodedValue(rsa.pkcs8.data(), rsa.pkcs8.size()));
    ASSERT_EQ(0, pSession->ImportCertificate(pCertificate.Get(), reinterpret_cast<const unsigned short*>(u"Maint"),
                                             false, nullptr, pKey.Get()));
    BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream());
    ASSERT_EQ(0, pSession->ExportCertificate(pOut.Get(), 0));
    std::vector<unsigned char> exported(static_cast<std::size_t>(pOut->GetLength()));
    pOut->ReadAt(0, exported.data(), exported.size());
    EXPECT_EQ(rsa.der, std::string(exported.begin(), exported.end()));
    // With one certificate stored the valid index is 0, so 1 is just past the end.
    EXPECT_EQ(3, pSession->ExportCertificate(pOut.Get(), 1));
    std::vector<CrypTokI::CCertificatePtr> certificates;
    ASSERT_EQ(1, pSession->GetCertificates(certificates));
    bool bHasKey = false;
    // The return value tells whether the query worked; the answer itself is in bHasKey, so both
    // are checked.
    EXPECT_TRUE(pSession->HasPrivateKey(certificates[0].Get(), bHasKey));
    EXPECT_TRUE(bHasKey);
    BSE::CBasicString<unsigned short> label;
    EXPECT_TRUE(pSession->GetCertificateLabel(certificates[0].Get(), label));
    EXPECT_EQ(std::string("Maint"), BSE::CBasicString<char>(label.GetData()).GetData());

    // An EC key of version 2 rolls the import back.
    SMadeKey ec = MakeKey("mec", "ec -pkeyopt ec_paramgen_curve:P-256");
    std::string p8 = ec.pkcs8;
    // The DER start of the inner EC key: an INTEGER of length 1 with value 1, then the tag of the
    // OCTET STRING holding the private value. The outer PKCS#8 version is 0 and does not match.
    // Offset 2 is the value byte, so changing it to 2 keeps all lengths right and only the version
    // is unacceptable.
    const std::size_t nVersion = p8.find(std::string("\x02\x01\x01\x04", 4));
    ASSERT_NE(std::string::npos, nVersion);
    p8[nVersion + 2] = 2;
    BSE::CObjectPtr<CrypTokI::CCertificate> pEc(new CrypTokI::CCertificate(ec.der.data(), ec.der.size()));
    SIG::CDataValuePtr pBadKey(new SIG::CEncodedValue(p8.data(), p8.size()));
    // The count must still be 1 afterwards: the certificate may not stay on the token without its
    // key. The same certificate then goes in with the unchanged key, which shows that nothing left
    // over blocks it.
    EXPECT_EQ(3, pSession->ImportCertificate(pEc.Get(), nullptr, false, nullptr, pBadKey.Get()));
    EXPECT_EQ(1, CountCertificates(pSession.Get()));
    SIG::CDataValuePtr pGoodKey(new SIG::CEncodedValue(ec.pkcs8.data(), ec.pkcs8.size()));
    EXPECT_EQ(0, pSession->ImportCertificate(pEc.Get(), nullptr, false, nullptr, pGoodKey.Get()));
    EXPECT_EQ(2, CountCertificates(pSession.Get()));

    // A read-only session cannot import.
    CrypTokI::CSessionPtr pReadOnly(CrypTokI::CreateSession(provider.c_str(), nullptr, true, false));
    EXPECT_EQ(3, pReadOnly->ImportCertificate(pEc.Get(), nullptr, false, nullptr, nullptr));
    // Two certificates are stored, so index 2 is the first one out of range.
    EXPECT_EQ(3, pSession->DeleteCertificateAt(2));

    // Clean-up of expired keys keeps keys that end in the future.
    std::vector<CrypTokI::CCertificatePtr> now;
    pSession->GetCertificates(now);
    ASSERT_EQ(2u, now.size());
    // Both certificates are valid for 30 days, so neither is removed.
    EXPECT_TRUE(pSession->CleanUp(1));
    EXPECT_EQ(2, CountCertificates(pSession.Get()));
    EXPECT_EQ(0, pSession->DeleteCertificateAt(0));
    EXPECT_EQ(1, CountCertificates(pSession.Get()));
    // Removes the remaining certificate, so the token shared by the whole process holds none when
    // this test ends.
    EXPECT_TRUE(pSession->CleanUp(8));
    EXPECT_EQ(0, CountCertificates(pSession.Get()));
}

} // namespace
