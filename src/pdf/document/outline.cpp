/*
 * Keeps the bookmark tree in step with its linked dictionaries. Loading an outline stores just its
 * First and Last objects; the first call that needs the children walks the Next chain, builds the
 * items and drops those two references. Edits change the child vector and mark the touched
 * outlines modified, and saving rebuilds the links from the vector's order. ReleaseChildren goes
 * back to the stored pair and a stored count. The document's registry, keyed by object number,
 * lets items find their parent and lets the reader notice objects already in use.
 */
#include "pdf/document/outline.h"

#include "base/trace.h"
#include "pdf/document/document.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"

namespace PDF {

namespace {

constexpr const char* kComponent = "PDF Outlines";

// Copies the text so that the title map compares characters, not pointers. A null title gives the
// empty key.
std::u16string TitleKey(const unsigned short* sz) {
    std::u16string key;
    if (sz != nullptr)
        for (; *sz != 0; ++sz)
            key.push_back(static_cast<char16_t>(*sz));
    return key;
}

// Keeps the outline's object loaded while its children are written.
struct SLockedObject {
    explicit SLockedObject(PDF::CObject* p) : m_p(p) {
        if (m_p != nullptr)
            m_p->Lock();
    }
    ~SLockedObject() {
        if (m_p != nullptr)
            m_p->Unlock();
    }
    // A copy would unlock the object a second time.
    SLockedObject(const SLockedObject&) = delete;
    SLockedObject& operator=(const SLockedObject&) = delete;
    PDF::CObject* m_p;
};

} // namespace

// COutline ---------------------------------------------------------------------------------

COutline::COutline() = default;

// The qualified call stays in this class, as virtual dispatch would during construction;
// COutlineItem's constructor runs its own LoadOutline instead.
COutline::COutline(PDF::CObject* pObject, CDocument* pDocument) {
    COutline::LoadOutline(pObject, pDocument);
}

COutline::~COutline() {
    // The number is given up only if it still stands for this outline, so a later registration by
    // another one survives. After DetachDocument the registry is not touched.
    if (m_pDocument != nullptr && !m_pObject.IsNull() && m_pObject->GetObjNumber() > 0 &&
        m_pDocument->FindSemanticObject(m_pObject->GetObjNumber()) == this)
        m_pDocument->UnregisterSemanticObject(m_pObject->GetObjNumber());
    m_pFirst = nullptr;
    m_pLast = nullptr;
    m_titles.clear();
    // A child may outlive this outline through another reference, and its parent pointer is not
    // counted, so it is cleared. A child that has moved to another parent keeps that one.
    for (auto& child : m_children)
        if (child && child->GetParent() == this)
            child->m_pParent = nullptr;
    m_children.clear();
}

bool COutline::LoadOutlinePart(PDF::CObject* pObject, CDocument* pDocument) {
    if (!CSemanticObject::Load(pObject, pDocument))
        return false;
    m_pDocument = pDocument;
    // Registering comes before any child is read, because a child's LoadOutline resolves its
    // Parent entry through this registry.
    if (pDocument != nullptr && !BSE::IsNull(pObject) && pObject->GetObjNumber() > 0)
        pDocument->RegisterSemanticObject(pObject->GetObjNumber(), this);
    CObjectPtr pCount = GetEntry(pObject, "Count");
    int64_t nCount = !pCount.IsNull() && pCount->IsInteger() ? pCount->GetIntegerValue() : 0;
    const bool bFirst = !GetEntry(pObject, "First").IsNull();
    // Without a usable Count, First decides: if it is missing this is an open leaf with nothing
    // left to read; if it is present the count is taken as 1, so the outline is open and its
    // children are read later.
    if (nCount == 0) {
        if (!bFirst) {
            m_nCount = 0;
            m_bOpen = true;
            m_bChildrenLoaded = true;
            return true;
        }
        BSE_TRACE("E", kComponent, "Outline has an invalid count.");
        nCount = 1;
    }
    // The range is made symmetrical so that SetOpen can negate the count without overflow.
    if (nCount > INT32_MAX)
        nCount = INT32_MAX;
    if (nCount < -INT32_MAX)
        nCount = -INT32_MAX;
    m_nCount = static_cast<int32_t>(nCount);
    // The sign carries the open state: 5 is open with five visible descendants, -5 is closed and
    // would show five when opened.
    m_bOpen = m_nCount >= 0;
    m_bChildrenLoaded = false;
    m_pFirst = GetEntry(pObject, "First");
    m_pLast = GetEntry(pObject, "Last");
    return true;
}

bool COutline::LoadOutline(PDF::CObject* pObject, CDocument* pDocument) {
    if (!LoadOutlinePart(pObject, pDocument))
        return false;
    m_bModified = false;
    return true;
}

// Answers from First while the children are unread, so asking does not trigger the walk.
bool COutline::HasChildren() const {
    return m_bChildrenLoaded ? !m_children.empty() : !m_pFirst.IsNull();
}

// The search starts with this outline itself, so a First that points back to its own owner is
// caught too.
bool COutline::IsAncestorObject(int nObjNumber) const {
    for (const COutline* p = this; p != nullptr; p = p->m_pParent)
        if (!p->m_pObject.IsNull() && p->m_pObject->GetObjNumber() == nObjNumber)
            return true;
    return false;
}

void COutline::ReadChildren() {
    if (m_bChildrenLoaded)
        return;
    // Set before the walk, so a chain cut short by an error is not walked again on the next
    // access.
    m_bChildrenLoaded = true;
    std::vector<CObjectPtr> walk;
    if (m_nDepth >= kMaxOutlineDepth) {
        if (!m_pFirst.IsNull())
            BSE_TRACE("E", kComponent, "Outline nested too deeply.");
    } else {
        for (CObjectPtr p = m_pFirst; !p.IsNull() && p->IsDictionary(); p = GetEntry(p, "Next")) {
            // An object met before: in this chain (locked), above this outline, or anywhere
            // else in the tree (already standing for a semantic object of the document).
            const int nNumber = p->GetObjNumber();
            if (p->IsLocked() || (nNumber > 0 && (IsAncestorObject(nNumber) ||
                                                  (m_pDocument != nullptr && m_pDocument->FindSemanticObject(nNumber) != nullptr)))) {
                BSE_TRACE("E", kComponent, "Loop detected for object %d", p->GetObjNumber());
                break;
            }
            // The lock doubles as the visited mark of this chain: if Next leads 5, 6, 5, the
            // second 5 is found locked and the children are 5 and 6. This also works for objects
            // without a number.
            p->Lock();
            walk.push_back(p);
        }
        // The marks come off only after the whole walk; taken off earlier, they would not reveal a
        // return to the start of the chain.
        for (CObjectPtr& p : walk)
            p->Unlock();
    }
    COutlineItem* pPrevious = nullptr;
    m_children.reserve(walk.size());
    for (CObjectPtr& p : walk) {
        BSE::CObjectPtr<COutlineItem> pItem(new COutlineItem());
        // The root is level 0 and its children level 1; an item that reaches kMaxOutlineDepth is
        // kept, but its own chain is not followed.
        pItem->m_nDepth = m_nDepth + 1;
        pItem->LoadOutline(p, m_pDocument);
        if (pItem->GetParent() == nullptr) {
            // The chain is this outline's: an item without a usable Parent still belongs here.
            pItem->m_pParent = this;
        }
        m_children.push_back(pItem);
        if (pPrevious != nullptr)
            pPrevious->SetNextSibling(pItem.Get());
        pPrevious = pItem.Get();
    }
    // From here on the vector alone describes the children; SaveOutlinePart fills these two again
    // just long enough to write them.
    m_pFirst = nullptr;
    m_pLast = nullptr;
}

// The reference is to the live vector: inserting, appending, removing or releasing children can
// invalidate iterators into it.
const std::vector<BSE::CObjectPtr<COutlineItem>>& COutline::GetChildren() {
    ReadChildren();
    return m_children;
}

COutlineItem* COutline::GetFirstChild() {
    const auto& c = GetChildren();
    return c.empty() ? nullptr : c.front().Get();
}

COutlineItem* COutline::GetLastChild() {
    const auto& c = GetChildren();
    return c.empty() ? nullptr : c.back().Get();
}

COutlineItem* COutline::FindChildByTitle(const unsigned short* szTitle) {
    ReadChildren();
    auto it = m_titles.find(TitleKey(szTitle));
    return it == m_titles.end() ? nullptr : it->second;
}

COutlineItem* COutline::FindChildByObject(PDF::CObject* pObject) {
    ReadChildren();
    if (BSE::IsNull(pObject))
        return nullptr;
    // Objects are compared by identity. GetObject creates and registers an object for a child that
    // has none, so this search can add objects to the file.
    for (auto& child : m_children)
        if (child->GetObject(m_pDocument) == pObject)
            return child.Get();
    return nullptr;
}

// An unknown item gives the number of children, which InsertChild accepts as the end position and
// RemoveChild ignores.
int COutline::IndexOfChild(COutlineItem* pItem) {
    ReadChildren();
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i].Get() == pItem)
            return static_cast<int>(i);
    return static_cast<int>(m_children.size());
}

// Each child counts as 1, plus its own count if that is positive, so what a closed child hides is
// left out. A leaf, an open child with 3 and a closed one with -4 give 1 + 4 + 1 = 6, or -6 if
// this outline is closed. Unread children are answered from the stored count.
int COutline::GetCount() {
    if (!m_bChildrenLoaded)
        return m_nCount;
    int64_t n = 0;
    for (auto& child : m_children) {
        const int c = child->GetCount();
        n += 1 + (c > 0 ? c : 0);
    }
    if (n > INT32_MAX)
        n = INT32_MAX;
    return m_bOpen ? static_cast<int>(n) : -static_cast<int>(n);
}

void COutline::MarkAncestorsModified() {
    for (COutline* p = m_pParent; p != nullptr; p = p->m_pParent) {
        p->m_bModified = true;
        // The first closed ancestor is still marked because its own Count changes in size; those
        // above it do not count what it hides.
        if (!p->m_bOpen)
            break;
    }
}

void COutline::SetOpen(bool bOpen) {
    m_bOpen = bOpen;
    m_bModified = true;
    // The stored count must change sign too, since GetCount returns it directly while the children
    // are unread.
    const int32_t n = m_nCount < 0 ? -m_nCount : m_nCount;
    m_nCount = bOpen ? n : -n;
}

// SetParent also marks the item modified, so its Parent entry is written again.
void COutline::Adopt(COutlineItem* pItem) {
    pItem->SetParent(this);
    pItem->m_nDepth = m_nDepth + 1;
}

void COutline::InsertChild(int nIndex, COutlineItem* pItem) {
    ReadChildren();
    if (pItem == nullptr || nIndex < 0 || nIndex > static_cast<int>(m_children.size()))
        return;
    m_children.insert(m_children.begin() + nIndex, BSE::CObjectPtr<COutlineItem>(pItem));
    Adopt(pItem);
    // Both neighbours need writing again: inserting X at 1 into A, B changes the Next of A and the
    // Prev of B.
    if (nIndex > 0) {
        m_children[nIndex - 1]->SetNextSibling(pItem);
        m_children[nIndex - 1]->SetModified(true);
    }
    if (nIndex + 1 < static_cast<int>(m_children.size())) {
        pItem->SetNextSibling(m_children[nIndex + 1].Get());
        m_children[nIndex + 1]->SetModified(true);
    } else {
        // The item may still point to a sibling from an earlier place.
        pItem->SetNextSibling(nullptr);
    }
    m_bModified = true;
}

void COutline::AppendChild(COutlineItem* pItem) {
    ReadChildren();
    if (pItem == nullptr)
        return;
    // Taken before push_back, after which the last child would be the new item itself.
    COutlineItem* pLast = m_children.empty() ? nullptr : m_children.back().Get();
    m_children.push_back(BSE::CObjectPtr<COutlineItem>(pItem));
    const unsigned short* szTitle = pItem->GetTitle().GetUnicode();
    // Untitled items stay out of the map, and of two appended items with one title the later
    // replaces the earlier.
    if (szTitle != nullptr && *szTitle != 0)
        m_titles[TitleKey(szTitle)] = pItem;
    Adopt(pItem);
    pItem->SetNextSibling(nullptr);
    if (pLast != nullptr) {
        pLast->SetNextSibling(pItem);
        pLast->SetModified(true);
    }
    m_bModified = true;
}

void COutline::RemoveChild(int nIndex) {
    ReadChildren();
    if (nIndex < 0 || nIndex >= static_cast<int>(m_children.size()))
        return;
    // This reference keeps the item alive after the erase, as the vector may have held the last
    // one.
    BSE::CObjectPtr<COutlineItem> pChild = m_children[nIndex];
    m_children.erase(m_children.begin() + nIndex);
    // Matched by pointer, not by title, because SetTitle does not update the map.
    for (auto it = m_titles.begin(); it != m_titles.end();) {
        if (it->second == pChild.Get())
            it = m_titles.erase(it);
        else
            ++it;
    }
    pChild->SetParent(nullptr);
    // After the erase, nIndex names the former follower: removing 1 from A, B, C leaves C at 1,
    // which becomes the next sibling of A.
    if (nIndex > 0) {
        m_children[nIndex - 1]->SetNextSibling(nIndex < static_cast<int>(m_children.size()) ? m_children[nIndex].Get()
                                                                                            : nullptr);
        m_children[nIndex - 1]->SetModified(true);
    }
    // The removed item still points to its follower, whose Prev entry is now out of date.
    if (pChild->GetNextSibling() != nullptr) {
        pChild->GetNextSibling()->SetModified(true);
        pChild->SetNextSibling(nullptr);
    }
    m_bModified = true;
}

PDF::CObject* COutline::GetObject(CDocument* pDocument) {
    if (pDocument != nullptr)
        m_pDocument = pDocument;
    // A new outline gets its object on demand, so a child can refer to its parent before the
    // parent's own entries are written.
    if (m_pObject.IsNull() && m_pDocument != nullptr && m_pDocument->GetFile() != nullptr) {
        m_pObject = m_pDocument->GetFile()->CreateIndirectObject(0, 0, 3);
        if (!m_pObject.IsNull() && m_pObject->GetObjNumber() > 0)
            m_pDocument->RegisterSemanticObject(m_pObject->GetObjNumber(), this);
    }
    return m_pObject.Get();
}

bool COutline::SaveOutlinePart(CDocument* pDocument) {
    CSemanticObject::Save(pDocument);
    PDF::CObject* pObject = GetObject(pDocument);
    if (pObject == nullptr)
        return false;
    if (HasChildren())
        pObject->AddEntry("Count", CObjectPtr(new CIntegerObject(GetCount())));
    else
        pObject->DeleteEntry("Count");
    SLockedObject lock(pObject);
    // Unread children are not touched; First and Last then still hold the loaded objects and are
    // written back below.
    if (m_bChildrenLoaded && !m_children.empty()) {
        CObjectPtr pPrevious;
        for (auto& child : m_children) {
            CObjectPtr pChild(child->Save(pDocument));
            // A child that cannot be saved is left out, and its neighbours are linked to each
            // other.
            if (pChild.IsNull())
                continue;
            if (pPrevious.IsNull()) {
                m_pFirst = pChild;
                pChild->DeleteEntry("Prev");
            } else {
                pPrevious->AddEntry("Next", pChild);
                // An item is flushed one step late, once its Next is known. For A, B, C: A gets
                // Next B and is flushed, then B gets Prev A; C is flushed after the loop. The lock
                // holds the child meanwhile, as its Prev is still to come.
                pChild->Lock();
                pPrevious->Flush(true);
                pChild->Unlock();
                pChild->AddEntry("Prev", pPrevious);
            }
            pPrevious = pChild;
        }
        if (!pPrevious.IsNull()) {
            // Removes a Next left over from an earlier order, in which this item was not the last.
            pPrevious->DeleteEntry("Next");
            m_pLast = pPrevious;
            pPrevious->Flush(true);
        }
    }
    if (!m_pFirst.IsNull()) {
        pObject->AddEntry("First", m_pFirst);
        pObject->AddEntry("Last", m_pLast);
    } else {
        pObject->DeleteEntry("First");
        pObject->DeleteEntry("Last");
    }
    if (m_bChildrenLoaded) {
        // The links are written; the objects are held again only while the children are not
        // loaded.
        m_pFirst = nullptr;
        m_pLast = nullptr;
    }
    return true;
}

PDF::CObject* COutline::Save(CDocument* pDocument) {
    // An outline without an object is written even if nothing was modified.
    if (!m_pObject.IsNull() && !m_bModified)
        return m_pObject.Get();
    if (!SaveOutlinePart(pDocument))
        return nullptr;
    return m_pObject.Get();
}

bool COutline::ReleaseChildren(CDocument* pDocument) {
    if (!m_bChildrenLoaded)
        return true;
    if (!m_children.empty()) {
        CObjectPtr pFirst(m_children.front()->Save(pDocument));
        CObjectPtr pLast(m_children.back()->Save(pDocument));
        if (pFirst.IsNull() || pLast.IsNull())
            return false;
        // The count is taken while the children still exist; afterwards GetCount has only this
        // stored value. The map goes with the vector because it holds plain pointers to the items.
        m_nCount = GetCount();
        m_pFirst = pFirst;
        m_pLast = pLast;
        m_titles.clear();
        m_children.clear();
        m_bChildrenLoaded = false;
        return true;
    }
    m_nCount = GetCount();
    return true;
}

// COutlineItem -----------------------------------------------------------------------------

COutlineItem::COutlineItem() = default;

COutlineItem::COutlineItem(PDF::CObject* pObject, CDocument* pDocument) {
    COutlineItem::LoadOutline(pObject, pDocument);
}

bool COutlineItem::LoadOutline(PDF::CObject* pObject, CDocument* pDocument) {
    if (!LoadOutlinePart(pObject, pDocument))
        return false;
    CObjectPtr pTitle = GetEntry(pObject, "Title");
    m_title = !pTitle.IsNull() && pTitle->IsString() ? CTextString(pTitle->GetStringValue()) : CTextString();
    m_pParent = nullptr;
    CObjectPtr pParent = GetEntry(pObject, "Parent");
    // The parent stays null if the registry has no outline under that number; ReadChildren then
    // puts the item under the outline whose chain it came from.
    if (pDocument != nullptr && !pParent.IsNull() && pParent->GetObjNumber() > 0)
        m_pParent = dynamic_cast<COutline*>(pDocument->FindSemanticObject(pParent->GetObjNumber()));
    m_pDestination = GetEntry(pObject, "Dest");
    m_pAction = GetEntry(pObject, "A");
    m_color = ReadColor(GetEntry(pObject, "C"));
    CObjectPtr pFlags = GetEntry(pObject, "F");
    m_nFlags = !pFlags.IsNull() && pFlags->IsInteger() ? static_cast<int32_t>(pFlags->GetIntegerValue()) : 0;
    m_bModified = false;
    return true;
}

void COutlineItem::SetOpen(bool bOpen) {
    if (bOpen == m_bOpen)
        return;
    // Ancestors count the visible descendants of this item: closing one that shows 3 takes an open
    // parent from 4 to 1. A leaf changes nothing above it.
    if (HasChildren())
        MarkAncestorsModified();
    COutline::SetOpen(bOpen);
}

void COutlineItem::InsertChild(int nIndex, COutlineItem* pItem) {
    COutline::InsertChild(nIndex, pItem);
    MarkAncestorsModified();
}

void COutlineItem::AppendChild(COutlineItem* pItem) {
    COutline::AppendChild(pItem);
    MarkAncestorsModified();
}

void COutlineItem::RemoveChild(int nIndex) {
    COutline::RemoveChild(nIndex);
    MarkAncestorsModified();
}

void COutlineItem::SetTitle(const CString& title) {
    m_title = CTextString(title);
    m_bModified = true;
}

// The D entry of the action wins; Dest is the fallback when there is none.
CObjectPtr COutlineItem::GetDestinationEntry() {
    CObjectPtr pD = GetEntry(m_pAction, "D");
    return !pD.IsNull() ? pD : m_pDestination;
}

CDestination COutlineItem::GetDestination(CDocument* pDocument) {
    return CDestination(pDocument, GetDestinationEntry());
}

PDF::CObject* COutlineItem::Save(CDocument* pDocument) {
    if (!m_pObject.IsNull() && !m_bModified)
        return m_pObject.Get();
    if (!SaveOutlinePart(pDocument))
        return nullptr;
    PDF::CObject* pObject = m_pObject.Get();
    pObject->AddEntry("Title", CObjectPtr(new CStringObject(m_title)));
    if (m_pParent != nullptr) {
        PDF::CObject* pParent = m_pParent->GetObject(pDocument);
        if (pParent != nullptr)
            pObject->AddEntry("Parent", CObjectPtr(pParent));
        else
            pObject->DeleteEntry("Parent");
    } else {
        pObject->DeleteEntry("Parent");
    }
    if (!m_pDestination.IsNull())
        pObject->AddEntry("Dest", m_pDestination);
    if (!m_pAction.IsNull())
        pObject->AddEntry("A", m_pAction);
    if (m_color.m_nCount > 0)
        pObject->AddEntry("C", CreateColorArray(m_color));
    else
        pObject->DeleteEntry("C");
    if (m_nFlags != 0)
        pObject->AddEntry("F", CObjectPtr(new CIntegerObject(m_nFlags)));
    else
        pObject->DeleteEntry("F");
    // Cleared only after all entries are in, so a save that fails earlier leaves the item
    // modified.
    m_bModified = false;
    return pObject;
}

} // namespace PDF
