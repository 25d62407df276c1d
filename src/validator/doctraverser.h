// The document traverser: walks a whole PDF document and calls one virtual hook per kind of
// object it meets (catalog, page-tree node, page, content, annotation, action, destination,
// outline item, fonts, images, XObjects, patterns, shadings, colour spaces, ...). A hook answers
// whether the walk goes on; the default either walks on into the object's children or answers
// true. Resources used by content are reached through the content traverser, in the order the
// content uses them.
//
// Hostile structure is bounded: the page-tree default stops at kMaxWalkDepth levels, Contents
// arrays are opened at most kMaxContentsDepth deep and never inside themselves, an action's
// Next chain ends after kMaxActionChain actions or at an action met before, a form or tiling
// pattern is parsed once per page and never inside itself, and inherited look-ups follow at most
// kMaxParentChain Parent links.
#pragma once

#include <unordered_set>

#include "base/errorcontext.h"
#include "base/geometry.h"
#include "pdf/content/contentparser.h"
#include "pdf/objects/compliance.h"
#include "pdf/objects/traverser.h"

namespace PDF {

class CDocument;
class CDocTraverser;

// Walk bounds on hostile structure.
constexpr int kMaxWalkDepth = 256;
constexpr int kMaxActionChain = 4096;

// The content parser the traverser runs over page contents, forms and tiling patterns: hands
// each resource an operator names to the traverser's hook before its own handling. Form
// XObjects are walked by the traverser's form hook (not again inline).
class CContentTraverser : public CContentParser {
public:
    CContentTraverser(CDocTraverser* pTraverser, IByteStream* pStream, const BSE::CRect& box, int nRotation);

    void SetExtGState(const char* szName) override;
    void SetStrokeColorSpace(const char* szName) override;
    void SetFillColorSpace(const char* szName) override;
    void SetStrokeColor(const DOC::CColorValue& color, const char* szPattern) override;
    void SetFillColor(const DOC::CColorValue& color, const char* szPattern) override;
    void PaintShading(const char* szName) override;
    void PaintXObject(const char* szName) override;
    void PaintForm(const char* szName) override;
    void SetFont(const char* szName, double dSize) override;

protected:
    CObjectPtr Lookup(const char* szCategory, const char* szName) const;

    CDocTraverser* m_pTraverser;
};

class CDocTraverser : public CObjectTraverser, public BSE::CBasicErrorContext {
public:
    explicit CDocTraverser(CDocument* pDocument);
    ~CDocTraverser() override;
    CDocTraverser(const CDocTraverser&) = delete;
    CDocTraverser& operator=(const CDocTraverser&) = delete;

    // Walks from the trailer: Encrypt, Root, Info. A thrown PDF error code is reported and
    // gives false.
    bool Traverse();
    using CObjectTraverser::Traverse;

    // A new content parser owned by the caller.
    virtual CContentParser* CreateContentParser(IByteStream* pStream, const BSE::CRect& box, int nRotation);
    virtual bool OnCatalog(const CObjectPtr& pCatalog);
    virtual bool OnPageTreeNode(const CObjectPtr& pNode, const CObjectPtr& pParent, int& nPages);
    virtual bool OnPage(const CObjectPtr& pPage, const CObjectPtr& pParent);
    virtual bool OnBoxColorInfo(const CObjectPtr& p);
    virtual bool OnImage(const CObjectPtr& pImage);
    virtual bool OnAlternateImage(const CObjectPtr& pEntry);
    virtual bool OnBeads(const CObjectPtr& p);
    virtual bool OnAdditionalActions(const CObjectPtr& pAA);
    virtual bool OnSeparationInfo(const CObjectPtr& p);
    virtual bool OnResources(const CObjectPtr& p);
    virtual bool OnContents(const CObjectPtr& pContents, BSE::CObjectPtr<IByteStream>& pStream);
    virtual bool OnContentStream(const CObjectPtr& pContent, BSE::CObjectPtr<IByteStream>& pStream);
    virtual bool OnAnnotation(const CObjectPtr& pAnnot);
    virtual bool OnPageLabels(const CObjectPtr& p);
    virtual bool OnNames(const CObjectPtr& p);
    virtual bool OnDests(const CObjectPtr& p);
    virtual bool OnViewerPreferences(const CObjectPtr& p);
    virtual bool OnOutlines(const CObjectPtr& pOutlines);
    virtual bool OnThreads(const CObjectPtr& p);
    virtual bool OnOpenAction(const CObjectPtr& p);
    virtual bool OnAction(const CObjectPtr& pAction);
    virtual bool OnAcroForm(const CObjectPtr& p);
    virtual bool OnStructTreeRoot(const CObjectPtr& p);
    virtual bool OnMarkInfo(const CObjectPtr& p);
    virtual bool OnSpiderInfo(const CObjectPtr& p);
    virtual bool OnOutputIntents(const CObjectPtr& p);
    virtual bool OnOutputIntent(const CObjectPtr& p);
    virtual bool OnFont(const CObjectPtr& pFont);
    virtual bool OnType1Font(const CObjectPtr& pFont);
    virtual bool OnTrueTypeFont(const CObjectPtr& pFont);
    virtual bool OnType3Font(const CObjectPtr& pFont);
    virtual bool OnType0Font(const CObjectPtr& pFont);
    virtual bool OnCIDFontType0(const CObjectPtr& pFont);
    virtual bool OnCIDFontType2(const CObjectPtr& pFont);
    virtual bool OnEncoding(const CObjectPtr& pEncoding, int nKind);
    virtual bool OnFontDescriptor(const CObjectPtr& pDescriptor, bool bComposite, int nKind);
    virtual bool OnFontFile(const CObjectPtr& p);
    virtual bool OnFontFile2(const CObjectPtr& p);
    virtual bool OnFontFile3(const CObjectPtr& p);
    virtual bool OnColorSpace(const CObjectPtr& p);
    virtual bool OnPattern(const CObjectPtr& pPattern);
    virtual bool OnShading(const CObjectPtr& pShading);
    virtual bool OnFunction(const CObjectPtr& p);
    virtual bool OnExtGState(const CObjectPtr& p);
    virtual bool OnXObject(const CObjectPtr& pXObject);
    virtual bool OnForm(const CObjectPtr& pForm);
    virtual bool OnTransparencyGroup(const CObjectPtr& p);
    virtual bool OnMask(const CObjectPtr& pMask);
    virtual bool OnInfo(const CObjectPtr& p);
    virtual bool OnEncrypt(const CObjectPtr& p);
    virtual bool OnOutlineItem(const CObjectPtr& pItem, const CObjectPtr& pParent);
    virtual bool OnDestination(const CObjectPtr& pDest);
    virtual bool OnRenderingIntent(const char* szIntent);
    virtual bool OnDocumentMetadata(const CObjectPtr& pMetadata);
    virtual bool OnMetadata(const CObjectPtr& pMetadata);
    // Adds "Page No." when a page has been entered.
    void OnAddContextInfo(BSE::IError* pError) override;

    // A safe point of the walk: where a derived class may end the run (by throwing) when it
    // was asked to stop while a lower layer was reporting.
    virtual void OnCheckpoint() {}

    CDocument* GetDocument() const { return m_pDocument; }
    CParserContext* GetPageContext() const { return m_pPageContext; }
    const CCompliance& GetComplianceOfRun() const { return m_Compliance; }
    int GetPageNo() const { return m_iPageNo; }

protected:
    // Reports an error with a code and up to two text properties to this context.
    void ReportIssue(uint32_t nCode, const char* szName1 = nullptr, const char* szValue1 = nullptr,
                     const char* szName2 = nullptr, const char* szValue2 = nullptr,
                     const char* szName3 = nullptr, const char* szValue3 = nullptr);
    // Parses the content with a new parser and context; the parse result.
    bool ParseContent(IByteStream* pData, const BSE::CRect& box, int nRotation, CObject* pResources);
    // Walks the form or tiling pattern's content once per page; false when it is being walked
    // already, was walked on this page, or lies too deep.
    bool EnterContentObject(CObject* pObject);
    bool WalkActionChain(const CObjectPtr& pAction, int nDepth);

    CDocument* m_pDocument;
    CParserContext* m_pPageContext = nullptr;
    CCompliance m_Compliance;
    int m_iPageNo = 0;
    int m_iTreeDepth = 0;
    int m_iContentDepth = 0;
    // Forms and tiling patterns walked on the current page (object numbers).
    std::unordered_set<int> m_walkedContent;
    std::unordered_set<int> m_actionsOnPath;
    // The page-tree nodes or outline items (object numbers) entered by the current walk.
    std::unordered_set<int> m_treeNodesWalked;
    int m_nActionsInChain = 0;
};

// The number of operands of a destination type ("XYZ" 3, "Fit" 0, ...), -1 for an unknown one.
int DestinationOperandCount(const char* szType);

// "%d %d R" of an indirect object, "0 0 R" for anything else.
BSE::CBasicString<char> ReferenceText(CObject* pObject);

} // namespace PDF
