// The content generator of the PDF-backed document model: DOC::COperator records written as
// PDF content into a page, form, tiling pattern or glyph procedure through the lazily writing
// content generator, with the resources the records need added to the target's dictionary.
// The content reaches the target when the generator is released.
//
// Refused saves and restores, failing path construction and paints the target cannot take
// (colour in an uncoloured content, a paint whose colour space was not copied) throw a
// BSE::CContextError 0x8030FFFF out of Put; what was written before stays.
#pragma once

#include "docmodel/interfaces/interfaces.h"
#include "docmodel/interfaces/operator.h"
#include "docmodel/pdfpage.h"
#include "pdf/content/contentgeneratorex.h"

namespace PDFDOC {

class CDocument;
class CErrorContextPlug;
struct SGraphicsState;

// The memory the content is written into, made before the writer over it.
struct SContentMemory {
    SContentMemory();
    BSE::CObjectPtr<PDF::IByteStream> m_pMemory;
};

class CContentGenerator : public BSE::CObject,
                          private SContentMemory,
                          public PDF::CContentGeneratorEx,
                          public DOC::IGenerator<DOC::COperator> {
public:
    // The target is kept alive (pOwner counted) while the generator lives.
    CContentGenerator(CDocument* pDocument, IContent* pTarget, BSE::IObject* pOwner,
                      BSE::IErrorContext* pErrorContext);
    ~CContentGenerator() override;
    bool IsValid() const override { return true; }

    // Takes the record's payload over (the record is left empty) and writes it.
    void Put(const DOC::COperator& op) override;
    void Add(DOC::COperator& op);

    // The state parameters of the mask set from the state (a form's recorded context).
    void ApplyInheritedState(const SGraphicsState& state, uint32_t nMask);

private:
    void Write(DOC::COperator& op);
    void SetFillPaint(const DOC::CPaint& paint);
    void SetStrokePaint(const DOC::CPaint& paint);
    void SetPaint(const DOC::CPaint& paint, bool bStroke);
    void SetStrokeStyle(const DOC::CStrokePaint& stroke);
    void SetAlpha(const DOC::CAlpha& alpha, bool bBlend);
    void SetSoftMaskOf(DOC::ISoftMask* pMask);
    void SetTransferFunctions(const DOC::CTransfer& transfer);
    void SetOverprint(int nOverprint);
    void WritePath(DOC::CPathPayload& path);
    void WriteImage(DOC::CObjectPayload& image, bool bMask);
    void WriteXObject(BSE::IObject* pObject);
    void WriteForm(DOC::CGroupPayload& form);
    void WriteShading(DOC::CObjectPayload& shading);
    void WriteTextObject(DOC::CTextPayload& text);
    void WriteTextRun(DOC::CTextRun& run);
    [[noreturn]] void Fail();

    CDocument* m_pDoc;
    IContent* m_pTarget;
    BSE::CObjectPtr<BSE::IObject> m_pOwner;
    BSE::IErrorContext* m_pErrorContext;
    BSE::CObjectPtr<CErrorContextPlug> m_pPlug;
    bool m_bColoured;
    PDF::CObjectPtr m_pSoftMask;
    double m_aSoftMaskMatrix[6] = {1, 0, 0, 1, 0, 0};
};

// The PDF object behind a model resource (fonts, images, forms, patterns, shadings, functions,
// soft masks), or null for objects of another model.
PDF::CObject* PdfObjectOf(BSE::IObject* pObject);

} // namespace PDFDOC
