/*
 * Adds a stack of schema types to the document copier. TraverseEntry and TraverseElement look up a
 * child's type from the top of the stack and push it for the child's copy; a reference met under a
 * type goes with it into a typed queue. ProcessPending pushes that type again before the object is
 * filled, so types survive the detour through the queue.
 */
#include "schema/nonreccopier.h"

#include "schema/schema.h"

namespace PDF {

// Pairs with the extern template declaration in the header: the base's members are instantiated
// here once.
template class CDocumentCopierT<CObjectCopierNonRec>;

// Keeps pushes and pops balanced when an exception leaves a copy halfway.
class CContextDocumentCopierNonRec::CContextScope {
public:
    CContextScope(std::vector<const CTX::IContext*>& contexts, const CTX::IContext* pType) : m_contexts(contexts) {
        m_contexts.push_back(pType);
    }
    ~CContextScope() { m_contexts.pop_back(); }
    CContextScope(const CContextScope&) = delete;
    CContextScope& operator=(const CContextScope&) = delete;

private:
    std::vector<const CTX::IContext*>& m_contexts;
};

CObjectPtr CContextDocumentCopierNonRec::TraverseInContext(CObject* pValue, const CTX::IContext* pType) {
    CContextScope scope(m_contexts, pType);
    return Traverse(pValue);
}

CObjectPtr CContextDocumentCopierNonRec::TraverseElement(int nIndex, CObject* pElement) {
    const CTX::IContext* pType = nullptr;
    if (const auto* pArray = dynamic_cast<const CTX::CArray*>(GetCurrentType()))
        pType = pArray->GetFieldType(nIndex, pElement);
    // A null type is pushed as well; otherwise the element would be copied under the type of its
    // array.
    return TraverseInContext(pElement, pType);
}

CObjectPtr CContextDocumentCopierNonRec::TraverseEntry(const char* szKey, CObject* pValue) {
    const CTX::IContext* pType = nullptr;
    if (const auto* pDict = dynamic_cast<const CTX::CDict*>(GetCurrentType()))
        pType = pDict->GetFieldType(szKey, pValue);
    return TraverseInContext(pValue, pType);
}

CObjectPtr CContextDocumentCopierNonRec::TraverseReference(CObject* pObject) {
    bool bCreated = false;
    CObjectPtr pCopy = GetOrCreateCopy(pObject, bCreated);
    // An unnumbered source ends here, so n is above 0 from this point on.
    if (pCopy.IsNull())
        return pCopy;
    const CTX::IContext* pType = GetCurrentType();
    const size_t n = NumberOf(pObject);
    Reserve(m_typedQueued, n);
    // An object reached untyped and later with a type sits in both queues. The typed entry is
    // filled first, and the untyped one is then skipped as visited.
    if (bCreated) {
        if (pType != nullptr) {
            m_typedPending.emplace_back(CObjectPtr(pObject), pType);
            m_typedQueued.SetBit(n, true);
        } else {
            m_pending.emplace_back(pObject);
        }
    } else if (pType != nullptr && IsMadeHere(n) && !IsVisited(n) && !m_typedQueued.GetBit(n) &&
               pCopy->IsLocked()) {
        // Reached untyped first and not filled yet: filled with this type. A copy that was made
        // elsewhere (a page copy prepared in advance) is left to its maker.
        m_typedPending.emplace_back(CObjectPtr(pObject), pType);
        m_typedQueued.SetBit(n, true);
    }
    return pCopy;
}

void CContextDocumentCopierNonRec::ProcessPending() {
    for (;;) {
        CObjectPtr pObject;
        const CTX::IContext* pType = nullptr;
        // The choice is made afresh on each turn, so typed objects found while an untyped one is
        // filled come next.
        if (!m_typedPending.empty()) {
            pObject = std::move(m_typedPending.back().first);
            pType = m_typedPending.back().second;
            m_typedPending.pop_back();
        } else if (!m_pending.empty()) {
            pObject = PopPending();
        } else {
            break;
        }
        if (pObject.IsNull() || IsVisited(NumberOf(pObject)))
            continue;
        // The null type of an untyped object hides the types beneath it.
        CContextScope scope(m_contexts, pType);
        ProcessObject(pObject);
    }
}

void CContextDocumentCopierNonRec::AbandonPending() {
    // Merged into the one queue that the base unlocks; a source present twice is handled once
    // thanks to its visited bit.
    for (auto& entry : m_typedPending)
        m_pending.push_back(std::move(entry.first));
    m_typedPending.clear();
    CObjectCopierNonRec::AbandonPending();
}

bool CContextDocumentCopierNonRec::CopyPage(int nPage) {
    // The scope must span the whole base call, since the page's entries take their types from it.
    CContextScope scope(m_contexts, CTX::CUnique<CTX::CPage>::GetInstance());
    return Base::CopyPage(nPage);
}

bool CContextDocumentCopierNonRec::CopyCatalog() {
    CContextScope scope(m_contexts, CTX::CUnique<CTX::CCatalog>::GetInstance());
    return Base::CopyCatalog();
}

} // namespace PDF
