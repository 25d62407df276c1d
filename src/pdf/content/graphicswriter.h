// A small immediate-mode writer of page graphics: each operation writes its content text at
// once into an in-memory stream and adds what it uses to resources of its own; the content is
// committed to a page or a form XObject when the writer is destroyed (or by WriteToPage and
// WriteToForm). Stroke styles, paints, transparencies, paths and forms are resources the
// writer makes and owns; they write their own operators, and the writer tracks the current
// stroke style and the two current paints on a stack of 50 entries, so that each is written
// only when it changes. Content operators are command objects that replay one writer call.
//
// Numbers are written with six decimals ("%f").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/array.h"
#include "base/geometry.h"
#include "colour/values/colorvalue.h"
#include "pdf/content/pathbuffer.h"
#include "pdf/document/page.h"
#include "pdf/document/resources.h"
#include "pdf/objects/generator.h"
#include "pdf/objects/object.h"
#include "streams/memorystream.h"

namespace PDF {

class CColorSpace;
class CDocument;
class CFont;
class CGraphics;

class CStroke : public CGraphicsResource {
public:
    CStroke(int nLineCap, int nLineJoin, int nDashCount, const double* pDashes, double dLineWidth,
            double dMiterLimit, double dDashPhase);
    void Write(CGraphics& graphics, bool bFlag) override;

    double m_aDashes[16] = {};
    double m_dDashPhase = 0;
    double m_dMiterLimit = 10;
    double m_dLineWidth = 1;
    int m_nDashCount = 0;
    int m_nLineCap = 0;
    int m_nLineJoin = 0;
};

class CTransparency : public CGraphicsResource {
public:
    CTransparency(bool bAlphaIsShape, int nBlendMode, double dAlpha)
        : m_dAlpha(dAlpha), m_nAlphaIsShape(bAlphaIsShape ? 1 : 0), m_nBlendMode(nBlendMode) {}
    // The flag: stroking side.
    void Write(CGraphics& graphics, bool bStroke) override;

    double m_dAlpha;
    int m_nAlphaIsShape;
    int m_nBlendMode;
    std::string m_strokeName;
    std::string m_fillName;
};

class CPaint : public CGraphicsResource {
public:
    CPaint(CColorSpace* pColorSpace, const DOC::CColorValue& color, CTransparency* pTransparency)
        : m_pColorSpace(pColorSpace), m_color(color), m_pTransparency(pTransparency) {}
    // The flag: stroking side.
    void Write(CGraphics& graphics, bool bStroke) override;
    virtual bool IsPattern() const { return false; }

    CColorSpace* m_pColorSpace;
    DOC::CColorValue m_color;
    CTransparency* m_pTransparency;

protected:
    // Each component as "%f ".
    void WriteComponents(CGraphics& graphics) const;
};

// A tiling pattern as paint: coloured (no components) or uncoloured (the components are a
// colour of the device space that has their count, written through [/Pattern base]).
class CTilingPatternPaint : public CPaint {
public:
    CTilingPatternPaint(CDocument* pDocument, const DOC::CColorValue& color, const CObjectPtr& pPattern,
                        double dXStep, double dYStep);
    void Write(CGraphics& graphics, bool bStroke) override;
    bool IsPattern() const override { return true; }
    CObject* GetPattern() const { return m_pPattern.Get(); }

private:
    CObjectPtr m_pPattern;
    // [/Pattern base] of an uncoloured pattern.
    CObjectPtr m_pSpaceArray;
};

// A form XObject's stream object as a typed handle; as a graphics resource it writes nothing.
class CForm : public CObjectPtr, public CGraphicsResource {
public:
    CForm() = default;
    explicit CForm(const CObjectPtr& pForm) : CObjectPtr(pForm) {}
    void Write(CGraphics&, bool) override {}

    CObjectPtr GetResources() const;
    void SetResources(const CObjectPtr& pResources) { Set("Resources", pResources); }
    void SetGroup(const CObjectPtr& pGroup) { Set("Group", pGroup); }
    void SetOPI(const CObjectPtr& pOPI) { Set("OPI", pOPI); }
    void SetBBox(const BSE::CRect& rect);
    void SetMatrix(const double* pMatrix);

private:
    void Set(const char* szKey, const CObjectPtr& pValue);
};

// Text for DrawTextWithState: position, size and text state with UTF-16 characters.
struct STextRecord {
    double m_dX = 0;
    double m_dY = 0;
    double m_dFontSize = 1;
    double m_dHorizontalScaling = 1;
    double m_dRise = 0;
    double m_dCharSpacing = 0;
    double m_dWordSpacing = 0;
    double m_dLeading = 0;
    const unsigned short* m_pText = nullptr;
    int m_nCount = 0;
};

class CGraphics {
public:
    static constexpr int kStackDepth = 50;

    // Resources over a new empty dictionary, no target.
    explicit CGraphics(CDocument* pDocument);
    // Over the page's inherited resources (a new dictionary entered as its Resources when it
    // has none); the content replaces the page's at commit.
    CGraphics(const CPage& page, CDocument* pDocument);
    // Over the form's Resources (set when absent); the content becomes the form's at commit.
    CGraphics(const CForm& form, CDocument* pDocument);
    static CGraphics* CreateForPage(const CPage& page, CDocument* pDocument) {
        return new CGraphics(page, pDocument);
    }
    static CGraphics* CreateForForm(const CForm& form, CDocument* pDocument) {
        return new CGraphics(form, pDocument);
    }
    // Commits the content to the target (dropped without one).
    virtual ~CGraphics();
    CGraphics(const CGraphics&) = delete;
    CGraphics& operator=(const CGraphics&) = delete;

    bool WriteToForm(CForm& form);
    bool WriteToPage(CPage& page);

    // Factories: the writer owns what they make.
    CForm* NewForm(const CObjectPtr& pForm);
    CStroke* NewStroke(int nLineCap, int nLineJoin, int nDashCount, const double* pDashes, double dLineWidth,
                       double dMiterLimit, double dDashPhase);
    CTransparency* NewTransparency(bool bAlphaIsShape, int nBlendMode, double dAlpha);
    CPaint* NewPaint(CColorSpace* pColorSpace, const DOC::CColorValue& color, CTransparency* pTransparency);
    CPaint* NewGrayPaint(CTransparency* pTransparency, double dGray);
    CPaint* NewRGBPaint(CTransparency* pTransparency, double r, double g, double b);
    CPaint* NewCMYKPaint(CTransparency* pTransparency, double c, double m, double y, double k);
    CTilingPatternPaint* NewTilingPatternPaint(const DOC::CColorValue& color, CForm* pCell, double dXStep,
                                               double dYStep);
    CPath* NewPath(int nCapacity = 32);

    // Drawing; false when a required argument is missing or the state stack is full (Save) or
    // at its first entry (Restore), and nothing is written then.
    bool Save();
    bool Restore();
    bool Concat(const double* pMatrix);
    bool SetRenderingIntent(const char* szName);
    bool StrokePath(CPath* pPath, CStroke* pStroke, CPaint* pPaint, bool bClip);
    bool FillPath(CPath* pPath, CPaint* pPaint, bool bClip);
    bool FillAndStrokePath(CPath* pPath, CStroke* pStroke, CPaint* pStrokePaint, CPaint* pFillPaint,
                           bool bClip);
    bool ClipPath(CPath* pPath);
    bool DrawForm(CForm* pForm, CStroke* pStroke, CPaint* pStrokePaint, CPaint* pFillPaint);
    bool PaintShading(CObject* pShading);
    bool DrawImage(CObject* pImage, CPaint* pPaint);
    bool DrawInlineImage(CObject* pImage, CPaint* pPaint);
    bool DrawText(const unsigned short* pText, CFont* pFont, CPaint* pFillPaint, CStroke* pStroke, double x,
                  double y, double dSize, CPaint* pStrokePaint);
    bool DrawTextWithState(const STextRecord* pText, CFont* pFont, CStroke* pStroke, CPaint* pStrokePaint,
                           CPaint* pFillPaint, int nRenderingMode);
    bool DrawSimpleText(const unsigned short* pText, CFont* pFont, CPaint* pPaint);
    bool SetSoftMask(CObject* pMask);
    bool SetTransfer(CObject* pFunction);
    bool SetTransfer2(CObject* pFunction);
    bool SetBlackGenerationAndUndercolorRemoval(CObject* pUndercolorRemoval, CObject* pBlackGeneration);
    bool SetOverprint(bool bStroke, bool bFill, int nMode);

    // What the resources use.
    struct SEntry {
        CStroke* m_pStroke = nullptr;
        CPaint* m_pStrokePaint = nullptr;
        CPaint* m_pFillPaint = nullptr;
    };
    SEntry& Current() { return m_aStack[m_nCurrent]; }
    int GetDepth() const { return m_nCurrent; }
    CDocument* GetDocument() const { return m_pDocument; }
    CResources& GetResources() { return m_resources; }
    bool HasOutput() const { return m_pOutput != nullptr; }
    // Formatted text onto the output stream (nothing without one).
    void Print(const char* szFormat, ...) __attribute__((format(printf, 2, 3)));
    // A slash and the name, escaped as names are.
    void WriteName(const char* szName);
    // A direct object as PDF syntax, on one line.
    void WriteObject(CObject* pObject);
    CStroke* GetDefaultStroke() { return m_pDefaultStroke.get(); }
    CPaint* GetDefaultPaint() { return m_pDefaultPaint.get(); }
    // The content written so far (the stream flushed first).
    BSE::CMemoryStream* GetContent();

private:
    void Init();
    template <class T> T* Own(T* p) {
        m_owned.emplace_back(p);
        return p;
    }
    // A new ExtGState {Type ExtGState, entries...} written with gs.
    bool WriteExtGState(std::initializer_list<std::pair<const char*, CObjectPtr>> entries);
    // The paints of text by rendering mode, the mode written.
    int WriteTextPaints(CPaint* pFill, CStroke* pStroke, CPaint* pStrokePaint, int nMode);
    void WriteCodes(const unsigned short* pText, int nCount, CFont* pFont);
    void Flush();

    enum ETarget { eNone, ePage, eFormTarget };
    std::vector<std::unique_ptr<CGraphicsResource>> m_owned;
    SEntry m_aStack[kStackDepth];
    int m_nCurrent = 0;
    BSE::CObjectPtr<BSE::CMemoryStream> m_pMemory;
    BSE::CObjectPtr<BSE::CBufferedOutputStream> m_pOutput;
    std::unique_ptr<CGenerator> m_pGenerator;
    ETarget m_eTarget = eNone;
    CPage m_page;
    CForm m_form;
    CDocument* m_pDocument;
    CResources m_resources;
    std::unique_ptr<CStroke> m_pDefaultStroke;
    std::unique_ptr<CPaint> m_pDefaultPaint;
};

// One writer call each.
class COperator {
public:
    virtual ~COperator() = default;
    virtual bool Write(CGraphics& graphics) = 0;
};

class CSaveOperator : public COperator {
public:
    bool Write(CGraphics& g) override { return g.Save(); }
};

class CRestoreOperator : public COperator {
public:
    bool Write(CGraphics& g) override { return g.Restore(); }
};

class CTransformOperator : public COperator {
public:
    CTransformOperator(double a, double b, double c, double d, double e, double f)
        : m_aMatrix{a, b, c, d, e, f} {}
    bool Write(CGraphics& g) override { return g.Concat(m_aMatrix); }
    double m_aMatrix[6];
};

class CFillOperator : public COperator {
public:
    CFillOperator(CPath* pPath, CPaint* pPaint) : m_pPath(pPath), m_pPaint(pPaint) {}
    bool Write(CGraphics& g) override { return g.FillPath(m_pPath, m_pPaint, false); }
    CPath* m_pPath;
    CPaint* m_pPaint;
};

class CStrokeOperator : public COperator {
public:
    CStrokeOperator(CPath* pPath, CStroke* pStroke, CPaint* pPaint)
        : m_pPath(pPath), m_pStroke(pStroke), m_pPaint(pPaint) {}
    bool Write(CGraphics& g) override { return g.StrokePath(m_pPath, m_pStroke, m_pPaint, false); }
    CPath* m_pPath;
    CStroke* m_pStroke;
    CPaint* m_pPaint;
};

class CStrokeAndFillOperator : public COperator {
public:
    CStrokeAndFillOperator(CPath* pPath, CStroke* pStroke, CPaint* pStrokePaint, CPaint* pFillPaint)
        : m_pPath(pPath), m_pStroke(pStroke), m_pStrokePaint(pStrokePaint), m_pFillPaint(pFillPaint) {}
    bool Write(CGraphics& g) override {
        return g.FillAndStrokePath(m_pPath, m_pStroke, m_pStrokePaint, m_pFillPaint, false);
    }
    CPath* m_pPath;
    CStroke* m_pStroke;
    CPaint* m_pStrokePaint;
    CPaint* m_pFillPaint;
};

class CClipOperator : public COperator {
public:
    explicit CClipOperator(CPath* pPath) : m_pPath(pPath) {}
    bool Write(CGraphics& g) override { return g.ClipPath(m_pPath); }
    CPath* m_pPath;
};

class CImageOperator : public COperator {
public:
    explicit CImageOperator(const CObjectPtr& pImage) : m_pImage(pImage) {}
    bool Write(CGraphics& g) override { return g.DrawImage(m_pImage.Get(), nullptr); }
    CObjectPtr m_pImage;
};

class CImageMaskOperator : public COperator {
public:
    CImageMaskOperator(const CObjectPtr& pImage, CPaint* pPaint) : m_pImage(pImage), m_pPaint(pPaint) {}
    bool Write(CGraphics& g) override { return g.DrawImage(m_pImage.Get(), m_pPaint); }
    CObjectPtr m_pImage;
    CPaint* m_pPaint;
};

class CTextOperator : public COperator {
public:
    CTextOperator(CFont* pFont, const unsigned short* pText, CPaint* pFillPaint, CStroke* pStroke,
                  CPaint* pStrokePaint, double dSize, double x, double y);
    bool Write(CGraphics& g) override {
        return g.DrawText(m_text.data(), m_pFont, m_pFillPaint, m_pStroke, m_dX, m_dY, m_dSize,
                          m_pStrokePaint);
    }
    CFont* m_pFont;
    // The characters and a terminating zero.
    std::vector<unsigned short> m_text;
    CPaint* m_pFillPaint;
    CStroke* m_pStroke;
    CPaint* m_pStrokePaint;
    double m_dSize;
    double m_dX;
    double m_dY;
};

class CFormOperator : public COperator {
public:
    bool Write(CGraphics&) override { return true; }
};

// An array of operators, not owned; writes nothing itself.
class CSequenceOperator : public COperator {
public:
    bool Write(CGraphics&) override { return true; }
    std::vector<COperator*> m_operators;
};

} // namespace PDF
