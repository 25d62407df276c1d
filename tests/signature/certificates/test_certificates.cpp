// Certificates and stores over certificates made by openssl, compared with what openssl reads.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../pdf/objects/tool_test_util.h"
#include "pki_test_util.h"
#include <openssl/x509v3.h>

#include "signature/certificates/store.h"

namespace {

using asn1test::Bytes;
using pkitest::CPki;
using pkitest::Utf8;

// The separator goes between bytes and not before the first, as in "0A:1B". A null value gives an
// empty string, which the comparisons below report as a mismatch without a crash.
std::string HexOf(const SIG::CDataValue* p, const char* separator) {
    std::string s;
    char buf[4];
    for (std::uint64_t i = 0; p != nullptr && i < p->GetSize(); ++i) {
        std::snprintf(buf, sizeof buf, "%02X", p->GetData()[i]);
        s += (i != 0 ? separator : "") + std::string(buf);
    }
    return s;
}

// What "openssl x509 -noout -serial -fingerprint -sha1 -dates -ocsp_uri" prints of a file.
struct SOpenSslFields {
    std::string serial, fingerprint, ocsp;
    // Zero stays in place when a date line is missing or cannot be parsed, so the comparison with
    // the certificate's time fails.
    time_t notBefore = 0, notAfter = 0;
};

time_t ParseOpenSslDate(const std::string& text) {
    struct tm tm {};
    // Reads a date such as "Mar  5 07:08:09 2024 GMT". The text is in UTC, so timegm converts it;
    // mktime would shift the result by the local time zone.
    if (strptime(text.c_str(), "%b %d %H:%M:%S %Y GMT", &tm) == nullptr)
        return 0;
    return timegm(&tm);
}

bool ReadOpenSslFields(const std::string& derPath, const std::string& outPath, SOpenSslFields& fields) {
    if (!asn1test::ShellTo("openssl x509 -inform DER -in '" + derPath +
                               "' -noout -serial -fingerprint -sha1 -dates -ocsp_uri",
                           outPath))
        return false;
    const Bytes b = asn1test::ReadFile(outPath);
    std::istringstream in(std::string(b.begin(), b.end()));
    std::string line;
    while (std::getline(in, line)) {
        // rfind with position 0 tests only the start of the line. Both spellings of the
        // fingerprint label are accepted, each 17 characters long. The OCSP address is printed
        // without a label, so it is recognised as the line that nothing else has claimed.
        if (line.rfind("serial=", 0) == 0)
            fields.serial = line.substr(7);
        else if (line.rfind("SHA1 Fingerprint=", 0) == 0 || line.rfind("sha1 Fingerprint=", 0) == 0)
            fields.fingerprint = line.substr(17);
        else if (line.rfind("notBefore=", 0) == 0)
            fields.notBefore = ParseOpenSslDate(line.substr(10));
        else if (line.rfind("notAfter=", 0) == 0)
            fields.notAfter = ParseOpenSslDate(line.substr(9));
        else if (!line.empty())
            fields.ocsp = line;
    }
    return true;
}

// The serial number as openssl writes it: the value's bytes without the sign byte of DER.
std::string SerialAsOpenSsl(SIG::CCertificate* p) {
    SIG::CDataValuePtr pSerial = p->GetSerialNumber();
    std::string hex = HexOf(pSerial, "");
    // Whole bytes are removed, two digits at a time, so 00 80 becomes "80". The size check leaves
    // the last byte alone, and a serial number of zero stays "00".
    while (hex.size() > 2 && hex.compare(0, 2, "00") == 0)
        hex.erase(0, 2);
    return hex;
}

// Writes the bytes to a file, lets the openssl command read it and compares the fields. The
// parameter scratch is a path prefix to which ".der" and ".txt" are added. An ASSERT that fails
// here ends only this helper; the calling test goes on with its next certificate.
void ExpectAgreesWithOpenSsl(const Bytes& der, const std::string& label, const std::string& scratch) {
    const std::string derPath = scratch + ".der";
    {
        std::FILE* f = std::fopen(derPath.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(der.data(), 1, der.size(), f);
        // Closing the file writes out what is still buffered; the command started next would
        // otherwise read an incomplete certificate.
        std::fclose(f);
    }
    SOpenSslFields fields;
    ASSERT_TRUE(ReadOpenSslFields(derPath, scratch + ".txt", fields)) << label;
    SIG::CCertificatePtr p(new SIG::CEmbeddedCertificate(der.data(), der.size()));
    EXPECT_EQ(SerialAsOpenSsl(p), fields.serial) << label;
    EXPECT_EQ(HexOf(p->GetFingerprint(), ":"), fields.fingerprint) << label;
    BSE::CDate notBefore, notAfter;
    ASSERT_TRUE(p->GetNotBefore(notBefore)) << label;
    ASSERT_TRUE(p->GetNotAfter(notAfter)) << label;
    EXPECT_EQ(notBefore.GetTime(), fields.notBefore) << label;
    EXPECT_EQ(notAfter.GetTime(), fields.notAfter) << label;
    // Utf8 turns a null address into an empty string, the same as the field left unset for a
    // certificate without an OCSP line.
    EXPECT_EQ(Utf8(p->GetOCSPResponderURL()), fields.ocsp) << label;
}

TEST(Certificates, AgreeWithOpenSslOnMadeCertificates) {
    const CPki& pki = CPki::Get();
    ASSERT_TRUE(pki.ok);
    for (const char* name : {"root", "ca", "leaf", "nocn", "mail", "oonly", "v1", "ldap", "upper", "xint", "loopa"})
        ExpectAgreesWithOpenSsl(pki.Der(name), name, pki.Scratch(std::string("cmp-") + name));
}

// The same fields read by OpenSSL's library in process.
void ExpectAgreesWithOpenSslLibrary(const Bytes& der, const std::string& label) {
    // d2i_X509 moves the pointer it is given past the data it has read, so it gets a variable of
    // its own.
    const unsigned char* q = der.data();
    X509* x = d2i_X509(nullptr, &q, static_cast<long>(der.size()));
    ASSERT_NE(x, nullptr) << label;
    SIG::CCertificatePtr p(new SIG::CEmbeddedCertificate(der.data(), der.size()));
    BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(x), nullptr);
    char* hex = BN_bn2hex(bn);
    std::string serial = hex;
    // openssl can write zero as the single digit "0"; padding to whole bytes makes it "00", which
    // is what SerialAsOpenSsl leaves.
    if (serial.size() % 2 != 0)
        serial.insert(serial.begin(), '0');
    EXPECT_EQ(SerialAsOpenSsl(p), serial == "00" ? "00" : serial) << label;
    OPENSSL_free(hex);
    BN_free(bn);
    // Room for the 20 bytes of a SHA-1 digest.
    unsigned char md[20];
    unsigned int n = 0;
    ASSERT_EQ(X509_digest(x, EVP_sha1(), md, &n), 1);
    SIG::CDataValuePtr pPrint = p->GetFingerprint();
    EXPECT_EQ(Bytes(pPrint->GetData(), pPrint->GetData() + pPrint->GetSize()), Bytes(md, md + n)) << label;
    BSE::CDate notBefore, notAfter;
    ASSERT_TRUE(p->GetNotBefore(notBefore) && p->GetNotAfter(notAfter)) << label;
    struct tm before {}, after {};
    ASSERT_EQ(ASN1_TIME_to_tm(X509_get0_notBefore(x), &before), 1) << label;
    ASSERT_EQ(ASN1_TIME_to_tm(X509_get0_notAfter(x), &after), 1) << label;
    // The broken-down time is in UTC, so timegm is needed here as well.
    EXPECT_EQ(notBefore.GetTime(), timegm(&before)) << label;
    EXPECT_EQ(notAfter.GetTime(), timegm(&after)) << label;
    // The list belongs to the caller and is released with X509_email_free. It is null for a
    // certificate without such an address; the count is then not above zero, and an empty string
    // is expected.
    STACK_OF(OPENSSL_STRING)* ocsp = X509_get1_ocsp(x);
    const std::string expected = sk_OPENSSL_STRING_num(ocsp) > 0 ? sk_OPENSSL_STRING_value(ocsp, 0) : "";
    EXPECT_EQ(Utf8(p->GetOCSPResponderURL()), expected) << label;
    X509_email_free(ocsp);
    X509_free(x);
}

TEST(Certificates, AgreeWithOpenSslOnSystemCertificates) {
    // Only the scratch folder is used here, so ok is not asserted: the system certificates can be
    // compared even if the test PKI could not be made.
    const CPki& pki = CPki::Get();
    DIR* dir = ::opendir("/etc/ssl/certs");
    if (dir == nullptr)
        GTEST_SKIP() << "no /etc/ssl/certs";
    // Such a folder often holds several links to one file. Resolving them and keeping the results
    // in a set compares each file once, in sorted order, so the choice made by the stride below is
    // the same on each run over an unchanged folder.
    std::set<std::string> files;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pem") == 0) {
            char real[4096];
            if (::realpath(("/etc/ssl/certs/" + name).c_str(), real) != nullptr)
                files.insert(real);
        }
    }
    ::closedir(dir);
    // Every certificate against OpenSSL's library; every 8th (a fixed few under the sanitizers)
    // against the openssl command too, one process per certificate.
    const std::size_t stride = tooltest::kSanitized ? 48 : 8;
    int compared = 0;
    std::size_t index = 0;
    for (const std::string& file : files) {
        const std::vector<Bytes> certificates = pkitest::ReadPemCertificates(file);
        // Bundles and files without a readable certificate are left out, and they do not advance
        // the index.
        if (certificates.size() != 1)
            continue;
        ExpectAgreesWithOpenSslLibrary(certificates[0], file);
        // The index starts at 0, so the first certificate also goes through the command, then
        // numbers 8, 16 and so on with a stride of 8.
        if (index++ % stride == 0)
            ExpectAgreesWithOpenSsl(certificates[0], file, pki.Scratch("system"));
        ++compared;
    }
    // A folder that exists but yields no certificate would otherwise pass without a single
    // comparison.
    EXPECT_GT(compared, 0);
}

TEST(Certificates, NamesEmailAndVersionOne) {
    const CPki& pki = CPki::Get();
    ASSERT_TRUE(pki.ok);
    // The rows show how the display name is chosen when the common name is missing: "nocn" has an
    // organisation and a unit, and the unit wins; "oonly" has an organisation and an e-mail
    // address, and the organisation wins; the address is used when there is nothing else.
    struct {
        const char* file;
        const char* subject;
        const char* issuer;
        const char* email;
    } kCases[] = {
        {"leaf", "Leaf Signer", "Test CA", "leaf@example.com"},
        {"root", "Test Root", "Test Root", ""},
        {"nocn", "Only Unit", "Test Root", ""},
        {"mail", "only@example.com", "Test Root", "only@example.com"},
        {"oonly", "Org Only", "Test Root", "org@example.com"},
        {"v1", "Leaf Signer", "Test Root", "leaf@example.com"},
    };
    for (const auto& c : kCases) {
        SIG::CCertificatePtr p = pki.Cert(c.file);
        EXPECT_EQ(Utf8(p->GetSubjectName()), c.subject) << c.file;
        EXPECT_EQ(Utf8(p->GetIssuerName()), c.issuer) << c.file;
        EXPECT_EQ(Utf8(p->GetEmailAddress()), c.email) << c.file;
        // A missing address has to be null and not an empty text, a difference that Utf8 hides in
        // the line above.
        EXPECT_EQ(p->GetEmailAddress() == nullptr, *c.email == 0) << c.file;
        EXPECT_TRUE(p->GetSubjectPublicKeyInfo()) << c.file;
        EXPECT_TRUE(p->GetSignatureAlgorithm()) << c.file;
    }
    SIG::CCertificatePtr v1 = pki.Cert("v1");
    EXPECT_EQ(HexOf(v1->GetSerialNumber(), ""), "07");
    // This certificate was signed without an extension file, so each lookup that depends on an
    // extension has to come back empty.
    EXPECT_FALSE(v1->GetKeyUsage());
    EXPECT_FALSE(v1->GetSubjectKeyIdentifier());
    EXPECT_FALSE(v1->GetAuthorityKeyIdentifier());
    EXPECT_FALSE(v1->GetExtension("2.5.29.15"));
    EXPECT_EQ(v1->GetCRLURL(), nullptr);
    EXPECT_EQ(v1->GetOCSPResponderURL(), nullptr);
}

TEST(Certificates, ExtensionsAndUrls) {
    const CPki& pki = CPki::Get();
    ASSERT_TRUE(pki.ok);
    SIG::CCertificatePtr leaf = pki.Cert("leaf");
    SIG::CCertificatePtr ca = pki.Cert("ca");
    // Key usage is critical: found all the same; digitalSignature and nonRepudiation.
    SIG::CDataValuePtr pUsage = leaf->GetKeyUsage();
    ASSERT_TRUE(pUsage);
    ASSERT_GE(pUsage->GetSize(), 1u);
    // Key usage bits count from the top of the byte: bit 0, digitalSignature, is 0x80 and bit 1,
    // nonRepudiation, is 0x40. The first data byte already holds these flags, so the count of
    // unused bits is not part of the data.
    EXPECT_EQ(pUsage->GetData()[0] & 0xC0, 0xC0);
    EXPECT_EQ(pUsage->GetData()[0] & 0x3F, 0);
    SIG::CDataValuePtr pRaw = leaf->GetExtension("2.5.29.15");
    ASSERT_TRUE(pRaw);
    // GetExtension hands out the octet string that wraps the extension, not the bit string inside
    // it that GetKeyUsage returns.
    EXPECT_EQ(pRaw->GetTag(), 4);
    EXPECT_TRUE(leaf->GetExtendedKeyUsage());
    EXPECT_FALSE(leaf->GetExtension("1.3.6.1.5.5.7.48.1.5"));
    // The leaf's authority key identifier is the intermediate's subject key identifier.
    SIG::CDataValuePtr pAKI = leaf->GetAuthorityKeyIdentifier();
    SIG::CDataValuePtr pSKI = ca->GetSubjectKeyIdentifier();
    ASSERT_TRUE(pAKI && pSKI && pAKI->GetAt(0));
    // The key identifier is the first, optional field of the sequence and carries the context tag
    // 0, which tells it apart from the issuer and serial fields.
    EXPECT_EQ(pAKI->GetAt(0)->GetTag(), 0);
    EXPECT_EQ(HexOf(pAKI->GetAt(0), ""), HexOf(pSKI, ""));
    // Forty digits are 20 bytes, the length of the SHA-1 hash that "subjectKeyIdentifier=hash"
    // asks for.
    EXPECT_EQ(HexOf(pSKI, "").size(), 40u);
    // CA issuers before OCSP; LDAP before HTTP; LDAP only; a capital scheme is not HTTP.
    EXPECT_EQ(Utf8(leaf->GetOCSPResponderURL()), "http://ocsp.example.com/");
    // leaf.ext lists the LDAP address first, so this result shows that an HTTP address is
    // preferred over the order in the certificate.
    EXPECT_EQ(Utf8(leaf->GetCRLURL()), "http://crl.example.com/ca.crl");
    EXPECT_EQ(Utf8(pki.Cert("ldap")->GetCRLURL()), "ldap://ldap.example.com/cn=Only");
    SIG::CCertificatePtr upper = pki.Cert("upper");
    EXPECT_EQ(Utf8(upper->GetCRLURL()), "HTTP://CRL.EXAMPLE.COM/UPPER.CRL");
    // Asking a second time must give the same text, whether or not the first answer was kept.
    EXPECT_EQ(Utf8(upper->GetCRLURL()), "HTTP://CRL.EXAMPLE.COM/UPPER.CRL");
}

TEST(Certificates, FingerprintCachedAndValidityInclusive) {
    const CPki& pki = CPki::Get();
    ASSERT_TRUE(pki.ok);
    SIG::CCertificatePtr leaf = pki.Cert("leaf");
    SIG::CDataValuePtr a = leaf->GetFingerprint();
    SIG::CDataValuePtr b = leaf->GetFingerprint();
    // The pointers are compared, not the bytes: the second call has to return the object made by
    // the first.
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(a->GetSize(), 20u);
    BSE::CDate notBefore, notAfter;
    ASSERT_TRUE(leaf->GetNotBefore(notBefore) && leaf->GetNotAfter(notAfter));
    // Both ends belong to the period: the exact second of each date is valid, and one second
    // outside it is not.
    struct {
        time_t t;
        bool valid;
    } kTimes[] = {{notBefore.GetTime() - 1, false},
                  {notBefore.GetTime(), true},
                  {notAfter.GetTime(), true},
                  {notAfter.GetTime() + 1, false}};
    for (const auto& c : kTimes) {
        BSE::CDate date;
        ASSERT_TRUE(date.SetUTCTime(&c.t, BSE::CDate::eAll));
        EXPECT_EQ(leaf->IsValidAt(date), c.valid) << c.t;
    }
    // Without a time this leaf is accepted, while the broken certificates in the next test are
    // refused by the same call, so null does not switch the check off.
    EXPECT_TRUE(leaf->IsValidAtTime(nullptr));
    SIG::CDataValuePtr pTime(new SIG::CStringValue(notAfter));
    // The end date is written as an ASN.1 time and read back; any loss in the round trip that
    // moved it later would make the leaf invalid.
    EXPECT_TRUE(leaf->IsValidAtTime(pTime));
}

TEST(Certificates, BrokenInputAnswersNullAndFalse) {
    // The full array is well-formed DER, a sequence holding the integer 5, with a stray byte
    // behind it, so it decodes in part without being a certificate. The other two lengths give no
    // data at all and a lone tag byte.
    const unsigned char junk[] = {0x30, 0x03, 0x02, 0x01, 0x05, 0xFF};
    for (std::size_t n : {std::size_t(0), std::size_t(1), sizeof junk}) {
        SIG::CCertificatePtr p(new SIG::CEmbeddedCertificate(junk, n));
        EXPECT_EQ(Utf8(p->GetSubjectName()), "");
        EXPECT_EQ(p->GetEmailAddress(), nullptr);
        EXPECT_EQ(p->GetCRLURL(), nullptr);
        EXPECT_FALSE(p->GetSubject());
        BSE::CDate date;
        EXPECT_FALSE(p->GetNotBefore(date));
        EXPECT_FALSE(p->IsValidAtTime(nullptr));
    }
}

// Takes the serial number before the issuer, the reverse of FindCertificate. The casts work
// because char16_t and unsigned short have the same size here, which lets the tests use u""
// literals.
SIG::CCertificatePtr FoundBySerial(SIG::CEmbeddedStore* pStore, const char16_t* serial, const char16_t* issuer) {
    return pStore->FindCertificate(nullptr, nullptr, reinterpret_cast<const unsigned short*>(issuer),
                                   reinterpret_cast<const unsigned short*>(serial));
}

// Adds the certificates in the order of the names, which the chain tests vary on purpose. CPki
// must have been checked for ok before, as the files are read here.
BSE::CObjectPtr<SIG::CEmbeddedStore> MakeStore(const std::vector<const char*>& names) {
    BSE::CObjectPtr<SIG::CEmbeddedStore> pStore(new SIG::CEmbeddedStore("Test Store"));
    for (const char* name : names)
        pStore->AddCertificate(CPki::Get().Cert(name));
    return pStore;
}

TEST(CertificateStore, SearchModes) {
    ASSERT_TRUE(CPki::Get().ok);
    auto pStore = MakeStore({"root", "ca", "other", "leaf"});
    SIG::CCertificatePtr leaf = CPki::Get().Cert("leaf");
    // By fingerprint, also for a certificate added after the map was built.
    SIG::CDataValuePtr pPrint = leaf->GetFingerprint();
    // The fingerprint is passed as a bare pointer without a length, so it has to point to all 20
    // bytes. This search must stay before the next AddCertificate, or the case of a certificate
    // added later is no longer tested.
    EXPECT_TRUE(SIG::IsSameCertificate(pStore->FindCertificate(pPrint->GetData(), nullptr, nullptr, nullptr), leaf));
    SIG::CCertificatePtr mail = CPki::Get().Cert("mail");
    pStore->AddCertificate(mail);
    EXPECT_TRUE(SIG::IsSameCertificate(
        pStore->FindCertificate(mail->GetFingerprint()->GetData(), nullptr, nullptr, nullptr), mail));
    // Serial texts with an issuer.
    EXPECT_TRUE(SIG::IsSameCertificate(FoundBySerial(pStore, u"0a1B", u"Test CA"), leaf));
    // Upper and lower case are equal, an odd number of digits gets a leading zero, so "A1b"
    // becomes 0A 1B, and colons between bytes are skipped.
    EXPECT_TRUE(SIG::IsSameCertificate(FoundBySerial(pStore, u"A1b", u"Test CA"), leaf));
    EXPECT_TRUE(SIG::IsSameCertificate(FoundBySerial(pStore, u"0a:1b", u"Test CA"), leaf));
    // The serial number is right but the issuer is not: serial numbers are unique only within one
    // issuer, so both have to match.
    EXPECT_FALSE(FoundBySerial(pStore, u"0a1B", u"Test Root"));
    EXPECT_FALSE(FoundBySerial(pStore, u"zz", u"Test CA"));
    // At most 256 digits: 256 parse (matching nothing here), 257 are refused.
    std::string bytes;
    const std::u16string digits256(256, u'0'), digits257(257, u'0');
    EXPECT_TRUE(SIG::ParseSerialNumberText(reinterpret_cast<const unsigned short*>(digits256.c_str()), bytes));
    EXPECT_EQ(bytes.size(), 128u);
    EXPECT_FALSE(SIG::ParseSerialNumberText(reinterpret_cast<const unsigned short*>(digits257.c_str()), bytes));
    // 254 zeros and three digits make 257. The number itself is still that of the leaf, so only
    // the limit on length can be the reason for finding nothing.
    const std::u16string long257 = std::u16string(254, u'0') + u"a1B";
    EXPECT_FALSE(FoundBySerial(pStore, long257.c_str(), u"Test CA"));
    const std::u16string long256 = std::u16string(253, u'0') + u"a1B";
    EXPECT_FALSE(FoundBySerial(pStore, long256.c_str(), u"Test CA")); // 128 bytes: another length
    // A serial number without issuer falls to the subject search.
    auto subject = reinterpret_cast<const unsigned short*>(u"Other Signer");
    // 0a1b is the serial number of the leaf, yet "Other Signer" is found, which shows that the
    // number is ignored when no issuer comes with it.
    EXPECT_EQ(Utf8(pStore->FindCertificate(nullptr, subject, nullptr, reinterpret_cast<const unsigned short*>(u"0a1b"))
                       ->GetSubjectName()),
              "Other Signer");
    EXPECT_TRUE(pStore->FindCertificate(nullptr, subject, reinterpret_cast<const unsigned short*>(u"Test CA"), nullptr));
    EXPECT_FALSE(pStore->FindCertificate(nullptr, subject, reinterpret_cast<const unsigned short*>(u"Test Root"), nullptr));
    // No criterion at all finds nothing, rather than the first certificate in the store.
    EXPECT_FALSE(pStore->FindCertificate(nullptr, nullptr, nullptr, nullptr));
}

TEST(CertificateStore, SameCertificate) {
    ASSERT_TRUE(CPki::Get().ok);
    SIG::CCertificatePtr a = CPki::Get().Cert("leaf");
    SIG::CCertificatePtr b = CPki::Get().Cert("leaf");
    EXPECT_TRUE(SIG::IsSameCertificate(nullptr, nullptr));
    EXPECT_FALSE(SIG::IsSameCertificate(a, nullptr));
    EXPECT_FALSE(SIG::IsSameCertificate(nullptr, a));
    // Two separate objects read from one file are the same certificate, so the content decides and
    // not the pointer.
    EXPECT_TRUE(SIG::IsSameCertificate(a, b));
    EXPECT_FALSE(SIG::IsSameCertificate(a, CPki::Get().Cert("ca")));
}

std::vector<std::string> ChainNames(const BSE::CIObjectArray& chain) {
    std::vector<std::string> names;
    for (int i = 0; i < chain.GetCount(); ++i) {
        // The array holds objects of a general type, so each entry is cast back to a certificate
        // before its names are read.
        auto* p = dynamic_cast<SIG::CCertificate*>(chain.GetAt(i));
        BSE::CBasicString<unsigned short> text;
        SIG::CDataValuePtr pSubject = p->GetSubject();
        // The organisation is added after a slash if the subject has one. Without it the two
        // authorities called "X CA" would look alike, and the order of the chain could not be
        // checked.
        names.push_back(Utf8(p->GetSubjectName()) + (SIG::GetNameAttribute(pSubject, "2.5.4.10", text) ? "/" + Utf8(text.GetData()) : ""));
    }
    return names;
}

TEST(CertificateStore, TrustChains) {
    ASSERT_TRUE(CPki::Get().ok);
    using Names = std::vector<std::string>;
    // Chains run from the start certificate to the root. An incomplete walk still returns the
    // certificates found so far: without the root, the leaf and "Test CA" are listed, the result
    // is false and the trace names the missing issuer.
    struct {
        std::vector<const char*> store;
        const char* start;
        bool complete;
        Names chain;
        std::vector<std::string> traces;
    } kCases[] = {
        {{"leaf", "root", "ca"}, "leaf", true, {"Leaf Signer/Org", "Test CA/Beta", "Test Root/Alpha"}, {}},
        {{"root"}, "root", true, {"Test Root/Alpha"}, {}},
        {{"leaf", "ca"},
         "leaf",
         false,
         {"Leaf Signer/Org", "Test CA/Beta"},
         {"Issuer certificate \"Test Root\" not found.", "Trust chain for \"Leaf Signer\" not complete."}},
        // Two CAs of one common name: the issuer's whole Name decides, whichever comes first, and
        // the intermediate is not taken for self-issued.
        {{"xroot", "xint", "xleaf"}, "xleaf", true, {"X Leaf", "X CA/B", "X CA/A"}, {}},
        {{"xint", "xroot", "xleaf"}, "xleaf", true, {"X Leaf", "X CA/B", "X CA/A"}, {}},
        // Two certificates that issue each other: the walk stops when one comes round again.
        {{"loopa", "loopb"}, "loopa", false, {"Loop A", "Loop B"}, {"Trust chain for \"Loop A\" runs in a circle."}},
    };
    for (const auto& c : kCases) {
        auto pStore = MakeStore(c.store);
        // The capture has to exist before the walk starts. A new one for each case keeps messages
        // of an earlier case from satisfying a later one.
        asn1test::CTraceCapture capture;
        BSE::CIObjectArray chain;
        EXPECT_EQ(pStore->GetTrustChain(CPki::Get().Cert(c.start), chain), c.complete) << c.start;
        EXPECT_EQ(ChainNames(chain), c.chain) << c.start;
        const std::string trace = capture.Text();
        for (std::string t : c.traces) {
            // Quotes are doubled in a CSV field, so "Test Root" is searched for with two quotes on
            // each side. The search goes on two places further, past the inserted quote and the
            // original one; one place further it would find the same quote forever.
            for (std::size_t at = t.find('"'); at != std::string::npos; at = t.find('"', at + 2))
                t.insert(at, 1, '"'); // the trace file is CSV
            EXPECT_NE(trace.find(t), std::string::npos) << c.start << ": " << t << "\n" << trace;
        }
    }
}

// A certificate tree made in memory (its signature is never looked at here).
SIG::CCertificatePtr MakeSyntheticCertificate(const std::string& subject, const std::string& issuer, int serial) {
    // Builds a Name with one attribute: a sequence holding a set, which holds a sequence of
    // identifier and text. Tag 12 is UTF8String. Issuer and subject are built in the same way, so
    // equal texts give equal names and link two certificates.
    auto name = [](const std::string& cn) {
        SIG::CDataValuePtr pName(new SIG::CSequence());
        SIG::CDataValuePtr pRDN(new SIG::CSet());
        SIG::CDataValuePtr pAttribute(new SIG::CSequence());
        SIG::CDataValuePtr pOID(new SIG::CObjectIdentifier("2.5.4.3"));
        SIG::CDataValuePtr pText(new SIG::CStringValue(12, cn.data(), cn.size()));
        pAttribute->Add(pOID);
        pAttribute->Add(pText);
        pRDN->Add(pAttribute);
        pName->Add(pRDN);
        return pName;
    };
    BSE::CDate date;
    date.Set(2030, 1, 2, 3, 4, 5, -1, 0);
    SIG::CDataValuePtr pTBS(new SIG::CSequence());
    SIG::CDataValuePtr pSerial(new SIG::CIntegerValue(serial));
    SIG::CDataValuePtr pAlgorithm(new SIG::CSequence());
    SIG::CDataValuePtr pAlgorithmOID(new SIG::CObjectIdentifier("1.2.840.10045.4.3.2"));
    pAlgorithm->Add(pAlgorithmOID);
    SIG::CDataValuePtr pValidity(new SIG::CSequence());
    SIG::CDataValuePtr pTime(new SIG::CStringValue(date));
    // One time value serves as start and end, so the period is a single second. The node is shared
    // by both places, as the algorithm is shared by the body, the key and the certificate.
    pValidity->Add(pTime);
    pValidity->Add(pTime);
    SIG::CDataValuePtr pKey(new SIG::CSequence());
    pKey->Add(pAlgorithm);
    const unsigned char bits[] = {4, 1, 2};
    SIG::CDataValuePtr pBits(new SIG::CBitStringValue(bits, sizeof bits, 0));
    pKey->Add(pBits);
    SIG::CDataValuePtr pIssuer = name(issuer);
    SIG::CDataValuePtr pSubject = name(subject);
    // The fields are found by position, so this order must be kept: serial number, algorithm,
    // issuer, validity, subject, key. The optional version field in front is absent, as in a
    // version 1 certificate.
    for (SIG::CDataValue* p : {pSerial.Get(), pAlgorithm.Get(), pIssuer.Get(), pValidity.Get(), pSubject.Get(), pKey.Get()})
        pTBS->Add(p);
    SIG::CDataValuePtr pCertificate(new SIG::CSequence());
    pCertificate->Add(pTBS);
    pCertificate->Add(pAlgorithm);
    pCertificate->Add(pBits);
    return new SIG::CEmbeddedCertificate(pCertificate);
}

TEST(CertificateStore, ChainLengthIsBounded) {
    BSE::CObjectPtr<SIG::CEmbeddedStore> pStore(new SIG::CEmbeddedStore("Long Store"));
    const int n = SIG::kMaxTrustChainLength + 8;
    // Each certificate names the next one as its issuer: C0 is issued by C1, C1 by C2, up to
    // C(n-1) by Cn. The serial number is the index plus one.
    for (int i = 0; i < n; ++i)
        pStore->AddCertificate(MakeSyntheticCertificate("C" + std::to_string(i), "C" + std::to_string(i + 1), i + 1));
    // The last certificate issues itself and ends the chain, which makes n + 1 certificates, nine
    // more than the limit. From C0 the walk therefore has to stop at the limit before it reaches
    // this end.
    pStore->AddCertificate(MakeSyntheticCertificate("C" + std::to_string(n), "C" + std::to_string(n), n + 1));
    asn1test::CTraceCapture capture;
    BSE::CIObjectArray chain;
    EXPECT_FALSE(pStore->GetTrustChain(pStore->GetAt(0), chain));
    EXPECT_EQ(chain.GetCount(), SIG::kMaxTrustChainLength);
    EXPECT_NE(capture.Text().find("exceeds"), std::string::npos);
    // A shorter chain of the same kind completes at its self-issued end.
    EXPECT_TRUE(pStore->GetTrustChain(pStore->GetAt(n - 5), chain));
    // From C(n-5) to Cn there are six certificates. The array still held the long chain before
    // this call, so the count also shows that GetTrustChain empties it first.
    EXPECT_EQ(chain.GetCount(), 6);
    SIG::CCertificatePtr p = pStore->GetAt(0);
    EXPECT_EQ(Utf8(p->GetSubjectName()), "C0");
    EXPECT_EQ(p->GetSerialNumber()->GetIntValue(), 1);
    BSE::CDate notAfter;
    ASSERT_TRUE(p->GetNotAfter(notAfter));
    EXPECT_EQ(notAfter.GetYear(), 2030);
}

TEST(CertificateStore, SigtoolCertAndChain) {
    const CPki& pki = CPki::Get();
    ASSERT_TRUE(pki.ok);
    const std::string tool = tooltest::ToolPath("sigtool");
    const std::string out = pki.Scratch("sigtool.txt");
    ASSERT_TRUE(asn1test::ShellTo(tool + " cert " + pki.Path("leaf.pem"), out));
    const Bytes b = asn1test::ReadFile(out);
    const std::string text(b.begin(), b.end());
    SIG::CCertificatePtr leaf = pki.Cert("leaf");
    // The search adds a line break to each text, so the value must end there: "issuer: Test CA"
    // would not match a longer issuer name.
    for (const std::string& line : {std::string("subject: Leaf Signer"), std::string("issuer: Test CA"),
                                    std::string("email: leaf@example.com"), std::string("serial: 0A1B"),
                                    "fingerprint: " + HexOf(leaf->GetFingerprint(), ":"),
                                    std::string("keyUsage: digitalSignature,nonRepudiation"),
                                    std::string("ocsp: http://ocsp.example.com/"),
                                    std::string("crl: http://crl.example.com/ca.crl")})
        EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\n" << text;
    // The start certificate comes first and the rest in any order, here the root before the
    // intermediate, with PEM and DER mixed. The number 2 expected before "Test Root" shows that
    // the tool sorts the chain itself.
    ASSERT_TRUE(asn1test::ShellTo(tool + " chain " + pki.Path("leaf.der") + " " + pki.Path("root.pem") + " " +
                                      pki.Path("ca.der"),
                                  out));
    const Bytes c = asn1test::ReadFile(out);
    const std::string chain(c.begin(), c.end());
    EXPECT_NE(chain.find("0 Leaf Signer | Test CA | "), std::string::npos) << chain;
    EXPECT_NE(chain.find("2 Test Root | Test Root | "), std::string::npos) << chain;
    EXPECT_NE(chain.find("complete: yes"), std::string::npos) << chain;
    // Without the intermediate the chain cannot be completed, and the tool must report that
    // through its exit status, not only in its output.
    EXPECT_FALSE(asn1test::Shell(tool + " chain " + pki.Path("leaf.der") + " " + pki.Path("root.der")));
}

} // namespace
