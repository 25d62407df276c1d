// The TrueType builder: any font program's outlines as quadratic TrueType glyphs, with the
// metrics, names and character map a font needs to stand in for a PDF font on its own.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <utility>
#include <vector>

#include "base/geometry.h"
#include "base/trace.h"
#include "fonts/programs/fontprogram.h"
#include "fonts/programs/fontview.h"
#include "fonts/programs/glyphrangelist.h"
#include "fonts/programs/truetypeprogram.h"
#include "fonts/programs/uniqueunicodes.h"
#include "fonts/cff/cff.h"
#include "fonts/cffconv/otf.h"
#include "fonts/truetype/ttf.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"
#include "text/cmaps/cmapencoding.h"
#include "text/encodings/encoding.h"

namespace PDF {

namespace {

using SPoint = CFontProgram::SPoint;

// Limits for one simple glyph, checked by CContourBuilder: at the contour limit a further contour
// is refused, past the point limit the rest of the glyph is dropped.
constexpr int kMaxContours = 1000;
constexpr std::size_t kMaxPoints = 7996;
// Seconds from 1904-01-01 to 1970-01-01.
constexpr std::uint64_t kMacEpochOffset = 2082844800ull;

// A glyph's advance from the program's width, rounded; 0 where it would set bit 15.
std::uint16_t AdvanceOf(const double* widths, int g) {
    // Adding 0.5 and cutting the fraction rounds, so 499.6 gives 500, while 40000 has bit 15 set
    // and gives 0. A program without widths gives 0 as well; BuildTrueType later replaces a 0 by
    // the glyph's extent where it can.
    const unsigned advance = static_cast<unsigned>(std::clamp((widths != nullptr ? widths[g] : 0) + 0.5, 0.0, 65535.0));
    return static_cast<std::uint16_t>((advance & 0x8000) != 0 ? 0 : advance);
}

// The head table's created and modified dates: now, in seconds since 1904.
void StampDates(TTF::CHead& head) {
    // The clock's failure value of -1 is raised to 0, which gives the date 1970-01-01. The sum
    // needs 64 bits and is stored as two words, the high one first.
    const std::uint64_t now = static_cast<std::uint64_t>(std::max<std::time_t>(0, std::time(nullptr))) + kMacEpochOffset;
    head.m_nCreated[0] = head.m_nModified[0] = static_cast<std::uint32_t>(now >> 32);
    head.m_nCreated[1] = head.m_nModified[1] = static_cast<std::uint32_t>(now);
}

// OS/2 version 3 with the program's weight and a normal width.
void SetOS2Basics(TTF::CTTF& font, CFontProgram* program) {
    font.m_os2.m_nVersion = 3;
    // The clamp keeps the weight in the range the field allows; a weight of 0 is written as 1.
    font.m_os2.m_nUsWeightClass = static_cast<std::uint16_t>(std::clamp(program->GetFontWeight(), 1, 1000));
    font.m_os2.m_nUsWidthClass = 5;
}

SPoint Add(SPoint a, SPoint b) { return {a.x + b.x, a.y + b.y}; }
SPoint Sub(SPoint a, SPoint b) { return {a.x - b.x, a.y - b.y}; }
SPoint Mul(SPoint a, double k) { return {a.x * k, a.y * k}; }
// Zero when the two vectors are parallel or one of them is zero; the tests for lines and
// inflections below rest on this.
double Cross(SPoint a, SPoint b) { return a.x * b.y - a.y * b.x; }

// The point of the cubic at t and its direction there.
SPoint At(const SPoint p[4], double t) {
    const double s = 1 - t;
    return {s * s * s * p[0].x + 3 * s * s * t * p[1].x + 3 * s * t * t * p[2].x + t * t * t * p[3].x,
            s * s * s * p[0].y + 3 * s * s * t * p[1].y + 3 * s * t * t * p[2].y + t * t * t * p[3].y};
}
SPoint Direction(SPoint c1, SPoint c2, SPoint c3, double t) {
    // The derivative of p0 + c1 t + c2 t^2 + c3 t^3, so the arguments must be the coefficients
    // computed in ConvertCubicToQuadratic, not the control points. Its length is not 1.
    return Add(Add(c1, Mul(c2, 2 * t)), Mul(c3, 3 * t * t));
}

// The parameter on the line (a, da) where it meets the line (b, db); false when parallel.
bool Meet(SPoint a, SPoint da, SPoint b, SPoint db, double& p) {
    // Solves a + p*da = b + r*db; the cross product with db removes r. For a = (0,0), da = (1,0),
    // b = (3,2), db = (0,1), det is 1 and p is 3. On false p keeps its old value.
    const double det = Cross(da, db);
    if (det == 0)
        return false;
    p = Cross(Sub(b, a), db) / det;
    return true;
}

// A split closer to an end than a tenth of the parameter range is not used, as it would cut off a
// very short piece.
bool Inside(double t) { return t > 0.1 && t < 0.9; }

std::int16_t Clamp16(double v) {
    // Halves round up: 2.5 gives 3 and -2.5 gives -2. The clamp comes before the cast, which is
    // undefined for values outside 16 bits.
    return static_cast<std::int16_t>(std::clamp(std::floor(v + 0.5), -32768.0, 32767.0));
}

// A point already in font units, rounded; on tells a curve's end point from a quadratic control
// point.
struct SGlyphPoint {
    std::int16_t x, y;
    bool on;
};

// What the later passes of BuildTrueType need of a glyph once its outline has been written. The
// box is meaningful only when hasData is set.
struct SGlyphStats {
    int points = 0, contours = 0;
    bool composite = false;
    std::vector<std::pair<int, SPoint>> components; // glyph, translation
    std::int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    bool hasData = false;
};

// Builds one simple glyph from a path; its contours, not yet reversed.
class CContourBuilder {
public:
    // Only a reference to the matrix is kept, so the matrix must outlive the builder.
    explicit CContourBuilder(const BSE::CTransformMatrix& m) : m_m(m) {}

    void Move(SPoint p) {
        if (!m_contours.empty() && static_cast<int>(m_contours.size()) >= kMaxContours) {
            BSE_TRACE("E", kFontProgramComponent, "Too many contours.");
            return;
        }
        // The contour before is finished first, so a move followed by nothing leaves no contour
        // behind.
        Close();
        m_contours.emplace_back();
        Point(p, true);
    }
    void Point(SPoint p, bool on) {
        // Once full, the builder ignores further points, and the error is traced once.
        // BuildTrueType also asks Full() to end its loop early.
        if (m_full)
            return;
        if (m_count > kMaxPoints) {
            BSE_TRACE("E", kFontProgramComponent, "Too many points");
            m_full = true;
            return;
        }
        // Points that come before any move start a contour of their own.
        if (m_contours.empty())
            m_contours.emplace_back();
        double x = p.x, y = p.y;
        m_m.TransformPoint(x, y);
        const SGlyphPoint gp{Clamp16(x), Clamp16(y), on};
        auto& contour = m_contours.back();
        // Neighbours that round to the same grid position become one point, and the later one's on
        // flag counts. With an identity matrix (10.2, 0) and (10.4, 0) are both (10, 0), which
        // would otherwise be a segment without length.
        if (!contour.empty() && contour.back().x == gp.x && contour.back().y == gp.y) {
            contour.back() = gp;
            return;
        }
        contour.push_back(gp);
        ++m_count;
    }
    bool Full() const { return m_full; }
    std::vector<std::vector<SGlyphPoint>>& Finish() {
        Close();
        // PostScript outlines fill to the left of their direction and TrueType ones to the right,
        // so the point order is turned round. Call Finish only once, since a second call would
        // turn it back; the returned contours belong to the builder.
        for (auto& c : m_contours)
            std::reverse(c.begin(), c.end());
        return m_contours;
    }

private:
    void Close() {
        if (m_contours.empty())
            return;
        auto& c = m_contours.back();
        // TrueType contours close by themselves, so end points equal to the start are dropped: a
        // square drawn with five points keeps four.
        while (c.size() > 1 && c.back().x == c.front().x && c.back().y == c.front().y) {
            c.pop_back();
            --m_count;
        }
        if (c.size() <= 1) {
            // A contour of one point draws nothing and goes. The count is corrected before
            // pop_back, because c refers to the contour being removed.
            m_count -= c.size();
            m_contours.pop_back();
        }
    }

    const BSE::CTransformMatrix& m_m;
    std::vector<std::vector<SGlyphPoint>> m_contours;
    std::size_t m_count = 0;
    bool m_full = false;
};

std::vector<unsigned short> Utf16(const char* text) {
    std::vector<unsigned short> out;
    // Each byte becomes one unit, which is right for the ASCII literals used here. The cast
    // through unsigned char keeps high bytes from being sign-extended.
    for (const char* p = text; *p != 0; ++p)
        out.push_back(static_cast<unsigned char>(*p));
    out.push_back(0);
    return out;
}

// Name records 0 to 6 of a font built for installation.
void AddNames(TTF::CTTF& font, const unsigned short* name) {
    std::vector<unsigned short> fontName;
    // A null name gives an empty one, and a long name is cut to 255 units.
    for (const unsigned short* p = name; p != nullptr && *p != 0 && fontName.size() < 255; ++p)
        fontName.push_back(*p);
    std::vector<unsigned short> unique = Utf16("PDF:");
    // The terminator goes so that the text can continue; the one at the end of ":001.000" closes
    // the whole string. A font called Name gets "PDF:Name:001.000".
    unique.pop_back();
    unique.insert(unique.end(), fontName.begin(), fontName.end());
    for (unsigned short c : Utf16(":001.000"))
        unique.push_back(c);
    // Added only now, after the unique name has copied the units, or a zero would end that string
    // in its middle.
    fontName.push_back(0);
    font.m_name.m_aRecords.reserve(28);
    font.m_name.AddName(3, 0, Utf16("This is a font which is temporarily installed. Do not use!").data());
    font.m_name.AddName(3, 1, fontName.data());
    font.m_name.AddName(3, 2, Utf16("Regular").data());
    font.m_name.AddName(3, 3, unique.data());
    font.m_name.AddName(3, 4, fontName.data());
    font.m_name.AddName(3, 5, Utf16("Version 1.0").data());
    font.m_name.AddName(3, 6, fontName.data());
}

// The one cmap subtable of a built font (both builders); true when it is a symbol (3,0) one.
bool BuildCharacterMap(TTF::CTTF& font, IFontView* pdfFont, const unsigned short* glyphs, bool unicode) {
    const bool composite = pdfFont->IsComposite();
    const bool symbolic = pdfFont->IsSymbolic();
    const int n = std::clamp(pdfFont->GetCodeCount(), 0, 0x10000);
    // Without a glyph map the code itself is the glyph number.
    auto glyphOf = [&](int k) -> unsigned { return glyphs != nullptr ? glyphs[k] : static_cast<unsigned>(k); };
    CEncoding* encoding = pdfFont->GetEncoding();
    // The font's own encoding is the source only when Unicode values were not asked for and it has
    // mappings; in the other cases ToUnicode is.
    const IToUnicode* source =
        encoding != nullptr && encoding->HasMappings() && !unicode ? encoding : pdfFont->GetToUnicode();
    std::vector<std::pair<unsigned, unsigned>> pairs;
    bool sym = true;
    // A symbolic simple font gets a character-based map only when Unicode was asked for and
    // ToUnicode has mappings. Otherwise pairs stays empty and the symbol subtable below is built.
    if (composite || !symbolic || (source != nullptr && source->HasMappings() && unicode)) {
        // The table starts with zeros, and the loop below skips a zero, so codes that no branch
        // fills are simply left unmapped.
        std::vector<int> values(static_cast<std::size_t>(n), 0);
        if (n > 0) {
            if (unicode && composite)
                MakeUniqueCIDUnicodes(dynamic_cast<const CCMapEncoding*>(encoding), pdfFont, values.data(), n);
            else if (unicode && dynamic_cast<const CSimpleEncoding*>(encoding) != nullptr)
                MakeUniqueUnicodes(encoding, pdfFont, values.data(), n);
            else if (!unicode && source != nullptr)
                source->GetUnicodeTable(values.data(), n);
        }
        for (int k = 0; k < n; ++k) {
            const unsigned g = glyphOf(k);
            const int u = values[static_cast<std::size_t>(k)];
            // Left out are codes without a glyph (0 or 0xFFFF) and values outside 1 to 0xFFFE;
            // 0xFFFF is kept for the closing segment that format 4 requires.
            if (g == 0 || g == 0xFFFF || u < 1 || u > 0xFFFE)
                continue;
            pairs.emplace_back(static_cast<unsigned>(u), g);
            // One value outside 0xF000 to 0xF0FF is enough to make this a Unicode (3,1) subtable:
            // a map with 0xF041 alone stays a symbol one, adding 0x0041 changes that.
            if (u < 0xF000 || u > 0xF0FF)
                sym = false;
        }
    }
    TTF::CCMap::SRecord record;
    record.m_nPlatformID = 3;
    record.m_nFormat = 4;
    if (!pairs.empty()) {
        record.m_nEncodingID = sym ? 0 : 1;
        FontProgramDetail::RebuildFormat4(record, pairs);
    } else {
        sym = true;
        record.m_nEncodingID = 0;
        // Code k is reached as 0xF000 + k, so code 65 is 0xF041. The range offset of 4 counts
        // bytes from the first segment's own offset word, past the two offset words, to the start
        // of the glyph array. This holds only with exactly two segments.
        record.AddSegment(0xF000, 0xF0FF, 0, 4);
        // The closing segment: 0xFFFF plus the delta 1 wraps to glyph 0.
        record.AddSegment(0xFFFF, 0xFFFF, 1, 0);
        TTF::ComputeSearchValues(2, 2, record.m_nSearchRange, record.m_nEntrySelector, record.m_nRangeShift);
        // The array has to cover the whole segment, so codes from n up to 255 stay at glyph 0, and
        // codes above 255 are not mapped.
        record.m_aGlyphs.assign(256, 0);
        for (int k = 0; k < 256 && k < n; ++k) {
            const unsigned g = glyphOf(k);
            record.m_aGlyphs[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(g == 0xFFFF ? 0 : g);
        }
    }
    font.m_cmap.m_aRecords.clear();
    font.m_cmap.m_aRecords.push_back(std::move(record));
    font.m_cmap.m_nVersion = 0;
    font.m_cmap.m_nNumTables = 1;
    font.m_cmap.Free();

    return sym;
}

} // namespace

int CFontProgram::ConvertCubicToQuadratic(const SPoint p[4], SPoint out[6], unsigned char flags[6]) {
    // The start point is not emitted. Flag 2 marks a pair, control point then end point, and flag
    // 1 the end of a straight line. Three pairs, the case of two splits, fill the six places of
    // out and flags.
    int n = 0;
    auto emit = [&](SPoint q, unsigned char f) {
        out[n] = q;
        flags[n] = f;
        ++n;
    };
    // The curve as a polynomial, p0 + c1 t + c2 t^2 + c3 t^3.
    const SPoint c1 = Mul(Sub(p[1], p[0]), 3);
    const SPoint c2 = Add(Sub(Mul(p[0], 3), Mul(p[1], 6)), Mul(p[2], 3));
    const SPoint c3 = Add(Sub(Sub(Mul(p[1], 3), p[0]), Mul(p[2], 3)), p[3]);
    // Without a cubic term the curve already is a quadratic, and its control point lies 1.5 times
    // as far out as p[1]. (0,0), (2,2), (4,2), (6,0) becomes (0,0), (3,3), (6,0) exactly. Without
    // a square term either, it is a line.
    if (c3.x == 0 && c3.y == 0) {
        if (c2.x != 0 || c2.y != 0) {
            emit(Add(p[0], Mul(Sub(p[1], p[0]), 1.5)), 2);
            emit(p[3], 2);
        } else {
            emit(p[3], 1);
        }
        return n;
    }
    // A t^2 + B t + C is the cross product of the first and second derivatives; its roots are the
    // inflections. A quadratic bends one way only, so the curve is cut there. Without a usable
    // root it is cut at 0.5.
    const double A = 6 * Cross(c2, c3), B = 6 * Cross(c1, c3), C = 2 * Cross(c1, c2);
    double t = 0.5;
    bool two = false;
    double t1 = 0, t2 = 0;
    if (A != 0) {
        // The roots are r - sqrt(D) and r + sqrt(D), so a comes before b and the pieces below are
        // emitted in curve order. Roots 0.3 and 0.7 give three pieces; 0.05 and 0.6 give a single
        // cut at 0.6.
        const double r = -B / (2 * A), D = r * r - C / A;
        if (D > 0) {
            const double a = r - std::sqrt(D), b = r + std::sqrt(D);
            if (Inside(a) && Inside(b)) {
                two = true;
                t1 = a;
                t2 = b;
            } else if (Inside(a)) {
                t = a;
            } else if (Inside(b)) {
                t = b;
            }
        } else if (D == 0 && Inside(r)) {
            t = r;
        }
    } else if (B == 0) {
        // With A and B both zero, c1 and c2 are parallel to c3, which is not zero here: the curve
        // lies on a straight line and its end point is enough.
        emit(p[3], 1);
        return n;
    } else {
        const double root = -C / B;
        if (Inside(root))
            t = root;
    }
    // The tangents at the two ends. If a control point coincides with its end point the tangent is
    // zero, Meet fails and that piece becomes a line.
    const SPoint startDir = Sub(p[1], p[0]), endDir = Sub(p[3], p[2]);
    if (!two) {
        const SPoint s = At(p, t), ds = Direction(c1, c2, c3, t);
        double q = 0;
        // A quadratic's control point is where its end tangents meet. For (0,0), (0,40), (60,40),
        // (60,0) the cut is at (30,30) with a level tangent, q is 0.75 and the control point
        // (0,30). A negative q would put it behind the start, so a line is used.
        if (Meet(p[0], startDir, s, ds, q) && q >= 0) {
            emit(Add(p[0], Mul(startDir, q)), 2);
            emit(s, 2);
        } else {
            emit(s, 1);
        }
        // This line starts at p[2] and reaches p[3] at q = 1, so a larger q lies beyond the end
        // point. In the same example q is 0.25 and the control point (60,30).
        if (Meet(p[2], endDir, s, ds, q) && q <= 1) {
            emit(Add(p[2], Mul(endDir, q)), 2);
            emit(p[3], 2);
        } else {
            emit(p[3], 1);
        }
        return n;
    }
    BSE_TRACE("D", kFontProgramComponent, "Multiple inflection points.");
    const SPoint s1 = At(p, t1), d1 = Direction(c1, c2, c3, t1);
    const SPoint s2 = At(p, t2), d2 = Direction(c1, c2, c3, t2);
    double q = 0;
    if (Meet(p[0], startDir, s1, d1, q) && q > 0) {
        emit(Add(p[0], Mul(startDir, q)), 2);
        emit(s1, 2);
    } else {
        emit(s1, 1);
    }
    // The middle piece takes the meeting point of the tangents at the two cuts as its control
    // point.
    if (Meet(s1, d1, s2, d2, q)) {
        emit(Add(s1, Mul(d1, q)), 2);
        emit(s2, 2);
    } else {
        emit(s2, 1);
    }
    if (Meet(p[2], endDir, s2, d2, q) && q < 1) {
        emit(Add(p[2], Mul(endDir, q)), 2);
        emit(p[3], 2);
    } else {
        emit(p[3], 1);
    }
    return n;
}

bool CFontProgram::BuildTrueType(CFontProgram* program, TTF::CTTF& font, IFontView* pdfFont, bool unicode) {
    if (program == nullptr || pdfFont == nullptr)
        return false;
    // The glyph count goes into 16-bit fields of maxp and hhea.
    const int glyphCount = std::clamp(program->GetGlyphCount(), 0, 0xFFFF);
    using TTF::MakeTag;
    font.m_nSfntVersion = TTF::CTTF::kVersionTrueType;
    font.SetTable(MakeTag("head"), &font.m_head);
    font.SetTable(MakeTag("hhea"), &font.m_hhea);
    font.SetTable(MakeTag("maxp"), &font.m_maxp);
    font.SetTable(MakeTag("OS/2"), &font.m_os2);
    font.SetTable(MakeTag("hmtx"), &font.m_hmtx);
    font.SetTable(MakeTag("cmap"), &font.m_cmap);
    font.SetTable(MakeTag("loca"), &font.m_loca);
    font.SetTable(MakeTag("glyf"), &font.m_glyf);
    font.SetTable(MakeTag("name"), &font.m_name);
    font.SetTable(MakeTag("post"), &font.m_post);

    TTF::CHead& head = font.m_head;
    head.m_nVersion = 0x00010000;
    head.m_nFontRevision = 0x00010000;
    head.m_nMagicNumber = 0x5F0F3CF5;
    head.m_nFlags = 3;
    head.m_nUnitsPerEm = 1000;
    StampDates(head);
    // The extremes start the wrong way round so that the glyph boxes can set them; the case
    // without any outline is handled after the metrics loop.
    int xMin = 1000, yMin = 1000, xMax = -1000, yMax = -1000;
    head.m_nMacStyle = 0;
    head.m_nLowestRecPPEM = 9;
    head.m_nFontDirectionHint = 2;
    // Format 1 means 32-bit glyph offsets, as the loca loop below writes them with PutULong.
    head.m_nIndexToLocFormat = 1;
    head.m_nGlyphDataFormat = 0;

    TTF::Chhea& hhea = font.m_hhea;
    hhea.m_nVersion = 0x00010000;
    hhea.m_nLineGap = 100;
    hhea.m_nCaretSlopeRise = 1;
    hhea.m_nCaretSlopeRun = 0;
    hhea.m_nCaretOffset = 0;
    // All glyphs get a full metric of advance and side bearing, so hmtx has no trailing list of
    // bearings alone.
    hhea.m_nNumberOfLongMetrics = static_cast<std::uint16_t>(glyphCount);
    int minLsb = 1000, minRsb = 1000, xMaxExtent = 0, ascender = 0, descender = 0, advanceMax = 0;

    TTF::Cmaxp& maxp = font.m_maxp;
    maxp.m_nVersion = TTF::Cmaxp::kVersion10;
    maxp.m_nNumGlyphs = static_cast<std::uint16_t>(glyphCount);

    font.m_post.m_nVersion = TTF::CPost::kVersion30;
    SetOS2Basics(font, program);

    // Advances.
    const double* widths = program->GetWidths();
    font.m_hmtx.SetCount(static_cast<std::size_t>(glyphCount));
    for (int g = 0; g < glyphCount; ++g)
        font.m_hmtx.m_aMetrics[static_cast<std::size_t>(g)].m_nAdvance = AdvanceOf(widths, g);

    // Glyph space: the font matrix scaled by 1000.
    double fm[6] = {0.001, 0, 0, 0.001, 0, 0};
    // The result is not looked at: fm already holds the usual matrix in case the program does not
    // set one.
    program->GetFontMatrix(fm);
    BSE::CTransformMatrix m(fm[0], fm[1], fm[2], fm[3], fm[4], fm[5]);
    // Brings the outlines to the 1000 units per em set in head. A matrix of 0.001 gives the
    // identity; one of 1/2048 maps 2048 to 1000.
    BSE::CTransformMatrix scaled(m.a * 1000, m.b * 1000, m.c * 1000, m.d * 1000, m.e * 1000, m.f * 1000);

    TTF::CGlyf& glyf = font.m_glyf;
    glyf.Free();
    glyf.m_nPosition = 0;
    // One more entry than glyphs, because a glyph's data runs from its offset to the next one.
    // Equal neighbours mean an empty glyph, so the loop can leave a glyph with continue and write
    // nothing.
    std::vector<std::uint32_t> offsets(static_cast<std::size_t>(glyphCount) + 1, 0);
    std::vector<SGlyphStats> stats(static_cast<std::size_t>(glyphCount));
    bool anyData = false;
    for (int g = 0; g < glyphCount; ++g) {
        offsets[static_cast<std::size_t>(g)] = glyf.m_nPosition;
        const COutline* outline = program->GetOutline(g, false);
        // The glyph arrays of glyf are filled by push_back and used again for the next glyph, so
        // they are emptied first.
        glyf.FreeGlyph();
        SGlyphStats& st = stats[static_cast<std::size_t>(g)];
        if (outline != nullptr && outline->m_nKind == 1) {
            const auto* compound = static_cast<const CCompound*>(outline);
            if (compound->m_aComponents.empty())
                continue;
            glyf.m_nNumberOfContours = -1;
            for (const CCompound::SComponent& c : compound->m_aComponents) {
                // Components outside the glyph range are left out; if none remains, the glyph is
                // written as empty.
                if (c.glyph < 0 || c.glyph >= glyphCount)
                    continue;
                TTF::CGlyf::SComponent tc;
                tc.m_nFlags = TTF::CGlyf::ARGS_ARE_XY_VALUES;
                tc.m_nGlyphIndex = static_cast<std::uint16_t>(c.glyph);
                auto f2dot14 = [](double v) {
                    // Fixed point with 14 fraction bits: 1.0 is stored as 16384, and 2.0 would be
                    // 32768 and is held at 32767.
                    return static_cast<std::int16_t>(std::clamp(std::floor(v * 16384 + 0.5), -32768.0, 32767.0));
                };
                tc.m_nXX = f2dot14(c.m[0]);
                tc.m_nXY = f2dot14(c.m[1]);
                tc.m_nYX = f2dot14(c.m[2]);
                tc.m_nYY = f2dot14(c.m[3]);
                double dx = c.m[4], dy = c.m[5];
                scaled.TransformPoint(dx, dy);
                tc.m_nDX = Clamp16(dx);
                tc.m_nDY = Clamp16(dy);
                glyf.m_aComponents.push_back(tc);
                // The rounded shift is remembered, not the exact one, so that the box worked out
                // in the second pass agrees with the offsets stored in the glyph.
                st.components.emplace_back(c.glyph, SPoint{static_cast<double>(tc.m_nDX), static_cast<double>(tc.m_nDY)});
            }
            if (glyf.m_aComponents.empty()) {
                glyf.FreeGlyph();
                continue;
            }
            st.composite = true;
            maxp.m_nMaxComponentElements = static_cast<std::uint16_t>(
                std::max<std::size_t>(maxp.m_nMaxComponentElements, glyf.m_aComponents.size()));
            maxp.m_nMaxComponentDepth = 1;
            glyf.Serialize(font);
            anyData = true;
            continue;
        }
        if (outline == nullptr || outline->m_nKind != 0)
            continue;
        const auto* path = static_cast<const CPath*>(outline);
        CContourBuilder builder(scaled);
        const int count = std::min<int>(path->m_nPoints, static_cast<int>(path->m_aPoints.size()));
        for (int i = 0; i < count && !builder.Full();) {
            // The high bit is masked off before the flag is compared. A close mark is not needed
            // here, as the builder closes contours itself.
            const unsigned char flag = path->m_aFlags[static_cast<std::size_t>(i)] & 0x7F;
            const SPoint pt = path->m_aPoints[static_cast<std::size_t>(i)];
            if (flag == kMove) {
                builder.Move(pt);
                ++i;
            } else if (flag == kCurve && i >= 1 && i + 2 < count) {
                const SPoint cubic[4] = {path->m_aPoints[static_cast<std::size_t>(i - 1)], pt,
                                         path->m_aPoints[static_cast<std::size_t>(i + 1)],
                                         path->m_aPoints[static_cast<std::size_t>(i + 2)]};
                SPoint pieces[6];
                unsigned char flags[6];
                const int n = ConvertCubicToQuadratic(cubic, pieces, flags);
                for (int j = 0; j < n; ++j) {
                    // A pair becomes an off-curve control point and an on-curve end; a point
                    // flagged 1 is the end of a line.
                    if (flags[j] == 2 && j + 1 < n) {
                        builder.Point(pieces[j], false);
                        builder.Point(pieces[j + 1], true);
                        ++j;
                    } else {
                        builder.Point(pieces[j], true);
                    }
                }
                i += 3;
            } else {
                builder.Point(pt, true);
                ++i;
            }
        }
        auto& contours = builder.Finish();
        if (contours.empty())
            continue;
        // Control points count in this box as well, so it can be larger than the drawn shape.
        std::int16_t gx0 = 32767, gy0 = 32767, gx1 = -32768, gy1 = -32768;
        for (const auto& contour : contours) {
            for (const SGlyphPoint& q : contour) {
                glyf.m_aX.push_back(q.x);
                glyf.m_aY.push_back(q.y);
                glyf.m_aFlags.push_back(q.on ? TTF::CGlyf::ON_CURVE : 0);
                gx0 = std::min(gx0, q.x);
                gy0 = std::min(gy0, q.y);
                gx1 = std::max(gx1, q.x);
                gy1 = std::max(gy1, q.y);
            }
            // TrueType wants the index of a contour's last point, counted through the glyph:
            // contours of 4 and 3 points give 3 and 6.
            glyf.m_aEndPoints.push_back(static_cast<std::uint16_t>(glyf.m_aX.size() - 1));
        }
        glyf.m_nNumberOfContours = static_cast<std::int16_t>(contours.size());
        glyf.m_nXMin = gx0;
        glyf.m_nYMin = gy0;
        glyf.m_nXMax = gx1;
        glyf.m_nYMax = gy1;
        st.points = static_cast<int>(glyf.m_aX.size());
        st.contours = static_cast<int>(contours.size());
        st.xMin = gx0;
        st.yMin = gy0;
        st.xMax = gx1;
        st.yMax = gy1;
        st.hasData = true;
        glyf.Serialize(font);
        anyData = true;
        maxp.m_nMaxPoints = static_cast<std::uint16_t>(std::max(static_cast<int>(maxp.m_nMaxPoints), st.points));
        maxp.m_nMaxContours = static_cast<std::uint16_t>(std::max(static_cast<int>(maxp.m_nMaxContours), st.contours));
    }
    // The closing offset, the end of the last glyph's data.
    offsets[static_cast<std::size_t>(glyphCount)] = glyf.m_nPosition;
    glyf.FreeGlyph();

    // Second pass: composite boxes and totals.
    for (int g = 0; g < glyphCount; ++g) {
        SGlyphStats& st = stats[static_cast<std::size_t>(g)];
        // Composites wait for this pass because a component may have a higher glyph number than
        // the glyph using it, and its box is known only after the first loop.
        if (!st.composite)
            continue;
        int points = 0, contours = 0;
        bool any = false;
        int x0 = 32767, y0 = 32767, x1 = -32768, y1 = -32768;
        for (const auto& [component, shift] : st.components) {
            const SGlyphStats& c = stats[static_cast<std::size_t>(component)];
            points += c.points;
            contours += c.contours;
            // An empty component, such as a missing accent, does not touch the box. If all are
            // empty, hasData stays false and the composite is measured like an empty glyph.
            if (!c.hasData)
                continue;
            any = true;
            x0 = std::min(x0, c.xMin + static_cast<int>(shift.x));
            y0 = std::min(y0, c.yMin + static_cast<int>(shift.y));
            x1 = std::max(x1, c.xMax + static_cast<int>(shift.x));
            y1 = std::max(y1, c.yMax + static_cast<int>(shift.y));
        }
        maxp.m_nMaxCompositePoints = static_cast<std::uint16_t>(std::max<int>(maxp.m_nMaxCompositePoints, points));
        maxp.m_nMaxCompositeContours =
            static_cast<std::uint16_t>(std::max<int>(maxp.m_nMaxCompositeContours, contours));
        if (any) {
            st.xMin = static_cast<std::int16_t>(std::clamp(x0, -32768, 32767));
            st.yMin = static_cast<std::int16_t>(std::clamp(y0, -32768, 32767));
            st.xMax = static_cast<std::int16_t>(std::clamp(x1, -32768, 32767));
            st.yMax = static_cast<std::int16_t>(std::clamp(y1, -32768, 32767));
            st.hasData = true;
        }
    }
    // Metrics from the glyph boxes.
    for (int g = 0; g < glyphCount; ++g) {
        const SGlyphStats& st = stats[static_cast<std::size_t>(g)];
        auto& metric = font.m_hmtx.m_aMetrics[static_cast<std::size_t>(g)];
        // Glyphs without an outline keep their advance and count towards the largest one, but
        // leave the font box and the bearings alone.
        if (st.hasData) {
            metric.m_nSideBearing = st.xMin;
            // The advance stays the program's width (the PDF font's spacing); only a glyph
            // without a usable width takes its extent.
            if (metric.m_nAdvance == 0 && st.xMax > 0)
                metric.m_nAdvance = static_cast<std::uint16_t>(st.xMax);
            // An advance of 500 with xMax 480 leaves 20; the value is negative when the glyph
            // reaches past its advance.
            const int rsb = metric.m_nAdvance - st.xMax;
            minLsb = std::min<int>(minLsb, st.xMin);
            minRsb = std::min(minRsb, rsb);
            xMaxExtent = std::max<int>(xMaxExtent, st.xMax);
            xMin = std::min<int>(xMin, st.xMin);
            yMin = std::min<int>(yMin, st.yMin);
            xMax = std::max<int>(xMax, st.xMax);
            yMax = std::max<int>(yMax, st.yMax);
            ascender = std::max<int>(ascender, st.yMax);
            descender = std::min<int>(descender, st.yMin);
        }
        advanceMax = std::max<int>(advanceMax, metric.m_nAdvance);
    }
    // With no outline at all the extremes still hold their inverted start values, so a plain 0 to
    // 1000 box replaces them, and glyf gets four bytes so that it is not empty.
    if (!anyData) {
        xMin = yMin = 0;
        xMax = yMax = 1000;
        glyf.SetSize(4);
    }
    head.m_nXMin = static_cast<std::int16_t>(xMin);
    head.m_nYMin = static_cast<std::int16_t>(yMin);
    head.m_nXMax = static_cast<std::int16_t>(xMax);
    head.m_nYMax = static_cast<std::int16_t>(yMax);
    // The ascender starts at 0 and the descender too, so they do not cross the baseline: if the
    // lowest point of the font is at 50, the descender is 0.
    hhea.m_nAscender = static_cast<std::int16_t>(std::max(ascender, yMax));
    hhea.m_nDescender = static_cast<std::int16_t>(std::min(descender, yMin));
    hhea.m_nAdvanceWidthMax = static_cast<std::uint16_t>(advanceMax);
    hhea.m_nMinLeftSideBearing = static_cast<std::int16_t>(minLsb);
    hhea.m_nMinRightSideBearing = static_cast<std::int16_t>(minRsb);
    hhea.m_nXMaxExtent = static_cast<std::int16_t>(xMaxExtent);

    TTF::CTable& loca = font.m_loca;
    // Four bytes for each offset, the closing one included: three glyphs need 16 bytes.
    loca.SetSize(static_cast<std::uint32_t>(4 * offsets.size()));
    loca.m_nPosition = 0;
    for (std::uint32_t o : offsets)
        loca.PutULong(o);

    AddNames(font, program->GetFontName());

    const bool composite = pdfFont->IsComposite();
    // The subtable kind found here is passed on to PrepareForEmbedding, so the map has to be built
    // first.
    const bool sym = BuildCharacterMap(font, pdfFont, pdfFont->GetGlyphMap(), unicode);
    const bool prepared = font.PrepareForEmbedding(composite, sym);
    const int flags = pdfFont->GetDescriptorFlags();
    // PDF descriptor flags: 1 is fixed pitch, 2 serif, 64 italic. The family class gets a serif or
    // a sans serif class from bit 2; with no flags at all the three tables stay as they are.
    if (flags != 0) {
        if ((flags & 64) != 0)
            font.m_head.m_nMacStyle |= 2;
        font.m_os2.m_nSFamilyClass = (flags & 2) != 0 ? 0x0105 : 0x0805;
        if ((flags & 1) != 0)
            font.m_post.m_nIsFixedPitch = 1;
        font.m_head.Free();
        font.m_os2.Free();
        font.m_post.Free();
    }
    return prepared;
}

bool FontProgramDetail::WriteTrueType(CFontProgram* program, BSE::CBufferedOutputStream* stream, IFontView* font,
                                      bool unicode) {
    if (stream == nullptr)
        return false;
    TTF::CTTF built;
    if (!CFontProgram::BuildTrueType(program, built, font, unicode))
        return false;
    return built.Write(stream);
}

bool CFontProgram::BuildOpenType(CFontProgram* program, CFF::CCFF& cff, OTF::COTF& font, IFontView* pdfFont,
                                 bool unicode) {
    if (program == nullptr || pdfFont == nullptr)
        return false;
    const int glyphCount = std::clamp(program->GetGlyphCount(), 0, 0xFFFF);
    using TTF::MakeTag;
    font.m_nSfntVersion = TTF::CTTF::kVersionOpenType;
    font.m_nVersionToWrite = TTF::CTTF::kVersionOpenType;
    font.SetTable(MakeTag("head"), &font.m_head);
    font.SetTable(MakeTag("hhea"), &font.m_hhea);
    font.SetTable(MakeTag("maxp"), &font.m_maxp);
    font.SetTable(MakeTag("OS/2"), &font.m_os2);
    font.SetTable(MakeTag("name"), &font.m_name);
    font.SetTable(MakeTag("cmap"), &font.m_cmap);
    font.SetTable(MakeTag("post"), &font.m_post);
    font.SetTable(OTF::COTF::kTagCFF, &font.m_cff);
    font.SetTable(MakeTag("hmtx"), &font.m_hmtx);

    // Advances.
    const double* widths = program->GetWidths();
    font.m_hmtx.SetCount(static_cast<std::size_t>(glyphCount));
    int advanceMax = 0;
    for (int g = 0; g < glyphCount; ++g) {
        const std::uint16_t advance = AdvanceOf(widths, g);
        // The outlines are not measured in this builder, so side bearings are 0 and the font box
        // comes from the program.
        font.m_hmtx.m_aMetrics[static_cast<std::size_t>(g)] = {advance, 0};
        advanceMax = std::max<int>(advanceMax, advance);
    }

    TTF::CHead& head = font.m_head;
    head.m_nVersion = 0x00010000;
    head.m_nFontRevision = 0x00010000;
    head.m_nMagicNumber = 0x5F0F3CF5;
    head.m_nFlags = 0x1003;
    head.m_nUnitsPerEm = 1000;
    StampDates(head);
    // These values stand if the program does not supply a box, since the result of GetFontBBox is
    // not looked at.
    double box[4] = {0, 0, 1000, 1000};
    program->GetFontBBox(box);
    auto half = [](double v) { return static_cast<std::int16_t>(std::clamp(v + 0.5, -32768.0, 32767.0)); };
    head.m_nXMin = half(box[0]);
    head.m_nYMin = half(box[1]);
    // The box reaches at least to the widest advance, held at the largest signed 16-bit value.
    head.m_nXMax = std::max<std::int16_t>(half(box[2]), static_cast<std::int16_t>(std::min(advanceMax, 32767)));
    head.m_nYMax = half(box[3]);
    head.m_nMacStyle = 0;
    head.m_nLowestRecPPEM = 9;
    head.m_nFontDirectionHint = 2;
    head.m_nIndexToLocFormat = 0;
    head.m_nGlyphDataFormat = 0;

    TTF::Chhea& hhea = font.m_hhea;
    hhea.m_nVersion = 0x00010000;
    // Needs the head box, which is why head is filled first. An ascent of 700 with a box top of
    // 900 gives 900.
    hhea.m_nAscender = std::max(head.m_nYMax, half(program->GetAscent()));
    hhea.m_nDescender = std::min(head.m_nYMin, half(program->GetDescent()));
    hhea.m_nLineGap = 100;
    hhea.m_nAdvanceWidthMax = static_cast<std::uint16_t>(advanceMax);
    hhea.m_nMinLeftSideBearing = 0;
    hhea.m_nMinRightSideBearing = 0;
    hhea.m_nXMaxExtent = static_cast<std::int16_t>(std::min(advanceMax, 32767));
    hhea.m_nCaretSlopeRise = 1;
    hhea.m_nNumberOfLongMetrics = static_cast<std::uint16_t>(glyphCount);

    // Version 0.5, the one for CFF outlines, carries only the glyph count and none of the TrueType
    // maxima.
    font.m_maxp.m_nVersion = TTF::Cmaxp::kVersion05;
    font.m_maxp.m_nNumGlyphs = static_cast<std::uint16_t>(glyphCount);

    TTF::CPost& post = font.m_post;
    post.m_nVersion = TTF::CPost::kVersion30;
    // The angle in 16.16 fixed point: -12 becomes -786432, stored as 0xFFF40000. The step through
    // a signed integer is needed, as converting a negative double straight to unsigned is
    // undefined.
    post.m_nItalicAngle = static_cast<std::uint32_t>(static_cast<std::int32_t>(program->GetItalicAngle() * 65536));
    post.m_nIsFixedPitch = (program->GetFlags() & 1) != 0 ? 1 : 0;

    SetOS2Basics(font, program);

    AddNames(font, program->GetFontName());

    const bool composite = pdfFont->IsComposite();
    const int n = std::clamp(pdfFont->GetCodeCount(), 0, 0x10000);
    const CEncoding* encoding = pdfFont->GetEncoding();
    // Glyph names choose glyphs only for simple fonts; a composite font passes null.
    const char* const* names = !composite && encoding != nullptr ? encoding->GetGlyphNames() : nullptr;
    const unsigned short* codeToGlyph = program->GetCodeToGlyphMap(n, pdfFont->IsSymbolic(), names);
    // Unlike BuildTrueType, this uses the program's code-to-glyph map. If that is null, codes
    // serve as glyph numbers.
    const bool sym = BuildCharacterMap(font, pdfFont, codeToGlyph, unicode);

    // The outlines: the CFF font set as the 'CFF ' table.
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream());
    {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(memory.Get()));
        // Without the flush, bytes still held in the buffered stream would be absent from memory,
        // and the table read back below would be cut short.
        if (!cff.Write(out.Get()) || !out->Flush())
            return false;
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(memory->GetLength()));
    memory->Reset();
    if (!bytes.empty())
        memory->Read(bytes.data(), bytes.size());
    font.m_cff.Assign(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    // Comes last because it works on the finished tables, the CFF one included; its result is the
    // builder's result.
    return font.PrepareForEmbedding(composite, sym);
}

bool FontProgramDetail::WriteOpenType(CFontProgram* program, CFF::CCFF& cff, BSE::CBufferedOutputStream* stream,
                                      IFontView* font, bool unicode) {
    if (stream == nullptr)
        return false;
    OTF::COTF built;
    if (!CFontProgram::BuildOpenType(program, cff, built, font, unicode))
        return false;
    return built.Write(stream);
}

} // namespace PDF
