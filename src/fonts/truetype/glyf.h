// glyf and loca: the glyph outlines and their locations.
#pragma once

#include <cstdint>

#include "fonts/truetype/table.h"

namespace TTF {

// A codec for one glyph at a time: its bytes are the whole glyf table; Parse decodes the
// glyph at the position, Serialize appends the current glyph at the position.
class CGlyf : public CTable {
public:
    // Component flags.
    enum : std::uint16_t {
        ARG_1_AND_2_ARE_WORDS = 0x0001,
        ARGS_ARE_XY_VALUES = 0x0002,
        ROUND_XY_TO_GRID = 0x0004,
        WE_HAVE_A_SCALE = 0x0008,
        MORE_COMPONENTS = 0x0020,
        WE_HAVE_AN_X_AND_Y_SCALE = 0x0040,
        WE_HAVE_A_TWO_BY_TWO = 0x0080,
        WE_HAVE_INSTRUCTIONS = 0x0100,
        USE_MY_METRICS = 0x0200,
        OVERLAP_COMPOUND = 0x0400,
    };
    // Point flags.
    enum : std::uint8_t {
        ON_CURVE = 0x01,
        X_SHORT_VECTOR = 0x02,
        Y_SHORT_VECTOR = 0x04,
        REPEAT = 0x08,
        X_IS_SAME_OR_POSITIVE = 0x10,
        Y_IS_SAME_OR_POSITIVE = 0x20,
    };

    struct SComponent {
        std::uint16_t m_nFlags = 0;
        std::uint16_t m_nGlyphIndex = 0;
        // The transform as F2Dot14 values.
        std::int16_t m_nXX = 0x4000, m_nXY = 0, m_nYX = 0, m_nYY = 0x4000;
        // The offset, for a component placed by x and y values.
        std::int16_t m_nDX = 0, m_nDY = 0;
        // A component anchored by point numbers (ARGS_ARE_XY_VALUES clear): the point of
        // the glyph built so far and the point of this component that are made to meet.
        std::uint16_t m_nParentPoint = 0, m_nChildPoint = 0;
        bool IsAnchored() const { return (m_nFlags & ARGS_ARE_XY_VALUES) == 0; }
    };

    // Decodes the glyph at the position (maxp's limits do not bound it); true for a good or
    // empty glyph.
    bool Parse(CTTF& font) override;
    // Appends the current glyph at the position, growing the table; true.
    bool Serialize(CTTF& font) override;

    // Takes over the other's glyph and leaves the other empty.
    void MoveGlyph(CGlyf& other);
    // Frees the current glyph (numberOfContours 0, no arrays).
    void FreeGlyph();
    // The points of a simple glyph.
    std::size_t GetPointCount() const { return m_aX.size(); }

    std::int16_t m_nNumberOfContours = 0, m_nXMin = 0, m_nYMin = 0, m_nXMax = 0, m_nYMax = 0;
    CArray<std::uint16_t> m_aEndPoints;
    CArray<std::uint8_t> m_aInstructions;
    CArray<std::uint8_t> m_aFlags;
    CArray<std::int16_t> m_aX, m_aY;
    CArray<SComponent> m_aComponents;

private:
    bool ParseComposite();
    bool ParseSimple();
    void SerializeComposite();
    void SerializeSimple();
    void EnsureSize(std::uint64_t size);
};

// loca: the bytes as read, and the number of bytes each glyph's decoding used (filled by
// the glyph check).
class CTTF_loca : public CTable {
public:
    CArray<std::uint32_t> m_aGlyphSizes;
};

} // namespace TTF
