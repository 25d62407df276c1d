// The Type 1 writer. Names and texts from the model may come from any PDF file, so
// nothing is written raw: texts become PostScript strings with escapes, names keep only
// regular characters (others become "_", made unique), and the same written name serves
// the Encoding and the CharStrings.
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/format.h"
#include "fonts/type1/eexec.h"
#include "fonts/type1/pfb.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"

namespace PFB {

namespace {

// The range check comes first, so a zero byte never reaches strchr, which would match it against
// the terminator of the list and not return null. Space is excluded too, as the range starts at
// 0x21.
bool IsRegularNameByte(unsigned char c) {
    if (c < 0x21 || c > 0x7E)
        return false;
    return std::strchr("()<>[]{}/%#", c) == nullptr;
}

// Names are read back with at most 127 bytes; longer ones are cut (to leave room for a
// suffix that makes them unique).
constexpr std::size_t kMaxName = 127;
// The 15 bytes left up to kMaxName hold "_" and a number of up to ten digits, so a cleaned name
// with its suffix still passes as a written name.
constexpr std::size_t kMaxCleanedName = 112;

// Works byte by byte, so "a b(c" gives "a_b_c" and a character of two bytes outside ASCII gives
// "__". Null and empty names both give "_", so the result is never empty; it is not unique until
// the caller makes it so.
std::string CleanName(const char* name) {
    std::string s;
    for (const char* p = name != nullptr ? name : ""; *p && s.size() < kMaxCleanedName; ++p)
        s += IsRegularNameByte(static_cast<unsigned char>(*p)) ? *p : '_';
    if (s.empty())
        s = "_";
    return s;
}

// A text as a PostScript string: a backslash as \\, bytes outside 0x20 to 0x7E as \ddd,
// and the parentheses as \050 and \051 (fontTools does not take \( and \) apart).
std::string StringLiteral(const char* text) {
    std::string s = "(";
    for (const char* p = text != nullptr ? text : ""; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '\\') {
            s += "\\\\";
        } else if (c < 0x20 || c > 0x7E || c == '(' || c == ')') {
            char buffer[8];
            // Three digits are written even for small values, so a digit that follows in the text
            // is not taken into the escape: byte 7 before "1" gives \0071.
            std::snprintf(buffer, sizeof buffer, "\\%03o", c);
            s += buffer;
        } else {
            s += static_cast<char>(c);
        }
    }
    s += ')';
    return s;
}

// A comment text: bytes outside 0x20 to 0x7E become "_" (no line end can end the comment).
std::string CommentText(const char* text) {
    std::string s;
    for (const char* p = text != nullptr ? text : ""; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        s += c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '_';
    }
    return s;
}

std::string Real(double v) {
    char buffer[64];
    return BSE::FormatReal(buffer, sizeof buffer, v);
}

std::string Int(std::int64_t v) {
    return std::to_string(v);
}

// The nearest integer of a value (floor of value + 0.5), clamped to 32 bits.
std::int64_t Rounded(double v) {
    // NaN and the infinities have no integer value, and converting them would be undefined; they
    // count as 0.
    if (!std::isfinite(v))
        return 0;
    // Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2. The clamping is done on the
    // double, before the conversion, because a value too large for the integer type must not be
    // converted.
    const double r = std::floor(v + 0.5);
    if (r > 2147483647.0)
        return 2147483647;
    if (r < -2147483648.0)
        return -2147483648LL;
    return static_cast<std::int64_t>(r);
}

// The array has four entries. The first three are empty procedures that hold the places 0 to 2, so
// the hint replacement code is entry 3. Where internaldict or both lock names are missing, that
// code replaces its argument by 3.
const char kOtherSubrs[] =
    "% Copyright (c) 1987-1990 Adobe Systems Incorporated.\n"
    "% All Rights Reserved.\n"
    "% This code to be used for hint replacement only.\n"
    "/OtherSubrs\n"
    "[{} {} {}\n"
    "{\n"
    "systemdict /internaldict known not\n"
    "{pop 3}\n"
    "{1183615869 systemdict /internaldict get exec\n"
    "dup /startlock known\n"
    "{/startlock get exec}\n"
    "{dup /strtlck known\n"
    "{/strtlck get exec}\n"
    "{pop 3}\n"
    "ifelse}\n"
    "ifelse}\n"
    "ifelse\n"
    "} executeonly\n"
    "] noaccess def\n";

// Output with a failure flag that sticks: after the first failed write the later ones do nothing,
// so callers can write a whole sequence and test m_bOk once at the end. The stream is borrowed and
// must outlive this object.
class COut {
public:
    explicit COut(BSE::CBufferedOutputStream* s) : m_p(s) {}
    void Bytes(const void* data, std::size_t n) {
        if (m_bOk && n > 0 && !m_p->WriteAll(static_cast<const unsigned char*>(data), n))
            m_bOk = false;
    }
    void Text(const std::string& s) { Bytes(s.data(), s.size()); }
    // A PFB segment header: 0x80, the segment type, then the length with its lowest byte first. A
    // length of 0x1234 is written as 34 12 00 00, whatever the byte order of the machine.
    void Header(int type, std::int64_t length) {
        unsigned char h[6] = {0x80, static_cast<unsigned char>(type)};
        const auto u = static_cast<std::uint32_t>(length);
        for (int i = 0; i < 4; ++i)
            h[2 + i] = static_cast<unsigned char>(u >> (8 * i));
        Bytes(h, 6);
    }
    bool m_bOk = true;

private:
    BSE::CBufferedOutputStream* m_p;
};

// Writes one charstring or subroutine. With lenIV of 0 or more, that many lead bytes are put
// before the data and the whole is encrypted with the charstring key; the filter then adds the
// eexec layer on top. A negative lenIV means no charstring encryption and no lead bytes. The
// number of bytes written must equal storedLength in Write, which is announced before RD.
void WriteEncrypted(CPFBEncryptFilter& out, const unsigned char* data, std::int64_t length, int lenIV) {
    if (lenIV < 0) {
        out.WriteAll(data, static_cast<std::size_t>(length));
        return;
    }
    std::vector<unsigned char> cipher(static_cast<std::size_t>(lenIV) + static_cast<std::size_t>(length), 0x80);
    if (length > 0)
        std::memcpy(cipher.data() + lenIV, data, static_cast<std::size_t>(length));
    Encrypt(cipher.data(), cipher.size(), kCharStringKey);
    out.WriteAll(cipher.data(), cipher.size());
}

void Put(CPFBEncryptFilter& out, const std::string& s) {
    out.WriteAll(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

} // namespace

// Tells whether a name can be written unchanged: not null, not empty, at most kMaxName bytes and
// regular characters throughout. Write uses the same test in both naming passes, so each glyph
// gets its name from exactly one of them.
bool IsWrittenName(const char* name) {
    if (name == nullptr || *name == 0)
        return false;
    std::size_t n = 0;
    for (const char* p = name; *p; ++p, ++n)
        if (!IsRegularNameByte(static_cast<unsigned char>(*p)))
            return false;
    return n <= kMaxName;
}

// Writes the clear text, the encrypted part and the trailer, with PFB segment headers if pfb is
// set. The call also changes the font: encoding entries may be replaced, glyph copies may be
// added, and the three lengths are set. The encoding must be settled before the names are chosen,
// since the copies need written names too.
bool CPFB::Write(BSE::CBufferedOutputStream* stream, bool pfb) {
    if (BSE::IsNull(stream) || !stream->IsValid())
        return false;
    stream->m_bBigEndian = false;

    // Tidy the encoding: entries naming no glyph become ".notdef".
    std::unordered_map<std::string_view, int> first;
    // If several glyphs share a name, emplace keeps the lowest index, and codes with that name go
    // to that glyph. The keys are views, so the strings they point to must outlive the map.
    for (int i = 0; i < m_nGlyphs; ++i) {
        const char* g = m_aszGlyphNames[static_cast<std::size_t>(i)];
        if (g != nullptr)
            first.emplace(std::string_view(g), i);
    }
    std::vector<int> uses(static_cast<std::size_t>(m_nGlyphs), 0);
    int codeGlyph[256];
    for (int c = 0; c < 256; ++c) {
        codeGlyph[c] = -1;
        if (IsNoGlyph(m_aszEncoding[c]))
            continue;
        const auto it = first.find(std::string_view(m_aszEncoding[c]));
        if (it == first.end()) {
            // The model itself is changed here, while codeGlyph stays -1, so the code is left out
            // of the written encoding.
            m_aszEncoding[c] = SharedNotdef();
            continue;
        }
        codeGlyph[c] = it->second;
        ++uses[static_cast<std::size_t>(it->second)];
    }

    // Glyphs named by more than five codes get copies: five codes per glyph.
    const int existing = m_nGlyphs;
    // The loop ends at the count taken before it, because copies are appended meanwhile and uses
    // has no entries for them.
    for (int g = 0; g < existing; ++g) {
        const int u = uses[static_cast<std::size_t>(g)];
        if (u <= 5)
            continue;
        // With 12 codes, k is 2: the first five codes keep the glyph, the next five go to copy 1
        // and the last two to copy 2.
        const int k = u / 5;
        const std::string base = m_aszGlyphNames[static_cast<std::size_t>(g)];
        // Slot 0 stays null; it stands for the glyph itself, and the copies are numbered from 1 to
        // match j / 5 below.
        std::vector<const char*> copies(static_cast<std::size_t>(k) + 1, nullptr);
        for (int j = 1; j <= k; ++j) {
            std::string name = base + "_" + std::to_string(j);
            // If "A_1" is already a glyph, the copy of "A" becomes "A_1_2", then "A_1_3" and so
            // on.
            for (int n = 2; first.count(std::string_view(name)) != 0; ++n)
                name = base + "_" + std::to_string(j) + "_" + std::to_string(n);
            unsigned char* data = nullptr;
            const std::int64_t length = m_anCharStringLengths[static_cast<std::size_t>(g)];
            const unsigned char* source = m_apCharStrings[static_cast<std::size_t>(g)];
            if (source != nullptr && length > 0) {
                // Each copy gets a buffer of its own, so no two glyphs refer to the same
                // charstring memory.
                data = static_cast<unsigned char*>(BSE::AllocateOrThrow(static_cast<std::size_t>(length)));
                std::memcpy(data, source, static_cast<std::size_t>(length));
            }
            const char* pooled = AddString(name.c_str());
            const int index = AddGlyph(pooled, data, length);
            if (data == nullptr)
                m_anCharStringLengths[static_cast<std::size_t>(index)] = length;
            // The key must view the pooled string: the local name is destroyed at the end of this
            // round and would leave the map with a dangling key.
            first.emplace(std::string_view(pooled), index);
            copies[static_cast<std::size_t>(j)] = pooled;
        }
        int j = 0;
        for (int c = 0; c < 256; ++c) {
            if (codeGlyph[c] != g)
                continue;
            // j counts the codes of this glyph met so far, in ascending order. Both the encoding
            // entry and codeGlyph are moved to the copy, because the written encoding takes its
            // names through codeGlyph.
            if (j > 4) {
                m_aszEncoding[c] = copies[static_cast<std::size_t>(j / 5)];
                codeGlyph[c] = first[std::string_view(m_aszEncoding[c])];
            }
            ++j;
        }
    }

    // The written name of each glyph: clean names as they are, others cleaned and unique.
    std::vector<std::string> written(static_cast<std::size_t>(m_nGlyphs));
    std::unordered_set<std::string> taken;
    // Names that need no change are claimed first, so a cleaned name cannot take one of them. With
    // glyphs "a b" and "a_b", the second keeps its name and the first becomes "a_b_1", in
    // whichever order they stand.
    for (int i = 0; i < m_nGlyphs; ++i) {
        const char* g = m_aszGlyphNames[static_cast<std::size_t>(i)];
        if (IsWrittenName(g)) {
            written[static_cast<std::size_t>(i)] = g;
            taken.insert(g);
        }
    }
    for (int i = 0; i < m_nGlyphs; ++i) {
        const char* g = m_aszGlyphNames[static_cast<std::size_t>(i)];
        if (IsWrittenName(g))
            continue;
        std::string name = CleanName(g);
        const std::string base = name;
        for (int n = 1; taken.count(name) != 0; ++n)
            name = base + "_" + std::to_string(n);
        taken.insert(name);
        written[static_cast<std::size_t>(i)] = name;
    }

    // The clear text.
    // A program that names no font (a damaged /FontName) is given the name of its full or family
    // name: the private part's definefont finds the font by its /FontName.
    const char* szName = m_szFontName != nullptr   ? m_szFontName
                         : m_szFullName != nullptr ? m_szFullName
                         : m_szFamilyName != nullptr ? m_szFamilyName
                                                     : "Untitled";
    const std::string fontName = CleanName(szName);
    std::string clear;
    clear += "%!FontType1-1.0: " + CommentText(fontName.c_str()) + " " +
             CommentText(m_szVersion != nullptr ? m_szVersion : "001.000") + "\n";
    // The font dictionary has room for eleven keys: up to nine defined in the clear text, counting
    // UniqueID and StrokeWidth, and then Private and CharStrings, which the encrypted part puts
    // in.
    clear += "11 dict begin\n/FontInfo 16 dict dup begin\n";
    if (m_szFullName != nullptr)
        clear += "/FullName " + StringLiteral(m_szFullName) + " readonly def\n";
    if (m_szFamilyName != nullptr)
        clear += "/FamilyName " + StringLiteral(m_szFamilyName) + " readonly def\n";
    if (m_szWeight != nullptr)
        clear += "/Weight " + StringLiteral(m_szWeight) + " readonly def\n";
    clear += "/ItalicAngle " + Real(m_dItalicAngle) + " def\n";
    clear += std::string("/isFixedPitch ") + (m_bIsFixedPitch ? "true" : "false") + " def\n";
    clear += "/UnderlinePosition " + Real(m_dUnderlinePosition) + " def\n";
    clear += "/UnderlineThickness " + Real(m_dUnderlineThickness) + " def\n";
    clear += "end readonly def\n";
    clear += "/FontName /" + fontName + " def\n";
    clear += "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n";
    bool anyCode = false;
    for (int c = 0; c < 256; ++c) {
        if (IsNoGlyph(m_aszEncoding[c]) || codeGlyph[c] < 0)
            continue;
        // The name comes from the written table, not from m_aszEncoding, so that it matches the
        // CharStrings key even where the glyph name was cleaned.
        clear += "dup " + Int(c) + " /" + written[static_cast<std::size_t>(codeGlyph[c])] + " put\n";
        anyCode = true;
    }
    // The array is already filled with .notdef, so this line changes no code; it gives an empty
    // encoding one explicit entry.
    if (!anyCode)
        clear += "dup 0 /.notdef put\n";
    clear += "readonly def\n";
    clear += "/PaintType " + Int(m_iPaintType) + " def\n";
    clear += "/FontType " + Int(m_iFontType) + " def\n";
    clear += "/FontMatrix [";
    for (int i = 0; i < 6; ++i)
        clear += (i ? " " : "") + Real(m_adFontMatrix[i]);
    clear += "] readonly def\n/FontBBox {";
    for (int i = 0; i < 4; ++i)
        clear += (i ? " " : "") + Real(m_adFontBBox[i]);
    clear += "} readonly def\n";
    if (m_iUniqueID != 0)
        clear += "/UniqueID " + Int(m_iUniqueID) + " def\n";
    if (m_dStrokeWidth != 0)
        clear += "/StrokeWidth " + Real(m_dStrokeWidth) + " def\n";
    // "currentdict end" leaves the font dictionary on the operand stack, where the first "dup" of
    // the encrypted part expects it.
    clear += "currentdict end\ncurrentfile eexec\n";

    // The private part, encrypted into memory.
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream());
    {
        // The encrypted part goes to memory because its length has to be known before its segment
        // header is written.
        BSE::CObjectPtr<CPFBEncryptFilter> out(new CPFBEncryptFilter(memory.Get(), kEexecKey, 4));
        // RD takes a length and reads that many raw bytes from the file into a string. ND stores a
        // value under a key, NP puts one into an array; both close it to access first.
        Put(*out, "dup /Private 18 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n"
                  "/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n");
        // Same condition and value as in the clear text, so the font dictionary and Private either
        // both carry the entry or both lack it.
        if (m_iUniqueID != 0)
            Put(*out, "/UniqueID " + Int(m_iUniqueID) + " def\n");
        if (!pfb)
            Put(*out, kOtherSubrs);
        // Writes an array of rounded values. An empty one is left out unless always is set, as for
        // BlueValues, which a Type 1 Private dictionary must have; it then appears as "[] def".
        const auto integers = [&](const char* key, const double* values, int count, bool always) {
            if (count <= 0 && !always)
                return;
            std::string line = std::string("/") + key + " [";
            for (int i = 0; i < count; ++i)
                line += Int(Rounded(values[i])) + " ";
            Put(*out, line + "] def\n");
        };
        // The counts are capped at the array sizes, so a count that is too large does not read
        // past the end.
        integers("BlueValues", m_adBlueValues, std::min<int>(m_nBlueValues, kMaxBlueValues), true);
        integers("OtherBlues", m_adOtherBlues, std::min<int>(m_nOtherBlues, kMaxOtherBlues), false);
        integers("FamilyBlues", m_adFamilyBlues, std::min<int>(m_nFamilyBlues, kMaxFamilyBlues), false);
        integers("FamilyOtherBlues", m_adFamilyOtherBlues, std::min<int>(m_nFamilyOtherBlues, kMaxFamilyOtherBlues),
                 false);
        // This entry, BlueShift, BlueFuzz and lenIV are written only when they differ from the
        // value a Type 1 reader assumes in their absence.
        if (m_dBlueScale != 0.039625)
            Put(*out, "/BlueScale " + Real(m_dBlueScale) + " def\n");
        if (m_iBlueShift != 7)
            Put(*out, "/BlueShift " + Int(m_iBlueShift) + " def\n");
        if (m_iBlueFuzz != 1)
            Put(*out, "/BlueFuzz " + Int(m_iBlueFuzz) + " def\n");
        if (m_dStdHW != 0)
            Put(*out, "/StdHW [" + Real(m_dStdHW) + "] def\n");
        if (m_dStdVW != 0)
            Put(*out, "/StdVW [" + Real(m_dStdVW) + "] def\n");
        // Unlike the zone arrays above, the stem widths keep their fractions.
        const auto reals = [&](const char* key, const double* values, int count) {
            if (count <= 0)
                return;
            std::string line = std::string("/") + key + " [";
            for (int i = 0; i < count; ++i)
                line += Real(values[i]) + " ";
            Put(*out, line + "] def\n");
        };
        reals("StemSnapH", m_adStemSnapH, std::min<int>(m_nStemSnapH, kMaxStemSnap));
        reals("StemSnapV", m_adStemSnapV, std::min<int>(m_nStemSnapV, kMaxStemSnap));
        Put(*out, std::string("/ForceBold ") + (m_bForceBold ? "true" : "false") + " def\n");
        if (m_iLanguageGroup != 0)
            Put(*out, "/LanguageGroup " + Int(m_iLanguageGroup) + " def\n/RndStemUp false def\n");
        // Has to stand before Subrs and CharStrings, since a reader needs it to decrypt them.
        // Negative values are written as well and announce unencrypted charstrings.
        if (m_iLenIV != 4)
            Put(*out, "/lenIV " + Int(m_iLenIV) + " def\n");
        Put(*out, "/MinFeature {16 16} def\n/password 5839 def\n");
        const int lenIV = m_iLenIV;
        // The length announced before RD includes the lead bytes: 10 bytes of data with lenIV 4
        // are announced as 14. If this differed from what WriteEncrypted puts out, the reader
        // would resume in the middle of binary data.
        const auto storedLength = [&](std::int64_t length) { return lenIV < 0 ? length : length + lenIV; };
        // Subrs are written also when there are none: fontTools needs the entry.
        {
            Put(*out, "/Subrs " + Int(m_nSubrs) + " array\n");
            for (int i = 0; i < m_nSubrs; ++i) {
                const unsigned char* data = m_apSubrs[static_cast<std::size_t>(i)];
                const std::int64_t length = m_anSubrLengths[static_cast<std::size_t>(i)];
                // An empty subroutine is skipped but keeps its number: the array has m_nSubrs
                // places and this one stays null, so calls to later subroutines still hit the
                // right entry.
                if (data == nullptr || length <= 0)
                    continue;
                // Exactly one space follows RD. It ends the token and is consumed with it, so the
                // next byte is the first one of the data.
                Put(*out, "dup " + Int(i) + " " + Int(storedLength(length)) + " RD ");
                WriteEncrypted(*out, data, length, lenIV);
                Put(*out, " NP\n");
            }
            Put(*out, "ND\n");
        }
        // At this point the operand stack holds the font, the font again, /Private and the private
        // dictionary. "2 index" therefore fetches the font, into which CharStrings will be put.
        Put(*out, "2 index /CharStrings " + Int(m_nGlyphs) + " dict dup begin\n");
        for (int i = 0; i < m_nGlyphs; ++i) {
            const unsigned char* data = m_apCharStrings[static_cast<std::size_t>(i)];
            std::int64_t length = m_anCharStringLengths[static_cast<std::size_t>(i)];
            // A glyph without data still gets an entry, made of the lead bytes alone, so every
            // name used in the encoding exists in CharStrings.
            if (data == nullptr)
                length = 0;
            Put(*out, "/" + written[static_cast<std::size_t>(i)] + " " + Int(storedLength(length)) + " RD ");
            WriteEncrypted(*out, data, length, lenIV);
            Put(*out, " ND\n");
        }
        // The two "end" close CharStrings and Private. The first put stores CharStrings in the
        // font, the second stores Private, and one reference to the font remains for definefont.
        // The mark is left for the cleartomark of the trailer.
        Put(*out, "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
                  "mark currentfile closefile\n");
        // The flush must come before the length of the memory stream is taken, or bytes still held
        // by the filter would be missing from it.
        if (!out->Flush() || !out->IsValid())
            return false;
    }

    std::string trailer;
    // Eight lines of 64 zeros are the 512 zeros that end a Type 1 program. With the line ends and
    // cleartomark the trailer has 532 bytes.
    for (int i = 0; i < 8; ++i)
        trailer += std::string(64, '0') + "\n";
    trailer += "cleartomark\n";

    // The three lengths count the content only, without the six bytes of each PFB header or the
    // end marker.
    const std::int64_t length1 = static_cast<std::int64_t>(clear.size());
    const std::int64_t length2 = memory->GetLength();
    const std::int64_t length3 = static_cast<std::int64_t>(trailer.size());
    COut o(stream);
    if (pfb)
        o.Header(1, length1);
    o.Text(clear);
    if (pfb)
        o.Header(2, length2);
    // Goes back to the start of the memory stream, which stands at its end after writing.
    if (!memory->Reset())
        return false;
    unsigned char chunk[8192];
    for (std::size_t got = memory->Read(chunk, sizeof chunk); got > 0; got = memory->Read(chunk, sizeof chunk))
        o.Bytes(chunk, got);
    if (pfb)
        o.Header(1, length3);
    o.Text(trailer);
    if (pfb) {
        // The end marker is a header of type 3, which carries no length.
        const unsigned char eof[2] = {0x80, 0x03};
        o.Bytes(eof, 2);
    }
    // The lengths are set even when writing to the stream has failed; only the return value tells.
    // The earlier returns leave them as they were.
    m_nLength1 = length1;
    m_nLength2 = length2;
    m_nLength3 = length3;
    return o.m_bOk && stream->Flush() && stream->IsValid();
}

} // namespace PFB
