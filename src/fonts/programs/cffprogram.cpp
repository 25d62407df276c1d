// The CFF font program: metrics from the Top and Private DICTs, widths and outlines
// from the Type 2 charstrings, names from the charset and String INDEX, subsetting
// (also into a CID-keyed font), renaming and duplicating glyphs.
#include "fonts/programs/cffprogram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "base/geometry.h"
#include "base/trace.h"
#include "fonts/cff/tables.h"
#include "fonts/cffconv/converters.h"
#include "fonts/programs/charstrings.h"

namespace PDF {

using namespace FontProgramDetail;

CFontProgramType1C::CFontProgramType1C() = default;

CFontProgramType1C::~CFontProgramType1C() {
    Clear();
}

// Builds the index from SID or CID to glyph on first use; an empty vector means not built. Code
// that changes the charset or the glyph order must call DropSIDs(), as SetGlyphNames, Subset,
// DuplicateGlyph and OnMerge do, or later lookups find the wrong glyphs.
const std::vector<int>& CFontProgramType1C::SIDs() {
    if (m_aSIDIndex.empty() && GetFont() != nullptr)
        m_aSIDIndex = BuildSIDIndex(*GetFont());
    return m_aSIDIndex;
}

bool CFontProgramType1C::IsCIDFont() {
    const CFF::CDictionary* f = GetFont();
    return f != nullptr && f->IsCIDFont();
}

// Drops the tables of a program read earlier before parsing, since they are indexed by its glyphs.
// Success needs both a parsed file and a font in it.
bool CFontProgramType1C::Read(BSE::CBufferedInputStream* stream, const unsigned short*, bool tolerant) {
    Clear();
    DropSIDs();
    m_aCIDs.clear();
    m_bCIDs = false;
    // Data known to run need no run, nor the check of their strings that a run adds.
    const bool check = tolerant && m_eGlyphReading != EGlyphReading::eKnown;
    return m_cff.Read(stream, check, m_eGlyphReading == EGlyphReading::eWhenUsed) && GetFont() != nullptr;
}

bool CFontProgramType1C::Write(BSE::CBufferedOutputStream* stream) {
    return m_cff.Write(stream);
}

// The file name picks the format, tested in this order: .pfb, .otf, .ttf, then bare CFF. The
// search is case-sensitive and matches anywhere in the name. An install request without .pfb or
// .ttf in the name, or without a name, yields OpenType.
bool CFontProgramType1C::WriteInstallable(BSE::CBufferedOutputStream* stream, IFontView* font, const char* fileName,
                                          bool install, bool unicode) {
    auto named = [fileName](const char* extension) {
        return fileName != nullptr && std::strstr(fileName, extension) != nullptr;
    };
    if (named(".pfb"))
        return WriteType1(stream, font, fileName, install, unicode);
    if (named(".otf") || (install && !named(".ttf")))
        return FontProgramDetail::WriteOpenType(this, m_cff, stream, font, unicode);
    if (named(".ttf"))
        return FontProgramDetail::WriteTrueType(this, stream, font, unicode);
    return stream != nullptr && m_cff.Write(stream);
}

// Converts the first entry of the Name INDEX into m_aName on each call, so the returned text is
// overwritten by the next one. A program without names gives an empty string.
const unsigned short* CFontProgramType1C::GetFontName() {
    if (m_cff.names.count > 0)
        BytesToName(m_cff.names[0].data, static_cast<std::size_t>(m_cff.names[0].len), m_aName);
    else
        m_aName[0] = 0;
    return m_aName;
}

// The loop stops at 254 because 255 is also the answer when nothing is found. An empty encoding
// thus gives first 255 and last 0, a range with no codes.
int CFontProgramType1C::GetFirstChar() {
    const CFF::CDictionary* f = GetFont();
    for (int c = 0; f != nullptr && c <= 254; ++c)
        if (f->encoding[c] != 0)
            return c;
    return 255;
}

int CFontProgramType1C::GetLastChar() {
    const CFF::CDictionary* f = GetFont();
    for (int c = 255; f != nullptr && c >= 1; --c)
        if (f->encoding[c] != 0)
            return c;
    return 0;
}

int CFontProgramType1C::GetGlyphCount() {
    const CFF::CDictionary* f = GetFont();
    return f != nullptr ? f->GetGlyphCount() : 0;
}

// Gives the matrix from glyph units to text space. In a CIDFont it can come from the top
// dictionary, from the Font DICT of the glyph, or from both multiplied.
void CFontProgramType1C::GetGlyphMatrix(int glyph, double matrix[6]) const {
    static const double kDefault[6] = {0.001, 0, 0, 0.001, 0, 0};
    const CFF::CDictionary* f = GetFont();
    if (f == nullptr) {
        std::copy(kDefault, kDefault + 6, matrix);
        return;
    }
    std::copy(f->FontMatrix, f->FontMatrix + 6, matrix);
    if (!f->IsCIDFont() || f->fdArray.empty())
        return;
    // A glyph without an FDSelect entry, including a negative index, uses Font DICT 0.
    std::size_t fd = 0;
    if (glyph >= 0 && static_cast<std::size_t>(glyph) < f->fdSelect.size())
        fd = f->fdSelect[static_cast<std::size_t>(glyph)];
    if (fd >= f->fdArray.size() || !f->fdArray[fd] || !f->fdArray[fd]->bFontMatrix)
        return;
    const double* m = f->fdArray[fd]->FontMatrix;
    // The top dictionary states no matrix, so the Font DICT's replaces it. Multiplying with a
    // default of 0.001 instead would shrink a Font DICT scale of 0.001 to 0.000001.
    if (!f->bFontMatrix) {
        std::copy(m, m + 6, matrix);
        return;
    }
    BSE::CTransformMatrix top(f->FontMatrix[0], f->FontMatrix[1], f->FontMatrix[2], f->FontMatrix[3],
                              f->FontMatrix[4], f->FontMatrix[5]);
    // Both levels state a matrix and are combined: a top scale of 0.001 with a Font DICT scale of
    // 1 gives 0.001.
    top.Multiply(BSE::CTransformMatrix(m[0], m[1], m[2], m[3], m[4], m[5]));
    const double r[6] = {top.a, top.b, top.c, top.d, top.e, top.f};
    std::copy(r, r + 6, matrix);
}

// Returns advances in thousandths of the text unit, one per glyph, computed once and kept while
// m_bWidths is set. SetAdvance and DuplicateGlyph update the table in place instead of dropping
// it.
const double* CFontProgramType1C::GetWidths() {
    CFF::CDictionary* f = GetFont();
    const int n = GetGlyphCount();
    if (n <= 0)
        return nullptr;
    if (!m_bWidths) {
        Fill(m_aWidths, static_cast<std::size_t>(n), 0.0);
        CFF::CType2WidthParser parser(f);
        for (int g = 0; g < n; ++g) {
            parser.ParseWidth(g);
            double m[6];
            GetGlyphMatrix(g, m);
            // A charstring width of 1024 under a horizontal scale of 1/2048 becomes 1024 *
            // 0.48828125 = 500. The matrix is fetched for each glyph because Font DICTs may scale
            // differently.
            m_aWidths[static_cast<std::size_t>(g)] = parser.width * (m[0] * 1000.0);
        }
        m_bWidths = true;
    }
    return m_aWidths.data();
}

// The result is never null: a bad index, SID 0 and an SID without a string all give .notdef.
const char* CFontProgramType1C::GlyphName(int glyph) const {
    const CFF::CDictionary* f = GetFont();
    if (f == nullptr || glyph < 0 || static_cast<std::size_t>(glyph) >= f->charset.size())
        return ".notdef";
    const int sid = f->charset[static_cast<std::size_t>(glyph)];
    const char* s = sid != 0 ? m_cff.GetString(sid) : nullptr;
    return s != nullptr ? s : ".notdef";
}

// Null for a CIDFont, whose charset holds CIDs and not names. The table holds the pointers that
// GlyphName returns and is built once.
const char* const* CFontProgramType1C::GetGlyphNames() {
    const int n = GetGlyphCount();
    if (n <= 0 || IsCIDFont())
        return nullptr;
    if (!m_bGlyphNames) {
        Fill(m_aGlyphNames, static_cast<std::size_t>(n), nullptr);
        for (int g = 0; g < n; ++g)
            m_aGlyphNames[static_cast<std::size_t>(g)] = GlyphName(g);
        m_bGlyphNames = true;
    }
    return m_aGlyphNames.data();
}

// Expects one name for each glyph. A null table is accepted and changes nothing.
bool CFontProgramType1C::SetGlyphNames(const char* const* names) {
    CFF::CDictionary* f = GetFont();
    if (f == nullptr || f->IsCIDFont())
        return false;
    if (names == nullptr)
        return true;
    // The cached names and the SID index both derive from the charset rewritten below, so they are
    // dropped first.
    m_aGlyphNames.clear();
    m_bGlyphNames = false;
    DropSIDs();
    const int n = GetGlyphCount();
    // The charset may be shorter than the glyph list; the loop writes an entry for each glyph.
    f->charset.resize(static_cast<std::size_t>(n), 0);
    for (int g = 0; g < n; ++g)
        f->charset[static_cast<std::size_t>(g)] = m_cff.GetSID(names[g]);
    return true;
}

// Refills m_aEncoding on each call. Entries are never null: a code without a glyph gets an empty
// string, except code 0, which gets .notdef.
const char* const* CFontProgramType1C::GetEncoding() {
    const CFF::CDictionary* f = GetFont();
    if (f == nullptr || f->IsCIDFont())
        return nullptr;
    m_aEncoding.assign(256, "");
    for (int c = 0; c < 256; ++c) {
        const char* s = f->encoding[c] != 0 ? m_cff.GetString(f->encoding[c]) : nullptr;
        m_aEncoding[static_cast<std::size_t>(c)] = s != nullptr ? s : c == 0 ? ".notdef" : "";
    }
    return m_aEncoding.data();
}

// A null table clears the encoding. Otherwise names must hold 256 entries, each turned into an SID
// of this font.
bool CFontProgramType1C::SetEncoding(const char* const* names) {
    CFF::CDictionary* f = GetFont();
    if (f == nullptr || f->IsCIDFont())
        return false;
    for (int c = 0; c < 256; ++c)
        f->encoding[c] = names != nullptr ? m_cff.GetSID(names[c]) : 0;
    // Refreshes m_aEncoding at once, so that it does not keep the previous names.
    GetEncoding();
    return true;
}

// Derives Unicode values from glyph names. A glyph without a name keeps 0, and a CIDFont gets a
// table of zeros because the loop condition stops at once.
const unsigned short* CFontProgramType1C::GetUnicodes() {
    const int n = GetGlyphCount();
    if (n <= 0)
        return nullptr;
    if (!m_bUnicodes) {
        m_aUnicodes.assign(static_cast<std::size_t>(n), 0);
        const CFF::CDictionary* f = GetFont();
        for (int g = 0; !f->IsCIDFont() && g < n; ++g) {
            const int sid =
                static_cast<std::size_t>(g) < f->charset.size() ? f->charset[static_cast<std::size_t>(g)] : 0;
            const char* name = sid != 0 ? m_cff.GetString(sid) : nullptr;
            if (name == nullptr)
                continue;
            m_aUnicodes[static_cast<std::size_t>(g)] = GlyphNameToUnicode(name);
        }
        m_bUnicodes = true;
    }
    return m_aUnicodes.data();
}

// The matrix of glyph 0 stands for the whole font. It succeeds without a font too, as
// GetGlyphMatrix then supplies its default.
bool CFontProgramType1C::GetFontMatrix(double matrix[6]) {
    GetGlyphMatrix(0, matrix);
    return true;
}

// The bits follow the Flags entry of a PDF font descriptor: 1 fixed pitch, 4 symbolic, 32
// nonsymbolic, 64 italic, 0x40000 force bold. A slanted name-keyed font gives 32 + 64 = 96;
// without a font the answer is 32.
unsigned int CFontProgramType1C::GetFlags() {
    const CFF::CDictionary* f = GetFont();
    if (f == nullptr)
        return 32;
    unsigned int flags = f->IsCIDFont() ? 4 : 32;
    if (f->isFixedPitch)
        flags |= 1;
    if (f->ItalicAngle != 0)
        flags |= 64;
    // ForceBold can be set in the dictionary that applies to glyph 0 or in the top one; either is
    // enough.
    if (f->GetGlyphDictionary(0).ForceBold || f->ForceBold)
        flags |= 0x40000;
    return flags;
}

bool CFontProgramType1C::GetFontBBox(double box[4]) {
    const CFF::CDictionary* f = GetFont();
    if (f == nullptr)
        return false;
    std::copy(f->FontBBox, f->FontBBox + 4, box);
    return true;
}

double CFontProgramType1C::GetItalicAngle() {
    return GetFont() != nullptr ? GetFont()->ItalicAngle : 0;
}

double CFontProgramType1C::GetAscent() {
    const CFF::CDictionary* f = GetFont();
    if (f == nullptr)
        return 0;
    // The alignment zones come from the dictionary of glyph 0, which in a CIDFont stands for the
    // whole font, while the box comes from the top dictionary.
    const CFF::CDictionary& p = f->GetGlyphDictionary(0);
    return Ascent(p.BlueValues, p.nBlueValues, f->FontBBox[3]);
}

double CFontProgramType1C::GetDescent() {
    const CFF::CDictionary* f = GetFont();
    if (f == nullptr)
        return 0;
    const CFF::CDictionary& p = f->GetGlyphDictionary(0);
    return Descent(p.OtherBlues, p.nOtherBlues, f->FontBBox[1]);
}

double CFontProgramType1C::GetStemV() {
    return GetFont() != nullptr ? GetFont()->GetGlyphDictionary(0).StdVW : 0;
}
double CFontProgramType1C::GetStemH() {
    return GetFont() != nullptr ? GetFont()->GetGlyphDictionary(0).StdHW : 0;
}

// Writes to the dictionary that GetStemV reads, the one of glyph 0. The cast is needed because
// GetGlyphDictionary returns a const reference.
bool CFontProgramType1C::SetStemV(double value) {
    if (GetFont() == nullptr)
        return false;
    const_cast<CFF::CDictionary&>(GetFont()->GetGlyphDictionary(0)).StdVW = value;
    return true;
}

bool CFontProgramType1C::SetStemH(double value) {
    if (GetFont() == nullptr)
        return false;
    const_cast<CFF::CDictionary&>(GetFont()->GetGlyphDictionary(0)).StdHW = value;
    return true;
}

// Each request is answered anew: a table kept from a request of fewer codes would be read past
// its end, and one made with other glyph names would give another font's glyphs.
const unsigned short* CFontProgramType1C::GetCodeToGlyphMap(int n, bool, const char* const* names, const unsigned short*) {
    m_aCodeToGlyph.clear();
    m_bCodeToGlyph = false;
    const CFF::CDictionary* f = GetFont();
    if (f == nullptr || n <= 0)
        return nullptr;
    m_aCodeToGlyph.assign(static_cast<std::size_t>(n), 0xFFFF);
    // The cap keeps 0xFFFF from being a glyph index, since that value marks a missing glyph in the
    // map.
    const int glyphs = std::min(GetGlyphCount(), 0xFFFF);
    if (names != nullptr) {
        // The first glyph of each name, in glyph order.
        std::unordered_map<std::string_view, int> byName;
        for (int g = 0; g < glyphs; ++g)
            byName.emplace(GlyphName(g), g);
        for (int i = 0; i < n; ++i) {
            // Codes without a name stay at 0xFFFF instead of being searched for.
            if (names[i] == nullptr || *names[i] == 0)
                continue;
            const auto it = byName.find(names[i]);
            if (it != byName.end())
                m_aCodeToGlyph[static_cast<std::size_t>(i)] = static_cast<unsigned short>(it->second);
        }
    } else {
        const bool cid = f->IsCIDFont();
        for (int g = 0; g < glyphs; ++g) {
            // For a CIDFont with charset {0, 5, 2} and n = 4 the map becomes {0, 0xFFFF, 2,
            // 0xFFFF}: CID 5 lies beyond the table. If two glyphs share a CID the later one wins,
            // whereas the name search above keeps the first.
            const int key = cid ? (static_cast<std::size_t>(g) < f->charset.size()
                                       ? f->charset[static_cast<std::size_t>(g)]
                                       : -1)
                                : g;
            if (key >= 0 && key < n)
                m_aCodeToGlyph[static_cast<std::size_t>(key)] = static_cast<unsigned short>(g);
        }
    }
    m_bCodeToGlyph = true;
    return m_aCodeToGlyph.data();
}

// Takes the branch without names, and fills the same table as GetCodeToGlyphMap, so a map obtained
// there earlier is replaced.
const unsigned short* CFontProgramType1C::GetUnicodeToGlyphMap(int n, const unsigned short*) {
    return GetCodeToGlyphMap(n, false, nullptr);
}

// Gives the CID of each glyph, or null for a name-keyed font. Glyphs past the end of the charset
// get 0. Whoever changes the charset must reset m_bCIDs, otherwise the old table is returned.
const unsigned short* CFontProgramType1C::GetGlyphToCodeMap() {
    const CFF::CDictionary* f = GetFont();
    if (f == nullptr || !f->IsCIDFont())
        return nullptr;
    if (!m_bCIDs) {
        const int n = GetGlyphCount();
        m_aCIDs.assign(static_cast<std::size_t>(n), 0);
        for (int g = 0; g < n && static_cast<std::size_t>(g) < f->charset.size(); ++g)
            m_aCIDs[static_cast<std::size_t>(g)] = f->charset[static_cast<std::size_t>(g)];
        m_bCIDs = true;
    }
    return m_aCIDs.empty() ? nullptr : m_aCIDs.data();
}

// For a CIDFont the count must reach the highest CID, not the number of glyphs: charset {0, 5, 2}
// has three glyphs and gives 6.
int CFontProgramType1C::GetCodeCount(bool simple) {
    if (simple)
        return 256;
    const CFF::CDictionary* f = GetFont();
    if (f == nullptr)
        return 0;
    if (!f->IsCIDFont())
        return GetGlyphCount();
    int highest = 0;
    for (int g = 0; g < GetGlyphCount() && static_cast<std::size_t>(g) < f->charset.size(); ++g)
        highest = std::max<int>(highest, f->charset[static_cast<std::size_t>(g)]);
    return highest + 1;
}

// An existing glyph with an empty charstring program counts as absent.
bool CFontProgramType1C::HasGlyph(int glyph) {
    if (glyph < 0 || glyph >= GetGlyphCount())
        return false;
    CType2CharstringChecker checker(GetFont());
    return !checker.IsEmpty(glyph);
}

// Converts a glyph at the first request and keeps the outline in its slot, which owns it. The
// pointer is valid until m_aOutlines is cleared, as Subset and OnMerge do.
const CFontProgram::COutline* CFontProgramType1C::GetOutline(int glyph, bool hints) {
    std::unique_ptr<COutline>* slot = OutlineSlot(glyph);
    if (slot == nullptr)
        return nullptr;
    if (!*slot) {
        CType2CharstringToOutlineConverter converter(GetFont(), hints, &SIDs());
        slot->reset(converter.Convert(glyph));
    }
    return slot->get();
}

// Writes the name to the Name INDEX as bytes and, as one shared SID, to the full and family names.
// A CIDFont also gets it as the FontName of each Font DICT present.
bool CFontProgramType1C::SetFontName(const unsigned short* name) {
    CFF::CDictionary* f = GetFont();
    if (name == nullptr || f == nullptr)
        return false;
    const std::string bytes = NameToBytes(name);
    // A program without a name entry gets one first, because entry 0 is assigned next.
    if (m_cff.names.count < 1)
        m_cff.names.SetCount(1);
    m_cff.names[0].Assign(bytes.data(), bytes.size());
    const std::uint16_t sid = m_cff.GetSID(bytes.c_str());
    f->FullName = sid;
    f->FamilyName = sid;
    if (f->IsCIDFont())
        for (auto& fd : f->fdArray)
            if (fd)
                fd->FontName = sid;
    return true;
}

// Records just the weight 700, as Bold. Other values leave the dictionary unchanged and still
// report success.
bool CFontProgramType1C::SetFontWeight(int weight) {
    if (weight == 700 && GetFont() != nullptr)
        GetFont()->Weight = m_cff.GetSID("Bold");
    return true;
}

// Can only switch fixed pitch and force bold on: a cleared bit does not reset them, and other bits
// are ignored.
bool CFontProgramType1C::SetFlags(unsigned int flags) {
    CFF::CDictionary* f = GetFont();
    if (f == nullptr)
        return false;
    if ((flags & 1) != 0)
        f->isFixedPitch = true;
    if ((flags & 0x40000) != 0)
        const_cast<CFF::CDictionary&>(f->GetGlyphDictionary(0)).ForceBold = true;
    return true;
}

// The box only grows. OnMerge uses it to take in the box of the other program.
bool CFontProgramType1C::ExtendFontBBox(double llx, double lly, double urx, double ury) {
    CFF::CDictionary* f = GetFont();
    if (f == nullptr)
        return false;
    f->FontBBox[0] = std::min(f->FontBBox[0], llx);
    f->FontBBox[1] = std::min(f->FontBBox[1], lly);
    f->FontBBox[2] = std::max(f->FontBBox[2], urx);
    f->FontBBox[3] = std::max(f->FontBBox[3], ury);
    return true;
}

bool CFontProgramType1C::SetItalicAngle(double angle) {
    if (GetFont() == nullptr)
        return false;
    GetFont()->ItalicAngle = angle;
    return true;
}

// Raises the top of the box and never lowers it: with a top of 900, a value of 750 changes nothing
// and still returns true.
bool CFontProgramType1C::SetAscent(double value) {
    if (GetFont() == nullptr)
        return false;
    GetFont()->FontBBox[3] = std::max(GetFont()->FontBBox[3], value);
    return true;
}

bool CFontProgramType1C::SetDescent(double value) {
    if (GetFont() == nullptr)
        return false;
    GetFont()->FontBBox[1] = std::min(GetFont()->FontBBox[1], value);
    return true;
}

// Keeps the glyphs marked in m_aUsage and moves them together at the front in their old order, so
// glyph indexes change. Marks {1, 0, 1, 1} move glyph 2 to 1 and glyph 3 to 2, and leave the marks
// {1, 1, 1, 0}. CompleteSubset has to run before this, while the marks still refer to the old
// indexes.
bool CFontProgramType1C::Subset(unsigned int options) {
    CFF::CDictionary* f = GetFont();
    if (m_aUsage.empty() || f == nullptr)
        return false;
    if ((options & 1) != 0 && !f->IsCIDFont()) {
        // Bit 1 asks for conversion to a CID-keyed font and is refused together with bit 2 or 4.
        if ((options & 6) != 0 || !CFF::ConvertToCIDFont(m_cff))
            return false;
        // The dictionary is fetched again because the conversion may have replaced the one f
        // pointed to.
        f = GetFont();
        f->Supplement = 0; // Adobe-Identity-0
        m_aOutlines.clear();
        DropSIDs();
    }
    const bool cid = f->IsCIDFont();
    const int n = f->GetGlyphCount();
    // Glyphs beyond the usage table have no mark and are dropped.
    const int marked = std::min(n, static_cast<int>(m_aUsage.size()));
    f->charset.resize(static_cast<std::size_t>(n), 0);
    if (cid)
        f->fdSelect.resize(static_cast<std::size_t>(n), 0);
    std::vector<bool> usedFD(f->fdArray.size(), false);
    int w = 0;
    for (int g = 0; g < n; ++g) {
        const auto gi = static_cast<std::size_t>(g);
        if (g < marked && m_aUsage[gi] != 0) {
            const auto wi = static_cast<std::size_t>(w);
            // w never exceeds g, so a move overwrites only slots that the loop has already passed.
            if (w != g) {
                f->charset[wi] = f->charset[gi];
                f->charStrings[w] = std::move(f->charStrings[g]);
                f->charStrings.Drop(g);
                if (cid)
                    f->fdSelect[wi] = f->fdSelect[gi];
            }
            if (cid && f->fdSelect[wi] < usedFD.size())
                usedFD[f->fdSelect[wi]] = true;
            // The marks are rewritten in place to fit the new indexes; the entries still to be
            // read lie behind this position.
            m_aUsage[wi] = 1;
            ++w;
        } else {
            f->charset[gi] = 0;
            f->charStrings.Drop(g);
        }
    }
    // False means that no glyph was removed. A conversion made above remains in effect.
    if (w == n)
        return false;
    // The table keeps its length, so the marks behind the last kept glyph have to be cleared.
    for (std::size_t i = static_cast<std::size_t>(w); i < m_aUsage.size(); ++i)
        m_aUsage[i] = 0;
    f->charStrings.SetCount(w);
    f->charset.resize(static_cast<std::size_t>(w));
    if (cid) {
        f->fdSelect.resize(static_cast<std::size_t>(w));
        // A Font DICT no kept glyph uses keeps its place (Font DICT indexes stay
        // comparable between subsets) but loses its subroutines.
        for (std::size_t i = 0; i < f->fdArray.size(); ++i)
            if (!usedFD[i] && f->fdArray[i])
                f->fdArray[i]->subrs.SetCount(0);
    }
    // Everything cached by glyph index or CID still describes the old order and would be
    // attributed to the wrong glyphs.
    m_aOutlines.clear();
    m_aCIDs.clear();
    m_bCIDs = false;
    DropSIDs();
    DropGlyphCaches();
    return true;
}

// Extends the marks to glyphs that the marked ones depend on or that a font must keep. It works on
// the indexes before Subset.
bool CFontProgramType1C::CompleteSubset() {
    CFF::CDictionary* f = GetFont();
    if (m_aUsage.empty() || f == nullptr)
        return false;
    const bool cid = f->IsCIDFont();
    if (cid)
        m_aUsage[0] = 1;
    const int n = std::min(GetGlyphCount(), static_cast<int>(m_aUsage.size()));
    for (int g = 0; g < n; ++g) {
        const auto gi = static_cast<std::size_t>(g);
        // In a name-keyed font a marked glyph may be an accented character built from two others.
        // The checker receives the usage table so that those parts can be marked as well.
        if (m_aUsage[gi] != 0 && !cid) {
            CType2SeacChecker checker(f, m_aUsage.data(), &SIDs());
            checker.Check(g);
        } else if (gi < f->charset.size() && f->charset[gi] == 0) {
            // Glyphs with charset entry 0, .notdef above all, stay in the subset even though no
            // text uses them.
            m_aUsage[gi] = 1;
        }
    }
    return true;
}

// Takes the advance in thousandths, the unit of GetWidths, and rounds it to whole glyph units. At
// a scale of 1/2048, a width of 333 is 681.98 units and is stored as 682.
bool CFontProgramType1C::SetAdvance(int glyph, double width) {
    CFF::CDictionary* f = GetFont();
    if (f == nullptr || glyph < 0 || glyph >= GetGlyphCount())
        return false;
    double m[6];
    GetGlyphMatrix(glyph, m);
    // A zero horizontal scale would divide by zero below, and an infinite or undefined width
    // cannot be written into a charstring.
    if (!(m[0] != 0) || !std::isfinite(width))
        return false;
    // The advance in glyph units, whole as the program's own are.
    const double units = std::floor(width / (m[0] * 1000.0) + 0.5);
    if (!CFF::SetCharStringWidth(*f, glyph, units))
        return false;
    // Stores the rounded advance, 333.0078 for the 682 units above, so the cached table agrees
    // with what the charstring now says.
    if (m_bWidths)
        m_aWidths[static_cast<std::size_t>(glyph)] = units * (m[0] * 1000.0);
    return true;
}

// Appends a copy of a glyph under a new CID or name and returns its index. 0 reports failure and
// cannot be confused with a result, since a font with a glyph to copy gives the new one an index
// of at least 1.
int CFontProgramType1C::DuplicateGlyph(int glyph, int code, const char* name) {
    CFF::CDictionary* f = GetFont();
    // Code 0 is CID 0, .notdef's, of a CIDFont; the program's own encoding gives code 0 no
    // glyph either, but a font's encoding reaches a glyph named at code 0 by its name.
    const bool bNamed = name != nullptr && *name != 0;
    if (f == nullptr || glyph < 0 || glyph >= GetGlyphCount() || (code == 0 && (f->IsCIDFont() || !bNamed)))
        return 0;
    const int added = f->GetGlyphCount();
    // The new index stays below 0xFFFF, which GetCodeToGlyphMap uses for a missing glyph.
    if (added >= 0xFFFF)
        return 0;
    // Brings the charset to exactly the glyph count, so that the push_back further down lands at
    // index added.
    f->charset.resize(static_cast<std::size_t>(added), 0);
    std::uint16_t key;
    const char* newName = nullptr;
    if (f->IsCIDFont()) {
        if (code < 0 || code > 0xFFFF)
            return 0;
        key = static_cast<std::uint16_t>(code);
        f->fdSelect.resize(static_cast<std::size_t>(added), 0);
        // The copy needs the same Font DICT as its source, because its charstring calls the local
        // subroutines of that dictionary.
        f->fdSelect.push_back(f->fdSelect[static_cast<std::size_t>(glyph)]);
    } else {
        std::string made;
        if (name == nullptr || *name == 0) {
            // The first g<glyph>.dup<k> that is not a string of the font yet.
            const std::string prefix = "g" + std::to_string(glyph) + ".dup";
            std::unordered_map<std::string_view, bool> taken;
            for (int s = 0; s < m_cff.strings.count; ++s) {
                const CFF::CData& d = m_cff.strings[s];
                const std::string_view text(reinterpret_cast<const char*>(d.data),
                                            d.data != nullptr ? d.len : 0);
                if (text.substr(0, prefix.size()) == prefix)
                    taken.emplace(text, true);
            }
            // For glyph 12 in a font that already has the string g12.dup0, the name becomes
            // g12.dup1. The search ends because the font holds a finite number of strings.
            for (int k = 0;; ++k) {
                made = prefix + std::to_string(k);
                if (taken.find(made) == taken.end() && CFF::FindStandardSID(made.c_str()) < 0)
                    break;
            }
            name = made.c_str();
        }
        key = m_cff.GetSID(name);
        // SID 0 is .notdef, which cannot serve as the name of an added glyph.
        if (key == 0)
            return 0;
        // A code outside 1 to 255 gets no entry in the encoding, but the glyph is still added and
        // can be reached by name.
        if (code > 0 && code <= 255)
            f->encoding[code] = key;
        // The text is fetched back from the font because a generated name lives in made, which
        // ends with this block, while m_aGlyphNames keeps the pointer.
        newName = m_cff.GetString(key);
    }
    // The list grows before the copy, so both elements are looked up in the enlarged list.
    f->charStrings.SetCount(added + 1);
    f->charStrings[added] = f->charStrings[glyph];
    f->charset.push_back(key);
    DropSIDs();
    if (m_bWidths)
        m_aWidths.push_back(m_aWidths[static_cast<std::size_t>(glyph)]);
    // The copy starts unmarked, so the caller has to mark it if it is to survive Subset.
    if (!m_aUsage.empty())
        m_aUsage.push_back(0);
    if (m_bGlyphNames)
        m_aGlyphNames.push_back(newName != nullptr ? newName : ".notdef");
    // These tables are dropped instead of extended and are built again at the next request. Widths
    // and glyph names above were extended by one entry, which keeps them in step with the glyph
    // list.
    m_aUnicodes.clear();
    m_bUnicodes = false;
    m_aCIDs.clear();
    m_bCIDs = false;
    m_aCodeToGlyph.clear();
    m_bCodeToGlyph = false;
    m_aEncoding.clear();
    return added;
}

} // namespace PDF
