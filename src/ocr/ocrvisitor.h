// Visitors of the OCR result model: the interface, the depth-first traverser, the stack that
// lets a caller walk without recursion, and the copier that builds a deep copy dropping what
// is empty. The order of the virtual operations is part of the engines' binary interface.
#pragma once

#include "base/array.h"
#include "ocr/ocrresult.h"

namespace TIFF {

class COcrHeader;
class COcrFooter;
class COcrPageSection;
class COcrArtifact;
class COcrIncutGroup;
class COcrFootnote;
class COcrPicture;
class COcrBarcode;
class COcrTable;
class COcrTableRow;
class COcrText;
class COcrList;
class COcrHeading;
class COcrParagraph;
class COcrWord;

// One operation per element class; no data and no virtual destructor.
class TIFF_OCR_API IOcrVisitor {
public:
    virtual void VisitResult(COCRResult& e) = 0;
    virtual void VisitHeader(COcrHeader& e) = 0;
    virtual void VisitFooter(COcrFooter& e) = 0;
    virtual void VisitPageSection(COcrPageSection& e) = 0;
    virtual void VisitArtifact(COcrArtifact& e) = 0;
    virtual void VisitIncutGroup(COcrIncutGroup& e) = 0;
    virtual void VisitIncut(COcrIncut& e) = 0;
    virtual void VisitFootnote(COcrFootnote& e) = 0;
    virtual void VisitPicture(COcrPicture& e) = 0;
    virtual void VisitBarcode(COcrBarcode& e) = 0;
    virtual void VisitTable(COcrTable& e) = 0;
    virtual void VisitTableRow(COcrTableRow& e) = 0;
    virtual void VisitTableCell(COcrTableCell& e) = 0;
    virtual void VisitCaption(COcrCaption& e) = 0;
    virtual void VisitText(COcrText& e) = 0;
    virtual void VisitList(COcrList& e) = 0;
    virtual void VisitListItem(COcrListItem& e) = 0;
    virtual void VisitHeading(COcrHeading& e) = 0;
    virtual void VisitParagraph(COcrParagraph& e) = 0;
    virtual void VisitWord(COcrWord& e) = 0;
    virtual void VisitTextFragment(COcrTextFragment& e) = 0;

protected:
    ~IOcrVisitor() = default;
};

// The depth-first walk: parents before children, siblings in document order. A walk starts
// with result.Accept(traverser); subclasses call the base operation to walk the children.
class TIFF_OCR_API COcrTraverser : public IOcrVisitor {
public:
    void VisitResult(COCRResult& e) override;
    void VisitHeader(COcrHeader& e) override;
    void VisitFooter(COcrFooter& e) override;
    void VisitPageSection(COcrPageSection& e) override;
    void VisitArtifact(COcrArtifact& e) override;
    void VisitIncutGroup(COcrIncutGroup& e) override;
    void VisitIncut(COcrIncut& e) override;
    void VisitFootnote(COcrFootnote& e) override;
    void VisitPicture(COcrPicture& e) override;
    void VisitBarcode(COcrBarcode& e) override;
    void VisitTable(COcrTable& e) override;
    void VisitTableRow(COcrTableRow& e) override;
    void VisitTableCell(COcrTableCell& e) override;
    void VisitCaption(COcrCaption& e) override;
    void VisitText(COcrText& e) override;
    void VisitList(COcrList& e) override;
    void VisitListItem(COcrListItem& e) override;
    void VisitHeading(COcrHeading& e) override;
    void VisitParagraph(COcrParagraph& e) override;
    void VisitWord(COcrWord& e) override;
    void VisitTextFragment(COcrTextFragment& e) override;

protected:
    ~COcrTraverser() = default;
};

// Visiting resets the element's child cursor and pushes the element (not owned).
class TIFF_OCR_API COcrStack : public IOcrVisitor {
public:
    void VisitResult(COCRResult& e) override;
    void VisitHeader(COcrHeader& e) override;
    void VisitFooter(COcrFooter& e) override;
    void VisitPageSection(COcrPageSection& e) override;
    void VisitArtifact(COcrArtifact& e) override;
    void VisitIncutGroup(COcrIncutGroup& e) override;
    void VisitIncut(COcrIncut& e) override;
    void VisitFootnote(COcrFootnote& e) override;
    void VisitPicture(COcrPicture& e) override;
    void VisitBarcode(COcrBarcode& e) override;
    void VisitTable(COcrTable& e) override;
    void VisitTableRow(COcrTableRow& e) override;
    void VisitTableCell(COcrTableCell& e) override;
    void VisitCaption(COcrCaption& e) override;
    void VisitText(COcrText& e) override;
    void VisitList(COcrList& e) override;
    void VisitListItem(COcrListItem& e) override;
    void VisitHeading(COcrHeading& e) override;
    void VisitParagraph(COcrParagraph& e) override;
    void VisitWord(COcrWord& e) override;
    void VisitTextFragment(COcrTextFragment& e) override;

    // Removes and answers the top element; null when empty.
    IOcrElement* Pop();
    // The top element; null when empty.
    IOcrElement* Top() const;
    // Empties the stack (nothing is deleted).
    void Clear();
    int GetCount() const { return m_stack.GetCount(); }

    BSE::CBasicArray<IOcrElement*> m_stack;
};

// A deep copy of a result without what is empty. The base class keeps pictures and the
// containers that end up holding one; subclasses decide which barcodes and text runs survive
// (CopyBarcode, CopyTextFragment) and through them which containers.
class TIFF_OCR_API COcrCopier : public IOcrVisitor {
public:
    COcrCopier() = default;
    COcrCopier(const COcrCopier&) = delete;
    COcrCopier& operator=(const COcrCopier&) = delete;

    void VisitResult(COCRResult& e) override;
    void VisitHeader(COcrHeader& e) override;
    void VisitFooter(COcrFooter& e) override;
    void VisitPageSection(COcrPageSection& e) override;
    void VisitArtifact(COcrArtifact& e) override;
    void VisitIncutGroup(COcrIncutGroup& e) override;
    void VisitIncut(COcrIncut& e) override;
    void VisitFootnote(COcrFootnote& e) override;
    void VisitPicture(COcrPicture& e) override;
    void VisitBarcode(COcrBarcode& e) override;
    void VisitTable(COcrTable& e) override;
    void VisitTableRow(COcrTableRow& e) override;
    void VisitTableCell(COcrTableCell& e) override;
    void VisitCaption(COcrCaption& e) override;
    void VisitText(COcrText& e) override;
    void VisitList(COcrList& e) override;
    void VisitListItem(COcrListItem& e) override;
    void VisitHeading(COcrHeading& e) override;
    void VisitParagraph(COcrParagraph& e) override;
    void VisitWord(COcrWord& e) override;
    void VisitTextFragment(COcrTextFragment& e) override;

    // Appends copies of the page elements of src to dst (dst is not cleared).
    virtual void CopyResult(const COCRResult& src, COCRResult& dst);
    // Each answers a new element owned by the caller, or null when nothing was kept.
    virtual COcrHeader* CopyHeader(const COcrHeader& src);
    virtual COcrFooter* CopyFooter(const COcrFooter& src);
    virtual COcrPageSection* CopyPageSection(const COcrPageSection& src);
    virtual COcrArtifact* CopyArtifact(const COcrArtifact& src);
    virtual COcrIncutGroup* CopyIncutGroup(const COcrIncutGroup& src);
    virtual COcrIncut* CopyIncut(const COcrIncut& src);
    virtual COcrFootnote* CopyFootnote(const COcrFootnote& src);
    virtual COcrPicture* CopyPicture(const COcrPicture& src);
    virtual COcrBarcode* CopyBarcode(const COcrBarcode& src);
    virtual COcrTable* CopyTable(const COcrTable& src);
    virtual COcrTableRow* CopyTableRow(const COcrTableRow& src);
    virtual COcrTableCell* CopyTableCell(const COcrTableCell& src);
    virtual COcrCaption* CopyCaption(const COcrCaption& src);
    virtual COcrText* CopyText(const COcrText& src);
    virtual COcrList* CopyList(const COcrList& src);
    virtual COcrListItem* CopyListItem(const COcrListItem& src);
    virtual COcrHeading* CopyHeading(const COcrHeading& src);
    virtual COcrParagraph* CopyParagraph(const COcrParagraph& src);
    virtual COcrWord* CopyWord(const COcrWord& src);
    virtual COcrTextFragment* CopyTextFragment(const COcrTextFragment& src);

    virtual ~COcrCopier();

protected:
    // Lets each child of src accept the copier and appends what it produced to dst; answers
    // whether anything was appended.
    template <class S, class D> bool CopyChildren(const COcrContainer<S>& src, COcrContainer<D>& dst);
    // A new element of the source's class with copies of its children; null when none was kept.
    template <class E> E* CopyContainer(const E& src);
    // Takes over the pending copy.
    IOcrElement* TakeCopy() {
        IOcrElement* p = m_pCopy;
        m_pCopy = nullptr;
        return p;
    }
    void SetCopy(IOcrElement* p);

    IOcrElement* m_pCopy = nullptr;
    bool m_bTableEmpty = false;
};

} // namespace TIFF
