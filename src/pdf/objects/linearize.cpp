// The hook of the linearized rewrite.
#include "pdf/objects/linearize.h"

#include "base/trace.h"

namespace PDF {

namespace {

// Forwards both linearized rewrites to one process-wide writer, held in a plain pointer that
// starts out null and is not owned. The file form and the memory form run the same check first: a
// missing writer and a null source or target end in the same trace and the answer false. Past the
// check, the writer's own answer goes back to the caller unchanged.
ILinearizedWriter* g_pLinearizedWriter = nullptr;

} // namespace

void SetLinearizedWriter(ILinearizedWriter* pWriter) {
    g_pLinearizedWriter = pWriter;
}

ILinearizedWriter* GetLinearizedWriter() {
    return g_pLinearizedWriter;
}

bool LinearizeFile(const char* szInputPath, const char* szOutputPath, const CString& openPassword,
                   const SLinearizeOptions& options, BSE::IErrorContext* pContext, int* pSystemError) {
    // Cleared before the check, so that a call refused below leaves 0 and not a stale number.
    if (pSystemError != nullptr)
        *pSystemError = 0;
    if (g_pLinearizedWriter == nullptr || szInputPath == nullptr || szOutputPath == nullptr) {
        BSE_TRACE("E", "PDF File", "Linearized writer not available.");
        return false;
    }
    return g_pLinearizedWriter->RewriteFile(szInputPath, szOutputPath, openPassword, options, pContext,
                                            pSystemError);
}

bool LinearizeMemory(BSE::CMemoryStream* pInput, IByteStream* pTarget, const CString& openPassword,
                     const SLinearizeOptions& options, BSE::IErrorContext* pContext) {
    if (g_pLinearizedWriter == nullptr || pInput == nullptr || pTarget == nullptr) {
        BSE_TRACE("E", "PDF File", "Linearized writer not available.");
        return false;
    }
    return g_pLinearizedWriter->RewriteMemory(pInput, pTarget, openPassword, options, pContext);
}

} // namespace PDF
