// Old-style JPEG (Compression 6), which libtiff cannot write: files built here by cutting a
// cjpeg JPEG into a header block or table offsets, a restart interval and strips must give
// an extracted stream that djpeg decodes to the source JPEG's pixels; and the extraction's
// selector, sampling and restart-marker cases.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "images/tiff/jpegcopier.h"
#include "images/tiff/jpegscan.h"
#include "images/tiff/document.h"
#include "images/tiff/image.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"
#include "tiffbuilder.h"

namespace {

using tifftest::Bytes;
using tifftest::CTiffBuilder;
using tifftest::SField;
using StreamPtr = BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>;

// Gives an empty vector if the file can't be opened, which Parse then refuses because it finds no
// EOI.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& data) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                static_cast<std::streamsize>(data.size()));
}

// Only stderr is discarded. The JPEG tools get their output file as an option, so nothing is
// expected on stdout.
int Shell(const std::string& command) {
    return std::system((command + " 2>/dev/null").c_str());
}

// The parts of a baseline JPEG as cjpeg writes it.
struct SJpeg {
    Bytes header;                   // SOI up to and including the SOS segment
    std::vector<Bytes> quant;       // 64-byte tables by identifier
    std::map<int, Bytes> huffman;   // class << 4 | id -> counts and symbols
    std::vector<Bytes> segments;    // entropy-coded segments between restart markers
    // Stays 0 if the JPEG has no DRI segment.
    int restart = 0;
};

// Cuts the JPEG in two passes: the marker segments up to the SOS go to the header and the tables,
// and what follows is split at the restart markers. It relies on the plain layout of cjpeg and
// does not check segment bounds. Returns true only if an EOI is reached.
bool Parse(const Bytes& d, SJpeg& j) {
    std::size_t i = 2;
    while (i + 4 <= d.size()) {
        const int m = d[i + 1];
        // The length counts its own two bytes but not the marker, so the segment ends at i + 2 +
        // L.
        const std::size_t L = static_cast<std::size_t>(d[i + 2] << 8 | d[i + 3]);
        const std::size_t body = i + 4, end = i + 2 + L;
        if (m == 0xDB) {
            // One segment may hold several tables, each of one selector byte and 64 values of 8
            // bits, hence the step of 65.
            for (std::size_t k = body; k < end; k += 65) {
                j.quant.resize(std::max<std::size_t>(j.quant.size(), (d[k] & 15) + 1u));
                j.quant[d[k] & 15] = Bytes(d.begin() + static_cast<std::ptrdiff_t>(k + 1), d.begin() + static_cast<std::ptrdiff_t>(k + 65));
            }
        } else if (m == 0xC4) {
            // A table is one byte for class and identifier, 16 counts, and as many symbols as the
            // counts add up to. With 12 symbols the step is 17 + 12 = 29. The copy leaves out the
            // first byte, because the TIFF tags point straight at the counts.
            for (std::size_t k = body; k < end;) {
                std::size_t sum = 0;
                for (int c = 0; c < 16; ++c)
                    sum += d[k + 1 + c];
                j.huffman[d[k]] = Bytes(d.begin() + static_cast<std::ptrdiff_t>(k + 1), d.begin() + static_cast<std::ptrdiff_t>(k + 17 + sum));
                k += 17 + sum;
            }
        } else if (m == 0xDD) {
            j.restart = d[body] << 8 | d[body + 1];
        }
        // APP0 is left out of the header block. All other segments are kept, including a DRI, so
        // the block carries its own restart interval.
        if (m != 0xE0)
            j.header.insert(j.header.end(), d.begin() + static_cast<std::ptrdiff_t>(i), d.begin() + static_cast<std::ptrdiff_t>(end));
        i = end;
        if (m == 0xDA)
            break;
    }
    // The loop started behind the SOI, so it has to be put back in front.
    j.header.insert(j.header.begin(), {0xFF, 0xD8});
    Bytes current;
    for (; i + 1 < d.size(); ++i) {
        // RST0 to RST7 (D0 to D7) and EOI (D9) close a segment and are not stored. A stuffed FF 00
        // does not match and stays in the data unchanged.
        if (d[i] == 0xFF && d[i + 1] >= 0xD0 && d[i + 1] <= 0xD9) {
            j.segments.push_back(current);
            current.clear();
            // The increment skips the second byte of the marker, so that it isn't taken for data
            // in the next round.
            if (d[++i] == 0xD9)
                return true;
            continue;
        }
        current.push_back(d[i]);
    }
    // The data ran out before an EOI, so the last segment is incomplete.
    return false;
}

class OldStyleJpeg : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"/usr/bin/cjpeg", "/usr/bin/djpeg"})
            if (access(tool, X_OK) != 0)
                GTEST_SKIP() << tool << " is not installed";
        char dir[] = "/tmp/ojpeg.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override {
        if (!m_dir.empty())
            Shell("rm -rf " + m_dir);
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // A 50 x 35 source (not a multiple of the MCU) as a JPEG with one restart interval per MCU row.
    Bytes MakeJpeg(const char* sampling) {
        const int W = 50, H = 35;
        std::string ppm = "P6 50 35 255\n";
        Bytes pixels(ppm.begin(), ppm.end());
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                pixels.push_back(static_cast<unsigned char>(x * 5));
                pixels.push_back(static_cast<unsigned char>(y * 7));
                pixels.push_back(static_cast<unsigned char>((x * y) & 255));
            }
        WriteFile(Path("src.ppm"), pixels);
        // EXPECT is used because ASSERT can't be used in a function that returns a value. With a
        // restart at every MCU row, each entropy-coded segment can serve as a strip of its own.
        EXPECT_EQ(Shell(std::string("cjpeg -sample ") + sampling + " -restart 1 -outfile " + Path("src.jpg") + " " + Path("src.ppm")), 0);
        return ReadFile(Path("src.jpg"));
    }

    // The old-style JPEG TIFF of the parts: a header block, or tables at offsets.
    Bytes MakeTiff(const SJpeg& j, int h, int v, bool headerBlock, bool restartTag) {
        CTiffBuilder b;
        std::vector<SField> f;
        // The rows of one MCU row, used as rows per strip: with v = 2 it is 16, and 35 rows make
        // strips of 16, 16 and 3.
        const int mcuRows = 8 * v;
        std::vector<std::uint32_t> offsets, counts;
        for (const Bytes& s : j.segments) {
            offsets.push_back(b.AddData(s));
            counts.push_back(static_cast<std::uint32_t>(s.size()));
        }
        f.push_back(b.Long(256, 50));
        f.push_back(b.Long(257, 35));
        f.push_back(b.Shorts(258, {8, 8, 8}));
        f.push_back(b.Short(259, 6));
        f.push_back(b.Short(262, 6));
        f.push_back(b.Longs(273, offsets));
        f.push_back(b.Short(277, 3));
        f.push_back(b.Long(278, static_cast<std::uint32_t>(mcuRows)));
        f.push_back(b.Longs(279, counts));
        f.push_back(b.Short(512, 1));
        if (headerBlock) {
            f.push_back(b.Long(513, b.AddData(j.header)));
            f.push_back(b.Long(514, static_cast<std::uint32_t>(j.header.size())));
        } else {
            const std::uint32_t q0 = b.AddData(j.quant[0]), q1 = b.AddData(j.quant[1]);
            const std::uint32_t dc0 = b.AddData(j.huffman.at(0x00)), dc1 = b.AddData(j.huffman.at(0x01));
            const std::uint32_t ac0 = b.AddData(j.huffman.at(0x10)), ac1 = b.AddData(j.huffman.at(0x11));
            // One offset per component. Cb and Cr share their tables, so the second offset appears
            // twice.
            f.push_back(b.Longs(519, {q0, q1, q1}));
            f.push_back(b.Longs(520, {dc0, dc1, dc1}));
            f.push_back(b.Longs(521, {ac0, ac1, ac1}));
            // Without this tag the table variant gives no restart interval, and the extractor has
            // to derive it from the strip size.
            if (restartTag)
                f.push_back(b.Short(515, static_cast<std::uint32_t>(j.restart)));
        }
        f.push_back(b.Shorts(530, {static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(v)}));
        b.AddIFD(f);
        return b.GetBytes();
    }

    std::string m_dir;
};

// Opens the TIFF from memory and returns the extracted JPEG of page 1. The result is empty if
// there is no page, which is also what the tests expect for refused input. The stream is read
// here, while document and extractor still exist.
Bytes Extract(const Bytes& tiff) {
    BSE::CObjectPtr<BSE::CMemoryStream> mem(new BSE::CMemoryStream(tiff.data(), tiff.size()));
    BSE::CObjectPtr<TIFF::CDocument> doc(new TIFF::CDocument(mem, nullptr, false));
    TIFF::CPage* page = doc->GetPage(1);
    if (page == nullptr)
        return {};
    TIFF::CJPEGExtractor extractor(page);
    BSE::IBasicStream<unsigned char>* s = extractor.GetStream();
    EXPECT_EQ(extractor.GetStream(), s);  // built once
    return tifftest::ReadAll(s);
}

TEST_F(OldStyleJpeg, ExtractedStreamDecodesToTheSourcePixels) {
    struct {
        const char* sampling;
        int h, v;
        bool headerBlock, restartTag;
    } const cases[] = {
        {"2x2", 2, 2, false, true}, {"2x2", 2, 2, false, false}, {"2x2", 2, 2, true, false},
        {"2x1", 2, 1, false, true}, {"2x1", 2, 1, true, false},  {"1x1", 1, 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sampling) + (c.headerBlock ? " header block" : " tables") +
                     (c.restartTag ? " restart tag" : ""));
        SJpeg j;
        ASSERT_TRUE(Parse(MakeJpeg(c.sampling), j));
        // One segment per MCU row, rounded up: (35 + 15) / 16 = 3 for v = 2 and (35 + 7) / 8 = 5
        // for v = 1.
        ASSERT_EQ(j.segments.size(), static_cast<std::size_t>((35 + 8 * c.v - 1) / (8 * c.v)));
        const Bytes tiff = MakeTiff(j, c.h, c.v, c.headerBlock, c.restartTag);
        const Bytes extracted = Extract(tiff);
        ASSERT_FALSE(extracted.empty());
        WriteFile(Path("x.jpg"), extracted);
        ASSERT_EQ(Shell("djpeg -pnm -outfile " + Path("x.ppm") + " " + Path("x.jpg")), 0);
        // The source JPEG is decoded by the same program, so its loss appears on both sides and
        // the pixels can be compared for equality.
        ASSERT_EQ(Shell("djpeg -pnm -outfile " + Path("src-d.ppm") + " " + Path("src.jpg")), 0);
        const Bytes expected = ReadFile(Path("src-d.ppm"));
        EXPECT_EQ(ReadFile(Path("x.ppm")), expected);

        // The page decodes the same rows, and hands out a clean copy for pass-through.
        WriteFile(Path("x.tif"), tiff);
        BSE::CObjectPtr<BSE::CMemoryStream> mem(new BSE::CMemoryStream(tiff.data(), tiff.size()));
        BSE::CObjectPtr<TIFF::CDocument> doc(new TIFF::CDocument(mem, nullptr, false));
        TIFF::CPage* page = doc->GetPage(1);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->IsValid());
        EXPECT_EQ(page->GetPhotometric(), TIFF::ePhotometricYCbCr);
        StreamPtr rows;
        rows.Attach(page->GetSamplesStream());
        const Bytes decoded = tifftest::ReadAll(rows);
        // Keeps the iterator arithmetic in the next step from starting before the beginning of the
        // data.
        ASSERT_GE(expected.size(), decoded.size());
        // The file from djpeg starts with a PNM header, so the rows are compared with its last
        // bytes, 50 * 35 * 3 = 5250 of them.
        EXPECT_EQ(decoded, Bytes(expected.end() - static_cast<std::ptrdiff_t>(decoded.size()), expected.end()));
        EXPECT_EQ(decoded.size(), 50u * 35u * 3u);
        StreamPtr encoded;
        encoded.Attach(page->GetEncodedStream());
        ASSERT_TRUE(encoded);
        WriteFile(Path("e.jpg"), tifftest::ReadAll(encoded));
        ASSERT_EQ(Shell("djpeg -pnm -outfile " + Path("e.ppm") + " " + Path("e.jpg")), 0);
        EXPECT_EQ(ReadFile(Path("e.ppm")), expected);
    }
}

// --- The extraction's cases on hand-made tables ---

// Minimal tables: a quantization table of ones, a DC and an AC table of one code each.
struct STables {
    // 64 ones without a selector byte, the form in which tag 519 refers to a table.
    Bytes quant = Bytes(64, 1);
    // 16 counts and one symbol: a single code of length 1 for the symbol 0, 17 bytes in all.
    Bytes huffman = [] {
        Bytes b(16, 0);
        b[0] = 1;
        b.push_back(0);
        return b;
    }();
};

// Lists marker and payload of each segment after the SOI. It ends after the SOS, whose payload is
// still included, because entropy-coded data without lengths follows.
std::vector<std::pair<int, Bytes>> Segments(const Bytes& jpeg) {
    std::vector<std::pair<int, Bytes>> out;
    std::size_t i = 2;
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
        const int m = jpeg[i + 1];
        if (m == 0xD9)
            break;
        const std::size_t L = static_cast<std::size_t>(jpeg[i + 2] << 8 | jpeg[i + 3]);
        out.emplace_back(m, Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(i + 4), jpeg.begin() + static_cast<std::ptrdiff_t>(i + 2 + L)));
        i += 2 + L;
        if (m == 0xDA)
            break;
    }
    return out;
}

// Builds a TIFF 16 pixels wide with strips or tiles of 16 rows. Each entry of qSlots picks the
// table of ones (0) or the table of twos (any other value). An empty sampling leaves out tag 530.
Bytes Build(const std::vector<std::uint32_t>& qSlots, int photometric, std::vector<std::uint32_t> sampling,
            int strips, int components = 3, bool tiles = false) {
    CTiffBuilder b;
    STables t;
    const std::uint32_t qa = b.AddData(t.quant), qb = b.AddData(Bytes(64, 2));
    const std::uint32_t h = b.AddData(t.huffman);
    std::vector<std::uint32_t> q, dc, ac, offsets, counts;
    for (std::uint32_t slot : qSlots)
        q.push_back(slot == 0 ? qa : qb);
    for (int i = 0; i < components; ++i) {
        dc.push_back(h);
        ac.push_back(h);
    }
    for (int s = 0; s < strips; ++s) {
        // The first byte tells the strips apart (10, 11, 12), so their order can be read from the
        // extracted stream.
        offsets.push_back(b.AddData(Bytes{static_cast<unsigned char>(0x10 + s), 0x20}));
        counts.push_back(2);
    }
    std::vector<SField> f = {b.Long(256, 16), b.Long(257, 16 * static_cast<std::uint32_t>(strips)),
                             b.Short(258, 8), b.Short(259, 6), b.Short(262, static_cast<std::uint32_t>(photometric)),
                             b.Short(277, static_cast<std::uint32_t>(components)), b.Long(278, 16),
                             b.Longs(519, q), b.Longs(520, dc), b.Longs(521, ac)};
    if (tiles) {
        f.push_back(b.Long(322, 16));
        f.push_back(b.Long(323, 16));
        f.push_back(b.Longs(324, offsets));
        f.push_back(b.Longs(325, counts));
    } else {
        f.push_back(b.Longs(273, offsets));
        f.push_back(b.Longs(279, counts));
    }
    if (!sampling.empty())
        f.push_back(b.Shorts(530, sampling));
    b.AddIFD(f);
    return b.GetBytes();
}

// The first case shares one table between the last two components. In the second the first two
// share theirs, and the third selects 2, so three tables are written. In the third only two
// offsets are given, and the last component uses the second table as well.
TEST(JpegExtractor, QuantizationTableSelectors) {
    struct {
        std::vector<std::uint32_t> slots;
        Bytes selectors;
        int tables;
    } const cases[] = {{{0, 1, 1}, {0, 1, 1}, 2}, {{0, 0, 1}, {0, 0, 2}, 3}, {{0, 1}, {0, 1, 1}, 2}};
    for (const auto& c : cases) {
        const Bytes jpeg = Extract(Build(c.slots, 2, {}, 1));
        ASSERT_FALSE(jpeg.empty());
        const auto segments = Segments(jpeg);
        ASSERT_GE(segments.size(), 2u);
        ASSERT_EQ(segments[0].first, 0xC0);
        // The SOF payload has 6 bytes for precision, height, width and component count, then 3 for
        // each component: 6 + 9 = 15. Byte 5 is the count.
        const Bytes& sof = segments[0].second;
        ASSERT_EQ(sof.size(), 15u);
        EXPECT_EQ(sof[5], 3);
        for (int j = 0; j < 3; ++j) {
            // The three bytes of a component are identifier, sampling factors and quantization
            // selector.
            EXPECT_EQ(sof[6 + 3 * j], j);
            EXPECT_EQ(sof[6 + 3 * j + 1], 0x11);
            EXPECT_EQ(sof[6 + 3 * j + 2], c.selectors[static_cast<std::size_t>(j)]);
        }
        ASSERT_EQ(segments[1].first, 0xDB);
        // Each table takes its selector byte and 64 values, so two tables give 130 bytes and three
        // give 195.
        EXPECT_EQ(segments[1].second.size(), static_cast<std::size_t>(65 * c.tables));
        if (c.tables == 3)  // the second table is a copy of the first
            EXPECT_EQ(Bytes(segments[1].second.begin() + 66, segments[1].second.begin() + 130),
                      Bytes(segments[1].second.begin() + 1, segments[1].second.begin() + 65));
    }
}

TEST(JpegExtractor, SamplingRestartMarkersAndRefusals) {
    {
        const Bytes jpeg = Extract(Build({0, 1, 1}, 6, {2, 1}, 3));
        ASSERT_FALSE(jpeg.empty());
        const auto segments = Segments(jpeg);
        // Byte 7 holds the sampling of the first component, 2 across and 1 down; byte 10 that of
        // the second, which stays at 1 x 1.
        EXPECT_EQ(segments[0].second[7], 0x21);
        EXPECT_EQ(segments[0].second[10], 0x11);
        // Restart interval computed from one strip: 16 / 16 x 16 / 8 MCUs of 16 x 8.
        bool dri = false;
        for (const auto& s : segments)
            if (s.first == 0xDD) {
                dri = true;
                EXPECT_EQ(s.second, (Bytes{0x00, 0x02}));
            }
        // The loop alone would pass without a DRI segment, so its presence is checked separately.
        EXPECT_TRUE(dri);
        // The strips: 10 20 FF D0 11 20 FF D1 12 20 FF D9.
        const Bytes tail(jpeg.end() - 12, jpeg.end());
        EXPECT_EQ(tail, (Bytes{0x10, 0x20, 0xFF, 0xD0, 0x11, 0x20, 0xFF, 0xD1, 0x12, 0x20, 0xFF, 0xD9}));
    }
    EXPECT_TRUE(Extract(Build({0, 1, 1}, 6, {3, 1}, 1)).empty());        // subsampling 3
    EXPECT_TRUE(Extract(Build({0, 1, 1}, 6, {2, 0}, 1)).empty());        // subsampling 0
    EXPECT_TRUE(Extract(Build({0, 1, 1, 1, 1}, 5, {}, 1, 5)).empty());   // 5 components
    EXPECT_TRUE(Extract(Build({0, 1, 1}, 2, {}, 2, 3, true)).empty());   // two tiles
    EXPECT_FALSE(Extract(Build({0, 1, 1}, 2, {}, 1, 3, true)).empty());  // one tile
}

TEST(JpegExtractor, CompleteStripIsPassedUnchanged) {
    // Each segment has a length of 3, thus one payload byte, which is too little for real tables.
    // The strip must come back byte for byte, not rebuilt from its parts.
    const Bytes complete = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x03, 0x00, 0xFF, 0xC4, 0x00, 0x03, 0x00,
                            0xFF, 0xC0, 0x00, 0x03, 0x00, 0xFF, 0xDA, 0x00, 0x03, 0x00, 0x55, 0xFF, 0xD9};
    CTiffBuilder b;
    b.AddIFD(b.Image(8, 8, 8, 3, 2, complete, 6));
    EXPECT_EQ(Extract(b.GetBytes()), complete);
}

TEST(JpegExtractor, StripsClaimingMoreThanTheFileAreRefused) {
    CTiffBuilder b;
    STables t;
    const std::uint32_t q = b.AddData(t.quant), h = b.AddData(t.huffman);
    // All 50 strips point at the same 100 bytes and claim 0xFFFFFF bytes each, 838860750 in total.
    // The result must be empty, although the tables themselves have the form accepted in the other
    // tests.
    const std::uint32_t data = b.AddData(Bytes(100, 0x11));
    b.AddIFD({b.Long(256, 16), b.Long(257, 16 * 50), b.Short(258, 8), b.Short(259, 6), b.Short(262, 2),
              b.Longs(273, std::vector<std::uint32_t>(50, data)), b.Short(277, 3), b.Long(278, 16),
              b.Longs(279, std::vector<std::uint32_t>(50, 0xFFFFFF)), b.Longs(519, {q, q, q}),
              b.Longs(520, {h, h, h}), b.Longs(521, {h, h, h})});
    EXPECT_TRUE(Extract(b.GetBytes()).empty());
}

} // namespace
