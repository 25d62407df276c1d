/*
 * Opens sessions on the SoftHSM test token from provider texts and checks slot choice, login,
 * error texts, properties, module sharing and termination. A failed opening still yields a session
 * object, closed and carrying its error text, so the tests ask IsValid() instead of testing for
 * null. Each test first requires the token, because making it sets the environment that SoftHSM
 * and the tracer read. Token, loaded module and trace file are shared by the process, so checks on
 * new trace lines compare with the trace as it was before the step.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pkcs11_test_util.h"
#include "signature/pkcs11/module.h"
#include "signature/pkcs11/objects.h"
#include "signature/pkcs11/session.h"

namespace {

using p11test::CToken;

std::string ErrorText(const CrypTokI::CSession* pSession) {
    std::u16string text = pSession->GetErrorText();
    return std::string(text.begin(), text.end());
}

CrypTokI::CSessionPtr Open(const std::string& provider, SIG::CSessionProperties* pProperties = nullptr,
                           bool bReadOnly = true) {
    return CrypTokI::CSessionPtr(CrypTokI::CreateSession(provider.c_str(), pProperties, bReadOnly, false));
}

// SoftHSM chooses the slot number when the token is initialised, so it is looked up and not
// written into the tests. ASSERT macros cannot be used in a function that returns a value, hence
// the check with a fallback of 0.
CK_SLOT_ID TokenSlot() {
    std::vector<CK_SLOT_ID> slots;
    CrypTokI::CModule::GetModule(p11test::kSoftHsm)->GetSlotList(slots);
    EXPECT_FALSE(slots.empty());
    return slots.empty() ? 0 : slots[0];
}

// Asks the token directly through the function list, so the login is confirmed independently of
// what the session object believes.
CK_STATE SessionState(CrypTokI::CSession* pSession) {
    CK_SESSION_INFO info{};
    EXPECT_EQ(CKR_OK, pSession->GetFunctionList()->C_GetSessionInfo(pSession->GetHandle(), &info));
    return info.state;
}

// Only the first two semicolons separate fields; the rest is the PIN. ";;4711;x" after the path
// therefore means an empty slot field and the PIN "4711;x".
TEST(Pkcs11Session, ProviderTextForms) {
    P11_REQUIRE_TOKEN();
    const std::string slot = std::to_string(TokenSlot());
    struct SCase {
        std::string provider;
        bool bValid;
        bool bLoggedIn;
    } cases[] = {
        {p11test::kSoftHsm, true, false},                                  // automatic slot, no login
        {CToken::Get().Provider("", p11test::kUserPin), true, true},     // automatic slot, PIN with a semicolon
        {CToken::Get().Provider(slot, p11test::kUserPin), true, true},   // slot and PIN
        {CToken::Get().Provider(slot, ""), true, false},                  // empty PIN: no login
        {std::string(p11test::kSoftHsm) + ";" + slot, true, false},      // slot alone
        {std::string(p11test::kSoftHsm) + "; " + slot + "a", true, false}, // blanks, trailing letters
        {std::string(p11test::kSoftHsm) + ";x;" + p11test::kUserPin, true, true}, // not a number: automatic
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.provider);
        // The session ends with each round. PKCS#11 shares a login among all sessions of an
        // application on a token and drops it with the last one, so a case without a PIN would
        // otherwise inherit the login of the case before.
        CrypTokI::CSessionPtr pSession = Open(c.provider);
        ASSERT_EQ(c.bValid, pSession->IsValid()) << ErrorText(pSession.Get());
        EXPECT_EQ(TokenSlot(), pSession->GetSlotID());
        const CK_STATE state = SessionState(pSession.Get());
        // Open() asks for a read-only session by default, so a logged-in user shows as the
        // read-only user state.
        EXPECT_EQ(c.bLoggedIn, state == CKS_RO_USER_FUNCTIONS) << state;
        EXPECT_TRUE(pSession->CheckSession());
    }
}

TEST(Pkcs11Session, FailuresLeaveClosedSessionWithText) {
    P11_REQUIRE_TOKEN();
    const std::string slot = std::to_string(TokenSlot());
    struct SCase {
        std::string provider;
        const char* szText;
    } cases[] = {
        {CToken::Get().Provider(slot, "wrong-pin"), "The specified PIN is incorrect."},
        {"/nonexistent/libnone.so;;1234", "Failed to load PKCS#11 module."},
        {"/usr/lib/x86_64-linux-gnu/libz.so.1", "Failed to load PKCS#11 module."}, // no function list
        {std::string(p11test::kSoftHsm) + ";77777", "Error opening the session."},
        {std::string(p11test::kSoftHsm) + std::string(500, ';') + "x", "The PKCS#11 provider text is too long."},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.provider.substr(0, 80));
        CrypTokI::CSessionPtr pSession = Open(c.provider);
        EXPECT_FALSE(pSession->IsValid());
        EXPECT_EQ(c.szText, ErrorText(pSession.Get()));
        // Zero is the invalid handle of PKCS#11: nothing may stay open after a failure.
        EXPECT_EQ(0u, pSession->GetHandle());
        EXPECT_FALSE(pSession->CheckSession());
    }
    // The wrong PIN never reaches the trace; a later right PIN logs in.
    EXPECT_EQ(std::string::npos, CToken::Get().Trace().find("wrong-pin"));
    // Searches for the part of the right PIN before its semicolon, so a PIN cut at that point
    // would be found as well.
    EXPECT_EQ(std::string::npos, CToken::Get().Trace().find("4711"));
    CrypTokI::CSessionPtr pGood = Open(CToken::Get().Provider(slot, p11test::kUserPin));
    EXPECT_TRUE(pGood->IsValid());
    // 0xa0 is CKR_PIN_INCORRECT, left by the wrong PIN above. Finding it proves that logins are
    // traced, so the two searches for PINs did not pass merely because the trace was empty.
    EXPECT_NE(std::string::npos, CToken::Get().Trace().find("C_Login(): rv = 0xa0"));
}

TEST(Pkcs11Session, NullTextAndProperties) {
    P11_REQUIRE_TOKEN();
    CrypTokI::CSessionPtr pNull(CrypTokI::CreateSession(nullptr, nullptr, true, false));
    EXPECT_FALSE(pNull->IsValid());
    EXPECT_EQ("Failed to load PKCS#11 module.", ErrorText(pNull.Get()));

    // "532" is 0x0214, version 2.20, and blanks around a number are accepted. "2x" and "1 2" are
    // not numbers as a whole, so the module's own version is used, unlike the slot field, which
    // tolerates trailing letters. Locking accepts "TRUE" and "true" but not "yes".
    struct SCase {
        const char16_t* szLocking;
        const char16_t* szVersion;
        bool bShared;
        std::uint32_t nVersion; // 0: the module's own
    } cases[] = {
        {u"TRUE", u"532", true, 0x0214},
        {u"yes", u" 531 ", false, 0x0213},
        {u"true", u"2x", true, 0},
        {nullptr, u"1 2", false, 0},
    };
    for (const SCase& c : cases) {
        BSE::CObjectPtr<SIG::CSessionProperties> pProps(new SIG::CSessionProperties());
        if (c.szLocking != nullptr)
            pProps->SetText(u"LOCKING_OK", c.szLocking);
        pProps->SetText(u"CRYPTOKI_VERSION", c.szVersion);
        CrypTokI::CSessionPtr pSession = Open(p11test::kSoftHsm, pProps.Get());
        ASSERT_TRUE(pSession->IsValid());
        EXPECT_EQ(c.bShared, pSession->IsSharedLocking());
        const CK_VERSION v = pSession->GetFunctionList()->version;
        // Packs major and minor the way the property does: 2.40 gives 2 * 256 + 40 = 0x0228.
        EXPECT_EQ(c.nVersion != 0 ? c.nVersion : v.major * 256u + v.minor, pSession->GetInterfaceVersion());
    }
}

TEST(Pkcs11Session, ModuleSharedAndLoginOnce) {
    P11_REQUIRE_TOKEN();
    CrypTokI::CModule* pFirst = CrypTokI::CModule::GetModule(p11test::kSoftHsm);
    EXPECT_EQ(pFirst, CrypTokI::CModule::GetModule(p11test::kSoftHsm));
    EXPECT_EQ(nullptr, CrypTokI::CModule::GetModule(nullptr));
    // A second session on a token already logged in makes no second login call.
    CrypTokI::CSessionPtr pA = Open(CToken::Get().Provider("", p11test::kUserPin));
    ASSERT_TRUE(pA->IsValid());
    // pA must stay open while pB is made, since it holds the login that pB is to share. The trace
    // only grows, so cutting off its earlier length leaves the lines pB caused.
    const std::string before = CToken::Get().Trace();
    CrypTokI::CSessionPtr pB = Open(CToken::Get().Provider("", p11test::kUserPin));
    ASSERT_TRUE(pB->IsValid());
    const std::string added = CToken::Get().Trace().substr(before.size());
    EXPECT_EQ(std::string::npos, added.find("C_Login()"));
    EXPECT_EQ(std::string::npos, added.find("C_Initialize()"));
    EXPECT_EQ(CKS_RO_USER_FUNCTIONS, SessionState(pB.Get()));
}

TEST(Pkcs11Session, ProviderListAndTermination) {
    P11_REQUIRE_TOKEN();
    CrypTokI::RegisterProvider();
    SIG::CSessionPtr pSession = SIG::CSession::Create(CToken::Get().Provider("", p11test::kUserPin).c_str(), nullptr);
    ASSERT_TRUE(pSession);
    ASSERT_TRUE(pSession->IsValid());
    SIG::CSessionPtr pSecond = SIG::CSession::Create(p11test::kSoftHsm, nullptr);
    ASSERT_TRUE(pSecond->IsValid());

    // Termination with open sessions warns once on standard error and closes them.
    ::testing::internal::CaptureStderr();
    // Both sessions are still open here. The exact comparison below also proves that two sessions
    // and two termination calls give a single warning.
    SIG::GlobalTerminate();
    CrypTokI::CModule::Terminate();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(" * Unloading PKCS#11 module that still has open sessions.\n"
              "   Please end all sessions before termination.\n",
              err);
    EXPECT_FALSE(pSession->IsValid());
    EXPECT_FALSE(pSecond->IsValid());
    // The session objects outlive the module: they must still answer IsValid() and be released
    // after it has gone.
    pSession = nullptr;
    pSecond = nullptr;

    // A later use loads the module anew.
    CrypTokI::CSessionPtr pAgain = Open(p11test::kSoftHsm);
    EXPECT_TRUE(pAgain->IsValid());
    // Released before termination, so this time no session is open and nothing may be written to
    // standard error.
    pAgain = nullptr;
    ::testing::internal::CaptureStderr();
    CrypTokI::CModule::Terminate();
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
    CrypTokI::RegisterProvider();
}

} // namespace

namespace {

// The session is opened without a PIN, so asking for a private key has to attempt the login first.
// The certificate bytes are meaningless on purpose, as the request must end at the login.
TEST(Pkcs11Session, KeyRequestWithoutPinTriesNullPinLogin) {
    P11_REQUIRE_TOKEN();
    CrypTokI::CSessionPtr pSession(CrypTokI::CreateSession(p11test::kSoftHsm, nullptr, true, false));
    ASSERT_TRUE(pSession->IsValid());
    const std::size_t before = CToken::Get().Trace().size();
    const std::string der = "not a certificate";
    BSE::CObjectPtr<CrypTokI::CCertificate> pCertificate(new CrypTokI::CCertificate(der.data(), der.size()));
    // The software token has no protected authentication path: the null-PIN login fails.
    EXPECT_FALSE(pSession->GetPrivateKeyFromUri(pCertificate.Get(),
                                                reinterpret_cast<const unsigned short*>(u"pkcs11:object=Signing%20Key")));
    const std::string added = CToken::Get().Trace().substr(before);
    EXPECT_NE(std::string::npos, added.find("C_Login(): rv = 0x")) << added;
    // No search may begin after the failed login.
    EXPECT_EQ(std::string::npos, added.find("C_FindObjectsInit()"));
}

} // namespace
