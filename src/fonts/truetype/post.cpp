// post: PostScript names of the glyphs.
#include <algorithm>
#include <cstring>

#include "fonts/truetype/tables.h"
#include "fonts/truetype/ttf.h"

namespace TTF {

namespace {

// The 258 glyph names of the standard Macintosh order.
const char* const kStandardNames[CPost::kStandardNameCount] = {
    ".notdef", ".null", "nonmarkingreturn", "space", "exclam", "quotedbl", "numbersign", "dollar",
    "percent", "ampersand", "quotesingle", "parenleft", "parenright", "asterisk", "plus", "comma",
    "hyphen", "period", "slash", "zero", "one", "two", "three", "four", "five", "six", "seven",
    "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question", "at", "A", "B",
    "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U",
    "V", "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum",
    "underscore", "grave", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n",
    "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright",
    "asciitilde", "Adieresis", "Aring", "Ccedilla", "Eacute", "Ntilde", "Odieresis", "Udieresis",
    "aacute", "agrave", "acircumflex", "adieresis", "atilde", "aring", "ccedilla", "eacute",
    "egrave", "ecircumflex", "edieresis", "iacute", "igrave", "icircumflex", "idieresis", "ntilde",
    "oacute", "ograve", "ocircumflex", "odieresis", "otilde", "uacute", "ugrave", "ucircumflex",
    "udieresis", "dagger", "degree", "cent", "sterling", "section", "bullet", "paragraph",
    "germandbls", "registered", "copyright", "trademark", "acute", "dieresis", "notequal", "AE",
    "Oslash", "infinity", "plusminus", "lessequal", "greaterequal", "yen", "mu", "partialdiff",
    "summation", "product", "pi", "integral", "ordfeminine", "ordmasculine", "Omega", "ae",
    "oslash", "questiondown", "exclamdown", "logicalnot", "radical", "florin", "approxequal",
    "Delta", "guillemotleft", "guillemotright", "ellipsis", "nonbreakingspace", "Agrave", "Atilde",
    "Otilde", "OE", "oe", "endash", "emdash", "quotedblleft", "quotedblright", "quoteleft",
    "quoteright", "divide", "lozenge", "ydieresis", "Ydieresis", "fraction", "currency",
    "guilsinglleft", "guilsinglright", "fi", "fl", "daggerdbl", "periodcentered", "quotesinglbase",
    "quotedblbase", "perthousand", "Acircumflex", "Ecircumflex", "Aacute", "Edieresis", "Egrave",
    "Iacute", "Icircumflex", "Idieresis", "Igrave", "Oacute", "Ocircumflex", "apple", "Ograve",
    "Uacute", "Ucircumflex", "Ugrave", "dotlessi", "circumflex", "tilde", "macron", "breve",
    "dotaccent", "ring", "cedilla", "hungarumlaut", "ogonek", "caron", "Lslash", "lslash",
    "Scaron", "scaron", "Zcaron", "zcaron", "brokenbar", "Eth", "eth", "Yacute", "yacute", "Thorn",
    "thorn", "minus", "multiply", "onesuperior", "twosuperior", "threesuperior", "onehalf",
    "onequarter", "threequarters", "franc", "Gbreve", "gbreve", "Idotaccent", "Scedilla",
    "scedilla", "Cacute", "cacute", "Ccaron", "ccaron", "dcroat",
};

} // namespace

// The names lie in one text buffer, each followed by a 0, and m_aEnds holds where each one's 0
// stands. After adding "ab" and "c" the ends are 2 and 4. Both arrays describe the same names and
// must be emptied together.
void CGlyphNameList::clear() {
    m_aText.clear();
    m_aEnds.clear();
}

// The text size should include a terminating 0 for each name, as these lie in the same buffer.
void CGlyphNameList::reserve(std::size_t nNames, std::size_t nTextBytes) {
    m_aEnds.reserve(nNames);
    m_aText.reserve(nTextBytes);
}

// Comparing lengths first keeps memcmp within the stored name, and a name holding a 0 byte does
// not match its own beginning.
bool CGlyphNameList::Equals(std::size_t i, const char* sz) const {
    const std::size_t n = Length(i);
    return std::strlen(sz) == n && std::memcmp(m_aText.data() + Start(i), sz, n) == 0;
}

// The end is recorded before the 0 is appended, so it points at the 0 and the length leaves it
// out. The 0 lets a stored name be handed out as a C string.
void CGlyphNameList::Add(const char* p, std::size_t n) {
    m_aText.insert(m_aText.end(), p, p + n);
    m_aEnds.push_back(static_cast<std::uint32_t>(m_aText.size()));
    m_aText.push_back('\0');
}

// An empty name consists of its 0 alone, so one element leaves each array. Empty names before a
// named one stay, because glyph indexes count on their places.
void CGlyphNameList::TrimEmpty() {
    while (!m_aEnds.empty() && IsEmpty(m_aEnds.size() - 1)) {
        m_aEnds.pop_back();
        m_aText.pop_back();
    }
}

// Gives null for an index outside the standard list, so callers can pass a glyph number unchecked.
const char* CPost::GetStandardName(unsigned index) {
    return index < static_cast<unsigned>(kStandardNameCount) ? kStandardNames[index] : nullptr;
}

// The header of 32 bytes is common to the versions; only 2.0 and 2.5 carry glyph data that is read
// here, and the others leave a glyph count of 0. False means an empty table only.
bool CPost::Parse(CTTF&) {
    m_aNameIndex.clear();
    m_aNames.clear();
    m_nGlyphCount = 0;
    m_nPosition = 0;
    if (m_nSize == 0)
        return false;
    m_nVersion = GetULong();
    m_nItalicAngle = GetULong();
    m_nUnderlinePosition = GetShort();
    m_nUnderlineThickness = GetShort();
    m_nIsFixedPitch = GetULong();
    m_nMinMemType42 = GetULong();
    m_nMaxMemType42 = GetULong();
    m_nMinMemType1 = GetULong();
    m_nMaxMemType1 = GetULong();
    if (m_nVersion == kVersion20) {
        m_nGlyphCount = GetUShort();
        m_aNameIndex.resize(m_nGlyphCount);
        // The indexes come before the names. Below 258 an index means a standard name; from 258 on
        // it counts into m_aNames.
        for (std::uint16_t& index : m_aNameIndex)
            index = GetUShort();
        // At most one name a glyph, their text within what the table has left.
        const std::size_t nLeft = m_nPosition < m_nSize ? m_nSize - m_nPosition : 0;
        // The bytes left are enough for the text: each name's length byte in the table makes up
        // for the 0 stored behind it in memory.
        m_aNames.reserve(std::min<std::size_t>(m_nGlyphCount, nLeft), nLeft);
        // The names carry no count of their own, so reading stops at the end of the table or after
        // one name a glyph.
        for (std::size_t i = 0; i < m_nGlyphCount && m_nPosition < m_nSize; ++i) {
            const std::uint8_t length = GetByte();
            // A name cut by the end of the table keeps what is there.
            const std::size_t n = std::min<std::size_t>(length, GetRemaining());
            m_aNames.Add(reinterpret_cast<const char*>(m_pData + m_nPosition), n);
            m_nPosition += static_cast<std::uint32_t>(n);
        }
        // Entries the table does not reach are empty; keep only named ones.
        m_aNames.TrimEmpty();
    } else if (m_nVersion == kVersion25) {
        m_nGlyphCount = GetUShort();
        m_aNameIndex.resize(m_nGlyphCount);
        // Version 2.5 stores a signed distance from the glyph's own number: glyph 40 with byte
        // 0xFD gives 37. In memory the indexes take the same form as in 2.0, so the rest of the
        // class treats both alike.
        for (std::size_t i = 0; i < m_nGlyphCount; ++i)
            m_aNameIndex[i] = static_cast<std::uint16_t>(i + static_cast<std::int8_t>(GetByte()));
    }
    return true;
}

// The size is computed first and must agree with what is written below. A 2.0 table of three
// glyphs and the one name "abc" takes 34 + 6 + 4 = 44 bytes.
bool CPost::Serialize(CTTF&) {
    std::uint32_t size = 32;
    if (m_nVersion == kVersion20) {
        size = 34 + 2u * m_nGlyphCount;
        // Names up to the last non-empty one; an empty one in between keeps its place
        // with a length of 0, so later indexes stay right.
        for (std::size_t i = 0; i < m_aNames.size(); ++i)
            size += 1 + static_cast<std::uint32_t>(std::min<std::size_t>(m_aNames.Length(i), 255));
    } else if (m_nVersion == kVersion25) {
        // Version 2.5 has one byte a glyph and no names of its own.
        size = 34 + m_nGlyphCount;
    }
    SetSize(size);
    m_nPosition = 0;
    PutULong(m_nVersion);
    PutULong(m_nItalicAngle);
    PutUShort(static_cast<std::uint16_t>(m_nUnderlinePosition));
    PutUShort(static_cast<std::uint16_t>(m_nUnderlineThickness));
    PutULong(m_nIsFixedPitch);
    PutULong(m_nMinMemType42);
    PutULong(m_nMaxMemType42);
    PutULong(m_nMinMemType1);
    PutULong(m_nMaxMemType1);
    if (m_nVersion == kVersion20) {
        PutUShort(m_nGlyphCount);
        // A glyph without an index is written with 0, which stands for .notdef.
        for (std::size_t i = 0; i < m_nGlyphCount; ++i)
            PutUShort(i < m_aNameIndex.size() ? m_aNameIndex[i] : 0);
        for (std::size_t i = 0; i < m_aNames.size(); ++i) {
            // The length byte holds at most 255, so a longer name is cut, exactly as counted in
            // the size. The 0 behind the name in memory is not written.
            const std::size_t length = std::min<std::size_t>(m_aNames.Length(i), 255);
            const char* name = m_aNames[i];
            PutByte(static_cast<std::uint8_t>(length));
            for (std::size_t k = 0; k < length; ++k)
                PutByte(static_cast<std::uint8_t>(name[k]));
        }
    } else if (m_nVersion == kVersion25) {
        PutUShort(m_nGlyphCount);
        // Turns the index back into a distance from the glyph number: 37 for glyph 40 gives -3,
        // stored as 0xFD.
        for (std::size_t i = 0; i < m_nGlyphCount; ++i)
            PutByte(static_cast<std::uint8_t>((i < m_aNameIndex.size() ? m_aNameIndex[i] : 0) - i));
    }
    return true;
}

// Version 1.0 stores no names, so the glyph number itself is the standard index. Null means no
// name is known. A name from m_aNames points into its buffer and must not be used after the list
// changes.
const char* CPost::GetGlyphName(unsigned glyph) const {
    if (m_nVersion == kVersion10)
        return GetStandardName(glyph);
    if (m_nVersion != kVersion20 && m_nVersion != kVersion25)
        return nullptr;
    if (glyph >= m_nGlyphCount || glyph >= m_aNameIndex.size())
        return nullptr;
    const unsigned n = m_aNameIndex[glyph];
    if (n < static_cast<unsigned>(kStandardNameCount))
        return kStandardNames[n];
    // Index 260 is the third name of the table's own, 260 - 258 = 2. The table may have ended
    // before that name, hence the check. Smaller indexes have returned above, so the subtraction
    // cannot wrap.
    if (n - kStandardNameCount < m_aNames.size())
        return m_aNames[n - kStandardNameCount];
    return nullptr;
}

// Looks the name up among the standard names, then among the table's own, and adds it only if both
// fail, so glyphs can share one entry. A name that a glyph gives up stays in the list, which keeps
// the other indexes valid. The table bytes change only with Serialize.
void CPost::SetGlyphName(CTTF& font, unsigned glyph, const char* name) {
    if (name == nullptr || glyph > 0xFFFF)
        return;
    if (m_nVersion == kVersion10) {
        // Version 1.0 already gives the glyph this name, so the table can stay without an index.
        if (glyph < static_cast<unsigned>(kStandardNameCount) && std::strcmp(kStandardNames[glyph], name) == 0)
            return;
        // Going from 1.0 to 2.0 writes out the implied order, glyph i having index i, so the other
        // glyphs keep their names. Glyphs from 258 on had no name in 1.0 and get no entry here.
        m_nVersion = kVersion20;
        m_nGlyphCount = std::min<std::uint16_t>(font.m_maxp.m_nNumGlyphs, kStandardNameCount);
        m_aNameIndex.resize(m_nGlyphCount);
        for (std::size_t i = 0; i < m_nGlyphCount; ++i)
            m_aNameIndex[i] = static_cast<std::uint16_t>(i);
        m_aNames.clear();
    } else if (m_nVersion != kVersion20 && m_nVersion != kVersion25) {
        // Other versions hold no names to change, and the table is left as it is.
        return;
    }
    std::uint16_t index = 0;
    int found = -1;
    // The standard list goes first, because a match there needs no text and does not force a 2.5
    // table to become 2.0.
    for (int i = 0; i < kStandardNameCount && found < 0; ++i)
        if (std::strcmp(kStandardNames[i], name) == 0)
            found = i;
    if (found < 0) {
        for (std::size_t i = 0; i < m_aNames.size() && found < 0; ++i)
            if (m_aNames.Equals(i, name))
                found = static_cast<int>(kStandardNameCount + i);
    }
    if (found < 0) {
        // A name of its own cannot be stored in version 2.5: the table becomes 2.0, whose
        // indexes it already holds.
        m_nVersion = kVersion20;
        m_aNames.Add(name, std::strlen(name));
        // The new name is the last in the list, so the first one added gets index 258.
        found = static_cast<int>(kStandardNameCount + m_aNames.size() - 1);
    }
    index = static_cast<std::uint16_t>(found);
    // Glyphs between the old end and this one get index 0, .notdef. The count and the array grow
    // together, since GetGlyphName checks both.
    if (glyph >= m_nGlyphCount) {
        m_aNameIndex.resize(glyph + 1, 0);
        m_nGlyphCount = static_cast<std::uint16_t>(glyph + 1);
    }
    m_aNameIndex[glyph] = index;
}

} // namespace TTF
