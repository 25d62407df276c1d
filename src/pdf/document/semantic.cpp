/*
 * Keeps the source object and the modified flag for models of PDF structures, and builds the
 * matrix of a page turned in quarter steps.
 */
#include "pdf/document/semantic.h"

namespace PDF {

bool CSemanticObject::Load(PDF::CObject* pObject, CDocument* pDocument) {
    (void)pDocument;
    m_bModified = true;
    m_pObject = pObject;
    return true;
}

PDF::CObject* CSemanticObject::Save(CDocument* pDocument) {
    (void)pDocument;
    m_bModified = false;
    return nullptr;
}

CObjectPtr GetDictValueAt(const CObjectPtr& pDictionary, int nPos) {
    return pDictionary.IsNull() ? CObjectPtr() : pDictionary->GetValue(nPos);
}

void MakeRotationMatrix(BSE::CTransformMatrix& matrix, int nAngle, const BSE::CRect& box) {
    matrix = BSE::CTransformMatrix();
    nAngle %= 360;
    // The remainder keeps the sign of the angle, so -90 is still negative and becomes 270 here,
    // while 450 has already become 90.
    if (nAngle < 0)
        nAngle += 360;
    switch (nAngle) {
    case 90: matrix = BSE::CTransformMatrix(0, -1, 1, 0, 0, box.x2); break;
    case 180: matrix = BSE::CTransformMatrix(-1, 0, 0, -1, box.x2, box.y2); break;
    case 270: matrix = BSE::CTransformMatrix(0, 1, -1, 0, box.y2, 0); break;
    default: break;
    }
}

} // namespace PDF
