#include "colour/spotcolorant.h"

#include "colour/separation.h"

namespace PDF {

CSpotColorantExtractor::CSpotColorantExtractor(BSE::CIObjectMap<char*>* pMap) : m_pMap(pMap) { Reset(); }

void CSpotColorantExtractor::Reset() { m_nPosition = m_pMap ? m_pMap->GetStartPosition() : 0; }

BSE::CObjectPtr<DOC::ISeparationColorSpace> CSpotColorantExtractor::GetNext() {
    BSE::CObjectPtr<DOC::ISeparationColorSpace> pResult;
    if (!m_pMap || m_nPosition == m_pMap->GetEndPosition())
        return pResult;
    BSE::IObject* pValue =
        m_nPosition >= 0 && m_nPosition < m_pMap->GetEndPosition() ? m_pMap->GetValueAt(m_nPosition) : nullptr;
    if (auto* pSpace = dynamic_cast<CSeparationColorSpace*>(pValue))
        pResult = static_cast<DOC::ISeparationColorSpace*>(pSpace);
    m_nPosition = m_pMap->GetNextPosition(m_nPosition);
    return pResult;
}

} // namespace PDF
