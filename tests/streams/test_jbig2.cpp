// The JBIG2 filters: our encoder's segments decode exactly with the jbig2dec
// based decoder and with the jbig2dec tool; global segments are used; hostile
// data end with an error in bounded memory.
#include "streams/jbig2.h"

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bilevel_helpers.h"
#include "streams/ccittcodec.h"
#include "base/limits.h"
#include "streams/memorystream.h"

using namespace bilevel;

namespace {

constexpr std::uint32_t kLimitCode = 0x80300040u;

// Encodes rows (0 = black) with the given settings.
std::vector<unsigned char> Encode(const std::vector<unsigned char>& rows, const BSE::CJBIG2Parameters& p,
                                  std::size_t chunk = 4096) {
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
    {
        CRecordingContext context;
        BSE::CObjectPtr<BSE::CJBIG2EncodeFilter> f(new BSE::CJBIG2EncodeFilter(out, p, &context));
        EXPECT_TRUE(f->IsValid());
        for (std::size_t at = 0; at < rows.size(); at += chunk) {
            std::size_t n = std::min(chunk, rows.size() - at);
            EXPECT_EQ(f->Write(rows.data() + at, n), n);
        }
        EXPECT_TRUE(context.m_codes.empty());
    }
    return Contents(out);
}

struct SDecoded {
    std::vector<unsigned char> data;
    std::vector<std::uint32_t> errors;
    int width = 0;
    int height = 0;
};

SDecoded Decode(const std::vector<unsigned char>& coded, const BSE::CJBIG2Parameters& p,
                std::size_t chunk = 4096) {
    SDecoded r;
    CRecordingContext context;
    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(coded.data(), coded.size()));
    BSE::CObjectPtr<BSE::CJBIG2DecodeFilter> f(new BSE::CJBIG2DecodeFilter(in, p, &context));
    EXPECT_TRUE(f->IsValid());
    r.data = ReadAll(f.Get(), chunk);
    r.errors = context.m_codes;
    r.width = f->GetWidth();
    r.height = f->GetHeight();
    return r;
}

std::uint32_t Get32(const std::vector<unsigned char>& v, std::size_t at) {
    return (std::uint32_t(v[at]) << 24) | (std::uint32_t(v[at + 1]) << 16) | (std::uint32_t(v[at + 2]) << 8) |
           v[at + 3];
}

void Put32(std::vector<unsigned char>& v, std::uint32_t x) {
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(static_cast<unsigned char>(x >> s));
}

// MMR (Group 4, with end of block) coding of a bitmap whose 1 bits are black.
std::vector<unsigned char> Mmr(const CBitmap& b) {
    BSE::CCCITTFaxParameters p;
    p.m_iK = -1;
    p.m_iColumns = b.width;
    p.m_bBlackIs1 = true;
    BSE::CCCITTEncoder e(p);
    for (int y = 0; y < b.height; ++y)
        e.EncodeRow(b.bits.data() + y * b.stride);
    e.Finish();
    return e.GetOutput();
}

// A segment header with one-byte referred-to numbers and page association.
void PutSegment(std::vector<unsigned char>& out, std::uint32_t number, unsigned type,
                std::vector<unsigned char> referred, unsigned page, const std::vector<unsigned char>& data) {
    Put32(out, number);
    out.push_back(static_cast<unsigned char>(type));
    out.push_back(static_cast<unsigned char>(referred.size() << 5));
    out.insert(out.end(), referred.begin(), referred.end());
    out.push_back(static_cast<unsigned char>(page));
    Put32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// Page information of the given size (lossless, white, no striping).
std::vector<unsigned char> PageInformation(std::uint32_t width, std::uint32_t height) {
    std::vector<unsigned char> info;
    for (std::uint32_t v : {width, height, 0u, 0u})
        Put32(info, v);
    info.insert(info.end(), {0x01, 0, 0});
    return info;
}

// Region segment information: size at (0, 0), operator OR.
std::vector<unsigned char> RegionInformation(std::uint32_t width, std::uint32_t height) {
    std::vector<unsigned char> region;
    for (std::uint32_t v : {width, height, 0u, 0u})
        Put32(region, v);
    region.push_back(0);
    return region;
}

// ---------------------------------------------------------------------------

TEST(JBIG2Encode, OutputDecodesExactlyWithOurDecoderAndJbig2dec) {
    ASSERT_TRUE(HaveTool("jbig2dec")) << "jbig2dec is needed";
    CTempDir dir;
    const EPattern patterns[] = {eRandomRuns, eNoise, eShapes, eWhite, eBlack, eCheckerboard};
    for (int width : {1, 9, 1000}) {
        for (int height : {1, 37}) {
            for (EPattern pattern : patterns) {
                SCOPED_TRACE("width " + std::to_string(width) + " height " + std::to_string(height) +
                             " pattern " + std::to_string(pattern));
                CBitmap b = MakeBitmap(pattern, width, height, static_cast<unsigned>(width * 31 + height));
                const std::vector<unsigned char> rows = b.Inverted(); // 0 = black
                BSE::CJBIG2Parameters p;
                p.m_iWidth = width;
                p.m_iHeight = height;
                std::vector<unsigned char> coded = Encode(rows, p, 7);

                SDecoded d = Decode(coded, BSE::CJBIG2Parameters(), 333);
                EXPECT_EQ(d.data, rows);
                EXPECT_TRUE(d.errors.empty());
                EXPECT_EQ(d.width, width);
                EXPECT_EQ(d.height, height);

                WriteFile(dir.Path("page.jb2"), coded);
                ASSERT_TRUE(
                    RunTool("jbig2dec -q -e -t pbm -o " + dir.Path("page.pbm") + " " + dir.Path("page.jb2")));
                CBitmap tool;
                ASSERT_TRUE(ParsePbm(ReadFile(dir.Path("page.pbm")), tool));
                EXPECT_EQ(tool.width, width);
                EXPECT_EQ(tool.height, height);
                EXPECT_EQ(tool.bits, b.bits);
            }
        }
    }
}

TEST(JBIG2Encode, WritesPageInformationOneLosslessGenericRegionAndEndOfPage) {
    CBitmap b = MakeBitmap(eShapes, 50, 20);
    BSE::CJBIG2Parameters p;
    p.m_iWidth = 50;
    p.m_iHeight = 20;
    p.m_dXResolution = 300;
    p.m_dYResolution = 150;
    std::vector<unsigned char> c = Encode(b.Inverted(), p);
    ASSERT_GE(c.size(), 30u + 29u + 11u);
    // No file header: the first segment is the page information (type 48, page 1).
    EXPECT_EQ(Get32(c, 0), 0u);
    EXPECT_EQ(c[4], 48);
    EXPECT_EQ(c[5], 0);
    EXPECT_EQ(c[6], 1);
    EXPECT_EQ(Get32(c, 7), 19u);
    EXPECT_EQ(Get32(c, 11), 50u);
    EXPECT_EQ(Get32(c, 15), 20u);
    EXPECT_EQ(Get32(c, 19), 11811u); // 300 dpi in pixels per metre
    EXPECT_EQ(Get32(c, 23), 5906u);
    EXPECT_EQ(c[27] & 0x01, 1); // eventually lossless
    EXPECT_EQ(c[27] & 0x04, 0); // default pixel white
    // The immediate lossless generic region (type 39) over the whole page, MMR.
    const std::size_t r = 30;
    EXPECT_EQ(c[r + 4], 39);
    const std::uint32_t length = Get32(c, r + 7);
    EXPECT_EQ(Get32(c, r + 11), 50u);
    EXPECT_EQ(Get32(c, r + 15), 20u);
    EXPECT_EQ(Get32(c, r + 19), 0u);
    EXPECT_EQ(Get32(c, r + 23), 0u);
    EXPECT_EQ(c[r + 28] & 0x01, 1);
    // Then the end of page, and nothing after it.
    const std::size_t e = r + 11 + length;
    ASSERT_EQ(c.size(), e + 11);
    EXPECT_EQ(c[e + 4], 49);
    EXPECT_EQ(Get32(c, e + 7), 0u);
}

TEST(JBIG2Encode, MissingRowsUpToTheHeightAreWhite) {
    CBitmap b = MakeBitmap(eNoise, 20, 10);
    std::vector<unsigned char> rows = b.Inverted();
    BSE::CJBIG2Parameters p;
    p.m_iWidth = 20;
    p.m_iHeight = 10;
    // Four and a half rows given.
    std::vector<unsigned char> given(rows.begin(), rows.begin() + 4 * 3 + 2);
    SDecoded d = Decode(Encode(given, p), BSE::CJBIG2Parameters());
    ASSERT_EQ(d.height, 10);
    std::vector<unsigned char> want = rows;
    for (std::size_t i = 4 * 3 + 2; i < want.size(); ++i)
        want[i] = 0xFF;
    for (std::size_t i = 2; i < want.size(); i += 3)
        want[i] &= 0xF0; // padding bits are 0
    EXPECT_EQ(d.data, want);
    // Without a height the rows given make the page.
    p.m_iHeight = 0;
    d = Decode(Encode(std::vector<unsigned char>(rows.begin(), rows.begin() + 15), p),
               BSE::CJBIG2Parameters());
    EXPECT_EQ(d.height, 5);
    EXPECT_EQ(d.data, std::vector<unsigned char>(rows.begin(), rows.begin() + 15));
}

TEST(JBIG2Encode, InvalidWidthGivesAnInvalidFilter) {
    for (int width : {0, -3, (1 << 20) + 1}) {
        BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
        BSE::CJBIG2Parameters p;
        p.m_iWidth = width;
        BSE::CObjectPtr<BSE::CJBIG2EncodeFilter> f(new BSE::CJBIG2EncodeFilter(out, p, nullptr));
        EXPECT_FALSE(f->IsValid()) << width;
        unsigned char row[4] = {};
        EXPECT_EQ(f->Write(row, 4), 0u);
    }
}

// ---------------------------------------------------------------------------

// A halftone page whose patterns live in a pattern dictionary among the global
// segments: the page cannot be decoded without them.
struct SHalftone {
    std::vector<unsigned char> globals;
    std::vector<unsigned char> page;
    CBitmap expected;
};

SHalftone MakeHalftone() {
    const int cell = 8;
    const int gridWidth = 6;
    const int gridHeight = 4;
    // Pattern 0: a diagonal; pattern 1: a frame.
    CBitmap patterns(2 * cell, cell);
    for (int i = 0; i < cell; ++i) {
        patterns.Set(i, i, true);
        patterns.Set(cell + i, 0, true);
        patterns.Set(cell + i, cell - 1, true);
        patterns.Set(cell, i, true);
        patterns.Set(2 * cell - 1, i, true);
    }
    CBitmap gray(gridWidth, gridHeight);
    for (int y = 0; y < gridHeight; ++y)
        for (int x = 0; x < gridWidth; ++x)
            gray.Set(x, y, (x * 3 + y) % 4 == 1 || x == y);

    SHalftone h;
    h.expected = CBitmap(gridWidth * cell, gridHeight * cell);
    for (int gy = 0; gy < gridHeight; ++gy)
        for (int gx = 0; gx < gridWidth; ++gx)
            for (int y = 0; y < cell; ++y)
                for (int x = 0; x < cell; ++x)
                    if (patterns.Get((gray.Get(gx, gy) ? cell : 0) + x, y))
                        h.expected.Set(gx * cell + x, gy * cell + y, true);

    // Globals: segment 0, a pattern dictionary (MMR, 8 x 8, two patterns).
    std::vector<unsigned char> dict = {0x01, cell, cell};
    Put32(dict, 1);
    std::vector<unsigned char> coded = Mmr(patterns);
    dict.insert(dict.end(), coded.begin(), coded.end());
    PutSegment(h.globals, 0, 16, {}, 0, dict);

    // The page: information, an immediate lossless halftone region referring to
    // segment 0, end of page.
    std::vector<unsigned char> info;
    Put32(info, static_cast<std::uint32_t>(h.expected.width));
    Put32(info, static_cast<std::uint32_t>(h.expected.height));
    Put32(info, 0);
    Put32(info, 0);
    info.push_back(0x01);
    info.push_back(0);
    info.push_back(0);
    PutSegment(h.page, 1, 48, {}, 1, info);
    std::vector<unsigned char> region;
    Put32(region, static_cast<std::uint32_t>(h.expected.width));
    Put32(region, static_cast<std::uint32_t>(h.expected.height));
    Put32(region, 0);
    Put32(region, 0);
    region.push_back(0);
    region.push_back(0x01); // MMR
    Put32(region, gridWidth);
    Put32(region, gridHeight);
    Put32(region, 0);
    Put32(region, 0);
    region.push_back(cell); // grid vector (8 pixels, 0) in 1/256 pixel
    region.push_back(0);
    region.push_back(0);
    region.push_back(0);
    coded = Mmr(gray); // one bit plane
    region.insert(region.end(), coded.begin(), coded.end());
    PutSegment(h.page, 2, 23, {0}, 1, region);
    PutSegment(h.page, 3, 49, {}, 1, {});
    return h;
}

TEST(JBIG2Decode, UsesTheGlobalSegments) {
    SHalftone h = MakeHalftone();
    BSE::CJBIG2Parameters p;
    p.m_pGlobals = new BSE::CMemoryStream(h.globals.data(), h.globals.size());
    p.m_nGlobalsLength = static_cast<std::int64_t>(h.globals.size());
    SDecoded d = Decode(h.page, p);
    EXPECT_TRUE(d.errors.empty());
    EXPECT_EQ(d.width, h.expected.width);
    EXPECT_EQ(d.data, h.expected.Inverted());

    // The jbig2dec tool agrees.
    if (HaveTool("jbig2dec")) {
        CTempDir dir;
        WriteFile(dir.Path("g.jb2"), h.globals);
        WriteFile(dir.Path("p.jb2"), h.page);
        ASSERT_TRUE(RunTool("jbig2dec -q -e -t pbm -o " + dir.Path("p.pbm") + " " + dir.Path("g.jb2") + " " +
                            dir.Path("p.jb2")));
        CBitmap tool;
        ASSERT_TRUE(ParsePbm(ReadFile(dir.Path("p.pbm")), tool));
        EXPECT_EQ(tool.bits, h.expected.bits);
    }

    // The length bounds what is read of the globals stream.
    std::vector<unsigned char> longer = h.globals;
    longer.insert(longer.end(), 40, 0xEE);
    p.m_pGlobals = new BSE::CMemoryStream(longer.data(), longer.size());
    d = Decode(h.page, p);
    EXPECT_TRUE(d.errors.empty());
    EXPECT_EQ(d.data, h.expected.Inverted());

    // Without the globals the page cannot be made: an error, no data.
    d = Decode(h.page, BSE::CJBIG2Parameters());
    EXPECT_FALSE(d.errors.empty());
    for (std::uint32_t code : d.errors)
        EXPECT_EQ(code, BSE::kJBIG2DecodeError);
}

TEST(JBIG2Decode, ResetDecodesAgain) {
    CBitmap b = MakeBitmap(eRandomRuns, 300, 30);
    BSE::CJBIG2Parameters p;
    p.m_iWidth = 300;
    std::vector<unsigned char> coded = Encode(b.Inverted(), p);
    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(coded.data(), coded.size()));
    BSE::CObjectPtr<BSE::CJBIG2DecodeFilter> f(
        new BSE::CJBIG2DecodeFilter(in, BSE::CJBIG2Parameters(), nullptr));
    std::vector<unsigned char> first = ReadAll(f.Get(), 100);
    EXPECT_EQ(first, b.Inverted());
    ASSERT_TRUE(f->Reset());
    EXPECT_EQ(ReadAll(f.Get(), 4096), first);
}

TEST(JBIG2Decode, DamagedOrTruncatedDataReportAnError) {
    CBitmap b = MakeBitmap(eShapes, 200, 50);
    BSE::CJBIG2Parameters p;
    p.m_iWidth = 200;
    std::vector<unsigned char> coded = Encode(b.Inverted(), p);
    const std::size_t regionData = 30 + 11 + 18; // page segment, region header and information

    struct SCase {
        const char* name;
        std::vector<unsigned char> data;
        std::uint32_t code;
    };
    const std::vector<SCase> cases = {
        {"empty", {}, BSE::kJBIG2DecodeError},
        {"garbage", std::vector<unsigned char>(100, 0xA5), BSE::kJBIG2DecodeError},
        {"inside the page segment", std::vector<unsigned char>(coded.begin(), coded.begin() + 20),
         BSE::kJBIG2DecodeError},
        {"inside the region header", std::vector<unsigned char>(coded.begin(), coded.begin() + 30 + 8),
         kLimitCode},
        {"inside the region data", std::vector<unsigned char>(coded.begin(), coded.begin() + regionData + 3),
         kLimitCode},
        {"before the end of page", std::vector<unsigned char>(coded.begin(), coded.end() - 5), kLimitCode},
    };
    for (const SCase& c : cases) {
        SDecoded d = Decode(c.data, BSE::CJBIG2Parameters());
        ASSERT_EQ(d.errors.size(), 1u) << c.name;
        EXPECT_EQ(d.errors[0], c.code) << c.name;
        // Whatever page jbig2dec made of the rest is delivered first.
        EXPECT_TRUE(d.data.empty() || d.data.size() == b.bits.size()) << c.name;
    }

    // A page without regions is white, and no error.
    SDecoded d =
        Decode(std::vector<unsigned char>(coded.begin(), coded.begin() + 30), BSE::CJBIG2Parameters());
    EXPECT_TRUE(d.errors.empty());
    EXPECT_EQ(d.data, std::vector<unsigned char>(b.bits.size(), 0xFF));

    // Globals that end inside a segment are reported too, though the page is fine.
    std::vector<unsigned char> junk(64, 0x5A);
    p.m_pGlobals = new BSE::CMemoryStream(junk.data(), junk.size());
    d = Decode(coded, p);
    EXPECT_EQ(d.data, b.Inverted());
    ASSERT_EQ(d.errors.size(), 1u);
    EXPECT_EQ(d.errors[0], kLimitCode);
}

TEST(JBIG2Decode, HugePageWithTenBytesStaysWithinTheMemoryLimit) {
    // Page information for 100000 x 100000 pixels, then a region header and ten
    // bytes of data.
    std::vector<unsigned char> data;
    std::vector<unsigned char> info;
    Put32(info, 100000);
    Put32(info, 100000);
    Put32(info, 0);
    Put32(info, 0);
    info.push_back(0x01);
    info.push_back(0);
    info.push_back(0);
    PutSegment(data, 0, 48, {}, 1, info);
    std::vector<unsigned char> region;
    Put32(region, 100000);
    Put32(region, 100000);
    Put32(region, 0);
    Put32(region, 0);
    region.push_back(0);
    region.push_back(0x01);
    const unsigned char ten[10] = {0x12, 0x34, 0xFF, 0x00, 0x80, 0x01, 0x99, 0x47, 0xAB, 0x3C};
    region.insert(region.end(), ten, ten + 10);
    PutSegment(data, 1, 39, {}, 1, region);

    BSE::CLimitGuard memory(BSE::ELimit::DecoderMemory, 64 << 20);
    SDecoded d = Decode(data, BSE::CJBIG2Parameters());
    EXPECT_TRUE(d.data.empty());
    ASSERT_FALSE(d.errors.empty());
    EXPECT_TRUE(d.errors[0] == kLimitCode || d.errors[0] == BSE::kJBIG2DecodeError);
}

TEST(JBIG2Decode, PageAndRegionLargerThanTheImageAreCutToIt) {
    // One changed byte makes the page or the region claim millions of rows or columns; the
    // image's dictionary says 200 x 50: the decoder cuts them to that, decodes the image as it
    // was and reports the damage. Without the image's size the claim is what the data say.
    CBitmap b = MakeBitmap(eShapes, 200, 50);
    BSE::CJBIG2Parameters p;
    p.m_iWidth = 200;
    std::vector<unsigned char> coded = Encode(b.Inverted(), p);
    ASSERT_EQ(Get32(coded, 11), 200u); // page information: width, height
    ASSERT_EQ(Get32(coded, 15), 50u);
    ASSERT_EQ(Get32(coded, 30 + 11), 200u); // the region's information: width, height
    ASSERT_EQ(Get32(coded, 30 + 15), 50u);
    struct SCase {
        const char* name;
        std::size_t at;
    } cases[] = {{"page height", 15 + 1}, {"page width", 11 + 1}, {"region height", 30 + 15 + 1},
                 {"region width", 30 + 11 + 1}};
    BSE::CJBIG2Parameters image;
    image.m_iWidth = 200;
    image.m_iHeight = 50;
    for (const SCase& c : cases) {
        std::vector<unsigned char> damaged = coded;
        damaged[c.at] = 0xBA;
        SDecoded d = Decode(damaged, image);
        EXPECT_EQ(d.width, 200) << c.name;
        EXPECT_EQ(d.height, 50) << c.name;
        EXPECT_EQ(d.data, b.Inverted()) << c.name;
        EXPECT_EQ(d.errors, std::vector<std::uint32_t>{kLimitCode}) << c.name;
    }
    // The claim is kept where the image's size is not known, and an image as large as its page
    // decodes without a report.
    std::vector<unsigned char> taller = coded;
    taller[15 + 2] = 0x01; // 50 + 256 rows
    SDecoded d = Decode(taller, BSE::CJBIG2Parameters());
    EXPECT_EQ(d.height, 50 + 256);
    d = Decode(coded, image);
    EXPECT_TRUE(d.errors.empty());
    EXPECT_EQ(d.data, b.Inverted());

    // A region that claims millions of columns after a segment the library fails on (an
    // intermediate generic region, which it does not decode) is reported as well: the data read
    // are followed to their end.
    std::vector<unsigned char> after(coded.begin(), coded.begin() + 30);
    std::vector<unsigned char> intermediate = RegionInformation(200, 50);
    intermediate.insert(intermediate.end(), {0x01, 0x00, 0x00});
    PutSegment(after, 3, 36, {}, 1, intermediate);
    after.insert(after.end(), coded.begin() + 30, coded.end());
    after[after.size() - (coded.size() - 30) + 11 + 1] = 0xBA; // the region's width
    d = Decode(after, image);
    EXPECT_EQ(d.data, std::vector<unsigned char>(b.bits.size(), 0xFF));
    EXPECT_EQ(d.errors, (std::vector<std::uint32_t>{kLimitCode, BSE::kJBIG2DecodeError}));
}

TEST(JBIG2Decode, WithoutTheImageSizeAPageTheDataCannotFillIsNotDecoded) {
    // An image without Height: the page information and its generic region claim 400 columns
    // and millions of rows over 68 bytes of arithmetic-coded data. Such a page is refused before
    // the library allocates it (it took 10 s and 450 MiB); a striped page of unknown height is
    // held to what the data may give; a page of a sane size decodes as its data say.
    const std::vector<unsigned char> coded = {
        0x03, 0xFF, 0xFD, 0xFF, 0x02, 0xFE, 0xFE, 0xFE, 0xFF, 0x7F, 0xB4, 0xE7, 0x60, 0x60, 0x7F, 0xFF, 0x75,
        0x0B, 0xEA, 0xE9, 0x92, 0x05, 0x24, 0x74, 0x45, 0xB1, 0xE0, 0xBB, 0x17, 0x2D, 0xFF, 0x7F, 0xFF, 0x7F,
        0xFF, 0x7E, 0x5D, 0xBD, 0xEE, 0xBA, 0x63, 0x3E, 0xE6, 0x37, 0xBD, 0x6E, 0x5E, 0x69, 0xFF, 0xAC};
    auto page = [&](std::uint32_t pageHeight, std::uint32_t regionHeight) {
        std::vector<unsigned char> data, info, region;
        for (std::uint32_t v : {400u, pageHeight, 0u, 0u})
            Put32(info, v);
        info.insert(info.end(), {0x01, 0, static_cast<unsigned char>(pageHeight == 0xFFFFFFFFu ? 0x80 : 0)});
        PutSegment(data, 0, 48, {}, 1, info);
        for (std::uint32_t v : {400u, regionHeight, 0u, 0u})
            Put32(region, v);
        region.insert(region.end(), {0x00, 0x00});
        region.insert(region.end(), coded.begin(), coded.end());
        PutSegment(data, 1, 38, {}, 1, region);
        return data;
    };
    struct SCase {
        const char* name;
        std::uint32_t pageHeight, regionHeight;
        int maxRows; // 0: nothing decoded
    } cases[] = {
        {"millions of rows", 9000000, 9000000, 0},
        {"striped, unknown height", 0xFFFFFFFFu, 9000000, (8 << 20) / 50},
        {"a sane page", 400, 400, 400},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        SDecoded d = Decode(page(c.pageHeight, c.regionHeight), BSE::CJBIG2Parameters());
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
        if (c.maxRows == 0) {
            EXPECT_TRUE(d.data.empty());
            EXPECT_EQ(d.errors, std::vector<std::uint32_t>{kLimitCode});
        } else {
            EXPECT_GT(d.height, 0);
            EXPECT_LE(d.height, c.maxRows);
            EXPECT_EQ(d.data.size(), static_cast<std::size_t>(d.height) * 50);
        }
    }
}

TEST(JBIG2Decode, ALibraryLoopOnDamagedDataIsStopped) {
    // A symbol dictionary of seven symbols whose coded data end after one byte: jbig2dec decodes
    // height class after height class without a symbol, for a minute, telling each one. The
    // decoder stops it after a bounded number of the library's messages, releases what the
    // library held and reports the damage; the next page decodes as usual.
    std::vector<unsigned char> data, info;
    Put32(info, 64);
    Put32(info, 64);
    Put32(info, 0);
    Put32(info, 0);
    info.push_back(0x01);
    info.push_back(0);
    info.push_back(0);
    PutSegment(data, 0, 48, {}, 1, info);
    std::vector<unsigned char> dictionary = {0, 0, 3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE}; // template 0
    Put32(dictionary, 7); // exported
    Put32(dictionary, 7); // new
    dictionary.insert(dictionary.end(), {0x2E, 0xFF, 0xAC});
    PutSegment(data, 1, 0, {}, 1, dictionary);
    PutSegment(data, 2, 49, {}, 1, {});
    BSE::CJBIG2Parameters image;
    image.m_iWidth = 64;
    image.m_iHeight = 64;
    const auto start = std::chrono::steady_clock::now();
    SDecoded d = Decode(data, image);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
    EXPECT_TRUE(d.data.empty());
    EXPECT_EQ(d.errors, std::vector<std::uint32_t>{kLimitCode});
    CBitmap b = MakeBitmap(eShapes, 64, 64);
    BSE::CJBIG2Parameters p;
    p.m_iWidth = 64;
    d = Decode(Encode(b.Inverted(), p), image);
    EXPECT_TRUE(d.errors.empty());
    EXPECT_EQ(d.data, b.Inverted());
}

// A symbol dictionary of one symbol, an 8 x 8 frame, Huffman coded with the default tables: the
// height class (8: 1110 100), the symbol's width (8: 1110 101), the end of the class (111111),
// a bitmap size of 0 (0 0000) for the uncompressed bitmap that follows, then the export flags
// (none, then one exported: 0 0000 0 0001).
const std::vector<unsigned char> kFrameDictionary = {
    0x00, 0x01,                                     // flags: Huffman coded
    0,    0,    0,    1,    0,    0,    0,    1,    // one symbol exported, one new
    0xE9, 0xD7, 0xF0, 0x00,                         // the height class and the symbol's width
    0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF, // its bitmap
    0x00, 0x40};                                    // the export flags

// A text region placing symbols of segment 1 from the top left corner, with its instance count
// and coded data: Huffman coded with the default tables, or arithmetic coded, refined or not.
// The refinement template pixels of arithmetic coding follow the flags (the library reads them
// only then).
enum ETextCoding { eHuffmanText, eRefinedHuffmanText, eArithmeticText, eRefinedText };
std::vector<unsigned char> TextRegion(std::uint32_t width, std::uint32_t height, ETextCoding coding,
                                      std::uint32_t instances, const std::vector<unsigned char>& coded) {
    const bool huffman = coding == eHuffmanText || coding == eRefinedHuffmanText;
    const bool refined = coding == eRefinedHuffmanText || coding == eRefinedText;
    std::vector<unsigned char> region = RegionInformation(width, height);
    region.insert(region.end(),
                  {0x00, static_cast<unsigned char>(0x10 | (refined ? 0x02 : 0) | (huffman ? 0x01 : 0))});
    if (huffman)
        region.insert(region.end(), {0x00, 0x00}); // the default tables
    else if (refined)
        region.insert(region.end(), {0xFF, 0xFF, 0xFF, 0xFF}); // refinement template pixels
    Put32(region, instances);
    region.insert(region.end(), coded.begin(), coded.end());
    return region;
}

// Huffman coded data of a text region over one symbol: the run code lengths (only run code 1
// has a code, 0), the symbol's code length (1, by that run code), and nothing more, which the
// library reads as zero bits: one instance of the symbol at (0, 0) after another.
std::vector<unsigned char> HuffmanTextData() {
    std::vector<unsigned char> coded(18, 0);
    coded[1] = 0x10;
    return coded;
}

// A pattern dictionary of 8 x 8 patterns (arithmetic coded, template 0).
std::vector<unsigned char> PatternDictionary(std::uint32_t grayMax, const std::vector<unsigned char>& coded) {
    std::vector<unsigned char> dictionary = {0x00, 8, 8};
    Put32(dictionary, grayMax);
    dictionary.insert(dictionary.end(), coded.begin(), coded.end());
    return dictionary;
}

// A halftone region over a grid of the given cells, 8 pixels apart (arithmetic coded).
std::vector<unsigned char> HalftoneRegion(std::uint32_t width, std::uint32_t height, std::uint32_t columns,
                                          std::uint32_t rows, const std::vector<unsigned char>& coded) {
    std::vector<unsigned char> region = RegionInformation(width, height);
    region.push_back(0x00);
    for (std::uint32_t v : {columns, rows, 0u, 0u})
        Put32(region, v);
    region.insert(region.end(), {0x08, 0x00, 0x00, 0x00});
    region.insert(region.end(), coded.begin(), coded.end());
    return region;
}

TEST(JBIG2Decode, CountsTheDataCannotHoldEndTheDecodingInBoundedTime) {
    // One changed byte makes a segment claim far more than its data can code: the library
    // decodes past the end of the data, for seconds or minutes (a Huffman text region of 2^30
    // instances over 18 bytes: zero bits after zero bits), or makes refinement after refinement.
    // A segment whose fixed fields claim more symbol instances, pattern pixels or grid cells
    // than its data can code or its region hold is not decoded: the page of the segments before
    // it is delivered, then the damage is reported. A segment whose decoding allocates far more
    // than its region and data can need is stopped, and the page is not delivered.
    // A page of the given segments (type, then data), the second referring to the first (a
    // dictionary).
    auto segment = [](unsigned char type, const std::vector<unsigned char>& data) {
        std::vector<unsigned char> s = {type};
        s.insert(s.end(), data.begin(), data.end());
        return s;
    };
    auto page = [](std::uint32_t size, const std::vector<std::vector<unsigned char>>& segments) {
        std::vector<unsigned char> data;
        PutSegment(data, 0, 48, {}, 1, PageInformation(size, size));
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const std::vector<unsigned char> referred =
                i == 0 ? std::vector<unsigned char>{} : std::vector<unsigned char>{1};
            PutSegment(data, static_cast<std::uint32_t>(i + 1), segments[i][0], referred, 1,
                       std::vector<unsigned char>(segments[i].begin() + 1, segments[i].end()));
        }
        PutSegment(data, static_cast<std::uint32_t>(segments.size() + 1), 49, {}, 1, {});
        return data;
    };
    const std::vector<unsigned char> coded = {0x12, 0x34, 0x56, 0xFF, 0xAC};
    std::vector<unsigned char> twoKilobytes(2048, 0x5A);
    twoKilobytes[2046] = 0xFF;
    twoKilobytes[2047] = 0xAC;
    struct SCase {
        const char* name;
        std::uint32_t size;
        std::vector<unsigned char> data;
        bool delivered; // the page of the segments before the damaged one
    } cases[] = {
        {"Huffman text region, 2^30 instances over 18 bytes", 64,
         page(64, {segment(0, kFrameDictionary),
                   segment(6, TextRegion(64, 64, eHuffmanText, 1u << 30, HuffmanTextData()))}),
         true},
        {"refined Huffman text region, 2^30 instances over 18 bytes", 64,
         page(64, {segment(0, kFrameDictionary),
                   segment(6, TextRegion(64, 64, eRefinedHuffmanText, 1u << 30, HuffmanTextData()))}),
         true},
        {"arithmetic text region, 2^28 instances in 23 x 23 pixels", 64,
         page(64, {segment(0, kFrameDictionary), segment(6, TextRegion(23, 23, eArithmeticText, 1u << 28,
                                                                       {0x1E, 0xD8, 0x10, 0xFF, 0xAC}))}),
         true},
        {"refined arithmetic text region, 20000 instances refined past the data", 400,
         page(400,
              {segment(0, kFrameDictionary),
               segment(6, TextRegion(400, 400, eRefinedText, 20000, {0xDD, 0x63, 0xFC, 0x35, 0xC7, 0x97}))}),
         false},
        // The library's collective bitmap of 8 x 0x21000000 patterns, 8 rows of 2^27 pixels (the
        // width wraps), and a bit plane of 2^27 x 9 gray values fit in the memory of a large page.
        {"pattern dictionary, 0x21000000 patterns over 5 bytes", 8000,
         page(8000, {segment(16, PatternDictionary(0x20FFFFFF, coded))}), true},
        // 2^29 pixels, as many as the data could code at most, but more than the dictionary may
        // allocate for its bitmaps (4 KiB per byte of data).
        {"pattern dictionary, 2^23 patterns over 2 KiB", 8000,
         page(8000, {segment(16, PatternDictionary((1u << 23) - 1, twoKilobytes))}), true},
        {"halftone region, 2^27 x 9 cells in 32 x 32 pixels", 8000,
         page(8000, {segment(16, PatternDictionary(1, coded)),
                     segment(22, HalftoneRegion(32, 32, 1u << 27, 9, coded))}),
         true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        BSE::CJBIG2Parameters image;
        image.m_iWidth = static_cast<int>(c.size);
        image.m_iHeight = static_cast<int>(c.size);
        const auto start = std::chrono::steady_clock::now();
        SDecoded d = Decode(c.data, image);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
        EXPECT_EQ(d.errors, std::vector<std::uint32_t>{kLimitCode});
        // White: the damaged segment was the only one to draw.
        EXPECT_EQ(d.data, c.delivered ? std::vector<unsigned char>(c.size / 8 * c.size, 0xFF)
                                      : std::vector<unsigned char>());
    }

    // The same text region with the one instance its data hold decodes as the library makes it,
    // without an error.
    ASSERT_TRUE(HaveTool("jbig2dec")) << "jbig2dec is needed";
    BSE::CJBIG2Parameters image;
    image.m_iWidth = 64;
    image.m_iHeight = 64;
    const std::vector<unsigned char> sound =
        page(64, {segment(0, kFrameDictionary),
                  segment(6, TextRegion(64, 64, eHuffmanText, 1, HuffmanTextData()))});
    SDecoded d = Decode(sound, image);
    EXPECT_TRUE(d.errors.empty());
    CTempDir dir;
    WriteFile(dir.Path("text.jb2"), sound);
    ASSERT_TRUE(RunTool("jbig2dec -q -e -t pbm -o " + dir.Path("text.pbm") + " " + dir.Path("text.jb2")));
    CBitmap tool;
    ASSERT_TRUE(ParsePbm(ReadFile(dir.Path("text.pbm")), tool));
    EXPECT_EQ(d.data, tool.Inverted());
    EXPECT_TRUE(tool.Get(0, 0) && tool.Get(7, 7) && !tool.Get(3, 3)); // the frame
}

TEST(JBIG2Decode, ARegionOfUnknownLengthEndsAtItsMarker) {
    // An immediate generic region of unknown length ends with a marker (00 00 after MMR data)
    // and its row count; the segments after it are read as usual. Its data are given to the
    // library at once: the library looks for the marker from the region's start whenever it is
    // given more data (24 MiB without a marker took 5 s, fed in pieces).
    ASSERT_TRUE(HaveTool("jbig2dec")) << "jbig2dec is needed";
    CBitmap b = MakeBitmap(eShapes, 200, 50);
    auto page = [&](const std::vector<unsigned char>& coded, bool marker) {
        std::vector<unsigned char> data;
        PutSegment(data, 0, 48, {}, 1, PageInformation(200, 50));
        std::vector<unsigned char> region = RegionInformation(200, 50);
        region.push_back(0x01); // MMR
        region.insert(region.end(), coded.begin(), coded.end());
        if (marker) {
            region.insert(region.end(), {0x00, 0x00});
            Put32(region, 50);
        }
        Put32(data, 1);
        data.insert(data.end(), {38, 0x00, 1, 0xFF, 0xFF, 0xFF, 0xFF});
        data.insert(data.end(), region.begin(), region.end());
        if (marker)
            PutSegment(data, 2, 49, {}, 1, {});
        return data;
    };
    BSE::CJBIG2Parameters image;
    image.m_iWidth = 200;
    image.m_iHeight = 50;
    const std::vector<unsigned char> sound = page(Mmr(b), true);
    SDecoded d = Decode(sound, image);
    EXPECT_TRUE(d.errors.empty());
    EXPECT_EQ(d.data, b.Inverted());
    CTempDir dir;
    WriteFile(dir.Path("region.jb2"), sound);
    ASSERT_TRUE(RunTool("jbig2dec -q -e -t pbm -o " + dir.Path("region.pbm") + " " + dir.Path("region.jb2")));
    CBitmap tool;
    ASSERT_TRUE(ParsePbm(ReadFile(dir.Path("region.pbm")), tool));
    EXPECT_EQ(tool.bits, b.bits);

    // Without the marker, over 24 MiB of data (without two zero bytes in a row), the region is
    // decoded from what there is when the page is completed.
    std::vector<unsigned char> coded = Mmr(b);
    coded.resize(std::size_t(24) << 20, 0x5A);
    const auto start = std::chrono::steady_clock::now();
    d = Decode(page(coded, false), image);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
    EXPECT_EQ(d.data, b.Inverted());
}

TEST(JBIG2Decode, PixelLimitRefusesLargePages) {
    CBitmap b = MakeBitmap(eWhite, 1000, 100);
    BSE::CJBIG2Parameters p;
    p.m_iWidth = 1000;
    std::vector<unsigned char> coded = Encode(b.Inverted(), p);
    BSE::CLimitGuard pixels(BSE::ELimit::ImagePixels, 99999);
    SDecoded d = Decode(coded, BSE::CJBIG2Parameters());
    EXPECT_TRUE(d.data.empty());
    ASSERT_EQ(d.errors.size(), 1u);
    EXPECT_EQ(d.errors[0], kLimitCode);
}

} // namespace
