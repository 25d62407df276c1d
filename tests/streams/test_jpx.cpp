// The JPX filters: opj_compress-made files decode to their input with the
// format and the check flags filled from the header boxes; patched boxes clear
// the matching checks; our encoder's files decode back unchanged with our
// decoder and with opj_decompress; hostile data end with an error in bounded
// memory.
#include "streams/jpx.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_test_util.h"
#include "streams/jp2boxes.h"
#include "base/limits.h"
#include "streams/memorystream.h"

using namespace imagetest;

namespace {

// Expected in two different situations below: a decoder refusing a codestream whose declared size
// is out of proportion, and an encoder closed before it got all its rows.
constexpr std::uint32_t kLimitCode = 0x80300040u;

// ---- boxes of a JP2 file, for patching

struct SBox {
    // The four characters of the box name as one big-endian number, the form that Get32 reads and
    // that is compared with BSE::JP2BoxType. The body excludes the 8 header bytes.
    std::uint32_t type = 0;
    Bytes body;
};

// Reads a big-endian number; the caller guarantees four readable bytes. The first three bytes are
// widened to unsigned before the shift, so a top byte of 0x80 or more does not run into the sign
// bit of an int.
std::uint32_t Get32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void Put32(Bytes& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<unsigned char>(v >> s));
}

// Keeps the low 16 bits, high byte first: 65535 becomes FF FF.
void Put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}

// Splits one level of boxes; a box that contains others keeps them as plain bytes in its body, and
// EditHeader calls this again on that body. Fewer than 8 trailing bytes are ignored, and empty
// data give an empty list.
std::vector<SBox> ParseBoxes(const Bytes& data) {
    std::vector<SBox> boxes;
    std::size_t at = 0;
    while (at + 8 <= data.size()) {
        std::size_t length = Get32(&data[at]);
        const std::uint32_t type = Get32(&data[at + 4]);
        // A length of zero means that the box runs to the end of the data: at offset 85 of a
        // 500-byte file it becomes 415. Serialize later writes this real length instead of the
        // zero.
        if (length == 0)
            length = data.size() - at;
        // EXPECT_GE records the failure but goes on, so the check after it must still leave the
        // loop. A length below 8 would put the end of the body before its start. That includes 1,
        // the mark of a 64-bit length, which is not supported here.
        EXPECT_GE(length, 8u);
        if (length < 8 || at + length > data.size())
            break;
        boxes.push_back({type, Bytes(data.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                     data.begin() + static_cast<std::ptrdiff_t>(at + length))});
        at += length;
    }
    return boxes;
}

// Lengths are recomputed from the bodies, so an edit may grow or shrink a body without keeping any
// length field in step.
Bytes Serialize(const std::vector<SBox>& boxes) {
    Bytes out;
    for (const SBox& b : boxes) {
        Put32(out, static_cast<std::uint32_t>(b.body.size() + 8));
        Put32(out, b.type);
        out.insert(out.end(), b.body.begin(), b.body.end());
    }
    return out;
}

// Applies the edit to the sub-boxes of 'jp2h'.
template <class F> Bytes EditHeader(const Bytes& jp2, F edit) {
    std::vector<SBox> top = ParseBoxes(jp2);
    for (SBox& b : top)
        if (b.type == BSE::JP2BoxType("jp2h")) {
            // The body of 'jp2h' is itself a row of boxes, so the same parser works on it. The
            // inner boxes are serialized first and the outer ones afterwards, which brings the
            // lengths of both levels up to date.
            std::vector<SBox> subs = ParseBoxes(b.body);
            edit(subs);
            b.body = Serialize(subs);
        }
    return Serialize(top);
}

// Returns the first box of the type, or null when there is none. The edits in the tests
// dereference the result directly, so they need a file that has the box. The pointer goes into the
// vector and must not be used after a push_back.
SBox* Find(std::vector<SBox>& boxes, const char (&type)[5]) {
    for (SBox& b : boxes)
        if (b.type == BSE::JP2BoxType(type))
            return &b;
    return nullptr;
}

// Builds a 7-byte body: method, precedence 0, approximation, then four big-endian bytes.
// ColourBox(1, 0, 17) gives 1, 0, 0, 0, 0, 0, 17, so body[0] is the method, body[2] the
// approximation and body[6] the low byte of the enumerated colour space. The edits below rely on
// these offsets.
SBox ColourBox(int method, int approx, std::uint32_t enumCS) {
    SBox b{BSE::JP2BoxType("colr"), {static_cast<unsigned char>(method), 0, static_cast<unsigned char>(approx)}};
    Put32(b.body, enumCS);
    return b;
}

// cdef entries (channel, type, association).
SBox ChannelBox(const std::vector<std::array<unsigned, 3>>& entries) {
    // The body is a 16-bit count followed by three 16-bit numbers per entry. The entry {3, 1, 0}
    // is written as 00 03 00 01 00 00, and four entries make 26 bytes.
    SBox b{BSE::JP2BoxType("cdef"), {}};
    Put16(b.body, static_cast<unsigned>(entries.size()));
    for (const auto& e : entries)
        for (unsigned v : e)
            Put16(b.body, v);
    return b;
}

// ---- running the filters

struct SDecoded {
    bool valid = false;
    // Works in both directions: a test may set fields such as the expected size before Decode, and
    // afterwards finds here what the filter read from the file.
    BSE::CJPXParameters params;
    // Starts at -2 because -1 is a real answer, the one expected when there is no opacity channel.
    int opacity = -2;
    SRead read;
    CRecordingContext context;
};

// Runs one complete decode and leaves the verdict to the caller, who must look at valid before
// using read: an invalid filter is not read at all.
void Decode(const Bytes& data, SDecoded& r, std::int32_t checks = BSE::eJPXCheckAll) {
    auto in = MemoryOf(data);
    // Overwrites whatever flags the caller had in params. The field carries the requested checks
    // in and the results out, so it has to be set before the filter is constructed.
    r.params.m_iCheckFlags = checks;
    // The filter gets r.params itself and not a copy, since the tests read the results from there.
    // The context is handed over by address, so r must outlive the filter.
    BSE::CObjectPtr<BSE::CJPXDecodeFilter> f(new BSE::CJPXDecodeFilter(in, r.params, &r.context));
    r.valid = f->IsValid();
    r.opacity = f->GetOpacityChannel();
    if (r.valid) {
        EXPECT_EQ(f->GetChannelCount(), r.params.m_iChannels);
        EXPECT_EQ(f->GetBitsPerComponent(), r.params.m_iBitsPerComponent);
        r.read = ReadAll(f.Get(), f->GetBlockSize());
    }
}

struct SEncoded {
    bool valid = false;
    Bytes data;
    CRecordingContext context;
};

// The parameters are taken by value: the size and depth of the image are filled into the copy, and
// the caller can use its own set again for another image. The default chunk of 1000 bytes ignores
// row limits, so rows get split between writes.
void Encode(const SImage& im, BSE::CJPXParameters p, SEncoded& r, std::size_t chunk = 1000) {
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
    {
        // The filter lives in this inner block, so it is released at the closing brace. Whatever
        // it still has to write at that point is in the stream before Contents copies it.
        p.m_iWidth = im.width;
        p.m_iHeight = im.height;
        p.m_iComponents = im.components;
        p.m_iBitsPerComponent = im.depth;
        BSE::CObjectPtr<BSE::CJPXEncodeFilter> f(new BSE::CJPXEncodeFilter(out, p, &r.context));
        r.valid = f->IsValid();
        // A refused filter gets no data. The last piece is shorter: 2553 bytes (37 x 23 x 3) in
        // chunks of 97 end with a write of 31.
        for (std::size_t at = 0; r.valid && at < im.samples.size(); at += chunk) {
            const std::size_t n = std::min(chunk, im.samples.size() - at);
            EXPECT_EQ(f->Write(im.samples.data() + at, n), n);
        }
    }
    r.data = Contents(out);
}

// Images of fewer than 8 bits (one byte per sample) go in as raw data.
Bytes OpjCompress(const CScratch& scratch, const SImage& im, const std::string& options, const char* out = "out.jp2") {
    // opj_compress picks the input format, and for the output the choice between a JP2 file and a
    // bare codestream, from the file name extension. Any failure of the tool gives empty data,
    // which callers check before decoding.
    std::string input = im.components == 1 ? "in.pgm" : "in.ppm";
    std::string raw;
    if (im.depth < 8) {
        input = "in.raw";
        scratch.Write(input, im.samples);
        // Raw data have no header, so the geometry goes on the command line; 4-bit grey of 45 x 35
        // gives " -F 45,35,1,4,u", where u stands for unsigned.
        raw = " -F " + std::to_string(im.width) + "," + std::to_string(im.height) + "," +
              std::to_string(im.components) + "," + std::to_string(im.depth) + ",u";
    } else {
        scratch.Write(input, ToPNM(im));
    }
    if (!Run("opj_compress -i " + scratch.Path(input) + " -o " + scratch.Path(out) + raw + " " + options))
        return Bytes();
    return scratch.Read(out);
}

// opj_decompress's output as a PNM image (it applies a palette).
SImage OpjDecompress(const CScratch& scratch, const Bytes& jp2, int components) {
    // Has its own file name, so the output of OpjCompress in the same scratch directory is not
    // overwritten.
    scratch.Write("dec.jp2", jp2);
    const std::string out = scratch.Path(components == 1 ? "dec.pgm" : "dec.ppm");
    if (!Run("opj_decompress -i " + scratch.Path("dec.jp2") + " -o " + out))
        return SImage();
    return ParsePNM(scratch.Read(components == 1 ? "dec.pgm" : "dec.ppm"));
}

// Packs 8-bit samples holding values below 2^depth into rows of depth bits each.
Bytes Pack(const SImage& im, int depth) {
    const std::size_t perRow = static_cast<std::size_t>(im.width) * im.components;
    // Each row is padded to a whole byte: 45 samples of 4 bits are 180 bits and take 23 bytes, the
    // last one half used.
    const std::size_t rowBytes = (perRow * depth + 7) / 8;
    Bytes out(rowBytes * im.height, 0);
    for (int y = 0; y < im.height; ++y)
        for (std::size_t i = 0; i < perRow; ++i) {
            const std::size_t bit = i * depth;
            // The first sample goes to the highest bits. With depth 4, sample 1 starts at bit 4
            // and is shifted by 8 - 4 - 4 = 0 into the low half of byte 0. This works for depths
            // 1, 2, 4 and 8, where no sample crosses a byte, and for values below 2^depth, as
            // larger ones would spill into the neighbour.
            out[y * rowBytes + bit / 8] |=
                static_cast<unsigned char>(im.samples[y * perRow + i] << (8 - depth - bit % 8));
        }
    return out;
}

// An image whose 8-bit samples use only depth bits.
SImage Reduced(SImage im, int depth) {
    // Keeps the highest bits, so 200 becomes 12 at depth 4. There is still one byte per sample;
    // the changed depth is what makes OpjCompress take its raw data path.
    for (unsigned char& s : im.samples)
        s = static_cast<unsigned char>(s >> (8 - depth));
    im.depth = depth;
    return im;
}

} // namespace

TEST(JPXParameters, Defaults) {
    BSE::CJPXParameters p;
    EXPECT_EQ(p.m_iQuality, 100);
    EXPECT_EQ(p.m_iCheckFlags, 0);
    EXPECT_TRUE(p.m_palette.empty());
    // The ranges are pairs of minimum and maximum, L* first, so index 1 is the upper end of L*.
    EXPECT_EQ(p.m_dLabRange[1], 100);
}

TEST(JPXDecode, OpjCompressFilesDecodeToTheirInput) {
    struct SCase {
        const char* name;
        int components;
        int depth;
        const char* options;
        const char* file;
        // A bare codestream has no colour box, so for out.j2k the expected kind has to follow from
        // the codestream alone.
        int kind;
        int deliveredDepth;
    } cases[] = {
        {"RGB JP2", 3, 8, "", "out.jp2", BSE::eJPXRGB, 8},
        {"grey JP2", 1, 8, "", "out.jp2", BSE::eJPXGray, 8},
        {"RGB codestream", 3, 8, "", "out.j2k", BSE::eJPXRGB, 8},
        {"RGB in 16 x 16 tiles", 3, 8, "-t 16,16 -n 4", "out.jp2", BSE::eJPXRGB, 8},
        {"16-bit grey", 1, 16, "", "out.jp2", BSE::eJPXGray, 16},
        {"4-bit grey", 1, 4, "", "out.jp2", BSE::eJPXGray, 4},
        {"2-bit grey", 1, 2, "", "out.jp2", BSE::eJPXGray, 2},
        {"RGB, precincts and SOP markers", 3, 8, "-c [64,64],[64,64] -SOP -EPH -p RPCL", "out.jp2", BSE::eJPXRGB, 8},
    };
    CScratch scratch;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The odd size reaches the edge cases: 45 samples of 2 or 4 bits end inside a byte, and
        // tiles of 16 x 16 leave a last column 13 wide and a last row 3 high.
        SImage im = MakeImage(45, 35, c.components, c.depth == 16 ? 16 : 8);
        if (c.depth < 8)
            im = Reduced(im, c.depth);
        const Bytes jp2 = OpjCompress(scratch, im, c.options, c.file);
        ASSERT_FALSE(jp2.empty());
        SDecoded d;
        Decode(jp2, d);
        ASSERT_TRUE(d.valid) << d.context.Dump();
        EXPECT_EQ(d.params.m_iWidth, 45);
        EXPECT_EQ(d.params.m_iHeight, 35);
        EXPECT_EQ(d.params.m_iComponents, c.components);
        EXPECT_EQ(d.params.m_iChannels, c.components);
        EXPECT_EQ(d.params.m_iBitsPerComponent, c.depth);
        EXPECT_EQ(d.params.m_iBitDepth, c.deliveredDepth);
        EXPECT_EQ(d.params.m_iColorSpace, c.kind);
        EXPECT_EQ(d.params.m_iCheckFlags, BSE::eJPXCheckAll);
        EXPECT_EQ(d.opacity, -1);
        EXPECT_FALSE(d.read.failed) << d.context.Dump();
        // Below 8 bits the filter delivers packed rows, whereas im holds one byte per sample and
        // must be packed before the comparison.
        EXPECT_EQ(d.read.data, c.depth < 8 ? Pack(im, c.depth) : im.samples);
        EXPECT_TRUE(d.context.m_codes.empty()) << d.context.Dump();
    }
}

// Four quarters of known colours, stored as their full-range YCbCr values without the
// codestream's colour transform and labelled sYCC: with m_bYCCAsRGB the decoder gives the
// colours in RGB (within rounding), without it the samples as stored; a palette image or a
// grey one is not affected by the setting.
TEST(JPXDecode, SYCCDataAreGivenAsRGBWhenAsked) {
    const int kColours[4][3] = {{200, 30, 40}, {20, 180, 60}, {30, 60, 210}, {240, 220, 20}};
    SImage ycc;
    ycc.width = 64;
    ycc.height = 48;
    ycc.components = 3;
    for (int y = 0; y < ycc.height; ++y)
        for (int x = 0; x < ycc.width; ++x) {
            // The right half adds 1 and the lower half adds 2, so pixel (40, 30) takes entry 3,
            // the yellow. The check further down uses the same expression and must stay in step
            // with it.
            const int* c = kColours[(x >= 32 ? 1 : 0) + (y >= 24 ? 2 : 0)];
            // The first colour, {200, 30, 40}, gives about 81.97, 104.31 and 212.19, which are
            // stored as 82, 104 and 212.
            const double yy = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
            const double cb = -0.168736 * c[0] - 0.331264 * c[1] + 0.5 * c[2] + 128;
            const double cr = 0.5 * c[0] - 0.418688 * c[1] - 0.081312 * c[2] + 128;
            for (double v : {yy, cb, cr})
                ycc.samples.push_back(static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L)));
        }
    CScratch scratch;
    const Bytes stored = OpjCompress(scratch, ycc, "-mct 0");
    ASSERT_FALSE(stored.empty());
    // Changes the label from sRGB (16) to sYCC (18) and leaves the samples alone. One byte is
    // enough because the upper three bytes of the number are zero for both.
    const Bytes sycc = EditHeader(stored, [](std::vector<SBox>& b) { Find(b, "colr")->body[6] = 18; });
    for (const bool bAsRGB : {true, false}) {
        SCOPED_TRACE(bAsRGB ? "as RGB" : "as stored");
        SDecoded d;
        d.params.m_bYCCAsRGB = bAsRGB;
        Decode(sycc, d);
        ASSERT_TRUE(d.valid) << d.context.Dump();
        // Stays YCbCr even when the samples were converted, so a user of the filter has to look at
        // m_bYCCAsRGB as well to know what the delivered samples are.
        EXPECT_EQ(d.params.m_iColorSpace, BSE::eJPXYCbCr);
        EXPECT_EQ(d.params.m_bYCCAsRGB, bAsRGB);
        ASSERT_EQ(d.read.data.size(), ycc.samples.size());
        if (!bAsRGB) {
            EXPECT_EQ(d.read.data, ycc.samples);
            continue;
        }
        for (int y = 0; y < ycc.height; ++y)
            for (int x = 0; x < ycc.width; ++x) {
                const int* c = kColours[(x >= 32 ? 1 : 0) + (y >= 24 ? 2 : 0)];
                // A tolerance of 2 covers the rounding. Blue is the worst case: half a unit from
                // Y, 1.772 times half a unit from Cb and half a unit for the final rounding make
                // about 1.89.
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(d.read.data[(static_cast<std::size_t>(y) * ycc.width + x) * 3 + k], c[k], 2)
                        << x << "," << y << " component " << k;
            }
    }
    // The setting is dropped where the data are not sYCC.
    const Bytes rgb = OpjCompress(scratch, MakeImage(40, 32, 3), "");
    const Bytes grey = OpjCompress(scratch, MakeImage(40, 32, 1), "", "grey.jp2");
    for (const Bytes* pData : {&rgb, &grey}) {
        SDecoded d;
        d.params.m_bYCCAsRGB = true;
        Decode(*pData, d);
        ASSERT_TRUE(d.valid) << d.context.Dump();
        // The decoder itself turns the setting off in the caller's parameters, which tells the
        // caller that no conversion took place.
        EXPECT_FALSE(d.params.m_bYCCAsRGB);
    }
}

TEST(JPXDecode, LossyFilesDecodeCloseToTheirInput) {
    CScratch scratch;
    const SImage im = MakeImage(64, 48, 3);
    // A target compression ratio of 20 with the irreversible wavelet, so the input cannot be
    // expected back exactly.
    const Bytes jp2 = OpjCompress(scratch, im, "-r 20 -I");
    ASSERT_FALSE(jp2.empty());
    SDecoded d;
    Decode(jp2, d);
    ASSERT_TRUE(d.valid);
    EXPECT_LT(MaxDifference(d.read.data, im.samples), 40);
    // The loose bound above measures the loss in the file; this exact comparison shows that our
    // decoder adds no difference of its own against opj_decompress.
    EXPECT_EQ(d.read.data, OpjDecompress(scratch, jp2, 3).samples);
}

TEST(JPXDecode, HeaderBoxesSetTheCheckFlags) {
    CScratch scratch;
    const SImage im = MakeImage(40, 32, 3);
    const Bytes jp2 = OpjCompress(scratch, im, "");
    ASSERT_FALSE(jp2.empty());
    const SImage rgba = MakeImage(40, 32, 4);
    SEncoded four;
    BSE::CJPXParameters p4;
    p4.m_iColorSpace = BSE::eJPXRGB;
    // The rows about opacity need a fourth channel to describe, and the file from opj_compress has
    // three.
    Encode(rgba, p4, four);
    ASSERT_TRUE(four.valid);
    using Boxes = std::vector<SBox>;
    struct SCase {
        const char* name;
        Bytes data;
        // Decoding starts with all checks requested, 0x3F. In this table 0x01 goes with the choice
        // among several colour specifications, 0x02 with the method, 0x04 with the enumerated
        // colour space, 0x10 with the bit depth and 0x20 with opacity. 0x80 works the other way
        // round: it is set when a channel of undefined type is found.
        std::int32_t flags;
        int kind;
        int opacity;
    } cases[] = {
        {"unchanged", jp2, 0x3F, BSE::eJPXRGB, -1},
        {"METH 5", EditHeader(jp2, [](Boxes& b) { Find(b, "colr")->body[0] = 5; }), 0x3F & ~0x02, BSE::eJPXRGB, -1},
        {"METH 0", EditHeader(jp2, [](Boxes& b) { Find(b, "colr")->body[0] = 0; }), 0x3F & ~0x02, BSE::eJPXRGB, -1},
        {"CIEJab", EditHeader(jp2, [](Boxes& b) { Find(b, "colr")->body[6] = 19; }), 0x3F & ~0x04, BSE::eJPXOther, -1},
        {"sYCC", EditHeader(jp2, [](Boxes& b) { Find(b, "colr")->body[6] = 18; }), 0x3F, BSE::eJPXYCbCr, -1},
        {"CMYK enumerated on 3 channels", EditHeader(jp2, [](Boxes& b) { Find(b, "colr")->body[6] = 12; }), 0x3F,
         BSE::eJPXCMYK, -1},
        {"two colour specifications, no APPROX 1",
         EditHeader(jp2, [](Boxes& b) { b.push_back(ColourBox(1, 0, 17)); }), 0x3F & ~0x01, BSE::eJPXRGB, -1},
        {"two colour specifications, both APPROX 1",
         EditHeader(jp2,
                    [](Boxes& b) {
                        // Of several colour specifications exactly one should have APPROX 1. With
                        // none or two of them the check is cleared and the first box counts, hence
                        // RGB; with one, that box counts even if it comes second, hence grey in
                        // the next case.
                        Find(b, "colr")->body[2] = 1;
                        b.push_back(ColourBox(1, 1, 17));
                    }),
         0x3F & ~0x01, BSE::eJPXRGB, -1},
        {"two colour specifications, the second APPROX 1",
         EditHeader(jp2, [](Boxes& b) { b.push_back(ColourBox(1, 1, 17)); }), 0x3F, BSE::eJPXGray, -1},
        {"ICC profile method", EditHeader(jp2, [](Boxes& b) { *Find(b, "colr") = ColourBox(2, 0, 0); }), 0x3F,
         BSE::eJPXICC, -1},
        {"bit depth 40 in bpcc",
         EditHeader(jp2,
                    [](Boxes& b) {
                        // Byte 10 of 'ihdr' is the common bit depth, and 255 says that it differs
                        // by component and is listed in 'bpcc'. Depths are stored less one, so {7,
                        // 7, 39} means 8, 8 and 40 bits; the format ends at 38.
                        Find(b, "ihdr")->body[10] = 255;
                        b.push_back(SBox{BSE::JP2BoxType("bpcc"), {7, 7, 39}});
                    }),
         0x3F & ~0x10, BSE::eJPXRGB, -1},
        {"channel of undefined type", EditHeader(jp2, [](Boxes& b) {
             // Type 65535 means unspecified. The channel still belongs to colour 3 and no check is
             // cleared; the 0x80 flag is added.
             b.push_back(ChannelBox({{0, 0, 1}, {1, 0, 2}, {2, 65535, 3}}));
         }),
         0x3F | 0x80, BSE::eJPXRGB, -1},
        {"opacity for the whole image", EditHeader(four.data, [](Boxes& b) {
             // Type 1 is opacity and association 0 the whole image, so channel 3 is reported and
             // the check holds.
             b.push_back(ChannelBox({{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 1, 0}}));
         }),
         0x3F, BSE::eJPXRGB, 3},
        {"two opacity channels", EditHeader(four.data, [](Boxes& b) {
             // With two opacity channels the first, 2, is reported although the check fails.
             b.push_back(ChannelBox({{0, 0, 1}, {1, 0, 2}, {2, 1, 0}, {3, 1, 0}}));
         }),
         0x3F & ~0x20, BSE::eJPXRGB, 2},
        {"opacity of one colour", EditHeader(four.data, [](Boxes& b) {
             // Type 2 is premultiplied opacity, here tied to colour 1 alone. The channel is still
             // reported, but the check is cleared.
             b.push_back(ChannelBox({{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 2, 1}}));
         }),
         0x3F & ~0x20, BSE::eJPXRGB, 3},
        {"no colour specification", EditHeader(jp2, [](Boxes& b) { Find(b, "colr")->type = BSE::JP2BoxType("xxxx"); }),
         0x3F, BSE::eJPXRGB, -1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SDecoded d;
        Decode(c.data, d);
        ASSERT_TRUE(d.valid) << d.context.Dump();
        EXPECT_EQ(d.params.m_iCheckFlags, c.flags);
        EXPECT_EQ(d.params.m_iColorSpace, c.kind);
        EXPECT_EQ(d.opacity, c.opacity);
        // A failed check is a finding about the file and not an error: the filter stays valid,
        // delivers the data and reports no code.
        EXPECT_FALSE(d.read.failed);
        EXPECT_TRUE(d.context.m_codes.empty()) << d.context.Dump();
    }
    // Only requested checks are cleared; the error flags are set in any case.
    SDecoded d;
    // The requested set is 0x19, without the method check. Method 5 would fail that check, but as
    // it was not asked for, the flags come back unchanged.
    Decode(EditHeader(jp2, [](Boxes& b) { Find(b, "colr")->body[0] = 5; }), d, 0x1B & ~0x02);
    EXPECT_EQ(d.params.m_iCheckFlags, 0x1B & ~0x02);
    // d is used again, which works for the flags because Decode replaces them with the 0 passed
    // here. The result of 0x80 therefore comes from this file alone.
    Decode(EditHeader(jp2, [](Boxes& b) { b.push_back(ChannelBox({{2, 65535, 3}})); }), d, 0);
    EXPECT_EQ(d.params.m_iCheckFlags, 0x80);
}

TEST(JPXEncode, LosslessFilesDecodeBackUnchanged) {
    struct SCase {
        const char* name;
        int components;
        int depth;
        int kind;
    } cases[] = {
        {"grey", 1, 8, BSE::eJPXGray},
        {"RGB", 3, 8, BSE::eJPXRGB},
        {"RGB by component count", 3, 8, BSE::eJPXUnknown},
        {"CMYK", 4, 8, BSE::eJPXCMYK},
        {"YCbCr", 3, 8, BSE::eJPXYCbCr},
        {"16-bit RGB", 3, 16, BSE::eJPXRGB},
        {"4-bit grey", 1, 4, BSE::eJPXGray},
        {"2-bit grey", 1, 2, BSE::eJPXGray},
        {"1-bit grey", 1, 1, BSE::eJPXGray},
        {"RGB and one more channel", 4, 8, BSE::eJPXRGB},
    };
    CScratch scratch;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SImage im = MakeImage(37, 23, c.components, c.depth == 16 ? 16 : 8);
        Bytes input = im.samples;
        if (c.depth < 8) {
            im = Reduced(im, c.depth);
            input = Pack(im, c.depth);
        }
        // Two forms of the same image are needed: packed rows are what the encoder takes and the
        // decoder returns, while im keeps one byte per sample for the comparison with the PNM
        // output of opj_decompress.
        SImage packed = im;
        packed.samples = input;
        SEncoded e;
        BSE::CJPXParameters p;
        p.m_iColorSpace = c.kind;
        // Pieces of 97 bytes fit none of the row lengths, such as 37 or 111 bytes, so the encoder
        // has to join rows from several writes and also take several rows in one.
        Encode(packed, p, e, 97);
        ASSERT_TRUE(e.valid);
        ASSERT_GT(e.data.size(), 100u);
        EXPECT_TRUE(e.context.m_codes.empty()) << e.context.Dump();
        SDecoded d;
        Decode(e.data, d);
        ASSERT_TRUE(d.valid) << d.context.Dump();
        EXPECT_EQ(d.params.m_iCheckFlags, BSE::eJPXCheckAll);
        // Without a stated kind the encoder goes by the component count, and three components are
        // labelled RGB.
        EXPECT_EQ(d.params.m_iColorSpace, c.kind == BSE::eJPXUnknown ? BSE::eJPXRGB : c.kind);
        EXPECT_EQ(d.params.m_iBitDepth, c.depth);
        EXPECT_EQ(d.read.data, input);
        // The second opinion is limited to what can be compared directly: opj_decompress converts
        // sYCC to RGB, and a PPM file has no place for a fourth component.
        if (c.kind != BSE::eJPXYCbCr && (c.components == 1 || (c.components == 3 && c.depth == 8))) {
            const SImage o = OpjDecompress(scratch, e.data, c.components);
            EXPECT_EQ(o.width, 37);
            EXPECT_EQ(o.samples, im.samples);
        }
    }
}

TEST(JPXEncode, PaletteLabAndResolutionTravelInTheBoxes) {
    CScratch scratch;
    // A palette of 16 RGB entries, 4-bit indices.
    SImage indices = Reduced(MakeImage(30, 20, 1), 4);
    BSE::CJPXParameters p;
    p.m_iColorSpace = BSE::eJPXRGB;
    p.m_iPaletteEntries = 16;
    p.m_iPaletteComponents = 3;
    // Entries are stored one after another, three bytes each. The largest value is 15 * 16 + 2 * 5
    // = 250, so nothing wraps in a byte.
    for (int e = 0; e < 16; ++e)
        for (int c = 0; c < 3; ++c)
            p.m_palette.push_back(static_cast<unsigned char>(e * 16 + c * 5));
    p.m_iQuality = 50; // a palette image is lossless all the same
    p.m_dXResolution = 150;
    p.m_dYResolution = 300;
    SImage packed = indices;
    packed.samples = Pack(indices, 4);
    SEncoded e;
    Encode(packed, p, e);
    ASSERT_TRUE(e.valid);
    SDecoded d;
    Decode(e.data, d);
    ASSERT_TRUE(d.valid) << d.context.Dump();
    EXPECT_EQ(d.params.m_iPaletteEntries, 16);
    EXPECT_EQ(d.params.m_iPaletteComponents, 3);
    EXPECT_EQ(d.params.m_palette, p.m_palette);
    // One channel, not three: our decoder hands out the indices and the palette separately and
    // does not expand the pixels, which is why the data must equal the packed indices.
    EXPECT_EQ(d.params.m_iChannels, 1);
    EXPECT_EQ(d.params.m_iBitDepth, 4);
    EXPECT_EQ(d.params.m_iCheckFlags, BSE::eJPXCheckAll);
    EXPECT_EQ(d.read.data, packed.samples);
    // The resolution box stores each value as a 16-bit fraction with a power of ten, so it comes
    // back rounded.
    EXPECT_NEAR(d.params.m_dXResolution, 150, 0.01);
    EXPECT_NEAR(d.params.m_dYResolution, 300, 0.01);
    // opj_decompress applies the palette.
    const SImage o = OpjDecompress(scratch, e.data, 3);
    // Expanding the palette turns each index into three samples. Index 5 with component 2 reads
    // palette byte 17, which is 5 * 16 + 2 * 5 = 90.
    ASSERT_EQ(o.samples.size(), indices.samples.size() * 3);
    for (std::size_t i = 0; i < indices.samples.size(); ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(o.samples[3 * i + c], p.m_palette[indices.samples[i] * 3 + c]) << i;

    // CIELab with ranges.
    BSE::CJPXParameters lab;
    lab.m_iColorSpace = BSE::eJPXLab;
    const double ranges[6] = {0, 100, -128, 127, -60, 90};
    std::copy(ranges, ranges + 6, lab.m_dLabRange);
    SEncoded le;
    const SImage im = MakeImage(16, 16, 3);
    Encode(im, lab, le);
    ASSERT_TRUE(le.valid);
    SDecoded ld;
    Decode(le.data, ld);
    ASSERT_TRUE(ld.valid);
    EXPECT_EQ(ld.params.m_iColorSpace, BSE::eJPXLab);
    // For CIELab the colour box holds whole numbers for range and offset instead of the two ends,
    // so the ends are recomputed and may be off by a fraction. A b* of -60 to 90 is a range of 150
    // with an offset of 102 out of 255.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(ld.params.m_dLabRange[i], ranges[i], 0.5) << i;
    EXPECT_EQ(ld.read.data, im.samples);
}

TEST(JPXEncode, QualityAndBands) {
    CScratch scratch;
    const SImage im = MakeImage(96, 64, 3);
    SEncoded lossless, lossy;
    BSE::CJPXParameters p;
    p.m_iColorSpace = BSE::eJPXRGB;
    Encode(im, p, lossless);
    // The same parameters with just the quality changed, so the difference in size comes from the
    // quality alone.
    p.m_iQuality = 75;
    Encode(im, p, lossy);
    ASSERT_TRUE(lossless.valid && lossy.valid);
    EXPECT_LT(lossy.data.size(), lossless.data.size());
    // The input has 96 x 64 x 3 = 18432 bytes, so the file must stay below 1843.
    EXPECT_LT(lossy.data.size(), im.samples.size() / 10);
    SDecoded d;
    Decode(lossy.data, d);
    ASSERT_TRUE(d.valid);
    EXPECT_LT(MaxDifference(d.read.data, im.samples), 48);
    EXPECT_EQ(d.read.data, OpjDecompress(scratch, lossy.data, 3).samples);

    // An image larger than one band is written as several tiles.
    const SImage tall = MakeImage(2048, 2100, 1);
    SEncoded t;
    BSE::CJPXParameters g;
    g.m_iColorSpace = BSE::eJPXGray;
    Encode(tall, g, t, 65536);
    ASSERT_TRUE(t.valid);
    SDecoded td;
    Decode(t.data, td);
    ASSERT_TRUE(td.valid);
    // The comparison of all samples includes the rows where one tile ends and the next begins.
    EXPECT_EQ(td.read.data, tall.samples);
}

TEST(JPXEncode, RefusesSettingsItCannotEncodeAndReportsMissingRows) {
    struct SCase {
        const char* name;
        // A paletteEntries of 0 means no palette at all, while -1 stands for a palette that has
        // components and data but an entry count of zero.
        int width, height, components, bits, kind, paletteEntries;
    } cases[] = {
        {"no width", 0, 5, 1, 8, BSE::eJPXGray, 0},
        {"12 bits", 5, 5, 1, 12, BSE::eJPXGray, 0},
        {"RGB with two components", 5, 5, 2, 8, BSE::eJPXRGB, 0},
        {"five components without a kind", 5, 5, 5, 8, BSE::eJPXUnknown, 0},
        {"palette over three components", 5, 5, 3, 8, BSE::eJPXRGB, 4},
        {"palette without entries", 5, 5, 1, 8, BSE::eJPXRGB, -1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        BSE::CJPXParameters p;
        p.m_iWidth = c.width;
        p.m_iHeight = c.height;
        p.m_iComponents = c.components;
        p.m_iBitsPerComponent = c.bits;
        p.m_iColorSpace = c.kind;
        if (c.paletteEntries != 0) {
            p.m_iPaletteEntries = std::max(c.paletteEntries, 0);
            p.m_iPaletteComponents = 3;
            // Twelve bytes are exactly 4 entries of 3 components, so in the row with 4 entries the
            // palette itself is consistent and the three image components are the reason for the
            // refusal.
            p.m_palette.assign(12, 0);
        }
        BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
        BSE::CObjectPtr<BSE::CJPXEncodeFilter> f(new BSE::CJPXEncodeFilter(out, p, nullptr));
        EXPECT_FALSE(f->IsValid());
        const unsigned char row[8] = {};
        // An invalid encoder takes nothing, and a caller sees this from the count of 0 without
        // asking IsValid.
        EXPECT_EQ(f->Write(row, sizeof row), 0u);
    }
    // Missing rows.
    CRecordingContext context;
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
    {
        BSE::CJPXParameters p;
        p.m_iWidth = 10;
        p.m_iHeight = 10;
        p.m_iComponents = 1;
        p.m_iBitsPerComponent = 8;
        BSE::CObjectPtr<BSE::CJPXEncodeFilter> f(new BSE::CJPXEncodeFilter(out, p, &context));
        // Three full rows of 10 and half of the fourth, so the encoder has to deal with a partly
        // filled row as well as with rows that never came.
        const Bytes rows(35, 200);
        ASSERT_EQ(f->Write(rows.data(), rows.size()), rows.size());
        // Close is called explicitly because its result is the direct sign to the caller that the
        // image was incomplete; the context gets the code as well.
        EXPECT_FALSE(f->Close());
    }
    EXPECT_TRUE(context.Has(kLimitCode));
    SDecoded d;
    Decode(Contents(out), d);
    ASSERT_TRUE(d.valid);
    // The file is still finished and can be decoded: the 35 samples written are kept and the other
    // 65 are zero.
    Bytes expected(35, 200);
    expected.resize(100, 0);
    EXPECT_EQ(d.read.data, expected);
}

TEST(JPXDecode, ResetRestarts) {
    CScratch scratch;
    const SImage im = MakeImage(50, 40, 3);
    const Bytes jp2 = OpjCompress(scratch, im, "");
    auto in = MemoryOf(jp2);
    BSE::CJPXParameters p;
    BSE::CObjectPtr<BSE::CJPXDecodeFilter> f(new BSE::CJPXDecodeFilter(in, p, nullptr));
    ASSERT_TRUE(f->IsValid());
    // Reset is tried before any read, in the middle of a pixel (7 bytes are two pixels and one
    // sample), after exactly 20 rows of 150 bytes, and at the end of the 6000 bytes.
    for (std::size_t part : {std::size_t(0), std::size_t(7), std::size_t(3000), im.samples.size()}) {
        Bytes start(part);
        EXPECT_EQ(f->ReadAll(start.data(), part), part);
        ASSERT_TRUE(f->Reset());
        EXPECT_TRUE(f->IsValid());
        EXPECT_EQ(ReadAll(f.Get(), 999).data, im.samples) << part;
        // The full read has used up the data, so this second Reset is needed for the next round to
        // start at the first row again.
        ASSERT_TRUE(f->Reset());
    }
}

TEST(JPXDecode, DamagedAndHostileDataEndWithAnError) {
    CScratch scratch;
    const SImage im = MakeImage(64, 64, 3);
    const Bytes jp2 = OpjCompress(scratch, im, "");
    const Bytes j2k = OpjCompress(scratch, im, "", "out.j2k");
    ASSERT_FALSE(jp2.empty());
    ASSERT_FALSE(j2k.empty());

    // A bare SIZ segment of the given size, tiles and one 8-bit component, then 10 bytes.
    auto sizOnly = [](std::uint32_t w, std::uint32_t h, std::uint32_t tw, std::uint32_t th) {
        // The start of codestream marker FF 4F followed by the SIZ marker FF 51.
        Bytes b = {0xFF, 0x4F, 0xFF, 0x51};
        // The length counts itself but not the marker: 2 + 2 + 32 + 2 and 3 for the one component
        // make 41.
        Put16(b, 41);
        Put16(b, 0);
        // The order is image size, image offset, tile size, tile offset, so the tile size comes
        // fifth and sixth.
        for (std::uint32_t v : {w, h, 0u, 0u, tw, th, 0u, 0u})
            Put32(b, v);
        Put16(b, 1);
        // Depth less one, here 8 bits unsigned; the two ones after it are the horizontal and
        // vertical sampling steps.
        b.push_back(7);
        b.push_back(1);
        b.push_back(1);
        b.insert(b.end(), 10, 0x55);
        return b;
    };
    struct SCase {
        const char* name;
        Bytes data;
        // Separates the two kinds of refusal. Sizes that are well formed but out of proportion
        // give the limit code: 8000 x 8000 tiles of one pixel are 64 million, far beyond the
        // 16-bit tile index. Malformed or truncated headers give kJPXError.
        std::uint32_t code;
    } headerCases[] = {
        {"100000 x 100000 with 10 bytes of data", sizOnly(100000, 100000, 100000, 100000), kLimitCode},
        {"tiles of one pixel", sizOnly(8000, 8000, 1, 1), kLimitCode},
        {"garbage", Bytes(100, 0x42), BSE::kJPXError},
        {"empty", Bytes(), BSE::kJPXError},
        {"signature only", Bytes(jp2.begin(), jp2.begin() + 12), BSE::kJPXError},
        {"cut inside the header box", Bytes(jp2.begin(), jp2.begin() + 40), BSE::kJPXError},
        {"zero tile size", sizOnly(16, 16, 0, 16), BSE::kJPXError},
    };
    for (const SCase& c : headerCases) {
        SCOPED_TRACE(c.name);
        SDecoded d;
        Decode(c.data, d);
        EXPECT_FALSE(d.valid);
        // The error flag reaches the caller's parameters even though the filter never became
        // valid.
        EXPECT_TRUE(d.params.m_iCheckFlags & BSE::eJPXFlagError);
        EXPECT_TRUE(d.context.Has(c.code)) << d.context.Dump();
    }
    // A single tile of 14000 x 14000 (some 800 MB of samples, within the memory limit) in an
    // image whose dictionary says 64 x 64 is damage: refused before OpenJPEG allocates it.
    // Without the image's size the codestream's is taken only as far as the data back it: 196
    // million samples over 60 bytes are refused too, and a codestream of a sane size decodes.
    {
        SDecoded d;
        // A size given before decoding is what the image dictionary states, and the codestream is
        // measured against it. Left at the default, as in the next decode, it means that the size
        // is unknown.
        d.params.m_iWidth = 64;
        d.params.m_iHeight = 64;
        Decode(sizOnly(14000, 14000, 14000, 14000), d);
        EXPECT_FALSE(d.valid);
        EXPECT_TRUE(d.context.Has(kLimitCode)) << d.context.Dump();
        SDecoded unknown;
        Decode(sizOnly(14000, 14000, 14000, 14000), unknown);
        EXPECT_FALSE(unknown.valid);
        EXPECT_TRUE(unknown.context.Has(kLimitCode)) << unknown.context.Dump();
        SDecoded unsized;
        Decode(j2k, unsized);
        EXPECT_TRUE(unsized.valid);
        EXPECT_TRUE(unsized.context.m_codes.empty()) << unsized.context.Dump();
        // The image at its own size decodes.
        SDecoded fits;
        fits.params.m_iWidth = 64;
        fits.params.m_iHeight = 64;
        Decode(j2k, fits);
        EXPECT_TRUE(fits.valid);
        EXPECT_TRUE(fits.context.m_codes.empty()) << fits.context.Dump();
    }
    // Codestreams cut short or overwritten decode with an error.
    // The first tile-part's SOT marker overwritten.
    Bytes overwritten = j2k;
    // Writing the bound as i + 1 < size keeps the look at the next byte inside the data, and also
    // holds for empty data, where size - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < overwritten.size(); ++i)
        if (overwritten[i] == 0xFF && overwritten[i + 1] == 0x90) {
            overwritten[i] = overwritten[i + 1] = 0x11;
            break;
        }
    // Makes sure that a marker was found and replaced; otherwise the last entry of cuts would be
    // an intact file.
    ASSERT_NE(overwritten, j2k);
    const Bytes cuts[] = {Bytes(jp2.begin(), jp2.begin() + static_cast<std::ptrdiff_t>(jp2.size() * 2 / 3)),
                          Bytes(j2k.begin(), j2k.begin() + static_cast<std::ptrdiff_t>(j2k.size() / 2)),
                          overwritten};
    for (const Bytes& data : cuts) {
        SCOPED_TRACE(data.size());
        SDecoded d;
        Decode(data, d);
        // Damage may show up when the filter is constructed or not until the data are read. Both
        // are accepted, but each must leave kJPXError in the context.
        if (!d.valid) {
            EXPECT_TRUE(d.context.Has(BSE::kJPXError));
            continue;
        }
        EXPECT_TRUE(d.read.failed);
        EXPECT_TRUE(d.context.Has(BSE::kJPXError)) << d.context.Dump();
    }
    // Without an error context nothing breaks.
    auto in = MemoryOf(Bytes(10, 0));
    BSE::CJPXParameters p;
    BSE::CObjectPtr<BSE::CJPXDecodeFilter> f(new BSE::CJPXDecodeFilter(in, p, nullptr));
    EXPECT_FALSE(f->IsValid());
    unsigned char b;
    // Reading from an invalid filter gives 0 bytes and no crash, also when there is no context to
    // report to.
    EXPECT_EQ(f->Read(&b, 1), 0u);
}

TEST(JP2Reader, ReadsTheBoxesOfOurFiles) {
    BSE::CJPXParameters p;
    p.m_iColorSpace = BSE::eJPXCMYK;
    p.m_dXResolution = 2400;
    p.m_dYResolution = 72;
    SEncoded e;
    Encode(MakeImage(9, 7, 4), p, e);
    ASSERT_TRUE(e.valid);
    auto in = MemoryOf(e.data);
    BSE::CJP2Reader reader;
    ASSERT_TRUE(reader.Read(in.Get())) << reader.m_error;
    EXPECT_TRUE(reader.m_bBoxes);
    EXPECT_TRUE(reader.m_bHasImageHeader);
    EXPECT_EQ(reader.m_uWidth, 9u);
    // These values come from the image header box, while m_size further down comes from the SIZ
    // segment of the codestream; both must describe the same 9 x 7 image.
    EXPECT_EQ(reader.m_uHeight, 7u);
    EXPECT_EQ(reader.m_uComponents, 4u);
    ASSERT_EQ(reader.m_colourSpecs.size(), 1u);
    EXPECT_EQ(reader.m_colourSpecs[0].iMethod, 1);
    EXPECT_EQ(reader.m_colourSpecs[0].uEnumCS, 12u);
    EXPECT_NEAR(reader.m_dCaptureX, 2400, 0.05);
    EXPECT_NEAR(reader.m_dCaptureY, 72, 0.01);
    EXPECT_EQ(reader.m_nCodestreamLength, -1);
    EXPECT_EQ(reader.m_size.Width(), 9);
    EXPECT_EQ(reader.m_size.components.size(), 4u);
    EXPECT_TRUE(reader.m_problems.empty());
    // The reader stops right after the SIZ segment.
    EXPECT_EQ(in->Tell(), static_cast<std::int64_t>(e.data.size() - (ParseBoxes(e.data).back().body.size() -
                                                                       reader.m_codestreamStart.size())));
}
