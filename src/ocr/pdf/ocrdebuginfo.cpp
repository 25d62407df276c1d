/*
 * Draws the layout of an OCR result as coloured marks over the image. Generate stores the target
 * and the image size, scales user space to pixels and lets the result call the Visit methods,
 * which draw through DrawBox and SetPaint. The colours act as switches: an unset one turns its
 * drawing off. The stored size serves to flip y, since image rows count downwards and user space
 * upwards.
 */
#include "ocr/pdf/ocrdebuginfo.h"

#include "colour/colorspace.h"
#include "ocr/ocrresult.h"
#include "pdf/content/contentgeneratorex.h"
#include "pdf/document/document.h"

namespace PDF {

namespace {

// Multiply lets the image show through the marks, filled boxes included.
constexpr int kBlendMultiply = 1; // g_aBlendModes

} // namespace

// Leaving the colours unset is what disables the drawing; Generate itself does not look at the
// flag.
COcrDebugInfoGenerator::COcrDebugInfoGenerator(bool bEnable) {
    if (!bEnable)
        return;
    m_cParagraph.SetRGB(0x009900);
    m_cTextFragment.SetRGB(0x00FF00);
    m_cPicture.SetRGB(0x0000FF);
    m_cBarcode.SetRGB(0xFF0000);
    m_cCharacters.SetRGB(0xFF00FF);
    m_cSuspicious.SetRGB(0x00FFFF);
}

void COcrDebugInfoGenerator::Generate(CContentGeneratorEx* pGenerator, TIFF::COCRResult& result, int nWidth,
                                      int nHeight) {
    // Returns before anything is written, so the divisions by the size below are defined and saved
    // states stay balanced.
    if (pGenerator == nullptr || nWidth <= 0 || nHeight <= 0)
        return;
    m_pGenerator = pGenerator;
    m_iWidth = nWidth;
    m_iHeight = nHeight;
    pGenerator->SaveGraphicsState();
    // From here one unit is one pixel. With an image of 1000 x 2000, pixel column 500 lands at 0.5
    // of the unit square.
    pGenerator->ConcatMatrix(1.0 / nWidth, 0, 0, 1.0 / nHeight, 0, 0);
    result.Accept(*this);
    // Takes back the scaling as well as the colours, line width and blend mode set during the
    // walk.
    pGenerator->RestoreGraphicsState();
}

void COcrDebugInfoGenerator::SetPaint(const DOC::CColorValue& color, bool bStroke) {
    CContentGeneratorEx& gen = *m_pGenerator;
    gen.GetRequestedState().m_nBlendMode = kBlendMultiply;
    CDocument* pDocument = gen.GetRequestedState().GetDocument();
    CColorSpace* pRGB = pDocument != nullptr ? pDocument->GetStandardColorSpace(1) : nullptr;
    if (bStroke) {
        // In PDF, width 0 means the thinnest line the device can draw, so the outlines stay thin
        // at any image scale.
        gen.SetLineWidth(0);
        // The colour space comes before the colour, because selecting a space resets the colour to
        // its initial value.
        gen.SetStrokeColorSpace(pRGB);
        gen.SetStrokeColor(color);
    } else {
        gen.SetFillColorSpace(pRGB);
        gen.SetFillColor(color);
    }
}

void COcrDebugInfoGenerator::DrawBox(const TIFF::COcrBlock& b, const DOC::CColorValue& color) {
    if (!color.IsSet() || m_pGenerator == nullptr)
        return;
    SetPaint(color, true);
    const double H = m_iHeight;
    // The rectangle starts at its lower left corner. With height 2000, top 200 and bottom 400 it
    // starts at y 1600 and is 200 high. The differences are taken in double, not in integers.
    m_pGenerator->Rectangle(b.m_iLeft, H - b.m_iBottom, static_cast<double>(b.m_iRight) - b.m_iLeft,
                            static_cast<double>(b.m_iBottom) - b.m_iTop);
    m_pGenerator->Stroke();
}

void COcrDebugInfoGenerator::VisitPicture(TIFF::COcrPicture& e) {
    // Drawn before the base class goes on with the walk, so marks of nested elements come on top.
    DrawBox(e, m_cPicture);
    TIFF::COcrTraverser::VisitPicture(e);
}

void COcrDebugInfoGenerator::VisitBarcode(TIFF::COcrBarcode& e) { DrawBox(e, m_cBarcode); }

void COcrDebugInfoGenerator::VisitParagraph(TIFF::COcrParagraph& e) {
    DrawBox(e, m_cParagraph);
    TIFF::COcrTraverser::VisitParagraph(e);
}

void COcrDebugInfoGenerator::VisitTextFragment(TIFF::COcrTextFragment& e) {
    DrawBox(e, m_cTextFragment);
    if (m_pGenerator == nullptr || e.m_nLength <= 0)
        return;
    CContentGeneratorEx& gen = *m_pGenerator;
    const double H = m_iHeight, W = m_iWidth;
    const double left = e.m_iLeft, right = e.m_iRight, top = e.m_iTop, bottom = e.m_iBottom, b = e.m_iBaseline;
    const int nRotation = e.m_iRotation;
    // L and R are offsets of a character along the run, and b is the baseline. At 0 and 180
    // degrees b is a row; at 90 and 270 it is a column, counted from the right edge at 270. Other
    // angles get no character marks. Unrotated, with left 100, L 5, R 17, baseline 300 and height
    // 2000, the baseline piece runs from (105, 1700) to (117, 1700).
    if (m_cCharacters.IsSet() && e.m_pCharLeft != nullptr && e.m_pCharRight != nullptr &&
        (nRotation == 0 || nRotation == 90 || nRotation == 180 || nRotation == 270)) {
        SetPaint(m_cCharacters, true);
        for (int i = 0; i < e.m_nLength; ++i) {
            const double L = e.m_pCharLeft[i], R = e.m_pCharRight[i];
            switch (nRotation) {
            case 0:
                gen.MoveTo(left + L, H - b + 10);
                gen.LineTo(left + L, H - b);
                gen.LineTo(left + R, H - b);
                gen.MoveTo(left + R, H - b + 10);
                break;
            case 90:
                gen.MoveTo(b - 10, H - top + L);
                gen.LineTo(b, H - top + L);
                gen.LineTo(b, H - top + R);
                gen.LineTo(b - 10, H - top + R);
                break;
            case 180:
                gen.MoveTo(right - L, b - 10);
                gen.LineTo(right - L, b);
                gen.LineTo(right - R, b);
                gen.MoveTo(right - R, b - 10);
                break;
            default:
                gen.MoveTo(W - b + 10, H - top - L);
                gen.LineTo(W - b, H - top - L);
                gen.LineTo(W - b, H - top - R);
                gen.MoveTo(W - b + 10, H - top - R);
                break;
            }
        }
        // One stroke paints the marks of the whole run, as they share colour and width.
        gen.Stroke();
    }
    if (m_cSuspicious.IsSet() && e.m_pCharFlags != nullptr && e.m_pCharLeft != nullptr && e.m_pCharRight != nullptr) {
        bool bAny = false;
        for (int i = 0; i < e.m_nLength; ++i) {
            if ((e.m_pCharFlags[i] & 0x1) == 0)
                continue;
            // The fill paint is set at the first flagged character, so runs without one write
            // nothing here.
            if (!bAny)
                SetPaint(m_cSuspicious, false);
            bAny = true;
            const double L = e.m_pCharLeft[i], R = e.m_pCharRight[i];
            switch (nRotation) {
            case 90: gen.Rectangle(left, H - bottom + L, right - left, R - L); break;
            case 180: gen.Rectangle(right - R, H - bottom, R - L, bottom - top); break;
            case 270: gen.Rectangle(left, H - top - R, right - left, R - L); break;
            // Unlike the character marks above, a rotation outside the three cases is drawn as
            // unrotated.
            default: gen.Rectangle(left + L, H - bottom, R - L, bottom - top); break;
            }
        }
        if (bAny)
            gen.Fill();
    }
}

} // namespace PDF
