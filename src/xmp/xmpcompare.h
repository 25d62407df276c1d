// Comparing two XMP trees, or any two nodes of XMP trees. Every difference is reported as
// a warning on the error context of the node concerned, so that it carries the node's
// "XmpPath". URIs (about URIs, common field namespaces, names) compare by their text, so
// that trees over two URI pools (a tree and its copy) compare as well; within one pool
// that is the identity of the URI objects.
#pragma once

#include "base/error.h"
#include "base/map.h"
#include "base/object.h"
#include "xmp/namespacepool.h"
#include "xmp/xmpnode.h"

namespace XMP {

class CCompare {
public:
    // Over the URI pool (a new one when null), in which ignored names are interned.
    explicit CCompare(XML::CUriPool* pPool = nullptr);
    virtual ~CCompare();

    // True when the nodes are equal. Order counts in all arrays; alternative arrays are
    // not matched by language. An empty array slot equals only an empty slot.
    bool Compare(CNode* pFirst, CNode* pSecond);
    // That property or field is compared neither in value nor in prefix (a missing one is
    // still reported).
    void AddIgnoredProperty(XML::CUri* pNamespace, const unsigned short* szName);
    // Whether the about URIs of two roots are compared (true by default).
    void SetCompareUris(bool bCompare) { m_bCompareUris = bCompare; }

    CCompare(const CCompare&) = delete;
    CCompare& operator=(const CCompare&) = delete;

protected:
    virtual void CompareQualifiers(CNode* pFirst, CNode* pSecond);
    virtual void CompareLiterals(CLiteral* pFirst, CLiteral* pSecond);
    virtual void CompareArrays(CArray* pFirst, CArray* pSecond);
    virtual void CompareSeqs(CSeq* pFirst, CSeq* pSecond);
    virtual void CompareBags(CBag* pFirst, CBag* pSecond);
    virtual void CompareAlts(CAlt* pFirst, CAlt* pSecond);
    virtual void CompareStructures(CStructure* pFirst, CStructure* pSecond);
    virtual void CompareMetas(CMeta* pFirst, CMeta* pSecond);

    // Clears the result flag and reports the error on the node's context (the error is
    // dropped with a trace when there is no node).
    void Difference(CNode* pNode, BSE::CError* pError);
    bool IsIgnored(XML::CUri* pNamespace, const unsigned short* szName);
    // Compares two nested nodes and clears the result flag when they differ.
    void CompareNested(CNode* pFirst, CNode* pSecond) {
        if (!Compare(pFirst, pSecond))
            m_bResult = false;
    }

    BSE::CObjectPtr<XML::CUriPool> m_pPool;
    BSE::CObjectPtr<RDF::CUriNamespacePool> m_pNames;
    BSE::CValueKeyPtrMap<XML::CUri*, void*> m_ignored;
    bool m_bCompareUris = true;
    bool m_bResult = true;
};

} // namespace XMP
