// sigtool tsa / ocsp / crl: a time-stamp, an OCSP response or a CRL fetched through the
// revocation clients, written (DER) to stdout only when the client accepts it.
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "command.h"
#include "signature/asn1/encoder.h"
#include "signature/asn1/message.h"
#include "signature/certificates/algorithms.h"
#include "signature/revocation/crl.h"
#include "signature/revocation/ocsp.h"
#include "signature/revocation/tsp.h"
#include "signature/session/cms.h"
#include "signature/session/session.h"

namespace {

// A session without keys that verifies PKCS#1 v1.5 and ECDSA signatures with OpenSSL.
class CVerifySession : public SIG::CSession {
public:
    explicit CVerifySession(SIG::CSessionProperties* pProperties) : SIG::CSession(pProperties) {}
    bool IsValid() const override { return true; }
    // There is no store behind this session: the certificates come from the command line or from
    // the responses.
    SIG::CCertificateStorePtr GetCertificateStore(const char*, bool, SIG::CSessionProperties*) override {
        return nullptr;
    }
    SIG::CHash* CreateHash(const char* szDigestOID) override { return SIG::CreateBSEHash(szDigestOID); }
    SIG::CKeyPtr GetPrivateKey(SIG::CCertificate*) override { return nullptr; }
    // Signing and checking a ready hash are both refused with -1; Verify, which gets the data
    // itself, is the one operation that does work.
    int SignHash(SIG::CHash*, SIG::CKey*, int, SIG::CDataValuePtr&, SIG::CDataValuePtr&) override { return -1; }
    int VerifyHash(SIG::CCertificate*, SIG::CDataValue*, SIG::CDataValue*, SIG::CHash*) override { return -1; }
    bool SupportsSHA256() override { return true; }

    // Returns 0 when the signature matches, -1 when the check cannot start (null argument,
    // unreadable or unknown algorithm, no encoded certificate) and 4 for everything that fails
    // after that. A certificate that OpenSSL cannot parse therefore gives 4, like a wrong
    // signature.
    int Verify(SIG::CCertificate* pCertificate, SIG::CDataValue* pAlgorithm, SIG::CDataValue* pSignatureValue,
               const unsigned char* pData, std::uint64_t nLength) override {
        char szAlgorithm[80];
        if (pCertificate == nullptr || pSignatureValue == nullptr ||
            !SIG::GetAlgorithmOID(pAlgorithm, szAlgorithm, sizeof szAlgorithm))
            return -1;
        // The signature algorithm only selects the digest here, first looked up as RSA and then as
        // ECDSA. Whether RSA or ECDSA is computed follows from the type of the certificate's key.
        const char* szDigest = SIG::GetDigestOfRSASignatureAlgorithm(szAlgorithm);
        if (szDigest == nullptr)
            szDigest = SIG::GetDigestOfECDSASignatureAlgorithm(szAlgorithm);
        // The 1 makes OpenSSL accept only the dotted number form, not a name.
        ASN1_OBJECT* pDigestObject = szDigest != nullptr ? OBJ_txt2obj(szDigest, 1) : nullptr;
        const EVP_MD* pMD = pDigestObject != nullptr ? EVP_get_digestbyobj(pDigestObject) : nullptr;
        // Can be freed at once, and also when null: the EVP_MD found through it does not belong to
        // the object.
        ASN1_OBJECT_free(pDigestObject);
        SIG::CDataValuePtr pEncoded = pCertificate->GetEncoded();
        if (pMD == nullptr || !pEncoded)
            return -1;
        // d2i_X509 advances the pointer it is given, so it gets a local copy. pEncoded has to live
        // until the parse is done.
        const unsigned char* p = pEncoded->GetData();
        X509* x = d2i_X509(nullptr, &p, static_cast<long>(pEncoded->GetSize()));
        // A borrowed key that belongs to x, so x may be freed only after the verification.
        EVP_PKEY* pKey = x != nullptr ? X509_get0_pubkey(x) : nullptr;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        // The chain of conditions stops at the first failure, so no OpenSSL call sees a null key
        // or context. With no padding set, an RSA key is checked with PKCS#1 v1.5, the default.
        const bool ok = pKey != nullptr && ctx != nullptr && EVP_DigestVerifyInit(ctx, nullptr, pMD, nullptr, pKey) == 1 &&
                        EVP_DigestVerify(ctx, pSignatureValue->GetData(), pSignatureValue->GetSize(), pData,
                                         static_cast<std::size_t>(nLength)) == 1;
        // Both free functions accept null, so the failure paths need no cleanup of their own.
        EVP_MD_CTX_free(ctx);
        X509_free(x);
        return ok ? 0 : 4;
    }

protected:
    // Protected, so a session cannot be a local variable or be deleted directly from outside; it
    // is created with new and held by a CSessionPtr.
    ~CVerifySession() override = default;
};

// The pointers refer to argv and are not copies, so the options may not outlive the command.
struct SOptions {
    const char* credentials = nullptr;
    const char* proxy = nullptr;
    bool noCache = false;
    std::vector<const char*> operands;
};

// Options may stand before, between or after the operands. withCredentials selects the set: true
// allows --credentials (tsa), false allows --no-cache (ocsp and crl), and the option of the other
// set makes the parse fail.
bool ParseOptions(int argc, char** argv, bool withCredentials, SOptions& options) {
    for (int i = 0; i < argc; ++i) {
        // An option that needs a value but is the last argument fails the i + 1 test and ends in
        // the '-' branch, so "URL FILE --proxy" is a usage error.
        if (std::strcmp(argv[i], "--proxy") == 0 && i + 1 < argc)
            options.proxy = argv[++i];
        else if (withCredentials && std::strcmp(argv[i], "--credentials") == 0 && i + 1 < argc)
            options.credentials = argv[++i];
        else if (!withCredentials && std::strcmp(argv[i], "--no-cache") == 0)
            options.noCache = true;
        else if (argv[i][0] == '-')
            return false;
        else
            options.operands.push_back(argv[i]);
    }
    // All commands here take exactly two operands, which lets the callers index operands[0] and
    // operands[1] unchecked.
    return options.operands.size() == 2;
}

// The session: the proxy URL (with credentials as user information) as its "Proxy" property.
SIG::CSessionPtr MakeSession(const char* szProxy) {
    BSE::CObjectPtr<SIG::CSessionProperties> pProperties(new SIG::CSessionProperties());
    // Without --proxy the property is not set at all, rather than set to an empty text.
    if (szProxy != nullptr) {
        const std::string proxy(szProxy);
        // Widens each byte to one UTF-16 unit, which suits a URL written in ASCII.
        pProperties->SetText(u"Proxy", std::u16string(proxy.begin(), proxy.end()).c_str());
    }
    return new CVerifySession(pProperties);
}

// The value is encoded in full before the first byte goes out, so a missing value or a failed
// encoding leaves stdout empty.
int WriteValue(SIG::CDataValue* pValue, const char* szWhat) {
    SIG::CMessage message;
    if (pValue == nullptr || !SIG::EncodeMessage(message, pValue)) {
        std::fprintf(stderr, "sigtool: no %s accepted\n", szWhat);
        return 1;
    }
    std::fwrite(message.GetData(), 1, static_cast<std::size_t>(message.GetLength()), stdout);
    // Output is buffered; without the flush a write error would show up only after the exit code
    // was chosen.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// The certificate and its issuer of the two operands.
bool LoadPair(const SOptions& options, SIG::CCertificatePtr& certificate, SIG::CCertificatePtr& issuer) {
    std::vector<SIG::CCertificatePtr> first;
    std::vector<SIG::CCertificatePtr> second;
    if (!sigtool::LoadCertificates(options.operands[0], first) || !sigtool::LoadCertificates(options.operands[1], second))
        return false;
    // LoadCertificates succeeds only with a non-empty vector, so front() exists. Further
    // certificates in either file are ignored.
    certificate = first.front();
    issuer = second.front();
    return true;
}

int RunTsa(int argc, char** argv) {
    SOptions options;
    if (!ParseOptions(argc, argv, true, options)) {
        std::fprintf(stderr, "usage: sigtool tsa [--credentials USER:PASSWORD] [--proxy URL] TSA-URL FILE\n");
        return 2;
    }
    // Operand 0 is the URL and operand 1 the file. The file is opened before the session is made,
    // so an unreadable file ends the command without a request.
    std::ifstream file(options.operands[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "sigtool: cannot open %s\n", options.operands[1]);
        return 1;
    }
    SIG::CHashPtr pHash(SIG::CreateBSEHash(SIG::g_szOID_OIWSEC_sha256));
    char buffer[65536];
    // The last, short read sets the fail state but still delivers bytes, hence the gcount test. A
    // file of 70000 bytes gives 65536, then 4464 with the stream failed, then 0, which ends the
    // loop. An empty file is hashed as no data.
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0)
        pHash->Update(buffer, static_cast<std::size_t>(file.gcount()));
    SIG::CSessionPtr pSession = MakeSession(options.proxy);
    SIG::CTSPCache cache;
    // Two separate logins are passed: options.credentials for the time-stamp server and the
    // session's own for the proxy.
    SIG::CDataValuePtr pResponse = cache.GetTimeStamp(pHash, options.operands[0], options.credentials,
                                                      pSession->GetRequestProxyURL(nullptr),
                                                      pSession->GetRequestProxyCredentials(nullptr));
    return WriteValue(pResponse, "time-stamp");
}

// ocsp and crl: the certificate, its issuer and the session to a fetch; what it gives is written.
template <class TFetch> int RunCertificateFetch(int argc, char** argv, const char* szName, const char* szWhat,
                                                TFetch fetch) {
    SOptions options;
    SIG::CCertificatePtr certificate;
    SIG::CCertificatePtr issuer;
    if (!ParseOptions(argc, argv, false, options)) {
        std::fprintf(stderr, "usage: sigtool %s [--no-cache] [--proxy URL] CERT ISSUER\n", szName);
        return 2;
    }
    if (!LoadPair(options, certificate, issuer))
        return 1;
    SIG::CSessionPtr pSession = MakeSession(options.proxy);
    // The fetch gets plain pointers; the smart pointers of this function keep the session and both
    // certificates alive until the result is written.
    return WriteValue(fetch(options, pSession.Get(), certificate.Get(), issuer.Get()), szWhat);
}

int RunOcsp(int argc, char** argv) {
    return RunCertificateFetch(argc, argv, "ocsp", "OCSP response",
                               [](const SOptions& options, SIG::CSession* pSession, SIG::CCertificate* pCertificate,
                                  SIG::CCertificate* pIssuer) {
                                   // The cache object lives for this one fetch; --no-cache is
                                   // handed to its constructor.
                                   SIG::COCSPCache cache(options.noCache);
                                   return cache.GetResponse(pSession, pCertificate, pIssuer,
                                                            pSession->GetRequestProxyURL(nullptr),
                                                            pSession->GetRequestProxyCredentials(nullptr));
                               });
}

int RunCrl(int argc, char** argv) {
    return RunCertificateFetch(argc, argv, "crl", "CRL",
                               [](const SOptions& options, SIG::CSession* pSession, SIG::CCertificate* pCertificate,
                                  SIG::CCertificate* pIssuer) {
                                   SIG::CCRLCache cache(options.noCache);
                                   // GetCRL takes the session as its third argument, while
                                   // GetResponse of the OCSP cache takes it first.
                                   return cache.GetCRL(pCertificate, pIssuer, pSession,
                                                       pSession->GetRequestProxyURL(nullptr),
                                                       pSession->GetRequestProxyCredentials(nullptr));
                               });
}

const sigtool::SigToolCommand kTsa("tsa", "[--credentials U:P] [--proxy URL] URL FILE   time-stamp response for FILE's SHA-256",
                                   RunTsa);
const sigtool::SigToolCommand kOcsp("ocsp", "[--no-cache] [--proxy URL] CERT ISSUER   validated OCSP response", RunOcsp);
const sigtool::SigToolCommand kCrl("crl", "[--no-cache] [--proxy URL] CERT ISSUER   verified CRL", RunCrl);

} // namespace
