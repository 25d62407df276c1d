// Glyph layout of text runs: the character codes of a ShowText call become glyph indices of the
// run's face with their origins in text space (tx, ty from 0), advanced by the widths, character
// and word spacing (word spacing only for the one-byte code 32), horizontal scaling, vertical
// writing and the numbers of TJ.
//
// Every code and CID is checked against the glyph map's count: a code beyond it takes entry 0
// (two-byte codes) or glyph 0 (one-byte codes), and codes used as glyph indices beyond the face's
// glyph count become glyph 0.
#pragma once

#include <cstdint>

#include "pdf/content/contentparser.h"
#include "render/rendererfonts.h"

namespace PDF {

class CEncoding;

// The character codes of the run's strings: one per byte, or for composite fonts one per one-
// or two-byte code (a byte starting a two-byte code at a string's end counts alone).
int CountRunCodes(const PDF::CContentParserBase::SOperand* pOperands, int nCount, bool bComposite,
                  const CEncoding* pCodeMap);
// Lays out one string of a composite font: nGlyphs counts the recorded glyphs; bJapan1 marks
// the CIDs of the Japan1 ranges that the painter treats specially; nFlags is the size of the
// run's flag array.
void LayoutCompositeString(STextRun& run, int& nGlyphs, bool bJapan1, int nFlags, const PDF::CString& string);
void LayoutSimpleString(STextRun& run, int& nGlyphs, const PDF::CString& string);
// A TJ number n: the position moves by −n / 1000 of the font size (times the horizontal
// scaling in horizontal writing); with bMoveTextMatrix the run's text matrix moves as well.
void ApplyTextAdjustment(STextRun& run, bool bVertical, bool bMoveTextMatrix, double dNumber);
// The value × 65536 truncated (clamped to the int32 range; NaN gives 0).
int32_t ToFixed16(double d);
// Frees the flag, position and index arrays and forgets the run's font.
void ReleaseTextRunBuffers(STextRun& run);
// The whole run: every string and number in order, with keep-glyphs set; the number of glyphs
// recorded. A run without font records nothing.
int LayoutTextRun(STextRun& run);
// Whether the run's font writes vertically (a composite font whose CMap has WMode 1; an embedded
// CMap's dictionary entry holds over its program).
bool IsVerticalRun(const STextRun& run);
bool IsVerticalFont(CFont* pFont);

} // namespace PDF
