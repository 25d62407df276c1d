// Writing TIFF pages: files written by the library must be read by libtiff (tiffinfo,
// tiffdump) with the tags written, and "tiffcp -c none" must give back the samples written
// (JPEG within a tolerance).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../../common/testregex.h"
#include "errorcounter.h"
#include "images/tiff/document.h"
#include "images/tiff/image.h"
#include "streams/memorystream.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Stream = BSE::IBasicStream<unsigned char>;

std::string Capture(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& data) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                static_cast<std::streamsize>(data.size()));
}

std::string TempPath(const std::string& name) {
    return "/tmp/tiffwrite_" + std::to_string(getpid()) + "_" + name;
}

struct SPageSpec {
    int width = 0, height = 0, samples = 0, bits = 0, photometric = 0, compression = 1;
    int extra = 0;
    int rowsPerStrip = 0;
    int quality = 80;
    std::vector<std::int32_t> colorMap;
    Bytes data;
};

// Deterministic samples: every byte of a row differs from its neighbours.
Bytes Pattern(std::size_t n, unsigned seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>((i * 7 + (i / 13) * 5 + seed * 31) & 0xFF);
    return b;
}

std::size_t RowBytes(const SPageSpec& s) {
    return (static_cast<std::size_t>(s.width) * s.samples * s.bits + 7) / 8;
}

// Writes the pages into one file through the library; false when a page fails.
bool WritePages(std::vector<SPageSpec>& pages, Bytes& file, tifftest::CErrorCounter* errors = nullptr) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(std::size_t(0), std::size_t(0)));
    bool ok = true;
    {
        BSE::CObjectPtr<TIFF::CDocument> document(new TIFF::CDocument(memory, errors, true));
        for (std::size_t n = 0; n < pages.size(); ++n) {
            SPageSpec& s = pages[n];
            BSE::CObjectPtr<TIFF::CPage> page(document->CreatePage());
            page->SetSize(s.width, s.height);
            page->SetSamples(s.samples, s.bits);
            page->SetPhotometric(s.photometric);
            page->SetCompression(s.compression);
            page->SetResolution(200, 200);
            page->SetRowsPerStrip(s.rowsPerStrip);
            page->m_nJPEGQuality = s.quality;
            const std::int32_t unassociated = 2;
            page->SetExtraSamples(&unassociated, s.extra);
            if (!s.colorMap.empty())
                page->SetColorMap(s.colorMap);
            page->SetPageNumber(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(pages.size()));
            BSE::CObjectPtr<Stream> data(new BSE::CMemoryStream(s.data.data(), s.data.size()));
            page->SetDataStream(data, true);
            ok = page->Write() && ok;
        }
        ok = document->GetOutputStream()->Flush() && ok;
    }
    memory->Reset();
    file.clear();
    memory->ReadToBuffer(file);
    return ok;
}

// The uncompressed samples of page k as libtiff decodes them: tiffcp -c none into one strip,
// then the strip read at the offset tiffdump reports.
Bytes LibtiffSamples(const std::string& path, int k) {
    const std::string plain = path + ".none.tif";
    const std::string cmd = "tiffcp -c none -r 100000 '" + path + "," + std::to_string(k) + "' '" + plain + "' 2>&1";
    Capture(cmd);
    const std::string dump = Capture("tiffdump '" + plain + "' 2>&1");
    testregex::Groups m;
    Bytes result;
    if (testregex::Search(dump, R"(StripOffsets \(273\) LONG \(4\) 1<(\d+)>)", &m)) {
        const unsigned long offset = std::stoul(m[1]);
        testregex::Groups c;
        if (testregex::Search(dump, R"(StripByteCounts \(279\) LONG \(4\) 1<(\d+)>)", &c)) {
            const Bytes all = ReadFile(plain);
            const unsigned long count = std::stoul(c[1]);
            if (offset + count <= all.size())
                result.assign(all.begin() + static_cast<long>(offset), all.begin() + static_cast<long>(offset + count));
        }
    }
    std::remove(plain.c_str());
    return result;
}

SPageSpec MakePage(int w, int h, int samples, int bits, int photometric, int compression, int extra = 0,
                   unsigned seed = 1) {
    SPageSpec s;
    s.width = w;
    s.height = h;
    s.samples = samples;
    s.bits = bits;
    s.photometric = photometric;
    s.compression = compression;
    s.extra = extra;
    s.data = Pattern(RowBytes(s) * static_cast<std::size_t>(h), seed);
    if (bits == 1) // bilevel: runs that the fax coders can take
        for (std::size_t i = 0; i < s.data.size(); ++i)
            s.data[i] = static_cast<unsigned char>(((i / 3) & 1) != 0 ? 0xF0 : 0x0F);
    if (photometric == TIFF::ePhotometricPalette) {
        const int n = 1 << bits;
        s.colorMap.resize(static_cast<std::size_t>(3 * n));
        for (int i = 0; i < 3 * n; ++i)
            s.colorMap[static_cast<std::size_t>(i)] = (i * 997) & 0xFFFF;
    }
    return s;
}

struct SColourType {
    const char* name;
    int samples, bits, photometric, extra;
};

const SColourType kColourTypes[] = {
    {"gray8", 1, 8, TIFF::ePhotometricBlackIsZero, 0},
    {"gray16", 1, 16, TIFF::ePhotometricBlackIsZero, 0},
    {"gray-alpha", 2, 8, TIFF::ePhotometricBlackIsZero, 1},
    {"rgb", 3, 8, TIFF::ePhotometricRGB, 0},
    {"rgb-alpha", 4, 8, TIFF::ePhotometricRGB, 1},
    {"palette8", 1, 8, TIFF::ePhotometricPalette, 0},
    {"palette4", 1, 4, TIFF::ePhotometricPalette, 0},
    {"cmyk", 4, 8, TIFF::ePhotometricSeparated, 0},
    {"cmyk-alpha", 5, 8, TIFF::ePhotometricSeparated, 1},
    {"lab", 3, 8, TIFF::ePhotometricCIELab, 0},
    {"bilevel", 1, 1, TIFF::ePhotometricWhiteIsZero, 0},
};

// Every colour type with every lossless compression, three pages a file (the strip rows
// split on the last page): libtiff's decoding equals the samples written.
TEST(TiffWrite, ColourTypesAndCompressionsAgreeWithLibtiff) {
    const int compressions[] = {1, 5, 8, 32773, 32946};
    for (const SColourType& t : kColourTypes) {
        for (int c : compressions) {
            SCOPED_TRACE(std::string(t.name) + " compression " + std::to_string(c));
            std::vector<SPageSpec> pages;
            for (int p = 0; p < 3; ++p) {
                pages.push_back(MakePage(37 + p, 23, t.samples, t.bits, t.photometric, c, t.extra, static_cast<unsigned>(p)));
                if (p == 2)
                    pages.back().rowsPerStrip = 5;
            }
            Bytes file;
            ASSERT_TRUE(WritePages(pages, file));
            const std::string path = TempPath(std::string(t.name) + std::to_string(c) + ".tif");
            WriteFile(path, file);
            const std::string info = Capture("tiffinfo '" + path + "' 2>&1");
            EXPECT_EQ(info.find("rror"), std::string::npos) << info;
            for (int p = 0; p < 3; ++p) {
                const Bytes got = LibtiffSamples(path, p);
                // 16-bit samples are taken as stored: little-endian in an "II" file.
                EXPECT_EQ(got, pages[static_cast<std::size_t>(p)].data) << "page " << p;
            }
            std::remove(path.c_str());
        }
    }
}

// The fax compressions for bilevel pages, and Predictor 2 with LZW.
TEST(TiffWrite, FaxCompressionsAndPredictorAgreeWithLibtiff) {
    struct SCase {
        int compression, t4Options, bits, samples, photometric, predictor;
    } cases[] = {
        {2, 0, 1, 1, 0, 0}, {3, 0, 1, 1, 0, 0}, {3, 1, 1, 1, 0, 0}, {3, 5, 1, 1, 0, 0}, {4, 0, 1, 1, 0, 0},
        {5, 0, 8, 3, 2, 2}, {5, 0, 8, 1, 1, 2},
    };
    for (const SCase& k : cases) {
        SCOPED_TRACE("compression " + std::to_string(k.compression) + " t4 " + std::to_string(k.t4Options));
        SPageSpec s = MakePage(61, 17, k.samples, k.bits, k.photometric, k.compression);
        if (k.bits == 1) // the fax coders keep pixels, not the pad bits of a row
            for (std::size_t i = RowBytes(s) - 1; i < s.data.size(); i += RowBytes(s))
                s.data[i] &= 0xF8;
        BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(std::size_t(0), std::size_t(0)));
        {
            BSE::CObjectPtr<TIFF::CDocument> document(new TIFF::CDocument(memory, nullptr, true));
            BSE::CObjectPtr<TIFF::CPage> page(document->CreatePage());
            page->SetSize(s.width, s.height);
            page->SetSamples(s.samples, s.bits);
            page->SetPhotometric(s.photometric);
            page->SetCompression(s.compression);
            page->SetT4Options(k.t4Options);
            page->SetPredictor(k.predictor);
            page->SetResolution(204, 196);
            BSE::CObjectPtr<Stream> data(new BSE::CMemoryStream(s.data.data(), s.data.size()));
            page->SetDataStream(data, true);
            ASSERT_TRUE(page->Write());
            ASSERT_TRUE(document->GetOutputStream()->Flush());
        }
        memory->Reset();
        Bytes file;
        memory->ReadToBuffer(file);
        const std::string path = TempPath("fax.tif");
        WriteFile(path, file);
        EXPECT_EQ(LibtiffSamples(path, 0), s.data);
        std::remove(path.c_str());
    }
}

// The header, the chain, the page numbers, the resolution unit and even strip offsets.
TEST(TiffWrite, DirectoryTagsAndChain) {
    std::vector<SPageSpec> pages;
    // 3 x 3 samples: 9 bytes, so that what follows each strip starts at an odd position.
    for (int p = 0; p < 3; ++p)
        pages.push_back(MakePage(3, 3, 1, 8, TIFF::ePhotometricBlackIsZero, 1, 0, static_cast<unsigned>(p)));
    Bytes file;
    ASSERT_TRUE(WritePages(pages, file));
    ASSERT_GE(file.size(), 8u);
    EXPECT_EQ(file[0], 'I');
    EXPECT_EQ(file[1], 'I');
    const std::string path = TempPath("tags.tif");
    WriteFile(path, file);
    const std::string dump = Capture("tiffdump '" + path + "' 2>&1");
    EXPECT_NE(dump.find("little-endian"), std::string::npos);
    for (int p = 0; p < 3; ++p)
        EXPECT_NE(dump.find("PageNumber (297) SHORT (3) 2<" + std::to_string(p) + " 3>"), std::string::npos) << dump;
    int offsets = 0;
    for (const auto& g : testregex::All(dump, R"(StripOffsets \(273\) LONG \(4\) 1<(\d+)>)")) {
        EXPECT_EQ(std::stoul(g[1]) % 2, 0u) << g[0];
        ++offsets;
    }
    EXPECT_EQ(offsets, 3);
    EXPECT_EQ(testregex::All(dump, R"(Directory \d+:)").size(), 3u);
    EXPECT_EQ(testregex::All(dump, R"(ResolutionUnit \(296\) SHORT \(3\) 1<2>)").size(), 3u);
    EXPECT_NE(dump.find("next 0 (0)"), std::string::npos);
    std::remove(path.c_str());
}

// Rows per strip below the height: every strip is stored (not only the first) and libtiff
// reads all rows.
TEST(TiffWrite, EveryStripStored) {
    std::vector<SPageSpec> pages{MakePage(10, 11, 3, 8, TIFF::ePhotometricRGB, 5)};
    pages[0].rowsPerStrip = 4;
    Bytes file;
    ASSERT_TRUE(WritePages(pages, file));
    const std::string path = TempPath("strips.tif");
    WriteFile(path, file);
    const std::string dump = Capture("tiffdump '" + path + "' 2>&1");
    testregex::Groups m;
    ASSERT_TRUE(testregex::Search(dump, R"(StripOffsets \(273\) LONG \(4\) 3<(\d+) (\d+) (\d+)>)", &m))
        << dump;
    for (int i = 1; i <= 3; ++i)
        EXPECT_NE(std::stoul(m[i]), 0u);
    EXPECT_NE(dump.find("RowsPerStrip (278) LONG (4) 1<4>"), std::string::npos);
    EXPECT_EQ(LibtiffSamples(path, 0), pages[0].data);
    std::remove(path.c_str());
}

// A second Write of a page writes nothing and succeeds; an invalid page fails.
TEST(TiffWrite, SecondWriteAndInvalidPage) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(std::size_t(0), std::size_t(0)));
    BSE::CObjectPtr<TIFF::CDocument> document(new TIFF::CDocument(memory, nullptr, true));
    SPageSpec s = MakePage(4, 4, 1, 8, 1, 1);
    BSE::CObjectPtr<TIFF::CPage> page(document->CreatePage());
    page->SetSize(4, 4);
    page->SetSamples(1, 8);
    page->SetPhotometric(1);
    page->SetCompression(1);
    BSE::CObjectPtr<Stream> data(new BSE::CMemoryStream(s.data.data(), s.data.size()));
    page->SetDataStream(data, true);
    ASSERT_TRUE(page->Write());
    const std::int64_t size = document->GetOutputStream()->Tell();
    EXPECT_TRUE(page->Write());
    EXPECT_EQ(document->GetOutputStream()->Tell(), size);

    BSE::CObjectPtr<TIFF::CPage> bad(document->CreatePage());
    bad->SetSize(4, 4);
    bad->SetSamples(3, 8); // RGB needs 3 samples: gray with 3 does not hold
    bad->SetPhotometric(1);
    bad->SetCompression(1);
    bad->SetDataStream(data, true);
    EXPECT_FALSE(bad->Write());
    // Data that end before the last row make the page fail.
    BSE::CObjectPtr<TIFF::CPage> shortPage(document->CreatePage());
    shortPage->SetSize(4, 8);
    shortPage->SetSamples(1, 8);
    shortPage->SetPhotometric(1);
    shortPage->SetCompression(5);
    shortPage->SetDataStream(data, true);
    EXPECT_FALSE(shortPage->Write());
    // No encoder for JBIG2 here: refused rather than raw samples under that name.
    BSE::CObjectPtr<TIFF::CPage> jbig2(document->CreatePage());
    jbig2->SetSize(8, 2);
    jbig2->SetSamples(1, 1);
    jbig2->SetPhotometric(0);
    jbig2->SetCompression(TIFF::eCompressionJBIG2);
    jbig2->SetDataStream(data, true);
    EXPECT_FALSE(jbig2->Write());
}

// Deflate: quality below 60 takes the fast level, which gives other bytes than the default.
TEST(TiffWrite, DeflateLevelFollowsQuality) {
    SPageSpec fast = MakePage(64, 64, 3, 8, TIFF::ePhotometricRGB, 8);
    fast.quality = 50;
    SPageSpec normal = fast;
    normal.quality = 80;
    std::vector<SPageSpec> a{fast}, b{normal};
    Bytes fa, fb;
    ASSERT_TRUE(WritePages(a, fa));
    ASSERT_TRUE(WritePages(b, fb));
    EXPECT_NE(fa, fb);
    for (Bytes* f : {&fa, &fb}) {
        const std::string path = TempPath("deflate.tif");
        WriteFile(path, *f);
        EXPECT_EQ(LibtiffSamples(path, 0), fast.data);
        std::remove(path.c_str());
    }
}

// JPEG: RGB becomes YCbCr with the JPEG's subsampling; WhiteIsZero gray is inverted and
// written as BlackIsZero; libtiff's decoding stays within a tolerance of the samples.
TEST(TiffWrite, JpegPages) {
    auto smooth = [](SPageSpec& s) {
        for (int y = 0; y < s.height; ++y)
            for (std::size_t x = 0; x < RowBytes(s); ++x)
                s.data[static_cast<std::size_t>(y) * RowBytes(s) + x] = static_cast<unsigned char>(40 + x + 2 * y);
    };
    std::vector<SPageSpec> pages{MakePage(40, 24, 3, 8, TIFF::ePhotometricRGB, 7),
                                 MakePage(40, 24, 1, 8, TIFF::ePhotometricWhiteIsZero, 7)};
    for (SPageSpec& s : pages) {
        s.quality = 95;
        smooth(s);
    }
    Bytes file;
    ASSERT_TRUE(WritePages(pages, file));
    const std::string path = TempPath("jpeg.tif");
    WriteFile(path, file);
    const std::string dump = Capture("tiffdump '" + path + "' 2>&1");
    EXPECT_NE(dump.find("Photometric (262) SHORT (3) 1<6>"), std::string::npos) << dump;
    EXPECT_NE(dump.find("YCbCrSubsampling (530) SHORT (3) 2<2 2>"), std::string::npos) << dump;
    EXPECT_NE(dump.find("YCbCrPositioning (531) SHORT (3) 1<2>"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Photometric (262) SHORT (3) 1<1>"), std::string::npos) << dump;
    for (int p = 0; p < 2; ++p) {
        const Bytes got = LibtiffSamples(path, p);
        const Bytes& want = pages[static_cast<std::size_t>(p)].data;
        ASSERT_EQ(got.size(), want.size()) << "page " << p;
        int worst = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const int expected = p == 1 ? 255 - want[i] : want[i];
            worst = std::max(worst, std::abs(static_cast<int>(got[i]) - expected));
        }
        EXPECT_LE(worst, 8) << "page " << p;
    }
    std::remove(path.c_str());
}

} // namespace

namespace {

// Old-style JPEG pages of one, three and four components read back through the reader
// whole (every row, one sample a component) and near the samples written; libtiff's
// old-style decoder, which takes one or three components, agrees for gray and RGB.
TEST(TiffWrite, OldStyleJpegPagesReadBack) {
    const int kW = 31, kH = 23;
    std::vector<SPageSpec> pages{MakePage(kW, kH, 1, 8, TIFF::ePhotometricBlackIsZero, 6),
                                 MakePage(kW, kH, 3, 8, TIFF::ePhotometricRGB, 6),
                                 MakePage(kW, kH, 4, 8, TIFF::ePhotometricSeparated, 6)};
    for (SPageSpec& s : pages) {
        s.quality = 95;
        for (int y = 0; y < s.height; ++y)
            for (std::size_t x = 0; x < RowBytes(s); ++x)
                s.data[static_cast<std::size_t>(y) * RowBytes(s) + x] =
                    static_cast<unsigned char>(20 + (x / static_cast<std::size_t>(s.samples)) * 2 + 3 * y + 15 * (x % static_cast<std::size_t>(s.samples)));
    }
    Bytes file;
    ASSERT_TRUE(WritePages(pages, file));
    auto worst = [](const Bytes& got, const Bytes& want) {
        int w = 0;
        for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
            w = std::max(w, std::abs(static_cast<int>(got[i]) - static_cast<int>(want[i])));
        return w;
    };
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(file.data(), file.size()));
    BSE::CObjectPtr<TIFF::CDocument> document(new TIFF::CDocument(memory, nullptr, false));
    ASSERT_EQ(document->GetPageCount(), 3);
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        const SPageSpec& s = pages[static_cast<std::size_t>(p)];
        TIFF::CPage* page = document->GetPage(p + 1);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetCompression(), TIFF::eCompressionOJPEG);
        EXPECT_EQ(page->GetSamplesPerPixel(), s.samples);
        BSE::CObjectPtr<Stream> rows;
        rows.Attach(page->GetSamplesStream());
        ASSERT_TRUE(rows);
        Bytes got;
        rows->ReadToBuffer(got);
        ASSERT_EQ(got.size(), s.data.size());
        EXPECT_LE(worst(got, s.data), 8);
    }
    const std::string path = TempPath("ojpeg.tif");
    WriteFile(path, file);
    // ImageMagick over libtiff (tiffcp with large strips keeps one row of such pages).
    const std::string gray = Capture("convert '" + path + "[0]' -depth 8 gray:- 2>/dev/null");
    ASSERT_EQ(gray.size(), pages[0].data.size());
    EXPECT_LE(worst(Bytes(gray.begin(), gray.end()), pages[0].data), 8);
    // libtiff hands out RGB; ImageMagick only labels the image YCbCr.
    const std::string rgb = Capture("convert '" + path + "[1]' -set colorspace sRGB -depth 8 rgb:- 2>/dev/null");
    ASSERT_EQ(rgb.size(), pages[1].data.size());
    EXPECT_LE(worst(Bytes(rgb.begin(), rgb.end()), pages[1].data), 16);
    std::remove(path.c_str());
}

} // namespace
