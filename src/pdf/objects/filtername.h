// Names of the stream filters.
#pragma once

namespace PDF {

// True for the inline-image abbreviations "AHx", "A85", "RL", "LZW", "Fl", "CCF" and "DCT"; a
// stream whose filter is named so writes /F and /DP instead of /Filter and /DecodeParms.
bool IsAbbreviatedFilterName(const char* szName);

// The full name of the filter an abbreviation names ("Fl": "FlateDecode"); the name itself for
// any other (null for null).
const char* FullFilterName(const char* szName);

} // namespace PDF
