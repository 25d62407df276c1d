/*
 * Walks, stacks and deep-copies trees of OCR elements, using Accept to reach the operation for an
 * element's class. The traverser recurses through the child cursor stored in the container, while
 * the stack only records the visited element and leaves descending to its caller. The copier works
 * bottom-up: a visit leaves its new element in the single slot m_pCopy, and CopyChildren takes it
 * out and appends it to the parent's copy before visiting the next sibling. Parents left without
 * children are mostly dropped, with exceptions for pictures, table cells and tables.
 */
#include "ocr/ocrvisitor.h"

#include <memory>

namespace TIFF {

namespace {

// The position is the container's own cursor, so a visitor that iterates this same container while
// a child is being visited moves this loop too. Deeper levels do not interfere, because they use
// their own containers' cursors.
template <class T> void WalkOcrChildren(COcrContainer<T>& container, IOcrVisitor& visitor) {
    for (T* p = container.GetFirst(); p != nullptr; p = container.GetNext())
        p->Accept(visitor);
}

} // namespace

// Traverser.
void COcrTraverser::VisitResult(COCRResult& e) { WalkOcrChildren(e, *this); }
void COcrTraverser::VisitHeader(COcrHeader& e) { WalkOcrChildren(e, *this); }
void COcrTraverser::VisitFooter(COcrFooter& e) { WalkOcrChildren(e, *this); }
void COcrTraverser::VisitPageSection(COcrPageSection& e) { WalkOcrChildren(e, *this); }
void COcrTraverser::VisitArtifact(COcrArtifact& e) { WalkOcrChildren(e, *this); }
void COcrTraverser::VisitIncutGroup(COcrIncutGroup& e) { WalkOcrChildren(e, *this); }
void COcrTraverser::VisitIncut(COcrIncut& e) { WalkOcrChildren(e, *this); }
void COcrTraverser::VisitFootnote(COcrFootnote& e) { WalkOcrChildren(e, *this); }
void COcrTraverser::VisitPicture(COcrPicture& e) { WalkOcrChildren(e, *this); }
// A barcode has no child list, so the descent ends here, as it does at a text run.
void COcrTraverser::VisitBarcode(COcrBarcode&) {}
void COcrTraverser::VisitTable(COcrTable& e) { WalkOcrChildren(e, *this); }
void COcrTraverser::VisitTableRow(COcrTableRow& e) { WalkOcrChildren(e, *this); }
void COcrTraverser::VisitTableCell(COcrTableCell& e) { WalkOcrChildren(e, *this); }
void COcrTraverser::VisitCaption(COcrCaption& e) { WalkOcrChildren(e, *this); }
void COcrTraverser::VisitText(COcrText& e) { WalkOcrChildren(e, *this); }
void COcrTraverser::VisitList(COcrList& e) { WalkOcrChildren(e, *this); }
void COcrTraverser::VisitListItem(COcrListItem& e) { WalkOcrChildren(e, *this); }
// A heading arrives here and not in VisitParagraph, although its class derives from COcrParagraph.
// A subclass that treats both alike must override both.
void COcrTraverser::VisitHeading(COcrHeading& e) { WalkOcrChildren(e, *this); }
void COcrTraverser::VisitParagraph(COcrParagraph& e) { WalkOcrChildren(e, *this); }
void COcrTraverser::VisitWord(COcrWord& e) { WalkOcrChildren(e, *this); }
void COcrTraverser::VisitTextFragment(COcrTextFragment&) {}

// Stack.
namespace {

// Rewinding lets the caller fetch children with GetNext from child 0, whatever an earlier walk
// left behind. Visiting an element that is already on the stack therefore restarts its iteration
// as well. IOcrElement is a virtual base, so getting back from a popped pointer to the concrete
// class takes a dynamic_cast or another Accept.
template <class T> void PushOcrContainer(BSE::CBasicArray<IOcrElement*>& stack, COcrContainer<T>& e) {
    e.ResetCursor();
    stack.Add(static_cast<IOcrElement*>(&e));
}

} // namespace

void COcrStack::VisitResult(COCRResult& e) { PushOcrContainer(m_stack, e); }
void COcrStack::VisitHeader(COcrHeader& e) { PushOcrContainer(m_stack, e); }
void COcrStack::VisitFooter(COcrFooter& e) { PushOcrContainer(m_stack, e); }
void COcrStack::VisitPageSection(COcrPageSection& e) { PushOcrContainer(m_stack, e); }
void COcrStack::VisitArtifact(COcrArtifact& e) { PushOcrContainer(m_stack, e); }
void COcrStack::VisitIncutGroup(COcrIncutGroup& e) { PushOcrContainer(m_stack, e); }
void COcrStack::VisitIncut(COcrIncut& e) { PushOcrContainer(m_stack, e); }
void COcrStack::VisitFootnote(COcrFootnote& e) { PushOcrContainer(m_stack, e); }
void COcrStack::VisitPicture(COcrPicture& e) { PushOcrContainer(m_stack, e); }
void COcrStack::VisitBarcode(COcrBarcode& e) { m_stack.Add(static_cast<IOcrElement*>(&e)); }
void COcrStack::VisitTable(COcrTable& e) { PushOcrContainer(m_stack, e); }
void COcrStack::VisitTableRow(COcrTableRow& e) { PushOcrContainer(m_stack, e); }
void COcrStack::VisitTableCell(COcrTableCell& e) { PushOcrContainer(m_stack, e); }
void COcrStack::VisitCaption(COcrCaption& e) { PushOcrContainer(m_stack, e); }
void COcrStack::VisitText(COcrText& e) { PushOcrContainer(m_stack, e); }
void COcrStack::VisitList(COcrList& e) { PushOcrContainer(m_stack, e); }
void COcrStack::VisitListItem(COcrListItem& e) { PushOcrContainer(m_stack, e); }
void COcrStack::VisitHeading(COcrHeading& e) { PushOcrContainer(m_stack, e); }
void COcrStack::VisitParagraph(COcrParagraph& e) { PushOcrContainer(m_stack, e); }
void COcrStack::VisitWord(COcrWord& e) { PushOcrContainer(m_stack, e); }
void COcrStack::VisitTextFragment(COcrTextFragment& e) { m_stack.Add(static_cast<IOcrElement*>(&e)); }

// The element still belongs to its tree; the caller must not delete it.
IOcrElement* COcrStack::Pop() {
    const int n = m_stack.GetCount();
    if (n == 0)
        return nullptr;
    IOcrElement* p = m_stack.GetAt(n - 1);
    m_stack.RemoveAt(n - 1);
    return p;
}

IOcrElement* COcrStack::Top() const {
    const int n = m_stack.GetCount();
    return n == 0 ? nullptr : m_stack.GetAt(n - 1);
}

void COcrStack::Clear() { m_stack = BSE::CBasicArray<IOcrElement*>(); }

// Copier.
COcrCopier::~COcrCopier() { delete m_pCopy; }

// Deletes a pending copy that nobody took, so p must not be the pointer already held. Null just
// empties the slot.
void COcrCopier::SetCopy(IOcrElement* p) {
    delete m_pCopy;
    m_pCopy = p;
}

// Reads src by index, not by cursor, so a walk of the source that is under way keeps its place.
template <class S, class D> bool COcrCopier::CopyChildren(const COcrContainer<S>& src, COcrContainer<D>& dst) {
    bool bAdded = false;
    for (int i = 0; i < src.GetCount(); ++i) {
        S* pChild = src.GetAt(i);
        if (pChild == nullptr)
            break;
        pChild->Accept(*this);
        // Emptying the slot at once means that a sibling whose visit stores nothing is seen as
        // null, not as this copy again.
        std::unique_ptr<IOcrElement> pCopy(TakeCopy());
        if (!pCopy)
            continue;
        // A copy that cannot stand in this container (a subclass made another class) is dropped.
        D* pTyped = dynamic_cast<D*>(pCopy.get());
        if (pTyped == nullptr)
            continue;
        // Until here pCopy would delete a rejected element; from here dst becomes the owner.
        pCopy.release();
        dst.Add(pTyped);
        bAdded = true;
    }
    return bAdded;
}

namespace {

// A new empty element, kept only when the copy of its children gave something.
template <class E> E* KeepIfFilled(std::unique_ptr<E>& p) {
    if (p->GetCount() == 0)
        return nullptr;
    return p.release();
}

} // namespace

// Copies children only. Classes with data of their own, such as a box or spans, need their own
// copy method.
template <class E> E* COcrCopier::CopyContainer(const E& src) {
    auto p = std::make_unique<E>();
    CopyChildren(src, *p);
    return KeepIfFilled(p);
}

void COcrCopier::VisitResult(COCRResult&) {}
void COcrCopier::VisitHeader(COcrHeader&) {}
// The copy is finished before SetCopy runs, and its descendants have by then been taken out of the
// slot by CopyChildren.
void COcrCopier::VisitFooter(COcrFooter& e) { SetCopy(CopyFooter(e)); }
void COcrCopier::VisitPageSection(COcrPageSection& e) { SetCopy(CopyPageSection(e)); }
void COcrCopier::VisitArtifact(COcrArtifact& e) { SetCopy(CopyArtifact(e)); }
void COcrCopier::VisitIncutGroup(COcrIncutGroup& e) { SetCopy(CopyIncutGroup(e)); }
void COcrCopier::VisitIncut(COcrIncut& e) { SetCopy(CopyIncut(e)); }
void COcrCopier::VisitFootnote(COcrFootnote& e) { SetCopy(CopyFootnote(e)); }
void COcrCopier::VisitPicture(COcrPicture& e) { SetCopy(CopyPicture(e)); }
void COcrCopier::VisitBarcode(COcrBarcode& e) { SetCopy(CopyBarcode(e)); }
void COcrCopier::VisitTable(COcrTable& e) { SetCopy(CopyTable(e)); }
void COcrCopier::VisitTableRow(COcrTableRow& e) { SetCopy(CopyTableRow(e)); }
void COcrCopier::VisitTableCell(COcrTableCell& e) { SetCopy(CopyTableCell(e)); }
void COcrCopier::VisitCaption(COcrCaption& e) { SetCopy(CopyCaption(e)); }
void COcrCopier::VisitText(COcrText& e) { SetCopy(CopyText(e)); }
void COcrCopier::VisitList(COcrList& e) { SetCopy(CopyList(e)); }
void COcrCopier::VisitListItem(COcrListItem& e) { SetCopy(CopyListItem(e)); }
void COcrCopier::VisitHeading(COcrHeading& e) { SetCopy(CopyHeading(e)); }
void COcrCopier::VisitParagraph(COcrParagraph& e) { SetCopy(CopyParagraph(e)); }
void COcrCopier::VisitWord(COcrWord& e) { SetCopy(CopyWord(e)); }
void COcrCopier::VisitTextFragment(COcrTextFragment& e) { SetCopy(CopyTextFragment(e)); }

// The slot is cleared first, otherwise a leftover copy could be taken as the result of the first
// child that produces none. The blank-page flag and the three texts of dst stay as they are. src
// and dst must differ, since the loop rereads the count while dst grows.
void COcrCopier::CopyResult(const COCRResult& src, COCRResult& dst) {
    SetCopy(nullptr);
    CopyChildren(src, dst);
}

COcrHeader* COcrCopier::CopyHeader(const COcrHeader& src) { return CopyContainer(src); }
COcrFooter* COcrCopier::CopyFooter(const COcrFooter& src) { return CopyContainer(src); }
COcrPageSection* COcrCopier::CopyPageSection(const COcrPageSection& src) { return CopyContainer(src); }
COcrArtifact* COcrCopier::CopyArtifact(const COcrArtifact& src) { return CopyContainer(src); }
COcrIncutGroup* COcrCopier::CopyIncutGroup(const COcrIncutGroup& src) {
    auto p = std::make_unique<COcrIncutGroup>();
    for (int i = 0; i < src.GetCount(); ++i) {
        const COcrIncut* pChild = src.GetAt(i);
        if (pChild == nullptr)
            break;
        // Calls the copy method directly, without the slot; Add ignores the null of an incut that
        // was dropped.
        p->Add(CopyIncut(*pChild));
    }
    return KeepIfFilled(p);
}
COcrIncut* COcrCopier::CopyIncut(const COcrIncut& src) { return CopyContainer(src); }
COcrFootnote* COcrCopier::CopyFootnote(const COcrFootnote& src) { return CopyContainer(src); }
// Kept even without captions, which is what lets the containers around a picture survive in the
// base class.
COcrPicture* COcrCopier::CopyPicture(const COcrPicture& src) {
    auto p = std::make_unique<COcrPicture>();
    p->SetBox(src.m_iLeft, src.m_iTop, src.m_iRight, src.m_iBottom);
    p->m_bVector = src.m_bVector;
    CopyChildren(src, *p);
    return p.release();
}
COcrBarcode* COcrCopier::CopyBarcode(const COcrBarcode&) { return nullptr; }
// The flag covers one table at a time: it is saved, set, and restored even on an exception, so a
// nested table cannot disturb the outer one. With 2 rows of 2 cells and one picture, the picture's
// cell clears the flag and all 4 cells stay. With no content, the rows still count 2 but the flag
// remains true, so the table is dropped.
COcrTable* COcrCopier::CopyTable(const COcrTable& src) {
    const bool bSaved = m_bTableEmpty;
    m_bTableEmpty = true;
    auto p = std::make_unique<COcrTable>();
    try {
        CopyChildren(src, *p);
    } catch (...) {
        m_bTableEmpty = bSaved;
        throw;
    }
    const bool bKeep = p->GetCount() > 0 && !m_bTableEmpty;
    m_bTableEmpty = bSaved;
    return bKeep ? p.release() : nullptr;
}
COcrTableRow* COcrCopier::CopyTableRow(const COcrTableRow& src) {
    auto p = std::make_unique<COcrTableRow>();
    for (int i = 0; i < src.GetCount(); ++i) {
        const COcrTableCell* pChild = src.GetAt(i);
        if (pChild == nullptr)
            break;
        p->Add(CopyTableCell(*pChild));
    }
    return KeepIfFilled(p);
}
// An empty cell is still returned, so that the cells after it keep their column.
COcrTableCell* COcrCopier::CopyTableCell(const COcrTableCell& src) {
    auto p = std::make_unique<COcrTableCell>();
    p->m_bHeading = src.m_bHeading;
    p->m_iRowSpan = src.m_iRowSpan;
    p->m_iColSpan = src.m_iColSpan;
    if (CopyChildren(src, *p))
        m_bTableEmpty = false;
    return p.release();
}
COcrCaption* COcrCopier::CopyCaption(const COcrCaption& src) { return CopyContainer(src); }
COcrText* COcrCopier::CopyText(const COcrText& src) { return CopyContainer(src); }
COcrList* COcrCopier::CopyList(const COcrList& src) { return CopyContainer(src); }
COcrListItem* COcrCopier::CopyListItem(const COcrListItem& src) { return CopyContainer(src); }
// Separate from CopyParagraph so that the copy remains a heading. The box is taken over unchanged,
// even if some children are dropped.
COcrHeading* COcrCopier::CopyHeading(const COcrHeading& src) {
    auto p = std::make_unique<COcrHeading>();
    p->SetBox(src.m_iLeft, src.m_iTop, src.m_iRight, src.m_iBottom);
    CopyChildren(src, *p);
    return KeepIfFilled(p);
}
COcrParagraph* COcrCopier::CopyParagraph(const COcrParagraph& src) {
    auto p = std::make_unique<COcrParagraph>();
    p->SetBox(src.m_iLeft, src.m_iTop, src.m_iRight, src.m_iBottom);
    CopyChildren(src, *p);
    return KeepIfFilled(p);
}
COcrWord* COcrCopier::CopyWord(const COcrWord& src) {
    auto p = std::make_unique<COcrWord>();
    p->SetBox(src.m_iLeft, src.m_iTop, src.m_iRight, src.m_iBottom);
    CopyChildren(src, *p);
    return KeepIfFilled(p);
}
// With this null, words, paragraphs and text blocks also end up empty and vanish, until a subclass
// returns a run.
COcrTextFragment* COcrCopier::CopyTextFragment(const COcrTextFragment&) { return nullptr; }

} // namespace TIFF
