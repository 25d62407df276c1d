// The Windows bitmap codec: headers, palettes, run lengths, bit fields, alpha, gaps before the
// pixel data, hostile headers and runs, writing in both modes, and ImageMagick and netpbm as
// peers.
#include <gtest/gtest.h>

#include <memory>

#include "file_codec_util.h"
#include "colour/cms.h"
#include "colour/services.h"
#include "images/codecs/codecbmp.h"
#include "pdf/objects/library.h"
#include "base/limits.h"

using namespace codectest;
using PDF::CCodecBMP;

namespace {

// Low byte first, as BMP stores its numbers; bits above the 16th are dropped.
void Add16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
void Add32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
// Reads a little-endian number at a byte offset of a finished file. There is no bounds check, so i
// + 3 must lie inside the buffer.
uint32_t Get32(const Bytes& b, size_t i) {
    return b[i] | (uint32_t(b[i + 1]) << 8) | (uint32_t(b[i + 2]) << 16) | (uint32_t(b[i + 3]) << 24);
}

// A recipe for a BMP file, valid or not. Nothing checks that the fields fit together, which is how
// the tests get contradictory headers. The defaults describe a 24-bit image of 2 x 1 pixels, but
// without any pixel bytes.
struct SBmp {
    uint32_t header = 40;
    int32_t w = 2, h = 1;
    int bits = 24;
    // The second field is the header's count of colours; 0 stands for the full table of the bit
    // depth.
    uint32_t compression = 0, used = 0;
    // Pixels per metre: 2835 * 0.0254 = 72.009 pixels per inch.
    int32_t resX = 2835, resY = 2835;
    // Red, green, blue and alpha, in this order. They reach the file if the header is longer than
    // 40 bytes, or, without the alpha mask, if writeMasks is set.
    uint32_t masks[4] = {};
    bool writeMasks = false; // three masks after a 40-byte header
    Bytes table;             // colour table bytes (BGR0 entries)
    size_t gap = 0;          // bytes between the colour table and the pixel data
    int64_t offBits = -1;    // -1: right after the table and the gap
    Bytes pixels;
};

// Serialises the recipe in file order: 14 bytes of file header, the info header, masks, colour
// table, gap, pixels. The info part is built first because the file header in front of it needs
// its length.
Bytes MakeBmp(const SBmp& s) {
    Bytes info;
    Add32(info, s.header);
    Add32(info, static_cast<uint32_t>(s.w));
    // A negative height, which marks a top-down image, goes out as its two's complement pattern.
    Add32(info, static_cast<uint32_t>(s.h));
    Add16(info, 1);
    Add16(info, static_cast<uint32_t>(s.bits));
    Add32(info, s.compression);
    Add32(info, static_cast<uint32_t>(s.pixels.size()));
    Add32(info, static_cast<uint32_t>(s.resX));
    Add32(info, static_cast<uint32_t>(s.resY));
    Add32(info, s.used);
    Add32(info, 0);
    // In a longer header the masks are part of the header, which is then filled with zeros: for
    // 108 bytes, 40 + 16 are written and 52 zeros follow. After a 40-byte header the three masks
    // are separate, so info grows to 52 bytes while its size field still says 40.
    if (s.header != 40) {
        for (uint32_t m : s.masks)
            Add32(info, m);
        info.resize(s.header, 0);
    } else if (s.writeMasks) {
        for (int i = 0; i < 3; ++i)
            Add32(info, s.masks[i]);
    }
    const size_t nData = 14 + info.size() + s.table.size() + s.gap;
    Bytes out = {'B', 'M'};
    Add32(out, static_cast<uint32_t>(nData + s.pixels.size()));
    Add32(out, 0);
    // An explicit offset replaces the real one without moving any data, so a test can make the
    // header point to the wrong place.
    Add32(out, static_cast<uint32_t>(s.offBits >= 0 ? s.offBits : static_cast<int64_t>(nData)));
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), s.table.begin(), s.table.end());
    // The filler isn't zero, so a decoder that starts reading in the gap gives wrong pixels
    // instead of black ones.
    out.insert(out.end(), s.gap, 0xEE);
    out.insert(out.end(), s.pixels.begin(), s.pixels.end());
    return out;
}

// Uses a new codec for each file, so that nothing carries over from an earlier decode, in
// particular from a refused one.
SDecoded Read(const Bytes& file) {
    CCodecBMP codec(nullptr);
    return Decode(codec, file);
}

// A table of n entries in file order: entry i has blue i, green i + 1, red i + 2 and a zero. The
// three channels differ, so mixed-up colour order is detected. Values wrap at 256, so entry 255 is
// 255, 0, 1.
Bytes Ramp(int n) {
    Bytes t;
    for (int i = 0; i < n; ++i)
        t.insert(t.end(), {static_cast<unsigned char>(i), static_cast<unsigned char>(i + 1),
                           static_cast<unsigned char>(i + 2), 0});
    return t;
}

TEST(BMPCodec, RowOrderAndResolution) {
    SBmp s;
    // One 24-bit pixel takes 3 bytes, and rows are filled up to a multiple of 4, hence the zero
    // after each.
    s.w = 1, s.h = 2, s.pixels = {1, 2, 3, 0, 4, 5, 6, 0};
    SDecoded d = Read(MakeBmp(s));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.type, PDF::eCodecRGB);
    EXPECT_EQ(d.rows[0], (Bytes{6, 5, 4})); // bottom-up: the last file row first
    EXPECT_NEAR(d.resX, 72.009, 1e-9);
    // The same pixels with a negative height now come out in file order. A resolution of zero or
    // below is useless, and the codec reports 96 instead.
    s.h = -2, s.resX = 0, s.resY = -5;
    d = Read(MakeBmp(s));
    ASSERT_TRUE(d.ok);
    // The sign of the height is about row order and must not reach the caller.
    EXPECT_EQ(d.h, 2);
    EXPECT_EQ(d.rows[0], (Bytes{3, 2, 1})); // top-down
    EXPECT_EQ(d.resX, 96.0);
    EXPECT_EQ(d.resY, 96.0);
}

// Covers pixels without a colour table. The expected rows are red, green, blue and possibly alpha,
// while the files hold blue first or fields cut out by masks.
TEST(BMPCodec, DirectColourPixels) {
    struct Case {
        const char* name;
        SBmp bmp;
        int components;
        Bytes row;
    };
    std::vector<Case> cases;
    {
        SBmp s;
        // Without masks, 16 bits mean 5 per colour with the top bit unused: 0x7C00 is full red,
        // 0x001F full blue.
        s.bits = 16, s.w = 2, s.pixels = {0x00, 0x7C, 0x1F, 0x00};
        cases.push_back({"555", s, 3, {255, 0, 0, 0, 0, 255}});
        // Five bits become eight as v << 3 | v >> 2: 13 gives 104 + 3 = 107 and 24 gives 192 + 6 =
        // 198. Scaling 24 by 255 / 31 would give 197, so the last pixel tells the two methods
        // apart.
        s.pixels = {0x42, 0x35, 0x18, 0x63}; // 13, 10, 2 and 24, 24, 24 of 31: bits repeated
        cases.push_back({"555 widened", s, 3, {107, 82, 16, 198, 198, 198}});
    }
    {
        SBmp s;
        // Compression 3 announces masks, here 5, 6 and 5 bits. The second pixel, 0x801F, has red
        // 16 of 31, which widens to 128 + 4 = 132.
        s.bits = 16, s.w = 2, s.compression = 3, s.writeMasks = true;
        s.masks[0] = 0xF800, s.masks[1] = 0x07E0, s.masks[2] = 0x001F;
        s.pixels = {0xE0, 0x07, 0x1F, 0x80};
        cases.push_back({"565", s, 3, {0, 255, 0, 132, 0, 255}});
        // Six bits widen as v << 2 | v >> 4, so 12 gives 48 + 0.
        s.pixels = {0x80, 0x01, 0, 0}; // green 12 of 63
        cases.push_back({"565 widened", s, 3, {0, 48, 0, 0, 0, 0}});
    }
    {
        SBmp s; // a mask of 0 gives 0, never a division by it
        s.bits = 16, s.w = 1, s.compression = 3, s.writeMasks = true;
        s.masks[0] = 0, s.masks[1] = 0x07E0, s.masks[2] = 0x001F;
        // All bits of the pixel are set, so the zero in red can only come from the empty mask. The
        // last two bytes are row padding.
        s.pixels = {0xFF, 0xFF, 0, 0};
        cases.push_back({"mask0", s, 3, {0, 255, 255}});
    }
    {
        SBmp s;
        // The alpha mask in the long header is enough for a fourth component, even though the
        // compression field is 0.
        s.bits = 32, s.w = 1, s.header = 124, s.masks[0] = 0xFF0000, s.masks[1] = 0xFF00, s.masks[2] = 0xFF,
        s.masks[3] = 0xFF000000u, s.pixels = {1, 2, 3, 4};
        cases.push_back({"32/124", s, 4, {3, 2, 1, 4}});
        s.header = 108;
        cases.push_back({"32/108", s, 4, {3, 2, 1, 4}});
        // The short header has no room for an alpha mask, so the fourth byte of the pixel is
        // dropped and three components remain.
        s.header = 40;
        cases.push_back({"32/40", s, 3, {3, 2, 1}});
        // The reverse case: a long header with bit fields but an empty alpha mask also has to give
        // three components.
        s.header = 124, s.compression = 3, s.masks[3] = 0;
        cases.push_back({"32/fields", s, 3, {3, 2, 1}});
    }
    for (const Case& c : cases) {
        SDecoded d = Read(MakeBmp(c.bmp));
        ASSERT_TRUE(d.ok) << c.name;
        EXPECT_EQ(d.components, c.components) << c.name;
        EXPECT_EQ(d.rows[0], c.row) << c.name;
    }
}

// The number of colours in the header is not taken at its word: 0, a value that is negative as a
// signed number, and one above the depth's limit all lead to the full table. For 8 bits, 300
// becomes 256; for 1 bit, 5 becomes 2.
TEST(BMPCodec, Palettes) {
    struct Case {
        int bits;
        uint32_t used;
        int entries;
    } cases[] = {{8, 0, 256}, {8, 16, 16}, {8, 300, 256}, {4, 0, 16}, {4, 0xFFFFFFF0u, 16}, {1, 2, 2}, {1, 5, 2}};
    for (const Case& c : cases) {
        SBmp s;
        s.bits = c.bits, s.used = c.used, s.w = 3;
        // The table is as long as the header claims if that is a positive number, so with 300
        // entries the pixels start 1200 bytes after the header. Finding 0x81 there shows that
        // trimming the palette doesn't shift the pixel data.
        s.table = Ramp(static_cast<int>(c.used != 0 && static_cast<int32_t>(c.used) > 0 ? c.used : 1u << c.bits));
        s.pixels = {0x81, 0x02, 0x03, 0x00};
        SDecoded d = Read(MakeBmp(s));
        ASSERT_TRUE(d.ok) << c.bits << " " << c.used;
        EXPECT_EQ(d.type, PDF::eCodecPalette);
        EXPECT_EQ(d.bits, c.bits);
        ASSERT_EQ(d.palette.size(), 3u * c.entries) << c.bits << " " << c.used;
        EXPECT_EQ(d.palette[3], 3); // entry 1: red, green, blue of B=1 G=2 R=3
        EXPECT_EQ(d.palette[5], 1);
        // Row bytes are passed on as stored. With 16 colours, 0x81 is index 129 and lies outside
        // the palette, yet it is not changed; whoever looks up colours has to limit it.
        EXPECT_EQ(d.rows[0][0], 0x81);
    }
}

TEST(BMPCodec, PixelDataAfterAGap) {
    SBmp s;
    // Headers and table end at 14 + 40 + 8 = 62, and the pixels start at 162. Reading straight on
    // from the table would yield the filler.
    s.bits = 8, s.w = 2, s.used = 2, s.table = Ramp(2), s.gap = 100, s.pixels = {1, 0, 0, 0};
    SDecoded d = Read(MakeBmp(s));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rows[0], (Bytes{1, 0}));
    // An offset inside the headers is not followed.
    s.gap = 0, s.offBits = 20;
    // Offset 20 lies inside the info header, so the decoder falls back to the position after the
    // colour table, where the pixels now are.
    d = Read(MakeBmp(s));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rows[0], (Bytes{1, 0}));
}

// Run-length data is a series of byte pairs: a count and a value, or a 0 followed by 0 for end of
// line, 1 for end of bitmap, 2 for a move by the next two bytes, and 3 or more for that many
// literal pixels. Whatever goes beyond the image is cut off, and pixels not reached stay 0; none
// of these cases makes the decoding fail.
TEST(BMPCodec, RunLengths) {
    struct Case {
        const char* name;
        int bits, w, h;
        // Literal pixels are padded to an even number of bytes: three of them in RLE8 are followed
        // by a filler, here 0xAA, that must not become a pixel. In RLE4, five take three bytes
        // plus one filler.
        Bytes data;
        // The data starts with the bottom row, so the first run ends up in the last entry. In the
        // delta case, 0 2 1 1 moves one right and one up, and the 6 lands in the middle of the top
        // row. RLE4 rows stay packed, two pixels per byte: five pixels of 0x12 alternate as 1 2 1
        // 2 1 and give 0x12 0x12 0x10.
        std::vector<Bytes> rows; // top row first
    } cases[] = {
        {"rle8 run and end", 8, 4, 2, {3, 5, 0, 0, 0, 1}, {{0, 0, 0, 0}, {5, 5, 5, 0}}},
        {"rle8 absolute odd", 8, 4, 1, {0, 3, 7, 8, 9, 0xAA, 1, 4, 0, 1}, {{7, 8, 9, 4}}},
        {"rle8 delta", 8, 3, 2, {0, 2, 1, 1, 1, 6}, {{0, 6, 0}, {0, 0, 0}}},
        {"rle8 runs past the edge are cut", 8, 2, 2, {5, 9, 1, 3, 0, 0, 1, 4, 0, 4, 1, 2, 3, 4}, {{4, 1}, {9, 9}}},
        {"rle8 delta past the rows", 8, 2, 1, {0, 2, 0, 9, 4, 4}, {{0, 0}}},
        {"rle8 delta past the edge", 8, 2, 1, {0, 2, 200, 0, 1, 4}, {{0, 0}}},
        {"rle8 data ending early", 8, 3, 2, {2, 4}, {{0, 0, 0}, {4, 4, 0}}},
        {"rle4 run", 4, 5, 1, {5, 0x12, 0, 1}, {{0x12, 0x12, 0x10}}},
        {"rle4 absolute 3", 4, 4, 1, {0, 3, 0x34, 0x50, 1, 0xF0}, {{0x34, 0x5F}}},
        {"rle4 absolute 5", 4, 6, 1, {0, 5, 0x12, 0x34, 0x50, 0, 1, 0xE0}, {{0x12, 0x34, 0x5E}}},
        {"rle4 run past the edge", 4, 3, 1, {9, 0xAB}, {{0xAB, 0xA0}}},
        {"runs after the last row", 8, 1, 1, {0, 0, 3, 3, 0, 3, 1, 2, 3, 0}, {{0}}},
    };
    for (const Case& c : cases) {
        SBmp s;
        // Compression 1 belongs to 8 bits per pixel and 2 to 4 bits; RefusedHeaders checks that
        // the crossed pairs fail.
        s.bits = c.bits, s.w = c.w, s.h = c.h, s.compression = c.bits == 8 ? 1 : 2;
        s.table = Ramp(1 << c.bits), s.pixels = c.data;
        SDecoded d = Read(MakeBmp(s));
        ASSERT_TRUE(d.ok) << c.name;
        EXPECT_EQ(d.rows, c.rows) << c.name;
    }
}

// One recipe is changed step by step and copied into the list after each step, so the order
// matters: a field stays as it is until a later line resets it. Each copy is meant to have a
// single reason for being refused.
TEST(BMPCodec, RefusedHeaders) {
    struct Case {
        const char* name;
        SBmp bmp;
    };
    std::vector<Case> cases;
    SBmp s;
    s.pixels = Bytes(8, 0);
    s.compression = 4, cases.push_back({"jpeg", s});
    s.compression = 5, cases.push_back({"png", s});
    s.compression = 0, s.bits = 12, cases.push_back({"12 bits", s});
    s.bits = 0, cases.push_back({"0 bits", s});
    // Back to a valid depth first, otherwise the depth of 0 would still be the reason for the
    // refusal.
    s.bits = 24, s.w = 0, cases.push_back({"width 0", s});
    s.w = -3, cases.push_back({"negative width", s});
    s.w = 2, s.h = 0, cases.push_back({"height 0", s});
    // 1 << 21 is 2097152 pixels. The file holds just 8 pixel bytes, so the refusal must come from
    // the header, before a row of that size is needed.
    s.h = 1, s.w = 1 << 21, cases.push_back({"beyond the width limit", s});
    s.w = 2, s.bits = 4, s.compression = 1, cases.push_back({"rle8 of 4 bits", s});
    s.bits = 8, s.compression = 2, cases.push_back({"rle4 of 8 bits", s});
    // The negative of this height doesn't fit in 32 bits, so it can't be turned into a top-down
    // image by changing its sign.
    s.h = INT32_MIN, s.compression = 0, cases.push_back({"height -2^31", s});
    for (const Case& c : cases)
        EXPECT_FALSE(Read(MakeBmp(c.bmp)).ok) << c.name;
    EXPECT_FALSE(Read(Text("BA")).ok);
    EXPECT_FALSE(Read(Text("B")).ok);
    CCodecBMP codec(nullptr);
    // Probe judges by the two letters alone: "BM" with nothing after it is recognised, although it
    // couldn't be decoded.
    EXPECT_TRUE(codec.Probe(Input(Text("BM")).Get()));
    EXPECT_FALSE(codec.Probe(Input(Text("MB")).Get()));
}

// Data that ends early is not an error once the header is good. The one row present is the bottom
// one, so it appears last and the two above it are black.
TEST(BMPCodec, MissingRowsAreZero) {
    SBmp s;
    s.w = 1, s.h = 3, s.pixels = {1, 2, 3, 0};
    SDecoded d = Read(MakeBmp(s));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rows, (std::vector<Bytes>{{0, 0, 0}, {0, 0, 0}, {3, 2, 1}}));
    // A truncated header reads as 0xFF bytes: an unknown compression.
    Bytes file = MakeBmp(s);
    // Byte 30 is where the compression field starts, 14 + 16, so the size, planes and depth are
    // still intact and the cut hits just what follows.
    file.resize(30);
    EXPECT_FALSE(Read(file).ok);
}

// Writing -----------------------------------------------------------------------------------

Bytes Write(SEncode e, bool bFileHeader = true, bool premultiplied = false) {
    // With bFileHeader false the codec writes a DIB, which is the same data without the 14-byte
    // file header.
    CCodecBMP codec(nullptr, bFileHeader);
    e.premultiplied = premultiplied;
    BSE::CObjectPtr<BSE::CMemoryStream> p(new BSE::CMemoryStream());
    // Any failure gives an empty result, so tests check for a refusal with empty() and must assert
    // the opposite before they index into the bytes.
    if (!EncodeInto(codec, e, p.Get()))
        return {};
    return Contents(p.Get());
}

// A three-channel ramp in which byte i of row y is i * 7 + y, modulo 256. Neighbouring samples and
// rows differ, so swapped channels and reversed rows are both detected.
SEncode Rgb(int w, int h) {
    SEncode e;
    e.w = w, e.h = h, e.components = 3, e.type = PDF::eCodecRGB, e.res = 72;
    for (int y = 0; y < h; ++y) {
        Bytes r(static_cast<size_t>(w) * 3);
        for (size_t i = 0; i < r.size(); ++i)
            r[i] = static_cast<unsigned char>(i * 7 + y);
        e.rows.push_back(r);
    }
    return e;
}

// Checks raw bytes rather than reading the file back, since an error shared by reader and writer
// would cancel out. In files with a file header, offset 2 holds the file size, 10 the start of the
// pixels, 14 the info header's length, 28 the depth, 30 the compression, 34 the size of the
// pixels, 38 and 42 the resolution, and 46 the number of colours.
TEST(BMPCodec, WrittenLayouts) {
    const Bytes bmp = Write(Rgb(200, 100));
    // A row of 200 * 3 = 600 bytes needs no padding, so the pixels take 60000 bytes behind 54
    // bytes of headers.
    ASSERT_EQ(bmp.size(), 60054u);
    EXPECT_EQ(Get32(bmp, 2), 60054u);
    EXPECT_EQ(Get32(bmp, 10), 54u);
    EXPECT_EQ(Get32(bmp, 38), 2835u);
    EXPECT_EQ(Get32(bmp, 42), 2835u);
    EXPECT_EQ(Get32(bmp, 34), 60000u);
    const Bytes dib = Write(Rgb(200, 100), false);
    ASSERT_EQ(dib.size(), 60040u);
    EXPECT_EQ(Get32(dib, 0), 40u);
    // Apart from the missing file header the two forms are identical.
    // WrittenFilesReadInImageMagickAndNetpbm depends on this when it puts a borrowed file header
    // in front of a DIB.
    EXPECT_EQ(Bytes(bmp.begin() + 14, bmp.end()), dib);
    // bottom-up, blue green red
    EXPECT_EQ(bmp[54], 2 * 7 + 99);
    EXPECT_EQ(bmp[56], 99);

    SEncode g;
    g.w = 3, g.h = 1, g.rows = {{0, 128, 255}};
    const Bytes grey = Write(g);
    // Grey is stored with a table of 256 greys, so the pixels start at 54 + 4 * 256 = 1078. The
    // three samples are padded to 4 bytes.
    ASSERT_EQ(grey.size(), 1078u + 4);
    EXPECT_EQ(Get32(grey, 10), 1078u);
    // A full table is announced as 0, not as 256.
    EXPECT_EQ(Get32(grey, 46), 0u);
    EXPECT_EQ(grey[54 + 4 * 128], 128);
    EXPECT_EQ(grey[54 + 4 * 255 + 2], 255);
    EXPECT_EQ(Bytes(grey.begin() + 1078, grey.end()), (Bytes{0, 128, 255, 0}));

    SEncode p2;
    p2.w = 5, p2.h = 1, p2.bits = 2, p2.type = PDF::eCodecPalette, p2.palette = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The indices 0, 1, 2, 3, 3 at two bits each. BMP files get them at four bits, so the row
    // becomes 0x01 0x23 0x30 and one byte of padding.
    p2.rows = {{0x1B, 0xC0}};
    const Bytes pal = Write(p2);
    ASSERT_FALSE(pal.empty());
    EXPECT_EQ(pal[28], 4);
    // The table keeps its four entries and isn't filled up to the 16 that the new depth allows, so
    // the pixels start at 54 + 16 = 70.
    EXPECT_EQ(Get32(pal, 46), 4u);
    EXPECT_EQ(Get32(pal, 10), 54u + 16);
    EXPECT_EQ(Bytes(pal.begin() + 54, pal.begin() + 58), (Bytes{3, 2, 1, 0}));
    EXPECT_EQ(Bytes(pal.begin() + 70, pal.end()), (Bytes{0x01, 0x23, 0x30, 0}));

    // The two sides of the rule for the colour count: a full table gives 0, a partial one its real
    // length.
    for (int n : {256, 17}) {
        SEncode p8;
        p8.w = 1, p8.h = 1, p8.type = PDF::eCodecPalette, p8.palette = Bytes(static_cast<size_t>(n) * 3, 9);
        p8.rows = {{16}};
        const Bytes f = Write(p8);
        ASSERT_FALSE(f.empty());
        EXPECT_EQ(Get32(f, 46), n == 256 ? 0u : 17u);
        EXPECT_EQ(Get32(f, 10), 54u + 4 * n);
    }

    SEncode a;
    // Alpha needs the 108-byte header, so the pixels start at 14 + 108 = 122. The colours are
    // multiplied by alpha on the way: 200 * 128 / 255 gives 100, 100 gives 50 and 50 gives 25.
    a.w = 1, a.h = 1, a.components = 4, a.type = PDF::eCodecRGBAlpha, a.rows = {{200, 100, 50, 128}};
    Bytes f = Write(a);
    ASSERT_EQ(f.size(), 122u + 4);
    EXPECT_EQ(Get32(f, 14), 108u);
    EXPECT_EQ(Get32(f, 30), 3u);
    EXPECT_EQ(Get32(f, 54), 0x00FF0000u);
    EXPECT_EQ(Bytes(f.begin() + 70, f.begin() + 74), Text("sRGB"));
    EXPECT_EQ(Bytes(f.begin() + 122, f.end()), (Bytes{25, 50, 100, 128}));
    // Input marked as premultiplied must not be multiplied a second time, so the samples are
    // merely reordered.
    f = Write(a, true, true);
    EXPECT_EQ(Bytes(f.begin() + 122, f.end()), (Bytes{50, 100, 200, 128}));

    SEncode ga;
    ga.w = 1, ga.h = 1, ga.components = 2, ga.type = PDF::eCodecGrayAlpha, ga.rows = {{77, 9}};
    f = Write(ga);
    EXPECT_EQ(Bytes(f.begin() + 122, f.end()), (Bytes{77, 77, 77, 9}));

    // 16-bit RGB keeps the high bytes.
    SEncode w16;
    w16.w = 1, w16.h = 1, w16.bits = 16, w16.components = 3, w16.type = PDF::eCodecRGB;
    w16.rows = {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}};
    f = Write(w16);
    EXPECT_EQ(Bytes(f.begin() + 54, f.end()), (Bytes{0x9A, 0x56, 0x12, 0}));
}

// CMYK: 32-bit blue, green, red and alpha 255 in a 108-byte header, the colours those of the
// colour management's CMYK-to-RGB transform.
TEST(BMPCodec, CmykWrittenAsRgb) {
    SEncode c;
    c.w = 4, c.h = 2, c.components = 4, c.type = PDF::eCodecCMYK;
    // The first row is no ink, then full cyan, magenta and yellow. The second starts with full
    // black, followed by mixed colours.
    c.rows = {{0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0}, {0, 0, 0, 255, 40, 80, 120, 30, 255, 255, 0, 0, 9, 9, 9, 9}};
    const Bytes f = Write(c);
    ASSERT_EQ(f.size(), 122u + 4 * 8);
    EXPECT_EQ(Get32(f, 10), 122u);
    EXPECT_EQ(Get32(f, 14), 108u);
    EXPECT_EQ(f[28], 32);
    EXPECT_EQ(Get32(f, 30), 3u);
    // The alpha mask, at 14 + 52, covers the top byte, which is why the fourth byte of each pixel
    // has to be 255.
    EXPECT_EQ(Get32(f, 66), 0xFF000000u);
    DOC::InstallColorManagement();
    // The expected colours are computed here with the same kind of transform instead of being
    // fixed numbers, so the test still holds if the profiles behind it change.
    std::unique_ptr<DOC::CCMS> cms(PDF::CLibrary::GetInstance()->CreateColorManagement(nullptr, true));
    ASSERT_NE(cms, nullptr);
    for (int y = 0; y < 2; ++y) {
        // The transform's output has four bytes per pixel, blue first, and is compared as it
        // stands except for the fourth byte, which is set to opaque.
        Bytes bgra(16, 0);
        ASSERT_TRUE(cms->GetCMYKToRGBTransform()->Transform(c.rows[static_cast<size_t>(y)].data(), bgra.data(), 4));
        for (int x = 0; x < 4; ++x)
            bgra[static_cast<size_t>(4 * x + 3)] = 255;
        // bottom-up
        const size_t at = 122 + 16 * static_cast<size_t>(1 - y);
        EXPECT_EQ(Bytes(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(at + 16)), bgra) << y;
    }
    // Paper white and full black come out as such.
    EXPECT_GE(f[122 + 16 + 0], 250);
    // The bottom row comes first in the file, so byte 122 is the blue of the black pixel and byte
    // 138 the blue of the blank one. The bounds are loose because colour-managed black isn't
    // exactly 0.
    EXPECT_LE(f[122], 60);
    SDecoded d = Read(f);
    ASSERT_TRUE(d.ok);
    // The alpha mask makes the file read back as RGB with alpha, not as CMYK.
    EXPECT_EQ(d.type, PDF::eCodecRGBAlpha);
}

// Depths that BMP files do not have: header and pixels agree and the values are kept.
TEST(BMPCodec, OtherDepthsWritten) {
    struct Case {
        const char* name;
        // The depth in the file is the next larger one that BMP has: 2 bits become 4, and 3 become
        // 8. 16 bits are cut to the high byte. The number of table entries still follows the
        // source: 4 greys for 2 bits, 8 for 3.
        int bits, type, bitCount, entries;
        // Samples run from the top bit down and may cross bytes: 00101011 10011111 holds 001 010
        // 111 001 111, that is 1, 2, 7, 1, 7.
        Bytes row;         // 5 pixels packed
        Bytes pixels;      // the file's first row
        Bytes greys;       // the greys read back
    } const cases[] = {
        {"grey2", 2, PDF::eCodecGray, 4, 4, {0x1B, 0x40}, {0x01, 0x23, 0x10, 0}, {0, 85, 170, 255, 85}},
        {"grey3", 3, PDF::eCodecGray, 8, 8, {0b00101011, 0b10011111}, {1, 2, 7, 1, 7, 0, 0, 0}, {36, 72, 255, 36, 255}},
        {"grey16", 16, PDF::eCodecGray, 8, 256, {0x12, 0x34, 0xAB, 0xCD, 0, 0, 0xFF, 0xFF, 0x80, 0}, {0x12, 0xAB, 0, 0xFF, 0x80, 0, 0, 0},
         {0x12, 0xAB, 0, 0xFF, 0x80}},
        {"palette3", 3, PDF::eCodecPalette, 8, 5, {0b00101001, 0b00010010}, {1, 2, 2, 1, 1, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SEncode e;
        e.w = 5, e.h = 1, e.bits = c.bits, e.type = c.type, e.rows = {c.row};
        if (c.type == PDF::eCodecPalette) {
            for (int i = 0; i < c.entries; ++i)
                e.palette.insert(e.palette.end(), {static_cast<unsigned char>(10 * i), static_cast<unsigned char>(20 * i), 7});
        }
        const Bytes f = Write(e);
        ASSERT_FALSE(f.empty());
        EXPECT_EQ(f[28], c.bitCount);
        EXPECT_EQ(Get32(f, 46), c.entries == 256 ? 0u : static_cast<uint32_t>(c.entries));
        EXPECT_EQ(Get32(f, 10), 54u + 4 * static_cast<uint32_t>(c.entries));
        const size_t pixels = 54 + 4 * static_cast<size_t>(c.entries);
        EXPECT_EQ(Bytes(f.begin() + static_cast<long>(pixels), f.end()), c.pixels);
        // The last grey must be full white, whatever the source depth. In between, a value v of 3
        // bits is v * 255 / 7 rounded down, so 2 gives 72.
        if (c.type == PDF::eCodecGray)
            EXPECT_EQ(f[54 + 4 * static_cast<size_t>(c.entries - 1)], 255);
        SDecoded d = Read(f);
        ASSERT_TRUE(d.ok);
        // The palette case lists no greys: its entries are coloured, and its header and pixels
        // were compared above.
        if (c.greys.empty())
            continue;
        // Read back (as grey or as a palette of greys), the greys are those of the samples.
        Bytes greys;
        for (int x = 0; x < 5; ++x) {
            int v = 0;
            if (d.type == PDF::eCodecPalette) {
                // Picks pixel x out of a packed row, leftmost pixel in the highest bits. At 4
                // bits, x = 1 is in byte 0 with a shift of 8 - 4 - 4 = 0; at 8 bits the shift is 0
                // and the mask 255.
                const int i = (d.rows[0][static_cast<size_t>(x * d.bits / 8)] >> (8 - d.bits - (x * d.bits) % 8)) & ((1 << d.bits) - 1);
                // Red alone is enough, as the table is made of greys.
                v = d.palette[3 * static_cast<size_t>(i)];
            } else {
                v = d.rows[0][static_cast<size_t>(x)];
            }
            greys.push_back(static_cast<unsigned char>(v));
        }
        EXPECT_EQ(greys, c.greys);
    }
}

TEST(BMPCodec, WrittenFilesReadBack) {
    // Seven pixels make 21 bytes, stored as 24, so equal rows also show that the padding is
    // removed again.
    SEncode e = Rgb(7, 3);
    SDecoded d = Read(Write(e));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rows, e.rows);
    // 72 doesn't survive the trip: the file stores whole pixels per metre, and 2835 of them are
    // 72.009 per inch.
    EXPECT_EQ(d.resX, 72.009);
}

// Covers three kinds of refusal: unsupported depth and colour combinations, a second image, and a
// stream that stops taking data.
TEST(BMPCodec, WritingRefusals) {
    struct Case {
        int bits, components, type;
    } cases[] = {{12, 1, PDF::eCodecGray}, {16, 1, PDF::eCodecPalette}, {16, 4, PDF::eCodecCMYK}, {16, 4, PDF::eCodecRGBAlpha}};
    for (const Case& c : cases) {
        SEncode e;
        // 16 bytes are more than the widest of these pixels needs, 4 components of 2 bytes, so a
        // short row can't be the cause of the refusal.
        e.w = 1, e.h = 1, e.bits = c.bits, e.components = c.components, e.type = c.type, e.rows = {Bytes(16, 0)};
        EXPECT_TRUE(Write(e).empty()) << c.bits << " " << c.type;
    }
    CCodecBMP codec(nullptr);
    BSE::CObjectPtr<BSE::CMemoryStream> p(new BSE::CMemoryStream());
    ASSERT_TRUE(codec.Create(p.Get()));
    // A BMP holds one image. The second round has the same valid settings and must fail on the
    // same open codec.
    for (int i = 0; i < 2; ++i) {
        codec.SetWidth(1);
        codec.SetHeight(1);
        codec.SetBitsPerComponent(8);
        codec.SetComponents(1);
        codec.SetColorType(PDF::eCodecGray);
        const unsigned char b = 1;
        EXPECT_EQ(codec.BeginImage() && codec.WriteRow(0, &b) && codec.EndImage(), i == 0);
    }
    // Write errors must be reported wherever they occur: at the first byte, within the 54 header
    // bytes, and just after them in the pixel data.
    for (size_t nAccept : {size_t(0), size_t(20), size_t(60)}) {
        CCodecBMP c(nullptr);
        BSE::CObjectPtr<CRefusingStream> r(new CRefusingStream(nAccept));
        EXPECT_FALSE(EncodeInto(c, Rgb(64, 64), r.Get())) << nAccept;
    }
}

TEST(BMPCodec, Factories) {
    std::unique_ptr<PDF::CCodec> p(PDF::CreateCodecForFileName(nullptr, "a.BMP"));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->GetFormatName(), "BMP");
    p.reset(PDF::CreateCodecForFileName(nullptr, "a.dib"));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->GetFormatName(), "DIB");
    // The default recipe has a complete header but no pixels, which must be enough to recognise
    // the stream.
    auto pInput = Input(MakeBmp(SBmp()));
    p.reset(PDF::CreateCodecForStream(nullptr, pInput.Get()));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->GetFormatName(), "BMP");
}

// Peers ------------------------------------------------------------------------------------

// Our decoding as 8-bit RGB or RGBA samples (palettes expanded).
Bytes Expanded(const SDecoded& d) {
    Bytes out;
    for (const Bytes& r : d.rows) {
        if (d.type != PDF::eCodecPalette) {
            // Cuts the row to its real samples. This assumes 8 bits per sample; single-component
            // grey would stay at one byte per pixel.
            out.insert(out.end(), r.begin(), r.begin() + d.w * d.components);
            continue;
        }
        for (int x = 0; x < d.w; ++x) {
            const int v = (r[static_cast<size_t>(x * d.bits / 8)] >> (8 - d.bits - (x * d.bits) % 8)) & ((1 << d.bits) - 1);
            // An index beyond the palette takes the last entry: with three entries, index 7
            // becomes 2. The palette must not be empty, because the subtraction is unsigned and
            // would wrap.
            const size_t e = std::min<size_t>(static_cast<size_t>(v), d.palette.size() / 3 - 1) * 3;
            out.insert(out.end(), d.palette.begin() + static_cast<long>(e), d.palette.begin() + static_cast<long>(e) + 3);
        }
    }
    return out;
}

// ImageMagick's view of a file as bare samples, in the layout that Expanded produces. Its messages
// are discarded, so a failed conversion shows up as an empty or short result.
Bytes MagickRgb(const std::string& path, bool alpha) {
    return Text(Capture("convert '" + path + "' -depth 8 " + (alpha ? "rgba:-" : "rgb:-") + " 2>/dev/null"));
}

TEST(BMPCodecPeers, FilesOfImageMagickAndNetpbmReadAsImageMagickReadsThem) {
    if (!HasTool("convert") || !HasTool("ppmtobmp"))
        GTEST_SKIP() << "ImageMagick or netpbm missing";
    CTempDir dir;
    // Three separate noise images serve as the colour planes, so the channels are unrelated. The
    // width of 29 isn't a multiple of 4: 24-bit rows take 87 bytes plus 1 of padding, 8-bit rows
    // 29 plus 3.
    const std::string src = dir.Path("src.ppm"), g = dir.Path("g.pgm");
    ASSERT_EQ(Shell("pgmnoise 29 13 > " + g + " && pgmnoise 29 13 > " + dir.Path("r") + " && pgmnoise 29 13 > " +
                    dir.Path("s") + " && rgb3toppm " + g + " " + dir.Path("r") + " " + dir.Path("s") + " > " + src),
              0);
    struct Case {
        std::string name, command;
        // Whether the decoded file must have a fourth component; it also selects RGBA for the
        // comparison.
        bool alpha;
    } cases[] = {
        {"p1.bmp", "pamditherbw -threshold " + g + " | pamtopnm | ppmtobmp -bpp 1", false},
        {"p4.bmp", "pnmquant 16 " + src + " | ppmtobmp -bpp 4", false},
        {"p8.bmp", "pnmquant 200 " + src + " | ppmtobmp -bpp 8", false},
        {"p24.bmp", "ppmtobmp -bpp 24 " + src, false},
        {"m1.bmp", "convert " + src + " -colors 2 -type Palette BMP3:-", false},
        {"m4.bmp", "convert " + src + " -colors 16 -type Palette BMP3:-", false},
        {"m8.bmp", "convert " + src + " -colors 256 -type Palette BMP3:-", false},
        {"rle8.bmp", "convert " + src + " -colors 200 -type Palette -compress RLE BMP3:-", false},
        {"m24.bmp", "convert " + src + " -type TrueColor BMP3:-", false},
        {"555.bmp", "convert " + src + " -define bmp:subtype=RGB555 BMP:-", false},
        {"565.bmp", "convert " + src + " -define bmp:subtype=RGB565 BMP:-", false},
        {"a32.bmp", "convert " + src + " -alpha set -channel A -fx 'i/w' +channel -type TrueColorAlpha BMP:-", true},
    };
    for (const Case& k : cases) {
        const std::string path = dir.Path(k.name);
        ASSERT_EQ(Shell(k.command + " > " + path), 0) << k.name;
        SDecoded d = Read(ReadFile(path));
        ASSERT_TRUE(d.ok) << k.name;
        EXPECT_EQ(d.w, 29);
        EXPECT_EQ(d.components == 4, k.alpha) << k.name;
        // The expectation comes from the very file that was decoded, not from the source image, so
        // losses from quantising and dithering play no part.
        const Bytes expected = MagickRgb(path, k.alpha);
        ASSERT_FALSE(expected.empty()) << k.name;
        EXPECT_EQ(Expanded(d), expected) << k.name;
    }
    // Hand-made files: RLE4, top-down, a gap before the data, 32 bits in a 108-byte header.
    struct Made {
        const char* name;
        SBmp bmp;
        bool alpha;
    };
    std::vector<Made> made;
    {
        SBmp s;
        s.bits = 4, s.w = 6, s.h = 2, s.compression = 2, s.table = Ramp(16);
        // The bottom row is a run of three, 1 2 1, and the literals 4 5 6. The top row is a run of
        // six, 7 8 7 8 7 8.
        s.pixels = {3, 0x12, 0, 3, 0x45, 0x60, 0, 0, 6, 0x78, 0, 1};
        made.push_back({"rle4.bmp", s, false});
    }
    {
        SBmp s;
        // Combines a negative height with a gap, so both the offset and the row order must be
        // right. Each row is 6 bytes and 2 of padding.
        s.w = 2, s.h = -2, s.gap = 10, s.pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
        made.push_back({"topdown.bmp", s, false});
    }
    {
        SBmp s;
        s.bits = 32, s.w = 2, s.h = 1, s.header = 108, s.compression = 3;
        s.masks[0] = 0xFF0000, s.masks[1] = 0xFF00, s.masks[2] = 0xFF, s.masks[3] = 0xFF000000u;
        s.pixels = {10, 20, 30, 255, 40, 50, 60, 255};
        made.push_back({"a108.bmp", s, true});
    }
    for (const Made& m : made) {
        const std::string path = dir.Path(m.name);
        const Bytes file = MakeBmp(m.bmp);
        WriteFile(path, file);
        SDecoded d = Read(file);
        ASSERT_TRUE(d.ok) << m.name;
        EXPECT_EQ(Expanded(d), MagickRgb(path, m.alpha)) << m.name;
    }
}

TEST(BMPCodecPeers, WrittenFilesReadInImageMagickAndNetpbm) {
    if (!HasTool("convert") || !HasTool("bmptoppm"))
        GTEST_SKIP() << "ImageMagick or netpbm missing";
    CTempDir dir;
    std::vector<std::pair<std::string, SEncode>> cases;
    cases.push_back({"rgb", Rgb(13, 5)});
    SEncode g;
    g.w = 13, g.h = 2, g.rows = {Bytes(13, 40), Bytes(13, 200)};
    cases.push_back({"grey", g});
    SEncode p;
    // Three colours at four bits: the table is partial, and the indices stay within 0 to 2. A row
    // of 13 pixels takes 7 bytes, the last half byte being unused.
    p.w = 13, p.h = 2, p.bits = 4, p.type = PDF::eCodecPalette, p.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    p.rows = {Bytes{0x01, 0x21, 0x02, 0x10, 0x12, 0x00, 0x10}, Bytes(7, 0x22)};
    cases.push_back({"palette", p});
    // The variants keep the 13 x 2 size, so their rows must be packed to match: 26 bits in 4 bytes
    // here, 65 bits in 9 for five-bit grey, and 26 bytes for 16 bits.
    SEncode g2 = g;
    g2.bits = 2, g2.rows = {Bytes{0x1B, 0xE4, 0x55, 0x0F}, Bytes{0xFF, 0x00, 0xAA, 0xC0}};
    cases.push_back({"grey2", g2});
    SEncode g5 = g;
    g5.bits = 5, g5.rows = {Bytes(9, 0x5A), Bytes{0xFF, 0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xD8}};
    cases.push_back({"grey5", g5});
    SEncode g16 = g;
    g16.bits = 16, g16.rows = {Bytes(26, 0x81), Bytes(26, 0x3C)};
    cases.push_back({"grey16", g16});
    SEncode k;
    k.w = 3, k.h = 2, k.components = 4, k.type = PDF::eCodecCMYK;
    k.rows = {{0, 0, 0, 0, 200, 10, 30, 0, 0, 0, 0, 255}, {20, 200, 0, 0, 0, 30, 220, 10, 60, 60, 60, 60}};
    cases.push_back({"cmyk", k});
    for (const auto& [name, e] : cases) {
        for (bool bFileHeader : {true, false}) {
            Bytes file = Write(e, bFileHeader);
            ASSERT_FALSE(file.empty()) << name;
            const std::string path = dir.Path(name + (bFileHeader ? ".bmp" : ".dib"));
            if (!bFileHeader) {
                // ImageMagick and netpbm read DIB data behind a file header of their own.
                const Bytes bmp = Write(e, true);
                // Works because both forms are the same after these 14 bytes, so the file size and
                // pixel offset in the borrowed header are right for the DIB too.
                file.insert(file.begin(), bmp.begin(), bmp.begin() + 14);
            }
            WriteFile(path, file);
            CCodecBMP codec(nullptr);
            SDecoded d = Read(file);
            ASSERT_TRUE(d.ok) << name;
            // Our own reading is the reference, so a pass means that three independent readers
            // agree on the written file.
            const Bytes expected = Expanded(d);
            EXPECT_EQ(MagickRgb(path, d.components == 4), expected) << path;
            if (d.components == 4)
                continue; // bmptoppm takes no 32-bit bit fields
            // The second tool turns grey or bitmap output into RGB, so that there are three
            // samples per pixel as in our expansion.
            const Bytes ppm = Text(Capture("bmptoppm " + path + " 2>/dev/null | ppmtoppm"));
            ASSERT_GT(ppm.size(), expected.size()) << path;
            // The samples are at the end of the PPM, so the tail is compared and the header
            // needn't be parsed. The size check before this keeps the start of the range inside
            // the buffer.
            EXPECT_EQ(Bytes(ppm.end() - static_cast<long>(expected.size()), ppm.end()), expected) << path;
        }
    }
}

} // namespace
