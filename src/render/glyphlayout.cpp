/*
 * Turns the operands of a text-showing call into glyph indices and pen positions. SetUpTextRun
 * fills a run, then LayoutTextRun walks its operands, handing strings to the composite or simple
 * routine and numbers to ApplyTextAdjustment. These steps share the pen m_tx, m_ty in the run, so
 * operands must be handled in order: each starts where the last one ended. The string routines
 * append to parallel arrays in the run, which stay filled until ReleaseTextRunBuffers or the next
 * SetUpTextRun.
 */
#include "render/glyphlayout.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <limits>

#include "pdf/objects/object.h"
#include "render/imagerenderer.h"
#include "text/encodings/canonical.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

// Both ends of each range count. A hit only sets the flag recorded with the glyph; the glyph
// choice and the advance stay the same.
bool InJapan1Ranges(int cid) {
    return (cid >= 7887 && cid <= 7916) || (cid >= 8720 && cid <= 9353) || (cid >= 12870 && cid <= 13319) ||
           (cid >= 16469 && cid <= 16778) || (cid >= 20961 && cid <= 21070);
}

// A one-byte code's value of the code map, or -1 when the byte starts a two-byte code.
int OneByteCID(const CEncoding* pCodeMap, unsigned char b) {
    // Without a code map each byte is its own CID, so the two-byte path is never entered.
    if (pCodeMap == nullptr)
        return b;
    const int v = pCodeMap->GetCIDFromCode1(b);
    return v < 0 || v == 0xFFFF ? -1 : v;
}

// The glyph of a code used as glyph index: 0 beyond the face's glyphs.
unsigned BoundedGlyph(FT_Face face, unsigned glyph) {
    // A null face gives no count to check against, so the index passes through unchanged.
    if (face != nullptr && glyph >= static_cast<unsigned>(face->num_glyphs))
        return 0;
    return glyph;
}

// Entry i of all five arrays describes the same glyph, so they must grow together; a push left out
// here would shift every later entry.
void Record(STextRun& run, int& nGlyphs, unsigned glyph, uint32_t code, int cid, double x, double y,
            unsigned char flag) {
    run.m_glyphIndices.push_back(static_cast<uint16_t>(glyph));
    run.m_glyphPositions.emplace_back(x, y);
    run.m_glyphFlags.push_back(flag);
    run.m_glyphCodes.push_back(code);
    run.m_glyphCIDs.push_back(cid);
    ++nGlyphs;
}

} // namespace

bool IsVerticalFont(CFont* pFont) {
    if (pFont == nullptr || !pFont->IsComposite())
        return false;
    // An embedded CMap's dictionary entry WMode holds over the program's own.
    if (CObject* pDictionary = pFont->GetDictionary()) {
        PDF::CObjectPtr pCMap = (*pDictionary)["Encoding"];
        if (!pCMap.IsNull() && pCMap->IsStream()) {
            PDF::CObjectPtr pMode = (*pCMap)["WMode"];
            // Any integer settles the matter: a 0 here makes the font horizontal even if the
            // encoding reports 1. A missing or non-integer entry falls through to the encoding.
            if (!pMode.IsNull() && pMode->IsInteger())
                return pMode->GetIntegerValue() == 1;
        }
    }
    const CEncoding* pEncoding = pFont->GetEncoding();
    return pEncoding != nullptr && pEncoding->GetWMode() == 1;
}

bool IsVerticalRun(const STextRun& run) {
    return IsVerticalFont(run.m_pFont != nullptr ? run.m_pFont->m_pFont : nullptr);
}

// Must split the bytes as LayoutCompositeString does, since the result sizes the run's arrays. If
// 0x81 starts a two-byte code and 0x20 does not, the bytes 20 81 40 give 2: the lead byte skips
// its successor, and n rises once per code.
int CountRunCodes(const PDF::CContentParserBase::SOperand* pOperands, int nCount, bool bComposite,
                  const CEncoding* pCodeMap) {
    int n = 0;
    for (int r = 0; pOperands != nullptr && r < nCount; ++r) {
        if (pOperands[r].m_nType != eTokString)
            continue;
        const int nLength = pOperands[r].m_string.GetLength();
        if (!bComposite) {
            n += nLength;
            continue;
        }
        const unsigned char* p = pOperands[r].m_string.GetData();
        for (int i = 0; i < nLength; ++i, ++n)
            if (OneByteCID(pCodeMap, p[i]) < 0)
                ++i;
    }
    return n;
}

void LayoutCompositeString(STextRun& run, int& nGlyphs, bool bJapan1, int nFlags,
                           const PDF::CString& string) {
    (void)nFlags;
    CImageRendererFont* pR = run.m_pFont;
    if (pR == nullptr || pR->m_pFont == nullptr)
        return;
    CFont* pFont = pR->m_pFont;
    const CEncoding* pCodeMap = pFont->GetEncoding();
    const bool bVertical = IsVerticalFont(pFont);
    const IToUnicode* pUnicode = pFont->GetToUnicode();
    FT_Face face = pR->m_pFace;
    const double size = run.m_text.m_dFontSize, cs = run.m_text.m_dCharSpacing,
                 ws = run.m_text.m_dWordSpacing;
    const double hs = run.m_text.m_dHorizontalScaling;
    const unsigned char* p = string.GetData();
    const int n = string.GetLength();
    for (int i = 0; i < n; ++i) {
        int cid = OneByteCID(pCodeMap, p[i]);
        uint32_t code = p[i];
        const bool bOneByte = cid >= 0;
        if (!bOneByte) {
            // A lead byte at the end of the string gets a low byte of 0, so a final 0x81 becomes
            // code 0x8100 without reading past the data.
            code =
                i + 1 < n ? (static_cast<uint32_t>(p[i]) << 8) | p[i + 1] : static_cast<uint32_t>(p[i]) << 8;
            ++i;
            cid = pCodeMap != nullptr ? pCodeMap->GetCIDFromCode2(static_cast<unsigned short>(code)) : 0;
            // An unmapped two-byte code is laid out as CID 0, so it still advances the pen by that
            // CID's width.
            if (cid < 0 || cid == 0xFFFF)
                cid = 0;
        }
        unsigned glyph = 0;
        unsigned char flag = 0;
        if (pR->m_pGlyphMap != nullptr) {
            // Every CID, one-byte codes too, is checked against the map's count.
            if (static_cast<uint32_t>(cid) < pR->m_nCodeCount)
                glyph = pR->m_pGlyphMap[cid];
            else if (!bOneByte && pR->m_nCodeCount > 0)
                glyph = pR->m_pGlyphMap[0];
        } else if (pR->m_bSubstituted) {
            // A substituted face does not share the font's CIDs, so the glyph is found through
            // Unicode, starting from the character code and not the CID. With no Unicode value the
            // glyph stays 0.
            const unsigned u =
                pUnicode != nullptr ? pUnicode->GetUnicodeChar(static_cast<unsigned short>(code)) : 0;
            if (run.m_bKeepGlyphs && bJapan1 && InJapan1Ranges(cid))
                flag = 1;
            glyph = face != nullptr && u != 0 ? FT_Get_Char_Index(face, u) : 0;
            if (glyph == 0 && face != nullptr && u != 0) {
                const unsigned v = GetCanonicalEquivalent(u);
                if (v != 0 && v != u)
                    glyph = FT_Get_Char_Index(face, v);
            }
        } else {
            glyph = BoundedGlyph(face, static_cast<unsigned>(cid));
        }
        // 0xFFFF counts as no glyph; it must become 0 before the test below, or it would be
        // recorded as a real index.
        if (glyph == 0xFFFF)
            glyph = 0;
        // Glyph 0 is recorded only for embedded fonts. In other fonts the code leaves a gap,
        // because the advance below happens either way.
        if (run.m_bKeepGlyphs && (glyph != 0 || pR->m_bEmbedded)) {
            double x = run.m_tx, y = run.m_ty;
            if (bVertical) {
                // Moves the recorded origin only, not the pen. At size 10, a vector of (500, 880)
                // places the glyph 5 left of and 8.8 below the pen.
                if (const SVerticalMetrics* pV = pFont->GetVerticalMetrics(cid)) {
                    x -= pV->m_dVx * 0.001 * size;
                    y -= pV->m_dVy * 0.001 * size;
                }
            }
            Record(run, nGlyphs, glyph, code, cid, x, y, flag);
        }
        // A two-byte code 0x0020 also has the value 32 but gets no word spacing, hence the test on
        // the code's length.
        const double extra = cs + (bOneByte && code == 32 ? ws : 0);
        // Horizontal scaling applies to horizontal writing only, and there it covers the spacing
        // too: width 500, size 12, character spacing 0.5 and scaling 0.8 advance by (6 + 0.5) ×
        // 0.8 = 5.2.
        if (bVertical)
            run.m_ty += pFont->GetVerticalWidth(cid) * 0.001 * size + extra;
        else
            run.m_tx += (pFont->GetWidth(cid) * 0.001 * size + extra) * hs;
    }
}

// One byte is one code here. The glyph comes from the first source that applies: the code itself
// for Type 3, then the glyph map, then the face's character map; with none of them it is 0.
void LayoutSimpleString(STextRun& run, int& nGlyphs, const PDF::CString& string) {
    CImageRendererFont* pR = run.m_pFont;
    if (pR == nullptr || pR->m_pFont == nullptr)
        return;
    CFont* pFont = pR->m_pFont;
    const double* pWidths = pFont->GetWidths();
    const double s = pFont->GetGlyphScale();
    const CEncoding* pEncoding = pFont->GetEncoding();
    FT_Face face = pR->m_pFace;
    const double size = run.m_text.m_dFontSize, cs = run.m_text.m_dCharSpacing,
                 ws = run.m_text.m_dWordSpacing;
    const double hs = run.m_text.m_dHorizontalScaling;
    const unsigned char* p = string.GetData();
    const int n = string.GetLength();
    for (int i = 0; i < n; ++i) {
        const unsigned c = p[i];
        unsigned glyph = 0;
        if (pR->m_bType3) {
            glyph = c;
        } else if (pR->m_pGlyphMap != nullptr) {
            glyph = c < pR->m_nCodeCount ? pR->m_pGlyphMap[c] : 0;
        } else if (face != nullptr) {
            unsigned long u = c;
            // A substituted face is looked up by the Unicode value of the encoding; otherwise the
            // raw byte goes to the character map selected in the face.
            if (pR->m_bSubstituted)
                u = pEncoding != nullptr ? pEncoding->GetUnicodeChar(static_cast<unsigned short>(c)) : 0;
            glyph = FT_Get_Char_Index(face, u);
        }
        if (glyph == 0xFFFF)
            glyph = 0;
        // For Type 3 the index is the code, so 0 is a valid entry and must be kept.
        if (run.m_bKeepGlyphs && (glyph != 0 || pR->m_bEmbedded || pR->m_bType3))
            Record(run, nGlyphs, glyph, c, static_cast<int>(c), run.m_tx, run.m_ty, 0);
        // Indexed by the raw byte, so the table must cover all 256 values. Without a table only
        // the spacing moves the pen.
        const double w = pWidths != nullptr ? pWidths[c] : 0;
        // Widths are scaled by the font's own glyph scale, not by the fixed 0.001 of composite
        // fonts.
        run.m_tx += (s * w * size + cs + (c == 32 ? ws : 0)) * hs;
    }
}

void ApplyTextAdjustment(STextRun& run, bool bVertical, bool bMoveTextMatrix, double dNumber) {
    // One infinite or NaN number would spoil the pen position for every glyph after it, so it is
    // dropped.
    if (!std::isfinite(dNumber))
        return;
    // A negative number moves forward: −250 at size 12 and scaling 1 gives 0.25 × 12 = 3.
    const double t = -dNumber * 0.001;
    const double size = run.m_text.m_dFontSize;
    if (bVertical) {
        run.m_ty += t * size;
        return;
    }
    const double d = t * size * run.m_text.m_dHorizontalScaling;
    run.m_tx += d;
    if (bMoveTextMatrix) {
        // The shift runs along the text x axis, so it is carried through the matrix's first row
        // (a, b) into e and f. Only the array copy changes, not m_textMatrix.
        run.m_aMatrix[4] += d * run.m_aMatrix[0];
        run.m_aMatrix[5] += d * run.m_aMatrix[1];
    }
}

int32_t ToFixed16(double d) {
    if (std::isnan(d))
        return 0;
    // Truncation is toward zero: 1.5 gives 98304, and −0.00001 gives 0. The limits are tested
    // before the cast because converting an out-of-range double to int32_t is undefined;
    // infinities end up at the limits too.
    const double v = std::trunc(d * 65536.0);
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

void ReleaseTextRunBuffers(STextRun& run) {
    // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<unsigned char>().swap(run.m_glyphFlags);
    std::vector<std::pair<double, double>>().swap(run.m_glyphPositions);
    std::vector<uint16_t>().swap(run.m_glyphIndices);
    std::vector<uint32_t>().swap(run.m_glyphCodes);
    std::vector<int32_t>().swap(run.m_glyphCIDs);
    run.m_pFont = nullptr;
}

// Neither the pen nor the arrays are reset here, so a second call on the same run would append its
// glyphs again from the end position. SetUpTextRun must come first.
int LayoutTextRun(STextRun& run) {
    if (run.m_pFont == nullptr || run.m_pFont->m_pFont == nullptr)
        return 0;
    CFont* pFont = run.m_pFont->m_pFont;
    const bool bComposite = pFont->IsComposite();
    const int nCodes = CountRunCodes(run.m_pStrings, run.m_nCount, bComposite, pFont->GetEncoding());
    run.m_bKeepGlyphs = true;
    // Each code records at most one glyph, so the code count is an upper bound and these two
    // arrays do not reallocate during layout.
    run.m_glyphIndices.reserve(static_cast<std::size_t>(nCodes));
    run.m_glyphPositions.reserve(static_cast<std::size_t>(nCodes));
    const bool bVertical = IsVerticalRun(run);
    int nGlyphs = 0;
    for (int r = 0; run.m_pStrings != nullptr && r < run.m_nCount; ++r) {
        const PDF::CContentParserBase::SOperand& op = run.m_pStrings[r];
        if (op.m_nType == eTokString) {
            if (bComposite)
                LayoutCompositeString(run, nGlyphs, run.m_bJapan1, nCodes, op.m_string);
            else
                LayoutSimpleString(run, nGlyphs, op.m_string);
        } else if (op.m_nType == eTokInteger || op.m_nType == eTokReal) {
            // The matrix stays fixed during layout; the pen alone carries the adjustment, so it is
            // not applied twice.
            ApplyTextAdjustment(run, bVertical, false, op.m_dValue);
        }
    }
    return nGlyphs;
}

// The run keeps the addresses of the resources, state, paints and operands, so these must outlive
// it; the text state and the matrix are copied.
void SetUpTextRun(STextRun& run, CImageRenderer* pRenderer, PDF::CResources& resources,
                  const PDFDOC::SGraphicsState& state, const PDF::CContentParserBase::SOperand* pStrings,
                  int nCount, const BSE::CTransformMatrix& textMatrix, const PDFDOC::STextState& text,
                  const PDFDOC::SPaint& fill, const PDFDOC::SPaint& stroke, bool bClip,
                  CImageRendererFont* pFont) {
    // Drops all that an earlier use left in the run. The Japan1 mark is not set below, so a caller
    // has to set it after this call.
    run = STextRun();
    run.m_pRenderer = pRenderer;
    run.m_pResources = &resources;
    run.m_pState = &state;
    run.m_pStrings = pStrings;
    run.m_nCount = nCount;
    run.m_nRenderingMode = state.m_nTextRenderingMode;
    run.m_dHorizontalScaling = text.m_dHorizontalScaling;
    run.m_dTextRise = text.m_dTextRise;
    run.m_textMatrix = textMatrix;
    run.m_text = text;
    run.m_pFill = &fill;
    run.m_pStroke = &stroke;
    run.m_bClip = bClip;
    // The pFont argument counts only when there is no renderer.
    run.m_pFont = pRenderer != nullptr ? pRenderer->GetFont(text.m_pFont, text.m_dFontSize) : pFont;
    run.m_bFill = fill.IsPresent();
    run.m_bStroke = stroke.IsPresent();
    // LayoutTextRun turns this on. While it is off, the string routines only advance the pen and
    // record nothing.
    run.m_bKeepGlyphs = false;
    run.m_tx = run.m_ty = 0;
    run.m_aMatrix[0] = textMatrix.a;
    run.m_aMatrix[1] = textMatrix.b;
    run.m_aMatrix[2] = textMatrix.c;
    run.m_aMatrix[3] = textMatrix.d;
    run.m_aMatrix[4] = textMatrix.e;
    run.m_aMatrix[5] = textMatrix.f;
}

} // namespace PDF
