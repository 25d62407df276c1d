// Installed glyphs found by outline: the Unicode value of the installed font's glyph whose outline
// is that of a glyph of another program (an embedded subset of the same font). A glyph's outline
// is known by the SHA-1 digest of what its program feeds for it (HashGlyph without metrics).
//
// An installed font's index is made as lookups need it and kept for later ones: its program is
// made once, and its glyphs that have a Unicode value are digested once each, in glyph order, only
// until every digest asked for is found (a digest not in the font digests the rest of it once).
// The indexes of a few fonts are kept at a time (the least recently used goes beyond); lookups of
// different threads share them.
#pragma once

#include <array>
#include <vector>

#include "base/hash.h"

namespace PDF {

class CFontProgram;
class CInstalledFont;

using SGlyphDigest = std::array<unsigned char, BSE::CHashSHA1::eDigestSize>;

// Digests glyphs with one SHA-1 context.
class CGlyphDigester {
public:
    // The digest of what the program feeds for the glyph (without its metrics).
    SGlyphDigest Digest(CFontProgram& program, int nGlyph);

private:
    BSE::CHashSHA1 m_sha;
};

// The Unicode value of the font's first glyph (by index) that has one and whose digest is that of
// each of wanted, 0 where none has; the answer's size is that of wanted. False (and no answer) when
// the font's program cannot be made, has no Unicode values or another outline format than
// nOutlineFormat (CFontProgram::GetOutlineFormat).
bool FindUnicodesByOutline(const CInstalledFont& font, int nOutlineFormat, const std::vector<SGlyphDigest>& wanted,
                           std::vector<unsigned short>& unicodes);

// How many installed fonts' indexes are kept at most.
inline constexpr int kMaxOutlineIndexes = 8;

// Drops the font's index (when the font goes).
void ForgetOutlineIndex(const CInstalledFont* pFont);

// How many of the font's glyphs its index has gone through so far (0 without an index).
int GetDigestedGlyphCount(const CInstalledFont& font);

} // namespace PDF
