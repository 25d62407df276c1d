// Pattern and shading set-up of the image renderer: the colour generator of a shading
// dictionary (function-based, axial and radial through the span generators of
// spangenerators.h; meshes over the mesh data reader into the raster of meshes.h; unreadable
// mesh data and unknown types as solid gray), the pattern resources of the
// content being rendered (shading patterns and tiling patterns with their rendered tile), and
// the transparency test of page rendering.
//
// Hostile input is bounded: a tiling pattern whose tile is being built is not built again inside
// itself, tiles nest at most kMaxNestedContentDepth deep (shared with every content parse), the
// copies of a cell drawn into its tile are limited by kMaxTileCopies, every cell parse counts
// against the document's CImageRendererDocument::kMaxCellParses, and the transparency test
// marks every owner before it looks into it, so resources that list themselves end.
#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "base/map.h"
#include "pdf/objects/object.h"
#include "render/engine/colgen.h"
#include "render/engine/surface.h"

namespace PDF {

class CObject;
class CImageRenderer;
class CImageRendererDocument;

// The most copies of a pattern cell drawn into its tile ((2·nx + 1)(2·ny + 1)); a pattern that
// needs more is painted as not tiled.
constexpr int64_t kMaxTileCopies = 256;
// A tile of more device pixels than this is cut down to its content's bounds first.
constexpr double kMaxTileArea = 300000;
// The most pattern cells rendered for one painted area of a pattern painted as not tiled; an
// area that needs more is filled from one rendered cell through the pattern sampler.
constexpr int64_t kMaxCellsPerArea = 4096;

// The generator of a shading dictionary, or none. box is the shading's BBox on return (kept as
// given when it has none); matrix maps shading space to device pixels; bUseBackground keeps the
// Background (shading patterns).
void CreateShadingColorGenerator(EREI::CColGenPtr& pGenerator, CImageRenderer& renderer, CObject* pShading,
                                 BSE::CRect& box, const BSE::CTransformMatrix& matrix, bool bUseBackground);

// The identity key of an object in maps: number and generation when indirect, else the object.
struct SObjectKey {
    int64_t m_nNumber;
    const void* m_pObject;
};
SObjectKey ObjectKeyOf(CObject* p);

// The pattern matrix for the pattern sampler, which maps the integer corner of a device pixel:
// moved by half a pixel, so that the sampler reads the cell at the pixel's centre.
BSE::CTransformMatrix PixelCentres(const BSE::CTransformMatrix& patternMatrix);

// A pattern made ready for painting: its colour generator.
class CImageRendererResource {
public:
    CImageRendererResource() = default;
    virtual ~CImageRendererResource();
    CImageRendererResource(const CImageRendererResource&) = delete;
    CImageRendererResource& operator=(const CImageRendererResource&) = delete;

    EREI::CColGen* GetColorGenerator() const { return m_pGenerator.Get(); }
    virtual bool IsTiling() const { return false; }
    virtual int GetPaintType() const { return 1; }

protected:
    EREI::CColGenPtr m_pGenerator;
};

class CImageRendererShadingPattern : public CImageRendererResource {
public:
    // matrix: the renderer's transformation matrix the pattern is used under.
    CImageRendererShadingPattern(CImageRenderer& renderer, CImageRendererDocument* pDocument, CObject* pPattern,
                                 const BSE::CTransformMatrix& matrix);
    ~CImageRendererShadingPattern() override;

private:
    PDF::CObjectPtr m_pShading;
    [[maybe_unused]] CImageRendererDocument* m_pDocument;
};

class CImageRendererTilingPattern : public CImageRendererResource {
public:
    CImageRendererTilingPattern(CImageRenderer& renderer, CImageRendererDocument* pDocument, CObject* pPattern,
                                const BSE::CTransformMatrix& matrix);
    ~CImageRendererTilingPattern() override;

    bool IsTiling() const override { return true; }
    int GetPaintType() const override { return m_nPaintType; }
    const BSE::CTransformMatrix& GetPatternMatrix() const { return m_matrix; }
    CObject* GetPatternObject() const { return m_pPattern.Get(); }
    double GetXStep() const { return m_dXStep; }
    double GetYStep() const { return m_dYStep; }
    // The rendered tile (owned), or null.
    REN::CSurface* GetTileSurface() const { return m_pTile; }
    // 4 tiled, 0 painted once (not tiled), -1 solid gray or no generator.
    int GetTilingMode() const { return m_nTilingMode; }
    // Cell copies drawn into the tile.
    int64_t GetCopies() const { return m_nCopies; }
    // The BBox the tile was made for (cut down to the content's bounds when that was needed).
    const BSE::CRect& GetTileBox() const { return m_tileBox; }

private:
    void Build(CImageRenderer& renderer, CImageRendererDocument* pDocument, CObject* pPattern);

    int m_nPaintType = 0;
    PDF::CObjectPtr m_pPattern;
    BSE::CTransformMatrix m_matrix;
    REN::CSurface* m_pTile = nullptr;
    int m_nTilingMode = -1;
    int64_t m_nCopies = 0;
    BSE::CRect m_tileBox;
    double m_dXStep = 0, m_dYStep = 0;
};

// True when the resources of a page, form or pattern use transparency. The memo maps 4-byte
// object numbers to 1 (none), 2 (transparency) or 3 (being examined); it is shared by the calls
// of one page.
bool UsesTransparency(BSE::CBasicMap& memo, CObject* pOwner);

} // namespace PDF
