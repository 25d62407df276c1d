#include "fonts/cffconv/otf.h"

namespace OTF {

COTF::COTF() {
    m_nSfntVersion = kVersionOpenType;
    m_nVersionToWrite = kVersionOpenType;
    SetTable(kTagCFF, &m_cff);
}

COTF::~COTF() {
    // The member tables go before the directory that names them: take them out of it.
    for (TTF::CTable* table : {static_cast<TTF::CTable*>(&m_vorg), &m_table4, &m_table3,
                               static_cast<TTF::CTable*>(&m_cff), &m_table1})
        for (int i = 0; i < m_nDirectoryCount; ++i)
            if (m_aDirectory[i].m_pTable == table && !m_aDirectory[i].m_bOwned)
                m_aDirectory[i].m_pTable = nullptr;
}

} // namespace OTF
