#include "colour/spotcolorant.h"

#include "colour/separation.h"

namespace PDF {

CSpotColorantExtractor::CSpotColorantExtractor(BSE::CIObjectMap<char*>* pMap) : m_pMap(pMap) { Reset(); }

void CSpotColorantExtractor::Reset() { m_nPosition = m_pMap ? m_pMap->GetStartPosition() : 0; }

BSE::CObjectPtr<DOC::ISeparationColorSpace> CSpotColorantExtractor::GetNext() {
    BSE::CObjectPtr<DOC::ISeparationColorSpace> pResult;
    // Entries without a Separation space (a colorant that could not be prepared) are passed
    // over: none is the end of the walk alone.
    while (m_pMap && m_nPosition >= 0 && m_nPosition < m_pMap->GetEndPosition() && !pResult) {
        if (auto* pSpace = dynamic_cast<CSeparationColorSpace*>(m_pMap->GetValueAt(m_nPosition)))
            pResult = static_cast<DOC::ISeparationColorSpace*>(pSpace);
        m_nPosition = m_pMap->GetNextPosition(m_nPosition);
    }
    return pResult;
}

} // namespace PDF
