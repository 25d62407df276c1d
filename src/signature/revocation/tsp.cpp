/*
 * Obtains RFC 3161 time-stamp tokens over HTTP and turns them into signature bytes or a size
 * estimate. CreateTimeStampFor calls CTSPCache::GetTimeStamp, which builds a CTSPRequest, posts it
 * through a CTSPSession and accepts the answer only if IsValidResponse and MatchesRequest both
 * agree; the TSTInfo readers supply the fields to compare. A null hash takes the same path with a
 * placeholder digest, and only then may a cached response be returned, since a real token is bound
 * to its own digest and nonce.
 */
#include "signature/revocation/tsp.h"

#include <cstring>
#include <string>

#include "base/library.h"
#include "base/trace.h"
#include "signature/asn1/encoder.h"
#include "signature/asn1/message.h"
#include "signature/session/cms.h"
#include "streams/filecache.h"

namespace SIG {

namespace {

constexpr const char* kSHA256OID = "2.16.840.1.101.3.4.2.1";
constexpr const char* kTSTInfoOID = "1.2.840.113549.1.9.16.1.4";
constexpr int kPlaceholderDigestLength = 32;

std::string ToNarrowText(const CDataValue* value) {
    BSE::CBasicString<unsigned short> text;
    if (value == nullptr || !value->GetText(text))
        return std::string();
    return NarrowText(text.GetData());
}

// An empty value never matches, even against another empty one. The sizes are compared first
// because memcmp reads size bytes from both sides.
bool SameBytes(const CDataValue* a, const unsigned char* data, std::uint64_t size) {
    return a != nullptr && a->GetSize() == size && size > 0 && std::memcmp(a->GetData(), data, size) == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// CTSPRequest

void CTSPRequest::MakeMinimalNonce(unsigned char* nonce) {
    // DER wants an INTEGER in its shortest form, so the first nine bits must not be all equal. 00
    // 7F becomes 01 7F and FF 80 becomes 01 80, while 00 80 is already minimal and stays. The
    // length is kept.
    if ((nonce[0] == 0x00 && (nonce[1] & 0x80) == 0) || (nonce[0] == 0xFF && (nonce[1] & 0x80) != 0))
        nonce[0] = 0x01;
}

CTSPRequest::CTSPRequest(CHash* pHash) {
    if (pHash != nullptr) {
        m_hashOID = pHash->GetAlgorithm() ? pHash->GetAlgorithm() : "";
        m_pDigest = pHash->GetValue();
    } else {
        // Without a hash the request still has the shape of a SHA-256 one, so the answer has a
        // realistic size; the placeholder length must fit this OID.
        m_hashOID = kSHA256OID;
        unsigned char placeholder[kPlaceholderDigestLength] = {};
        m_pDigest = new COctetStringValue(placeholder, sizeof placeholder);
    }
    if (m_hashOID.GetLength() == 0 || m_pDigest.IsNull())
        return;
    if (!BSE::CLibrary::GetInstance()->GetRandomBytes(m_aNonce, sizeof m_aNonce))
        return;
    MakeMinimalNonce(m_aNonce);

    CDataValuePtr algorithm(new CSequence());
    algorithm->Add(new CObjectIdentifier(m_hashOID.GetData()));
    algorithm->Add(new CNullValue());
    CDataValuePtr imprint(new CSequence());
    imprint->Add(algorithm);
    imprint->Add(new COctetStringValue(m_pDigest->GetData(), m_pDigest->GetSize()));
    // The field order is fixed: version 1, messageImprint, nonce, certReq; the optional policy is
    // left out. The nonce goes in as raw INTEGER content (tag 2), so it must already be minimal.
    // certReq asks the TSA to include its certificate, which IsValidResponse needs.
    Add(new CIntegerValue(1));
    Add(imprint);
    Add(new CStringValue(2, m_aNonce, sizeof m_aNonce));
    Add(new CBooleanValue(1));
    m_bComplete = true;
}

// ---------------------------------------------------------------------------
// CTSPSession

CTSPSession::CTSPSession(const BSE::CUriReference* pProxy)
    : CRevocationHttpSession(pProxy, GetRevocationTimeout(ERevocationClient::TimeStamp), "TSP") {}

bool CTSPSession::Send(const BSE::CUriReference& target, CTSPRequest* pRequest) {
    if (pRequest == nullptr || !pRequest->IsComplete())
        return false;
    CMessage message;
    if (!EncodeMessage(message, pRequest))
        return false;
    return Post(target, "application/timestamp-query", message.GetData(),
                static_cast<std::size_t>(message.GetLength()));
}

// ---------------------------------------------------------------------------
// CTSPCache

bool CTSPCache::IsValidResponse(CDataValue* pResponse) {
    if (pResponse == nullptr)
        return false;
    CDataValue* statusInfo = GetUniversalElement(pResponse, 0, 16);
    CDataValue* status = GetUniversalElement(statusInfo, 0, 2);
    if (status == nullptr) {
        BSE_TRACE("E", "TSP Cache", "Invalid response from tsp.");
        return false;
    }
    const int value = status->GetIntValue();
    // Only granted (0) passes; grantedWithMods (1) is refused too. A status INTEGER longer than
    // one byte is rejected whatever GetIntValue makes of it.
    if (value != 0 || status->GetSize() > 1) {
        BSE_TRACE("E", "TSP Cache", "TSP Status: %d", value);
        if (CDataValue* strings = GetUniversalElement(statusInfo, 1, 16))
            for (int i = 0; i < strings->GetCount(); ++i)
                BSE_TRACE("E", "TSP Cache", "TSP Status string: %s", ToNarrowText(strings->GetAt(i)).c_str());
        return false;
    }
    CDataValue* signedData = CCMS::GetSignedData(pResponse->GetAt(1));
    if (signedData == nullptr)
        return false;
    CCertificatePtr certificate = GetSignerCertificate(signedData);
    if (certificate.IsNull())
        return false;
    // Cached entries are tested here as well, so one whose signer certificate has expired no
    // longer serves as a size estimate.
    BSE::CDate now;
    now.SetUTCTime(nullptr, BSE::CDate::eAll);
    return certificate->IsValidAt(now);
}

bool CTSPCache::MatchesRequest(CDataValue* pResponse, const CTSPRequest& request) {
    if (pResponse == nullptr || pResponse->GetCount() < 2)
        return false;
    // Keeps the decoded TSTInfo alive while the borrowed nonce pointer is compared below.
    CDataValuePtr info = GetTSTInfo(pResponse->GetAt(1));
    CDataValuePtr imprint = GetTSTInfoMessageImprint(info);
    CDataValue* algorithm = GetUniversalElement(imprint, 0, 16);
    CDataValue* oid = algorithm ? algorithm->GetAt(0) : nullptr;
    if (oid == nullptr || oid->GetTag() != 6 || !oid->IsEqual(request.GetHashOID())) {
        BSE_TRACE("E", "TSP Cache", "Time-stamp token is not for the digest sent.");
        return false;
    }
    CDataValue* digest = request.GetDigest();
    if (digest == nullptr || !SameBytes(GetUniversalElement(imprint, 1, 4), digest->GetData(), digest->GetSize())) {
        BSE_TRACE("E", "TSP Cache", "Time-stamp token is not for the digest sent.");
        return false;
    }
    // The nonce ties the token to this one request: an older token over the same digest would pass
    // the imprint tests but not this one.
    if (!SameBytes(GetTSTInfoNonce(info), request.GetNonce(), kTSPNonceLength)) {
        BSE_TRACE("E", "TSP Cache", "Time-stamp token does not carry the nonce sent.");
        return false;
    }
    return true;
}

CDataValuePtr CTSPCache::GetTimeStamp(CHash* pHash, const char* szURL, const char* szCredentials,
                                      const char* szProxyURL, const char* szProxyCredentials) {
    if (szURL == nullptr || *szURL == '\0')
        return CDataValuePtr();
    BSE::CBasicString<char> key;
    // The key is made from the URL, not the digest, so tokens for different data share an entry.
    // Without a key, both lookup and store are skipped.
    const bool cacheable = MakeRevocationCacheKey(szURL, ".der", kCacheKeyBufferSize, key);
    BSE::CFileCache<true>& cache = BSE::GetTimeStampCache();
    std::uint64_t cachedSize = 0;
    if (cacheable) {
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> entry(cache.Get(key.GetData(), kRevocationCacheMaxAge));
        if (entry) {
            const std::int64_t length = entry->GetLength();
            CDataValuePtr cached = DecodeRevocationStream(entry);
            if (IsValidResponse(cached)) {
                // With a real hash only the size of the cached response is used, to decide later
                // whether the new one replaces it. An invalid entry leaves 0, which forces
                // replacement.
                cachedSize = length > 0 ? static_cast<std::uint64_t>(length) : 0;
                if (pHash == nullptr)
                    return cached;
            }
        }
    }

    const BSE::CUriReference target = MakeRequestURI(szURL, szCredentials);
    BSE::CUriReference proxy;
    const bool useProxy = MakeProxyURI(szProxyURL, szProxyCredentials, proxy);
    CTSPSession session(useProxy ? &proxy : nullptr);
    CDataValuePtr requestValue(new CTSPRequest(pHash));
    auto* request = static_cast<CTSPRequest*>(requestValue.Get());
    if (!session.Send(target, request)) {
        BSE_TRACE("E", "TSA Request", "Failed to send request to %s.", MakeDisplayURL(target).GetData());
        return CDataValuePtr();
    }
    BSE::CObjectPtr<BSE::CMemoryStream> body = session.GetResponseStream();
    if (!body)
        return CDataValuePtr();
    const std::uint64_t bodyLength = static_cast<std::uint64_t>(body->GetLength());
    CDataValuePtr response = DecodeRevocationStream(body);
    if (!IsValidResponse(response) || !MatchesRequest(response, *request))
        return CDataValuePtr();
    // The decoder has already read the stream, so it is rewound to copy the raw bytes. A failed
    // rewind or short read only skips caching; the response is still returned.
    if (cacheable && ShouldReplaceCachedResponse(cachedSize, bodyLength)) {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(bodyLength));
        if (body->Reset() && body->Read(bytes.data(), bytes.size()) == bytes.size())
            cache.Put(key.GetData(), bytes.data(), bytes.size());
    }
    return response;
}

bool ShouldReplaceCachedResponse(std::uint64_t cachedSize, std::uint64_t newSize) {
    // The stored response is kept while the new size is within a fortieth of it, which spares a
    // write for every token. For 4000 bytes the margin is 100: 3900 to 4100 keeps the entry, 3899
    // or 4101 replaces it. Below 40 bytes any difference replaces it.
    return cachedSize == 0 || newSize > cachedSize + cachedSize / 40 || newSize < cachedSize - cachedSize / 40;
}

bool CTSPCache::Clear() { return BSE::GetTimeStampCache().Clear(); }

// ---------------------------------------------------------------------------
// Time-stamp creation

CSignaturePtr CreateTimeStampFor(CSession& session, CSignature* pPrevious, CSignatureParameters* pParameters,
                                 CHash* pHash) {
    if (pParameters == nullptr)
        return nullptr;
    // From here on failures are reported through m_nCode on the returned object, which is the
    // caller's own when one was passed; null is returned only for missing parameters.
    CSignaturePtr result(pPrevious != nullptr ? pPrevious : new CSignature());
    if (pParameters->m_tsaURL.empty()) {
        BSE_TRACE("E", "Signature Session", "TSA URL for time-stamp signature missing.");
        result->m_nCode = 5;
        return result;
    }
    result->m_nCode = 0;
    result->m_message.Clear();
    CTSPCache cache;
    CDataValuePtr response = cache.GetTimeStamp(pHash, pParameters->m_tsaURL.c_str(),
                                                CSignatureParameters::TextOrNull(pParameters->m_tsaCredentials),
                                                session.GetRequestProxyURL(pParameters),
                                                session.GetRequestProxyCredentials(pParameters));
    if (response.IsNull()) {
        result->m_nCode = 5;
        return result;
    }
    CMessage message;
    // Element 1 is the token; the status before it does not belong in the signature. A missing
    // token or failed encoding gives size 0, treated below as an error.
    CDataValue* token = response->GetCount() > 1 ? response->GetAt(1) : nullptr;
    const std::uint64_t size = token != nullptr && EncodeMessage(message, token) ? message.GetLength() : 0;
    if (pHash == nullptr) {
        // No bytes are stored in this case. A fortieth is added because a later token may be
        // longer: 8000 bytes give 8200.
        result->m_nSize = size + size / 40;
        if (size == 0) {
            result->m_nCode = -1;
            BSE_TRACE("E", "Signature Session", "Error calculating size of time-stamp.");
        }
    } else if (size == 0) {
        result->m_nCode = 5;
    } else {
        result->SetBytes(message.GetData(), size);
    }
    return result;
}

// ---------------------------------------------------------------------------
// TSTInfo readers

CDataValuePtr GetTSTInfo(CDataValue* pToken) {
    CDataValuePtr content = GetEncapsulatedContentInfo(CCMS::GetSignedData(pToken));
    if (content.IsNull()) {
        BSE_TRACE("E", "TSTInfo", "Missing EncapsulatedContentInfo in Time-stamp signature.");
        return CDataValuePtr();
    }
    CDataValue* oid = content->GetAt(0);
    if (oid == nullptr || oid->GetTag() != 6 || !oid->IsEqual(kTSTInfoOID)) {
        BSE_TRACE("E", "TSTInfo", "EncapsulatedContentInfo has invalid OID in Time-stamp signature.");
        return CDataValuePtr();
    }
    // Element 1 is the explicit [0] wrapper and its first child the OCTET STRING, whose bytes are
    // a separate encoding of the TSTInfo and need their own decode.
    CDataValue* explicitContent = content->GetAt(1);
    CDataValue* octets = explicitContent ? explicitContent->GetAt(0) : nullptr;
    if (octets == nullptr || octets->GetData() == nullptr) {
        BSE_TRACE("E", "TSTInfo", "EncapsulatedContentInfo has invalid content in Time-stamp signature.");
        return CDataValuePtr();
    }
    CMessage message(octets->GetData(), octets->GetSize());
    CDataValuePtr info;
    info.Attach(DecodeMessage(message));
    if (info.IsNull())
        BSE_TRACE("E", "TSTInfo", "EncapsulatedContentInfo of Time-stamp signature cannot be decoded.");
    return info;
}

// Index 4 is fixed because the four fields before genTime (version, policy, messageImprint,
// serialNumber) are mandatory.
bool GetTSTInfoGenTime(CDataValue* pTSTInfo, BSE::CDate& date) {
    if (pTSTInfo == nullptr || pTSTInfo->GetCount() < 5 || pTSTInfo->GetAt(4) == nullptr)
        return false;
    return pTSTInfo->GetAt(4)->GetTime(date);
}

CDataValuePtr GetTSTInfoMessageImprint(CDataValue* pTSTInfo) {
    if (pTSTInfo == nullptr || pTSTInfo->GetCount() < 3)
        return CDataValuePtr();
    return CDataValuePtr(pTSTInfo->GetAt(2));
}

// Found by its INTEGER tag because its index shifts: 5 when both optional fields are absent, 7
// when both are present. The pointer is borrowed from pTSTInfo.
CDataValue* GetTSTInfoNonce(CDataValue* pTSTInfo) {
    if (pTSTInfo == nullptr)
        return nullptr;
    // After genTime: accuracy (SEQUENCE) and ordering (BOOLEAN) are optional, then the nonce.
    for (int i = 5; i < pTSTInfo->GetCount(); ++i)
        if (CDataValue* nonce = GetUniversalElement(pTSTInfo, i, 2))
            return nonce;
    return nullptr;
}

} // namespace SIG
