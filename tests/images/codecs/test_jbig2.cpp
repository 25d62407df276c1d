// The JBIG2 file codec: the probe, pages written and read back (also by jbig2dec), the
// resolution in dots per metre, random-access files, striped pages of unknown height,
// damaged pages, limits, and an export that the output refuses.
#include <gtest/gtest.h>

#include "file_codec_util.h"
#include "images/codecs/codecjbig2.h"
#include "streams/jbig2.h"
#include "base/limits.h"

using namespace codectest;
using PDF::CCodecJBIG2;

namespace {

// Checks the JBIG2 file codec by writing patterned pages, reading them back and rebuilding written
// files into forms the writer does not produce. Write sends the rows of Pattern through
// CCodecJBIG2, and Masked(Pattern(...)) gives the rows a reader must return; the seed is the
// zero-based page index, while ReadImage counts pages from 1. Segments takes a written file apart,
// and File joins segments again under another header, which gives random-access, striped and
// damaged files. The last test has jbig2dec read the same files, so that the writer is not judged
// by its own reader alone.
const Bytes kID = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};

// Most significant byte first, as JBIG2 stores its numbers: 300 becomes 00 00 01 2C.
void Put32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<unsigned char>(v >> s));
}

uint32_t Get32(const Bytes& b, size_t at) {
    // The casts come before the shifts because a byte would otherwise be promoted to int, where a
    // value of 0x80 or more shifted by 24 does not fit. The caller makes sure that four bytes
    // exist at the offset.
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// A segment with a one-byte page association and no referred-to segments.
struct SSeg {
    uint32_t number;
    unsigned type;
    // Written as one byte, so pages above 255 cannot be expressed here. It is 0 for a segment that
    // belongs to no page, such as the end of file.
    unsigned page;
    Bytes data;
};

// Makes the 11 bytes that Segments expects: number (4), type (1), a zero for no referred-to
// segments (1), page (1) and data length (4). The length is a parameter of its own and is not
// checked against s.data.
Bytes Header(const SSeg& s, uint32_t length) {
    Bytes b;
    Put32(b, s.number);
    b.push_back(static_cast<unsigned char>(s.type));
    b.push_back(0);
    b.push_back(static_cast<unsigned char>(s.page));
    Put32(b, length);
    return b;
}

// A file of the segments: sequential (header, data, header, data ...) or random access (all
// headers, then all data).
Bytes File(const std::vector<SSeg>& segs, bool bSequential, int iPages) {
    Bytes b = kID;
    // Bit 0 marks sequential order and bit 1 an unknown page count. A negative iPages sets bit 1
    // and leaves the count out, so the header is 9 bytes long instead of 13.
    b.push_back(static_cast<unsigned char>((bSequential ? 1 : 0) | (iPages < 0 ? 2 : 0)));
    if (iPages >= 0)
        Put32(b, static_cast<uint32_t>(iPages));
    for (const SSeg& s : segs) {
        Bytes h = Header(s, static_cast<uint32_t>(s.data.size()));
        b.insert(b.end(), h.begin(), h.end());
        if (bSequential)
            b.insert(b.end(), s.data.begin(), s.data.end());
    }
    // The data must follow in the order of the headers, since a reader finds each block only by
    // adding up the lengths before it.
    if (!bSequential)
        for (const SSeg& s : segs)
            b.insert(b.end(), s.data.begin(), s.data.end());
    return b;
}

// The segments of our own writer's file (11-byte headers).
std::vector<SSeg> Segments(const Bytes& file) {
    std::vector<SSeg> out;
    // The header of 8 identifier bytes, 1 flag byte and 4 bytes of page count. The file must be
    // sequential with a known count, as Write makes it.
    size_t at = 13;
    while (at + 11 <= file.size()) {
        // The low six bits are the type; the upper two are flags, one of which announces a
        // four-byte page number. Offsets 6 and 7 hold only with one-byte page numbers, so files of
        // more than 255 pages cannot be split here.
        SSeg s{Get32(file, at), file[at + 4] & 0x3Fu, file[at + 6], {}};
        const uint32_t n = Get32(file, at + 7);
        // The length is used as read, so the file must be complete.
        s.data.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 11),
                      file.begin() + static_cast<std::ptrdiff_t>(at + 11 + n));
        out.push_back(s);
        at += 11 + n;
    }
    return out;
}

// Rows of a pattern: every pixel of (x * 7 + y * 3) % 5 == 0 black, the padding bits set.
std::vector<Bytes> Pattern(int w, int h, int seed = 0) {
    const size_t n = (static_cast<size_t>(w) + 7) / 8;
    std::vector<Bytes> rows;
    for (int y = 0; y < h; ++y) {
        // Starts all white, since 1 is white in these rows. The set padding bits are deliberate:
        // the rows read back must have them cleared, which Masked reproduces.
        Bytes r(n, 0xFF);
        // Clears the bit of each black pixel, the leftmost pixel being the highest bit. In row 0
        // with seed 0, pixels 0 and 5 are black, so the first byte is 0xFF without 0x80 and 0x04,
        // which is 0x7B.
        for (int x = 0; x < w; ++x)
            if ((x * 7 + y * 3 + seed) % 5 == 0)
                r[static_cast<size_t>(x) / 8] &= static_cast<unsigned char>(~(0x80u >> (x % 8)));
        rows.push_back(r);
    }
    return rows;
}

// The rows without the padding bits of the last byte.
std::vector<Bytes> Masked(std::vector<Bytes> rows, int w) {
    // For a width of 9 the last byte holds one pixel and the mask is 0xFF << 7, cut to 0x80. A
    // width divisible by 8 has no padding and must be skipped: the shift would be 8 and would
    // clear eight real pixels.
    if (w % 8 != 0)
        for (Bytes& r : rows)
            r.back() &= static_cast<unsigned char>(0xFF << (8 - w % 8));
    return rows;
}

struct SPage {
    int w, h;
    // Dots per inch for both axes; 0 writes a page without a resolution.
    double res;
};

// Writes all pages into one file and stops at the first call that fails. With pTarget the output
// goes there and the returned bytes are empty, so such callers look at pOK.
Bytes Write(const std::vector<SPage>& pages, bool* pOK = nullptr, BSE::IBasicStream<unsigned char>* pTarget = nullptr) {
    CCodecJBIG2 codec(nullptr);
    BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream());
    bool bOK = codec.Create(pTarget != nullptr ? pTarget : pOut.Get());
    for (size_t i = 0; i < pages.size() && bOK; ++i) {
        const SPage& p = pages[i];
        codec.SetWidth(p.w);
        codec.SetHeight(p.h);
        codec.SetBitsPerComponent(1);
        codec.SetComponents(1);
        codec.SetColorType(PDF::eCodecGray);
        codec.SetResolutionX(p.res);
        codec.SetResolutionY(p.res);
        bOK = codec.BeginImage();
        const std::vector<Bytes> rows = Pattern(p.w, p.h, static_cast<int>(i));
        for (int y = 0; y < p.h && bOK; ++y)
            bOK = codec.WriteRow(y, rows[static_cast<size_t>(y)].data());
        bOK = bOK && codec.EndImage();
    }
    // Close stands first so that it runs even after a failure. Its own result counts too, because
    // the output can still be refused at that point.
    bOK = codec.Close() && bOK;
    if (pOK != nullptr)
        *pOK = bOK;
    return Contents(pOut.Get());
}

TEST(JBIG2Codec, ProbeNeedsTheFileHeader) {
    const Bytes file = Write({{20, 10, 300}});
    ASSERT_GT(file.size(), 13u);
    CCodecJBIG2 codec(nullptr);
    EXPECT_TRUE(codec.ProbeStream(Input(file).Get()));
    // The same segments without the file header, as a PDF holds them, are no JBIG2 file.
    const Bytes bare(file.begin() + 13, file.end());
    EXPECT_FALSE(codec.ProbeStream(Input(bare).Get()));
    Bytes oneOff = file;
    // Turns the last identifier byte 0x0A into 0x0B, which shows that the probe compares the
    // identifier to its end.
    oneOff[7] ^= 1;
    EXPECT_FALSE(codec.ProbeStream(Input(oneOff).Get()));

    std::unique_ptr<PDF::CCodec> pFound(PDF::CreateCodecForStream(nullptr, Input(file).Get()));
    ASSERT_NE(pFound, nullptr);
    EXPECT_STREQ(pFound->GetFormatName(), "JBIG2");
    std::unique_ptr<PDF::CCodec> pBare(PDF::CreateCodecForStream(nullptr, Input(bare).Get()));
    // Another codec may claim the bare segments, or none; only JBIG2 must not.
    EXPECT_TRUE(pBare == nullptr || std::string(pBare->GetFormatName()) != "JBIG2");
    // The upper-case extension shows that the lookup by name ignores case.
    std::unique_ptr<PDF::CCodec> pByName(PDF::CreateCodecForFileName(nullptr, "scan.JB2"));
    ASSERT_NE(pByName, nullptr);
    EXPECT_STREQ(pByName->GetFormatName(), "JBIG2");
}

TEST(JBIG2Codec, PagesReadBackAsWritten) {
    // Widths around byte limits: 1 and 9 leave seven padding bits, 1000 fills 125 bytes exactly,
    // and 2500 needs 313 bytes with four padding bits. The last file mixes sizes and resolutions,
    // so that values left over from another page would show.
    const std::vector<std::vector<SPage>> files = {
        {{1, 5, 300}}, {{9, 4, 300}}, {{1000, 30, 200}}, {{2500, 12, 300}},
        {{9, 7, 300}, {2500, 3, 150}, {1, 1, 600}},
    };
    for (const auto& pages : files) {
        bool bOK = false;
        const Bytes file = Write(pages, &bOK);
        ASSERT_TRUE(bOK);
        // The header: sequential with the page count.
        ASSERT_GE(file.size(), 13u);
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), kID);
        EXPECT_EQ(file[8], 0x01);
        EXPECT_EQ(Get32(file, 9), pages.size());
        CCodecJBIG2 codec(nullptr);
        auto pInput = Input(file);
        ASSERT_TRUE(codec.Open(pInput.Get()));
        ASSERT_EQ(codec.GetImageCount(), static_cast<int>(pages.size()));
        // Last page first, then the first again.
        std::vector<int> order;
        for (size_t i = pages.size(); i > 0; --i)
            order.push_back(static_cast<int>(i));
        // Three pages are read as 3, 2, 1, 1: backwards, and one page twice in a row, so reading
        // must not depend on file order or on a page being fresh.
        order.push_back(1);
        for (int i : order) {
            const SPage& p = pages[static_cast<size_t>(i - 1)];
            SCOPED_TRACE(p.w);
            ASSERT_TRUE(codec.ReadImage(i));
            EXPECT_EQ(codec.GetWidth(), p.w);
            EXPECT_EQ(codec.GetHeight(), p.h);
            EXPECT_EQ(codec.GetBitsPerComponent(), 1);
            EXPECT_EQ(codec.GetColorType(), PDF::eCodecGray);
            // The file holds whole dots per metre, so the expected value takes the same rounding:
            // 200 dpi is stored as 7874 and reads back as 199.9996.
            const double dStored = CCodecJBIG2::ToDotsPerMetre(p.res) * 0.0254;
            EXPECT_DOUBLE_EQ(codec.GetResolutionX(), dStored);
            EXPECT_DOUBLE_EQ(codec.GetResolutionY(), dStored);
            const std::vector<Bytes> want = Masked(Pattern(p.w, p.h, i - 1), p.w);
            for (int y = 0; y < p.h; ++y) {
                Bytes row(codec.GetRowBytes());
                ASSERT_TRUE(codec.ReadRow(y, row.data()));
                ASSERT_EQ(row, want[static_cast<size_t>(y)]) << "row " << y;
            }
        }
        EXPECT_FALSE(codec.ReadImage(static_cast<int>(pages.size()) + 1));
    }
}

TEST(JBIG2Codec, PagesBeyond255HaveFourBytePageAssociations) {
    std::vector<SPage> pages(300, SPage{3, 2, 72});
    // The last page differs in size. Cut to one byte, 300 would become 44, and a page of 3 x 2
    // would be found instead.
    pages[299] = SPage{17, 5, 300};
    bool bOK = false;
    const Bytes file = Write(pages, &bOK);
    ASSERT_TRUE(bOK);
    CCodecJBIG2 codec(nullptr);
    auto pInput = Input(file);
    ASSERT_TRUE(codec.Open(pInput.Get()));
    ASSERT_EQ(codec.GetImageCount(), 300);
    // 255 is the last page number that fits one byte and 256 the first that does not.
    for (int i : {300, 256, 255, 1}) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(codec.ReadImage(i));
        const SPage& p = pages[static_cast<size_t>(i - 1)];
        EXPECT_EQ(codec.GetWidth(), p.w);
        const std::vector<Bytes> want = Masked(Pattern(p.w, p.h, i - 1), p.w);
        Bytes row(codec.GetRowBytes());
        for (int y = 0; y < p.h; ++y) {
            ASSERT_TRUE(codec.ReadRow(y, row.data()));
            EXPECT_EQ(row, want[static_cast<size_t>(y)]);
        }
    }
}

TEST(JBIG2Codec, ResolutionInDotsPerMetre) {
    EXPECT_EQ(CCodecJBIG2::ToDotsPerMetre(300), 11811u);
    // 72 / 0.0254 is 2834.65, so this value tells rounding to nearest from cutting off; 300 dpi,
    // at 11811.02, would not.
    EXPECT_EQ(CCodecJBIG2::ToDotsPerMetre(72), 2835u);
    EXPECT_EQ(CCodecJBIG2::ToDotsPerMetre(0), 0u);
    const Bytes file = Write({{16, 2, 300}});
    // The page information segment follows the file header and its own 11-byte header.
    ASSERT_GT(file.size(), 13u + 11 + 16);
    EXPECT_EQ(file[13 + 4], 48);
    // The segment data start with width, height, and horizontal and vertical resolution, four
    // bytes each, which puts the resolutions at offsets 8 and 12.
    EXPECT_EQ(Get32(file, 13 + 11 + 8), 11811u);
    EXPECT_EQ(Get32(file, 13 + 11 + 12), 11811u);
    CCodecJBIG2 codec(nullptr);
    SDecoded d = Decode(codec, file);
    ASSERT_TRUE(d.ok);
    EXPECT_NEAR(d.resX, 299.9994, 1e-9);
    // Without a resolution the page reads at the default resolution.
    CCodecJBIG2 plain(nullptr);
    SDecoded z = Decode(plain, Write({{16, 2, 0}}));
    ASSERT_TRUE(z.ok);
    EXPECT_EQ(z.resX, 96.0);
    EXPECT_EQ(z.resY, 96.0);
}

TEST(JBIG2Codec, OnlyBitonalImagesAreWritten) {
    CCodecJBIG2 codec(nullptr);
    BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream());
    ASSERT_TRUE(codec.Create(pOut.Get()));
    codec.SetWidth(8);
    codec.SetHeight(8);
    codec.SetBitsPerComponent(8);
    codec.SetComponents(1);
    EXPECT_FALSE(codec.BeginImage());
    // Nothing written, nothing exported.
    codec.Close();
    // Not even the file header may have reached the stream, neither from Create nor from Close.
    EXPECT_EQ(pOut->GetLength(), 0);
}

TEST(JBIG2Codec, ACloseWhoseExportFailsAnswersFalse) {
    // The room ends at once, inside the 8-byte identifier, and inside the first page information,
    // whose data occupy bytes 24 to 42.
    for (size_t nAccept : {size_t(0), size_t(5), size_t(40)}) {
        BSE::CObjectPtr<CRefusingStream> pOut(new CRefusingStream(nAccept));
        bool bOK = true;
        Write({{300, 200, 300}, {30, 20, 300}}, &bOK, pOut.Get());
        EXPECT_FALSE(bOK) << nAccept;
    }
    // The counterpart with ample room, which shows that the failures above come from the refusal
    // and not from the stream class.
    BSE::CObjectPtr<CRefusingStream> pRoom(new CRefusingStream(1 << 20));
    bool bOK = false;
    Write({{30, 20, 300}}, &bOK, pRoom.Get());
    EXPECT_TRUE(bOK);
}

TEST(JBIG2Codec, RandomAccessFilesAndUnknownPageCounts) {
    const Bytes file = Write({{9, 7, 300}, {40, 3, 200}});
    std::vector<SSeg> segs = Segments(file);
    ASSERT_EQ(segs.size(), 7u); // two pages of three segments, end of file
    for (bool bSequential : {false, true}) {
        // With -1 the header names no page count, so the codec has to find the two pages from the
        // segments.
        const Bytes other = File(segs, bSequential, -1);
        CCodecJBIG2 codec(nullptr);
        auto pInput = Input(other);
        ASSERT_TRUE(codec.Open(pInput.Get()));
        EXPECT_EQ(codec.GetImageCount(), 2);
        for (int i : {2, 1}) {
            const SPage p = i == 1 ? SPage{9, 7, 300} : SPage{40, 3, 200};
            ASSERT_TRUE(codec.ReadImage(i)) << bSequential;
            EXPECT_EQ(codec.GetWidth(), p.w);
            EXPECT_EQ(codec.GetHeight(), p.h);
            EXPECT_NEAR(codec.GetResolutionX(), p.res, 0.01);
            const std::vector<Bytes> want = Masked(Pattern(p.w, p.h, i - 1), p.w);
            Bytes row(codec.GetRowBytes());
            for (int y = 0; y < p.h; ++y) {
                ASSERT_TRUE(codec.ReadRow(y, row.data()));
                EXPECT_EQ(row, want[static_cast<size_t>(y)]);
            }
        }
    }
    // A header that names fewer pages than the file has is believed.
    const Bytes one = File(segs, true, 1);
    CCodecJBIG2 codec(nullptr);
    auto pInput = Input(one);
    ASSERT_TRUE(codec.Open(pInput.Get()));
    EXPECT_EQ(codec.GetImageCount(), 1);
}

// A striped page of unknown height: page information with height 0xFFFFFFFF, the region,
// an end of stripe after its rows.
Bytes StripedFile(int w, int h) {
    const Bytes file = Write({{w, h, 300}});
    std::vector<SSeg> segs = Segments(file);
    EXPECT_EQ(segs.size(), 4u);
    // This reference points into segs and is invalid once the insert below makes the vector grow,
    // so the page information is edited first.
    Bytes& info = segs[0].data;
    info[4] = info[5] = info[6] = info[7] = 0xFF;
    // Bytes 17 and 18 form one big-endian number: the top bit says striped and the rest is the
    // largest stripe, so 0x8080 means 128 rows.
    info[17] = 0x80 | 0x00; // striped, stripes of up to 128 rows
    info[18] = 0x80;
    Bytes stripe;
    // An end of stripe names its last row counted from 0: 39 for a height of 40.
    Put32(stripe, static_cast<uint32_t>(h - 1));
    SSeg end = segs[2];
    // The written order is page information, region, end of page, end of file. The end of stripe
    // takes the place and number of the end of page, a new end of page follows as 3, and the end
    // of file becomes 4, which keeps the numbers ascending.
    segs[2] = SSeg{2, 50, 1, stripe};
    segs.insert(segs.begin() + 3, SSeg{3, 49, 1, {}});
    segs.back().number = 4;
    (void)end;
    return File(segs, true, 1);
}

TEST(JBIG2Codec, StripedPageOfUnknownHeight) {
    const Bytes file = StripedFile(50, 40);
    {
        CCodecJBIG2 codec(nullptr);
        SDecoded d = Decode(codec, file);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.w, 50);
        // The decoder's height: the rows of the stripe, and white below them.
        ASSERT_GE(d.h, 40);
        ASSERT_LE(d.h, 128);
        const std::vector<Bytes> want = Masked(Pattern(50, 40), 50);
        // 50 pixels fill six bytes and two bits of a seventh, hence 0xC0 with the padding cleared.
        const Bytes kWhite = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC0};
        for (int y = 0; y < d.h; ++y)
            EXPECT_EQ(d.rows[static_cast<size_t>(y)], y < 40 ? want[static_cast<size_t>(y)] : kWhite) << y;
    }
    // The decoded height is checked against the limits before the page buffer exists.
    BSE::CLimitGuard guard(BSE::ELimit::ImageHeight, 39);
    CRecorder recorder;
    CCodecJBIG2 codec(&recorder);
    auto pInput = Input(file);
    ASSERT_TRUE(codec.Open(pInput.Get()));
    EXPECT_FALSE(codec.ReadImage(1));
    EXPECT_TRUE(recorder.Has(BSE::kLimitExceededCode));
}

TEST(JBIG2Codec, APageBeyondTheLimitsIsRefusedBeforeDecoding) {
    // Page information claiming 100000 x 100000 pixels, with no region at all.
    Bytes info;
    Put32(info, 100000);
    Put32(info, 100000);
    Put32(info, 0);
    Put32(info, 0);
    info.push_back(0);
    info.push_back(0);
    info.push_back(0);
    // Page information, end of page and end of file. The 10,000,000,000 pixels claimed are far
    // above the limit of 1,048,576 set below, and Open must still accept the file, since the check
    // belongs to ReadImage.
    const Bytes file = File({{0, 48, 1, info}, {1, 49, 1, {}}, {2, 51, 0, {}}}, true, 1);
    BSE::CLimitGuard guard(BSE::ELimit::ImagePixels, 1 << 20);
    CRecorder recorder;
    CCodecJBIG2 codec(&recorder);
    auto pInput = Input(file);
    ASSERT_TRUE(codec.Open(pInput.Get()));
    EXPECT_FALSE(codec.ReadImage(1));
    EXPECT_TRUE(recorder.Has(BSE::kLimitExceededCode));
}

TEST(JBIG2Codec, APageThatFailsToDecodeIsFalseOverWhite) {
    const Bytes good = Write({{64, 20, 300}});
    std::vector<SSeg> segs = Segments(good);
    ASSERT_EQ(segs.size(), 4u);
    // The region segment announces more data than the file holds.
    Bytes file = File(segs, true, 1);
    // Where the region's header starts: after the file header and the page information with its
    // own header, 13 + 11 + 19 = 43.
    const size_t nRegion = 13 + 11 + segs[0].data.size();
    // Keeps the region's header, whose length field still gives the full size, and only the first
    // 21 bytes of its data.
    file.resize(nRegion + 11 + 18 + 3);
    CRecorder recorder;
    CCodecJBIG2 codec(&recorder);
    auto pInput = Input(file);
    ASSERT_TRUE(codec.Open(pInput.Get()));
    EXPECT_FALSE(codec.ReadImage(1));
    // The size comes from the page information, which is intact, so the page stays readable
    // although ReadImage answered false.
    ASSERT_EQ(codec.GetHeight(), 20);
    // The rows the decoder did not deliver are white.
    Bytes row(codec.GetRowBytes());
    ASSERT_TRUE(codec.ReadRow(19, row.data()));
    EXPECT_EQ(row, Bytes(8, 0xFF));
    // Truncated files and foreign bytes after the header end without fault.
    for (size_t n = 9; n < good.size(); n += 7) {
        // The cuts start behind the identifier and flags and fall into the page count, headers and
        // data. Some may still open, so no result is checked; the loop only has to finish.
        CCodecJBIG2 cut(nullptr);
        auto p = Input(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
        if (cut.Open(p.Get()) && cut.GetImageCount() > 0)
            cut.ReadImage(1);
    }
}

TEST(JBIG2Codec, JBIG2DecDecodesOurFiles) {
    if (!HasTool("jbig2dec"))
        GTEST_SKIP() << "jbig2dec is not installed";
    CTempDir dir;
    // More than 255 pages, so that jbig2dec also reads four-byte page numbers. The last page has
    // its own size, which its PBM header must show.
    std::vector<SPage> many(260, SPage{5, 3, 300});
    many.back() = SPage{9, 4, 300};
    const std::vector<std::vector<SPage>> files = {
        {{1, 3, 300}}, {{9, 5, 300}}, {{1000, 12, 300}}, {{2500, 4, 300}},
        {{9, 7, 300}, {1000, 3, 300}, {2500, 2, 300}}, many,
    };
    int n = 0;
    for (const auto& pages : files) {
        SCOPED_TRACE(n);
        const std::string in = dir.Path("f" + std::to_string(n) + ".jb2");
        const std::string out = dir.Path("f" + std::to_string(n) + ".pbm");
        ++n;
        WriteFile(in, Write(pages));
        // jbig2dec writes the pages into one file in turn.
        ASSERT_EQ(Shell("jbig2dec -t pbm -o '" + out + "' '" + in + "'"), 0);
        const Bytes pbm = ReadFile(out);
        size_t at = 0;
        for (size_t i = 0; i < pages.size(); ++i) {
            const SPage& p = pages[i];
            const std::string head = "P4\n" + std::to_string(p.w) + " " + std::to_string(p.h) + "\n";
            ASSERT_LE(at + head.size(), pbm.size());
            ASSERT_EQ(std::string(pbm.begin() + static_cast<std::ptrdiff_t>(at),
                                  pbm.begin() + static_cast<std::ptrdiff_t>(at + head.size())),
                      head);
            at += head.size();
            const size_t nRow = (static_cast<size_t>(p.w) + 7) / 8;
            ASSERT_LE(at + nRow * static_cast<size_t>(p.h), pbm.size());
            // PBM has 1 for black: the inverse of our rows.
            const std::vector<Bytes> want = Masked(Pattern(p.w, p.h, static_cast<int>(i)), p.w);
            for (int y = 0; y < p.h; ++y) {
                Bytes got(pbm.begin() + static_cast<std::ptrdiff_t>(at), pbm.begin() + static_cast<std::ptrdiff_t>(at + nRow));
                at += nRow;
                // The inversion also flips the padding bits, so they are cleared after it and not
                // before.
                for (unsigned char& b : got)
                    b = static_cast<unsigned char>(~b);
                if (p.w % 8 != 0)
                    got.back() &= static_cast<unsigned char>(0xFF << (8 - p.w % 8));
                ASSERT_EQ(got, want[static_cast<size_t>(y)]) << "page " << i << " row " << y;
            }
        }
        // Nothing may follow the last page; an additional page in the output would show only here.
        EXPECT_EQ(at, pbm.size());
    }
}

} // namespace
