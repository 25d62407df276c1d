// The visitors that turn a parsed stamp into PDF: the resource creator (fonts and images), the
// size calculator with the automatic font size search (layout and extent), the content writer
// and the plain-text collector.
#pragma once

#include "converter/stamper/stampmodel.h"
#include "pdf/content/contentgeneratorex.h"

namespace PDF {

class CCreator;
class CStamper;

// An image XObject of the output from an image file, stored as the compression asks (1 DCT,
// 2 Flate, 6 CCITT fax, 10 automatic) and written at once; null when the file is no image.
CObjectPtr CreateStampImage(CCreator* pCreator, BSE::IBasicStream<unsigned char>* pSource, int nCompression);

// Finds or creates the font of every span and the image XObject of every image operator.
class CResourceCreator : public CStampOperatorVisitor {
public:
    explicit CResourceCreator(CStamper* pStamper) : m_pStamper(pStamper) {}
    bool VisitTextSpan(CSOpTextSpan& span) override;
    bool VisitImage(CSOpImage& image) override;
    const StampText& GetMessage() const { return m_message; }

private:
    StampText m_message;
    CStamper* m_pStamper;
};

// Sets found when a span asks for an automatic font size.
class CAutoFontSizeFinder : public CStampOperatorVisitor {
public:
    bool VisitTextSpan(CSOpTextSpan& span) override {
        if (span.m_dRequestedFontSize == 0)
            m_bFound = true;
        return true;
    }
    bool m_bFound = false;
};

// Lays the texts of an instance out and measures everything it draws.
class CStampSizeCalculator : public CStampOperatorVisitor {
public:
    static constexpr int kStackSize = 64;
    CStampSizeCalculator(CStamper* pStamper, CXOStampInstance* pInstance);

    bool Calculate(BSE::CRect& extent, const StampList<CStampOperator>& operators);
    const StampText& GetMessage() const { return m_message; }

    bool VisitTransform(CSOpTransform& op) override;
    bool VisitText(CSOpText& text) override;
    bool VisitTextLine(CSOpTextLine& line) override;
    bool VisitTextSpan(CSOpTextSpan& span) override;
    bool VisitImage(CSOpImage& op) override;
    bool VisitRectangle(CSOpRectangle& op) override;
    bool VisitSave(CSOpSave& op) override;
    bool VisitRestore(CSOpRestore& op) override;

private:
    bool Layout(CSOpText& text);
    void AddRect(const BSE::CRect& r);
    void AddPoint(double x, double y);
    bool Fail(const char* sz);

    StampText m_message;
    CStamper* m_pStamper;
    BSE::CObjectPtr<CXOStampInstance> m_pInstance;
    double m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
    BSE::CTransformMatrix m_stack[kStackSize];
    int m_nTop = 0;
    double m_dAutoSize = 0;
};

// Writes the content stream of an instance.
class CStampContentGenerator : public CStampOperatorVisitor {
public:
    CStampContentGenerator(CStamper* pStamper, CXOStampInstance* pInstance);
    bool Generate(CObject* pResources, IByteStream* pStream);
    const StampText& GetMessage() const { return m_message; }

    bool VisitTransform(CSOpTransform& op) override;
    bool VisitText(CSOpText& text) override;
    bool VisitImage(CSOpImage& op) override;
    bool VisitRectangle(CSOpRectangle& op) override;
    bool VisitSave(CSOpSave& op) override;
    bool VisitRestore(CSOpRestore& op) override;

private:
    bool IsInside(double x, double y);

    StampText m_message;
    CStamper* m_pStamper;
    BSE::CObjectPtr<CXOStampInstance> m_pInstance;
    CContentGeneratorEx* m_pWriter = nullptr;
};

// The plain text of a stamp: lines separated by CR, "image stamp" for each image.
class CContentTextGenerator : public CStampOperatorVisitor {
public:
    bool VisitTextLine(CSOpTextLine& line) override;
    bool VisitTextSpan(CSOpTextSpan& span) override;
    bool VisitImage(CSOpImage& op) override;
    StampText m_text;
};

} // namespace PDF
