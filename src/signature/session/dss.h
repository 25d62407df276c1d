// The document security store as the signature layer sees it: three arrays of DER items
// (certificates, OCSP responses, CRLs) behind the signer's callbacks, with the certificate
// store and the revocation information built from them on first use.
#pragma once

#include <cstdint>
#include <vector>

#include "base/object.h"
#include "signature/asn1/values.h"
#include "signature/certificates/certificate.h"
#include "signature/certificates/store.h"
#include "signature/session/revocationinformation.h"

namespace SIG {

// The signer's callback table, in the layout of its handler interface.
struct TDSSCallbacks {
    int (*pfCertCount)(void* pContext);
    std::int64_t (*pfCertGet)(void* pContext, int nIndex, unsigned char* pBuffer, std::int64_t nSize);
    int (*pfCertAdd)(void* pContext, const unsigned char* pData, std::int64_t nSize);
    int (*pfOCSPCount)(void* pContext);
    std::int64_t (*pfOCSPGet)(void* pContext, int nIndex, unsigned char* pBuffer, std::int64_t nSize);
    int (*pfOCSPAdd)(void* pContext, const unsigned char* pData, std::int64_t nSize);
    int (*pfCRLCount)(void* pContext);
    std::int64_t (*pfCRLGet)(void* pContext, int nIndex, unsigned char* pBuffer, std::int64_t nSize);
    int (*pfCRLAdd)(void* pContext, const unsigned char* pData, std::int64_t nSize);
    void* pContext;
};

// The largest DSS item read; a larger one is skipped.
constexpr std::int64_t kMaxDSSItemBytes = std::int64_t(64) << 20;

class IDSSArraySource : public virtual BSE::IObject {
public:
    virtual int GetCount() = 0;
    virtual bool GetItem(int nIndex, std::vector<unsigned char>& buffer) = 0;
    virtual bool AddItem(const unsigned char* pData, std::int64_t nSize) = 0;
    virtual bool CanAdd() = 0;

protected:
    virtual ~IDSSArraySource() = default;
};

class CDSSArraySource : public IDSSArraySource, public BSE::CObject {
public:
    using TCount = int (*)(void*);
    using TGet = std::int64_t (*)(void*, int, unsigned char*, std::int64_t);
    using TAdd = int (*)(void*, const unsigned char*, std::int64_t);
    CDSSArraySource(void* pContext, TCount pfCount, TGet pfGet, TAdd pfAdd)
        : m_pContext(pContext), m_pfCount(pfCount), m_pfGet(pfGet), m_pfAdd(pfAdd) {}
    bool IsValid() const override { return true; }
    int GetCount() override;
    bool GetItem(int nIndex, std::vector<unsigned char>& buffer) override;
    bool AddItem(const unsigned char* pData, std::int64_t nSize) override;
    bool CanAdd() override { return m_pfAdd != nullptr; }

protected:
    ~CDSSArraySource() override = default;

private:
    void* m_pContext;
    TCount m_pfCount;
    TGet m_pfGet;
    TAdd m_pfAdd;
};

class CDSS : public BSE::CObject {
public:
    CDSS(IDSSArraySource* pCertificates, IDSSArraySource* pOCSPResponses, IDSSArraySource* pCRLs);
    bool IsValid() const override { return true; }

    BSE::CObjectPtr<CEmbeddedStore> GetStore();
    BSE::CObjectPtr<CRevocationInformation> GetRevocationInformation();
    bool AddCertificate(CCertificate* pCertificate);
    bool AddOCSPResponse(CDataValue* pValue);
    bool AddCRL(CDataValue* pValue);
    // True when certificates, OCSP responses and CRLs can all be added.
    bool CanAddAll() const {
        return m_pCertificates && m_pCertificates->CanAdd() && m_pOCSPResponses && m_pOCSPResponses->CanAdd() &&
               m_pCRLs && m_pCRLs->CanAdd();
    }

protected:
    ~CDSS() override = default;

private:
    BSE::CObjectPtr<IDSSArraySource> m_pCertificates;
    BSE::CObjectPtr<IDSSArraySource> m_pOCSPResponses;
    BSE::CObjectPtr<IDSSArraySource> m_pCRLs;
    BSE::CObjectPtr<CEmbeddedStore> m_pStore;
    BSE::CObjectPtr<CRevocationInformation> m_pRevocationInformation;
};

// A DSS over the signer's callback table.
class CDSSProvider : public CDSS {
public:
    explicit CDSSProvider(const TDSSCallbacks& callbacks);

protected:
    ~CDSSProvider() override = default;
};

} // namespace SIG
