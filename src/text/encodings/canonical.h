// Canonical equivalents of single characters: the one character a character's
// canonical decomposition consists of (U+0341 gives U+0301, U+037E gives U+003B).
#pragma once

namespace PDF {

// The canonical equivalent of a Unicode value, 0 when its canonical decomposition is
// not a single character.
unsigned int GetCanonicalEquivalent(unsigned int unicode);

} // namespace PDF
