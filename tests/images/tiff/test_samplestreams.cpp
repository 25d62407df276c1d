// Sample streams and filters: strips, tiles and planes assembled into rows, widening,
// predictor, YCbCr, palette indexes, bit order and PackBits.
#include <gtest/gtest.h>

#include "images/tiff/document.h"
#include "images/tiff/image.h"
#include "images/tiff/packbits.h"
#include "images/tiff/samplefilters.h"
#include "images/tiff/samplestreams.h"
#include "streams/memorystream.h"
#include "tiffbuilder.h"

namespace {

using tifftest::Bytes;
using tifftest::CTiffBuilder;
using tifftest::SField;
using StreamPtr = BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>;

// Overwrites the first entry with the same tag and keeps its place in the list; a tag not found is
// appended. The tests can so redirect the strip entries made by Image without leaving two entries
// of one tag.
void Replace(std::vector<SField>& fields, const SField& f) {
    for (SField& g : fields)
        if (g.tag == f.tag) {
            g = f;
            return;
        }
    fields.push_back(f);
}

// The page is dereferenced unchecked, so it must exist. The stream handed back may still be
// unusable: the planar tests get a non-null pointer whose IsValid is false.
StreamPtr Samples(TIFF::CPage* page) {
    StreamPtr s;
    s.Attach(page->GetSamplesStream());
    return s;
}

StreamPtr Memory(const Bytes& b) {
    return StreamPtr(new BSE::CMemoryStream(b.data(), b.size()));
}

TEST(TiffSampleStreams, StripsDeliverWholeRows) {
    // 3 x 5 gray in strips of 2 rows; the last strip short.
    CTiffBuilder b;
    Bytes pixels(15);
    for (int i = 0; i < 15; ++i)
        pixels[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
    std::vector<SField> f = b.Image(3, 5, 8, 1, 1, pixels);
    const std::uint32_t at = b.AddData(pixels);
    // Points the strips at the second copy of the pixels. Two rows of 3 bytes make 6 bytes a
    // strip, so strips start at 0, 6 and 12, and the fifth row leaves 3 bytes for the last.
    Replace(f, b.Longs(TIFF::eTagStripOffsets, {at, at + 6, at + 12}));
    Replace(f, b.Longs(TIFF::eTagStripByteCounts, {6, 6, 3}));
    Replace(f, b.Long(TIFF::eTagRowsPerStrip, 2));
    b.AddIFD(f);
    BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
    TIFF::CPage* page = doc->GetPage(1);
    ASSERT_NE(page, nullptr);
    StreamPtr s = Samples(page);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetLength(), 15);
    unsigned char two[2];
    // A buffer shorter than the 3-byte row yields nothing and must leave the position alone, or
    // the following reads would start in the middle of a row.
    EXPECT_EQ(s->Read(two, 2), 0u);  // less than a row
    EXPECT_EQ(s->Tell(), 0);
    // Seeking is refused even though 3 is a row boundary; a skip of zero bytes succeeds because
    // nothing has to move.
    EXPECT_FALSE(s->Seek(3));
    EXPECT_TRUE(s->Skip(0));
    unsigned char buf[7];
    // Seven bytes have room for two whole rows, so 6 are delivered and the seventh stays
    // untouched. Position 6 is also the start of the second strip, so the next read begins in a
    // new strip.
    EXPECT_EQ(s->Read(buf, 7), 6u);
    EXPECT_EQ(s->Tell(), 6);
    EXPECT_EQ(tifftest::ReadAll(s, 3), Bytes(pixels.begin() + 6, pixels.end()));
    ASSERT_TRUE(s->Reset());
    EXPECT_EQ(tifftest::ReadAll(s, 64), pixels);
}

TEST(TiffSampleStreams, TilesAreCroppedToTheImage) {
    // 100 x 70 gray in 64 x 64 tiles: the right-hand columns and the bottom rows are dropped.
    const int W = 100, H = 70, T = 64;
    CTiffBuilder b;
    std::vector<std::uint32_t> offsets, counts;
    // Two tiles each way cover 128 x 128 pixels, enough for 100 x 70. Tiles are stored left to
    // right, then top to bottom.
    for (int ty = 0; ty < 2; ++ty)
        for (int tx = 0; tx < 2; ++tx) {
            Bytes tile(T * T);
            // Each value depends on the pixel's place in the whole image, x + 3y modulo 256, so
            // the final check needs no knowledge of tiles. The first byte of the right-hand top
            // tile is 64, the value expected at x = 64, y = 0. The padding holds such values too
            // and would show up if it were not cropped.
            for (int y = 0; y < T; ++y)
                for (int x = 0; x < T; ++x)
                    tile[static_cast<std::size_t>(y * T + x)] = static_cast<unsigned char>((tx * T + x) + 3 * (ty * T + y));
            offsets.push_back(b.AddData(tile));
            counts.push_back(T * T);
        }
    std::vector<SField> f = b.Image(W, H, 8, 1, 1, Bytes(1, 0));
    // Relies on the order in which Image lists its entries: strip offsets at index 5, byte counts
    // last. Both removals must come before the tile entries are appended, or pop_back would take
    // away a tile entry.
    f.erase(f.begin() + 5);  // no strip offsets
    f.pop_back();            // no strip byte counts
    f.push_back(b.Long(TIFF::eTagTileWidth, T));
    f.push_back(b.Long(TIFF::eTagTileLength, T));
    f.push_back(b.Longs(TIFF::eTagTileOffsets, offsets));
    f.push_back(b.Longs(TIFF::eTagTileByteCounts, counts));
    b.AddIFD(f);
    BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
    TIFF::CPage* page = doc->GetPage(1);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetTileCount(), 4);
    StreamPtr s = Samples(page);
    const Bytes rows = tifftest::ReadAll(s, 250);
    // The four tiles hold 16384 bytes, but the cropped image has just 100 * 70 = 7000.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(W * H));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(rows[static_cast<std::size_t>(y * W + x)], static_cast<unsigned char>(x + 3 * y)) << x << "," << y;
}

TEST(TiffSampleStreams, PlanesAreInterleaved) {
    for (int bits : {8, 4, 16}) {
        // 3 pixels, 2 rows, planes R G B, one strip a plane.
        const int W = 3, H = 2;
        CTiffBuilder b;
        std::vector<std::uint32_t> offsets, counts;
        // Bytes in one row of one plane, rounded up: 3 for 8 bits, 2 for 4 bits (12 bits used) and
        // 6 for 16 bits.
        const std::size_t planeRow = static_cast<std::size_t>((W * bits + 7) / 8);
        for (int p = 0; p < 3; ++p) {
            Bytes plane(planeRow * H, 0);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    // Encodes plane, column and row in the value, so a sample taken from the wrong
                    // place is noticed. The mask keeps what fits: plane 2, x = 2, y = 1 gives 18,
                    // which is stored as 2 with 4 bits. For 16 bits the value stays within one
                    // byte and the other byte is the fixed 0xAB.
                    const unsigned v = static_cast<unsigned>(p * 4 + x + y * 8) & ((1u << std::min(bits, 8)) - 1);
                    unsigned char* row = plane.data() + static_cast<std::size_t>(y) * planeRow;
                    if (bits == 8)
                        row[x] = static_cast<unsigned char>(v);
                    else if (bits == 16)
                        row[2 * x] = static_cast<unsigned char>(v), row[2 * x + 1] = 0xAB;
                    else
                        row[x / 2] |= static_cast<unsigned char>(v << (x % 2 == 0 ? 4 : 0));
                }
            offsets.push_back(b.AddData(plane));
            counts.push_back(static_cast<std::uint32_t>(plane.size()));
        }
        // The single data byte is a placeholder; the strip entries are redirected to the three
        // planes right after.
        std::vector<SField> f = b.Image(W, H, bits, 3, 2, Bytes(1, 0));
        Replace(f, b.Longs(TIFF::eTagStripOffsets, offsets));
        Replace(f, b.Longs(TIFF::eTagStripByteCounts, counts));
        f.push_back(b.Short(TIFF::eTagPlanarConfig, 2));
        b.AddIFD(f);
        BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
        TIFF::CPage* page = doc->GetPage(1);
        ASSERT_NE(page, nullptr);
        StreamPtr s = Samples(page);
        ASSERT_TRUE(s && s->IsValid()) << bits;
        const Bytes rows = tifftest::ReadAll(s, 64);
        // The first pixel takes sample 0 of each plane, 0, 4 and 8, then the next pixel follows
        // with 1, 5 and 9. With 4 bits the same values are packed without gaps between pixels: 0,
        // 4, 8, 1 become 0x04, 0x81 together with the 5 that follows as 0x59.
        if (bits == 8) {
            EXPECT_EQ(rows, (Bytes{0, 4, 8, 1, 5, 9, 2, 6, 10, 8, 12, 16, 9, 13, 17, 10, 14, 18}));
        } else if (bits == 16) {
            // 2 rows of 3 pixels with 3 samples of 2 bytes. The 0xAB after each value shows that
            // the two bytes of a sample stay together and in file order.
            ASSERT_EQ(rows.size(), 36u);
            EXPECT_EQ(Bytes(rows.begin(), rows.begin() + 6), (Bytes{0, 0xAB, 4, 0xAB, 8, 0xAB}));
        } else {
            // 9 samples of 4 bits: 5 bytes a row, the last 4 bits zero.
            EXPECT_EQ(rows, (Bytes{0x04, 0x81, 0x59, 0x26, 0xA0, 0x8C, 0x09, 0xD1, 0xAE, 0x20}));
        }
    }
}

TEST(TiffSampleStreams, PlanarStripsThatDoNotDivideAreUnusable) {
    CTiffBuilder b;
    std::vector<SField> f = b.Image(2, 2, 8, 3, 2, Bytes(12, 0));
    const std::uint32_t at = b.AddData(Bytes(12, 1));
    // Two strips cannot be shared out evenly among three planes. The 12 bytes in total are right
    // for 2 x 2 RGB, so the strip count is what makes the layout unusable.
    Replace(f, b.Longs(TIFF::eTagStripOffsets, {at, at + 6}));
    Replace(f, b.Longs(TIFF::eTagStripByteCounts, {6, 6}));
    f.push_back(b.Short(TIFF::eTagPlanarConfig, 2));
    b.AddIFD(f);
    BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
    TIFF::CPage* page = doc->GetPage(1);
    ASSERT_NE(page, nullptr);
    StreamPtr s = Samples(page);
    // A stream object is returned even for an unusable layout, so callers have to ask IsValid;
    // testing the pointer is not enough. Reading such a stream gives no data.
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->IsValid());
    EXPECT_TRUE(tifftest::ReadAll(s).empty());
}

TEST(TiffSampleStreams, TiledSeparatePlanesAreUnusable) {
    CTiffBuilder b;
    std::vector<SField> f = b.Image(16, 16, 8, 3, 2, Bytes(1, 0));
    f.erase(f.begin() + 5);
    f.pop_back();
    f.push_back(b.Short(TIFF::eTagPlanarConfig, 2));
    f.push_back(b.Long(TIFF::eTagTileWidth, 16));
    f.push_back(b.Long(TIFF::eTagTileLength, 16));
    // One complete 16 x 16 tile for each plane, so no data is lacking; it is the combination of
    // tiles with separate planes that is rejected. The tile count of 3 includes the tiles of all
    // planes.
    f.push_back(b.Longs(TIFF::eTagTileOffsets, {b.AddData(Bytes(256, 1)), b.AddData(Bytes(256, 2)), b.AddData(Bytes(256, 3))}));
    f.push_back(b.Longs(TIFF::eTagTileByteCounts, {256, 256, 256}));
    b.AddIFD(f);
    BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
    TIFF::CPage* page = doc->GetPage(1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetTileCount(), 3);
    StreamPtr s = Samples(page);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->IsValid());
    EXPECT_TRUE(tifftest::ReadAll(s).empty());
}

TEST(TiffSampleStreams, UnpackAndIntegerWidening) {
    {
        // 1-bit rows of width 10: 10 bytes of 0 or 255, each row from the next source byte.
        CTiffBuilder b;
        // 0xA5 0xC0 is 10100101 11 followed by six padding bits. These must be dropped at the end
        // of the row, so that the second row starts at 0xFF and not inside 0xC0.
        b.AddIFD(b.Image(10, 2, 1, 1, 1, Bytes{0xA5, 0xC0, 0xFF, 0x40}));
        BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
        TIFF::CPage* page = doc->GetPage(1);
        StreamPtr s(new TIFF::CUnpackStream(Samples(page), page));
        EXPECT_EQ(tifftest::ReadAll(s, 7), (Bytes{255, 0, 255, 0, 0, 255, 0, 255, 255, 255,
                                                   255, 255, 255, 255, 255, 255, 255, 255, 0, 255}));
    }
    {
        CTiffBuilder b;
        // 0x1B is 00 01 10 11. Two-bit samples are scaled by 255 / 3 = 85, giving 0, 85 and 170;
        // the fourth sample lies outside the width of 3.
        b.AddIFD(b.Image(3, 1, 2, 1, 1, Bytes{0x1B}));
        BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
        TIFF::CPage* page = doc->GetPage(1);
        StreamPtr s(new TIFF::CUnpackStream(Samples(page), page));
        EXPECT_EQ(tifftest::ReadAll(s), (Bytes{0, 85, 170}));
    }
    // The integer stream delivers the high byte first whatever the byte order of the file, so both
    // files must give the same four bytes.
    for (bool be : {false, true}) {
        CTiffBuilder b(be);
        const Bytes sample = be ? Bytes{0x12, 0x34, 0xAB, 0xCD} : Bytes{0x34, 0x12, 0xCD, 0xAB};
        b.AddIFD(b.Image(2, 1, 16, 1, 1, sample));
        BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
        TIFF::CPage* page = doc->GetPage(1);
        StreamPtr s(page->CreateIntegerSampleStream(Samples(page)));
        unsigned char out[5];
        EXPECT_EQ(s->Read(out, 5), 4u);
        EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x12, 0x34, 0xAB, 0xCD})) << be;
    }
    {
        // 12-bit samples 0xFFF and 0x800 become 0xFFFF and 0x8007 (scaled, rounded down);
        // a source that ends pads the rest of a read with 0xFF.
        CTiffBuilder b;
        // The samples are packed without a gap: FF F8 00 splits into FFF and 800. Scaling 0x800
        // gives 2048 * 65535 / 4095 = 32775.5, rounded down to 0x8007.
        b.AddIFD(b.Image(2, 1, 12, 1, 1, Bytes{0xFF, 0xF8, 0x00}));
        BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
        TIFF::CPage* page = doc->GetPage(1);
        StreamPtr s(page->CreateIntegerSampleStream(Samples(page)));
        unsigned char out[6];
        // The two samples fill 4 of the 6 bytes and the rest is padded, yet the count reported is
        // the full 6. The end of the data becomes visible with the next read, which returns 0.
        ASSERT_EQ(s->Read(out, 6), 6u);
        EXPECT_EQ(Bytes(out, out + 6), (Bytes{0xFF, 0xFF, 0x80, 0x07, 0xFF, 0xFF}));
        EXPECT_EQ(s->Read(out, 6), 0u);
    }
}

// A page of one strip with the given predictor data.
TEST(TiffSampleFilters, Predictor) {
    // Differences are taken between samples of the same channel: in the RGB case the second red is
    // 10 + 1 = 11. The 16-bit cases add whole numbers in file byte order and wrap around: 0xFFFF +
    // 2 = 1. Adding byte by byte would lose the carry.
    struct {
        const char* name;
        int bits, samples;
        bool be;
        Bytes stored, decoded;
    } const cases[] = {
        {"8 bits", 8, 3, false, {10, 20, 30, 1, 1, 1}, {10, 20, 30, 11, 21, 31}},
        {"16 bits little-endian", 16, 1, false, {0xFF, 0xFF, 0x02, 0x00}, {0xFF, 0xFF, 0x01, 0x00}},
        {"16 bits big-endian", 16, 1, true, {0xFF, 0xFF, 0x00, 0x02}, {0xFF, 0xFF, 0x00, 0x01}},
        {"4 bits pass unchanged", 4, 1, false, {0x12, 0x34}, {0x12, 0x34}},
    };
    for (const auto& c : cases) {
        CTiffBuilder b(c.be);
        // Derives the width from the stored bytes so that they form exactly one row: 6 bytes of 3
        // x 8 bits are 2 pixels, 2 bytes of 4 bits are 4 pixels.
        const int width = static_cast<int>(c.stored.size() * 8 / static_cast<std::size_t>(c.bits * c.samples));
        std::vector<SField> f = b.Image(width, 1, c.bits, c.samples, c.samples == 3 ? 2 : 1, c.stored);
        f.push_back(b.Short(TIFF::eTagPredictor, 2));
        b.AddIFD(f);
        BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
        TIFF::CPage* page = doc->GetPage(1);
        ASSERT_NE(page, nullptr) << c.name;
        StreamPtr s(new TIFF::CPredictorDecodeFilter(page, Memory(c.stored)));
        EXPECT_EQ(tifftest::ReadAll(s), c.decoded) << c.name;
        // The encoder must undo the decoder exactly. The refused short write must leave nothing in
        // the sink, since the sink is compared with the stored row as a whole.
        if (c.bits == 8) {
            BSE::CObjectPtr<BSE::CMemoryStream> sink(new BSE::CMemoryStream());
            StreamPtr e(new TIFF::CPredictorEncodeFilter(page, sink));
            EXPECT_EQ(e->Write(c.decoded.data(), 2), 0u);  // less than a row
            EXPECT_EQ(e->Write(c.decoded.data(), c.decoded.size()), c.decoded.size());
            sink->Reset();
            EXPECT_EQ(tifftest::ReadAll(sink), c.stored);
        }
    }
}

TEST(TiffSampleFilters, YCbCrUsesWholeDataUnits) {
    // Width 3 with 2 x 2 subsampling: two data units a band, the second half outside.
    CTiffBuilder b;
    // A data unit is four Y values, left to right and top to bottom, then one Cb and one Cr. Width
    // 3 needs two units, and the 10s belong to the column outside the image.
    const Bytes units = {128, 128, 128, 128, 128, 128,  // gray 128
                         255, 10, 255, 10, 128, 255};   // Y 255 and 10, Cr 255
    std::vector<SField> f = b.Image(3, 2, 8, 3, 6, units);
    f.push_back(b.Shorts(TIFF::eTagYCbCrSubSampling, {2, 2}));
    b.AddIFD(f);
    BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
    TIFF::CPage* page = doc->GetPage(1);
    ASSERT_NE(page, nullptr);
    StreamPtr s = Samples(page);
    const Bytes rgb = tifftest::ReadAll(s, 9);
    ASSERT_EQ(rgb.size(), 18u);
    EXPECT_EQ(Bytes(rgb.begin(), rgb.begin() + 6), (Bytes{128, 128, 128, 128, 128, 128}));
    // Index 6 is red of the third pixel in the first row, index 15 the same in the second row.
    // Taking the Y of 10 by mistake would give about 10 + 1.402 * 127 = 188, so the test would
    // notice it.
    EXPECT_EQ(rgb[6], 255);  // Y 255 with Cr 255: red clipped
    EXPECT_EQ(rgb[15], 255);
    EXPECT_EQ(Bytes(rgb.begin() + 9, rgb.begin() + 12), (Bytes{128, 128, 128}));
    // An odd height: the last band hands out one row.
    CTiffBuilder odd;
    std::vector<SField> g = odd.Image(2, 1, 8, 3, 6, Bytes{128, 128, 128, 128, 128, 128});
    g.push_back(odd.Shorts(TIFF::eTagYCbCrSubSampling, {2, 2}));
    odd.AddIFD(g);
    BSE::CObjectPtr<TIFF::CDocument> d2 = odd.Open();
    // The unit holds two rows but the image has one, so 2 pixels * 3 bytes are expected, not 12.
    StreamPtr s2 = Samples(d2->GetPage(1));
    EXPECT_EQ(tifftest::ReadAll(s2).size(), 6u);
}

TEST(TiffSampleFilters, SixteenBitPaletteIndexes) {
    CTiffBuilder b;
    // The color map stores all reds, then all greens, then all blues, each block with 65536
    // entries. Index 1 therefore looks up entries 1, 65537 and 131073.
    std::vector<std::uint32_t> map(3 * 65536, 0);
    map[1] = 0x1234;
    map[65536 + 1] = 0x5678;
    map[131072 + 1] = 0x9ABC;
    std::vector<SField> f = b.Image(1, 1, 16, 1, 3, Bytes{0x01, 0x00});
    f.push_back(b.At(TIFF::eTagColorMap, TIFF::eTypeShort, 3 * 65536, b.AddShorts(map)));
    b.AddIFD(f);
    BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
    TIFF::CPage* page = doc->GetPage(1);
    ASSERT_NE(page, nullptr);
    StreamPtr s(new TIFF::CIndexDecodeFilter(Samples(page), page));
    // The 16-bit map values come out whole, high byte first, although the index itself was stored
    // low byte first.
    EXPECT_EQ(tifftest::ReadAll(s), (Bytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}));
}

TEST(TiffSampleFilters, BitReversalAndInversion) {
    StreamPtr swap(new TIFF::CSwapBitsFilter(Memory({0xB4, 0x01, 0x03, 0x00})));
    EXPECT_EQ(tifftest::ReadAll(swap), (Bytes{0x2D, 0x80, 0xC0, 0x00}));
    StreamPtr inv(new TIFF::CInvertFilter(Memory({0xB4, 0x00})));
    EXPECT_EQ(tifftest::ReadAll(inv), (Bytes{0x4B, 0xFF}));
    StreamPtr skip(new TIFF::CSwapBitsFilter(Memory({0x01, 0x02, 0x04})));
    // Skipping counts bytes of the source, so two are passed over and 0x04 is left, reversed to
    // 0x20. Unlike the strip stream, this filter can also seek back after reaching the end.
    EXPECT_TRUE(skip->Skip(2));
    EXPECT_EQ(tifftest::ReadAll(skip), (Bytes{0x20}));
    EXPECT_TRUE(skip->Seek(0));
    EXPECT_EQ(tifftest::ReadAll(skip), (Bytes{0x80, 0x40, 0x20}));
}

TEST(TiffPackBits, Decoding) {
    // A control byte n up to 127 copies the next n + 1 bytes, one above 128 repeats the next byte
    // 257 - n times, and 128 does nothing. So 0x02 copies three bytes and 0xFE repeats 0x44 three
    // times. In the cut literal, 0x03 promises four bytes; the three lacking ones become 0xFF.
    struct {
        const char* name;
        Bytes coded, decoded;
    } const cases[] = {
        {"runs", {0x02, 0x41, 0x42, 0x43, 0xFE, 0x44, 0x80, 0x00, 0x45}, {0x41, 0x42, 0x43, 0x44, 0x44, 0x44, 0x45}},
        {"literal cut short", {0x03, 0x41}, {0x41, 0xFF, 0xFF, 0xFF}},
        {"empty", {}, {}},
        {"no-op only", {0x80, 0x80}, {}},
    };
    for (const auto& c : cases) {
        StreamPtr s(new TIFF::CPackBitsDecodeFilter(Memory(c.coded)));
        EXPECT_EQ(tifftest::ReadAll(s, 2), c.decoded) << c.name;
        // Reset has to discard the state of the current run as well as rewind the source, for the
        // second pass must give the same bytes.
        ASSERT_TRUE(s->Reset());
        EXPECT_EQ(tifftest::ReadAll(s), c.decoded) << c.name;
    }
}

TEST(TiffPackBits, Encoding) {
    // A run covers at most 128 bytes, so 200 equal bytes need two: 0x81 repeats 257 - 129 = 128
    // times and 0xB9 the other 72.
    struct {
        const char* name;
        Bytes row, coded;
    } const cases[] = {
        {"replicate then literal", {0x41, 0x41, 0x41, 0x42, 0x43}, {0xFE, 0x41, 0x01, 0x42, 0x43}},
        {"literal then replicate", {0x41, 0x42, 0x42}, {0x00, 0x41, 0xFF, 0x42}},
        {"one byte", {0x41}, {0x00, 0x41}},
        {"200 equal", Bytes(200, 0x41), {0x81, 0x41, 0xB9, 0x41}},
    };
    for (const auto& c : cases) {
        BSE::CObjectPtr<BSE::CMemoryStream> sink(new BSE::CMemoryStream());
        {
            BSE::CObjectPtr<TIFF::CPackBitsEncodeFilter> e(new TIFF::CPackBitsEncodeFilter(sink, c.row.size()));
            // A row of one byte has no shorter non-empty write to try. For the others the
            // incomplete row is refused and must not reach the sink.
            if (c.row.size() > 1) {
                EXPECT_EQ(e->Write(c.row.data(), c.row.size() - 1), 0u) << c.name;
            }
            EXPECT_EQ(e->Write(c.row.data(), c.row.size()), c.row.size()) << c.name;
        }
        sink->Reset();
        const Bytes coded = tifftest::ReadAll(sink);
        EXPECT_EQ(coded, c.coded) << c.name;
        StreamPtr back(new TIFF::CPackBitsDecodeFilter(Memory(coded)));
        EXPECT_EQ(tifftest::ReadAll(back), c.row) << c.name;
    }
    // 300 literal bytes: a run of 128, then the rest; rows never share a run.
    Bytes row(300);
    // Neighbouring values differ by 7 modulo 256, so no two adjacent bytes are equal and nothing
    // can be coded as a repeat.
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<unsigned char>(i * 7);
    Bytes two = row;
    two.insert(two.end(), row.begin(), row.end());
    BSE::CObjectPtr<BSE::CMemoryStream> sink(new BSE::CMemoryStream());
    {
        BSE::CObjectPtr<TIFF::CPackBitsEncodeFilter> e(new TIFF::CPackBitsEncodeFilter(sink, row.size()));
        // 599 bytes hold one complete row of 300, so 300 are taken. The caller has to offer the
        // remainder again, which the next write does from the start of the second row.
        EXPECT_EQ(e->Write(two.data(), two.size() - 1), row.size());
        EXPECT_EQ(e->Write(two.data() + row.size(), row.size()), row.size());
    }
    sink->Reset();
    const Bytes coded = tifftest::ReadAll(sink);
    // The control byte 127 announces 128 literal bytes, the longest literal run.
    EXPECT_EQ(coded[0], 127);
    StreamPtr back(new TIFF::CPackBitsDecodeFilter(Memory(coded)));
    EXPECT_EQ(tifftest::ReadAll(back), two);
}

TEST(TiffSampleStreams, FillOrderAndPackBitsStrips) {
    // PackBits FE 41 00 40 03 01 03 02 00 stored with each byte's bits reversed.
    CTiffBuilder b;
    std::vector<SField> f =
        b.Image(4, 2, 8, 1, 1, Bytes{0x7F, 0x82, 0x00, 0x02, 0xC0, 0x80, 0xC0, 0x40, 0x00}, 32773);
    f.push_back(b.Short(TIFF::eTagFillOrder, 2));
    b.AddIFD(f);
    BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
    TIFF::CPage* page = doc->GetPage(1);
    ASSERT_NE(page, nullptr);
    StreamPtr s = Samples(page);
    // The bits must be turned back before PackBits sees the data: 0x7F becomes 0xFE, a repeat of
    // three, whereas unreversed it would announce 128 literal bytes. The second run, four
    // literals, fills the second row.
    EXPECT_EQ(tifftest::ReadAll(s), (Bytes{0x41, 0x41, 0x41, 0x40, 0x01, 0x03, 0x02, 0x00}));
}

} // namespace
