// The content validator: the content parser the validator runs over every content stream it
// checks (page contents, form XObjects, tiling patterns, glyph procedures, appearances). It
// keeps the traverser's walk and adds the PDF/A rules that depend on where and how a resource
// or a colour is used: graphics-state nesting, explicit resources, colour spaces in use against
// the output intent, overprint with ICC-based CMYK, inline images, XObjects and fonts.
//
// Findings go to the validator (this parser's parent error context), which adds the object,
// page and context description.
#pragma once

#include "validator/doctraverser.h"

namespace PDF {

class CEncoding;
class CFont;
class CValidator;

// The context of one content parse: the resources and state, and where the content comes from.
class CContentValidatorContext : public CParserContext {
public:
    CContentValidatorContext(CDocument* pDocument, CObject* pResources) : CParserContext(pDocument, pResources) {}

    // The content has a Resources dictionary of its own (false: inherited).
    bool m_bOwnResources = false;
    // The content is the appearance of a text or choice field.
    bool m_bVariableText = false;
    // The content is a Type 3 glyph procedure.
    bool m_bGlyphProcedure = false;
};

class CContentValidator : public CContentTraverser {
public:
    CContentValidator(CValidator* pValidator, IByteStream* pStream, const BSE::CRect& box, int nRotation);
    ~CContentValidator() override;

    // Parses with the validator's current context and graphics state set to this parse's;
    // afterwards the page flags go back to the validator (OR-ed; blank only while nothing
    // was painted).
    bool Parse(CParserContext* pContext, bool bCompatibility) override;
    CParserContext* CreateContext(CDocument* pDocument, CObject* pResources, CParserContext* pParent) override;
    void SaveGraphicsState() override;
    void SetRenderingIntent(const char* szName) override;
    void SetExtGState(const char* szName) override;
    void SetStrokeColorSpace(const char* szName) override;
    void SetFillColorSpace(const char* szName) override;
    void SetStrokeColor(const DOC::CColorValue& color, const char* szPattern) override;
    void SetFillColor(const DOC::CColorValue& color, const char* szPattern) override;
    void PaintShading(const char* szName) override;
    void Stroke() override;
    void Fill() override;
    void FillAndStroke() override;
    void InlineImage(CObject* pImage) override;
    void PaintXObject(const char* szName) override;
    void SetFont(const char* szName, double dSize) override;
    // The text showing checks (textchecks.cpp); the parser's own handling is not run.
    void ShowString(const CString& text) override;
    void BeginMarkedContent(const char* szTag, SOperand* pProperties, int nCount) override;
    void MarkPoint(const char* szTag, SOperand* pProperties, int nCount) override;
    void EndMarkedContent() override;

    // The structure element of content that is one whole element (a form with StructParent).
    using CContentTraverser::SetStructParent;
    void SetStructParent(const CObjectPtr& pElement);
    // The parent-tree value of content with StructParents (an array indexed by MCID) and what a
    // marked-content reference to this content must name (a null object: none).
    void SetParentTreeEntry(const CObjectPtr& pEntry, const CObjectPtr& pPage, const CObjectPtr& pStream,
                            const CObjectPtr& pOwner);
    // Checks a marked-content identifier against the structure (BDC).
    void CheckMcid(int64_t nMcid);
    // Glyphs shown at the current marked-content depth need no Unicode mapping (ActualText).
    bool NoUnicodeNeeded() const { return m_noUnicodeNeeded[m_nVisibilityDepth] != 0; }

    // The scanned-image test of an image drawn in page content (sets m_bScannedImage).
    bool CoversMostOfTheBox();

    CValidator* m_pValidator;
    // Page content (set by the page check): images drawn over most of the page are scanned.
    bool m_bPageContent = false;
    bool m_bUnicodeText;
    bool m_bScannedImage;
    bool m_bColored;
    bool m_bResourcesUsed = false;

private:
    // The property list of a marked-content operator: a Properties resource or the inline
    // dictionary; null when it cannot be resolved.
    CObjectPtr PropertyList(SOperand* pProperties, int nCount);
    void MarkedContentEnd();

    CObjectPtr m_pStructParentElement;
    CObjectPtr m_pParentTreeEntry;
    CObjectPtr m_pMcrPage;
    CObjectPtr m_pMcrStream;
    CObjectPtr m_pMcrStreamOwner;
    bool m_bStructParentsUnreferenced = false;
    bool m_bStructParentActualText = false;
    unsigned char m_noUnicodeNeeded[kMarkedContentDepth] = {};

    // Reports 0x418622 for a resource found under inherited resources (PDF/A-2 and -3).
    void ExplicitResources(const CObjectPtr& pResource);
    bool OwnResources() const;
    // The check in use, the overprint rule and the coloured update of one side.
    void CheckInUse(CColorSpace* pSpace);
    void Overprint(CColorSpace* pSpace, bool bStroke);
    void ColoredUpdate(CColorSpace* pSpace);
    void Painted(bool bStroke);
    // CS/cs and SC/SCN/sc/scn for one side.
    void ColorSpaceOperator(bool bStroke, const char* szName);
    void ColorOperator(bool bStroke, const DOC::CColorValue& color, const char* szPattern);
    bool Uncoloured() { return GetGraphicsState().m_bUncolouredGlyph; }
    // The glyph procedure of a Type 3 font's code, validated as content of its own.
    void CheckGlyphProcedure(CFont* pFont, CEncoding* pEncoding, const CObjectPtr& pCharProcs,
                             const CObjectPtr& pResources, bool bOwnResources, int nCode);
};

} // namespace PDF
