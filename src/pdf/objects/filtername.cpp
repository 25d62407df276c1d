// Names of the stream filters.
#include "pdf/objects/filtername.h"

#include <cstring>

namespace PDF {

bool IsAbbreviatedFilterName(const char* szName) {
    static const char* const s_abbreviations[] = {"AHx", "A85", "RL", "LZW", "Fl", "CCF", "DCT"};
    if (szName == nullptr)
        return false;
    // Whole names are compared, case included: "Fl" matches, "fl" and "FlateDecode" do not.
    for (const char* szAbbreviation : s_abbreviations)
        if (std::strcmp(szName, szAbbreviation) == 0)
            return true;
    return false;
}

const char* FullFilterName(const char* szName) {
    // The same abbreviations stand in the list of IsAbbreviatedFilterName, so a new one has to go
    // into both.
    static const char* const s_names[][2] = {{"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"},
                                             {"RL", "RunLengthDecode"}, {"LZW", "LZWDecode"},
                                             {"Fl", "FlateDecode"},     {"CCF", "CCITTFaxDecode"},
                                             {"DCT", "DCTDecode"}};
    if (szName == nullptr)
        return nullptr;
    for (const auto& names : s_names)
        if (std::strcmp(szName, names[0]) == 0)
            return names[1];
    // The caller's own pointer comes back here and lives no longer than the argument, while a
    // table hit gives a static string.
    return szName;
}

} // namespace PDF
