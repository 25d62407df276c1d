// The Type 2 charstring interpreter, the width parser and the width setter.
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/trace.h"
#include "fonts/cff/charstring.h"
#include "fonts/cff/generator.h"

namespace CFF {

CType2Parser::CType2Parser(CDictionary* font) : CCharStringParser(font) {}

// The font dictionary is looked up per glyph, so its default and nominal widths and its local
// subroutines can differ from glyph to glyph. glyph must be a valid index by the time this is
// called.
const CDictionary& CType2Parser::GlyphFont() const {
    return target->GetGlyphDictionary(glyph);
}

// The bias lets small signed operands reach every subroutine: with up to 1239 entries, operand
// -107 means subroutine 0. With 1240 entries the bias is 1131, so the same operand means 1024.
// CInliner uses this function too, so both agree on the numbering.
int CType2Parser::Bias(int n) {
    if (n <= 1239)
        return 107;
    if (n <= 33899)
        return 1131;
    return 32768;
}

// Puts the interpreter back to the start of a glyph. depth has to be cleared here because a throw
// inside a subroutine skips the decrement in CallSubroutine.
void CType2Parser::StartGlyph(int g) {
    glyph = g;
    error = 0;
    stems = 0;
    pathOpen = false;
    x = y = 0;
    count = 0;
    operators = 0;
    depth = 0;
    halt = false;
}

// Operators report failures by throwing an int error code from any nesting depth. It is caught
// here, so callers see 0 and read the cause from error; callbacks already made are not undone.
std::int32_t CType2Parser::Run(CData* block) {
    try {
        return CCharStringParser::Parse(block, false);
    } catch (int e) {
        error = e;
        return 0;
    }
}

std::int32_t CType2Parser::Parse(int g) {
    StartGlyph(g);
    // The range is checked before GlyphFont is used, because that lookup relies on glyph.
    if (g < 0 || g >= target->charStrings.count) {
        error = eEndOfData;
        return 0;
    }
    // A charstring without a width operand has the default width. It is set before the run, and
    // Width replaces it if an operand turns up.
    width = GlyphFont().defaultWidthX;
    return Run(&target->charStrings[g]);
}

// Runs a global subroutine on its own, outside any charstring. Glyph 0 stands in as the current
// glyph, so local subroutine calls inside it resolve through that glyph's dictionary.
std::int32_t CType2Parser::ParseGlobalSubr(int i) {
    StartGlyph(0);
    if (target->owner == nullptr || i < 0 || i >= target->owner->globalSubrs.count) {
        error = eBadSubrNumber;
        return 0;
    }
    return Run(&target->owner->globalSubrs[i]);
}

// ---------------------------------------------------------------------------
// Default callbacks

void CType2Parser::Width(double w) {
    // The operand is a difference from the nominal width: with a nominal width of 600, an operand
    // of -50 gives 550.
    width = GlyphFont().nominalWidthX + w;
}
void CType2Parser::VStem(double, double) {}
void CType2Parser::HStem(double, double) {}
void CType2Parser::HintMask(const unsigned char*, int) {}
void CType2Parser::CntrMask(const unsigned char*, int) {}
void CType2Parser::LineTo(double, double) {}
void CType2Parser::MoveTo(double, double) {}
void CType2Parser::CurveTo(double, double, double, double, double, double) {}
void CType2Parser::ClosePath() {}
void CType2Parser::CallGSubr(int) {}
void CType2Parser::CallSubr(int) {}
void CType2Parser::Reserved() {}
void CType2Parser::EndChar() {}
void CType2Parser::Seac(std::int32_t, std::int32_t, double, double, double) {}

// By default a flex is drawn as two ordinary curves, and the depth operand is ignored. x and y
// move on between them so that the second CurveTo sees its own start point, then go back, because
// FlexOperator adds the whole displacement after this returns. An override must likewise leave x
// and y as it found them.
void CType2Parser::Flex(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3, double dx4,
                        double dy4, double dx5, double dy5, double dx6, double dy6, double) {
    const double sx = x, sy = y;
    CurveTo(dx1, dy1, dx2, dy2, dx3, dy3);
    x += dx1 + dx2 + dx3;
    y += dy1 + dy2 + dy3;
    CurveTo(dx4, dy4, dx5, dy5, dx6, dy6);
    x = sx;
    y = sy;
}

// ---------------------------------------------------------------------------
// The dispatcher

void CType2Parser::AddStem() {
    // Checked before each stem is reported. The cap also bounds the number of mask bytes that Mask
    // stores.
    if (stems >= kMaxStems) {
        BSE_TRACE("E", kTraceComponent, "More than %d stems in glyph %d.", kMaxStems, glyph);
        throw static_cast<int>(eTooManyStems);
    }
}

// Stem operands come in pairs, so an odd count means the first one is the width. Each pair is
// relative to the end of the previous stem: 10 20 30 40 reports a stem at 10 of width 20, then one
// at 60 (10 + 20 + 30) of width 40.
int CType2Parser::Stems(int n, SOperand* s, bool vertical) {
    int i = 0;
    if (n % 2 != 0) {
        Width(s[0].value);
        i = 1;
    }
    double edge = 0;
    for (; i + 1 < n; i += 2) {
        edge += s[i].value;
        AddStem();
        if (vertical)
            VStem(edge, s[i + 1].value);
        else
            HStem(edge, s[i + 1].value);
        // The total runs over the whole glyph, across operators and both directions, since it
        // decides the length of the masks.
        ++stems;
        edge += s[i + 1].value;
    }
    return n;
}

int CType2Parser::Mask(int n, SOperand* s, bool counter) {
    // Operands still on the stack at a mask operator are vertical stems without an operator of
    // their own. They must be counted before the mask length is worked out.
    Stems(n, s, true);
    // One bit per stem, rounded up to whole bytes: 8 stems take 1 byte, 9 take 2. The bytes follow
    // the operator in the charstring and have to be consumed, or they would be run as operators.
    const int bytes = (stems + 7) / 8;
    unsigned char* mask = counter ? cntrMask : hintMask;
    for (int k = 0; k < bytes; ++k)
        mask[k] = static_cast<unsigned char>(NextByte());
    if (counter)
        CntrMask(mask, bytes);
    else
        HintMask(mask, bytes);
    return n;
}

// A move ends the open contour, so ClosePath comes before MoveTo. As in Line and Curve, the
// callback gets relative distances and runs before x and y change, so an override still sees the
// start point there.
void CType2Parser::Move(double dx, double dy) {
    if (pathOpen)
        ClosePath();
    pathOpen = false;
    MoveTo(dx, dy);
    x += dx;
    y += dy;
}

void CType2Parser::Line(double dx, double dy) {
    LineTo(dx, dy);
    x += dx;
    y += dy;
}

void CType2Parser::Curve(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
    CurveTo(dx1, dy1, dx2, dy2, dx3, dy3);
    // Each control point is relative to the one before it, so the end point is the sum of all
    // three distances.
    x += dx1 + dx2 + dx3;
    y += dy1 + dy2 + dy3;
}

int CType2Parser::CallSubroutine(int n, SOperand* s, bool global) {
    Need(n, 1);
    // The subroutine number comes off the stack before the nested run, which leaves the operands
    // below it for the subroutine to use.
    count = n - 1;
    CIndex* index = nullptr;
    if (global)
        index = target->owner != nullptr ? &target->owner->globalSubrs : nullptr;
    else
        index = &const_cast<CDictionary&>(GlyphFont()).subrs;
    const int size = index != nullptr ? index->count : 0;
    // Added in 64 bits so that an extreme operand cannot overflow before the range check. A
    // missing global index has size 0, so any number fails the check and index is not
    // dereferenced.
    const std::int64_t number = static_cast<std::int64_t>(Bias(size)) + s[n - 1].ival;
    if (number < 0 || number >= size) {
        BSE_TRACE("E", kTraceComponent, "Invalid subr no. %8d", static_cast<int>(number));
        throw static_cast<int>(eBadSubrNumber);
    }
    if (depth >= kMaxSubrDepth) {
        BSE_TRACE("E", kTraceComponent, "Subroutine calls nested deeper than %d in glyph %d.", kMaxSubrDepth,
                  glyph);
        throw static_cast<int>(eSubrTooDeep);
    }
    if (global)
        CallGSubr(static_cast<int>(number));
    else
        CallSubr(static_cast<int>(number));
    ++depth;
    // Runs the subroutine on the same object, so operands, stems, position and halt are shared
    // with the caller.
    CCharStringParser::Parse(&(*index)[static_cast<int>(number)], false);
    --depth;
    // The number was already removed through count, and the subroutine may have left operands for
    // its caller, so nothing more is reported as used.
    return 0;
}

// Expands the four flex forms into the twelve distances and the depth that Flex takes. With too
// few operands it draws nothing and still reports them as used.
int CType2Parser::FlexOperator(int escape, int n, SOperand* s) {
    pathOpen = true;
    double d[13];
    switch (escape) {
    case 34: // hflex
        if (n < 7)
            return n;
        {
            // The joining point and the end are flat, and the second curve undoes the first one's
            // rise: an s[2] of 5 becomes a dy5 of -5, so the flex ends at its starting height.
            const double v[13] = {s[0].value, 0,          s[1].value,  s[2].value, s[3].value, 0, s[4].value,
                                  0,          s[5].value, -s[2].value, s[6].value, 0,          50};
            std::copy(v, v + 13, d);
        }
        break;
    case 35: // flex
        if (n < 13)
            return n;
        for (int i = 0; i < 13; ++i)
            d[i] = s[i].value;
        break;
    case 36: // hflex1
        if (n < 9)
            return n;
        {
            // The last dy is the negative sum of the other vertical distances, which brings the
            // end back to the starting height.
            const double v[13] = {s[0].value, s[1].value, s[2].value, s[3].value,
                                  s[4].value, 0,          s[5].value, 0,
                                  s[6].value, s[7].value, s[8].value, -(s[1].value + s[3].value + s[7].value),
                                  50};
            std::copy(v, v + 13, d);
        }
        break;
    default: // 37 flex1
        if (n < 11)
            return n;
        {
            double dx = 0, dy = 0;
            for (int i = 0; i < 10; i += 2) {
                dx += s[i].value;
                dy += s[i + 1].value;
            }
            for (int i = 0; i < 10; ++i)
                d[i] = s[i].value;
            // The eleventh operand runs along the dominant direction, and the other coordinate
            // returns to its start. If the first five distances add up to (100, 4), a last operand
            // of 10 gives dx6 = 10 and dy6 = -4.
            if (std::fabs(dx) > std::fabs(dy)) {
                d[10] = s[10].value;
                d[11] = -dy;
            } else {
                d[10] = -dx;
                d[11] = s[10].value;
            }
            d[12] = 50;
        }
        break;
    }
    Flex(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12]);
    x += d[0] + d[2] + d[4] + d[6] + d[8] + d[10];
    y += d[1] + d[3] + d[5] + d[7] + d[9] + d[11];
    return n;
}

namespace {

// rlineto, hlineto, vlineto, rrcurveto, rcurveline, rlinecurve, vvcurveto, hhcurveto,
// vhcurveto and hvcurveto.
bool IsLineOrCurveOperator(int b) {
    return (b >= 5 && b <= 8) || (b >= 24 && b <= 27) || b == 30 || b == 31;
}

} // namespace

int CType2Parser::DoOperator(int b, int escape, int n, SOperand* s) {
    // Counts operators across subroutines as well. The nesting limit alone would not bound the
    // work, since subroutines can call others many times over.
    if (++operators > kMaxGlyphOperators) {
        BSE_TRACE("E", kTraceComponent, "More than %d operators in glyph %d.", kMaxGlyphOperators, glyph);
        throw static_cast<int>(eTooManyOperators);
    }
    // Some producers repeat the last line or curve operator without operands before endchar;
    // it draws no segment (other readers skip it as well). Moves and operators given some
    // but too few operands stay errors.
    if (n == 0 && IsLineOrCurveOperator(b))
        return 0;
    switch (b) {
    case 1:
    case 18:
        return Stems(n, s, false);
    case 3:
    case 23:
        return Stems(n, s, true);
    case 19:
    case 20:
        return Mask(n, s, b == 20);
    case 21: { // rmoveto
        // One operand more than the move needs means that the first is the width. Width is
        // reported before Move, which the width parsers depend on, because MoveTo ends their run.
        const int i = n > 2 ? 1 : 0;
        Need(n - i, 2);
        if (i)
            Width(s[0].value);
        Move(s[i].value, s[i + 1].value);
        return n;
    }
    case 22:  // hmoveto
    case 4: { // vmoveto
        const int i = n > 1 ? 1 : 0;
        Need(n - i, 1);
        if (i)
            Width(s[0].value);
        if (b == 22)
            Move(s[i].value, 0);
        else
            Move(0, s[i].value);
        return n;
    }
    case 5: // rlineto
        Need(n, 2);
        pathOpen = true;
        for (int i = 0; i + 1 < n; i += 2)
            Line(s[i].value, s[i + 1].value);
        return n;
    case 6:   // hlineto
    case 7: { // vlineto
        Need(n, 1);
        pathOpen = true;
        // Directions alternate from operand to operand: hlineto with 10 20 30 draws 10 across, 20
        // up and 30 across.
        bool horizontal = b == 6;
        for (int i = 0; i < n; ++i, horizontal = !horizontal)
            if (horizontal)
                Line(s[i].value, 0);
            else
                Line(0, s[i].value);
        return n;
    }
    case 8: // rrcurveto
        Need(n, 6);
        pathOpen = true;
        for (int i = 0; i + 5 < n; i += 6)
            Curve(s[i].value, s[i + 1].value, s[i + 2].value, s[i + 3].value, s[i + 4].value, s[i + 5].value);
        return n;
    case 24: { // rcurveline
        Need(n, 2);
        pathOpen = true;
        int i = 0;
        // Another curve is taken only while 8 or more operands are left, which keeps two for the
        // closing line. With 14 operands that is two curves, then the line.
        for (; n - i > 7; i += 6)
            Curve(s[i].value, s[i + 1].value, s[i + 2].value, s[i + 3].value, s[i + 4].value, s[i + 5].value);
        if (n - i >= 2)
            Line(s[i].value, s[i + 1].value);
        return n;
    }
    case 25: { // rlinecurve
        Need(n, 6);
        pathOpen = true;
        int i = 0;
        if (n >= 8)
            for (int lines = (n - 8) / 2 + 1; lines > 0; --lines, i += 2)
                Line(s[i].value, s[i + 1].value);
        if (n - i >= 6)
            Curve(s[i].value, s[i + 1].value, s[i + 2].value, s[i + 3].value, s[i + 4].value, s[i + 5].value);
        return n;
    }
    case 26: { // vvcurveto
        Need(n, 4);
        pathOpen = true;
        int i = 0;
        double dx1 = 0;
        // An odd count puts an extra dx1 in front. It applies to the first curve only, so the loop
        // sets it to 0 afterwards; hhcurveto does the same with dy1.
        if (n % 2 != 0)
            dx1 = s[i++].value;
        for (; i + 3 < n; i += 4, dx1 = 0)
            Curve(dx1, s[i].value, s[i + 1].value, s[i + 2].value, 0, s[i + 3].value);
        return n;
    }
    case 27: { // hhcurveto
        Need(n, 4);
        pathOpen = true;
        int i = 0;
        double dy1 = 0;
        if (n % 2 != 0)
            dy1 = s[i++].value;
        for (; i + 3 < n; i += 4, dy1 = 0)
            Curve(s[i].value, dy1, s[i + 1].value, s[i + 2].value, s[i + 3].value, 0);
        return n;
    }
    case 30:   // vhcurveto
    case 31: { // hvcurveto
        Need(n, 4);
        pathOpen = true;
        bool vertical = b == 30;
        // Start tangents alternate between vertical and horizontal. With 9 operands the first
        // curve takes four and ends with a zero coordinate; the second sees five left and uses the
        // ninth as its last coordinate.
        for (int i = 0; i + 3 < n; i += 4, vertical = !vertical) {
            // With exactly five operands left the fifth is the last curve's otherwise
            // zero end coordinate.
            const double last = n - i == 5 ? s[i + 4].value : 0;
            if (vertical)
                Curve(0, s[i].value, s[i + 1].value, s[i + 2].value, s[i + 3].value, last);
            else
                Curve(s[i].value, 0, s[i + 1].value, s[i + 2].value, last, s[i + 3].value);
        }
        return n;
    }
    case 10:
        return CallSubroutine(n, s, false);
    case 29:
        return CallSubroutine(n, s, true);
    case 11: // return
        return 0;
    case 14: // endchar
        // Fewer than four operands is a plain end, where any operand is the width. Four or more
        // describe an accented character built from two others, with a width in front if there are
        // five.
        if (n < 4) {
            if (n > 0)
                Width(s[0].value);
            if (pathOpen)
                ClosePath();
            pathOpen = false;
            EndChar();
            return n;
        } else {
            const int i = n >= 5 ? 1 : 0;
            if (i)
                Width(s[0].value);
            // The operand count is cleared before the callback, so the 0 returned leaves nothing
            // on the stack. The operands are in the order x and y offset, base code, accent code,
            // which differs from the order of the parameters.
            count = 0;
            Seac(s[i + 2].ival, s[i + 3].ival, 0, s[i].value, s[i + 1].value);
            return 0;
        }
    case 12:
        switch (escape) {
        case 0: // dotsection
            return n;
        case 34:
        case 35:
        case 36:
        case 37:
            return FlexOperator(escape, n, s);
        case 3:
        case 4:
        case 5:
        case 9:
        case 10:
        case 11:
        case 12:
        case 14:
        case 15:
        case 18:
        case 20:
        case 21:
        case 22:
        case 23:
        case 24:
        case 26:
        case 27:
        case 28:
        case 29:
        case 30:
            // These operators are logged but not carried out: the operands are reported as used
            // and no result is pushed.
            BSE_TRACE("I", kTraceComponent, "Operator not supported: 12 %8d", escape);
            return n;
        default:
            BSE_TRACE("I", kTraceComponent, "Unknown operator: 12 %8d", escape);
            return n;
        }
    default: // 0, 2, 9, 13, 15, 16, 17
        BSE_TRACE("I", kTraceComponent, "Operator not supported: %8d", b);
        return n;
    }
}

// ---------------------------------------------------------------------------
// CType2WidthParser

void CType2WidthParser::ParseWidth(int g) {
    // The result is left in width: the default width if the run stops without an operand,
    // otherwise the nominal width plus the operand. Failures show up in error.
    Parse(g);
}

// Each of these ends the run (the rest of the operator that called it does nothing the width
// depends on).
void CType2WidthParser::Width(double w) {
    // Only the first width counts. The operators report Width before their other callbacks, so
    // halt is still false when a real width arrives.
    if (!halt)
        CType2Parser::Width(w);
    halt = true;
}
void CType2WidthParser::VStem(double, double) {
    halt = true;
}
void CType2WidthParser::HStem(double, double) {
    halt = true;
}
void CType2WidthParser::HintMask(const unsigned char*, int) {
    halt = true;
}
void CType2WidthParser::CntrMask(const unsigned char*, int) {
    halt = true;
}
void CType2WidthParser::MoveTo(double, double) {
    halt = true;
}
void CType2WidthParser::EndChar() {
    halt = true;
}
void CType2WidthParser::Seac(std::int32_t, std::int32_t, double, double, double) {
    halt = true;
}

// ---------------------------------------------------------------------------
// Setting a glyph's width

namespace {

// Runs a glyph up to its width and tells whether it reached a stack-clearing operator
// (stopped) and whether that gives a width (the operand).
class CWidthFinder : public CType2WidthParser {
public:
    using CType2WidthParser::CType2WidthParser;
    // Keeps the raw operand instead of the final width, so that it can be compared with the number
    // in the charstring's bytes.
    void Width(double w) override {
        if (halt)
            return;
        given = true;
        operand = w;
        Stop();
    }
    void VStem(double, double) override { Stop(); }
    void HStem(double, double) override { Stop(); }
    void HintMask(const unsigned char*, int) override { Stop(); }
    void CntrMask(const unsigned char*, int) override { Stop(); }
    void MoveTo(double, double) override { Stop(); }
    void EndChar() override { Stop(); }
    void Seac(std::int32_t, std::int32_t, double, double, double) override { Stop(); }
    // These flags are not reset by StartGlyph, so an object serves for one run only.
    bool given = false;
    bool stopped = false;
    double operand = 0;

private:
    void Stop() {
        stopped = true;
        halt = true;
    }
};

// The number that starts at pos: its length (0 for an operator or the end) and value.
std::uint64_t NumberAt(const CData& block, std::uint64_t pos, double& value) {
    // A number cut off by the end of the block also gives 0. Its lead byte is then treated as an
    // operator, which CInliner rejects.
    if (pos >= block.len)
        return 0;
    const unsigned char* p = block.data + pos;
    const std::uint64_t left = block.len - pos;
    const int b = p[0];
    if (b >= 32 && b <= 246) {
        // One byte covers -107 to 107: byte 32 is -107, byte 139 is 0.
        value = b - 139;
        return 1;
    }
    if (b >= 247 && b <= 254 && left >= 2) {
        // Two bytes continue on either side of that range: 247 0 is 108, and 254 255 is -(3 * 256)
        // - 255 - 108 = -1131.
        value = b <= 250 ? (b - 247) * 256 + p[1] + 108 : -(b - 251) * 256 - p[1] - 108;
        return 2;
    }
    if (b == 28 && left >= 3) {
        value = static_cast<std::int16_t>(p[1] << 8 | p[2]);
        return 3;
    }
    if (b == 255 && left >= 5) {
        // A signed 16.16 fixed-point number: the bytes 0 1 128 0 give 1.5.
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[1]) << 24 | p[2] << 16 | p[3] << 8 | p[4]) /
                65536.0;
        return 5;
    }
    return 0;
}

// Copies a charstring with its subroutine calls replaced by the subroutines' bytes (the same
// glyph). False for a call whose number is not the number just before it, a subroutine that is
// missing or nested too deep, arithmetic operators (which the stem count cannot follow) and a
// result beyond the largest charstring.
class CInliner {
public:
    CInliner(const CDictionary& font, int glyph) : m_font(font), m_local(font.GetGlyphDictionary(glyph).subrs) {}

    // Succeeds only if endchar was reached, so the output is a complete charstring. The object
    // keeps its counters and output, so it can run once.
    bool Run(const CData& block) { return Copy(block, 0) && m_bEnded; }
    std::vector<unsigned char> m_out;

private:
    bool Copy(const CData& block, int nesting) {
        // The glyph itself is nesting 0, which allows ten levels of calls. The limit also stops a
        // subroutine that calls itself.
        if (nesting > 10)
            return false;
        std::uint64_t pos = 0;
        std::size_t numberAt = SIZE_MAX;
        double number = 0;
        while (pos < block.len && !m_bEnded) {
            if (m_out.size() > 65535)
                return false;
            double value = 0;
            if (const std::uint64_t n = NumberAt(block, pos, value)) {
                // Remembers where the number starts in the output, so that a following call can
                // cut it off again.
                numberAt = m_out.size();
                number = value;
                m_out.insert(m_out.end(), block.data + pos, block.data + pos + n);
                pos += n;
                ++m_nDepth;
                continue;
            }
            const int op = block.data[pos++];
            const std::size_t lastNumber = numberAt;
            // Cleared at every operator, so a call is accepted only directly after its number. A
            // number left on the stack by a subroutine is not recognised, and the copy fails.
            numberAt = SIZE_MAX;
            switch (op) {
            case 10:
            case 29: {
                const CIndex* index = op == 10 ? &m_local : (m_font.owner != nullptr ? &m_font.owner->globalSubrs : nullptr);
                if (lastNumber == SIZE_MAX || index == nullptr || number != std::floor(number))
                    return false;
                const int i = static_cast<int>(number) + CType2Parser::Bias(index->count);
                if (i < 0 || i >= index->count)
                    return false;
                // Drops the subroutine number from the output and the operand count before the
                // body goes in its place. m_nDepth is a member because the subroutine's operands
                // stay on the stack for its caller.
                m_out.resize(lastNumber);
                --m_nDepth;
                if (!Copy((*index)[i], nesting + 1))
                    return false;
                break;
            }
            case 11:
                // The return itself is not copied, since the calling code simply continues.
                // Outside a subroutine it is an error.
                return nesting > 0;
            case 14:
                m_out.push_back(14);
                // Ends every enclosing Copy as well, since their loops test this flag; bytes after
                // endchar are not copied.
                m_bEnded = true;
                return true;
            case 1:
            case 3:
            case 18:
            case 23:
                // Integer division drops a leading width: five operands are a width and two stems.
                m_nStems += m_nDepth / 2;
                m_nDepth = 0;
                m_out.push_back(static_cast<unsigned char>(op));
                break;
            case 19:
            case 20: {
                // Operands before a mask are implied vertical stems, as in CType2Parser::Mask. The
                // count must be exact, because the mask bytes are copied unread and a wrong length
                // would make the rest decode wrongly.
                m_nStems += m_nDepth / 2;
                m_nDepth = 0;
                m_out.push_back(static_cast<unsigned char>(op));
                const std::uint64_t bytes = static_cast<std::uint64_t>((m_nStems + 7) / 8);
                if (pos + bytes > block.len)
                    return false;
                m_out.insert(m_out.end(), block.data + pos, block.data + pos + bytes);
                pos += bytes;
                break;
            }
            case 12: {
                if (pos >= block.len)
                    return false;
                const int escape = block.data[pos++];
                if (escape != 0 && (escape < 34 || escape > 37))
                    return false;
                m_nDepth = 0;
                m_out.push_back(12);
                m_out.push_back(static_cast<unsigned char>(escape));
                break;
            }
            case 4: case 5: case 6: case 7: case 8: case 21: case 22: case 24: case 25: case 26: case 27: case 30:
            case 31:
                m_nDepth = 0;
                m_out.push_back(static_cast<unsigned char>(op));
                break;
            default:
                return false;
            }
        }
        return true;
    }

    const CDictionary& m_font;
    const CIndex& m_local;
    int m_nDepth = 0;
    int m_nStems = 0;
    bool m_bEnded = false;
};

// Whether the block starts with the width operand given: its first number, not taken by a
// subroutine call as the call's number. Its length then.
std::uint64_t LeadingWidth(const CData& block, double operand) {
    double first = 0, second = 0;
    const std::uint64_t n = NumberAt(block, 0, first);
    if (n == 0 || first != operand)
        return 0;
    // In a charstring that starts with a number and then a call, the number selects the
    // subroutine, even if it happens to equal the width operand.
    if (NumberAt(block, n, second) == 0 && n < block.len && (block.data[n] == 10 || block.data[n] == 29))
        return 0;
    return n;
}

} // namespace

// Replaces or inserts the width operand and leaves the drawing as it is. Returns false with the
// charstring unchanged if that cannot be done.
bool SetCharStringWidth(CDictionary& font, int glyph, double w) {
    if (glyph < 0 || glyph >= font.charStrings.count || font.CharstringType != 2 || !std::isfinite(w))
        return false;
    CWidthFinder finder(&font);
    finder.ParseWidth(glyph);
    // Without a stack-clearing operator there is no place where a width would be read.
    if (!finder.stopped)
        return false;
    // A width given is the first operand on the stack at the first stack-clearing operator:
    // the charstring's first number unless a subroutine gives it, whose bytes then take the
    // place of the calls.
    CData inlined;
    const CData* old = &font.charStrings[glyph];
    // The number of old bytes to skip. It stays 0 when the glyph has no width operand, and the new
    // number is then simply put in front.
    std::uint64_t rest = 0;
    if (finder.given) {
        rest = LeadingWidth(*old, finder.operand);
        if (rest == 0) {
            CInliner inliner(font, glyph);
            if (!inliner.Run(*old))
                return false;
            inlined.Assign(inliner.m_out.data(), inliner.m_out.size());
            // old now points at the local copy, which therefore has to outlive the loop that
            // writes the new charstring.
            old = &inlined;
            rest = LeadingWidth(*old, finder.operand);
            if (rest == 0)
                return false;
        }
    }
    CData block;
    CCharStringGenerator generator(&block, false, true);
    // Stored relative to the nominal width: 620 with a nominal width of 500 is written as 120. It
    // is written even if the width equals the default.
    if (!generator.PutReal(w - font.GetGlyphDictionary(glyph).nominalWidthX))
        return false;
    for (std::uint64_t k = rest; k < old->len; ++k)
        generator.Push(old->data[k]);
    generator.Finish();
    // The width is read back as a reader reads it: where the charstring's first stack-clearing
    // operator is not one that takes a width (a damaged charstring), the number put before it
    // is no width, and the charstring stays as it was.
    CData before = std::move(font.charStrings[glyph]);
    // The new charstring must be in the font for the check, because the finder reads glyphs from
    // there. The old one is held in before until the result is known.
    font.charStrings[glyph] = std::move(block);
    CWidthFinder check(&font);
    check.ParseWidth(glyph);
    // The width read back may differ from the one asked for by up to 0.5.
    if (!check.stopped || !check.given ||
        std::fabs(check.operand + font.GetGlyphDictionary(glyph).nominalWidthX - w) > 0.5) {
        font.charStrings[glyph] = std::move(before);
        return false;
    }
    return true;
}

} // namespace CFF
