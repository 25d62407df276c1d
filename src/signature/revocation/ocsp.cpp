/*
 * Asks an OCSP responder whether a certificate is revoked and checks the answer before handing it
 * out. COCSPCache::GetResponse drives the work: it tries the file cache, builds a COCSPRequest,
 * sends it through a COCSPSession and repeats it signed if the responder demands that.
 * COCSPResponse then finds the entry for the certificate, judges its dates and verifies the
 * responder's signature. An answer is returned for a good or a revoked certificate alike, so the
 * caller still has to read the status. Failures on the way give a null pointer and are mostly
 * explained in the trace.
 */
#include "signature/revocation/ocsp.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/library.h"
#include "base/trace.h"
#include "signature/asn1/encoder.h"
#include "signature/asn1/hash.h"
#include "signature/asn1/message.h"
#include "signature/certificates/store.h"
#include "signature/revocation/crl.h"
#include "signature/session/session.h"
#include "streams/filecache.h"

namespace SIG {

namespace {

constexpr const char* kSHA1OID = "1.3.14.3.2.26";
constexpr const char* kOCSPBasicOID = "1.3.6.1.5.5.7.48.1.1";
constexpr const char* kOCSPNonceOID = "1.3.6.1.5.5.7.48.1.2";
constexpr const char* kOCSPSigningOID = "1.3.6.1.5.5.7.3.9";
// In seconds; used for answers that name no nextUpdate.
constexpr std::int64_t kMaxAgeWithoutNextUpdate = 300;

// Compares the tag number and not its class, so a context-specific [0] is found as 0. Where a
// number can occur twice in a structure, the caller must choose the start index to skip the
// earlier one.
CDataValue* ElementWithTag(const CDataValue* value, int tag, int from = 0) {
    if (value == nullptr)
        return nullptr;
    for (int i = from; i < value->GetCount(); ++i)
        if (CDataValue* element = value->GetAt(i))
            if (element->GetTag() == tag)
                return element;
    return nullptr;
}

int IndexWithTag(const CDataValue* value, int tag, int from = 0) {
    for (int i = from; value != nullptr && i < value->GetCount(); ++i)
        if (value->GetAt(i) != nullptr && value->GetAt(i)->GetTag() == tag)
            return i;
    return -1;
}

// Two empty contents are equal, but a null pointer equals nothing, not even another null. A
// missing field therefore cannot match a digest that failed.
bool SameContent(const CDataValue* a, const CDataValue* b) {
    return a != nullptr && b != nullptr && a->GetSize() == b->GetSize() &&
           (a->GetSize() == 0 || std::memcmp(a->GetData(), b->GetData(), a->GetSize()) == 0);
}

// A digest (new reference) of the bytes with a hash of the session, or of the base library.
CDataValuePtr DigestWith(CSession* pSession, const char* oid, const void* data, std::size_t n) {
    // The base library steps in for callers that have no session, such as the responder search.
    CHashPtr hash(pSession != nullptr ? pSession->CreateHash(oid) : CreateBSEHash(oid));
    if (hash.IsNull() || !hash->Update(data, n))
        return CDataValuePtr();
    return hash->GetValue();
}

// Takes the result of GetResponseStatus, where -1 stands for an answer that could not be read.
const char* StatusText(int status) {
    switch (status) {
    case 1: return "Malformed Request";
    case 2: return "Internal Error";
    case 3: return "Try Later";
    case 5: return "Sig Required";
    case 6: return "Unauthorized";
    case -1: return "Malformed Response";
    default: return "unknown";
    }
}

// tbsResponseData and its responses SEQUENCE, or false.
bool GetResponses(const CDataValue* basic, CDataValue*& tbs, CDataValue*& responses) {
    // The version, responder ID and production time in front of the responses have other tags, so
    // the first SEQUENCE inside the signed part is the list of responses. Both pointers are
    // borrowed from basic, which the caller must keep alive.
    tbs = ElementWithTag(basic, 16);
    responses = tbs ? ElementWithTag(tbs, 16) : nullptr;
    return responses != nullptr;
}

// True when the certificate's own signature verifies with the issuer's key.
bool IsIssuedBy(CSession* pSession, CCertificate* pCertificate, CCertificate* pIssuer) {
    CDataValuePtr encoded = pCertificate->GetEncoded();
    if (pSession == nullptr || encoded.IsNull())
        return false;
    CDataValuePtr tree;
    // The encoded certificate may come as a tree with its three parts or as plain bytes; only the
    // latter need decoding.
    if (encoded->GetCount() >= 3) {
        tree = encoded;
    } else if (encoded->GetData() != nullptr) {
        CMessage message(encoded->GetData(), encoded->GetSize());
        tree.Attach(DecodeMessage(message));
    }
    if (tree.IsNull() || tree->GetCount() < 3)
        return false;
    // The parts are the signed content, the algorithm and the signature. As with the lists, the
    // signature is checked over a fresh encoding of the content.
    const std::string tbs = EncodeToString(tree->GetAt(0));
    return !tbs.empty() && pSession->Verify(pIssuer, tree->GetAt(1), tree->GetAt(2),
                                            reinterpret_cast<const unsigned char*>(tbs.data()), tbs.size()) == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// COCSPRequest

COCSPRequest::COCSPRequest(CSession* pSession, CCertificate* pCertificate, CCertificate* pIssuer) {
    // A constructor cannot return a failure, so each early return leaves the request without
    // elements. GetResponse and Send test GetCount() for 0 to notice this.
    if (pSession == nullptr || pCertificate == nullptr || pIssuer == nullptr)
        return;
    // The certificate ID is made of hashes of the issuer's name, as written in the certificate,
    // and of the issuer's key, followed by the serial number. FindSingleResponse hashes the same
    // inputs to recognise the answer.
    const std::string issuerName = EncodeToString(pCertificate->GetIssuer());
    CDataValuePtr keyInfo = pIssuer->GetSubjectPublicKeyInfo();
    CDataValue* key = keyInfo ? keyInfo->GetAt(1) : nullptr;
    CDataValuePtr serial = pCertificate->GetSerialNumber();
    if (issuerName.empty() || key == nullptr || serial.IsNull())
        return;
    CDataValuePtr nameHash = DigestWith(pSession, kSHA1OID, issuerName.data(), issuerName.size());
    CDataValuePtr keyHash = DigestWith(pSession, kSHA1OID, key->GetData(), static_cast<std::size_t>(key->GetSize()));
    if (nameHash.IsNull() || keyHash.IsNull())
        return;
    // The nonce ties the answer to this request. If no random bytes can be had, the request stays
    // empty and is not sent with a predictable value.
    if (!BSE::CLibrary::GetInstance()->GetRandomBytes(m_aNonce, sizeof m_aNonce))
        return;

    CDataValuePtr algorithm(new CSequence());
    algorithm->Add(new CObjectIdentifier(kSHA1OID));
    algorithm->Add(new CNullValue());
    CDataValuePtr certID(new CSequence());
    certID->Add(algorithm);
    certID->Add(new COctetStringValue(nameHash->GetData(), nameHash->GetSize()));
    certID->Add(new COctetStringValue(keyHash->GetData(), keyHash->GetSize()));
    certID->Add(serial);
    CDataValuePtr request(new CSequence());
    request->Add(certID);
    CDataValuePtr list(new CSequence());
    list->Add(request);

    CDataValuePtr extension(new CSequence());
    extension->Add(new CObjectIdentifier(kOCSPNonceOID));
    extension->Add(new COctetStringValue(m_aNonce, sizeof m_aNonce));
    CDataValuePtr extensions(new CSequence());
    extensions->Add(extension);
    // Class bits 0x80 with number 2 make the context-specific [2] that holds the request
    // extensions.
    CDataValuePtr tagged(new CStructValue(0x80, 2));
    tagged->Add(extensions);

    CDataValuePtr tbs(new CSequence());
    tbs->Add(list);
    tbs->Add(tagged);
    // Added last, after all parts exist, so the request is either empty or complete.
    Add(tbs);
}

bool COCSPRequest::Sign(CSession* pSession, CCertificate* pSigner) {
    // An unsigned request has exactly one element. An empty one, or one already signed and so
    // holding two, is refused.
    if (pSession == nullptr || pSigner == nullptr || GetCount() != 1)
        return false;
    CKeyPtr key = pSession->GetPrivateKey(pSigner);
    if (key.IsNull()) {
        BSE_TRACE("D", "OCSP Request", "Failed to get private key of certificate.");
        return false;
    }
    CDataValue* oldTbs = GetAt(0);
    // The request list must come first. A requestor name in front would mean that the content had
    // been prepared for signing before.
    if (oldTbs == nullptr || GetUniversalElement(oldTbs, 0, 16) == nullptr)
        return false;
    // The digest used for the signature is SHA-256.
    CHashPtr hash(pSession->CreateHash("2.16.840.1.101.3.4.2.1"));
    if (hash.IsNull()) {
        BSE_TRACE("D", "OCSP Request", "Failed to create hash algorithm.");
        return false;
    }
    // The requestor is given as a general name: [4] is a directory name, wrapped in the [1] of the
    // requestor field. It belongs in front of the request list, hence the new sequence.
    CDataValuePtr directory(new CStructValue(0x80, 4));
    directory->Add(pSigner->GetSubject());
    CDataValuePtr requestor(new CStructValue(0x80, 1));
    requestor->Add(directory);
    CDataValuePtr tbs(new CSequence());
    tbs->Add(requestor);
    // The old elements are carried over unchanged, nonce included, so the answer to the signed
    // request is still compared with the same m_aNonce.
    for (int i = 0; i < oldTbs->GetCount(); ++i)
        tbs->Add(oldTbs->GetAt(i));
    const std::string der = EncodeToString(tbs);
    if (der.empty() || !hash->Update(der.data(), der.size()))
        return false;
    CDataValuePtr signatureValue, signatureAlgorithm;
    if (pSession->SignHash(hash, key, 0, signatureValue, signatureAlgorithm) != 0 || signatureValue.IsNull() ||
        signatureAlgorithm.IsNull())
        return false;
    // The signer's certificate travels along in the [0] field, so that the responder can verify
    // the signature without having it beforehand.
    CDataValuePtr certList(new CSequence());
    certList->Add(pSigner->GetEncoded());
    CDataValuePtr certs(new CStructValue(0x80, 0));
    certs->Add(certList);
    CDataValuePtr signature(new CSequence());
    signature->Add(signatureAlgorithm);
    signature->Add(new CBitStringValue(signatureValue->GetData(), signatureValue->GetSize(), 0));
    signature->Add(certs);
    CDataValuePtr optional(new CStructValue(0x80, 0));
    optional->Add(signature);
    // The request is changed only here, after the steps that can fail, so a false result leaves it
    // as it was. oldTbs is a borrowed pointer and must not be used once its place is overwritten.
    SetAt(0, tbs);
    Add(optional);
    return true;
}

// ---------------------------------------------------------------------------
// COCSPSession

COCSPSession::COCSPSession(const BSE::CUriReference* pProxy)
    : CRevocationHttpSession(pProxy, GetRevocationTimeout(ERevocationClient::OCSP), "OCSP Session") {}

// True means only that a response was read. Call ReadResponse next to get the answer, because
// another Send replaces it.
bool COCSPSession::Send(const BSE::CUriReference& target, COCSPRequest* pRequest) {
    if (pRequest == nullptr || pRequest->GetCount() == 0)
        return false;
    CMessage message;
    if (!EncodeMessage(message, pRequest))
        return false;
    return Post(target, "application/ocsp-request", message.GetData(), static_cast<std::size_t>(message.GetLength()),
                "Content-Transfer-Encoding", "binary");
}

CDataValuePtr COCSPSession::ReadResponse() {
    BSE::CObjectPtr<BSE::CMemoryStream> body = GetResponseStream();
    return DecodeRevocationStream(body);
}

// ---------------------------------------------------------------------------
// COCSPResponse

int COCSPResponse::GetResponseStatus() const {
    CDataValue* status = Get() ? Get()->GetAt(0) : nullptr;
    // The status is a one-byte value, accepted as INTEGER (2) or ENUMERATED (10). A null response,
    // as left by a failed read, also ends here with -1.
    if (status == nullptr || (status->GetTag() != 2 && status->GetTag() != 10) || status->GetSize() > 1)
        return -1;
    return status->GetIntValue();
}

// The signed answer is a separate encoding inside an OCTET STRING. Each call decodes it again into
// a new tree, so element pointers from one call cannot be compared with those of another and live
// only as long as the returned pointer.
CDataValuePtr COCSPResponse::GetBasicResponse() const {
    // The search starts at 1 to pass over the status in front.
    CDataValue* tagged = ElementWithTag(Get(), 0, 1);
    CDataValue* bytes = tagged ? tagged->GetAt(0) : nullptr;
    CDataValue* oid = bytes ? bytes->GetAt(0) : nullptr;
    CDataValue* octets = bytes ? bytes->GetAt(1) : nullptr;
    if (oid == nullptr || oid->GetTag() != 6 || !oid->IsEqual(kOCSPBasicOID) || octets == nullptr ||
        octets->GetData() == nullptr)
        return CDataValuePtr();
    CMessage message(octets->GetData(), octets->GetSize());
    CDataValuePtr basic;
    basic.Attach(DecodeMessageAtDepth(message, 3));
    return basic;
}

// Returns 1 for a malformed answer, -2 when a hash cannot be made and otherwise 0. A result of 0
// does not mean that an entry was found: index is then -1 if none matched, so callers must test
// both.
int COCSPResponse::FindSingleResponse(int& index, CSession* pSession, const std::string& issuerName,
                                      CDataValue* pIssuerKey, CDataValue* pSerial) const {
    CDataValuePtr basic = GetBasicResponse();
    CDataValue *tbs = nullptr, *responses = nullptr;
    if (!GetResponses(basic, tbs, responses))
        return 1;
    index = -1;
    for (int i = 0; i < responses->GetCount(); ++i) {
        CDataValue* single = responses->GetAt(i);
        CDataValue* certID = single ? single->GetAt(0) : nullptr;
        // The serial number is the cheap test and comes first; hashes are computed only for
        // entries that pass it.
        if (certID == nullptr || certID->GetCount() < 4 || !SameContent(certID->GetAt(3), pSerial))
            continue;
        CDataValue* algorithm = certID->GetAt(0);
        CDataValue* oid = algorithm ? algorithm->GetAt(0) : nullptr;
        if (oid == nullptr || oid->GetTag() != 6)
            continue;
        // The entry itself names the hash algorithm, and the responder may use another than the
        // request did. Name and key are hashed with that one; an algorithm other than SHA-1 is
        // noted in the trace and still compared.
        const std::string text = static_cast<CObjectIdentifier*>(oid)->GetDottedText().GetData();
        if (text != kSHA1OID)
            BSE_TRACE("D", "OCSP Session", "Hash algorithm %s not supported by Adobe Acrobat for CertID of SingleResponse.",
                      text.substr(0, 128).c_str());
        CDataValuePtr nameHash = DigestWith(pSession, text.c_str(), issuerName.data(), issuerName.size());
        // Without an issuer key there is no key hash, and the search ends with -2 at the first
        // entry with the right serial number.
        CDataValuePtr keyHash =
            pIssuerKey ? DigestWith(pSession, text.c_str(), pIssuerKey->GetData(), pIssuerKey->GetSize()) : nullptr;
        if (nameHash.IsNull() || keyHash.IsNull()) {
            BSE_TRACE("D", "OCSP Session", "Unable to find ocsp response, because creating hash %s failed.",
                      text.substr(0, 128).c_str());
            return -2;
        }
        if (SameContent(certID->GetAt(1), nameHash) && SameContent(certID->GetAt(2), keyHash)) {
            index = i;
            return 0;
        }
    }
    return 0;
}

// Returns 0 for good, 1 for revoked, 2 when the status is unknown or not usable at the reference
// time, and -1 when the structure or a needed date cannot be read.
int COCSPResponse::GetCertStatus(int index, const BSE::CDate& reference) const {
    CDataValuePtr basic = GetBasicResponse();
    CDataValue *tbs = nullptr, *responses = nullptr;
    if (!GetResponses(basic, tbs, responses)) {
        BSE_TRACE("E", "OCSP Session", "OCSP failure, certificate status unknown because response is malformed.");
        return -1;
    }
    // An index of -1, as left by a search without a match, is caught here and gives 2.
    CDataValue* single = index >= 0 && index < responses->GetCount() ? responses->GetAt(index) : nullptr;
    CDataValue* status = single ? single->GetAt(1) : nullptr;
    if (status == nullptr) {
        BSE_TRACE("E", "OCSP Session", "OCSP failure, unknown CertStatus with tag %d.", -1);
        return 2;
    }
    const std::int64_t now = static_cast<std::int64_t>(reference.GetTime());
    // The tag number is the status: 0 good, 1 revoked, 2 unknown.
    switch (status->GetTag()) {
    case 0: {
        BSE::CDate thisUpdate;
        CDataValue* thisValue = single->GetAt(2);
        if (thisValue == nullptr || !thisValue->GetTime(thisUpdate))
            return -1;
        CDataValue* next = single->GetCount() > 3 ? single->GetAt(3) : nullptr;
        // Element 3 may be nextUpdate, tagged [0], or the extensions of the entry, tagged [1]. In
        // the second case the rule for a missing nextUpdate below applies.
        if (next != nullptr && next->GetTag() == 0) {
            BSE::CDate nextUpdate;
            if (next->GetAt(0) == nullptr || !next->GetAt(0)->GetTime(nextUpdate))
                return -1;
            // The reference may equal nextUpdate: with 1000, a reference of 1000 is still good and
            // 1001 gives 2.
            if (now > static_cast<std::int64_t>(nextUpdate.GetTime())) {
                BSE_TRACE("E", "OCSP Session", "Certificate status unknown because nextUpdate reached.");
                return 2;
            }
            return 0;
        }
        // Without nextUpdate the answer is good for kMaxAgeWithoutNextUpdate after thisUpdate.
        // With thisUpdate at 1000, a reference of 1300 gives 0 and 1301 gives 2.
        if (static_cast<std::int64_t>(thisUpdate.GetTime()) + kMaxAgeWithoutNextUpdate < now) {
            BSE_TRACE("E", "OCSP Session",
                      "Certificate status unknown because nextUpdate missing and thisUpdate older than 5min.");
            return 2;
        }
        return 0;
    }
    case 1: {
        BSE::CDate revoked;
        CDataValue* time = status->GetAt(0);
        // Only a readable date after the reference softens the result to 2. If the date is missing
        // or unreadable, or equals the reference, the certificate counts as revoked.
        if (time != nullptr && time->GetTime(revoked) && static_cast<std::int64_t>(revoked.GetTime()) > now) {
            BSE_TRACE("E", "OCSP Session", "OCSP failure, certificate was revoked after signature was applied.");
            return 2;
        }
        BSE_TRACE("E", "OCSP Session", "OCSP failure, certificate was revoked.");
        return 1;
    }
    case 2:
        BSE_TRACE("E", "OCSP Session", "OCSP failure, certificate status is unknown.");
        return 2;
    default:
        BSE_TRACE("E", "OCSP Session", "OCSP failure, unknown CertStatus with tag %d.", status->GetTag());
        return 2;
    }
}

// Finds the certificate that the responder ID names, and reads the production time. This is
// identification only; whether that certificate may sign for the issuer is decided in Validate.
// False leaves certificate null, though producedAt may already be set.
bool COCSPResponse::FindResponderCertificate(CCertificate* pIssuer, CCertificatePtr& certificate,
                                             BSE::CDate& producedAt) const {
    certificate = nullptr;
    producedAt.Clear();
    CDataValuePtr basic = GetBasicResponse();
    CDataValue* tbs = ElementWithTag(basic, 16);
    if (tbs == nullptr)
        return false;
    // As in a CRL, an optional version, here tagged [0], moves the fields behind it by one place.
    const int offset = tbs->GetAt(0) != nullptr && tbs->GetAt(0)->GetTag() == 0 ? 1 : 0;
    CDataValue* responder = tbs->GetAt(offset);
    CDataValue* produced = tbs->GetAt(offset + 1);
    if (responder == nullptr || produced == nullptr || !produced->GetTime(producedAt))
        return false;
    BSE::CIObjectArray candidates;
    std::vector<CCertificatePtr> list;
    // The embedded certificates are the optional [0] field after the content, algorithm and
    // signature, so the search starts at 3.
    const int certsIndex = IndexWithTag(basic, 0, 3);
    CDataValue* certs = certsIndex >= 0 ? basic->GetAt(certsIndex)->GetAt(0) : nullptr;
    // The issuer is a candidate only when the answer carries no certificates. If it carries some
    // and none matches, the search fails.
    if (certs != nullptr && certs->GetCount() > 0) {
        for (int i = 0; i < certs->GetCount(); ++i)
            if (certs->GetAt(i) != nullptr)
                list.push_back(new CEmbeddedCertificate(certs->GetAt(i)));
    } else if (pIssuer != nullptr) {
        list.push_back(pIssuer);
    }
    for (const CCertificatePtr& candidate : list) {
        bool match = false;
        // The responder ID is a choice: [1] gives the subject name, [2] the SHA-1 hash of the
        // public key.
        if (responder->GetTag() == 1) {
            // The null test keeps a missing name from counting as a match, whatever it encodes to.
            match = EncodeToString(responder->GetAt(0)) == EncodeToString(candidate->GetSubject()) &&
                    responder->GetAt(0) != nullptr;
        } else if (responder->GetTag() == 2) {
            CDataValuePtr info = candidate->GetSubjectPublicKeyInfo();
            CDataValue* key = info ? info->GetAt(1) : nullptr;
            // No session is available in this method, so the digest comes from the base library.
            CDataValuePtr digest = key ? DigestWith(nullptr, kSHA1OID, key->GetData(), key->GetSize()) : nullptr;
            match = SameContent(responder->GetAt(0), digest);
        }
        if (match) {
            certificate = candidate;
            return true;
        }
    }
    return false;
}

// Returns 0 when the answer is signed by the issuer or by a responder the issuer authorised. 3
// means no usable responder certificate, 1 an unreadable answer, -1 that no verification was
// possible; other values come from the session.
int COCSPResponse::Validate(CSession* pSession, CCertificate* pIssuer) const {
    CCertificatePtr responder;
    BSE::CDate producedAt;
    // Validity is tested at the time the answer was produced, so a stored answer does not fail
    // merely because the responder's certificate has ended since.
    if (!FindResponderCertificate(pIssuer, responder, producedAt) || !responder->IsValidAt(producedAt))
        return 3;
    CDataValuePtr basic = GetBasicResponse();
    if (basic.IsNull())
        return 1;
    CDataValue* tbs = ElementWithTag(basic, 16);
    // An issuer that signs its own answers needs no further proof. Another signer must carry the
    // OCSP signing usage and must have been issued directly by the same issuer.
    if (pIssuer != nullptr && !IsSameCertificate(responder, pIssuer)) {
        CDataValuePtr usage = responder->GetExtendedKeyUsage();
        bool signing = false;
        // A certificate without an extended key usage gives no list, so signing stays false and
        // the responder is refused.
        for (int i = 0; usage && i < usage->GetCount(); ++i)
            signing = signing || (usage->GetAt(i) != nullptr && usage->GetAt(i)->IsEqual(kOCSPSigningOID));
        if (!signing) {
            BSE_TRACE("D", "OCSP Session", "OCSP Response signing certificate \"%s\" does not include OCSPSigning.",
                      NarrowText(responder->GetSubjectName()).c_str());
            return 3;
        }
        // The store holds nothing but the issuer, so FindIssuer tells whether the responder's
        // certificate names it. IsIssuedBy then proves the link by verifying the signature, since
        // a matching name alone can be written by anyone.
        BSE::CObjectPtr<CEmbeddedStore> store(new CEmbeddedStore("OCSP Responder Validation Store"));
        store->AddCertificate(pIssuer);
        CCertificatePtr found = store->FindIssuer(responder);
        if (found.IsNull() || !IsSameCertificate(found, pIssuer) || !IsIssuedBy(pSession, responder, pIssuer)) {
            BSE_TRACE("D", "OCSP Session", "OCSP Response signing certificate \"%s\" not issued by \"%s\".",
                      NarrowText(responder->GetSubjectName()).c_str(), NarrowText(pIssuer->GetSubjectName()).c_str());
            return 3;
        }
    }
    if (pSession == nullptr)
        return -1;
    const std::string der = EncodeToString(tbs);
    if (der.empty())
        return -1;
    // tbs and the two elements are borrowed from basic, which stays alive until this call returns.
    return pSession->Verify(responder, basic->GetAt(1), basic->GetAt(2), reinterpret_cast<const unsigned char*>(der.data()),
                            der.size());
}

// An empty string means that the answer has no nonce. The bytes are the raw content of the
// extension value, in the form the request wrote them, and can be compared directly.
std::string COCSPResponse::GetNonce() const {
    CDataValuePtr basic = GetBasicResponse();
    CDataValue *tbs = nullptr, *responses = nullptr;
    if (!GetResponses(basic, tbs, responses))
        return std::string();
    // Tag number 1 occurs twice in the content: as a responder ID given by name and as the
    // extensions. Starting behind the responses makes sure that the extensions are found.
    int responsesIndex = -1;
    for (int i = 0; i < tbs->GetCount(); ++i)
        if (tbs->GetAt(i) == responses)
            responsesIndex = i;
    CDataValue* tagged = ElementWithTag(tbs, 1, responsesIndex + 1);
    CDataValue* extensions = tagged ? tagged->GetAt(0) : nullptr;
    for (int i = 0; extensions && i < extensions->GetCount(); ++i) {
        CDataValue* extension = extensions->GetAt(i);
        CDataValue* id = extension ? extension->GetAt(0) : nullptr;
        if (id == nullptr || id->GetTag() != 6 || !id->IsEqual(kOCSPNonceOID))
            continue;
        // The value is the last element whether or not the optional critical flag stands before
        // it, that is, at index 1 of two or 2 of three.
        CDataValue* value = extension->GetAt(extension->GetCount() - 1);
        if (value == nullptr || value->GetData() == nullptr)
            return std::string("\x01", 1); // present but empty: never equal to a nonce sent
        return std::string(reinterpret_cast<const char*>(value->GetData()), static_cast<std::size_t>(value->GetSize()));
    }
    return std::string();
}

// Joins FindSingleResponse and GetCertStatus, and turns each failure of the search, including no
// match, into -1. The signature is not checked here; Validate does that.
int COCSPResponse::GetStatusFor(CSession* pSession, CCertificate* pCertificate, CCertificate* pIssuer,
                                const BSE::CDate& reference) const {
    if (pCertificate == nullptr || pIssuer == nullptr)
        return -1;
    CDataValuePtr info = pIssuer->GetSubjectPublicKeyInfo();
    int index = -1;
    // info must stay in a variable, because the key passed on is only borrowed from it.
    if (FindSingleResponse(index, pSession, EncodeToString(pCertificate->GetIssuer()), info ? info->GetAt(1) : nullptr,
                           pCertificate->GetSerialNumber()) != 0 ||
        index < 0)
        return -1;
    return GetCertStatus(index, reference);
}

// ---------------------------------------------------------------------------
// COCSPCache

bool COCSPCache::MakeKey(char* szBuffer, std::size_t nSize, const char* szURL, CCertificate* pCertificate) {
    // A minimum of 47 is 46 reserved bytes plus at least one for the URL. The reserve covers the
    // underscore, 40 digits of a 20-byte fingerprint, ".der" and the terminator: 1 + 40 + 4 + 1.
    if (szBuffer == nullptr || nSize < 47 || pCertificate == nullptr)
        return false;
    std::size_t n = 0;
    BSE::CBasicString<char> sanitised;
    // The URL part is cut to leave room for the fingerprint; user information is never kept.
    if (szURL != nullptr && *szURL != '\0') {
        // The large size lets long URLs through, as they are cut below and not refused. What still
        // fails is a URL with user information, and then nothing is cached.
        if (!MakeRevocationCacheKey(szURL, "", std::size_t(1) << 20, sanitised))
            return false;
        for (const char* p = sanitised.GetData(); *p != '\0' && n < nSize - 46; ++p)
            szBuffer[n++] = *p;
    }
    szBuffer[n++] = '_';
    // One responder serves many certificates, so the URL alone would make their answers overwrite
    // each other; the fingerprint keeps them apart.
    CDataValuePtr fingerprint = pCertificate->GetFingerprint();
    if (fingerprint.IsNull() || fingerprint->GetSize() == 0)
        return false;
    // Room for the hexadecimal digits, ".der" and the terminator.
    if (nSize - n < 2 * fingerprint->GetSize() + 5)
        return false;
    for (std::uint64_t i = 0; i < fingerprint->GetSize(); ++i) {
        // Each call writes two digits and a terminator, which the next digits or the suffix
        // overwrite.
        std::snprintf(szBuffer + n, 3, "%02x", fingerprint->GetData()[i]);
        n += 2;
    }
    // Five bytes, so that the terminator is copied too.
    std::memcpy(szBuffer + n, ".der", 5);
    return true;
}

// Stores the bytes without looking at them. GetResponse checks an entry each time it takes one
// from the cache, so an unsuitable one is passed over there.
bool COCSPCache::Add(CCertificate* pCertificate, const unsigned char* pData, std::size_t nLength) {
    const std::string url = pCertificate ? NarrowText(pCertificate->GetOCSPResponderURL()) : std::string();
    char key[kOCSPKeyBufferSize];
    if (url.empty() || !MakeKey(key, sizeof key, url.c_str(), pCertificate))
        return false;
    return BSE::GetOCSPResponseCache().Put(key, pData, nLength);
}

CDataValuePtr COCSPCache::GetResponse(CSession* pSession, CCertificate* pCertificate, CCertificate* pIssuer,
                                      const char* szProxyURL, const char* szProxyCredentials) {
    if (pCertificate == nullptr)
        return CDataValuePtr();
    BSE_TRACE("D", "OCSP Request", "Get OCSP for \"%s\".", NarrowText(pCertificate->GetSubjectName()).c_str());
    const std::string url = NarrowText(pCertificate->GetOCSPResponderURL());
    if (url.empty())
        return CDataValuePtr();
    char key[kOCSPKeyBufferSize];
    const bool cacheable = MakeKey(key, sizeof key, url.c_str(), pCertificate);
    BSE::CDate now;
    // This one time is used for the cached and the fresh answer.
    now.SetUTCTime(nullptr, BSE::CDate::eAll);
    BSE::CFileCache<true>& cache = BSE::GetOCSPResponseCache();
    if (cacheable && !m_bNoCacheRead) {
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> entry(cache.Get(key, kRevocationCacheMaxAge));
        if (entry) {
            COCSPResponse cached(DecodeRevocationStream(entry));
            // The status is computed for this certificate and issuer, and Validate runs again,
            // before an entry is used. No nonce is compared, because a stored answer belongs to an
            // earlier request.
            const int status = cached.GetResponseStatus() == 0 ? cached.GetStatusFor(pSession, pCertificate, pIssuer, now) : -1;
            if ((status == 0 || status == 1) && cached.Validate(pSession, pIssuer) == 0)
                return cached;
        }
    }
    // Reached when the cache gave no answer. Only these two schemes, in lower case, are contacted.
    if (url.compare(0, 7, "http://") != 0 && url.compare(0, 8, "https://") != 0) {
        BSE_TRACE("E", "OCSP Request", "Failed send OCSP request to %s.", url.c_str());
        return CDataValuePtr();
    }
    // requestValue owns the request; the typed pointer below is borrowed from it and serves to
    // reach Sign and GetNonce.
    CDataValuePtr requestValue(new COCSPRequest(pSession, pCertificate, pIssuer));
    auto* request = static_cast<COCSPRequest*>(requestValue.Get());
    if (request->GetCount() == 0)
        return CDataValuePtr();
    BSE::CUriReference target(url.c_str());
    BSE::CUriReference proxy;
    const bool useProxy = MakeProxyURI(szProxyURL, szProxyCredentials, proxy);
    COCSPSession session(useProxy ? &proxy : nullptr);
    // The form without user information is for the trace lines; the request itself goes to target.
    const BSE::CBasicString<char> shown = MakeDisplayURL(target);
    if (!session.Send(target, request)) {
        BSE_TRACE("E", "OCSP Request", "Failed send OCSP request to %s.", shown.GetData());
        return CDataValuePtr();
    }
    COCSPResponse response(session.ReadResponse());
    int status = response.GetResponseStatus();
    // Status 5 asks for a signed request. It is signed with the key of the certificate being
    // checked and sent once more over the same session; a second 5 ends as a failure below.
    if (status == 5) {
        BSE_TRACE("D", "OCSP Request", "Response status is sigRequired -> re-try with signed request.");
        if (!request->Sign(pSession, pCertificate)) {
            BSE_TRACE("D", "OCSP Request", "Unable to sign OCSP request.");
            BSE_TRACE("E", "OCSP Request", "OCSP failure, response status is: %s", StatusText(5));
            return CDataValuePtr();
        }
        if (!session.Send(target, request)) {
            BSE_TRACE("E", "OCSP Request", "Failed send OCSP request to %s again.", shown.GetData());
            BSE_TRACE("E", "OCSP Request", "OCSP failure, response status is: %s", StatusText(5));
            return CDataValuePtr();
        }
        response = COCSPResponse(session.ReadResponse());
        status = response.GetResponseStatus();
    }
    if (status != 0) {
        BSE_TRACE("E", "OCSP Request", "OCSP failure, response status is: %s", StatusText(status));
        return CDataValuePtr();
    }
    const std::string nonce = response.GetNonce();
    // A nonce that is present must match in length and content. The length is tested first, which
    // keeps memcmp within the received bytes.
    if (!nonce.empty() && (nonce.size() != kOCSPNonceLength || std::memcmp(nonce.data(), request->GetNonce(), kOCSPNonceLength) != 0)) {
        BSE_TRACE("E", "OCSP Request", "OCSP response does not carry the nonce sent.");
        return CDataValuePtr();
    }
    const int certStatus = response.GetStatusFor(pSession, pCertificate, pIssuer, now);
    // Good and revoked are both definite answers and are returned; the statuses 2 and -1 are not.
    if ((certStatus != 0 && certStatus != 1) || response.Validate(pSession, pIssuer) != 0)
        return CDataValuePtr();
    if (cacheable) {
        // The cache receives a new encoding of the decoded answer. If that fails, the answer is
        // still returned and merely not stored.
        const std::string der = EncodeToString(response);
        if (!der.empty())
            cache.Put(key, der.data(), der.size());
    }
    return response;
}

bool COCSPCache::Clear() { return BSE::GetOCSPResponseCache().Clear(); }

} // namespace SIG
