// Revocation information collected from a CMS or a document security store: CRLs and OCSP
// responses as decoded. The sessions hand it to the revocation layer, which searches it
// (signature/revocation/revinfo.h).
#pragma once

#include <vector>

#include "base/object.h"
#include "signature/asn1/values.h"

namespace SIG {

class CRevocationInformation : public BSE::CObject {
public:
    CRevocationInformation() = default;
    bool IsValid() const override { return true; }
    void AddCRL(CDataValue* pValue) { m_crls.push_back(CDataValuePtr(pValue)); }
    void AddOCSPResponse(CDataValue* pValue) { m_ocsps.push_back(CDataValuePtr(pValue)); }
    const std::vector<CDataValuePtr>& GetCRLs() const { return m_crls; }
    const std::vector<CDataValuePtr>& GetOCSPResponses() const { return m_ocsps; }

protected:
    ~CRevocationInformation() override = default;

private:
    std::vector<CDataValuePtr> m_crls;
    std::vector<CDataValuePtr> m_ocsps;
};

} // namespace SIG
