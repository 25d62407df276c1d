// Decoding and encoding one glyph of the glyf table.
#include "fonts/truetype/glyf.h"

#include "base/trace.h"
#include "fonts/truetype/ttf.h"

namespace TTF {

// Decodes the glyph at the current table position into end points, flags, coordinates and
// instructions, or into a component list, and encodes that state again at the position. Parse
// reads the header and hands over to the simple or composite reader by the contour count;
// Serialize picks its writer by that count and by which arrays hold data. Coordinates are absolute
// in memory but deltas in the table. Reading and writing share m_nPosition, which neither Parse
// nor Serialize rewinds, so the caller places it first.
void CGlyf::FreeGlyph() {
    m_nNumberOfContours = m_nXMin = m_nYMin = m_nXMax = m_nYMax = 0;
    m_aEndPoints.clear();
    m_aInstructions.clear();
    m_aFlags.clear();
    m_aX.clear();
    m_aY.clear();
    m_aComponents.clear();
}

// Clearing this glyph before the swaps means the other object receives empty arrays, and no
// elements are copied. Only the decoded glyph moves; table bytes and positions stay with their
// objects. The other must be a different object, since the first step would empty it.
void CGlyf::MoveGlyph(CGlyf& other) {
    FreeGlyph();
    m_nNumberOfContours = other.m_nNumberOfContours;
    m_nXMin = other.m_nXMin;
    m_nYMin = other.m_nYMin;
    m_nXMax = other.m_nXMax;
    m_nYMax = other.m_nYMax;
    m_aEndPoints.swap(other.m_aEndPoints);
    m_aInstructions.swap(other.m_aInstructions);
    m_aFlags.swap(other.m_aFlags);
    m_aX.swap(other.m_aX);
    m_aY.swap(other.m_aY);
    m_aComponents.swap(other.m_aComponents);
    other.FreeGlyph();
}

bool CGlyf::Parse(CTTF&) {
    FreeGlyph();
    // A glyph of no bytes is a good, empty one. This test also keeps the unsigned subtraction
    // below from wrapping.
    if (m_nPosition >= m_nSize)
        return true;
    // The header is five 16-bit values, so 10 bytes must be left.
    if (m_nSize - m_nPosition < 10)
        return false;
    m_nNumberOfContours = GetShort();
    m_nXMin = GetShort();
    m_nYMin = GetShort();
    m_nXMax = GetShort();
    m_nYMax = GetShort();
    // maxp's maxContours does not bound the glyph: viewers draw a glyph of more contours than a
    // damaged maxp says, and the glyph check raises the maximum to the glyphs' (fontcheck.cpp).
    if (m_nNumberOfContours == -1)
        return ParseComposite();
    // Only -1 means a composite. The count goes back to 0 so that a later Serialize writes nothing
    // for this glyph.
    if (m_nNumberOfContours < 0) {
        BSE_TRACE("E", kTraceComponent, "Invalid numberOfContours.");
        m_nNumberOfContours = 0;
        return false;
    }
    // ParseSimple takes the last end point, so it must not run without contours.
    if (m_nNumberOfContours == 0)
        return true;
    return ParseSimple();
}

// Reads component records until one lacks MORE_COMPONENTS, then one instruction block for the
// whole glyph. It returns true even when the data ran out, and the record that was cut stays in
// the list.
bool CGlyf::ParseComposite() {
    bool instructions = false;
    for (;;) {
        SComponent c;
        c.m_nFlags = GetUShort();
        c.m_nGlyphIndex = GetUShort();
        // Two independent bits give four layouts: one says how wide the arguments are, the other
        // what they mean.
        const bool words = (c.m_nFlags & ARG_1_AND_2_ARE_WORDS) != 0;
        if (c.m_nFlags & ARGS_ARE_XY_VALUES) {
            if (words) {
                c.m_nDX = GetShort();
                c.m_nDY = GetShort();
            } else {
                // Byte offsets are signed, so 0xFE moves the component by -2; as a point number
                // below, the same byte means 254.
                c.m_nDX = static_cast<std::int8_t>(GetByte());
                c.m_nDY = static_cast<std::int8_t>(GetByte());
            }
        } else if (words) {
            c.m_nParentPoint = GetUShort();
            c.m_nChildPoint = GetUShort();
        } else {
            c.m_nParentPoint = GetByte();
            c.m_nChildPoint = GetByte();
        }
        // At most one transform form is read, the first whose bit is set. Without one, the
        // defaults of SComponent leave the identity, 0x4000 being 1.0.
        if (c.m_nFlags & WE_HAVE_A_SCALE) {
            c.m_nXX = c.m_nYY = GetShort();
        } else if (c.m_nFlags & WE_HAVE_AN_X_AND_Y_SCALE) {
            c.m_nXX = GetShort();
            c.m_nYY = GetShort();
        } else if (c.m_nFlags & WE_HAVE_A_TWO_BY_TWO) {
            c.m_nXX = GetShort();
            c.m_nXY = GetShort();
            c.m_nYX = GetShort();
            c.m_nYY = GetShort();
        }
        // The bit counts on whichever component carries it, but the instructions come once, after
        // the last record.
        if (c.m_nFlags & WE_HAVE_INSTRUCTIONS)
            instructions = true;
        m_aComponents.push_back(c);
        // A composite running past the table ends there (the caller sees the overrun).
        if (!(c.m_nFlags & MORE_COMPONENTS) || HasOverrun())
            break;
    }
    // When the length exceeds what is left, the glyph stays good without instructions and the
    // position rests just behind the length.
    if (instructions && !HasOverrun()) {
        const std::uint16_t length = GetUShort();
        if (length <= GetRemaining()) {
            m_aInstructions.assign(m_pData + m_nPosition, m_pData + m_nPosition + length);
            m_nPosition += length;
        } else {
            BSE_TRACE("I", kTraceComponent, "Instruction length exceeds table length.");
        }
    }
    return true;
}

// The parts follow each other without offsets: end points, instructions, flags, all x, then all y.
// Each must be read to its end to find the next. False comes from falling end points or an
// overlong repeat run.
bool CGlyf::ParseSimple() {
    m_aEndPoints.resize(static_cast<std::size_t>(m_nNumberOfContours));
    for (std::size_t i = 0; i < m_aEndPoints.size(); ++i) {
        m_aEndPoints[i] = GetUShort();
        // End points may repeat but not fall, which makes the last one the highest point index.
        if (i > 0 && m_aEndPoints[i] < m_aEndPoints[i - 1]) {
            BSE_TRACE("E", kTraceComponent, "Invalid end points.");
            FreeGlyph();
            return false;
        }
    }
    const std::uint16_t length = GetUShort();
    if (length <= GetRemaining()) {
        m_aInstructions.assign(m_pData + m_nPosition, m_pData + m_nPosition + length);
        m_nPosition += length;
    } else {
        BSE_TRACE("I", kTraceComponent, "Instruction length exceeds table length.");
    }
    // The last end point is an index, so 7 means 8 points. Widening before adding 1 keeps 0xFFFF
    // from wrapping to 0.
    const std::size_t points = static_cast<std::size_t>(m_aEndPoints.back()) + 1;
    // Each point needs at least a flag byte (or a share of a repeat run): a glyph
    // claiming more points than the table could describe reads zeros, bounded by 64K.
    m_aFlags.resize(points);
    for (std::size_t i = 0; i < points;) {
        const std::uint8_t flag = GetByte();
        m_aFlags[i++] = flag;
        if (flag & REPEAT) {
            // The count says how many further points share the flag: a count of 3 covers four
            // points. The first is already stored, so points - i is the room left.
            const unsigned count = GetByte();
            if (count > points - i) {
                BSE_TRACE("E", kTraceComponent, "Invalid repeat count");
                FreeGlyph();
                return false;
            }
            for (unsigned k = 0; k < count; ++k)
                m_aFlags[i++] = flag;
        }
        if (HasOverrun())
            break;
    }
    // Flags cut by the end of the table: the glyph is broken (the caller sees the overrun),
    // and its coordinates are not worth reading.
    if (HasOverrun())
        return true;
    m_aX.resize(points);
    m_aY.resize(points);
    // Each point stores a step from the one before. With the short bit, one byte holds the size
    // and the other bit the sign: from 100, byte 20 without the positive bit gives 80. Without the
    // short bit, that other bit means no change and no bytes.
    int value = 0;
    for (std::size_t i = 0; i < points; ++i) {
        const std::uint8_t f = m_aFlags[i];
        if (f & X_SHORT_VECTOR)
            value += (f & X_IS_SAME_OR_POSITIVE) ? GetByte() : -static_cast<int>(GetByte());
        else if (!(f & X_IS_SAME_OR_POSITIVE))
            value += GetShort();
        m_aX[i] = static_cast<std::int16_t>(value);
    }
    // The y values start from 0 again and rely on the x loop having used up exactly its bytes.
    value = 0;
    for (std::size_t i = 0; i < points; ++i) {
        const std::uint8_t f = m_aFlags[i];
        if (f & Y_SHORT_VECTOR)
            value += (f & Y_IS_SAME_OR_POSITIVE) ? GetByte() : -static_cast<int>(GetByte());
        else if (!(f & Y_IS_SAME_OR_POSITIVE))
            value += GetShort();
        m_aY[i] = static_cast<std::int16_t>(value);
    }
    return true;
}

// Only grows the table. Callers add up in 64 bits, so the limit sees the true sum and the cast to
// 32 bits loses nothing.
void CGlyf::EnsureSize(std::uint64_t size) {
    if (size > 0xFFFFFFF0u)
        BSE::ThrowOutOfMemory();
    if (size > m_nSize)
        SetSize(static_cast<std::uint32_t>(size));
}

bool CGlyf::Serialize(CTTF&) {
    // The writers grow the table to an upper bound, so the old size is needed to cut the tail. A
    // glyph appended at 100 and ending at 142 is padded to 144, and the size becomes 144 whatever
    // was reserved.
    const std::uint32_t oldSize = m_nSize;
    // The count alone does not decide: a simple glyph whose flags were cut has contours but no
    // coordinates, and nothing is written for it.
    if (m_nNumberOfContours < 0 && !m_aComponents.empty())
        SerializeComposite();
    else if (m_nNumberOfContours > 0 && !m_aX.empty())
        SerializeSimple();
    else
        return true;
    // Pad to a multiple of 4.
    std::uint64_t end = (static_cast<std::uint64_t>(m_nPosition) + 3) & ~3ull;
    EnsureSize(end);
    while (m_nPosition < end)
        PutByte(0);
    // The table ends at the glyph when it grew; otherwise its size stays.
    if (end > oldSize)
        m_nSize = static_cast<std::uint32_t>(end);
    else if (m_nSize > oldSize)
        m_nSize = oldSize;
    return true;
}

void CGlyf::SerializeComposite() {
    // A component takes at most 16 bytes: flags, index, two word arguments and four matrix values.
    // The 15 covers the header (10), the instruction length (2) and padding (up to 3).
    EnsureSize(static_cast<std::uint64_t>(m_nPosition) + 16 * m_aComponents.size() + m_aInstructions.size() + 15);
    PutUShort(static_cast<std::uint16_t>(m_nNumberOfContours));
    PutUShort(static_cast<std::uint16_t>(m_nXMin));
    PutUShort(static_cast<std::uint16_t>(m_nYMin));
    PutUShort(static_cast<std::uint16_t>(m_nXMax));
    PutUShort(static_cast<std::uint16_t>(m_nYMax));
    const bool instructions = !m_aInstructions.empty();
    for (std::size_t i = 0; i < m_aComponents.size(); ++i) {
        const SComponent& c = m_aComponents[i];
        // Records are written in one uniform form, with word arguments and a full matrix or none,
        // so the flags describing the layout are built anew instead of copied.
        std::uint16_t flags = static_cast<std::uint16_t>(c.m_nFlags & (USE_MY_METRICS | OVERLAP_COMPOUND));
        flags |= ARG_1_AND_2_ARE_WORDS;
        // A component anchored by point numbers stays anchored.
        if (!c.IsAnchored())
            flags |= ARGS_ARE_XY_VALUES;
        // These bits follow from the place in the list, so they stay right after components are
        // added or removed.
        if (i + 1 < m_aComponents.size())
            flags |= MORE_COMPONENTS;
        else if (instructions)
            flags |= WE_HAVE_INSTRUCTIONS;
        // An identity transform is left out, since the reader's defaults restore it.
        const bool transform = c.m_nXX != 0x4000 || c.m_nYY != 0x4000 || c.m_nXY != 0 || c.m_nYX != 0;
        if (transform)
            flags |= WE_HAVE_A_TWO_BY_TWO;
        PutUShort(flags);
        PutUShort(c.m_nGlyphIndex);
        if (c.IsAnchored()) {
            PutUShort(c.m_nParentPoint);
            PutUShort(c.m_nChildPoint);
        } else {
            PutUShort(static_cast<std::uint16_t>(c.m_nDX));
            PutUShort(static_cast<std::uint16_t>(c.m_nDY));
        }
        if (transform) {
            PutUShort(static_cast<std::uint16_t>(c.m_nXX));
            PutUShort(static_cast<std::uint16_t>(c.m_nXY));
            PutUShort(static_cast<std::uint16_t>(c.m_nYX));
            PutUShort(static_cast<std::uint16_t>(c.m_nYY));
        }
    }
    if (instructions) {
        PutUShort(static_cast<std::uint16_t>(m_aInstructions.size()));
        for (std::uint8_t b : m_aInstructions)
            PutByte(b);
    }
}

// Flags are worked out before anything is written, because they precede the coordinates and decide
// their widths. There must be at least one point, which Serialize checks; the size bound below
// subtracts 1 from the count.
void CGlyf::SerializeSimple() {
    const std::size_t points = m_aX.size();
    CArray<std::uint8_t> flags(points);
    for (std::size_t i = 0; i < points; ++i) {
        // The mask keeps the on-curve bit and the two top bits. The repeat and width bits
        // described the old encoding and are set again below. Points without a stored flag count
        // as on the curve.
        std::uint8_t f = static_cast<std::uint8_t>((i < m_aFlags.size() ? m_aFlags[i] : static_cast<std::uint8_t>(ON_CURVE)) & 0xC1);
        const int dx = m_aX[i] - (i > 0 ? m_aX[i - 1] : 0);
        const int dy = (i < m_aY.size() ? m_aY[i] : 0) - (i > 0 && i - 1 < m_aY.size() ? m_aY[i - 1] : 0);
        // A step of 0 takes no bytes, 200 one byte with the positive bit, -200 one byte without
        // it, and 300 two bytes with neither bit.
        if (dx == 0)
            f |= X_IS_SAME_OR_POSITIVE;
        else if (dx >= -255 && dx <= 255)
            f |= static_cast<std::uint8_t>(X_SHORT_VECTOR | (dx > 0 ? X_IS_SAME_OR_POSITIVE : 0));
        if (dy == 0)
            f |= Y_IS_SAME_OR_POSITIVE;
        else if (dy >= -255 && dy <= 255)
            f |= static_cast<std::uint8_t>(Y_SHORT_VECTOR | (dy > 0 ? Y_IS_SAME_OR_POSITIVE : 0));
        flags[i] = f;
    }
    m_aFlags = flags;
    // A point needs at most 5 bytes: a flag and two words. The constant adds the first point's 5
    // to 15 for header, instruction length and padding.
    EnsureSize(static_cast<std::uint64_t>(m_nPosition) + m_aInstructions.size() + 2 * m_aEndPoints.size() +
               5 * (points - 1) + 20);
    PutUShort(static_cast<std::uint16_t>(m_nNumberOfContours));
    PutUShort(static_cast<std::uint16_t>(m_nXMin));
    PutUShort(static_cast<std::uint16_t>(m_nYMin));
    PutUShort(static_cast<std::uint16_t>(m_nXMax));
    PutUShort(static_cast<std::uint16_t>(m_nYMax));
    for (std::uint16_t e : m_aEndPoints)
        PutUShort(e);
    PutUShort(static_cast<std::uint16_t>(m_aInstructions.size()));
    for (std::uint8_t b : m_aInstructions)
        PutByte(b);
    for (std::size_t i = 0; i < points;) {
        // The run includes its first flag and stops at 256, as the count byte holds run - 1. Two
        // equal flags are written plainly, since a repeat pair would also take two bytes.
        std::size_t run = 1;
        while (i + run < points && flags[i + run] == flags[i] && run < 256)
            ++run;
        if (run >= 3) {
            PutByte(static_cast<std::uint8_t>(flags[i] | REPEAT));
            PutByte(static_cast<std::uint8_t>(run - 1));
        } else {
            for (std::size_t k = 0; k < run; ++k)
                PutByte(flags[i]);
        }
        i += run;
    }
    // All x steps come before all y steps. They are computed as for the flags above, so the widths
    // match what the flags announce.
    for (int axis = 0; axis < 2; ++axis) {
        const CArray<std::int16_t>& v = axis == 0 ? m_aX : m_aY;
        const std::uint8_t shortBit = axis == 0 ? X_SHORT_VECTOR : Y_SHORT_VECTOR;
        const std::uint8_t sameBit = axis == 0 ? X_IS_SAME_OR_POSITIVE : Y_IS_SAME_OR_POSITIVE;
        for (std::size_t i = 0; i < points; ++i) {
            const int cur = i < v.size() ? v[i] : 0;
            const int prev = i > 0 && i - 1 < v.size() ? v[i - 1] : 0;
            const int d = cur - prev;
            if (flags[i] & shortBit)
                PutByte(static_cast<std::uint8_t>(d < 0 ? -d : d));
            else if (!(flags[i] & sameBit))
                PutUShort(static_cast<std::uint16_t>(d));
        }
    }
}

} // namespace TTF
