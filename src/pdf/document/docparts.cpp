/*
 * Reads the document-part hierarchy from its dictionaries into node objects. The root loader
 * checks the DPartRoot dictionary, loads its root node through the base class and then reads the
 * record level and the node names. Each node takes its page range and metadata when it is loaded,
 * but its children only when they are first asked for, one level at a time. Page numbers are not
 * stored: they are looked up in the document's page tree at each call, so a node depends on the
 * document it was loaded with.
 */
#include "pdf/document/docparts.h"

#include "base/trace.h"
#include "pdf/document/document.h"
#include "pdf/objects/name.h"

namespace PDF {

namespace {
constexpr const char* kComponent = "PDF document parts";
}

bool CDPart::LoadNode(PDF::CObject* pNode, CDocument* pDocument) {
    if (!CSemanticObject::Load(pNode, pDocument))
        return false;
    m_pDocument = pDocument;
    m_start = nullptr;
    m_end = nullptr;
    if (BSE::IsNull(pNode) || !pNode->IsDictionary())
        return false;
    // DParts and a page range exclude each other. If both are present DParts wins, and m_start and
    // m_end stay null.
    if (!m_pObject["DParts"].IsNull()) {
        if (!m_pObject["Start"].IsNull() || !m_pObject["End"].IsNull())
            BSE_TRACE("E", kComponent, "Node has both \"DParts\" and \"Start\" and/or \"End\".");
    } else {
        m_start = m_pObject["Start"];
        m_end = m_pObject["End"];
        if (!m_start.IsNull() && m_end.IsNull()) {
            BSE_TRACE("E", kComponent, "Leaf node has no \"End\". Assuming same as \"Start\".");
            m_end = m_start;
        }
    }
    m_dpm = m_pObject["DPM"];
    m_bModified = false;
    return true;
}

const BSE::CIObjectArray& CDPart::GetChildren() {
    if (m_bChildrenLoaded)
        return m_children;
    // Set before reading, so a node without usable children is not examined again.
    m_bChildrenLoaded = true;
    CObjectPtr pParts = m_pObject.IsNull() ? CObjectPtr() : m_pObject["DParts"];
    if (pParts.IsNull() || !pParts->IsArray())
        return m_children;
    const int n = pParts->GetSize();
    for (int i = 0; i < n; ++i) {
        // DParts is an array of arrays. [[a b] [c]] becomes the flat list a, b, c, and a child
        // that fails to load is left out without ending the loop.
        CObjectPtr pInner = pParts[i];
        if (pInner.IsNull() || !pInner->IsArray())
            continue;
        const int m = pInner->GetSize();
        for (int k = 0; k < m; ++k) {
            BSE::CObjectPtr<CDPart> pChild(new CDPart());
            if (pChild->LoadNode(pInner[k], m_pDocument))
                m_children.Add(pChild.Get());
            else
                BSE_TRACE("E", kComponent, "Failed to load document part");
        }
    }
    return m_children;
}

int CDPart::GetStartPageNumber() const {
    CBTree* pTree = m_pDocument != nullptr ? m_pDocument->GetPageTree() : nullptr;
    return pTree != nullptr ? pTree->GetIndexOf(m_start) : 0;
}

int CDPart::GetEndPageNumber() const {
    CBTree* pTree = m_pDocument != nullptr ? m_pDocument->GetPageTree() : nullptr;
    return pTree != nullptr ? pTree->GetIndexOf(m_end) : 0;
}

bool CDPartRoot::LoadNode(PDF::CObject* pRoot, CDocument* pDocument) {
    if (BSE::IsNull(pRoot) || !pRoot->IsDictionary() || pDocument == nullptr)
        return false;
    // The base class gets the root node, not the DPartRoot dictionary, so GetChildren and the page
    // range work on the hierarchy's top node.
    CObjectPtr pNode = (*pRoot)["DPartRootNode"];
    if (pNode.IsNull() || !CDPart::LoadNode(pNode, pDocument))
        return false;
    m_root = pRoot;
    CObjectPtr pLevel = (*pRoot)["RecordLevel"];
    m_recordLevel =
        !pLevel.IsNull() && pLevel->IsInteger() ? static_cast<int32_t>(pLevel->GetIntegerValue()) : 0;
    CObjectPtr pNames = (*pRoot)["NodeNameList"];
    if (!pNames.IsNull() && pNames->IsArray()) {
        const int n = pNames->GetSize();
        for (int i = 0; i < n; ++i) {
            CObjectPtr p = pNames[i];
            // An element that is not a name still adds an empty string, which keeps the index of
            // each name equal to its place in NodeNameList.
            unsigned short buffer[128] = {0};
            if (!p.IsNull() && p->IsName())
                DecodeName(buffer, 128, p->GetName());
            m_nodeNames.emplace_back(buffer);
        }
    }
    return true;
}

const unsigned short* CDPartRoot::GetNodeName(int i) const {
    return i >= 0 && i < GetNodeNameCount() ? m_nodeNames[static_cast<size_t>(i)].GetData() : nullptr;
}

} // namespace PDF
