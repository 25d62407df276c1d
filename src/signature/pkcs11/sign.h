// The token digest and the RSASSA-PSS parameters of the token.
#pragma once

#include <string>

#include <p11-kit/pkcs11.h>

#include "signature/asn1/hash.h"
#include "signature/pkcs11/session.h"

namespace CrypTokI {

// A digest computed on the token; holds the session's slot lock while it lives.
class CHash : public SIG::CHash {
public:
    CHash(CSession* pSession, const char* szOID);
    bool IsValid() const override { return m_pSession != nullptr; }
    bool Update(const void* data, std::size_t size) override;
    const char* GetAlgorithm() const override { return m_pSession != nullptr ? m_oid.c_str() : nullptr; }
    SIG::COctetStringValue* Finish() override;

protected:
    ~CHash() override = default;

private:
    CSessionLock m_lock;
    CSession* m_pSession = nullptr;
    std::string m_oid;
    bool m_bFinished = false;
};

// The token's PSS parameters for a digest (SHA-1, SHA-256, SHA-384, SHA-512); false for others.
bool GetPssParams(const char* szDigestOID, CK_ULONG nSaltLength, CK_RSA_PKCS_PSS_PARAMS& params);

} // namespace CrypTokI
