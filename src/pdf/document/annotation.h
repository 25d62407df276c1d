// The annotation as the page level sees it: a semantic object over an annotation dictionary
// that knows its page and document. The annotation classes (one per Subtype), their
// appearances and the factory that builds them live in the annotation layer above, which
// installs the factory here. Until it does, no annotation is built: pages keep their Annots
// arrays untouched and answer an empty annotation list.
#pragma once

#include "pdf/document/semantic.h"

namespace PDF {

class CDocument;
class CPage_new;

class CAnnotation : public CSemanticObject {
public:
    // The annotation for a dictionary on a page (page may be null): the one registered in the
    // page's document for that object, else a new one of the class the Subtype selects,
    // loaded from the dictionary; null for a null object, a dictionary without Subtype, a
    // failed load, or while no factory is installed. The result holds a reference of its own.
    static CAnnotation* Create(PDF::CObject* pDictionary, CPage_new* pPage);

    typedef CAnnotation* (*TFactory)(PDF::CObject* pDictionary, CPage_new* pPage);
    // Installs the factory (null removes it).
    static void SetFactory(TFactory pfn);
    static TFactory GetFactory();
    static bool HasFactory();

    // Records the page and its document and flags the annotation as changed (through
    // AttachToPage, which the annotation classes extend).
    static void SetPage(CAnnotation* pAnnotation, CPage_new* pPage);
    virtual void AttachToPage(CPage_new* pPage);
    CPage_new* GetPage() const { return m_pPage; }
    CDocument* GetDocument() const { return m_pDocument; }
    // The document clears both when it closes.
    void Detach() { m_pPage = nullptr, m_pDocument = nullptr; }

protected:
    ~CAnnotation() override = default;

    CPage_new* m_pPage = nullptr;
    CDocument* m_pDocument = nullptr;
};

} // namespace PDF
