// The pdfrender test tool: the raster of a page's CropBox at the asked resolution, turned by the
// page's rotation, as PPM or PGM; its exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "../pdf/content/content_test_util.h"
#include "../pdf/objects/tool_test_util.h"

namespace {

// The process id in the name keeps test runs going on at the same time from overwriting each
// other's files.
std::string Write(const std::string& name, const std::string& data) {
    const std::string path = testing::TempDir() + "pdfrender_" + std::to_string(getpid()) + "_" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    return path;
}

// Gives, for example, "P6 200x200", or an empty string when the file is absent or its first three
// fields do not parse. The failing cases expect that empty string.
std::string Header(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return "";
    char magic[3] = {};
    int w = 0, h = 0;
    // The width 2 leaves room in magic for the terminating null.
    const int n = std::fscanf(f, "%2s %d %d", magic, &w, &h);
    std::fclose(f);
    return n == 3 ? std::string(magic) + " " + std::to_string(w) + "x" + std::to_string(h) : "";
}

TEST(PdfRender, WritesThePageRaster) {
    const std::string content = "q 10 10 50 50 re W n 0 0 1 rg 0 0 200 200 re f Q";
    std::string pdf = contenttest::PagePdf(content, "");
    const std::string plain = Write("plain.pdf", pdf);
    // 23 is the length of the text searched for. replace changes pdf itself, so plain.pdf has to
    // be written before this.
    const std::string rotated = pdf.replace(pdf.find("/MediaBox [0 0 200 200]"), 23, "/MediaBox [0 0 200 100] /Rotate 90");
    const std::string turned = Write("turned.pdf", rotated);
    const std::string out = testing::TempDir() + "pdfrender_" + std::to_string(getpid()) + ".pnm";
    // Sizes are points * dpi / 72: 200 pt at 36 dpi gives 100 pixels. The 417 expected without
    // --dpi fits 150 dpi, 416.67 rounded up. The turned page of 200 x 100 comes out as 100x200.
    struct SCase {
        std::vector<std::string> m_args;
        int m_nExit;
        std::string m_header;
    } cases[] = {
        {{plain, out, "--dpi", "72"}, 0, "P6 200x200"},
        {{plain, out, "--dpi", "36", "--gray", "--no-aa"}, 0, "P5 100x100"},
        {{plain, out}, 0, "P6 417x417"},
        {{turned, out, "--dpi", "72", "--flags", "40"}, 0, "P6 100x200"},
        {{plain, out, "--page", "2"}, 1, ""},
        {{plain + ".missing", out}, 1, ""},
        {{plain}, 2, ""},
        {{plain, out, "--dpi", "0"}, 2, ""},
        {{plain, out, "--bogus"}, 2, ""},
    };
    for (const SCase& c : cases) {
        // Without this, a case that writes nothing would read the raster left by the case before
        // it.
        std::remove(out.c_str());
        std::vector<std::string> argv = {tooltest::ToolPath("pdfrender")};
        argv.insert(argv.end(), c.m_args.begin(), c.m_args.end());
        const tooltest::SProcess r = tooltest::RunProcess(argv);
        SCOPED_TRACE(c.m_args.back());
        EXPECT_EQ(r.m_nExit, c.m_nExit) << r.m_err;
        EXPECT_EQ(Header(out), c.m_header);
    }
    std::remove(out.c_str());
    std::remove(plain.c_str());
    std::remove(turned.c_str());
}

} // namespace
