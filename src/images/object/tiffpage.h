// One PDF image XObject presented as a one-page TIFF document, for code written against the
// TIFF model (for instance to copy it into a TIFF file with TIFF::CImage::CopyFrom). The
// adapters only read; they never write the PDF.
#pragma once

#include "images/object/image.h"
#include "images/tiff/document.h"
#include "images/tiff/image.h"

namespace PDF {

class CTiffDocument : public TIFF::CDocument {
public:
    explicit CTiffDocument(const CImage& image);

    // The image has a PDF object.
    bool IsValid() const override;
    int GetPageCount() override { return 1; }
    // A new page over this document (reference count 0; the document keeps none), whatever
    // the number; null when the document is not valid. The document must outlive its pages.
    TIFF::CPage* GetPage(int n) override;
    // Such a document cannot be written: null.
    TIFF::CPage* CreatePage() override { return nullptr; }

    CImage& GetImage() { return m_image; }

protected:
    ~CTiffDocument() override = default;

private:
    CImage m_image;
};

class CTiffPage : public TIFF::CPage {
public:
    explicit CTiffPage(CTiffDocument* pDocument);

    bool IsValid() const override { return m_bValid; }
    double GetXResolution() const override;
    double GetYResolution() const override;
    int GetWidth() const override;
    int GetHeight() const override;
    int GetSamplesPerPixel() const override;
    int GetBitsPerSample() const override;
    int GetExtraSamplesCount() const override { return 0; }
    int GetPhotometric() const override;
    // The image's decoded samples (the same cached stream each time), rewound; one reference
    // for the caller.
    BSE::IBasicStream<unsigned char>* GetSamplesStream() override;
    // The stored data of the image's stream object, still filtered; one reference for the
    // caller.
    BSE::IBasicStream<unsigned char>* GetEncodedStream() override;
    BSE::IBasicStream<unsigned char>* GetXMPMetadata() override { return nullptr; }
    BSE::IBasicStream<unsigned char>* GetICCProfile() override { return nullptr; }

protected:
    ~CTiffPage() override = default;

private:
    PDF::CImage& Image() const { return m_pTiffDocument->GetImage(); }

    CTiffDocument* m_pTiffDocument;
    bool m_bValid;
};

} // namespace PDF
