// The DCT filters: our encoder's output decodes with djpeg and with our
// decoder; the decoder reads cjpeg's files as djpeg does, fills the settings
// (size, colour space, transform, JFIF and Exif resolution, Exif orientation),
// restarts on Reset, takes abbreviated data with a tables stream, and reports
// damaged and hostile data to the error context in bounded memory.
#include "streams/dct.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_test_util.h"
#include "base/limits.h"
#include "streams/memorystream.h"

using namespace imagetest;

namespace {

// Checks the JPEG filters against libjpeg's own tools and against each other. MakeImage supplies
// the samples; Encode or Cjpeg turns them into a file, and Decode or Djpeg reads it back. The
// decoder's parameters work both ways: a test sets them before Decode, and the filter overwrites
// them with what the headers say. Segments splits a file at its markers so that tests can remove,
// move, insert or patch parts, and the recording context shows which codes were reported. This
// code is expected where a limit is exceeded and also when rows are missing on encoding.
constexpr std::uint32_t kLimitCode = 0x80300040u;

// Holds the codes and data as they are after the filter has been released, so reports made while
// finishing the file are included.
struct SEncoded {
    Bytes data;
    bool valid = false;
    std::vector<std::uint32_t> codes;
};

// The parameters are taken by value because the image's size is written into them. With settings
// the encoder refuses, no sample is written and valid stays false.
SEncoded Encode(const SImage& im, BSE::CDCTParameters p, std::size_t chunk = 1000) {
    SEncoded r;
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
    // Outside the inner scope, unlike the filter, so that it can still record during the filter's
    // release and be read afterwards.
    CRecordingContext context;
    {
        p.m_iWidth = im.width;
        p.m_iHeight = im.height;
        BSE::CObjectPtr<BSE::CDCTEncodeFilter> f(new BSE::CDCTEncodeFilter(out, p, &context));
        r.valid = f->IsValid();
        for (std::size_t at = 0; r.valid && at < im.samples.size(); at += chunk) {
            const std::size_t n = std::min(chunk, im.samples.size() - at);
            EXPECT_EQ(f->Write(im.samples.data() + at, n), n);
        }
    }
    r.codes = context.m_codes;
    r.data = Contents(out);
    return r;
}

// Passed to Decode by reference, because params is input as well as output: settings put there
// beforehand reach the filter.
struct SDecoded {
    bool valid = false;
    BSE::CDCTParameters params;
    SRead read;
    CRecordingContext context;
};

// The headers are read when the filter is created, so valid is known before any row is read. If it
// is false, read keeps its initial state.
void Decode(const Bytes& jpeg, SDecoded& r, const Bytes* tables = nullptr) {
    auto in = MemoryOf(jpeg);
    BSE::CObjectPtr<BSE::CMemoryStream> t;
    // Without tables the pointer stays null and the filter is given no second stream.
    if (tables)
        t = new BSE::CMemoryStream(tables->data(), tables->size());
    BSE::CObjectPtr<BSE::CDCTDecodeFilter> f(new BSE::CDCTDecodeFilter(in, r.params, &r.context, t.Get()));
    r.valid = f->IsValid();
    if (r.valid)
        r.read = ReadAll(f.Get(), 1000);
}

// djpeg's decoding of the data as a PNM image.
SImage Djpeg(const CScratch& scratch, const Bytes& jpeg) {
    // The scratch names are the same for each call, so a later call overwrites the earlier files.
    scratch.Write("in.jpg", jpeg);
    // If djpeg fails, the result is an empty image, which then shows up as a difference in size or
    // samples.
    if (!Run("djpeg -pnm -outfile " + scratch.Path("out.pnm") + " " + scratch.Path("in.jpg")))
        return SImage();
    return ParsePNM(scratch.Read("out.pnm"));
}

// Returns empty data on failure, which callers check before they use the result.
Bytes Cjpeg(const CScratch& scratch, const SImage& im, const std::string& options) {
    scratch.Write("in.pnm", ToPNM(im));
    if (!Run("cjpeg " + options + " -outfile " + scratch.Path("out.jpg") + " " + scratch.Path("in.pnm")))
        return Bytes();
    return scratch.Read("out.jpg");
}

// One marker segment of a JPEG file.
struct SSegment {
    unsigned marker;
    std::size_t at;     // the 0xFF
    std::size_t length; // the whole segment, marker included
};

// The segments up to and including the first SOS (whose length ends at its header).
std::vector<SSegment> Segments(const Bytes& jpeg) {
    std::vector<SSegment> out;
    // Skips the start-of-image marker, which has no length field.
    std::size_t at = 2;
    // Needs four bytes for the marker and its length, so a file that is cut short ends the walk
    // instead of being read past its end.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const unsigned marker = jpeg[at + 1];
        // The length field counts itself but not the two marker bytes: a JFIF segment with 16 in
        // the field is 18 bytes long.
        const std::size_t length = 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
        out.push_back({marker, at, length});
        at += length;
        // Entropy-coded data follow the scan header and have no segment structure, so the walk
        // must stop here.
        if (marker == 0xDA)
            break;
    }
    return out;
}

// An APP1 Exif segment with IFD0 entries for the orientation and, when res > 0,
// the resolution in the given unit (2 inch, 3 cm).
Bytes ExifSegment(bool littleEndian, int orientation, unsigned res, unsigned unit) {
    Bytes tiff;
    // Writes in the byte order under test; u32 builds on it and also swaps the order of the
    // halves.
    auto u16 = [&](unsigned v) {
        if (littleEndian) {
            tiff.push_back(static_cast<unsigned char>(v));
            tiff.push_back(static_cast<unsigned char>(v >> 8));
        } else {
            tiff.push_back(static_cast<unsigned char>(v >> 8));
            tiff.push_back(static_cast<unsigned char>(v));
        }
    };
    auto u32 = [&](std::uint32_t v) {
        if (littleEndian) {
            u16(v & 0xFFFF);
            u16(v >> 16);
        } else {
            u16(v >> 16);
            u16(v & 0xFFFF);
        }
    };
    tiff.push_back(littleEndian ? 'I' : 'M');
    tiff.push_back(littleEndian ? 'I' : 'M');
    u16(42);
    u32(8);
    const unsigned entries = res > 0 ? 4 : 1;
    u16(entries);
    // The resolution values lie behind the directory. With four entries that is 8 + 2 + 48 + 4 =
    // 62, counted from the start of the TIFF header and not from the segment.
    const std::uint32_t rationals = 8 + 2 + 12 * entries + 4;
    // A 16-bit value takes the first half of the 4-byte field in either byte order, so the zero
    // padding follows it.
    u16(0x0112), u16(3), u32(1), u16(static_cast<unsigned>(orientation)), u16(0);
    if (res > 0) {
        // A rational is 8 bytes and does not fit in the entry, so the entry holds its offset. The
        // second one lies 8 bytes further on.
        u16(0x011A), u16(5), u32(1), u32(rationals);
        u16(0x011B), u16(5), u32(1), u32(rationals + 8);
        u16(0x0128), u16(3), u32(1), u16(unit), u16(0);
    }
    u32(0); // no next IFD
    if (res > 0) {
        // The two resolutions are equal but written as res * 10 / 10 and res / 1, so a reader that
        // ignores the denominator gets the first one wrong.
        u32(res * 10), u32(10);
        u32(res), u32(1);
    }
    Bytes body = {'E', 'x', 'i', 'f', 0, 0};
    body.insert(body.end(), tiff.begin(), tiff.end());
    // The segment length is big-endian whatever order the TIFF part uses, and it includes its own
    // two bytes. One entry gives a body of 32 bytes and a length of 34.
    Bytes seg = {0xFF, 0xE1, static_cast<unsigned char>((body.size() + 2) >> 8),
                 static_cast<unsigned char>(body.size() + 2)};
    seg.insert(seg.end(), body.begin(), body.end());
    return seg;
}

// The new segment comes before the ones already there, so an inserted Exif segment precedes the
// JFIF segment.
Bytes InsertAfterSOI(const Bytes& jpeg, const Bytes& segment) {
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// A transform of -1 leaves the choice to the filter; 0 and 1 turn the colour conversion off and
// on.
BSE::CDCTParameters Settings(int colorSpace, int transform = -1, int quality = 75) {
    BSE::CDCTParameters p;
    p.m_iColorSpace = colorSpace;
    p.m_iColorTransform = transform;
    p.m_iQuality = quality;
    return p;
}

} // namespace

TEST(DCTParameters, Defaults) {
    BSE::CDCTParameters p;
    EXPECT_EQ(p.m_iColorTransform, -1);
    EXPECT_EQ(p.m_iQuality, 75);
    EXPECT_EQ(p.m_iColorSpace, BSE::eDCTUnknown);
    EXPECT_EQ(p.m_iOrientation, 1);
    EXPECT_FALSE(p.m_bStrict);
    // 0 stands for an unknown resolution, as the resolution test below also expects.
    EXPECT_EQ(p.m_dXResolution, 0);
}

TEST(DCTEncode, Quality75DecodesWithDjpegAndOurDecoder) {
    CScratch scratch;
    const SImage im = MakeImage(16, 16, 3);
    const SEncoded e = Encode(im, Settings(BSE::eDCTRGB));
    ASSERT_TRUE(e.valid);
    EXPECT_TRUE(e.codes.empty());
    ASSERT_GT(e.data.size(), 100u);
    const SImage dj = Djpeg(scratch, e.data);
    EXPECT_EQ(dj.width, 16);
    EXPECT_EQ(dj.height, 16);
    EXPECT_EQ(dj.components, 3);
    // Quality 75 loses detail, so the bound is loose: it catches swapped or unconverted channels
    // rather than small errors.
    EXPECT_LT(MaxDifference(dj.samples, im.samples), 60);

    SDecoded d;
    Decode(e.data, d);
    ASSERT_TRUE(d.valid);
    EXPECT_EQ(d.read.data, dj.samples); // the same library and defaults as djpeg
    // The filled-in colour space describes how the samples are stored in the file. What Read
    // delivers has already been converted to RGB, as the comparison with djpeg shows.
    EXPECT_EQ(d.params.m_iColorSpace, BSE::eDCTYCbCr);
    EXPECT_EQ(d.params.m_iColorTransform, 1);
    EXPECT_TRUE(d.context.m_codes.empty()) << d.context.Dump();
}

TEST(DCTDecode, ReadsCjpegFilesAsDjpegDoes) {
    struct SCase {
        const char* options;
        int components; // of the input image
        int colorSpace;
        int transform;
    } cases[] = {
        {"-quality 90", 3, BSE::eDCTYCbCr, 1},
        {"-quality 50 -progressive", 3, BSE::eDCTYCbCr, 1},
        {"-rgb", 3, BSE::eDCTRGB, 0},
        {"-grayscale", 3, BSE::eDCTGray, 0},
        {"", 1, BSE::eDCTGray, 0},
        {"-arithmetic -restart 1", 3, BSE::eDCTYCbCr, 1},
    };
    CScratch scratch;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.options);
        // 37 x 21 is no multiple of the 8-pixel block size in either direction, so the padded edge
        // blocks must be cropped correctly.
        const SImage im = MakeImage(37, 21, c.components);
        const Bytes jpeg = Cjpeg(scratch, im, c.options);
        ASSERT_FALSE(jpeg.empty());
        SDecoded d;
        Decode(jpeg, d);
        ASSERT_TRUE(d.valid) << d.context.Dump();
        EXPECT_EQ(d.params.m_iWidth, 37);
        EXPECT_EQ(d.params.m_iHeight, 21);
        // The -grayscale case starts from three components but stores one, so the count follows
        // the stored colour space and not the input.
        EXPECT_EQ(d.params.m_iComponents, c.colorSpace == BSE::eDCTGray ? 1 : 3);
        EXPECT_EQ(d.params.m_iColorSpace, c.colorSpace);
        EXPECT_EQ(d.params.m_iColorTransform, c.transform);
        EXPECT_FALSE(d.read.failed);
        // Has to match exactly, not just closely: decoding in the same way as djpeg leaves no room
        // for rounding differences.
        EXPECT_EQ(d.read.data, Djpeg(scratch, jpeg).samples);
        EXPECT_TRUE(d.context.m_codes.empty()) << d.context.Dump();
    }
}

TEST(DCTDecode, ColorTransformSettingAndAdobeSegment) {
    CScratch scratch;
    const SImage im = MakeImage(16, 8, 3);
    const Bytes jfif = Cjpeg(scratch, im, "-quality 95");
    const Bytes adobeRGB = Encode(im, Settings(BSE::eDCTRGB, 0, 95)).data; // Adobe transform 0
    // Without a JFIF or Adobe segment the setting decides.
    Bytes bare = jfif;
    // Erasing shifts the later bytes and makes the remaining positions stale, so the loop has to
    // stop after the first JFIF segment.
    for (const SSegment& s : Segments(jfif))
        if (s.marker == 0xE0) {
            bare.erase(bare.begin() + static_cast<std::ptrdiff_t>(s.at),
                       bare.begin() + static_cast<std::ptrdiff_t>(s.at + s.length));
            break;
        }
    // Makes sure that a segment was really removed; otherwise the bare cases would quietly repeat
    // the JFIF ones.
    ASSERT_NE(bare.size(), jfif.size());
    struct SCase {
        const char* name;
        const Bytes* data;
        int setting;
        int colorSpace;
        // False for the one case that leaves YCbCr samples unconverted. They must then differ
        // clearly from the RGB input, which proves that the setting had an effect.
        bool closeToInput; // decoded as intended
    } cases[] = {
        {"JFIF automatic", &jfif, -1, BSE::eDCTYCbCr, true},
        {"bare automatic", &bare, -1, BSE::eDCTYCbCr, true},
        {"bare, no transform", &bare, 0, BSE::eDCTRGB, false},
        {"bare, transform", &bare, 1, BSE::eDCTYCbCr, true},
        {"Adobe 0 wins over the setting 1", &adobeRGB, 1, BSE::eDCTRGB, true},
        {"Adobe 0 automatic", &adobeRGB, -1, BSE::eDCTRGB, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SDecoded d;
        // Must be set before Decode, which replaces it with the transform that was really used.
        d.params.m_iColorTransform = c.setting;
        Decode(*c.data, d);
        ASSERT_TRUE(d.valid);
        EXPECT_EQ(d.params.m_iColorSpace, c.colorSpace);
        EXPECT_EQ(d.params.m_iColorTransform, c.colorSpace == BSE::eDCTYCbCr ? 1 : 0);
        if (c.closeToInput)
            EXPECT_LT(MaxDifference(d.read.data, im.samples), 24);
        else
            EXPECT_GT(MaxDifference(d.read.data, im.samples), 24);
    }
}

TEST(DCTEncode, ColorSpacesRoundTrip) {
    struct SCase {
        // Together with the transform this fixes what is stored: RGB becomes YCbCr unless the
        // transform is 0, while CMYK stays as it is unless the transform is 1, which makes it
        // YCCK.
        int colorSpace;
        int transform;
        int components;
        int decodedSpace;
    } cases[] = {
        {BSE::eDCTGray, -1, 1, BSE::eDCTGray},
        {BSE::eDCTRGB, -1, 3, BSE::eDCTYCbCr},
        {BSE::eDCTRGB, 1, 3, BSE::eDCTYCbCr},
        {BSE::eDCTRGB, 0, 3, BSE::eDCTRGB},
        {BSE::eDCTCMYK, -1, 4, BSE::eDCTCMYK},
        {BSE::eDCTCMYK, 1, 4, BSE::eDCTYCCK},
        {BSE::eDCTUnknown, -1, 2, BSE::eDCTUnknown},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "space " << c.colorSpace << " transform " << c.transform);
        const SImage im = MakeImage(24, 17, c.components);
        BSE::CDCTParameters p = Settings(c.colorSpace, c.transform, 100);
        // Known colour spaces imply their number of components, so 0 is enough. For an unknown one
        // the encoder depends on the count given.
        p.m_iComponents = c.colorSpace == BSE::eDCTUnknown ? c.components : 0;
        // 77 bytes is no multiple of any row size used here (24, 48, 72 and 96 bytes), so the
        // encoder has to put rows together from several writes.
        const SEncoded e = Encode(im, p, 77);
        ASSERT_TRUE(e.valid);
        SDecoded d;
        Decode(e.data, d);
        ASSERT_TRUE(d.valid) << d.context.Dump();
        EXPECT_EQ(d.params.m_iComponents, c.components);
        EXPECT_EQ(d.params.m_iColorSpace, c.decodedSpace);
        EXPECT_EQ(d.read.data.size(), im.samples.size());
        // Quality 100 still rounds, so the samples are close but not equal.
        EXPECT_LT(MaxDifference(d.read.data, im.samples), 12);
    }
    // YCbCr input is stored as it is: decoding without conversion gives it back.
    const SImage ycc = MakeImage(16, 16, 3);
    const SEncoded e = Encode(ycc, Settings(BSE::eDCTYCbCr, -1, 100));
    ASSERT_TRUE(e.valid);
    SDecoded d;
    // With the automatic setting the decoder would take three components for YCbCr and convert
    // them.
    d.params.m_iColorTransform = 0;
    Decode(e.data, d);
    ASSERT_TRUE(d.valid);
    // Without an Adobe segment the transform 0 takes the samples as stored.
    EXPECT_EQ(d.params.m_iColorSpace, BSE::eDCTRGB);
    EXPECT_LT(MaxDifference(d.read.data, ycc.samples), 12);
}

TEST(DCTEncode, RefusesSettingsItCannotEncode) {
    struct SCase {
        const char* name;
        // A component count of 0 leaves the number to the colour space, which is why it is an
        // error for the unknown one. The widest case exceeds the 16-bit size field of a JPEG
        // frame, which ends at 65535.
        int width, height, colorSpace, components;
    } cases[] = {
        {"no width", 0, 10, BSE::eDCTRGB, 0},
        {"no height", 10, 0, BSE::eDCTGray, 0},
        {"five unknown components", 10, 10, BSE::eDCTUnknown, 5},
        {"no components", 10, 10, BSE::eDCTUnknown, 0},
        {"RGB with four components", 10, 10, BSE::eDCTRGB, 4},
        {"unknown colour space code", 10, 10, 9, 3},
        {"wider than JPEG allows", 70000, 1, BSE::eDCTGray, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
        BSE::CDCTParameters p = Settings(c.colorSpace);
        p.m_iWidth = c.width;
        p.m_iHeight = c.height;
        p.m_iComponents = c.components;
        BSE::CObjectPtr<BSE::CDCTEncodeFilter> f(new BSE::CDCTEncodeFilter(out, p, nullptr));
        EXPECT_FALSE(f->IsValid());
        const unsigned char row[16] = {};
        // A refused encoder takes no bytes, so the caller notices even without an error context.
        EXPECT_EQ(f->Write(row, sizeof row), 0u);
    }
}

TEST(DCTEncode, MissingRowsAreReportedAndTheDataStayReadable) {
    CScratch scratch;
    SImage im = MakeImage(16, 16, 1);
    // 83 bytes: five rows of 16 and 3 bytes of the sixth.
    im.samples.resize(16 * 5 + 3); // five rows and a bit
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
    CRecordingContext context;
    {
        BSE::CDCTParameters p = Settings(BSE::eDCTGray);
        p.m_iWidth = 16;
        p.m_iHeight = 16;
        BSE::CObjectPtr<BSE::CDCTEncodeFilter> f(new BSE::CDCTEncodeFilter(out, p, &context));
        // The incomplete last row is accepted here. That rows are missing is known only at the
        // end, so the failure belongs to Close.
        ASSERT_TRUE(f->WriteAll(im.samples.data(), im.samples.size()));
        // Closed explicitly because releasing the filter could not return a result.
        EXPECT_FALSE(f->Close());
    }
    EXPECT_TRUE(context.Has(kLimitCode));
    const SImage dj = Djpeg(scratch, Contents(out));
    // The header promised 16 rows, and djpeg still reads an image of that height, so the file was
    // completed in spite of the error.
    EXPECT_EQ(dj.width, 16);
    EXPECT_EQ(dj.height, 16);
    // Rows beyond the height are refused.
    BSE::CObjectPtr<BSE::CMemoryStream> out2(new BSE::CMemoryStream());
    BSE::CDCTParameters p = Settings(BSE::eDCTGray);
    p.m_iWidth = 4;
    p.m_iHeight = 2;
    BSE::CObjectPtr<BSE::CDCTEncodeFilter> f(new BSE::CDCTEncodeFilter(out2, p, nullptr));
    const unsigned char rows[12] = {};
    // 4 x 2 gray samples are 8 bytes; the other 4 are not taken, and the return value says so.
    EXPECT_EQ(f->Write(rows, sizeof rows), 8u);
}

TEST(DCTDecode, ResolutionFromJFIFAndExifAndOrientation) {
    const SImage im = MakeImage(16, 16, 3);
    BSE::CDCTParameters p = Settings(BSE::eDCTRGB);
    p.m_dXResolution = 150;
    p.m_dYResolution = 150;
    // Made with a resolution in the settings, so the file carries a JFIF density. The next file
    // has none, which lets the Exif values show.
    const Bytes withDensity = Encode(im, p).data;
    const Bytes noDensity = Encode(im, Settings(BSE::eDCTRGB)).data;
    struct SCase {
        const char* name;
        Bytes data;
        // Expected in dots per inch. The centimetre case gives 118 x 2.54 = 299.72, and 0 means
        // that the file states no resolution.
        double x, y;
        // The values 1 to 8 are passed on; 9 is outside the range of Exif and is replaced by 1,
        // the normal position.
        int orientation;
    } cases[] = {
        {"JFIF density", withDensity, 150, 150, 1},
        {"no resolution", noDensity, 0, 0, 1},
        {"Exif big-endian, orientation 6", InsertAfterSOI(withDensity, ExifSegment(false, 6, 0, 2)), 150, 150, 6},
        {"Exif little-endian, inches", InsertAfterSOI(noDensity, ExifSegment(true, 3, 300, 2)), 300, 300, 3},
        {"Exif centimetres", InsertAfterSOI(noDensity, ExifSegment(false, 8, 118, 3)), 299.72, 299.72, 8},
        {"JFIF density wins over Exif", InsertAfterSOI(withDensity, ExifSegment(true, 1, 72, 2)), 150, 150, 1},
        {"orientation out of range", InsertAfterSOI(noDensity, ExifSegment(true, 9, 0, 2)), 0, 0, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SDecoded d;
        Decode(c.data, d);
        ASSERT_TRUE(d.valid);
        EXPECT_NEAR(d.params.m_dXResolution, c.x, 1e-9);
        EXPECT_NEAR(d.params.m_dYResolution, c.y, 1e-9);
        EXPECT_EQ(d.params.m_iOrientation, c.orientation);
        EXPECT_EQ(d.read.data.size(), im.samples.size());
    }
}

TEST(DCTExif, MalformedSegmentsAreReadSafely) {
    const Bytes good = ExifSegment(false, 6, 300, 2);
    // Drops the marker and the length, since ReadExif expects the data from the "Exif" signature
    // on.
    const Bytes body(good.begin() + 4, good.end());
    BSE::SExifInfo info;
    ASSERT_TRUE(BSE::ReadExif(body.data(), body.size(), info));
    EXPECT_EQ(info.iOrientation, 6);
    EXPECT_DOUBLE_EQ(info.dXResolution, 300);

    // Every truncation: never read past the end; the orientation survives as
    // long as its entry is whole.
    for (std::size_t n = 0; n < body.size(); ++n) {
        const Bytes cut(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(n));
        BSE::SExifInfo i;
        const bool ok = BSE::ReadExif(cut.data(), cut.size(), i);
        // Success needs the 6-byte signature, the 8-byte TIFF header and the 2-byte entry count,
        // 16 bytes in all. Cut-off entries behind them do not turn it into a failure.
        EXPECT_EQ(ok, n >= 6 + 8 + 2) << n;
        // The orientation is the first entry and is complete at 6 + 10 + 12 = 28 bytes; the
        // resolution entries may be missing by then.
        if (n >= 6 + 10 + 12) {
            EXPECT_EQ(i.iOrientation, 6) << n;
        }
    }
    // Positions count from the signature, in big-endian data. Byte 12 makes the directory offset
    // 0xF008, far outside the 84 bytes. Byte 14 raises the entry count from 4 to 65284, and byte
    // 39 moves the first resolution value to offset 255. The last two still succeed, because the
    // directory itself can be read.
    struct SCase {
        const char* name;
        std::size_t at;
        unsigned char value;
        bool ok;
    } cases[] = {
        {"wrong byte order mark", 6, 'X', false},
        {"wrong magic number", 9, 43, false},
        {"IFD offset past the end", 12, 0xF0, false},
        {"huge entry count", 14, 0xFF, true},
        {"rational offset past the end", 6 + 10 + 12 + 11, 0xFF, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = body;
        b[c.at] = c.value;
        BSE::SExifInfo i;
        EXPECT_EQ(BSE::ReadExif(b.data(), b.size(), i), c.ok);
    }
    // The length alone must not be trusted: a null pointer is refused although 100 bytes are
    // claimed.
    EXPECT_FALSE(BSE::ReadExif(nullptr, 100, info));
}

TEST(DCTDecode, ResetRestartsFromTheFirstRow) {
    const SImage im = MakeImage(40, 30, 3);
    const Bytes jpeg = Encode(im, Settings(BSE::eDCTRGB, -1, 90)).data;
    auto in = MemoryOf(jpeg);
    BSE::CDCTParameters p;
    BSE::CObjectPtr<BSE::CDCTDecodeFilter> f(new BSE::CDCTDecodeFilter(in, p, nullptr));
    ASSERT_TRUE(f->IsValid());
    const Bytes whole = ReadAll(f.Get()).data;
    ASSERT_EQ(whole.size(), im.samples.size());
    // Rows are 120 bytes long, so the reset comes before any data, inside the first row, one byte
    // into the second row and after the last one.
    for (std::size_t part : {std::size_t(0), std::size_t(1), std::size_t(121), whole.size()}) {
        ASSERT_TRUE(f->Reset());
        // The position has to go back with the data, or later seeks would count from the wrong
        // place.
        EXPECT_EQ(f->Tell(), 0);
        Bytes start(part);
        EXPECT_EQ(f->ReadAll(start.data(), part), part);
        ASSERT_TRUE(f->Reset());
        EXPECT_EQ(ReadAll(f.Get(), 333).data, whole) << part;
    }
    // Seek backwards goes through Reset.
    unsigned char b = 0;
    // The filter stands at the end of its 3600 bytes, so 200 lies behind it; it is byte 80 of the
    // second row.
    ASSERT_TRUE(f->Seek(200));
    ASSERT_EQ(f->Read(&b, 1), 1u);
    EXPECT_EQ(b, whole[200]);
}

TEST(DCTDecode, AbbreviatedDataWithATablesStream) {
    CScratch scratch;
    const SImage im = MakeImage(20, 20, 3);
    const Bytes jpeg = Cjpeg(scratch, im, "-quality 80");
    ASSERT_FALSE(jpeg.empty());
    // Both parts need a start-of-image marker of their own, because each is read as a JPEG stream.
    Bytes tables = {0xFF, 0xD8};
    Bytes image = {0xFF, 0xD8};
    std::size_t sosEnd = 0;
    for (const SSegment& s : Segments(jpeg)) {
        // 0xDB holds quantization tables and 0xC4 Huffman tables. The frame and scan headers stay
        // with the image.
        Bytes& to = (s.marker == 0xDB || s.marker == 0xC4) ? tables : image;
        to.insert(to.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(s.at),
                  jpeg.begin() + static_cast<std::ptrdiff_t>(s.at + s.length));
        // The scan header is the last segment listed, so after the loop this is where the
        // entropy-coded data begin.
        sosEnd = s.at + s.length;
    }
    // The end-of-image marker closes the tables stream; the image gets its own with the data
    // copied below.
    tables.push_back(0xFF);
    tables.push_back(0xD9);
    image.insert(image.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(sosEnd), jpeg.end());

    SDecoded full;
    Decode(jpeg, full);
    SDecoded split;
    Decode(image, split, &tables);
    ASSERT_TRUE(split.valid) << split.context.Dump();
    EXPECT_EQ(split.read.data, full.read.data);
    EXPECT_TRUE(split.context.m_codes.empty()) << split.context.Dump();
    // Without its tables the image cannot be decoded.
    SDecoded alone;
    Decode(image, alone);
    // The missing tables may be noticed when the filter is created or only when rows are read, so
    // either is accepted as long as the error is reported.
    EXPECT_TRUE(!alone.valid || alone.read.failed);
    EXPECT_TRUE(alone.context.Has(BSE::kDCTError));
}

TEST(DCTDecode, DamagedDataAreReported) {
    CScratch scratch;
    const SImage im = MakeImage(64, 64, 3);
    const Bytes jpeg = Cjpeg(scratch, im, "-quality 90");
    ASSERT_FALSE(jpeg.empty());
    const std::vector<SSegment> segs = Segments(jpeg);
    // The damage is placed relative to this point, so that it hits the coded samples and leaves
    // the headers readable.
    const std::size_t sosEnd = segs.back().at + segs.back().length;
    ASSERT_EQ(segs.back().marker, 0xDAu);

    // Cut inside the entropy-coded data: a warning in both modes, all rows delivered.
    const Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(sosEnd + (jpeg.size() - sosEnd) / 3));
    // Garbage bytes before a marker: a benign warning.
    Bytes extraneous = jpeg;
    const unsigned char junk[3] = {0x12, 0x34, 0x56};
    // The bytes go directly before the scan header, where a marker is expected.
    extraneous.insert(extraneous.begin() + static_cast<std::ptrdiff_t>(segs.back().at), junk, junk + 3);
    // A damaged entropy-coded segment: bytes in the middle overwritten with a marker.
    Bytes overwritten = jpeg;
    overwritten[sosEnd + 40] = 0xFF;
    overwritten[sosEnd + 41] = 0xD3; // an unexpected restart marker

    struct SCase {
        const char* name;
        const Bytes* data;
        // Decides whether the stray bytes before a marker are reported. Damage to the coded
        // samples gives a warning in either mode, as the table shows.
        bool strict;
        bool warned;
    } cases[] = {
        {"cut, lenient", &cut, false, true},
        {"cut, strict", &cut, true, true},
        {"extraneous bytes, lenient", &extraneous, false, false},
        {"extraneous bytes, strict", &extraneous, true, true},
        {"overwritten, lenient", &overwritten, false, true},
        {"intact, strict", &jpeg, true, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SDecoded d;
        d.params.m_bStrict = c.strict;
        Decode(*c.data, d);
        ASSERT_TRUE(d.valid);
        // Damage after the headers does not shorten the output: the full size is delivered, with a
        // warning where it applies.
        EXPECT_EQ(d.read.data.size(), im.samples.size());
        EXPECT_EQ(d.context.Has(BSE::kDCTWarning), c.warned) << d.context.Dump();
        EXPECT_FALSE(d.context.Has(BSE::kDCTError));
        // One report per kind of warning, however often libjpeg warns.
        EXPECT_LE(d.context.m_codes.size(), 3u) << d.context.Dump();
    }

    // Unreadable headers make the decoder invalid and report the error.
    const Bytes garbage = {0x00, 0x11, 0x22, 0x33, 0x44};
    // 20 bytes hold the start marker and the 18-byte JFIF segment, so the file ends before the
    // frame header that gives the size.
    const Bytes headerOnly(jpeg.begin(), jpeg.begin() + 20);
    for (const Bytes* data : {&garbage, &headerOnly}) {
        SDecoded d;
        Decode(*data, d);
        EXPECT_FALSE(d.valid);
        EXPECT_TRUE(d.context.Has(BSE::kDCTError)) << d.context.Dump();
    }
    // Without an error context nothing breaks.
    auto in = MemoryOf(garbage);
    BSE::CDCTParameters p;
    BSE::CObjectPtr<BSE::CDCTDecodeFilter> f(new BSE::CDCTDecodeFilter(in, p, nullptr));
    EXPECT_FALSE(f->IsValid());
    unsigned char b;
    EXPECT_EQ(f->Read(&b, 1), 0u);
}

TEST(DCTDecode, HostileHeadersAreRefusedBeforeDecoding) {
    CScratch scratch;
    const SImage small = MakeImage(8, 8, 3);
    const Bytes baseline = Cjpeg(scratch, small, "");
    const Bytes progressive = Cjpeg(scratch, small, "-progressive");
    ASSERT_FALSE(baseline.empty());
    ASSERT_FALSE(progressive.empty());
    // The size patched into the frame header, the data cut 10 bytes after the scan header.
    auto patch = [](const Bytes& jpeg, unsigned width, unsigned height) {
        Bytes out = jpeg;
        std::size_t end = 0;
        for (const SSegment& s : Segments(jpeg)) {
            // 0xC0 starts a baseline frame and 0xC2 a progressive one. After marker, length and
            // precision come the height and then the width, two bytes each with the high byte
            // first; 65500 is stored as FF DC.
            if (s.marker == 0xC0 || s.marker == 0xC2) {
                out[s.at + 5] = static_cast<unsigned char>(height >> 8);
                out[s.at + 6] = static_cast<unsigned char>(height);
                out[s.at + 7] = static_cast<unsigned char>(width >> 8);
                out[s.at + 8] = static_cast<unsigned char>(width);
            }
            end = s.at + s.length;
        }
        // The file stays tiny whatever size it claims, so a refusal can rest on the header alone.
        // The minimum keeps short data from being padded.
        out.resize(std::min(out.size(), end + 10));
        return out;
    };
    struct SCase {
        const char* name;
        Bytes data;
        // A progressive image needs its coefficients in memory as a whole. At 2000 x 2000 and two
        // bytes each, one component alone takes 8 MB, far above the 1 MB given in the last case.
        std::int64_t memory; // decoder memory limit
    } cases[] = {
        {"65500 x 65500 baseline", patch(baseline, 65500, 65500), BSE::GetDefaultLimit(BSE::ELimit::DecoderMemory)},
        {"30000 x 30000 progressive", patch(progressive, 30000, 30000),
         BSE::GetDefaultLimit(BSE::ELimit::DecoderMemory)},
        {"2000 x 2000 progressive, small memory", patch(progressive, 2000, 2000), 1 << 20},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case and in force until the end of the loop body, so it covers the
        // creation of the filter, where the refusal happens.
        BSE::CLimitGuard guard(BSE::ELimit::DecoderMemory, c.memory);
        SDecoded d;
        Decode(c.data, d);
        EXPECT_FALSE(d.valid);
        EXPECT_TRUE(d.context.Has(kLimitCode)) << d.context.Dump();
    }
    // A progressive frame that claims 8000 x 8000 pixels (some 400 MB of coefficients, within
    // the memory limit) in an image whose dictionary says 8 x 8 is damage: refused.
    {
        SDecoded d;
        // Stands for the size known from outside the JPEG data. The filter compares it with the
        // frame header, so it must be there before Decode.
        d.params.m_iWidth = 8;
        d.params.m_iHeight = 8;
        d.params.m_iComponents = 3;
        Decode(patch(progressive, 8000, 8000), d);
        EXPECT_FALSE(d.valid);
        EXPECT_TRUE(d.context.Has(kLimitCode)) << d.context.Dump();
        // Without the image's size the memory limit alone holds; at it the frame is decoded.
        SDecoded unknown;
        Decode(patch(progressive, 8000, 8000), unknown);
        EXPECT_FALSE(unknown.context.Has(kLimitCode)) << unknown.context.Dump();
        SDecoded fits;
        fits.params = d.params;
        // The counterpart: the frame really is 8 x 8 here, so the same size and component count do
        // not get in the way.
        Decode(progressive, fits);
        EXPECT_TRUE(fits.valid);
        EXPECT_FALSE(fits.context.Has(kLimitCode));
    }
    // Within the limits a huge baseline frame with 10 bytes of data still decodes
    // (gray rows) with a warning.
    BSE::CLimitGuard pixels(BSE::ELimit::ImagePixels, 4 << 20);
    SDecoded d;
    Decode(patch(baseline, 2000, 1000), d);
    ASSERT_TRUE(d.valid);
    // The full 6000000 bytes are delivered although almost no coded data exist.
    EXPECT_EQ(d.read.data.size(), 2000u * 1000u * 3u);
    EXPECT_TRUE(d.context.Has(BSE::kDCTWarning));
}
