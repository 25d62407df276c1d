// The annotation services installed into the hooks of the lower layers: the document's
// annotation factory, the creator's annotation builder, the content extractor's annotation
// queries and the validator's annotation services (field attributes, placement and the
// generation of appearances).
#include "annotations/annotation.h"

#include "pdf/content/contentextractor.h"
#include "pdf/creator/creator.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "pdf/objects/pdffile.h"
#include "validator/annotservices.h"

namespace PDF {

namespace {

CDocument* DocumentOf(CObject* pDictionary) {
    auto* pFile = BSE::IsNull(pDictionary) ? nullptr : dynamic_cast<CFileImpl*>(pDictionary->GetFile());
    return DocumentOfFile(pFile);
}

// The annotation object of a dictionary (registered in its document when it has one).
BSE::CObjectPtr<CAnnotationModel> ModelOf(CObject* pDictionary, CDocument* pDocument) {
    BSE::CObjectPtr<CAnnotationModel> p;
    p.Attach(CAnnotationModel::CreateFromObject(pDictionary, pDocument != nullptr ? pDocument : DocumentOf(pDictionary)));
    return p;
}

CAnnotation* Factory(CObject* pDictionary, CPage_new* pPage) {
    return CAnnotationModel::CreateFromObject(pDictionary, pPage);
}

// A new annotation of the subtype with its rectangle and, when given, its normal appearance.
CAnnotation* Build(CCreator*, const char* szSubtype, const BSE::CRect& rect, const CObjectPtr& pAppearance) {
    CAnnotationModel* p = CAnnotationModel::Create(szSubtype);
    if (p == nullptr)
        return nullptr;
    p->SetRect(rect);
    if (!pAppearance.IsNull())
        p->SetAppearance(eAppearanceNormal, nullptr, pAppearance);
    return p;
}

SAnnotationQueries g_queries;

bool QueryVisible(CDocument* pDocument, CObject* pAnnotation, bool bPrint) {
    BSE::CObjectPtr<CAnnotationModel> p = ModelOf(pAnnotation, pDocument);
    if (p.IsNull() || !p->IsVisible(bPrint))
        return false;
    CObjectPtr pOC = (*pAnnotation)["OC"];
    return pOC.IsNull() || pDocument == nullptr || pDocument->IsContentVisible(pOC);
}

bool QueryTextOrChoice(CObject* pAnnotation) {
    BSE::CObjectPtr<CAnnotationModel> p = ModelOf(pAnnotation, nullptr);
    return !p.IsNull() && p->IsTextOrChoiceField();
}

CObjectPtr QueryFieldAttribute(CObject* pAnnotation, const char* szKey) {
    return GetInheritableFieldAttribute(pAnnotation, szKey, nullptr);
}

// The normal appearance of a state (standard fonts), written into the annotation's dictionary
// where the dictionary readers find it. An annotation reached by its dictionary alone is
// first attached to its page (the one its P names, else the one given), so that the
// appearance follows the page's rotation; P is never lost by the store.
bool CreateAndStoreAppearance(const BSE::CObjectPtr<CAnnotationModel>& p, const char* szState,
                              CObject* pGivenPage = nullptr) {
    if (p.IsNull())
        return false;
    CObjectPtr pDictionary(p->GetObject());
    CObjectPtr pP = pDictionary.IsNull() ? CObjectPtr() : pDictionary["P"];
    if (p->GetPage() == nullptr && p->GetDocument() != nullptr) {
        CObjectPtr pPageDict = !pP.IsNull() ? pP : CObjectPtr(pGivenPage);
        if (!pPageDict.IsNull())
            if (CPage_new* pPage = p->GetDocument()->FindPage(pPageDict))
                p->SetPage(pPage);
    }
    const bool bMade = p->CreateAppearance(eAppearanceNormal, szState, true);
    if (p->GetDocument() != nullptr && p->IsModified())
        p->Store(p->GetDocument());
    if (!pDictionary.IsNull() && !pP.IsNull() && pDictionary["P"].IsNull())
        pDictionary->AddEntry("P", pP);
    return bMade;
}

bool QueryCreateAppearance(CDocument* pDocument, CObject* pAnnotation, const char* szState) {
    return CreateAndStoreAppearance(ModelOf(pAnnotation, pDocument), szState);
}

bool ServiceGenerateAppearance(CObject* pAnnotation, CDocument* pDocument, CObject* pPage) {
    BSE::CObjectPtr<CAnnotationModel> p = ModelOf(pAnnotation, pDocument);
    return CreateAndStoreAppearance(p, p.IsNull() ? nullptr : p->GetAppearanceState(), pPage);
}

void ServicePlacement(CObject* pAnnotation, CObject* pAppearance, double* pMatrix) {
    BSE::CObjectPtr<CAnnotationModel> p = ModelOf(pAnnotation, nullptr);
    BSE::CRect rect = p.IsNull() ? BSE::CRect() : p->GetRect();
    const int nFlags = p.IsNull() ? 0 : p->GetFlags();
    int nRotation = 0;
    if (!BSE::IsNull(pAnnotation)) {
        CObjectPtr pRotate = GetInheritedEntry((*pAnnotation)["P"].Get(), "Rotate");
        if (!pRotate.IsNull() && pRotate->IsInteger())
            nRotation = static_cast<int>(pRotate->GetIntegerValue() % 360);
    }
    BSE::CTransformMatrix M(1, 0, 0, 1, 0, 0), A;
    BSE::CRect effective;
    ComputeAppearanceMatrix(M, pAppearance, rect, nRotation, nFlags, A, effective);
    A.Multiply(M); // M first, then A
    const double values[6] = {A.a, A.b, A.c, A.d, A.e, A.f};
    for (int i = 0; i < 6; ++i)
        pMatrix[i] = values[i];
}

CObjectPtr ServiceFieldAttribute(CObject* pField, const char* szKey) {
    return GetInheritableFieldAttribute(pField, szKey, nullptr);
}

} // namespace

void InstallAnnotationServices() {
    CAnnotation::SetFactory(&Factory);
    CCreator::SetAnnotationBuilder(&Build);
    // Set the dictionary readers back first, so that a second call starts from them too.
    SetAnnotationQueries(nullptr);
    g_queries = GetAnnotationQueries();
    g_queries.m_pfnIsVisible = &QueryVisible;
    g_queries.m_pfnIsTextOrChoiceField = &QueryTextOrChoice;
    g_queries.m_pfnGetFieldAttribute = &QueryFieldAttribute;
    g_queries.m_pfnCreateAppearance = &QueryCreateAppearance;
    SetAnnotationQueries(&g_queries);
    SAnnotationServices services;
    services.m_pfnGetFieldAttribute = &ServiceFieldAttribute;
    services.m_pfnGetPlacement = &ServicePlacement;
    services.m_pfnGenerateAppearance = &ServiceGenerateAppearance;
    SetAnnotationServices(&services);
}

} // namespace PDF
