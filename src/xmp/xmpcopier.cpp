/*
 * Copies an XMP tree by walking it as a visitor. Copy starts at the root, VisitMeta makes the
 * target tree, and the other visits make their nodes through that tree while CopyProperties and
 * CopyItems recurse with Accept. m_pResult carries a finished copy back to whoever called Accept,
 * so it is cleared before a visit and picked up right after it. The walk has to begin at a meta
 * node, since without m_pTarget the other visits leave null.
 */
#include "xmp/xmpcopier.h"

namespace XMP {

BSE::CObjectPtr<CMeta> CCopier::Copy(CMeta* pTree, BSE::IErrorContext* pContext, XML::CUriPool* pPool) {
    // Drops what an earlier call left, so that an invalid tree yields null and not the previous
    // copy.
    m_pTarget = nullptr;
    m_pResult = nullptr;
    if (BSE::IsNull(pTree) || !pTree->IsValid())
        return BSE::CObjectPtr<CMeta>();
    m_pContext = pContext;
    m_pPool = BSE::IsNull(pPool) ? pTree->GetUriPool() : pPool;
    pTree->Accept(this);
    // The result is a second reference to the new tree. m_pTarget keeps its own, so GetTarget
    // still answers after the return.
    m_pResult = nullptr;
    return m_pTarget;
}

void CCopier::TakePrefix(CNode* pSource, XML::CUri* pNamespace) {
    if (!m_pTarget || !pSource->GetMeta() || m_pTarget->GetPrefix(pNamespace))
        return;
    if (const unsigned short* prefix = pSource->GetMeta()->GetPrefix(pNamespace))
        m_pTarget->SetPrefix(pNamespace, prefix);
}

void CCopier::CopyProperties(CStructure* pSource, CStructure* pTarget) {
    for (int p = pSource->GetFirstPosition(); p < pSource->GetEndPosition(); p = pSource->GetNextPosition(p)) {
        CNode* child = pSource->GetPropertyAt(p);
        if (!child)
            continue;
        m_pResult = nullptr;
        child->Accept(this);
        BSE::CObjectPtr<CNode> copy = m_pResult;
        if (!copy)
            continue;
        // The source's namespace URI belongs to the source's pool; the property key has to be
        // built from the target pool's own URI.
        XML::CUri* ns = m_pTarget->GetNamespacePool()->ImportUri(pSource->GetPropertyNamespace(p));
        pTarget->SetProperty(ns, pSource->GetPropertyName(p), copy);
        TakePrefix(pSource, ns);
    }
}

// Empty slots and items without a copy are left out, so later items move up: [a, null, b] becomes
// [a, b].
void CCopier::CopyItems(CArray* pSource, CArray* pTarget) {
    for (int i = 0; i < pSource->GetCount(); ++i) {
        CNode* item = pSource->GetAt(i);
        if (!item)
            continue;
        m_pResult = nullptr;
        item->Accept(this);
        if (m_pResult)
            pTarget->Append(m_pResult);
    }
}

int CCopier::VisitMeta(CMeta* pNode) {
    // Has to be set before the properties are copied, because the nodes below are created from it.
    m_pTarget = new CMeta(pNode->GetAbout(), m_pPool, m_pContext);
    CopyProperties(pNode, m_pTarget);
    SetResult(m_pTarget);
    return 0;
}

int CCopier::VisitStructure(CStructure* pNode) {
    BSE::CObjectPtr<CStructure> copy = m_pTarget ? m_pTarget->CreateStructure() : BSE::CObjectPtr<CStructure>();
    if (copy)
        CopyProperties(pNode, copy);
    SetResult(copy);
    return 0;
}

int CCopier::VisitSeq(CSeq* pNode) {
    BSE::CObjectPtr<CSeq> copy = m_pTarget ? m_pTarget->CreateSeq() : BSE::CObjectPtr<CSeq>();
    if (copy)
        CopyItems(pNode, copy);
    SetResult(copy);
    return 0;
}

int CCopier::VisitBag(CBag* pNode) {
    BSE::CObjectPtr<CBag> copy = m_pTarget ? m_pTarget->CreateBag() : BSE::CObjectPtr<CBag>();
    if (copy)
        CopyItems(pNode, copy);
    SetResult(copy);
    return 0;
}

int CCopier::VisitAlt(CAlt* pNode) {
    BSE::CObjectPtr<CAlt> copy = m_pTarget ? m_pTarget->CreateAlt() : BSE::CObjectPtr<CAlt>();
    if (copy)
        CopyItems(pNode, copy);
    SetResult(copy);
    return 0;
}

int CCopier::VisitLiteral(CLiteral* pNode) {
    BSE::CObjectPtr<CLiteral> copy =
        m_pTarget ? m_pTarget->CreateLiteral(pNode->GetValue(), pNode->GetLanguage()) : BSE::CObjectPtr<CLiteral>();
    // Qualifiers are copied through m_pResult as well, so the literal becomes the result only
    // afterwards.
    if (copy)
        CopyQualifiers(pNode, copy);
    SetResult(copy);
    return 0;
}

void CCopier::CopyQualifiers(CNode* pSource, CNode* pTarget) {
    if (BSE::IsNull(pSource) || BSE::IsNull(pTarget) || !m_pTarget)
        return;
    for (int p = pSource->GetFirstQualifierPosition(); p < pSource->GetEndQualifierPosition();
         p = pSource->GetNextQualifierPosition(p)) {
        CNode* q = pSource->GetQualifierAt(p);
        if (!q)
            continue;
        m_pResult = nullptr;
        q->Accept(this);
        BSE::CObjectPtr<CNode> copy = m_pResult;
        if (!copy)
            continue;
        XML::CUri* ns = m_pTarget->GetNamespacePool()->ImportUri(pSource->GetQualifierNamespaceAt(p));
        pTarget->SetQualifier(ns, pSource->GetQualifierNameAt(p), copy);
        TakePrefix(pSource, ns);
    }
}

} // namespace XMP
