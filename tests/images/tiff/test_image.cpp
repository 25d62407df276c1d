// TIFF pages: attributes, the corrections made while reading, validity, and tables kept
// within what a hostile file holds.
#include <gtest/gtest.h>

#include "images/tiff/document.h"
#include "images/tiff/image.h"
#include "images/tiff/samplefilters.h"
#include "base/limits.h"
#include "tiffbuilder.h"

namespace {

using tifftest::Bytes;
using tifftest::CTiffBuilder;
using tifftest::SField;

// Overwrites the first field with the same tag in its place and appends only when there is none,
// so replacing a field does not leave two entries for one tag.
void Replace(std::vector<SField>& fields, const SField& f) {
    for (SField& g : fields)
        if (g.tag == f.tag) {
            g = f;
            return;
        }
    fields.push_back(f);
}

// Removes the first match and returns at once, because the iterator is no longer usable after
// erase. A tag that is not in the list changes nothing.
void Remove(std::vector<SField>& fields, std::uint16_t tag) {
    for (auto it = fields.begin(); it != fields.end(); ++it)
        if (it->tag == tag) {
            fields.erase(it);
            return;
        }
}

TEST(TiffImage, PhotometricCorrections) {
    {
        // Gray with three samples and no extra samples reads as RGB, in the dictionary too.
        CTiffBuilder b;
        // Two pixels of three samples need 6 bytes. Photometric 1 allows one colour sample, so the
        // other two are unexplained without an ExtraSamples field.
        b.AddIFD(b.Image(2, 1, 8, 3, 1, Bytes(6, 1)));
        BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
        TIFF::CPage* page = doc->GetPage(1);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetPhotometric(), TIFF::ePhotometricRGB);
        EXPECT_EQ(page->GetTagValue(TIFF::eTagPhotometric), TIFF::ePhotometricRGB);
        EXPECT_TRUE(page->IsValid());
    }
    {
        // RGB with five samples and one extra sample: the surplus becomes an unspecified extra.
        CTiffBuilder b;
        // RGB accounts for three of the five samples and the declared extra for a fourth. The
        // fifth is added to the list with type 0, so the result is {2, 0} and the declared entry
        // keeps its place.
        std::vector<SField> f = b.Image(2, 1, 8, 5, 2, Bytes(10, 1));
        f.push_back(b.Short(TIFF::eTagExtraSamples, 2));
        b.AddIFD(f);
        BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
        TIFF::CPage* page = doc->GetPage(1);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetExtraSamplesCount(), 2);
        EXPECT_EQ(page->GetExtraSamples()[0], 2);
        EXPECT_EQ(page->GetExtraSamples()[1], 0);
        EXPECT_TRUE(page->IsValid());
    }
    {
        // Missing compression becomes none; a transparency mask becomes 1 bit, 1 sample.
        CTiffBuilder b;
        // Photometric 4 is a transparency mask. The field says 8 bits, but the single byte of data
        // covers a row of eight pixels only at 1 bit each.
        std::vector<SField> f = b.Image(8, 1, 8, 1, 4, Bytes(1, 0xF0));
        Remove(f, TIFF::eTagCompression);
        b.AddIFD(f);
        BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
        TIFF::CPage* page = doc->GetPage(1);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetCompression(), TIFF::eCompressionNone);
        EXPECT_EQ(page->GetBitsPerSample(), 1);
        EXPECT_TRUE(page->IsValid());
    }
}

TEST(TiffImage, StripsTilesAndResolution) {
    {
        // Both strip and tile tables: tiles win.
        CTiffBuilder b;
        std::vector<SField> f = b.Image(4, 4, 8, 1, 1, Bytes(16, 1));
        // The tile data gets its own offset, so the check below can tell the tile table from the
        // strip table.
        const std::uint32_t tile = b.AddData(Bytes(16, 2));
        f.push_back(b.Long(TIFF::eTagTileWidth, 16));
        f.push_back(b.Long(TIFF::eTagTileLength, 16));
        f.push_back(b.Long(TIFF::eTagTileOffsets, tile));
        f.push_back(b.Long(TIFF::eTagTileByteCounts, 16));
        f.push_back(b.Rational(TIFF::eTagXResolution, 100, 1));
        f.push_back(b.Rational(TIFF::eTagYResolution, 50, 1));
        // Unit 3 is the centimetre, and the getters report dots per inch: 100 x 2.54 = 254 and 50
        // x 2.54 = 127.
        f.push_back(b.Short(TIFF::eTagResolutionUnit, 3));
        b.AddIFD(f);
        BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
        TIFF::CPage* page = doc->GetPage(1);
        ASSERT_NE(page, nullptr);
        // The strip table is dropped, not merely ignored, so code that tests the strip count first
        // cannot mistake the page for a striped one.
        EXPECT_EQ(page->GetStripCount(), 0);
        EXPECT_EQ(page->GetTileCount(), 1);
        EXPECT_EQ(page->GetTileOffsets()[0], tile);
        EXPECT_DOUBLE_EQ(page->GetXResolution(), 254.0);
        EXPECT_DOUBLE_EQ(page->GetYResolution(), 127.0);
    }
    {
        // Tile size without tile tables: the strip tables serve as tiles.
        CTiffBuilder b;
        // The one strip entry moves over to the tile table, which leaves no strips and one tile. A
        // 16 x 16 tile covers the whole 4 x 4 image.
        std::vector<SField> f = b.Image(4, 4, 8, 1, 1, Bytes(16, 1));
        f.push_back(b.Long(TIFF::eTagTileWidth, 16));
        f.push_back(b.Long(TIFF::eTagTileLength, 16));
        b.AddIFD(f);
        BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
        TIFF::CPage* page = doc->GetPage(1);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetStripCount(), 0);
        EXPECT_EQ(page->GetTileCount(), 1);
        EXPECT_TRUE(page->IsValid());
    }
}

TEST(TiffImage, RowsPerStripIsClampedToTheHeight) {
    // The values cover zero, values within the height of 4, one above it and the largest 32-bit
    // value, which would turn negative if it were simply cast to int.
    for (std::uint32_t rows : {0u, 1u, 3u, 10u, 0xFFFFFFFFu}) {
        CTiffBuilder b;
        std::vector<SField> f = b.Image(1, 4, 8, 1, 1, Bytes(4, 1));
        const std::uint32_t data = b.AddData(Bytes(4, 9));
        // The two strips hold two one-byte rows each, so the second starts 2 bytes after the
        // first.
        Replace(f, b.Longs(TIFF::eTagStripOffsets, {data, data + 2}));
        Replace(f, b.Longs(TIFF::eTagStripByteCounts, {2, 2}));
        Replace(f, b.Long(TIFF::eTagRowsPerStrip, rows));
        b.AddIFD(f);
        BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
        TIFF::CPage* page = doc->GetPage(1);
        ASSERT_NE(page, nullptr);
        // A zero is replaced by the rows that the strip count implies: 4 rows in 2 strips give 2.
        // Values above 4 become 4, and the rest stay as stored, even 1, with which two strips
        // cover only two rows.
        const int expected = rows == 0 ? 2 : rows > 4 ? 4 : static_cast<int>(rows);
        EXPECT_EQ(page->GetRowsPerStrip(), expected) << rows;
    }
}

TEST(TiffImage, Validity) {
    struct {
        const char* name;
        int bits, samples, photometric, compression;
        bool valid;
    } const cases[] = {
        {"gray 8", 8, 1, 1, 1, true},
        {"G3 with 8 bits", 8, 1, 1, 3, false},
        {"G4 with 1 bit", 1, 1, 0, 4, true},
        {"YCbCr with 16 bits", 16, 3, 6, 1, false},
        {"CMYK with 5 samples", 8, 5, 5, 1, true},
        {"CMYK with 2 samples", 8, 2, 5, 1, true},
        {"photometric 7", 8, 1, 7, 1, false},
        {"photometric 9", 8, 1, 9, 1, false},
        {"unknown compression", 8, 1, 1, 99, false},
        {"JPEG with 4 bits", 4, 1, 1, 7, false},
        {"bits above 64", 100, 1, 1, 1, false},
    };
    // GetPage returns an object for each of these, including the invalid ones, so a non-null page
    // is no promise that it can be decoded. Callers have to ask IsValid as well.
    for (const auto& c : cases) {
        CTiffBuilder b;
        // 64 bytes is more than any valid case needs; the largest, CMYK with 5 samples, takes 2 x
        // 2 x 5 = 20. Lack of data is therefore not what decides the result.
        b.AddIFD(b.Image(2, 2, c.bits, c.samples, c.photometric, Bytes(64, 0), c.compression));
        BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
        TIFF::CPage* page = doc->GetPage(1);
        ASSERT_NE(page, nullptr) << c.name;
        EXPECT_EQ(page->IsValid(), c.valid) << c.name;
    }
}

TEST(TiffImage, HostileCountsNeverAllocateBeyondTheFile) {
    // StripOffsets and StripByteCounts claiming 2^31 entries in a file of about 1 KB.
    CTiffBuilder b;
    std::vector<SField> f = b.Image(16, 16, 8, 1, 1, Bytes(256, 7));
    // All the oversized fields point at this one block of 600 zero bytes, so their tables start
    // inside the file but claim to run far past its end.
    const std::uint32_t table = b.AddData(Bytes(600, 0));
    Replace(f, b.At(TIFF::eTagStripOffsets, TIFF::eTypeLong, 0x7FFFFFFF, table));
    // This count is one more than the largest signed 32-bit integer and would become negative in
    // an int, unlike 0x7FFFFFFF in the other fields.
    Replace(f, b.At(TIFF::eTagStripByteCounts, TIFF::eTypeLong, 0x80000000u, table));
    Replace(f, b.At(TIFF::eTagColorMap, TIFF::eTypeShort, 0x7FFFFFFF, table));
    Replace(f, b.At(TIFF::eTagSubIFDs, TIFF::eTypeLong, 0x7FFFFFFF, table));
    Replace(f, b.At(TIFF::eTagExtraSamples, TIFF::eTypeShort, 0x7FFFFFFF, table));
    b.AddIFD(f);
    ASSERT_LT(b.GetBytes().size(), 2048u);
    BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
    TIFF::CPage* page = doc->GetPage(1);
    ASSERT_NE(page, nullptr);
    // Each LONG entry takes 4 bytes, so a file can hold at most a quarter of its size in entries.
    // Below 2048 bytes that is at most 511 strips, whatever the field claims.
    EXPECT_LE(page->GetStripCount(), static_cast<int>(b.GetBytes().size() / 4));
    // Extra samples and sub-directories have fixed upper limits of their own, and the claimed
    // counts are cut to exactly those.
    EXPECT_EQ(page->GetExtraSamplesCount(), TIFF::CImage::kMaxExtraSamples);
    EXPECT_EQ(page->GetSubIFDCount(), TIFF::CImage::kMaxSubIFDs);
    EXPECT_FALSE(page->IsValid());  // the extra samples do not fit gray
}

TEST(TiffImage, OverlappingStripsAreRefused) {
    CTiffBuilder b;
    std::vector<SField> f = b.Image(64, 40, 8, 1, 1, Bytes(64, 7));
    const std::uint32_t data = b.AddData(Bytes(64, 1));
    // All 40 strips start at the same offset and claim 0x10000000 bytes (256 MiB) each, so
    // together they describe far more data than the file holds.
    std::vector<std::uint32_t> offsets(40, data), counts(40, 0x10000000);
    Replace(f, b.Longs(TIFF::eTagStripOffsets, offsets));
    Replace(f, b.Longs(TIFF::eTagStripByteCounts, counts));
    // One row per strip makes 40 strips the right number for 40 rows, so the table itself is
    // consistent and only the byte counts are out of proportion.
    Replace(f, b.Long(TIFF::eTagRowsPerStrip, 1));
    b.AddIFD(f);
    BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
    TIFF::CPage* page = doc->GetPage(1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetStripCount(), 40);
    EXPECT_TRUE(page->IsValid());  // 40 strips, each clamped to the file: small enough
    // The zeros go at the end, so the offsets already written stay correct. Each strip can now
    // claim about 3,000,000 bytes, and 40 of them about 120,000,000, for a page of only 64 x 40 =
    // 2560 samples.
    b.MutableBytes().resize(b.GetBytes().size() + 3000000, 0);
    BSE::CObjectPtr<TIFF::CDocument> big = b.Open();
    ASSERT_NE(big->GetPage(1), nullptr);
    EXPECT_FALSE(big->GetPage(1)->IsValid());  // each strip now claims the rest of a 3 MB file
}

TEST(TiffImage, ImageLimits) {
    CTiffBuilder b;
    // The page has 9,000,000 pixels but 16 bytes of data. It is still valid, so IsValid does not
    // require the data to be complete.
    b.AddIFD(b.Image(3000, 3000, 8, 1, 1, Bytes(16, 0)));
    BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
    TIFF::CPage* page = doc->GetPage(1);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->IsValid());
    {
        // 1 << 20 is 1,048,576, below the 9,000,000 pixels. The same page object was valid a
        // moment ago, so the limits have to be looked up at each call and not kept from when the
        // page was read.
        BSE::CLimitGuard guard(BSE::ELimit::ImagePixels, 1 << 20);
        EXPECT_FALSE(page->IsValid());
    }
    {
        // The guard of the previous block has ended by now, so the refusal here comes from the
        // width, 3000 against 2000.
        BSE::CLimitGuard guard(BSE::ELimit::ImageWidth, 2000);
        EXPECT_FALSE(page->IsValid());
    }
}

TEST(TiffImage, PaletteWithoutColorMapReadsAsGray) {
    for (int bits : {1, 4, 8}) {
        CTiffBuilder b;
        // Sets the single pixel to the highest index, placed in the top bits of its byte: 0x80 for
        // 1 bit, 0xF0 for 4 bits and 0xFF for 8 bits.
        b.AddIFD(b.Image(1, 1, bits, 1, 3, Bytes(1, static_cast<unsigned char>(((1 << bits) - 1) << (8 - bits)))));
        BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
        TIFF::CPage* page = doc->GetPage(1);
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->IsValid());
        const std::int32_t* map = page->GetColorMap();
        ASSERT_NE(map, nullptr);
        const int top = (1 << bits) - 1;
        EXPECT_EQ(map[0], 0);
        EXPECT_EQ(map[top], 65535);
        // The map stores all red values, then all green, then all blue, with top + 1 entries each.
        // For 4 bits this is 2 x 16 + 15 = 47, the last of 48 entries.
        EXPECT_EQ(map[2 * (top + 1) + top], 65535);
        // The highest index reads as white through the index decoder.
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> rows;
        rows.Attach(page->GetSamplesStream());
        // Indexes narrower than a byte are first spread to one per byte. The decoder is then told
        // 8 bits, because the stream it reads no longer has the depth stated by the page.
        if (bits < 8)
            rows = new TIFF::CUnpackStream(rows, page);
        rows = new TIFF::CIndexDecodeFilter(rows, page, bits < 8 ? 8 : 0);
        unsigned char rgb[3] = {};
        ASSERT_EQ(rows->Read(rgb, 3), 3u) << bits;
        EXPECT_EQ(rgb[0], 255);
        EXPECT_EQ(rgb[1], 255);
        EXPECT_EQ(rgb[2], 255);
    }
    // A palette deeper than 16 bits has no colour map and is invalid.
    CTiffBuilder b;
    // At 24 bits a map would need 3 x 2^24 = 50,331,648 entries, so none is made up for the page.
    b.AddIFD(b.Image(1, 1, 24, 1, 3, Bytes(3, 0)));
    BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
    ASSERT_NE(doc->GetPage(1), nullptr);
    EXPECT_EQ(doc->GetPage(1)->GetColorMap(), nullptr);
    EXPECT_FALSE(doc->GetPage(1)->IsValid());
}

TEST(TiffImage, YCbCrSubsampling) {
    struct {
        std::uint32_t h, v;
        bool valid;
        // The sizes follow width x (h x v + 2) / (h x v), rounded up, because each block of h x v
        // luma samples shares one Cb and one Cr. With width 10, 2x2 gives 10 x 6 / 4 = 15 and 4x2
        // gives 10 x 10 / 8 = 12.5, so 13. A factor of 0 would make the divisor zero, and 3 is not
        // a factor that TIFF allows.
        std::uint64_t rowSize;
    } const cases[] = {{2, 2, true, 15}, {1, 1, true, 30}, {4, 2, true, 13}, {2, 1, true, 20},
                       {0, 2, false, 0}, {3, 1, false, 0}, {2, 0, false, 0}};
    for (const auto& c : cases) {
        CTiffBuilder b;
        std::vector<SField> f = b.Image(10, 4, 8, 3, 6, Bytes(120, 128));
        f.push_back(b.Shorts(TIFF::eTagYCbCrSubSampling, {c.h, c.v}));
        b.AddIFD(f);
        BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
        TIFF::CPage* page = doc->GetPage(1);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->IsValid(), c.valid) << c.h << "x" << c.v;
        if (c.valid) {
            EXPECT_EQ(page->GetRowSize(), c.rowSize) << c.h << "x" << c.v;
        }
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> rows;
        rows.Attach(page->GetSamplesStream());
        // An invalid page must give no sample stream at all, so the factors never reach a decoder.
        EXPECT_EQ(rows.IsNull(), !c.valid);
    }
}

TEST(TiffImage, TagStreamsAndSubImages) {
    CTiffBuilder b;
    const Bytes xmp = {'<', 'x', ':', 'x', 'm', 'p', 'm', 'e', 't', 'a', '/', '>'};
    // The sub-image is added first because its offset is needed for the SubIFDs field. Passing
    // false keeps it out of the page chain, so page 1 is the two-pixel image added later.
    const std::uint32_t sub = b.AddIFD(b.Image(7, 1, 8, 1, 1, Bytes(7, 0)), false);
    std::vector<SField> f = b.Image(2, 1, 8, 1, 1, Bytes(2, 0));
    f.push_back(b.At(TIFF::eTagXMP, TIFF::eTypeByte, static_cast<std::uint32_t>(xmp.size()), b.AddData(xmp)));
    // Three bytes fit into the four-byte value field and are stored in the entry itself, while the
    // 12 bytes of XMP are stored elsewhere and reached by an offset. Reading a tag as a stream has
    // to handle both.
    f.push_back(b.Bytes4(TIFF::eTagICCProfile, TIFF::eTypeUndefined, 3, {1, 2, 3}));
    f.push_back(b.Longs(TIFF::eTagSubIFDs, {sub, 0x7FFFFFF0}));
    b.AddIFD(f);
    BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
    TIFF::CPage* page = doc->GetPage(1);
    ASSERT_NE(page, nullptr);
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> s;
    s.Attach(page->GetXMPMetadata());
    EXPECT_EQ(tifftest::ReadAll(s), xmp);
    s.Attach(page->GetICCProfile());
    EXPECT_EQ(tifftest::ReadAll(s), (Bytes{1, 2, 3}));
    s.Attach(page->GetTagStream(12345));
    EXPECT_TRUE(s.IsNull());
    BSE::CObjectPtr<TIFF::CImage> image;
    // Sub-images are handed to an owning pointer with Attach, unlike pages, which stay with the
    // document and are used as plain pointers.
    image.Attach(page->GetSubImage(0));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetWidth(), 7);
    image.Attach(page->GetSubImage(1));  // beyond the file
    EXPECT_TRUE(image.IsNull());
    // Only one directory is in the chain, so its next link is 0 and no further image exists.
    image.Attach(page->GetNextImage());
    EXPECT_TRUE(image.IsNull());
    EXPECT_FALSE(page->Write());  // writing images is not available
}

TEST(TiffImage, ImageKinds) {
    CTiffBuilder b;
    b.AddIFD(b.Image(2, 1, 8, 3, 2, Bytes(6, 0)));
    BSE::CObjectPtr<TIFF::CDocument> doc = b.Open();
    TIFF::CPage* page = doc->GetPage(1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetImageKind(), 8);
    // Setting a kind rewrites several attributes together: here the photometric changes from RGB
    // to separated and the samples go from 3 to 4.
    page->SetImageKind(9);
    EXPECT_EQ(page->GetPhotometric(), TIFF::ePhotometricSeparated);
    EXPECT_EQ(page->GetSamplesPerPixel(), 4);
    EXPECT_EQ(page->GetImageKind(), 9);
    page->SetImageKind(1);  // unknown: unchanged
    EXPECT_EQ(page->GetImageKind(), 9);
    // The kind is worked out from the attributes and is not remembered as set: 3 selects Group 4
    // compression, and the page then reports 2.
    page->SetImageKind(3);
    EXPECT_EQ(page->GetCompression(), TIFF::eCompressionCCITTT6);
    EXPECT_EQ(page->GetImageKind(), 2);
}

} // namespace
