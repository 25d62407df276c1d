// SIDs of many strings without a search of the String INDEX for each one.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "fonts/cff/cff.h"

namespace CFF {

class CSIDCache {
public:
    explicit CSIDCache(CCFF& cff) : m_cff(cff) {}
    // CCFF::GetSID of the text (0 for null and empty texts).
    std::uint16_t Get(const char* text) {
        if (text == nullptr || *text == 0)
            return 0;
        auto [it, inserted] = m_sids.try_emplace(text, 0);
        if (inserted)
            it->second = m_cff.GetSID(text);
        return it->second;
    }

private:
    CCFF& m_cff;
    std::unordered_map<std::string, std::uint16_t> m_sids;
};

} // namespace CFF
