// Test helpers: big-endian byte builders for small TrueType fixtures, a font file assembler,
// and reading and writing fonts through memory streams.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/object.h"
#include "fonts/truetype/ttf.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"

namespace ttftest {

using Bytes = std::vector<unsigned char>;

// Each writer appends to b and returns *this, so a chain lists a table's fields in file order and
// b.size() is the offset of the next one.
struct CBE {
    Bytes b;
    CBE& U8(unsigned v) {
        b.push_back(static_cast<unsigned char>(v));
        return *this;
    }
    CBE& U16(unsigned v) { return U8(v >> 8).U8(v); }
    CBE& S16(int v) { return U16(static_cast<unsigned>(v) & 0xFFFF); }
    CBE& U32(std::uint32_t v) { return U16(v >> 16).U16(v & 0xFFFF); }
    // Reads four characters without looking for a terminator, so t must hold at least four.
    CBE& Tag(const char* t) { return U8(t[0]).U8(t[1]).U8(t[2]).U8(t[3]); }
    CBE& Raw(const Bytes& r) {
        b.insert(b.end(), r.begin(), r.end());
        return *this;
    }
    CBE& Zeros(std::size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
};

// Yields 54 bytes, with the magic at offset 12 and indexToLocFormat at 50. The default format 0
// matches the halved offsets that GlyfLoca writes.
inline Bytes Head(int indexToLocFormat = 0, std::uint32_t magic = 0x5F0F3CF5) {
    CBE w;
    w.U32(0x00010000).U32(0x00010000).U32(0x12345678).U32(magic).U16(0).U16(1000);
    w.U32(0).U32(0).U32(0).U32(0);
    w.S16(0).S16(0).S16(500).S16(700).U16(0).U16(8).S16(2).S16(indexToLocFormat).S16(0);
    return w.b;
}

inline Bytes Hhea(unsigned numberOfHMetrics, int ascender = 800, int descender = -200) {
    CBE w;
    w.U32(0x00010000).S16(ascender).S16(descender).S16(0).U16(600);
    // Eleven zero words fill offsets 12 to 33, which puts numberOfHMetrics at 34, the end of the
    // 36-byte table.
    w.Zeros(2 * 11).U16(numberOfHMetrics);
    return w.b;
}

// The table stores points before contours, the reverse of the parameter order.
inline Bytes Maxp(unsigned numGlyphs, unsigned maxContours = 10, unsigned maxPoints = 100) {
    CBE w;
    w.U32(0x00010000).U16(numGlyphs).U16(maxPoints).U16(maxContours).U16(100).U16(10).U16(2);
    w.Zeros(2 * 5).U16(0).U16(8).U16(3);
    return w.b;
}

inline Bytes Hmtx(unsigned count, unsigned advance = 600) {
    CBE w;
    for (unsigned i = 0; i < count; ++i)
        w.U16(advance).S16(static_cast<int>(i));
    return w.b;
}

// A simple glyph: one contour of the given points (all on the curve), no instructions.
inline Bytes SimpleGlyph(const std::vector<std::pair<int, int>>& points) {
    CBE w;
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    for (const auto& p : points) {
        xMin = std::min(xMin, p.first);
        yMin = std::min(yMin, p.second);
        xMax = std::max(xMax, p.first);
        yMax = std::max(yMax, p.second);
    }
    // Needs at least one point: the contour's end index is size - 1, 3 for Square, and an empty
    // list would wrap to 0xFFFF. The closing zero is the instruction length.
    w.S16(1).S16(xMin).S16(yMin).S16(xMax).S16(yMax).U16(static_cast<unsigned>(points.size() - 1)).U16(0);
    // Flag 0x01 means on the curve and nothing else; with no short or same bits set, every
    // coordinate has to be a full signed word.
    for (std::size_t i = 0; i < points.size(); ++i)
        w.U8(0x01);
    // Coordinates are differences from the previous point, all x before all y. Square gives x 0,
    // 0, 500, 0 and y 0, 500, 0, -500.
    int last = 0;
    for (const auto& p : points) {
        w.S16(p.first - last);
        last = p.first;
    }
    last = 0;
    for (const auto& p : points) {
        w.S16(p.second - last);
        last = p.second;
    }
    // Square's 34 bytes grow to 36. The size must at least be even, because GlyfLoca stores
    // offsets divided by two.
    while (w.b.size() % 4)
        w.U8(0);
    return w.b;
}

inline Bytes Square() { return SimpleGlyph({{0, 0}, {0, 500}, {500, 500}, {500, 0}}); }

// A composite of the components (glyph, dx, dy), offsets as words.
inline Bytes CompositeGlyph(const std::vector<unsigned>& components) {
    CBE w;
    w.S16(-1).S16(0).S16(0).S16(500).S16(500);
    for (std::size_t i = 0; i < components.size(); ++i) {
        // 0x0003 marks the arguments as words and as x, y offsets; 0x20 announces another
        // component. Components {1, 2} get flags 0x0023, then 0x0003.
        w.U16(0x0003 | (i + 1 < components.size() ? 0x20 : 0)).U16(components[i]).S16(0).S16(0);
    }
    while (w.b.size() % 4)
        w.U8(0);
    return w.b;
}

// glyf and a short loca from glyph byte blocks.
inline void GlyfLoca(const std::vector<Bytes>& glyphs, Bytes& glyf, Bytes& loca) {
    CBE g, l;
    for (const Bytes& b : glyphs) {
        // Taken before the glyph is appended, so this is its start. An empty block gives two equal
        // entries, which is how loca marks a glyph without an outline.
        l.U16(static_cast<unsigned>(g.b.size() / 2));
        g.Raw(b);
    }
    // The extra entry closes the last glyph: two Squares give 0, 18, 36.
    l.U16(static_cast<unsigned>(g.b.size() / 2));
    glyf = g.b;
    loca = l.b;
}

// An sfnt from (tag, bytes) in the given order; numTables as given unless claimed is set.
inline Bytes Sfnt(const std::vector<std::pair<std::string, Bytes>>& tables, std::uint32_t version = 0x00010000,
                  int claimed = -1) {
    // A claimed count changes only the header; the directory and the offsets still follow the real
    // tables, so the two can be made to disagree.
    const unsigned n = claimed >= 0 ? static_cast<unsigned>(claimed) : static_cast<unsigned>(tables.size());
    std::uint16_t sr, es, rs;
    TTF::ComputeSearchValues(n, 16, sr, es, rs);
    CBE w;
    w.U32(version).U16(n).U16(sr).U16(es).U16(rs);
    std::uint32_t offset = 12 + 16 * static_cast<std::uint32_t>(tables.size());
    for (const auto& t : tables) {
        w.Tag(t.first.c_str()).U32(0).U32(offset).U32(static_cast<std::uint32_t>(t.second.size()));
        // The directory keeps the unpadded length while the offset advances by the padded one:
        // Head's 54 bytes take 56. The padding loop below must round the same way.
        offset += static_cast<std::uint32_t>((t.second.size() + 3) & ~3u);
    }
    for (const auto& t : tables) {
        w.Raw(t.second);
        while (w.b.size() % 4)
            w.U8(0);
    }
    return w.b;
}

// The usual tables of a font of these glyphs.
inline std::vector<std::pair<std::string, Bytes>> BasicTables(const std::vector<Bytes>& glyphs) {
    Bytes glyf, loca;
    GlyfLoca(glyphs, glyf, loca);
    const unsigned n = static_cast<unsigned>(glyphs.size());
    return {{"head", Head()}, {"hhea", Hhea(n)}, {"maxp", Maxp(n)}, {"hmtx", Hmtx(n)}, {"loca", loca}, {"glyf", glyf}};
}

inline bool ReadFont(TTF::CTTF& font, const Bytes& data, const unsigned short* name = nullptr, bool glyphCheck = true) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(data.data(), data.size()));
    BSE::CObjectPtr<BSE::CBufferedInputStream> input(new BSE::CBufferedInputStream(memory.Get(), true));
    return font.Read(input.Get(), name, glyphCheck);
}

inline bool WriteFont(TTF::CTTF& font, Bytes& out) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream());
    bool ok;
    {
        // The inner scope drops the buffered stream before the length of memory is read, so its
        // release cannot come too late for out.
        BSE::CObjectPtr<BSE::CBufferedOutputStream> output(new BSE::CBufferedOutputStream(memory.Get(), true));
        ok = font.Write(output.Get());
    }
    out.assign(static_cast<std::size_t>(memory->GetLength()), 0);
    memory->ReadAt(0, out.data(), out.size());
    return ok;
}

// The sfnt checksum: big-endian words added modulo 2^32, with missing trailing bytes as zero. {1,
// 2, 3, 4, 5} gives 0x01020304 + 0x05000000 = 0x06020304.
inline std::uint32_t WordSum(const Bytes& b) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < b.size(); i += 4) {
        std::uint32_t w = 0;
        for (std::size_t k = 0; k < 4; ++k)
            w = (w << 8) | (i + k < b.size() ? b[i + k] : 0);
        sum += w;
    }
    return sum;
}

// Does no bounds check, so at + 3 must lie inside b. The casts keep a high first byte from being
// shifted into the sign bit of an int.
inline std::uint32_t U32At(const Bytes& b, std::size_t at) {
    return (static_cast<std::uint32_t>(b[at]) << 24) | (static_cast<std::uint32_t>(b[at + 1]) << 16) |
           (static_cast<std::uint32_t>(b[at + 2]) << 8) | b[at + 3];
}
inline unsigned U16At(const Bytes& b, std::size_t at) { return (b[at] << 8) | b[at + 1]; }

// A table object holding the bytes.
inline void Fill(TTF::CTable& t, const Bytes& b) { t.Assign(b.data(), static_cast<std::uint32_t>(b.size())); }

} // namespace ttftest
