// Replacement instances of multiple-master Type 1 fonts: when a simple PDF font is not
// installed, an instance of a multiple-master font (one with serifs, one without) is made to the
// font's weight, width, slant and glyph widths, as a CFF font held in memory.
//
// No multiple-master font is built in (the system's fonts have none), so until one is given
// with SetMultipleMasterFonts no instance is made and the substitution takes the nearest font.
#pragma once

#include <vector>
#include "base/codeset.h"

namespace PDF {

class CFont;
class CFontCharacteristics;
class CInstalledFont;

// The PFB (or PFA) data of the serif and the sans-serif multiple-master font (copied; empty
// vectors or null: none).
void SetMultipleMasterFonts(const std::vector<unsigned char>* pSerif, const std::vector<unsigned char>* pSans);

// A new installed font (owned by the caller, multiple-master flag set) made for the PDF font, or
// null when there is no multiple-master font, a used glyph is missing in it or the instance
// cannot be made.
CInstalledFont* CreateMultipleMasterInstance(CFont* pFont, const CFontCharacteristics& characteristics,
                                             const CCodeSet* pUsed);

} // namespace PDF
