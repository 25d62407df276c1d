// The content copier: copies one content stream (of a page, form XObject, appearance or Type 3
// glyph procedure) of a source document into a new content stream for a target document.
//
// It is a content parser whose operator operations hand the content to a content generator
// writing the new stream, and it copies each named resource the content uses (ExtGState,
// ColorSpace, Pattern, Shading, Font, Properties) into the target resources through the hooks
// below, which by default ask the owner (the document copier) for the target counterpart. The
// result is equivalent content: state operators pass through the generator's requested state,
// paths are collected and written when painted, device colours are written with the device
// colour operators, and q/Q are balanced.
//
// Resource names: a copy goes in under its source name; when the target category already
// holds that name for another object, it goes in under a new name and the operator is written
// with that one; a name that already stands for the same copy is reused. Each hook runs once
// per category, name (and, for fonts, source object) within one Copy.
//
// Subclasses override the operator operations and the nine hooks (in this order: BeginCopy,
// EndCopy, CopyDefaultColorSpace, CopyExtGState, CopyColorSpace, CopyPattern, CopyFont,
// CopyShading, CopyProperties) and call the copier's own operations for what they leave as it
// is. XObjects are neither copied nor parsed here: "Do" is written with its name.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "pdf/content/contentgeneratorex.h"
#include "pdf/content/contentparser.h"
#include "pdf/content/pathbuffer.h"
#include "pdf/objects/traverser.h"

namespace PDF {

class CContentCopier : public CContentParser {
public:
    CContentCopier(CDocument* pSource, IByteStream* pStream, const BSE::CRect& box, int nRotation,
                   CDocument* pTarget, CObjectTraverser* pOwner);
    ~CContentCopier() override;

    // Every state parameter the content sets is written on its first use.
    void SetWriteFullState() { m_bFullState = true; }

    // Copies the content of the source context into the output stream, the resources into the
    // target context's resources. False when the content was not read to its end (the output
    // is then not flushed by the generator) or when the generator could not finish.
    bool Copy(CParserContext* pSource, CGeneratorContext* pTarget, IByteStream* pOutput, bool bCompatibility);

    void SaveGraphicsState() override;
    void RestoreGraphicsState() override;
    void ConcatMatrix(double a, double b, double c, double d, double e, double f) override;
    void SetLineWidth(double d) override;
    void SetLineCap(int n) override;
    void SetLineJoin(int n) override;
    void SetMiterLimit(double d) override;
    void SetDashPattern(const double* pValues, int nCount, double dPhase) override;
    void SetRenderingIntent(const char* szName) override;
    void SetFlatness(double d) override;
    void SetExtGState(const char* szName) override;
    void SetStrokeColorSpace(const char* szName) override;
    void SetFillColorSpace(const char* szName) override;
    void SetStrokeColor(const DOC::CColorValue& color, const char* szPattern) override;
    void SetFillColor(const DOC::CColorValue& color, const char* szPattern) override;
    void PaintShading(const char* szName) override;
    void MoveTo(double x, double y) override;
    void LineTo(double x, double y) override;
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override;
    void Rectangle(double x, double y, double w, double h) override;
    void Clip() override;
    void ClosePath() override;
    void SetFillRule(bool bEvenOdd) override;
    void SetClipRule(bool bEvenOdd) override;
    void Stroke() override;
    void Fill() override;
    void FillAndStroke() override;
    void EndPath() override;
    void InlineImage(CObject* pImage) override;
    void PaintXObject(const char* szName) override;
    void BeginText() override;
    void EndText() override;
    void MoveTextPosition(double tx, double ty) override;
    void SetTextMatrix(double a, double b, double c, double d, double e, double f) override;
    void SetCharSpacing(double d) override;
    void SetWordSpacing(double d) override;
    void SetHorizontalScaling(double d) override;
    void SetTextLeading(double d) override;
    void SetFont(const char* szName, double dSize) override;
    void SetTextRenderingMode(int n) override;
    void SetTextRise(double d) override;
    void ShowText(const CString& text) override;
    void ShowTextArray(SOperand* pElements, int nCount) override;
    void BeginMarkedContent(const char* szTag, SOperand* pProperties, int nCount) override;
    void MarkPoint(const char* szTag, SOperand* pProperties, int nCount) override;
    void EndMarkedContent() override;
    // Stops the copy (-1) before an operator that could take it to the bound of content that is
    // read (reported once with BSE::kLimitExceededCode).
    int OnOperator(int nCode) override;

    // The copier's own operations.
    virtual void BeginCopy(CParserContext* pContext);
    virtual void EndCopy();
    virtual CObjectPtr CopyDefaultColorSpace(const char* szName, CObject* pObject);
    virtual CObjectPtr CopyExtGState(CObject* pObject);
    virtual CObjectPtr CopyColorSpace(CObject* pObject);
    virtual CObjectPtr CopyPattern(CObject* pObject);
    virtual CObjectPtr CopyFont(CObject* pObject);
    virtual CObjectPtr CopyShading(CObject* pObject);
    virtual CObjectPtr CopyProperties(CObject* pObject);
    // The name under which a font resource is written into the target (the source name here;
    // copiers for outputs with name limits shorten it).
    virtual std::string GetTargetFontName(const std::string& name) { return name; }

    CContentGeneratorEx* GetGenerator() const { return m_pGenerator.get(); }
    CDocument* GetTargetDocument() const { return m_pTarget; }
    CGeneratorContext* GetTargetContext() const { return m_pTargetContext; }
    CObjectTraverser* GetOwner() const { return m_pOwner; }
    CPath& GetPath() { return m_path; }
    // A clip operator that no painting operator completed before the content ended: 0 none, 1
    // "W", 2 "W*". Viewers keep it past the end of a form: the next path the content painting
    // the form paints clips by it.
    int GetPendingClip() const { return m_bClipPending ? (m_bClipEvenOdd ? 2 : 1) : 0; }
    // Takes over such a clip from a form painted here (rule as GetPendingClip gives it).
    void ContinuePendingClip(int nRule);

protected:
    using FHook = CObjectPtr (CContentCopier::*)(CObject*);
    // The target name of the source resource: the hook's copy entered under the source name,
    // or under a new one (from the format) when the name stands for another object; the name
    // already standing for the copy when there is one. Cached per category and name for one
    // Copy. Null without a target resources dictionary.
    const char* CopyResource(const char* szCategory, const char* szName, CObject* pSource, FHook hook);
    // Enters a copy made by the caller, with the rules of CopyResource.
    const char* EnterResource(const char* szCategory, const char* szName, const CObjectPtr& pCopy);
    // Room in the copy for nBytes more and what closes it, below the bound of content that is
    // read; once there is none the copy ends before the next operator (reported once).
    bool HasRoomFor(int64_t nBytes);
    // What an inline image with these data may write.
    static int64_t InlineImageBytes(IByteStream* pData);
    // Writes the collected path to the generator, then the pending clip.
    virtual void EmitPath();
    // After the operator that painted or ended the path EmitPath wrote.
    virtual void AfterPath() {}
    // The pending colours, the path, then the painting operator.
    void Paint(bool (CContentGenerator::*pfnPaint)());
    // A device colour space selected with no colour after it: its initial colour, written
    // before whatever paints next.
    void WritePendingColors();
    // After a copied ExtGState: what it sets is what the content now has, requested and
    // written alike; its font only when the copy (null: none) kept the entry.
    void TakeOverExtGState(CObject* pExtGState, CObject* pCopy);
    void ColorSpaceSelected(bool bStroke, const char* szName);
    void ColorSelected(bool bStroke, const DOC::CColorValue& color, const char* szPattern);
    // A marked-content property name whose resource went in under another name: the operand
    // with that name.
    bool RenamedProperties(SOperand* pProperties, int nCount, SOperand& renamed);
    void TextShown();

    CDocument* m_pTarget;
    CGeneratorContext* m_pTargetContext = nullptr;
    CObjectTraverser* m_pOwner;
    bool m_bFullState = false;
    std::unique_ptr<CContentGeneratorEx> m_pGenerator;
    CPath m_path;
    bool m_bClipPending = false;
    bool m_bClipEvenOdd = false;
    bool m_bPendingStrokeColor = false;
    bool m_bPendingFillColor = false;
    // The input position from which the operators read wrote nothing yet (a path being built),
    // and whether the copy has reached the bound.
    int64_t m_nPendingFrom = 0;
    bool m_bFull = false;

private:
    struct SEntered {
        CObject* m_pCopy = nullptr;
        std::string m_name;
        // For fonts: the source object and its copy, so that a font set again is not copied
        // again.
        CObject* m_pSource = nullptr;
        CObjectPtr m_pCopyHeld;
    };
    // Category, a zero byte, the source name -> the copy and its target name.
    std::map<std::string, SEntered> m_entered;
};

} // namespace PDF
