// The embedded files of a document: adding them to an output document with their
// associations, finding them by key, and listing every file specification of a document.
#include <unordered_set>

#include "base/format.h"
#include "base/trace.h"
#include "pdf/document/document.h"
#include "pdf/document/embeddedfile.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"

namespace PDF {

namespace {

// An identity for a node: the object number of an indirect object, else its address.
uintptr_t NodeKey(CObject* p) {
    // The two kinds of key can't collide: a shifted object number is even, and an address gets its
    // low bit set and so is odd. Object 7 gives 14, a direct object at 0x1000 gives 0x1001.
    const int n = p->IsIndirect() ? p->GetObjNumber() : 0;
    return n > 0 ? static_cast<uintptr_t>(n) << 1 : reinterpret_cast<uintptr_t>(p) | 1u;
}

} // namespace

bool CDocument::AddEmbeddedFile(CEmbeddedFile* pFile, unsigned int nNumber) {
    if (pFile == nullptr)
        return false;
    BSE::CObjectPtr<CEmbeddedFile> pHold(pFile);
    // A key is set only after the tree has accepted the file, so a non-empty key means an earlier
    // call succeeded. The repeated call reports success and changes nothing.
    if (!pFile->GetKey().IsEmpty()) {
        BSE_TRACE("D", "PDF Document", "Embedded file was added to document already.");
        return true;
    }
    const CCompliance* pCompliance = GetCompliance();
    bool bAssociate = true;
    // From part 3 on, a file without an association goes to 0, which stands for the catalog. Below
    // that, PDF 1.x output drops the association: a file meant for page 4 gets -1 under 1.7 but
    // keeps 4 under 2.0.
    if (pCompliance->GetPart() >= 3) {
        if (pFile->GetAssociatedPage() < 0)
            pFile->SetAssociatedPage(0);
    } else if (pCompliance->GetVersion().m_nMajor < 2) {
        pFile->SetAssociatedPage(-1);
        bAssociate = false;
    }
    CObjectPtr pTarget;
    const int nAssociated = pFile->GetAssociatedPage();
    if (bAssociate && nAssociated == 0) {
        pTarget = m_catalog;
    } else if (bAssociate && nAssociated >= 1) {
        pTarget = m_pPageTree ? m_pPageTree->GetPage(nAssociated) : CObjectPtr();
        if (pTarget.IsNull())
            return false;
    }
    // Saved only after the target page was found, so that a bad page number fails before the
    // specification is written.
    CObjectPtr pSpec(pFile->Save(this));
    if (pSpec.IsNull())
        return false;
    if (!pTarget.IsNull()) {
        CObjectPtr pAF = pTarget["AF"];
        if (pAF.IsNull() || !pAF->IsArray()) {
            pAF = m_pFile->CreateIndirectObject(0, 0, 3);
            if (!pAF.IsNull()) {
                pAF->SetValueObject(CObjectPtr(new CArrayObject()));
                pTarget->AddEntry("AF", pAF);
            }
        }
        if (!pAF.IsNull()) {
            pAF->Add(pSpec);
            // A direct array is stored as part of its owner, so it is the owner that has to be
            // marked as changed.
            if (!pAF->IsIndirect())
                pTarget->SetDirty(true);
            // An indirect array stays in memory until the document is written: later files
            // are appended to it.
            if (nAssociated >= 1 && m_bAssociatedPagesKnown && pSpec->IsIndirect())
                m_associatedPages[pSpec->GetObjNumber()] = nAssociated;
        }
    }
    CTextString key;
    // The number makes equal file names distinct and leads the key: 12 and "a.txt" give
    // "<12>a.txt".
    if (nNumber != 0) {
        unsigned short prefix[12];
        static const unsigned short kFormat[] = {'<', '%', 'd', '>', 0};
        BSE::SPrintfU16(prefix, 12, kFormat, static_cast<int>(nNumber));
        key.SetUnicode(prefix);
    }
    key.Append(pFile->GetFileName());
    const bool bAdded = m_pEmbeddedFilesTree->AddUnique(key, pSpec.Get());
    // A refused key stays unset, so that a later attempt is not taken for a file added before.
    if (bAdded)
        pFile->SetKey(key);
    m_bChanged = true;
    return bAdded;
}

CObjectPtr CDocument::FindEmbeddedFile(const CString& key) {
    // As long as files wait in the output tree, only that tree is asked. PrepareSave moves them to
    // the catalog and empties the tree, after which the catalog's name tree answers.
    if (m_pEmbeddedFilesTree->GetCount() > 0)
        return CObjectPtr(m_pEmbeddedFilesTree->Lookup(key));
    CObjectPtr pNames = m_catalog.IsNull() ? CObjectPtr() : m_catalog["Names"];
    CObjectPtr pTree = pNames.IsNull() || !pNames->IsDictionary() ? CObjectPtr() : pNames["EmbeddedFiles"];
    return pTree.IsNull() ? CObjectPtr() : FindNameTreeEntry(pTree, key);
}

CObjectPtr CDocument::FindEmbeddedFileByObject(CObject* pObject) {
    if (pObject == nullptr || !pObject->IsString())
        return CObjectPtr();
    return FindEmbeddedFile(pObject->GetStringValue());
}

void CDocument::CollectEmbeddedFiles(CObject* pNode) {
    if (pNode == nullptr || !pNode->IsDictionary() || m_embeddedFiles.IsNull())
        return;
    // Each node is entered once per walk and the walk goes at most kMaxTreeDepth deep, so a
    // tree whose Kids loop or nest without end is walked in time bounded by its nodes.
    std::unordered_set<uintptr_t> visited;
    struct SItem {
        CObjectPtr node;
        int depth;
    };
    std::vector<SItem> stack;
    stack.push_back({CObjectPtr(pNode), 0});
    while (!stack.empty()) {
        SItem item = stack.back();
        stack.pop_back();
        if (item.node.IsNull() || !item.node->IsDictionary() || !visited.insert(NodeKey(item.node.Get())).second)
            continue;
        // A node with Names is taken as a leaf, and its Kids are not looked at. Names alternates
        // key and value, so in [k0 v0 k1 v1] the specifications are at 1 and 3.
        CObjectPtr pNames = item.node["Names"];
        if (!pNames.IsNull()) {
            if (pNames->IsArray())
                for (int i = 1; i < pNames->GetSize(); i += 2)
                    m_embeddedFiles->Add(pNames[i]);
            continue;
        }
        CObjectPtr pKids = item.node["Kids"];
        if (pKids.IsNull() || !pKids->IsArray() || item.depth >= kMaxTreeDepth)
            continue;
        // Pushed last to first, so that the kids are walked in order.
        for (int i = pKids->GetSize() - 1; i >= 0; --i)
            stack.push_back({pKids[i], item.depth + 1});
    }
}

int CDocument::GetEmbeddedFileCount() {
    if (!m_embeddedFiles.IsNull())
        return m_embeddedFiles->GetSize();
    // Created before the walk because CollectEmbeddedFiles returns at once without it. Being
    // non-null also marks the list as built, so even an empty result is kept until the document
    // closes.
    m_embeddedFiles = new CArrayObject();
    CObjectPtr pNames = m_catalog.IsNull() ? CObjectPtr() : m_catalog["Names"];
    CObjectPtr pTree = pNames.IsNull() || !pNames->IsDictionary() ? CObjectPtr() : pNames["EmbeddedFiles"];
    CollectEmbeddedFiles(pTree.Get());
    const int nPages = GetPageCount();
    for (int n = 1; n <= nPages; ++n) {
        CObjectPtr pPage = m_pPageTree->GetPage(n);
        if (pPage.IsNull())
            continue;
        CObjectPtr pAnnots = pPage["Annots"];
        const int nAnnots = !pAnnots.IsNull() && pAnnots->IsArray() ? pAnnots->GetSize() : 0;
        for (int i = 0; i < nAnnots; ++i) {
            CObjectPtr pAnnot = pAnnots[i];
            CObjectPtr pFS = pAnnot.IsNull() || !pAnnot->IsDictionary() ? CObjectPtr() : pAnnot["FS"];
            if (pFS.IsNull())
                continue;
            // The mark is set on any FS that is present, also on one that has no EF dictionary and
            // therefore does not enter the list.
            pFS->SetUserData(reinterpret_cast<void*>(1));
            CObjectPtr pEF = pFS->IsDictionary() ? pFS["EF"] : CObjectPtr();
            if (!pEF.IsNull() && pEF->IsDictionary())
                m_embeddedFiles->Add(pFS);
        }
        // Keeps memory bounded while all pages are visited. A page is dropped only if it can be
        // read again from the input, has no unsaved changes and is not locked by a user.
        if (m_pFile->GetInputStream() != nullptr && !pPage->IsDirty() && !pPage->IsLocked())
            pPage->Unload();
    }
    SortEmbeddedFiles();
    return m_embeddedFiles->GetSize();
}

CObjectPtr CDocument::GetEmbeddedFile(int nIndex) {
    // Counting first builds the list if need be, so the index is checked against the finished,
    // sorted list.
    const int n = GetEmbeddedFileCount();
    return nIndex >= 0 && nIndex < n ? m_embeddedFiles[nIndex] : CObjectPtr();
}

bool CDocument::AddEmbeddedFileEntry(CTextString& key, CObject* pSpec, bool bAddToList) {
    const bool bAdded = m_pEmbeddedFilesTree->AddUnique(key, pSpec);
    if (bAdded && bAddToList) {
        // Called to make sure that the list exists before the append. It is built from the catalog
        // and the annotations, not from the output tree, so the new specification has to be added
        // by hand and the list sorted again.
        GetEmbeddedFileCount();
        m_embeddedFiles->Add(CObjectPtr(pSpec));
        SortEmbeddedFiles();
    }
    return bAdded;
}

int CDocument::FindAssociatedPage(CObject* pSpec) {
    if (pSpec == nullptr)
        return -1;
    const int nPages = GetPageCount();
    // An indirect specification is found through the map by its object number. If several pages
    // list the same file, the last page wins, because each assignment replaces the one before; the
    // direct search below gives the same answer.
    if (pSpec->IsIndirect() && pSpec->GetObjNumber() > 0) {
        if (!m_bAssociatedPagesKnown) {
            // One walk over the pages for every file of the document.
            m_bAssociatedPagesKnown = true;
            for (int n = 1; n <= nPages; ++n) {
                CObjectPtr pPage = m_pPageTree->GetPage(n);
                CObjectPtr pAF = pPage.IsNull() ? CObjectPtr() : pPage["AF"];
                const int nSize = !pAF.IsNull() && pAF->IsArray() ? pAF->GetSize() : 0;
                for (int i = 0; i < nSize; ++i) {
                    CObjectPtr p = pAF[i];
                    if (!p.IsNull() && p->IsIndirect() && p->GetObjNumber() > 0)
                        m_associatedPages[p->GetObjNumber()] = n;
                }
                if (!pPage.IsNull() && m_pFile->GetInputStream() != nullptr && !pPage->IsDirty() && !pPage->IsLocked())
                    pPage->Unload();
            }
        }
        auto it = m_associatedPages.find(pSpec->GetObjNumber());
        return it != m_associatedPages.end() ? it->second : -1;
    }
    // A direct specification can only stand in an AF array that holds this very object.
    int nFound = -1;
    for (int n = 1; n <= nPages; ++n) {
        CObjectPtr pPage = m_pPageTree->GetPage(n);
        CObjectPtr pAF = pPage.IsNull() ? CObjectPtr() : pPage["AF"];
        const int nSize = !pAF.IsNull() && pAF->IsArray() ? pAF->GetSize() : 0;
        for (int i = 0; i < nSize; ++i)
            if (pAF[i].Get() == pSpec)
                nFound = n;
    }
    return nFound;
}

} // namespace PDF
