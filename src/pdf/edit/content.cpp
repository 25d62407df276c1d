/*
 * Writes elements as content operators by comparing each element's state chain with the chain
 * already open in the output, and copies elements with their chains for another document. Calls
 * run Begin, any number of Put, then End, which closes what is still open. Between Puts the
 * written state is kept, so neighbouring elements share saves, matrices and clips. The copy
 * functions are independent of the writer and get all target objects from the copier.
 */
#include "pdf/edit/content.h"

#include <vector>

#include "base/trace.h"

namespace PDF::Edit {

namespace {
const char* const kComponent = "PDF Edit";
} // namespace

CContent::CContent(DOC::IContentStream* content)
    : m_pContent(content), m_pBase(new CElementStateCtm(nullptr, BSE::CTransformMatrix())) {}

bool CContent::Begin(DOC::IGenerator<DOC::COperator>* generator) {
    if (m_pGenerator)
        return false;
    m_pGenerator = generator;
    return true;
}

void CContent::Put(const BSE::CObjectPtr<CElement>& element) {
    if (!m_pGenerator || !element)
        return;
    if (!m_pWritten)
        m_pWritten = m_pBase.Get();
    // Both lists run from the deepest state to the root, so the comparison below starts at their
    // ends. Example: with A and B open, b is [B, A, base]; an element with the chain identity
    // root, A, C, terminal gives [terminal, C, A, root]. A matches, one restore closes B, and C is
    // saved and written.
    std::vector<CElementState*> a, b;
    CElementState::CollectChain(element->GetTerminalState(), a);
    CElementState::CollectChain(m_pWritten, b);
    // The chain's root stands for the base state when it is exactly the identity.
    std::size_t i = a.size();
    CElementState* root = a.back();
    if (root->GetKind() == CElementState::eMatrix && !root->IsTerminal() &&
        IsExactIdentity(static_cast<CElementStateCtm*>(root)->m_matrix))
        --i;
    std::size_t j = b.size() - 1; // B[j] is the deepest matched; b.size() - 1 is the base state
    while (i > 0 && j > 0) {
        CElementState* x = a[i - 1];
        CElementState* y = b[j - 1];
        if (x != y && !x->Equals(y))
            break;
        --i;
        --j;
    }
    // Each state below the base was opened by one save, so j unmatched states need j restores.
    for (std::size_t k = 0; k < j; ++k)
        m_pGenerator->Put(DOC::COperator(DOC::COperator::eRestore));
    m_pWritten = b[j];
    while (i > 0) {
        CElementState* s = a[--i];
        // The terminal state is left out because the element's own Write puts its matrix, inside a
        // save and restore of its own.
        if (s->IsTerminal())
            break;
        m_pGenerator->Put(DOC::COperator(DOC::COperator::eSave));
        s->Write(m_pGenerator);
        // The written chain gets its own counterpart of the state, hung below the last one
        // written, and later Puts compare against that.
        m_pWritten = s->Rebase(m_pWritten, nullptr);
    }
    element->Write(m_pGenerator);
}

bool CContent::End(bool releaseGenerator) {
    if (!m_pGenerator)
        return false;
    // One restore is put for each state still open below the base.
    for (CElementState* s = m_pBase->GetFirstChild(); s != nullptr; s = s->GetFirstChild())
        m_pGenerator->Put(DOC::COperator(DOC::COperator::eRestore));
    // The next Put starts from the base again. If the generator is kept, Put goes on working
    // without a new Begin, which would answer false.
    m_pWritten = nullptr;
    if (releaseGenerator)
        m_pGenerator = nullptr;
    return true;
}

// Copying

BSE::CObjectPtr<CElementStateTerminal> CopyStateChain(ICopier* copier, CElement* element) {
    std::vector<CElementState*> a;
    CElementState::CollectChain(element->GetTerminalState(), a);
    BSE::CObjectPtr<CElementState> previous;
    // Goes from the root down to index 1, since each copy needs its parent first. Index 0 is the
    // terminal state, which is made anew below with the same matrix.
    for (std::size_t i = a.size(); i-- > 1;)
        previous = a[i]->Rebase(previous, copier);
    return BSE::CObjectPtr<CElementStateTerminal>(
        new CElementStateTerminal(previous, element->GetTerminalState()->m_matrix));
}

BSE::CObjectPtr<CElement> CopyElement(ICopier* copier, CElement* element) {
    DOC::COperator op(element->GetOperator());
    // A copied operator with the end code marks a failed copy; it is tested before any state is
    // copied.
    if (op.m_nCode == DOC::COperator::eEnd) {
        BSE_TRACE("E", kComponent, "Failed to copy content operator");
        return BSE::CObjectPtr<CElement>();
    }
    BSE::CObjectPtr<CElementStateTerminal> terminal = CopyStateChain(copier, element);
    // Clone hands on the source element's error context, while CopyGroupElement uses the copier's.
    return element->Clone(terminal, std::move(op));
}

BSE::CObjectPtr<CElement> CopyGroupElement(ICopier* copier, CGroupElement* element) {
    DOC::CGroupPayload* old = element->GetOperator().GetGroup();
    if (old == nullptr || !old->m_pGroup)
        return BSE::CObjectPtr<CElement>();
    BSE::CObjectPtr<DOC::ISoftMask> mask;
    if (old->m_pSoftMask) {
        // The mask is copied before the group is created, so a failure here creates no group in
        // the target.
        mask = copier->CopySoftMask(old->m_pSoftMask);
        if (!mask) {
            BSE_TRACE("E", kComponent, "Failed to copy soft mask");
            return BSE::CObjectPtr<CElement>();
        }
    }
    BSE::CRect box;
    old->m_pGroup->GetBBox(box);
    // The new group receives only box, matrix, colour space and flags; its content is not copied
    // here.
    BSE::CObjectPtr<DOC::ITransparencyGroup> group = copier->CreateGroup(
        box, old->m_pGroup->GetMatrix(), old->m_pGroup->GetColorSpace(), old->m_pGroup->GetGroupFlags());
    if (!group) {
        BSE_TRACE("E", kComponent, "Failed to create group");
        return BSE::CObjectPtr<CElement>();
    }
    auto* p = new DOC::CGroupPayload;
    DOC::COperator op(DOC::COperator::eGroup, p);
    p->m_pGroup = group;
    p->m_n1 = old->m_n1;
    p->m_n2 = old->m_n2;
    p->m_dAlpha = old->m_dAlpha;
    p->m_nBlendMode = old->m_nBlendMode;
    p->m_nField = old->m_nField;
    p->m_pSoftMask = mask;
    BSE::CObjectPtr<CElementStateTerminal> terminal = CopyStateChain(copier, element);
    return BSE::CObjectPtr<CElement>(new CGroupElement(terminal, std::move(op), copier->GetErrorContext()));
}

} // namespace PDF::Edit
