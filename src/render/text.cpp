// Text painting of the image renderer: glyphs of TrueType, Type 1, CFF and CID fonts from
// FreeType as coverage bitmaps (small, filled-only text) or as outlines (filled, stroked and
// added to the text clip), both cached per renderer font; Type 3 glyphs as cached coverage
// rasters or by running their procedures into the renderer.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/trace.h"
#include "docmodel/contentstreamparser.h"
#include "pdf/document/document.h"
#include "pdf/document/resources.h"
#include "render/engine/pathstream.h"
#include "render/fitpath.h"
#include "render/glyphlayout.h"
#include "render/imagerenderer.h"
#include "render/rendererfonts.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

constexpr const char* kTextComponent = "PDF Renderer";
// Glyphs at or above this pixel size are drawn as outlines.
constexpr int kMaxBitmapGlyphPixels = 256;
// Pixel sizes FreeType is asked for at most (26.6 coordinates of larger glyphs overflow).
constexpr int kMaxGlyphPixels = 30000;

// Follows the dictionary chain of a composite font down to the character collection's Ordering
// string. A null font, or an entry that is absent or of the wrong type at any step, gives false.
bool IsJapan1(CFont* pFont) {
    CObject* pDictionary = pFont != nullptr ? pFont->GetDictionary() : nullptr;
    if (pDictionary == nullptr)
        return false;
    PDF::CObjectPtr pDescendants = (*pDictionary)["DescendantFonts"];
    if (pDescendants.IsNull() || !pDescendants->IsArray() || pDescendants->GetSize() < 1)
        return false;
    PDF::CObjectPtr pDescendant = (*pDescendants)[0];
    if (pDescendant.IsNull() || !pDescendant->IsDictionary())
        return false;
    PDF::CObjectPtr pInfo = (*pDescendant)["CIDSystemInfo"];
    if (pInfo.IsNull() || !pInfo->IsDictionary())
        return false;
    PDF::CObjectPtr pOrdering = (*pInfo)["Ordering"];
    if (pOrdering.IsNull() || !pOrdering->IsString())
        return false;
    const PDF::CString& s = pOrdering->GetStringValue();
    // The length is compared first, so memcmp never reads past the end of a shorter string and
    // longer names that merely begin with these letters do not match.
    return s.GetLength() == 6 && std::memcmp(s.GetData(), "Japan1", 6) == 0;
}

// Used for trace messages only; 0 stands for a missing font or dictionary.
int FontObjectNumber(CFont* pFont) {
    CObject* p = pFont != nullptr ? pFont->GetDictionary() : nullptr;
    return p != nullptr ? p->GetObjNumber() : 0;
}

// FreeType's outline (26.6, relative to the pen) as a path of lines and cubic curves; an
// unexpected sequence of point tags ends the conversion.
void ConvertOutline(const FT_Outline& outline, BSE::CPath& path) {
    // 26.6 units to pixels: a coordinate of 96 becomes 1.5.
    constexpr double k = 1.0 / 64;
    int first = 0;
    for (int c = 0; c < outline.n_contours; ++c) {
        const int last = outline.contours[c];
        // Contour ends must not run backwards or past the point array. On a bad one the contours
        // already converted stay in the path.
        if (last < first || last >= outline.n_points)
            return;
        auto pt = [&](int i) { return std::make_pair(outline.points[i].x * k, outline.points[i].y * k); };
        auto tag = [&](int i) { return FT_CURVE_TAG(outline.tags[i]); };
        std::pair<double, double> start = pt(first);
        int i = first;
        // A contour may begin with an off-curve point, which cannot start a path. The start is
        // then the last point if that one lies on the curve, else the implied point halfway: with
        // first (0, 0) and last (1, 0), both off the curve, it is (0.5, 0).
        if (tag(first) == FT_CURVE_TAG_CONIC) {
            const auto end = pt(last);
            if (tag(last) == FT_CURVE_TAG_ON)
                start = end;
            else
                start = {(start.first + end.first) / 2, (start.second + end.second) / 2};
            // The loop below begins with ++i, so stepping back here makes it visit the first point
            // again.
            --i; // the first point is then a control point
        } else if (tag(first) != FT_CURVE_TAG_ON) {
            // A contour cannot open with a cubic control point, as there would be no point for the
            // curve to leave from.
            return;
        }
        path.MoveTo(start.first, start.second);
        std::pair<double, double> current = start;
        // Raises a quadratic curve to the equivalent cubic: each control point lies two thirds of
        // the way from its end point to q. From (0, 0) with q = (3, 3) and e = (6, 0) they are (2,
        // 2) and (4, 2). It also moves the current point, which the next segment builds on.
        auto quad = [&](std::pair<double, double> q, std::pair<double, double> e) {
            path.Bezier3To(current.first + 2.0 / 3 * (q.first - current.first),
                           current.second + 2.0 / 3 * (q.second - current.second),
                           e.first + 2.0 / 3 * (q.first - e.first), e.second + 2.0 / 3 * (q.second - e.second),
                           e.first, e.second);
            current = e;
        };
        for (++i; i <= last; ++i) {
            const int t = tag(i);
            if (t == FT_CURVE_TAG_ON) {
                // Repeated points would give strokes joins without a direction.
                if (pt(i) == current || (i == last && pt(i) == start))
                    continue;
                current = pt(i);
                path.LineTo(current.first, current.second);
            } else if (t == FT_CURVE_TAG_CONIC) {
                // Consumes a whole chain of conic control points. Between two neighbours the curve
                // passes through their midpoint, so q = (0, 2) followed by n = (2, 2) ends one
                // piece at (1, 2) and n becomes the next control point.
                auto q = pt(i);
                for (;;) {
                    if (i + 1 > last) {
                        // The contour ran out after a control point, so the last piece bends back
                        // to the start.
                        quad(q, start);
                        break;
                    }
                    const auto n = pt(i + 1);
                    if (tag(i + 1) == FT_CURVE_TAG_ON) {
                        quad(q, n);
                        ++i;
                        break;
                    }
                    if (tag(i + 1) != FT_CURVE_TAG_CONIC)
                        return;
                    quad(q, {(q.first + n.first) / 2, (q.second + n.second) / 2});
                    q = n;
                    ++i;
                }
            } else {
                // Cubic control points come in pairs; a lone one ends the conversion.
                if (i + 1 > last || tag(i + 1) != FT_CURVE_TAG_CUBIC)
                    return;
                const auto c1 = pt(i), c2 = pt(i + 1);
                // When the pair closes the contour there is no end point after it, and the curve
                // ends at the start.
                const auto e = i + 2 <= last ? pt(i + 2) : start;
                path.Bezier3To(c1.first, c1.second, c2.first, c2.second, e.first, e.second);
                current = e;
                // Together with the loop's ++i this passes both control points and the end point.
                i += 2;
            }
        }
        // Draws the side back to the start, which is why a last point equal to the start can be
        // left out above.
        path.ClosePath();
        first = last + 1;
    }
}

} // namespace

// The per-run state of FreeType text painting.
struct CImageRenderer::SGlyphRun {
    // ShowText fills these fields once before its glyph loop. The pointers are borrowed from that
    // call's locals and arguments, so the struct must not outlive it.
    STextRun* m_pRun = nullptr;
    FT_Face m_face = nullptr;
    // The size rounded to whole pixels, which FreeType is set to and which goes into the cache
    // key; m_dPixels keeps the unrounded size.
    int m_nPixels = 0;
    double m_dPixels = 0;
    // LoadGlyph may add FT_LOAD_NO_HINTING while the run is being painted.
    int m_nLoadFlags = 0;
    bool m_bAntiAliased = false;
    bool m_bHinting = false;
    bool m_bFill = false;
    bool m_bStroke = false;
    bool m_bClip = false;
    const PDFDOC::SPaint* m_pFill = nullptr;
    const PDFDOC::SPaint* m_pStroke = nullptr;
    const PDFDOC::SLineStyle* m_pLine = nullptr;
    const PDFDOC::SRenderingParams* m_pParams = nullptr;
    REN::CSoftMask* m_pSoftMask = nullptr;
    double m_dFlatness = 1;
};

// Loads the glyph into the face's single slot, which the next load overwrites, so callers must
// finish with it first. Embedded bitmaps are refused because both painters work from the outline.
bool CImageRenderer::LoadGlyph(SGlyphRun& g, unsigned nGlyph) {
    CImageRendererFont* pFont = g.m_pRun->m_pFont;
    ++pFont->m_nGlyphLoads;
    const int nFlags = g.m_nLoadFlags;
    FT_Error error = FT_Load_Glyph(g.m_face, nGlyph, nFlags | FT_LOAD_NO_BITMAP);
    // A broken hinting program can fail a glyph whose outline is fine, so a failed hinted load is
    // tried once more without hinting. If hinting was already off, the second attempt would only
    // repeat the first.
    if (error != 0 && !(nFlags & FT_LOAD_NO_HINTING)) {
        // The flag stays set, so the remaining glyphs of the run are loaded unhinted straight
        // away.
        g.m_nLoadFlags |= FT_LOAD_NO_HINTING;
        error = FT_Load_Glyph(g.m_face, nGlyph, nFlags | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    }
    if (error != 0) {
        BSE_TRACE("E", kTextComponent, "Error %d loading glyph %d (flags %d) of font obj %d.", error,
                  static_cast<int>(nGlyph), g.m_nLoadFlags, FontObjectNumber(pFont->m_pFont));
        return false;
    }
    return true;
}

// Gets the glyph's coverage from the font's cache, rendering and storing it on a miss, then fills
// the clipped rectangle of the bitmap with the fill colour shaped by that coverage. x and y are
// whole device pixels; nQuarter (0..3) is the fraction already contained in the bitmap.
void CImageRenderer::PaintBitmapGlyph(SGlyphRun& g, const std::string& key, unsigned nGlyph, bool bRotate,
                                      double x, double y, int nQuarter) {
    CImageRendererFont* pFont = g.m_pRun->m_pFont;
    const SGlyphCacheEntry* pEntry = pFont->FindGlyph(key);
    // PaintOutlineGlyph stores entries that have a path but no surface, so finding an entry is not
    // enough.
    if (pEntry == nullptr || !pEntry->m_pSurface) {
        if (!LoadGlyph(g, nGlyph))
            return;
        FT_GlyphSlot slot = g.m_face->glyph;
        // The sub-pixel part of the pen position moves the outline (26.6 units) before it is
        // rendered.
        if (nQuarter != 0 && slot->format == FT_GLYPH_FORMAT_OUTLINE)
            FT_Outline_Translate(&slot->outline, nQuarter * 16, 0);
        // Normal mode gives one coverage byte per pixel, mono mode one bit per pixel; the value
        // lambda below hides the difference.
        const FT_Error error =
            FT_Render_Glyph(slot, g.m_bAntiAliased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO);
        if (error != 0) {
            BSE_TRACE("E", kTextComponent, "Error %d rendering glyph of font obj %d.", error,
                      FontObjectNumber(pFont->m_pFont));
            return;
        }
        const FT_Bitmap& bitmap = slot->bitmap;
        const int rows = static_cast<int>(bitmap.rows), width = static_cast<int>(bitmap.width);
        // A blank glyph such as a space ends here, with nothing painted and nothing cached.
        if (rows <= 0 || width <= 0 || bitmap.buffer == nullptr)
            return;
        std::unique_ptr<SGlyphCacheEntry> pNew(new SGlyphCacheEntry());
        const bool bGray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
        // Coverage of one pixel, with r counted from the top row of FreeType's bitmap. Mono rows
        // hold the leftmost pixel in the highest bit: column 10 is in byte 1 under the mask 0x80
        // >> 2 = 0x20, and gives 0 or 255.
        auto value = [&](int r, int c) -> unsigned char {
            const unsigned char* pRow = bitmap.buffer + static_cast<std::ptrdiff_t>(r) * bitmap.pitch;
            if (bGray)
                return pRow[c];
            return (pRow[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
        };
        const int left = slot->bitmap_left, top = slot->bitmap_top;
        if (!bRotate) {
            pNew->m_pSurface.reset(new REN::CSurface(nullptr, nullptr, width, rows, 1));
            if (pNew->m_pSurface->GetData() == nullptr)
                return;
            // Rows bottom-up: the lowest device row of the glyph first.
            for (int r = 0; r < rows; ++r) {
                unsigned char* pOut = pNew->m_pSurface->GetRow(r);
                for (int c = 0; c < width; ++c)
                    pOut[c] = value(rows - 1 - r, c);
            }
            // The origin is the offset from the pen to the bitmap's lower left corner. bitmap_top
            // counts upwards to the top edge, so top 10 with 12 rows gives -2: two rows lie below
            // the baseline.
            pNew->m_dOriginX = left;
            pNew->m_dOriginY = top - rows;
        } else {
            // A quarter turn: rows wide and width high.
            pNew->m_pSurface.reset(new REN::CSurface(nullptr, nullptr, rows, width, 1));
            if (pNew->m_pSurface->GetData() == nullptr)
                return;
            for (int c = 0; c < width; ++c) {
                unsigned char* pOut = pNew->m_pSurface->GetRow(c);
                for (int r = 0; r < rows; ++r)
                    pOut[r] = value(r, width - 1 - c);
            }
            const int rr = g.m_nPixels * 210 / 1000;
            pNew->m_dOriginX = rr + top - rows;
            pNew->m_dOriginY = g.m_nPixels - width - left - rr + 1;
        }
        if (pEntry != nullptr) {
            // An outline entry under the key gets its bitmap too.
            SGlyphCacheEntry* pExisting = const_cast<SGlyphCacheEntry*>(pEntry);
            // Only the surface and its origin move into the existing entry; its outline stays, and
            // pNew is freed with what is left.
            pExisting->m_pSurface = std::move(pNew->m_pSurface);
            pExisting->m_dOriginX = pNew->m_dOriginX;
            pExisting->m_dOriginY = pNew->m_dOriginY;
        } else {
            const bool bStored = pFont->InsertGlyph(key, pNew.get());
            SGlyphCacheEntry* pKept = pNew.release(); // the cache's, or deleted by it
            if (!bStored)
                return;
            pEntry = pKept;
        }
    }
    // From here pEntry is set and has a surface, whether it was found, completed or newly stored.
    REN::CSurface* pBitmap = pEntry->m_pSurface.get();
    const double bx = x + pEntry->m_dOriginX, by = y + pEntry->m_dOriginY;
    BSE::CPath rect;
    rect.AddRectangle(bx, by, pBitmap->GetWidth(), pBitmap->GetHeight());
    REN::CPathStream source;
    for (int i = 0; i < rect.GetCount(); ++i)
        source.AddVertex(rect.GetData()[i]);
    REN::CPathStream area;
    bool bAreaEvenOdd = false;
    if (!ClipArea(source, false, area, bAreaEvenOdd))
        return;
    EREI::IColGenFactory* pFactory = m_pEngineSurface->GetColGenFactory();
    EREI::CColGenPtr pFill = GetFillColorGenerator(area);
    EREI::CColGenPtr pGlyph = pFactory ? pFactory->CreateGlyph(pBitmap, bx, by) : EREI::CColGenPtr();
    if (!pFill.Get() || !pGlyph.Get())
        return;
    // pFactory cannot be null here: without it pGlyph would be empty and the check above would
    // have returned.
    EREI::CColGenPtr pShaped = pFactory->CreateShaped(pFill.Get(), pGlyph.Get());
    PrepareAndFill(area, bAreaEvenOdd, pShaped.Get(), g.m_pFill->m_dAlpha, *g.m_pParams, g.m_pSoftMask);
}

// Gets the outline from the cache or converts it on a miss, places it at the pen, and passes it to
// the fill and stroke painters and to the text clip as the run asks. The cached path is relative
// to the pen, so one entry serves every position.
void CImageRenderer::PaintOutlineGlyph(SGlyphRun& g, const std::string& key, unsigned nGlyph, bool bRotate,
                                       double x, double y) {
    CImageRendererFont* pFont = g.m_pRun->m_pFont;
    const SGlyphCacheEntry* pEntry = pFont->FindGlyph(key);
    // An entry made by PaintBitmapGlyph has a surface but an empty path.
    if (pEntry == nullptr || pEntry->m_path.GetCount() == 0) {
        if (!LoadGlyph(g, nGlyph))
            return;
        FT_GlyphSlot slot = g.m_face->glyph;
        // Only outline glyphs can be converted; any other format is skipped.
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
            return;
        BSE::CPath outline;
        ConvertOutline(slot->outline, outline);
        std::unique_ptr<SGlyphCacheEntry> pNew(new SGlyphCacheEntry());
        for (int i = 0; i < outline.GetCount(); ++i)
            pNew->m_path.AddVertex(outline.GetData()[i]);
        if (pNew->m_path.GetCount() == 0)
            return;
        if (pEntry == nullptr) {
            const bool bStored = pFont->InsertGlyph(key, pNew.get());
            // The cache takes over the entry in either case, so ownership is released even on
            // failure, and only a stored entry may still be used.
            SGlyphCacheEntry* pKept = pNew.release();
            if (!bStored)
                return;
            pEntry = pKept;
        } else {
            // A bitmap entry under the key gets its outline too.
            const_cast<SGlyphCacheEntry*>(pEntry)->m_path.Assign(&pNew->m_path);
        }
    }
    // The outline at the pen position (a turned glyph first through the quarter turn).
    BSE::CTransformMatrix place(1, 0, 0, 1, x, y);
    if (bRotate) {
        // Maps (x, y) to (y + 0.1 size, 0.8 size - x). At 100 pixels the glyph's origin lands at
        // (10, 80) from the pen and the point (50, 0) at (10, 30).
        BSE::CTransformMatrix turn(0, -1, 1, 0, 0.1 * g.m_dPixels, 0.8 * g.m_dPixels);
        place.Multiply(turn);
    }
    // Reading a path stream moves its read position, hence the cast. The entry is shared between
    // showings, so it has to be rewound before each use.
    REN::CPathStream& relative = const_cast<SGlyphCacheEntry*>(pEntry)->m_path;
    relative.Rewind();
    REN::CVertexTransformer device(&relative, place);
    // The outline is already in device space, while the painters expect user space, so it is taken
    // back through the inverse. With a singular matrix fill and stroke are skipped, but the clip,
    // which needs no inverse, is still extended.
    BSE::CTransformMatrix inverse = m_pTop->m_matrix;
    const bool bInvertible = inverse.Invert();
    if ((g.m_bFill || g.m_bStroke) && bInvertible) {
        // Painted through the path painters, which work in user space.
        REN::CVertexTransformer toUser(&device, inverse);
        REN::CPathStream user(toUser);
        BSE::CPath path;
        user.Rewind();
        BSE::CVertex v;
        while (user.GetVertex(v))
            path.AddVertex(v);
        if (g.m_bFill)
            FillArea(path, false, false, g.m_dFlatness, g.m_pFill->m_dAlpha, *g.m_pParams, g.m_pSoftMask);
        // Stroked after the fill so that the line lies on top of it.
        if (g.m_bStroke)
            StrokeArea(path, *g.m_pLine, g.m_dFlatness, g.m_pStroke->m_dAlpha, *g.m_pParams, g.m_pSoftMask);
    }
    if (g.m_bClip) {
        // Curves are flattened in device space, and the outlines of successive glyphs gather in
        // m_currentPath.
        REN::CCurveConverter flat(&device, g.m_dFlatness);
        m_currentPath.Append(flat);
    }
}

// Prepares the colours, decides what is to be painted, and sends Type 3 fonts to PaintType3Run.
// For other fonts it lays out the run, splits the glyph matrix into a pixel size and a remaining
// transform for FreeType, and paints glyph by glyph as bitmaps or outlines.
void CImageRenderer::ShowText(PDF::CResources& resources, const PDFDOC::SGraphicsState& state,
                              const PDF::CContentParserBase::SOperand* pStrings, int nCount,
                              const BSE::CTransformMatrix& textMatrix, const PDFDOC::STextState& text,
                              const PDFDOC::SPaint& fill, const PDFDOC::SPaint& stroke,
                              const PDFDOC::SLineStyle& line, bool bClip, const PDFDOC::SRenderingParams& params,
                              double dFlatness, double) {
    STextRun run;
    SetUpTextRun(run, this, resources, state, pStrings, nCount, textMatrix, text, fill, stroke, bClip);
    ++m_nTextRuns;
    // A.1
    if (run.m_pFont == nullptr || run.m_pFont->m_pFont == nullptr || text.m_dHorizontalScaling == 0 ||
        !m_pEngineSurface.Get())
        return;
    bool bFill = fill.IsPresent() && fill.m_pColorSpace != nullptr;
    bool bStroke = stroke.IsPresent() && stroke.m_pColorSpace != nullptr;
    if (bFill && !PrepareFillColor(fill))
        return;
    if (bStroke && !PrepareStrokeColor(stroke))
        return;
    // A.2
    if (bClip)
        m_bTextClipPending = true;
    // A.3
    const CImageRendererParams* pParams = m_pDocument ? m_pDocument->GetParams() : nullptr;
    // A font type of -1 is what marks Type 3 here.
    const bool bType3 = run.m_pFont->m_pFont->GetFontType() == -1;
    if (bType3) {
        // Type 3 glyphs add no outline to the text clip; the pending flag set above is left as it
        // is.
        bClip = false;
    } else if (pParams && pParams->m_bHideText) {
        // Hidden text is not painted, but bClip is left alone, so it still clips.
        bFill = bStroke = false;
    } else if (pParams && pParams->m_bTextOption) {
        // Under this option, opaque paint in blend mode 0 is left out, and fill and stroke are
        // judged separately: with fill alpha 1 and stroke alpha 0.5 only the stroke is painted.
        if (fill.m_dAlpha == 1 && params.m_nBlendMode == 0)
            bFill = false;
        if (stroke.m_dAlpha == 1 && params.m_nBlendMode == 0)
            bStroke = false;
    }
    const bool bPaint = bFill || bStroke || bClip;
    // A.4
    REN::CSoftMask* pSoftMask = bPaint ? SoftMaskOf(resources, params) : nullptr;
    // Holds the mask until the method returns, since the painters receive only the raw pointer.
    BSE::CObjectPtr<REN::CSoftMask> pKeep(pSoftMask);
    if (!std::isfinite(dFlatness) || dFlatness <= 0)
        dFlatness = 1.0;
    // A.5
    if (bType3) {
        PaintType3Run(run, resources, state, bFill || bStroke, params, pSoftMask);
        return;
    }
    // B.1, B.2
    run.m_bJapan1 = run.m_pFont->m_pFont->IsComposite() && IsJapan1(run.m_pFont->m_pFont);
    // The layout runs before the test on bPaint, so text that is not painted is laid out too.
    const int nGlyphs = LayoutTextRun(run);
    if (!bPaint || nGlyphs == 0 || run.m_pFont->m_pFace == nullptr)
        return;
    // B.5
    SGlyphRun g;
    g.m_pRun = &run;
    g.m_face = run.m_pFont->m_pFace;
    BSE::CTransformMatrix glyph = m_pTop->m_matrix;
    glyph.Multiply(textMatrix);
    // Multiply applies its argument first: a glyph point is scaled by size and horizontal scaling
    // and raised, then goes through the text matrix and the current matrix.
    glyph.Multiply(BSE::CTransformMatrix(text.m_dHorizontalScaling * text.m_dFontSize, 0, 0, text.m_dFontSize, 0,
                                         text.m_dTextRise));
    // The largest coefficient serves as the pixel size, leaving a transform with entries within
    // -1..1. For a = 12, d = 24 and no skew, u is 24 and the transform has xx = 0.5 and yy = 1.
    const double u = std::max({std::fabs(glyph.a), std::fabs(glyph.b), std::fabs(glyph.c), std::fabs(glyph.d)});
    // Below half a pixel the size would round to 0, so nothing is painted.
    if (!std::isfinite(u) || u + 0.5 < 1)
        return;
    if (u > kMaxGlyphPixels) {
        BSE_TRACE("D", kTextComponent, "Glyphs of %.0f pixels not painted", u);
        return;
    }
    g.m_dPixels = u;
    g.m_nPixels = static_cast<int>(u + 0.5);
    // B.6
    if (FT_Set_Pixel_Sizes(g.m_face, g.m_nPixels, g.m_nPixels) != 0)
        return;
    FT_Matrix transform;
    // FreeType computes x' = xx * x + xy * y, so c goes into xy and b into yx. The values are
    // 16.16 fixed point.
    transform.xx = ToFixed16(glyph.a / u);
    transform.xy = ToFixed16(glyph.c / u);
    transform.yx = ToFixed16(glyph.b / u);
    transform.yy = ToFixed16(glyph.d / u);
    // The transform stays on the face, which the renderer font keeps between runs, so each run
    // must set its own before loading glyphs.
    FT_Set_Transform(g.m_face, &transform, nullptr);
    // B.7, B.8
    const uint32_t nRenderFlags = pParams ? pParams->GetRenderFlags() : 0;
    const int nThreshold = pParams ? pParams->GetTextSizeLimit() : 0;
    // A limit of 0 switches the size test off. With a limit of 10, glyphs of 9 pixels are loaded
    // unhinted and those of 10 hinted.
    g.m_nLoadFlags = (nRenderFlags & eRenderNoHinting) || (nThreshold > 0 && g.m_nPixels < nThreshold)
                         ? FT_LOAD_NO_HINTING
                         : 0;
    g.m_bHinting = !(g.m_nLoadFlags & FT_LOAD_NO_HINTING);
    bool bSmallHinted = false;
    if (g.m_bHinting) {
        // Fonts without a head table give null and keep bSmallHinted false. Hinted glyphs below
        // the font's own lowest recommended size are anti-aliased even on a surface without
        // anti-aliasing.
        if (const TT_Header* pHead = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(g.m_face, FT_SFNT_HEAD)))
            bSmallHinted = g.m_nPixels < pHead->Lowest_Rec_PPEM;
    }
    g.m_bAntiAliased = m_pEngineSurface->GetAntiAliasing() != 0 || bSmallHinted;
    if (!g.m_bAntiAliased && bFill && bStroke) {
        const double pixel = m_pTop->m_dDevicePixelFactor;
        // Without anti-aliasing, a line of up to two device pixels around filled text is dropped.
        // This comes before bBitmaps is computed, so such text can then use bitmaps.
        if (std::isfinite(line.m_dLineWidth) && std::fabs(line.m_dLineWidth) <= 2 * pixel)
            bStroke = false;
    }
    g.m_bFill = bFill;
    g.m_bStroke = bStroke;
    g.m_bClip = bClip;
    g.m_pFill = &fill;
    g.m_pStroke = &stroke;
    g.m_pLine = &line;
    g.m_pParams = &params;
    g.m_pSoftMask = pSoftMask;
    g.m_dFlatness = dFlatness;
    // Coverage bitmaps serve plain fills only, up to 255 pixels; stroking and clipping need the
    // outline.
    const bool bBitmaps = bFill && !bStroke && !bClip && g.m_nPixels < kMaxBitmapGlyphPixels;
    // Sub-pixel placement for anti-aliased bitmaps of hinted outlines other than TrueType's
    // (whose instructions fit the glyph to the pixel grid it was hinted for).
    const bool bSubPixel = bBitmaps && g.m_bAntiAliased && !(g.m_bHinting && FT_IS_SFNT(g.m_face));
    // Size and horizontal scaling are left out here because the layout's glyph positions are in
    // text space; only the rise is added to them below.
    BSE::CTransformMatrix toDevice = m_pTop->m_matrix;
    toDevice.Multiply(textMatrix);
    // C
    for (int i = 0; i < nGlyphs; ++i) {
        double pt[2] = {run.m_glyphPositions[i].first, run.m_glyphPositions[i].second + text.m_dTextRise};
        toDevice.TransformPoints(pt, 1);
        if (!std::isfinite(pt[0]) || !std::isfinite(pt[1]))
            continue;
        // The flags may be fewer than the glyphs; a glyph without one is not turned.
        const bool bRotate = i < static_cast<int>(run.m_glyphFlags.size()) && run.m_glyphFlags[i] != 0;
        // Anti-aliased bitmaps of unturned glyphs are placed at quarter pixels across, each
        // quarter a bitmap of its own (the pen position taken down to the quarter and the row);
        // everything else at the nearest whole pixel.
        int nQuarter = 0;
        if (bSubPixel && !bRotate) {
            // 10.6 gives 42 quarters, so pixel 10 and quarter 2, which PaintBitmapGlyph turns into
            // a shift of 32/64 pixel. Taking the floor keeps the quarter in 0..3 for negative
            // positions too: -0.3 gives pixel -1 and quarter 2.
            const double quarters = std::floor(pt[0] * 4);
            pt[0] = std::floor(quarters / 4);
            nQuarter = static_cast<int>(quarters - pt[0] * 4);
            pt[1] = std::floor(pt[1]);
        } else if (!bClip) {
            // A clipping run does not come here and keeps its exact pen positions.
            pt[0] = std::floor(pt[0] + 0.5);
            pt[1] = std::floor(pt[1] + 0.5);
        }
        const unsigned nGlyph = run.m_glyphIndices[i];
        char szKey[96];
        // The key holds what shapes the glyph image: index, size, transform and the mode bits.
        // Anti-aliased, hinted, unturned and at quarter 3 the last number is 2 + 4 + 24 = 30.
        // Seven ints and six commas take at most 83 characters, so the buffer is not overrun.
        std::snprintf(szKey, sizeof szKey, "%d,%d,%d,%d,%d,%d,%d", static_cast<int>(nGlyph), g.m_nPixels,
                      static_cast<int>(transform.xx), static_cast<int>(transform.xy), static_cast<int>(transform.yx),
                      static_cast<int>(transform.yy),
                      (bRotate ? 1 : 0) + 2 * (g.m_bAntiAliased ? 1 : 0) + 4 * (g.m_bHinting ? 1 : 0) + 8 * nQuarter);
        if (bBitmaps) {
            ++m_nBitmapGlyphs;
            PaintBitmapGlyph(g, szKey, nGlyph, bRotate, pt[0], pt[1], nQuarter);
        } else {
            ++m_nOutlineGlyphs;
            PaintOutlineGlyph(g, szKey, nGlyph, bRotate, pt[0], pt[1]);
        }
    }
}

// For each code finds the glyph name, builds the glyph's matrix, and paints from the cached
// coverage or, where the glyph has none, runs its procedure through RunType3Glyph.
void CImageRenderer::PaintType3Run(STextRun& run, PDF::CResources& resources, const PDFDOC::SGraphicsState& state,
                                   bool bPaint, const PDFDOC::SRenderingParams& params, REN::CSoftMask* pSoftMask) {
    CFont* pFont = run.m_pFont->m_pFont;
    CDocument* pDocument = m_pDocument ? m_pDocument->GetDocument() : nullptr;
    const int nGlyphs = LayoutTextRun(run);
    if (!bPaint || nGlyphs == 0 || pDocument == nullptr || pFont->GetDictionary() == nullptr)
        return;
    // Glyphs of a font shown inside one of its own glyph procedures (directly or through forms
    // and other fonts) are skipped: each font's procedures are entered once.
    if (run.m_pFont->m_nType3Active > 0) {
        BSE_TRACE("D", kTextComponent, "Type 3 font obj %d shown inside its own glyph procedure: skipped",
                  FontObjectNumber(pFont));
        ++m_nType3Skips;
        return;
    }
    CImageRendererFont* pRendererFont = run.m_pFont;
    ++pRendererFont->m_nType3Active;
    // The destructor lowers the count on every way out; a count left raised would make all later
    // text in this font be skipped.
    struct SLeave {
        CImageRendererFont* p;
        ~SLeave() { --p->m_nType3Active; }
    } leave{pRendererFont};
    // A.1
    double fm[6] = {0.001, 0, 0, 0.001, 0, 0};
    pFont->GetFontMatrix(fm);
    PDF::CObject* pGlyphResources = nullptr;
    // The font's own resources come first, else those of the content that shows the text. pOwn
    // stays in scope for the whole loop because pGlyphResources is only a raw pointer into it.
    PDF::CObjectPtr pOwn = (*pFont->GetDictionary())["Resources"];
    if (!pOwn.IsNull() && pOwn->IsDictionary())
        pGlyphResources = pOwn.Get();
    else
        pGlyphResources = ResourcesOf(resources);
    const CEncoding* pEncoding = pFont->GetEncoding();
    const PDFDOC::STextState& text = run.m_text;
    for (int i = 0; i < nGlyphs; ++i) {
        const uint32_t code = run.m_glyphCodes[i];
        // Procedures are found by name, so a code without an encoding or a name cannot be drawn
        // and is passed over.
        const char* szName = pEncoding != nullptr ? pEncoding->GetGlyphName(static_cast<int>(code)) : nullptr;
        if (szName == nullptr || *szName == 0)
            continue;
        // B.1: font matrix, then size and rise, then the pen position in the text matrix.
        BSE::CTransformMatrix glyph = run.m_textMatrix;
        glyph.Multiply(BSE::CTransformMatrix(1, 0, 0, 1, run.m_glyphPositions[i].first,
                                             run.m_glyphPositions[i].second));
        glyph.Multiply(BSE::CTransformMatrix(text.m_dFontSize * text.m_dHorizontalScaling, 0, 0, text.m_dFontSize, 0,
                                             text.m_dTextRise));
        // With a font matrix of 0.001 and size 12, unscaled, 500 glyph units become 500 * 0.001 *
        // 12 = 6 text units.
        glyph.Multiply(BSE::CTransformMatrix(fm[0], fm[1], fm[2], fm[3], fm[4], fm[5]));
        BSE::CTransformMatrix device = m_pTop->m_matrix;
        device.Multiply(glyph);
        const std::string key = CImageRendererFont::GlyphKey(szName, device);
        const SGlyphCacheEntry* pEntry = run.m_pFont->FindGlyph(key);
        // Rendering is tried only when the cache knows nothing about the key. An entry without a
        // surface is a hit as well, and leads straight to running the procedure.
        if (pEntry == nullptr) {
            ++m_nType3Renders;
            if (RenderType3Glyph(run, pEntry, szName, pGlyphResources, device) == 0)
                continue;
        }
        if (pEntry != nullptr && pEntry->m_pSurface)
            PaintCachedType3Glyph(*pEntry, device, run, params, pSoftMask);
        else
            RunType3Glyph(run, szName, pGlyphResources, glyph, state);
    }
}

// Paints the stored coverage with the run's current fill paint, so one cached glyph serves
// different colours.
void CImageRenderer::PaintCachedType3Glyph(const SGlyphCacheEntry& entry, const BSE::CTransformMatrix& device,
                                           STextRun& run, const PDFDOC::SRenderingParams& params,
                                           REN::CSoftMask* pSoftMask) {
    ++m_nType3CacheDraws;
    const PDFDOC::SPaint& fill = *run.m_pFill;
    if (!fill.IsPresent() || !fill.m_pColorSpace || fill.m_dAlpha == 0 || !PrepareFillColor(fill))
        return;
    REN::CSurface* pBitmap = entry.m_pSurface.get();
    // The pen is rounded to a whole pixel and the origin subtracted, whereas PaintBitmapGlyph adds
    // it: at 20.4 with origin 3 the bitmap starts at 17.
    const double x = std::floor(device.e + 0.5) - entry.m_dOriginX, y = std::floor(device.f + 0.5) - entry.m_dOriginY;
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    BSE::CPath rect;
    rect.AddRectangle(x, y, pBitmap->GetWidth(), pBitmap->GetHeight());
    CFitPath source;
    for (int k = 0; k < rect.GetCount(); ++k)
        source.AddVertex(rect.GetData()[k]);
    REN::CPathStream clipped;
    bool bAreaEvenOdd = false;
    if (!ClipArea(source, false, clipped, bAreaEvenOdd))
        return;
    CFitPath area;
    area.Assign(&clipped);
    Fit(area, false, true);
    EREI::IColGenFactory* pFactory = m_pEngineSurface->GetColGenFactory();
    EREI::CColGenPtr pFill = GetFillColorGenerator(area);
    EREI::CColGenPtr pGlyph = pFactory ? pFactory->CreateGlyph(pBitmap, x, y) : EREI::CColGenPtr();
    if (!pFill.Get() || !pGlyph.Get())
        return;
    EREI::CColGenPtr pMasked = pFactory->CreateMasked(pFill.Get(), pGlyph.Get());
    PrepareAndFill(area, bAreaEvenOdd, pMasked.Get(), fill.m_dAlpha, params, pSoftMask);
}

// Interprets the glyph's content stream with this renderer as the target, inside a saved graphics
// state and with the glyph's resources in place. There is no return between SaveState and
// RestoreState, which must stay paired.
void CImageRenderer::RunType3Glyph(STextRun& run, const char* szName,
                                   PDF::CObject* pResources, const BSE::CTransformMatrix& glyph,
                                   const PDFDOC::SGraphicsState& state) {
    CImageRendererFont* pFont = run.m_pFont;
    BSE::CObjectPtr<IByteStream> pProcedure = pFont->m_pFont->GetCharProc(szName);
    if (pProcedure.IsNull() || !pProcedure->IsValid())
        return;
    // Bounds the recursion through nested content, which the per-font count in PaintType3Run does
    // not limit by depth.
    if (PDFDOC::CNestedContentGuard::GetDepth() >= PDFDOC::kMaxNestedContentDepth) {
        BSE_TRACE("D", kTextComponent, "Type 3 glyph %s at the content nesting bound: skipped", szName);
        ++m_nType3Skips;
        return;
    }
    ++m_nType3Runs;
    // The procedure may change this flag, so the caller's value is kept and put back at the end.
    const bool bShapeOnly = m_bUncoloredGlyph;
    SaveState();
    // Takes the matrix from glyph to user space, not the device matrix, because the current matrix
    // is already in effect. The parser below is then given the combined result.
    ConcatMatrix(glyph);
    {
        BSE::CObjectPtr<CImageRendererResources> pWrapper(new CImageRendererResources(pResources));
        // Keeps the previous resources alive while the wrapper replaces them, so that they can be
        // set again after parsing.
        BSE::CObjectPtr<CImageRendererResources> pPrevious = m_pResources;
        SetResources(pWrapper.Get());
        pProcedure->Reset();
        PDFDOC::CContentStreamParser parser(m_pDocument->GetDocument(), pProcedure.Get(), pResources, &state, true,
                                            m_pTop->m_matrix);
        parser.Parse(this, 0);
        SetResources(pPrevious.Get());
    }
    RestoreState();
    m_bUncoloredGlyph = bShapeOnly;
}

} // namespace PDF
