// The HEIF codec: the probe, files of heif-enc read equal to heif-convert, files libheif
// cannot parse (with the trace line), the reader over streams of unknown length, the size
// limits and the refused writing.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "base/trace.h"
#include "file_codec_util.h"
#include "images/codecs/codecheif.h"
#include "base/limits.h"
#include "../../base/trace_capture.h"

using namespace codectest;
using PDF::CCodecHEIF;

namespace {

// A memory stream that does not know its length.
class CUnknownLength : public BSE::CMemoryStream {
public:
    CUnknownLength(const void* p, size_t n) : BSE::CMemoryStream(p, n) {}
    int64_t GetLength() override { return -1; }
};

bool HavePeers() { return HasTool("heif-enc") && HasTool("heif-convert") && HasTool("convert"); }

// A HEIF file of heif-enc made from an 8-bit picture, and heif-convert's RGB samples of it.
bool MakeFile(const CTempDir& dir, const std::string& name, int w, int h, const char* szOptions, Bytes& file, Bytes& rgb) {
    const std::string png = dir.Path(name + ".png"), heic = dir.Path(name + ".heic"), out = dir.Path(name + "_out.png");
    if (Shell("convert -size " + std::to_string(w) + "x" + std::to_string(h) + " plasma:fractal -seed 3 -depth 8 '" + png + "'") != 0 ||
        Shell("heif-enc " + std::string(szOptions) + " '" + png + "' -o '" + heic + "' >/dev/null") != 0 ||
        Shell("heif-convert '" + heic + "' '" + out + "' >/dev/null") != 0 ||
        Shell("convert '" + out + "' -depth 8 rgb:'" + out + ".rgb'") != 0)
        return false;
    file = ReadFile(heic);
    rgb = ReadFile(out + ".rgb");
    return !file.empty() && !rgb.empty();
}

// The program does not link libheif: it is loaded by the first HEIF file opened, so a run
// that meets none pays nothing for it (nor for the video decoders libheif links).
TEST(HEIFCodec, LibheifIsLoadedByTheFirstFileOpened) {
    std::string needed;
    if (FILE* p = popen("readelf -d /proc/self/exe 2>/dev/null", "r")) {
        char line[512];
        while (fgets(line, sizeof line, p))
            needed += line;
        pclose(p);
    }
    ASSERT_NE(needed.find("NEEDED"), std::string::npos) << "readelf missing";
    EXPECT_EQ(needed.find("libheif"), std::string::npos) << needed;

    Bytes bad = Text(std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24));
    bad.resize(64, 0x11);
    CCodecHEIF codec(nullptr);
    auto pInput = Input(bad);
    EXPECT_FALSE(codec.Open(pInput.Get()));
    EXPECT_NE(dlopen("libheif.so.1", RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(HEIFCodec, ProbeLooksForTheFileTypeBox) {
    CCodecHEIF codec(nullptr);
    struct Case {
        std::string head;
        bool bHEIF;
    } cases[] = {
        {std::string("\0\0\0\x18" "ftypheic", 12), true},
        {std::string("\0\0\0\x18" "ftypisom", 12), true}, // an MP4 file passes; opening decides
        {std::string("\0\0\0\x18" "ftypmif1", 12), true},
        {std::string("\0\0\0\x18" "ftxpheic", 12), false},
        {std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11), false},
        {"ftyp", true},
        {std::string("\0\0\0\0\0\0ftyp", 10), false}, // beyond the first nine bytes
    };
    for (const Case& c : cases)
        EXPECT_EQ(codec.ProbeStream(Input(Text(c.head)).Get()), c.bHEIF) << c.head.size();
}

TEST(HEIFCodec, FilesOfHeifEncReadEqualToHeifConvert) {
    if (!HavePeers())
        GTEST_SKIP() << "libheif tools or ImageMagick missing";
    CTempDir dir;
    struct Case {
        int w, h;
        const char* options;
    } cases[] = {{33, 17, "-q 90"}, {64, 48, "-q 50"}, {17, 40, "-L"}};
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(k);
        Bytes file, rgb;
        ASSERT_TRUE(MakeFile(dir, "f" + std::to_string(k++), c.w, c.h, c.options, file, rgb));
        std::unique_ptr<PDF::CCodec> pCodec(PDF::CreateCodecForStream(nullptr, Input(file).Get()));
        ASSERT_NE(pCodec, nullptr);
        EXPECT_STREQ(pCodec->GetFormatName(), "HEIF");
        SDecoded d = Decode(*pCodec, file);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.w, c.w);
        EXPECT_EQ(d.h, c.h);
        EXPECT_EQ(d.type, PDF::eCodecRGB);
        EXPECT_EQ(d.components, 3);
        EXPECT_EQ(d.bits, 8);
        EXPECT_EQ(d.resX, 96.0);
        EXPECT_EQ(d.resY, 96.0);
        EXPECT_EQ(Joined(d.rows), rgb);
    }
}

TEST(HEIFCodec, OnlyTheFirstImageAndNoWriting) {
    if (!HavePeers())
        GTEST_SKIP() << "libheif tools or ImageMagick missing";
    CTempDir dir;
    Bytes file, rgb;
    ASSERT_TRUE(MakeFile(dir, "one", 20, 10, "-q 80", file, rgb));
    CCodecHEIF codec(nullptr);
    auto pInput = Input(file);
    ASSERT_TRUE(codec.Open(pInput.Get()));
    EXPECT_EQ(codec.GetImageCount(), 1);
    EXPECT_FALSE(codec.ReadImage(2));
    EXPECT_TRUE(codec.ReadImage(1));
    Bytes row(codec.GetRowBytes());
    EXPECT_TRUE(codec.ReadRow(9, row.data()));
    EXPECT_FALSE(codec.ReadRow(10, row.data()));
    EXPECT_EQ(codec.GetEncodedStream(), nullptr);

    // The size limits are asked before anything is decoded.
    {
        BSE::CLimitGuard guard(BSE::ELimit::ImagePixels, 199);
        CRecorder recorder;
        CCodecHEIF small(&recorder);
        auto p = Input(file);
        EXPECT_FALSE(small.Open(p.Get()));
        EXPECT_TRUE(recorder.Has(BSE::kLimitExceededCode));
    }
    // Over a stream of unknown length every wait for a size is beyond the end, so the file
    // cannot be opened.
    BSE::CObjectPtr<CUnknownLength> pUnknown(new CUnknownLength(file.data(), file.size()));
    PDF::Reader reader(pUnknown.Get());
    for (int64_t n : {int64_t(0), int64_t(1), int64_t(file.size())})
        EXPECT_EQ(reader.wait_for_file_size(n), heif_reader_grow_status_size_beyond_eof) << n;
    BSE::CObjectPtr<BSE::CBufferedInputStream> pBuffered(new BSE::CBufferedInputStream(pUnknown.Get()));
    CCodecHEIF unknown(nullptr);
    EXPECT_FALSE(unknown.Open(pBuffered.Get()));

    CCodecHEIF writer(nullptr);
    BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream());
    EXPECT_FALSE(writer.Create(pOut.Get()));
}

TEST(HEIFCodec, TheReaderOverAKnownStream) {
    const Bytes data = Text("0123456789");
    BSE::CObjectPtr<BSE::CMemoryStream> p(new BSE::CMemoryStream(data.data(), data.size()));
    p->Seek(4);
    PDF::Reader reader(p.Get());
    EXPECT_EQ(reader.get_position(), 0); // rewound
    char buf[4] = {};
    EXPECT_EQ(reader.read(buf, 3), 0);
    EXPECT_EQ(std::string(buf, 3), "012");
    EXPECT_EQ(reader.seek(8), 0);
    EXPECT_EQ(reader.read(buf, 3), 1); // only two bytes left
    EXPECT_EQ(reader.wait_for_file_size(10), heif_reader_grow_status_size_reached);
    EXPECT_EQ(reader.wait_for_file_size(11), heif_reader_grow_status_size_beyond_eof);
    PDF::Reader none(nullptr);
    EXPECT_EQ(none.get_position(), 0);
    EXPECT_EQ(none.read(buf, 0), 0);
    EXPECT_EQ(none.read(buf, 1), 1);
    EXPECT_EQ(none.wait_for_file_size(0), heif_reader_grow_status_size_reached);
    EXPECT_EQ(none.wait_for_file_size(1), heif_reader_grow_status_size_beyond_eof);
}

TEST(HEIFCodec, AFileLibheifCannotParseFailsWithTheTrace) {
    CTempDir dir;
    auto pTrace = std::make_unique<pdfa_test::CTraceCapture>();
    Bytes bad = Text(std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24));
    bad.resize(200, 0x11);
    CCodecHEIF codec(nullptr);
    auto pInput = Input(bad);
    EXPECT_FALSE(codec.Open(pInput.Get()));
    EXPECT_FALSE(codec.ReadImage(1));
    const std::string text = pTrace->Text();
    pTrace.reset();
    EXPECT_NE(text.find("HEIF Codec"), std::string::npos) << text;
    EXPECT_NE(text.find("Unable to open image, error "), std::string::npos) << text;
    // Truncated files end without fault.
    if (!HavePeers())
        return;
    Bytes file, rgb;
    ASSERT_TRUE(MakeFile(dir, "t", 40, 30, "-q 60", file, rgb));
    for (size_t n = 0; n < file.size(); n += 61) {
        CCodecHEIF cut(nullptr);
        auto p = Input(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n)));
        if (cut.Open(p.Get()))
            cut.ReadImage(1);
    }
}

} // namespace
