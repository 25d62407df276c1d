// Reporting findings of the schema layer: an error with text properties, handed to the
// error context of the node concerned.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "base/error.h"
#include "base/errorcontext.h"

namespace XMP {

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
