// The content copier used when OCR may run. Before the copy it analyses the content for the
// images that may be recognised (the candidates) and for invisible text already lying on them;
// while copying it recognises candidate images, writes their text layer and keeps or drops
// old OCR text by the mode.
//
// COCRAnalyzer is the analysis parser, CTextDetector answers whether content shows any text,
// COCRImgDecodeFilter reads the rows of an engine's preprocessed image as a byte stream.
#pragma once

#include <vector>

#include "converter/ocr/ocrprocessor.h"
#include "pdf/content/contentcopier.h"
#include "streams/filter.h"

namespace PDF {

class CImage;

class COCRContentProcessor : public CContentCopier {
public:
    struct SCandidate {
        int m_nObject = 0;
        double m_aInverse[6] = {1, 0, 0, 1, 0, 0};
        bool m_bHasOcrText = false;
    };

    static constexpr size_t kMaxCandidates = 4096;

    COCRContentProcessor(CDocument* pInput, IByteStream* pContent, const BSE::CRect& box, int nRotation,
                         CDocument* pOutput, COCRProcessor* pProcessor);

    // The analysis when the mode asks for it (or, outside modes 1 to 4, when bAnalyze is set),
    // then the copy.
    bool AnalyzeAndCopy(IByteStream* pContent, CParserContext* pSource, CGeneratorContext* pTarget,
                        IByteStream* pOutput, bool bCompatibility, bool bAnalyze);
    void Analyze(IByteStream* pContent, CParserContext* pSource);
    bool IsOcrCandidate(CImage& image) const;
    // True lets the text through.
    bool FilterText(const CString& text);
    bool FilterText(SOperand* pElements, int nCount);
    void PaintImageXObject(const char* szName);

    void PaintXObject(const char* szName) override;
    void ShowText(const CString& text) override;
    void ShowTextArray(SOperand* pElements, int nCount) override;

    // The analysis' record.
    void AddCandidate(int nObject, const double* pCTM);
    void MarkCovered(const double* pStart, const double* pEnd, size_t nFirst);
    std::vector<SCandidate>& GetCandidates() { return m_candidates; }
    COCRProcessor* GetProcessor() const { return m_pProcessor; }
    // The point (0, rise) of text space on the page.
    void TextPoint(double* pPoint) const;
    // For the content of a form: where its space lies on the page (the form's matrix and the
    // transformation it was drawn under), so that images inside it are measured on the page.
    void SetBaseMatrix(const BSE::CTransformMatrix& m) { m_base = m; }
    // The current transformation matrix on the page.
    BSE::CTransformMatrix GetPageMatrix() const;

protected:
    CObjectPtr CopyExtGState(CObject* pObject) override { return m_pProcessor->CopyResource(pObject); }
    CObjectPtr CopyColorSpace(CObject* pObject) override { return m_pProcessor->CopyResource(pObject); }
    CObjectPtr CopyPattern(CObject* pObject) override { return m_pProcessor->CopyResource(pObject); }
    CObjectPtr CopyFont(CObject* pObject) override { return m_pProcessor->CopyResource(pObject); }
    CObjectPtr CopyShading(CObject* pObject) override { return m_pProcessor->CopyResource(pObject); }
    CObjectPtr CopyProperties(CObject* pObject) override { return m_pProcessor->CopyResource(pObject); }
    // Font names that are not valid UTF-8 or have 128 bytes or more get a short digest name.
    std::string GetTargetFontName(const std::string& name) override;

private:
    // The XObject copied without recognition and its "Do" written.
    void CopyWithoutRecognition(const char* szName, CObject* pXObject);
    bool Recognize(const char* szName, CObject* pXObject, CImage& image);
    // Shared by both text filters: step over the text (advance), decide, restore.
    template <class FAdvance> bool Filter(FAdvance advance);

    COCRProcessor* m_pProcessor;
    std::vector<SCandidate> m_candidates;
    int m_nCurrent = -1;
    bool m_bCandidatesCapped = false;
    BSE::CTransformMatrix m_base;
};

class COCRAnalyzer : public CContentParser {
public:
    COCRAnalyzer(CDocument* pDocument, IByteStream* pContent, COCRContentProcessor* pProcessor);

    void InlineImage(CObject*) override {}
    // Images painted with "Do" that may be recognised become candidates; forms are not
    // entered.
    void PaintXObject(const char* szName) override;
    void ShowString(const CString& text) override;

private:
    COCRContentProcessor* m_pProcessor;
};

class CTextDetector : public CContentParser {
public:
    CTextDetector(COCRProcessor* pProcessor, CDocument* pDocument, IByteStream* pContent);

    bool Parse(CParserContext* pContext, bool bCompatibility) override;
    CContentParser* CreateParser(CDocument* pDocument, IByteStream* pStream, const BSE::CRect& box,
                                 int nRotation) override;
    void ShowString(const CString& text) override;
    int OnOperator(int nCode) override;

private:
    COCRProcessor* m_pProcessor;
};

// The rows of an engine's preprocessed image as bytes ((width x bits + 7) / 8 a row).
class COCRImgDecodeFilter : public BSE::CFilter {
public:
    explicit COCRImgDecodeFilter(const TIFF::COcrProcessedImage* pImage);

    bool IsValid() const override;
    bool IsReReadable() override { return false; }
    std::size_t GetBlockSize() override;
    std::size_t Read(unsigned char* pBuffer, std::size_t nSize) override;
    std::ptrdiff_t ReadEx(unsigned char* pBuffer, std::size_t nSize) override {
        return static_cast<std::ptrdiff_t>(Read(pBuffer, nSize));
    }
    std::size_t Write(const unsigned char*, std::size_t) override { return 0; }
    bool Reset() override;
    bool IsFile() override { return false; }
    const char* GetName() override { return "OCR image"; }
    BSE::IStreamBase<unsigned char>* Clone() override { return nullptr; }

private:
    const TIFF::COcrProcessedImage* m_pImage;
    int64_t m_nRowBytes = 0;
    int m_nRow = 0;
};

} // namespace PDF
