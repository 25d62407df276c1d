/*
 * Builds Type 1 charstrings byte by byte in a growing buffer, either from absolute drawing calls
 * or by replaying a parsed glyph. The generator turns absolute points into deltas against its own
 * current point and picks the shortest operator that fits. The copier sits behind the parser's
 * callbacks, whose coordinates are already relative, and so writes numbers and operators directly
 * without using that point. The width setter skips interpretation: it scans the opening numbers of
 * a stored charstring and splices in a new width, leaving the other bytes as they were.
 */
#include "fonts/type1/generator.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fonts/type1/pfb.h"

namespace PFB {

CType1CharStringGenerator::~CType1CharStringGenerator() {
    BSE::Free(m_pBuffer);
}

// Only grows. The bytes already written survive the reallocation; the added ones are uninitialised
// until AddByte fills them.
void CType1CharStringGenerator::Reserve(std::int32_t size) {
    if (m_nCapacity < size) {
        m_pBuffer = static_cast<unsigned char*>(BSE::ReallocateOrThrow(m_pBuffer, static_cast<std::size_t>(size)));
        m_nCapacity = size;
    }
}

void CType1CharStringGenerator::AddByte(unsigned char b) {
    if (m_nLength >= m_nCapacity)
        Reserve(m_nCapacity + 256);
    m_pBuffer[m_nLength++] = b;
}

// Hands the buffer to the caller, who then owns it. The length is zeroed too, so read GetLength
// first. The current point is kept.
unsigned char* CType1CharStringGenerator::Detach() {
    unsigned char* p = m_pBuffer;
    m_pBuffer = nullptr;
    m_nLength = 0;
    m_nCapacity = 0;
    return p;
}

// Picks the shortest of the four encodings. 0 is the single byte 139; 500 gives 392 after
// subtracting 108, so the bytes are 248 136; -500 gives 252 136. Values beyond ±1131 take 255 and
// four bytes, high byte first.
void CType1CharStringGenerator::AddInteger(std::int32_t v) {
    if (v >= -107 && v <= 107) {
        AddByte(static_cast<unsigned char>(v + 139));
    } else if (v >= 108 && v <= 1131) {
        AddByte(static_cast<unsigned char>(((v - 108) >> 8) + 247));
        AddByte(static_cast<unsigned char>((v - 108) & 0xFF));
    } else if (v >= -1131 && v <= -108) {
        AddByte(static_cast<unsigned char>(((-v - 108) >> 8) + 251));
        AddByte(static_cast<unsigned char>((-v - 108) & 0xFF));
    } else {
        // The unsigned copy holds the two's complement bits, so the shifts are well defined for
        // negative values.
        const auto u = static_cast<std::uint32_t>(v);
        AddByte(255);
        AddByte(static_cast<unsigned char>(u >> 24));
        AddByte(static_cast<unsigned char>(u >> 16));
        AddByte(static_cast<unsigned char>(u >> 8));
        AddByte(static_cast<unsigned char>(u));
    }
}

// Charstring numbers are integers, so a fraction is written as numerator, denominator and the div
// operator (12 12). For 10.25 the denominator is 32000 / 10.25 cut to 3121 and the numerator
// 31990, which divides back to about 10.2499. NaN and infinities are written as 0.
void CType1CharStringGenerator::AddNumber(double x) {
    if (!std::isfinite(x))
        x = 0;
    const double r = std::floor(x + 0.5);
    // Values within 1/256 of an integer skip the division. This also catches 0 and tiny values, so
    // the division by |x| below cannot be by zero.
    if (std::fabs(x - r) < 1.0 / 256) {
        AddInteger(ClampToInt32(r));
        return;
    }
    const double m0 = 32000 / std::fabs(x);
    // The cap is tested before the cast. It applies to |x| up to 1: 0.5 becomes 16000 32000 div.
    const std::int32_t m = m0 >= 32000 ? 32000 : static_cast<std::int32_t>(m0);
    // Above 16000 in magnitude the denominator would be 1 or less and keep no fraction, so the
    // rounded integer is written.
    if (m <= 1) {
        AddInteger(ClampToInt32(r));
        return;
    }
    AddInteger(ClampToInt32(m * x));
    AddInteger(m);
    AddByte(12);
    AddByte(12);
}

void CType1CharStringGenerator::SetWidth(double sbx, double sby, double wx, double wy) {
    // Without vertical components the two-operand hsbw (13) is enough; otherwise sbw (12 7)
    // carries all four.
    if (sby == 0 && wy == 0) {
        AddNumber(sbx);
        AddNumber(wx);
        AddByte(13);
    } else {
        AddNumber(sbx);
        AddNumber(sby);
        AddNumber(wx);
        AddNumber(wy);
        AddByte(12);
        AddByte(7);
    }
}

// Takes an absolute point and writes the delta from the previous one, which must be computed
// before m_dX and m_dY are replaced. From (100, 0) to (100, 50) this gives 50 vmoveto. A move of
// zero length is still written, as 0 vmoveto.
void CType1CharStringGenerator::MoveTo(double x, double y) {
    const double dx = x - m_dX, dy = y - m_dY;
    m_dX = x;
    m_dY = y;
    if (dx == 0) {
        AddNumber(dy);
        AddByte(4);
    } else if (dy != 0) {
        AddNumber(dx);
        AddNumber(dy);
        AddByte(21);
    } else {
        AddNumber(dx);
        AddByte(22);
    }
}

void CType1CharStringGenerator::LineTo(double x, double y) {
    const double dx = x - m_dX, dy = y - m_dY;
    m_dX = x;
    m_dY = y;
    if (dx == 0) {
        AddNumber(dy);
        AddByte(7);
    } else if (dy != 0) {
        AddNumber(dx);
        AddNumber(dy);
        AddByte(5);
    } else {
        AddNumber(dx);
        AddByte(6);
    }
}

// Each control point is written relative to the one before it, not to the start of the curve. From
// (0, 0) through (0, 10) and (5, 20) to (15, 20) the deltas are (0, 10), (5, 10), (10, 0), so the
// short form 10 5 10 10 vhcurveto applies.
void CType1CharStringGenerator::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    const double d1x = x1 - m_dX, d1y = y1 - m_dY;
    const double d2x = x2 - x1, d2y = y2 - y1;
    const double d3x = x3 - x2, d3y = y3 - y2;
    m_dX = x3;
    m_dY = y3;
    if (d1x == 0 && d3y == 0) {
        AddNumber(d1y);
        AddNumber(d2x);
        AddNumber(d2y);
        AddNumber(d3x);
        AddByte(30);
    } else if (d1y == 0 && d3x == 0) {
        AddNumber(d1x);
        AddNumber(d2x);
        AddNumber(d2y);
        AddNumber(d3y);
        AddByte(31);
    } else {
        AddNumber(d1x);
        AddNumber(d1y);
        AddNumber(d2x);
        AddNumber(d2y);
        AddNumber(d3x);
        AddNumber(d3y);
        AddByte(8);
    }
}

// The character codes come first in the parameters but last in the charstring, where the operand
// order is asb adx ady bchar achar.
void CType1CharStringGenerator::Seac(int bchar, int achar, double asb, double adx, double ady) {
    AddNumber(asb);
    AddNumber(adx);
    AddNumber(ady);
    AddInteger(bchar);
    AddInteger(achar);
    AddByte(12);
    AddByte(6);
}

// ---------------------------------------------------------------------------

void CType1CharStringCopier::OnSbw(double sbx, double sby, double wx, double wy) {
    m_pGenerator->SetWidth(sbx, sby, wx, wy);
}

void CType1CharStringCopier::OnSetCurrentPoint(double x, double y) {
    // OnOtherSubr sets this flag for othersubr 0, and it serves one setcurrentpoint. Writing x and
    // y here as well would leave two extra operands on the stack.
    if (m_bFlexEnded) {
        // After a flex end the two pops already put the point on the stack.
        m_bFlexEnded = false;
        m_pGenerator->AddByte(12);
        m_pGenerator->AddByte(33);
        return;
    }
    m_pGenerator->AddNumber(x);
    m_pGenerator->AddNumber(y);
    m_pGenerator->AddByte(12);
    m_pGenerator->AddByte(33);
}

void CType1CharStringCopier::OnHStem(double y, double dy) {
    m_pGenerator->AddNumber(y);
    m_pGenerator->AddNumber(dy);
    m_pGenerator->AddByte(1);
}

void CType1CharStringCopier::OnVStem(double x, double dx) {
    m_pGenerator->AddNumber(x);
    m_pGenerator->AddNumber(dx);
    m_pGenerator->AddByte(3);
}

void CType1CharStringCopier::OnHStem3(double y0, double dy0, double y1, double dy1, double y2, double dy2) {
    for (double v : {y0, dy0, y1, dy1, y2, dy2})
        m_pGenerator->AddNumber(v);
    m_pGenerator->AddByte(12);
    m_pGenerator->AddByte(2);
}

void CType1CharStringCopier::OnVStem3(double x0, double dx0, double x1, double dx1, double x2, double dx2) {
    for (double v : {x0, dx0, x1, dx1, x2, dx2})
        m_pGenerator->AddNumber(v);
    m_pGenerator->AddByte(12);
    m_pGenerator->AddByte(1);
}

// The three operator codes are for a vertical, a general and a horizontal delta, which lets lines
// and moves share the choice. A zero delta takes the vertical form.
void CType1CharStringCopier::WriteLine(double dx, double dy, int vertical, int both, int horizontal) {
    if (dx == 0) {
        m_pGenerator->AddNumber(dy);
        m_pGenerator->AddByte(static_cast<unsigned char>(vertical));
    } else if (dy != 0) {
        m_pGenerator->AddNumber(dx);
        m_pGenerator->AddNumber(dy);
        m_pGenerator->AddByte(static_cast<unsigned char>(both));
    } else {
        m_pGenerator->AddNumber(dx);
        m_pGenerator->AddByte(static_cast<unsigned char>(horizontal));
    }
}

void CType1CharStringCopier::OnLineTo(double dx, double dy) {
    WriteLine(dx, dy, 7, 5, 6);
}

void CType1CharStringCopier::OnMoveTo(double dx, double dy) {
    WriteLine(dx, dy, 4, 21, 22);
}

// Makes the same choice of short forms as the generator's CurveTo, but the deltas arrive ready
// made.
void CType1CharStringCopier::OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
    CType1CharStringGenerator& g = *m_pGenerator;
    if (dx1 == 0 && dy3 == 0) {
        for (double v : {dy1, dx2, dy2, dx3})
            g.AddNumber(v);
        g.AddByte(30);
    } else if (dy1 == 0 && dx3 == 0) {
        for (double v : {dx1, dx2, dy2, dy3})
            g.AddNumber(v);
        g.AddByte(31);
    } else {
        for (double v : {dx1, dy1, dx2, dy2, dx3, dy3})
            g.AddNumber(v);
        g.AddByte(8);
    }
}

void CType1CharStringCopier::OnClosePath() {
    m_pGenerator->AddByte(9);
}

void CType1CharStringCopier::OnDotSection() {
    m_pGenerator->AddByte(12);
    m_pGenerator->AddByte(0);
}

void CType1CharStringCopier::OnOtherSubr(int number, int count) {
    // Assigned on each call, so another othersubr after the flex end clears the flag again.
    m_bFlexEnded = number == 0;
    // The arguments are written from the bottom of the PostScript stack up, restoring their
    // original order ahead of the count and number. One argument 3 for othersubr 3 becomes 3 1 3
    // callothersubr.
    for (int i = 0; i < m_nPSCount; ++i)
        m_pGenerator->AddInteger(m_aPSStack[i].m_iValue);
    m_pGenerator->AddInteger(count);
    m_pGenerator->AddInteger(number);
    m_pGenerator->AddByte(12);
    m_pGenerator->AddByte(16);
}

void CType1CharStringCopier::OnPop() {
    m_pGenerator->AddByte(12);
    m_pGenerator->AddByte(17);
}

void CType1CharStringCopier::OnEndChar() {
    m_pGenerator->AddByte(14);
}

// The composite is copied as a seac operator and its components are not expanded, so the target
// font needs both characters. Returning 0 reports success to the parser.
int CType1CharStringCopier::OnSeac(double asb, double adx, double ady, int bchar, int achar) {
    m_pGenerator->Seac(bchar, achar, asb, adx, ady);
    return 0;
}

// Replaces just the width operand, rounded to an integer. A false result leaves the font
// unchanged; besides bad arguments it covers charstrings that do not open with plain numbers
// followed directly by hsbw or sbw, such as a width computed with div.
bool SetCharStringWidth(CPFB& font, int i, double wx) {
    if (i < 0 || i >= font.m_nGlyphs || font.IsMultipleMaster() || !std::isfinite(wx) || std::fabs(wx) > 1e9)
        return false;
    const unsigned char* data = font.m_apCharStrings[static_cast<std::size_t>(i)];
    const std::int64_t length = font.m_anCharStringLengths[static_cast<std::size_t>(i)];
    // The numbers before the first operator: where each starts.
    std::int64_t starts[5];
    int n = 0;
    std::int64_t pos = 0;
    // Bytes from 32 up begin a number, lower ones are operators.
    while (data != nullptr && pos < length && data[pos] >= 32) {
        if (n == 5)
            return false;
        starts[n++] = pos;
        const int b = data[pos];
        // The first byte gives the size of the number: up to 246 one byte, 247 to 254 two, 255
        // five. A truncated last number takes pos past the length, which the check after the loop
        // refuses.
        pos += b <= 246 ? 1 : b <= 254 ? 2 : 5;
    }
    if (data == nullptr || pos >= length)
        return false;
    // hsbw takes sbx wx, sbw sbx sby wx wy.
    int at;
    // at is the index of wx among the numbers found.
    if (data[pos] == 13 && n == 2)
        at = 1;
    else if (data[pos] == 12 && pos + 1 < length && data[pos + 1] == 7 && n == 4)
        at = 2;
    else
        return false;
    CType1CharStringGenerator generator;
    // An encoded integer takes at most 5 bytes, so 8 spare bytes cover the new width.
    generator.Reserve(static_cast<std::int32_t>(std::min<std::int64_t>(length + 8, INT32_MAX)));
    for (std::int64_t k = 0; k < starts[at]; ++k)
        generator.AddByte(data[k]);
    generator.AddInteger(ClampToInt32(std::floor(wx + 0.5)));
    // Copying resumes at wy for sbw and at the operator for hsbw. With 50 600 hsbw stored as 189
    // 248 236 13, a width of 90 gives 189 229 13.
    for (std::int64_t k = at + 1 < n ? starts[at + 1] : pos; k < length; ++k)
        generator.AddByte(data[k]);
    // Read before Detach, which sets the length to 0.
    const std::int32_t newLength = generator.GetLength();
    font.SetCharString(i, generator.Detach(), newLength);
    return true;
}

} // namespace PFB
