#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "signature/service/sigrequest.h"

namespace {

class CTestHash : public SIG::CHash {
public:
    bool Update(const void*, std::size_t) override { return true; }
    const char* GetAlgorithm() const override { return "2.16.840.1.101.3.4.2.1"; }
    SIG::COctetStringValue* Finish() override {
        unsigned char digest[32];
        std::memset(digest, 0xAB, sizeof digest);
        auto* value = new SIG::COctetStringValue(digest, sizeof digest);
        value->AddRef();
        return value;
    }
    ~CTestHash() override { ++s_destroyed; }
    static int s_destroyed;
};
int CTestHash::s_destroyed = 0;

// Answers like a protocol that carries signature creation with "adbe.pkcs7.detached" and the
// informational and ping requests; records what it was shown.
class CTestProtocol : public BSE::CObject, public SIGSVR::IProtocol {
public:
    bool IsValid() const override { return true; }
    bool IsRequestSupported(const SIGSVR::CRequest& request) override {
        ++m_calls;
        m_identityEmpty = request.m_identity.IsEmpty() && request.m_fingerprint.IsEmpty() && request.m_subject.IsEmpty();
        m_hashNull = !request.m_hash;
        m_urlEmpty = request.m_timeStampUrl.m_text.IsEmpty() && !request.m_timeStampUrl.m_hasScheme;
        if (request.m_requestType == 99)
            throw std::runtime_error("protocol failure");
        switch (request.m_requestType) {
        case SIGSVR::eRequestSignatureCreation:
            return request.m_signatureType == 1;
        case SIGSVR::eRequestInformational:
        case SIGSVR::eRequestPing:
            return true;
        default:
            return false;
        }
    }
    int m_calls = 0;
    bool m_identityEmpty = false;
    bool m_hashNull = false;
    bool m_urlEmpty = false;
};

} // namespace

TEST(SignatureRequest, FreshRecord) {
    const SIGSVR::CRequest request;
    EXPECT_EQ(request.m_requestType, SIGSVR::eRequestUnknown);
    EXPECT_EQ(request.m_signatureType, 0);
    EXPECT_EQ(request.m_revocationInfo, 0);
    EXPECT_FALSE(request.m_addTimeStamp);
    EXPECT_FALSE(request.m_hash);
    EXPECT_TRUE(request.m_requestId.IsEmpty());
    EXPECT_TRUE(request.m_passwordDigest.IsEmpty());
    EXPECT_TRUE(request.m_timeStampUrl.m_text.IsEmpty());
    EXPECT_FALSE(request.m_timeStampUrl.m_hasScheme || request.m_timeStampUrl.m_hasAuthority);
    EXPECT_STREQ(SIGSVR::GetRequestTypeName(4), "validation");
    EXPECT_STREQ(SIGSVR::GetRequestTypeName(42), "unknown");
}

TEST(SignatureRequest, CopiesShareTheHash) {
    CTestHash::s_destroyed = 0;
    BSE::CObjectPtr<CTestHash> hash(new CTestHash);
    {
        SIGSVR::CRequest request;
        request.m_hash = hash.Get();
        request.m_identity = BSE::CBasicString<unsigned short>("signer");
        const unsigned char digest[20] = {1, 2, 3};
        for (unsigned char b : digest)
            request.m_passwordDigest.Add(b);
        request.m_timeStampUrl.SetText("http://tsa.invalid/ts");
        EXPECT_EQ(hash->GetRefCount(), 2);
        {
            SIGSVR::CRequest copy(request);
            EXPECT_EQ(hash->GetRefCount(), 3);
            EXPECT_EQ(copy.m_passwordDigest.GetCount(), 20);
            EXPECT_EQ(copy.m_passwordDigest.GetAt(2), 3);
            EXPECT_STREQ(copy.m_timeStampUrl.m_text.GetData(), "http://tsa.invalid/ts");
            EXPECT_EQ(copy.m_identity.GetLength(), 6u);
        }
        EXPECT_EQ(hash->GetRefCount(), 2);
    }
    EXPECT_EQ(hash->GetRefCount(), 1);
    EXPECT_EQ(CTestHash::s_destroyed, 0);
    hash = nullptr;
    EXPECT_EQ(CTestHash::s_destroyed, 1);
}

TEST(SignatureRequest, IsRequestTypeSupportedAsksWithTheTwoTypesOnly) {
    BSE::CObjectPtr<CTestProtocol> protocol(new CTestProtocol);
    struct SCase {
        int requestType;
        int signatureType;
        bool supported;
    } cases[] = {{0, 1, false}, {0, 5, false}, {1, 1, true}, {1, 4, false}, {2, 0, true},
                 {3, 0, true},  {4, 1, false}, {10, 1, false}, {-1, 1, false}};
    for (const SCase& c : cases) {
        EXPECT_EQ(protocol->IsRequestTypeSupported(c.requestType, c.signatureType), c.supported)
            << c.requestType << "/" << c.signatureType;
        EXPECT_TRUE(protocol->m_identityEmpty && protocol->m_hashNull && protocol->m_urlEmpty);
    }
    EXPECT_EQ(protocol->m_calls, 9);
    EXPECT_THROW(protocol->IsRequestTypeSupported(99, 0), std::runtime_error);
    EXPECT_EQ(protocol->GetRefCount(), 1);
}
