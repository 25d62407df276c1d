/*
 * Runs content through the ordinary content parser and, in place of painting, turns its text into
 * a flat list of positioned glyphs. List starts a parser with this object as the receiver; the
 * parser calls back into ShowText for strings and into PaintForm for nested forms, which runs a
 * further parser on the same receiver. Glyphs from forms therefore land in the same list, in the
 * order the calls arrive. Glyphs, fonts and the run number are carried on from one List call to
 * the next, so a fresh result needs a fresh object.
 */
#include "render/glyphlister.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

#include "docmodel/contentstreamparser.h"
#include "pdf/document/document.h"
#include "render/glyphlayout.h"
#include "render/imagerenderer.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"

namespace PDF {

bool CGlyphLister::List(PDF::IByteStream* pContent, PDF::CObject* pResources) {
    if (pContent == nullptr || m_pDocument == nullptr || m_pDocument->GetDocument() == nullptr)
        return false;
    PDFDOC::CContentStreamParser parser(m_pDocument->GetDocument(), pContent, pResources, nullptr, true);
    return parser.Parse(this, 0);
}

void CGlyphLister::PaintForm(PDF::CResources& resources, PDF::CObject* pForm,
                             const PDFDOC::SGraphicsState& state) {
    if (pForm == nullptr || m_pDocument == nullptr || m_pDocument->GetDocument() == nullptr)
        return;
    BSE::CObjectPtr<IByteStream> pContent(pForm->OnGetDecodedStream());
    // The stream is fetched first, so a form without one returns with no entry open. Once
    // EnterContent succeeds, LeaveContent must follow, or later uses of the form would be skipped
    // as nested.
    if (pContent.Get() == nullptr || !m_pDocument->EnterContent(pForm, "Form"))
        return;
    PDF::CObjectPtr pFormResources = (*pForm)["Resources"];
    if (pFormResources.IsNull())
        pFormResources = resources;
    PDFDOC::CContentStreamParser parser(m_pDocument->GetDocument(), pContent.Get(), pFormResources.Get(),
                                        &state, true);
    parser.Parse(this, 0);
    m_pDocument->LeaveContent(pForm);
}

void CGlyphLister::ShowText(PDF::CResources& resources, const PDFDOC::SGraphicsState& state,
                            const PDF::CContentParserBase::SOperand* pStrings, int nCount,
                            const BSE::CTransformMatrix& textMatrix, const PDFDOC::STextState& text,
                            const PDFDOC::SPaint& fill, const PDFDOC::SPaint& stroke,
                            const PDFDOC::SLineStyle&, bool bClip, const PDFDOC::SRenderingParams&, double,
                            double) {
    if (text.m_pFont == nullptr || m_pDocument == nullptr)
        return;
    CImageRendererFont* pFont = m_pDocument->FindOrCreateFont(text.m_pFont);
    // The font is recorded before the null check below, so one without a renderer font is still
    // listed, once.
    if (std::find_if(m_fonts.begin(), m_fonts.end(),
                     [&](const auto& e) { return e.first == text.m_pFont; }) == m_fonts.end())
        m_fonts.emplace_back(text.m_pFont, pFont);
    if (pFont == nullptr)
        return;
    STextRun run;
    SetUpTextRun(run, nullptr, resources, state, pStrings, nCount, textMatrix, text, fill, stroke, bClip,
                 pFont);
    const CEncoding* pEncoding = text.m_pFont->GetEncoding();
    run.m_bJapan1 = text.m_pFont->IsComposite() && pEncoding != nullptr &&
                    pEncoding->GetOrdering() != nullptr &&
                    std::strcmp(pEncoding->GetOrdering(), "Japan1") == 0;
    // The layout's codes, glyph indices and positions are parallel arrays, read below with one
    // index.
    LayoutTextRun(run);
    FT_Face face = pFont->m_pFace;
    const bool bNames = m_bNames && face != nullptr && FT_HAS_GLYPH_NAMES(face);
    for (std::size_t i = 0; i < run.m_glyphIndices.size(); ++i) {
        SLaidOutGlyph g;
        g.m_pFont = text.m_pFont;
        g.m_pRendererFont = pFont;
        g.m_nCode = run.m_glyphCodes[i];
        g.m_nGlyph = run.m_glyphIndices[i];
        if (pFont->m_bType3) {
            // Type 3 names are looked up by the low byte of the code: 0x141 gives 0x41.
            const char* szName =
                pEncoding != nullptr ? pEncoding->GetGlyphName(static_cast<int>(g.m_nCode & 0xFF)) : nullptr;
            if (szName != nullptr)
                g.m_name = szName;
        } else if (bNames) {
            char szName[128] = {};
            if (FT_Get_Glyph_Name(face, g.m_nGlyph, szName, sizeof szName) == 0)
                g.m_name = szName;
        }
        // The origin in user space: the glyph position (with the rise) under the text matrix.
        const double x = run.m_glyphPositions[i].first, y = run.m_glyphPositions[i].second + text.m_dTextRise;
        // With a = d = 12, b = c = 0, e = 100 and f = 700, a glyph at (0.5, 0) without rise lands
        // at (106, 700).
        g.m_dX = textMatrix.a * x + textMatrix.c * y + textMatrix.e;
        g.m_dY = textMatrix.b * x + textMatrix.d * y + textMatrix.f;
        g.m_nRun = m_nRuns;
        g.m_dSize = text.m_dFontSize;
        m_glyphs.push_back(std::move(g));
    }
    ReleaseTextRunBuffers(run);
    // Calls that returned early for want of a font take no run number.
    ++m_nRuns;
}

} // namespace PDF
