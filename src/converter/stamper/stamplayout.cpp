// Stamp layout, placement on a page, and the content writer.
#include <cmath>

#include "base/trace.h"
#include "converter/stamper/stamper.h"
#include "converter/stamper/stampvisitors.h"
#include "pdf/objects/dictionary.h"
#include "streams/memorystream.h"

namespace PDF {

// CStampSizeCalculator -----------------------------------------------------------------------

CStampSizeCalculator::CStampSizeCalculator(CStamper* pStamper, CXOStampInstance* pInstance)
    : m_pStamper(pStamper), m_pInstance(pInstance) {}

bool CStampSizeCalculator::Fail(const char* sz) {
    m_message = StampTextFromUtf8(sz);
    return false;
}

// Walks the operators with a matrix stack that mirrors the graphics state and collects the extent
// they reach. On the way it fills in the font sizes, boxes and text rectangles that
// CStampContentGenerator reads, so it has to run first. The extent is rounded outwards to whole
// units: a right edge at 100.2 becomes 101.
bool CStampSizeCalculator::Calculate(BSE::CRect& extent, const StampList<CStampOperator>& operators) {
    m_message.clear();
    m_nTop = 0;
    m_stack[0] = BSE::CTransformMatrix();
    // Zero means that no automatic font size is being tried.
    m_dAutoSize = 0;
    if (!VisitStampOperators(*this, operators))
        return false;
    extent.x1 = std::floor(m_x1);
    extent.y1 = std::floor(m_y1);
    extent.x2 = std::ceil(m_x2);
    extent.y2 = std::ceil(m_y2);
    return true;
}

bool CStampSizeCalculator::VisitTransform(CSOpTransform& op) {
    m_stack[m_nTop].Multiply(op.m_matrix);
    return true;
}

bool CStampSizeCalculator::VisitSave(CSOpSave&) {
    // The check comes before the copy, so the write to m_nTop + 1 stays inside the array.
    if (m_nTop + 1 >= kStackSize)
        return Fail("Graphics state stack overflow.");
    m_stack[m_nTop + 1] = m_stack[m_nTop];
    ++m_nTop;
    return true;
}

bool CStampSizeCalculator::VisitRestore(CSOpRestore&) {
    if (m_nTop == 0)
        return Fail("Graphics state stack underflow.");
    --m_nTop;
    return true;
}

bool CStampSizeCalculator::VisitImage(CSOpImage& op) {
    AddRect(op.m_rect);
    return true;
}

bool CStampSizeCalculator::VisitRectangle(CSOpRectangle& op) {
    // An all-zero rectangle adds just the transformed origin here; the content generator later
    // stretches it over the whole stamp.
    AddRect(op.m_rect);
    return true;
}

// All four corners are needed, because under a rotation any of them can be the outermost.
void CStampSizeCalculator::AddRect(const BSE::CRect& r) {
    AddPoint(r.x1, r.y1);
    AddPoint(r.x1, r.y2);
    AddPoint(r.x2, r.y1);
    AddPoint(r.x2, r.y2);
}

void CStampSizeCalculator::AddPoint(double x, double y) {
    m_stack[m_nTop].TransformPoint(x, y);
    // A NaN or infinite point is dropped, so it cannot spoil the extent.
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    // Only the right and top edges grow. A negative coordinate is traced but does not move the
    // left or bottom edge.
    m_x2 = std::fmax(m_x2, x);
    m_y2 = std::fmax(m_y2, y);
    if (x < 0 || y < 0)
        BSE_TRACE("E", "PDF Stamper", "Negative coordinate in stamp.");
}

bool CStampSizeCalculator::VisitTextSpan(CSOpTextSpan& span) {
    // A requested size of 0 marks an automatic size. Spans with a size of their own keep it while
    // the search varies the others.
    span.m_dFontSize = span.m_dRequestedFontSize != 0 ? span.m_dRequestedFontSize : m_dAutoSize;
    double dWidth = 0;
    if (span.m_pFont != nullptr && !span.m_formattedText.empty()) {
        // The width comes from a content writer working on a throwaway stream and resource
        // dictionary, so measuring leaves nothing in the stamp's own content.
        CObjectPtr pResources(new CDictionaryObject());
        BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream(0, 8192));
        CContentGeneratorEx writer(m_pStamper->GetCreator(), pResources.Get(), pStream.Get());
        writer.BeginText();
        writer.SetFont(span.m_pFont);
        writer.SetFontSize(span.m_dFontSize);
        dWidth = writer.GetTextWidth(U16(span.m_formattedText), static_cast<int>(span.m_formattedText.size()), true);
        writer.EndText();
        writer.Close();
    }
    // The height is 1.2 times the font size, 12 for size 10, even without text or font, so an
    // empty span still keeps its line open. The box holds only a size for now; its position is set
    // when the content is written.
    span.m_box = BSE::CRect(0, 0, std::isfinite(dWidth) ? dWidth : 0, 1.2 * span.m_dFontSize);
    return true;
}

bool CStampSizeCalculator::VisitTextLine(CSOpTextLine& line) {
    line.m_dWidth = 0;
    line.m_dHeight = 0;
    for (auto& pSpan : line.m_spans) {
        if (!VisitTextSpan(*pSpan))
            return false;
        line.m_dWidth += pSpan->m_box.GetWidth();
        line.m_dHeight = std::fmax(line.m_dHeight, pSpan->m_box.GetHeight());
    }
    return true;
}

// Without automatic sizes the text is laid out once. Otherwise up to ten trial layouts search for
// the largest size that fits the stamp, and a last layout applies it.
bool CStampSizeCalculator::VisitText(CSOpText& text) {
    if (m_dAutoSize != 0)
        return Layout(text);
    CAutoFontSizeFinder finder;
    text.Accept(finder);
    if (!finder.m_bFound)
        return Layout(text);
    const double W = m_pInstance->m_dWidth, H = m_pInstance->m_dHeight;
    // With one dimension given the search is limited by that one alone; with neither there is
    // nothing to fit into.
    if (W == 0 && H == 0)
        return Fail("Auto font size cannot be used for stamp without stamp size.");
    // lo is the largest size that fitted, hi the smallest that did not, 0 while unknown. The size
    // doubles until something fails, then the interval is halved. If sizes up to 20 fit, the
    // trials are 12, 24, 18, 21, 19.5, 20.25 and 19.875, and 19.875 is used.
    double lo = 0, hi = 0, s = 12.0;
    for (int nTrial = 0; nTrial < 10; ++nTrial) {
        m_dAutoSize = s;
        // Each trial adds its rectangle to the extent, so the bounds are saved here and put back
        // afterwards; otherwise an oversized trial would enlarge the stamp.
        const double x1 = m_x1, y1 = m_y1, x2 = m_x2, y2 = m_y2;
        if (!Layout(text)) {
            m_dAutoSize = 0;
            m_x1 = x1, m_y1 = y1, m_x2 = x2, m_y2 = y2;
            return false;
        }
        const BSE::CRect& r = text.m_rect;
        const bool bFits = (W == 0 || (r.x1 >= 0 && r.x2 <= W)) && (H == 0 || (r.y1 >= 0 && r.y2 <= H));
        if (bFits) {
            lo = s;
            s = hi == 0 ? 2 * s : (hi + s) / 2;
        } else {
            hi = s;
            s = (lo + s) / 2;
        }
        m_x1 = x1, m_y1 = y1, m_x2 = x2, m_y2 = y2;
        // Stops once the next size would gain less than one percent. While nothing has fitted, lo
        // is 0 and this cannot hold.
        if (std::fabs(s - lo) < s / 100)
            break;
        m_dAutoSize = 0;
    }
    // Nothing fitted: the smallest size tried, which no search starts from again.
    m_dAutoSize = lo > 0 ? lo : s > 0 ? s : 0.01;
    const bool b = Layout(text);
    m_dAutoSize = 0;
    return b;
}

bool CStampSizeCalculator::Layout(CSOpText& text) {
    // Keeps the matrix in force at this text, since the stack moves on.
    text.m_matrix = m_stack[m_nTop];
    double dTotal = 0, dWidth = 0;
    for (auto& pLine : text.m_lines) {
        if (!VisitTextLine(*pLine))
            return false;
        dTotal += pLine->m_dHeight;
        dWidth = std::fmax(dWidth, pLine->m_dWidth);
    }
    const double W = m_pInstance->m_dWidth, H = m_pInstance->m_dHeight;
    const bool bAuto = m_dAutoSize != 0;
    const char* szOutside = "Auto font size cannot be used for text that is positioned outside of stamp size.";
    double x1;
    // -1 means that no position was given: the text is aligned within the stamp's width, or starts
    // at 0 if there is none. A text 80 wide, centred in a stamp of 200, starts at 60.
    if (text.m_x == -1) {
        x1 = text.m_nHAlign == 1 ? (W - dWidth) / 2 : text.m_nHAlign == 2 ? W - dWidth : 0;
        if (W == 0)
            x1 = 0;
    } else {
        const double x = text.m_x;
        // Text centred on or ending at x <= 0 would reach left of the stamp at any size, so the
        // search could never succeed; it is refused at once.
        if (bAuto) {
            const bool bOut = text.m_nHAlign == 0   ? (x < 0 || (W != 0 && x >= W))
                              : text.m_nHAlign == 1 ? (x <= 0 || (W != 0 && x >= W))
                                                    : (x <= 0 || (W != 0 && x > W));
            if (bOut)
                return Fail(szOutside);
        }
        x1 = text.m_nHAlign == 1 ? x - dWidth / 2 : text.m_nHAlign == 2 ? x - dWidth : x;
    }
    double y1;
    // y grows upwards, so top alignment puts the lower edge at H - dTotal. With a given y, the
    // text hangs below it, is centred on it or stands on it.
    if (text.m_y == -1) {
        y1 = text.m_nVAlign == 0 ? H - dTotal : text.m_nVAlign == 1 ? (H - dTotal) / 2 : 0;
        if (H == 0)
            y1 = 0;
    } else {
        const double y = text.m_y;
        if (bAuto && (text.m_nVAlign == 2 ? y < 0 : y <= 0))
            return Fail(szOutside);
        y1 = text.m_nVAlign == 0 ? y - dTotal : text.m_nVAlign == 1 ? y - dTotal / 2 : y;
    }
    text.m_rect.x1 = x1;
    text.m_rect.x2 = x1 + dWidth;
    text.m_rect.y1 = y1;
    text.m_rect.y2 = y1 + dTotal;
    AddRect(text.m_rect);
    return true;
}

// Placement ----------------------------------------------------------------------------------

bool CXOStamp::ComputePlacement(const BSE::CRect& size, const BSE::CRect& pageBox, int nRotation,
                                BSE::CTransformMatrix& out) const {
    // Builds the matrix that carries the stamp's form onto the page. Offsets are meant for the
    // page as displayed: positive ones count from the left or bottom edge, negative ones from the
    // right or top, and the page rotation n is worked in at the end.
    out = BSE::CTransformMatrix();
    const double x1 = pageBox.x1, y1 = pageBox.y1, x2 = pageBox.x2, y2 = pageBox.y2;
    const double PW = x2 - x1, PH = y2 - y1;
    double w = size.GetWidth(), h = size.GetHeight();
    double X = m_relX, Y = m_relY;
    // The remainder of a negative number is negative in C++, so -90 is lifted to 270.
    int n = nRotation % 360;
    if (n < 0)
        n += 360;
    // Chooses the direction from the page's shape: a wide page uses 90 or 270, any other 0 or 180.
    if (m_bAutoOrientation) {
        if (PW > PH) {
            if (n == 0)
                n = 270;
            else if (n == 180)
                n = 90;
        } else {
            if (n == 90)
                n = 0;
            else if (n == 270)
                n = 180;
        }
    }
    // Mode 1 scales with the longer page side, mode 2 only downwards. A longer side of 421 gives
    // 0.5 in both; 1684 gives 2 in mode 1 and leaves 1 in mode 2.
    double f = 1;
    const double dMax = std::fmax(PW, PH);
    if (m_nScale == 1 || (m_nScale == 2 && dMax < 842))
        f = dMax / 842;
    // Written as a negation so that NaN is caught as well as zero.
    if (!(f > 0) || !std::isfinite(f))
        f = 1;
    // Size and offsets scale together, so the distance to the page edge keeps its proportion to
    // the stamp.
    w *= f, h *= f, X *= f, Y *= f;
    // Centres the stamp and turns it along the page diagonal, about the page centre. A page 300
    // wide and 400 high gives about 53 degrees. For 90 and 270 the sides swap, because the
    // displayed page does. Offsets, centring flags and the stamp's own rotation play no part here.
    if (m_bTransverse) {
        double phi = 0;
        if ((n == 0 || n == 180) && PW != 0)
            phi = std::atan(PH / PW);
        else if ((n == 90 || n == 270) && PH != 0)
            phi = std::atan(PW / PH);
        const double cx = x1 + PW / 2, cy = y1 + PH / 2;
        out.Translate(cx, cy);
        out.Rotate(n * M_PI / 180 + phi);
        out.Translate(-cx, -cy);
        out.Translate(x1 + (PW - w) / 2, y1 + (PH - h) / 2);
    } else {
        // The stamp turns clockwise by g about its origin, which moves its box to another side of
        // that point. Each branch shifts X and Y so that the box's near edge, not the origin,
        // keeps the requested distance, and makes w and h the signed extents seen from the origin.
        // The shifts never change the sign of X or Y, which the switch below still needs to pick
        // the edge.
        const int g = m_nRotate;
        if (g >= 46 && g <= 135) {
            if (X < 0)
                X -= h;
            if (Y >= 0)
                Y += w;
            const double t = w;
            w = h, h = -t;
        } else if (g >= 136 && g <= 225) {
            if (X >= 0)
                X += w;
            if (Y >= 0)
                Y += h;
            w = -w, h = -h;
        } else if (g >= 226 && g <= 315) {
            if (X >= 0)
                X += h;
            if (Y < 0)
                Y -= w;
            const double t = w;
            w = -h, h = t;
        } else {
            if (X < 0)
                X -= w;
            if (Y < 0)
                Y -= h;
        }
        double ox = 0, oy = 0;
        // Finds the origin in unrotated page coordinates. On a page from 0 to 600 with n = 0, X =
        // -20 and w = 100, X has become -120 and ox is 480, so the right edge ends at 580. At 90
        // the displayed bottom is the page's right edge, hence x2 - Y.
        switch (n) {
        case 0:
            ox = m_bCenter ? x1 + (PW - w) / 2 : X < 0 ? x2 + X : x1 + X;
            oy = m_bMiddle ? y1 + (PH - h) / 2 : Y < 0 ? y2 + Y : y1 + Y;
            break;
        case 90:
            ox = m_bMiddle ? x2 - (PW - h) / 2 : Y < 0 ? x1 - Y : x2 - Y;
            oy = m_bCenter ? y1 + (PH - w) / 2 : X < 0 ? y2 + X : y1 + X;
            break;
        case 180:
            ox = m_bCenter ? x2 - (PW - w) / 2 : X < 0 ? x1 - X : x2 - X;
            oy = m_bMiddle ? y2 - (PH - h) / 2 : Y < 0 ? y1 - Y : y2 - Y;
            break;
        case 270:
            ox = m_bMiddle ? x1 + (PW - h) / 2 : Y < 0 ? x2 + Y : x1 + Y;
            oy = m_bCenter ? y2 - (PH - w) / 2 : X < 0 ? y1 - X : y2 - X;
            break;
        default:
            break;
        }
        out.Translate(ox, oy);
        out.RotateDegrees(n);
        out.RotateDegrees(-g);
    }
    // Scales the form itself; the lengths used for the position were scaled above.
    out.Scale(f, f);
    return true;
}

// CStampContentGenerator ---------------------------------------------------------------------

CStampContentGenerator::CStampContentGenerator(CStamper* pStamper, CXOStampInstance* pInstance)
    : m_pStamper(pStamper), m_pInstance(pInstance) {}

// Writes the operators of the instance's stamp as content. The writer lives only in this call, so
// m_pWriter is cleared before returning, and it is closed even when a visitor fails.
bool CStampContentGenerator::Generate(CObject* pResources, IByteStream* pStream) {
    CContentGeneratorEx writer(m_pStamper->GetCreator(), pResources, pStream);
    writer.m_nPrecision = 5;
    m_pWriter = &writer;
    const bool b = VisitStampOperators(*this, m_pInstance->m_pStamp->m_operators);
    writer.Close();
    m_pWriter = nullptr;
    return b;
}

// Maps the point through the writer's current matrix and compares it with the stamp's size. The
// result only decides whether a trace is written; the object is drawn either way.
bool CStampContentGenerator::IsInside(double x, double y) {
    double m[6];
    m_pWriter->GetTransformMatrix(m);
    const double tx = m[0] * x + m[2] * y + m[4], ty = m[1] * x + m[3] * y + m[5];
    return tx >= 0 && ty >= 0 && tx <= m_pInstance->m_dWidth && ty <= m_pInstance->m_dHeight;
}

bool CStampContentGenerator::VisitTransform(CSOpTransform& op) {
    const BSE::CTransformMatrix& m = op.m_matrix;
    m_pWriter->ConcatMatrix(m.a, m.b, m.c, m.d, m.e, m.f);
    return true;
}

bool CStampContentGenerator::VisitSave(CSOpSave&) {
    m_pWriter->SaveGraphicsState();
    return true;
}

bool CStampContentGenerator::VisitRestore(CSOpRestore&) {
    m_pWriter->RestoreGraphicsState();
    return true;
}

bool CStampContentGenerator::VisitRectangle(CSOpRectangle& op) {
    BSE::CRect r = op.m_rect;
    // An all-zero rectangle stands for the whole stamp. The stamp's box is mapped back through the
    // current matrix, so that a preceding transformation does not shift or scale the background.
    if (r.x1 == 0 && r.y1 == 0 && r.x2 == 0 && r.y2 == 0) {
        r = BSE::CRect(0, 0, m_pInstance->m_dWidth, m_pInstance->m_dHeight);
        double m[6];
        m_pWriter->GetTransformMatrix(m);
        BSE::CTransformMatrix inverse(m[0], m[1], m[2], m[3], m[4], m[5]);
        if (inverse.Invert())
            inverse.TransformRect(r);
    }
    if (!IsInside((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2))
        BSE_TRACE("E", "PDF Stamper", "Rectangle is outside of stamp's bounding box and will therefore not be visible.");
    const bool bAlpha = op.m_dAlpha < 1.0;
    bool bSaved = false;
    if (op.m_bFill) {
        m_pWriter->SetFillColorSpace(m_pStamper->GetColorSpace(1));
        m_pWriter->SetFillColor(op.m_color);
        // Alpha stays in the graphics state, so it is set inside a save that is undone after
        // painting; later operators would otherwise become transparent too. Fill and stroke share
        // one save.
        if (bAlpha) {
            m_pWriter->SaveGraphicsState();
            bSaved = true;
            m_pWriter->SetFillAlpha(op.m_dAlpha);
        }
    }
    if (op.m_bStroke) {
        m_pWriter->SetStrokeColorSpace(m_pStamper->GetColorSpace(1));
        m_pWriter->SetStrokeColor(op.m_color);
        m_pWriter->SetLineWidth(op.m_dLineWidth);
        if (bAlpha) {
            if (!bSaved)
                m_pWriter->SaveGraphicsState();
            bSaved = true;
            m_pWriter->SetStrokeAlpha(op.m_dAlpha);
        }
    }
    if (bAlpha)
        m_pInstance->m_bTransparency = true;
    m_pWriter->Rectangle(r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
    if (op.m_bFill && op.m_bStroke)
        m_pWriter->FillAndStroke();
    else if (op.m_bStroke)
        m_pWriter->Stroke();
    else
        m_pWriter->Fill();
    if (bSaved)
        m_pWriter->RestoreGraphicsState();
    return true;
}

bool CStampContentGenerator::VisitImage(CSOpImage& op) {
    if (op.m_pImage.IsNull()) {
        m_message = u"Unable to create image.";
        return false;
    }
    // A soft mask makes the image transparent, which is noted on the instance just as for a
    // rectangle with alpha.
    if (!op.m_pImage["SMask"].IsNull())
        m_pInstance->m_bTransparency = true;
    m_pWriter->SaveGraphicsState();
    const BSE::CRect& r = op.m_rect;
    // Has to come before the matrix below is applied, because the rectangle is given in the
    // coordinates outside it.
    if (!IsInside((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2))
        BSE_TRACE("E", "PDF Stamper", "Image is outside of stamp's bounding box and will therefore not be visible.");
    // An image XObject fills the unit square, so the matrix stretches that to the rectangle: (10,
    // 20) to (110, 70) gives 100 0 0 50 10 20.
    m_pWriter->ConcatMatrix(r.x2 - r.x1, 0, 0, r.y2 - r.y1, r.x1, r.y1);
    m_pWriter->PaintXObject(op.m_pImage.Get());
    m_pWriter->RestoreGraphicsState();
    return true;
}

// Writes the lines from the top of the rectangle found by Layout, using the widths, heights and
// font sizes measured there. Underlines follow in a second pass.
bool CStampContentGenerator::VisitText(CSOpText& text) {
    m_pWriter->BeginText();
    double top = text.m_rect.y2;
    CColorSpace* pRGB = m_pStamper->GetColorSpace(1);
    for (auto& pLine : text.m_lines) {
        const double h = pLine->m_dHeight, w = pLine->m_dWidth;
        // A quarter of the line height lies below the baseline. Size 10 gives a line of 12: the
        // baseline is 9 below the top and the next line starts 3 further down.
        const double baseline = top - 0.75 * h;
        double x = text.m_nHAlign == 1   ? text.m_rect.x1 + (text.m_rect.x2 - text.m_rect.x1 - w) / 2
                   : text.m_nHAlign == 2 ? text.m_rect.x2 - w
                                         : text.m_rect.x1;
        // Set once per line. Showing a span moves the text position on by itself; x is carried
        // along only for the boxes.
        m_pWriter->SetTextPosition(x, baseline);
        for (auto& pSpan : pLine->m_spans) {
            CSOpTextSpan& span = *pSpan;
            const double sw = span.m_box.GetWidth(), sh = span.m_box.GetHeight();
            if (span.m_pFont != nullptr && !span.m_formattedText.empty()) {
                m_pWriter->SetFont(span.m_pFont);
                m_pWriter->SetFontSize(span.m_dFontSize);
                m_pWriter->SetTextRenderingMode(span.m_nMode);
                if (span.m_nMode == 0 || span.m_nMode == 2) {
                    m_pWriter->SetFillColorSpace(pRGB);
                    m_pWriter->SetFillColor(span.m_color);
                }
                if (span.m_nMode == 1 || span.m_nMode == 2) {
                    m_pWriter->SetStrokeColorSpace(pRGB);
                    m_pWriter->SetStrokeColor(span.m_color);
                    m_pWriter->SetLineWidth(span.m_dLineWidth);
                }
                m_pWriter->ShowText(U16(span.m_formattedText), nullptr, static_cast<int>(span.m_formattedText.size()), true);
            }
            // Turns the measured size into a position on the stamp, with the width unchanged.
            // Spans of different sizes share the baseline, each with a quarter of its own height
            // below it.
            span.m_box = BSE::CRect(x, baseline - 0.25 * sh, x + sw, baseline - 0.25 * sh + sh);
            x += sw;
        }
        top = baseline - 0.25 * h;
    }
    m_pWriter->EndText();
    // PDF does not allow path operators inside a text object, so underlines wait until EndText and
    // use the boxes stored above.
    for (auto& pLine : text.m_lines) {
        for (auto& pSpan : pLine->m_spans) {
            const CSOpTextSpan& span = *pSpan;
            if ((span.m_nDecoration & 1) == 0 || span.m_box.GetWidth() <= 0)
                continue;
            m_pWriter->SetStrokeColorSpace(pRGB);
            m_pWriter->SetStrokeColor(span.m_color);
            m_pWriter->SetLineWidth(span.m_box.GetHeight() / 20);
            // Halfway between the box's bottom and the baseline: for size 10 the line runs 1.5
            // below the baseline and is 0.6 thick.
            const double y = span.m_box.y1 + 0.125 * (span.m_box.y2 - span.m_box.y1);
            m_pWriter->MoveTo(span.m_box.x1, y);
            m_pWriter->LineTo(span.m_box.x2, y);
            m_pWriter->Stroke();
        }
    }
    return true;
}

// CContentTextGenerator ----------------------------------------------------------------------

bool CContentTextGenerator::VisitTextLine(CSOpTextLine& line) {
    // A carriage return separates lines, also across text operators. Nothing is added while the
    // text is still empty, so leading empty lines leave no trace.
    if (!m_text.empty())
        m_text += u'\r';
    return CStampOperatorVisitor::VisitTextLine(line);
}

bool CContentTextGenerator::VisitTextSpan(CSOpTextSpan& span) {
    m_text += span.m_formattedText;
    return true;
}

bool CContentTextGenerator::VisitImage(CSOpImage&) {
    if (!m_text.empty())
        m_text += u'\r';
    // An image has no text of its own, so this fixed phrase stands in for it, separated like a
    // line.
    m_text += u"image stamp";
    return true;
}

} // namespace PDF
