// An OpenType font with CFF outlines: the TrueType font model with the sfnt version
// 'OTTO' and a 'CFF ' table of its own, entered in the table directory. The 'CFF ' and
// 'VORG' tables are carried as raw bytes.
#pragma once

#include "fonts/truetype/table.h"
#include "fonts/truetype/ttf.h"

namespace OTF {

// A table kept as its bytes: encoding and decoding leave them alone.
class COTF_CFF : public TTF::CTable {
public:
    bool Serialize(TTF::CTTF&) override { return false; }
    bool Parse(TTF::CTTF&) override { return false; }
};

class COTF_VORG : public TTF::CTable {
public:
    bool Serialize(TTF::CTTF&) override { return false; }
    bool Parse(TTF::CTTF&) override { return false; }
};

class COTF : public TTF::CTTF {
public:
    static constexpr std::uint32_t kTagCFF = TTF::MakeTag("CFF ");
    static constexpr std::uint32_t kTagVORG = TTF::MakeTag("VORG");

    COTF();
    ~COTF() override;

    // Storage for whoever registers them; only the 'CFF ' table is in the directory.
    TTF::CTable m_table1;
    COTF_CFF m_cff;
    TTF::CTable m_table3;
    TTF::CTable m_table4;
    COTF_VORG m_vorg;
};

} // namespace OTF
