// The canvas of the markup appearances: a content generator over a new resources dictionary
// and a memory stream, finished into a form XObject, and the rules that all markup
// appearances share (opacity, no transparency in PDF/A-1 documents).
#pragma once

#include <functional>
#include <memory>

#include "annotations/annotation.h"
#include "base/geometry.h"
#include "pdf/content/contentgeneratorex.h"
#include "streams/memorystream.h"

namespace PDF {

class CMarkupCanvas {
public:
    // Numbers with 6 significant digits.
    explicit CMarkupCanvas(CDocument* pDocument);
    ~CMarkupCanvas();
    CContentGeneratorEx& G() { return *m_pGenerator; }
    CObject* GetResources() const { return m_pResources.Get(); }
    // Closes the generator and writes the form (BBox, optional Matrix of 6 numbers); null
    // without a file.
    CObjectPtr Finish(const BSE::CRect& bbox, const double* pMatrix = nullptr);
    // Finishes the form with the BBox, wraps it with the opacity (none in PDF/A-1 documents
    // and for 1) and stores it as the appearance of the kind and state; false when no form
    // could be written.
    bool Store(CAnnotationModel& a, int nKind, const char* szState, const BSE::CRect& bbox, double dOpacity);

private:
    CDocument* m_pDocument;
    CObjectPtr m_pResources;
    BSE::CObjectPtr<BSE::CMemoryStream> m_pData;
    std::unique_ptr<CContentGeneratorEx> m_pGenerator;
};

// The document (or its file) claims PDF/A-1: appearances use no transparency.
bool IsPDFA1Document(CDocument* pDocument);
// The form wrapped with the opacity when it is not 1 and transparency is allowed.
CObjectPtr ApplyMarkupOpacity(CDocument* pDocument, const CObjectPtr& pForm, double dOpacity);
// Builds a closed shape of a square, circle or polygon in form space: stroked with C when
// the border is wider than 0, filled with the interior colour; neither removes the
// appearance. The path function adds the path (closed or not: a circle closes it).
bool DrawMarkupShape(CMarkupAnnotation& a, int nKind, const char* szState, const DOC::CColorValue& interior,
                     const std::function<void(CContentGeneratorEx&)>& path);
// The size of a rectangle as a BBox at the origin.
inline BSE::CRect FormBox(const BSE::CRect& r) { return BSE::CRect(0, 0, r.x2 - r.x1, r.y2 - r.y1); }
// The colour components have a device space (1, 3 or 4).
inline bool HasColorSpace(const DOC::CColorValue& c) { return c.m_nCount == 1 || c.m_nCount == 3 || c.m_nCount == 4; }

} // namespace PDF
