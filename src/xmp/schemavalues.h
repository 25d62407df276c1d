// The literal grammar of the built-in XMP value types, shared by validation and repair so
// that both read a value the same way: validation says whether a text is valid, repair
// puts a text right into its canonical form, and every text that validation accepts is
// kept (possibly rewritten) by repair, never removed.
//
// White space is the characters 9 to 13 and 32.
//
// Reals: an optional sign, digits, an optional point and digits; at least one digit in all,
// so ".5" and "5." are valid (repaired to "0.5" and "5") while "", ".", "+" and "-" are
// invalid for validation and repair alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/string.h"

namespace XMP {

// The outcome of checking or repairing one literal.
enum EValueCheck {
    eValueValid = 0,     // valid (validation) / kept unchanged (repair)
    eValueInvalid,       // not of the type
    eValueNonConforming, // valid only under lenient rules (validation, strict option)
    eValueReplaced,      // repair: the canonical text differs from the value
    eValueRemoved,       // repair: removed whatever the options (a malformed language tag)
};

// Validation of a value by built-in index (eValueValid, eValueInvalid or
// eValueNonConforming). bStrict: white space around numbers is non-conforming, and URIs,
// URLs, rationals and points are checked.
EValueCheck CheckBuiltinValue(int32_t iBuiltin, const unsigned short* szValue, bool bStrict);

// Repair of a value by built-in index: eValueValid (kept), eValueReplaced (canonical text
// in *pCanonical), eValueInvalid or eValueRemoved. bUuidToUrn turns a bare UUID given for
// a URI into a "urn:uuid:" URI.
EValueCheck RepairBuiltinValue(int32_t iBuiltin, const unsigned short* szValue, bool bUuidToUrn,
                               BSE::CBasicString<unsigned short>* pCanonical);

// Whether a text is a language identifier: empty (an unknown language), or a language tag of
// 1 to 8 ASCII letters and groups of a hyphen and 1 to 8 ASCII letters or digits whose primary
// subtag is a language code of 2 to 8 letters or the prefix "i" or "x" with a subtag, and whose
// second subtag after a language code, when two characters long, is a country code of letters
// and, when three characters long and holding a digit, a region of three digits.
bool IsLanguageTag(const unsigned short* szValue, size_t nLength);

} // namespace XMP
