// Renderer fonts: a PDF font prepared for painting. A renderer font holds a FreeType face over
// the font's embedded program (TrueType and CFF as they are, a damaged TrueType program as its
// repaired copy, Type 1 converted to CFF) or over an installed font standing in for it, the map
// from character codes to glyph indices, and for Type 3 fonts the glyphs rendered once as gray
// coverage rasters.
//
// Substitution (a font without a usable program), by the search name N (the base font name
// without subset prefix and spaces, at most kMaxSearchName units), in this order:
//   1. the "Replace" section of fonts.ini renames N (no lookup);
//   2. the standard-font aliases (Arial,Bold → Helvetica-Bold, ...) rename N and look it up;
//   3. the "Fonts" section of fonts.ini renames N, which is looked up either way;
//   4. for non-symbolic fonts, N cut at ",Bold" or ",Italic" is looked up;
//   5. the nearest installed font by characteristics.
// Document font names are only ever lookup keys of the alias table, fonts.ini and the installed
// collection; they never form a path. Faces of installed font files are opened once per
// document and search name and shared through the document's face cache.
//
// Type 3 glyphs are rendered by their procedure through the renderer's own painting into a
// DeviceGray raster and kept in the font's glyph cache under the glyph name and the four linear
// values of the device matrix (translation excluded), so that one raster serves every position
// at one size and orientation. A glyph rendered inside itself (its procedure showing it again)
// is not rendered again there (traced); chains of glyph procedures end at the content parser's
// shared nesting bound. Rasters above kMaxCachedGlyphPixels are not cached (the painter draws
// them from the procedure), and each font's cache holds at most kMaxGlyphCacheBytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "base/map.h"
#include "base/string.h"
#include "docmodel/graphicsstate.h"
#include "pdf/content/contentparser.h"
#include "render/engine/pathstream.h"
#include "render/engine/surface.h"

struct FT_FaceRec_;
struct FT_LibraryRec_;

namespace PDF {

class CFont;
class CFontProgram;
class CImageRenderer;
class CImageRendererDocument;

// The trace components of the renderer fonts.
inline constexpr const char* kRendererFontComponent = "Renderer";
inline constexpr const char* kCreateFontComponent = "CreateFont";
inline constexpr const char* kNewFaceComponent = "New_Face";

// Search names keep at most this many UTF-16 units.
constexpr int kMaxSearchName = 255;
// Type 3 glyph rasters above this many pixels are not cached.
constexpr int64_t kMaxCachedGlyphPixels = 1 << 20;
// The coverage bytes one Type 3 font's glyph cache may hold.
constexpr int64_t kMaxGlyphCacheBytes = 16 << 20;

// A Type 3 glyph rendered as a coverage raster (0 transparent, 255 opaque).
struct SGlyphCacheEntry {
    double m_dOriginX = 0; // the glyph origin in the raster (device pixels)
    double m_dOriginY = 0;
    BSE::CRect m_box; // the glyph box in glyph space
    std::unique_ptr<REN::CSurface> m_pSurface;
    REN::CPathStream m_path;
};

// How a renderer font's face was made (for diagnostics).
enum EFaceSource : int {
    eFaceNone = 0,      // no face (Type 3, or FreeType refused the data)
    eFaceEmbedded = 1,  // the embedded program as it is
    eFaceRepaired = 2,  // the repaired copy of a damaged embedded TrueType program
    eFaceConverted = 3, // the embedded Type 1 program converted to CFF
    eFaceInstalled = 4, // an installed font file
    eFaceInstance = 5,  // an installed font made in memory (a multiple-master instance)
};

class CImageRendererFont {
public:
    CImageRendererFont();
    virtual ~CImageRendererFont();
    CImageRendererFont(const CImageRendererFont&) = delete;
    CImageRendererFont& operator=(const CImageRendererFont&) = delete;

    CFont* m_pFont = nullptr;
    CFontProgram* m_pProgram = nullptr; // not owned unless it is m_pOwnedProgram
    std::unique_ptr<CFontProgram> m_pOwnedProgram;
    FT_FaceRec_* m_pFace = nullptr;
    uint32_t m_nCodeCount = 0;
    const uint16_t* m_pGlyphMap = nullptr; // null: codes are glyph indices, or the face's cmap
    bool m_bType3 = false;
    bool m_bEmbedded = false;
    bool m_bSubstituted = false;
    bool m_bOwnsGlyphMap = false;
    bool m_bOwnsFace = false;
    std::vector<unsigned char> m_fontData;

    // Diagnostics: how the face was made, the installed font's path (or name) and face index.
    EFaceSource m_eSource = eFaceNone;
    std::string m_installedName;
    std::string m_searchName;
    long m_nFaceIndex = 0;
    int m_nFaceError = 0; // FreeType's error when the face could not be opened
    // Glyphs loaded from the face so far (every load, cached glyphs are not loaded again).
    int64_t m_nGlyphLoads = 0;
    // Type 3 text runs of this font being painted (its procedures are not entered again).
    int m_nType3Active = 0;

    // The glyph cache key of a glyph name under a device matrix (its four linear values).
    static std::string GlyphKey(const char* szName, const BSE::CTransformMatrix& device);
    // The cached entry for the key, or null.
    const SGlyphCacheEntry* FindGlyph(const std::string& key) const;
    // Takes the entry over into the cache; false (the entry deleted) when the cache's byte
    // budget would be exceeded or the key is there already.
    bool InsertGlyph(const std::string& key, SGlyphCacheEntry* pEntry);
    int GetGlyphCount() const { return m_glyphCache.GetCount(); }
    int64_t GetGlyphBytes() const { return m_nGlyphBytes; }
    // Glyphs being rendered (a procedure showing its own glyph is not entered again).
    bool IsGlyphInProgress(const std::string& key) const;
    void SetGlyphInProgress(const std::string& key, bool bOn);

private:
    BSE::CBasicMap m_glyphCache; // key bytes -> SGlyphCacheEntry* (owned)
    BSE::CBasicMap m_inProgress; // key bytes -> non-null
    int64_t m_nGlyphBytes = 0;
};

// The text run of one ShowText call, set up for glyph layout and text painting.
struct STextRun {
    CImageRenderer* m_pRenderer = nullptr;
    PDF::CResources* m_pResources = nullptr;
    const PDFDOC::SGraphicsState* m_pState = nullptr;
    const PDF::CContentParserBase::SOperand* m_pStrings = nullptr;
    int m_nCount = 0;
    int m_nRenderingMode = 0;
    double m_dHorizontalScaling = 1;
    double m_dTextRise = 0;
    BSE::CTransformMatrix m_textMatrix;
    PDFDOC::STextState m_text;
    const PDFDOC::SPaint* m_pFill = nullptr;
    const PDFDOC::SPaint* m_pStroke = nullptr;
    bool m_bClip = false;
    CImageRendererFont* m_pFont = nullptr;
    bool m_bFill = false;
    bool m_bStroke = false;
    bool m_bKeepGlyphs = false;
    double m_tx = 0;
    double m_ty = 0;
    double m_aMatrix[6] = {1, 0, 0, 1, 0, 0};
    // Filled by the layout: one flag byte, origin and glyph index per recorded glyph, and the
    // codes they came from.
    std::vector<unsigned char> m_glyphFlags;
    std::vector<std::pair<double, double>> m_glyphPositions;
    std::vector<uint16_t> m_glyphIndices;
    std::vector<uint32_t> m_glyphCodes;
    std::vector<int32_t> m_glyphCIDs;
    bool m_bJapan1 = false;
};

// Fills the run from the arguments of ShowText; the font comes from the renderer (null renderer:
// from pFont, which may be null).
void SetUpTextRun(STextRun& run, CImageRenderer* pRenderer, PDF::CResources& resources,
                  const PDFDOC::SGraphicsState& state, const PDF::CContentParserBase::SOperand* pStrings,
                  int nCount, const BSE::CTransformMatrix& textMatrix, const PDFDOC::STextState& text,
                  const PDFDOC::SPaint& fill, const PDFDOC::SPaint& stroke, bool bClip,
                  CImageRendererFont* pFont = nullptr);

// Renders a Type 3 glyph procedure into the run's font's glyph cache under the glyph matrix
// (glyph space to device). 1 done (pEntry the cached entry, or null when the glyph is not
// cached: no procedure, d0, no shape, too large, over budget, or rendered inside itself), 0
// failed (the procedure unreadable, no raster).
int RenderType3Glyph(STextRun& run, const SGlyphCacheEntry*& pEntry, const char* szGlyphName,
                     PDF::CObject* pResources, const BSE::CTransformMatrix& glyphMatrix);

// The search name of a base font name: subset prefix and spaces removed, at most
// kMaxSearchName units.
BSE::CBasicString<unsigned short> MakeSearchName(const unsigned short* szBaseFont);

} // namespace PDF
