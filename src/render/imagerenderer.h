// The image renderer: the receiver of graphics operators that turns content into pixels. It
// keeps a stack of device-side graphics states (matrix to raster pixels, clip path), the text
// clip, the resources in use and a painting context, and owns the raster surface.
//
// Paths, shadings, forms, transparency groups and soft masks are painted (painting.cpp,
// groups.cpp), images and image masks (images.cpp) and text (text.cpp). The renderer document
// makes the renderer fonts (rendererfonts.h).
//
// Content that paints itself (a form, group, soft-mask group or pattern cell reached again
// while it is being painted, directly or through others) is entered once: the repeat is skipped
// with a trace. Nesting is bounded by the content parser's kMaxNestedContentDepth.
//
// Other names the rendering code may use for these: SaveGraphicsState and RestoreGraphicsState
// are SaveState and RestoreState, PaintText is ShowText, CreateSubRenderer is
// CreateImageRenderer, the paint cache is the painting context (SImageRendererPaintContext),
// GetImageTargetSize is ComputeReducedImageSize (imagefilter.h) and CFitPath::Fit is
// REN::CPathStream::FitToPixels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "base/map.h"
#include "base/object.h"
#include "docmodel/graphicsstate.h"
#include "render/engine/colortransform.h"
#include "render/engine/enginesurface.h"
#include "render/engine/pathstream.h"
#include "render/engine/surface.h"
#include "render/params.h"

struct FT_LibraryRec_;

namespace PDF {

class CColorSpace;
class CDocument;
class CFont;
class CPage;
class CImageRenderer;

// A font made for text painting (rendererfonts.h).
class CImageRendererFont;
class CImage;
class CCodec;
class CRendererImage;
class CInstalledFont;
struct SGlyphCacheEntry;
struct STextRun;

// The document a renderer paints for: the attached PDF document, the parameters (not owned, they
// must outlive the document), the colour-transform cache of its surfaces, the FreeType library
// with the renderer fonts and the faces of installed font files (rendererfonts.cpp), and the
// installed-font instances made for its fonts.
class CImageRendererDocument {
public:
    explicit CImageRendererDocument(CImageRendererParams* pParams);
    // The same, then Attach(pDocument) when it is not null.
    CImageRendererDocument(CDocument* pDocument, CImageRendererParams* pParams);
    virtual ~CImageRendererDocument();
    CImageRendererDocument(const CImageRendererDocument&) = delete;
    CImageRendererDocument& operator=(const CImageRendererDocument&) = delete;

    CDocument* GetDocument() const { return m_pDocument; }
    CImageRendererParams* GetParams() const { return m_pParams; }
    REN::CColorTransformCache* GetColorTransformCache() { return &m_cache; }
    // Attaches a document: a dynamic XFA form (0x80410117) and a portfolio (0x8041011A) are
    // refused (reported to the document's error context, false); unless render flag 0x10 is
    // set the document's optional content is configured for viewing.
    bool Attach(CDocument* pDocument);
    // Drops every renderer font and instance, the document pointer; true.
    bool Detach();
    bool IsAttached() const { return m_pDocument != nullptr; }
    // The renderer font of a font object of the attached document, made on first request; null
    // without a document or when none can be made (traced; the next request tries again).
    virtual CImageRendererFont* FindOrCreateFont(CFont* pFont);
    // A new renderer font (owned by the caller), or null.
    CImageRendererFont* CreateFont(CFont* pFont);
    FT_LibraryRec_* GetFreeTypeLibrary() const { return m_pFreeType; }
    int GetFontCount() const { return m_fonts.GetCount(); }
    int GetFaceCount() const { return m_faces.GetCount(); }

    // Tiling patterns whose tile is being rendered (a pattern is not built inside itself).
    bool IsTileInProgress(PDF::CObject* pPattern) const;
    void SetTileInProgress(PDF::CObject* pPattern, bool bOn);
    // Tiles built so far (for tests and statistics).
    int64_t GetTilesBuilt() const { return m_nTilesBuilt; }
    void CountTileBuilt() { ++m_nTilesBuilt; }

    // Pattern cells parsed for tiles and painted areas, over every nesting level: at most
    // kMaxCellParses per document, so that patterns whose cells paint patterns cannot multiply
    // the work level by level. False (traced once) when the budget is spent.
    static constexpr int64_t kMaxCellParses = 65536;
    bool SpendCellParse();
    int64_t GetCellParses() const { return m_nCellParses; }

    // Forms, groups, soft-mask groups and pattern cells being painted (by object number, or the
    // object itself when direct): Enter answers false (traced) for one already entered, and for
    // every entry beyond kMaxContentEntries per document (content that paints other content many
    // times over, level by level, ends).
    static constexpr int64_t kMaxContentEntries = 1 << 15;
    bool EnterContent(PDF::CObject* pContent, const char* szWhat);
    void LeaveContent(PDF::CObject* pContent);

    // Page rendering (pagerender.cpp). The page renderer: page box, rotation and orientation
    // of the parameters, the raster for the bitmap size, the rotation and box clip; the out
    // values are the final rotation (0 to 359), the placement (0, 0, width, height in points,
    // display orientation) and the page region mapped onto the bitmap. Null without a raster.
    BSE::CObjectPtr<CImageRenderer> CreatePageRenderer(CPage& page, int nStepwise, int& nRotation,
                                                       double placement[4], BSE::CRect& region);
    // Content and annotations in one go; with bFlattenRowByRow the surface is composed onto
    // white as WriteImage writes it (FlattenOntoWhite).
    BSE::CObjectPtr<CImageRenderer> RenderPage(CPage& page, bool bFlattenRowByRow = false);
    // The page (1-based) through GetImage or WriteImage; 0 without a renderer or codec.
    int RenderPageToImage(CRendererImage* pImage, int nPage);
    int RenderPageToCodec(CCodec* pCodec, int nPage);
    // The region (points) into the rectangle x, y, width, height of a 32-bit target, the
    // channel order giving the byte positions of alpha, red, green and blue (default 0, 1, 2, 3).
    bool RenderPageRegion(int nPage, int nRotation, const BSE::CRect& region, int x, int y, int nWidth,
                          int nHeight, CRendererImage* pTarget, const int* pChannelOrder = nullptr);
    // The same in time slices: BeginPage, ContinuePage until false, EndPage.
    bool BeginPage(int nPage, int nRotation, const BSE::CRect& region, int x, int y, int nWidth, int nHeight,
                   CRendererImage* pTarget, const int* pChannelOrder = nullptr);
    bool ContinuePage();
    bool EndPage();
    // The annotation pass over a page renderer (appearances, field highlights, pop-up notes),
    // then the unsupported-feature trace and the flattening onto white (row by row: see
    // FlattenOntoWhite).
    void RenderAnnotations(CImageRenderer* pRenderer, CPage& page, bool bStepwise, int nRotation,
                           const double placement[4], const BSE::CRect& region, bool bFlattenRowByRow = false);
    // Whether the stamps of the document's private information were tagged (once per document).
    bool AreStampsTagged() const { return m_bStampsTagged; }

private:
    struct SPageJob;
    // The set-up of a region request shared by the one-shot and the step-wise rendering: the
    // target rectangle clamped to the target, then the parameters for it (32 bits, the colour
    // type, region, extra rotation, no fitting). eRegionDone: nothing to render, the request
    // succeeds; eRegionFailed: no target, document or page.
    enum { eRegionFailed, eRegionDone, eRegionReady };
    int SetUpRegion(int nPage, int nRotation, const BSE::CRect& region, CRendererImage* pTarget, int& x, int& y,
                    int& w, int& h, int nColorType);
    bool CopyToTarget(CImageRenderer* pRenderer, CRendererImage* pTarget, int x, int y, int w, int h,
                      const int* pOrder);
    void TagStamps();
    void ReleasePageJob();
    SPageJob* m_pJob = nullptr; // owned (pagerender.cpp)
    CRendererImage m_target;
    int m_aChannelOrder[4] = {0, 1, 2, 3};
    int m_nTargetX = 0, m_nTargetY = 0, m_nTargetWidth = 0, m_nTargetHeight = 0;
    int m_nPage = 0;
    bool m_bStampsTagged = false;

    BSE::CBasicMap m_fonts; // font object address -> CImageRendererFont* (owned)
    BSE::CBasicMap m_faces; // "path-name" -> FT_FaceRec_* (owned)
    FT_LibraryRec_* m_pFreeType = nullptr;
    std::vector<std::unique_ptr<CInstalledFont>> m_instances;
    BSE::CBasicMap m_tilesInProgress; // pattern object -> non-null
    BSE::CBasicMap m_contentInProgress; // content key -> non-null
    int64_t m_nCellParses = 0;
    int64_t m_nContentEntries = 0;
    int64_t m_nTilesBuilt = 0;
    CDocument* m_pDocument = nullptr;
    CImageRendererParams* m_pParams;
    REN::CColorTransformCache m_cache;
};

class CImageRenderer;
class CImageRendererResource; // patterns.h

// The resources of the content being rendered and the patterns of their Pattern dictionary,
// keyed by object identity (number and generation of an indirect pattern, the object itself
// for a direct one). A pattern is made ready on its first lookup, with the matrix of the
// renderer at installation.
class CImageRendererResources : public BSE::CObject {
public:
    explicit CImageRendererResources(PDF::CObject* pResources) : m_pResources(pResources) {}
    bool IsValid() const override { return true; }
    PDF::CObject* GetDictionary() const { return m_pResources.Get(); }

    // Records every tiling (PatternType 1) and shading (2) pattern of the Pattern dictionary
    // not recorded yet, under the renderer's current matrix.
    void Install(const CImageRenderer& renderer);
    // The pattern's resource, made on first use; null for a pattern not recorded, or one that
    // cannot be made now (a tile being built inside itself, traced).
    CImageRendererResource* Find(CImageRenderer& renderer, PDF::CObject* pPattern);
    int GetPatternCount() const { return m_patterns.GetCount(); }

protected:
    ~CImageRendererResources() override;

private:
    struct SPattern;
    PDF::CObjectPtr m_pResources;
    BSE::CBasicMap m_patterns; // identity key -> SPattern* (owned)
};

// One entry of the device-side graphics-state stack.
struct SRendererGraphicsState {
    BSE::CTransformMatrix m_matrix;     // user space to raster pixels
    double m_dDevicePixelFactor = 1.0;  // about one raster pixel in user space
    REN::CPathStream m_clip;            // clip path in raster pixels (empty: nothing clipped yet)
    bool m_bClipIsRectangle = false;
    bool m_bClipEvenOdd = false;

    void CopyFrom(const SRendererGraphicsState& other);
};

// The painting context of the painting slots: the top matrix, the colour generators of fill
// and stroke (black after SetResources, then those of PrepareFillColor and PrepareStrokeColor)
// and the current font.
struct SImageRendererPaintContext {
    int m_nMode = 0;
    BSE::CObjectPtr<EREI::ISurface> m_pSurface;
    BSE::CObjectPtr<CImageRendererResources> m_pResources;
    BSE::CTransformMatrix m_matrix;
    BSE::CObjectPtr<EREI::CColGen> m_pFillGenerator;
    BSE::CObjectPtr<EREI::CColGen> m_pStrokeGenerator;
    CFont* m_pFont = nullptr;
    double m_dFontSize = 0;
    CImageRendererFont* m_pRendererFont = nullptr;
};

// Unsupported-feature bits (GetUnsupportedFeatures).
enum EUnsupportedFeature : uint32_t {
    eUnsupportedOverprint = 0x01,
    eUnsupportedOverprintMode = 0x02,
    eUnsupportedMeshShading = 0x04,
    eUnsupportedTransparentMaskedImage = 0x08,
    eUnsupportedSaveNesting = 0x10,
    eUnsupportedMemory = 0x20,
};

class CImageRenderer : public PDFDOC::IGraphicsOperators, public BSE::CObject {
public:
    static constexpr int kStackDepth = 100;

    // The raster (width × height pixels of the colour space, transparent) and its engine
    // surface; the backdrop (owned from here on) serves a non-isolated group. Allocation
    // failure throws, after what was made is released.
    CImageRenderer(CImageRendererDocument* pDocument, CColorSpace* pColorSpace, const BSE::CTransformMatrix& matrix,
                   int nNonIsolated, int nNonKnockout, int nOpaque, int nWidth, int nHeight,
                   REN::CTransparentSurface* pBackdrop);

    bool IsValid() const override { return true; }

    // One entry of the colour-generator cache (fill or stroke).
    struct SColorCacheEntry {
        CColorSpace* m_pColorSpace = nullptr;
        DOC::CColorValue m_color;
        PDF::CObjectPtr m_pPattern;
        bool m_bUsed = false;
        BSE::CObjectPtr<EREI::CColGen> m_pGenerator;
        CImageRendererResource* m_pResource = nullptr;
        CImageRendererResource* m_pNotTiled = nullptr; // a tiling pattern painted as not tiled
        int64_t m_nBuilds = 0;                          // generators made for this entry
    };

    // The colour-generator cache: the generator for the current fill or stroke colour, rebuilt
    // only when the colour changes; true when the entry has a generator afterwards.
    bool PrepareFillColor(const PDFDOC::SPaint& paint);
    bool PrepareStrokeColor(const PDFDOC::SPaint& paint);
    const SColorCacheEntry& GetFillCache() const { return m_fillCache; }
    const SColorCacheEntry& GetStrokeCache() const { return m_strokeCache; }
    // The 4 × 256 byte table of the four transfer functions (one per channel), or null when one
    // of them is missing; the same objects as the last call give the same table.
    const unsigned char* GetTransferTable(PDF::CObject* const pTransfer[4]);

    // The receiver of graphics operators.
    void SaveState() override;
    void RestoreState() override;
    void ConcatMatrix(const BSE::CTransformMatrix& m) override;
    void SetSoftMask(PDF::CResources&, PDF::CObject*, const PDFDOC::SGraphicsState&) override {}
    void PaintPath(PDF::CResources& resources, const BSE::CPath& path, const PDFDOC::SPaint& fill, bool bEvenOdd,
                   const PDFDOC::SPaint& stroke, const PDFDOC::SLineStyle& line, bool bClip, bool bClipEvenOdd,
                   const PDFDOC::SRenderingParams& params, double dFlatness, double dSmoothness) override;
    void PaintImage(PDF::CResources& resources, PDF::CImage& image, bool bFillOverprint,
                    const PDFDOC::SRenderingParams& params, bool bInline, double dFillAlpha) override;
    void PaintImageMask(PDF::CResources& resources, PDF::CImage& image, const PDFDOC::SPaint& paint,
                        const PDFDOC::SRenderingParams& params, bool bInline, double dSmoothness) override;
    void PaintForm(PDF::CResources& resources, PDF::CObject* pForm, const PDFDOC::SGraphicsState& state) override;
    void PaintGroup(PDF::CResources& resources, PDF::CObject* pForm, const PDFDOC::SGraphicsState& state,
                    bool bFillOverprint, const PDFDOC::SRenderingParams& params, double dFillAlpha) override;
    void PaintShading(PDF::CResources& resources, PDF::CObject* pShading, bool bFillOverprint,
                      const PDFDOC::SRenderingParams& params, double dFillAlpha, double dSmoothness) override;
    void BeginText(bool bKnockout) override;
    void EndText() override;
    void ShowText(PDF::CResources& resources, const PDFDOC::SGraphicsState& state,
                  const PDF::CContentParserBase::SOperand* pStrings, int nCount,
                  const BSE::CTransformMatrix& textMatrix, const PDFDOC::STextState& text,
                  const PDFDOC::SPaint& fill, const PDFDOC::SPaint& stroke, const PDFDOC::SLineStyle& line,
                  bool bClip, const PDFDOC::SRenderingParams& params, double dFlatness,
                  double dSmoothness) override;
    void EndContent(PDFDOC::CGraphicsStateStack&) override {}

    // Concatenates m before the top matrix and answers the new device-pixel factor.
    double Concat(const BSE::CTransformMatrix& m);
    // Intersects the top clip with the rectangle in user space.
    void ClipToRectangle(const BSE::CRect& rect);
    // Intersects the top clip with a path in raster pixels.
    void IntersectClip(REN::IVertexSource& path, bool bEvenOdd);
    // Installs the resources (may be null) and rebuilds the painting context.
    void SetResources(CImageRendererResources* pResources);
    CImageRendererResources* GetResources() const { return m_pResources.Get(); }
    // The renderer font for a font and size, or null (also when none can be made: never an
    // earlier lookup's font).
    CImageRendererFont* GetFont(CFont* pFont, double dSize);
    // Runs a content stream with its resources dictionary through the content parser into this
    // renderer; false when it was not read to its end.
    bool Render(PDF::IByteStream* pContent, PDF::CObject* pResources);

    uint32_t GetUnsupportedFeatures() const { return m_nUnsupportedFeatures; }
    // Hands the raster to the caller; the renderer has none afterwards.
    REN::CTransparentSurface* DetachSurface();
    REN::CTransparentSurface* GetSurface() const { return m_pSurface; }
    EREI::ISurface* GetEngineSurface() const { return m_pEngineSurface.Get(); }

    // Image output (imageoutput.cpp). The surface, averaged over the oversampling and
    // converted to the parameters' colour type and depth, into the image (buffers by malloc
    // and new[], the caller releases them); false on failure (no memory, no colour transform).
    bool GetImage(CRendererImage* pImage);
    // An 8-bit gray image to 1 bit per pixel by the parameters' dither mode (0 to 6; other modes
    // are refused with false, the image unchanged).
    bool DitherToBilevel(CRendererImage* pImage);
    // The parameters adapted to the codec's format, the image got and written row by row; true
    // when every codec step succeeded.
    bool WriteImage(CCodec* pCodec);

    // Surface operations.
    void SetAntiAliasing(bool bOn);
    void SetOpaque(int nOpaque);
    void FillBackground(const REN::CDeviceColor& color);
    // Composes the surface onto white. Row by row only marks it: WriteImage composes each row
    // just before it converts it (each row passes through the cache once), GetImage and the
    // other writing paths the whole surface first.
    void FlattenOntoWhite(bool bRowByRow = false);
    void RemoveBackdrop();

    // The soft mask of an SMask entry with its resources and matrix for the current CTM (and
    // clip), built once per distinct entry, resources, matrix and CTM; null for none.
    REN::CSoftMask* GetSoftMask(PDF::CObject* pSoftMask, PDF::CObject* pResources,
                                const BSE::CTransformMatrix& softMaskMatrix);
    // Soft masks built so far.
    int64_t GetSoftMasksBuilt() const { return m_nSoftMasksBuilt; }
    // The colour generator for filling the area (device pixels) with the fill or stroke colour:
    // the cached one, or for a tiling pattern painted as not tiled one over the cells rendered
    // for the area.
    EREI::CColGenPtr GetFillColorGenerator(REN::CPathStream& area);
    EREI::CColGenPtr GetStrokeColorGenerator(REN::CPathStream& area);
    // Pattern cells rendered for areas so far.
    int64_t GetCellsRendered() const { return m_nCellsRendered; }

    const SRendererGraphicsState& GetTop() const { return *m_pTop; }
    SRendererGraphicsState& GetTop() { return *m_pTop; }
    int GetTopIndex() const { return static_cast<int>(m_pTop - m_aStack); }
    // Saves refused at the stack's end and not yet matched by a restore.
    int GetRefusedSaves() const { return m_nRefusedSaves; }
    // Puts the top back to an entry (page rendering after annotations); ignored out of range.
    void SetTopIndex(int nIndex);
    const BSE::CTransformMatrix& GetBaseMatrix() const { return m_baseMatrix; }
    CImageRendererDocument* GetDocument() const { return m_pDocument; }
    CColorSpace* GetColorSpace() const { return m_pColorSpace; }
    REN::CPathStream& GetCurrentPath() { return m_currentPath; }
    bool IsTextClipPending() const { return m_bTextClipPending; }
    void SetTextClipPending(bool b) { m_bTextClipPending = b; }
    bool IsUncoloredGlyph() const { return m_bUncoloredGlyph; }
    void SetUncoloredGlyph(bool b) { m_bUncoloredGlyph = b; }
    uint8_t GetThreshold() const { return m_nThreshold; }
    void SetThreshold(uint8_t n) { m_nThreshold = n; }
    const SImageRendererPaintContext& GetPaintContext() const { return m_context; }

    static double DevicePixelFactor(const BSE::CTransformMatrix& m);

    // Text statistics (for tests): runs shown, Type 3 glyphs looked up without a cache entry,
    // drawn from the cache, run as procedures, and skipped as shown inside themselves.
    int64_t GetTextRuns() const { return m_nTextRuns; }
    int64_t GetType3Renders() const { return m_nType3Renders; }
    int64_t GetType3CacheDraws() const { return m_nType3CacheDraws; }
    int64_t GetType3Runs() const { return m_nType3Runs; }
    int64_t GetType3Skips() const { return m_nType3Skips; }
    // FreeType glyphs drawn as bitmaps and as outlines.
    int64_t GetBitmapGlyphs() const { return m_nBitmapGlyphs; }
    int64_t GetOutlineGlyphs() const { return m_nOutlineGlyphs; }

protected:
    ~CImageRenderer() override;

private:
    // Image painting (images.cpp).
    bool ImageArea(REN::CPathStream& area, bool& bAreaEvenOdd);
    void ImageTargetSize(CImage& image, int& nWidth, int& nHeight) const;
    static bool IsImageUsable(CImage& image, const char* szComponent);
    std::unique_ptr<REN::CSurface> NewImageSurface(DOC::IColorSpace* pSpace, int nWidth, int nHeight,
                                                   int nComponents, const char* szComponent);
    std::unique_ptr<REN::CSurface> MaskSurface(CImage& mask, bool bStencil);
    std::unique_ptr<REN::CSurface> ColorKeySurface(CImage& image, PDF::CObject* pRanges);
    int ImageSamplingFlags(bool bInterpolate, bool bShapeFiltering) const;
    static void ApplyMatte(CImage& smask, REN::CSurface& image, const REN::CSurface& mask, int nComponents);
    // Text painting (text.cpp).
    struct SGlyphRun;
    bool LoadGlyph(SGlyphRun& g, unsigned nGlyph);
    // x and y are whole pixels; the glyph is rendered nQuarter quarter pixels to the right of x.
    void PaintBitmapGlyph(SGlyphRun& g, const std::string& key, unsigned nGlyph, bool bRotate, double x, double y,
                          int nQuarter);
    void PaintOutlineGlyph(SGlyphRun& g, const std::string& key, unsigned nGlyph, bool bRotate, double x,
                           double y);
    void PaintType3Run(STextRun& run, PDF::CResources& resources, const PDFDOC::SGraphicsState& state, bool bPaint,
                       const PDFDOC::SRenderingParams& params, REN::CSoftMask* pSoftMask);
    void PaintCachedType3Glyph(const SGlyphCacheEntry& entry, const BSE::CTransformMatrix& device, STextRun& run,
                               const PDFDOC::SRenderingParams& params, REN::CSoftMask* pSoftMask);
    void RunType3Glyph(STextRun& run, const char* szName, PDF::CObject* pResources,
                       const BSE::CTransformMatrix& glyph, const PDFDOC::SGraphicsState& state);
    int64_t m_nTextRuns = 0;
    int64_t m_nType3Renders = 0;
    int64_t m_nType3CacheDraws = 0;
    int64_t m_nType3Runs = 0;
    int64_t m_nType3Skips = 0;
    int64_t m_nBitmapGlyphs = 0;
    int64_t m_nOutlineGlyphs = 0;
    // Painting steps (painting.cpp).
    bool IsFitting() const;
    void Fit(REN::CPathStream& path, bool bRound, bool bEvenOdd);
    void FitOutward(REN::CPathStream& path, bool bEvenOdd);
    bool ClipArea(REN::IVertexSource& path, bool bEvenOdd, REN::CPathStream& area, bool& bAreaEvenOdd);
    void PrepareAndFill(REN::CPathStream& area, bool bEvenOdd, EREI::CColGen* pGenerator, double dAlpha,
                        const PDFDOC::SRenderingParams& params, REN::CSoftMask* pMask);
    void FillArea(const BSE::CPath& path, bool bEvenOdd, bool bInflate, double dFlatness, double dAlpha,
                  const PDFDOC::SRenderingParams& params, REN::CSoftMask* pMask);
    void StrokeArea(const BSE::CPath& path, const PDFDOC::SLineStyle& line, double dFlatness, double dAlpha,
                    const PDFDOC::SRenderingParams& params, REN::CSoftMask* pMask);
    REN::CSoftMask* SoftMaskOf(PDF::CResources& resources, const PDFDOC::SRenderingParams& params);
    EREI::CColGenPtr AreaColorGenerator(SColorCacheEntry& entry, REN::CPathStream& area, bool bFill);
    void BuildSoftMask(PDF::CObject* pSoftMask, PDF::CObject* pResources);
    PDF::CObject* ResourcesOf(PDF::CResources& resources) const;

    REN::CTransparentSurface* m_pSurface = nullptr;
    bool m_bFlattenPending = false; // FlattenOntoWhite row by row: the rows are not composed yet
    int m_nPaintingMode = 0;
    BSE::CObjectPtr<EREI::ISurface> m_pEngineSurface;
    CColorSpace* m_pColorSpace;
    BSE::CTransformMatrix m_baseMatrix;
    uint8_t m_nThreshold = 181;
    SRendererGraphicsState m_aStack[kStackDepth];
    SRendererGraphicsState* m_pTop = m_aStack;
    int m_nRefusedSaves = 0;
    REN::CPathStream m_currentPath;
    bool m_bTextClipPending = false;
    CImageRendererDocument* m_pDocument;
    BSE::CObjectPtr<CImageRendererResources> m_pResources;
    uint32_t m_nUnsupportedFeatures = 0;
    bool m_bUncoloredGlyph = false;
    SImageRendererPaintContext m_context;
    uint32_t m_nNotAvailableTraced = 0;
    SColorCacheEntry m_fillCache;
    SColorCacheEntry m_strokeCache;
    PDF::CObjectPtr m_aTransfer[4];
    bool m_bTransferSet = false;
    BSE::CBuffer<8> m_transferTable;
    bool m_bTransferTable = false;
    // The soft-mask cache.
    PDF::CObjectPtr m_pSoftMaskObject;
    PDF::CObjectPtr m_pSoftMaskResources;
    BSE::CTransformMatrix m_softMaskMatrix;
    BSE::CTransformMatrix m_softMaskCTM;
    BSE::CObjectPtr<REN::CSoftMask> m_pSoftMask;
    bool m_bSoftMaskCached = false;
    int64_t m_nSoftMasksBuilt = 0;
    // The cells rendered for the last area of each colour (owned, replaced by every lookup).
    REN::CTransparentSurface* m_pFillTile = nullptr;
    REN::CTransparentSurface* m_pStrokeTile = nullptr;
    int64_t m_nCellsRendered = 0;

    bool PrepareColor(SColorCacheEntry& entry, const PDFDOC::SPaint& paint);
};

// The renderer for a box in user space under a matrix: placement mode 0 (device bounds clamped
// at pixel 0), 1 (translation replaced) or 2 and above (rounded shift); a width or height of 0
// computes the raster size from the box; a side beyond kMaxRendererSide scales the matrix down.
// A degenerate box gives a renderer with an empty raster.
constexpr int kMaxRendererSide = 16384;
void CreateImageRenderer(BSE::CObjectPtr<CImageRenderer>& pRenderer, CImageRendererDocument* pDocument,
                         CColorSpace* pColorSpace, const BSE::CRect& box, const BSE::CTransformMatrix& matrix,
                         int nNonIsolated, int nNonKnockout, int nOpaque, uint32_t nPlacement, int nWidth,
                         int nHeight, REN::CSurface* pBackdrop, int nBackdropX, int nBackdropY);

} // namespace PDF
