// The portable bitmap codec: headers and tokens, plain and raw samples of every depth, the
// sense of bitmaps, scaled maxima, short and hostile files, writing, and netpbm and
// ImageMagick as peers.
#include <gtest/gtest.h>

#include <memory>

#include "file_codec_util.h"
#include "images/codecs/codecpbm.h"
#include "base/limits.h"

using namespace codectest;
using PDF::CCodecPBM;

namespace {

// Decodes a file held in memory, using a new codec for each call. A literal passed here becomes a
// std::string only up to its first zero byte, so a sample whose data hold a zero has to be built
// with an explicit length.
SDecoded Read(const std::string& text) {
    CCodecPBM codec(nullptr);
    return Decode(codec, Text(text));
}

TEST(PBMCodec, GreyWithACommentLine) {
    SDecoded d = Read("P5\n# made by hand\n3\n2\n255\n\x01\x02\x03\xFD\xFE\xFF");
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.w, 3);
    EXPECT_EQ(d.h, 2);
    EXPECT_EQ(d.bits, 8);
    EXPECT_EQ(d.components, 1);
    EXPECT_EQ(d.type, PDF::eCodecGray);
    // A PNM header has no field for resolution; 96 is what the codec reports in its place.
    EXPECT_EQ(d.resX, 96.0);
    EXPECT_EQ(d.resY, 96.0);
    EXPECT_EQ(Joined(d.rows), (Bytes{1, 2, 3, 0xFD, 0xFE, 0xFF}));
}

// Each case is a whole file with the depth, component count, type and packed rows it must decode
// to; every row starts on a new byte. In the first, 1 0 over 0 1 turns into the bits 01 and 10,
// which fill up to 0x40 and 0x80. In the raw bitmap, 0xC0 0x40 holds 1100000001 for ten pixels;
// inverted that is 0011111110, or 0x3F 0x80, with the six padding bits 0.
TEST(PBMCodec, SamplesOfEveryMagicAndDepth) {
    struct Case {
        std::string file;
        int bits, components, type;
        // Scaled values are rounded to the nearest: 50 of 100 gives 127.5 and so 128, 3 of 7 gives
        // 109.3 and so 109, and 0x01F4 of 0x03E8, which is 500 of 1000, gives 32767.5 and so
        // 0x8000. The maxima 1, 3, 15, 255 and 65535 leave the values as they are and only set the
        // depth.
        Bytes samples;
    } cases[] = {
        // bitmaps: 1 is black in the file, 0 in the rows
        {"P1 2 2 1 0 0 1", 1, 1, PDF::eCodecGray, {0x40, 0x80}},
        {"P1\n3 1\n1 1 0\n", 1, 1, PDF::eCodecGray, {0x20}},
        {std::string("P4\n10 2\n\xC0\x40\xFF\xFF", 12), 1, 1, PDF::eCodecGray, {0x3F, 0x80, 0x00, 0x00}},
        // plain grey and colour of 1, 2, 4, 8 and 16 bits
        {"P2 3 1 1 1 0 1", 1, 1, PDF::eCodecGray, {0xA0}},
        {"P2 3 1 3 3 2 1", 2, 1, PDF::eCodecGray, {0xE4}},
        {"P2 2 1 15 15 1", 4, 1, PDF::eCodecGray, {0xF1}},
        {"P2 2 1 255 7 200", 8, 1, PDF::eCodecGray, {7, 200}},
        {"P2 1 1 65535 4660", 16, 1, PDF::eCodecGray, {0x12, 0x34}},
        {"P3 1 1 255 1 2 3", 8, 3, PDF::eCodecRGB, {1, 2, 3}},
        {"P3 1 1 65535 1 256 65535", 16, 3, PDF::eCodecRGB, {0, 1, 1, 0, 0xFF, 0xFF}},
        // raw of 16 bits: high byte first
        {std::string("P6 1 1 65535\n\x01\x02\x03\x04\x05\x06", 19), 16, 3, PDF::eCodecRGB, {1, 2, 3, 4, 5, 6}},
        {std::string("P5 2 1 15\n\x0F\x01", 12), 4, 1, PDF::eCodecGray, {0xF1}},
        // maxima other than 2^n - 1 are scaled to 8 or 16 bits
        {"P2 3 1 100 0 50 100", 8, 1, PDF::eCodecGray, {0, 128, 255}},
        {"P2 2 1 7 7 3", 8, 1, PDF::eCodecGray, {255, 109}},
        {std::string("P5 2 1 1000\n\x03\xE8\x01\xF4", 16), 16, 1, PDF::eCodecGray, {0xFF, 0xFF, 0x80, 0x00}},
        // values above the maximum are cut to it
        {"P2 1 1 15 99", 4, 1, PDF::eCodecGray, {0xF0}},
    };
    for (const Case& c : cases) {
        SDecoded d = Read(c.file);
        ASSERT_TRUE(d.ok) << c.file;
        EXPECT_EQ(d.bits, c.bits) << c.file;
        EXPECT_EQ(d.components, c.components) << c.file;
        EXPECT_EQ(d.type, c.type) << c.file;
        EXPECT_EQ(Joined(d.rows), c.samples) << c.file;
    }
}

TEST(PBMCodec, TokensCommentsAndCutting) {
    // A comment starts a token and runs to the next control character.
    SDecoded d = Read("P2 #c\n2 #x y\n1\t255\n#last\n9 8");
    // Without its comments the file reads P2, 2, 1, 255, 9, 8: one row of two samples. The comment
    // after the maximum shows that they may also stand between the header and plain samples.
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(Joined(d.rows), (Bytes{9, 8}));
    // Tokens are cut to their first 19 characters: the digits after them are dropped.
    d = Read("P2 " + std::string(18, '0') + "299999 1 255 1 2");
    ASSERT_TRUE(d.ok);
    // The 18 zeros and the 2 make up the 19 characters, so the width is 2 and two samples are
    // enough. Read whole, the token would be 299999 and the file would have far too few samples.
    EXPECT_EQ(d.w, 2);
    // Plain bitmap digits need no white space between them (as netpbm writes them); other
    // plain samples are tokens.
    d = Read("P1 3 2 10\n0 #c\n110");
    ASSERT_TRUE(d.ok);
    // The digits are 1 0 0 for the first row and 1 1 0 for the second, across the line end and the
    // comment. Inverted they are 011 and 001, packed from the top bit as 0x60 and 0x20.
    EXPECT_EQ(Joined(d.rows), (Bytes{0x60, 0x20}));
    d = Read("P2 2 1 255 100 1");
    ASSERT_TRUE(d.ok);
    // Taken digit by digit as in a bitmap, this would start 1, 0 instead of 100, 1.
    EXPECT_EQ(Joined(d.rows), (Bytes{100, 1}));
    // Raw data start after the one white-space character ending the last header token.
    d = Read("P5 1 2 255\n\n\x05");
    ASSERT_TRUE(d.ok);
    // The first line feed ends the token 255; the second is already the first sample, with the
    // value 10. Skipping all white space here would lose it and shift the data.
    EXPECT_EQ(Joined(d.rows), (Bytes{'\n', 5}));
}

TEST(PBMCodec, RefusedFiles) {
    const char* cases[] = {
        "P7 1 1 255\n\x01", // not a magic of the family
        "P0 1 1",
        "Q5 1 1 255",
        "",
        "P5",                // missing tokens
        "P5 3",
        "P5 3 2",
        "P5 x 2 255 aaaaaa", // not a number
        "P5 0 2 255 \x01",   // empty and negative sizes
        "P5 -3 2 255 \x01",
        "P5 1 1 0 \x01",     // maxima out of range
        "P5 1 1 65536 \x01\x01",
        "P2 2 2 255 1 2 3",  // too few plain samples
        "P1 2 2 1 x 1 1",    // a sample that is not a number
        "P1 2 2 1 2 1 1",    // bitmap digits other than 0 and 1
        "P1 2 2 101",        // too few bitmap digits
        "P5 2000000 1 255 ", // beyond the width limit
    };
    // A new codec for each file keeps a refusal from depending on the file before it. None of the
    // strings holds a zero byte, so each reaches the codec whole.
    for (const char* s : cases) {
        CCodecPBM codec(nullptr);
        EXPECT_FALSE(Decode(codec, Text(s)).ok) << s;
    }
    // Probe goes by the magic alone: "P6" with nothing after it is accepted, although a file
    // without its size tokens is refused on decoding. White space and comments may precede the
    // magic, as they may precede any header token.
    CCodecPBM codec(nullptr);
    EXPECT_FALSE(codec.Probe(Input(Text("P7\n")).Get()));
    EXPECT_TRUE(codec.Probe(Input(Text("P6\n")).Get()));
    EXPECT_TRUE(codec.Probe(Input(Text("\n# x\nP3")).Get()));
}

TEST(PBMCodec, ShortRawDataReadAsFullBytes) {
    SDecoded d = Read(std::string("P5 2 3 255\n\x07", 12));
    ASSERT_TRUE(d.ok);
    // One of six samples is present. The missing ones read as 0xFF, which is white for grey, and
    // the decode still counts as a success.
    EXPECT_EQ(Joined(d.rows), (Bytes{7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    d = Read(std::string("P5 2 2 65535\n\x01", 14));
    ASSERT_TRUE(d.ok);
    // The filling goes by bytes, not by samples: the first sample keeps its high byte 0x01 and
    // gets 0xFF as its low byte.
    EXPECT_EQ(Joined(d.rows), (Bytes{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    d = Read("P4 9 2\n");
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(Joined(d.rows), (Bytes{0, 0, 0, 0})); // 0xFF bytes are black, padding bits 0
}

TEST(PBMCodec, LargeClaimsWithLittleDataAllocateLittle) {
    // 30000 x 30000 fits the pixel limit; the rows beyond the data are not stored.
    BSE::CLimitGuard memory(BSE::ELimit::DecodedBytes, int64_t(1) << 31);
    CCodecPBM codec(nullptr);
    // The stream stays in a variable so that it outlives the calls to ReadImage and ReadRow below.
    auto pInput = Input(Text("P5 30000 30000 255\n\x01\x02"));
    ASSERT_TRUE(codec.Open(pInput.Get()));
    ASSERT_TRUE(codec.ReadImage(1));
    Bytes row(codec.GetRowBytes());
    ASSERT_TRUE(codec.ReadRow(0, row.data()));
    EXPECT_EQ(row[0], 1);
    // Bytes 0 and 1 of the first row come from the file, so byte 2 is the first filled one.
    EXPECT_EQ(row[2], 0xFF);
    // The last row lies wholly beyond the data, yet it must be readable like any other.
    ASSERT_TRUE(codec.ReadRow(29999, row.data()));
    EXPECT_EQ(row[0], 0xFF);
    // Plain data need at least two bytes a sample: refused before any allocation.
    CCodecPBM plain(nullptr);
    // The text is 24 bytes long and claims 900,000,000 samples, which would take about 1.8 GB of
    // plain digits and separators.
    EXPECT_FALSE(Decode(plain, Text("P2 30000 30000 255 1 2 3")).ok);
}

TEST(PBMCodec, ReadImageIsIdempotentAndRowsStayAfterwards) {
    CCodecPBM codec(nullptr);
    auto pInput = Input(Text("P2 1 2 255 4 5"));
    ASSERT_TRUE(codec.Open(pInput.Get()));
    EXPECT_EQ(codec.GetImageCount(), 1);
    EXPECT_STREQ(codec.GetFormatName(), "PBM");
    ASSERT_TRUE(codec.ReadImage(1));
    ASSERT_TRUE(codec.ReadImage(1));
    // The file has one image and numbers start at 1. The refused request must leave the rows of
    // image 1 in place, which the ReadRow below relies on.
    EXPECT_FALSE(codec.ReadImage(2));
    unsigned char b = 0;
    ASSERT_TRUE(codec.ReadRow(1, &b));
    EXPECT_EQ(b, 5);
    EXPECT_EQ(codec.GetEncodedStream(), nullptr);
    EXPECT_FALSE(codec.IsRadiograph());
}

TEST(PBMCodec, WritingLayouts) {
    // Built before SetComment is called further down, so the first three blocks expect the comment
    // that was in force when the test began.
    const std::string comment = std::string("# ") + CCodecPBM::GetComment() + "\n";
    {
        CCodecPBM codec(nullptr);
        SEncode s;
        // The reverse of reading: the pixels 0011111110 go out as 1100000001, or 0xC0 0x40. The
        // six padding bits stay 0 in the file instead of being inverted with the pixels. A P4
        // header has no line for the maximum.
        s.w = 10, s.h = 1, s.bits = 1, s.rows = {{0x3F, 0x80}};
        EXPECT_EQ(Encode(codec, s), Text("P4\n" + comment + "10 1\n" + std::string("\xC0\x40", 2)));
    }
    {
        CCodecPBM codec(nullptr);
        SEncode s;
        s.w = 1, s.h = 2, s.components = 3, s.type = PDF::eCodecRGB, s.rows = {{1, 2, 3}, {4, 5, 6}};
        EXPECT_EQ(Encode(codec, s), Text("P6\n" + comment + "1 2\n255\n\x01\x02\x03\x04\x05\x06"));
    }
    {
        CCodecPBM codec(nullptr);
        SEncode s;
        // Depth, components and type are left at the defaults of SEncode, which give an 8-bit grey
        // file. The expected bytes need an explicit length because the first sample is a zero
        // byte.
        s.w = 2, s.h = 1, s.rows = {{0, 200}};
        EXPECT_EQ(Encode(codec, s), Text("P5\n" + comment + "2 1\n255\n" + std::string("\x00\xC8", 2)));
    }
    // The comment is a setting.
    CCodecPBM::SetComment("another producer");
    {
        CCodecPBM codec(nullptr);
        SEncode s;
        s.w = 1, s.h = 1, s.rows = {{9}};
        EXPECT_EQ(Encode(codec, s), Text("P5\n# another producer\n1 1\n255\n\x09"));
    }
    // The comment belongs to the class and not to one codec, so it would otherwise stay changed
    // for tests that run later in the same process. The checks above are EXPECT and not ASSERT, so
    // a mismatch does not return before this line.
    CCodecPBM::SetComment("https://www.corvane.com/vellumar");
}

// Rows go out as they come in order; rows ahead are held, rows written again replace their
// earlier bytes, rows never written are zero bytes: every order gives the file of the final rows
// written top to bottom.
TEST(PBMCodec, RowsInAnyOrderGiveTheFileOfTheFinalRowsInOrder) {
    struct Layout {
        int w, bits, components, type;
    } layouts[] = {{10, 1, 1, PDF::eCodecGray}, {3, 8, 1, PDF::eCodecGray}, {2, 8, 3, PDF::eCodecRGB}};
    // Row numbers in writing order; a negative one writes row -1 - n with scrap bytes first.
    const std::vector<std::vector<int>> orders = {
        {0, 1, 2, 3}, {3, 2, 1, 0}, {0, 2, 1, 3}, {1, 0, 3, 2}, {-1, 0, 1, -3, 2, 3, 2}, {0, 2}, {}, {0, 1, -1, 0},
    };
    for (const Layout& l : layouts) {
        // Rounded up to whole bytes: 10 pixels of 1 bit take 2 bytes, 3 grey samples take 3, and 2
        // RGB pixels take 6.
        const size_t nRowBytes = static_cast<size_t>((l.w * l.bits * l.components + 7) / 8);
        std::vector<Bytes> rows;
        for (int y = 0; y < 4; ++y) {
            Bytes row(nRowBytes);
            // The values run from 1 to 17 * 3 + 5 * 5 + 1 = 77, and each row starts differently
            // (1, 18, 35, 52). So no row can be taken for another, for a zero row or for the scrap
            // bytes 0xA5.
            for (size_t i = 0; i < nRowBytes; ++i)
                row[i] = static_cast<unsigned char>(17 * y + 5 * i + 1);
            rows.push_back(row);
        }
        const Bytes scrap(nRowBytes, 0xA5);
        for (const std::vector<int>& order : orders) {
            SEncode final;
            final.w = l.w, final.h = 4, final.bits = l.bits, final.components = l.components, final.type = l.type;
            // A model of the file: it starts as four zero rows and takes over each row as it is
            // written, so the last write of a row counts. The order {0, 2} leaves rows 1 and 3
            // zero, and the empty order leaves all four.
            final.rows = std::vector<Bytes>(4, Bytes(nRowBytes, 0));
            CCodecPBM codec(nullptr);
            BSE::CObjectPtr<BSE::CMemoryStream> p(new BSE::CMemoryStream());
            ASSERT_TRUE(codec.Create(p.Get()));
            // The layout is set before BeginImage, which needs it for the header.
            codec.SetWidth(l.w);
            codec.SetHeight(4);
            codec.SetBitsPerComponent(l.bits);
            codec.SetComponents(l.components);
            codec.SetColorType(l.type);
            ASSERT_TRUE(codec.BeginImage());
            for (int n : order) {
                // -1 stands for row 0 and -3 for row 2; the offset of one is needed because 0 has
                // no negative. In {0, 1, -1, 0}, row 0 is replaced twice after row 1 has been
                // written.
                const int y = n < 0 ? -1 - n : n;
                const Bytes& row = n < 0 ? scrap : rows[static_cast<size_t>(y)];
                EXPECT_TRUE(codec.WriteRow(y, row.data())) << l.bits << " row " << n;
                final.rows[static_cast<size_t>(y)] = row;
            }
            ASSERT_TRUE(codec.EndImage());
            // The reference file comes from a second codec, because a codec takes only one image
            // for its file.
            CCodecPBM inOrder(nullptr);
            EXPECT_EQ(Contents(p.Get()), Encode(inOrder, final)) << l.bits << " " << l.components << " order of "
                                                                 << order.size();
        }
    }
}

TEST(PBMCodec, WritingRefusals) {
    struct Case {
        int bits, components, type;
    } cases[] = {
        {16, 1, PDF::eCodecGray}, {4, 1, PDF::eCodecGray}, {8, 4, PDF::eCodecCMYK},
        {16, 3, PDF::eCodecRGB},  {8, 2, PDF::eCodecGrayAlpha},
    };
    for (const Case& c : cases) {
        CCodecPBM codec(nullptr);
        SEncode s;
        s.w = 1, s.h = 1, s.bits = c.bits, s.components = c.components, s.type = c.type;
        // 16 bytes are more than the widest case needs (16 bits * 3 components = 6 bytes), so a
        // layout accepted by mistake would still be read within the row and show up as a failed
        // check.
        s.rows = {Bytes(16, 0)};
        bool bOK = true;
        Encode(codec, s, &bOK);
        EXPECT_FALSE(bOK) << c.bits << " " << c.components;
    }
    // A second image fails at its beginning.
    CCodecPBM codec(nullptr);
    BSE::CObjectPtr<BSE::CMemoryStream> p(new BSE::CMemoryStream());
    ASSERT_TRUE(codec.Create(p.Get()));
    for (int i = 0; i < 2; ++i) {
        codec.SetWidth(1);
        codec.SetHeight(1);
        codec.SetBitsPerComponent(8);
        codec.SetComponents(1);
        codec.SetColorType(PDF::eCodecGray);
        const unsigned char b = 1;
        // The steps stop at the first one that fails. The first pass must get through all three,
        // the second must not.
        EXPECT_EQ(codec.BeginImage() && codec.WriteRow(0, &b) && codec.EndImage(), i == 0);
    }
}

TEST(PBMCodec, AnOutputRefusingBytesFailsTheWrite) {
    // The samples alone take 64 * 4 = 256 bytes, so each of these amounts runs out before the file
    // is complete: at once, within the first bytes, and after some output has been taken.
    for (size_t nAccept : {size_t(0), size_t(3), size_t(40)}) {
        CCodecPBM codec(nullptr);
        SEncode s;
        s.w = 64, s.h = 4, s.rows = std::vector<Bytes>(4, Bytes(64, 7));
        BSE::CObjectPtr<CRefusingStream> p(new CRefusingStream(nAccept));
        EXPECT_FALSE(EncodeInto(codec, s, p.Get())) << nAccept;
    }
}

TEST(PBMCodec, Factories) {
    // The extension is matched without regard to case, and all four names lead to the one codec.
    // The caller owns the codec it gets, hence the unique_ptr.
    for (const char* name : {"a.pbm", "b.PGM", "c.pnm", "d.ppm"}) {
        std::unique_ptr<PDF::CCodec> p(PDF::CreateCodecForFileName(nullptr, name));
        ASSERT_NE(p, nullptr) << name;
        EXPECT_STREQ(p->GetFormatName(), "PBM");
    }
    auto pInput = Input(Text("P6 1 1 255 abc"));
    std::unique_ptr<PDF::CCodec> p(PDF::CreateCodecForStream(nullptr, pInput.Get()));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->GetFormatName(), "PBM");
}

// Peers ------------------------------------------------------------------------------------

// The samples as ImageMagick decodes them at 8 or 16 bits (16: high byte first).
Bytes MagickSamples(const std::string& path, int components, int depth) {
    // Error messages are discarded, so a convert that fails shows up only as missing bytes.
    return Text(Capture("convert '" + path + "' -depth " + std::to_string(depth) + " -endian MSB " +
                        (components == 3 ? "rgb:-" : "gray:-") + " 2>/dev/null"));
}

// Our rows widened to 8 or 16 bits as ImageMagick gives them.
Bytes Widened(const SDecoded& d) {
    // Rows of 8 and 16 bits already have the form that MagickSamples returns.
    if (d.bits >= 8)
        return Joined(d.rows);
    Bytes out;
    const int top = (1 << d.bits) - 1;
    for (const Bytes& r : d.rows)
        for (int i = 0; i < d.w * d.components; ++i) {
            // Depths of 1, 2 and 4 bits divide 8, so a sample never crosses a byte. For the second
            // sample of 0xF1 at 4 bits, the byte is 0 and the shift 8 - 4 - 4 = 0, which gives 1
            // and then 1 * 255 / 15 = 17. The division leaves no remainder, as 255 is a multiple
            // of 1, 3 and 15. Padding bits are not visited.
            const int v = (r[static_cast<size_t>(i * d.bits / 8)] >> (8 - d.bits - (i * d.bits) % 8)) & top;
            out.push_back(static_cast<unsigned char>(v * 255 / top));
        }
    return out;
}

TEST(PBMCodecPeers, NetpbmFilesReadAsImageMagickReadsThem) {
    if (!HasTool("pgmnoise") || !HasTool("convert"))
        GTEST_SKIP() << "netpbm or ImageMagick missing";
    CTempDir dir;
    // The width of 37 is no multiple of 8, so bitmap rows end in three padding bits. The colour
    // file is put together from three separate noise images, which makes swapped components show.
    const std::string g = dir.Path("g.pgm"), c = dir.Path("c.ppm"), b = dir.Path("b.pbm");
    ASSERT_EQ(Shell("pgmnoise 37 11 > " + g), 0);
    ASSERT_EQ(Shell("pgmnoise 37 11 > " + dir.Path("r") + " && pgmnoise 37 11 > " + dir.Path("s") +
                    " && rgb3toppm " + g + " " + dir.Path("r") + " " + dir.Path("s") + " > " + c),
              0);
    ASSERT_EQ(Shell("pamditherbw -threshold " + g + " | pamtopnm > " + b), 0);
    struct Case {
        std::string name, command;
        // The depth is what ImageMagick is asked for, not that of the file: the file with the
        // maximum 15 is compared at 8 bits, after Widened has scaled it.
        int components, depth;
    } cases[] = {
        {"p4.pbm", "cat " + b, 1, 8},
        {"p1.pbm", "pamtopnm -plain " + b, 1, 8},
        {"p5.pgm", "cat " + g, 1, 8},
        {"p2.pgm", "pamtopnm -plain " + g, 1, 8},
        {"p6.ppm", "cat " + c, 3, 8},
        {"p3.ppm", "pamtopnm -plain " + c, 3, 8},
        {"p5w.pgm", "pamdepth 65535 " + g, 1, 16},
        {"p2w.pgm", "pamdepth 65535 " + g + " | pamtopnm -plain", 1, 16},
        {"p6w.ppm", "pamdepth 65535 " + c, 3, 16},
        {"p3w.ppm", "pamdepth 65535 " + c + " | pamtopnm -plain", 3, 16},
        {"p5b.pgm", "pamdepth 15 " + g, 1, 8},
    };
    for (const Case& k : cases) {
        const std::string path = dir.Path(k.name);
        ASSERT_EQ(Shell(k.command + " > " + path), 0) << k.name;
        CCodecPBM codec(nullptr);
        SDecoded d = Decode(codec, ReadFile(path));
        ASSERT_TRUE(d.ok) << k.name;
        EXPECT_EQ(d.w, 37);
        EXPECT_EQ(d.h, 11);
        const Bytes expected = MagickSamples(path, k.components, k.depth);
        // An empty result means that convert failed, which is reported here apart from a
        // difference in samples.
        ASSERT_FALSE(expected.empty()) << k.name;
        EXPECT_EQ(Widened(d), expected) << k.name;
    }
}

TEST(PBMCodecPeers, WrittenFilesReadBackInNetpbmAndImageMagick) {
    if (!HasTool("pamfile") || !HasTool("pnmtopng") || !HasTool("convert"))
        GTEST_SKIP() << "netpbm or ImageMagick missing";
    CTempDir dir;
    struct Case {
        const char* name;
        int bits, components, type;
        const char* pamfile;
    } cases[] = {
        {"w.pbm", 1, 1, PDF::eCodecGray, "PBM raw, 13 by 5"},
        {"w.pgm", 8, 1, PDF::eCodecGray, "PGM raw, 13 by 5  maxval 255"},
        {"w.ppm", 8, 3, PDF::eCodecRGB, "PPM raw, 13 by 5  maxval 255"},
    };
    for (const Case& k : cases) {
        SEncode s;
        s.w = 13, s.h = 5, s.bits = k.bits, s.components = k.components, s.type = k.type;
        const size_t nRow = (static_cast<size_t>(k.bits) * k.components * 13 + 7) / 8;
        for (int y = 0; y < 5; ++y) {
            Bytes r(nRow);
            for (size_t i = 0; i < nRow; ++i)
                r[i] = static_cast<unsigned char>(y * 53 + i * 29);
            // 13 pixels fill one byte and five bits of the next; the mask clears the three bits
            // left over.
            if (k.bits == 1)
                r[nRow - 1] &= 0xF8;
            s.rows.push_back(r);
        }
        CCodecPBM codec(nullptr);
        const Bytes file = Encode(codec, s);
        ASSERT_FALSE(file.empty());
        const std::string path = dir.Path(k.name);
        WriteFile(path, file);
        EXPECT_NE(Capture("pamfile " + path).find(k.pamfile), std::string::npos) << Capture("pamfile " + path);
        EXPECT_EQ(Shell("pnmtopng " + path + " > " + path + ".png"), 0);
        // Filled by hand so that Widened can be applied to the rows that were written; it uses
        // only these four fields.
        SDecoded d;
        d.w = 13, d.components = k.components, d.bits = k.bits, d.rows = s.rows;
        // Two readers are checked: netpbm, whose reading is carried over in the PNG file, and then
        // ImageMagick on the written file itself.
        EXPECT_EQ(MagickSamples(path + ".png", k.components, 8), Widened(d)) << k.name;
        EXPECT_EQ(MagickSamples(path, k.components, 8), Widened(d)) << k.name;
    }
}

} // namespace
