#include "signature/service/certcache.h"

#include <cstdio>
#include <vector>

#include "base/trace.h"
#include "signature/asn1/encoder.h"
#include "signature/asn1/message.h"
#include "streams/file.h"
#include "streams/filecache.h"
#include "streams/filestream.h"

namespace SIGSVR {

namespace {

const char kComponent[] = "Certificate Cache";

// The folder of the caches named "Certificates", by the file caches' one rule.
std::string CacheFolder() { return BSE::CFileCache<false>("Certificates").GetFolder(); }

bool ReadWhole(const char* szPath, std::vector<unsigned char>& bytes) {
    BSE::CObjectPtr<BSE::CFileStream> pFile(new BSE::CFileStream(szPath, BSE::CFileStream::eRead));
    if (!pFile->IsValid())
        return false;
    const std::int64_t length = pFile->GetLength();
    if (length < 0)
        return false;
    if (length > kMaxCertificateCacheFileBytes) {
        bytes.clear();
        return true; // read as nothing: not a certificate
    }
    bytes.resize(static_cast<std::size_t>(length));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t got = pFile->Read(bytes.data() + done, bytes.size() - done);
        if (got == 0)
            return false;
        done += got;
    }
    return true;
}

} // namespace

CCertificateCache::CCertificateCache()
    : m_pStore(new SIG::CEmbeddedStore(kComponent)), m_folder(CacheFolder()) {}

SIG::CCertificatePtr CCertificateCache::FindCertificate(const unsigned char* pFingerprint,
                                                        const unsigned short* szSubject,
                                                        const unsigned short* szIssuer,
                                                        const unsigned short* szSerial) {
    if (!m_bLoaded)
        Load();
    return m_pStore->FindCertificate(pFingerprint, szSubject, szIssuer, szSerial);
}

SIG::CCertificatePtr CCertificateCache::FindIssuer(SIG::CCertificate* pCertificate) {
    if (!m_bLoaded)
        Load();
    return m_pStore->FindIssuer(pCertificate);
}

void CCertificateCache::Load() {
    m_bLoaded = true;
    if (m_folder.empty())
        return;
    BSE::CFile folder(m_folder.c_str());
    for (BSE::CFileFinder finder(folder, true); finder.HasEntry(); finder.Next()) {
        if (finder.IsDirectory())
            continue;
        const char* szPath = finder.GetFile().GetPath();
        std::vector<unsigned char> bytes;
        if (szPath == nullptr || !ReadWhole(szPath, bytes)) {
            BSE_TRACE("E", kComponent, "Unable to to read cache file: %s", szPath != nullptr ? szPath : "");
            continue;
        }
        SIG::CCertificatePtr pCertificate;
        if (!bytes.empty())
            pCertificate = new SIG::CEmbeddedCertificate(bytes.data(), bytes.size());
        const unsigned short* szSubject = pCertificate ? pCertificate->GetSubjectName() : nullptr;
        if (szSubject == nullptr || *szSubject == 0) {
            BSE_TRACE("E", kComponent, "Invalid cache file: %s", szPath);
            continue;
        }
        m_pStore->AddCertificate(pCertificate.Get());
    }
}

void CCertificateCache::AddCertificate(SIG::CCertificate* pCertificate, bool bPersist) {
    if (pCertificate == nullptr)
        return;
    if (bPersist && !m_folder.empty()) {
        if (!m_bLoaded)
            Load();
        BSE::CFile folder(m_folder.c_str());
        SIG::CDataValuePtr pPrint = pCertificate->GetFingerprint();
        SIG::CDataValuePtr pEncoded = pCertificate->GetEncoded();
        if (!folder.MakeDirectory(true) && !folder.IsDirectory()) {
            BSE_TRACE("E", kComponent, "Unable to to create cache directory: %s", m_folder.c_str());
        } else if (pPrint && pPrint->GetSize() == 20 && pEncoded) {
            std::string name;
            char hex[3];
            for (std::uint64_t i = 0; i < 20; ++i) {
                std::snprintf(hex, sizeof hex, "%02x", pPrint->GetData()[i]);
                name += hex;
            }
            name += ".cer";
            BSE::CFile file(m_folder.c_str());
            file.Append(name.c_str());
            BSE::CObjectPtr<BSE::CFileStream> pOut(
                new BSE::CFileStream(file.GetPath(), BSE::CFileStream::eWrite));
            if (!pOut->IsValid()) {
                BSE_TRACE("E", kComponent, "Unable to to create cache file: %s", file.GetPath());
            } else {
                SIG::CMessage der;
                const bool encoded = SIG::EncodeMessage(der, pEncoded.Get());
                const std::size_t n = static_cast<std::size_t>(der.GetLength());
                const bool written = encoded && pOut->Write(der.GetData(), n) == n && pOut->Close();
                if (!written) {
                    BSE_TRACE("E", kComponent, "Unable to to write to cache file: %s", file.GetPath());
                    pOut = nullptr;
                    file.Remove();
                }
            }
        }
    }
    m_pStore->AddCertificate(pCertificate);
}

} // namespace SIGSVR
