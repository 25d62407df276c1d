// The document outline (bookmarks): the outline dictionary of the catalog's Outlines entry and
// its items, linked by First, Last, Next, Prev and Parent.
//
// Children are read from the file on first access. The counts of visible descendants follow
// opening, closing, inserting, appending and removing items, and Save writes the whole tree
// back with all links, flushing finished items to the file as it goes.
//
// Hostile trees: a sibling chain that comes back to an item already met, or a First that leads
// back to an ancestor, ends there with the trace "Loop detected for object %d"; items deeper
// than kMaxOutlineDepth are read without children ("Outline nested too deeply."). A Parent
// entry is taken as the parent only when the object registered for it is an outline.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "colour/values/colorvalue.h"
#include "pdf/document/destination.h"
#include "pdf/document/semantic.h"
#include "pdf/objects/textstring.h"

namespace PDF {

class CDocument;
class COutlineItem;

constexpr int kMaxOutlineDepth = 100;

class COutline : public CSemanticObject {
public:
    // An empty, open root.
    COutline();
    // Loaded from the object in the document.
    COutline(PDF::CObject* pObject, CDocument* pDocument);

    virtual void SetOpen(bool bOpen);
    virtual void InsertChild(int nIndex, COutlineItem* pItem);
    virtual void AppendChild(COutlineItem* pItem);
    virtual void RemoveChild(int nIndex);
    virtual bool LoadOutline(PDF::CObject* pObject, CDocument* pDocument);
    // The outline's object, created in the document's file when missing (and registered).
    PDF::CObject* GetObject(CDocument* pDocument);
    using CSemanticObject::GetObject;
    PDF::CObject* Save(CDocument* pDocument) override;

    bool IsOpen() const { return m_bOpen; }
    bool HasChildren() const;
    const std::vector<BSE::CObjectPtr<COutlineItem>>& GetChildren();
    COutlineItem* GetFirstChild();
    COutlineItem* GetLastChild();
    COutlineItem* FindChildByTitle(const unsigned short* szTitle);
    COutlineItem* FindChildByObject(PDF::CObject* pObject);
    int IndexOfChild(COutlineItem* pItem);
    int GetCount();
    bool ReleaseChildren(CDocument* pDocument);
    COutline* GetParent() const { return m_pParent; }
    void SetParent(COutline* pParent) {
        m_pParent = pParent;
        m_bModified = true;
    }
    CDocument* GetDocument() const { return m_pDocument; }
    // Forgets the document (it is closing); the outline stays usable as a detached model.
    void DetachDocument() { m_pDocument = nullptr; }
    // Nesting level: 0 for the root.
    int GetDepth() const { return m_nDepth; }

protected:
    ~COutline() override;
    // The ancestors from the parent up, stopping after the first closed one, become modified.
    void MarkAncestorsModified();
    bool SaveOutlinePart(CDocument* pDocument);
    bool LoadOutlinePart(PDF::CObject* pObject, CDocument* pDocument);
    // A child changed its position: its level follows its parent's.
    void Adopt(COutlineItem* pItem);

    CDocument* m_pDocument = nullptr;
    std::vector<BSE::CObjectPtr<COutlineItem>> m_children;
    std::unordered_map<std::u16string, COutlineItem*> m_titles;
    COutline* m_pParent = nullptr;
    bool m_bOpen = true;
    bool m_bChildrenLoaded = true;
    int32_t m_nCount = 0;
    CObjectPtr m_pFirst;
    CObjectPtr m_pLast;
    int m_nDepth = 0;

private:
    void ReadChildren();
    bool IsAncestorObject(int nObjNumber) const;
};

class COutlineItem : public COutline {
public:
    COutlineItem();
    COutlineItem(PDF::CObject* pObject, CDocument* pDocument);

    void SetOpen(bool bOpen) override;
    void InsertChild(int nIndex, COutlineItem* pItem) override;
    void AppendChild(COutlineItem* pItem) override;
    void RemoveChild(int nIndex) override;
    bool LoadOutline(PDF::CObject* pObject, CDocument* pDocument) override;
    PDF::CObject* Save(CDocument* pDocument) override;

    COutlineItem* GetNextSibling() const { return m_pNext; }
    void SetNextSibling(COutlineItem* pNext) { m_pNext = pNext; }
    CTextString& GetTitle() { return m_title; }
    void SetTitle(const CString& title);
    CObjectPtr GetDestinationEntry();
    CDestination GetDestination(CDocument* pDocument);
    CObjectPtr GetDestinationObject() const { return m_pDestination; }
    void SetDestination(const CObjectPtr& p) {
        m_pDestination = p;
        m_bModified = true;
    }
    CObjectPtr GetAction() const { return m_pAction; }
    void SetAction(const CObjectPtr& p) {
        m_pAction = p;
        m_bModified = true;
    }
    const DOC::CColorValue& GetColor() const { return m_color; }
    void SetColor(const DOC::CColorValue& c) {
        m_color = c;
        m_bModified = true;
    }
    int32_t GetFlags() const { return m_nFlags; }
    void SetFlags(int32_t n) {
        m_nFlags = n;
        m_bModified = true;
    }

protected:
    ~COutlineItem() override = default;

private:
    CTextString m_title;
    CObjectPtr m_pDestination;
    CObjectPtr m_pAction;
    DOC::CColorValue m_color;
    int32_t m_nFlags = 0;
    COutlineItem* m_pNext = nullptr;
};

} // namespace PDF
