// The engine interface: jobs and their errors, OCR images turned upright, saved and loaded as
// TIFF, the samples stream, the ABI plug-in's fixed tree and the Replay engine.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/lasterror.h"
#include "images/tiff/document.h"
#include "images/tiff/image.h"
#include "ocr/ocrengine.h"
#include "ocr/ocrimageinfo.h"
#include "ocr/ocrplugin.h"
#include "ocr/ocrsamples.h"
#include "ocr/ocrxml.h"
#include "ocr_fixture_tree.h"
#include "ocr_plugin_test_util.h"
#include "streams/filestream.h"
#include "base/limits.h"
#include "streams/memorystream.h"

namespace {

using namespace ocrplugintest;
using TIFF::COCRImage;

// Replaces the image's samples with a heap copy of the given bytes, freeing the old buffer first
// so that one image can be filled again. The vector must hold at least bytes-per-row times height
// bytes, because Samples later reads that many. Resolution, rotation and flags stay as they were.
void Fill(COCRImage& image, int w, int h, int bits, const std::vector<unsigned char>& samples) {
    image.FreeSamples();
    image.m_iWidth = w;
    image.m_iHeight = h;
    image.m_iBitsPerPixel = bits;
    // Rows are padded to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2 bytes, 3 pixels of
    // 24 bits give 79 / 8 = 9.
    image.m_iBytesPerRow = (bits * w + 7) / 8;
    image.m_pSamples = new unsigned char[samples.size()];
    std::memcpy(image.m_pSamples, samples.data(), samples.size());
}

// Copies the whole buffer, row padding included, so comparisons made with it also cover the unused
// bits at the end of a bitonal row.
std::vector<unsigned char> Samples(const COCRImage& image) {
    return std::vector<unsigned char>(image.m_pSamples,
                                      image.m_pSamples + static_cast<size_t>(image.m_iBytesPerRow) * image.m_iHeight);
}

// Both flags start as true. The ABI test below relies on that: finding them false there shows that
// the values came from the plug-in.
TEST(OcrImage, NewImageDefaults) {
    COCRImage image;
    EXPECT_EQ(image.m_iWidth, 0);
    EXPECT_EQ(image.m_dResX, 0);
    EXPECT_TRUE(image.m_bWantProcessedImage);
    EXPECT_TRUE(image.m_bEngineOption);
    EXPECT_EQ(image.m_iRotation, 0);
    EXPECT_EQ(image.m_pSamples, nullptr);
}

// The source rows are 1 2 3 and 4 5 6. Orientation 6, for example, reads each column from the
// bottom and gives 4 1, 5 2, 6 3. Values 5 to 8 swap width and height; 9, outside the TIFF range,
// succeeds and changes nothing.
TEST(OcrImage, OrientationsOfAGrayImage) {
    struct SCase {
        int o, w, h;
        std::vector<unsigned char> out;
    } cases[] = {
        {1, 3, 2, {1, 2, 3, 4, 5, 6}}, {2, 3, 2, {3, 2, 1, 6, 5, 4}}, {3, 3, 2, {6, 5, 4, 3, 2, 1}},
        {4, 3, 2, {4, 5, 6, 1, 2, 3}}, {5, 2, 3, {1, 4, 2, 5, 3, 6}}, {6, 2, 3, {4, 1, 5, 2, 6, 3}},
        {7, 2, 3, {6, 3, 5, 2, 4, 1}}, {8, 2, 3, {3, 6, 2, 5, 1, 4}}, {9, 3, 2, {1, 2, 3, 4, 5, 6}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.o);
        COCRImage image;
        Fill(image, 3, 2, 8, {1, 2, 3, 4, 5, 6});
        image.m_dResX = 100;
        image.m_dResY = 200;
        // Kept to show that orientation 1 leaves the very same buffer in place, not merely an
        // equal copy.
        const unsigned char* before = image.m_pSamples;
        ASSERT_TRUE(image.ApplyOrientation(c.o));
        EXPECT_EQ(image.m_iWidth, c.w);
        EXPECT_EQ(image.m_iHeight, c.h);
        EXPECT_EQ(image.m_iBytesPerRow, c.w);
        EXPECT_EQ(Samples(image), c.out);
        if (c.o == 1)
            EXPECT_EQ(image.m_pSamples, before);
        // Resolutions follow the axes.
        EXPECT_EQ(image.m_dResX, c.w == 2 ? 200 : 100);
    }
}

// Whole pixels must move, never single bytes or bits. The RGB half checks that the three channels
// keep their order; the bitonal half checks pixels that cross byte borders.
TEST(OcrImage, OrientationOfRgbAndBitonalImages) {
    COCRImage rgb;
    Fill(rgb, 2, 1, 24, {1, 2, 3, 4, 5, 6});
    // Two pixels side by side become two rows of one pixel, so the bytes read the same although
    // the row shrinks from 6 to 3 bytes. The half turn that follows swaps the pixels: 4 5 6, then
    // 1 2 3.
    ASSERT_TRUE(rgb.ApplyOrientation(6));
    EXPECT_EQ(rgb.m_iBytesPerRow, 3);
    EXPECT_EQ(Samples(rgb), (std::vector<unsigned char>{1, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(rgb.ApplyOrientation(3));
    EXPECT_EQ(Samples(rgb), (std::vector<unsigned char>{4, 5, 6, 1, 2, 3}));

    // Width 10: rows of 2 bytes; source padding bits set must not show.
    COCRImage bits;
    // Row 0 has pixels 0 and 9 set, row 1 has pixels 0 and 1; the low six bits of each second byte
    // are padding. Mirrored, row 0 keeps pixels 0 and 9 (80 40) and row 1 gets pixels 8 and 9 (00
    // C0), with the padding cleared.
    Fill(bits, 10, 2, 1, {0x80, 0x7F, 0xC0, 0x3F});
    ASSERT_TRUE(bits.ApplyOrientation(2));
    EXPECT_EQ(bits.m_iBitsPerPixel, 1);
    EXPECT_EQ(bits.m_iBytesPerRow, 2);
    EXPECT_EQ(Samples(bits), (std::vector<unsigned char>{0x80, 0x40, 0x00, 0xC0}));
    // Works on the mirrored image, not on the original one. Column 0 is 1 above 0, read from the
    // bottom as 01, hence 0x40; column 8 gives 10, hence 0x80, and column 9 gives 11, hence 0xC0.
    ASSERT_TRUE(bits.ApplyOrientation(6));
    EXPECT_EQ(bits.m_iWidth, 2);
    EXPECT_EQ(bits.m_iHeight, 10);
    EXPECT_EQ(bits.m_iBytesPerRow, 1);
    // Row j holds source column j read from the bottom.
    EXPECT_EQ(Samples(bits), (std::vector<unsigned char>{0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xC0}));
}

// Saves the image and returns what the external tiffinfo tool prints about the file. If the tool
// can't be started the text is empty or holds the shell's message, and the caller's searches then
// fail.
std::string SaveTiff(COCRImage& image, bool compress, const std::string& path) {
    BSE::CObjectPtr<BSE::CFileStream> out(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eWrite));
    EXPECT_TRUE(image.SaveAsTiff(out, compress));
    // Drops this function's reference to the stream before another process opens the file, so that
    // tiffinfo doesn't read it while it is still held open for writing here.
    out = nullptr;
    std::string text;
    if (FILE* p = popen(("tiffinfo " + path + " 2>&1").c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p) != nullptr)
            text += buffer;
        pclose(p);
    }
    return text;
}

// Returns the loader's answer without checking it, because the tests use it for files that must
// load and for files that must be refused.
bool LoadTiff(COCRImage& image, const std::string& path) {
    BSE::CObjectPtr<BSE::CFileStream> in(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
    return image.LoadFromTiff(in);
}

// Each case is checked twice: tiffinfo judges the written tags independently of this library, then
// the library's own loader must give back the same samples. Width 10 at 1 bit covers rows with
// padding.
TEST(OcrImage, SavedAsTiffAndLoadedBack) {
    CTempFolder tmp;
    struct SCase {
        int bits, w, h;
        bool compress;
        const char* photometric;
    } cases[] = {{8, 5, 4, false, "min-is-black"}, {1, 16, 3, true, "min-is-black"}, {1, 10, 3, true, "min-is-black"}, {1, 10, 3, false, "min-is-black"}, {24, 3, 2, true, "RGB"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, width " + std::to_string(c.w) + (c.compress ? ", Deflate" : ""));
        COCRImage image;
        const int row = (c.bits * c.w + 7) / 8;
        std::vector<unsigned char> samples(static_cast<size_t>(row * c.h));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<unsigned char>(i * 37 + 11);
        // The comparison at the end is byte for byte, so padding must have a known value. For
        // width 10 the mask keeps pixels 8 and 9 and clears six padding bits; for width 16 it
        // merely blanks six real pixels, which does no harm.
        if (c.bits == 1)
            for (int y = 0; y < c.h; ++y)
                samples[static_cast<size_t>(y * row + row - 1)] &= 0xC0;
        Fill(image, c.w, c.h, c.bits, samples);
        // Different values for the two axes, so that swapping them on saving or loading would
        // show.
        image.m_dResX = 300;
        image.m_dResY = 200;
        // Bits, width and the "z" together make the name unique: the two cases of 1 bit and width
        // 10 differ only in compression.
        const std::string path = tmp.Path() + "/image" + std::to_string(c.bits) + "-" + std::to_string(c.w) + (c.compress ? "z" : "") + ".tif";
        const std::string info = SaveTiff(image, c.compress, path);
        EXPECT_NE(info.find("Image Width: " + std::to_string(c.w) + " Image Length: " + std::to_string(c.h)),
                  std::string::npos)
            << info;
        EXPECT_NE(info.find("Resolution: 300, 200 pixels/inch"), std::string::npos) << info;
        EXPECT_NE(info.find("multi-page document (2 = 0x2)"), std::string::npos) << info;
        EXPECT_NE(info.find(std::string("Photometric Interpretation: ") + c.photometric), std::string::npos) << info;
        EXPECT_NE(info.find(c.compress ? "Compression Scheme: AdobeDeflate" : "Compression Scheme: None"),
                  std::string::npos)
            << info;
        EXPECT_NE(info.find("Page Number: 0-1"), std::string::npos) << info;
        COCRImage back;
        // Set to the opposite of the default, so that the check for true further down proves that
        // loading sets the flag.
        back.m_bWantProcessedImage = false;
        ASSERT_TRUE(LoadTiff(back, path));
        EXPECT_EQ(back.m_iWidth, c.w);
        EXPECT_EQ(back.m_iHeight, c.h);
        EXPECT_EQ(back.m_iBitsPerPixel, c.bits);
        EXPECT_EQ(back.m_iBytesPerRow, row);
        EXPECT_EQ(back.m_dResX, 300);
        EXPECT_EQ(back.m_dResY, 200);
        EXPECT_TRUE(back.m_bWantProcessedImage);
        EXPECT_EQ(Samples(back), samples);
    }
}

// A TIFF page written directly, to make files the loader must refuse.
void WriteTiff(const std::string& path, int w, int h, int spp, int orientation, bool extra) {
    // Orientation 0 means that the tag is not set at all. The ASSERTs at the end leave only this
    // helper, not the calling test, which goes on with whatever file is there.
    BSE::CObjectPtr<BSE::CFileStream> out(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eWrite));
    BSE::CObjectPtr<TIFF::CDocument> document(new TIFF::CDocument(out, nullptr, true));
    BSE::CObjectPtr<TIFF::CPage> page(document->CreatePage());
    page->SetSize(w, h);
    page->SetSamples(spp, 8);
    page->SetPhotometric(spp >= 3 ? TIFF::ePhotometricRGB : TIFF::ePhotometricBlackIsZero);
    page->SetCompression(TIFF::eCompressionNone);
    if (orientation != 0)
        page->SetOrientation(orientation);
    // In TIFF, extra sample type 2 is unassociated alpha. The count passed next is 0 when no extra
    // sample is wanted, so the value is then not used.
    const int32_t unassociated = 2;
    page->SetExtraSamples(&unassociated, extra ? 1 : 0);
    // One repeated byte for all samples, which lets the test below find the strip inside the
    // finished file.
    std::vector<unsigned char> data(static_cast<size_t>(w * h * spp), 0x55);
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> samples(new BSE::CMemoryStream(data.data(), data.size()));
    page->SetDataStream(samples, true);
    ASSERT_TRUE(page->Write());
    // Pushes the page out to the file, since the caller opens it by path straight afterwards.
    ASSERT_TRUE(document->GetOutputStream()->Flush());
}

TEST(OcrImage, LoadingRefusesOrientationExtraSamplesCutDataAndLimits) {
    CTempFolder tmp;
    COCRImage image;
    const std::string good = tmp.Path() + "/good.tif";
    WriteTiff(good, 40, 30, 1, 1, false);
    EXPECT_TRUE(LoadTiff(image, good));
    const std::string turned = tmp.Path() + "/turned.tif";
    // Orientation 6 is valid TIFF and ApplyOrientation can handle it, but the loader refuses such
    // a file instead of turning it.
    WriteTiff(turned, 4, 3, 1, 6, false);
    EXPECT_FALSE(LoadTiff(image, turned));
    const std::string alpha = tmp.Path() + "/alpha.tif";
    WriteTiff(alpha, 4, 3, 2, 0, true);
    EXPECT_FALSE(LoadTiff(image, alpha));
    // The strip cut short: the file is read to its end but the rows are not all there.
    std::ifstream in(good, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // This stream holds the complete bytes of good.tif, so it loads from memory as it did from
    // disk. The limit checks below reuse it, which makes the limit the only difference between
    // success and refusal.
    BSE::CObjectPtr<BSE::CMemoryStream> cut(new BSE::CMemoryStream(
        reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(image.LoadFromTiff(cut));
    {
        // The image has 40 x 30 = 1200 pixels, over the 1000 allowed. The guard's block ends
        // before the width check, so each limit is tried alone.
        BSE::CLimitGuard guard(BSE::ELimit::ImagePixels, 1000);
        // The earlier load moved the read position; without rewinding, the refusal could come from
        // that instead of the limit.
        cut->Reset();
        EXPECT_FALSE(image.LoadFromTiff(cut));
    }
    {
        // One less than the width of 40, which tests the border of the limit.
        BSE::CLimitGuard guard(BSE::ELimit::ImageWidth, 39);
        cut->Reset();
        EXPECT_FALSE(image.LoadFromTiff(cut));
    }
    // The image is left as the last successful load had it.
    EXPECT_EQ(image.m_iWidth, 40);
    EXPECT_EQ(image.m_iHeight, 30);
    // Data beyond the file: the strip byte count and offset point past the end.
    std::string truncated = bytes;
    // A full row of 40 equal bytes is searched for, as a shorter run could turn up among the tags.
    const size_t strip = bytes.find(std::string(40, '\x55'));
    ASSERT_NE(strip, std::string::npos);
    // The strip has 1200 bytes; its second half, rows 15 to 29, is removed while the tags still
    // describe all 30 rows.
    truncated.erase(strip + 600, 600);
    BSE::CObjectPtr<BSE::CMemoryStream> short_(new BSE::CMemoryStream(
        reinterpret_cast<const unsigned char*>(truncated.data()), truncated.size()));
    EXPECT_FALSE(image.LoadFromTiff(short_));
    // A null stream is an ordinary failure for the loader, not a crash.
    EXPECT_FALSE(image.LoadFromTiff(nullptr));
}

// The stream presents the six sample bytes as a read-only file. The steps build on each other,
// since each one starts at the position the last one left.
TEST(OcrImage, SamplesStream) {
    COCRImage image;
    Fill(image, 3, 2, 8, {1, 2, 3, 4, 5, 6});
    BSE::CObjectPtr<TIFF::COcrImageSamplesStream> s(new TIFF::COcrImageSamplesStream(image));
    EXPECT_TRUE(s->IsValid());
    EXPECT_EQ(s->GetLength(), 6);
    EXPECT_TRUE(s->IsReReadable());
    EXPECT_FALSE(s->IsFile());
    EXPECT_EQ(s->GetName(), nullptr);
    EXPECT_EQ(s->GetBlockSize(), 8192u);
    unsigned char b[8] = {};
    // A negative position counts from the end: -1 is offset 5, so a read of 8 bytes gets just the
    // last one.
    EXPECT_TRUE(s->Seek(-1));
    EXPECT_EQ(s->Read(b, 8), 1u);
    EXPECT_EQ(b[0], 6);
    EXPECT_TRUE(s->Seek(2));
    EXPECT_EQ(s->Tell(), 2);
    // Skipping past either end stops there: 2 + 100 becomes 6, and 6 - 100 becomes 0.
    EXPECT_TRUE(s->Skip(100));
    EXPECT_EQ(s->Tell(), 6);
    EXPECT_TRUE(s->Skip(-100));
    EXPECT_EQ(s->Tell(), 0);
    // -1 behaves differently from -100: from position 0 it moves to the end instead of staying at
    // the start.
    EXPECT_TRUE(s->Skip(-1));
    EXPECT_EQ(s->Tell(), 6);
    EXPECT_TRUE(s->Reset());
    EXPECT_EQ(s->Read(b, 4), 4u);
    EXPECT_EQ(b[3], 4);
    // Four of the six bytes are read already, so this gets the remaining 2, and the next call
    // returns 0 for the end.
    EXPECT_EQ(s->ReadEx(b, 4), 2);
    EXPECT_EQ(s->ReadEx(b, 4), 0);
    EXPECT_EQ(s->Write(b, 4), 0u);
}

TEST(OcrImage, ImageDescription) {
    COCRImage image;
    image.m_iWidth = 7;
    image.m_iHeight = 9;
    image.m_dResX = 72;
    image.m_dResY = 96;
    image.m_iRotation = 180;
    image.m_dSkew = 0.25;
    // 500 characters are more than the description's name field takes: 399 are kept and index 399
    // holds the terminator. Without a name the field is an empty string.
    std::vector<unsigned short> name(500, 'n');
    name.push_back(0);
    const TIFF::COcrImageInfo info(image, name.data());
    EXPECT_EQ(info.m_iWidth, 7);
    EXPECT_EQ(info.m_iHeight, 9);
    EXPECT_EQ(info.m_dResY, 96);
    EXPECT_EQ(info.m_iRotation, 180);
    EXPECT_EQ(info.m_dSkew, 0.25);
    EXPECT_EQ(info.m_szName[398], 'n');
    EXPECT_EQ(info.m_szName[399], 0);
    const TIFF::COcrImageInfo none(image);
    EXPECT_EQ(none.m_szName[0], 0);
}

// An engine in the test program, counting its calls.
class CCountingEngine : public TIFF::COCREngine {
public:
    void Reserved1() override {}
    bool IsOk() override { return true; }
    // The pointer leads into m_text, so it is valid only while the engine lives and the text is
    // unchanged.
    const unsigned short* GetErrorText() override { return m_text.GetData(); }
    bool SetLanguages(const char*) override { return true; }
    bool SetParameters(const char*) override { return true; }
    // COcrJob takes 0 as a failed start and another value, such as the 5 used below, as the job's
    // number.
    int32_t StartJob(COCRImage*, bool) override { return m_iStart; }
    int32_t WaitJob(int, bool) override { return m_iStatus; }
    TIFF::COCRResult* GetResult(int) override { return nullptr; }
    COCRImage* GetImage(int) override { return nullptr; }
    void Reserved3(int) override {}
    void ReleaseJob(int job) override {
        ++m_nReleased;
        m_iReleasedJob = job;
    }
    BSE::CBasicString<unsigned short> m_text{"engine says no"};
    // Set by the test to script the engine's answers, and read back to see releases. With m_iStart
    // at 0, starting fails until the test changes it.
    int m_iStart = 0, m_iStatus = 0, m_nReleased = 0, m_iReleasedJob = 0;
};

// Reads the last error of this thread. Only a CContextError carries a "msg" text; for others the
// result is empty and just the code counts, which is 0 after a success. Get is dereferenced
// unchecked, so it has to return an object even when there is no error.
std::string LastErrorText(uint32_t& code) {
    const BSE::IError* error = BSE::CTLSError::Get();
    code = error->GetCode();
    const auto* context = dynamic_cast<const BSE::CContextError*>(error);
    return context != nullptr ? Narrow16(context->GetProperties().GetText("msg")) : "";
}

// The engine is declared before the jobs and outlives them, because a job's destructor calls back
// into it.
TEST(OcrJob, StartWaitAndReleaseReportTheEngine) {
    CCountingEngine engine;
    COCRImage image;
    uint32_t code = 0;
    {
        TIFF::COcrJob job;
        EXPECT_FALSE(job.Start(&engine, &image, true));
        EXPECT_EQ(LastErrorText(code), "engine says no");
        EXPECT_EQ(code, 0x8A0E0002u);
        // The start failed, so there is no job to give back: neither this call nor the destructor
        // may reach the engine.
        job.Release();
    }
    EXPECT_EQ(engine.m_nReleased, 0);
    {
        TIFF::COcrJob job;
        job.Release();
        EXPECT_EQ(engine.m_nReleased, 0);
        engine.m_iStart = 5;
        ASSERT_TRUE(job.Start(&engine, &image, true));
        // A successful start also clears the error left by the failed one above; the same holds
        // for Wait further down.
        LastErrorText(code);
        EXPECT_EQ(code, 0u);
        // A status other than 0 is passed through to the caller and recorded with the engine's
        // text.
        engine.m_iStatus = 2;
        EXPECT_EQ(job.Wait(true), 2);
        EXPECT_EQ(LastErrorText(code), "engine says no");
        EXPECT_EQ(code, 0x8A0E0002u);
        engine.m_iStatus = 0;
        EXPECT_EQ(job.Wait(true), 0);
        LastErrorText(code);
        EXPECT_EQ(code, 0u);
    }
    // Nothing called Release after the successful start, so the single release comes from the
    // job's destructor.
    EXPECT_EQ(engine.m_nReleased, 1);
    EXPECT_EQ(engine.m_iReleasedJob, 5);
}

// Writes the tree as version 4 XML with fixed image descriptions, so that two results can be
// compared as text and differ only where the trees do.
std::string SaveV4(TIFF::COCRResult& result) {
    TIFF::COcrImageInfo page, deskewed, mask;
    ocrtest::FullImages(page, deskewed, mask);
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
    EXPECT_TRUE(TIFF::CXmlSerializer::Save(result, 4, *out, page, &deskewed, &mask));
    std::vector<unsigned char> bytes;
    // Writing left the position at the end; reading has to begin at the start.
    out->Reset();
    out->ReadToBuffer(bytes);
    return std::string(bytes.begin(), bytes.end());
}

// The tree and image an engine of a separately built plug-in answers read as this program built
// them: the layouts and virtual orders agree.
TEST(OcrAbi, PluginTreeAndImageReadAsBuilt) {
    CEnvGuard env("PDFOCRPLUGINPATH", PluginFolder("abi").c_str());
    TIFF::COCRPluginManager manager;
    TIFF::IOCRPlugin* plugin = manager.FindOcrPlugin("abi test");
    ASSERT_NE(plugin, nullptr);
    const BSE::CBasicString<unsigned short> params("construction");
    TIFF::COCREngine* engine = plugin->CreateEngine(params.GetData());
    ASSERT_NE(engine, nullptr);
    // This engine gives its construction parameter back as error text, which shows that the string
    // crossed the plug-in border intact.
    EXPECT_EQ(Narrow16(engine->GetErrorText()), "construction");
    EXPECT_TRUE(engine->SetParameters("p"));
    EXPECT_TRUE(engine->SetLanguages("l"));
    COCRImage image;
    // The input is 4 x 1 and the expected answer 3 x 2, so handing back the input image would be
    // noticed.
    Fill(image, 4, 1, 8, {1, 2, 3, 4});
    {
        // The block ends the job before DestroyEngine below; otherwise the destructor would
        // release the job on a destroyed engine.
        TIFF::COcrJob job;
        ASSERT_TRUE(job.Start(engine, &image, true));
        ASSERT_EQ(job.Wait(true), 0);
        COCRImage* processed = job.GetImage();
        ASSERT_NE(processed, nullptr);
        EXPECT_EQ(processed->m_iWidth, 3);
        EXPECT_EQ(processed->m_iHeight, 2);
        EXPECT_EQ(processed->m_iBitsPerPixel, 8);
        EXPECT_EQ(processed->m_iBytesPerRow, 3);
        // 150.5, 200.25 and -0.125 are exact in binary, so comparing them for equality is sound.
        EXPECT_EQ(processed->m_dResX, 150.5);
        EXPECT_EQ(processed->m_dResY, 200.25);
        EXPECT_FALSE(processed->m_bWantProcessedImage);
        EXPECT_FALSE(processed->m_bEngineOption);
        EXPECT_EQ(processed->m_iRotation, 270);
        EXPECT_EQ(processed->m_dSkew, -0.125);
        EXPECT_EQ(Samples(*processed), (std::vector<unsigned char>{1, 2, 3, 4, 5, 6}));
        TIFF::COCRResult* result = job.GetResult();
        ASSERT_NE(result, nullptr);
        const std::string xml = SaveV4(*result);
        // The plug-in's tree is compared with one built here and then with the stored file. The
        // file also catches a change that alters both trees in the same way.
        TIFF::COCRResult local;
        ocrtest::BuildFullTree(local);
        EXPECT_EQ(xml, SaveV4(local));
        std::ifstream fixture(std::string(PDFA_OCR_FIXTURES) + "/abi-tree-v4.xml", std::ios::binary);
        const std::string expected((std::istreambuf_iterator<char>(fixture)), std::istreambuf_iterator<char>());
        EXPECT_EQ(xml, expected);
    }
    // The engine goes back to the plug-in that created it, so allocation and destruction stay in
    // the same module.
    plugin->DestroyEngine(engine);
}

} // namespace
