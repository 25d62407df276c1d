// The JPEG codec: reading, writing, the pass-through of clean data and hostile files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "codec_test_util.h"
#include "images/codecs/codecjpeg.h"

using namespace codectest;

namespace {

// A JPEG file written through the codec.
Bytes WriteJpeg(int type, int components, int w, int h, const std::vector<Bytes>& rows, double res = 0) {
    // An empty result stands for a failure at any step, so callers test the returned bytes before
    // they use them.
    PDF::CCodecJPEG codec(nullptr);
    BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream());
    if (!codec.Create(pOut.Get()))
        return {};
    codec.SetWidth(w), codec.SetHeight(h), codec.SetBitsPerComponent(8), codec.SetComponents(components);
    codec.SetColorType(type), codec.SetResolutionX(res), codec.SetResolutionY(res), codec.SetQuality(95);
    if (!codec.BeginImage())
        return {};
    for (int y = 0; y < h; ++y)
        if (!codec.WriteRow(y, rows[static_cast<size_t>(y % rows.size())].data()))
            return {};
    if (!codec.EndImage() || !codec.Close())
        return {};
    return Contents(pOut.Get());
}

// Yields 16 rows whatever the height of the image; WriteJpeg repeats them for taller ones.
std::vector<Bytes> Ramp(int w, int components) {
    std::vector<Bytes> rows;
    for (int y = 0; y < 16; ++y) {
        Bytes row;
        // For 16 pixels of four components the largest value is 15 * 8 + 3 * 40 + 15 = 255, so
        // nothing wraps. Wider rows do wrap: x = 31, c = 2, y = 15 gives 343, stored as 87.
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < components; ++c)
                row.push_back(static_cast<unsigned char>(x * 8 + c * 40 + y));
        rows.push_back(row);
    }
    return rows;
}

// Inserts a segment (marker and body) right after SOI.
Bytes Insert(const Bytes& jpeg, int marker, const std::string& body) {
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    // The length field of a segment counts its own two bytes but not the marker: "a comment" has 9
    // bytes, so 00 0B is written. The field has 16 bits, which limits a body to 65533 bytes.
    const size_t L = body.size() + 2;
    out.insert(out.end(), {0xFF, static_cast<unsigned char>(marker), static_cast<unsigned char>(L >> 8), static_cast<unsigned char>(L)});
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// Looks at all byte pairs without parsing segments. Entropy-coded data cannot match by chance, as
// JPEG puts a zero after an FF there, but a pair inside the body of a segment would count.
bool HasMarker(const Bytes& b, int marker) {
    for (size_t i = 0; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == marker)
            return true;
    return false;
}

// Holds the input, the recorder and the codec together for one test. The codec is declared after
// the other two, so it is destroyed before the stream and the recorder it was given.
struct SOpened {
    explicit SOpened(const Bytes& data, bool bDecode = true) : pInput(Input(data)), codec(&record) {
        // The decode flag is set before Open, and ok covers both opening and reading the first
        // image.
        codec.SetDecode(bDecode);
        ok = codec.Open(pInput.Get()) && codec.ReadImage(1);
    }
    BSE::CObjectPtr<BSE::CBufferedInputStream> pInput;
    CRecorder record;
    PDF::CCodecJPEG codec;
    bool ok = false;
};

// Runs a program of libjpeg-turbo's on the data; empty when it is not there or fails.
Bytes RunTool(const std::string& command, const Bytes& in) {
    char inName[] = "/tmp/jpegtestXXXXXX";
    // mkstemp creates the file and returns it open. Only the unique name is wanted here, so the
    // descriptor is closed and the stream below opens the file by name.
    const int fd = mkstemp(inName);
    if (fd < 0)
        return {};
    close(fd);
    std::ofstream(inName, std::ios::binary).write(reinterpret_cast<const char*>(in.data()), static_cast<std::streamsize>(in.size()));
    const std::string outName = std::string(inName) + ".out";
    Bytes out;
    // The shell reports a missing program with a non-zero status too, so both failures leave the
    // result empty.
    if (std::system((command + " " + inName + " > " + outName + " 2>/dev/null").c_str()) == 0) {
        std::ifstream f(outName, std::ios::binary);
        out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // Runs on success and failure alike; the redirection creates the output file even when the
    // command fails.
    std::remove(inName);
    std::remove(outName.c_str());
    return out;
}

TEST(JPEGCodec, ProbeNeedsOnlyTheStartOfImage) {
    PDF::CCodecJPEG codec(nullptr);
    EXPECT_TRUE(codec.Probe(Input({0xFF, 0xD8}).Get()));
    EXPECT_TRUE(codec.Probe(Input({0xFF, 0xD8, 1, 2, 3}).Get()));
    EXPECT_FALSE(codec.Probe(Input({0xFF, 0xD9}).Get()));
    EXPECT_FALSE(codec.Probe(Input({0xFF}).Get()));
    // Garbage after the start of image opens nothing.
    SOpened bad({0xFF, 0xD8, 1, 2, 3, 4});
    EXPECT_FALSE(bad.ok);
}

TEST(JPEGCodec, ReadsGrayRGBAndInvertedCMYK) {
    struct Case {
        int type, components;
    } cases[] = {{PDF::eCodecGray, 1}, {PDF::eCodecRGB, 3}, {PDF::eCodecCMYK, 4}};
    for (const Case& c : cases) {
        const std::vector<Bytes> rows = Ramp(16, c.components);
        Bytes file = WriteJpeg(c.type, c.components, 16, 16, rows, 300);
        ASSERT_FALSE(file.empty());
        SOpened in(file);
        ASSERT_TRUE(in.ok);
        EXPECT_EQ(in.codec.GetColorType(), c.type);
        EXPECT_EQ(in.codec.GetComponents(), c.components);
        EXPECT_EQ(in.codec.GetBitsPerComponent(), 8);
        EXPECT_EQ(in.codec.GetCompression(), 0);
        Bytes row(in.codec.GetRowBytes());
        ASSERT_TRUE(in.codec.ReadRow(0, row.data()));
        // Lossy, but close: CMYK comes back as written, the codec undoing the inverted storage.
        for (size_t i = 0; i < row.size(); ++i)
            EXPECT_NEAR(row[i], rows[0][i], 12) << c.components << " " << i;
        // Takes the decoder to the last row, so that the next request has to go backwards.
        for (int y = 1; y < 16; ++y)
            ASSERT_TRUE(in.codec.ReadRow(y, row.data()));
        // Row 0 again decodes from the start.
        Bytes again(row.size());
        ASSERT_TRUE(in.codec.ReadRow(0, again.data()));
        for (size_t i = 0; i < again.size(); ++i)
            EXPECT_NEAR(again[i], rows[0][i], 12);
    }
}

TEST(JPEGCodec, WritingCompositesAlphaOntoWhiteAndAllowsOneImage) {
    // Three RGBA pixels: black with alpha 0, black with alpha 255, and a colour at about half
    // alpha. The file keeps three components, hence the 9 bytes read back below.
    Bytes row{0, 0, 0, 0, 0, 0, 0, 255, 200, 100, 50, 128};
    PDF::CCodecJPEG codec(nullptr);
    BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream());
    ASSERT_TRUE(codec.Create(pOut.Get()));
    codec.SetWidth(3), codec.SetHeight(8), codec.SetBitsPerComponent(8), codec.SetComponents(4);
    codec.SetColorType(PDF::eCodecRGBAlpha), codec.SetQuality(100);
    ASSERT_TRUE(codec.BeginImage());
    for (int y = 0; y < 8; ++y)
        ASSERT_TRUE(codec.WriteRow(y, row.data()));
    ASSERT_TRUE(codec.EndImage());
    // All parameters are given again, so the refusal comes from this being the second image and
    // not from missing settings.
    codec.SetWidth(3), codec.SetHeight(8), codec.SetBitsPerComponent(8), codec.SetComponents(3), codec.SetColorType(2);
    EXPECT_FALSE(codec.BeginImage());
    ASSERT_TRUE(codec.Close());
    SOpened in(Contents(pOut.Get()));
    ASSERT_TRUE(in.ok);
    Bytes got(9);
    ASSERT_TRUE(in.codec.ReadRow(0, got.data()));
    EXPECT_NEAR(got[0], 255, 6); // fully transparent: white
    EXPECT_NEAR(got[3], 0, 6);   // opaque black
    // Worked out, the red sample is (25600 + 32385) / 255 = 227, a blend of 200 with the white
    // background.
    EXPECT_NEAR(got[6], (200 * 128 + 255 * 127) / 255, 8);
}

TEST(JPEGCodec, PassThroughDropsMetadataAndKeepsTheImage) {
    const Bytes plain = WriteJpeg(PDF::eCodecRGB, 3, 16, 16, Ramp(16, 3), 300);
    Bytes file = Insert(plain, 0xFE, "a comment");
    // The length of 16 is passed because the body holds zero bytes; without it the string would
    // end after "Exif".
    file = Insert(file, 0xE1, std::string("Exif\0\0MM\0\x2a\0\0\0\x08\0\0", 16));
    SOpened in(file, false);
    ASSERT_TRUE(in.ok);
    EXPECT_EQ(in.codec.GetCompression(), 1);
    Bytes data = ReadStream(in.codec.GetEncodedStream());
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(in.codec.GetCompression(), 1);
    // The JFIF segment goes as well, yet the codec still reports the 300 dpi it read from it.
    EXPECT_FALSE(HasMarker(data, 0xE0));
    EXPECT_FALSE(HasMarker(data, 0xE1));
    EXPECT_FALSE(HasMarker(data, 0xFE));
    EXPECT_EQ(data[0], 0xFF);
    EXPECT_EQ(data[1], 0xD8);
    EXPECT_EQ(data[data.size() - 1], 0xD9);
    EXPECT_EQ(in.codec.GetColorTransform(), 1); // JFIF, three components
    EXPECT_NEAR(in.codec.GetResolutionX(), 300, 1e-9);
    // The cleaned data decode to the same samples.
    SOpened clean(data);
    ASSERT_TRUE(clean.ok);
    Bytes a(48), b(48);
    ASSERT_TRUE(clean.codec.ReadRow(0, a.data()));
    // The codec can still deliver rows after its encoded stream was read. Equality is exact here,
    // since both decode the same coded data.
    ASSERT_TRUE(in.codec.ReadRow(0, b.data()));
    EXPECT_EQ(a, b);
    // With the decode flag set nothing passes through.
    SOpened decoded(file, true);
    EXPECT_EQ(decoded.codec.GetEncodedStream(), nullptr);
}

TEST(JPEGCodec, JFIFDensityUnits) {
    const Bytes plain = WriteJpeg(PDF::eCodecGray, 1, 16, 16, Ramp(16, 1), 72);
    // The fixed offsets below hold only if the JFIF segment directly follows SOI: 2 bytes SOI, 2
    // marker, 2 length, 5 identifier and 2 version put the units at 13 and the densities at 14 and
    // 16.
    ASSERT_EQ(plain[3], 0xE0);
    // Unit 2 is dots per centimetre, so 118 * 2.54 = 299.72. Unit 1 is dots per inch. Unit 0 gives
    // only a pixel ratio, which is scaled so that the smaller side gets 96: 2 to 1 becomes 192 and
    // 96.
    struct Case {
        int units, x, y;
        double resX, resY;
    } cases[] = {{2, 118, 118, 299.72, 299.72}, {1, 150, 200, 150, 200}, {0, 2, 1, 192, 96}};
    for (const Case& c : cases) {
        Bytes file = plain;
        file[13] = static_cast<unsigned char>(c.units);
        file[14] = 0, file[15] = static_cast<unsigned char>(c.x), file[16] = 0, file[17] = static_cast<unsigned char>(c.y);
        SOpened in(file, false);
        ASSERT_TRUE(in.ok);
        ASSERT_NE(in.codec.GetEncodedStream(), nullptr);
        EXPECT_NEAR(in.codec.GetResolutionX(), c.resX, 1e-9);
        EXPECT_NEAR(in.codec.GetResolutionY(), c.resY, 1e-9);
    }
}

TEST(JPEGCodec, PassThroughRefusals) {
    const Bytes plain = WriteJpeg(PDF::eCodecRGB, 3, 32, 32, Ramp(32, 3), 0);
    std::vector<std::pair<const char*, Bytes>> refused;
    // jpegtran recodes the same coefficients, so these files differ from the plain one in their
    // coding and not in their picture.
    const Bytes progressive = RunTool("jpegtran -progressive", plain);
    const Bytes arithmetic = RunTool("jpegtran -arithmetic", plain);
    ASSERT_FALSE(progressive.empty()) << "jpegtran is needed (libjpeg-turbo-progs)";
    ASSERT_FALSE(arithmetic.empty());
    refused.emplace_back("progressive", progressive);
    refused.emplace_back("arithmetic", arithmetic);
    // Cut inside the entropy-coded data: libjpeg warns about the premature end.
    refused.emplace_back("truncated", Bytes(plain.begin(), plain.begin() + static_cast<long>(plain.size() - 40)));
    for (auto& r : refused) {
        SOpened in(r.second, false);
        ASSERT_TRUE(in.ok) << r.first;
        EXPECT_EQ(in.codec.GetEncodedStream(), nullptr) << r.first;
        // The image is still delivered decoded.
        EXPECT_NE(in.codec.GetSampleStream(), nullptr) << r.first;
        EXPECT_EQ(in.codec.GetCompression(), 0);
    }
}

TEST(JPEGCodec, HostileDataNeverCrashes) {
    const Bytes plain = WriteJpeg(PDF::eCodecRGB, 3, 24, 24, Ramp(24, 3), 0);
    // Starts behind SOI, so the data still look like a JPEG. There are no expectations in the
    // loop: the test passes if the process gets through.
    for (size_t i = 2; i < plain.size(); i += 5) {
        for (int mode = 0; mode < 2; ++mode) {
            Bytes bad = plain;
            // Mode 0 changes one byte and keeps the length; mode 1 cuts the file to its first i
            // bytes.
            if (mode == 0)
                bad[i] ^= 0xA5;
            else
                bad.resize(i);
            // The step of 5 makes i alternate between even and odd (2, 7, 12), so pass-through and
            // decoding take turns.
            SOpened in(bad, (i & 1) != 0);
            if (in.ok) {
                in.codec.GetEncodedStream();
                in.codec.GetSampleStream();
            }
        }
    }
}

} // namespace
