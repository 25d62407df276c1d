// Names of the stream filters.
#include "pdf/objects/filtername.h"

#include <cstring>

namespace PDF {

bool IsAbbreviatedFilterName(const char* szName) {
    static const char* const s_abbreviations[] = {"AHx", "A85", "RL", "LZW", "Fl", "CCF", "DCT"};
    if (szName == nullptr)
        return false;
    for (const char* szAbbreviation : s_abbreviations)
        if (std::strcmp(szName, szAbbreviation) == 0)
            return true;
    return false;
}

} // namespace PDF
