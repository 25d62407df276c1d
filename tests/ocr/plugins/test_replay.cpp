// The Replay engine (replay.ocr) loaded as any plug-in: recorded trees, processed images and
// expectations on the image it is given.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ocr/ocrengine.h"
#include "ocr/ocrimageinfo.h"
#include "ocr/ocrplugin.h"
#include "ocr/ocrxml.h"
#include "ocr_fixture_tree.h"
#include "ocr_plugin_test_util.h"
#include "streams/filestream.h"

namespace {

using namespace ocrplugintest;

// Fills a temporary folder with numbered recordings, points one Replay engine at it and runs four
// jobs in a row. The n-th job started reads the files named job-n, so the order of the blocks in
// the test decides which recording each job meets. The helpers write those files and build the
// input image; a failed ASSERT in a helper leaves only the helper, not the test that called it.
void WriteText(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

void WriteTree(const std::string& path) {
    TIFF::COCRResult result;
    ocrtest::BuildFullTree(result);
    TIFF::COcrImageInfo page, deskewed, mask;
    ocrtest::FullImages(page, deskewed, mask);
    BSE::CObjectPtr<BSE::CFileStream> out(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eWrite));
    ASSERT_TRUE(TIFF::CXmlSerializer::Save(result, 4, *out, page, &deskewed, nullptr));
}

// Frees the old samples first, so that an image can be filled again. Rows have no padding: at one
// byte a pixel the row length is the width, so 5 x 2 takes 10 bytes.
void GrayImage(TIFF::COCRImage& image, int w, int h, double res) {
    image.FreeSamples();
    image.m_iWidth = w;
    image.m_iHeight = h;
    image.m_iBitsPerPixel = 8;
    image.m_iBytesPerRow = w;
    image.m_dResX = image.m_dResY = res;
    image.m_pSamples = new unsigned char[static_cast<size_t>(w * h)];
    std::memset(image.m_pSamples, 0x80, static_cast<size_t>(w * h));
}

TEST(OcrReplay, AnswersRecordedJobsAndChecksExpectations) {
    CEnvGuard env("PDFOCRPLUGINPATH", PDFA_OCR_PLUGIN_DIR);
    TIFF::COCRPluginManager manager;
    testing::internal::CaptureStdout();
    manager.ListOcrEngines();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("\n - Replay\n"), std::string::npos);
    TIFF::IOCRPlugin* plugin = manager.FindOcrPlugin("replay");
    ASSERT_NE(plugin, nullptr);
    const BSE::CBasicString<unsigned short> relative("jobs");
    // No engine exists after a refused construction text, so the message is read from the plug-in;
    // job errors further down are read from the engine.
    EXPECT_EQ(plugin->CreateEngine(relative.GetData()), nullptr);
    EXPECT_EQ(Narrow16(plugin->GetLastError()), "The Replay engine needs an absolute folder as its construction text");

    CTempFolder tmp;
    WriteTree(tmp.Path() + "/job-1.xml");
    // Width, height, bits per pixel and the two resolutions in dpi; this line matches the input
    // image built below.
    WriteText(tmp.Path() + "/job-1.expect", "4 3 8 150 150\n");
    {
        TIFF::COCRImage processed;
        // Differs from the 4 x 3 input at 150 dpi in size and resolution, so that the checks for 5
        // and 300 can only pass on the recorded image.
        GrayImage(processed, 5, 2, 300);
        BSE::CObjectPtr<BSE::CFileStream> out(
            new BSE::CFileStream((tmp.Path() + "/job-1.tif").c_str(), BSE::CFileStream::eWrite));
        ASSERT_TRUE(processed.SaveAsTiff(out, true));
    }
    WriteTree(tmp.Path() + "/job-2.xml");
    // Only the bits differ from the input (1 against 8).
    WriteText(tmp.Path() + "/job-2.expect", "4 3 1 150 150\n");
    WriteTree(tmp.Path() + "/job-3.xml");

    const BSE::CBasicString<unsigned short> folder(tmp.Path().c_str());
    TIFF::COCREngine* engine = plugin->CreateEngine(folder.GetData());
    ASSERT_NE(engine, nullptr);
    TIFF::COCRImage input;
    GrayImage(input, 4, 3, 150);
    {
        TIFF::COcrJob job;
        ASSERT_TRUE(job.Start(engine, &input, true));
        ASSERT_EQ(job.Wait(true), 0);
        TIFF::COCRImage* processed = job.GetImage();
        ASSERT_NE(processed, nullptr);
        EXPECT_EQ(processed->m_iWidth, 5);
        EXPECT_EQ(processed->m_dResX, 300);
        ASSERT_NE(job.GetResult(), nullptr);
        EXPECT_EQ(Narrow16(job.GetResult()->m_sEngineVersion.GetData()), "7.0 beta");
    }
    {
        TIFF::COcrJob job;
        ASSERT_TRUE(job.Start(engine, &input, true));
        // A mismatch does not stop the job from starting; it shows as status 2 from Wait.
        EXPECT_EQ(job.Wait(true), 2);
        EXPECT_EQ(Narrow16(engine->GetErrorText()),
                  "Expected 4 x 3, 1 bits, 150 x 150 dpi; got 4 x 3, 8 bits, 150 x 150 dpi");
    }
    input.m_bWantProcessedImage = false;
    {
        TIFF::COcrJob job;
        ASSERT_TRUE(job.Start(engine, &input, true));
        EXPECT_EQ(job.Wait(true), 0);
        EXPECT_EQ(job.GetImage(), nullptr);
    }
    {
        // No job-4.xml: the job fails with the file named.
        TIFF::COcrJob job;
        ASSERT_TRUE(job.Start(engine, &input, true));
        EXPECT_EQ(job.Wait(true), 2);
        EXPECT_NE(Narrow16(engine->GetErrorText()).find("job-4.xml"), std::string::npos);
    }
    // The engine goes back to the plug-in that created it, after the last job has left its block.
    plugin->DestroyEngine(engine);
}

} // namespace
