// The OCR layer in process: defaults, engine selection, the export file, the processed-image
// stream, orientations, the prepared image and the candidate test.
#include <gtest/gtest.h>

#include "converter/ocr/ocrcontent.h"
#include "ocr/pdf/ocrimagesource.h"
#include "images/object/image.h"
#include "ocr_test_util.h"
#include "ocrdoubles.h"
#include "pdf/document/page.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"
#include "streams/filestream.h"

namespace {

using namespace ocrtest;

// Widens each byte to one 16-bit unit and adds the closing zero, so that data() can serve as a
// zero-terminated string; an empty text gives just that zero. The cast to unsigned char prevents
// sign extension: where char is signed, byte E9 would otherwise become FFE9. Callers pass
// U16(...).data() straight into a call, where the temporary vector lives until the full expression
// ends; a pointer stored for later would dangle.
std::vector<unsigned short> U16(const char* sz) {
    std::vector<unsigned short> out;
    for (; *sz != 0; ++sz)
        out.push_back(static_cast<unsigned char>(*sz));
    out.push_back(0);
    return out;
}

// A plug-in that counts the engines it made and fails on the parameter "bad".
class CCountingPlugin : public BSE::CObject, public TIFF::IOCRPlugin {
public:
    // An inert engine: the tests using this plug-in only select engines and never open an input,
    // so the job methods return fixed values and hold no state.
    class CEngine : public TIFF::COCREngine {
    public:
        void Reserved1() override {}
        bool IsOk() override { return true; }
        const unsigned short* GetErrorText() override { return m_none.GetData(); }
        bool SetLanguages(const char*) override { return true; }
        bool SetParameters(const char*) override { return true; }
        int32_t StartJob(TIFF::COCRImage*, bool) override { return 0; }
        int32_t WaitJob(int, bool) override { return -1; }
        TIFF::COCRResult* GetResult(int) override { return nullptr; }
        TIFF::COCRImage* GetImage(int) override { return nullptr; }
        void Reserved3(int) override {}
        void ReleaseJob(int) override {}
        BSE::CBasicString<unsigned short> m_none{"none"};
    };
    bool IsValid() const override { return true; }
    const char* GetName() const override { return "Counting"; }
    // Records the parameters before deciding the outcome, so a refused request shows up in
    // m_parameters too. A null pointer is stored as "(null)" and an empty string as "", which lets
    // a test tell "no parameters" from "empty parameters".
    TIFF::COCREngine* CreateEngine(const unsigned short* sz) override {
        m_parameters.push_back(sz == nullptr ? "(null)" : std::string());
        if (sz != nullptr)
            for (; *sz != 0; ++sz)
                m_parameters.back().push_back(static_cast<char>(*sz));
        // The refusal comes before the counter is raised, so m_nCreated counts just the engines
        // handed out and can be compared with m_nDestroyed at the end.
        if (m_parameters.back() == "bad")
            return nullptr;
        ++m_nCreated;
        return new CEngine();
    }
    // Engines come back to the plug-in that made them, which is what makes the count of destroyed
    // engines complete.
    void DestroyEngine(TIFF::COCREngine* p) override {
        ++m_nDestroyed;
        delete p;
    }
    const unsigned short* GetLastError() const override { return m_error.GetData(); }
    // SetEngine is expected to pass this text on as its own m_errorText when creation fails.
    BSE::CBasicString<unsigned short> m_error{"bad parameters"};

    int m_nCreated = 0;
    int m_nDestroyed = 0;
    std::vector<std::string> m_parameters;
};

TEST(OcrLayer, Defaults) {
    PDF::COCRProcessor ocr(nullptr);
    EXPECT_EQ(ocr.m_nMode, 1);
    EXPECT_EQ(ocr.m_dResolution, 300.0);
    EXPECT_EQ(ocr.m_dThresholdResolution, 400.0);
    EXPECT_EQ(ocr.m_nJpegQuality, 80);
    EXPECT_EQ(ocr.GetTextColor().m_nCount, 0);
    EXPECT_FALSE(ocr.GetReembedImage());
    EXPECT_EQ(ocr.GetEngine(), nullptr);
}

// Without an installed plug-in loader no engine can be set, and the error text says why.
TEST(OcrLayer, DefaultRegistryRefusesEngines) {
    // The loader is set by a free function, not on a processor, so one installed by another test
    // would still be in force here. Clearing it makes the result independent of the order in which
    // tests run.
    TIFF::SetOcrPluginLoader(nullptr);
    PDF::COCRProcessor ocr(nullptr);
    EXPECT_FALSE(ocr.SetEngine(U16("tesseract@eng").data()));
    EXPECT_EQ(ocr.GetEngine(), nullptr);
    EXPECT_NE(ocr.m_errorText.find("tesseract"), std::string::npos) << ocr.m_errorText;
    EXPECT_FALSE(ocr.m_errorText.empty());
}

// The counters run on through the whole test, so the steps depend on their order. Engines are made
// for "a=1", "a=2", the empty parameters and "x", four in all; repeats of the current selection
// and the refused "bad" add none. An equal selection must keep the same engine, while a changed
// one must destroy the old engine.
TEST(OcrLayer, SetEngineKeepsOrRenewsTheEngine) {
    TIFF::SetOcrPluginLoader(nullptr);
    // Held outside the inner block so that the counters can still be read once the processor is
    // gone.
    BSE::CObjectPtr<CCountingPlugin> pPlugin(new CCountingPlugin());
    {
        PDF::COCRProcessor ocr(nullptr);
        ocr.GetPluginRegistry().Add(pPlugin);
        ASSERT_TRUE(ocr.SetEngine(U16("counting@a=1").data()));
        TIFF::COCREngine* pFirst = ocr.GetEngine();
        // The plug-in calls itself "Counting", so this finds it regardless of case, and the same
        // parameters must give back the very same engine rather than an equal new one.
        EXPECT_TRUE(ocr.SetEngine(U16("COUNTING@a=1").data()));
        EXPECT_EQ(ocr.GetEngine(), pFirst);
        EXPECT_EQ(pPlugin->m_nCreated, 1);
        EXPECT_TRUE(ocr.SetEngine(U16("counting@a=2").data()));
        EXPECT_EQ(pPlugin->m_nCreated, 2);
        EXPECT_EQ(pPlugin->m_nDestroyed, 1);
        // A trailing "@" gives empty parameters, none gives no parameters.
        EXPECT_TRUE(ocr.SetEngine(U16("counting@").data()));
        EXPECT_EQ(pPlugin->m_parameters.back(), "");
        EXPECT_TRUE(ocr.SetEngine(U16("Counting").data()));
        EXPECT_EQ(pPlugin->m_nCreated, 3) << "no parameters equal empty ones";
        EXPECT_TRUE(ocr.SetEngine("counting", nullptr));
        EXPECT_EQ(pPlugin->m_nCreated, 3);
        // Creation failure: the plug-in's text, no engine.
        EXPECT_FALSE(ocr.SetEngine(U16("counting@bad").data()));
        EXPECT_EQ(ocr.m_errorText, "bad parameters");
        // A failed change does not fall back to the engine chosen before: the processor is left
        // with none.
        EXPECT_EQ(ocr.GetEngine(), nullptr);
        EXPECT_FALSE(ocr.SetEngine(U16("other").data()));
        EXPECT_NE(ocr.m_errorText.find("other"), std::string::npos);
        // Leaves an engine selected when the block ends, so the comparison after it covers
        // destruction by the processor itself and not just replacement by another SetEngine call.
        ASSERT_TRUE(ocr.SetEngine(U16("counting@x").data()));
    }
    EXPECT_EQ(pPlugin->m_nDestroyed, pPlugin->m_nCreated) << "the processor destroys its engine";
}

TEST(OcrLayer, ExportFileHeaderAndClose) {
    STempDir dir;
    PDF::COCRProcessor ocr(nullptr);
    // The folder "missing" does not exist, so the file can't be created; the failure must leave no
    // half-open export behind.
    EXPECT_FALSE(ocr.SetTextExportFile((dir / "missing/x.tsv").c_str()));
    EXPECT_EQ(ocr.GetTextExport(), nullptr);
    ASSERT_TRUE(ocr.SetTextExportFile((dir / "x.tsv").c_str()));
    ASSERT_NE(ocr.GetTextExport(), nullptr);
    // Read while the export is still open, so the header must have reached the file by the time
    // SetTextExportFile returns, not at closing.
    EXPECT_EQ(ReadFile(dir / "x.tsv"),
              "Page\tImage\tFontSize\tFontName\tFontFamily\tFontStyles\tBaseline\tLeft\tTop\tRight\tBottom\tString\n");
    // A value other than zero, so that the check after CloseInput proves a reset. CloseInput ends
    // the export as well, although no input was opened.
    ocr.m_nPage = 5;
    ocr.CloseInput();
    EXPECT_EQ(ocr.GetTextExport(), nullptr);
    EXPECT_EQ(ocr.m_nPage, 0);
}

TEST(OcrLayer, ProcessedImageStream) {
    TIFF::COcrProcessedImage image;
    image.m_iWidth = 10; // 2 bytes a row at one bit
    image.m_iHeight = 3;
    image.m_iBitsPerPixel = 1;
    image.m_iBytesPerRow = 4;
    // Each row takes 4 bytes, of which (10 + 7) / 8 = 2 carry pixels; the EE bytes are padding.
    // The stream must leave them out, hence a length of 3 x 2 = 6 and not 12.
    image.m_pSamples = new unsigned char[12]{1, 2, 0xEE, 0xEE, 3, 4, 0xEE, 0xEE, 5, 6, 0xEE, 0xEE};
    BSE::CObjectPtr<PDF::COCRImgDecodeFilter> p(new PDF::COCRImgDecodeFilter(&image));
    ASSERT_TRUE(p->IsValid());
    EXPECT_FALSE(p->IsReReadable());
    EXPECT_EQ(p->GetLength(), 6);
    EXPECT_EQ(p->GetBlockSize() % 2, 0u);
    unsigned char buffer[8];
    // Read delivers whole rows only. A request smaller than a row returns 0 and consumes nothing,
    // so 0 does not by itself mean the end; the next read still starts at the first row. With room
    // for 5 bytes it gives two rows (1 2 3 4), and then the last one (5 6).
    EXPECT_EQ(p->Read(buffer, 1), 0u) << "not even one row fits";
    EXPECT_EQ(p->Read(buffer, 5), 4u);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[3], 4);
    EXPECT_EQ(p->Read(buffer, 8), 2u);
    EXPECT_EQ(buffer[1], 6);
    EXPECT_EQ(p->Read(buffer, 8), 0u);
    // The stream is for reading only: a write takes no bytes.
    EXPECT_EQ(p->Write(buffer, 2), 0u);
    // An image without samples must give an invalid filter rather than an empty stream.
    TIFF::COcrProcessedImage none;
    BSE::CObjectPtr<PDF::COCRImgDecodeFilter> q(new PDF::COCRImgDecodeFilter(&none));
    EXPECT_FALSE(q->IsValid());
}

// The engine image is turned upright: a 3 x 2 gray image in each orientation.
TEST(OcrLayer, EngineImageIsTurnedUpright) {
    // The numbers are the TIFF orientation values. The source rows are 1 2 3 and 4 5 6. Value 6 is
    // a clockwise quarter turn: the left column read upwards becomes the first row, giving 4 1, 5
    // 2, 6 3. Values 5 to 8 exchange width and height, so 3 x 2 becomes 2 x 3.
    struct SCase {
        int n;
        int w, h;
        std::vector<unsigned char> expected;
    } cases[] = {
        {1, 3, 2, {1, 2, 3, 4, 5, 6}}, {2, 3, 2, {3, 2, 1, 6, 5, 4}}, {3, 3, 2, {6, 5, 4, 3, 2, 1}},
        {4, 3, 2, {4, 5, 6, 1, 2, 3}}, {6, 2, 3, {4, 1, 5, 2, 6, 3}}, {8, 2, 3, {3, 6, 2, 5, 1, 4}},
        {5, 2, 3, {1, 4, 2, 5, 3, 6}}, {7, 2, 3, {6, 3, 5, 2, 4, 1}},
    };
    for (const auto& c : cases) {
        // A new image for each case, because ApplyOrientation changes the image in place and turns
        // would otherwise add up.
        TIFF::COCRImage image;
        image.m_iWidth = 3;
        image.m_iHeight = 2;
        image.m_iBitsPerPixel = 8;
        image.m_iBytesPerRow = 3;
        image.m_pSamples = new unsigned char[6]{1, 2, 3, 4, 5, 6};
        ASSERT_TRUE(image.ApplyOrientation(c.n));
        EXPECT_EQ(image.m_iWidth, c.w) << c.n;
        EXPECT_EQ(image.m_iHeight, c.h) << c.n;
        EXPECT_EQ(std::vector<unsigned char>(image.m_pSamples, image.m_pSamples + 6), c.expected) << c.n;
    }
}

// Resampling: the threshold counts, -1 never resamples.
TEST(OcrLayer, ResampleThreshold) {
    STempDir dir;
    CPdfBuilder pdf;
    const int n = pdf.AddGrayImage(100, 100);
    // The page is there to make the image reachable as Im1. Its size on this page plays no part
    // below, where each case hands its own matrix to Init.
    pdf.AddPage("/XObject << /Im1 " + std::to_string(n) + " 0 R >>", "q 10 0 0 10 0 0 cm /Im1 Do Q");
    WriteFile(dir / "in.pdf", pdf.Build());
    PDF::InstallContentServices();
    PDF::CDocument document(static_cast<BSE::IErrorContext*>(nullptr));
    BSE::CObjectPtr<BSE::CFileStream> pFile(new BSE::CFileStream((dir / "in.pdf").c_str(), BSE::CFileStream::eRead));
    ASSERT_TRUE(document.Open(pFile.Get(), PDF::CTextString(), false));
    PDF::CPage page(document.GetPageTree()->GetPage(1));
    PDF::CResources resources(page.GetResourcesDict());
    PDF::CImage image(resources.GetXObject(&document, "Im1"));
    ASSERT_FALSE(image.IsNull());
    // The resolution is 100 pixels x 72 / scale. At 12 points that is 600 dpi, above 400, so the
    // image is reduced to 300 dpi: 300 x 12 / 72 = 50 pixels. At 18 points it is exactly 400,
    // which already counts as reaching the threshold and gives 75. At 24 points it is 300, the
    // target itself, so nothing changes even with a threshold of 300.
    struct SCase {
        double scale; // points of the image's side
        double threshold;
        bool bResampled;
        int nWidth;
    } cases[] = {{12, 400, true, 50}, {18, 400, true, 75}, {12, -1, false, 100}, {24, 300, false, 100},
                 {7.2, 400, true, 30}};
    for (const auto& c : cases) {
        // The steps build on each other: Init takes the image and its matrix, LimitResolution may
        // shrink it, PrepareForOcr readies the samples and CopyToOcrImage hands them to the engine
        // image. A new source per case keeps an earlier reduction from carrying over.
        PDF::COcrImageSource prepared;
        ASSERT_TRUE(prepared.Init(image, &document, BSE::CTransformMatrix(c.scale, 0, 0, c.scale, 0, 0)));
        ASSERT_TRUE(prepared.LimitResolution(300, c.threshold));
        EXPECT_EQ(prepared.m_bModified, c.bResampled) << c.scale << " " << c.threshold;
        EXPECT_EQ(prepared.m_format.m_iWidth, c.nWidth);
        ASSERT_TRUE(prepared.PrepareForOcr());
        TIFF::COCRImage engine;
        ASSERT_TRUE(prepared.CopyToOcrImage(engine));
        EXPECT_EQ(engine.m_iWidth, c.nWidth);
        EXPECT_EQ(engine.m_iBitsPerPixel, 8);
        EXPECT_NE(engine.m_pSamples, nullptr);
        EXPECT_EQ(engine.m_iBytesPerRow, c.nWidth);
    }
    // One bit after the conversion.
    PDF::COcrImageSource prepared;
    ASSERT_TRUE(prepared.Init(image, &document, BSE::CTransformMatrix(100, 0, 0, 100, 0, 0)));
    ASSERT_TRUE(prepared.MakeBitonal());
    ASSERT_TRUE(prepared.PrepareForOcr());
    TIFF::COCRImage engine;
    ASSERT_TRUE(prepared.CopyToOcrImage(engine));
    EXPECT_EQ(engine.m_iBitsPerPixel, 1);
    // 100 pixels at one bit need (100 + 7) / 8 = 13 bytes, the last one partly used.
    EXPECT_EQ(engine.m_iBytesPerRow, 13);
    // The stripe pattern makes the pixel at 0, 0 dark (20 hex). It sits in the highest bit of the
    // first byte, and a cleared bit means dark.
    EXPECT_EQ(engine.m_pSamples[0] & 0x80, 0) << "the first pixel is dark";
}

} // namespace

namespace {

// The processed images belong to one document: a second input with the same object numbers is
// recognised again.
TEST(OcrLayer, EachDocumentIsRecognised) {
    STempDir dir;
    CPdfBuilder pdf;
    const int n = pdf.AddGrayImage(60, 40);
    pdf.AddPage("/XObject << /Im1 " + std::to_string(n) + " 0 R >>", "q 300 0 0 200 50 100 cm /Im1 Do Q");
    WriteFile(dir / "in.pdf", pdf.Build());
    WriteFile(dir / "r.txt", "word 4 6 30 10 Alpha\n");
    // Installs doubles that stay in force beyond this test, which is why the loader and the text
    // writer are reset further down. The job count is cleared as well, since it is shared by all
    // users of the fake engine.
    ocrtest::InstallOcrDoubles();
    ocrtest::ResetFakeJobCount();
    {
        PDF::COCRProcessor ocr(nullptr);
        ASSERT_TRUE(ocr.SetEngine(U16(("fake@" + (dir / "r.txt")).c_str()).data())) << ocr.m_errorText;
        // One processor handles the same file twice, so object numbers match exactly. There is no
        // CloseInput between the rounds: OpenInput itself must drop what was kept for the previous
        // document. Results carried over by object number would leave the job count at 1 instead
        // of 2.
        for (const char* szOut : {"a.pdf", "b.pdf"}) {
            BSE::CObjectPtr<BSE::CFileStream> pIn(
                new BSE::CFileStream((dir / "in.pdf").c_str(), BSE::CFileStream::eRead));
            BSE::CObjectPtr<BSE::CFileStream> pOut(new BSE::CFileStream((dir / szOut).c_str(), BSE::CFileStream::eWrite));
            ASSERT_TRUE(ocr.OpenInput(pIn.Get(), PDF::CString()));
            EXPECT_TRUE(ocr.Copy(pOut.Get(), PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr));
        }
        ocr.CloseInput();
    }
    TIFF::SetOcrPluginLoader(nullptr);
    PDF::COcrTextGenerator::SetWriter(nullptr);
    EXPECT_EQ(ocrtest::GetFakeJobCount(), 2);
    // The second output is the one at risk: it must carry the recognised word, and exactly once.
    EXPECT_EQ(CountWord(Words(dir / "b.pdf"), "Alpha"), 1);
}

} // namespace

namespace {

// An engine that reads the image it was given until the job ends: a job still running after the
// wait (status 1) is read again at its release, a finished one (0, 2) no more.
class CReadingPlugin : public BSE::CObject, public TIFF::IOCRPlugin {
public:
    class CEngine : public TIFF::COCREngine {
    public:
        // The status is what every WaitJob call returns, and it also decides how ReleaseJob
        // behaves.
        explicit CEngine(int status) : m_iStatus(status) {}
        void Reserved1() override {}
        bool IsOk() override { return true; }
        const unsigned short* GetErrorText() override { return m_text.GetData(); }
        bool SetLanguages(const char*) override { return true; }
        bool SetParameters(const char*) override { return true; }
        // Keeps the caller's pointer and copies nothing, so the engine depends on the caller to
        // keep both image and samples alive while the job runs.
        int32_t StartJob(TIFF::COCRImage* image, bool) override {
            m_pImage = image;
            return 1;
        }
        int32_t WaitJob(int, bool) override {
            Touch();
            return m_iStatus;
        }
        TIFF::COCRResult* GetResult(int) override { return &m_result; }
        TIFF::COCRImage* GetImage(int) override { return nullptr; }
        void Reserved3(int) override {}
        // With status 1 the job counts as unfinished and the samples are read once more, so
        // freeing them before the release fails the test. With 0 or 2 it notes whether they were
        // already freed. The image object itself must still exist in both cases, as its fields are
        // read here.
        void ReleaseJob(int) override {
            if (m_iStatus != 0 && m_iStatus != 2)
                Touch(); // still working: the samples must be there
            else
                m_bReleasedSeenFree = m_pImage->m_pSamples == nullptr;
            m_pImage = nullptr;
        }
        // Reads every byte of the image, padding included, so that samples freed too early are
        // really accessed and a memory checker can notice. The ASSERT macros leave only this
        // method: a null pointer is reported as a failure and the caller carries on.
        void Touch() {
            ASSERT_NE(m_pImage, nullptr);
            ASSERT_NE(m_pImage->m_pSamples, nullptr);
            for (int i = 0; i < m_pImage->m_iBytesPerRow * m_pImage->m_iHeight; ++i)
                m_nSum += m_pImage->m_pSamples[i];
        }
        int m_iStatus;
        TIFF::COCRImage* m_pImage = nullptr;
        TIFF::COCRResult m_result;
        BSE::CBasicString<unsigned short> m_text{"busy"};
        unsigned m_nSum = 0;
        bool m_bReleasedSeenFree = false;
    };
    explicit CReadingPlugin(int status) : m_iStatus(status) {}
    bool IsValid() const override { return true; }
    const char* GetName() const override { return "reading"; }
    TIFF::COCREngine* CreateEngine(const unsigned short*) override { return m_pEngine = new CEngine(m_iStatus); }
    // Copies the flag out before deleting the engine, because the test looks at it after the
    // engine is gone.
    void DestroyEngine(TIFF::COCREngine* p) override {
        m_bFreedSeen = static_cast<CEngine*>(p)->m_bReleasedSeenFree;
        delete p;
    }
    const unsigned short* GetLastError() const override { return m_none.GetData(); }
    int m_iStatus;
    CEngine* m_pEngine = nullptr;
    bool m_bFreedSeen = false;
    BSE::CBasicString<unsigned short> m_none;
};

TEST(OcrLayer, InputSamplesLiveUntilTheJobEnded) {
    STempDir dir;
    CPdfBuilder pdf;
    const int n = pdf.AddGrayImage(60, 40);
    pdf.AddPage("/XObject << /Im1 " + std::to_string(n) + " 0 R >>", "q 300 0 0 200 50 100 cm /Im1 Do Q");
    WriteFile(dir / "in.pdf", pdf.Build());
    TIFF::SetOcrPluginLoader(nullptr);
    // The three outcomes of the wait: 0 is a finished job, 1 one still running and 2 a failed one.
    // All but 0 must set the processor's error flag.
    for (int status : {0, 1, 2}) {
        SCOPED_TRACE(status);
        // Outlives the processor in the block below. The processor hands its engine back at the
        // latest when it is destroyed, and only then is m_bFreedSeen filled in, so the flag is
        // read after the block.
        BSE::CObjectPtr<CReadingPlugin> plugin(new CReadingPlugin(status));
        {
            PDF::COCRProcessor ocr(nullptr);
            ocr.GetPluginRegistry().Add(plugin);
            ASSERT_TRUE(ocr.SetEngine("reading", nullptr));
            BSE::CObjectPtr<BSE::CFileStream> pIn(new BSE::CFileStream((dir / "in.pdf").c_str(), BSE::CFileStream::eRead));
            BSE::CObjectPtr<BSE::CFileStream> pOut(new BSE::CFileStream((dir / "o.pdf").c_str(), BSE::CFileStream::eWrite));
            ASSERT_TRUE(ocr.OpenInput(pIn.Get(), PDF::CString()));
            ocr.Copy(pOut.Get(), PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr);
            ocr.CloseInput();
            if (status != 0)
                EXPECT_TRUE(ocr.m_bError);
        }
        // Finished or failed jobs had their input freed before the release.
        EXPECT_EQ(plugin->m_bFreedSeen, status != 1);
    }
}

} // namespace
