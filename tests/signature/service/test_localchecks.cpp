// What a remote session checks locally: signature values over a certificate's public key
// (PKCS#1 v1.5, PSS, ECDSA), made with openssl; and the certificate file cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/trace.h"
#include "signature/certificates/certificate.h"
#include "signature/service/certcache.h"
#include "signature/service/session.h"

#include "../../base/trace_capture.h"
#include "service_test_util.h"

namespace {

// Key pairs, signatures and DER certificates that openssl makes in a temporary folder. Tests must
// check m_bReady first, because the constructor cannot fail a test itself.
struct SKeys {
    pdfa_test::CTempFolder m_folder;
    bool m_bReady = false;
    SKeys() {
        const std::string d = tooltest::Quoted(m_folder.Path());
        // The steps are joined with &&, so a failed key or signature stops the rest. data.txt gets
        // no line end and has exactly 12 bytes. pkeyutl signs the finished digest in data.sha256,
        // and digest:sha256 tells it which hash that is.
        m_bReady = p11test::RunQuiet(
            "cd " + d +
            " && openssl req -x509 -newkey rsa:2048 -nodes -keyout rsa.key -out rsa.pem -days 2 -subj "
            "'/CN=Local RSA'"
            " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ec.key -out "
            "ec.pem -days 2 -subj '/CN=Local EC'"
            " && openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2 -subj "
            "'/CN=Other'"
            " && printf 'data to sign' > data.txt && openssl dgst -sha256 -binary data.txt > data.sha256"
            " && openssl pkeyutl -sign -inkey rsa.key -in data.sha256 -pkeyopt digest:sha256 -out pkcs1.sig"
            " && openssl pkeyutl -sign -inkey rsa.key -in data.sha256 -pkeyopt digest:sha256 -pkeyopt "
            "rsa_padding_mode:pss"
            " -pkeyopt rsa_pss_saltlen:32 -pkeyopt rsa_mgf1_md:sha256 -out pss.sig"
            " && openssl pkeyutl -sign -inkey ec.key -in data.sha256 -out ecdsa.sig"
            " && for n in rsa ec other; do openssl x509 -in $n.pem -outform DER -out $n.der; done");
    }
    // Both tests share one set, so the slow RSA key generation runs once per process.
    static const SKeys& Get() {
        static SKeys keys;
        return keys;
    }
    std::string Path(const std::string& name) const { return m_folder.File(name); }
    std::string Read(const std::string& name) const { return pdfa_test::ReadFile(Path(name)); }
    SIG::CCertificatePtr Certificate(const std::string& name) const {
        const std::string der = Read(name + ".der");
        return SIG::CCertificatePtr(new SIG::CEmbeddedCertificate(der.data(), der.size()));
    }
};

// Builds the sequence of OID and parameters. A null pParams leaves the field out, as for ECDSA,
// which is not the same as the explicit NULL that the RSA cases pass as a CNullValue.
SIG::CDataValuePtr AlgorithmIdentifier(const char* oid, SIG::CDataValue* pParams) {
    SIG::CDataValuePtr p(new SIG::CSequence());
    p->Add(new SIG::CObjectIdentifier(oid));
    if (pParams != nullptr)
        p->Add(pParams);
    return p;
}

// RSASSA-PSS-params with SHA-256, MGF1 over SHA-256 and the salt length.
SIG::CDataValuePtr PssParameters(int salt) {
    // Used twice: as the message hash and as the parameter of MGF1.
    SIG::CDataValuePtr pHash = AlgorithmIdentifier(SIG::g_szOID_OIWSEC_sha256, nullptr);
    SIG::CDataValuePtr pMgf = AlgorithmIdentifier("1.2.840.113549.1.1.8", pHash.Get());
    SIG::CDataValuePtr pParams(new SIG::CSequence());
    // Context tags 0, 1 and 2 mark hash, mask function and salt length. The trailer field with tag
    // 3 is left out, which means its default. The salt must match the 32 bytes used when pss.sig
    // was made.
    SIG::CDataValuePtr t0(new SIG::CStructValue(0x80, 0)), t1(new SIG::CStructValue(0x80, 1)),
        t2(new SIG::CStructValue(0x80, 2));
    t0->Add(pHash.Get());
    t1->Add(pMgf.Get());
    t2->Add(new SIG::CIntegerValue(salt));
    pParams->Add(t0.Get());
    pParams->Add(t1.Get());
    pParams->Add(t2.Get());
    return AlgorithmIdentifier("1.2.840.113549.1.1.10", pParams.Get());
}

} // namespace

TEST(RemoteServiceVerify, PkcsPssAndEcdsaValues) {
    const SKeys& keys = SKeys::Get();
    ASSERT_TRUE(keys.m_bReady);
    // Hashing and verifying happen locally, so the test does not ask whether this session is
    // valid.
    BSE::CObjectPtr<SIGSVR::CSession> pSession(SIGSVR::CreateSession("http://127.0.0.1:1/", nullptr));
    const std::string data = keys.Read("data.txt");
    // Expected is 0 for a good signature. A mismatch gives 4 for PKCS#1 and ECDSA but 2 for PSS,
    // and an unknown algorithm gives -2, so callers can tell a wrong signature from one that could
    // not be checked.
    struct SCase {
        const char* name;
        SIG::CDataValuePtr algorithm;
        const char* signature;
        const char* certificate;
        bool tamper;
        int expected;
    } cases[] = {
        {"PKCS#1", AlgorithmIdentifier("1.2.840.113549.1.1.1", new SIG::CNullValue()), "pkcs1.sig", "rsa",
         false, 0},
        {"PKCS#1 other data", AlgorithmIdentifier("1.2.840.113549.1.1.1", new SIG::CNullValue()), "pkcs1.sig",
         "rsa", true, 4},
        {"PKCS#1 other key", AlgorithmIdentifier("1.2.840.113549.1.1.1", new SIG::CNullValue()), "pkcs1.sig",
         "other", false, 4},
        {"PSS", PssParameters(32), "pss.sig", "rsa", false, 0},
        {"PSS other data", PssParameters(32), "pss.sig", "rsa", true, 2},
        {"ECDSA", AlgorithmIdentifier("1.2.840.10045.4.3.2", nullptr), "ecdsa.sig", "ec", false, 0},
        {"ECDSA other data", AlgorithmIdentifier("1.2.840.10045.4.3.2", nullptr), "ecdsa.sig", "ec", true, 4},
        {"unknown algorithm", AlgorithmIdentifier("1.2.3.4", nullptr), "pkcs1.sig", "rsa", false, -2},
    };
    for (const SCase& c : cases) {
        SIG::CHashPtr pHash(pSession->CreateHash(SIG::g_szOID_OIWSEC_sha256));
        ASSERT_TRUE(pHash);
        pHash->Update(data.data(), data.size());
        // One more byte changes the digest while the signature stays as it was: 13 bytes are
        // hashed where 12 were signed.
        if (c.tamper)
            pHash->Update("!", 1);
        const std::string signature = keys.Read(c.signature);
        SIG::CDataValuePtr pValue(new SIG::COctetStringValue(signature.data(), signature.size()));
        EXPECT_EQ(pSession->VerifyHash(keys.Certificate(c.certificate).Get(), c.algorithm.Get(), pValue.Get(),
                                       pHash.Get()),
                  c.expected)
            << c.name;
    }
    // An OID that is not supported and a null OID both give a null pointer, so the result must be
    // checked before use.
    EXPECT_EQ(pSession->CreateHash("1.3.36.3.2.1"), nullptr);
    EXPECT_EQ(pSession->CreateHash(nullptr), nullptr);
}

TEST(RemoteServiceCertificateCache, FolderFilesAndOneLoad) {
    const SKeys& keys = SKeys::Get();
    ASSERT_TRUE(keys.m_bReady);
    const std::string folder = svctest::g_testHome + "/.corvane/Caches/Certificates";
    std::error_code ec;
    // Starts without the folder, whatever earlier tests have cached there; the error code covers
    // the case that it does not exist.
    std::filesystem::remove_all(folder, ec);
    const char* szTrace = std::getenv("PDF_TRACE_OUTPUT");
    // Copied into a string because the pointer from getenv may no longer be valid once the
    // environment changes.
    const std::string previousTrace = szTrace != nullptr ? szTrace : "";
    std::string traced;
    {
        pdfa_test::CTraceCapture capture;
        BSE::CObjectPtr<SIGSVR::CCertificateCache> pCache(new SIGSVR::CCertificateCache());
        EXPECT_EQ(pCache->GetFolder(), folder);
        // A missing folder: nothing found, nothing made.
        EXPECT_FALSE(pCache->FindCertificate(nullptr, reinterpret_cast<const unsigned short*>(u"Local RSA"),
                                             nullptr, nullptr));
        // A missing folder counts as loaded, and looking for a certificate does not create it.
        // Only AddCertificate below does.
        EXPECT_TRUE(pCache->IsLoaded());
        EXPECT_FALSE(std::filesystem::exists(folder));

        SIG::CCertificatePtr pRsa = keys.Certificate("rsa");
        pCache->AddCertificate(pRsa.Get(), true);
        SIG::CDataValuePtr pPrint = pRsa->GetFingerprint();
        std::string name;
        // Builds the expected file name, two lowercase hex digits for each byte: 0x0a becomes 0a.
        // The buffer holds the two digits and the terminator.
        for (std::uint64_t i = 0; i < pPrint->GetSize(); ++i) {
            char b[3];
            std::snprintf(b, sizeof b, "%02x", pPrint->GetData()[i]);
            name += b;
        }
        const std::string file = folder + "/" + name + ".cer";
        ASSERT_TRUE(std::filesystem::exists(file));
        // cmp prints nothing when the files are equal, so the output is exactly the echoed word.
        EXPECT_EQ(svctest::Sh("cmp " + tooltest::Quoted(file) + " " + tooltest::Quoted(keys.Path("rsa.der")) +
                              " && echo same"),
                  "same\n");
        EXPECT_TRUE(pCache->FindCertificate(pPrint->GetData(), nullptr, nullptr, nullptr));

        // Another object reads the folder once: a text file is skipped, a later file not seen.
        pdfa_test::WriteFile(folder + "/notes.txt", "not a certificate");
    // A file above the bound is not read, however it begins.
    pdfa_test::WriteFile(folder + "/large.cer",
                         keys.Read("ec.der") + std::string(static_cast<std::size_t>(SIGSVR::kMaxCertificateCacheFileBytes), 'x'));
        // large.cer begins with the valid EC certificate but exceeds the bound by that
        // certificate's length. If it were read in spite of its size, the EC lookup below would
        // succeed.
        BSE::CObjectPtr<SIGSVR::CCertificateCache> pSecond(new SIGSVR::CCertificateCache());
        EXPECT_TRUE(pSecond->FindCertificate(pPrint->GetData(), nullptr, nullptr, nullptr));
        // Copied after pSecond has loaded the folder, so pSecond misses it and the new pThird
        // finds it. The .bin ending shows that files are not chosen by extension.
        std::filesystem::copy_file(keys.Path("ec.der"), folder + "/late.bin");
        SIG::CCertificatePtr pEc = keys.Certificate("ec");
        EXPECT_FALSE(pSecond->FindCertificate(pEc->GetFingerprint()->GetData(), nullptr, nullptr, nullptr));
        BSE::CObjectPtr<SIGSVR::CCertificateCache> pThird(new SIGSVR::CCertificateCache());
        EXPECT_TRUE(pThird->FindCertificate(pEc->GetFingerprint()->GetData(), nullptr, nullptr, nullptr));
        // Taken while the capture is still alive; the text is checked after the block.
        traced = capture.Text();
    }
    // The program's own trace goes on where it went.
    if (!previousTrace.empty()) {
        ::setenv("PDF_TRACE_OUTPUT", previousTrace.c_str(), 1);
        // The tracer has to be reconfigured to take up the restored variable.
        BSE::CTracer::Reconfigure();
    }
    // A skipped file is reported by its full path, both for content that is no certificate and for
    // one that is too large.
    EXPECT_NE(traced.find("Invalid cache file: " + folder + "/notes.txt"), std::string::npos) << traced;
    EXPECT_NE(traced.find("Invalid cache file: " + folder + "/large.cer"), std::string::npos) << traced;
}
