/*
 * Every handler function reads its answers from g_config and writes what it saw into the same
 * object, so a test fills Config(), runs the signer and then reads Config() back. Signing reads
 * the whole data source, makes a CMS value with the identity from IdentityFolder() and passes it
 * on in a heap buffer that FreeBuffer releases. The function table reaches the signer through the
 * global test environment at program start, or through CDoubleInUse for the length of a scope.
 * ResetDouble() clears answers and records together, so it has to come before a test sets its own
 * values.
 */
#include "cmsdouble.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "base/error.h"
#include "converter/signer/sighandler.h"
#include "startup/startup.h"

namespace sigtest {

namespace {

SDoubleConfig g_config;

// Cuts the text at 255 units and always terminates it. With code 0 and an empty text it clears
// what an earlier call left in the session.
void SetMessage(TPdfSignatureSession* pSession, const std::u16string& text, int nCode) {
    if (pSession == nullptr)
        return;
    size_t i = 0;
    for (; i < text.size() && i < 255; ++i)
        pSession->szMessage[i] = text[i];
    pSession->szMessage[i] = 0;
    pSession->nErrorCode = nCode;
}

// Counts the call before anything can fail, so nSessions includes the sessions that were refused
// or ended in an exception.
int CreateSession(TPdfSignatureSession* p) {
    ++g_config.nSessions;
    // The error object is thrown as a pointer of type BSE::IError*. The int thrown for 2 does not
    // match a handler for that type and takes the other path of the caller.
    if (g_config.nThrow == 1)
        throw static_cast<BSE::IError*>(new BSE::CError(0x85410001));
    if (g_config.nThrow == 2)
        throw 42;
    if (p->pProperties != nullptr) {
        TPdfSessionProperties* t = p->pProperties;
        for (int pos = t->pfFirst(t->pContext); pos != t->pfEnd(t->pContext); pos = t->pfNext(t->pContext, pos)) {
            const unsigned short* szName = t->pfName(t->pContext, pos);
            if (szName == nullptr)
                break;
            std::u16string name(reinterpret_cast<const char16_t*>(szName));
            std::string value;
            // Type 0 is read as zero-terminated UTF-16 and narrowed to one char per unit, so a
            // unit 0x20AC would be kept as 0xAC. Other types are read as raw bytes.
            if (t->pfType(t->pContext, szName) == 0) {
                const unsigned short* s = t->pfString(t->pContext, szName);
                for (; s != nullptr && *s != 0; ++s)
                    value += static_cast<char>(*s);
            } else {
                // The first call, without a buffer, yields the length; the second fills the string
                // resized to it.
                const int64_t n = t->pfBytes(t->pContext, szName, nullptr, 0);
                value.resize(static_cast<size_t>(n));
                t->pfBytes(t->pContext, szName, reinterpret_cast<unsigned char*>(&value[0]), n);
            }
            // Appends, so the properties of several sessions add up until ResetDouble().
            g_config.properties.emplace_back(name, value);
        }
    }
    // Comes after the properties are recorded, so a test can see what a refused session was given.
    // The session pointer is not set on this path.
    if (g_config.nSessionError != 0) {
        SetMessage(p, g_config.sessionMessage, g_config.nSessionError);
        return g_config.nSessionError;
    }
    // TestSession only asks whether the pointer is set. It refers to a global, so DestroySession
    // has nothing to free.
    p->pSession = &g_config;
    return 0;
}

// A configured error leaves the session pointer as it was, so TestSession goes on answering 0 for
// an open session.
int DestroySession(TPdfSignatureSession* p) {
    if (g_config.nDestroyError != 0)
        return g_config.nDestroyError;
    p->pSession = nullptr;
    return 0;
}

int TestSession(TPdfSignatureSession* p) { return p->pSession != nullptr ? 0 : 3; }

void AddAll(int (*pfAdd)(void*, const unsigned char*, int64_t), void* pContext, const std::vector<std::string>& items) {
    if (pfAdd == nullptr)
        return;
    for (const std::string& s : items)
        pfAdd(pContext, reinterpret_cast<const unsigned char*>(s.data()), static_cast<int64_t>(s.size()));
}

int64_t GetSignatureSize(TPdfSignatureRequest* r, TPdfDocumentSecurityStore* pStore) {
    ++g_config.nSizeCalls;
    // The caller states the size of its own request structure here; on a mismatch no other field
    // of the request but the session pointer is used.
    if (r->nSize != sizeof(TPdfSignatureRequest)) {
        SetMessage(r->pSession, u"Version mismatch.", -1);
        return 0;
    }
    g_config.bSizeStoreGiven = pStore != nullptr;
    g_config.nDocumentTimeStamp = r->nDocumentTimeStamp;
    // Static, because the request keeps pointing to these texts after the return.
    static const char kFilter[] = "Adobe.PPKLite";
    static const char kDetached[] = "adbe.pkcs7.detached";
    static const char kTimeStamp[] = "ETSI.RFC3161";
    r->szFilter = kFilter;
    // A CAdES sub-filter chosen by the caller stays. Anything else, null included, becomes the
    // time-stamp or the plain detached one.
    if (r->szSubFilter == nullptr || std::strcmp(r->szSubFilter, "ETSI.CAdES.detached") != 0)
        r->szSubFilter = r->nDocumentTimeStamp != 0 ? kTimeStamp : kDetached;
    if (pStore != nullptr) {
        AddAll(pStore->pfCertAdd, pStore->pContext, g_config.certs);
        AddAll(pStore->pfOCSPAdd, pStore->pContext, g_config.ocsps);
        AddAll(pStore->pfCRLAdd, pStore->pContext, g_config.crls);
    }
    // The size is returned even with a configured error, which shows only in the session's code
    // and message.
    if (g_config.nSizeError != 0)
        SetMessage(r->pSession, u"The time-stamp server does not answer.", g_config.nSizeError);
    return g_config.nSize;
}

// Returns the DER bytes, or an empty string when the key, the certificate or the CMS could not be
// made. The releases at the end run on every path, since OpenSSL's free functions accept null.
std::string Sign(const std::string& data) {
    const std::string& folder = IdentityFolder();
    std::string out;
    BIO* pKeyBio = BIO_new_file((folder + "/key.pem").c_str(), "r");
    BIO* pCertBio = BIO_new_file((folder + "/cert.pem").c_str(), "r");
    EVP_PKEY* pKey = pKeyBio != nullptr ? PEM_read_bio_PrivateKey(pKeyBio, nullptr, nullptr, nullptr) : nullptr;
    X509* pCert = pCertBio != nullptr ? PEM_read_bio_X509(pCertBio, nullptr, nullptr, nullptr) : nullptr;
    BIO* pData = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
    // CMS_BINARY keeps OpenSSL from converting line ends, which would change the digest of a PDF.
    // CMS_DETACHED leaves the content out of the value.
    CMS_ContentInfo* pCms = pKey != nullptr && pCert != nullptr
                                ? CMS_sign(pCert, pKey, nullptr, pData, CMS_DETACHED | CMS_BINARY)
                                : nullptr;
    if (pCms != nullptr) {
        unsigned char* pDer = nullptr;
        const int n = i2d_CMS_ContentInfo(pCms, &pDer);
        if (n > 0)
            out.assign(reinterpret_cast<char*>(pDer), static_cast<size_t>(n));
        OPENSSL_free(pDer);
        CMS_ContentInfo_free(pCms);
    }
    BIO_free(pData);
    X509_free(pCert);
    EVP_PKEY_free(pKey);
    BIO_free(pCertBio);
    BIO_free(pKeyBio);
    return out;
}

int CreateSignature(TPdfSignatureRequest* r, TPdfSignatureDataSource* pSource, TPdfDocumentSecurityStore*) {
    ++g_config.nSignCalls;
    if (g_config.nThrow == 3)
        throw static_cast<BSE::IError*>(new BSE::CError(0x85410001));
    if (g_config.nThrow == 4)
        throw std::string("not an error object");
    g_config.bTimeStampUrlAtSign = r->szTimeStampURL != nullptr;
    std::string data(static_cast<size_t>(pSource->pfGetLength(pSource->pContext)), '\0');
    size_t nDone = 0;
    // Asks for at most 1000 bytes at a time: 2500 bytes take 1000, 1000 and 500, so the source has
    // to keep its position between calls. A result of 0 or less ends the loop, and the resize
    // below drops the unread rest.
    for (int64_t n; nDone < data.size() &&
                    (n = pSource->pfRead(pSource->pContext, reinterpret_cast<unsigned char*>(&data[nDone]),
                                         std::min<int64_t>(1000, static_cast<int64_t>(data.size() - nDone)))) > 0;)
        nDone += static_cast<size_t>(n);
    data.resize(nDone);
    g_config.signedBytes = data;
    std::string value = Sign(data);
    if (value.empty()) {
        SetMessage(r->pSession, u"CMS signing failed.", 6);
        return 6;
    }
    // One byte more than GetSignatureSize announced, 8193 with the default of 8192.
    if (g_config.bOversize)
        value.resize(static_cast<size_t>(g_config.nSize) + 1, '\x01');
    // Allocated with malloc to match the free in FreeBuffer. The request owns the buffer before
    // the configured error is looked at, so a failed call can leave one to release too.
    auto* pBuffer = static_cast<unsigned char*>(std::malloc(value.size()));
    std::memcpy(pBuffer, value.data(), value.size());
    r->pData = pBuffer;
    r->nDataLength = value.size();
    if (g_config.nSignError != 0) {
        SetMessage(r->pSession, u"The OCSP server does not answer.", g_config.nSignError);
        return g_config.nSignError;
    }
    return 0;
}

std::string DateText(const unsigned short* sz) {
    std::string text;
    for (size_t i = 0; i < 20 && sz[i] != 0; ++i)
        text += static_cast<char>(sz[i]);
    return text;
}

// Writes up to 19 units and the terminator, so the target needs room for 20. A full date such as
// D:20250102030405Z takes 17.
void SetDateText(unsigned short* sz, const std::string& text) {
    size_t i = 0;
    for (; i < text.size() && i < 19; ++i)
        sz[i] = static_cast<unsigned char>(text[i]);
    sz[i] = 0;
}

// Spelled out by unit because a u"" literal is char16_t and does not convert to const unsigned
// short*.
const unsigned short kValidatedName[] = {'V', 'a', 'l', 'i', 'd', ' ', 'S', 'i', 'g', 'n', 'e', 'r', 0};

int Validate(TPdfSignatureRequest* r, TPdfSignatureDataSource* pSource, TPdfDocumentSecurityStore*) {
    ++g_config.nValidateCalls;
    // Must be read before SetDateText below overwrites the same field with the answer.
    g_config.validatedDate = DateText(r->szDate);
    g_config.nValidateTimeStamp = r->nDocumentTimeStamp;
    std::string data(static_cast<size_t>(std::max<int64_t>(0, pSource->pfGetLength(pSource->pContext))), '\0');
    size_t nDone = 0;
    for (int64_t n; nDone < data.size() &&
                    (n = pSource->pfRead(pSource->pContext, reinterpret_cast<unsigned char*>(&data[nDone]),
                                         static_cast<int64_t>(data.size() - nDone))) > 0;)
        nDone += static_cast<size_t>(n);
    data.resize(nDone);
    g_config.validatedBytes = data;
    // Name, date and fingerprint are filled in whatever the configured result is, so a test finds
    // them after a failed validation as well.
    r->szName = kValidatedName;
    SetDateText(r->szDate, "D:20250102030405Z");
    r->signerFingerprint[0] = 0xAB;
    SetMessage(r->pSession, g_config.validateMessage, g_config.nValidateResult);
    return g_config.nValidateResult;
}

// Compares the complete signature value; with duplicate entries the first one wins. Without a
// match it returns 1 and leaves the date untouched.
int GetPOEDate(TPdfSignatureRequest* r) {
    const std::string value(reinterpret_cast<const char*>(r->pData), static_cast<size_t>(r->nDataLength));
    for (const auto& entry : g_config.poeDates)
        if (entry.first == value) {
            SetDateText(r->szDate, entry.second);
            return 0;
        }
    return 1;
}

int AddValidationInformation(TPdfSignatureRequest* r, TPdfDocumentSecurityStore*) {
    // One entry per call, in call order, holding the date the caller put into the request.
    g_config.addValidationDates.push_back(DateText(r->szDate));
    SetMessage(r->pSession, g_config.validateMessage, g_config.nAddValidationResult);
    return g_config.nAddValidationResult;
}
void FreeBuffer(TPdfSignatureRequest* r) {
    std::free(r->pData);
    r->pData = nullptr;
    r->nDataLength = 0;
}
void Terminate() {}

// Initialised by position, so the order has to follow the members of TSignaturePluginFunctions.
const TSignaturePluginFunctions kDouble = {&CreateSession, &DestroySession,           &TestSession, &GetSignatureSize,
                                           &CreateSignature, &Validate,               &GetPOEDate,  &AddValidationInformation,
                                           &FreeBuffer,    &Terminate};

// The test program starts like the program, then puts the double in place of the handler,
// before any signer of the test program is constructed.
class CDoubleEnvironment : public ::testing::Environment {
public:
    // GoogleTest calls this when the tests start to run, not when the environment is registered
    // during static initialisation.
    void SetUp() override {
        PDF::InstallServices();
        PDF::SetSignatureHandler(&kDouble);
    }
};

::testing::Environment* const g_pDoubleEnvironment = ::testing::AddGlobalTestEnvironment(new CDoubleEnvironment);

} // namespace

SDoubleConfig& Config() { return g_config; }

struct CDoubleInUse::SSaved {
    TSignaturePluginFunctions functions;
};

CDoubleInUse::CDoubleInUse() : m_pSaved(new SSaved) {
    // Filled before it is copied, so the destructor puts back the filled table.
    PDF::FillSignaturePluginFunctions();
    m_pSaved->functions = SignaturePluginFunctions;
    SignaturePluginFunctions = kDouble;
}

CDoubleInUse::~CDoubleInUse() {
    SignaturePluginFunctions = m_pSaved->functions;
    delete m_pSaved;
}

// Assigns into the same object, so references from Config() and session pointers to it stay valid.
void ResetDouble() { g_config = SDoubleConfig(); }

const std::string& IdentityFolder() {
    // Made once per process: a failed openssl run is not repeated, and the empty name stays. The
    // process id keeps test programs running side by side apart.
    static const std::string folder = [] {
        std::string dir = (std::filesystem::temp_directory_path() / ("sigtest-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(dir);
        // With -nodes the key is stored without a passphrase, so Sign can read it without a
        // callback.
        const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Test Signer' -keyout '" +
                                    dir + "/key.pem' -out '" + dir + "/cert.pem' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0 ? dir : std::string();
    }();
    return folder;
}

} // namespace sigtest
