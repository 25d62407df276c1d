// The schema-driven document copier: the document copier over the non-recursive object copier,
// which knows for every value it copies its type in the schema.
//
// A stack of schema types stands beside the copy. The page copy runs under the page's type and
// the catalog copy under the catalog's; each dictionary entry and array element copied under a
// dictionary (array) type is copied under the type that the enclosing type's GetFieldType gives
// for it (untyped when it gives none, or when the enclosing type is not of the value's kind). A
// reference met under a type queues its object with that type, and the object's content is
// copied under it later; typed objects are copied before untyped ones, and the first type that
// reaches an object wins. Whether a type is weak or volatile changes nothing: every reference
// is followed.
//
// A typed reference queues again only an object whose copy this copier made and has not filled
// yet (reached untyped first). A copy made elsewhere, such as the page copies that the page copy
// prepares in advance, is never filled here: an annotation's P or a link to a later page refers
// to the page's copy and leaves it to the page copy.
//
// Over this base the document copier copies a page's beads ("B") through the entry visit like
// any other entry; the catalog's Threads still go through the list copier.
#pragma once

#include <utility>
#include <vector>

#include "pdf/document/doccopier.h"
#include "schema/context.h"
#include "schema/nonrec.h"

namespace PDF {

template <> struct CDocumentCopierBaseTraits<CObjectCopierNonRec> { static constexpr bool kCopyBeadsAsRings = false; };

extern template class CDocumentCopierT<CObjectCopierNonRec>;

class CContextDocumentCopierNonRec : public CDocumentCopierT<CObjectCopierNonRec> {
    typedef CDocumentCopierT<CObjectCopierNonRec> Base;

public:
    // The copier owns new input and output documents.
    explicit CContextDocumentCopierNonRec(BSE::IErrorContext* pErrorContext) : Base(pErrorContext) {}
    // Either document may be null and is then replaced by one of the copier's own.
    CContextDocumentCopierNonRec(CDocument* pInput, CDocument* pOutput) : Base(pInput, pOutput) {}
    ~CContextDocumentCopierNonRec() override = default;

    // The entry's (element's) type under the current type, then TraverseInContext.
    CObjectPtr TraverseElement(int nIndex, CObject* pElement) override;
    CObjectPtr TraverseEntry(const char* szKey, CObject* pValue) override;
    // As the non-recursive copier's, a new copy queued with the current type (typed first).
    CObjectPtr TraverseReference(CObject* pObject) override;
    // Works off the typed objects first, then the untyped ones, each under its type.
    void ProcessPending() override;

    // The page and the catalog, copied under the page's and the catalog's type.
    bool CopyPage(int nPage) override;
    bool CopyCatalog() override;

    // Traverse of the value with pType (which may be null) as the current type.
    CObjectPtr TraverseInContext(CObject* pValue, const CTX::IContext* pType);

    // The type the value being copied has (null: untyped).
    const CTX::IContext* GetCurrentType() const { return m_contexts.empty() ? nullptr : m_contexts.back(); }

protected:
    void AbandonPending() override;

private:
    // Pushes a type for as long as it lives.
    class CContextScope;

    std::vector<const CTX::IContext*> m_contexts;
    std::vector<std::pair<CObjectPtr, const CTX::IContext*>> m_typedPending;
    CBitVector m_typedQueued;
};

} // namespace PDF
