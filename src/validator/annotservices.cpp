/*
 * Answers the validator's questions about annotations through a table of callbacks, g_services,
 * and falls back to a built-in default for a callback that is null. The table is read anew at each
 * call, so an installation takes effect from the next call on.
 */
#include "validator/annotservices.h"

#include "base/trace.h"
#include "pdf/document/page.h"

namespace PDF {

namespace {

SAnnotationServices g_services;

} // namespace

// The table is copied, so the caller's structure need not outlive the call.
void SetAnnotationServices(const SAnnotationServices* pServices) {
    g_services = pServices != nullptr ? *pServices : SAnnotationServices();
}

const SAnnotationServices& GetAnnotationServices() { return g_services; }

CObjectPtr GetInheritableFieldAttribute(CObject* pField, const char* szKey) {
    if (g_services.m_pfnGetFieldAttribute != nullptr)
        return g_services.m_pfnGetFieldAttribute(pField, szKey);
    // The inherited look-up ends on long or looping Parent chains.
    return GetInheritedEntry(pField, szKey);
}

// pMatrix must have room for six numbers.
void GetAppearancePlacement(CObject* pAnnot, CObject* pAppearance, double* pMatrix) {
    if (g_services.m_pfnGetPlacement != nullptr) {
        g_services.m_pfnGetPlacement(pAnnot, pAppearance, pMatrix);
        return;
    }
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    for (int i = 0; i < 6; ++i)
        pMatrix[i] = identity[i];
}

// Only the kind of BBox is tested, not its length or its numbers.
bool IsAppearanceForm(CObject* pStream) {
    if (pStream == nullptr || !pStream->IsStream())
        return false;
    CObjectPtr pBBox = (*pStream)["BBox"];
    return !pBBox.IsNull() && pBBox->IsArray();
}

bool GenerateAppearance(CObject* pAnnot, CDocument* pDocument, CObject* pPage) {
    if (g_services.m_pfnGenerateAppearance != nullptr)
        return g_services.m_pfnGenerateAppearance(pAnnot, pDocument, pPage);
    BSE_TRACE("I", "PDF Validator", "Generating annotation appearances is not available.");
    return false;
}

} // namespace PDF
