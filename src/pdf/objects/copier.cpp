#include "pdf/objects/copier.h"

#include <string>

#include "pdf/objects/array.h"
#include "pdf/objects/containercopy.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/indirect.h"

namespace PDF {

// Counts one call of the copier's entry operations while it lives; the outermost call is the one
// that works off the queue. Left by a failure, the outermost call abandons what is still queued.
class CObjectCopier::CActiveCall {
public:
    explicit CActiveCall(CObjectCopier& copier) : m_copier(copier) { ++m_copier.m_nActiveCalls; }
    ~CActiveCall() {
        if (--m_copier.m_nActiveCalls == 0 && !m_copier.m_pending.empty())
            m_copier.AbandonPending();
    }
    CActiveCall(const CActiveCall&) = delete;
    CActiveCall& operator=(const CActiveCall&) = delete;

    bool IsOutermost() const { return m_copier.m_nActiveCalls == 1; }

private:
    CObjectCopier& m_copier;
};

// CObjectCopier -------------------------------------------------------------------------------

CObjectCopier::CObjectCopier(CFileImpl* pSourceFile, CFileImpl* pTargetFile) {
    SetFiles(pSourceFile, pTargetFile);
}

CObjectCopier::~CObjectCopier() {
    AbandonPending();
}

bool CObjectCopier::SetFiles(CFileImpl* pSourceFile, CFileImpl* pTargetFile) {
    m_pSourceFile = pSourceFile;
    m_pTargetFile = pTargetFile;
    return RegisterCopyFiles(pSourceFile, pTargetFile);
}

bool RegisterCopyFiles(CFileImpl* pSourceFile, CFileImpl* pTargetFile) {
    if (pSourceFile == nullptr || pTargetFile == nullptr)
        return false;
    const bool bRegistered = pTargetFile->RegisterSourceFile(pSourceFile);
    const bool bAdded = pSourceFile->AddTargetFile(pTargetFile);
    return bRegistered && bAdded;
}

CObjectPtr CObjectCopier::Traverse(CObject* pObject) {
    CActiveCall call(*this);
    CObjectPtr pResult = CObjectTraverser::Traverse(pObject);
    if (call.IsOutermost())
        WorkOffPending();
    return pResult;
}

CObjectPtr CopyDictionaryEntries(CObjectTraverser& traverser, CObject* pObject) {
    if (BSE::IsNull(pObject))
        return CObjectPtr();
    CObjectPtr pCopy = new CDictionaryObject();
    // The end is read again at every step; the key is kept aside, since a hook may change the
    // source meanwhile.
    for (int nPos = pObject->GetBegin(); nPos != pObject->GetEnd(); nPos = pObject->GetNext(nPos)) {
        const char* szKey = pObject->GetKey(nPos);
        if (szKey == nullptr)
            continue;
        const std::string key(szKey);
        CObjectPtr pValue = pObject->GetValue(nPos);
        CObjectPtr pResult = traverser.TraverseEntry(key.c_str(), pValue.Get());
        pCopy->AddEntry(key.c_str(), pResult); // a null result leaves the entry out
    }
    return pCopy;
}

CObjectPtr CopyArrayElements(CObjectTraverser& traverser, CObject* pObject) {
    if (BSE::IsNull(pObject))
        return CObjectPtr();
    CObjectPtr pCopy = new CArrayObject();
    pCopy->SetSize(pObject->GetSize());
    for (int i = 0; i < pObject->GetSize(); ++i) {
        CObjectPtr pElement = (*pObject)[i];
        CObjectPtr pResult = traverser.TraverseElement(i, pElement.Get());
        if (i < pCopy->GetSize())
            pCopy->SetAt(i, pResult);
        else
            pCopy->Add(pResult); // the source grew meanwhile
    }
    return pCopy;
}

CObjectPtr CObjectCopier::TraverseDictionary(CObject* pObject) {
    return CopyDictionaryEntries(*this, pObject);
}

CObjectPtr CObjectCopier::TraverseArray(CObject* pObject) {
    return CopyArrayElements(*this, pObject);
}

CObjectPtr CObjectCopier::TraverseIndirectObject(CObject* pObject) {
    CActiveCall call(*this);
    CObjectPtr pCopy = CopyIndirectObject(pObject);
    if (call.IsOutermost())
        WorkOffPending();
    return pCopy;
}

CObjectPtr CObjectCopier::OnDepthExceeded(CObject*) {
    return CObjectPtr();
}

CObjectPtr CObjectCopier::CopyIndirectObject(CObject* pSource) {
    if (BSE::IsNull(pSource) || pSource->GetType() != eIndirect || m_pTargetFile == nullptr)
        return CObjectPtr();
    const int nNumber = pSource->GetObjNumber();
    if (nNumber <= 0) {
        // Not in the copy map: only the copy being filled ends a cycle through it.
        for (auto it = m_unnumbered.rbegin(); it != m_unnumbered.rend(); ++it)
            if (it->first == pSource)
                return it->second;
    }
    const int nFlags = m_nFlags == 3 ? pSource->GetFlags() : m_nFlags;
    bool bCreated = false;
    // A source file that is not a registered file gives null (the target traces why).
    CObjectPtr pCopy = m_pTargetFile->GetOrCreateCopiedObject(dynamic_cast<CFileImpl*>(pSource->GetFile()),
                                                              nNumber, bCreated, nFlags);
    if (pCopy.IsNull() || !bCreated || pCopy->IsLocked())
        return pCopy;
    pCopy->Lock();
    if (m_nIndirectDepth >= kMaxIndirectDepth || GetDepth() >= kDeferDepth) {
        m_pending.push_back(SPending{CObjectPtr(pSource), pCopy, GetFillContext()});
        return pCopy;
    }
    FillCopy(pSource, pCopy.Get(), GetFillContext());
    return pCopy;
}

void CObjectCopier::FillCopy(CObject* pSource, CObject* pCopy, const void* pContext) {
    const int nNumber = pSource->GetObjNumber();
    const bool bUnnumbered = nNumber <= 0;
    ++m_nIndirectDepth;
    if (bUnnumbered)
        m_unnumbered.emplace_back(pSource, pCopy);
    m_filling.emplace_back(pCopy, pContext);
    bool bLoadedForCopy = false;
    try {
        // Whether the value is loaded now for the copy (it may then be dropped again after).
        auto* pIndirect = bUnnumbered ? nullptr : dynamic_cast<CIndirectObject*>(pSource);
        const bool bHadValue = pIndirect == nullptr || pIndirect->IsLoaded();
        CObjectPtr pValue = pSource->GetValueObject(); // loads the source
        bLoadedForCopy = !bHadValue && pIndirect->IsLoaded();
        FillCopyContent(pSource, pCopy, pContext);
    } catch (...) {
        --m_nIndirectDepth;
        if (bUnnumbered)
            m_unnumbered.pop_back();
        m_filling.pop_back();
        pCopy->Unlock();
        throw;
    }
    --m_nIndirectDepth;
    if (bUnnumbered)
        m_unnumbered.pop_back();
    m_filling.pop_back();
    pCopy->Unlock();
    if (m_bFlush && pCopy->Flush(true) && bLoadedForCopy)
        pSource->Unload(); // leaves a dirty or locked source alone
}

void CObjectCopier::FillCopyContent(CObject* pSource, CObject* pCopy, const void*) {
    CObjectPtr pValue = pSource->GetValueObject();
    CObjectPtr pStream = pSource->GetStreamObject();
    pCopy->SetValueObject(Traverse(pValue.Get()));
    pCopy->SetStreamObject(Traverse(pStream.Get()));
}

bool CObjectCopier::IsCopyToBeFilledIn(CObject* pCopy, const void* pContext) const {
    // (Copies being filled and those in the queue are locked: a complete one is answered at once.)
    if (pCopy == nullptr || !pCopy->IsLocked())
        return false;
    for (const auto& [pFilled, pFillContext] : m_filling)
        if (pFilled == pCopy)
            return pFillContext == pContext;
    for (const SPending& entry : m_pending)
        if (entry.m_pCopy.Get() == pCopy)
            return entry.m_pContext == pContext;
    return false;
}

void CObjectCopier::WorkOffPending() {
    while (!m_pending.empty()) {
        SPending entry = std::move(m_pending.front());
        m_pending.pop_front();
        FillCopy(entry.m_pSource.Get(), entry.m_pCopy.Get(), entry.m_pContext);
    }
}

void CObjectCopier::AbandonPending() {
    for (SPending& entry : m_pending)
        entry.m_pCopy->Unlock();
    m_pending.clear();
}

} // namespace PDF
