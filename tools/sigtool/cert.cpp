// sigtool cert / chain: certificate fields, and the trust chain of a certificate in a store.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/text.h"
#include "command.h"
#include "signature/certificates/certificate.h"
#include "signature/certificates/store.h"

namespace sigtool {

// Works out by itself whether the file is PEM, so cert and chain need no --pem flag. Certificates
// are appended, which lets RunChain call it once per file and keep their order. When a later input
// of a file fails, the ones before it stay in the vector, so callers drop everything on false.
bool LoadCertificates(const char* path, std::vector<SIG::CCertificatePtr>& certificates) {
    std::vector<std::vector<unsigned char>> inputs;
    FILE* f = std::fopen(path, "rb");
    // Ten characters of "-----BEGIN" plus a terminating zero, which strstr needs.
    char head[11] = {};
    // The marker must be at offset 0. A file with text before its first block, or with fewer than
    // ten bytes, is taken as one DER input.
    const bool pem = f != nullptr && std::fread(head, 1, 10, f) == 10 && std::strstr(head, "-----BEGIN") == head;
    if (f != nullptr)
        std::fclose(f);
    // A file that did not open gets here with pem false, and ReadInputs then reports the failure.
    if (!sigtool::ReadInputs(path, pem, inputs))
        return false;
    for (const auto& input : inputs) {
        SIG::CCertificatePtr p(new SIG::CEmbeddedCertificate(input.data(), input.size()));
        // One input without a readable serial number rejects the whole file, not just that input.
        if (!p->IsValid() || !p->GetSerialNumber()) {
            std::fprintf(stderr, "sigtool: %s holds no certificate that decodes\n", path);
            return false;
        }
        certificates.push_back(p);
    }
    return !certificates.empty();
}

} // namespace sigtool

namespace {

using sigtool::LoadCertificates;

std::string CertText(const unsigned short* text) {
    return text != nullptr ? BSE::Utf16ToUtf8Text(text, BSE::StrLenU16(text)) : std::string("-");
}

// Two upper-case digits per byte with the separator only between bytes: 01 AB with ":" gives
// "01:AB". Null and empty values both give an empty string, not the "-" of CertText.
std::string CertHex(const SIG::CDataValue* p, const char* separator) {
    std::string s;
    char buf[4];
    for (std::uint64_t i = 0; p != nullptr && i < p->GetSize(); ++i) {
        std::snprintf(buf, sizeof buf, "%02X", p->GetData()[i]);
        if (i != 0)
            s += separator;
        s += buf;
    }
    return s;
}

// The flag is the result of the getter that filled the date; when it is false the date is not
// looked at.
std::string CertDate(bool ok, const BSE::CDate& date) {
    if (!ok)
        return "-";
    const time_t t = date.GetTime();
    struct tm tm {};
    // Broken down in UTC, as the literal Z in the format claims; a time of 0 prints as
    // 1970-01-01T00:00:00Z.
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// "-" means that there is no key usage value, "none" that there is one with none of the nine bits
// set.
std::string KeyUsageText(const SIG::CDataValue* pUsage) {
    if (pUsage == nullptr)
        return "-";
    static const char* const kNames[] = {"digitalSignature", "nonRepudiation", "keyEncipherment",
                                         "dataEncipherment", "keyAgreement", "keyCertSign",
                                         "cRLSign", "encipherOnly", "decipherOnly"};
    std::string s;
    for (int bit = 0; bit < 9; ++bit) {
        const std::uint64_t byte = static_cast<std::uint64_t>(bit / 8);
        // Bit 0 is the top bit of the first byte. A byte 0x06 has 0x80 >> 5 and 0x80 >> 6 set and
        // gives "keyCertSign,cRLSign". Bit 8 lies in a second byte, which a one-byte value lacks,
        // hence the size check.
        if (byte < pUsage->GetSize() && (pUsage->GetData()[byte] & (0x80 >> (bit % 8))) != 0)
            s += (s.empty() ? "" : ",") + std::string(kNames[bit]);
    }
    return s.empty() ? "none" : s;
}

void PrintCertificate(SIG::CCertificate* p) {
    BSE::CDate notBefore;
    BSE::CDate notAfter;
    const bool bBefore = p->GetNotBefore(notBefore);
    const bool bAfter = p->GetNotAfter(notAfter);
    std::printf("subject: %s\n", CertText(p->GetSubjectName()).c_str());
    std::printf("issuer: %s\n", CertText(p->GetIssuerName()).c_str());
    std::printf("email: %s\n", CertText(p->GetEmailAddress()).c_str());
    std::printf("serial: %s\n", CertHex(p->GetSerialNumber(), "").c_str());
    std::printf("fingerprint: %s\n", CertHex(p->GetFingerprint(), ":").c_str());
    std::printf("notBefore: %s\n", CertDate(bBefore, notBefore).c_str());
    std::printf("notAfter: %s\n", CertDate(bAfter, notAfter).c_str());
    std::printf("keyUsage: %s\n", KeyUsageText(p->GetKeyUsage()).c_str());
    std::printf("ocsp: %s\n", CertText(p->GetOCSPResponderURL()).c_str());
    std::printf("crl: %s\n", CertText(p->GetCRLURL()).c_str());
}

int RunCert(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: sigtool cert FILE\n");
        return 2;
    }
    std::vector<SIG::CCertificatePtr> certificates;
    if (!LoadCertificates(argv[0], certificates))
        return 1;
    for (std::size_t i = 0; i < certificates.size(); ++i) {
        if (i != 0)
            std::printf("\n");
        PrintCertificate(certificates[i]);
    }
    return 0;
}

// Exit code 1 stands for a file that fails to load as well as for an incomplete chain; the
// "complete:" line on stdout tells them apart.
int RunChain(int argc, char** argv) {
    if (argc < 1) {
        std::fprintf(stderr, "usage: sigtool chain FILE...\n");
        return 2;
    }
    std::vector<SIG::CCertificatePtr> certificates;
    for (int i = 0; i < argc; ++i)
        if (!LoadCertificates(argv[i], certificates))
            return 1;
    BSE::CObjectPtr<SIG::CEmbeddedStore> pStore(new SIG::CEmbeddedStore("sigtool Store"));
    for (auto& p : certificates)
        pStore->AddCertificate(p);
    BSE::CIObjectArray chain;
    // The start is the first certificate of the first file, so the order of the arguments matters.
    // What was collected is printed even when the chain is incomplete.
    const bool bComplete = pStore->GetTrustChain(certificates.front(), chain);
    for (int i = 0; i < chain.GetCount(); ++i) {
        auto* p = dynamic_cast<SIG::CCertificate*>(chain.GetAt(i));
        std::printf("%d %s | %s | %s\n", i, CertText(p->GetSubjectName()).c_str(), CertText(p->GetIssuerName()).c_str(),
                    CertHex(p->GetFingerprint(), ":").c_str());
    }
    std::printf("complete: %s\n", bComplete ? "yes" : "no");
    return bComplete ? 0 : 1;
}

const sigtool::SigToolCommand kCert("cert", "FILE           names, e-mail, serial, fingerprint, validity, key usage, URLs",
                                    RunCert);
const sigtool::SigToolCommand kChain("chain", "FILE...        the trust chain of the first certificate among all",
                                     RunChain);

} // namespace
