// Reporting findings of the schema layer: an error with text properties, handed to the
// error context of the node concerned.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "base/error.h"
#include "base/errorcontext.h"
#include "base/text.h"
#include "xmp/uri.h"

namespace XMP {

// Small text helpers shared by the schema checks and repairs.
namespace SchemaText {
inline const unsigned short* U(const char16_t* s) { return reinterpret_cast<const unsigned short*>(s); }
inline const unsigned short* UriText(const XML::CUri* pUri) { return pUri ? pUri->GetText() : U(u""); }
inline bool SameText(const unsigned short* a, const unsigned short* b) {
    return a && b && BSE::StrCmpU16(a, b) == 0;
}
} // namespace SchemaText

struct SReportProperty {
    const char* szName;
    const unsigned short* szValue; // null reports an empty text
};

inline void ReportFinding(BSE::IErrorContext* pContext, uint32_t uCode,
                          std::initializer_list<SReportProperty> properties = {}) {
    static const unsigned short kEmpty[1] = {0};
    BSE::CError* pError = new BSE::CError(uCode);
    for (const SReportProperty& p : properties)
        pError->Add(p.szName, p.szValue ? p.szValue : kEmpty);
    BSE::ReportError(pContext, pError);
}

} // namespace XMP
