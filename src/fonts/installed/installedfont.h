// Installed fonts: a font the system can use in place of a font that a PDF document names but
// does not embed (a font file of a font folder, one member of a collection file, the built-in
// symbol font, or a font made in memory). A record keeps where the font's data is (a path, or
// the data itself), the names under which the collection finds it and a compact description
// of its design (CFontCharacteristics) that the nearest-font search scores.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/string.h"

namespace BSE {
template <class T> class IBasicStream;
class CBufferedInputStream;
} // namespace BSE

namespace PDF {

class CFont;
class CFontProgram;
class CHeldFontFile;

// The trace component of the installed fonts.
inline constexpr const char* kFontCollectionComponent = "Font Collection";

// The design of a font. Its 72-byte image (the fields in this order, no gaps, little-endian)
// is the record the font cache stores.
class CFontCharacteristics {
public:
    static constexpr std::size_t kRecordSize = 72;

    CFontCharacteristics() = default;

    // Fills a record made by the default constructor from a PDF font: its descriptor, its
    // encoding, its widths and words in its name. A null font keeps the defaults. (Defined with
    // the PDF font objects.)
    void SetFromFont(CFont* pFont);

    // The score of an installed font (this) against the wanted characteristics: lower is better,
    // 0 a perfect match.
    double Score(const CFontCharacteristics& wanted) const;

    // The 72-byte image and back.
    void Store(unsigned char aRecord[kRecordSize]) const;
    void Load(const unsigned char aRecord[kRecordSize]);

    std::int32_t m_nCodePages1 = 0;  // ulCodePageRange1 bits (bit 0 Latin 1, 17 Japanese, ...)
    std::uint32_t m_nCodePages2 = 0; // ulCodePageRange2 bits
    double m_dAscent = 0;            // 1/1000 em
    double m_dDescent = 0;
    double m_dXHeight = 0;
    double m_dCapHeight = 0;
    double m_dAverageWidth = 600;
    double m_dWeight = 400; // 100 to 900
    double m_dItalicAngle = 0;
    bool m_bBold = false;
    bool m_bItalic = false;
    bool m_bFixedPitch = false;
    bool m_bSerif = false;
    bool m_bScript = false;
    bool m_bSymbolic = false;
    bool m_bOldStyle = false;
    bool m_bUnclassified = false;
};

class CInstalledFont : public CFontCharacteristics {
public:
    // Empty names and data, default characteristics (a record about to be read from a cache).
    CInstalledFont() = default;
    // The whole stream (reset first) as the font's data; default characteristics, no names.
    CInstalledFont(BSE::IBasicStream<unsigned char>* pData, bool bMultipleMaster);
    // Reads the names and characteristics of a font file; szName selects a member of a
    // collection (null: a single font, or a collection read as a whole). A font that cannot be
    // read ends with an empty main name and neither path nor data (traced).
    CInstalledFont(BSE::CBufferedInputStream* pStream, const unsigned short* szName);
    virtual ~CInstalledFont();
    CInstalledFont(const CInstalledFont&) = delete;
    CInstalledFont& operator=(const CInstalledFont&) = delete;

    // True when the font has a path or data.
    bool IsUsable() const { return !m_path.IsEmpty() || !m_data.empty(); }

    // A stream over the font's data (the file read-only, or memory), owned by the caller
    // (Release it); null when there is neither or the file cannot be opened.
    BSE::IBasicStream<unsigned char>* OpenData() const;
    // The font program (owned by the caller) made from the data; for a member of a collection
    // file the member of the main name. Null when it cannot be made. The glyphs of a CFF or
    // TrueType program are read as they are used: the program keeps its file open until then
    // (the programs of this font that one thread made share one open file), while the programs
    // of this process keep a bounded number of files open (beyond, a program is read whole).
    CFontProgram* CreateProgram() const;
    // The files that the programs made by CreateProgram keep open now.
    static int GetHeldFileCount();

    bool m_bMultipleMaster = false;
    BSE::CBasicString<char> m_path;
    BSE::CBasicString<unsigned short> m_familyName; // name ID 1
    BSE::CBasicString<unsigned short> m_styleName;  // name ID 2
    BSE::CBasicString<unsigned short> m_mainName;   // without spaces; empty: not readable
    std::vector<BSE::CBasicString<unsigned short>> m_aOtherNames;
    std::vector<unsigned char> m_data; // only when there is no path

private:
    void ReadSfnt(BSE::CBufferedInputStream& in, const char* szFontName);
    void ReadOther(BSE::CBufferedInputStream& in, const char* szFontName);

    friend class CHeldFontFile;
    // The file that programs made by CreateProgram hold open now (it clears this when it goes).
    mutable CHeldFontFile* m_pHeldFile = nullptr;
};

// The data of an installed font as a stream (a file stream on its path, or a memory stream over
// its bytes) with one reference for the caller (Release it); null for a null font, one without
// data, or a file that cannot be opened.
BSE::IBasicStream<unsigned char>* OpenInstalledFontStream(const CInstalledFont* pFont);

// A UTF-16 text as UTF-8 (for traces).
std::string InstalledFontText(const unsigned short* szText);

// Removes every U+0020.
void RemoveSpaces(BSE::CBasicString<unsigned short>& text);

// The characters (zero-terminated, in order of preference) that can draw the glyph of a
// standard font's glyph name in an installed font that lacks the name's own character
// (Symbol's "Delta" is U+2206 by its name but U+0394 in fonts laid out by Unicode, its
// bracket pieces are private-use characters); null for a name without any.
const unsigned short* FindStandInUnicodes(const char* szGlyphName);

} // namespace PDF
