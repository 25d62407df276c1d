// Debug drawings of an OCR result over the recognised image: pictures, barcodes, paragraphs and
// text runs as coloured boxes, each character of a run as a mark on its baseline, characters of
// low confidence (flag 0x1) as filled boxes. The content generator's user space is the image's
// unit square, as for the text layer.
#pragma once

#include <cstdint>

#include "colour/values/colorvalue.h"
#include "ocr/ocrvisitor.h"

namespace TIFF {
class COCRResult;
class COcrBlock;
} // namespace TIFF

namespace PDF {

class CContentGeneratorEx;

class COcrDebugInfoGenerator : public TIFF::COcrTraverser {
public:
    // Without bEnable every colour is unset and nothing but q, cm and Q is written.
    explicit COcrDebugInfoGenerator(bool bEnable);

    void Generate(CContentGeneratorEx* pGenerator, TIFF::COCRResult& result, int nWidth, int nHeight);

    void VisitPicture(TIFF::COcrPicture& e) override;
    void VisitBarcode(TIFF::COcrBarcode& e) override;
    void VisitParagraph(TIFF::COcrParagraph& e) override;
    void VisitTextFragment(TIFF::COcrTextFragment& e) override;

    // The colours (unset: that drawing is off).
    DOC::CColorValue m_cParagraph;
    DOC::CColorValue m_cTextFragment;
    DOC::CColorValue m_cPicture;
    DOC::CColorValue m_cBarcode;
    DOC::CColorValue m_cCharacters;
    DOC::CColorValue m_cSuspicious;

private:
    void DrawBox(const TIFF::COcrBlock& box, const DOC::CColorValue& color);
    void SetPaint(const DOC::CColorValue& color, bool bStroke);

    CContentGeneratorEx* m_pGenerator = nullptr;
    int32_t m_iWidth = 0;
    int32_t m_iHeight = 0;
};

} // namespace PDF
