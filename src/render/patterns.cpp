/*
 * Supplies the colour generators the renderer paints with, for solid colours, shadings and tiling
 * patterns, and tests whether content needs transparency. Patterns are first registered by Install
 * together with the current matrix; PrepareColor later looks one up through Find, which builds it
 * on first use and keeps it. A shading pattern gets its generator from the shading dictionary, a
 * tiling pattern by rendering its cell into a surface of its own. The document's record of tiles
 * in progress is shared by these steps and stops a pattern from painting itself. The transparency
 * test is separate: it walks nested resources and remembers its answers by object number.
 */
#include "render/patterns.h"

#include <cmath>
#include <cstring>

#include "base/trace.h"
#include "colour/function.h"
#include "colour/pdfcolorspace.h"
#include "docmodel/contentstreamparser.h"
#include "pdf/document/document.h"
#include "pdf/objects/utilities.h"
#include "render/bboxcomputer.h"
#include "render/engine/shadingstream.h"
#include "render/spangenerators.h"
#include "render/imagerenderer.h"

namespace PDF {

namespace {

constexpr const char* kShadingComponent = "Renderer";
constexpr const char* kTilingComponent = "TilingPattern";

DOC::IColorSpace* SpaceInterface(CColorSpace* p) { return CColorSpace::AsInterface(p); }

// Missing entries, non-numbers and non-finite numbers all give the default, so the geometry below
// starts from finite values.
double RealOf(CObject* p, double dDefault) {
    if (!p || !(p->IsInteger() || p->IsReal()))
        return dDefault;
    const double v = p->GetRealValue();
    return std::isfinite(v) ? v : dDefault;
}

// A missing or non-numeric entry reads as 0, which is no valid ShadingType, PatternType or
// PaintType and so matches none of the cases tested.
int64_t IntegerOf(CObject* p) { return p && (p->IsInteger() || p->IsReal()) ? p->GetIntegerValue() : 0; }

EREI::IColGenFactory* FactoryOf(CImageRenderer& renderer) {
    EREI::ISurface* pSurface = renderer.GetEngineSurface();
    return pSurface ? pSurface->GetColGenFactory() : nullptr;
}

// The solid gray that stands for what cannot be painted.
EREI::CColGenPtr SolidGray(CImageRenderer& renderer) {
    // The result is empty when there is no engine surface or no document, so callers can still end
    // up without a generator.
    EREI::IColGenFactory* pFactory = FactoryOf(renderer);
    CDocument* pDocument = renderer.GetDocument() ? renderer.GetDocument()->GetDocument() : nullptr;
    if (!pFactory || !pDocument)
        return {};
    DOC::CColorValue gray;
    gray.SetGrayFromRGB(0x808080);
    return pFactory->CreateSolid(gray, SpaceInterface(pDocument->GetStandardColorSpace(0)));
}

// A BM entry (a one-element array counts as its element) that is present and not one of the
// allowed names.
bool IsOtherBlendMode(CObject* pBM, bool bCompatibleToo) {
    // An absent entry leaves the blend mode alone and does not count. An entry without a name, or
    // an array whose single element is null, does count. The tiling test passes false for
    // bCompatibleToo, so there Compatible counts as another mode too.
    if (!pBM)
        return false;
    CObjectPtr p(pBM);
    if (p->IsArray() && p->GetSize() == 1)
        p = (*p)[0];
    if (p.IsNull())
        return true;
    const char* sz = p->GetName();
    if (sz && std::strcmp(sz, "Normal") == 0)
        return false;
    if (sz && bCompatibleToo && std::strcmp(sz, "Compatible") == 0)
        return false;
    return true;
}

// Every entry of a sub-dictionary of the resources, as (value) to the visitor; stops when it
// answers true and answers that.
template <class F> bool AnyEntry(CObject* pResources, const char* szKey, F&& visit) {
    CObjectPtr pDict = GetEntry(pResources, szKey);
    if (pDict.IsNull() || !pDict->IsDictionary())
        return false;
    // Null values are skipped, so the visitor gets a real object. A visitor that answers false
    // throughout turns this into a plain loop, as Install does.
    for (int pos = pDict->GetBegin(); pos != pDict->GetEnd(); pos = pDict->GetNext(pos)) {
        CObjectPtr pValue = pDict->GetValue(pos);
        if (!pValue.IsNull() && visit(pValue.Get()))
            return true;
    }
    return false;
}

bool AnyOtherBlendMode(CObject* pResources) {
    return AnyEntry(pResources, "ExtGState",
                    [](CObject* pState) { return IsOtherBlendMode((*pState)["BM"].Get(), false); });
}

double DeviceArea(const BSE::CRect& box, const BSE::CTransformMatrix& m) {
    BSE::CRect device = box;
    m.TransformRect(device);
    // A non-finite area becomes HUGE_VAL, because NaN would compare false against the tile limit
    // and pass for a small cell.
    const double a = (device.x2 - device.x1) * (device.y2 - device.y1);
    return std::isfinite(a) ? a : HUGE_VAL;
}

} // namespace

SObjectKey ObjectKeyOf(CObject* p) {
    SObjectKey key;
    // The maps are given the key as raw bytes with its full size, so padding and the unused member
    // must be zero for equal keys to match.
    std::memset(&key, 0, sizeof key);
    // An indirect object is known by its numbers, whichever pointer leads to it: object 5,
    // generation 0 gives 5 << 20 = 5242880. A direct object has only its address.
    if (p->GetObjNumber() > 0)
        key.m_nNumber = static_cast<int64_t>(p->GetObjNumber()) << 20 | (p->GetGenNumber() & 0xFFFFF);
    else
        key.m_pObject = p;
    return key;
}

// Shifts the target by half a pixel, so that whole pixel indices stand for pixel centres: a
// pattern point that fell on 10.5, the centre of pixel 10, now maps to 10.
BSE::CTransformMatrix PixelCentres(const BSE::CTransformMatrix& patternMatrix) {
    BSE::CTransformMatrix m = patternMatrix;
    m.e -= 0.5;
    m.f -= 0.5;
    return m;
}

// ---------------------------------------------------------------------------------------------
// Shadings

void CreateShadingColorGenerator(EREI::CColGenPtr& pGenerator, CImageRenderer& renderer, CObject* pShading,
                                 BSE::CRect& box, const BSE::CTransformMatrix& matrix, bool bUseBackground) {
    // Cleared first, so that an early return leaves the caller without a generator instead of with
    // an old one.
    pGenerator = nullptr;
    EREI::IColGenFactory* pFactory = FactoryOf(renderer);
    CDocument* pDocument = renderer.GetDocument() ? renderer.GetDocument()->GetDocument() : nullptr;
    if (!pShading || !pFactory || !pDocument)
        return;
    CObjectLoadGuard guard(pShading, false);
    const int64_t nType = IntegerOf((*pShading)["ShadingType"].Get());
    // The renderer's own colour space serves a shading that names none.
    CColorSpace* pSpace = renderer.GetColorSpace();
    CObjectPtr pSpaceObject = (*pShading)["ColorSpace"];
    if (!pSpaceObject.IsNull())
        pSpace = CreateColorSpace(pDocument, pSpaceObject.Get());
    // The shading's BBox replaces the box passed in, also for the caller, since box is a
    // reference.
    CObjectPtr pBBox = (*pShading)["BBox"];
    if (!pBBox.IsNull())
        box = ReadRect(pBBox.Get());
    DOC::CColorValue background;
    const int n = pSpace ? pSpace->GetComponentCount() : 0;
    if (bUseBackground) {
        CObjectPtr pBackground = (*pShading)["Background"];
        // The count is checked against kMaxComponents before the fixed component array is filled.
        // Background elements that are missing or not numbers become 0.
        if (!pBackground.IsNull() && pBackground->IsArray() && n > 0 && n <= DOC::CColorValue::kMaxComponents) {
            background.m_nCount = n;
            for (int i = 0; i < n; ++i)
                background.m_aComponents[i] = RealOf((*pBackground)[i].Get(), 0);
        }
    }
    DOC::IColorSpace* pInterface = SpaceInterface(pSpace);
    switch (nType) {
    case 1: {
        double domain[4] = {0, 1, 0, 1};
        CObjectPtr pDomain = (*pShading)["Domain"];
        if (!pDomain.IsNull() && pDomain->IsArray())
            for (int i = 0; i < 4; ++i)
                domain[i] = RealOf((*pDomain)[i].Get(), domain[i]);
        // The shading's Matrix leads from the function's domain to the space that matrix starts
        // from. The two are combined and then inverted, so the generator can go from a raster
        // position back to the function's inputs.
        BSE::CTransformMatrix m = matrix;
        m.Multiply(ReadMatrix((*pShading)["Matrix"].Get()));
        m.Invert();
        CObjectPtr pFunction = (*pShading)["Function"];
        CFunction* pFn = pFunction.IsNull() ? nullptr : CFunction::Create(pFunction.Get());
        pGenerator = pFactory->CreateType1Shading(pInterface, m, background, domain, pFn);
        return;
    }
    case 2:
    case 3: {
        // An axial shading has two points, a radial one two circles of x, y and radius. Missing
        // coordinates stay at 0.
        const int nCoords = nType == 2 ? 4 : 6;
        double coords[6] = {};
        CObjectPtr pCoords = (*pShading)["Coords"];
        for (int i = 0; i < nCoords && !pCoords.IsNull(); ++i)
            coords[i] = RealOf((*pCoords)[i].Get(), 0);
        double t0 = 0, t1 = 1;
        CObjectPtr pDomain = (*pShading)["Domain"];
        if (!pDomain.IsNull() && pDomain->IsArray()) {
            t0 = RealOf((*pDomain)[0].Get(), 0);
            t1 = RealOf((*pDomain)[1].Get(), 1);
        }
        bool bExtend[2] = {false, false};
        CObjectPtr pExtend = (*pShading)["Extend"];
        for (int i = 0; i < 2 && !pExtend.IsNull(); ++i) {
            CObjectPtr p = (*pExtend)[i];
            bExtend[i] = !p.IsNull() && p->GetBooleanValue();
        }
        CObjectPtr pFunction = (*pShading)["Function"];
        CFunction* pFn = pFunction.IsNull() ? nullptr : CFunction::Create(pFunction.Get());
        // Without a function there are no colours to tabulate, so nothing is painted; an unusable
        // mesh below is replaced by gray instead.
        if (!pFn) {
            BSE_TRACE("D", kShadingComponent, "Shading without a usable function");
            return;
        }
        // Entry k is the function at t0 + k (t1 - t0) / 255; the generator turns it into a pixel.
        DOC::CColorValue* pTable = new DOC::CColorValue[256];
        // 256 entries have 255 gaps between them, so entry 0 lies at t0 and entry 255 at t1, up to
        // rounding. With the domain 0 to 1, entry 51 belongs to t = 0.2.
        const double dt = (t1 - t0) / 255;
        double t = t0;
        for (int k = 0; k < 256; ++k, t += dt) {
            double inputs[CFunction::kMaxPairs] = {t};
            // Outputs start at 0 for each entry, so a component that the function does not set is
            // 0 and not the previous entry's value.
            double outputs[CFunction::kMaxPairs] = {};
            pFn->Evaluate(inputs, outputs);
            pTable[k].m_nCount = n > 0 && n <= DOC::CColorValue::kMaxComponents ? n : 0;
            for (int i = 0; i < pTable[k].m_nCount && i < CFunction::kMaxPairs; ++i)
                pTable[k].m_aComponents[i] = outputs[i];
        }
        delete pFn;
        BSE::CTransformMatrix inverse = matrix;
        inverse.Invert();
        if (nType == 2)
            pGenerator = pFactory->CreateType2Shading(pInterface, box, inverse, background, coords, bExtend[0],
                                                      bExtend[1], pTable);
        else
            pGenerator = pFactory->CreateType3Shading(pInterface, box, inverse, background, coords, bExtend[0],
                                                      bExtend[1], pTable);
        // The table ends here, so the factory methods must not keep the pointer they were given.
        delete[] pTable;
        return;
    }
    case 4:
    case 5:
    case 6:
    case 7:
    {
        // A mesh keeps its vertices in stream data. A shading object that is no stream leaves
        // pData null and ends in the gray below.
        BSE::CObjectPtr<IByteStream> pData(pShading->IsStream() ? pShading->OnGetDecodedStream() : nullptr);
        BSE::CObjectPtr<EREI::CShadingStream> pStream;
        // Type 5 is told apart because its lattice data carry no edge flags, unlike the other
        // three mesh types.
        if (pData.Get())
            pStream = new EREI::CShadingStream(pData.Get(), pShading, n, nType != 5);
        if (!pStream.Get() || !pStream->IsValid()) {
            BSE_TRACE("D", kShadingComponent, "Invalid shading stream");
            pGenerator = SolidGray(renderer);
            return;
        }
        // The mesh raster covers the box within the raster (all of the raster without a box).
        BSE::CTransformMatrix inverse = matrix;
        inverse.Invert();
        const REN::CTransparentSurface* pRaster = renderer.GetSurface();
        BSE::CRect visible(0, 0, pRaster ? pRaster->GetWidth() : 1, pRaster ? pRaster->GetHeight() : 1);
        // Brings the raster's rectangle back into the shading's space, where it can be intersected
        // with the box. Normalising is needed because a mirroring matrix can exchange the corners.
        inverse.TransformRect(visible);
        visible.Normalize();
        BSE::CRect area = box;
        area.Normalize();
        // The negated comparisons catch an empty box and one with NaN sides alike; either is
        // replaced by the visible area.
        if (!(area.x2 - area.x1 > 0) || !(area.y2 - area.y1 > 0)) {
            area = visible;
        } else {
            area.x1 = std::fmax(area.x1, visible.x1);
            area.y1 = std::fmax(area.y1, visible.y1);
            area.x2 = std::fmin(area.x2, visible.x2);
            area.y2 = std::fmin(area.y2, visible.y2);
            if (!(area.x1 < area.x2 && area.y1 < area.y2))
                return; // nothing of it can be seen
        }
        const int64_t nPerRow = IntegerOf((*pShading)["VerticesPerRow"].Get());
        // Values outside the positive int range become 0 before the narrowing cast.
        const int nVerticesPerRow = nPerRow > 0 && nPerRow < 0x7FFFFFFF ? static_cast<int>(nPerRow) : 0;
        switch (nType) {
        case 4: pGenerator = pFactory->CreateType4Shading(pInterface, area, matrix, background, pStream.Get()); break;
        case 5:
            pGenerator =
                pFactory->CreateType5Shading(pInterface, area, matrix, background, pStream.Get(), nVerticesPerRow);
            break;
        case 6: pGenerator = pFactory->CreateType6Shading(pInterface, area, matrix, background, pStream.Get()); break;
        default: pGenerator = pFactory->CreateType7Shading(pInterface, area, matrix, background, pStream.Get()); break;
        }
        return;
    }
    // Also reached when ShadingType is missing, since it then reads as 0.
    default:
        BSE_TRACE("D", kShadingComponent, "Unimplemented shading type %d", static_cast<int>(nType));
        pGenerator = SolidGray(renderer);
        return;
    }
}

CImageRendererResource::~CImageRendererResource() = default;

CImageRendererShadingPattern::CImageRendererShadingPattern(CImageRenderer& renderer, CImageRendererDocument* pDocument,
                                                           CObject* pPattern, const BSE::CTransformMatrix& matrix)
    : m_pDocument(pDocument) {
    if (!pPattern)
        return;
    // Only a starting value: CreateShadingColorGenerator replaces it if the shading has a BBox of
    // its own.
    BSE::CRect box = ReadRect((*pPattern)["BBox"].Get());
    m_pShading = (*pPattern)["Shading"];
    BSE::CTransformMatrix m = matrix;
    CObjectPtr pMatrix = (*pPattern)["Matrix"];
    // The pattern's Matrix is combined with the matrix stored at installation, not with the one in
    // force when the pattern is painted.
    if (!pMatrix.IsNull())
        m.Multiply(ReadMatrix(pMatrix.Get()));
    if (!m_pShading.IsNull())
        CreateShadingColorGenerator(m_pGenerator, renderer, m_pShading.Get(), box, m, true);
}

CImageRendererShadingPattern::~CImageRendererShadingPattern() = default;

// ---------------------------------------------------------------------------------------------
// Tiling patterns

CImageRendererTilingPattern::CImageRendererTilingPattern(CImageRenderer& renderer, CImageRendererDocument* pDocument,
                                                         CObject* pPattern, const BSE::CTransformMatrix& matrix)
    : m_pPattern(pPattern), m_matrix(matrix) {
    // Without a pattern or a document nothing is built, and the object has no generator to offer.
    if (pPattern && pDocument && pDocument->GetDocument())
        Build(renderer, pDocument, pPattern);
}

CImageRendererTilingPattern::~CImageRendererTilingPattern() {
    m_pGenerator = nullptr; // it reads the tile
    // The surface was detached from the renderer that drew it, which makes this object its owner.
    delete m_pTile;
}

// Ends in one of two ways unless it returns early. In mode 4 the cell is rendered into the tile,
// with neighbouring copies where they overlap. In mode 0 the surface is created without drawing
// the content and m_nCopies is 0. bTiled starts from the resources and is lowered by each limit
// that is exceeded.
void CImageRendererTilingPattern::Build(CImageRenderer& renderer, CImageRendererDocument* pDocument,
                                        CObject* pPattern) {
    CObjectLoadGuard guard(pPattern, false);
    m_nPaintType = static_cast<int>(IntegerOf((*pPattern)["PaintType"].Get()));
    BSE::CRect bbox = ReadRect((*pPattern)["BBox"].Get());
    const double xStep = RealOf((*pPattern)["XStep"].Get(), 0);
    const double yStep = RealOf((*pPattern)["YStep"].Get(), 0);
    m_dXStep = xStep;
    m_dYStep = yStep;
    CObjectPtr pResources = (*pPattern)["Resources"];
    EREI::IColGenFactory* pFactory = FactoryOf(renderer);
    if (!pFactory)
        return;
    // Another blend mode needs the backdrop the pattern is painted on, which a separately rendered
    // tile does not have.
    bool bTiled = !AnyOtherBlendMode(pResources.Get());
    // Both steps are divisors in the copy count below, so a zero step has to leave here.
    if (xStep == 0 || yStep == 0) {
        BSE_TRACE("D", kTilingComponent, "Pattern replaced by solid gray color");
        m_pGenerator = SolidGray(renderer);
        return;
    }
    CObjectPtr pMatrix = (*pPattern)["Matrix"];
    if (!pMatrix.IsNull())
        m_matrix.Multiply(ReadMatrix(pMatrix.Get()));
    CDocument* pDoc = pDocument->GetDocument();
    // An uncoloured cell serves as a mask only; PrepareColor combines it with the actual colour.
    // It is therefore rendered in the standard space that SolidGray also uses, not in the
    // renderer's.
    CColorSpace* pTileSpace = m_nPaintType == 2 ? pDoc->GetStandardColorSpace(0) : renderer.GetColorSpace();
    BSE::CObjectPtr<IByteStream> pContent(pPattern->OnGetDecodedStream());

    // A BBox is often far larger than what is drawn in it, so a cell over the limit is measured
    // before tiling is given up.
    if (bTiled && DeviceArea(bbox, m_matrix) > kMaxTileArea) {
        // Cut the cell down to what its content covers (in pattern space).
        CBBoxComputer computer(pDocument);
        if (pContent.Get()) {
            pContent->Reset();
            computer.Measure(pContent.Get(), pResources.Get());
        }
        if (computer.IsEmpty()) {
            bTiled = false;
        } else {
            BSE::CRect cut; // field by field: the constructor would order the corners
            cut.x1 = std::fmax(bbox.x1, computer.m_box.x1);
            cut.y1 = std::fmax(bbox.y1, computer.m_box.y1);
            cut.x2 = std::fmin(bbox.x2, computer.m_box.x2);
            cut.y2 = std::fmin(bbox.y2, computer.m_box.y2);
            // The content lies wholly outside the BBox, so the intersection is inverted and there
            // is nothing to put on a tile.
            if (cut.x1 > cut.x2 || cut.y1 > cut.y2)
                bTiled = false;
            else
                bbox = cut;
            // The cut cell must now be strictly below the limit; if it is still too large, the
            // pattern is not tiled.
            if (bTiled && !(DeviceArea(bbox, m_matrix) < kMaxTileArea))
                bTiled = false;
        }
    }

    // Copies of the cell: nx, ny each way when the BBox is larger than a step.
    const double bw = bbox.x2 - bbox.x1, bh = bbox.y2 - bbox.y1;
    double nx = 0, ny = 0;
    // A cell larger than its step overlaps its neighbours, so their content must appear in the
    // tile too. With a width of 25 and a step of 10, nx = floor(2.5 + 0.5) = 3; with a height
    // equal to its step, ny = floor(1.5) = 1. That makes 7 * 3 = 21 copies. If neither side
    // exceeds its step, one copy is enough.
    if (bw > std::fabs(xStep) || bh > std::fabs(yStep)) {
        nx = std::floor(bw / std::fabs(xStep) + 0.5);
        ny = std::floor(bh / std::fabs(yStep) + 0.5);
    }
    const double copies = (2 * nx + 1) * (2 * ny + 1);
    // Written as a negation so that a NaN count is refused too. The limit also bounds nx and ny
    // before they are cast to int.
    if (bTiled && !(copies <= static_cast<double>(kMaxTileCopies))) {
        BSE_TRACE("D", kTilingComponent, "Pattern cell repeated too often: not tiled");
        bTiled = false;
    }

    BSE::CObjectPtr<CImageRenderer> pTile;
    if (bTiled) {
        // Lives to the end of this block and so covers the rendering below, during which a cell
        // can build further patterns and come back here.
        PDFDOC::CNestedContentGuard depth;
        if (!depth.IsAllowed()) {
            BSE_TRACE("D", kTilingComponent, "Pattern tiles nested too deeply: not painted");
            return;
        }
        // A cell that paints with its own pattern would otherwise start the same tile over and
        // over.
        if (pDocument->IsTileInProgress(pPattern)) {
            BSE_TRACE("D", kTilingComponent, "Pattern used inside its own tile: not painted");
            return;
        }
        CreateImageRenderer(pTile, pDocument, pTileSpace, bbox, m_matrix, 0, 1, 0, 1, 0, 0, nullptr, 0, 0);
        if (!pTile.Get() || !pTile->GetSurface() || !pTile->GetSurface()->GetData()) {
            bTiled = false;
        } else if (pContent.Get()) {
            // Set only while the cell is being rendered; Find and the test above consult it. It
            // must be removed afterwards, or later uses of the pattern would be refused.
            pDocument->SetTileInProgress(pPattern, true);
            pTile->SaveState();
            const int ix = static_cast<int>(nx), iy = static_cast<int>(ny);
            for (int j = -iy; j <= iy; ++j)
                for (int i = -ix; i <= ix; ++i) {
                    pTile->SaveState();
                    // Moves this copy by whole steps from the cell's origin. The state saved
                    // before it is restored after it, so shifts do not add up and one copy's
                    // graphics state does not reach the next.
                    pTile->Concat(BSE::CTransformMatrix(1, 0, 0, 1, i * xStep, j * yStep));
                    // The same stream is parsed for each copy and has to start from its beginning.
                    pContent->Reset();
                    if (pDocument->SpendCellParse())
                        pTile->Render(pContent.Get(), pResources.Get());
                    pTile->RestoreState();
                    ++m_nCopies;
                }
            pDocument->SetTileInProgress(pPattern, false);
        }
    }
    if (!bTiled) {
        // A box without width or height cannot give a surface, so a unit box takes its place.
        if (bbox.x2 - bbox.x1 == 0 || bbox.y2 - bbox.y1 == 0)
            bbox = BSE::CRect(0, 0, 1, 1);
        CreateImageRenderer(pTile, pDocument, pTileSpace, bbox, m_matrix, 0, 1, 0, 1, 1, 1, nullptr, 0, 0);
        m_nCopies = 0;
    }
    if (!pTile.Get())
        return;
    pDocument->CountTileBuilt();
    bbox.Normalize();
    m_tileBox = bbox;
    m_nTilingMode = bTiled ? 4 : 0;
    // Read while the renderer still holds its surface. The accessor needs this matrix to find a
    // pattern position in the tile's pixels.
    const BSE::CTransformMatrix cellToImage = pTile->GetBaseMatrix();
    // The renderer goes away at the end of this method while the generator continues to read the
    // pixels, so the surface is taken over here.
    m_pTile = pTile->DetachSurface();
    if (!m_pTile)
        return;
    REN::CPatternAccessor accessor(cellToImage, PixelCentres(m_matrix), bbox, xStep, yStep);
    if (m_nPaintType == 2)
        m_pGenerator = pFactory->CreateUncoloredPatternImage(m_pTile, accessor, m_nTilingMode);
    else
        m_pGenerator = pFactory->CreatePatternImage(m_pTile, accessor, m_nTilingMode);
}

// ---------------------------------------------------------------------------------------------
// The pattern resources of the content being rendered

struct CImageRendererResources::SPattern {
    CObjectPtr m_pObject;
    int m_nType = 0;
    BSE::CTransformMatrix m_matrix;
    CImageRendererResource* m_pResource = nullptr;
    // Set once building has been tried, even if it gave no generator, so a pattern that cannot be
    // built is not attempted again.
    bool m_bMade = false;
};

namespace {


} // namespace

// The map holds plain pointers, so the entries and the resources built for them are deleted here.
CImageRendererResources::~CImageRendererResources() {
    for (int pos = m_patterns.GetStartPosition(); pos < m_patterns.GetEndPosition();
         pos = m_patterns.GetNextPosition(pos)) {
        SPattern* p = static_cast<SPattern*>(m_patterns.GetValueAt(pos));
        if (p)
            delete p->m_pResource;
        delete p;
    }
}

// Registers the patterns without building them, so unused ones cost no rendering. The visitor
// answers false throughout to reach all entries.
void CImageRendererResources::Install(const CImageRenderer& renderer) {
    AnyEntry(m_pResources.Get(), "Pattern", [&](PDF::CObject* pPattern) {
        const SObjectKey key = ObjectKeyOf(pPattern);
        // The same pattern under a second name, or in a repeated call, keeps its first entry and
        // with it the first matrix.
        if (m_patterns.Lookup(&key, sizeof key))
            return false;
        const int64_t nType = IntegerOf((*pPattern)["PatternType"].Get());
        if (nType != 1 && nType != 2)
            return false;
        SPattern* p = new SPattern;
        p->m_pObject = pPattern;
        p->m_nType = static_cast<int>(nType);
        // Patterns are placed relative to the matrix at installation, so it is stored before the
        // content can change it.
        p->m_matrix = renderer.GetTop().m_matrix;
        m_patterns.SetAt(&key, sizeof key, p);
        return false;
    });
}

// Returns null for a pattern that was not installed. The resource stays owned by the map entry, so
// callers must not delete it.
CImageRendererResource* CImageRendererResources::Find(CImageRenderer& renderer, PDF::CObject* pPattern) {
    if (!pPattern)
        return nullptr;
    const SObjectKey key = ObjectKeyOf(pPattern);
    SPattern* p = static_cast<SPattern*>(m_patterns.Lookup(&key, sizeof key));
    if (!p)
        return nullptr;
    if (!p->m_bMade) {
        CImageRendererDocument* pDocument = renderer.GetDocument();
        // Tested before m_bMade is set, so a refusal inside the pattern's own tile does not
        // prevent a later use outside it from being built.
        if (p->m_nType == 1 && pDocument && pDocument->IsTileInProgress(p->m_pObject.Get())) {
            BSE_TRACE("D", kTilingComponent, "Pattern used inside its own tile: not painted");
            return nullptr;
        }
        // Set before the constructor runs, because that can render content. A nested call for the
        // same entry then gets the null resource instead of building it again.
        p->m_bMade = true;
        if (p->m_nType == 1)
            p->m_pResource = new CImageRendererTilingPattern(renderer, pDocument, p->m_pObject.Get(), p->m_matrix);
        else
            p->m_pResource = new CImageRendererShadingPattern(renderer, pDocument, p->m_pObject.Get(), p->m_matrix);
    }
    return p->m_pResource;
}

// The key is the pointer itself, not the object's number as in ObjectKeyOf, so setting, testing
// and removing must use the same object pointer.
bool CImageRendererDocument::IsTileInProgress(PDF::CObject* pPattern) const {
    return pPattern && m_tilesInProgress.Lookup(&pPattern, sizeof pPattern) != nullptr;
}

void CImageRendererDocument::SetTileInProgress(PDF::CObject* pPattern, bool bOn) {
    if (!pPattern)
        return;
    if (bOn)
        m_tilesInProgress.SetAt(&pPattern, sizeof pPattern, pPattern);
    else
        m_tilesInProgress.RemoveKey(&pPattern, sizeof pPattern);
}

// ---------------------------------------------------------------------------------------------
// The colour-generator cache and the transfer table

bool CImageRenderer::PrepareFillColor(const PDFDOC::SPaint& paint) {
    const bool bReady = PrepareColor(m_fillCache, paint);
    // Assigned on failure too: the cache then holds no generator, and the context must not go on
    // with the previous colour.
    m_context.m_pFillGenerator = m_fillCache.m_pGenerator;
    return bReady;
}

bool CImageRenderer::PrepareStrokeColor(const PDFDOC::SPaint& paint) {
    const bool bReady = PrepareColor(m_strokeCache, paint);
    m_context.m_pStrokeGenerator = m_strokeCache.m_pGenerator;
    return bReady;
}

// Each cache entry remembers one paint, the last one prepared. The same colour space, pattern and
// components return the earlier outcome, including a failure, without building anything.
bool CImageRenderer::PrepareColor(SColorCacheEntry& entry, const PDFDOC::SPaint& paint) {
    const int n = paint.m_color.m_nCount;
    const bool bSame = entry.m_bUsed && entry.m_pColorSpace == paint.m_pColorSpace &&
                       entry.m_color.m_nCount == n && entry.m_pPattern.Get() == paint.m_pPattern.Get() &&
                       (n <= 0 || n > DOC::CColorValue::kMaxComponents ||
                        std::memcmp(entry.m_color.m_aComponents, paint.m_color.m_aComponents,
                                    sizeof(double) * static_cast<size_t>(n)) == 0);
    if (bSame)
        return entry.m_pGenerator.Get() != nullptr;
    // The entry takes over the new paint and drops the old results before anything can fail.
    // Otherwise a failed build would leave the previous generator under the new paint.
    entry.m_bUsed = true;
    entry.m_pColorSpace = paint.m_pColorSpace;
    entry.m_color = paint.m_color;
    entry.m_pPattern = paint.m_pPattern;
    entry.m_pGenerator = nullptr;
    entry.m_pResource = nullptr;
    entry.m_pNotTiled = nullptr;
    EREI::IColGenFactory* pFactory = FactoryOf(*this);
    CColorSpace* pSpace = paint.m_pColorSpace;
    if (!pFactory || !pSpace)
        return false;
    const bool bPattern = pSpace->GetFamily() == DOC::eFamilyPattern;
    if (!bPattern) {
        // A plain colour without components cannot be made into a solid generator.
        if (n <= 0)
            return false;
        entry.m_pGenerator = pFactory->CreateSolid(paint.m_color, SpaceInterface(pSpace));
    } else {
        if (paint.m_pPattern.IsNull() || !m_pResources.Get())
            return false;
        CImageRendererResource* pResource = m_pResources->Find(*this, paint.m_pPattern.Get());
        if (!pResource || !pResource->GetColorGenerator())
            return false;
        entry.m_pResource = pResource;
        entry.m_pGenerator = pResource->GetColorGenerator();
        CColorSpace* pUnder = pSpace->GetBase();
        // An uncoloured tiling pattern carries shape only. Its colour comes with the paint, in the
        // base space of the Pattern space, and is masked by the tile.
        if (pResource->GetPaintType() == 2 && pUnder) {
            EREI::CColGenPtr pSolid = pFactory->CreateSolid(paint.m_color, SpaceInterface(pUnder));
            entry.m_pGenerator = pFactory->CreateMasked(pSolid.Get(), pResource->GetColorGenerator());
        }
    }
    ++entry.m_nBuilds;
    // The pattern's own generator tells (an uncoloured one is combined with its colour above).
    EREI::CColGen* pOwn = entry.m_pResource ? entry.m_pResource->GetColorGenerator() : entry.m_pGenerator.Get();
    // m_pNotTiled is set only for a tiling pattern whose own generator has no span flag; for plain
    // colours and shadings it stays null.
    if (pOwn && !pOwn->GetSpanFlag())
        entry.m_pNotTiled = entry.m_pResource && entry.m_pResource->IsTiling() ? entry.m_pResource : nullptr;
    return entry.m_pGenerator.Get() != nullptr;
}

// Returns 1024 bytes, 256 for each of the four functions in order, so the third starts at byte
// 512. The result is null unless all four are given. The buffer belongs to the renderer and is
// overwritten when a call brings other functions.
const unsigned char* CImageRenderer::GetTransferTable(PDF::CObject* const pTransfer[4]) {
    // Functions are compared by object identity. The flag distinguishes the first call from a
    // repeated one with four null functions.
    bool bSame = m_bTransferSet;
    for (int i = 0; i < 4 && bSame; ++i)
        bSame = m_aTransfer[i].Get() == pTransfer[i];
    if (bSame)
        return m_bTransferTable ? m_transferTable.GetData() : nullptr;
    m_bTransferSet = true;
    bool bAll = true;
    for (int i = 0; i < 4; ++i) {
        m_aTransfer[i] = pTransfer[i];
        bAll = bAll && pTransfer[i] != nullptr;
    }
    // Stays false until the table is complete, so that a repeated call after an incomplete set
    // gets null and not the old table.
    m_bTransferTable = false;
    if (!bAll)
        return nullptr;
    if (m_transferTable.GetSize() < 1024)
        m_transferTable.Resize(1024);
    for (int i = 0; i < 4; ++i) {
        CFunction* pFunction = CFunction::Create(pTransfer[i]);
        MakeTransferTable(pFunction, m_transferTable.GetData() + 256 * i);
        delete pFunction;
    }
    m_bTransferTable = true;
    return m_transferTable.GetData();
}

// ---------------------------------------------------------------------------------------------
// Transparency test

namespace {

// The values start at 1 because the map answers null, read as 0, for an object not yet seen.
enum { eMemoNone = 1, eMemoTransparency = 2, eMemoInProgress = 3 };

bool StateUsesTransparency(CObject* pState) {
    if (!pState || !pState->IsDictionary())
        return false;
    CObjectPtr ca = (*pState)["ca"], CA = (*pState)["CA"];
    // A missing alpha counts as 1, fully opaque. Stroke and fill alpha are both tested, as either
    // one is enough.
    if (RealOf(ca.Get(), 1) < 1 || RealOf(CA.Get(), 1) < 1)
        return true;
    if (IsOtherBlendMode((*pState)["BM"].Get(), true))
        return true;
    CObjectPtr pSMask = (*pState)["SMask"];
    if (!pSMask.IsNull()) {
        // Only the name None switches the soft mask off. A mask dictionary has no name and
        // therefore counts.
        const char* sz = pSMask->GetName();
        if (!sz || std::strcmp(sz, "None") != 0)
            return true;
    }
    return false;
}

bool ImageXObjectUsesTransparency(CObject* pImage) {
    // The presence of either mask entry is enough; what the mask contains is not examined.
    if (!(*pImage)["Mask"].IsNull() || !(*pImage)["SMask"].IsNull())
        return true;
    CObjectPtr pIn = (*pImage)["SMaskInData"];
    return !pIn.IsNull() && IntegerOf(pIn.Get()) != 0;
}

// The memo of an indirect object (by its number), or of none for a direct one: direct objects
// cannot lead back to themselves without an indirect object on the way, and a shared entry 0
// would give them each other's answers.
bool Memoised(CObject* p, BSE::CBasicMap& memo, bool& bAnswer) {
    const int32_t nNumber = p->GetObjNumber();
    if (nNumber <= 0)
        return false;
    const intptr_t v = reinterpret_cast<intptr_t>(memo.Lookup(&nNumber, sizeof nNumber));
    if (v == 0)
        return false;
    bAnswer = v == eMemoTransparency; // in progress counts as none: the outer call decides
    return true;
}

void Remember(CObject* p, BSE::CBasicMap& memo, intptr_t nValue) {
    const int32_t nNumber = p->GetObjNumber();
    // The answer is stored in the map's pointer value itself, so nothing has to be allocated or
    // freed. Direct objects are left out, as in Memoised.
    if (nNumber > 0)
        memo.SetAt(&nNumber, sizeof nNumber, reinterpret_cast<void*>(nValue));
}

bool OwnerUsesTransparency(BSE::CBasicMap& memo, CObject* pOwner);

// A pattern or form tested once, marked before its content is looked into.
bool NestedUsesTransparency(BSE::CBasicMap& memo, CObject* p) {
    bool bAnswer = false;
    if (Memoised(p, memo, bAnswer))
        return bAnswer;
    // The mark must be set before descending. If form 7 draws form 8 and that draws 7 again, the
    // second visit to 7 finds the mark and returns instead of recursing without end.
    Remember(p, memo, eMemoInProgress);
    bAnswer = OwnerUsesTransparency(memo, p);
    Remember(p, memo, bAnswer ? eMemoTransparency : eMemoNone);
    return bAnswer;
}

bool OwnerUsesTransparency(BSE::CBasicMap& memo, CObject* pOwner) {
    CObjectLoadGuard guard(pOwner, false);
    CObjectPtr pResources = (*pOwner)["Resources"];
    if (pResources.IsNull())
        return false;
    // A Shading entry counts as transparency by its presence alone. It is tested before the
    // searches below, which may descend into nested content.
    if (!GetEntry(pResources.Get(), "Shading").IsNull())
        return true;
    if (AnyEntry(pResources.Get(), "ExtGState", StateUsesTransparency))
        return true;
    if (AnyEntry(pResources.Get(), "Pattern", [&](CObject* pPattern) {
            // Only coloured tiling patterns are followed. A shading pattern has no PaintType,
            // which reads as 0, and an uncoloured one has 2.
            return IntegerOf((*pPattern)["PaintType"].Get()) == 1 && NestedUsesTransparency(memo, pPattern);
        }))
        return true;
    return AnyEntry(pResources.Get(), "XObject", [&](CObject* pX) {
        // A form must have a BBox and an image has none, so this tells them apart without reading
        // the Subtype. An image has no resources to descend into and needs no in-progress mark.
        if ((*pX)["BBox"].IsNull()) {
            bool bAnswer = false;
            if (Memoised(pX, memo, bAnswer))
                return bAnswer;
            bAnswer = ImageXObjectUsesTransparency(pX);
            Remember(pX, memo, bAnswer ? eMemoTransparency : eMemoNone);
            return bAnswer;
        }
        return NestedUsesTransparency(memo, pX);
    });
}

} // namespace

bool UsesTransparency(BSE::CBasicMap& memo, CObject* pOwner) {
    // Tested here because the functions below use the object without checking it.
    if (!pOwner)
        return false;
    return NestedUsesTransparency(memo, pOwner);
}

} // namespace PDF
