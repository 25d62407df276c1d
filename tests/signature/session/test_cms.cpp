// CMS signed data: skeletons signed through a software session and checked by openssl, the
// signed-attribute bytes, the time-stamp token, accessors, the signer search and the scanners.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../certificates/pki_test_util.h"
#include "signature/asn1/encoder.h"
#include "signature/asn1/message.h"
#include "signature/certificates/store.h"
#include "signature/session/cms.h"
#include "test_session_util.h"

namespace {

using asn1test::Bytes;
using pkitest::CPki;

// A failed encode is recorded as a non-fatal failure, and the function still returns what the
// message holds. The bytes are copied out because the message ends with this call.
Bytes Encode(SIG::CDataValue* p) {
    SIG::CMessage message;
    EXPECT_TRUE(SIG::EncodeMessage(message, p));
    return Bytes(message.GetData(), message.GetData() + message.GetLength());
}

// Callers test the result before walking it. They use it after the local message has ended and,
// where b is a temporary, after the input bytes have gone too, so the decoded tree must not depend
// on either.
SIG::CDataValuePtr DecodeBytes(const Bytes& b) {
    SIG::CMessage message(b.data(), b.size());
    SIG::CDataValuePtr p;
    p.Attach(SIG::DecodeMessage(message));
    return p;
}

// The function returns void because ASSERT_NE needs that. A failed open leaves only this helper,
// not the calling test, which goes on and fails later at the step that reads the file.
void WriteBytes(const std::string& path, const Bytes& b) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

// The order counts when the list builds a CCMS: the tests put the signer's certificate first, and
// the skeleton's signer info and signing-certificate hash refer to that one.
BSE::CIObjectArray CertificateList(const std::vector<const char*>& names) {
    BSE::CIObjectArray list;
    for (const char* name : names)
        list.Add(CPki::Get().Cert(name).Get());
    return list;
}

// What a signing run leaves behind. The session is kept next to the message because tests read the
// bytes it recorded in m_hashed and call its Verify after signing.
struct SSigned {
    BSE::CObjectPtr<SIG::CCMS> cms;
    BSE::CObjectPtr<sessiontest::CSoftwareSession> session;
    // Differs from the 0 of success and the -1 of a refused call, so a result that was never
    // assigned can be recognised.
    int result = -100;
};

// A skeleton of the kind over leaf, ca, signed over the data file through the software session.
SSigned SignData(int nKind, SIG::CDataValue* pCRLs, SIG::CDataValue* pOCSPs, const Bytes& data) {
    const CPki& pki = CPki::Get();
    SSigned s;
    // The leaf comes first to match leaf.key, which the session signs with; the ca is embedded so
    // that a verifier can build the chain from the message itself.
    s.cms = new SIG::CCMS(CertificateList({"leaf", "ca"}), nKind, pCRLs, pOCSPs);
    s.session = new sessiontest::CSoftwareSession(nullptr, pki.Path("leaf.key"));
    SIG::CHashPtr pHash(SIG::CreateBSEHash(SIG::g_szOID_OIWSEC_sha256));
    // The content must be hashed before Sign, which receives only this hash object and never the
    // data. Its digest ends up in the message-digest attribute.
    pHash->Update(data.data(), data.size());
    SIG::CKeyPtr pKey = s.session->GetPrivateKey(pki.Cert("leaf"));
    s.result = s.cms->Sign(s.session, pHash, pKey, SIG::CSession::ePaddingDefault);
    return s;
}

std::string ReadText(const std::string& path) {
    const Bytes b = asn1test::ReadFile(path);
    return std::string(b.begin(), b.end());
}

// The attribute objects openssl prints within signedAttrs.
int SignedAttributeCount(const std::string& print) {
    // Counting is limited to the stretch between the two labels, since "object:" is also printed
    // elsewhere, for example for algorithms. Without "signedAttrs:" begin is npos, the search in
    // the loop finds nothing and the count is 0.
    const std::size_t begin = print.find("signedAttrs:");
    const std::size_t end = print.find("signatureAlgorithm:", begin);
    int n = 0;
    for (std::size_t at = print.find("object:", begin); at != std::string::npos && at < end; at = print.find("object:", at + 1))
        ++n;
    return n;
}

// The CRL file is already DER, so it is wrapped as an encoded value instead of being decoded and
// built again. The outer sequence is the list form that the CCMS constructor takes.
SIG::CDataValuePtr CrlSequence() {
    SIG::CDataValuePtr pSeq(new SIG::CSequence());
    const Bytes crl = CPki::Get().Der("ca.crl");
    SIG::CDataValuePtr pCrl(new SIG::CEncodedValue(crl.data(), crl.size()));
    pSeq->Add(pCrl);
    return pSeq;
}

// The five bytes are a SEQUENCE of length 3 (30 03) holding an ENUMERATED of length 1 with the
// value 6 (0A 01 06). That is enough to test embedding, with no responder needed.
SIG::CDataValuePtr OcspSequence() {
    // An OCSPResponse with the status "unauthorized" (6) and no bytes.
    const Bytes response = asn1test::Hex("30 03 0A 01 06");
    SIG::CDataValuePtr pSeq(new SIG::CSequence());
    SIG::CDataValuePtr pResponse(new SIG::CEncodedValue(response.data(), response.size()));
    pSeq->Add(pResponse);
    return pSeq;
}

TEST(CMS, SignedSkeletonsVerifyWithOpenSsl) {
    const CPki& pki = CPki::Get();
    ASSERT_TRUE(pki.ok);
    const Bytes data = asn1test::Hex("25 50 44 46 2D 31 2E 37 0A 01 02 03 04 05");
    // The signatures are detached, so the message does not carry the content and openssl has to
    // read it from a file of its own.
    WriteBytes(pki.Scratch("content.bin"), data);
    // The counts build on each other: CAdES has 3 signed attributes, PKCS#7 adds the signing time
    // for 4, and revocation data adds one more for 5. CRLs and OCSP responses share that single
    // attribute.
    struct {
        int kind;
        bool revocation;
        int attributes;
    } kCases[] = {{SIG::eCMSKindCAdESDetached, false, 3},
                  {SIG::eCMSKindPKCS7Detached, true, 5},
                  {SIG::eCMSKindPKCS7Detached, false, 4}};
    for (const auto& c : kCases) {
        // Null, not an empty sequence, stands for no revocation data; the attribute count of 4 in
        // the last case depends on the attribute being left out then.
        SIG::CDataValuePtr pCRLs = c.revocation ? CrlSequence() : nullptr;
        SIG::CDataValuePtr pOCSPs = c.revocation ? OcspSequence() : nullptr;
        SSigned s = SignData(c.kind, pCRLs, pOCSPs, data);
        ASSERT_EQ(s.result, 0) << c.kind;
        const Bytes der = Encode(s.cms);
        // Each round overwrites the same scratch files, so after a failure they hold the case that
        // failed last.
        const std::string sig = pki.Scratch("sig.der");
        WriteBytes(sig, der);
        // Only root.pem is given to openssl, so leaf and ca must come out of the message. The
        // -binary option keeps openssl from converting line ends in the content, which would
        // change the digest, and -purpose any lifts the check on the certificate's intended use.
        // The error text is read only if the check fails.
        EXPECT_TRUE(asn1test::Shell("openssl cms -verify -binary -inform DER -in '" + sig + "' -content '" +
                                    pki.Scratch("content.bin") + "' -CAfile '" + pki.Path("root.pem") +
                                    "' -purpose any -out /dev/null"))
            << c.kind << " " << ReadText("/tmp/asn1test-last-stderr");
        ASSERT_TRUE(asn1test::ShellTo("openssl cms -cmsout -print -inform DER -in '" + sig + "'", pki.Scratch("print.txt")));
        const std::string print = ReadText(pki.Scratch("print.txt"));
        EXPECT_EQ(SignedAttributeCount(print), c.attributes) << print;
        // This OID marks the attribute that carries the revocation data. It is looked for in the
        // whole print, while the count above covers the signed attributes alone.
        if (c.revocation)
            EXPECT_NE(print.find("1.2.840.113583.1.1.8"), std::string::npos);

        // The signed data: digest algorithm in the set and in the signer info, the digest in the
        // message-digest attribute, algorithm and value from the session.
        const SIG::CDataValue* pSignedData = SIG::CCMS::GetSignedData(s.cms);
        // The pointer refers into s.cms, so it is good only as long as s lives, which is to the
        // end of this round.
        ASSERT_NE(pSignedData, nullptr);
        EXPECT_EQ(SIG::GetVersion(pSignedData), 1);
        char oid[64];
        ASSERT_TRUE(SIG::GetAlgorithmOID(SIG::GetSignerDigestAlgorithm(pSignedData), oid, sizeof oid));
        EXPECT_STREQ(oid, SIG::g_szOID_OIWSEC_sha256);
        // Element 1 of the signed data is the set of digest algorithms, after the version at 0;
        // its first entry must agree with the one in the signer info.
        EXPECT_TRUE(SIG::IsAlgorithm(pSignedData->GetAt(1)->GetAt(0), SIG::g_szOID_OIWSEC_sha256));
        // The OID is ECDSA with SHA-256, so the session must have replaced whatever the unsigned
        // skeleton held with the algorithm that fits its key and hash.
        EXPECT_TRUE(SIG::IsAlgorithm(SIG::GetSignerSignatureAlgorithm(pSignedData), "1.2.840.10045.4.3.2"));
        SIG::CDataValuePtr pDigest = SIG::FindSignedAttribute(pSignedData, SIG::g_szOID_MessageDigest);
        ASSERT_TRUE(pDigest);
        // A SHA-256 digest has 32 bytes.
        EXPECT_EQ(pDigest->GetSize(), 32u);
        // Both sides are booleans: the signing time must be missing for CAdES and present for
        // PKCS#7. Checking only one direction would miss a time written into a CAdES signature.
        EXPECT_EQ(SIG::FindSignedAttribute(pSignedData, SIG::g_szOID_SigningTime).IsNull(),
                  c.kind == SIG::eCMSKindCAdESDetached);

        // The bytes hashed for the signature: the signed attributes under SET (31) where the
        // signer info holds them under [0] (A0), the rest identical.
        ASSERT_FALSE(s.session->m_hashed.empty());
        EXPECT_EQ(s.session->m_hashed[0], 0x31);
        Bytes attributes = Encode(SIG::GetSignedAttributes(pSignedData));
        ASSERT_EQ(attributes[0], 0xA0);
        // Both tags take a single byte and the length after them is the same, so changing byte 0
        // turns the stored form into the hashed form.
        attributes[0] = 0x31;
        EXPECT_EQ(attributes, s.session->m_hashed);
        // The session's Verify checks the signature over these bytes.
        SIG::CDataValuePtr pValue = SIG::GetSignatureValue(pSignedData);
        // Verify gets the attribute bytes, not the content. The content is tied to the signature
        // only through the message-digest attribute among them.
        EXPECT_EQ(s.session->Verify(pki.Cert("leaf"), nullptr, pValue, s.session->m_hashed.data(),
                                    s.session->m_hashed.size()),
                  0);
    }
}

TEST(CMS, SigningCertificateHashIsTheCertificateDigest) {
    const CPki& pki = CPki::Get();
    ASSERT_TRUE(pki.ok);
    BSE::CObjectPtr<SIG::CCMS> cms(new SIG::CCMS(CertificateList({"leaf", "ca", "root"}), SIG::eCMSKindCAdESDetached,
                                                 nullptr, nullptr));
    SIG::CDataValuePtr pValue = SIG::FindSignedAttribute(SIG::CCMS::GetSignedData(cms), SIG::g_szOID_SigningCertificateV2);
    ASSERT_TRUE(pValue);
    // The three steps go from the attribute value to its list of certificates, to the first entry,
    // to that entry's first element. The hash comes first only because the algorithm is left out
    // for SHA-256; with another algorithm, element 0 would be the algorithm.
    const SIG::CDataValue* pHash = pValue->GetAt(0)->GetAt(0)->GetAt(0);
    ASSERT_NE(pHash, nullptr);
    ASSERT_TRUE(asn1test::ShellTo("sha256sum '" + pki.Path("leaf.der") + "'", pki.Scratch("sum.txt")));
    // sha256sum prints 64 hex digits, which are 32 bytes, followed by the file name, which is cut
    // off here.
    const std::string sum = ReadText(pki.Scratch("sum.txt")).substr(0, 64);
    // The digits from the tool pass through Hex and ToHex as well, so that letter case and spacing
    // cannot make equal digests look different.
    EXPECT_EQ(asn1test::ToHex(Bytes(pHash->GetData(), pHash->GetData() + pHash->GetSize())),
              asn1test::ToHex(asn1test::Hex(sum)));
    // Unsigned skeletons encode (placeholders are valid DER).
    EXPECT_FALSE(Encode(cms).empty());
    // Without a certificate no signer info: signing refuses.
    BSE::CObjectPtr<SIG::CCMS> empty(new SIG::CCMS(BSE::CIObjectArray(), SIG::eCMSKindCAdESDetached, nullptr, nullptr));
    sessiontest::CSoftwareSession* pSession = new sessiontest::CSoftwareSession(nullptr);
    // Holds the session for the rest of the test, while the calls below use the raw pointer.
    SIG::CSessionPtr keep(pSession);
    SIG::CHashPtr pDigest(SIG::CreateBSEHash(SIG::g_szOID_OIWSEC_sha256));
    EXPECT_EQ(empty->Sign(pSession, pDigest, nullptr, 0), -1);
    // Here the skeleton does have a signer info, so the -1 comes from the null session alone.
    EXPECT_EQ(cms->Sign(nullptr, pDigest, nullptr, 0), -1);
    SIG::CHashPtr pUnknown(new sessiontest::CRecordingHash(SIG::CreateBSEHash(SIG::g_szOID_OIWSEC_sha256), nullptr));
    EXPECT_NE(cms->Sign(pSession, pUnknown, nullptr, 0), 0); // no key: the session's code
}

TEST(CMS, TimeStampTokenReplacedAndRemoved) {
    const CPki& pki = CPki::Get();
    ASSERT_TRUE(pki.ok);
    const Bytes data = asn1test::Hex("01 02 03");
    SSigned s = SignData(SIG::eCMSKindCAdESDetached, nullptr, nullptr, data);
    ASSERT_EQ(s.result, 0);
    // Neither value is a real time-stamp token. They only need to be two distinct objects, so that
    // the pointer comparison below shows which one is stored.
    SIG::CDataValuePtr pFirst(new SIG::CContentInfo(SIG::g_szOID_SignedData, nullptr));
    SIG::CDataValuePtr pSecond(new SIG::CContentInfo(SIG::g_szOID_Data, nullptr));
    EXPECT_TRUE(s.cms->SetTimeStampToken(pFirst));
    EXPECT_TRUE(s.cms->SetTimeStampToken(pSecond));
    const SIG::CDataValue* pSignedData = SIG::CCMS::GetSignedData(s.cms);
    SIG::CDataValuePtr pUnsigned = SIG::GetUnsignedAttributes(pSignedData);
    ASSERT_TRUE(pUnsigned);
    // One attribute after two calls shows that the second token replaced the first and was not
    // added beside it.
    EXPECT_EQ(pUnsigned->GetCount(), 1);
    EXPECT_EQ(SIG::GetTimeStampToken(pSignedData).Get(), pSecond.Get());
    // The seven elements are version, signer identifier, digest algorithm, signed attributes,
    // signature algorithm, signature value and unsigned attributes. Removing the last one gives
    // the 6 expected further down.
    EXPECT_EQ(SIG::GetLastSignerInfo(pSignedData)->GetCount(), 7);
    // A null token removes the element: unsigned attributes are never empty.
    EXPECT_TRUE(s.cms->SetTimeStampToken(nullptr));
    EXPECT_FALSE(SIG::GetUnsignedAttributes(pSignedData));
    EXPECT_EQ(SIG::GetLastSignerInfo(pSignedData)->GetCount(), 6);
    // Encoded after the token has come and gone. The signature must still verify, because unsigned
    // attributes are not part of the bytes that were signed.
    const Bytes der = Encode(s.cms);
    const Bytes info = Encode(SIG::GetLastSignerInfo(pSignedData));
    // Decoded again, the signature value (an OCTET STRING) ends it: no empty [1] was written.
    // (Its last bytes are random: a byte test there fails now and then.)
    const SIG::CDataValuePtr pInfo = DecodeBytes(info);
    ASSERT_TRUE(pInfo);
    ASSERT_EQ(pInfo->GetCount(), 6);
    EXPECT_EQ(pInfo->GetAt(5)->GetTag(), 4);
    WriteBytes(pki.Scratch("content3.bin"), data);
    WriteBytes(pki.Scratch("sig3.der"), der);
    EXPECT_TRUE(asn1test::Shell("openssl cms -verify -binary -inform DER -in '" + pki.Scratch("sig3.der") + "' -content '" +
                                pki.Scratch("content3.bin") + "' -CAfile '" + pki.Path("root.pem") +
                                "' -purpose any -out /dev/null"));
    EXPECT_TRUE(s.cms->SetTimeStampToken(nullptr)); // nothing to remove
    BSE::CObjectPtr<SIG::CContentInfo> bare(new SIG::CContentInfo(SIG::g_szOID_Data, nullptr));
    EXPECT_FALSE(static_cast<SIG::CCMS*>(static_cast<SIG::CContentInfo*>(bare.Get()))->GetSignedData(bare));
}

TEST(CMS, SignerCertificateByIssuerSerialAndKeyId) {
    const CPki& pki = CPki::Get();
    ASSERT_TRUE(pki.ok);
    SIG::CCertificatePtr leaf = pki.Cert("leaf");
    // Among three certificates (sorted by the encoder), the signer is found after decoding.
    BSE::CObjectPtr<SIG::CCMS> cms(new SIG::CCMS(CertificateList({"leaf", "ca", "root"}), SIG::eCMSKindCAdESDetached,
                                                 nullptr, nullptr));
    // The round trip matters: in the skeleton the leaf is still first in the list, so a search
    // that just took the first certificate would pass there.
    SIG::CDataValuePtr pDecoded = DecodeBytes(Encode(cms));
    const SIG::CDataValue* pSignedData = SIG::CCMS::GetSignedData(pDecoded);
    EXPECT_EQ(SIG::GetCertificates(pSignedData)->GetCount(), 3);
    EXPECT_TRUE(SIG::IsSameCertificate(SIG::GetSignerCertificate(pSignedData), leaf));
    // Another serial number: no signer.
    SIG::CDataValuePtr pSid = SIG::GetSignerIdentifier(pSignedData);
    // Element 1 of an issuer-and-serial identifier is the serial number. The issuer stays right,
    // so this shows that a matching issuer alone is not enough.
    SIG::CDataValuePtr pOtherSerial(new SIG::CIntegerValue(0x0A1C));
    // This changes the decoded tree itself, so the successful search has to come before it.
    pSid->SetAt(1, pOtherSerial);
    EXPECT_FALSE(SIG::GetSignerCertificate(pSignedData));

    // openssl's -keyid form: the subject key identifier as [0] IMPLICIT.
    WriteBytes(pki.Scratch("content4.bin"), asn1test::Hex("41 42 43"));
    // The ca is added with -certfile because the explicit form tested below must find it among the
    // embedded certificates.
    ASSERT_TRUE(asn1test::Shell("openssl cms -sign -keyid -binary -outform DER -nosmimecap -in '" + pki.Scratch("content4.bin") +
                                "' -signer '" + pki.Path("leaf.pem") + "' -inkey '" + pki.Path("leaf.key") +
                                "' -certfile '" + pki.Path("ca.pem") + "' -out '" + pki.Scratch("keyid.der") + "'"));
    SIG::CDataValuePtr pKeyId = DecodeBytes(asn1test::ReadFile(pki.Scratch("keyid.der")));
    const SIG::CDataValue* pKeyIdData = SIG::CCMS::GetSignedData(pKeyId);
    ASSERT_NE(pKeyIdData, nullptr);
    // Tag 0 tells the key identifier apart from issuer and serial number, which form a SEQUENCE
    // with tag 16.
    EXPECT_EQ(SIG::GetSignerIdentifier(pKeyIdData)->GetTag(), 0);
    EXPECT_TRUE(SIG::IsSameCertificate(SIG::GetSignerCertificate(pKeyIdData), leaf));
    // The explicit form holds the identifier as an OCTET STRING inside [0].
    SIG::CDataValuePtr pExplicit(new SIG::CStructValue(0x80, 0));
    // The ca's identifier is used, not the leaf's, so the search has to give a different
    // certificate than before and cannot pass by falling back on the leaf.
    pExplicit->Add(pki.Cert("ca")->GetSubjectKeyIdentifier());
    SIG::CDataValuePtr pInfo = SIG::GetLastSignerInfo(pKeyIdData);
    // Element 1 of the signer info is the signer identifier. Replacing it breaks the signature,
    // which does not matter here as only the search is tested.
    pInfo->SetAt(1, pExplicit);
    EXPECT_TRUE(SIG::IsSameCertificate(SIG::GetSignerCertificate(pKeyIdData), pki.Cert("ca")));
}

// A signing-certificate attribute (V1 or V2) naming one certificate by a hash, with or
// without the hash algorithm.
SIG::CDataValuePtr SigningCertificateAttribute(const char* szType, const char* szHashOID, const Bytes& hash) {
    // Builds from the inside out: optional algorithm and hash form one entry, the entry goes into
    // a list, and the list into the attribute value. With a null szHashOID the reader has to
    // assume the default, which the cases below take as SHA-1 for V1 and SHA-256 for V2.
    SIG::CDataValuePtr pCertID(new SIG::CSequence());
    if (szHashOID != nullptr) {
        SIG::CDataValuePtr pAlgorithm(new SIG::CSequence());
        SIG::CDataValuePtr pOID(new SIG::CObjectIdentifier(szHashOID));
        pAlgorithm->Add(pOID);
        pCertID->Add(pAlgorithm);
    }
    SIG::CDataValuePtr pHash(new SIG::COctetStringValue(hash.data(), hash.size()));
    pCertID->Add(pHash);
    SIG::CDataValuePtr pCerts(new SIG::CSequence());
    pCerts->Add(pCertID);
    SIG::CDataValuePtr pValue(new SIG::CSequence());
    pValue->Add(pCerts);
    return new SIG::CAttribute(szType, pValue);
}

// The digest covers the complete encoded certificate, signature included, as a signing-certificate
// attribute requires.
Bytes DigestOf(const char* szOID, SIG::CCertificate* pCertificate) {
    SIG::CHashPtr pHash(SIG::CreateBSEHash(szOID));
    SIG::CDataValuePtr pEncoded = pCertificate->GetEncoded();
    pHash->Update(pEncoded->GetData(), static_cast<std::size_t>(pEncoded->GetSize()));
    SIG::CDataValuePtr pValue = pHash->GetValue();
    return Bytes(pValue->GetData(), pValue->GetData() + pValue->GetSize());
}

// The signer search of validation: the identifier picks the certificate, a signing-certificate
// attribute must confirm it by its hash.
TEST(CMS, FindSignerCertificateConfirmsTheAttributeHash) {
    const CPki& pki = CPki::Get();
    ASSERT_TRUE(pki.ok);
    SIG::CCertificatePtr leaf = pki.Cert("leaf");
    SIG::CCertificatePtr ca = pki.Cert("ca");
    BSE::CObjectPtr<SIG::CCMS> cms(new SIG::CCMS(CertificateList({"leaf", "ca"}), SIG::eCMSKindCAdESDetached,
                                                 nullptr, nullptr));
    SIG::CDataValuePtr pSid = SIG::GetSignerIdentifier(SIG::CCMS::GetSignedData(cms));
    // The leaf is second here, so picking the first entry of the store would give the ca and fail
    // the cases that expect a match.
    BSE::CObjectPtr<SIG::CEmbeddedStore> store(new SIG::CEmbeddedStore("Test Store", CertificateList({"ca", "leaf"})));
    SIG::CSessionPtr session(new sessiontest::CSoftwareSession(nullptr));
    const char* kV1 = "1.2.840.113549.1.9.16.2.12";
    const char* kV2 = SIG::g_szOID_SigningCertificateV2;
    struct Case {
        const char* type;
        const char* hashOID;
        Bytes hash;
        bool found;
        const char* trace;
    } cases[] = {
        {kV2, nullptr, DigestOf(SIG::g_szOID_OIWSEC_sha256, leaf), true, nullptr},
        {kV2, SIG::g_szOID_OIWSEC_sha1, DigestOf(SIG::g_szOID_OIWSEC_sha1, leaf), true, nullptr},
        {kV2, nullptr, DigestOf(SIG::g_szOID_OIWSEC_sha256, ca), false, "Signing certificate hash mismatch of ESSCertIDv2."},
        {kV2, "1.2.3.4", DigestOf(SIG::g_szOID_OIWSEC_sha256, leaf), false, "Unable to create hash algorithm 1.2.3.4."},
        {kV1, nullptr, DigestOf(SIG::g_szOID_OIWSEC_sha1, leaf), true, nullptr},
        {kV1, nullptr, DigestOf(SIG::g_szOID_OIWSEC_sha1, ca), false, "Signing certificate hash mismatch of ESSCertID."},
    };
    for (const Case& c : cases) {
        // The capture starts before the search and is new for each case, so a message from an
        // earlier case cannot satisfy the check.
        asn1test::CTraceCapture capture;
        SIG::CDataValuePtr pAttribute = SigningCertificateAttribute(c.type, c.hashOID, c.hash);
        SIG::CCertificatePtr found = SIG::FindSignerCertificate(store, session, pSid, pAttribute);
        EXPECT_EQ(found.IsNull(), !c.found) << c.type << " " << (c.hashOID ? c.hashOID : "-");
        if (c.found)
            EXPECT_TRUE(SIG::IsSameCertificate(found, leaf));
        if (c.trace != nullptr) {
            const std::string trace = capture.Text();
            EXPECT_NE(trace.find(c.trace), std::string::npos) << trace;
            // The trace must also name the store that was searched.
            EXPECT_NE(trace.find("Test Store"), std::string::npos) << trace;
        }
    }
    // The skeleton's own attribute names the leaf; without one the identifier decides.
    SIG::CDataValuePtr pOwn;
    // The loop fetches the attribute as a whole, type and value, which is what
    // FindSignerCertificate takes; FindSignedAttribute would give only the value.
    SIG::CDataValuePtr pAttributes = SIG::GetSignedAttributes(SIG::CCMS::GetSignedData(cms));
    for (int i = 0; pAttributes && i < pAttributes->GetCount(); ++i)
        if (SIG::IsAttributeType(pAttributes->GetAt(i), kV2))
            pOwn = pAttributes->GetAt(i);
    ASSERT_TRUE(pOwn);
    EXPECT_TRUE(SIG::IsSameCertificate(SIG::FindSignerCertificate(store, session, pSid, pOwn), leaf));
    EXPECT_TRUE(SIG::IsSameCertificate(SIG::FindSignerCertificate(store, session, pSid, nullptr), leaf));
    BSE::CObjectPtr<SIG::CEmbeddedStore> empty(new SIG::CEmbeddedStore("Empty"));
    EXPECT_FALSE(SIG::FindSignerCertificate(empty, session, pSid, nullptr));
    // The store holds the leaf, but without an identifier there is nothing to select it by, so the
    // result is null and not a guess.
    EXPECT_FALSE(SIG::FindSignerCertificate(store, session, nullptr, nullptr));
}

// A signed data of the layout given: [0] certificates and [1] crls present or not.
SIG::CDataValuePtr MakeSignedData(bool certificates, bool crls, bool attributes) {
    // Class 0 with tag 16 is the universal SEQUENCE. Version, digest algorithms and content info
    // always fill positions 0 to 2, so the optional parts start at 3.
    SIG::CDataValuePtr p(new SIG::CStructValue(0, 16));
    SIG::CDataValuePtr pVersion(new SIG::CIntegerValue(3));
    p->Add(pVersion);
    SIG::CDataValuePtr pSet(new SIG::CSet());
    p->Add(pSet);
    SIG::CDataValuePtr pEncap(new SIG::CContentInfo(SIG::g_szOID_Data, nullptr));
    p->Add(pEncap);
    if (certificates) {
        // The set can stay empty, as the accessors are tested on position and tag, not on content.
        // The class 0x80 is context-specific, which makes this [0] and the one below [1].
        SIG::CDataValuePtr pCerts(new SIG::CSet(0x80, 0));
        p->Add(pCerts);
    }
    if (crls) {
        SIG::CDataValuePtr pCrls(new SIG::CSet(0x80, 1));
        p->Add(pCrls);
    }
    SIG::CDataValuePtr pInfos(new SIG::CSet());
    SIG::CDataValuePtr pInfo(new SIG::CSequence());
    // With attributes there are seven elements, [0] at 3 and [1] at 6; without them six, with [1]
    // at 5. The others are integers from 100 up that merely hold their places, so this signer info
    // suits position tests only.
    for (int i = 0; i < (attributes ? 7 : 6); ++i) {
        const bool isAttributes = attributes && i == 3;
        const bool isUnsigned = i == (attributes ? 6 : 5);
        SIG::CDataValuePtr pElement(isAttributes ? new SIG::CSet(0x80, 0)
                                    : isUnsigned ? new SIG::CSet(0x80, 1)
                                                 : static_cast<SIG::CDataValue*>(new SIG::CIntegerValue(100 + i)));
        pInfo->Add(pElement);
    }
    pInfos->Add(pInfo);
    p->Add(pInfos);
    return p;
}

TEST(CMS, AccessorPositions) {
    // The expected index is 3 plus one for each optional part present: certificates and crls give
    // 5, one of them gives 4, neither gives 3.
    struct {
        bool certificates, crls;
        int signerInfos;
    } kLayouts[] = {{true, false, 4}, {false, false, 3}, {true, true, 5}, {false, true, 4}};
    for (const auto& c : kLayouts) {
        SIG::CDataValuePtr p = MakeSignedData(c.certificates, c.crls, true);
        EXPECT_EQ(SIG::GetSignerInfos(p).Get(), p->GetAt(c.signerInfos)) << c.signerInfos;
        EXPECT_EQ(SIG::GetCertificates(p).Get(), c.certificates ? p->GetAt(3) : nullptr);
        // The crls move to position 3 when there are no certificates, so an accessor has to look
        // at the tag; the position alone would confuse the two.
        EXPECT_EQ(SIG::GetCRLs(p).Get(), c.crls ? p->GetAt(c.certificates ? 4 : 3) : nullptr);
        EXPECT_EQ(SIG::GetVersion(p), 3);
    }
    // Signed attributes sit at 3 when present and push everything after them back by one: the
    // algorithm moves from 3 to 4, the signature value from 4 to 5.
    struct {
        bool attributes;
        int algorithm, value, unsignedAttributes;
    } kInfos[] = {{true, 4, 5, 6}, {false, 3, 4, 5}};
    for (const auto& c : kInfos) {
        SIG::CDataValuePtr p = MakeSignedData(true, false, c.attributes);
        SIG::CDataValuePtr pInfo = SIG::GetLastSignerInfo(p);
        EXPECT_EQ(SIG::GetSignedAttributes(p).Get(), c.attributes ? pInfo->GetAt(3) : nullptr);
        EXPECT_EQ(SIG::GetSignerSignatureAlgorithm(p).Get(), pInfo->GetAt(c.algorithm));
        EXPECT_EQ(SIG::GetSignatureValue(p).Get(), pInfo->GetAt(c.value));
        EXPECT_EQ(SIG::GetUnsignedAttributes(p).Get(), pInfo->GetAt(c.unsignedAttributes));
        EXPECT_EQ(SIG::GetSignerIdentifier(p).Get(), pInfo->GetAt(1));
        EXPECT_EQ(SIG::GetSignerDigestAlgorithm(p).Get(), pInfo->GetAt(2));
    }
    // The accessors accept null and pass it on as an empty result, so calls can be chained without
    // a check after each step; the version is then 0.
    EXPECT_FALSE(SIG::GetSignerInfos(nullptr));
    EXPECT_FALSE(SIG::GetLastSignerInfo(nullptr));
    EXPECT_FALSE(SIG::FindSignedAttribute(nullptr, SIG::g_szOID_MessageDigest));
    EXPECT_EQ(SIG::GetVersion(nullptr), 0);
}

TEST(CMS, ScannersOverRawBytes) {
    const CPki& pki = CPki::Get();
    ASSERT_TRUE(pki.ok);
    BSE::CObjectPtr<SIG::CCMS> cms(new SIG::CCMS(CertificateList({"leaf", "ca"}), SIG::eCMSKindCAdESDetached, nullptr, nullptr));
    const Bytes der = Encode(cms);
    SIG::CContentInfoScanner info;
    SIG::CDataValuePtr pType = info.GetContentType(der.data(), static_cast<std::int64_t>(der.size()));
    ASSERT_TRUE(pType);
    EXPECT_TRUE(pType->IsEqual(SIG::g_szOID_SignedData));
    const unsigned char* pContent = nullptr;
    std::int64_t nContent = 0;
    ASSERT_TRUE(info.GetContent(der.data(), static_cast<std::int64_t>(der.size()), pContent, nContent));
    // The content must equal the signed data encoded on its own, which means the scanner has
    // stepped past the [0] wrapper of the content info.
    const Bytes signedData = Encode(SIG::CCMS::GetSignedData(cms));
    EXPECT_EQ(Bytes(pContent, pContent + nContent), signedData);

    SIG::CSignedDataScanner scanner;
    SIG::CDataValuePtr pEncap = scanner.GetEncapsulatedContentInfo(pContent, nContent);
    ASSERT_TRUE(pEncap);
    EXPECT_TRUE(SIG::IsAttributeType(pEncap, SIG::g_szOID_Data));
    // Sets are compared because the encoder sorts the certificates, so they need not come out in
    // the order of the list.
    std::set<Bytes> expected = {pki.Der("leaf"), pki.Der("ca")};
    std::set<Bytes> found;
    const unsigned char* pCert = nullptr;
    std::int64_t nCert = 0;
    for (int i = 0; i < 2; ++i) {
        // The scanner keeps its place between calls: each one gets the same whole buffer and gives
        // the next certificate.
        ASSERT_TRUE(scanner.GetNextCertificate(pContent, nContent, pCert, nCert));
        found.insert(Bytes(pCert, pCert + nCert));
    }
    EXPECT_FALSE(scanner.GetNextCertificate(pContent, nContent, pCert, nCert));
    // At the end the output pointer is reset, so the last certificate is not left there to be
    // taken for another one.
    EXPECT_EQ(pCert, nullptr);
    EXPECT_EQ(found, expected);

    // Cut or wrong input gives nothing.
    for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(5), der.size() / 2}) {
        // New scanners are made for each length, since one that has already advanced would not
        // start at the beginning of the input.
        SIG::CContentInfoScanner cut;
        EXPECT_FALSE(cut.GetContent(der.data(), static_cast<std::int64_t>(n), pContent, nContent)) << n;
        SIG::CSignedDataScanner cutScanner;
        // The length is capped at 5, so the four rounds use 0, 1, 5 and 5 bytes. Half of the
        // message could already contain a complete certificate, which the scanner could rightly
        // return.
        EXPECT_FALSE(cutScanner.GetNextCertificate(signedData.data(), static_cast<std::int64_t>(std::min(n, std::size_t(5))), pCert, nCert));
    }
    // A well-formed SET (31) of 3 bytes around a valid object identifier. Only the outer tag is
    // wrong, so the scanner must check that tag and not just look for an identifier inside.
    const Bytes notSequence = asn1test::Hex("31 03 06 01 2A");
    EXPECT_FALSE(info.GetContentType(notSequence.data(), 5));
}

} // namespace
