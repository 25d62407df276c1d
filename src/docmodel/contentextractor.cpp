/*
 * Turns the content of a page, form or pattern cell into DOC::COperator records, and a resource
 * dictionary into model objects, both handed out one at a time on request. For content, GetNext
 * drives the parser, the parser calls the paint methods back, and these look up resources in the
 * document and queue finished records. Text is the exception: its runs gather in a payload between
 * BeginText and EndText and are queued as one record. While GetNext runs, the document's error
 * context points at the caller's, and it is put back on return. The resource extractor keeps its
 * place as two dictionary positions, so a call resumes where the last one stopped.
 */
#include "docmodel/contentextractor.h"

#include <cstring>
#include <utility>

#include "base/trace.h"
#include "colour/pdfcolorspace.h"
#include "docmodel/pdfcontexts.h"
#include "docmodel/pdfdocument.h"
#include "docmodel/pdffonts.h"
#include "docmodel/pdffunctions.h"
#include "docmodel/pdfimages.h"
#include "docmodel/pdfmetadata.h"
#include "docmodel/pdfshadings.h"
#include "images/object/image.h"
#include "streams/memorystream.h"
#include "text/fonts/font.h"

namespace PDFDOC {

namespace {

// Points the document's own error context at the caller's for one call.
class CRedirect {
public:
    // m_pPlug is declared before m_pPrevious and so is initialised first; the second initialiser
    // relies on that. A null document or a document without a plug turns the guard into a no-op.
    CRedirect(CDocument* pDocument, BSE::IErrorContext* pContext)
        : m_pPlug(pDocument != nullptr ? pDocument->GetPlug() : nullptr),
          m_pPrevious(m_pPlug != nullptr ? m_pPlug->SetParent(pContext) : nullptr) {}
    // Runs on exceptions too, so a failed lookup can't leave the document reporting to a context
    // that belongs to a finished call. Guards nest: an inner one saves what the outer one set and
    // gives it back first.
    ~CRedirect() {
        if (m_pPlug != nullptr)
            m_pPlug->SetParent(m_pPrevious);
    }
    // A copy would put the previous parent back a second time, possibly after another guard has
    // set its own.
    CRedirect(const CRedirect&) = delete;
    CRedirect& operator=(const CRedirect&) = delete;

private:
    CErrorContextPlug* m_pPlug;
    BSE::IErrorContext* m_pPrevious;
};

// The content's decoded stream; an empty one for content without data.
BSE::CObjectPtr<PDF::IByteStream> StreamOf(IContent* pContent) {
    BSE::CObjectPtr<PDF::IByteStream> p = pContent->GetContentStream();
    if (!p)
        p = new BSE::CMemoryStream();
    return p;
}

// Copies the line style alone; colour, alpha and overprint of the same stroke come from
// BuildPaint, and the two calls can run in either order as they fill different fields.
void CopyLineStyle(DOC::CStrokePaint& to, const SLineStyle& line) {
    to.m_dLineWidth = line.m_dLineWidth;
    to.m_nLineCap = line.m_nLineCap;
    to.m_nLineJoin = line.m_nLineJoin;
    to.m_dMiterLimit = line.m_dMiterLimit;
    to.m_aDashes = line.m_aDashes;
    to.m_dDashPhase = line.m_dDashPhase;
    to.m_bAdjust = line.m_bStrokeAdjust ? 1 : 0;
}

// The pointer given back holds no reference of its own. It has to be stored in an owning pointer
// while p, or the temporary bound to it, still exists.
DOC::IColorSpace* AsSpace(const BSE::CObjectPtr<PDF::CColorSpace>& p) {
    return p ? PDF::CColorSpace::AsInterface(p.Get()) : nullptr;
}

} // namespace

// Content extractor ------------------------------------------------------------------------------

CContentExtractor::CContentExtractor(CDocument* pDocument, IContent* pContent, const SGraphicsState* pContext,
                                     BSE::IErrorContext* pErrorContext)
    : CContentStreamParser(pDocument, StreamOf(pContent).Get(),
                           pContent->GetResources(false)->Get(), pContext, pContent->IsColoured(),
                           pContent->GetMatrix()),
      m_pDoc(pDocument), m_pContent(pContent), m_pErrorContext(pErrorContext),
      m_bKnockout(pContent->IsKnockout()) {
    CRedirect redirect(m_pDoc, m_pErrorContext);
    if (m_pErrorContext != nullptr)
        SetParent(m_pErrorContext);
    // Starts the parse, so GetNext works without a prior Reset by the caller. Inside a constructor
    // the call resolves to this class's Reset, and the guard there nests in the one above.
    Reset();
}

// Frees the payload of a text object that was begun but not ended; once EndText has queued a
// payload, its operator owns it and m_pText is null.
CContentExtractor::~CContentExtractor() { delete m_pText; }

void CContentExtractor::Reset() {
    // The parser's own reset (BeginParse calls it back) rewinds the content only.
    if (m_bResetting) {
        CContentStreamParser::Reset();
        return;
    }
    CRedirect redirect(m_pDoc, m_pErrorContext);
    m_bResetting = true;
    BeginParse(this, eFreshTextState | eGoOnAfterRejected);
    m_bResetting = false;
    // Assigning empty operators releases the payloads of records that were queued but not fetched,
    // along with the model objects they hold.
    for (DOC::COperator& op : m_aQueue)
        op = DOC::COperator();
    // Both counters go back together, since equal counters are what marks the ring as empty.
    m_nRead = m_nWrite = 0;
    delete m_pText;
    m_pText = nullptr;
}

// Parses on until at least one record is queued or the content ends. One content operator may
// queue no record, such as a colour change, or several; those left over are handed out by later
// calls before any more is parsed.
DOC::COperator CContentExtractor::GetNext() {
    CRedirect redirect(m_pDoc, m_pErrorContext);
    // A rejected operator has been reported by the parser; its operands are dropped and the
    // content goes on, so that nothing after it is lost.
    int nRejected = 0;
    while (m_nRead == m_nWrite) {
        const int c = NextOperator();
        if (c == PDF::eTokEnd)
            break;
        if (c == PDF::eTokInvalid) {
            // The operands go first, so that they aren't taken for operands of the next operator.
            // Stepping over one token then makes sure the loop moves forward.
            ClearOperands();
            GetScanner().NextToken();
            // Bounded: every rejection consumes one token of the finite input.
            ++nRejected;
        }
    }
    // Still empty after the loop means the end token was met, and the default operator tells the
    // caller so.
    if (m_nRead == m_nWrite)
        return DOC::COperator();
    // The counters run on and are reduced to a slot here: with 16 slots, record 17 is in slot 1.
    // Unsigned wrap-around does no harm because 16 divides the counter's range. Moving the record
    // out leaves the payload with the caller.
    DOC::COperator op = std::move(m_aQueue[m_nRead % kOperatorQueue]);
    ++m_nRead;
    return op;
}

// Nothing here waits for a free slot. The rule that keeps records from being overwritten is that
// GetNext parses when the ring is empty, so what one parser step queues must fit into
// kOperatorQueue records.
void CContentExtractor::Queue(DOC::COperator&& op) {
    m_aQueue[m_nWrite % kOperatorQueue] = std::move(op);
    ++m_nWrite;
}

// Packs flag and mode into one number: 0 is no overprint, 1 is overprint with a mode other than 1,
// 2 is overprint with mode 1. For example, true with mode 1 gives 2, while false with mode 1 gives
// 0 and the mode is dropped. CContentGenerator::SetOverprint unpacks it.
int CContentExtractor::Overprint(bool bOverprint, const SRenderingParams& params) {
    if (!bOverprint)
        return 0;
    return params.m_nOverprintMode == 1 ? 2 : 1;
}

void CContentExtractor::BuildAlpha(DOC::CAlpha& out, double dAlpha, const SRenderingParams& params,
                                   PDF::CResources& resources) {
    out.m_dAlpha = dAlpha;
    out.m_nBlendMode = params.m_nBlendMode;
    out.m_nAlphaIsShape = params.m_bAlphaIsShape ? 1 : 0;
    out.m_pSoftMask = nullptr;
    // A soft mask is a dictionary in PDF; the name None, or a null object, leaves the pointer
    // empty, which means no mask.
    if (!params.m_pSoftMask.IsNull() && params.m_pSoftMask->IsDictionary()) {
        const SGraphicsState& st = GetStateRecord().m_current;
        // The mask is looked up with the entire current state, so the whole state is noted as
        // used, not just single parameters.
        st.NoteUsed(eAllBits);
        BSE::CObjectPtr<CSoftMask> p = m_pDoc->GetSoftMask(params.m_pSoftMask.Get(), params.m_softMaskMatrix,
                                                           resources.Get(), st, m_pErrorContext);
        out.m_pSoftMask = p.Get();
    }
}

void CContentExtractor::BuildTransfer(DOC::CTransfer& out, const SRenderingParams& params) {
    // Four slots, one for each colour component. An empty slot means the component keeps its
    // values, and the generator writes it as Identity if the slots differ.
    for (int i = 0; i < 4; ++i) {
        PDF::CObject* p = params.m_apTransfer[i].Get();
        out.m_ap[i] = nullptr;
        // The name Identity (or any other name) is no function.
        if (p != nullptr && (p->IsDictionary() || p->IsStream())) {
            BSE::CObjectPtr<CFunction> f = m_pDoc->GetFunction(p, m_pErrorContext);
            out.m_ap[i] = static_cast<DOC::IFunction*>(f.Get());
        }
    }
}

// Fills out with model objects for one fill or stroke. If the lookup leaves nothing to paint with,
// the remaining fields keep their defaults, and IsPainted tells later code to ignore them.
void CContentExtractor::BuildPaint(DOC::CPaint& out, const SPaint& in, double dSmoothness,
                                   const SRenderingParams& params, PDF::CResources& resources) {
    if (in.m_pColorSpace != nullptr && in.m_pColorSpace->GetFamily() == DOC::eFamilyPattern) {
        // A Pattern space may carry an underlying space, which gives the colour for uncoloured
        // tiling patterns. With none, the colour space stays null and the pattern alone makes the
        // paint.
        PDF::CColorSpace* pUnder = in.m_pColorSpace->GetBase();
        BSE::CObjectPtr<PDF::CColorSpace> pSpace;
        if (pUnder != nullptr)
            pSpace = m_pDoc->PrepareColorSpace(pUnder, m_pErrorContext);
        out.m_pColorSpace = AsSpace(pSpace);
        // The pattern is fetched if no underlying space was named or the named one could be
        // prepared. Otherwise the pattern would lack the space its colour components belong to.
        if (pUnder == nullptr || pSpace) {
            BSE::CObjectPtr<DOC::IPattern> pPattern =
                m_pDoc->GetPattern(in.m_pPattern.Get(), GetInitialState(), m_pErrorContext);
            out.m_pPaint = pPattern.Get();
        }
        // Set for patterns, where shadings can occur. A plain colour keeps the payload's default,
        // and the generator skips negative values.
        out.m_dSmoothness = dSmoothness;
    } else if (in.m_pColorSpace != nullptr) {
        out.m_pColorSpace = AsSpace(m_pDoc->PrepareColorSpace(in.m_pColorSpace, m_pErrorContext));
    }
    if (!out.IsPainted())
        return;
    out.m_color = in.m_color;
    BuildAlpha(out.m_alpha, in.m_dAlpha, params, resources);
    out.m_nOverprint = Overprint(in.m_bOverprint, params);
}

void CContentExtractor::SaveState() { Queue(DOC::COperator(DOC::COperator::eSave)); }

void CContentExtractor::RestoreState() { Queue(DOC::COperator(DOC::COperator::eRestore)); }

void CContentExtractor::ConcatMatrix(const BSE::CTransformMatrix& m) {
    auto* p = new DOC::CMatrixPayload;
    // The operator takes the payload before it is filled, here and in the methods below, so that
    // an exception thrown by a lookup frees the payload too.
    DOC::COperator op(DOC::COperator::eConcatMatrix, p);
    const double a[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    std::memcpy(p->m_ad, a, sizeof a);
    Queue(std::move(op));
}

void CContentExtractor::PaintPath(PDF::CResources& resources, const BSE::CPath& path, const SPaint& fill,
                                  bool bEvenOdd, const SPaint& stroke, const SLineStyle& line, bool bClip,
                                  bool bClipEvenOdd, const SRenderingParams& params, double dFlatness,
                                  double dSmoothness) {
    // The record gets its own copy, as it may be read long after the parser has gone on to build
    // the next path.
    BSE::CObjectPtr<CPath> pPath(new CPath(path));
    auto* p = new DOC::CPathPayload(pPath.Get());
    DOC::COperator op(DOC::COperator::ePath, p);
    BuildPaint(p->m_fill, fill, dSmoothness, params, resources);
    // m_nField carries the fill rule in a path payload; the clip rule is separate because a path
    // may be filled by one rule and clip by the other.
    p->m_nField = bEvenOdd ? DOC::eEvenOdd : DOC::eNonZero;
    BuildPaint(p->m_stroke, stroke, dSmoothness, params, resources);
    CopyLineStyle(p->m_stroke, line);
    p->m_dFlatness = dFlatness;
    p->m_bClip = bClip ? 1 : 0;
    p->m_nClipRule = bClipEvenOdd ? DOC::eEvenOdd : DOC::eNonZero;
    p->m_nRenderingIntent = params.m_nRenderingIntent;
    BuildTransfer(p->m_transfer, params);
    Queue(std::move(op));
}

void CContentExtractor::PaintImage(PDF::CResources& resources, PDF::CImage& image, bool bFillOverprint,
                                   const SRenderingParams& params, bool bInline, double dFillAlpha) {
    BSE::CObjectPtr<CImageBase> pImage = m_pDoc->GetImage(image.GetObject(), m_pErrorContext, 0, bInline);
    auto* p = new DOC::CObjectPayload;
    DOC::COperator op(DOC::COperator::eImage, p);
    // The cast to CImage fits the record's code: a failed lookup or a stencil mask gives a null
    // object. The record is queued all the same, so readers must expect null.
    p->m_pObject = static_cast<DOC::IImageBase*>(dynamic_cast<CImage*>(pImage.Get()));
    p->m_nOverprint = Overprint(bFillOverprint, params);
    p->m_nRenderingIntent = params.m_nRenderingIntent;
    BuildAlpha(p->m_alpha, dFillAlpha, params, resources);
    BuildTransfer(p->m_transfer, params);
    Queue(std::move(op));
}

void CContentExtractor::PaintImageMask(PDF::CResources& resources, PDF::CImage& image, const SPaint& paint,
                                       const SRenderingParams& params, bool bInline, double dSmoothness) {
    BSE::CObjectPtr<CImageBase> pMask = m_pDoc->GetImage(image.GetObject(), m_pErrorContext, 0, bInline);
    auto* p = new DOC::CObjectPayload;
    DOC::COperator op(DOC::COperator::eImageMask, p);
    p->m_pObject = static_cast<DOC::IImageBase*>(dynamic_cast<CImageMask*>(pMask.Get()));
    // A stencil mask has no colours of its own and is painted with the current fill, so it carries
    // a full paint, whose alpha and overprint replace the separate fields used for images.
    BuildPaint(p->m_fill, paint, dSmoothness, params, resources);
    p->m_nRenderingIntent = params.m_nRenderingIntent;
    BuildTransfer(p->m_transfer, params);
    Queue(std::move(op));
}

// A plain form paints as part of this content, so it takes over this content's knockout setting,
// and its alpha, blend and overprint fields stay at the payload's defaults. PaintGroup passes
// false and fills them in.
void CContentExtractor::PaintForm(PDF::CResources& resources, PDF::CObject* pForm, const SGraphicsState& state) {
    BSE::CObjectPtr<CForm> pGroup = m_pDoc->GetForm(pForm, resources.Get(), state, m_bKnockout);
    auto* p = new DOC::CGroupPayload;
    DOC::COperator op(DOC::COperator::eGroup, p);
    p->m_pGroup = pGroup.Get();
    Queue(std::move(op));
}

void CContentExtractor::PaintGroup(PDF::CResources& resources, PDF::CObject* pForm, const SGraphicsState& state,
                                   bool bFillOverprint, const SRenderingParams& params, double dFillAlpha) {
    BSE::CObjectPtr<CForm> pGroup = m_pDoc->GetForm(pForm, resources.Get(), state, false);
    auto* p = new DOC::CGroupPayload;
    DOC::COperator op(DOC::COperator::eGroup, p);
    p->m_pGroup = pGroup.Get();
    // In a group payload m_n1 holds the overprint number, m_n2 the rendering intent and m_nField
    // the alpha-is-shape flag. CContentGenerator::WriteForm reads them by the same scheme.
    p->m_n1 = Overprint(bFillOverprint, params);
    p->m_n2 = params.m_nRenderingIntent;
    // The group payload has no CAlpha member, so the values are built in a local one and copied
    // over field by field.
    DOC::CAlpha alpha;
    BuildAlpha(alpha, dFillAlpha, params, resources);
    p->m_dAlpha = alpha.m_dAlpha;
    p->m_pSoftMask = alpha.m_pSoftMask;
    p->m_nBlendMode = alpha.m_nBlendMode;
    p->m_nField = alpha.m_nAlphaIsShape;
    Queue(std::move(op));
}

void CContentExtractor::PaintShading(PDF::CResources& resources, PDF::CObject* pShading, bool bFillOverprint,
                                     const SRenderingParams& params, double dFillAlpha, double dSmoothness) {
    BSE::CObjectPtr<CShading> pModel = m_pDoc->GetShading(pShading, m_pErrorContext);
    auto* p = new DOC::CObjectPayload;
    DOC::COperator op(DOC::COperator::eShading, p);
    p->m_pObject = static_cast<DOC::IShading*>(pModel.Get());
    p->m_dSmoothness = dSmoothness;
    p->m_nOverprint = Overprint(bFillOverprint, params);
    p->m_nRenderingIntent = params.m_nRenderingIntent;
    BuildAlpha(p->m_alpha, dFillAlpha, params, resources);
    BuildTransfer(p->m_transfer, params);
    Queue(std::move(op));
}

void CContentExtractor::BeginText(bool bKnockout) {
    // Drops the runs of a text object that wasn't ended before this one began; they haven't been
    // queued yet.
    delete m_pText;
    m_pText = new DOC::CTextPayload;
    // m_nLeading carries the text knockout flag here, not a distance; the generator reads it back
    // as such.
    m_pText->m_nLeading = bKnockout ? 1 : 0;
}

void CContentExtractor::EndText() {
    DOC::CTextPayload* p = m_pText;
    // Cleared before the queueing, so that the destructor and the next BeginText can't free a
    // payload the operator owns.
    m_pText = nullptr;
    if (p == nullptr)
        return;
    if (p->m_aRuns.empty()) {
        delete p;
        return;
    }
    Queue(DOC::COperator(DOC::COperator::eText, p));
}

void CContentExtractor::ShowText(PDF::CResources& resources, const SGraphicsState& state,
                                 const PDF::CContentParserBase::SOperand* pStrings, int nCount,
                                 const BSE::CTransformMatrix& textMatrix, const STextState& text,
                                 const SPaint& fill, const SPaint& stroke, const SLineStyle& line, bool bClip,
                                 const SRenderingParams& params, double dFlatness, double dSmoothness) {
    // Strings shown outside a text object still need a payload to go into; the content's own
    // knockout setting is used for it.
    if (m_pText == nullptr)
        BeginText(m_bKnockout);
    BSE::CObjectPtr<CFont> pFont;
    // The glyphs of a Type 3 font are content streams that can inherit from the graphics state, so
    // that lookup takes the state and the knockout flag as well.
    if (text.m_pFont != nullptr && text.m_pFont->IsType3())
        pFont = m_pDoc->GetType3Font(text.m_pFont, state, m_bKnockout, m_pErrorContext).Get();
    else if (text.m_pFont != nullptr)
        pFont = m_pDoc->GetFont(text.m_pFont, m_pErrorContext);
    auto* pRun = new DOC::CTextRun(pFont ? static_cast<DOC::IFont*>(pFont.Get()) : nullptr, text.m_dFontSize);
    // Added to the payload before it is filled, so the run has an owner if a lookup below throws.
    m_pText->m_aRuns.push_back(pRun);
    for (int i = 0; i < nCount; ++i) {
        const PDF::CContentParserBase::SOperand& o = pStrings[i];
        if (o.m_nType == PDF::eTokString) {
            pRun->m_aStrings.emplace_back(reinterpret_cast<const char*>(o.m_string.GetData()),
                                          static_cast<size_t>(o.m_string.GetLength()));
        } else if (o.m_nType == PDF::eTokInteger || o.m_nType == PDF::eTokReal) {
            const double d = o.m_nType == PDF::eTokInteger ? static_cast<double>(o.m_nValue) : o.m_dValue;
            // Zeros are left out so that a run without real displacements keeps an empty list,
            // which lets the generator write it as one plain string.
            if (d == 0)
                continue;
            // Entry k is the displacement before string k, and neighbouring numbers add up. [(A)
            // -50 20 (B) 30] gives the strings A, B and the adjustments 0, -30, 30; the last one,
            // with index 2, follows the final string.
            const size_t k = pRun->m_aStrings.size();
            if (pRun->m_aAdjustments.size() <= k)
                pRun->m_aAdjustments.resize(k + 1, 0.0);
            pRun->m_aAdjustments[k] += d;
        }
    }
    pRun->m_textMatrix = textMatrix;
    pRun->m_dFlatness = dFlatness;
    BuildPaint(pRun->m_fill, fill, dSmoothness, params, resources);
    BuildPaint(pRun->m_stroke, stroke, dSmoothness, params, resources);
    CopyLineStyle(pRun->m_stroke, line);
    pRun->m_bClip = bClip ? 1 : 0;
    pRun->m_nRenderingIntent = params.m_nRenderingIntent;
    BuildTransfer(pRun->m_transfer, params);
    pRun->m_dCharSpacing = text.m_dCharSpacing;
    pRun->m_dWordSpacing = text.m_dWordSpacing;
    pRun->m_dHorizontalScaling = text.m_dHorizontalScaling;
    pRun->m_dRise = text.m_dTextRise;
}

// Joins the dependencies of the current and the initial state, so the content learns what it takes
// from its surroundings when its end is reached, not while records are still being read.
void CContentExtractor::EndContent(CGraphicsStateStack& record) {
    m_pContent->SetContextDependency(static_cast<int>(record.m_current.GetDependencyMask() |
                                                      record.GetInitialState().GetDependencyMask()));
}

// Resource extractor -----------------------------------------------------------------------------

CResourceExtractor::CResourceExtractor(CDocument* pDocument, PDF::CObject* pResources,
                                       BSE::IErrorContext* pErrorContext)
    : m_pDoc(pDocument), m_pResources(pResources), m_pErrorContext(pErrorContext) {}

void CResourceExtractor::Reset() { m_nCategory = m_nEntry = -1; }

// Null tells GetNext to pass over the entry. Colour spaces and fonts are looked up by name through
// the resources, while shadings and images use pValue.
BSE::CObjectPtr<DOC::IResource> CResourceExtractor::Entry(const char* szCategory, const char* szName,
                                                          PDF::CObject* pValue) {
    PDF::CResources resources(m_pResources);
    if (std::strcmp(szCategory, "ExtGState") == 0) {
        if (pValue == nullptr || !pValue->IsDictionary())
            return nullptr;
        for (int i = pValue->GetBegin(); i != pValue->GetEnd(); i = pValue->GetNext(i)) {
            const char* k = pValue->GetKey(i);
            if (std::strcmp(k, "Font") == 0)
                BSE_TRACE("E", kDocComponent, "TODO: Resource extractor: Font");
            else if (std::strcmp(k, "BG") == 0 || std::strcmp(k, "BG2") == 0)
                BSE_TRACE("E", kDocComponent, "TODO: Resource extractor: Black generation");
            else if (std::strcmp(k, "UCR") == 0 || std::strcmp(k, "UCR2") == 0)
                BSE_TRACE("E", kDocComponent, "TODO: Resource extractor: Undercolor removal");
            else if (std::strcmp(k, "TR") == 0 || std::strcmp(k, "TR2") == 0)
                BSE_TRACE("E", kDocComponent, "TODO: Resource extractor: Transfer function");
            else if (std::strcmp(k, "HT") == 0)
                BSE_TRACE("E", kDocComponent, "TODO: Resource extractor: Halftone");
        }
        return nullptr;
    }
    if (std::strcmp(szCategory, "ColorSpace") == 0) {
        // A Pattern space isn't given out itself; its underlying space stands in for it, and
        // without one there is nothing to yield.
        PDF::CColorSpace* pSpace = resources.GetColorSpace(m_pDoc, szName);
        if (pSpace != nullptr && pSpace->GetFamily() == DOC::eFamilyPattern)
            pSpace = pSpace->GetBase();
        if (pSpace == nullptr)
            return nullptr;
        BSE::CObjectPtr<PDF::CColorSpace> p = m_pDoc->PrepareColorSpace(pSpace, m_pErrorContext);
        return BSE::CObjectPtr<DOC::IResource>(AsSpace(p));
    }
    if (std::strcmp(szCategory, "Pattern") == 0) {
        BSE_TRACE("E", kDocComponent, "TODO: Resource extractor: Pattern");
        return nullptr;
    }
    if (std::strcmp(szCategory, "Shading") == 0) {
        BSE::CObjectPtr<CShading> p = m_pDoc->GetShading(pValue, m_pErrorContext);
        return BSE::CObjectPtr<DOC::IResource>(static_cast<DOC::IShading*>(p.Get()));
    }
    if (std::strcmp(szCategory, "XObject") == 0) {
        PDF::CObjectPtr pSubtype = pValue != nullptr ? (*pValue)["Subtype"] : PDF::CObjectPtr();
        // GetName may give null for a Subtype that isn't a name, hence the null checks before the
        // comparisons.
        const char* szSubtype = pSubtype.IsNull() ? "" : pSubtype->GetName();
        if (szSubtype != nullptr && std::strcmp(szSubtype, "Image") == 0) {
            BSE::CObjectPtr<CImageBase> p = m_pDoc->GetImage(pValue, m_pErrorContext);
            return BSE::CObjectPtr<DOC::IResource>(static_cast<DOC::IImageBase*>(p.Get()));
        }
        if (szSubtype != nullptr && std::strcmp(szSubtype, "PS") == 0)
            BSE_TRACE("E", kDocComponent, "TODO: Resource extractor: PostScript XObjects");
        return nullptr;
    }
    if (std::strcmp(szCategory, "Font") == 0) {
        PDF::CFont* pFont = resources.GetFont(m_pDoc, szName);
        if (pFont == nullptr || pFont->IsType3())
            return nullptr;
        BSE::CObjectPtr<CFont> p = m_pDoc->GetFont(pFont, m_pErrorContext);
        return BSE::CObjectPtr<DOC::IResource>(static_cast<DOC::IFont*>(p.Get()));
    }
    if (std::strcmp(szCategory, "Properties") == 0) {
        BSE_TRACE("E", kDocComponent, "TODO: Resource extractor: Properties");
        return nullptr;
    }
    BSE_TRACE("E", kDocComponent, "Resource extractor: Skipped %s", szCategory);
    return nullptr;
}

// Walks two nested dictionaries with the loop state kept in members. For Font with F1 and F2,
// followed by XObject with X1, three calls can give F1, F2 and X1, and a further call null.
BSE::CObjectPtr<DOC::IResource> CResourceExtractor::GetNext() {
    PDF::CObject* pDict = m_pResources.Get();
    if (pDict == nullptr || !pDict->IsDictionary())
        return nullptr;
    CRedirect redirect(m_pDoc, m_pErrorContext);
    // Categories and entries in the dictionaries' order, by position; items that give no
    // model object are passed over.
    for (;;) {
        if (m_nCategory == -1)
            m_nCategory = pDict->GetBegin();
        // The position stays at the end, so further calls keep giving null until Reset.
        if (m_nCategory == pDict->GetEnd())
            return nullptr;
        const char* szCategory = pDict->GetKey(m_nCategory);
        PDF::CObjectPtr pCategory = pDict->GetValue(m_nCategory);
        // ProcSet is an array of names in PDF, not a dictionary of resources. Clearing m_nEntry
        // makes the next category start at its first entry.
        if (std::strcmp(szCategory, "ProcSet") == 0 || pCategory.IsNull() || !pCategory->IsDictionary()) {
            m_nCategory = pDict->GetNext(m_nCategory);
            m_nEntry = -1;
            continue;
        }
        // m_nEntry is the entry handled last, so it moves on before use; -1 means that none of
        // this category has been looked at.
        m_nEntry = m_nEntry == -1 ? pCategory->GetBegin() : pCategory->GetNext(m_nEntry);
        if (m_nEntry == pCategory->GetEnd()) {
            m_nCategory = pDict->GetNext(m_nCategory);
            m_nEntry = -1;
            continue;
        }
        PDF::CObjectPtr pValue = pCategory->GetValue(m_nEntry);
        BSE::CObjectPtr<DOC::IResource> p = Entry(szCategory, pCategory->GetKey(m_nEntry), pValue.Get());
        if (p)
            return p;
    }
}

} // namespace PDFDOC
