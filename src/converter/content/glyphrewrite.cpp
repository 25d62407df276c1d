// Glyph rewriting of text-showing operators: every code of a TJ (or Tj) in a font whose codes the
// font preparation renumbered, corrected, or made composite is kept, replaced, dropped or drawn
// as the outline of its glyph, and the position adjustments are recomputed so that every glyph
// that remains stands where the input put it.
#include "converter/content/glyphrewrite.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/error.h"
#include "base/geometry.h"
#include "base/messagecodes.h"
#include "converter/content/contentconverter.h"
#include "converter/converter.h"
#include "converter/fonts/fontref.h"
#include "converter/reporting.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/content/contentgeneratorex.h"
#include "pdf/content/graphicsstate.h"
#include "pdf/objects/lexer.h"
#include "pdf/objects/string.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

// Message of a composite code that the font's encoding rejects.
constexpr uint32_t kInvalidStringMessage = MSG::kRemoveInvalidStringInTextShowing;
// Message of text partly drawn as outlines under a clipping mode.
constexpr uint32_t kDroppedGlyphMessage = MSG::kRemoveGlyphsWithoutTextOrWithout;
constexpr uint32_t kPartialClipMessage = MSG::kDifferentClippingPathDueToPartial;

bool IsInvalidCID(int nCID) {
    return nCID < 0 || nCID == 0xFFFF;
}

void MapPoint(const BSE::CTransformMatrix& m, double x, double y, double& ox, double& oy) {
    ox = x;
    oy = y;
    m.TransformPoint(ox, oy);
}

void AppendOutlineAt(CContentGeneratorEx* pGenerator, const BSE::CTransformMatrix& m, CFontProgram* pProgram,
                     bool& bPathStarted, int nGlyph, int nDepth) {
    if (nDepth > kMaxGlyphOutlineDepth || nGlyph < 0 || nGlyph >= pProgram->GetGlyphCount())
        return;
    const CFontProgram::COutline* pOutline = pProgram->GetOutline(nGlyph, false);
    if (pOutline == nullptr)
        return;
    if (pOutline->m_nKind == 1) {
        const auto* pCompound = static_cast<const CFontProgram::CCompound*>(pOutline);
        // The components are copied: fetching a component may refill the program's cache.
        const std::vector<CFontProgram::CCompound::SComponent> components = pCompound->m_aComponents;
        for (const CFontProgram::CCompound::SComponent& c : components) {
            BSE::CTransformMatrix mc = m;
            mc.Multiply(BSE::CTransformMatrix(c.m[0], c.m[1], c.m[2], c.m[3], c.m[4], c.m[5]));
            AppendOutlineAt(pGenerator, mc, pProgram, bPathStarted, c.glyph, nDepth + 1);
        }
        return;
    }
    if (pOutline->m_nKind != 0)
        return;
    const auto* pPath = static_cast<const CFontProgram::CPath*>(pOutline);
    const size_t n = std::min({static_cast<size_t>(pPath->m_nPoints < 0 ? 0 : pPath->m_nPoints),
                               pPath->m_aPoints.size(), pPath->m_aFlags.size()});
    if (n == 0)
        return;
    bPathStarted = true;
    bool bOpen = false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char type = pPath->m_aFlags[i] & 0x7F;
        double x, y;
        MapPoint(m, pPath->m_aPoints[i].x, pPath->m_aPoints[i].y, x, y);
        if (type == CFontProgram::kMove) {
            pGenerator->MoveTo(x, y);
            bOpen = true;
        } else if (type == CFontProgram::kLine) {
            if (!bOpen) {
                pGenerator->MoveTo(x, y);
                bOpen = true;
                continue;
            }
            pGenerator->LineTo(x, y);
            pGenerator->ClosePath();
        } else if (type == CFontProgram::kCurve && i + 2 < n) {
            double x2, y2, x3, y3;
            MapPoint(m, pPath->m_aPoints[i + 1].x, pPath->m_aPoints[i + 1].y, x2, y2);
            MapPoint(m, pPath->m_aPoints[i + 2].x, pPath->m_aPoints[i + 2].y, x3, y3);
            if (!bOpen) {
                pGenerator->MoveTo(x3, y3);
                bOpen = true;
            } else {
                pGenerator->CurveTo(x, y, x2, y2, x3, y3);
            }
            if ((pPath->m_aFlags[i + 2] & 0x7F) != CFontProgram::kMove)
                pGenerator->ClosePath();
            i += 2;
        } else if (bOpen) {
            pGenerator->ClosePath();
        }
    }
}

// Whether every point of a glyph's outline, mapped by the matrix, lies within the limit.
bool OutlineWithin(const BSE::CTransformMatrix& m, CFontProgram* pProgram, int nGlyph, int nDepth, double dLimit) {
    if (nDepth > kMaxGlyphOutlineDepth || nGlyph < 0 || nGlyph >= pProgram->GetGlyphCount())
        return true;
    const CFontProgram::COutline* pOutline = pProgram->GetOutline(nGlyph, false);
    if (pOutline == nullptr)
        return true;
    if (pOutline->m_nKind == 1) {
        const std::vector<CFontProgram::CCompound::SComponent> components =
            static_cast<const CFontProgram::CCompound*>(pOutline)->m_aComponents;
        for (const CFontProgram::CCompound::SComponent& c : components) {
            BSE::CTransformMatrix mc = m;
            mc.Multiply(BSE::CTransformMatrix(c.m[0], c.m[1], c.m[2], c.m[3], c.m[4], c.m[5]));
            if (!OutlineWithin(mc, pProgram, c.glyph, nDepth + 1, dLimit))
                return false;
        }
        return true;
    }
    if (pOutline->m_nKind != 0)
        return true;
    const auto* pPath = static_cast<const CFontProgram::CPath*>(pOutline);
    const size_t n = std::min(static_cast<size_t>(pPath->m_nPoints < 0 ? 0 : pPath->m_nPoints), pPath->m_aPoints.size());
    for (size_t i = 0; i < n; ++i) {
        double x, y;
        MapPoint(m, pPath->m_aPoints[i].x, pPath->m_aPoints[i].y, x, y);
        if (!(std::fabs(x) <= dLimit) || !(std::fabs(y) <= dLimit))
            return false;
    }
    return true;
}

// The width of a code along the writing direction in thousandths of text space.
double CodeWidth(CFont* pFont, int nCode, bool bVertical) {
    if (pFont == nullptr)
        return 0;
    if (bVertical)
        return pFont->GetVerticalWidth(nCode);
    return pFont->GetWidth(nCode) * pFont->GetGlyphScale() * 1000;
}

// Whether the font's Unicode text of the code stands for a real character.
bool HasRealUnicode(CFont* pFont, int nCode) {
    const IToUnicode* pMap = pFont->GetToUnicode();
    if (pMap == nullptr || nCode < 0 || nCode > 0xFFFF)
        return false;
    unsigned short units[8];
    const int n = pMap->GetUnicode(static_cast<unsigned short>(nCode), units, 8);
    if (n <= 0)
        return false;
    return n > 1 || IsRealUnicode(units[0], nCode);
}

double NumberOf(const CContentParserBase::SOperand& r) {
    return r.m_nType == eTokInteger ? static_cast<double>(r.m_nValue) : r.m_dValue;
}

} // namespace

void AppendGlyphOutline(CContentGeneratorEx* pGenerator, const double aMatrix[6], CFontProgram* pProgram,
                        bool& bPathStarted, int nGlyph) {
    if (pGenerator == nullptr || pProgram == nullptr)
        return;
    const BSE::CTransformMatrix m(aMatrix[0], aMatrix[1], aMatrix[2], aMatrix[3], aMatrix[4], aMatrix[5]);
    AppendOutlineAt(pGenerator, m, pProgram, bPathStarted, nGlyph, 0);
}

void DrawGlyphAsPath(CContentGeneratorEx* pGenerator, const CGraphicsState& text, CFont* pFont, CFontRef* pRef,
                     bool& bPathStarted, int nCode) {
    if (pGenerator == nullptr || pFont == nullptr)
        return;
    CFontProgram* pProgram = pFont->GetFontProgram();
    int nCodes = 0;
    const unsigned short* pMap = nullptr;
    if (pProgram != nullptr) {
        nCodes = pFont->GetCodeCount();
        pMap = pFont->GetGlyphMap();
    } else if (pRef != nullptr && pRef->m_pDescRef != nullptr && pRef->m_pDescRef->m_pProgram != nullptr) {
        pProgram = pRef->m_pDescRef->m_pProgram;
        nCodes = pRef->m_nCodeCount;
        pMap = pRef->m_pGlyphMap;
    }
    if (pProgram == nullptr)
        return;
    int nGlyph = 0;
    if (nCode >= 0 && nCode < nCodes)
        nGlyph = pMap != nullptr ? pMap[nCode] : nCode;
    if (nGlyph >= pProgram->GetGlyphCount())
        nGlyph = 0;
    const CFontProgram::COutline* pOutline = pProgram->GetOutline(nGlyph, false);
    if (pOutline == nullptr)
        return;
    const double* tm = text.m_aTextMatrix;
    BSE::CTransformMatrix m(tm[0], tm[1], tm[2], tm[3], tm[4], tm[5]);
    // In vertical writing the pen stands at the glyph's position vector, not at its origin.
    if (const SVerticalMetrics* pV = text.m_bVertical ? pFont->GetVerticalMetrics(nCode) : nullptr)
        m.Multiply(BSE::CTransformMatrix(1, 0, 0, 1, -pV->m_dVx * 0.001 * text.m_dFontSize,
                                         -pV->m_dVy * 0.001 * text.m_dFontSize));
    m.Multiply(BSE::CTransformMatrix(text.m_dFontSize * text.m_dHorizontalScaling, 0, 0, text.m_dFontSize, 0,
                                     text.m_dTextRise));
    double f[6] = {0.001, 0, 0, 0.001, 0, 0};
    if (!pProgram->GetFontMatrix(f)) {
        f[0] = f[3] = 0.001;
        f[1] = f[2] = f[4] = f[5] = 0;
    }
    m.Multiply(BSE::CTransformMatrix(f[0], f[1], f[2], f[3], f[4], f[5]));
    if (pOutline->m_dXOffset != 0)
        m.Multiply(BSE::CTransformMatrix(1, 0, 0, 1, pOutline->m_dXOffset, 0));
    // A glyph placed beyond the numbers the output takes (far off any page) is not drawn.
    if (!OutlineWithin(m, pProgram, nGlyph, 0, pGenerator->GetNumberLimit()))
        return;
    AppendOutlineAt(pGenerator, m, pProgram, bPathStarted, nGlyph, 0);
}

void PaintGlyphPath(CContentGeneratorEx* pGenerator, bool bPaint) {
    if (!bPaint || pGenerator == nullptr)
        return;
    const int nMode = pGenerator->GetRequestedState().m_nTextRenderingMode;
    // Glyph outlines fill and clip by the non-zero winding rule.
    pGenerator->SetFillEvenOdd(false);
    pGenerator->SetClipEvenOdd(false);
    if (nMode >= 4 && nMode <= 7)
        pGenerator->Clip();
    switch (nMode) {
    case 1:
    case 5:
        pGenerator->Stroke();
        break;
    case 2:
    case 6:
        pGenerator->FillAndStroke();
        break;
    case 3:
    case 7:
        pGenerator->EndPath();
        break;
    default:
        pGenerator->Fill();
        break;
    }
}

void CConverterContentCopier::RewriteGlyphs(SOperand* pElements, int nCount, CFontRef* pRef) {
    CFont* pFont = m_state.m_pFont;
    if (pFont == nullptr || pRef == nullptr)
        return;
    // 1. One entry per byte of the strings; the numbers added to the adjustment at their byte.
    size_t nBytes = 0;
    for (int i = 0; i < nCount; ++i)
        if (pElements[i].m_nType == eTokString)
            nBytes += static_cast<size_t>(pElements[i].m_string.GetLength());
    std::vector<unsigned char> codes;
    codes.reserve(nBytes);
    std::vector<double> adjustments(nBytes + 2, 0.0);
    // Per byte, whether it ends its string: viewers read each string's codes by themselves, so
    // that no code takes a byte of the next string.
    std::vector<bool> stringEnds(nBytes, false);
    for (int i = 0; i < nCount; ++i) {
        const SOperand& r = pElements[i];
        if (r.m_nType == eTokString) {
            const unsigned char* p = r.m_string.GetData();
            codes.insert(codes.end(), p, p + r.m_string.GetLength());
            if (!codes.empty() && r.m_string.GetLength() > 0)
                stringEnds[codes.size() - 1] = true;
        } else {
            const double d = NumberOf(r);
            if (std::isfinite(d))
                adjustments[codes.size()] += d;
        }
    }
    const size_t n = codes.size();
    const bool bComposite = pFont->IsComposite();
    const CEncoding* pEncoding = pFont->GetEncoding();
    const bool bVertical = m_state.m_bVertical;
    const double dSize = m_state.m_dFontSize;
    const double dPerSize = dSize != 0 ? 1000 / dSize : 0;
    const double tc = m_state.m_dCharSpacing, tw = m_state.m_dWordSpacing;
    const double th = bVertical ? 1.0 : m_state.m_dHorizontalScaling;
    const int nTr = m_state.m_nTextRenderingMode;
    const bool bClip = nTr >= 4 && nTr <= 7;
    const int nOutputMode = m_pGenerator->GetRequestedState().m_nTextRenderingMode;
    CFont* pOutputFont = m_pGenerator->GetRequestedState().m_pFont;
    if (pOutputFont == nullptr)
        pOutputFont = pFont;
    const bool bRemap = pRef->m_bRemap != 0;
    const int nCodeCount = pRef->m_nCodeCount;
    const auto& corrections = pRef->GetWidthCorrections();

    double start[6];
    std::memcpy(start, m_state.m_aTextMatrix, sizeof start);
    double p[6];
    std::memcpy(p, start, sizeof p);
    // Moves P along the writing direction by an advance in text space.
    auto advance = [&](double s) {
        s *= th;
        if (bVertical) {
            p[4] += s * p[2];
            p[5] += s * p[3];
        } else {
            p[4] += s * p[0];
            p[5] += s * p[1];
        }
    };
    // The numbers before the first byte move the first glyph too.
    advance(-adjustments[0] * 0.001 * dSize);

    std::vector<unsigned char> out;
    out.reserve(n);
    // The adjustment before each output byte (thousandths, TJ sign).
    std::vector<double> before;
    before.reserve(n);
    double pending = adjustments[0];
    bool bPathStarted = false, bTextKept = false, bTextDropped = false;
    auto reportInvalid = [&]() {
        if (nTr != 3)
            m_pConverter->ReportEvent(2, 1, kInvalidStringMessage, "font", GetFontName(pFont));
    };
    auto emit = [&](unsigned char b, bool bFirst) {
        before.push_back(bFirst ? pending : 0.0);
        out.push_back(b);
    };

    for (size_t j = 0; j < n;) {
        int c = codes[j];
        size_t len = 1;
        bool bSpace = false;
        bool bInvalid = false;
        if (bComposite) {
            int nCID = pEncoding != nullptr ? pEncoding->GetCIDFromCode1(static_cast<unsigned short>(c)) : c;
            if (IsInvalidCID(nCID)) {
                // A code that the encoding rejects, or a last byte that no second one completes,
                // shows no glyph in viewers: it is removed, the glyphs after it keep their places.
                const bool bSecond = j + 1 < n && !stringEnds[j];
                len = bSecond ? 2 : 1;
                const unsigned int nTwo = bSecond ? (static_cast<unsigned int>(c) << 8) | codes[j + 1] : 0;
                nCID = bSecond && pEncoding != nullptr ? pEncoding->GetCIDFromCode2(static_cast<unsigned short>(nTwo))
                                                       : -1;
                if (IsInvalidCID(nCID)) {
                    reportInvalid();
                    nCID = 0xFFFF;
                    bInvalid = true;
                }
            } else {
                bSpace = c == 32;
            }
            c = nCID;
        } else {
            bSpace = c == 32;
        }
        // The numbers after the code (and any inside a two-byte code).
        double a = 0;
        for (size_t k = j + 1; k <= j + len && k < adjustments.size(); ++k)
            a += adjustments[k];
        // Target code: kept, new, dropped (-1) or outline of code -2 - t.
        int t;
        if (bInvalid)
            t = -1;
        else if (c == 0)
            t = bRemap ? pRef->Remap(0) : 0;
        else if (c < nCodeCount)
            t = bRemap ? pRef->Remap(c) : c;
        else if (nTr == 3)
            t = c;
        else
            t = HasRealUnicode(pFont, c) ? c : -2;
        if (t < -1 && bClip)
            t = -2 - t;
        const double wc = CodeWidth(pFont, bInvalid ? 0 : c, bVertical);
        const double extra = tc + (bSpace ? tw : 0);
        bool bDropped = false;
        if (t == c && !bInvalid) {
            for (size_t k = 0; k < len && j + k < n; ++k)
                emit(codes[j + k], k == 0);
            pending = a;
            if (!corrections.empty() && c >= 0 && c < nCodeCount && static_cast<size_t>(c) < corrections.size())
                pending += corrections[static_cast<size_t>(c)];
            bTextKept = true;
        } else if (t >= 0) {
            unsigned char bytes[2];
            int nOut = 0;
            bool bOutSpace = false;
            if (bComposite) {
                if (t <= 0xFF && pEncoding != nullptr &&
                    !IsInvalidCID(pEncoding->GetCIDFromCode1(static_cast<unsigned short>(t)))) {
                    bytes[nOut++] = static_cast<unsigned char>(t);
                    bOutSpace = t == 32;
                } else if (t <= 0xFFFF && pEncoding != nullptr &&
                           !IsInvalidCID(pEncoding->GetCIDFromCode2(static_cast<unsigned short>(t)))) {
                    bytes[nOut++] = static_cast<unsigned char>(t >> 8);
                    bytes[nOut++] = static_cast<unsigned char>(t & 0xFF);
                }
            } else if (t <= 0xFF) {
                bytes[nOut++] = static_cast<unsigned char>(t);
                bOutSpace = t == 32;
            }
            if (nOut > 0) {
                for (int k = 0; k < nOut; ++k)
                    emit(bytes[k], k == 0);
                // The output glyph takes the input's advance; word spacing follows the code.
                pending = a + CodeWidth(pOutputFont, t, bVertical) - wc;
                if (bSpace != bOutSpace)
                    pending += (bSpace ? -tw : tw) * dPerSize;
                bTextKept = true;
            } else {
                bDropped = true;
            }
        } else {
            bDropped = true;
        }
        if (bDropped) {
            bTextDropped = bTextDropped || !bInvalid;
            // Nothing written: the following glyphs keep their places.
            pending += a - wc - extra * dPerSize;
            if (t < -1 && nOutputMode != 3) {
                double saved[6];
                std::memcpy(saved, m_state.m_aTextMatrix, sizeof saved);
                std::memcpy(m_state.m_aTextMatrix, p, sizeof p);
                DrawGlyphAsPath(m_pGenerator.get(), m_state, pFont, pRef, bPathStarted, -2 - t);
                std::memcpy(m_state.m_aTextMatrix, saved, sizeof saved);
            }
        }
        advance((wc - a) * 0.001 * dSize + extra);
        j += len;
    }

    // A glyph dropped or drawn as an outline leaves the text: the page reads differently.
    if (bTextDropped)
        m_pConverter->ReportEvent(2, 0x2000003, kDroppedGlyphMessage, "font", GetFontName(pFont));

    // 3. Paint the outlines; position the text.
    auto setMatrix = [&](const double* m) { m_pGenerator->SetTextMatrix(m[0], m[1], m[2], m[3], m[4], m[5]); };
    if (bPathStarted) {
        PaintGlyphPath(m_pGenerator.get(), true);
        if (!bTextKept) {
            std::memcpy(m_state.m_aTextMatrix, p, sizeof p);
            m_pGenerator->BeginText();
            setMatrix(p);
            return;
        }
        if (nOutputMode >= 4 && nOutputMode <= 7) {
            const BSE::CError text(kPartialClipMessage);
            m_pConverter->AddConversionEvent(0x80, 1, ErrorMessage(&text));
        }
        m_pGenerator->BeginText();
        setMatrix(start);
    } else if (!bTextKept) {
        std::memcpy(m_state.m_aTextMatrix, p, sizeof p);
        setMatrix(p);
        return;
    }

    // 4. The new operands: strings of the output codes, numbers above half a thousandth.
    std::vector<SOperand> operands;
    operands.reserve(2 * out.size() + 2);
    std::vector<unsigned char> run;
    auto addNumber = [&](double d) {
        SOperand number(d);
        // (A rounded integer only where it has one: the constructor leaves 0 beyond.)
        if (std::fabs(d) < 9.2e18)
            number.m_nValue = static_cast<int64_t>(d + 0.5);
        operands.push_back(number);
    };
    auto endRun = [&]() {
        if (run.empty())
            return;
        SOperand s;
        s.m_nType = eTokString;
        s.m_string = CString(run.data(), static_cast<int>(run.size()));
        operands.push_back(s);
        run.clear();
    };
    for (size_t k = 0; k < out.size(); ++k) {
        if (std::fabs(before[k]) > 0.5) {
            endRun();
            addNumber(before[k]);
        }
        run.push_back(out[k]);
    }
    endRun();
    if (std::fabs(pending) > 0.5)
        addNumber(pending);

    // 5. Write; the text ends where the input's did.
    if (operands.size() == 1 && operands[0].m_nType == eTokString) {
        WriteShow(operands.data(), 1);
    } else if (!operands.empty()) {
        WriteTextArray(operands.data(), static_cast<int>(operands.size()));
    }
    std::memcpy(m_state.m_aTextMatrix, p, sizeof p);
    std::memcpy(m_pGenerator->GetRequestedState().m_aTextMatrix, p, sizeof p);
    std::memcpy(m_pGenerator->GetWrittenState().m_aTextMatrix, p, sizeof p);
}

} // namespace PDF
