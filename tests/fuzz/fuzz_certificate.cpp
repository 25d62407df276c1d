// Reads the input as a certificate (every accessor), as two certificates of a store (searches
// and the trust chain) and as a CMS signed data (accessors, signer search, scanners).
// fuzz-libs: signature_session signature_certificates net signature_asn1 streams base
#include <cstdint>
#include <cstdlib>

#include "base/date.h"
#include "signature/asn1/message.h"
#include "signature/certificates/certificate.h"
#include "signature/certificates/store.h"
#include "signature/session/cms.h"

namespace {

// Calls the accessors and drops their results; the point is that each one returns on malformed
// data.
void Touch(SIG::CCertificate* p) {
    p->GetIssuerName();
    p->GetSubjectName();
    p->GetEmailAddress();
    p->GetCRLURL();
    p->GetOCSPResponderURL();
    p->GetSerialNumber();
    p->GetSubjectPublicKeyInfo();
    p->GetSubjectKeyIdentifier();
    p->GetAuthorityKeyIdentifier();
    p->GetKeyUsage();
    p->GetExtendedKeyUsage();
    // This is the OCSP no-check extension.
    p->GetExtension("1.3.6.1.5.5.7.48.1.5");
    p->GetFingerprint();
    p->IsValidAtTime(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SIG::CCertificatePtr whole(new SIG::CEmbeddedCertificate(data, size));
    Touch(whole);
    // The input is cut in two, 5 bytes into 2 and 3, so a corpus entry made of two certificates of
    // equal length yields both. Below 2 bytes the first half is empty.
    const size_t half = size / 2;
    SIG::CCertificatePtr a(new SIG::CEmbeddedCertificate(data, half));
    SIG::CCertificatePtr b(new SIG::CEmbeddedCertificate(data + half, size - half));
    BSE::CObjectPtr<SIG::CEmbeddedStore> store(new SIG::CEmbeddedStore("Fuzz Store"));
    store->AddCertificate(whole);
    store->AddCertificate(a);
    store->AddCertificate(b);
    BSE::CIObjectArray chain;
    store->GetTrustChain(a, chain);
    // The same array is passed again without being emptied, so this call starts with whatever the
    // first one left in it.
    store->GetTrustChain(whole, chain);
    store->FindCertificate(nullptr, whole->GetSubjectName(), whole->GetIssuerName(), nullptr);
    // The cast is needed because a u"" literal is char16_t, a type distinct from unsigned short.
    store->FindCertificate(nullptr, nullptr, whole->GetIssuerName(), reinterpret_cast<const unsigned short*>(u"0a1b"));

    SIG::CMessage message(data, size);
    SIG::CDataValuePtr value;
    value.Attach(SIG::DecodeMessage(message));
    const SIG::CDataValue* signedData = SIG::CCMS::GetSignedData(value);
    // The queries run on the signed data and on the root of the tree, so they also meet a node of
    // the wrong shape. The decoded value isn't tested for null first, so they have to cope with
    // null as well.
    for (const SIG::CDataValue* p : {signedData, static_cast<const SIG::CDataValue*>(value.Get())}) {
        SIG::GetSignerCertificate(p);
        SIG::GetTimeStampToken(p);
        SIG::GetSignatureValue(p);
        SIG::GetCRLs(p);
        // This is the message digest attribute.
        SIG::FindSignedAttribute(p, "1.2.840.113549.1.9.4");
        char oid[64];
        SIG::GetAlgorithmOID(SIG::GetSignerDigestAlgorithm(p), oid, sizeof oid);
    }
    // The scanners work on the raw bytes and don't depend on the tree decoded above.
    SIG::CContentInfoScanner info;
    info.GetContentType(data, static_cast<std::int64_t>(size));
    const unsigned char* content = nullptr;
    std::int64_t contentSize = 0;
    if (info.GetContent(data, static_cast<std::int64_t>(size), content, contentSize)) {
        SIG::CSignedDataScanner scanner;
        // The scanner keeps its place between calls, so the content info is passed before
        // certificates are asked for.
        scanner.GetEncapsulatedContentInfo(content, contentSize);
        const unsigned char* certificate = nullptr;
        std::int64_t certificateSize = 0;
        // The limit of 1000 bounds the run even if the scanner keeps finding certificates.
        for (int i = 0; i < 1000 && scanner.GetNextCertificate(content, contentSize, certificate, certificateSize); ++i) {
            if (certificate < content || certificate + certificateSize > content + contentSize)
                std::abort(); // a certificate always lies within the input
            // The range check has to come before this, since the constructor is given the pointer
            // and size as found.
            SIG::CCertificatePtr c(new SIG::CEmbeddedCertificate(certificate, static_cast<std::uint64_t>(certificateSize)));
            Touch(c);
        }
    }
    return 0;
}
