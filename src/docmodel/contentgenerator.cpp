/*
 * Writes DOC::COperator records as PDF content into a memory stream and hands that stream to the
 * target content on destruction. Put copies a record and Add consumes it; both end in Write, which
 * picks a writer by the record's code. The writers first set the graphics state that the record
 * asks for, then emit the path, object or text through the base generator. Soft masks are
 * remembered between records, so that an unchanged one isn't set again. A record that can't be
 * written correctly ends in Fail, which throws, while some lesser mismatches are traced and
 * writing goes on.
 */
#include "docmodel/contentgenerator.h"

#include <cmath>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "colour/pdfcolorspace.h"
#include "docmodel/pdfcontexts.h"
#include "docmodel/pdfdocument.h"
#include "docmodel/pdffonts.h"
#include "docmodel/pdffunctions.h"
#include "docmodel/pdfimages.h"
#include "docmodel/pdfmetadata.h"
#include "docmodel/pdfshadings.h"
#include "pdf/objects/array.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"
#include "text/fonts/font.h"

namespace PDFDOC {

// Finds the PDF object behind a model object by trying the model classes one after another. Null
// comes back for null and for an object of any other class, such as one from a different
// implementation of the interfaces, so callers must check. Colour spaces aren't covered;
// PdfSpaceOf handles those.
PDF::CObject* PdfObjectOf(BSE::IObject* p) {
    if (p == nullptr)
        return nullptr;
    if (auto* q = dynamic_cast<CImageBase*>(p))
        return q->GetPdfObject();
    if (auto* q = dynamic_cast<CForm*>(p))
        return q->GetPdfObject();
    if (auto* q = dynamic_cast<CTilingPattern*>(p))
        return q->GetPdfObject();
    if (auto* q = dynamic_cast<CShadingPattern*>(p))
        return q->GetPdfObject();
    if (auto* q = dynamic_cast<CShading*>(p))
        return q->GetPdfObject();
    if (auto* q = dynamic_cast<CFunction*>(p))
        return q->GetPdfObject();
    if (auto* q = dynamic_cast<CSoftMask*>(p))
        return q->GetPdfObject();
    if (auto* q = dynamic_cast<CFont*>(p))
        return q->GetPdfObject();
    if (auto* q = dynamic_cast<CCharProc*>(p))
        return q->GetPdfObject();
    return nullptr;
}

namespace {

PDF::CColorSpace* PdfSpaceOf(BSE::IObject* p) { return p != nullptr ? dynamic_cast<PDF::CColorSpace*>(p) : nullptr; }

} // namespace

// The generator's base constructor is given this stream, so this holder has to be initialised
// ahead of that base.
SContentMemory::SContentMemory() : m_pMemory(new BSE::CMemoryStream()) {}

// Document and target are used at once and must not be null. The target is used again in the
// destructor, so it has to outlive the generator.
CContentGenerator::CContentGenerator(CDocument* pDocument, IContent* pTarget, BSE::IObject* pOwner,
                                     BSE::IErrorContext* pErrorContext)
    : PDF::CContentGeneratorEx(pDocument, pTarget->GetResources(true), m_pMemory.Get()),
      m_pDoc(pDocument), m_pTarget(pTarget), m_pOwner(pOwner), m_pErrorContext(pErrorContext),
      m_pPlug(pDocument->GetPlug()), m_bColoured(pTarget->IsColoured()) {}

CContentGenerator::~CContentGenerator() {
    // The order matters: Close may still write, so it comes before the stream is reset and handed
    // over. Until the generator is destroyed, the target doesn't have the new content.
    Close();
    m_pMemory->Reset();
    m_pTarget->SetContent(m_pMemory.Get());
}

// Doesn't return. The exception passes through Add, whose locals free the record and restore the
// error context on the way out.
void CContentGenerator::Fail() {
    throw BSE::CContextError(MSG::kUnknownFatalError);
}

// The copy is what gets consumed, so the caller's record stays usable; Add spares the copy but
// leaves the caller's record moved from.
void CContentGenerator::Put(const DOC::COperator& op) {
    DOC::COperator copy(op);
    Add(copy);
}

void CContentGenerator::Add(DOC::COperator& op) {
    // Declared before the record and so destroyed after it: the payload is released while errors
    // still go to the caller's context.
    std::unique_ptr<CErrorContextPlugGuard> guard;
    if (m_pPlug)
        guard = std::make_unique<CErrorContextPlugGuard>(m_pPlug.Get(), m_pErrorContext);
    DOC::COperator record(std::move(op)); // freed on every exit
    Write(record);
}

// Dispatches on the code. Each payload getter is checked for null, so a record without its payload
// writes nothing. The end record writes nothing either.
void CContentGenerator::Write(DOC::COperator& op) {
    switch (op.m_nCode) {
    case DOC::COperator::eEnd:
        return;
    case DOC::COperator::eSave:
        if (!SaveGraphicsState())
            Fail();
        return;
    case DOC::COperator::eRestore:
        // Fails if the base class refuses the restore, for instance one with no matching save,
        // rather than writing unbalanced content.
        if (!RestoreGraphicsState())
            Fail();
        return;
    case DOC::COperator::eConcatMatrix:
        if (DOC::CMatrixPayload* m = op.GetMatrix())
            ConcatMatrix(m->m_ad[0], m->m_ad[1], m->m_ad[2], m->m_ad[3], m->m_ad[4], m->m_ad[5]);
        return;
    case DOC::COperator::ePath:
        if (DOC::CPathPayload* p = op.GetPath())
            WritePath(*p);
        return;
    case DOC::COperator::eImage:
    case DOC::COperator::eImageMask:
        if (DOC::CObjectPayload* p = op.GetObject())
            WriteImage(*p, op.m_nCode == DOC::COperator::eImageMask);
        return;
    case DOC::COperator::eGroup:
        if (DOC::CGroupPayload* p = op.GetGroup())
            WriteForm(*p);
        return;
    case DOC::COperator::eShading:
        if (DOC::CObjectPayload* p = op.GetObject())
            WriteShading(*p);
        return;
    case DOC::COperator::eText:
        if (DOC::CTextPayload* p = op.GetText())
            WriteTextObject(*p);
        return;
    default:
        BSE_TRACE("E", kDocComponent, "TODO: Content generator: %d (unknown)", op.m_nCode);
        return;
    }
}

// Undoes CContentExtractor::Overprint: 0 turns overprint off, 1 turns it on with mode 0, 2 turns
// it on with mode 1. With 0 the mode stays as it was, since it has no effect while overprint is
// off.
void CContentGenerator::SetOverprint(int nOverprint) {
    PDF::CGraphicsState& st = GetRequestedState();
    st.m_bFillOverprint = nOverprint != 0;
    if (nOverprint != 0)
        st.m_nOverprintMode = nOverprint == 2 ? 1 : 0;
}

void CContentGenerator::SetSoftMaskOf(DOC::ISoftMask* pMask) {
    if (pMask == nullptr) {
        // Removing a mask is requested if one is remembered; otherwise there is nothing to undo.
        if (!m_pSoftMask.IsNull()) {
            m_pSoftMask = nullptr;
            PDF::CContentGeneratorEx::SetSoftMask(nullptr);
        }
        return;
    }
    PDF::CObject* pObject = PdfObjectOf(pMask);
    const BSE::CTransformMatrix m = pMask->GetMatrix();
    const double a[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    // The same mask object under another matrix is a different mask, so both are compared. The
    // tolerance absorbs rounding: an offset of 10 against 10.0000001 counts as the same, 10
    // against 10.5 doesn't.
    bool bSame = pObject == m_pSoftMask.Get();
    for (int i = 0; i < 6 && bSame; ++i)
        bSame = std::fabs(a[i] - m_aSoftMaskMatrix[i]) < 1e-6;
    if (bSame)
        return;
    m_pSoftMask = pObject;
    for (int i = 0; i < 6; ++i)
        m_aSoftMaskMatrix[i] = a[i];
    PDF::CContentGeneratorEx::SetSoftMask(pObject, a);
}

// Leaves the alpha constant to the caller, which sets it through SetFillAlpha. Callers that have
// set the blend mode themselves pass false for bBlend.
void CContentGenerator::SetAlpha(const DOC::CAlpha& alpha, bool bBlend) {
    PDF::CGraphicsState& st = GetRequestedState();
    SetSoftMaskOf(alpha.m_pSoftMask.Get());
    st.m_bAlphaIsShape = alpha.m_nAlphaIsShape != 0;
    if (bBlend)
        st.m_nBlendMode = alpha.m_nBlendMode;
}

void CContentGenerator::SetTransferFunctions(const DOC::CTransfer& t) {
    PDF::CGraphicsState& st = GetRequestedState();
    // Four equal pointers need just one entry. If all are null the result is null, which clears
    // the requested transfer function.
    if (t.m_ap[0] == t.m_ap[1] && t.m_ap[0] == t.m_ap[2] && t.m_ap[0] == t.m_ap[3]) {
        st.m_pTransfer = PdfObjectOf(t.m_ap[0].Get());
        return;
    }
    // Four that differ: a component without a function keeps its values (Identity).
    PDF::CObjectPtr pArray(new PDF::CArrayObject());
    // The order of the components must be kept and no place may be left out. With a function f for
    // the first alone, the array is [f /Identity /Identity /Identity].
    for (const auto& f : t.m_ap) {
        PDF::CObject* p = PdfObjectOf(f.Get());
        pArray->Add(p != nullptr ? PDF::CObjectPtr(p) : PDF::CObjectPtr(new PDF::CNameObject("Identity")));
    }
    st.m_pTransfer = pArray;
}

// Requests colour, alpha, overprint, soft mask and smoothness for filling or stroking. An
// unpainted one is left alone, so the requested state keeps its former values and nothing needless
// is written.
void CContentGenerator::SetPaint(const DOC::CPaint& paint, bool bStroke) {
    if (!paint.IsPainted())
        return;
    PDF::CGraphicsState& st = GetRequestedState();
    if (m_bColoured) {
        PDF::CColorSpace* pSpace = PdfSpaceOf(paint.m_pColorSpace.Get());
        PDF::CObject* pPattern = PdfObjectOf(paint.m_pPaint.Get());
        if (paint.m_pPaint) {
            // A pattern with an underlying space needs the array form [/Pattern space], so that
            // the colour components given with an uncoloured pattern can be interpreted.
            if (pSpace != nullptr) {
                PDF::CObjectPtr pArray(new PDF::CArrayObject());
                pArray->Add(PDF::CObjectPtr(new PDF::CNameObject("Pattern")));
                pArray->Add(PDF::CObjectPtr(pSpace->GetObject()));
                pSpace = PDF::CreateColorSpace(m_pDoc, pArray.Get());
            } else {
                pSpace = m_pDoc->GetStandardColorSpace(9);
            }
        }
        // Checked before any colour is set: a missing space, or a paint whose pattern has no PDF
        // object, would otherwise put a wrong colour into the content.
        if (pSpace == nullptr || (paint.m_pPaint && pPattern == nullptr)) {
            BSE_TRACE("E", kDocComponent, "Content generator: color space or pattern was not copied");
            Fail();
        }
        if (bStroke) {
            // Space before colour, as selecting a colour space in PDF resets the colour to that
            // space's initial value. The fill branch and ApplyInheritedState keep the same order.
            SetStrokeColorSpace(pSpace);
            SetStrokeColor(paint.m_color, pPattern);
        } else {
            SetFillColorSpace(pSpace);
            SetFillColor(paint.m_color, pPattern);
        }
    } else {
        // The colour of uncoloured content comes from its place of use: only the parser's
        // default black may stand here, and nothing is written for it.
        PDF::CColorSpace* pSpace = PdfSpaceOf(paint.m_pColorSpace.Get());
        if (pSpace == nullptr || pSpace->GetFamily() != DOC::eFamilyDeviceGray) {
            BSE_TRACE("E", kDocComponent, "Content generator: invalid color space used in uncolored content stream.");
            Fail();
        }
        // Gray 0 is the default black; a colour without components passes as well. Alpha and
        // overprint below are still applied, as they aren't colour.
        if (paint.m_color.m_nCount > 0 && paint.m_color.m_aComponents[0] != 0) {
            BSE_TRACE("E", kDocComponent, "Content generator: invalid color value used in uncolored content stream.");
            Fail();
        }
    }
    if (bStroke) {
        st.m_dStrokeAlpha = paint.m_alpha.m_dAlpha;
        st.m_bStrokeOverprint = paint.m_nOverprint != 0;
    } else {
        st.m_dFillAlpha = paint.m_alpha.m_dAlpha;
        st.m_bFillOverprint = paint.m_nOverprint != 0;
    }
    // Fill and stroke share one overprint mode. A fill with 2 followed by a stroke with 0 keeps
    // mode 1 for the fill, because the 0 doesn't touch it.
    if (paint.m_nOverprint != 0)
        st.m_nOverprintMode = paint.m_nOverprint == 2 ? 1 : 0;
    // The mask and the alpha-is-shape flag also exist once for both. If fill and stroke are both
    // painted, the one set later decides; records from the extractor carry the same rendering
    // parameters in both.
    SetSoftMaskOf(paint.m_alpha.m_pSoftMask.Get());
    st.m_bAlphaIsShape = paint.m_alpha.m_nAlphaIsShape != 0;
    // A negative value means that the record gives no smoothness, so the current one stays.
    if (paint.m_dSmoothness >= 0)
        st.m_dSmoothness = paint.m_dSmoothness;
}

void CContentGenerator::SetFillPaint(const DOC::CPaint& paint) { SetPaint(paint, false); }

void CContentGenerator::SetStrokePaint(const DOC::CPaint& paint) { SetPaint(paint, true); }

// Without a painted stroke the line style has no effect, so none of it is requested.
void CContentGenerator::SetStrokeStyle(const DOC::CStrokePaint& s) {
    if (!s.IsPainted())
        return;
    SetStrokePaint(s);
    SetLineWidth(s.m_dLineWidth);
    SetLineCap(s.m_nLineCap);
    SetLineJoin(s.m_nLineJoin);
    // The miter limit acts on miter joins, which is join style 0; for round and bevel joins it
    // would be a needless change of state.
    if (s.m_nLineJoin == 0)
        SetMiterLimit(s.m_dMiterLimit);
    // An empty dash list means a solid line and is passed as null with count 0.
    SetDashPattern(s.m_aDashes.empty() ? nullptr : s.m_aDashes.data(), static_cast<int>(s.m_aDashes.size()),
                   s.m_dDashPhase);
    GetRequestedState().m_bStrokeAdjustment = s.m_bAdjust != 0;
}

// The state has to be complete before the first MoveTo, as PDF allows no state operators between
// the start of a path and its painting operator.
void CContentGenerator::WritePath(DOC::CPathPayload& p) {
    SetFillPaint(p.m_fill);
    SetStrokeStyle(p.m_stroke);
    SetFlatness(p.m_dFlatness);
    SetRenderingIntent(p.m_nRenderingIntent);
    GetRequestedState().m_nBlendMode = p.m_fill.m_alpha.m_nBlendMode;
    SetTransferFunctions(p.m_transfer);
    bool bAny = false;
    if (p.m_pPath) {
        BSE::CObjectPtr<DOC::IExtractor<BSE::CVertex>> pVertices = p.m_pPath->CreateExtractor(m_pErrorContext);
        std::vector<BSE::CVertex> curve;
        // The low four bits of the flags give the kind: 0 move, 1 line, 3 curve, 4 end; bit 0x80
        // closes the subpath. So 0x81 is a line followed by a close. Without an extractor, a
        // made-up end vertex keeps the loop from running.
        for (BSE::CVertex v = pVertices ? pVertices->GetNext() : BSE::CVertex{0, 0, 4}; (v.flags & 0x0F) != 4;
             v = pVertices->GetNext()) {
            const int nKind = v.flags & 0x0F;
            bool bOk = true;
            bAny = true;
            bool bClose = (v.flags & 0x80) != 0;
            if (nKind == 0) {
                MoveTo(v.x, v.y);
            } else if (nKind == 1) {
                bOk = LineTo(v.x, v.y);
            } else if (nKind == 3) {
                // A curve takes three vertices: the two control points, then the end point. The
                // close bit counts on the last of them, so the value read from the first is
                // replaced.
                const BSE::CVertex c2 = pVertices->GetNext();
                const BSE::CVertex e = pVertices->GetNext();
                bOk = CurveTo(v.x, v.y, c2.x, c2.y, e.x, e.y);
                bClose = (e.flags & 0x80) != 0;
                if ((c2.flags & 0x0F) == 4 || (e.flags & 0x0F) == 4)
                    break;
            } else {
                BSE_TRACE("D", kDocComponent, "ERROR: Unsupported Vertex operation %i", v.flags);
            }
            if (!bOk)
                Fail();
            if (bClose && !ClosePath())
                Fail();
        }
    }
    // A path without vertices (an "n" with nothing to end) paints and clips nothing.
    if (!bAny)
        return;
    // PDF wants the clip operator after the path and before the operator that paints or ends it;
    // the clip takes effect after that painting.
    if (p.m_bClip) {
        SetClipEvenOdd(p.m_nClipRule == DOC::eEvenOdd);
        if (!Clip())
            Fail();
    }
    bool bOk;
    // One operator must finish the path. Fill and stroke together use a single one, so the path
    // needn't be built twice, and a path that is neither, such as a pure clip, is ended without
    // painting.
    if (p.m_fill.IsPainted()) {
        SetFillEvenOdd(p.m_nField == DOC::eEvenOdd);
        bOk = p.m_stroke.IsPainted() ? FillAndStroke() : Fill();
    } else {
        bOk = p.m_stroke.IsPainted() ? Stroke() : EndPath();
    }
    if (!bOk)
        Fail();
}

// An object without a PDF counterpart is left out without an error.
void CContentGenerator::WriteXObject(BSE::IObject* pObject) {
    PDF::CObject* p = PdfObjectOf(pObject);
    if (p == nullptr)
        return;
    PaintXObject(p);
}

void CContentGenerator::WriteImage(DOC::CObjectPayload& p, bool bMask) {
    PDF::CGraphicsState& st = GetRequestedState();
    // A stencil mask takes its colour, alpha and overprint from the fill paint, whereas an image
    // brings its own alpha and overprint number. This is the counterpart of PaintImageMask and
    // PaintImage in the extractor.
    if (bMask) {
        SetFillPaint(p.m_fill);
        st.m_nBlendMode = p.m_fill.m_alpha.m_nBlendMode;
        SetRenderingIntent(p.m_nRenderingIntent);
    } else {
        SetOverprint(p.m_nOverprint);
        st.m_nBlendMode = p.m_alpha.m_nBlendMode;
        SetRenderingIntent(p.m_nRenderingIntent);
        SetFillAlpha(p.m_alpha.m_dAlpha);
        SetAlpha(p.m_alpha, false);
    }
    SetTransferFunctions(p.m_transfer);
    auto* pImage = dynamic_cast<CImageBase*>(p.m_pObject.Get());
    // The extractor queues a record even if its image couldn't be had; such a record changes the
    // requested state but paints nothing.
    if (pImage == nullptr)
        return;
    // Inline images aren't resources, so they have no name to be painted by, and their dictionary
    // and data go into the content itself.
    if (pImage->IsInline()) {
        // The data the image kept (the content's own bytes were read past).
        WriteInlineImage(pImage->GetPdfObject(), pImage->GetDataStream());
        return;
    }
    PaintXObject(pImage->GetPdfObject());
}

void CContentGenerator::WriteForm(DOC::CGroupPayload& p) {
    auto* pForm = dynamic_cast<CForm*>(p.m_pGroup.Get());
    if (pForm == nullptr)
        return;
    // A form's content starts from the state at its place of use. The parameters it depends on are
    // therefore set to the values it was read with, and this must come before the group settings
    // below, which override some of them.
    ApplyInheritedState(pForm->GetContext(), pForm->GetContextDependency());
    if (!pForm->IsTransparencyGroup()) {
        // A plain form isn't composited as a unit, so these values could have no proper effect.
        // m_n1 is the overprint number and m_n2 the rendering intent. The mismatch is traced and
        // the form is painted all the same.
        if (p.m_n1 != 0 || p.m_n2 != 1 || p.m_dAlpha != 1.0 || p.m_nBlendMode != 0 || p.m_pSoftMask)
            BSE_TRACE("E", kDocComponent,
                      "Content generator: Non-group form XObject cannot be applied with non-default transparency "
                      "parameters");
        if (m_pTarget->IsKnockout() != pForm->IsKnockout())
            BSE_TRACE("E", kDocComponent,
                      "Content generator: Non-group form XObject must have the same knockout setting as the parent "
                      "content.");
    } else {
        PDF::CGraphicsState& st = GetRequestedState();
        SetOverprint(p.m_n1);
        st.m_nBlendMode = p.m_nBlendMode;
        SetRenderingIntent(p.m_n2);
        SetFillAlpha(p.m_dAlpha);
        SetSoftMaskOf(p.m_pSoftMask.Get());
        st.m_bAlphaIsShape = p.m_nField != 0;
    }
    PaintXObject(pForm->GetPdfObject());
}

// A shading is painted like a fill, hence the fill alpha and fill overprint, but it brings its own
// colours, so no colour is set.
void CContentGenerator::WriteShading(DOC::CObjectPayload& p) {
    PDF::CGraphicsState& st = GetRequestedState();
    SetOverprint(p.m_nOverprint);
    st.m_nBlendMode = p.m_alpha.m_nBlendMode;
    SetRenderingIntent(p.m_nRenderingIntent);
    SetFillAlpha(p.m_alpha.m_dAlpha);
    SetAlpha(p.m_alpha, false);
    SetTransferFunctions(p.m_transfer);
    if (p.m_dSmoothness >= 0)
        st.m_dSmoothness = p.m_dSmoothness;
    PDF::CObject* pShading = PdfObjectOf(p.m_pObject.Get());
    if (pShading != nullptr)
        PaintShading(pShading);
}

void CContentGenerator::WriteTextObject(DOC::CTextPayload& t) {
    // m_nLeading holds the text knockout flag. It is set before BeginText because knockout applies
    // to the text object as a whole.
    GetRequestedState().m_bTextKnockout = t.m_nLeading != 0;
    // The first run's mask is set before the text object opens. When that run is written,
    // SetSoftMaskOf finds the mask unchanged and has nothing to do inside the text object. The
    // fill comes first, as in WriteTextRun.
    if (!t.m_aRuns.empty()) {
        const DOC::CTextRun& r = *t.m_aRuns.front();
        if (r.m_fill.IsPainted())
            SetSoftMaskOf(r.m_fill.m_alpha.m_pSoftMask.Get());
        else if (r.m_stroke.IsPainted())
            SetSoftMaskOf(r.m_stroke.m_alpha.m_pSoftMask.Get());
    }
    BeginText();
    for (DOC::CTextRun* r : t.m_aRuns)
        WriteTextRun(*r);
    EndText();
}

// Sets the complete text state for the run and then shows its strings, so a run doesn't depend on
// the one before it. The matrix is absolute, not relative to the end of the previous run.
void CContentGenerator::WriteTextRun(DOC::CTextRun& r) {
    const BSE::CTransformMatrix& m = r.m_textMatrix;
    SetTextMatrix(m.a, m.b, m.c, m.d, m.e, m.f);
    SetFillPaint(r.m_fill);
    SetStrokeStyle(r.m_stroke);
    SetFlatness(r.m_dFlatness);
    SetRenderingIntent(r.m_nRenderingIntent);
    GetRequestedState().m_nBlendMode = r.m_fill.m_alpha.m_nBlendMode;
    SetTransferFunctions(r.m_transfer);
    const bool bFill = r.m_fill.IsPainted();
    const bool bStroke = r.m_stroke.IsPainted();
    // Builds the PDF text rendering mode. Fill alone gives 0, stroke alone 1, both 0 + 2 = 2,
    // neither 1 + 2 = 3, which is invisible text. Clipping adds 4, so stroke with clip is 5.
    int nMode = bFill ? 0 : 1;
    if (bStroke != !bFill)
        nMode += 2;
    if (r.m_bClip)
        nMode += 4;
    SetTextRenderingMode(nMode);
    SetFontSize(r.m_dFontSize);
    auto* pFont = dynamic_cast<CFont*>(r.m_pFont.Get());
    if (pFont != nullptr && pFont->GetLibraryFont() != nullptr)
        SetFont(pFont->GetLibraryFont());
    else
        BSE_TRACE("E", kDocComponent, "Content generator: font was not copied");
    SetCharSpacing(r.m_dCharSpacing);
    SetWordSpacing(r.m_dWordSpacing);
    SetHorizontalScaling(r.m_dHorizontalScaling);
    SetTextRise(r.m_dRise);
    // Without displacements the strings follow each other directly, so "He" and "llo" can be shown
    // as the one string "Hello".
    if (r.m_aAdjustments.empty()) {
        PDF::CString joined;
        for (const std::string& s : r.m_aStrings)
            joined.Append(s.data(), static_cast<int>(s.size()));
        ShowString(joined);
        return;
    }
    std::vector<PDF::CContentParserBase::SOperand> items;
    items.reserve(2 * r.m_aStrings.size());
    // Entry i is the displacement before string i. Strings A, B with adjustments 0, -30, 30 give
    // A, -30, B here, and the 30 is added after the loop. The adjustment list may be shorter than
    // the string list, hence the range check.
    for (size_t i = 0; i < r.m_aStrings.size(); ++i) {
        if (i < r.m_aAdjustments.size() && r.m_aAdjustments[i] != 0)
            items.emplace_back(r.m_aAdjustments[i]);
        PDF::CContentParserBase::SOperand s;
        s.m_nType = PDF::eTokString;
        s.m_string.Set(r.m_aStrings[i].data(), static_cast<int>(r.m_aStrings[i].size()));
        items.push_back(std::move(s));
    }
    // A displacement after the last string.
    if (r.m_aAdjustments.size() > r.m_aStrings.size() && r.m_aAdjustments.back() != 0)
        items.emplace_back(r.m_aAdjustments.back());
    ShowStringArray(items.data(), static_cast<int>(items.size()));
}

// Requests those parameters of s whose bit is set in nMask. The others are left alone, since the
// form doesn't depend on them and changing them would only add operators.
void CContentGenerator::ApplyInheritedState(const SGraphicsState& s, uint32_t nMask) {
    if (nMask == 0)
        return;
    PDF::CGraphicsState& st = GetRequestedState();
    if (nMask & eBitFlatness)
        st.m_dFlatness = s.m_dFlatness;
    if (nMask & eBitRenderingIntent)
        SetRenderingIntent(s.m_rendering.m_nRenderingIntent);
    if (nMask & eBitBlendMode)
        st.m_nBlendMode = s.m_rendering.m_nBlendMode;
    if (nMask & eBitOverprintMode)
        st.m_nOverprintMode = s.m_rendering.m_nOverprintMode;
    if (nMask & eBitAlphaSource)
        st.m_bAlphaIsShape = s.m_rendering.m_bAlphaIsShape;
    if (nMask & eBitSoftMask) {
        m_pSoftMask = s.m_rendering.m_pSoftMask;
        PDF::CContentGeneratorEx::SetSoftMask(s.m_rendering.m_pSoftMask.Get());
    }
    if (nMask & eBitTransfer) {
        const PDF::CObjectPtr* t = s.m_rendering.m_apTransfer;
        // Same rule as in SetTransferFunctions, but on PDF objects instead of model objects: four
        // identical entries become one, otherwise an array of four with Identity in the empty
        // places.
        if (t[0].Get() == t[1].Get() && t[0].Get() == t[2].Get() && t[0].Get() == t[3].Get()) {
            st.m_pTransfer = t[0];
        } else {
            PDF::CObjectPtr pArray(new PDF::CArrayObject());
            for (int i = 0; i < 4; ++i)
                pArray->Add(!t[i].IsNull() ? t[i] : PDF::CObjectPtr(new PDF::CNameObject("Identity")));
            st.m_pTransfer = pArray;
        }
    }
    if (nMask & eBitSmoothness)
        st.m_dSmoothness = s.m_dSmoothness;
    // The space has to precede the colour, because selecting it resets the colour. The colour has
    // a bit of its own and can be needed without the space.
    if (nMask & eBitFillColorSpace)
        SetFillColorSpace(s.m_fill.m_pColorSpace);
    if (nMask & eBitFillColor)
        SetFillColor(s.m_fill.m_color, s.m_fill.m_pPattern.Get());
    if (nMask & eBitFillAlpha)
        st.m_dFillAlpha = s.m_fill.m_dAlpha;
    if (nMask & eBitFillOverprint)
        st.m_bFillOverprint = s.m_fill.m_bOverprint;
    if (nMask & eBitStrokeColorSpace)
        SetStrokeColorSpace(s.m_stroke.m_pColorSpace);
    if (nMask & eBitStrokeColor)
        SetStrokeColor(s.m_stroke.m_color, s.m_stroke.m_pPattern.Get());
    if (nMask & eBitStrokeAlpha)
        st.m_dStrokeAlpha = s.m_stroke.m_dAlpha;
    if (nMask & eBitStrokeOverprint)
        st.m_bStrokeOverprint = s.m_stroke.m_bOverprint;
    if (nMask & eBitStrokeAdjust)
        st.m_bStrokeAdjustment = s.m_line.m_bStrokeAdjust;
    if (nMask & eBitDash)
        SetDashPattern(s.m_line.m_aDashes.empty() ? nullptr : s.m_line.m_aDashes.data(),
                       static_cast<int>(s.m_line.m_aDashes.size()), s.m_line.m_dDashPhase);
    if (nMask & eBitLineCap)
        SetLineCap(s.m_line.m_nLineCap);
    if (nMask & eBitLineJoin)
        SetLineJoin(s.m_line.m_nLineJoin);
    if (nMask & eBitLineWidth)
        SetLineWidth(s.m_line.m_dLineWidth);
    // Here the miter limit doesn't hang on the join style: the form may choose miter joins itself
    // and rely on the inherited limit.
    if (nMask & eBitMiterLimit)
        SetMiterLimit(s.m_line.m_dMiterLimit);
    if (nMask & eBitCharSpacing)
        SetCharSpacing(s.m_text.m_dCharSpacing);
    if (nMask & eBitWordSpacing)
        SetWordSpacing(s.m_text.m_dWordSpacing);
    if (nMask & eBitHorizontalScaling)
        SetHorizontalScaling(s.m_text.m_dHorizontalScaling);
    if (nMask & eBitLeading)
        SetLeading(s.m_dLeading);
    if (nMask & eBitFontSize)
        SetFontSize(s.m_text.m_dFontSize);
    if (nMask & eBitFont)
        PDF::CContentGeneratorEx::SetFont(s.m_text.m_pFont);
    if (nMask & eBitTextRenderingMode)
        SetTextRenderingMode(s.m_nTextRenderingMode);
    if (nMask & eBitTextRise)
        SetTextRise(s.m_text.m_dTextRise);
    if (nMask & eBitTextKnockout)
        st.m_bTextKnockout = s.m_bTextKnockout;
}

} // namespace PDFDOC
