// fonttool installed and nearest: the record of a name (the built-in font without any font
// folder, a system font), and the font that stands in for a font dictionary of a PDF file.
#include <gtest/gtest.h>

#include "../../pdf/objects/reader_test_util.h"
#include "../../pdf/objects/tool_test_util.h"
#include "installed_test_util.h"

namespace {

using namespace installedtest;

// Runs the tool in a shell and returns its standard output; error output is dropped. Without a
// fontDir, PDFFONTDIR names the home folder too. The paths are put in single quotes, so they must
// not contain one.
std::string FontTool(const CTempDir& home, const std::string& args, int* status = nullptr, const std::string& fontDir = "") {
    const std::string env = "HOME='" + home.path + "' PDFFONTDIR='" + (fontDir.empty() ? home.path : fontDir) + "' ";
    tooltest::SRun r = tooltest::Shell(env + tooltest::ToolPath("fonttool") + " " + args + " 2>/dev/null");
    if (status != nullptr)
        *status = r.m_nExit;
    return r.m_out;
}

TEST(FontToolInstalled, Records) {
    CTempDir home;
    // Starts at -1, so a 0 seen later was set by the run.
    int status = -1;
    // The name is asked for in lower case and answered in its own spelling. A path of - stands for
    // a font without a file.
    const std::string z = FontTool(home, "installed zapfdingbats", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(z.find("name ZapfDingbats\npath -\nfamily ZapfDingbats\n"), std::string::npos) << z;
    EXPECT_NE(z.find("weight 400 bold 0"), std::string::npos) << z;
    FontTool(home, "installed NoSuchFontAnywhere", &status);
    EXPECT_EQ(status, 1);
    const char* liberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";
    // This part depends on the machine and runs where the font is installed. The font is found
    // although both variables name the temporary home.
    if (::access(liberation, R_OK) == 0) {
        const std::string l = FontTool(home, "installed liberationsans-bold", &status);
        EXPECT_EQ(status, 0);
        EXPECT_NE(l.find(std::string("path ") + liberation), std::string::npos) << l;
        EXPECT_NE(l.find("weight 700 bold 1"), std::string::npos) << l;
    }
}

TEST(FontToolNearest, FontOfAFile) {
    if (::access("/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf", R_OK) != 0)
        GTEST_SKIP() << "fonts-liberation2 missing";
    CTempDir home;
    // Objects are numbered by their place in the list, so the two fonts are 4 and 5. Neither has a
    // descriptor or an embedded program, which leaves the base font name to choose by.
    const std::string pdf = readertest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"});
    WriteFile(home / "a.pdf", Bytes(pdf.begin(), pdf.end()));
    int status = -1;
    EXPECT_EQ(FontTool(home, "nearest '" + (home / "a.pdf") + "' 4", &status),
              "LiberationSans-Bold /usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf 0\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(FontTool(home, "nearest '" + (home / "a.pdf") + "' 5", &status), "ZapfDingbats - 0\n");
    // The file ends at object 5, so 9 names nothing and the tool must report failure through its
    // exit status.
    FontTool(home, "nearest '" + (home / "a.pdf") + "' 9", &status);
    EXPECT_EQ(status, 1);
}

} // namespace
