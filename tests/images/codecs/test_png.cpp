// The PNG codec: colour types and depths, transparency, resolution, writing and hostile files.
#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <string>

#include "codec_test_util.h"
#include "images/codecs/codecpng.h"

using namespace codectest;

namespace {

// Describes a file for MakePng. The defaults give a 4 x 3 image of 8-bit grey without rows; a test
// has to supply exactly h rows, each long enough for w, depth and type, because libpng reads that
// many through bare pointers.
struct SPng {
    int w = 4, h = 3, depth = 8, type = PNG_COLOR_TYPE_GRAY;
    bool interlace = false;
    Bytes trns;            // palette alpha entries, or one gray / RGB value (16-bit each)
    Bytes palette;         // RGB triples
    int physUnit = -1;     // -1: no pHYs
    png_uint_32 ppm = 0;
    std::vector<Bytes> rows;
};

// The write callback for libpng. The pointer it fetches is the Bytes object given to
// png_set_write_fn, so each piece of output is added to the end of that.
void WriteBytes(png_structp png, png_bytep p, size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), p, p + n);
}

// A PNG file made with libpng directly.
Bytes MakePng(const SPng& s) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng does not return errors but jumps back to this point, where the structures are freed
    // and an empty file is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, WriteBytes, nullptr);
    png_set_IHDR(png, info, s.w, s.h, s.depth, s.type, s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> pal;
    // Three bytes make one entry; an incomplete triple at the end is ignored.
    for (size_t i = 0; i + 2 < s.palette.size(); i += 3)
        pal.push_back(png_color{s.palette[i], s.palette[i + 1], s.palette[i + 2]});
    if (!pal.empty())
        png_set_PLTE(png, info, pal.data(), static_cast<int>(pal.size()));
    png_color_16 key{};
    if (!s.trns.empty()) {
        // tRNS has two forms. A palette image takes one alpha for each entry, the others take a
        // single colour that counts as transparent.
        if (s.type == PNG_COLOR_TYPE_PALETTE) {
            png_set_tRNS(png, info, s.trns.data(), static_cast<int>(s.trns.size()), nullptr);
        } else {
            // For grey only the first value matters. For RGB the three are red, green and blue,
            // and any that are not given are 0.
            key.gray = key.red = s.trns[0];
            key.green = s.trns.size() > 1 ? s.trns[1] : 0;
            key.blue = s.trns.size() > 2 ? s.trns[2] : 0;
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
    }
    if (s.physUnit >= 0)
        png_set_pHYs(png, info, s.ppm, s.ppm, s.physUnit);
    // This writes the chunks that stand before the image data, so the palette, transparency and
    // resolution have to be set by now.
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    // libpng wants pointers to writable rows, while the description is const; hence the cast.
    for (const Bytes& r : s.rows)
        rows.push_back(const_cast<png_bytep>(r.data()));
    // Also handles interlacing: for Adam7 it goes over the rows once for each pass, which is why
    // it gets them all together.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct SRead {
    bool ok = false;
    int type = -1, bits = 0, components = 0, w = 0, h = 0, palette = 0;
    double resX = 0, resY = 0;
    std::vector<Bytes> rows;
};

// Reads image 1 with all its properties and rows. ok is false both when the file cannot be opened
// and when a single row fails; in the second case the remaining rows are still read, so rows has h
// entries.
SRead ReadPng(const Bytes& data, CRecorder* pRecord = nullptr) {
    SRead r;
    PDF::CCodecPNG codec(pRecord);
    auto pInput = Input(data);
    if (!codec.Open(pInput.Get()) || !codec.ReadImage(1))
        return r;
    r.ok = true;
    r.type = codec.GetColorType(), r.bits = codec.GetBitsPerComponent(), r.components = codec.GetComponents();
    r.w = codec.GetWidth(), r.h = codec.GetHeight(), r.palette = codec.GetPaletteSize();
    r.resX = codec.GetResolutionX(), r.resY = codec.GetResolutionY();
    for (int y = 0; y < r.h; ++y) {
        Bytes row(codec.GetRowBytes());
        if (!codec.ReadRow(y, row.data()))
            r.ok = false;
        r.rows.push_back(row);
    }
    return r;
}

TEST(PNGCodec, ColourTypesAndDepthsMapToTheFramework) {
    struct Case {
        const char* what;
        SPng png;
        int type, bits, components;
        Bytes row0;
    };
    // 0x1B is 00 01 10 11, the four grey values 0 to 3 in one byte.
    SPng g2;
    g2.depth = 2, g2.rows = {{0x1B}, {0}, {0}};
    SPng g2t = g2;
    // With a transparent value the image gains an alpha component and goes to 8 bits: 0 to 3
    // become 0, 85, 170 and 255, and only the last gets alpha 0.
    g2t.trns = {3}; // gray value 3 is transparent
    SPng rgb16;
    // RGB of 16 bits is reduced to 8: 0x1280 gives 0x12, 0xFFFF gives 0xFF and 0x007F gives 0.
    // Grey of 16 bits, in the next case, keeps its depth.
    rgb16.type = PNG_COLOR_TYPE_RGB, rgb16.depth = 16, rgb16.w = 1, rgb16.h = 1, rgb16.rows = {{0x12, 0x80, 0xFF, 0xFF, 0, 0x7F}};
    SPng g16;
    g16.depth = 16, g16.w = 1, g16.h = 1, g16.rows = {{0x12, 0x34}};
    SPng pal;
    pal.type = PNG_COLOR_TYPE_PALETTE, pal.w = 2, pal.h = 1, pal.palette = {1, 2, 3, 4, 5, 6}, pal.rows = {{1, 0}};
    SPng palt = pal;
    // The one alpha belongs to entry 0; entry 1 has none and is opaque. The pixels 1, 0 therefore
    // expand to 4 5 6 255 and 1 2 3 0.
    palt.trns = {0};
    SPng ga;
    ga.type = PNG_COLOR_TYPE_GRAY_ALPHA, ga.w = 1, ga.h = 1, ga.rows = {{9, 200}};
    SPng il;
    // Adam7 repeats every 8 pixels, so a 9 x 9 image reaches into the next block both ways. Row 8,
    // checked after the loop, lies in that block.
    il.type = PNG_COLOR_TYPE_RGB, il.interlace = true, il.w = 9, il.h = 9;
    for (int y = 0; y < 9; ++y) {
        Bytes row;
        for (int x = 0; x < 9; ++x)
            row.insert(row.end(), {static_cast<unsigned char>(x * 20), static_cast<unsigned char>(y * 20), 7});
        il.rows.push_back(row);
    }
    const Case cases[] = {
        {"2-bit gray", g2, PDF::eCodecGray, 2, 1, {0x1B}},
        {"2-bit gray with tRNS", g2t, PDF::eCodecGrayAlpha, 8, 2, {0, 255, 85, 255, 170, 255, 255, 0}},
        {"16-bit RGB", rgb16, PDF::eCodecRGB, 8, 3, {0x12, 0xFF, 0}},
        {"16-bit gray", g16, PDF::eCodecGray, 16, 1, {0x12, 0x34}},
        {"palette", pal, PDF::eCodecPalette, 8, 1, {1, 0}},
        {"palette with tRNS", palt, PDF::eCodecRGBAlpha, 8, 4, {4, 5, 6, 255, 1, 2, 3, 0}},
        {"gray and alpha", ga, PDF::eCodecGrayAlpha, 8, 2, {9, 200}},
        {"interlaced RGB", il, PDF::eCodecRGB, 8, 3, il.rows[0]},
    };
    for (const Case& c : cases) {
        SRead r = ReadPng(MakePng(c.png));
        ASSERT_TRUE(r.ok) << c.what;
        EXPECT_EQ(r.type, c.type) << c.what;
        EXPECT_EQ(r.bits, c.bits) << c.what;
        EXPECT_EQ(r.components, c.components) << c.what;
        EXPECT_EQ(r.rows[0], c.row0) << c.what;
    }
    SRead r = ReadPng(MakePng(il));
    EXPECT_EQ(r.rows[8], il.rows[8]);
    EXPECT_EQ(ReadPng(MakePng(pal)).palette, 2);
}

TEST(PNGCodec, ResolutionFromPhys) {
    struct Case {
        int unit;
        png_uint_32 ppm;
        // 11811 per metre * 0.0254 = 299.9994 dpi. 400 per metre would be 10.16 dpi and is
        // replaced by 96, as are a pHYs chunk without a unit and a missing one.
        double res;
    } cases[] = {{PNG_RESOLUTION_METER, 11811, 299.9994}, {PNG_RESOLUTION_METER, 400, 96},
                 {PNG_RESOLUTION_UNKNOWN, 11811, 96}, {-1, 0, 96}};
    for (const Case& c : cases) {
        SPng s;
        s.w = 1, s.h = 1, s.rows = {{0}}, s.physUnit = c.unit, s.ppm = c.ppm;
        SRead r = ReadPng(MakePng(s));
        EXPECT_NEAR(r.resX, c.res, 1e-9);
        EXPECT_NEAR(r.resY, c.res, 1e-9);
    }
}

// Writes one image through the codec; the file's bytes, empty when a step failed.
Bytes WritePng(int type, int bits, int components, int w, const std::vector<Bytes>& rows, double res = 0,
               Bytes palette = {}) {
    PDF::CCodecPNG codec(nullptr);
    BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream());
    if (!codec.Create(pOut.Get()))
        return {};
    codec.SetWidth(w), codec.SetHeight(static_cast<int>(rows.size())), codec.SetBitsPerComponent(bits);
    codec.SetComponents(components), codec.SetColorType(type), codec.SetResolutionX(res), codec.SetResolutionY(res);
    if (!palette.empty()) {
        // The codec gets a plain pointer to an array from new[]; nothing in this function deletes
        // it.
        auto* p = new unsigned char[palette.size()];
        std::copy(palette.begin(), palette.end(), p);
        codec.SetPalette(p);
        // The size counts entries, not bytes: 6 bytes are 2 entries.
        codec.SetPaletteSize(static_cast<int>(palette.size() / 3));
    }
    if (!codec.BeginImage())
        return {};
    for (size_t y = 0; y < rows.size(); ++y)
        if (!codec.WriteRow(static_cast<int>(y), rows[y].data()))
            return {};
    if (!codec.EndImage())
        return {};
    // One image a file.
    codec.SetWidth(w), codec.SetHeight(1), codec.SetBitsPerComponent(8), codec.SetComponents(1), codec.SetColorType(0);
    // A second image with an ordinary 8-bit layout must be refused. If it is accepted the result
    // is empty, so every test that expects a file from here checks this too.
    if (codec.BeginImage())
        return {};
    if (!codec.Close())
        return {};
    return Contents(pOut.Get());
}

TEST(PNGCodec, WritingRoundTripsWithTheChunks) {
    struct Case {
        int type, bits, components;
        std::vector<Bytes> rows;
        Bytes palette;
    } cases[] = {
        {PDF::eCodecGray, 1, 1, {{0xA0}, {0x40}}, {}},
        {PDF::eCodecGray, 16, 1, {{1, 2, 3, 4}, {5, 6, 7, 8}}, {}},
        {PDF::eCodecGrayAlpha, 8, 2, {{1, 2, 3, 4}}, {}},
        {PDF::eCodecRGB, 8, 3, {{1, 2, 3, 4, 5, 6}}, {}},
        {PDF::eCodecRGBAlpha, 8, 4, {{1, 2, 3, 4, 5, 6, 7, 8}}, {}},
        {PDF::eCodecPalette, 4, 1, {{0x10}}, {9, 9, 9, 200, 100, 0}},
    };
    for (const Case& c : cases) {
        // The 1-bit rows hold 3 pixels, 101 and 010 in the top bits of 0xA0 and 0x40. The other
        // cases have 2 pixels a row.
        const int w = c.bits == 1 ? 3 : 2;
        Bytes file = WritePng(c.type, c.bits, c.components, w, c.rows, 300, c.palette);
        ASSERT_FALSE(file.empty());
        SRead r = ReadPng(file);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.bits, c.bits);
        EXPECT_EQ(r.rows, c.rows);
        // pHYs holds whole pixels per metre: 300 / 0.0254 = 11811.02 is stored as 11811 and reads
        // back as 299.9994, not 300.
        EXPECT_NEAR(r.resX, 11811 * 0.0254, 1e-9);
        // The keyword follows the chunk name directly, so both can be found as one string in the
        // file. A tEXt value is stored as it is and can be searched for; in zTXt only the keyword
        // is readable, as the text is compressed.
        const std::string text(file.begin(), file.end());
        EXPECT_NE(text.find("tEXtTitle"), std::string::npos);
        EXPECT_NE(text.find("Vellumar"), std::string::npos);
        EXPECT_NE(text.find("tEXtAuthor"), std::string::npos);
        EXPECT_NE(text.find("Corvane AG"), std::string::npos);
        EXPECT_NE(text.find("zTXtDescription"), std::string::npos);
        // pHYs 11811 x 11811 per metre.
        const size_t phys = text.find("pHYs");
        ASSERT_NE(phys, std::string::npos);
        // Four bytes on from the name come the nine data bytes: two 32-bit numbers, high byte
        // first, where 0x2E23 is 11811, and the unit 1 for metre.
        EXPECT_EQ(Bytes(file.begin() + phys + 4, file.begin() + phys + 13), (Bytes{0, 0, 0x2E, 0x23, 0, 0, 0x2E, 0x23, 1}));
    }
}

TEST(PNGCodec, CMYKIsRefusedBeforeAnythingIsWritten) {
    EXPECT_TRUE(WritePng(PDF::eCodecCMYK, 8, 4, 1, {{1, 2, 3, 4}}).empty());
}

TEST(PNGCodec, RadiographTestNeedsNearGrayPixels) {
    std::vector<Bytes> rows(8, Bytes(24, 100));
    // Byte 4 is the green of pixel 1. All the other pixels have three equal components, so this is
    // the only departure from grey in the image.
    rows[3][4] = 104; // green 4 above red in one pixel
    Bytes file = WritePng(PDF::eCodecRGB, 8, 3, 8, rows);
    PDF::CCodecPNG codec(nullptr);
    auto pInput = Input(file);
    ASSERT_TRUE(codec.Open(pInput.Get()) && codec.ReadImage(1));
    EXPECT_FALSE(codec.IsRadiograph());
}

TEST(PNGCodec, ReadingRowZeroAgainDecodesFromTheTop) {
    SPng s;
    s.w = 2, s.h = 3, s.rows = {{1, 2}, {3, 4}, {5, 6}};
    Bytes file = MakePng(s);
    PDF::CCodecPNG codec(nullptr);
    auto pInput = Input(file);
    ASSERT_TRUE(codec.Open(pInput.Get()) && codec.ReadImage(1));
    Bytes row(2);
    ASSERT_TRUE(codec.ReadRow(2, row.data()));
    EXPECT_EQ(row, (Bytes{5, 6}));
    // PNG rows can only be decoded in order from the first, so going back from row 2 makes the
    // codec start again. The sample stream below must likewise begin at row 0, whatever was read
    // before.
    ASSERT_TRUE(codec.ReadRow(0, row.data()));
    EXPECT_EQ(row, (Bytes{1, 2}));
    EXPECT_EQ(ReadStream(codec.GetSampleStream()), (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST(PNGCodec, HostileFilesEndInAReportedError) {
    SPng s;
    s.w = 64, s.h = 64;
    for (int y = 0; y < 64; ++y) {
        Bytes row(64);
        for (int x = 0; x < 64; ++x)
            row[static_cast<size_t>(x)] = static_cast<unsigned char>(x * y * 7 + y);
        s.rows.push_back(row);
    }
    const Bytes good = MakePng(s);
    // Truncated in the image data: the rows are there, filled where they could not be read.
    {
        CRecorder record;
        Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
        PDF::CCodecPNG codec(&record);
        auto pInput = Input(cut);
        // The header is complete, so opening succeeds; the damage shows only when rows are read.
        ASSERT_TRUE(codec.Open(pInput.Get()) && codec.ReadImage(1));
        Bytes samples = ReadStream(codec.GetSampleStream());
        EXPECT_EQ(samples.size(), 64u * 64u);
        EXPECT_TRUE(codec.GetRowError());
        EXPECT_TRUE(record.Has(PDF::kPNGError));
        EXPECT_TRUE(record.Has(PDF::kCodecRowWarning));
        // In the whole image the last sample is 63 * 63 * 7 + 63 = 27846, which is 198 in a byte.
        // The 0 is therefore filling and not data.
        EXPECT_EQ(samples.back(), 0);
    }
    // Truncated in the header, a damaged header CRC, and a huge size.
    {
        CRecorder record;
        // 8 bytes of signature, 4 of length, 4 of name and the 4 of the width: the cut falls
        // within the header chunk.
        EXPECT_FALSE(ReadPng(Bytes(good.begin(), good.begin() + 20), &record).ok);
        EXPECT_TRUE(record.Has(PDF::kPNGError));
    }
    {
        // The CRC of the image data: warned about and used.
        Bytes bad = good;
        const std::string text(bad.begin(), bad.end());
        const size_t idat = text.find("IDAT");
        ASSERT_NE(idat, std::string::npos);
        // The four bytes before the name are the length of the data, high byte first. The CRC
        // follows the data, so its first byte is at idat + 4 + length.
        const size_t length = (size_t(bad[idat - 4]) << 24) | (size_t(bad[idat - 3]) << 16) | (size_t(bad[idat - 2]) << 8) | bad[idat - 1];
        bad[idat + 4 + length] ^= 0xFF;
        CRecorder record;
        SRead r = ReadPng(bad, &record);
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(record.Has(PDF::kPNGWarning));
    }
    {
        Bytes huge = good;
        // Byte 16 is the high byte of the width, which grows from 64 to 0x7F000040 =
        // 2,130,706,496. The header CRC no longer fits either, so the check below asks only that
        // something was reported, not which code.
        huge[16] = 0x7F; // width 2^31 - ...
        CRecorder record;
        EXPECT_FALSE(ReadPng(huge, &record).ok);
        EXPECT_FALSE(record.m_codes.empty());
    }
    // A text chunk that claims almost 2 GiB is skipped, not buffered: the data end first.
    {
        // The signature (8) and the header chunk (4 + 4 + 13 + 4 = 25) end at byte 33, so the new
        // chunk comes right after them. Its length 0x72000011 is 1,912,602,641, and the rest of
        // the real file counts as its text.
        Bytes huge(good.begin(), good.begin() + 33);
        huge.insert(huge.end(), {0x72, 0x00, 0x00, 0x11, 't', 'E', 'X', 't', 'T', 'i', 't', 'l', 'e', 0});
        huge.insert(huge.end(), good.begin() + 33, good.end());
        CRecorder record;
        EXPECT_FALSE(ReadPng(huge, &record).ok);
        EXPECT_TRUE(record.Has(PDF::kPNGError));
    }
    // Random damage everywhere after the signature never crashes.
    for (size_t i = 8; i < good.size(); i += 7) {
        Bytes bad = good;
        bad[i] ^= 0x5A;
        ReadPng(bad);
    }
}

} // namespace
