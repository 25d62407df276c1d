// The tab-separated export of one OCR result: a header line, then one line per text run and
// per barcode in document order (font, baseline, box and text). Tabs and line breaks inside
// texts are written as blanks, so that every line keeps its ten fields.
#pragma once

#include "base/object.h"
#include "ocr/ocrresult.h"
#include "ocr/ocrvisitor.h"
#include "streams/stream.h"

namespace BSE {
class CTextOutputStream;
}

namespace TIFF {

class CCsvSerializer : public COcrTraverser {
public:
    // Writes the result in the locale's multibyte encoding with line feeds; true when every
    // line was written.
    static bool Save(const COCRResult& result, BSE::IBasicStream<unsigned char>& stream);

    CCsvSerializer();
    virtual ~CCsvSerializer();
    // False at once for a missing or invalid stream, or when the header line fails.
    bool Write(BSE::IBasicStream<unsigned char>& stream, const COCRResult& result);

    void VisitBarcode(COcrBarcode& e) override;
    void VisitTextFragment(COcrTextFragment& e) override;

private:
    BSE::CObjectPtr<BSE::CTextOutputStream> m_pStream;
    bool m_bOk = true;
};

} // namespace TIFF
