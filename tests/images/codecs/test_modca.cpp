// MO:DCA files and bare IOCA segments built here: their conversion into TIFF pages (sizes,
// resolutions, compression, fill order, the data stored unchanged), the lines printed on
// standard error for pages skipped and damaged files, and reading through the codec
// factories, where each T.6 page decodes to its source bitmap.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <memory>
#include <string>
#include <vector>

#include "codec_test_util.h"
#include "images/codecs/codec.h"
#include "images/codecs/codecmodca.h"
#include "images/tiff/document.h"
#include "images/tiff/image.h"
#include "streams/ccittfax.h"
#include "streams/memorystream.h"

namespace {

using codectest::Bytes;
using codectest::Input;
using StreamPtr = BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>;

constexpr int kW = 37, kH = 11;

// A bilevel picture, 1 = black, rows padded to bytes with 0.
Bytes Bitmap(int seed) {
    const std::size_t row = (kW + 7) / 8;
    Bytes b(row * kH, 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (((x + seed) / 3 + y) % 4 == 0 || x == y + seed)
                b[static_cast<std::size_t>(y) * row + static_cast<std::size_t>(x / 8)] |=
                    static_cast<unsigned char>(0x80 >> (x % 8));
    return b;
}

unsigned char Reverse(unsigned char c) {
    unsigned char r = 0;
    for (int i = 0; i < 8; ++i)
        r = static_cast<unsigned char>(r | (((c >> i) & 1) << (7 - i)));
    return r;
}

// The bitmap coded as T.6 (Group 4) data, bits least significant first when lsbFirst.
Bytes G4(const Bytes& bitmap, bool lsbFirst) {
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream(std::size_t(0), std::size_t(0)));
    {
        BSE::CCCITTFaxParameters p;
        p.m_iK = -1;
        p.m_iColumns = kW;
        p.m_iRows = kH;
        p.m_bBlackIs1 = true;
        p.m_bLSBFirst = lsbFirst;
        StreamPtr encoder(new BSE::CCCITTFaxEncodeFilter(out, p, nullptr));
        EXPECT_EQ(encoder->Write(bitmap.data(), bitmap.size()), bitmap.size());
    }
    return codectest::Contents(out);
}

void Field(Bytes& b, int code, const Bytes& p) {
    if (code > 0xFF) {
        b.insert(b.end(), {0xFE, static_cast<unsigned char>(code & 0xFF),
                           static_cast<unsigned char>(p.size() >> 8), static_cast<unsigned char>(p.size())});
    } else {
        b.push_back(static_cast<unsigned char>(code));
        b.push_back(static_cast<unsigned char>(p.size()));
    }
    b.insert(b.end(), p.begin(), p.end());
}

struct SImage {
    int unit = 0, xres = 3000, yres = 3000;
    int compression = 0x82, recording = 1, bitOrder = 0, ide = 1;
    Bytes data;
};

unsigned char Hi(int v) {
    return static_cast<unsigned char>(v >> 8);
}
unsigned char Lo(int v) {
    return static_cast<unsigned char>(v);
}

// The IOCA fields of one image content; the data in pieces of at most 50 bytes.
Bytes ImageContent(const SImage& s) {
    Bytes b;
    Field(b, 0x91, {0xFF});
    Field(b, 0x94,
          {static_cast<unsigned char>(s.unit), Hi(s.xres), Lo(s.xres), Hi(s.yres), Lo(s.yres), Hi(kW), Lo(kW),
           Hi(kH), Lo(kH)});
    Field(b, 0x95,
          {static_cast<unsigned char>(s.compression), static_cast<unsigned char>(s.recording),
           static_cast<unsigned char>(s.bitOrder)});
    Field(b, 0x96, {static_cast<unsigned char>(s.ide)});
    Field(b, 0x97, {0x00}); // another field, skipped
    for (std::size_t i = 0; i < s.data.size(); i += 50)
        Field(b, 0xFE92,
              Bytes(s.data.begin() + static_cast<std::ptrdiff_t>(i),
                    s.data.begin() + static_cast<std::ptrdiff_t>(std::min(s.data.size(), i + 50))));
    Field(b, 0x93, {});
    return b;
}

Bytes Segment(const std::vector<SImage>& images) {
    Bytes b;
    Field(b, 0x70, {0x00, 0x00, 0x00, 0x01}); // Begin Segment
    for (const SImage& s : images) {
        const Bytes c = ImageContent(s);
        b.insert(b.end(), c.begin(), c.end());
    }
    Field(b, 0x71, {0x00, 0x00, 0x00, 0x01}); // End Segment
    return b;
}

// One structured field: identifier D3 type category, flags, the data, an extension.
void Record(Bytes& b, bool carriageControl, int type, int category, const Bytes& data,
            const Bytes& extension = {}) {
    if (carriageControl)
        b.push_back(0x5A);
    const int length = 8 + static_cast<int>(data.size());
    b.insert(b.end(), {Hi(length), Lo(length), 0xD3, static_cast<unsigned char>(type),
                       static_cast<unsigned char>(category),
                       static_cast<unsigned char>(extension.empty() ? 0x00 : 0x01), 0x00, 0x00});
    b.insert(b.end(), data.begin(), data.end());
    if (!extension.empty()) {
        b.push_back(static_cast<unsigned char>(extension.size() + 1));
        b.insert(b.end(), extension.begin(), extension.end());
    }
}

// A MO:DCA document carrying the segment in Image Picture Data fields of at most 70 bytes,
// among other structured fields.
Bytes Document(const Bytes& segment, bool carriageControl, bool junkBetween = false) {
    Bytes b;
    Record(b, carriageControl, 0xA8, 0xA8, {'D', 'O', 'C', '1'});            // Begin Document
    Record(b, carriageControl, 0xA8, 0xFB, {'I', 'M', 'G', '1'}, {1, 2, 3}); // Begin Image Object
    for (std::size_t i = 0; i < segment.size(); i += 70) {
        if (junkBetween && i > 0)
            b.insert(b.end(), {0x40, 0x40, 0x40});
        Record(b, carriageControl, 0xEE, 0x7B,
               Bytes(segment.begin() + static_cast<std::ptrdiff_t>(i),
                     segment.begin() + static_cast<std::ptrdiff_t>(std::min(segment.size(), i + 70))));
    }
    Record(b, carriageControl, 0xA9, 0xFB, {'I', 'M', 'G', '1'}); // End Image Object
    Record(b, carriageControl, 0xA9, 0xA8, {'D', 'O', 'C', '1'}); // End Document
    return b;
}

struct SResult {
    bool ok = false;
    std::string messages;
    Bytes tiff;
};

SResult Convert(const Bytes& file) {
    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(file.data(), file.size()));
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream(std::size_t(0), std::size_t(0)));
    SResult r;
    testing::internal::CaptureStderr();
    r.ok = PDF::ConvertMODCA(in, out, nullptr);
    r.messages = testing::internal::GetCapturedStderr();
    r.tiff = codectest::Contents(out);
    return r;
}

struct SPage {
    int width, height, compression, fillOrder, photometric, bits, samples;
    double xres, yres;
    Bytes stored; // the page's strip as it is in the file
    Bytes samplesRead;
};

std::vector<SPage> Pages(const Bytes& tiff) {
    std::vector<SPage> pages;
    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(tiff.data(), tiff.size()));
    BSE::CObjectPtr<TIFF::CDocument> doc(new TIFF::CDocument(in, nullptr, false));
    const int n = doc->GetPageCount();
    for (int k = 1; k <= n; ++k) {
        TIFF::CPage* p = doc->GetPage(k);
        if (p == nullptr)
            break;
        SPage s{p->GetWidth(),
                p->GetHeight(),
                p->GetCompression(),
                p->GetFillOrder(),
                p->GetPhotometric(),
                p->GetBitsPerSample(),
                p->GetSamplesPerPixel(),
                p->GetXResolution(),
                p->GetYResolution(),
                {},
                {}};
        if (p->GetStripCount() == 1 && p->GetStripOffsets()[0] + p->GetStripByteCounts()[0] <= tiff.size())
            s.stored.assign(tiff.begin() + p->GetStripOffsets()[0],
                            tiff.begin() + p->GetStripOffsets()[0] + p->GetStripByteCounts()[0]);
        StreamPtr rows;
        rows.Attach(p->GetSamplesStream());
        if (rows)
            rows->ReadToBuffer(s.samplesRead);
        pages.push_back(s);
    }
    return pages;
}

// Two images: uncompressed at unit base 0, T.6 with the reversed bit order at unit base 1.
std::vector<SImage> TwoImages() {
    SImage a;
    a.compression = 0x03;
    a.data = Bitmap(0);
    SImage b;
    b.unit = 1;
    b.xres = 1181;
    b.yres = 1181;
    b.bitOrder = 1;
    b.data = G4(Bitmap(5), true);
    return {a, b};
}

TEST(MODCA, SegmentPagesSizesResolutionsAndData) {
    const SResult r = Convert(Segment(TwoImages()));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.messages, "");
    const std::vector<SPage> pages = Pages(r.tiff);
    ASSERT_EQ(pages.size(), 2u);
    for (const SPage& p : pages) {
        EXPECT_EQ(p.width, kW);
        EXPECT_EQ(p.height, kH);
        EXPECT_EQ(p.photometric, TIFF::ePhotometricWhiteIsZero);
        EXPECT_EQ(p.bits, 1);
        EXPECT_EQ(p.samples, 1);
    }
    EXPECT_EQ(pages[0].compression, TIFF::eCompressionNone);
    EXPECT_DOUBLE_EQ(pages[0].xres, 300);
    EXPECT_DOUBLE_EQ(pages[0].yres, 300);
    EXPECT_EQ(pages[0].stored, Bitmap(0));
    EXPECT_EQ(pages[0].samplesRead, Bitmap(0));
    EXPECT_EQ(pages[1].compression, TIFF::eCompressionCCITTT6);
    EXPECT_EQ(pages[1].fillOrder, 2);
    EXPECT_NEAR(pages[1].xres, 299.97, 0.005);
    EXPECT_NEAR(pages[1].yres, 299.97, 0.005);
    EXPECT_EQ(pages[1].stored, G4(Bitmap(5), true));
    EXPECT_EQ(pages[1].samplesRead, Bitmap(5));
    // libtiff reads the converted file alike.
    const std::string path = "/tmp/modca_" + std::to_string(getpid()) + ".tif";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(r.tiff.data(), 1, r.tiff.size(), f);
        std::fclose(f);
    }
    std::string info;
    if (std::FILE* p = popen(("tiffinfo '" + path + "' 2>&1").c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            info.append(buf, n);
        pclose(p);
    }
    std::remove(path.c_str());
    EXPECT_EQ(info.find("rror"), std::string::npos) << info;
    EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
    EXPECT_NE(info.find("FillOrder: lsb-to-msb"), std::string::npos) << info;
    EXPECT_NE(info.find("Photometric Interpretation: min-is-white"), std::string::npos) << info;
}

// Uncompressed data in the reversed bit order read as the picture; T.6 in the usual order
// has fill order 1.
TEST(MODCA, BitOrderOfUncompressedAndT6Data) {
    SImage a;
    a.compression = 0x03;
    a.bitOrder = 1;
    for (unsigned char c : Bitmap(2))
        a.data.push_back(Reverse(c));
    SImage b;
    b.data = G4(Bitmap(3), false);
    const std::vector<SPage> pages = Pages(Convert(Segment({a, b})).tiff);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].samplesRead, Bitmap(2));
    EXPECT_EQ(pages[1].fillOrder, 1);
    EXPECT_EQ(pages[1].samplesRead, Bitmap(3));
}

// Records with and without carriage-control bytes, other bytes between records, an
// extension: the same pages as the bare segment.
TEST(MODCA, DocumentsConvertLikeTheirSegment) {
    const Bytes segment = Segment(TwoImages());
    const SResult bare = Convert(segment);
    struct {
        const char* name;
        bool carriageControl, junk;
    } const cases[] = {{"0x5A", true, false},
                       {"no 0x5A", false, false},
                       {"bytes between records", false, true},
                       {"0x5A and bytes between", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = Document(segment, c.carriageControl, c.junk);
        EXPECT_EQ(file[0], c.carriageControl ? 0x5A : 0x00);
        const SResult r = Convert(file);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.messages, "");
        EXPECT_EQ(r.tiff, bare.tiff);
    }
}

// Pages that cannot be stored are skipped with a line each; the later ones are converted.
TEST(MODCA, SkippedPages) {
    struct {
        const char* name;
        int compression, recording, ide;
        const char* message;
    } const cases[] = {
        {"compression 0x0A", 0x0A, 1, 1, " * Compression type 10 not suppported - Page 1 skipped.\n"},
        {"recording 3", 0x82, 3, 1, " * Recording order 3 not supported - Page 1 skipped.\n"},
        {"4-bit elements", 0x82, 1, 4, " * IDE Size Parameter must be 1 - Page skipped.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SImage bad;
        bad.compression = c.compression;
        bad.recording = c.recording;
        bad.ide = c.ide;
        bad.data = G4(Bitmap(1), false);
        SImage good;
        good.data = G4(Bitmap(4), false);
        const SResult r = Convert(Document(Segment({bad, good}), true));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.messages, c.message);
        const std::vector<SPage> pages = Pages(r.tiff);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].samplesRead, Bitmap(4));
    }
}

// Damaged files: the pages finished before stay; files without an image content are no
// MO:DCA images.
TEST(MODCA, DamagedFiles) {
    const Bytes segment = Segment(TwoImages());
    const Bytes second = ImageContent(TwoImages()[1]);
    // Cut inside the data of the second image: the first page is kept.
    const std::size_t cut = segment.size() - second.size() / 2;
    {
        const SResult r = Convert(Bytes(segment.begin(), segment.begin() + static_cast<std::ptrdiff_t>(cut)));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.messages, " * Invalid sdf field length -1\n");
        EXPECT_EQ(Pages(r.tiff).size(), 1u);
    }
    // The same inside a MO:DCA record.
    {
        const Bytes file = Document(segment, true);
        const SResult r = Convert(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut + 60)));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.messages, " * Invalid sdf field length -1\n");
        EXPECT_EQ(Pages(r.tiff).size(), 1u);
    }
    // A structured field introducer cut short, an extension without its length, a record
    // without class code: the pages before the damage are converted.
    Bytes whole = Document(segment, false);
    Bytes introducer = whole;
    introducer.insert(introducer.end(), {0x00, 0x10, 0xD3, 0xEE});
    Bytes extension = whole;
    Record(extension, false, 0xA8, 0xA8, {1});
    extension[extension.size() - 9 + 5] = 0x01; // flags: an extension follows, none there
    Bytes noClass = whole;
    noClass.insert(noClass.end(), {0x00, 0x10, 0x41, 0x42, 0x43});
    struct {
        const char* name;
        const Bytes& file;
        const char* message;
    } const cases[] = {{"introducer", introducer, " * Invalid structured field introducer\n"},
                       {"extension", extension, " * Ext length < 0\n"},
                       {"class code", noClass, " * Classcode 0xd3 not found\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SResult r = Convert(c.file);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.messages, c.message);
        EXPECT_EQ(Pages(r.tiff).size(), 2u);
    }
    // No image content at all.
    Bytes empty;
    Record(empty, true, 0xA8, 0xA8, {'D'});
    EXPECT_FALSE(Convert(empty).ok);
    EXPECT_FALSE(Convert(Segment({})).ok);
    EXPECT_FALSE(Convert(Bytes(40, 0x00)).ok);
    // A length field beyond the data of a bare segment.
    const SResult r = Convert(Bytes{0x70, 0x00, 0x91, 0x01, 0xFF, 0xFE, 0x92, 0xFF, 0xFF, 1, 2, 3});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.messages, " * Invalid sdf field length -1\n");
    EXPECT_TRUE(Pages(r.tiff).empty());
}

// Through the factories: the TIFF codec claims MO:DCA and IOCA files and reads their pages;
// other files starting with those bytes are not claimed.
TEST(MODCA, ReadThroughTheCodec) {
    SImage a;
    a.data = G4(Bitmap(6), false);
    SImage b = TwoImages()[1];
    for (const Bytes& file :
         {Document(Segment({a, b}), true), Document(Segment({a, b}), false), Segment({a, b})}) {
        BSE::CObjectPtr<BSE::CBufferedInputStream> input = Input(file);
        testing::internal::CaptureStderr();
        std::unique_ptr<PDF::CCodec> codec(PDF::CreateCodecForStream(nullptr, input.Get()));
        ASSERT_NE(codec, nullptr);
        EXPECT_STREQ(codec->GetFormatName(), "TIFF");
        ASSERT_TRUE(codec->Open(input.Get()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(codec->GetImageCount(), 2);
        const Bytes sources[] = {Bitmap(6), Bitmap(5)};
        for (int k = 1; k <= 2; ++k) {
            SCOPED_TRACE(k);
            ASSERT_TRUE(codec->ReadImage(k));
            EXPECT_EQ(codec->GetWidth(), kW);
            EXPECT_EQ(codec->GetBitsPerComponent(), 1);
            EXPECT_NEAR(codec->GetResolutionX(), k == 1 ? 300 : 299.97, 0.01);
            Bytes row(static_cast<std::size_t>(codec->GetRowBytes()));
            const std::size_t stride = (kW + 7) / 8;
            for (int y = 0; y < kH; ++y) {
                ASSERT_TRUE(codec->ReadRow(y, row.data()));
                // The framework's 0 is black: the rows are the picture's bits inverted.
                for (int x = 0; x < kW; ++x) {
                    const bool black = (sources[k - 1][static_cast<std::size_t>(y) * stride +
                                                       static_cast<std::size_t>(x / 8)] >>
                                        (7 - x % 8)) &
                                       1;
                    const bool zero = ((row[static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1) == 0;
                    ASSERT_EQ(black, zero) << x << "," << y;
                }
            }
        }
    }
    // Not MO:DCA: no image content in a file of zeros or a text starting with 'p'.
    for (const Bytes& other : {Bytes(64, 0x00), Bytes{'p', 'l', 'a', 'i', 'n', ' ', 't', 'e', 'x', 't'}}) {
        BSE::CObjectPtr<BSE::CBufferedInputStream> input = Input(other);
        testing::internal::CaptureStderr();
        std::unique_ptr<PDF::CCodec> codec(PDF::CreateCodecForStream(nullptr, input.Get()));
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(codec == nullptr || std::string(codec->GetFormatName()) != "TIFF");
    }
}

// The image tool imports a MO:DCA file as a PDF image: poppler lists its T.6 data as ccitt
// and renders the source bitmap.
TEST(MODCA, ImportedIntoPdfAsFaxData) {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    std::string tool(exe, static_cast<std::size_t>(n));
    tool = tool.substr(0, tool.rfind('/')) + "/imgtool";
    if (access(tool.c_str(), X_OK) != 0 || std::system("command -v pdfimages >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "imgtool or pdfimages missing";
    char dir[] = "/tmp/modca.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d = dir;
    SImage image;
    image.data = G4(Bitmap(7), false);
    const Bytes file = Document(Segment({image}), true);
    {
        std::FILE* f = std::fopen((d + "/in.afp").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    ASSERT_EQ(std::system((tool + " import " + d + "/in.afp " + d + "/out.pdf >/dev/null 2>&1").c_str()), 0);
    std::string list;
    if (std::FILE* p = popen(("pdfimages -list " + d + "/out.pdf 2>&1").c_str(), "r")) {
        char buf[4096];
        std::size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, p)) > 0)
            list.append(buf, got);
        pclose(p);
    }
    EXPECT_NE(list.find("ccitt"), std::string::npos) << list;
    // pdfimages -all writes the fax data as they are stored: the same bytes.
    ASSERT_EQ(std::system(("pdfimages -all " + d + "/out.pdf " + d + "/x >/dev/null 2>&1").c_str()), 0);
    Bytes stored;
    if (std::FILE* f = std::fopen((d + "/x-000.ccitt").c_str(), "rb")) {
        unsigned char buf[4096];
        std::size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
            stored.insert(stored.end(), buf, buf + got);
        std::fclose(f);
    }
    EXPECT_EQ(stored, image.data);
    std::system(("rm -rf " + d).c_str());
}

} // namespace
