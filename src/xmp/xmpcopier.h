// Copying a whole XMP tree into a new tree over another URI pool.
#pragma once

#include "base/errorcontext.h"
#include "base/object.h"
#include "xmp/xmpnode.h"

namespace XMP {

// The copier is a visitor: each visit leaves its copy as the result (null: nothing is
// added). Qualifiers are copied for literals only. The prefixes of the source are taken
// over where the target has none for a namespace.
class CCopier : public IVisitor {
public:
    CCopier() = default;
    ~CCopier() override = default;

    // A copy of the tree over the URI pool (the source's own when null), whose parent
    // context is the given one; null when no tree was made.
    BSE::CObjectPtr<CMeta> Copy(CMeta* pTree, BSE::IErrorContext* pContext, XML::CUriPool* pPool = nullptr);
    // Makes the node (a reference taken) the result.
    void SetResult(CNode* pNode) { m_pResult = pNode; }
    CNode* GetResult() const { return m_pResult.Get(); }
    CMeta* GetTarget() const { return m_pTarget.Get(); }

    int VisitMeta(CMeta* pNode) override;
    int VisitStructure(CStructure* pNode) override;
    int VisitSeq(CSeq* pNode) override;
    int VisitBag(CBag* pNode) override;
    int VisitAlt(CAlt* pNode) override;
    int VisitLiteral(CLiteral* pNode) override;
    // Copies the qualifiers of the source node onto the target node.
    virtual void CopyQualifiers(CNode* pSource, CNode* pTarget);

    CCopier(const CCopier&) = delete;
    CCopier& operator=(const CCopier&) = delete;

protected:
    // Copies the properties of a source structure into a target structure.
    void CopyProperties(CStructure* pSource, CStructure* pTarget);
    void CopyItems(CArray* pSource, CArray* pTarget);
    // Gives the target tree the source's prefix for a namespace when it has none.
    void TakePrefix(CNode* pSource, XML::CUri* pNamespace);

    BSE::CObjectPtr<CMeta> m_pTarget;
    BSE::CObjectPtr<CNode> m_pResult;
    BSE::IErrorContext* m_pContext = nullptr;
    BSE::CObjectPtr<XML::CUriPool> m_pPool;
};

} // namespace XMP
