// The glyphs a page's content shows, laid out as text painting lays them out: a receiver of
// graphics operators that sets up a text run for every ShowText (fonts made through the renderer
// document), lays it out and keeps per glyph its code, glyph index, glyph name and origin in user
// space (the glyph position in text space, with the text rise, under the text matrix; the CTM
// is not applied). Forms and transparency groups are entered, never inside themselves, bounded by
// the content parser's nesting bound and the renderer document's budget of content entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "docmodel/graphicsstate.h"
#include "render/rendererfonts.h"

namespace PDF {

class CImageRendererDocument;

struct SLaidOutGlyph {
    CFont* m_pFont = nullptr;
    CImageRendererFont* m_pRendererFont = nullptr;
    uint32_t m_nCode = 0;
    uint16_t m_nGlyph = 0;
    std::string m_name; // the face's glyph name, the Type 3 encoding name, or empty
    double m_dX = 0;
    double m_dY = 0;
    int m_nRun = 0;     // the ShowText call, counted from 0
    double m_dSize = 0; // its font size
};

class CGlyphLister : public PDFDOC::IGraphicsOperators {
public:
    explicit CGlyphLister(CImageRendererDocument* pDocument) : m_pDocument(pDocument) {}
    // Lays out the content with its resources; false when it was not read to its end.
    bool List(PDF::IByteStream* pContent, PDF::CObject* pResources);

    const std::vector<SLaidOutGlyph>& GetGlyphs() const { return m_glyphs; }
    // The fonts shown, in order of first use (null where no renderer font could be made).
    const std::vector<std::pair<CFont*, CImageRendererFont*>>& GetFonts() const { return m_fonts; }
    // Without names the glyph names are not looked up.
    void SetWantNames(bool b) { m_bNames = b; }

    void SaveState() override {}
    void RestoreState() override {}
    void ConcatMatrix(const BSE::CTransformMatrix&) override {}
    void SetSoftMask(PDF::CResources&, PDF::CObject*, const PDFDOC::SGraphicsState&) override {}
    void PaintPath(PDF::CResources&, const BSE::CPath&, const PDFDOC::SPaint&, bool, const PDFDOC::SPaint&,
                   const PDFDOC::SLineStyle&, bool, bool, const PDFDOC::SRenderingParams&, double,
                   double) override {}
    void PaintImage(PDF::CResources&, PDF::CImage&, bool, const PDFDOC::SRenderingParams&, bool,
                    double) override {}
    void PaintImageMask(PDF::CResources&, PDF::CImage&, const PDFDOC::SPaint&,
                        const PDFDOC::SRenderingParams&, bool, double) override {}
    void PaintForm(PDF::CResources& resources, PDF::CObject* pForm,
                   const PDFDOC::SGraphicsState& state) override;
    void PaintGroup(PDF::CResources& resources, PDF::CObject* pForm, const PDFDOC::SGraphicsState& state,
                    bool, const PDFDOC::SRenderingParams&, double) override {
        PaintForm(resources, pForm, state);
    }
    void PaintShading(PDF::CResources&, PDF::CObject*, bool, const PDFDOC::SRenderingParams&, double,
                      double) override {}
    void BeginText(bool) override {}
    void EndText() override {}
    void ShowText(PDF::CResources& resources, const PDFDOC::SGraphicsState& state,
                  const PDF::CContentParserBase::SOperand* pStrings, int nCount,
                  const BSE::CTransformMatrix& textMatrix, const PDFDOC::STextState& text,
                  const PDFDOC::SPaint& fill, const PDFDOC::SPaint& stroke, const PDFDOC::SLineStyle& line,
                  bool bClip, const PDFDOC::SRenderingParams& params, double dFlatness,
                  double dSmoothness) override;
    void EndContent(PDFDOC::CGraphicsStateStack&) override {}

private:
    CImageRendererDocument* m_pDocument;
    std::vector<SLaidOutGlyph> m_glyphs;
    std::vector<std::pair<CFont*, CImageRendererFont*>> m_fonts;
    bool m_bNames = true;
    int m_nRuns = 0;
};

} // namespace PDF
