// The annotation services the validator needs of the annotation layer: field attributes
// inherited along the field hierarchy, the placement of an appearance and the generation of a
// missing appearance. Until the annotation layer installs its services (SetAnnotationServices)
// the defaults answer: attributes by a bounded walk up "Parent", identity placement, and no
// generation (so an annotation that needs an appearance keeps none).
#pragma once

#include "pdf/objects/object.h"

namespace PDF {

class CDocument;

struct SAnnotationServices {
    // The field attribute of the key on the field or the first ancestor that has it; null when
    // none has.
    CObjectPtr (*m_pfnGetFieldAttribute)(CObject* pField, const char* szKey) = nullptr;
    // The matrix (6 numbers) that places the appearance stream in the annotation's Rect.
    void (*m_pfnGetPlacement)(CObject* pAnnot, CObject* pAppearance, double* pMatrix) = nullptr;
    // Generates a normal appearance for the annotation's state; false when none could be made.
    // The document and the page that hold the annotation are given when known (a direct
    // annotation dictionary belongs to no file of its own, and its P may be missing).
    bool (*m_pfnGenerateAppearance)(CObject* pAnnot, CDocument* pDocument, CObject* pPage) = nullptr;
};

// Installs the services (null members keep their defaults); null restores every default.
void SetAnnotationServices(const SAnnotationServices* pServices);
const SAnnotationServices& GetAnnotationServices();

CObjectPtr GetInheritableFieldAttribute(CObject* pField, const char* szKey);
void GetAppearancePlacement(CObject* pAnnot, CObject* pAppearance, double* pMatrix);
// Whether the object can serve as an appearance: a stream with its bounding box (an
// appearance without one is not kept, and one is made in its place).
bool IsAppearanceForm(CObject* pStream);
// Not available until installed: false, traced.
bool GenerateAppearance(CObject* pAnnot, CDocument* pDocument = nullptr, CObject* pPage = nullptr);

} // namespace PDF
