// Answers a real token does not give, through the forwarding test module over SoftHSM.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <string>

#include "pkcs11_test_util.h"
#include "signature/asn1/hash.h"
#include "signature/pkcs11/objects.h"
#include "signature/pkcs11/session.h"

namespace {

using p11test::CToken;

constexpr CK_SLOT_ID kForwardedBigSlot = 0x80000005ul;

struct SForwarder {
    void (*pfnSet)(const char*, unsigned long) = nullptr;
    unsigned long (*pfnGet)(const char*) = nullptr;
};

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
    void SetUp() override {
        P11_REQUIRE_TOKEN();
        ASSERT_NE(nullptr, Forwarder().pfnSet);
        Forwarder().pfnSet("reset", 0);
    }
    void TearDown() override {
        if (Forwarder().pfnSet != nullptr)
            Forwarder().pfnSet("reset", 0);
    }
    static void Set(const char* szKey, unsigned long value) { Forwarder().pfnSet(szKey, value); }
    static unsigned long Get(const char* szKey) { return Forwarder().pfnGet(szKey); }
    static CrypTokI::CSessionPtr Open(const std::string& rest) {
        const std::string provider = std::string(P11FWD_PATH) + rest;
        return CrypTokI::CSessionPtr(CrypTokI::CreateSession(provider.c_str(), nullptr, true, false));
    }
    static std::string Text(const CrypTokI::CSession* p) {
        std::u16string t = p->GetErrorText();
        return std::string(t.begin(), t.end());
    }
};

TEST_F(Pkcs11Forward, SlotAboveSignedRangeIsOpened) {
    Set("bigSlot", 1);
    for (const std::string& rest : {std::string(";;") + p11test::kUserPin,
                                   ";" + std::to_string(kForwardedBigSlot) + ";" + p11test::kUserPin}) {
        SCOPED_TRACE(rest.substr(0, 12));
        CrypTokI::CSessionPtr pSession = Open(rest);
        ASSERT_TRUE(pSession->IsValid()) << Text(pSession.Get());
        EXPECT_EQ(kForwardedBigSlot, pSession->GetSlotID());
    }
}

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
        Set("loginRV", c.rv);
        CrypTokI::CSessionPtr pSession = Open(std::string(";;") + p11test::kUserPin);
        EXPECT_EQ(c.bValid, pSession->IsValid());
        EXPECT_EQ(c.szText, Text(pSession.Get()));
    }
    Set("loginRV", 0);
    Set("noToken", 1);
    CrypTokI::CSessionPtr pNone = Open("");
    EXPECT_FALSE(pNone->IsValid());
    EXPECT_EQ("No slots found.", Text(pNone.Get()));
}

TEST_F(Pkcs11Forward, LargerBufferRetryAndPssWithoutTokenMechanism) {
    // A key and certificate of the forwarded token.
    const std::string dir = CToken::Get().Dir();
    ASSERT_TRUE(p11test::RunQuiet("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + dir + "/fwd.key -out " + dir +
                                  "/fwd.pem -subj /CN=fwd -days 3"));
    ASSERT_TRUE(p11test::RunQuiet("openssl x509 -in " + dir + "/fwd.pem -pubkey -noout -out " + dir + "/fwd.pub"));
    ASSERT_TRUE(p11test::RunQuiet("openssl x509 -in " + dir + "/fwd.pem -outform DER -out " + dir + "/fwd.der"));
    ASSERT_TRUE(p11test::RunQuiet("openssl pkey -in " + dir + "/fwd.key -outform DER -out " + dir + "/fwd.kder"));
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
        if (c.bSmall) {
            EXPECT_EQ(2u, Get("signCalls"));
            EXPECT_EQ(Get("askedSignLength"), Get("lastSignBuffer"));
            EXPECT_EQ(256u, Get("lastSignBuffer"));
        }
        SIG::CDataValuePtr pDigest = pHash->GetValue();
        std::ofstream(dir + "/fwd.dgst", std::ios::binary)
            .write(reinterpret_cast<const char*>(pDigest->GetData()), static_cast<std::streamsize>(pDigest->GetSize()));
        std::ofstream(dir + "/fwd.sig", std::ios::binary)
            .write(reinterpret_cast<const char*>(pValue->GetData()), static_cast<std::streamsize>(pValue->GetSize()));
        std::string options = " -pkeyopt digest:sha256";
        if (c.nPadding == 2)
            options += " -pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:32";
        EXPECT_TRUE(p11test::RunQuiet("openssl pkeyutl -verify -pubin -inkey " + dir + "/fwd.pub -in " + dir +
                                      "/fwd.dgst -sigfile " + dir + "/fwd.sig" + options));
        if (c.nPadding == 2) {
            EXPECT_EQ(0, pSession->VerifyHash(pCertificate.Get(), pAlgorithm.Get(), pValue.Get(), pHash.Get()));
            std::vector<unsigned char> flipped(pValue->GetData(), pValue->GetData() + pValue->GetSize());
            flipped[10] ^= 0x80;
            SIG::CDataValuePtr pFlipped(new SIG::COctetStringValue(flipped.data(), flipped.size()));
            EXPECT_EQ(c.bNoPss ? 2 : 4,
                      pSession->VerifyHash(pCertificate.Get(), pAlgorithm.Get(), pFlipped.Get(), pHash.Get()));
        }
    }
}

} // namespace
