// The RFC 3161 time-stamp client: requests, the exchange with the time-stamp authority, the
// cache of its responses, and the readers of a token's TSTInfo.
#pragma once

#include <cstdint>

#include "base/date.h"
#include "base/object.h"
#include "signature/asn1/hash.h"
#include "signature/asn1/values.h"
#include "signature/revocation/netclient.h"
#include "signature/session/session.h"
#include "streams/memorystream.h"

namespace SIG {

// The default read time-out of the time-stamp exchange (a setting: SetRevocationTimeout).
constexpr int kTSPTimeoutSeconds = 90;
// The length of the request nonce.
constexpr int kTSPNonceLength = 8;

// A TimeStampReq: version, messageImprint, nonce, certReq.
class CTSPRequest : public CSequence {
public:
    // Without a hash: SHA-256 and a placeholder digest, for measuring a token.
    explicit CTSPRequest(CHash* pHash);

    bool IsComplete() const { return m_bComplete; }
    const unsigned char* GetNonce() const { return m_aNonce; }
    const char* GetHashOID() const { return m_hashOID.GetData(); }
    CDataValue* GetDigest() const { return m_pDigest.Get(); }

    // Raises the first octet where the 8 random octets would not be a minimal INTEGER.
    static void MakeMinimalNonce(unsigned char* nonce);

private:
    unsigned char m_aNonce[kTSPNonceLength] = {};
    BSE::CBasicString<char> m_hashOID;
    CDataValuePtr m_pDigest;
    bool m_bComplete = false;
};

class CTSPSession : public CRevocationHttpSession {
public:
    explicit CTSPSession(const BSE::CUriReference* pProxy);
    ~CTSPSession() override = default;
    // DER-encodes the request and performs one exchange; false when nothing was answered.
    bool Send(const BSE::CUriReference& target, CTSPRequest* pRequest);
};

class CTSPCache {
public:
    CTSPCache() = default;
    virtual ~CTSPCache() = default;

    // The decoded TimeStampResp, or null. With a hash the answer always comes from the
    // authority and is used only when it is granted for that digest and the nonce sent;
    // without one a stored answer serves for measuring.
    CDataValuePtr GetTimeStamp(CHash* pHash, const char* szURL, const char* szCredentials, const char* szProxyURL,
                               const char* szProxyCredentials);
    // Status 0 and a signer certificate that is valid now.
    static bool IsValidResponse(CDataValue* pResponse);
    // True when the granted token's imprint is the request's digest and its nonce the
    // request's nonce.
    static bool MatchesRequest(CDataValue* pResponse, const CTSPRequest& request);
    bool Clear();
};

// True when a fresh response of that length replaces a cached one of cachedSize bytes (0:
// none): only sizes that differ by more than one fortieth are written again.
bool ShouldReplaceCachedResponse(std::uint64_t cachedSize, std::uint64_t newSize);

// The operation behind CSession::CreateTimeStamp: null without parameters; code 5 without a
// TSA URL or a token; without a hash the size a token needs (its DER size and one fortieth
// more), with one the DER bytes of the token for that digest.
CSignaturePtr CreateTimeStampFor(CSession& session, CSignature* pPrevious, CSignatureParameters* pParameters,
                                 CHash* pHash);

// The TSTInfo of a token (a new reference), or null.
CDataValuePtr GetTSTInfo(CDataValue* pToken);
bool GetTSTInfoGenTime(CDataValue* pTSTInfo, BSE::CDate& date);
CDataValuePtr GetTSTInfoMessageImprint(CDataValue* pTSTInfo);
// The nonce INTEGER of a TSTInfo (no reference), or null.
CDataValue* GetTSTInfoNonce(CDataValue* pTSTInfo);

} // namespace SIG
