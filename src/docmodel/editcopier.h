// The document model's services for the content-editing model: the operator content of a PDF
// page of a model document (installed as the editing model's page-content factory whenever a
// model document is made) and the copier the editing model moves elements between documents
// with, whose copy context heads it.
#pragma once

#include "docmodel/copier.h"
#include "pdf/edit/copier.h"
#include "pdf/edit/textfragment.h"

namespace PDFDOC {

// Installs the page-content factory of the editing model (idempotent).
void InstallContentEditing();

class CEditCopier : public PDF::Edit::ICopier {
public:
    // Copies from the source container into the target (both kept alive by the caller).
    CEditCopier(BSE::IErrorContext* pContext, DOC::IResourceContainer* pSource, DOC::IResourceContainer* pTarget);

    DOC::CCopyContext& GetCopyContext() { return m_context; }

    BSE::IErrorContext* GetErrorContext() override { return m_context.GetErrorContext(); }
    BSE::CObjectPtr<DOC::IPath> CopyPath(DOC::IPath* path) override;
    BSE::CObjectPtr<BSE::IObject> CopyFont(BSE::IObject* font) override;
    BSE::CObjectPtr<DOC::ISoftMask> CopySoftMask(DOC::ISoftMask* mask) override;
    BSE::CObjectPtr<DOC::ITransparencyGroup> CreateGroup(const BSE::CRect& box, const BSE::CTransformMatrix& matrix,
                                                         BSE::IObject* colorSpace, int flags) override;
    PDF::Edit::CTextHelperCache* GetTextHelperCache() override { return &m_cache; }

private:
    DOC::CCopyContext m_context;
    DOC::IResourceContainer* m_pSource;
    DOC::IResourceContainer* m_pTarget;
    PDF::Edit::CTextHelperCache m_cache;
};

} // namespace PDFDOC
