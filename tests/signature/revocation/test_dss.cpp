// The security store over a callback table, and the searches of revocation information.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../session/test_session_util.h"
#include "revocation_test_util.h"
#include "signature/asn1/message.h"
#include "signature/revocation/revinfo.h"
#include "signature/session/dss.h"

namespace {

using revtest::Bytes;
using revtest::CTsaPeer;

// Three arrays of items behind the callback table; counts every add call.
struct CArrays {
    std::vector<Bytes> items[3];
    int adds = 0;

    template <int N> static int Count(void* p) { return static_cast<int>(static_cast<CArrays*>(p)->items[N].size()); }
    template <int N> static std::int64_t Get(void* p, int i, unsigned char* buffer, std::int64_t size) {
        const Bytes& item = static_cast<CArrays*>(p)->items[N].at(static_cast<std::size_t>(i));
        if (buffer == nullptr)
            return static_cast<std::int64_t>(item.size());
        const std::size_t n = std::min<std::size_t>(item.size(), static_cast<std::size_t>(size));
        std::copy(item.begin(), item.begin() + static_cast<std::ptrdiff_t>(n), buffer);
        return static_cast<std::int64_t>(n);
    }
    template <int N> static int Add(void* p, const unsigned char* data, std::int64_t size) {
        auto* self = static_cast<CArrays*>(p);
        ++self->adds;
        self->items[N].emplace_back(data, data + size);
        return 1;
    }
    SIG::TDSSCallbacks Table(bool writable) {
        return {&Count<0>, &Get<0>, writable ? &Add<0> : nullptr, &Count<1>, &Get<1>, writable ? &Add<1> : nullptr,
                &Count<2>, &Get<2>, writable ? &Add<2> : nullptr, this};
    }
};

class SecurityStore : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CTsaPeer::Get().ok) << "no local peer"; }
    std::string P(const std::string& name) const { return CTsaPeer::Get().Path(name); }
    Bytes CertDer(const std::string& name) const { return revtest::CertificateDer(P(name)); }
    SIG::CCertificatePtr Cert(const std::string& name) const { return revtest::LoadCertificate(P(name)); }
    static SIG::CDataValuePtr Decode(const Bytes& b) {
        SIG::CMessage message(b.data(), b.size());
        SIG::CDataValuePtr value;
        value.Attach(SIG::DecodeMessage(message));
        return value;
    }
};

TEST_F(SecurityStore, ReadOnlyTableRefusesEveryAdd) {
    CArrays arrays;
    BSE::CObjectPtr<SIG::CDSS> dss(new SIG::CDSSProvider(arrays.Table(false)));
    const Bytes crl = revtest::ReadBytes(P("ca.crl"));
    EXPECT_FALSE(dss->AddCertificate(Cert("ca.pem")));
    EXPECT_FALSE(dss->AddCRL(Decode(crl)));
    EXPECT_FALSE(dss->AddOCSPResponse(Decode(crl)));
    EXPECT_EQ(arrays.adds, 0);
}

TEST_F(SecurityStore, StoreSkipsBrokenItemsAndFollowsAdds) {
    CArrays arrays;
    arrays.items[0].push_back(Bytes{0x30, 0x84, 0xFF});
    arrays.items[0].push_back(CertDer("ca.pem"));
    BSE::CObjectPtr<SIG::CDSS> dss(new SIG::CDSSProvider(arrays.Table(true)));
    // Added before the store is built: read back through the get callback.
    ASSERT_TRUE(dss->AddCertificate(Cert("tsaroot.pem")));
    BSE::CObjectPtr<SIG::CEmbeddedStore> store = dss->GetStore();
    EXPECT_TRUE(store->FindIssuer(Cert("good.pem")));
    EXPECT_TRUE(store->FindIssuer(Cert("ca.pem")));
    EXPECT_FALSE(store->FindIssuer(Cert("fake.pem")));
    // Added after: entered at once.
    ASSERT_TRUE(dss->AddCertificate(Cert("fakeca.pem")));
    EXPECT_TRUE(store->FindIssuer(Cert("fake.pem")));
    EXPECT_EQ(arrays.items[0].size(), 4u);
}

TEST_F(SecurityStore, FoundCrlMustVerifyWithTheIssuer) {
    CArrays arrays;
    arrays.items[2].push_back(revtest::ReadBytes(P("ca.crl")));
    BSE::CObjectPtr<SIG::CDSS> dss(new SIG::CDSSProvider(arrays.Table(true)));
    SIG::CSessionPtr session(new sessiontest::CSoftwareSession(nullptr));
    BSE::CDate now;
    now.SetUTCTime(nullptr, BSE::CDate::eAll);
    BSE::CObjectPtr<SIG::CRevocationInformation> info = dss->GetRevocationInformation();
    EXPECT_TRUE(SIG::FindCRL(info, Cert("good.pem"), Cert("ca.pem"), now, session));
    EXPECT_FALSE(SIG::FindCRL(info, Cert("good.pem"), Cert("fakeca.pem"), now, session));
    EXPECT_FALSE(SIG::FindCRL(nullptr, Cert("good.pem"), Cert("ca.pem"), now, session));
}

TEST_F(SecurityStore, OcspAddedAfterBuildIsFound) {
    // A response of the issuer for the good certificate, made by "openssl ocsp".
    const std::string dir = CTsaPeer::Get().dir;
    revtest::Run("cd '" + dir + "' && openssl ocsp -issuer ca.pem -cert good.pem -no_nonce -reqout dssreq.der && "
                 "openssl ocsp -index index.txt -CA ca.pem -rsigner ca.pem -rkey ca.key -reqin dssreq.der "
                 "-respout dssresp.der -ndays 1 -resp_no_certs");
    const Bytes der = revtest::ReadBytes(P("dssresp.der"));
    ASSERT_FALSE(der.empty());
    CArrays arrays;
    BSE::CObjectPtr<SIG::CDSS> dss(new SIG::CDSSProvider(arrays.Table(true)));
    SIG::CSessionPtr session(new sessiontest::CSoftwareSession(nullptr));
    BSE::CDate now;
    now.SetUTCTime(nullptr, BSE::CDate::eAll);
    BSE::CObjectPtr<SIG::CRevocationInformation> info = dss->GetRevocationInformation();
    int status = -5;
    EXPECT_FALSE(SIG::FindOCSPResponse(info, Cert("good.pem"), Cert("ca.pem"), now, session, status));
    ASSERT_TRUE(dss->AddOCSPResponse(Decode(der)));
    EXPECT_TRUE(SIG::FindOCSPResponse(info, Cert("good.pem"), Cert("ca.pem"), now, session, status));
    EXPECT_EQ(status, 0);
    // A response whose signature was altered is not used (no certificates follow it).
    Bytes forged = der;
    forged[forged.size() - 2] ^= 0x01;
    info->AddOCSPResponse(Decode(forged));
    BSE::CObjectPtr<SIG::CRevocationInformation> only(new SIG::CRevocationInformation());
    only->AddOCSPResponse(Decode(forged));
    EXPECT_FALSE(SIG::FindOCSPResponse(only, Cert("good.pem"), Cert("ca.pem"), now, session, status));
}

// Good without nextUpdate: at most 300 seconds after thisUpdate; revoked after the reference:
// not revoked yet.
TEST_F(SecurityStore, OcspStatusAgesAndRevocationDates) {
    const std::string dir = CTsaPeer::Get().dir;
    revtest::Run("cd '" + dir + "' && openssl ocsp -issuer ca.pem -cert good.pem -cert revoked.pem -no_nonce "
                 "-reqout agereq.der && openssl ocsp -index index.txt -CA ca.pem -rsigner ca.pem -rkey ca.key "
                 "-reqin agereq.der -respout ageresp.der -resp_no_certs");
    SIG::COCSPResponse response(Decode(revtest::ReadBytes(P("ageresp.der"))));
    ASSERT_TRUE(response);
    SIG::CDataValuePtr basic = response.GetBasicResponse();
    ASSERT_TRUE(basic);
    SIG::CDataValue* single = basic->GetAt(0)->GetAt(2)->GetAt(0);
    BSE::CDate thisUpdate;
    ASSERT_TRUE(single->GetAt(2)->GetTime(thisUpdate));
    const time_t base = thisUpdate.GetTime();
    struct Case {
        int index;
        long offset;
        int status;
    } cases[] = {{0, 299, 0}, {0, 301, 2}, {1, 10, 1}, {1, -86400L * 365 * 30, 2}};
    for (const Case& c : cases) {
        const time_t t = base + c.offset;
        BSE::CDate reference;
        reference.SetUTCTime(&t, BSE::CDate::eAll);
        EXPECT_EQ(response.GetCertStatus(c.index, reference), c.status) << c.index << " " << c.offset;
    }
}

} // namespace
