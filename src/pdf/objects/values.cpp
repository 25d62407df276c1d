// The direct PDF values: booleans, integers, reals, strings and names.
#include "pdf/objects/values.h"

#include <cmath>

#include "base/string.h"

namespace PDF {

int64_t CRealObject::GetIntegerValue() {
    // Truncation of a value outside the 64-bit range is undefined; such values saturate.
    if (std::isnan(m_dValue))
        return 0;
    if (m_dValue >= 9223372036854775807.0)
        return INT64_MAX;
    if (m_dValue <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(m_dValue);
}

CNameObject::CNameObject(const unsigned short* szName) {
    if (szName != nullptr) {
        const BSE::CBasicString<char> utf8(szName);
        m_name = utf8.GetData();
    }
}

} // namespace PDF
