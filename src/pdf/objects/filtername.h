// Names of the stream filters.
#pragma once

namespace PDF {

// True for the inline-image abbreviations "AHx", "A85", "RL", "LZW", "Fl", "CCF" and "DCT"; a
// stream whose filter is named so writes /F and /DP instead of /Filter and /DecodeParms.
bool IsAbbreviatedFilterName(const char* szName);

} // namespace PDF
