/*
 * Searches a token for objects under its slot lock, chains certificate lookups through stacked
 * stores and turns files or raw bytes into certificates. A finder starts its search in the
 * constructor and ends it in the destructor, so its lifetime is also the span of the lock. The
 * token store loads its list through the session at the first lookup, while a store in front
 * answers from its own list and passes misses on. Reading a file and parsing bytes are separate
 * steps, so bytes from elsewhere use the same parser.
 */
#include "signature/pkcs11/objects.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstring>

#include "base/trace.h"

namespace CrypTokI {

// ---- CObjectFinder ----

CObjectFinder::CObjectFinder(CSession* pSession, CK_ATTRIBUTE* pTemplate, CK_ULONG nCount) : m_lock(pSession) {
    if (pSession == nullptr || pSession->GetHandle() == 0)
        return;
    // The pointer is stored once the search has started, so a null m_pSession later means there is
    // nothing to query and nothing to finish.
    if (TraceCall("C_FindObjectsInit()",
                  pSession->GetFunctionList()->C_FindObjectsInit(pSession->GetHandle(), pTemplate, nCount)) == CKR_OK)
        m_pSession = pSession;
}

CObjectFinder::~CObjectFinder() {
    // The body runs before m_lock is destroyed, so the search ends while the slot is still locked.
    // PKCS#11 allows one active search per session; one left open would make the next
    // C_FindObjectsInit fail.
    if (m_pSession != nullptr)
        TraceCall("C_FindObjectsFinal()", m_pSession->GetFunctionList()->C_FindObjectsFinal(m_pSession->GetHandle()));
}

bool CObjectFinder::FindObjects(CK_OBJECT_HANDLE* pHandles, CK_ULONG nMax, CK_ULONG* pnFound) {
    *pnFound = 0;
    if (m_pSession == nullptr)
        return false;
    const CK_RV rv = TraceCall("C_FindObjects()", m_pSession->GetFunctionList()->C_FindObjects(
                                                      m_pSession->GetHandle(), pHandles, nMax, pnFound));
    // A count above nMax would send the caller past the end of its array, so it becomes 0 although
    // the call still returns true. Loops must test both the result and the count.
    if (rv != CKR_OK || *pnFound > nMax)
        *pnFound = 0;
    return rv == CKR_OK;
}

bool CObjectFinder::GetAttributeValue(CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE* pTemplate, CK_ULONG nCount) {
    if (m_pSession == nullptr)
        return false;
    return TraceCall("C_GetAttributeValue()", m_pSession->GetFunctionList()->C_GetAttributeValue(
                                                  m_pSession->GetHandle(), hObject, pTemplate, nCount)) == CKR_OK;
}

// ---- certificates and keys ----

CCertificate::CCertificate(const void* pData, std::uint64_t nSize, const void* pID, std::size_t nIDLength)
    : SIG::CEmbeddedCertificate(pData, nSize) {
    if (pID != nullptr && nIDLength > 0)
        m_id.assign(static_cast<const unsigned char*>(pID), static_cast<const unsigned char*>(pID) + nIDLength);
}

SIG::CDataValuePtr CKey::GetAlgorithm() {
    if (!m_pCertificate)
        return nullptr;
    SIG::CDataValuePtr pInfo = m_pCertificate->GetSubjectPublicKeyInfo();
    if (!pInfo || pInfo->GetCount() < 1)
        return nullptr;
    // SubjectPublicKeyInfo is a sequence of the algorithm identifier and the key bits, so element
    // 0 is the algorithm.
    return SIG::CDataValuePtr(pInfo->GetAt(0));
}

std::string SubjectText(SIG::CCertificate* pCertificate) {
    const unsigned short* szName = pCertificate != nullptr ? pCertificate->GetSubjectName() : nullptr;
    if (szName == nullptr)
        return "unknown";
    return BSE::CBasicString<char>(szName).GetData();
}

// ---- stores ----

void CCertificateStore::Fill() {
    if (m_bFilled || m_pSession == nullptr)
        return;
    // Set before the read, so a failed or empty read is not repeated by later lookups.
    m_bFilled = true;
    std::vector<CCertificatePtr> certificates;
    m_pSession->GetCertificates(certificates);
    for (const CCertificatePtr& p : certificates)
        AddCertificate(p.Get());
}

SIG::CCertificatePtr CCertificateStore::FindCertificate(const unsigned char* pFingerprint,
                                                        const unsigned short* szSubject,
                                                        const unsigned short* szIssuer,
                                                        const unsigned short* szSerial) {
    // Without an open session the token cannot be read, so the lookup is limited to certificates
    // already in the list.
    if (m_pSession == nullptr || m_pSession->GetHandle() == 0) {
        if (GetCount() == 0)
            return nullptr;
    } else {
        Fill();
    }
    return SIG::CEmbeddedStore::FindCertificate(pFingerprint, szSubject, szIssuer, szSerial);
}

SIG::CCertificatePtr CCertificateStore::FindIssuer(SIG::CCertificate* pCertificate) {
    if (m_pSession == nullptr || m_pSession->GetHandle() == 0) {
        if (GetCount() == 0)
            return nullptr;
    } else {
        Fill();
    }
    return SIG::CEmbeddedStore::FindIssuer(pCertificate);
}

SIG::CCertificatePtr CExternalStore::FindCertificate(const unsigned char* pFingerprint,
                                                     const unsigned short* szSubject, const unsigned short* szIssuer,
                                                     const unsigned short* szSerial) {
    // The own list wins over the store behind, and a hit here spares the token read that a lookup
    // further back may start.
    if (SIG::CCertificatePtr p = SIG::CEmbeddedStore::FindCertificate(pFingerprint, szSubject, szIssuer, szSerial))
        return p;
    return m_pBehind->FindCertificate(pFingerprint, szSubject, szIssuer, szSerial);
}

SIG::CCertificatePtr CExternalStore::FindIssuer(SIG::CCertificate* pCertificate) {
    if (SIG::CCertificatePtr p = SIG::CEmbeddedStore::FindIssuer(pCertificate))
        return p;
    return m_pBehind->FindIssuer(pCertificate);
}

// ---- certificate bytes ----

void ParseCertificates(const unsigned char* pData, std::size_t nSize, std::vector<CCertificatePtr>& certificates) {
    while (pData != nullptr && nSize > 0) {
        std::size_t nConsumed = 0;
        const unsigned char* p = pData;
        // d2i_X509 moves p past the structure it decoded, so p - pData is its length. pData must
        // stay at the start for that and for the PEM attempt.
        X509* pX509 = d2i_X509(nullptr, &p, static_cast<long>(nSize));
        if (pX509 != nullptr) {
            nConsumed = static_cast<std::size_t>(p - pData);
            certificates.emplace_back(new CCertificate(pData, nConsumed));
            X509_free(pX509);
        } else {
            // BIO_new_mem_buf takes an int length and reads a negative one as a request to use
            // strlen, hence the cap.
            BIO* pBio = BIO_new_mem_buf(pData, static_cast<int>(nSize > 0x7FFFFFFF ? 0x7FFFFFFF : nSize));
            if (pBio == nullptr)
                return;
            pX509 = PEM_read_bio_X509(pBio, nullptr, nullptr, nullptr);
            if (pX509 == nullptr) {
                BIO_free(pBio);
                return;
            }
            // Must be read before BIO_free. Bytes the BIO has not handed out belong to the next
            // round: with 5000 bytes left and 3200 pending, 1800 were consumed.
            const std::size_t nPending = BIO_ctrl_pending(pBio);
            BIO_free(pBio);
            unsigned char* pDer = nullptr;
            const int nDer = i2d_X509(pX509, &pDer);
            X509_free(pX509);
            if (nDer <= 0)
                return;
            certificates.emplace_back(new CCertificate(pDer, static_cast<std::uint64_t>(nDer)));
            OPENSSL_free(pDer);
            nConsumed = nSize - nPending;
        }
        // Zero progress would loop forever, and the second test ends the run before the
        // subtraction could wrap.
        if (nConsumed == 0 || nConsumed >= nSize)
            return;
        pData += nConsumed;
        nSize -= nConsumed;
    }
}

bool ReadCertificateFile(const char* szPath, std::string& bytes) {
    bytes.clear();
    if (szPath == nullptr)
        return false;
    // Non-blocking open: a FIFO without writer must not hang the open; only regular files are read.
    const int fd = ::open(szPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // Checked on the open descriptor, so type and size belong to the file that is read even if the
    // path is replaced meanwhile.
    bool bOk = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= kMaxCertificateFileSize;
    if (bOk) {
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof(buffer));
            if (n < 0) {
                bOk = false;
                break;
            }
            if (n == 0)
                break;
            // The file can grow after fstat, so the limit is enforced again on the bytes actually
            // read.
            if (bytes.size() + static_cast<std::size_t>(n) > kMaxCertificateFileSize) {
                bOk = false;
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    if (!bOk) {
        BSE_TRACE("E", kComponent, "Certificate file \"%s\" is not a readable file of at most %llu bytes", szPath,
                  static_cast<unsigned long long>(kMaxCertificateFileSize));
        bytes.clear();
    }
    return bOk;
}

} // namespace CrypTokI
