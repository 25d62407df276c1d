// The JPEG 2000 file codec: the probe, files and codestreams of opj_compress read equal to
// opj_decompress, palettes, sYCC pixels, deep components, the trial decode behind the
// encoded stream, our JP2 and JPX files in opj_decompress, and the writing rules.
#include <gtest/gtest.h>

#include <fstream>

#include "file_codec_util.h"
#include "images/codecs/codecjpx.h"
#include "streams/jpx.h"
#include "base/limits.h"

using namespace codectest;
using PDF::CCodecJPEG2000;

namespace {

// A test picture: w x h pixels of n 8-bit samples.
Bytes Picture(int w, int h, int n, int seed = 0) {
    // Samples are interleaved pixel by pixel, top row first. The factor c + 3 gives the components
    // different slopes: x = 1, y = 0, c = 1 with seed 0 is (37 + 71) * 4 = 432, stored as 176.
    Bytes b;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < n; ++c)
                b.push_back(static_cast<unsigned char>((x * 37 + y * 11 + c * 71 + seed) * (c + 3) % 256));
    return b;
}

// Cuts the samples into h rows of equal length. h must not be zero, and the size should be a
// multiple of it, since a remainder is dropped by the division.
std::vector<Bytes> Rows(const Bytes& samples, int h) {
    std::vector<Bytes> rows;
    const size_t n = samples.size() / static_cast<size_t>(h);
    for (int y = 0; y < h; ++y)
        rows.emplace_back(samples.begin() + static_cast<std::ptrdiff_t>(n * y),
                          samples.begin() + static_cast<std::ptrdiff_t>(n * (y + 1)));
    return rows;
}

// A netpbm file: PGM, PPM or PAM (with alpha) of 8 or 16 bits.
void WriteNetpbm(const std::string& path, int w, int h, int n, const Bytes& samples, int maxval = 255) {
    // The number of components picks the format: 1 gives PGM, 3 gives PPM, anything else PAM. With
    // a maxval above 255 the caller must supply two bytes per sample, the high one first, as the
    // samples are copied unchanged.
    std::string head;
    if (n == 1)
        head = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n" + std::to_string(maxval) + "\n";
    else if (n == 3)
        head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n" + std::to_string(maxval) + "\n";
    else
        head = "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) + "\nDEPTH " + std::to_string(n) +
               "\nMAXVAL " + std::to_string(maxval) + "\nTUPLTYPE " + (n == 2 ? "GRAYSCALE_ALPHA" : "RGB_ALPHA") +
               "\nENDHDR\n";
    Bytes out(head.begin(), head.end());
    out.insert(out.end(), samples.begin(), samples.end());
    WriteFile(path, out);
}

// The raw 8-bit samples of an image file, by ImageMagick (empty on failure).
Bytes RawSamples(const std::string& path, const char* szMap) {
    // The map name serves as ImageMagick's format prefix and so sets which channels are written
    // and in what order. The paths stand in single quotes, so they must not contain one.
    const std::string out = path + ".raw";
    if (Shell("convert '" + path + "' -depth 8 " + szMap + ":'" + out + "'") != 0)
        return {};
    return ReadFile(out);
}

// Tests that need a reference decoder ask this first and skip, rather than fail, on machines
// without the tools.
bool HavePeers() { return HasTool("opj_compress") && HasTool("opj_decompress") && HasTool("convert"); }

// Writes one image through the codec; the file's bytes.
Bytes WriteJPX(bool bJPX, const SEncode& s, int iQuality, bool* pOK = nullptr) {
    // bOK gathers the result of all steps that can fail. The bytes written so far are returned
    // even after a failure, so a caller that cares passes pOK.
    CCodecJPEG2000 codec(nullptr, bJPX);
    BSE::CObjectPtr<BSE::CMemoryStream> p(new BSE::CMemoryStream());
    bool bOK = codec.Create(p.Get());
    codec.SetWidth(s.w);
    codec.SetHeight(s.h);
    codec.SetBitsPerComponent(s.bits);
    codec.SetComponents(s.components);
    codec.SetColorType(s.type);
    codec.SetResolutionX(s.res);
    codec.SetResolutionY(s.res);
    codec.SetQuality(iQuality);
    if (!s.palette.empty()) {
        // The codec gets an array of its own, allocated with new[], which is not freed here. Its
        // size is given in entries of three bytes: 18 bytes are 6 colours.
        auto* pPalette = new unsigned char[s.palette.size()];
        std::copy(s.palette.begin(), s.palette.end(), pPalette);
        codec.SetPalette(pPalette);
        codec.SetPaletteSize(static_cast<int>(s.palette.size() / 3));
    }
    bOK = bOK && codec.BeginImage();
    // The first refused row ends the loop, and EndImage is then left out.
    for (int y = 0; y < s.h && bOK; ++y)
        bOK = codec.WriteRow(y, s.rows[static_cast<size_t>(y)].data());
    bOK = bOK && codec.EndImage();
    // Close stands on the left of the && so that it runs even when an earlier step has failed.
    bOK = codec.Close() && bOK;
    if (pOK != nullptr)
        *pOK = bOK;
    return Contents(p.Get());
}

TEST(JPEG2000Codec, Probe) {
    CCodecJPEG2000 codec(nullptr, true);
    // The two bytes of the start of codestream marker are enough for the probe; what follows here
    // is no valid header.
    EXPECT_TRUE(codec.ProbeStream(Input(Bytes{0xFF, 0x4F, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}).Get()));
    // The probe also sets the form: the codec was made with true, a bare codestream turns it to
    // false, and the JP2 signature below turns it to true again.
    EXPECT_FALSE(codec.GetJPXForm());
    const Bytes sig = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    EXPECT_TRUE(codec.ProbeStream(Input(sig).Get()));
    EXPECT_TRUE(codec.GetJPXForm());
    // Changes one bit in each of the twelve signature bytes in turn, which shows that the probe
    // compares all of them.
    for (size_t i = 0; i < sig.size(); ++i) {
        Bytes other = sig;
        other[i] ^= 0x01;
        EXPECT_FALSE(codec.ProbeStream(Input(other).Get())) << i;
    }
    EXPECT_FALSE(codec.ProbeStream(Input(Bytes{0xFF, 0xD8, 0xFF}).Get()));
    // The factories: by contents, and by name with the form.
    std::unique_ptr<PDF::CCodec> p(PDF::CreateCodecForStream(nullptr, Input(sig).Get()));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->GetFormatName(), "JPEG2000");
    // The upper-case extension shows that the case of the name does not matter.
    for (const char* szName : {"a.jpx", "b.JP2"}) {
        std::unique_ptr<PDF::CCodec> q(PDF::CreateCodecForFileName(nullptr, szName));
        ASSERT_NE(q, nullptr);
        auto* pJPX = dynamic_cast<CCodecJPEG2000*>(q.get());
        ASSERT_NE(pJPX, nullptr);
        EXPECT_EQ(pJPX->GetJPXForm(), std::string(szName) == "a.jpx");
    }
}

TEST(JPEG2000Codec, SYCCPixels) {
    struct Case {
        // The expected values are exact results, not nominal colours: white comes out with green
        // 254, and red as 254. The last case shows the clamping, as red and blue would fall below
        // zero and stay at 0 while green rises to 134.
        Bytes in, out;
    } cases[] = {
        {{255, 128, 128}, {255, 254, 255}},
        {{76, 85, 255}, {254, 0, 0}},
        {{0, 128, 128}, {0, 0, 0}},
        {{0, 0, 0}, {0, 134, 0}},
    };
    for (const Case& c : cases) {
        // ConvertYCC works in place on the three bytes of one pixel, so a copy keeps the case
        // unchanged.
        Bytes p = c.in;
        CCodecJPEG2000::ConvertYCC(p.data());
        EXPECT_EQ(p, c.out);
    }
}

// An sYCC file written by the JPX encoder: its rows come out as RGB, the decode flag is
// forced on and no encoded data is offered.
TEST(JPEG2000Codec, SYCCFilesReadAsRGB) {
    const int w = 5, h = 3;
    Bytes samples;
    // Even pixels are white and odd ones red, in YCbCr. With a width of 5 the rows start with a
    // different colour in turn, so reading the wrong row would show.
    for (int i = 0; i < w * h; ++i) {
        const bool bFirst = i % 2 == 0;
        samples.insert(samples.end(), {static_cast<unsigned char>(bFirst ? 255 : 76), static_cast<unsigned char>(bFirst ? 128 : 85),
                                       static_cast<unsigned char>(bFirst ? 128 : 255)});
    }
    BSE::CJPXParameters params;
    params.m_iWidth = w;
    params.m_iHeight = h;
    params.m_iComponents = 3;
    params.m_iBitsPerComponent = 8;
    params.m_iColorSpace = BSE::eJPXYCbCr;
    BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream());
    {
        // The encoder filter is used directly, as it lets the test name YCbCr as the colour space.
        // It is closed inside this block, before the file bytes are taken from the memory stream.
        BSE::CObjectPtr<BSE::CJPXEncodeFilter> pEncoder(new BSE::CJPXEncodeFilter(pOut.Get(), params, nullptr));
        ASSERT_TRUE(pEncoder->IsValid());
        ASSERT_TRUE(pEncoder->WriteAll(samples.data(), samples.size()));
        ASSERT_TRUE(pEncoder->Close());
    }
    const Bytes file = Contents(pOut.Get());
    CCodecJPEG2000 codec(nullptr, false);
    // Asks for pass-through, so that the flag found on after ReadImage must have been set by the
    // codec itself.
    codec.SetDecode(false);
    auto pInput = Input(file);
    ASSERT_TRUE(codec.Open(pInput.Get()));
    ASSERT_TRUE(codec.ReadImage(1));
    EXPECT_TRUE(codec.GetYCCConversion());
    EXPECT_TRUE(codec.GetDecode());
    EXPECT_EQ(codec.GetColorType(), PDF::eCodecRGB);
    EXPECT_EQ(codec.GetEncodedStream(), nullptr);
    Bytes row(codec.GetRowBytes());
    ASSERT_TRUE(codec.ReadRow(1, row.data()));
    // Row 1 starts at pixel 5: odd, then even.
    EXPECT_EQ(Bytes(row.begin(), row.begin() + 6), (Bytes{254, 0, 0, 255, 254, 255}));
}

TEST(JPEG2000Codec, FilesOfOpjCompressReadEqualToOpjDecompress) {
    if (!HavePeers())
        GTEST_SKIP() << "OpenJPEG tools or ImageMagick missing";
    CTempDir dir;
    struct Case {
        int n;
        const char* ext; // jp2 or j2k
        int type;
        const char* map;
    } cases[] = {
        {1, "jp2", PDF::eCodecGray, "gray"},   {3, "jp2", PDF::eCodecRGB, "rgb"},
        {4, "jp2", PDF::eCodecRGBAlpha, "rgba"}, {1, "j2k", PDF::eCodecGray, "gray"},
        {3, "j2k", PDF::eCodecRGB, "rgb"},     {2, "jp2", PDF::eCodecGrayAlpha, "graya"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " " + c.ext);
        const int w = 61, h = 23;
        const std::string base = dir.Path("i" + std::to_string(k++));
        // Pictures with alpha reach opj_compress as PNG, made by ImageMagick from a PAM file; the
        // others are written as PGM or PPM directly.
        const bool bPNG = c.n == 2 || c.n == 4;
        const std::string in = base + (bPNG ? ".png" : c.n == 1 ? ".pgm" : ".ppm");
        // k has already been advanced for the file name, so the seeds run from 1 to 6 and the
        // cases have different pictures.
        const Bytes samples = Picture(w, h, c.n, k);
        if (bPNG) {
            WriteNetpbm(base + ".pam", w, h, c.n, samples);
            ASSERT_EQ(Shell("convert '" + base + ".pam' '" + in + "'"), 0);
        } else {
            WriteNetpbm(in, w, h, c.n, samples);
        }
        const std::string jp = base + "." + c.ext;
        // A ratio of 20 loses detail, so the samples put in are no reference. What opj_decompress
        // makes of the same file is, and the two decoders must agree to the byte.
        ASSERT_EQ(Shell("opj_compress -i '" + in + "' -o '" + jp + "' -r 20 -n 4 >/dev/null"), 0);
        const std::string ref = base + "_ref" + (bPNG ? ".png" : c.n == 1 ? ".pgm" : ".ppm");
        ASSERT_EQ(Shell("opj_decompress -i '" + jp + "' -o '" + ref + "' >/dev/null"), 0);
        Bytes want = RawSamples(ref, c.n == 2 ? "graya" : c.map);
        if (c.n == 2) {
            // ImageMagick has no gray-alpha map; take the grey and alpha of RGBA.
            const Bytes rgba = RawSamples(ref, "rgba");
            want.clear();
            for (size_t i = 0; i + 3 < rgba.size(); i += 4)
                want.insert(want.end(), {rgba[i], rgba[i + 3]});
        }
        CCodecJPEG2000 codec(nullptr, true);
        SDecoded d = Decode(codec, ReadFile(jp));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.w, w);
        EXPECT_EQ(d.h, h);
        // A bare codestream has no colour box, so for the j2k cases the type has to come from the
        // components.
        EXPECT_EQ(d.type, c.type);
        EXPECT_EQ(d.bits, 8);
        // No resolution in the file: the default resolution.
        EXPECT_EQ(d.resX, 96.0);
        EXPECT_EQ(Joined(d.rows), want);
    }
}

TEST(JPEG2000Codec, DeepComponentsReadAsEightBits) {
    if (!HavePeers())
        GTEST_SKIP() << "OpenJPEG tools or ImageMagick missing";
    CTempDir dir;
    const int w = 17, h = 9;
    Bytes samples;
    for (int i = 0; i < w * h; ++i) {
        // The largest value is 152 * 421 = 63992, so the samples use most of the 16-bit range
        // without wrapping. They are stored with the high byte first, as PGM wants them.
        const unsigned v = static_cast<unsigned>(i * 421 % 65536);
        samples.insert(samples.end(), {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)});
    }
    WriteNetpbm(dir.Path("d.pgm"), w, h, 1, samples, 65535);
    // Without a ratio opj_compress works losslessly, so the result can be compared with the
    // samples themselves.
    ASSERT_EQ(Shell("opj_compress -i '" + dir.Path("d.pgm") + "' -o '" + dir.Path("d.jp2") + "' -n 3 >/dev/null"), 0);
    CCodecJPEG2000 codec(nullptr, true);
    SDecoded d = Decode(codec, ReadFile(dir.Path("d.jp2")));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.bits, 8);
    ASSERT_EQ(d.rows.size(), static_cast<size_t>(h));
    EXPECT_EQ(d.rows[0].size(), static_cast<size_t>(w));
    Bytes want;
    // Only the high byte is expected, so the codec cuts and does not round: 421 is 0x01A5 and
    // reads as 1, where rounding would give 2.
    for (size_t i = 0; i < samples.size(); i += 2)
        want.push_back(samples[i]);
    EXPECT_EQ(Joined(d.rows), want);

    // Writing more than 8 bits is refused.
    SEncode s;
    s.w = 4;
    s.h = 2;
    s.bits = 16;
    s.rows.assign(2, Bytes(8, 0));
    // Starts as true, so that the false expected below must come from WriteJPX. The rows hold 8
    // bytes, for four pixels of two bytes.
    bool bOK = true;
    WriteJPX(false, s, 100, &bOK);
    EXPECT_FALSE(bOK);
}

TEST(JPEG2000Codec, OurFilesInOpjDecompress) {
    if (!HavePeers())
        GTEST_SKIP() << "OpenJPEG tools or ImageMagick missing";
    CTempDir dir;
    struct Case {
        int n, type;
        const char* map;
        bool bJPX;
        const char* brand;
    } cases[] = {
        {1, PDF::eCodecGray, "gray", false, "jp2 "}, {3, PDF::eCodecRGB, "rgb", false, "jp2 "},
        {1, PDF::eCodecGray, "gray", true, "jpx "},  {3, PDF::eCodecRGB, "rgb", true, "jpx "},
        {4, PDF::eCodecCMYK, "cmyk", false, "jpx "}, {4, PDF::eCodecRGBAlpha, "rgba", true, "jpx "},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(k);
        const int w = 45, h = 19;
        SEncode s;
        s.w = w;
        s.h = h;
        s.components = c.n;
        s.type = c.type;
        s.res = 300;
        s.rows = Rows(Picture(w, h, c.n, k), h);
        bool bOK = false;
        const Bytes file = WriteJPX(c.bJPX, s, 100, &bOK);
        ASSERT_TRUE(bOK);
        ASSERT_GT(file.size(), 24u);
        // The signature box takes 12 bytes and the length and type of the ftyp box 8 more, so the
        // brand stands at offset 20.
        EXPECT_EQ(std::string(file.begin() + 20, file.begin() + 24), c.brand);
        // Read back through the codec, with the resolution.
        CCodecJPEG2000 back(nullptr, true);
        SDecoded d = Decode(back, file);
        ASSERT_TRUE(d.ok);
        // Quality 100 is lossless, so the rows must come back unchanged.
        EXPECT_EQ(d.rows, s.rows);
        // JP2 files hold the resolution per metre, so the value in dots per inch is compared with
        // a small tolerance.
        EXPECT_NEAR(d.resX, 300, 0.01);
        const std::string path = dir.Path("o" + std::to_string(k++) + (c.bJPX ? ".jpx" : ".jp2"));
        WriteFile(path, file);
        if (c.type == PDF::eCodecCMYK)
            continue; // opj_decompress has no CMYK output
        const std::string ref = path + (c.n == 4 ? ".png" : c.n == 1 ? ".pgm" : ".ppm");
        // opj_decompress knows the JP2 form by its extension.
        const std::string asJP2 = path + ".jp2";
        // The copy gets a second extension, for instance "o2.jpx.jp2", and has the same bytes as
        // the file checked above.
        WriteFile(asJP2, file);
        ASSERT_EQ(Shell("opj_decompress -i '" + asJP2 + "' -o '" + ref + "' >/dev/null"), 0);
        EXPECT_EQ(RawSamples(ref, c.map), Joined(s.rows));
    }
}

TEST(JPEG2000Codec, PalettesWrittenAndApplied) {
    const int w = 23, h = 7;
    SEncode s;
    s.w = w;
    s.h = h;
    s.components = 1;
    s.type = PDF::eCodecPalette;
    s.res = 96;
    // Six colours whose channels all differ from entry to entry; entry 5 is 200, 105, 175. A
    // mixed-up order of entries or channels would therefore be noticed.
    for (int i = 0; i < 6; ++i)
        s.palette.insert(s.palette.end(), {static_cast<unsigned char>(i * 40), static_cast<unsigned char>(255 - i * 30),
                                           static_cast<unsigned char>(i * i * 7)});
    // The remainder keeps all indices within the six entries, and the shift by y makes
    // neighbouring rows differ.
    for (int y = 0; y < h; ++y) {
        Bytes r;
        for (int x = 0; x < w; ++x)
            r.push_back(static_cast<unsigned char>((x + y) % 6));
        s.rows.push_back(r);
    }
    bool bOK = false;
    // The lossy quality does not touch palette images.
    const Bytes file = WriteJPX(false, s, 50, &bOK);
    ASSERT_TRUE(bOK);
    CCodecJPEG2000 codec(nullptr, true);
    SDecoded d = Decode(codec, file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.type, PDF::eCodecPalette);
    EXPECT_EQ(d.palette, s.palette);
    EXPECT_EQ(d.rows, s.rows);
    // Returns instead of skipping, as the part that needs no tools has already been checked.
    if (!HavePeers())
        return;
    CTempDir dir;
    WriteFile(dir.Path("p.jp2"), file);
    ASSERT_EQ(Shell("opj_decompress -i '" + dir.Path("p.jp2") + "' -o '" + dir.Path("p.ppm") + "' >/dev/null"), 0);
    // opj_decompress writes colours and not indices, so the palette is applied here too: index i
    // stands for the three bytes from 3 * i on.
    Bytes applied;
    for (const Bytes& r : s.rows)
        for (unsigned char i : r)
            applied.insert(applied.end(), s.palette.begin() + 3 * i, s.palette.begin() + 3 * i + 3);
    EXPECT_EQ(RawSamples(dir.Path("p.ppm"), "rgb"), applied);
}

TEST(JPEG2000Codec, QualityAndOneImagePerFile) {
    const int w = 64, h = 32;
    SEncode s;
    s.w = w;
    s.h = h;
    s.components = 3;
    s.type = PDF::eCodecRGB;
    s.rows = Rows(Picture(w, h, 3), h);
    bool bOK = false;
    const Bytes lossless = WriteJPX(false, s, 100, &bOK);
    ASSERT_TRUE(bOK);
    const Bytes lossy = WriteJPX(false, s, 75, &bOK);
    ASSERT_TRUE(bOK);
    // Loss is shown in two ways: the file is smaller than the lossless one, and further down its
    // rows differ from those written.
    EXPECT_LT(lossy.size(), lossless.size());
    CCodecJPEG2000 a(nullptr, false), b(nullptr, false);
    EXPECT_EQ(Decode(a, lossless).rows, s.rows);
    SDecoded d = Decode(b, lossy);
    ASSERT_TRUE(d.ok);
    EXPECT_NE(d.rows, s.rows);

    // A second image into the same file is refused.
    CCodecJPEG2000 codec(nullptr, false);
    BSE::CObjectPtr<BSE::CMemoryStream> p(new BSE::CMemoryStream());
    ASSERT_TRUE(codec.Create(p.Get()));
    // Both passes set the same parameters, so the only difference in the second is that the file
    // already has its image.
    for (int i = 0; i < 2; ++i) {
        codec.SetWidth(2);
        codec.SetHeight(1);
        codec.SetBitsPerComponent(8);
        codec.SetComponents(1);
        codec.SetColorType(PDF::eCodecGray);
        codec.SetQuality(100);
        const unsigned char row[2] = {1, 2};
        if (i == 0) {
            ASSERT_TRUE(codec.BeginImage());
            ASSERT_TRUE(codec.WriteRow(0, row));
            ASSERT_TRUE(codec.EndImage());
        } else {
            EXPECT_FALSE(codec.BeginImage());
        }
    }
    // The refused second image does not spoil the file; closing still succeeds.
    EXPECT_TRUE(codec.Close());
}

TEST(JPEG2000Codec, TrialDecodeBehindTheEncodedStream) {
    const int w = 40, h = 30;
    SEncode s;
    s.w = w;
    s.h = h;
    s.components = 3;
    s.type = PDF::eCodecRGB;
    s.rows = Rows(Picture(w, h, 3), h);
    const Bytes file = WriteJPX(false, s, 100);
    ASSERT_FALSE(file.empty());
    {
        CCodecJPEG2000 codec(nullptr, false);
        codec.SetDecode(false);
        auto pInput = Input(file);
        ASSERT_TRUE(codec.Open(pInput.Get()));
        ASSERT_TRUE(codec.ReadImage(1));
        // 8 announces encoded data. It is checked again after the stream was read, because a
        // failed trial decode sets the value back to 0, as the damaged files below show.
        EXPECT_EQ(codec.GetCompression(), 8);
        BSE::IBasicStream<unsigned char>* p = codec.GetEncodedStream();
        ASSERT_NE(p, nullptr);
        // The stream gives the whole file byte for byte, boxes included, and not just the
        // codestream.
        EXPECT_EQ(ReadStream(p), file);
        EXPECT_EQ(codec.GetCompression(), 8);
    }
    // The codestream cut short: the rows are decoded instead (with the damage).
    int nRefused = 0;
    for (size_t nCut : {size_t(40), size_t(200)}) {
        Bytes cut(file.begin(), file.end() - static_cast<std::ptrdiff_t>(nCut));
        CCodecJPEG2000 codec(nullptr, false);
        codec.SetDecode(false);
        auto pInput = Input(cut);
        ASSERT_TRUE(codec.Open(pInput.Get()));
        if (!codec.ReadImage(1))
            continue; // refused outright is as good
        EXPECT_EQ(codec.GetEncodedStream(), nullptr) << nCut;
        EXPECT_EQ(codec.GetCompression(), 0);
        ++nRefused;
    }
    // A second colour specification without the approximation that tells which one holds:
    // the image decodes, but the data are not passed on. (Flipped bits inside the coded data
    // decode without any error, so nothing can tell them.)
    std::vector<Bytes> damaged;
    const std::string text(file.begin(), file.end());
    const size_t colr = text.find("colr"), jp2h = text.find("jp2h");
    ASSERT_NE(colr, std::string::npos);
    ASSERT_NE(jp2h, std::string::npos);
    {
        // The four bytes before a box type are the length of the box, high byte first, and that
        // length includes these 8 bytes. A colour box with an enumerated space, for example, has 8
        // + 3 + 4 = 15.
        const size_t nBox = (size_t(file[colr - 4]) << 24 | size_t(file[colr - 3]) << 16 | size_t(file[colr - 2]) << 8 | file[colr - 1]);
        Bytes d = file;
        // Puts a copy of the colour box right behind the first. The source range lies in file and
        // not in d, as inserting a vector's own elements into itself is not allowed.
        d.insert(d.begin() + static_cast<std::ptrdiff_t>(colr - 4 + nBox), file.begin() + static_cast<std::ptrdiff_t>(colr - 4),
                 file.begin() + static_cast<std::ptrdiff_t>(colr - 4 + nBox));
        // The jp2h box encloses the colour box, so its length has to grow by the same amount;
        // otherwise its end would fall inside its contents. It starts before the insertion, so its
        // offset is still valid in d.
        const size_t nHeader = (size_t(d[jp2h - 4]) << 24 | size_t(d[jp2h - 3]) << 16 | size_t(d[jp2h - 2]) << 8 | d[jp2h - 1]) + nBox;
        for (int i = 0; i < 4; ++i)
            d[jp2h - 4 + i] = static_cast<unsigned char>(nHeader >> (24 - 8 * i));
        damaged.push_back(d);
    }
    for (size_t k = 0; k < damaged.size(); ++k) {
        const Bytes& d = damaged[k];
        SCOPED_TRACE(k);
        CCodecJPEG2000 codec(nullptr, false);
        codec.SetDecode(false);
        auto pInput = Input(d);
        ASSERT_TRUE(codec.Open(pInput.Get()));
        if (!codec.ReadImage(1))
            continue;
        EXPECT_EQ(codec.GetEncodedStream(), nullptr);
        EXPECT_EQ(codec.GetCompression(), 0);
        ++nRefused;
    }
    EXPECT_GT(nRefused, 0);
    // With the decode flag on nothing is offered.
    CCodecJPEG2000 codec(nullptr, false);
    // SetDecode is not called here, so this also shows that the flag is on by default.
    auto pInput = Input(file);
    ASSERT_TRUE(codec.Open(pInput.Get()));
    ASSERT_TRUE(codec.ReadImage(1));
    EXPECT_EQ(codec.GetEncodedStream(), nullptr);
}

// Our file with its colour specification replaced by an ICC profile.
Bytes WithProfile(const Bytes& file, const Bytes& profile) {
    // Finds the boxes by their type names and gives an empty result if either is missing, which
    // includes an empty file from a failed write.
    const std::string text(file.begin(), file.end());
    const size_t colr = text.find("colr"), jp2h = text.find("jp2h");
    if (colr == std::string::npos || jp2h == std::string::npos)
        return {};
    const size_t nOld = size_t(file[colr - 4]) << 24 | size_t(file[colr - 3]) << 16 | size_t(file[colr - 2]) << 8 | file[colr - 1];
    // The first four bytes are room for the length. Behind the type come method 2, which stands
    // for an ICC profile, then precedence and approximation, both 0.
    Bytes box = {0, 0, 0, 0, 'c', 'o', 'l', 'r', 2, 0, 0};
    box.insert(box.end(), profile.begin(), profile.end());
    for (int i = 0; i < 4; ++i)
        box[static_cast<size_t>(i)] = static_cast<unsigned char>(box.size() >> (24 - 8 * i));
    Bytes out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(colr - 4));
    out.insert(out.end(), box.begin(), box.end());
    out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(colr - 4 + nOld), file.end());
    // The enclosing header changes by the difference of the two boxes. With a header of 45 bytes,
    // an old box of 15 and a profile of 128, the new box has 139 and the header 45 + 139 - 15 =
    // 169. Adding first keeps the unsigned value from passing below zero.
    const size_t nHeader = (size_t(out[jp2h - 4]) << 24 | size_t(out[jp2h - 3]) << 16 | size_t(out[jp2h - 2]) << 8 | out[jp2h - 1]) +
                           box.size() - nOld;
    for (int i = 0; i < 4; ++i)
        out[jp2h - 4 + i] = static_cast<unsigned char>(nHeader >> (24 - 8 * i));
    return out;
}

TEST(JPEG2000Codec, ICCProfilesByTheirColourSpace) {
    // Ghostscript's profiles as test data, and a profile header without tags.
    const std::string folder = Capture("ls -d /usr/share/ghostscript/*/iccprofiles 2>/dev/null | head -1");
    if (folder.empty())
        GTEST_SKIP() << "no ICC profiles of Ghostscript";
    const std::string dir = folder.substr(0, folder.find('\n'));
    // A bare ICC header of 128 bytes: its own size in the first four, the colour space at 16 and
    // the signature at 36. It names the right colour space for its image, but no tags follow.
    Bytes broken(128, 0);
    broken[3] = 128;
    std::copy_n("GRAY", 4, broken.begin() + 16);
    std::copy_n("acsp", 4, broken.begin() + 36);
    // A profile whose colour space does not fit the number of components makes the type unusable:
    // CMYK on three components, or RGB on one.
    struct Case {
        int n, type;
        Bytes profile;
        int want;
    } cases[] = {
        {1, PDF::eCodecGray, ReadFile(dir + "/default_gray.icc"), PDF::eCodecGray},
        {3, PDF::eCodecRGB, ReadFile(dir + "/default_rgb.icc"), PDF::eCodecRGB},
        {3, PDF::eCodecRGB, ReadFile(dir + "/default_cmyk.icc"), PDF::eCodecUnusable},
        {1, PDF::eCodecGray, ReadFile(dir + "/default_rgb.icc"), PDF::eCodecUnusable},
        {1, PDF::eCodecGray, broken, PDF::eCodecUnusable},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(k++);
        // The folder exists at this point, so a profile that cannot be read from it is a failure
        // and not a reason to skip.
        ASSERT_FALSE(c.profile.empty());
        SEncode s;
        s.w = 9;
        s.h = 4;
        s.components = c.n;
        s.type = c.type;
        s.rows = Rows(Picture(9, 4, c.n), 4);
        const Bytes file = WithProfile(WriteJPX(false, s, 100), c.profile);
        ASSERT_FALSE(file.empty());
        CCodecJPEG2000 codec(nullptr, false);
        SDecoded d = Decode(codec, file);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.type, c.want);
        // An unusable colour space concerns the type only; the samples are still delivered as
        // written.
        EXPECT_EQ(d.rows, s.rows);
    }
}

TEST(JPEG2000Codec, SizesBeyondTheLimitsAreRefused) {
    SEncode s;
    s.w = 300;
    s.h = 200;
    s.rows = Rows(Picture(300, 200, 1), 200);
    const Bytes file = WriteJPX(false, s, 100);
    ASSERT_FALSE(file.empty());
    // The image has 60000 pixels and the limit is 59999, so it is over by exactly one. The guard
    // comes after the file was written, so the limit does not apply to WriteJPX.
    BSE::CLimitGuard guard(BSE::ELimit::ImagePixels, 300 * 200 - 1);
    CRecorder recorder;
    CCodecJPEG2000 codec(&recorder, false);
    auto pInput = Input(file);
    // Opening still succeeds; the limit takes effect in ReadImage, which also reports it to the
    // recorder.
    ASSERT_TRUE(codec.Open(pInput.Get()));
    EXPECT_FALSE(codec.ReadImage(1));
    EXPECT_TRUE(recorder.Has(BSE::kLimitExceededCode));
    // Truncated and foreign data end without fault.
    for (size_t n = 0; n < file.size(); n += 97) {
        CCodecJPEG2000 cut(nullptr, false);
        SDecoded d = Decode(cut, Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n)));
        (void)d;
    }
}

// The JPEG 2000 images of the corpus (as pdfimages gives them) read equal to opj_decompress.
TEST(JPEG2000Codec, CorpusImagesReadEqualToOpjDecompress) {
    if (!HavePeers() || !HasTool("pdfimages"))
        GTEST_SKIP() << "peer tools missing";
    std::ifstream list(PDFA_TEST_SOURCE_DIR "/jpx_corpus.txt");
    std::string name;
    CTempDir dir;
    int nFiles = 0, nImages = 0;
    // Empty lines, lines starting with # and files absent from the corpus folder are passed over.
    // If the list itself cannot be read, nothing is compared and the count at the end fails the
    // test.
    while (std::getline(list, name)) {
        if (name.empty() || name[0] == '#')
            continue;
        const std::string pdf = std::string(PDFA_SHARED_DIR) + "/corpus/" + name;
        if (!std::ifstream(pdf).good())
            continue;
        SCOPED_TRACE(name);
        const std::string prefix = dir.Path("c" + std::to_string(nFiles++));
        Shell("pdfimages -jp2 '" + pdf + "' '" + prefix + "'");
        // Keeps the images of this PDF only. The hyphen after the prefix matters: without it "c1"
        // would also match the files of "c10".
        const std::string found = Capture("ls '" + dir.m_path + "' | grep '^" + prefix.substr(dir.m_path.size() + 1) + "-.*\\.jp2$'");
        size_t at = 0;
        while (at < found.size()) {
            // Takes one name per line. When the last line has no newline, end is npos: substr then
            // takes the rest, and at moves to the end of the text to stop the loop.
            const size_t end = found.find('\n', at);
            const std::string file = dir.Path(found.substr(at, end - at));
            at = end == std::string::npos ? found.size() : end + 1;
            CCodecJPEG2000 codec(nullptr, true);
            SDecoded d = Decode(codec, ReadFile(file));
            // Images that do not decode, or do not come as 8 bits, are left out of the comparison
            // and of the count.
            if (!d.ok || d.bits != 8)
                continue;
            // Types without a map here, such as CMYK or those with alpha, are not compared.
            // Palette images use "rgb", since opj_decompress writes them as colours.
            const char* szMap = d.type == PDF::eCodecGray      ? "gray"
                                : d.type == PDF::eCodecRGB     ? "rgb"
                                : d.type == PDF::eCodecPalette ? "rgb"
                                                               : nullptr;
            if (szMap == nullptr)
                continue;
            const std::string ref = file + (d.type == PDF::eCodecGray ? ".pgm" : ".ppm");
            if (Shell("opj_decompress -i '" + file + "' -o '" + ref + "' >/dev/null") != 0)
                continue;
            Bytes got = Joined(d.rows);
            if (d.type == PDF::eCodecPalette) {
                Bytes applied;
                // Turns the indices into colours to match the reference: index 2 takes bytes 6 to
                // 8 of the palette.
                for (unsigned char i : got)
                    applied.insert(applied.end(), d.palette.begin() + 3 * i, d.palette.begin() + 3 * i + 3);
                got = applied;
            }
            EXPECT_EQ(RawSamples(ref, szMap), got) << file;
            ++nImages;
        }
    }
    // Guards against a run in which all images were passed over and nothing was compared.
    EXPECT_GT(nImages, 0);
}

} // namespace
