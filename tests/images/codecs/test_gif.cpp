// The GIF library and codec: blocks and extensions, LZW decoding of clean and hostile code
// streams, bounds of every pixel store, the encoder's code sizes and clear codes, the
// writer's cropping, JIF data, and ImageMagick and giflib's tools as peers.
#include <gtest/gtest.h>

#include <memory>

#include "file_codec_util.h"
#include "images/codecs/codecgif.h"
#include "images/codecs/gif/gif.h"

#include <zlib.h>

#include <tuple>

using namespace codectest;
using PDF::CCodecGIF;

namespace {

// A byte source and sink for the library.
struct SIO {
    Bytes in;
    size_t pos = 0;
    Bytes out;
    // The default is no limit. A smaller value makes IOWrite refuse a write that would take the
    // output past it.
    size_t refuseAfter = SIZE_MAX;
};
// Hands out at most what is left and returns 0 at the end of the input. pos never passes
// in.size(), so the subtraction cannot wrap.
size_t IORead(void* u, unsigned char* b, size_t n) {
    auto* s = static_cast<SIO*>(u);
    const size_t k = std::min(n, s->in.size() - s->pos);
    std::memcpy(b, s->in.data() + s->pos, k);
    s->pos += k;
    return k;
}
// A write is taken whole or not at all: one that would cross the limit stores nothing and returns
// 0, so the output never holds part of a refused write.
size_t IOWrite(void* u, const unsigned char* d, size_t n) {
    auto* s = static_cast<SIO*>(u);
    if (s->out.size() + n > s->refuseAfter)
        return 0;
    s->out.insert(s->out.end(), d, d + n);
    return n;
}

// Codes packed least significant bit first, each with its width.
Bytes Pack(const std::vector<std::pair<int, int>>& codes) {
    // For {4,3}, {1,3}, {5,3} the accumulator becomes 4 + (1 << 3) + (5 << 6) = 0x14C, which
    // leaves as the bytes 4C 01. At most 7 bits wait between codes, so even a 12-bit code fits the
    // 32 bits easily.
    Bytes out;
    uint32_t acc = 0;
    int n = 0;
    for (auto [code, width] : codes) {
        acc |= static_cast<uint32_t>(code) << n;
        n += width;
        while (n >= 8) {
            out.push_back(static_cast<unsigned char>(acc));
            acc >>= 8;
            n -= 8;
        }
    }
    // The last byte is filled up with zero bits at its high end.
    if (n > 0)
        out.push_back(static_cast<unsigned char>(acc));
    return out;
}

// Data in sub-blocks of at most 255 bytes, with the terminator.
Bytes SubBlocks(const Bytes& data) {
    // 300 bytes become a block of 255, a block of 45 and the 0. Empty data give the terminator
    // alone.
    Bytes out;
    for (size_t i = 0; i < data.size(); i += 255) {
        const size_t k = std::min<size_t>(255, data.size() - i);
        out.push_back(static_cast<unsigned char>(k));
        out.insert(out.end(), data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + k));
    }
    out.push_back(0);
    return out;
}

struct SGif {
    int sw = 4, sh = 2;
    // The table gets 1 << bits entries, so the default is four colours.
    int bits = 2; // global table bits
    unsigned char background = 0;
    // A negative value leaves out the graphic control extension altogether.
    int transparent = -1;
    int left = 0, top = 0, w = 4, h = 2;
    bool interlaced = false;
    // With 2 the clear code is 4, the end code is 5 and the first free code is 6.
    int minCode = 2;
    Bytes lzw; // packed codes
    // Tests empty this to append another image or to let the file end after the image data.
    Bytes trailer = {';'};
    const char* signature = "GIF89a";
};

// The offsets matter to the tests: 13 bytes of header and screen descriptor, then 3 << bits bytes
// of table, so with the default 2 bits and no transparency the image descriptor starts at byte 25.
// The LZW codes are not checked, which is what lets broken streams through to the library.
Bytes MakeGif(const SGif& g) {
    Bytes out(g.signature, g.signature + 6);
    // The flag byte announces a global table (0x80), and its low three bits hold the table bits
    // less one: 2 bits give 1, which a reader takes as 2 << 1 = 4 entries.
    out.insert(out.end(), {static_cast<unsigned char>(g.sw), static_cast<unsigned char>(g.sw >> 8),
                           static_cast<unsigned char>(g.sh), static_cast<unsigned char>(g.sh >> 8),
                           static_cast<unsigned char>(0x80 | 0x70 | (g.bits - 1)), g.background, 0});
    for (int i = 0; i < (1 << g.bits); ++i)
        out.insert(out.end(), {static_cast<unsigned char>(i * 10), static_cast<unsigned char>(i * 20),
                               static_cast<unsigned char>(i * 30)});
    if (g.transparent >= 0)
        out.insert(out.end(), {'!', 0xF9, 4, 1, 0, 0, static_cast<unsigned char>(g.transparent), 0});
    // The last byte of this list is already the minimum code size, which stands between the
    // descriptor and the sub-blocks.
    out.insert(out.end(), {',', static_cast<unsigned char>(g.left), static_cast<unsigned char>(g.left >> 8),
                           static_cast<unsigned char>(g.top), static_cast<unsigned char>(g.top >> 8),
                           static_cast<unsigned char>(g.w), static_cast<unsigned char>(g.w >> 8),
                           static_cast<unsigned char>(g.h), static_cast<unsigned char>(g.h >> 8),
                           static_cast<unsigned char>(g.interlaced ? 0x40 : 0), static_cast<unsigned char>(g.minCode)});
    const Bytes blocks = SubBlocks(g.lzw);
    out.insert(out.end(), blocks.begin(), blocks.end());
    out.insert(out.end(), g.trailer.begin(), g.trailer.end());
    return out;
}

// Reads the header and the first image through the library: the status of GifReadImage
// and the screen's rows, top first.
struct SRead {
    // Stays 0, with no rows, when the header is refused or no image block follows. A caller that
    // needs the pixels must therefore check the number of rows too.
    int status = 0;
    int w = 0, h = 0;
    std::vector<Bytes> rows;
};
// Skips the extensions before the first image and leaves later blocks unread. The rows are
// collected even when GifReadImage reports an error, so that tests can look at what a failed
// decode left behind.
SRead LibRead(const Bytes& file) {
    SIO io;
    io.in = file;
    GifContext* c = nullptr;
    EXPECT_EQ(GifCreate(&c), GIF_OK);
    c->errorHandler = nullptr; // quiet
    GifSetIO(c, &io, &IORead, &IOWrite);
    SRead r;
    if (GifReadHeader(c) != GIF_OK) {
        GifFree(c);
        return r;
    }
    int t;
    while ((t = GifReadBlockType(c)) == '!')
        GifReadExtension(c);
    if (t == ',') {
        r.status = GifReadImage(c);
        r.w = GifGetWidth(c), r.h = GifGetHeight(c);
        // The library keeps the bottom row first, so row y from the top lies at pixelRows - 1 - y.
        // The stride can exceed the width through padding, and the padding is cut off.
        for (uint32_t y = 0; y < c->pixelRows; ++y)
            r.rows.emplace_back(c->pixels + (c->pixelRows - 1 - y) * c->pixelStride,
                                c->pixels + (c->pixelRows - 1 - y) * c->pixelStride + std::min<uint32_t>(c->pixelStride, r.w));
    }
    // The pixels belong to the context and have to be copied before this call.
    GifFree(c);
    return r;
}

// Clear 4, end 5, first free code 6; 3 bits at the start.
TEST(GIFLibrary, DecodesCodesAndTheirStrings) {
    SGif g;
    // 1, 1 (new 6 = 1 1), 6 (1 1; new 7 = 1 1 1), 2 (new 8 = 1 1 2), 8 -> 1 1 2 ... then the
    // next free code 9 itself (1 1 2 + 1, the KwKwK case); 8 pixels of 4 x 2 end the image.
    g.lzw = Pack({{4, 3}, {1, 3}, {6, 3}, {2, 3}, {5, 4}});
    SRead r = LibRead(MakeGif(g));
    EXPECT_EQ(r.status, GIF_OK);
    ASSERT_EQ(r.rows.size(), 2u);
    // After the clear code, 1 gives one pixel. 6 is still free at that point and so means the last
    // string plus its own first pixel, 1 1. Then 2 completes the row and fills code 7, which is
    // why the end code has 4 bits. Ending after four of eight pixels is still GIF_OK.
    EXPECT_EQ(r.rows[0], (Bytes{1, 1, 1, 2}));
    // clear, 1, next free code 6 at once (1 1), 6 again -> 1 1 1 1 1 ... clear in the middle
    // (the third 3 fills code 7, so the codes after it have 4 bits)
    g.lzw = Pack({{4, 3}, {1, 3}, {6, 3}, {4, 3}, {3, 3}, {3, 3}, {3, 3}, {7, 4}, {5, 4}});
    r = LibRead(MakeGif(g));
    EXPECT_EQ(r.status, GIF_OK);
    // Before the second clear come 1 and 1 1, which makes three pixels. After it, three single 3s
    // are followed by code 7, by then 3 3: five more pixels, eight in total.
    EXPECT_EQ(r.rows[0], (Bytes{1, 1, 1, 3}));
    EXPECT_EQ(r.rows[1], (Bytes{3, 3, 3, 3}));
}

TEST(GIFLibrary, HostileCodeStreams) {
    // The expected status depends on the decoder's state. After clear and 1, code 6 is the next
    // free one, so 7 is too high; right after a clear there is no previous string, so 6 has no
    // meaning either.
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> codes;
        int minCode, status;
    } cases[] = {
        {"first code not the clear code", {{1, 3}, {1, 3}, {5, 3}}, 2, GIF_ERR_DECODE},
        {"code above the next free code", {{4, 3}, {1, 3}, {7, 3}, {5, 3}}, 2, GIF_ERR_DECODE},
        {"free code right after a clear", {{4, 3}, {6, 3}, {5, 3}}, 2, GIF_ERR_DECODE},
        {"surplus pixels", {{4, 3}, {1, 3}, {6, 3}, {6, 3}, {7, 3}, {7, 4}, {5, 4}}, 2, GIF_ERR_DECODE},
        {"minimum code size 0", {{0, 8}}, 0, GIF_ERR_DECODE},
        {"minimum code size 9", {{0, 8}}, 9, GIF_ERR_DECODE},
        {"data ending before the end code", {{4, 3}, {1, 3}}, 2, GIF_ERR_READ},
    };
    for (const Case& c : cases) {
        SGif g;
        g.lzw = Pack(c.codes);
        g.minCode = c.minCode;
        // The two codes fill 6 bits of a single byte, and with no trailer the file stops at the
        // sub-block terminator, so the search for an end code runs out of input.
        if (std::string(c.name) == "data ending before the end code")
            g.trailer.clear();
        SRead r = LibRead(MakeGif(g));
        EXPECT_EQ(r.status, c.status) << c.name;
        // Both rows of the 4 x 2 screen must exist even where the code size was refused.
        ASSERT_EQ(r.rows.size(), 2u) << c.name;
    }
    // Surplus pixels: the image is complete before the error.
    SGif g;
    g.lzw = Pack({{4, 3}, {2, 3}, {6, 3}, {6, 3}, {7, 3}, {7, 4}, {5, 4}});
    SRead r = LibRead(MakeGif(g));
    EXPECT_EQ(r.rows[0], (Bytes{2, 2, 2, 2}));
}

TEST(GIFLibrary, EveryPixelStoreStaysInTheBuffer) {
    // An image reaching beyond the screen enlarges the screen before the buffer exists.
    SGif g;
    // The image covers columns 1 to 2 and row 1 of a 2 x 1 screen, so the screen has to grow to 1
    // + 2 = 3 columns and 1 + 1 = 2 rows.
    g.sw = 2, g.sh = 1, g.left = 1, g.top = 1, g.w = 2, g.h = 1;
    g.lzw = Pack({{4, 3}, {3, 3}, {3, 3}, {5, 3}});
    SRead r = LibRead(MakeGif(g));
    EXPECT_EQ(r.status, GIF_OK); // -5 is recorded, the image decoded
    EXPECT_EQ(r.w, 3);
    EXPECT_EQ(r.h, 2);
    // Column 0 lies left of the image and keeps the background index 0.
    EXPECT_EQ(r.rows[1], (Bytes{0, 3, 3}));
    // A second image larger than the screen the buffer was made for.
    Bytes file = MakeGif(SGif{.sw = 2, .sh = 1, .w = 2, .h = 1, .lzw = Pack({{4, 3}, {1, 3}, {1, 3}, {5, 3}}), .trailer = {}});
    // A descriptor at 0, 0 with width 0xFF = 255 and height 0x40 = 64, no flags and minimum code
    // size 2. It can follow directly because the first image was made without a trailer.
    const Bytes second = {',', 0, 0, 0, 0, 0xFF, 0, 0x40, 0, 0, 2};
    file.insert(file.end(), second.begin(), second.end());
    Bytes big;
    std::vector<std::pair<int, int>> codes = {{4, 3}};
    for (int i = 0; i < 3000; ++i)
        codes.push_back({2, i < 2 ? 3 : 4});
    const Bytes blocks = SubBlocks(Pack(codes));
    file.insert(file.end(), blocks.begin(), blocks.end());
    file.push_back(';');
    SIO io;
    io.in = file;
    GifContext* c = nullptr;
    GifCreate(&c);
    c->errorHandler = nullptr;
    GifSetIO(c, &io, &IORead, &IOWrite);
    ASSERT_EQ(GifReadHeader(c), GIF_OK);
    ASSERT_EQ(GifReadBlockType(c), ',');
    GifReadImage(c);
    ASSERT_EQ(GifReadBlockType(c), ',');
    GifReadImage(c); // must not write outside the 4 x 1 buffer
    // The size still comes from the 2 x 1 screen, with the row padded from 2 to 4 bytes. The first
    // image stored 1 in pixel 0, so the 2 found there shows that the second was decoded into the
    // same buffer.
    EXPECT_EQ(c->pixelStride, 4u);
    EXPECT_EQ(c->pixelRows, 1u);
    EXPECT_EQ(c->pixels[0], 2);
    GifFree(c);
    // Buffers beyond the context's limit are refused before allocation.
    {
        SGif big;
        big.sw = 65535, big.sh = 65535, big.w = 1, big.h = 1;
        big.lzw = Pack({{4, 3}, {1, 3}, {5, 3}});
        SIO bio;
        bio.in = MakeGif(big);
        GifContext* b = nullptr;
        GifCreate(&b);
        b->errorHandler = nullptr;
        // Must be set before GifReadImage, since that call makes the buffer. This screen would
        // need 65536 * 65535 bytes, almost 4 GiB, against a limit of 1 MiB; the header by itself
        // is still accepted.
        b->maxBuffer = 1 << 20;
        GifSetIO(b, &bio, &IORead, &IOWrite);
        ASSERT_EQ(GifReadHeader(b), GIF_OK);
        ASSERT_EQ(GifReadBlockType(b), ',');
        EXPECT_EQ(GifReadImage(b), GIF_ERR_MEMORY);
        EXPECT_EQ(GifGetImageData(b), nullptr);
        GifFree(b);
    }
    // A 65,535-wide screen: the row stride does not overflow.
    g = SGif();
    g.sw = 65535, g.sh = 1, g.w = 65535, g.h = 1;
    g.lzw = Pack({{4, 3}, {1, 3}, {5, 3}});
    r = LibRead(MakeGif(g));
    ASSERT_EQ(r.rows.size(), 1u);
    // Padded to a multiple of four the row takes 65536 bytes, one more than 16 bits can hold.
    // LibRead cuts rows at the smaller of stride and width, so a wrapped stride would show here as
    // a short row.
    EXPECT_EQ(r.rows[0].size(), 65535u);
    EXPECT_EQ(r.rows[0][0], 1);
}

TEST(GIFLibrary, BlocksAndExtensions) {
    SGif g;
    g.lzw = Pack({{4, 3}, {1, 3}, {5, 3}});
    Bytes file = MakeGif(g);
    SIO io;
    // an unknown introducer 0x2A and a 0 byte read as the trailer
    for (unsigned char b : {0x2A, 0x00}) {
        io = SIO();
        io.in = file;
        // The trailer is the last byte of the file, so this changes nothing before it.
        io.in.back() = b;
        GifContext* c = nullptr;
        GifCreate(&c);
        c->errorHandler = nullptr;
        GifSetIO(c, &io, &IORead, &IOWrite);
        ASSERT_EQ(GifReadHeader(c), GIF_OK);
        ASSERT_EQ(GifReadBlockType(c), ',');
        GifReadImage(c);
        // Clears whatever reading the image left, so that the check below sees just what
        // GifReadBlockType records. Both bytes come back as ';', which ends a caller's loop, but
        // only 0x2A counts as an error.
        c->status = GIF_OK;
        EXPECT_EQ(GifReadBlockType(c), ';');
        EXPECT_EQ(c->status, b == 0 ? GIF_OK : GIF_ERR_TAG);
        GifFree(c);
    }
    // A comment in sub-blocks is cut at 4095 characters; NETSCAPE loop count; other
    // applications skipped.
    Bytes head(file.begin(), file.begin() + 13 + 12);
    // 5000 characters make 19 blocks of 255 and one of 155. The cut at 4095 falls 15 characters
    // into the 17th block, so the reader has to join blocks and still skip the remaining ones to
    // find the next extension.
    const Bytes comment = SubBlocks(Bytes(5000, 'c'));
    head.push_back('!');
    head.push_back(0xFE);
    head.insert(head.end(), comment.begin(), comment.end());
    // The loop count is stored low byte first after the sub-block's leading 1: 7 + 1 * 256 = 263.
    // The second application has an unknown name and must not disturb that value.
    const Bytes app = {'!', 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 7, 1, 0,
                       '!', 0xFF, 11, 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', '1', '.', '0', 2, 9, 9, 0};
    head.insert(head.end(), app.begin(), app.end());
    // Byte 25 is the image descriptor, so the extensions end up between the colour table and the
    // image.
    head.insert(head.end(), file.begin() + 25, file.end());
    io = SIO();
    io.in = head;
    GifContext* c = nullptr;
    GifCreate(&c);
    GifSetIO(c, &io, &IORead, &IOWrite);
    ASSERT_EQ(GifReadHeader(c), GIF_OK);
    int t;
    while ((t = GifReadBlockType(c)) == '!')
        EXPECT_EQ(GifReadExtension(c), GIF_OK);
    EXPECT_EQ(t, ',');
    EXPECT_EQ(std::strlen(GifGetComment(c)), 4095u);
    EXPECT_EQ(c->loopCount, 263);
    GifFree(c);
    EXPECT_STREQ(GifStatusText(-8), "Error during decoding");
    EXPECT_STREQ(GifStatusText(7), "Unknown error");
    // A null context is answered with a status of its own.
    EXPECT_EQ(GifReadImage(nullptr), GIF_ERR_HANDLE);
}

TEST(GIFLibrary, TransparentPixelsKeepTheFill) {
    SGif g;
    // The background 1 differs from the transparent index 2, so the row above the image tells
    // which of them filled the screen.
    g.transparent = 2, g.background = 1, g.sw = 4, g.sh = 3, g.top = 1, g.h = 2;
    g.lzw = Pack({{4, 3}, {2, 3}, {3, 3}, {2, 3}, {3, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}, {5, 4}});
    SRead r = LibRead(MakeGif(g));
    EXPECT_EQ(r.status, GIF_OK);
    EXPECT_EQ(r.rows[0], (Bytes{2, 2, 2, 2})); // outside the image: the transparent index
    EXPECT_EQ(r.rows[1], (Bytes{2, 3, 2, 3}));
    // Without transparency the screen outside the image is the background index.
    g.transparent = -1;
    r = LibRead(MakeGif(g));
    EXPECT_EQ(r.rows[0], (Bytes{1, 1, 1, 1}));
}

// Writes one screen of pixels (top row first) as the codec's library calls do.
Bytes LibWrite(int w, int h, const std::vector<Bytes>& rows, int transparent, const char* comment = "") {
    // Follows the library's order for writing: colour table, transparency and size first, then the
    // header, then the blocks. The caller writes the introducers '!', ',' and ';' itself, and
    // GifWriteExtension or GifWriteImage adds what follows them. The comment block is written even
    // for an empty text.
    SIO io;
    GifContext* c = nullptr;
    GifCreate(&c);
    GifSetIO(c, &io, &IORead, &IOWrite);
    unsigned char* t = GifAllocColorTable(c, 8);
    for (int i = 0; i < 256; ++i)
        t[3 * i] = t[3 * i + 1] = t[3 * i + 2] = static_cast<unsigned char>(i);
    // 0x8000 lies outside the indices 0 to 255, so no pixel can match it.
    GifSetTransparent(c, transparent >= 0 ? transparent : 0x8000);
    GifSetColorTable(c, 8, t);
    GifSetWidth(c, w);
    GifSetHeight(c, h);
    EXPECT_EQ(GifWriteHeader(c, 1), GIF_OK);
    GifWriteByte(c, '!');
    GifWriteExtension(c, 0xF9);
    // Rounds up to a multiple of four: 3 becomes 4, 4 stays 4 and 5 becomes 8. The library expects
    // this padding and the bottom row first, so row y is copied to place h - 1 - y, the reverse of
    // what LibRead does.
    const size_t stride = (static_cast<size_t>(w) + 3) & ~size_t(3);
    Bytes buffer(stride * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        std::copy(rows[static_cast<size_t>(y)].begin(), rows[static_cast<size_t>(y)].end(),
                  buffer.begin() + static_cast<long>(stride * static_cast<size_t>(h - 1 - y)));
    GifSetImageData(c, buffer.data());
    GifWriteByte(c, ',');
    EXPECT_EQ(GifWriteImage(c), GIF_OK);
    GifSetComment(c, comment);
    GifWriteByte(c, '!');
    GifWriteExtension(c, 0xFE);
    GifWriteByte(c, ';');
    GifFree(c);
    return io.out;
}

TEST(GIFLibrary, WriterLayouts) {
    // 13 header + 768 table + 8 control extension, then the image descriptor.
    const size_t nDescriptor = 13 + 768 + 8;
    Bytes f = LibWrite(3, 2, {{5, 5, 5}, {5, 5, 5}}, 5);
    ASSERT_GT(f.size(), nDescriptor + 10);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 6), Text("GIF89a"));
    // A global table (0x80), 8 bits of colour resolution (0x70) and size bits 7, which mean 2 << 7
    // = 256 entries.
    EXPECT_EQ(f[10], 0xF7);
    EXPECT_EQ(Bytes(f.begin() + 781, f.begin() + 789), (Bytes{'!', 0xF9, 4, 1, 0, 0, 5, 0}));
    // all transparent: a 1 x 1 image at 0, 0
    EXPECT_EQ(Bytes(f.begin() + nDescriptor, f.begin() + nDescriptor + 10), (Bytes{',', 0, 0, 0, 0, 1, 0, 1, 0, 7}));
    EXPECT_EQ(f[nDescriptor + 10], 8); // minimum code size 8: codes of 9 bits
    // cropped to the non-transparent box
    f = LibWrite(4, 3, {{5, 5, 5, 5}, {5, 1, 2, 5}, {5, 5, 3, 5}}, 5);
    // Row 0 and columns 0 and 3 are wholly transparent, which leaves left 1, top 1, width 2 and
    // height 2. The 5 at column 1 of the last row lies inside that box and is written as an
    // ordinary pixel.
    EXPECT_EQ(Bytes(f.begin() + nDescriptor, f.begin() + nDescriptor + 9), (Bytes{',', 1, 0, 1, 0, 2, 0, 2, 0}));
    // Reading restores the full 4 x 3 screen, because the reader fills the cropped margin with the
    // transparent index.
    SRead r = LibRead(f);
    EXPECT_EQ(r.w, 4);
    EXPECT_EQ(r.rows[1], (Bytes{5, 1, 2, 5}));
    EXPECT_EQ(r.rows[2], (Bytes{5, 5, 3, 5}));
    // a comment of 300 characters: sub-blocks of 255 and 45
    f = LibWrite(1, 1, {{0}}, -1, std::string(300, 'x').c_str());
    // From the end: '!' and the label, 255 with its text, 45 with its text, the terminator and the
    // trailer, 306 bytes together. The second length byte therefore sits at 2 + 1 + 255 = 258.
    const Bytes tail(f.end() - (2 + 1 + 255 + 1 + 45 + 1 + 1), f.end());
    EXPECT_EQ(tail[0], '!');
    EXPECT_EQ(tail[1], 0xFE);
    EXPECT_EQ(tail[2], 255);
    EXPECT_EQ(tail[2 + 256], 45);
    EXPECT_EQ(tail[tail.size() - 2], 0);
    EXPECT_EQ(tail.back(), ';');
}

TEST(GIFLibrary, LongCodeStreamsRoundTrip) {
    // Noise of 256 values fills the table: the code size grows to 12 and clear codes follow.
    const int w = 300, h = 200;
    std::vector<Bytes> rows;
    uint32_t x = 12345;
    for (int y = 0; y < h; ++y) {
        Bytes r(w);
        for (auto& v : r) {
            // A fixed generator with wrapping 32-bit arithmetic gives the same pixels on each run.
            // The value is taken from bit 16 upwards, as the low bits of such a generator repeat
            // after short periods.
            x = x * 1103515245u + 12345u;
            // The upper 100 rows use 256 values and rarely repeat, so their 30000 pixels fill the
            // 4096-entry table several times over. The lower rows hold three values, which builds
            // longer strings.
            v = static_cast<unsigned char>((x >> 16) % (y < 100 ? 256 : 3));
        }
        rows.push_back(r);
    }
    const Bytes f = LibWrite(w, h, rows, -1);
    SRead r = LibRead(f);
    EXPECT_EQ(r.status, GIF_OK);
    EXPECT_EQ(r.rows, rows);
}

TEST(GIFLibrary, JifData) {
    SGif g;
    g.signature = "JIF99a";
    const Bytes pixels = {1, 2, 3, 0, 3, 2, 1, 0};
    // compressBound gives the worst case for the allocation; compress then sets n to the true
    // length, and the rest has to be cut off before the data go into sub-blocks.
    uLongf n = compressBound(pixels.size());
    Bytes z(n);
    compress(z.data(), &n, pixels.data(), pixels.size());
    z.resize(n);
    // With the JIF signature the sub-blocks hold a zlib stream of the eight pixels in place of LZW
    // codes. The frame around them is the same as for GIF.
    g.lzw = z;
    SRead r = LibRead(MakeGif(g));
    EXPECT_EQ(r.status, GIF_OK);
    EXPECT_EQ(r.rows[0], (Bytes{1, 2, 3, 0}));
    EXPECT_EQ(r.rows[1], (Bytes{3, 2, 1, 0}));
    // data far longer than the buffer are cut, never written past it
    g.lzw = Bytes(5000, 0x55);
    r = LibRead(MakeGif(g));
    EXPECT_EQ(r.status, GIF_ERR_DECODE);
}

TEST(GIFLibrary, RefusedOutput) {
    for (size_t n : {size_t(0), size_t(10), size_t(800)}) {
        SIO io;
        // 0 refuses the first write, 10 falls inside the 13 header bytes, and 800 lets the header
        // and table (781 bytes) pass and stops in the image.
        io.refuseAfter = n;
        GifContext* c = nullptr;
        GifCreate(&c);
        c->errorHandler = nullptr;
        GifSetIO(c, &io, &IORead, &IOWrite);
        GifSetColorTable(c, 8, GifAllocColorTable(c, 8));
        GifSetWidth(c, 10);
        GifSetHeight(c, 10);
        const Bytes buffer(12 * 10, 1);
        // The chain ends at the first refusal, so the test asks that the failure is reported
        // somewhere and does not fix which call reports it. The buffer has rows of 12 bytes, the
        // width 10 rounded up to a multiple of four.
        const bool bOK = GifWriteHeader(c, 1) == GIF_OK && GifWriteByte(c, ',') == GIF_OK &&
                         GifSetImageData(c, buffer.data()) == GIF_OK && GifWriteImage(c) == GIF_OK;
        EXPECT_FALSE(bOK) << n;
        GifFree(c);
    }
}

// The codec ----------------------------------------------------------------------------------

TEST(GIFCodec, ReadsTheFirstImageOnTheScreen) {
    SGif g;
    g.transparent = 3;
    g.lzw = Pack({{4, 3}, {1, 3}, {6, 3}, {2, 3}, {5, 4}});
    CCodecGIF codec(nullptr);
    auto pInput = Input(MakeGif(g));
    ASSERT_TRUE(codec.Open(pInput.Get()));
    EXPECT_EQ(codec.GetImageCount(), 1);
    ASSERT_TRUE(codec.ReadImage(1));
    EXPECT_EQ(codec.GetColorType(), PDF::eCodecPalette);
    EXPECT_EQ(codec.GetPaletteSize(), 4);
    // The blue value of entry 3, which MakeGif sets to 3 * 30.
    EXPECT_EQ(codec.GetPalette()[3 * 3 + 2], 90);
    EXPECT_EQ(codec.GetTransparentIndex(), 3);
    // MakeGif stores no resolution, so this is the codec's own default.
    EXPECT_EQ(codec.GetResolutionX(), 96.0);
    EXPECT_NE(codec.GetMaskStream(), nullptr);
    // Asking again for an image that has been read must succeed and leave its rows available.
    ASSERT_TRUE(codec.ReadImage(1)); // at once
    unsigned char row[4];
    ASSERT_TRUE(codec.ReadRow(0, row));
    EXPECT_EQ(Bytes(row, row + 4), (Bytes{1, 1, 1, 2}));
    EXPECT_STREQ(codec.GetFormatName(), "GIF");
    // the trailer right after the header: no image
    g.lzw.clear();
    Bytes file = MakeGif(g);
    // Keeps the 13 header bytes and the 12 table bytes. Such a file still opens, because the
    // missing image shows only when ReadImage looks for it.
    file.resize(13 + 12);
    file.push_back(';');
    CCodecGIF empty(nullptr);
    auto pEmpty = Input(file);
    ASSERT_TRUE(empty.Open(pEmpty.Get()));
    EXPECT_FALSE(empty.ReadImage(1));
    EXPECT_FALSE(empty.Probe(Input(Text("GIF88a.......")).Get()));
    EXPECT_TRUE(empty.Probe(Input(Text("JIF99a.......")).Get()));
}

TEST(GIFCodec, Writing) {
    SEncode e;
    // Row 1 and the outer columns consist of the transparent index 2, so the writer has something
    // to crop, and equal rows after reading show that the margin was restored.
    e.w = 5, e.h = 2, e.type = PDF::eCodecPalette, e.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    e.transparent = 2, e.rows = {{2, 0, 1, 2, 2}, {2, 2, 2, 2, 2}};
    CCodecGIF codec(nullptr);
    const Bytes f = Encode(codec, e);
    ASSERT_FALSE(f.empty());
    SDecoded d;
    {
        CCodecGIF reader(nullptr);
        d = Decode(reader, f);
    }
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rows, e.rows);
    EXPECT_EQ(d.transparent, 2);
    // The table in the file may be longer than the three colours given, so just the first 9 bytes
    // are compared.
    EXPECT_EQ(Bytes(d.palette.begin(), d.palette.begin() + 9), e.palette);
    const std::string comment = CCodecGIF::GetClosingComment();
    EXPECT_NE(std::string(f.begin(), f.end()).find(comment), std::string::npos);
    // grey: the palette is the ramp
    SEncode g;
    g.w = 2, g.h = 1, g.rows = {{7, 200}};
    CCodecGIF grey(nullptr);
    const Bytes gf = Encode(grey, g);
    ASSERT_GT(gf.size(), 13u + 768);
    // Byte 13 + 3 * 200 + 1 is the green value of entry 200, which a grey ramp sets to 200.
    EXPECT_EQ(gf[13 + 3 * 200 + 1], 200);
    // refused: RGB, 4-bit palettes, a second image, an output refusing bytes
    for (auto [type, bits, comps] : {std::tuple{PDF::eCodecRGB, 8, 3}, std::tuple{PDF::eCodecPalette, 4, 1}}) {
        SEncode r;
        r.w = 1, r.h = 1, r.type = type, r.bits = bits, r.components = comps, r.palette = {0, 0, 0}, r.rows = {Bytes(3)};
        CCodecGIF c(nullptr);
        bool bOK = true;
        Encode(c, r, &bOK);
        EXPECT_FALSE(bOK);
    }
    CCodecGIF twice(nullptr);
    BSE::CObjectPtr<BSE::CMemoryStream> p(new BSE::CMemoryStream());
    ASSERT_TRUE(twice.Create(p.Get()));
    for (int i = 0; i < 2; ++i) {
        twice.SetWidth(1);
        twice.SetHeight(1);
        twice.SetBitsPerComponent(8);
        twice.SetComponents(1);
        twice.SetColorType(PDF::eCodecGray);
        const unsigned char b = 1;
        // In the second round BeginImage has to fail on the same output, and && then keeps
        // WriteRow and EndImage from being called.
        EXPECT_EQ(twice.BeginImage() && twice.WriteRow(0, &b) && twice.EndImage(), i == 0);
    }
    for (size_t nAccept : {size_t(0), size_t(100), size_t(900)}) {
        SEncode big;
        big.w = 64, big.h = 64, big.rows = std::vector<Bytes>(64, Bytes(64, 9));
        CCodecGIF c(nullptr);
        BSE::CObjectPtr<CRefusingStream> r(new CRefusingStream(nAccept));
        // A limit of 100 stops inside the colour table, while 900 is past the 781 bytes of header
        // and table, so that refusal comes in a later part of the file.
        EXPECT_FALSE(EncodeInto(c, big, r.Get())) << nAccept;
    }
}

TEST(GIFCodec, Factories) {
    for (const char* name : {"a.gif", "b.JIF"}) {
        std::unique_ptr<PDF::CCodec> p(PDF::CreateCodecForFileName(nullptr, name));
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->GetFormatName(), "GIF");
    }
    // The length 14 is given because the text contains zero bytes; without it the string would end
    // after the first 1. The bytes are a 1 x 1 screen without a colour table, then the trailer.
    auto pInput = Input(Text(std::string("GIF87a\x01\x00\x01\x00\x00\x00\x00;", 14)));
    std::unique_ptr<PDF::CCodec> p(PDF::CreateCodecForStream(nullptr, pInput.Get()));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->GetFormatName(), "GIF");
}

// Peers ------------------------------------------------------------------------------------

Bytes Expand(const SDecoded& d) {
    // Turns indices into RGB triples so that images with different palettes can be compared. An
    // index past the table takes the last colour. The palette must hold at least one colour, since
    // size / 3 - 1 would wrap for an empty one.
    Bytes out;
    for (const Bytes& r : d.rows)
        for (unsigned char v : r) {
            const size_t e = std::min<size_t>(v, d.palette.size() / 3 - 1) * 3;
            out.insert(out.end(), d.palette.begin() + static_cast<long>(e), d.palette.begin() + static_cast<long>(e) + 3);
        }
    return out;
}

TEST(GIFCodecPeers, FilesOfImageMagickReadAsImageMagickReadsThem) {
    if (!HasTool("convert"))
        GTEST_SKIP() << "ImageMagick missing";
    CTempDir dir;
    const std::string src = dir.Path("src.ppm");
    // Three grey noise images become the red, green and blue planes, so the colours are spread
    // widely before -colors reduces them.
    ASSERT_EQ(Shell("pgmnoise 31 17 > " + dir.Path("g") + " && pgmnoise 31 17 > " + dir.Path("r") +
                    " && pgmnoise 31 17 > " + dir.Path("b") + " && rgb3toppm " + dir.Path("r") + " " +
                    dir.Path("g") + " " + dir.Path("b") + " > " + src),
              0);
    std::vector<std::pair<std::string, std::string>> cases;
    // GIF tables have power-of-two sizes, so 3 and 77 colours need tables larger than the number
    // of colours, while 2, 16 and 256 fit exactly.
    for (int n : {2, 3, 16, 77, 256})
        cases.push_back({"c" + std::to_string(n) + ".gif", "convert " + src + " -colors " + std::to_string(n) + " GIF:-"});
    cases.push_back({"interlaced.gif", "convert " + src + " -colors 64 -interlace GIF GIF:-"});
    cases.push_back({"transparent.gif", "convert -size 5x3 xc:red -fill blue -draw 'point 1,1' -transparent red GIF:-"});
    // a first image smaller than the screen, compared as the first frame on the screen
    cases.push_back({"offset.gif", "convert " + src + " -colors 8 -crop 4x2+0+0 -set page 8x6+2+3 GIF:-"});
    for (const auto& [name, command] : cases) {
        const std::string path = dir.Path(name);
        ASSERT_EQ(Shell(command + " > " + path), 0) << name;
        CCodecGIF codec(nullptr);
        SDecoded d = Decode(codec, ReadFile(path));
        ASSERT_TRUE(d.ok) << name;
        // "[0]" picks the first frame, -coalesce lays it on the whole screen, and -alpha off makes
        // transparent pixels comparable by their stored colour.
        const Bytes expected = Text(Capture("convert '" + path + "[0]' -coalesce -alpha off -depth 8 rgb:- 2>/dev/null"));
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(Expand(d), expected) << name;
    }
}

TEST(GIFCodecPeers, WrittenFilesReadInGiftextAndImageMagick) {
    if (!HasTool("convert") || !HasTool("giftext"))
        GTEST_SKIP() << "ImageMagick or giflib-tools missing";
    CTempDir dir;
    SEncode e;
    e.w = 37, e.h = 19, e.type = PDF::eCodecPalette;
    // The red value equals the index, so no two entries share a colour and a wrong index cannot go
    // unnoticed.
    for (int i = 0; i < 256; ++i)
        e.palette.insert(e.palette.end(), {static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i),
                                           static_cast<unsigned char>(i * 7)});
    for (int y = 0; y < e.h; ++y) {
        Bytes r(static_cast<size_t>(e.w));
        for (int x = 0; x < e.w; ++x)
            r[static_cast<size_t>(x)] = static_cast<unsigned char>((x * y * 13 + x) % 256);
        e.rows.push_back(r);
    }
    // Pixel (x, y) is x * (13y + 1) mod 256, so column 0 holds index 0 in each row. With index 0
    // transparent the writer can therefore crop, while -1 covers the uncropped file.
    for (int transparent : {-1, 0}) {
        e.transparent = transparent;
        CCodecGIF codec(nullptr);
        const Bytes f = Encode(codec, e);
        ASSERT_FALSE(f.empty());
        const std::string path = dir.Path("w" + std::to_string(transparent + 1) + ".gif");
        WriteFile(path, f);
        const std::string info = Capture("giftext " + path + " 2>&1");
        EXPECT_NE(info.find("Image #1"), std::string::npos) << info;
        EXPECT_EQ(info.find("Image #2"), std::string::npos) << info;
        if (transparent >= 0)
            EXPECT_NE(info.find("Transparent Index: 0"), std::string::npos) << info;
        // A decoded image put together from the source data, so that Expand yields the colours the
        // file ought to show.
        SDecoded d;
        d.rows = e.rows, d.palette = e.palette;
        const Bytes expected = Expand(d);
        // With transparency only the size is compared, because ImageMagick picks its own colour
        // for the screen outside a cropped image.
        if (transparent < 0)
            EXPECT_EQ(Text(Capture("convert '" + path + "' -depth 8 rgb:- 2>/dev/null")), expected);
        else
            EXPECT_EQ(Text(Capture("convert '" + path + "' -coalesce -alpha off -depth 8 rgb:- 2>/dev/null")).size(),
                      expected.size());
    }
}

// GIFs made by gifbuild from a text description: global and local colour tables of 2 to 256
// entries, interlaced rows, a transparent index, a first image smaller than the screen.
struct SGifSpec {
    const char* name;
    int globalColours, localColours; // 0: no such table
    bool interlaced = false;
    int transparent = -1;
    int left = 0, top = 0, w = 23, h = 11; // the image on a 23 x 11 screen
    int background = 0;
};

// 37 is odd, so the red values of up to 256 entries are all different. The seed sets a local table
// apart from the global one, so that using the wrong table gives wrong colours.
std::string ColourTable(int n, int seed) {
    std::string t;
    for (int i = 0; i < n; ++i)
        t += "\trgb " + std::to_string((i * 37 + seed) % 256) + " " + std::to_string((i * 91 + 17 + seed) % 256) + " " +
             std::to_string(255 - (i + seed) % 256) + "\n";
    return t + "end\n";
}

std::string GifbuildText(const SGifSpec& g) {
    // A local table takes precedence, so the pixel indices are limited to its size.
    const int colours = g.localColours > 0 ? g.localColours : g.globalColours;
    // 5 colours give 8 and 94 give 128; with no global table the value stays 2.
    int screenColours = 2; // a power of two: gifbuild pads the table to it
    while (screenColours < g.globalColours)
        screenColours *= 2;
    std::string t = "screen width 23\nscreen height 11\nscreen colors " + std::to_string(screenColours) +
                    "\nscreen background " + std::to_string(g.background) + "\n";
    if (g.globalColours > 0)
        t += "screen map\n" + ColourTable(g.globalColours, 0);
    // The control block has to come before the image it applies to.
    if (g.transparent >= 0)
        t += "graphics control\n\tdisposal mode 0\n\tuser input flag off\n\tdelay 0\n\ttransparent index " +
             std::to_string(g.transparent) + "\nend\n";
    t += "image\nimage left " + std::to_string(g.left) + "\nimage top " + std::to_string(g.top) + "\n";
    if (g.interlaced)
        t += "image interlaced\n";
    if (g.localColours > 0)
        t += "image map\n" + ColourTable(g.localColours, 5);
    t += "image bits " + std::to_string(g.w) + " by " + std::to_string(g.h) + " hex\n";
    static const char kHex[] = "0123456789abcdef";
    for (int y = 0; y < g.h; ++y) {
        for (int x = 0; x < g.w; ++x) {
            // The index stays below the size of the table in force, and two hex digits per pixel
            // cover the range up to 255.
            const int v = (x * 7 + y * 13 + x * y) % colours;
            t += kHex[v >> 4];
            t += kHex[v & 15];
        }
        t += "\n";
    }
    return t;
}

TEST(GIFCodecPeers, FilesOfGifbuildReadAsImageMagickReadsThem) {
    if (!HasTool("convert") || !HasTool("gifbuild"))
        GTEST_SKIP() << "ImageMagick or giflib-tools missing";
    CTempDir dir;
    // The last case places a 10 x 10 image at 13, 1, so it touches the right and bottom edges of
    // the screen (13 + 10 = 23, 1 + 10 = 11), and its background 76 is the last of 77 colours. In
    // the same way 63 is the last index of the local table of 64.
    const SGifSpec cases[] = {
        {"global2", 2, 0},
        {"global5", 5, 0},
        {"global94", 94, 0},
        {"global256-interlaced", 256, 0, true},
        {"global16-local200", 16, 200},
        {"local3-interlaced", 0, 3, true},
        {"local256", 4, 256},
        {"transparent", 4, 0, false, 2},
        {"local-transparent", 8, 64, true, 63},
        {"smaller", 16, 0, false, -1, 4, 3, 9, 5, 3},
        {"smaller-interlaced", 77, 0, true, -1, 13, 1, 10, 10, 76},
    };
    for (const SGifSpec& g : cases) {
        SCOPED_TRACE(g.name);
        const std::string text = dir.Path(std::string(g.name) + ".txt"), path = dir.Path(std::string(g.name) + ".gif");
        WriteFile(text, Text(GifbuildText(g)));
        ASSERT_EQ(Shell("gifbuild " + text + " > " + path), 0);
        // Makes sure that gifbuild really wrote the local table or the interlacing, as the case
        // would otherwise test nothing new.
        const std::string info = Capture("giftext " + path + " 2>&1");
        if (g.localColours > 0)
            EXPECT_NE(info.find("Image Has Color Map"), std::string::npos) << info;
        if (g.interlaced)
            EXPECT_NE(info.find("Image is Interlaced"), std::string::npos) << info;
        CCodecGIF codec(nullptr);
        SDecoded d = Decode(codec, ReadFile(path));
        ASSERT_TRUE(d.ok);
        // The size is that of the screen, also for an image that covers part of it.
        ASSERT_EQ(d.w, 23);
        ASSERT_EQ(d.h, 11);
        EXPECT_EQ(d.transparent, g.transparent);
        const Bytes ours = Expand(d);
        const Bytes theirs = Text(Capture("convert '" + path + "[0]' -coalesce -alpha off -depth 8 rgb:- 2>/dev/null"));
        ASSERT_EQ(theirs.size(), ours.size());
        if (g.w == 23 && g.h == 11) {
            EXPECT_EQ(ours, theirs);
            continue;
        }
        // ImageMagick shows the screen outside the image in a colour of its own: the image's
        // rectangle is compared, and the rest holds the background index.
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 23; ++x) {
                // Three bytes per pixel, 23 pixels per row: pixel (13, 1) starts at 3 * (23 + 13)
                // = 108.
                const size_t at = 3 * (static_cast<size_t>(y) * 23 + static_cast<size_t>(x));
                if (x >= g.left && x < g.left + g.w && y >= g.top && y < g.top + g.h)
                    ASSERT_EQ(Bytes(ours.begin() + static_cast<long>(at), ours.begin() + static_cast<long>(at + 3)),
                              Bytes(theirs.begin() + static_cast<long>(at), theirs.begin() + static_cast<long>(at + 3)))
                        << x << "," << y;
                else
                    ASSERT_EQ(d.rows[static_cast<size_t>(y)][static_cast<size_t>(x)], g.background) << x << "," << y;
            }
    }
}

} // namespace
