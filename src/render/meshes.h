// Mesh shadings (free-form and lattice-form triangle meshes, Coons and tensor-product patch
// meshes): the mesh is drawn once into an off-screen raster covering the shading's box, which
// then serves every fill like an image.
//
// The off-screen raster is in the colour space of the surface it is painted into: vertex and
// corner colours are converted there, and triangles and patch cells interpolate the converted
// components. A first triangle or patch whose flag asks for a previous one (none read yet) is
// read and not drawn.
#pragma once

#include <memory>

#include "base/geometry.h"
#include "colour/values/colorvalue.h"
#include "render/engine/spangen.h"
#include "render/engine/surface.h"

namespace EREI {
class CShadingStream;
}

namespace PDF {

// The most points along one direction of a patch's subdivision grid, and the fewest.
constexpr int kMaxPatchGridPoints = 128;
constexpr int kMinPatchGridPoints = 8;
// The most work one mesh may cost, counted as the pixels of the bounding boxes of its triangles
// and patch cells (each at least 256): beyond it the rest of the mesh is not drawn
// (traced), so that hostile data cannot keep the renderer busy for hours.
constexpr int64_t kMaxMeshWork = int64_t(1) << 30;

class CGenericShadingGenerator : public REN::CSpanGenerator {
public:
    // The destination surface, the shading's colour space, its box in shading space, the
    // shading-to-device matrix and the Background colour (possibly empty); null when no raster
    // can be made.
    static CGenericShadingGenerator* Create(REN::ISurface* pDestination, DOC::IColorSpace* pColorSpace,
                                            const BSE::CRect& box, const BSE::CTransformMatrix& matrix,
                                            const DOC::CColorValue& background);

    const unsigned char* Generate(int row, const REN::CSpan& span) override;

    REN::CTransparentSurface* GetSurface() const { return m_pSurface.get(); }
    // Shading space to the off-screen raster's pixels.
    const BSE::CTransformMatrix& GetMatrix() const { return m_matrix; }

    // Draw the mesh of a shading stream of type 4 to 7 into the raster (read to its end).
    // Answers the triangles or patch cells drawn.
    int64_t DrawMesh(int nType, EREI::CShadingStream& stream, DOC::IColorSpace* pColorSpace, int nVerticesPerRow);

protected:
    CGenericShadingGenerator(REN::ISurface* pDestination, const BSE::CTransformMatrix& toDevice, int nWidth,
                             int nHeight, const BSE::CTransformMatrix& matrix);
    ~CGenericShadingGenerator() override;

private:
    std::unique_ptr<REN::CTransparentSurface> m_pSurface;
    BSE::CTransformMatrix m_matrix;
    BSE::CObjectPtr<REN::CSpanGenerator> m_pImage;
};

// The constructor the engine's factory calls for mesh shadings (installed by
// InstallSpanGenerators).
REN::CSpanGenerator* NewMeshShading(REN::ISurface* pTarget, int nType, DOC::IColorSpace* pColorSpace,
                                    const BSE::CRect& area, const BSE::CTransformMatrix& matrix,
                                    const DOC::CColorValue& background, EREI::CShadingStream* pStream,
                                    int nVerticesPerRow);

// The drawing statistics of the last mesh drawn on this thread (tests).
struct SMeshStatistics {
    int64_t m_nTriangles = 0;
    int64_t m_nCells = 0;
    int m_nLastGridI = 0, m_nLastGridJ = 0;
    int64_t m_nWork = 0;
    bool m_bCut = false;
};
const SMeshStatistics& GetLastMeshStatistics();

} // namespace PDF
