// Recognised barcodes in the document's XMP metadata ("-ocbc": one "ocr:Barcode" bag for the
// document, with the PDF/A extension schema of the OCR barcode schema) and in a barcode XML
// file. Boxes are mapped from image pixels to page coordinates.
#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "base/object.h"
#include "ocr/ocrvisitor.h"

namespace BSE {
template <class T> class IBasicStream;
}

namespace XML {
class CDocument;
class CElement;
class CNamespaceDecl;
class CUri;
} // namespace XML

namespace XMP {
class CBag;
class CMeta;
} // namespace XMP

namespace TIFF {
class COCRResult;
class COcrBarcode;
} // namespace TIFF

namespace PDF {

class CDocument;

// The namespace URIs of the barcode vocabularies.
extern const char kOcrNamespace[];        // "ocr"
extern const char kOcrBarcodeNamespace[]; // "bc"
extern const char kOcrPositionNamespace[]; // "stPos"
extern const char kBarcodeXmlNamespace[];  // the barcode XML file

class COcrBarcodeProcessor : public TIFF::COcrTraverser, public BSE::CObject {
public:
    bool IsValid() const override { return true; }
    // Stores size, matrix and page and walks the result; true.
    bool Collect(TIFF::COCRResult& result, int nWidth, int nHeight, const BSE::CTransformMatrix& toPage, int nPage);
    void VisitBarcode(TIFF::COcrBarcode& e) override;

protected:
    ~COcrBarcodeProcessor() override = default;
    // One barcode: its box on the page (x1 <= x2, y1 <= y2), data (may be null), type, hex flag.
    virtual void Process(int nPage, const BSE::CRect& box, const unsigned short* szData, int nType, bool bHex) = 0;

    int32_t m_iWidth = 0;
    int32_t m_iHeight = 0;
    BSE::CTransformMatrix m_mToPage;
    int32_t m_iPage = 0;
};

class COcrBarcodeEmbedder : public COcrBarcodeProcessor {
public:
    explicit COcrBarcodeEmbedder(CDocument* pDocument);

    // The OCR layer's call: the installed embedder when there is one (test doubles), else Collect.
    bool Embed(const TIFF::COCRResult* pResult, int nWidth, int nHeight, const BSE::CTransformMatrix& matrix,
               int nPage);
    typedef bool (*FEmbedder)(CDocument* pDocument, const TIFF::COCRResult* pResult, int nWidth, int nHeight,
                              const BSE::CTransformMatrix& matrix, int nPage);
    static void SetEmbedder(FEmbedder pfnEmbedder);

protected:
    ~COcrBarcodeEmbedder() override;
    void Process(int nPage, const BSE::CRect& box, const unsigned short* szData, int nType, bool bHex) override;

private:
    bool Prepare();

    CDocument* m_pDocument;
    BSE::CObjectPtr<XMP::CBag> m_pBag;
    BSE::CObjectPtr<XMP::CMeta> m_pMeta;
    XML::CUri* m_nsOcr = nullptr;
    XML::CUri* m_nsBarcode = nullptr;
    XML::CUri* m_nsPosition = nullptr;
    XML::CUri* m_nsDimensions = nullptr;
    bool m_bFailed = false;
};

// Writes the barcodes of every Collect into one XML document, saved to the stream when the
// extractor is destroyed.
class COcrBarcodeExtractor : public COcrBarcodeProcessor {
public:
    explicit COcrBarcodeExtractor(BSE::IBasicStream<unsigned char>* pStream);

protected:
    ~COcrBarcodeExtractor() override;
    void Process(int nPage, const BSE::CRect& box, const unsigned short* szData, int nType, bool bHex) override;

private:
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> m_pStream;
    BSE::CObjectPtr<XML::CDocument> m_pXml;
    XML::CNamespaceDecl* m_pNamespace = nullptr;
    BSE::CObjectPtr<XML::CElement> m_pRoot;
};

} // namespace PDF
