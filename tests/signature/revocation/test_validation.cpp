// Validation information for a CMS made by "openssl cms -sign" over the three-level test PKI,
// collected into a security store behind a test callback table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../session/test_session_util.h"
#include "revocation_test_util.h"
#include "signature/asn1/message.h"
#include "signature/revocation/dss.h"
#include "signature/revocation/validation.h"

namespace {

using revtest::Bytes;
using revtest::CTsaPeer;

struct CItems {
    std::vector<Bytes> items[3];
    template <int N> static int Count(void* p) { return static_cast<int>(static_cast<CItems*>(p)->items[N].size()); }
    template <int N> static std::int64_t Get(void* p, int i, unsigned char* buffer, std::int64_t size) {
        const Bytes& item = static_cast<CItems*>(p)->items[N].at(static_cast<std::size_t>(i));
        if (buffer != nullptr && size >= static_cast<std::int64_t>(item.size()))
            std::copy(item.begin(), item.end(), buffer);
        return static_cast<std::int64_t>(item.size());
    }
    template <int N> static int Add(void* p, const unsigned char* data, std::int64_t size) {
        static_cast<CItems*>(p)->items[N].emplace_back(data, data + size);
        return 1;
    }
    SIG::TDSSCallbacks Table() {
        return {&Count<0>, &Get<0>, &Add<0>, &Count<1>, &Get<1>, &Add<1>, &Count<2>, &Get<2>, &Add<2>, this};
    }
};

class ValidationInformation : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (CTsaPeer::Get().ok)
            ::setenv("HOME", (CTsaPeer::Get().dir + "/home").c_str(), 1);
        SIG::InstallValidationInformation();
    }
    void SetUp() override {
        ASSERT_TRUE(CTsaPeer::Get().ok) << "no local peer";
        const std::string dir = CTsaPeer::Get().dir;
        revtest::Run("cd '" + dir + "' && printf 'signed content' > content.txt && "
                     "openssl cms -sign -binary -in content.txt -signer good.pem -inkey leaf.key -certfile ca.pem "
                     "-outform DER -out cms.der");
        const Bytes der = revtest::ReadBytes(P("cms.der"));
        SIG::CMessage message(der.data(), der.size());
        m_signature = new SIG::CSignature();
        m_signature->m_pCMS.Attach(SIG::DecodeMessage(message));
        m_session = new sessiontest::CSoftwareSession(nullptr);
        m_now.SetUTCTime(nullptr, BSE::CDate::eAll);
    }
    std::string P(const std::string& name) const { return CTsaPeer::Get().Path(name); }
    void Mode(const char* mode) const { std::ofstream(P("ocspmode")) << mode; }
    int Run(CItems& items) {
        BSE::CObjectPtr<SIG::CDSS> dss(new SIG::CDSSProvider(items.Table()));
        return m_session->AddValidationInformation(m_signature, nullptr, m_now, dss);
    }
    std::string Check(const std::string& command) const {
        return revtest::Run("cd '" + CTsaPeer::Get().dir + "' && cat tsaroot.pem ca.pem > vchain.pem && " + command);
    }
    std::u16string Message() const { return reinterpret_cast<const char16_t*>(m_signature->m_message.GetData()); }

    BSE::CObjectPtr<SIG::CSignature> m_signature;
    SIG::CSessionPtr m_session;
    BSE::CDate m_now;
};

TEST_F(ValidationInformation, OcspResponseForTheSignerAndRootFromTheStore) {
    Mode("ca");
    CItems items;
    items.items[0].push_back(revtest::CertificateDer(P("tsaroot.pem")));
    ASSERT_EQ(Run(items), 0);
    ASSERT_EQ(items.items[1].size(), 1u);
    EXPECT_TRUE(items.items[2].empty());
    revtest::WriteBytes(P("dss-ocsp.der"), items.items[1][0].data(), items.items[1][0].size());
    const std::string out = Check("openssl ocsp -respin dss-ocsp.der -resp_text -CAfile vchain.pem");
    EXPECT_NE(out.find("Response verify OK"), std::string::npos) << out;
    // A second run finds the response in the store and adds nothing.
    ASSERT_EQ(Run(items), 0);
    EXPECT_EQ(items.items[1].size(), 1u);
}

TEST_F(ValidationInformation, CrlWhenTheResponderRefuses) {
    Mode("sigreq-always");
    CItems items;
    items.items[0].push_back(revtest::CertificateDer(P("tsaroot.pem")));
    ASSERT_EQ(Run(items), 0);
    EXPECT_TRUE(items.items[1].empty());
    ASSERT_EQ(items.items[2].size(), 1u);
    revtest::WriteBytes(P("dss-crl.der"), items.items[2][0].data(), items.items[2][0].size());
    const std::string out = Check("openssl crl -inform DER -in dss-crl.der -CAfile vchain.pem -noout");
    EXPECT_NE(out.find("verify OK"), std::string::npos) << out;
}

TEST_F(ValidationInformation, ResultCodes) {
    Mode("ca");
    {
        CItems items; // no root anywhere
        EXPECT_EQ(Run(items), 14);
        EXPECT_EQ(Message(), u"Test TSA Root");
    }
    {
        CItems items;
        items.items[0].push_back(revtest::CertificateDer(P("tsaroot.pem")));
        m_now.Set(2150, 1, 1, 0, 0, 0, -1, 0);
        EXPECT_EQ(Run(items), 13);
        EXPECT_EQ(Message(), u"\"Leaf good\" has expired or is not yet valid.");
    }
    {
        CItems items;
        m_signature->m_pCMS = new SIG::CSequence();
        EXPECT_EQ(Run(items), 1);
    }
}

// Two CA certificates that issue each other: the walk ends with the missing-issuer code.
TEST_F(ValidationInformation, CertificatesIssuingEachOtherEndTheWalk) {
    const std::string out = revtest::Run(
        "cd '" + CTsaPeer::Get().dir + "' && set -e && "
        "printf 'basicConstraints=critical,CA:TRUE\\nkeyUsage=critical,keyCertSign,cRLSign\\nsubjectKeyIdentifier=hash\\nauthorityKeyIdentifier=keyid\\n' > loop.ext && "
        "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out loopa.key && "
        "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out loopb.key && "
        "openssl req -new -x509 -key loopb.key -subj /CN=LoopB -days 30 -out loopb0.pem && "
        "openssl req -new -key loopa.key -subj /CN=LoopA -out loopa.csr && "
        "openssl x509 -req -in loopa.csr -CA loopb0.pem -CAkey loopb.key -set_serial 71 -days 30 -extfile loop.ext -out loopa.pem && "
        "openssl req -new -key loopb.key -subj /CN=LoopB -out loopb.csr && "
        "openssl x509 -req -in loopb.csr -CA loopa.pem -CAkey loopa.key -set_serial 72 -days 30 -extfile loop.ext -out loopb.pem && "
        "openssl req -new -key leaf.key -subj /CN=LoopLeaf -out loopleaf.csr && "
        "openssl x509 -req -in loopleaf.csr -CA loopa.pem -CAkey loopa.key -set_serial 73 -days 30 -out loopleaf.pem && "
        "cat loopa.pem loopb.pem > loopcerts.pem && "
        "openssl cms -sign -binary -in content.txt -signer loopleaf.pem -inkey leaf.key -certfile loopcerts.pem "
        "-outform DER -out loopcms.der && echo made");
    ASSERT_NE(out.find("made"), std::string::npos) << out;
    const Bytes der = revtest::ReadBytes(P("loopcms.der"));
    SIG::CMessage message(der.data(), der.size());
    m_signature->m_pCMS.Attach(SIG::DecodeMessage(message));
    // The certificates were made just now: validate at a time they are all valid.
    m_now.SetUTCTime(nullptr, BSE::CDate::eAll);
    const time_t later = m_now.GetTime() + 3600;
    m_now.SetUTCTime(&later, BSE::CDate::eAll);
    CItems items;
    EXPECT_EQ(Run(items), 14);
    EXPECT_EQ(Message(), u"LoopB");
}

} // namespace
