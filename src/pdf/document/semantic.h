// The base of the in-memory models of PDF structures (pages, annotations, outlines, the output
// name tree ...), and the geometry helpers the document level shares.
#pragma once

#include "base/geometry.h"
#include "base/object.h"
#include "pdf/objects/object.h"

namespace PDF {

class CDocument;

// A model loaded from one PDF object and saved back into one. Reference counted.
//
// An override of Load calls the base Load first and then reads its fields; an override of
// Save answers the held object unchanged when one exists and nothing was modified, else calls
// the base Save and writes (or creates) the object in the document's file. Save answers a
// pointer without a reference of its own.
class CSemanticObject : public BSE::CObject {
public:
    CSemanticObject() = default;
    CSemanticObject(const CSemanticObject&) = delete;
    CSemanticObject& operator=(const CSemanticObject&) = delete;

    bool IsValid() const override { return true; }

    // Sets modified and holds the object (null allowed); always true.
    virtual bool Load(PDF::CObject* pObject, CDocument* pDocument);
    // Clears modified; answers null.
    virtual PDF::CObject* Save(CDocument* pDocument);

    PDF::CObject* GetObject() const { return m_pObject.Get(); }
    bool IsModified() const { return m_bModified; }
    void SetModified(bool bModified) { m_bModified = bModified; }

protected:
    ~CSemanticObject() override = default;

    CObjectPtr m_pObject;
    bool m_bModified = false;
};

// The value at an iteration position of a dictionary; null for a null dictionary.
CObjectPtr GetDictValueAt(const CObjectPtr& pDictionary, int nPos);

// The matrix of a page turned by the angle (degrees, brought into 0..359; only multiples of
// 90 turn) within the box: 90 maps (x, y) to (y, x2 - x), 180 to (x2 - x, y2 - y), 270 to
// (y2 - y, x).
void MakeRotationMatrix(BSE::CTransformMatrix& matrix, int nAngle, const BSE::CRect& box);

} // namespace PDF
