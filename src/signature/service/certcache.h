// A certificate store that keeps every certificate it is given with the persist flag as a
// file "<40 hex SHA-1>.cer" (the DER only) in the user's folder ".corvane/Caches/Certificates"
// and reads the folder back once, on the first search or persisting add.
#pragma once

#include <cstdint>
#include <string>

#include "signature/certificates/store.h"

namespace SIGSVR {

// Cache files larger than this are skipped as invalid.
constexpr std::int64_t kMaxCertificateCacheFileBytes = std::int64_t(1) << 20;

class CCertificateCache : public SIG::CCertificateStore {
public:
    CCertificateCache();

    SIG::CCertificatePtr FindCertificate(const unsigned char* pFingerprint, const unsigned short* szSubject,
                                         const unsigned short* szIssuer,
                                         const unsigned short* szSerial) override;
    SIG::CCertificatePtr FindIssuer(SIG::CCertificate* pCertificate) override;

    void AddCertificate(SIG::CCertificate* pCertificate, bool bPersist);
    // Reads every file of the folder (once per object).
    void Load();

    const std::string& GetFolder() const { return m_folder; }
    bool IsLoaded() const { return m_bLoaded; }

protected:
    ~CCertificateCache() override = default;

private:
    BSE::CObjectPtr<SIG::CEmbeddedStore> m_pStore;
    std::string m_folder;
    bool m_bLoaded = false;
};

} // namespace SIGSVR
