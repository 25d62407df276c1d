// What the font programs read of the PDF font they are written for: the font object sits
// above the document, so this layer declares the view and the font object implements it.
#pragma once

namespace PDF {

class CEncoding;
class IToUnicode;
class CToUnicode;
class CFontProgram;

class IFontView {
public:
    // A Type 0 font or a CIDFont.
    virtual bool IsComposite() = 0;
    // The symbolic test (cached by the font).
    virtual bool IsSymbolic() = 0;
    // The number of codes (256 for simple fonts, the CID count for composite ones).
    virtual int GetCodeCount() = 0;
    // The font's encoding, or null.
    virtual CEncoding* GetEncoding() = 0;
    // The base encoding of a differences encoding, else null.
    virtual const CEncoding* GetBaseEncoding() = 0;
    // Glyph index by code (GetCodeCount entries), or null for the identity.
    virtual const unsigned short* GetGlyphMap() = 0;
    // The font's ToUnicode mapping (or its encoding), and the mapping made when missing.
    virtual const IToUnicode* GetToUnicode() = 0;
    virtual CToUnicode* GetOrCreateToUnicode() = 0;
    // The guessed Unicode mapping when one could be built, else GetToUnicode.
    virtual const IToUnicode* GetUnicodeMap() = 0;
    // The descriptor's /Flags (0 without descriptor).
    virtual int GetDescriptorFlags() = 0;
    // The program of the descriptor's font file, or null.
    virtual CFontProgram* GetFontProgram() = 0;

protected:
    ~IFontView() = default;
};

} // namespace PDF
