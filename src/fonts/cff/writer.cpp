// Writing: the charstring and DICT generator, the DICT encoders, INDEXes and whole
// font sets.
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/trace.h"
#include "fonts/cff/cff.h"
#include "fonts/cff/generator.h"
#include "fonts/cff/tables.h"
#include "streams/bufferedstream.h"

namespace CFF {

// ---------------------------------------------------------------------------
// CCharStringGenerator

CCharStringGenerator::CCharStringGenerator(CData* out_, bool dictMode_, bool type2Mode_)
    : out(out_), dictMode(dictMode_), type2Mode(type2Mode_) {
    // This only reserves room: len acts as capacity until Finish cuts it back to the bytes
    // written, so a caller must not read the block's length before Finish has run.
    out->Resize(8192);
}

// Returns the index of the byte just stored. A full buffer grows to twice its length plus 16, so a
// length of 0 still grows, and 8192 becomes 16400. The step relies on Resize keeping the bytes
// already there.
std::size_t CCharStringGenerator::Push(unsigned char byte) {
    if (count >= out->len)
        out->Resize(static_cast<std::size_t>(out->len) * 2 + 16);
    out->data[count] = byte;
    return count++;
}

void CCharStringGenerator::PutOperator(int b, int escape) {
    Push(static_cast<unsigned char>(b));
    if (escape >= 0)
        Push(static_cast<unsigned char>(escape));
}

void CCharStringGenerator::Finish() {
    out->Resize(count);
}

// Picks the shortest form that the mode allows. The forms share no values, so the order of the
// tests matters only for the last ones, where each mode has its own fallback. False means that
// nothing was pushed and that failed is set.
bool CCharStringGenerator::PutOpnd(std::int32_t v) {
    if (v >= -107 && v <= 107) {
        Push(static_cast<unsigned char>(v + 139));
    } else if (v >= 108 && v <= 1131) {
        // The two-byte forms store the distance from 108: 1000 gives 892, which is 3 * 256 + 124,
        // so the bytes are 250 and 124. The negative form below does the same on the absolute
        // value, from 251 on.
        Push(static_cast<unsigned char>(((v - 108) >> 8) + 247));
        Push(static_cast<unsigned char>((v - 108) & 0xff));
    } else if (v >= -1131 && v <= -108) {
        Push(static_cast<unsigned char>(((-v - 108) >> 8) + 251));
        Push(static_cast<unsigned char>((-v - 108) & 0xff));
    } else if ((dictMode || type2Mode) && v >= -32768 && v <= 32767) {
        // Big-endian two's complement: -2000 is 0xF830 and becomes 28, 0xF8, 0x30. Plain Type 1
        // mode has no such form and goes on to the five-byte one.
        Push(28);
        Push(static_cast<unsigned char>((v >> 8) & 0xff));
        Push(static_cast<unsigned char>(v & 0xff));
    } else if (type2Mode) {
        // A Type 2 charstring has no integer operand wider than 16 bits, so the value is refused
        // rather than cut.
        BSE_TRACE("E", kTraceComponent, "PutOpnd() failed.");
        failed = true;
        return false;
    } else {
        // Prefix 29 starts a 32-bit integer in a DICT, 255 one in a Type 1 charstring. The shifts
        // run on the unsigned copy so that negative values are split by their bit pattern.
        Push(dictMode ? 29 : 255);
        const auto u = static_cast<std::uint32_t>(v);
        for (int shift = 24; shift >= 0; shift -= 8)
            Push(static_cast<unsigned char>((u >> shift) & 0xff));
    }
    return true;
}

bool CCharStringGenerator::PutReal(double x) {
    if (!std::isfinite(x)) {
        if (!dictMode) {
            BSE_TRACE("E", kTraceComponent, "PutReal() failed.");
            failed = true;
            return false;
        }
        // A DICT has no form for these values, so NaN becomes 0 and an infinity the largest finite
        // double of its sign. In DICT mode this function therefore has no failing path.
        x = std::isnan(x) ? 0 : (x > 0 ? DBL_MAX : -DBL_MAX);
    }
    const double r = std::floor(x + 0.5);
    // A DICT real keeps every digit: only an exact integer becomes an integer operand.
    const bool whole = dictMode ? x == r : std::fabs(x - r) < 1e-7;
    // Tested before the casts to int32 below, because converting a double outside that range is
    // undefined behaviour.
    const bool fitsInt = r >= -2147483648.0 && r <= 2147483647.0;
    if (whole && fitsInt)
        return PutOpnd(static_cast<std::int32_t>(r));
    if (dictMode) {
        PutDictReal(x);
        return true;
    }
    if (type2Mode) {
        if (!whole && x >= -32768 && x < 32768) {
            // 16.16 fixed point: 0.5 * 65536 is 32768, written as 255, 0x00, 0x00, 0x80, 0x00
            // without its top half being lost. The cast drops what lies below 1/65536, towards
            // zero.
            const auto fixed = static_cast<std::uint32_t>(static_cast<std::int32_t>(x * 65536));
            Push(255);
            for (int shift = 24; shift >= 0; shift -= 8)
                Push(static_cast<unsigned char>((fixed >> shift) & 0xff));
            return true;
        }
        BSE_TRACE("E", kTraceComponent, "PutReal() failed.");
        failed = true;
        return false;
    }
    // Type 1: a quotient of two integers.
    if (!fitsInt) {
        BSE_TRACE("E", kTraceComponent, "PutReal() failed.");
        failed = true;
        return false;
    }
    // The largest factor that keeps the numerator within 32000: 2.5 gives 12800, so the code
    // written is 32000 12800 div. Zero was handled above as a whole number, so there is no
    // division by zero, and the cap at 2147483647 keeps the cast to int defined for tiny values.
    int k = static_cast<int>(std::min(32000.0 / std::fabs(x), 2147483647.0));
    if (k > 1) {
        k = std::min(k, 32000);
        PutOpnd(static_cast<std::int32_t>(k * x));
        PutOpnd(k);
        PutOperator(12, 12);
        return true;
    }
    // Reached when the magnitude is above 16000, where no factor of 2 or more fits. The fraction
    // is given up and the nearest integer written.
    return PutOpnd(static_cast<std::int32_t>(r));
}

// A DICT real: the "%f" text where it reads back the same double, else the shortest
// text that does; written as nibbles without leading zeros, ending with 0xf.
void CCharStringGenerator::PutDictReal(double x) {
    // Large enough for the longest fixed text: DBL_MAX has 309 digits, to which a sign, a point
    // and six decimals are added.
    char text[400];
    auto result = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, 6);
    double back = 0;
    std::from_chars(text, result.ptr, back);
    // 1e-7 shows why the text is read back: with six decimals it prints as 0.000000, which reads
    // as 0, so the shortest text 1e-07 is taken instead.
    if (result.ec != std::errc() || back != x)
        result = std::to_chars(text, text + sizeof text, x);
    const char* p = text;
    const char* const end = result.ptr;
    // Only zeros at the very start go. After a minus sign the zero stays, so -0.5 keeps it while
    // 0.5 starts with the point.
    while (p < end && *p == '0')
        ++p;
    unsigned char nibbles[sizeof text];
    int n = 0;
    for (; p < end; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            nibbles[n++] = static_cast<unsigned char>(c - '0');
        } else if (c == '.') {
            nibbles[n++] = 0xa;
        } else if (c == '-') {
            nibbles[n++] = 0xe;
        } else if (c == 'e' || c == 'E') {
            // The exponent sign is part of the nibble: 0xc stands for E with a minus, 0xb for E
            // alone. The sign character is therefore consumed here, or a minus would be added a
            // second time as 0xe.
            if (p + 1 < end && p[1] == '-') {
                nibbles[n++] = 0xc;
                ++p;
            } else {
                nibbles[n++] = 0xb;
                if (p + 1 < end && p[1] == '+')
                    ++p;
            }
        } else {
            nibbles[n++] = 0xf;
        }
    }
    Push(30);
    for (int i = 0; i + 1 < n; i += 2)
        Push(static_cast<unsigned char>((nibbles[i] << 4) | nibbles[i + 1]));
    // The end marker 0xf fills the free half of the last byte, or takes a whole byte 0xff when the
    // count is even. 0.039625 has seven nibbles and becomes 30, 0xa0, 0x39, 0x62, 0x5f; 1e-07 has
    // four and becomes 30, 0x1c, 0x07, 0xff.
    if (n % 2 != 0)
        Push(static_cast<unsigned char>((nibbles[n - 1] << 4) | 0x0f));
    else
        Push(0xff);
}

// ---------------------------------------------------------------------------
// DICT encoders

namespace {

bool Differs(double a, double b) {
    return std::fabs(a - b) > 1e-7;
}

// Writes each value as the difference from the one before, the first from 0: -15, 0, 700 becomes
// -15, 15, 700. An empty array writes neither operands nor operator, so the entry is absent from
// the DICT.
void PutDeltas(CCharStringGenerator& g, const double* values, int n, int op, int escape = -1) {
    if (n <= 0)
        return;
    double previous = 0;
    for (int i = 0; i < n; ++i) {
        g.PutReal(values[i] - previous);
        previous = values[i];
    }
    g.PutOperator(op, escape);
}

// PutOpnd takes 32 bits, so a wider offset is held at the limit instead of wrapping round to an
// unrelated position.
void PutOffset(CCharStringGenerator& g, std::int64_t v) {
    g.PutOpnd(static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)));
}

} // namespace

// Used for Top DICTs and also for the Font DICTs of a CID-keyed font. Entries equal to their
// default are left out, since a reader fills those in. The length depends on the offsets stored in
// the object, which is why CWriter has to run it repeatedly.
void CDictionary::WriteTopDict(CData& out) const {
    CCharStringGenerator g(&out, true, false);
    // ROS must be the first operator of a CID-keyed Top DICT; readers recognise this kind of font
    // by it. Nothing may be written before this block.
    if (IsCIDFont()) {
        g.PutOpnd(Registry);
        g.PutOpnd(Ordering);
        g.PutOpnd(Supplement);
        g.PutOperator(12, 30);
    } else if (SyntheticBase != 0) {
        g.PutOpnd(SyntheticBase);
        g.PutOperator(12, 20);
    }
    // SID 0 stands for an absent string here, and an escape of -1 for a one-byte operator.
    const struct {
        std::uint16_t sid;
        int op, escape;
    } sids[] = {{version, 0, -1},  {Notice, 1, -1},     {Copyright, 12, 0},
                {FullName, 2, -1}, {FamilyName, 3, -1}, {Weight, 4, -1}};
    for (const auto& e : sids) {
        if (e.sid != 0) {
            g.PutOpnd(e.sid);
            g.PutOperator(e.op, e.escape);
        }
    }
    if (isFixedPitch) {
        g.PutOpnd(1);
        g.PutOperator(12, 1);
    }
    if (Differs(ItalicAngle, 0)) {
        g.PutReal(ItalicAngle);
        g.PutOperator(12, 2);
    }
    if (Differs(UnderlinePosition, -100)) {
        g.PutReal(UnderlinePosition);
        g.PutOperator(12, 3);
    }
    if (Differs(UnderlineThickness, 50)) {
        g.PutReal(UnderlineThickness);
        g.PutOperator(12, 4);
    }
    if (PaintType != 0) {
        g.PutOpnd(PaintType);
        g.PutOperator(12, 5);
    }
    if (CharstringType != 2) {
        g.PutOpnd(CharstringType);
        g.PutOperator(12, 6);
    }
    if (bFontMatrix) {
        for (double v : FontMatrix)
            g.PutReal(v);
        g.PutOperator(12, 7);
    }
    if (UniqueID != 0) {
        g.PutOpnd(UniqueID);
        g.PutOperator(13);
    }
    // One coordinate other than 0 is enough for the entry, and then all four are written, because
    // the operator takes the whole box.
    if (std::any_of(FontBBox, FontBBox + 4, [](double v) { return Differs(v, 0); })) {
        for (double v : FontBBox)
            g.PutReal(v);
        g.PutOperator(5);
    }
    if (Differs(StrokeWidth, 0)) {
        g.PutReal(StrokeWidth);
        g.PutOperator(12, 8);
    }
    const struct {
        std::int64_t offset;
        int op;
    } offsets[] = {{charsetOffset, 15}, {encodingOffset, 16}, {charStringsOffset, 17}};
    // An offset of 0 is the default and is left out. For the encoding, 0 means the Standard and 1
    // the Expert encoding, so these values are not file positions.
    for (const auto& e : offsets) {
        if (e.offset != 0) {
            PutOffset(g, e.offset);
            g.PutOperator(e.op);
        }
    }
    // The operands are size first, then offset. A CID-keyed Top DICT has no Private DICT of its
    // own; its Font DICTs come through here with theirs.
    if (!IsCIDFont()) {
        PutOffset(g, privateSize);
        PutOffset(g, privateOffset);
        g.PutOperator(18);
    }
    if (PostScript != 0) {
        g.PutOpnd(PostScript);
        g.PutOperator(12, 21);
    }
    if (IsCIDFont()) {
        if (Differs(CIDFontVersion, 0)) {
            g.PutReal(CIDFontVersion);
            g.PutOperator(12, 31);
        }
        // The skip column holds the default of each entry: a CIDCount of 8720 is left out, while a
        // font with 300 CIDs states it.
        const struct {
            std::int32_t value, skip;
            int escape;
        } cid[] = {{CIDFontRevision, 0, 32}, {CIDFontType, 0, 33}, {CIDCount, 8720, 34}, {UIDBase, 0, 35}};
        for (const auto& e : cid) {
            if (e.value != e.skip) {
                g.PutOpnd(e.value);
                g.PutOperator(12, e.escape);
            }
        }
        PutOffset(g, fdArrayOffset);
        g.PutOperator(12, 36);
        PutOffset(g, fdSelectOffset);
        g.PutOperator(12, 37);
    } else {
        g.PutOpnd(FontName);
        g.PutOperator(12, 38);
    }
    g.Finish();
}

// Only the values go into the block; the Subrs INDEX is written separately. The caller must set
// subrsOffset first, because its operand changes the length of the result.
void CDictionary::WritePrivateDict(CData& out) const {
    CCharStringGenerator g(&out, true, false);
    PutDeltas(g, BlueValues, nBlueValues, 6);
    PutDeltas(g, OtherBlues, nOtherBlues, 7);
    PutDeltas(g, FamilyBlues, nFamilyBlues, 8);
    PutDeltas(g, FamilyOtherBlues, nFamilyOtherBlues, 9);
    // An exact comparison is enough for leaving out a default: a value that differs in the last
    // digit is simply written, and PutReal keeps all its digits.
    if (BlueScale != 0.039625) {
        g.PutReal(BlueScale);
        g.PutOperator(12, 9);
    }
    if (BlueShift != 7) {
        g.PutOpnd(BlueShift);
        g.PutOperator(12, 10);
    }
    if (BlueFuzz != 1) {
        g.PutOpnd(BlueFuzz);
        g.PutOperator(12, 11);
    }
    if (StdHW != 0) {
        g.PutReal(StdHW);
        g.PutOperator(10);
    }
    if (StdVW != 0) {
        g.PutReal(StdVW);
        g.PutOperator(11);
    }
    PutDeltas(g, StemSnapH, nStemSnapH, 12, 12);
    PutDeltas(g, StemSnapV, nStemSnapV, 12, 13);
    if (ForceBold) {
        g.PutOpnd(1);
        g.PutOperator(12, 14);
    }
    if (LanguageGroup != 0) {
        g.PutOpnd(LanguageGroup);
        g.PutOperator(12, 17);
    }
    if (ExpansionFactor != 0.06) {
        g.PutReal(ExpansionFactor);
        g.PutOperator(12, 18);
    }
    if (initialRandomSeed != 0) {
        g.PutOpnd(initialRandomSeed);
        g.PutOperator(12, 19);
    }
    // This offset counts from the start of the Private DICT, unlike the offsets in the Top DICT,
    // which count from the start of the font set. 0 means no Subrs.
    if (subrsOffset != 0) {
        PutOffset(g, subrsOffset);
        g.PutOperator(19);
    }
    if (defaultWidthX != 0) {
        g.PutReal(defaultWidthX);
        g.PutOperator(20);
    }
    if (nominalWidthX != 0) {
        g.PutReal(nominalWidthX);
        g.PutOperator(21);
    }
    g.Finish();
}

// ---------------------------------------------------------------------------
// CIndex::Write

bool CIndex::Write(BSE::CBufferedOutputStream* stream) const {
    // The count follows the byte order of the stream, and CWriter::Write sets that to big-endian.
    // An empty INDEX consists of these two bytes alone, without offSize or offsets.
    const auto n = static_cast<std::uint16_t>(count);
    bool ok = stream->m_bBigEndian ? stream->WriteByte(static_cast<unsigned char>(n >> 8)) &&
                                         stream->WriteByte(static_cast<unsigned char>(n & 0xff))
                                   : stream->WriteByte(static_cast<unsigned char>(n & 0xff)) &&
                                         stream->WriteByte(static_cast<unsigned char>(n >> 8));
    if (count == 0)
        return ok;
    const int offSize = GetOffSize();
    ok = ok && stream->WriteByte(static_cast<unsigned char>(offSize));
    // Offsets count from the byte before the data, so the first is 1. There is one more offset
    // than entries, the last marking the end: entries of 3 and 5 bytes give 1, 4, 9. These bytes
    // are big-endian whatever the stream's setting.
    std::uint64_t offset = 1;
    for (int i = 0; i <= count && ok; ++i) {
        for (int shift = (offSize - 1) * 8; shift >= 0; shift -= 8)
            ok = ok && stream->WriteByte(static_cast<unsigned char>((offset >> shift) & 0xff));
        if (i < count)
            offset += EntryLength(i);
    }
    CData scratch;
    for (int i = 0; i < count && ok; ++i) {
        // A pending entry is read into scratch just for writing; a held one is written from where
        // it is. An entry with neither adds no bytes. The data must have exactly the lengths that
        // EntryLength gave above, as the offsets are already out.
        if (m_nPending != 0 && m_aPending[static_cast<std::size_t>(i)]) {
            ok = ReadEntry(i, scratch, false) && scratch.WriteTo(stream);
        } else if (const CData* pEntry = Held(i)) {
            ok = pEntry->WriteTo(stream);
        }
    }
    return ok;
}

// ---------------------------------------------------------------------------
// CCFF::Write

namespace {

// The bytes of a custom encoding. The codes of glyphs 1 to f come first (the lowest
// code of each glyph, 0 for a glyph without one), then supplements for every further
// code, and for every code that the first part would otherwise leave wrong (a code 0
// standing in for an unencoded glyph, a code whose SID has no glyph).
std::vector<unsigned char> EncodingBytes(const CDictionary& font) {
    const int n = font.GetGlyphCount();
    std::vector<int> glyphOfSID(65536, -1);
    // Runs downwards so that, of several glyphs with the same SID, the lowest one remains. Glyph 0
    // is left out because it has no place in an encoding.
    for (int g = n - 1; g >= 1; --g)
        if (static_cast<std::size_t>(g) < font.charset.size())
            glyphOfSID[font.charset[static_cast<std::size_t>(g)]] = g;
    std::vector<int> lowestCode(static_cast<std::size_t>(std::max(n, 1)), -1);
    int f = 0;
    for (int code = 0; code < 256; ++code) {
        const std::uint16_t sid = font.encoding[code];
        const int g = sid != 0 ? glyphOfSID[sid] : -1;
        if (g < 1)
            continue;
        if (lowestCode[static_cast<std::size_t>(g)] < 0)
            lowestCode[static_cast<std::size_t>(g)] = code;
        // The first part lists glyphs without gaps from 1, so its length is set by the highest
        // encoded glyph, not by the number of encoded ones.
        f = std::max(f, g);
    }
    // The count is a single byte. Codes of glyphs beyond 255 do not appear in decoded below and so
    // turn into supplements.
    if (f > 255) {
        BSE_TRACE("I", kTraceComponent, "Number of encoded glyphs is %8d (greater than 255).", f);
        f = 255;
    }
    // What a reader makes of the first part.
    std::uint16_t decoded[256] = {};
    for (int g = 1; g <= f; ++g) {
        const int code = std::max(lowestCode[static_cast<std::size_t>(g)], 0);
        decoded[code] = font.charset[static_cast<std::size_t>(g)];
    }
    // With glyph 1 unencoded and glyph 2 at code 66, the first part is 0, 66. A reader then finds
    // glyph 1 at code 0, so a supplement gives code 0 its SID 0 back.
    std::vector<int> supplements;
    for (int code = 0; code < 256; ++code)
        if (decoded[code] != font.encoding[code])
            supplements.push_back(code);
    if (supplements.size() > 255) {
        BSE_TRACE("E", kTraceComponent, "Encoding needs %d supplements (at most 255).",
                  static_cast<int>(supplements.size()));
        supplements.resize(255);
    }
    std::vector<unsigned char> bytes;
    // The high bit of the format byte announces supplements. One glyph at codes 65 and 97 gives
    // 0x80, 1, 65, then 1, 97 and the two bytes of its SID.
    bytes.push_back(supplements.empty() ? 0 : 0x80);
    bytes.push_back(static_cast<unsigned char>(f));
    for (int g = 1; g <= f; ++g)
        bytes.push_back(static_cast<unsigned char>(std::max(lowestCode[static_cast<std::size_t>(g)], 0)));
    if (!supplements.empty()) {
        BSE_TRACE("I", kTraceComponent, "No. of supplemental encodings is %8d (more than 0).",
                  static_cast<int>(supplements.size()));
        bytes.push_back(static_cast<unsigned char>(supplements.size()));
        for (int code : supplements) {
            bytes.push_back(static_cast<unsigned char>(code));
            bytes.push_back(static_cast<unsigned char>(font.encoding[code] >> 8));
            bytes.push_back(static_cast<unsigned char>(font.encoding[code] & 0xff));
        }
    }
    return bytes;
}

// Format 0: one format byte and two bytes for each glyph but the first, so 3 glyphs take 5 bytes.
// Must agree with what WriteFont writes, as must FDSelectSize.
std::int64_t CharsetSize(const CDictionary& font) {
    return font.GetGlyphCount() > 0 ? 2 * static_cast<std::int64_t>(font.GetGlyphCount()) - 1 : 1;
}

// With one Font DICT, a single format 3 range covers the font: format 1, range count 2, first
// glyph 2, Font DICT 1, end 2, in all 8 bytes. Otherwise format 0 takes one byte per glyph after
// the format byte.
std::int64_t FDSelectSize(const CDictionary& font) {
    return font.GetFDCount() == 1 ? 8 : font.GetGlyphCount() + 1;
}

constexpr std::int64_t kPlaceholder = 32768; // needs the five-byte integer form

// Lays out one Private DICT with its Subrs at c.
void LayoutPrivate(CDictionary& dict, std::int64_t& c) {
    CData block;
    // The DICT holds the offset of its Subrs, and that offset is the DICT's own length. Measuring
    // with a five-byte placeholder breaks the circle.
    dict.subrsOffset = dict.subrs.count > 0 ? kPlaceholder : 0;
    dict.WritePrivateDict(block);
    dict.privateOffset = c;
    dict.privateSize = static_cast<std::int64_t>(block.len);
    c += dict.privateSize;
    dict.subrsOffset = 0;
    if (dict.subrs.count > 0) {
        // The Subrs stay at the measured length even if the real operand is shorter. With 30 bytes
        // measured, the offset 30 needs one byte instead of five, so privateSize becomes 26 and
        // WritePrivate fills the 4 bytes between with zeros.
        dict.subrsOffset = dict.privateSize;
        c += dict.subrs.GetSize();
        dict.WritePrivateDict(block);
        dict.privateSize = static_cast<std::int64_t>(block.len);
    }
}

// Writes one font set in two stages: Layout fixes every offset in the dictionaries, then the data
// goes out in the same order, with PadTo closing gaps. Both stages change or use the CCFF itself,
// so its offset fields hold the new layout afterwards.
class CWriter {
public:
    CWriter(CCFF& cff, BSE::CBufferedOutputStream* stream) : m_cff(cff), m_pStream(stream) {}
    bool Write();

private:
    std::int64_t Layout();
    bool PadTo(std::int64_t offset);
    bool WritePrivate(const CDictionary& dict);
    bool WriteBytes(const unsigned char* p, std::size_t n) { return n == 0 || m_pStream->WriteAll(p, n); }
    bool WriteUInt16(unsigned v) {
        return m_pStream->WriteByte(static_cast<unsigned char>((v >> 8) & 0xff)) &&
               m_pStream->WriteByte(static_cast<unsigned char>(v & 0xff));
    }
    bool WriteFont(CDictionary& font);

    CCFF& m_cff;
    BSE::CBufferedOutputStream* m_pStream;
    std::int64_t m_nStart = 0;
    bool m_bPositioned = true;
};

// One pass over all positions, counted from the start of the font set. It starts from the size of
// the Top DICT INDEX as the previous pass left it, and at the end stores Top DICTs with the new
// offsets. Returns the total size.
std::int64_t CWriter::Layout() {
    std::int64_t c = m_cff.hdrSize + m_cff.names.GetSize() + m_cff.topDicts.GetSize() +
                     m_cff.strings.GetSize() + m_cff.globalSubrs.GetSize();
    for (int i = 0; i < m_cff.topDicts.count; ++i) {
        CDictionary& font = *m_cff.fonts[i];
        if (!font.IsCIDFont()) {
            // The two predefined encodings take no space. A custom one gets a position of at least
            // 4, behind the header, so WriteFont can tell it by an offset above 1.
            if (std::equal(font.encoding, font.encoding + 256, kStandardEncoding)) {
                font.encodingOffset = 0;
            } else if (std::equal(font.encoding, font.encoding + 256, kExpertEncoding)) {
                font.encodingOffset = 1;
            } else {
                font.encodingOffset = c;
                c += static_cast<std::int64_t>(EncodingBytes(font).size());
            }
            font.charsetOffset = c;
            c += CharsetSize(font);
        } else {
            font.charsetOffset = c;
            c += CharsetSize(font);
            font.fdSelectOffset = c;
            c += FDSelectSize(font);
        }
        font.charStringsOffset = c;
        c += font.charStrings.GetSize();
        if (font.IsCIDFont()) {
            CIndex fdIndex;
            fdIndex.SetCount(font.GetFDCount());
            for (int k = 0; k < font.GetFDCount(); ++k) {
                CDictionary& fd = *font.fdArray[static_cast<std::size_t>(k)];
                // The Font DICTs come before the Private DICTs they point to, so their size is
                // taken with the widest operands. Real values can only be as long or shorter, and
                // padding covers the difference.
                fd.privateOffset = fd.privateSize = kPlaceholder;
                fd.WriteTopDict(fdIndex[k]);
            }
            font.fdArrayOffset = c;
            c += fdIndex.GetSize();
            for (auto& fd : font.fdArray)
                LayoutPrivate(*fd, c);
        } else {
            LayoutPrivate(font, c);
        }
        font.WriteTopDict(m_cff.topDicts[i]);
    }
    return c;
}

// Moves forward to an offset of the font set by writing zeros. Counting from m_nStart lets the set
// begin anywhere in the stream.
bool CWriter::PadTo(std::int64_t offset) {
    const std::int64_t here = m_pStream->Tell() - m_nStart;
    if (here > offset) {
        BSE_TRACE("E", kTraceComponent, "Positioning error.");
        // The stream is still fine, so true is returned and writing goes on. The flag makes Write
        // return false in the end.
        m_bPositioned = false;
        return true;
    }
    bool ok = true;
    for (std::int64_t k = here; k < offset && ok; ++k)
        ok = m_pStream->WriteByte(0);
    return ok;
}

// Needs the sizes and offsets from LayoutPrivate: the DICT is generated again from the same values
// and so has the same length as in the layout.
bool CWriter::WritePrivate(const CDictionary& dict) {
    CData block;
    dict.WritePrivateDict(block);
    bool ok = PadTo(dict.privateOffset) && block.WriteTo(m_pStream);
    if (ok && dict.subrs.count > 0)
        ok = PadTo(dict.privateOffset + dict.subrsOffset) && dict.subrs.Write(m_pStream);
    return ok;
}

// The order of the parts must match Layout, since PadTo cannot go back.
bool CWriter::WriteFont(CDictionary& font) {
    const int n = font.GetGlyphCount();
    bool ok = true;
    if (!font.IsCIDFont() && font.encodingOffset > 1) {
        const std::vector<unsigned char> bytes = EncodingBytes(font);
        ok = PadTo(font.encodingOffset) && WriteBytes(bytes.data(), bytes.size());
    }
    ok = ok && PadTo(font.charsetOffset) && m_pStream->WriteByte(0);
    // Glyph 0 has no entry in a charset. A glyph beyond the end of the charset gets SID 0, which
    // keeps the length at what CharsetSize promised.
    for (int g = 1; g < n && ok; ++g)
        ok = WriteUInt16(static_cast<std::size_t>(g) < font.charset.size()
                             ? font.charset[static_cast<std::size_t>(g)]
                             : 0);
    if (font.IsCIDFont()) {
        ok = ok && PadTo(font.fdSelectOffset);
        if (font.GetFDCount() == 1) {
            // Format 3, one range, first glyph 0, Font DICT 0; the glyph count follows as the end
            // of the range.
            const unsigned char head[] = {3, 0, 1, 0, 0, 0};
            ok = ok && WriteBytes(head, sizeof head) && WriteUInt16(static_cast<unsigned>(n));
        } else {
            ok = ok && m_pStream->WriteByte(0);
            for (int g = 0; g < n && ok; ++g)
                ok = m_pStream->WriteByte(static_cast<std::size_t>(g) < font.fdSelect.size()
                                              ? font.fdSelect[static_cast<std::size_t>(g)]
                                              : 0);
        }
    }
    ok = ok && PadTo(font.charStringsOffset) && font.charStrings.Write(m_pStream);
    if (font.IsCIDFont()) {
        // Generated again because Layout measured these DICTs with placeholders; by now each has
        // its real Private size and offset.
        CIndex fdIndex;
        fdIndex.SetCount(font.GetFDCount());
        for (int k = 0; k < font.GetFDCount(); ++k)
            font.fdArray[static_cast<std::size_t>(k)]->WriteTopDict(fdIndex[k]);
        ok = ok && PadTo(font.fdArrayOffset) && fdIndex.Write(m_pStream);
        for (const auto& fd : font.fdArray)
            ok = ok && WritePrivate(*fd);
    } else {
        ok = ok && WritePrivate(font);
    }
    return ok;
}

// All checks come before the first byte, so a font set refused by them leaves the stream
// untouched. Past them, a failure can leave partial output.
bool CWriter::Write() {
    const int nFonts = m_cff.topDicts.count;
    if (nFonts == 0 || nFonts > kMaxFonts) {
        BSE_TRACE("E", kTraceComponent, "Cannot write a font set of %d fonts (1 to %d).", nFonts, kMaxFonts);
        return false;
    }
    if (m_cff.names.count != nFonts) {
        BSE_TRACE("E", kTraceComponent, "%d names for %d fonts.", m_cff.names.count, nFonts);
        return false;
    }
    for (int i = 0; i < nFonts; ++i) {
        const CDictionary* font = m_cff.fonts[i];
        if (font == nullptr) {
            BSE_TRACE("E", kTraceComponent, "Font slot %d is empty.", i);
            return false;
        }
        if (font->IsCIDFont() && font->fdArray.empty()) {
            BSE_TRACE("E", kTraceComponent, "CID-keyed font %d has no Font DICT.", i);
            return false;
        }
    }
    m_pStream->m_bBigEndian = true;
    m_nStart = m_pStream->Tell();
    // The header has four fixed bytes, so a smaller size cannot be right; a larger one is kept and
    // filled with zeros below.
    m_cff.hdrSize = std::max<std::uint8_t>(m_cff.hdrSize, 4);
    for (int i = 0; i < nFonts; ++i) {
        CDictionary& font = *m_cff.fonts[i];
        // Starts with operands at their widest, so that the first Top DICT INDEX is at least as
        // large as any later one. privateOffset and privateSize stay 0 for a CID-keyed font, which
        // does not write them.
        font.charsetOffset = font.charStringsOffset = kPlaceholder;
        font.encodingOffset = font.privateOffset = font.privateSize = font.subrsOffset = 0;
        font.fdArrayOffset = font.fdSelectOffset = 0;
        if (!font.IsCIDFont()) {
            font.encodingOffset = font.privateOffset = font.privateSize = kPlaceholder;
            if (font.subrs.count > 0)
                font.subrsOffset = kPlaceholder;
        } else {
            font.fdArrayOffset = font.fdSelectOffset = kPlaceholder;
        }
        font.WriteTopDict(m_cff.topDicts[i]);
    }
    // Sizes only shrink from the placeholders on, so the layout reaches a fixed point.
    for (std::int64_t previous = 2147483646;;) {
        // A smaller Top DICT moves everything behind it forward, which may shorten further
        // operands, hence another pass until the total stops falling.
        const std::int64_t total = Layout();
        if (total >= previous)
            break;
        previous = total;
    }
    bool ok = WriteBytes(&m_cff.major, 1) && WriteBytes(&m_cff.minor, 1) && WriteBytes(&m_cff.hdrSize, 1) &&
              WriteBytes(&m_cff.offSize, 1);
    for (int k = 4; k < m_cff.hdrSize && ok; ++k)
        ok = m_pStream->WriteByte(0);
    ok = ok && m_cff.names.Write(m_pStream) && m_cff.topDicts.Write(m_pStream) &&
         m_cff.strings.Write(m_pStream) && m_cff.globalSubrs.Write(m_pStream);
    for (int i = 0; i < nFonts && ok; ++i)
        ok = WriteFont(*m_cff.fonts[i]);
    // Buffered bytes may be refused only now, so the flush counts towards the result.
    ok = ok && m_pStream->Flush();
    if (!ok)
        BSE_TRACE("E", kTraceComponent, "Writing the font set failed: the stream refused data.");
    return ok && m_bPositioned;
}

} // namespace

// Not const, because writing stores the new offsets, the header size and the generated Top DICTs
// in this object.
bool CCFF::Write(BSE::CBufferedOutputStream* stream) {
    if (BSE::IsNull(stream) || !stream->IsValid())
        return false;
    CWriter writer(*this, stream);
    return writer.Write();
}

} // namespace CFF
