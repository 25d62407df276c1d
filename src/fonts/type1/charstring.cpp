/*
 * Interprets Type 1 glyph programs and reports what they draw through On... hooks that a derived
 * class overrides. Parse reads bytes, pushes numbers on one operand stack and hands operators to
 * DoOperator, which checks the operand count, calls a hook and moves the current point.
 * Subroutines and accented composites call Parse again, so all levels share the stack, the current
 * point, the side bearing and m_bStopped. CallOtherSubr moves arguments to a second, PostScript
 * stack, from which pop brings results back. A hook that sets m_bStopped ends every level without
 * an error, which is how the width parser stops early.
 */
#include "fonts/type1/charstring.h"

#include <cmath>
#include <cstring>

#include "base/trace.h"
#include "fonts/type1/pfb.h"
#include "text/encodings/encoding.h"

namespace PFB {

namespace {

constexpr const char* kComponent = "PFB";

// Operand counts of the one-byte operators (-1: no such operator, handled apart).
int OperandCount(int op, int op2) {
    // DoOperator checks these counts before it reads any operand. For callothersubr (12 16) the 2
    // covers only the argument count and the routine number; CallOtherSubr checks the arguments
    // below them itself.
    switch (op) {
    case 1: case 3: case 5: case 13: case 15: case 21: return 2;
    case 4: case 6: case 7: case 10: case 22: return 1;
    case 8: return 6;
    case 9: case 11: case 14: return 0;
    case 30: case 31: return 4;
    case 12:
        switch (op2) {
        case 0: case 17: return 0;
        case 1: case 2: return 6;
        case 6: return 5;
        case 7: return 4;
        case 12: case 16: case 33: return 2;
        default: return -1;
        }
    default: return -1;
    }
}

// The glyph name of a StandardEncoding code ("" for a code without glyph).
const char* StandardGlyphName(int code) {
    // The mask keeps the index within the 256 codes. An empty name makes FindGlyph return -1, so
    // OnSeac skips that component instead of failing.
    const unsigned short index = PDF::g_encodingTables[PDF::eEncodingBlockStandard][code & 0xFF];
    const char* name = PDF::g_glyphList[index].m_szName;
    return name != nullptr ? name : "";
}

} // namespace

// Converts by cutting off the fraction (-2.7 gives -2) and holds values beyond the range at its
// ends. Converting an out-of-range double or a NaN directly would be undefined behaviour.
std::int32_t ClampToInt32(double value) {
    // Only a NaN differs from itself. It has to be caught first, since both range tests below are
    // false for it and it would reach the cast.
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<std::int32_t>(value);
}

CType1CharStringParser::CType1CharStringParser(const CPFB* font) : m_pFont(font) {}

CType1CharStringParser::~CType1CharStringParser() = default;

// The hooks do nothing by default, so a derived class overrides just those it needs. OnOtherSubr,
// OnFlex, OnSeac and the two three-stem hooks do real work here, which an override replaces.
void CType1CharStringParser::OnSbw(double, double, double, double) {}
void CType1CharStringParser::OnSetCurrentPoint(double, double) {}
void CType1CharStringParser::OnHStem(double, double) {}
void CType1CharStringParser::OnVStem(double, double) {}
// Splits the triple into single stems, so a class that overrides only OnHStem still sees all
// three.
void CType1CharStringParser::OnHStem3(double y0, double dy0, double y1, double dy1, double y2, double dy2) {
    OnHStem(y0, dy0);
    OnHStem(y1, dy1);
    OnHStem(y2, dy2);
}
void CType1CharStringParser::OnVStem3(double x0, double dx0, double x1, double dx1, double x2, double dx2) {
    OnVStem(x0, dx0);
    OnVStem(x1, dx1);
    OnVStem(x2, dx2);
}
void CType1CharStringParser::OnLineTo(double, double) {}
void CType1CharStringParser::OnMoveTo(double, double) {}
void CType1CharStringParser::OnCurveTo(double, double, double, double, double, double) {}
void CType1CharStringParser::OnClosePath() {}
void CType1CharStringParser::OnDotSection() {}
void CType1CharStringParser::OnPop() {}
void CType1CharStringParser::OnEndChar() {}

// Gathers a flex: routine 1 stores the start as point 0, each routine 2 stores the current point
// as the next of points 1 to 7, and routine 0 emits the curves. CallOtherSubr has already taken
// the arguments off the operand stack and copied them to the PostScript stack when this runs.
void CType1CharStringParser::OnOtherSubr(int number, int) {
    switch (number) {
    case 1:
        m_nFlex = 1;
        // While this is set the moveto operators only move the current point and do not call
        // OnMoveTo; otherwise the moves between flex points would break the contour.
        m_bInFlex = true;
        m_adFlexX[0] = m_dX;
        m_adFlexY[0] = m_dY;
        break;
    case 2:
        // m_nFlex is the next free place. The test ignores a point that comes before routine 1 has
        // run after a reset, and any after the seventh, which would fall outside the arrays.
        if (m_nFlex >= 1 && m_nFlex <= 7) {
            m_adFlexX[m_nFlex] = m_dX;
            m_adFlexY[m_nFlex] = m_dY;
            ++m_nFlex;
        }
        break;
    case 0: {
        // The current point goes back to the start of the flex, because the curve hooks get
        // offsets relative to it. It is set to the last point once OnFlex is done.
        m_dX = m_adFlexX[0];
        m_dY = m_adFlexY[0];
        double d[14];
        for (int i = 0; i < 7; ++i) {
            // Turns the eight absolute points into seven offsets, x at even and y at odd places:
            // points 0 and 1 at x 100 and 150 give d[0] = 50.
            d[2 * i] = m_adFlexX[i + 1] - m_adFlexX[i];
            d[2 * i + 1] = m_adFlexY[i + 1] - m_adFlexY[i];
        }
        OnFlex(d);
        m_bInFlex = false;
        m_dX = m_adFlexX[7];
        m_dY = m_adFlexY[7];
        break;
    }
    case 3:
        // Hint replacement passes a subroutine number and then runs pop and callsubr. With 3 in
        // its place the charstring calls subroutine 3 instead of the one it named.
        if (m_nPSCount > 0)
            m_aPSStack[0] = SEntry{3, 3.0};
        break;
    default:
        break;
    }
}

// Draws the flex as two ordinary curves; a derived class can override this to take it whole. Point
// 1 is only a reference point, so its offset is added to that of the first control point: start x
// 100, reference 150 and control 120 give 50 + (-30) = 20.
void CType1CharStringParser::OnFlex(const double d[14]) {
    OnCurveTo(d[0] + d[2], d[1] + d[3], d[4], d[5], d[6], d[7]);
    // The second curve starts at point 4, where the first one ends, so the current point must be
    // there before the next hook call.
    m_dX = m_adFlexX[4];
    m_dY = m_adFlexY[4];
    OnCurveTo(d[8], d[9], d[10], d[11], d[12], d[13]);
}

// Finds a glyph's index by name, -1 for no font, an empty name or an unknown one. The name index
// is built when first needed and again when the font's glyph count differs from the one indexed.
// Of glyphs with the same name the first is found, as emplace keeps an existing key.
int CType1CharStringParser::FindGlyph(const char* name) {
    if (m_pFont == nullptr || name == nullptr || *name == 0)
        return -1;
    if (m_nIndexedGlyphs != m_pFont->m_nGlyphs) {
        m_glyphIndex.clear();
        for (int i = 0; i < m_pFont->m_nGlyphs; ++i) {
            const char* g = m_pFont->m_aszGlyphNames[static_cast<std::size_t>(i)];
            if (g != nullptr)
                m_glyphIndex.emplace(std::string_view(g), i);
        }
        m_nIndexedGlyphs = m_pFont->m_nGlyphs;
    }
    const auto it = m_glyphIndex.find(std::string_view(name));
    return it == m_glyphIndex.end() ? -1 : it->second;
}

// Runs the base glyph and then the accent, both named by StandardEncoding codes, through Parse on
// the shared state. A component the font does not have is skipped and is no error; a component
// that fails passes its negative code on.
int CType1CharStringParser::OnSeac(double asb, double adx, double ady, int bchar, int achar) {
    if (bchar < 0 || bchar > 255 || achar < 0 || achar > 255) {
        BSE_TRACE("E", kComponent, "Invalid seac codes %d and %d.", bchar, achar);
        return -2;
    }
    // A component may not be a composite itself. This also ends a glyph that names itself as its
    // own component, which would otherwise recurse without end.
    if (m_nSeacNesting > 0) {
        BSE_TRACE("E", kComponent, "Seac inside a seac component.");
        return -2;
    }
    ++m_nSeacNesting;
    int result = 0;
    m_dX = 0;
    m_dY = 0;
    const int base = FindGlyph(StandardGlyphName(bchar));
    if (base >= 0) {
        const int r = Parse(m_pFont->m_apCharStrings[static_cast<std::size_t>(base)],
                            m_pFont->m_anCharStringLengths[static_cast<std::size_t>(base)]);
        if (r < 0)
            result = r;
    }
    // The accent is left out when the base failed or a hook stopped the run.
    if (result == 0 && !m_bStopped) {
        m_dX = adx;
        m_dY = ady;
        m_dSbx = asb + m_dSbx;
        const int accent = FindGlyph(StandardGlyphName(achar));
        if (accent >= 0) {
            const int r = Parse(m_pFont->m_apCharStrings[static_cast<std::size_t>(accent)],
                                m_pFont->m_anCharStringLengths[static_cast<std::size_t>(accent)]);
            if (r < 0)
                result = r;
        }
    }
    --m_nSeacNesting;
    return result;
}

bool CType1CharStringParser::Push(std::int32_t value, double real) {
    if (m_nDepth >= kStackSize) {
        BSE_TRACE("E", kComponent, "Stack overflow");
        return false;
    }
    m_aStack[m_nDepth++] = SEntry{value, real};
    return true;
}

// Empties the stack and returns the error code, so that callers can return its result directly.
int CType1CharStringParser::Underflow() {
    BSE_TRACE("E", kComponent, "Stack underflow");
    m_nDepth = 0;
    return -2;
}

// Clears the current point, both stacks and the flex. The side bearing, the width, m_bStopped and
// the nesting counters stay as they are.
void CType1CharStringParser::ResetState() {
    m_dX = m_dY = 0;
    m_nDepth = 0;
    m_nPSCount = 0;
    m_nFlex = 0;
    m_bInFlex = false;
}

// Past the end it gives 0 and does not move, so a number cut off by the end is completed with
// zeros: a last byte of 247 reads as 108.
int CType1CharStringParser::ReadByte() {
    if (m_pData == nullptr || m_nPos >= m_nLength) {
        BSE_TRACE("E", kComponent, "Parser error");
        return 0;
    }
    return m_pData[m_nPos++];
}

// Runs one charstring and returns the stack depth left, or a negative code (-2, or -3 for a bad
// subroutine number). It does not clear the stack, so a subroutine can use its caller's operands
// and leave results for it.
int CType1CharStringParser::Parse(const unsigned char* data, std::int64_t length) {
    // The caller may be in the middle of another charstring, so its reading place is saved here
    // and put back on every way out.
    const unsigned char* savedData = m_pData;
    const std::int64_t savedLength = m_nLength;
    const std::int64_t savedPos = m_nPos;
    m_pData = data;
    m_nLength = data != nullptr && length > 0 ? length : 0;
    m_nPos = 0;
    int result = 0;
    bool failed = false;
    while (m_nPos < m_nLength && !m_bStopped) {
        const int b = m_pData[m_nPos++];
        if (b < 32) {
            const int op2 = b == 12 ? ReadByte() : 0;
            const int r = DoOperator(b, op2);
            // Tested before the return value, so a stop asked for by a hook never counts as a
            // failure.
            if (m_bStopped)
                break;
            // The return operator ends this level only: failed stays false and the caller gets the
            // depth.
            if (r == -1)
                break;
            if (r < 0) {
                result = r;
                failed = true;
                break;
            }
            m_nDepth -= r;
            if (m_nDepth < 0) {
                result = Underflow();
                failed = true;
                break;
            }
            continue;
        }
        std::int32_t v;
        // One byte covers -107 to 107: 32 gives -107, 139 gives 0 and 246 gives 107.
        if (b <= 246) {
            v = b - 139;
        } else if (b <= 250) {
            // Two bytes cover 108 to 1131: 247 0 gives 108, and 250 255 gives 3 * 256 + 255 + 108
            // = 1131.
            v = (b - 247) * 256 + ReadByte() + 108;
        } else if (b <= 254) {
            // The negative counterpart, -108 to -1131: 251 0 gives -108.
            v = -(b - 251) * 256 - ReadByte() - 108;
        } else {
            // Four bytes, highest first, gathered unsigned so that the shifts cannot overflow a
            // signed value: four bytes of 255 give -1.
            std::uint32_t u = 0;
            for (int i = 0; i < 4; ++i)
                u = (u << 8) | static_cast<std::uint32_t>(ReadByte());
            v = static_cast<std::int32_t>(u);
        }
        if (!Push(v, v)) {
            result = -2;
            failed = true;
            break;
        }
    }
    m_pData = savedData;
    m_nLength = savedLength;
    m_nPos = savedPos;
    return failed ? result : m_nDepth;
}

// Runs a charstring from a clean position and stack and returns 0 or the error code. m_bStopped
// must be cleared first, as Parse reads nothing while it is set, and it is cleared again so that
// the parser can be reused.
int CType1CharStringParser::ParseWidth(const unsigned char* data, std::int64_t length) {
    m_dX = m_dY = 0;
    m_nDepth = 0;
    m_bStopped = false;
    const int r = Parse(data, length);
    const bool bStopped = m_bStopped; // the width is known
    m_bStopped = false;
    m_nSubrNesting = 0;
    m_nSeacNesting = 0;
    return r < 0 && !bStopped ? r : 0;
}

// The stack holds the arguments, their count and on top the routine number: with 10 20 2 and a
// number, d is 4, n is 2 and first is 0. The arguments move to the PostScript stack, OnOtherSubr
// runs, and the results are left there for pop.
int CType1CharStringParser::CallOtherSubr() {
    const int d = m_nDepth;
    const int number = m_aStack[d - 1].m_iValue;
    const int n = m_aStack[d - 2].m_iValue;
    // The count comes from the font, so it is checked against what lies below it before it is used
    // as an index.
    if (n < 0 || n > d - 2)
        return Underflow();
    m_nDepth -= 2;
    // The arguments, kept whole for the blends (the PostScript stack holds 48).
    const int first = m_nDepth - n;
    double args[kStackSize];
    for (int i = 0; i < n; ++i)
        args[i] = m_aStack[first + i].m_dValue;
    m_nPSCount = 0;
    for (int i = 0; i < n && m_nPSCount < kPSStackSize; ++i)
        m_aPSStack[m_nPSCount++] = m_aStack[first + i];
    m_nDepth = first;
    OnOtherSubr(number, n);
    switch (number) {
    case 0:
        // Y goes in first so that the two pops give X and then Y, the order setcurrentpoint takes
        // them in.
        m_nPSCount = 2;
        m_aPSStack[0] = SEntry{ClampToInt32(m_dY), m_dY};
        m_aPSStack[1] = SEntry{ClampToInt32(m_dX), m_dX};
        break;
    case 14: case 15: case 16: case 17: case 18: {
        // The number of blended results of routines 14 to 18. Each result needs one argument per
        // master, hence the test n != r * k.
        static const int kResults[] = {1, 2, 3, 4, 6};
        const int r = kResults[number - 14];
        const int k = m_pFont != nullptr ? m_pFont->m_nMasters : 0;
        if (k <= 0 || k > CPFB::kMaxMasters || n != r * k ||
            static_cast<int>(m_pFont->m_adWeightVector.size()) < k) {
            BSE_TRACE("E", kComponent, "Invalid blend: othersubr %d with %d arguments for %d masters.", number, n, k);
            return -2;
        }
        double results[6];
        for (int i = 0; i < r; ++i) {
            double values[CPFB::kMaxMasters];
            values[0] = args[i];
            // The r values of the first master come first, then k - 1 differences for each result.
            // With r = 2 and k = 3, result 1 starts from args[1] and adds args[4] for master 1 and
            // args[5] for master 2.
            for (int m = 1; m < k; ++m)
                values[m] = args[i] + args[r + i * (k - 1) + (m - 1)];
            results[i] = m_pFont->Blend(values);
        }
        m_nPSCount = 0;
        // Pushed last to first, so the first pop gives result 0 and the operand stack ends up in
        // the original order.
        for (int i = r - 1; i >= 0; --i)
            m_aPSStack[m_nPSCount++] = SEntry{ClampToInt32(results[i]), results[i]};
        break;
    }
    default:
        break;
    }
    return 0;
}

// Returns how many operands Parse is to remove, -1 for the return operator, or a lower number for
// an error. Cases that change m_nDepth themselves return 0, or their operands would be removed
// twice.
int CType1CharStringParser::DoOperator(int op, int op2) {
    const int need = OperandCount(op, op2);
    if (need < 0) {
        if (op == 12)
            BSE_TRACE("I", kComponent, "Unknown operator (%d, %d)", 12, op2);
        else
            BSE_TRACE("I", kComponent, "Unknown operator %d.", op);
        return -2;
    }
    const int d = m_nDepth;
    if (d < need)
        return Underflow();
    SEntry* s = m_aStack + d - need; // the operands, bottom first
    switch (op) {
    case 1:
        OnHStem(s[0].m_dValue, s[1].m_dValue);
        return 2;
    case 3:
        OnVStem(s[0].m_dValue, s[1].m_dValue);
        return 2;
    case 4:
        // The drawing hooks run before the current point moves, so they can read the start in m_dX
        // and m_dY and get offsets as arguments. The side bearing operators and setcurrentpoint
        // set the point first.
        if (!m_bInFlex)
            OnMoveTo(0, s[0].m_dValue);
        m_dY += s[0].m_dValue;
        return 1;
    case 5:
        OnLineTo(s[0].m_dValue, s[1].m_dValue);
        m_dX += s[0].m_dValue;
        m_dY += s[1].m_dValue;
        return 2;
    case 6:
        OnLineTo(s[0].m_dValue, 0);
        m_dX += s[0].m_dValue;
        return 1;
    case 7:
        OnLineTo(0, s[0].m_dValue);
        m_dY += s[0].m_dValue;
        return 1;
    case 8:
        OnCurveTo(s[0].m_dValue, s[1].m_dValue, s[2].m_dValue, s[3].m_dValue, s[4].m_dValue, s[5].m_dValue);
        m_dX += s[0].m_dValue + s[2].m_dValue + s[4].m_dValue;
        m_dY += s[1].m_dValue + s[3].m_dValue + s[5].m_dValue;
        return 6;
    case 9:
        OnClosePath();
        return 0;
    case 10: {
        const int i = s[0].m_iValue;
        // The subroutine number is removed before the call, so the subroutine finds the operands
        // meant for it on top.
        --m_nDepth;
        if (m_pFont == nullptr || i < 0 || i >= m_pFont->m_nSubrs) {
            BSE_TRACE("E", kComponent, "Invalid subr no. %d", i);
            return -3;
        }
        // The limit ends subroutines that call themselves or each other, which would otherwise
        // exhaust the program's own stack.
        if (m_nSubrNesting >= kMaxSubrNesting) {
            BSE_TRACE("E", kComponent, "Subroutines nested deeper than %d.", kMaxSubrNesting);
            return -2;
        }
        ++m_nSubrNesting;
        const int r = Parse(m_pFont->m_apSubrs[static_cast<std::size_t>(i)],
                            m_pFont->m_anSubrLengths[static_cast<std::size_t>(i)]);
        --m_nSubrNesting;
        return r < 0 ? r : 0;
    }
    case 11:
        return -1;
    case 12:
        switch (op2) {
        case 0:
            OnDotSection();
            return 0;
        case 1:
            OnVStem3(s[0].m_dValue, s[1].m_dValue, s[2].m_dValue, s[3].m_dValue, s[4].m_dValue, s[5].m_dValue);
            return 6;
        case 2:
            OnHStem3(s[0].m_dValue, s[1].m_dValue, s[2].m_dValue, s[3].m_dValue, s[4].m_dValue, s[5].m_dValue);
            return 6;
        case 6: {
            const double asb = s[0].m_dValue, adx = s[1].m_dValue, ady = s[2].m_dValue;
            const int bchar = s[3].m_iValue, achar = s[4].m_iValue;
            // The operands are already copied, and the components start with an empty stack.
            m_nDepth = 0;
            const int r = OnSeac(asb, adx, ady, bchar, achar);
            return r < 0 ? r : 0;
        }
        case 7:
            m_dSbx = s[0].m_dValue;
            m_dSby = s[1].m_dValue;
            m_dWx = s[2].m_dValue;
            m_dWy = s[3].m_dValue;
            m_dX = m_dSbx;
            m_dY = m_dSby;
            m_nDepth -= 4;
            OnSbw(m_dSbx, m_dSby, m_dWx, m_dWy);
            return 0;
        case 12: {
            const double a = s[0].m_dValue, b = s[1].m_dValue;
            // The quotient replaces the lower operand and one operand is removed: 7 2 leaves 3.5,
            // with 3 as its integer value. Division by zero leaves 0.
            if (b != 0) {
                const double q = a / b;
                s[0] = SEntry{ClampToInt32(q), q};
            } else {
                s[0] = SEntry{0, 0};
            }
            return 1;
        }
        case 16:
            return CallOtherSubr();
        case 17:
            // With an empty PostScript stack or a full operand stack nothing is moved, but OnPop
            // is still called.
            if (m_nPSCount > 0 && m_nDepth < kStackSize)
                m_aStack[m_nDepth++] = m_aPSStack[--m_nPSCount];
            OnPop();
            return 0;
        case 33:
            m_dX = s[0].m_dValue;
            m_dY = s[1].m_dValue;
            OnSetCurrentPoint(m_dX, m_dY);
            return 2;
        }
        break;
    case 13:
        m_dSbx = s[0].m_dValue;
        m_dSby = 0;
        m_dWx = s[1].m_dValue;
        m_dWy = 0;
        m_dX = m_dSbx;
        m_dY = 0;
        m_nDepth -= 2;
        OnSbw(m_dSbx, 0, m_dWx, 0);
        return 0;
    case 14:
        OnEndChar();
        return 0;
    case 15: {
        // The operands are an absolute position and the hook takes offsets: from (100, 50),
        // operands 130 40 give 30 and -10.
        const double dx = s[0].m_dValue - m_dX, dy = s[1].m_dValue - m_dY;
        BSE_TRACE("I", kComponent, "Deprecated absolute moveto operator.");
        if (!m_bInFlex)
            OnMoveTo(dx, dy);
        m_dX += dx;
        m_dY += dy;
        return 2;
    }
    case 21:
        if (!m_bInFlex)
            OnMoveTo(s[0].m_dValue, s[1].m_dValue);
        m_dX += s[0].m_dValue;
        m_dY += s[1].m_dValue;
        return 2;
    case 22:
        if (!m_bInFlex)
            OnMoveTo(s[0].m_dValue, 0);
        m_dX += s[0].m_dValue;
        return 1;
    case 30:
        // The curve starts vertically and ends horizontally, so the first x and the last y offset
        // are 0 and have no operand. Operator 31 is the reverse.
        OnCurveTo(0, s[0].m_dValue, s[1].m_dValue, s[2].m_dValue, s[3].m_dValue, 0);
        m_dX += s[1].m_dValue + s[3].m_dValue;
        m_dY += s[0].m_dValue + s[2].m_dValue;
        return 4;
    case 31:
        OnCurveTo(s[0].m_dValue, 0, s[1].m_dValue, s[2].m_dValue, 0, s[3].m_dValue);
        m_dX += s[0].m_dValue + s[1].m_dValue;
        m_dY += s[2].m_dValue + s[3].m_dValue;
        return 4;
    }
    // An operator entered in OperandCount but not in this switch ends here as an error, so the two
    // must be changed together.
    return -2;
}

// DoOperator has stored the width before it calls this, so the run can end here and the outline is
// not interpreted.
void CType1CharWidthParser::OnSbw(double, double, double, double) {
    m_bStopped = true;
}

} // namespace PFB
