/*
 * Keeps two graphics states, the one asked for and the one last written, and puts out operators
 * only for what differs between them. The setters change the requested state or gather matrices;
 * FlushGraphicsState later compares the two in a fixed order, writes the differences and copies
 * them over. Paths, XObjects, shadings, inline images, saves and BeginText flush first, so the
 * state lands before the operator that needs it. Saves keep the requested state on a stack, and
 * restores bring both states back from it. The order of calls matters for soft masks, whose place
 * depends on the matrix in force when they are set, and for text, whose matrices are carried over
 * whenever an operator ends the text object.
 */
#include "pdf/content/contentgeneratorex.h"

#include <cmath>
#include <cstring>

#include "base/errorcontext.h"
#include "base/format.h"
#include "base/messagecodes.h"
#include "colour/colorspace.h"
#include "colour/pdfcolorspace.h"
#include "base/limits.h"
#include "pdf/document/document.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/error.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"
#include "text/fonts/font.h"
#include "text/encodings/encoding.h"

namespace PDF {

namespace {

// Matrices within the tolerance count as the same: with 0, only the very same values.
bool Agree(const double* m, const double* n, double dTolerance) {
    // The negated comparison makes a NaN difference count as no agreement, so a matrix with such
    // numbers never passes for one already written.
    for (int i = 0; i < 6; ++i)
        if (!(std::fabs(m[i] - n[i]) <= dTolerance))
            return false;
    return true;
}

bool NearIdentity(const double* m, double dTolerance) {
    static const double kIdentity[6] = {1, 0, 0, 1, 0, 0};
    return Agree(m, kIdentity, dTolerance);
}

bool Near(double a, double b, double dTolerance) { return std::fabs(a - b) <= dTolerance; }

// The operands of a Td from the line matrix p to q, whose linear part is p's within the
// tolerance. With a tolerance of 0: the fewest significant digits with which the products and
// sums a reader computes (those of the content parser) give q exactly, where the content moved
// there by a Td from p its own operands; false when no operands do.
bool TextOffsets(const double* p, const double* q, double dTolerance, double& tx, double& ty) {
    // The displacement is in the space around the text, while Td operands go through the linear
    // part of the line matrix, so it has to be taken back through that part. With q = [2 0 0 2 110
    // 100] and p at 100, 100 the difference is 10, 0 and the operands are 5, 0.
    double dx = q[4] - p[4], dy = q[5] - p[5];
    const bool bUnitDiagonal = Near(q[0], 1, dTolerance) && Near(q[3], 1, dTolerance);
    const bool bNoShear = Near(q[1], 0, dTolerance) && Near(q[2], 0, dTolerance);
    if (bUnitDiagonal && bNoShear) {
    } else if (bNoShear) {
        // Without shear each axis is divided on its own. A zero on the diagonal gives an infinite
        // or NaN operand, which the finite test below or the caller's limit test turns down, so
        // that a Tm is written.
        dx /= q[0];
        dy /= q[3];
    } else {
        // Solves x*q[0] + y*q[2] = dx and x*q[1] + y*q[3] = dy. For a quarter turn, q = [0 1 -1
        // 0], with dx = -5 and dy = 3, det is 1 and the operands come out as 3, 5.
        const double det = q[0] * q[3] - q[1] * q[2];
        if (std::fabs(det) > 1e-15) {
            const double x = (dx * q[3] - dy * q[2]) / det;
            const double y = (dy * q[0] - dx * q[1]) / det;
            dx = x;
            dy = y;
        }
    }
    tx = dx;
    ty = dy;
    // With a tolerance the quotients are good enough as they are; the search for digits that hit q
    // exactly is for a tolerance of 0 only, where operands that are not finite fail at once.
    if (dTolerance > 0 || !std::isfinite(dx) || !std::isfinite(dy))
        return dTolerance > 0;
    // The products and sums of a reader (those of the content parser's Td).
    return FewestExactDigits(tx, ty, [p, q](double x, double y) {
        return x * q[0] + y * q[2] + p[4] == q[4] && x * q[1] + y * q[3] + p[5] == q[5];
    });
}

void Copy(const double* from, double* to) { std::memcpy(to, from, 6 * sizeof(double)); }

} // namespace

// Delegates with a null target, so that the writer's own resources become the target, and then
// lets them work on the given object.
CContentGeneratorEx::CContentGeneratorEx(CDocument* pDocument, CObject* pResources, IByteStream* pStream)
    : CContentGeneratorEx(pDocument, static_cast<CResources*>(nullptr), pStream) {
    m_ownResources.SetObject(CObjectPtr(pResources));
    m_pTarget = &m_ownResources;
}

CContentGeneratorEx::CContentGeneratorEx(CDocument* pDocument, CResources* pTarget, IByteStream* pStream)
    : CContentGenerator(pStream), m_pDocument(pDocument), m_pTarget(pTarget != nullptr ? pTarget : &m_ownResources),
      m_requested(pDocument), m_written(pDocument) {
    // The compliance is copied, so it is fixed for the writer's lifetime. Any PDF/A part turns
    // number clamping on; part 1 also brings the narrow bound of 32767 for numbers.
    if (pDocument != nullptr && pDocument->GetCompliance() != nullptr)
        m_compliance = *pDocument->GetCompliance();
    m_bClampNumbers = m_compliance.IsPDFA();
    m_b16BitLimit = m_bClampNumbers && m_compliance.GetPart() == 1;
    if (m_b16BitLimit)
        m_dNumberBound = 32767;
    SetIdentity(m_aSoftMaskMatrix);
    SetIdentity(m_aPendingMatrix);
}

CContentGeneratorEx::~CContentGeneratorEx() = default;

CGeneratorContext::~CGeneratorContext() = default;

void CContentGeneratorEx::Report(uint32_t nCode) {
    BSE::ReportError(m_pDocument != nullptr ? m_pDocument->GetFile() : nullptr, new CError(nCode));
}

// Entries past the sixteenth are dropped, which is also the number FlushGraphicsState compares and
// copies. A null array or a negative count gives the empty array, a solid line, with the phase
// kept.
void CContentGeneratorEx::SetDashPattern(const double* pArray, int nCount, double dPhase) {
    if (pArray == nullptr || nCount < 0)
        nCount = 0;
    if (nCount > 16)
        nCount = 16;
    for (int i = 0; i < nCount; ++i)
        m_requested.m_aDashValues[i] = pArray[i];
    m_requested.m_nDashCount = nCount;
    m_requested.m_dDashPhase = dPhase;
}

// An index outside 0 to 3 falls back to 1, so the table of intent names is never read out of range
// from here.
void CContentGeneratorEx::SetRenderingIntent(int nIndex) {
    m_requested.m_nRenderingIntent = nIndex >= 0 && nIndex < 4 ? nIndex : 1;
}

// The pattern is replaced together with the value: passing null drops an earlier pattern. The
// colour space is a separate field, and FlushColor writes nothing until one is set.
void CContentGeneratorEx::SetStrokeColor(const DOC::CColorValue& value, CObject* pPattern) {
    m_requested.m_strokeColor = value;
    m_requested.m_pStrokePattern = CObjectPtr(pPattern);
}

void CContentGeneratorEx::SetFillColor(const DOC::CColorValue& value, CObject* pPattern) {
    m_requested.m_fillColor = value;
    m_requested.m_pFillPattern = CObjectPtr(pPattern);
}

// A null font leaves the earlier one in force. The vertical flag can only be set for composite
// fonts, since only their encoding is asked for a writing mode. Glyph widths count in thousandths
// except for Type 3 fonts, which bring their own scale.
void CContentGeneratorEx::SetFont(CFont* pFont) {
    if (pFont == nullptr)
        return;
    m_requested.m_pFont = pFont;
    m_requested.m_bCompositeFont = pFont->IsComposite();
    const CEncoding* pEncoding = m_requested.m_bCompositeFont ? pFont->GetEncoding() : nullptr;
    m_requested.m_bVertical = pEncoding != nullptr && pEncoding->GetWMode() != 0;
    m_requested.m_dGlyphScale = pFont->IsType3() ? pFont->GetGlyphScale() : 0.001;
}

void CContentGeneratorEx::SetSoftMask(CObject* pSoftMask) {
    // Everything concatenated so far has to be written before the mask, because a soft mask is
    // placed by the matrix in force at its gs operator. It moves to the matrix written ahead of
    // the mask, and what is concatenated later gathers afresh. A shift, SetSoftMask and a scaling
    // thus come out as cm, gs, cm.
    MultiplyMatrix(m_aPendingMatrix, m_aSoftMaskMatrix, m_aSoftMaskMatrix);
    SetIdentity(m_aPendingMatrix);
    m_requested.m_pSoftMask = CObjectPtr(pSoftMask);
}

void CContentGeneratorEx::SetSoftMask(CObject* pSoftMask, const double* pMatrix) {
    if (pMatrix == nullptr) {
        SetSoftMask(pSoftMask);
        return;
    }
    const double* m = pMatrix;
    const double det = m[0] * m[3] - m[1] * m[2];
    if (det == 0 || !std::isfinite(det)) {
        ConcatMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
    } else {
        // The inverse goes before the mask and the matrix itself after it, so the two cancel and
        // the page's own matrix stays as it was. For a scaling by 2, det is 4 and a is 2 / 4 =
        // 0.5: the mask is set under a scale of 0.5, then 2 is applied again.
        const double a = m[3] / det, b = -m[1] / det, c = -m[2] / det, d = m[0] / det;
        ConcatMatrix(a, b, c, d, -(m[4] * a + m[5] * c), -(m[4] * b + m[5] * d));
    }
    SetSoftMask(pSoftMask);
    ConcatMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
}

// Writes nothing; calls up to the next flush gather into one cm. The new matrix is the left
// factor, so it acts first on coordinates: a scaling by 2 followed by a shift of 5, 0 gives [2 0 0
// 2 10 0].
void CContentGeneratorEx::ConcatMatrix(double a, double b, double c, double d, double e, double f) {
    const double m[6] = {a, b, c, d, e, f};
    MultiplyMatrix(m, m_aPendingMatrix, m_aPendingMatrix);
}

// The text object has to be opened before the matrices are stored, because BeginText may set the
// requested ones to identity. The same order holds in the three methods below. The operator itself
// waits until text is flushed.
void CContentGeneratorEx::SetTextMatrix(double a, double b, double c, double d, double e, double f) {
    if (!IsTextObjectOpen())
        BeginText();
    const double m[6] = {a, b, c, d, e, f};
    Copy(m, m_requested.m_aTextMatrix);
    Copy(m, m_requested.m_aTextLineMatrix);
}

// Sets the line start in absolute terms, keeping the scale and rotation of the current line
// matrix.
void CContentGeneratorEx::SetTextPosition(double x, double y) {
    if (!IsTextObjectOpen())
        BeginText();
    m_requested.m_aTextLineMatrix[4] = x;
    m_requested.m_aTextLineMatrix[5] = y;
    Copy(m_requested.m_aTextLineMatrix, m_requested.m_aTextMatrix);
}

// Moves as a Td does, in the units of the line matrix: from [2 0 0 2 100 100] a move by 5, 0 leads
// to 110, 100. TranslateTextPosition adds its distance unscaled and would lead to 105, 100.
void CContentGeneratorEx::MoveTextPosition(double tx, double ty) {
    if (!IsTextObjectOpen())
        BeginText();
    const double t[6] = {1, 0, 0, 1, tx, ty};
    MultiplyMatrix(t, m_requested.m_aTextLineMatrix, m_requested.m_aTextLineMatrix);
    Copy(m_requested.m_aTextLineMatrix, m_requested.m_aTextMatrix);
}

void CContentGeneratorEx::TranslateTextPosition(double dx, double dy) {
    if (!IsTextObjectOpen())
        BeginText();
    m_requested.m_aTextLineMatrix[4] += dx;
    m_requested.m_aTextLineMatrix[5] += dy;
    Copy(m_requested.m_aTextLineMatrix, m_requested.m_aTextMatrix);
}

// Brings the output in line with the requested state. The numbered order matters: matrices come
// before the soft mask they place, and operators that may end the text object come before the font
// and text position. With bForText false an open text object is ended and font and position are
// left alone. BeginText calls back into this method, which then finds the earlier steps already
// done.
void CContentGeneratorEx::FlushGraphicsState(bool bForText, bool bWriteLeading) {
    CGraphicsState& r = m_requested;
    CGraphicsState& w = m_written;
    // 1, 2: the text object and a pending close.
    if (!bForText)
        EndText();
    // A close still waiting for its painting operator becomes an h of its own here, so that it
    // stays ahead of the operators written next.
    if (m_bClosePending) {
        Line("h\n");
        m_bClosePending = false;
    }
    // 3, 4: the transformation asked for before a soft-mask change.
    if (r.m_pSoftMask.Get() == w.m_pSoftMask.Get()) {
        // Without a mask change there is no need for two cm operators: both matrices become one,
        // and step 7 finds an identity. With a change, only the part from before the mask is
        // written here.
        MultiplyMatrix(m_aPendingMatrix, m_aSoftMaskMatrix, m_aSoftMaskMatrix);
        SetIdentity(m_aPendingMatrix);
    }
    // A matrix within the tolerance of identity is not cleared but kept, so tiny steps add up
    // until together they are worth writing.
    if (!NearIdentity(m_aSoftMaskMatrix, MatrixTolerance())) {
        MultiplyMatrix(m_aSoftMaskMatrix, r.m_aCTM, r.m_aCTM);
        Copy(r.m_aCTM, w.m_aCTM);
        // Writing a matrix ends the text object. The flag makes BeginText keep the requested text
        // matrix and PositionText write it again in full.
        if (IsTextObjectOpen())
            m_bTextMatrixDirty = true;
        WriteMatrixWithinLimits(m_aSoftMaskMatrix);
        SetIdentity(m_aSoftMaskMatrix);
    }
    // 5: overprint.
    if (r.m_bStrokeOverprint != w.m_bStrokeOverprint || r.m_bFillOverprint != w.m_bFillOverprint ||
        r.m_nOverprintMode != w.m_nOverprintMode) {
        // The last argument tells whether the state dictionary sets a soft mask; the transparency
        // step below passes true when there is one.
        WriteStateExtGState(m_pTarget->GetOverprintExtGState(m_pDocument, r.m_bFillOverprint, r.m_bStrokeOverprint,
                                                              r.m_nOverprintMode),
                            false);
        w.m_bStrokeOverprint = r.m_bStrokeOverprint;
        w.m_bFillOverprint = r.m_bFillOverprint;
        w.m_nOverprintMode = r.m_nOverprintMode;
    }
    // 6: transparency.
    if (r.m_dFillAlpha != w.m_dFillAlpha || r.m_dStrokeAlpha != w.m_dStrokeAlpha ||
        r.m_bAlphaIsShape != w.m_bAlphaIsShape || r.m_nBlendMode != w.m_nBlendMode ||
        r.m_pSoftMask.Get() != w.m_pSoftMask.Get()) {
        // An index outside the table, such as the -1 that InvalidateState leaves, gives no name
        // rather than a read past the end.
        const char* szBM = r.m_nBlendMode >= 0 && r.m_nBlendMode < 16 ? g_aBlendModes[r.m_nBlendMode] : nullptr;
        WriteStateExtGState(m_pTarget->GetTransparencyExtGState(m_pDocument, szBM, r.m_bAlphaIsShape,
                                                                r.m_pSoftMask.Get(), r.m_dFillAlpha, r.m_dStrokeAlpha),
                            !r.m_pSoftMask.IsNull());
        w.m_dFillAlpha = r.m_dFillAlpha;
        w.m_dStrokeAlpha = r.m_dStrokeAlpha;
        w.m_nBlendMode = r.m_nBlendMode;
        w.m_bAlphaIsShape = r.m_bAlphaIsShape;
        w.m_pSoftMask = r.m_pSoftMask;
    }
    // 7: the transformation asked for since.
    if (!NearIdentity(m_aPendingMatrix, MatrixTolerance())) {
        // The requested matrix takes in the pending one only as it is written, so m_aCTM holds
        // what the output has; GetTransformMatrix adds the parts still waiting.
        MultiplyMatrix(m_aPendingMatrix, r.m_aCTM, r.m_aCTM);
        Copy(r.m_aCTM, w.m_aCTM);
        if (IsTextObjectOpen())
            m_bTextMatrixDirty = true;
        WriteMatrixWithinLimits(m_aPendingMatrix);
        SetIdentity(m_aPendingMatrix);
    }
    // 8: line parameters.
    if (r.m_dLineWidth != w.m_dLineWidth) {
        WriteLineWidth(r.m_dLineWidth);
        w.m_dLineWidth = r.m_dLineWidth;
    }
    if (r.m_nLineCap != w.m_nLineCap) {
        WriteLineCap(r.m_nLineCap);
        w.m_nLineCap = r.m_nLineCap;
    }
    if (r.m_nLineJoin != w.m_nLineJoin) {
        WriteLineJoin(r.m_nLineJoin);
        w.m_nLineJoin = r.m_nLineJoin;
    }
    if (r.m_dMiterLimit != w.m_dMiterLimit) {
        WriteMiterLimit(r.m_dMiterLimit);
        w.m_dMiterLimit = r.m_dMiterLimit;
    }
    // The count is bounded for copying, but the raw counts are compared. After InvalidateState
    // both are -1 and nothing is written; an empty pattern set then has count 0, differs from -1
    // and is written.
    const int nDash = r.m_nDashCount < 0 ? 0 : (r.m_nDashCount > 16 ? 16 : r.m_nDashCount);
    if (r.m_dDashPhase != w.m_dDashPhase || r.m_nDashCount != w.m_nDashCount ||
        (nDash > 0 && std::memcmp(r.m_aDashValues, w.m_aDashValues, nDash * sizeof(double)) != 0)) {
        WriteDashPattern(r.m_aDashValues, nDash, r.m_dDashPhase);
        w.m_dDashPhase = r.m_dDashPhase;
        w.m_nDashCount = r.m_nDashCount;
        std::memcpy(w.m_aDashValues, r.m_aDashValues, nDash * sizeof(double));
    }
    if (r.m_nRenderingIntent != w.m_nRenderingIntent) {
        // An index without a name writes no operator but is still noted as written, so it is not
        // looked at again on every flush.
        if (r.m_nRenderingIntent >= 0 && r.m_nRenderingIntent < 4)
            WriteRenderingIntent(g_aRenderingIntents[r.m_nRenderingIntent]);
        w.m_nRenderingIntent = r.m_nRenderingIntent;
    }
    if (r.m_dFlatness != w.m_dFlatness) {
        WriteFlatness(r.m_dFlatness);
        w.m_dFlatness = r.m_dFlatness;
    }
    // 9, 10: colours.
    FlushColor(true);
    FlushColor(false);
    // 11: text knockout.
    if (!IsTextObjectOpen() && r.m_bTextKnockout != w.m_bTextKnockout) {
        CObjectPtr pDict(new CDictionaryObject());
        pDict->AddEntry("TK", CObjectPtr(new CBooleanObject(r.m_bTextKnockout)));
        WriteStateExtGState(m_pTarget->AddExtGState(m_pDocument, pDict.Get()), false);
        w.m_bTextKnockout = r.m_bTextKnockout;
    }
    // (Text shown with a clipping mode in a save replayed on restore clips what follows.)
    if (bForText && r.m_nTextRenderingMode >= 4 && IsRecording())
        m_replayLevels.back()->m_bTextClip = true;
    // 12, 13: the text object and the font. The font is written for text only: a font set
    // where no text follows would name, in the output, a font nothing is shown with.
    if (bForText && !IsTextObjectOpen())
        BeginText();
    if (bForText)
        FlushFont();
    // 14: text state.
    if (r.m_dCharSpacing != w.m_dCharSpacing) {
        WriteCharSpacing(r.m_dCharSpacing);
        w.m_dCharSpacing = r.m_dCharSpacing;
    }
    if (r.m_dWordSpacing != w.m_dWordSpacing) {
        WriteWordSpacing(r.m_dWordSpacing);
        w.m_dWordSpacing = r.m_dWordSpacing;
    }
    if (r.m_dHorizontalScaling != w.m_dHorizontalScaling) {
        WriteHorizontalScaling(r.m_dHorizontalScaling);
        w.m_dHorizontalScaling = r.m_dHorizontalScaling;
    }
    // Left alone on most flushes, since PositionText can set the leading with a TD on the way.
    // SaveGraphicsState asks for it, because a restore takes the saved leading as the written one.
    // A difference within the tolerance is only noted.
    if (bWriteLeading) {
        if (std::fabs(r.m_dNegatedLeading - w.m_dNegatedLeading) > TextTolerance())
            WriteLeading(r.m_dNegatedLeading);
        w.m_dNegatedLeading = r.m_dNegatedLeading;
    }
    if (r.m_nTextRenderingMode != w.m_nTextRenderingMode) {
        WriteTextRenderingMode(r.m_nTextRenderingMode);
        w.m_nTextRenderingMode = r.m_nTextRenderingMode;
    }
    if (r.m_dTextRise != w.m_dTextRise) {
        WriteTextRise(r.m_dTextRise);
        w.m_dTextRise = r.m_dTextRise;
    }
    // 15, 16.
    if (bForText)
        PositionText();
}

// Works on stroke or fill through references, so the closing assignments update the right half of
// m_written. Colour spaces and patterns are compared by identity, not by content: an equal pattern
// in another object is written again.
void CContentGeneratorEx::FlushColor(bool bStroke) {
    CGraphicsState& r = m_requested;
    CGraphicsState& w = m_written;
    CColorSpace*& pRequested = bStroke ? r.m_pStrokeColorSpace : r.m_pFillColorSpace;
    CColorSpace*& pWritten = bStroke ? w.m_pStrokeColorSpace : w.m_pFillColorSpace;
    DOC::CColorValue& requested = bStroke ? r.m_strokeColor : r.m_fillColor;
    DOC::CColorValue& written = bStroke ? w.m_strokeColor : w.m_fillColor;
    CObjectPtr& pPattern = bStroke ? r.m_pStrokePattern : r.m_pFillPattern;
    CObjectPtr& pWrittenPattern = bStroke ? w.m_pStrokePattern : w.m_pFillPattern;
    if (pRequested == pWritten && !(requested != written) && pPattern.Get() == pWrittenPattern.Get())
        return;
    // A colour without colour space cannot be written; it is tried again at the next flush.
    if (pRequested == nullptr)
        return;
    const int nFamily = pRequested->GetFamily();
    // The device operators set the space and the colour at once, so these families need neither a
    // colour space operator nor a resource name.
    if (nFamily >= DOC::eFamilyDeviceGray && nFamily <= DOC::eFamilyDeviceCMYK) {
        WriteDeviceColor(nFamily, requested, bStroke);
    } else {
        if (pRequested != pWritten) {
            // A Pattern space without an underlying space is named directly. One with a base has
            // to go through the resources like any other space, since its base is needed to read
            // the components.
            if (nFamily == DOC::eFamilyPattern && pRequested->GetBase() == nullptr) {
                Line(bStroke ? "/Pattern CS\n" : "/Pattern cs\n");
            } else {
                CObject* pObject = pRequested->GetObject();
                if (pObject != nullptr)
                    pObject->Flush(true);
                const char* szName = m_pTarget->AddColorSpace(m_pDocument, pObject);
                if (IsOpen()) {
                    WriteName(szName != nullptr ? szName : "");
                    Line(bStroke ? " CS\n" : " cs\n");
                }
            }
        }
        // Null tells WriteColorN that the colour consists of components only.
        const char* szPattern = nullptr;
        if (!pPattern.IsNull()) {
            szPattern = m_pTarget->AddPattern(m_pDocument, pPattern.Get());
            if (szPattern == nullptr)
                szPattern = "";
        }
        // Needed even where only the space changed, because selecting a colour space resets the
        // colour to that space's initial value.
        WriteColorN(requested, szPattern, bStroke);
    }
    pWritten = pRequested;
    written = requested;
    pWrittenPattern = pPattern;
}

// Outside PDF/A the matrix goes out whole. Under PDF/A one with numbers too large is split into
// scalings followed by a smaller matrix with the same product. With the limit 32767, [1 0 0 1
// 100000 0] does not fit for h = 2 (50000) but does for 4 (25000), so a scaling by 4 and [0.25 0 0
// 0.25 25000 0] are written.
void CContentGeneratorEx::WriteMatrixWithinLimits(const double* pMatrix) {
    double m[6];
    Copy(pMatrix, m);
    if (m_compliance.IsPDFA()) {
        const double dLimit = GetNumberLimit();
        const double dMaxSplit = m_b16BitLimit ? 16384.0 : 1073741824.0;
        auto fits = [&](double h) {
            for (double v : m)
                if (!(std::fabs(v / h) <= dLimit))
                    return false;
            return true;
        };
        constexpr int kMaxScalings = 64; // beyond that a number is no finite one
        for (int i = 0; i < kMaxScalings && !fits(1); ++i) {
            double h = 2;
            // The scale is itself an operand and has to stay within the limit, so it stops at
            // dMaxSplit and the outer loop goes round again. An offset of 1e9 in part 1 takes
            // 16384 first (leaving about 61035) and then 2. Powers of two keep the divisions free
            // of rounding in the normal range.
            while (h < dMaxSplit && !fits(h))
                h *= 2;
            WriteMatrix(h, 0, 0, h, 0, 0);
            for (double& v : m)
                v /= h;
        }
    }
    WriteMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
}

void CContentGeneratorEx::WriteTextMatrixChecked(const double* pMatrix) {
    double m[6];
    Copy(pMatrix, m);
    // Where the caller has the numbers checked by itself (clamping here off), a position beyond
    // the PDF/A number limit is reached from a Tm at the limit by Td steps whose operands fit
    // (the text line matrix takes any value): the text stays in place. What cannot be reached
    // so is clamped as below.
    double step[2] = {0, 0};
    int nSteps = 0;
    if (!m_bClampNumbers && m_compliance.IsPDFA()) {
        const double dLimit = GetNumberLimit();
        const double det = m[0] * m[3] - m[1] * m[2];
        // Steps only help the position, so the linear part has to fit as it stands, and it has to
        // be invertible for the step operands to be found.
        bool bLinearFits = std::isfinite(det) && std::fabs(det) > 1e-12;
        for (int i = 0; i < 4; ++i)
            bLinearFits = bLinearFits && std::fabs(m[i]) <= dLimit;
        if (bLinearFits && std::isfinite(m[4]) && std::isfinite(m[5]) &&
            (std::fabs(m[4]) > dLimit || std::fabs(m[5]) > dLimit)) {
            // Example with the limit 32767 and [1 0 0 1 100000 0]: e is 32767 and the rest 67233,
            // which takes ceil(67233 / 32767) = 3 steps of 22411 each, and 32767 + 3 * 22411 is
            // 100000 again.
            const double e = std::clamp(m[4], -dLimit, dLimit), f = std::clamp(m[5], -dLimit, dLimit);
            const double de = m[4] - e, df = m[5] - f;
            // Td operands pass through the linear part, so the remaining distance is taken back
            // through its inverse, as in TextOffsets.
            const double tx = (de * m[3] - df * m[2]) / det, ty = (df * m[0] - de * m[1]) / det;
            const double n = std::ceil(std::max(std::fabs(tx), std::fabs(ty)) / dLimit);
            constexpr int kMaxSteps = 64; // farther than that is no place on any page
            if (n >= 1 && n <= kMaxSteps) {
                nSteps = static_cast<int>(n);
                step[0] = tx / n;
                step[1] = ty / n;
                m[4] = e;
                m[5] = f;
            }
        }
    }
    if (m_bClampNumbers || (m_compliance.IsPDFA() && nSteps == 0)) {
        for (double& d : m) {
            if (m_b16BitLimit) {
                // The margin matches the one m_dNumberBound is documented with: a number over the
                // bound by rounding only is neither changed nor reported here. Each number that is
                // clamped is reported separately.
                if (std::fabs(d) > 32767.00000001) {
                    d = d > 0 ? 32767 : -32767;
                    Report(MSG::kNumberValueIsLargerThan2151_0041831F);
                }
            } else if (d > 2147483647.0 || d < -2147483648.0) {
                d = d > 0 ? 2147483647.0 : -2147483648.0;
                Report(MSG::kNumberValuesAbsoluteValueIsLargerThan2311_00418320);
            }
        }
    }
    WriteTextMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
    // Each Td starts from the line matrix the one before left, so equal steps add up to the full
    // distance. The caller can then note the requested matrix as reached.
    for (int i = 0; i < nSteps; ++i) {
        Numbers(step, 2);
        Line(" Td\n");
    }
}

// Picks the shortest operator that moves the written text position to the requested one: nothing,
// T*, TD or Td, and a full Tm where the linear part changed or no offset fits.
void CContentGeneratorEx::PositionText() {
    CGraphicsState& r = m_requested;
    CGraphicsState& w = m_written;
    // After a new BT the written position is no guide to the requested one, so the matrix is
    // written without comparing.
    if (m_bTextMatrixDirty) {
        m_bTextMatrixDirty = false;
        WriteTextMatrixChecked(r.m_aTextMatrix);
        Copy(r.m_aTextMatrix, w.m_aTextLineMatrix);
        Copy(r.m_aTextMatrix, w.m_aTextMatrix);
        return;
    }
    const double* q = r.m_aTextLineMatrix;
    const double* p = w.m_aTextLineMatrix;
    const double dTolerance = TextTolerance();
    const double dLimit = m_b16BitLimit ? 32767.0 : 2147483647.0;
    double tx = 0, ty = 0;
    // Equal line matrices do not mean an equal position, for showing text advances the text matrix
    // alone. If only that one differs, an empty move returns it to the start of the line.
    if (Agree(p, q, dTolerance)) {
        if (Agree(w.m_aTextMatrix, r.m_aTextMatrix, dTolerance))
            return;
        Line("0 0 Td\n");
    } else if (!Near(p[0], q[0], dTolerance) || !Near(p[1], q[1], dTolerance) || !Near(p[2], q[2], dTolerance) ||
               !Near(p[3], q[3], dTolerance) || !TextOffsets(p, q, dTolerance, tx, ty) ||
               !(std::fabs(tx) <= dLimit) || !(std::fabs(ty) <= dLimit)) {
        WriteTextMatrixChecked(r.m_aTextMatrix);
    } else {
        // Offsets follow m_nPrecision but ask for no more than 6 digits; when it is unset they get
        // the fewest digits that read back as the value.
        auto offset = [&](double d) {
            if (m_nPrecision < 0) {
                Number(d);
            } else if (IsOpen()) {
                const int nDigits = m_nPrecision > 6 ? 6 : m_nPrecision;
                CScratchBuffer& scratch = GetScratch();
                WriteText(BSE::FormatReal(scratch.GetData(), scratch.GetCapacity(), nDigits, nDigits, d));
            }
        };
        // TD and T* serve for moves straight down only. With no leading yet, ty = -12 writes 0 -12
        // TD and makes the leading 12; the next move by -12 finds 12 + -12 = 0 and becomes T*. A
        // sideways or upward move takes a plain Td and leaves the leading alone.
        if (std::fabs(tx) > dTolerance || ty >= -dTolerance) {
            offset(tx);
            Line(" ");
            offset(ty);
            Line(" Td\n");
        } else if (std::fabs(w.m_dNegatedLeading + ty) > dTolerance) {
            Line("0 ");
            offset(ty);
            Line(" TD\n");
            // TD changes the leading in the output, so the requested value follows too; otherwise
            // the next flush that writes the leading would set the old one back.
            r.m_dNegatedLeading = -ty;
            w.m_dNegatedLeading = -ty;
        } else {
            Line("T*\n");
        }
    }
    Copy(r.m_aTextLineMatrix, w.m_aTextLineMatrix);
    Copy(r.m_aTextLineMatrix, w.m_aTextMatrix);
}

// Outside PDF/A the limit is infinite, so callers can compare against it without a case of their
// own.
double CContentGeneratorEx::GetNumberLimit() const {
    if (!m_compliance.IsPDFA())
        return std::numeric_limits<double>::infinity();
    return m_b16BitLimit ? 32767.0 : 2147483647.0;
}

// State operators may not stand between a path's construction and its painting, so only the
// operator that opens the path flushes. Whatever is set while a path is under way waits for a
// later flush.
void CContentGeneratorEx::MoveTo(double x, double y) {
    if (!IsPathOpen())
        FlushGraphicsState(false, false);
    CContentGenerator::MoveTo(x, y);
    if (IsRecording()) {
        // The recorded path is one letter for each operator and a flat list of numbers beside it:
        // m takes two, r takes four. The two have to grow together, or the numbers go to the wrong
        // operators.
        m_pathOps += 'm';
        m_pathNumbers.insert(m_pathNumbers.end(), {x, y});
    }
}

void CContentGeneratorEx::Rectangle(double x, double y, double w, double h) {
    if (!IsPathOpen())
        FlushGraphicsState(false, false);
    CContentGenerator::Rectangle(x, y, w, h);
    if (IsRecording()) {
        m_pathOps += 'r';
        m_pathNumbers.insert(m_pathNumbers.end(), {x, y, w, h});
    }
}

void CContentGeneratorEx::FlushFont() {
    CGraphicsState& r = m_requested;
    CGraphicsState& w = m_written;
    // The size belongs to the same Tf operator, so a change of either writes both. Without a font
    // nothing is written, even if the size changed.
    if (r.m_pFont == nullptr || (r.m_pFont == w.m_pFont && r.m_dFontSize == w.m_dFontSize))
        return;
    CObject* pFontObject = r.m_pFont->GetDictionary();
    if (pFontObject != nullptr)
        pFontObject->Flush(true);
    CContentGenerator::WriteFont(m_pTarget->AddFont(m_pDocument, pFontObject), r.m_dFontSize);
    // Only here does the written state take over the font. It can lag behind the requested one,
    // which is why SaveGraphicsState stores it separately.
    w.m_pFont = r.m_pFont;
    w.m_dFontSize = r.m_dFontSize;
    w.m_bCompositeFont = r.m_bCompositeFont;
    w.m_bVertical = r.m_bVertical;
}

void CContentGeneratorEx::BeginText() {
    FlushGraphicsState(false, false);
    // BT starts from identity matrices, and the requested ones follow suit, unless a text object
    // was broken up and its position has yet to be written again. The written ones are reset in
    // either case.
    if (!m_bTextMatrixDirty) {
        SetIdentity(m_requested.m_aTextMatrix);
        SetIdentity(m_requested.m_aTextLineMatrix);
    }
    SetIdentity(m_written.m_aTextMatrix);
    SetIdentity(m_written.m_aTextLineMatrix);
    CContentGenerator::BeginText();
}

bool CContentGeneratorEx::SaveGraphicsState() {
    // Has to be read before the flush, which ends the text object.
    const bool bInText = IsTextObjectOpen();
    // The leading is flushed as well, so that a single saved state can stand for both the
    // requested and the written one; the font is the exception.
    FlushGraphicsState(false, true);
    // Text shown after the q keeps the text matrix asked for.
    if (bInText)
        m_bTextMatrixDirty = true;
    // Once one save is beyond the depth limit, those nested in it are only counted too, so that
    // restores pair up innermost first. Stack entries are kept for reuse after a restore;
    // m_nDepth, not the size of the stack, tells how many are in use.
    if (m_nUnsaved == 0 && m_nDepth < static_cast<size_t>(kMaxGraphicsStateDepth)) {
        if (m_nDepth == m_stack.size())
            m_stack.push_back(std::make_unique<CGraphicsState>(m_pDocument));
        *m_stack[m_nDepth] = m_requested;
        // The font in effect at the q is the one written, which may not be the one asked for.
        if (m_nDepth == m_writtenFonts.size())
            m_writtenFonts.emplace_back();
        m_writtenFonts[m_nDepth] = {m_written.m_pFont, m_written.m_dFontSize, m_written.m_bCompositeFont,
                                    m_written.m_bVertical};
        ++m_nDepth;
        // (Saves written from the replay base on are recorded: see contentgeneratorreplay.cpp.)
        if (!m_bReplaying && m_nReplayBase > 0 && (m_nDepth == m_nReplayBase || !m_replayLevels.empty())) {
            auto pLevel = std::make_unique<SReplayLevel>(m_pDocument);
            pLevel->m_nWrittenDepth = m_nDepth;
            m_replayLevels.push_back(std::move(pLevel));
        }
    } else {
        ++m_nUnsaved;
    }
    CContentGenerator::SaveGraphicsState();
    return true;
}

bool CContentGeneratorEx::RestoreGraphicsState() {
    const bool bInText = IsTextObjectOpen();
    EndText();
    if (m_nUnsaved > 0) {
        // The state of that q is not known: whatever is asked for next is written again.
        --m_nUnsaved;
        InvalidateState(false);
    } else if (m_nDepth > 0) {
        // The recording of a level ends with the restore that matches its save, so the depth is
        // compared before it is lowered.
        if (!m_bReplaying && !m_replayLevels.empty() && m_replayLevels.back()->m_nWrittenDepth == m_nDepth)
            m_replayLevels.pop_back();
        --m_nDepth;
        // A restore brings back the graphics state but not the place in the text: where a text
        // object was open, its matrices outlive the assignment and are written again with the next
        // text.
        double aTm[6], aTlm[6];
        Copy(m_requested.m_aTextMatrix, aTm);
        Copy(m_requested.m_aTextLineMatrix, aTlm);
        m_requested = *m_stack[m_nDepth];
        // The restored state is what the output had at the save, all but the font. With the
        // written font put back, a font set before the save but not yet used is still written when
        // text follows.
        m_written = m_requested;
        const SWrittenFont& font = m_writtenFonts[m_nDepth];
        m_written.m_pFont = font.m_pFont;
        m_written.m_dFontSize = font.m_dSize;
        m_written.m_bCompositeFont = font.m_bComposite;
        m_written.m_bVertical = font.m_bVertical;
        if (bInText) {
            Copy(aTm, m_requested.m_aTextMatrix);
            Copy(aTlm, m_requested.m_aTextLineMatrix);
        }
    }
    if (bInText)
        m_bTextMatrixDirty = true;
    // Matrices still waiting belong to the level being left. They were never written, so the
    // restore has nothing to undo and they are dropped.
    SetIdentity(m_aSoftMaskMatrix);
    SetIdentity(m_aPendingMatrix);
    CContentGenerator::RestoreGraphicsState();
    return true;
}

void CContentGeneratorEx::PaintXObject(CObject* pXObject) {
    FlushGraphicsState(false, false);
    if (pXObject == nullptr)
        return;
    pXObject->Flush(true);
    CContentGenerator::PaintXObject(m_pTarget->AddXObject(m_pDocument, pXObject));
}

void CContentGeneratorEx::PaintXObject(const char* szName) {
    FlushGraphicsState(false, false);
    CContentGenerator::PaintXObject(szName);
}

// At the origin and in its own size the object needs no state of its own. Otherwise the matrix is
// set between save and restore: concatenated before the save it would be flushed ahead of the q
// and would go on applying to what follows.
void CContentGeneratorEx::PlaceXObject(CObject* pXObject, double x, double y, double sx, double sy) {
    FlushGraphicsState(false, false);
    if (x == 0 && y == 0 && sx == 1 && sy == 1) {
        PaintXObject(pXObject);
        return;
    }
    SaveGraphicsState();
    ConcatMatrix(sx, 0, 0, sy, x, y);
    PaintXObject(pXObject);
    RestoreGraphicsState();
}

bool CContentGeneratorEx::PaintShading(const char* szName) {
    FlushGraphicsState(false, false);
    return CContentGenerator::PaintShading(szName);
}

bool CContentGeneratorEx::PaintShading(CObject* pShading) {
    FlushGraphicsState(false, false);
    if (pShading == nullptr)
        return CContentGenerator::PaintShading(static_cast<const char*>(nullptr));
    return CContentGenerator::PaintShading(m_pTarget->AddShading(m_pDocument, pShading));
}

void CContentGeneratorEx::WriteNamedExtGState(const char* szName) {
    CObjectPtr pExtGState = m_pTarget->GetExtGState(m_pDocument, szName);
    bool bMask = false;
    // A soft mask is placed by the matrix in force at the gs operator, so a state with a mask
    // dictionary needs the waiting matrices written first. A mask given as a name, such as None,
    // needs no place and no flush.
    if (!pExtGState.IsNull() && pExtGState->IsDictionary()) {
        CObjectPtr pMask = (*pExtGState)["SMask"];
        bMask = !pMask.IsNull() && pMask->IsDictionary();
        if (bMask)
            FlushGraphicsState(false, false);
    }
    WriteStateExtGState(szName, bMask);
}

void CContentGeneratorEx::WriteInlineImage(CObject* pDictionary, IByteStream* pData) {
    BSE::CObjectPtr<BSE::CMemoryStream> pCopy;
    if (pDictionary != nullptr) {
        // The caller's dictionary is changed in place: a length it brought is removed in any case,
        // and one that matches the data is entered only for compliance codes above the threshold.
        pDictionary->DeleteEntry("L");
        if (m_compliance.GetCode() > 0x1FFF) {
            int64_t nLength = pData != nullptr ? pData->GetLength() : 0;
            // A negative length means the stream cannot tell its size. It is read into memory to
            // count the bytes, and the copy is written from then on. If the stream cannot be
            // reset, the copy stays empty and the length is 0.
            if (nLength < 0) {
                pCopy = new BSE::CMemoryStream(0, 8192);
                unsigned char a[4096];
                if (pData->Reset())
                    for (size_t n; (n = pData->Read(a, sizeof a)) > 0;)
                        pCopy->Write(a, n);
                pData = pCopy.Get();
                nLength = pCopy->GetLength();
            }
            pDictionary->AddEntry("L", CObjectPtr(new CIntegerObject(nLength)));
        }
    }
    FlushGraphicsState(false, false);
    CContentGenerator::WriteInlineImage(pDictionary, pData);
}

void CContentGeneratorEx::WriteStrokeColorSpace(const char* szName) {
    if (szName == nullptr || !IsOpen())
        return;
    // Record gives an item only when there is something to record to, hence the test. Writing by
    // name leaves m_requested and m_written alone here, so FlushColor goes on comparing with the
    // colours set through the state.
    if (SReplayItem* pItem = Record(SReplayItem::kStrokeSpace))
        pItem->m_name = szName;
    WriteName(szName);
    Line(" CS\n");
}

void CContentGeneratorEx::WriteFillColorSpace(const char* szName) {
    if (szName == nullptr || !IsOpen())
        return;
    if (SReplayItem* pItem = Record(SReplayItem::kFillSpace))
        pItem->m_name = szName;
    WriteName(szName);
    Line(" cs\n");
}

void CContentGeneratorEx::WritePatternColorSpace(const char* szName, bool bStroke) {
    if (!IsOpen())
        return;
    if (SReplayItem* pItem = Record(bStroke ? SReplayItem::kStrokeSpace : SReplayItem::kFillSpace))
        pItem->m_name = szName != nullptr ? szName : "Pattern";
    WriteName(szName != nullptr ? szName : "Pattern");
    Line(bStroke ? " CS\n" : " cs\n");
}

// With a precision set, components get at most 3 decimals: a precision of 5 asks for 3, one of 2
// for 2.
void CContentGeneratorEx::ColorComponent(double d) {
    if (!IsOpen())
        return;
    if (m_nPrecision < 0) {
        Number(d);
        return;
    }
    CScratchBuffer& scratch = GetScratch();
    const int nDecimals = m_nPrecision < 3 ? m_nPrecision : 3;
    WriteText(BSE::FormatReal(scratch.GetData(), scratch.GetCapacity(), m_nPrecision, nDecimals, d));
}

void CContentGeneratorEx::WriteDeviceColor(int nFamily, const DOC::CColorValue& value, bool bStroke) {
    static const int kCounts[3] = {1, 3, 4};
    static const char* const kOperators[3][2] = {{" g\n", " G\n"}, {" rg\n", " RG\n"}, {" k\n", " K\n"}};
    // The family is the index into both tables, so the check guards them. The number of components
    // comes from the family, not from the value: family 1 writes three and then rg or RG.
    if (nFamily < 0 || nFamily > 2)
        return;
    if (SReplayItem* pItem = Record(SReplayItem::kDeviceColor)) {
        pItem->m_nFamily = nFamily;
        pItem->m_value = value;
        pItem->m_bStroke = bStroke;
    }
    for (int i = 0; i < kCounts[nFamily]; ++i) {
        if (i > 0)
            Line(" ");
        ColorComponent(value.m_aComponents[i]);
    }
    Line(kOperators[nFamily][bStroke ? 1 : 0]);
}

void CContentGeneratorEx::WriteColorN(const DOC::CColorValue& value, const char* szPattern, bool bStroke) {
    if (SReplayItem* pItem = Record(SReplayItem::kColorN)) {
        pItem->m_value = value;
        pItem->m_bStroke = bStroke;
        pItem->m_bPattern = szPattern != nullptr;
        pItem->m_name = szPattern != nullptr ? szPattern : "";
    }
    // The count is held within the component array. It may be 0 for a pattern with its own
    // colours, which leaves just the name and the operator; an uncoloured pattern has its
    // components ahead of the name.
    const int n = value.m_nCount < 0 ? 0 : (value.m_nCount > DOC::CColorValue::kMaxComponents ? DOC::CColorValue::kMaxComponents : value.m_nCount);
    for (int i = 0; i < n; ++i) {
        ColorComponent(value.m_aComponents[i]);
        Line(" ");
    }
    if (szPattern != nullptr && IsOpen()) {
        WriteName(szPattern);
        Line(" ");
    }
    Line(bStroke ? "SCN\n" : "scn\n");
}

void CContentGeneratorEx::WriteStrokeColorN(const DOC::CColorValue& value, const char* szPattern) {
    WriteColorN(value, szPattern, true);
}

void CContentGeneratorEx::WriteFillColorN(const DOC::CColorValue& value, const char* szPattern) {
    WriteColorN(value, szPattern, false);
}

// The text goes out as it stands and none of its operators are noted, so the written state does
// not know what it changed.
void CContentGeneratorEx::WriteRawLine(const char* szText) {
    if (!IsOpen())
        return;
    WriteText(szText);
    Line("\n");
}

// Gives the matrix in force for whatever is drawn next, including parts not yet written. The
// latest part is the leftmost factor, in the order in which a flush would apply them, and nothing
// waiting is changed.
void CContentGeneratorEx::GetTransformMatrix(double* pMatrix) const {
    double m[6];
    MultiplyMatrix(m_aPendingMatrix, m_aSoftMaskMatrix, m);
    MultiplyMatrix(m, m_requested.m_aCTM, pMatrix);
}

// Both states get the same values, so nothing is written until a setter asks for something else.
// The numbers are ones content hardly asks for: -1 where negatives have no meaning, and odd tiny
// values for spacing, leading and rise, where -1 could be a real request. The matrices are left as
// they are.
void CContentGeneratorEx::InvalidateState(bool bKeepTransparency) {
    for (CGraphicsState* p : {&m_requested, &m_written}) {
        p->m_dCharSpacing = p->m_dWordSpacing = p->m_dNegatedLeading = p->m_dTextRise = 3.141e-10;
        p->m_dHorizontalScaling = 1.0000000003141;
        p->m_nTextRenderingMode = -1;
        p->m_dLineWidth = -1;
        p->m_nLineCap = p->m_nLineJoin = -1;
        p->m_dMiterLimit = -1;
        p->m_nDashCount = -1;
        p->m_dDashPhase = -1;
        p->m_nRenderingIntent = -1;
        p->m_nOverprintMode = -1;
        p->m_dFlatness = p->m_dSmoothness = -1;
        p->m_dFontSize = 1;
        p->m_pFont = nullptr;
        p->m_pStrokeColorSpace = p->m_pFillColorSpace = nullptr;
        p->m_strokeColor = DOC::CColorValue();
        p->m_fillColor = DOC::CColorValue();
        p->m_pStrokePattern = CObjectPtr();
        p->m_pFillPattern = CObjectPtr();
        p->m_bStrokeOverprint = p->m_bFillOverprint = false;
        p->m_bStrokeAdjustment = false;
        p->m_bTextKnockout = true;
        p->m_pBlackGeneration = p->m_pBlackGeneration2 = CObjectPtr();
        p->m_pUndercolorRemoval = p->m_pUndercolorRemoval2 = CObjectPtr();
        p->m_pTransfer = p->m_pTransfer2 = CObjectPtr();
        p->m_pHalftone = CObjectPtr();
        // Alpha runs from 0 to 1, so -1 differs from any real request. A caller that knows the
        // transparency settings still hold can keep them and spare another state dictionary.
        if (!bKeepTransparency) {
            p->m_nBlendMode = -1;
            p->m_pSoftMask = CObjectPtr();
            p->m_bAlphaIsShape = false;
            p->m_dFillAlpha = p->m_dStrokeAlpha = -1;
        }
    }
}

} // namespace PDF
