/*
 * Walks a document by passing each object from one virtual step to the next, so that a derived
 * class can override a step and still call the base to go on. TraversePageTreeNode is the step for
 * a node and WalkNode does its work, calling the virtual step again for each kid. Resources end in
 * OnResource and page contents in OnContentStream, which accept everything here. Locks on the
 * nodes being walked reveal cycles, while the visited sets pass over repeats.
 */
#include "pdf/document/traverser.h"

#include <cstring>

#include "base/error.h"
#include "base/messagecodes.h"
#include "pdf/document/btree.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "pdf/objects/error.h"

namespace PDF {

bool CDocumentTraverser::Traverse() {
    if (m_pDocument == nullptr || !m_pDocument->HasCatalog())
        return false;
    // Starting with fresh state lets one traverser be used for several walks.
    m_nodes = CVisitedSet();
    m_nDepth = 0;
    return TraverseDocument(m_pDocument->GetCatalog());
}

bool CDocumentTraverser::TraverseDocument(CObject* pCatalog) {
    if (BSE::IsNull(pCatalog))
        return false;
    CObjectPtr pAcroForm = (*pCatalog)["AcroForm"];
    if (!pAcroForm.IsNull() && pAcroForm->IsDictionary()) {
        CObjectPtr pDR = pAcroForm["DR"];
        if (!pDR.IsNull())
            TraverseResources(pDR);
    }
    // Pages are numbered from 1, and the one counter is shared by the whole tree through the
    // pointer.
    int nCounter = 1;
    return TraversePageTreeNode((*pCatalog)["Pages"], &nCounter);
}

void CDocumentTraverser::ReportInvalidNode() {
    BSE::ReportError(m_pDocument != nullptr ? m_pDocument->GetFile() : nullptr, new CError(MSG::kPageTreeNodeHasAMissingOrInvalidKids));
}

// The virtual signature has no depth, so the depth comes through m_nDepth, which WalkNode sets
// before it visits the kids.
bool CDocumentTraverser::TraversePageTreeNode(CObject* pNode, int* pnCounter) {
    return WalkNode(pNode, pnCounter, m_nDepth);
}

// The lock is tested before the visited set. A node being walked is in both, and testing the set
// first would pass a cycle off as a harmless repeat. A repeated page returns before the counter
// moves, so it takes no number.
bool CDocumentTraverser::WalkNode(CObject* pNode, int* pnCounter, int nDepth) {
    if (!BSE::IsNull(pNode) && pNode->IsLocked()) {
        ReportInvalidNode();
        return false;
    }
    CObjectPtr pType = BSE::IsNull(pNode) ? CObjectPtr() : (*pNode)["Type"];
    if (IsName(pType, "Catalog"))
        return false;
    if (!BSE::IsNull(pNode) && pNode->IsDictionary() && !m_nodes.Enter(pNode))
        return true; // walked before under another parent
    if (IsName(pType, "Page")) {
        // Emptied for each page, so an array shared by two pages is followed for both.
        m_contentArrays = CVisitedSet();
        const bool bResult = TraversePage(pNode, *pnCounter);
        // A dirty page holds changes and a locked one is in use, so neither is unloaded.
        if (!pNode->IsLocked() && !pNode->IsDirty())
            pNode->Unload();
        ++*pnCounter;
        return bResult;
    }
    // The depth limit comes after the page case, so it stops only inner nodes.
    if (BSE::IsNull(pNode) || !pNode->IsDictionary() || nDepth >= kMaxPageTreeDepth) {
        ReportInvalidNode();
        return false;
    }
    pNode->Lock();
    // Releases the node on every return below. The lock is dropped before the test, so a lock that
    // remains is another holder's and keeps the node loaded.
    struct SRelease {
        CObject* m_p;
        ~SRelease() {
            m_p->Unlock();
            if (!m_p->IsLocked() && !m_p->IsDirty())
                m_p->Unload();
        }
    } release{pNode};
    if (!TraverseResources((*pNode)["Resources"]))
        return false;
    CObjectPtr pKids = (*pNode)["Kids"];
    if (pKids.IsNull() || !pKids->IsArray()) {
        ReportInvalidNode();
        return false;
    }
    const int n = pKids->GetSize();
    // An empty Kids array is accepted only when Count is the integer 0; otherwise the walk stops
    // without a report.
    if (n == 0) {
        CObjectPtr pCount = (*pNode)["Count"];
        return !pCount.IsNull() && pCount->IsInteger() && pCount->GetIntegerValue() == 0;
    }
    // The root at depth 0 sets 1 for its kids. A kid sets 2 for its own and puts 1 back, so its
    // next sibling sees the right depth again.
    const int nSaved = m_nDepth;
    m_nDepth = nDepth + 1;
    bool bResult = true;
    for (int i = 0; i < n && bResult; ++i)
        bResult = TraversePageTreeNode(pKids[i], pnCounter);
    m_nDepth = nSaved;
    return bResult;
}

bool CDocumentTraverser::TraversePage(CObject* pPage, int nNumber) {
    (void)nNumber;
    if (!TraverseResources((*pPage)["Resources"]))
        return false;
    if (!TraverseContents((*pPage)["Contents"]))
        return false;
    CObjectPtr pAnnots = (*pPage)["Annots"];
    if (pAnnots.IsNull() || !pAnnots->IsArray())
        return true;
    const int n = pAnnots->GetSize();
    for (int i = 0; i < n; ++i) {
        CObjectPtr pAnnot = pAnnots[i];
        if (pAnnot.IsNull())
            continue;
        if (!TraverseAnnotation(pAnnot, pPage))
            return false;
    }
    return true;
}

// Finds the one normal appearance in use and walks its resources; an annotation without one counts
// as success. N is either the stream itself or a dictionary of states, chosen by AS or, when that
// is not a name, by V. With AS "On", the entry "On" of N is taken.
bool CDocumentTraverser::TraverseAnnotation(CObject* pAnnotation, CObject* pPage) {
    (void)pPage;
    if (BSE::IsNull(pAnnotation) || !pAnnotation->IsDictionary())
        return true;
    CObjectPtr pAP = (*pAnnotation)["AP"];
    CObjectPtr pN = pAP.IsNull() || !pAP->IsDictionary() ? CObjectPtr() : pAP["N"];
    CObjectPtr pAppearance;
    if (!pN.IsNull() && pN->IsStream()) {
        pAppearance = pN;
    } else if (!pN.IsNull() && pN->IsDictionary() && pN->GetSize() > 0) {
        CObjectPtr pState = (*pAnnotation)["AS"];
        if (pState.IsNull() || !pState->IsName())
            pState = (*pAnnotation)["V"];
        if (!pState.IsNull() && pState->IsName()) {
            CObjectPtr p = pN[pState->GetName()];
            // A state that is itself a dictionary is represented by its first entry.
            if (!p.IsNull() && p->IsStream())
                pAppearance = p;
            else if (!p.IsNull() && p->IsDictionary() && p->GetBegin() != p->GetEnd())
                pAppearance = p->GetValue(p->GetBegin());
        }
    }
    if (pAppearance.IsNull() || !pAppearance->IsStream())
        return true;
    return TraverseResources(pAppearance["Resources"]);
}

// Goes through two levels, category and then resource name. A category that is not a dictionary,
// such as a ProcSet array, is skipped.
bool CDocumentTraverser::TraverseResources(CObject* pResources) {
    if (BSE::IsNull(pResources) || !pResources->IsDictionary())
        return true;
    for (int i = pResources->GetBegin(); i != pResources->GetEnd(); i = pResources->GetNext(i)) {
        char szCategory[80];
        const char* szKey = pResources->GetKey(i);
        // strncpy writes no terminator when the key fills the buffer, so the last byte is set by
        // hand; a longer key is cut to 79 characters.
        std::strncpy(szCategory, szKey != nullptr ? szKey : "", sizeof szCategory - 1);
        szCategory[sizeof szCategory - 1] = 0;
        CObjectPtr pCategory = pResources->GetValue(i);
        if (pCategory.IsNull() || !pCategory->IsDictionary())
            continue;
        for (int k = pCategory->GetBegin(); k != pCategory->GetEnd(); k = pCategory->GetNext(k))
            if (!OnResource(szCategory, pCategory->GetKey(k), pCategory->GetValue(k)))
                return false;
    }
    return true;
}

bool CDocumentTraverser::OnResource(const char* szCategory, const char* szName, CObject* pObject) {
    (void)szCategory, (void)szName, (void)pObject;
    return true;
}

bool CDocumentTraverser::TraverseContents(CObject* pContents) {
    return WalkContents(pContents, 0);
}

bool CDocumentTraverser::WalkContents(CObject* pContents, int nDepth) {
    if (BSE::IsNull(pContents))
        return true;
    if (pContents->IsStream() || pContents->IsDictionary())
        return OnContentStream(pContents);
    // Only arrays are remembered, so a stream listed twice is delivered twice. Reaching the depth
    // limit or a repeated array skips that branch without stopping the walk.
    if (!pContents->IsArray() || nDepth >= kMaxContentsDepth || !m_contentArrays.Enter(pContents))
        return true;
    const int n = pContents->GetSize();
    for (int i = 0; i < n; ++i)
        if (!WalkContents((*pContents)[i], nDepth + 1))
            return false;
    return true;
}

bool CDocumentTraverser::OnContentStream(CObject* pStream) {
    (void)pStream;
    return true;
}

} // namespace PDF
