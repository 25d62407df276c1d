/*
 * Connects the page-editing code to the document model's copier. A factory installed once turns a
 * page of a model document into editable content, and a copier object bound to one source and one
 * target container re-creates paths, fonts and soft masks in the target. Its copy calls run
 * through one shared context, so they see the same cache and the same record of copies under way.
 */
#include "docmodel/editcopier.h"

#include "base/trace.h"
#include "docmodel/pdfdocument.h"
#include "docmodel/pdffonts.h"
#include "docmodel/pdfpage.h"
#include "pdf/edit/extractor.h"

namespace PDFDOC {

namespace {

// A page of a model document as the editing model's content; other documents have none.
BSE::CObjectPtr<DOC::IContentStream> EditPageContent(PDF::CDocument& document, const PDF::CPage& page,
                                                     BSE::IErrorContext*) {
    auto* pModel = dynamic_cast<CDocument*>(&document);
    if (pModel == nullptr || page.IsNull()) {
        BSE_TRACE("E", kDocComponent, "Page content for editing needs a document of the model.");
        return nullptr;
    }
    BSE::CObjectPtr<CPage> pPage(new CPage(page, pModel));
    return BSE::CObjectPtr<DOC::IContentStream>(static_cast<DOC::IPage*>(pPage.Get()));
}

} // namespace

// Repeated calls are harmless: the factory is set only when another one, or none, is in place.
void InstallContentEditing() {
    if (PDF::Edit::GetPageContentFactory() != EditPageContent)
        PDF::Edit::SetPageContentFactory(EditPageContent);
}

CEditCopier::CEditCopier(BSE::IErrorContext* pContext, DOC::IResourceContainer* pSource,
                         DOC::IResourceContainer* pTarget)
    : m_context(pContext), m_pSource(pSource), m_pTarget(pTarget), m_cache(pContext) {
    // Binding comes before any copy because cached copies are valid only for one pair of
    // containers.
    m_context.Bind(pSource, pTarget);
}

BSE::CObjectPtr<DOC::IPath> CEditCopier::CopyPath(DOC::IPath* path) {
    return DOC::CopyPath(m_context, path, m_pSource, m_pTarget);
}

BSE::CObjectPtr<BSE::IObject> CEditCopier::CopyFont(BSE::IObject* font) {
    BSE::CObjectPtr<DOC::IResource> p =
        DOC::CopyResource(m_context, dynamic_cast<DOC::IResource*>(font), m_pSource, m_pTarget);
    // Null covers both a failed copy and a copy that is not a font.
    return BSE::CObjectPtr<BSE::IObject>(p ? dynamic_cast<DOC::IFont*>(p.Get()) : nullptr);
}

BSE::CObjectPtr<DOC::ISoftMask> CEditCopier::CopySoftMask(DOC::ISoftMask* mask) {
    return DOC::CopySoftMask(m_context, mask, m_pSource, m_pTarget);
}

// Creates rather than copies: the arguments go to the target's factory as given, and a colorSpace
// of another type arrives there as null.
BSE::CObjectPtr<DOC::ITransparencyGroup> CEditCopier::CreateGroup(const BSE::CRect& box,
                                                                  const BSE::CTransformMatrix& matrix,
                                                                  BSE::IObject* colorSpace, int flags) {
    return m_pTarget->CreateTransparencyGroup(box, matrix, dynamic_cast<DOC::IColorSpace*>(colorSpace), flags);
}

} // namespace PDFDOC
