// The pages of the PDF-backed document model and their extractor, and the content-bearing
// interface the content extractor and generator of the model work on.
#pragma once

#include "docmodel/interfaces/interfaces.h"
#include "pdf/document/page.h"
#include "pdf/document/resources.h"

namespace PDFDOC {

class CDocument;

// A content-bearing PDF object of the model (page, form, tiling pattern, glyph procedure).
class IContent {
public:
    virtual ~IContent() = default;
    // The resources of the content; with bCreate a missing dictionary is made and stored.
    virtual PDF::CResources* GetResources(bool bCreate) = 0;
    // The decoded content, or null.
    virtual BSE::CObjectPtr<PDF::IByteStream> GetContentStream() = 0;
    virtual BSE::CTransformMatrix GetMatrix() = 0;
    // Stores the data as the content, compressed with FlateDecode.
    virtual bool SetContent(PDF::IByteStream* pData) = 0;
    virtual bool IsColoured() = 0;
    virtual bool IsKnockout() = 0;
    virtual void SetContextDependency(int nDependency) = 0;
};

// A page: the library's page over its dictionary, with the document that made it (not
// counted).
class CPage : public BSE::CObject, public PDF::CPage, public DOC::IPage, public IContent {
public:
    CPage(const PDF::CPage& page, CDocument* pDocument) : PDF::CPage(page), m_pDocument(pDocument) {}
    bool IsValid() const override { return !PDF::CPage::IsNull(); }

    // IContent
    PDF::CResources* GetResources(bool bCreate) override;
    BSE::CObjectPtr<PDF::IByteStream> GetContentStream() override { return PDF::CPage::GetContents(); }
    BSE::CTransformMatrix GetMatrix() override { return BSE::CTransformMatrix(); }
    bool SetContent(PDF::IByteStream* pData) override;
    bool IsColoured() override { return true; }
    bool IsKnockout() override;
    void SetContextDependency(int) override {}

    // DOC::IContentStream: the operators of the page's content, and their writer (the page's
    // content is replaced when the generator is released).
    BSE::CObjectPtr<DOC::IExtractor<DOC::COperator>> CreateExtractor(BSE::IErrorContext* pContext) override;
    BSE::CObjectPtr<DOC::IGenerator<DOC::COperator>> CreateGenerator(BSE::IErrorContext* pContext) override;
    BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::IResource>>>
    CreateResourceExtractor(BSE::IErrorContext* pContext) override;
    BSE::CObjectPtr<DOC::IResourceContainer> GetResourceContainer() override;

    // DOC::IPage
    void GetMediaBox(BSE::CRect& box) override;
    bool GetCropBox(BSE::CRect& box) override;
    bool GetTrimBox(BSE::CRect& box) override;
    bool GetBleedBox(BSE::CRect& box) override;
    bool GetArtBox(BSE::CRect& box) override;
    int GetRotate() override { return PDF::CPage::GetRotate(); }
    void SetMediaBox(const BSE::CRect& box) override { PDF::CPage::SetMediaBox(box); }
    void SetCropBox(const BSE::CRect& box) override;
    void SetTrimBox(const BSE::CRect& box) override { PDF::CPage::SetTrimBox(box); }
    void SetBleedBox(const BSE::CRect& box) override { PDF::CPage::SetBleedBox(box); }
    void SetArtBox(const BSE::CRect& box) override { PDF::CPage::SetArtBox(box); }
    // A non-zero angle is written as Rotate; 0 writes Rotate 0 only where the page's own or
    // inherited rotation is not 0, so that the page is upright afterwards.
    void SetRotate(int nAngle) override;
    BSE::CObjectPtr<DOC::IExtractor<DOC::CMetadataEntry>> CreateMetadataExtractor(BSE::IErrorContext*) override;
    BSE::CObjectPtr<DOC::IGenerator<DOC::CMetadataEntry>> CreateMetadataGenerator() override;
    bool AppendToDocument() override;

    CDocument* GetDocument() const { return m_pDocument; }

protected:
    ~CPage() override = default;

private:
    CDocument* m_pDocument;
    PDF::CResources m_resources;
};

// The pages of a document, first page first; null after the last.
class CPageExtractor : public BSE::CObject, public DOC::IExtractor<BSE::CObjectPtr<DOC::IPage>> {
public:
    explicit CPageExtractor(CDocument* pDocument) : m_pDocument(pDocument) {}
    bool IsValid() const override { return m_pDocument != nullptr; }
    void Reset() override { m_nPosition = 0; }
    BSE::CObjectPtr<DOC::IPage> GetNext() override;

private:
    CDocument* m_pDocument;
    int m_nPosition = 0;
};

} // namespace PDFDOC
