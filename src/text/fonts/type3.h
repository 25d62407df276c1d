// The measuring of Type 3 glyph procedures. The font objects cannot parse content streams (the
// content layer sits above them), so CType3Font::ComputeFontBBox reaches the parser through
// this hook, which the content layer installs (PDF::InstallContentServices). Until then no box
// is measured: ComputeFontBBox answers false (traced) and keeps nothing, so that a later call
// measures once the hook is there.
#pragma once

#include "pdf/objects/object.h"
#include "text/fonts/font.h"

namespace PDF {

class CDocument;

// Measures one glyph procedure: grows the box (given as 0 0 0 0) by the extent of what the
// procedure paints, in glyph space, with the resources (the font's /Resources, may be null) for
// the names it uses. False when the procedure could not be read to its end (what was measured
// up to there stays in the box).
using FCharProcMeasurer = bool (*)(CDocument* pDocument, CObject* pResources, IByteStream* pStream, SFontRect& box);

// Null removes the measurer.
void SetCharProcMeasurer(FCharProcMeasurer pMeasurer);
FCharProcMeasurer GetCharProcMeasurer();

// Type 3 fonts measured inside one another's glyph procedures (text shown in a glyph
// procedure) at most this deep; a deeper font answers no box for that use.
inline constexpr int kMaxType3MeasuringDepth = 8;

} // namespace PDF
