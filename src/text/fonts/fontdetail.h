// Small readers of font dictionaries shared by the files of this folder (not installed).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "pdf/objects/object.h"

namespace PDF {
namespace FontDetail {

// The entry of a dictionary (null for anything else).
inline CObjectPtr Entry(CObject* pDictionary, const char* szKey) {
    if (BSE::IsNull(pDictionary) || !pDictionary->IsDictionary())
        return CObjectPtr();
    return (*pDictionary)[szKey];
}

inline bool IsNumber(CObject* p) {
    return !BSE::IsNull(p) && (p->IsInteger() || p->IsReal());
}

// A finite number, else the default.
inline double RealOf(CObject* p, double dDefault) {
    if (!IsNumber(p))
        return dDefault;
    const double d = p->GetRealValue();
    return std::isfinite(d) ? d : dDefault;
}

inline std::int64_t IntOf(CObject* p) {
    return IsNumber(p) ? p->GetIntegerValue() : 0;
}

// Units of a zero-terminated UTF-16 text (0 for null).
inline std::size_t Length(const unsigned short* s) {
    std::size_t n = 0;
    if (s != nullptr)
        while (s[n] != 0)
            ++n;
    return n;
}

} // namespace FontDetail
} // namespace PDF
