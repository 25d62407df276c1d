// The TIFF codec: probing, writing every colour type and reading it back through the
// factories, the photometric and compression choices, resolution limits, inversion of
// WhiteIsZero rows and the stored data handed out with the decode flag cleared.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codec_test_util.h"
#include "images/codecs/codec.h"
#include "images/codecs/codectiff.h"
#include "images/tiff/document.h"
#include "images/tiff/image.h"
#include "streams/memorystream.h"

namespace {

using codectest::Bytes;
using codectest::Input;
using PDF::CCodec;

// Writes small patterned images through the TIFF codec, then checks both the tags in the file and
// the samples read back. Make fills an SImage, WriteAll sends a list of them through one codec
// into memory as successive pages, Pages looks at the result with the TIFF classes, and Reader
// opens it with the codec chosen from its contents. WriteTiffPage goes round the codec's writer
// where a test needs a given photometric and compression in the file. In writing, attributes are
// set before BeginImage, rows follow, then EndImage, and Close comes last; in reading, ReadImage
// with a page number counted from 1 comes before ReadRow.
struct SImage {
    // The compression is in the codec's own numbering, not that of the TIFF tag: in the tests
    // below, 1 is written as tag value 7 for RGB and 6 as tag value 4.
    int w = 9, h = 5, bits = 8, components = 1, type = PDF::eCodecGray, compression = 0;
    double res = 150;
    // -1 stands for no transparent index; 0 would be a real palette entry.
    int transparent = -1;
    // Three bytes per entry, red, green and blue; when empty, WriteAll sets no palette at all.
    Bytes palette;
    std::vector<Bytes> rows;
};

// Rounds the bits of a row up to whole bytes: 9 pixels of one 4-bit component are 36 bits, and (36
// + 7) / 8 gives 5 bytes.
std::size_t RowBytes(const SImage& s) {
    return (static_cast<std::size_t>(s.w) * s.components * s.bits + 7) / 8;
}

// Builds a 9x5 image whose bytes depend on column and row, so swapped rows or shifted bytes show
// up: row 0 starts 3, 32, 61 and row 1 starts at 74. The palette stays empty and is left to the
// caller.
SImage Make(int type, int components, int bits, int compression = 0) {
    SImage s;
    s.type = type;
    s.components = components;
    s.bits = bits;
    s.compression = compression;
    for (int y = 0; y < s.h; ++y) {
        Bytes row(RowBytes(s));
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<unsigned char>(i * 29 + static_cast<std::size_t>(y) * 71 + 3);
        // Tests compare whole rows, so unused bits must have a known value. With 9 pixels of 1
        // bit, 9 % 8 is 1, the shift is 7 and the mask 0x80 keeps one bit. The outer % 8 turns a
        // shift of 8 into 0 when the row ends on a byte boundary; otherwise the last byte would be
        // wiped.
        if (bits < 8) // pad bits clear
            row.back() &= static_cast<unsigned char>(0xFF << ((8 - (s.w * components * bits) % 8) % 8));
        s.rows.push_back(row);
    }
    return s;
}

// Writes the images through the codec the file name chooses.
Bytes WriteAll(std::vector<SImage>& images) {
    // The typed zeros select the constructor taking two sizes; a bare 0 could also convert to the
    // pointer of the data-and-size constructor used in Pages.
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(std::size_t(0), std::size_t(0)));
    std::unique_ptr<CCodec> codec(PDF::CreateCodecForFileName(nullptr, "out.tif"));
    // EXPECT and an explicit return, since gtest's ASSERT macros work only in functions returning
    // void. The empty result then fails the caller's page check.
    EXPECT_NE(codec, nullptr);
    if (!codec)
        return {};
    EXPECT_STREQ(codec->GetFormatName(), "TIFF");
    EXPECT_TRUE(codec->Create(memory.Get()));
    for (SImage& s : images) {
        // One codec serves all the pages, so the attributes are set anew for each image before
        // BeginImage; otherwise a page could take over those of the one before.
        codec->SetWidth(s.w);
        codec->SetHeight(s.h);
        codec->SetBitsPerComponent(s.bits);
        codec->SetComponents(s.components);
        codec->SetColorType(s.type);
        codec->SetCompression(s.compression);
        codec->SetQuality(90);
        codec->SetResolutionX(s.res);
        codec->SetResolutionY(s.res);
        if (!s.palette.empty()) {
            // The codec gets the raw pointer and nothing here frees it, so each image passes its
            // own heap copy rather than the vector's buffer.
            unsigned char* p = new unsigned char[s.palette.size()];
            std::copy(s.palette.begin(), s.palette.end(), p);
            codec->SetPalette(p);
            // Counted in entries, not bytes: 48 bytes are 16 entries.
            codec->SetPaletteSize(static_cast<int>(s.palette.size() / 3));
        }
        codec->SetTransparentIndex(s.transparent);
        EXPECT_TRUE(codec->BeginImage());
        for (int y = 0; y < s.h; ++y)
            EXPECT_TRUE(codec->WriteRow(y, s.rows[static_cast<std::size_t>(y)].data()));
        EXPECT_TRUE(codec->EndImage());
    }
    // Closed before the memory is read, so that whatever the codec writes at the end is in the
    // returned bytes.
    EXPECT_TRUE(codec->Close());
    return codectest::Contents(memory.Get());
}

// The file's pages as the TIFF reader sees them.
struct SPageInfo {
    int photometric, compression, samples, bits;
};
std::vector<SPageInfo> Pages(const Bytes& file) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(file.data(), file.size()));
    BSE::CObjectPtr<TIFF::CDocument> document(new TIFF::CDocument(memory, nullptr, false));
    std::vector<SPageInfo> result;
    // GetPage counts from 1, while the PageNumber tag checked below counts from 0.
    for (int n = 1; n <= document->GetPageCount(); ++n) {
        TIFF::CPage* page = document->GetPage(n);
        // A page that cannot be had ends the list early, and the callers' check of the size then
        // fails.
        if (page == nullptr)
            break;
        result.push_back({page->GetPhotometric(), page->GetCompression(), page->GetSamplesPerPixel(),
                          page->GetBitsPerSample()});
        EXPECT_EQ(page->GetPageNumber()[0], static_cast<std::uint32_t>(n - 1));
    }
    return result;
}

// Returns null both when no codec recognises the bytes and when Open fails, so callers need one
// check. The stream goes back through the reference, so the caller keeps it alive while reading
// from the codec.
std::unique_ptr<CCodec> Reader(const Bytes& file, BSE::CObjectPtr<BSE::CBufferedInputStream>& input) {
    input = Input(file);
    std::unique_ptr<CCodec> codec(PDF::CreateCodecForStream(nullptr, input.Get()));
    if (codec && !codec->Open(input.Get()))
        codec.reset();
    return codec;
}

TEST(TiffCodec, Probe) {
    // A TIFF header is the byte order mark followed by 42 in that order: 2A 00 after II, 00 2A
    // after MM. The refused rows hold 42 in the wrong order, 43 (BigTIFF), streams shorter than
    // the four bytes, and the start of a HEIC file.
    struct SCase {
        Bytes data;
        bool tiff;
    } cases[] = {
        {{'I', 'I', 0x2A, 0}, true},  {{'M', 'M', 0, 0x2A}, true},  {{'M', 'M', 0x2A, 0}, false},
        {{'I', 'I', 0x2B, 0}, false}, {{'I', 'I', 0x2A}, false},    {{'I'}, false},
        {{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c'}, false},
    };
    for (const SCase& c : cases) {
        auto input = Input(c.data);
        // Chosen by name, so that the TIFF codec itself is asked even about data the stream
        // factory would give to no codec or to another.
        std::unique_ptr<CCodec> codec(PDF::CreateCodecForFileName(nullptr, "x.tif"));
        ASSERT_NE(codec, nullptr);
        EXPECT_EQ(codec->ProbeStream(input.Get()), c.tiff) << c.data.size();
    }
}

// Every colour type written and read back with the same rows; three pages numbered 0, 1, 2.
TEST(TiffCodec, ColourTypesRoundTrip) {
    // The components include alpha, hence 5 for CMYK with alpha. Alpha does not change the
    // photometric: 1 is BlackIsZero, 2 RGB, 3 palette, 5 separated inks, 8 CIELab. Rows are
    // compared byte for byte, so a lossy compression has no place in this table.
    struct SCase {
        const char* name;
        int type, components, bits, compression;
        int photometric; // expected in the file
    } cases[] = {
        {"gray", PDF::eCodecGray, 1, 8, 3, 1},        {"gray16", PDF::eCodecGray, 1, 16, 2, 1},
        {"gray-alpha", PDF::eCodecGrayAlpha, 2, 8, 3, 1}, {"rgb", PDF::eCodecRGB, 3, 8, 2, 2},
        {"rgb-alpha", PDF::eCodecRGBAlpha, 4, 8, 10, 2},  {"cmyk", PDF::eCodecCMYK, 4, 8, 3, 5},
        {"cmyk-alpha", PDF::eCodecCMYKAlpha, 5, 8, 3, 5}, {"lab", PDF::eCodecLab, 3, 8, 3, 8},
        {"palette", PDF::eCodecPalette, 1, 4, 3, 3},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SImage> images{Make(c.type, c.components, c.bits, c.compression),
                                   Make(c.type, c.components, c.bits, c.compression),
                                   Make(c.type, c.components, c.bits, c.compression)};
        // Four bits per pixel allow 16 entries. The three channels run differently, entry 1 being
        // 16, 254, 3, so exchanged channels or entries would be noticed.
        if (c.type == PDF::eCodecPalette)
            for (SImage& s : images)
                for (int j = 0; j < 16; ++j)
                    s.palette.insert(s.palette.end(), {static_cast<unsigned char>(j * 16), static_cast<unsigned char>(255 - j),
                                                       static_cast<unsigned char>(j * 3)});
        const Bytes file = WriteAll(images);
        const std::vector<SPageInfo> pages = Pages(file);
        ASSERT_EQ(pages.size(), 3u);
        EXPECT_EQ(pages[0].photometric, c.photometric);
        EXPECT_EQ(pages[0].compression, PDF::CCodecTIFF::TiffCompression(c.compression));
        BSE::CObjectPtr<BSE::CBufferedInputStream> input;
        std::unique_ptr<CCodec> reader = Reader(file, input);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->GetImageCount(), 3);
        // Goes straight to the middle page without reading the first. It is page 2 for the codec
        // but images[1] here.
        ASSERT_TRUE(reader->ReadImage(2));
        EXPECT_EQ(reader->GetColorType(), c.type);
        EXPECT_EQ(reader->GetBitsPerComponent(), c.bits);
        EXPECT_EQ(reader->GetResolutionX(), 150);
        // Sized by the reader, so comparing the vectors also checks that its row length equals the
        // one written.
        Bytes row(reader->GetRowBytes());
        for (int y = 0; y < images[1].h; ++y) {
            ASSERT_TRUE(reader->ReadRow(y, row.data()));
            EXPECT_EQ(row, images[1].rows[static_cast<std::size_t>(y)]) << "row " << y;
        }
        if (c.type == PDF::eCodecPalette) {
            // Must hold before the next line, which reads 48 bytes, 16 entries of 3, through the
            // palette pointer.
            ASSERT_EQ(reader->GetPaletteSize(), 16);
            EXPECT_EQ(Bytes(reader->GetPalette(), reader->GetPalette() + 48), images[0].palette);
        }
    }
}

// The choices made when writing: bilevel fax pages as WhiteIsZero (BlackIsZero rows
// inverted), two-entry palettes as WhiteIsZero or BlackIsZero, palette JPEG as LZW, JPEG
// alpha composed over white.
TEST(TiffCodec, PhotometricAndCompressionChoices) {
    {
        // One bit per pixel with the codec's compression 6, which is Group 4, tag value 4.
        SImage s = Make(PDF::eCodecGray, 1, 1, 6);
        std::vector<SImage> images{s};
        const Bytes file = WriteAll(images);
        const auto pages = Pages(file);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].photometric, 0);
        EXPECT_EQ(pages[0].compression, 4);
        BSE::CObjectPtr<BSE::CBufferedInputStream> input;
        auto reader = Reader(file, input);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(reader->ReadImage(1));
        Bytes row(reader->GetRowBytes());
        // Row 0 starts with 0x03, and with 9 pixels to a row the first byte has no pad bits. If
        // the inversion were done on one side only, 0xFC would come back.
        ASSERT_TRUE(reader->ReadRow(0, row.data()));
        // Read back as grey, 0 black: the rows as written (the pad bits aside).
        EXPECT_EQ(row[0], s.rows[0][0]);
    }
    for (int order = 0; order < 2; ++order) {
        SImage s = Make(PDF::eCodecPalette, 1, 1, 3);
        // What matters is the colour of index 0: white first gives photometric 0, black first
        // gives 1. The bits can then stay as they are and no colour map is needed.
        s.palette = order == 0 ? Bytes{255, 255, 255, 0, 0, 0} : Bytes{0, 0, 0, 255, 255, 255};
        std::vector<SImage> images{s};
        const auto pages = Pages(WriteAll(images));
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].photometric, order == 0 ? 0 : 1);
    }
    {
        // JPEG is asked for, but it is lossy, and a palette index that is slightly off means an
        // unrelated colour. The page stays a palette page and its compression becomes 5, LZW.
        SImage s = Make(PDF::eCodecPalette, 1, 8, 1);
        for (int j = 0; j < 256; ++j)
            s.palette.insert(s.palette.end(), {static_cast<unsigned char>(j), 0, 0});
        std::vector<SImage> images{s};
        const auto pages = Pages(WriteAll(images));
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].photometric, 3);
        EXPECT_EQ(pages[0].compression, 5);
    }
    {
        SImage s = Make(PDF::eCodecRGBAlpha, 4, 8, 1);
        for (Bytes& r : s.rows)
            for (std::size_t x = 0; x < r.size(); x += 4)
                r[x + 3] = 0; // transparent: white
        // A dark first pixel under zero alpha: if the alpha were merely dropped, 10, 20, 30 would
        // come back instead of white.
        s.rows[0][0] = 10, s.rows[0][1] = 20, s.rows[0][2] = 30;
        std::vector<SImage> images{s};
        const Bytes file = WriteAll(images);
        const auto pages = Pages(file);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].compression, 7);
        EXPECT_EQ(pages[0].samples, 3);
        BSE::CObjectPtr<BSE::CBufferedInputStream> input;
        auto reader = Reader(file, input);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(reader->ReadImage(1));
        EXPECT_EQ(reader->GetColorType(), PDF::eCodecRGB);
        Bytes row(reader->GetRowBytes());
        ASSERT_TRUE(reader->ReadRow(0, row.data()));
        // Not exactly 255, because JPEG may move the values a little.
        for (int i = 0; i < 3; ++i)
            EXPECT_GE(row[static_cast<std::size_t>(i)], 250);
    }
    {
        // A transparent palette index: RGB with unassociated alpha.
        SImage s = Make(PDF::eCodecPalette, 1, 8, 3);
        for (int j = 0; j < 256; ++j)
            s.palette.insert(s.palette.end(), {static_cast<unsigned char>(j), 7, 9});
        // The first pixel has index 3, so index 3 becomes the transparent one.
        s.transparent = s.rows[0][0];
        std::vector<SImage> images{s};
        const Bytes file = WriteAll(images);
        BSE::CObjectPtr<BSE::CBufferedInputStream> input;
        auto reader = Reader(file, input);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(reader->ReadImage(1));
        EXPECT_EQ(reader->GetColorType(), PDF::eCodecRGBAlpha);
        Bytes row(reader->GetRowBytes());
        ASSERT_TRUE(reader->ReadRow(0, row.data()));
        // Pixel 0 comes back as 3, 7, 9 with alpha 0: the colour survives, as it should with
        // unassociated alpha, and red equals the index by the way the palette is built. Pixel 1
        // has index 32, so its alpha, row[7], is 255.
        EXPECT_EQ(row[0], s.rows[0][0]);
        EXPECT_EQ(row[3], 0);
        EXPECT_EQ(row[7], 255);
    }
}

// A page written by the TIFF writer directly: photometric, resolution and compression as
// given.
Bytes WriteTiffPage(int photometric, int compression, double resolution, const Bytes& samples, int w, int h,
                    int bits) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(std::size_t(0), std::size_t(0)));
    {
        // The inner scope releases page and document before the memory is read below.
        BSE::CObjectPtr<TIFF::CDocument> document(new TIFF::CDocument(memory, nullptr, true));
        BSE::CObjectPtr<TIFF::CPage> page(document->CreatePage());
        page->SetSize(w, h);
        // Photometric 2 gets three samples per pixel, anything else one, so the samples passed in
        // must be laid out to match.
        page->SetSamples(photometric == 2 ? 3 : 1, bits);
        page->SetPhotometric(photometric);
        page->SetCompression(compression);
        page->SetResolution(resolution, resolution);
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> data(new BSE::CMemoryStream(samples.data(), samples.size()));
        page->SetDataStream(data, true);
        EXPECT_TRUE(page->Write());
        // Pushes out what the output stream may still hold, since the bytes are taken from the
        // memory behind it.
        document->GetOutputStream()->Flush();
    }
    return codectest::Contents(memory.Get());
}

TEST(TiffCodec, ResolutionLimitsAndInversion) {
    // Two rows of 16 one-bit pixels, two bytes each.
    const Bytes samples{0x0F, 0xF0, 0x33, 0xCC};
    for (double res : {5000.0, 10.0, 300.0}) {
        const Bytes file = WriteTiffPage(0, 5, res, samples, 16, 2, 1);
        BSE::CObjectPtr<BSE::CBufferedInputStream> input;
        auto reader = Reader(file, input);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(reader->ReadImage(1));
        // 5000 and 10 are out of the accepted range and are replaced by 96; 300 is kept.
        EXPECT_EQ(reader->GetResolutionX(), res == 300.0 ? 300.0 : 96.0);
        Bytes row(2);
        ASSERT_TRUE(reader->ReadRow(0, row.data()));
        EXPECT_EQ(row, (Bytes{0xF0, 0x0F})); // WhiteIsZero rows inverted
    }
    // A WhiteIsZero JPEG page is not inverted: the writer stored it as BlackIsZero of the
    // inverted samples.
    Bytes gray(64 * 8, 200);
    const Bytes file = WriteTiffPage(0, 7, 72, gray, 64, 8, 8);
    BSE::CObjectPtr<BSE::CBufferedInputStream> input;
    auto reader = Reader(file, input);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(reader->ReadImage(1));
    Bytes row(64);
    ASSERT_TRUE(reader->ReadRow(0, row.data()));
    // The grey value 200 was stored as 255 - 200 = 55. A second inversion in the reader would give
    // 200 again, far outside the tolerance of 3 that allows for JPEG loss.
    EXPECT_NEAR(row[5], 55, 3);
}

// The decode flag cleared: Group 4 and JPEG pages hand out their stored data.
TEST(TiffCodec, StoredDataWithDecodeFlagCleared) {
    {
        // 64 one-bit pixels make 8 bytes a row, for 16 rows.
        const Bytes samples(8 * 16, 0x5A);
        const Bytes file = WriteTiffPage(0, 4, 200, samples, 64, 16, 1);
        BSE::CObjectPtr<BSE::CBufferedInputStream> input;
        auto reader = Reader(file, input);
        ASSERT_NE(reader, nullptr);
        // Cleared before ReadImage, so that the page is already set up for handing out stored
        // data.
        reader->SetDecode(false);
        ASSERT_TRUE(reader->ReadImage(1));
        EXPECT_EQ(reader->GetCompression(), 6);
        BSE::IBasicStream<unsigned char>* encoded = reader->GetEncodedStream();
        ASSERT_NE(encoded, nullptr);
        EXPECT_GT(codectest::ReadStream(encoded).size(), 0u);
        Bytes row(8);
        // Without decoding there are no rows to give, so ReadRow has to refuse rather than fill
        // the buffer.
        EXPECT_FALSE(reader->ReadRow(0, row.data()));
    }
    {
        Bytes rgb(32 * 16 * 3);
        for (std::size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = static_cast<unsigned char>(i % 3 == 0 ? 200 : 60);
        const Bytes file = WriteTiffPage(2, 7, 200, rgb, 32, 16, 8);
        BSE::CObjectPtr<BSE::CBufferedInputStream> input;
        auto reader = Reader(file, input);
        ASSERT_NE(reader, nullptr);
        reader->SetDecode(false);
        ASSERT_TRUE(reader->ReadImage(1));
        // Reported in the codec's numbering, where 1 is JPEG, although the page was written with
        // tag value 7.
        EXPECT_EQ(reader->GetCompression(), 1);
        EXPECT_EQ(reader->GetColorTransform(), 1);
        const Bytes jpeg = codectest::ReadStream(reader->GetEncodedStream());
        ASSERT_GE(jpeg.size(), 4u);
        // FF D8 is the JPEG start-of-image marker: the stream handed out begins like a JPEG file
        // of its own.
        EXPECT_EQ(jpeg[0], 0xFF);
        EXPECT_EQ(jpeg[1], 0xD8);
    }
}

} // namespace
