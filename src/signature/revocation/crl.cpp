/*
 * Fetches a certificate's revocation list, from the file cache or over HTTP, and reads from it
 * whether the certificate is revoked. GetCRL accepts a list only when CheckNextUpdate and
 * VerifySignature both return 0; a cached list must also be able to answer for the certificate
 * through GetCertStatus. These checks start from GetTBS, which finds the signed part and the
 * offset that an optional version field adds to the later indexes. A cached list that fails a
 * check leads to a download, while a failed download gives a null pointer.
 */
#include "signature/revocation/crl.h"

#include <cstring>
#include <string>

#include "base/trace.h"
#include "signature/asn1/encoder.h"
#include "signature/asn1/message.h"
#include "signature/session/session.h"
#include "streams/filecache.h"

namespace SIG {

namespace {

BSE::CDate ReferenceOrNow(const BSE::CDate* pReference) {
    if (pReference != nullptr)
        return *pReference;
    BSE::CDate now;
    now.SetUTCTime(nullptr, BSE::CDate::eAll);
    return now;
}

// The comparison is case-sensitive and needs the two slashes, unlike HasHttpScheme in the network
// client. A text shorter than the prefix simply compares unequal.
bool IsHttpURL(const std::string& url) {
    return url.compare(0, 7, "http://") == 0 || url.compare(0, 8, "https://") == 0;
}

// Tags 23 and 24 are the two ASN.1 time types, UTCTime and GeneralizedTime.
bool IsTime(const CDataValue* value) {
    return value != nullptr && (value->GetTag() == 23 || value->GetTag() == 24);
}

} // namespace

// The version is optional and, when present, an INTEGER in front. With it the algorithm, issuer,
// thisUpdate and nextUpdate stand at 1, 2, 3 and 4; without it at 0, 1, 2 and 3, so callers add
// offset to their indexes. The result is borrowed from the decoded tree and must not outlive it.
CDataValue* CCRLResponse::GetTBS(int& offset) const {
    CDataValue* list = Get();
    CDataValue* tbs = list ? GetUniversalElement(list, 0, 16) : nullptr;
    offset = tbs != nullptr && GetUniversalElement(tbs, 0, 2) != nullptr ? 1 : 0;
    return tbs;
}

// Doubles as the shape check for the other methods: false means that the issuer, thisUpdate or the
// signature is missing or unreadable. The outputs may be partly filled in that case.
bool CCRLResponse::GetTimes(CDataValuePtr& issuer, BSE::CDate& thisUpdate, BSE::CDate& nextUpdate) const {
    int v = 0;
    CDataValue* tbs = GetTBS(v);
    issuer = tbs ? GetUniversalElement(tbs, v + 1, 16) : nullptr;
    if (issuer.IsNull())
        return false;
    CDataValue* thisValue = tbs->GetAt(v + 2);
    if (!IsTime(thisValue) || !thisValue->GetTime(thisUpdate)) {
        BSE_TRACE("E", "CRL Session", "CRL failure, unable to parse thisUpdate.");
        return false;
    }
    // nextUpdate is optional, so this place may hold the revoked entries or the extensions
    // instead. Whatever is not a readable time leaves nextUpdate unset, which is no failure.
    CDataValue* nextValue = v + 3 < tbs->GetCount() ? tbs->GetAt(v + 3) : nullptr;
    if (!IsTime(nextValue) || !nextValue->GetTime(nextUpdate))
        nextUpdate.Clear();
    CDataValue* signature = Get()->GetCount() > 2 ? Get()->GetAt(2) : nullptr;
    if (signature == nullptr || signature->GetSize() == 0) {
        BSE_TRACE("E", "CRL Session", "CRL failure, signature is missing.");
        return false;
    }
    return true;
}

int CCRLResponse::CheckNextUpdate(const BSE::CDate* pReference) const {
    CDataValuePtr issuer;
    BSE::CDate thisUpdate, nextUpdate;
    if (!GetTimes(issuer, thisUpdate, nextUpdate))
        return -1;
    const BSE::CDate reference = ReferenceOrNow(pReference);
    // A list without nextUpdate counts as current. The limit itself is still accepted: with
    // nextUpdate at 1000, a reference of 1000 gives 0 and 1001 gives 1.
    if (nextUpdate.IsSet() && reference.GetTime() > nextUpdate.GetTime()) {
        BSE_TRACE("E", "CRL Session", "CRL failure, nextUpdate reached.");
        return 1;
    }
    return 0;
}

int CCRLResponse::VerifySignature(CSession* pSession, CCertificate* pIssuer) const {
    int v = 0;
    CDataValue* tbs = GetTBS(v);
    if (pSession == nullptr || pIssuer == nullptr || tbs == nullptr || Get()->GetCount() < 3)
        return -1;
    CDataValue* outer = Get()->GetAt(1);
    // The outer algorithm lies outside the signed bytes. It is used for the verification only
    // after it proves to encode exactly like the one inside the signed part.
    const std::string outerDer = EncodeToString(outer);
    if (outerDer.empty() || outerDer != EncodeToString(tbs->GetAt(v)))
        return 1;
    // The signature is checked over a fresh encoding of the signed part, so it can verify only if
    // the encoder reproduces the bytes the issuer signed.
    const std::string tbsDer = EncodeToString(tbs);
    if (tbsDer.empty())
        return -1;
    return pSession->Verify(pIssuer, outer, Get()->GetAt(2), reinterpret_cast<const unsigned char*>(tbsDer.data()),
                            tbsDer.size());
}

bool CCRLResponse::AppliesTo(const unsigned char* pIssuerName, std::uint64_t nLength, CCertificate* pCertificate) const {
    CDataValuePtr issuer;
    BSE::CDate thisUpdate, nextUpdate, notAfter;
    if (pCertificate == nullptr || !GetTimes(issuer, thisUpdate, nextUpdate))
        return false;
    const std::string der = EncodeToString(issuer);
    if (pIssuerName == nullptr || der.size() != nLength || std::memcmp(der.data(), pIssuerName, nLength) != 0)
        return false;
    // The same expiry rule as in GetCertStatus, here with equality accepted: a certificate that
    // ends exactly at thisUpdate is still covered.
    return pCertificate->GetNotAfter(notAfter) && notAfter.GetTime() >= thisUpdate.GetTime();
}

int CCRLResponse::GetCertStatus(CCertificate* pCertificate, const BSE::CDate* pReference) const {
    CDataValuePtr issuer;
    BSE::CDate thisUpdate, nextUpdate, notAfter;
    if (pCertificate == nullptr || !GetTimes(issuer, thisUpdate, nextUpdate))
        return -1;
    const std::string der = EncodeToString(issuer);
    // Only a list from the certificate's own issuer can answer, since serial numbers are unique
    // just within one issuer. The names are compared as encoded bytes.
    if (der.empty() || der != EncodeToString(pCertificate->GetIssuer()))
        return -1;
    // An issuer may drop expired certificates from its lists. For a certificate that ended before
    // thisUpdate, a missing entry would therefore prove nothing, and the result is -1 instead of
    // 0.
    if (!pCertificate->GetNotAfter(notAfter) || notAfter.GetTime() < thisUpdate.GetTime()) {
        BSE_TRACE("I", "CRL Response", "Certificate not valid at the time the CRL was generated.");
        return -1;
    }
    const BSE::CDate reference = ReferenceOrNow(pReference);
    int v = 0;
    CDataValue* tbs = GetTBS(v);
    // The extensions decide first whether the list can answer at all: a delta list or an
    // unknown critical extension makes it unusable, also for the certificates it lists.
    for (int i = 0; i < tbs->GetCount(); ++i) {
        CDataValue* element = tbs->GetAt(i);
        // Flag bits 0xC0 hold the tag class and 0x80 is context-specific, so this picks the [0]
        // element that wraps the extensions.
        if (element == nullptr || element->GetTag() != 0 || dynamic_cast<CStructValue*>(element) == nullptr ||
            (static_cast<CStructValue*>(element)->GetFlags() & 0xC0) != 0x80)
            continue;
        CDataValue* extensions = element->GetAt(0);
        for (int j = 0; extensions && j < extensions->GetCount(); ++j) {
            CDataValue* extension = extensions->GetAt(j);
            CDataValue* id = extension ? extension->GetAt(0) : nullptr;
            if (id == nullptr || id->GetTag() != 6)
                continue;
            const std::string oid = static_cast<CObjectIdentifier*>(id)->GetDottedText().GetData();
            if (oid == "2.5.29.27") {
                BSE_TRACE("I", "CRL Response", "Delta CRL not supported.");
                return -1;
            }
            // The critical flag is optional. When it is left out, element 1 is the extension's
            // value, whose tag is not 1 (BOOLEAN), and the extension counts as not critical.
            CDataValue* critical = extension->GetAt(1);
            if (critical != nullptr && critical->GetTag() == 1 && critical->GetIntValue() != 0 &&
                oid != "2.5.29.28" && oid != "2.5.29.26") {
                BSE_TRACE("E", "CRL Response", "Unknown critical extension \"%s\".", oid.substr(0, 128).c_str());
                return -1;
            }
        }
        break;
    }
    // The revoked entries follow nextUpdate if there is one. With a version (v = 1) they stand at
    // 5 after a nextUpdate and at 4 without; a list that revokes nothing may have the extensions
    // or no element there.
    CDataValue* candidate = tbs->GetAt(v + 3);
    if (candidate != nullptr && IsTime(candidate))
        candidate = tbs->GetAt(v + 4);
    if (candidate != nullptr && candidate->GetTag() == 16) {
        CDataValuePtr serial = pCertificate->GetSerialNumber();
        for (int i = 0; serial && i < candidate->GetCount(); ++i) {
            CDataValue* entry = candidate->GetAt(i);
            CDataValue* user = entry ? entry->GetAt(0) : nullptr;
            if (user == nullptr || user->GetSize() != serial->GetSize() ||
                std::memcmp(user->GetData(), serial->GetData(), serial->GetSize()) != 0)
                continue;
            BSE::CDate revoked;
            CDataValue* date = entry->GetAt(1);
            // The serial number matched, so an unreadable date gives -1; going on would report a
            // listed certificate as not revoked.
            if (date == nullptr || !date->GetTime(revoked))
                return -1;
            // Revocation counts from its date on: revoked at 1000, a reference of 999 ends the
            // search with 0, while 1000 gives 1.
            if (reference.GetTime() < revoked.GetTime()) {
                BSE_TRACE("I", "CRL Response", "Certificate was revoked after date.");
                break;
            }
            return 1;
        }
    } else if (candidate != nullptr && candidate->GetTag() != 0) {
        return -1;
    }
    return 0;
}

CDataValuePtr CCRLCache::GetCRL(CCertificate* pCertificate, CCertificate* pIssuer, CSession* pSession,
                                const char* szProxyURL, const char* szProxyCredentials) {
    if (pCertificate == nullptr)
        return CDataValuePtr();
    BSE_TRACE("D", "CRL Request", "Get CRL for \"%s\".", NarrowText(pCertificate->GetSubjectName()).c_str());
    const std::string url = NarrowText(pCertificate->GetCRLURL());
    if (url.empty())
        return CDataValuePtr();
    BSE::CBasicString<char> key;
    const bool cacheable = MakeRevocationCacheKey(url.c_str(), ".der", kCacheKeyBufferSize, key);
    BSE::CFileCache<true>& cache = BSE::GetCRLCache();
    // One point in time serves both the cached and the downloaded list.
    BSE::CDate now = ReferenceOrNow(nullptr);
    if (cacheable && !m_bNoCacheRead) {
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> entry(cache.Get(key.GetData(), kRevocationCacheMaxAge));
        if (entry) {
            // Different URLs can share a key, because the key replaces many characters by
            // underscores. The stored list is therefore checked again in full, including its
            // issuer; a list that shows the certificate as revoked is still a usable answer.
            CCRLResponse cached(DecodeRevocationStream(entry));
            if (cached && cached.CheckNextUpdate(&now) == 0 && cached.GetCertStatus(pCertificate, &now) != -1 &&
                cached.VerifySignature(pSession, pIssuer) == 0)
                return cached;
        }
    }
    // Addresses taken from certificates are followed only over http and https.
    if (!IsHttpURL(url)) {
        BSE_TRACE("E", "CRL Request", "Failed to get CRL request from %s.", url.c_str());
        return CDataValuePtr();
    }
    BSE::CUriReference proxy;
    const bool useProxy = MakeProxyURI(szProxyURL, szProxyCredentials, proxy);
    BSE::CHttpClient client(useProxy ? &proxy : nullptr, GetRevocationTimeout(ERevocationClient::CRL));
    BSE::CUriReference target(url.c_str());
    // The opener hands over a stream that holds one reference already.
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> stream;
    stream.Attach(BSE::CHttpRangeRequestStream::Open(client, target, nullptr, nullptr, -1));
    std::string bytes;
    bool failed = !stream;
    unsigned char buffer[8192];
    while (!failed) {
        const std::ptrdiff_t got = stream->ReadEx(buffer, sizeof buffer);
        // The limit is tested before the bytes are appended, so the buffer never grows beyond
        // kMaxCRLBytes. A body of exactly 33554432 bytes is accepted.
        if (got < 0 || static_cast<std::int64_t>(bytes.size()) + got > kMaxCRLBytes)
            failed = true;
        else if (got == 0)
            break;
        else
            bytes.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
    }
    if (failed) {
        BSE_TRACE("E", "CRL Request", "Failed to get CRL request from %s.", MakeDisplayURL(target).GetData());
        return CDataValuePtr();
    }
    CMessage message(bytes.data(), bytes.size());
    CCRLResponse crl;
    crl.Attach(DecodeMessage(message));
    if (!crl) {
        BSE_TRACE("E", "CRL Request", "Got malformatted CRL from server.");
        return CDataValuePtr();
    }
    if (crl.CheckNextUpdate(&now) != 0) {
        BSE_TRACE("E", "CRL Request", "Got no valid CRL from server.");
        return CDataValuePtr();
    }
    if (crl.VerifySignature(pSession, pIssuer) != 0) {
        BSE_TRACE("E", "CRL Request", "CRL signature does not verify with its issuer.");
        return CDataValuePtr();
    }
    // The bytes are stored as received and only after the checks above, even when m_bNoCacheRead
    // is set, as that flag stops just the reading.
    if (cacheable)
        cache.Put(key.GetData(), bytes.data(), bytes.size());
    return crl;
}

bool CCRLCache::Clear() { return BSE::GetCRLCache().Clear(); }

} // namespace SIG
