// The content extractor of the PDF-backed document model: one content (page, form, tiling
// pattern cell) read as a sequence of DOC::COperator records whose resources are model objects.
// It is its own parser's receiver; parsing is lazy, one operator at a time, into a ring of
// kOperatorQueue records.
//
// An operator the parser rejects is reported (through the parser's error context), its
// operands are dropped and the extraction goes on with the next operator: GetNext gives the
// empty operator only at the end of the content. Content errors and lookup errors reach the
// error context given at construction.
//
// The resource extractor yields the model objects named in a resource dictionary (colour
// spaces, shadings, images and image masks, fonts other than Type 3).
#pragma once

#include "docmodel/contentstreamparser.h"
#include "docmodel/interfaces/interfaces.h"
#include "docmodel/interfaces/operator.h"
#include "docmodel/pdfpage.h"

namespace PDFDOC {

class CDocument;
class CResources;

constexpr int kOperatorQueue = 16;

class CContentExtractor : public BSE::CObject,
                          public CContentStreamParser,
                          public DOC::IExtractor<DOC::COperator>,
                          public IGraphicsOperators {
public:
    // The content's stream, resources, matrix and colour flag are asked for now; the context
    // (null: the document's defaults) is the state the content starts from.
    CContentExtractor(CDocument* pDocument, IContent* pContent, const SGraphicsState* pContext,
                      BSE::IErrorContext* pErrorContext);
    ~CContentExtractor() override;
    bool IsValid() const override { return true; }

    // DOC::IExtractor
    void Reset() override;
    DOC::COperator GetNext() override;

    // IGraphicsOperators
    void SaveState() override;
    void RestoreState() override;
    void ConcatMatrix(const BSE::CTransformMatrix& m) override;
    void SetSoftMask(PDF::CResources&, PDF::CObject*, const SGraphicsState&) override {}
    void PaintPath(PDF::CResources& resources, const BSE::CPath& path, const SPaint& fill, bool bEvenOdd,
                   const SPaint& stroke, const SLineStyle& line, bool bClip, bool bClipEvenOdd,
                   const SRenderingParams& params, double dFlatness, double dSmoothness) override;
    void PaintImage(PDF::CResources& resources, PDF::CImage& image, bool bFillOverprint,
                    const SRenderingParams& params, bool bInline, double dFillAlpha) override;
    void PaintImageMask(PDF::CResources& resources, PDF::CImage& image, const SPaint& paint,
                        const SRenderingParams& params, bool bInline, double dSmoothness) override;
    void PaintForm(PDF::CResources& resources, PDF::CObject* pForm, const SGraphicsState& state) override;
    void PaintGroup(PDF::CResources& resources, PDF::CObject* pForm, const SGraphicsState& state,
                    bool bFillOverprint, const SRenderingParams& params, double dFillAlpha) override;
    void PaintShading(PDF::CResources& resources, PDF::CObject* pShading, bool bFillOverprint,
                      const SRenderingParams& params, double dFillAlpha, double dSmoothness) override;
    void BeginText(bool bKnockout) override;
    void EndText() override;
    void ShowText(PDF::CResources& resources, const SGraphicsState& state,
                  const PDF::CContentParserBase::SOperand* pStrings, int nCount,
                  const BSE::CTransformMatrix& textMatrix, const STextState& text, const SPaint& fill,
                  const SPaint& stroke, const SLineStyle& line, bool bClip, const SRenderingParams& params,
                  double dFlatness, double dSmoothness) override;
    void EndContent(CGraphicsStateStack& record) override;

protected:
    using CContentStreamParser::Reset;

private:
    void Queue(DOC::COperator&& op);
    void BuildPaint(DOC::CPaint& out, const SPaint& in, double dSmoothness, const SRenderingParams& params,
                    PDF::CResources& resources);
    void BuildAlpha(DOC::CAlpha& out, double dAlpha, const SRenderingParams& params, PDF::CResources& resources);
    void BuildTransfer(DOC::CTransfer& out, const SRenderingParams& params);
    static int Overprint(bool bOverprint, const SRenderingParams& params);

    DOC::COperator m_aQueue[kOperatorQueue];
    unsigned m_nRead = 0;
    unsigned m_nWrite = 0;
    CDocument* m_pDoc;
    IContent* m_pContent;
    DOC::CTextPayload* m_pText = nullptr;
    BSE::IErrorContext* m_pErrorContext;
    bool m_bKnockout;
    bool m_bResetting = false;
};

// The model objects of a resource dictionary, category by category.
class CResourceExtractor : public BSE::CObject, public DOC::IExtractor<BSE::CObjectPtr<DOC::IResource>> {
public:
    CResourceExtractor(CDocument* pDocument, PDF::CObject* pResources, BSE::IErrorContext* pErrorContext);
    bool IsValid() const override { return true; }
    void Reset() override;
    BSE::CObjectPtr<DOC::IResource> GetNext() override;

private:
    BSE::CObjectPtr<DOC::IResource> Entry(const char* szCategory, const char* szName, PDF::CObject* pValue);

    CDocument* m_pDoc;
    PDF::CObjectPtr m_pResources;
    BSE::IErrorContext* m_pErrorContext;
    int m_nCategory = -1; // position in the resource dictionary, -1 before the first
    int m_nEntry = -1;    // position in the category, -1 before its first entry
};

} // namespace PDFDOC
