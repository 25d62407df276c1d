// The CCITT fax filters: decoding of data made by libtiff (tiffcp), encoding
// checked by libtiff, round trips over every mode and flag, damaged rows and
// hostile data.
#include "streams/ccittfax.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bilevel_helpers.h"
#include "base/limits.h"
#include "streams/memorystream.h"

using namespace bilevel;

namespace {

// Runs the fax encoder and decoder against libtiff, against each other and against broken input.
// MakeTiff wraps a bitmap or coded data, tiffcp converts the file and ParseTiff takes the result
// apart, so libtiff judges the coded bits independently. Encode and Decode push data through the
// filters in chunks of a chosen size and check or gather the codes sent to the error context;
// SamePixels compares rows without their padding bits. One parameter object often serves encoding
// and then decoding with changes in between, so the order of those assignments matters.
constexpr std::uint32_t kTruncatedCode = 0x80300040u;

// ---------------------------------------------------------------------------
// A minimal TIFF writer and reader (little-endian, one strip, one image).

struct STiffInfo {
    int width = 0;
    int height = 0;
    int compression = 0;
    // 0 means that 0 bits are white and 1 bits black, which is how the bitmaps here store their
    // pixels.
    int photometric = 0;
    // 1 puts the first pixel or code bit in the high bit of a byte, 2 in the low bit. 1 is also
    // the TIFF default, so it stands when a parsed file has no such tag.
    int fillOrder = 1;
    // Used with compression 3: bit 0 marks two-dimensional coding, bit 2 (value 4) marks fill bits
    // that make end-of-line codes end on a byte boundary.
    std::uint32_t t4Options = 0;
    std::vector<unsigned char> strip; // all strips, in order
};

// The casts drop whatever lies above 16 bits, so a caller with a wider value has to split it
// first, as Put32 does.
void Put16(std::vector<unsigned char>& v, unsigned x) {
    v.push_back(static_cast<unsigned char>(x));
    v.push_back(static_cast<unsigned char>(x >> 8));
}
// The low half goes first: 0x12345678 becomes the bytes 78 56 34 12.
void Put32(std::vector<unsigned char>& v, std::uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// Lays the file out as an 8-byte header, the directory and then the strip. With 10 entries the
// directory takes 2 + 120 + 4 = 126 bytes and the strip starts at 134; with the Group 3 options
// entry these become 138 and 146.
std::vector<unsigned char> MakeTiff(const STiffInfo& t) {
    // Type 3 is a 16-bit value and type 4 a 32-bit one. The value is stored in the entry itself,
    // because each tag written here has a count of 1.
    struct SEntry {
        unsigned tag, type;
        std::uint32_t value;
    };
    // TIFF wants the entries in ascending tag order, so a new tag must go in at its sorted place.
    // The strip offset (273) starts as 0 because it depends on the final number of entries.
    std::vector<SEntry> e = {{256, 4, static_cast<std::uint32_t>(t.width)},
                             {257, 4, static_cast<std::uint32_t>(t.height)},
                             {258, 3, 1},
                             {259, 3, static_cast<std::uint32_t>(t.compression)},
                             {262, 3, static_cast<std::uint32_t>(t.photometric)},
                             {266, 3, static_cast<std::uint32_t>(t.fillOrder)},
                             {273, 4, 0},
                             {277, 3, 1},
                             {278, 4, static_cast<std::uint32_t>(t.height)},
                             {279, 4, static_cast<std::uint32_t>(t.strip.size())}};
    // 292 is above the last tag in the list, so appending it keeps the order. It must happen
    // before the sizes below are worked out.
    if (t.compression == 3)
        e.push_back({292, 4, t.t4Options});
    // The directory holds a 2-byte entry count, 12 bytes per entry and a 4-byte offset of the next
    // directory.
    const std::uint32_t ifdSize = 2 + 12 * static_cast<std::uint32_t>(e.size()) + 4;
    const std::uint32_t dataOffset = 8 + ifdSize;
    for (SEntry& x : e)
        if (x.tag == 273)
            x.value = dataOffset;
    std::vector<unsigned char> out = {'I', 'I', 42, 0};
    // The directory follows the header directly, at offset 8.
    Put32(out, 8);
    Put16(out, static_cast<unsigned>(e.size()));
    for (const SEntry& x : e) {
        Put16(out, x.tag);
        Put16(out, x.type);
        Put32(out, 1);
        // A 16-bit value sits in the first two bytes of the 4-byte value field, so the padding
        // zeros come after it.
        if (x.type == 3) {
            Put16(out, x.value);
            Put16(out, 0);
        } else {
            Put32(out, x.value);
        }
    }
    // A next-directory offset of 0 ends the chain: the file has one image.
    Put32(out, 0);
    out.insert(out.end(), t.strip.begin(), t.strip.end());
    return out;
}

// Accepts either byte order and more than one strip, since tiffcp decides how it writes its
// output. Fields whose tag is absent keep the value the caller passed in; false means that the
// strips could not be collected.
bool ParseTiff(const std::vector<unsigned char>& f, STiffInfo& t) {
    if (f.size() < 8)
        return false;
    bool le = f[0] == 'I';
    // Reads past the end give 0 instead of touching memory outside the file. u32 is built from two
    // of these reads, so offsets taken from the file can be followed without a check of their own.
    auto u16 = [&](std::size_t o) -> std::uint32_t {
        if (o + 2 > f.size())
            return 0;
        return le ? f[o] | (f[o + 1] << 8) : (f[o] << 8) | f[o + 1];
    };
    auto u32 = [&](std::size_t o) -> std::uint32_t {
        return le ? u16(o) | (u16(o + 2) << 16) : (u16(o) << 16) | u16(o + 2);
    };
    std::uint32_t ifd = u32(4);
    std::uint32_t n = u16(ifd);
    std::vector<std::uint32_t> offsets, counts;
    for (std::uint32_t i = 0; i < n; ++i) {
        // Entries are 12 bytes long and follow the 2-byte count: with the directory at 8, entry 1
        // starts at 8 + 2 + 12 = 22.
        std::size_t o = ifd + 2 + 12 * i;
        std::uint32_t tag = u16(o), type = u16(o + 2), count = u32(o + 4);
        // Values that fit in 4 bytes are stored in the entry, longer lists at the offset given
        // there. Two 16-bit values are read in place, but three take 6 bytes and are looked up
        // elsewhere. Types other than 3 are read as 32-bit numbers.
        auto values = [&]() {
            std::vector<std::uint32_t> v;
            std::size_t size = type == 3 ? 2 : 4;
            std::size_t at = count * size <= 4 ? o + 8 : u32(o + 8);
            for (std::uint32_t k = 0; k < count; ++k)
                v.push_back(type == 3 ? u16(at + k * size) : u32(at + k * size));
            return v;
        };
        // A count of 0 yields an empty list, which must not be indexed; the tag then reads as 0.
        std::uint32_t first = values().empty() ? 0 : values()[0];
        switch (tag) {
        case 256:
            t.width = static_cast<int>(first);
            break;
        case 257:
            t.height = static_cast<int>(first);
            break;
        case 259:
            t.compression = static_cast<int>(first);
            break;
        case 262:
            t.photometric = static_cast<int>(first);
            break;
        case 266:
            t.fillOrder = static_cast<int>(first);
            break;
        // Strip offsets and byte counts are kept as whole lists, because an image can be split
        // into several strips.
        case 273:
            offsets = values();
            break;
        case 279:
            counts = values();
            break;
        case 292:
            t.t4Options = first;
            break;
        default:
            break;
        }
    }
    // The two lists are paired by index below, so they must have the same length, and an image
    // without strips is no result.
    if (offsets.size() != counts.size() || offsets.empty())
        return false;
    // The strips are joined without a gap. The joined bytes are one coded image only if there was
    // a single strip, which the tests ask tiffcp for with a large row count.
    t.strip.clear();
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        if (offsets[i] + counts[i] > f.size())
            return false;
        t.strip.insert(t.strip.end(), f.begin() + offsets[i], f.begin() + offsets[i] + counts[i]);
    }
    return true;
}

// ---------------------------------------------------------------------------

struct SDecoded {
    std::vector<unsigned char> data;
    // The codes in the order in which the filter reported them.
    std::vector<std::uint32_t> errors;
    // The filter's own error state, taken after the last read.
    bool endedWithError = false;
};

// The chunk size sets how much is asked for in one read; tests vary it to make reads end in the
// middle of rows. Failed expectations here do not stop the function, so the caller still gets a
// result to compare.
SDecoded Decode(const std::vector<unsigned char>& coded, const BSE::CCCITTFaxParameters& p,
                std::size_t chunk = 4096) {
    SDecoded r;
    // Declared before the filter and therefore destroyed after it, so the filter's pointer to the
    // context stays good for the filter's whole life.
    CRecordingContext context;
    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(coded.data(), coded.size()));
    BSE::CObjectPtr<BSE::CCCITTFaxDecodeFilter> f(new BSE::CCCITTFaxDecodeFilter(in, p, &context));
    EXPECT_TRUE(f->IsValid());
    r.data = ReadAll(f.Get(), chunk);
    // Has to follow ReadAll, because a damaged row is discovered while rows are being decoded.
    r.endedWithError = f->HasDecodeError();
    r.errors = context.m_codes;
    return r;
}

// Returns the finished data, which exist only once the filter is gone: hence the inner scope, and
// Contents after it. Empty input makes no Write call, but the filter is still created and
// released.
std::vector<unsigned char> Encode(const std::vector<unsigned char>& rows, const BSE::CCCITTFaxParameters& p,
                                  std::size_t chunk = 4096) {
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
    {
        // Lives in the inner scope but ahead of the filter, so it is still there when the filter
        // finishes its data on release.
        CRecordingContext context;
        BSE::CObjectPtr<BSE::CCCITTFaxEncodeFilter> f(new BSE::CCCITTFaxEncodeFilter(out, p, &context));
        EXPECT_TRUE(f->IsValid());
        for (std::size_t at = 0; at < rows.size(); at += chunk) {
            std::size_t n = std::min(chunk, rows.size() - at);
            // A write that takes fewer bytes than offered counts as a failure; the loop does not
            // offer the rest again.
            EXPECT_EQ(f->Write(rows.data() + at, n), n);
        }
        EXPECT_TRUE(context.m_codes.empty());
        // Releasing the filter finishes the data.
    }
    return Contents(out);
}

// Compares the pixels only (not the padding bits of each row).
::testing::AssertionResult SamePixels(const std::vector<unsigned char>& got,
                                      const std::vector<unsigned char>& want, int width) {
    // Rows start on byte boundaries: 2481 pixels take 311 bytes, of which the last one holds a
    // single pixel.
    const std::size_t stride = (static_cast<std::size_t>(width) + 7) / 8;
    if (got.size() != want.size())
        return ::testing::AssertionFailure()
               << "size " << got.size() << " instead of " << want.size() << " (" << got.size() / stride
               << " rows instead of " << want.size() / stride << ")";
    // Keeps the used high bits of a row's last byte: width 7 gives 0xFE and width 2481 gives 0x80.
    // The outer remainder matters for widths divisible by 8, where a shift by 8 would leave a mask
    // of 0 and hide differences in that byte.
    const unsigned char lastMask = static_cast<unsigned char>(0xFF << ((8 - width % 8) % 8));
    for (std::size_t i = 0; i < got.size(); ++i) {
        unsigned char mask = (i % stride == stride - 1) ? lastMask : 0xFF;
        if ((got[i] & mask) != (want[i] & mask))
            return ::testing::AssertionFailure()
                   << "first difference in row " << i / stride << " at byte " << i % stride;
    }
    return ::testing::AssertionSuccess();
}

// Two widths below one byte, one that fills 216 bytes exactly and one that spills a single pixel
// into byte 311. They cover rows with and without padding bits.
const int kWidths[] = {1, 7, 1728, 2481};

// ---------------------------------------------------------------------------
// Data made by libtiff decode to the bitmap.

struct SLibtiffCase {
    const char* name;
    const char* options; // tiffcp options
    // Follows the /K convention of PDF: negative is Group 4, 0 is one-dimensional Group 3 and a
    // positive value is mixed one- and two-dimensional Group 3.
    int k;
    // Set for the tiffcp options with "fill"; the test checks it against the options tag of the
    // file before it relies on it.
    bool rowEndAlign;
    bool lsbFirst;
};

// The options and the settings beside them describe the same data twice, once for tiffcp and once
// for our decoder, so they have to be changed together.
const SLibtiffCase kLibtiffCases[] = {
    {"G3_1D", "-c g3", 0, false, false},
    {"G3_1D_fill", "-c g3:fill", 0, true, false},
    {"G3_2D", "-c g3:2d", 2, false, false},
    {"G3_2D_fill", "-c g3:2d:fill", 2, true, false},
    {"G4", "-c g4", -1, false, false},
    {"G4_lsb", "-c g4 -f lsb2msb", -1, false, true},
    {"G3_2D_lsb", "-c g3:2d -f lsb2msb", 2, false, true},
};

class LibtiffDecode : public ::testing::TestWithParam<SLibtiffCase> {};

// Each mode runs over 4 widths and 5 patterns. The same coded strip is then decoded three times,
// with different ways of finding the end and both colour senses.
TEST_P(LibtiffDecode, ReproducesTheBitmap) {
    // A missing tool fails the test instead of skipping it, so a setup without libtiff's tools
    // cannot pass unnoticed.
    ASSERT_TRUE(HaveTool("tiffcp")) << "tiffcp (libtiff-tools) is needed";
    const SLibtiffCase& c = GetParam();
    CTempDir dir;
    const EPattern patterns[] = {eRandomRuns, eShapes, eNoise, eBlack, eCheckerboard};
    for (int width : kWidths) {
        for (EPattern pattern : patterns) {
            SCOPED_TRACE("width " + std::to_string(width) + " pattern " + std::to_string(pattern));
            CBitmap b = MakeBitmap(pattern, width, 40, static_cast<unsigned>(width));
            STiffInfo raw;
            raw.width = width;
            raw.height = b.height;
            raw.compression = 1;
            raw.photometric = 0; // 1 bits are black
            raw.strip = b.bits;
            WriteFile(dir.Path("raw.tif"), MakeTiff(raw));
            // 100000 rows per strip is far more than the 40 rows of the image, so the output is
            // one strip and the coding is not restarted midway.
            ASSERT_TRUE(RunTool("tiffcp -r 100000 " + std::string(c.options) + " " + dir.Path("raw.tif") +
                                " " + dir.Path("fax.tif")));
            STiffInfo fax;
            ASSERT_TRUE(ParseTiff(ReadFile(dir.Path("fax.tif")), fax));
            // These three checks make sure that tiffcp wrote the kind of data the case names.
            // Otherwise a decoding failure could come from wrong settings rather than from the
            // decoder.
            ASSERT_EQ(fax.width, width);
            ASSERT_EQ(fax.fillOrder == 2, c.lsbFirst);
            ASSERT_EQ((fax.t4Options & 4) != 0, c.rowEndAlign);

            // The settings a TIFF reader gives the decoder.
            BSE::CCCITTFaxParameters p;
            p.m_iK = c.k;
            p.m_iColumns = width;
            p.m_iRows = b.height;
            p.m_bBlackIs1 = true;
            p.m_bLSBFirst = c.lsbFirst;
            // Group 3 data in these files carry end-of-line codes, Group 4 data have none.
            p.m_bEndOfLine = c.k >= 0;
            // With the end-of-block search off, the row count set above is what ends the decoding.
            p.m_bEndOfBlock = false;
            p.m_bRowEndByteAlign = c.rowEndAlign;
            // 333 is no multiple of the 216 or 311 bytes of the wide rows, so reads end inside
            // rows and the decoder must carry the remainder over.
            SDecoded d = Decode(fax.strip, p, 333);
            EXPECT_TRUE(SamePixels(d.data, b.bits, width));
            EXPECT_TRUE(d.errors.empty());

            // Without a row count the data's own end (end of block, the
            // return-to-control sequence or the data end) stops the decoder.
            p.m_iRows = 0;
            p.m_bEndOfBlock = true;
            d = Decode(fax.strip, p);
            EXPECT_TRUE(SamePixels(d.data, b.bits, width));
            EXPECT_TRUE(d.errors.empty());

            // With BlackIs1 false a 0 bit is black.
            p.m_bBlackIs1 = false;
            d = Decode(fax.strip, p);
            EXPECT_TRUE(SamePixels(d.data, b.Inverted(), width));
        }
    }
}

// The name becomes part of the test's name, so it must be unique in the table and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, LibtiffDecode, ::testing::ValuesIn(kLibtiffCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The encoder's output decodes with libtiff.

struct SEncodeCase {
    const char* name;
    // 2 is modified Huffman coding, 3 is Group 3 and 4 is Group 4.
    int compression; // TIFF compression the data are stored as
    int k;
    bool endOfLine;
    bool rowEndAlign;
    bool endOfBlock;
    bool lsbFirst;
};

// The last case matches what TIFF expects of compression 2: no end-of-line codes, and rows that
// start on a byte boundary, hence the row-end alignment. The cases without an end-of-block pattern
// depend on the row count to end the image.
const SEncodeCase kEncodeCases[] = {
    {"G4", 4, -1, false, false, true, false},
    {"G4_noEOFB", 4, -1, false, false, false, false},
    {"G4_lsb", 4, -1, false, false, true, true},
    {"G3_1D", 3, 0, true, false, true, false},
    {"G3_1D_fill", 3, 0, true, true, true, false},
    {"G3_2D", 3, 2, true, false, true, false},
    {"G3_2D_fill", 3, 2, true, true, false, false},
    {"G3_2D_K4_lsb", 3, 4, true, false, true, true},
    {"ModifiedHuffman", 2, 0, false, true, false, false},
};

class LibtiffEncode : public ::testing::TestWithParam<SEncodeCase> {};

// The encoder is judged by libtiff first and by our decoder second. A mistake shared by our
// encoder and decoder would pass a plain round trip but not the first check.
TEST_P(LibtiffEncode, OutputDecodesWithLibtiffAndOwnDecoder) {
    ASSERT_TRUE(HaveTool("tiffcp")) << "tiffcp (libtiff-tools) is needed";
    const SEncodeCase& c = GetParam();
    CTempDir dir;
    const EPattern patterns[] = {eRandomRuns, eShapes, eNoise, eWhite};
    for (int width : kWidths) {
        for (EPattern pattern : patterns) {
            SCOPED_TRACE("width " + std::to_string(width) + " pattern " + std::to_string(pattern));
            // 33 rows leave one row over for K 2 as well as for K 4, so the last group of
            // two-dimensional coding is incomplete.
            CBitmap b = MakeBitmap(pattern, width, 33, static_cast<unsigned>(width) * 7 + 1);
            BSE::CCCITTFaxParameters p;
            p.m_iK = c.k;
            p.m_iColumns = width;
            p.m_iRows = b.height;
            p.m_bBlackIs1 = true;
            p.m_bEndOfLine = c.endOfLine;
            p.m_bEndOfBlock = c.endOfBlock;
            p.m_bRowEndByteAlign = c.rowEndAlign;
            p.m_bLSBFirst = c.lsbFirst;
            std::vector<unsigned char> coded = Encode(b.bits, p, 1000);

            STiffInfo fax;
            fax.width = width;
            fax.height = b.height;
            fax.compression = c.compression;
            fax.photometric = 0;
            // The file has to declare the bit order the encoder used, or libtiff would read the
            // codes backwards.
            fax.fillOrder = c.lsbFirst ? 2 : 1;
            // G3_2D_fill gives 1 | 4 = 5. For the modified Huffman case the value is 4, but
            // MakeTiff writes no options tag for compression 2.
            fax.t4Options = (c.k > 0 ? 1u : 0u) | (c.rowEndAlign ? 4u : 0u);
            fax.strip = coded;
            WriteFile(dir.Path("fax.tif"), MakeTiff(fax));
            // The result is forced to uncompressed data with the high bit first, so its bytes
            // compare directly with the bitmap even when the coded data had the low bit first.
            ASSERT_TRUE(RunTool("tiffcp -r 100000 -c none -f msb2lsb " + dir.Path("fax.tif") + " " +
                                dir.Path("raw.tif")));
            STiffInfo raw;
            ASSERT_TRUE(ParseTiff(ReadFile(dir.Path("raw.tif")), raw));
            ASSERT_EQ(raw.compression, 1);
            EXPECT_TRUE(SamePixels(raw.strip, b.bits, width));

            // The encoder's parameters are used unchanged, so the row count is given here too.
            SDecoded d = Decode(coded, p, 77);
            EXPECT_TRUE(SamePixels(d.data, b.bits, width));
            EXPECT_TRUE(d.errors.empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, LibtiffEncode, ::testing::ValuesIn(kEncodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Own round trips over the flags that TIFF files do not use.

struct SRoundTripCase {
    int k;
    bool blackIs1;
    // Separate from rowEndAlign: the two go to different filter settings, and the last case turns
    // both on together.
    bool encodedByteAlign;
    bool rowEndAlign;
    bool endOfLine;
    bool endOfBlock;
    bool lsbFirst;
    // True in exactly the cases without an end-of-block pattern. The others pass 0 rows, so the
    // decoder must find the end in the data.
    bool giveRows;
};

// 13 settings, 4 widths and 6 patterns make 312 round trips; the trace text tells which one
// failed.
TEST(CCITTFaxRoundTrip, EveryModeAndFlagRestoresTheRows) {
    const SRoundTripCase cases[] = {
        {-1, false, false, false, false, true, false, false},
        {-1, true, true, false, false, true, false, false},
        {-1, false, true, false, false, false, false, true},
        {-1, false, false, false, true, true, true, false}, // EndOfLine is ignored for Group 4
        {0, false, false, false, false, true, false, false},
        {0, false, true, false, false, false, false, true},
        {0, true, true, false, true, true, false, false},
        {0, false, false, false, true, false, true, true},
        {1, false, false, false, false, true, false, false},
        {2, true, true, false, false, true, false, false},
        {3, false, true, false, true, true, false, false},
        {5, false, false, true, false, false, false, true},
        {2, false, true, true, true, true, true, false},
    };
    const EPattern patterns[] = {eRandomRuns, eShapes, eNoise, eCheckerboard, eBlack, eWhite};
    for (const SRoundTripCase& c : cases) {
        for (int width : kWidths) {
            for (EPattern pattern : patterns) {
                SCOPED_TRACE("K " + std::to_string(c.k) + " width " + std::to_string(width) + " pattern " +
                             std::to_string(pattern) + " align " + std::to_string(c.encodedByteAlign) +
                             " eol " + std::to_string(c.endOfLine));
                CBitmap b = MakeBitmap(pattern, width, 21, static_cast<unsigned>(width + c.k));
                // Where 0 bits are black the rows are inverted first, so the encoder is given the
                // same picture in either colour sense.
                std::vector<unsigned char> rows = c.blackIs1 ? b.bits : b.Inverted();
                BSE::CCCITTFaxParameters p;
                p.m_iK = c.k;
                p.m_iColumns = width;
                p.m_iRows = c.giveRows ? b.height : 0;
                p.m_bBlackIs1 = c.blackIs1;
                p.m_bEncodedByteAlign = c.encodedByteAlign;
                p.m_bRowEndByteAlign = c.rowEndAlign;
                p.m_bEndOfLine = c.endOfLine;
                p.m_bEndOfBlock = c.endOfBlock;
                p.m_bLSBFirst = c.lsbFirst;
                // Writing 5 bytes and reading 1 byte at a time cuts the rows at awkward places: a
                // row of 216 bytes needs 43 full writes and one more byte. Both filters must keep
                // partial rows between calls.
                std::vector<unsigned char> coded = Encode(rows, p, 5);
                SDecoded d = Decode(coded, p, 1);
                EXPECT_TRUE(SamePixels(d.data, rows, width));
                EXPECT_TRUE(d.errors.empty());
            }
        }
    }
}

TEST(CCITTFaxRoundTrip, RunsLongerThanTheLargestMakeUpCode) {
    // One row of 6000 white pixels, one of 6000 black ones and one with a run of
    // 2560, 2561 and 2624 pixels: several make-up codes in one run.
    const int width = 9000;
    // Row 0 stays white over its full width. Coded as one run, 9000 pixels need three codes for
    // 2560, one for 1280 and the terminating code for 40.
    CBitmap b(width, 3);
    // 6000 black pixels are 2 x 2560 + 832 + 48, so the largest make-up code has to be repeated in
    // black as well.
    for (int x = 0; x < 6000; ++x)
        b.Set(x, 1, true);
    // 2561 is one pixel more than the largest make-up code and ends with the terminating code for
    // 1. The white runs beside it, 2560 and 2624 pixels long, are whole multiples of 64 and need a
    // terminating code for 0.
    for (int x = 2560; x < 2560 + 2561; ++x)
        b.Set(x, 2, true);
    // The last black run starts at 2560 + 2561 + 2624 = 7745 and fills the remaining 1255 pixels.
    for (int x = 2560 + 2561 + 2624; x < width; ++x)
        b.Set(x, 2, true);
    for (int k : {-1, 0, 2}) {
        BSE::CCCITTFaxParameters p;
        p.m_iK = k;
        p.m_iColumns = width;
        p.m_bBlackIs1 = true;
        SDecoded d = Decode(Encode(b.bits, p), p);
        EXPECT_TRUE(SamePixels(d.data, b.bits, width)) << "K " << k;
    }
}

// The width of 100 gives rows of 13 bytes, the last of which holds 4 pixels, so the ten rows take
// 130 bytes.
TEST(CCITTFaxRoundTrip, ResetDecodesAgainAndPartialRowIsCompletedWhite) {
    CBitmap b = MakeBitmap(eShapes, 100, 10);
    BSE::CCCITTFaxParameters p;
    p.m_iK = -1;
    p.m_iColumns = 100;
    p.m_bBlackIs1 = true;
    // The last row is given only half: it is completed with white.
    std::vector<unsigned char> rows(b.bits.begin(), b.bits.end() - 7);
    std::vector<unsigned char> coded = Encode(rows, p);
    std::vector<unsigned char> want = b.bits;
    // Of the last row 6 bytes (48 pixels) were given. White is 0 here because BlackIs1 is true, so
    // the expected rows get zeros in the missing 7 bytes.
    std::fill(want.end() - 7, want.end(), 0);

    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(coded.data(), coded.size()));
    BSE::CObjectPtr<BSE::CCCITTFaxDecodeFilter> f(new BSE::CCCITTFaxDecodeFilter(in, p, nullptr));
    std::vector<unsigned char> first = ReadAll(f.Get(), 64);
    EXPECT_TRUE(SamePixels(first, want, 100));
    ASSERT_TRUE(f->Reset());
    // Compares whole bytes, padding included: the same decoder has to repeat its own output
    // exactly, also with reads of 3 bytes.
    EXPECT_EQ(ReadAll(f.Get(), 3), first);
    // The read position is at the end, so this goes backwards, to the start of row 5 at byte 65.
    ASSERT_TRUE(f->Seek(13 * 5));
    unsigned char byte = 0;
    ASSERT_EQ(f->Read(&byte, 1), 1u);
    EXPECT_EQ(byte, first[13 * 5]);
}

// ---------------------------------------------------------------------------
// A real-world Group 4 image (2500 x 3250, from a PDF library's test files).

std::uint64_t Fnv1a(const std::vector<unsigned char>& data) {
    // 64-bit FNV-1a: the byte is mixed in before the multiplication, and the wrap-around of the
    // unsigned product is part of the hash. Whole bytes go in, so padding bits count as much as
    // pixels.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : data)
        h = (h ^ c) * 0x100000001b3ull;
    return h;
}

TEST(CCITTFaxCorpus, DecodesARealWorldGroup4Image) {
    ASSERT_TRUE(HaveTool("qpdf")) << "qpdf is needed";
    const std::string pdf = std::string(PDFA_SHARED_DIR) + "/corpus/qpdf/qtest/fax-decode-parms.pdf";
    CTempDir dir;
    // Object 16: /K -1 /Columns 2500 /Rows 3250, BlackIs1 false.
    ASSERT_TRUE(RunTool("qpdf --show-object=16 --raw-stream-data '" + pdf + "' > " + dir.Path("g4.bin")));
    std::vector<unsigned char> coded = ReadFile(dir.Path("g4.bin"));
    // Makes sure that the right stream was extracted before its pixels are blamed on the decoder.
    ASSERT_EQ(coded.size(), 3600u);
    BSE::CCCITTFaxParameters p;
    p.m_iK = -1;
    p.m_iColumns = 2500;
    p.m_iRows = 3250;
    SDecoded d = Decode(coded, p);
    EXPECT_TRUE(d.errors.empty());
    // 2500 pixels take 312 full bytes and 4 bits, so a row has 313 bytes.
    ASSERT_EQ(d.data.size(), 313u * 3250);
    // The hash of the rows poppler's pdfimages gives for this image (as 0 =
    // black, padding bits 0); pdfimages and this decoder agree on every pixel.
    EXPECT_EQ(Fnv1a(d.data), 0xb3f58940ab266cdaull);
    // The same data with BlackIs1 true (object 15) are the inverse.
    p.m_bBlackIs1 = true;
    SDecoded inverse = Decode(coded, p);
    ASSERT_EQ(inverse.data.size(), d.data.size());
    for (std::size_t i = 0; i < d.data.size(); ++i) {
        // The last byte of a row holds 4 pixels in its high half. The padding below is 0 in both
        // colour senses and not inverted with the pixels, which the masked comparison requires.
        unsigned char mask = i % 313 == 312 ? 0xF0 : 0xFF;
        ASSERT_EQ(inverse.data[i], static_cast<unsigned char>(~d.data[i] & mask)) << i;
    }
}

// ---------------------------------------------------------------------------
// Damaged rows, truncated and hostile data.

// Group 3 data with an end-of-line pattern before each row; row `bad` is
// replaced by bits that are no valid code.
std::vector<unsigned char> DamagedG3(const CBitmap& b, std::vector<int> badRows, int k) {
    // Code each row alone and join the rows at byte boundaries, so a row can be
    // swapped for garbage.
    std::vector<unsigned char> out;
    // Each row gets a new encoder. Group 3 coding starts with a one-dimensional row, so even with
    // k > 0 no row refers to the one above, and damage to one row cannot spread through the
    // reference line.
    for (int y = 0; y < b.height; ++y) {
        BSE::CCCITTFaxParameters p;
        p.m_iK = k;
        p.m_iColumns = b.width;
        p.m_bBlackIs1 = true;
        p.m_bEndOfLine = true;
        // An end pattern after each separately coded row would end the joined data at the first
        // row.
        p.m_bEndOfBlock = false;
        // Makes a row fill whole bytes, so the pieces can be joined as bytes. The damage tests
        // decode without this setting.
        p.m_bEncodedByteAlign = true;
        CBitmap one(b.width, 1);
        std::copy(b.bits.begin() + static_cast<std::ptrdiff_t>(y * b.stride),
                  b.bits.begin() + static_cast<std::ptrdiff_t>((y + 1) * b.stride), one.bits.begin());
        std::vector<unsigned char> coded = Encode(one.bits, p);
        if (std::find(badRows.begin(), badRows.end(), y) != badRows.end()) {
            // Keep the end-of-line pattern (fill bits put it at the end of byte 1),
            // then bits that start no code: eight zeros and a one.
            coded.resize(std::max<std::size_t>(coded.size(), 5));
            // Eight zeros are fewer than the eleven that introduce an end-of-line code, so they
            // are not mistaken for one. The ones that follow hold no such pattern either, and the
            // next one found belongs to the following row.
            coded[2] = 0x00;
            for (std::size_t i = 3; i < coded.size(); ++i)
                coded[i] = 0xFF;
        }
        out.insert(out.end(), coded.begin(), coded.end());
    }
    return out;
}

TEST(CCITTFaxDamage, DamagedRowsAreReplacedUpToTheTolerance) {
    const int width = 64;
    CBitmap b = MakeBitmap(eShapes, width, 8);
    BSE::CCCITTFaxParameters p;
    p.m_iK = 0;
    p.m_iColumns = width;
    p.m_bBlackIs1 = true;
    p.m_bEndOfLine = true;
    p.m_bEndOfBlock = false;

    // Width 64 makes a row exactly 8 bytes without padding, so rows can be compared as plain byte
    // vectors.
    auto row = [&](const std::vector<unsigned char>& v, int y) {
        return std::vector<unsigned char>(v.begin() + y * 8, v.begin() + (y + 1) * 8);
    };
    const std::vector<unsigned char> white(8, 0);

    // Row 3 damaged: with a tolerance it repeats row 2, and decoding goes on.
    std::vector<unsigned char> coded = DamagedG3(b, {3}, 0);
    p.m_iDamagedRowsBeforeError = 1;
    SDecoded d = Decode(coded, p);
    ASSERT_EQ(d.data.size(), b.bits.size());
    EXPECT_TRUE(d.errors.empty());
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(row(d.data, y), row(b.bits, y == 3 ? 2 : y)) << "row " << y;

    // Without a tolerance the damaged row ends the data with an error, after the
    // good rows before it.
    p.m_iDamagedRowsBeforeError = 0;
    d = Decode(coded, p);
    EXPECT_TRUE(d.endedWithError);
    ASSERT_EQ(d.errors.size(), 1u);
    EXPECT_EQ(d.errors[0], BSE::kCCITTFaxInvalidCode);
    // Rows 0 to 2 are 24 bytes; nothing of the damaged row 3 is handed out.
    EXPECT_EQ(d.data, std::vector<unsigned char>(b.bits.begin(), b.bits.begin() + 3 * 8));

    // Two damaged rows in a row: the second becomes white; the fourth damaged
    // row exceeds a tolerance of 3.
    coded = DamagedG3(b, {0, 4, 5, 7}, 2);
    p.m_iK = 2;
    // Exactly as many as there are damaged rows, so decoding reaches the end without an error.
    p.m_iDamagedRowsBeforeError = 4;
    d = Decode(coded, p);
    ASSERT_EQ(d.data.size(), b.bits.size());
    EXPECT_TRUE(d.errors.empty());
    EXPECT_EQ(row(d.data, 0), white); // nothing good before the first row
    EXPECT_EQ(row(d.data, 3), row(b.bits, 3));
    EXPECT_EQ(row(d.data, 4), row(b.bits, 3));
    // Row 4 already repeated row 3. The repetition is not carried on into the next damaged row,
    // which becomes white.
    EXPECT_EQ(row(d.data, 5), white);
    EXPECT_EQ(row(d.data, 6), row(b.bits, 6));
    // Row 6 was good, so repeating is possible again.
    EXPECT_EQ(row(d.data, 7), row(b.bits, 6));
    // No more than two damaged rows are adjacent, yet a tolerance of 3 is exceeded. The count
    // therefore runs over the whole data and is not reset by good rows; the fourth damaged row,
    // row 7, ends the output after 7 rows.
    p.m_iDamagedRowsBeforeError = 3;
    d = Decode(coded, p);
    EXPECT_EQ(d.data.size(), 7u * 8);
    ASSERT_EQ(d.errors.size(), 1u);
    EXPECT_EQ(d.errors[0], BSE::kCCITTFaxInvalidCode);

    // The tolerance applies only with EndOfLine and K >= 0.
    p.m_bEndOfLine = false;
    p.m_iDamagedRowsBeforeError = 10;
    d = Decode(coded, p);
    // Row 0 is damaged in these data, so without the tolerance not a single row comes out.
    EXPECT_TRUE(d.data.empty());
    EXPECT_EQ(d.errors.size(), 1u);
}

TEST(CCITTFaxDamage, TruncatedDataEndWithAnErrorAfterTheGoodRows) {
    const int width = 300;
    CBitmap b = MakeBitmap(eRandomRuns, width, 50);
    for (int k : {-1, 0, 3}) {
        BSE::CCCITTFaxParameters p;
        p.m_iK = k;
        p.m_iColumns = width;
        p.m_bBlackIs1 = true;
        std::vector<unsigned char> coded = Encode(b.bits, p);
        coded.resize(coded.size() / 2);
        // Set after encoding: the decoder is told to expect 50 rows, so the missing half counts as
        // an error.
        p.m_iRows = b.height;
        SDecoded d = Decode(coded, p);
        EXPECT_TRUE(d.endedWithError) << "K " << k;
        ASSERT_EQ(d.errors.size(), 1u);
        // The cut falls at an arbitrary bit of the coding. The decoder may run out of data, or
        // first meet leftover bits that form no code, so either report is accepted.
        EXPECT_TRUE(d.errors[0] == kTruncatedCode || d.errors[0] == BSE::kCCITTFaxInvalidCode);
        // Guards the comparison below, which takes as many bytes from the bitmap as were decoded.
        ASSERT_LT(d.data.size(), b.bits.size());
        ASSERT_GT(d.data.size(), 0u);
        // Every row delivered is right.
        EXPECT_TRUE(
            SamePixels(d.data,
                       std::vector<unsigned char>(
                           b.bits.begin(), b.bits.begin() + static_cast<std::ptrdiff_t>(d.data.size())),
                       width));
    }
}

TEST(CCITTFaxDamage, DataEndingBeforeTheRowCountIsReported) {
    CBitmap b = MakeBitmap(eShapes, 40, 5);
    for (bool endOfBlock : {false, true}) {
        BSE::CCCITTFaxParameters p;
        p.m_iK = -1;
        p.m_iColumns = 40;
        p.m_bBlackIs1 = true;
        p.m_bEndOfBlock = endOfBlock;
        std::vector<unsigned char> coded = Encode(b.bits, p);
        // Nine rows are claimed, but the data hold five; the encoder had been given no such count.
        p.m_iRows = 9;
        SDecoded d = Decode(coded, p);
        EXPECT_TRUE(SamePixels(d.data, b.bits, 40));
        // An end-of-block pattern ends the data as they say; without one, data
        // that stop short of the row count are truncated.
        if (endOfBlock) {
            EXPECT_TRUE(d.errors.empty());
        } else {
            ASSERT_EQ(d.errors.size(), 1u);
            EXPECT_EQ(d.errors[0], kTruncatedCode);
        }
        // The row count stops the decoder early.
        p.m_iRows = 3;
        d = Decode(coded, p);
        // Three rows of 5 bytes. Coded rows left over after the row count are no error.
        EXPECT_EQ(d.data.size(), 3u * 5);
        EXPECT_TRUE(d.errors.empty());
    }
}

TEST(CCITTFaxHostile, InvalidSettingsGiveAnInvalidFilter) {
    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream("abc", 3));
    // Covers zero, a negative width, one more than 1048576 and the largest int, where rounding up
    // to whole bytes would overflow in int arithmetic.
    for (int columns : {0, -5, (1 << 20) + 1, 0x7FFFFFFF}) {
        BSE::CCCITTFaxParameters p;
        p.m_iColumns = columns;
        BSE::CObjectPtr<BSE::CCCITTFaxDecodeFilter> f(new BSE::CCCITTFaxDecodeFilter(in, p, nullptr));
        EXPECT_FALSE(f->IsValid()) << columns;
        unsigned char buf[16];
        // An invalid filter can still be called: it delivers nothing and, for the encoder below,
        // takes nothing.
        EXPECT_EQ(f->Read(buf, sizeof buf), 0u);
        BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
        BSE::CObjectPtr<BSE::CCCITTFaxEncodeFilter> e(new BSE::CCCITTFaxEncodeFilter(out, p, nullptr));
        EXPECT_FALSE(e->IsValid());
        EXPECT_EQ(e->Write(buf, sizeof buf), 0u);
    }
}

TEST(CCITTFaxHostile, HugeImageWithTenBytesEndsQuickly) {
    // 100000 x 100000 pixels claimed, 10 bytes of data.
    const unsigned char data[10] = {0x12, 0x34, 0xFF, 0x00, 0x80, 0x01, 0x99, 0x47, 0xAB, 0x3C};
    for (int k : {-1, 0, 4}) {
        BSE::CCCITTFaxParameters p;
        p.m_iK = k;
        p.m_iColumns = 100000;
        p.m_iRows = 100000;
        // So high that the damaged-row count cannot be what ends the decoding; the end of the data
        // has to do it.
        p.m_iDamagedRowsBeforeError = 100000;
        p.m_bEndOfLine = true;
        SDecoded d = Decode(std::vector<unsigned char>(data, data + 10), p);
        // Ten bytes are 80 bits. At one row per bit and 12500 bytes per row that is 1 MB at the
        // most, against 1.25 GB for the claimed size.
        EXPECT_LE(d.data.size(), 80u * 12500) << "K " << k;
        EXPECT_FALSE(d.errors.empty()) << "K " << k;
    }
}

TEST(CCITTFaxHostile, RandomDataNeverOverrunsAndEndsWithinBounds) {
    // A fixed seed repeats the same inputs on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        std::vector<unsigned char> data(1 + rng() % 600);
        // About a quarter of the bytes are forced to 0. Long runs of zeros are what end-of-line
        // codes are made of, so those paths are reached more often than with even noise.
        for (auto& c : data)
            c = static_cast<unsigned char>(rng() % 4 == 0 ? 0 : rng());
        BSE::CCCITTFaxParameters p;
        // Gives -2 to 2, so Group 4 and both kinds of Group 3 occur.
        p.m_iK = static_cast<int>(rng() % 5) - 2;
        p.m_iColumns = 1 + static_cast<int>(rng() % 3000);
        p.m_iDamagedRowsBeforeError = static_cast<int>(rng() % 3);
        p.m_bEndOfLine = rng() % 2;
        p.m_bEncodedByteAlign = rng() % 2;
        p.m_bRowEndByteAlign = rng() % 2;
        p.m_bEndOfBlock = rng() % 2;
        p.m_bLSBFirst = rng() % 2;
        SDecoded d = Decode(data, p, 1 + rng() % 5000);
        // At most one row per coded bit.
        std::size_t stride = (static_cast<std::size_t>(p.m_iColumns) + 7) / 8;
        EXPECT_LE(d.data.size(), data.size() * 8 * stride);
        // Output ends at a row boundary even when the data break off inside a row.
        EXPECT_EQ(d.data.size() % stride, 0u);
    }
}

TEST(CCITTFaxHostile, RowLimitStopsEndlessData) {
    // 4000 bytes of V0 codes are 32000 white Group 4 rows.
    std::vector<unsigned char> data(4000, 0xFF);
    BSE::CCCITTFaxParameters p;
    p.m_iK = -1;
    p.m_iColumns = 8;
    // Must stay in scope during Decode. Without a row count in the parameters, this limit is what
    // stops the rows.
    BSE::CLimitGuard guard(BSE::ELimit::ImageHeight, 1000);
    SDecoded d = Decode(data, p);
    // A row of 8 pixels is one byte, so 1000 bytes are 1000 rows.
    EXPECT_EQ(d.data.size(), 1000u);
    ASSERT_EQ(d.errors.size(), 1u);
    EXPECT_EQ(d.errors[0], kTruncatedCode);
}

} // namespace
