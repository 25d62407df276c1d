// Glyph outlines drawn into content: the outline of a font's glyph placed at a text position and
// added to a content generator's path, and that path painted as a text rendering mode paints.
// The glyph rewriting of text-showing operators (CConverterContentCopier::RewriteGlyphs) uses
// them for codes that cannot stay text.
#pragma once

namespace PDF {

class CContentGeneratorEx;
class CFont;
class CFontProgram;
class CFontRef;
class CGraphicsState;

// Compound glyphs nest at most this deep in an outline; deeper components are left out.
constexpr int kMaxGlyphOutlineDepth = 16;

// Adds the outline of a glyph of the program, each point mapped by the matrix (a b c d e f: a
// point p goes to p × M), to the generator's path. Path started is set when a contour was added.
// Compound glyphs add their components with the component matrix applied first; a component
// without outline is skipped, and nesting stops at kMaxGlyphOutlineDepth.
void AppendGlyphOutline(CContentGeneratorEx* pGenerator, const double aMatrix[6], CFontProgram* pProgram,
                        bool& bPathStarted, int nGlyph);

// Adds the outline of the glyph of a code, placed at the text state's text matrix (font size,
// horizontal scaling and rise applied), to the generator's path. The program is the font's
// embedded one, else the one the reference prepared (with its code count and glyph map); without
// a program or glyph nothing is drawn.
void DrawGlyphAsPath(CContentGeneratorEx* pGenerator, const CGraphicsState& text, CFont* pFont, CFontRef* pRef,
                     bool& bPathStarted, int nCode);

// Paints the open path as the generator's text rendering mode says: a clip first for modes 4
// to 7, then fill (0, 4, or no mode), stroke (1, 5), fill and stroke (2, 6) or no painting (3, 7).
// Nothing when paint is false.
void PaintGlyphPath(CContentGeneratorEx* pGenerator, bool bPaint);

} // namespace PDF
