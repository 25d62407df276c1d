// The program with real plug-ins: engines listed, parameters and languages refused, a failing
// engine leaving the page as it was, and the image an engine is handed.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "../pdf/ocr_image_pdf.h"
#include "ocr_plugin_test_util.h"

namespace {

using namespace ocrplugintest;

struct SRun {
    int m_nExit = -1;
    std::string m_out, m_err;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs the program in the folder with the plug-in path and a trace file.
SRun RunConverter(const std::string& folder, const std::string& pluginPath, const std::string& args) {
    SRun r;
    const std::string command = "cd '" + folder + "' && env PDFOCRPLUGINPATH='" + pluginPath +
                                "' PDF_TRACE_OUTPUT='" + folder + "/trace.csv' '" + PDFA_CONVERTER + "' " + args +
                                " > '" + folder + "/out.txt' 2> '" + folder + "/err.txt'";
    std::fclose(std::fopen((folder + "/trace.csv").c_str(), "w"));
    const int status = std::system(command.c_str());
    r.m_nExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.m_out = ReadAll(folder + "/out.txt");
    r.m_err = ReadAll(folder + "/err.txt") + ReadAll(folder + "/trace.csv");
    return r;
}

// A 16 x 16 gray ramp.
std::string Ramp() {
    std::string image;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.push_back(static_cast<char>(x * 16));
    return image;
}

// One page showing the image (its entries and samples) under the matrix.
void WritePdf(const std::string& path,
              const std::string& entries = "/Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8",
              const std::string& image = Ramp(), const std::string& cm = "200 0 0 200 0 0") {
    std::ofstream(path, std::ios::binary) << ocrpdftest::ImagePdf(entries, image, cm);
}

// The largest difference of two gray renderings at 20 dpi; -1 when they differ in size.
int RenderDifference(const std::string& folder, const std::string& a, const std::string& b) {
    const std::string command = "cd '" + folder + "' && pdftoppm -r 20 -gray " + a + " ra && pdftoppm -r 20 -gray " +
                                b + " rb";
    if (std::system(command.c_str()) != 0)
        return -1;
    const std::string x = ReadAll(folder + "/ra-1.pgm"), y = ReadAll(folder + "/rb-1.pgm");
    if (x.size() != y.size() || x.empty())
        return -1;
    int d = 0;
    for (size_t i = 0; i < x.size(); ++i)
        d = std::max(d, std::abs(static_cast<unsigned char>(x[i]) - static_cast<unsigned char>(y[i])));
    return d;
}

class OcrEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(PDFA_CONVERTER))
            GTEST_SKIP() << "the program is not built";
        WritePdf(m_tmp.Path() + "/in.pdf");
    }
    CTempFolder m_tmp;
};

TEST_F(OcrEndToEnd, ListsTheReplayEngine) {
    const SRun r = RunConverter(m_tmp.Path(), PDFA_OCR_PLUGIN_DIR, "-le");
    EXPECT_EQ(r.m_nExit, 0);
    // The Tesseract plug-in is built beside it when its libraries are there (in folder order).
    const bool tesseract = fs::exists(std::string(PDFA_OCR_PLUGIN_DIR) + "/tesseract.ocr");
    const std::string a = " - Replay\n", b = tesseract ? " - Tesseract\n" : "";
    const std::string head = "List of available OCR engines:\n", tail = "End of list.\n";
    EXPECT_TRUE(r.m_out == head + a + b + tail || r.m_out == head + b + a + tail) << r.m_out;
    // A plug-in in the working directory named by a relative path is not loaded.
    CopyPlugin("abi", m_tmp.Path() + "/replay.ocr");
    const SRun relative = RunConverter(m_tmp.Path(), ".", "-le");
    EXPECT_EQ(relative.m_out, "List of available OCR engines:\nEnd of list.\n");
    EXPECT_NE(relative.m_err.find("not an absolute path"), std::string::npos);
}

TEST_F(OcrEndToEnd, RefusedParametersAndLanguagesStopTheRun) {
    const SRun p = RunConverter(m_tmp.Path(), PluginFolder("refuse"), "-ocr refuse -ocp bad in.pdf out.pdf");
    EXPECT_EQ(p.m_nExit, 3);
    EXPECT_NE(p.m_err.find("Couldn't set parameters bad: refused parameters\n"), std::string::npos) << p.m_err;
    const SRun l = RunConverter(m_tmp.Path(), PluginFolder("refuse"), "-ocr refuse -ocp good -ocl bad in.pdf out.pdf");
    EXPECT_EQ(l.m_nExit, 3);
    EXPECT_NE(l.m_err.find("Couldn't set languages bad: refused languages\n"), std::string::npos) << l.m_err;
    const SRun missing = RunConverter(m_tmp.Path(), PluginFolder("refuse"), "-ocr xyz in.pdf out.pdf");
    EXPECT_EQ(missing.m_nExit, 3);
    EXPECT_NE(missing.m_err.find("Couldn't set OCR engine xyz: Plugin 'xyz' not found"), std::string::npos);
}

// An engine failing on an image ends the conversion with the engine's text (result 4), which the
// log names; without OCR the same input converts and renders as it did.
TEST_F(OcrEndToEnd, FailingEngineEndsTheConversionWithItsText) {
    const SRun r = RunConverter(m_tmp.Path(), PluginFolder("nolicense"), "-ocr 'no license' in.pdf out.pdf");
    EXPECT_EQ(r.m_nExit, 4) << r.m_err;
    EXPECT_NE(r.m_err.find("OCR failed: no license"), std::string::npos) << r.m_err;
    const std::string log = ReadAll(m_tmp.Path() + "/out-log.txt");
    EXPECT_NE(log.find("* OCR error: 'no license'.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("* Abort conversion: OCR error: 'no license'."), std::string::npos) << log;
    const SRun plain = RunConverter(m_tmp.Path(), PluginFolder("nolicense"), "in.pdf plain.pdf");
    EXPECT_EQ(plain.m_nExit, 0) << plain.m_err;
    // The conversion's calibrated gray differs from DeviceGray by a few levels.
    const int d = RenderDifference(m_tmp.Path(), "in.pdf", "plain.pdf");
    EXPECT_GE(d, 0);
    EXPECT_LE(d, 16);
}

TEST_F(OcrEndToEnd, ReplayEngineSeesThePreparedImage) {
    const std::string jobs = m_tmp.Folder("jobs");
    fs::copy_file(std::string(PDFA_OCR_FIXTURES) + "/abi-tree-v4.xml", jobs + "/job-1.xml");
    std::ofstream(jobs + "/job-1.expect") << "16 16 8 5.76 5.76\n";
    const std::string args = "-ocr 'Replay@" + jobs + "' in.pdf out.pdf";
    const SRun ok = RunConverter(m_tmp.Path(), PDFA_OCR_PLUGIN_DIR, args);
    EXPECT_NE(ok.m_err.find(" - ocr successful"), std::string::npos) << ok.m_err;
    std::ofstream(jobs + "/job-1.expect") << "16 16 1 5.76 5.76\n";
    const SRun wrong = RunConverter(m_tmp.Path(), PDFA_OCR_PLUGIN_DIR, args);
    EXPECT_NE(wrong.m_err.find("Expected 16 x 16, 1 bits, 5.76 x 5.76 dpi; got 16 x 16, 8 bits, 5.76 x 5.76 dpi"),
              std::string::npos)
        << wrong.m_err;
}

// The image an engine is handed, checked by the Replay engine's expectation per case.
TEST_F(OcrEndToEnd, PreparedImagesAsTheEngineSeesThem) {
    const std::string jobs = m_tmp.Folder("jobs");
    fs::copy_file(std::string(PDFA_OCR_FIXTURES) + "/abi-tree-v4.xml", jobs + "/job-1.xml");
    struct SCase {
        const char* name;
        std::string entries, samples, cm, expect;
    } cases[] = {
        {"CMYK to 8-bit RGB", "/Width 16 /Height 16 /ColorSpace /DeviceCMYK /BitsPerComponent 8",
         std::string(1024, '\x20'), "16 0 0 16 0 0", "16 16 24 72 72"},
        {"16-bit gray to 8 bits", "/Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 16",
         std::string(512, '\x70'), "16 0 0 16 0 0", "16 16 8 72 72"},
        {"1-bit Indexed to 1 bit", "/Width 16 /Height 16 /ColorSpace [/Indexed /DeviceRGB 1 <000000FFFFFF>] /BitsPerComponent 1",
         std::string(32, '\x0F'), "16 0 0 16 0 0", "16 16 1 72 72"},
        {"400 x 600 dpi to 300 x 300", "/Width 40 /Height 60 /ColorSpace /DeviceGray /BitsPerComponent 8",
         std::string(2400, '\x80'), "7.2 0 0 7.2 0 0", "30 30 8 300 300"},
        {"399 dpi kept", "/Width 40 /Height 40 /ColorSpace /DeviceGray /BitsPerComponent 8", std::string(1600, '\x80'),
         "7.218045 0 0 7.218045 0 0", "40 40 8 399 399"},
        {"300 x 500 dpi to 300 x 300", "/Width 40 /Height 60 /ColorSpace /DeviceGray /BitsPerComponent 8",
         std::string(2400, '\x80'), "9.6 0 0 8.64 0 0", "40 36 8 300 300"},
        {"36 dpi", "/Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8", Ramp(), "32 0 0 32 0 0",
         "16 16 8 36 36"},
    };
    const std::string args = "-ocr 'Replay@" + jobs + "' in.pdf out.pdf";
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        WritePdf(m_tmp.Path() + "/in.pdf", c.entries, c.samples, c.cm);
        std::ofstream(jobs + "/job-1.expect") << c.expect << "\n";
        const SRun r = RunConverter(m_tmp.Path(), PDFA_OCR_PLUGIN_DIR, args);
        EXPECT_NE(r.m_err.find(" - ocr successful"), std::string::npos) << r.m_err;
    }
    // Threshold -1: the 400 x 600 dpi image is handed over as it is.
    WritePdf(m_tmp.Path() + "/in.pdf", cases[3].entries, cases[3].samples, cases[3].cm);
    std::ofstream(jobs + "/job-1.expect") << "40 60 8 400 600\n";
    const SRun kept = RunConverter(m_tmp.Path(), PDFA_OCR_PLUGIN_DIR, "-oct -1 " + args);
    EXPECT_NE(kept.m_err.find(" - ocr successful"), std::string::npos) << kept.m_err;
    // An image shown at no size is not recognised.
    WritePdf(m_tmp.Path() + "/in.pdf", cases[6].entries, cases[6].samples, "0 0 0 0 10 10");
    const SRun none = RunConverter(m_tmp.Path(), PDFA_OCR_PLUGIN_DIR, args);
    EXPECT_EQ(none.m_err.find("Do ocr of image"), std::string::npos) << none.m_err;
    EXPECT_NE(none.m_err.find("Image not recognised"), std::string::npos) << none.m_err;
}

} // namespace
