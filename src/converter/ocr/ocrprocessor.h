// The OCR layer on the stamper: the OCR settings and engine of a conversion, the text export
// and the state of the page being copied. Recognition runs in the OCR content processor while
// page content is copied (ocrcontent.h); this layer holds what that processor reads and
// writes. OCR failures never stop a copy: they set the error flag and text of the page.
//
// Modes: 1 recognise images without OCR text yet; 2 replace old OCR text (with an engine);
// 3 remove old OCR text; 4 recognise only when the input shows no text.
//
// The layer's own page, annotation-array and XObject copies serve copiers that derive from it
// without replacing them (the test tool); the converter replaces them.
#pragma once

#include <string>
#include <unordered_set>

#include "base/geometry.h"
#include "colour/values/colorvalue.h"
#include "converter/ocr/ocrengine.h"
#include "converter/stamper/stamper.h"
#include "streams/textstream.h"

namespace PDF {

class COCRContentProcessor;

class COCRProcessor : public CStamper {
public:
    explicit COCRProcessor(BSE::IErrorContext* pErrorContext);
    ~COCRProcessor() override;

    // Engine selection: name (multibyte) and parameters (UTF-16 or null). The same name (any
    // letter case) and parameters keep the current engine.
    bool SetEngine(const char* szName, const unsigned short* szParameters);
    // "name" or "name@parameters" (UTF-16).
    bool SetEngine(const unsigned short* szSpecification);
    TIFF::COCREngine* GetEngine() const { return m_pEngine; }
    // Uses the engine of another layer (a nested conversion): the other layer keeps owning it
    // and must outlive this one's use of it.
    void BorrowEngine(const COCRProcessor& owner);
    TIFF::COcrPluginRegistry& GetPluginRegistry() { return m_registry; }

    void SetTextColor(const DOC::CColorValue& color) { m_textColor = color; }
    const DOC::CColorValue& GetTextColor() const { return m_textColor; }
    void SetReembedImage(bool b) { m_bReembedImage = b; }
    bool GetReembedImage() const { return m_bReembedImage; }
    // Opens (creates or truncates) the export file and writes its header line.
    bool SetTextExportFile(const char* szPath);
    BSE::CTextOutputStream* GetTextExport() const { return m_pTextExport.Get(); }
    // Opens the next input: the per-document state (processed images, page number, text
    // found) starts anew.
    bool OpenInput(IByteStream* pStream, const CString& password);
    void CloseInput();

    // Copy operations ----------------------------------------------------------------------
    bool CopyPage(int nPage) override;
    bool CopyPages(int nFirst, int nLast) override;
    CObjectPtr TraverseArray(CObject* pObject) override;
    // An XObject met in content: forms once each, with their content through an OCR content
    // processor; others through the object traversal.
    virtual CObjectPtr CopyXObject(CObject* pXObject);
    // Any other object met in content.
    virtual CObjectPtr CopyResource(CObject* pObject);
    // The colour space of a re-embedded processed image (a device colour-space name).
    virtual CObjectPtr CopyImageColorSpace(CObject* pColorSpace) { return CopyResource(pColorSpace); }

    // The processed images of this document (object numbers); true when newly added.
    bool AddProcessedImage(int nObject) { return m_processed.insert(nObject).second; }
    bool IsProcessedImage(int nObject) const { return m_processed.count(nObject) != 0; }
    void SetError(const std::string& text);
    // Adds a detected rotation to the output copy of the current page's Rotate (removed when
    // the sum is 0).
    void AddPageRotation(int nDegrees);
    // A new output image from an engine's preprocessed image: CCITT G4 for one bit, Flate for
    // an indexed input, else DCT at the JPEG quality.
    CObjectPtr EmbedProcessedImage(const TIFF::COcrProcessedImage& image, bool bImageMask, bool bIndexed);

    // Settings and page state, read and written directly by the driver and the converter.
    std::u16string m_engineParameters;
    int m_nMode = 1;
    int m_nJpegQuality = 80;
    COCRContentProcessor* m_pContentProcessor = nullptr;
    int m_nPage = 0;
    int m_nPageRotation = 0;
    double m_dResolution = 300.0;
    double m_dThresholdResolution = 400.0;
    bool m_bBitonal = false;
    bool m_bCorrectSkew = false;
    bool m_bRotatePage = false;
    bool m_bError = false;
    std::string m_errorText;
    bool m_bEmbedBarcodes = false;
    bool m_bTextFound = false;
    bool m_bCopyingAnnotationArray = false;

private:
    void DestroyEngine();
    // Mode 4: parses the input's pages until one shows text.
    void DetectText();

    TIFF::COcrPluginRegistry m_registry;
    TIFF::IOCRPlugin* m_pPlugin = nullptr;
    TIFF::COCREngine* m_pEngine = nullptr;
    DOC::CColorValue m_textColor;
    std::unordered_set<int> m_processed;
    bool m_bReembedImage = false;
    BSE::CObjectPtr<BSE::CTextOutputStream> m_pTextExport;
    int m_nFormDepth = 0;
};

} // namespace PDF
